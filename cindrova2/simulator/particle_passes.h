#pragma once
// The GPU particle passes: the pool and its compaction, lighting and shadow
// injection, the depth sort, the translucent drawing and the merge with the
// ray-marched image. All of them run on the thread of the GL context.
#include <cstdint>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/textures.h"

namespace cindrova_simulator {

struct Context;

// ---- Pool and compaction -------------------------------------------------

// Resets the compaction state and, with particles in use, re-makes the pool
// at its start-up size; marks every slot free.
void init_GPU_particles_pool(Context& ctx);
// Rebuilds gpu_particles_emitters_data from particles_emitters_data and
// uploads it (at most emitter_cnt records).
void update_per_emitter_parameters(Context& ctx);
// The record of one emitter as the particle programs read it.
GPU_Particle_Emitter gpu_particle_emitter(const Particles_Emitter_Data& e);
// Compacts pool slots [start, start + list_capacity) into the front of the
// pool; part <= 0 starts a new cycle. compact_group_size must be set.
void compact_part(Context& ctx, int64_t part, int64_t start, int64_t list_capacity);

// The pool slots per compaction block for a pool of `pool_size` slots: at
// least 65,536, and large enough that at most 64 blocks cover the whole pool.
int64_t compact_block_size(int64_t pool_size);
// The blocks of one compaction cycle: ceil(pool_size / block_size), at most 64.
int64_t compact_block_count(int64_t pool_size, int64_t block_size);
// Gives the pool `wanted` slots (the particle step's growth, at most
// 21,951,563): the block size follows the new size, the records of the old
// pool that fit are kept, the sort and compaction buffers are re-made at the
// new size and a new compaction cycle is due.
void resize_GPU_particles_pool(Context& ctx, int64_t wanted);
// The particle step's use of the compaction: at the start of the update (when
// a cycle completed, the live count it found) ...
void compact_begin_update(Context& ctx);
// ... and after the spawn pass: one block of the current cycle (or the whole
// pool when it fits one block), starting a new cycle when needed.
void compact_after_spawn(Context& ctx);

// Runs program `p` (its uniforms set) over the groups of `group` slots that
// can hold a live particle, one invocation a group: the packed head in a
// dispatch the compaction sized, then the span past it (see
// GPU_Particles_Context::live_span_begin). Its program defines
// LIVE_SPAN_PASS and takes its group from live_span_group.
void dispatch_over_live_groups(Context& ctx, Program_Type p, int64_t group);

// ---- Lighting and shadow injection ---------------------------------------

// The particles' accumulation grid (GPU_Particles_Context::ssbo_accumulation):
// five sections of a word a voxel, the light in sections 0, 1, 3 and 4 and
// the shadow occlusion in section 2 (inject_particles.glinc).
constexpr int64_t PARTICLE_ACCUMULATION_BYTES = 20;
// Empties the light's sections of a grid of `voxels` voxels.
void clear_particle_light(const GPU_Particles_Context& gp, int64_t voxels);
// The list of the first mip's tiles that particles reached
// (GPU_Particles_Context::ssbo_particle_tiles) for the accumulation grid as
// it is, bound at storage binding 4: emptied with `restart` or where it was
// another grid's (neither injection's tiles listed then).
void bind_particle_tiles(GPU_Particles_Context& gp, bool restart);
// The count of the first mip's tiles over an accumulation grid of `size` voxels.
int64_t particle_tile_count(const int32_t size[3]);

// With `leave_out_uncovered` the particles are lit for the drawing that comes
// next in the current view (the camera, the image's size and the emitters'
// display settings as they are now): a particle whose quad covers no pixel
// centre there gets no depth key, so that the sort leaves it out. Every
// drawing until the next lighting must then be in that view.
void do_GPU_particles_lighting(Context& ctx, Capture_Type capture, bool leave_out_uncovered = false);
void do_inject_shadow_particles(GPU_Particles_Context& particles, Context& ctx);

// ---- Sorting, drawing and merging ----------------------------------------

// The ray-march layer a capture draws its particles for.
Render_Layer capture_render_layer(Capture_Type capture);
void do_render_translucent_particles(Capture_Type capture, Context& ctx, const Texture_Swap_Chain& input,
                                     const Texture_Swap_Chain& target, int64_t input_offset, int64_t target_slot,
                                     bool do_export, bool show_sdf, bool soit, bool lowres, bool force_hq,
                                     bool soit_occluded, bool render_volume, bool render_particles);
void do_GPU_particles_sort(Context& ctx);
void do_GPU_particles_merge(Context& ctx, bool with_raytracer, const Texture_Swap_Chain& source,
                            const Texture_Swap_Chain& destination, int64_t source_offset, int64_t destination_offset);
// Both merges in one pass: the particle image merged with the ray-marched
// image in `source_offset` of `source` and laid over the background held in
// `background_slot` of `background`, which takes the result. With `outside`
// (a texture of the image's size, the kept sky), the rows before `first_row`
// and from `last_row` on take their background from there instead. Returns
// false, having done nothing, where every program runs general (the caller
// merges twice then).
bool do_GPU_particles_merge_over_background(Context& ctx, const Texture_Swap_Chain& source, int64_t source_offset,
                                            const Texture_Swap_Chain& background, int64_t background_slot,
                                            uint32_t outside = 0, uint32_t first_row = 0, uint32_t last_row = 0);

// ---- Tool passes -----------------------------------------------------------

// Sets the unsigned-integer 3D chain `name` to init_value in the 8^3 octants
// that Voxelization_16x16x16_Clear_Mask marks. No barrier.
void do_init_uint_masked(Context& ctx, Texture_Name name, const uint32_t init_value[4]);
// One ping-pong step of the border expansion: reads slot i + 1, writes 2 - i.
void do_expand_borders_pass(Context& ctx, const Texture_Swap_Chain& chain, Program_Type program, int64_t i,
                            float outer_blur_radius, float inner_blur_radius, const int32_t size[2]);

}  // namespace cindrova_simulator
