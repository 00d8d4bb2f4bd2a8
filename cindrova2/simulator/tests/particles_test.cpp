#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

// The pool record as the particle programs see it (96 bytes).
struct Pool_Record {
    float position[3];
    uint32_t size_timeoffset;
    uint32_t velocity_xy;
    uint32_t velocityz_fuel;
    float current_lifetime;
    float lifetime;
    uint32_t color_xy;
    uint32_t color_zw;
    uint32_t display_color_xy;
    uint32_t display_color_zw;
    uint32_t packed_bounciness_sliding;
    uint32_t smoke_flames;
    uint32_t temperature_velocityscale;
    uint32_t occlusion_displaysize;
    float previous_position[3];
    uint32_t mass_physics;
    uint32_t id;
    uint32_t pad[3];
};
static_assert(sizeof(Pool_Record) == 96);

uint32_t halves(float lo, float hi) {
    return uint32_t(base::half_from_float(lo)) | (uint32_t(base::half_from_float(hi)) << 16);
}
float low_half(uint32_t w) { return base::half_to_float(uint16_t(w & 0xFFFF)); }
float high_half(uint32_t w) { return base::half_to_float(uint16_t(w >> 16)); }

Pool_Record live_particle(float x, float y, float z, uint32_t id) {
    Pool_Record r{};
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
    std::memcpy(r.previous_position, r.position, sizeof r.position);
    r.size_timeoffset = halves(1, 0);
    r.current_lifetime = 0;
    r.lifetime = 10;
    r.color_xy = halves(1, 1);
    r.color_zw = halves(1, 1);
    r.display_color_xy = halves(1, 1);
    r.display_color_zw = halves(1, 1);
    r.occlusion_displaysize = halves(0, 1);
    r.id = id;
    return r;
}

Pool_Record free_slot() {
    Pool_Record r{};
    r.lifetime = -1;
    r.current_lifetime = -1;
    return r;
}

// A context with the particle buffers and only the named programs compiled
// from the built-in sources.
class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        create_GPU_particles_buffers(ctx_->gpu_particles_ctx);
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        gl::glBindVertexArray(0);
        if (ctx_->vao) gl::glDeleteVertexArrays(1, &ctx_->vao);
        for (Texture_Swap_Chain& c : ctx_->textures)
            if (c.handle_storage_variant.tag != 0) delete_texture_chain(c);
        fini_programs(*ctx_);
        fini_gpu_particles(*ctx_);
        if (ctx_->framebuffer5) gl::glDeleteFramebuffers(1, &ctx_->framebuffer5);
        if (ctx_->sim_ctx.ssbo_soit_volume) gl::glDeleteBuffers(1, &ctx_->sim_ctx.ssbo_soit_volume);
    }

    void compile(std::initializer_list<PT> types) {
        for (Program& p : ctx_->programs) p = std::monostate{};
        for (PT t : types) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        init_programs(*ctx_, false);
    }

    GPU_Particles_Context& gp() { return ctx_->gpu_particles_ctx; }
    Simulation_Context& sim() { return ctx_->sim_ctx; }

    void write_pool(const std::vector<Pool_Record>& records, int64_t first = 0) {
        gl::glNamedBufferSubData(gp().ssbo, GLintptr(first * 96), GLsizeiptr(records.size() * 96), records.data());
        mark_particle_slots_written(gp(), first, first + int64_t(records.size()));
    }
    std::vector<Pool_Record> read_pool(int64_t count, int64_t first = 0) {
        gl::glFinish();
        std::vector<Pool_Record> out(static_cast<size_t>(count));
        gl::glGetNamedBufferSubData(gp().ssbo, GLintptr(first * 96), GLsizeiptr(count * 96), out.data());
        return out;
    }
    template <typename T>
    std::vector<T> read(uint32_t buffer, size_t count, size_t first = 0) {
        gl::glFinish();
        std::vector<T> out(count);
        gl::glGetNamedBufferSubData(buffer, GLintptr(first * sizeof(T)), GLsizeiptr(count * sizeof(T)), out.data());
        return out;
    }
    template <typename T>
    void write(uint32_t buffer, const std::vector<T>& values, size_t first = 0) {
        gl::glNamedBufferSubData(buffer, GLintptr(first * sizeof(T)), GLsizeiptr(values.size() * sizeof(T)),
                                 values.data());
    }
    // A pool of `count` slots, all free, except the live ones given.
    void fill_pool(int64_t count, const std::vector<std::pair<int64_t, Pool_Record>>& live) {
        std::vector<Pool_Record> pool(size_t(count), free_slot());
        for (const auto& [slot, r] : live) pool[size_t(slot)] = r;
        write_pool(pool);
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
};

GLint64 buffer_size(uint32_t buffer) {
    GLint64 size = -1;
    gl::glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
    return size;
}

}  // namespace

// ---- Dispatch sizing ---------------------------------------------------------

TEST(LinearDispatch, SplitsAboveTheAxisLimit) {
    struct Case {
        uint64_t count;
        uint32_t local;
        uint32_t x, y, z;
    };
    const Case cases[] = {
        {0, 256, 1, 1, 1},
        {1000, 256, 4, 1, 1},
        {uint64_t(65535) * 256, 256, 65535, 1, 1},
        // 256^3 voxels with 256 threads a group: 65,536 groups no longer fit one axis.
        {uint64_t(256) * 256 * 256, 256, 32768, 2, 1},
        {21951563, 256, 42875, 2, 1},
    };
    for (const Case& c : cases) {
        uint32_t g[3];
        linear_dispatch_groups(c.count, c.local, g);
        EXPECT_EQ(g[0], c.x) << c.count;
        EXPECT_EQ(g[1], c.y) << c.count;
        EXPECT_EQ(g[2], c.z) << c.count;
        EXPECT_GE(uint64_t(g[0]) * g[1] * g[2] * c.local, c.count);
    }
    // Far beyond the limit of two axes the third one is used as well.
    uint32_t g[3];
    linear_dispatch_groups(uint64_t(65535) * 65535 * 3, 1, g);
    EXPECT_LE(g[0], MAX_DISPATCH_GROUPS_PER_AXIS);
    EXPECT_LE(g[1], MAX_DISPATCH_GROUPS_PER_AXIS);
    EXPECT_EQ(g[2], 3u);
}

// A one-dimensional dispatch of more than 65,535 groups reaches every index
// once on the GPU.
TEST_F(Particles, SplitDispatchCoversEveryIndexOnce) {
    const char* source =
        "#version 440 core\n"
        "#include \"shaders/Common/math.glinc\"\n"
        "layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;\n"
        "layout(std430, binding = 0) buffer Out { uint hits[]; };\n"
        "uniform uint count;\n"
        "void main() {\n"
        "    uint i = LINEAR_INVOCATION_INDEX();\n"
        "    if (i < count) atomicAdd(hits[i], 1u);\n"
        "}\n";
    sources_.add("shaders/Tests/cs_linear_index.glsl", source).install();
    for (Program& p : ctx_->programs) p = std::monostate{};
    Program_Compute c;
    c.filename_compute = "shaders/Tests/cs_linear_index.glsl";
    ctx_->programs[size_t(PT::Debug_Stats)] = c;
    init_programs(*ctx_, false);

    const uint32_t count = 70001;
    uint32_t hits = create_storage_buffer(count * 4);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, hits);
    set_uniform_1ui(*ctx_, PT::Debug_Stats, "count", count);
    dispatch_compute_linear(*ctx_, PT::Debug_Stats, count);
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<uint32_t> h = read<uint32_t>(hits, count);
    gl::glDeleteBuffers(1, &hits);
    EXPECT_EQ(std::count(h.begin(), h.end(), 1u), ptrdiff_t(count));
}

// ---- Pool --------------------------------------------------------------------

TEST_F(Particles, StartUpBuffers) {
    EXPECT_EQ(gp().pool_size, 131072);
    EXPECT_EQ(buffer_size(gp().ssbo), 25165824);
    EXPECT_EQ(buffer_size(gp().ssbo_limited), 1048576);
    EXPECT_EQ(buffer_size(gp().ssbo_indices), 525312);
    EXPECT_EQ(buffer_size(gp().ssbo_indices2), 1024);
    EXPECT_EQ(buffer_size(gp().ssbo_compact), 524288);
    EXPECT_EQ(buffer_size(gp().ssbo_indirect), 16);    // the draw command
    EXPECT_EQ(buffer_size(gp().ssbo_emitter), 1408);   // eight 176-byte emitter records
    EXPECT_EQ(buffer_size(gp().ssbo_counter), 48);
    EXPECT_EQ(buffer_size(gp().ssbo_tmp), 4);
    EXPECT_EQ(gp().ssbo_accumulation, 0u);
    EXPECT_EQ(gp().emitter_cnt, 8);
    EXPECT_EQ(gp().compact_actual_block_size, 65536);
    ASSERT_NE(gp().ssbo_counter_ptr, nullptr);
    EXPECT_EQ(mapped_counters(gp())[0], 0u);
}

TEST_F(Particles, InitMarksEverySlotFreeAndResetsTheCompaction) {
    compile({PT::Particles_Init});
    // A pool some growth left at another size is re-made at the start-up size.
    sim().particles_data.has_particles = true;
    gp().pool_size = 262144;
    gp().compact_particle_count = 55;
    gp().compact_new_particles = 7;
    gp().compact_blocks_current = 3;
    gp().compact_blocks_cnt = 4;  // a compaction cycle half way
    gp().compact_infinite_new_particle_counter = 9;
    gp().first_free_particle = 11;
    gp().burst_status = {true, false};
    const uint32_t counted = 5;
    gl::glClearNamedBufferData(gp().ssbo_counter, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &counted);
    sim().particles_emitters_remaining = {1.0, 2.0};
    write_pool({live_particle(1, 2, 3, 5)});
    const uint32_t pool_buffer = gp().ssbo;
    gl::glNamedBufferData(gp().ssbo_compact, 16, nullptr, GL_STATIC_DRAW);

    init_GPU_particles_pool(*ctx_);

    EXPECT_EQ(gp().pool_size, 131072);
    EXPECT_EQ(gp().ssbo, pool_buffer);   // new storage under the same name
    EXPECT_EQ(buffer_size(gp().ssbo), 25165824);
    EXPECT_EQ(buffer_size(gp().ssbo_compact), 262144);
    EXPECT_EQ(buffer_size(gp().ssbo_indices), 525312);
    EXPECT_TRUE(gp().compact_resize_happened);
    EXPECT_EQ(gp().compact_particle_count, 0);
    EXPECT_EQ(gp().compact_new_particles, 0);
    EXPECT_EQ(gp().compact_blocks_current, 0);
    EXPECT_EQ(gp().compact_infinite_new_particle_counter, 0);
    EXPECT_EQ(gp().first_free_particle, 0);
    EXPECT_TRUE(sim().particles_emitters_remaining.empty());
    // Nothing of the run before is left to the next: no cycle in progress, no
    // counted particles, and a burst fires again at the start.
    EXPECT_EQ(gp().compact_blocks_cnt, 0);
    EXPECT_EQ(gp().burst_status, (std::vector<bool>{false, false}));
    uint32_t after[3] = {1, 1, 1};
    gl::glGetNamedBufferSubData(gp().ssbo_counter, 0, sizeof after, after);
    EXPECT_EQ(after[0] + after[1] + after[2], 0u);

    std::vector<Pool_Record> pool = read_pool(131072);
    size_t wrong = 0;
    for (const Pool_Record& r : pool) {
        bool ok = r.lifetime == -1.0f && r.current_lifetime == 1.0f && low_half(r.size_timeoffset) == 1.0f &&
                  low_half(r.color_xy) == 1.0f && high_half(r.color_zw) == 1.0f && r.position[0] == 0.0f &&
                  r.velocity_xy == 0 && r.id == 0;
        wrong += !ok;
    }
    EXPECT_EQ(wrong, 0u);
    // The staging area behind the pool is left alone (it was cleared when made).
    EXPECT_EQ(read_pool(1, 131072)[0].lifetime, 0.0f);
}

TEST_F(Particles, InitWithoutParticlesKeepsThePoolBuffers) {
    compile({PT::Particles_Init});
    sim().particles_data.has_particles = false;
    gp().pool_size = 1000;   // as a growth left it
    uint32_t pool = gp().ssbo;
    write_pool({live_particle(1, 2, 3, 5)}, 999);
    write_pool({live_particle(1, 2, 3, 6)}, 1000);
    init_GPU_particles_pool(*ctx_);
    EXPECT_EQ(gp().ssbo, pool);
    EXPECT_EQ(gp().pool_size, 1000);
    EXPECT_EQ(read_pool(1, 999)[0].lifetime, -1.0f);
    EXPECT_EQ(read_pool(1, 1000)[0].lifetime, 10.0f);   // beyond the pool
}

// Growth keeps the records and re-makes the other buffers at the new size
// (the block size rule itself: CompactionBlocks.BlocksCoverTheWholePool).
TEST_F(Particles, PoolGrowthKeepsTheRecords) {
    compile({PT::Copy_Part});
    write_pool({live_particle(1, 2, 3, 7)}, 0);
    write_pool({live_particle(4, 5, 6, 8)}, 131071);
    gp().compact_resize_happened = false;

    resize_GPU_particles_pool(*ctx_, 262145);
    EXPECT_EQ(gp().pool_size, 262145);
    EXPECT_EQ(gp().compact_actual_block_size, 65536);
    EXPECT_TRUE(gp().compact_resize_happened);
    EXPECT_EQ(buffer_size(gp().ssbo), (262145 + 65536) * 96);
    EXPECT_EQ(buffer_size(gp().ssbo_tmp), 4);
    EXPECT_EQ(buffer_size(gp().ssbo_limited), 262145 * 8);
    EXPECT_EQ(buffer_size(gp().ssbo_indices), 262145 * 4 + 1024);
    EXPECT_EQ(buffer_size(gp().ssbo_indices2), (1 + 513) * 1024);  // the totals, then a row a block of 512
    EXPECT_EQ(buffer_size(gp().ssbo_compact), 65536 * 4);
    EXPECT_EQ(read_pool(1, 0)[0].id, 7u);
    EXPECT_EQ(read_pool(1, 131071)[0].id, 8u);
    EXPECT_EQ(read_pool(1, 131071)[0].position[2], 6.0f);
    EXPECT_EQ(read_pool(1, 131072)[0].lifetime, 0.0f);   // new slots start cleared

    // Back to a smaller pool: the records that fit stay.
    resize_GPU_particles_pool(*ctx_, 131072);
    EXPECT_EQ(gp().compact_actual_block_size, 65536);
    EXPECT_EQ(read_pool(1, 131071)[0].id, 8u);
    EXPECT_EQ(buffer_size(gp().ssbo), (131072 + 65536) * 96);
}

// ---- Emitters ----------------------------------------------------------------

TEST(EmitterRecord, PackingOfTheSettings) {
    Particles_Emitter_Data e;
    e.particles_fading_rate = 50;
    e.particles_velocity_scale = 200;
    e.particles_occlusion = 0.25f;
    e.particles_roundness = 30;
    e.particles_blur_type = 2;
    e.particles_render_type = Particle_Render_Type::Velocity_Aligned;
    e.particles_velocity_limit = 7;
    e.particles_color_boost = 150;
    e.particles_color_filter_type = 3;
    e.part_blend_type = Particle_Blend_Type::Translucent_Additive;
    e.flags = 1 | 32;
    e.part_curve_fade = 12;
    e.particles_size_curve = 13;
    e.start_shape = 4;
    e.num_shapes = 2;
    e.seed = 99;
    e.part_display_scale = 3;
    e.particles_modulation_color[0] = 0.25f;
    e.particles_modulation_color[3] = 0.5f;

    GPU_Particle_Emitter g = gpu_particle_emitter(e);
    EXPECT_FLOAT_EQ(g.fading_rate, 0.5f);
    EXPECT_FLOAT_EQ(g.velocity_scale, 2.0f);
    EXPECT_FLOAT_EQ(g.particles_occlusion, 0.25f);
    EXPECT_FLOAT_EQ(g.roundness, 1.3f);
    EXPECT_EQ(g.blur_type, 3);   // blur type + 1 for velocity-aligned quads
    EXPECT_EQ(g.fixed_size, 0.0f);
    EXPECT_EQ(g.velocity_limit, 7.0f);
    EXPECT_FLOAT_EQ(g.particles_color_boost, 1.5f);
    EXPECT_EQ(g.particles_color_filter_type, 3);
    EXPECT_EQ(g.part_blend_type, 2);
    EXPECT_EQ(g.flags, 33);
    EXPECT_EQ(g.curve_fade_id, 12);
    EXPECT_EQ(g.size_curve, 13);
    EXPECT_EQ(g.start_shape, 4);
    EXPECT_EQ(g.num_shapes, 2);
    EXPECT_EQ(g.seed, 99);
    EXPECT_EQ(g.part_display_scale, 3.0f);
    EXPECT_EQ(g.particles_modulation_color[0], 0.25f);
    EXPECT_EQ(g.particles_modulation_color[3], 0.5f);
    EXPECT_EQ(g.tightness_att, 0.0f);
    EXPECT_EQ(g._[0], 0.0f);

    e.particles_render_type = Particle_Render_Type::Camera_Aligned_Fixed_Size;
    g = gpu_particle_emitter(e);
    EXPECT_EQ(g.blur_type, 0);
    EXPECT_EQ(g.fixed_size, 1.0f);
    e.particles_render_type = Particle_Render_Type::Velocity_Aligned_Fixed_Size;
    g = gpu_particle_emitter(e);
    EXPECT_EQ(g.blur_type, 3);
    EXPECT_EQ(g.fixed_size, 1.0f);
}

TEST_F(Particles, EmitterUploadIsCappedAtTheBufferCapacity) {
    std::vector<GPU_Particle_Emitter> before = read<GPU_Particle_Emitter>(gp().ssbo_emitter, 8);
    sim().particles_data.has_particles = false;
    sim().particles_emitters_data.resize(2);
    update_per_emitter_parameters(*ctx_);
    EXPECT_TRUE(sim().gpu_particles_emitters_data.empty());   // nothing at all without particles

    // Ten emitters: the first eight reach the buffer, none is lost to a rejected update.
    sim().particles_data.has_particles = true;
    sim().particles_emitters_data.assign(10, Particles_Emitter_Data{});
    for (int i = 0; i < 10; i++) sim().particles_emitters_data[size_t(i)].seed = 100 + i;
    update_per_emitter_parameters(*ctx_);
    ASSERT_EQ(sim().gpu_particles_emitters_data.size(), 10u);
    std::vector<GPU_Particle_Emitter> after = read<GPU_Particle_Emitter>(gp().ssbo_emitter, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(after[size_t(i)].seed, 100 + i);
    EXPECT_EQ(before[0].seed, 0);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));

    // No emitters: the list empties and the buffer keeps what it had.
    sim().particles_emitters_data.clear();
    update_per_emitter_parameters(*ctx_);
    EXPECT_TRUE(sim().gpu_particles_emitters_data.empty());
    EXPECT_EQ(read<GPU_Particle_Emitter>(gp().ssbo_emitter, 1)[0].seed, 100);
}

// ---- Compaction ----------------------------------------------------------------

TEST(CompactionBlocks, BlocksCoverTheWholePool) {
    EXPECT_EQ(compact_block_size(131072), 65536);
    EXPECT_EQ(compact_block_count(131072, 65536), 2);
    EXPECT_EQ(compact_block_size(4194304), 65536);
    EXPECT_EQ(compact_block_size(4194305), 65537);
    // The largest pool: rounding the block size down would leave its last
    // 11 slots in no block.
    const int64_t largest = 21951563;
    int64_t b = compact_block_size(largest);
    EXPECT_EQ(b, 342994);
    EXPECT_EQ(compact_block_count(largest, b), 64);
    EXPECT_GE(64 * b, largest);
    for (int64_t n : {int64_t(4194305), int64_t(5000001), int64_t(9999999), largest}) {
        int64_t size = compact_block_size(n);
        EXPECT_GE(compact_block_count(n, size) * size, n) << n;
        EXPECT_LE(compact_block_count(n, size), 64) << n;
    }
}

// The edge case with groups of 4: leaders at start, start + 4 and start + 12
// alive, start + 8 dead, after two live groups of an earlier block.
TEST_F(Particles, CompactionGathersLiveGroupsInOrder) {
    compile({PT::Particles_Compact, PT::Particles_Accumulate_Counter, PT::Particles_Write_Compacted,
             PT::Particles_Compacted_Copy});
    const int64_t n = 64, block = 32;
    gp().pool_size = n;
    gp().compact_group_size = 4;
    std::vector<std::pair<int64_t, Pool_Record>> live;
    auto group = [&](int64_t leader, uint32_t id) {
        for (int k = 0; k < 4; k++) live.push_back({leader + k, live_particle(float(k), 0, 0, id + uint32_t(k))});
    };
    group(4, 10);    // block 0
    group(20, 20);   // block 0
    group(32, 30);   // block 1
    group(36, 40);
    group(44, 50);
    // A dead leader makes its whole group dead, followers included.
    live.push_back({41, live_particle(0, 0, 0, 99)});
    fill_pool(n, live);

    compact_part(*ctx_, 0, 0, block);
    EXPECT_EQ(mapped_counters(gp())[0], 2u);
    EXPECT_EQ(mapped_counters(gp())[1], 2u);
    compact_part(*ctx_, 1, block, block);
    gl::glFinish();
    EXPECT_EQ(mapped_counters(gp())[0], 3u);
    EXPECT_EQ(mapped_counters(gp())[1], 5u);

    std::vector<Pool_Record> pool = read_pool(n);
    const uint32_t expected[] = {10, 20, 30, 40, 50};
    for (int g = 0; g < 5; g++)
        for (int k = 0; k < 4; k++) {
            const Pool_Record& r = pool[size_t(g * 4 + k)];
            EXPECT_EQ(r.id, expected[g] + uint32_t(k)) << "slot " << g * 4 + k;
            EXPECT_EQ(r.lifetime, 10.0f);
        }
    for (int64_t s = 20; s < n; s++) {
        EXPECT_EQ(pool[size_t(s)].lifetime, -1.0f) << s;
        EXPECT_EQ(pool[size_t(s)].current_lifetime, -1.0f) << s;
    }
}

// Many work groups per block (groups of 1): the list keeps pool order across
// work groups, and a pool with no live particle ends empty.
TEST_F(Particles, CompactionKeepsPoolOrderAcrossWorkGroups) {
    compile({PT::Particles_Compact, PT::Particles_Accumulate_Counter, PT::Particles_Write_Compacted,
             PT::Particles_Compacted_Copy});
    const int64_t n = 12000;
    gp().pool_size = n;
    gp().compact_group_size = 1;
    std::vector<std::pair<int64_t, Pool_Record>> live;
    std::vector<uint32_t> ids;
    for (int64_t s = 0; s < n; s++)
        if ((s * 7919) % 13 < 5) {
            live.push_back({s, live_particle(0, 0, 0, uint32_t(s))});
            ids.push_back(uint32_t(s));
        }
    fill_pool(n, live);
    compact_part(*ctx_, 0, 0, n);
    gl::glFinish();
    EXPECT_EQ(mapped_counters(gp())[1], uint32_t(ids.size()));
    std::vector<Pool_Record> pool = read_pool(n);
    size_t misplaced = 0;
    for (size_t i = 0; i < ids.size(); i++) misplaced += pool[i].id != ids[i] || pool[i].lifetime != 10.0f;
    EXPECT_EQ(misplaced, 0u);
    size_t not_free = 0;
    for (size_t i = ids.size(); i < size_t(n); i++) not_free += pool[i].lifetime != -1.0f;
    EXPECT_EQ(not_free, 0u);

    fill_pool(n, {});
    compact_part(*ctx_, 0, 0, n);
    gl::glFinish();
    EXPECT_EQ(mapped_counters(gp())[0], 0u);
    EXPECT_EQ(mapped_counters(gp())[1], 0u);
    EXPECT_EQ(read_pool(1, 0)[0].lifetime, -1.0f);
}

// The listing's last work group sizes the dispatches after it as the
// counter pass does: after each block the counter words (the block's and
// the cycle's live groups, the sizes of the passes over the head and of the
// gathering) and the compacted pool are those of the listing and the
// counter pass apart, for one chunk or many, the last of them empty or all
// of them, groups of 1 and 4, and a second block adding to the first (a
// pool of one block has no second). The
// counter pass is not compiled for the listing alone: a fall back on it
// would leave the words as they were.
TEST_F(Particles, TheListingsLastGroupSizesTheDispatchesAsTheCounterPass) {
    struct Case {
        const char* name;
        int64_t pool, block;
        int group;
        int64_t live_below;  // live leaders only below this slot
        int every;           // of those, the leaders of every every-th group
    };
    const Case cases[] = {
        {"one chunk, groups of 4", 64, 32, 4, 64, 2},
        {"twelve chunks, groups of 1", 12000, 6000, 1, 12000, 3},
        {"the last chunks empty", 12000, 12000, 1, 2500, 1},
        {"nothing alive", 5000, 5000, 1, 0, 1},
        {"twelve chunks, groups of 4", 48000, 24000, 4, 48000, 7},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words[2][2];
        std::vector<Pool_Record> pools[2];
        uint32_t live_groups = 0;
        const int parts = c.block < c.pool ? 2 : 1;
        for (int alone = 0; alone < 2; alone++) {
            set_program_specialization(alone == 0);
            if (alone)
                compile({PT::Particles_Compact, PT::Particles_Accumulate_Counter, PT::Particles_Write_Compacted,
                         PT::Particles_Compacted_Copy});
            else
                compile({PT::Particles_Compact, PT::Particles_Write_Compacted, PT::Particles_Compacted_Copy});
            gp().pool_size = c.pool;
            gp().compact_group_size = c.group;
            gp().live_head_limit = gp().live_span_begin = gp().live_span_end = 0;
            std::vector<std::pair<int64_t, Pool_Record>> live;
            live_groups = 0;
            for (int64_t leader = 0; leader < c.live_below; leader += c.group) {
                if ((leader / c.group) % c.every != 0) continue;
                live_groups++;
                for (int k = 0; k < c.group; k++)
                    live.push_back({leader + k, live_particle(float(k), 0, 0, uint32_t(leader + k))});
            }
            fill_pool(c.pool, live);
            // Stale sizes from an earlier cycle, which both ways overwrite.
            const uint32_t stale = 77;
            gl::glClearNamedBufferData(gp().ssbo_counter, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &stale);
            for (int part = 0; part < parts; part++) {
                compact_part(*ctx_, part, part * c.block, std::min(c.pool - part * c.block, c.block));
                words[alone][part] = read<uint32_t>(gp().ssbo_counter, 12);
            }
            pools[alone] = read_pool(c.pool);
        }
        set_program_specialization(true);
        for (int part = 0; part < parts; part++) {
            EXPECT_EQ(words[0][part], words[1][part]) << c.name << ", block " << part;
            const uint32_t block_groups = words[1][part][0];
            // The gathering: a thread for every four words of a record.
            EXPECT_EQ(words[1][part][8], (block_groups * uint32_t(c.group) * 6 + 255) / 256) << c.name;
        }
        EXPECT_EQ(words[1][parts - 1][1], live_groups) << c.name;
        size_t differ = 0;
        for (int64_t i = 0; i < c.pool; i++)
            differ += std::memcmp(&pools[0][size_t(i)], &pools[1][size_t(i)], sizeof(Pool_Record)) != 0;
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

// The particle step's cycle: one block per step, the live count read at the
// start of the step after a cycle completed, a restart when the trail group
// changes, and the whole pool at once when it fits one block.
TEST_F(Particles, CompactionCycleOverSteps) {
    compile({PT::Particles_Compact, PT::Particles_Accumulate_Counter, PT::Particles_Write_Compacted,
             PT::Particles_Compacted_Copy});
    sim().particles_data.has_particles = true;
    sim().particles_data.part_trail_group = 1;
    gp().pool_size = 2500;
    gp().compact_actual_block_size = 1024;
    gp().compact_resize_happened = true;
    fill_pool(2500, {{100, live_particle(0, 0, 0, 1)}, {1500, live_particle(0, 0, 0, 2)},
                     {2499, live_particle(0, 0, 0, 3)}});

    compact_begin_update(*ctx_);
    compact_after_spawn(*ctx_);
    EXPECT_EQ(gp().compact_blocks_cnt, 3);
    EXPECT_EQ(gp().compact_blocks_current, 1);
    EXPECT_FALSE(gp().compact_resize_happened);
    EXPECT_EQ(gp().compact_new_particles, 1024);
    compact_begin_update(*ctx_);   // cycle not complete: nothing read
    compact_after_spawn(*ctx_);
    compact_begin_update(*ctx_);
    compact_after_spawn(*ctx_);   // the last block, 452 slots: slot 2499 is in it
    EXPECT_EQ(gp().compact_blocks_current, 3);
    gl::glFinish();
    compact_begin_update(*ctx_);
    EXPECT_EQ(gp().compact_particle_count, 3);
    EXPECT_EQ(gp().compact_new_particles, 1024 + 3);
    std::vector<Pool_Record> pool = read_pool(4);
    EXPECT_EQ(pool[0].id, 1u);
    EXPECT_EQ(pool[1].id, 2u);
    EXPECT_EQ(pool[2].id, 3u);
    EXPECT_EQ(pool[3].lifetime, -1.0f);

    // A new trail group size in the middle of a cycle starts again at block 0.
    compact_after_spawn(*ctx_);   // new cycle, block 0
    EXPECT_EQ(gp().compact_blocks_current, 1);
    sim().particles_data.part_trail_group = 2;
    compact_after_spawn(*ctx_);
    EXPECT_EQ(gp().compact_blocks_current, 1);
    EXPECT_EQ(gp().compact_group_size, 2);

    // A pool of one block is compacted whole every step.
    gp().compact_actual_block_size = 4096;
    compact_after_spawn(*ctx_);
    EXPECT_EQ(gp().compact_blocks_current, gp().compact_blocks_cnt);
    gl::glFinish();
    EXPECT_EQ(mapped_counters(gp())[1], 2u);   // three particles, groups of 2 by their leaders 0 and 2
}

// ---- Lighting and shadow injection ----------------------------------------------

namespace {

void fill_texture(const Texture_Swap_Chain& chain, int64_t slot, const float rgba[4]) {
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain, slot)), 0, GL_RGBA, GL_FLOAT, rgba);
}

std::vector<float> read_rgba(const Texture_Swap_Chain& chain, int64_t slot) {
    gl::glFinish();
    size_t texels = size_t(chain.w) * std::max(1u, chain.h) * std::max(1u, chain.d);
    std::vector<float> out(texels * 4);
    gl::glGetTextureImage(GLuint(get_texture_chain_handle(chain, slot)), 0, GL_RGBA, GL_FLOAT,
                          GLsizei(out.size() * 4), out.data());
    return out;
}

GPU_Particle_Emitter emitter(int32_t flags, float r, float g, float b) {
    GPU_Particle_Emitter e{};
    e.flags = flags;
    e.particles_modulation_color[0] = r;
    e.particles_modulation_color[1] = g;
    e.particles_modulation_color[2] = b;
    e.particles_modulation_color[3] = 1;
    e.part_display_scale = 1;
    e.roundness = 1;
    e.particles_occlusion = 0.75f;
    return e;
}

struct Color {
    float r, g, b, a;
};
Color display(const Pool_Record& p) {
    return {low_half(p.display_color_xy), high_half(p.display_color_xy), low_half(p.display_color_zw),
            high_half(p.display_color_zw)};
}

// What the particles' lighting reads, in a box from -2 to 2 on every axis:
// a shadow of 0.5, a scattered light of 0.1 0.2 0.3 (a scattering intensity
// of 2) and no smoke, fuel or flames.
void make_lighting_inputs(Context& ctx) {
    Texture_Swap_Chain* t = ctx.textures;
    for (TN name : {TN::Shadow, TN::Mip0, TN::Gradient_Array_Texture, TN::Advection})
        if (t[size_t(name)].handle_storage_variant.tag != 0) delete_texture_chain(t[size_t(name)]);
    t[size_t(TN::Shadow)] = make_texture_chain(TN::Shadow, IF::RGBA16F, 4, 4, 4, true, AM::Clamp, false, 1);
    t[size_t(TN::Mip0)] = make_texture_chain(TN::Mip0, IF::RGBA16F, 4, 4, 4, true, AM::Border, false, 1);
    t[size_t(TN::Gradient_Array_Texture)] =
        make_texture_chain(TN::Gradient_Array_Texture, IF::RGBA32F, 256, 64, 0, true, AM::Clamp, true, 1);
    // The simulation's fields (current in slot 1).
    t[size_t(TN::Advection)] = make_texture_chain(TN::Advection, IF::RGBA32F, 4, 4, 4, true, AM::Clamp, false, 2);
    const float shadow[4] = {0.5f, 0.5f, 0.5f, 1};
    const float emission[4] = {0.1f, 0.2f, 0.3f, 0};  // the scattered light (rgb) and the density
    const float nothing[4] = {0, 0, 0, 0};
    fill_texture(t[size_t(TN::Shadow)], 0, shadow);
    fill_texture(t[size_t(TN::Mip0)], 0, emission);
    fill_texture(t[size_t(TN::Advection)], 1, nothing);
    Simulation_Context& sim = ctx.sim_ctx;
    sim.uniforms_raymarch.scattering_intensity = 2;
    sim.voxel_size = 1;
    for (int i = 0; i < 3; i++) {
        sim.num_voxels[i] = 4;
        sim.zero_position_in_units[i] = 2;
    }
    sim.lighting_quality_multiplier = 1;
}

}  // namespace

class Lighting : public Particles {
protected:
    void SetUp() override {
        Particles::SetUp();
        if (!ctx_) return;
        compile({PT::Particles_Lighting_2, PT::Particles_Lighting_16});
        make_lighting_inputs(*ctx_);
        sim().cam_pos[2] = -10;
        sim().particles_data.has_particles = true;
        sim().particles_data.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
        sim().particles_data.part_trail_group = 1;
        sim().gpu_particles_emitters_data = {emitter(32, 1, 1, 1), emitter(2, 0.5f, 1, 1)};
        gp().pool_size = 8;
    }
};

TEST_F(Lighting, DisplayColoursAndDepthKeys) {
    Pool_Record lit = live_particle(0, 0, 0, 1);
    Pool_Record unlit = live_particle(0, 0, 2, 2);
    unlit.packed_bounciness_sliding = 1;   // emitter 1
    Pool_Record outside = live_particle(0, 0, -9, 3);
    fill_pool(8, {{0, lit}, {1, unlit}, {2, live_particle(0, 0, -2, 4)}, {3, outside}});
    write(gp().ssbo_limited, std::vector<int32_t>(8, 77));
    sim().uniforms_raymarch.scattering_intensity = 3;  // the volume's, not the particles'

    do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
    std::vector<int32_t> keys = read<int32_t>(gp().ssbo_limited, 8);
    EXPECT_EQ(keys[0], 128);   // halfway between the nearest and farthest possible distance
    EXPECT_EQ(keys[1], 255);   // the farthest
    EXPECT_EQ(keys[2], 1);     // the nearest
    EXPECT_EQ(keys[3], 1);     // nearer still: clamped
    for (int i = 4; i < 8; i++) EXPECT_EQ(keys[size_t(i)], -1) << i;

    std::vector<Pool_Record> pool = read_pool(4);
    // Lit: shadow + twice the scattered light; negated, since the emitter does not light the volume.
    Color c = display(pool[0]);
    EXPECT_NEAR(c.r, -0.7f, 2e-3);
    EXPECT_NEAR(c.g, -0.9f, 2e-3);
    EXPECT_NEAR(c.b, -1.1f, 2e-3);
    EXPECT_NEAR(c.a, -1.0f, 2e-3);
    EXPECT_NEAR(low_half(pool[0].occlusion_displaysize), 0.75f, 1e-3);
    EXPECT_EQ(high_half(pool[0].occlusion_displaysize), 1.0f);
    // Unlit: the emission of the capture, positive because it lights the volume.
    c = display(pool[1]);
    EXPECT_NEAR(c.r, 0.5f, 1e-3);
    EXPECT_NEAR(c.g, 1.0f, 1e-3);
    EXPECT_NEAR(c.a, 1.0f, 1e-3);
    // Outside the box: no shadow (1) and no emission.
    c = display(pool[3]);
    EXPECT_NEAR(c.r, -1.0f, 2e-3);

    // The light captures make unlit particles black; lit ones keep their light.
    do_GPU_particles_lighting(*ctx_, Capture_Type::Direct_Light);
    pool = read_pool(2);
    EXPECT_EQ(display(pool[1]).r, 0.0f);
    EXPECT_NEAR(display(pool[1]).a, 1.0f, 1e-3);
    EXPECT_NEAR(display(pool[0]).r, -0.7f, 2e-3);
}

TEST_F(Lighting, FadesTrailsAndDeepShapeStacks) {
    // Fading near the end of the life: alpha and colour by their attenuations.
    sim().gpu_particles_emitters_data[0].alpha_att = 0.5f;
    Pool_Record old = live_particle(0, 0, 0, 1);
    old.current_lifetime = 9;   // 90 % of its life
    fill_pool(8, {{0, old}});
    do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
    float t = std::clamp((0.9f - 1.001f) / (0.5f - 1.001f), 0.0f, 1.0f);
    EXPECT_NEAR(display(read_pool(1)[0]).a, -(t * t * (3 - 2 * t)), 2e-3);

    // Trails of 4 following their leader: element k takes the colour element
    // k - 1 had, attenuated (the leader's colour moves one element a frame).
    sim().gpu_particles_emitters_data[0].alpha_att = 0;
    sim().particles_data.part_trail_group = 4;
    sim().particles_data.part_trail_folding = 1;
    sim().particles_data.part_trail_color_attenuation = 0.5f;
    std::vector<Pool_Record> trail(8, free_slot());
    for (int k = 0; k < 4; k++) {
        trail[size_t(k)] = live_particle(0, 0, 0, uint32_t(k));
        trail[size_t(k)].display_color_xy = halves(float(k + 1), 0);
    }
    trail[5].lifetime = 10;   // a follower of a dead leader counts as dead
    write_pool(trail);
    do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
    std::vector<Pool_Record> pool = read_pool(4);
    EXPECT_NEAR(display(pool[0]).r, -0.7f, 2e-3);
    EXPECT_NEAR(display(pool[1]).r, -0.35f, 2e-3);
    EXPECT_NEAR(display(pool[2]).r, 1.0f, 2e-3);  // half of element 1's old 2
    EXPECT_NEAR(display(pool[3]).r, 1.5f, 2e-3);
    std::vector<int32_t> keys = read<int32_t>(gp().ssbo_limited, 8);
    EXPECT_EQ(keys[3], 128);
    EXPECT_EQ(keys[5], -1);

    // A shape stack deeper than 21 skips the pass: last frame's keys stay.
    write(gp().ssbo_limited, std::vector<int32_t>(8, 77));
    sim().uniforms_distance_ops_particles_max_depth = 22;
    do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
    EXPECT_EQ(read<int32_t>(gp().ssbo_limited, 1)[0], 77);
    sim().uniforms_distance_ops_particles_max_depth = 21;   // the deepest family member
    do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
    EXPECT_EQ(read<int32_t>(gp().ssbo_limited, 1)[0], 128);
}

// Emitter 0 modulated over life by its gradient (row 2), red at birth to
// blue at the end of the life.
void modulate_red_to_blue_over_life(Context& ctx) {
    std::vector<float> ramp(256 * 4);
    for (int i = 0; i < 256; i++) {
        const float k = float(i) / 255.0f;
        ramp[size_t(i) * 4 + 0] = k;
        ramp[size_t(i) * 4 + 1] = 0;
        ramp[size_t(i) * 4 + 2] = 1 - k;
        ramp[size_t(i) * 4 + 3] = 1;
    }
    gl::glTextureSubImage2D(GLuint(ctx.textures[size_t(TN::Gradient_Array_Texture)].current_handle), 0, 0, 2, 256, 1,
                            GL_RGBA, GL_FLOAT, ramp.data());
    ctx.sim_ctx.uniforms_gradients.gradient_flags = 4u;   // emitter 0's colour over life
    GPU_Particle_Emitter& e = ctx.sim_ctx.gpu_particles_emitters_data[0];
    e.particles_color_filter_type = 1;   // over life
    e.particles_filter_min = 0;
    e.particles_filter_max = 1;
}

// Colour over life: an emitter modulated over life by its gradient (row 2,
// red to blue) shows the gradient's colour at the particle's age.
TEST_F(Lighting, ColourFollowsTheGradientOverLife) {
    modulate_red_to_blue_over_life(*ctx_);
    for (float age : {0.25f, 0.75f}) {
        Pool_Record p = live_particle(0, 0, 0, 1);
        p.current_lifetime = age * p.lifetime;
        fill_pool(8, {{0, p}});
        do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
        const Color c = display(read_pool(1)[0]);
        const float m = age / 1.001f;   // the filter range's guard
        // Lit by shadow 0.5 plus twice the emission (0.1, 0.2, 0.3); negated (no volume light).
        EXPECT_NEAR(c.r, -0.7f * m, 5e-3f) << age;
        EXPECT_NEAR(c.g, 0.0f, 1e-3f);
        EXPECT_NEAR(c.b, -1.1f * (1 - m), 5e-3f) << age;
    }
}

// A lit particle (white) takes the shadow (0.5) plus twice the scattered
// light (0.1, 0.2, 0.3) at its place, whatever smoke, fuel or flames are
// around it, in either simulation mode and with any powder or flames' alpha.
TEST_F(Lighting, TheFieldsAroundAParticleLeaveItsLight) {
    struct Case {
        const char* name;
        std::array<float, 4> fields;  // smoke, temperature, fuel, flames (coloured smoke: density, colour)
        float powder, flames_alpha;
        Simulation_Mode mode;
    };
    const auto M = Simulation_Mode::Combustion;
    const Case cases[] = {
        {"clear air", {0, 0, 0, 0}, 0, 1, M},
        {"red smoke", {2, 0, 0, 0}, 0, 1, M},
        {"thin smoke with powder", {0.25f, 0, 0, 0}, 1, 1, M},
        {"fuel", {0, 0, 2, 0}, 0, 1, M},
        {"cool flames", {0, 1000, 0, 3}, 0, 1, M},
        {"coloured smoke", {2, 0, 1, 0}, 0, 1, Simulation_Mode::Colored_Smoke},
    };
    Simulation_Context& s = sim();
    s.smoke_coloring_source = int32_t(Smoke_Coloring_Type::Single_Color);
    Uniforms_Raymarch& rm = s.uniforms_raymarch;
    rm.color_dense_smoke[1] = rm.color_dense_smoke[2] = 0;  // red smoke
    rm.color_fuel[2] = 1;                                   // blue fuel
    rm.flames_coloring_source = int32_t(Flames_Coloring_Type::Color_Ramp);
    rm.flames_Ramp_color[0] = 1;
    rm.flames_Ramp_color[1] = 0.5f;
    rm.flames_Ramp_color[3] = 1;
    rm.flames_remap_offset = 1;
    rm.flames_remap_ramp = rm.flames_R_ramp = rm.flames_G_ramp = rm.flames_B_ramp = 1;
    rm.flames_masking_by_flames = 1;
    rm.translucency_min = 1500;
    rm.translucency_scale = 0.01f;
    for (const Case& c : cases) {
        s.simulation_mode = c.mode;
        ctx_->shading_ctx.powder_intensity = 100 * c.powder;
        rm.flames_alpha = c.flames_alpha;
        fill_texture(ctx_->textures[size_t(TN::Advection)], 1, c.fields.data());
        fill_pool(8, {{0, live_particle(0, 0, 0, 1)}});
        do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
        const Color shown = display(read_pool(1)[0]);
        // Negated: emitter 0 does not light the volume.
        EXPECT_NEAR(-shown.r, 0.7f, 2e-3f) << c.name;
        EXPECT_NEAR(-shown.g, 0.9f, 2e-3f) << c.name;
        EXPECT_NEAR(-shown.b, 1.1f, 2e-3f) << c.name;
    }
}

// The light is read where the particle is, the same every frame: in a light
// that grows across the box a particle at the middle sees 0.35 on each.
TEST_F(Lighting, TheLightIsReadAtTheParticlesPlaceEveryFrame) {
    std::vector<float> ramp(4 * 4 * 4 * 4);
    for (size_t i = 0; i < 64; i++) {
        const float x = float(i % 4);
        ramp[i * 4 + 0] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = 0.2f + 0.1f * x;
        ramp[i * 4 + 3] = 1;
    }
    gl::glTextureSubImage3D(GLuint(ctx_->textures[size_t(TN::Shadow)].current_handle), 0, 0, 0, 0, 4, 4, 4, GL_RGBA,
                            GL_FLOAT, ramp.data());
    for (int frame = 0; frame < 6; frame++) {
        sim().frameID = frame;
        sim().frame_oddness = frame & 1;
        fill_pool(8, {{0, live_particle(0, 0, 0, 1)}});   // at the middle of the box: light 0.35
        do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
        const float light = -display(read_pool(1)[0]).r - 0.2f;  // less twice the scattered light
        EXPECT_NEAR(light, 0.35f, 2e-3f) << "frame " << frame;
    }
}

// Trails: the leader takes its light; with Follow every element takes the
// attenuated colour its predecessor had (each of an element's supersamples
// that of the predecessor's first), so the leader's colour moves one element
// a frame (the inverted ramp changes nothing here); a sphere's points keep
// their colours. The slots start with red 1, 2, 3, 4; the leader is lit to
// -0.7.
TEST_F(Lighting, TrailsPassTheirLeadersColourOneElementAFrame) {
    struct Case {
        const char* name;
        Particles_Trail_Type type;
        int64_t folding;
        bool inverted;
        float first[4], second[4];  // red of each slot after one and two passes
    };
    using T = Particles_Trail_Type;
    const float L = -0.7f;
    const Case cases[] = {
        {"follow", T::Follow, 1, false, {L, 0.5f * L, 1, 1.5f}, {L, 0.5f * L, 0.25f * L, 0.5f}},
        {"inverted ramp", T::Follow, 1, true, {L, 0.5f * L, 1, 1.5f}, {L, 0.5f * L, 0.25f * L, 0.5f}},
        {"supersampled twice", T::Follow, 2, false, {L, 0.5f * L, 3, 0.5f * L}, {L, 0.5f * L, 3, 0.5f * L}},
        {"sphere", T::Sphere, 1, false, {L, 2, 3, 4}, {L, 2, 3, 4}},
    };
    Particles_Data& pd = sim().particles_data;
    pd.part_trail_group = 4;
    pd.part_trail_color_attenuation = 0.5f;
    for (const Case& c : cases) {
        pd.part_trail_type = c.type;
        pd.part_trail_folding = c.folding;
        pd.part_trail_inverted_ramp = c.inverted ? 1.0f : 0.0f;
        std::vector<Pool_Record> trail(8, free_slot());
        for (int k = 0; k < 4; k++) {
            trail[size_t(k)] = live_particle(0, 0, 0, uint32_t(k));
            trail[size_t(k)].display_color_xy = halves(float(k + 1), 0);
        }
        write_pool(trail);
        for (int pass = 0; pass < 2; pass++) {
            do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport);
            std::vector<Pool_Record> pool = read_pool(4);
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(display(pool[size_t(k)]).r, (pass == 0 ? c.first : c.second)[k], 2e-3f)
                    << c.name << " slot " << k << " pass " << pass;
        }
    }
}

TEST_F(Particles, ShadowInjection) {
    compile({PT::Particles_Shadow_Injection_Init, PT::Particles_Shadow_Injection_Update});
    sim().particles_data.has_particles = true;
    sim().voxel_size = 1;
    for (int i = 0; i < 3; i++) sim().num_voxels[i] = 4;
    gp().pool_size = 8;
    Pool_Record corner = live_particle(4, 4, 4, 1);   // on the upper faces
    corner.display_color_zw = halves(0, -0.5f);
    corner.occlusion_displaysize = halves(0.5f, 1);
    Pool_Record origin = live_particle(0, 0, 0, 2);
    origin.occlusion_displaysize = halves(1, 1);
    Pool_Record dead = live_particle(1, 1, 1, 3);
    dead.lifetime = -1;
    dead.occlusion_displaysize = halves(1, 1);
    fill_pool(8, {{0, corner}, {1, origin}, {2, dead}, {3, live_particle(5, 0, 0, 4)}});

    // Without a lit emitter that injects occlusion nothing happens.
    sim().particles_emitters_data.assign(1, Particles_Emitter_Data{});
    do_inject_shadow_particles(gp(), *ctx_);
    EXPECT_EQ(gp().ssbo_accumulation, 0u);

    sim().particles_emitters_data[0].part_inject_occlusion = true;
    do_inject_shadow_particles(gp(), *ctx_);
    ASSERT_NE(gp().ssbo_accumulation, 0u);
    EXPECT_EQ(buffer_size(gp().ssbo_accumulation), 64 * 20);
    std::vector<uint32_t> acc = read<uint32_t>(gp().ssbo_accumulation, 3 * 64);
    const size_t section = 2 * 64;
    EXPECT_EQ(acc[section + 63], 16384u);   // 65,536 x |alpha| 0.5 x occlusion 0.5
    EXPECT_EQ(acc[section + 0], 65536u);
    EXPECT_EQ(acc[section + 1 + 4 + 16], 0u);   // the dead particle's voxel
    EXPECT_EQ(std::count(acc.begin() + section, acc.end(), 0u), 62);

    // The same grid keeps the buffer; another one re-makes it at its size.
    uint32_t buffer = gp().ssbo_accumulation;
    do_inject_shadow_particles(gp(), *ctx_);
    EXPECT_EQ(gp().ssbo_accumulation, buffer);
    sim().num_voxels[0] = 8;
    do_inject_shadow_particles(gp(), *ctx_);
    EXPECT_EQ(buffer_size(gp().ssbo_accumulation), 8 * 4 * 4 * 20);
    EXPECT_EQ(gp().ssbo_accumulation_size[0], 8);
}

// The lighting's two particle passes share the accumulation buffer: the
// colour injection fills its light sections, the shadow injection the
// third. A particle in the grid's last voxel keeps both its light (read by
// the first render mip) and its occlusion, and so does one in the first.
TEST_F(Particles, ColourAndShadowInjectionShareTheBuffer) {
    compile({PT::Particles_Injection_Init, PT::Particles_Injection_Color_Update, PT::Particles_Shadow_Injection_Init,
             PT::Particles_Shadow_Injection_Update, PT::Mip_Inject_Colliders_2});
    sim().particles_data.has_particles = true;
    sim().voxel_size = 1;
    for (int i = 0; i < 3; i++) sim().num_voxels[i] = 4;
    sim().particles_emitters_data.assign(1, Particles_Emitter_Data{});
    sim().particles_emitters_data[0].part_inject_occlusion = true;
    sim().particles_contribution_to_scattering = 1.0f;
    ctx_->shading_ctx.has_shading = true;
    gp().pool_size = 8;
    Pool_Record last = live_particle(3.5f, 3.5f, 3.5f, 1);   // voxel 63
    last.display_color_xy = halves(1.0f, 0.5f);
    last.display_color_zw = halves(0.25f, 1.0f);
    last.occlusion_displaysize = halves(0.5f, 1);
    Pool_Record first = live_particle(0.5f, 0.5f, 0.5f, 2);   // voxel 0
    first.display_color_xy = halves(0.5f, 0.0f);
    first.display_color_zw = halves(2.0f, 0.5f);
    first.occlusion_displaysize = halves(1, 1);
    fill_pool(8, {{0, last}, {5, first}});
    ctx_->textures[size_t(TN::Mip0)] = make_texture_chain(TN::Mip0, IF::RGBA16F, 2, 2, 2, true, AM::Clamp, false, 1);
    for (int i = 0; i < 4; i++)
        for (TN name : {TN(int(TN::Animation_SDF_Velocity0) + i), TN(int(TN::Animation_Mask0) + i)})
            ctx_->textures[size_t(name)] = make_texture_chain(name, IF::RGBA16F, 4, 4, 4, true, AM::Clamp, false, 1);

    // In the order of the lighting: colour, shadows, then the first mip.
    do_inject_particles_color(*ctx_);
    do_inject_shadow_particles(gp(), *ctx_);
    const GLuint mip = GLuint(ctx_->textures[size_t(TN::Mip0)].current_handle);
    const float clear[4] = {0, 0, 0, 0};
    gl::glClearTexImage(mip, 0, GL_RGBA, GL_FLOAT, clear);
    do_mip_inject_colliders(*ctx_, false, false, nullptr);
    gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
    std::vector<std::array<float, 4>> m(8);
    gl::glGetTextureImage(mip, 0, GL_RGBA, GL_FLOAT, GLsizei(m.size() * 16), m.data());

    struct Case {
        int block;          // mip cell, x + 2y + 4z
        float light[3];     // the particle's colour x alpha over the eight voxels of its block
        size_t voxel;
        uint32_t occlusion; // 65,536 x alpha x occlusion
    };
    const Case cases[] = {
        {7, {1.0f / 8, 0.5f / 8, 0.25f / 8}, 63, 32768u},
        {0, {0.25f / 8, 0.0f, 1.0f / 8}, 0, 32768u},
    };
    std::vector<uint32_t> acc = read<uint32_t>(gp().ssbo_accumulation, 3 * 64);
    for (const Case& c : cases) {
        for (int k = 0; k < 3; k++) EXPECT_NEAR(m[size_t(c.block)][size_t(k)], c.light[k], 1e-3f) << c.block << " " << k;
        EXPECT_EQ(acc[2 * 64 + c.voxel], c.occlusion) << c.voxel;
    }
    // Only the two particles' voxels hold occlusion; the other blocks no light.
    EXPECT_EQ(std::count(acc.begin() + 2 * 64, acc.end(), 0u), 62);
    for (int b = 1; b < 7; b++) EXPECT_EQ(m[size_t(b)][0] + m[size_t(b)][1] + m[size_t(b)][2], 0.0f) << b;
}

// The first mip's passes that take the particles' occlusion and light run
// only over the mip's tiles (16^3 voxels) that the injections listed: the
// mip equals, bit for bit, the passes over the whole mip (every program
// general), on a grid of partial tiles with particles in four of its
// eighteen tiles, two in one of them and one in the last corner.
TEST_F(Particles, FirstMipOverTheParticlesTilesEqualsTheWholeMip) {
    compile({PT::Particles_Injection_Init, PT::Particles_Injection_Color_Update, PT::Particles_Shadow_Injection_Init,
             PT::Particles_Shadow_Injection_Update, PT::Mip_Reduction_Convert_2, PT::Mip_Inject_Colliders_2});
    constexpr int X = 40, Y = 20, Z = 36;  // 3 x 2 x 3 tiles, the last ones partial
    sim().particles_data.has_particles = true;
    sim().voxel_size = 1;
    sim().num_voxels[0] = X;
    sim().num_voxels[1] = Y;
    sim().num_voxels[2] = Z;
    sim().particles_emitters_data.assign(1, Particles_Emitter_Data{});
    sim().particles_emitters_data[0].part_inject_occlusion = true;
    sim().particles_contribution_to_scattering = 1.0f;
    ctx_->shading_ctx.has_shading = true;
    const float at[5][3] = {
        {1.5f, 1.5f, 1.5f}, {20.5f, 5.5f, 17.5f}, {21.5f, 6.5f, 18.5f}, {33.5f, 2.5f, 30.5f}, {39.5f, 19.5f, 35.5f}};
    std::vector<std::pair<int64_t, Pool_Record>> records;
    for (int i = 0; i < 5; i++) {
        Pool_Record r = live_particle(at[i][0], at[i][1], at[i][2], uint32_t(i + 1));
        r.display_color_xy = halves(0.5f + 0.1f * float(i), 0.25f);
        r.display_color_zw = halves(1.0f, 0.75f);
        r.occlusion_displaysize = halves(0.2f * float(i + 1), 1);
        records.push_back({3 * i + 1, r});
    }
    gp().pool_size = 16;
    fill_pool(16, records);
    TN half_grid[3] = {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext};
    IF formats[3] = {IF::RGBA16F, IF::R8, IF::R16F};
    for (int k = 0; k < 3; k++)
        ctx_->textures[size_t(half_grid[k])] =
            make_texture_chain(half_grid[k], formats[k], X / 2, Y / 2, Z / 2, true, AM::Clamp, false, 1);
    ctx_->textures[size_t(TN::Advection)] =
        make_texture_chain(TN::Advection, IF::RGBA16F, X, Y, Z, true, AM::Clamp, false, 2);
    ctx_->textures[size_t(TN::Shadow)] =
        make_texture_chain(TN::Shadow, IF::RGBA16F, 4, 4, 4, true, AM::Clamp, false, 1);
    ctx_->textures[size_t(TN::Gradient_Array_Texture)] =
        make_texture_chain(TN::Gradient_Array_Texture, IF::RGBA32F, 256, 64, 0, true, AM::Clamp, true, 1);
    const float smoke[4] = {0.25f, 0.5f, 0.0f, 0.0f};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(ctx_->textures[size_t(TN::Advection)], 1)), 0, GL_RGBA,
                        GL_FLOAT, smoke);
    for (int i = 0; i < 4; i++)
        for (TN name : {TN(int(TN::Animation_SDF_Velocity0) + i), TN(int(TN::Animation_Mask0) + i)})
            ctx_->textures[size_t(name)] = make_texture_chain(name, IF::RGBA16F, 4, 4, 4, true, AM::Clamp, false, 1);
    const GLuint mip = GLuint(ctx_->textures[size_t(TN::Mip0)].current_handle);
    const size_t cells = size_t(X / 2) * (Y / 2) * (Z / 2);
    // The mip's half floats after the first pass (its occlusion) and after
    // the light's injection into a mip filled beforehand.
    auto run = [&] {
        do_inject_particles_color(*ctx_);
        do_inject_shadow_particles(gp(), *ctx_);
        std::array<std::vector<uint16_t>, 2> out;
        const float none[4] = {0, 0, 0, 0}, fill[4] = {0.1f, 0.2f, 0.3f, 0.4f};
        gl::glClearTexImage(mip, 0, GL_RGBA, GL_FLOAT, none);
        do_mip0(*ctx_, true, false, false);
        for (int pass = 0; pass < 2; pass++) {
            if (pass == 1) {
                gl::glClearTexImage(mip, 0, GL_RGBA, GL_FLOAT, fill);
                do_mip_inject_colliders(*ctx_, false, false, nullptr);
            }
            gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
            out[size_t(pass)].resize(cells * 4);
            gl::glGetTextureImage(mip, 0, GL_RGBA, GL_HALF_FLOAT, GLsizei(cells * 8), out[size_t(pass)].data());
        }
        return out;
    };
    const std::array<std::vector<uint16_t>, 2> listed = run();
    EXPECT_TRUE(gp().particle_tiles_light && gp().particle_tiles_occlusion);
    EXPECT_EQ(read<uint32_t>(gp().ssbo_particle_tiles, 1)[0], 4u) << "tiles listed";
    set_program_specialization(false);
    const std::array<std::vector<uint16_t>, 2> whole = run();
    set_program_specialization(true);
    for (int pass = 0; pass < 2; pass++) {
        ASSERT_EQ(listed[size_t(pass)].size(), whole[size_t(pass)].size());
        size_t differing = 0;
        for (size_t i = 0; i < listed[size_t(pass)].size(); i++)
            differing += listed[size_t(pass)][i] != whole[size_t(pass)][i];
        EXPECT_EQ(differing, 0u) << (pass == 0 ? "occlusion" : "light");
    }
    // Not vacuous: the corner particle's block holds its occlusion and light.
    const size_t corner = ((size_t(Z / 2 - 1) * (Y / 2) + (Y / 2 - 1)) * (X / 2) + (X / 2 - 1)) * 4;
    EXPECT_GT(base::half_to_float(listed[0][corner + 3]), base::half_to_float(listed[0][4 + 3]));
    EXPECT_GT(base::half_to_float(listed[1][corner]), 0.1f + 1e-3f);
}

// ---- Sort -----------------------------------------------------------------------

// The sort over slots written from outside the passes (the span), over the
// packed head alone and over every slot: each bucket lists its slots in pool
// order, whichever work group counted or placed them first.
TEST_F(Particles, DepthSortCountsAndOrdersTheSlotsStably) {
    compile({PT::Particles_Presort_Radix, PT::Particles_Radix_Sum_Indices, PT::Particles_Sort_Radix});
    struct Case {
        const char* name;
        int n;           // pool slots
        int head;        // slots of the packed head (the counter's word 1)
        int span_begin;  // the span written since, up to the pool's end
        bool every_slot;
        int keys_mod;  // keys (i * 37) % keys_mod - 44, negative for none
        int head_limit = 0;  // the host's bound on the head, when past it (the head shrank)
    };
    const Case cases[] = {
        {"span", 3000, 0, 0, false, 300},
        {"head and span in one block", 3000, 700, 900, false, 300},
        {"head and a span far past it", 9000, 1500, 6000, false, 300},
        {"every slot", 5000, 0, 0, true, 300},
        {"few buckets, many blocks", 40000, 12000, 12000, false, 47},
        {"the head's bound past the head, a span after both", 9000, 1500, 6000, false, 300, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        gp().pool_size = n;
        gp().compact_group_size = 1;
        std::vector<int32_t> keys(size_t(n), -1);
        auto visited = [&](int i) { return c.every_slot || i < c.head || i >= c.span_begin; };
        for (int i = 0; i < n; i++) {
            const int32_t k = (i * 37) % c.keys_mod - 44;
            if (k >= 0 && visited(i)) keys[size_t(i)] = k;
        }
        // A key the passes never visit is left out.
        if (!c.every_slot && c.span_begin > c.head) keys[size_t(c.head)] = 5;
        if (buffer_size(gp().ssbo_limited) < int64_t(n) * 4) {
            gl::glNamedBufferData(gp().ssbo_limited, GLsizeiptr(n) * 8, nullptr, GL_STATIC_DRAW);
            gl::glNamedBufferData(gp().ssbo_indices, GLsizeiptr(n) * 4 + 1024, nullptr, GL_STATIC_DRAW);
        }
        write(gp().ssbo_limited, keys);
        const uint32_t head = uint32_t(c.head);
        gl::glClearNamedBufferData(gp().ssbo_counter, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        gl::glClearNamedBufferSubData(gp().ssbo_counter, GL_R32UI, 4, 4, GL_RED_INTEGER, GL_UNSIGNED_INT, &head);
        // The head's dispatch as the compaction sizes it: 256-thread groups, one a slot.
        const uint32_t head_dispatch[3] = {(head + 255) / 256, 1, 1};
        for (int k = 0; k < 3; k++)
            gl::glClearNamedBufferSubData(gp().ssbo_counter, GL_R32UI, GLintptr(4 * (4 + k)), 4, GL_RED_INTEGER,
                                          GL_UNSIGNED_INT, &head_dispatch[k]);
        gp().live_head_limit = c.head_limit > 0 ? c.head_limit : c.head;
        gp().live_span_begin = gp().live_span_end = 0;
        if (!c.every_slot) mark_particle_slots_written(gp(), c.span_begin, n);
        gp().visit_every_slot = c.every_slot;
        for (uint32_t b : {gp().ssbo_indirect, gp().ssbo_indices, gp().ssbo_indices2})
            gl::glClearNamedBufferData(b, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);

        do_GPU_particles_sort(*ctx_);
        gp().visit_every_slot = false;

        if (!c.every_slot && c.span_begin > c.head) keys[size_t(c.head)] = -1;
        int counted = int(std::count_if(keys.begin(), keys.end(), [](int32_t k) { return k >= 0; }));
        std::vector<uint32_t> command = read<uint32_t>(gp().ssbo_indirect, 4);
        // A four-vertex strip, one instance for each counted slot.
        EXPECT_EQ(command[0], 4u);
        EXPECT_EQ(command[1], uint32_t(counted));
        EXPECT_EQ(command[2], 0u);
        EXPECT_EQ(command[3], 0u);
        std::vector<uint32_t> histogram = read<uint32_t>(gp().ssbo_indices2, 256);
        std::vector<uint32_t> indices = read<uint32_t>(gp().ssbo_indices, 256 + size_t(counted));
        uint32_t running = 0;
        for (int b = 0; b < 256; b++) {
            EXPECT_EQ(histogram[size_t(b)], uint32_t(std::count(keys.begin(), keys.end(), b))) << b;
            running += histogram[size_t(b)];
            EXPECT_EQ(indices[size_t(b)], running) << b;  // each bucket's end, the next one's start
        }
        // Every keyed slot once, by key, and within a key by slot.
        std::vector<uint32_t> expected;
        for (int32_t k = 0; k < 256; k++)
            for (int i = 0; i < n; i++)
                if (keys[size_t(i)] == k) expected.push_back(uint32_t(i));
        std::vector<uint32_t> sorted(indices.begin() + 256, indices.end());
        size_t misplaced = 0;
        for (size_t i = 0; i < expected.size(); i++) misplaced += sorted[i] != expected[i];
        EXPECT_EQ(misplaced, 0u);
    }
}

// ---- Translucent drawing ----------------------------------------------------------

namespace {
constexpr int W = 16, H = 16;

// One RGBA texel of an image read back (a copy, so it outlives the image).
std::array<float, 4> texel(const std::vector<float>& image, int x, int y, int width = W) {
    const float* p = &image[size_t((y * width + x) * 4)];
    return {p[0], p[1], p[2], p[3]};
}
}  // namespace

class Drawing : public Particles {
protected:
    void SetUp() override {
        Particles::SetUp();
        if (!ctx_) return;
        compile({PT::Particles_Presort_Radix, PT::Particles_Radix_Sum_Indices, PT::Particles_Sort_Radix,
                 PT::Particles_Render_LQ, PT::Particles_Render_HQ, PT::Particles_Render_Export_HQ});
        Texture_Swap_Chain* t = ctx_->textures;
        t[size_t(TN::Render)] = make_texture_chain(TN::Render, IF::RGBA32F, W, H, 0, false, AM::Clamp, false, 2);
        t[size_t(TN::Render_Particles)] =
            make_texture_chain(TN::Render_Particles, IF::RGBA32F, W, H, 0, false, AM::Clamp, false, 2);
        t[size_t(TN::Render_Particles_Occl)] =
            make_texture_chain(TN::Render_Particles_Occl, IF::RGBA16F, W, H, 0, false, AM::Clamp, false, 4);
        t[size_t(TN::Curve_Array_Texture)] =
            make_texture_chain(TN::Curve_Array_Texture, IF::R32F, 256, 64, 0, true, AM::Clamp, true, 1);
        t[size_t(TN::Advection)] = make_texture_chain(TN::Advection, IF::RGBA16F, 4, 4, 4, true, AM::Border, false, 1);
        const float no_shape[4] = {0, 0, 0, 1e9f};
        fill_texture(t[size_t(TN::Render)], 1, no_shape);

        gl::glGenFramebuffers(1, &ctx_->framebuffer5);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx_->framebuffer5);
        GLenum draw[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                          GL_COLOR_ATTACHMENT4};
        gl::glDrawBuffers(5, draw);
        gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);

        // Empty translucency records: every byte 255.
        size_t records = size_t(W * H + (W / 8) * (H / 8));
        sim().ssbo_soit_volume = create_storage_buffer(int64_t(records * 8));
        std::vector<uint32_t> empty(records * 2, 0xFFFFFFFFu);
        write(sim().ssbo_soit_volume, empty);

        // Identity matrices: particle positions are clip-space positions.
        for (int i = 0; i < 4; i++) sim().model_mat[i][i] = sim().pvm_mat[i][i] = 1;
        sim().cam_f[2] = 1;
        sim().cam_r[0] = 1;
        sim().cam_u[1] = 1;
        Uniforms_Raymarch& rm = sim().uniforms_raymarch;
        rm.cam_f[2] = 1;
        rm.cam_r[0] = 1;
        rm.cam_u[1] = 1;
        rm.cam_pos[2] = -5;
        sim().cam_pos[2] = -5;   // the drawing's own camera is the ray march's, as the set-up gives them
        rm.scaling = 1;
        sim().render_size[0] = W;
        sim().render_size[1] = H;
        sim().particles_data.has_particles = true;
        sim().particles_data.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;

        Particles_Emitter_Data e;
        e.flags = 1 | 32;   // rendered, lit
        e.part_display_scale = 1;
        e.particles_render_type = Particle_Render_Type::Camera_Aligned;
        e.part_blend_type = Particle_Blend_Type::Translucent;
        sim().particles_emitters_data = {e};

        gp().pool_size = 4;
        Pool_Record red = live_particle(0, 0, 0.5f, 1);
        red.display_color_xy = halves(-1, 0);   // the lighting pass may leave colours negated
        red.display_color_zw = halves(0, -1);
        red.occlusion_displaysize = halves(0, 0.25f);
        Pool_Record blue = red;
        blue.display_color_xy = halves(0, 0);
        blue.display_color_zw = halves(1, 1);
        fill_pool(4, {{0, red}, {1, blue}});
        // The red particle is the farthest, the blue one the nearest: blue is drawn last.
        write(gp().ssbo_limited, std::vector<int32_t>{255, 1, -1, -1});
    }

    void draw(Capture_Type capture, bool do_export, bool soit) {
        do_render_translucent_particles(capture, *ctx_, ctx_->textures[size_t(TN::Render)],
                                        ctx_->textures[size_t(TN::Render_Particles)], 1, 0, do_export, true, soit,
                                        false, false, true, true, true);
    }
    // Draws `n` random squares (random_squares below), all counted at one depth.
    void draw_squares(std::mt19937& random, Particle_Render_Type type, int n, double clearance,
                      std::vector<bool>& covered);
    std::vector<float> target() { return read_rgba(ctx_->textures[size_t(TN::Render_Particles)], 0); }
    std::vector<float> occlusion(int slot) { return read_rgba(ctx_->textures[size_t(TN::Render_Particles_Occl)], slot); }
    // The triangles (four floats a clip position, three positions a
    // triangle) that the last drawing's vertex stage handed the rasterizer
    // for its `instances` quads: its draw again, with the uniforms and
    // records the drawing left, captured before rasterization. With the
    // colour, each vertex's clip position is followed by its colour.
    std::vector<float> captured_triangles(int instances, bool with_colour = false);
};

std::vector<float> Drawing::captured_triangles(int instances, bool with_colour) {
    const PT p = sim().particles_data.part_HQ_rendering ? PT::Particles_Render_HQ : PT::Particles_Render_LQ;
    // The drawing's program again, from its own sources, made to hand on its
    // clip positions; the drawing is repeated with it to set its uniforms.
    auto& raster = std::get<Program_Raster>(ctx_->programs[size_t(p)]);
    Shader_Result vs, fs;
    EXPECT_TRUE(shader_compile_file(GL_VERTEX_SHADER, raster.filename_vertex, {}, false, vs));
    EXPECT_TRUE(shader_compile_file(GL_FRAGMENT_SHADER, raster.filename_fragment, {}, false, fs));
    const GLuint program = gl::glCreateProgram();
    gl::glAttachShader(program, vs.shader);
    gl::glAttachShader(program, fs.shader);
    const char* varyings[] = {"gl_Position", "v_color"};
    const int captured_vec4s = with_colour ? 2 : 1;
    gl::glTransformFeedbackVaryings(program, captured_vec4s, varyings, GL_INTERLEAVED_ATTRIBS);
    gl::glLinkProgram(program);
    gl::glDeleteShader(vs.shader);
    gl::glDeleteShader(fs.shader);
    GLint linked = 0;
    gl::glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // The same sources give the same uniform locations.
    for (const auto& [name, info] : raster.uniforms)
        EXPECT_EQ(gl::glGetUniformLocation(program, name.c_str()), info.location) << name;
    const Handle drawing = raster.handle;
    raster.handle = program;
    draw(Capture_Type::Render_Viewport, false, true);
    raster.handle = drawing;
    const GLsizeiptr bytes = GLsizeiptr(instances) * 2 * 3 * 4 * captured_vec4s * sizeof(float);
    GLuint captured = 0;
    gl::glCreateBuffers(1, &captured);
    gl::glNamedBufferData(captured, bytes, nullptr, GL_STATIC_READ);
    gl::glUseProgram(program);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, gp().ssbo);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, gp().ssbo_emitter);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, gp().ssbo_indices);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, gp().ssbo_indirect);
    gl::glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, captured);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx_->framebuffer5);
    gl::glBindVertexArray(ctx_->vao);
    gl::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, gp().ssbo_indirect);
    gl::glEnable(GL_RASTERIZER_DISCARD);
    gl::glBeginTransformFeedback(GL_TRIANGLES);
    gl::glDrawArraysIndirect(GL_TRIANGLE_STRIP, nullptr);
    gl::glEndTransformFeedback();
    gl::glDisable(GL_RASTERIZER_DISCARD);
    gl::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    gl::glBindVertexArray(0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    std::vector<float> triangles = read<float>(captured, size_t(bytes / sizeof(float)));
    gl::glDeleteBuffers(1, &captured);
    gl::glUseProgram(0);
    ctx_->current_bound_program = 0;
    gl::glDeleteProgram(program);
    return triangles;
}

TEST_F(Drawing, FarToNearWithTranslucencyExchange) {
    const float ones[4] = {1, 1, 1, 1};
    fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, ones);
    draw(Capture_Type::Render_Viewport, false, true);
    EXPECT_NE(ctx_->vao, 0u);
    GLint bound = -1;
    gl::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    std::vector<float> image = target();
    // Outside the quads (which cover the middle 4 x 4 pixels) the cleared target.
    EXPECT_EQ(texel(image, 1, 1)[3], 0.0f);
    EXPECT_EQ(texel(image, 14, 8)[0], 0.0f);
    std::array<float, 4> c = texel(image, 8, 8);
    float d = c[2];   // the blue particle's disc value, drawn last over red
    EXPECT_GT(d, 0.5f);
    EXPECT_NEAR(c[0], d * (1 - d), 1e-4);   // red, seen through blue
    EXPECT_NEAR(c[3], d + d * (1 - d), 1e-4);

    // Channel 14: both particles' visible alpha as optical depth, summed.
    std::vector<float> occl3 = occlusion(3);
    EXPECT_NEAR(texel(occl3, 8, 8)[2], -2 * std::log(1 - d), 2e-2);
    EXPECT_EQ(texel(occl3, 8, 8)[3], 0.0f);   // channel 15
    EXPECT_EQ(texel(occl3, 1, 1)[2], 0.0f);
    // The depth intervals hold the particles' alpha in shares below 1.
    float intervals = 0;
    for (int slot = 0; slot < 4; slot++) {
        std::vector<float> o = occlusion(slot);
        for (int ch = 0; ch < 4 && slot * 4 + ch < 14; ch++) intervals += texel(o, 8, 8)[ch];
    }
    EXPECT_GT(intervals, 0.0f);
    EXPECT_TRUE(std::isfinite(intervals));
}

// Smoke in front of the particles (all five opacity steps before their depth
// along the ray) dims their colour, leaves their alpha and gives them no
// visible alpha for the ray marcher.
TEST_F(Drawing, SmokeInFrontDimsTheParticles) {
    // Depths 10/255 to 60/255, total alpha 1 (high and low bytes 255).
    const uint32_t word0 = 10u | (20u << 8) | (30u << 16) | (40u << 24);
    const uint32_t word1 = 50u | (60u << 8) | (255u << 16) | (255u << 24);
    std::vector<uint32_t> records;
    for (int i = 0; i < W * H + 4; i++) records.insert(records.end(), {word0, word1});
    write(sim().ssbo_soit_volume, records);

    draw(Capture_Type::Render_Viewport, false, true);
    std::array<float, 4> c = texel(target(), 8, 8);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_GT(c[3], 0.5f);
    EXPECT_NEAR(texel(occlusion(3), 8, 8)[2], 0.0f, 1e-6);

    // Without soit_occluded the smoke does not dim them.
    do_render_translucent_particles(Capture_Type::Render_Viewport, *ctx_, ctx_->textures[size_t(TN::Render)],
                                    ctx_->textures[size_t(TN::Render_Particles)], 1, 0, false, true, true, false,
                                    false, false, true, true);
    c = texel(target(), 8, 8);
    EXPECT_GT(c[2], 0.5f);
    EXPECT_GT(texel(occlusion(3), 8, 8)[2], 1.0f);
}

// The low-resolution records (one per 8 x 8 block, after the full-resolution
// ones): right after a view change (cooldown 10) every pixel reads them; at
// cooldown 0 none does.
TEST_F(Drawing, LowResolutionTranslucencyRecords) {
    const uint32_t word0 = 10u | (20u << 8) | (30u << 16) | (40u << 24);
    const uint32_t word1 = 50u | (60u << 8) | (255u << 16) | (255u << 24);
    std::vector<uint32_t> records(size_t(W * H) * 2, 0xFFFFFFFFu);   // full resolution: no smoke
    for (int i = 0; i < (W / 8) * (H / 8); i++) records.insert(records.end(), {word0, word1});   // smoke in front
    write(sim().ssbo_soit_volume, records);
    auto draw_lowres = [&](int64_t cooldown) {
        gp().soit_cooldown = cooldown;
        do_render_translucent_particles(Capture_Type::Render_Viewport, *ctx_, ctx_->textures[size_t(TN::Render)],
                                        ctx_->textures[size_t(TN::Render_Particles)], 1, 0, false, true, true, true,
                                        false, true, true, true);
        return texel(target(), 8, 8);
    };
    EXPECT_EQ(draw_lowres(10)[2], 0.0f);
    EXPECT_GT(draw_lowres(0)[2], 0.5f);
}

TEST_F(Drawing, CapturesAndModesThatDrawNothing) {
    const float ones[4] = {1, 1, 1, 1};
    // The volumetric mode does nothing at all: the target keeps its content.
    sim().particles_data.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, ones);
    draw(Capture_Type::Render_Viewport, false, true);
    EXPECT_EQ(texel(target(), 8, 8)[0], 1.0f);
    EXPECT_EQ(ctx_->vao, 0u);

    // A shapes capture draws no particle, but the targets are cleared.
    sim().particles_data.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    fill_texture(ctx_->textures[size_t(TN::Render_Particles_Occl)], 3, ones);
    draw(Capture_Type::Shapes_All, true, true);
    EXPECT_EQ(texel(target(), 8, 8)[3], 0.0f);
    EXPECT_EQ(texel(occlusion(3), 8, 8)[2], 0.0f);

    // Without particles the targets are cleared and the sort buffers untouched.
    sim().particles_data.has_particles = false;
    fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, ones);
    // Written from outside the drawing, which then clears it whole.
    forget_particles_drawn_box(gp());
    write(gp().ssbo_indirect, std::vector<uint32_t>{54, 1, 0, 0});
    draw(Capture_Type::Render_Viewport, false, true);
    EXPECT_EQ(texel(target(), 8, 8)[0], 0.0f);
    EXPECT_EQ(read<uint32_t>(gp().ssbo_indirect, 4)[0], 54u);

    // Every key -1: no instance to draw.
    sim().particles_data.has_particles = true;
    write(gp().ssbo_limited, std::vector<int32_t>{-1, -1, -1, -1});
    draw(Capture_Type::Render_Viewport, false, true);
    EXPECT_EQ(read<uint32_t>(gp().ssbo_indirect, 4)[1], 0u);
    EXPECT_EQ(texel(target(), 8, 8)[3], 0.0f);
}

TEST_F(Drawing, ExportLayersAndTheHighQualityProgram) {
    // Emissive: particles of lit emitters are black, their alpha stays.
    draw(Capture_Type::Emissive, true, true);
    std::array<float, 4> c = texel(target(), 8, 8);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_GT(c[3], 0.5f);

    // Scattering keeps lit particles; the depth layer draws the depth in all channels.
    draw(Capture_Type::Scattering, true, true);
    EXPECT_GT(texel(target(), 8, 8)[2], 0.5f);
    sim().uniforms_raymarch.depth_min = 0;
    sim().uniforms_raymarch.depth_max = 10;
    draw(Capture_Type::Depth, true, true);
    // The particle lies 5.5 from the ray-march camera at (0, 0, -5).
    c = texel(target(), 8, 8);
    EXPECT_NEAR(c[0], 0.45f, 1e-3);
    EXPECT_NEAR(c[1], c[0], 1e-6);

    // The HQ program (viewport rule): a sub-pixel particle keeps a footprint with less alpha.
    sim().particles_data.part_HQ_rendering = true;
    std::vector<Pool_Record> pool = read_pool(2);
    for (Pool_Record& r : pool) r.occlusion_displaysize = halves(0, 0.02f);
    write_pool(pool);
    const float none[4] = {0, 0, 0, 0};
    fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, none);   // not cleared without soit
    draw(Capture_Type::Render_Viewport, false, false);
    float covered = 0, max_alpha = 0;
    std::vector<float> image = target();
    for (int i = 0; i < W * H; i++) {
        covered += image[size_t(i * 4 + 3)] > 0;
        max_alpha = std::max(max_alpha, image[size_t(i * 4 + 3)]);
    }
    EXPECT_GT(covered, 0);
    EXPECT_LT(max_alpha, 0.9f);
}

// A particle's size is its display size times its emitter's display scale:
// the quads' width across the middle row follows the emitter's scale and
// not the global one (1 and 1 are the control). The depth layer measures
// the distance from the ray marcher's camera.
TEST_F(Drawing, SizeFollowsTheEmittersScaleAndDepthTheRayMarchCamera) {
    const float none[4] = {0, 0, 0, 0};
    auto width = [&](float global, float emitter) {
        sim().particles_data.part_display_scale = global;
        sim().particles_emitters_data[0].part_display_scale = emitter;
        fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, none);
        draw(Capture_Type::Render_Viewport, false, false);
        const std::vector<float> image = target();
        int covered = 0;
        for (int x = 0; x < W; x++) covered += texel(image, x, 8)[3] > 0.01f;
        return covered;
    };
    const int control = width(1, 1);
    EXPECT_GE(control, 2);
    struct Case {
        float global, emitter;
        double ratio;
    };
    for (const Case& c : {Case{2, 1, 1.0}, Case{0.5f, 1, 1.0}, Case{0, 1, 1.0}, Case{100, 1, 1.0}, Case{1, 2, 2.0},
                          Case{1, 0.5f, 0.5}, Case{0.5f, 2, 2.0}})
        EXPECT_NEAR(width(c.global, c.emitter), c.ratio * control, 1.0)
            << "global scale " << c.global << ", emitter's scale " << c.emitter;
    sim().particles_data.part_display_scale = 1;
    sim().particles_emitters_data[0].part_display_scale = 1;

    sim().uniforms_raymarch.depth_min = 0;
    sim().uniforms_raymarch.depth_max = 10;
    struct Camera {
        float ray_march_z, drawing_z, depth;
    };
    // The particle lies at z = 0.5; the simulation's own camera position
    // does not move the depth.
    for (const Camera& c : {Camera{-5, -5, 0.45f}, Camera{-2, -5, 0.75f}, Camera{-5, -2, 0.45f}}) {
        sim().uniforms_raymarch.cam_pos[2] = c.ray_march_z;
        sim().cam_pos[2] = c.drawing_z;
        draw(Capture_Type::Depth, true, true);
        EXPECT_NEAR(texel(target(), 8, 8)[0], c.depth, 1e-3)
            << "ray march camera at z " << c.ray_march_z << ", simulation camera at z " << c.drawing_z;
    }
}

// Each counted particle draws its whole quad, the last one too: two
// particles side by side, each covered on both sides of its quad's diagonal,
// nothing between them.
TEST_F(Drawing, EveryCountedParticleDrawsItsWholeQuad) {
    Pool_Record left = live_particle(-0.5f, 0, 0, 1);
    left.occlusion_displaysize = halves(0, 0.4f);
    Pool_Record right = left;
    right.position[0] = right.previous_position[0] = 0.5f;
    fill_pool(4, {{1, left}, {3, right}});
    write(gp().ssbo_limited, std::vector<int32_t>{-1, 10, -1, 20});
    draw(Capture_Type::Render_Viewport, false, true);
    const std::vector<float> image = target();
    for (int centre : {4, 12}) {  // x = -0.5 and 0.5 at pixel centres 4 and 12
        for (int dx : {-2, 1})
            for (int dy : {-2, 1}) {
                EXPECT_GT(texel(image, centre + dx, 8 + dy)[3], 0.05f)
                    << "quad at x pixel " << centre << ", offset " << dx << " " << dy;
            }
    }
    EXPECT_EQ(texel(image, 8, 8)[3], 0.0f);
    EXPECT_EQ(texel(image, 4, 14)[3], 0.0f);
}

// The particle's alpha goes into the three depth intervals around its depth
// along the ray (weights 2 - |interval - 14 t|, shared out by their sum), the
// visible alpha into channel 14; every other channel stays 0.
TEST_F(Drawing, TheQuadsFollowTheCountPastTheFirstDrawsSize) {
    // A first draw of four slots; the pool then grows and the nearest of 100
    // counted particles (instance 99, drawn last) is drawn; the dead ones
    // draw nothing.
    draw(Capture_Type::Render_Viewport, false, true);
    const int n = 100;
    gp().pool_size = n;
    Pool_Record right = live_particle(0.5f, 0, 0, 1);
    right.occlusion_displaysize = halves(0, 0.4f);
    Pool_Record dead = right;
    dead.position[0] = dead.previous_position[0] = -0.5f;
    dead.lifetime = -1;
    dead.current_lifetime = -1;
    std::vector<std::pair<int64_t, Pool_Record>> records;
    std::vector<int32_t> keys(n, 50);
    for (int i = 0; i < n - 1; i++) records.push_back({i, dead});
    records.push_back({n - 1, right});
    keys[n - 1] = 0;  // the nearest: drawn last
    fill_pool(n, records);
    write(gp().ssbo_limited, keys);
    const float ones[4] = {1, 1, 1, 1};
    fill_texture(ctx_->textures[size_t(TN::Render_Particles)], 0, ones);
    // Written from outside the drawing, which then clears it whole.
    forget_particles_drawn_box(gp());
    draw(Capture_Type::Render_Viewport, false, true);
    const std::vector<float> image = target();
    for (int dx : {-2, 1})
        for (int dy : {-2, 1}) EXPECT_GT(texel(image, 12 + dx, 8 + dy)[3], 0.05f) << dx << " " << dy;
    EXPECT_EQ(texel(image, 4, 8)[3], 0.0f);
}

TEST_F(Drawing, TheDepthIntervalsTakeTheirSharesInTheirOwnChannels) {
    const float clear[4] = {0, 0, 0, 0};
    for (float z : {-0.9f, -0.3f, 0.0f, 0.35f, 0.9f}) {
        Pool_Record r = live_particle(0, 0, z, 1);
        r.occlusion_displaysize = halves(0, 0.25f);
        fill_pool(4, {{0, r}});
        write(gp().ssbo_limited, std::vector<int32_t>{7, -1, -1, -1});
        for (int slot = 0; slot < 4; slot++)
            fill_texture(ctx_->textures[size_t(TN::Render_Particles_Occl)], slot, clear);
        draw(Capture_Type::Render_Viewport, false, true);
        const float a = texel(target(), 8, 8)[3];
        ASSERT_GT(a, 0.3f) << "z " << z;
        // The fixture's camera looks along +z from z = -5 at the 4-voxel
        // volume: the ray enters at 3.5 and leaves at 6.5.
        const double t = (1.5 + double(z)) / 3.0, f = 14.0 * t;
        const int i0 = std::clamp(int(f), 0, 13);
        const int intervals[3] = {i0, std::min(i0 + 1, 13), std::max(i0 - 1, 0)};
        double weights[3], sum = 0;
        for (int j = 0; j < 3; j++) sum += weights[j] = 2.0 - std::abs(double(intervals[j]) - f);
        double expected[16] = {};
        for (int j = 0; j < 3; j++) expected[intervals[j]] = -std::log(1.0 - a * weights[j] / sum);
        expected[14] = -std::log(1.0 - a);
        for (int channel = 0; channel < 16; channel++) {
            const float got = texel(occlusion(channel / 4), 8, 8)[size_t(channel % 4)];
            EXPECT_NEAR(got, expected[channel], 3e-3 * std::max(1.0, expected[channel]))
                << "z " << z << ", channel " << channel;
        }
    }
}

// The drawing clears its targets over the box the drawing before reached
// (outside it they hold zero): the targets are those of a whole clear. The
// first quads lie in the image's lower left (one reaching past its edge), the
// last ones in the upper right; between them nothing, a drawing without the
// occlusion targets elsewhere (which leaves their box as it was but not the
// colour target's), or the merge with the ray-marched image, after which the
// colour target holds a background.
TEST_F(Drawing, TheTargetsClearedOverTheLastDrawnBoxEqualAWholeClear) {
    auto particle = [](float x, float y, float z, float half, uint32_t id) {
        Pool_Record r = live_particle(x, y, z, id);
        r.occlusion_displaysize = halves(0, half);
        return r;
    };
    auto draw_quads = [&](const std::vector<Pool_Record>& quads, bool soit) {
        std::vector<std::pair<int64_t, Pool_Record>> records;
        std::vector<int32_t> keys;
        for (size_t i = 0; i < quads.size(); i++) {
            records.push_back({int64_t(i), quads[i]});
            keys.push_back(int32_t(200 - 40 * i));
        }
        gp().pool_size = int64_t(quads.size());
        fill_pool(int64_t(quads.size()), records);
        write(gp().ssbo_limited, keys);
        draw(Capture_Type::Render_Viewport, false, soit);
        // As a frame later: the drawing has passed when the next one starts.
        gl::glFinish();
    };
    auto targets = [&] {
        std::vector<std::vector<float>> all = {target()};
        for (int slot = 0; slot < 4; slot++) all.push_back(occlusion(slot));
        return all;
    };
    // Clip coordinates, W / 2 pixels a unit: the lower left quads reach
    // pixels 0 to 7 (the first past the image's edge), the upper right ones
    // 9 to 14.
    const std::vector<Pool_Record> lower_left = {particle(-0.9f, -0.8f, -0.6f, 0.3f, 1),
                                                 particle(-0.5f, -0.4f, 0.2f, 0.35f, 2),
                                                 particle(-0.6f, -0.6f, 0.7f, 0.2f, 3)};
    const std::vector<Pool_Record> elsewhere = {particle(0.5f, -0.6f, 0.0f, 0.3f, 4)};
    const std::vector<Pool_Record> upper_right = {particle(0.5f, 0.5f, -0.3f, 0.3f, 5),
                                                  particle(0.6f, 0.4f, 0.5f, 0.25f, 6)};
    compile({PT::Particles_Presort_Radix, PT::Particles_Radix_Sum_Indices, PT::Particles_Sort_Radix,
             PT::Particles_Render_LQ, PT::Particles_Soit_Merge});
    const Texture_Swap_Chain& particles = ctx_->textures[size_t(TN::Render_Particles)];
    const uint32_t colour = uint32_t(get_texture_chain_handle(particles, 0));
    struct Between {
        const char* name;
        std::function<void()> run;
        bool colour_boxed;  // the colour target is cleared over the box too
    };
    const Between cases[] = {
        {"nothing", [] {}, true},
        {"a drawing without the occlusion targets", [&] { draw_quads(elsewhere, false); }, false},
        {"the merge, then a background",
         [&] {
             do_GPU_particles_merge(*ctx_, true, ctx_->textures[size_t(TN::Render)], particles, 1, 1);
             const float background[4] = {0.2f, 0.4f, 0.6f, 1};
             fill_texture(particles, 0, background);
         },
         false},
    };
    for (const Between& c : cases) {
        SCOPED_TRACE(c.name);
        draw_quads(lower_left, true);
        // Channel 14 (the visible share) holds every drawn quad.
        EXPECT_GT(texel(occlusion(3), 1, 1)[2], 0.0f) << "the first quads wrote the occlusion targets";
        EXPECT_GT(texel(target(), 1, 1)[3], 0.0f) << "and the colour target";
        c.run();
        EXPECT_EQ(gp().drawn_box_colour, c.colour_boxed ? colour : 0u);
        draw_quads(upper_right, true);
        // The box the lower left quads reached, read back by the last drawing.
        ASSERT_TRUE(gp().drawn_box_known);
        EXPECT_EQ(gp().drawn_box[0], 0u);
        EXPECT_EQ(gp().drawn_box[1], 0u);
        EXPECT_GE(gp().drawn_box[2], 7u);
        EXPECT_LE(gp().drawn_box[2], 9u);
        EXPECT_GE(gp().drawn_box[3], 7u);
        EXPECT_LE(gp().drawn_box[3], 9u);
        const std::vector<std::vector<float>> boxed = targets();
        // The same drawing after a whole clear.
        forget_particles_drawn_box(gp());
        draw_quads(upper_right, true);
        const std::vector<std::vector<float>> whole = targets();
        for (size_t t = 0; t < whole.size(); t++) {
            int differing = 0;
            for (size_t i = 0; i < whole[t].size(); i++)
                if (std::memcmp(&boxed[t][i], &whole[t][i], sizeof(float)) != 0) differing++;
            EXPECT_EQ(differing, 0) << "target " << t << " (0 the colour, 1 to 4 the occlusion)";
        }
        EXPECT_GT(texel(whole[4], 12, 12)[2], 0.0f) << "the last quads wrote the occlusion targets";
        EXPECT_GT(texel(whole[0], 12, 12)[3], 0.0f) << "and the colour target";
    }
}

// Particles smaller than a pixel draw exactly the pixels whose centres their
// quads cover, whether the quad covers one centre, two or none: squares of
// 0.3 to 1.2 pixels at random places, axis-aligned (camera-aligned) and turned
// (aligned with a velocity in the image plane), each at least a fiftieth of a
// pixel from every centre so that the rasterizer's rounding decides none.
namespace {

struct Square_Case {
    const char* name;
    Particle_Render_Type type;
};
const Square_Case SQUARE_CASES[] = {{"camera-aligned", Particle_Render_Type::Camera_Aligned},
                                    {"velocity-aligned", Particle_Render_Type::Velocity_Aligned}};

// `n` squares of 0.3 to 1.2 pixels at random places in the W x H image
// (turned unless camera-aligned), none with an edge within `clearance`
// pixels of a pixel centre, as pool records under the drawing fixture's
// identity matrices; `covered` marks the centres that lie in one.
std::vector<std::pair<int64_t, Pool_Record>> random_squares(std::mt19937& random, Particle_Render_Type type, int n,
                                                            double clearance, std::vector<bool>& covered) {
    auto uniform = [&](double lo, double hi) { return lo + (hi - lo) * double(random()) / 4294967296.0; };
    std::vector<std::pair<int64_t, Pool_Record>> records;
    covered.assign(size_t(W * H), false);
    for (int i = 0; i < n; i++) {
        // The centre and half-size in pixels, the square's turn.
        double cx = 0, cy = 0, half = 0, angle = 0;
        bool near_edge = true;
        while (near_edge) {
            cx = uniform(1.0, W - 1.0);
            cy = uniform(1.0, H - 1.0);
            half = uniform(0.15, 0.6);
            angle = type == Particle_Render_Type::Camera_Aligned ? 0.0 : uniform(0.0, 3.14159);
            near_edge = false;
            for (int y = 0; y < H; y++)
                for (int x = 0; x < W; x++) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    const double u = std::abs(dx * std::cos(angle) + dy * std::sin(angle));
                    const double v = std::abs(-dx * std::sin(angle) + dy * std::cos(angle));
                    const double outside = std::max(u, v) - half;
                    if (std::abs(outside) < clearance) near_edge = true;
                }
        }
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                const double u = std::abs(dx * std::cos(angle) + dy * std::sin(angle));
                const double v = std::abs(-dx * std::sin(angle) + dy * std::cos(angle));
                if (std::max(u, v) < half) covered[size_t(y * W + x)] = true;
            }
        // Identity matrices: clip coordinates, W / 2 pixels a unit.
        Pool_Record r = live_particle(float(cx / (W / 2.0) - 1), float(cy / (H / 2.0) - 1), 0, uint32_t(i + 1));
        r.occlusion_displaysize = halves(0, float(half / (W / 2.0)));
        // The quad's long side follows the velocity: a turn of the angle
        // plus a quarter, which turns a square by the angle.
        r.previous_position[0] = r.position[0] + 0.01f * float(std::sin(angle));
        r.previous_position[1] = r.position[1] - 0.01f * float(std::cos(angle));
        records.push_back({i, r});
    }
    return records;
}

}  // namespace

void Drawing::draw_squares(std::mt19937& random, Particle_Render_Type type, int n, double clearance,
                           std::vector<bool>& covered) {
    sim().particles_emitters_data[0].particles_render_type = type;
    gp().pool_size = n;
    fill_pool(n, random_squares(random, type, n, clearance, covered));
    write(gp().ssbo_limited, std::vector<int32_t>(size_t(n), 10));
    draw(Capture_Type::Render_Viewport, false, true);
}

TEST_F(Drawing, ParticlesSmallerThanAPixelDrawThePixelCentresTheyCover) {
    constexpr int N = 60;
    std::mt19937 random(7);
    for (const Square_Case& c : SQUARE_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<bool> covered;
        draw_squares(random, c.type, N, 0.02, covered);
        const std::vector<float> image = target();
        int drawn = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const float a = texel(image, x, y)[3];
                if (covered[size_t(y * W + x)]) {
                    EXPECT_GT(a, 0.0f) << "pixel " << x << " " << y << " lies in a quad";
                    drawn++;
                } else {
                    EXPECT_EQ(a, 0.0f) << "pixel " << x << " " << y << " lies in no quad";
                }
            }
        EXPECT_GT(drawn, N / 4) << "the random squares cover some centres";
        EXPECT_LT(drawn, N) << "and miss others";
    }
}

// A particle smaller than a pixel keeps a one-pixel footprint whose alpha
// falls with its size in pixels over each corner's own w: seen in a
// perspective whose w grows to the right, the quad's corners hand on
// different alphas, and each triangle's flat colour is its last corner's.
TEST_F(Drawing, TheFootprintsAlphaFollowsEachCornersOwnW) {
    sim().particles_data.part_HQ_rendering = true;
    sim().pvm_mat[0][3] = 10;  // w = 1 + 10 x
    std::vector<Pool_Record> pool = read_pool(2);
    constexpr float SIZE = 0.02f;
    for (Pool_Record& r : pool) {
        r.position[0] = r.previous_position[0] = 0;
        r.occlusion_displaysize = halves(0, SIZE);
    }
    write_pool(pool);
    draw(Capture_Type::Render_Viewport, false, true);
    const std::vector<float> vertices = captured_triangles(2, true);
    // The quad's axes, in pixels: the size times half the image, alike at
    // every corner.
    const double pixels = SIZE * 0.5 * W;
    for (int n = 0; n < 2; n++) {
        std::array<float, 2> last_alpha{};
        for (int triangle = 0; triangle < 2; triangle++)
            for (int i = 0; i < 3; i++) {
                const float* v = &vertices[size_t(((2 * n + triangle) * 3 + i) * 8)];
                const double w = v[3];
                EXPECT_NEAR(v[7], std::min(1.0, pixels / w), 1e-4)
                    << "quad " << n << ", triangle " << triangle << ", vertex " << i;
                last_alpha[size_t(triangle)] = v[7];
            }
        // Corner 2 lies left of corner 3, nearer: its triangle is the more opaque.
        EXPECT_GT(last_alpha[0], last_alpha[1] * 1.2f) << "quad " << n;
    }
}

// Of a small quad that covers a pixel centre with one triangle only, the
// other triangle is drawn without area, so that the rasterizer sets up no
// triangle that draws nothing: every triangle of the drawn quads has area
// exactly when a centre lies in it (or, where the rasterizer's rounding could
// decide, within a twentieth of a pixel of it).
TEST_F(Drawing, ATriangleThatCoversNoPixelCentreHasNoArea) {
    constexpr int N = 60;
    constexpr double NEAR_EDGE = 0.05;
    std::mt19937 random(5);
    for (const Square_Case& c : SQUARE_CASES) {
        SCOPED_TRACE(c.name);
        std::vector<bool> covered;
        draw_squares(random, c.type, N, NEAR_EDGE, covered);
        ASSERT_EQ(read<uint32_t>(gp().ssbo_indirect, 2)[1], uint32_t(N));
        // The strip's two triangles a quad (corners 0 1 2, then 2 1 3), three
        // clip positions each.
        const std::vector<float> vertices = captured_triangles(N);
        auto screen = [&](int n, int triangle, int i) {
            const float* v = &vertices[size_t(((2 * n + triangle) * 3 + i) * 4)];
            return std::array<double, 2>{(double(v[0]) / v[3] * 0.5 + 0.5) * W, (double(v[1]) / v[3] * 0.5 + 0.5) * H};
        };
        int with_area = 0, without = 0;
        for (int n = 0; n < N; n++) {
            for (int triangle = 0; triangle < 2; triangle++) {
                std::array<std::array<double, 2>, 3> t;
                for (int i = 0; i < 3; i++) t[size_t(i)] = screen(n, triangle, i);
                const double area =
                    (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0]);
                // The distance of the nearest centre to the triangle (0 inside).
                double nearest = 1e9;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        const double px = x + 0.5, py = y + 0.5;
                        bool inside = area != 0.0;
                        double d = 1e9;
                        for (int i = 0; i < 3; i++) {
                            const auto& a = t[size_t(i)];
                            const auto& b = t[size_t((i + 1) % 3)];
                            const double ex = b[0] - a[0], ey = b[1] - a[1];
                            const double side = ex * (py - a[1]) - ey * (px - a[0]);
                            if (side * area < 0) inside = false;
                            const double len2 = ex * ex + ey * ey;
                            const double s =
                                len2 > 0 ? std::clamp(((px - a[0]) * ex + (py - a[1]) * ey) / len2, 0.0, 1.0) : 0.0;
                            d = std::min(d, std::hypot(a[0] + s * ex - px, a[1] + s * ey - py));
                        }
                        nearest = std::min(nearest, inside ? 0.0 : d);
                    }
                if (nearest == 0.0) {
                    EXPECT_NE(area, 0.0) << "quad " << n << ": a triangle that covers a centre";
                } else if (nearest > NEAR_EDGE) {
                    EXPECT_EQ(area, 0.0) << "quad " << n << ": a triangle that covers none";
                }
                (area != 0.0 ? with_area : without)++;
            }
        }
        EXPECT_GT(with_area, N / 4) << "some triangles cover a centre";
        EXPECT_GT(without, N) << "more cover none";
    }
}

// The viewport's lighting gives the particles whose quads cover no pixel
// centre no depth key: fewer are counted, and the image is the one drawn
// with every particle keyed. The high-quality drawing widens its quads, so
// the lighting must test them widened too.
TEST_F(Drawing, TheViewportsLightingLeavesOutTheQuadsThatCoverNoCentre) {
    compile({PT::Particles_Presort_Radix, PT::Particles_Radix_Sum_Indices, PT::Particles_Sort_Radix,
             PT::Particles_Render_LQ, PT::Particles_Render_HQ, PT::Particles_Lighting_2});
    make_lighting_inputs(*ctx_);
    for (float& m : sim().particles_emitters_data[0].particles_modulation_color) m = 1;
    struct Case {
        Square_Case squares;
        bool hq;
    };
    const Case cases[] = {{SQUARE_CASES[0], false}, {SQUARE_CASES[1], false}, {SQUARE_CASES[0], true}};
    constexpr int N = 60;
    std::mt19937 random(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.squares.name) + (c.hq ? ", high quality" : ""));
        sim().particles_emitters_data[0].particles_render_type = c.squares.type;
        sim().particles_data.part_HQ_rendering = c.hq;
        gp().pool_size = N;
        std::vector<bool> covered;
        // Clear of the test's margin of a thirty-second of a pixel.
        const std::vector<std::pair<int64_t, Pool_Record>> squares =
            random_squares(random, c.squares.type, N, 0.05, covered);
        auto lit_and_drawn = [&](bool leave_out, uint32_t& counted) {
            fill_pool(N, squares);
            ctx_->export_lighting.valid = true;
            do_GPU_particles_lighting(*ctx_, Capture_Type::Render_Viewport, leave_out);
            EXPECT_EQ(ctx_->export_lighting.valid, !leave_out) << "an export relights after the viewport's keys";
            draw(Capture_Type::Render_Viewport, false, true);
            counted = read<uint32_t>(gp().ssbo_indirect, 2)[1];
            return target();
        };
        // The viewport's lighting first: it brings the emitters' records up
        // to date, which the lighting otherwise takes from the step.
        uint32_t all = 0, kept = 0;
        const std::vector<float> image = lit_and_drawn(true, kept);
        const std::vector<float> every = lit_and_drawn(false, all);
        EXPECT_EQ(all, uint32_t(N));
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                for (int k = 0; k < 4; k++)
                    EXPECT_NEAR(texel(image, x, y)[k], texel(every, x, y)[k], 1e-5f)
                        << "pixel " << x << " " << y << ", channel " << k;
        int drawn = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const bool shown = texel(image, x, y)[3] > 0.0f;
                if (!c.hq) {
                    EXPECT_EQ(shown, bool(covered[size_t(y * W + x)])) << "pixel " << x << " " << y;
                }
                drawn += shown;
            }
        EXPECT_GT(drawn, N / 4) << "the squares cover some centres";
        if (!c.hq) {
            EXPECT_LT(kept, uint32_t(N) * 3 / 4) << "most of them cover none";
        }
        if (c.hq) {
            EXPECT_GT(kept, uint32_t(N) * 3 / 4) << "widened, most of them cover one";
        }
    }
}

// ---- Merge ------------------------------------------------------------------------

TEST_F(Particles, MergeWithRaytracerAndBackground) {
    compile({PT::Particles_Soit_Merge});
    Texture_Swap_Chain* t = ctx_->textures;
    t[size_t(TN::Render_Particles)] =
        make_texture_chain(TN::Render_Particles, IF::RGBA32F, 4, 4, 0, false, AM::Clamp, false, 2);
    t[size_t(TN::Render)] = make_texture_chain(TN::Render, IF::RGBA32F, 4, 4, 0, false, AM::Clamp, false, 2);
    sim().render_size[0] = 4;
    sim().render_size[1] = 4;
    const float particles[4] = {0.1f, 0.2f, 0.3f, 0.5f};
    const float volume[4] = {0.4f, 0.4f, 0.4f, -0.5f};   // sign bit set
    fill_texture(t[size_t(TN::Render_Particles)], 0, particles);
    fill_texture(t[size_t(TN::Render)], 0, volume);

    do_GPU_particles_merge(*ctx_, true, t[size_t(TN::Render)], t[size_t(TN::Render)], 0, 1);
    std::array<float, 4> c = texel(read_rgba(t[size_t(TN::Render)], 1), 0, 0, 4);
    EXPECT_NEAR(c[0], 0.5f, 1e-6);
    EXPECT_NEAR(c[2], 0.7f, 1e-6);
    EXPECT_NEAR(c[3], -(0.5f + 0.5f * 0.5f), 1e-6);

    do_GPU_particles_merge(*ctx_, false, t[size_t(TN::Render)], t[size_t(TN::Render)], 0, 1);
    c = texel(read_rgba(t[size_t(TN::Render)], 1), 0, 0, 4);
    EXPECT_NEAR(c[0], 0.1f * 0.5f + 0.4f, 1e-6);
    EXPECT_EQ(c[3], -0.5f);   // the source alpha, sign included

    // Six-point layers on a white background: an uncovered pixel becomes white.
    const float none[4] = {0, 0, 0, 0};
    fill_texture(t[size_t(TN::Render_Particles)], 0, none);
    fill_texture(t[size_t(TN::Render)], 0, none);
    sim().uniforms_raymarch.render_layer = Render_Layer::SixPoints1;
    do_GPU_particles_merge(*ctx_, true, t[size_t(TN::Render)], t[size_t(TN::Render)], 0, 1);
    c = texel(read_rgba(t[size_t(TN::Render)], 1), 2, 3, 4);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[3], 1.0f);
    sim().capture_data.six_points_black_background = true;
    do_GPU_particles_merge(*ctx_, true, t[size_t(TN::Render)], t[size_t(TN::Render)], 0, 1);
    EXPECT_EQ(texel(read_rgba(t[size_t(TN::Render)], 1), 2, 3, 4)[0], 0.0f);
}

// ---- Masked initialisation and border expansion --------------------------------------

TEST_F(Particles, MaskedInitialisationTouchesOnlyMarkedOctants) {
    compile({PT::Init_UInt_Masked8});
    Texture_Swap_Chain* t = ctx_->textures;
    t[size_t(TN::Voxelization_16x16x16_Clear_Mask)] =
        make_texture_chain(TN::Voxelization_16x16x16_Clear_Mask, IF::R8UI, 2, 2, 2, false, AM::Border, false, 1);
    // 33 voxels deep: the dispatch still covers 2 blocks, the last layer keeps its value.
    t[size_t(TN::Voxelization_Mask_R)] =
        make_texture_chain(TN::Voxelization_Mask_R, IF::R32UI, 32, 32, 33, false, AM::Border, false, 1);
    uint8_t mask[8] = {};
    mask[0] = 255;             // block (0, 0, 0): all of it
    mask[1] = 2;               // block (1, 0, 0): the octant at (8, 0, 0)
    mask[2] = 16;              // block (0, 1, 0): the octant at (0, 0, 8)
    mask[4 + 2 + 1] = 0;       // block (1, 1, 1): nothing
    gl::glTextureSubImage3D(GLuint(t[size_t(TN::Voxelization_16x16x16_Clear_Mask)].current_handle), 0, 0, 0, 0, 2, 2,
                            2, GL_RED_INTEGER, GL_UNSIGNED_BYTE, mask);
    const uint32_t seven = 7;
    GLuint target = GLuint(t[size_t(TN::Voxelization_Mask_R)].current_handle);
    gl::glClearTexImage(target, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &seven);

    const uint32_t value[4] = {5, 0, 0, 0};
    do_init_uint_masked(*ctx_, TN::Voxelization_Mask_R, value);
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<uint32_t> v(32 * 32 * 33);
    gl::glGetTextureImage(target, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, GLsizei(v.size() * 4), v.data());

    auto expected = [](int x, int y, int z) {
        if (z >= 32) return 7u;
        if (x < 16 && y < 16 && z < 16) return 5u;
        if (x >= 24 && x < 32 && y < 8 && z < 8) return 5u;
        if (x < 8 && y >= 16 && y < 24 && z >= 8 && z < 16) return 5u;
        return 7u;
    };
    size_t wrong = 0;
    for (int z = 0; z < 33; z++)
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) wrong += v[size_t((z * 32 + y) * 32 + x)] != expected(x, y, z);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(std::count(v.begin(), v.end(), 5u), 4096 + 512 + 512);
}

TEST_F(Particles, BorderExpansion) {
    compile({PT::Expand_Borders, PT::Expand_Borders2});
    const int w = 8, h = 8;
    Texture_Swap_Chain chain = make_texture_chain(TN::Debug, IF::RGBA32F, w, h, 0, false, AM::Clamp, false, 3);
    std::vector<float> image(w * h * 4, 0.0f);
    auto set = [&](int x, int y, float r, float g, float b, float a) {
        float* p = &image[size_t((y * w + x) * 4)];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(3, 3, 0.75f, 0.25f, 0.5f, 0.5f);
    set(0, 0, 0.75f, 0.75f, 0.75f, 1.0f);   // in the first row and column: never read
    auto upload = [&](int64_t slot) {
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain, slot)), 0, 0, 0, w, h, GL_RGBA, GL_FLOAT,
                                image.data());
    };
    auto result = [&](int64_t slot, int x, int y) {
        gl::glFinish();
        std::vector<float> out(w * h * 4);
        gl::glGetTextureImage(GLuint(get_texture_chain_handle(chain, slot)), 0, GL_RGBA, GL_FLOAT,
                              GLsizei(out.size() * 4), out.data());
        return std::vector<float>(out.begin() + (y * w + x) * 4, out.begin() + (y * w + x) * 4 + 4);
    };
    upload(1);
    const int32_t size[2] = {w, h};

    // Radius 0: a covered pixel keeps its vector, its alpha becomes a^0.25.
    do_expand_borders_pass(*ctx_, chain, PT::Expand_Borders, 0, 0.0f, 0.0f, size);
    std::vector<float> p = result(2, 3, 3);
    EXPECT_NEAR(p[0], 0.75f, 1e-6);
    EXPECT_NEAR(p[1], 0.25f, 1e-6);
    EXPECT_NEAR(p[3], std::pow(0.5f, 0.25f), 1e-5);
    EXPECT_EQ(result(2, 0, 0)[3], 0.0f);   // it read the empty texel (1, 1), not its own
    EXPECT_NEAR(result(2, 5, 5)[0], 0.5f, 1e-6);

    // Radius 1 (a 7 x 7 window): the vector spreads to a neighbour with the covered share as alpha.
    do_expand_borders_pass(*ctx_, chain, PT::Expand_Borders, 0, 1.0f, 0.0f, size);
    p = result(2, 5, 3);
    EXPECT_NEAR(p[0], 0.75f, 1e-4);
    EXPECT_NEAR(p[1], 0.25f, 1e-4);
    EXPECT_NEAR(p[3], std::pow(0.5f / 49.0f, 0.25f), 1e-4);

    // The smoothing with radius 0 keeps each vector and sets alpha 1; the
    // second step of a ping-pong reads slot 2 and writes slot 1.
    image.assign(image.size(), 0.0f);
    set(3, 3, 0.75f, 0.25f, 0.5f, 0.5f);
    upload(2);
    do_expand_borders_pass(*ctx_, chain, PT::Expand_Borders2, 1, 0.0f, 0.0f, size);
    p = result(1, 3, 3);
    EXPECT_NEAR(p[0], 0.75f, 1e-6);
    EXPECT_EQ(p[3], 1.0f);
    p = result(1, 6, 6);
    EXPECT_EQ(p[0], 0.5f);
    EXPECT_EQ(p[3], 1.0f);
    delete_texture_chain(chain);
}
