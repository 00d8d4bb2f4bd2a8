// The colour kinds: information, the selector and the constant writing into
// linked parameters, and the gradient node's data and metadata.
#include <gtest/gtest.h>

#include <cstring>

#include "graph/test_kinds/kinds_world.h"
#include "kse/kse.h"

namespace test_world {

namespace {

using Color = std::array<f64, 4>;

std::vector<std::string> parameters_of(Node* node, std::string_view tab = "") {
    std::vector<std::string> list;
    node->vtable->get_parameters(node, tab, &list);
    return list;
}

Node_Color_Gradient* red_to_blue(World& w) {
    Node_Color_Gradient* g = w.add<Node_Color_Gradient>();
    g->color_gradient.keys.push_back({{1, 0, 0, 1}, 0});
    g->color_gradient.keys.push_back({{0, 0, 1, 0.5}, 1});
    return g;
}

Node_Color_Selector* selector_of(World& w, Node_Color_Gradient* g, f64 position) {
    Node_Color_Selector* s = w.add<Node_Color_Selector>();
    s->position = position;
    if (g) link_pin(g->node.outputs[0], s->node.inputs[0]);
    return s;
}

}  // namespace

TEST(Color_Kinds, InformationRecords) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* g = w.add<Node_Color_Gradient>();
    Node_Color_Selector* s = w.add<Node_Color_Selector>();
    Node_Color* c = w.add<Node_Color>();
    EXPECT_EQ(w.registry.node_string_type_map["Node_Color_Gradient"], base::type_of<Node_Color_Gradient>());
    EXPECT_EQ(w.registry.node_string_type_map["Node_Color_Selector"], base::type_of<Node_Color_Selector>());
    EXPECT_EQ(w.registry.node_string_type_map["Node_Color"], base::type_of<Node_Color>());
    EXPECT_EQ(g->node.info->label, "Color: Gradient");
    EXPECT_EQ(s->node.info->label, "Color Selector");
    EXPECT_EQ(c->node.info->label, "Color: Constant");

    EXPECT_EQ(g->color_gradient.color_space, color_gradient::Color_Space::RGB);  // the parameter's default
    EXPECT_EQ(get_parameter_label(&g->node, 0), "Interpolation color space");
    EXPECT_EQ(get_parameter_enum_names(&g->node, 0),
              (std::vector<std::string_view>{"sRGB", "RGB", "HSV", "Constant", "OKLab"}));
    EXPECT_TRUE(g->node.inputs.empty());
    EXPECT_EQ(g->node.outputs[0]->base.info->label, "Color");
    EXPECT_EQ(g->cached_hash, 0u);

    ASSERT_EQ(s->node.inputs.size(), 1u);
    const Pin_Info_Base* in = s->node.inputs[0]->base.info;
    EXPECT_EQ(in->label, "Color gradient");
    EXPECT_TRUE(in->singleton);
    ASSERT_EQ(in->compatible_types.size(), 1u);
    EXPECT_EQ(in->compatible_types[0], base::type_of<Node_Color_Gradient>());
    EXPECT_EQ(get_parameter_info(&s->node, 0)->unit, "%");

    EXPECT_EQ(c->RGBA[0], 1);
    EXPECT_EQ(c->RGBA[3], 1);
    EXPECT_EQ(get_parameter_label(&c->node, 0), "Color");

    EXPECT_EQ(parameters_of(&g->node, "anything"), (std::vector<std::string>{"color_gradient.color_space", "#color_gradient"}));
    EXPECT_EQ(parameters_of(&s->node), (std::vector<std::string>{"#gradient_preview", "position", "#color_preview"}));
    EXPECT_EQ(parameters_of(&c->node), std::vector<std::string>{"RGBA"});

    // The colour lists accept the colour kinds in their places.
    const std::vector<Type_Id>& colors = w.registry.compatible_types_color;
    EXPECT_EQ(colors[7], base::type_of<Node_Color>());
    EXPECT_EQ(colors[8], base::type_of<Node_Color_Selector>());
    EXPECT_EQ(w.registry.compatible_types_color_gradient[8], base::type_of<Node_Color_Gradient>());
}

TEST(Color_Kinds, SelectorSamplesTheLinkedGradient) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* g = red_to_blue(w);
    for (f64 position : {0.0, 25.0, 50.0, 100.0}) {
        Node_Color_Selector* s = selector_of(w, g, position);
        EXPECT_EQ(node_color_selector_get_color(&s->node), color_gradient::sample_color(g->color_gradient, position / 100));
    }
    EXPECT_EQ(node_color_selector_get_color(&selector_of(w, g, 0)->node), (Color{1, 0, 0, 1}));
    EXPECT_EQ(node_color_selector_get_color(&selector_of(w, nullptr, 50)->node), (Color{0, 0, 0, 0}));

    // A project may link another kind; it has no gradient to sample.
    Node_Color_Selector* odd = w.add<Node_Color_Selector>();
    link_pin(w.add<Node_Constant>()->node.outputs[0], odd->node.inputs[0]);
    EXPECT_EQ(node_color_selector_get_color(&odd->node), (Color{0, 0, 0, 0}));
}

TEST(Color_Kinds, SelectorWritesItsColourRawIntoLinkedColourParameters) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Color_Gradient* g = red_to_blue(w);
    Node_Color_Selector* s = selector_of(w, g, 50);
    link_to_parameter(&s->node, &t->node, T_COLOR);
    link_to_parameter(&s->node, &t->node, T_TINT);
    link_to_parameter(&s->node, &t->node, T_AMOUNT);  // neither three nor four f64: left alone
    update_all_nodes(w.root, 0, false);
    const Color c = color_gradient::sample_color(g->color_gradient, 0.5);
    EXPECT_EQ((Color{t->color[0], t->color[1], t->color[2], 0}), (Color{c[0], c[1], c[2], 0}));
    EXPECT_EQ((Color{t->tint[0], t->tint[1], t->tint[2], t->tint[3]}), c);
    EXPECT_EQ(t->amount, 5);

    // Unlinked input: transparent black goes out.
    unlink_pin(s->node.inputs[0]);
    update_all_nodes(w.root, 0, false);
    EXPECT_EQ((Color{t->tint[0], t->tint[1], t->tint[2], t->tint[3]}), (Color{0, 0, 0, 0}));
}

TEST(Color_Kinds, ConstantWritesNormalisedComponentsByStorageKind) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Target* t = w.add<Node_Target>();
    Node_Color* c = w.add<Node_Color>();
    c->RGBA = Color_Rgba{{0.25, 1, 0.5, 0.75}};
    link_to_parameter(&c->node, &t->node, T_AMOUNT);
    link_to_parameter(&c->node, &t->node, T_TINT);
    link_to_parameter(&c->node, &t->node, T_COLOR);
    link_to_parameter(&c->node, &t->node, T_PLAIN4);
    link_to_parameter(&c->node, &t->node, T_FLAG);
    // A parameter pin whose first link comes from elsewhere is not written.
    link_to_parameter(&w.add<Node_Constant>()->node, &t->node, T_SQUARED);
    link_to_parameter(&c->node, &t->node, T_SQUARED);
    t->squared = 3;
    c->node.vtable->update(&c->node);
    EXPECT_DOUBLE_EQ(t->amount, 2.5);  // red mapped onto 0 .. 10
    EXPECT_EQ((Color{t->tint[0], t->tint[1], t->tint[2], t->tint[3]}), (Color{0.25, 1, 0.5, 0.75}));
    EXPECT_EQ((Color{t->color[0], t->color[1], t->color[2], 0}), (Color{0.25, 1, 0.5, 0}));
    EXPECT_EQ((Color{t->plain4[0], t->plain4[1], t->plain4[2], t->plain4[3]}), (Color{0.25, 1, 0.5, 0.75}));
    EXPECT_FALSE(t->flag);  // red 0.25 < 0.5
    EXPECT_DOUBLE_EQ(t->squared, 3);
}

namespace {

struct Metadata {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
};

template <class T> std::vector<u8> raw(std::initializer_list<T> values) {
    std::vector<u8> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

std::vector<u8> written_data(Node* node, void (*before)(kse::Writer&) = nullptr) {
    kse::Writer writer = kse::make_writer(base::heap_allocator());
    kse::begin_object(writer);
    if (before) before(writer);
    node->vtable->write_data(node, &writer);
    kse::end_container(writer);
    std::vector<u8> bytes(writer.data.begin(), writer.data.end());
    kse::destroy_writer(writer);
    return bytes;
}

void read_data(Node* node, const std::vector<u8>& bytes) {
    kse::Reader reader = kse::make_reader(bytes.data(), bytes.size());
    kse::Object object = kse::read_value(reader).as_object();
    node->vtable->read_data(node, &reader, &object);
}

bool same_keys(const color_gradient::Color_Gradient& a, const color_gradient::Color_Gradient& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (size_t i = 0; i < a.keys.size(); i++)
        if (a.keys[i].color != b.keys[i].color || a.keys[i].position != b.keys[i].position) return false;
    return true;
}

}  // namespace

TEST(Color_Kinds, GradientMetadataRestoresTheKeysButNotTheColourSpace) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* a = red_to_blue(w);
    a->color_gradient.color_space = color_gradient::Color_Space::OKLab;
    Metadata m;
    a->node.vtable->write_metadata(&a->node, &m.handler);
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries[0].key, "key_positions");
    EXPECT_EQ(m.entries[1].key, "key_colors");
    EXPECT_EQ(std::get<std::vector<u8>>(m.entries[0].value), raw<f64>({0, 1}));
    EXPECT_EQ(std::get<std::vector<u8>>(m.entries[1].value), raw<f64>({1, 0, 0, 1, 0, 0, 1, 0.5}));

    Node_Color_Gradient* b = w.add<Node_Color_Gradient>();
    b->color_gradient.keys.push_back({{0, 1, 0, 1}, 0.5});
    b->node.vtable->read_metadata(&b->node, &m.handler);
    EXPECT_TRUE(same_keys(a->color_gradient, b->color_gradient));
    EXPECT_EQ(b->color_gradient.color_space, color_gradient::Color_Space::RGB);
}

TEST(Color_Kinds, GradientMetadataEntriesApplyInOrder) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* g = red_to_blue(w);
    Metadata m;
    m.entries.push_back({"key_colors", raw<f64>({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1})});
    m.entries.push_back({"key_positions", std::string("ignored: not bytes")});
    m.entries.push_back({"other", raw<f64>({5})});
    m.entries.push_back({"key_positions", raw<f64>({0.1, 0.9})});
    g->node.vtable->read_metadata(&g->node, &m.handler);
    ASSERT_EQ(g->color_gradient.keys.size(), 2u);
    EXPECT_EQ(g->color_gradient.keys[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(g->color_gradient.keys[1].color, (Color{0, 1, 0, 1}));
    EXPECT_EQ(g->color_gradient.keys[1].position, 0.9);

    Metadata none;
    g->node.vtable->read_metadata(&g->node, &none.handler);
    EXPECT_TRUE(g->color_gradient.keys.empty());
}

TEST(Color_Kinds, GradientDataRoundTrip) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* a = red_to_blue(w);
    a->color_gradient.color_space = color_gradient::Color_Space::HSV;
    std::vector<u8> bytes = written_data(&a->node);
    Node_Color_Gradient* b = w.add<Node_Color_Gradient>();
    read_data(&b->node, bytes);
    EXPECT_EQ(b->color_gradient.color_space, color_gradient::Color_Space::HSV);
    EXPECT_TRUE(same_keys(a->color_gradient, b->color_gradient));

    // A "color_gradient" that is not an Object is skipped; a later one is read.
    Node_Color_Gradient* c = w.add<Node_Color_Gradient>();
    read_data(&c->node, written_data(&a->node, [](kse::Writer& wr) {
                  kse::write_string(wr, "color_gradient");
                  kse::write_int(wr, 3);
                  kse::write_string(wr, "unknown");
                  kse::begin_array(wr);
                  kse::write_int(wr, 1);
                  kse::end_container(wr);
              }));
    EXPECT_TRUE(same_keys(a->color_gradient, c->color_gradient));

    // A name that is no String ends the reading.
    Node_Color_Gradient* d = w.add<Node_Color_Gradient>();
    read_data(&d->node, written_data(&a->node, [](kse::Writer& wr) {
                  kse::write_int(wr, 9);
                  kse::write_int(wr, 9);
              }));
    EXPECT_TRUE(d->color_gradient.keys.empty());
}

TEST(Color_Kinds, SampledTableFollowsTheGradientHash) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Color_Gradient* g = red_to_blue(w);
    // FNV-1 64 over the space byte and 40 bytes per key, written out.
    std::vector<u8> bytes = {u8(g->color_gradient.color_space)};
    for (const color_gradient::Key& k : g->color_gradient.keys) {
        std::vector<u8> key = raw<f64>({k.color[0], k.color[1], k.color[2], k.color[3], k.position});
        bytes.insert(bytes.end(), key.begin(), key.end());
    }
    u64 h = 0xcbf29ce484222325ull;
    for (u8 b : bytes) h = (h * 0x100000001b3ull) ^ b;
    EXPECT_EQ(color_gradient_table_hash(g->color_gradient), h);

    EXPECT_TRUE(update_color_gradient_table(g));
    EXPECT_EQ(g->cached_hash, h);
    EXPECT_EQ(g->cached_colors[0], (Color{1, 0, 0, 1}));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(g->cached_colors[255][k], (Color{0, 0, 1, 0.5})[k], 1e-6);
    EXPECT_FALSE(update_color_gradient_table(g));
    g->color_gradient.keys[1].position = 0.5;
    EXPECT_TRUE(update_color_gradient_table(g));
}

}  // namespace test_world

namespace test_world {

// A project file can put a pin on a string parameter and link colours and
// modulators to it; nothing is written and nothing stops.
TEST(Color_Kinds, PinsOnParametersWithoutComponentsAreLeftAlone) {
    World w{MODULATOR_KINDS | TARGET_KIND};
    Node_Math* m = w.add<Node_Math>();
    const i64 expression = 3;
    Node_Color* c = w.add<Node_Color>();
    link_to_parameter(&c->node, &m->node, expression);
    link_to_parameter(&w.add<Node_Constant>()->node, &m->node, expression);
    link_to_parameter(&w.add<Node_Color_Selector>()->node, &m->node, expression);
    get_modulator_output(&m->node, expression, 0, nullptr);
    c->node.vtable->update(&c->node);
    EXPECT_EQ(m->expressions[0], "a.x");
}

}  // namespace test_world
