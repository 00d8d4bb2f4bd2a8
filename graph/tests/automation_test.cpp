#include <gtest/gtest.h>

#include <cmath>

#include "graph/modulation.h"
#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

namespace {
struct Automations : ::testing::Test {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    Node* n = &o->node;
    Lane& lane(i64 id, int c) { return n->parameter_automation.at(id).lanes[size_t(c)]; }
    std::vector<f64> positions(i64 id, int c) {
        std::vector<f64> out;
        for (curve::Key* k : lane(id, c).keys) out.push_back(k->position);
        return out;
    }
};
}  // namespace

TEST_F(Automations, KeyingNearAnExistingKeyReplacesItsValue) {
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));
    o->signed_value = 0;
    add_automation_key(n, P_SIGNED, 2.0, 0);
    o->signed_value = 30;
    add_automation_key(n, P_SIGNED, 2.005, 0);  // within half a frame: the value changes, the position stays
    EXPECT_EQ(positions(P_SIGNED, 0), std::vector<f64>{2.0});
    EXPECT_EQ(lane(P_SIGNED, 0).keys[0]->value, 1.0);
    add_automation_key(n, P_SIGNED, 2.009, 0);  // beyond it: a second key
    EXPECT_EQ(positions(P_SIGNED, 0), (std::vector<f64>{2.0, 2.009}));

    // Keys at 1.995 and 2.004: keying at 2.0 updates the later one in the array.
    ASSERT_TRUE(add_parameter_automation(n, P_SQUARED));
    add_automation_key(n, P_SQUARED, 1.995, 0);
    add_automation_key(n, P_SQUARED, 2.004 + 1.0 / 120, 0);
    lane(P_SQUARED, 0).keys[1]->position = 2.004;
    o->squared = 10;
    add_automation_key(n, P_SQUARED, 2.0, 0);
    EXPECT_EQ(lane(P_SQUARED, 0).keys.size(), 2u);
    EXPECT_EQ(lane(P_SQUARED, 0).keys[1]->value, 1.0);
    EXPECT_DOUBLE_EQ(lane(P_SQUARED, 0).keys[0]->value, 0.5);
}

TEST_F(Automations, DiscreteKeysAreConstantAndColoursKeyEveryComponent) {
    ASSERT_TRUE(add_parameter_automation(n, P_ENABLED));
    add_automation_key(n, P_ENABLED, 0, 0);
    EXPECT_EQ(lane(P_ENABLED, 0).keys[0]->tangents[1].mode, curve::Tangent_Mode::Constant);
    ASSERT_TRUE(add_parameter_automation(n, P_MODE));
    add_automation_key(n, P_MODE, 0, 0);
    EXPECT_EQ(lane(P_MODE, 0).keys[0]->tangents[0].mode, curve::Tangent_Mode::Constant);
    ASSERT_TRUE(add_parameter_automation(n, P_FREQUENCY));
    add_automation_key(n, P_FREQUENCY, 0, 0);
    EXPECT_NE(lane(P_FREQUENCY, 0).keys[0]->tangents[1].mode, curve::Tangent_Mode::Constant);

    ASSERT_TRUE(add_parameter_automation(n, P_COLOR));
    add_automation_key(n, P_COLOR, 1.0, -1);
    ASSERT_TRUE(add_parameter_automation(n, P_TINT));
    add_automation_key(n, P_TINT, 1.0, -1);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(lane(P_COLOR, c).keys.size(), c < 3 ? 1u : 0u) << c;
        EXPECT_EQ(lane(P_TINT, c).keys.size(), 1u) << c;
    }
    EXPECT_TRUE(are_all_automation_lanes_visible(n, P_COLOR));
    EXPECT_FALSE(is_automation_lane_visible(n, P_COLOR, 3));
    std::vector<curve::Key*> all;
    get_all(n, P_TINT, &all);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], lane(P_TINT, 0).keys[0]);
    EXPECT_EQ(all[3], lane(P_TINT, 3).keys[0]);
    get_all(n, P_SQUARED, &all);  // no automation: nothing appended
    EXPECT_EQ(all.size(), 4u);
}

TEST_F(Automations, OnlyTheFirstKeyMakesALaneVisible) {
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));
    EXPECT_FALSE(is_automation_lane_visible(n, P_SIGNED, 0));
    add_automation_key(n, P_SIGNED, 0, 0);
    EXPECT_TRUE(is_automation_lane_visible(n, P_SIGNED, 0));
    lane(P_SIGNED, 0).visible = false;  // hidden by the user
    add_automation_key(n, P_SIGNED, 1, 0);
    EXPECT_FALSE(is_automation_lane_visible(n, P_SIGNED, 0));
    EXPECT_FALSE(is_automation_lane_visible(n, P_FREQUENCY, 0));
}

TEST_F(Automations, KeyingWidensBoundsToTheCurrentValues) {
    ASSERT_TRUE(add_parameter_automation(n, P_INS1));
    o->ins[1] = {-5, 0.5, 12};
    add_automation_key(n, P_INS1, 0, -1);
    EXPECT_EQ(get_parameter_bounds(n, P_INS1), (std::array<f64, 2>{-5, 12}));
    for (int c = 0; c < 3; c++) {
        f64 v = lane(P_INS1, c).keys[0]->value;
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

TEST_F(Automations, ApplyingWritesOnlyKeyedLanesClamped) {
    ASSERT_TRUE(add_parameter_automation(n, P_INS1));
    Automation& a = n->parameter_automation[P_INS1];
    curve::add_key_to_array(a.lanes[0].keys, 0, 0.5, false);
    curve::add_key_to_array(a.lanes[2].keys, 0, 1.3, false);  // an overshoot
    o->ins[1] = {1, 7, 1};
    apply_parameter_automation(n, P_INS1, a, 0);
    EXPECT_EQ(o->ins[1][0], 5.0);
    EXPECT_EQ(o->ins[1][1], 7.0);   // lane 1 has no keys
    EXPECT_EQ(o->ins[1][2], 10.0);  // 1.3 is written as 1.0, the maximum
}

TEST_F(Automations, LoopModesMapTheTime) {
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));
    Automation& a = n->parameter_automation[P_SIGNED];
    curve::add_key_to_array(a.lanes[0].keys, 1, 0, false);
    curve::add_key_to_array(a.lanes[0].keys, 3, 1, false);
    // Straight segments, so that the expected values are plain interpolation.
    for (curve::Key* k : a.lanes[0].keys)
        for (curve::Tangent& t : k->tangents) t.mode = curve::Tangent_Mode::Linear;
    struct Case { curve::Key_Loop_Mode mode; f64 time; f64 value; };
    using M = curve::Key_Loop_Mode;
    const Case cases[] = {
        {M::None, 0, -10},   {M::None, 2, 10},   {M::None, 9, 30},
        {M::Loop, 4, 10},    {M::Loop, 5.5, 0}, {M::Loop, 2.5, 20}, {M::Ping_Pong, 4, 10}, {M::Ping_Pong, 4.5, 0},
    };
    for (const Case& c : cases) {
        a.lanes[0].loop_mode = c.mode;
        apply_parameter_automation(n, P_SIGNED, a, c.time);
        EXPECT_NEAR(o->signed_value, c.value, 1e-9) << int(c.mode) << " at " << c.time;
    }
}

TEST_F(Automations, StringParametersCannotBeAutomatedOrRandomised) {
    Log_Capture log;
    EXPECT_FALSE(add_parameter_automation(n, P_NAME));
    EXPECT_FALSE(add_parameter_randomization(n, P_NAME));
    EXPECT_TRUE(n->parameter_automation.empty());
    EXPECT_TRUE(n->parameter_randomization.empty());
    EXPECT_TRUE(log.contains("cannot add automation to parameter \"name\" of node kind \"Mod: Test Oscillator\""));
    cycle_parameter_override(n, P_NAME, false);
    EXPECT_EQ(get_parameter_override(n, P_NAME), Parameter_Override::None);
    // Automating it through the project reader's path is harmless too.
    n->parameter_automation[P_NAME] = Automation{};
    curve::add_key_to_array(n->parameter_automation[P_NAME].lanes[0].keys, 0, 0.5, false);
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(o->name, "osc");
}

TEST_F(Automations, TheOverrideStep) {
    std::vector<Parameter_Override> seen;
    for (int i = 0; i < 4; i++) {
        cycle_parameter_override(n, P_FREQUENCY, false);
        seen.push_back(get_parameter_override(n, P_FREQUENCY));
    }
    using O = Parameter_Override;
    EXPECT_EQ(seen, (std::vector<O>{O::Automation, O::Pin, O::None, O::Automation}));
    cycle_parameter_override(n, P_FREQUENCY, true);  // Automation -> None
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::None);
    cycle_parameter_override(n, P_FREQUENCY, true);  // None -> Pin
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Pin);
    cycle_parameter_override(n, P_FREQUENCY, true);  // Pin -> Automation
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Automation);
    remove_parameter_automation(n, P_FREQUENCY);
    ASSERT_TRUE(add_parameter_randomization(n, P_FREQUENCY));
    cycle_parameter_override(n, P_FREQUENCY, true);  // Randomization -> Automation
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Automation);
    EXPECT_TRUE(n->parameter_randomization.empty());
}

TEST_F(Automations, ExposingByKeyReplacesWhatOverridesTheParameter) {
    using O = Parameter_Override;
    const std::string key(get_kind_parameter_info(n->info, P_FREQUENCY)->key);
    const size_t inputs = n->inputs.size();
    expose_parameter_by_key(n, key);  // nothing overrode it
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Pin);
    Input_Pin* pin = n->parameter_pins.at(P_FREQUENCY);
    expose_parameter_by_key(n, key);  // the pin stays, no second one
    EXPECT_EQ(n->parameter_pins.at(P_FREQUENCY), pin);
    EXPECT_EQ(n->inputs.size(), inputs + 1);
    remove_parameter_pin(n, P_FREQUENCY);
    ASSERT_TRUE(add_parameter_automation(n, P_FREQUENCY));
    expose_parameter_by_key(n, key);
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Pin);
    EXPECT_FALSE(n->parameter_automation.count(P_FREQUENCY));
    remove_parameter_pin(n, P_FREQUENCY);
    ASSERT_TRUE(add_parameter_randomization(n, P_FREQUENCY));
    expose_parameter_by_key(n, key);
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), O::Pin);
    EXPECT_TRUE(n->parameter_randomization.empty());
    expose_parameter_by_key(n, "no such key");
    EXPECT_EQ(n->inputs.size(), inputs + 1);
}

TEST_F(Automations, ParameterPinsEndTheInputsInParameterOrder) {
    add_parameter_pin(n, P_SQUARED);
    add_parameter_pin(n, P_COUNT);
    ASSERT_EQ(n->inputs.size(), 3u);
    EXPECT_EQ(n->inputs[0]->base.info->label, "Control");
    EXPECT_EQ(n->inputs[1], n->parameter_pins[P_COUNT]);
    EXPECT_EQ(n->inputs[2], n->parameter_pins[P_SQUARED]);
    Pin_Info_Base* info = n->inputs[1]->base.info;
    EXPECT_EQ(info->label, "Count");
    EXPECT_EQ(info->description, "Parameter override");
    EXPECT_TRUE(info->unique);
    EXPECT_EQ(info->param_idx, P_COUNT + 1);
    EXPECT_EQ(info->compatible_types.size(), 8u);
    EXPECT_FALSE(info->singleton);
    add_parameter_pin(n, P_GRADIENT);
    EXPECT_TRUE(n->parameter_pins[P_GRADIENT]->base.info->singleton);
    add_parameter_pin(n, P_NAME);  // no normalised access: a pin that accepts nothing
    EXPECT_TRUE(n->parameter_pins[P_NAME]->base.info->compatible_types.empty());
    remove_parameter_pin(n, P_COUNT);
    EXPECT_EQ(n->inputs.size(), 4u);
    EXPECT_EQ(n->parameter_pins.count(P_COUNT), 0u);
}

TEST_F(Automations, Randomisation) {
    ASSERT_TRUE(add_parameter_randomization(n, P_SIGNED));
    for (auto r : n->parameter_randomization[P_SIGNED]) EXPECT_EQ(r, (std::array<f64, 2>{0, 1}));
    n->parameter_randomization[P_SIGNED][0] = {0.2, 0.2};
    for (int i = 0; i < 20; i++) {
        apply_parameter_randomization(n, P_SIGNED, -1);
        EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(n, P_SIGNED, 0), 0.2);
    }
    // The 53-bit mapping never reaches hi.
    EXPECT_LT(randomization_draw(~u64(0), 0, 1), 1.0);
    EXPECT_EQ(randomization_draw(0, 0.25, 0.75), 0.25);
    EXPECT_DOUBLE_EQ(randomization_draw(u64(1) << 52, 0, 1), 0.5);
    EXPECT_EQ(randomization_draw(~u64(0), 0.2, 0.2), 0.2);
    // Enumerations land in the slot of the draw.
    ASSERT_TRUE(add_parameter_randomization(n, P_MODE));
    n->parameter_randomization[P_MODE][0] = {0.3, 0.3};
    apply_parameter_randomization(n, P_MODE, 0);
    EXPECT_EQ(o->mode, Mode::Third_Mode);
    remove_parameter_randomization(n, P_MODE);
    EXPECT_EQ(n->parameter_randomization.count(P_MODE), 0u);
    // Callers check the override first: removing one that is not there stops the program.
    EXPECT_DEATH(remove_parameter_randomization(n, P_MODE),
                 "panic: Tried to remove randomization mapping that doesn't exist\n");
}

TEST_F(Automations, EvaluationSkipsIgnoredAndDisabledAutomation) {
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));
    o->signed_value = 30;
    add_automation_keys_at_time(n, P_SIGNED, 0);
    EXPECT_TRUE(n->parameter_automation[P_SIGNED].ignored);
    o->signed_value = 5;
    update_all_nodes(w.root, 0, true);  // keeps the ignored flag: not applied
    EXPECT_EQ(o->signed_value, 5.0);
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(o->signed_value, 30.0);
    n->parameter_automation[P_SIGNED].disabled = true;
    o->signed_value = 5;
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(o->signed_value, 5.0);
    add_automation_keys_at_time(n, P_SIGNED, 3);  // disabled: not auto-keyed
    EXPECT_EQ(n->parameter_automation[P_SIGNED].lanes[0].keys.size(), 1u);
}

TEST_F(Automations, MapKeyValuesAndRemoveAll) {
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));
    ASSERT_TRUE(add_parameter_automation(n, P_SQUARED));
    add_automation_key(n, P_SIGNED, 0, 0);
    add_automation_key(n, P_SIGNED, 1, 0);
    f64 factor = 0.5;
    map_automation_key_values(n, P_SIGNED, [](Node*, i64, f64 v, void* k) { return v * *static_cast<f64*>(k); }, &factor);
    EXPECT_DOUBLE_EQ(lane(P_SIGNED, 0).keys[0]->value, 0.125);
    ASSERT_TRUE(add_parameter_automation(n, P_SIGNED));  // replacing frees the old keys
    EXPECT_TRUE(lane(P_SIGNED, 0).keys.empty());
    add_automation_key(n, P_SIGNED, 1, 0);
    remove_all_automation(n);
    EXPECT_TRUE(n->parameter_automation.empty());
    // Deleting a node with automated parameters releases every key (sanitizer build).
    ASSERT_TRUE(add_parameter_automation(n, P_TINT));
    add_automation_key(n, P_TINT, 1, -1);
}
