#include <gtest/gtest.h>

#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

namespace {

struct Pins : ::testing::Test {
    // A pin description a test makes for itself: declared before the world,
    // so it outlives the nodes whose pins point at it.
    Pin_Info_Base own_info;
    World w{STAND_IN_KINDS};
    Node* make(Type_Id t) {
        Node* n = new_node(&w.registry, t);
        add_node_without_selecting(w.root, n);
        return n;
    }
    // A node with one plain output and one plain (non-singleton) input of its own.
    Node* plain() {
        Node* n = make(base::type_of<Node_Collider>());
        add_input_pin(n, &w.sim_inputs[0].base);
        return n;
    }
    static std::vector<Pin*> links(Pin* p) { return p->raw_links; }
};

}  // namespace

TEST_F(Pins, LinkingASingletonInputReplacesItsLink) {
    Node* src1 = plain();
    Node* src2 = plain();
    Node* osc = make(base::type_of<Node_Test_Oscillator>());  // input "Control" is a singleton
    Output_Pin* o = src1->outputs[0];
    Output_Pin* o2 = src2->outputs[0];
    Input_Pin* i = osc->inputs[0];
    link_pin(o2, i);
    link_pin(o, i);
    EXPECT_EQ(links(&i->base), std::vector<Pin*>{&o->base});
    EXPECT_TRUE(o2->base.raw_links.empty());
    EXPECT_EQ(links(&o->base), std::vector<Pin*>{&i->base});
}

TEST_F(Pins, LinkingTwiceLeavesOneLinkAtTheEnd) {
    Node* a = plain();
    Node* b = plain();
    Node* c = plain();
    Output_Pin* o = a->outputs[0];
    Input_Pin* i = b->inputs[0];
    Input_Pin* other = c->inputs[0];
    link_pin(o, i);
    link_pin(o, other);
    link_pin(b->outputs[0], i);
    link_pin(o, i);
    EXPECT_EQ(links(&o->base), (std::vector<Pin*>{&other->base, &i->base}));
    EXPECT_EQ(links(&i->base), (std::vector<Pin*>{&b->outputs[0]->base, &o->base}));
}

TEST_F(Pins, SingletonOutputKeepsOnlyTheSecondLink) {
    Node* a = plain();
    Node* b = plain();
    Node* c = plain();
    own_info = w.collider_outputs[0].base;
    own_info.singleton = true;
    a->outputs[0]->base.info = &own_info;
    link_pin(a->outputs[0], b->inputs[0]);
    link_pin(a->outputs[0], c->inputs[0]);
    EXPECT_EQ(links(&a->outputs[0]->base), std::vector<Pin*>{&c->inputs[0]->base});
    EXPECT_TRUE(b->inputs[0]->base.raw_links.empty());
}

TEST_F(Pins, RemovingTheFirstOfThreeLinksMovesTheLastIntoItsPlace) {
    Node* a = plain();
    Node* x = plain();
    Node* y = plain();
    Node* z = plain();
    Output_Pin* o = a->outputs[0];
    link_pin(o, x->inputs[0]);
    link_pin(o, y->inputs[0]);
    link_pin(o, z->inputs[0]);
    unlink_pin(x->inputs[0]);
    EXPECT_EQ(links(&o->base), (std::vector<Pin*>{&z->inputs[0]->base, &y->inputs[0]->base}));
}

TEST_F(Pins, DeletingANodeLeavesNoLinkToIt) {
    Node* a = plain();
    Node* b = plain();
    Node* c = plain();
    link_pin(a->outputs[0], b->inputs[0]);
    link_pin(b->outputs[0], c->inputs[0]);
    link_pin(a->outputs[0], c->inputs[0]);
    w.root->nodes.erase(std::find(w.root->nodes.begin(), w.root->nodes.end(), b));
    delete_node(b);
    EXPECT_EQ(links(&a->outputs[0]->base), std::vector<Pin*>{&c->inputs[0]->base});
    EXPECT_EQ(links(&c->inputs[0]->base), std::vector<Pin*>{&a->outputs[0]->base});
}

TEST_F(Pins, NullPinsAreIgnored) {
    Node* a = plain();
    link_pin(nullptr, a->inputs[0]);
    link_pin(a->outputs[0], nullptr);
    EXPECT_TRUE(a->inputs[0]->base.raw_links.empty());
}

TEST_F(Pins, RunTimeDescriptionsAreOwnedByTheirPin) {
    Node* a = plain();
    const Type_Id types[] = {base::type_of<Node_Collider>()};
    std::string label = "Made";
    Pin_Info_Base* info = new_pin_info(&w.registry, label, "at run time", types, true);
    label = "changed";
    EXPECT_TRUE(info->unique);
    EXPECT_TRUE(info->singleton);
    EXPECT_FALSE(info->transient);
    EXPECT_EQ(info->param_idx, 0);
    EXPECT_EQ(info->label, "Made");
    ASSERT_EQ(info->compatible_types.size(), 1u);
    EXPECT_NE(info->compatible_types.data(), types);
    Input_Pin* p = add_input_pin(a, info);
    remove_pin(a, &p->base);  // frees the description (the sanitizer build checks it)
    // A description of the kind is not freed with its pin.
    Input_Pin* q = add_input_pin(a, &w.sim_inputs[0].base);
    remove_pin(a, &q->base);
    EXPECT_EQ(w.sim_inputs[0].base.label, "Forces");
    ASSERT_EQ(a->inputs.size(), 1u);
}

TEST_F(Pins, PassthroughResolvesToThePinsBehind) {
    Node* inner_src = plain();
    Node* inner_dst = plain();
    Node* boundary = plain();
    // boundary's input stands for the inner pins linked to its output.
    Pin* edge = &boundary->inputs[0]->base;
    Pin* inside = &boundary->outputs[0]->base;
    edge->passthrough = inside;
    EXPECT_EQ(resolve_pin_passthrough(edge, true), edge);    // nothing behind it
    EXPECT_EQ(resolve_pin_passthrough(edge, false), nullptr);
    std::vector<Pin*> flat;
    flatten_passthrough_pins(&flat, edge);
    EXPECT_TRUE(flat.empty());
    link_pin(boundary->outputs[0], inner_dst->inputs[0]);
    link_pin(boundary->outputs[0], inner_src->inputs[0]);
    EXPECT_EQ(resolve_pin_passthrough(edge, false), &inner_dst->inputs[0]->base);
    flatten_passthrough_pins(&flat, edge);
    EXPECT_EQ(flat, (std::vector<Pin*>{&inner_dst->inputs[0]->base, &inner_src->inputs[0]->base}));
    EXPECT_FALSE(is_singleton_pin(edge));
    Node* osc = make(base::type_of<Node_Test_Oscillator>());
    link_pin(boundary->outputs[0], osc->inputs[0]);
    EXPECT_TRUE(is_singleton_pin(edge));  // one pin behind it is a singleton
    std::vector<Pin*> links_array{edge, &inner_src->outputs[0]->base};
    EXPECT_EQ(flatten_pin_links(links_array).size(), 4u);
    EXPECT_TRUE(flatten_pin_links({}).empty());
}

TEST_F(Pins, PassthroughCyclesEnd) {
    Node* a = plain();
    Node* b = plain();
    // a's input stands for the pins linked to b's output, which is a's input again.
    a->inputs[0]->base.passthrough = &b->outputs[0]->base;
    b->outputs[0]->base.raw_links.push_back(&a->inputs[0]->base);
    a->inputs[0]->base.raw_links.push_back(&b->outputs[0]->base);
    EXPECT_EQ(resolve_pin_passthrough(&a->inputs[0]->base, false), nullptr);
    std::vector<Pin*> flat;
    flatten_passthrough_pins(&flat, &a->inputs[0]->base);
    EXPECT_TRUE(flat.empty());
    EXPECT_FALSE(is_singleton_pin(&a->inputs[0]->base));
    a->inputs[0]->base.passthrough = nullptr;
}

TEST_F(Pins, CompatibleKindsOfACombineInputAreTheModulatorsByLabel) {
    Node* combine = make(base::type_of<Node_Mod_Combine>());
    std::vector<Type_Id> kinds = get_pins_compatible_types(&w.registry, combine->inputs[0]);
    std::vector<std::string_view> labels;
    for (Type_Id t : kinds) labels.push_back(w.registry.node_traits[t].info->label);
    const std::vector<std::string_view> expected = {"Mod: Test ADSR", "Mod: Test Combine", "Mod: Test Constant",
                                                    "Mod: Test Cycle", "Mod: Test MIDI", "Mod: Test Math",
                                                    "Mod: Test Oscillator", "Mod: Test Time Shift"};
    EXPECT_EQ(labels, expected);
}

namespace {
Pin_Compatibility refuse_colliders(Output_Pin* o, Input_Pin* i) {
    EXPECT_TRUE(o->base.raw_links.empty());
    EXPECT_TRUE(i->base.parent && i->base.parent->info);
    if (o->base.parent->info->label == "Collider") return {false, "Output pin is not compatible with node"};
    return {true, ""};
}
}  // namespace

TEST_F(Pins, CompatibleKindsHonourTheApplicationsVeto) {
    Node* sim = make(base::type_of<Node_Simulation>());
    std::vector<Type_Id> before = get_pins_compatible_types(&w.registry, sim->inputs[0]);
    EXPECT_NE(std::find(before.begin(), before.end(), base::type_of<Node_Collider>()), before.end());
    w.registry.check_pin_compatibility = &refuse_colliders;
    std::vector<Type_Id> after = get_pins_compatible_types(&w.registry, sim->inputs[0]);
    EXPECT_EQ(std::find(after.begin(), after.end(), base::type_of<Node_Collider>()), after.end());
    EXPECT_EQ(after.size() + 1, before.size());
    // From an output: every kind with an input that accepts it, once.
    std::vector<Type_Id> from_output = get_pins_compatible_types(&w.registry, sim->outputs[0]);
    std::vector<Type_Id> expected = {base::type_of<Node_Test_Oscillator>(), base::type_of<Node_Simulation>(),
                                     base::type_of<Node_Burst>()};
    std::sort(from_output.begin(), from_output.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(from_output, expected);  // Combine's inputs take modulators only
}
