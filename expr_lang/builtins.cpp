#include "expr_lang/builtins.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "base/context_random.h"

namespace expr_lang {
namespace {

constexpr double two_to_minus_53 = 1.0 / 9007199254740992.0;
constexpr uint64_t low_53_bits = (uint64_t(1) << 53) - 1;

// Uniform in (0, 1]: the logarithms of the normal tail must not see 0.
double uniform_open_zero() {
    return double((base::context_random_u64() & low_53_bits) + 1) * two_to_minus_53;
}

// Marsaglia and Tsang's Ziggurat for the standard normal distribution, 128
// boxes over 32-bit signed draws.
constexpr int ziggurat_boxes = 128;
constexpr double ziggurat_r = 3.442619855899;
uint32_t zig_k[ziggurat_boxes];
double zig_w[ziggurat_boxes];
double zig_f[ziggurat_boxes];

int32_t draw_i32() { return static_cast<int32_t>(static_cast<uint32_t>(base::context_random_u64())); }

double magnitude_i32(int32_t v) { return std::fabs(double(v)); }

}  // namespace

void fill_normal_tables() {
    const double m1 = 2147483648.0;
    const double vn = 9.91256303526217e-3;
    double dn = ziggurat_r, tn = dn;
    const double q = vn / std::exp(-0.5 * dn * dn);
    zig_k[0] = static_cast<uint32_t>((dn / q) * m1);
    zig_k[1] = 0;
    zig_w[0] = q / m1;
    zig_w[ziggurat_boxes - 1] = dn / m1;
    zig_f[0] = 1.0;
    zig_f[ziggurat_boxes - 1] = std::exp(-0.5 * dn * dn);
    for (int i = ziggurat_boxes - 2; i >= 1; i--) {
        dn = std::sqrt(-2.0 * std::log(vn / dn + std::exp(-0.5 * dn * dn)));
        zig_k[i + 1] = static_cast<uint32_t>((dn / tn) * m1);
        tn = dn;
        zig_f[i] = std::exp(-0.5 * dn * dn);
        zig_w[i] = dn / m1;
    }
}

double builtin_rand() { return double(base::context_random_u64() & low_53_bits) * two_to_minus_53; }

double builtin_norm_rand() {
    for (;;) {
        int32_t hz = draw_i32();
        int iz = hz & (ziggurat_boxes - 1);
        double x = double(hz) * zig_w[iz];
        if (magnitude_i32(hz) < double(zig_k[iz])) return x;
        if (iz == 0) {
            // The tail beyond r.
            double y;
            do {
                x = -std::log(uniform_open_zero()) / ziggurat_r;
                y = -std::log(uniform_open_zero());
            } while (y + y < x * x);
            return hz > 0 ? ziggurat_r + x : -ziggurat_r - x;
        }
        if (zig_f[iz] + uniform_open_zero() * (zig_f[iz - 1] - zig_f[iz]) < std::exp(-0.5 * x * x)) return x;
    }
}

double builtin_pass(double x) { return x; }
double builtin_abs(double x) { return std::fabs(x); }
double builtin_sqrt(double x) { return std::sqrt(x); }
// A real cube root: defined for negative numbers too (cbrt(-8) is -2), which
// a power of 1/3 is not.
double builtin_cbrt(double x) { return std::cbrt(x); }
double builtin_sin(double x) { return std::sin(x); }
double builtin_cos(double x) { return std::cos(x); }
double builtin_tan(double x) { return std::sin(x) / std::cos(x); }
double builtin_asin(double x) { return std::asin(x); }
double builtin_acos(double x) { return std::acos(x); }
double builtin_atan(double x) { return std::atan2(x, 1.0); }
double builtin_sinh(double x) { return std::copysign(std::fabs((std::exp(x) - std::exp(-x)) / 2.0), x); }
double builtin_cosh(double x) { return (std::exp(x) + std::exp(-x)) / 2.0; }
double builtin_tanh(double x) { return std::tanh(x); }
double builtin_floor(double x) { return std::floor(x); }
double builtin_ceil(double x) { return std::ceil(x); }
double builtin_round(double x) { return std::round(x); }
double builtin_trunc(double x) { return std::trunc(x); }
double builtin_ln(double x) { return std::log(x); }
double builtin_log(double x) { return std::log(x); }
double builtin_loge(double x) { return std::log(x); }
double builtin_log2(double x) { return std::log(x) / 0.6931471805599453; }
double builtin_log10(double x) { return std::log(x) / 2.302585092994046; }
double builtin_exp(double x) { return std::exp(x); }
double builtin_exp2(double x) { return std::exp2(x); }
double builtin_exp10(double x) { return std::pow(10.0, x); }
double builtin_sign(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }
double builtin_saturate(double x) { return !(x > 0) ? 0.0 : x > 1 ? 1.0 : x; }
double builtin_inversesqrt(double x) { return std::pow(x, -0.5); }

double builtin_step(double edge, double x) { return x < edge ? 0.0 : 1.0; }
double builtin_min(double a, double b) { return (b < a || std::isnan(a)) ? b : a; }
double builtin_max(double a, double b) { return (b > a || std::isnan(a)) ? b : a; }
double builtin_pow(double a, double b) { return std::pow(a, b); }
double builtin_atan2(double y, double x) { return std::atan2(y, x); }

double builtin_rand_range(double a, double b) {
    double u = builtin_rand();
    double r = (b - a) * u + a;
    // Rounding can carry (b - a)·u + a up to b; it is held below b at
    // b·(1 - 2^-52). For b of zero or below that value would not lie below
    // b, and the neighbour below b is taken instead; a range given from its
    // upper end (a > b) is not touched.
    if (a < b && r >= b) r = builtin_max(a, b > 0 ? b * (1 - 0x1p-52) : std::nextafter(b, -INFINITY));
    return r;
}

double builtin_norm_rand_args(double mean, double deviation) { return mean + deviation * builtin_norm_rand(); }

double builtin_clamp(double x, double lo, double hi) { return builtin_min(builtin_max(x, lo), hi); }
double builtin_lerp(double a, double b, double t) { return a * t + b * (1.0 - t); }
double builtin_min3(double a, double b, double c) { return builtin_min(builtin_min(a, b), c); }
double builtin_max3(double a, double b, double c) { return builtin_max(builtin_max(a, b), c); }

}  // namespace expr_lang
