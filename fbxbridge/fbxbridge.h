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

// What an import hands the FBX reader (its import options).
struct Import_Options {
    // The password of a protected file; a protected file read without its
    // password is refused ("Wrong password").
    std::string password;
    // Array counts and indices are not checked against each other.
    bool relaxed_check = false;
};

// Reads the bytes of an FBX file through the SDK's importer. Units become
// metres, axes the application's (Z up); every animation stack (take) of
// the file becomes one record of `animations`, sampled over its own span.
Import_Result import_scene(const void* data, size_t size, const Import_Options& options = {});
void free_scene(kam::FBX_Scene* scene);

struct Export_Result {
    bool ok = false;
    std::vector<uint8_t> bytes;  // the FBX file
    std::string error;           // why nothing was written
};

// What an export hands the FBX writer (its export options).
struct Export_Options {
    // With a password the file is written encrypted, readable only with it.
    std::string password;
    // One of the FBX 7 writer's version names ("FBX202000" ... "FBX201100").
    std::string version = "FBX201400";
    bool ascii = false;           // a text file (not with a password)
    bool compress_arrays = true;  // large arrays zlib-compressed (binary files)
};

// Writes a scene of exchange records (metres, Z up) as an FBX file through
// the SDK's exporter: its meshes, skeletons with their skins, cameras,
// lights and sampled animation (an animation stack per animation record).
// Exports run one at a time.
Export_Result export_scene(const kam::FBX_Scene* scene, const Export_Options& options = {});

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
