#pragma once
// Colour ramps and gradients in the parameter panels: the read-only ramp
// preview of the shading's smoke and flame ramps, and the services the
// gradient editor takes from the application (presets, last folders).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "color_gradient/color_gradient.h"

namespace kui {
struct Context;
}
namespace kui_renderer {
struct Texture;
}

namespace cindrova2 {

// The ramp at t per channel: p = t^exponent, (1 - p) * a + p * b.
std::array<double, 3> color_ramp_value(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                       const std::array<double, 3>& exponents, double t);
// The 512 RGBA8 texels of a ramp, texel i at t = i / 512.
std::array<uint8_t, 512 * 4> color_ramp_pixels(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                               const std::array<double, 3>& exponents);

struct Color_Ramp_State {
    kui_renderer::Texture* texture = nullptr;
    std::array<double, 3> color_a{}, color_b{}, exponents{};
    int64_t uploads = 0;  // textures built so far, the first one included
};

// A strip of the ramp over a checkerboard, in the upper half of a
// double-height area; the texture is built again only when an input changed.
void color_ramp_widget(kui::Context* ctx, std::string_view label, const std::array<double, 3>& color_a,
                       const std::array<double, 3>& color_b, const std::array<double, 3>& exponents);
Color_Ramp_State* color_ramp_state(kui::Context* ctx, std::string_view label);

// The built-in gradient presets shown under the user's.
std::span<const color_gradient::Color_Gradient> factory_gradient_presets();
// Points the gradient editor at the preferences' user presets, the built-in
// presets and the last folders of the gradient dialogs.
void init_gradient_services();

}  // namespace cindrova2
