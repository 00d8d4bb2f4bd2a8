#pragma once
// Whole-volume utility passes, masking, diffusion, the seam of the model
// animation used by the simulation step, and the export images (one layer of
// an export, and the six-point lighting images and normal maps).
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Context;

// ---- Utility passes --------------------------------------------------------

// Fills slot `slot` of a texture with `value` in every component.
void do_set_value(Context* ctx, Texture_Name name, int64_t slot, float value);
// Exchanges the texel contents of slot 0 of two textures of the same size.
void do_swap(Context* ctx, Texture_Name a, Texture_Name b);
// target = mix(a, b, weight), texel by texel, on slot 0 of each.
void do_blend(Context* ctx, Texture_Name a, Texture_Name b, Texture_Name target, float weight);
// Every vorticle of ssbo_vorticles set free (declared in context.h).
// void init_vorticles(Context& ctx);

// Copies `bytes` of a list into a storage buffer from offset 0, never past
// the buffer's end: a longer list is cut (with a warning), not written beyond.
// Returns the bytes sent.
size_t upload_list(uint32_t buffer, const void* data, size_t bytes);

// ---- Masking ---------------------------------------------------------------

// Writes the display copy of the advected volume (Advection slot 1, and the
// upscaled one when upscaling is on) with the mask shapes, filters and
// modulations applied; extra_smoke_density is a fraction added to the
// smoke density scale (the six-point and normal captures' boost), which the
// records keep in percent.
void do_mask(Context* ctx, float time, float extra_smoke_density, bool full_masking);
void set_mask_uniforms(Context* ctx, Program_Type program, float time, float extra_smoke_density);

// ---- Vector grid ---------------------------------------------------------------

// Fills the vector grid that the force gizmo draws (the first
// ssbo_vector_grid_size / 2 elements of ssbo_vector_grid) with the field the
// vector_grid_* fields name, then reduces the rest of the buffer to the
// longest vector, whose element index it leaves in vector_grid_max_index.
void do_fill_vector_grid(Context* ctx);

// ---- Diffusion ---------------------------------------------------------------

void do_diffusion(Context* ctx, std::pmr::memory_resource* allocator);

// A storage buffer of `bytes` in `buffer`, made again when its size changes.
void sized_storage_buffer(uint32_t& buffer, int64_t& size, int64_t bytes);
// The program specialized for `defines`, the uniforms set on the general
// program carried over; false where that variant is not to be had.
bool variant_from_general(Context& ctx, Program_Type program, const std::string& defines);
// The program's current variant dispatched with the arguments at `offset` of `buffer`.
void dispatch_indirect(Context& ctx, Program_Type program, uint32_t buffer, intptr_t offset);

// What one step of diffusion does, computed on the host: the applied
// variances and the pass counts. The carry-over is written into `state`.
struct Diffusion_Plan {
    float channels[4] = {};     // variance applied to the four volume channels
    float velocity = 0;         // variance applied to the velocity
    float upscaled[4] = {};     // channels × f², for the upscaled volume
    int64_t channel_counts[4] = {};
    int64_t velocity_count = 0;
    int64_t upscaled_counts[4] = {};
};
Diffusion_Plan plan_diffusion(const Simulation_Context& sim, Diffusion_State& state);

// One separable pass's kernel: the radius (a multiple of 4, at most 40) and
// the two uniforms per lane.
struct Diffusion_Kernel {
    int radius = 4;
    float reciprocal_total_weight[4] = {};
    float negative_reciprocal_half_sigma_squared[4] = {};
};
Diffusion_Kernel diffusion_kernel(const float sigma[4]);

// ---- Model animation and voxelisation ---------------------------------------

// True when model slot `slot` (0 to 3) holds an uploaded model.
bool model_slot_in_use(const Simulation_Context& sim, int slot);
// Animates and transforms the vertices of the loaded models at `time`;
// do_voxelize_models voxelises them. Both do nothing while no model is loaded.
void do_animate_models(Context* ctx, double time);
// Its two halves: bone matrices, vertex caches and mesh matrices; then the
// vertices of every model into the transformed-vertex buffer.
void do_update_animations(Context* ctx, double time);
void do_transform_models(Context* ctx, double time);
void do_voxelize_models(Context* ctx);
// After a reset: the first frame's mesh matrices serve as previous and current.
void mark_model_materials_swapped(Context* ctx);

// ---- Export images -----------------------------------------------------------

// The deepest shape stack the signed-distance programs evaluate.
inline constexpr int64_t MAX_SHAPE_STACK_DEPTH = 21;

// Renders one image layer of an export into slot 0 of `target` (a 2-D chain
// of at least three textures; slots 1 and 2 are working images). The caller
// sets `render_size` to `size` first. The six-point capture types go to
// render_sixpoint_image. A backplate image still being read is waited for at
// most `backplate_wait_ms` (the read's own time limit by default; the
// viewport's preview passes 0 and shows it once it has arrived). Answers
// false when no image could be made: a camera that is not finite (nothing
// drawn), a shape stack deeper than the programs evaluate, or, when waiting,
// a backplate that could not be read (both logged; the target holds an
// unfinished image that must not be written out).
inline constexpr int64_t BACKPLATE_WAIT_READ_LIMIT = -1;
bool render_image(Context& ctx, Texture_Swap_Chain& target, Capture_Type capture_type, Blend_Mode blend_mode,
                  const float background_color[3], bool hdr, Emissive_Alpha_Mode emissive_alpha_mode,
                  const int64_t size[2], const float image_size[2], const float camera_pixel_offset[2],
                  int64_t backplate_wait_ms = BACKPLATE_WAIT_READ_LIMIT);
// The skybox and ground behind an export image, into `slot` of `chain`.
void render_image_background(Context& ctx, Capture_Type capture_type, const Texture_Swap_Chain& chain, int64_t slot);

// What one capture type renders: the ray-march layer, the family of the
// shape program, the lighting options and the shape and geometry settings.
struct Capture_Settings {
    Render_Layer render_layer = Render_Layer::Render_Combined;
    Shape_Rendering_Mode shapes_mode = Shape_Rendering_Mode::Ignore;
    bool lightweight = false;   // the LW volume programs
    bool skip_ambient_lights = false;
    bool skip_direct_lights = false;
    bool no_flames_scattering = false;
    bool no_shape_emission = false;
    bool no_particle_scattering = false;
    bool scattering_only = false;
    float render_emissive = 0;
    float render_scattering = 0;
    uint8_t geometry_flags = 0;
};
// The settings of a capture type under the node's shape rendering mode; the
// six-point types answer the defaults.
Capture_Settings capture_settings(Capture_Type capture_type, Shape_Rendering_Mode shapes_rendering);

// Renders the light-direction images of a six-point capture into slots 1 to
// 6 of `target` (a 2-D chain of seven textures) and assembles them into slot
// 0: with `normal_map` a normal map from all six, else the six-point image of
// directions 1 to 3 (direction set 0) or 4 to 6 (any other set). Answers
// false, with a warning, when particles are present and the shape stack is
// deeper than the programs evaluate (nothing assembled).
bool render_sixpoint_image(Context& ctx, Texture_Swap_Chain& target, const int64_t size[2], const float image_size[2],
                           const float camera_pixel_offset[2], bool normal_map, uint64_t direction_set);

// The light direction of six-point direction i (1 to 6).
void sixpoint_light_direction(const Simulation_Context& sim, int i, bool normal_map, float dir[3]);

}  // namespace cindrova_simulator
