#pragma once
// The FBX bridge: FBX files read through the FBX SDK into the application's
// model exchange records (meshes with normals, UVs and colours, node
// transforms and their animation sampled per frame, cameras and lights).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kam/context.h"
#include "kam/format_fbx.h"
#include "kam/model.h"

namespace fbxbridge {

struct Import_Result {
    kam::FBX_Scene* scene = nullptr;  // free with free_scene
    std::string error;                // why the file was refused
    // What a file that was read holds but could not be taken as it is
    // ("Unresolved external references"); logged by the asset reader.
    std::vector<std::string> warnings;
};

// Reads the bytes of an FBX file. Units become metres, axes the
// application's (Z up).
Import_Result import_scene(const void* data, size_t size);
void free_scene(kam::FBX_Scene* scene);

struct Export_Result {
    bool ok = false;
    std::vector<uint8_t> bytes;  // the FBX file (binary, version 7400)
    std::string error;           // why nothing was written
};

// Writes a scene of exchange records (metres, Z up) as an FBX file: its
// meshes, skeletons with their skins, cameras, lights and sampled animation.
// Exports run one at a time.
Export_Result export_scene(const kam::FBX_Scene* scene);

// The exchange records as this bridge was built with them (the order of
// kam::type_traits); the application checks them against its own before
// every read and write through the bridge (kam::assert_traits).
const kam::Type_Traits* get_type_traits();

// Puts the bridge behind the asset context's "FBX" writer row (its data a
// kam::Scene_Export).
bool register_writer(kam::Context* ctx);

// Puts the bridge behind the asset context's "FBX" reader, in place of the
// refusal the context has without it.
bool register_reader(kam::Context* ctx);

}  // namespace fbxbridge
