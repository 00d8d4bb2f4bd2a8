#include <gtest/gtest.h>

#include <algorithm>

#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

TEST(Registry, RegistrationCompletesEveryDescriptor) {
    World w{STAND_IN_KINDS};
    EXPECT_EQ(w.registry.node_traits.size(), 12u);
    Node_Info_Base& info = w.osc.base;
    EXPECT_EQ(info.parameter_count, OSC_PARAMETER_COUNT);
    EXPECT_EQ(info.type, base::type_of<Node_Test_Oscillator>());
    EXPECT_EQ(info.registry, &w.registry);
    EXPECT_EQ(info.parameter_name_map.at("modulations.3.noise_gain"), P_NOISE_GAIN3);
    EXPECT_EQ(info.parameter_name_map.at("mask_refs.2.1"), P_MASK_REF);

    const Node_Traits& traits = w.registry.node_traits.at(base::type_of<Node_Test_Oscillator>());
    EXPECT_EQ(traits.name, "Node_Test_Oscillator");
    EXPECT_EQ(traits.pointer_type, base::type_of<Node_Test_Oscillator*>());
    EXPECT_EQ(w.registry.node_string_type_map.at("Node_Test_Oscillator"), base::type_of<Node_Test_Oscillator>());

    const Parameter_Info& wave = w.osc_params[P_WAVEFORM2];
    EXPECT_EQ(wave.offset, base::find_field(info.type, "waveforms")->offset + 2);
    EXPECT_EQ(wave.label, "Waveforms.2");  // derived, a dot is no word break
    EXPECT_TRUE(wave.flags & PARAMETER_FLAG_LABEL_FROM_KEY);
    EXPECT_EQ(wave.exponent, 1.0);         // 0 becomes 1
    EXPECT_EQ(wave.default_any.id, base::type_of<Test_Waveform>());
    EXPECT_EQ(*static_cast<const Test_Waveform*>(wave.default_any.data), Test_Waveform::Triangle);
    EXPECT_EQ(w.osc_params[P_FREQUENCY].label, "Frequency Hz");
    EXPECT_FALSE(w.osc_params[P_FREQUENCY].flags & PARAMETER_FLAG_LABEL_FROM_KEY);
    EXPECT_EQ(w.osc_params[P_FREQUENCY].exponent, 2.0);
    EXPECT_EQ(w.osc_params[P_NOISE_GAIN3].label, "Modulations.3.noise Gain");
    // Colours always range over [0, 1]; strings take no override.
    EXPECT_EQ(w.osc_params[P_COLOR].min, 0.0);
    EXPECT_EQ(w.osc_params[P_COLOR].max, 1.0);
    EXPECT_TRUE(w.osc_params[P_NAME].no_override);
    EXPECT_FALSE(w.osc_params[P_FREQUENCY].no_override);
}

TEST(Registry, DefaultSlotsAreFilledExceptModulatorAndMetadata) {
    World w{STAND_IN_KINDS};
    const Node_Vtable& v = w.collider.base.vtable;
    EXPECT_TRUE(v.init && v.delete_ && v.update && v.update_from_time && v.get_parameters && v.get_tabs && v.read_data &&
                v.write_data && v.add_transient_input_pins && v.remove_transient_input_pins);
    EXPECT_EQ(v.modulator_output, nullptr);
    EXPECT_EQ(v.read_metadata, nullptr);
    EXPECT_EQ(v.write_metadata, nullptr);
    EXPECT_NE(w.osc.base.vtable.modulator_output, nullptr);  // the kind's own stays
}

TEST(Registry, RegisteringTwiceKeepsTheFirst) {
    World w{STAND_IN_KINDS};
    Node_Info second = w.collider;
    second.base.label = "Other";
    EXPECT_TRUE(registry_add_node<Node_Collider>(&w.registry, &second));
    EXPECT_EQ(w.registry.node_traits.size(), 12u);
    EXPECT_EQ(w.registry.node_string_type_map.size(), 12u);
    EXPECT_EQ(w.registry.node_traits.at(base::type_of<Node_Collider>()).info, &w.collider.base);
    EXPECT_EQ(w.registry.node_traits.at(base::type_of<Node_Collider>()).info->label, "Collider");
}

TEST(Registry, KeyThatNamesNoFieldFailsLoudly) {
    Parameter_Info bad;
    bad.key = "valeu";
    bad.default_value = default_of(1.0);
    Node_Info info;
    info.base.label = "Broken";
    info.parameters = std::span<Parameter_Info>(&bad, 1);
    World w{STAND_IN_KINDS};  // after the info it registers, so that it is finalised first
    Log_Capture log;
    EXPECT_FALSE(registry_add_node<Node_Broken>(&w.registry, &info));
    EXPECT_TRUE(log.contains("parameter key \"valeu\" names no field of Node_Broken")) << (log.lines.empty() ? "" : log.lines[0]);
    EXPECT_EQ(w.registry.node_traits.count(base::type_of<Node_Broken>()), 0u);
    EXPECT_EQ(w.registry.node_string_type_map.count("Node_Broken"), 0u);
    EXPECT_TRUE(w.registry.derived_labels.size() > 0);  // the others' labels, none added for the refused kind
    EXPECT_TRUE(bad.label.empty());

    // A default of another type than the field is refused too (it would write past the field).
    bad.key = "value";
    bad.default_value = default_of(true);
    EXPECT_FALSE(registry_add_node<Node_Broken>(&w.registry, &info));
    EXPECT_TRUE(log.contains("the default is a bool but the field is a f64"));
    bad.default_value = default_of(2.0);
    EXPECT_TRUE(registry_add_node<Node_Broken>(&w.registry, &info));
}

// Node_Prev's kind: one parameter, "previous_value", labelled from its key.
struct Prev_Kind {
    Parameter_Info p;
    Node_Info info;
    Prev_Kind() {
        p.key = "previous_value";
        p.default_value = default_of(0.0);
        info.base.label = "Prev";
        info.parameters = std::span<Parameter_Info>(&p, 1);
    }
    Prev_Kind(const Prev_Kind&) = delete;
};

TEST(Registry, ParameterNamesWithPrevious) {
    Prev_Kind kind;
    Node_Info& info = kind.info;
    World w{STAND_IN_KINDS};
    EXPECT_EQ(check_registry_for_bad_parameter_names(&w.registry), "");  // "previous_mode" of Node_Simulation is allowed
    ASSERT_TRUE(registry_add_node<Node_Prev>(&w.registry, &info));
    Log_Capture log;
    const std::string message =
        "serializing parameter previous_value on node Prev -- this has been a cause of bugs. If you actually want to do "
        "this, either rename the parameter or add it to the whitelist";
    EXPECT_EQ(check_registry_for_bad_parameter_names(&w.registry), message);
    // The fatal-error path that stops the program shows it; nothing is logged before.
    EXPECT_FALSE(log.contains(message));
}

TEST(Registry, DefaultGetParametersListsEveryKeyForAnyTab) {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    for (const char* tab : {"", "Main", "No Such Tab"}) {
        std::vector<std::string> keys;
        o->node.vtable->get_parameters(&o->node, tab, &keys);
        ASSERT_EQ(keys.size(), size_t(OSC_PARAMETER_COUNT)) << tab;
        EXPECT_EQ(keys[0], "waveforms.2");
        EXPECT_EQ(keys[P_NOISE_GAIN3], "modulations.3.noise_gain");
    }
}

TEST(Registry, FiniFreesDerivedLabels) {
    auto w = std::make_unique<World>(STAND_IN_KINDS);
    delete_context(w->root, true);
    w->root = new_context(&w->registry);
    registry_fini(&w->registry);
    EXPECT_TRUE(w->osc_params[P_WAVEFORM2].label.empty());
    EXPECT_EQ(w->osc_params[P_FREQUENCY].label, "Frequency Hz");
    EXPECT_TRUE(w->osc.base.parameter_name_map.empty());
    EXPECT_TRUE(w->registry.node_traits.empty());
    EXPECT_TRUE(w->registry.node_string_type_map.empty());
}

// Kinds whose description two registries share (tests and tools hold a
// registry of their own beside the application's): ending either leaves the
// other's kinds whole - their owner, labels and parameter names - whichever
// ends first.
TEST(Registry, AKindSharedByTwoRegistriesStaysWholeWhenEitherEnds) {
    for (const bool newer_ends_first : {true, false}) {
        SCOPED_TRACE(newer_ends_first);
        Prev_Kind kind;
        Parameter_Info& p = kind.p;
        Node_Info& info = kind.info;
        auto older = std::make_unique<Registry>();
        auto newer = std::make_unique<Registry>();
        registry_init(older.get());
        registry_init(newer.get());
        ASSERT_TRUE(registry_add_node<Node_Prev>(older.get(), &info));
        ASSERT_TRUE(registry_add_node<Node_Prev>(newer.get(), &info));
        std::unique_ptr<Registry>& ends = newer_ends_first ? newer : older;
        std::unique_ptr<Registry>& stays = newer_ends_first ? older : newer;
        registry_fini(ends.get());
        ends.reset();
        EXPECT_EQ(info.base.registry, stays.get());
        EXPECT_EQ(std::string(p.label), identifier_to_label("previous_value"));
        EXPECT_EQ(info.base.parameter_name_map.count("previous_value"), 1u);
        ASSERT_NE(get_kind_parameter_info(&info.base, 0), nullptr);
        registry_fini(stays.get());
        EXPECT_TRUE(p.label.empty());
        EXPECT_TRUE(info.base.parameter_name_map.empty());
    }
}

TEST(Registry, CloneNodeInfoCopiesTheSlices) {
    World w{STAND_IN_KINDS};
    Node_Info copy = clone_node_info(w.mods[3]);
    EXPECT_NE(copy.parameters.data(), w.mods[3].parameters.data());
    ASSERT_EQ(copy.parameters.size(), 1u);
    EXPECT_EQ(copy.parameters[0].key, "value");
    ASSERT_EQ(copy.input_pins.size(), 2u);
    EXPECT_NE(copy.input_pins.data(), w.combine_inputs.data());
    EXPECT_NE(copy.input_pins[0].base.compatible_types.data(), w.modulator_types.data());
    EXPECT_TRUE(std::equal(copy.input_pins[0].base.compatible_types.begin(), copy.input_pins[0].base.compatible_types.end(),
                           w.modulator_types.begin(), w.modulator_types.end()));
    EXPECT_EQ(copy.input_pins[0].base.label.data(), w.combine_inputs[0].base.label.data());  // strings are shared
}

// ---------------------------------------------------------------------------
// Nodes

TEST(Nodes, NewNodeWritesDefaultsMakesPinsAndRunsInitAndUpdate) {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = new_node<Node_Test_Oscillator>(&w.registry);
    ASSERT_TRUE(o);
    Node* n = &o->node;
    EXPECT_EQ(n->info, &w.osc.base);
    EXPECT_EQ(n->vtable, &w.osc.base.vtable);
    EXPECT_TRUE(n->on);
    EXPECT_FALSE(n->disabled);
    EXPECT_EQ(n->self, n);
    EXPECT_EQ(node_data<Node_Test_Oscillator>(n), o);
    EXPECT_NE(n->id, 0u);
    EXPECT_TRUE(n->label.empty());
    EXPECT_EQ(n->z_index, 0);
    EXPECT_EQ(o->waveforms[2], Test_Waveform::Triangle);
    EXPECT_EQ(o->waveforms[0], Test_Waveform::Sine);
    EXPECT_EQ(o->frequency, 2.0);
    EXPECT_EQ(o->count.value, 4.0);
    EXPECT_TRUE(o->enabled);
    EXPECT_EQ(o->mode, Mode::Second_Mode);
    EXPECT_EQ(o->ins[1][2], 3.0);
    EXPECT_EQ(o->name, "osc");
    EXPECT_EQ(o->modulations[3].noise_gain, 0.5);
    EXPECT_EQ(o->dims[0].value, 64.0);
    ASSERT_EQ(n->inputs.size(), 1u);
    ASSERT_EQ(n->outputs.size(), 1u);
    EXPECT_EQ(n->inputs[0]->base.info->label, "Control");
    EXPECT_EQ(n->inputs[0]->base.parent, n);
    EXPECT_EQ(n->outputs[0]->base.info->label, "Signal");
    delete_node(n);
}

TEST(Nodes, CurveIsFilledFromItsPresetBeforeTheFirstUpdate) {
    World w{STAND_IN_KINDS};
    Node_Burst* b = new_node<Node_Burst>(&w.registry);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->update_calls, 1);
    EXPECT_TRUE(b->curve_filled_at_update);
    ASSERT_EQ(b->node.curve_datas.size(), 1u);
    const Curve_Data& c = b->node.curve_datas[0];
    EXPECT_EQ(c.name, "sphere_scale");
    EXPECT_EQ(c.label, "Sphere scale");
    ASSERT_EQ(c.keys.size(), 2u);
    EXPECT_EQ(c.keys[1]->value, 1.0);
    delete_node(&b->node);  // keys, pins and the record are freed (sanitizer build)
}

// The curves travel as metadata entries: raw records after a version entry,
// or the older position and value arrays.
TEST(Nodes, CurvesRoundTripThroughMetadata) {
    World w{STAND_IN_KINDS};
    Node_Burst* a = new_node<Node_Burst>(&w.registry);
    curve::apply_preset(a->node.curve_datas[0].keys, curve::Curve_Preset::Ramp_up_down);
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
    write_curvedata_metadata(&a->node, &handler);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "curvedata_keys_version");
    EXPECT_EQ(std::get<i64>(entries[0].value), 1);
    EXPECT_EQ(entries[1].key, "curvedata_keys_ver_0");
    EXPECT_EQ(std::get<std::vector<u8>>(entries[1].value).size(), 3 * curve::RAW_KEY_SIZE);

    Node_Burst* b = new_node<Node_Burst>(&w.registry);  // holds its default preset, two keys
    read_curvedata_metadata(&b->node, &handler);
    const curve::Key_Array& keys = b->node.curve_datas[0].keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1]->value, 1.0);
    EXPECT_EQ(keys[1]->tangents[0].delta_value, -0.5);

    // The older form: positions and values as f64 arrays, one interpolation (Linear).
    const f64 positions[] = {0, 0.5, 1}, values[] = {0.25, 0.75};
    std::vector<Metadata_Entry> legacy;
    Metadata_Handler old{nullptr, &legacy, nullptr};
    add_metadata_entry_for_slice(&old, "curvedata_key_positions_0", {reinterpret_cast<const u8*>(positions), sizeof positions});
    add_metadata_entry_for_slice(&old, "curvedata_key_values_0", {reinterpret_cast<const u8*>(values), sizeof values});
    add_metadata_entry(&old, "curve_data_interpolation_0", i64(1));
    read_curvedata_metadata(&b->node, &old);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1]->position, 0.5);
    EXPECT_EQ(keys[1]->value, 0.75);
    EXPECT_EQ(keys[1]->tangents[1].mode, curve::Tangent_Mode::Linear);

    // The version entry without records keeps the keys; no entries at all is
    // the older form with empty arrays.
    std::vector<Metadata_Entry> none;
    Metadata_Handler empty{nullptr, &none, nullptr};
    add_metadata_entry(&empty, "curvedata_keys_version", i64(1));
    read_curvedata_metadata(&b->node, &empty);
    EXPECT_EQ(keys.size(), 2u);
    none.clear();
    read_curvedata_metadata(&b->node, &empty);
    EXPECT_EQ(keys.size(), 0u);
    deinit_curve_datas(&b->node);
    EXPECT_TRUE(b->node.curve_datas.empty());
    delete_node(&a->node);
    delete_node(&b->node);
}

TEST(Nodes, NewNodeOfUnregisteredKindIsRefused) {
    World w{STAND_IN_KINDS};
    Log_Capture log;
    EXPECT_EQ(new_node(&w.registry, base::type_of<Node_Broken>()), nullptr);
    EXPECT_TRUE(log.contains("node kind Node_Broken is not registered"));
}

TEST(Nodes, NodeDataOfAnotherKindStops) {
    World w{STAND_IN_KINDS};
    Node_Collider* c = w.add<Node_Collider>();
    EXPECT_DEATH(node_data<Node_Test_Oscillator>(&c->node), "node data of kind Node_Test_Oscillator");
}

// ---------------------------------------------------------------------------
// Graphs and signals

namespace {
struct Seen {
    int handler;
    i64 event;
    Node* node;
    bool in_graph;
};
Context* signalled_graph = nullptr;
std::vector<Seen>* seen_events = nullptr;
void handler_a(graph_signal::Context*, i64 event, void* data, void*) {
    Node* n = static_cast<Node*>(data);
    bool in = std::find(signalled_graph->nodes.begin(), signalled_graph->nodes.end(), n) != signalled_graph->nodes.end();
    seen_events->push_back({1, event, n, in});
}
void handler_b(graph_signal::Context*, i64 event, void* data, void*) {
    Node* n = static_cast<Node*>(data);
    bool in = std::find(signalled_graph->nodes.begin(), signalled_graph->nodes.end(), n) != signalled_graph->nodes.end();
    seen_events->push_back({2, event, n, in});
}
}  // namespace

TEST(Graphs, AddAndDeleteSignalLastHandlerFirst) {
    World w{STAND_IN_KINDS};
    std::vector<Seen> seen;
    seen_events = &seen;
    Context* g = new_context(&w.registry);
    signalled_graph = g;
    EXPECT_NE(g->id, 0u);
    graph_signal::subscribe(&g->signal_ctx, &handler_a, nullptr);
    graph_signal::subscribe(&g->signal_ctx, &handler_b, nullptr);
    Node* a = new_node(&w.registry, base::type_of<Node_Collider>());
    Node* b = new_node(&w.registry, base::type_of<Node_Collider>());
    add_node_without_selecting(g, a);
    add_node_without_selecting(g, b);
    EXPECT_EQ(a->z_index, 1);
    EXPECT_EQ(b->z_index, 2);
    EXPECT_EQ(g->top_z_index, 2);
    make_node_active(g, a);
    EXPECT_EQ(g->active_node_id, a->id);
    EXPECT_EQ(a->z_index, 3);
    add_group(g)->comment = "frame";
    add_note(g)->text = "a note";
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].handler, 2);
    EXPECT_EQ(seen[0].event, EVENT_NODE_ADDED);
    EXPECT_EQ(seen[1].handler, 1);
    seen.clear();
    delete_context(g, true);
    ASSERT_EQ(seen.size(), 4u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.event, EVENT_NODE_REMOVING);
        EXPECT_TRUE(s.in_graph);
    }
    EXPECT_EQ(seen[0].handler, 2);
    EXPECT_EQ(seen[0].node, a);
    EXPECT_EQ(seen[1].handler, 1);
    EXPECT_EQ(seen[2].node, b);
    seen_events = nullptr;
}

TEST(Graphs, DeleteWithoutContentsKeepsTheNodes) {
    World w{STAND_IN_KINDS};
    Context* g = new_context(&w.registry);
    Node* a = new_node(&w.registry, base::type_of<Node_Collider>());
    add_node_without_selecting(g, a);
    Group* group = add_group(g);
    std::vector<Node*> moved = g->nodes;
    delete_context(g, false);
    // The node survives and can move into another graph.
    add_node_without_selecting(w.root, moved[0]);
    EXPECT_EQ(w.root->nodes.back(), a);
    Context* other = new_context(&w.registry);
    other->groups.push_back(group);
    delete_context(other, true);
}

TEST(Graphs, DeleteGroupAndNoteKeepOrder) {
    World w{STAND_IN_KINDS};
    Group* g1 = add_group(w.root);
    Group* g2 = add_group(w.root);
    Group* g3 = add_group(w.root);
    Note* n1 = add_note(w.root);
    delete_group(w.root, g2);
    ASSERT_EQ(w.root->groups.size(), 2u);
    EXPECT_EQ(w.root->groups[0], g1);
    EXPECT_EQ(w.root->groups[1], g3);
    delete_note(w.root, n1);
    EXPECT_TRUE(w.root->notes.empty());
    Log_Capture log;
    delete_group(w.root, g2);  // no longer there: refused, nothing freed twice
    EXPECT_TRUE(log.contains("group is not in the graph"));
}

TEST(Signals, UnsubscribeRemovesTheLastMatchAndStopsWhenMissing) {
    graph_signal::Context c;
    int x = 0, y = 0;
    graph_signal::subscribe(&c, &handler_a, &x);
    graph_signal::subscribe(&c, &handler_b, &y);
    graph_signal::subscribe(&c, &handler_a, &x);
    graph_signal::unsubscribe(&c, &handler_a, &x);
    ASSERT_EQ(c.handlers.size(), 2u);
    EXPECT_EQ(c.handlers[0].func, &handler_a);
    EXPECT_EQ(c.handlers[1].func, &handler_b);
    EXPECT_DEATH(graph_signal::unsubscribe(&c, &handler_b, &x), "Failed to find handler");
}

TEST(Metadata, EntriesAppendAndFind) {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler h;
    h.entries = &entries;
    add_metadata_entry(&h, "count", i64(3));
    const u8 bytes[] = {1, 2, 3};
    add_metadata_entry_for_slice(&h, "vectors", bytes);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value.index(), 5u);   // tag 5: i64
    EXPECT_EQ(entries[1].value.index(), 14u);  // tag 14: bytes
    const Metadata_Entry* v = find_metadata_entry(&h, "vectors");
    ASSERT_TRUE(v);
    EXPECT_EQ(std::get<std::vector<u8>>(v->value).size(), 3u);
    EXPECT_EQ(find_metadata_entry(&h, "none"), nullptr);
}

TEST(Nodes, AUniqueInformationRecordIsFreedWithItsNode) {
    World w{STAND_IN_KINDS};
    Node* n = new_node(&w.registry, base::type_of<Node_Collider>());
    Node_Info* own = make_unique_node_info(w.collider);
    EXPECT_TRUE(own->base.unique);
    n->info = &own->base;
    n->vtable = &own->base.vtable;
    delete_node(n);  // frees the record too (the sanitizer build checks it)
    EXPECT_FALSE(w.collider.base.unique);
}

// The one test of a node's kind, by type and by the record's name.
TEST(Registry, NodeKindTestAnswersByTheNodesRecord) {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* osc = w.add<Node_Test_Oscillator>();
    Node_Collider* collider = w.add<Node_Collider>();
    ASSERT_TRUE(osc && collider);
    EXPECT_TRUE(node_is<Node_Test_Oscillator>(&osc->node));
    EXPECT_FALSE(node_is<Node_Collider>(&osc->node));
    EXPECT_FALSE(node_is<Node_Collider>(nullptr));
    EXPECT_EQ(node_as<Node_Collider>(&collider->node), collider);
    EXPECT_EQ(node_as<Node_Collider>(&osc->node), nullptr);
    EXPECT_EQ(node_as<Node_Collider>(nullptr), nullptr);
    EXPECT_TRUE(node_is_kind(&collider->node, "Node_Collider"));
    EXPECT_FALSE(node_is_kind(&collider->node, "Node_Test_Oscillator"));
    EXPECT_FALSE(node_is_kind(nullptr, "Node_Collider"));
}
