// "Mod: Math": expressions over the inputs and the time.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/test_kinds/kinds_world.h"

namespace test_world {

namespace {

Signal signal_of(Node* node, f64 t) { return node->vtable->modulator_output(node, t); }

std::vector<std::string> main_list(Node* node) {
    std::vector<std::string> list;
    node->vtable->get_parameters(node, "Main", &list);
    return list;
}

Node_Math* math(World& w, const char* e0, const char* e1 = "0", const char* e2 = "0") {
    Node_Math* m = w.add<Node_Math>();
    m->expressions = {e0, e1, e2};
    return m;
}

}  // namespace

TEST(Math, NewNodePassesInputA) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = w.add<Node_Math>();
    EXPECT_EQ(m->expressions, (std::array<std::string, 3>{"a.x", "a.y", "a.z"}));
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0, 0, 0}));
    m->ins[0] = {0.5, -0.5, 1};
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0.5, -0.5, 1}));
    EXPECT_EQ(main_list(&m->node), (std::vector<std::string>{"ins.0", "ins.1", "ins.2", "expressions.0", "expressions.1",
                                                             "expressions.2"}));
    // Strings get no override; the inputs do.
    EXPECT_TRUE(get_parameter_info(&m->node, 3)->no_override);
    EXPECT_FALSE(get_parameter_info(&m->node, 0)->no_override);
    EXPECT_EQ(get_parameter_label(&m->node, 1), "Input B");
}

TEST(Math, VariableNames) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = w.add<Node_Math>();
    m->ins[0] = {1, 2, 3};
    m->ins[1] = {4, 5, 6};
    m->ins[2] = {7, 8, 9};
    struct Case {
        const char* name;
        i64 component;  // of the expression under evaluation
        std::optional<f64> value;
    } cases[] = {
        {"a.x", 0, 1}, {"A.y", 0, 2}, {"a[2]", 1, 3}, {"A[0]", 2, 1}, {"b.z", 0, 6}, {"B[1]", 0, 5}, {"c.x", 2, 7},
        {"C[2]", 0, 9}, {"a", 0, 1},  {"a", 1, 2},   {"A", 2, 3},    {"b", 1, 5},   {"C", 0, 7},  {"t", 0, 0.75},
        {"T", 2, 0.75}, {"a.X", 0, {}}, {"a[0 ]", 0, {}}, {"a[3]", 0, {}}, {"d.x", 0, {}}, {"x", 0, {}},
        {"time", 0, {}}, {"aa", 0, {}}, {"", 0, {}},
    };
    for (const Case& c : cases) {
        Node_Math_Context ctx{&m->node, c.component, 0.75};
        expr_lang::Value v = node_math_lookup_variable(c.name, &ctx);
        EXPECT_EQ(v.is_f64(), c.value.has_value()) << c.name;
        if (v.is_f64() && c.value) {
            EXPECT_EQ(v.f64, *c.value) << c.name;
        }
    }
}

TEST(Math, ExpressionsAndTheirErrors) {
    struct Case {
        const char* expression;
        f64 t, value;
        const char* error;  // the attention text at time 0, null when there is none
    } cases[] = {
        {"sin(t * tau)", 0, 0, nullptr},
        {"sin(t * tau)", 0.25, 1, nullptr},
        {"1/t", 0.5, 2, "failed binary value calculation"},
        {"1/t", 0, 0, "failed binary value calculation"},
        {"x", 1, 0, "invalid expression"},
        {"time", 1, 0, "invalid expression"},
        {"", 1, 0, "invalid expression"},
        {"2 * t + a", 1, 2.5, nullptr},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Math* m = math(w, c.expression);
        m->ins[0] = {0.5, 0, 0};
        EXPECT_NEAR(signal_of(&m->node, c.t)[0], c.value, 1e-12) << c.expression << " at " << c.t;
        std::vector<std::string> list = main_list(&m->node);
        ASSERT_EQ(list.size(), 6u);
        EXPECT_EQ(list[3], c.error ? std::string("#attention expressions.0 ") + c.error : std::string("expressions.0"))
            << c.expression;
        EXPECT_EQ(list[4], "expressions.1");
    }
}

TEST(Math, ComponentsAreIndependent) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = math(w, "a", "x", "A[2]");
    m->ins[0] = {0.1, 0.2, 0.3};
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0.1, 0, 0.3}));
    m->expressions = {"a", "a", "a"};
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0.1, 0.2, 0.3}));
    m->expressions = {"A[2]", "A[2]", "A[2]"};
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0.3, 0.3, 0.3}));
    std::vector<std::string> list = main_list(&m->node);
    EXPECT_EQ(list[3], "expressions.0");
}

TEST(Math, LinkedInputsReadTheRawSignals) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = math(w, "b.x", "b.y", "b.z");
    m->ins[1] = {0.9, 0.9, 0.9};
    // A linked pin replaces the slider, with the raw sum of the modulators.
    add_parameter_pin(&m->node, 1);
    EXPECT_EQ(signal_of(&m->node, 0.25), (Signal{0.9, 0.9, 0.9}));  // a pin without links: the slider

    Node_Oscillator* o1 = w.add<Node_Oscillator>();
    o1->base = {100, 100, 100};
    link_to_parameter(&o1->node, &m->node, 1);
    EXPECT_NEAR(signal_of(&m->node, 0.25)[0], 2, 1e-12);  // base 100 % + amount 100 % at the top
    EXPECT_NEAR(signal_of(&m->node, 0.75)[0], 0, 1e-12);

    Node_Oscillator* o2 = w.add<Node_Oscillator>();
    link_to_parameter(&o2->node, &m->node, 1);
    EXPECT_NEAR(signal_of(&m->node, 0.25)[0], 3, 1e-12);

    o1->node.disabled = true;
    o2->node.on = false;
    EXPECT_EQ(signal_of(&m->node, 0.25), (Signal{0, 0, 0}));  // only disabled ones: zero, not the slider
}

// A project file may link a Math node's output back to its own input.
TEST(Math, InputLeadingBackToItselfEnds) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = math(w, "a.x + 0.25", "a.y", "1");
    link_to_parameter(&m->node, &m->node, 0);
    EXPECT_EQ(signal_of(&m->node, 0), (Signal{0.25, 0, 1}));  // under evaluation, its own input reads 0
    Node_Target* t = w.add<Node_Target>();
    link_to_parameter(&m->node, &t->node, T_AMOUNT);
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 6.25);  // signal 0.25 under evaluation
    std::vector<std::string> list = main_list(&m->node);
    EXPECT_EQ(list[3], "expressions.0");
}

}  // namespace test_world
