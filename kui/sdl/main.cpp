// The platform layer on SDL2: start-up, the frame step, the main loop, event
// translation, cursors, message boxes and shutdown.
#include "kui/sdl/main.h"
#include "kui/icons.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/embedded.h"
#include "base/platform.h"
#include "kui/kprofiler/profiler.h"
#include "kui/draw.h"
#include "kui/strings.h"
#include "kui/sdl/borderless.h"
#include "kui/sdl/io_map.h"
#include "kui/sdl/mouse_handling_windows.h"

extern const base::Embedded_File kui_sdl_data_files[];
extern const size_t kui_sdl_data_file_count;

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kui_sdl {

namespace {

Context* g_platform = nullptr;

bool default_keep_running(Context*, void*) { return false; }

bool keep_running(Context* ctx) { return ctx->keep_running && ctx->keep_running(ctx, ctx->user_data); }

void clipboard_set(void*, std::string_view text) {
    std::string copy(text);
    SDL_SetClipboardText(copy.c_str());
}

std::string clipboard_get(void*) {
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool mouse_pos_set(void* udata, std::array<int32_t, 2> position) {
    return set_mouse_position(static_cast<Context*>(udata), position);
}

kui::Global_Click_Result capture_click(void* udata) { return capture_global_click(static_cast<Context*>(udata)); }
bool read_pixels(void* udata, std::span<const std::array<int32_t, 2>> points, std::span<std::array<uint8_t, 3>> rgb) {
    return read_screen_pixels(static_cast<Context*>(udata), points, rgb);
}

bool set_hint(const char* name, const char* value) {
    if (SDL_SetHintWithPriority(name, value, SDL_HINT_OVERRIDE)) return true;
    log_error("Could not set '%s': %s", name, SDL_GetError());
    return false;
}

const base::Embedded_File* data_file(std::string_view name) {
    for (size_t i = 0; i < kui_sdl_data_file_count; i++)
        if (name == kui_sdl_data_files[i].path) return &kui_sdl_data_files[i];
    return nullptr;
}

// The shadow image: grey and alpha expanded to RGBA (grey into r, g and b).
kui_renderer::Image decode_shadow_image() {
    kui_renderer::Image image;
    const base::Embedded_File* file = data_file("shadow.png");
    if (!file) return image;
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load_from_memory(file->data, int(file->size), &w, &h, &n, 2);
    if (!pixels) return image;
    image = kui_renderer::create_image_blank(w, h, kui_renderer::Channel_Kind::RGBA);
    for (int i = 0; i < w * h; i++) {
        const unsigned char grey = pixels[2 * i], alpha = pixels[2 * i + 1];
        image.data[4 * i + 0] = grey;
        image.data[4 * i + 1] = grey;
        image.data[4 * i + 2] = grey;
        image.data[4 * i + 3] = alpha;
    }
    stbi_image_free(pixels);
    return image;
}

kui_renderer::Texture* create_texture(Context* ctx, const kui_renderer::Image& image, std::string_view label) {
    kui_renderer::Renderer& r = ctx->ui->renderer;
    auto created = r.backend->texture_create(r.ctx, image, kui_renderer::Texture_Filter::LINEAR,
                                             kui_renderer::Texture_Wrap::CLAMP, label, CINDROVA_HERE);
    return created.ok ? created.texture : nullptr;
}

// The icon and shadow textures and the twelve style fonts.
bool build_resources(Context* ctx) {
    kui::Context* ui = ctx->ui.get();
    // The icon atlas: every built-in icon packed into one texture.
    kui_renderer::Image icons = kui::bake_icons(ui);
    ctx->icons_texture = create_texture(ctx, icons, "KUI: Icons");
    kui_renderer::destroy_image(&icons);
    kui_renderer::Image shadow = decode_shadow_image();
    if (shadow.width > 0) ctx->shadow_texture = create_texture(ctx, shadow, "KUI: Shadow");
    kui_renderer::destroy_image(&shadow);
    for (int i = 0; i < kui::font_id_count; i++) {
        const auto id = kui::Font_Id(i);
        const std::string_view file = kui::font_file_name(id);
        auto loaded = kui_renderer::internal_load_font(&ui->renderer, kui_renderer::Builtin_Font_Directory, file,
                                                       int32_t(ui->style.font_sizes[size_t(i)]),
                                                       kui_renderer::builtin_font_file(file));
        if (!loaded.ok) return false;
        ui->style.fonts[size_t(i)] = loaded.font;
    }
    ctx->rebuild_resources = false;
    return true;
}

// A style font whose size no longer matches the style is loaded anew.
void reload_scaled_fonts(Context* ctx) {
    kui::Context* ui = ctx->ui.get();
    for (int i = 0; i < kui::font_id_count; i++) {
        kui_renderer::Font* font = ui->style.fonts[size_t(i)];
        if (!font || int64_t(font->character_height) == ui->style.font_sizes[size_t(i)]) continue;
        auto loaded = kui_renderer::internal_load_font(&ui->renderer, font->path, font->name,
                                                       int32_t(ui->style.font_sizes[size_t(i)]), font->file_memory);
        if (loaded.ok) ui->style.fonts[size_t(i)] = loaded.font;
    }
}

void apply_cursor(Context* ctx) {
    const kui::Mouse_Cursor want = ctx->ui->io.mouse_cursor;
    if (want == ctx->current_cursor) return;
    if (SDL_Cursor* c = ctx->cursors[size_t(want)]) SDL_SetCursor(c);
    ctx->current_cursor = want;
}

bool is_minimized(Context* ctx) { return ctx->window && (SDL_GetWindowFlags(ctx->window) & SDL_WINDOW_MINIMIZED); }

bool create_cursors(Context* ctx) {
    static const SDL_SystemCursor system[kui::mouse_cursor_count] = {
        SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_IBEAM,
        SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW,
    };
    SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    if (!arrow) {
        // The drivers without a screen (offscreen, dummy) have no cursors at
        // all and no pointer to show them: they start without. On a display
        // a missing arrow fails the start-up.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")) {
            log_debug("Could not create cursor: %s", SDL_GetError());
            return true;
        }
        log_error("Could not create cursor: %s", SDL_GetError());
        return false;
    }
    ctx->cursors[0] = arrow;
    for (int i = 1; i < kui::mouse_cursor_count; i++) {
        SDL_Cursor* c = nullptr;
        if (i == int(kui::Mouse_Cursor::None)) {
            static const Uint8 data[1] = {0}, mask[1] = {0};
            c = SDL_CreateCursor(data, mask, 1, 1, 0, 0);
        } else {
            c = SDL_CreateSystemCursor(system[i]);
        }
        ctx->cursors[size_t(i)] = c ? c : arrow;
    }
    return true;
}

void free_cursors(Context* ctx) {
    SDL_Cursor* arrow = ctx->cursors[0];
    for (int i = 1; i < kui::mouse_cursor_count; i++)
        if (ctx->cursors[size_t(i)] && ctx->cursors[size_t(i)] != arrow) SDL_FreeCursor(ctx->cursors[size_t(i)]);
    if (arrow) SDL_FreeCursor(arrow);
    ctx->cursors = {};
}

bool fail_init(Context* ctx) {
    ctx->in_frame = false;
    fini(ctx);
    return false;
}

}  // namespace

Context* platform_context() { return g_platform; }

float display_dpi() {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0)) return 96.0f;
    return hdpi;
}

Context* init(const Init_Options& options) {
    const uint64_t started = base::monotonic_ns();
    auto* ctx = new Context();
    ctx->saved_context = {base::context_allocator(), base::context_logger()};
    ctx->ui = kui::create_context(options.kts_ctx, options.kio_ctx, options.kam_ctx, options.style);
    ctx->kts_ctx = options.kts_ctx;
    ctx->kio_ctx = options.kio_ctx;
    ctx->kam_ctx = options.kam_ctx;
    kui_session::init(&ctx->session, options.kio_ctx, options.kam_ctx);
    ctx->ui->session_ctx = &ctx->session;
    ctx->frame_callback = options.frame_callback;
    ctx->post_frame_callback = options.post_frame_callback;
    ctx->keep_running = options.keep_running ? options.keep_running : default_keep_running;
    ctx->user_data = options.user_data;
    ctx->rebuild_resources = true;
    ctx->in_frame = true;
    init_key_map();
    init_mouse_message_map();

    if (!SDL_SetHintWithPriority("SDL_FRAMEBUFFER_ACCELERATION", "0", SDL_HINT_OVERRIDE)) {
        log_error("Could not set 'SDL_FRAMEBFFER_ACCELERATION': %s", SDL_GetError());
        fail_init(ctx);
        return nullptr;
    }
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log_error("Failed to initialize SDL: %s", SDL_GetError());
        fail_init(ctx);
        return nullptr;
    }
    ctx->sdl_started = true;
    for (const char* hint : {"SDL_BORDERLESS_WINDOWED_STYLE", "SDL_BORDERLESS_RESIZABLE_STYLE", "SDL_MOUSE_TOUCH_EVENTS",
                             "SDL_MOUSE_FOCUS_CLICKTHROUGH", "SDL_VIDEO_EGL_ALLOW_TRANSPARENCY"}) {
        if (!set_hint(hint, "1")) {
            fail_init(ctx);
            return nullptr;
        }
    }
    const double dpi_scale = display_dpi() / 96.0;

    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    const std::string_view backend = options.renderer_backend;
    if (backend.find("gl") != std::string_view::npos) {
        const struct {
            SDL_GLattr attr;
            const char* name;
            int value;
        } attributes[] = {
            {SDL_GL_CONTEXT_MAJOR_VERSION, "CONTEXT_MAJOR_VERSION", 4},
            {SDL_GL_CONTEXT_MINOR_VERSION, "CONTEXT_MINOR_VERSION", 5},
            {SDL_GL_CONTEXT_PROFILE_MASK, "CONTEXT_PROFILE_MASK", SDL_GL_CONTEXT_PROFILE_CORE},
        };
        for (const auto& a : attributes) {
            if (SDL_GL_SetAttribute(a.attr, a.value) != 0) {
                log_error("Could not set 'SDL_GL_%s': %s", a.name, SDL_GetError());
                fail_init(ctx);
                return nullptr;
            }
        }
        flags |= SDL_WINDOW_OPENGL;
    } else if (backend == "kri-vk") {
        flags |= SDL_WINDOW_VULKAN;
    } else if (backend.find("metal") != std::string_view::npos) {
        flags |= SDL_WINDOW_METAL;
    }

    const std::string title(options.title);
    // The window opens centred on the display. One larger than the screen
    // would open partly off it: it is cut to the display's usable area. The
    // offscreen driver has no screen whose edges the window could hang over.
    int width = int(std::trunc(options.size[0] * dpi_scale));
    int height = int(std::trunc(dpi_scale * options.size[1]));
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool on_screen = !driver || std::string_view(driver) != "offscreen";
    SDL_Rect usable{};
    if (on_screen && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        width = std::min(width, usable.w);
        height = std::min(height, usable.h);
    }
    ctx->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!ctx->window) {
        log_error("Could not create window: %s", SDL_GetError());
        fail_init(ctx);
        return nullptr;
    }
    SDL_SetWindowMinimumSize(ctx->window, 800, 600);
    g_platform = ctx;
    install_borderless_window(ctx);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    kui::Io& io = ctx->ui->io;
    io.udata = ctx;
    io.capture_global_click = capture_click;
    io.read_screen_pixels = read_pixels;
    io.set_clipboard = clipboard_set;
    io.get_clipboard = clipboard_get;
    io.set_mouse_pos = mouse_pos_set;

    if (!create_cursors(ctx)) {
        fail_init(ctx);
        return nullptr;
    }

    kui_renderer::Backend_Options bo;
    bo.window = ctx->window;
    bo.kts_ctx = options.kts_ctx;
    bo.kio_ctx = options.kio_ctx;
    bo.kam_ctx = options.kam_ctx;
    bo.backend = options.renderer_backend;
    bo.user = options.renderer_user;
    // A renderer that failed part-way is destroyed like a started one.
    ctx->renderer_started = true;
    if (!kui_renderer::init(&ctx->ui->renderer, bo)) {
        fail_init(ctx);
        return nullptr;
    }

    kui::scale_style(ctx->ui->style, display_dpi() / 96.0);
    int w = 0, h = 0;
    SDL_GetWindowSize(ctx->window, &w, &h);
    io.window_size = {w, h};
    ctx->ui->vsync = options.vsync;
    korvane_profiler::init_global_state(options.profiler_flags);
    // The idle rule counts five seconds from here, not from 1970.
    ctx->last_activity_time = kui::wall_clock_seconds();
    log_debug("Initialized KUI in %s", base::format_duration(int64_t(base::monotonic_ns() - started)).c_str());
    ctx->in_frame = false;
    return ctx;
}

double event_time(const SDL_Event& e) {
    // SDL stamps its events in milliseconds since it started.
    const double now = kui::wall_clock_seconds();
    const Uint32 ticks = SDL_GetTicks();
    const Uint32 stamp = e.common.timestamp;
    if (stamp == 0 || stamp > ticks) return now;
    return now - double(ticks - stamp) / 1000.0;
}

void translate_event(Context* ctx, const SDL_Event& e) {
    kui::Context* ui = ctx->ui.get();
    kui::Io& io = ui->io;
    kui::Input_Event in;
    in.time = event_time(e);
    switch (e.type) {
        case SDL_QUIT:
            if (ctx->window) {
                SDL_RestoreWindow(ctx->window);
                if (ctx->maximized) SDL_MaximizeWindow(ctx->window);
                SDL_RaiseWindow(ctx->window);
            }
            kui::perform_shortcut(ui, "quit");
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_RESIZED:
                    if (e.window.data2 >= 101) io.window_size = {e.window.data1, e.window.data2};
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // In order with the input before it: a click that took the
                    // focus elsewhere is still seen.
                    in.kind = kui::Input_Event_Kind::Focus_Lost;
                    kui::queue_input(ui, std::move(in));
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: {
                    const double factor = display_dpi() / 96.0;
                    if (factor != ui->style.scale) kui::rescale_style_from(ui->style, ui->default_style, factor);
                    break;
                }
                default: break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (auto key = translate_key(uint32_t(e.key.keysym.sym))) {
                in.kind = kui::Input_Event_Kind::Key;
                in.key = *key;
                in.down = e.type == SDL_KEYDOWN;
                kui::queue_input(ui, std::move(in));
            }
            break;
        case SDL_TEXTINPUT: {
            const std::string_view utf8(e.text.text, strnlen(e.text.text, sizeof e.text.text));
            for (size_t i = 0; i < utf8.size();) {
                size_t len = 1;
                kui::Input_Event t = in;
                t.kind = kui::Input_Event_Kind::Text;
                t.rune = kui::decode_rune(utf8, i, &len);
                kui::queue_input(ui, std::move(t));
                i += len;
            }
            break;
        }
        case SDL_DROPFILE:
            if (e.drop.file) {
                in.kind = kui::Input_Event_Kind::Dropped_File;
                in.path = e.drop.file;
                kui::queue_input(ui, std::move(in));
                SDL_free(e.drop.file);
            }
            break;
        default: handle_mouse_event(ctx, e, in.time); break;
    }
}

void handle_event(Context* ctx, const SDL_Event& e) {
    translate_event(ctx, e);
    kui::apply_input_queue(ctx->ui.get(), false);
}

namespace {

// Window events read while the pointer was moved inside a frame; they take
// effect with the next poll, between frames.
std::vector<SDL_Event> deferred_window_events;

// Moves what SDL's queue holds to the toolkit's input queue in order, inside
// a frame: the input events are queued as always; window events and a
// request to close wait for the next poll, between frames.
void take_queued_events(Context* ctx) {
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        const bool window_state =
            e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST);
        if (window_state)
            deferred_window_events.push_back(e);
        else
            translate_event(ctx, e);
    }
}

}  // namespace

bool poll_events(Context* ctx) {
    bool any = !deferred_window_events.empty();
    for (const SDL_Event& d : std::exchange(deferred_window_events, {})) translate_event(ctx, d);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        any = true;
        translate_event(ctx, e);
    }
    ctx->maximized = ctx->window && (SDL_GetWindowFlags(ctx->window) & SDL_WINDOW_MAXIMIZED);
    apply_cursor(ctx);
    return any;
}

bool input_waiting(Context* ctx) {
    if (!kui::input_queue_empty(ctx->ui.get())) return true;
    SDL_PumpEvents();
    const std::pair<Uint32, Uint32> ranges[] = {{SDL_QUIT, SDL_QUIT},
                                                {SDL_KEYDOWN, SDL_TEXTINPUT},
                                                {SDL_MOUSEBUTTONDOWN, SDL_MOUSEWHEEL},
                                                {SDL_DROPFILE, SDL_DROPFILE}};
    for (const auto& [first, last] : ranges)
        if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, first, last) > 0) return true;
    return false;
}

bool set_mouse_position(Context* ctx, std::array<int32_t, 2> position) {
    if (!ctx->window) return false;
    kui::Context* ui = ctx->ui.get();
    // The motion read so far happened before the move.
    take_queued_events(ctx);
    std::array<int32_t, 2> now{};
    if (query_pointer_position(ctx, &now) && now == position) return true;
    const size_t first = ui->input_queue.size();
    SDL_WarpMouseInWindow(ctx->window, position[0], position[1]);
    // The display has taken the move (SDL waits for it): the motion the mouse
    // made before it and the move's own position event are read now, and the
    // move is marked among them.
    SDL_PumpEvents();
    take_queued_events(ctx);
    kui::mark_mouse_warp(ui, first, position);
    return true;
}

namespace {

// At most this many frames of the toolkit in one step take the input that
// waits; whatever still waits after them goes to the next step.
constexpr int max_input_frames = 32;

// One frame of the toolkit: the queued input it can take, the application's
// frame callback, the draw list rendered and presented. False when the loop
// must end.
bool ui_frame(Context* ctx) {
    kui::Context* ui = ctx->ui.get();
    kui_renderer::Renderer& renderer = ui->renderer;
    kui::apply_input_queue(ui, true);

    if (ctx->rebuild_resources && !build_resources(ctx)) {
        ctx->quit = true;
        return false;
    }
    const kui_renderer::Color bg = ui->style.color(kui::Color_Id::Background);
    const std::array<float, 4> clear{bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f};
    const std::array<uint32_t, 2> dims{uint32_t(std::max(ui->io.window_size[0], 0)),
                                       uint32_t(std::max(ui->io.window_size[1], 0))};
    if (!renderer.backend->begin(renderer.ctx, clear, dims, ui->vsync)) {
        ctx->quit = true;
        return false;
    }
    kui_atlas::begin_frame(&ctx->atlas, &renderer);
    ui->atlas = &ctx->atlas;
    {
        const korvane_profiler::Zone zone("Begin Frame", CINDROVA_HERE);
        kui::begin_frame(ui, kui::wall_clock_seconds());
    }
    reload_scaled_fonts(ctx);
    kui_renderer::reset_draw_list(renderer.draw_list);
    if (ctx->icons_texture) renderer.backend->texture_reference(renderer.ctx, ctx->icons_texture);
    if (ctx->shadow_texture) renderer.backend->texture_reference(renderer.ctx, ctx->shadow_texture);

    ctx->in_frame = true;
    if (ctx->frame_callback) ctx->frame_callback(ctx, ctx->user_data);
    ctx->in_frame = false;
    kui::debug_variables_window(ui);
    {
        const korvane_profiler::Zone zone("End Frame", CINDROVA_HERE);
        kui::end_frame(ui);
        kui_renderer::sort_draw_commands(renderer.draw_list);
    }
    if (!renderer.backend->end(renderer.ctx, renderer.draw_list)) {
        ctx->quit = true;
        return false;
    }
    return true;
}

// Whether input other than pointer motion waits in the toolkit's queue.
bool more_than_motion_queued(const kui::Context* ui) {
    for (const kui::Input_Event& e : ui->input_queue)
        if (e.kind != kui::Input_Event_Kind::Mouse_Position && e.kind != kui::Input_Event_Kind::Mouse_Warp) return true;
    return false;
}

}  // namespace

bool step(Context* ctx) {
    if (ctx->quit) return false;
    // A step nested in the frame callback (a native dialog pumping messages
    // while a timer fires) does nothing; it does not end the program.
    if (ctx->in_frame) return false;
    kui::Context* ui = ctx->ui.get();
    bool any_event = poll_events(ctx);
    // Every event that came since the last step is taken before the step
    // ends (and so before the application's simulate-and-render after it):
    // a frame takes at most one transition of each button and key, so the
    // toolkit runs as many frames as the waiting input needs, each drawn, and
    // the input that arrives meanwhile joins the queue. After a key or a
    // click one more frame follows, so that what it opened (a menu, which
    // takes its size in its first frame; a field, which takes the focus in
    // the next) shows complete before the step ends.
    bool settle = more_than_motion_queued(ui);
    for (int frames = 0;; ++frames) {
        if (!ui_frame(ctx)) return false;
        if (ctx->quit || frames + 1 >= max_input_frames) break;
        if (poll_events(ctx)) any_event = true;
        settle = settle || more_than_motion_queued(ui);
        if (kui::input_queue_empty(ui)) {
            if (!settle) break;
            settle = false;
        }
    }

    bool woke = any_event;
    while (is_minimized(ctx)) {
        if (keep_running(ctx)) break;
        if (poll_events(ctx)) woke = true;
        SDL_Delay(10);
    }

    if (woke || !kui::input_queue_empty(ui) || keep_running(ctx) || ui->io.mouse_delta[0] != 0 ||
        ui->io.mouse_delta[1] != 0) {
        ctx->last_activity_time = kui::wall_clock_seconds();
        return true;
    }
    // A frame that asked to quit ends the loop now: no input may ever come
    // to end a wait (a command-line export that just finished has no user).
    if (ui->current_time - ctx->last_activity_time > 5.0 && !ctx->quit) {
        ctx->idle_waits += 1;
        for (;;) {
            SDL_PumpEvents();
            SDL_Event peek;
            if (SDL_PeepEvents(&peek, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) break;
            if (keep_running(ctx)) break;
            if (ui->io.scroll_delta[0] != 0 || ui->io.scroll_delta[1] != 0) break;
            SDL_Delay(10);
        }
        ctx->last_activity_time = kui::wall_clock_seconds();
    }
    return true;
}

void run(Context* ctx) {
    bool first = true;
    for (;;) {
        if (!first && ctx->quit) break;
        if (!step(ctx)) {
            ctx->quit = true;
            break;
        }
        if (ctx->post_frame_callback) ctx->post_frame_callback(ctx, ctx->user_data);
        if (ctx->debug_sleep > 0) SDL_Delay(Uint32(int64_t(std::trunc(ctx->debug_sleep * 1e9)) / 1000000));
        if (first && ctx->window) SDL_ShowWindow(ctx->window);
        first = false;
        base::temp_arena().reset();
    }
}

void fini(Context* ctx) {
    if (!ctx) return;
    if (ctx->ui) {
        kui::reset_input(ctx->ui.get(), false);
        kui::fini_context(ctx->ui.get());
        kui_renderer::Renderer& r = ctx->ui->renderer;
        ctx->ui->atlas = nullptr;
        kui_atlas::destroy(&ctx->atlas);
        if (ctx->renderer_started) {
            if (ctx->shadow_texture) r.backend->texture_destroy(r.ctx, ctx->shadow_texture);
            if (ctx->icons_texture) r.backend->texture_destroy(r.ctx, ctx->icons_texture);
            kui_renderer::destroy_renderer(&r);
        }
    }
    ctx->shadow_texture = nullptr;
    ctx->icons_texture = nullptr;
    free_cursors(ctx);
    if (ctx->window) SDL_DestroyWindow(ctx->window);
    ctx->window = nullptr;
    if (ctx->ui) ctx->ui->session_ctx = nullptr;
    kui_session::fini(&ctx->session);
    if (ctx->sdl_started) SDL_Quit();
    if (g_platform == ctx) g_platform = nullptr;
    ctx->ui.reset();
    delete ctx;
}

Message_Box_Button message_box(std::string_view title, std::string_view message, bool ok_only, bool error) {
    const std::string t(title), m(message);
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    if (ok_only) {
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(Message_Box_Button::Ok), "Ok"};
    } else {
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, int(Message_Box_Button::Yes), "Yes"};
        buttons[count++] = {0, int(Message_Box_Button::No), "No"};
    }
    SDL_MessageBoxData data{};
    data.flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    data.window = nullptr;
    data.title = t.c_str();
    data.message = m.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int chosen = -1;
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        log_error("Could not show the message box '%s': %s", t.c_str(), SDL_GetError());
        return Message_Box_Button::Unknown;
    }
    if (chosen < 0) return Message_Box_Button::Unknown;
    return Message_Box_Button(chosen);
}

}  // namespace kui_sdl
