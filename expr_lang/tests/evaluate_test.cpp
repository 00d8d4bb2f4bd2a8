#include <gtest/gtest.h>

#include <pthread.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "expr_lang/expr_lang.h"
#include "expr_lang/parser.h"

namespace {

using expr_lang::evaluate;
using expr_lang::Token;
using expr_lang::Value;

constexpr double pi = 3.141592653589793;

struct Value_Case {
    const char* text;
    double expected;
};

class ExprLangEvaluate : public ::testing::Test {
protected:
    void TearDown() override { base::temp_arena().reset(); }
};

TEST_F(ExprLangEvaluate, NumbersOperatorsAndCalls) {
    const Value_Case cases[] = {
        // Decimal commas only in texts without calls.
        {"1,5", 1.5},
        // A number that starts with the point; one the conversion cannot read is 0.
        {".5", 0.5},
        {".", 0},
        // Below the smallest double: 0; just inside the range: the number.
        {"1e-400", 0},
        {"100e-330", 0},
        {"0.01e310", 1e308},
        {"1e308", 1e308},
        {"1+.", 1},
        {"1+.e5", 1},
        {"max(1,5)", 5},
        {"2(3,4)", 6.8},
        // Operators: all associate to the left, the sign binds tightest.
        {"2^3^2", 64},
        {"2**3", 8},
        {"-2^2", 4},
        {"2^-1", 0.5},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3},
        {"24/4/3", 2},
        {"2*3^2", 18},
        {"1+2^3*2", 17},
        {"--3", 3},
        {"+-3", -3},
        {"-(2+3)", -5},
        // Remainder with the sign of the dividend.
        {"7 % -3", 1},
        {"-7 % 3", -1},
        {"5.5 % 2", 1.5},
        {"-7 % -3", -1},
        {"6 % 3", 0},
        // Calls and aliases.
        {"min(3)", 3},
        {"max(3)", 3},
        {"min(4, 2, 3)", 2},
        {"max(4, 7, 3)", 7},
        {"atan(1, 1)", pi / 4},
        {"mix(0, 10, 0.25)", 7.5},
        {"lerp(0, 10, 0.25)", 7.5},
        {"lerp(2, 4, 0.25)", 3.5},
        {"mix(2, 4, 0.25)", 3.5},
        {"step(0.5, 0.4)", 0},
        {"step(0.5, 0.5)", 1},
        {"invsqrt(4)", 0.5},
        {"isqrt(16)", 0.25},
        {"max(1, 2, )", 2},  // a trailing comma is allowed
        {"sqrt(4)(3)", 6},   // calls chain
        // Implicit products.
        {"2(3)", 6},
        {"pi(2)", 2 * pi},
        {"(2)(3)(4)", 24},
        // Numbers.
        {"0b101", 5},
        {"0x1F", 31},
        {"0o17", 15},
        {"0x_ff", 255},
        {"1_000", 1000},
        {".5", 0.5},
        {"1.", 1},
        {"1.5e3", 1500},
        {"25E-1", 2.5},
        {"1_0.2_5", 10.25},
        {"0X1F", 0},  // the integer conversion knows lower-case prefixes only
        {"18446744073709551616", 18446744073709551616.0},
        // What follows a complete expression is left alone.
        {"(1+2", 3},
        {"1 2", 1},
        {"3;4", 3},
        {"0b102", 2},
        // Constants.
        {"pi", pi},
        {"Pi", pi},
        {"PI", pi},
        {"tau", 2 * pi},
        {"Tau", 2 * pi},
        {"TAU", 2 * pi},
        {"phi", 1.618033988749895},
        {"Phi", 1.618033988749895},
        {"PHI", 1.618033988749895},
        {"e", 2.718281828459045},
        {"E", 2.718281828459045},
        {"\u03C0", pi},
        {"2*\u03C4", 4 * pi},
        {"\u03C6", 1.618033988749895},
        {"\u03D5", 1.618033988749895},
        // Names ending in a digit are calls too: their commas stay.
        {"atan2(1, 1)", pi / 4},
        {"atan2 (0, -1)", pi},
        {"min3(4, 2, 3)", 2},
        {"log10(1000)", 3},
        // A byte-order mark at the start is skipped; blanks of every kind.
        {"\xEF\xBB\xBF"
         "42",
         42},
        {"\t1 +\n2\r\v\f", 3},
        {"-0", 0},
    };
    for (const Value_Case& c : cases) {
        auto r = evaluate(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        ASSERT_TRUE(r.value.has_value()) << c.text;
        EXPECT_NEAR(*r.value, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.text;
        EXPECT_TRUE(r.error.empty()) << c.text;
    }
}

TEST_F(ExprLangEvaluate, NegativeZeroBecomesZero) {
    for (const char* text : {"-0", "0*-1", "-0.0", "-(0)"}) {
        auto r = evaluate(text);
        ASSERT_TRUE(r.ok && r.value) << text;
        EXPECT_FALSE(std::signbit(*r.value)) << text;
    }
}

struct Error_Case {
    std::string text;
    std::string error;
};

TEST_F(ExprLangEvaluate, ErrorMessages) {
    const Error_Case cases[] = {
        {std::string("\0", 1), "NUL character found"},
        {std::string("1+\0", 3), "NUL character found"},
        {"\xff", "invalid character found \xEF\xBF\xBD"},
        {"1+\xC0\x80", "invalid character found \xEF\xBF\xBD"},  // overlong
        {"1\xEF\xBB\xBF", "invalid BOM found"},
        {"$", "invalid token found $"},
        {"1+@", "invalid token found @"},
        {"1 $", "invalid token found $"},  // the lookahead is read
        {"\xE2\x82\xAC", "invalid token found \xE2\x82\xAC"},
        {"\xEF\xBF\xBD", "invalid token found \xEF\xBF\xBD"},  // a well-formed U+FFFD
        {"0b", "expected binary digits after prefix"},
        {"0B2", "expected binary digits after prefix"},
        {"0o", "expected octal digits after prefix"},
        {"0x", "expected hexadecimal digits after prefix"},
        {"0x_", "expected hexadecimal digits after prefix"},
        {"1e", "invalid number"},
        {"1e+", "invalid number"},
        {"2.5E-x", "invalid number"},
        {"1+.e", "invalid number"},
        {"1/0", "failed binary value calculation"},
        {"1%0", "failed binary value calculation"},
        {"1/-0", "failed binary value calculation"},
        {"-sin", "invalid value for unary operator -"},
        {"+x", "invalid value for unary operator +"},
        {"max(1,2,3,4,5,6,7,8,9)", "maximum number of arguments met for function call, maximum is 8"},
        {"max(1,2", "expected ), got "},
        {"max(1 2)", "expected ), got 2"},
        {"sin(1;", "expected ), got ;"},
        {"sin(cos)", "expected a number as function call argument"},
        {"sin(x)", "expected a number as function call argument"},
        {"sin(1, 2)", "invalid function used 'sin' with 2 arguments"},
        {"sin()", "invalid function used 'sin' with 0 arguments"},
        {"sqrt()", "invalid function used 'sqrt' with 0 arguments"},
        {"pow(1)", "invalid function used 'pow' with 1 argument"},
        {"min(1, 2, 3, 4)", "invalid function used 'min' with 4 arguments"},
        {"clamp(1,2,3,4,5,6,7,8)", "invalid function used 'clamp' with 8 arguments"},
        {"rand(1, 2, 3)", "invalid function used 'rand' with 3 arguments"},
        {"x(2)", "invalid use of call"},
        {"pi(1, 2)", "invalid use of call"},
        {"2()", "invalid use of call"},
        {"sqrt(-1)", "invalid expression"},
        {"ln(0)", "invalid expression"},
        {"1e308*10", "invalid expression"},
        {"1e309", "invalid expression"},
        {"-1_000e400", "invalid expression"},
        {"0.01e311", "invalid expression"},
        {std::string(400, '9'), "invalid expression"},
        {"sin", "invalid expression"},
        {"x", "invalid expression"},
        {"ee", "invalid expression"},
        {"", "invalid expression"},
        {"   ", "invalid expression"},
        {"1+", "invalid expression"},
        {")", "invalid expression"},
        // Two problems: the first one's message.
        {"0x + 1/0", "expected hexadecimal digits after prefix"},
        {"1/0 + sin(1, 2)", "failed binary value calculation"},
        {"sin(1, 2) + 1/0", "invalid function used 'sin' with 2 arguments"},
    };
    for (const Error_Case& c : cases) {
        auto r = evaluate(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_FALSE(r.value.has_value()) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

// A finite number computed after a problem is no result: the problem is reported.
TEST_F(ExprLangEvaluate, ErrorsPastAFiniteNumberFail) {
    for (const char* text : {"max(1,2", "sin(cos)", "max(1,2,3,4,5,6,7,8,9)"}) {
        auto r = evaluate(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_FALSE(r.value) << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

struct Variables {
    std::vector<std::string> asked;
};

Value lookup_variable(std::string_view name, void* data) {
    auto* vars = static_cast<Variables*>(data);
    vars->asked.emplace_back(name);
    if (name == "a.x") return Value::number(2);
    if (name == "v[2]") return Value::number(3);
    if (name == "ins.0") return Value::number(4);
    if (name == "ee") return Value::number(5);
    if (name == "t_1") return Value::number(0.25);
    if (name == "bad") return Value::of_function(static_cast<expr_lang::Function>(200));
    return Value::none();
}

TEST_F(ExprLangEvaluate, VariablesComeFromTheLookup) {
    const Value_Case cases[] = {
        {"a.x", 2},
        {"v[2] * ins.0", 12},
        {"ee", 5},
        {"sin(t_1 * tau)", 1},
        {"a.x(3)", 6},
        {"-a.x", -2},
        {"max(a.x, v[2])", 3},
        {"e", 2.718281828459045},  // a constant, never asked for
    };
    for (const Value_Case& c : cases) {
        Variables vars;
        auto r = evaluate(c.text, lookup_variable, &vars);
        ASSERT_TRUE(r.ok && r.value) << c.text << ": " << r.error;
        EXPECT_NEAR(*r.value, c.expected, 1e-12) << c.text;
    }

    Variables vars;
    auto r = evaluate("pi + sin(e) + unknown", lookup_variable, &vars);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "invalid expression");
    // Functions and constants shadow variables: only the unknown name was asked.
    EXPECT_EQ(vars.asked, std::vector<std::string>{"unknown"});

    // A lookup cannot smuggle in a function value.
    EXPECT_EQ(evaluate("bad(1)", lookup_variable, &vars).error, "invalid use of call");

    // Without a lookup, every variable is unknown.
    EXPECT_EQ(evaluate("a.x").error, "invalid expression");
}

TEST_F(ExprLangEvaluate, ScannerTokens) {
    struct Expected {
        Token tok;
        const char* lit;
    };
    const Expected expected[] = {
        {Token::Ident, "a.x"},     {Token::Ident, "ins.0"},      {Token::Ident, "v[2]"},
        {Token::Integer, "0x1F"},  {Token::Float, "1.5e3"},      {Token::Float, ".5"},
        {Token::Integer, "1_000"}, {Token::Pow, "**"},           {Token::Pow, "^"},
        {Token::Mul, "*"},         {Token::Quo, "/"},            {Token::Rem, "%"},
        {Token::Add, "+"},         {Token::Sub, "-"},            {Token::Comma, ","},
        {Token::Semicolon, ";"},   {Token::Open_Paren, "("},     {Token::Close_Paren, ")"},
        {Token::Eof, ""},
    };
    expr_lang::Parser p;
    p.src = "a.x ins.0 v[2] 0x1F 1.5e3 .5 1_000 ** ^ * / % + - , ; ( )";
    expr_lang::advance_rune(p);
    expr_lang::scan_token(p);
    for (const Expected& e : expected) {
        auto t = expr_lang::scan_token(p);
        EXPECT_EQ(t.tok, e.tok) << e.lit;
        EXPECT_EQ(t.lit, e.lit);
    }
    EXPECT_EQ(p.error_count, 0);
}

// Nesting is bounded: deep texts fail with a message instead of overflowing the stack.
TEST_F(ExprLangEvaluate, NestingDepthIsBounded) {
    const int deep = 200000;
    const std::string depth_error = "maximum nesting depth met for expression, maximum is " +
                                    std::to_string(expr_lang::max_nesting_depth);
    const std::string texts[] = {
        std::string(deep, '(') + "1" + std::string(deep, ')'),
        std::string(deep, '-') + "1",
        [&] {
            std::string s;
            for (int i = 0; i < deep; i++) s += "sin(";
            return s + "1" + std::string(deep, ')');
        }(),
        [&] {
            std::string s;
            for (int i = 0; i < deep; i++) s += "1+(";
            return s + "1";
        }(),
        std::string(deep, '(') + "1",
    };
    for (const std::string& text : texts) {
        auto r = evaluate(text);
        EXPECT_FALSE(r.ok) << text.substr(0, 10);
        EXPECT_EQ(r.error, depth_error) << text.substr(0, 10);
    }

    // Just inside the bound: each parenthesis and the innermost number take one level.
    const int fits = expr_lang::max_nesting_depth - 1;
    auto inside = evaluate(std::string(fits, '(') + "7" + std::string(fits, ')'));
    ASSERT_TRUE(inside.ok) << inside.error;
    EXPECT_EQ(*inside.value, 7);
    auto over = evaluate(std::string(fits + 1, '(') + "7" + std::string(fits + 1, ')'));
    EXPECT_EQ(over.error, depth_error);
}

// The deepest nesting the bound admits, in its most stack-hungry form (calls
// whose arguments open parentheses), fits a 2 MiB thread stack.
void* evaluate_deepest(void* out) {
    std::string text;
    for (int i = 0; i < expr_lang::max_nesting_depth; i++) text += i % 2 ? "max(1, 1+(" : "-sin(";
    text += "1";
    *static_cast<std::string*>(out) = std::string(evaluate(text).error);
    base::temp_arena().reset();
    return nullptr;
}

TEST_F(ExprLangEvaluate, DeepestNestingFitsASmallThreadStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 2 << 20);
    std::string error;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, evaluate_deepest, &error), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(error, "maximum nesting depth met for expression, maximum is " +
                         std::to_string(expr_lang::max_nesting_depth));
}

// The error count saturates: a text with more problems than the count holds
// must still fail rather than wrap around to "no errors".
TEST_F(ExprLangEvaluate, ManyErrorsStillFail) {
    std::string text;
    for (int i = 0; i < 70000; i++) text += "0x+";
    text += "0";
    auto r = evaluate(text);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "expected hexadecimal digits after prefix");
}

TEST_F(ExprLangEvaluate, ErrorTextLivesInTheTemporaryArena) {
    size_t before = base::temp_arena().used();
    auto r = evaluate("sin(1, 2)");
    EXPECT_GT(base::temp_arena().used(), before);
    EXPECT_EQ(r.error, "invalid function used 'sin' with 2 arguments");
}

}  // namespace
