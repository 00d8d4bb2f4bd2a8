// Graph records: what the writer stores, what the reader restores from it,
// the older names it translates, and what it does with broken records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "cindrova2/serialize/serialize.h"
#include "graph/test_kinds/kinds_world.h"
#include "graph/modulation.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "kse/kse.h"

namespace {

using namespace serialize;
using test_world::Log_Capture;
using test_world::Node_Camera;
using test_world::Node_Keyed;
using test_world::Node_Probe;
using test_world::Node_Triple;
using test_world::Node_Volume;
using test_world::Probe_Mode;
using test_world::World;
using enum test_world::Probe_Param;
using graph::Context;

// Runs a body through both passes of the writer.
template <class F> Bytes build(F body) {
    Writer w(base::heap_allocator());
    writer_prepare(w);
    body(w);
    writer_start_writing(w, base::heap_allocator());
    body(w);
    EXPECT_TRUE(writer_finish(w));
    writer_destroy_cache(w);
    return std::move(w.data);
}

Reader reader_of(const Bytes& b) {
    Reader r;
    EXPECT_EQ(reader_init_from_bytes(r, b), Reader_Error::None);
    return r;
}

Context* read_back(World& w, const Bytes& b, std::string* message = nullptr, std::array<f64, 2> offset = {0, 0}) {
    Reader r = reader_of(b);
    Context* g = nullptr;
    EXPECT_EQ(reader_to_graph_context(r, &w.registry, offset, message, &g), Reader_Error::None);
    return g;
}

struct Graph_Owner {
    Context* g;
    ~Graph_Owner() { graph::delete_context(g, true); }
    Context* operator->() { return g; }
};

template <class T> T* data(graph::Node* n) { return graph::node_data<T>(n); }

template <class T> std::vector<T> records_of(const Bytes& b, Array a) {
    std::vector<T> out(a.length);
    std::memcpy(out.data(), b.data() + a.offset, sizeof(T) * a.length);
    return out;
}

std::string_view text_at(const Bytes& b, String s) { return {reinterpret_cast<const char*>(b.data() + s.offset), s.length}; }

TEST(GraphRecords, OneNodeOfThreeParameters) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    ASSERT_TRUE(w.registered);
    w.add<Node_Triple>();
    Bytes b = graph_context_to_bytes(w.root, false, base::heap_allocator());
    Header h;
    std::memcpy(&h, b.data(), sizeof h);
    EXPECT_EQ(h.nodes.length, 2u);
    EXPECT_EQ(h.parameters.length, 4u);
    EXPECT_EQ(h.automations.length, 1u);
    EXPECT_EQ(h.keys.length, 1u);
    EXPECT_EQ(h.links.length, 1u);
    Node n = records_of<Node>(b, h.nodes)[1];
    EXPECT_EQ(text_at(b, n.type), "Node_Triple");
    EXPECT_EQ(records_of<u32>(b, n.parameters), (std::vector<u32>{1, 2, 3}));
    EXPECT_EQ(n.favorites.offset, 0u);
    EXPECT_EQ(n.favorites.length, 0u);
    EXPECT_EQ(n.bounds_overrides.length, 0u);
}

// A graph with every kind of content; written, read, written again.
struct Rich : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(w.registered);
        probe = w.add<Node_Probe>();
        other = w.add<Node_Probe>();
        osc = w.add<graph::Node_Oscillator>();
        keyed = w.add<Node_Keyed>();
        ASSERT_TRUE(probe && other && osc && keyed);
        probe->node.label = "First probe";
        probe->node.pos = {120, -40};
        probe->node.disabled = true;
        probe->amount = 7.25;
        probe->count = 9;
        probe->flag = true;
        probe->toggles[1] = true;
        probe->mode = Probe_Mode::Constant;
        probe->text = "some text";
        probe->color = graph::Color_Rgb{{0.1, 0.2, 0.3}};
        probe->hard = 0.75;
        probe->pair = {-1, 2};
        probe->node.parameter_favorites[PR_COUNT] = true;
        probe->node.parameter_favorites[PR_AMOUNT] = true;
        probe->node.parameter_bounds_overrides[PR_AMOUNT] = {0, 20};
        probe->node.parameter_label_overrides[PR_TEXT] = "Words";
        probe->node.parameter_label_overrides[PR_COUNT] = "How many";
        graph::add_parameter_randomization(&probe->node, PR_COLOR);
        probe->node.parameter_randomization[PR_COLOR][2] = {0.25, 0.5};
        graph::set_component_modulation_bounds(&probe->node, PR_AMOUNT, 0, {0.1, 0.9});
        curve::clear_keys_array(probe->node.curve_datas[0].keys);
        curve::add_key_to_array(probe->node.curve_datas[0].keys, 0.0, 0.5, false);
        curve::add_key_to_array(probe->node.curve_datas[0].keys, 1.0, 0.25, true);
        // The pair is automated; its stored value is its value at time 0.
        ASSERT_TRUE(graph::add_parameter_automation(&probe->node, PR_PAIR));
        graph::Automation& a = probe->node.parameter_automation[PR_PAIR];
        curve::add_key_to_array(a.lanes[0].keys, 0.0, 0.75, false);
        curve::add_key_to_array(a.lanes[0].keys, 2.0, 0.25, false);
        a.lanes[0].visible = true;
        a.lanes[1].loop_mode = curve::Key_Loop_Mode::Ping_Pong;
        // The oscillator drives the probe's amount through its pin.
        graph::add_parameter_pin(&probe->node, PR_AMOUNT);
        graph::link_pin(osc->node.outputs[0], probe->node.parameter_pins[PR_AMOUNT]);
        // A pin that is present but unlinked keeps its value in the file.
        graph::add_parameter_pin(&other->node, PR_HARD);
        other->hard = 0.125;
        graph::link_pin(probe->node.outputs[0], other->node.inputs[1]);
        curve::add_key_to_array(keyed->own_keys, 0.5, 3.0, false);
        curve::add_key_to_array(keyed->own_keys, 1.5, 4.0, false);

        graph::Group* g = graph::add_group(w.root);
        g->comment = "Fire Gradient";
        g->pos = {100, -60};
        g->size = {300, 200};
        g->color_idx = -3;
        graph::Note* n = graph::add_note(w.root);
        n->text = "remember this";
        n->pos = {5, 6};
        n->size = {70, 80};
    }
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Node_Probe* probe = nullptr;
    Node_Probe* other = nullptr;
    graph::Node_Oscillator* osc = nullptr;
    Node_Keyed* keyed = nullptr;
};

TEST_F(Rich, RoundTripRestoresEverythingAndRewritesIdentically) {
    const std::array<f64, 2> pair_before = probe->pair;
    Bytes first = graph_context_to_bytes(w.root, false, base::heap_allocator());
    EXPECT_EQ(probe->pair, pair_before);   // the automation at time 0 was applied only while writing

    std::string message = "not touched";
    Graph_Owner g{read_back(w, first, &message)};
    EXPECT_EQ(message, "");
    ASSERT_EQ(g->nodes.size(), 4u);
    ASSERT_EQ(g->groups.size(), 1u);
    ASSERT_EQ(g->notes.size(), 1u);
    Node_Probe* p = data<Node_Probe>(g->nodes[0]);
    Node_Probe* q = data<Node_Probe>(g->nodes[1]);
    Node_Keyed* k = data<Node_Keyed>(g->nodes[3]);
    EXPECT_EQ(p->node.id, probe->node.id);
    EXPECT_EQ(p->node.label, "First probe");
    EXPECT_EQ(p->node.pos, (std::array<f64, 2>{120, -40}));
    EXPECT_TRUE(p->node.disabled);
    EXPECT_TRUE(p->node.on);
    EXPECT_EQ(p->count, 9.0);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->toggles[1], true);
    EXPECT_EQ(p->mode, Probe_Mode::Constant);
    EXPECT_EQ(p->text, "some text");
    EXPECT_EQ(p->color[2], 0.3);
    EXPECT_EQ(p->hard, 0.75);
    EXPECT_EQ(p->node.parameter_favorites.size(), 2u);
    EXPECT_EQ(p->node.parameter_bounds_overrides.at(PR_AMOUNT), (std::array<f64, 2>{0, 20}));
    EXPECT_EQ(p->node.parameter_label_overrides.at(PR_COUNT), "How many");
    EXPECT_EQ(p->node.parameter_randomization.at(PR_COLOR)[2], (std::array<f64, 2>{0.25, 0.5}));
    EXPECT_EQ(p->node.parameter_modulation_bounds.at(PR_AMOUNT)[0], (std::array<f64, 2>{0.1, 0.9}));
    ASSERT_EQ(p->node.curve_datas[0].keys.size(), 2u);
    EXPECT_EQ(p->node.curve_datas[0].keys[1]->value, 0.25);
    ASSERT_TRUE(p->node.parameter_automation.count(PR_PAIR));
    const graph::Automation& a = p->node.parameter_automation.at(PR_PAIR);
    ASSERT_EQ(a.lanes[0].keys.size(), 2u);
    EXPECT_EQ(a.lanes[0].keys[1]->position, 2.0);
    EXPECT_TRUE(a.lanes[0].visible);
    EXPECT_EQ(a.lanes[1].loop_mode, curve::Key_Loop_Mode::Ping_Pong);
    // Pins and links: the parameter pin of the probe is linked to the oscillator again.
    ASSERT_TRUE(p->node.parameter_pins.count(PR_AMOUNT));
    ASSERT_EQ(p->node.parameter_pins.at(PR_AMOUNT)->base.raw_links.size(), 1u);
    EXPECT_EQ(p->node.parameter_pins.at(PR_AMOUNT)->base.raw_links[0]->parent, g->nodes[2]);
    EXPECT_EQ(q->hard, 0.125);
    EXPECT_EQ(q->node.inputs[1]->base.raw_links.size(), 1u);
    ASSERT_EQ(k->own_keys.size(), 2u);
    EXPECT_EQ(k->own_keys[1]->value, 4.0);
    EXPECT_EQ(g->groups[0]->comment, "Fire Gradient");
    EXPECT_EQ(g->groups[0]->color_idx, -3);
    EXPECT_EQ(g->notes[0]->text, "remember this");
    EXPECT_EQ(g->notes[0]->size, (std::array<f64, 2>{70, 80}));
    // Every node was written with z-index 0; the graph counts the loaded nodes.
    for (graph::Node* n : g->nodes) EXPECT_EQ(n->z_index, 0);
    EXPECT_EQ(g->top_z_index, 4);
    EXPECT_GT(p->update_calls, 0);

    Bytes second = graph_context_to_bytes(g.g, false, base::heap_allocator());
    EXPECT_EQ(first, second);
}

TEST_F(Rich, StoredValuesFollowTheOverride) {
    Bytes b = graph_context_to_bytes(w.root, false, base::heap_allocator());
    Header h;
    std::memcpy(&h, b.data(), sizeof h);
    auto params = records_of<Parameter>(b, h.parameters);
    auto find = [&](u32 node, std::string_view name) {
        for (const Parameter& p : params)
            if (p.node == node && text_at(b, p.name) == name) return p;
        ADD_FAILURE() << name;
        return Parameter{};
    };
    const Parameter amount = find(1, "amount");
    EXPECT_EQ(amount.override_, Parameter_Override::Pin);
    EXPECT_EQ(amount.value.tag, 0u);   // driven by the linked oscillator
    const Parameter hard = find(2, "hard");
    EXPECT_EQ(hard.override_, Parameter_Override::Pin);
    EXPECT_EQ(hard.value.tag, 9u);
    const Parameter mode = find(1, "mode");
    EXPECT_EQ(mode.value.tag, 13u);
    String s;
    std::memcpy(&s, mode.value.payload, 8);
    EXPECT_EQ(text_at(b, s), "Constant");
    const Parameter pair = find(1, "pair");
    EXPECT_EQ(pair.override_, Parameter_Override::Automation);
    f64 at_zero;
    std::memcpy(&at_zero, pair.value.payload, 8);
    EXPECT_NEAR(at_zero, graph::denormalize_parameter_value(&probe->node, PR_PAIR, 0.75), 1e-12);
    EXPECT_EQ(find(1, "color").override_, Parameter_Override::Randomization);

    // "pos" holds the position minus the writer's offset; favourites point at the records.
    Node n = records_of<Node>(b, h.nodes)[1];
    EXPECT_EQ(records_of<u32>(b, n.favorites), (std::vector<u32>{1, 2}));
    auto meta = records_of<Metadata_Record>(b, n.metadata);
    std::vector<std::string> keys;
    for (const Metadata_Record& m : meta) keys.emplace_back(text_at(b, m.key));
    const std::vector<std::string> expected = {"curvedata_keys_version", "curvedata_keys_ver_0", "label", "comment", "pos",
                                               "disabled", "on", "plo.1", "plo.5", "parameter_randomization",
                                               "parameter_modulation_bounds"};
    EXPECT_EQ(keys, expected);
}

TEST_F(Rich, CopyAndPasteWithOffsets) {
    // The copy command writes the selection with the minimum position as offset.
    const std::array<f64, 2> offset = {100, -60};
    graph::Node* selected[] = {&probe->node};
    Bytes clip = build([&](Writer& wr) {
        write_nodes(wr, &w.registry, selected, offset);
        write_group(wr, *w.root->groups[0], offset);
        write_notes(wr, {}, offset);
    });
    Header h;
    std::memcpy(&h, clip.data(), sizeof h);
    Node n = records_of<Node>(clip, h.nodes)[1];
    for (const Metadata_Record& m : records_of<Metadata_Record>(clip, n.metadata))
        if (text_at(clip, m.key) == "pos") {
            f64 pos[3];
            std::memcpy(pos, m.payload, 24);
            EXPECT_EQ(pos[0], 20);
            EXPECT_EQ(pos[1], 20);
            EXPECT_EQ(pos[2], 0);
        }
    Group g = records_of<Group>(clip, h.groups)[1];
    EXPECT_EQ(g.pos[0], 0);
    EXPECT_EQ(g.pos[1], 0);
    // The link to the node that was not copied keeps its output side with to_node 0.
    auto links = records_of<Link>(clip, h.links);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].from_node, 1u);
    EXPECT_EQ(links[1].to_node, 0u);

    // Pasting at (300, 200) places the node at (320, 220) with a new id.
    const size_t before = w.root->nodes.size();
    Appended pasted;
    ASSERT_TRUE(paste_from_bytes(w.root, clip, {300, 200}, &pasted));
    ASSERT_EQ(pasted.nodes.size(), 1u);
    EXPECT_EQ(w.root->nodes.size(), before + 1);
    EXPECT_EQ(pasted.nodes[0]->pos, (std::array<f64, 2>{320, 220}));
    EXPECT_NE(pasted.nodes[0]->id, probe->node.id);
    EXPECT_EQ(probe->node.label, "First probe");
    ASSERT_EQ(pasted.groups.size(), 1u);
    EXPECT_EQ(pasted.groups[0]->pos, (std::array<f64, 2>{300, 200}));
    EXPECT_EQ(w.root->groups.size(), 2u);
    // A broken clipboard pastes nothing.
    clip[0] = 'X';
    EXPECT_FALSE(paste_from_bytes(w.root, clip, {0, 0}, nullptr));
    EXPECT_EQ(w.root->nodes.size(), before + 1);
}

// ---------------------------------------------------------------------------
// Files written by hand: older names, unknown kinds, broken records.

struct Raw_Parameter {
    std::string name;
    Parameter_Value value{};
    Parameter_Override override_ = Parameter_Override::None;
};
struct Raw_Node {
    std::string type;
    u64 id = 0;
    std::vector<graph::Metadata_Entry> metadata;
    std::vector<Raw_Parameter> parameters;
};
struct Raw_Link {
    u32 from, to;
    std::string from_name, to_name;
};

Bytes raw_file(const std::vector<Raw_Node>& nodes, const std::vector<Raw_Link>& links = {}) {
    return build([&](Writer& w) {
        for (const Raw_Node& rn : nodes) {
            Node r{};
            r.version = 1;
            r.id = rn.id;
            r.type = write_string(w, rn.type);
            std::vector<u32> list;
            for (size_t i = 0; i < rn.parameters.size(); ++i) list.push_back(u32(w.parameters.written + i));
            if (!list.empty()) {
                const u32 at = append_bytes(w, list.data(), 4 * list.size(), 4);
                if (w.state == Writer_State::Writing) r.parameters = Array{at, u32(list.size())};
            }
            r.metadata = write_metadata_entries(w, rn.metadata);
            const u32 k = append_record(w, w.nodes, NODE_RECORD_SIZE, &r);
            for (const Raw_Parameter& rp : rn.parameters) {
                Parameter p{};
                p.version = 1;
                p.node = k;
                p.value = rp.value;
                p.override_ = rp.override_;
                p.name = write_string(w, rp.name);
                append_record(w, w.parameters, PARAMETER_RECORD_SIZE, &p);
            }
        }
        for (const Raw_Link& rl : links) {
            Link l{rl.from, write_string(w, rl.from_name), rl.to, write_string(w, rl.to_name), {}};
            append_record(w, w.links, LINK_RECORD_SIZE, &l);
        }
        write_notes(w, {}, {0, 0});
    });
}

Parameter_Value f64_value(f64 v) {
    Parameter_Value p{};
    std::memcpy(p.payload, &v, 8);
    p.tag = 9;
    return p;
}
Parameter_Value bool_value(bool v) {
    Parameter_Value p{};
    p.payload[0] = v;
    p.tag = 1;
    return p;
}

// A file of one node whose one parameter holds a text value.
Bytes one_text_parameter_file(std::string_view type, std::string_view name, std::string_view text) {
    return build([&](Writer& wr) {
        Node r{};
        r.version = 1;
        r.type = write_string(wr, type);
        const u32 list = u32(wr.parameters.written);
        const u32 at = append_bytes(wr, &list, 4, 4);
        if (wr.state == Writer_State::Writing) r.parameters = Array{at, 1};
        const u32 k = append_record(wr, wr.nodes, NODE_RECORD_SIZE, &r);
        Parameter p{};
        p.version = 1;
        p.node = k;
        p.value.tag = 13;
        const String stored = write_string(wr, text);
        std::memcpy(p.value.payload, &stored, 8);
        p.name = write_string(wr, name);
        append_record(wr, wr.parameters, PARAMETER_RECORD_SIZE, &p);
    });
}

TEST(GraphReading, OlderTypeAndParameterNames) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes b = raw_file({
        {"Node_Combinator", 11, {}, {}},
        {"Node_Oscillator", 12, {}, {}},
        {"Node_Camera", 13, {}, {{"yaw", f64_value(33)}, {"position", {}}}},
        {"Node_Volume", 14, {}, {{"modulation_density_0", f64_value(2.5)}, {"modulation_heat_x", f64_value(9)}}},
        {"Node_Probe", 15, {}, {{"waveform2", f64_value(1)}}},
    });
    Log_Capture log;
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 5u);
    EXPECT_EQ(g->nodes[0]->info->type, base::type_of<graph::Node_Combine>());
    EXPECT_EQ(data<Node_Camera>(g->nodes[2])->exposed.yaw, 33);
    EXPECT_EQ(data<Node_Volume>(g->nodes[3])->modulations[0].density, 2.5);
    EXPECT_TRUE(log.contains("serialization: unable to find parameter modulation_heat_x"));
    EXPECT_TRUE(log.contains("serialization: unable to find parameter waveform2"));
}

TEST(GraphReading, OscillatorWaveformRename) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    // The enumerator's name is the stored text; built through a real file.
    graph::Node_Oscillator* made = w.add<graph::Node_Oscillator>();
    made->waveforms[1] = graph::Waveform::Pulse;
    Bytes real = graph_context_to_bytes(w.root, false, base::heap_allocator());
    Header h;
    std::memcpy(&h, real.data(), sizeof h);
    // Rename "waveforms.1" to its old name in place: same length is not possible, so
    // write a fresh file whose parameter carries the stored text of the real one.
    auto params = records_of<Parameter>(real, h.parameters);
    std::string stored;
    for (const Parameter& p : params)
        if (text_at(real, p.name) == "waveforms.1") {
            String s;
            std::memcpy(&s, p.value.payload, 8);
            stored = std::string(text_at(real, s));
        }
    ASSERT_EQ(stored, "Pulse");
    Bytes b = one_text_parameter_file("Node_Oscillator", "waveform2", stored);
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_EQ(data<graph::Node_Oscillator>(g->nodes[0])->waveforms[1], graph::Waveform::Pulse);
}

TEST(GraphReading, UnknownTypesAreReportedNewestFirst) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes b = raw_file({{"Node_Fluid", 1, {}, {}}, {"Node_Scene", 2, {}, {}}, {"Node_Probe", 3, {}, {}}, {"", 4, {}, {}}});
    std::string message;
    Graph_Owner g{read_back(w, b, &message)};
    EXPECT_EQ(g->nodes.size(), 1u);
    EXPECT_EQ(message,
              "Tried to load node of unknown type: Node_Scene\nTried to load node of unknown type: Node_Fluid\n");
}

TEST(GraphReading, NodeEntries) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    using E = graph::Metadata_Entry;
    Bytes b = raw_file({
        {"Node_Probe", 1, {E{"pos", std::array<f64, 2>{5, 6}}, E{"visible", false}, E{"plo.-1", std::string("neg")},
                           E{"plo.x", std::string("none")}, E{"plo.3", std::string("three")}, E{"label", i64(4)}}, {}},
        {"Node_Probe", 2, {E{"pos", std::array<f64, 3>{7, 8, 2.9}}, E{"on", true}, E{"disabled", i64(1)}}, {}},
    });
    Graph_Owner g{read_back(w, b, nullptr, {10, 20})};
    ASSERT_EQ(g->nodes.size(), 2u);
    graph::Node* a = g->nodes[0];
    EXPECT_EQ(a->pos, (std::array<f64, 2>{10, 20}));
    EXPECT_EQ(a->z_index, 0);
    EXPECT_FALSE(a->on);
    EXPECT_EQ(a->label, "");
    EXPECT_EQ(a->parameter_label_overrides.size(), 1u);
    EXPECT_EQ(a->parameter_label_overrides.at(3), "three");
    graph::Node* c = g->nodes[1];
    EXPECT_EQ(c->pos, (std::array<f64, 2>{17, 28}));
    EXPECT_EQ(c->z_index, 2);
    EXPECT_TRUE(c->on);
    EXPECT_FALSE(c->disabled);
}

TEST(GraphReading, OlderCurveForm) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    using E = graph::Metadata_Entry;
    auto f64s = [](std::vector<f64> v) {
        std::vector<u8> b(v.size() * 8);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    Bytes b = raw_file({
        {"Node_Probe", 1, {E{"curvedata_key_positions_0", f64s({0, 0.5, 1})}, E{"curvedata_key_values_0", f64s({1, 0, 1})},
                           E{"curve_data_interpolation_0", i64(1)}}, {}},
        {"Node_Probe", 2, {E{"curvedata_key_positions_0", f64s({0, 0.5, 1})}, E{"curvedata_key_values_0", f64s({1, 0, 1})}}, {}},
        {"Node_Probe", 3, {}, {}},
    });
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 3u);
    const auto& linear = g->nodes[0]->curve_datas[0].keys;
    ASSERT_EQ(linear.size(), 3u);
    for (curve::Key* k : linear) EXPECT_EQ(k->tangents[0].mode, curve::Tangent_Mode::Linear);
    EXPECT_EQ(linear[1]->value, 0);
    for (curve::Key* k : g->nodes[1]->curve_datas[0].keys) EXPECT_EQ(k->tangents[1].mode, curve::Tangent_Mode::Constant);
    EXPECT_TRUE(g->nodes[2]->curve_datas[0].keys.empty());
}

TEST(GraphReading, LinksNeedBothPins) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes b = raw_file({{"Node_Probe", 1, {}, {}}, {"Node_Probe", 2, {}, {}}},
                       {{1, 2, "Out", "In"}, {1, 0, "Out", "In"}, {1, 2, "Out", "Nowhere"}, {7, 2, "Out", "In"}});
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 2u);
    EXPECT_EQ(g->nodes[0]->outputs[0]->base.raw_links.size(), 1u);
    EXPECT_EQ(g->nodes[1]->inputs[0]->base.raw_links.size(), 1u);
    EXPECT_TRUE(g->nodes[1]->inputs[1]->base.raw_links.empty());
}

TEST(GraphReading, ValuesOnlyOfTheFieldsTypeAndAsStored) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Parameter_Value nan_value = f64_value(std::nan(""));
    Bytes b =
        raw_file({{"Node_Probe",
                   1,
                   {},
                   {
                       {"flag", f64_value(1)},        // f64 tag for a bool: ignored
                       {"amount", bool_value(true)},  // bool tag for an f64: ignored
                       {"hard", f64_value(5)},        // above its clamped maximum 1: as stored
                       {"count", f64_value(0)},       // below its minimum 1: as stored
                       {"pair", nan_value},           // f64 tag for a pair: ignored
                       {"color", nan_value},          // f64 tag for a colour: ignored
                       {"text", f64_value(3)},        // not a text: ignored
                   }},
                  {"Node_Probe", 2, {}, {{"amount", nan_value}, {"hard", f64_value(-2)}, {"count", f64_value(40)}}}});
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 2u);
    Node_Probe* p = data<Node_Probe>(g->nodes[0]);
    EXPECT_FALSE(p->flag);
    EXPECT_EQ(p->amount, 1.0);
    EXPECT_EQ(p->hard, 5.0);
    EXPECT_EQ(p->count, 0.0);
    EXPECT_EQ(p->pair, (std::array<f64, 2>{0, 1}));
    EXPECT_EQ(p->text, "hello");
    Node_Probe* q = data<Node_Probe>(g->nodes[1]);
    EXPECT_EQ(q->amount, 1.0);   // a non-finite value keeps the default
    EXPECT_EQ(q->hard, -2.0);
    EXPECT_EQ(q->count, 40.0);
    EXPECT_TRUE(read_losses().empty());
}

// Records skipped for what they name are logged, not counted as lost parts
// of the file: older and newer files hold them as a matter of course.
TEST(GraphReading, SkippedRecordsAreLoggedNotLost) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes b = raw_file(
        {{"Node_Fluid", 1, {}, {}}, {"Node_Probe", 2, {}, {{"gone", f64_value(1)}}}, {"Node_Probe", 3, {}, {}}},
        {{2, 3, "Out", "Nowhere"}, {1, 3, "Out", "In"}});
    Log_Capture log;
    std::string message;
    Graph_Owner g{read_back(w, b, &message)};
    ASSERT_EQ(g->nodes.size(), 2u);
    EXPECT_EQ(message, "Tried to load node of unknown type: Node_Fluid\n");
    EXPECT_TRUE(log.contains("Unknown_Type: Node Index 1 Node_Fluid"));
    EXPECT_TRUE(log.contains("serialization: unable to find parameter gone"));
    EXPECT_TRUE(read_losses().empty()) << read_losses().front();
    EXPECT_EQ(skipped_records().size(), 4u);
}

TEST(GraphReading, UnknownEnumeratorKeepsTheDefault) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Bytes b = one_text_parameter_file("Node_Probe", "mode", "Gone_Mode");
    Log_Capture log;
    Graph_Owner g{read_back(w, b)};
    ASSERT_EQ(g->nodes.size(), 1u);
    EXPECT_EQ(data<Node_Probe>(g->nodes[0])->mode, Probe_Mode::First);
    EXPECT_TRUE(log.contains("serialization: missing enum:"));
}

// The older header of 120 bytes has no notes field: a graph without notes
// is written and read whole with it, one with a note is not written at all.
TEST(GraphWriting, TheOlderHeaderHoldsAGraphWithoutNotes) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    w.add<Node_Probe>();
    auto written = [&] {
        Writer writer(base::context_allocator());
        writer.header_size = OLDER_HEADER_SIZE;
        writer_prepare(writer);
        write_graph_context(writer, w.root);
        writer_start_writing(writer, base::heap_allocator());
        write_graph_context(writer, w.root);
        const bool agree = writer_finish(writer);
        writer_destroy_cache(writer);
        return agree ? Bytes(std::move(writer.data)) : Bytes(base::heap_allocator());
    };
    const Bytes b = written();
    ASSERT_FALSE(b.empty());
    u32 header_size = 0;
    std::memcpy(&header_size, b.data() + 20, 4);
    EXPECT_EQ(header_size, 120u);
    Reader r = reader_of(b);
    EXPECT_EQ(r.header.nodes.offset, 120u);
    EXPECT_TRUE(read_losses().empty());
    Context* g = nullptr;
    ASSERT_EQ(reader_to_graph_context(r, &w.registry, {0, 0}, nullptr, &g), Reader_Error::None);
    EXPECT_EQ(g->nodes.size(), 1u);
    graph::delete_context(g, true);
    graph::add_note(w.root)->text = "no place for me";
    EXPECT_TRUE(written().empty());
}

TEST(GraphReading, UnusableReader) {
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    Reader r;   // never checked: header_size 0
    Context* g = reinterpret_cast<Context*>(1);
    EXPECT_EQ(reader_to_graph_context(r, &w.registry, {0, 0}, nullptr, &g), Reader_Error::Short_Read);
    EXPECT_EQ(g, nullptr);
}

// Corrupt buffers (hash switched off so that the records are read) never
// crash the reader: every offset and index is checked.
TEST_F(Rich, CorruptRecordsNeverCrash) {
    Bytes good = graph_context_to_bytes(w.root, false, base::heap_allocator());
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        Bytes b = good;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = 28 + rng() % (b.size() - 28);
            b[at] = u8(rng());
        }
        std::memset(b.data() + 24, 0, 4);
        const u32 size = u32(b.size());
        std::memcpy(b.data() + 16, &size, 4);
        Reader r;
        if (reader_init_from_bytes(r, b) != Reader_Error::None) continue;
        Context* g = nullptr;
        std::string message;
        reader_to_graph_context(r, &w.registry, {0, 0}, &message, &g);
        if (g) graph::delete_context(g, true);
    }
}

}  // namespace
