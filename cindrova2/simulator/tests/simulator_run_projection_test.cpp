#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_projection.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

// ---- Rules ---------------------------------------------------------------------

TEST(ProjectionRules, MultigridDepthFollowsTheGrid) {
    struct Case {
        int64_t n[3];
        int depth;
    };
    const Case cases[] = {
        {{24, 24, 24}, 0},    {{16, 16, 16}, 1},    {{32, 32, 32}, 2},    {{64, 64, 64}, 2},
        {{128, 128, 128}, 2}, {{256, 256, 256}, 3}, {{512, 512, 512}, 4}, {{128, 128, 24}, 0},
        {{96, 96, 96}, 2},    {{192, 192, 192}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(multigrid_depth(c.n), c.depth) << c.n[0] << " " << c.n[1] << " " << c.n[2];
}

TEST(ProjectionRules, HourglassStrengthsBeforeAndAfter) {
    // The set-up sends the percentage as a fraction: 100 % all before, 150 %
    // split into 75 % before and 75 % after, 200 % a full filter on each side.
    EXPECT_EQ(hourglass_intro_strength(1.0f), 1.0f);
    EXPECT_EQ(hourglass_outro_strength(1.0f), 0);
    EXPECT_EQ(hourglass_intro_strength(1.5f), 0.75f);
    EXPECT_EQ(hourglass_outro_strength(1.5f), 0.75f);
    EXPECT_EQ(hourglass_intro_strength(2.0f), 1.0f);
    EXPECT_EQ(hourglass_outro_strength(2.0f), 1.0f);
    EXPECT_EQ(hourglass_intro_strength(0.5f), 0.5f);
    EXPECT_EQ(hourglass_outro_strength(0.5f), 0);
    EXPECT_EQ(hourglass_intro_strength(0), 0);
    EXPECT_EQ(hourglass_outro_strength(0), 0);
}

// Work-group ranges of levels narrower than 16 voxels with closed walls end at
// 0 instead of wrapping to 4 billion.
TEST(ProjectionRules, WorkgroupRangeNeverWrapsBelowZero) {
    struct Case {
        uint32_t extent, plus, minus, upper;
    };
    const Case cases[] = {{64, 0, 0, 4}, {64, 1, 1, 2}, {16, 1, 0, 0}, {16, 1, 1, 0}, {8, 1, 1, 0}, {8, 0, 0, 0}, {32, 1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(workgroup_range_upper(c.extent, c.plus, c.minus), c.upper) << c.extent << " " << c.plus << c.minus;
}

TEST(ProjectionRules, RecipeProgramsByTypeAndWeight) {
    EXPECT_EQ(recipe_program(0, 1.0), PT::Iterate_Corner_Collision_SOR);
    EXPECT_EQ(recipe_program(0, 0.999), PT::Iterate_Corner_Collision);
    EXPECT_EQ(recipe_program(1, 1.0), PT::Iterate_Vertex_Collision_SOR);
    EXPECT_EQ(recipe_program(1, 0.5), PT::Iterate_Vertex_Collision);
    EXPECT_EQ(recipe_program(0, std::numeric_limits<double>::quiet_NaN()), PT::Iterate_Corner_Collision_SOR);
}

TEST(ProjectionRules, WallMaskAndIterationCount) {
    Simulation_Context sim;
    EXPECT_EQ(wall_mask(sim), 0u);
    sim.blocking_floor = true;
    sim.blocking_plus_y = true;
    EXPECT_EQ(wall_mask(sim), 0b100001u);
    sim.blocking_minus_x = true;
    EXPECT_EQ(wall_mask(sim), 0b100101u);

    sim.projection_iterations = 5;
    EXPECT_EQ(projection_iteration_count(sim), 5);
    std::vector<Multigrid_Node> a{{0, Projection_Iteration_Type::Corner, 1, 1.0}};
    std::vector<std::span<Multigrid_Node>> blocks{a, a, a};
    sim.projection_recipe = blocks;
    EXPECT_EQ(projection_iteration_count(sim), 3);   // three blocks whatever projection_iterations says
}

// The collision pass has work only with a model in a slot or an active
// volume collider that has shapes; anything less leaves every voxel open.
TEST(ProjectionRules, AnythingCollidesOnlyWithAModelOrAnActiveVolumeCollider) {
    const uint32_t volume = 1u << uint32_t(Advect_Collider_Flags::DO_COLLISIONS) |
                            1u << uint32_t(Advect_Collider_Flags::VOLUME_COLLIDER);
    const uint32_t particles_only = 1u << uint32_t(Advect_Collider_Flags::DO_COLLISIONS) |
                                    1u << uint32_t(Advect_Collider_Flags::PARTICLE_COLLIDER);
    struct Case {
        const char* name;
        int model_slot;      // -1: none
        bool uploaded;
        int count;           // colliderCount
        int index;           // the collider set below (-1: none)
        float active;
        uint32_t flags;
        int shapes;
        bool collides;
    } cases[] = {
        {"nothing", -1, false, 0, -1, 0, 0, 0, false},
        {"a model in slot 2", 2, true, 0, -1, 0, 0, 0, true},
        {"a model not yet uploaded", 1, false, 0, -1, 0, 0, 0, false},
        {"an active volume collider", -1, false, 1, 0, 1, volume, 3, true},
        {"the last of eight colliders", -1, false, 8, 7, 1, volume, 1, true},
        {"a collider past the count", -1, false, 2, 3, 1, volume, 1, false},
        {"a count above eight", -1, false, 9, 0, 1, volume, 1, true},
        {"an inactive collider", -1, false, 1, 0, 0, volume, 3, false},
        {"a particle-only collider", -1, false, 1, 0, 1, particles_only, 3, false},
        {"a collider without shapes", -1, false, 1, 0, 1, volume, 0, false},
    };
    for (const Case& c : cases) {
        Simulation_Context sim;
        Model model;
        model.uploaded = c.uploaded;
        if (c.model_slot >= 0) sim.models[c.model_slot] = &model;
        sim.collision_uniforms.colliderCount = c.count;
        if (c.index >= 0) {
            Uniforms_Advect_Collider& k = sim.collision_uniforms.collider[c.index];
            k.collider_active = c.active;
            k.flags = c.flags;
            k.num_shapes = c.shapes;
        }
        EXPECT_EQ(anything_collides(sim), c.collides) << c.name;
    }
}

// ---- GPU -------------------------------------------------------------------------

constexpr PT PROJECTION_PROGRAMS[] = {
    PT::Workgroup_Collision_Mask, PT::Prepare_Collision, PT::Prepare_Collisions_Boundaries, PT::Divergence,
    PT::Hourglass_Filter, PT::Gradient, PT::Restrict_2x2x2, PT::Prolongate_Single, PT::Iterate_Corner_Collision,
    PT::Iterate_Corner_Collision_SOR, PT::Residual_Corner_Collision, PT::Iterate_Vertex_Collision,
    PT::Iterate_Vertex_Collision_SOR, PT::Residual_Vertex_Collision, PT::Set, PT::Correct,
};

void close_every_wall(Simulation_Context& s) {
    s.blocking_floor = s.blocking_ceiling = true;
    s.blocking_minus_x = s.blocking_plus_x = true;
    s.blocking_minus_y = s.blocking_plus_y = true;
}

void open_every_wall(Simulation_Context& s) {
    s.blocking_floor = s.blocking_ceiling = false;
    s.blocking_minus_x = s.blocking_plus_x = false;
    s.blocking_minus_y = s.blocking_plus_y = false;
}

// Every wall closed, none, or only the floor and the minus walls.
enum Walls { Closed, Open, Half_Open };
void set_walls(Simulation_Context& s, Walls walls) {
    close_every_wall(s);
    if (walls == Open) s.blocking_floor = s.blocking_minus_x = s.blocking_minus_y = false;
    if (walls != Closed) s.blocking_ceiling = s.blocking_plus_x = s.blocking_plus_y = false;
}

class Projection : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        for (Program& p : ctx_->programs) p = std::monostate{};
        for (PT t : PROJECTION_PROGRAMS) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        init_programs(*ctx_, false);
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        for (Texture_Swap_Chain& c : ctx_->textures)
            if (c.handle_storage_variant.tag != 0) delete_texture_chain(c);
        fini_programs(*ctx_);
    }

    void make(TN name, IF format, uint32_t size, int count, bool linear = true) {
        const uint32_t n[3] = {size, size, size};
        make(name, format, n, count, linear);
    }
    void make(TN name, IF format, const uint32_t n[3], int count, bool linear = true) {
        Texture_Swap_Chain& c = ctx_->textures[size_t(name)];
        if (c.handle_storage_variant.tag != 0) delete_texture_chain(c);
        c = make_texture_chain(name, format, n[0], n[1], n[2], linear, AM::Clamp, false, count);
    }

    // The projection's textures for an n^3 grid, all open and at rest.
    // A 64^3 grid with these walls and the solve tests' settings.
    void solver_grid(Walls walls, uint32_t n = 64) {
        const uint32_t box[3] = {n, n, n};
        solver_grid(walls, box);
    }
    void solver_grid(Walls walls, const uint32_t n[3]) {
        make_grid(n);
        Simulation_Context& s = ctx_->sim_ctx;
        set_walls(s, walls);
        s.multigrid_iterations = 2;
        s.solve_iterations = 8;
        s.smooth_omega = 1.2f;
        s.solve_omega = 1.7f;
        s.sor_iterations = 2;
        s.correction_iterations = 2;
    }

    // The solve and the corrected velocity of the rough field on an n^3 grid
    // with these walls, with the programs' variants or the general programs alone.
    void solve_rough_field(Walls walls, uint32_t n, bool variants, std::vector<float>& pressure,
                           std::vector<float>& velocity) {
        set_program_specialization(variants);
        solver_grid(walls, n);
        rough_field();
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, true, true);
        do_multigrid(*ctx_);
        pressure = read(TN::Pressure, 1);
        do_gradient(*ctx_);
        velocity = read(TN::Velocity, 4);
    }

    // Two solves agree bit for bit, and the solve is not mostly zero.
    static void expect_same_solve(const std::vector<float>& a, const std::vector<float>& b, const char* name) {
        ASSERT_EQ(a.size(), b.size()) << name;
        size_t differ = 0, nonzero = 0;
        for (size_t i = 0; i < a.size(); i++) {
            differ += std::memcmp(&a[i], &b[i], sizeof(float)) != 0;
            nonzero += a[i] != 0.0f;
        }
        EXPECT_EQ(differ, 0u) << name;
        EXPECT_GT(nonzero, a.size() / 2) << name;
    }

    void make_grid(uint32_t n) {
        const uint32_t box[3] = {n, n, n};
        make_grid(box);
    }
    // A grid of n[0] x n[1] x n[2] voxels, its levels halving each extent.
    void make_grid(const uint32_t n[3]) {
        n_ = int(n[0]);
        Simulation_Context& s = ctx_->sim_ctx;
        for (int a = 0; a < 3; a++) s.num_voxels[a] = n[a];
        auto shifted = [&](uint32_t divisor, uint32_t out[3]) {
            for (int a = 0; a < 3; a++) out[a] = std::max(1u, n[a] / divisor);
            return out;
        };
        uint32_t m[3];
        make(TN::Velocity, IF::RGBA16F, n, 2);
        make(TN::Pressure, IF::R16F, n, 2);
        make(TN::Pressure_Accumulate, IF::R16F, n, 1);
        make(TN::Divergence, IF::R16F, n, 1);
        make(TN::Extra_Divergence, IF::R16F, n, 1);
        const TN xs[] = {TN::X1, TN::X2, TN::X3, TN::X4};
        const TN bs[] = {TN::B1, TN::B2, TN::B3, TN::B4};
        const TN cs[] = {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4};
        // Collision voxels start open, as the hard reset leaves them.
        const uint8_t open = 0xFF;
        for (int l = 0; l < 5; l++) {
            make(cs[l], IF::R8UI, shifted(1u << l, m), 1, false);
            gl::glClearTexImage(GLuint(ctx_->textures[size_t(cs[l])].current_handle), 0, GL_RED_INTEGER,
                                GL_UNSIGNED_BYTE, &open);
        }
        for (int l = 0; l < 4; l++) {
            make(xs[l], IF::R16F, shifted(2u << l, m), 2);
            make(bs[l], IF::R16F, shifted(2u << l, m), 1);
        }
        make(TN::Workgroup_Mask_8, IF::R32UI, shifted(8, m), 1, false);
        make(TN::Workgroup_Mask_16, IF::R32UI, shifted(16, m), 1, false);
        make(TN::JFA_8x8x8_Combined_Collision_Mask, IF::R8, 1, 1);
        for (int i = 0; i < 4; i++) {
            make(TN(int(TN::Animation_SDF_Velocity0) + i), IF::RGBA16F, n, 1);
            fill(TN(int(TN::Animation_SDF_Velocity0) + i), [](int, int, int) { return std::array<float, 4>{0, 0, 0, 17}; });
            make(TN(int(TN::Animation_Mask0) + i), IF::RGBA8, 8, 1);
        }
        for (TN t : {TN::Pressure, TN::Pressure_Accumulate, TN::Divergence, TN::Extra_Divergence})
            for (int k = 0; k < (t == TN::Pressure ? 2 : 1); k++) clear_texture_chain(ctx_->textures[size_t(t)], k);
        s.timestep = 60;
        s.multigrid_iterations = 1;
        s.solve_iterations = 8;
        s.sor_iterations = 0;
        s.correction_iterations = 0;
        s.smooth_omega = 0.8f;
        s.solve_omega = 0.8f;
        s.sor_omega = 1.8f;
        s.projection_iterations = 1;
        s.models[0] = nullptr;
    }

    // The finest collision level as bytes.
    std::vector<uint8_t> collision0() {
        gl::glFinish();
        const Texture_Swap_Chain& c = ctx_->textures[size_t(TN::Collision0)];
        std::vector<uint8_t> bytes(size_t(c.w) * c.h * c.d);
        gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GLsizei(bytes.size()),
                              bytes.data());
        return bytes;
    }

    // A model voxelised into slot 0 with `inside` (grid voxels) solid and at
    // rest, as the voxeliser leaves the slot's distance texture.
    template <typename F>
    void model_in_slot0(F inside) {
        model_.uploaded = true;
        ctx_->sim_ctx.models[0] = &model_;
        fill(TN::Animation_SDF_Velocity0, [&](int x, int y, int z) {
            return std::array<float, 4>{0, 0, 0, inside(x, y, z) ? -1.0f : 1.0f};
        });
    }

    // A model in slot 0 solid in a box by the minus-y wall and the floor
    // (of a 64^3 grid), with the voxeliser's tile mask: the 8^3 tiles the
    // model's solid voxels lie in.
    void box_collider_in_slot0() {
        auto inside = [](int x, int y, int z) { return x >= 40 && x <= 47 && y >= 6 && y <= 13 && z < 20; };
        model_in_slot0(inside);
        make(TN::JFA_8x8x8_Combined_Collision_Mask, IF::R8, 8, 1);
        fill(TN::JFA_8x8x8_Combined_Collision_Mask, [&](int x, int y, int z) {
            bool any = false;
            for (int i = 0; i < 512; i++) any = any || inside(8 * x + i % 8, 8 * y + i / 8 % 8, 8 * z + i / 64);
            return std::array<float, 4>{any ? 1.0f : 0.0f, 0, 0, 0};
        });
    }

    template <typename F>
    void fill(TN name, F f) {
        const Texture_Swap_Chain& c = ctx_->textures[size_t(name)];
        std::vector<float> data(size_t(c.w) * c.h * c.d * 4);
        for (uint32_t z = 0; z < c.d; z++)
            for (uint32_t y = 0; y < c.h; y++)
                for (uint32_t x = 0; x < c.w; x++) {
                    auto v = f(int(x), int(y), int(z));
                    for (int k = 0; k < 4; k++) data[((size_t(z) * c.h + y) * c.w + x) * 4 + k] = v[k];
                }
        gl::glTextureSubImage3D(GLuint(c.current_handle), 0, 0, 0, 0, GLsizei(c.w), GLsizei(c.h), GLsizei(c.d),
                                GL_RGBA, GL_FLOAT, data.data());
    }

    std::vector<float> read(TN name, int components) {
        gl::glFinish();
        const Texture_Swap_Chain& c = ctx_->textures[size_t(name)];
        return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(c.current_handle),
                                             components == 1 ? GL_RED : GL_RGBA,
                                             size_t(c.w) * c.h * c.d * size_t(components));
    }

    size_t at(int x, int y, int z) const { return (size_t(z) * n_ + y) * n_ + x; }

    // The root mean square of the velocity's divergence over the fluid voxels.
    double divergence_rms() {
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, false, false);
        std::vector<float> d = read(TN::Divergence, 1);
        double sum = 0;
        for (float v : d) sum += double(v) * v;
        return std::sqrt(sum / double(d.size()));
    }

    // A smooth divergent field: the gradient of a Gaussian bump in the middle.
    void divergent_field() {
        const double c = (n_ - 1) / 2.0, w = n_ / 6.0;
        fill(TN::Velocity, [&](int x, int y, int z) {
            double dx = x - c, dy = y - c, dz = z - c;
            double g = std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * w * w));
            return std::array<float, 4>{float(dx * g / w), float(dy * g / w), float(dz * g / w), 0.0f};
        });
    }

    // A field with structure at every scale (a fixed pseudo-random sequence).
    void rough_field() {
        uint32_t seed = 12345;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24) - 0.5f;
        };
        fill(TN::Velocity, [&](int, int, int) { return std::array<float, 4>{next(), next(), next(), 0}; });
    }

    // The rms of b - A x on the finest level, as the residual pass leaves it
    // beside the pressure.
    double residual_rms() {
        do_projection_residual(*ctx_, TN::Pressure, TN::Divergence, TN::Collision0, TN::Pressure, 0);
        gl::glFinish();
        const Handle next = get_texture_chain_handle(ctx_->textures[size_t(TN::Pressure)], 1);
        std::vector<float> r =
            sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(next), GL_RED, size_t(n_) * n_ * n_);
        double sum = 0;
        for (float v : r) sum += double(v) * v;
        return std::sqrt(sum / double(r.size()));
    }

    // The divergence left after one projection with the current settings.
    double projected_divergence() {
        divergent_field();
        do_pressure_projection(ctx_.get());
        return divergence_rms();
    }

    sim_test::Source_Table sources_;
    Model model_;
    std::unique_ptr<Context> ctx_;
    int n_ = 0;
};

// With nothing to collide the finest level comes out wholly open, whatever
// the previous step left there, and the velocity is left alone; a model in
// a slot (the control) still marks its voxels solid and lends them its
// velocity.
TEST_F(Projection, CollisionPassOpensEveryVoxelWhenNothingCollides) {
    auto inside = [](int x, int y, int z) { return x >= 4 && x <= 7 && y >= 6 && y <= 9 && z >= 3 && z <= 12; };
    for (bool model : {false, true}) {
        make_grid(16);
        const uint8_t solid = 0;
        gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Collision0)].current_handle), 0, GL_RED_INTEGER,
                            GL_UNSIGNED_BYTE, &solid);
        fill(TN::Velocity, [](int x, int y, int z) { return std::array<float, 4>{0.5f, float(x - y) / 16, float(z) / 16, 0}; });
        if (model) model_in_slot0(inside);
        ASSERT_EQ(anything_collides(ctx_->sim_ctx), model);
        const std::vector<float> before = read(TN::Velocity, 4);
        do_prepare_collision(*ctx_);
        const std::vector<uint8_t> c = collision0();
        const std::vector<float> v = read(TN::Velocity, 4);
        size_t solids = 0;
        for (int z = 0; z < n_; z++)
            for (int y = 0; y < n_; y++)
                for (int x = 0; x < n_; x++) {
                    const size_t i = at(x, y, z);
                    const bool in = model && inside(x, y, z);
                    solids += c[i] == 0;
                    ASSERT_EQ(c[i], in ? 0 : 255) << model << " at " << x << " " << y << " " << z;
                    for (int k = 0; k < 4; k++)
                        ASSERT_EQ(v[i * 4 + k], in ? 0.0f : before[i * 4 + k]) << model << " at " << x << " " << y << " " << z;
                }
        EXPECT_EQ(solids, model ? size_t(4 * 4 * 10) : 0u) << model;
    }
}

TEST_F(Projection, EverySolverStepReducesTheDivergence) {
    make_grid(32);
    Simulation_Context& s = ctx_->sim_ctx;
    divergent_field();
    const double before = divergence_rms();
    ASSERT_GT(before, 0.01);

    // One plain smoothing sweep through a recipe.
    std::vector<Multigrid_Node> one{{0, Projection_Iteration_Type::Corner, 1, 0.8}};
    std::vector<std::span<Multigrid_Node>> one_block{one};
    s.projection_recipe = one_block;
    const double smoothed = projected_divergence();

    // The fixed V-cycle.
    s.projection_recipe = {};
    s.multigrid_iterations = 2;
    s.smooth_omega = 1.2f;
    s.solve_omega = 1.7f;
    s.sor_iterations = 2;
    s.correction_iterations = 2;
    const double cycled = projected_divergence();

    // A recipe that descends to level 2 and climbs back, run twice.
    std::vector<Multigrid_Node> v{{0, Projection_Iteration_Type::Corner, 2, 1.2},
                                  {1, Projection_Iteration_Type::Corner, 2, 1.2},
                                  {2, Projection_Iteration_Type::Corner, 16, 1.7},
                                  {1, Projection_Iteration_Type::Corner, 2, 1.2},
                                  {0, Projection_Iteration_Type::Vertex, 4, 1.5}};
    std::vector<std::span<Multigrid_Node>> two_blocks{v, v};
    s.projection_recipe = two_blocks;
    const double recipe = projected_divergence();

    EXPECT_LT(smoothed, 0.99 * before);   // one sweep from rest moves little, but downhill
    EXPECT_LT(cycled, 0.2 * before);
    EXPECT_LT(cycled, 0.5 * smoothed);
    EXPECT_LT(recipe, 0.2 * before);
    EXPECT_LT(recipe, 0.5 * smoothed);
    // Every debug group the passes opened is closed again.
    GLint depth = 0;
    gl::glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// The sweeps over the finest grid after the V-cycle pause for input between
// them (each is a pass over the whole grid): a pause more for each sweep
// more, and the same solution as without pauses.
TEST_F(Projection, TheFinestGridsSweepsPauseBetweenThem) {
    make_grid(32);
    Simulation_Context& s = ctx_->sim_ctx;
    s.projection_recipe = {};
    s.multigrid_iterations = 1;
    s.correction_iterations = 0;
    static int pauses = 0;
    int paused[2] = {0, 0};
    double divergence[2] = {0, 0};
    const int64_t sweeps[2] = {1, 6};
    for (int i = 0; i < 2; i++) {
        s.sor_iterations = sweeps[i];
        pauses = 0;
        ctx_->yield = [] { pauses++; };
        divergence[i] = projected_divergence();
        ctx_->yield = nullptr;
        paused[i] = pauses;
    }
    EXPECT_EQ(paused[1] - paused[0], 5);
    EXPECT_LT(divergence[1], divergence[0]);
}

// In a closed box the divergence, the Laplacian the smoothers invert and the
// gradient correction agree: a converged solve removes the divergence,
// with and without a collider inside, and from a field with structure at
// every scale as well as from a smooth one. The open box (over-relaxed
// sweeps next to its faces) and a box open on three sides converge as well.
TEST_F(Projection, ConvergedSolveInAClosedBoxRemovesTheDivergence) {
    struct Case {
        const char* name;
        bool collider;
        bool rough;
        Walls walls;
    };
    const Case cases[] = {{"smooth", false, false, Closed}, {"rough", false, true, Closed},
                          {"collider", true, false, Closed}, {"open", false, true, Open},
                          {"half open", true, false, Half_Open}};
    for (const Case& c : cases) {
        make_grid(32);
        Simulation_Context& s = ctx_->sim_ctx;
        set_walls(s, c.walls);
        s.multigrid_iterations = 8;
        s.solve_iterations = 24;
        s.smooth_omega = 1.2f;
        s.solve_omega = 1.7f;
        s.sor_iterations = 8;
        s.sor_omega = 1.8f;
        if (c.collider) {
            model_in_slot0([](int x, int y, int z) {
                return x >= 20 && x <= 25 && y >= 8 && y <= 13 && z >= 10 && z <= 22;
            });
        }
        if (c.rough) rough_field();
        else divergent_field();
        const double before = divergence_rms();
        ASSERT_GT(before, 0.01) << c.name;
        do_pressure_projection(ctx_.get());
        const double after = divergence_rms();
        EXPECT_LT(after, before / 100) << c.name << ": " << before << " -> " << after;
        for (float v : read(TN::Velocity, 4)) ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
}

// One V-cycle of the default shape (one over-relaxed sweep down and up on
// the finest level, two on the others, the coarsest solved) cuts the
// residual of a field with structure at every scale at least tenfold, in a
// closed box and an open one, the first cycle from rest and the next one.
TEST_F(Projection, EveryVCycleCutsTheResidualTenfold) {
    for (bool closed : {true, false}) {
        make_grid(32);
        Simulation_Context& s = ctx_->sim_ctx;
        // The context keeps the walls of the previous case: set every one.
        if (closed) close_every_wall(s);
        else open_every_wall(s);
        s.multigrid_iterations = 1;
        s.solve_iterations = 24;
        s.smooth_omega = 1.2f;
        s.solve_omega = 1.7f;
        rough_field();
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, true, true);
        double residual = residual_rms();
        ASSERT_GT(residual, 0.01);
        for (int cycle = 0; cycle < 2; cycle++) {
            do_multigrid(*ctx_);
            const double next = residual_rms();
            EXPECT_LT(next, residual / 10) << (closed ? "closed" : "open") << " box, cycle " << cycle << ": "
                                           << residual << " -> " << next;
            residual = next;
        }
    }
}

// A smooth field's residual lies mostly in the modes that reach the domain
// box, where the coarse corrections come back through the prolongation: one
// V-cycle of the default shape cuts it at least five times whether the box
// is closed, open or open on three sides.
TEST_F(Projection, OneVCycleCutsASmoothResidualWhateverTheWalls) {
    for (Walls walls : {Closed, Open, Half_Open}) {
        solver_grid(walls);
        Simulation_Context& s = ctx_->sim_ctx;
        s.multigrid_iterations = 1;
        s.solve_iterations = 24;
        // An expansion over the whole box: its divergence reaches the faces.
        const double c = (n_ - 1) / 2.0;
        fill(TN::Velocity, [&](int x, int y, int z) {
            double dx = (x - c) / n_, dy = (y - c) / n_, dz = (z - c) / n_;
            double g = std::exp(-(dx * dx + dy * dy + dz * dz) * 2);
            return std::array<float, 4>{float(dx * g), float(dy * g), float(dz * g), 0.0f};
        });
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, true, true);
        const double residual = residual_rms();
        ASSERT_GT(residual, 1e-3);
        do_multigrid(*ctx_);
        const double next = residual_rms();
        EXPECT_LT(next, residual / 5) << "walls " << int(walls) << ": " << residual << " -> " << next;
    }
}

// The work groups clear of closed walls and colliders skip the collision
// reads: the solve they give is bit for bit the one the collision reads give
// (the finest level's collider mask set everywhere sends every group of it
// down the reading path), in a closed box, an open one and one open on three
// sides, with and without a collider.
TEST_F(Projection, ClearWorkGroupsSolveAsTheCollisionReadsDo) {
    const struct {
        const char* name;
        Walls walls;
        bool collider;
    } cases[] = {{"closed", Closed, false}, {"open", Open, false}, {"half open", Half_Open, true}};
    for (const auto& c : cases) {
        std::vector<float> pressure[2];
        for (int reading = 0; reading < 2; reading++) {
            solver_grid(c.walls);
            if (c.collider) box_collider_in_slot0();
            rough_field();
            do_prepare_collision(*ctx_);
            if (reading) {
                const uint32_t touched = 1;
                gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Workgroup_Mask_16)].current_handle), 0,
                                    GL_RED_INTEGER, GL_UNSIGNED_INT, &touched);
            }
            do_divergence(*ctx_, true, true);
            do_multigrid(*ctx_);
            pressure[reading] = read(TN::Pressure, 1);
        }
        expect_same_solve(pressure[0], pressure[1], c.name);
    }
}

// Where nothing collides, the work groups whose stencils stay inside the
// grid run the divergence, smoothing, residual and gradient programs'
// open-fluid variants, the shell groups clear of closed walls their variants
// without collision reads, and the others the general programs (with no wall
// closed, the clear variants run over the whole grid): the solve and the
// corrected velocity are bit for bit those of the general programs alone,
// in a closed box, an open one and one open on three sides.
TEST_F(Projection, InteriorWorkGroupsSolveAsTheGeneralProgramsDo) {
    const struct {
        const char* name;
        Walls walls;
    } cases[] = {{"closed", Closed}, {"open", Open}, {"half open", Half_Open}};
    for (const auto& c : cases) {
        std::vector<float> pressure[2], velocity[2];
        for (int split = 0; split < 2; split++)
            solve_rough_field(c.walls, 64, split == 1, pressure[split], velocity[split]);
        set_program_specialization(true);
        bool interior = false, clear = false;
        for (const auto& [key, variant] : ctx_->specializations.parked) {
            interior |= key.second.find("PRESSURE_INTERIOR 1") != std::string::npos && variant.handle != 0;
            clear |= key.second.find("PRESSURE_CLEAR 1") != std::string::npos && variant.handle != 0;
        }
        EXPECT_TRUE(interior) << c.name << ": no open-fluid variant was used";
        // The shell's groups along open faces take the grid box's collision
        // values (in the closed box every shell group touches a wall).
        if (c.walls != Closed) {
            EXPECT_TRUE(clear) << c.name << ": no shell group ran the clear variant";
        }
        if (c.walls == Half_Open) {
            for (PT p : {PT::Divergence, PT::Gradient})
                EXPECT_TRUE(ctx_->specializations.parked.count(
                    {int(p), "#define PRESSURE_CLEAR 1\n#define PRESSURE_GROUP_LIST 1\n"}))
                    << c.name << ": " << program_type_name(p) << " ran no clear variant";
        }
        for (PT p : {PT::Divergence, PT::Gradient})
            EXPECT_TRUE(ctx_->specializations.parked.count({int(p), "#define PRESSURE_INTERIOR 1\n"}))
                << c.name << ": " << program_type_name(p) << " ran no open-fluid variant";
        // With no wall closed every group is clear: one dispatch of the clear variant.
        if (c.walls == Open) {
            for (PT p : {PT::Divergence, PT::Gradient, PT::Iterate_Corner_Collision_SOR, PT::Iterate_Vertex_Collision})
                EXPECT_TRUE(ctx_->specializations.parked.count(
                    {int(p), "#define PRESSURE_CLEAR 1\n#define PRESSURE_WHOLE_GRID 1\n"}))
                    << c.name << ": " << program_type_name(p) << " ran no whole-grid clear variant";
        }
        expect_same_solve(pressure[0], pressure[1], c.name);
        expect_same_solve(velocity[0], velocity[1], c.name);
    }
}

// The clear groups' variants take the open box's stencil from a voxel's
// place and read through images: at extents that are odd, not a multiple of
// the work group or only a few voxels (where the red pass copies the black
// voxels, the faces' special places meet and no group is interior) the solve
// and the corrected velocity are bit for bit the general programs'.
TEST_F(Projection, ClearGroupsSolveAsTheGeneralProgramsDoAtAnyExtent) {
    const struct {
        const char* name;
        Walls walls;
        uint32_t n;
    } cases[] = {{"open 37", Open, 37},
                 {"half open 37", Half_Open, 37},
                 {"open 38", Open, 38},
                 {"open 5", Open, 5},
                 {"open 4", Open, 4}};
    for (const auto& c : cases) {
        std::vector<float> pressure[2], velocity[2];
        for (int variants = 0; variants < 2; variants++)
            solve_rough_field(c.walls, c.n, variants == 1, pressure[variants], velocity[variants]);
        set_program_specialization(true);
        for (PT p : {PT::Divergence, PT::Gradient, PT::Iterate_Corner_Collision_SOR, PT::Iterate_Vertex_Collision})
            EXPECT_TRUE(ctx_->specializations.parked.count(
                {int(p), "#define PRESSURE_CLEAR 1\n#define PRESSURE_GROUP_LIST 1\n"}))
                << c.name << ": " << program_type_name(p) << " ran no clear variant";
        expect_same_solve(pressure[0], pressure[1], c.name);
        expect_same_solve(velocity[0], velocity[1], c.name);
    }
}

// The divergence pass that also runs the first over-relaxed sweep's red
// pass from the pressure 0 it writes leaves, with the sweeps after it, the
// solve of the two passes bit for bit: in the open fluid's groups, the
// shell's clear groups and the general program's (closed walls, a
// collider). At an odd extent the sweep keeps its own red pass.
TEST_F(Projection, TheFirstRedPassInTheDivergencePassGivesTheSweepsSolve) {
    const struct {
        const char* name;
        Walls walls;
        bool collider;
    } cases[] = {{"open", Open, false},
                 {"closed with a collider", Closed, true},
                 {"half open with a collider", Half_Open, true}};
    for (const auto& c : cases) {
        std::vector<float> pressure[2];
        for (int fused = 0; fused < 2; fused++) {
            solver_grid(c.walls);
            if (c.collider) box_collider_in_slot0();
            rough_field();
            do_prepare_collision(*ctx_);
            if (fused)
                EXPECT_TRUE(do_divergence_and_first_red(*ctx_, ctx_->sim_ctx.smooth_omega)) << c.name;
            else
                do_divergence(*ctx_, true, true);
            do_multigrid(*ctx_);
            EXPECT_FALSE(ctx_->finest_red_done) << c.name;  // the first sweep took it up
            pressure[fused] = read(TN::Pressure, 1);
        }
        expect_same_solve(pressure[0], pressure[1], c.name);
    }
    make_grid(63);
    rough_field();
    do_prepare_collision(*ctx_);
    EXPECT_FALSE(do_divergence_and_first_red(*ctx_, 1.2f));
    EXPECT_FALSE(ctx_->finest_red_done);
}

TEST_F(Projection, ClosedFloorStopsTheFlowIntoIt) {
    make_grid(16);
    Simulation_Context& s = ctx_->sim_ctx;
    s.blocking_floor = true;
    s.multigrid_iterations = 2;
    s.sor_iterations = 4;
    fill(TN::Velocity, [](int, int, int) { return std::array<float, 4>{0, 0, -1, 0}; });
    do_pressure_projection(ctx_.get());
    std::vector<float> v = read(TN::Velocity, 4);
    double top = 0;
    for (int y = 0; y < n_; y++)
        for (int x = 0; x < n_; x++) {
            EXPECT_GE(v[at(x, y, 0) * 4 + 2], -1e-3f) << x << " " << y;   // nothing enters the floor
            top += v[at(x, y, n_ - 1) * 4 + 2];
        }
    // Far from the floor the fluid is still allowed to move (the top is open).
    EXPECT_LT(top / (n_ * n_), -0.01);
}

TEST_F(Projection, ColliderVoxelsBlockTheNormalVelocity) {
    make_grid(16);
    Simulation_Context& s = ctx_->sim_ctx;
    s.multigrid_iterations = 2;
    s.sor_iterations = 4;
    // A resting box collider in voxels 6..9 on every axis; the flow pushes along +x into it.
    auto inside = [](int x, int y, int z) { return x >= 6 && x <= 9 && y >= 6 && y <= 9 && z >= 6 && z <= 9; };
    model_in_slot0(inside);
    fill(TN::Velocity, [](int, int, int) { return std::array<float, 4>{1, 0, 0, 0}; });
    do_pressure_projection(ctx_.get());
    std::vector<float> v = read(TN::Velocity, 4);
    for (int z = 6; z <= 9; z++)
        for (int y = 6; y <= 9; y++) {
            EXPECT_LE(v[at(5, y, z) * 4 + 0], 1e-3f) << y << " " << z;    // the face in front of the box
            EXPECT_GE(v[at(10, y, z) * 4 + 0], -1e-3f) << y << " " << z;  // the face behind it
            EXPECT_EQ(v[at(7, y, z) * 4 + 0], 0.0f);                      // the box keeps its own velocity
        }
    // Elsewhere the flow goes round the box.
    EXPECT_GT(v[at(2, 2, 2) * 4 + 0], 0.5f);
}

// The advection extrapolates the volume into collider voxels only while the
// finest collision level may hold one: whenever the collision pass leaves a
// solid voxel the context says so, and once the collider is gone (the level
// all open fluid and walls) it says there is none.
TEST_F(Projection, TheContextKnowsWhetherTheCollisionLevelHoldsColliderVoxels) {
    make_grid(16);
    ctx_->sim_ctx.blocking_floor = true;
    auto solids = [&] {
        gl::glFinish();
        const Texture_Swap_Chain& c = ctx_->textures[size_t(TN::Collision0)];
        std::vector<uint8_t> v(size_t(c.w) * c.h * c.d);
        gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GLsizei(v.size()), v.data());
        return std::count(v.begin(), v.end(), uint8_t(0));
    };
    model_in_slot0([](int x, int y, int z) { return x >= 6 && x <= 9 && y >= 6 && y <= 9 && z >= 6 && z <= 9; });
    do_prepare_collision(*ctx_);
    EXPECT_GT(solids(), 0);
    EXPECT_TRUE(ctx_->collision_may_hold_solids);
    ctx_->sim_ctx.models[0] = nullptr;
    do_prepare_collision(*ctx_);
    EXPECT_EQ(solids(), 0);
    EXPECT_FALSE(ctx_->collision_may_hold_solids);
}

TEST_F(Projection, MirroredFieldStaysMirrored) {
    make_grid(16);
    Simulation_Context& s = ctx_->sim_ctx;
    s.multigrid_iterations = 2;
    s.hourglass_filter_strength = 0.5f;
    // Mirror symmetric in x about the middle: u_x odd, u_y and u_z even.
    const double c = (n_ - 1) / 2.0;
    fill(TN::Velocity, [&](int x, int y, int z) {
        double dx = x - c, g = std::exp(-((y - 5.0) * (y - 5.0) + (z - 9.0) * (z - 9.0)) / 8.0);
        return std::array<float, 4>{float(dx * g * 0.2), float(std::cos(dx * 0.4) * g), float(0.3 * g), 0.0f};
    });
    do_pressure_projection(ctx_.get());
    std::vector<float> v = read(TN::Velocity, 4);
    double worst = 0, largest = 0;
    for (int z = 0; z < n_; z++)
        for (int y = 0; y < n_; y++)
            for (int x = 0; x < n_; x++) {
                const float* a = &v[at(x, y, z) * 4];
                const float* b = &v[at(n_ - 1 - x, y, z) * 4];
                worst = std::max({worst, double(std::fabs(a[0] + b[0])), double(std::fabs(a[1] - b[1])),
                                  double(std::fabs(a[2] - b[2]))});
                largest = std::max(largest, double(std::fabs(a[1])));
            }
    EXPECT_GT(largest, 0.1);
    EXPECT_LT(worst, 2e-3 * std::max(1.0, largest));
}

// A level of at most 4,096 voxels runs all its corner sweeps in one dispatch
// of one work group (the coarsest level of a small grid: 8 x 8 x 16 for
// 32 x 32 x 64). Its solution is, bit for bit, the one the sweeps give, one or two
// dispatches a sweep (the general program, specialization off), for the
// right-hand sides of a closed box (only Neumann faces), an open one, solid
// voxels and partly open ones, the red-black and the Jacobi sweeps, and
// levels of one, two and four pairs of voxels an invocation; a larger level
// and one of an odd width keep their sweeps.
TEST_F(Projection, ASmallLevelSolvedInOneGroupGivesTheSweepsSolution) {
    struct Case {
        const char* name;
        uint32_t size[3];
        Walls walls;
        bool solids;
        PT program;
        float omega;
        int sweeps;
        bool one_group;
    };
    // (The odd width first: its level would take the variant that the cases
    // after it make.)
    const Case cases[] = {
        {"odd width sweeps", {7, 8, 8}, Open, false, PT::Iterate_Corner_Collision_SOR, 1.7f, 4, false},
        {"8x8x16 closed", {8, 8, 16}, Closed, false, PT::Iterate_Corner_Collision_SOR, 1.7f, 24, true},
        {"8x8x16 open", {8, 8, 16}, Open, false, PT::Iterate_Corner_Collision_SOR, 1.7f, 24, true},
        {"8x8x16 half open, solids", {8, 8, 16}, Half_Open, true, PT::Iterate_Corner_Collision_SOR, 1.5f, 24, true},
        {"8^3 closed, solids", {8, 8, 8}, Closed, true, PT::Iterate_Corner_Collision_SOR, 1.7f, 16, true},
        {"6x10x12 open, Jacobi", {6, 10, 12}, Open, true, PT::Iterate_Corner_Collision, 0.8f, 9, true},
        {"8x16x16 half open, solids", {8, 16, 16}, Half_Open, true, PT::Iterate_Corner_Collision_SOR, 1.7f, 12, true},
        {"16^3 closed, solids", {16, 16, 16}, Closed, true, PT::Iterate_Corner_Collision_SOR, 1.7f, 8, true},
        {"16x16x18 sweeps", {16, 16, 18}, Closed, true, PT::Iterate_Corner_Collision_SOR, 1.7f, 4, false},
    };
    for (const Case& c : cases) {
        const uint32_t w = c.size[0], h = c.size[1], d = c.size[2];
        const size_t voxels = size_t(w) * h * d;
        // Collision bytes: the closed walls clear their corner bits, a box
        // of solid voxels, and voxels with some corners in a collider.
        std::vector<uint8_t> collision(voxels, 0xFF);
        std::vector<float> b(voxels), x0(voxels);
        uint32_t seed = 977;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        const bool closed[6] = {c.walls == Closed || c.walls == Half_Open, c.walls == Closed,
                                c.walls == Closed || c.walls == Half_Open, c.walls == Closed,
                                c.walls == Closed || c.walls == Half_Open, c.walls == Closed};
        for (uint32_t z = 0; z < d; z++)
            for (uint32_t y = 0; y < h; y++)
                for (uint32_t x = 0; x < w; x++) {
                    const size_t i = (size_t(z) * h + y) * w + x;
                    uint8_t& v = collision[i];
                    const uint32_t at[3] = {x, y, z}, n[3] = {w, h, d};
                    const uint8_t minus[3] = {0x55, 0x33, 0x0F}, plus[3] = {0xAA, 0xCC, 0xF0};
                    for (int a = 0; a < 3; a++) {
                        if (at[a] == 0 && closed[2 * a]) v &= uint8_t(~minus[a]);
                        if (at[a] == n[a] - 1 && closed[2 * a + 1]) v &= uint8_t(~plus[a]);
                    }
                    if (c.solids) {
                        if (x >= 2 && x <= 3 && y >= 3 && y <= 5 && z >= 2 && z <= 4)
                            v = 0;
                        else if (next() % 11 == 0)
                            v &= uint8_t(next());
                    }
                    b[i] = float(int(next() % 2001) - 1000) / 4000.0f + 0.2f * std::sin(0.7f * float(x + 2 * z));
                    x0[i] = float(int(next() % 201) - 100) / 400.0f;
                }
        std::vector<float> solution[2];
        for (int one_group = 0; one_group < 2; one_group++) {
            set_program_specialization(one_group == 1);
            make_grid(16);
            Simulation_Context& s = ctx_->sim_ctx;
            set_walls(s, c.walls);
            Texture_Swap_Chain* level[3];
            const TN names[3] = {TN::X2, TN::B2, TN::Collision2};
            for (int k = 0; k < 3; k++) {
                Texture_Swap_Chain& chain = ctx_->textures[size_t(names[k])];
                delete_texture_chain(chain);
                chain = make_texture_chain(names[k], k == 2 ? IF::R8UI : IF::R16F, w, h, d, k != 2, AM::Clamp, false,
                                           k == 0 ? 2 : 1);
                level[k] = &chain;
            }
            gl::glTextureSubImage3D(GLuint(level[0]->current_handle), 0, 0, 0, 0, GLsizei(w), GLsizei(h), GLsizei(d),
                                    GL_RED, GL_FLOAT, x0.data());
            gl::glTextureSubImage3D(GLuint(level[1]->current_handle), 0, 0, 0, 0, GLsizei(w), GLsizei(h), GLsizei(d),
                                    GL_RED, GL_FLOAT, b.data());
            gl::glTextureSubImage3D(GLuint(level[2]->current_handle), 0, 0, 0, 0, GLsizei(w), GLsizei(h), GLsizei(d),
                                    GL_RED_INTEGER, GL_UNSIGNED_BYTE, collision.data());
            do_projection_iterate(*ctx_, c.program, TN::X2, TN::B2, TN::Collision2, 2, c.sweeps, c.omega);
            solution[one_group] = read(TN::X2, 1);
        }
        set_program_specialization(true);
        // The variant for this many pairs of voxels an invocation was made and used.
        size_t pairs = 1;
        while (1024 * pairs < voxels) pairs *= 2;
        const auto variant = ctx_->specializations.parked.find(
            {int(PT::Iterate_Corner_Collision_SOR),
             "#define PRESSURE_COARSE_SOLVE 1\n#define COARSE_PAIRS " + std::to_string(pairs) + "\n"});
        EXPECT_EQ(variant != ctx_->specializations.parked.end() && variant->second.handle != 0, c.one_group) << c.name;
        // The solve moved the solution, and the two agree bit for bit: the
        // one group runs the sweeps' arithmetic in their order.
        size_t differ = 0;
        double moved = 0;
        for (size_t i = 0; i < voxels; i++) {
            differ += std::memcmp(&solution[0][i], &solution[1][i], sizeof(float)) != 0;
            moved = std::max(moved, double(std::fabs(solution[0][i] - x0[i])));
        }
        EXPECT_GT(moved, 0.05) << c.name;
        EXPECT_EQ(differ, 0u) << c.name;
    }
}

// The residual restricted in the one pass gives the coarse level the
// right-hand side of the residual pass and the restriction, bit for bit, and
// zeroes its solution: on the finest level and the next, in a closed box, an
// open one and one open on three sides, with a collider (every group on
// the general program), and on grids whose levels have interior groups or
// none. The one pass is not there without the programs' variants.
TEST_F(Projection, TheResidualRestrictedInOnePassIsTheTwoPassesRestriction) {
    // The grid's extent, its walls, a collider or none, and the fine level.
    struct Case {
        const char* name;
        uint32_t n;
        Walls walls;
        bool collider;
        int level;
    };
    const Case cases[] = {
        {"64^3 closed, finest", 64, Closed, false, 0},
        {"64^3 open, finest", 64, Open, false, 0},
        {"64^3 half open, next level", 64, Half_Open, false, 1},
        {"48^3 open, finest", 48, Open, false, 0},
        {"48^3 open, next level", 48, Open, false, 1},
        {"64^3 half open, collider, finest", 64, Half_Open, true, 0},
    };
    const TN xs[] = {TN::Pressure, TN::X1, TN::X2};
    const TN bs[] = {TN::Divergence, TN::B1, TN::B2};
    const TN cs[] = {TN::Collision0, TN::Collision1};
    for (const auto& c : cases) {
        std::vector<float> coarse_b[2], coarse_x[2];
        for (int one_pass = 0; one_pass < 2; one_pass++) {
            make_grid(c.n);
            set_walls(ctx_->sim_ctx, c.walls);
            if (c.collider) box_collider_in_slot0();
            do_prepare_collision(*ctx_);
            // A rough solution and right-hand side on the level, and an old
            // coarse solution that the pass must clear.
            uint32_t seed = 4241;
            auto next = [&] {
                seed = seed * 1664525u + 1013904223u;
                return float(int(seed >> 8) % 2001 - 1000) / 1000.0f;
            };
            fill(xs[c.level], [&](int, int, int) { return std::array<float, 4>{next(), 0, 0, 0}; });
            fill(bs[c.level], [&](int, int, int) { return std::array<float, 4>{next(), 0, 0, 0}; });
            fill(xs[c.level + 1], [&](int, int, int) { return std::array<float, 4>{next(), 0, 0, 0}; });
            if (one_pass) {
                EXPECT_TRUE(do_projection_residual_restrict(*ctx_, xs[c.level], bs[c.level], cs[c.level],
                                                            bs[c.level + 1], xs[c.level + 1], c.level))
                    << c.name;
            } else {
                do_projection_residual(*ctx_, xs[c.level], bs[c.level], cs[c.level], xs[c.level], c.level);
                do_projection_restrict(*ctx_, xs[c.level], bs[c.level + 1], xs[c.level + 1], c.level);
            }
            coarse_b[one_pass] = read(bs[c.level + 1], 1);
            coarse_x[one_pass] = read(xs[c.level + 1], 1);
        }
        expect_same_solve(coarse_b[0], coarse_b[1], c.name);
        for (float v : coarse_x[1]) ASSERT_EQ(v, 0.0f) << c.name;
    }
    // The one pass ran its open-fluid variant and, on the shell along the
    // open faces, its variant without collision reads.
    for (const char* variant :
         {"#define PRESSURE_INTERIOR 1\n", "#define PRESSURE_CLEAR 1\n#define PRESSURE_GROUP_LIST 1\n"}) {
        const auto parked = ctx_->specializations.parked.find(
            {int(PT::Residual_Corner_Collision), std::string("#define RESIDUAL_RESTRICT 1\n") + variant});
        EXPECT_TRUE(parked != ctx_->specializations.parked.end() && parked->second.handle != 0) << variant;
    }
    set_program_specialization(false);
    make_grid(32);
    EXPECT_FALSE(
        do_projection_residual_restrict(*ctx_, TN::Pressure, TN::Divergence, TN::Collision0, TN::B1, TN::X1, 0));
    set_program_specialization(true);
    // A coarse level that is not half the fine one keeps the two passes.
    make(TN::B1, IF::R16F, 17, 1);
    EXPECT_FALSE(
        do_projection_residual_restrict(*ctx_, TN::Pressure, TN::Divergence, TN::Collision0, TN::B1, TN::X1, 0));
}

// Recipes that end on a coarse level, start on one, or name levels that do
// not exist still leave the debug-group stack as they found it and do not
// disturb the velocity field's finiteness.
TEST_F(Projection, UnbalancedRecipesKeepTheZonesBalanced) {
    make_grid(16);
    Simulation_Context& s = ctx_->sim_ctx;
    using T = Projection_Iteration_Type;
    std::vector<Multigrid_Node> ends_low{{0, T::Corner, 1, 1.0}, {1, T::Corner, 2, 1.0}, {2, T::Corner, 4, 1.0}};
    std::vector<Multigrid_Node> starts_low{{2, T::Corner, 4, 1.0}, {1, T::Vertex, 2, 0.8}, {0, T::Vertex, 2, 1.2}};
    std::vector<Multigrid_Node> odd{{0, T::Corner, 1, 1.0}, {7, T::Corner, 3, 1.0}, {-1, T::Corner, 3, 1.0}};
    std::vector<std::span<Multigrid_Node>> blocks{ends_low, starts_low, odd};
    s.projection_recipe = blocks;
    divergent_field();
    do_pressure_projection(ctx_.get());
    GLint depth = 0;
    gl::glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    for (float v : read(TN::Velocity, 4)) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(Projection, PressureHandlesEndWhereTheyStarted) {
    make_grid(16);
    Simulation_Context& s = ctx_->sim_ctx;
    const Handle accumulate = ctx_->textures[size_t(TN::Pressure_Accumulate)].current_handle;
    for (int64_t iterations : {1, 2, 3}) {
        s.projection_iterations = iterations;
        divergent_field();
        do_pressure_projection(ctx_.get());
        EXPECT_EQ(ctx_->textures[size_t(TN::Pressure_Accumulate)].current_handle, accumulate) << iterations;
    }
    // No iterations leave the velocity as it was (the filter is off).
    s.projection_iterations = 0;
    divergent_field();
    const std::vector<float> before = read(TN::Velocity, 4);
    do_pressure_projection(ctx_.get());
    EXPECT_EQ(read(TN::Velocity, 4), before);
}

// ---- Odd extents, walls and the levels' transfers ---------------------------------

// Fills every slot of a chain with NaN.
void fill_nan(const Texture_Swap_Chain& c) {
    const float nan[4] = {NAN, NAN, NAN, NAN};
    for (int64_t slot = 0; slot < int64_t(c.handle_storage_variant.tag); slot++)
        gl::glClearTexImage(GLuint(get_texture_chain_handle(c, slot)), 0, GL_RGBA, GL_FLOAT, nan);
}

void fill_value(const Texture_Swap_Chain& c, int64_t slot, float v) {
    const float value[4] = {v, v, v, v};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(c, slot)), 0, GL_RGBA, GL_FLOAT, value);
}

std::vector<float> read_slot(const Texture_Swap_Chain& c, int64_t slot) {
    gl::glFinish();
    return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(get_texture_chain_handle(c, slot)), GL_RED,
                                         size_t(c.w) * c.h * c.d);
}

std::string extent_name(const uint32_t n[3]) {
    return std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" + std::to_string(n[2]);
}

class Projection_Extents : public Projection {
protected:
    Walls walls_ = Open;
    // The divergence left by one projection of a Gaussian bump's gradient on
    // a grid of n voxels with walls_ (solver_grid's cycles and sweeps, the
    // filter before and after), as a share of the divergence
    // before, with every slot the projection writes filled with NaN
    // beforehand: each voxel of the velocity, the pressure and the divergence
    // must come out a number.
    double share(const uint32_t n[3]) {
        solver_grid(walls_, n);
        ctx_->sim_ctx.hourglass_filter_strength = 1.5f;
        fill(TN::Velocity, [&](int x, int y, int z) {
            const double p[3] = {double(x), double(y), double(z)};
            double d[3], r2 = 0, w = double(std::min({n[0], n[1], n[2]})) / 6.0;
            for (int a = 0; a < 3; a++) {
                d[a] = p[a] - (n[a] - 1) / 2.0;
                r2 += d[a] * d[a];
            }
            const double g = std::exp(-r2 / (2 * w * w));
            return std::array<float, 4>{float(d[0] * g / w), float(d[1] * g / w), float(d[2] * g / w), 0.0f};
        });
        const double before = rms(TN::Divergence);
        const std::string name = extent_name(n);
        Texture_Swap_Chain& velocity = ctx_->textures[size_t(TN::Velocity)];
        for (TN t : {TN::Pressure, TN::Pressure_Accumulate, TN::Divergence, TN::X1, TN::X2, TN::X3, TN::X4, TN::B1,
                     TN::B2, TN::B3, TN::B4})
            fill_nan(ctx_->textures[size_t(t)]);
        const float nan[4] = {NAN, NAN, NAN, NAN};
        gl::glClearTexImage(GLuint(get_texture_chain_handle(velocity, 1)), 0, GL_RGBA, GL_FLOAT, nan);
        do_pressure_projection(ctx_.get());
        count_nan(read(TN::Velocity, 4), "velocity " + name);
        count_nan(read(TN::Pressure, 1), "pressure " + name);
        const double after = rms(TN::Divergence);
        return after / before;
    }

    // The rms of the divergence of the velocity as it stands (every voxel a number).
    double rms(TN divergence) {
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, false, false);
        const std::vector<float> d = read(divergence, 1);
        count_nan(d, "divergence");
        double sum = 0;
        for (float v : d) sum += double(v) * v;
        return std::sqrt(sum / double(d.size()));
    }

    static void count_nan(const std::vector<float>& v, const std::string& what) {
        size_t bad = 0;
        for (float x : v) bad += !std::isfinite(x);
        EXPECT_EQ(bad, 0u) << what << ": voxels not written";
    }
};

// At odd extents, those whose half is a multiple of the work group (17, 33)
// among them, the projection reaches every voxel and leaves about the
// divergence it leaves at the even extents beside them, in an open box and
// a closed one. (At an odd extent the coarse levels end half a fine voxel
// before the open box's faces, where their correction is weaker: up to 3
// times the share the even extents leave.)
TEST_F(Projection_Extents, OddExtentsAreProjectedLikeTheEvenOnesBesideThem) {
    struct Case {
        uint32_t n[3], below[3], above[3];
        Walls walls;
    };
    const Case cases[] = {
        {{17, 17, 17}, {16, 16, 16}, {18, 18, 18}, Open}, {{17, 17, 17}, {16, 16, 16}, {18, 18, 18}, Closed},
        {{33, 33, 33}, {32, 32, 32}, {34, 34, 34}, Open}, {{37, 37, 37}, {36, 36, 36}, {38, 38, 38}, Half_Open},
        {{32, 32, 33}, {32, 32, 32}, {32, 32, 34}, Open}, {{32, 32, 33}, {32, 32, 32}, {32, 32, 34}, Closed},
    };
    for (const Case& c : cases) {
        walls_ = c.walls;
        const double odd = share(c.n), below = share(c.below), above = share(c.above);
        EXPECT_LT(odd, 3 * std::max(below, above)) << extent_name(c.n) << " walls " << int(c.walls) << ": " << odd
                                                   << " left against " << below << " and " << above;
    }
}

// In a closed box the restriction sums every fine voxel's residual into one
// coarse voxel, the one-pass residual and restriction as well, and the
// prolongation corrects every fine voxel, at fine extents that are no
// multiple of 4 too: a residual of 1 everywhere sums to half the fine voxel
// count (the restriction's weight 1/3 times its factor 1.5), and a coarse
// correction of 1 adds 1 to every fine voxel.
TEST_F(Projection, TheLevelsTransfersReachEveryFineVoxel) {
    const uint32_t extents[][3] = {{16, 16, 16}, {17, 17, 17}, {18, 18, 18}, {19, 19, 19}, {32, 32, 33}, {22, 17, 16}};
    for (const auto& n : extents) {
        const std::string name = extent_name(n);
        make_grid(n);
        close_every_wall(ctx_->sim_ctx);
        const double fine_voxels = double(n[0]) * n[1] * n[2];
        const Texture_Swap_Chain& pressure = ctx_->textures[size_t(TN::Pressure)];
        const Texture_Swap_Chain& b1 = ctx_->textures[size_t(TN::B1)];
        auto coarse_sum = [&] {
            double sum = 0;
            for (float v : read_slot(b1, 0)) sum += v;
            return sum;
        };
        // The residual as the residual pass leaves it beside the solution.
        fill_value(pressure, 1, 1.0f);
        do_projection_restrict(*ctx_, TN::Pressure, TN::B1, TN::X1, 0);
        EXPECT_EQ(coarse_sum(), fine_voxels / 2) << name << ": restriction";
        // The residual of the solution 0 with the right-hand side 1 is 1.
        fill_value(pressure, 0, 0.0f);
        fill_value(ctx_->textures[size_t(TN::Divergence)], 0, 1.0f);
        fill_value(b1, 0, 0.0f);
        ASSERT_TRUE(
            do_projection_residual_restrict(*ctx_, TN::Pressure, TN::Divergence, TN::Collision0, TN::B1, TN::X1, 0))
            << name;
        EXPECT_EQ(coarse_sum(), fine_voxels / 2) << name << ": residual and restriction in one pass";

        fill_value(ctx_->textures[size_t(TN::X1)], 0, 1.0f);
        fill_value(pressure, 0, 0.0f);
        do_projection_prolongate(*ctx_, TN::X1, TN::Pressure, 1);
        const std::vector<float> fine = read_slot(pressure, 0);
        size_t missed = 0;
        for (float v : fine) missed += v != 1.0f;
        EXPECT_EQ(missed, 0u) << name << ": prolongation";
    }
}

// The GL calls of a piece of work, in order: each compute dispatch with the
// program in use and its group counts, and each memory barrier's bits. A
// dispatch of the boundary program also records its face uniforms.
struct Recorded_Call {
    bool dispatch;
    GLuint program;
    GLbitfield barrier;
    GLuint groups[3] = {0, 0, 0};
    // u_dir_id, u_offset, u_face_mask, u_should_set, u_is_top_level
    // (-1 where the program has no such uniform).
    int64_t face[5] = {-1, -1, -1, -1, -1};
};

std::vector<Recorded_Call>* recorded_calls = nullptr;
PFNGLDISPATCHCOMPUTEPROC driver_dispatch = nullptr;
PFNGLMEMORYBARRIERPROC driver_barrier = nullptr;

void APIENTRY recording_dispatch(GLuint x, GLuint y, GLuint z) {
    GLint program = 0;
    gl::glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    Recorded_Call call{true, GLuint(program), 0};
    call.groups[0] = x;
    call.groups[1] = y;
    call.groups[2] = z;
    const char* names[5] = {"u_dir_id", "u_offset", "u_face_mask", "u_should_set", "u_is_top_level"};
    for (int k = 0; k < 5 && program != 0; k++) {
        const GLint at = gl::glGetUniformLocation(GLuint(program), names[k]);
        if (at < 0) continue;
        if (k == 1) {
            GLint v = 0;
            gl::glGetUniformiv(GLuint(program), at, &v);
            call.face[k] = v;
        } else {
            GLuint v = 0;
            gl::glGetUniformuiv(GLuint(program), at, &v);
            call.face[k] = v;
        }
    }
    recorded_calls->push_back(call);
    driver_dispatch(x, y, z);
}

void APIENTRY recording_barrier(GLbitfield bits) {
    recorded_calls->push_back({false, 0, bits});
    driver_barrier(bits);
}

template <typename F> std::vector<Recorded_Call> record_calls(F work) {
    std::vector<Recorded_Call> calls;
    recorded_calls = &calls;
    driver_dispatch = gl::glDispatchCompute;
    driver_barrier = gl::glMemoryBarrier;
    gl::glDispatchCompute = recording_dispatch;
    gl::glMemoryBarrier = recording_barrier;
    work();
    gl::glDispatchCompute = driver_dispatch;
    gl::glMemoryBarrier = driver_barrier;
    recorded_calls = nullptr;
    return calls;
}

// The boundary passes of every level, for mixes of closed walls (the
// first: the floor and -x closed, the ceiling and +x open) on a 32^3 grid
// (levels of 32 to 2 voxels) and a 16^3 one (its coarsest level one voxel
// thick): the face dispatches and their uniforms come in the order the host
// expects (levels 1 to 4 first set their six faces open, then every level
// and-s each closed wall's mask into its face), every face is fenced before
// the next (they meet at the edges, or are the same voxels on an axis one
// voxel thick, and the program reads what it stores) and before the passes
// after read it. Each level's voxels then are those the
// host computes (the mask of every closed face a voxel lies on), after a
// step that had every wall closed: a wall opened since is open again on
// every level. The projection takes the divergence down.
TEST_F(Projection, WallFacesOfEveryLevelAreMarkedAndOrderedAsOnTheHost) {
    struct Mix {
        bool floor, ceiling, minus_x, plus_x, minus_y, plus_y;
        uint32_t n;
    };
    const Mix mixes[] = {
        {true, false, true, false, false, false, 32},   {false, true, false, true, false, false, 32},
        {true, true, false, false, false, false, 32},   {true, false, false, false, true, true, 32},
        {true, true, true, true, true, true, 32},       {false, false, false, false, false, true, 32},
        {false, false, false, false, false, false, 32}, {true, true, true, false, false, true, 16},
    };
    const TN levels[] = {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4};
    for (const Mix& m : mixes) {
        const std::string name = std::to_string(m.floor) + std::to_string(m.ceiling) + std::to_string(m.minus_x) +
                                 std::to_string(m.plus_x) + std::to_string(m.minus_y) + std::to_string(m.plus_y) +
                                 " n " + std::to_string(m.n);
        make_grid(m.n);
        Simulation_Context& s = ctx_->sim_ctx;
        close_every_wall(s);
        do_prepare_collision(*ctx_);  // the last step's walls
        s.blocking_floor = m.floor;
        s.blocking_ceiling = m.ceiling;
        s.blocking_minus_x = m.minus_x;
        s.blocking_plus_x = m.plus_x;
        s.blocking_minus_y = m.minus_y;
        s.blocking_plus_y = m.plus_y;
        const std::vector<Recorded_Call> calls = record_calls([&] { do_prepare_collision(*ctx_); });
        const GLuint faces = GLuint(program_handle(ctx_->programs[size_t(PT::Prepare_Collisions_Boundaries)]));

        // The expected face dispatches: (dir, offset, mask, set, top), the
        // groups, and whether a barrier must come before the next face.
        struct Face {
            int64_t uniforms[5];
            GLuint groups[3];
            bool fenced;
        };
        std::vector<Face> want;
        const bool closed[6] = {m.floor, m.ceiling, m.minus_x, m.plus_x, m.minus_y, m.plus_y};
        const uint32_t dirs[6] = {2, 2, 0, 0, 1, 1};
        const uint32_t masks[6] = {240, 15, 170, 85, 204, 51};
        for (int l = 0; l < 5; l++) {
            const Texture_Swap_Chain& c = ctx_->textures[size_t(levels[l])];
            auto face_groups = [&](uint32_t dir, GLuint g[3]) {
                const uint32_t e[3][2] = {{c.h, c.d}, {c.w, c.d}, {c.w, c.h}};
                g[0] = std::max(1u, (e[dir][0] + 15) / 16);
                g[1] = std::max(1u, (e[dir][1] + 15) / 16);
                g[2] = 1;
            };
            if (l > 0)
                for (int k = 0; k < 6; k++) {
                    const uint32_t dir = uint32_t(k / 2);
                    Face f{{dir, k % 2 ? int64_t(c.size[dir]) - 1 : 0, 255, 1, 0}, {}, true};
                    face_groups(dir, f.groups);
                    want.push_back(f);
                }
            for (int bit = 0; bit < 6; bit++) {
                if (!closed[bit]) continue;
                const uint32_t dir = dirs[bit];
                Face f{{dir, bit % 2 ? int64_t(c.size[dir]) - 1 : 0, masks[bit], 0, l == 0}, {}, true};
                face_groups(dir, f.groups);
                want.push_back(f);
            }
        }
        std::vector<size_t> got;
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].dispatch && calls[i].program == faces) got.push_back(i);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t k = 0; k < want.size(); k++) {
            const Recorded_Call& call = calls[got[k]];
            for (int u = 0; u < 5; u++)
                EXPECT_EQ(call.face[u], want[k].uniforms[u]) << name << " face " << k << " " << u;
            for (int a = 0; a < 3; a++) EXPECT_EQ(call.groups[a], want[k].groups[a]) << name << " face " << k;
            // A fetch (and image) barrier before the next dispatch of any program.
            if (!want[k].fenced) continue;
            bool fenced = false;
            for (size_t i = got[k] + 1; i < calls.size() && !calls[i].dispatch; i++)
                fenced = fenced || ((calls[i].barrier & GL_TEXTURE_FETCH_BARRIER_BIT) &&
                                    (calls[i].barrier & GL_SHADER_IMAGE_ACCESS_BARRIER_BIT));
            EXPECT_TRUE(fenced) << name << ": face " << k << " has no barrier after it";
        }
        if (!got.empty()) {
            // The last face is fenced before whatever reads the levels next.
            bool fenced = false;
            for (size_t i = got.back() + 1; i < calls.size(); i++)
                fenced = fenced || (calls[i].barrier & GL_TEXTURE_FETCH_BARRIER_BIT);
            EXPECT_TRUE(fenced) << name;
        }

        const bool closed_minus[3] = {m.minus_x, m.minus_y, m.floor};
        const bool closed_plus[3] = {m.plus_x, m.plus_y, m.ceiling};
        for (int l = 0; l < 5; l++) {
            const Texture_Swap_Chain& c = ctx_->textures[size_t(levels[l])];
            gl::glFinish();
            std::vector<uint8_t> bytes(size_t(c.w) * c.h * c.d);
            // (Rows of the coarsest levels are narrower than the default alignment.)
            gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GLsizei(bytes.size()),
                                  bytes.data());
            gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
            size_t wrong = 0;
            for (uint32_t z = 0; z < c.d; z++)
                for (uint32_t y = 0; y < c.h; y++)
                    for (uint32_t x = 0; x < c.w; x++) {
                        const uint32_t p[3] = {x, y, z};
                        uint32_t expected = 255;
                        for (int a = 0; a < 3; a++) {
                            // The corner bits (bit x + 2y + 4z) on the closed side stay clear.
                            const uint32_t bit = 1u << a;
                            for (uint32_t corner = 0; corner < 8; corner++) {
                                const bool minus_side = (corner & bit) == 0;
                                if ((closed_minus[a] && p[a] == 0 && minus_side) ||
                                    (closed_plus[a] && p[a] == c.size[a] - 1 && !minus_side))
                                    expected &= ~(1u << corner);
                            }
                        }
                        wrong += bytes[(size_t(z) * c.h + y) * c.w + x] != expected;
                    }
            EXPECT_EQ(wrong, 0u) << name << " level " << l;
        }
        divergent_field();
        const double before = divergence_rms();
        divergent_field();
        do_pressure_projection(ctx_.get());
        EXPECT_LT(divergence_rms(), 0.5 * before) << name;
    }
}

// On the finest level no fluid crosses a closed wall: the boundary pass
// sets the normal component of the velocity of every fluid voxel on a
// closed face to 0 (at an edge both normals), leaves the other components
// and every other voxel as they were, and a collider voxel on the wall
// keeps the velocity the collision pass lent it. Open walls leave the
// velocity alone, and so do the coarse levels' passes.
TEST_F(Projection, ClosedWallsHoldTheNormalVelocityOfTheFluidOnThem) {
    auto inside = [](int x, int y, int z) { return x >= 8 && x <= 11 && y >= 4 && y <= 7 && z <= 3; };
    const std::array<float, 4> lent = {0.25f, 0.5f, -0.75f, 0};
    for (bool walls : {true, false}) {
        make_grid(16);
        Simulation_Context& s = ctx_->sim_ctx;
        open_every_wall(s);
        s.blocking_floor = walls;
        s.blocking_minus_x = walls;
        s.blocking_plus_y = walls;
        model_in_slot0(inside);
        fill(TN::Animation_SDF_Velocity0, [&](int x, int y, int z) {
            return inside(x, y, z) ? std::array<float, 4>{lent[0], lent[1], lent[2], -1.0f}
                                   : std::array<float, 4>{0, 0, 0, 1.0f};
        });
        fill(TN::Velocity, [](int, int, int) { return std::array<float, 4>{1, -1, 0.5f, 0}; });
        do_prepare_collision(*ctx_);
        const std::vector<float> v = read(TN::Velocity, 4);
        size_t wrong = 0;
        for (int z = 0; z < n_; z++)
            for (int y = 0; y < n_; y++)
                for (int x = 0; x < n_; x++) {
                    std::array<float, 4> expected = {1, -1, 0.5f, 0};
                    if (inside(x, y, z)) {
                        expected = lent;
                    } else if (walls) {
                        if (x == 0) expected[0] = 0;
                        if (y == n_ - 1) expected[1] = 0;
                        if (z == 0) expected[2] = 0;
                    }
                    for (int k = 0; k < 3; k++) wrong += v[at(x, y, z) * 4 + k] != expected[k];
                }
        EXPECT_EQ(wrong, 0u) << walls;
    }
}

// ---- The colourings at odd extents ---------------------------------------------

// The over-relaxed sweeps on the host, in an open box where nothing collides
// (the open box's stencil: +-1/4 for the voxels two apart, or the one beside
// a voxel next to a face, -3/2 on the diagonal), each relaxation rounded to a
// half float. A pass relaxes a class of voxels from the values before it:
// where no two voxels of a class are coupled, that is the class relaxed in
// any order.
struct Host_Sweeps {
    int n[3];
    std::vector<float> b;

    size_t index(const int p[3]) const { return (size_t(p[2]) * n[1] + p[1]) * n[0] + p[0]; }
    static int colour_bit(int c) { return (c + (c >> 1)) & 1; }
    // The odd axes on which p is the last voxel.
    int last_axes(const int p[3]) const {
        int last = 0;
        for (int a = 0; a < 3; a++) last |= (n[a] % 2 != 0 && p[a] == n[a] - 1) << a;
        return last;
    }

    float relaxed(const std::vector<float>& x, float own, const int p[3], float omega) const {
        float sum = 0;
        bool near_face = false;
        for (int a = 0; a < 3; a++) {
            const int i = p[a];
            near_face = near_face || i < 2 || i > n[a] - 3;
            const int below = i >= 2 ? -2 : (i == 1 ? -1 : 1), above = i <= n[a] - 3 ? 2 : (i == n[a] - 2 ? 1 : -1);
            for (auto [offset, negative] : {std::pair{below, i < 2}, std::pair{above, i > n[a] - 3}}) {
                int q[3] = {p[0], p[1], p[2]};
                q[a] += offset;
                sum += negative ? -x[index(q)] : x[index(q)];
            }
        }
        const float off = near_face && sum == 0 ? 0.0f : 0.25f * sum;
        const float target = (b[index(p)] - off) / -1.5f;
        return base::half_to_float(base::half_from_float(own + omega * (target - own)));
    }

    // Relaxes the voxels `in_class` picks, in place, each from the values
    // before the pass (`own`: the voxel's own value from there too).
    template <typename F>
    void pass(std::vector<float>& x, const std::vector<float>& own, float omega, F in_class) const {
        const std::vector<float> before = x;
        int p[3];
        for (p[2] = 0; p[2] < n[2]; p[2]++)
            for (p[1] = 0; p[1] < n[1]; p[1]++)
                for (p[0] = 0; p[0] < n[0]; p[0]++)
                    if (in_class(p)) x[index(p)] = relaxed(before, own[index(p)], p, omega);
    }

    int red_parity(const int p[3], int skip_axes) const {
        int sum = 0;
        for (int a = 0; a < 3; a++)
            if (!(skip_axes >> a & 1)) sum += colour_bit(p[a]);
        return sum & 1;
    }

    // A red-black sweep: red from the old values, black from the new red
    // ones, then the last voxels of the odd axes by the axes they are last
    // on, each set red and black by its other axes.
    void corner_sweep(std::vector<float>& x, float omega) const {
        const std::vector<float> old = x;
        pass(x, old, omega, [&](const int* p) { return last_axes(p) == 0 && red_parity(p, 0) == 0; });
        pass(x, old, omega, [&](const int* p) { return last_axes(p) == 0 && red_parity(p, 0) == 1; });
        for (int last = 1; last < 8; last++)
            for (int parity : {0, 1})
                pass(x, x, omega, [&](const int* p) { return last_axes(p) == last && red_parity(p, last) == parity; });
    }

    // An eight-colour sweep, in place, in the order of the colours' bits
    // (the passes' order), then the colours with the last voxels' colour 2.
    void vertex_sweep(std::vector<float>& x, float omega) const {
        const int bits[8][3] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}};
        auto colour_pass = [&](const int o[3]) {
            auto colour = [&](const int* p, int a) { return last_axes(p) >> a & 1 ? 2 : colour_bit(p[a]); };
            pass(x, x, omega,
                 [&](const int* p) { return colour(p, 0) == o[0] && colour(p, 1) == o[1] && colour(p, 2) == o[2]; });
        };
        for (const auto& o : bits) colour_pass(o);
        for (int c = 0; c < 27; c++) {
            const int o[3] = {c % 3, c / 3 % 3, c / 9};
            if (o[0] == 2 || o[1] == 2 || o[2] == 2) colour_pass(o);
        }
    }
};

// At odd extents the last voxel of an odd axis is coupled to the two before
// it, whose colours differ: the red-black and the eight-colour over-relaxed
// sweeps, and the small levels' sweeps in one work group, give it passes of
// its own, so that no pass relaxes two coupled voxels and each gives the
// host's sweeps (a pass that relaxed coupled voxels at once would give one
// of them a value that depends on the order the driver runs them in).
TEST_F(Projection, OddExtentsSweepWithoutRelaxingCoupledVoxelsTogether) {
    struct Case {
        int n[3];
        PT program;
        int64_t sweeps;
    };
    const Case cases[] = {
        {{16, 16, 16}, PT::Iterate_Corner_Collision_SOR, 1}, {{17, 17, 17}, PT::Iterate_Corner_Collision_SOR, 1},
        {{12, 9, 16}, PT::Iterate_Corner_Collision_SOR, 1},  {{8, 9, 8}, PT::Iterate_Corner_Collision_SOR, 3},
        {{16, 16, 16}, PT::Iterate_Vertex_Collision_SOR, 1}, {{17, 17, 17}, PT::Iterate_Vertex_Collision_SOR, 1},
        {{12, 9, 16}, PT::Iterate_Vertex_Collision_SOR, 1},
    };
    const float omega = 1.8f;
    for (const Case& c : cases) {
        const uint32_t n[3] = {uint32_t(c.n[0]), uint32_t(c.n[1]), uint32_t(c.n[2])};
        const std::string name = std::string(program_type_name(c.program)) + " " + extent_name(n);
        make_grid(n);
        open_every_wall(ctx_->sim_ctx);
        Host_Sweeps host{{c.n[0], c.n[1], c.n[2]}, {}};
        const size_t count = size_t(n[0]) * n[1] * n[2];
        uint32_t seed = 99;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return base::half_to_float(base::half_from_float(float(seed >> 8) / float(1u << 24) - 0.5f));
        };
        std::vector<float> x(count);
        host.b.resize(count);
        for (size_t i = 0; i < count; i++) {
            x[i] = next();
            host.b[i] = next();
        }
        const Texture_Swap_Chain& pressure = ctx_->textures[size_t(TN::Pressure)];
        for (auto [name_of, values] : {std::pair{TN::Pressure, &x}, std::pair{TN::Divergence, &host.b}})
            gl::glTextureSubImage3D(GLuint(ctx_->textures[size_t(name_of)].current_handle), 0, 0, 0, 0, GLsizei(n[0]),
                                    GLsizei(n[1]), GLsizei(n[2]), GL_RED, GL_FLOAT, values->data());
        do_prepare_collision(*ctx_);
        do_projection_iterate(*ctx_, c.program, TN::Pressure, TN::Divergence, TN::Collision0, 0, c.sweeps, omega);
        const std::vector<float> got = read_slot(pressure, 0);
        for (int64_t k = 0; k < c.sweeps; k++) {
            if (c.program == PT::Iterate_Corner_Collision_SOR)
                host.corner_sweep(x, omega);
            else
                host.vertex_sweep(x, omega);
        }
        size_t differ = 0;
        for (size_t i = 0; i < count; i++) differ += std::fabs(got[i] - x[i]) > 2e-3f * (1 + std::fabs(x[i]));
        EXPECT_EQ(differ, 0u) << name;
    }
}

}  // namespace
