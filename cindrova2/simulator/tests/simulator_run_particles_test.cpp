#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model.h"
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

// ---- Counting and the pool ring ------------------------------------------------

TEST(ParticleStepRules, RateCarriesItsFractionToTheNextStep) {
    Particles_Emitter_Data e;
    e.part_emission_rate = 30;
    e.part_emitter_active = true;
    double remaining = 0;
    bool seen = false;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 0);
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 1);
    EXPECT_EQ(remaining, 0.0);
    e.part_emission_rate = 150;   // 2.5 a step
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 2);
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 3);
    e.part_emitter_active = false;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 0);
    // A negative rate releases nothing and leaves no debt behind.
    e.part_emitter_active = true;
    e.part_emission_rate = -600;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 0);
    EXPECT_EQ(remaining, 0.0);
}

// A second of simulated time releases the rate, however many steps it takes.
TEST(ParticleStepRules, RateIsPerSecondAtEveryStepRate) {
    struct Case {
        double steps_per_second;
        double rate;
        int64_t per_second;
    };
    const Case cases[] = {{60, 125000, 125000}, {30, 125000, 125000}, {24, 1000, 1000}, {0, 125000, 0}};
    for (const Case& c : cases) {
        Particles_Emitter_Data e;
        e.part_emission_rate = float(c.rate);
        e.part_emitter_active = true;
        double remaining = 0;
        bool seen = false;
        int64_t total = 0;
        const int steps = int(c.steps_per_second > 0 ? c.steps_per_second : 60);
        for (int s = 0; s < steps; s++) total += emitter_spawn_count(e, c.steps_per_second, remaining, seen);
        EXPECT_EQ(total, c.per_second) << c.steps_per_second << " steps a second";
    }
}

TEST(ParticleStepRules, BurstFiresOncePerRisingEdge) {
    Particles_Emitter_Data e;
    e.part_emission_burst_size = 100.7f;
    double remaining = 0;
    bool seen = false;
    e.part_emitter_burst = true;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 100);
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 0);
    e.part_emitter_burst = false;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 0);
    e.part_emitter_burst = true;
    EXPECT_EQ(emitter_spawn_count(e, 60, remaining, seen), 100);
}

TEST(ParticleStepRules, SpawnRangeWrapsAroundThePool) {
    const int64_t pool = 1000;
    // The last slot written stays inside the ring on a wrap.
    Spawn_Range r = spawn_range(pool - 10, 25, pool);
    EXPECT_EQ(r.first, pool - 10);
    EXPECT_EQ(r.last, pool - 1);
    EXPECT_EQ(r.wrap, 15);
    EXPECT_EQ(r.next_free, 15);
    r = spawn_range(pool - 10, 10, pool);   // ending exactly at the ring's end
    EXPECT_EQ(r.last, pool - 1);
    EXPECT_EQ(r.wrap, 0);
    EXPECT_EQ(r.next_free, 0);
    r = spawn_range(100, 25, pool);
    EXPECT_EQ(r.last, 124);
    EXPECT_EQ(r.wrap, 0);
    EXPECT_EQ(r.next_free, 125);
    EXPECT_EQ(spawn_range(0, 5, 0).next_free, 0);
}

// Consecutive emissions take adjacent ranges: each starts one past the
// previous one's last slot, around the ring too.
TEST(ParticleStepRules, ConsecutiveSpawnRangesShareNoSlot) {
    const int64_t pool = 64;
    std::vector<int> written(size_t(pool), 0);
    int64_t first_free = 50;
    for (int64_t count : {7, 1, 9, 3}) {
        const Spawn_Range r = spawn_range(first_free, count, pool);
        for (int64_t s = r.first; s <= r.last; s++) written[size_t(s)]++;
        for (int64_t s = 0; s < r.wrap; s++) written[size_t(s)]++;
        EXPECT_EQ(r.last - r.first + 1 + r.wrap, count);
        first_free = r.next_free;
    }
    for (int64_t s = 0; s < pool; s++) EXPECT_LE(written[size_t(s)], 1) << "slot " << s;
    EXPECT_EQ(first_free, (50 + 20) % pool);
}

TEST(ParticleStepRules, PoolGrowsInPowersOfTwoUpToTheLimit) {
    EXPECT_EQ(wanted_pool_size(0, 0, 65536), 65536);
    EXPECT_EQ(wanted_pool_size(100000, 50000, 65536), 262144);   // 200,000 rounded up
    EXPECT_EQ(wanted_pool_size(131072, 0, 65536), 131072);
    EXPECT_EQ(wanted_pool_size(int64_t(1) << 40, 1 << 20, 65536), MAX_PARTICLE_POOL_SIZE);
}

// ---- GPU -----------------------------------------------------------------------------

struct Record {
    float position[3];
    uint32_t size_timeoffset;
    uint32_t velocity_xy;
    uint32_t velocityz_fuel;
    float current_lifetime;
    float lifetime;
    uint32_t words[8];
    float previous_position[3];
    uint32_t mass_physics;
    uint32_t id;
    uint32_t pad[3];
};
static_assert(sizeof(Record) == 96);

float low_half(uint32_t w) { return base::half_to_float(uint16_t(w & 0xFFFF)); }
float high_half(uint32_t w) { return base::half_to_float(uint16_t(w >> 16)); }
uint32_t halves(float lo, float hi) {
    return uint32_t(base::half_from_float(lo)) | (uint32_t(base::half_from_float(hi)) << 16);
}
std::array<float, 3> velocity(const Record& r) {
    return {low_half(r.velocity_xy), high_half(r.velocity_xy), low_half(r.velocityz_fuel)};
}

// A context whose program table holds only `programs`, compiled from the
// built-in sources that `sources` installs.
std::unique_ptr<Context> context_with_programs(sim_test::Source_Table& sources, std::span<const PT> programs) {
    sources.add_builtin().install();
    std::unique_ptr<Context> ctx = sim_test::make_context();
    for (Program& p : ctx->programs) p = std::monostate{};
    for (PT t : programs) ctx->programs[size_t(t)] = program_table()[size_t(t)];
    init_programs(*ctx, false);
    return ctx;
}

// A sphere of radius r at rest at grid position (x, y, z).
Distance_Op sphere_op(float x, float y, float z, float r) {
    Distance_Op sphere{};
    sphere.rot[3] = sphere.previous_rot[3] = 1;
    sphere.scale = sphere.previous_scale = 1;
    for (float* p : {sphere.pos, sphere.previous_pos}) {
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
    sphere.params[0] = r;
    return sphere;
}

constexpr PT STEP_PROGRAMS[] = {
    PT::Particles_Init,
    PT::Particles_Spawn_2,
    PT::Particles_Spawn_16,
    PT::Particles_Physics_2,
    PT::Particles_Compact,
    PT::Particles_Accumulate_Counter,
    PT::Particles_Write_Compacted,
    PT::Particles_Compacted_Copy,
    PT::Copy_Part,
    PT::Particles_Presort_Radix,
    PT::Particles_Radix_Sum_Indices,
    PT::Particles_Sort_Radix,
};

class Particle_Step : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        ctx_ = context_with_programs(sources_, STEP_PROGRAMS);
        create_GPU_particles_buffers(ctx_->gpu_particles_ctx);
        auto make = [&](TN name, IF format, uint32_t w, uint32_t h, uint32_t d, bool layered) {
            ctx_->textures[size_t(name)] = make_texture_chain(name, format, w, h, d, true, AM::Clamp, layered, 1);
        };
        make(TN::Velocity, IF::RGBA16F, 16, 16, 16, false);
        make(TN::Mip0, IF::RGBA16F, 8, 8, 8, false);
        make(TN::Vector_Field, IF::RGBA32F, 1, 1, 1, false);
        make(TN::Gradient_Array_Texture, IF::RGBA32F, 256, 64, 0, true);
        make(TN::Curve_Array_Texture, IF::R32F, 256, 64, 0, true);
        for (int i = 0; i < 4; i++) {
            make(TN(int(TN::Animation_SDF_Velocity0) + i), IF::RGBA16F, 16, 16, 16, false);
            const float far[4] = {0, 0, 0, 17};
            gl::glClearTexImage(GLuint(ctx_->textures[int(TN::Animation_SDF_Velocity0) + i].current_handle), 0,
                                GL_RGBA, GL_FLOAT, far);
            make(TN(int(TN::Animation_Mask0) + i), IF::RGBA8, 8, 8, 8, false);
        }
        for (uint32_t* b : {&sim().ssbo_particles, &sim().ssbo_forces, &sim().ssbo_distance_fields,
                            &sim().ssbo_distance_fields_particles, &sim().ssbo_distance_fields_collider,
                            &sim().ssbo_transformed_vertices})
            *b = create_storage_buffer(1024);

        Simulation_Context& s = sim();
        s.particles_data.has_particles = true;
        s.particles_data.part_trail_group = 1;
        s.voxel_size = 0.25f;   // a box of 4 x 4 x 4 units from the origin
        s.num_voxels[0] = s.num_voxels[1] = s.num_voxels[2] = 16;
        s.timestep = 60;
        init_GPU_particles_pool(*ctx_);
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        for (Texture_Swap_Chain& c : ctx_->textures)
            if (c.handle_storage_variant.tag != 0) delete_texture_chain(c);
        for (uint32_t b : {sim().ssbo_particles, sim().ssbo_forces, sim().ssbo_distance_fields,
                           sim().ssbo_distance_fields_particles, sim().ssbo_distance_fields_collider,
                           sim().ssbo_transformed_vertices})
            gl::glDeleteBuffers(1, &b);
        fini_programs(*ctx_);
        fini_gpu_particles(*ctx_);
    }

    Simulation_Context& sim() { return ctx_->sim_ctx; }
    GPU_Particles_Context& gp() { return ctx_->gpu_particles_ctx; }

    // An empty pool with one new emitter (add_emitter's), its bursts unseen.
    Particles_Emitter_Data& only_emitter() {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        return add_emitter();
    }

    // A resting point emitter in the middle of the box.
    Particles_Emitter_Data& add_emitter() {
        Particles_Emitter_Data e;
        for (float* p : {e.position, e.previous_position, e.penultimate_position}) p[0] = p[1] = p[2] = 2.0f;
        for (float* q : {e.rotation_q, e.previous_rotation_q, e.penultimate_rotation_q}) q[3] = 1.0f;
        e.particles_min_size = e.particles_max_size = 0.1f;
        e.particles_min_mass = e.particles_max_mass = 1.0f;
        e.particles_min_physics = e.particles_max_physics = 1.0f;
        e.particles_min_lifetime = e.particles_max_lifetime = 10.0f;
        e.particles_alpha = 100;
        sim().particles_emitters_data.push_back(e);
        return sim().particles_emitters_data.back();
    }

    std::vector<Record> live() {
        gl::glFinish();
        std::vector<Record> pool(size_t(gp().pool_size));
        gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        std::vector<Record> out;
        for (const Record& r : pool)
            if (r.lifetime > 0) out.push_back(r);
        return out;
    }

    // One live particle at `position` moving at `v`, alone in the pool (emitter 0).
    void place(std::array<float, 3> position, std::array<float, 3> v, float bounciness = 0, float mass = 1,
               float physics = 1, float temperature = 0) {
        std::vector<Record> pool(size_t(gp().pool_size));
        for (Record& r : pool) r.lifetime = -1;
        Record& r = pool[0];
        std::memcpy(r.position, position.data(), 12);
        std::memcpy(r.previous_position, position.data(), 12);
        r.velocity_xy = halves(v[0], v[1]);
        r.velocityz_fuel = halves(v[2], 0);
        r.lifetime = 10;
        r.words[4] = (1u << 13) | (uint32_t(std::lround(bounciness * 255)) << 16);
        r.mass_physics = halves(mass, physics);
        r.words[6] = halves(temperature, 0);   // temperature_velocityscale
        gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        mark_particle_slots_written(gp(), 0, int64_t(pool.size()));
        update_per_emitter_parameters(*ctx_);
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(Particle_Step, SpawnsAsManyAsTheEmittersReleaseInsideTheirShapes) {
    Particles_Emitter_Data& box = add_emitter();
    box.part_emitter_burst = true;
    box.part_emission_burst_size = 40;
    box.part_emission_type = Particle_Emission_Type::Box;
    box.part_emission_box_size[0] = box.part_emission_box_size[1] = box.part_emission_box_size[2] = 0.5f;   // half extents
    Particles_Emitter_Data& point = add_emitter();
    point.part_emission_rate = 600;   // 10 a step
    point.part_emitter_active = true;
    for (float* p : {point.position, point.previous_position}) {
        p[0] = 1.0f;
        p[1] = 3.0f;
        p[2] = 0.5f;
    }

    simulate_GPU_particles(ctx_.get());
    std::vector<Record> particles = live();
    ASSERT_EQ(particles.size(), 50u);
    int from_box = 0, from_point = 0;
    for (const Record& r : particles) {
        bool in_box = std::fabs(r.position[0] - 2) <= 0.5f && std::fabs(r.position[1] - 2) <= 0.5f &&
                      std::fabs(r.position[2] - 2) <= 0.5f;
        bool at_point = std::fabs(r.position[0] - 1) < 1e-4f && std::fabs(r.position[1] - 3) < 1e-4f &&
                        std::fabs(r.position[2] - 0.5f) < 1e-4f;
        from_box += in_box && (r.words[4] & 0xFF) == 0;
        from_point += at_point && (r.words[4] & 0xFF) == 1;
    }
    EXPECT_EQ(from_box, 40);
    EXPECT_EQ(from_point, 10);
    // Two emitters never share a slot: every particle keeps its own serial.
    std::set<uint32_t> serials;
    for (const Record& r : particles) serials.insert(r.id);
    EXPECT_EQ(serials.size(), particles.size());

    // The burst does not repeat while it stays on; the rate goes on.
    simulate_GPU_particles(ctx_.get());
    EXPECT_EQ(live().size(), 60u);
    EXPECT_EQ(gp().first_free_particle % gp().pool_size, gp().first_free_particle);
}

// A new particle carries the injection amounts as the set-up sends them
// (fractions of the percent settings, kelvins), not scaled a second time.
TEST_F(Particle_Step, SpawnedParticlesCarryTheInjectionAmounts) {
    Particles_Emitter_Data& e = add_emitter();
    e.part_emitter_burst = true;
    e.part_emission_burst_size = 1;
    e.part_inject_smoke = 0.5f;
    e.part_inject_flames = 0.25f;
    e.part_inject_fuel = 0.75f;
    e.part_inject_velocity = 1.5f;
    e.part_inject_temperature_min = e.part_inject_temperature_max = 3000;
    simulate_GPU_particles(ctx_.get());
    std::vector<Record> particles = live();
    ASSERT_EQ(particles.size(), 1u);
    const Record& r = particles[0];
    EXPECT_EQ(low_half(r.words[5]), 0.5f);     // smoke
    EXPECT_EQ(high_half(r.words[5]), 0.25f);   // flames
    EXPECT_EQ(high_half(r.velocityz_fuel), 0.75f);
    EXPECT_EQ(low_half(r.words[6]), 3000.0f);
    EXPECT_EQ(high_half(r.words[6]), 1.5f);
}

// A new particle starts with the share of its emitter's own velocity (its
// motion over the last step, 60 steps a second) that the velocity transfer
// gives, on top of its initial velocity; a range with extreme speeds puts
// every component at one end of its range.
TEST_F(Particle_Step, ParticlesInheritTheEmittersMotionByTheTransfer) {
    struct Case {
        const char* name;
        float transfer, moved;   // share; emitter's x motion over the step, world units
        bool extreme;
        float vx;                // the particles' x velocity, or, with extreme speeds, its size
    };
    const Case cases[] = {
        {"a still emitter gives nothing", 1, 0, false, 0},
        {"no transfer (the control)", 0, 0.1f, false, 0},
        {"half of six units a second", 0.5f, 0.1f, false, 3},
        {"all of it", 1, 0.1f, false, 6},
        {"a negative transfer sends them back", -1, 0.1f, false, -6},
        {"extreme speeds", 0, 0, true, 2},
    };
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 16;
        e.previous_position[0] = e.position[0] - c.moved;
        e.particles_velocity_transfer = c.transfer;
        if (c.extreme) {
            e.part_initial_velocity_type = uint8_t(Particles_Initial_Velocity_Type::Velocity_Range);
            e.part_min_speed[0] = e.part_min_speed[1] = e.part_min_speed[2] = -2;
            e.part_max_speed[0] = e.part_max_speed[1] = e.part_max_speed[2] = 2;
            e.part_extreme_speed = true;
            e.part_speed_scale = 1;
        }
        do_GPU_particles_spawn(*ctx_);
        std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 16u) << c.name;
        std::set<float> signs;
        for (const Record& r : particles) {
            const std::array<float, 3> v = velocity(r);
            if (c.extreme) {
                for (float x : v) EXPECT_NEAR(std::abs(x), c.vx, 1e-3) << c.name;
                signs.insert(v[0] > 0 ? 1.0f : -1.0f);
            } else {
                EXPECT_NEAR(v[0], c.vx, 0.01) << c.name;
                EXPECT_NEAR(v[1], 0, 1e-4) << c.name;
                EXPECT_NEAR(v[2], 0, 1e-4) << c.name;
            }
        }
        if (c.extreme) {
            EXPECT_EQ(signs.size(), 2u) << "both ends of the range are drawn";
        }
    }
}

// Where a new particle's temperature lies between the injection's limits
// (1000 to 3000 K) follows the initial temperature type, through the
// temperature ramp curve when the emitter has one.
TEST_F(Particle_Step, TemperatureFollowsItsTypeAndRamp) {
    struct Case {
        const char* name;
        Particle_Initial_Temperature_Type type;
        int ramp;            // curve row: 4 flat at 0.25, -1 none
        float temperature;   // every particle's, or 0 for a spread over the range
    };
    using T = Particle_Initial_Temperature_Type;
    const Case cases[] = {
        {"random, no ramp: spread over the range", T::Random_Per_Particle, -1, 0},
        {"random through a flat ramp", T::Random_Per_Particle, 4, 1500},
        {"a quarter through its cycle", T::Cycle_With_Time, -1, 1500},
        {"half the maximum speed", T::Velocity_Based, -1, 2000},
    };
    float flat[256];
    std::fill(std::begin(flat), std::end(flat), 0.25f);
    gl::glTextureSubImage2D(GLuint(ctx_->textures[int(TN::Curve_Array_Texture)].current_handle), 0, 0, 4, 256, 1, GL_RED,
                            GL_FLOAT, flat);
    sim().simulation_time = 1;
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 32;
        e.part_inject_temperature_min = 1000;
        e.part_inject_temperature_max = 3000;
        e.particles_initial_temperature_type = uint8_t(c.type);
        e.part_inject_temperature_ramp = c.ramp;
        e.particles_cycle_duration = 4;
        e.particles_max_speed = 4;
        e.part_initial_velocity_type = uint8_t(Particles_Initial_Velocity_Type::Velocity_Range);
        e.part_min_speed[0] = e.part_max_speed[0] = 2;
        e.part_speed_scale = 1;
        do_GPU_particles_spawn(*ctx_);
        std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 32u) << c.name;
        float lo = 1e9f, hi = 0;
        for (const Record& r : particles) {
            const float t = low_half(r.words[6]);
            lo = std::min(lo, t);
            hi = std::max(hi, t);
            if (c.temperature > 0) {
                EXPECT_NEAR(t, c.temperature, 2) << c.name;
            }
        }
        if (c.temperature == 0) {
            EXPECT_GE(lo, 1000) << c.name;
            EXPECT_LE(hi, 3000) << c.name;
            EXPECT_GT(hi - lo, 1000) << c.name;
        }
    }
}

// ---- Emission shapes ---------------------------------------------------------

using Vec3 = std::array<float, 3>;
float radial(const Vec3& q) { return std::hypot(q[0], q[1]); }
float norm(const Vec3& q) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]); }
// Distance from q to the z-axis segment [z0, z1].
float to_segment(const Vec3& q, float z0, float z1) {
    return std::hypot(radial(q), q[2] - std::clamp(q[2], z0, z1));
}

// Every emission shape places each particle on or in the shape: a table of
// shape, parameters and a bound each particle's point in the emitter's
// frame must meet, plus how far out at least one of them reaches (a shape
// left at the emitter's position fails that).
TEST_F(Particle_Step, EachEmissionShapePlacesItsParticlesOnOrInIt) {
    using E = Particle_Emission_Type;
    constexpr float eps = 2e-3f;
    struct Case {
        const char* name;
        E type;
        bool surface;
        void (*set)(Particles_Emitter_Data&);
        bool (*inside)(const Vec3&);
        float reach;
    };
    const Case cases[] = {
        {"point", E::Point, false, [](Particles_Emitter_Data&) {}, [](const Vec3& q) { return norm(q) < 1e-5f; }, 0.0f},
        {"box", E::Box, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.5f, e.part_emission_box_size[1] = 0.3f, e.part_emission_box_size[2] = 0.2f;
         },
         [](const Vec3& q) {
             return std::fabs(q[0]) <= 0.5f + eps && std::fabs(q[1]) <= 0.3f + eps && std::fabs(q[2]) <= 0.2f + eps;
         },
         0.3f},
        {"box surface", E::Box, true,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.5f, e.part_emission_box_size[1] = 0.3f, e.part_emission_box_size[2] = 0.2f;
         },
         [](const Vec3& q) {
             const float d = std::max({std::fabs(q[0]) - 0.5f, std::fabs(q[1]) - 0.3f, std::fabs(q[2]) - 0.2f});
             return std::fabs(d) <= eps;
         },
         0.3f},
        {"sphere", E::Sphere, false, [](Particles_Emitter_Data& e) { e.part_emission_sphere_radius = 0.5f; },
         [](const Vec3& q) { return norm(q) <= 0.5f + eps; }, 0.3f},
        {"sphere surface", E::Sphere, true, [](Particles_Emitter_Data& e) { e.part_emission_sphere_radius = 0.5f; },
         [](const Vec3& q) { return std::fabs(norm(q) - 0.5f) <= eps; }, 0.45f},
        {"ellipsoid", E::Ellipsoid, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_ellipsoid_size[0] = 0.6f, e.part_emission_ellipsoid_size[1] = 0.4f,
             e.part_emission_ellipsoid_size[2] = 0.2f;
         },
         [](const Vec3& q) {
             return std::pow(q[0] / 0.6f, 2.0f) + std::pow(q[1] / 0.4f, 2.0f) + std::pow(q[2] / 0.2f, 2.0f) <=
                    1.0f + 1e-2f;
         },
         0.35f},
        {"hemisphere", E::Hemisphere, false, [](Particles_Emitter_Data& e) { e.part_emission_sphere_radius = 0.5f; },
         [](const Vec3& q) { return norm(q) <= 0.5f + eps && q[2] >= -eps; }, 0.3f},
        {"cylinder", E::Cylinder, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_cylinder_radius = 0.3f, e.part_emission_cylinder_height = 0.8f;
         },
         [](const Vec3& q) { return radial(q) <= 0.3f + eps && std::fabs(q[2]) <= 0.4f + eps; }, 0.3f},
        {"torus", E::Torus, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_torus_minor_radius = 0.1f, e.part_emission_torus_major_radius = 0.5f;
         },
         [](const Vec3& q) { return std::hypot(radial(q) - 0.5f, q[2]) <= 0.1f + eps; }, 0.45f},
        {"spiral", E::Spiral, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_spiral_radius = 0.5f, e.part_emission_spiral_revolutions = 2, e.part_emission_spiral_height = 1;
             e.part_emission_spiral_pinching = 0.5f;
         },
         [](const Vec3& q) {
             return q[2] >= -eps && q[2] <= 1 + eps && std::fabs(radial(q) - 0.5f * (1 - 0.5f * q[2])) <= eps;
         },
         0.5f},
        {"rounded box", E::Rounded_Box, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.5f, e.part_emission_box_size[1] = 0.4f, e.part_emission_box_size[2] = 0.3f;
             e.part_emission_box_bevel = 0.1f;
         },
         [](const Vec3& q) {
             const Vec3 c{std::max(std::fabs(q[0]) - 0.4f, 0.0f), std::max(std::fabs(q[1]) - 0.3f, 0.0f), std::max(std::fabs(q[2]) - 0.2f, 0.0f)};
             return norm(c) <= 0.1f + eps;
         },
         0.3f},
        {"tube", E::Tube, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_cylinder_radius = 0.4f, e.part_emission_cylinder_height = 0.6f, e.part_emission_tube_thickness = 0.1f;
         },
         [](const Vec3& q) {
             return radial(q) >= 0.3f - eps && radial(q) <= 0.4f + eps && std::fabs(q[2]) <= 0.3f + eps;
         },
         0.35f},
        {"capsule", E::Capsule, false,
         [](Particles_Emitter_Data& e) { e.part_emission_box_size[0] = 0.2f, e.part_emission_box_size[1] = 0.6f; },
         [](const Vec3& q) { return to_segment(q, -0.3f, 0.3f) <= 0.2f + eps; }, 0.3f},
        {"capsule surface", E::Capsule, true,
         [](Particles_Emitter_Data& e) { e.part_emission_box_size[0] = 0.2f, e.part_emission_box_size[1] = 0.6f; },
         [](const Vec3& q) { return std::fabs(to_segment(q, -0.3f, 0.3f) - 0.2f) <= eps; }, 0.3f},
        {"rounded cylinder", E::Rounded_Cylinder, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.3f, e.part_emission_box_size[1] = 0.4f, e.part_emission_box_size[2] = 0.1f;
         },
         [](const Vec3& q) {
             return std::hypot(std::max(radial(q) - 0.2f, 0.0f), std::max(std::fabs(q[2]) - 0.3f, 0.0f)) <= 0.1f + eps;
         },
         0.3f},
        {"cone", E::Cone, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.4f, e.part_emission_box_size[1] = 0.1f, e.part_emission_box_size[2] = 0.4f;
         },
         [](const Vec3& q) {
             const float k = (q[2] + 0.4f) / 0.8f;
             return std::fabs(q[2]) <= 0.4f + eps && radial(q) <= 0.4f + (0.1f - 0.4f) * k + eps;
         },
         0.3f},
        {"rounded cone", E::Rounded_Cone, false,
         [](Particles_Emitter_Data& e) {
             e.part_emission_box_size[0] = 0.3f, e.part_emission_box_size[1] = 0.1f, e.part_emission_box_size[2] = 0.3f;
         },
         [](const Vec3& q) {
             // Inside the hull of the two spheres (bottom r 0.3 at z -0.3, top r 0.1 at z 0.3).
             const float k = std::clamp((q[2] + 0.3f) / 0.6f, 0.0f, 1.0f);
             return to_segment(q, -0.3f, 0.3f) <= 0.3f + (0.1f - 0.3f) * k + 0.05f && q[2] >= -0.6f - eps && q[2] <= 0.4f + eps;
         },
         0.25f},
    };
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_emission_type = c.type;
        e.part_emission_surface = c.surface;
        c.set(e);
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 64;
        simulate_GPU_particles(ctx_.get());
        const std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 64u) << c.name;
        float reach = 0;
        int outside = 0;
        for (const Record& r : particles) {
            const Vec3 q{r.previous_position[0] - 2, r.previous_position[1] - 2, r.previous_position[2] - 2};
            if (!c.inside(q)) outside++;
            reach = std::max(reach, norm(q));
        }
        EXPECT_EQ(outside, 0) << c.name;
        EXPECT_GE(reach, c.reach) << c.name;
    }
}

// The emitter's mask shapes: inside or outside a sphere of 2 voxels (0.5
// units) at the box emitter's centre.
// Emission from a model's polygons: the particles start on the model's
// triangles (its run of the transformed-vertex buffer, here two triangles
// after another model's), on both of them, or with the Import node's first
// mask pin only on the triangle whose vertices are in that mask.
TEST_F(Particle_Step, EmitsFromTheModelsPolygonsAndItsMasks) {
    struct Vertex {
        float position[4], normal[4], previous_position[4], masks[4];
    };
    static_assert(sizeof(Vertex) == 64);
    auto vertex = [](float x, float y, float z, float mask) {
        return Vertex{{x, y, z, 1}, {0, 0, 1, 0}, {x, y, z, 1}, {mask, 0, 0, 0}};
    };
    // Grid voxels of 0.25 units: the triangles span (0.5, 0.5) to (2.5, 0.5)
    // and (0.5, 2.5) at heights 1 (in mask 1) and 2.5 (not); the first three
    // vertices are another model's, at height 3.5.
    const std::vector<Vertex> vertices = {
        vertex(2, 2, 14, 1), vertex(10, 2, 14, 1), vertex(2, 10, 14, 1),
        vertex(2, 2, 4, 1),  vertex(10, 2, 4, 1),  vertex(2, 10, 4, 1),
        vertex(2, 2, 10, 0), vertex(10, 2, 10, 0), vertex(2, 10, 10, 0),
    };
    gl::glNamedBufferSubData(sim().ssbo_transformed_vertices, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)),
                             vertices.data());
    Model_Geometry& model = ctx_->model_geometry[1];
    model.uploaded = true;
    model.transformed_vertices_offset = 3;
    model.meshes = {{6, 0}};

    for (int mask_pin : {0, 1}) {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();   // each round's burst is a new rising edge
        Particles_Emitter_Data& e = add_emitter();
        e.part_emission_type = Particle_Emission_Type::From_Polygons;
        e.part_polygons_model_index = 1;
        e.part_polygons_emission_mask = mask_pin;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 200;
        simulate_GPU_particles(ctx_.get());
        const std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 200u) << mask_pin;
        int low = 0, high = 0;
        for (const Record& r : particles) {
            const float x = r.position[0], y = r.position[1], z = r.position[2];
            EXPECT_TRUE(x >= 0.5f - 1e-3f && y >= 0.5f - 1e-3f && x + y <= 3.0f + 1e-3f)
                << "outside the triangle: " << x << " " << y;
            low += std::fabs(z - 1.0f) < 1e-3f;
            high += std::fabs(z - 2.5f) < 1e-3f;
        }
        if (mask_pin == 0) {
            EXPECT_EQ(low + high, 200);
            EXPECT_GT(low, 40);   // both triangles, about evenly by their equal areas
            EXPECT_GT(high, 40);
        } else {
            EXPECT_EQ(low, 200);
        }
    }
    // A slot without an uploaded model emits from the emitter's position.
    model.uploaded = false;
    sim().particles_emitters_data.clear();
    init_GPU_particles_pool(*ctx_);
    gp().burst_status.clear();
    Particles_Emitter_Data& e = add_emitter();
    e.part_emission_type = Particle_Emission_Type::From_Polygons;
    e.part_polygons_model_index = 1;
    e.part_emitter_burst = true;
    e.part_emission_burst_size = 10;
    simulate_GPU_particles(ctx_.get());
    for (const Record& r : live()) EXPECT_NEAR(r.position[2], 2.0f, 1e-4f);
}

TEST_F(Particle_Step, MaskShapesDecideWhereParticlesStart) {
    sim().uniforms_distance_ops_particles = {sphere_op(8, 8, 8, 2)};
    for (uint8_t condition : {uint8_t(Particle_Emission_Condition::Inside_Masking_Shape),
                              uint8_t(Particle_Emission_Condition::Outside_Masking_Shape)}) {
        const bool inside = condition == uint8_t(Particle_Emission_Condition::Inside_Masking_Shape);
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_emission_type = Particle_Emission_Type::Box;
        e.part_emission_box_size[0] = e.part_emission_box_size[1] = e.part_emission_box_size[2] = 1.0f;
        e.part_emission_cond = condition;
        e.start_shape = 0;
        e.num_shapes = 1;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 100;
        simulate_GPU_particles(ctx_.get());
        const std::vector<Record> particles = live();
        EXPECT_GT(particles.size(), 20u) << int(condition);
        for (const Record& r : particles) {
            const float d = std::hypot(r.position[0] - 2, r.position[1] - 2, r.position[2] - 2);
            if (inside) {
                EXPECT_LE(d, 0.5f + 1e-3f);
            } else {
                EXPECT_GE(d, 0.5f - 1e-3f);
            }
        }
    }
}

// The fluid-speed conditions: with the fluid at 0.1 velocity units (2.5
// units a second) everywhere, an emitter asking for more than 1 unit a
// second emits all its particles and one asking for less emits none.
TEST_F(Particle_Step, FluidSpeedConditionsGateTheEmission) {
    const float flow[4] = {0.1f, 0, 0, 0};
    gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Velocity)].current_handle), 0, GL_RGBA, GL_FLOAT, flow);
    struct Case {
        Particle_Emission_Condition condition;
        size_t emitted;
    };
    for (const Case& c : {Case{Particle_Emission_Condition::Velocity_Higher_Than, 30},
                          Case{Particle_Emission_Condition::Velocity_Lower_Than, 0}}) {
        sim().particles_emitters_data.clear();
        init_GPU_particles_pool(*ctx_);
        gp().burst_status.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_emission_cond = uint8_t(c.condition);
        e.part_emission_velocity_ref = 1;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 30;
        simulate_GPU_particles(ctx_.get());
        EXPECT_EQ(live().size(), c.emitted) << int(c.condition);
    }
}

// The cone spread arrives in radians: every velocity lies within 30 degrees
// of the cone's direction, and the spread is used, not shrunk to a sliver.
TEST_F(Particle_Step, ConeSpreadIsInRadians) {
    Particles_Emitter_Data& e = add_emitter();
    e.part_initial_velocity_type = uint8_t(Particles_Initial_Velocity_Type::Velocity_Cone);
    e.part_cone_direction[2] = 1;
    e.part_cone_spread = float(30 * M_PI / 180);
    e.part_emit_min = e.part_emit_max = 1;
    e.part_speed_scale = 1;
    e.part_emitter_burst = true;
    e.part_emission_burst_size = 200;
    simulate_GPU_particles(ctx_.get());
    float widest = 0;
    for (const Record& r : live()) {
        const std::array<float, 3> v = velocity(r);
        const float angle = std::acos(std::clamp(v[2] / norm(Vec3{v[0], v[1], v[2]}), -1.0f, 1.0f)) * float(180 / M_PI);
        EXPECT_LE(angle, 30.5f);
        widest = std::max(widest, angle);
    }
    EXPECT_GT(widest, 20.0f);
}

// The cone's ellipsoid distribution: at rounding 1 the velocities' tips lie
// on a sphere (every particle as fast), at 0 on a flat front (every particle
// as fast along the axis), in between on an ellipsoid cap whose axial
// semi-axis is the rounding times the lateral one.
TEST_F(Particle_Step, ConeRoundingShapesTheVelocityFront) {
    for (float rounding : {1.0f, 0.5f, 0.0f}) {
        Particles_Emitter_Data& e = only_emitter();
        e.part_initial_velocity_type = uint8_t(Particles_Initial_Velocity_Type::Velocity_Cone);
        e.part_cone_direction[2] = 1;
        e.part_cone_spread = float(60 * M_PI / 180);
        e.part_cone_rounding = rounding;
        e.part_cone_filled = 1;   // the whole cone, from its axis to its rim
        e.part_emit_min = e.part_emit_max = 2;
        e.part_speed_scale = 1;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 200;
        do_GPU_particles_spawn(*ctx_);
        float slowest = 1e9f, fastest = 0;
        for (const Record& r : live()) {
            const std::array<float, 3> v = velocity(r);
            const float lateral = std::hypot(v[0], v[1]) / 2;   // sin of the angle off the axis
            const float cos_t = std::sqrt(std::max(0.0f, 1 - lateral * lateral));
            EXPECT_NEAR(v[2], 2 * (1 - rounding * (1 - cos_t)), 0.01f) << rounding;
            const float speed = norm(Vec3{v[0], v[1], v[2]});
            slowest = std::min(slowest, speed);
            fastest = std::max(fastest, speed);
        }
        // Along the axis every front moves at the emission speed; at the rim
        // (60 degrees off it) by the ellipsoid's shape.
        const float rim = 2 * std::hypot(1 - rounding * 0.5f, std::sqrt(0.75f));
        EXPECT_NEAR(slowest, 2.0f, 0.02f) << rounding;
        EXPECT_NEAR(fastest, rim, 0.05f) << rounding;
    }
}

// The emission styles: clumped particles gather within the clump's radius
// around one point per clump, entangled ones line up along a string between
// two points, and the regular style spreads each particle over the whole
// shape. The density packs a clump onto its centre; the localized force
// gives a clump's particles one velocity.
TEST_F(Particle_Step, EmissionStylesGatherParticlesInClumpsAndStrings) {
    using S = Particle_Emission_Style;
    struct Case {
        const char* name;
        S style;
        float density, cluster_size, coherent;
        float spread_max, spread_min;   // the largest distance between two particles of a clump
        float off_line_max;             // of a string's particles from the line through its ends
        bool one_velocity;              // within a clump or string
    };
    const Case cases[] = {
        {"regular: all over the box", S::Regular, 0.5f, 0, 0, 9, 1.2f, 9, false},
        {"clumped: within the clump's diameter", S::Clumped, 0, 0, 0, 0.3f, 0.1f, 9, false},
        {"clumped at full density: on the centre", S::Clumped, 1, 0, 0, 2e-3f, 0, 9, false},
        {"clumped, the force localized: one velocity", S::Clumped, 0, 0, 1, 0.3f, 0.1f, 9, true},
        {"regular ignores the localized force", S::Regular, 0.5f, 0, 1, 9, 1.2f, 9, false},
        {"entangled: on a string", S::Entangled, 0, 0, 0, 9, 0.05f, 2e-3f, false},
        {"entangled, thick: around the string", S::Entangled, 0, 0.2f, 0, 9, 0.05f, 9, false},
    };
    constexpr uint32_t members = 16;
    for (const Case& c : cases) {
        Particles_Emitter_Data& e = only_emitter();
        e.part_emission_type = Particle_Emission_Type::Box;
        e.part_emission_box_size[0] = e.part_emission_box_size[1] = e.part_emission_box_size[2] = 1.5f;
        e.part_emission_style = uint8_t(c.style);
        e.part_style_clumped_count = e.part_style_entangled_count = int32_t(members);
        e.part_style_clumped_size = 10;  // a tenth of the shape's size: a radius of 0.15
        e.part_emission_density = 100 * c.density;
        e.part_emission_cluster_size = c.cluster_size;
        e.particles_force_rnd_coherent = c.coherent;
        e.part_initial_velocity_type = uint8_t(Particles_Initial_Velocity_Type::Velocity_Cone);
        e.part_cone_direction[2] = 1;
        e.part_cone_spread = float(M_PI / 2);
        e.part_emit_min = 1;
        e.part_emit_max = 2;
        e.part_speed_scale = 1;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 4 * members;
        do_GPU_particles_spawn(*ctx_);
        std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 4 * members) << c.name;
        std::vector<std::vector<const Record*>> groups(4);
        for (const Record& r : particles) {
            ASSERT_LT(r.id / members, 4u) << c.name;
            groups[r.id / members].push_back(&r);
        }
        float widest = 0, off_line = 0;
        bool one_velocity = true;
        for (const auto& g : groups) {
            ASSERT_EQ(g.size(), members) << c.name;
            const Record* first = g[0];
            const Record* last = g[0];
            for (const Record* r : g) {
                if (r->id < first->id) first = r;
                if (r->id > last->id) last = r;
                for (const Record* q : g)
                    widest = std::max(widest, norm(Vec3{r->position[0] - q->position[0], r->position[1] - q->position[1],
                                                        r->position[2] - q->position[2]}));
                one_velocity = one_velocity && r->velocity_xy == g[0]->velocity_xy &&
                               low_half(r->velocityz_fuel) == low_half(g[0]->velocityz_fuel);
            }
            // Distance of each particle from the line through the string's first and last particle.
            Vec3 axis{last->position[0] - first->position[0], last->position[1] - first->position[1],
                      last->position[2] - first->position[2]};
            const float length = norm(axis);
            for (const Record* r : g) {
                const Vec3 d{r->position[0] - first->position[0], r->position[1] - first->position[1],
                             r->position[2] - first->position[2]};
                const Vec3 x{d[1] * axis[2] - d[2] * axis[1], d[2] * axis[0] - d[0] * axis[2],
                             d[0] * axis[1] - d[1] * axis[0]};
                off_line = std::max(off_line, length > 0 ? norm(x) / length : norm(d));
            }
        }
        EXPECT_LE(widest, c.spread_max + 1e-4f) << c.name;
        EXPECT_GE(widest, c.spread_min) << c.name;
        EXPECT_LE(off_line, c.off_line_max) << c.name;
        EXPECT_EQ(one_velocity, c.one_velocity) << c.name;
    }
}

// The embers' chance marks that share of the spawned particles as embers
// (the ones that fade what they carry).
TEST_F(Particle_Step, EmberChanceMarksThatShareOfTheParticles) {
    for (float chance : {0.0f, 25.0f, 100.0f}) {
        Particles_Emitter_Data& e = only_emitter();
        e.particles_fading_probability = chance;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 2000;
        do_GPU_particles_spawn(*ctx_);
        std::vector<Record> particles = live();
        ASSERT_EQ(particles.size(), 2000u);
        size_t embers = 0;
        for (const Record& r : particles) embers += (r.words[4] >> 12) & 1u;
        EXPECT_NEAR(double(embers) / 2000.0, chance * 0.01, 0.04) << chance;
    }
}

// The position-based temperature follows a noise of the particle's place:
// particles started at one point share one temperature, another point gets
// another, and the noise speed makes the same point change with the time
// (at speed 0 it stays).
TEST_F(Particle_Step, PositionBasedTemperatureIsANoiseOfThePlace) {
    auto temperature_at = [&](float x, double time, float speed) {
        sim().simulation_time = time;
        Particles_Emitter_Data& e = only_emitter();
        for (float* p : {e.position, e.previous_position, e.penultimate_position}) p[0] = x;
        e.particles_initial_temperature_type = uint8_t(Particle_Initial_Temperature_Type::Position_Based);
        e.part_inject_temperature_min = 0;
        e.part_inject_temperature_max = 1000;
        e.part_inject_temperature_ramp = -1;
        e.particles_noise_frequency = 1.3f;
        e.particles_noise_speed = speed;
        e.part_emitter_burst = true;
        e.part_emission_burst_size = 8;
        do_GPU_particles_spawn(*ctx_);
        std::vector<Record> particles = live();
        EXPECT_EQ(particles.size(), 8u);
        float lo = 1e9f, hi = -1e9f;
        for (const Record& r : particles) {
            lo = std::min(lo, low_half(r.words[6]));
            hi = std::max(hi, low_half(r.words[6]));
        }
        EXPECT_LT(hi - lo, 1.0f) << "one point, one temperature";
        return lo;
    };
    const float here = temperature_at(1.2f, 0, 0);
    EXPECT_NEAR(temperature_at(1.2f, 3, 0), here, 1.0f) << "a still noise keeps its value";
    float farthest = 0;
    for (float x : {1.6f, 2.0f, 2.4f, 2.8f}) farthest = std::max(farthest, std::fabs(temperature_at(x, 0, 0) - here));
    EXPECT_GT(farthest, 30.0f) << "the noise varies over the box";
    EXPECT_GT(std::fabs(temperature_at(1.2f, 3, 1) - here), 30.0f) << "an animated noise moves on";
}

// The first five emitters own gradient rows and flag bits; later ones have
// none. Nine emitters also outgrow the emitter buffer of eight records.
TEST_F(Particle_Step, GradientFlagsForTheFirstFiveEmitters) {
    for (int k = 0; k < 9; k++) {
        Particles_Emitter_Data& e = add_emitter();
        e.has_initial_color_gradient = true;
        e.has_color_over_life_gradient = k % 2 == 0;
    }
    sim().uniforms_gradients.gradient_flags = 3u | (1u << 31);   // smoke, fire and a bit beyond the emitters
    simulate_GPU_particles(ctx_.get());
    uint32_t expected = 3u | (1u << 31);
    for (int k = 0; k < 5; k++) expected |= (128u << k) | (k % 2 == 0 ? 4u << k : 0u);
    EXPECT_EQ(sim().uniforms_gradients.gradient_flags, expected);
    // Turning a gradient off clears its bit again.
    sim().particles_emitters_data[2].has_initial_color_gradient = false;
    simulate_GPU_particles(ctx_.get());
    EXPECT_EQ(sim().uniforms_gradients.gradient_flags, expected & ~(128u << 2));
    EXPECT_EQ(gp().emitter_cnt, 9);
}

TEST_F(Particle_Step, NothingIsSpawnedBeyondTheShapeStackLimit) {
    Particles_Emitter_Data& e = add_emitter();
    e.part_emitter_burst = true;
    e.part_emission_burst_size = 5;
    sim().uniforms_distance_ops_particles_max_depth = 22;
    simulate_GPU_particles(ctx_.get());
    EXPECT_EQ(live().size(), 0u);
    EXPECT_EQ(gp().compact_infinite_new_particle_counter, 5);   // counted all the same
}

TEST_F(Particle_Step, MovesByVelocityTimesTheStep) {
    add_emitter();
    place({1, 1, 1}, {6, -3, 1.5f});
    do_GPU_particles_physics(*ctx_);
    std::vector<Record> p = live();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].position[0], 1.1f, 1e-4);
    EXPECT_NEAR(p[0].position[1], 0.95f, 1e-4);
    EXPECT_NEAR(p[0].position[2], 1.025f, 1e-4);
    EXPECT_FLOAT_EQ(p[0].previous_position[0], 1.0f);
    EXPECT_NEAR(p[0].current_lifetime, 1.0 / 60, 1e-6);
}

// The step writes back only the words of a record it moves: a moving
// particle (damped, so that its velocity changes) and a frozen one come out
// with their colours, amounts, mass, id and padding as they were, bit for
// bit, and their place, previous place, age and velocity as the step makes
// them.
TEST_F(Particle_Step, TheStepKeepsTheWordsItDoesNotMove) {
    const struct {
        const char* name;
        bool frozen;
        float x;  // the place after the step: 1 + 6 / 60 x 0.5^(1 / 60) moving
    } cases[] = {{"moving", false, 1.0988514f}, {"frozen", true, 1.0f}};
    for (const auto& c : cases) {
        sim().particles_emitters_data.clear();
        add_emitter().part_velocity_damping = 50;
        place({1, 1, 1}, {6, -3, 1.5f});
        Record r{};
        gl::glGetNamedBufferSubData(gp().ssbo, 0, 96, &r);
        r.previous_position[0] = 7;                                              // a place the step replaces
        for (int k = 0; k < 4; k++) r.words[k] = 0x9E3779B9u * uint32_t(k + 1);  // the colours
        r.words[5] = 0x3C003C00u;                                                // smoke and flames
        r.id = 0xC0FFEE;
        for (uint32_t& w : r.pad) w = 0xDEADBEEFu;
        if (c.frozen) r.words[4] |= 1u << 15;
        gl::glNamedBufferSubData(gp().ssbo, 0, 96, &r);
        do_GPU_particles_physics(*ctx_);
        std::vector<Record> after = live();
        ASSERT_EQ(after.size(), 1u) << c.name;
        const Record& a = after[0];
        for (int k : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(a.words[k], r.words[k]) << c.name << ", word " << k;
        EXPECT_EQ(a.size_timeoffset, r.size_timeoffset) << c.name;
        EXPECT_EQ(a.lifetime, r.lifetime) << c.name;
        EXPECT_EQ(a.mass_physics, r.mass_physics) << c.name;
        EXPECT_EQ(a.id, r.id) << c.name;
        for (int k = 0; k < 3; k++) EXPECT_EQ(a.pad[k], r.pad[k]) << c.name;
        EXPECT_NEAR(a.position[0], c.x, 1e-4) << c.name;
        EXPECT_FLOAT_EQ(a.previous_position[0], 1.0f) << c.name;
        EXPECT_NEAR(a.current_lifetime, 1.0 / 60, 1e-6) << c.name;
        EXPECT_EQ(a.velocity_xy != r.velocity_xy, !c.frozen) << c.name << ": the velocity";
        EXPECT_EQ(a.words[4] & (1u << 15), r.words[4] & (1u << 15)) << c.name << ": the frozen bit";
    }
}

// Trail groups of one step. Following: each element takes the place the
// one ahead of it had, or, by the inertia ramping up towards the tail (down
// with the inverted ramp), goes on along its own velocity (here none); the
// folding's supersamples lie between an element and the one behind it. A
// sphere group puts its particles on the sphere of the leader's size times
// the sphere scale around it, stretched along its velocity by
// 1 + stretch x speed x 0.01 s / size.
TEST_F(Particle_Step, TrailGroupsFollowOrSurroundTheirLeader) {
    using T = Particles_Trail_Type;
    struct Case {
        const char* name;
        T type;
        int group, folding;
        float inertia;
        bool inverted;
        float leader_speed, stretch;
        std::vector<float> x;   // Follow: every slot's x after the step
        float long_axis;        // Sphere: the semi-axis along the velocity
    };
    const Case cases[] = {
        {"follow", T::Follow, 4, 1, 0, false, 6, 0, {1.1f, 1.0f, 0.9f, 0.8f}, 0},
        {"inertia ramping to the tail", T::Follow, 4, 1, 1, false, 6, 0, {1.1f, 1.0f - 0.1f / 3, 0.9f - 0.2f / 3, 0.7f}, 0},
        {"inverted ramp", T::Follow, 4, 1, 1, true, 6, 0, {1.1f, 1.0f - 0.2f / 3, 0.9f - 0.1f / 3, 0.8f}, 0},
        {"supersampled twice", T::Follow, 4, 2, 0, false, 6, 0, {1.1f, 1.0f, 1.05f, 0.95f}, 0},
        {"sphere at rest", T::Sphere, 8, 1, 0, false, 0, 1, {}, 1},
        {"sphere moving, unstretched", T::Sphere, 8, 1, 0, false, 6, 0, {}, 1},
        {"sphere moving, stretched", T::Sphere, 8, 1, 0, false, 6, 1, {}, 1.6f},
    };
    add_emitter();
    gp().pool_size = 256;   // the first slots of the pool are enough
    Particles_Data& pd = sim().particles_data;
    pd.part_trail_sphere_radius = 10;   // a sphere ten times the particles' size of 0.1
    for (const Case& c : cases) {
        pd.part_trail_group = c.group;
        pd.part_trail_folding = c.folding;
        pd.part_trail_type = c.type;
        pd.part_trail_inertia = c.inertia;
        pd.part_trail_inverted_ramp = c.inverted ? 1.0f : 0.0f;
        pd.part_trail_sphere_stretch = c.stretch;
        std::vector<Record> pool(size_t(gp().pool_size));
        for (Record& r : pool) r.lifetime = -1;
        for (int k = 0; k < c.group; k++) {
            Record& r = pool[size_t(k)];
            r.position[0] = r.previous_position[0] = 1.0f - 0.1f * float(k);
            r.position[1] = r.position[2] = r.previous_position[1] = r.previous_position[2] = 1;
            r.size_timeoffset = halves(0.1f, 0);
            r.velocity_xy = halves(k == 0 ? c.leader_speed : 0, 0);
            r.velocityz_fuel = halves(0, 0);
            r.lifetime = 10;
            r.words[4] = 1u << 13;
            r.mass_physics = halves(1, 1);
        }
        gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        mark_particle_slots_written(gp(), 0, int64_t(pool.size()));
        update_per_emitter_parameters(*ctx_);
        do_GPU_particles_physics(*ctx_);
        gl::glFinish();
        gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(c.group * 96), pool.data());
        const Vec3 leader{pool[0].position[0], pool[0].position[1], pool[0].position[2]};
        EXPECT_NEAR(leader[0], 1 + c.leader_speed / 60, 1e-4f) << c.name;
        for (int k = 1; k < c.group; k++) {
            const Record& r = pool[size_t(k)];
            EXPECT_NEAR(r.current_lifetime, pool[0].current_lifetime, 1e-6f) << c.name;
            if (c.type == T::Follow) {
                EXPECT_NEAR(r.position[0], c.x[size_t(k)], 1e-4f) << c.name << " slot " << k;
                continue;
            }
            // On the ellipsoid of semi-axes (long_axis, 1, 1) around the leader.
            const Vec3 d{(r.position[0] - leader[0]) / c.long_axis, r.position[1] - leader[1], r.position[2] - leader[2]};
            EXPECT_NEAR(norm(d), 1.0f, 2e-3f) << c.name << " slot " << k;
        }
        if (c.type == T::Sphere) {
            float widest = 0, closest = 1e9f;
            for (int k = 1; k < c.group; k++) {
                widest = std::max(widest, std::fabs(pool[size_t(k)].position[0] - leader[0]));
                for (int m = 1; m < k; m++)
                    closest = std::min(closest, norm(Vec3{pool[size_t(k)].position[0] - pool[size_t(m)].position[0],
                                                          pool[size_t(k)].position[1] - pool[size_t(m)].position[1],
                                                          pool[size_t(k)].position[2] - pool[size_t(m)].position[2]}));
            }
            EXPECT_GT(widest, 0.75f * c.long_axis) << c.name;   // reaching out along the velocity
            EXPECT_GT(closest, 0.5f) << c.name;                 // spread over the sphere
        }
    }
}

TEST_F(Particle_Step, GravityAndDampingChangeTheVelocity) {
    Particles_Emitter_Data& e = add_emitter();
    e.part_gravity_intensity = 1;
    place({2, 2, 3}, {0, 0, 0});
    for (int i = 0; i < 6; i++) do_GPU_particles_physics(*ctx_);
    EXPECT_NEAR(velocity(live()[0])[2], -9.81 * 6 / 60, 0.01);

    e.part_gravity_intensity = 0;
    e.part_velocity_damping = 50;  // half the velocity lost per second
    place({2, 2, 2}, {4, 0, 0});
    for (int i = 0; i < 60; i++) do_GPU_particles_physics(*ctx_);
    EXPECT_NEAR(velocity(live()[0])[0], 2.0, 0.02);
}

TEST_F(Particle_Step, DiesAtTheEndOfItsLife) {
    Particles_Emitter_Data& e = add_emitter();
    e.particles_min_lifetime = e.particles_max_lifetime = 0.1f;
    e.part_emitter_burst = true;
    e.part_emission_burst_size = 3;
    simulate_GPU_particles(ctx_.get());   // spawned and aged one step
    ASSERT_EQ(live().size(), 3u);
    for (int i = 0; i < 4; i++) do_GPU_particles_physics(*ctx_);
    EXPECT_EQ(live().size(), 3u);   // 5/60 s old
    for (int i = 0; i < 2; i++) do_GPU_particles_physics(*ctx_);
    EXPECT_EQ(live().size(), 0u);   // 7/60 s old
}

TEST_F(Particle_Step, DomainBoxBouncesStopsOrKills) {
    struct Case {
        uint8_t ground;
        float bounciness;
        bool alive;
        float vz_sign;   // of the velocity after the step
    };
    const Case cases[] = {{3, 1.0f, true, 1}, {2, 0.0f, true, 0}, {1, 0.0f, false, 0}, {0, 0.0f, true, -1}};
    for (const Case& c : cases) {
        Particles_Emitter_Data& e = add_emitter();
        e.part_ground_type = c.ground;
        place({2, 2, 0.01f}, {0, 0, -3}, c.bounciness);
        do_GPU_particles_physics(*ctx_);
        std::vector<Record> p = live();
        ASSERT_EQ(p.size(), c.alive ? 1u : 0u) << int(c.ground);
        if (c.alive) {
            float vz = velocity(p[0])[2];
            if (c.vz_sign > 0) {
                EXPECT_NEAR(vz, 3.0f, 0.01f);
            } else if (c.vz_sign == 0) {
                EXPECT_EQ(vz, 0.0f);
            } else {
                EXPECT_LT(p[0].position[2], 0.0f);   // ignored: leaves the box
            }
            if (c.ground >= 2) {
                EXPECT_GE(p[0].position[2], 0.0f);
            }
        }
        sim().particles_emitters_data.clear();
    }
}

TEST_F(Particle_Step, BouncesOffAnAnimatedModel) {
    add_emitter();
    // A model filling the lower half of the box (z < 2 units), at rest.
    std::vector<float> sdf(16 * 16 * 16 * 4);
    for (int z = 0; z < 16; z++)
        for (int i = 0; i < 16 * 16; i++) sdf[(size_t(z) * 256 + i) * 4 + 3] = float(z) - 7.5f;
    gl::glTextureSubImage3D(GLuint(ctx_->textures[int(TN::Animation_SDF_Velocity0)].current_handle), 0, 0, 0, 0, 16,
                            16, 16, GL_RGBA, GL_FLOAT, sdf.data());
    Model model;
    model.uploaded = true;
    sim().models[0] = &model;
    place({2, 2, 2.02f}, {0, 0, -3}, 1.0f);
    do_GPU_particles_physics(*ctx_);
    sim().models[0] = nullptr;
    std::vector<Record> p = live();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_GT(velocity(p[0])[2], 2.5f);
    EXPECT_GE(p[0].position[2], 1.95f);
}

// A force acting everywhere with weight 1 (the constant weighting, smoke and
// temperature ranges wide open), centred at grid voxel (8, 8, 8), the middle
// of the box.
Force open_force(int32_t type) {
    Force f{};
    f.rot[3] = 1;
    f.pos[0] = f.pos[1] = f.pos[2] = 8;
    f.scale = 1;
    f.type = type;
    f.params[3] = f.params[4] = 1;   // falloff: 1 inside and out
    f.params[5] = f.params[6] = 1;
    f.weighting_params[1] = halves(0, 1);       // speed 0, constant 1
    f.weighting_params[2] = halves(0, 60000);   // smoke range
    f.weighting_params[3] = halves(0, 60000);   // temperature range
    return f;
}

// A force moves a resting particle in its direction: a strength is m/s^2
// (world units a second squared), so a strength of 25 adds 25/60 units a
// second in one step.
TEST_F(Particle_Step, ForcesPushInTheirDirection) {
    struct Case {
        const char* name;
        Force force;
        std::array<float, 3> at;     // world units
        std::array<float, 3> dir;    // expected push
    };
    Force point = open_force(0);
    point.params[0] = 25;   // away from its centre
    Force line = open_force(1);
    line.params[0] = 25;    // along its axis (z)
    line.params[8] = -1;   // an endless line
    Force noise_free = open_force(2);   // a noise force of amplitude 0: only its constant part, along x
    noise_free.params[3] = 0;
    noise_free.params[4] = 25;
    noise_free.params[5] = noise_free.params[6] = 0;
    const Case cases[] = {
        {"point", point, {3, 2, 2}, {1, 0, 0}},
        {"point below", point, {2, 2, 1}, {0, 0, -1}},
        {"line", line, {2.5f, 2, 2}, {0, 0, 1}},
        {"noise constant", noise_free, {1, 1, 1}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        add_emitter();
        sim().uniforms_particles_forces = {c.force};
        place(c.at, {0, 0, 0});
        do_GPU_particles_physics(*ctx_);
        const std::array<float, 3> v = velocity(live()[0]);
        for (int a = 0; a < 3; a++) EXPECT_NEAR(v[size_t(a)], c.dir[size_t(a)] * 25.0f / 60.0f, 0.01f) << c.name << " axis " << a;
    }
    // Without forces nothing pushes.
    sim().uniforms_particles_forces.clear();
    place({3, 2, 2}, {0, 0, 0});
    do_GPU_particles_physics(*ctx_);
    EXPECT_EQ(velocity(live()[0])[0], 0.0f);
}

// The particle's own record shapes its motion: the mass multiplies gravity,
// the physics amount is the share of its own motion it keeps against the
// fluid's, the emitter's tightness turns forces into velocities, and forces
// weigh the particle by the temperature it carries.
TEST_F(Particle_Step, MassPhysicsTightnessAndCarriedHeatShapeTheMotion) {
    // The fluid moves along +y at 0.01 velocity units: 0.25 units a second.
    const float flow[4] = {0, 0.01f, 0, 0};
    gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Velocity)].current_handle), 0, GL_RGBA, GL_FLOAT, flow);
    Force push = open_force(2);   // a constant push along +x of 25 m/s^2
    push.params[3] = 0;
    push.params[4] = 25;
    push.params[5] = push.params[6] = 0;
    Force hot_only = push;        // the same, for particles of 1,000 K to 60,000 K only
    hot_only.weighting_params[3] = halves(1000 * 0.00025f, 60000 * 0.00025f);
    struct Case {
        const char* name;
        float gravity, mass, physics, connected, tightness, temperature;
        std::vector<Force> forces;
        std::array<float, 3> v;   // after one step
    };
    const float g = 9.81f / 60;
    const Case cases[] = {
        {"full mass falls", 1, 1, 1, 0, 0, 0, {}, {0, 0, -g}},
        {"half mass falls half as fast", 1, 0.5f, 1, 0, 0, 0, {}, {0, 0, -0.5f * g}},
        {"physics 0 follows the flow", 0, 1, 0, 1, 0, 0, {}, {0, 0.25f, 0}},
        {"physics 1 ignores the flow", 0, 1, 1, 1, 0, 0, {}, {0, 0, 0}},
        {"physics 0.75 takes a quarter of it", 0, 1, 0.75f, 1, 0, 0, {}, {0, 0.0625f, 0}},
        {"loose force accelerates", 0, 1, 1, 0, 0, 0, {push}, {25.0f / 60, 0, 0}},
        {"tight force is the velocity", 0, 1, 1, 0, 100, 0, {push}, {25, 0, 0}},
        {"cold particle outside the range", 0, 1, 1, 0, 0, 0, {hot_only}, {0, 0, 0}},
        {"hot particle inside the range", 0, 1, 1, 0, 0, 2000, {hot_only}, {25.0f / 60, 0, 0}},
    };
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_gravity_intensity = c.gravity;
        e.part_tightness = c.tightness;
        sim().particles_data.part_simulation_connected = c.connected;
        sim().uniforms_particles_forces = c.forces;
        place({2, 2, 2}, {0, 0, 0}, 0, c.mass, c.physics, c.temperature);
        do_GPU_particles_physics(*ctx_);
        const std::array<float, 3> v = velocity(live()[0]);
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(v[size_t(a)], c.v[size_t(a)], 0.01f + 0.002f * std::fabs(c.v[size_t(a)])) << c.name << " axis " << a;
    }
}

// A particle collider sphere of radius 2 voxels (0.5 units) centred at
// (2, 2, 1) units: a falling particle never enters it and comes to rest on
// its top; with full bounciness it bounces back up.
TEST_F(Particle_Step, AColliderSphereKeepsParticlesOut) {
    sim().uniforms_distance_ops_colliders = {sphere_op(8, 8, 4, 2)};
    Uniforms_Colliders& colliders = sim().collision_uniforms;
    colliders.colliderCount = 1;
    colliders.collider[0].num_shapes = 1;
    colliders.collider[0].collider_active = 1;
    colliders.collider[0].velocity_transfer_particle = 1;
    colliders.collider[0].flags = 8u | 32u;   // collides, with particles

    add_emitter();
    place({2, 2, 2}, {0, 0, -3});
    for (int i = 0; i < 60; i++) {
        do_GPU_particles_physics(*ctx_);
        const Record r = live()[0];
        const float dz = r.position[2] - 1.0f;
        EXPECT_GE(std::hypot(r.position[0] - 2.0f, r.position[1] - 2.0f, dz), 0.5f - 1e-3f) << "step " << i;
    }
    EXPECT_NEAR(live()[0].position[2], 1.5f, 0.01f);
    EXPECT_NEAR(velocity(live()[0])[2], 0.0f, 0.01f);

    place({2, 2, 1.53f}, {0, 0, -3}, 1.0f);
    do_GPU_particles_physics(*ctx_);
    EXPECT_NEAR(velocity(live()[0])[2], 3.0f, 0.02f);

    // A collider that only shapes the volume lets particles through.
    colliders.collider[0].flags = 8u | 16u;
    place({2, 2, 1.53f}, {0, 0, -3});
    for (int i = 0; i < 10; i++) do_GPU_particles_physics(*ctx_);
    EXPECT_LT(live()[0].position[2], 1.2f);
}

// A frozen particle stays where it is until the fluid's speed at it or the
// forces' push on it exceed the emitter's minimums, or (where the emitter
// says so) it touches a particle collider or lies in the emitter's mask; a
// paused one does not age meanwhile.
TEST_F(Particle_Step, FrozenParticlesWaitForWhatSetsThemFree) {
    constexpr int32_t PAUSE = 256, ON_COLLISION = 512, ON_MASK = 1024;
    Force push = open_force(2);   // a constant push along +x
    push.params[3] = 0;
    push.params[5] = push.params[6] = 0;
    struct Case {
        const char* name;
        float flow;                   // the fluid's speed along +y, world units a second
        float min_fluid, min_force;   // the emitter's unfreeze minimums
        float force;                  // the push, world units a second squared
        int32_t flags;
        bool collider, mask_here;     // a collider sphere at the particle; the emitter's mask there (else away)
        bool freed;
    };
    const Case cases[] = {
        {"still and unpushed", 0, 0, 0, 0, 0, false, false, false},
        {"paused", 0, 0, 0, 0, PAUSE, false, false, false},
        {"a flow faster than the minimum", 0.25f, 0.2f, 5, 0, 0, false, false, true},
        {"a flow slower than the minimum", 0.25f, 0.3f, 5, 0, 0, false, false, false},
        {"a push beyond the minimum", 0, 5, 2, 3, 0, false, false, true},
        {"a push under the minimum", 0, 5, 4, 3, 0, false, false, false},
        {"touching a collider, freed by collisions", 0, 5, 5, 0, ON_COLLISION, true, false, true},
        {"touching a collider, not freed by collisions", 0, 5, 5, 0, 0, true, false, false},
        {"in its mask, freed by the mask", 0, 5, 5, 0, ON_MASK, false, true, true},
        {"out of its mask", 0, 5, 5, 0, ON_MASK, false, false, false},
        {"paused, then freed by the flow", 0.25f, 0.2f, 5, 0, PAUSE, false, false, true},
    };
    for (const Case& c : cases) {
        const float flow[4] = {0, c.flow / 25.0f, 0, 0};   // velocity texels are world units / units_scale (25)
        gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Velocity)].current_handle), 0, GL_RGBA, GL_FLOAT, flow);
        push.params[4] = c.force;
        sim().uniforms_particles_forces.clear();
        if (c.force > 0) sim().uniforms_particles_forces = {push};
        Uniforms_Colliders& colliders = sim().collision_uniforms;
        colliders = {};
        sim().uniforms_distance_ops_colliders = {sphere_op(8, 8, 8, 2)};
        if (c.collider) {
            colliders.colliderCount = 1;
            colliders.collider[0].num_shapes = 1;
            colliders.collider[0].collider_active = 1;
            colliders.collider[0].flags = 8u | 32u;
        }
        sim().uniforms_distance_ops_particles = {c.mask_here ? sphere_op(8, 8, 8, 2) : sphere_op(2, 2, 2, 1)};
        sim().particles_emitters_data.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_unfreeze_min_simulation_force = c.min_fluid;
        e.part_unfreeze_min_particles_force = c.min_force;
        e.flags = c.flags;
        e.num_shapes = 1;
        place({2, 2, 2}, {0, 0, 0});
        std::vector<Record> pool(size_t(gp().pool_size));
        gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        pool[0].words[4] |= 1u << 15;   // frozen
        gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        mark_particle_slots_written(gp(), 0, int64_t(pool.size()));

        do_GPU_particles_physics(*ctx_);
        const Record r = live()[0];
        EXPECT_EQ((r.words[4] >> 15) & 1u, c.freed ? 0u : 1u) << c.name;
        const bool paused = (c.flags & PAUSE) != 0 && !c.freed;
        EXPECT_NEAR(r.current_lifetime, paused ? 0.0f : 1.0f / 60, 1e-6f) << c.name;
        if (!c.freed) {
            EXPECT_EQ(r.position[0], 2.0f) << c.name;
        }
    }
}

// The physics leaves out the unfreezing while no slot may hold a frozen
// particle: frozen particles spawned into a pool that had none are still set
// free by a flow beyond their minimum, and a pool written from outside or
// emptied again says whether it may hold one.
TEST_F(Particle_Step, TheUnfreezingRunsOnceFrozenParticlesMayBeThere) {
    const float flow[4] = {0, 0.25f / 25.0f, 0, 0};  // 0.25 world units a second along +y
    gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Velocity)].current_handle), 0, GL_RGBA, GL_FLOAT, flow);
    auto unfreezing = [&] {
        const std::string& defines = ctx_->specializations.current[size_t(PT::Particles_Physics_2)];
        return defines.find("#define PARTICLE_FROZEN 0\n") == std::string::npos;
    };
    for (bool frozen : {false, true}) {
        Particles_Emitter_Data& e = only_emitter();
        EXPECT_FALSE(gp().may_hold_frozen);
        e.part_emitter_active = true;
        e.part_emission_rate = 600;  // ten a step
        e.part_emission_frozen = frozen;
        e.part_unfreeze_min_simulation_force = 0.2f;
        for (int step = 0; step < 3; step++) simulate_GPU_particles(ctx_.get());
        EXPECT_EQ(gp().may_hold_frozen, frozen);
        EXPECT_EQ(unfreezing(), frozen);
        const std::vector<Record> out = live();
        ASSERT_EQ(out.size(), 30u) << frozen;
        for (const Record& r : out) EXPECT_EQ((r.words[4] >> 15) & 1u, 0u) << "frozen emission " << frozen;
    }
    init_GPU_particles_pool(*ctx_);
    EXPECT_FALSE(gp().may_hold_frozen);
    place({2, 2, 2}, {0, 0, 0});
    EXPECT_TRUE(gp().may_hold_frozen);
    do_GPU_particles_physics(*ctx_);
    EXPECT_TRUE(unfreezing());
}

// Of the bounces on a bouncing floor, the emitter's bounce randomization is
// the share that leave in a random upward direction at the same speed
// instead of straight back up.
TEST_F(Particle_Step, BounceRandomizationSendsThatShareAstray) {
    struct Case {
        float randomization;    // 0 to 1
        float astray_min, astray_max;
    };
    const Case cases[] = {{0, 0, 0}, {0.5f, 0.35f, 0.65f}, {1, 0.9f, 1}};
    for (const Case& c : cases) {
        sim().particles_emitters_data.clear();
        Particles_Emitter_Data& e = add_emitter();
        e.part_ground_type = 3;   // bounce
        e.part_bounce_randomization = 100 * c.randomization;
        place({2, 2, 0.01f}, {0, 0, -3}, 1.0f);
        std::vector<Record> pool(size_t(gp().pool_size));
        gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        const size_t n = std::min<size_t>(pool.size(), 256);
        for (size_t k = 1; k < n; k++) {
            pool[k] = pool[0];
            pool[k].id = uint32_t(k);
        }
        gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
        mark_particle_slots_written(gp(), 0, int64_t(pool.size()));

        do_GPU_particles_physics(*ctx_);
        const std::vector<Record> out = live();
        ASSERT_EQ(out.size(), n);
        size_t astray = 0;
        for (const Record& r : out) {
            const std::array<float, 3> v = velocity(r);
            EXPECT_NEAR(std::hypot(v[0], v[1], v[2]), 3.0f, 0.01f) << c.randomization;
            EXPECT_GE(v[2], 0.0f) << c.randomization;
            astray += v[2] < 2.95f;
        }
        const float share = float(astray) / float(n);
        EXPECT_GE(share, c.astray_min) << c.randomization;
        EXPECT_LE(share, c.astray_max) << c.randomization;
    }
}

// The display size follows the emitter's size curve over the particle's
// life (here a ramp from 1 down to 0).
TEST_F(Particle_Step, SizeFollowsTheSizeCurveOverLife) {
    std::vector<float> ramp(256);
    for (int i = 0; i < 256; i++) ramp[size_t(i)] = 1.0f - float(i) / 255.0f;
    gl::glTextureSubImage2D(GLuint(ctx_->textures[int(TN::Curve_Array_Texture)].current_handle), 0, 0, 3, 256, 1, GL_RED,
                            GL_FLOAT, ramp.data());
    Particles_Emitter_Data& e = add_emitter();
    e.particles_size_curve = 3;
    place({2, 2, 2}, {0, 0, 0});
    std::vector<Record> pool(size_t(gp().pool_size));
    gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
    pool[0].lifetime = 1;
    pool[0].size_timeoffset = halves(0.2f, 0);
    gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
    mark_particle_slots_written(gp(), 0, int64_t(pool.size()));
    struct Sample {
        int steps;
        float display;
    };
    int done = 0;
    for (const Sample& at : {Sample{6, 0.18f}, Sample{30, 0.1f}, Sample{54, 0.02f}}) {
        for (; done < at.steps; done++) do_GPU_particles_physics(*ctx_);
        const Record r = live()[0];
        EXPECT_NEAR(high_half(r.words[7]), at.display, 0.003f) << at.steps;
        EXPECT_NEAR(low_half(r.size_timeoffset), 0.2f, 1e-3f);   // the size itself stays
    }
}

// The physics compiled for the scene's forces and shapes moves the particles
// as the general program does, bit for bit: 2,000 particles spread over the
// box and moving every way (a quarter of them frozen), three steps, for
// noise with and without curl, falloff forces with chaos and mask shapes, a
// vector field, a particle collider with frozen particles that the
// collisions or the emitter's mask set free, and an animated model (the
// others have none in use, and their model textures hold no surface).
TEST_F(Particle_Step, ThePhysicsForTheScenesFeaturesMovesAsTheGeneralProgram) {
    constexpr int32_t ON_COLLISION = 512, ON_MASK = 1024;
    auto noise = [](bool curl, uint32_t octaves) {
        Force f = open_force(2);
        f.params[0] = std::bit_cast<float>(octaves << 24 | 17u);
        f.params[1] = 2.0f;  // lacunarity
        f.params[2] = 0.5f;  // gain
        f.params[3] = 30;    // amplitude
        f.params[7] = 0.4f;  // animation speed
        f.curl_noise = curl ? 1u : 0u;
        return f;
    };
    Force point = open_force(0);
    point.params[0] = 20;
    point.chaos_params[0] = 0.3f;  // chaos scale, speed and intensity
    point.chaos_params[1] = 1.0f;
    point.chaos_params[2] = 0.5f;
    Force masked_line = open_force(1);
    masked_line.params[0] = 15;
    masked_line.params[1] = 8;
    masked_line.params[8] = 6;
    masked_line.start_shapes = 0;
    masked_line.num_shapes = 1;
    Force ring = open_force(3);
    ring.params[0] = 12;
    ring.params[8] = 4;
    Force field = open_force(4);
    field.params[0] = 10;
    field.params[1] = field.params[2] = field.params[3] = 12;
    struct Case {
        const char* name;
        std::vector<Force> forces;
        bool collider;
        int32_t emitter_flags;
        bool model = false;  // an animated model filling the box below z = 1.5 units
    };
    const Case cases[] = {
        {"curl noise", {noise(true, 3)}, false, 0},
        {"noise without curl, falloff forces with chaos and a mask", {noise(false, 2), point, masked_line}, false, 0},
        {"a vector field and a ring", {field, ring}, false, 0},
        {"a particle collider, frozen particles freed by it or the mask", {ring}, true, ON_COLLISION | ON_MASK},
        {"no forces, an animated model", {}, false, 0, true},
    };
    const float flow[4] = {0.004f, -0.002f, 0.003f, 0};
    gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Velocity)].current_handle), 0, GL_RGBA, GL_FLOAT, flow);
    const float field_value[4] = {0.2f, 0.5f, -0.3f, 0};
    gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Vector_Field)].current_handle), 0, GL_RGBA, GL_FLOAT,
                        field_value);
    Model model;
    model.uploaded = true;
    std::vector<float> sdf(16 * 16 * 16 * 4);
    for (int z = 0; z < 16; z++)
        for (int i = 0; i < 16 * 16; i++) sdf[(size_t(z) * 256 + i) * 4 + 3] = float(z) - 5.5f;
    const GLuint model_sdf = GLuint(ctx_->textures[int(TN::Animation_SDF_Velocity0)].current_handle);
    for (const Case& c : cases) {
        sim().models[0] = c.model ? &model : nullptr;
        if (c.model) gl::glTextureSubImage3D(model_sdf, 0, 0, 0, 0, 16, 16, 16, GL_RGBA, GL_FLOAT, sdf.data());
        std::vector<Record> pools[2];
        for (int specialized = 0; specialized < 2; specialized++) {
            set_program_specialization(specialized == 1);
            sim().particles_emitters_data.clear();
            Particles_Emitter_Data& e = add_emitter();
            e.flags = c.emitter_flags;
            e.num_shapes = 1;
            e.part_colliders_repulsion_distance = 0.2f;
            e.part_colliders_repulsion_intensity = 5;
            e.part_bound_type = 3;  // bounce
            e.part_ground_type = 3;
            sim().particles_data.part_simulation_connected = 0.5f;
            sim().uniforms_particles_forces = c.forces;
            sim().uniforms_distance_ops = {sphere_op(6, 8, 8, 4)};
            sim().uniforms_distance_ops_particles = {sphere_op(10, 6, 9, 3)};
            sim().uniforms_distance_ops_colliders = {sphere_op(8, 8, 5, 3)};
            Uniforms_Colliders& colliders = sim().collision_uniforms;
            colliders = {};
            if (c.collider) {
                colliders.colliderCount = 1;
                colliders.collider[0].num_shapes = 1;
                colliders.collider[0].collider_active = 1;
                colliders.collider[0].velocity_transfer_particle = 1;
                colliders.collider[0].flags = 8u | 32u;  // collides, with particles
            }
            place({2, 2, 2}, {0, 0, 0}, 0.5f);
            std::vector<Record> pool(size_t(gp().pool_size));
            gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
            for (uint32_t k = 0; k < 2000; k++) {
                Record& r = pool[k];
                r = pool[0];
                r.id = k;
                const float a = float(k) * 0.618034f, b = float(k) * 0.414214f, d = float(k) * 0.732051f;
                const float u[3] = {a - std::floor(a), b - std::floor(b), d - std::floor(d)};
                for (int i = 0; i < 3; i++) r.position[i] = r.previous_position[i] = 0.1f + 3.8f * u[i];
                r.velocity_xy = halves(2.0f * u[1] - 1.0f, 2.0f * u[2] - 1.0f);
                r.velocityz_fuel = halves(3.0f * u[0] - 1.5f, 0);
                if (k % 4 == 3) r.words[4] |= 1u << 15;  // frozen
            }
            gl::glNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(pool.size() * 96), pool.data());
            mark_particle_slots_written(gp(), 0, int64_t(pool.size()));
            for (int step = 0; step < 3; step++) do_GPU_particles_physics(*ctx_);
            EXPECT_EQ(ctx_->specializations.current[size_t(PT::Particles_Physics_2)].empty(), specialized == 0)
                << c.name;
            pools[specialized] = live();
        }
        set_program_specialization(true);
        sim().models[0] = nullptr;
        ASSERT_EQ(pools[0].size(), pools[1].size()) << c.name;
        ASSERT_GT(pools[0].size(), 1000u) << c.name;
        size_t differ = 0, moved = 0;
        for (size_t i = 0; i < pools[0].size(); i++) {
            differ += std::memcmp(&pools[0][i], &pools[1][i], sizeof(Record)) != 0;
            moved += pools[1][i].position[0] != pools[1][i].previous_position[0];
        }
        EXPECT_EQ(differ, 0u) << c.name;
        EXPECT_GT(moved, pools[1].size() / 2) << c.name;
    }
}

// ---- The live slots the per-group passes visit -------------------------------

// What a run leaves in the pool after each step: the records, the depth
// keys and the head the compaction counted; and the depth sort of the
// keys: its histogram and the slots it lists, bucket by bucket (in slot
// order within a bucket).
struct Pool_State {
    std::vector<uint8_t> records;
    std::vector<int32_t> keys;
    std::vector<uint32_t> histogram;
    std::vector<uint32_t> sorted;
};

// Each case drives the particle step through one way of writing pool slots.
// After every step no live particle (and no depth key) lies outside the
// slots the passes visit, the depth sort lists every keyed slot, and the
// pool and its sort equal, bit for bit, the ones the same steps make with
// the passes over every slot of the pool.
TEST_F(Particle_Step, PassesOverTheLiveSlotsLeaveThePoolAsPassesOverEverySlot) {
    struct Case {
        const char* name;
        int64_t trail_group;
        std::function<void(Particles_Emitter_Data&, int)> step;  // step i of 8
        bool bounded_at_end;                                     // the visited slots end short of the pool's end
    };
    auto emit = [](Particles_Emitter_Data& e, float per_step, float min_life, float max_life) {
        e.part_emitter_active = true;
        e.part_emission_rate = per_step * 60;
        e.particles_min_lifetime = min_life;
        e.particles_max_lifetime = max_life;
        e.part_emission_type = Particle_Emission_Type::Box;
        e.part_emission_box_size[0] = e.part_emission_box_size[1] = e.part_emission_box_size[2] = 1.5f;
    };
    auto simulate = [this] { simulate_GPU_particles(ctx_.get()); };
    const Case cases[] = {
        // The ring of spawns behind the settled slots and the two-block
        // compaction cycle of a 131,072-slot pool: particles die at random
        // ages and the survivors move down.
        {"spawn and compaction", 1,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) emit(e, 3000, 0.02f, 0.1f);
             simulate();
         },
         true},
        // A burst that grows the pool to 262,144 slots, the block size with it,
        // then a pool that shrinks again as the burst dies.
        {"pool resizes", 1,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) {
                 emit(e, 200, 0.02f, 0.05f);
                 e.part_emitter_burst = true;
                 e.part_emission_burst_size = 70000;
             }
             simulate();
         },
         false},
        // More live particles than one block holds: a new cycle's first
        // block leaves the rest of the last cycle's head where it was.
        {"a head past the first block", 1,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) {
                 emit(e, 100, 1.0f, 1.0f);
                 e.part_emitter_burst = true;
                 e.part_emission_burst_size = 70000;
             }
             simulate();
         },
         false},
        // A hard reset (a seek starts from one) in the middle of the run.
        {"reset", 1,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) emit(e, 2000, 0.05f, 0.2f);
             if (i == 4) init_GPU_particles_pool(*ctx_);
             simulate();
         },
         true},
        // Records written into the pool from outside the passes, far apart.
        {"direct writes", 1,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) emit(e, 500, 0.05f, 0.2f);
             if (i == 2) {
                 Record r{};
                 r.position[0] = r.position[1] = r.position[2] = 2;
                 r.lifetime = 10;
                 r.words[4] = 1u << 13;
                 r.mass_physics = halves(1, 1);
                 r.velocity_xy = halves(1, 0);
                 for (int64_t slot : {int64_t(5), int64_t(70000), gp().pool_size - 1}) {
                     gl::glNamedBufferSubData(gp().ssbo, GLintptr(slot * 96), 96, &r);
                     mark_particle_slots_written(gp(), slot, slot + 1);
                 }
             }
             simulate();
         },
         false},
        // Trails of four slots a particle, the followers behind their leader.
        {"trails", 4,
         [&](Particles_Emitter_Data& e, int i) {
             if (i == 0) emit(e, 1000, 0.05f, 0.2f);
             simulate();
         },
         true},
    };

    // One run of a case: the pool after each step.
    auto run = [&](const Case& c, bool every_slot) {
        sim().particles_data.part_trail_group = c.trail_group;
        Particles_Emitter_Data& e = only_emitter();
        if (gp().pool_size != 131072) resize_GPU_particles_pool(*ctx_, 131072);
        gp().compact_actual_block_size = 65536;
        init_GPU_particles_pool(*ctx_);
        std::vector<Pool_State> states;
        for (int i = 0; i < 8; i++) {
            gp().visit_every_slot = every_slot;
            c.step(e, i);
            gp().visit_every_slot = false;
            gl::glFinish();
            Pool_State s;
            const int64_t n = gp().pool_size;
            s.records.resize(size_t(n) * 96);
            s.keys.resize(size_t(n));
            gl::glGetNamedBufferSubData(gp().ssbo, 0, GLsizeiptr(s.records.size()), s.records.data());
            gl::glGetNamedBufferSubData(gp().ssbo_limited, 0, GLsizeiptr(n * 4), s.keys.data());
            gp().visit_every_slot = every_slot;
            for (uint32_t b : {gp().ssbo_indirect, gp().ssbo_indices, gp().ssbo_indices2})
                gl::glClearNamedBufferData(b, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
            do_GPU_particles_sort(*ctx_);
            gp().visit_every_slot = false;
            gl::glFinish();
            s.histogram.resize(256);
            gl::glGetNamedBufferSubData(gp().ssbo_indices2, 0, 256 * 4, s.histogram.data());
            int64_t counted = 0;
            for (uint32_t h : s.histogram) counted += h;
            const int64_t keyed = std::count_if(s.keys.begin(), s.keys.end(), [](int32_t k) { return k >= 0; });
            EXPECT_EQ(counted, keyed) << c.name << " step " << i << ": keyed slots the sort missed";
            std::vector<uint32_t> indices(256 + size_t(counted));
            gl::glGetNamedBufferSubData(gp().ssbo_indices, 0, GLsizeiptr(indices.size() * 4), indices.data());
            int64_t misplaced = 0;
            for (size_t b = 0; b < 256; b++) {
                // After the scatter a bucket's start has moved to its end.
                const size_t end = 256 + size_t(indices[b]), start = end - s.histogram[b];
                if (start < 256 || end > indices.size()) {
                    misplaced++;
                    continue;
                }
                std::vector<uint32_t> bucket(indices.begin() + ptrdiff_t(start), indices.begin() + ptrdiff_t(end));
                misplaced += !std::is_sorted(bucket.begin(), bucket.end());
                for (uint32_t slot : bucket)
                    misplaced += slot >= uint32_t(n) || std::min(s.keys[slot], 255) != int32_t(b);
                s.sorted.insert(s.sorted.end(), bucket.begin(), bucket.end());
            }
            EXPECT_EQ(misplaced, 0) << c.name << " step " << i
                                    << ": slots sorted into another bucket or out of pool order";
            if (!every_slot) {
                const int64_t head = int64_t(mapped_counters(gp())[1]) * std::max<int64_t>(1, gp().compact_group_size);
                EXPECT_LE(head, gp().live_head_limit) << c.name << " step " << i;
                int64_t outside = 0, keyed = 0, live = 0;
                for (int64_t slot = 0; slot < n; slot++) {
                    float lifetime;
                    std::memcpy(&lifetime, &s.records[size_t(slot) * 96 + 28], 4);
                    const bool visited = slot < head || (slot >= gp().live_span_begin && slot < gp().live_span_end);
                    live += lifetime > 0;
                    outside += lifetime > 0 && !visited;
                    keyed += s.keys[size_t(slot)] != -1 && !visited;
                }
                EXPECT_GT(live, 0) << c.name << " step " << i;
                EXPECT_EQ(outside, 0) << c.name << " step " << i << ": live particles outside the visited slots";
                EXPECT_EQ(keyed, 0) << c.name << " step " << i << ": depth keys outside the visited slots";
            }
            states.push_back(std::move(s));
        }
        return states;
    };

    for (const Case& c : cases) {
        const std::vector<Pool_State> bounded = run(c, false);
        const int64_t visited = std::max<int64_t>(0, gp().live_span_end - gp().live_span_begin);
        if (c.bounded_at_end) {
            EXPECT_LT(visited, gp().pool_size / 2) << c.name;
        }
        const std::vector<Pool_State> whole = run(c, true);
        ASSERT_EQ(bounded.size(), whole.size());
        for (size_t i = 0; i < bounded.size(); i++) {
            EXPECT_TRUE(bounded[i].records == whole[i].records) << c.name << " step " << i << ": records differ";
            EXPECT_TRUE(bounded[i].keys == whole[i].keys) << c.name << " step " << i << ": depth keys differ";
            EXPECT_TRUE(bounded[i].histogram == whole[i].histogram) << c.name << " step " << i << ": histograms differ";
            EXPECT_TRUE(bounded[i].sorted == whole[i].sorted) << c.name << " step " << i << ": sorted slots differ";
        }
    }
}

// ---- Collider and particle injection into the lighting mips ------------------

// An 8^3 grid and its 4^3 first mip, a collider sphere of radius 2 voxels
// at grid (4, 4, 4) that emits light and casts shadows, and particle light
// in grid voxel (0, 0, 0).
class Mip_Injection : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        const PT pass[] = {PT::Mip_Inject_Colliders_2};
        ctx_ = context_with_programs(sources_, pass);
        ctx_->textures[size_t(TN::Mip0)] = make_texture_chain(TN::Mip0, IF::RGBA16F, 4, 4, 4, true, AM::Clamp, false, 1);
        for (int i = 0; i < 4; i++) {
            for (TN name : {TN(int(TN::Animation_SDF_Velocity0) + i), TN(int(TN::Animation_Mask0) + i)})
                ctx_->textures[size_t(name)] = make_texture_chain(name, IF::RGBA16F, 8, 8, 8, true, AM::Clamp, false, 1);
            const float far[4] = {0, 0, 0, 100};
            gl::glClearTexImage(GLuint(ctx_->textures[int(TN::Animation_SDF_Velocity0) + i].current_handle), 0, GL_RGBA,
                                GL_FLOAT, far);
        }
        Simulation_Context& s = ctx_->sim_ctx;
        for (uint32_t* b : {&s.ssbo_distance_fields, &s.ssbo_distance_fields_collider, &s.ssbo_particles})
            *b = create_storage_buffer(4096);
        s.num_voxels[0] = s.num_voxels[1] = s.num_voxels[2] = 8;
        GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
        std::vector<uint32_t> accumulation(8 * 8 * 8 * 5, 0);
        // Red 8 (section 0, in 1/65,536ths) in voxel (0, 0, 0): 1 over its block of eight.
        accumulation[0] = 8 * 65536;
        gp.ssbo_accumulation = create_storage_buffer(int64_t(accumulation.size() * 4));
        gl::glNamedBufferSubData(gp.ssbo_accumulation, 0, GLsizeiptr(accumulation.size() * 4), accumulation.data());
        gp.ssbo_accumulation_size[0] = gp.ssbo_accumulation_size[1] = gp.ssbo_accumulation_size[2] = 8;

        s.uniforms_distance_ops_colliders = {sphere_op(4, 4, 4, 2)};
        s.collision_uniforms.colliderCount = 1;
        Uniforms_Advect_Collider& c = s.collision_uniforms.collider[0];
        c.num_shapes = 1;
        c.collider_active = 1;
        c.collider_emissive[0] = 1;
        c.collider_emissive[1] = 0.5f;
        c.collider_emissive[2] = 0.25f;
        c.flags = 4u | 2u;   // emits light, casts shadows
        s.capture_data.shapes_cast_shadows = true;
        ctx_->shading_ctx.has_shading = true;
        ctx_->shading_ctx.shapes_shadowing_intensity = 100;
        ctx_->shading_ctx.shadowing_intensity = 100;
        s.particles_data.has_particles = true;
        s.particles_contribution_to_scattering = 0.5f;
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        for (Texture_Swap_Chain& c : ctx_->textures)
            if (c.handle_storage_variant.tag != 0) delete_texture_chain(c);
        Simulation_Context& s = ctx_->sim_ctx;
        for (uint32_t b : {s.ssbo_distance_fields, s.ssbo_distance_fields_collider, s.ssbo_particles,
                           ctx_->gpu_particles_ctx.ssbo_accumulation})
            gl::glDeleteBuffers(1, &b);
        fini_programs(*ctx_);
    }
    // Runs the pass on a first mip filled with (0.1, 0.1, 0.1, 0.2) and reads it back.
    std::vector<std::array<float, 4>> run(bool no_shape_emission, bool no_particle_scattering) {
        const float fill[4] = {0.1f, 0.1f, 0.1f, 0.2f};
        const GLuint mip = GLuint(ctx_->textures[size_t(TN::Mip0)].current_handle);
        gl::glClearTexImage(mip, 0, GL_RGBA, GL_FLOAT, fill);
        do_mip_inject_colliders(*ctx_, no_shape_emission, no_particle_scattering, nullptr);
        gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<std::array<float, 4>> out(64);
        gl::glGetTextureImage(mip, 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * 16), out.data());
        return out;
    }
    static const std::array<float, 4>& at(const std::vector<std::array<float, 4>>& m, int x, int y, int z) {
        return m[size_t((z * 4 + y) * 4 + x)];
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(Mip_Injection, ShapesEmitAndShadowAndParticlesScatter) {
    // Block (2, 2, 2): centre (5, 5, 5), 0.27 voxels inside the sphere.
    const float coverage = 0.5f - 0.5f * (std::sqrt(3.0f) - 2.0f);
    struct Case {
        bool no_shapes, no_particles;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        const std::vector<std::array<float, 4>> m = run(c.no_shapes, c.no_particles);
        const float emitted = c.no_shapes ? 0.0f : coverage;
        const std::array<float, 4>& lit = at(m, 2, 2, 2);
        EXPECT_NEAR(lit[0], 0.1f + emitted, 2e-3f) << c.no_shapes;
        EXPECT_NEAR(lit[1], 0.1f + 0.5f * emitted, 2e-3f);
        EXPECT_NEAR(lit[2], 0.1f + 0.25f * emitted, 2e-3f);
        EXPECT_NEAR(lit[3], coverage, 2e-3f);   // the shadow is cast either way
        // The particles' light in block (0, 0, 0), half of it scattered.
        const std::array<float, 4>& particle = at(m, 0, 0, 0);
        EXPECT_NEAR(particle[0], c.no_particles ? 0.1f : 0.6f, 2e-3f) << c.no_particles;
        EXPECT_NEAR(particle[1], 0.1f, 1e-3f);
        EXPECT_NEAR(particle[3], 0.2f, 1e-3f);
        // Far from both: unchanged.
        const std::array<float, 4>& far = at(m, 3, 0, 0);
        EXPECT_NEAR(far[0], 0.1f, 1e-3f);
        EXPECT_NEAR(far[3], 0.2f, 1e-3f);
    }
    // A collider neither emitting nor casting shadows leaves the mip alone.
    ctx_->sim_ctx.collision_uniforms.collider[0].flags = 8u;
    EXPECT_NEAR(at(run(false, true), 2, 2, 2)[0], 0.1f, 1e-3f);
}

// The shadow a collider casts into the scattering mip scales with both the
// shapes' and the volume's shadowing intensity: none at 0 %, the shape's
// whole coverage at 100 % of both; one that casts no shadow adds none.
TEST_F(Mip_Injection, ShapeShadowFollowsTheShadowingIntensities) {
    const float coverage = 0.5f - 0.5f * (std::sqrt(3.0f) - 2.0f);   // block (2, 2, 2)
    struct Case {
        const char* name;
        float shadowing, shapes_shadowing;   // percent
        uint32_t flags;
        float alpha;                          // the block's density after the pass (0.2 before)
    };
    const Case cases[] = {
        {"no volume shadows", 0, 100, 2u, 0.2f},
        {"half the volume shadows", 50, 100, 2u, 0.5f * coverage},
        {"full shadows", 100, 100, 2u, coverage},
        {"half the shape shadows", 100, 50, 2u, 0.5f * coverage},
        {"a collider that casts none", 100, 100, 4u, 0.2f},
    };
    for (const Case& c : cases) {
        ctx_->shading_ctx.shadowing_intensity = c.shadowing;
        ctx_->shading_ctx.shapes_shadowing_intensity = c.shapes_shadowing;
        ctx_->sim_ctx.collision_uniforms.collider[0].flags = c.flags;
        const std::vector<std::array<float, 4>> m = run(false, true);
        EXPECT_NEAR(at(m, 2, 2, 2)[3], c.alpha, 2e-3f) << c.name;
        EXPECT_NEAR(at(m, 3, 0, 0)[3], 0.2f, 1e-3f) << c.name << ": far from the shape";
    }
}

}  // namespace


namespace {

// The programs of the projection and of the particle step all have their
// sources built in (the program tests compile every such program).
TEST(StepPrograms, SourcesAreBuiltIn) {
    std::set<std::string> present;
    for (const base::Embedded_File& f : builtin_shader_sources()) present.insert(f.path);
    const PT programs[] = {
        PT::Workgroup_Collision_Mask, PT::Prepare_Collision, PT::Prepare_Collisions_Boundaries, PT::Divergence,
        PT::Hourglass_Filter, PT::Gradient, PT::Restrict_2x2x2, PT::Prolongate_Single, PT::Iterate_Corner_Collision,
        PT::Iterate_Corner_Collision_SOR, PT::Residual_Corner_Collision, PT::Iterate_Vertex_Collision,
        PT::Iterate_Vertex_Collision_SOR, PT::Residual_Vertex_Collision, PT::Set, PT::Correct,
        PT::Shapes_Particles_Collisions_2, PT::Shapes_Particles_Collisions_16, PT::Particles_Spawn_2,
        PT::Particles_Spawn_16, PT::Particles_Physics_2, PT::Particles_Physics_16, PT::Particles_Injection_Init,
        PT::Particles_Injection_Update, PT::Particles_Injection_Update_Substeps, PT::Particles_Injection_Inject,
        PT::Particles_Injection_Color_Update, PT::Particles_Shadow_Injection_Update_Substeps,
    };
    for (PT t : programs) {
        const auto* c = std::get_if<Program_Compute>(&program_table()[size_t(t)]);
        ASSERT_NE(c, nullptr) << program_type_name(t);
        EXPECT_TRUE(present.contains(c->filename_compute)) << program_type_name(t);
    }
}


}  // namespace
