// The cost of one simulation step: the built-in default project at a cubic
// grid of n voxels a side, or at its own grid ("own"), or the small test
// project ("small", beside this program's build), set up and stepped by the
// real set-up and driver on a headless context, timed after a warm-up.
// Each timed frame prints its wall time and the processor time of the
// process, the solver steps the set-up asked
// for in it and the CFL number.
//   bench_step <32|64|96|128|own|small> [frames] [warm-up frames] [--dump=FILE]
// --dump writes the velocity, the volume and the display volume after the last frame to FILE (as
// 32-bit floats, RGBA, velocity first), to compare two builds' results.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/gl/gl.h"
#include "bench/bench_physics.h"
#include "bench/bench_scene.h"
#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/textures.h"

namespace cs = cindrova_simulator;

namespace {

// The largest distance in voxels a cell moves in one step: the advection
// carries a velocity v over 100 * v * dt voxels.
double step_cfl(const cs::Context& ctx) {
    const cs::Texture_Swap_Chain& c = ctx.textures[size_t(cs::Texture_Name::Velocity)];
    std::vector<float> v(size_t(c.w) * c.h * c.d * 4);
    gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(v.size() * sizeof(float)),
                          v.data());
    double fastest = 0;
    for (size_t i = 0; i < v.size(); i += 4)
        fastest = std::max(fastest, double(v[i]) * v[i] + double(v[i + 1]) * v[i + 1] + double(v[i + 2]) * v[i + 2]);
    return std::sqrt(fastest) * 100.0 * double(ctx.sim_ctx.advection_uniforms.sim.dt);
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_step <32|64|96|128|own|small> [frames (default 40)] [warm-up frames (default 20)] "
                 "[--dump=FILE]\n");
    return 2;
}

// The velocity and volume fields after the run, as RGBA floats.
bool dump_fields(const cs::Context& ctx, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    // The velocity, the volume and the display volume the mask writes from it.
    const std::pair<cs::Texture_Name, int64_t> fields[] = {
        {cs::Texture_Name::Velocity, 0}, {cs::Texture_Name::Advection, 0}, {cs::Texture_Name::Advection, 1}};
    for (const auto& [name, offset] : fields) {
        const cs::Texture_Swap_Chain& c = ctx.textures[size_t(name)];
        std::vector<float> v(size_t(c.w) * c.h * c.d * 4);
        gl::glGetTextureImage(GLuint(cs::get_texture_chain_handle(c, offset)), 0, GL_RGBA, GL_FLOAT,
                              GLsizei(v.size() * sizeof(float)), v.data());
        out.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    }
    return bool(out);
}

// The small test project, read through the project reader.
cindrova2::Project* small_project() {
    cindrova2::init_graph_registry();
    cindrova2::app().registry = cindrova2::app().graphs.registry.get();
    const std::string path = CINDROVA_BENCH_SMALL_PROJECT;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    serialize::Reader reader;
    std::string issues;
    cindrova2::Project* project = nullptr;
    serialize::Reader_Error e = serialize::reader_init_from_bytes(
        reader, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    if (e == serialize::Reader_Error::None) e = cindrova2::load_project_internal(reader, &issues, &project);
    if (!project)
        std::fprintf(stderr, "%s could not be read (build the target small_projects): %s %s\n", path.c_str(),
                     cindrova2::load_error_text(e).c_str(), issues.c_str());
    return project;
}

// The particle pool after the run: its live records (lifetime above 0) and
// the slot after the last of them, read back outside the timed span.
void print_particle_pool(const cs::Context& ctx) {
    const cs::GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    if (!ctx.sim_ctx.particles_data.has_particles || gp.pool_size <= 0 || !gp.ssbo) return;
    constexpr size_t record_words = 24, lifetime_word = 7;
    std::vector<float> pool(size_t(gp.pool_size) * record_words);
    gl::glGetNamedBufferSubData(gp.ssbo, 0, GLsizeiptr(pool.size() * sizeof(float)), pool.data());
    int64_t live = 0, end = 0;
    for (int64_t i = 0; i < gp.pool_size; i++)
        if (pool[size_t(i) * record_words + lifetime_word] > 0.0f) {
            live++;
            end = i + 1;
        }
    std::printf("particles: %lld live in a pool of %lld slots, the last live one in slot %lld\n", (long long)live,
                (long long)gp.pool_size, (long long)end - 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dump;
    if (argc > 2 && std::string(argv[argc - 1]).rfind("--dump=", 0) == 0) dump = argv[--argc] + 7;
    if (argc < 2 || argc > 4) return usage();
    const bool own = std::string(argv[1]) == "own", small = std::string(argv[1]) == "small";
    const int n = own || small ? 0 : std::atoi(argv[1]);
    const int steps = argc > 2 ? std::atoi(argv[2]) : 40;
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 20;
    if ((!own && !small && n != 32 && n != 64 && n != 96 && n != 128) || steps < 1 || warmup < 0) return usage();

    if (!bench::open_gl()) return 1;
    cindrova2::Project* project = small ? small_project() : bench::default_project_at(n);
    if (!project) return 1;
    auto ctx = bench::start_simulator(project);

    bench::Zone_Timer zones;
    const bool timed_zones = zones.install();
    if (!timed_zones) std::printf("no GL timestamp queries: the debug groups are not timed\n");

    const double dt = 1.0 / 60.0;
    int frame = 0;
    for (; frame < warmup; frame++) bench::simulate_frame(project, ctx.get(), frame * dt);
    gl::glFinish();
    const int64_t* nv = ctx->sim_ctx.num_voxels;
    const double voxels = double(nv[0]) * double(nv[1]) * double(nv[2]);
    std::printf("%s project, grid %lld x %lld x %lld (%.3f million voxels), %d warm-up steps, %d timed\n",
                small ? "small" : "default", (long long)nv[0], (long long)nv[1], (long long)nv[2], voxels * 1e-6,
                warmup, steps);

    {
        const cs::Simulation_Context& sc = ctx->sim_ctx;
        std::printf("time step 1/%g s a frame; projection: %lld iterations, %zu recipe blocks, %lld multigrid "
                    "cycles, %lld solve iterations\n",
                    double(sc.timestep), (long long)sc.projection_iterations, sc.projection_recipe.size(),
                    (long long)sc.multigrid_iterations, (long long)sc.solve_iterations);
        std::printf("  %lld over-relaxed and %lld correction sweeps; weights smooth %g, solve %g, over-relaxed %g; "
                    "closed walls (floor, ceiling, -x, +x, -y, +y) %d%d%d%d%d%d\n",
                    (long long)sc.sor_iterations, (long long)sc.correction_iterations, double(sc.smooth_omega),
                    double(sc.solve_omega), double(sc.sor_omega), sc.blocking_floor, sc.blocking_ceiling,
                    sc.blocking_minus_x, sc.blocking_plus_x, sc.blocking_minus_y, sc.blocking_plus_y);
    }
    std::vector<double> step_ms, step_cpu_ms, cfl;
    std::map<std::string, std::vector<double>> zone_ms, zone_cpu_ms;
    std::map<std::string, int> zone_dispatches;   // the last timed step's
    std::vector<double> dispatches;
    for (int i = 0; i < steps; i++, frame++) {
        zones.begin_step();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = bench::process_cpu_ms();
        bench::simulate_frame(project, ctx.get(), frame * dt);
        gl::glFinish();
        const auto t1 = std::chrono::steady_clock::now();
        step_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        step_cpu_ms.push_back(bench::process_cpu_ms() - c0);
        // The driver runs the solver once for the main state and once more
        // for the loop's second interval; the set-up decides both.
        const cs::Simulation_Context& sc = ctx->sim_ctx;
        const int solver_steps = int(sc.should_step) + int(sc.should_step_loop);
        for (const auto& [path, ms] : zones.end_step()) zone_ms[path].push_back(ms);
        for (const auto& [path, ms] : zones.step_processor_ms()) zone_cpu_ms[path].push_back(ms);
        dispatches.push_back(zones.step_dispatches());
        zone_dispatches = zones.group_dispatches();
        cfl.push_back(step_cfl(*ctx));   // outside the timed span
        std::printf("  frame %3d  %8.2f ms (processor %8.2f ms)  %d solver step%s  dt %.5f s  CFL %.3f\n", frame + 1,
                    step_ms.back(), step_cpu_ms.back(), solver_steps, solver_steps == 1 ? "" : "s",
                    double(sc.advection_uniforms.sim.dt), cfl.back());
    }

    print_particle_pool(*ctx);
    if (!dump.empty() && !dump_fields(*ctx, dump)) std::fprintf(stderr, "could not write %s\n", dump.c_str());
    const double median = bench::percentile(step_ms, 50);
    std::printf("ms per frame: median %.2f  p10 %.2f  p90 %.2f\n", median, bench::percentile(step_ms, 10),
                bench::percentile(step_ms, 90));
    std::printf("processor ms per frame (all threads): median %.2f  p10 %.2f  p90 %.2f\n",
                bench::percentile(step_cpu_ms, 50), bench::percentile(step_cpu_ms, 10),
                bench::percentile(step_cpu_ms, 90));
    std::printf("ms per million voxels: %.2f\n", median / (voxels * 1e-6));
    std::printf("CFL per step: median %.3f  max %.3f\n", bench::percentile(cfl, 50), bench::percentile(cfl, 100));
    if (timed_zones) std::printf("compute dispatches per step: median %.0f\n", bench::percentile(dispatches, 50));
    if (timed_zones) {
        bench::print_group_table(zone_ms, zone_cpu_ms, zone_dispatches, steps, "steps");
    }
    zones.uninstall();
    const double reference = bench::trilinear_pass_ms(ctx.get());
    if (reference > 0) {
        std::printf("one trilinear semi-Lagrangian pass over Advection (the yardstick): %.2f ms GPU\n", reference);
        for (const auto& [path, ms] : zone_ms) {
            const size_t slash = path.rfind('/');
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            if (name == "Sim: Advect Only Forwards" || name == "Sim: Only Advect Upscale")
                std::printf("  %-40s %9.2f ms, %.1f times the yardstick\n", name.c_str(), bench::percentile(ms, 50),
                            bench::percentile(ms, 50) / reference);
        }
    }
    bench::print_physics(project, ctx.get(), frame, dt);
    cs::release_simulator(*ctx);
    cindrova2::delete_project(project);
    return 0;
}
