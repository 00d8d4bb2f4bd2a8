// "Mod: MIDI": its registration among the application's kinds, its
// information, its levels from the MIDI state table, MIDI learn and its signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cindrova2/registry/node_midi.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/registry/ui_nodes.h"
#include "graph/midi.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "graph/parameter.h"

namespace {

using cindrova2::Node_Midi;
using graph::f64;
using graph::i64;
using graph::Midi_Control_Type;
using graph::Midi_Control_Width;
using graph::Midi_Message;
using graph::Type_Id;

constexpr Midi_Message note_on(graph::u8 channel, graph::u8 note, graph::u8 velocity) {
    return {graph::u8(0x90 | channel), note, velocity};
}
constexpr Midi_Message note_off(graph::u8 channel, graph::u8 note) { return {graph::u8(0x80 | channel), note, 0}; }
constexpr Midi_Message control(graph::u8 channel, graph::u8 id, graph::u8 value) {
    return {graph::u8(0xB0 | channel), id, value};
}

// One frame: the handler's table steps with these messages, then the node's update.
void frame(Node_Midi* m, std::initializer_list<Midi_Message> messages = {}) {
    graph::midi_begin_frame();
    for (Midi_Message message : messages) graph::midi_receive_message(message);
    m->node.vtable->update(&m->node);
}

graph::Signal signal_of(Node_Midi* m) { return m->node.vtable->modulator_output(&m->node, 0); }

std::vector<std::string> parameters_of(Node_Midi* m, std::string_view tab) {
    std::vector<std::string> list;
    m->node.vtable->get_parameters(&m->node, tab, &list);
    return list;
}

// ---------------------------------------------------------------------------
// Registration in the application

TEST(Midi_Registration, TheApplicationRegistersAll43KindsWithMidiInItsSlot) {
    cindrova2::init_graph_registry();
    graph::Registry& registry = *cindrova2::app().graphs.registry;
    EXPECT_EQ(registry.kinds_in_order.size(), size_t(cindrova2::NODE_KIND_COUNT));
    EXPECT_EQ(registry.node_traits.size(), 43u);
    ASSERT_GE(registry.kinds_in_order.size(), 27u);
    const Type_Id midi = base::type_of<Node_Midi>();
    EXPECT_EQ(cindrova2::node_midi_type(), midi);
    // Between "Mod: ADSR" and "Mod: Cycle".
    EXPECT_EQ(registry.kinds_in_order[25], base::type_of<graph::Node_Adsr>());
    EXPECT_EQ(registry.kinds_in_order[26], midi);
    EXPECT_EQ(registry.kinds_in_order[27], base::type_of<graph::Node_Cycle>());
    EXPECT_EQ(registry.node_string_type_map.at("Node_Midi"), midi);
    EXPECT_EQ(registry.node_traits.at(midi).info->label, "Mod: MIDI");
    EXPECT_EQ(registry.node_traits.at(midi).info->parameter_count, 15);

    const std::vector<Type_Id> seven = {
        base::type_of<graph::Node_Constant>(), base::type_of<graph::Node_Oscillator>(),
        base::type_of<graph::Node_Adsr>(),     base::type_of<graph::Node_Cycle>(),
        base::type_of<graph::Node_Combine>(),  base::type_of<graph::Node_Math>(),
        base::type_of<graph::Node_Time_Shift>()};
    auto with = [&](std::initializer_list<Type_Id> tail) {
        std::vector<Type_Id> list = seven;
        list.insert(list.end(), tail);
        return list;
    };
    EXPECT_EQ(registry.compatible_types_modulator, with({midi}));
    EXPECT_EQ(registry.compatible_types_color,
              with({base::type_of<graph::Node_Color>(), base::type_of<graph::Node_Color_Selector>(), midi}));
    EXPECT_EQ(registry.compatible_types_color_gradient,
              with({base::type_of<graph::Node_Color>(), base::type_of<graph::Node_Color_Gradient>(), midi}));

    // The modulator inputs of Combine copied the list with MIDI in it.
    graph::Node* combine = graph::new_node(&registry, base::type_of<graph::Node_Combine>());
    ASSERT_NE(combine, nullptr);
    std::span<const Type_Id> accepted = combine->inputs[0]->base.info->compatible_types;
    EXPECT_EQ(std::vector<Type_Id>(accepted.begin(), accepted.end()), with({midi}));
    graph::delete_node(combine);

    // Filling the registry again registers the same kinds once.
    cindrova2::init_graph_registry();
    EXPECT_EQ(registry.kinds_in_order.size(), 43u);
    graph::registry_fini(&registry);
}

// ---------------------------------------------------------------------------
// The node

struct Midi_Node : ::testing::Test {
    graph::Registry registry;
    std::vector<graph::Node*> made;

    void SetUp() override {
        graph::midi_fini();
        ASSERT_TRUE(cindrova2::init_graph_registry(&registry).ok);
    }
    void TearDown() override {
        for (graph::Node* n : made) graph::delete_node(n);
        graph::registry_fini(&registry);
        graph::midi_fini();
    }
    Node_Midi* make(Midi_Control_Width width = Midi_Control_Width::Single_Channel,
                    Midi_Control_Type type = Midi_Control_Type::Note_Trigger) {
        Node_Midi* m = graph::new_node<Node_Midi>(&registry);
        made.push_back(&m->node);
        m->node_width = width;
        m->control_type = type;
        return m;
    }
};

TEST_F(Midi_Node, InformationDescriptorsAndDefaults) {
    Node_Midi* m = make();
    const graph::Node_Info_Base* info = m->node.info;
    EXPECT_EQ(info->description, "Uses a midi channel to modulate parameters of other nodes");
    ASSERT_EQ(info->tabs.size(), 2u);
    EXPECT_EQ(info->tabs[0], "Output");
    EXPECT_EQ(info->tabs[1], "Main");
    EXPECT_TRUE(info->toggleable);
    EXPECT_EQ(info->max_instances, 0);
    EXPECT_TRUE(m->node.inputs.empty());
    ASSERT_EQ(m->node.outputs.size(), 1u);
    EXPECT_EQ(m->node.outputs[0]->base.info->label, "Signal");
    EXPECT_EQ(m->node.outputs[0]->base.info->description, "Signal to send to exposed parameter(s)");
    EXPECT_EQ(info->vtable.read_metadata, nullptr);
    EXPECT_EQ(info->vtable.write_metadata, nullptr);

    struct Row {
        const char* key;
        const char* label;
        const char* unit;
        f64 min, max, exponent;
        const char* description;
    } rows[] = {
        {"node_width", "Component count", "", 0, 0, 1, "Toggle between 3 outputs or a single output"},
        {"control_type", "Midi event", "", 0, 0, 1, "Select the type of events that will modify the values"},
        {"base", "Base", "%", -100, 100, 1, "Center value for the parameter"},
        {"decay_rate", "Decay rate", "Unit per second", 0.001, 10, 5, "Decay rate of the value"},
        {"note", "Note", "", 0, 127, 1, "Trigger note"},
        {"control_id", "Control ID", "", 0, 127, 1, "Control ID to track"},
        {"channel", "Channel", "", -1, 15, 1, "Trigger channel"},
        {"amount", "Amount", "%", -100, 100, 1, "Oscillator modifier amount for the value"},
        {"attenuation", "Attenuation", "%", 0, 100, 1, "Amount multiplier for all oscillators"},
        {"base_solo", "Base", "%", -100, 100, 1, "Center value for the parameter"},
        {"decay_rate_solo", "Decay rate", "Unit per second", 0.001, 10, 5, "Decay rate of the value"},
        {"note_solo", "Note", "", 0, 127, 1, "Trigger note"},
        {"control_id_solo", "Control ID", "", 0, 127, 1, "Control ID to track"},
        {"channel_solo", "Channel", "", -1, 15, 1, "Trigger channel (a value of -1 means all channels)"},
        {"amount_solo", "Amount", "%", -100, 100, 1, "Oscillator modifier amount for the value"},
    };
    ASSERT_EQ(info->parameter_count, i64(std::size(rows)));
    for (i64 i = 0; i < info->parameter_count; i++) {
        const Row& r = rows[i];
        const graph::Parameter_Info* p = graph::get_parameter_info(&m->node, i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->key, r.key);
        EXPECT_EQ(graph::get_parameter_label(&m->node, i), r.label) << r.key;
        EXPECT_EQ(p->unit, r.unit) << r.key;
        EXPECT_EQ(p->description, r.description) << r.key;
        EXPECT_EQ(p->bounds_clamp, graph::Parameter_Bounds_Clamp::Soft) << r.key;
        if (r.max != 0) {
            EXPECT_EQ(p->min, r.min) << r.key;
            EXPECT_EQ(p->max, r.max) << r.key;
        }
        EXPECT_EQ(p->exponent, r.exponent) << r.key;
    }
    EXPECT_EQ(graph::get_parameter_enum_names(&m->node, 0).size(), 2u);

    Node_Midi* fresh = graph::new_node<Node_Midi>(&registry);
    made.push_back(&fresh->node);
    EXPECT_EQ(fresh->node_width, Midi_Control_Width::Single_Channel);
    EXPECT_EQ(fresh->control_type, Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(fresh->attenuation, 100);
    EXPECT_EQ(fresh->base, (std::array<f64, 3>{0, 0, 0}));
    EXPECT_EQ(fresh->amount, (std::array<f64, 3>{25, 25, 25}));
    EXPECT_EQ(fresh->decay_rate, (std::array<f64, 3>{0.5, 0.5, 0.5}));
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(fresh->note[i], 60.0 + 2 * f64(i));
        EXPECT_EQ(fresh->control_id[i], 60.0 + 2 * f64(i));
        EXPECT_EQ(fresh->channel[i], -1.0);
    }
    EXPECT_EQ(fresh->base_solo, 0);
    EXPECT_EQ(fresh->amount_solo, 25);
    EXPECT_EQ(fresh->decay_rate_solo, 0.5);
    EXPECT_EQ(fresh->note_solo, 60.0);
    EXPECT_EQ(fresh->control_id_solo, 60.0);
    EXPECT_EQ(fresh->channel_solo, -1.0);
    EXPECT_EQ(fresh->current_value, (std::array<f64, 3>{0, 0, 0}));
    EXPECT_EQ(fresh->pending_midi_learn_idx, -1);
}

TEST_F(Midi_Node, TheIconFollowsTheEvent) {
    Node_Midi* m = make();
    cindrova2::UI_Node_Registry ui = cindrova2::init_ui_node_registry(&registry);
    EXPECT_EQ(cindrova2::node_icon(&ui, &m->node), "midi_keyboard_node");
    m->control_type = Midi_Control_Type::Control_Change;
    EXPECT_EQ(cindrova2::node_icon(&ui, &m->node), "midi_knob_node");
}

TEST_F(Midi_Node, TabListsFollowTheFormAndTheEvent) {
    using L = std::vector<std::string>;
    struct Case {
        Midi_Control_Width width;
        Midi_Control_Type type;
        L middle;
    } cases[] = {
        {Midi_Control_Width::Triple_Channel, Midi_Control_Type::Control_Change,
         {"base", "amount", "decay_rate", "control_id", "channel"}},
        {Midi_Control_Width::Triple_Channel, Midi_Control_Type::Note_Trigger,
         {"base", "amount", "decay_rate", "note", "channel"}},
        {Midi_Control_Width::Single_Channel, Midi_Control_Type::Control_Change,
         {"base_solo", "amount_solo", "decay_rate_solo", "control_id_solo", "channel_solo"}},
        {Midi_Control_Width::Single_Channel, Midi_Control_Type::Note_Trigger,
         {"base_solo", "amount_solo", "decay_rate_solo", "note_solo", "channel_solo"}},
    };
    for (const Case& c : cases) {
        Node_Midi* m = make(c.width, c.type);
        L expected = {"#no_midi_warning", "node_width", "#midi_learn_buttons", "control_type"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), {"attenuation", "#last_message"});
        EXPECT_EQ(parameters_of(m, "Main"), expected) << c.middle[3];
        EXPECT_EQ(parameters_of(m, "Output"), L{"#modulator_output"});
        EXPECT_TRUE(parameters_of(m, "Other").empty());
    }
}

TEST_F(Midi_Node, AControllerOnAnyChannelDrivesTheSingleForm) {
    Node_Midi* m = make(Midi_Control_Width::Single_Channel, Midi_Control_Type::Control_Change);
    for (graph::u8 channel : {0, 9, 15}) {
        frame(m, {control(channel, 60, 127)});
        EXPECT_EQ(m->current_value, (std::array<f64, 3>{1, 1, 1})) << int(channel);
        for (f64 s : signal_of(m)) EXPECT_DOUBLE_EQ(s, 0.25);
        frame(m, {control(channel, 60, 0)});
        EXPECT_EQ(m->current_value[2], 0);
    }
    // The level follows the controller and holds between messages.
    frame(m, {control(3, 60, 64)});
    frame(m);
    EXPECT_DOUBLE_EQ(m->current_value[1], 64 / 127.0);
    // A chosen channel listens to that channel only; numbers round half away from zero.
    m->channel_solo = 2.5;
    m->control_id_solo = 10.49;
    frame(m, {control(2, 10, 127)});
    EXPECT_EQ(m->current_value[0], 0);
    frame(m, {control(3, 10, 127)});
    EXPECT_EQ(m->current_value[0], 1);
}

TEST_F(Midi_Node, AHeldNoteStaysFullAndDecaysAfterRelease) {
    Node_Midi* m = make();
    frame(m, {note_on(0, 60, 100)});
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(m->current_value, (std::array<f64, 3>{1, 1, 1}));
        frame(m);
    }
    frame(m, {note_off(0, 60)});
    EXPECT_EQ(m->current_value[0], 1);   // still triggered in the frame of its release
    for (int i = 1; i <= 119; i++) {
        frame(m);
        EXPECT_NEAR(m->current_value[0], 1 - i * 0.5 / 60, 1e-9) << i;
    }
    EXPECT_GT(m->current_value[0], 0);
    frame(m);
    EXPECT_NEAR(m->current_value[0], 0, 1e-12);
    frame(m);
    EXPECT_EQ(m->current_value, (std::array<f64, 3>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(signal_of(m)[1], 0);

    // A note-on with velocity 0 does not trigger.
    frame(m, {note_on(0, 60, 0)});
    EXPECT_EQ(m->current_value[0], 0);
}

TEST_F(Midi_Node, TheTripleFormFollowsThreeNotesOnTheirChannels) {
    Node_Midi* m = make(Midi_Control_Width::Triple_Channel);
    m->channel = {graph::Integer(1), graph::Integer(-1), graph::Integer(20)};
    m->decay_rate = {6, 3, 60};
    m->amount = {100, -50, 25};
    m->base = {0, 10, -20};
    m->attenuation = 50;
    frame(m, {note_on(0, 60, 1), note_on(5, 62, 1), note_on(7, 64, 1)});
    EXPECT_EQ(m->current_value, (std::array<f64, 3>{0, 1, 1}));   // note 60 is on channel 0, not 1
    frame(m, {note_off(5, 62), note_off(7, 64), note_on(1, 60, 9)});
    frame(m);
    EXPECT_EQ(m->current_value[0], 1);
    EXPECT_DOUBLE_EQ(m->current_value[1], 1 - 3.0 / 60);
    EXPECT_DOUBLE_EQ(m->current_value[2], 0);
    const graph::Signal s = signal_of(m);
    EXPECT_DOUBLE_EQ(s[0], 0.5 * 1.0 * 1 + 0);
    EXPECT_DOUBLE_EQ(s[1], 0.5 * -0.5 * (1 - 3.0 / 60) + 0.1);
    EXPECT_DOUBLE_EQ(s[2], -0.2);

    // The single form's signal reads the first level only.
    m->node_width = Midi_Control_Width::Single_Channel;
    m->current_value = {0.5, 7, -7};
    m->amount_solo = 100;
    m->base_solo = 50;
    for (f64 v : signal_of(m)) EXPECT_DOUBLE_EQ(v, 0.5 * 0.5 + 0.5);
    // Levels are clamped to [-1, 1] by the signal, the sum is not.
    m->current_value[0] = 3;
    m->attenuation = 100;
    for (f64 v : signal_of(m)) EXPECT_DOUBLE_EQ(v, 1.5);
}

TEST_F(Midi_Node, MidiLearnTakesTheLastMessageOfTheFrame) {
    Node_Midi* m = make(Midi_Control_Width::Triple_Channel, Midi_Control_Type::Note_Trigger);
    m->pending_midi_learn_idx = 1;
    frame(m);   // nothing arrived: still waiting
    EXPECT_EQ(m->pending_midi_learn_idx, 1);
    frame(m, {note_on(0, 30, 10), control(4, 7, 90)});
    EXPECT_EQ(m->pending_midi_learn_idx, -1);
    EXPECT_EQ(m->control_type, Midi_Control_Type::Control_Change);
    EXPECT_EQ(m->control_id[1], 7.0);
    EXPECT_EQ(m->control_id[0], 60.0);
    EXPECT_EQ(m->note[1], 62.0);
    // The learnt controller drives the level in the same update.
    EXPECT_DOUBLE_EQ(m->current_value[1], 90 / 127.0);

    // The single form learns a note from a note-on, whatever index the button set.
    Node_Midi* solo = make(Midi_Control_Width::Single_Channel, Midi_Control_Type::Control_Change);
    solo->pending_midi_learn_idx = 1;
    frame(solo, {note_on(2, 48, 100)});
    EXPECT_EQ(solo->control_type, Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(solo->note_solo, 48.0);
    EXPECT_EQ(solo->control_id_solo, 60.0);
    EXPECT_EQ(solo->current_value[0], 1);

    // Any other message ends the learning and changes nothing.
    solo->pending_midi_learn_idx = 0;
    frame(solo, {note_off(2, 48)});
    EXPECT_EQ(solo->pending_midi_learn_idx, -1);
    EXPECT_EQ(solo->control_type, Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(solo->note_solo, 48.0);

    // A triple-form index past the third component learns nothing into the record.
    Node_Midi* triple = make(Midi_Control_Width::Triple_Channel);
    triple->pending_midi_learn_idx = 5;
    const auto ids = triple->control_id;
    const auto notes = triple->note;
    const auto copy = triple->base_solo_copy;
    frame(triple, {control(0, 9, 1)});
    EXPECT_EQ(triple->pending_midi_learn_idx, -1);
    EXPECT_EQ(triple->control_type, Midi_Control_Type::Control_Change);
    auto values = [](const std::array<graph::Integer, 3>& a) { return std::array<f64, 3>{a[0], a[1], a[2]}; };
    EXPECT_EQ(values(triple->control_id), values(ids));
    EXPECT_EQ(values(triple->note), values(notes));
    EXPECT_EQ(triple->base_solo_copy, copy);
}

TEST_F(Midi_Node, NumbersOutsideTheTableReadNothing) {
    Node_Midi* m = make(Midi_Control_Width::Triple_Channel, Midi_Control_Type::Control_Change);
    frame(m, {control(0, 127, 127), control(0, 0, 127)});
    m->control_id = {graph::Integer(128), graph::Integer(-1), graph::Integer(1e300)};
    m->channel = {graph::Integer(0), graph::Integer(0), graph::Integer(std::nan(""))};
    frame(m);
    EXPECT_EQ(m->current_value, (std::array<f64, 3>{0, 0, 0}));
    m->control_id = {graph::Integer(127.4), graph::Integer(-0.4), graph::Integer(0)};
    frame(m);
    EXPECT_EQ(m->current_value, (std::array<f64, 3>{1, 1, 1}));
}

// With MIDI on and no device, the handler leaves the table as it was: a
// controller level stays, a note level decays.
const graph::Midi_Input_Api no_devices = {
    [] { return graph::i32(0); },
    [] {},
    [] { return graph::i32(0); },
    [](graph::i32, graph::Midi_Input_Device_Info*) { return false; },
    [](graph::i32, graph::i32, void**) { return graph::i32(-1); },
    [](void*) {},
    [](void*, Midi_Message*) { return graph::i32(0); },
    [](void*) { return false; },
    [](graph::i32) { return "none"; },
};

TEST_F(Midi_Node, WithoutADeviceLevelsHoldOrDecay) {
    Node_Midi* knob = make(Midi_Control_Width::Single_Channel, Midi_Control_Type::Control_Change);
    Node_Midi* keys = make(Midi_Control_Width::Single_Channel, Midi_Control_Type::Note_Trigger);
    graph::midi_set_input_api(&no_devices);
    frame(knob, {control(0, 60, 127)});
    keys->current_value = {0.5, 0.5, 0.5};
    for (int i = 0; i < 90; i++) {
        graph::midi_update(0);
        knob->node.vtable->update(&knob->node);
        keys->node.vtable->update(&keys->node);
    }
    EXPECT_EQ(knob->current_value, (std::array<f64, 3>{1, 1, 1}));
    EXPECT_EQ(keys->current_value, (std::array<f64, 3>{0, 0, 0}));
    graph::midi_set_input_api(nullptr);
}

}  // namespace
