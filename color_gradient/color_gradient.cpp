#include "color_gradient/color_gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/base64.h"
#include "base/half.h"
#include "base/log.h"
#include "base/reflect_define.h"
#include "kse/kse.h"

namespace color_gradient {

BASE_REFLECT_ENUM(Color_Space, sRGB, RGB, HSV, Constant, OKLab)
// The colour space is a parameter of the gradient node ("color_gradient.color_space");
// the keys are stored in the node's own data, not addressed by name.
BASE_REFLECT_RECORD(Color_Gradient, (color_space))

namespace {

// Gamma 2.2 and back. A channel below zero (possible only in loaded data)
// counts as 0 instead of turning the colour into NaN.
double to_linear(double c) { return c > 0 ? std::pow(c, 2.2) : 0.0; }
double to_gamma(double c) { return c > 0 ? std::pow(c, 1.0 / 2.2) : 0.0; }

double blend_gamma(double a, double b, double f) { return to_gamma((1 - f) * to_linear(a) + f * to_linear(b)); }

struct Hsv {
    double h, s, v;
};

Hsv rgb_to_hsv(const Color& c) {
    const double r = c[0], g = c[1], b = c[2];
    const double v = std::max({r, g, b});
    const double m = std::min({r, g, b});
    const double d = v - m;
    Hsv out{0, 0, v};
    if (d > 0) {
        out.s = d / v;
        double h = r == v ? (g - b) / d : g == v ? (b - r) / d + 2 : (r - g) / d + 4;
        h /= 6;
        out.h = h - std::floor(h);
    }
    return out;
}

double hsv_channel(double h, double s, double v, double offset) {
    const double k = h + offset;
    const double p = std::clamp(std::fabs((k - std::floor(k)) * 6 - 3) - 1, 0.0, 1.0);
    return v * (1 - s + s * p);
}

Color blend_hsv(const Color& A, const Color& B, double f) {
    Hsv a = rgb_to_hsv(A), b = rgb_to_hsv(B);
    if (std::fabs(b.h - a.h) > 0.5) (a.h < b.h ? a.h : b.h) += 1;   // the short way round
    const double h = (1 - f) * a.h + f * b.h;
    const double s = (1 - f) * a.s + f * b.s;
    const double v = (1 - f) * a.v + f * b.v;
    return {hsv_channel(h, s, v, 1.0), hsv_channel(h, s, v, 2.0 / 3.0), hsv_channel(h, s, v, 1.0 / 3.0),
            (1 - f) * A[3] + f * B[3]};
}

struct Lab {
    double L, a, b;
};

// Björn Ottosson's OKLab, from linear sRGB.
Lab linear_to_oklab(double r, double g, double b) {
    const double l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b;
    const double m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b;
    const double s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b;
    const double l_ = std::pow(std::max(l, 0.0), 1.0 / 3.0);
    const double m_ = std::pow(std::max(m, 0.0), 1.0 / 3.0);
    const double s_ = std::pow(std::max(s, 0.0), 1.0 / 3.0);
    return {0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
            1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
            0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_};
}

void oklab_to_linear(const Lab& c, double out[3]) {
    const double l_ = c.L + 0.3963377774 * c.a + 0.2158037573 * c.b;
    const double m_ = c.L - 0.1055613458 * c.a - 0.0638541728 * c.b;
    const double s_ = c.L - 0.0894841775 * c.a - 1.2914855480 * c.b;
    const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
    out[0] = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
    out[1] = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
    out[2] = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
}

Color blend_oklab(const Color& A, const Color& B, double f) {
    const Lab a = linear_to_oklab(to_linear(A[0]), to_linear(A[1]), to_linear(A[2]));
    const Lab b = linear_to_oklab(to_linear(B[0]), to_linear(B[1]), to_linear(B[2]));
    const Lab mix{(1 - f) * a.L + f * b.L, (1 - f) * a.a + f * b.a, (1 - f) * a.b + f * b.b};
    double rgb[3];
    oklab_to_linear(mix, rgb);
    Color out;
    for (int i = 0; i < 3; ++i) out[i] = std::pow(std::clamp(rgb[i], 0.0, 1.0), 1.0 / 2.2);
    out[3] = blend_gamma(A[3], B[3], f);
    return out;
}

uint16_t load_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void store_u16(std::string& s, uint16_t v) {
    s += char(v & 0xff);
    s += char(v >> 8);
}
double from_half(const uint8_t* p) { return base::half_to_float(load_u16(p)); }
uint16_t to_half(double d) { return base::half_from_float(static_cast<float>(d)); }

}  // namespace

bool key_less_by_position(const Key& a, const Key& b) { return a.position < b.position; }

std::pmr::vector<Key> get_keys_sorted(const Color_Gradient& g) {
    std::pmr::vector<Key> keys(g.keys.begin(), g.keys.end(), &base::temp_arena());
    std::sort(keys.begin(), keys.end(), key_less_by_position);
    return keys;
}

Color sample_color(const Color_Gradient& g, double x) {
    std::pmr::vector<Key> sorted = get_keys_sorted(g);
    return sample_color(g, x, sorted);
}

Color sample_color(const Color_Gradient& g, double x, std::span<const Key> K) {
    if (K.empty()) return {x, x, x, 1};
    if (x <= K.front().position) return K.front().color;
    if (x >= K.back().position) return K.back().color;
    size_t i = 1;
    while (i < K.size() && !(K[i].position > x)) ++i;
    if (i >= K.size()) return K.back().color;   // NaN positions
    const Key& A = K[i - 1];
    const Key& B = K[i];
    const double f = (x - A.position) / (B.position - A.position);
    switch (g.color_space) {
    case Color_Space::sRGB: {
        Color c;
        for (int k = 0; k < 4; ++k) c[k] = (1 - f) * A.color[k] + f * B.color[k];
        return c;
    }
    case Color_Space::RGB: {
        Color c;
        for (int k = 0; k < 4; ++k) c[k] = blend_gamma(A.color[k], B.color[k], f);
        return c;
    }
    case Color_Space::HSV:
        return blend_hsv(A.color, B.color, f);
    case Color_Space::Constant:
        return A.color;
    case Color_Space::OKLab:
        return blend_oklab(A.color, B.color, f);
    }
    return {0, 0, 0, 0};
}

void sample_colors(const Color_Gradient& g, std::span<Color> out) {
    if (out.empty()) return;
    std::pmr::vector<Key> sorted = get_keys_sorted(g);
    const double step = out.size() > 1 ? 1.0 / double(out.size() - 1) : 0.0;
    double x = 0;
    for (Color& c : out) {
        c = sample_color(g, x, sorted);
        x += step;
    }
}

// ---------------------------------------------------------------------------
// Text form

bool from_string(Color_Gradient& g, std::string_view text) {
    std::vector<uint8_t> block;
    if (!base::base64_decode(text, &block)) return false;
    if (block.size() < 4) return false;
    const size_t n = load_u16(block.data() + 2);
    // The count is checked against the block: a short block would otherwise
    // be read past its end.
    if (block.size() < 4 + 10 * n) return false;
    // A colour space this version does not know is damage too: the byte
    // would name no blend.
    if (block[0] > uint8_t(Color_Space::OKLab)) return false;
    g.keys.clear();
    g.color_space = static_cast<Color_Space>(block[0]);
    for (size_t k = 0; k < n; ++k) {
        const uint8_t* p = block.data() + 4 + 10 * k;
        Key key;
        key.position = from_half(p);
        key.color = {from_half(p + 2), from_half(p + 4), from_half(p + 6), from_half(p + 8)};
        g.keys.push_back(key);
    }
    return true;
}

std::string to_string(const Color_Gradient& g) {
    size_t n = g.keys.size();
    if (n > MAX_TEXT_KEYS) {
        log_warn("gradient of %zu keys saved with its first %zu keys", n, MAX_TEXT_KEYS);
        n = MAX_TEXT_KEYS;
    }
    std::string block;
    block.reserve(4 + 10 * n);
    block += char(static_cast<uint8_t>(g.color_space));
    block += '\0';
    store_u16(block, uint16_t(n));
    for (size_t k = 0; k < n; ++k) {
        const Key& key = g.keys[k];
        store_u16(block, to_half(key.position));
        for (int c = 0; c < 4; ++c) store_u16(block, to_half(key.color[c]));
    }
    return base::base64_encode(block.data(), block.size());
}

void delete_color_gradient(Color_Gradient& g) {
    std::pmr::vector<Key>(g.keys.get_allocator()).swap(g.keys);
}

// ---------------------------------------------------------------------------
// Tagged form

void write_color_gradient(kse::Writer& w, const Color_Gradient& g) {
    kse::begin_object(w);
    kse::write_string(w, "color_space");
    kse::write_string(w, kse::enum_name(g.color_space));
    kse::write_string(w, "keys");
    kse::begin_array(w);
    for (const Key& k : g.keys) {
        kse::begin_object(w);
        kse::write_string(w, "position");
        kse::write_float(w, k.position);
        kse::write_string(w, "color");
        kse::write_float4(w, k.color.data());
        kse::end_container(w);
    }
    kse::end_container(w);
    kse::end_container(w);
}

namespace {

// Reads the elements of the "keys" array; false when the gradient is to be
// abandoned.
bool load_keys(kse::Reader& r, int64_t level, Color_Gradient& g) {
    for (;;) {
        kse::skip_to_level(r, level);
        kse::Value element = kse::read_value(r);
        if (element.is_end()) return true;
        if (!element.is(kse::Value_Kind::Object)) return false;
        Key key{};
        for (;;) {
            kse::skip_to_level(r, element.level);
            kse::Value name = kse::read_value(r);
            if (name.is_end()) break;
            if (!name.is(kse::Value_Kind::String)) return false;
            kse::Value v = kse::read_value(r);
            if (v.is_end()) break;
            const std::string_view n = name.as_string();
            if (n == "position") {
                if (!v.is(kse::Value_Kind::Float)) return false;
                key.position = v.floats[0];
            } else if (n == "color" || n == "value") {
                if (!v.is(kse::Value_Kind::Float4)) return false;
                std::memcpy(key.color.data(), v.floats, sizeof key.color);
            } else if (v.is_error()) {
                return false;
            }
        }
        g.keys.push_back(key);
    }
}

}  // namespace

void load_color_gradient(kse::Reader& r, int64_t level, Color_Gradient& g) {
    g.keys.clear();
    for (;;) {
        kse::skip_to_level(r, level);
        kse::Value name = kse::read_value(r);
        if (name.is_end() || !name.is(kse::Value_Kind::String)) return;
        kse::Value v = kse::read_value(r);
        const std::string_view n = name.as_string();
        if (n == "color_space") {
            if (!kse::enum_from_name(v, &g.color_space)) return;
        } else if (n == "keys") {
            if (!v.is(kse::Value_Kind::Array) || !load_keys(r, v.level, g)) return;
        } else if (v.is_error() || v.is_end()) {
            return;
        }
    }
}

// ---------------------------------------------------------------------------

std::pmr::vector<double> get_positions(const Color_Gradient& g) {
    std::pmr::vector<double> out(base::context_allocator());
    out.reserve(g.keys.size());
    for (const Key& k : g.keys) out.push_back(k.position);
    return out;
}

std::pmr::vector<Color> get_colors(const Color_Gradient& g) {
    std::pmr::vector<Color> out(base::context_allocator());
    out.reserve(g.keys.size());
    for (const Key& k : g.keys) out.push_back(k.color);
    return out;
}

void set_positions(Color_Gradient& g, std::span<const double> positions) {
    g.keys.resize(positions.size(), Key{});
    for (size_t i = 0; i < positions.size(); ++i) g.keys[i].position = positions[i];
}

void set_colors(Color_Gradient& g, std::span<const Color> colors) {
    g.keys.resize(colors.size(), Key{});
    for (size_t i = 0; i < colors.size(); ++i) g.keys[i].color = colors[i];
}

}  // namespace color_gradient
