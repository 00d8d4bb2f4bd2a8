#include <gtest/gtest.h>

#include <cmath>

#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

namespace {
struct Parameters : ::testing::Test {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    Node* n = &o->node;
};
}  // namespace

TEST(Normalisation, TheMappingWithExponentAndZeroCrossing) {
    struct Case { f64 min, max, exponent; bool denormalise; f64 in, out; };
    const f64 nan = std::nan("");
    const Case cases[] = {
        {0, 10, 2, true, 0.5, 2.5},  {0, 10, 2, false, 2.5, 0.5}, {0, 10, 2, true, 1.5, 10}, {0, 10, 2, true, nan, 0},
        {0, 10, 2, false, 40, 2},    // not clamped: (40/10)^(1/2)
        {0, 10, 1, false, 20, 2},
        {-10, 30, 1, true, 0, -10},  {-10, 30, 1, true, 0.25, 0}, {-10, 30, 1, true, 0.625, 15},
        {-10, 30, 1, false, 0, 0.25}, {-10, 30, 1, false, -5, 0.125}, {-10, 30, 1, false, nan, 0.25},
        {-10, 30, 2, false, 0, 0.25}, {-10, 30, 2, true, 0.25, 0},  // zero keeps its place whatever the exponent
        {-10, 30, 2, true, 0.125, -2.5}, {2, 4, 0, true, 0.5, 3},   // a stored 0 counts as 1
    };
    for (const Case& c : cases) {
        f64 got = c.denormalise ? denormalize_value(c.in, c.min, c.max, c.exponent) : normalize_value(c.in, c.min, c.max, c.exponent);
        EXPECT_DOUBLE_EQ(got, c.out) << c.min << ".." << c.max << " e" << c.exponent << (c.denormalise ? " denorm " : " norm ") << c.in;
    }
    EXPECT_EQ(denormalize_value(0.25, -10, 30, 3), 0.0);  // exactly zero at f
}

TEST_F(Parameters, FloatComponentsUseTheBoundsAndExponent) {
    // "squared": [0, 10], exponent 2.
    EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(n, P_SQUARED, 0), 0.5);
    set_component_from_normalized_f64(n, P_SQUARED, 0, 1.0);
    EXPECT_EQ(o->squared, 10.0);
    // A [3]f64 parameter, component by component.
    set_component_from_normalized_f64(n, P_INS1, 2, 0.25);
    EXPECT_DOUBLE_EQ(o->ins[1][2], 2.5);
    EXPECT_EQ(o->ins[1][0], 1.0);
    std::array<f64, 4> c = get_parameter_normalized_components(n, P_INS1);
    EXPECT_DOUBLE_EQ(c[0], 0.1);
    EXPECT_EQ(c[3], 0.0);
    const f64 values[] = {0.5, 0.5, 0.5, 0.5, 0.5};
    set_parameter_components(n, P_INS1, values);  // writes three, ignores the rest
    EXPECT_EQ(o->ins[1][0], 5.0);
    EXPECT_EQ(o->ins[1][2], 5.0);
    set_parameter_components(n, P_INS1, {});
    EXPECT_EQ(o->ins[1][1], 5.0);
    EXPECT_EQ(get_parameter_component_count(n, P_INS1), 3);
    EXPECT_EQ(get_parameter_component_count(n, P_TINT), 4);
    EXPECT_EQ(get_parameter_component_count(n, P_RANGE), 2);
    EXPECT_EQ(get_parameter_component_count(n, P_FREQUENCY), 1);
    EXPECT_EQ(get_parameter_component_count(n, P_TOGGLES), 1);
}

TEST_F(Parameters, EnumerationsRunDownwards) {
    // "mode" has four values.
    struct Case { i64 value; f64 read; };
    for (Case c : {Case{0, 0.875}, Case{1, 0.625}, Case{3, 0.125}}) {
        set_parameter_integer(n, P_MODE, c.value);
        EXPECT_DOUBLE_EQ(get_component_as_normalized_f64(n, P_MODE, 0), c.read);
        set_component_from_normalized_f64(n, P_MODE, 0, c.read);  // writing back what was read keeps it
        EXPECT_EQ(get_parameter_as_i64(n, P_MODE), c.value);
    }
    struct Write { f64 x; Mode value; };
    for (Write c : {Write{1.0, Mode::First_Mode}, Write{0.0, Mode::Fourth_Mode}, Write{0.875, Mode::First_Mode},
                    Write{1.7, Mode::First_Mode}, Write{-3, Mode::Fourth_Mode}, Write{std::nan(""), Mode::First_Mode}}) {
        set_component_from_normalized_f64(n, P_MODE, 0, c.x);
        EXPECT_EQ(o->mode, c.value) << c.x;
    }
    // A 32-bit enumeration keeps its width.
    set_component_from_normalized_f64(n, P_WIDE, 0, 0.9);
    EXPECT_EQ(o->wide, Wide_Mode::Low);
    EXPECT_EQ(get_parameter_as_i64(n, P_WIDE), 0);
}

TEST_F(Parameters, BooleansReadZeroOrOne) {
    EXPECT_EQ(get_component_as_normalized_f64(n, P_ENABLED, 0), 1.0);
    set_component_from_normalized_f64(n, P_ENABLED, 0, 0.4999);
    EXPECT_FALSE(o->enabled);
    set_component_from_normalized_f64(n, P_ENABLED, 0, 0.5);
    EXPECT_TRUE(o->enabled);
    EXPECT_EQ(get_component_as_normalized_f64(n, P_TOGGLES, 1), 0.0);
    set_component_from_normalized_f64(n, P_TOGGLES, 1, 0.9);
    EXPECT_TRUE(o->toggles[1]);
    EXPECT_EQ(get_parameter_as_i64(n, P_ENABLED), 1);
}

// Callers ask parameter_has_components first: a kind without normalised
// components reaching the component access is a programming error.
TEST_F(Parameters, KindsWithoutComponentsStopTheProgram) {
    EXPECT_DEATH(get_component_as_normalized_f64(n, P_NAME, 0), "panic: unhandled generic type string\n");
    EXPECT_DEATH(set_component_from_normalized_f64(n, P_QUAD, 0, 0.5),
                 "panic: unhandled generic type \\[4\\]Integer\n");
    EXPECT_EQ(o->name, "osc");
}

TEST_F(Parameters, ComponentsOutsideTheParameterAreRefused) {
    Log_Capture log;
    EXPECT_FALSE(parameter_has_components(n, P_NAME));
    EXPECT_FALSE(parameter_has_components(n, P_QUAD));
    EXPECT_TRUE(parameter_has_components(n, P_MODE));
    // A component past the count is refused instead of writing past the field.
    set_component_from_normalized_f64(n, P_FREQUENCY, 1, 0.5);
    EXPECT_TRUE(log.contains("component 1 is outside parameter \"frequency\""));
}

TEST_F(Parameters, IdsThatNameNothingAreRefused) {
    Log_Capture log;
    // Ids above 99999 on a node that is no subgraph (as a project file may hold).
    for (i64 id : {i64(100001), i64(OSC_PARAMETER_COUNT), i64(-1), i64(165535)}) {
        EXPECT_EQ(get_parameter_info(n, id), nullptr) << id;
        EXPECT_EQ(get_component_as_normalized_f64(n, id, 0), 0.0);
        set_component_from_normalized_f64(n, id, 0, 0.5);
        set_parameter_to_default(n, id);
        EXPECT_FALSE(is_parameter_default(n, id));
        EXPECT_FALSE(add_parameter_automation(n, id));
        EXPECT_FALSE(add_parameter_randomization(n, id));
        EXPECT_EQ(get_parameter_label(n, id), "");
        set_parameter_bounds(n, id, std::array<f64, 2>{0, 1}, true);
    }
    EXPECT_TRUE(n->parameter_automation.empty());
    EXPECT_TRUE(n->parameter_bounds_overrides.empty());
    EXPECT_TRUE(log.contains("parameter id 100001 names an exposed parameter, but node kind \"Mod: Test Oscillator\" is no subgraph"));
    EXPECT_TRUE(log.contains("parameter id 22 is not a parameter of node kind \"Mod: Test Oscillator\""));
}

TEST_F(Parameters, DefaultsWholeValuesAndCopies) {
    EXPECT_TRUE(is_parameter_default(n, P_NAME));
    set_parameter_string(n, P_NAME, "other");
    EXPECT_FALSE(is_parameter_default(n, P_NAME));
    o->name = std::string("o") + "sc";  // a separately allocated string with the default's text
    EXPECT_TRUE(is_parameter_default(n, P_NAME));
    o->frequency = 3;
    EXPECT_FALSE(is_parameter_default(n, P_FREQUENCY));
    set_parameter_to_default(n, P_FREQUENCY);
    EXPECT_EQ(o->frequency, 2.0);
    // Integers are whole numbers in an f64: they do not take set_parameter_integer.
    set_parameter_integer(n, P_COUNT, 9);
    EXPECT_EQ(o->count.value, 4.0);
    o->count = 7.9;
    EXPECT_EQ(get_parameter_as_i64(n, P_COUNT), 7);
    o->signed_value = -7.9;
    EXPECT_EQ(get_parameter_as_i64(n, P_SIGNED), -7);
    set_parameter_integer(n, P_WAVEFORM2, 1);
    EXPECT_EQ(o->waveforms[2], Test_Waveform::Square);

    Node_Test_Oscillator* other = w.add<Node_Test_Oscillator>();
    o->name = "copied";
    o->ins[1] = {7, 8, 9};
    copy_parameter(n, &other->node, P_NAME);
    copy_parameter(n, &other->node, P_INS1);
    EXPECT_EQ(other->name, "copied");
    EXPECT_EQ(other->ins[1][1], 8.0);
    EXPECT_EQ(other->ins[0][1], 0.0);
    copy_parameter(n, n, P_NAME);  // the same node: nothing changes
    EXPECT_EQ(o->name, "copied");
}

TEST_F(Parameters, OverrideKindPinFirst) {
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), Parameter_Override::None);
    n->parameter_randomization[P_FREQUENCY] = {};
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), Parameter_Override::Randomization);
    ASSERT_TRUE(add_parameter_automation(n, P_FREQUENCY));
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), Parameter_Override::Automation);
    add_parameter_pin(n, P_FREQUENCY);
    EXPECT_EQ(get_parameter_override(n, P_FREQUENCY), Parameter_Override::Pin);
    EXPECT_TRUE(parameter_is_discrete(n, P_ENABLED));
    EXPECT_TRUE(parameter_is_discrete(n, P_MODE));
    EXPECT_FALSE(parameter_is_discrete(n, P_TOGGLES));
    EXPECT_FALSE(parameter_is_discrete(n, P_FREQUENCY));
    EXPECT_TRUE(parameter_is_enum(n, P_MASK_REF));
    EXPECT_FALSE(parameter_is_enum(n, P_COUNT));
}

TEST_F(Parameters, StorageKindsAndComponentLabels) {
    const Type_Id f2 = base::type_of<f64[2]>(), f3 = base::type_of<f64[3]>(), f4 = base::type_of<f64[4]>();
    struct Case { Type_Id value, storage; };
    const Case cases[] = {
        {base::type_of<Min_Max_Int>(), f2},     {base::type_of<Min_Max_Float>(), f2},
        {base::type_of<Integer[2]>(), f2},      {base::type_of<Image_Dimensions>(), f2},
        {base::type_of<Color_Rgb>(), f3},       {base::type_of<Color_Rgb_Gradient>(), f3},
        {base::type_of<Integer[3]>(), f3},      {base::type_of<Color_Rgba>(), f4},
        {base::type_of<Color_Rgba_Gradient>(), f4}, {base::type_of<f64[4]>(), f4},
        {base::type_of<Integer>(), base::type_of<f64>()},  {base::type_of<Mode>(), base::type_of<Parameter_Enum>()},
        {base::type_of<bool[2]>(), base::type_of<bool[2]>()}, {base::type_of<std::string>(), base::type_of<std::string>()},
        {base::type_of<Integer[4]>(), base::type_of<Integer[4]>()},
    };
    for (const Case& c : cases) EXPECT_EQ(get_parameter_storage_type(c.value), c.storage) << c.value->name;

    auto labels = [&](i64 id) {
        std::vector<std::string_view> out;
        for (std::string_view l : get_parameter_component_labels(n, id)) out.push_back(l);
        return out;
    };
    using L = std::vector<std::string_view>;
    EXPECT_EQ(labels(P_CELLS), (L{"X", "Y", "Z"}));        // [3]Integer through its storage kind
    EXPECT_EQ(labels(P_DIMS), (L{"W", "H"}));
    EXPECT_EQ(labels(P_RANGE), (L{"Min", "Max"}));
    EXPECT_EQ(labels(P_TINT), (L{"R", "G", "B", "A"}));
    EXPECT_EQ(labels(P_EXPOSED_POSITION), (L{"U", "V", "W"}));  // the descriptor's own
    EXPECT_EQ(labels(P_PLAIN4), L{});
    EXPECT_EQ(labels(P_FREQUENCY), L{});
}

TEST(Labels, IdentifierToLabel) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"time_between_bursts", "Time Between Bursts"}, {"_invalid", "Invalid"},
        {"Particles_Experimental", "Particles Experimental"}, {"sRGB", "SRGB"}, {"a__b", "A  B"},
        {"modulations.0.noise_octaves", "Modulations.0.noise Octaves"}, {"", ""}, {"__", ""},
        {"\xC3\xA9t\xC3\xA9_\xC3\xA0", "\xC3\x89t\xC3\xA9 \xC3\x80"},  // étÉ à: Unicode upper case
        {"a\xFF" "b", "A\xEF\xBF\xBD" "b"},                                // an invalid byte becomes U+FFFD
        {"x y", "X Y"},
    };
    for (const Case& c : cases) EXPECT_EQ(identifier_to_label(c.in), c.out) << c.in;
}

TEST_F(Parameters, EnumerationNamesAndStrings) {
    using S = std::vector<std::string>;
    std::vector<std::string_view> names = get_parameter_enum_names(n, P_MODE);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[3], "Fourth_Mode");
    EXPECT_EQ(get_parameter_enum_strings(n, P_MODE), (S{"First Mode", "Custom Second", "Third Mode", "Fourth Mode"}));
    EXPECT_EQ(get_parameter_enum_string(n, P_MODE, 1), "Custom Second");
    EXPECT_EQ(get_parameter_enum_string(n, P_MODE, 2), "Third Mode");
    Log_Capture log;
    EXPECT_EQ(get_parameter_enum_string(n, P_MODE, 4), "");
    EXPECT_TRUE(log.contains("value 4 is outside enumeration parameter \"mode\""));
    // Callers ask parameter_is_enum first: another kind stops the program.
    EXPECT_FALSE(parameter_is_enum(n, P_FREQUENCY));
    EXPECT_DEATH(get_parameter_enum_names(n, P_FREQUENCY), "panic: parameter 1 is not an enumeration\n");
}

TEST_F(Parameters, LabelsOverridesOnTheAddressedNode) {
    EXPECT_EQ(get_parameter_label(n, P_FREQUENCY), "Frequency Hz");
    EXPECT_EQ(get_parameter_label(n, P_SIGNED), "Signed Value");
    n->parameter_label_overrides[P_SIGNED] = "Mine";
    EXPECT_EQ(get_parameter_label(n, P_SIGNED), "Mine");
}

TEST_F(Parameters, BoundsOverridesAndRemap) {
    EXPECT_EQ(get_parameter_bounds(n, P_SQUARED), (std::array<f64, 2>{0, 10}));
    // Without automation, resetting removes the override.
    set_parameter_bounds(n, P_SQUARED, std::array<f64, 2>{0, 20}, false);
    EXPECT_EQ(get_parameter_bounds(n, P_SQUARED), (std::array<f64, 2>{0, 20}));
    EXPECT_EQ(set_parameter_bounds(n, P_SQUARED, std::nullopt, false), (std::array<f64, 2>{0, 10}));
    EXPECT_TRUE(n->parameter_bounds_overrides.empty());

    // Keys outside the new bounds widen them and keep their real values.
    ASSERT_TRUE(add_parameter_automation(n, P_SQUARED));
    o->squared = 8;
    add_automation_key(n, P_SQUARED, 0.0, 0);
    o->squared = 2;
    add_automation_key(n, P_SQUARED, 1.0, 0);
    std::array<f64, 2> b = set_parameter_bounds(n, P_SQUARED, std::array<f64, 2>{3, 5}, false);
    EXPECT_DOUBLE_EQ(b[0], 2);
    EXPECT_DOUBLE_EQ(b[1], 8);
    Lane& lane = n->parameter_automation[P_SQUARED].lanes[0];
    EXPECT_DOUBLE_EQ(denormalize_parameter_value(n, P_SQUARED, lane.keys[0]->value), 8);
    EXPECT_DOUBLE_EQ(denormalize_parameter_value(n, P_SQUARED, lane.keys[1]->value), 2);
    // With remap the value is clamped and the keys move strictly inside.
    o->squared = 9;
    b = set_parameter_bounds(n, P_SQUARED, std::array<f64, 2>{3, 5}, true);
    EXPECT_EQ(b, (std::array<f64, 2>{3, 5}));
    EXPECT_EQ(o->squared, 5.0);
    EXPECT_NEAR(denormalize_parameter_value(n, P_SQUARED, lane.keys[0]->value), 5 - 1e-7, 1e-9);
    EXPECT_NEAR(denormalize_parameter_value(n, P_SQUARED, lane.keys[1]->value), 3 + 1e-7, 1e-9);
    EXPECT_LT(denormalize_parameter_value(n, P_SQUARED, lane.keys[0]->value), 5.0);
}

TEST_F(Parameters, ChangedParametersAgainstAReference) {
    Context* reference = new_context(&w.registry);
    Node_Test_Oscillator* r = new_node<Node_Test_Oscillator>(&w.registry);
    add_node_without_selecting(reference, &r->node);
    r->node.id = n->id;  // the same node in the reference
    o->frequency = 5;
    o->name = "renamed";
    ASSERT_TRUE(add_parameter_automation(n, P_SQUARED));
    o->squared = 1;  // overridden: skipped
    std::vector<Node_Parameter> changed = get_all_changed_parameters(w.root, reference);
    EXPECT_EQ(changed, (std::vector<Node_Parameter>{{n, P_FREQUENCY}, {n, P_NAME}}));

    // Moved by 6 units with a new id: no counterpart, so every non-default parameter without override is listed.
    n->id = 12345;
    r->node.pos = {6, 0};
    changed = get_all_changed_parameters(w.root, reference);
    EXPECT_EQ(changed, (std::vector<Node_Parameter>{{n, P_FREQUENCY}, {n, P_NAME}}));
    r->node.pos = {5, -5};  // within 5: a counterpart again
    o->exposed.position[1] = 2;
    r->name = "renamed";
    changed = get_all_changed_parameters(w.root, reference);
    EXPECT_EQ(changed, (std::vector<Node_Parameter>{{n, P_FREQUENCY}, {n, P_EXPOSED_POSITION}}));
    favorite_all_changed_parameters(w.root, reference);
    EXPECT_TRUE(n->parameter_favorites[P_FREQUENCY]);
    EXPECT_EQ(n->parameter_favorites.count(P_NAME), 0u);
    delete_context(reference, true);
}

TEST_F(Parameters, ChangedParametersListOnlyWhatTabsShow) {
    Node_Burst* b = w.add<Node_Burst>();
    Context* reference = new_context(&w.registry);
    Node_Burst* r = new_node<Node_Burst>(&w.registry);
    add_node_without_selecting(reference, &r->node);
    r->node.id = b->node.id;
    b->size = 4;
    b->speed = 9;  // listed only behind an "#attention" marker and as its plain key
    std::vector<Node_Parameter> changed = get_all_changed_parameters(w.root, reference);
    EXPECT_EQ(changed, (std::vector<Node_Parameter>{{&b->node, 0}, {&b->node, 1}}));
    // A key that two tabs list is listed for each of them.
    Node_Vtable twice = *b->node.vtable;
    twice.get_parameters = [](Node*, std::string_view, std::vector<std::string>* result) { result->push_back("size"); };
    Node_Vtable* own = b->node.vtable;
    b->node.vtable = &twice;
    changed = get_all_changed_parameters(w.root, reference);
    b->node.vtable = own;
    EXPECT_EQ(changed, (std::vector<Node_Parameter>{{&b->node, 0}, {&b->node, 0}}));
    delete_context(reference, true);
}
