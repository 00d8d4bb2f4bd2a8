#pragma once
// A one-line arithmetic expression evaluated to a number: numbers, + - * / %
// and power, parentheses, unary signs, named constants, variables supplied by
// the caller through a lookup callback, and a fixed set of functions. The
// parser evaluates while it reads; nothing is kept between calls.
#include <cstdint>
#include <optional>
#include <string_view>

namespace expr_lang {

enum class Token : uint8_t {
    Illegal = 0,
    Eof = 1,  // EOF is a macro of the C library
    Integer = 2,
    Float = 3,
    Ident = 4,
    Add = 5,
    Sub = 6,
    Mul = 7,
    Quo = 8,
    Rem = 9,
    Pow = 10,
    Comma = 11,
    Semicolon = 12,
    Colon = 13,  // never produced by the scanner
    Open_Paren = 14,
    Close_Paren = 15,
};

enum class Function : uint8_t {
    _invalid, rand, norm_rand, normal, gaussian, pass, abs, sqrt, cbrt, sin, cos, tan, asin, acos,
    atan, sinh, cosh, tanh, floor, ceil, round, trunc, ln, log, loge, log2, log10, exp, exp2,
    exp10, sign, saturate, step, inversesqrt, invsqrt, isqrt, min, max, pow, atan2, rand_range,
    norm_rand_args, clamp, lerp, mix, min3, max3,
};
inline constexpr int function_count = 47;

enum class Value_Tag : uint8_t { None = 0, F64 = 1, Function = 2 };

// What every sub-expression evaluates to: nothing, a number, or a function
// name that only a following call turns into a number.
struct Value {
    Value_Tag tag = Value_Tag::None;
    union {
        double f64;
        Function function;
    };

    Value() : f64(0) {}
    static Value none() { return Value(); }
    static Value number(double v) { Value r; r.tag = Value_Tag::F64; r.f64 = v; return r; }
    static Value of_function(Function f) { Value r; r.tag = Value_Tag::Function; r.function = f; return r; }
    bool is_f64() const { return tag == Value_Tag::F64; }
};

// Answers a variable name with a number (Value::number) or with no value for
// names it does not know. Names of functions and constants never reach it.
using Lookup_Proc = Value (*)(std::string_view name, void* lookup_data);

struct Evaluate_Result {
    std::optional<double> value;  // present exactly when ok is set
    bool ok = false;
    // The first problem met, empty on success. Lives in the calling thread's
    // temporary arena until base::temp_arena() is reset.
    std::string_view error;
};

// Fills the function tables. Runs once (later calls return at once); evaluate
// calls it too, so callers that evaluate before start-up still see the tables.
void init();

// Evaluates text. Use the value when ok is set, and 0 otherwise.
Evaluate_Result evaluate(std::string_view text, Lookup_Proc lookup = nullptr, void* lookup_data = nullptr);

// The most deeply nested operands (parentheses, calls and unary signs) an
// expression may hold; deeper texts fail with a message instead of
// exhausting the stack.
inline constexpr int max_nesting_depth = 128;

}  // namespace expr_lang
