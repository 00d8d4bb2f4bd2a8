#pragma once
// The platform layer: the one main window and its OpenGL context through
// SDL2, the cursors, the platform procedures of the input record, the frame
// step and the main loop.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "base/log.h"
#include "kui/kui.h"
#include "kui/renderer/renderer.h"
#include "kui/atlas/atlas_cn2.h"
#include "kui/session/context.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

namespace kui_sdl {

struct Context;

using Frame_Callback = void (*)(Context* ctx, void* user_data);
using Keep_Running_Callback = bool (*)(Context* ctx, void* user_data);

// The caller's allocator and logger, captured at start-up for frame steps run
// from outside the main loop.
struct Saved_Context {
    base::Allocator* allocator = nullptr;
    base::Logger logger;
};

struct Context {
    std::unique_ptr<kui::Context> ui;
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    bool quit = false;
    double debug_sleep = 0;
    SDL_Window* window = nullptr;
    std::array<SDL_Cursor*, kui::mouse_cursor_count> cursors{};
    kui::Mouse_Cursor current_cursor = kui::Mouse_Cursor::Default;
    bool maximized = false;
    bool caption_hovered = false;
    double last_activity_time = 0;
    kui_renderer::Texture* shadow_texture = nullptr;
    kui_renderer::Texture* icons_texture = nullptr;
    Frame_Callback frame_callback = nullptr;
    Frame_Callback post_frame_callback = nullptr;
    Keep_Running_Callback keep_running = nullptr;
    bool in_frame = false;
    bool rebuild_resources = false;
    void* user_data = nullptr;
    Saved_Context saved_context;

    bool renderer_started = false;
    bool sdl_started = false;
    // The desktop layer in use for the borderless window and the global click
    // capture: "x11" where SDL drives an X11 display, "null" otherwise.
    std::string window_layer;
    // Set by the idle wait when it blocked (for tests of the pacing).
    int64_t idle_waits = 0;
    // The desktop session the toolkit context refers to (session_ctx).
    kui_session::Context session;
    // The thumbnail atlas the toolkit context refers to (atlas).
    kui_atlas::Atlas atlas;
};

struct Init_Options {
    kts::Context* kts_ctx = nullptr;
    kio::Context* kio_ctx = nullptr;
    kam::Context* kam_ctx = nullptr;
    std::string_view title = "Cindrova";
    std::array<int32_t, 2> size{1700, 900};
    Frame_Callback frame_callback = nullptr;
    void* user_data = nullptr;
    Frame_Callback post_frame_callback = nullptr;
    Keep_Running_Callback keep_running = nullptr;
    bool vsync = true;
    uint8_t profiler_flags = 0;
    kui::Style style = kui::default_style();
    std::string_view renderer_backend = "gl";
    void* renderer_user = nullptr;
};

enum class Message_Box_Button : uint8_t { Unknown = 0, Yes = 1, No = 2, Ok = 3 };

// Null on failure (logged; nothing left allocated).
Context* init(const Init_Options& options);
void run(Context* ctx);
// One step of the loop: the events that came since the last one, each taken
// by the toolkit's frames before it returns (several frames when the input
// needs them); false means the loop must end.
bool step(Context* ctx);
void fini(Context* ctx);
Message_Box_Button message_box(std::string_view title, std::string_view message, bool ok_only, bool error);

// The platform context of the process, for window callbacks and the application.
Context* platform_context();

// Drains SDL's queue into the toolkit's input queue, then applies the window state and
// the cursor. True when at least one event was taken.
bool poll_events(Context* ctx);
// Whether input waits that the toolkit has not taken yet: a key, text, a
// button, the wheel, a dropped file or a request to close, in SDL's queue or
// in the toolkit's (pointer motion alone is no such input).
bool input_waiting(Context* ctx);
// One event's translation: input events go to the toolkit's input queue,
// which the frame step applies; window events take effect at once.
void translate_event(Context* ctx, const SDL_Event& event);
// The same, with the queue applied whole at once (no frame step between).
void handle_event(Context* ctx, const SDL_Event& event);
bool set_mouse_position(Context* ctx, std::array<int32_t, 2> position);

// The horizontal DPI of display 0; 96 when the query fails or gives 0 or less.
float display_dpi();

}  // namespace kui_sdl
