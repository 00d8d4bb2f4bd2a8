#pragma once
#include <array>
#include <span>
// The borderless main window on the desktop: the hit test that gives the
// window its resize edges and its caption, the mouse input of the window,
// and the capture of one click anywhere on the desktop.
#include <array>
#include <cstdint>

#include "kui/io.h"

union SDL_Event;

namespace kui {
struct Context;
}

namespace kui_sdl {

struct Context;

enum class Hit_Area : uint8_t {
    Client, Caption, Top_Left, Top, Top_Right, Right, Bottom_Right, Bottom, Bottom_Left, Left,
};

// The part of the window under a point in window pixels: with a button held
// or a maximised window only caption or client; otherwise bands of twice the
// style's Window_Resize_Size along the edges resize, corners first.
Hit_Area hit_test_area(const kui::Context* ui, bool maximized, bool caption_hovered, std::array<int32_t, 2> point,
                       std::array<int32_t, 2> window_size);

// Chooses the desktop layer by the video driver ("x11", else "null"), logs it
// and installs the hit test where the layer has one.
void install_borderless_window(Context* ctx);

// Mouse buttons, motion and the wheel of the main window into the input record.
void handle_mouse_event(Context* ctx, const SDL_Event& e, double time);

// Where the pointer is now in window pixels, asked of the display itself
// (not SDL's last event); false on the null layer or when the query fails.
bool query_pointer_position(Context* ctx, std::array<int32_t, 2>* out);

// Waits for one left click anywhere on the desktop (positions in screen
// pixels); another button or a key cancels. The null layer returns at once
// with complete false.
kui::Global_Click_Result capture_global_click(Context* ctx);
// The colours of desktop pixels, read from the root window; false on the
// null layer or when the display cannot be read.
bool read_screen_pixels(Context* ctx, std::span<const std::array<int32_t, 2>> points,
                        std::span<std::array<uint8_t, 3>> rgb);

}  // namespace kui_sdl
