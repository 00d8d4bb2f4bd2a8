// The built-in default project, set up and stepped by the real set-up, the
// real driver and the real programs for 300 frames: it must burn and stay
// bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "cindrova2/tools/default_scene.h"
#include "simulator_setup_fixture.h"
#include "testing/headless_gl.h"
#include "testing/run_environment.h"

using namespace cindrova_simulator;

namespace {


std::vector<float> read_volume(const Texture_Swap_Chain& c) {
    gl::glFinish();
    std::vector<float> out(size_t(c.w) * c.h * c.d * 4);
    gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * sizeof(float)),
                          out.data());
    return out;
}

// The live particles of the pool: count, how far the farthest lies from the
// emitter's centre (world units) and their mean height above it.
struct Particle_Census {
    size_t live = 0;
    double farthest = 0, mean_rise = 0;
};

Particle_Census count_particles(const Context& ctx, const float centre[3]) {
    Particle_Census out;
    const GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    if (gp.pool_size <= 0 || gp.ssbo == 0) return out;
    gl::glFinish();
    std::vector<float> pool(size_t(gp.pool_size) * 24);   // 96-byte records
    gl::glGetNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(float)), pool.data());
    double rise = 0;
    for (size_t i = 0; i < pool.size(); i += 24) {
        if (!(pool[i + 7] > 0)) continue;   // lifetime
        const double d[3] = {pool[i] - centre[0], pool[i + 1] - centre[1], pool[i + 2] - centre[2]};
        out.farthest = std::max(out.farthest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        rise += d[2];
        out.live++;
    }
    if (out.live) out.mean_rise = rise / double(out.live);
    return out;
}

// What a run saw: the peaks over the frames it sampled and where the heat was.
struct Burn {
    float ignition = 0;
    double peak_temperature = 0, peak_flames = 0, peak_cfl = 0, first_lift = -1, last_lift = 0, final_heat = 0;
    uint32_t depth = 0;
    double seconds_per_frame = 0;
    // The particles emitter: its sphere, and the particles after the first
    // frame and after frame 120 (when the run is that long).
    float emitter_centre[3] = {};
    float emitter_radius = 0;
    Particle_Census first_particles, particles_120;
    double heat_lift_120 = 0;   // the heat centre's rise over the run until frame 120, in world units
};

// Sets the default project up and steps it `frames` frames through the real
// set-up and driver, sampling every `every` frames; a `divisor` above 1 runs
// the same domain in voxels that many times as large, every other setting
// the project's own.
Burn run_default_project(int frames, int every, int divisor) {
    Burn out;
    cindrova2::init_graph_registry();
    std::string message;
    cindrova2::Project* project = cindrova2::build_default_project(cindrova2::app().graphs.registry.get(), &message);
    EXPECT_NE(project, nullptr) << message;
    if (!project) return out;
    nodes::Node_Simulation* sim = nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (auto* s = graph::node_as<nodes::Node_Simulation>(n)) sim = s;
    EXPECT_NE(sim, nullptr);
    if (!sim) return out;
    if (divisor > 1) {
        const double voxel = sim->voxel_size * divisor;
        for (int i = 0; i < 3; i++)
            sim->requested_num_voxels[size_t(i)].value = sim->num_voxels[size_t(i)].value / divisor;
        sim->requested_voxel_size = voxel;
        sim->requested_upscaling = sim->upscaling;
        sim->should_apply_new_resolution = true;
    }

    auto ctx = setup_test::start_playing(project);

    const double dt = 1.0 / 60.0;
    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; frame++) {
        const double time = frame * dt;
        cindrova2::do_simulation_setup(project, ctx.get(), Draw_Mode::No_Render, time);
        do_simulation(ctx.get(), Draw_Mode::No_Render, time);
        // The first frame that releases particles (the first frames set up and reset).
        if (frame < 5 && out.first_particles.live == 0 && !ctx->sim_ctx.particles_emitters_data.empty()) {
            const Particles_Emitter_Data& e = ctx->sim_ctx.particles_emitters_data[0];
            std::copy(e.position, e.position + 3, out.emitter_centre);
            out.emitter_radius = e.part_emission_sphere_radius;
            out.first_particles = count_particles(*ctx, out.emitter_centre);
            std::printf("particles after frame %d: %zu, farthest %.3f from the emitter (radius %.3f)\n", frame + 1,
                        out.first_particles.live, out.first_particles.farthest, out.emitter_radius);
        }
        if (frame % every != every - 1) continue;
        const Simulation_Context& s = ctx->sim_ctx;
        out.ignition = s.advection_uniforms.sim.combustion_ignition_temperature;
        const std::vector<float> a = read_volume(ctx->textures[size_t(Texture_Name::Advection)]);
        const std::vector<float> v = read_volume(ctx->textures[size_t(Texture_Name::Velocity)]);
        const Texture_Swap_Chain& c = ctx->textures[size_t(Texture_Name::Advection)];
        out.depth = c.d;
        double hottest = 0, flames = 0, fastest = 0, heat = 0, heat_z = 0;
        size_t fastest_at = 0, hottest_at = 0;
        bool finite = true;
        for (size_t i = 0; i < a.size(); i += 4) {
            finite = finite && std::isfinite(a[i]) && std::isfinite(a[i + 1]) && std::isfinite(v[i]) &&
                     std::isfinite(v[i + 1]) && std::isfinite(v[i + 2]);
            if (a[i + 1] > hottest) {
                hottest = a[i + 1];
                hottest_at = i;
            }
            flames = std::max(flames, double(a[i + 3]));
            const double speed =
                std::sqrt(double(v[i]) * v[i] + double(v[i + 1]) * v[i + 1] + double(v[i + 2]) * v[i + 2]);
            if (speed > fastest) {
                fastest = speed;
                fastest_at = i;
            }
            const size_t z = (i / 4) / (size_t(c.w) * c.h);
            heat += a[i + 1];
            heat_z += a[i + 1] * (double(z) + 0.5);
        }
        EXPECT_TRUE(finite) << "frame " << frame;
        if (!finite) break;
        // A velocity of 1 moves 100 voxels a second.
        const double cfl = fastest * 100.0 / s.timestep;
        const double lift = heat > 0 ? heat_z / heat : 0;
        if (out.first_lift < 0 && heat > 0) out.first_lift = lift;
        out.last_lift = lift;
        out.peak_temperature = std::max(out.peak_temperature, hottest);
        out.peak_flames = std::max(out.peak_flames, flames);
        out.peak_cfl = std::max(out.peak_cfl, cfl);
        const size_t hot = hottest_at / 4;
        std::printf("  hottest at (%zu, %zu, %zu): v (%.2f %.2f %.2f) volume (%.3f %.0f %.3f %.3f)\n", hot % c.w,
                    (hot / c.w) % c.h, hot / (size_t(c.w) * c.h), v[hottest_at], v[hottest_at + 1],
                    v[hottest_at + 2], a[hottest_at], a[hottest_at + 1], a[hottest_at + 2], a[hottest_at + 3]);
        const size_t cell = fastest_at / 4;
        std::printf("  fastest at (%zu, %zu, %zu): v (%.2f %.2f %.2f) volume (%.3f %.0f %.3f %.3f)\n", cell % c.w,
                    (cell / c.w) % c.h, cell / (size_t(c.w) * c.h), v[fastest_at], v[fastest_at + 1],
                    v[fastest_at + 2], a[fastest_at], a[fastest_at + 1], a[fastest_at + 2], a[fastest_at + 3]);
        std::printf("frame %3d  T max %7.1f K  flames max %.3f  speed max %.3f  CFL %.2f  heat centre z %.1f of %u\n",
                    frame + 1, hottest, flames, fastest, cfl, lift, c.d);
        std::fflush(stdout);
        EXPECT_LT(cfl, 8.0) << "frame " << frame;   // one step carries a parcel a few voxels at most
        if (frame == 119) {   // a sampled frame whenever 120 is a multiple of `every`
            out.particles_120 = count_particles(*ctx, out.emitter_centre);
            out.heat_lift_120 = (out.last_lift - out.first_lift) * ctx->sim_ctx.voxel_size;
            std::printf("particles after 120 frames: %zu, mean rise %.3f (heat centre rose %.3f)\n",
                        out.particles_120.live, out.particles_120.mean_rise, out.heat_lift_120);
        }
    }
    out.seconds_per_frame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / std::max(frames, 1);
    const std::vector<float> a = read_volume(ctx->textures[size_t(Texture_Name::Advection)]);
    for (size_t i = 1; i < a.size(); i += 4) out.final_heat += a[i];
    std::printf("peak T %.1f K (ignition %.0f), peak flames %.3f, peak CFL %.2f, %.2f s a frame\n",
                out.peak_temperature, out.ignition, out.peak_flames, out.peak_cfl, out.seconds_per_frame);
    release_simulator(*ctx);
    cindrova2::delete_project(project);
    return out;
}

}  // namespace

// The default grid (128 x 128 x 256 of 0.1 m) is slow on a CPU rasteriser:
// the long run takes the same domain in voxels four times as large. Its
// short form stops at frame 120, the last frame the checks below look at
// on their own.
TEST(Default_Project, BurnsForThreeHundredFramesAndStaysBounded) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    const Burn b = run_default_project(cindrova_testing::short_runs() ? 120 : 300, 10, 4);
    EXPECT_GT(b.peak_temperature, b.ignition);   // the fuel ignites
    EXPECT_GT(b.peak_flames, 0.05);              // flames appear
    EXPECT_GT(b.last_lift, b.first_lift + 2);    // hot gas rises
    EXPECT_GT(b.final_heat, 0.0);                // and stays in the domain
    // Nothing heats without bound: combustion and the emitter's 4,100 K
    // keep the hottest voxel within a few thousand kelvin of that.
    EXPECT_LT(b.peak_temperature, 15000.0);
    // The particles emitter releases its particles in its sphere (one frame
    // of motion at most beyond it), and they rise with the smoke.
    EXPECT_GT(b.first_particles.live, 0u);
    EXPECT_GT(b.emitter_radius, 0.0f);
    EXPECT_LE(b.first_particles.farthest, b.emitter_radius * 1.05 + 0.1);
    EXPECT_GT(b.particles_120.live, b.first_particles.live);
    EXPECT_GT(b.particles_120.mean_rise, b.emitter_radius);
    EXPECT_GT(b.heat_lift_120, 0.0);
}

// At the project's own grid (4.2 million voxels, tens of seconds a frame on
// a CPU rasteriser) a few frames: the fuel ignites, flames appear, the heat
// lifts off the emitter and the flow stays within one step's reach. It has
// no short form: the first frame only sets up, and the flames and the lift
// need the frames after it.
TEST(Default_Project, BurnsAtItsOwnGrid) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    const Burn b = run_default_project(4, 2, 1);
    EXPECT_EQ(b.depth, 256u);
    EXPECT_GT(b.peak_temperature, b.ignition);
    EXPECT_GT(b.peak_flames, 0.004);
    EXPECT_GT(b.last_lift, b.first_lift);
    EXPECT_GT(b.final_heat, 0.0);
}
