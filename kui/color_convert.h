#pragma once
// Colour pieces shared by the colour picker and the swatches: RGB <-> HSV in
// double precision (hue in turns, 1 = 0), the checkerboard drawn behind
// translucent colours, and a button that shows a selected state.
#include <array>

#include "kui/kui.h"
#include "kui/renderer/draw_list.h"

namespace kui {

// Light and dark squares of the transparency checker.
inline constexpr kui_renderer::Color Checker_Light{0xcc, 0xcc, 0xcc, 0xff};
inline constexpr kui_renderer::Color Checker_Dark{0x80, 0x80, 0x80, 0xff};

// (r, g, b) -> (h, s, v); grey and black have hue and saturation 0, ties go to
// red, then green.
std::array<double, 3> rgb_to_hsv(double r, double g, double b);
// (h, s, v) -> (r, g, b); hues outside [0, 1), negative ones too, wrap.
std::array<double, 3> hsv_to_rgb(double h, double s, double v);

// A channel in [0, 1] as a byte: times 255, truncated toward zero.
uint8_t channel_byte(double c);

// The base rectangle in the light colour, then dark squares of side q, the
// top-left one dark and odd rows shifted by one square. Stops at the first
// primitive the frame's buffers cannot take.
void draw_alpha_checker(kui_renderer::Renderer* renderer, float bx, float by, float bw, float bh, float q);

// A square-cornered, centred button; when selected, its label is bold on the
// accent colour.
Interaction selectable_button(Context* ctx, std::string_view label, bool selected);

// One channel row of a colour: the label, a number field and a gradient
// slider, from three consecutive layout cells. The channel is written back
// on every call.
void rgba_channel_slider(Context* ctx, std::string_view label, std::array<double, 4>* color, int channel);
// The same for hue (in degrees), saturation or value (in percent); the
// channels never go below 0.001, so the hue survives black and grey.
Interaction hsv_channel_slider(Context* ctx, std::string_view label, std::array<double, 3>* hsv, int channel);

}  // namespace kui
