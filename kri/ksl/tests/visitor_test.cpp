#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kri/ksl/tests/ksl_test_util.h"
#include "kri/ksl/visitor.h"

namespace {

// Descends through every expression, counting them, and answers true at the
// first literal when asked to.
struct Search : ksl::Visitor {
    bool stop_at_literal = true;
    int expressions = 0, statements = 0;
    Search() {
        visit_expression = [](ksl::Visitor& v, const ksl::Expression* e) {
            auto& s = static_cast<Search&>(v);
            ++s.expressions;
            if (s.stop_at_literal && ksl::is(e, ksl::tag_Expression_Literal)) return true;
            return ksl::program_visit_expression(v, e);
        };
        visit_statement = [](ksl::Visitor& v, const ksl::Statement*) {
            ++static_cast<Search&>(v).statements;
            return false;
        };
    }
};

std::vector<ksl::Statement*> body_of_last(ksl_test::Parse& p) {
    auto* def = reinterpret_cast<ksl::Element_Function_Definition*>(p.parser.elements.back());
    return {def->body->statements.begin(), def->body->statements.end()};
}

TEST(KslVisitor, StopsAtTheFirstFindAndOtherwiseVisitsEveryNode) {
    const struct {
        const char* initialiser;
        bool found;
        int expressions;
    } cases[] = {
        // The sum, x, the product, y, then the literal that ends the search.
        {"x + y * 2.0", true, 5},
        {"x + y * z", false, 5},
        {"(x < y ? z : x) - y", false, 8},
    };
    for (const auto& k : cases) {
        ksl_test::Parse p(std::string("void f(f32 x, f32 y, f32 z) { f32 r = ") + k.initialiser + "; }");
        ASSERT_TRUE(p.ok) << k.initialiser;
        const std::vector<ksl::Statement*> body = body_of_last(p);
        ASSERT_EQ(body.size(), 1u);
        Search s;
        EXPECT_EQ(ksl::program_visit_statement(s, body[0]), k.found) << k.initialiser;
        EXPECT_EQ(s.expressions, k.expressions) << k.initialiser;
    }
}

TEST(KslVisitor, StatementsHandOnTheirPresentChildrenOnly) {
    const struct {
        const char* statement;
        int statements, expressions;
    } cases[] = {
        {"for (;;) { x = 1.0; }", 1, 0},
        {"for (i32 i = 0; i < 3; i++) { x = 1.0; }", 2, 5},
        {"if (x > 0.0) { x = 1.0; }", 1, 3},
        {"if (x > 0.0) { x = 1.0; } else { x = 2.0; }", 2, 3},
        {"do { x = 1.0; } while (x < 2.0);", 1, 3},
        {"return;", 0, 0},
    };
    for (const auto& k : cases) {
        ksl_test::Parse p(std::string("void f(f32 x) { ") + k.statement + " }");
        ASSERT_TRUE(p.ok) << k.statement << "\n" << ksl_test::joined(p.messages());
        const std::vector<ksl::Statement*> body = body_of_last(p);
        ASSERT_FALSE(body.empty()) << k.statement;
        Search s;
        s.stop_at_literal = false;
        EXPECT_FALSE(ksl::program_visit_statement(s, body[0])) << k.statement;
        EXPECT_EQ(s.statements, k.statements) << k.statement;
        EXPECT_EQ(s.expressions, k.expressions) << k.statement;
    }
}

// The usage analysis follows calls from main through any depth and any
// order of definition, and no further.
TEST(KslVisitor, UsageStartsAtMain) {
    ksl_test::Parse p(
        "const f32 k = 2.0; f32 g0; f32 g1;\n"
        "f32 c(f32 x);\n"
        "f32 a(f32 x) { return c(x) + g0; }\n"
        "f32 b(f32 x) { return x * g1; }\n"
        "f32 c(f32 x) { return x * k; }\n"
        "f32 main_helper_unused() { return b(1.0); }\n"
        "void main() { g0 = a(1.0); }\n");
    ASSERT_TRUE(p.ok) << ksl_test::joined(p.messages());
    const ksl::Usage u = ksl::analysis_usage(p.parser.elements);
    std::vector<std::string> functions;
    for (const char* name : {"a", "b", "c", "main_helper_unused", "main"}) {
        auto* f = reinterpret_cast<const ksl::Function_Declaration*>(p.lookup(name));
        if (u.functions.count(f)) functions.push_back(name);
    }
    EXPECT_EQ(functions, (std::vector<std::string>{"a", "c", "main"}));
    std::vector<std::string> variables;
    for (const char* name : {"k", "g0", "g1"}) {
        auto* v = reinterpret_cast<const ksl::Variable*>(p.lookup(name));
        if (u.variables.count(v)) variables.push_back(name);
    }
    EXPECT_EQ(variables, (std::vector<std::string>{"k", "g0"}));
    // Without main nothing is used.
    ksl_test::Parse q("f32 a(f32 x) { return x; }\n");
    EXPECT_TRUE(ksl::analysis_usage(q.parser.elements).functions.empty());
}

}  // namespace
