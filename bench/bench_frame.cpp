// The cost of a frame as the user waits on it: a project run through the
// application's own simulate-and-render step (set-up, settings hash, step,
// viewport render, the viewport's overlay and composition, export update) on
// a headless context. Two phases, each after its warm-up:
//   window: the project plays (or stands, with --paused) with the Scene tab
//           shown at the viewport size; per frame the step, the viewport
//           render and the composition;
//   export: the project's Render node exports as the command line's export
//           does (into a temporary folder); per frame the step and the
//           export render.
// Every frame prints its wall time and the GPU time of its parts; each phase
// ends with the median GPU time of every debug group, as bench_step prints.
//   bench_frame <default|small|FILE.cindr> [frames (8)] [warm-up (2)] [--size=WxH]
//               [--paused | --paused-after-warm-up] [--window-only | --export-only] [--orbit] [--relight]
//               [--general-programs] [--keep] [--profiler | --profiler-window]
// --general-programs runs every program unspecialized (to compare); --keep
// leaves the exported images in their folder; --orbit turns the viewport's
// camera by a degree each window frame (with --paused: the redraw of a
// paused scene whose camera moves); --relight drops the viewport's kept
// lighting before every frame (the redraw as it was before it kept it, to
// compare); --paused-after-warm-up plays the warm-up frames and then pauses
// (the redraws of a scene paused during playback); --isotropic sets the project's scattering phase isotropic (no
// excentricity), so that its light volume does not turn with the view.
// --profiler records the application's profiler every frame as the window
// does from its start (in place of the benchmark's own timed debug groups,
// whose timestamps would cost as the profiler's do) and prints the frame
// log's line of each frame with the frame's processor time;
// --profiler-window the same with the profiler window open (every part of a
// pass timed on the GPU); CINDROVA_FRAME_LOG_DEPTH=N logs N levels deep.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "base/gl/gl.h"
#include "bench/bench_scene.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/viewport/viewport_render.h"
#include "graph/graph.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kui/kprofiler/frame_log.h"
#include "kui/kprofiler/profiler.h"
#include "kts/kts.h"

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: bench_frame <default|small|FILE.cindr> [frames (default 8)] [warm-up (default 2)] "
                 "[--size=WxH] [--paused | --paused-after-warm-up] [--window-only | --export-only] [--orbit] "
                 "[--relight] [--isotropic] "
                 "[--general-programs] "
                 "[--keep] [--profiler | --profiler-window]\n");
    return 2;
}

// The project: the built-in default at its own grid, the small test project
// beside this program's build, or a project file.
cm::Project* open_project(const std::string& which) {
    if (which == "default") return bench::default_project_at(0);
    cm::init_graph_registry();
    std::string path = which;
    if (which == "small") {
        path = CINDROVA_BENCH_SMALL_PROJECT;
        if (!std::filesystem::exists(path)) {
            std::fprintf(stderr, "%s is missing: build the target small_projects\n", path.c_str());
            return nullptr;
        }
    }
    cm::app().registry = cm::app().graphs.registry.get();
    std::string issues;
    cm::Project* project = nullptr;
    const serialize::Reader_Error e = cm::load_project_from_file(path, &issues, &project);
    if (!project) {
        std::fprintf(stderr, "%s could not be read: %s %s\n", path.c_str(), cm::load_error_text(e).c_str(),
                     issues.c_str());
        return nullptr;
    }
    return project;
}

// The worker pool, file system and asset context the export writes through,
// stopped in the reverse order of their start.
struct Services {
    kts::Context pool;
    kio::Context files;
    kam::Context assets;
    int started = 0;
    bool start() {
        kio::Init_Options files_options;
        files_options.name = "cindrova";
        files_options.flags = kio::Init_Flag::MEM_MOUNT;
        files_options.kts_ctx = &pool;
        started = kts::init(pool, 4) ? 1 : 0;
        if (started == 1 && kio::init(&files, files_options)) started = 2;
        if (started == 2 && kam::init(&assets, &pool, &files)) started = 3;
        return started == 3;
    }
    ~Services() {
        if (started > 2) kam::fini(&assets);
        if (started > 1) kio::fini(&files);
        if (started > 0) kts::fini(pool);
    }
};

// A debug group around a part of the frame that the simulator does not name.
struct Group {
    explicit Group(const char* name) { gl::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name); }
    ~Group() { gl::glPopDebugGroup(); }
};

// The GPU milliseconds of the top-level groups whose name starts with `prefix`.
double top_level(const std::map<std::string, double>& groups, const std::string& prefix) {
    double sum = 0;
    for (const auto& [path, ms] : groups)
        if (path.find('/') == std::string::npos && path.rfind(prefix, 0) == 0) sum += ms;
    return sum;
}

// 0: the benchmark's timed groups; 1: the profiler as the window records
// it; 2: with the profiler window open.
int profiler_mode = 0;

double processor_ms_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Phase {
    const char* name = "";
    std::vector<double> wall_ms, processor_ms;
    std::map<std::string, std::vector<double>> part_ms;  // by part, in the order printed
    std::map<std::string, std::vector<double>> zone_ms, zone_cpu_ms;
    std::map<std::string, int> zone_dispatches;
};

// The parts of a frame printed on its line: the top-level groups.
const std::vector<std::pair<const char*, const char*>> PARTS = {{"step", "Simulator: Step"},
                                                                {"update", "Simulator: Update"},
                                                                {"viewport render", "Simulator: Render"},
                                                                {"compose", "Viewport: Overlay and Composition"},
                                                                {"export render", "Export: Frame Update"}};

void run_frame(Phase& phase, bench::Zone_Timer& zones, cm::Project* project, double* clock, bool timed, int index,
               bool orbit = false, cs::Context* relight = nullptr) {
    if (relight) relight->viewport_lighting.valid = false;
    if (orbit)
        if (auto* camera = graph::node_as<nodes::Node_Camera>(cm::get_viewport_camera(project))) {
            camera->exposed.yaw += 1.0;
            camera->yaw += 1.0;
        }
    zones.begin_step();
    if (profiler_mode == 2) korvane_profiler::want_part_gpu_times();
    const double p0 = processor_ms_now();
    const auto t0 = std::chrono::steady_clock::now();
    cm::simulate_and_render(*clock);
    gl::glFinish();
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double processor = processor_ms_now() - p0;
    if (profiler_mode) korvane_profiler::finish_frame();
    // The playback clock of the per-frame update: one frame of 1/60 s.
    if (project->playing) project->time += 1.0 / 60.0;
    *clock += 1.0 / 60.0;
    const std::map<std::string, double> groups = zones.end_step();
    if (!timed) return;
    phase.wall_ms.push_back(wall);
    phase.processor_ms.push_back(processor);
    std::printf("  %s frame %3d  %9.2f ms", phase.name, index + 1, wall);
    if (profiler_mode) {
        std::printf(" (processor %.2f)\n    ", processor);
        std::fflush(stdout);
        const char* depth = std::getenv("CINDROVA_FRAME_LOG_DEPTH");
        korvane_profiler::log_finished_frame(stdout, 3, depth ? std::clamp(std::atoi(depth), 1, 12) : 3);
    }
    for (const auto& [label, prefix] : PARTS) {
        const double ms = top_level(groups, prefix);
        if (ms < 0.05) continue;  // a part that did nothing this frame
        phase.part_ms[label].push_back(ms);
        std::printf("  %s %.2f", label, ms);
    }
    std::printf("\n");
    for (const auto& [path, ms] : groups) phase.zone_ms[path].push_back(ms);
    for (const auto& [path, ms] : zones.step_processor_ms()) phase.zone_cpu_ms[path].push_back(ms);
    phase.zone_dispatches = zones.group_dispatches();
}

void print_phase(const Phase& phase) {
    if (phase.wall_ms.empty()) return;
    const int n = int(phase.wall_ms.size());
    std::printf("%s: %d frames, wall ms per frame median %.2f  p10 %.2f  p90 %.2f (%.2f frames a second)\n", phase.name,
                n, bench::percentile(phase.wall_ms, 50), bench::percentile(phase.wall_ms, 10),
                bench::percentile(phase.wall_ms, 90), 1000.0 / bench::percentile(phase.wall_ms, 50));
    std::printf("  processor ms per frame median %.2f\n", bench::percentile(phase.processor_ms, 50));
    for (const auto& [label, prefix] : PARTS) {
        const auto it = phase.part_ms.find(label);
        if (it == phase.part_ms.end()) continue;
        std::printf("  %-16s GPU ms median %9.2f  (in %zu of %d frames)\n", label, bench::percentile(it->second, 50),
                    it->second.size(), n);
    }
    bench::print_group_table(phase.zone_ms, phase.zone_cpu_ms, phase.zone_dispatches, n, "frames");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    int width = 1280, height = 720;
    bool paused = false, window = true, exporting = true, keep = false, orbit = false, relight = false,
         isotropic = false, pause_after_warmup = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a.rfind("--size=", 0) == 0) {
            if (std::sscanf(a.c_str() + 7, "%dx%d", &width, &height) != 2 || width < 4 || height < 4) return usage();
        } else if (a == "--general-programs") {
            cs::set_program_specialization(false);
        } else if (a == "--keep") {
            keep = true;
        } else if (a == "--isotropic") {
            isotropic = true;
        } else if (a == "--relight") {
            relight = true;
        } else if (a == "--orbit") {
            orbit = true;
        } else if (a == "--paused") {
            paused = true;
        } else if (a == "--paused-after-warm-up") {
            paused = pause_after_warmup = true;
        } else if (a == "--profiler" || a == "--profiler-window") {
            profiler_mode = a == "--profiler" ? 1 : 2;
        } else if (a == "--window-only") {
            exporting = false;
        } else if (a == "--export-only") {
            window = false;
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            args.push_back(a);
        }
    }
    if (args.empty() || args.size() > 3) return usage();
    const int frames = args.size() > 1 ? std::atoi(args[1].c_str()) : 8;
    const int warmup = args.size() > 2 ? std::atoi(args[2].c_str()) : 2;
    if (frames < 1 || warmup < 0 || (!window && !exporting)) return usage();

    if (!bench::open_gl()) return 1;
    Services services;
    if (!services.start()) {
        std::fprintf(stderr, "the file services could not start\n");
        return 1;
    }
    cm::App& app = cm::app();
    app.kio = &services.files;
    cm::Project* project = open_project(args[0]);
    if (!project) return 1;
    if (isotropic)
        for (graph::Node* node : project->graph->nodes)
            if (auto* shading = graph::node_as<nodes::Node_Shading>(node)) {
                shading->adv_parameters.mopf_phase_excentricity = 0;
                shading->remap_parameters.mopf_phase_excentricity = 0;
            }
    auto ctx = bench::start_simulator(project);
    app.current = project;
    app.show_home_screen = false;
    app.preferences.export_warn_on_overwrite = false;
    app.exports.services->kam = &services.assets;
    app.exports.services->sim = ctx.get();
    app.config.store->frame_limit = 0;
    app.config.store->enable_smooth_ui = false;

    // The viewport's textures at the size of a 1920 x 1080 display, the
    // viewport panel at the size asked for.
    const std::array<int32_t, 2> texture = cm::viewport_texture_size({{1920, 1080}});
    if (!cm::viewport_render_init(texture[0], texture[1])) {
        std::fprintf(stderr, "the viewport's programs could not be made\n");
        return 1;
    }
    renderer::overlay_init(&overlay::context(), texture);
    app.viewport_render_target = {texture[0], texture[1]};
    app.viewport_rect = {0, 0, width, height};
    project->viewport_tab = 0;

    cm::Loop_State& loop = *app.run.loop;
    loop.simulator = ctx.get();
    loop.viewport_drawn = true;
    loop.render_viewport = [](cs::Context* sim, cm::Project* p, const kui::Context* ui) {
        Group g("Viewport: Overlay and Composition");
        cm::render_viewport_frame(sim, p, ui);
    };
    loop.export_running = [] { return cm::export_running(); };
    loop.export_update = [](cs::Context* sim, double now) {
        Group g("Export: Frame Update");
        cm::export_frame_update(sim, now, cm::app().run.loop->in_simulation_step);
    };

    bench::Zone_Timer zones;
    if (profiler_mode) {
        korvane_profiler::init_global_state();
        korvane_profiler::finish_frame();
    } else if (!zones.install()) {
        std::printf("no GL timestamp queries: the debug groups are not timed\n");
    }
    const int64_t* nv = ctx->sim_ctx.num_voxels;
    double clock = 0;
    int index = 0;

    Phase window_phase, export_phase;
    window_phase.name = "window";
    export_phase.name = "export";
    if (window) {
        // The warm-up frames play before the pause with --paused-after-warm-up
        // (a scene paused during playback, its particles alive).
        project->playing = !paused || pause_after_warmup;
        // A paused project still needs its first set-up and image.
        for (int i = 0; i < std::max(warmup, paused ? 2 : 0); i++, index++)
            run_frame(window_phase, zones, project, &clock, false, index);
        project->playing = !paused;
        std::printf("window: grid %lld x %lld x %lld, viewport %d x %d, %s%s, %d warm-up frames\n", (long long)nv[0],
                    (long long)nv[1], (long long)nv[2], width, height, paused ? "paused" : "playing",
                    orbit ? ", the camera turning" : "", warmup);
        const uint64_t lightings = ctx->viewport_lightings;
        for (int i = 0; i < frames; i++, index++)
            run_frame(window_phase, zones, project, &clock, true, index, orbit, relight ? ctx.get() : nullptr);
        std::printf("window: the viewport lit the volume in %llu of %d frames\n",
                    (unsigned long long)(ctx->viewport_lightings - lightings), frames);
    }

    std::string folder;
    if (exporting) {
        nodes::Node_Render* render = nullptr;
        for (graph::Node* node : project->graph->nodes)
            if (auto* r = graph::node_as<nodes::Node_Render>(node); r && !render) render = r;
        if (!render) {
            std::fprintf(stderr, "the project has no Render node\n");
        } else {
            char tmpl[] = "/tmp/bench_frame_XXXXXX";
            folder = ::mkdtemp(tmpl) ? tmpl : "";
            render->directory = folder;
            graph::Node* list[] = {&render->node};
            cm::export_init(clock, list, false);
            if (!cm::export_running()) {
                std::fprintf(stderr, "the export did not start: %s\n", app.dialog.message.c_str());
            } else {
                std::printf("export: Render node \"%s\" into %s, %d warm-up frames\n", render->node.label.c_str(),
                            folder.c_str(), warmup);
                for (int i = 0; i < warmup + frames && cm::export_running(); i++, index++)
                    run_frame(export_phase, zones, project, &clock, i >= warmup, index);
                if (cm::export_running()) cm::export_cancel();
            }
        }
    }
    zones.uninstall();
    print_phase(window_phase);
    print_phase(export_phase);

    app.current = nullptr;
    if (profiler_mode) korvane_profiler::fini_global_state();
    cs::release_simulator(*ctx);
    cm::viewport_render_fini();
    cm::delete_project(project);
    if (keep && !folder.empty()) std::printf("the exported images are kept in %s\n", folder.c_str());
    if (!keep && !folder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
