#pragma once
// The built-in procedures behind the function tables. The random ones draw
// from the calling thread's context random generator.
namespace expr_lang {

// Nullary.
double builtin_rand();
double builtin_norm_rand();

// Unary.
double builtin_pass(double x);
double builtin_abs(double x);
double builtin_sqrt(double x);
double builtin_cbrt(double x);
double builtin_sin(double x);
double builtin_cos(double x);
double builtin_tan(double x);
double builtin_asin(double x);
double builtin_acos(double x);
double builtin_atan(double x);
double builtin_sinh(double x);
double builtin_cosh(double x);
double builtin_tanh(double x);
double builtin_floor(double x);
double builtin_ceil(double x);
double builtin_round(double x);
double builtin_trunc(double x);
double builtin_ln(double x);
double builtin_log(double x);
double builtin_loge(double x);
double builtin_log2(double x);
double builtin_log10(double x);
double builtin_exp(double x);
double builtin_exp2(double x);
double builtin_exp10(double x);
double builtin_sign(double x);
double builtin_saturate(double x);
double builtin_inversesqrt(double x);

// Binary.
double builtin_step(double edge, double x);
double builtin_min(double a, double b);
double builtin_max(double a, double b);
double builtin_pow(double a, double b);
double builtin_atan2(double y, double x);
double builtin_rand_range(double a, double b);
double builtin_norm_rand_args(double mean, double deviation);

// Ternary.
double builtin_clamp(double x, double lo, double hi);
double builtin_lerp(double a, double b, double t);
double builtin_min3(double a, double b, double c);
double builtin_max3(double a, double b, double c);

// The Ziggurat tables of the normal variate; filled by init().
void fill_normal_tables();

}  // namespace expr_lang
