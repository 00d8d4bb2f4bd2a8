#pragma once
// Turning a loaded scene into the simulator's Asset and Model records, the
// per-animation tracks, and releasing them again.
#include <cstdint>

#include "cindrova2/simulator/model.h"

namespace cindrova_simulator {

// A fresh Asset with no animation asked for.
Asset* asset_reimport();
// Releases an Asset, its model slot and model-buffer region, its cameras and
// a pending request; nothing for null.
void asset_unimport(Asset* asset);
void mesh_fini(Mesh& mesh);

// Called in this order once a read has completed.
void animations_upload(Asset* asset, const kam::FBX_Scene* scene);
void model_upload(Asset* asset, const kam::FBX_Scene* scene);
void camera_upload(Asset* asset, const kam::FBX_Scene* scene);

// Rebuilds the skeleton, mesh and camera tracks for curr_anim_index.
void asset_select_animation(Asset* asset);
void asset_update_skeletal_animations(Asset* asset);
void asset_update_keyframe_animations(Asset* asset);

// Lays the models out in the transformed-vertices buffer (slot order) and
// re-creates the buffer when its rounded size changes.
void update_transformed_vertices_buffer(Context& ctx);

std::vector<Keyframe_Animation_Copy> copy_fbx_keyframe_animations(
    const kam::Slice<kam::FBX_Keyframe_Animation>& animations);

// Byte sizes of a model's region: vertex slots, bone matrices (one section)
// and bone masks, each rounded up to 256.
struct Model_Region {
    int64_t vertices = 0;
    int64_t bones = 0;
    int64_t masks = 0;
    int64_t total() const { return vertices + masks + 2 * bones; }
};
Model_Region model_region(int64_t vertex_slots, int64_t bones);

// The model of a slot when it is set and uploaded, else null.
Model* model_in_slot(Context& ctx, int slot);

// Mirrors each slot's model into what the geometry pass draws.
void update_model_geometry(Context& ctx);

}  // namespace cindrova_simulator
