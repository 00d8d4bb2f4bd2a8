// Evaluation of built-in function calls whose arguments are all constant.
#include <cmath>
#include <vector>

#include "kri/ksl/ir_expression.h"
#include "kri/ksl/reporter.h"

namespace ksl {

namespace {

struct Fold {
    Compilation& c;
    Position position;
    // Reports a domain error at the call and answers false.
    bool refuse(const char* message) {
        reporter_report_diagnostic(*c.reporter, Diagnostic_Severity::ERROR, position.offset, "%s", message);
        return false;
    }
};

using Evaluator = bool (*)(Fold&, double x, double y, double z, double* out);

#define KSL_EVAL(name, body)                                        \
    bool name(Fold& f, double x, double y, double z, double* out) { \
        (void)f, (void)x, (void)y, (void)z;                         \
        body;                                                       \
        return true;                                                \
    }

KSL_EVAL(eval_radians, *out = x * 0.017453292519943295)
KSL_EVAL(eval_degrees, *out = x * 57.29577951308232)
KSL_EVAL(eval_sin, *out = std::sin(x))
KSL_EVAL(eval_cos, *out = std::cos(x))
KSL_EVAL(eval_tan, *out = std::sin(x) / std::cos(x))
KSL_EVAL(eval_asin, if (std::fabs(x) > 1) return f.refuse("Cannot call 'asin' with 'abs(x) > 1'"); *out = std::asin(x))
KSL_EVAL(eval_acos, if (std::fabs(x) > 1) return f.refuse("Cannot call 'acos' with 'abs(x) > 1'"); *out = std::acos(x))
KSL_EVAL(eval_atan2, if (x == 0 && y == 0) return f.refuse("Cannot call 'atan' with 'x == 0 && y == 0'");
         *out = std::atan2(x, y))
KSL_EVAL(eval_atan1, *out = std::atan2(x, 1.0))
KSL_EVAL(eval_sinh, *out = (std::exp(x) - std::exp(-x)) / 2)
KSL_EVAL(eval_cosh, *out = (std::exp(x) + std::exp(-x)) / 2)
KSL_EVAL(eval_tanh, *out = std::tanh(x))
KSL_EVAL(eval_asinh, *out = std::asinh(x))
KSL_EVAL(eval_acosh, *out = x == 1 ? 0.0 : (x < 1 || std::isnan(x)) ? NAN : std::acosh(x))
KSL_EVAL(eval_atanh, *out = x == 1                                ? INFINITY
                            : x == -1                             ? -INFINITY
                            : (std::fabs(x) > 1 || std::isnan(x)) ? NAN
                                                                  : std::atanh(x))
KSL_EVAL(eval_pow, if (x < 0) return f.refuse("Cannot call 'pow' with 'x < 0'");
         if (x == 0 && y <= 0) return f.refuse("Cannot call 'pow' with 'x == 0 && y <= 0'"); *out = std::pow(x, y))
KSL_EVAL(eval_exp, *out = std::exp(x))
KSL_EVAL(eval_log, if (x <= 0) return f.refuse("Cannot call 'log' with 'x <= 0'"); *out = std::log(x))
KSL_EVAL(eval_log2, if (x <= 0) return f.refuse("Cannot call 'log2' with 'x <= 0'");
         *out = std::log(x) / 0.6931471805599453)
KSL_EVAL(eval_sqrt, if (x < 0) return f.refuse("Cannot call 'sqrt' with 'x < 0'"); *out = std::sqrt(x))
KSL_EVAL(eval_inversesqrt, if (x <= 0) return f.refuse("Cannot call 'inversesqrt' with 'x <= 0'");
         *out = 1 / std::sqrt(x))
KSL_EVAL(eval_abs, *out = std::fabs(x))
KSL_EVAL(eval_sign, if (std::isnan(x)) return f.refuse("Cannot call 'sign' with 'x == NaN || x == Inf'");
         *out = x > 0   ? 1.0
                : x < 0 ? -1.0
                        : 0.0)
KSL_EVAL(eval_floor, *out = std::floor(x))
KSL_EVAL(eval_trunc, *out = std::trunc(x))
KSL_EVAL(eval_round, *out = std::round(x))
KSL_EVAL(eval_roundeven, *out = x - std::remainder(x, 1.0))
KSL_EVAL(eval_ceil, *out = std::ceil(x))
KSL_EVAL(eval_fract, *out = x - std::floor(x))
KSL_EVAL(eval_mod, if (x == y) return f.refuse("Cannot call 'mod' with 'x == y'"); *out = x - y * std::floor(x / y))
KSL_EVAL(eval_min, *out = x < y ? x : y)
KSL_EVAL(eval_max, *out = x > y ? x : y)
KSL_EVAL(eval_clamp, if (y > z) return f.refuse("Cannot call 'clamp' with 'minVal > maxVal'");
         *out = (x < y || std::isnan(x)) ? y
                : x > z                  ? z
                                         : x)
KSL_EVAL(eval_mix, *out = y * z + (1 - z) * x)
KSL_EVAL(eval_step, *out = y < x ? 0.0 : 1.0)
KSL_EVAL(eval_smoothstep, if (x >= y) return f.refuse("Cannot call 'smoothstep' with 'edge0 >= edge1'");
         double t = (z - x) / (y - x); t = t < 0   ? 0
                                           : t > 1 ? 1
                                                   : t;
         *out = t * t * (3 - 2 * t))
KSL_EVAL(eval_fma, *out = x * y + z)
KSL_EVAL(eval_ldexp, if (y > 128) return f.refuse("Cannot call 'ldexp' with 'exp > 128'"); *out = x * std::pow(2.0, y))

#undef KSL_EVAL

Evaluator evaluator_of(Intrinsic intrinsic, size_t arguments) {
    switch (intrinsic) {
    case Intrinsic::RADIANS: return eval_radians;
    case Intrinsic::DEGREES: return eval_degrees;
    case Intrinsic::SIN: return eval_sin;
    case Intrinsic::COS: return eval_cos;
    case Intrinsic::TAN: return eval_tan;
    case Intrinsic::ASIN: return eval_asin;
    case Intrinsic::ACOS: return eval_acos;
    case Intrinsic::ATAN: return arguments == 2 ? eval_atan2 : eval_atan1;
    case Intrinsic::SINH: return eval_sinh;
    case Intrinsic::COSH: return eval_cosh;
    case Intrinsic::TANH: return eval_tanh;
    case Intrinsic::ASINH: return eval_asinh;
    case Intrinsic::ACOSH: return eval_acosh;
    case Intrinsic::ATANH: return eval_atanh;
    case Intrinsic::POW: return eval_pow;
    case Intrinsic::EXP: return eval_exp;
    case Intrinsic::LOG: return eval_log;
    case Intrinsic::LOG2: return eval_log2;
    case Intrinsic::SQRT: return eval_sqrt;
    case Intrinsic::INVERSESQRT: return eval_inversesqrt;
    case Intrinsic::ABS: return eval_abs;
    case Intrinsic::SIGN: return eval_sign;
    case Intrinsic::FLOOR: return eval_floor;
    case Intrinsic::TRUNC: return eval_trunc;
    case Intrinsic::ROUND: return eval_round;
    case Intrinsic::ROUNDEVEN: return eval_roundeven;
    case Intrinsic::CEIL: return eval_ceil;
    case Intrinsic::FRACT: return eval_fract;
    case Intrinsic::MOD: return eval_mod;
    case Intrinsic::MIN: return eval_min;
    case Intrinsic::MAX: return eval_max;
    case Intrinsic::CLAMP: return eval_clamp;
    case Intrinsic::MIX: return eval_mix;
    case Intrinsic::STEP: return eval_step;
    case Intrinsic::SMOOTHSTEP: return eval_smoothstep;
    case Intrinsic::FMA: return eval_fma;
    case Intrinsic::LDEXP: return eval_ldexp;
    default: return nullptr;
    }
}

bool is_number(Number_Kind k) {
    return k == Number_Kind::FLOAT || k == Number_Kind::HALF || k == Number_Kind::SIGNED || k == Number_Kind::UNSIGNED;
}

// Evaluates a call component by component: a scalar argument gives its one
// value to every component. nullptr when a value is missing or refused.
Expression* eval_components(Compilation& c, Position position, const std::vector<Expression*>& constants, size_t count,
                            Type* return_type, Evaluator evaluate) {
    const Number_Kind kind = return_type->component_type()->number_kind();
    const int64_t slots = return_type->slot_count();
    if (slots < 1 || slots > 16) return nullptr;
    Fold fold{c, position};
    const bool integral = kind == Number_Kind::SIGNED || kind == Number_Kind::UNSIGNED;
    std::vector<double> values;
    for (int64_t i = 0; i < slots; ++i) {
        double v[3] = {0, 0, 0};
        for (size_t j = 0; j < count && j < constants.size(); ++j) {
            const Expression* r = constants[j];
            if (!r->constant_fn(r, r->type->is_scalar() ? 0 : i, &v[j])) return nullptr;
        }
        double out = 0;
        if (!evaluate(fold, v[0], v[1], v[2], &out)) return nullptr;
        values.push_back(integral ? std::trunc(out) : out);
    }
    return expression_constructor_compound_make_constants(c, position, return_type, values);
}

Expression* eval1(Compilation& c, Position position, const std::vector<Expression*>& constants, Type* return_type,
                  Evaluator evaluate) {
    return eval_components(c, position, constants, 1, return_type, evaluate);
}
Expression* eval2(Compilation& c, Position position, const std::vector<Expression*>& constants, Type* return_type,
                  Evaluator evaluate) {
    return eval_components(c, position, constants, 2, return_type, evaluate);
}
Expression* eval3(Compilation& c, Position position, const std::vector<Expression*>& constants, Type* return_type,
                  Evaluator evaluate) {
    return eval_components(c, position, constants, 3, return_type, evaluate);
}

}  // namespace

Expression* fold_intrinsic(Compilation& c, Position position, const Function_Declaration* function,
                           const std::vector<Expression*>& arguments, Type* return_type) {
    if (arguments.empty() || arguments.size() > 3) return nullptr;
    std::vector<Expression*> constants;
    for (Expression* a : arguments) {
        Expression* r = expression_resolve_const(a);
        if (!r || !expression_is_constant(r) || !r->constant_fn) return nullptr;
        constants.push_back(r);
    }
    const Evaluator evaluate = evaluator_of(function->intrinsic, arguments.size());
    if (!evaluate) return nullptr;
    // The all-boolean mix selects between booleans; it stays a call.
    const Number_Kind kind = return_type->component_type()->number_kind();
    if (!is_number(arguments[0]->type->component_type()->number_kind()) || !is_number(kind)) return nullptr;
    switch (constants.size()) {
    case 1: return eval1(c, position, constants, return_type, evaluate);
    case 2: return eval2(c, position, constants, return_type, evaluate);
    default: return eval3(c, position, constants, return_type, evaluate);
    }
}

}  // namespace ksl
