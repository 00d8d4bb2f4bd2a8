// The six basic modulator kinds: information, signals, the envelope and the
// oscillator's stored waveform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "curve/curve.h"
#include "graph/test_kinds/kinds_world.h"
#include "kse/kse.h"

namespace test_world {

namespace {

Signal signal_of(Node* node, f64 t) { return node->vtable->modulator_output(node, t); }
f64 x_of(Node* node, f64 t) { return signal_of(node, t)[0]; }

std::vector<std::string> parameters_of(Node* node, std::string_view tab) {
    std::vector<std::string> list;
    node->vtable->get_parameters(node, tab, &list);
    return list;
}

Node_Oscillator* oscillator(World& w, Waveform waveform, f64 frequency = 1, f64 phase = 0) {
    Node_Oscillator* o = w.add<Node_Oscillator>();
    o->waveforms = {waveform, waveform, waveform};
    o->frequency = {frequency, frequency, frequency};
    o->phase = {phase, phase, phase};
    return o;
}

Node_Constant* constant(World& w, f64 percent) {
    Node_Constant* c = w.add<Node_Constant>();
    c->value = {percent, percent, percent};
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Information

TEST(Modulator_Kinds, InformationRecords) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    struct Case {
        Type_Id type;
        const char* name;
        const char* label;
        i64 parameters;
        size_t inputs;
    } cases[] = {
        {base::type_of<Node_Oscillator>(), "Node_Oscillator", "Mod: Oscillator", 8, 0},
        {base::type_of<Node_Adsr>(), "Node_Adsr", "Mod: ADSR", 8, 0},
        {base::type_of<Node_Cycle>(), "Node_Cycle", "Mod: Cycle", 5, 0},
        {base::type_of<Node_Constant>(), "Node_Constant", "Mod: Constant", 5, 0},
        {base::type_of<Node_Combine>(), "Node_Combine", "Mod: Combine", 2, 2},
        {base::type_of<Node_Time_Shift>(), "Node_Time_Shift", "Mod: Time Shift", 2, 1},
        {base::type_of<Node_Math>(), "Node_Math", "Mod: Math", 6, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(w.registry.node_string_type_map.count(c.name), 1u) << c.name;
        EXPECT_EQ(w.registry.node_string_type_map[c.name], c.type);
        Node_Info_Base* info = w.registry.node_traits[c.type].info;
        EXPECT_EQ(info->label, c.label);
        EXPECT_EQ(info->parameter_count, c.parameters) << c.name;
        EXPECT_TRUE(info->toggleable);
        EXPECT_EQ(info->max_instances, 0);
        ASSERT_EQ(info->tabs.size(), 2u);
        EXPECT_EQ(info->tabs[0], "Output");
        EXPECT_EQ(info->tabs[1], "Main");
        EXPECT_NE(info->vtable.modulator_output, nullptr);
        Node* n = new_node(&w.registry, c.type);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->inputs.size(), c.inputs);
        ASSERT_EQ(n->outputs.size(), 1u);
        EXPECT_EQ(n->outputs[0]->base.info->label, "Signal");
        EXPECT_EQ(n->outputs[0]->base.info->description, c.type == base::type_of<Node_Time_Shift>()
                                                              ? "Signal to send to exposed parameter(s)."
                                                              : "Signal to send to exposed parameter(s)");
        EXPECT_EQ(parameters_of(n, "Output"), std::vector<std::string>{"#modulator_output"});
        EXPECT_TRUE(parameters_of(n, "Other").empty());
        delete_node(n);
    }
}

TEST(Modulator_Kinds, DescriptorsAndDefaults) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = w.add<Node_Oscillator>();
    Parameter_Info* frequency = get_parameter_info(&o->node, 4);
    ASSERT_NE(frequency, nullptr);
    EXPECT_EQ(frequency->key, "frequency");
    EXPECT_EQ(frequency->unit, "Hz");
    EXPECT_EQ(frequency->min, 0.001);
    EXPECT_EQ(frequency->max, 10);
    EXPECT_EQ(frequency->exponent, 2);
    EXPECT_EQ(get_parameter_info(&o->node, 5)->unit, "°");
    EXPECT_EQ(get_parameter_label(&o->node, 1), "Waveform Y");
    EXPECT_EQ(o->waveforms, (std::array<Waveform, 3>{Waveform::Sine, Waveform::Sine, Waveform::Sine}));
    EXPECT_EQ(o->amount, (std::array<f64, 3>{100, 100, 100}));
    EXPECT_EQ(o->attenuation, 100);
    EXPECT_EQ(get_parameter_enum_names(&o->node, 0).size(), 9u);

    Node_Adsr* a = w.add<Node_Adsr>();
    EXPECT_EQ(get_parameter_info(&a->node, 3)->bounds_clamp, Parameter_Bounds_Clamp::Clamp_Min);
    EXPECT_EQ(get_parameter_info(&a->node, 5)->bounds_clamp, Parameter_Bounds_Clamp::Clamp_Both);
    EXPECT_EQ(a->amount, (std::array<f64, 3>{25, 25, 25}));
    EXPECT_EQ(a->attack, 0.15);
    EXPECT_EQ(a->state, Node_Adsr_State::None);
    EXPECT_EQ(a->value, 0);

    Node_Cycle* c = w.add<Node_Cycle>();
    EXPECT_EQ(c->modes[2], Cycle_Mode::Normal);
    EXPECT_EQ(c->phase, (std::array<f64, 3>{180, 180, 180}));
    EXPECT_EQ(w.add<Node_Constant>()->mode, Constant_Node_Mode::Multi_Component);
    Node_Time_Shift* s = w.add<Node_Time_Shift>();
    EXPECT_EQ(s->scale, 100);
    EXPECT_EQ(get_parameter_info(&s->node, 0)->exponent, 3);

    Node_Combine* combine = w.add<Node_Combine>();
    std::span<const Type_Id> accepted = combine->node.inputs[1]->base.info->compatible_types;
    EXPECT_EQ(std::vector<Type_Id>(accepted.begin(), accepted.end()), w.registry.compatible_types_modulator);
    EXPECT_EQ(combine->node.inputs[0]->base.info->label, "Signal A");
    EXPECT_EQ(combine->node.inputs[1]->base.info->description, "Second modulator input signal");
}

TEST(Modulator_Kinds, MainTabLists) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = w.add<Node_Oscillator>();
    const std::vector<std::string> keys = {"waveforms.0", "waveforms.1", "waveforms.2", "base",
                                           "frequency",   "phase",       "amount",      "attenuation"};
    EXPECT_EQ(parameters_of(&o->node, "Main"), keys);
    o->waveforms[1] = Waveform::Custom;
    std::vector<std::string> with_curve = keys;
    with_curve.insert(with_curve.begin(), "#custom_waveform");
    EXPECT_EQ(parameters_of(&o->node, "Main"), with_curve);

    EXPECT_EQ(parameters_of(&w.add<Node_Adsr>()->node, "Main"),
              (std::vector<std::string>{"active", "#space", "base", "amount", "#space", "#envelope_preview", "attack",
                                        "decay", "sustain", "release", "#space", "slopes"}));
    EXPECT_EQ(parameters_of(&w.add<Node_Cycle>()->node, "Main"),
              (std::vector<std::string>{"modes.0", "modes.1", "modes.2", "frequency", "phase"}));
    EXPECT_EQ(parameters_of(&w.add<Node_Combine>()->node, "Main"), (std::vector<std::string>{"mode", "mix"}));
    EXPECT_EQ(parameters_of(&w.add<Node_Time_Shift>()->node, "Main"), (std::vector<std::string>{"offset", "scale"}));

    Node_Constant* c = w.add<Node_Constant>();
    struct Case {
        Constant_Node_Mode mode;
        const char* key;
    } cases[] = {{Constant_Node_Mode::Single_Component, "value_single"},
                 {Constant_Node_Mode::Unsigned_Single_Component, "value_unsigned_single"},
                 {Constant_Node_Mode::Multi_Component, "value"},
                 {Constant_Node_Mode::Checkbox, "value_checkbox"}};
    for (const Case& k : cases) {
        c->mode = k.mode;
        EXPECT_EQ(parameters_of(&c->node, "Main"), (std::vector<std::string>{"mode", k.key}));
    }
}

// ---------------------------------------------------------------------------
// Oscillator

TEST(Oscillator, RandomNumbers) {
    struct Case {
        i32 n;
        f64 value;
    } cases[] = {{0, -0.2817909838631749}, {1, -0.2263730512931943}, {2, 0.29363288078457117},
                 {7, 0.12306251656264067}, {-1, 0.9001262886449695}, {3600000, -0.4500249745324254}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(oscillator_rnd(c.n), c.value) << c.n;
}

TEST(Oscillator, PeriodicWaveforms) {
    struct Case {
        Waveform waveform;
        f64 frequency, phase, t, expected;
    } cases[] = {
        {Waveform::Sine, 1, 0, 0, 0},       {Waveform::Sine, 1, 0, 0.25, 1},     {Waveform::Sine, 1, 0, 0.5, 0},
        {Waveform::Sine, 1, 0, 0.75, -1},   {Waveform::Sine, 1, 90, 0, 1},       {Waveform::Sine, 2, 0, 0.125, 1},
        {Waveform::Saw, 1, 0, 0, -1},       {Waveform::Saw, 1, 0, 0.5, 0},       {Waveform::Saw, 1, 0, 1.75, 0.5},
        {Waveform::Saw, 1, 180, 0, 0},      {Waveform::Pulse, 1, 0, 0.25, -1},   {Waveform::Pulse, 1, 0, 0.5, 1},
        {Waveform::Pulse, 1, 0, 0.99, 1},   {Waveform::Pulse, 1, 0, 1.2, -1},    {Waveform::None, 1, 0, 0.3, 0},
        {Waveform(42), 1, 0, 0.3, 0},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Oscillator* o = oscillator(w, c.waveform, c.frequency, c.phase);
        EXPECT_NEAR(x_of(&o->node, c.t), c.expected, 1e-12) << int(c.waveform) << " t=" << c.t;
    }
}

TEST(Oscillator, RandomWaveformsHaveOneSeedPerCycle) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* step = oscillator(w, Waveform::Random_Step);
    for (f64 t : {0.0, 0.3, 0.99}) EXPECT_DOUBLE_EQ(x_of(&step->node, t), oscillator_rnd(0));
    for (f64 t : {1.0, 1.5}) EXPECT_DOUBLE_EQ(x_of(&step->node, t), oscillator_rnd(1));
    EXPECT_DOUBLE_EQ(x_of(&step->node, 7.25), oscillator_rnd(7));
    EXPECT_NE(x_of(&step->node, 0.5), x_of(&step->node, 1.5));
    EXPECT_EQ(x_of(&step->node, 2.5), x_of(&step->node, 2.5));  // the same time gives the same value

    Node_Oscillator* phased = oscillator(w, Waveform::Random_Step, 1, 360);  // seed 360 * 10000 + 1
    EXPECT_DOUBLE_EQ(x_of(&phased->node, 0), oscillator_rnd(3600001));

    Node_Oscillator* saw = oscillator(w, Waveform::Random_Saw);
    EXPECT_DOUBLE_EQ(x_of(&saw->node, 2.25), 0.25 * (oscillator_rnd(2) + 1) - 1);
    Node_Oscillator* pulse = oscillator(w, Waveform::Random_Pulse);
    EXPECT_DOUBLE_EQ(x_of(&pulse->node, 2.25), -1);
    EXPECT_DOUBLE_EQ(x_of(&pulse->node, 2.75), oscillator_rnd(2));
}

// Phases, frequencies and times out of every range (as a damaged project may
// hold) give some signal within [-1, 1], never an undefined conversion.
TEST(Oscillator, OutOfRangeSettingsStayInRange) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    const f64 nan = std::nan("");
    for (Waveform wave : {Waveform::Noise, Waveform::Random_Step, Waveform::Random_Saw, Waveform::Random_Pulse})
        for (f64 phase : {1e300, -1e300, nan})
            for (f64 t : {0.0, 1e300}) {
                Node_Oscillator* o = oscillator(w, wave, 1e200, phase);
                f64 x = x_of(&o->node, t);
                if (!std::isnan(x)) {
                    EXPECT_LE(std::fabs(x), 1.0) << int(wave) << " " << phase << " " << t;
                }
            }
}

TEST(Oscillator, NoiseInterpolatesBetweenRandomLevels) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = oscillator(w, Waveform::Noise);
    // At twice the frequency: each half second starts at rnd(t0 + 1).
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0), oscillator_rnd(1));
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0.5), oscillator_rnd(2));
    EXPECT_DOUBLE_EQ(x_of(&o->node, 1.0), oscillator_rnd(3));
    EXPECT_NEAR(x_of(&o->node, 0.5 - 1e-9), oscillator_rnd(2), 1e-6);  // continuous at the seams
    // The cubic at u = 0.5, written out.
    const f64 q0 = oscillator_rnd(0), q1 = oscillator_rnd(1), q2 = oscillator_rnd(2), q3 = oscillator_rnd(3);
    const f64 P = (q3 - q2) - (q0 - q1), Q = (q0 - q1) - P, R = q2 - q0;
    EXPECT_NEAR(oscillator_waveform(o, 0, 0.25), P / 8 + Q / 4 + R / 2 + q1, 1e-12);
    // The phase moves only the random sequence.
    o->phase = {0.5, 0.5, 0.5};  // ip(phase * 10000) = 5000
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0), oscillator_rnd(5001));
}

TEST(Oscillator, BaseAmountAndAttenuationAreNotClamped) {
    struct Case {
        f64 base, amount, attenuation, t, expected;
    } cases[] = {
        {50, 100, 100, 0.25, 1.5}, {50, 100, 100, 0.75, -0.5}, {0, 50, 100, 0.25, 0.5},
        {0, 100, 50, 0.25, 0.5},   {0, -100, 100, 0.25, -1},   {-100, 100, 100, 0.75, -2},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Oscillator* o = oscillator(w, Waveform::Sine);
        o->base = {c.base, c.base, c.base};
        o->amount = {c.amount, c.amount, c.amount};
        o->attenuation = c.attenuation;
        EXPECT_NEAR(x_of(&o->node, c.t), c.expected, 1e-12);
    }
}

TEST(Oscillator, ComponentsAreIndependent) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = w.add<Node_Oscillator>();
    o->waveforms = {Waveform::Sine, Waveform::Saw, Waveform::Pulse};
    o->frequency = {1, 2, 1};
    Signal s = signal_of(&o->node, 0.25);
    EXPECT_NEAR(s[0], 1, 1e-12);
    EXPECT_NEAR(s[1], 0, 1e-12);
    EXPECT_NEAR(s[2], -1, 1e-12);
}

TEST(Oscillator, CustomWaveformOfTheInitialKeysIsASaw) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = oscillator(w, Waveform::Custom);
    ASSERT_EQ(o->custom_waveform_keys.size(), 2u);
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0), -1);
    EXPECT_NEAR(x_of(&o->node, 0.5), 0, 1e-9);
    EXPECT_NEAR(x_of(&o->node, 0.999), 1, 0.01);
    f64 previous = -1;
    for (f64 t = 0.05; t < 1; t += 0.05) {
        f64 v = x_of(&o->node, t);
        EXPECT_GT(v, previous) << t;
        previous = v;
    }
}

TEST(Oscillator, CustomWaveformEdgesAndInPlaceSort) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = oscillator(w, Waveform::Custom);
    curve::clear_keys_array(o->custom_waveform_keys);
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0.3), -1);  // no keys
    curve::Key* late = curve::add_key_to_array(o->custom_waveform_keys, 0.75, 1, false);
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0.1), 1);  // one key: 2 * value - 1
    curve::Key* early = curve::add_key_to_array(o->custom_waveform_keys, 0.25, 0.5, false);
    // Store them out of order: the evaluation sorts the array in place.
    o->custom_waveform_keys = {late, early};
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0.1), 0);    // before the first key
    EXPECT_DOUBLE_EQ(x_of(&o->node, 0.9), 1);    // after the last key
    EXPECT_EQ(o->custom_waveform_keys[0], early);
}

// ---------------------------------------------------------------------------
// Oscillator persistence

namespace {

std::vector<std::array<f64, 2>> key_points(Node_Oscillator* o) {
    std::vector<std::array<f64, 2>> points;
    for (curve::Key* k : o->custom_waveform_keys) points.push_back({k->position, k->value});
    return points;
}

struct Metadata {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
};

std::vector<u8> f64_bytes(std::initializer_list<f64> values) {
    std::vector<u8> bytes(values.size() * 8);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

}  // namespace

TEST(Oscillator, MetadataRoundTrip) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* a = oscillator(w, Waveform::Custom);
    curve::add_key_to_array(a->custom_waveform_keys, 0.5, 0.25, false);
    Metadata m;
    a->node.vtable->write_metadata(&a->node, &m.handler);
    ASSERT_EQ(m.entries.size(), 1u);
    EXPECT_EQ(m.entries[0].key, "custom_waveform_keys");
    ASSERT_TRUE(std::holds_alternative<std::vector<u8>>(m.entries[0].value));

    Node_Oscillator* b = w.add<Node_Oscillator>();
    b->node.vtable->read_metadata(&b->node, &m.handler);
    EXPECT_EQ(key_points(b), key_points(a));
    ASSERT_EQ(b->custom_waveform_keys.size(), 3u);
    EXPECT_EQ(b->custom_waveform_keys[1]->tangents[1].mode, a->custom_waveform_keys[1]->tangents[1].mode);
}

TEST(Oscillator, MetadataOfOlderProjectsAndMalformedEntries) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* o = w.add<Node_Oscillator>();
    Metadata legacy;
    legacy.entries.push_back({"custom_waveform_positions", f64_bytes({0.0, 0.25, 1.0})});
    legacy.entries.push_back({"custom_waveform_values", f64_bytes({0.1, 0.2, 0.3})});
    o->node.vtable->read_metadata(&o->node, &legacy.handler);
    EXPECT_EQ(key_points(o), (std::vector<std::array<f64, 2>>{{0, 0.3}, {0.75, 0.2}, {1, 0.1}}));
    for (curve::Key* k : o->custom_waveform_keys) {
        EXPECT_EQ(k->tangents[0].mode, curve::Tangent_Mode::Linear);
        EXPECT_EQ(k->tangents[1].mode, curve::Tangent_Mode::Linear);
    }

    // Counts that differ, and bytes that do not begin with an Array, change nothing.
    std::vector<std::array<f64, 2>> before = key_points(o);
    Metadata uneven;
    uneven.entries.push_back({"custom_waveform_positions", f64_bytes({0.0})});
    uneven.entries.push_back({"custom_waveform_values", f64_bytes({0.1, 0.2})});
    o->node.vtable->read_metadata(&o->node, &uneven.handler);
    EXPECT_EQ(key_points(o), before);
    Metadata malformed;
    malformed.entries.push_back({"custom_waveform_keys", f64_bytes({1.0, 2.0})});
    o->node.vtable->read_metadata(&o->node, &malformed.handler);
    EXPECT_EQ(key_points(o), before);
    Metadata empty;
    empty.entries.push_back({"custom_waveform_keys", std::vector<u8>{}});
    o->node.vtable->read_metadata(&o->node, &empty.handler);
    EXPECT_EQ(key_points(o), before);
}

namespace {

// Writes the node's data object and reads it into another node.
void copy_data(Node* from, Node* to, void (*extra)(kse::Writer&) = nullptr) {
    kse::Writer writer = kse::make_writer(base::heap_allocator());
    kse::begin_object(writer);
    if (extra) extra(writer);
    from->vtable->write_data(from, &writer);
    kse::write_string(writer, "after");
    kse::write_int(writer, 1);
    kse::end_container(writer);
    std::vector<u8> bytes(writer.data.begin(), writer.data.end());
    kse::destroy_writer(writer);
    kse::Reader reader = kse::make_reader(bytes.data(), bytes.size());
    kse::Value object = kse::read_value(reader);
    ASSERT_TRUE(object.is(kse::Value_Kind::Object));
    kse::Object o = object.as_object();
    to->vtable->read_data(to, &reader, &o);
}

}  // namespace

TEST(Oscillator, DataRoundTripAndOlderPoints) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Oscillator* a = w.add<Node_Oscillator>();
    curve::add_key_to_array(a->custom_waveform_keys, 0.4, 0.9, false);
    Node_Oscillator* b = w.add<Node_Oscillator>();
    curve::clear_keys_array(b->custom_waveform_keys);
    // A field of another type under the name is skipped; the rest still reads.
    copy_data(&a->node, &b->node, [](kse::Writer& wr) {
        kse::write_string(wr, "custom_waveform_keys");
        kse::write_float(wr, 3.0);
    });
    EXPECT_EQ(key_points(b), key_points(a));

    kse::Writer writer = kse::make_writer(base::heap_allocator());
    kse::begin_object(writer);
    kse::write_string(writer, "custom_waveform");
    kse::begin_array(writer);
    const f64 p0[2] = {0.0, 0.2}, p1[2] = {0.75, 0.6};
    kse::write(writer, kse::Value::float_n(2, p0));
    kse::write(writer, kse::Value::float_n(2, p1));
    kse::end_container(writer);
    kse::end_container(writer);
    std::vector<u8> bytes(writer.data.begin(), writer.data.end());
    kse::destroy_writer(writer);
    kse::Reader reader = kse::make_reader(bytes.data(), bytes.size());
    kse::Object o = kse::read_value(reader).as_object();
    b->node.vtable->read_data(&b->node, &reader, &o);
    EXPECT_EQ(key_points(b), (std::vector<std::array<f64, 2>>{{0.25, 0.6}, {1, 0.2}}));
    EXPECT_EQ(b->custom_waveform_keys[0]->tangents[1].mode, curve::Tangent_Mode::Linear);
}

// ---------------------------------------------------------------------------
// ADSR

namespace {

void step(Node_Adsr* a, int updates = 1) {
    for (int i = 0; i < updates; i++) a->node.vtable->update(&a->node);
}

}  // namespace

TEST(Adsr, EnvelopeStepsThroughItsStates) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Adsr* a = w.add<Node_Adsr>();
    a->attack = 0.11;  // seven steps of 1/60 s
    a->decay = 0.11;
    a->sustain = 0.5;
    a->release = 0.11;
    a->active = true;
    for (int k = 0; k < 7; k++) {
        step(a);
        EXPECT_EQ(a->state, Node_Adsr_State::Attack) << k;
        EXPECT_NEAR(a->value, k / 60.0 / 0.11, 1e-12) << k;
    }
    step(a);
    EXPECT_EQ(a->state, Node_Adsr_State::Decay);
    EXPECT_EQ(a->value, 1);
    for (int k = 0; k < 7; k++) {
        step(a);
        EXPECT_NEAR(a->value, 0.5 + 0.5 * (1 - k / 60.0 / 0.11), 1e-12) << k;
    }
    step(a);
    EXPECT_EQ(a->state, Node_Adsr_State::Sustain);
    EXPECT_EQ(a->value, 0.5);
    step(a, 10);
    EXPECT_EQ(a->value, 0.5);
    EXPECT_EQ(signal_of(&a->node, 0)[0], 2 * 0.5 * 0.25);

    a->active = false;
    for (int k = 0; k < 7; k++) {
        step(a);
        EXPECT_EQ(a->state, Node_Adsr_State::Release);
        EXPECT_NEAR(a->value, 0.5 * (1 - k / 60.0 / 0.11), 1e-12) << k;
    }
    step(a);
    EXPECT_EQ(a->state, Node_Adsr_State::None);
    EXPECT_EQ(a->value, 0);
}

TEST(Adsr, ReleaseStartsFromTheLevelReached) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Adsr* a = w.add<Node_Adsr>();
    a->attack = 1;
    a->release = 1;
    a->active = true;
    step(a, 4);  // level 3/60
    a->active = false;
    step(a);
    EXPECT_EQ(a->state, Node_Adsr_State::Release);
    EXPECT_NEAR(a->release_value, 3 / 60.0, 1e-12);
    EXPECT_NEAR(a->value, 3 / 60.0, 1e-12);
    step(a);
    EXPECT_NEAR(a->value, 3 / 60.0 * (1 - 1 / 60.0), 1e-12);
}

TEST(Adsr, ZeroAttackAndSlopes) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Adsr* a = w.add<Node_Adsr>();
    a->attack = 0;
    a->active = true;
    step(a);
    EXPECT_EQ(a->state, Node_Adsr_State::Decay);
    EXPECT_EQ(a->value, 1);

    struct Case {
        std::array<f64, 3> slopes;
        f64 attack_value, decay_value;  // half-way through the attack and through the decay
    } cases[] = {
        {{0, 0, 0}, 0.5, 0.5 + 0.5 * 0.5},
        {{1, 1, 1}, 0.25, 0.5 + 0.5 * std::pow(0.5, 0.5)},
        {{-1, -1, -1}, std::pow(0.5, 0.5), 0.5 + 0.5 * 0.25},
    };
    for (const Case& c : cases) {
        Node_Adsr* e = w.add<Node_Adsr>();
        e->attack = 4 / 60.0;
        e->decay = 4 / 60.0;
        e->sustain = 0.5;
        e->slopes = c.slopes;
        e->active = true;
        step(e, 3);  // the third step is at elapsed 2/60, half the attack
        EXPECT_NEAR(e->value, c.attack_value, 1e-9);
        while (e->state == Node_Adsr_State::Attack) step(e);
        step(e, 3);  // decay at elapsed 2/60
        EXPECT_NEAR(e->value, c.decay_value, 1e-9);
    }
}

TEST(Adsr, SignalSpansFromBaseToBasePlusTwiceTheAmount) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Adsr* a = w.add<Node_Adsr>();
    a->base = {-50, 0, 10};
    a->amount = {50, 100, -10};
    a->value = 1;
    EXPECT_EQ(signal_of(&a->node, 3), (Signal{0.5, 2, -0.1}));
    a->value = 0;
    EXPECT_EQ(signal_of(&a->node, 3), (Signal{-0.5, 0, 0.1}));
}

// In a pass the signal is taken before the updates: switching "active" on
// shows from the pass after.
TEST(Adsr, PassUsesTheEnvelopeOfThePreviousPass) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Adsr* a = w.add<Node_Adsr>();
    a->attack = 0;
    a->amount = {50, 50, 50};
    a->base = {-100, -100, -100};
    link_to_parameter(&a->node, &t->node, T_AMOUNT);
    a->active = true;
    update_all_nodes(w.root, 0, false);
    EXPECT_DOUBLE_EQ(t->amount, 0);  // level 0: base, the bottom
    update_all_nodes(w.root, 1 / 60.0, false);
    EXPECT_DOUBLE_EQ(t->amount, 5);  // level 1: base + 2 * amount = 0
}

// ---------------------------------------------------------------------------
// Cycle, Constant, Combine, Time Shift

TEST(Cycle, Ramps) {
    struct Case {
        Cycle_Mode mode;
        f64 frequency, phase, t, expected;
    } cases[] = {
        {Cycle_Mode::Normal, 1, 0, 0, -1},      {Cycle_Mode::Normal, 1, 0, 0.25, -0.5},
        {Cycle_Mode::Normal, 1, 180, 0, 0},     {Cycle_Mode::Normal, 2, 0, 0.625, -0.5},
        {Cycle_Mode::Inverted, 1, 0, 0.25, 0.5}, {Cycle_Mode::Inverted, 1, 90, 0, 0.5},
        {Cycle_Mode::None, 1, 180, 0, 0},       {Cycle_Mode::None, 1, 180, 0.37, 0},
        {Cycle_Mode::None, 3, 90, 5.1, -0.5},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Cycle* n = w.add<Node_Cycle>();
        n->modes = {c.mode, c.mode, c.mode};
        n->frequency = {c.frequency, c.frequency, c.frequency};
        n->phase = {c.phase, c.phase, c.phase};
        EXPECT_NEAR(x_of(&n->node, c.t), c.expected, 1e-12) << int(c.mode) << " t=" << c.t;
    }
}

TEST(Constant, Modes) {
    struct Case {
        Constant_Node_Mode mode;
        f64 single, unsigned_single;
        bool checkbox;
        Signal expected;
    } cases[] = {
        {Constant_Node_Mode::Single_Component, 40, 0, false, {0.4, 0.4, 0.4}},
        {Constant_Node_Mode::Unsigned_Single_Component, 0, 0, false, {-1, -1, -1}},
        {Constant_Node_Mode::Unsigned_Single_Component, 0, 50, false, {0, 0, 0}},
        {Constant_Node_Mode::Unsigned_Single_Component, 0, 100, false, {1, 1, 1}},
        {Constant_Node_Mode::Multi_Component, 0, 0, false, {0.1, -0.2, 1}},
        {Constant_Node_Mode::Checkbox, 0, 0, false, {-1, -1, -1}},
        {Constant_Node_Mode::Checkbox, 0, 0, true, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Constant* n = w.add<Node_Constant>();
        n->mode = c.mode;
        n->value_single = c.single;
        n->value_unsigned_single = c.unsigned_single;
        n->value_checkbox = c.checkbox;
        n->value = {10, -20, 100};
        Signal s = signal_of(&n->node, 0);
        for (int k = 0; k < 3; k++) EXPECT_DOUBLE_EQ(s[k], c.expected[k]) << int(c.mode);
    }
}

TEST(Combine, ModesAndMix) {
    struct Case {
        Combine_Mode mode;
        f64 mix, a, b, expected;
    } cases[] = {
        {Combine_Mode::Add, 0, 50, 50, 1.0},        {Combine_Mode::Add, -100, 50, 50, 0.5},
        {Combine_Mode::Add, 100, 50, 20, 0.2},      {Combine_Mode::Add, 50, 40, 40, 0.6},
        {Combine_Mode::Subtract, 0, 50, 20, 0.3},   {Combine_Mode::Subtract, -50, 50, 20, 0.5 - 0.1},
        {Combine_Mode::Multiply, 0, 50, 50, 0.25},  {Combine_Mode::Multiply, -100, 50, 50, 0},
        {Combine_Mode(7), 0, 50, 50, 0},
    };
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Combine* n = w.add<Node_Combine>();
        n->mode = c.mode;
        n->mix = c.mix;
        link_to_input(&constant(w, c.a)->node, &n->node, 0);
        link_to_input(&constant(w, c.b)->node, &n->node, 1);
        EXPECT_NEAR(x_of(&n->node, 0), c.expected, 1e-12) << int(c.mode) << " mix " << c.mix;
    }
}

TEST(Combine, InputsSumTheirEnabledModulatorsRaw) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Combine* n = w.add<Node_Combine>();
    EXPECT_EQ(signal_of(&n->node, 0), (Signal{0, 0, 0}));  // no links
    Node_Constant* k1 = constant(w, 80);
    Node_Constant* k2 = constant(w, 90);
    Node_Constant* off = constant(w, 100);
    off->node.on = false;
    link_to_input(&k1->node, &n->node, 0);
    link_to_input(&k2->node, &n->node, 0);
    link_to_input(&off->node, &n->node, 0);
    EXPECT_NEAR(x_of(&n->node, 0), 1.7, 1e-12);  // not clamped
    k2->node.disabled = true;
    EXPECT_NEAR(x_of(&n->node, 0), 0.8, 1e-12);
}

TEST(Time_Shift, PlaysTheInputAtAShiftedTime) {
    struct Case {
        f64 offset, scale, t, input_t;
    } cases[] = {{0, 100, 0.3, 0.3}, {0.1, 100, 0.3, 0.4}, {0, 200, 0.3, 0.6}, {-0.5, 50, 0.4, -0.3}, {0, 0, 5, 0}};
    for (const Case& c : cases) {
        World w{MODULATOR_KINDS | TARGET_KIND};
        Node_Time_Shift* s = w.add<Node_Time_Shift>();
        s->offset = c.offset;
        s->scale = c.scale;
        Node_Cycle* input = w.add<Node_Cycle>();
        input->phase = {0, 0, 0};
        input->frequency = {0.1, 0.1, 0.1};
        link_to_input(&input->node, &s->node, 0);
        EXPECT_NEAR(x_of(&s->node, c.t), x_of(&input->node, c.input_t), 1e-12) << c.offset << " " << c.scale;
    }
}

// Before t = 0 a negative time reaches the input: the raw saw falls below -1
// there; the oscillator's own signal stays at its bottom.
TEST(Time_Shift, NegativeTimeBeforeTheStart) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Time_Shift* s = w.add<Node_Time_Shift>();
    s->offset = -0.5;
    Node_Oscillator* saw = oscillator(w, Waveform::Saw);
    link_to_input(&saw->node, &s->node, 0);
    EXPECT_DOUBLE_EQ(oscillator_waveform(saw, 0, -0.25), -1.5);
    EXPECT_DOUBLE_EQ(x_of(&s->node, 0.25), -1);
    EXPECT_DOUBLE_EQ(x_of(&s->node, 0.75), -1 + 2 * 0.25);
}

}  // namespace test_world
