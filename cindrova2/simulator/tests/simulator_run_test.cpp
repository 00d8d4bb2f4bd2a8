#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <set>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include <bit>

#include "base/gl/gl.h"
#include "base/half.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_projection.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "testing/gl_checks/gl_checks.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;

namespace {

// The source files of the step's programs.
bool step_source(const std::string& file) {
    static const char* const prefixes[] = {
        "shaders/Simulation/cs_advect_only", "shaders/Simulation/cs_inject_", "shaders/Simulation/cs_extrapolate_",
        "shaders/Simulation/cs_diffuse_", "shaders/Simulation/cs_vorticity", "shaders/Simulation/cs_vorticles_",
        "shaders/Simulation/cs_velocity_reduction", "shaders/Rendering/cs_masking", "shaders/Utils/cs_init.glsl",
        "shaders/Utils/cs_init_uint.glsl", "shaders/Utils/cs_copy.glsl", "shaders/Utils/cs_swap",
        "shaders/Utils/cs_blend", "shaders/Utils/cs_difference", "shaders/Simulation/cs_particles_injection_init",
        "shaders/Simulation/cs_particles_injection_update_substeps", "shaders/Simulation/cs_particles_injection_inject",
    };
    for (const char* p : prefixes)
        if (file.rfind(p, 0) == 0) return true;
    return false;
}

// Whether a source file is in the tree (the step calls into the projection
// and the particle step, whose programs must be there too).
bool source_exists(const char* file) {
    static const std::set<std::string> present = [] {
        std::set<std::string> names;
        for (const base::Embedded_File& f : builtin_shader_sources()) names.insert(f.path);
        return names;
    }();
    return file && present.contains(file);
}

// The projection's own zones (from "Projection Intro" to "Projection Outro")
// are its business and tested with it; the step's order shows "Projection".
std::vector<std::string> collapse_projection(const std::vector<std::string>& zones) {
    std::vector<std::string> out;
    bool inside = false;
    for (const std::string& z : zones) {
        if (z == "Projection Intro") inside = true;
        if (!inside) out.push_back(z);
        if (z == "Projection Outro") inside = false;
    }
    return out;
}

// Zone names as the GL debug output reports the debug groups.
std::vector<std::string>* recorded_zones = nullptr;

void record_group(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                             const void*) {
    if (type == GL_DEBUG_TYPE_PUSH_GROUP && recorded_zones)
        recorded_zones->push_back(length < 0 ? std::string(message) : std::string(message, size_t(length)));
}

// The debug groups opened while `run` runs, in order.
template <typename F>
std::vector<std::string> record_zones(F run) {
    std::vector<std::string> zones;
    recorded_zones = &zones;
    gl::glEnable(GL_DEBUG_OUTPUT);
    gl::glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl::glDebugMessageCallback(record_group, nullptr);
    gl::glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    run();
    gl::glDebugMessageCallback(nullptr, nullptr);
    gl::glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    gl::glDisable(GL_DEBUG_OUTPUT);
    recorded_zones = nullptr;
    return zones;
}

// One context for the suite: every compute program whose source is in the
// tree is compiled once; every test gets the initial
// texture set at 8^3 and fresh settings.
class Step : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!sim_test::have_gl()) return;
        sources_ = new sim_test::Source_Table;
        sources_->add_builtin().install();
        ctx_ = sim_test::make_context().release();
        create_GPU_particles_buffers(ctx_->gpu_particles_ctx);
        for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
            const Program_Row& row = program_rows[i];
            if (row.tag == 1 && source_exists(row.file0))
                ctx_->programs[size_t(i)] = program_table()[size_t(i)];
        }
        init_programs(*ctx_, false);
    }
    static void TearDownTestSuite() {
        if (!ctx_) return;
        gl::glUseProgram(0);
        fini_programs(*ctx_);
        fini_gpu_particles(*ctx_);
        delete ctx_;
        ctx_ = nullptr;
        delete sources_;
        sources_ = nullptr;
    }

    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        Context& c = *ctx_;
        c.sim_ctx = Simulation_Context{};
        Simulation_Context& s = c.sim_ctx;
        s.ssbo_bounds_reduction = create_storage_buffer(112);
        s.ssbo_distance_fields = create_storage_buffer(32768);
        s.ssbo_distance_fields_masks = create_storage_buffer(32768);
        s.ssbo_forces = create_storage_buffer(4608);
        s.ssbo_particles = create_storage_buffer(65536);
        s.vorticles_pool_size = 64;
        s.ssbo_vorticles = create_storage_buffer(s.vorticles_pool_size * 48);
        s.voxel_size = 1;
        s.timestep = 1.0f / 60;
        s.vorticity_ramp = 1;
        s.projection_iterations = 1;
        s.uniforms_distance_ops_max_depth = 0;
        init_textures(c);
        c.current_bound_program = 0;
    }
    void TearDown() override {
        if (!ctx_) return;
        Context& c = *ctx_;
        gl::glFinish();
        for (Texture_Swap_Chain& chain : c.textures)
            if (chain.name != TN::Invalid && chain.name != TN::External) delete_texture_chain(chain);
        for (Texture_Swap_Chain& chain : c.textures) chain = Texture_Swap_Chain{};
        framebuffer_destroy(c.voxelization_multiview_framebuffer);
        c.voxelization_multiview_framebuffer = nullptr;
        Simulation_Context& s = c.sim_ctx;
        for (uint32_t* b : {&s.ssbo_bounds_reduction, &s.ssbo_distance_fields, &s.ssbo_distance_fields_masks,
                            &s.ssbo_forces, &s.ssbo_particles, &s.ssbo_vorticles, &s.ssbo_soit_volume,
                            &s.ssbo_vector_grid}) {
            if (*b) gl::glDeleteBuffers(1, b);
            *b = 0;
        }
        if (c.gpu_particles_ctx.ssbo_accumulation) gl::glDeleteBuffers(1, &c.gpu_particles_ctx.ssbo_accumulation);
        c.gpu_particles_ctx.ssbo_accumulation = 0;
        for (int32_t& n : c.gpu_particles_ctx.ssbo_accumulation_size) n = 0;   // the next test makes its own
        if (c.gpu_particles_ctx.ssbo_accumulation_velocity)
            gl::glDeleteBuffers(1, &c.gpu_particles_ctx.ssbo_accumulation_velocity);
        c.gpu_particles_ctx.ssbo_accumulation_velocity = 0;
        c.current_bound_program = 0;
        std::fill(std::begin(c.current_texture_unit_handle), std::end(c.current_texture_unit_handle), Handle(0));
        std::fill(std::begin(c.current_image_unit_handle), std::end(c.current_image_unit_handle), Handle(0));
    }

    Simulation_Context& sim() { return ctx_->sim_ctx; }
    Texture_Swap_Chain& chain(TN name) { return ctx_->textures[size_t(name)]; }

    // A grid of n = (x, y, z) voxels: every volume sized, dt and the advection sizes set.
    void grid(int x, int y, int z, float dt = 0.01f) {
        Simulation_Context& s = sim();
        s.num_voxels[0] = x;
        s.num_voxels[1] = y;
        s.num_voxels[2] = z;
        s.advection_uniforms.sim.num_voxels[0] = x;
        s.advection_uniforms.sim.num_voxels[1] = y;
        s.advection_uniforms.sim.num_voxels[2] = z;
        s.advection_uniforms.sim.dt = dt;
        resize_volume_textures(ctx_);
        const unsigned char free = 0xFF;
        const Texture_Swap_Chain& c0 = chain(TN::Collision0);
        gl::glClearTexImage(GLuint(c0.current_handle), 0, gl_format(c0.format), gl_type(c0.type), &free);
    }

    // A grid as above whose velocity, volume and expansion start at 0.
    void fresh_grid(int x, int y, int z, float dt) {
        grid(x, y, z, dt);
        for (TN name : {TN::Velocity, TN::Advection, TN::Extra_Divergence})
            for (int64_t slot = 0; slot < 2; slot++) do_set_value(ctx_, name, slot, 0.0f);
    }

    void write(TN name, int64_t slot, const std::vector<float>& rgba) {
        const Texture_Swap_Chain& c = chain(name);
        ASSERT_EQ(rgba.size(), size_t(c.w) * c.h * c.d * 4);
        gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(c, slot)), 0, 0, 0, 0, GLsizei(c.w), GLsizei(c.h),
                                GLsizei(c.d), GL_RGBA, GL_FLOAT, rgba.data());
    }
    std::vector<float> read(TN name, int64_t slot = 0) {
        gl::glFinish();
        const Texture_Swap_Chain& c = chain(name);
        return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(get_texture_chain_handle(c, slot)), GL_RGBA,
                                             size_t(c.w) * c.h * c.d * 4);
    }
    size_t at(TN name, uint32_t x, uint32_t y, uint32_t z, int lane = 0) {
        const Texture_Swap_Chain& c = chain(name);
        return ((size_t(z) * c.h + y) * c.w + x) * 4 + size_t(lane);
    }
    // A field over the chain's cells from f(x, y, z) -> rgba.
    template <typename F>
    std::vector<float> field(TN name, F f) {
        const Texture_Swap_Chain& c = chain(name);
        std::vector<float> out(size_t(c.w) * c.h * c.d * 4);
        for (uint32_t z = 0; z < c.d; z++)
            for (uint32_t y = 0; y < c.h; y++)
                for (uint32_t x = 0; x < c.w; x++) {
                    std::array<float, 4> v = f(float(x), float(y), float(z));
                    std::memcpy(&out[at(name, x, y, z)], v.data(), sizeof(float) * 4);
                }
        return out;
    }
    // The advection's settings of a case of the comparisons of its passes
    // with the general program: the cubic velocity, no injection.
    struct Advection_Case {
        Advection_Mode voxel;
        bool limit;
        Advection_Accuracy accuracy;
        Simulation_Mode mode = Simulation_Mode::Combustion;
    };
    void advection_case(const Advection_Case& c) {
        Simulation_Context& s = sim();
        s.simulation_mode = c.mode;
        s.voxel_advection_mode = c.voxel;
        s.velocity_advection_mode = Advection_Mode::Cubic;
        s.advection_accuracy = c.accuracy;
        s.voxel_limiting = s.velocity_limiting = c.limit;
        s.uniforms_distance_ops_max_depth = 22;
    }

    // A 16^3 box from -4 to 4 (voxels 0.5 wide) at `timestep` steps a second
    // with one injecting emitter; row 5 of the curve table is flat at 1, row 6
    // falls from 1 to 0 over a particle's life.
    void fade_curve_scene(float timestep, int x = 16, int y = 16, int z = 16) {
        fresh_grid(x, y, z, 1 / timestep);
        float flat[256], falling[256];
        for (int i = 0; i < 256; i++) {
            flat[i] = 1;
            falling[i] = 1 - float(i) / 255;
        }
        const GLuint curves = GLuint(chain(TN::Curve_Array_Texture).current_handle);
        gl::glTextureSubImage2D(curves, 0, 0, 5, 256, 1, GL_RED, GL_FLOAT, flat);
        gl::glTextureSubImage2D(curves, 0, 0, 6, 256, 1, GL_RED, GL_FLOAT, falling);
        Simulation_Context& s = sim();
        s.timestep = timestep;
        s.particles_data.has_particles = true;
        s.particles_emitters_data.assign(1, {});
        s.particles_emitters_data[0].part_injection = true;
        s.voxel_size = 0.5f;
        s.zero_position_in_units[0] = s.zero_position_in_units[1] = s.zero_position_in_units[2] = 4;
    }

    // Every wall closed, and the projection's cycles, coarsest-level sweeps and
    // weights (four over-relaxed and two correction sweeps after the cycles).
    void closed_box(int64_t cycles, int64_t solve, float smooth_omega, float solve_omega, float sor_omega) {
        Simulation_Context& s = sim();
        s.blocking_floor = s.blocking_ceiling = s.blocking_minus_x = s.blocking_plus_x = true;
        s.blocking_minus_y = s.blocking_plus_y = true;
        s.multigrid_iterations = cycles;
        s.solve_iterations = solve;
        s.sor_iterations = 4;
        s.correction_iterations = 2;
        s.smooth_omega = smooth_omega;
        s.solve_omega = solve_omega;
        s.sor_omega = sor_omega;
    }

    static double lane_sum(const std::vector<float>& v, int lane) {
        double s = 0;
        for (size_t i = size_t(lane); i < v.size(); i += 4) s += v[i];
        return s;
    }
    // The centre of mass of one lane along x.
    double centroid_x(TN name, const std::vector<float>& v, int lane) {
        const Texture_Swap_Chain& c = chain(name);
        double m = 0, mx = 0;
        for (uint32_t z = 0; z < c.d; z++)
            for (uint32_t y = 0; y < c.h; y++)
                for (uint32_t x = 0; x < c.w; x++) {
                    double w = v[at(name, x, y, z, lane)];
                    m += w;
                    mx += w * (x + 0.5);
                }
        return mx / m;
    }

    // The velocity, the volume and the expansion after one advection and
    // injection of a 16 x 12 x 10 grid with a sphere emitter at `time`,
    // `set_up` giving the forces, by the general program (index 0) and by
    // the scene's (1).
    using Injected = std::array<std::vector<float>, 3>;
    std::array<Injected, 2> inject_both_ways(double time, const std::function<void(Simulation_Context&, bool)>& set_up);

    static sim_test::Source_Table* sources_;
    static Context* ctx_;
};

sim_test::Source_Table* Step::sources_ = nullptr;
Context* Step::ctx_ = nullptr;

// Per-step keep factors of 1: nothing dissipates, cools or slows down.
void keep_everything(Uniforms_Advect& u) {
    u.sim.smoke_dissipation_rate = u.sim.fuel_dissipation_rate = u.sim.flames_dissipation_rate = 1;
    u.sim.force_dissipation_rate = u.sim.temperature_cooling = 1;
}

// A V-cycle, coarsest-level, over-relaxed and correction sweeps, and vorticity.
void solver_and_vorticity(Simulation_Context& s) {
    s.multigrid_iterations = 1;
    s.solve_iterations = 8;
    s.sor_iterations = 4;
    s.correction_iterations = 2;
    s.smooth_omega = 1.2f;
    s.solve_omega = 1.7f;
    s.sor_omega = 1.8f;
    s.vorticity = 20;
    s.vorticity_constant = 100;
}

// One active emitter of a sphere of radius 3 at voxel (8, 8, 8), adding smoke
// and heat at these rates per second up to 10 and 1.5.
void sphere_emitter(Simulation_Context& s, float smoke_rate, float temperature_rate) {
    Distance_Op sphere{};
    sphere.rot[3] = 1;
    sphere.pos[0] = sphere.pos[1] = sphere.pos[2] = 8;
    sphere.scale = sphere.previous_scale = 1;
    sphere.type = 0;
    sphere.params[0] = 3;
    s.uniforms_distance_ops = {sphere};
    s.uniforms_distance_ops_max_depth = 1;
    Uniforms_Advect& u = s.advection_uniforms;
    u.emitterCount = 1;
    u.emitter[0].emit_active = 1;
    u.emitter[0].start_shapes = 0;
    u.emitter[0].num_shapes = 1;
    u.emitter[0].smoke_rate = smoke_rate;
    u.emitter[0].smoke_max = 10;
    u.emitter[0].temperature_rate = temperature_rate;
    u.emitter[0].temperature_max = 1.5f;
}

std::array<Step::Injected, 2> Step::inject_both_ways(double time,
                                                     const std::function<void(Simulation_Context&, bool)>& set_up) {
    std::array<Injected, 2> fields;
    for (int specialized = 0; specialized < 2; specialized++) {
        set_program_specialization(specialized == 1);
        fresh_grid(16, 12, 10, 0.1f);
        Simulation_Context& s = sim();
        s.voxel_size = 0.01f;
        s.simulation_time = time;
        sphere_emitter(s, 0.8f, 4);
        keep_everything(s.advection_uniforms);
        set_up(s, specialized == 1);
        do_advect(ctx_);
        fields[size_t(specialized)] = {read(TN::Velocity), read(TN::Advection), read(TN::Extra_Divergence)};
    }
    set_program_specialization(true);
    return fields;
}

std::array<float, 4> blob(float x, float y, float z, float cx, float cy, float cz, float r) {
    float d2 = (x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy) + (z + 0.5f - cz) * (z + 0.5f - cz);
    float v = std::exp(-d2 / (2 * r * r));
    return {v, 0.5f * v, 0, 0};
}

}  // namespace

// ---- Programs ------------------------------------------------------------------

TEST_F(Step, EveryProgramOfTheStepCompilesWithItsTableConstants) {
    int count = 0;
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
        const Program_Row& row = program_rows[i];
        if (row.tag != 1 || !step_source(row.file0)) continue;
        count++;
        const Program_Compute* p = std::get_if<Program_Compute>(&ctx_->programs[size_t(i)]);
        ASSERT_NE(p, nullptr) << program_type_name(PT(i));
        EXPECT_NE(p->handle, 0u) << program_type_name(PT(i));
        const uint32_t* expected = sim_test::expected_local_size(PT(i));
        for (int k = 0; k < 3; k++) EXPECT_EQ(p->local_size[k], expected[k]) << program_type_name(PT(i));
    }
    // 24 advection, 8 injection, extrapolation, 30 diffusion, 2 vorticity,
    // 3 vorticles, velocity reduction, 16 masking, 2 init, copy, swap,
    // difference, blend and three particle injection passes.
    EXPECT_EQ(count, 94);
}

// ---- Advection ---------------------------------------------------------------------

struct Advect_Case {
    Advection_Mode voxel;
    Advection_Mode velocity;
    Advection_Accuracy accuracy;
};

class Advect : public Step, public ::testing::WithParamInterface<Advect_Case> {};

// A blob in a uniform flow moves by velocity × 100·dt voxels and keeps its
// mass; the uniform flow itself is unchanged.
TEST_P(Advect, MovesABlobByVelocityTimesTheStep) {
    grid(32, 16, 16, 0.03f);   // 3 voxels a step at speed 1
    Simulation_Context& s = sim();
    s.voxel_advection_mode = GetParam().voxel;
    s.velocity_advection_mode = GetParam().velocity;
    s.advection_accuracy = GetParam().accuracy;
    s.voxel_limiting = s.velocity_limiting = true;
    s.uniforms_distance_ops_max_depth = 22;   // no injection
    write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{1, 0, 0, 0}; }));
    write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) { return blob(x, y, z, 10, 8, 8, 2); }));
    std::vector<float> before = read(TN::Advection);
    do_advect(ctx_);
    std::vector<float> after = read(TN::Advection);
    EXPECT_NEAR(centroid_x(TN::Advection, after, 0), centroid_x(TN::Advection, before, 0) + 3.0, 0.05);
    EXPECT_NEAR(lane_sum(after, 0), lane_sum(before, 0), 0.02 * lane_sum(before, 0));
    EXPECT_NEAR(lane_sum(after, 1), 0.5 * lane_sum(after, 0), 0.01 * lane_sum(after, 0));
    std::vector<float> v = read(TN::Velocity);
    EXPECT_FLOAT_EQ(v[at(TN::Velocity, 16, 8, 8, 0)], 1.0f);
    EXPECT_FLOAT_EQ(v[at(TN::Velocity, 3, 2, 13, 1)], 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Advect,
    ::testing::Values(Advect_Case{Advection_Mode::Linear, Advection_Mode::Linear, Advection_Accuracy::First_Order},
                      Advect_Case{Advection_Mode::Linear, Advection_Mode::Linear, Advection_Accuracy::Second_Order},
                      Advect_Case{Advection_Mode::Cubic, Advection_Mode::Linear, Advection_Accuracy::First_Order},
                      Advect_Case{Advection_Mode::Cubic, Advection_Mode::Cubic, Advection_Accuracy::Fourth_Order},
                      Advect_Case{Advection_Mode::Linear, Advection_Mode::Cubic, Advection_Accuracy::Second_Order}));

namespace {

// The Catmull-Rom spline of an amount at a point p in texel units (texel i
// centred on i), 0 beyond the grid, limited to the range of the eight
// nearest texels when asked or where the stencil leaves the grid, and else
// to the range of all 64.
double catmull_rom_reference(const std::vector<float>& v, const uint32_t n[3], const double p[3], int lane, bool limit) {
    int64_t idx[3][4];
    double w[3][4];
    bool edge = false;
    for (int a = 0; a < 3; a++) {
        const double base = std::floor(p[a]), t = p[a] - base;
        w[a][0] = -0.5 * t * t * t + t * t - 0.5 * t;
        w[a][1] = 1.5 * t * t * t - 2.5 * t * t + 1.0;
        w[a][2] = -1.5 * t * t * t + 2.0 * t * t + 0.5 * t;
        w[a][3] = 0.5 * t * t * t - 0.5 * t * t;
        for (int k = 0; k < 4; k++) idx[a][k] = int64_t(base) - 1 + k;
        edge = edge || base - 1 < 0 || base + 2 > double(n[a]) - 1;
    }
    auto value_at = [&](int64_t x, int64_t y, int64_t z) {
        if (x < 0 || y < 0 || z < 0 || x >= int64_t(n[0]) || y >= int64_t(n[1]) || z >= int64_t(n[2])) return 0.0;
        return double(v[((size_t(z) * n[1] + size_t(y)) * n[0] + size_t(x)) * 4 + size_t(lane)]);
    };
    double sum = 0, lo = 1e30, hi = -1e30, stencil_lo = 1e30, stencil_hi = -1e30;
    for (int k = 0; k < 4; k++)
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                const double value = value_at(idx[0][i], idx[1][j], idx[2][k]);
                sum += w[0][i] * w[1][j] * w[2][k] * value;
                if (i % 3 && j % 3 && k % 3) lo = std::min(lo, value), hi = std::max(hi, value);
                stencil_lo = std::min(stencil_lo, value), stencil_hi = std::max(stencil_hi, value);
            }
    return limit || edge ? std::clamp(sum, lo, hi) : std::clamp(sum, stencil_lo, stencil_hi);
}

}  // namespace

// The cubic advection of the volume is the Catmull-Rom spline at the traced
// point, on both paths (the volume alone with a linear velocity, and paired
// with a cubic velocity), limited or not, and limited where its stencil
// leaves the grid: a uniform flow of fractional voxels over a smooth field
// with a sharp step, on a grid of three different extents.
TEST_F(Step, CubicAdvectionIsTheCatmullRomSplineAtTheTracedPoint) {
    struct Case {
        Advection_Mode velocity;
        bool limit;
    };
    const Case cases[] = {{Advection_Mode::Linear, false}, {Advection_Mode::Linear, true},
                          {Advection_Mode::Cubic, false}, {Advection_Mode::Cubic, true}};
    // Displacements exact in half floats; 100 dt = 1, so velocity = voxels a step.
    const double d[3] = {0.375, -0.625, 0.3125};
    double limiter_effect = 0;
    for (const Case& c : cases) {
        grid(16, 12, 10, 0.01f);
        Simulation_Context& s = sim();
        s.voxel_advection_mode = Advection_Mode::Cubic;
        s.velocity_advection_mode = c.velocity;
        s.advection_accuracy = Advection_Accuracy::First_Order;
        s.voxel_limiting = s.velocity_limiting = c.limit;
        s.uniforms_distance_ops_max_depth = 22;   // no injection
        write(TN::Velocity, 0, field(TN::Velocity, [&](float, float, float) {
                  return std::array<float, 4>{float(d[0]), float(d[1]), float(d[2]), 0};
              }));
        write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
                  const float smooth = 1.0f + 0.5f * std::sin(0.7f * x + 0.3f) * std::cos(0.5f * y) + 0.05f * z;
                  const float step = x >= 7 && y >= 4 && y <= 8 ? 1.5f : 0.0f;
                  return std::array<float, 4>{smooth + step, 2.0f - 0.1f * x, smooth * 0.5f, step};
              }));
        const std::vector<float> before = read(TN::Advection);
        do_advect(ctx_);
        const std::vector<float> after = read(TN::Advection);
        const uint32_t n[3] = {16, 12, 10};
        double worst = 0;
        for (uint32_t z = 0; z < n[2]; z++)
            for (uint32_t y = 0; y < n[1]; y++)
                for (uint32_t x = 0; x < n[0]; x++) {
                    const double p[3] = {x - d[0], y - d[1], z - d[2]};
                    for (int lane = 0; lane < 4; lane++) {
                        const double want = std::max(0.0, catmull_rom_reference(before, n, p, lane, c.limit));
                        const double got = after[at(TN::Advection, x, y, z, lane)];
                        worst = std::max(worst, std::abs(got - want) / std::max(1.0, std::abs(want)));
                        if (!c.limit)
                            limiter_effect = std::max(limiter_effect,
                                                      std::abs(want - catmull_rom_reference(before, n, p, lane, true)));
                    }
                }
        EXPECT_LT(worst, 2e-3) << "velocity " << int(c.velocity) << ", limit " << c.limit;
    }
    // The step overshoots enough that the limited and unlimited splines
    // differ by ten times the tolerance (the unlimited one keeps to its
    // stencil's range, which the step's ringing leaves on both sides).
    EXPECT_GT(limiter_effect, 0.02);
}

// Second- and fourth-order traces follow a curved flow: in a rigid rotation
// a blob keeps its distance from the axis, where the Euler trace spirals out.
TEST_F(Step, HigherOrderTracesFollowARotation) {
    auto radius_after = [&](Advection_Accuracy accuracy) {
        TearDown();   // what the fixture's own set-up made
        SetUp();
        grid(32, 32, 8, 0.05f);
        sim().advection_accuracy = accuracy;
        sim().uniforms_distance_ops_max_depth = 22;
        // v = omega × (p - centre), omega = 0.1: half a radian a step.
        write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float) {
                  float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
                  return std::array<float, 4>{-0.1f * dy, 0.1f * dx, 0, 0};
              }));
        write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) { return blob(x, y, z, 24, 16, 4, 1.5f); }));
        do_advect(ctx_);
        std::vector<float> a = read(TN::Advection);
        double m = 0, mx = 0, my = 0;
        for (uint32_t y = 0; y < 32; y++)
            for (uint32_t x = 0; x < 32; x++)
                for (uint32_t z = 0; z < 8; z++) {
                    double w = a[at(TN::Advection, x, y, z)];
                    m += w;
                    mx += w * (x + 0.5);
                    my += w * (y + 0.5);
                }
        double r = std::hypot(mx / m - 16, my / m - 16);
        TearDown();
        return r;
    };
    double first = radius_after(Advection_Accuracy::First_Order);
    double second = radius_after(Advection_Accuracy::Second_Order);
    double fourth = radius_after(Advection_Accuracy::Fourth_Order);
    // The Euler trace starts outside the circle (8 × sqrt(1.25)): the blob
    // moves inwards.
    EXPECT_LT(first, 7.5);
    EXPECT_LT(std::abs(second - 8.0), std::abs(first - 8.0));
    EXPECT_LT(std::abs(fourth - 8.0), 0.1);
    SetUp();
}

// The second- and fourth-order traces with the cubic velocity run as two
// dispatches (the cells whose trace and source share the midpoint's stencil,
// then the listed others): the fields are bit for bit those of the general
// program, for a flow that gives both kinds of cells (a swirl whose
// components change sign, faster than a voxel a step in one corner, reaching
// past the grid's edge), with a cubic and a linear volume, limited and not.
TEST_F(Step, SharedStencilAdvectionGivesTheGeneralProgramsFields) {
    const Simulation_Mode coloured = Simulation_Mode::Colored_Smoke;
    const Advection_Case cases[] = {{Advection_Mode::Cubic, true, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Cubic, false, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Linear, true, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Cubic, true, Advection_Accuracy::Fourth_Order},
                                    {Advection_Mode::Linear, false, Advection_Accuracy::Fourth_Order},
                                    {Advection_Mode::Cubic, false, Advection_Accuracy::Second_Order, coloured},
                                    {Advection_Mode::Linear, true, Advection_Accuracy::Fourth_Order, coloured}};
    for (const auto& c : cases) {
        std::vector<float> fields[2][2];
        uint32_t listed = 0;
        for (int shared = 0; shared < 2; shared++) {
            set_program_specialization(shared == 1);
            grid(24, 20, 12, 0.01f);
            advection_case(c);
            // 100 dt = 1: a velocity of 1 moves one voxel a step.
            write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float z) {
                      const float dx = x - 11.3f, dy = y - 9.6f;
                      const float fast = x > 18 && y > 14 ? 2.5f : 1.0f;
                      return std::array<float, 4>{-0.09f * dy * fast, 0.09f * dx * fast, 0.2f * std::sin(0.9f * z), 0};
                  }));
            write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
                      const float step = x >= 9 && y <= 11 ? 1.5f : 0.0f;
                      return std::array<float, 4>{1.0f + 0.5f * std::sin(0.7f * x) * std::cos(0.4f * y + z), step,
                                                  0.1f * x, step + 0.05f * z};
                  }));
            do_advect(ctx_);
            fields[shared][0] = read(TN::Velocity);
            fields[shared][1] = read(TN::Advection);
            if (shared) {
                ASSERT_NE(ctx_->ssbo_advection_listed_cells, 0u);
                const std::vector<uint8_t> header = sim_test::read_buffer(ctx_->ssbo_advection_listed_cells, 16);
                std::memcpy(&listed, &header[12], 4);
            }
        }
        set_program_specialization(true);
        // Both kinds of cells were there.
        EXPECT_GT(listed, 0u);
        EXPECT_LT(listed, 24u * 20 * 12 / 2);
        for (int f = 0; f < 2; f++) {
            ASSERT_EQ(fields[0][f].size(), fields[1][f].size());
            size_t differ = 0;
            for (size_t i = 0; i < fields[0][f].size(); i++) differ += fields[0][f][i] != fields[1][f][i];
            EXPECT_EQ(differ, 0u) << (f ? "volume" : "velocity") << ", voxel mode " << int(c.voxel) << ", limit "
                                  << c.limit << ", accuracy " << int(c.accuracy) << ", mode " << int(c.mode);
        }
    }
}

// The shared-stencil pass runs over the tiles near some volume and, without
// the volume's sample, over the other tiles: the fields are bit for bit the
// general program's (the signs of zeros too). The volume fills x < 12 (tiles
// 0 and 1 along x) and a spot at x = 30 and 31, y < 8, which is within 4
// cells of the tiles from x = 32 and y = 8 on; it holds -0 in the empty tile
// from x = 16. The flow along x there, v = x - 5.7, takes cells at x = 16 to
// sources at x of about 11 with the midpoint's stencil (cells that sample
// the volume beyond the tile's reach, which only the general code does
// right). The grid's extents are no multiples of the tiles', and in the
// second grid odd (the same tiles near the volume, cut at the far faces by
// an odd number of cells).
TEST_F(Step, TheAdvectionOverTheVolumesTilesGivesTheGeneralProgramsFields) {
    const Simulation_Mode coloured = Simulation_Mode::Colored_Smoke;
    const Advection_Case cases[] = {{Advection_Mode::Cubic, true, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Cubic, false, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Linear, false, Advection_Accuracy::Second_Order},
                                    {Advection_Mode::Cubic, false, Advection_Accuracy::Fourth_Order},
                                    {Advection_Mode::Cubic, true, Advection_Accuracy::Second_Order, coloured}};
    const int grids[][3] = {{40, 20, 12}, {37, 19, 11}};
    for (size_t run = 0; run < std::size(grids) * std::size(cases); run++) {
        const int* g = grids[run / std::size(cases)];
        const Advection_Case& c = cases[run % std::size(cases)];
        std::vector<float> fields[2][2];
        uint32_t occupied = 0, empty = 0;
        for (int tiled = 0; tiled < 2; tiled++) {
            set_program_specialization(tiled == 1);
            grid(g[0], g[1], g[2], 0.01f);
            advection_case(c);
            write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float z) {
                      const float vx = x >= 9 && x <= 24 ? x - 5.7f : 0.3f * std::sin(0.5f * x);
                      return std::array<float, 4>{vx, 0.4f * std::cos(0.3f * x + y), 0.2f * std::sin(0.9f * z), 0};
                  }));
            write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
                      if ((x == 30 || x == 31) && y < 8) return std::array<float, 4>{0.8f, 0, 0.5f, 0};
                      if (x >= 16 && x < 24 && y > 10) return std::array<float, 4>{-0.0f, -0.0f, 0, -0.0f};
                      if (x >= 12) return std::array<float, 4>{0, 0, 0, 0};
                      return std::array<float, 4>{1.0f + 0.5f * std::sin(0.7f * x) * std::cos(0.4f * y + z),
                                                  y > 10 ? 1.5f : 0.0f, 0.1f * x, 0.05f * z};
                  }));
            do_advect(ctx_);
            fields[tiled][0] = read(TN::Velocity);
            fields[tiled][1] = read(TN::Advection);
            if (tiled) {
                ASSERT_NE(ctx_->ssbo_advection_tiles, 0u);
                const std::vector<uint8_t> header = sim_test::read_buffer(ctx_->ssbo_advection_tiles, 32);
                std::memcpy(&occupied, &header[12], 4);
                std::memcpy(&empty, &header[28], 4);
            }
        }
        set_program_specialization(true);
        // Of 5 x 3 x 2 tiles those of x < 16 and those from x = 24 on with
        // y < 16 are near the volume.
        EXPECT_EQ(occupied, 2u * 3 * 2 + 2 * 2 * 2);
        EXPECT_EQ(empty, 5u * 3 * 2 - occupied);
        for (int f = 0; f < 2; f++) {
            ASSERT_EQ(fields[0][f].size(), fields[1][f].size());
            size_t differ = 0, volume_at_16 = 0;
            for (size_t i = 0; i < fields[0][f].size(); i++) {
                differ += std::memcmp(&fields[0][f][i], &fields[1][f][i], sizeof(float)) != 0;
                volume_at_16 += f == 1 && i / 4 % size_t(g[0]) == 16 && fields[0][f][i] > 0;
            }
            EXPECT_EQ(differ, 0u) << (f ? "volume" : "velocity") << ", voxel mode " << int(c.voxel) << ", limit "
                                  << c.limit << ", accuracy " << int(c.accuracy) << ", grid " << g[0] << " x " << g[1]
                                  << " x " << g[2];
            // The flow carries volume into the empty tile.
            if (f == 1) {
                EXPECT_GT(volume_at_16, 0u);
            }
        }
    }
}

// A grid of more tiles than a piece holds, near the volume and away from
// it: the lists run in pieces with a pause for input between them, and the
// fields are bit for bit the general program's (so those of the whole lists).
// Of 12 x 5 x 3 tiles the volume at x < 48 puts 7 x 5 x 3 in the occupied
// list (two pieces, the second part full) and the rest in the empty one;
// the swirl leaves cells to the general code from both lists' pieces.
TEST_F(Step, TheAdvectionsTileListsRunInPiecesWithPausesAndKeepTheirFields) {
    static int pauses = 0;
    void (*const kept)() = ctx_->yield;
    const Advection_Case cases[] = {{Advection_Mode::Cubic, true, Advection_Accuracy::Fourth_Order},
                                    {Advection_Mode::Linear, false, Advection_Accuracy::Second_Order}};
    for (const Advection_Case& c : cases) {
        std::vector<float> fields[2][2];
        int paused[2] = {0, 0};
        uint32_t occupied = 0, empty = 0, listed = 0;
        for (int tiled = 0; tiled < 2; tiled++) {
            set_program_specialization(tiled == 1);
            fresh_grid(96, 40, 24, 0.01f);
            advection_case(c);
            write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float z) {
                      const float dx = x - 47.3f, dy = y - 19.6f;
                      const float fast = x > 60 && y > 30 ? 2.5f : 1.0f;
                      return std::array<float, 4>{-0.05f * dy * fast, 0.05f * dx * fast, 0.2f * std::sin(0.9f * z), 0};
                  }));
            write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
                      if (x >= 48) return std::array<float, 4>{0, 0, 0, 0};
                      return std::array<float, 4>{1.0f + 0.5f * std::sin(0.7f * x) * std::cos(0.4f * y + z),
                                                  y > 20 ? 1.5f : 0.0f, 0.1f * x, 0.05f * z};
                  }));
            pauses = 0;
            ctx_->yield = [] { pauses += 1; };
            do_advect(ctx_);
            ctx_->yield = kept;
            paused[tiled] = pauses;
            fields[tiled][0] = read(TN::Velocity);
            fields[tiled][1] = read(TN::Advection);
            if (tiled) {
                const std::vector<uint8_t> header = sim_test::read_buffer(ctx_->ssbo_advection_tiles, 32);
                std::memcpy(&occupied, &header[12], 4);
                std::memcpy(&empty, &header[28], 4);
                const std::vector<uint8_t> cells = sim_test::read_buffer(ctx_->ssbo_advection_listed_cells, 16);
                std::memcpy(&listed, &cells[12], 4);
            }
        }
        set_program_specialization(true);
        ASSERT_EQ(occupied, 7u * 5 * 3);
        ASSERT_EQ(empty, 12u * 5 * 3 - occupied);
        ASSERT_GT(occupied, ADVECTION_TILES_PER_PIECE);
        EXPECT_GT(listed, 0u);
        // Three pieces a list (for the 180 tiles of the grid), a pause after each.
        EXPECT_GE(paused[1], paused[0] + 6);
        for (int f = 0; f < 2; f++) {
            size_t differ = 0;
            for (size_t i = 0; i < fields[0][f].size(); i++)
                differ += std::memcmp(&fields[0][f][i], &fields[1][f][i], sizeof(float)) != 0;
            EXPECT_EQ(differ, 0u) << (f ? "volume" : "velocity") << ", voxel mode " << int(c.voxel) << ", accuracy "
                                  << int(c.accuracy);
        }
    }
}

// Before the advection the volume in collider voxels is filled from the
// fluid next to them, scaled by the collision fudge: a voxel of a solid
// block's face takes its one fluid neighbour's value, the block's centre
// (no fluid neighbour) nothing, and fluid voxels keep theirs (at rest the
// advection moves nothing).
TEST_F(Step, TheVolumeIsExtrapolatedIntoColliderVoxels) {
    grid(16, 16, 16);
    sim().uniforms_distance_ops_max_depth = 22;   // no injection
    sim().collision_fudge = 0.5f;
    write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{0, 0, 0, 0}; }));
    write(TN::Advection, 0, field(TN::Advection, [](float x, float, float) { return std::array<float, 4>{x + 1, 0, 0, 0}; }));
    // A solid block of voxels 7..9 on every axis.
    const Texture_Swap_Chain& c = chain(TN::Collision0);
    std::vector<uint8_t> collision(size_t(c.w) * c.h * c.d, 0xFF);
    for (int z = 7; z <= 9; z++)
        for (int y = 7; y <= 9; y++)
            for (int x = 7; x <= 9; x++) collision[(size_t(z) * c.h + y) * c.w + x] = 0;
    gl::glTextureSubImage3D(GLuint(c.current_handle), 0, 0, 0, 0, GLsizei(c.w), GLsizei(c.h), GLsizei(c.d),
                            GL_RED_INTEGER, GL_UNSIGNED_BYTE, collision.data());
    ctx_->collision_may_hold_solids = true;   // what a collision pass with a collider leaves
    do_advect(ctx_);
    std::vector<float> a = read(TN::Advection);
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 7, 8, 8, 0)], 0.5f * 7);   // from (6, 8, 8)
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 9, 8, 8, 0)], 0.5f * 11);  // from (10, 8, 8)
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 8, 8, 7, 0)], 0.5f * 9);   // from (8, 8, 6)
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 8, 8, 8, 0)], 0.0f);       // no fluid neighbour
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 6, 8, 8, 0)], 7.0f);
    EXPECT_FLOAT_EQ(a[at(TN::Advection, 3, 2, 12, 0)], 4.0f);
}

// With X2 upscaling the upscaled volume moves by twice as many of its own voxels.
TEST_F(Step, UpscaledVolumeMovesInItsOwnVoxels) {
    sim().upscaling = Upscaler_Setting::X2;
    grid(16, 8, 8, 0.02f);   // 2 base voxels a step
    sim().uniforms_distance_ops_max_depth = 22;
    ASSERT_EQ(chain(TN::Advection_Upscaled).w, 32u);
    write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{1, 0, 0, 0}; }));
    write(TN::Advection_Upscaled, 0,
          field(TN::Advection_Upscaled, [](float x, float y, float z) { return blob(x, y, z, 10, 8, 8, 2); }));
    std::vector<float> before = read(TN::Advection_Upscaled);
    do_advect(ctx_);
    std::vector<float> after = read(TN::Advection_Upscaled);
    EXPECT_NEAR(centroid_x(TN::Advection_Upscaled, after, 0), centroid_x(TN::Advection_Upscaled, before, 0) + 4.0, 0.05);
}

// In coloured-smoke mode the colour belongs to the smoke: a puff of one
// colour keeps it wherever the flow takes its smoke, at its edges too, where
// the samples take in empty cells (whose colour is no smoke's), and the
// colour it carries (density times colour) is the density's times the
// colour. The flow moves by fractions of a voxel along x and y; the cases
// take every kind of sample (the shared stencil of the cubic velocity's
// traces, the upscaled volume's pass).
TEST_F(Step, ColoredSmokeKeepsItsColourAsItMoves) {
    struct Case {
        const char* name;
        Advection_Mode voxel, velocity;
        Advection_Accuracy accuracy;
        bool limit;
        Upscaler_Setting upscaling;
    };
    const Case cases[] = {
        {"linear", Advection_Mode::Linear, Advection_Mode::Linear, Advection_Accuracy::First_Order, false,
         Upscaler_Setting::None},
        {"cubic volume", Advection_Mode::Cubic, Advection_Mode::Linear, Advection_Accuracy::First_Order, false,
         Upscaler_Setting::None},
        {"cubic pair, limited", Advection_Mode::Cubic, Advection_Mode::Cubic, Advection_Accuracy::First_Order, true,
         Upscaler_Setting::None},
        {"shared stencil, cubic volume", Advection_Mode::Cubic, Advection_Mode::Cubic, Advection_Accuracy::Second_Order,
         false, Upscaler_Setting::None},
        {"shared stencil, linear volume", Advection_Mode::Linear, Advection_Mode::Cubic,
         Advection_Accuracy::Fourth_Order, true, Upscaler_Setting::None},
        {"upscaled, linear", Advection_Mode::Linear, Advection_Mode::Linear, Advection_Accuracy::First_Order, false,
         Upscaler_Setting::X2},
        {"upscaled, cubic", Advection_Mode::Cubic, Advection_Mode::Linear, Advection_Accuracy::Second_Order, false,
         Upscaler_Setting::X2},
    };
    const float colour[3] = {0.9f, 0.5f, 0.2f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulation_Context& s = sim();
        s.upscaling = c.upscaling;
        s.simulation_mode = Simulation_Mode::Colored_Smoke;
        grid(24, 16, 16, 0.01f);  // 100 dt = 1: a velocity of 1 moves one voxel a step
        s.voxel_advection_mode = c.voxel;
        s.velocity_advection_mode = c.velocity;
        s.advection_accuracy = c.accuracy;
        s.voxel_limiting = s.velocity_limiting = c.limit;
        s.uniforms_distance_ops_max_depth = 22;  // no injection
        const TN volume = c.upscaling == Upscaler_Setting::None ? TN::Advection : TN::Advection_Upscaled;
        const float f = c.upscaling == Upscaler_Setting::None ? 1.0f : 2.0f;
        write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) {
                  return std::array<float, 4>{0.7f, 0.4f, 0, 0};
              }));
        // A ball of smoke of radius 3 base voxels with nothing (and no colour) around it.
        write(volume, 0, field(volume, [&](float x, float y, float z) {
                  const float d = std::hypot(x + 0.5f - 10.3f * f, y + 0.5f - 8 * f, z + 0.5f - 8 * f) / f;
                  if (d >= 3) return std::array<float, 4>{0, 0, 0, 0};
                  return std::array<float, 4>{1 - d / 3, colour[0], colour[1], colour[2]};
              }));
        const std::vector<float> before = read(volume);
        do_advect(ctx_);
        const std::vector<float> after = read(volume);
        size_t smoky = 0, off = 0;
        double worst = 0;
        for (size_t i = 0; i < after.size(); i += 4) {
            if (!(after[i] > 0.01f)) continue;
            smoky++;
            for (int k = 0; k < 3; k++) {
                const double e = std::abs(double(after[i + 1 + k]) - colour[k]);
                worst = std::max(worst, e);
                off += e > 2e-3;
            }
        }
        EXPECT_GT(smoky, 100u);
        EXPECT_EQ(off, 0u) << "the largest error " << worst;
        double carried = 0;
        for (size_t i = 0; i < after.size(); i += 4) carried += double(after[i]) * after[i + 1];
        EXPECT_NEAR(carried, colour[0] * lane_sum(after, 0), 2e-3 * lane_sum(after, 0));
        // The unlimited spline of the cone's tip and edge adds a little smoke.
        EXPECT_NEAR(lane_sum(after, 0), lane_sum(before, 0), 0.05 * lane_sum(before, 0));
    }
}

// ---- Injection ------------------------------------------------------------------------

// A sphere emitter adds rate × dt inside its shape, nothing outside, and
// stops at its maximum; heat lifts the gas.
TEST_F(Step, InjectionAddsWhatTheEmitterRecordsSay) {
    grid(16, 16, 16, 0.5f);
    Simulation_Context& s = sim();
    sphere_emitter(s, 0.8f, 4);
    Uniforms_Advect& u = s.advection_uniforms;
    keep_everything(u);
    u.sim.buoyancy = 2;
    u.sim.overall_gravity = 1000.0f / 0.981f;  // at voxel size 1: lift = buoyancy × T per second
    do_advect(ctx_);
    std::vector<float> a = read(TN::Advection);
    std::vector<float> v = read(TN::Velocity);
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 0)], 0.4f, 1e-3);   // 0.8 × 0.5
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], 1.5f, 1e-3);   // 4 × 0.5 = 2, cut at 1.5
    EXPECT_EQ(a[at(TN::Advection, 1, 1, 1, 0)], 0.0f);
    EXPECT_EQ(a[at(TN::Advection, 8, 8, 14, 0)], 0.0f);
    EXPECT_NEAR(v[at(TN::Velocity, 8, 8, 8, 2)], 0.5f * 2 * 1.5f, 1e-2);   // dt × buoyancy × T
    EXPECT_EQ(v[at(TN::Velocity, 1, 1, 1, 2)], 0.0f);

    // A second step stays at the maximum.
    do_advect(ctx_);
    a = read(TN::Advection);
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], 1.5f, 1e-2);

    // In colored-smoke mode the emitter tints the smoke it adds.
    do_set_value(ctx_, TN::Advection, 0, 0.0f);
    s.simulation_mode = Simulation_Mode::Colored_Smoke;
    u.emitter[0].smoke_primary_color[0] = 0.25f;
    u.emitter[0].smoke_primary_color[1] = 0.5f;
    u.emitter[0].smoke_primary_color[2] = 1.0f;
    do_advect(ctx_);
    a = read(TN::Advection);
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 0)], 0.4f, 1e-3);
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], 0.25f, 1e-3);
    EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 3)], 1.0f, 1e-3);
    EXPECT_EQ(a[at(TN::Advection, 1, 1, 1, 1)], 0.0f);
}

// A grid deeper than one layer of the injection's work groups: the step
// pauses for input between the layers, every cell takes the emitter's
// amount once (none twice at a layer's edge, none left out), and a pause
// that ends the run leaves the passes after it out. A grid wider than a
// layer's work groups goes in layers of one work group deep.
TEST_F(Step, TheInjectionPausesBetweenItsLayersAndEmitsIntoEveryCellOnce) {
    static int pauses = 0;
    static bool end_at_first = false;
    static Context* yielding = nullptr;
    yielding = ctx_;
    void (*const kept)() = ctx_->yield;
    ctx_->yield = [] {
        pauses += 1;
        if (end_at_first) yielding->abandon_frame = true;
    };
    struct Case {
        int width, depth;
        bool ended;
        float smoke;
        int more_pauses;  // than the grid of one layer
    };
    int shallow_pauses = -1;
    for (const Case& c : {Case{8, 8, false, 0.4f, 0}, Case{8, 136, false, 0.4f, 2}, Case{8, 136, true, 0.0f, 0},
                          Case{264, 16, false, 0.4f, 1}}) {
        pauses = 0;
        end_at_first = c.ended;
        ctx_->abandon_frame = false;
        fresh_grid(c.width, c.width, c.depth, 0.5f);
        Simulation_Context& s = sim();
        sphere_emitter(s, 0.8f, 4);
        s.uniforms_distance_ops[0].pos[0] = s.uniforms_distance_ops[0].pos[1] = float(c.width) / 2;
        s.uniforms_distance_ops[0].pos[2] = float(c.depth) / 2;
        s.uniforms_distance_ops[0].params[0] = float(std::max(c.width, c.depth));
        keep_everything(s.advection_uniforms);
        do_advect(ctx_);
        const std::vector<float> a = read(TN::Advection);
        int wrong = 0;
        for (int z = 0; z < c.depth; z++)
            for (int y = 0; y < c.width; y++)
                for (int x = 0; x < c.width; x++) wrong += std::abs(a[at(TN::Advection, x, y, z, 0)] - c.smoke) > 1e-3f;
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.depth << (c.ended ? " ended" : "");
        if (shallow_pauses < 0) {
            shallow_pauses = pauses;
        } else if (!c.ended) {
            EXPECT_GE(pauses, shallow_pauses + c.more_pauses)
                << c.width << " x " << c.depth << ": no pause between the layers";
        }
    }
    ctx_->abandon_frame = false;
    ctx_->yield = kept;
}

// The content bounds and weighted centre come from a dispatch of their own
// over 2x2x2 blocks before the injection, which then runs without them; the
// general program adds them in the injection itself. Both give the same
// buffer and the same fields, on a grid of odd extents (blocks cut at the
// far faces) with content in the corner voxels, and both take the content
// as advected, not the emitter's additions to it.
TEST_F(Step, TheContentBoundsPassGivesTheInjectionsOwnBounds) {
    std::vector<uint8_t> bounds[2];
    std::vector<float> fields[2][2];
    for (int specialized = 0; specialized < 2; specialized++) {
        set_program_specialization(specialized == 1);
        fresh_grid(17, 13, 11, 0.5f);
        Simulation_Context& s = sim();
        sphere_emitter(s, 0.8f, 4);
        keep_everything(s.advection_uniforms);
        write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
                  const bool corner = (x < 1 || x > 15) && (y < 1 || y > 11) && (z < 1 || z > 9);
                  return std::array<float, 4>{corner ? 0.75f : 0.0f, 0, x > 12 && z < 3 ? 0.125f * y : 0.0f, 0};
              }));
        do_advect(ctx_);
        bounds[specialized] = sim_test::read_buffer(s.ssbo_bounds_reduction, 112);
        fields[specialized][0] = read(TN::Velocity);
        fields[specialized][1] = read(TN::Advection);
    }
    set_program_specialization(true);
    EXPECT_EQ(bounds[0], bounds[1]);
    auto sum = [&](size_t k) {
        int64_t v;
        std::memcpy(&v, &bounds[1][24 + 8 * k], 8);
        return double(v) / 16777216.0;
    };
    // Eight corners of 0.75 and fuel 0.125 y in x 13 to 16, z 0 to 2.
    EXPECT_EQ(sum(3), 8 * 0.75 + 4 * 3 * 0.125 * (12 * 13 / 2));
    EXPECT_EQ(fields[0][0], fields[1][0]);
    EXPECT_EQ(fields[0][1], fields[1][1]);
}

namespace {

// The half float nearest to x (ties to even), as a float.
float nearest_half_value(float x) {
    if (x == 0) return x;
    int e = 0;
    std::frexp(std::fabs(x), &e);
    const double ulp = std::ldexp(1.0, std::max(e - 11, -24));   // below 2^-14 the subnormal step
    return float(std::nearbyint(double(x) / ulp) * ulp);
}

}  // namespace

// The step's stores into the half-float velocity and volume round to the
// nearest half, where a driver's conversion may truncate: halves of both
// signs, over four octaves and among the subnormals, scaled by the velocity
// and smoke keep factors (which the injection applies), come back as the
// nearest half of the product, not as the one towards 0.
TEST_F(Step, StoresIntoHalfFloatVolumesRoundToNearest) {
    grid(16, 16, 16, 1e-20f);   // nothing moves
    Uniforms_Advect& u = sim().advection_uniforms;
    keep_everything(u);
    u.sim.combustion_ignition_temperature = 1e9f;
    const float keep = 1.0f + 0.7f / 1024;
    u.sim.force_dissipation_rate = keep;
    u.sim.smoke_dissipation_rate = keep;
    int i = 0;
    auto pattern = [&](float, float, float) {
        const float mantissa = 1.0f + float(i % 1024) / 1024;
        const float value = std::ldexp(mantissa, i / 1024 - 2);
        const float tiny = std::ldexp(mantissa, -20);
        i++;
        return std::array<float, 4>{value, -value, (i & 1) ? tiny : -tiny, 0.0f};
    };
    write(TN::Velocity, 0, field(TN::Velocity, pattern));
    i = 0;
    write(TN::Advection, 0, field(TN::Advection, [&](float x, float y, float z) {
        std::array<float, 4> v = pattern(x, y, z);
        return std::array<float, 4>{v[0], 0.0f, 0.0f, 0.0f};
    }));
    // The values as the textures hold them (the upload made them halves).
    const std::vector<float> velocity = read(TN::Velocity), volume = read(TN::Advection);
    do_advect(ctx_);
    const std::vector<float> v = read(TN::Velocity), a = read(TN::Advection);
    size_t changed = 0, velocity_off = 0, smoke_off = 0;
    for (size_t k = 0; k < v.size(); k += 4) {
        for (size_t lane = 0; lane < 3; lane++) {
            const float expected = nearest_half_value(velocity[k + lane] * keep);
            velocity_off += v[k + lane] != expected;
            changed += expected != velocity[k + lane];
        }
        smoke_off += a[k] != nearest_half_value(volume[k] * keep);
    }
    EXPECT_GT(changed, v.size() / 4);   // the factor moves most values to another half
    EXPECT_EQ(velocity_off, 0u);
    EXPECT_EQ(smoke_off, 0u);
}

namespace {

// One slot of the GPU particle pool as the programs lay it out.
struct Pool_Record {
    float position[3];
    uint32_t size_timeoffset, velocity_xy, velocityz_fuel;
    float current_lifetime, lifetime;
    uint32_t color_xy, color_zw, display_color_xy, display_color_zw, packed_bounciness_sliding, smoke_flames,
        temperature_velocityscale, occlusion_displaysize;
    float previous_position[3];
    uint32_t mass_physics, id, pad[3];
};
static_assert(sizeof(Pool_Record) == 96);

// A pool of `size` free slots.
std::vector<Pool_Record> free_pool(int64_t size) {
    std::vector<Pool_Record> pool(static_cast<size_t>(size));
    for (Pool_Record& r : pool) r.lifetime = r.current_lifetime = -1;
    return pool;
}

// A still particle of a 10-second life at `age` that injects, in voxel
// (8, 8, 8) of the box of fade_curve_scene.
Pool_Record injecting_particle(float age) {
    Pool_Record p{};
    p.position[0] = p.position[1] = p.position[2] = 0.25f;
    std::memcpy(p.previous_position, p.position, sizeof p.position);
    p.lifetime = 10;
    p.current_lifetime = age;
    p.packed_bounciness_sliding = 1u << 14;
    return p;
}

// An emitter record whose fade curve is off (no row: the temperature stays
// whole); row 0 of the curve table is a curve like any other.
GPU_Particle_Emitter emitter_without_fade_curves() {
    GPU_Particle_Emitter e{};
    e.curve_fade_id = -1;
    return e;
}

}  // namespace

// Particles that inject hand the voxel they are in their smoke as an amount
// per second, over the step's dt, and raise it to their temperature where it
// is cooler, less what their fading rates have taken away by their age; the
// accumulation grid follows the grid size at 20 bytes a voxel.
TEST_F(Step, ParticleInjectionAddsTheParticlesAmounts) {
    struct Case {
        const char* name;
        float timestep, age, smoke_fading, temperature_fading, flames_fading, before;   // the voxel's temperature before
        int particles;                                                 // how many, all in voxel (8, 8, 8)
        float smoke, temperature, flames;                              // at voxel (8, 8, 8) after
        float fading = 0;                                              // the embers' rate, of all four
        bool ember = true;                                             // the particles are embers
    };
    // Each particle carries smoke 0.5 and flames 1 per second and heat 2.
    const Case cases[] = {
        {"no fading", 4, 1, 0, 0, 0, 0, 1, 0.5f * 0.25f, 2, 0.25f},
        {"twice the steps, half a step's smoke", 8, 1, 0, 0, 0, 0, 1, 0.5f * 0.125f, 2, 0.125f},
        {"half and a quarter faded after one second", 4, 1, 0.5f, 0.25f, 0.75f, 0, 1, 0.5f * 0.5f * 0.25f, 2 * 0.75f,
         0.25f * 0.25f},
        {"at birth nothing has faded", 4, 0, 0.5f, 0.25f, 0.5f, 0, 1, 0.5f * 0.25f, 2, 0.25f},
        {"a hotter voxel keeps its heat", 4, 1, 0, 0, 0, 3, 1, 0.5f * 0.25f, 3, 0.25f},
        {"a cooler one is raised to the particle's", 4, 1, 0, 0, 0, 1, 1, 0.5f * 0.25f, 2, 0.25f},
        {"faded out", 4, 2, 1, 0.5f, 1, 0, 1, 0, 0, 0},
        {"three particles in one voxel add up", 4, 1, 0, 0, 0, 0, 3, 3 * 0.5f * 0.25f, 2, 3 * 0.25f},
        {"the particles' fading takes half of each", 4, 1, 0, 0, 0, 0, 1, 0.5f * 0.25f * 0.5f, 2 * 0.5f, 0.25f * 0.5f,
         0.5f},
        {"and combines with a channel's own", 4, 1, 0.5f, 0, 0, 0, 1, 0.5f * 0.25f * 0.5f * 0.75f, 2 * 0.75f,
         0.25f * 0.75f, 0.25f},
        {"a particle that is no ember keeps what the embers lose", 4, 1, 0, 0, 0, 0, 1, 0.5f * 0.25f, 2, 0.25f, 0.5f,
         false},
    };
    Simulation_Context& s = sim();
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    for (const Case& c : cases) {
        fresh_grid(16, 16, 16, 1 / c.timestep);
        write(TN::Advection, 0, field(TN::Advection, [&](float, float, float) {
                  return std::array<float, 4>{0, c.before, 0, 0};
              }));
        s.timestep = c.timestep;
        s.particles_data.has_particles = true;
        s.particles_emitters_data.resize(1);
        s.particles_emitters_data[0].part_injection = true;
        s.voxel_size = 0.5f;
        s.zero_position_in_units[0] = s.zero_position_in_units[1] = s.zero_position_in_units[2] = 4;   // box -4 .. 4

        std::vector<Pool_Record> pool = free_pool(gp.pool_size);
        // Smoke 0.5, flames 1 and heat 2 (half floats 0x3800, 0x3C00, 0x4000) at world (0.25, 0.25, 0.25):
        // voxel (8, 8, 8).
        for (int k = 0; k < c.particles; k++) {
            Pool_Record& p = pool[size_t(3 + 5 * k)];
            p.position[0] = p.position[1] = p.position[2] = 0.25f + 0.1f * float(k);
            std::memcpy(p.previous_position, p.position, sizeof p.position);
            p.lifetime = 10;
            p.current_lifetime = c.age;
            p.packed_bounciness_sliding = (1u << 14) | (c.ember ? 1u << 12 : 0u);
            p.smoke_flames = 0x3800u | (0x3C00u << 16);
            p.temperature_velocityscale = 0x4000;
        }
        gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
        mark_particle_slots_written(gp, 0, int64_t(pool.size()));
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        e.part_smoke_fading_rate = c.smoke_fading;
        e.part_temperature_fading_rate = c.temperature_fading;
        e.part_flames_fading_rate = c.flames_fading;
        e.fading_rate = c.fading;
        e.curve_fade_id = -1;   // no temperature fade curve
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);

        do_inject_particles(ctx_);
        EXPECT_EQ(gp.ssbo_accumulation_size[0], 16) << c.name;
        GLint64 bytes = 0;
        gl::glGetNamedBufferParameteri64v(gp.ssbo_accumulation, GL_BUFFER_SIZE, &bytes);
        EXPECT_EQ(bytes, 16 * 16 * 16 * 20) << c.name;
        std::vector<float> a = read(TN::Advection);
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 0)], c.smoke, 1e-3) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], c.temperature, 1e-3) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 3)], c.flames, 1e-3) << c.name;
        EXPECT_NEAR(lane_sum(a, 0), c.smoke, 1e-3) << c.name;   // nowhere else
        EXPECT_NEAR(lane_sum(a, 3), c.flames, 1e-3) << c.name;

        // Without particles the zone runs no pass.
        s.particles_data.has_particles = false;
        do_inject_particles(ctx_);
        EXPECT_NEAR(read(TN::Advection)[at(TN::Advection, 8, 8, 8, 0)], c.smoke, 1e-3) << c.name;
    }
}

// A stream of injecting particles moving in +x along the row y = z = 8 of a
// 16^3 grid (voxels 0.5 wide, 60 steps a second) pulls the fluid it passes
// through towards its velocity: by 1 - exp(-w) with w the velocity injection
// share less what the velocity fading rate has taken by the particles' age.
// Off the stream, and across it, nothing moves.
TEST_F(Step, ParticlesHandTheirVelocityToTheFluid) {
    struct Case {
        const char* name;
        uint16_t share;                // half float: the velocity injection, 1 = 100 %
        float age, velocity_fading;    // seconds; share a second
        float before;                  // the fluid's x velocity before
        float pulled;                  // the fraction of the way to the particles' velocity
    };
    const float k1 = 1 - std::exp(-1.0f), k05 = 1 - std::exp(-0.5f), k2 = 1 - std::exp(-2.0f);
    const Case cases[] = {
        {"velocity injection off", 0x0000, 0, 0, 0, 0},
        {"50 %", 0x3800, 0, 0, 0, k05},
        {"100 %", 0x3C00, 0, 0, 0, k1},
        {"200 %", 0x4000, 0, 0, 0, k2},
        {"100 % half faded after half a second", 0x3C00, 0.5f, 1, 0, k05},
        {"200 % half faded after a second", 0x4000, 1, 0.5f, 0, k1},
        {"faded out", 0x4000, 2, 1, 0, 0},
        {"fluid flowing the other way is turned", 0x3C00, 0, 0, -0.1f, k1},
        {"fluid as fast as the particles stays so", 0x4000, 0, 0, 0.1f, k2},
    };
    Simulation_Context& s = sim();
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    const float speed = 5;   // world units a second: 0.1 of the fluid's units at 0.5 a voxel
    const float fluid_speed = speed / (100 * 0.5f);
    for (const Case& c : cases) {
        fresh_grid(16, 16, 16, 1.0f / 60);
        write(TN::Velocity, 0, field(TN::Velocity, [&](float, float, float) {
                  return std::array<float, 4>{c.before, 0, 0, 0};
              }));
        s.timestep = 60;
        s.particles_data.has_particles = true;
        s.particles_emitters_data.assign(1, {});
        s.particles_emitters_data[0].part_injection = true;
        s.voxel_size = 0.5f;
        s.zero_position_in_units[0] = s.zero_position_in_units[1] = s.zero_position_in_units[2] = 4;   // box -4 .. 4

        std::vector<Pool_Record> pool = free_pool(gp.pool_size);
        for (int i = 2; i < 14; i++) {   // one particle in each voxel (2 .. 13, 8, 8)
            Pool_Record& p = pool[size_t(7 * i)];
            p.position[0] = -4 + 0.5f * float(i) + 0.3f;
            p.position[1] = p.position[2] = 0.25f;
            std::memcpy(p.previous_position, p.position, sizeof p.position);
            p.previous_position[0] -= speed / 60;
            p.lifetime = 10;
            p.current_lifetime = c.age;
            p.packed_bounciness_sliding = 1u << 14;
            p.velocity_xy = 0x4500;   // (5, 0)
            p.velocityz_fuel = 0;
            p.temperature_velocityscale = uint32_t(c.share) << 16;
        }
        gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
        mark_particle_slots_written(gp, 0, int64_t(pool.size()));
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        e.part_velocity_fading_rate = c.velocity_fading;
        e.curve_fade_id = -1;
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);

        do_inject_particles(ctx_);
        std::vector<float> v = read(TN::Velocity);
        const float expected = c.before + (fluid_speed - c.before) * c.pulled;
        for (uint32_t x : {2u, 5u, 8u, 13u}) {
            EXPECT_NEAR(v[at(TN::Velocity, x, 8, 8, 0)], expected, 1e-3) << c.name << " at x " << x;
            EXPECT_NEAR(v[at(TN::Velocity, x, 8, 8, 1)], 0, 1e-6) << c.name;
            EXPECT_NEAR(v[at(TN::Velocity, x, 8, 8, 2)], 0, 1e-6) << c.name;
        }
        // Where no particle passed the fluid keeps its velocity.
        for (uint32_t x : {0u, 1u, 14u, 15u}) EXPECT_NEAR(v[at(TN::Velocity, x, 8, 8, 0)], c.before, 1e-4) << c.name;
        EXPECT_NEAR(v[at(TN::Velocity, 8, 10, 8, 0)], c.before, 1e-4) << c.name;
        EXPECT_NEAR(v[at(TN::Velocity, 8, 8, 6, 0)], c.before, 1e-4) << c.name;
    }
}

// The temperature injecting particles hand over follows their emitter's
// temperature fade over life (a row of the curve table, sampled at the
// particle's age over its lifetime); a flat curve, or no curve, leaves it
// whole.
TEST_F(Step, ParticleTemperatureFollowsTheFadeCurve) {
    struct Case {
        const char* name;
        int curve;     // the emitter's curve row: 5 flat at 1, 6 falling from 1 to 0, -1 none
        float age;     // seconds of a 10-second life
        float temperature;
    };
    const Case cases[] = {
        {"flat curve, half way through life", 5, 5, 2},
        {"falling curve at birth", 6, 0, 2},
        {"falling curve half way", 6, 5, 1},
        {"falling curve three quarters of the way", 6, 7.5f, 0.5f},
        {"no curve", -1, 7.5f, 2},
    };
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    for (const Case& c : cases) {
        fade_curve_scene(60);
        std::vector<Pool_Record> pool = free_pool(gp.pool_size);
        Pool_Record& p = pool[11] = injecting_particle(c.age);
        p.temperature_velocityscale = 0x4000;   // heat 2
        gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
        mark_particle_slots_written(gp, 0, int64_t(pool.size()));
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        e.curve_fade_id = c.curve;
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);

        do_inject_particles(ctx_);
        EXPECT_NEAR(read(TN::Advection)[at(TN::Advection, 8, 8, 8, 1)], c.temperature, 5e-3) << c.name;
    }
}

// The emitter's fade curve fades the temperature alone: the smoke, fuel,
// flames and velocity an injecting particle hands over stay whole at any age
// of its life, whatever the curve.
TEST_F(Step, ParticleAmountsStayWholeUnderTheFadeCurve) {
    struct Case {
        const char* name;
        int row;            // 5 flat at 1, 6 falling from 1 to 0
        float age;          // seconds of a 10-second life
        float temperature;  // the expected heat of the voxel
    };
    const Case cases[] = {
        {"falling curve half way", 6, 5, 1},
        {"falling curve three quarters of the way", 6, 7.5f, 0.5f},
        {"flat curve", 5, 7.5f, 2},
    };
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    // Smoke 0.5, fuel 1 and flames 1 a second over a quarter-second step;
    // a velocity share of 1/16 moving at 0.1 of the fluid's units.
    const float smoke = 0.5f * 0.25f, fuel = 0.25f, flames = 0.25f, fluid_speed = 5 / (100 * 0.5f);
    const float pulled = fluid_speed * (1 - std::exp(-0.0625f * 0.25f * 60));
    for (const Case& c : cases) {
        fade_curve_scene(4);
        std::vector<Pool_Record> pool = free_pool(gp.pool_size);
        Pool_Record& p = pool[11] = injecting_particle(c.age);
        p.smoke_flames = 0x3800u | (0x3C00u << 16);               // smoke 0.5, flames 1
        p.velocityz_fuel = 0x3C00u << 16;                         // fuel 1
        p.velocity_xy = 0x4500;                                   // (5, 0)
        p.temperature_velocityscale = 0x4000u | (0x2C00u << 16);  // heat 2, velocity share 1/16
        gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
        mark_particle_slots_written(gp, 0, int64_t(pool.size()));
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        e.curve_fade_id = c.row;
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);

        do_inject_particles(ctx_);
        std::vector<float> a = read(TN::Advection);
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 0)], smoke, 1e-3) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], c.temperature, 5e-3) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 2)], fuel, 1e-3) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 3)], flames, 1e-3) << c.name;
        EXPECT_NEAR(read(TN::Velocity)[at(TN::Velocity, 8, 8, 8, 0)], pulled, 2e-4) << c.name;
    }
}

// Many injecting particles in one voxel: what they hand over is summed in
// full, whatever the order the device takes them in, and a sum past the
// half float's range stays at its largest value. Each case runs the same
// particles twice, the second time in the reverse order of the pool's slots
// and one slot apart: the fields are the same bit for bit, and the voxel's
// smoke and velocity are the exact sums' (to the stored half float).
TEST_F(Step, ParticleDepositsAreWholeAndTheSameInAnyOrder) {
    struct Case {
        const char* name;
        int particles;
        float timestep;    // steps a second: each hands over 1/timestep of its amounts
        float smoke_base;  // particle k carries smoke_base * (1 + k % 7) a second
        float smoke;       // the voxel's smoke after (0: the exact sum)
    };
    const Case cases[] = {
        {"4,096 small amounts add up", 4096, 60, 0.125f, 0},
        {"past the largest half float", 48, 1, 4096, 65504},
    };
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    const float fluid_units = 1 / (100 * 0.5f);  // world units a second to the fluid's, 0.5 a voxel
    for (const Case& c : cases) {
        std::array<std::vector<float>, 2> volume, velocity;
        double smoke_sum = 0, weighted = 0, weights = 0;
        for (int run = 0; run < 2; run++) {
            fade_curve_scene(c.timestep);
            std::vector<Pool_Record> pool = free_pool(gp.pool_size);
            for (int k = 0; k < c.particles; k++) {
                const size_t slot = run == 0 ? size_t(k) : size_t(2 * c.particles - 2 * k);
                Pool_Record& p = pool[slot] = injecting_particle(1);
                const float smoke = c.smoke_base * float(1 + k % 7);
                const float vx = float(k % 11) - 5;  // world units a second, both ways
                const float share = 0.0625f * float(1 + k % 3);
                p.smoke_flames = base::half_from_float(smoke);
                p.velocity_xy = base::half_from_float(vx);
                p.temperature_velocityscale = base::half_from_float(2) | uint32_t(base::half_from_float(share)) << 16;
                if (run == 0) {
                    smoke_sum += double(smoke) / c.timestep;
                    const double w = double(share) / c.timestep * 60;
                    weighted += w * vx * fluid_units;
                    weights += w;
                }
            }
            gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
            mark_particle_slots_written(gp, 0, int64_t(pool.size()));
            const GPU_Particle_Emitter e = emitter_without_fade_curves();
            gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);
            do_inject_particles(ctx_);
            volume[size_t(run)] = read(TN::Advection);
            velocity[size_t(run)] = read(TN::Velocity);
        }
        EXPECT_TRUE(volume[0] == volume[1]) << c.name << ": the volume depends on the order";
        EXPECT_TRUE(velocity[0] == velocity[1]) << c.name << ": the velocity depends on the order";
        const float expected = c.smoke > 0 ? c.smoke : float(smoke_sum);
        EXPECT_NEAR(volume[0][at(TN::Advection, 8, 8, 8, 0)], expected, expected * 1e-3) << c.name;
        EXPECT_NEAR(volume[0][at(TN::Advection, 8, 8, 8, 1)], 2, 5e-3) << c.name;
        const double pulled = weighted / weights * (1 - std::exp(-weights));
        EXPECT_NEAR(velocity[0][at(TN::Velocity, 8, 8, 8, 0)], pulled, 2e-3) << c.name;
    }
}

// The fluid's injection applies the particles' values in its own pass where
// it can: the volume and velocity it leaves are bit for bit those of the
// injection followed by the particles' pass over the grid, in combustion
// and colored-smoke mode, for particles that hand over their amounts and
// velocity along paths of several voxels, into fluid the injection has
// dissipated, lifted and pushed (values that are no half floats until they
// are stored) and into voxels a sphere emitter fills.
TEST_F(Step, TheInjectionAppliesTheParticlesValuesAsTheirOwnPassDoes) {
    struct Case {
        const char* name;
        Simulation_Mode mode;
        bool emitter;   // a sphere emitter where the particles are
        bool velocity;  // the particles hand over velocity
    };
    const Case cases[] = {
        {"combustion", Simulation_Mode::Combustion, false, true},
        {"combustion with an emitter", Simulation_Mode::Combustion, true, true},
        {"colored smoke", Simulation_Mode::Colored_Smoke, false, true},
        {"colored smoke with an emitter, no velocity", Simulation_Mode::Colored_Smoke, true, false},
    };
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    for (const Case& c : cases) {
        fade_curve_scene(60);
        Simulation_Context& s = sim();
        s.simulation_mode = c.mode;
        s.advection_uniforms.sim.dt = 1e-20f;  // nothing moves: the injection alone
        Uniforms_Advect& u = s.advection_uniforms;
        keep_everything(u);
        u.sim.smoke_dissipation_rate = u.sim.fuel_dissipation_rate = 0.97f;
        u.sim.temperature_cooling = 0.99f;
        u.sim.force_dissipation_rate = 0.995f;
        u.sim.buoyancy = 2;
        u.sim.overall_gravity = 1000.0f / 0.981f;
        u.sim.combustion_ignition_temperature = 1e9f;
        s.uniforms_distance_ops.clear();
        u.emitterCount = 0;
        if (c.emitter) {
            sphere_emitter(s, 8, 40);
            u.emitter[0].smoke_primary_color[0] = 0.25f;
        }
        uint32_t seed = 4099;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        const std::vector<float> velocity = field(TN::Velocity, [&](float, float, float) {
            return std::array<float, 4>{next() - 0.5f, next() - 0.5f, next() - 0.5f, next()};
        });
        const std::vector<float> volume = field(TN::Advection, [&](float, float, float) {
            return std::array<float, 4>{next(), 2 * next(), next(), next()};
        });
        std::vector<Pool_Record> pool = free_pool(gp.pool_size);
        for (int k = 0; k < 400; k++) {  // over the middle of the box, moving up to four voxels
            Pool_Record& p = pool[size_t(3 * k + 1)];
            for (int a = 0; a < 3; a++) {
                p.position[a] = -2.5f + 5 * next();
                p.previous_position[a] = p.position[a] - 2 * (next() - 0.5f);
            }
            p.lifetime = 10;
            p.current_lifetime = 3 * next();
            p.packed_bounciness_sliding = 1u << 14;
            p.smoke_flames = 0x3800u | (0x3C00u << 16);
            p.velocityz_fuel = 0x3400u | (0x3C00u << 16);
            p.velocity_xy = 0x4500u | (0xC200u << 16);
            p.temperature_velocityscale = 0x4000u | (c.velocity ? 0x3400u << 16 : 0u);
        }
        gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
        mark_particle_slots_written(gp, 0, int64_t(pool.size()));
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);

        // Without particles, then the two passes, then the injection's variant.
        std::vector<float> fields[3][2];
        for (int run = 0; run < 3; run++) {
            write(TN::Velocity, 0, velocity);
            write(TN::Advection, 0, volume);
            if (run > 0) scatter_particle_values(ctx_);
            if (run == 0) {
                do_advect(ctx_);
            } else if (run == 1) {
                EXPECT_FALSE(do_advect(ctx_)) << c.name;
                apply_particle_values(ctx_);
            } else {
                EXPECT_TRUE(do_advect(ctx_, true)) << c.name;
            }
            fields[run][0] = read(TN::Velocity);
            fields[run][1] = read(TN::Advection);
        }
        // The particles moved the fluid where they hand over velocity, and
        // filled it always.
        EXPECT_EQ(fields[0][0] != fields[1][0], c.velocity) << c.name;
        EXPECT_NE(fields[0][1], fields[1][1]) << c.name;
        for (int f = 0; f < 2; f++)
            EXPECT_EQ(std::memcmp(fields[1][f].data(), fields[2][f].data(), fields[1][f].size() * sizeof(float)), 0)
                << c.name << (f == 0 ? ": velocity" : ": volume");
    }
}

// The particles' values applied over the tiles they reached alone give the
// pass over the whole grid's fields bit for bit: on a grid whose tiles are
// cut at its upper faces, in two steps whose particles reach other tiles
// (the marks and the list start empty every step).
TEST_F(Step, TheParticlesValuesOverTheTilesTheyReachGiveThePassOverTheGrid) {
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    std::vector<float> start[2], fields[2][2][2];  // [specialized][step][velocity, volume]
    for (int specialized = 0; specialized < 2; specialized++) {
        set_program_specialization(specialized == 1);
        fade_curve_scene(60, 21, 13, 10);  // the world from -4 to 6.5, 2.5 and 1
        uint32_t seed = 17;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        start[0] = field(TN::Velocity, [&](float, float, float) {
            return std::array<float, 4>{next() - 0.5f, next() - 0.5f, next() - 0.5f, next()};
        });
        start[1] = field(TN::Advection, [&](float, float, float) {
            return std::array<float, 4>{next(), 2 * next(), next(), next()};
        });
        write(TN::Velocity, 0, start[0]);
        write(TN::Advection, 0, start[1]);
        GPU_Particle_Emitter e = emitter_without_fade_curves();
        gl::glNamedBufferSubData(gp.ssbo_emitter, 0, sizeof e, &e);
        for (int step = 0; step < 2; step++) {
            // Near the lowest corner, then at the upper faces (cells 17, 9
            // and 7 on), moving up to a voxel either way.
            const float from[2][3] = {{-4, -4, -4}, {4.5f, 0.5f, -0.5f}};
            std::vector<Pool_Record> pool = free_pool(gp.pool_size);
            for (int k = 0; k < 60; k++) {
                Pool_Record& p = pool[size_t(3 * k + 1)];
                for (int a = 0; a < 3; a++) {
                    p.position[a] = from[step][a] + 2.5f * next();
                    p.previous_position[a] = p.position[a] - (next() - 0.5f);
                }
                p.lifetime = 10;
                p.current_lifetime = 3 * next();
                p.packed_bounciness_sliding = 1u << 14;
                p.smoke_flames = 0x3800u | (0x3C00u << 16);
                p.velocityz_fuel = 0x3400u | (0x3C00u << 16);
                p.velocity_xy = 0x4500u | (0xC200u << 16);
                p.temperature_velocityscale = 0x4000u | (0x3400u << 16);
            }
            gl::glNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(Pool_Record)), pool.data());
            mark_particle_slots_written(gp, 0, int64_t(pool.size()));
            scatter_particle_values(ctx_);
            apply_particle_values(ctx_);
            fields[specialized][step][0] = read(TN::Velocity);
            fields[specialized][step][1] = read(TN::Advection);
        }
    }
    set_program_specialization(true);
    for (int step = 0; step < 2; step++)
        for (int f = 0; f < 2; f++) {
            EXPECT_NE(fields[1][step][f], step == 0 ? start[f] : fields[1][0][f]) << "step " << step << ", field " << f;
            EXPECT_EQ(std::memcmp(fields[0][step][f].data(), fields[1][step][f].data(),
                                  fields[0][step][f].size() * sizeof(float)),
                      0)
                << "step " << step << ", field " << f;
        }
}

// ---- Vorticity -------------------------------------------------------------------------

// Confinement spins up a vortex (more tangential speed) and keeps a
// four-fold symmetric set-up symmetric.
TEST_F(Step, VorticityConfinementStrengthensAVortexSymmetrically) {
    grid(32, 32, 8, 0.5f);
    Simulation_Context& s = sim();
    s.vorticity = 50;
    s.vorticity_constant = 100;
    auto tangential = [](float x, float y) {
        float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
        float r2 = dx * dx + dy * dy;
        float w = 0.5f * std::exp(-r2 / 18.0f);
        return std::array<float, 4>{-w * dy, w * dx, 0, 0};
    };
    write(TN::Velocity, 0, field(TN::Velocity, [&](float x, float y, float) { return tangential(x, y); }));
    std::vector<float> before = read(TN::Velocity);
    do_vorticity(ctx_);
    std::vector<float> after = read(TN::Velocity);
    // The circulation of the core (inside the radius where the vorticity
    // changes sign) grows.
    double l_before = 0, l_after = 0;
    for (uint32_t y = 0; y < 32; y++)
        for (uint32_t x = 0; x < 32; x++) {
            double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            if (dx * dx + dy * dy > 16) continue;
            l_before += dx * before[at(TN::Velocity, x, y, 4, 1)] - dy * before[at(TN::Velocity, x, y, 4, 0)];
            l_after += dx * after[at(TN::Velocity, x, y, 4, 1)] - dy * after[at(TN::Velocity, x, y, 4, 0)];
        }
    EXPECT_GT(l_after, l_before * 1.01);
    // Rotating the set-up by 90 degrees about the centre maps the result onto itself.
    for (uint32_t y = 4; y < 28; y += 3)
        for (uint32_t x = 4; x < 28; x += 5) {
            uint32_t rx = 31 - y, ry = x;   // (dx, dy) -> (-dy, dx)
            float vx = after[at(TN::Velocity, x, y, 4, 0)], vy = after[at(TN::Velocity, x, y, 4, 1)];
            EXPECT_NEAR(after[at(TN::Velocity, rx, ry, 4, 0)], -vy, 2e-3) << x << " " << y;
            EXPECT_NEAR(after[at(TN::Velocity, rx, ry, 4, 1)], vx, 2e-3) << x << " " << y;
            EXPECT_NEAR(after[at(TN::Velocity, x, y, 4, 2)], 0.0f, 1e-4);
        }

    // At the default settings (5 %, velocity weight 100 %, constant 20 %) and
    // 60 steps a second a calm vortex gains well under a percent of kinetic
    // energy a step; a hundred times stronger (the control) it gains far more.
    auto energy = [](const std::vector<float>& v) {
        double e = 0;
        for (size_t i = 0; i < v.size(); i += 4) e += v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2];
        return e;
    };
    for (float vorticity : {5.0f, 500.0f}) {
        grid(32, 32, 8, 1.0f / 60);
        s.vorticity = vorticity;
        s.vorticity_velocity = 100;
        s.vorticity_constant = 20;
        s.vorticity_ramp = 0.001f;   // as the set-up keeps the default
        write(TN::Velocity, 0, field(TN::Velocity, [&](float x, float y, float) { return tangential(x, y); }));
        const double e0 = energy(read(TN::Velocity));
        do_vorticity(ctx_);
        const double gain = energy(read(TN::Velocity)) / e0;
        if (vorticity == 5.0f) EXPECT_LT(gain, 1.01);
        else EXPECT_GT(gain, 1.02);
    }
}

// The confinement against the same sums on the host, on grids of odd sizes:
// a block of cells at the grid's upper faces is cut, and every cell's
// neighbours are clamped to the grid, inside a block and across its faces;
// at 17 (half of it a whole work group) the last layer is reached too.
TEST_F(Step, VorticityConfinementMatchesTheHostAtOddGridFaces) {
    const int extents[][3] = {{7, 5, 3}, {17, 5, 3}};
    for (const auto& n : extents) {
        grid(n[0], n[1], n[2], 0.5f);
        Simulation_Context& s = sim();
        s.vorticity = 50;
        s.vorticity_constant = 100;
        s.vorticity_velocity = 0;
        s.vorticity_temperature = 0;
        s.vorticity_smoke = 0;
        s.vorticity_temperature_range[0] = s.vorticity_smoke_range[0] = 0;
        s.vorticity_temperature_range[1] = 1;
        s.vorticity_smoke_range[1] = 100;
        s.large_vorticity = 0;
        write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float z) {
                  return std::array<float, 4>{std::sin(0.9f * y + 0.4f * z), std::cos(0.7f * x - 0.5f * z),
                                              std::sin(0.6f * x + 0.8f * y), 0};
              }));
        const std::vector<float> before = read(TN::Velocity);
        do_vorticity(ctx_);
        const std::vector<float> w = read(TN::Velocity, 1);
        const std::vector<float> after = read(TN::Velocity);
        auto w_at = [&](int x, int y, int z, int lane) {
            x = std::clamp(x, 0, n[0] - 1), y = std::clamp(y, 0, n[1] - 1), z = std::clamp(z, 0, n[2] - 1);
            return w[at(TN::Velocity, uint32_t(x), uint32_t(y), uint32_t(z), lane)];
        };
        int moved = 0;
        for (int z = 0; z < n[2]; z++)
            for (int y = 0; y < n[1]; y++)
                for (int x = 0; x < n[0]; x++) {
                    const float g[3] = {w_at(x + 1, y, z, 3) - w_at(x - 1, y, z, 3),
                                        w_at(x, y + 1, z, 3) - w_at(x, y - 1, z, 3),
                                        w_at(x, y, z + 1, 3) - w_at(x, y, z - 1, 3)};
                    const float len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
                    float f[3] = {0, 0, 0};
                    if (len >= 1e-12f) {
                        const float a[3] = {g[0] / len, g[1] / len, g[2] / len};
                        const float b[3] = {w_at(x, y, z, 0), w_at(x, y, z, 1), w_at(x, y, z, 2)};
                        f[0] = a[1] * b[2] - a[2] * b[1];
                        f[1] = a[2] * b[0] - a[0] * b[2];
                        f[2] = a[0] * b[1] - a[1] * b[0];
                    }
                    for (int lane = 0; lane < 3; lane++) {
                        const size_t i = at(TN::Velocity, uint32_t(x), uint32_t(y), uint32_t(z), lane);
                        const float expected = before[i] + 0.5f * 0.5f * f[lane];
                        EXPECT_NEAR(after[i], expected, 2e-3f * (1 + std::abs(expected)))
                            << x << " " << y << " " << z << " lane " << lane;
                        if (std::abs(after[i] - before[i]) > 1e-2f) moved++;
                    }
                }
        EXPECT_GT(moved, 20);
    }
}

// With the temperature's and the smoke's weights at 0 the scene's program
// leaves the volume out of the confinement's strength; the velocity comes out
// as the general program's, bit for bit, whatever the volume holds (a NaN and
// an infinity too: the general program's weights of 0 take them to 0).
TEST_F(Step, TheConfinementWithoutTheVolumesWeightsGivesTheGeneralProgramsVelocity) {
    struct Case {
        float velocity_weight, constant, large;
    };
    const Case cases[] = {{1, 0.2f, 0}, {0, 1, 0}, {0.5f, 0, 0.05f}};
    grid(19, 13, 11, 0.5f);
    Simulation_Context& s = sim();
    const std::vector<float> velocity = field(TN::Velocity, [](float x, float y, float z) {
        return std::array<float, 4>{std::sin(0.9f * y + 0.4f * z), std::cos(0.7f * x - 0.5f * z),
                                    x > 12 ? 0.0f : std::sin(0.6f * x + 0.8f * y), 0};
    });
    std::vector<float> volume = field(TN::Advection, [](float x, float y, float z) {
        return std::array<float, 4>{0.1f * x, 300 * y + z, 0.5f, 0.25f};
    });
    volume[at(TN::Advection, 4, 5, 6, 0)] = std::numeric_limits<float>::quiet_NaN();
    volume[at(TN::Advection, 9, 2, 3, 1)] = std::numeric_limits<float>::infinity();
    for (const Case& c : cases) {
        s.vorticity = 50;
        s.vorticity_velocity = 100 * c.velocity_weight;
        s.vorticity_constant = 100 * c.constant;
        s.vorticity_temperature = s.vorticity_smoke = 0;
        s.vorticity_temperature_range[0] = 100;
        s.vorticity_temperature_range[1] = 2000;
        s.vorticity_smoke_range[0] = 0;
        s.vorticity_smoke_range[1] = 100;
        s.vorticity_ramp = 0.5f;
        s.large_vorticity = 100 * c.large;
        std::vector<float> out[2];
        for (int specialized = 0; specialized < 2; specialized++) {
            set_program_specialization(specialized == 1);
            write(TN::Velocity, 0, velocity);
            write(TN::Advection, 0, volume);
            do_vorticity(ctx_);
            out[specialized] = read(TN::Velocity);
        }
        set_program_specialization(true);
        const std::string defines =
            std::string(c.large > 0 ? "" : "#define LARGE_VORTICITY 0\n") + "#define CONFINEMENT_VOLUME 0\n";
        auto parked = ctx_->specializations.parked.find({int(PT::Vorticity_Confinement), defines});
        const bool current = ctx_->specializations.current[size_t(PT::Vorticity_Confinement)] == defines;
        EXPECT_TRUE(current || (parked != ctx_->specializations.parked.end() && parked->second.handle != 0))
            << c.velocity_weight;
        EXPECT_NE(out[1], velocity) << c.velocity_weight;
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)), 0) << c.velocity_weight;
    }
}

// The coarse velocity and its vorticity are made only with the large-scale
// confinement on; once it is off they read as zero, not as the field of the
// last step that made them, and they come back when it is on again.
TEST_F(Step, TheCoarseVelocityIsZeroWhileTheLargeScaleConfinementIsOff) {
    grid(32, 32, 8, 0.5f);
    Simulation_Context& s = sim();
    s.vorticity = 50;
    s.vorticity_constant = 100;
    auto vortex = [&] {
        write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float) {
                  float dx = x + 0.5f - 16, dy = y + 0.5f - 16;
                  float w = 0.5f * std::exp(-(dx * dx + dy * dy) / 18.0f);
                  return std::array<float, 4>{-w * dy, w * dx, 0, 0};
              }));
    };
    auto largest = [&](int64_t slot) {
        float m = 0;
        for (float v : read(TN::Velocity_Coarse, slot)) m = std::max(m, std::abs(v));
        return m;
    };
    for (float large : {0.05f, 0.0f, 0.0f, 0.05f}) {
        SCOPED_TRACE(large);
        s.large_vorticity = 100 * large;
        vortex();
        do_vorticity(ctx_);
        if (large > 0) {
            EXPECT_GT(largest(0), 1e-3f);  // the coarse velocity
            EXPECT_GT(largest(1), 1e-4f);  // its vorticity
        } else {
            EXPECT_EQ(largest(0), 0.0f);
            EXPECT_EQ(largest(1), 0.0f);
        }
    }
}

// ---- Diffusion ----------------------------------------------------------------------------

TEST(DiffusionPlan, AccumulatesSmallVariancesAndSplitsLargeOnes) {
    Simulation_Context s;
    s.timestep = 1;
    s.voxel_size = 1;
    Diffusion_State st;
    // A variance of 0.05 a step waits one step, then 0.1 is applied at once.
    s.advection_uniforms.sim.smoke_diffusion = std::sqrt(0.05f);
    Diffusion_Plan p = plan_diffusion(s, st);
    EXPECT_EQ(p.channels[0], 0.0f);
    EXPECT_EQ(p.channel_counts[0], 0);
    EXPECT_NEAR(st.cumulative_smoke_variance, 0.05f, 1e-6);
    p = plan_diffusion(s, st);
    EXPECT_NEAR(p.channels[0], 0.1f, 1e-6);
    EXPECT_EQ(p.channel_counts[0], 1);
    EXPECT_EQ(st.cumulative_smoke_variance, 0.0f);

    // The cap: 160 in two passes of 80 (sigma 8.94, radius 36).
    s.advection_uniforms.sim.smoke_diffusion = 100;
    p = plan_diffusion(s, st);
    EXPECT_EQ(p.channels[0], 160.0f);
    EXPECT_EQ(p.channel_counts[0], 2);
    float sigma[4] = {std::sqrt(80.0f), 0.1f, 0.1f, 0.1f};
    EXPECT_EQ(diffusion_kernel(sigma).radius, 36);

    // Velocity 110: one pass, radius 44 limited to 40.
    s.advection_uniforms.sim.smoke_diffusion = 0;
    s.advection_uniforms.sim.force_diffusion = std::sqrt(110.0f);
    p = plan_diffusion(s, st);
    EXPECT_EQ(p.velocity_count, 1);
    float sv[4] = {std::sqrt(110.0f), std::sqrt(110.0f), std::sqrt(110.0f), std::sqrt(110.0f)};
    EXPECT_EQ(diffusion_kernel(sv).radius, 40);

    // Colored smoke uses the colour variance for channels 1 to 3; X2 upscaling
    // quadruples the upscaled variance.
    s.simulation_mode = Simulation_Mode::Colored_Smoke;
    s.upscaling = Upscaler_Setting::X2;
    s.advection_uniforms.sim.force_diffusion = 0;
    s.advection_uniforms.sim.color_diffusion = 2;
    s.advection_uniforms.sim.temperature_diffusion = 1;
    p = plan_diffusion(s, st);
    EXPECT_EQ(p.channels[1], 4.0f);
    EXPECT_EQ(p.channels[3], 4.0f);
    EXPECT_EQ(p.upscaled[1], 16.0f);
    EXPECT_EQ(st.cumulative_temperature_variance, 0.0f);
    // A not-a-number colour variance is applied as the cap and never carried.
    s.advection_uniforms.sim.color_diffusion = std::nanf("");
    p = plan_diffusion(s, st);
    EXPECT_EQ(p.channels[1], 160.0f);
    EXPECT_EQ(st.cumulative_color_variance, 0.0f);
}

// ---- Vorticles -------------------------------------------------------------------------

namespace {

// One vorticle of the pool as the programs lay it out.
struct Vorticle_Record {
    float position[3], radius;
    float axis[3], speed;
    float age, life, push, alive;
};
static_assert(sizeof(Vorticle_Record) == 48);

float length3(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Spawn settings on a 32^3 grid: the node at the centre, unrotated, every
// range a single value, nothing drifting.
class Vorticles : public Step {
protected:
    void SetUp() override {
        Step::SetUp();
        if (IsSkipped()) return;
        fresh_grid(32, 32, 32, 1.0f / 60);
        Simulation_Context& s = sim();
        s.vorticles_active = true;
        s.vorticles_count = int32_t(s.vorticles_pool_size);
        s.vorticles_min_size = s.vorticles_max_size = 2;
        s.vorticles_min_velocity = s.vorticles_max_velocity = 1;
        s.vorticles_min_life = s.vorticles_max_life = 1;
        s.vorticles_ramp = 1;
        for (float& p : s.vorticles_position) p = 16;
        s.vorticles_rotation[3] = 1;
        s.vorticles_orientation_const[2] = 1;
    }
    // Every slot free, then one update: all of them spawn.
    std::vector<Vorticle_Record> spawn_all() {
        std::vector<Vorticle_Record> none(size_t(sim().vorticles_pool_size), Vorticle_Record{});
        gl::glNamedBufferSubData(sim().ssbo_vorticles, 0, GLsizeiptr(none.size() * sizeof(Vorticle_Record)), none.data());
        do_vorticity(ctx_);
        return pool();
    }
    std::vector<Vorticle_Record> pool() {
        gl::glFinish();
        std::vector<Vorticle_Record> out(size_t(sim().vorticles_pool_size));
        gl::glGetNamedBufferSubData(sim().ssbo_vorticles, 0, GLsizeiptr(out.size() * sizeof(Vorticle_Record)), out.data());
        return out;
    }
};

// Each spawn shape puts its vorticles inside it (or on its surface when
// asked), around the node's position; the whole volume is the shape of the
// first type.
TEST_F(Vorticles, SpawnShapesHoldTheirVorticles) {
    using VP = Vorticles_Position_Type;
    struct Case {
        const char* name;
        VP type;
        float params[4];
        bool surface;
        // Whether a vorticle at d (from the node) belongs to the shape; and
        // whether one of them must lie clearly inside it (not all on a surface).
        bool (*on_shape)(const float d[3]);
        bool (*inner)(const float d[3]);
    };
    const Case cases[] = {
        {"the whole volume", VP::FillVolume, {}, false,
         [](const float d[3]) { return std::abs(d[0]) <= 16 && std::abs(d[1]) <= 16 && std::abs(d[2]) <= 16; },
         [](const float d[3]) { return std::abs(d[0]) > 8 || std::abs(d[1]) > 8; }},
        {"inside a box", VP::Box, {8, 4, 2, 0}, false,
         [](const float d[3]) { return std::abs(d[0]) <= 4.001f && std::abs(d[1]) <= 2.001f && std::abs(d[2]) <= 1.001f; },
         [](const float d[3]) { return std::abs(d[0]) < 3.9f && std::abs(d[1]) < 1.9f && std::abs(d[2]) < 0.9f; }},
        {"on a box", VP::Box, {8, 4, 2, 0}, true,
         [](const float d[3]) {
             const bool inside = std::abs(d[0]) <= 4.001f && std::abs(d[1]) <= 2.001f && std::abs(d[2]) <= 1.001f;
             const bool face = std::abs(std::abs(d[0]) - 4) < 1e-3f || std::abs(std::abs(d[1]) - 2) < 1e-3f ||
                               std::abs(std::abs(d[2]) - 1) < 1e-3f;
             return inside && face;
         },
         nullptr},
        {"inside a sphere", VP::Sphere, {5, 0, 0, 0}, false, [](const float d[3]) { return length3(d) <= 5.001f; },
         [](const float d[3]) { return length3(d) < 4; }},
        {"on a sphere", VP::Sphere, {5, 0, 0, 0}, true,
         [](const float d[3]) { return std::abs(length3(d) - 5) < 1e-3f; }, nullptr},
        {"on a line along x", VP::Line, {10, 0, 0, 0}, false,
         [](const float d[3]) { return std::abs(d[0]) <= 5.001f && std::abs(d[1]) < 1e-4f && std::abs(d[2]) < 1e-4f; },
         [](const float d[3]) { return std::abs(d[0]) > 2; }},
        {"on a spiral", VP::Spiral, {5, 1, 8, 0}, false,
         [](const float d[3]) { return std::abs(std::hypot(d[0], d[1]) - 5) < 1e-3f && std::abs(d[2]) <= 4.001f; },
         [](const float d[3]) { return std::abs(d[2]) > 2; }},
        {"on a pinched spiral", VP::Spiral, {5, 1, 8, 1}, false,
         // The radius narrows from 5 at the bottom to 0 at the top.
         [](const float d[3]) { return std::abs(std::hypot(d[0], d[1]) - 5 * (0.5f - d[2] / 8)) < 1e-3f; },
         [](const float d[3]) { return std::hypot(d[0], d[1]) < 2; }},
    };
    Simulation_Context& s = sim();
    for (const Case& c : cases) {
        s.vorticles_spawn_position_type = int32_t(c.type);
        s.vorticles_param0 = c.params[0];
        s.vorticles_param1 = c.params[1];
        s.vorticles_param2 = c.params[2];
        s.vorticles_param3 = c.params[3];
        s.vorticles_surface = c.surface;
        bool any_inner = false;
        for (const Vorticle_Record& v : spawn_all()) {
            ASSERT_EQ(v.alive, 1.0f) << c.name;
            const float d[3] = {v.position[0] - 16, v.position[1] - 16, v.position[2] - 16};
            EXPECT_TRUE(c.on_shape(d)) << c.name << " at " << d[0] << " " << d[1] << " " << d[2];
            if (c.inner) any_inner |= c.inner(d);
        }
        if (c.inner) {
            EXPECT_TRUE(any_inner) << c.name << ": every vorticle on the edge";
        }
    }
    // The node's rotation turns the shape: a line along x turned 90 degrees about z lies along y.
    s.vorticles_spawn_position_type = int32_t(VP::Line);
    s.vorticles_param0 = 10;
    const float h = std::sqrt(0.5f);
    s.vorticles_rotation[2] = h;
    s.vorticles_rotation[3] = h;
    for (const Vorticle_Record& v : spawn_all()) {
        EXPECT_NEAR(v.position[0], 16, 1e-3);
        EXPECT_LE(std::abs(v.position[1] - 16), 5.001f);
    }
}

// The orientation types give each new vorticle its axis: the constant one
// turned by the node, the shape's own direction (along a line, out of a
// sphere), the direction to the centre or across it, or a random one; the
// sign can be inverted or drawn at random, and the orientation spread.
TEST_F(Vorticles, OrientationTypesGiveTheAxes) {
    using VP = Vorticles_Position_Type;
    using VO = Vorticles_Orientation_Type;
    using VA = Vorticles_Orientation_Axis;
    struct Case {
        const char* name;
        VP shape;
        VO type;
        VA axis;
        bool invert, random_sign;
        float spread;
        // The expected axis at d from the centre (unit), or none when only
        // `check` below applies.
        bool (*matches)(const float d[3], const float axis[3]);
    };
    const Case cases[] = {
        {"constant, turned by the node", VP::Sphere, VO::Constant, VA::Primary, false, false, 0,
         [](const float*, const float a[3]) { return std::abs(a[1] - 1) < 1e-4f; }},
        {"constant, inverted", VP::Sphere, VO::Constant, VA::Primary, true, false, 0,
         [](const float*, const float a[3]) { return std::abs(a[1] + 1) < 1e-4f; }},
        {"along the line", VP::Line, VO::ShapeAligned, VA::Primary, false, false, 0,
         [](const float*, const float a[3]) { return std::abs(a[1] - 1) < 1e-4f; }},
        {"out of the sphere", VP::Sphere, VO::ShapeAligned, VA::Primary, false, false, 0,
         [](const float d[3], const float a[3]) { return dot3(d, a) > 0.999f * length3(d); }},
        {"to the centre", VP::Sphere, VO::PointToCenter, VA::Primary, false, false, 0,
         [](const float d[3], const float a[3]) { return dot3(d, a) < -0.999f * length3(d); }},
        {"across the direction to the centre", VP::Sphere, VO::PointToCenter, VA::Secondary, false, false, 0,
         [](const float d[3], const float a[3]) { return std::abs(dot3(d, a)) < 1e-3f * length3(d); }},
        {"random sign", VP::Sphere, VO::Constant, VA::Primary, false, true, 0,
         [](const float*, const float a[3]) { return std::abs(std::abs(a[1]) - 1) < 1e-4f; }},
        {"spread by half", VP::Sphere, VO::Constant, VA::Primary, false, false, 0.5f,
         [](const float*, const float a[3]) { return a[1] > 0 && a[1] < 1; }},
        {"random", VP::Sphere, VO::Random, VA::Primary, false, false, 0,
         [](const float*, const float a[3]) { return std::abs(a[1]) < 0.9999f; }},
    };
    Simulation_Context& s = sim();
    s.vorticles_param0 = 5;   // the sphere's radius, or the line's length
    s.vorticles_surface = true;
    s.vorticles_orientation_const[0] = 1;   // x, turned 90 degrees about z: y
    s.vorticles_orientation_const[2] = 0;
    const float h = std::sqrt(0.5f);
    s.vorticles_rotation[2] = h;
    s.vorticles_rotation[3] = h;
    for (const Case& c : cases) {
        s.vorticles_spawn_position_type = int32_t(c.shape);
        s.vorticles_spawn_rotation_type = int32_t(c.type);
        s.vorticles_spawn_rotation_axis = int32_t(c.axis);
        s.vorticles_invert_rotation_axis = c.invert;
        s.vorticles_randomize_rotation_axis = c.random_sign;
        s.vorticles_randomize_orientation = c.spread;
        int positive = 0, negative = 0;
        for (const Vorticle_Record& v : spawn_all()) {
            const float d[3] = {v.position[0] - 16, v.position[1] - 16, v.position[2] - 16};
            EXPECT_NEAR(length3(v.axis), 1, 1e-4) << c.name;
            EXPECT_TRUE(c.matches(d, v.axis)) << c.name << ": axis " << v.axis[0] << " " << v.axis[1] << " " << v.axis[2];
            (v.axis[1] > 0 ? positive : negative)++;
        }
        if (c.random_sign) {
            EXPECT_GT(positive, 10) << c.name;
            EXPECT_GT(negative, 10) << c.name;
        }
    }
}

// Along a line the min-max usage spreads the sizes over its length; at
// random they follow no ramp.
TEST_F(Vorticles, SizeSpreadingFollowsTheLine) {
    using VM = Vorticles_Min_Max_Use;
    struct Case {
        const char* name;
        VM use;
        float (*share)(float t);   // of the size range at t (0 to 1 along the line), or none: random
    };
    const Case cases[] = {
        {"ramp up", VM::RampUp, [](float t) { return t; }},
        {"ramp down", VM::RampDown, [](float t) { return 1 - t; }},
        {"up then down", VM::RampUpDown, [](float t) { return 1 - std::abs(2 * t - 1); }},
        {"down then up", VM::RampDownUp, [](float t) { return std::abs(2 * t - 1); }},
        {"random", VM::Random, nullptr},
    };
    Simulation_Context& s = sim();
    s.vorticles_spawn_position_type = int32_t(Vorticles_Position_Type::Line);
    s.vorticles_param0 = 20;
    s.vorticles_min_size = 2;
    s.vorticles_max_size = 10;
    for (const Case& c : cases) {
        s.vorticles_size_spreading = int32_t(c.use);
        float worst = 0;
        for (const Vorticle_Record& v : spawn_all()) {
            const float t = (v.position[0] - 16) / 20 + 0.5f;
            const float ramp = c.share ? c.share(t) : t;
            worst = std::max(worst, std::abs(v.radius - (2 + 8 * ramp)));
        }
        if (c.share) {
            EXPECT_LT(worst, 1e-3f) << c.name;
        } else {
            EXPECT_GT(worst, 2.0f) << c.name << ": the sizes follow the line";
        }
    }
}

// The random streams follow the frame count and its oddness: the same
// frame spawns the same vorticles, an odd frame of the same count others.
TEST_F(Vorticles, RandomStreamsFollowTheFrameAndItsOddness) {
    Simulation_Context& s = sim();
    s.vorticles_spawn_position_type = int32_t(Vorticles_Position_Type::Sphere);
    s.vorticles_param0 = 5;
    s.frameID = 7;
    auto first = [&]() {
        const Vorticle_Record v = spawn_all()[3];
        return std::array<float, 3>{v.position[0], v.position[1], v.position[2]};
    };
    s.frame_oddness = 0;
    const std::array<float, 3> even = first();
    EXPECT_EQ(first(), even) << "the same frame spawns elsewhere";
    s.frame_oddness = 1;
    EXPECT_NE(first(), even) << "the odd stream is the even one";
    s.frame_oddness = 0;
    s.frameID = 8;
    EXPECT_NE(first(), even) << "the next frame repeats this one";
}

// A living vorticle turns towards the spin of the flow around it as fast as
// the orientation damping lets it: 100 % keeps its axis, 0 % takes the
// flow's at once.
TEST_F(Vorticles, DampingSmoothsTheTurnTowardsTheFlowsSpin) {
    struct Case {
        const char* name;
        float damping;
        float z;   // the axis's z afterwards (it starts along x; the flow spins about z)
    };
    const Case cases[] = {
        {"full damping keeps the axis", 1, 0},
        {"no damping takes the flow's", 0, 1},
        {"half damping goes half way", 0.5f, float(0.5 / std::hypot(0.5, 0.5))},
    };
    Simulation_Context& s = sim();
    s.vorticles_count = 1;
    write(TN::Velocity, 0, field(TN::Velocity, [](float x, float y, float) {
              // A solid rotation about the z axis through the centre.
              return std::array<float, 4>{-0.01f * (y + 0.5f - 16), 0.01f * (x + 0.5f - 16), 0, 0};
          }));
    for (const Case& c : cases) {
        s.vorticles_damping = c.damping;
        std::vector<Vorticle_Record> pool(size_t(s.vorticles_pool_size), Vorticle_Record{});
        pool[0] = Vorticle_Record{{16, 16, 16}, 2, {1, 0, 0}, 0, 0.5f, 1, 0, 1};
        gl::glNamedBufferSubData(s.ssbo_vorticles, 0, GLsizeiptr(pool.size() * sizeof(Vorticle_Record)), pool.data());
        do_vorticity(ctx_);
        const Vorticle_Record v = this->pool()[0];
        EXPECT_NEAR(v.axis[2], c.z, 1e-3) << c.name;
        EXPECT_NEAR(length3(v.axis), 1, 1e-4) << c.name;
        EXPECT_NEAR(v.age, 0.5f + 1.0f / 60, 1e-5) << c.name;
    }
}

// The force attenuation sets how steeply a vorticle's swirl falls off with
// the distance from it: at one radius exp(-ramp / 2) of the speed.
TEST_F(Vorticles, ForceAttenuationSetsTheFalloff) {
    Simulation_Context& s = sim();
    s.vorticles_count = 1;
    for (float ramp : {0.5f, 1.0f, 2.0f, 4.0f}) {
        s.vorticles_ramp = ramp;
        do_set_value(ctx_, TN::Velocity, 0, 0.0f);
        std::vector<Vorticle_Record> pool(size_t(s.vorticles_pool_size), Vorticle_Record{});
        // Axis z, speed 1 at its radius of 4 voxels, half way through its life.
        pool[0] = Vorticle_Record{{16.5f, 16.5f, 16.5f}, 4, {0, 0, 1}, 1, 0.5f, 1, 0, 1};
        gl::glNamedBufferSubData(s.ssbo_vorticles, 0, GLsizeiptr(pool.size() * sizeof(Vorticle_Record)), pool.data());
        s.vorticles_damping = 1;   // the axis stays
        do_vorticity(ctx_);
        const std::vector<float> v = read(TN::Velocity);
        // Voxel (20, 16, 16) is 4 voxels along +x: the swirl there is along +y.
        EXPECT_NEAR(v[at(TN::Velocity, 20, 16, 16, 1)], std::exp(-ramp / 2), 1e-3) << ramp;   // half floats
        EXPECT_NEAR(v[at(TN::Velocity, 20, 16, 16, 0)], 0, 1e-5) << ramp;
    }
}

// A spike spreads into a Gaussian of the planned variance and the total is kept.
TEST_F(Step, DiffusionConservesTheTotalAndSmoothsASpike) {
    grid(16, 16, 16);
    Simulation_Context& s = sim();
    s.timestep = 1;
    s.advection_uniforms.sim.smoke_diffusion = 2;   // variance 4: sigma 2 voxels
    std::vector<float> spike(16 * 16 * 16 * 4, 0.0f);
    spike[at(TN::Advection, 3, 8, 8, 0)] = 100;   // near a face: mirrored, not lost
    write(TN::Advection, 0, spike);
    do_diffusion(ctx_, nullptr);
    std::vector<float> a = read(TN::Advection);
    EXPECT_NEAR(lane_sum(a, 0), 100.0, 0.3);
    EXPECT_LT(a[at(TN::Advection, 3, 8, 8, 0)], 1.0f);
    // The profile along y is the Gaussian of sigma 2: ratio exp(-1/(2·4)·(4-0)) at 2 voxels.
    float c = a[at(TN::Advection, 3, 8, 8, 0)], two = a[at(TN::Advection, 3, 10, 8, 0)];
    EXPECT_NEAR(two / c, std::exp(-4.0f / 8.0f), 0.02);
    EXPECT_NEAR(a[at(TN::Advection, 3, 6, 8, 0)], two, 1e-3);
    EXPECT_EQ(lane_sum(a, 1), 0.0);   // no temperature diffusion asked for
}

// A kernel wider than the grid: along the three voxels of y the taps reach
// several periods of the mirrored axis on either side, and the result is
// the mirrored Gaussian's (each tap's weight as the kernel gives it, the
// index folded back into the axis) within the half floats' rounding. The
// extents are no powers of two: there an index below 0 once folded into
// the wrong voxel.
TEST_F(Step, DiffusionWiderThanTheGridFoldsEveryTapBackIntoIt) {
    grid(8, 3, 10);
    Simulation_Context& s = sim();
    s.timestep = 1;
    s.advection_uniforms.sim.smoke_diffusion = 3;  // sigma 3 voxels
    std::vector<float> spike(8 * 3 * 10 * 4, 0.0f);
    spike[at(TN::Advection, 4, 0, 1, 0)] = 64;
    write(TN::Advection, 0, spike);
    do_diffusion(ctx_, nullptr);
    std::vector<float> a = read(TN::Advection);
    const float sigma[4] = {3, 0, 0, 0};
    const Diffusion_Kernel k = diffusion_kernel(sigma);
    ASSERT_GT(k.radius, 2 * 3);
    auto folded = [](int i, int n) {
        const int period = 2 * n;
        const int m = ((i % period) + period) % period;
        return m < n ? m : period - 1 - m;
    };
    // The separable kernel's weights along one axis of n voxels, from voxel
    // c to every voxel.
    auto profile = [&](int c, int n) {
        std::vector<double> w(size_t(n), 0.0);
        for (int t = -k.radius; t <= k.radius; t++)
            w[size_t(folded(c + t, n))] +=
                std::exp(double(t * t) * k.negative_reciprocal_half_sigma_squared[0]) * k.reciprocal_total_weight[0];
        return w;
    };
    const std::vector<double> wx = profile(4, 8), wy = profile(0, 3), wz = profile(1, 10);
    double total = 0;
    for (int z = 0; z < 10; z++)
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 8; x++) {
                const double want = 64.0 * wx[size_t(x)] * wy[size_t(y)] * wz[size_t(z)];
                const float got = a[at(TN::Advection, x, y, z, 0)];
                EXPECT_NEAR(got, want, 2e-3 * want + 1e-4) << x << " " << y << " " << z;
                total += got;
            }
    EXPECT_NEAR(total, 64.0, 0.2);
}

// A volume's passes over the tiles near some volume give the fields of the
// passes over the whole grid, bit for bit: every channel with its own width,
// odd extents, blobs near a face (mirrored taps) and inside, kernels of
// radius 4 and 8, stale values in the chain's other slot (the empty tiles
// must store their 0). The velocity, diffused over the whole grid, too.
TEST_F(Step, DiffusionOverTheTilesNearSomeVolumeEqualsTheWholeGrid) {
    struct Case {
        int x, y, z;
        float smoke, temperature, fuel, flames, force;
        PT x_program;
    };
    const Case cases[] = {
        {37, 21, 29, 1.0f, 0.5f, 0.8f, 0.3f, 0.0f, PT::DiffusionX_4},
        {43, 19, 33, 1.5f, 2.0f, 1.0f, 0.5f, 1.8f, PT::DiffusionX_8},
    };
    for (const Case& c : cases) {
        grid(c.x, c.y, c.z);
        Simulation_Context& s = sim();
        s.timestep = 1;
        s.advection_uniforms.sim.smoke_diffusion = c.smoke;
        s.advection_uniforms.sim.temperature_diffusion = c.temperature;
        s.advection_uniforms.sim.fuel_diffusion = c.fuel;
        s.advection_uniforms.sim.flames_diffusion = c.flames;
        s.advection_uniforms.sim.force_diffusion = c.force;
        const size_t n = size_t(c.x) * c.y * c.z * 4;
        std::vector<float> volume(n, 0.0f), velocity(n), stale(n, 5.0f);
        for (int z = 0; z < 3; z++)  // at the corner: taps mirrored on three faces
            for (int lane = 0; lane < 4; lane++) volume[at(TN::Advection, 1, 0, uint32_t(z), lane)] = 3.0f + lane;
        for (uint32_t x = 17; x < 20; x++) volume[at(TN::Advection, x, 10, 13, 1)] = float(x) / 7.0f;
        for (size_t i = 0; i < n; i++) velocity[i] = float(int((i * 104729) % 2001) - 1000) / 129.0f;
        // The volume, its chain's other slot (the y pass's output) and the velocity.
        std::vector<float> out[2][3];
        for (int tiled = 0; tiled < 2; tiled++) {
            set_program_specialization(tiled == 1);
            s.diffusion_state = Diffusion_State{};
            write(TN::Advection, 0, volume);
            write(TN::Advection, 1, stale);
            write(TN::Velocity, 0, velocity);
            do_diffusion(ctx_, nullptr);
            out[tiled][0] = read(TN::Advection);
            out[tiled][1] = read(TN::Advection, 1);
            out[tiled][2] = read(TN::Velocity);
        }
        set_program_specialization(true);
        auto parked = ctx_->specializations.parked.find({int(c.x_program), "#define DIFFUSE_OCCUPIED_TILES 1\n"});
        ASSERT_TRUE(parked != ctx_->specializations.parked.end() && parked->second.handle != 0) << c.x;
        // Spread, and 0 far from both blobs.
        EXPECT_GT(out[1][0][at(TN::Advection, 2, 1, 1, 0)], 0.0f) << c.x;
        EXPECT_EQ(out[1][0][at(TN::Advection, uint32_t(c.x - 1), uint32_t(c.y - 1), uint32_t(c.z - 1), 0)], 0.0f);
        for (int chain = 0; chain < 3; chain++) {
            ASSERT_EQ(out[0][chain].size(), n);
            EXPECT_EQ(std::memcmp(out[0][chain].data(), out[1][chain].data(), n * sizeof(float)), 0)
                << c.x << " " << chain;
        }
    }
}

// ---- Utility passes -------------------------------------------------------------------------

TEST_F(Step, SetSwapAndBlend) {
    grid(16, 8, 8);
    sim().looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    sim().blending_mode = Blending_Mode::Static_Blend;
    resize_volume_textures(ctx_);
    do_set_value(ctx_, TN::Velocity, 0, 2.0f);
    do_set_value(ctx_, TN::Velocity_Sync, 0, -1.0f);
    std::vector<float> v = read(TN::Velocity);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 2.0f; }));

    do_blend(ctx_, TN::Velocity, TN::Velocity_Sync, TN::Velocity_Blend, 0.25f);
    std::vector<float> b = read(TN::Velocity_Blend);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](float x) { return x == 1.25f; }));

    std::vector<float> pattern = field(TN::Velocity, [](float x, float y, float z) {
        return std::array<float, 4>{x, y, z, 1};
    });
    write(TN::Velocity, 0, pattern);
    do_swap(ctx_, TN::Velocity, TN::Velocity_Sync);
    EXPECT_EQ(read(TN::Velocity_Sync), pattern);
    EXPECT_EQ(read(TN::Velocity)[5], -1.0f);
    do_swap(ctx_, TN::Velocity, TN::Velocity_Sync);
    EXPECT_EQ(read(TN::Velocity), pattern);
    EXPECT_EQ(read(TN::Velocity_Sync)[5], -1.0f);
}

TEST_F(Step, HardResetInitialisesEveryVolume) {
    grid(16, 16, 16);
    do_set_value(ctx_, TN::Velocity, 0, 3.0f);
    do_set_value(ctx_, TN::Animation_SDF_Velocity0, 0, 3.0f);
    do_init(ctx_);
    std::vector<float> v = read(TN::Velocity);
    EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; }));
    std::vector<float> sdf = read(TN::Animation_SDF_Velocity0);
    EXPECT_EQ(sdf[0], 0.0f);
    EXPECT_EQ(sdf[3], 17.0f);
    gl::glFinish();
    std::vector<uint8_t> c0(16 * 16 * 16);
    gl::glGetTextureImage(GLuint(chain(TN::Collision0).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                          GLsizei(c0.size()), c0.data());
    EXPECT_TRUE(std::all_of(c0.begin(), c0.end(), [](uint8_t x) { return x == 255; }));
    std::vector<uint32_t> wm(2 * 2 * 2, 7);
    gl::glGetTextureImage(GLuint(chain(TN::Workgroup_Mask_8).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                          GLsizei(wm.size() * 4), wm.data());
    EXPECT_TRUE(std::all_of(wm.begin(), wm.end(), [](uint32_t x) { return x == 0; }));
}

TEST(LoopBlend, CurveWeights) {
    EXPECT_FLOAT_EQ(loop_blend_weight(uint8_t(Blending_Curve::Quadratic_Smoothstep), 0.5f), 0.15625f);
    EXPECT_FLOAT_EQ(loop_blend_weight(uint8_t(Blending_Curve::Smoothstep), 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(loop_blend_weight(uint8_t(Blending_Curve::Linear), 0.3f), 0.3f);
    EXPECT_FLOAT_EQ(loop_blend_weight(uint8_t(Blending_Curve::Quintic), 0.5f), 0.03125f);
    EXPECT_FLOAT_EQ(loop_blend_weight(9, 0.5f), 0.0f);
}

// ---- The driver --------------------------------------------------------------------------------

TEST_F(Step, VolumeSizesFollowTheSettings) {
    Simulation_Context& s = sim();
    s.num_voxels[0] = s.num_voxels[1] = s.num_voxels[2] = 64;
    s.upscaling = Upscaler_Setting::X3;
    EXPECT_TRUE(resize_volume_textures(ctx_));
    EXPECT_FALSE(resize_volume_textures(ctx_));
    EXPECT_EQ(chain(TN::X4).w, 4u);
    EXPECT_EQ(chain(TN::Collision4).d, 4u);
    EXPECT_EQ(chain(TN::Mip3).h, 4u);
    EXPECT_EQ(chain(TN::Advection_Upscaled).w, 192u);
    EXPECT_EQ(chain(TN::Mip_Adv_Upscale).w, 96u);
    EXPECT_EQ(chain(TN::Pressure_Accumulate).w, 8u);
    // Without a model the voxelisation's volumes stand at 8^3: one tile and
    // one block of it.
    EXPECT_EQ(chain(TN::Voxelization_16x16x16_Clear_Mask).w, 1u);
    EXPECT_EQ(chain(TN::Voxelization_8x8x8_Masked_Neighboring_Masks).w, 1u);
    EXPECT_EQ(chain(TN::Velocity_Sync).w, 8u);

    s.upscaling = Upscaler_Setting::None;
    s.projection_iterations = 2;
    s.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    resize_volume_textures(ctx_);
    EXPECT_EQ(chain(TN::Advection_Upscaled).w, 8u);
    EXPECT_EQ(chain(TN::Pressure_Accumulate).w, 64u);
    EXPECT_EQ(chain(TN::Velocity_Sync).w, 64u);
    EXPECT_EQ(chain(TN::Velocity_Blend).w, 8u);
}

// Collision levels made or resized by a change of resolution start as open
// fluid (the collision pass rewrites only the finest level, and the boundary
// passes only the coarser levels' box faces), whether or not a hard reset
// follows; a level whose size stays is left as the steps made it.
TEST_F(Step, ResizedCollisionLevelsStartOpen) {
    const TN levels[] = {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4};
    auto bytes = [&](TN name) {
        gl::glFinish();
        const Texture_Swap_Chain& c = chain(name);
        std::vector<uint8_t> v(size_t(c.w) * c.h * c.d, 7);
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GLsizei(v.size()),
                              v.data());
        gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return v;
    };
    Simulation_Context& s = sim();
    for (int64_t& n : s.num_voxels) n = 32;
    resize_volume_textures(ctx_);
    const uint8_t solid = 0;
    for (TN l : levels)
        gl::glClearTexImage(GLuint(chain(l).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, &solid);
    s.num_voxels[1] = 48;
    s.num_voxels[2] = 64;
    ASSERT_TRUE(resize_volume_textures(ctx_));
    for (TN l : levels) {
        const std::vector<uint8_t> v = bytes(l);
        ASSERT_FALSE(v.empty());
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t x) { return x == 255; })) << int(l);
    }
    for (TN l : levels)
        gl::glClearTexImage(GLuint(chain(l).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE, &solid);
    EXPECT_FALSE(resize_volume_textures(ctx_));
    for (TN l : levels) {
        const std::vector<uint8_t> v = bytes(l);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t x) { return x == 0; })) << int(l);
    }
}

// The driver runs the passes in the fixed order: the debug groups of one
// frame with a hard reset, a looping step and a step.
TEST_F(Step, DriverRunsThePassesInOrder) {
    grid(16, 16, 16);
    Simulation_Context& s = sim();
    s.should_hard_reset = true;
    s.should_step = true;
    s.should_step_loop = true;
    s.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    s.vorticity = 10;
    s.large_vorticity = 5;
    s.vorticles_active = true;
    s.vorticles_count = 4;
    s.advection_uniforms.sim.smoke_diffusion = 1;
    s.uniforms_distance_ops_max_depth = 22;   // no injection
    s.uniforms_distance_ops_masks_max_depth = 4;

    sim_test::Log_Capture log;
    std::vector<std::string> zones = record_zones([&] { do_simulation(ctx_, Draw_Mode::No_Render, 0.0); });
    if (zones.empty()) GTEST_SKIP() << "the driver reports no debug groups";

    // Zones of one step (with the pass-level zones of the diffusion dropped).
    const std::vector<std::string> step = {
        "Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards",
        "Sim: Diffusion", "Sim: Voxel Diffusion",
        "Sim: Vorticity + Vorticles", "Sim: Velocity Reduction", "Sim: Calculate Large Vorticity",
        "Sim: Calculate Vorticity", "Sim: Vorticles Update", "Sim: Vorticity Confinement", "Sim: Vorticles Injection",
        "Projection"};
    // The voxelisation clears and reduces the collision masks with no model
    // in the scene too, before the steps.
    std::vector<std::string> expected = {"Simulator: Step",       "Sim: Init 3D Textures",
                                         "Mesh Voxelization",     "Initial Voxelization Masks",
                                         "Collision Mask Reduce", "Dilate 3x3x3 Reduce 2x2x2 4x4x4 8x8x8"};
    std::vector<std::string> got;
    for (const std::string& z : collapse_projection(zones))
        if (z.rfind("Sim: Diffusion Pass", 0) != 0 && z.rfind("Particles:", 0) != 0 && z != "Sim: Vorticles Init")
            got.push_back(z);
    expected.push_back("Sim: Looping Step");
    expected.push_back("Sim: Swap Texture Velocity Slot 0 <==> Texture Velocity_Sync Slot 0");
    expected.push_back("Sim: Swap Texture Advection Slot 0 <==> Texture Advection_Sync Slot 0");
    expected.insert(expected.end(), step.begin(), step.end());
    expected.push_back("Sim: Swap Texture Advection Slot 0 <==> Texture Advection_Sync Slot 0");
    expected.push_back("Sim: Swap Texture Velocity Slot 0 <==> Texture Velocity_Sync Slot 0");
    expected.insert(expected.end(), step.begin(), step.end());
    expected.push_back("Sim: Looping Cache and Blend");
    expected.push_back("Sim: Mask");
    EXPECT_EQ(got, expected);
    // The hard reset runs the vorticle start-up and the particle pool's.
    EXPECT_NE(std::find(zones.begin(), zones.end(), "Sim: Vorticles Init"), zones.end());
    EXPECT_TRUE(log.contains(base::Log_Level::Info, "Hard reset state 0 0"));
    EXPECT_TRUE(log.contains(base::Log_Level::Info, "Init vorticles"));
    EXPECT_EQ(ctx_->current_bound_program, 0u);
}

// The step and the render are zones of the application's profiler too (the
// viewport's statistics show their mean time), and one GL debug group each
// whether or not the profiler pushes groups itself. The step's passes are
// timed on the GPU; the parts inside them (levels, sweeps, single
// dispatches), and the loop's cache and blend of a scene that does not
// loop, take processor time alone, each still a debug group.
TEST_F(Step, TheStepAndTheRenderAreProfilerZones) {
    namespace kp = korvane_profiler;
    grid(16, 16, 16);
    sim().should_step = true;
    // The delayed queries of the earlier tests' steps are dropped.
    kp::fini_global_state();
    kp::init_global_state();
    const uint8_t kept = kp::global_state().flags.exchange(kp::Event_Recording | kp::OpenGL_Debug_Groups);
    kp::finish_frame();
    std::vector<std::string> zones = record_zones([&] { do_simulation(ctx_, Draw_Mode::Preview, 0.0); });
    gl::glFinish();
    // A frame's events are folded at its end, and its marker at the next.
    kp::finish_frame();
    kp::finish_frame();
    kp::global_state().flags = kept;
    if (!zones.empty()) {
        EXPECT_EQ(std::count(zones.begin(), zones.end(), "Simulator: Step"), 1);
        EXPECT_EQ(std::count(zones.begin(), zones.end(), "Simulator: Render"), 1);
    }
    std::set<std::string> recorded, passes;
    std::map<std::string, kp::Zone_Kind> kinds;
    const kp::Frame_Ring& ring = kp::global_state().ring;
    const std::function<void(const kp::Profile_Node*)> walk = [&](const kp::Profile_Node* n) {
        for (const kp::Profile_Node* c = n->first_child; c; c = c->next) {
            passes.emplace(c->event.name);
            kinds[std::string(c->event.name)] = c->kind;
            walk(c);
        }
    };
    for (const kp::Profile_Root* r = ring.frames[ring.last_complete].roots; r; r = r->next) {
        for (const kp::Profile_Node* c = r->node.first_child; c; c = c->next) recorded.emplace(c->event.name);
        walk(&r->node);
    }
    EXPECT_TRUE(recorded.contains("Simulator: Step"));
    EXPECT_TRUE(recorded.contains("Simulator: Render"));
    // The passes inside them are zones of their own.
    EXPECT_TRUE(passes.contains("Sim: Advection"));
    for (const char* pass : {"Sim: Advection", "Sim: Diffusion", "Projection", "Sim: Mask"})
        EXPECT_EQ(kinds.count(pass) ? int(kinds.at(pass)) : -1, int(kp::Zone_Kind::Gpu)) << pass;
    for (const char* part : {"Sim: Advect Only Forwards", "Sim: Non Advect Forwards", "Projection Intro", "Multigrid",
                             "Divergence", "Gradient", "Sim: Looping Cache and Blend"})
        EXPECT_EQ(kinds.count(part) ? int(kinds.at(part)) : -1, int(kp::Zone_Kind::Cpu)) << part;
    if (!zones.empty()) {
        for (const auto& [name, kind] : kinds)
            EXPECT_NE(std::find(zones.begin(), zones.end(), name), zones.end()) << name << " has no debug group";
    }
}

// Only the hard reset runs when both resets are asked for; a soft reset
// restores the loop start from the cache.
TEST_F(Step, ResetsAndTheLoopCache) {
    grid(16, 16, 16);
    Simulation_Context& s = sim();
    s.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    resize_volume_textures(ctx_);
    do_set_value(ctx_, TN::Velocity, 0, 1.0f);
    do_set_value(ctx_, TN::Velocity_Cache, 0, 5.0f);
    s.should_hard_reset = s.should_soft_reset = true;
    {
        sim_test::Log_Capture log;
        do_simulation(ctx_, Draw_Mode::No_Render, 0.0);
        EXPECT_TRUE(log.contains(base::Log_Level::Info, "Hard reset state 0 0"));
        EXPECT_FALSE(log.contains(base::Log_Level::Info, "Soft reset state 0 0"));
    }
    EXPECT_EQ(read(TN::Velocity)[0], 0.0f);

    s.should_hard_reset = false;
    do_set_value(ctx_, TN::Velocity_Cache, 0, 5.0f);
    do_set_value(ctx_, TN::Velocity_Sync, 1, 7.0f);
    s.steps = 12;
    {
        sim_test::Log_Capture log;
        do_simulation(ctx_, Draw_Mode::No_Render, 0.0);
        EXPECT_TRUE(log.contains(base::Log_Level::Info, "Soft reset state 12 0"));
    }
    EXPECT_EQ(read(TN::Velocity)[0], 5.0f);
    EXPECT_EQ(read(TN::Velocity_Sync, 0)[0], 7.0f);

    // Capturing copies the main state into both sync slots.
    s.should_soft_reset = false;
    s.should_capture_loop = true;
    do_set_value(ctx_, TN::Velocity, 0, 3.0f);
    do_simulation(ctx_, Draw_Mode::No_Render, 0.0);
    EXPECT_EQ(read(TN::Velocity_Sync, 0)[0], 3.0f);
    EXPECT_EQ(read(TN::Velocity_Sync, 1)[0], 3.0f);
}

// A NaN camera skips the viewport render; the other draw modes call their
// procedure.
TEST_F(Step, RenderByDrawMode) {
    grid(16, 16, 16);
    static int calls[3];
    calls[0] = calls[1] = calls[2] = 0;
    Render_Procedures saved = render_procedures();
    render_procedures().viewport = [](Context*) { calls[0]++; };
    render_procedures().preview = [](Context*) { calls[1]++; };
    render_procedures().debug_lighting = [](Context*) { calls[2]++; };
    sim().render_size[0] = 40;
    sim().render_size[1] = 30;
    sim().uniforms_distance_ops_masks_max_depth = 22;
    do_simulation(ctx_, Draw_Mode::Raytracer, 0.0);
    EXPECT_EQ(chain(TN::Render_Final).w, 40u);
    EXPECT_EQ(chain(TN::Render_Accelerator).w, 10u);
    sim().uniforms_raymarch.cam_pos[1] = std::nanf("");
    do_simulation(ctx_, Draw_Mode::Raytracer, 0.0);
    do_simulation(ctx_, Draw_Mode::Preview, 0.0);
    do_simulation(ctx_, Draw_Mode::Debug, 0.0);
    do_simulation(ctx_, Draw_Mode::No_Render, 0.0);
    render_procedures() = saved;
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[2], 1);
    if (ctx_->depthbuffer) gl::glDeleteRenderbuffers(1, &ctx_->depthbuffer);
    ctx_->depthbuffer = 0;
}

namespace {

// The procedures the simulator's start-up installed, a 24 x 16 view of a
// uniform sky looking along +y; and what they made, released.
void set_up_sky_view(Context* ctx, const float sky[3]) {
    install_render_procedures();
    gl::glGenFramebuffers(1, &ctx->framebuffer);  // the raster passes' framebuffer, as start-up makes it
    Shading_Context& sh = ctx->shading_ctx;
    sh = Shading_Context{};
    sh.has_shading = sh.has_skybox = true;
    sh.skybox_data.background_style = Background_Style::Uniform_Color;
    std::copy(sky, sky + 3, sh.skybox_data.background_color);
    sh.skybox_data.background_intensity = 100;
    Simulation_Context& s = ctx->sim_ctx;
    s.render_size[0] = 24;
    s.render_size[1] = 16;
    s.lighting_quality_multiplier = 1;
    Uniforms_Raymarch& rm = s.uniforms_raymarch;
    rm.cam_pos[1] = -100;
    rm.cam_f[1] = 1;
    rm.cam_r[0] = 1;
    rm.cam_u[2] = 1;
    rm.scaling = 1;
    rm.raymarch_step_len = 0.5f;
    s.uniforms_postprocess.exposure = 1;
}

void release_sky_view(Context* ctx) {
    gl::glDeleteFramebuffers(1, &ctx->framebuffer);
    ctx->framebuffer = 0;
    if (ctx->vao) gl::glDeleteVertexArrays(1, &ctx->vao);
    ctx->vao = 0;
    if (ctx->depthbuffer) gl::glDeleteRenderbuffers(1, &ctx->depthbuffer);
    ctx->depthbuffer = 0;
}

}  // namespace

// The procedures the simulator's start-up installs draw each mode: the
// viewport image of the sky, the lighting volumes alone, the preview copy.
TEST_F(Step, InstalledProceduresRenderEveryDrawMode) {
    grid(16, 16, 16);
    Render_Procedures saved = render_procedures();
    const float sky[3] = {0.25f, 0.5f, 0.75f};
    set_up_sky_view(ctx_, sky);
    auto final_image = [&] {
        gl::glFinish();
        const Texture_Swap_Chain& c = chain(TN::Render_Final);
        return sim_test::read_texture_floats(GL_TEXTURE_2D, uint32_t(get_texture_chain_handle(c, 0)), GL_RGBA,
                                             size_t(c.w) * c.h * 4);
    };
    auto count = [](const std::vector<float>& v, const float rgba[4]) {
        size_t n = 0;
        for (size_t i = 0; i + 3 < v.size(); i += 4)
            n += v[i] == rgba[0] && v[i + 1] == rgba[1] && v[i + 2] == rgba[2] && v[i + 3] == rgba[3];
        return n;
    };

    do_simulation(ctx_, Draw_Mode::Raytracer, 0.0);
    const float sky_pixel[4] = {sky[0], sky[1], sky[2], 1};
    EXPECT_EQ(count(final_image(), sky_pixel), 24u * 16u);

    // Debug: the light volume is written, the image is left alone.
    const float marker[4] = {-1, -1, -1, -1};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Render_Final), 0)), 0, GL_RGBA, GL_FLOAT, marker);
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Shadow), 0)), 0, GL_RGBA, GL_FLOAT, marker);
    do_simulation(ctx_, Draw_Mode::Debug, 0.0);
    EXPECT_EQ(count(final_image(), marker), 24u * 16u);
    std::vector<float> shadow = read(TN::Shadow, 0);
    EXPECT_EQ(count(shadow, marker), 0u);

    // Preview copies its image into the viewport image.
    do_simulation(ctx_, Draw_Mode::Preview, 0.0);
    EXPECT_EQ(count(final_image(), marker), 0u);

    render_procedures() = saved;
    release_sky_view(ctx_);
}

// The viewport render is a GPU zone of the profiler; the passes inside it
// and the parts of the step's passes take GPU timestamps only while the
// profiler asks for the parts' times (its window open), processor time
// otherwise. Either way every zone is one GL debug group, the profiler's
// or its own.
TEST_F(Step, ThePassesInsideTheRenderAreTimedOnTheGpuOnlyWhenAskedFor) {
    namespace kp = korvane_profiler;
    grid(16, 16, 16);
    Render_Procedures saved = render_procedures();
    const float sky[3] = {0.25f, 0.5f, 0.75f};
    set_up_sky_view(ctx_, sky);
    const uint8_t kept = kp::global_state().flags.load();
    struct Case {
        bool asked;
        uint8_t flags;
    };
    for (const Case c : {Case{false, kp::Event_Recording | kp::OpenGL_Debug_Groups}, Case{false, kp::Event_Recording},
                         Case{true, kp::Event_Recording | kp::OpenGL_Debug_Groups}, Case{true, kp::Event_Recording}}) {
        SCOPED_TRACE(std::string(c.asked ? "asked" : "not asked") +
                     (c.flags & kp::OpenGL_Debug_Groups ? ", the profiler's groups" : ", the zones' own groups"));
        sim().should_step = true;
        kp::fini_global_state();
        kp::init_global_state();
        kp::global_state().flags = c.flags;
        kp::finish_frame();
        if (c.asked) kp::want_part_gpu_times();
        std::vector<std::string> zones = record_zones([&] { do_simulation(ctx_, Draw_Mode::Raytracer, 0.0); });
        gl::glFinish();
        kp::finish_frame();
        kp::finish_frame();
        std::map<std::string, int> nodes;
        std::vector<std::pair<std::string, kp::Zone_Kind>> inside_render;
        const std::function<void(const kp::Profile_Node*, bool)> walk = [&](const kp::Profile_Node* n, bool in) {
            for (const kp::Profile_Node* ch = n->first_child; ch; ch = ch->next) {
                const std::string name(ch->event.name);
                ++nodes[name];
                if (in) inside_render.emplace_back(name, ch->kind);
                if (name == "Multigrid") {
                    EXPECT_EQ(int(ch->kind), int(c.asked)) << name;
                }
                if (name == "Render: Viewport" || name == "Simulator: Step") {
                    EXPECT_EQ(int(ch->kind), int(kp::Zone_Kind::Gpu)) << name;
                }
                walk(ch, in || name == "Render: Viewport");
            }
        };
        const kp::Frame_Ring& ring = kp::global_state().ring;
        for (const kp::Profile_Root* r = ring.frames[ring.last_complete].roots; r; r = r->next) walk(&r->node, false);
        EXPECT_EQ(nodes["Render: Viewport"], 1);
        EXPECT_GE(nodes["Multigrid"], 1);
        EXPECT_GE(inside_render.size(), 4u);
        for (const auto& [name, kind] : inside_render)
            EXPECT_EQ(int(kind), int(c.asked ? kp::Zone_Kind::Gpu : kp::Zone_Kind::Cpu)) << name;
        if (!zones.empty()) {
            for (const auto& [name, count] : nodes)
                EXPECT_EQ(std::count(zones.begin(), zones.end(), name), count) << name << ": one debug group a zone";
        }
        // The request lapses when the window is no longer drawn.
        EXPECT_FALSE(kp::part_gpu_times());
    }
    kp::global_state().flags = kept;
    render_procedures() = saved;
    release_sky_view(ctx_);
}

// ---- Masking uniforms -----------------------------------------------------------------------------

TEST_F(Step, MaskingUniformsAndTheColoredSmokeModulationSwitch) {
    grid(16, 16, 16);
    Simulation_Context& s = sim();
    s.masking_uniforms.show_sim = 1;
    s.fuel_density_scale = 50;
    s.uniforms_raymarch.element_fuel_level = 0.999f;
    s.smoke_density_scale = 100;
    PT p = masking_program(true, false, 0);
    set_mask_uniforms(ctx_, p, 0, 0.2f);
    GLuint h = GLuint(program_handle(ctx_->programs[size_t(p)]));
    auto uniform = [&](const char* name) {
        float v = -1;
        gl::glGetUniformfv(h, gl::glGetUniformLocation(h, name), &v);
        return v;
    };
    EXPECT_EQ(uniform("fuel_density_scale"), 0.0f);
    EXPECT_FLOAT_EQ(uniform("smoke_density_scale"), 1.2f);

    s.simulation_mode = Simulation_Mode::Colored_Smoke;
    s.masking_uniforms.modulation_target_combustion[0] = 1;   // temperature
    s.masking_uniforms.modulation_target_combustion[1] = 0;   // smoke
    set_mask_uniforms(ctx_, p, 0, 0);
    EXPECT_EQ(s.masking_uniforms.modulation_target_combustion[0], 1000);
    EXPECT_EQ(s.masking_uniforms.modulation_target_combustion[1], 0);

    // The masking pass scales the display copy (Advection slot 1) and leaves
    // the simulated state alone; at depth 22 it writes nothing.
    s.simulation_mode = Simulation_Mode::Combustion;
    do_set_value(ctx_, TN::Advection, 0, 0.5f);
    do_set_value(ctx_, TN::Advection, 1, 9.0f);
    s.uniforms_distance_ops_masks_max_depth = 22;
    do_mask(ctx_, 0, 0, true);
    EXPECT_EQ(read(TN::Advection, 1)[0], 9.0f);
    s.uniforms_distance_ops_masks_max_depth = 0;
    do_mask(ctx_, 0, 0, true);
    EXPECT_FLOAT_EQ(read(TN::Advection, 1)[0], 0.5f);
    EXPECT_FLOAT_EQ(read(TN::Advection, 0)[0], 0.5f);

    // A mask shape shows the volume inside it only.
    Distance_Op sphere{};
    sphere.rot[3] = 1;
    sphere.pos[0] = sphere.pos[1] = sphere.pos[2] = 8;
    sphere.scale = 1;
    sphere.params[0] = 4;
    s.uniforms_distance_ops_masks = {sphere};
    s.masking_uniforms.start_shapes = 0;
    s.masking_uniforms.num_shapes = 1;
    do_mask(ctx_, 0, 0, false);
    std::vector<float> shown = read(TN::Advection, 1);
    EXPECT_FLOAT_EQ(shown[at(TN::Advection, 8, 8, 8)], 0.5f);
    EXPECT_EQ(shown[at(TN::Advection, 1, 1, 1)], 0.0f);
}

// The mask over the tiles near some volume (and with the border sides
// without a width compiled as steps) stores what the general program stores
// over the whole grid, bit for bit: smoke in a corner and inside, a -0, a NaN
// and a value below the smallest half far from both, a stale display in the
// output slot; border ramps of each kind, density limits, the display off,
// colored smoke. Settings that show something where there is no volume (a
// negative density minimum, a modulation) keep the whole grid. The grid's
// extents are not multiples of the tile.
TEST_F(Step, TheMaskOverTheTilesGivesTheGeneralProgramsDisplayVolume) {
    struct Case {
        const char* name;
        float ramp, x_minus_width, z_plus_border, z_plus_width, y_plus_border;
        float smoke_min, smoke_scale, smoke_clamp;
        bool show, colored, modulated, tiles;
    };
    const Case cases[] = {
        {"no borders", 1, 0, 0, 0, 0, 0, 1, 0, true, false, false, true},
        {"ramps, a step and the density limits", 2, 0.25f, 0.1f, 0.2f, 0.15f, 0.05f, 1.5f, 0.8f, true, false, false,
         true},
        {"linear ramps", 0, 0.3f, 0.05f, 0.1f, 0, 0, 2, 0, true, false, false, true},
        {"the display off", 1, 0.25f, 0, 0, 0, 0, 1, 0, false, false, false, true},
        {"colored smoke", 3, 0, 0.1f, 0.3f, 0, 0.1f, 1, 0, true, true, false, true},
        {"a negative minimum", 1, 0, 0, 0, 0, -0.1f, 1, 0, true, false, false, false},
        {"a modulation adds smoke", 1, 0, 0, 0, 0, 0, 1, 0, true, false, true, false},
    };
    grid(37, 21, 29);
    const size_t n = size_t(37) * 21 * 29 * 4;
    std::vector<float> volume(n, 0.0f), stale(n, 5.0f);
    for (uint32_t z = 0; z < 3; z++)
        for (int lane = 0; lane < 4; lane++) volume[at(TN::Advection, 0, 1, z, lane)] = 0.5f + 0.25f * float(lane);
    for (uint32_t x = 17; x < 21; x++) volume[at(TN::Advection, x, 10, 13, 0)] = float(x) / 23.0f;
    volume[at(TN::Advection, 30, 3, 25, 0)] = -0.0f;
    volume[at(TN::Advection, 16, 18, 24, 2)] = std::numeric_limits<float>::quiet_NaN();  // at a tile's low face
    volume[at(TN::Advection, 33, 17, 5, 3)] = 1e-7f;
    Simulation_Context& s = sim();
    for (const Case& c : cases) {
        s.simulation_mode = c.colored ? Simulation_Mode::Colored_Smoke : Simulation_Mode::Combustion;
        Uniforms_Masking& m = s.masking_uniforms;
        m = Uniforms_Masking{};
        m.show_sim = c.show ? 1 : 0;
        m.border_mask_ramp = c.ramp;
        m.x_minus_width = c.x_minus_width;
        m.z_plus_border = c.z_plus_border;
        m.z_plus_width = c.z_plus_width;
        m.y_plus_border = c.y_plus_border;
        if (c.modulated) {
            m.modulation_count = 1;
            m.modulation_source_combustion[0] = 17;  // the constant
            m.modulation_target_combustion[0] = 10;  // added to the smoke
            m.modulation_min_intensity[0] = m.modulation_max_intensity[0] = 0.6f;
        }
        s.smoke_density_min = 100 * c.smoke_min;
        s.smoke_density_scale = 100 * c.smoke_scale;
        s.smoke_density_clamp = 100 * c.smoke_clamp;
        s.fuel_density_scale = s.flames_density_scale = 100;
        s.fuel_density_min = 2;
        s.uniforms_raymarch.element_fuel_level = s.uniforms_raymarch.element_flames_level = 1;
        std::vector<float> out[2];
        for (int tiled = 0; tiled < 2; tiled++) {
            set_program_specialization(tiled == 1);
            write(TN::Advection, 0, volume);
            write(TN::Advection, 1, stale);
            do_mask(ctx_, 0, 0, true);
            out[tiled] = read(TN::Advection, 1);
        }
        set_program_specialization(true);
        const float far = out[0][at(TN::Advection, 36, 20, 28, 0)];
        if (c.tiles) {
            const PT p = masking_program(true, false, 0);
            auto parked = ctx_->specializations.parked.find(
                {int(p), masking_program_defines(s) + "#define MASK_OCCUPIED_TILES 1\n"});
            EXPECT_TRUE(parked != ctx_->specializations.parked.end() && parked->second.handle != 0) << c.name;
            EXPECT_EQ(far, 0.0f) << c.name;
        } else {
            EXPECT_GT(far, 0.05f) << c.name;
        }
        ASSERT_EQ(out[0].size(), n);
        EXPECT_EQ(std::memcmp(out[0].data(), out[1].data(), n * sizeof(float)), 0) << c.name;
    }
    s.simulation_mode = Simulation_Mode::Combustion;
}

// ---- The step's branches ------------------------------------------------------------------------

namespace {

struct Step_Case {
    const char* what;
    void (*setup)(Simulation_Context&);
    std::vector<std::string> zones;   // without the diffusion's per-pass zones
    // Of Advection_Upscaled, modulo 2. Nothing collides, so the extrapolation
    // into colliders writes nothing and leaves the chains where they are.
    int upscaled_rotations;
};

const std::vector<std::string> tail = {"Sim: Diffusion", "Sim: Vorticity + Vorticles", "Projection"};

std::vector<std::string> joined(std::vector<std::string> head, const std::vector<std::string>& rest = tail) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
}

const Step_Case step_cases[] = {
    {"no upscaling", [](Simulation_Context&) {},
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards",
             "Sim: Non Advection", "Sim: Non Advect Forwards"}),
     0},
    {"X2 with the fast upscaler",
     [](Simulation_Context& s) {
         s.upscaling = Upscaler_Setting::X2;
         s.fast_upscaler = true;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Extrapolate UpscaledCollider Voxel Data",
             "Sim: Only Advection", "Sim: Advect Only Forwards", "Sim: Non Advection", "Sim: Non Advect Forwards"}),
     0},
    {"X2", [](Simulation_Context& s) { s.upscaling = Upscaler_Setting::X2; },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Extrapolate UpscaledCollider Voxel Data",
             "Sim: Only Advection", "Sim: Advect Only Forwards", "Sim: Only Advect Upscale", "Sim: Non Advection",
             "Sim: Non Advect Forwards", "Sim: Non Advect Upscale"}),
     1},
    {"emitter depth 22", [](Simulation_Context& s) { s.uniforms_distance_ops_max_depth = 22; },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards"}),
     0},
    {"vorticles without vorticity",
     [](Simulation_Context& s) {
         s.uniforms_distance_ops_max_depth = 22;
         s.vorticles_active = true;
         s.vorticles_count = 3;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards"},
            {"Sim: Diffusion", "Sim: Vorticity + Vorticles", "Sim: Vorticles Update", "Sim: Vorticles Injection",
             "Projection"}),
     0},
    {"large vorticity only",
     [](Simulation_Context& s) {
         s.uniforms_distance_ops_max_depth = 22;
         s.large_vorticity = 5;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards"},
            {"Sim: Diffusion", "Sim: Vorticity + Vorticles", "Sim: Velocity Reduction",
             "Sim: Calculate Large Vorticity", "Sim: Calculate Vorticity", "Sim: Vorticity Confinement", "Projection"}),
     0},
    // The coarse velocity and its vorticity are made for the large-scale confinement alone.
    {"vorticity without the large-scale one",
     [](Simulation_Context& s) {
         s.uniforms_distance_ops_max_depth = 22;
         s.vorticity = 10;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards"},
            {"Sim: Diffusion", "Sim: Vorticity + Vorticles", "Sim: Calculate Vorticity", "Sim: Vorticity Confinement",
             "Projection"}),
     0},
    {"an injecting emitter without particles",
     [](Simulation_Context& s) {
         s.uniforms_distance_ops_max_depth = 22;
         s.particles_emitters_data.resize(2);
         s.particles_emitters_data[1].part_injection = true;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards",
             "Particles: Inject values"}),
     0},
    {"diffusion of smoke and velocity",
     [](Simulation_Context& s) {
         s.uniforms_distance_ops_max_depth = 22;
         s.timestep = 1;
         s.advection_uniforms.sim.smoke_diffusion = 1;
         s.advection_uniforms.sim.force_diffusion = 1;
     },
     joined({"Sim: Advection", "Extrapolate Collider Voxel Data", "Sim: Only Advection", "Sim: Advect Only Forwards"},
            {"Sim: Diffusion", "Sim: Velocity Diffusion", "Sim: Voxel Diffusion", "Sim: Vorticity + Vorticles",
             "Projection"}),
     0},
};

}  // namespace

TEST_F(Step, BranchesOfTheStep) {
    for (const Step_Case& c : step_cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setup(sim());
        grid(16, 16, 16);
        do_prepare_collision(*ctx_);   // as the step before would leave it
        int64_t index = chain(TN::Advection_Upscaled).current_index;
        std::vector<std::string> zones = record_zones([&] { do_step(ctx_, nullptr); });
        if (zones.empty()) GTEST_SKIP() << "no debug groups";
        std::vector<std::string> got;
        for (const std::string& z : collapse_projection(zones))
            if (z.rfind("Sim: Diffusion Pass", 0) != 0) got.push_back(z);
        EXPECT_EQ(got, c.zones);
        EXPECT_EQ((chain(TN::Advection_Upscaled).current_index - index + 2) % 2, c.upscaled_rotations);
    }
}

// A full diffusion pass is three axis passes, each rotating the chain.
TEST_F(Step, DiffusionPassesRotateTheChainThreeTimes) {
    grid(16, 16, 16);
    sim().timestep = 1;
    sim().advection_uniforms.sim.flames_diffusion = std::sqrt(160.0f);   // the cap: two passes
    int64_t index = chain(TN::Advection).current_index;
    std::vector<std::string> zones = record_zones([&] { do_diffusion(ctx_, nullptr); });
    EXPECT_EQ((chain(TN::Advection).current_index - index + 6) % 2, 0);   // six rotations
    if (zones.empty()) GTEST_SKIP() << "no debug groups";
    const std::vector<std::string> pass = {"Sim: Diffusion Pass X", "Sim: Diffusion Pass Y", "Sim: Diffusion Pass Z"};
    std::vector<std::string> expected = {"Sim: Diffusion", "Sim: Voxel Diffusion", "Sim: Diffusion Pass 0"};
    expected.insert(expected.end(), pass.begin(), pass.end());
    expected.push_back("Sim: Diffusion Pass 1");
    expected.insert(expected.end(), pass.begin(), pass.end());
    EXPECT_EQ(zones, expected);
}

// Upscaled masking without the fast upscaler runs the base program again on
// the upscaled volume with its upscale factor.
TEST_F(Step, UpscaledMaskingUsesTheBaseProgram) {
    // The general program: one specialized for this scene (no shapes, no
    // modulations) has no use for the factor.
    set_program_specialization(false);
    sim().upscaling = Upscaler_Setting::X4;
    grid(8, 8, 8);
    sim().uniforms_distance_ops_masks_max_depth = 21;
    sim().masking_uniforms.show_sim = 1;
    sim().smoke_density_scale = 100;
    do_set_value(ctx_, TN::Advection_Upscaled, 0, 0.25f);
    std::vector<std::string> zones = record_zones([&] { do_mask(ctx_, 0, 0, true); });
    PT p = masking_program(true, false, 21);
    EXPECT_EQ(p, PT::Masking_16);
    GLuint h = GLuint(program_handle(ctx_->programs[size_t(p)]));
    float upscale = 0;
    gl::glGetUniformfv(h, gl::glGetUniformLocation(h, "upscale"), &upscale);
    EXPECT_EQ(upscale, 4.0f);
    EXPECT_FLOAT_EQ(read(TN::Advection_Upscaled, 1)[0], 0.25f);
    set_program_specialization(true);
    if (!zones.empty()) {
        EXPECT_EQ(zones, (std::vector<std::string>{"Sim: Mask", "Sim: Mask Upscaled"}));
    }
}

// A shape list longer than its storage buffer is cut with a warning, never
// written past the buffer's end (the suite checks for a GL error after each test).
TEST_F(Step, OverlongListsAreCutToTheirBuffer) {
    grid(8, 8, 8);
    Distance_Op far{};
    far.rot[3] = 1;
    far.scale = 1;
    far.type = 0;
    far.params[0] = -1;
    sim().uniforms_distance_ops.assign(400, far);   // 44,800 bytes for a 32,768-byte buffer
    sim().uniforms_distance_ops_max_depth = 1;
    sim_test::Log_Capture log;
    do_advect(ctx_);
    bool warned = false;
    for (const auto& line : log.lines)
        warned = warned || (line.level == base::Log_Level::Warning && line.text.find("is cut") != std::string::npos);
    EXPECT_TRUE(warned);
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

// ---- Physical properties of the step ------------------------------------------

namespace {

// The force kinds as the shaders number them.
constexpr int32_t FORCE_TYPE_POINT = 0, FORCE_TYPE_LINE = 1, FORCE_TYPE_NOISE = 2, FORCE_TYPE_TOROIDAL = 4;

Distance_Op shape_op(int type, float x, float y, float z, std::initializer_list<float> params) {
    Distance_Op op{};
    op.rot[3] = op.previous_rot[3] = 1;
    op.pos[0] = op.previous_pos[0] = x;
    op.pos[1] = op.previous_pos[1] = y;
    op.pos[2] = op.previous_pos[2] = z;
    op.scale = op.previous_scale = 1;
    op.type = type;
    int i = 0;
    for (float p : params) op.params[i++] = p;
    return op;
}

uint32_t halves(float low, float high) {
    return uint32_t(base::half_from_float(low)) | uint32_t(base::half_from_float(high)) << 16;
}

// A still scene with one active emitter of the given shape program and
// nothing burning; returns the emitter for its channel settings.
Uniforms_Advect_Emitter& only_emitter(Simulation_Context& s, std::vector<Distance_Op> program, int64_t depth) {
    s.uniforms_distance_ops = std::move(program);
    s.uniforms_distance_ops_max_depth = depth;
    Uniforms_Advect& u = s.advection_uniforms;
    keep_everything(u);
    u.sim.combustion_ignition_temperature = 1e9f;
    u.emitterCount = 1;
    Uniforms_Advect_Emitter& e = u.emitter[0];
    e = Uniforms_Advect_Emitter{};
    e.emit_active = 1;
    e.num_shapes = int32_t(s.uniforms_distance_ops.size());
    return e;
}

// A force of constant weight 1 at p whose falloff goes linearly from 1 at the
// centre to 0 at `reach` voxels.
Force force_at(int type, float x, float y, float z, float reach) {
    Force f{};
    f.rot[3] = 1;
    f.pos[0] = x;
    f.pos[1] = y;
    f.pos[2] = z;
    f.type = type;
    f.params[3] = 1;
    f.params[4] = 0;
    f.params[5] = 1;
    f.params[6] = reach;
    f.params[7] = 0;
    f.weighting_params[0] = halves(0, 0);
    f.weighting_params[1] = halves(0, 1);
    f.weighting_params[2] = halves(0, 1000);
    f.weighting_params[3] = halves(0, 10);
    return f;
}

// A noise force at (x, y, z) of scale `scale` (metres of one noise unit),
// `octaves` octaves of lacunarity 2 and gain 0.5, its seed, strength,
// animation speed and kind (curl or fbm).
Force noise_force_at(float x, float y, float z, float scale, uint32_t octaves, uint32_t seed, float strength,
                     float speed, bool curl) {
    Force f = force_at(FORCE_TYPE_NOISE, x, y, z, 6);
    f.scale = scale;
    f.params[0] = std::bit_cast<float>(octaves << 24 | seed);
    f.params[1] = 2;
    f.params[2] = 0.5f;
    f.params[3] = strength;
    f.params[7] = speed;
    f.curl_noise = curl ? 1u : 0u;
    return f;
}

}  // namespace

// Add raises a channel by rate × dt up to its maximum, Replace sets it to its
// strength; no emission (the control) leaves the voxel empty.
TEST_F(Step, EmissionModesReachTheirTargets) {
    struct Case {
        const char* name;
        float strength, rate, max, tightness;
        float after1, after3;
    };
    // dt = 0.5: Add gives 1 a step.
    const Case cases[] = {
        {"Add", 0, 2, 100000, 0, 1.0f, 3.0f},
        {"Add_Clamped", 0, 2, 1.5f, 0, 1.0f, 1.5f},
        {"Replace", 4100, 0, 6000, 1, 4100, 4100},
        {"Replace under its max", 4100, 0, 3000, 1, 3000, 3000},
        {"No_Emission", 0, 0, 100000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        fresh_grid(16, 16, 16, 0.5f);
        Uniforms_Advect_Emitter& e = only_emitter(sim(), {shape_op(0, 8, 8, 8, {3})}, 1);
        e.temperature_strength = c.strength;
        e.temperature_rate = c.rate;
        e.temperature_max = c.max;
        e.temperature_tightness = c.tightness;
        e.smoke_max = e.fuel_max = 100000;
        do_advect(ctx_);
        EXPECT_NEAR(read(TN::Advection)[at(TN::Advection, 8, 8, 8, 1)], c.after1, 2e-3 * std::max(1.0f, c.after1))
            << c.name;
        do_advect(ctx_);
        do_advect(ctx_);
        std::vector<float> a = read(TN::Advection);
        EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], c.after3, 2e-3 * std::max(1.0f, c.after3)) << c.name;
        EXPECT_EQ(a[at(TN::Advection, 1, 1, 1, 1)], 0.0f) << c.name;   // outside the shape
    }
}

// The pulse emits for the part of the step that lies in a burst: an emitter
// without a pause never stops (also at the very end of its cycle), one in
// its pause emits nothing, a step across the burst's end emits for its
// share of the step.
TEST_F(Step, EmitterPulseEmitsForItsShareOfTheStep) {
    struct Case {
        const char* name;
        double burst, pause, time;
        float added;   // smoke at the centre after one step of 0.1 s at 1 a second
    };
    const Case cases[] = {
        {"no pause, at the end of a cycle", 0.5, 0, 0.4995, 0.1f},
        {"no pause, mid cycle", 0.5, 0, 1.25, 0.1f},
        {"inside the burst", 0.5, 0.5, 0.3, 0.1f},
        {"inside the pause", 0.5, 0.5, 0.8, 0},
        {"across the end of the burst", 0.5, 0.5, 0.55, 0.05f},
        {"across the start of the next burst", 0.5, 0.5, 1.02, 0.02f},
    };
    for (const Case& c : cases) {
        fresh_grid(16, 16, 16, 0.1f);
        Uniforms_Advect_Emitter& e = only_emitter(sim(), {shape_op(0, 8, 8, 8, {3})}, 1);
        e.smoke_rate = 1;
        e.smoke_max = e.temperature_max = e.fuel_max = 100000;
        // As the set-up sends the emitter's burst duration and interval.
        e.emit_pulse_cycle = float(c.pause + c.burst);
        e.emit_pulse_active = float(c.burst / (c.burst + c.pause + 0.001));
        sim().simulation_time = c.time;
        do_advect(ctx_);
        EXPECT_NEAR(read(TN::Advection)[at(TN::Advection, 8, 8, 8, 0)], c.added, 2e-4) << c.name;
    }
}

// Dissipation 0 (keep factor 1) keeps a field; a keep factor k per step or an
// amount per step removes exactly that; cooling lowers the temperature at its
// rate: 10 %/s leaves 90 % after one second of steps.
TEST_F(Step, DissipationAndCoolingAtTheirRates) {
    const float dt = 1.0f / 30;
    const float keep10 = std::pow(0.9f, dt);   // 10 %/s as the set-up sends it
    struct Case {
        const char* name;
        float smoke_keep, smoke_amount, cooling;
        int steps;
        float smoke, temperature;   // expected, from 1 and 1000
    };
    const Case cases[] = {
        {"dissipation 0 keeps the field", 1, 0, 1, 30, 1.0f, 1000},
        {"10 %/s for one second", keep10, 0, keep10, 30, 0.9f, 900},
        {"0.3 units/s for one second", 1, 0.3f * dt, 1, 30, 0.7f, 1000},
    };
    for (const Case& c : cases) {
        fresh_grid(16, 16, 16, dt);
        Uniforms_Advect& u = sim().advection_uniforms;
        keep_everything(u);
        u.sim.combustion_ignition_temperature = 1e9f;
        u.sim.smoke_dissipation_rate = c.smoke_keep;
        u.sim.smoke_dissipation = c.smoke_amount;
        u.sim.temperature_cooling = c.cooling;
        write(TN::Advection, 0, field(TN::Advection, [](float, float, float) { return std::array<float, 4>{1, 1000, 0, 0}; }));
        for (int i = 0; i < c.steps; i++) do_advect(ctx_);
        std::vector<float> a = read(TN::Advection);
        // Half floats round each step's product: 1.5 % over 30 steps.
        EXPECT_NEAR(a[at(TN::Advection, 5, 9, 3, 0)], c.smoke, 0.015 * c.smoke) << c.name;
        EXPECT_NEAR(a[at(TN::Advection, 5, 9, 3, 1)], c.temperature, 0.015 * c.temperature) << c.name;
    }
}

// Every force kind moves a still fluid in its direction, more strongly near
// it than farther away, and not at all beyond its falloff; a force of weight
// 0 is the control. Strengths are m/s^2: at a 1 cm voxel one of them is one
// velocity unit per second.
TEST_F(Step, EachForceKindPushesAStillFluidAndFallsOff) {
    struct Case {
        const char* name;
        Force force;
        uint32_t near[3], far[3], beyond[3];
        int axis;   // the component that must be positive
    };
    std::vector<Case> cases;
    {
        Force f = force_at(FORCE_TYPE_POINT, 8, 8, 8, 6);
        f.params[0] = 4;   // repel
        cases.push_back({"point repels", f, {9, 8, 8}, {11, 8, 8}, {15, 8, 8}, 0});
    }
    {
        Force f = force_at(FORCE_TYPE_LINE, 8, 8, 8, 6);
        f.params[0] = 4;    // push along the line (z)
        f.params[8] = -1;   // endless
        cases.push_back({"line pushes along itself", f, {8, 8, 3}, {11, 8, 3}, {15, 8, 3}, 2});
    }
    {
        Force f = force_at(FORCE_TYPE_LINE, 8, 8, 8, 6);
        f.params[1] = 4;   // twist: counter-clockwise about z
        f.params[8] = -1;
        cases.push_back({"line twists", f, {9, 7, 8}, {11, 7, 8}, {15, 7, 8}, 1});
    }
    {
        Force f = force_at(FORCE_TYPE_TOROIDAL, 8, 8, 8, 6);
        f.params[8] = 4;   // ring radius
        f.params[1] = 4;   // push through the ring
        cases.push_back({"toroidal pushes through the ring", f, {11, 7, 7}, {14, 7, 7}, {1, 1, 1}, 2});
    }
    {
        Force f = force_at(FORCE_TYPE_NOISE, 8, 8, 8, 6);
        f.scale = 1;
        f.params[0] = std::bit_cast<float>(uint32_t(2) << 24 | 77u);
        f.params[1] = 2;
        f.params[2] = 0.5f;
        f.params[3] = 0;   // no noise: only the bias, along x
        f.params[4] = 3;
        cases.push_back({"noise bias", f, {8, 8, 8}, {8, 8, 8}, {8, 8, 8}, 0});
    }
    for (Case& c : cases) {
        for (int control = 0; control < 2; control++) {
            fresh_grid(16, 16, 16, 0.1f);
            Simulation_Context& s = sim();
            s.voxel_size = 0.01f;
            keep_everything(s.advection_uniforms);
            Force f = c.force;
            if (control) f.weighting_params[1] = halves(0, 0);
            s.uniforms_forces = {f};
            s.advection_uniforms.sim.num_forces = 1;
            do_advect(ctx_);
            std::vector<float> v = read(TN::Velocity);
            auto comp = [&](const uint32_t* p, int axis) { return v[at(TN::Velocity, p[0], p[1], p[2], axis)]; };
            auto speed = [&](const uint32_t* p) {
                return std::hypot(comp(p, 0), comp(p, 1), comp(p, 2));
            };
            if (control) {
                EXPECT_EQ(speed(c.near), 0.0f) << c.name << " (weight 0)";
                continue;
            }
            EXPECT_GT(comp(c.near, c.axis), 0.05f) << c.name;
            if (c.force.type == FORCE_TYPE_NOISE) {
                EXPECT_NEAR(comp(c.near, 0), 0.1f * 3, 0.01f) << c.name;   // dt × bias
                continue;
            }
            EXPECT_GT(speed(c.near), speed(c.far) * 1.2f) << c.name;
            EXPECT_GT(speed(c.far), 0.0f) << c.name;
            EXPECT_LT(speed(c.beyond), 1e-3f) << c.name;
        }
    }
    // Noise proper: amplitude gives a varying field, amplitude 0 none.
    fresh_grid(16, 16, 16, 0.1f);
    sim().voxel_size = 0.01f;
    keep_everything(sim().advection_uniforms);
    Force n = cases.back().force;
    n.params[3] = 5;
    n.params[4] = 0;
    n.scale = 0.002f;   // 5 noise cells a voxel
    sim().uniforms_forces = {n};
    sim().advection_uniforms.sim.num_forces = 1;
    do_advect(ctx_);
    std::vector<float> v = read(TN::Velocity);
    double lo = 1e9, hi = -1e9;
    for (uint32_t x = 0; x < 16; x++) {
        lo = std::min(lo, double(v[at(TN::Velocity, x, 5, 5, 0)]));
        hi = std::max(hi, double(v[at(TN::Velocity, x, 5, 5, 0)]));
    }
    EXPECT_GT(hi - lo, 0.05);
}

// The vector grid holds, per arrow, the field at the arrow's centre: the
// simulation's velocity, or the one force kind it shows (a point force
// pushes out from its centre and not beyond its reach); the reduction
// leaves the longest arrow's length at vector_grid_max_index.
TEST_F(Step, VectorGridHoldsTheFieldAndItsLongestArrow) {
    fresh_grid(16, 16, 16, 0.1f);
    Simulation_Context& s = sim();
    s.voxel_size = 0.01f;
    const int n = 4, arrows = n * n * n;
    s.ssbo_vector_grid = create_storage_buffer(2 * arrows * 16);
    s.ssbo_vector_grid_size = 2 * arrows;
    s.vector_grid_size[0] = s.vector_grid_size[1] = s.vector_grid_size[2] = n;
    s.vector_grid_mode = 0;
    auto grid = [&] {
        gl::glFinish();
        std::vector<float> out(size_t(2 * arrows) * 4);
        gl::glGetNamedBufferSubData(s.ssbo_vector_grid, 0, GLsizeiptr(out.size() * sizeof(float)), out.data());
        return out;
    };
    // Arrow (x, y, z) sits at grid position 4 × index + 2 on each axis.
    auto arrow = [&](const std::vector<float>& g, int x, int y, int z, int lane) {
        return g[size_t(((x * n + y) * n + z) * 4 + lane)];
    };

    // The velocity along x equals the position along x.
    write(TN::Velocity, 0, field(TN::Velocity, [](float x, float, float) {
              return std::array<float, 4>{x + 0.5f, 0, 0, 0};
          }));
    s.vector_grid_type = 2;
    do_fill_vector_grid(ctx_);
    std::vector<float> g = grid();
    for (int x = 0; x < n; x++) {
        EXPECT_NEAR(arrow(g, x, 1, 2, 0), 4.0f * x + 2, 1e-2) << x;
        EXPECT_EQ(arrow(g, x, 3, 0, 1), 0.0f) << x;
    }
    ASSERT_GT(s.vector_grid_max_index, 0);
    ASSERT_LT(s.vector_grid_max_index, 2 * arrows);
    EXPECT_NEAR(g[size_t(s.vector_grid_max_index) * 4], 14.0f, 1e-2);

    // A repelling point force at the centre, with a line force the grid does not show.
    Force point = force_at(FORCE_TYPE_POINT, 8, 8, 8, 6);
    point.params[0] = 4;
    Force line = force_at(FORCE_TYPE_LINE, 8, 8, 8, 6);
    line.params[0] = 4;
    line.params[8] = -1;
    s.uniforms_forces = {line, point};
    s.advection_uniforms.sim.num_forces = 2;
    s.vector_grid_type = 3;
    do_fill_vector_grid(ctx_);
    g = grid();
    for (int lane = 0; lane < 3; lane++) {
        EXPECT_GT(arrow(g, 2, 2, 2, lane), 0.0f) << lane;   // at (10, 10, 10): outwards
        EXPECT_LT(arrow(g, 1, 1, 1, lane), 0.0f) << lane;   // at (6, 6, 6)
        EXPECT_EQ(arrow(g, 3, 3, 3, lane), 0.0f) << lane;   // 10.4 voxels away, beyond its reach
    }
    // Without the point force nothing is shown.
    s.uniforms_forces = {line};
    s.advection_uniforms.sim.num_forces = 1;
    do_fill_vector_grid(ctx_);
    g = grid();
    EXPECT_EQ(arrow(g, 2, 2, 2, 0), 0.0f);
    EXPECT_EQ(arrow(g, 2, 2, 2, 2), 0.0f);
}

// The cells no emitter reaches run the injection without the emitters'
// shapes, the rest the whole program. On a grid of extents that are not
// whole tiles, for emitters of every shape with a bound (a smooth sphere
// swept from its previous centre and handing over its motion, a rounded box
// joined smoothly to a sphere, rounded and hollowed to a shell, a capsule,
// a torus, cylinders, a tube, a half ball, a sphere cut by a box):
// every cell the general program emits into lies in the region taken to
// the voxel, the region in tiles is smaller than the grid, and the split
// pass gives the general program's fields bit for bit.
TEST_F(Step, TheInjectionBeyondTheEmittersGivesTheGeneralProgramsFields) {
    auto sphere = sim_test::sphere_shape_op;
    auto record = [](int32_t type, float p0, float p3 = 0, float p4 = 0) {
        Distance_Op o{};
        o.type = type;
        o.params[0] = p0, o.params[3] = p3, o.params[4] = p4;
        return o;
    };
    Distance_Op swept = sphere(30, 9, 6, 3);
    const int32_t trace = 1;
    std::memcpy(&swept.params[1], &trace, sizeof trace);
    swept.params[2] = 2;
    swept.previous_pos[0] = 26, swept.previous_pos[1] = 12, swept.previous_pos[2] = 9;
    swept.previous_rot[3] = 1;
    swept.is_moving = 1;
    Distance_Op box = sphere(12, 24, 18, 0);
    box.type = 2;
    box.rot[0] = 0.28f, box.rot[3] = 0.96f;
    box.scale = box.previous_scale = 1.5f;
    box.params[0] = 6, box.params[1] = 3, box.params[2] = 4, box.params[3] = 1;
    Distance_Op cutter = sphere(20, 20, 14, 0);
    cutter.type = 1;
    cutter.params[0] = cutter.params[1] = cutter.params[2] = 5;
    auto shape = [&](int32_t type, float x, float y, float z, std::array<float, 4> params) {
        Distance_Op o = sphere(x, y, z, 0);
        o.type = type;
        o.rot[1] = 0.6f, o.rot[3] = 0.8f;
        for (int i = 0; i < 4; i++) o.params[i] = params[size_t(i)];
        return o;
    };
    struct Case {
        const char* name;
        std::vector<Distance_Op> ops;
        std::vector<std::pair<int32_t, int32_t>> emitters;  // first record, count
        float smoothness;
    };
    const Case cases[] = {
        {"swept smooth sphere", {swept}, {{0, 1}}, 1.5f},
        {"smooth union, rounded, a shell",
         {box, sphere(18, 26, 20, 2.5f), record(201, 2), record(100, 0.75f), record(103, 0, 1, -1.5f)},
         {{0, 5}},
         0.5f},
        {"a capsule", {shape(3, 12, 12, 10, {8, 2.5f, 0, 0})}, {{0, 1}}, 0.25f},
        {"a torus", {shape(4, 18, 14, 12, {5, 1.5f, 0, 0})}, {{0, 1}}, 0},
        {"a cylinder", {shape(5, 26, 20, 14, {3, 4, 0, 0})}, {{0, 1}}, 0.25f},
        {"a rounded cylinder", {shape(6, 26, 20, 14, {4, 3, 0, 1})}, {{0, 1}}, 0},
        {"a tube", {shape(7, 22, 18, 12, {5, 3, 3, 1})}, {{0, 1}}, 0},
        {"a half ball", {shape(11, 30, 22, 8, {6, 0, 0, 0})}, {{0, 1}}, 0.25f},
        {"two emitters, one cut by a box",
         {sphere(30, 9, 6, 3), sphere(20, 20, 14, 7), cutter, record(202, 0)},
         {{0, 1}, {1, 3}},
         0},
    };
    for (const Case& c : cases) {
        std::vector<float> fields[2][3];
        for (int specialized = 0; specialized < 2; specialized++) {
            set_program_specialization(specialized == 1);
            fresh_grid(42, 35, 27, 0.1f);
            Simulation_Context& s = sim();
            s.uniforms_distance_ops = c.ops;
            s.uniforms_distance_ops_max_depth = 3;
            Uniforms_Advect& u = s.advection_uniforms;
            keep_everything(u);
            u.sim.buoyancy = 2;
            u.sim.overall_gravity = 1;
            u.emitterCount = int32_t(c.emitters.size());
            for (size_t k = 0; k < c.emitters.size(); k++) {
                Uniforms_Advect_Emitter& e = u.emitter[k];
                e.emit_active = 1;
                e.start_shapes = c.emitters[k].first;
                e.num_shapes = c.emitters[k].second;
                e.emission_smoothness = c.smoothness;
                e.smoke_rate = 3;
                e.smoke_max = 10;
                e.temperature_rate = 5;
                e.temperature_max = 2;
                e.divergence_rate = 0.5f;
                e.velocity_transfer = 0.5f;
            }
            if (specialized) {
                int32_t lo[3], hi[3];
                const int32_t size[3] = {42, 35, 27};
                ASSERT_TRUE(emission_region(s, c.ops.size(), size, 1, 8, lo, hi)) << c.name;
                EXPECT_LT(int64_t(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]), 42 * 35 * 27) << c.name;
            }
            do_advect(ctx_);
            fields[specialized][0] = read(TN::Velocity);
            fields[specialized][1] = read(TN::Advection);
            fields[specialized][2] = read(TN::Extra_Divergence);
            if (!specialized) {
                // Every cell the general program emitted into lies in the
                // region, taken to the voxel.
                int32_t lo[3], hi[3];
                const int32_t size[3] = {42, 35, 27};
                ASSERT_TRUE(emission_region(s, c.ops.size(), size, 1, 1, lo, hi)) << c.name;
                int outside = 0;
                for (int z = 0; z < 27; z++)
                    for (int y = 0; y < 35; y++)
                        for (int x = 0; x < 42; x++) {
                            const bool in =
                                x >= lo[0] && x < hi[0] && y >= lo[1] && y < hi[1] && z >= lo[2] && z < hi[2];
                            outside += !in && fields[0][1][at(TN::Advection, x, y, z)] > 0;
                        }
                EXPECT_EQ(outside, 0) << c.name;
            }
        }
        set_program_specialization(true);
        for (int f = 0; f < 3; f++) EXPECT_EQ(fields[0][f], fields[1][f]) << c.name << ", field " << f;
        EXPECT_GT(lane_sum(fields[1][1], 0), 1.0) << c.name;
    }
}

// The upscaled volume's injection splits by the emitters' region in its own
// cells: a smooth sphere on a grid of two cells a voxel gives the general
// program's upscaled volume (and base fields) bit for bit.
TEST_F(Step, TheUpscaledInjectionBeyondTheEmittersGivesTheGeneralProgramsFields) {
    std::vector<float> fields[2][3];
    for (int specialized = 0; specialized < 2; specialized++) {
        set_program_specialization(specialized == 1);
        sim().upscaling = Upscaler_Setting::X2;
        fresh_grid(20, 18, 14, 0.1f);
        do_set_value(ctx_, TN::Advection_Upscaled, 0, 0.0f);
        do_set_value(ctx_, TN::Advection_Upscaled, 1, 0.0f);
        Simulation_Context& s = sim();
        s.uniforms_distance_ops = {sim_test::sphere_shape_op(6, 6, 5, 2.5f)};
        s.uniforms_distance_ops_max_depth = 1;
        Uniforms_Advect& u = s.advection_uniforms;
        keep_everything(u);
        u.emitterCount = 1;
        u.emitter[0].emit_active = 1;
        u.emitter[0].num_shapes = 1;
        u.emitter[0].emission_smoothness = 0.5f;
        u.emitter[0].smoke_rate = 3;
        u.emitter[0].smoke_max = 10;
        if (specialized) {
            int32_t lo[3], hi[3];
            const int32_t size[3] = {40, 36, 28};
            ASSERT_TRUE(emission_region(s, 1, size, 2, 8, lo, hi));
            EXPECT_LT(int64_t(hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]), 40 * 36 * 28 / 2);
        }
        do_advect(ctx_);
        fields[specialized][0] = read(TN::Velocity);
        fields[specialized][1] = read(TN::Advection);
        fields[specialized][2] = read(TN::Advection_Upscaled);
    }
    set_program_specialization(true);
    sim().upscaling = Upscaler_Setting::None;
    for (int f = 0; f < 3; f++) EXPECT_EQ(fields[0][f], fields[1][f]) << "field " << f;
    EXPECT_GT(lane_sum(fields[1][2], 0), 1.0);
}

// A force pushes the same in metres at any voxel size: the velocity it adds
// in voxels a second (velocity units) grows as the voxel shrinks.
// Noise records of the same noise inputs share one evaluation in the
// specialized injection: a curl noise on the simulation and a copy of it of
// another strength on an emitter, beside a noise of its own seed, give the
// general program's fields bit for bit (and move the fluid).
TEST_F(Step, SharedNoiseFieldsGiveTheGeneralProgramsFields) {
    auto noise = [](uint32_t seed, float strength) {
        Force f = noise_force_at(7.3f, 8.1f, 5.2f, 0.05f, 2, seed, strength, 0.7f, seed == 5);
        f.rot[0] = 0.28f;  // not normalised: the rotation is as the record holds it
        f.rot[3] = 0.96f;
        return f;
    };
    const auto fields = inject_both_ways(1.25, [&](Simulation_Context& s, bool specialized) {
        s.uniforms_forces = {noise(5, 3), noise(9, 2), noise(5, 1.5f)};
        s.advection_uniforms.sim.start_forces = 0;
        s.advection_uniforms.sim.num_forces = 2;
        s.advection_uniforms.emitter[0].start_forces = 2;
        s.advection_uniforms.emitter[0].num_forces = 1;
        if (specialized) {
            const std::string d = force_noise_field_defines(s);
            EXPECT_NE(d.find("#define FORCE_NOISE_FIELDS 2\n"), std::string::npos) << d;
        }
    });
    EXPECT_EQ(fields[0][0], fields[1][0]);
    EXPECT_EQ(fields[0][1], fields[1][1]);
    float fastest = 0;
    for (float v : fields[1][0]) fastest = std::max(fastest, std::abs(v));
    EXPECT_GT(fastest, 0.05f);
}

// The program for the scene visits each emitter slot with its own force
// records: three slots, the middle one off (its forces act nowhere), the
// others with lists of their own beside the simulation's, give the general
// program's fields bit for bit.
TEST_F(Step, EachEmittersForceRecordsGiveTheGeneralProgramsFields) {
    const auto fields = inject_both_ways(0.5, [](Simulation_Context& s, bool) {
        Uniforms_Advect& u = s.advection_uniforms;
        u.emitterCount = 3;
        u.emitter[1] = u.emitter[0];
        u.emitter[1].emit_active = 0;
        u.emitter[2] = u.emitter[0];
        u.emitter[2].smoke_rate = 0;
        s.uniforms_forces = {noise_force_at(7.3f, 8.1f, 5.2f, 0.05f, 2, 5, 3, 0.7f, true),
                             force_at(FORCE_TYPE_POINT, 4, 6, 5, 8), force_at(FORCE_TYPE_POINT, 12, 3, 4, 6),
                             noise_force_at(2, 9, 7, 0.03f, 1, 11, 2, 0.2f, false),
                             force_at(FORCE_TYPE_POINT, 9, 9, 2, 5)};
        s.uniforms_forces[2].params[0] = -2;
        u.sim.start_forces = 0;
        u.sim.num_forces = 1;
        u.emitter[0].start_forces = 1, u.emitter[0].num_forces = 1;
        u.emitter[1].start_forces = 4, u.emitter[1].num_forces = 1;
        u.emitter[2].start_forces = 2, u.emitter[2].num_forces = 2;
    });
    for (int f = 0; f < 3; f++) EXPECT_EQ(fields[0][f], fields[1][f]) << "field " << f;
    float fastest = 0;
    for (float v : fields[1][0]) fastest = std::max(fastest, std::abs(v));
    EXPECT_GT(fastest, 0.05f);
    EXPECT_GT(lane_sum(fields[1][1], 0), 1.0);
}

TEST_F(Step, AForcePushesTheSameInMetresAtAnyVoxelSize) {
    Force f = force_at(FORCE_TYPE_NOISE, 8, 8, 8, 6);
    f.scale = 1;
    f.params[0] = std::bit_cast<float>(uint32_t(1) << 24 | 77u);
    f.params[3] = 0;   // only the bias: 2 m/s^2 along x
    f.params[4] = 2;
    for (float voxel : {0.1f, 0.4f}) {
        fresh_grid(16, 16, 16, 0.5f);
        sim().voxel_size = voxel;
        keep_everything(sim().advection_uniforms);
        sim().uniforms_forces = {f};
        sim().advection_uniforms.sim.num_forces = 1;
        do_advect(ctx_);
        const float v = read(TN::Velocity)[at(TN::Velocity, 8, 8, 8, 0)];
        // 2 m/s^2 for half a second: 1 m/s, 100 × voxel m/s per velocity unit.
        EXPECT_NEAR(v * 100 * voxel, 1.0f, 0.01f) << voxel;
    }
}

// The simulation's own forces: buoyancy lifts hot gas by gravity × buoyancy
// per 1000 K, the wind drives the flow along its direction up to its speed.
TEST_F(Step, GravityAndWind) {
    fresh_grid(16, 16, 16, 0.1f);
    Uniforms_Advect& u = sim().advection_uniforms;
    keep_everything(u);
    u.sim.combustion_ignition_temperature = 1e9f;
    u.sim.overall_gravity = 0.01f;   // 100 % at a 0.1 m voxel: one g
    u.sim.buoyancy = 1;
    sim().voxel_size = 0.1f;
    write(TN::Advection, 0, field(TN::Advection, [](float x, float, float) {
        return std::array<float, 4>{0, x < 8 ? 2000.0f : 0.0f, 0, 0};
    }));
    do_advect(ctx_);
    std::vector<float> v = read(TN::Velocity);
    EXPECT_NEAR(v[at(TN::Velocity, 3, 8, 8, 2)], 0.1f * 0.981f * 2, 5e-3);   // dt × g × 2000 K / 1000 K
    EXPECT_EQ(v[at(TN::Velocity, 12, 8, 8, 2)], 0.0f);                        // cold gas stays

    // The wind drives the flow along its direction at one wind speed a second
    // (10 m/s is a velocity of 1 at 0.1 m voxels) and never past the wind.
    fresh_grid(16, 16, 16, 0.05f);
    keep_everything(u);
    u.sim.wind_direction[1] = 1;
    u.sim.wind_speed = 10;
    do_advect(ctx_);
    v = read(TN::Velocity);
    EXPECT_NEAR(v[at(TN::Velocity, 8, 8, 8, 1)], 0.05f, 2e-3);   // dt × (1 - 0) per second
    EXPECT_NEAR(v[at(TN::Velocity, 8, 8, 8, 0)], 0.0f, 1e-4);
    write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{0, 1.5f, 0, 0}; }));
    do_advect(ctx_);
    v = read(TN::Velocity);
    EXPECT_NEAR(v[at(TN::Velocity, 8, 12, 8, 1)], 1.5f, 2e-3);   // faster than the wind: no push
}

// Each distance primitive, modifier and blend has its zero set where its
// surface is: an emitter that replaces smoke by its shape's coverage (1
// inside, 0 outside, 0.5 on the surface) is sampled at voxel centres on the
// surface, one voxel inside and one outside.
TEST_F(Step, DistanceFunctionsHaveTheirSurfacesWhereTheShapesAre) {
    const float c = 16.5f;   // a voxel centre
    struct Probe {
        int dx, dy, dz;
        float coverage;
    };
    struct Case {
        const char* name;
        std::vector<Distance_Op> program;
        std::vector<Probe> probes;
    };
    auto at_c = [&](int type, std::initializer_list<float> p) { return shape_op(type, c, c, c, p); };
    const std::vector<Case> cases = {
        {"sphere", {at_c(0, {5})}, {{5, 0, 0, 0.5f}, {4, 0, 0, 1}, {6, 0, 0, 0}, {0, -5, 0, 0.5f}}},
        {"box", {at_c(1, {10, 6, 8})}, {{5, 0, 0, 0.5f}, {0, 3, 0, 0.5f}, {0, 0, 4, 0.5f}, {0, 0, 5, 0}, {4, 2, 3, 1}}},
        {"rounded box", {at_c(2, {10, 6, 8, 1})}, {{5, 0, 0, 0.5f}, {0, 0, -4, 0.5f}, {5, 3, 4, 0}}},
        {"capsule", {at_c(3, {8, 3})}, {{0, 0, 7, 0.5f}, {3, 0, 0, 0.5f}, {0, 0, 6, 1}, {0, 0, 8, 0}}},
        {"torus", {at_c(4, {6, 2})}, {{8, 0, 0, 0.5f}, {4, 0, 0, 0.5f}, {6, 0, 0, 1}, {0, 0, 0, 0}, {0, 6, 2, 0.5f}}},
        {"cylinder", {at_c(5, {4, 6})}, {{4, 0, 0, 0.5f}, {0, 0, 6, 0.5f}, {0, 0, -5, 1}, {0, 0, 7, 0}}},
        {"rounded cylinder", {at_c(6, {4, 6, 0, 1})}, {{4, 0, 0, 0.5f}, {0, 0, -6, 0.5f}, {0, 0, 0, 1}}},
        {"tube",
         {at_c(7, {6, 6, 0, 2})},
         {{6, 0, 0, 0.5f}, {4, 0, 0, 0.5f}, {5, 0, 0, 1}, {0, 0, 0, 0}, {0, 5, 6, 0.5f}}},
        {"tube with both caps", {at_c(7, {6, 6, 3, 2})}, {{0, 0, 6, 0.5f}, {0, 0, 5, 1}, {0, 0, 0, 0}}},
        {"cone", {at_c(8, {6, 2, 4})}, {{4, 0, 0, 0.5f}, {0, 0, 4, 0.5f}, {0, 0, -4, 0.5f}, {5, 0, 3, 0}}},
        // A cone's height counts from its centre, as a cylinder's does: with
        // equal radii it is the cylinder above.
        {"cone of equal radii", {at_c(8, {4, 4, 6})}, {{4, 0, 0, 0.5f}, {0, 0, 6, 0.5f}, {0, 0, -5, 1}, {0, 0, 7, 0}}},
        {"rounded cone", {at_c(9, {3, 1, 5})}, {{0, 0, -8, 0.5f}, {0, 0, 6, 0.5f}, {0, 0, 0, 1}}},
        {"ellipsoid", {at_c(10, {6, 4, 3})}, {{6, 0, 0, 0.5f}, {0, 4, 0, 0.5f}, {0, 0, 3, 0.5f}, {0, 0, 4, 0}}},
        {"hemisphere", {at_c(11, {5})}, {{0, 0, 5, 0.5f}, {0, 0, 0, 0.5f}, {0, 0, 2, 1}, {0, 0, -1, 0}}},
        {"spiral", {at_c(12, {6, 1, 8, 0})}, {{6, 0, 0, 1}, {0, 6, 2, 1}, {0, 0, 4, 0}, {6, 0, 4, 0}}},
        {"noise inside everywhere",
         {at_c(15, {std::bit_cast<float>(uint32_t(1) << 24), 2, 0.5f, 0, 2, 0})},
         {{0, 0, 0, 1}, {9, 9, 9, 1}}},
        {"burst sphere with a combiner",
         {at_c(20, {4, 1, 1, 0, 0}), shape_op(110, c + 8, c, c, {2, 1, 1, 0, 0})},
         {{4, 0, 0, 0.5f}, {0, 0, 0, 1}, {8, 0, 0, 1}, {10, 0, 0, 0.5f}, {5, 0, 0, 0}}},
        {"burst ring", {at_c(22, {6, 4, 2})}, {{6, 0, 0, 0.5f}, {5, 0, 0, 1}, {0, 0, 0, 0}}},
        {"rounding", {at_c(0, {5}), at_c(100, {1})}, {{6, 0, 0, 0.5f}, {5, 0, 0, 1}}},
        {"golf ball without dimples", {at_c(0, {5}), at_c(101, {1, 0.7f, 0})}, {{6, 0, 0, 0.5f}}},
        {"golf ball dents", {at_c(0, {5}), at_c(101, {0, 1.5708f, 4})}, {{-2, 0, 0, 1}}},
        {"invert", {at_c(0, {5}), at_c(102, {0, 0, 0, 0})}, {{0, 0, 0, 0}, {5, 0, 0, 0.5f}, {8, 0, 0, 1}}},
        {"outward shell",
         {at_c(0, {5}), at_c(103, {0, 0, 0, 1, 1})},
         {{0, 0, 0, 0}, {5, 0, 0, 0.5f}, {6, 0, 0, 1}, {7, 0, 0, 0.5f}}},
        {"inward shell", {at_c(0, {5}), at_c(103, {0, 0, 0, 1, -1})}, {{5, 0, 0, 0.5f}, {4, 0, 0, 1}, {3, 0, 0, 0.5f}}},
        {"union",
         {at_c(0, {3}), shape_op(0, c + 8, c, c, {2}), at_c(200, {})},
         {{0, 0, 0, 1}, {8, 0, 0, 1}, {5, 0, 0, 0}}},
        {"smooth union",
         {at_c(0, {3}), shape_op(0, c + 8, c, c, {2}), at_c(201, {4})},
         {{0, 0, 0, 1}, {8, 0, 0, 1}, {-3, 0, 0, 0.5f}}},
        {"subtraction", {at_c(0, {6}), at_c(0, {3}), at_c(202, {})}, {{0, 0, 0, 0}, {3, 0, 0, 0.5f}, {5, 0, 0, 1}}},
        {"smooth subtraction", {at_c(0, {6}), at_c(0, {3}), at_c(203, {0.5f})}, {{0, 0, 0, 0}, {5, 0, 0, 1}}},
        {"intersection",
         {at_c(1, {20, 20, 6}), at_c(0, {6}), at_c(204, {})},
         {{0, 0, 3, 0.5f}, {6, 0, 0, 0.5f}, {0, 0, 4, 0}}},
        {"smooth intersection", {at_c(1, {20, 20, 6}), at_c(0, {6}), at_c(205, {0.5f})}, {{0, 0, 0, 1}, {0, 0, 5, 0}}},
        {"add",
         {at_c(0, {4}), shape_op(0, c + 9, c, c, {4}), at_c(206, {0.01f})},
         {{4, 0, 0, 0.5f}, {9, 0, 0, 1}, {0, 0, 0, 1}}},
        {"morph",
         {at_c(0, {4}), at_c(0, {6}), at_c(207, {0, 0, 0, 0.5f})},
         {{5, 0, 0, 0.5f}, {4, 0, 0, 1}, {6, 0, 0, 0}}},
    };
    fresh_grid(32, 32, 32, 0.5f);
    for (const Case& k : cases) {
        do_set_value(ctx_, TN::Advection, 0, 0.0f);
        Uniforms_Advect_Emitter& e = only_emitter(sim(), k.program, 3);
        e.smoke_strength = 1;
        e.smoke_max = 1;
        e.smoke_tightness = 1;
        do_advect(ctx_);
        std::vector<float> a = read(TN::Advection);
        for (const Probe& p : k.probes) {
            const float got = a[at(TN::Advection, uint32_t(16 + p.dx), uint32_t(16 + p.dy), uint32_t(16 + p.dz), 0)];
            EXPECT_NEAR(got, p.coverage, 0.16f) << k.name << " at " << p.dx << " " << p.dy << " " << p.dz;
        }
    }
}

// A collider sphere stops a flow aimed at it: the normal velocity at its
// front face falls to a small share of the free stream (potential flow
// gives about a quarter half a voxel from the wall), inside it is the
// collider's own (0); without the collider (the control) the flow passes.
TEST_F(Step, ShapeColliderStopsAFlowAimedAtIt) {
    for (int control = 0; control < 2; control++) {
        fresh_grid(32, 32, 32, 1.0f / 60);
        Simulation_Context& s = sim();
        s.multigrid_iterations = 2;
        s.solve_iterations = 16;
        s.sor_iterations = 8;
        s.smooth_omega = 0.8f;
        s.solve_omega = 0.8f;
        s.sor_omega = 1.6f;
        if (!s.ssbo_distance_fields_collider) s.ssbo_distance_fields_collider = create_storage_buffer(32768);
        s.uniforms_distance_ops_colliders = {shape_op(0, 16, 16, 16, {5})};
        s.uniforms_distance_ops_colliders_max_depth = 1;
        Uniforms_Colliders& cu = s.collision_uniforms;
        cu = Uniforms_Colliders{};
        cu.colliderCount = control ? 0 : 1;
        cu.collider[0].collider_active = 1;
        cu.collider[0].num_shapes = 1;
        cu.collider[0].flags = (1u << 3) | (1u << 4);   // DO_COLLISIONS, VOLUME_COLLIDER
        write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{1, 0, 0, 0}; }));
        do_pressure_projection(ctx_);
        std::vector<float> v = read(TN::Velocity);
        // The voxel touching the sphere's face (its centre at x = 11.5, the
        // surface at 11 on the axis, the first closed face at 12).
        const float front = v[at(TN::Velocity, 11, 15, 15, 0)];
        const float inside = v[at(TN::Velocity, 15, 15, 15, 0)];
        const float aside = v[at(TN::Velocity, 15, 15, 25, 0)];
        if (control) {
            EXPECT_NEAR(front, 1.0f, 0.05f);
            EXPECT_NEAR(inside, 1.0f, 0.05f);
        } else {
            EXPECT_LT(std::fabs(front), 0.35f);
            EXPECT_EQ(inside, 0.0f);
            EXPECT_GT(aside, 0.9f);   // the flow goes round
        }
    }
    gl::glDeleteBuffers(1, &sim().ssbo_distance_fields_collider);
    sim().ssbo_distance_fields_collider = 0;
}

// The projection's opening zones: the masks are cleared, the mask and
// collision passes are named with the colliders' program depth (each a zone
// even when nothing collides and its dispatch is left out), and every one
// of the five levels has its boundary zone whatever depth the solver
// reaches (here a single level).
TEST_F(Step, TheProjectionIntroNamesEveryCollisionPassAndLevel) {
    grid(16, 16, 16);
    Simulation_Context& s = sim();
    s.uniforms_distance_ops_colliders_max_depth = 3;
    s.multigrid_iterations = 0;
    s.blocking_floor = true;
    std::vector<std::string> zones = record_zones([&] { do_pressure_projection(ctx_); });
    if (zones.empty()) GTEST_SKIP() << "the driver reports no debug groups";
    std::vector<std::string> intro;
    bool inside = false;
    for (const std::string& z : zones) {
        if (z == "Projection Iterations") break;
        if (inside) intro.push_back(z);
        if (z == "Projection Intro") inside = true;
    }
    const std::vector<std::string> expected = {
        "Clear Workgroup Collision Mask", "Mask Collider Workgroups Depth 3", "Prepare Collision Depth 3",
        "Prepare Collision Boundaries",   "Prepare Collision Boundaries 0",   "Prepare Collision Boundaries 1",
        "Prepare Collision Boundaries 2", "Prepare Collision Boundaries 3",   "Prepare Collision Boundaries 4"};
    EXPECT_EQ(intro, expected);
}

// The work-group masks have a texel per whole 8^3 (16^3) tile, and their
// readers take the voxels past the last whole tile of an axis as that
// tile's: a collider sphere wholly in the last voxels of a 20^3 grid (past
// the second tile's 16) marks the last tile, and the collision pass makes
// its voxels solid; far from it nothing is marked or solid.
TEST_F(Step, AColliderPastTheLastWholeTileStillCollides) {
    grid(20, 20, 20, 1.0f / 60);
    Simulation_Context& s = sim();
    if (!s.ssbo_distance_fields_collider) s.ssbo_distance_fields_collider = create_storage_buffer(32768);
    s.uniforms_distance_ops_colliders = {shape_op(0, 18.5f, 18.5f, 18.5f, {1.2f})};
    s.uniforms_distance_ops_colliders_max_depth = 1;
    Uniforms_Colliders& cu = s.collision_uniforms;
    cu = Uniforms_Colliders{};
    cu.colliderCount = 1;
    cu.collider[0].collider_active = 1;
    cu.collider[0].num_shapes = 1;
    cu.collider[0].flags = (1u << 3) | (1u << 4);  // DO_COLLISIONS, VOLUME_COLLIDER
    do_prepare_collision(*ctx_);
    gl::glFinish();
    std::vector<uint32_t> mask(2 * 2 * 2, 7);
    gl::glGetTextureImage(GLuint(chain(TN::Workgroup_Mask_8).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                          GLsizei(mask.size() * 4), mask.data());
    EXPECT_EQ(mask[7], 1u);  // tile (1, 1, 1)
    EXPECT_EQ(mask[0], 0u);
    std::vector<uint8_t> c0(20 * 20 * 20, 7);
    gl::glGetTextureImage(GLuint(chain(TN::Collision0).current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                          GLsizei(c0.size()), c0.data());
    auto voxel = [&](int x, int y, int z) { return c0[(size_t(z) * 20 + y) * 20 + x]; };
    EXPECT_EQ(voxel(18, 18, 18), 0u);  // inside the sphere
    EXPECT_EQ(voxel(5, 5, 5), 255u);
    gl::glDeleteBuffers(1, &sim().ssbo_distance_fields_collider);
    sim().ssbo_distance_fields_collider = 0;
}

// A closed box with no emission and no dissipation keeps its smoke: a smooth
// hot blob rises and spreads under the ceiling for 40 steps at 64^3, and the
// total changes by less than 10 %.
TEST_F(Step, ClosedBoxKeepsItsSmoke) {
    fresh_grid(64, 64, 64, 1.0f / 60);
    Simulation_Context& s = sim();
    s.timestep = 60;
    closed_box(2, 8, 0.8f, 0.8f, 1.6f);
    Uniforms_Advect& u = s.advection_uniforms;
    keep_everything(u);
    u.sim.combustion_ignition_temperature = 1e9f;
    u.sim.buoyancy = 1;
    u.sim.overall_gravity = 0.01f;
    s.voxel_size = 0.1f;
    write(TN::Advection, 0, field(TN::Advection, [](float x, float y, float z) {
        std::array<float, 4> b = blob(x, y, z, 32, 32, 20, 6);
        return std::array<float, 4>{b[0], 3000 * b[0], 0, 0};
    }));
    const double before = lane_sum(read(TN::Advection), 0);
    for (int i = 0; i < 40; i++) do_step(ctx_, nullptr);
    std::vector<float> a = read(TN::Advection);
    const double after = lane_sum(a, 0);
    std::vector<float> v = read(TN::Velocity);
    double top = 0;
    for (size_t i = 2; i < v.size(); i += 4) top = std::max(top, double(v[i]));
    EXPECT_GT(top, 0.05);   // it did move
    EXPECT_NEAR(after / before, 1.0, 0.1);
}

// A sharp-edged ball of smoke carried round a closed box by a swirl that
// neither enters nor leaves it, with nothing injected: the total stays
// within 0.3 % over the first step and 0.2 % over each one after it, with
// the voxels sampled by the spline, limited or not (cutting only its lobes
// below zero gained 0.5 to 0.8 % a step), as linearly.
TEST_F(Step, ClosedBoxWithoutInjectionKeepsItsSmokeStepByStep) {
    const struct {
        Advection_Mode voxels;
        bool limit;
    } cases[] = {{Advection_Mode::Cubic, true}, {Advection_Mode::Cubic, false}, {Advection_Mode::Linear, false}};
    for (const auto& c : cases) {
        const int n = 32;
        fresh_grid(n, n, n, 1.0f / 60);
        Simulation_Context& s = sim();
        s.timestep = 60;
        s.voxel_advection_mode = c.voxels;
        s.velocity_advection_mode = Advection_Mode::Cubic;
        s.advection_accuracy = Advection_Accuracy::Second_Order;
        s.voxel_limiting = c.limit;
        closed_box(1, 24, 1.2f, 1.7f, 1.8f);
        keep_everything(s.advection_uniforms);
        s.advection_uniforms.sim.combustion_ignition_temperature = 1e9f;
        // The stream function sin(pi x / n) sin(pi y / n): no divergence, no
        // flow through the walls, at most 0.3 (half a voxel a step).
        const float k = 3.14159265f / n;
        write(TN::Velocity, 0, field(TN::Velocity, [&](float x, float y, float) {
                  const float px = k * (x + 0.5f), py = k * (y + 0.5f);
                  return std::array<float, 4>{0.3f * std::sin(px) * std::cos(py), -0.3f * std::cos(px) * std::sin(py),
                                              0, 0};
              }));
        write(TN::Advection, 0, field(TN::Advection, [&](float x, float y, float z) {
                  const float d = std::hypot(x + 0.5f - 11, y + 0.5f - 16, z + 0.5f - 16);
                  return std::array<float, 4>{d < 6 ? 1.0f : 0.0f, 0, 0, 0};
              }));
        double total = lane_sum(read(TN::Advection), 0);
        for (int step = 0; step < 4; step++) {
            do_step(ctx_, nullptr);
            const double next = lane_sum(read(TN::Advection), 0);
            EXPECT_NEAR(next / total, 1.0, step == 0 ? 0.003 : 0.002)
                << (c.voxels == Advection_Mode::Cubic ? "cubic" : "linear") << (c.limit ? " limited" : "") << ", step "
                << step;
            total = next;
        }
        std::vector<float> v = read(TN::Velocity);
        double fastest = 0;
        for (size_t i = 0; i < v.size(); i += 4)
            fastest = std::max(fastest, std::hypot(double(v[i]), double(v[i + 1])));
        EXPECT_GT(fastest, 0.1);  // it still swirls
    }
}

// The step as the passes ran it before they were made cheaper: the fields
// after three steps of a scene that runs each of them (a heating sphere
// emitter in combustion, a curl noise force on the simulation and on the
// emitter, a noise of its own on the simulation, diffusion, vorticity and
// the projection in an open box) are bit for bit those of that version,
// compared by a hash of their float bits. A change that keeps the maths but
// not the order of its float operations shows here; the passes' own tests
// say whether the new fields are right.
TEST_F(Step, TheStepGivesTheFieldsOfTheReferenceVersionBitForBit) {
    fresh_grid(16, 16, 16, 1.0f / 60);
    Simulation_Context& s = sim();
    s.timestep = 60;
    s.voxel_size = 0.05f;
    s.voxel_advection_mode = s.velocity_advection_mode = Advection_Mode::Cubic;
    s.advection_accuracy = Advection_Accuracy::Second_Order;
    s.voxel_limiting = s.velocity_limiting = true;
    solver_and_vorticity(s);
    sphere_emitter(s, 0.8f, 4);
    Uniforms_Advect& u = s.advection_uniforms;
    u.emitter[0].fuel_rate = 2;
    u.emitter[0].fuel_max = 5;
    u.emitter[0].divergence_rate = 0.5f;
    u.sim.buoyancy = 2;
    u.sim.overall_gravity = 1;
    u.sim.smoke_diffusion = 0.5f;
    u.sim.smoke_dissipation_rate = 0.99f;
    u.sim.temperature_cooling = 0.98f;
    u.sim.fuel_dissipation_rate = u.sim.flames_dissipation_rate = u.sim.force_dissipation_rate = 1;
    u.sim.combustion_ignition_temperature = 1;
    u.sim.combustion_fuel_loss = 0.3f;
    u.sim.combustion_flames_gain = 1;
    u.sim.combustion_temperature_gain = 0.5f;
    auto noise = [](uint32_t seed, float strength) {
        return noise_force_at(8, 8, 0, 0.4f, 1, seed, strength, 2, true);
    };
    s.uniforms_forces = {noise(0, 2), noise(7, 1), noise(0, 2)};
    u.sim.start_forces = 0;
    u.sim.num_forces = 2;
    u.emitter[0].start_forces = 2;
    u.emitter[0].num_forces = 1;
    for (int step = 0; step < 3; step++) {
        s.simulation_time = (step + 1) / 60.0;
        do_step(ctx_, nullptr);
    }
    uint64_t hash = 14695981039346656037ull;
    for (TN name : {TN::Velocity, TN::Advection})
        for (float v : read(name)) {
            const uint32_t bits = std::bit_cast<uint32_t>(v);
            for (int b = 0; b < 4; b++) hash = (hash ^ ((bits >> (8 * b)) & 0xFFu)) * 1099511628211ull;
        }
    double smoke = lane_sum(read(TN::Advection), 0);
    EXPECT_GT(smoke, 1.0);  // the emitter and the forces did something
    EXPECT_EQ(hash, 0xc47d304345ff1920ull) << std::hex << "0x" << hash;
}

// The GPU statistics program fits llvmpipe's 32 KiB of work-group memory and
// reduces a volume into its fixed-point sums, maxima and histograms: a
// temperature of 1500 everywhere averages 1.5 (thousands of kelvin), smoke
// 1.0 lands in histogram bin 24, an empty quantity in bin 0, and a velocity
// of constant negative x keeps its sign through the two-stage sums. It is
// dispatched as the debug panel does, over the volume's 2x2x2 blocks: at odd
// extents and those no multiple of 16 every voxel counts once (the last
// layer too) and none beyond the grid.
TEST_F(Step, DebugStatisticsOfAVolume) {
    const uint32_t extents[][3] = {{32, 32, 32}, {17, 17, 17}, {37, 33, 17}};
    for (const auto& e : extents) {
        const std::string name = std::to_string(e[0]) + "x" + std::to_string(e[1]) + "x" + std::to_string(e[2]);
        fresh_grid(int(e[0]), int(e[1]), int(e[2]), 0.01f);
        write(TN::Advection, 0, field(TN::Advection, [](float, float, float) {
                  return std::array<float, 4>{1, 1500, 0, 0};
              }));
        write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) {
                  return std::array<float, 4>{-0.5f, 0, 0, 0};
              }));
        const uint32_t stats = create_storage_buffer(1332);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, stats);
        bind_texture(*ctx_, TN::Advection, 0, 0);
        bind_texture(*ctx_, TN::Velocity, 1, 0);
        bind_texture(*ctx_, TN::Collision0, 2, 0);
        dispatch_program(*ctx_, PT::Debug_Stats, block_extent(e[0]), block_extent(e[1]), block_extent(e[2]));
        gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<uint8_t> bytes = sim_test::read_buffer(stats, 1332);
        gl::glDeleteBuffers(1, &stats);
        auto word = [&](size_t i) {
            uint32_t w;
            std::memcpy(&w, &bytes[4 * i], 4);
            return w;
        };
        auto sum = [&](size_t i) {
            int64_t v;
            std::memcpy(&v, &bytes[8 * i], 8);
            return double(v) / 16777216.0;
        };
        const double n = double(e[0]) * e[1] * e[2];
        EXPECT_NEAR(sum(0) / n, 1.0, 1e-6) << name;   // smoke
        EXPECT_NEAR(sum(1) / n, 1.5, 1e-6) << name;   // temperature in thousands
        EXPECT_NEAR(sum(4) / n, -0.5, 1e-6) << name;  // velocity x, negative
        EXPECT_NEAR(sum(10) / n, 0.5, 1e-6) << name;  // speed
        EXPECT_NEAR(sum(11), 0.0, 1e-6) << name;      // a constant field does not diverge
        auto decode = [](uint32_t c) {
            uint32_t bits = c >= 0x80000000u ? c - 0x80000000u : (c ^ 0x7FFFFFFFu) + 0x80000000u;
            return std::bit_cast<float>(bits);
        };
        EXPECT_EQ(decode(word(40 + 1)), 1.5f) << name;           // temperature maximum
        EXPECT_EQ(word(53 + 0 * 40 + 24), uint32_t(n)) << name;  // smoke 1.0 in bin 24
        EXPECT_EQ(word(53 + 2 * 40 + 0), uint32_t(n)) << name;   // fuel 0 in bin 0
        for (int a = 0; a < 3; a++)                              // content up to the last voxel
            EXPECT_EQ(decode(word(47 + 3 + size_t(a))), float(e[a] - 1)) << name << " axis " << a;
    }
}

// Each masking modulation changes the display volume as its source, range,
// curve, operator, target and mask say; with no modulation (the control) the
// display copy is the simulated volume.
TEST_F(Step, MaskingModulationsChangeTheDisplayVolume) {
    fresh_grid(16, 16, 16, 0.01f);
    Simulation_Context& s = sim();
    s.voxel_size = 0.1f;
    s.masking_uniforms = Uniforms_Masking{};
    s.masking_uniforms.show_sim = 1;
    s.smoke_density_scale = s.fuel_density_scale = s.flames_density_scale = 100;
    s.uniforms_raymarch.element_fuel_level = 1;
    s.uniforms_raymarch.element_flames_level = 1;
    // Curve row 0: the identity ramp.
    std::vector<float> ramp(256);
    for (int i = 0; i < 256; i++) ramp[size_t(i)] = float(i) / 255.0f;
    const Texture_Swap_Chain& curves = chain(TN::Curve_Array_Texture);
    gl::glTextureSubImage2D(GLuint(curves.current_handle), 0, 0, 0, 256, 1, GL_RED, GL_FLOAT, ramp.data());

    struct Case {
        const char* name;
        int source, target, mask;   // target code = target + 10 × operator
        float constant;
        int lane;
        float expected;   // at the probe; NAN: the lane varies over the volume
    };
    const float keep_smoke = 0.5f;
    const Case cases[] = {
        {"no modulation (control)", -1, 0, 0, 0, 0, keep_smoke},
        {"constant replaces smoke", 17, 0, 0, 1, 0, 0.8f},
        {"constant adds to smoke", 17, 10, 0, 1, 0, 0.5f + 0.8f},
        {"constant is the smoke's maximum", 17, 30, 0, 1, 0, 0.8f},
        {"constant multiplies smoke", 17, 40, 0, 1, 0, 0.5f * 0.8f},
        {"half the range replaces the temperature", 17, 1, 0, 0.5f, 1, 0.4f * 4400},
        {"smoke and flames", 17, 4, 0, 1, 3, 0.8f},
        {"fuel", 17, 3, 0, 1, 2, 0.8f},
        {"the speed drives the smoke", 4, 0, 0, 0, 0, 0.25f * 0.8f},
        {"noise", 16, 0, 0, 0, 0, NAN},
        {"masked by the height", 17, 0, 7, 1, 0, NAN},
    };
    for (const Case& c : cases) {
        write(TN::Advection, 0, field(TN::Advection, [](float, float, float) { return std::array<float, 4>{0.5f, 1000, 0.2f, 0.3f}; }));
        write(TN::Velocity, 0, field(TN::Velocity, [](float, float, float) { return std::array<float, 4>{0.25f, 0, 0, 0}; }));
        Uniforms_Masking& m = s.masking_uniforms;
        m.modulation_count = c.source < 0 ? 0 : 1;
        m.modulation_source_combustion[0] = c.source;
        m.modulation_target_combustion[0] = c.target;
        m.modulation_mask_source[0] = c.mask;
        m.modulation_constant_amplitude[0] = c.constant;
        m.modulation_source_min[0] = 0;
        m.modulation_source_max[0] = 1;
        m.modulation_min_intensity[0] = 0;
        m.modulation_max_intensity[0] = 0.8f;
        m.modulation_mask_min[0] = 0;
        m.modulation_mask_max[0] = 1;
        m.modulation_target_mask_min[0] = 0;
        m.modulation_target_mask_max[0] = 1;
        m.modulation_noise_size[0] = 4;
        m.modulation_noise_octaves[0] = 2;
        m.modulation_noise_lacunarity[0] = 2;
        m.modulation_noise_gain[0] = 0.5f;
        do_mask(ctx_, 0, 0, true);
        std::vector<float> a = read(TN::Advection, 1);
        const float probe = a[at(TN::Advection, 8, 8, 8, c.lane)];
        if (!std::isnan(c.expected)) {
            EXPECT_NEAR(probe, c.expected, 0.01f * std::max(1.0f, c.expected)) << c.name;
            if (c.lane != 1) {
                EXPECT_NEAR(a[at(TN::Advection, 8, 8, 8, 1)], c.lane == 1 ? c.expected : 1000, 1) << c.name;
            }
            continue;
        }
        double lo = 1e9, hi = -1e9;
        for (uint32_t z = 0; z < 16; z++)
            for (uint32_t x = 0; x < 16; x++) {
                lo = std::min(lo, double(a[at(TN::Advection, x, 5, z, 0)]));
                hi = std::max(hi, double(a[at(TN::Advection, x, 5, z, 0)]));
            }
        EXPECT_GT(hi - lo, 0.05) << c.name;
    }
}

namespace {

// At odd extents, those whose half is a multiple of the work group (17, 33)
// among them, a step (an emitter, buoyancy, vorticity, the filter before and
// after the projection, its cycles and sweeps) writes every voxel of the
// fields it leaves: with the slots it writes filled with NaN beforehand the
// velocity and the volume come out numbers everywhere, and the divergence
// the step leaves is about that of the even extents beside them (up to 3
// times: at an odd extent the coarse levels end half a voxel before the
// open faces).
TEST_F(Step, OddExtentsAreSteppedLikeTheEvenOnesBesideThem) {
    struct Case {
        int n[3], below[3], above[3];
    };
    const Case cases[] = {
        {{17, 17, 17}, {16, 16, 16}, {18, 18, 18}},
        {{33, 33, 33}, {32, 32, 32}, {34, 34, 34}},
        {{37, 37, 37}, {36, 36, 36}, {38, 38, 38}},
        {{32, 32, 33}, {32, 32, 32}, {32, 32, 34}},
    };
    auto stepped = [&](const int n[3]) {
        const std::string name = std::to_string(n[0]) + "x" + std::to_string(n[1]) + "x" + std::to_string(n[2]);
        fresh_grid(n[0], n[1], n[2], 1.0f / 60);
        Simulation_Context& s = sim();
        s.timestep = 60;
        s.voxel_size = 0.05f;
        solver_and_vorticity(s);
        s.hourglass_filter_strength = 1.5f;
        sphere_emitter(s, 0.8f, 4);
        keep_everything(s.advection_uniforms);
        s.advection_uniforms.sim.buoyancy = 2;
        s.advection_uniforms.sim.overall_gravity = 1;
        const float nan[4] = {NAN, NAN, NAN, NAN};
        for (TN name_of : {TN::Velocity, TN::Advection})
            gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(name_of), 1)), 0, GL_RGBA, GL_FLOAT, nan);
        for (TN name_of : {TN::Pressure, TN::Pressure_Accumulate, TN::Divergence, TN::X1, TN::X2, TN::X3, TN::X4,
                           TN::B1, TN::B2, TN::B3, TN::B4}) {
            const Texture_Swap_Chain& c = chain(name_of);
            if (c.w && c.h && c.d)
                for (int64_t slot = 0; slot < int64_t(c.handle_storage_variant.tag); slot++)
                    gl::glClearTexImage(GLuint(get_texture_chain_handle(c, slot)), 0, GL_RGBA, GL_FLOAT, nan);
        }
        s.simulation_time = 1 / 60.0;
        do_step(ctx_, nullptr);
        for (TN name_of : {TN::Velocity, TN::Advection}) {
            size_t bad = 0;
            for (float v : read(name_of)) bad += !std::isfinite(v);
            EXPECT_EQ(bad, 0u) << name << " texture " << int(name_of) << ": voxels not written";
        }
        do_prepare_collision(*ctx_);
        do_divergence(*ctx_, false, false);
        double squares = 0;
        const std::vector<float> d = read(TN::Divergence);
        for (size_t i = 0; i < d.size(); i += 4) squares += double(d[i]) * d[i];
        EXPECT_GT(lane_sum(read(TN::Velocity), 2), 0.1) << name << ": the heat rises";
        return std::sqrt(squares / double(d.size() / 4));
    };
    for (const Case& c : cases) {
        const double odd = stepped(c.n), below = stepped(c.below), above = stepped(c.above);
        EXPECT_LT(odd, 3 * std::max(below, above))
            << c.n[0] << "x" << c.n[1] << "x" << c.n[2] << ": " << odd << " against " << below << " and " << above;
    }
}

}  // namespace

namespace {

// Zeroed lists on storage bindings 0 to count - 1, and the volumes the
// injection program reads (the texture slot `read_slot`) and stores.
std::vector<uint32_t> bind_injection_inputs(Context& c, GLuint count, int64_t read_slot) {
    std::vector<uint32_t> lists;
    for (GLuint binding = 0; binding < count; binding++) {
        lists.push_back(create_storage_buffer(65536));
        gl::glClearNamedBufferData(lists.back(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, lists.back());
    }
    bind_texture(c, TN::Velocity, 0, read_slot);
    bind_texture(c, TN::Advection, 1, read_slot);
    bind_image(c, TN::Velocity, 0, 0);
    bind_image(c, TN::Advection, 1, 0);
    bind_image(c, TN::Extra_Divergence, 2, 0);
    return lists;
}

// A fill of a volume that a pass stored into just before, as the lighting
// fills the blur's second texture and the unlit shadow: after the barrier
// that orders a texture update behind image stores.
TEST(Fill_Texture_Value, ClearsAfterTheStoresBeforeIt) {
    REQUIRE_GL();
    sim_test::Source_Table sources;
    sources.add_builtin().install();
    gl_checks::Checks checks;
    ASSERT_TRUE(checks.install());
    const PT inject = inject_program(0, 0);
    const PT programs[] = {inject};
    constexpr uint32_t n = 16;
    std::unique_ptr<Context> ctx = sim_test::make_render_context(programs, n, 8, 8);
    Context& c = *ctx;
    const std::vector<uint32_t> lists = bind_injection_inputs(c, 4, 1);
    gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
    dispatch_program(c, inject, n, n, n);
    checks.clear_faults();
    fill_texture_value(c, TN::Velocity, 0, 0.5f);
    EXPECT_EQ(checks.report(), "");
    checks.uninstall();
    const std::vector<float> volume = sim_test::read_texture_floats(
        GL_TEXTURE_3D, uint32_t(c.textures[size_t(TN::Velocity)].current_handle), GL_RGBA, size_t(n * n * n * 4));
    EXPECT_EQ(volume[0], 0.5f);
    EXPECT_EQ(volume.back(), 0.5f);
    for (uint32_t b : lists) gl::glDeleteBuffers(1, &b);
    sim_test::release_render_context(c);
}

// The general injection pass adds each voxel's content to the bounds and the
// weighted centre from its own texel, read before its own store: whichever
// invocations of the dispatch store first, the sums are those of the volume
// as it came in. Run with the work groups reversed and the invocations of
// each permuted, over a full volume the pass empties (no dissipation rate is
// sent: nothing is kept).
TEST(Injection_Bounds, TheGeneralPassSumsTheVolumeAsItCameInInAnyOrder) {
    REQUIRE_GL();
    sim_test::Source_Table sources;
    sources.add_builtin().install();
    gl_checks::Options order;
    order.barriers = order.binds = false;
    order.order = gl_checks::Group_Order::Reversed;
    order.permute_invocations = true;
    order.seed = 5;
    gl_checks::Checks checks(order);
    ASSERT_TRUE(checks.install());
    const PT inject = inject_program(0, 0);
    const PT programs[] = {inject};
    constexpr uint32_t n = 16;
    std::unique_ptr<Context> ctx = sim_test::make_render_context(programs, n, 8, 8);
    Context& c = *ctx;
    const float full[4] = {1, 0, 0, 0};
    gl::glClearTexImage(GLuint(c.textures[size_t(TN::Advection)].current_handle), 0, GL_RGBA, GL_FLOAT, full);
    const uint32_t bounds = create_storage_buffer(112);
    gl::glClearNamedBufferData(bounds, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    const std::vector<uint32_t> lists = bind_injection_inputs(c, 3, 0);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, bounds);
    gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
    dispatch_program(c, inject, n, n, n);
    gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
    EXPECT_GT(checks.split_dispatches(), 0u);
    checks.uninstall();
    const std::vector<uint8_t> bytes = sim_test::read_buffer(bounds, 56);
    const std::vector<float> volume = sim_test::read_texture_floats(
        GL_TEXTURE_3D, uint32_t(c.textures[size_t(TN::Advection)].current_handle), GL_RGBA, size_t(n * n * n * 4));
    EXPECT_EQ(volume[0], 0.0f) << "the pass stores the emptied volume";
    auto sum = [&](size_t k) {
        int64_t v;
        std::memcpy(&v, &bytes[24 + 8 * k], 8);
        return double(v) / 16777216.0;
    };
    EXPECT_EQ(sum(3), double(n * n * n)) << "the content";
    for (size_t a = 0; a < 3; a++)
        EXPECT_EQ(sum(a), double(n * n) * (n * n / 2.0)) << "the weighted centre, axis " << a;
    gl::glDeleteBuffers(1, &bounds);
    for (uint32_t b : lists) gl::glDeleteBuffers(1, &b);
    sim_test::release_render_context(c);
}

}  // namespace
