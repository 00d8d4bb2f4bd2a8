// The Cindrova application: start-up in its fixed order (services, node
// registry, user interface, GPU monitor, preferences, update check,
// shortcuts, simulator, start-up project), the main loop with its two
// callbacks, and shutdown in its fixed order with logging stopped last.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "base/panic.h"
#include "base/platform.h"
#include "cindrova2/ui/cheat_codes.h"
#include "cindrova2/export/export.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/fatal_error.h"
#include "cindrova2/frame.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/monitor/monitor.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/splashscreen/splashscreen.h"
#include "cindrova2/main_termination.h"
#include "cindrova2/ui/ui_color_ramp.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/viewport/export_preview.h"
#include "fbxbridge/fbxbridge.h"
#include "kri/ksl_stage/stage_compiler.h"
#include "kui/renderer/backend.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/update_check.h"
#include "cindrova2/viewport/viewport.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/viewport/viewport_render.h"
#include "cindrova2/main_window_icon.h"
#include "graph/midi.h"
#include "http/http.h"
#include "kam/context.h"
#include "kui/kprofiler/frame_log.h"
#include "kui/icons.h"
#include "kui/kui.h"
#include "kui/windows.h"
#include "kui/sdl/main.h"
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

// The services of the run, for the fatal-error handler.
Services* running_services = nullptr;

// The log's last lines go to its file before the process ends.
void flush_log_for_fatal_error() {
    if (!running_services || !running_services->klf_up) return;
    klf::fini(running_services->klf_ctx);
    running_services->klf_up = false;
}

// Whether the run is a command-line export, for the watchdog.
std::atomic<bool> run_is_export{false};

// What a run ended by the watchdog says (and removes) on its way out.
void last_words_of_unattended_run() {
    if (run_is_export.load()) log_error("Command-line export failed: the run ended before the export finished");
    if (const int removed = kio::remove_unfinished_writes(); removed > 0)
        log_info("Removed %d file(s) that were being written", removed);
    log_info("Exiting ...");
    // The log's writer puts these lines out before the process ends (a
    // second at most: the process is asked to end within seconds).
    if (!running_services || !running_services->klf_up) return;
    klf::Context& log = running_services->klf_ctx;
    for (int waited = 0; waited < 100; ++waited) {
        log.queue_event.mutex.lock();
        const bool written = log.queue.empty();
        log.queue_event.mutex.unlock();
        if (written) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The read of a project that an open from the window replaces the current
// one with: the project it replaces holds nothing unsaved by then (saved,
// unchanged or discarded, as the user chose), so a termination request that
// comes during the read (a large or damaged file, a file that never ends)
// ends the process from the watchdog, as during the start-up. The recovery
// file goes then as the shutdown would remove it: when the replaced project
// needs none and no question about it is open.
bool run_unattended = false;          // main thread: what set_unattended last said
std::string recovery_file_to_remove;  // written before the watchdog may read it
void last_words_of_replacing_read() {
    if (!recovery_file_to_remove.empty() && ::unlink(recovery_file_to_remove.c_str()) == 0)
        log_info("Removed %s", cm::recovery_file_path().c_str());
    last_words_of_unattended_run();
}

void replacing_read(bool reading) {
    static bool was_unattended = false;
    if (!reading) {
        if (!was_unattended) cm::set_unattended(false);
        return;
    }
    was_unattended = run_unattended;
    if (was_unattended) return;
    const cm::App& app = cm::app();
    recovery_file_to_remove.clear();
    if (!cm::keep_recovery_at_exit(app.current) && !app.recovery_autosave_suspended && cm::recovery_file_is_ours())
        recovery_file_to_remove = base::executable_folder() + "/recovery.cindr-recover";
    cm::set_unattended(true, 0, &last_words_of_replacing_read);
}

base::Logger console_logger() { return base::Logger{base::console_log, nullptr, base::Log_Level::Debug, 0}; }

// The product name, drawn for the top of the log.
constexpr const char* BANNER =
    "\n"
    "   ____ _           _\n"
    "  / ___(_)_ __   __| |_ __ _____   ____ _\n"
    " | |   | | '_ \\ / _` | '__/ _ \\ \\ / / _` |\n"
    " | |___| | | | | (_| | | | (_) \\ V / (_| |\n"
    "  \\____|_|_| |_|\\__,_|_|  \\___/ \\_/ \\__,_|\n"
    " ==========================================";

// A service that cannot start is stopped again and the run goes on without
// it, except the virtual file system and the log: every file the run reads
// or writes goes through the first, and the second is where a run reports
// what went wrong, so without either the run stops here.
bool start(Services& s) {
    // Lines logged before the log writer runs are kept and written once it does.
    base::set_context_logger(klf::logger(s.klf_ctx));
    log_info("%s", BANNER);
    log_info("%s starting in %s", APPLICATION_NAME, base::executable_folder().c_str());

    // A pool that cannot grow is stopped again: the jobs queued on it run
    // where they are waited for, and the rest when the run ends.
    s.kts_up = kts::init(s.kts_ctx, WORKER_COUNT);
    if (!s.kts_up) log_error("Failed to initialize KTS: the run goes on without worker threads");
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
    // Without the asset context no image, volume or model can be read or
    // written; everything else works.
    s.kam_up = kam::init(&s.kam_ctx, &s.kts_ctx, &s.kio_ctx);
    if (s.kam_up) {
        fbxbridge::register_reader(&s.kam_ctx);
        fbxbridge::register_writer(&s.kam_ctx);
    } else {
        log_error("Failed to initialize KAM: the run goes on without asset readers and writers");
    }
    http::init(&s.http_client, "Mozilla/5.0", &s.kts_ctx);
    s.http_up = true;
    return true;
}

// The asset context and the HTTP client stop while the log still runs, so
// that what they report on the way out ("Leaked %d assets") is kept; the log
// writes its file through the virtual file system, which stops after it.
void stop_services(Services& s) {
    // Without workers the jobs still queued run here first, so that the
    // services waiting for them below can stop.
    if (!s.kts_up) kts::fini(s.kts_ctx);
    // Waits for the asset requests still running on the pool (also the
    // failed ones of a context that could not start).
    kam::fini(&s.kam_ctx);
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
    // Also a pool that could not start: the jobs left on it run here.
    kts::fini(s.kts_ctx);
}

// ---- the user interface ----------------------------------------------------

kui_sdl::Context* platform = nullptr;
// The render interface's context when the window draws through it.
void* kri_storage = nullptr;

void free_kri_storage() {
    ::operator delete (kri_storage, std::align_val_t{kui_renderer::render_interface_storage_alignment()});
    kri_storage = nullptr;
}

cm::Frame_Input frame_input(kui_sdl::Context* ctx) {
    const kui::Context* ui = ctx->ui.get();
    cm::Frame_Input in;
    in.current_time = ui->current_time;
    in.current_frame = ui->current_frame;
    in.widget_active = ui->active_id != 0;
    in.last_input_time = ui->io.last_input_time;
    in.window = ctx->window;
    return in;
}

void collect_ui_preferences();

// A preference changed in this run is on disk within a second or so, so a
// run that is killed keeps it. A command-line export leaves the file alone.
void save_changed_preferences(double now) {
    static double last_check = 0;
    if (now - last_check < 1.0 || cm::exporting_from_commandline()) return;
    last_check = now;
    collect_ui_preferences();
    cm::save_config_when_changed();
}

void frame_callback(kui_sdl::Context* ctx, void*) {
    korvane_profiler::Zone zone("Main Loop", CINDROVA_HERE);
    kui::Context* ui = ctx->ui.get();
    // The dialog, then the main window; the commands its menus and buttons
    // performed are carried out after it.
    kui_dialog_box::dialog_box(ui, &cm::app().dialog);
    cm::ui_export_progress(ui);
    cm::update_thumbnails(ui);
    cm::variation_export_step();
    cm::ui_main(ui, cm::Platform_Window{ctx->window, ctx->maximized, &ctx->caption_hovered});
    cm::ui_global_commands(ui);
    cm::run_global_commands(ui);
    cm::frame_update(frame_input(ctx));
    save_changed_preferences(ui->current_time);
    cm::handle_pending_fault_signal();
    // A termination request quits without asking: the shutdown keeps unsaved
    // work in the recovery file.
    if (cm::termination_requested()) cm::app().quit = true;
    // The per-frame update ends the run through the application's quit flag.
    if (cm::app().quit) ctx->quit = true;
}

void simulate_and_render(kui_sdl::Context* ctx, void*) {
    cm::simulate_and_render(ctx->ui->current_time);
    cm::handle_pending_fault_signal();
    if (cm::termination_requested()) cm::app().quit = true;
    if (cm::app().quit) ctx->quit = true;
    // The profiler's end of frame closes the iteration: the tree of the
    // finished events, the frame marker, the delayed GPU queries.
    korvane_profiler::finish_frame();
    // CINDROVA_FRAME_LOG=FILE ("-": the standard error) writes a line a frame
    // with the loop's zones, to measure the window's frame from outside.
    static std::FILE* frame_log = [] {
        const char* path = std::getenv("CINDROVA_FRAME_LOG");
        if (!path || !*path) return static_cast<std::FILE*>(nullptr);
        if (std::string_view(path) == "-") return stderr;
        std::FILE* f = std::fopen(path, "w");
        if (!f) log_warn("Could not open the frame log %s", path);
        return f;
    }();
    // CINDROVA_FRAME_LOG_DEPTH=N (1 to 12, 3 by default) logs the zones N levels
    // deep, down to the render's passes. Below the step's passes and the
    // viewport render (4 levels) the log shows the parts of passes, which
    // then take GPU timestamps for the run.
    static const int frame_log_depth = [] {
        const char* text = std::getenv("CINDROVA_FRAME_LOG_DEPTH");
        const int depth = text ? std::atoi(text) : 0;
        return depth >= 1 && depth <= 12 ? depth : 3;
    }();
    if (frame_log && frame_log_depth > 4) korvane_profiler::keep_part_gpu_times(true);
    if (frame_log) korvane_profiler::log_finished_frame(frame_log, 3, frame_log_depth);
}

// A termination request wakes an idle loop, so that it ends at once.
bool needs_continuous_frames(kui_sdl::Context*, void*) {
    return cm::termination_requested() || cm::needs_continuous_frames();
}

bool contains_intel(const GLubyte* text) {
    if (!text) return false;
    std::string lower(reinterpret_cast<const char*>(text));
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    return lower.find("intel") != std::string::npos;
}

// The user interface: the platform layer with the main window and its
// OpenGL 4.5 core context, the content scale, the integrated-graphics
// question. False when the run must end (exit code in *exit_code).
bool start_user_interface(Services& s, bool exporting, std::string_view renderer_backend, int* exit_code) {
    // Without a display the offscreen driver gives the context; with an X
    // display named, the window goes there or start-up fails with SDL's
    // reason (never an invisible window in place of the asked-for one).
    const char* display = std::getenv("DISPLAY");
    if (!std::getenv("SDL_VIDEODRIVER")) {
        if (display && *display) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        else if (!std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    kui_sdl::Init_Options options;
    options.kts_ctx = &s.kts_ctx;
    options.kio_ctx = &s.kio_ctx;
    options.kam_ctx = &s.kam_ctx;
    options.title = APPLICATION_NAME;
    options.size = {1700, 900};
    options.frame_callback = &frame_callback;
    options.post_frame_callback = &simulate_and_render;
    options.keep_running = &needs_continuous_frames;
    options.vsync = true;
    options.renderer_backend = renderer_backend;
    // Drawing through the render interface: its context's storage, its
    // shading-language compiler, and its program binaries kept across starts.
    if (kui_renderer::backend_kind_by_name(renderer_backend) == kui_renderer::Backend_Kind::KRI) {
        kri_storage = ::operator new (kui_renderer::render_interface_storage_size(),
                                      std::align_val_t{kui_renderer::render_interface_storage_alignment()});
        options.renderer_user = kri_storage;
        kri_ksl::install_stage_compiler();
        kui_renderer::set_render_interface_binary_programs(true);
    }
    log_info("Renderer backend: %.*s", int(renderer_backend.size()), renderer_backend.data());
    // Zones are recorded from the first frame and wrapped in GL debug groups.
    options.profiler_flags = korvane_profiler::OpenGL_Debug_Groups | korvane_profiler::Event_Recording;
    platform = kui_sdl::init(options);
    if (!platform) {
        free_kri_storage();
        // The lines above say what failed; this one what to do about it.
        if (display && *display && !std::getenv("SDL_VIDEODRIVER"))
            log_error("No window could be opened on the X display '%s': start the X server it names, or unset "
                      "DISPLAY to run without a window",
                      display);
        else
            log_error("No window could be opened: the application needs SDL2 with an OpenGL 4.5 core context "
                      "(Mesa's llvmpipe gives one without a GPU)");
        *exit_code = 1;
        return false;
    }
    korvane_profiler::init_global_state();
    korvane_profiler::start_frame();
    log_info("Video driver: %s", SDL_GetCurrentVideoDriver());
    log_info("Content scale: %g", double(kui_sdl::display_dpi()) / 96.0);
    kui::init_icons(platform->ui.get());
    cm::set_window_icon(platform->window, &s.kam_ctx);
    log_info("OpenGL %s on %s", reinterpret_cast<const char*>(gl::glGetString(GL_VERSION)),
             reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER)));
    cm::app().config.window = platform->window;
    cm::app().ui = platform->ui.get();
    // Nobody can answer the question during a command-line export.
    if (!exporting && (contains_intel(gl::glGetString(GL_VENDOR)) || contains_intel(gl::glGetString(GL_RENDERER)))) {
        const kui_sdl::Message_Box_Button answer = kui_sdl::message_box(
            "Cindrova - Integrated Graphics Card Detected",
            "We have detected that you are using Intel integrated graphics.\nThis may cause the program to crash, be "
            "unresponsive or not work at all.\nDo you want to continue?",
            false, false);
        if (answer == kui_sdl::Message_Box_Button::No) {
            *exit_code = 1;
            return false;
        }
    }
    return true;
}

// The preferences that live in the toolkit.
void apply_ui_preferences() {
    const cm::Preference_Store& p = *cm::app().config.store;
    kui::Context* ui = platform->ui.get();
    ui->io.use_middle_click_emulation = p.use_middle_click_emulation;
    ui->io.use_scroll_wheel_emulation = p.use_scroll_wheel_emulation;
    ui->io.use_mouse_compatibility_mode = p.use_mouse_compatibility_mode;
    ui->io.drag_protection_delta = p.mouse_drag_protection_delta;
    ui->vsync = p.vsync;
    platform->debug_sleep = p.debug_sleep;
    kui::scale_style(ui->style, p.ui_scale);
}

// What the toolkit holds of the preferences, back into the store for saving.
void collect_ui_preferences() {
    cm::Preference_Store& p = *cm::app().config.store;
    const kui::Context* ui = platform->ui.get();
    p.use_middle_click_emulation = ui->io.use_middle_click_emulation;
    p.use_scroll_wheel_emulation = ui->io.use_scroll_wheel_emulation;
    p.use_mouse_compatibility_mode = ui->io.use_mouse_compatibility_mode;
    p.mouse_drag_protection_delta = ui->io.drag_protection_delta;
    p.ui_scale = ui->style.scale;
    p.debug_sleep = platform->debug_sleep;
    p.maximized = platform->maximized;
}

// ---- the command line ------------------------------------------------------

constexpr const char* USAGE =
    "Usage: cindrova2 [--nosplash] [--empty] [PROJECT.cindr]\n"
    "       cindrova2 [--nosplash] --export-image DIR [PROJECT.cindr]\n"
    "       cindrova2 --convert-to-read-only PROJECT.cindr...\n"
    "\n"
    "Simulates and renders volumetric fluids on the GPU. Without arguments it opens\n"
    "the home screen in its window.\n"
    "\n"
    "Options:\n"
    "  --nosplash               start without the splash screen\n"
    "  --empty                  start on an empty graph (first argument only)\n"
    "  --export-image DIR       export the project's render nodes into DIR, then exit\n"
    "  --export-vdb DIR         export its VDB export nodes into DIR, then exit\n"
    "  --export-particles DIR   export its particle export nodes into DIR, then exit\n"
    "  --export-all DIR         export all of them (also --export DIR), then exit\n"
    "  --convert-to-read-only   mark the projects named after it read-only, then exit\n"
    "                           (first argument only)\n"
    "  --renderer=NAME          draw the window with renderer NAME: gl (the default)\n"
    "                           or kri-gl (through the render interface)\n"
    "  -h, --help               print this help and exit\n"
    "  --version                print the version and exit\n"
    "\n"
    "Exit status: 0 when the run or export finished, 1 when it failed, 2 for a bad\n"
    "command line or an export that could not start.\n";

enum class Command_Line_Action { Run, Help, Version, Refuse };

struct Command_Line_Check {
    Command_Line_Action action = Command_Line_Action::Run;
    std::string error;   // why the command line is refused
};

// What the command line asks for, looked at before anything starts: help,
// the version, a refusal (an unknown option, an export mode that does not
// exist or lacks its folder), or a run.
Command_Line_Check check_command_line(const std::vector<std::string>& args) {
    Command_Line_Check c;
    // The conversion takes every later argument as a project path, and needs
    // one at least.
    if (cm::wants_read_only_conversion(args)) {
        if (args.size() < 3) return {Command_Line_Action::Refuse, "no project after '--convert-to-read-only'"};
        return c;
    }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") return {Command_Line_Action::Help, {}};
        if (a == "--version") return {Command_Line_Action::Version, {}};
    }
    const cm::Export_Argument e = cm::find_export_argument(args);
    if (e.mode == cm::Export_Mode::Bad) return {Command_Line_Action::Refuse, "bad export mode: '" + e.argument + "'"};
    if (e.mode != cm::Export_Mode::None && !e.has_directory)
        return {Command_Line_Action::Refuse, "no export directory after '" + e.argument + "'"};
    // The folder after the export argument is no project path.
    size_t export_directory = 0;
    for (size_t i = 1; i < args.size() && e.has_directory; ++i)
        if (args[i] == e.argument) {
            export_directory = i + 1;
            break;
        }
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i == export_directory) continue;
        // Anything else that is no option must be a project: a file of another
        // name would otherwise be passed over for the default project.
        if (a.empty() || a[0] != '-') {
            if (cm::is_project_path_argument(a)) continue;
            return {Command_Line_Action::Refuse, "'" + a + "' is neither an option nor a project (PROJECT.cindr)"};
        }
        // "--empty" and "--convert-to-read-only" elsewhere than first have no
        // effect; only the first export argument counts.
        if (a == "--nosplash" || a == "--empty" || a == "--convert-to-read-only" || a.compare(0, 8, "--export") == 0)
            continue;
        if (a.rfind("--renderer=", 0) == 0) {
            const std::string name = a.substr(11);
            if (name == "gl" || name == "kri-gl") continue;
            return {Command_Line_Action::Refuse, "unknown renderer '" + name + "' (gl or kri-gl)"};
        }
        return {Command_Line_Action::Refuse, "unknown option '" + a + "'"};
    }
    return c;
}

// The renderer back-end the command line names (the last "--renderer=" wins), "gl" without one.
std::string_view renderer_backend_of(const std::vector<std::string>& args) {
    std::string_view name = "gl";
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].rfind("--renderer=", 0) == 0) name = std::string_view(args[i]).substr(11);
    return name;
}

// Help, the version or a refused command line end the run here with their
// exit code; -1 when the application starts.
int answer_command_line(const std::vector<std::string>& args) {
    const Command_Line_Check c = check_command_line(args);
    switch (c.action) {
        case Command_Line_Action::Help: std::fputs(USAGE, stdout); return 0;
        case Command_Line_Action::Version:
            std::printf("%s %s\n", APPLICATION_NAME, cm::version_text().c_str());
            return 0;
        case Command_Line_Action::Refuse:
            std::fprintf(stderr, "cindrova2: %s\n\n%s", c.error.c_str(), USAGE);
            return 2;
        case Command_Line_Action::Run: break;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    // Before any service, window, program compile or project load.
    if (const int code = answer_command_line(args); code >= 0) return code;
    // The built-in tables come first: everything below may read them.
    cm::init_tables();
    Services services;
    if (!start(services)) {
        stop_services(services);
        return 1;
    }
    // From here on a fault or a failed check ends in the fatal-error handler.
    running_services = &services;
    cm::install_fatal_error_handler({&flush_log_for_fatal_error, !cm::commandline_export_mode(args)});
    // A panic of any package (a programming error) ends there too.
    base::set_failure_procedure(&cm::fatal_error_handler);
    cm::install_termination_handler();
    // Nothing of the user's is open yet (and a command-line run never opens
    // any): a termination request ends the run within seconds, whatever the
    // main thread is doing.
    run_is_export.store(cm::commandline_export_mode(args));
    const bool ends_unattended = run_is_export.load() || cm::wants_read_only_conversion(args);
    cm::set_unattended(true, ends_unattended ? 1 : 0, &last_words_of_unattended_run);
    run_unattended = true;
    log_info("Version: %s", cm::version_text().c_str());
    // The node kinds, the check of their parameter keys and the UI node
    // registry; a bad key stops the program here.
    cm::init_graph_registry();
    *cm::app().graphs.ui_nodes = cm::init_ui_node_registry(cm::app().graphs.registry.get());
    cm::init_gradient_services();
    cm::App& app = cm::app();
    app.kio = &services.kio_ctx;
    app.registry = cm::app().graphs.registry.get();
    cm::Loop_State& loop_state = *cm::app().run.loop;
    loop_state.args = args;
    const bool exporting = cm::exporting_from_commandline();

    int exit_code = 0;
    std::unique_ptr<cs::Context> simulator;
    bool shutdown_sequence = true;
    bool may_start = true;
    // What the shutdown may write: the preferences once they were read (a
    // signal before would replace them with the defaults), and the recovery
    // file only once this run's project replaced the one it holds.
    bool config_loaded = false;
    bool session_started = false;
    if (cm::wants_read_only_conversion(args)) {
        // Needs no window: ends without the shutdown sequence, so preferences
        // are not saved and the recovery file stays; the log is still flushed.
        exit_code = cm::convert_projects_to_read_only(args) > 0 ? 1 : 0;
        shutdown_sequence = false;
        may_start = false;
    } else if (exporting) {
        // A command-line export that cannot run ends here, before the
        // window and the GPU programs cost their seconds.
        cm::Commandline_Export_Check check =
            cm::check_commandline_export_early(args, cm::commandline_export_services());
        // The start-up opens the checked project without reading it again.
        if (check.project) cm::hold_read_project(check.project_path, std::move(check.project), std::move(check.issues));
        if (!check.error.empty()) {
            log_error("Command-line export failed: %s", check.error.c_str());
            exit_code = check.exit_code;
            shutdown_sequence = false;
            may_start = false;
        }
    }
    cm::install_variation_exporter();
    if (may_start && start_user_interface(services, exporting, renderer_backend_of(args), &exit_code)) {
        monitor::init_gpu_monitor();
        if (monitor::detected_device())
            loop_state.gpu_monitor_sample = [] { monitor::get_vram_and_engine_usage(*monitor::detected_device()); };

        cm::app().config.store->graph_tree_split = 0.2;
        cm::app().config.store->show_startup = true;
        cm::app().config.store->mouse_drag_protection_delta = platform->ui->io.drag_protection_delta;
        cm::app().config.shortcuts.lend(&platform->ui->io.shortcuts);
        // The default layout, which the preferences may replace.
        cm::default_panel_layout(cm::app().config.store->panel_tree);
        cm::load_config();
        config_loaded = true;
        apply_ui_preferences();

        // Nobody answers questions during a command-line export.
        http::set_ca_bundle(&services.http_client, cm::app().config.store->ca_bundle);
        services.kam_ctx.network_reads.store(cm::app().config.store->allow_network_files);
        cm::app().run.update_check->http = &services.http_client;
        cm::set_home_screen_http_client(&services.http_client);
        if (!exporting) cm::run_update_check();
        cm::register_default_shortcuts(*cm::app().config.shortcuts);

        // The simulator context: every GPU program of the table. A
        // termination request stops the compiles and ends the run.
        simulator = std::make_unique<cs::Context>();
        simulator->stop_compiling = &cm::termination_requested;
        // The splash plays while the programs compile, unless "--nosplash".
        splashscreen::Context splash;
        splashscreen::init(splash, args, &services.kio_ctx, &services.kam_ctx, &platform->session);
        cs::init_simulator(*simulator, &splash.progress, &services.kio_ctx, &services.kam_ctx);
        simulator->splash_ctx = nullptr;
        splashscreen::fini(splash);
        if (cm::termination_requested()) {
            simulator.reset();
            if (exporting) exit_code = cm::commandline_export_exit_code(*cm::app().exports.commandline);
        }
    }
    if (simulator) {
        loop_state.simulator = simulator.get();
        // The viewport textures fit the largest display.
        std::vector<std::array<int32_t, 2>> modes;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetCurrentDisplayMode(i, &mode) == 0) modes.push_back({mode.w, mode.h});
        }
        const std::array<int32_t, 2> size = cm::viewport_texture_size(modes);
        if (!cm::viewport_render_init(size[0], size[1])) log_error("The viewport's programs could not be made");
        renderer::overlay_init(&overlay::context(), size);
        app.viewport_render_target = {size[0], size[1]};

        if (cm::app().config.store->show_startup && !exporting) app.window_to_open = "#startup";
        cm::open_startup_project(args);
        session_started = true;
        if (!exporting) {
            cm::set_unattended(false);
            run_unattended = false;
            app.replacing_read = &replacing_read;
        }
        if (cm::dialog_shown() && app.dialog.title == "Recovery File")
            log_info("Offering the recovery file %s", cm::recovery_file_path().c_str());
        // An export works on the project at once: no home screen.
        if (exporting) app.show_home_screen = false;
        cm::register_cheat_codes(platform->ui.get());
        simulator->yield = &cm::smooth_ui_yield;
        loop_state.ui_step = [] { kui_sdl::step(platform); };
        loop_state.input_waiting = [] { return kui_sdl::input_waiting(platform); };
        loop_state.render_viewport = &cm::render_viewport_frame;
        loop_state.automatic_thumbnail = &cm::handle_automatic_thumbnail_creation;
        // The exporter's entry points.
        cm::app().exports.services->kam = &services.kam_ctx;
        cm::app().exports.services->sim = simulator.get();
        loop_state.export_running = [] { return cm::export_running(); };
        loop_state.variation_running = [] { return cm::variation_export_running(); };
        loop_state.export_progress = [] { return cm::export_progress(); };
        loop_state.export_failed = [] { return !cm::app().exports.last_finished; };
        loop_state.export_cancel = [] { cm::export_cancel(); };
        loop_state.export_start = [](std::span<graph::Node* const> nodes, double now) {
            cm::export_init(now, nodes, false);
            return cm::export_running();
        };
        loop_state.export_update = [](cs::Context* sim, double now) {
            cm::export_frame_update(sim, now, cm::app().run.loop->in_simulation_step);
        };

        if (app.quit) platform->quit = true;
        if (!platform->quit) kui_sdl::run(platform);
        if (exporting) exit_code = cm::commandline_export_exit_code(*cm::app().exports.commandline);
        loop_state.ui_step = nullptr;
        loop_state.input_waiting = nullptr;
        app.replacing_read = nullptr;
    }

    // Shutdown.
    const bool recovery_question_open = cm::dialog_shown() && app.dialog.title == "Recovery File";
    if (cm::export_running()) cm::export_cancel();
    // Unsaved work is not thrown away on the way out: it stays in the
    // recovery file, which the next start offers.
    bool keep_recovery = false;
    if (shutdown_sequence && !exporting && !recovery_question_open && cm::keep_recovery_at_exit(app.current))
        keep_recovery = cm::write_recovery_file(app.current);
    if (app.current) {
        cm::delete_project(app.current);
        app.current = nullptr;
    }
    cm::hold_read_project({}, nullptr, {});  // a read-ahead nothing opened
    // A command-line run keeps the interactive session's preferences and
    // recovery file as they were.
    if (shutdown_sequence && !exporting && platform && config_loaded) {
        collect_ui_preferences();
        cm::save_config();
    }
    // Asked to end from outside: with the files written, nothing that is
    // left is the user's. Freeing the GPU state would first wait for the
    // driver to finish every queued pass, tens of seconds on a software
    // renderer, so the process ends here and the system frees the rest.
    if (cm::termination_requested()) {
        if (recovery_question_open || !session_started) keep_recovery = true;
        if (shutdown_sequence && !exporting && !keep_recovery) cm::remove_recovery_file();
        cm::release_recovery_file();
        if (shutdown_sequence) log_info("Exiting ...");
        stop_services(services);
        std::fflush(nullptr);
        std::_Exit(exit_code);
    }
    if (simulator) renderer::overlay_fini(&overlay::context());
    // The Export tab's image read and textures, before the asset context and GL go.
    cm::export_preview_release(cm::app().viewport.export_preview.get());
    cm::viewport_render_fini();
    if (simulator) {
        cs::release_simulator(*simulator);
        loop_state.simulator = nullptr;
        simulator.reset();
    }
    cm::app().config.window = nullptr;
    kui_dialog_box::fini(&app.dialog);
    app.ui = nullptr;
    cm::app().config.shortcuts.lend(nullptr);
    // The profiler's query objects go while the GL context is there.
    korvane_profiler::fini_global_state();
    kui_sdl::fini(platform);
    platform = nullptr;
    free_kri_storage();
    graph::midi_fini();
    // A recovery file whose question was never answered is still the user's.
    if (recovery_question_open || !session_started) keep_recovery = true;
    if (shutdown_sequence && !exporting && !keep_recovery) cm::remove_recovery_file();
    cm::release_recovery_file();
    graph::registry_fini(cm::app().graphs.registry.get());
    app.registry = nullptr;
    if (shutdown_sequence) log_info("Exiting ...");
    stop_services(services);
    running_services = nullptr;
    return exit_code;
}
