// RGB/HSV conversions, the transparency checker and the selectable button.
#include "kui/color_convert.h"

#include <algorithm>
#include <cmath>

#include "kui/style.h"
#include "kui/widgets.h"

namespace kui {

std::array<double, 3> rgb_to_hsv(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0, s = 0;
    if (mx > mn) {
        if (r == mx) h = (g - b) / d;
        else if (g == mx) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
        h -= std::floor(h);
        s = d / mx;
    }
    return {h, s, mx};
}

std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
    const auto channel = [&](double k) {
        const double f = (h + k) - std::floor(h + k);
        const double p = std::clamp(std::abs(6 * f - 3) - 1, 0.0, 1.0);
        return v * (p * s + (1 - s));
    };
    return {channel(1.0), channel(2.0 / 3.0), channel(1.0 / 3.0)};
}

uint8_t channel_byte(double c) {
    const double x = c * 255.0;
    if (!(x > 0)) return 0;  // negatives and NaN
    return x >= 255 ? 255 : uint8_t(x);
}

void draw_alpha_checker(kui_renderer::Renderer* renderer, float bx, float by, float bw, float bh, float q) {
    if (!kui_renderer::add_rect(renderer, {bx, by}, {bw, bh}, Checker_Light)) return;
    // A side that is not positive would never leave the first row.
    if (!(q > 0)) return;
    const float right = bx + bw, bottom = by + bh;
    for (int64_t n = 0; by + float(n) * q < bottom; n++) {
        const float y0 = std::clamp(by + float(n) * q, by, bottom);
        const float y1 = std::clamp(by + float(n) * q + q, by, bottom);
        if (!(y1 > y0)) continue;
        for (float x = bx + float(n % 2) * q; x < right; x += 2 * q) {
            const float x0 = std::clamp(x, bx, right), x1 = std::clamp(x + q, bx, right);
            if (!(x1 > x0)) continue;
            if (!kui_renderer::add_rect(renderer, {x0, y0}, {x1 - x0, y1 - y0}, Checker_Dark)) return;
        }
    }
}

Interaction selectable_button(Context* ctx, std::string_view label, bool selected) {
    if (!selected) return button(ctx, label, {}, Widget_Flag::Align_Center | Widget_Flag::Square_Corners);
    push_font(ctx, Font_Id::Font, ctx->style.font(Font_Id::Font_Bold));
    push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Accent));
    const Interaction result = button(ctx, label, {}, Widget_Flag::Align_Center | Widget_Flag::Square_Corners);
    pop_color(ctx);
    pop_font(ctx);
    return result;
}

}  // namespace kui
