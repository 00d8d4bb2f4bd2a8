// The per-frame pass and the modulation of parameters through their pins.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "graph/subgraph.h"
#include "graph/test_kinds/kinds_world.h"

namespace test_world {

// A modulator that outputs its "gain" in every component and counts its runs.
struct Node_Counter {
    Node node;
    f64 gain;
    int runs;
};
BASE_REFLECT_DECLARE(Node_Counter);
BASE_REFLECT_RECORD(Node_Counter, (node, gain))

namespace {

Signal counter_output(Node* node, f64) {
    Node_Counter* c = node_data<Node_Counter>(node);
    c->runs++;
    return {c->gain, c->gain, c->gain};
}

struct Counting_World : World {
    Counting_World() : World(MODULATOR_KINDS | TARGET_KIND) {
        Parameter_Info gain;
        gain.key = "gain";
        gain.min = -1;
        gain.max = 1;
        gain.default_value = default_of(0.0);
        extra_params = {gain};
        Pin_Info signal;
        signal.base.label = "Signal";
        extra_outputs = {signal};
        extra.base.label = "Counter";
        extra.base.vtable.modulator_output = &counter_output;
        extra.parameters = extra_params;
        extra.output_pins = extra_outputs;
        registry_add_node<Node_Counter>(&registry, &extra);
    }
    Node_Counter* counter_node(f64 gain) {
        Node_Counter* c = add<Node_Counter>();
        c->gain = gain;
        return c;
    }
};

Node_Constant* constant(World& w, f64 percent) {
    Node_Constant* c = w.add<Node_Constant>();
    c->mode = Constant_Node_Mode::Multi_Component;
    c->value = {percent, percent, percent};
    return c;
}

}  // namespace

TEST(Modulation, KindsRegister) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    EXPECT_TRUE(w.registered);
    EXPECT_EQ(w.registry.compatible_types_modulator.size(), 7u);
    EXPECT_EQ(w.registry.compatible_types_color.size(), 9u);
    EXPECT_EQ(w.registry.compatible_types_color_gradient.size(), 9u);
}

TEST(Modulation, SingleModulatorSweepsTheRange) {
    struct Case {
        f64 percent;
        f64 amount, squared;
    } cases[] = {{-100, 0, 0}, {100, 10, 10}, {0, 5, 2.5}, {-50, 2.5, 0.625}};
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Target* t = w.add<Node_Target>();
        Node_Constant* m = constant(w, c.percent);
        link_to_parameter(&m->node, &t->node, T_AMOUNT);
        link_to_parameter(&m->node, &t->node, T_SQUARED);
        update_all_nodes(w.root, 0, false);
        EXPECT_DOUBLE_EQ(t->amount, c.amount) << c.percent;
        EXPECT_DOUBLE_EQ(t->squared, c.squared) << c.percent;
    }
}

TEST(Modulation, SignalsAddBeforeMappingAndTheClampIsToTheUnitRange) {
    struct Case {
        f64 a, b;  // percent of the two constants
        std::array<f64, 2> bounds;
        f64 expected;
    } cases[] = {
        {100, 100, {0, 1}, 10},        // sum 2, n = 1.5, clamped
        {100, 100, {0.25, 0.75}, 10},  // 0.25 + 0.5 * 1.5 = 1.0
        {0, 0, {0.25, 0.75}, 5},       // single signal 0 in the middle of (0.25, 0.75)
        {-100, 0, {0.25, 0.75}, 2.5},
        {-100, -100, {0.25, 0.75}, 0}, // 0.25 - 0.5 * 0.5 = 0
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Target* t = w.add<Node_Target>();
        link_to_parameter(&constant(w, c.a)->node, &t->node, T_AMOUNT);
        link_to_parameter(&constant(w, c.b)->node, &t->node, T_AMOUNT);
        set_component_modulation_bounds(&t->node, T_AMOUNT, 0, c.bounds);
        update_all_nodes(w.root, 0, false);
        EXPECT_DOUBLE_EQ(t->amount, c.expected) << c.a << " " << c.b;
    }
}

TEST(Modulation, BoundsDefaultAndFirstUseInsertsUnitPairs) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    EXPECT_EQ(get_component_modulation_bounds(&t->node, T_COLOR, 2), (std::array<f64, 2>{0, 1}));
    set_component_modulation_bounds(&t->node, T_COLOR, 1, {0.2, 0.4});
    EXPECT_EQ(get_component_modulation_bounds(&t->node, T_COLOR, 1), (std::array<f64, 2>{0.2, 0.4}));
    EXPECT_EQ(get_component_modulation_bounds(&t->node, T_COLOR, 0), (std::array<f64, 2>{0, 1}));
    EXPECT_EQ(get_component_modulation_bounds(&t->node, T_COLOR, 3), (std::array<f64, 2>{0, 1}));
    // The bounds outlive the pin.
    add_parameter_pin(&t->node, T_COLOR);
    remove_parameter_pin(&t->node, T_COLOR);
    EXPECT_EQ(get_component_modulation_bounds(&t->node, T_COLOR, 1), (std::array<f64, 2>{0.2, 0.4}));
}

TEST(Modulation, SwitchedOffOrDisabledModulatorsContributeNothing) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Constant* off = constant(w, 100);
    link_to_parameter(&off->node, &t->node, T_AMOUNT);
    t->amount = 3;
    off->node.on = false;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 3);  // nothing contributes: frozen
    off->node.on = true;
    off->node.disabled = true;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 3);

    Node_Constant* on = constant(w, -100);
    link_to_parameter(&on->node, &t->node, T_AMOUNT);
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 0);  // only the enabled one counts
}

TEST(Modulation, FourComponentParametersGetTheirFourthComponentSet) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Constant* m = w.add<Node_Constant>();
    m->value = {-100, 0, 100};
    t->plain4[3] = 0.7;
    link_to_parameter(&m->node, &t->node, T_TINT);
    link_to_parameter(&m->node, &t->node, T_PLAIN4);
    link_to_parameter(&m->node, &t->node, T_COLOR);
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->tint[0], 0);
    EXPECT_DOUBLE_EQ(t->tint[1], 0.5);
    EXPECT_DOUBLE_EQ(t->tint[2], 1);
    EXPECT_DOUBLE_EQ(t->tint[3], 1);  // opaque alpha
    EXPECT_DOUBLE_EQ(t->plain4[2], 1);
    EXPECT_DOUBLE_EQ(t->plain4[3], 0);
    EXPECT_DOUBLE_EQ(t->color[0], 0);
    EXPECT_DOUBLE_EQ(t->color[2], 1);
}

TEST(Modulation, BooleansAndEnumerationsFollowTheNormalisedValue) {
    struct Case {
        f64 percent;
        bool flag;
        Target_Mode mode;
    } cases[] = {{100, true, Target_Mode::First}, {-100, false, Target_Mode::Fourth}, {0, true, Target_Mode::Third},
                 {-2, false, Target_Mode::Third}, {40, true, Target_Mode::Second}};
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Target* t = w.add<Node_Target>();
        Node_Constant* m = constant(w, c.percent);
        link_to_parameter(&m->node, &t->node, T_FLAG);
        link_to_parameter(&m->node, &t->node, T_MODE);
        update_all_nodes(w.root, 0, false);
        EXPECT_EQ(t->flag, c.flag) << c.percent;
        EXPECT_EQ(t->mode, c.mode) << c.percent;
    }
}

TEST(Modulation, ModulatedModulatorIsUpdatedFirstAndEachRunsOncePerPass) {
    Counting_World w;
    Node_Target* p = w.add<Node_Target>();
    Node_Target* q = w.add<Node_Target>();
    Node_Counter* b = w.counter_node(0);
    Node_Counter* a = w.counter_node(1);
    // A drives B's gain (and another parameter); B drives P and Q.
    link_to_parameter(&a->node, &b->node, 0);
    link_to_parameter(&a->node, &q->node, T_SQUARED);
    link_to_parameter(&b->node, &p->node, T_AMOUNT);
    link_to_parameter(&b->node, &q->node, T_AMOUNT);
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(b->gain, 1);      // A at +1 gives B's maximum
    EXPECT_DOUBLE_EQ(p->amount, 10);   // B's signal already uses it
    EXPECT_DOUBLE_EQ(q->amount, 10);
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 1);
}

TEST(Modulation, KeepIgnoredLeavesAnIgnoredAutomationUnapplied) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    ASSERT_TRUE(add_parameter_automation(&t->node, T_AMOUNT));
    t->amount = 2;
    add_automation_key(&t->node, T_AMOUNT, 0, -1);
    t->amount = 7;
    t->node.parameter_automation[T_AMOUNT].ignored = true;  // as auto-keying leaves it
    update_all_nodes(w.root, 0, true);
    EXPECT_DOUBLE_EQ(t->amount, 7);
    EXPECT_TRUE(t->node.parameter_automation[T_AMOUNT].ignored);
    update_all_nodes(w.root, 0, false);
    EXPECT_NEAR(t->amount, 2, 1e-12);
    EXPECT_FALSE(t->node.parameter_automation[T_AMOUNT].ignored);
}

TEST(Modulation, ModulationComesAfterAutomationAndUpdatesRunLast) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    ASSERT_TRUE(add_parameter_automation(&t->node, T_AMOUNT));
    t->amount = 2;
    add_automation_key(&t->node, T_AMOUNT, 0, -1);
    link_to_parameter(&constant(w, 100)->node, &t->node, T_AMOUNT);
    int calls = t->update_calls;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 10);  // the pin wins over the automation
    EXPECT_EQ(t->update_calls, calls + 1);
}

TEST(Modulation, PinsOfParametersNoLongerListedAreDropped) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Constant* m = constant(w, 100);
    t->show_extra = true;
    link_to_parameter(&m->node, &t->node, T_EXTRA);
    link_to_parameter(&m->node, &t->node, T_HIDDEN);
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(t->node.parameter_pins.count(T_EXTRA), 1u);
    EXPECT_DOUBLE_EQ(t->extra, 1);

    t->show_extra = false;
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(t->node.parameter_pins.count(T_EXTRA), 0u);
    EXPECT_EQ(t->node.parameter_pins.count(T_HIDDEN), 1u);  // "#hidden" keeps its pin
    EXPECT_EQ(m->node.outputs[0]->base.raw_links.size(), 1u);  // the dropped pin's link went with it
}

TEST(Modulation, EvaluateAtAnotherTimeAppliesEvenADisabledAutomation) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    ASSERT_TRUE(add_parameter_automation(&t->node, T_SQUARED));
    t->squared = 1;
    add_automation_key(&t->node, T_SQUARED, 0, -1);
    t->squared = 9;
    add_automation_key(&t->node, T_SQUARED, 1, -1);
    t->node.parameter_automation[T_SQUARED].disabled = true;
    t->squared = 4;
    evaluate_parameter_at_time(&t->node, T_SQUARED, 1);
    EXPECT_NEAR(t->squared, 9, 1e-9);
    EXPECT_TRUE(t->node.parameter_automation[T_SQUARED].disabled);

    Node_Cycle* c = w.add<Node_Cycle>();
    c->phase = {0, 0, 0};
    link_to_parameter(&c->node, &t->node, T_AMOUNT);
    evaluate_parameter_at_time(&t->node, T_AMOUNT, 0.5);  // the ramp half-way
    EXPECT_DOUBLE_EQ(t->amount, 5);
}

TEST(Modulation, ModulatedParametersAreFoundThroughCombiningModulators) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* n = w.add<Node_Target>();
    Node_Target* other = w.add<Node_Target>();
    Node_Oscillator* osc = w.add<Node_Oscillator>();
    Node_Combine* combine = w.add<Node_Combine>();
    link_to_input(&osc->node, &combine->node, 0);
    link_to_parameter(&combine->node, &n->node, T_AMOUNT);
    link_to_parameter(&combine->node, &n->node, T_COLOR);
    link_to_parameter(&w.add<Node_Constant>()->node, &other->node, T_AMOUNT);
    std::vector<Node_Parameter> found = get_modulated_parameters(&osc->node);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(std::find(found.begin(), found.end(), Node_Parameter{&n->node, T_AMOUNT}), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), Node_Parameter{&n->node, T_COLOR}), found.end());
}

// Cycles can come from a project file; the evaluation must end.
TEST(Modulation, CyclicNetworksEndAndANodeUnderEvaluationGivesZero) {
    Counting_World w;
    Node_Target* t = w.add<Node_Target>();
    Node_Counter* a = w.counter_node(0.5);
    Node_Counter* b = w.counter_node(0.5);
    link_to_parameter(&a->node, &b->node, 0);
    link_to_parameter(&b->node, &a->node, 0);
    link_to_parameter(&a->node, &t->node, T_AMOUNT);
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ(a->runs, 1);
    EXPECT_EQ(b->runs, 1);
    // A's pin is driven by B, whose own pin sees A under evaluation: B keeps
    // 0.5, A gets 0.5 mapped onto (-1, 1), and T follows A.
    EXPECT_DOUBLE_EQ(a->gain, 0.5);
    EXPECT_DOUBLE_EQ(t->amount, 7.5);
    EXPECT_EQ(get_modulated_parameters(&a->node).size(), 3u);  // B's gain, A's gain, T's amount

    // A Combine fed by its own signal, and a Time Shift loop of two.
    Node_Combine* combine = w.add<Node_Combine>();
    Node_Constant* k = constant(w, 50);
    link_to_input(&k->node, &combine->node, 0);
    link_to_input(&combine->node, &combine->node, 1);
    Node_Time_Shift* s1 = w.add<Node_Time_Shift>();
    Node_Time_Shift* s2 = w.add<Node_Time_Shift>();
    link_to_input(&s1->node, &s2->node, 0);
    link_to_input(&s2->node, &s1->node, 0);
    link_to_parameter(&combine->node, &t->node, T_SQUARED);
    link_to_parameter(&s1->node, &t->node, T_EXTRA);
    EXPECT_EQ(modulator_signal(&combine->node, 0), (Signal{0.5, 0.5, 0.5}));
    EXPECT_EQ(modulator_signal(&s1->node, 0), (Signal{0, 0, 0}));
    t->show_extra = true;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->squared, 10 * 0.75 * 0.75);
    EXPECT_DOUBLE_EQ(t->extra, 0.5);
}

}  // namespace test_world

namespace test_world {

// A subgraph boundary: an output pin that stands for the links of an inner
// input pin. Modulation follows it to the modulators behind.
TEST(Modulation, PassthroughPinsAreFollowedToTheModulatorsBehind) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Target* boundary = w.add<Node_Target>();
    Node_Target* inner = w.add<Node_Target>();
    Pin_Info_Base* info = new_pin_info(&w.registry, "Through", "", {}, false);
    Output_Pin* out = add_output_pin(&boundary->node, info);
    Node_Constant* k = w.add<Node_Constant>();
    k->value = {100, 100, 100};
    link_pin(k->node.outputs[0], inner->node.inputs[0]);
    out->base.passthrough = &inner->node.inputs[0]->base;
    add_parameter_pin(&t->node, T_AMOUNT);
    link_pin(out, t->node.parameter_pins[T_AMOUNT]);
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 10);
}

}  // namespace test_world

namespace test_world {

namespace {

struct Node_Midi_Slot {
    Node node;
};
BASE_REFLECT_DECLARE(Node_Midi_Slot);
BASE_REFLECT_RECORD(Node_Midi_Slot, (node))

std::vector<std::string_view> labels_of(Registry* registry, const std::vector<Type_Id>& types) {
    std::vector<std::string_view> labels;
    for (Type_Id t : types) labels.push_back(registry->node_traits[t].info->label);
    return labels;
}

}  // namespace

TEST(Modulation, CompatibleListsInTheirOrderWithRoomForMidi) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    EXPECT_EQ(labels_of(&w.registry, w.registry.compatible_types_modulator),
              (std::vector<std::string_view>{"Mod: Constant", "Mod: Oscillator", "Mod: ADSR", "Mod: Cycle", "Mod: Combine",
                                             "Mod: Math", "Mod: Time Shift"}));
    EXPECT_EQ(labels_of(&w.registry, w.registry.compatible_types_color).back(), "Color Selector");
    EXPECT_EQ(labels_of(&w.registry, w.registry.compatible_types_color_gradient).back(), "Color: Gradient");
    // The kinds a Combine input accepts, sorted by label.
    Node_Combine* combine = w.add<Node_Combine>();
    EXPECT_EQ(labels_of(&w.registry, get_pins_compatible_types(&w.registry, combine->node.inputs[0])),
              (std::vector<std::string_view>{"Mod: ADSR", "Mod: Combine", "Mod: Constant", "Mod: Cycle", "Mod: Math",
                                             "Mod: Oscillator", "Mod: Time Shift"}));

    // The MIDI kind, when given, ends each list; registering again keeps the kinds as they were.
    Modulator_Kind_Infos again;
    const Type_Id midi = base::type_of<Node_Midi_Slot>();
    EXPECT_TRUE(register_modulator_kinds(&w.registry, &again, midi));
    EXPECT_EQ(w.registry.compatible_types_modulator.size(), 8u);
    EXPECT_EQ(w.registry.compatible_types_modulator.back(), midi);
    EXPECT_EQ(w.registry.compatible_types_color.size(), 10u);
    EXPECT_EQ(w.registry.compatible_types_color.back(), midi);
    EXPECT_EQ(w.registry.compatible_types_color_gradient.back(), midi);
    EXPECT_EQ(w.registry.node_traits[base::type_of<Node_Oscillator>()].info, &w.infos.oscillator.base);
    EXPECT_EQ(w.infos.oscillator.base.parameter_count, 8);
}

}  // namespace test_world

namespace test_world {

struct Node_Group {
    Node node;
    Integer subgraph_sentinel;
    Subgraph_Part sub;
    f64 gain;
};
BASE_REFLECT_DECLARE(Node_Group);
BASE_REFLECT_RECORD(Node_Group, (node, subgraph_sentinel, gain))

namespace {

void group_init(Node* node) { node_data<Node_Group>(node)->sub.graph = new_context(node->info->registry); }
void group_delete(Node* node) {
    Node_Group* g = node_data<Node_Group>(node);
    delete_context(g->sub.graph, true);
    g->sub.graph = nullptr;
}

struct Group_World : World {
    Group_World() : World(MODULATOR_KINDS | TARGET_KIND) {
        Parameter_Info sentinel;
        sentinel.key = "subgraph_sentinel";
        sentinel.default_value = default_of(Integer(0));
        Parameter_Info gain;
        gain.key = "gain";
        gain.max = 1;
        gain.default_value = default_of(0.5);
        extra_params = {sentinel, gain};
        extra.base.label = "Group";
        extra.base.vtable.init = &group_init;
        extra.base.vtable.delete_ = &group_delete;
        extra.parameters = extra_params;
        registry_add_node<Node_Group>(&registry, &extra);
    }
};

}  // namespace

// A pin on an item a subgraph node exposes drives the inner parameter and
// survives the clean-up, though the node's own tabs do not list it.
TEST(Modulation, ExposedParametersOfSubgraphNodes) {
    Group_World w;
    Node_Group* g = w.add<Node_Group>();
    ASSERT_NE(g, nullptr);
    Node_Target* inner = new_node<Node_Target>(&w.registry);
    add_node_without_selecting(g->sub.graph, &inner->node);
    const i64 exposed = add_raw_exposed_parameter(&g->node, &inner->node, T_AMOUNT);
    ASSERT_GE(exposed, EXPOSED_PARAMETER_BASE);
    Node_Constant* k = w.add<Node_Constant>();
    k->value = {100, 100, 100};
    link_to_parameter(&k->node, &g->node, exposed);
    link_to_parameter(&k->node, &g->node, 1);
    const int inner_updates = inner->update_calls;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(inner->amount, 10);
    EXPECT_DOUBLE_EQ(g->gain, 1);
    EXPECT_EQ(g->node.parameter_pins.count(exposed), 1u);
    EXPECT_EQ(inner->update_calls, inner_updates);  // inner graphs are not walked by the pass
    EXPECT_EQ(get_modulated_parameters(&k->node).size(), 2u);
}

}  // namespace test_world
