// The GPU particles: their pool, the per-frame passes and the drawing.
//
// Sections, in order:
//   Pool                          the pool buffers and the emitter records
//   Compaction                    the block compaction of dead particles and
//                                 the pool's growth
//   Lighting and shadow injection the particles' lighting and the shadows
//                                 they inject into the volume
//   Sort, drawing and merge       depth sort, draw modes and the merge with
//                                 the raymarched image
//   Tool passes                   small storage passes (masked fills)
//   Spawn and physics             spawn counts and ranges, the emission
//                                 lists, do_GPU_particles_spawn, physics and
//                                 simulate_GPU_particles, the step's entry
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/math.h"
#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

constexpr int64_t START_POOL_SIZE = 131072;
constexpr int64_t MIN_BLOCK_SIZE = 65536;
constexpr int64_t MAX_BLOCKS_PER_CYCLE = 64;
constexpr int64_t RECORD_WORDS = 24;  // 96-byte pool record
// A block never holds more chunks than ssbo_compact_chunks counts: its
// largest is a 64th of the largest pool.
static_assert(((MAX_PARTICLE_POOL_SIZE + MAX_BLOCKS_PER_CYCLE - 1) / MAX_BLOCKS_PER_CYCLE + COMPACT_CHUNK_GROUPS - 1) /
                      COMPACT_CHUNK_GROUPS <=
                  COMPACT_MAX_CHUNKS &&
              MIN_BLOCK_SIZE <= COMPACT_MAX_CHUNKS * COMPACT_CHUNK_GROUPS);
// The binding of ssbo_counter in the per-group passes over the live slots,
// and the offset of the head's dispatch size in it.
constexpr uint32_t LIVE_COUNTER_BINDING = 8;
constexpr GLintptr HEAD_DISPATCH_OFFSET = 4 * sizeof(uint32_t);
// The offset of the size of the compaction's gathering dispatch there.
constexpr GLintptr GATHER_DISPATCH_OFFSET = 8 * sizeof(uint32_t);
// The parts of such a pass (the programs' live_part).
constexpr uint32_t LIVE_HEAD = 0, LIVE_SPAN = 1, LIVE_ALL = 2, LIVE_HEAD_THEN_SPAN = 3;

// The depth sort's blocks of pool slots (a work group each) and the digits of its keys.
constexpr int64_t SORT_BLOCK = 512;
constexpr int64_t SORT_DIGITS = 256;

// The bytes of the sort's histogram buffer for a pool of `pool_size` slots:
// the totals, then a row of counts a block.
int64_t sort_histogram_bytes(int64_t pool_size) {
    return (1 + (std::max<int64_t>(pool_size, 0) + SORT_BLOCK - 1) / SORT_BLOCK) * SORT_DIGITS * 4;
}

void bind_storage(uint32_t binding, uint32_t buffer) { gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer); }

void barrier(GLbitfield bits) { gl::glMemoryBarrier(bits); }

// Gives a storage buffer new storage of `size` bytes, cleared to zero (a
// buffer not made yet is created).
void remake_buffer(uint32_t& buffer, int64_t size) {
    if (!buffer) {
        buffer = create_storage_buffer(size);
        return;
    }
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
}

// Gives the first `slots` depth keys of the sort buffer no key (-1).
void clear_depth_keys(uint32_t buffer, int64_t slots) {
    if (!buffer || slots <= 0) return;
    const uint32_t none = 0xFFFFFFFFu;
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glClearBufferSubData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, 0, GLsizeiptr(slots * 4), GL_RED_INTEGER,
                             GL_UNSIGNED_INT, &none);
}

void clear_counter_word(uint32_t buffer, int word) {
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glClearBufferSubData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GLintptr(word) * 4, 4, GL_RED_INTEGER,
                             GL_UNSIGNED_INT, nullptr);
}

}  // namespace

// ---- Pool ------------------------------------------------------------------

void init_GPU_particles_pool(Context& ctx) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    Simulation_Context& sim = ctx.sim_ctx;
    gp.compact_resize_happened = true;
    gp.compact_new_particles = 0;
    gp.compact_blocks_current = 0;
    sim.particles_emitters_remaining.clear();
    gp.compact_particle_count = 0;
    gp.compact_infinite_new_particle_counter = 0;
    gp.compact_blocks_cnt = 0;
    std::fill(gp.burst_status.begin(), gp.burst_status.end(), false);
    if (gp.ssbo_counter) {
        gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, gp.ssbo_counter);
        gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        fence_mapped_counters(gp);
    }

    if (sim.particles_data.has_particles && gp.pool_size != START_POOL_SIZE) {
        gp.pool_size = START_POOL_SIZE;
        remake_buffer(gp.ssbo, 25165824);
        remake_buffer(gp.ssbo_limited, 1048576);
        remake_buffer(gp.ssbo_indices, 525312);
        remake_buffer(gp.ssbo_indices2, sort_histogram_bytes(gp.pool_size));
        remake_buffer(gp.ssbo_compact, 262144);
    }

    {
        Gpu_Zone zone("Particles: Init");
        bind_storage(0, gp.ssbo);
        set_uniform_1ui(ctx, Program_Type::Particles_Init, "particles_count", uint32_t(gp.pool_size));
        dispatch_compute_linear(ctx, Program_Type::Particles_Init, uint64_t(gp.pool_size));
        barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
    // Every slot is free: no pass visits one until a spawn (the cleared
    // counter leaves the head empty), so none may keep a depth key.
    clear_depth_keys(gp.ssbo_limited, gp.pool_size);
    gp.live_head_limit = 0;
    gp.live_span_begin = gp.live_span_end = 0;
    gp.may_hold_frozen = false;
    gp.first_free_particle = 0;
}

namespace {

// The span of slots written since the head was counted grows by [first, end).
void widen_live_span(GPU_Particles_Context& gp, int64_t first, int64_t end) {
    first = std::max<int64_t>(first, 0);
    end = std::min(end, gp.pool_size);
    if (end <= first) return;
    if (gp.live_span_end <= gp.live_span_begin) {
        gp.live_span_begin = first;
        gp.live_span_end = end;
        return;
    }
    gp.live_span_begin = std::min(gp.live_span_begin, first);
    gp.live_span_end = std::max(gp.live_span_end, end);
}

}  // namespace

void mark_particle_slots_written(GPU_Particles_Context& gp, int64_t first, int64_t end) {
    widen_live_span(gp, first, end);
    // What was written is not known: it may be frozen.
    gp.may_hold_frozen = true;
}

void note_particle_compaction(GPU_Particles_Context& gp, int64_t first, int64_t end, bool new_cycle) {
    // The live slots of the block join the head; what of the span lies in
    // the block goes with them. A span reaching past the block on both sides
    // is kept whole.
    int64_t b = gp.live_span_begin, e = gp.live_span_end;
    if (e > b) {
        if (b >= first && e <= end)
            b = e = 0;
        else if (b >= first && b < end)
            b = end;
        else if (e > first && e <= end)
            e = first;
    }
    gp.live_span_begin = b;
    gp.live_span_end = e;
    // A new cycle counts the head from nothing: the old head's slots past
    // the block are not in it any more and join the span.
    const int64_t old_limit = gp.live_head_limit;
    if (new_cycle && old_limit > end) widen_live_span(gp, end, old_limit);
    // The head takes at most the block's slots beyond what it held.
    gp.live_head_limit = std::min(gp.pool_size, (new_cycle ? 0 : old_limit) + (end - first));
}

// The compaction's counters as the uniform block of the passes over the live
// slots, after the atomics that wrote them.
void bind_live_counter(const GPU_Particles_Context& gp) {
    gl::glMemoryBarrier(GL_UNIFORM_BARRIER_BIT);
    gl::glBindBufferBase(GL_UNIFORM_BUFFER, LIVE_COUNTER_BINDING, gp.ssbo_counter);
}

void dispatch_over_live_groups(Context& ctx, Program_Type p, int64_t group) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const int64_t groups = gp.pool_size / group;
    const int64_t counted = std::max<int64_t>(1, gp.compact_group_size);
    bind_live_counter(gp);
    set_uniform_1ui(ctx, p, "head_group_size", uint32_t(counted));
    set_uniform_1ui(ctx, p, "live_part", gp.visit_every_slot ? LIVE_ALL : LIVE_HEAD);
    set_uniform_1ui(ctx, p, "first_group", 0);
    set_uniform_1ui(ctx, p, "end_group", uint32_t(groups));
    barrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
    if (gp.visit_every_slot) {
        dispatch_compute_linear(ctx, p, uint64_t(groups));
        return;
    }
    if (counted == group) {
        use_program(ctx, p);
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, gp.ssbo_counter);
        gl::glDispatchComputeIndirect(HEAD_DISPATCH_OFFSET);
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    } else if (gp.live_head_limit > 0) {
        // Counted in groups of another size: the program finds the head's
        // end itself, over every group the head's slots can reach.
        dispatch_compute_linear(ctx, p, uint64_t(std::min(groups, (gp.live_head_limit + group - 1) / group)));
    }
    if (gp.live_span_end <= gp.live_span_begin) return;
    const int64_t first = gp.live_span_begin / group;
    const int64_t end = std::min(groups, (gp.live_span_end + group - 1) / group);
    if (end <= first) return;
    set_uniform_1ui(ctx, p, "live_part", LIVE_SPAN);
    set_uniform_1ui(ctx, p, "first_group", uint32_t(first));
    set_uniform_1ui(ctx, p, "end_group", uint32_t(end));
    barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    dispatch_compute_linear(ctx, p, uint64_t(end - first));
}

GPU_Particle_Emitter gpu_particle_emitter(const Particles_Emitter_Data& e) {
    using RT = Particle_Render_Type;
    GPU_Particle_Emitter g{};
    g.fading_rate = percent_to_fraction(e.particles_fading_rate);
    g.velocity_scale = percent_to_fraction(e.particles_velocity_scale);
    g.alpha_att = percent_to_fraction(e.particles_alpha_att);
    g.particles_occlusion = e.particles_occlusion;
    g.roundness = percent_to_fraction(e.particles_roundness) + 1.0f;
    bool camera_aligned = e.particles_render_type == RT::Camera_Aligned || e.particles_render_type == RT::Camera_Aligned_Fixed_Size;
    g.blur_type = camera_aligned ? 0 : int32_t(e.particles_blur_type) + 1;
    g.velocity_limit = e.particles_velocity_limit;
    g.sharpness = percent_to_fraction(e.particles_sharpness);
    g.tightness_att = 0;
    bool fixed = e.particles_render_type == RT::Camera_Aligned_Fixed_Size ||
                 e.particles_render_type == RT::Velocity_Aligned_Fixed_Size;
    g.fixed_size = fixed ? 1.0f : 0.0f;
    g.particles_color_filter_type = int32_t(e.particles_color_filter_type);
    g.part_smoke_fading_rate = percent_to_fraction(e.part_smoke_fading_rate);
    g.particles_filter_min = e.particles_filter_min;
    g.particles_filter_max = e.particles_filter_max;
    g.part_flames_fading_rate = percent_to_fraction(e.part_flames_fading_rate);
    g.part_temperature_fading_rate = percent_to_fraction(e.part_temperature_fading_rate);
    g.part_fuel_fading_rate = percent_to_fraction(e.part_fuel_fading_rate);
    g.part_velocity_fading_rate = percent_to_fraction(e.part_velocity_fading_rate);
    g.part_bounce_randomization = percent_to_fraction(e.part_bounce_randomization);
    g.part_tightness = percent_to_fraction(e.part_tightness);
    std::memcpy(g.particles_modulation_color, e.particles_modulation_color, sizeof g.particles_modulation_color);
    g.part_display_scale = e.part_display_scale;
    g.part_gravity_intensity = e.part_gravity_intensity;
    g.part_velocity_damping = percent_to_fraction(e.part_velocity_damping);
    g.color_att = percent_to_fraction(e.particles_color_att);
    g.part_colliders_repulsion_distance = e.part_colliders_repulsion_distance;
    g.part_colliders_repulsion_intensity = e.part_colliders_repulsion_intensity;
    g.part_blend_type = int32_t(e.part_blend_type);
    g.flags = e.flags;
    g.part_bound_type = int32_t(e.part_bound_type);
    g.part_ground_type = int32_t(e.part_ground_type);
    g.particles_color_boost = percent_to_fraction(e.particles_color_boost);
    g.curve_fade_id = e.part_curve_fade;
    g.size_curve = e.particles_size_curve;
    g.start_shape = e.start_shape;
    g.num_shapes = e.num_shapes;
    g.seed = e.seed;
    g.part_unfreeze_min_simulation_force = e.part_unfreeze_min_simulation_force;
    g.part_unfreeze_min_particles_force = e.part_unfreeze_min_particles_force;
    return g;
}

namespace {

// Uploads the host emitter list into ssbo_emitter (bound at `binding`). The
// buffer holds emitter_cnt records: a longer list is cut to that many, so
// the first emitters still reach the GPU instead of the whole update being
// rejected.
void upload_emitters(Context& ctx, uint32_t binding) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const auto& list = ctx.sim_ctx.gpu_particles_emitters_data;
    bind_storage(binding, gp.ssbo_emitter);
    int64_t count = std::min<int64_t>(int64_t(list.size()), gp.emitter_cnt);
    if (count <= 0) return;
    gl::glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(count * int64_t(sizeof(GPU_Particle_Emitter))),
                        list.data());
}

}  // namespace

void update_per_emitter_parameters(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    if (!sim.particles_data.has_particles) return;
    sim.gpu_particles_emitters_data.clear();
    for (const Particles_Emitter_Data& e : sim.particles_emitters_data)
        sim.gpu_particles_emitters_data.push_back(gpu_particle_emitter(e));
    upload_emitters(ctx, 0);
}

// ---- Compaction ------------------------------------------------------------

void compact_part(Context& ctx, int64_t part, int64_t start, int64_t list_capacity) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const int64_t g = std::max<int64_t>(1, gp.compact_group_size);
    const int64_t n = gp.pool_size;
    Part_Zone zone("Particles: Compaction");

    clear_counter_word(gp.ssbo_counter, 0);
    if (part <= 0) clear_counter_word(gp.ssbo_counter, 1);
    bool dispatches_sized = false;

    {
        // The live leaders counted per chunk of 1,024 groups, then listed:
        // each chunk's after those of the chunks before it. Only the chunks
        // that reach the block's part of the head or the span can hold one.
        Part_Zone z("Compact");
        const Program_Type p = Program_Type::Particles_Compact;
        const int64_t end = start + list_capacity;
        int64_t lo = end, hi = start;
        auto visit = [&](int64_t b, int64_t e) {
            b = std::max(b, start);
            e = std::min(e, end);
            if (e <= b) return;
            lo = std::min(lo, b);
            hi = std::max(hi, e);
        };
        if (gp.visit_every_slot) {
            visit(start, end);
        } else {
            visit(0, gp.live_head_limit);
            visit(gp.live_span_begin, gp.live_span_end);
        }
        const int64_t first_chunk = hi > lo ? (lo - start) / g / COMPACT_CHUNK_GROUPS : 0;
        const int64_t end_group = hi > lo ? (hi - start + g - 1) / g : 0;
        const int64_t chunks =
            std::max<int64_t>(0, (end_group + COMPACT_CHUNK_GROUPS - 1) / COMPACT_CHUNK_GROUPS - first_chunk);
        // The listing's last work group sizes the dispatches after it, one
        // dispatch less; with no chunk to list, or every program general,
        // the counter pass runs on its own.
        dispatches_sized = chunks > 0 && program_specialization();
        bind_storage(0, gp.ssbo);
        bind_storage(1, gp.ssbo_compact);
        bind_storage(2, gp.ssbo_counter);
        bind_storage(3, gp.ssbo_compact_chunks);
        set_uniform_1i(ctx, p, "start", int32_t(start));
        set_uniform_1i(ctx, p, "list_capacity", int32_t(list_capacity));
        set_uniform_1i(ctx, p, "group_size", int32_t(g));
        set_uniform_1i(ctx, p, "first_chunk", int32_t(first_chunk));
        set_uniform_1ui(ctx, p, "chunk_count", uint32_t(chunks));
        set_uniform_bool(ctx, p, "u_size_dispatches", dispatches_sized);
        barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        for (int32_t pass = 0; pass < 2 && chunks > 0; pass++) {
            set_uniform_1i(ctx, p, "u_pass", pass);
            dispatch_compute_linear(ctx, p, uint64_t(chunks) * 256);
            barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        }
        barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
    if (!dispatches_sized) {
        Part_Zone z("Accumulate counter");
        bind_storage(0, gp.ssbo_counter);
        set_uniform_1ui(ctx, Program_Type::Particles_Accumulate_Counter, "group_size", uint32_t(g));
        barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_program(ctx, Program_Type::Particles_Accumulate_Counter, 1, 1, 1);
        barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
    {
        Part_Zone z("Write compacted");
        bind_storage(0, gp.ssbo);
        bind_storage(1, gp.ssbo_compact);
        bind_storage(2, gp.ssbo_counter);
        set_uniform_1ui(ctx, Program_Type::Particles_Write_Compacted, "pool_size", uint32_t(n));
        set_uniform_1i(ctx, Program_Type::Particles_Write_Compacted, "group_size", int32_t(g));
        barrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
        // A thread a word of the block's live records, as the count sized it.
        use_program(ctx, Program_Type::Particles_Write_Compacted);
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, gp.ssbo_counter);
        gl::glDispatchComputeIndirect(GATHER_DISPATCH_OFFSET);
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
        barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
    {
        Part_Zone z("Copy compacted");
        bind_storage(0, gp.ssbo);
        bind_storage(1, gp.ssbo_counter);
        bind_storage(2, gp.ssbo_limited);
        set_uniform_1ui(ctx, Program_Type::Particles_Compacted_Copy, "pool_size", uint32_t(n));
        set_uniform_1ui(ctx, Program_Type::Particles_Compacted_Copy, "start", uint32_t(start));
        set_uniform_1i(ctx, Program_Type::Particles_Compacted_Copy, "group_size", int32_t(g));
        set_uniform_1ui(ctx, Program_Type::Particles_Compacted_Copy, "list_capacity", uint32_t(list_capacity));
        barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_compute_linear(ctx, Program_Type::Particles_Compacted_Copy, uint64_t(list_capacity));
        barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    }
    note_particle_compaction(gp, start, start + list_capacity, part <= 0);
}

int64_t compact_block_size(int64_t pool_size) {
    // Rounded up: 64 blocks of pool_size / 64 slots, rounded down, would
    // leave the last pool_size mod 64 slots in no block, never compacted.
    int64_t per_block = (pool_size + MAX_BLOCKS_PER_CYCLE - 1) / MAX_BLOCKS_PER_CYCLE;
    return std::max(per_block, MIN_BLOCK_SIZE);
}

void resize_GPU_particles_pool(Context& ctx, int64_t wanted) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    if (wanted <= 0 || wanted == gp.pool_size) return;
    const int64_t block = compact_block_size(wanted);
    const int64_t old = gp.pool_size;
    const int64_t kept = std::min(old, wanted);
    const Program_Type copy = Program_Type::Copy_Part;
    gp.compact_actual_block_size = block;

    remake_buffer(gp.ssbo_tmp, (old + block) * int64_t(sizeof(float) * RECORD_WORDS));
    bind_storage(0, gp.ssbo);
    bind_storage(1, gp.ssbo_tmp);
    set_uniform_1ui(ctx, copy, "count", uint32_t(kept));
    dispatch_compute_linear(ctx, copy, uint64_t(kept));
    barrier(GL_SHADER_STORAGE_BARRIER_BIT);

    remake_buffer(gp.ssbo, (wanted + block) * int64_t(sizeof(float) * RECORD_WORDS));
    bind_storage(0, gp.ssbo_tmp);
    bind_storage(1, gp.ssbo);
    dispatch_compute_linear(ctx, copy, uint64_t(kept));
    barrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);

    remake_buffer(gp.ssbo_tmp, 4);
    remake_buffer(gp.ssbo_limited, wanted * 8);
    // The kept records stay in their slots; the passes over the live slots
    // write the keys of the live ones again, the rest have none.
    clear_depth_keys(gp.ssbo_limited, wanted);
    remake_buffer(gp.ssbo_indices, wanted * 4 + 1024);
    remake_buffer(gp.ssbo_indices2, sort_histogram_bytes(wanted));
    remake_buffer(gp.ssbo_compact, block * 4);
    gp.pool_size = wanted;
    gp.compact_resize_happened = true;
    gp.live_head_limit = std::min(gp.live_head_limit, wanted);
    gp.live_span_end = std::min(gp.live_span_end, wanted);
}

int64_t compact_block_count(int64_t pool_size, int64_t block_size) {
    if (block_size <= 0) return 0;
    int64_t blocks = (pool_size + block_size - 1) / block_size;
    return std::min(blocks, MAX_BLOCKS_PER_CYCLE);
}

void fence_mapped_counters(GPU_Particles_Context& gp) {
    gl::glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    if (gp.counter_fence) gl::glDeleteSync(static_cast<GLsync>(gp.counter_fence));
    gp.counter_fence = gl::glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void wait_for_mapped_counters(GPU_Particles_Context& gp) {
    if (!gp.counter_fence) return;
    const GLsync fence = static_cast<GLsync>(gp.counter_fence);
    // The wait flushes the commands before the fence; ten seconds run out
    // only where the GPU is lost (the count read then is the older one).
    gl::glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
    gl::glDeleteSync(fence);
    gp.counter_fence = nullptr;
}

void compact_begin_update(Context& ctx) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    if (!ctx.sim_ctx.particles_data.has_particles) return;
    if (gp.pool_size <= gp.compact_actual_block_size || gp.compact_blocks_current < gp.compact_blocks_cnt) return;
    // The count the cycle's last compaction left: the host waits for it.
    wait_for_mapped_counters(gp);
    int64_t c = int64_t(gp.ssbo_counter_ptr ? mapped_counters(gp)[1] : 0) * gp.compact_group_size;
    gp.compact_new_particles = gp.compact_actual_block_size + c;
    gp.compact_particle_count = c;
}

void compact_after_spawn(Context& ctx) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Particles_Data& pd = ctx.sim_ctx.particles_data;
    if (!pd.has_particles) return;
    const int64_t b = gp.compact_actual_block_size;
    if (gp.pool_size <= b) {
        gp.compact_blocks_current = gp.compact_blocks_cnt;
        gp.compact_group_size = pd.part_trail_group;
        compact_part(ctx, 0, 0, gp.pool_size);
        fence_mapped_counters(gp);
        return;
    }
    int64_t k;
    if (pd.part_trail_group == gp.compact_group_size && !gp.compact_resize_happened &&
        gp.compact_blocks_cnt > gp.compact_blocks_current) {
        k = gp.compact_blocks_current;
    } else {
        gp.compact_resize_happened = false;
        gp.compact_blocks_current = 0;
        gp.compact_blocks_cnt = compact_block_count(gp.pool_size, b);
        gp.compact_group_size = pd.part_trail_group;
        k = 0;
    }
    compact_part(ctx, k, k * b, std::min(gp.pool_size - k * b, b));
    gp.compact_new_particles = std::max((k + 1) * b, gp.compact_new_particles);
    gp.compact_blocks_current = k + 1;
    // The cycle's count is complete: read at the start of the next step.
    if (gp.compact_blocks_current == gp.compact_blocks_cnt) fence_mapped_counters(gp);
}

// ---- Lighting and shadow injection -----------------------------------------

namespace {

struct Box_Bounds {
    float min[3];
    float max[3];
    float extent[3];
};

Box_Bounds box_bounds(const Simulation_Context& sim) {
    Box_Bounds b;
    for (int i = 0; i < 3; i++) {
        b.extent[i] = sim.voxel_size * float(sim.num_voxels[i]);
        b.min[i] = -sim.zero_position_in_units[i];
        b.max[i] = b.extent[i] - sim.zero_position_in_units[i];
    }
    return b;
}

// The camera as the particle passes see it: its position in the box's
// frame, its direction and the distance range the depth keys span.
void set_camera_depth_uniforms(Context& ctx, Program_Type p, const Box_Bounds& box) {
    const Simulation_Context& sim = ctx.sim_ctx;
    float cam[3], camera_position_fixed[3];
    float r = 0;
    for (int i = 0; i < 3; i++) {
        cam[i] = sim.voxel_size * sim.cam_pos[i];
        camera_position_fixed[i] = cam[i] + box.extent[i] * 0.5f - sim.zero_position_in_units[i];
        r = std::max(r, box.extent[i] * 0.5f);
    }
    float l = std::sqrt(cam[0] * cam[0] + cam[1] * cam[1] + cam[2] * cam[2]);
    float min_dist = std::max(l - r, 0.0f);
    set_uniform_3f(ctx, p, "camera_position_fixed", camera_position_fixed);
    set_uniform_3f(ctx, p, "camera_forward", sim.cam_f);
    set_uniform_1f(ctx, p, "min_dist", min_dist);
    set_uniform_1f(ctx, p, "inv_range_dist", 1.0f / ((r + l) - min_dist));
}

// The camera a particle's quad is made in, for the drawing and for the
// lighting that leaves out the quads covering no pixel centre.
void set_quad_camera_uniforms(Context& ctx, Program_Type p) {
    const Simulation_Context& sim = ctx.sim_ctx;
    float f[3], u[3], r[3];
    base::unit_vector(sim.cam_f, f);
    base::unit_vector(sim.cam_u, u);
    base::unit_vector(sim.cam_r, r);
    set_uniform_mat4(ctx, p, "PVM", sim.pvm_mat);
    set_uniform_3f(ctx, p, "cam_f_p", f);
    set_uniform_3f(ctx, p, "cam_u_p", u);
    set_uniform_3f(ctx, p, "cam_r_p", r);
}

}  // namespace

void do_GPU_particles_lighting(Context& ctx, Capture_Type capture, bool leave_out_uncovered) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Particles_Data& pd = sim.particles_data;
    if (!pd.has_particles || pd.main_rendering_mode == Main_Rendering_Mode::Volumetric) return;
    Part_Zone zone("Particles: Lighting");

    bind_texture(ctx, Texture_Name::Shadow, 0, 0);
    bind_texture(ctx, Texture_Name::Gradient_Array_Texture, 1, 0);
    bind_texture(ctx, Texture_Name::Mip0, 2, 0);

    Program_Type p = depth_program(Program_Type::Particles_Lighting_2, sim.uniforms_distance_ops_particles_max_depth);
    if (p == Program_Type::Invalid) return;
    compute_program(ctx, p);

    const Box_Bounds box = box_bounds(sim);
    const Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set_uniform_1ui(ctx, p, "gradient_flags", sim.uniforms_gradients.gradient_flags);
    set_uniform_3f(ctx, p, "min_bounds", box.min);
    set_uniform_3f(ctx, p, "max_bounds", box.max);
    set_uniform_1i(ctx, p, "frame_count", int32_t(sim.frameID));
    set_uniform_1i(ctx, p, "frame_oddness", int32_t(sim.frame_oddness));
    // A multiplier of 0 (settings not filled yet) would sample the shadow at
    // infinity; it counts as 1.
    set_uniform_1f(ctx, p, "lighting_quality_multiplier", 1.0f / float(std::max(1, sim.lighting_quality_multiplier)));
    set_uniform_4f(ctx, p, "particles_modulation_color", sim.particles_modulation_color);
    set_uniform_3f(ctx, p, "color_fuel", rm.color_fuel);
    set_uniform_4f(ctx, p, "color_dense_smoke", rm.color_dense_smoke);
    set_uniform_4f(ctx, p, "color_thin_smoke", rm.color_thin_smoke);
    set_uniform_1i(ctx, p, "smoke_coloring_source", sim.smoke_coloring_source);
    set_uniform_1f(ctx, p, "smoke_remap_offset", sim.smoke_remap_offset);
    set_uniform_1f(ctx, p, "smoke_remap_scale", sim.smoke_remap_scale);
    set_uniform_1f(ctx, p, "smoke_remap_ramp", sim.smoke_remap_ramp);
    set_uniform_1f(ctx, p, "smoke_R_ramp", sim.smoke_R_ramp);
    set_uniform_1f(ctx, p, "smoke_G_ramp", sim.smoke_G_ramp);
    set_uniform_1f(ctx, p, "smoke_B_ramp", sim.smoke_B_ramp);
    set_uniform_1f(ctx, p, "scattering_intensity", rm.scattering_intensity);
    set_uniform_1f(ctx, p, "powder_intensity", percent_to_fraction(ctx.shading_ctx.powder_intensity));
    set_uniform_1f(ctx, p, "flames_alpha", rm.flames_alpha);
    set_uniform_1f(ctx, p, "element_fuel_level", 1.0f);
    set_uniform_1f(ctx, p, "element_smoke_level", 1.0f);
    set_uniform_1f(ctx, p, "element_flames_level", 1.0f);
    bool light_capture = capture == Capture_Type::Direct_Light || capture == Capture_Type::Ambient_Light;
    set_uniform_1f(ctx, p, "emissive_injection", light_capture ? 0.0f : 1.0f);
    set_uniform_1i(ctx, p, "part_trail_group", int32_t(pd.part_trail_group));
    set_uniform_1i(ctx, p, "part_trail_folding", int32_t(pd.part_trail_folding));
    set_uniform_1f(ctx, p, "part_trail_inverted_ramp", pd.part_trail_inverted_ramp);
    set_uniform_1f(ctx, p, "part_trail_color_attenuation", pd.part_trail_color_attenuation);
    set_uniforms_flames_coloring(ctx, p, rm);
    set_uniform_1i(ctx, p, "part_trail_type", int32_t(pd.part_trail_type));
    set_uniform_1f(ctx, p, "translucency_min", rm.translucency_min);
    set_uniform_1f(ctx, p, "translucency_scale", rm.translucency_scale);
    set_uniform_1f(ctx, p, "delta_time", sim.timestep > 0 ? 1.0f / sim.timestep : 0.0f);

    set_camera_depth_uniforms(ctx, p, box);

    set_uniform_bool(ctx, p, "leave_out_uncovered", leave_out_uncovered);
    if (leave_out_uncovered) {
        // The quads as the viewport's drawing makes them (never the export's
        // widening), with the emitters' settings of this frame; an export's
        // image that would share this lighting relights instead, since its
        // keys are this view's.
        update_per_emitter_parameters(ctx);
        const int32_t image_size[2] = {int32_t(sim.render_size[0]), int32_t(sim.render_size[1])};
        set_quad_camera_uniforms(ctx, p);
        set_uniform_2i(ctx, p, "image_size", image_size);
        set_uniform_bool(ctx, p, "hq", pd.part_HQ_rendering);
        ctx.export_lighting.valid = false;
    }

    bind_storage(0, gp.ssbo);
    bind_storage(1, gp.ssbo_limited);
    upload_emitters(ctx, 2);

    const int64_t group = std::max<int64_t>(1, pd.part_trail_group);
    set_uniform_1ui(ctx, p, "group_count", uint32_t(gp.pool_size / group));
    dispatch_over_live_groups(ctx, p, group);
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

void clear_particle_light(const GPU_Particles_Context& gp, int64_t voxels) {
    if (voxels <= 0 || !gp.ssbo_accumulation) return;
    const GLuint zero = 0;
    // After the atomics of the last pass that added to it.
    barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    for (int64_t first : {int64_t(0), int64_t(3)})
        gl::glClearNamedBufferSubData(gp.ssbo_accumulation, GL_R32UI, GLintptr(first * voxels * 4),
                                      GLsizeiptr(2 * voxels * 4), GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
}

int64_t particle_tile_count(const int32_t size[3]) {
    return int64_t((size[0] + 15) / 16) * ((size[1] + 15) / 16) * ((size[2] + 15) / 16);
}

void bind_particle_tiles(GPU_Particles_Context& gp, bool restart) {
    const int64_t tiles = particle_tile_count(gp.ssbo_accumulation_size);
    const int64_t bytes = 4 * (4 + 2 * tiles);
    if (!gp.ssbo_particle_tiles || gp.particle_tiles_bytes != bytes) {
        if (gp.ssbo_particle_tiles) gl::glDeleteBuffers(1, &gp.ssbo_particle_tiles);
        gp.ssbo_particle_tiles = create_storage_buffer(bytes);
        gp.particle_tiles_bytes = bytes;
        gp.particle_tiles_light = gp.particle_tiles_occlusion = false;
        restart = true;
    }
    if (restart) {
        // After the last passes that read the list or dispatched over it.
        barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        const GLuint no_mark = 0;
        gl::glClearNamedBufferSubData(gp.ssbo_particle_tiles, GL_R32UI, 16, GLsizeiptr(tiles) * 4, GL_RED_INTEGER,
                                      GL_UNSIGNED_INT, &no_mark);
        const uint32_t no_tiles[4] = {0, 1, 1, 0};
        gl::glNamedBufferSubData(gp.ssbo_particle_tiles, 0, sizeof no_tiles, no_tiles);
    }
    bind_storage(4, gp.ssbo_particle_tiles);
}

void do_inject_shadow_particles(GPU_Particles_Context& gp, Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    bool any = false;
    for (const Particles_Emitter_Data& e : sim.particles_emitters_data)
        if (e.part_type == Particle_Type::Lit && e.part_inject_occlusion) any = true;
    if (!any) return;
    Part_Zone zone("Particles: Inject shadows");
    if (!sim.particles_data.has_particles) return;

    const int32_t size[3] = {int32_t(sim.num_voxels[0]), int32_t(sim.num_voxels[1]), int32_t(sim.num_voxels[2])};
    if (std::memcmp(gp.ssbo_accumulation_size, size, sizeof size) != 0) {
        if (gp.ssbo_accumulation) gl::glDeleteBuffers(1, &gp.ssbo_accumulation);
        std::memcpy(gp.ssbo_accumulation_size, size, sizeof size);
        gp.ssbo_accumulation =
            create_storage_buffer(int64_t(size[0]) * size[1] * size[2] * PARTICLE_ACCUMULATION_BYTES);
    }
    const uint32_t voxels = uint32_t(int64_t(size[0]) * size[1] * size[2]);
    const GLbitfield after = GL_QUERY_BUFFER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT |
                             GL_TEXTURE_FETCH_BARRIER_BIT;

    bind_storage(0, gp.ssbo);
    bind_storage(1, gp.ssbo_accumulation);
    bind_storage(2, gp.ssbo_emitter);
    // The occluding particles' tiles join the colour injection's.
    bind_particle_tiles(gp, false);

    Program_Type init = Program_Type::Particles_Shadow_Injection_Init;
    set_uniform_1ui(ctx, init, "voxel_count", voxels);
    // Its stores wait for the passes that read the accumulation before (the
    // render mip's injection of the image before).
    barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    dispatch_compute_linear(ctx, init, voxels);
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    barrier(after);

    const Box_Bounds box = box_bounds(sim);
    Program_Type update = Program_Type::Particles_Shadow_Injection_Update;
    set_uniform_3i(ctx, update, "voxel_size", size);
    set_uniform_3f(ctx, update, "min_bounds", box.min);
    set_uniform_3f(ctx, update, "max_bounds", box.max);
    set_uniform_1i(ctx, update, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_1f(ctx, update, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1ui(ctx, update, "particles_count", uint32_t(gp.pool_size));
    set_uniform_1ui(ctx, update, "voxel_count", voxels);
    dispatch_over_live_groups(ctx, update, 1);
    gp.particle_tiles_occlusion = true;
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    barrier(after);
}

// ---- Sort, drawing and merge -----------------------------------------------

Render_Layer capture_render_layer(Capture_Type capture) {
    using C = Capture_Type;
    using L = Render_Layer;
    switch (capture) {
        case C::Render_Viewport:
        case C::Render_All: return L::Render_Combined;
        case C::Smoke: return L::Smoke_mask;
        case C::Emissive_Scattering: return L::Render_Emissive_Scattering;
        case C::Emissive: return L::Render_Emissive;
        case C::Scattering: return L::Render_Scattering;
        case C::Direct_Light: return L::Render_Key;
        case C::Ambient_Light: return L::Render_Ambient;
        case C::Alpha: return L::Render_Alpha;
        case C::Depth: return L::Depth;
        case C::Motion_Vector: return L::Motion_Vector;
        case C::Sixpoint_TLR: return L::SixPoints1;
        case C::Sixpoint_BBF: return L::SixPoints2;
        case C::Sixpoint_Normal_Map: return L::Normal;
        case C::Gradient_Normal_Map: return L::Derivative_Normal;
        case C::Albedo: return L::Albedo;
        case C::Smoke_Mask: return L::Smoke_mask;
        case C::Flames_Mask: return L::Flames_mask;
        case C::Temperature: return L::Temperature;
        default: return L::Render_Combined;   // the Shapes_ captures draw no particle
    }
}

namespace {

// Runs sort program `p` (its uniforms set) over the blocks of the pool that
// hold slots the passes over the live slots visit, a work group a block: the
// head's blocks, then the span's past them (dispatch_over_live_groups with
// the blocks for groups, but a work group, not an invocation, a block).
void dispatch_over_live_blocks(Context& ctx, Program_Type p) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const int64_t blocks = (gp.pool_size + SORT_BLOCK - 1) / SORT_BLOCK;
    const int64_t first = gp.live_span_begin / SORT_BLOCK;
    const int64_t end = std::min(blocks, (gp.live_span_end + SORT_BLOCK - 1) / SORT_BLOCK);
    const bool span = !gp.visit_every_slot && gp.live_span_end > gp.live_span_begin && end > first;
    bind_live_counter(gp);
    set_uniform_1ui(ctx, p, "head_group_size", uint32_t(std::max<int64_t>(1, gp.compact_group_size)));
    set_uniform_1ui(ctx, p, "span_first_slot", span ? uint32_t(gp.live_span_begin) : 0);
    set_uniform_1ui(ctx, p, "span_end_slot", span ? uint32_t(gp.live_span_end) : 0);
    set_uniform_1ui(ctx, p, "live_part", gp.visit_every_slot ? LIVE_ALL : LIVE_HEAD);
    set_uniform_1ui(ctx, p, "first_group", 0);
    set_uniform_1ui(ctx, p, "end_group", uint32_t(blocks));
    barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    if (gp.visit_every_slot) {
        dispatch_compute_linear(ctx, p, uint64_t(blocks * SORT_BLOCK));
        return;
    }
    const int64_t head =
        gp.live_head_limit > 0 ? std::min(blocks, (gp.live_head_limit + SORT_BLOCK - 1) / SORT_BLOCK) : 0;
    if (!span) {
        if (head > 0) dispatch_compute_linear(ctx, p, uint64_t(head * SORT_BLOCK));
        return;
    }
    // The head's blocks and the span's in one dispatch: the blocks are
    // independent, and a dispatch has a fixed cost.
    set_uniform_1ui(ctx, p, "live_part", head > 0 ? LIVE_HEAD_THEN_SPAN : LIVE_SPAN);
    set_uniform_1ui(ctx, p, "head_dispatch_blocks", uint32_t(head));
    set_uniform_1ui(ctx, p, "first_group", uint32_t(first));
    set_uniform_1ui(ctx, p, "end_group", uint32_t(end));
    dispatch_compute_linear(ctx, p, uint64_t((head + end - first) * SORT_BLOCK));
}

}  // namespace

// A stable counting sort of the 8-bit depth keys over the blocks of the pool
// that the passes over the live slots visit: the block histograms, the
// places (each digit's bucket, each block's start in it) and the scatter,
// which keeps the slots of a bucket in pool order. The order of the drawing
// follows from the keys alone, however the device runs the work groups.
void do_GPU_particles_sort(Context& ctx) {
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const uint32_t n = uint32_t(gp.pool_size);
    Part_Zone zone("Particles: Sort");
    GLint64 histogram_bytes = 0;
    gl::glGetNamedBufferParameteri64v(gp.ssbo_indices2, GL_BUFFER_SIZE, &histogram_bytes);
    if (histogram_bytes < sort_histogram_bytes(gp.pool_size))
        remake_buffer(gp.ssbo_indices2, sort_histogram_bytes(gp.pool_size));
    // The totals start at zero; the block rows are all written before they are read.
    barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl::glClearNamedBufferSubData(gp.ssbo_indices2, GL_R32UI, 0, GLsizeiptr(SORT_DIGITS * 4), GL_RED_INTEGER,
                                  GL_UNSIGNED_INT, nullptr);
    {
        Part_Zone z("Pre-sort Radix");
        bind_storage(0, gp.ssbo_limited);
        bind_storage(1, gp.ssbo_indices2);
        set_uniform_1ui(ctx, Program_Type::Particles_Presort_Radix, "u_particle_count", n);
        dispatch_over_live_blocks(ctx, Program_Type::Particles_Presort_Radix);
    }
    {
        Part_Zone z("Sum Indices");
        const Program_Type p = Program_Type::Particles_Radix_Sum_Indices;
        bind_storage(0, gp.ssbo_indices2);
        bind_storage(1, gp.ssbo_indices);
        bind_storage(2, gp.ssbo_indirect);
        bind_live_counter(gp);
        // The blocks the histogram pass visited, in its order.
        const int64_t blocks = (gp.pool_size + SORT_BLOCK - 1) / SORT_BLOCK;
        const int64_t first = gp.live_span_begin / SORT_BLOCK;
        const int64_t end = std::min(blocks, (gp.live_span_end + SORT_BLOCK - 1) / SORT_BLOCK);
        const bool span = gp.live_span_end > gp.live_span_begin && end > first;
        set_uniform_1ui(ctx, p, "head_group_size", uint32_t(std::max<int64_t>(1, gp.compact_group_size)));
        set_uniform_1ui(ctx, p, "live_part", gp.visit_every_slot ? LIVE_ALL : LIVE_SPAN);
        set_uniform_1ui(ctx, p, "head_block_limit",
                        uint32_t(std::min(blocks, (gp.live_head_limit + SORT_BLOCK - 1) / SORT_BLOCK)));
        set_uniform_1ui(ctx, p, "first_group", gp.visit_every_slot ? 0 : span ? uint32_t(first) : 0);
        set_uniform_1ui(ctx, p, "end_group", gp.visit_every_slot ? uint32_t(blocks) : span ? uint32_t(end) : 0);
        barrier(GL_SHADER_STORAGE_BARRIER_BIT);
        dispatch_program(ctx, p, uint32_t(256 * 16), 1, 1);
    }
    {
        Part_Zone z("Sort Radix");
        bind_storage(0, gp.ssbo_limited);
        bind_storage(1, gp.ssbo_indices);
        bind_storage(2, gp.ssbo_indices2);
        set_uniform_1ui(ctx, Program_Type::Particles_Sort_Radix, "u_particle_count", n);
        dispatch_over_live_blocks(ctx, Program_Type::Particles_Sort_Radix);
        barrier(GL_SHADER_STORAGE_BARRIER_BIT);
    }
}

namespace {

struct Draw_Flags {
    Program_Type program;
    bool do_render_emissive;
    bool do_render_lit;
    bool do_render;
};

Draw_Flags choose_draw(Capture_Type capture, bool do_export, bool hq) {
    using C = Capture_Type;
    const Program_Type rule = hq ? Program_Type::Particles_Render_HQ : Program_Type::Particles_Render_LQ;
    const Program_Type ex = Program_Type::Particles_Render_Export_HQ;
    if (!do_export) return {rule, true, true, true};
    switch (capture) {
        case C::Render_Viewport:
        case C::Render_All:
        case C::Alpha: return {rule, true, true, true};
        case C::Smoke: return {rule, false, true, true};
        case C::Emissive_Scattering: return {ex, true, true, true};
        case C::Emissive: return {ex, true, false, true};
        case C::Shapes_All:
        case C::Shapes_Direct_Light:
        case C::Shapes_Ambient_Light:
        case C::Shapes_Emissive:
        case C::Shapes_Scattering:
        case C::Shapes_Emissive_Scattering:
        case C::Shapes_Shadow_RGB:
        case C::Shapes_Alpha: return {ex, false, true, false};
        default: return {ex, false, true, true};
    }
}

void clear_storage(uint32_t buffer) {
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
}

// The occlusion targets `occl` and the colour target `colour` were just
// cleared and, with `drawn`, drawn into: the box the drawing widened is
// theirs, read back once the drawing has passed; without, they are zero
// everywhere.
void remember_drawn_box(GPU_Particles_Context& gp, const Texture_Swap_Chain& occl, uint32_t colour, bool drawn) {
    forget_particles_drawn_box(gp);
    gp.drawn_box_colour = colour;
    if (drawn) {
        gp.drawn_box_fence = gl::glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    } else {
        gp.drawn_box[0] = gp.drawn_box[1] = 1;
        gp.drawn_box[2] = gp.drawn_box[3] = 0;
    }
    gp.drawn_box_known = true;
    gp.drawn_box_texture = uint32_t(get_texture_chain_handle(occl, 0));
    gp.drawn_box_size[0] = occl.w;
    gp.drawn_box_size[1] = occl.h;
}

void do_GPU_particles_render(Context& ctx, const Draw_Flags& draw, Capture_Type capture,
                             const Texture_Swap_Chain& input, int64_t input_offset, bool show_sdf, bool soit,
                             bool lowres, bool soit_occluded, bool render_volume, bool render_particles) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Program_Type p = draw.program;
    Part_Zone zone("Particles: Render");

    update_per_emitter_parameters(ctx);
    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

    barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    clear_storage(gp.ssbo_indirect);
    clear_storage(gp.ssbo_indices);
    do_GPU_particles_sort(ctx);

    use_program(ctx, p);
    const Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    const int32_t image_size[2] = {int32_t(sim.render_size[0]), int32_t(sim.render_size[1])};
    set_uniform_mat4(ctx, p, "M", sim.model_mat);
    set_quad_camera_uniforms(ctx, p);
    set_uniform_3f(ctx, p, "cam_pos_p", sim.cam_pos);
    set_uniform_1f(ctx, p, "display_scale", sim.particles_data.part_display_scale * 0.01f);
    set_uniform_1f(ctx, p, "temperature_range_min", rm.temperature_range_min);
    set_uniform_1f(ctx, p, "temperature_range_max", rm.temperature_range_max);
    set_uniform_2i(ctx, p, "image_size", image_size);
    set_uniform_1i(ctx, p, "advanced_mode", int32_t(capture_render_layer(capture)));
    set_uniform_1i(ctx, p, "particles_count", int32_t(gp.pool_size));
    set_uniform_1i(ctx, p, "particles_offset", int32_t(gp.first_free_particle));
    set_uniform_1i(ctx, p, "render_layer", int32_t(rm.render_layer));
    set_uniform_bool(ctx, p, "hide_sdf", !show_sdf);
    set_uniform_bool(ctx, p, "do_soit", soit);
    set_uniform_bool(ctx, p, "soit_occluded", soit_occluded);
    set_uniform_bool(ctx, p, "render_volume", render_volume);
    set_uniform_bool(ctx, p, "render_particles", render_particles);
    set_uniform_bool(ctx, p, "write_soit", soit);
    set_uniform_bool(ctx, p, "do_render", draw.do_render);
    set_uniform_bool(ctx, p, "lowres_soit", lowres);
    set_uniform_1i(ctx, p, "lowres_soit_cooldown", int32_t(gp.soit_cooldown));
    set_uniform_bool(ctx, p, "do_render_lit", draw.do_render_lit);
    set_uniform_bool(ctx, p, "do_render_emissive", draw.do_render_emissive);
    set_uniform_1f(ctx, p, "depth_min", rm.depth_min);
    set_uniform_1f(ctx, p, "depth_max", rm.depth_max);
    set_uniform_bool(ctx, p, "rendering_depth", rm.render_layer == Render_Layer::Depth);
    const Texture_Swap_Chain& volume = ctx.textures[size_t(
        sim.upscaling != Upscaler_Setting::None ? Texture_Name::Advection_Upscaled : Texture_Name::Advection)];
    const float volume_size[3] = {float(volume.w), float(volume.h), float(volume.d)};
    set_uniform_3f(ctx, p, "volume_size", volume_size);
    // Where the occlusion targets are drawn, the box their quads reach
    // starts empty (the least x and y above the largest).
    set_uniform_bool(ctx, p, "track_drawn_box", soit);
    if (gp.ssbo_drawn_box == 0) gp.ssbo_drawn_box = create_storage_buffer(4 * sizeof(uint32_t));
    if (soit) {
        const uint32_t empty[4] = {UINT32_MAX, UINT32_MAX, 0, 0};
        gl::glClearNamedBufferData(gp.ssbo_drawn_box, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, empty);
    }

    bind_texture_chain(ctx, input, 0, input_offset);
    bind_texture_chain(ctx, ctx.textures[size_t(Texture_Name::Curve_Array_Texture)], 10, 0);
    bind_storage(0, gp.ssbo);
    bind_storage(1, gp.ssbo_emitter);
    bind_storage(2, gp.ssbo_indices);
    bind_storage(3, sim.ssbo_soit_volume);
    bind_storage(4, gp.ssbo_indirect);
    bind_storage(7, gp.ssbo_drawn_box);

    // One instance of a four-vertex strip per counted particle; the vertex
    // stage reads the particle from the pool, so no attribute is fed.
    if (ctx.vao == 0) gl::glCreateVertexArrays(1, &ctx.vao);
    gl::glBindVertexArray(ctx.vao);
    {
        Part_Zone z("Particles: Only Render");
        gl::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, gp.ssbo_indirect);
        barrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
        gl::glDrawArraysIndirect(GL_TRIANGLE_STRIP, nullptr);
        gl::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    }
    gl::glBindVertexArray(0);
}

// The pixels (x0 y0 x1 y1) outside which the occlusion targets `occl` hold
// zero, or nothing where that is not known: the box the last drawing into
// them reached, read back once that drawing has passed. A drawing still on
// its way is not waited for.
std::optional<std::array<uint32_t, 4>> known_drawn_box(GPU_Particles_Context& gp, const Texture_Swap_Chain& occl) {
    if (!gp.drawn_box_known || gp.drawn_box_texture != uint32_t(get_texture_chain_handle(occl, 0)) ||
        gp.drawn_box_size[0] != occl.w || gp.drawn_box_size[1] != occl.h) {
        forget_particles_drawn_box(gp);
        return std::nullopt;
    }
    if (gp.drawn_box_fence) {
        const GLsync fence = static_cast<GLsync>(gp.drawn_box_fence);
        const GLenum passed = gl::glClientWaitSync(fence, 0, 0);
        if (passed != GL_ALREADY_SIGNALED && passed != GL_CONDITION_SATISFIED) {
            forget_particles_drawn_box(gp);
            return std::nullopt;
        }
        gl::glDeleteSync(fence);
        gp.drawn_box_fence = nullptr;
        barrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        gl::glGetNamedBufferSubData(gp.ssbo_drawn_box, 0, sizeof(gp.drawn_box), gp.drawn_box);
    }
    return std::array<uint32_t, 4>{gp.drawn_box[0], gp.drawn_box[1], gp.drawn_box[2], gp.drawn_box[3]};
}

// Clears the particles' colour target `colour` and the occlusion targets
// `occl` of framebuffer5 (attachments 0 and 1 to 4). They are cleared over
// the box the last drawing reached where it is known: outside it they hold
// zero already (the colour target too where that drawing drew into it and
// nothing else wrote it since). A full clear of the colour target alone
// takes the rasterizer's fast path; the box is cleared with the scissor.
void clear_particle_targets(GPU_Particles_Context& gp, const Texture_Swap_Chain& occl, uint32_t colour) {
    gl::glClearColor(0, 0, 0, 0);
    const std::optional<std::array<uint32_t, 4>> box = known_drawn_box(gp, occl);
    if (!box) {
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    const GLenum all[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                           GL_COLOR_ATTACHMENT4};
    const bool colour_boxed = colour != 0 && gp.drawn_box_colour == colour;
    if (!colour_boxed) {
        const GLenum colour_alone[5] = {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE, GL_NONE};
        const GLenum occlusion[5] = {GL_NONE, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                                     GL_COLOR_ATTACHMENT4};
        gl::glDrawBuffers(5, colour_alone);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl::glDrawBuffers(5, occlusion);
    }
    const std::array<uint32_t, 4>& b = *box;
    if (b[0] <= b[2] && b[1] <= b[3]) {
        gl::glEnable(GL_SCISSOR_TEST);
        gl::glScissor(GLint(b[0]), GLint(b[1]), GLsizei(b[2] - b[0] + 1), GLsizei(b[3] - b[1] + 1));
        gl::glClear(GL_COLOR_BUFFER_BIT);
        gl::glDisable(GL_SCISSOR_TEST);
    }
    gl::glDrawBuffers(5, all);
}

}  // namespace

void forget_particles_drawn_box(GPU_Particles_Context& gp) {
    if (gp.drawn_box_fence) gl::glDeleteSync(static_cast<GLsync>(gp.drawn_box_fence));
    gp.drawn_box_fence = nullptr;
    gp.drawn_box_known = false;
    gp.drawn_box_colour = 0;
}

void do_render_translucent_particles(Capture_Type capture, Context& ctx, const Texture_Swap_Chain& input,
                                     const Texture_Swap_Chain& target, int64_t input_offset, int64_t target_slot,
                                     bool do_export, bool show_sdf, bool soit, bool lowres, bool force_hq,
                                     bool soit_occluded, bool render_volume, bool render_particles) {
    Simulation_Context& sim = ctx.sim_ctx;
    const Particles_Data& pd = sim.particles_data;
    Part_Zone zone("Render: Translucent Particles");
    if (pd.main_rendering_mode == Main_Rendering_Mode::Volumetric) return;

    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Texture_Swap_Chain& occl = ctx.textures[size_t(Texture_Name::Render_Particles_Occl)];
    gl::glDisable(GL_SCISSOR_TEST);
    // The target and the occlusion layers are cleared and drawn into after
    // the passes before (the ground's among them) stored into them.
    barrier(GL_FRAMEBUFFER_BARRIER_BIT);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer5);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               GLuint(get_texture_chain_handle(target, target_slot)), 0);
    if (soit) {
        for (int i = 0; i < 4; i++)
            gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT1 + i), GL_TEXTURE_2D,
                                       GLuint(get_texture_chain_handle(occl, i)), 0);
    }
    gl::glViewport(0, 0, GLsizei(sim.render_size[0]), GLsizei(sim.render_size[1]));
    const uint32_t colour = uint32_t(get_texture_chain_handle(target, target_slot));
    if (soit) {
        clear_particle_targets(gp, occl, colour);
    } else if (colour == gp.drawn_box_colour) {
        // Drawn into without the box.
        gp.drawn_box_colour = 0;
    }
    if (!pd.has_particles) {
        // Nothing drawn: the targets are zero everywhere.
        if (soit) remember_drawn_box(gp, occl, colour, false);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return;
    }
    Draw_Flags draw = choose_draw(capture, do_export, pd.part_HQ_rendering || force_hq);
    do_GPU_particles_render(ctx, draw, capture, input, input_offset, show_sdf, soit, lowres, soit_occluded,
                            render_volume, render_particles);
    // The box is read back by the next drawing once this one has passed.
    if (soit) remember_drawn_box(gp, occl, colour, true);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

namespace {

// The merge's settings and its dispatch over the rows from `first_row` to
// `last_row` of the image (a program that reads the rows' bounds is given
// them), the program compiled for the form `defines` selects; the particle
// image is its slot 0.
void run_particles_merge(Context& ctx, const std::string& defines, const Texture_Swap_Chain& source,
                         int64_t source_offset, const Texture_Swap_Chain& destination, int64_t destination_offset,
                         std::optional<int32_t> mode, uint32_t first_row = 0, uint32_t last_row = 0) {
    Simulation_Context& sim = ctx.sim_ctx;
    const Texture_Swap_Chain& particles = ctx.textures[size_t(Texture_Name::Render_Particles)];
    bind_texture_chain(ctx, source, 0, source_offset);
    bind_texture_chain(ctx, particles, 1, 0);
    bind_image_chain(ctx, destination, 0, destination_offset);

    const Program_Type p = Program_Type::Particles_Soit_Merge;
    // The in-place forms load the destination too: in its own format.
    specialize_program_keeping_uniforms(
        ctx, p, defines.empty() ? defines : defines + image_format_define("DESTINATION", destination));
    compute_program(ctx, p);
    const Render_Layer layer = sim.uniforms_raymarch.render_layer;
    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    set_uniforms_postprocess(ctx, p, sim.uniforms_postprocess);
    uint32_t rows = uint32_t(sim.render_size[1]);
    if (mode) {
        set_uniform_1i(ctx, p, "mode", *mode);
    } else {
        set_uniform_1i(ctx, p, "first_row", int32_t(first_row));
        set_uniform_1i(ctx, p, "last_row", int32_t(last_row));
        rows = last_row - first_row;
    }
    set_uniform_bool(ctx, p, "alpha_blend", true);
    set_uniform_bool(ctx, p, "rendering_depth", layer == Render_Layer::Depth);
    set_uniform_bool(ctx, p, "sixpoint_white_background",
                     (layer == Render_Layer::SixPoints1 || layer == Render_Layer::SixPoints2) &&
                         !sim.capture_data.six_points_black_background);
    // The stores wait for the passes that stored or read the destination
    // before (the volume's march, the merge before this one).
    barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    dispatch_program(ctx, p, uint32_t(sim.render_size[0]), rows, 1);
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

}  // namespace

void do_GPU_particles_merge(Context& ctx, bool with_raytracer, const Texture_Swap_Chain& source,
                            const Texture_Swap_Chain& destination, int64_t source_offset, int64_t destination_offset) {
    Part_Zone zone(with_raytracer ? "Render: Merging particles with raytracer"
                                  : "Render: Merging particles+raytracer with background");
    // The passes after this merge draw the background into the particles'
    // image: it no longer holds zero outside the drawn box.
    ctx.gpu_particles_ctx.drawn_box_colour = 0;
    run_particles_merge(ctx, "", source, source_offset, destination, destination_offset, with_raytracer ? 0 : 1);
}

bool do_GPU_particles_merge_over_background(Context& ctx, const Texture_Swap_Chain& source, int64_t source_offset,
                                            const Texture_Swap_Chain& background, int64_t background_slot,
                                            uint32_t outside, uint32_t first_row, uint32_t last_row) {
    if (!program_specialization()) return false;
    Part_Zone zone("Render: Merging particles with raytracer and background");
    const uint32_t h = uint32_t(std::clamp<int64_t>(ctx.sim_ctx.render_size[1], 0, INT32_MAX));
    if (!outside) first_row = 0, last_row = h;
    last_row = std::min(last_row, h);
    first_row = std::min(first_row, last_row);
    // The background is read and written in place: what the passes before
    // stored into it is made visible to the image loads.
    barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    // The rows read in place first: the others' dispatches read none of
    // what it writes.
    if (first_row < last_row)
        run_particles_merge(ctx, "#define MERGE_OVER_BACKGROUND 1\n", source, source_offset, background,
                            background_slot, std::nullopt, first_row, last_row);
    const std::pair<uint32_t, uint32_t> outside_rows[2] = {{0, first_row}, {last_row, h}};
    for (const auto& [from, to] : outside_rows) {
        if (from >= to) continue;
        bind_texture_handle(ctx, 2, outside);
        run_particles_merge(ctx, "#define MERGE_OVER_BACKGROUND 2\n", source, source_offset, background,
                            background_slot, std::nullopt, from, to);
    }
    specialize_program_keeping_uniforms(ctx, Program_Type::Particles_Soit_Merge, "");
    return true;
}

// ---- Tool passes -------------------------------------------------------------

void do_init_uint_masked(Context& ctx, Texture_Name name, const uint32_t init_value[4]) {
    const Program_Type p = Program_Type::Init_UInt_Masked8;
    compute_program(ctx, p);
    set_uniform_4ui(ctx, p, "init_value", init_value);
    bind_texture(ctx, Texture_Name::Voxelization_16x16x16_Clear_Mask, 0, 0);
    bind_image(ctx, name, 0, 0);
    const Texture_Swap_Chain& target = ctx.textures[size_t(name)];
    // A work group a block of 16^3 voxels (8^3 invocations of 2^3), the last
    // cut by the edge.
    dispatch_program(ctx, p, block_extent(target.w), block_extent(target.h), block_extent(target.d));
}

void do_expand_borders_pass(Context& ctx, const Texture_Swap_Chain& chain, Program_Type program, int64_t i,
                            float outer_blur_radius, float inner_blur_radius, const int32_t size[2]) {
    compute_program(ctx, program);
    bind_texture_chain(ctx, chain, 0, i + 1);
    bind_image_chain(ctx, chain, 0, 2 - i);
    set_uniform_1f(ctx, program, "outerBlurRadius", outer_blur_radius);
    set_uniform_1f(ctx, program, "innerBlurRadius", inner_blur_radius);
    // The store waits for the passes that read or stored the slot before.
    barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    dispatch_program(ctx, program, uint32_t(std::max(0, size[0])), uint32_t(std::max(0, size[1])), 1);
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}


// ---- Spawn and physics -----------------------------------------------------------

int64_t emitter_spawn_count(const Particles_Emitter_Data& e, double steps_per_second, double& remaining,
                            bool& burst_seen) {
    // The rate is per second of simulated time: each step releases its share.
    remaining += e.part_emitter_active && steps_per_second > 0 ? double(e.part_emission_rate) / steps_per_second : 0.0;
    // A negative rate or a remainder that is not a number releases nothing
    // and does not carry over.
    if (!(remaining >= 0.0)) remaining = 0.0;
    // A share that is not exact in binary (1000 a second at 24 steps) sums to
    // a hair under the whole number it makes: that hair is rounding, not a
    // particle still owed.
    double whole = std::floor(remaining + 1e-6);
    int64_t count = int64_t(std::min(whole, double(MAX_PARTICLE_POOL_SIZE)));
    remaining -= whole;
    if (e.part_emitter_burst && e.part_emitter_burst != burst_seen && e.part_emission_burst_size > 0.0f)
        count += int64_t(std::min(e.part_emission_burst_size, float(MAX_PARTICLE_POOL_SIZE)));
    burst_seen = e.part_emitter_burst;
    return count;
}

int64_t wanted_pool_size(int64_t new_particles, int64_t spawned, int64_t block) {
    const int64_t need = std::max<int64_t>(1, new_particles + 2 * spawned);
    int64_t wanted = 1;
    while (wanted < need && wanted < MAX_PARTICLE_POOL_SIZE) wanted *= 2;
    wanted = std::min(wanted, MAX_PARTICLE_POOL_SIZE);
    return std::max(wanted, block);
}

Spawn_Range spawn_range(int64_t first_free, int64_t count, int64_t pool_size) {
    Spawn_Range r;
    r.first = first_free;
    // The last slot lies inside the ring: an emission reaching past its end
    // stops at pool_size - 1 and goes on from slot 0.
    r.last = std::min(first_free + count - 1, pool_size - 1);
    r.wrap = pool_size >= 1 && first_free + count > pool_size ? (first_free + count) % pool_size : 0;
    r.next_free = pool_size < 1 ? 0 : (first_free + count) % pool_size;
    return r;
}

namespace {

// The mean of a min/max pair (`floor` when it is not positive) and the
// spread around it relative to the mean.
void mean_and_spread(float a, float b, float floor, float& mean, float& spread) {
    mean = (a + b) * 0.5f;
    if (!(mean > 0.0f)) mean = floor;
    spread = (b - a) * 0.5f / mean;
}

// Writes one emitter's 256-colour gradient into a layer of the gradient array.
void upload_gradient_row(Context& ctx, int layer, const Color_Gradient_Data& data) {
    const Texture_Swap_Chain& gradients = ctx.textures[size_t(Texture_Name::Gradient_Array_Texture)];
    if (gradients.handle_storage_variant.tag == 0 || layer >= int(gradients.h)) return;
    upload_texture_chain(ctx, gradients, layer, 256, 1, 1, data.colors);
}

void bind_list_buffer(uint32_t binding, uint32_t buffer, const void* data, size_t bytes) {
    bind_storage(binding, buffer);
    if (bytes > 0 && buffer) gl::glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(bytes), data);
}

template <typename T>
void bind_list(uint32_t binding, uint32_t buffer, const std::vector<T>& list) {
    bind_list_buffer(binding, buffer, list.data(), list.size() * sizeof(T));
}

int64_t trail_group(const Particles_Data& pd) { return std::max<int64_t>(1, pd.part_trail_group); }

void set_spawn_uniforms(Context& ctx, Program_Type p, const Particles_Emitter_Data& e, int64_t k, int64_t count,
                        int64_t range_start, const Box_Bounds& box) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Spawn_Range range = spawn_range(gp.first_free_particle, count, gp.pool_size);
    set_uniform_1ui(ctx, p, "gradient_flags", sim.uniforms_gradients.gradient_flags);
    set_uniform_1i(ctx, p, "first_spawned", int32_t(range.first));
    set_uniform_1i(ctx, p, "last_spawned", int32_t(range.last));
    set_uniform_1i(ctx, p, "wrap_spawned", int32_t(range.wrap));
    set_uniform_1i(ctx, p, "pool_size", int32_t(gp.pool_size));
    set_uniform_1i(ctx, p, "emission_count", int32_t(count));
    set_uniform_1i(ctx, p, "new_particles", int32_t(gp.compact_new_particles));
    set_uniform_1i(ctx, p, "new_particles_emission_start", int32_t(range_start));
    set_uniform_1i(ctx, p, "new_particles_emission_end", int32_t(range_start + count - 1));
    set_uniform_1i(ctx, p, "new_particles_infinite", int32_t(gp.compact_infinite_new_particle_counter));

    set_uniform_3f(ctx, p, "spawn_position", e.position);
    set_uniform_3f(ctx, p, "spawn_previous_position", e.previous_position);
    set_uniform_3f(ctx, p, "spawn_penultimate_position", e.penultimate_position);
    set_uniform_4f(ctx, p, "spawn_rotation", e.rotation_q);
    set_uniform_4f(ctx, p, "spawn_previous_rotation", e.previous_rotation_q);
    set_uniform_4f(ctx, p, "spawn_penultimate_rotation", e.penultimate_rotation_q);
    set_uniform_1f(ctx, p, "units_scale", sim.voxel_size * 100.0f);
    set_uniform_3f(ctx, p, "center_pos", sim.zero_position_in_units);
    set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
    set_uniform_3f(ctx, p, "min_bounds", box.min);
    set_uniform_3f(ctx, p, "max_bounds", box.max);

    set_uniform_4f(ctx, p, "particles_initial_color", e.particles_initial_color);
    set_uniform_1f(ctx, p, "particles_color_boost", percent_to_fraction(e.particles_color_boost));
    set_uniform_1f(ctx, p, "particles_alpha", percent_to_fraction(e.particles_alpha));
    set_uniform_1i(ctx, p, "particles_initial_temperature_type", int32_t(e.particles_initial_temperature_type));
    set_uniform_1i(ctx, p, "particles_initial_color_type", int32_t(e.particles_initial_color_type));
    set_uniform_1i(ctx, p, "blend_type", int32_t(e.part_blend_type));
    set_uniform_1i(ctx, p, "part_type", int32_t(e.part_type));
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1f(ctx, p, "delta_time", sim.timestep > 0 ? 1.0f / sim.timestep : 0.0f);

    set_uniform_1f(ctx, p, "particles_max_speed", e.particles_max_speed);
    set_uniform_1f(ctx, p, "particles_inv_cycle_duration", 1.0f / e.particles_cycle_duration);
    set_uniform_1f(ctx, p, "particles_inv_noise_frequency", 1.0f / e.particles_noise_frequency);
    set_uniform_1f(ctx, p, "particles_noise_speed", e.particles_noise_speed);

    set_uniform_1i(ctx, p, "emission_style", int32_t(e.part_emission_style));
    set_uniform_1i(ctx, p, "emission_cond", int32_t(e.part_emission_cond));
    set_uniform_1i(ctx, p, "emission_type", int32_t(e.part_emission_type));
    set_uniform_1f(ctx, p, "reference_velocity", float(e.part_emission_velocity_ref));
    set_uniform_1i(ctx, p, "polygons_emission_mask", int32_t(e.part_polygons_emission_mask));
    set_uniform_1i(ctx, p, "entangled_count", e.part_style_entangled_count);
    set_uniform_1i(ctx, p, "clumped_count", e.part_style_clumped_count);
    set_uniform_1f(ctx, p, "clumped_size", percent_to_fraction(e.part_style_clumped_size));
    set_uniform_1f(ctx, p, "emission_density", percent_to_fraction(e.part_emission_density));
    set_uniform_1f(ctx, p, "emission_cluster_size", e.part_emission_cluster_size);
    set_uniform_1i(ctx, p, "simulation_mode", int32_t(sim.simulation_mode));

    set_uniform_3f(ctx, p, "emission_box_size", e.part_emission_box_size);
    set_uniform_3f(ctx, p, "emission_ellipsoid_size", e.part_emission_ellipsoid_size);
    set_uniform_1f(ctx, p, "emission_box_bevel", e.part_emission_box_bevel);
    set_uniform_1f(ctx, p, "emission_sphere_radius", e.part_emission_sphere_radius);
    set_uniform_1f(ctx, p, "emission_cylinder_radius", e.part_emission_cylinder_radius);
    set_uniform_1f(ctx, p, "emission_cylinder_height", e.part_emission_cylinder_height);
    set_uniform_1f(ctx, p, "emission_tube_thickness", e.part_emission_tube_thickness);
    set_uniform_1f(ctx, p, "emission_spiral_radius", e.part_emission_spiral_radius);
    set_uniform_1f(ctx, p, "emission_torus_minor_radius", e.part_emission_torus_minor_radius);
    set_uniform_1f(ctx, p, "emission_torus_major_radius", e.part_emission_torus_major_radius);
    set_uniform_1f(ctx, p, "emission_spiral_revolutions", e.part_emission_spiral_revolutions);
    set_uniform_1f(ctx, p, "emission_spiral_height", e.part_emission_spiral_height);
    set_uniform_1f(ctx, p, "emission_spiral_pinching", e.part_emission_spiral_pinching);
    set_uniform_1f(ctx, p, "emission_jitter", e.part_emission_jitter);
    set_uniform_bool(ctx, p, "emission_surface", e.part_emission_surface);

    set_uniform_1i(ctx, p, "part_initial_velocity_type", int32_t(e.part_initial_velocity_type));
    set_uniform_3f(ctx, p, "part_cone_direction", e.part_cone_direction);
    set_uniform_3f(ctx, p, "pos_force_offset", e.pos_force_offset);
    set_uniform_3f(ctx, p, "part_min_speed", e.part_min_speed);
    set_uniform_3f(ctx, p, "part_max_speed", e.part_max_speed);
    set_uniform_bool(ctx, p, "part_cone_inherited", e.part_cone_inherited);
    set_uniform_bool(ctx, p, "part_extreme_speed", e.part_extreme_speed);
    set_uniform_1f(ctx, p, "part_cone_spread", e.part_cone_spread);
    set_uniform_1f(ctx, p, "part_cone_filled", e.part_cone_filled);
    set_uniform_1f(ctx, p, "part_cone_rounding", e.part_cone_rounding);
    set_uniform_1f(ctx, p, "part_emit_min", e.part_emit_min);
    set_uniform_1f(ctx, p, "part_emit_max", e.part_emit_max);
    set_uniform_1f(ctx, p, "part_speed_scale", e.part_speed_scale);

    set_uniform_1f(ctx, p, "part_inject_smoke", e.part_inject_smoke);
    set_uniform_1f(ctx, p, "part_inject_flames", e.part_inject_flames);
    set_uniform_1f(ctx, p, "part_inject_temperature_min", e.part_inject_temperature_min);
    set_uniform_1f(ctx, p, "part_inject_temperature_max", e.part_inject_temperature_max);
    set_uniform_1f(ctx, p, "part_inject_fuel", e.part_inject_fuel);
    set_uniform_1f(ctx, p, "part_inject_velocity", e.part_inject_velocity);
    set_uniform_1f(ctx, p, "particles_velocity_transfer", e.particles_velocity_transfer);
    set_uniform_1i(ctx, p, "part_inject_temperature_ramp", e.part_inject_temperature_ramp);

    set_uniform_1f(ctx, p, "particles_force_rnd_coherent", e.particles_force_rnd_coherent);
    set_uniform_1f(ctx, p, "particles_bounciness_min", e.particles_bounciness_min);
    set_uniform_1f(ctx, p, "particles_bounciness_max", e.particles_bounciness_max);
    set_uniform_1f(ctx, p, "particles_friction_min", e.particles_friction_min);
    set_uniform_1f(ctx, p, "particles_friction_max", e.particles_friction_max);
    set_uniform_1f(ctx, p, "particles_occlusion", e.particles_occlusion);
    set_uniform_1i(ctx, p, "part_trail_group", int32_t(sim.particles_data.part_trail_group));
    set_uniform_1i(ctx, p, "part_trail_folding", int32_t(sim.particles_data.part_trail_folding));

    float mean, spread;
    set_uniform_1f(ctx, p, "particles_fading_probability", percent_to_fraction(e.particles_fading_probability));
    mean_and_spread(e.particles_min_size, e.particles_max_size, 0.0001f, mean, spread);
    set_uniform_1f(ctx, p, "particles_size", mean);
    set_uniform_1f(ctx, p, "particles_size_rnd", spread);
    mean_and_spread(e.particles_min_mass, e.particles_max_mass, 0.0001f, mean, spread);
    set_uniform_1f(ctx, p, "particles_mass", mean);
    set_uniform_1f(ctx, p, "particles_mass_rnd", spread);
    mean_and_spread(e.particles_min_physics, e.particles_max_physics, 0.0001f, mean, spread);
    set_uniform_1f(ctx, p, "particles_physics", mean);
    set_uniform_1f(ctx, p, "particles_physics_rnd", spread);
    mean_and_spread(e.particles_min_lifetime, e.particles_max_lifetime, 1.0f / 60.0f, mean, spread);
    set_uniform_1f(ctx, p, "particles_lifetime", mean);
    set_uniform_1f(ctx, p, "particles_lifetime_rnd", spread);
    set_uniform_1f(ctx, p, "particles_time_rnd", percent_to_fraction(e.particles_time_rnd));

    set_uniform_1i(ctx, p, "flags", e.flags);
    set_uniform_1i(ctx, p, "start_shapes", e.start_shape);
    set_uniform_1i(ctx, p, "num_shapes", e.num_shapes);
    set_uniform_bool(ctx, p, "inject_components", e.part_injection);
    set_uniform_bool(ctx, p, "emit_frozen", e.part_emission_frozen);
    set_uniform_1i(ctx, p, "emitter_index", int32_t(k));
    set_uniform_1i(ctx, p, "emitter_seed", e.seed);
}

// The triangles of model slot `slot` in the transformed-vertex buffer: none
// for a slot outside 0 to 3 or one whose model is not uploaded.
struct Polygon_Run {
    int32_t first_triangle = 0;
    int32_t triangles = 0;
};
Polygon_Run polygon_run(const Context& ctx, int64_t slot) {
    if (slot < 0 || slot > 3) return {};
    const Model_Geometry& m = ctx.model_geometry[size_t(slot)];
    if (!m.uploaded) return {};
    int64_t vertices = 0;
    for (const Mesh_Geometry& mesh : m.meshes) vertices += mesh.length;
    return {int32_t(m.transformed_vertices_offset / 3), int32_t(vertices / 3)};
}

void bind_animation_textures(Context& ctx, int first_sdf_unit) {
    for (int i = 0; i < 4; i++) {
        bind_texture(ctx, Texture_Name(int(Texture_Name::Animation_SDF_Velocity0) + i), first_sdf_unit + i, 0);
        bind_texture(ctx, Texture_Name(int(Texture_Name::Animation_Mask0) + i), first_sdf_unit + 4 + i, 0);
    }
}

}  // namespace

void do_GPU_particles_spawn(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    Part_Zone zone("Particles: Spawn");

    update_per_emitter_parameters(ctx);
    const int64_t emitters = int64_t(sim.particles_emitters_data.size());
    if (emitters > gp.emitter_cnt) {
        gp.emitter_cnt = emitters;
        remake_buffer(gp.ssbo_emitter, emitters * int64_t(sizeof(GPU_Particle_Emitter)));
    }

    std::vector<int64_t> counts(size_t(emitters), 0);
    int64_t total = 0;
    uint32_t& flags = sim.uniforms_gradients.gradient_flags;
    for (int64_t k = 0; k < emitters; k++) {
        const Particles_Emitter_Data& e = sim.particles_emitters_data[size_t(k)];
        if (int64_t(sim.particles_emitters_remaining.size()) < k + 1) sim.particles_emitters_remaining.resize(size_t(k + 1), 0.0);
        if (int64_t(gp.burst_status.size()) < k + 1) gp.burst_status.resize(size_t(k + 1), false);
        if (k <= 4) {
            const uint32_t initial = 128u << k, over_life = 4u << k;
            if (e.has_initial_color_gradient) {
                flags |= initial;
                upload_gradient_row(ctx, int(k) + 7, e.initial_color_gradient_data);
            } else {
                flags &= ~initial;
            }
            if (e.has_color_over_life_gradient) {
                flags |= over_life;
                upload_gradient_row(ctx, int(k) + 2, e.color_over_life_gradient_data);
            } else {
                flags &= ~over_life;
            }
        }
        bool seen = gp.burst_status[size_t(k)];
        counts[size_t(k)] =
            emitter_spawn_count(e, double(sim.timestep), sim.particles_emitters_remaining[size_t(k)], seen);
        gp.burst_status[size_t(k)] = seen;
        total += counts[size_t(k)];
    }
    gp.compact_new_particles += total;
    gp.compact_particle_count += total;
    gp.compact_infinite_new_particle_counter += total;

    resize_GPU_particles_pool(ctx, wanted_pool_size(gp.compact_new_particles, total, gp.compact_actual_block_size));

    const Program_Type p = depth_program(Program_Type::Particles_Spawn_2, sim.uniforms_distance_ops_particles_max_depth);
    if (p == Program_Type::Invalid) return;
    const Box_Bounds box = box_bounds(sim);
    const int64_t base = gp.compact_new_particles - total;
    int64_t offset = 0;
    for (int64_t k = 0; k < emitters; k++) {
        const Particles_Emitter_Data& e = sim.particles_emitters_data[size_t(k)];
        const int64_t count = counts[size_t(k)];
        use_program(ctx, p);
        set_spawn_uniforms(ctx, p, e, k, count, base + offset, box);
        // Each emitter's range starts after the previous one's last slot;
        // ranges sharing their boundary slot would overwrite one particle
        // of the previous emitter.
        offset += count;
        bind_texture(ctx, Texture_Name::Velocity, 0, 0);
        bind_texture(ctx, Texture_Name::Gradient_Array_Texture, 1, 0);
        bind_texture(ctx, Texture_Name::Curve_Array_Texture, 2, 0);
        bind_animation_textures(ctx, 3);
        bind_storage(0, gp.ssbo);
        bind_list(1, sim.ssbo_distance_fields_particles, sim.uniforms_distance_ops_particles);
        bind_storage(2, sim.ssbo_particles);
        bind_storage(4, gp.ssbo_atomic_particle_counter);
        // Emission from a model's polygons: the model's run of the
        // transformed-vertex buffer, three vertices a triangle. Without an
        // uploaded model the emitter emits from its position.
        // Only polygon emitters: the slot's default of 0 would otherwise name model 0.
        const Polygon_Run run = e.part_emission_type == Particle_Emission_Type::From_Polygons
                                    ? polygon_run(ctx, e.part_polygons_model_index)
                                    : Polygon_Run{};
        bind_storage(3, sim.ssbo_transformed_vertices);
        set_uniform_1i(ctx, p, "triangle_offset", run.first_triangle);
        set_uniform_1i(ctx, p, "triangle_count", run.triangles);
        if (count > 0) {
            // One invocation per new trail group: the program leaves the
            // rest of the pool alone.
            const int64_t groups = gp.pool_size / trail_group(sim.particles_data);
            barrier(GL_SHADER_STORAGE_BARRIER_BIT);
            dispatch_compute_linear(ctx, p, uint64_t(std::min(groups, count)));
            barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
            const int64_t group = trail_group(sim.particles_data);
            widen_live_span(gp, base + offset - count, base + offset - count + std::min(groups, count) * group);
            gp.may_hold_frozen = gp.may_hold_frozen || e.part_emission_frozen;
        }
        gp.first_free_particle = spawn_range(gp.first_free_particle, count, gp.pool_size).next_free;
    }
}

void do_GPU_particles_physics(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const Particles_Data& pd = sim.particles_data;
    Part_Zone zone("Particles: Physics");
    const Program_Type p = depth_program(Program_Type::Particles_Physics_2, sim.uniforms_distance_ops_colliders_max_depth);
    if (p == Program_Type::Invalid) return;
    specialize_program(ctx, p, physics_program_defines(sim, gp.may_hold_frozen));
    use_program(ctx, p);
    const Box_Bounds box = box_bounds(sim);
    set_uniform_1ui(ctx, p, "gradient_flags", sim.uniforms_gradients.gradient_flags);
    set_uniform_3f(ctx, p, "min_bounds", box.min);
    set_uniform_3f(ctx, p, "max_bounds", box.max);
    set_uniform_1i(ctx, p, "frame_count", int32_t(sim.frameID));
    set_uniform_1i(ctx, p, "frame_oddness", int32_t(sim.frame_oddness));
    set_uniform_4f(ctx, p, "particles_modulation_color", sim.particles_modulation_color);
    set_uniform_1f(ctx, p, "units_scale", sim.voxel_size * 100.0f);
    set_uniform_1i(ctx, p, "part_trail_group", int32_t(pd.part_trail_group));
    set_uniform_1i(ctx, p, "part_trail_folding", int32_t(pd.part_trail_folding));
    set_uniform_1i(ctx, p, "part_trail_type", int32_t(pd.part_trail_type));
    set_uniform_1f(ctx, p, "part_trail_inertia", pd.part_trail_inertia);
    set_uniform_1f(ctx, p, "part_trail_inverted_ramp", pd.part_trail_inverted_ramp);
    set_uniform_1f(ctx, p, "part_trail_sphere_radius", pd.part_trail_sphere_radius);
    set_uniform_1f(ctx, p, "part_trail_sphere_stretch", pd.part_trail_sphere_stretch);
    set_uniform_1f(ctx, p, "part_simulation_connected", pd.part_simulation_connected);
    set_uniform_1i(ctx, p, "forces_count", int32_t(sim.uniforms_particles_forces.size()));
    set_uniform_1f(ctx, p, "delta_time", sim.timestep > 0 ? 1.0f / sim.timestep : 0.0f);
    set_camera_depth_uniforms(ctx, p, box);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);

    bind_storage(0, gp.ssbo);
    bind_storage(1, gp.ssbo_limited);
    upload_emitters(ctx, 2);
    bind_list(3, sim.ssbo_distance_fields_particles, sim.uniforms_distance_ops_particles);
    bind_list(4, sim.ssbo_distance_fields, sim.uniforms_distance_ops);
    bind_list(5, sim.ssbo_distance_fields_collider, sim.uniforms_distance_ops_colliders);
    bind_list(6, sim.ssbo_particles, sim.uniforms_particles);
    bind_list(7, sim.ssbo_forces, sim.uniforms_particles_forces);

    bind_texture(ctx, Texture_Name::Velocity, 0, 0);
    bind_texture(ctx, Texture_Name::Mip0, 1, 0);
    bind_animation_textures(ctx, 2);
    bind_texture(ctx, Texture_Name::Vector_Field, 10, 0);
    bind_texture(ctx, Texture_Name::Curve_Array_Texture, 11, 0);

    set_uniform_1ui(ctx, p, "group_count", uint32_t(gp.pool_size / trail_group(pd)));
    dispatch_over_live_groups(ctx, p, trail_group(pd));
    barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

void simulate_GPU_particles(Context* context) {
    Context& ctx = *context;
    if (!ctx.sim_ctx.particles_data.has_particles) return;
    Gpu_Zone zone("Sim: Update particles step");
    compact_begin_update(ctx);
    do_GPU_particles_spawn(ctx);
    if (ctx.yield) ctx.yield();
    compact_after_spawn(ctx);
    do_GPU_particles_physics(ctx);
    if (ctx.yield) ctx.yield();
}

}  // namespace cindrova_simulator
