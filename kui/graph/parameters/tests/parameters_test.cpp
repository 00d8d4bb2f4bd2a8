// The reset button beside a parameter, the bounds-override test and
// randomisation, on the Emitter kind's temperature.
#include <gtest/gtest.h>

#include <functional>

#include "base/context_random.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "graph/parameter.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/tests/kui_fixture.h"

namespace {

namespace IB = kui::Interaction_Bit;
using nodes::Node_Emitter;

constexpr int64_t temperature = 0;   // "simple_temperature", the kind's first descriptor

struct Reset_Button : nodes_test::Kind_Fixture {
    kui_test::Harness h;
    Node_Emitter* e = nullptr;
    void SetUp() override {
        add(nodes::register_node_emitter);
        e = make<Node_Emitter>();
        ASSERT_EQ(graph::get_parameter_info(&e->node, temperature)->key, "simple_temperature");
    }
    kui::Interaction run() {
        kui::Interaction out = 0;
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 200, 400}, {0, 0});
            out = kui::reset_parameter_button(h.ctx.get(), &e->node, temperature);
            kui::pop_layout(h.ctx.get());
        });
        return out;
    }
    // A click at the button with the modifier keys held; what the last frame returned.
    kui::Interaction click(std::initializer_list<kui::Key> keys = {}) {
        for (kui::Key k : keys) kui::input_key_down(h.ctx.get(), k);
        h.move(5, 5);
        run();
        h.press(5, 5);
        run();
        h.release(5, 5);
        const kui::Interaction r = run();
        for (kui::Key k : keys) kui::input_key_up(h.ctx.get(), k);
        run();
        return r;
    }
};

TEST_F(Reset_Button, AtItsDefaultTheButtonIsInert) {
    EXPECT_TRUE(graph::is_parameter_default(&e->node, temperature));
    EXPECT_EQ(click(), 0u);
    EXPECT_EQ(e->simple_temperature, 4100);
}

TEST_F(Reset_Button, AClickRevertsAChangedValueAndKeepsTheBoundsOverride) {
    graph::set_parameter_bounds(&e->node, temperature, std::array<double, 2>{100, 9000}, false);
    e->simple_temperature = 1000;
    EXPECT_TRUE(click() & IB::Pressed);
    EXPECT_EQ(e->simple_temperature, 4100);
    EXPECT_TRUE(kui_graph_parameters::has_bounds_override(&e->node, temperature));
}

TEST_F(Reset_Button, ShiftClickAlsoClearsTheBoundsOverrideEvenAtTheDefault) {
    graph::set_parameter_bounds(&e->node, temperature, std::array<double, 2>{100, 9000}, false);
    ASSERT_TRUE(kui_graph_parameters::has_bounds_override(&e->node, temperature));
    EXPECT_TRUE(click({kui::Key::Left_Shift}) & IB::Pressed);
    EXPECT_FALSE(kui_graph_parameters::has_bounds_override(&e->node, temperature));
    EXPECT_EQ(e->simple_temperature, 4100);
}

TEST_F(Reset_Button, AnOverriddenParameterCannotBeReset) {
    e->simple_temperature = 1000;
    graph::expose_parameter_by_key(&e->node, "simple_temperature");
    ASSERT_EQ(graph::get_parameter_override(&e->node, temperature), graph::Parameter_Override::Pin);
    EXPECT_EQ(click(), 0u);
    EXPECT_EQ(e->simple_temperature, 1000);
}

TEST_F(Reset_Button, CtrlShiftClickRandomisesWithinTheBounds) {
    // Every draw gives the bytes 0x40..., a quarter of the range.
    base::Random_Generator quarter{[](void*, void* bytes, size_t size) { std::memset(bytes, 0x40, size); }, nullptr};
    base::Scoped_Random_Generator scoped(quarter);
    EXPECT_TRUE(click({kui::Key::Left_Ctrl, kui::Key::Left_Shift}) & IB::Pressed);
    const double want = graph::denormalize_parameter_value(&e->node, temperature, double(0x4040404040404040ull >> 11) * 0x1.0p-53);
    EXPECT_DOUBLE_EQ(e->simple_temperature, want);
    const std::array<double, 2> bounds = graph::get_parameter_bounds(&e->node, temperature);
    EXPECT_GE(e->simple_temperature, bounds[0]);
    EXPECT_LT(e->simple_temperature, bounds[1]);
    EXPECT_NE(e->simple_temperature, 4100);
}

}  // namespace
