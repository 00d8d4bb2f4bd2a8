#pragma once
// The colour picker window (hue ring, saturation/value triangle, hexadecimal
// field, RGB or HSV rows, alpha, recent and saved colours, eyedropper) and
// the swatches that open it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kui/kui.h"

namespace kui {

using Color4 = std::array<double, 4>;  // red, green, blue, alpha

enum class Color_Picker_Mode : int64_t { RGB = 0, HSV = 1 };

// Shared by every picker of a context: placement, tab and drags.
struct Color_Picker_State {
    Color4 initial_color{};
    bool dragging_ring = false;
    bool dragging_triangle = false;
    Rect window_rect;
    Color_Picker_Mode mode = Color_Picker_Mode::RGB;
    std::string hex_text;
};

// Owned and kept by the caller: recent colours (oldest first, at most 9) and
// saved colours; show_saved selects the list shown (0 recent, 1 saved).
struct Color_Picker_Presets {
    std::vector<Color4> recent;
    std::vector<Color4> saved;
    int64_t show_saved = 0;
};

// 1: the window closed in this call; 2: the colour written back changed (or
// the window closed).
using Color_Picker_Result = uint32_t;
namespace Color_Picker_Bit {
constexpr Color_Picker_Result Closed = 0x1;
constexpr Color_Picker_Result Changed = 0x2;
}  // namespace Color_Picker_Bit

Color_Picker_State* color_picker_state(Context* ctx);

// Edits colour (three channels, may exceed 1) and optionally alpha while the
// window named by title is open; the window is opened by its caller.
Color_Picker_Result color_picker_window_alpha(Context* ctx, std::string_view title, double* color, double* alpha,
                                              Color_Picker_Presets* lists);

// Swatches: an opaque RGB one, an RGBA one whose right half shows the alpha
// over a checker, and a row with a label, a checkbox and an RGB swatch.
Color_Picker_Result color_picker_popup(Context* ctx, std::string_view label, double* color,
                                       Color_Picker_Presets* lists);
Color_Picker_Result color_button(Context* ctx, std::string_view label, double* color, Color_Picker_Presets* lists,
                                 Widget_Flags flags);
void checkbox_color_picker(Context* ctx, std::string_view label, bool* enabled, double* color);

// Pieces of the picker with rules of their own.
// "#rrggbb" of the colour, channels rounded (halves away from zero).
std::string format_hex_color(double r, double g, double b);
// Text of 6 or 7 bytes after trimming (a 7-byte text loses its first byte)
// read as three base-16 pairs; false (nothing written) for other lengths.
bool parse_hex_color(std::string_view text, double* rgb);
// The closing colour becomes the newest recent colour, without a near
// duplicate (within 1/256 per channel), keeping at most 9.
void record_recent_color(Color_Picker_Presets* lists, const Color4& color);

// The eyedropper's reads of the desktop: the pointer position in screen
// coordinates and the pixel there (through the desktop session).
bool desktop_pointer_position(std::array<int32_t, 2>* position);
bool desktop_pixel(Context* ctx, std::array<int32_t, 2> position, std::array<uint8_t, 3>* rgb);

}  // namespace kui
