#pragma once
// Wavefront OBJ meshes, Y-up in the file and Z-up in the model: the reader
// (one model, one triangle mesh per group)
// and the writer (plain geometry with the mesh transforms baked in).
#include <cstdint>
#include <string>

#include "kam/context.h"
#include "kam/model.h"

namespace kam {

enum class Attribute_Kind : uint64_t { POSITION = 0, COORDINATE = 1, NORMAL = 2 };

struct Obj_Result {
    FBX_Scene* scene = nullptr;
    bool ok = false;
    std::string error;   // why the file was refused, with its line number
};

// Reads a whole OBJ text into a scene allocated from the context allocator.
Obj_Result obj_read_text(const char* text, uint64_t size);
void obj_free(FBX_Scene* scene);
void mesh_delete(FBX_Mesh* mesh);
// The procedures of the "OBJ" reader row.
Read_Result obj_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void obj_free_asset(Context* ctx, void* scene);

// The OBJ text of a scene.
bool obj_format(const FBX_Scene* scene, std::string* out);
bool obj_write(kio::Stream* dst, const FBX_Scene* scene);
// A number as the writer prints it: shortest round trip, fixed, signed.
void write_float(std::string* out, float value);
// The procedures of the "OBJ" writer row; its data is a Scene_Export.
bool obj_write_asset(Context* ctx, kio::Stream* dst, void* data, uint64_t flags);
void* scene_hand_over(Context* ctx, void* data, uint64_t flags);
void obj_export_free(Context* ctx, void* data);

}  // namespace kam
