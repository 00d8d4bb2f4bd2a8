#pragma once
// The per-frame simulation driver and one solver step on the GPU.
#include <cstdint>
#include <memory_resource>

#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Context;

// One frame: volume sizes, resets, model animation and voxelisation, the
// looping and main solver steps, the loop cache and blend, masking, the
// render-target sizes and the render of `draw_mode`. `time` is the project
// time in seconds, used only to sample model animations.
void do_simulation(Context* ctx, Draw_Mode draw_mode, double time);

// One solver step: advection, injections, diffusion, vorticity, projection
// and the particle step, in this order.
void do_step(Context* ctx, std::pmr::memory_resource* allocator);

// The passes of a step, callable on their own. With `with_particle_values`
// the fluid's injection also applies what scatter_particle_values left in
// the particles' accumulation grids, where its variant for that is in use;
// do_advect answers whether it did (else apply_particle_values still has
// to run). do_inject_particles is the particles' injection whole (zone
// "Particles: Inject values"): the scatter, then the pass that applies it.
bool do_advect(Context* ctx, bool with_particle_values = false);
// The advection's passes over the volume's tiles run in pieces of at least
// this many tiles, at most ADVECTION_PIECES_PER_LIST a list (each dispatch
// has a fixed cost: a large grid's lists come in pieces of more tiles), and
// the injection's boxes in layers of up to this many work groups, with a
// pause for input between them.
constexpr uint32_t ADVECTION_TILES_PER_PIECE = 64;
constexpr int64_t ADVECTION_PIECES_PER_LIST = 8;
inline uint32_t advection_tiles_per_piece(int64_t tile_count) {
    const int64_t even = (tile_count + ADVECTION_PIECES_PER_LIST - 1) / ADVECTION_PIECES_PER_LIST;
    return uint32_t(even > int64_t(ADVECTION_TILES_PER_PIECE) ? even : int64_t(ADVECTION_TILES_PER_PIECE));
}
constexpr int64_t INJECTION_GROUPS_PER_LAYER = 1024;
void do_inject_particles(Context* ctx);
void scatter_particle_values(Context* ctx);
void apply_particle_values(Context* ctx);
void do_vorticity(Context* ctx);

// Brings every volume texture to the size the settings ask for; answers
// whether the advection volume changed size.
bool resize_volume_textures(Context* ctx);
// Sets every volume to its initial value (zone "Sim: Init 3D Textures").
void do_init(Context* ctx);

// The weight of the loop blend at position q (0 to 1) of the blend interval.
float loop_blend_weight(uint8_t blending_curve, float q);

// Set by the volume renderer: the render of each draw mode. A procedure left
// unset draws nothing.
struct Render_Procedures {
    void (*viewport)(Context* ctx) = nullptr;        // Raytracer
    void (*preview)(Context* ctx) = nullptr;         // Preview
    void (*debug_lighting)(Context* ctx) = nullptr;  // Debug: the lighting volumes only
};
Render_Procedures& render_procedures();

// Provided by the pressure projection and by the GPU particle step; each
// opens its own zone ("Projection", "Sim: Update particles step").
void do_pressure_projection(Context* ctx);
void simulate_GPU_particles(Context* ctx);

}  // namespace cindrova_simulator
