// The Cindrova application: start-up in its fixed order (services, node
// registry, user interface, GPU monitor, preferences, update check,
// shortcuts, simulator, start-up project), the main loop with its two
// callbacks, and shutdown in its fixed order with logging stopped last.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "base/platform.h"
#include "cindrova2/commandline_export.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/globals.h"
#include "cindrova2/monitor/monitor.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/ui_nodes.h"
#include "cindrova2/update_check.h"
#include "http/http.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "klf/klf.h"
#include "kts/kts.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

constexpr const char* APPLICATION_NAME = "Cindrova";
// The name of the application's folder under the per-user data folder.
constexpr const char* HOME_NAME = "cindrova";
constexpr int64_t WORKER_COUNT = 4;

struct Services {
    kts::Context kts_ctx;
    kio::Context kio_ctx;
    klf::Context klf_ctx;
    kam::Context kam_ctx;
    http::Client http_client;   // the application's own; the network mount has another
    bool kts_up = false;
    bool kio_up = false;
    bool klf_up = false;
    bool kam_up = false;
    bool http_up = false;
};

base::Logger console_logger() { return base::Logger{base::console_log, nullptr, base::Log_Level::Debug, 0}; }

bool start(Services& s) {
    // Lines logged before the log writer runs are kept and written once it does.
    base::set_context_logger(klf::logger(s.klf_ctx));
    log_info("%s starting in %s", APPLICATION_NAME, base::executable_folder().c_str());

    s.kts_up = kts::init(s.kts_ctx, WORKER_COUNT);
    if (!s.kts_up) {
        log_fatal("Failed to initialize KTS");
        return false;
    }
    kio::Init_Options options;
    options.name = HOME_NAME;
    options.flags = kio::Init_Flag::ALL;
    options.kts_ctx = &s.kts_ctx;
    s.kio_up = kio::init(&s.kio_ctx, options);
    if (!s.kio_up) {
        log_fatal("Failed to initialize KIO");
        return false;
    }
    s.klf_up = klf::init(s.klf_ctx, &s.kio_ctx, &s.kts_ctx);
    if (!s.klf_up) {
        // The writer showed the lines it kept; this one goes to the console.
        base::set_context_logger(console_logger());
        log_fatal("Failed to initialize KLF");
        return false;
    }
    s.kam_up = kam::init(&s.kam_ctx, &s.kts_ctx, &s.kio_ctx);
    if (!s.kam_up) {
        log_fatal("Failed to initialize KAM");
        return false;
    }
    http::init(&s.http_client, "Mozilla/5.0", &s.kts_ctx);
    s.http_up = true;
    return true;
}

// The asset context and the HTTP client stop while the log still runs, so
// that what they report on the way out ("Leaked %d assets") is kept; the log
// writes its file through the virtual file system, which stops after it.
void stop_services(Services& s) {
    // Waits for the asset requests still running on the pool.
    if (s.kam_up) kam::fini(&s.kam_ctx);
    // Waits for the requests still running on the pool.
    if (s.http_up) http::fini(&s.http_client);
    if (!s.klf_up) {
        // The log writer never ran: the lines kept for it (among them why
        // start-up failed) go to the console instead of being lost.
        const klf::Line_Options options = klf::Line_Option::Level | klf::Line_Option::Short_File_Path | klf::Line_Option::Line;
        for (const klf::Entry* entry : s.klf_ctx.early) {
            std::pmr::string line = klf::format_line(*entry, options, base::heap_allocator());
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
        std::fflush(stdout);
    }
    // Drains the writer's queue, joins it and frees the entries also when it never started.
    klf::fini(s.klf_ctx);
    // From here on lines go to the console.
    base::set_context_logger(console_logger());
    if (s.kio_up) kio::fini(&s.kio_ctx);
    if (s.kts_up) kts::fini(s.kts_ctx);
}

// ---- the window and its OpenGL context -------------------------------------

struct Window {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    bool sdl_up = false;
};

void* sdl_get_proc(const char* name) { return SDL_GL_GetProcAddress(name); }

// The main window, hidden until the first frame is drawn, with an OpenGL 4.5
// core context. Without a display SDL's offscreen driver is used.
bool open_window(Window& w) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_info("No display (%s); using the offscreen video driver", SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            log_error("Failed to initialise SDL: %s", SDL_GetError());
            return false;
        }
    }
    w.sdl_up = true;
    log_info("Video driver: %s", SDL_GetCurrentVideoDriver());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    w.window = SDL_CreateWindow(APPLICATION_NAME, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1700, 900,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!w.window) {
        log_error("Failed to create the main window: %s", SDL_GetError());
        return false;
    }
    w.gl = SDL_GL_CreateContext(w.window);
    if (!w.gl) {
        log_error("Failed to create an OpenGL 4.5 core context: %s", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(w.window, w.gl);
    if (!gl::load(sdl_get_proc)) {
        std::string names;
        for (const std::string& n : gl::missing_functions()) names += " " + n;
        log_error("OpenGL entry points missing:%s", names.c_str());
        return false;
    }
    log_info("OpenGL %s on %s", reinterpret_cast<const char*>(gl::glGetString(GL_VERSION)),
             reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER)));
    cm::set_config_window(w.window);
    return true;
}

void close_window(Window& w) {
    cm::set_config_window(nullptr);
    if (w.gl) SDL_GL_DeleteContext(w.gl);
    if (w.window) SDL_DestroyWindow(w.window);
    if (w.sdl_up) SDL_Quit();
    w = Window{};
}

double system_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- the loop -------------------------------------------------------------

struct Loop {
    Window* window = nullptr;
    int64_t frame = 0;
    double last_activity_time = 0;
    double last_input_time = 0;
    bool in_step = false;
};
Loop loop;

// Takes the window's events; true when any arrived.
bool poll_events() {
    bool any = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        any = true;
        if (e.type == SDL_QUIT ||
            (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
            cm::app().quit = true;
        if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL ||
            e.type == SDL_MOUSEMOTION || e.type == SDL_TEXTINPUT)
            loop.last_input_time = system_seconds();
    }
    return any;
}

// One UI frame: input, the per-frame update, presentation and pacing. A
// step entered while another runs (a yield from inside the update) draws
// nothing and reports false.
bool ui_step() {
    if (cm::app().quit || loop.in_step) return false;
    loop.in_step = true;
    const bool input = poll_events();
    const double now = system_seconds();
    cm::Frame_Input in;
    in.current_time = now;
    in.current_frame = ++loop.frame;
    in.last_input_time = loop.last_input_time;
    in.window = loop.window->window;
    cm::frame_update(in);
    SDL_GL_SwapWindow(loop.window->window);
    loop.in_step = false;

    // Pacing: frames follow each other while anything happens; after 5 s
    // of nothing the step waits for an event, polling every 10 ms.
    if (input || cm::needs_continuous_frames()) loop.last_activity_time = now;
    if (now - loop.last_activity_time > 5.0) {
        while (!cm::app().quit) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0 ||
                cm::needs_continuous_frames())
                break;
            SDL_Delay(10);
        }
        loop.last_activity_time = system_seconds();
    }
    return !cm::app().quit;
}

void run_loop(Window& w) {
    loop.window = &w;
    loop.last_activity_time = system_seconds();
    cm::loop_state().ui_step = [] { ui_step(); };
    while (!cm::app().quit) {
        if (!ui_step()) break;
        cm::simulate_and_render(system_seconds());
        const double sleep = cm::preferences().debug_sleep;
        if (sleep > 0) std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(sleep * 1e9) / 1000000));
        if (loop.frame == 1) SDL_ShowWindow(w.window);
        base::temp_arena().reset();
    }
    cm::loop_state().ui_step = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // The built-in tables come first: everything below may read them.
    cm::init_tables();
    Services services;
    if (!start(services)) {
        stop_services(services);
        return 1;
    }
    log_info("Version: %s", cm::version_text().c_str());
    // The node kinds, the check of their parameter keys and the UI node
    // registry; a bad key stops the program here.
    cm::init_graph_registry();
    cm::ui_node_registry() = cm::init_ui_node_registry(&cm::graph_registry());
    cm::App& app = cm::app();
    app.kio = &services.kio_ctx;
    app.registry = &cm::graph_registry();
    cm::Loop_State& loop_state = cm::loop_state();
    loop_state.args = args;
    const bool exporting = cm::exporting_from_commandline();

    int exit_code = 0;
    Window window;
    std::unique_ptr<cs::Context> simulator;
    bool shutdown_sequence = true;
    if (!open_window(window)) {
        exit_code = 1;
    } else {
        cm::variation_reset_config(app.variation);
        monitor::init_gpu_monitor();
        if (monitor::detected_device())
            loop_state.gpu_monitor_sample = [] { monitor::get_vram_and_engine_usage(*monitor::detected_device()); };

        cm::preferences().graph_tree_split = 0.2;
        cm::preferences().show_startup = true;
        cm::load_config();
        SDL_GL_SetSwapInterval(cm::preferences().vsync ? 1 : 0);

        // Nobody answers questions during a command-line export.
        cm::update_state().http = &services.http_client;
        if (!exporting) cm::run_update_check();
        cm::register_default_shortcuts(cm::preferences().shortcuts);

        // The simulator context: every GPU program of the table.
        simulator = std::make_unique<cs::Context>();
        if (std::find(args.begin(), args.end(), "--nosplash") == args.end())
            log_info("No splash screen in this build");
        cs::set_skip_programs_without_source(true);
        cs::init_simulator(*simulator, nullptr, &services.kio_ctx, &services.kam_ctx);
        loop_state.simulator = simulator.get();

        if (cm::preferences().show_startup && !exporting) app.window_to_open = "#startup";
        cm::open_startup_project(args);
        // An export works on the project at once: no home screen.
        if (exporting) app.show_home_screen = false;
        simulator->yield = &cm::smooth_ui_yield;

        if (cm::wants_read_only_conversion(args)) {
            // Ends without the shutdown sequence: preferences are not saved
            // and the recovery file stays; the log is still flushed.
            exit_code = cm::convert_projects_to_read_only(args) > 0 ? 1 : 0;
            shutdown_sequence = false;
        } else {
            run_loop(window);
            if (exporting) exit_code = cm::commandline_export_state().exit_code;
        }
    }

    // Shutdown.
    if (cm::export_state().running) log_info("Cancelling the running export");
    if (app.current) {
        cm::delete_project(app.current);
        app.current = nullptr;
    }
    // A command-line run keeps the interactive session's preferences and
    // recovery file as they were.
    if (shutdown_sequence && !exporting && window.window) cm::save_config();
    if (simulator) {
        cs::release_simulator(*simulator);
        loop_state.simulator = nullptr;
        simulator.reset();
    }
    close_window(window);
    if (shutdown_sequence && !exporting) cm::remove_recovery_file();
    graph::registry_fini(&cm::graph_registry());
    app.registry = nullptr;
    if (shutdown_sequence) log_info("Exiting ...");
    stop_services(services);
    return exit_code;
}
