#pragma once
// The GPU particle pool's records and buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/reflect.h"

namespace cindrova_simulator {

struct GPU_Particles_Context {
    int64_t pool_size = 0;
    int64_t first_free_particle = 0;
    bool force_do_physics = false;
    float prev_pvm_mat[4][4] = {};
    double prev_simulation_time = 0;
    int64_t soit_cooldown = 0;
    uint32_t ssbo = 0;
    uint32_t ssbo_tmp = 0;
    uint32_t ssbo_limited = 0;
    uint32_t ssbo_indices = 0;
    uint32_t ssbo_indices2 = 0;
    uint32_t ssbo_indirect = 0;
    uint32_t ssbo_emitter = 0;
    uint32_t ssbo_accumulation = 0;
    int32_t ssbo_accumulation_size[3] = {};
    // What the injecting particles hand the fluid in a step (smoke, flames,
    // fuel, temperature and velocity): twelve fixed-point words a voxel of the
    // accumulation grid, sized with it (see inject_particles.glinc).
    uint32_t ssbo_accumulation_velocity = 0;
    // The accumulation grid's 8^3 tiles that the particles handed values to
    // in a step: a dispatch of one work group a listed tile (three words and
    // the count), a mark a tile and the list (see inject_particles.glinc),
    // `accumulation_tiles_bytes` long.
    uint32_t ssbo_accumulation_tiles = 0;
    int64_t accumulation_tiles_bytes = 0;
    // The first render mip's 8^3 tiles (16^3 voxels of the accumulation grid)
    // that the particles' light or occlusion reached since the last colour
    // injection: a dispatch of one work group a listed tile (three words and
    // one left blank), a mark a tile and the list, `particle_tiles_bytes`
    // long. `particle_tiles_light`: the colour injection listed its tiles
    // there; `particle_tiles_occlusion`: the shadow injection did since.
    uint32_t ssbo_particle_tiles = 0;
    int64_t particle_tiles_bytes = 0;
    bool particle_tiles_light = false;
    bool particle_tiles_occlusion = false;
    uint32_t ssbo_atomic_particle_counter = 0;
    uint32_t ssbo_compact = 0;
    // The compaction's count of live group leaders per chunk of
    // COMPACT_CHUNK_GROUPS groups of a block (COMPACT_MAX_CHUNKS words).
    uint32_t ssbo_compact_chunks = 0;
    uint32_t ssbo_counter = 0;
    void* ssbo_counter_ptr = nullptr;   // persistent read mapping, three u32 (see mapped_counters)
    // Follows the last writes of the counters (the compaction's, a reset's),
    // after a client-mapped barrier: the host reads the mapping once it has
    // passed (see wait_for_mapped_counters).
    void* counter_fence = nullptr;
    int64_t compact_blocks_cnt = 0;
    int64_t compact_blocks_current = 0;
    int64_t compact_group_size = 0;
    int64_t compact_new_particles = 0;
    bool compact_resize_happened = false;
    int64_t compact_actual_block_size = 0;
    int64_t compact_particle_count = 0;
    int64_t compact_infinite_new_particle_counter = 0;
    int64_t emitter_cnt = 0;
    bool inject = false;
    std::vector<bool> burst_status;
    // Where live particles can be, so that the per-group passes visit those
    // slots alone: the packed head the last compaction counted on the GPU
    // (ssbo_counter word 1, all of it below live_head_limit), and the slots
    // [live_span_begin, live_span_end) spawned or written since outside it.
    // Every other slot is free and has no depth key.
    int64_t live_head_limit = 0;
    int64_t live_span_begin = 0;
    int64_t live_span_end = 0;
    // Whether a slot may hold a frozen particle: set by a spawn of frozen
    // particles and by writes from outside the passes, cleared when the
    // pool is emptied. Without one the physics leaves out the unfreezing.
    bool may_hold_frozen = false;
    // The per-group passes visit every slot of the pool (to compare).
    bool visit_every_slot = false;
    // What the last drawing into the occlusion targets left in them: every
    // texel outside `drawn_box` (pixels x0 y0 x1 y1, inclusive; empty where
    // x0 > x1) is zero, in the targets whose first texture is
    // `drawn_box_texture`, of `drawn_box_size`. The next drawing clears that
    // box alone. The drawing widens the box in `ssbo_drawn_box` over the
    // quads it draws; `drawn_box_fence` follows that drawing, and the box is
    // read back once it has passed (else the targets are cleared whole).
    // Only the particles' drawing writes these targets; a resize forgets the
    // box. `drawn_box_colour` is the colour texture that drawing drew into,
    // which holds zero outside the box as well until something else writes
    // it (0: none): the merge with the ray-marched image forgets it, since
    // the passes after it draw the background into that texture.
    uint32_t ssbo_drawn_box = 0;
    void* drawn_box_fence = nullptr;
    bool drawn_box_known = false;
    uint32_t drawn_box_texture = 0;
    uint32_t drawn_box_colour = 0;
    uint32_t drawn_box_size[2] = {0, 0};
    uint32_t drawn_box[4] = {1, 1, 0, 0};
};

// Forgets what the drawing left in the occlusion targets: the next one
// clears them whole (their storage was made anew).
void forget_particles_drawn_box(GPU_Particles_Context& gp);

// After the GPU's writes of the counters: the barrier that shows shader
// writes to the mapping, and the fence the host waits for before it reads.
void fence_mapped_counters(GPU_Particles_Context& gp);
// Waits until the last writes of the counters have reached the mapping.
void wait_for_mapped_counters(GPU_Particles_Context& gp);

// The three counters of the persistent read mapping (after wait_for_mapped_counters).
inline const uint32_t* mapped_counters(const GPU_Particles_Context& gp) {
    return static_cast<const uint32_t*>(gp.ssbo_counter_ptr);
}

// One particle of Simulation_Context.uniforms_particles (64 bytes).
struct Particle_GPU {
    float position[3];
    float size;
    float velocity[3];
    float current_life;
    float rotational_speed[4];   // x, y, z, w
    float impact_position[3];
    float impact_size;
};
static_assert(sizeof(Particle_GPU) == 64);

// The per-emitter record of ssbo_emitter (176 bytes).
struct GPU_Particle_Emitter {
    float fading_rate;
    float velocity_scale;
    float alpha_att;
    float particles_occlusion;
    float roundness;
    int32_t blur_type;
    float velocity_limit;
    float sharpness;
    float tightness_att;
    float fixed_size;
    int32_t particles_color_filter_type;
    float part_smoke_fading_rate;
    float particles_filter_min;
    float particles_filter_max;
    float part_flames_fading_rate;
    float part_temperature_fading_rate;
    float part_fuel_fading_rate;
    float part_velocity_fading_rate;
    float part_bounce_randomization;
    float part_tightness;
    float particles_modulation_color[4];
    float part_display_scale;
    float part_gravity_intensity;
    float part_velocity_damping;
    float color_att;
    float part_colliders_repulsion_distance;
    float part_colliders_repulsion_intensity;
    int32_t part_blend_type;
    int32_t flags;
    int32_t part_bound_type;
    int32_t part_ground_type;
    float particles_color_boost;
    int32_t curve_fade_id;
    int32_t size_curve;
    int32_t start_shape;
    int32_t num_shapes;
    int32_t seed;
    float part_unfreeze_min_simulation_force;
    float part_unfreeze_min_particles_force;
    float _[2];
};
static_assert(sizeof(GPU_Particle_Emitter) == 176);

struct Context;
struct Particles_Emitter_Data;

// ---- The particle stage of the simulation step --------------------------------

// Counting, pool growth, one spawn pass per emitter, one compaction block and
// the physics pass (zone "Sim: Update particles step").
void simulate_GPU_particles(Context* ctx);
// The spawn stage (zone "Particles: Spawn") and the physics pass (zone
// "Particles: Physics").
void do_GPU_particles_spawn(Context& ctx);
void do_GPU_particles_physics(Context& ctx);

// The particles one emitter releases this step: its rate per second divided
// among the simulation's steps of a second, the fraction carried over in
// `remaining`, plus the burst size on the step the burst flag turns on
// (`burst_seen` keeps the flag of the step before). No steps a second, no
// particles from the rate.
int64_t emitter_spawn_count(const Particles_Emitter_Data& e, double steps_per_second, double& remaining,
                            bool& burst_seen);
// The pool size for `new_particles` slots in use and `spawned` new ones this
// step: a power of two with headroom, at most 21,951,563, at least `block`.
int64_t wanted_pool_size(int64_t new_particles, int64_t spawned, int64_t block);

// Where one emission of `count` particles lands in the ring of `pool_size`
// slots that starts at `first_free`.
struct Spawn_Range {
    int64_t first = 0;       // first slot written
    int64_t last = 0;        // last slot before the wrap (at most pool_size - 1)
    int64_t wrap = 0;        // slots 0 .. wrap - 1 written after the wrap
    int64_t next_free = 0;   // first_free_particle afterwards
};
Spawn_Range spawn_range(int64_t first_free, int64_t count, int64_t pool_size);

inline constexpr int64_t MAX_PARTICLE_POOL_SIZE = 21951563;
// The compaction walks a block in chunks of this many groups, a work group a
// chunk, and counts at most this many chunks.
inline constexpr int64_t COMPACT_CHUNK_GROUPS = 1024;
inline constexpr int64_t COMPACT_MAX_CHUNKS = 1024;

// Marks pool slots [first, end) as possibly holding live particles, frozen
// ones among them: every write into the pool from outside the particle
// passes (a loaded cache, a test's records) says so before the next pass.
void mark_particle_slots_written(GPU_Particles_Context& gp, int64_t first, int64_t end);
// The span's bookkeeping for a compaction of slots [first, end), packing the
// live ones behind the head (a new cycle when `new_cycle`, the head then
// starting empty).
void note_particle_compaction(GPU_Particles_Context& gp, int64_t first, int64_t end, bool new_cycle);


// Declared for the reflection layer in records_reflect.cpp.
BASE_REFLECT_DECLARE(GPU_Particles_Context);
BASE_REFLECT_DECLARE(Particle_GPU);
BASE_REFLECT_DECLARE(GPU_Particle_Emitter);

}  // namespace cindrova_simulator
