// The generic tag rows of the parameter lists on the test world's oscillator kind:
// the status entries draw their parameter's row (display only for
// "#locked ") with an icon whose tooltip is the text after the key, and the
// label, warning and text tags draw their texts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/registry/node_midi.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_parameters.h"
#include "kui/icons.h"
#include "kui/shortcuts.h"
#include "kui/tests/text_fixture.h"
#include "graph/subgraph.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
using kui::Key;

struct Tags : kui_test::Text_Harness {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    kui_graph_parameters::Parameters_Context params;
    std::string tag;
    kui_renderer::Image atlas;
    std::function<void()> body = [this] {
        ctx->lookup.items.clear();
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        cindrova2::ui_parameters_param_tag(ctx.get(), &params, &o->node, tag, 0);
        kui::pop_layout(ctx.get());
    };
    // With icons, the built-in set is baked so that drawn icons are looked up.
    explicit Tags(bool icons) {
        params.graph = w.root;
        if (icons) {
            kui::init_icons(ctx.get());
            atlas = kui::bake_icons(ctx.get());
        }
        ctx->lookup.active = true;
    }
    ~Tags() {
        if (!atlas.data.empty()) kui_renderer::destroy_image(&atlas);
    }
    bool drawn(kui::Lookup_Item_Type type, std::string_view s) const {
        for (const kui::Lookup_Item& i : ctx->lookup.items)
            if (i.type == type && i.str == s) return true;
        return false;
    }
    // A typed value into the row's first widget cell.
    void type_value(std::string_view text) {
        const int x = 206 + 2 * ctx->style.size(kui::Size_Id::Spacing_X) + 4 + 20;
        const int y = ctx->style.size(kui::Size_Id::Height) / 2;
        click(x, y, body);
        frame(body);
        key(Key::A, {Key::Left_Ctrl}, body);
        type(text, body);
        key(Key::Return, {}, body);
        frame(body);
    }
};

TEST(ParameterTags, StatusEntriesDrawTheirParameterWithAnIcon) {
    using T = kui::Lookup_Item_Type;
    struct Case {
        const char* tag;
        const char* label;   // the row drawn
        const char* icon;    // drawn after it; "" for none
        bool editable;
    };
    const Case cases[] = {
        {"#info frequency Cycles per second", "Frequency Hz", "info_small", true},
        {"#attention frequency Check the rate", "Frequency Hz", "attention_color", true},
        {"#locked frequency Set by the simulation", "Frequency Hz", "info_small", false},
        {"#locked frequency", "Frequency Hz", "", false},
        {"#info unknown_key Text", "Waveforms.2", "info_small", true},   // an unknown key draws parameter 0
    };
    for (const Case& c : cases) {
        Tags t(true);
        t.tag = c.tag;
        t.w.osc_params[P_FREQUENCY].bounds_clamp = graph::Parameter_Bounds_Clamp::Clamp_Both;
        t.frame(t.body);
        EXPECT_TRUE(t.drawn(T::Text, c.label)) << c.tag;
        if (*c.icon) {
            EXPECT_TRUE(t.drawn(T::Icon, c.icon)) << c.tag;
        } else {
            EXPECT_FALSE(t.drawn(T::Icon, "info_small")) << c.tag;
        }
        if (std::string_view(c.label) != "Frequency Hz") continue;
        t.type_value("5");
        EXPECT_DOUBLE_EQ(t.o->frequency, c.editable ? 5.0 : 2.0) << c.tag;
    }
}

TEST(ParameterTags, TextTagsDrawTheirText) {
    struct Case {
        const char* tag;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"#warning Needs a simulation", {"Needs a simulation"}},
        {"#label Emission", {"Emission"}},
        {"#text Voxels:  262144 ", {"Voxels", "262144"}},
    };
    Tags t(false);
    for (const Case& c : cases) {
        t.tag = c.tag;
        t.frame(t.body);
        for (const std::string& s : c.texts) EXPECT_TRUE(t.drawn(kui::Lookup_Item_Type::Text, s)) << c.tag << ": " << s;
    }
}

}  // namespace

namespace {

// The Simulation node's "Projection Quality" row: the preset dropdown names
// the preset the controls equal, "Custom" when they equal none, and a picked
// preset sets all eight controls.
TEST(ParameterTags, TheProjectionQualityRowShowsAndAppliesThePresets) {
    kui_test::Text_Harness h;
    graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind("Node_Simulation"));
    ASSERT_NE(node, nullptr);
    auto* s = graph::node_data<nodes::Node_Simulation>(node);
    kui_graph_parameters::Parameters_Context params;
    h.ctx->lookup.active = true;
    const auto body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        cindrova2::ui_parameters_param_tag(h.ctx.get(), &params, node, "#projection_controls_quality", 0);
        kui::pop_layout(h.ctx.get());
    };
    const auto find = [&](std::string_view text) -> const kui::Lookup_Item* {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return &i;
        return nullptr;
    };
    const auto equals = [](const nodes::Projection_Controls& a, const nodes::Projection_Controls& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    s->projection_controls = nodes::projection_quality_presets[2];
    h.frame(body);
    EXPECT_NE(find("Accurate"), nullptr);
    s->projection_controls.sor_omega = 150;  // edited by hand
    h.frame(body);
    const kui::Lookup_Item* custom = find("Custom");
    ASSERT_NE(custom, nullptr);
    h.click(custom->rect.x + 2, custom->rect.y + custom->rect.h / 2, body);
    h.frame(body);
    h.frame(body);  // the popup sizes itself in its first frame
    const kui::Lookup_Item* balanced = find("Balanced");
    ASSERT_NE(balanced, nullptr);
    const kui::Rect at = balanced->rect;
    h.click(at.x + 2, at.y + at.h / 2, body);
    EXPECT_TRUE(equals(s->projection_controls, nodes::projection_quality_presets[1]));
    h.frame(body);
    EXPECT_NE(find("Balanced"), nullptr);
    EXPECT_EQ(find("Custom"), nullptr);
    graph::delete_node(node);
}

// A subgraph's list: the rows of what its inner node exposes, in the exposed
// order; with handles a row dragged below the last moves there, without
// them nothing moves.
TEST(ParameterTags, TheSubgraphListShowsTheExposedRowsInOrderAndReordersByHandles) {
    Tags t(false);
    Node_Subgraph* sg = t.w.add<Node_Subgraph>();
    ASSERT_NE(sg, nullptr);
    Node_Test_Oscillator* inner = new_node<Node_Test_Oscillator>(&t.w.registry);
    add_node_without_selecting(sg->sub.graph, &inner->node);
    for (i64 id : {i64(P_FREQUENCY), i64(P_COUNT), i64(P_ENABLED)})
        ASSERT_GT(add_raw_exposed_parameter(&sg->node, &inner->node, id), 100000);
    const std::string labels[] = {std::string(get_parameter_label(&inner->node, P_FREQUENCY)),
                                  std::string(get_parameter_label(&inner->node, P_COUNT)),
                                  std::string(get_parameter_label(&inner->node, P_ENABLED))};
    t.params.tag_procedure = &cindrova2::ui_parameters_param_tag;
    const std::function<void()> body = [&] {
        t.ctx->lookup.items.clear();
        kui::push_layout(t.ctx.get(), {0, 0, 800, 600}, {0, 0});
        cindrova2::ui_parameters_param_tag(t.ctx.get(), &t.params, &sg->node, "#subgraph_parameters", 0);
        kui::pop_layout(t.ctx.get());
    };
    const auto y_of = [&](const std::string& label) {
        for (const kui::Lookup_Item& i : t.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == label) return i.rect.y;
        return -1;
    };
    const auto order = [&] {
        std::vector<i64> ids;
        for (const Exposed_Parameter& e : sg->sub.exposed) ids.push_back(e.id);
        return ids;
    };
    t.frame(body);
    ASSERT_GE(y_of(labels[0]), 0);
    EXPECT_LT(y_of(labels[0]), y_of(labels[1]));
    EXPECT_LT(y_of(labels[1]), y_of(labels[2]));
    const int row = y_of(labels[1]) - y_of(labels[0]);
    const auto drag_first_below_last = [&] { t.drag(8, y_of(labels[0]) + 4, y_of(labels[2]) + 2 * row, body); };
    drag_first_below_last();
    EXPECT_EQ(order(), (std::vector<i64>{P_FREQUENCY, P_COUNT, P_ENABLED})) << "no handles, no move";
    t.params.show_reorder_handles = true;
    t.frame(body);
    drag_first_below_last();
    EXPECT_EQ(order(), (std::vector<i64>{P_COUNT, P_ENABLED, P_FREQUENCY}));
    EXPECT_LT(y_of(labels[2]), y_of(labels[0]));
}

}  // namespace

namespace {

// The Mod: MIDI rows: with MIDI switched off the warning and its button show
// whole beside each other in this font and open the preferences; the learn
// buttons arm one channel at a time and the waiting one reads so.
// The camera's "Activate" and "Copy From Active" buttons show whole beside
// the label in a wide panel and under it, inside the panel, in a narrow one.
TEST(ParameterTags, TheCameraButtonsStayWholeInsideANarrowPanel) {
    kui_test::Text_Harness h;
    graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
    ASSERT_NE(node, nullptr);
    kui_graph_parameters::Parameters_Context params;
    h.ctx->lookup.active = true;
    struct Case {
        int32_t width;
        bool beside;
    };
    for (const Case c : {Case{800, true}, Case{372, false}, Case{320, false}}) {
        h.ctx->lookup.items.clear();
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, c.width, 600}, {0, 0});
            cindrova2::ui_parameters_param_tag(h.ctx.get(), &params, node, "#camera_activate_and_copy", 0);
            kui::pop_layout(h.ctx.get());
        });
        const auto find = [&](std::string_view text) -> const kui::Lookup_Item* {
            for (const kui::Lookup_Item& i : h.ctx->lookup.items)
                if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return &i;
            return nullptr;
        };
        const kui::Lookup_Item* label = find("Activate / Copy");
        ASSERT_NE(label, nullptr) << c.width;
        for (const char* text : {"Activate", "Copy From Active"}) {
            const kui::Lookup_Item* b = find(text);
            ASSERT_NE(b, nullptr) << text << " whole at " << c.width;
            EXPECT_GE(b->rect.x, 0) << text << " at " << c.width;
            EXPECT_LE(b->rect.x + b->rect.w, c.width) << text << " at " << c.width;
            EXPECT_EQ(b->rect.y == label->rect.y, c.beside) << text << " at " << c.width;
        }
    }
    graph::delete_node(node);
}

// The export nodes' directory and file-name boxes end inside the panel, however
// narrow it is; in a wide one they keep their full widths.
TEST(ParameterTags, TheExportPathBoxesStayInsideANarrowPanel) {
    kui_test::Text_Harness h;
    kui_graph_parameters::Parameters_Context params;
    h.ctx->lookup.active = true;
    for (const char* kind : {"Node_Render", "Node_Export_VDB"}) {
        graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind(kind));
        ASSERT_NE(node, nullptr);
        for (const int32_t width : {900, 600, 420}) {
            h.ctx->lookup.items.clear();
            h.frame([&] {
                kui::push_layout(h.ctx.get(), {0, 0, width, 600}, {0, 0});
                cindrova2::ui_parameters_param_tag(h.ctx.get(), &params, node, "#filepath", 0);
                kui::pop_layout(h.ctx.get());
            });
            // Each box is the narrowest drawn rectangle around its text (the
            // directory's placeholder, the file name's template).
            const auto box_around = [&](std::string_view text) {
                const kui::Lookup_Item* t = nullptr;
                for (const kui::Lookup_Item& i : h.ctx->lookup.items)
                    if (i.type == kui::Lookup_Item_Type::Text && i.str == text && i.rect.x > 150) t = &i;
                kui::Rect best{};
                if (!t) return best;
                for (const kui::Lookup_Item& i : h.ctx->lookup.items) {
                    const kui::Rect& r = i.rect;
                    if (i.type != kui::Lookup_Item_Type::Rect || r.x > t->rect.x || r.y > t->rect.y ||
                        r.y + r.h < t->rect.y + t->rect.h || r.x + r.w <= t->rect.x)
                        continue;
                    if (best.w == 0 || r.w < best.w) best = r;
                }
                return best;
            };
            for (const char* text : {"Directory", "$(project)_$(safename)"}) {
                if (std::string_view(kind) != "Node_Render" && text[0] == '$') continue;
                const kui::Rect b = box_around(text);
                ASSERT_GT(b.w, 0) << kind << " " << text << " at " << width;
                EXPECT_LE(b.x + b.w, width) << kind << " " << text << " at " << width;
                if (width == 900) {
                    EXPECT_EQ(b.w, kui::unit_to_pixels(h.ctx.get(), kui::Unit(text[0] == '$' ? 240 : 400))) << kind;
                }
            }
        }
        graph::delete_node(node);
    }
}

TEST(ParameterTags, TheMidiRowsShowWholeAndArmOneChannel) {
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind("Node_Midi"));
    ASSERT_NE(node, nullptr);
    auto* midi = graph::node_data<cindrova2::Node_Midi>(node);
    kui_graph_parameters::Parameters_Context params;
    h.ctx->lookup.active = true;
    std::string tag = "#no_midi_warning";
    int32_t width = 800;
    const auto body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, width, 600}, {0, 0});
        cindrova2::ui_parameters_param_tag(h.ctx.get(), &params, node, tag, 0);
        kui::pop_layout(h.ctx.get());
    };
    const auto find = [&](std::string_view text) -> const kui::Lookup_Item* {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return &i;
        return nullptr;
    };
    params.midi_support = true;
    h.frame(body);
    EXPECT_EQ(find(" MIDI needs to be enabled in preferences"), nullptr);
    params.midi_support = false;
    h.frame(body);
    const kui::Lookup_Item* warning = find(" MIDI needs to be enabled in preferences");
    const kui::Lookup_Item* open = find("Open Preferences");
    ASSERT_NE(warning, nullptr) << "the warning whole";
    ASSERT_NE(open, nullptr) << "the button's label whole";
    EXPECT_LT(warning->rect.x + warning->rect.w, open->rect.x);
    EXPECT_EQ(warning->rect.y, open->rect.y) << "side by side";
    h.click(open->rect.x + 2, open->rect.y + open->rect.h / 2, body);
    EXPECT_TRUE(kui::command_triggered(h.ctx.get(), "open-preferences"));
    // A panel too narrow for both puts the button under the warning, whole.
    width = 560;
    h.frame(body);
    warning = find(" MIDI needs to be enabled in preferences");
    open = find("Open Preferences");
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(open, nullptr);
    EXPECT_GT(open->rect.y, warning->rect.y);
    EXPECT_LE(open->rect.x + open->rect.w, width);
    EXPECT_LE(warning->rect.x + warning->rect.w, width);
    width = 800;

    tag = "#midi_learn_buttons";
    midi->node_width = graph::Midi_Control_Width::Triple_Channel;
    midi->pending_midi_learn_idx = 1;
    h.frame(body);
    for (const char* s : {"MIDI Learn 1", "Waiting For MIDI...", "MIDI Learn 3"}) EXPECT_NE(find(s), nullptr) << s;
    EXPECT_EQ(find("MIDI Learn 2"), nullptr);
    const kui::Lookup_Item* third = find("MIDI Learn 3");
    h.click(third->rect.x + 2, third->rect.y + third->rect.h / 2, body);
    EXPECT_EQ(midi->pending_midi_learn_idx, 2);
    h.frame(body);
    const kui::Lookup_Item* waiting = find("Waiting For MIDI...");
    ASSERT_NE(waiting, nullptr);
    h.click(waiting->rect.x + 2, waiting->rect.y + waiting->rect.h / 2, body);
    EXPECT_EQ(midi->pending_midi_learn_idx, -1);
    midi->node_width = graph::Midi_Control_Width::Single_Channel;
    h.frame(body);
    const kui::Lookup_Item* single = find("MIDI Learn");
    ASSERT_NE(single, nullptr);
    h.click(single->rect.x + 2, single->rect.y + single->rect.h / 2, body);
    EXPECT_EQ(midi->pending_midi_learn_idx, 1);
    h.frame(body);
    EXPECT_NE(find("Waiting For MIDI..."), nullptr);
    graph::delete_node(node);
    kui_renderer::destroy_image(&atlas);
}

}  // namespace
