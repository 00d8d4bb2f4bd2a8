#pragma once
// Alembic archives as models: polygon meshes (static or one vertex frame a
// sample) with their transforms, cameras and one animation a time sampling,
// read through the Ogawa archive reader into the shared model records.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "kam/abc/alembic.h"
#include "kam/context.h"
#include "kam/model.h"

namespace kam {

// 16 f64, row-major, acting on row vectors (translation in row 3).
using Matrix = std::array<double, 16>;

// The translation, rotation and scale record of a mesh.
using Transform = decltype(FBX_Mesh::transform);

enum class Geo_Scope : uint8_t { NONE = 0, FACE_VARYING = 1, VERTEX = 2 };

// The procedures of the "ABC" reader row.
bool abc_test(Context* ctx, kio::Stream* stream);
Read_Result abc_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void abc_free(Context* ctx, void* data);

// Reads a whole archive held in memory; false when it does not load.
bool abc_read_data(std::span<const uint8_t> data, FBX_Scene** out);
// Releases a scene made by abc_read_data; nothing for null.
void abc_free_scene(FBX_Scene* scene);

// Every descendant of `object` (not itself) whose "schema" is `schema`, in
// depth-first pre-order.
std::vector<const alembic::Object_Header*> find_all_objects_by_schema(const alembic::Object* object,
                                                                      std::string_view schema);
const alembic::Compound_Property_Data* get_compound_property(const alembic::Compound_Property_Data* c,
                                                             std::string_view name);
const alembic::Scalar_Property_Data* get_scalar_property(const alembic::Compound_Property_Data* c,
                                                         std::string_view name);
const alembic::Array_Property_Data* get_array_property(const alembic::Compound_Property_Data* c,
                                                       std::string_view name);
// The object's own transform per sample; empty without a usable ".xform".
std::vector<Matrix> read_local_xform(const alembic::Object* object);
// The object's transform to the archive's top, per sample.
std::vector<Matrix> read_global_xform(const alembic::Object* object);
Transform matrix_to_transform(const Matrix& m, bool camera);
Geo_Scope get_geo_scope(const alembic::Property_Header& header);
const alembic::Array_Property_Data* find_color_property(const alembic::Compound_Property_Data* c);

}  // namespace kam
