#pragma once
// Whole-volume utility passes, masking, diffusion and the seam of the model
// animation used by the simulation step.
#include <cstddef>
#include <cstdint>
#include <memory_resource>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/records.h"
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
void upload_list(uint32_t buffer, const void* data, size_t bytes);

// ---- Masking ---------------------------------------------------------------

// Writes the display copy of the advected volume (Advection slot 1, and the
// upscaled one when upscaling is on) with the mask shapes, filters and
// modulations applied.
void do_mask(Context* ctx, float time, float extra_smoke_density, bool full_masking);
void set_mask_uniforms(Context* ctx, Program_Type program, float time, float extra_smoke_density);

// ---- Diffusion ---------------------------------------------------------------

void do_diffusion(Context* ctx, std::pmr::memory_resource* allocator);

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

// True when model slot `slot` (0 to 3) holds a model.
bool model_slot_in_use(const Simulation_Context& sim, int slot);
// Animates and transforms the vertices of the loaded models at `time`;
// voxelises them. Both do nothing while no model is loaded.
void do_animate_models(Context* ctx, double time);
void do_voxelize_models(Context* ctx);
// Asks every mesh of every model to re-send its materials.
void mark_model_materials_swapped(Context* ctx);

}  // namespace cindrova_simulator
