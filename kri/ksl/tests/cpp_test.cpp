#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kri/ksl/tests/ksl_test_util.h"

namespace {

struct Case {
    std::string text;
    std::string output;
    std::vector<std::string> messages;
};

void run(const Case& c, ksl::Program_Kind kind = ksl::Program_Kind::FRAGMENT) {
    ksl_test::Stage s(c.text);
    const ksl::Token* out = s.preprocess(kind);
    EXPECT_EQ(ksl_test::spellings(out), c.output) << "text:\n" << c.text;
    EXPECT_EQ(s.messages(), c.messages) << "text:\n" << c.text;
    const ksl::Token* t = out;
    while (t->next) {
        EXPECT_FALSE(ksl::token_is_trivia(t->kind));
        t = t->next;
    }
    EXPECT_EQ(t->kind, ksl::Token_Kind::EOF_);
}

TEST(KslPreprocessor, Macros) {
    const Case cases[] = {
        {"#define A 1 + 2\nA * A", "1 + 2 * 1 + 2", {}},
        {"#define F (x)\nF", "( x )", {}},
        {"#define A A\nA", "A", {}},
        {"#define A B\n#define B A\nA B", "A B", {}},
        {"#define F(x) x\nF\n(3)", "3", {}},
        {"#define F(x) x\nF;", "F ;", {}},
        {"#define G(x, ...) x __VA_ARGS__\nG(1, 2, 3) G(1)", "1 2 , 3 1", {}},
        {"#define H(a...) a\nH(1, 2)", "1 , 2", {}},
        {"#define F(a, b) a ## b\nF(x, y) F(, y) F(x, ) F(1, 2)", "xy y x 12", {}},
        {"#define F(a) a ## _end\nF(x)", "x_end", {}},
        {"#define F(a) pre ## a\nF(x) F()", "prex pre", {}},
        {"#define F(a) (a)\n#define G(a) F(a)\nG(F(1))", "( ( 1 ) )", {}},
        {"#define E\nx E y", "x y", {}},
        {"#define X 1\n#undef X\nX", "X", {}},
        {"#define D defined(X)\n#define X\nD", "0", {}},
        {"#define F(x) #x\nF(1)", "", {"2:3: Unknown preprocessing directive: '1'"}},
        {"__LINE__\n\n__LINE__ __COUNTER__ __COUNTER__ __COUNTER__", "1 3 0 1 2", {}},
        {"#define L __LINE__\n\nL", "1", {}},
        {"__KSL__ __KSL_FS__ __KSL_VS__", "1 1 __KSL_VS__", {}},
        {"#undef __KSL__\n#ifdef __KSL__\nyes\n#else\nno\n#endif", "no", {}},
        {"#define F(x, y) x\nF(1 2)", "1 2", {"2:6: Expected ','"}},
        {"#define F(x) x\nF(1", "1", {"2:4: Unexpected end of file", "2:4: Expected ')'"}},
        {"#define 1 x\n1", "1", {"1:9: Expected identifier for macro"}},
        {"#define F(1) x\nF(2)", "x", {"1:11: Expected identifier for parameter, got '1'"}},
    };
    for (const Case& c : cases) run(c);
    run({"__KSL_CS__ __KSL_VS__", "1 __KSL_VS__", {}}, ksl::Program_Kind::COMPUTE);
    run({"__KSL_VS__", "1", {}}, ksl::Program_Kind::VERTEX);
}

TEST(KslPreprocessor, Conditionals) {
    const Case cases[] = {
        {"#if 1 | 2 == 3\na\n#endif", "a", {}},
        {"#if (7 >> 64) == 0 && (-8 >> 1) == -4\na\n#else\nb\n#endif", "a", {}},
        {"#if defined X || true\na\n#elif 1\nb\n#else\nc\n#endif", "b", {}},
        {"#define X\n#if defined(X) && !defined Y\na\n#endif", "a", {}},
        {"#if 0\n#if 1\na\n#else\nb\n#endif\nc\n#elif 0x10 == 16 && 0b11 == 3 && 1_0 == 10 && 10u == 10\nd\n#endif",
         "d",
         {}},
        {"#ifdef A\na\n#elif 2 > 1 ? 0 : 1\nb\n#else\nc\n#endif", "c", {}},
        {"#ifndef A\na\n#endif", "a", {}},
        {"#if 1 / 0 == 0 && 5 % 0 == 0\na\n#endif", "a", {}},
        {"#if\na\n#endif", "", {"1:2: Missing expression in '#if'", "1:1: Expected primary expression"}},
        {"#if 1 2\na\n#endif", "", {"1:7: Expected EOF, got <literal-int>"}},
        {"#if (1\na\n#endif", "a", {"1:1: Expected ')'"}},
        {"#if 1 ? 2\na\n#endif", "a", {"1:1: Expected ':'", "1:1: Expected primary expression"}},
        {"#if 1\n#else\n#else\nx\n#endif", "", {"3:1: Stray '#else'"}},
        {"#endif\na", "a", {"1:1: Stray '#endif'"}},
        {"#else x\na", "a", {"1:1: Stray '#else'"}},
        {"#elif 1\na", "a", {"1:1: Stray '#elif'"}},
        {"#if 1\n#else\n#elif 1\n#endif", "", {"3:1: Stray '#elif'"}},
        {"#if 0\nb", "", {"2:2: Unterminated conditional directive"}},
        {"#ifdef A B\nx\n#endif", "", {"1:10: Stray token"}},
        {"#if 1\n#endif junk\nx", "x", {"2:8: Stray token"}},
    };
    for (const Case& c : cases) run(c);
}

TEST(KslPreprocessor, Directives) {
    const Case cases[] = {
        {"#error \"no go\"\nx", "x", {"1:2: error \"no go\""}},
        {"#error one two\nx", "x", {"1:2: error one", "1:12: Stray token"}},
        {"#version 460 core\nx", "x", {}},
        {"#version 460\nx y", "", {"2:3: Unknown preprocessing directive: 'y'"}},
        {"#extension GL_foo : enable\nx", "x", {}},
        {"#pragma once junk\nx", "x", {}},
        {"#pragma\nname rest\nx", "x", {}},
        {"#pragma 1\nx", "x", {"1:9: Expected identifier for macro"}},
        {"#\nx", "x", {}},
        {"#include \"a.ksl\"\nx", "\"a.ksl\" x", {"1:2: Unknown preprocessing directive: 'include'"}},
        {"#\n/* c */ define X 1\nX", "1", {}},
    };
    for (const Case& c : cases) run(c);
}

TEST(KslPreprocessor, RunawayExpansionIsRefused) {
    // Each macro doubles the one before it: 2^40 tokens if nothing stopped it.
    std::string text = "#define M0 x\n";
    for (int i = 1; i <= 40; ++i)
        text += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" + std::to_string(i - 1) + "\n";
    text += "M40";
    ksl_test::Stage s(text);
    s.preprocess();
    const auto m = s.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("Macro expansion exceeds"), std::string::npos);

    // Arguments nested in arguments, deeper than the expander goes.
    std::string nested = "#define F(x) x\n";
    for (int i = 0; i < 300; ++i) nested += "F(";
    nested += "1";
    for (int i = 0; i < 300; ++i) nested += ")";
    ksl_test::Stage n(nested);
    n.preprocess();
    // Refused at the nesting bound; what the copies of the refused levels
    // cost may reach the token budget as well.
    const auto nm = n.messages();
    ASSERT_GE(nm.size(), 1u);
    ASSERT_LE(nm.size(), 2u);
    EXPECT_EQ(nm[0], "2:257: Macro arguments nested deeper than 128 levels");
    if (nm.size() == 2) {
        EXPECT_NE(nm[1].find("Macro expansion exceeds"), std::string::npos);
    }
}

}  // namespace
