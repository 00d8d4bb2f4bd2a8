#pragma once
// The glTF 2.0 writer: a scene as one self-contained JSON document, each mesh
// one unnamed node with one unnamed mesh of one primitive, every vertex
// stream and index list its own base64 data URI. The file is Y-up as glTF
// is: the model's (x, y, z) is written as (x, z, -y), normals and tangents
// with it, and texture coordinates count from the top. Meshes without
// positions are left out.
#include <string>

#include "kam/context.h"
#include "kam/model.h"

namespace kam {

// The document text; false (nothing in *out) for a scene that glTF cannot
// hold: an index past the mesh's positions, or a position that is not finite.
bool gltf_format(const FBX_Scene* scene, std::string* out);
// The writer row: the document at the stream's position.
bool convert_to_gltf(Context* ctx, kio::Stream* dst, void* data, uint64_t flags);
// Clone and free of the row count the scene's uses; nothing is copied or freed.
void* gltf_clone(Context* ctx, void* data, uint64_t flags);
void gltf_free(Context* ctx, void* data);

std::string base64_encode(const void* data, size_t size);

}  // namespace kam
