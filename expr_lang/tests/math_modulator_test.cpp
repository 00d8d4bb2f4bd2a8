#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "expr_lang/math_modulator.h"

namespace {

using expr_lang::Vec3;

// A stand-in for the graph's Math node: sliders, expressions, and for each
// input the Math nodes linked to its override pin.
struct Fake_Node {
    Vec3 ins[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    std::string expressions[3] = {"a.x", "a.y", "a.z"};
    std::vector<Fake_Node*> links[3];
    bool disabled = false;
    int input_reads = 0;
};

Vec3 output(Fake_Node& node, double t);

Vec3 read_input(void* data, int k, double t) {
    auto* node = static_cast<Fake_Node*>(data);
    node->input_reads++;
    if (node->links[k].empty()) return node->ins[k];
    Vec3 sum = {0, 0, 0};
    for (Fake_Node* linked : node->links[k]) {
        if (linked->disabled) continue;
        Vec3 s = output(*linked, t);
        for (int i = 0; i < 3; i++) sum[size_t(i)] += s[size_t(i)];
    }
    return sum;
}

Vec3 output(Fake_Node& node, double t) {
    const std::string_view e[3] = {node.expressions[0], node.expressions[1], node.expressions[2]};
    return expr_lang::math_modulator_output(&node, read_input, e, t);
}

std::vector<std::string> parameters(Fake_Node& node, std::string_view tab) {
    const std::string_view e[3] = {node.expressions[0], node.expressions[1], node.expressions[2]};
    std::vector<std::string> rows;
    expr_lang::math_get_parameters(&node, read_input, e, tab, rows);
    return rows;
}

class ExprLangMathModulator : public ::testing::Test {
protected:
    void TearDown() override { base::temp_arena().reset(); }
};

TEST_F(ExprLangMathModulator, DefaultsFollowInputA) {
    Fake_Node node;
    EXPECT_EQ(output(node, 0), (Vec3{0, 0, 0}));
    node.ins[0] = {0.5, -0.5, 1};
    EXPECT_EQ(output(node, 3), (Vec3{0.5, -0.5, 1}));
    EXPECT_EQ(parameters(node, "Main"),
              (std::vector<std::string>{"ins.0", "ins.1", "ins.2", "expressions.0", "expressions.1", "expressions.2"}));
    EXPECT_EQ(parameters(node, "Output"), std::vector<std::string>{"#modulator_output"});
    EXPECT_TRUE(parameters(node, "Other").empty());
}

TEST_F(ExprLangMathModulator, TimeAndComponentLetters) {
    Fake_Node node;
    node.expressions[0] = "sin(t * tau)";
    node.expressions[1] = "T";
    node.expressions[2] = "0";
    EXPECT_NEAR(output(node, 0)[0], 0, 1e-15);
    EXPECT_NEAR(output(node, 0.25)[0], 1, 1e-15);
    EXPECT_EQ(output(node, 7)[1], 7);

    node.ins[0] = {1, 2, 3};
    for (auto& e : node.expressions) e = "a";
    EXPECT_EQ(output(node, 0), (Vec3{1, 2, 3}));
    for (auto& e : node.expressions) e = "A[2]";
    EXPECT_EQ(output(node, 0), (Vec3{3, 3, 3}));
}

TEST_F(ExprLangMathModulator, VariableNames) {
    Fake_Node node;
    node.ins[0] = {1, 2, 3};
    node.ins[1] = {4, 5, 6};
    node.ins[2] = {7, 8, 9};
    struct Case {
        const char* name;
        int component;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"a[0]", 0, 1}, {"A[0]", 0, 1}, {"a.x", 0, 1}, {"A.x", 0, 1}, {"a[1]", 0, 2}, {"A.y", 0, 2},
        {"a[2]", 0, 3}, {"a.z", 0, 3},  {"b.x", 0, 4}, {"B[1]", 0, 5}, {"b.z", 0, 6}, {"C.x", 0, 7},
        {"c[1]", 0, 8}, {"C[2]", 0, 9}, {"a", 1, 2},   {"B", 2, 6},    {"c", 0, 7},   {"t", 0, 0.5},
        {"T", 2, 0.5},  {"a.X", 0, {}}, {"a[0 ]", 0, {}}, {"a[3]", 0, {}}, {"d.x", 0, {}}, {"aa", 0, {}},
        {"a.xx", 0, {}}, {"time", 0, {}}, {"x", 0, {}},
    };
    for (const Case& c : cases) {
        expr_lang::Math_Evaluation_Context ctx{&node, read_input, c.component, 0.5};
        expr_lang::Value v = expr_lang::math_lookup_variable(c.name, &ctx);
        if (c.value) {
            ASSERT_TRUE(v.is_f64()) << c.name;
            EXPECT_EQ(v.f64, *c.value) << c.name;
        } else {
            EXPECT_EQ(v.tag, expr_lang::Value_Tag::None) << c.name;
        }
    }
}

TEST_F(ExprLangMathModulator, FailingExpressionsGiveZeroAndAnAttentionRow) {
    Fake_Node node;
    node.ins[0] = {1, 2, 3};
    node.expressions[0] = "1/t";
    EXPECT_EQ(output(node, 0.5), (Vec3{2, 2, 3}));
    EXPECT_EQ(output(node, 0), (Vec3{0, 2, 3}));  // the others are unaffected
    EXPECT_EQ(parameters(node, "Main")[3], "#attention expressions.0 failed binary value calculation");

    for (const char* text : {"x", "time", ""}) {
        node.expressions[0] = text;
        EXPECT_EQ(output(node, 1)[0], 0) << text;
        EXPECT_EQ(parameters(node, "Main")[3], "#attention expressions.0 invalid expression") << text;
    }
    node.expressions[2] = "sin(1, 2)";
    EXPECT_EQ(parameters(node, "Main")[5], "#attention expressions.2 invalid function used 'sin' with 2 arguments");
}

TEST_F(ExprLangMathModulator, LinkedModulatorsReplaceTheSlider) {
    Fake_Node node, osc1, osc2;
    osc1.expressions[0] = "2 * cos(t * tau)";
    osc2.expressions[0] = "-0.5";
    node.ins[1] = {0.75, 0, 0};
    node.expressions[0] = "b.x";
    EXPECT_EQ(output(node, 0)[0], 0.75);

    node.links[1] = {&osc1};
    EXPECT_EQ(output(node, 0)[0], 2);  // the raw signal, whatever the slider says
    node.links[1] = {&osc1, &osc2};
    EXPECT_EQ(output(node, 0)[0], 1.5);
    osc1.disabled = true;
    osc2.disabled = true;
    EXPECT_EQ(output(node, 0)[0], 0);
}

TEST_F(ExprLangMathModulator, EveryReferenceReadsTheInputAgain) {
    Fake_Node node;
    node.expressions[0] = "a + a + a.y";
    node.expressions[1] = "1";
    node.expressions[2] = "1";
    output(node, 0);
    EXPECT_EQ(node.input_reads, 3);
}

TEST_F(ExprLangMathModulator, LoopsAndLongChainsAreCut) {
    // Two nodes feeding each other: the node reached again reads as (0, 0, 0).
    Fake_Node a, b;
    a.expressions[0] = "a.x + 1";
    b.expressions[0] = "a.x + 10";
    for (Fake_Node* n : {&a, &b}) n->expressions[1] = n->expressions[2] = "0";
    a.links[0] = {&b};
    b.links[0] = {&a};
    EXPECT_EQ(output(a, 0)[0], 11);
    EXPECT_EQ(output(b, 0)[0], 11);  // b reads a, which reads b as 0: 0 + 1 + 10

    // A chain deeper than the bound: the nodes beyond it read as (0, 0, 0).
    std::vector<Fake_Node> chain(1000);
    for (size_t i = 0; i < chain.size(); i++) {
        // One reference per node: every reference evaluates the linked node's
        // three expressions again, so more would grow exponentially with the chain.
        chain[i].expressions[0] = "a.x + 1";
        chain[i].expressions[1] = chain[i].expressions[2] = "0";
        if (i + 1 < chain.size()) chain[i].links[0] = {&chain[i + 1]};
    }
    EXPECT_EQ(output(chain[0], 0)[0], expr_lang::max_math_nesting);
    // A short chain is evaluated in full.
    EXPECT_EQ(output(chain[chain.size() - 5], 0)[0], 5);
}

}  // namespace
