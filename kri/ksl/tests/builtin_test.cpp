#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <vector>

#include "kri/ksl/builtin_modules.h"
#include "kri/ksl/ir_expression.h"
#include "kri/ksl/ir_statement.h"
#include "ksl_test_util.h"

namespace {

ksl::Compiler& compiler() { return ksl_test::shared_compiler(); }

using ksl_test::joined;

// The function declarations of a module, by name, in declaration order;
// those of its parent module, which come first, are skipped.
std::vector<ksl::Function_Declaration*> declarations(const ksl::Module& m, const ksl::Module* parent = nullptr) {
    std::vector<ksl::Function_Declaration*> out;
    const size_t first = parent ? parent->elements.size() : 0;
    for (size_t i = first; i < m.elements.size(); ++i) {
        ksl::Element* e = m.elements[i];
        if (ksl::is(e, ksl::tag_Element_Function_Definition))
            out.push_back(reinterpret_cast<ksl::Element_Function_Definition*>(e)->declaration);
        else if (ksl::is(e, ksl::tag_Element_Declaration_Function))
            out.push_back(reinterpret_cast<ksl::Element_Declaration_Function*>(e)->declaration);
    }
    return out;
}

// The expression the last function of a program returns.
const ksl::Expression* returned(ksl_test::Parse& p) {
    if (p.parser.elements.empty()) return nullptr;
    auto* def = reinterpret_cast<ksl::Element_Function_Definition*>(p.parser.elements.back());
    if (!ksl::is(def, ksl::tag_Element_Function_Definition) || def->body->statements.empty()) return nullptr;
    ksl::Statement* last = def->body->statements.back();
    if (!ksl::is(last, ksl::tag_Statement_Return)) return nullptr;
    return reinterpret_cast<ksl::Statement_Return*>(last)->expression;
}

}  // namespace

TEST(KslBuiltins, CompilerBuildsTheFiveModules) {
    ksl::Compiler& c = compiler();
    EXPECT_EQ(joined(c.messages), "");
    std::vector<std::string> names;
    for (const auto& [name, module] : c.modules) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"<builtin:base>", "<builtin:cs>", "<builtin:fs>", "<builtin:type>",
                                               "<builtin:vs>"}));
    EXPECT_TRUE(c.modules["<builtin:type>"].elements.empty());
}

// Each stage module starts with the base module's elements, so a program
// merged behind it sees them first and in their order.
TEST(KslBuiltins, StageModulesFollowTheBaseModule) {
    ksl::Compiler& c = compiler();
    const std::vector<ksl::Element*>& base = c.modules["<builtin:base>"].elements;
    ASSERT_FALSE(base.empty());
    for (const char* name : {"<builtin:vs>", "<builtin:fs>", "<builtin:cs>"}) {
        const std::vector<ksl::Element*>& stage = c.modules[name].elements;
        ASSERT_GT(stage.size(), base.size()) << name;
        EXPECT_TRUE(std::equal(base.begin(), base.end(), stage.begin())) << name;
    }
    std::vector<ksl::Element*> a(3), b(2);
    for (size_t i = 0; i < a.size(); ++i) a[i] = base[i];
    for (size_t i = 0; i < b.size(); ++i) b[i] = base[10 + i];
    const std::vector<ksl::Element*> m = ksl::merge(a, b);
    EXPECT_EQ(m, (std::vector<ksl::Element*>{base[0], base[1], base[2], base[10], base[11]}));
    EXPECT_EQ(m.capacity(), 5u);
    EXPECT_TRUE(ksl::merge({}, {}).empty());
}

// A compile starts from an empty arena and an empty reporter: what the one
// before said is gone, and the built-in modules serve every compile alike.
TEST(KslBuiltins, EachCompileStartsAfresh) {
    ksl::Compiler c;
    ASSERT_TRUE(ksl::compiler_init(c));
    const char* good = "layout(location = 0) out f32x4 o; void main() { o = f32x4(abs(-1.0)); }";
    const ksl::Compile_Result first = ksl::compiler_compile(c, ksl::Program_Kind::FRAGMENT, "void main() { x; }", "a");
    EXPECT_FALSE(first.ok);
    EXPECT_FALSE(first.messages.empty());
    for (int i = 0; i < 2; ++i) {
        const ksl::Compile_Result r = ksl::compiler_compile(c, ksl::Program_Kind::FRAGMENT, good, "b");
        EXPECT_TRUE(r.ok) << joined(r.messages);
        EXPECT_EQ(joined(r.messages), "");
        EXPECT_NE(r.glsl.find("(o = vec4(1.0));"), std::string::npos) << r.glsl;
    }
    ksl::Compilation* k = ksl::compiler_reset(c, nullptr, false);
    EXPECT_EQ(k->memory, &c.compile_arena);
    EXPECT_EQ(k->reporter, &c.reporter);
    EXPECT_EQ(c.reporter.frames.size(), 1u);
    EXPECT_TRUE(c.reporter.frames.front().diagnostics.empty());
    EXPECT_EQ(ksl::compiler_reset(c, nullptr, true)->memory, &c.persistent_arena);
}

// The work-group size a compute program sets with its layout line is its own:
// the next compute program sees the built-in value again until its own line.
TEST(KslBuiltins, EachComputeProgramHasItsOwnWorkGroupSize) {
    ksl::Compiler c;
    ASSERT_TRUE(ksl::compiler_init(c));
    const auto C = ksl::Program_Kind::COMPUTE;
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"layout(local_size_x = 8, local_size_y = 2) in;\nshared u32 counter;\n"
         "void main() { atomicAdd(counter, kri_WorkGroupSize.x * kri_WorkGroupSize.y); }",
         "atomicAdd(counter, 16u)"},
        {"shared u32 counter;\nvoid main() { atomicAdd(counter, kri_WorkGroupSize.x + kri_WorkGroupSize.y); }",
         "atomicAdd(counter, 0u)"},
        {"layout(local_size_x = 8, local_size_y = 2) in;\nshared u32 counter;\n"
         "void main() { atomicAdd(counter, kri_WorkGroupSize.y); }",
         "atomicAdd(counter, 2u)"},
        {"shared u32 counter;\nu32 early() { return kri_WorkGroupSize.x + 1u; }\n"
         "layout(local_size_x = 4) in;\nvoid main() { atomicAdd(counter, early() + kri_WorkGroupSize.x); }",
         "return 1u;"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& k : cases) {
            const ksl::Compile_Result r = ksl::compiler_compile(c, C, k.text, "cs");
            ASSERT_TRUE(r.ok) << k.text << "\n" << joined(r.messages);
            EXPECT_NE(r.glsl.find(k.expected), std::string::npos) << k.text << "\n" << r.glsl;
        }
    }
    ksl::compiler_fini(c);
}

TEST(KslBuiltins, IntrinsicTableSpellsEveryValue) {
    const ksl::Registry& r = compiler().registry;
    ASSERT_EQ(r.intrinsics.size(), 188u);
    std::set<int64_t> values;
    for (const auto& [name, value] : r.intrinsics) values.insert(static_cast<int64_t>(value));
    EXPECT_EQ(values.size(), 188u);
    EXPECT_EQ(*values.begin(), 1);
    EXPECT_EQ(*values.rbegin(), 188);
    const struct {
        const char* name;
        int64_t value;
    } spelled[] = {{"radians", 1},
                   {"atanh", 14},
                   {"pow", 15},
                   {"roundEven", 27},
                   {"floatBitsToUint", 41},
                   {"ldexp", 46},
                   {"length", 57},
                   {"inverse", 69},
                   {"not", 78},
                   {"findMSB", 88},
                   {"textureSize", 89},
                   {"textureGatherOffsets", 108},
                   {"atomicStore", 118},
                   {"imageAtomicCompSwap", 129},
                   {"workgroupWait", 130},
                   {"simdgroupBallotInclusiveBitCount", 150},
                   {"simdgroupXor", 162},
                   {"simdgroupInclusiveAdd", 163},
                   {"simdgroupExclusiveXor", 176},
                   {"dFdxCoarse", 181},
                   {"interpolateAtOffset", 188}};
    for (const auto& s : spelled) {
        auto it = r.intrinsics.find(s.name);
        ASSERT_NE(it, r.intrinsics.end()) << s.name;
        EXPECT_EQ(static_cast<int64_t>(it->second), s.value) << s.name;
    }
    // Case matters.
    EXPECT_EQ(r.intrinsics.count("RoundEven"), 0u);
    EXPECT_EQ(r.intrinsics.count("dfdx"), 0u);
}

// Every intrinsic is declared in exactly one module, with its prototypes in
// the counts the language defines; support functions keep no intrinsic.
TEST(KslBuiltins, ModulesDeclareEveryIntrinsicOnce) {
    ksl::Compiler& c = compiler();
    const struct {
        const char* module;
        size_t intrinsics, prototypes;
    } modules[] = {
        {"<builtin:base>", 129, 348}, {"<builtin:vs>", 0, 0}, {"<builtin:fs>", 12, 12}, {"<builtin:cs>", 47, 104}};
    std::set<int64_t> seen;
    for (const auto& m : modules) {
        std::set<int64_t> here;
        size_t prototypes = 0;
        const ksl::Module* parent = m.module == std::string("<builtin:base>") ? nullptr : &c.modules["<builtin:base>"];
        for (ksl::Function_Declaration* f : declarations(c.modules[m.module], parent)) {
            const std::string name(f->symbol.name);
            if (name.rfind("__ksl", 0) == 0) {
                EXPECT_EQ(f->intrinsic, ksl::Intrinsic::NONE) << name;
                EXPECT_NE(f->definition, nullptr) << name;
                continue;
            }
            ++prototypes;
            EXPECT_EQ(f->definition, nullptr) << name;
            auto it = c.registry.intrinsics.find(f->symbol.name);
            ASSERT_NE(it, c.registry.intrinsics.end()) << name;
            EXPECT_EQ(f->intrinsic, it->second) << name;
            here.insert(static_cast<int64_t>(f->intrinsic));
        }
        EXPECT_EQ(here.size(), m.intrinsics) << m.module;
        EXPECT_EQ(prototypes, m.prototypes) << m.module;
        for (int64_t v : here) EXPECT_TRUE(seen.insert(v).second) << m.module << " declares " << v << " again";
    }
    EXPECT_EQ(seen.size(), 188u);
}

// Calls of built-in functions from user programs of each stage: the overload
// taken, its result type, and what is refused.
TEST(KslBuiltins, CallsResolveAgainstTheStageModules) {
    const auto F = ksl::Program_Kind::FRAGMENT, V = ksl::Program_Kind::VERTEX, C = ksl::Program_Kind::COMPUTE;
    const struct {
        ksl::Program_Kind kind;
        const char* text;
        const char* type;  // of the returned call, "" when refused
        const char* message;
    } cases[] = {
        {F, "u32x3 v; i32x3 f() { return bitCount(v); }", "i32x3", ""},
        {F, "f32x3 v; boolx3 f() { return lessThan(v, v); }", "boolx3", ""},
        {F, "f32 a; bool f() { return lessThan(a, a); }", "", "1:26: No matching function 'lessThan' for call"},
        {F, "f32 a; f32x2 v; f32 f() { return pow(a, v); }", "",
         "1:41: Expected expression of type 'f32', but got 'f32x2'"},
        {F, "bool b; f32 f() { return sin(b); }", "", "1:26: No matching function 'sin' for call"},
        {F, "f32 a; f32 f() { return sin(a, a); }", "", "1:25: Cannot call 'sin' (expected 1 argument, but got 2)"},
        {F, "isampler2D s; i32x4 f() { return texture(s, f32x2(0.5)); }", "i32x4", ""},
        {F, "samplerCM s; f32x4 f() { return textureProj(s, f32x4(1.0)); }", "",
         "1:33: No matching function 'textureProj' for call"},
        {F, "sampler3D s; f32x4 f() { return textureGather(s, f32x2(0.5)); }", "",
         "1:33: No matching function 'textureGather' for call"},
        {F, "sampler2D s; f32x4 f() { return textureGather(s, f32x2(0.5), 1); }", "f32x4", ""},
        {F, "f32x2 v; f32 f() { return dFdx(v).x; }", "f32", ""},
        {F, "f32x2 v; f32 f() { return atan(v.x, v.y) + atan(v.x); }", "f32", ""},
        {F, "f32x4 f() { return kri_FragCoord; }", "f32x4", ""},
        {C, "f32 v; f32 f() { return dFdx(v); }", "", "1:25: Unknown identifier: 'dFdx'"},
        {V, "f32 v; f32 f() { return dFdx(v); }", "", "1:25: Unknown identifier: 'dFdx'"},
        {F, "u32x4 f() { return simdgroupBallot(true); }", "", "1:20: Unknown identifier: 'simdgroupBallot'"},
        {C, "u32x4 f() { return simdgroupBallot(true); }", "u32x4", ""},
        {C, "u32x3 f() { return kri_DispatchThreadID; }", "u32x3", ""},
        {V, "i32 f() { return kri_VertexID; }", "i32", ""},
        {F, "f32x3x2 m; f32x2x3 f() { return transpose(m); }", "f32x2x3", ""},
        {F, "f32 f(f32 x) { return exp2(x); }", "f32", ""},
        {F, "f32 sin(f32 x);", "", "1:5: Symbol 'sin' is a builtin function and cannot be declared"},
    };
    for (const auto& k : cases) {
        ksl_test::Parse p(k.text, k.kind, &compiler());
        EXPECT_EQ(joined(p.messages()), k.message[0] ? std::string(k.message) + "\n" : "") << k.text;
        const ksl::Expression* r = returned(p);
        if (!k.type[0]) continue;
        ASSERT_NE(r, nullptr) << k.text;
        EXPECT_EQ(r->type->display(), k.type) << k.text;
    }
}

// Where two overloads accept a call at the same cost, the one declared first
// wins: min(f32, f32) takes the form whose second parameter is generic.
TEST(KslBuiltins, EqualCostsTakeTheFirstDeclaredOverload) {
    ksl_test::Parse p("f32 a; f32 b; f32 f() { return min(a, b); }", ksl::Program_Kind::FRAGMENT, &compiler());
    ASSERT_EQ(joined(p.messages()), "");
    const ksl::Expression* r = returned(p);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(ksl::is(r, ksl::tag_Expression_Function_Call));
    const auto* call = reinterpret_cast<const ksl::Expression_Function_Call*>(r);
    EXPECT_EQ(call->function->intrinsic, ksl::Intrinsic::MIN);
    ASSERT_EQ(call->function->parameters.size(), 2u);
    EXPECT_EQ(call->function->parameters[1]->symbol.type->display(), "$genFType");
}

// Calls on constant arguments: folded to their value at the call, refused at
// the call with the domain the argument left, or kept as calls.
TEST(KslBuiltins, ConstantCallsFold) {
    const struct {
        const char* type;
        const char* call;
        std::vector<double> value;  // empty when the call stays
        const char* message;
    } cases[] = {
        {"f32", "sqrt(4.0)", {2.0}, ""},
        {"f32", "sqrt(-1.0)", {}, "1:19: Cannot call 'sqrt' with 'x < 0'"},
        {"f32x2", "sqrt(f32x2(4.0, -1.0))", {}, "1:21: Cannot call 'sqrt' with 'x < 0'"},
        {"f32", "atan(0.0, 0.0)", {}, "1:19: Cannot call 'atan' with 'x == 0 && y == 0'"},
        {"f32", "atan(0.0)", {0.0}, ""},
        {"f32", "atan(1.0, 0.0)", {1.5707963267948966}, ""},
        {"f32", "pow(0.0, 0.0)", {}, "1:19: Cannot call 'pow' with 'x == 0 && y <= 0'"},
        {"f32", "pow(-1.0, 2.0)", {}, "1:19: Cannot call 'pow' with 'x < 0'"},
        {"f32", "pow(2.0, -1.0)", {0.5}, ""},
        {"f32", "sign(-3.0)", {-1.0}, ""},
        {"f32", "mod(3.0, 3.0)", {}, "1:19: Cannot call 'mod' with 'x == y'"},
        {"f32", "mod(-1.0, 3.0)", {2.0}, ""},
        {"f32", "roundEven(2.5)", {2.0}, ""},
        {"f32", "roundEven(3.5)", {4.0}, ""},
        {"f32", "round(2.5)", {3.0}, ""},
        {"f32", "round(-2.5)", {-3.0}, ""},
        {"f32", "clamp(5.0, 2.0, 1.0)", {}, "1:19: Cannot call 'clamp' with 'minVal > maxVal'"},
        {"f32", "clamp(0.5, 1.0, 2.0)", {1.0}, ""},
        {"f32x3", "step(0.5, f32x3(0.2, 0.5, 0.8))", {0.0, 1.0, 1.0}, ""},
        {"f32", "smoothstep(0.0, 1.0, 0.5)", {0.5}, ""},
        {"f32", "smoothstep(1.0, 1.0, 0.5)", {}, "1:19: Cannot call 'smoothstep' with 'edge0 >= edge1'"},
        {"f32", "mix(2.0, 4.0, 0.25)", {2.5}, ""},
        {"f32", "fma(2.0, 3.0, 1.0)", {7.0}, ""},
        {"f32", "ldexp(1.5, 3)", {12.0}, ""},
        {"f32", "ldexp(1.0, 129)", {}, "1:19: Cannot call 'ldexp' with 'exp > 128'"},
        {"f32", "log2(8.0)", {3.0}, ""},
        {"f32", "exp2(1.0)", {}, ""},
        {"f32", "inversesqrt(0.0)", {}, "1:19: Cannot call 'inversesqrt' with 'x <= 0'"},
        {"i32", "abs(-3)", {3}, ""},
        {"i32", "max(2, 7)", {7}, ""},
        {"u32", "min(9u, 4u)", {4}, ""},
        {"i32x2", "clamp(i32x2(-5, 9), 0, 4)", {0, 4}, ""},
        {"bool", "mix(true, false, true)", {}, ""},
    };
    for (const auto& k : cases) {
        const std::string text = std::string(k.type) + " f() { return " + k.call + "; }";
        ksl_test::Parse p(text, ksl::Program_Kind::FRAGMENT, &compiler());
        const std::string column = std::to_string(text.find(k.call) + 1);
        const std::string expected = k.message[0] ? "1:" + column + std::string(k.message).substr(4) + "\n" : "";
        EXPECT_EQ(joined(p.messages()), expected) << text;
        const ksl::Expression* r = returned(p);
        ASSERT_NE(r, nullptr) << text;
        if (k.value.empty()) {
            EXPECT_TRUE(ksl::is(r, ksl::tag_Expression_Function_Call)) << text;
            continue;
        }
        ASSERT_TRUE(ksl::expression_is_constant(r)) << text;
        EXPECT_EQ(r->type->display(), k.type) << text;
        ASSERT_EQ(r->type->slot_count(), static_cast<int64_t>(k.value.size())) << text;
        for (size_t i = 0; i < k.value.size(); ++i) {
            double v = 0;
            ASSERT_TRUE(r->constant_fn(r, static_cast<int64_t>(i), &v)) << text;
            EXPECT_DOUBLE_EQ(v, k.value[i]) << text << " [" << i << "]";
        }
    }
}

// A user's overloads rank the same way: an integer literal costs nothing to
// either f, and a float literal promotes to f32 but demotes to i32.
TEST(KslBuiltins, UserOverloadsPreferTheEarlierDeclaration) {
    for (const char* call : {"f(1)", "f(1.0)"}) {
        const std::string text =
            std::string("i32 f(f32 x) { return 1; } i32 f(i32 x) { return 2; } i32 g() { return ") + call + "; }";
        ksl_test::Parse p(text, ksl::Program_Kind::FRAGMENT, &compiler());
        ASSERT_EQ(joined(p.messages()), "") << call;
        const ksl::Expression* r = returned(p);
        ASSERT_TRUE(r && ksl::is(r, ksl::tag_Expression_Function_Call)) << call;
        const auto* fn = reinterpret_cast<const ksl::Expression_Function_Call*>(r)->function;
        EXPECT_EQ(fn->parameters[0]->symbol.type->display(), "f32") << call;
    }
}

// Binary operations that simplify before a node is made, with what they
// report; the description is the returned expression's.
TEST(KslBinary, SimplificationsAndTheirDiagnostics) {
    // (Descriptions print u32 literals as their i32 bit patterns.)
    const struct {
        const char* type;
        const char* expression;
        const char* description;
        const char* message;
    } cases[] = {
        {"u32", "u * 8u", "u << 3", ""},
        {"u32", "u / 8u", "u >> 3", ""},
        {"u32", "u % 8u", "u & 7", ""},
        {"u32", "u / 1u", "u >> 0", ""},
        {"i32", "i * 8", "i << 3", ""},
        // Signed division truncates toward zero, which a shift would not.
        {"i32", "i / 8", "i / 8", ""},
        {"i32", "i % 8", "__ksl_rem_i32(i, 7, -8)", ""},
        {"i32", "i % 1", "__ksl_rem_i32(i, 0, -1)", ""},
        // Literals fold in 64 bits, comparisons to booleans.
        {"i32", "1 + 2", "3", ""},
        {"bool", "2147483647 + 1 > 0", "true", ""},
        {"i32", "7 / -2", "-3", ""},
        {"i32", "7 % -2", "1", ""},
        {"i32", "-8 >> 1", "-4", ""},
        {"i32", "6 & 3 | 8 ^ 1", "11", ""},
        {"bool", "3 < 2", "false", ""},
        {"bool", "-1 <= 0u", "true", ""},
        {"bool", "1.0 / 4.0 > 0.24", "true", ""},
        {"bool", "1.0 / 4.0 < 0.25", "false", ""},
        {"bool", "0.5 > 0.25", "true", ""},
        {"bool", "1.0 != 2.0", "true", ""},
        {"i32", "7 / 0", "i32(7 / 0)", "Division by zero"},
        {"bool", "f == e", "f == e",
         "Impercise floating-point comparison: 'f == e'. Should be rewritten as: 'abs(f - e) < M_EPSILON'"},
        {"bool", "f != e", "f != e",
         "Impercise floating-point comparison: 'f != e'. Should be rewritten as: 'abs(f - e) > M_EPSILON'"},
        {"bool", "v == w", "v == w", ""},
        {"bool", "i < i", "i < i", "Identical sub-expressions to the left and to the right of the '<' operator."},
        {"bool", "f >= f", "f >= f", "Identical sub-expressions to the left and to the right of the '>=' operator."},
        {"u32", "u / 10u", "__ksl_div_u32(u, -858993459, 0, 3)", ""},
        {"u32", "u / 7u", "__ksl_div_u32(u, 613566757, 1, 3)", ""},
        {"u32", "u / 3u", "__ksl_div_u32(u, -1431655765, 0, 1)", ""},
        {"u32", "u / 0u", "u / 0", ""},
        {"bool", "b && true", "b", ""},
        {"bool", "true && b", "b", ""},
        {"bool", "false && b", "false", ""},
        {"bool", "b != false", "b", ""},
        {"bool", "b == false", "b == false", ""},
        {"bool", "true ^^ false", "true", ""},
        {"bool", "i != i", "false", "Suspicious comparison: 'i != i' always evaluates false"},
        {"bool", "f == f", "true",
         "Suspicious floating-point comparison: 'f == f'. Should be rewritten as: '!isnan(f)'"},
        {"i32", "1 << 32", "1 << 32", "Out of range left-shift amount '32' for type 'i32'. The valid range is '0..31'"},
        {"i32", "8 >> -1", "8 >> -1",
         "Out of range right-shift amount '-1' for type 'i32'. The valid range is '0..31'"},
    };
    for (const auto& k : cases) {
        const std::string text = std::string("u32 u; i32 i; bool b; f32 f; f32 e; f32x3 v; f32x3 w; ") + k.type +
                                 " g() { return " + k.expression + "; }";
        ksl_test::Parse p(text, ksl::Program_Kind::FRAGMENT, &compiler());
        const std::string column = std::to_string(text.find(k.expression) + 1);
        const std::string expected = k.message[0] ? "1:" + column + ": " + k.message + "\n" : "";
        EXPECT_EQ(joined(p.messages()), expected) << text;
        const ksl::Expression* r = returned(p);
        if (k.message[0] && std::string(k.message).rfind("Out of range", 0) == 0) continue;
        ASSERT_NE(r, nullptr) << text;
        EXPECT_EQ(ksl::expression_text(r), k.description) << text;
    }
}
