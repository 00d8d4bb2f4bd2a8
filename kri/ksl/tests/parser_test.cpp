#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kri/ksl/tests/ksl_test_util.h"

namespace {

using ksl_test::joined;
using ksl_test::read_fixture;

TEST(KslParser, CorpusParsesWithoutDiagnostics) {
    const struct {
        const char* file;
        ksl::Program_Kind kind;
        size_t elements;
    } corpus[] = {
        {"globals.ksl", ksl::Program_Kind::FRAGMENT, 25},
        {"functions.ksl", ksl::Program_Kind::FRAGMENT, 11},
        {"expressions.ksl", ksl::Program_Kind::FRAGMENT, 11},
        {"compute.ksl", ksl::Program_Kind::COMPUTE, 5},
    };
    for (const auto& c : corpus) {
        const std::string text = read_fixture(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        ksl_test::Parse p(text, c.kind);
        EXPECT_TRUE(p.ok) << c.file;
        // Exact float comparisons draw suggestions, nothing else may be said.
        EXPECT_EQ(joined(p.problems()), "") << c.file;
        EXPECT_EQ(p.parser.elements.size(), c.elements) << c.file;
    }
}

}  // namespace

TEST(KslParser, TechniqueProgramsOfTheUserInterfaceParse) {
    // The built-in functions and variables they use come from the stage
    // modules.
    ksl::Compiler compiler;
    ASSERT_TRUE(ksl::compiler_init(compiler));
    const struct {
        const char* file;
        ksl::Program_Kind kind;
    } programs[] = {{"../../../package/modules/kui_vs.ksl", ksl::Program_Kind::VERTEX},
                    {"../../../package/modules/kui_fs.ksl", ksl::Program_Kind::FRAGMENT}};
    for (const auto& program : programs) {
        const std::string text = ksl_test::read_corpus(program.file);
        ASSERT_FALSE(text.empty()) << program.file;
        ksl_test::Parse p(text, program.kind, &compiler);
        EXPECT_TRUE(p.ok) << program.file;
        EXPECT_EQ(joined(p.problems()), "") << program.file;
        ASSERT_FALSE(p.parser.elements.empty());
        EXPECT_TRUE(ksl::is(p.parser.elements.back(), ksl::tag_Element_Function_Definition)) << program.file;
    }
}

// A built-in module's text: lexed without the preprocessor and parsed in a
// built-in scope, then a user program against it.
TEST(KslParser, BuiltinScopesTieDeclarationsToIntrinsics) {
    ksl_test::Stage module(
        "__ksl_internal_t __ksl_div_u32(u32 a, u32 b) { return a / b; }\n"
        "void __ksl_touch() { 1.0; }\n",
        true);
    ksl::Registry registry;
    ksl::registry_init(registry, &module.memory);
    ksl::Compilation c;
    c.user_program = false;
    c.registry = &registry;
    c.reporter = &module.reporter;
    c.memory = &module.memory;
    c.scope = ksl::symbol_table_make(ksl::registry_type_scope(registry, &module.memory), true, &module.memory);
    {
        ksl::Parser p = ksl::parser_make(c, module.tokens);
        EXPECT_FALSE(ksl::parse_translation_unit(p));
        EXPECT_EQ(joined(module.messages()), "1:1: No type named '__ksl_internal_t'\n");
    }
    const struct {
        const char* text;
        std::vector<std::string> messages;
    } module_cases[] = {
        {"u32 __ksl_div_u32(u32 a, u32 b) { return a / b; }", {}},
        {"void __ksl_touch() { 1.0; }", {"1:22: Statement has no side-effects"}},
        {"f32 not_an_intrinsic(f32 x);", {"1:5: Unknown intrinsic 'not_an_intrinsic'"}},
        {"f32 f32x3();", {"1:5: Expected an identifier, but got type 'f32x3'"}},
        {"f32 __ksl_f(f32 f32x3);", {"1:17: Expected ')', but got 'f32x3'"}},
    };
    ksl::Symbol_Table* builtin = nullptr;
    for (const auto& m : module_cases) {
        ksl_test::Stage s(m.text, true);
        c.reporter = &s.reporter;
        c.memory = &s.memory;
        c.scope = ksl::symbol_table_make(ksl::registry_type_scope(registry, &s.memory), true, &s.memory);
        ksl::Parser p = ksl::parser_make(c, s.tokens);
        EXPECT_EQ(ksl::parse_translation_unit(p),
                  m.messages.empty() || m.messages[0].find("side-effects") != std::string::npos)
            << m.text;
        EXPECT_EQ(joined(s.messages()), joined(m.messages)) << m.text;
        if (std::string(m.text).find("touch") != std::string::npos) {
            // Built-in texts keep statements without effect.
            auto* def = reinterpret_cast<ksl::Element_Function_Definition*>(p.elements.back());
            ASSERT_EQ(def->body->statements.size(), 1u);
            EXPECT_TRUE(ksl::is(def->body->statements[0], ksl::tag_Statement_Expression));
        }
        if (std::string(m.text).find("div_u32") != std::string::npos) {
            auto* f = reinterpret_cast<ksl::Function_Declaration*>(ksl::symbol_table_lookup(c.scope, "__ksl_div_u32"));
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->intrinsic, ksl::Intrinsic::NONE);
            EXPECT_NE(f->definition, nullptr);
            // A user program sees this module's declarations.
            builtin = c.scope;
            ksl_test::Stage user("void __ksl_div_u32(u32 a, u32 b);\nvoid f() { u32 q = __ksl_div_u32(6u, 3u); }",
                                 false);
            ksl::Compilation uc = c;
            uc.user_program = true;
            uc.reporter = &user.reporter;
            uc.memory = &user.memory;
            uc.scope = ksl::symbol_table_make(builtin, false, &user.memory);
            ksl::Parser up = ksl::parser_make(uc, user.preprocess());
            EXPECT_FALSE(ksl::parse_translation_unit(up));
            EXPECT_EQ(joined(user.messages()),
                      "1:6: Symbol '__ksl_div_u32' is a builtin function and cannot be declared\n");
        }
    }
}

struct Broken {
    const char* text;
    std::vector<std::string> messages;
    ksl::Program_Kind kind = ksl::Program_Kind::FRAGMENT;
};

std::string nested_parentheses(int depth) {
    std::string s = "f32 x = ";
    for (int i = 0; i < depth; ++i) s += "(";
    s += "1.0";
    for (int i = 0; i < depth; ++i) s += ")";
    return s + ";";
}

TEST(KslParser, BrokenProgramsReportEachErrorOnceAtItsPlace) {
    using PK = ksl::Program_Kind;
    const std::string deep = nested_parentheses(40);
    const std::string shallow = nested_parentheses(30);
    const Broken cases[] = {
        {";", {"1:1: Expected a declaration, but got ';'"}},
        {"@", {"1:1: Invalid token"}},
        {"foo x;", {"1:1: No type named 'foo'"}},
        {"f32 x = y;", {"1:9: Unknown identifier: 'y'"}},
        {"void f() {\n  f32 a = q + 1.0 * 2.0 < 3.0;\n  f32 b = r;\n}",
         {"2:11: Unknown identifier: 'q'", "3:11: Unknown identifier: 'r'"}},
        {"void f() { f32 a = 1.0 + true; }",
         {"1:20: The binary operator '+' cannot be applied to types: 'f32' and 'bool'"}},
        {"layout(location = 1, location = 2) in f32x4 a;",
         {"1:22: Layout qualifier 'location' appears more than once"}},
        {"layout(rgba8, rgba_unorm8) uniform image2D i;",
         {"1:15: Layout qualifier 'rgba_unorm8' appears more than once"}},
        {"layout(location = -1) in f32 a;", {"1:19: Expected an integer literal, but got '-'"}},
        {"layout(location = 4u) in f32 a;", {"1:19: Expected a non-negative integer literal, but got '4u'"}},
        {"layout(foo) in f32 a;", {"1:8: Unknown layout qualifier: 'foo'"}},
        {"in inout f32 x;", {"1:4: Duplicate modifier 'inout'"}},
        {"shared workgroup f32 x;", {"1:8: Duplicate modifier 'workgroup'"}},
        {"f32 a[0];", {"1:7: An array must have a positive, non-zero size"}},
        {"f32 a[2147483648u];", {"1:7: The size '2147483648' is too large for an array"}},
        {"struct S { f32 m[]; };", {"1:18: Unsized array is not allowed here"}},
        {"void f(f32 a[]);", {"1:8: Unsized array is not allowed here"}},
        {"void main(i32 x) {}", {"1:6: The 'main' function cannot have parameters"}},
        {"i32 main() { return 0; }", {"1:5: The 'main' function must return 'void'"}},
        {"i32 f();\nf32 f();", {"2:1: Functions differ only in return type"}},
        {"void f() {}\nvoid f();", {"2:6: Duplicate definition"}},
        {"void f() {}\nvoid f() {}", {"2:6: Duplicate definition"}},
        {"f32 f() { }", {"1:9: Function 'f' can exit without returning a value"}},
        {"f32 f(bool c) { if (c) return 1.0; }", {"1:15: Function 'f' can exit without returning a value"}},
        {"void f() { return 1; }", {"1:19: Cannot return from 'void' function"}},
        {"f32 f() { return; }", {"1:11: Expected function to return 'f32'"}},
        {"void f() { break; }", {"1:12: Cannot use 'break' statement here. Must be used inside a loop or a switch"}},
        {"void f() { for (;;) { switch (1) { case 1: continue; } } }",
         {"1:44: Cannot use 'continue' statement inside a switch. Must be used inside a loop"}},
        {"void f() { continue; }", {"1:12: Cannot use 'continue' statement here. Must be used inside a loop"}},
        {"void f() { f32; }", {"1:15: Incomplete expression"}},
        {"void f() { discard; }", {"1:12: Use of 'discard' statement is only allowed in fragment shaders"}, PK::VERTEX},
        {"void f() { i32 x; i32 x; }", {"1:19: Symbol 'x' was already defined"}},
        {"void f() { const f32 c; }", {"1:12: A variable declared with 'const' must be initialized"}},
        {"void f() { const f32 c = 1.0; c = 2.0; }", {"1:31: Cannot modify 'const' variable 'c'"}},
        {"uniform f32 u; void f() { u = 2.0; }", {"1:27: Cannot modify 'uniform' variable 'u'"}},
        {"in f32 v; void f() { v = 1.0; }", {"1:22: Cannot modify 'in' variable 'v'"}},
        {"void f() { 1 = 2; }", {"1:12: Cannot assign to '1'"}},
        {"void f() { f32x3 v; v.xx = f32x2(1.0); }",
         {"1:21: Cannot assign to 'x' component more than once in a swizzle"}},
        {"void f() { f32x3 v; f32x3 b = v.rgx; }", {"1:35: Cannot use swizzle 'x' in color domain"}},
        {"void f() { f32x3 v; f32x3 b = v.xyzwx; }", {"1:37: Too many components in swizzle"}},
        {"void f() { f32x3 v; f32 b = v.w; }", {"1:31: Unknown swizzle component"}},
        {"void f() { f32x3 v; f32 b = v.k; }", {"1:31: Unknown swizzle component 'k'"}},
        {"void f() { f32x3 v; f32x2 b = v.01; }", {"1:33: Swizzle must contain at least one of 'xyzw'"}},
        {"struct S { f32 a; }; void f() { S s; f32 b = s.c; }", {"1:46: Type 'S' does not have a field named 'c'"}},
        {"void f() { f32 a[4]; f32 b = a[5]; }",
         {"1:32: Out of bounds index '5' for type 'f32[4]'. The valid range is '0..3'"}},
        {"void f() { f32 x; f32 b = x[0]; }", {"1:27: Cannot index non-array type: 'f32'"}},
        {"void f() { f32 a[2]; f32 b = a[1.0]; }", {"1:30: Cannot index 'a' with expression of type: 'f32'"}},
        {"void f() { f32 a[2]; f32 b = a[]; }", {"1:31: Missing index in '[]'"}},
        {"void f() { f32x3 v = f32x3(1.0, 2.0); }",
         {"1:22: Too few arguments to 'f32x3' constructor (expected 3, but got 2)"}},
        {"void f() { f32x2 v = f32x2(1.0, 2.0, 3.0); }",
         {"1:22: Too many arguments to 'f32x2' constructor (expected 2, but got 3)"}},
        {"void f() { f32x3 v; f32 s = f32(v); }",
         {"1:29: Cannot slice 'f32x3' to 'f32'. Perhaps you wanted 'v.x' instead"}},
        {"void f() { f32x4 v; f32x3 s = f32x3(v); }",
         {"1:31: Cannot slice 'f32x4' to 'f32x3'. Perhaps you wanted 'v.xyz' instead"}},
        {"void f() { f32 s = f32(); }", {"1:20: Cannot construct 'f32' (expected exactly 1 argument, but got 0)"}},
        {"void f() { f32 a[4] = f32[4](1.0, 2.0, 3.0); }",
         {"1:23: Cannot construct 'f32[4]' (expected 4 arguments, but got 3)"}},
        {"void f() { bool b = 1.0; }", {"1:21: Expected expression of type 'bool', but got 'f32'"}},
        {"void f(bool c) { f32 x = c ? 1.0 : f32x3(1.0); }",
         {"1:30: Both sides of ternary expression do not have matching types: 'f32' : 'f32x3'"}},
        {"void f(bool c) { f32 x = c ? 1.0 ; }", {"1:34: Expected ':', but got ';'"}},
        {"void f() { bool b = !1.0; f32x3 v; v++; }",
         {"1:21: The '!' (logical not) operator cannot be applied on 'f32'",
          "1:36: Operator '++' cannot be used with 'f32x3'"}},
        {"void f() { bool b; b = -b; }", {"1:24: The '-' (prefix minus) operator cannot be applied on 'bool'"}},
        {"void f() { f32 x; f32 y = x(1.0); }", {"1:27: Cannot call non-function: 'x'"}},
        {"f32 g(f32 a) { return a; } void f() { f32 y = g(true); }",
         {"1:49: Expected expression of type 'f32', but got 'bool'"}},
        {"f32 g(f32 a, f32x2 b) { return a; } void f() { f32 y = g(1, 2.0); }",
         {"1:61: Expected expression of type 'f32x2', but got 'f32'"}},
        {"f32 g(f32 a) { return a; } void f() { f32 y = g(1.0, 2.0); }",
         {"1:47: Cannot call 'g' (expected 1 argument, but got 2)"}},
        {"f32 g(f32 a) { return a; } f32 g(f32x2 a) { return a.x; } void f() { f32 y = g(true); }",
         {"1:78: No matching function 'g' for call"}},
        // A call whose argument failed is still checked: its own faults are
        // reported beside the argument's, a conversion of the failed argument
        // says nothing more.
        {"f32 g(f32 a, f32 b) { return a; } void f() { f32 y = g(q); }",
         {"1:56: Unknown identifier: 'q'", "1:54: Cannot call 'g' (expected 2 arguments, but got 1)"}},
        {"f32 g(f32 a) { return a; } void f() { f32 y = g(q); }", {"1:49: Unknown identifier: 'q'"}},
        {"f32 g(f32 a) { return a; } f32 g(i32 a) { return 1.0; } void f() { f32 y = g(q); }",
         {"1:78: Unknown identifier: 'q'", "1:76: No matching function 'g' for call"}},
        {"void f() {\n  i32 x = 2147483648;\n  u32 y = 4294967296u;\n  i32 z = 0X1F;\n  f32 w = 1.0e;\n}",
         {"2:11: Literal integer '2147483648' is too large",
          "2:11:   Note: The largest integer literal of 'int' type is: 2147483647",
          "3:11: Literal integer '4294967296u' is too large",
          "3:11:   Note: The largest integer literal of 'uint' type is: 4294967295",
          "4:11: Malformed integer literal: '0X1F'", "5:11: Malformed floating-point literal: '1.0e'"}},
        {"void f() { f32 a[]; }", {"1:12: Unsized array is not allowed here"}},
        {"void f() {\n  if (true) {\n", {"3:1: Expected '}', but got EOF", "3:1: Expected '}', but got EOF"}},
        {"void f() { f32 x; x = ; }", {"1:23: Expected expression, but got ';'"}},
        {"void f() { if; }", {"1:14: Expected '(', but got ';'"}},
        {"void f() { f32 x = if; }", {"1:20: Expected expression, but got 'if'"}},
        {deep.c_str(), {"1:42: Stack overflow"}},
        {shallow.c_str(), {}},
        {"layout(local_size_x = 8) in;",
         {"1:1: The 'local_size' layout qualifier is only allowed in a compute shader"}},
        {"layout(local_size_x = 8);",
         {"1:1: The 'local_size' layout qualifier must be defined using an 'in' modifier"},
         PK::COMPUTE},
        {"in f32 x;", {"1:1: Input 'x' is not allowed in a compute shader"}, PK::COMPUTE},
        {"out f32 x;", {"1:1: Output 'x' is not allowed in compute shader"}, PK::COMPUTE},
        {"in V { f32x4 a; } v;", {"1:4: Input block 'V' is not allowed in a vertex shader"}, PK::VERTEX},
        {"out F { f32x4 c; };", {"1:5: Output block 'F' is not allowed in a fragment shader"}},
        {"Plain { f32 x; };", {"1:1: Interface block 'Plain' must be declared 'in', 'out', 'uniform' or 'buffer'"}},
        {"in f32 gl_X;", {}, PK::COMPUTE},
        {"void f(i32 x) { switch (x) { case 1: break; case 1: break; } }", {"1:50: Duplicate case: '1'"}},
        {"void f(i32 x, i32 y) { switch (x) { case y: break; } }", {"1:42: Case must be a constant integer"}},
        {"void f(i32 x) { switch (x) { default: break; case 1: break; default: break; } }",
         {"1:61: Duplicate 'default' case", "1:68: Expected expression, but got ':'"}},
        {"void f(i32 x) { switch (x) { case 1: break; default: break; case 2: break; } }",
         {"1:61: Expected '}', but got 'case'"}},
        {"void f() { if (true) f32 v = 1.0; }", {"1:22: Cannot declare variable 'v' here. Must be in a scope"}},
        {"void f() { for (if (true) {};;) {} }", {"1:17: Expected expression, but got 'if'"}},
        {"void f() { f32 g = 1.0; } f32 g = h;", {"1:35: Unknown identifier: 'h'"}},
        {"uniform f32 u; f32 g = u;", {"1:24: Global variables must be initialized with a constant expression"}},
        {"f32 f32x3;", {"1:1: Symbol 'f32x3' already declared"}},
        {"in f32 x = 1.0;", {"1:12: Cannot initialize variable declared with 'in' modifier"}},
        {"uniform f32 x = 1.0;", {"1:17: Cannot initialize uniform"}},
        {"void v; ", {"1:1: Cannot declare variable with type 'void'"}},
        {"struct S { f32 a; }; struct S { f32 b; };", {"1:22: Symbol 'S' was already defined"}},
        {"buffer B { f32 a, b; };", {"1:17: Expected ';', but got ','"}},
        {"buffer A { f32 v; }; buffer B { f32 v; };", {"1:29: Symbol 'v' was already defined"}},
        {"void f(f32 a, f32 a) {}", {"1:15: Symbol 'a' was already defined"}},
    };
    for (const Broken& c : cases) {
        ksl_test::Parse p(c.text, c.kind);
        std::vector<std::string> errors;
        for (const ksl::Diagnostic& d : p.reporter.frames.front().diagnostics) {
            if (d.severity == ksl::Diagnostic_Severity::ERROR)
                errors.push_back(std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.message);
        }
        EXPECT_EQ(joined(errors), joined(c.messages)) << c.text;
        EXPECT_EQ(p.ok, c.messages.empty()) << c.text;
    }
}
