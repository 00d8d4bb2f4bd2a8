#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "base/context_random.h"
#include "expr_lang/builtins.h"
#include "expr_lang/expr_lang.h"
#include "expr_lang/function_tables.h"

namespace {

using expr_lang::Function;

class ExprLangBuiltins : public ::testing::Test {
protected:
    void SetUp() override { expr_lang::init(); }
    void TearDown() override { base::temp_arena().reset(); }
};

double eval(const std::string& text) {
    auto r = expr_lang::evaluate(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.error;
    return r.value.value_or(NAN);
}

// A generator that hands out a fixed list of 64-bit values, little-endian.
struct Fixed_Sequence {
    std::vector<uint64_t> values;
    size_t next = 0;
    static void fill(void* data, void* bytes, size_t size) {
        auto* self = static_cast<Fixed_Sequence*>(data);
        auto* out = static_cast<unsigned char*>(bytes);
        for (size_t i = 0; i < size; i += 8) {
            uint64_t v = self->values[self->next++ % self->values.size()];
            for (size_t k = 0; k < 8 && i + k < size; k++) out[i + k] = static_cast<unsigned char>(v >> (8 * k));
        }
    }
};

// A seeded, reproducible stream (splitmix64) for the statistical checks.
struct Seeded {
    uint64_t state;
    static void fill(void* data, void* bytes, size_t size) {
        auto* self = static_cast<Seeded*>(data);
        auto* out = static_cast<unsigned char*>(bytes);
        for (size_t i = 0; i < size; i += 8) {
            uint64_t z = (self->state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            for (size_t k = 0; k < 8 && i + k < size; k++) out[i + k] = static_cast<unsigned char>(z >> (8 * k));
        }
    }
};

TEST_F(ExprLangBuiltins, TablesHoldExactlyTheVocabulary) {
    const std::set<std::string> expected[4] = {
        {"rand", "norm_rand"},
        {"pass", "abs", "sqrt", "cbrt", "sin", "cos", "tan", "asin", "acos", "atan", "sinh", "cosh", "tanh",
         "floor", "ceil", "round", "trunc", "ln", "log", "loge", "log2", "log10", "exp", "exp2", "exp10",
         "sign", "saturate", "inversesqrt"},
        {"step", "min", "max", "pow", "atan2", "rand_range", "norm_rand_args"},
        {"clamp", "lerp", "min3", "max3"},
    };
    std::set<std::string> filled[4];
    for (int i = 0; i < expr_lang::function_count; i++) {
        if (expr_lang::nullary_procs[i]) filled[0].insert(expr_lang::function_names[i]);
        if (expr_lang::unary_procs[i]) filled[1].insert(expr_lang::function_names[i]);
        if (expr_lang::binary_procs[i]) filled[2].insert(expr_lang::function_names[i]);
        if (expr_lang::ternary_procs[i]) filled[3].insert(expr_lang::function_names[i]);
    }
    for (int n = 0; n < 4; n++) EXPECT_EQ(filled[n], expected[n]) << n << " arguments";

    EXPECT_STREQ(expr_lang::function_name(Function::_invalid), "_invalid");
    EXPECT_STREQ(expr_lang::function_name(Function::max3), "max3");
    EXPECT_FALSE(expr_lang::function_from_name("_invalid"));
    EXPECT_FALSE(expr_lang::function_from_name("Sin"));
    EXPECT_EQ(expr_lang::function_from_name("norm_rand_args"), Function::norm_rand_args);
}

TEST_F(ExprLangBuiltins, AliasTable) {
    struct Alias {
        int n;
        Function from, to;
    };
    const Alias aliases[] = {
        {0, Function::normal, Function::norm_rand},     {0, Function::gaussian, Function::norm_rand},
        {1, Function::invsqrt, Function::inversesqrt},  {1, Function::isqrt, Function::inversesqrt},
        {1, Function::min, Function::pass},             {1, Function::max, Function::pass},
        {2, Function::rand, Function::rand_range},      {2, Function::norm_rand, Function::norm_rand_args},
        {2, Function::normal, Function::norm_rand_args}, {2, Function::gaussian, Function::norm_rand_args},
        {2, Function::atan, Function::atan2},           {3, Function::min, Function::min3},
        {3, Function::max, Function::max3},             {3, Function::mix, Function::lerp},
    };
    int cells = 0;
    for (int n = 0; n <= expr_lang::max_call_arguments; n++)
        for (int f = 0; f < expr_lang::function_count; f++)
            if (expr_lang::arity_aliases[n][f] != Function::_invalid) cells++;
    EXPECT_EQ(cells, int(std::size(aliases)));
    for (const Alias& a : aliases)
        EXPECT_EQ(expr_lang::arity_aliases[a.n][int(a.from)], a.to) << expr_lang::function_name(a.from) << " " << a.n;
}

TEST_F(ExprLangBuiltins, OneArgumentFormulas) {
    struct Case {
        const char* name;
        double (*reference)(double);
    };
    const Case cases[] = {
        {"pass", [](double x) { return x; }},
        {"abs", [](double x) { return std::fabs(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }},
        {"cbrt", [](double x) { return std::cbrt(x); }},
        {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"atan", [](double x) { return std::atan(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
        {"floor", [](double x) { return std::floor(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},
        {"round", [](double x) { return std::round(x); }},
        {"trunc", [](double x) { return std::trunc(x); }},
        {"ln", [](double x) { return std::log(x); }},
        {"log", [](double x) { return std::log(x); }},
        {"loge", [](double x) { return std::log(x); }},
        {"log2", [](double x) { return std::log2(x); }},
        {"log10", [](double x) { return std::log10(x); }},
        {"exp", [](double x) { return std::exp(x); }},
        {"exp2", [](double x) { return std::exp2(x); }},
        {"exp10", [](double x) { return std::pow(10.0, x); }},
        {"sign", [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }},
        {"saturate", [](double x) { return std::fmin(std::fmax(x, 0.0), 1.0); }},
        {"inversesqrt", [](double x) { return 1.0 / std::sqrt(x); }},
        {"invsqrt", [](double x) { return 1.0 / std::sqrt(x); }},
        {"isqrt", [](double x) { return 1.0 / std::sqrt(x); }},
        {"min", [](double x) { return x; }},
        {"max", [](double x) { return x; }},
    };
    const double inputs[] = {-2.5, -1, -0.5, -0.25, 0, 0.25, 0.5, 0.75, 1, 2.5, 3.7};
    for (const Case& c : cases) {
        for (double x : inputs) {
            double want = c.reference(x);
            std::string text = std::string(c.name) + "(" + std::to_string(x) + ")";
            auto r = expr_lang::evaluate(text);
            if (!std::isfinite(want)) {
                EXPECT_FALSE(r.ok) << text;
                continue;
            }
            ASSERT_TRUE(r.ok) << text << ": " << r.error;
            EXPECT_NEAR(*r.value, want == 0 ? 0.0 : want, 1e-12 * std::max(1.0, std::fabs(want))) << text;
        }
    }
}

TEST_F(ExprLangBuiltins, OneArgumentEdges) {
    EXPECT_EQ(eval("round(2.5)"), 3);
    EXPECT_EQ(eval("round(-2.5)"), -3);
    EXPECT_EQ(eval("round(0.49999999999999994)"), 0);
    EXPECT_NEAR(eval("cbrt(27)"), 3, 1e-12);
    EXPECT_NEAR(eval("cbrt(-8)"), -2, 1e-12);
    EXPECT_NEAR(eval("sinh(-2)"), -3.626860407847019, 1e-12);
    EXPECT_EQ(eval("sign(-0.0001)"), -1);
    EXPECT_EQ(eval("saturate(1.5)"), 1);
    EXPECT_EQ(eval("saturate(-3)"), 0);
    // NaN arguments: sign and saturate give 0, the min and max rules take the other side.
    EXPECT_EQ(eval("sign(sqrt(-1))"), 0);
    EXPECT_EQ(eval("saturate(sqrt(-1))"), 0);
    EXPECT_EQ(eval("min(sqrt(-1), 2)"), 2);
    EXPECT_EQ(eval("max(sqrt(-1), 2)"), 2);
    EXPECT_EQ(eval("min(2, sqrt(-1))"), 2);
    EXPECT_EQ(eval("clamp(sqrt(-1), 1, 3)"), 1);
    EXPECT_EQ(eval("min3(sqrt(-1), 5, 4)"), 4);
    EXPECT_NEAR(eval("atan(1)"), std::atan2(1.0, 1.0), 1e-15);
    EXPECT_NEAR(eval("log2(8)"), 3, 1e-15);
}

TEST_F(ExprLangBuiltins, TwoAndThreeArgumentFormulas) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"step(1, 0.999)", 0},
        {"step(1, 1)", 1},
        {"step(-1, 5)", 1},
        {"min(2, -3)", -3},
        {"max(2, -3)", 2},
        {"pow(2, 10)", 1024},
        {"pow(9, 0.5)", 3},
        {"atan2(1, 0)", 3.141592653589793 / 2},
        {"atan2(-1, -1)", -3 * 3.141592653589793 / 4},
        {"atan(-1, 0)", -3.141592653589793 / 2},
        {"clamp(5, 0, 3)", 3},
        {"clamp(-5, 0, 3)", 0},
        {"clamp(2, 0, 3)", 2},
        {"clamp(2, 3, 1)", 1},  // raised to lo, then lowered to hi
        {"lerp(1, 3, 1)", 1},
        {"lerp(1, 3, 0)", 3},
        {"lerp(10, 20, 0.1)", 19},
        {"min3(3, 1, 2)", 1},
        {"max3(3, 1, 2)", 3},
        {"max(1, 9, 4)", 9},
    };
    for (const Case& c : cases) EXPECT_NEAR(eval(c.text), c.expected, 1e-12) << c.text;
}

TEST_F(ExprLangBuiltins, UniformRandomFromLow53Bits) {
    Fixed_Sequence seq{{0, ~uint64_t(0), uint64_t(1) << 52, (uint64_t(0xABC) << 53) | 1}};
    base::Scoped_Random_Generator scoped({Fixed_Sequence::fill, &seq});
    EXPECT_EQ(eval("rand()"), 0);
    EXPECT_EQ(eval("rand()"), (9007199254740992.0 - 1) / 9007199254740992.0);
    EXPECT_EQ(eval("rand()"), 0.5);
    EXPECT_EQ(eval("rand()"), 1.0 / 9007199254740992.0);  // the high bits are dropped

    seq.next = 2;  // u = 0.5
    EXPECT_EQ(eval("rand(2, 4)"), 3);
    seq.next = 2;
    EXPECT_EQ(eval("rand_range(-10, 10)"), 0);
    seq.next = 0;
    EXPECT_EQ(eval("rand(2, 4)"), 2);
    // Rounding carries (b - a)·u + a up to b; the result is held below b.
    for (double b : {2.0, -1.0}) {
        seq.next = 1;
        double a = b - 1;
        double r = expr_lang::builtin_rand_range(a, b);
        EXPECT_LT(r, b);
        EXPECT_GE(r, a);
        // b·(1 - 2^-52) above zero, the neighbour below b otherwise.
        EXPECT_EQ(r, b > 0 ? b * (1 - 0x1p-52) : std::nextafter(b, -INFINITY)) << b;
    }
    seq.next = 1;
    EXPECT_EQ(expr_lang::builtin_rand_range(3, 3), 3);
}

struct Moments {
    double mean, deviation, within_one, beyond_three;
};

Moments moments(const std::vector<double>& xs, double mean_ref, double dev_ref) {
    double sum = 0, sq = 0;
    int one = 0, three = 0;
    for (double x : xs) {
        sum += x;
        sq += x * x;
        double z = std::fabs(x - mean_ref) / dev_ref;
        if (z < 1) one++;
        if (z > 3) three++;
    }
    double n = double(xs.size());
    double mean = sum / n;
    return {mean, std::sqrt(sq / n - mean * mean), one / n, three / n};
}

TEST_F(ExprLangBuiltins, NormalVariates) {
    Seeded seeded{12345};
    base::Scoped_Random_Generator scoped({Seeded::fill, &seeded});

    // The Ziggurat draws themselves: moments and the mass near and far from the mean.
    std::vector<double> xs(400000);
    for (double& x : xs) x = expr_lang::builtin_norm_rand();
    Moments m = moments(xs, 0, 1);
    EXPECT_NEAR(m.mean, 0, 0.01);
    EXPECT_NEAR(m.deviation, 1, 0.01);
    EXPECT_NEAR(m.within_one, 0.682689, 0.004);
    EXPECT_NEAR(m.beyond_three, 0.0026998, 0.0004);

    // Every spelling through the evaluator.
    struct Case {
        const char* text;
        double mean, deviation;
    };
    const Case cases[] = {
        {"norm_rand()", 0, 1},          {"normal()", 0, 1},          {"gaussian()", 0, 1},
        {"normal(10, 2)", 10, 2},       {"gaussian(10, 2)", 10, 2},  {"norm_rand(10, 2)", 10, 2},
        {"norm_rand_args(-5, 0.5)", -5, 0.5},
    };
    for (const Case& c : cases) {
        std::vector<double> ys(20000);
        for (double& y : ys) y = eval(c.text);
        base::temp_arena().reset();
        Moments mm = moments(ys, c.mean, c.deviation);
        EXPECT_NEAR(mm.mean, c.mean, 0.05 * c.deviation) << c.text;
        EXPECT_NEAR(mm.deviation, c.deviation, 0.05 * c.deviation) << c.text;
        EXPECT_NEAR(mm.within_one, 0.6827, 0.02) << c.text;
    }
}

TEST_F(ExprLangBuiltins, UniformRandomIsUniform) {
    Seeded seeded{99};
    base::Scoped_Random_Generator scoped({Seeded::fill, &seeded});
    int buckets[10] = {};
    const int n = 20000;
    for (int i = 0; i < n; i++) {
        double u = eval("rand(-1, 1)");
        ASSERT_GE(u, -1);
        ASSERT_LT(u, 1);
        buckets[int((u + 1) * 5)]++;
    }
    for (int b : buckets) EXPECT_NEAR(b, n / 10, n / 50);
}

}  // namespace

namespace {

void constant_fill(void*, void* bytes, size_t size) { std::memset(bytes, 0x11, size); }

TEST(ExprLangContextRandom, ScopedGeneratorIsRestored) {
    uint64_t a = base::context_random_u64(), b = base::context_random_u64();
    EXPECT_NE(a, b);  // the default generator moves on
    {
        base::Scoped_Random_Generator scoped({constant_fill, nullptr});
        EXPECT_EQ(base::context_random_u64(), 0x1111111111111111ull);
    }
    EXPECT_EQ(base::context_random_generator().procedure, nullptr);
    EXPECT_NE(base::context_random_u64(), 0x1111111111111111ull);
}

}  // namespace
