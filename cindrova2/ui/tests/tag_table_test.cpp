// The tag rows of the application's node kinds: every "#" entry any kind
// lists (in any state of its enumerations and switches) has a row, no
// parameter of any kind draws a placeholder instead of its widget, and the
// row helpers the tag widgets are built from give the texts and numbers the
// panel shows.
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/node_midi.h"
#include "graph/node_modulators.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model.h"
#include "base/math.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/tests/drawn_text.h"
#include "kam/context.h"
#include "kui/icons.h"
#include "kts/kts.h"
#include "cindrova2/ui/params/export_rows.h"
#include "cindrova2/ui/params/histogram.h"
#include "cindrova2/ui/params/import_fit.h"
#include "cindrova2/ui/params/shader_view.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/ui/params/render_rows.h"
#include "cindrova2/ui/ui_parameters.h"
#include "cindrova2/ui/ui_parameters_param_tag.h"
#include "graph/evaluate.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/icons.h"
#include "kui/layout.h"
#include "kui/tests/text_fixture.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

// One frame's body drawing a node's tag row into a wide column, with the
// text lookup emptied first.
std::function<void()> tag_drawer(kui_test::Text_Harness& h, kui_graph_parameters::Parameters_Context& params,
                                 graph::Node* n, std::string_view tag) {
    return [&h, &params, n, tag] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 1200, 2000}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {}, true);
        cm::ui_parameters_param_tag(h.ctx.get(), &params, n, tag, 0);
        kui::pop_layout(h.ctx.get());
    };
}

// The rectangle of the nth text drawn as the string, in drawing order; x is
// negative when there is none.
kui::Rect drawn_text(const kui_test::Text_Harness& h, std::string_view text, int nth = 0) {
    for (const kui::Lookup_Item& i : h.ctx->lookup.items)
        if (i.type == kui::Lookup_Item_Type::Text && i.str == text && nth-- == 0) return i.rect;
    return kui::Rect{-1, -1, 0, 0};
}

struct Tag_Table : app_test::App_Test {
    graph::Context* g = nullptr;
    void SetUp() override {
        App_Test::SetUp();
        g = graph::new_context(&app_test::registry());
    }
    void TearDown() override {
        graph::delete_context(g, true);
        App_Test::TearDown();
    }
    graph::Node* add(std::string_view kind) {
        graph::Node* n = graph::new_node(&app_test::registry(), app_test::kind(kind));
        if (n) graph::add_node_without_selecting(g, n);
        return n;
    }
    // The parameter list's context as the panel makes it, tags included.
    kui_graph_parameters::Parameters_Context tag_params() const {
        kui_graph_parameters::Parameters_Context params;
        params.graph = g;
        params.tag_procedure = &cm::ui_parameters_param_tag;
        return params;
    }
    // An Import node of a graph beside a new current project's.
    graph::Node* add_import_with_new_project() {
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        return add("Node_Import");
    }
    // A Render node whose table holds rows of just these capture types.
    nodes::Node_Render* render_with_rows(graph::Node* n, std::initializer_list<cs::Capture_Type> types) {
        auto* r = graph::node_data<nodes::Node_Render>(n);
        while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.back().get());
        for (cs::Capture_Type t : types) nodes::node_render_add_row(r, t, false);
        return r;
    }
};

// Every entry of every tab, in the node's current state.
void collect_tags(graph::Node* n, std::set<std::string>* tags) {
    for (const std::string& tab : graph::get_node_tabs(n, true))
        for (const std::string& e : kui_graph_parameters::node_entries(n, tab))
            if (!e.empty() && e[0] == '#') tags->insert(e);
}

// The entries a kind lists as its switches and enumerations take each of
// their values in turn (one at a time, from the defaults).
std::set<std::string> tags_in_all_states(graph::Node* n) {
    std::set<std::string> tags;
    collect_tags(n, &tags);
    for (int64_t id = 0; id < n->info->parameter_count; id++) {
        const base::Type_Id type = graph::get_parameter_value_type(n, id);
        if (type == base::type_of<bool>()) {
            for (bool v : {true, false}) {
                *static_cast<bool*>(graph::get_parameter_pointer(n, id)) = v;
                collect_tags(n, &tags);
            }
        } else if (graph::parameter_is_enum(n, id)) {
            const size_t count = graph::get_parameter_enum_names(n, id).size();
            for (size_t v = 0; v < count; v++) {
                graph::set_parameter_integer(n, id, int64_t(v));
                collect_tags(n, &tags);
            }
        } else {
            continue;
        }
        graph::set_parameter_to_default(n, id);
    }
    return tags;
}

TEST_F(Tag_Table, EveryTagOfEveryKindHasARow) {
    size_t kinds = 0, kind_tags = 0;
    for (graph::Type_Id type : app_test::registry().kinds_in_order) {
        const std::string name = app_test::registry().node_traits.at(type).name;
        graph::Node* n = add(name);
        ASSERT_NE(n, nullptr) << name;
        kinds++;
        for (const std::string& tag : tags_in_all_states(n)) {
            if (cm::is_generic_tag(tag)) continue;
            kind_tags++;
            EXPECT_NE(cm::find_tag_row(n, tag), nullptr) << name << " lists " << tag << " without a row";
        }
    }
    EXPECT_EQ(kinds, 43u);
    EXPECT_GT(kind_tags, 40u);  // the walk reached the kinds' own tags
}

TEST_F(Tag_Table, EveryRowBelongsToARegisteredKindAndIsListedOnce) {
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const cm::Tag_Row& r : cm::node_kind_tag_rows()) {
        EXPECT_NE(app_test::kind(r.kind), nullptr) << r.kind;
        EXPECT_NE(r.row, nullptr) << r.kind << " " << r.tag;
        EXPECT_TRUE(seen.insert({r.kind, r.tag}).second) << r.kind << " " << r.tag << " twice";
    }
    // The same text is a different row on different kinds.
    graph::Node* camera = add("Node_Camera");
    graph::Node* import = add("Node_Import");
    ASSERT_NE(cm::find_tag_row(camera, "#import_file"), nullptr);
    ASSERT_NE(cm::find_tag_row(import, "#import_file"), nullptr);
    EXPECT_NE(cm::find_tag_row(camera, "#import_file")->row, cm::find_tag_row(import, "#import_file")->row);
    EXPECT_EQ(cm::find_tag_row(camera, "#capture_types"), nullptr);
}

// Every parameter row of every kind, and every tag row, drawn: no text of a
// missing widget appears, and nothing crashes on a fresh node.
TEST_F(Tag_Table, EveryParameterAndTagDrawsItsWidget) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    // Texts of the kinds' own rows that show they were drawn.
    const std::multimap<std::string, std::string> expected = {
        {"Node_Simulation", "Current Size"}, {"Node_Simulation", "Projection Quality"},
        {"Node_Render", "Add Render Pass"},  {"Node_Camera", "Activate"},
        {"Node_Camera", "Copy From Active"}, {"Node_Import", "Filepath"},
    };
    for (graph::Type_Id type : app_test::registry().kinds_in_order) {
        const std::string name = app_test::registry().node_traits.at(type).name;
        graph::Node* n = add(name);
        std::set<std::string> tags;
        collect_tags(n, &tags);
        h.frame([&] {
            h.ctx->lookup.items.clear();
            kui::push_layout(h.ctx.get(), {0, 0, 1200, 20000}, {0, 0});
            kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {}, true);  // as the list leaves it
            for (const std::string& tag : tags) cm::ui_parameters_param_tag(h.ctx.get(), &params, n, tag, 0);
            kui::pop_layout(h.ctx.get());
        });
        std::set<std::string> texts;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) texts.insert(i.str);
        // The parameter rows, a screenful at a time (texts out of view are not drawn).
        h.frame([&] {
            h.ctx->lookup.items.clear();
            kui::push_layout(h.ctx.get(), {0, 0, 1200, 20000}, {0, 0});
            for (int64_t id = 0; id < n->info->parameter_count; id++)
                kui_graph_parameters::param_row(h.ctx.get(), &params, n, id, {}, 0);
            kui::pop_layout(h.ctx.get());
        });
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) {
            EXPECT_EQ(i.str.find("not yet implemented"), std::string::npos) << name << ": " << i.str;
            texts.insert(i.str);
        }
        for (const auto& [kind, text] : expected)
            if (kind == name) {
                EXPECT_TRUE(texts.count(text)) << name << " draws no " << text;
            }
    }
}

TEST(Render_Rows, HdrAndBackgroundFollowTheCaptureTypesTable) {
    using CT = cs::Capture_Type;
    struct Case {
        CT type;
        bool hdr, background;
    };
    const Case cases[] = {
        {CT::Render_Viewport, true, false}, {CT::Render_All, true, true},   {CT::Emissive, true, false},
        {CT::Alpha, false, false},          {CT::Depth, false, false},      {CT::Albedo, false, false},
        {CT::Temperature, false, false},    {CT::Shapes_All, true, true},   {CT::Shapes_Shadow_RGB, true, false},
        {CT::Shapes_Alpha, false, false},   {CT::Direct_Light, true, true}, {CT::Motion_Vector, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cm::capture_type_has_hdr(c.type), c.hdr) << nodes::capture_type_display_name(c.type);
        EXPECT_EQ(cm::capture_type_has_background(c.type), c.background) << nodes::capture_type_display_name(c.type);
    }
}

// The render-pass table of a Render node: HDR toggles where the type has
// them, a background colour only under straight alpha, a dragged handle
// moves its row, and a new type renames an output still named after the old.
TEST_F(Tag_Table, TheRenderPassTableTogglesHdrAndReordersByItsHandles) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Render");
    auto* r = graph::node_data<nodes::Node_Render>(n);
    while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.back().get());
    nodes::node_render_add_row(r, cs::Capture_Type::Render_All, false);
    nodes::node_render_add_row(r, cs::Capture_Type::Alpha, false);
    nodes::Node_Render_Row* first = r->rows[0].get();
    nodes::Node_Render_Row* second = r->rows[1].get();
    const auto draw = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 1200, 2000}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {}, true);
        cm::ui_parameters_param_tag(h.ctx.get(), &params, n, "#capture_types", 0);
        kui::pop_layout(h.ctx.get());
    };
    const auto find = [&](std::string_view text, int nth = 0) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text && nth-- == 0) return i.rect;
        return kui::Rect{-1, -1, 0, 0};
    };
    h.frame(draw);
    h.frame(draw);
    // One HDR toggle: Render All has it, Alpha has none.
    const kui::Rect hdr = find("HDR");
    ASSERT_GE(hdr.x, 0);
    EXPECT_LT(find("HDR", 1).x, 0);
    const bool before = first->src.hdr;
    h.click(hdr.x + hdr.w / 2, hdr.y + hdr.h / 2, draw);
    EXPECT_NE(first->src.hdr, before);
    // The Render All row's handle dragged below the Alpha row.
    const kui::Rect alpha = find("Alpha");
    ASSERT_GE(alpha.x, 0);
    // The handle is the 14 pixels left of the capture type's button, whose
    // text starts a padding into it.
    const kui::Rect type_text = find("Render All");
    ASSERT_GE(type_text.x, 0);
    const kui::Rect handle{type_text.x - h.ctx->style.size(kui::Size_Id::Padding_X) - 14, type_text.y, 14, type_text.h};
    h.drag(handle.x + handle.w / 2, hdr.y + hdr.h / 2, alpha.y + 3 * alpha.h, draw);
    ASSERT_EQ(r->rows.size(), 2u);
    EXPECT_EQ(r->rows[0].get(), second);
    EXPECT_EQ(r->rows[1].get(), first);
}

// A source given another capture type keeps its channels and links (an
// output still named after the old type takes the new name); under
// straight alpha a source with a background shows its colour button,
// which opens the colour picker, beside its HDR toggle.
TEST_F(Tag_Table, ANewCaptureTypeKeepsTheLinksAndTheBackgroundButtonOpensThePicker) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Render");
    nodes::Node_Render* r = render_with_rows(n, {cs::Capture_Type::Smoke, cs::Capture_Type::Render_All});
    r->render.common.blend_mode = cs::Blend_Mode::Straight_Alpha;
    nodes::Node_Render_Row* smoke = r->rows[0].get();
    nodes::Node_Render_Row* all = r->rows[1].get();
    // The Smoke output takes its second channel from the other row's source.
    nodes::node_render_link_channels(&all->src.channels[1], &smoke->dst.channels[1]);
    const std::function<void()> draw = tag_drawer(h, params, n, "#capture_types");
    const auto find = [&](std::string_view text, int nth = 0) { return drawn_text(h, text, nth); };
    h.frame(draw);
    h.frame(draw);
    const kui::Rect type = find("Smoke");
    ASSERT_GE(type.x, 0);
    h.click(type.x + 2, type.y + type.h / 2, draw);
    for (int i = 0; i < 2; i++) h.frame(draw);
    const kui::Rect item = find("Albedo");
    ASSERT_GE(item.x, 0) << "the capture types' list";
    h.click(item.x + 2, item.y + item.h / 2, draw);
    EXPECT_EQ(smoke->src.type, cs::Capture_Type::Albedo);
    EXPECT_EQ(smoke->dst.name, "Albedo");
    ASSERT_EQ(smoke->dst.channels[1].links.size(), 1u);
    EXPECT_EQ(smoke->dst.channels[1].links[0], &all->src.channels[1]) << "the link from the other row stays";
    for (int c : {0, 2}) {
        ASSERT_EQ(smoke->dst.channels[size_t(c)].links.size(), 1u) << c;
        EXPECT_EQ(smoke->dst.channels[size_t(c)].links[0], &smoke->src.channels[size_t(c)]) << c;
    }
    // Render All under straight alpha: the colour button left of "HDR".
    h.frame(draw);
    const kui::Rect hdr = find("HDR");
    ASSERT_GE(hdr.x, 0);
    EXPECT_LT(find("HDR", 1).x, 0) << "Albedo has no HDR toggle";
    const int32_t height = h.ctx->style.size(kui::Size_Id::Height);
    const std::array<double, 3> colour = all->src.background_color;
    const bool hdr_before = all->src.hdr;
    h.click(hdr.x - height / 2 - 4, hdr.y + hdr.h / 2, draw);
    for (int i = 0; i < 3; i++) h.frame(draw);
    EXPECT_TRUE(find("Color Picker").x >= 0) << "the picker opened";
    EXPECT_EQ(all->src.background_color, colour);
    EXPECT_EQ(all->src.hdr, hdr_before);
}

// The expanded table links channels by dragging a line of one side onto a
// line of the other (either way round), a destination keeps one source, a
// double click unlinks a channel, and removing a row leaves the outputs it
// fed without a source.
TEST_F(Tag_Table, ChannelLinesLinkByDragAndUnlinkByDoubleClick) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Render");
    nodes::Node_Render* r = render_with_rows(n, {cs::Capture_Type::Smoke, cs::Capture_Type::Depth});
    r->expanded = true;
    nodes::Node_Render_Row* smoke = r->rows[0].get();
    nodes::Node_Render_Row* depth = r->rows[1].get();
    const std::function<void()> draw = tag_drawer(h, params, n, "#capture_types");
    // The n-th line showing the text, in drawing order (rows top to bottom,
    // a row's source lines before its destination lines).
    const auto find = [&](std::string_view text, int nth = 0) { return drawn_text(h, text, nth); };
    const auto centre = [](const kui::Rect& q) { return std::array<int, 2>{q.x + q.w / 2, q.y + q.h / 2}; };
    const auto drag = [&](std::array<int, 2> a, std::array<int, 2> b) {
        h.move(a[0], a[1]);
        h.frame(draw);
        h.frame(draw);
        h.press(a[0], a[1]);
        h.frame(draw);
        for (int t = 1; t <= 8; t++) {
            h.move(a[0] + (b[0] - a[0]) * t / 8, a[1] + (b[1] - a[1]) * t / 8);
            h.frame(draw);
        }
        h.release(b[0], b[1]);
        h.frame(draw);
        h.frame(draw);
    };
    h.frame(draw);
    h.frame(draw);
    // Lines: Smoke's sources Red Green Blue Luminance, its outputs Red Green
    // Blue; Depth's source Mask, its output Red.
    const kui::Rect smoke_green = find("Green", 0), depth_out_red = find("Red", 2), depth_mask = find("Mask");
    ASSERT_GE(smoke_green.x, 0);
    ASSERT_GE(depth_out_red.x, 0);
    ASSERT_GE(depth_mask.x, 0);
    EXPECT_LT(smoke_green.x, depth_out_red.x);
    nodes::Node_Render_Channel* mask = &depth->src.channels[0];
    nodes::Node_Render_Channel* out = &depth->dst.channels[0];
    ASSERT_EQ(out->links.size(), 1u);
    EXPECT_EQ(out->links[0], mask);

    // Smoke's green source onto Depth's output: the output changes source,
    // and the Mask channel no longer lists it.
    drag(centre(smoke_green), centre(depth_out_red));
    ASSERT_EQ(out->links.size(), 1u);
    EXPECT_EQ(out->links[0], &smoke->src.channels[1]);
    EXPECT_TRUE(mask->links.empty());
    EXPECT_EQ(std::count(smoke->src.channels[1].links.begin(), smoke->src.channels[1].links.end(), out), 1);

    // From the destination side back onto the Mask source.
    drag(centre(find("Red", 2)), centre(find("Mask")));
    ASSERT_EQ(out->links.size(), 1u);
    EXPECT_EQ(out->links[0], mask);
    EXPECT_EQ(std::count(smoke->src.channels[1].links.begin(), smoke->src.channels[1].links.end(), out), 0);

    // A double click on Smoke's blue output unlinks it on both ends.
    nodes::Node_Render_Channel* blue = &smoke->dst.channels[2];
    ASSERT_FALSE(blue->links.empty());
    const std::array<int, 2> b = centre(find("Blue", 1));
    h.click(b[0], b[1], draw);
    h.press(b[0], b[1]);
    h.frame(draw);
    h.release(b[0], b[1]);
    h.frame(draw);
    EXPECT_TRUE(blue->links.empty());
    EXPECT_TRUE(smoke->src.channels[2].links.empty());

    // Smoke's green feeds Depth's output again; removing the Smoke row
    // leaves that output without a source.
    nodes::node_render_link_channels(&smoke->src.channels[1], out);
    nodes::node_render_remove_row(r, smoke);
    ASSERT_EQ(r->rows.size(), 1u);
    EXPECT_TRUE(r->rows[0]->dst.channels[0].links.empty());
    h.frame(draw);
    h.frame(draw);
}

// In a column narrower than the label and the table side by side (a quarter
// of a 1280-pixel window), the table moves under its label and every part of
// it stays inside the column: the channel mode and the delete buttons too.
// Each side is as wide as its widest line needs: "Render Viewport" beside its
// arrow and HDR toggle, the output's name beside the channel mode.
TEST_F(Tag_Table, TheRenderPassTableStaysInsideANarrowPanel) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Render");
    nodes::Node_Render* r = render_with_rows(n, {cs::Capture_Type::Render_Viewport});
    r->expanded = true;
    r->rows[0]->dst.channel_count = 4;  // the channel mode's widest item, "RGBA"
    struct Case {
        int width;
        bool under_label;
    };
    for (const Case c : {Case{600, true}, Case{1200, false}}) {
        const auto draw = [&] {
            h.ctx->lookup.items.clear();
            kui::push_layout(h.ctx.get(), {0, 0, c.width, 2000}, {0, 0});
            kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {}, true);
            cm::ui_parameters_param_tag(h.ctx.get(), &params, n, "#capture_types", 0);
            kui::pop_layout(h.ctx.get());
        };
        h.frame(draw);
        h.frame(draw);
        const kui::Rect mapping = drawn_text(h, "Mapping");
        ASSERT_GE(mapping.x, 0) << c.width;
        for (std::string_view t : {"Source", "Destination", "RGBA", "Render Viewport"}) {
            const kui::Rect q = drawn_text(h, t);
            ASSERT_GE(q.x, 0) << t << " at " << c.width;
            EXPECT_LE(q.x + q.w, c.width) << t << " runs past a column of " << c.width;
        }
        const kui::Rect out_name = drawn_text(h, "Render Viewport", 1);
        ASSERT_GE(out_name.x, 0) << "the output's name at " << c.width;
        EXPECT_LT(out_name.x + out_name.w, drawn_text(h, "RGBA").x) << "the name whole beside the channel mode";
        // The table's header beside the label, or on the line under it.
        EXPECT_EQ(drawn_text(h, "Destination").y > mapping.y, c.under_label) << c.width;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) {
            if (i.type == kui::Lookup_Item_Type::Icon && i.str == "delete") {
                EXPECT_LE(i.rect.x + i.rect.w, c.width) << "the delete button at " << c.width;
            }
        }
        // The pass list shows its longest name whole.
        const kui::Rect add_pass = drawn_text(h, "Add Render Pass");
        ASSERT_GE(add_pass.x, 0);
        h.click(add_pass.x + add_pass.w / 2, add_pass.y + add_pass.h / 2, draw);
        h.frame(draw);
        EXPECT_GE(drawn_text(h, "Emissive + Scattering Shapes").x, 0) << "cut short at " << c.width;
        h.key(kui::Key::Escape, {}, draw);
    }
    kui_renderer::destroy_image(&atlas);
}

// Collapsed, the table draws one curve per pair of linked cells however many
// channels link them; expanded, one per linked channel line.
TEST_F(Tag_Table, CurvesJoinLinkedCellsOncePerPair) {
    kui_test::Text_Harness h;
    graph::Node* n = add("Node_Render");
    nodes::Node_Render* r = render_with_rows(n, {cs::Capture_Type::Smoke});
    ASSERT_EQ(r->rows[0]->dst.channel_count, 3);
    kui::Id state_id = 0;
    const auto draw = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 1200, 2000}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {}, true);
        kui::push_id_ptr(h.ctx.get(), r);
        state_id = kui::get_id(h.ctx.get(), "#export_image_state_object");
        kui::pop_id(h.ctx.get());
        cm::ui_parameters_export_image_capture_types(h.ctx.get(), r);
        kui::pop_layout(h.ctx.get());
    };
    const auto curves = [&] {
        return kui::get_state_object_by_id<cm::Export_Image_State>(h.ctx.get(), state_id).first->links.size();
    };
    struct Case {
        bool expanded;
        size_t curves;
    };
    for (const Case c : {Case{false, 1}, Case{true, 3}}) {
        r->expanded = c.expanded;
        h.frame(draw);
        h.frame(draw);
        EXPECT_EQ(curves(), c.curves) << "expanded " << c.expanded;
    }
}

// Unticking a bone or a mesh in the control lists removes that entry's own pin,
// wherever the node's outputs hold it: pins of bones, meshes and cameras
// interleave in the order they were added.
TEST_F(Tag_Table, UntickingABoneOrAMeshRemovesItsOwnPin) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Import");
    auto* import = graph::node_data<nodes::Node_Import>(n);
    cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    auto sim = std::make_unique<cs::Context>();
    cs::Model model;
    model.uploaded = true;
    cs::Bone bone;
    for (const auto& [id, name] : {std::pair<uint64_t, const char*>{21, "Spine"}, {22, "Neck"}, {23, "Head"}}) {
        bone.id = id;
        bone.name = name;
        model.bones.push_back(bone);
    }
    cs::Mesh mesh;
    for (const auto& [id, name] : {std::pair<uint64_t, const char*>{11, "Body"}, {12, "Hat"}}) {
        mesh.id = id;
        mesh.name = name;
        model.meshes.push_back(mesh);
    }
    sim->sim_ctx.models[0] = &model;
    cs::Asset asset;
    asset.ctx = sim.get();
    asset.model_index = 0;
    import->asset = &asset;
    cm::app().current->assets[n->id] = &asset;
    const std::function<void()> draw = tag_drawer(h, params, n, "#control");
    const auto untick = [&](std::string_view label) {
        h.frame(draw);
        h.frame(draw);
        const kui::Rect r = drawn_text(h, label);
        ASSERT_GE(r.x, 0) << label;
        h.click(r.x + 2, r.y + r.h / 2, draw);
        h.frame(draw);
    };
    const auto labels = [](const std::vector<graph::Output_Pin*>& pins) {
        std::vector<std::string> out;
        for (const graph::Output_Pin* p : pins) out.emplace_back(p->base.info ? p->base.info->label : "");
        return out;
    };
    struct Case {
        std::string_view untick;
        std::vector<std::string> bones, meshes;
    };
    const Case cases[] = {
        {"Neck", {"Spine", "Head"}, {"Body"}},
        {"Body", {"Spine", "Neck", "Head"}, {}},
        {"Spine", {"Neck", "Head"}, {"Body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.untick));
        while (!import->bone_pins.empty()) nodes::node_import_remove_bone_pin(import, import->bone_pins.back());
        while (!import->mesh_pins.empty()) nodes::node_import_remove_mesh_pin(import, import->mesh_pins.back());
        // Ticked in a mixed order, with a camera pin among them.
        nodes::node_import_add_bone_pin(import, 0, "Spine");
        nodes::node_import_add_mesh_pin(import, 0, "Body");
        nodes::node_import_add_camera_pin(import, "Camera");
        nodes::node_import_add_bone_pin(import, 1, "Neck");
        nodes::node_import_add_bone_pin(import, 2, "Head");
        untick(c.untick);
        EXPECT_EQ(labels(import->bone_pins), c.bones);
        EXPECT_EQ(labels(import->mesh_pins), c.meshes);
        EXPECT_EQ(import->bone_indices.size(), c.bones.size());
        EXPECT_EQ(import->mesh_indices.size(), c.meshes.size());
    }
    import->asset = nullptr;
    cm::app().current->assets.clear();
    sim->sim_ctx.models[0] = nullptr;
}

// A mask's checklist lists the model's meshes or bones by the mask's mode
// ("(unnamed)" for a nameless one, skinned meshes marked), every one is
// stored in the mode's map after the first frame, a tick reaches the map, and
// switching modes keeps both maps. A node without an asset shows no list.
// The playback rows name the asset's chosen animation and the frame the
// project's time falls on, each value as its shortest exact text in the
// text colour; before an animation is chosen the tag draws nothing.
TEST_F(Tag_Table, PlaybackInfoShowsTheChosenAnimationsFrameAndLengths) {
    graph::Node* n = add_import_with_new_project();
    auto* import = graph::node_data<nodes::Node_Import>(n);
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    cs::Asset asset;
    cs::Animation walk;
    walk.name = "Walk";
    walk.frame_rate = 24;
    walk.frame_count = 48;
    walk.duration = 2;
    asset.animations = {walk};
    asset.curr_anim_index = -1;
    import->asset = &asset;
    cm::app().current->assets[n->id] = &asset;
    const std::function<void()> draw = tag_drawer(h, params, n, "#playback_info");
    h.frame(draw);
    EXPECT_LT(drawn_text(h, "Frame").x, 0);
    asset.curr_anim_index = 0;
    params.current_time = 0.5;
    h.frame(draw);
    for (const char* label : {"Frame", "Original FPS", "Frame count", "Duration"})
        EXPECT_GE(drawn_text(h, label).x, 0) << label;
    const nodes::Animation_Frames f =
        nodes::get_animation_frames(0.5, import->loop_animation, import->override_fps, float(import->fps),
                                    float(import->frame_offset), float(import->duration_offset), &walk);
    char frame[64];
    const std::string_view frame_text(frame,
                                      size_t(std::to_chars(frame, frame + 64, float(f.a) + f.fraction).ptr - frame));
    for (const std::string_view value :
         {frame_text, std::string_view("24"), std::string_view("48"), std::string_view("2")}) {
        const kui::Rect r = drawn_text(h, value);
        ASSERT_GE(r.x, 0) << value;
        // In the value column, right of the label's.
        EXPECT_GT(r.x, drawn_text(h, "Frame").x + kui::unit_to_pixels(h.ctx.get(), kui::Unit(184))) << value;
    }
    import->asset = nullptr;
    cm::app().current->assets.clear();
}

TEST_F(Tag_Table, ImportMaskListsTheModelsMeshesOrBonesAndStoresTheirTicks) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    graph::Node* n = add("Node_Import");
    auto* import = graph::node_data<nodes::Node_Import>(n);
    cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    auto sim = std::make_unique<cs::Context>();
    cs::Model model;
    model.uploaded = true;
    const auto mesh = [](uint64_t id, std::string name, bool skinned) {
        cs::Mesh m;
        m.id = id;
        m.name = std::move(name);
        m.skinned = skinned;
        return m;
    };
    model.meshes = {mesh(11, "Body", true), mesh(12, "", true), mesh(13, "Hat", false)};
    cs::Bone bone;
    bone.id = 21;
    bone.name = "Spine";
    model.bones = {bone};
    bone.id = 22;
    bone.name = "";
    model.bones.push_back(bone);
    sim->sim_ctx.models[0] = &model;
    cs::Asset asset;
    asset.ctx = sim.get();
    asset.model_index = 0;
    const std::function<void()> draw = tag_drawer(h, params, n, "#mask1");
    const auto find = [&](std::string_view text) { return drawn_text(h, text); };
    // No asset: no list, nothing stored.
    h.frame(draw);
    EXPECT_LT(find("Select All").x, 0);
    EXPECT_TRUE(import->mask_meshes[1].empty());

    import->asset = &asset;
    cm::app().current->assets[n->id] = &asset;
    h.frame(draw);
    h.frame(draw);
    struct Case {
        std::string_view label;
        bool shown;
    };
    for (const Case c : {Case{"Body (skinned)", true}, Case{"(unnamed)", true}, Case{"Hat", true},
                         Case{"(unnamed) (skinned)", false}, Case{"Spine", false}})
        EXPECT_EQ(find(c.label).x >= 0, c.shown) << c.label;
    // The mode has its own row in the tab, before the tag: the tag draws none.
    EXPECT_LT(find("Mode").x, 0);
    EXPECT_EQ(import->mask_meshes[1], (std::map<uint64_t, bool>{{11, false}, {12, false}, {13, false}}));
    EXPECT_TRUE(import->mask_meshes[0].empty());  // other masks untouched

    const kui::Rect hat = find("Hat");
    h.click(hat.x + 2, hat.y + hat.h / 2, draw);
    EXPECT_EQ(import->mask_meshes[1], (std::map<uint64_t, bool>{{11, false}, {12, false}, {13, true}}));

    // Bones: listed by name, stored in the bone map; the mesh ticks stay.
    import->mask_modes[1] = cs::Model_Mask_Mode::Bones;
    h.frame(draw);
    h.frame(draw);
    EXPECT_GE(find("Spine").x, 0);
    EXPECT_GE(find("(unnamed)").x, 0);
    EXPECT_LT(find("Hat").x, 0);
    EXPECT_EQ(import->mask_bones[1], (std::map<uint64_t, bool>{{21, false}, {22, false}}));
    EXPECT_EQ(import->mask_meshes[1].at(13), true);

    import->asset = nullptr;
    cm::app().current->assets.clear();
    sim->sim_ctx.models[0] = nullptr;
}

// The model's world box under a transform: its eight corners placed as the
// simulation places model points.
std::array<std::array<double, 3>, 2> world_box(const nodes::Node_Import_Transform& x, const cs::AABB& b) {
    const nodes::Import_TRS t = nodes::import_transform_to_trs(x);
    std::array<std::array<double, 3>, 2> box{{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}}};
    for (int corner = 0; corner < 8; corner++) {
        base::Vec3_Of<float> p;
        for (int a = 0; a < 3; a++) p[a] = t.scale[a] * ((corner >> a) & 1 ? b.max_extent[a] : b.min_extent[a]);
        const base::Vec3_Of<float> r = base::quat_rotate(t.rotation, p);
        for (int a = 0; a < 3; a++) {
            box[0][a] = std::min(box[0][a], double(r[a] + t.translation[a]));
            box[1][a] = std::max(box[1][a], double(r[a] + t.translation[a]));
        }
    }
    return box;
}

TEST(Import_Fit, TheModelFillsTheDomainAroundTheOriginOrStandsOnItsFloor) {
    // A 2 x 1 x 1 box, off centre in its own space, in a 10 x 10 x 10 domain.
    cs::AABB bounds;
    for (int a = 0; a < 3; a++) bounds.min_extent[a] = 3, bounds.max_extent[a] = a == 0 ? 5 : 4;
    struct Case {
        const char* name;
        std::array<float, 3> zero;  // the world origin in the domain
        std::array<double, 3> rotation;
        std::array<double, 2> box_y;  // the world box's height range
    };
    const Case cases[] = {
        {"origin at the centre", {5, 5, 5}, {0, 0, 0}, {-2.5, 2.5}},
        // The box would reach below the floor: lifted to stand on it.
        {"origin on the floor", {5, 0, 5}, {0, 0, 0}, {0, 5}},
        // Turned upright, the long side is the height: still five times.
        {"turned a quarter about z", {5, 5, 5}, {0, 0, 90}, {-5, 5}},
    };
    for (const Case& c : cases) {
        nodes::Node_Import_Transform x;
        x.rotation = c.rotation;
        x.pivot = {1, 2, 3};
        x.position = {7, 7, 7};
        x.master_scale = cs::Master_Scale::X_100;
        cm::scale_and_center_to_fit(&x, bounds, {0.5f, {20, 20, 20}, c.zero});
        EXPECT_EQ(x.master_scale, cs::Master_Scale::X_1) << c.name;
        EXPECT_NEAR(x.scale, 500, 1e-3) << c.name;
        const auto box = world_box(x, bounds);
        EXPECT_NEAR(box[0][1], c.box_y[0], 1e-4) << c.name;
        EXPECT_NEAR(box[1][1], c.box_y[1], 1e-4) << c.name;
        EXPECT_NEAR(box[0][0] + box[1][0], 0, 1e-4) << c.name << ": centred across";
    }
    // The scale split into a decade and a percentage.
    struct Split {
        float domain;
        cs::Master_Scale master;
        double percent;
    };
    for (const Split& sp : {Split{0.1f, cs::Master_Scale::X_0_01, 500}, Split{2, cs::Master_Scale::X_1, 100}}) {
        nodes::Node_Import_Transform x;
        cm::scale_and_center_to_fit(&x, bounds, {sp.domain / 20, {20, 20, 20}, {0, 0, 0}});
        EXPECT_EQ(x.master_scale, sp.master) << sp.domain;
        EXPECT_NEAR(x.scale, sp.percent, 1e-3) << sp.domain;
    }
}

TEST(Import_Fit, AutoPivotCentresThePivotAndKeepsTheModelInPlace) {
    cs::AABB bounds;
    for (int a = 0; a < 3; a++) bounds.min_extent[a] = 0, bounds.max_extent[a] = float(2 * (a + 1));
    nodes::Node_Import_Transform x;
    x.rotation = {30, -45, 10};
    x.position = {1, 2, 3};
    x.pivot = {0.5, 0, -1};
    x.master_scale = cs::Master_Scale::X_10;
    x.scale = 40;
    const auto before = world_box(x, bounds);
    cm::auto_pivot(&x, bounds);
    EXPECT_EQ(x.pivot, (std::array<double, 3>{-1, -2, -3}));
    const auto after = world_box(x, bounds);
    for (int e = 0; e < 2; e++)
        for (int a = 0; a < 3; a++) EXPECT_NEAR(after[e][a], before[e][a], 1e-4) << e << " " << a;
}

// The vector-field row's file: read through the asset context's FGA reader
// into the node, the same hash for the same file, and a bad or cleared path
// empties the field.
TEST_F(Tag_Table, AVectorFieldFileIsReadIntoTheNodeAndABadOneClearsIt) {
    app_test::Exe_Folder exe;
    exe.up("tag_table_vector_field");
    kts::Context pool;
    ASSERT_TRUE(kts::init(pool, 1));
    kam::Context assets;
    ASSERT_TRUE(kam::init(&assets, &pool, &exe.ctx));
    std::ofstream(exe.path("field.fga")) << "2,1,1\n-1,-2,-3\n1,2,3\n3,4,0\n0,0,0\n";
    std::ofstream(exe.path("broken.fga")) << "2,1\nnot a field\n";
    graph::Node* n = add("Node_Force_Vector_Field");
    auto* vf = graph::node_data<nodes::Node_Force_Vector_Field>(n);
    vf->filename = "exe://field.fga";
    ASSERT_TRUE(cm::read_vector_field_file(&assets, vf));
    EXPECT_EQ(vf->filename, "exe://field.fga");
    EXPECT_EQ(double(vf->num[0]), 2);
    EXPECT_EQ(double(vf->num[1]), 1);
    EXPECT_EQ(vf->min_bounds, (std::array<double, 3>{-1, -2, -3}));
    EXPECT_EQ(vf->max_bounds, (std::array<double, 3>{1, 2, 3}));
    ASSERT_EQ(vf->vectors.size(), 2u);
    EXPECT_EQ(vf->vectors[0][0], 3.0f);
    EXPECT_DOUBLE_EQ(vf->max_magnitude, 5);
    const int64_t hash = vf->vectors_hash;
    EXPECT_NE(hash, 0);
    ASSERT_TRUE(cm::read_vector_field_file(&assets, vf));
    EXPECT_EQ(vf->vectors_hash, hash);
    // A file that cannot be read, a missing one and no file at all clear
    // the field; the statistics then show the warning.
    kui_test::Text_Harness h;
    kui_graph_parameters::Parameters_Context params = tag_params();
    h.ctx->lookup.active = true;
    for (const char* path : {"exe://broken.fga", "exe://missing.fga", ""}) {
        vf->filename = path;
        EXPECT_FALSE(cm::read_vector_field_file(&assets, vf)) << path;
        EXPECT_EQ(vf->filename, "") << path;
        EXPECT_TRUE(vf->vectors.empty()) << path;
        EXPECT_EQ(vf->vectors_hash, 0) << path;
        EXPECT_EQ(double(vf->num[2]), 1) << path;
        EXPECT_EQ(vf->max_bounds, (std::array<double, 3>{0, 0, 0})) << path;
        h.frame(tag_drawer(h, params, n, "#vf_stats"));
        EXPECT_GE(drawn_text(h, "No valid .FGA file loaded.").x, 0) << path;
        EXPECT_LT(drawn_text(h, "Error").x, 0) << path;
        // Loaded again for the next path.
        vf->filename = "exe://field.fga";
        ASSERT_TRUE(cm::read_vector_field_file(&assets, vf));
    }
    kam::fini(&assets);
    kts::fini(pool);
    exe.down();
}

// The colour words of the glyphs drawn with their top left inside r.
std::set<uint32_t> glyph_colors(const kui::Context* ctx, const kui::Rect& r) {
    std::set<uint32_t> out;
    for (const ui_test::Drawn_Primitive& p : ui_test::drawn_primitives(ctx)) {
        const float x = p.f32(0), y = p.f32(4);
        if (p.kind == kui_renderer::Prim_Kind::Rect_Textured && x >= r.x && x < r.x + r.w && y >= r.y - r.h &&
            y < r.y + 2 * r.h)
            out.insert(p.u32(32));
    }
    return out;
}

// The statistics of a loaded field: five rows, the values in the text
// colour beside their labels; with no field, the warning after an empty
// label cell with its divider.
TEST_F(Tag_Table, TheVectorFieldStatisticsShowTheValuesInTheTextColour) {
    graph::Node* n = add("Node_Force_Vector_Field");
    ASSERT_NE(n, nullptr);
    auto* vf = graph::node_data<nodes::Node_Force_Vector_Field>(n);
    nodes::set_vector_field(vf, "exe://field.fga", {2, 1, 1}, {-1, -2, -3}, {1, 2, 3},
                            {nodes::Field_Vector{3, 4, 0, 1}, nodes::Field_Vector{0, 0, 0, 1}});
    kui_test::Text_Harness h;
    kui_graph_parameters::Parameters_Context params = tag_params();
    h.ctx->lookup.active = true;
    h.frame(tag_drawer(h, params, n, "#vf_stats"));
    const uint32_t text = kui_renderer::color_word(h.ctx->style.color(kui::Color_Id::Text));
    ASSERT_NE(text, kui_renderer::color_word(h.ctx->style.color(kui::Color_Id::Text_Dim)));
    const std::pair<const char*, const char*> rows[] = {
        {"Loaded filename", "\"exe://field.fga\""},
        {"Num vectors", "2 x 1 x 1"},
        {"Minimum bounds", "-1.000000 x -2.000000 x -3.000000"},
        {"Maximum bounds", "1.000000 x 2.000000 x 3.000000"},
        {"Maximum magnitude", "5.000000"},
    };
    for (const auto& [label, value] : rows) {
        const kui::Rect l = drawn_text(h, label), v = drawn_text(h, value);
        ASSERT_GE(l.x, 0) << label;
        ASSERT_GE(v.x, 0) << value;
        EXPECT_EQ(l.y, v.y) << value;
        EXPECT_EQ(glyph_colors(h.ctx.get(), v), std::set<uint32_t>{text}) << value;
    }
    const kui::Rect label = drawn_text(h, "Loaded filename"), value = drawn_text(h, "\"exe://field.fga\"");
    vf->filename.clear();
    h.frame(tag_drawer(h, params, n, "#vf_stats"));
    const kui::Rect warning = drawn_text(h, "No valid .FGA file loaded.");
    ASSERT_GE(warning.x, 0);
    EXPECT_EQ(warning.x, value.x);
    EXPECT_EQ(drawn_text(h, "Loaded filename").x, -1);
    // The empty label cell draws its divider: something lies between the
    // label column's start and the warning, on the warning's line.
    bool divider = false;
    for (const ui_test::Drawn_Primitive& p : ui_test::drawn_primitives(h.ctx.get())) {
        const float x = p.f32(0), y = p.f32(4);
        divider |= x >= label.x && x < warning.x && y >= warning.y && y < warning.y + warning.h;
    }
    EXPECT_TRUE(divider);
}

TEST(Modulator_Output, RangesMapBetweenNormalisedBoundsAndValues) {
    struct Case {
        double x, lo, hi, exponent, value;
    };
    const Case cases[] = {
        {0.5, 0, 10, 2, 2.5},
        {1, 0, 10, 2, 10},
        {0, 2, 4, 1, 2},
        {0.25, 2, 4, 1, 2.5},
        // Across zero: zero stays at -lo / (hi - lo).
        {0.25, -1, 3, 1, 0},
        {0, -1, 3, 1, -1},
        {1, -1, 3, 1, 3},
        {0.625, -1, 3, 2, 0.75},
        {0.125, -1, 3, 2, -0.25},
        // Out of range and empty bounds.
        {1.5, 0, 10, 1, 10},
        {-1, 0, 10, 1, 0},
        {0.5, 5, 5, 1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(cm::modulation_value(c.x, c.lo, c.hi, c.exponent), c.value, 1e-12)
            << c.x << " in " << c.lo << ".." << c.hi << " ^" << c.exponent;
        if (c.x >= 0 && c.x <= 1 && c.hi > c.lo) {
            EXPECT_NEAR(cm::modulation_normalized(c.value, c.lo, c.hi, c.exponent), c.x, 1e-12)
                << c.value << " in " << c.lo << ".." << c.hi;
        }
    }
}

// What a modulator drives: one tab button per node (in the node's colour),
// three component rows of a colour, each labelled, with its range and the
// value the parameter holds now, which the row shows and does not edit.
TEST_F(Tag_Table, ModulatorRowsShowTheDrivenValuesUnderTheirNodesTab) {
    graph::Node* osc = add("Node_Oscillator");
    graph::Node* shading = add("Node_Shading");
    ASSERT_TRUE(osc && shading);
    shading->label = "Smoke Look";
    const auto id_of = [&](std::string_view key) {
        for (int64_t id = 0; id < shading->info->parameter_count; id++)
            if (graph::get_parameter_info(shading, id)->key.ends_with(key)) return id;
        ADD_FAILURE() << key;
        return int64_t(-1);
    };
    const int64_t color = id_of("color_dense_smoke"), intensity = id_of("shadowing_intensity");
    for (int64_t id : {color, intensity}) {
        graph::add_parameter_pin(shading, id);
        graph::link_pin(osc->outputs[0], shading->parameter_pins[id]);
    }
    auto* c = static_cast<double*>(graph::get_parameter_pointer(shading, color));
    c[0] = 0.25, c[1] = 0.5, c[2] = 0.75, c[3] = 0.875;
    *static_cast<double*>(graph::get_parameter_pointer(shading, intensity)) = 0.125;
    kui_test::Text_Harness h;
    kui_graph_parameters::Parameters_Context params = tag_params();
    h.ctx->lookup.active = true;
    h.frame(tag_drawer(h, params, osc, "#modulator_output"));
    h.frame(tag_drawer(h, params, osc, "#modulator_output"));
    // The node's tab once, above both parameters.
    EXPECT_GE(drawn_text(h, "Smoke Look").x, 0);
    EXPECT_LT(drawn_text(h, "Smoke Look", 1).x, 0);
    // Three of the colour's four components, with their labels.
    for (std::string_view l : {"R", "G", "B"}) EXPECT_GE(drawn_text(h, l).x, 0) << l;
    EXPECT_LT(drawn_text(h, "A").x, 0);
    // The current values beside the ranges.
    for (std::string_view v : {"0.250000", "0.500000", "0.750000", "0.125000"}) EXPECT_GE(drawn_text(h, v).x, 0) << v;
    EXPECT_LT(drawn_text(h, "0.875000").x, 0);
    // In the node's parameter list, under its Output tab, the same rows.
    const auto list = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 1200, 2000}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(0)}, true);
        kui_graph_parameters::parameters_node(h.ctx.get(), &params, osc);
        kui::pop_layout(h.ctx.get());
    };
    for (int i = 0; i < 3; i++) h.frame(list);
    for (std::string_view t : {"Smoke Look", "R", "0.125000"}) EXPECT_GE(drawn_text(h, t).x, 0) << "list: " << t;
    h.frame(tag_drawer(h, params, osc, "#modulator_output"));
    // The value rows are display-only: a click on one leaves the value.
    const kui::Rect v = drawn_text(h, "0.125000");
    ASSERT_GE(v.x, 0);
    h.click(v.x + v.w / 2, v.y + v.h / 2, tag_drawer(h, params, osc, "#modulator_output"));
    h.frame(tag_drawer(h, params, osc, "#modulator_output"));
    EXPECT_EQ(*static_cast<double*>(graph::get_parameter_pointer(shading, intensity)), 0.125);
    EXPECT_EQ(h.ctx->active_id, 0u);
}

// The components of a modulator's output that something takes: none unlinked,
// one for a single-valued parameter, all for a colour.
TEST_F(Tag_Table, ModulatorOutputComponentsFollowTheDrivenParameters) {
    graph::Node* osc = add("Node_Oscillator");
    graph::Node* shading = add("Node_Shading");
    ASSERT_TRUE(osc && shading);
    const auto id_of = [&](std::string_view key) {
        for (int64_t id = 0; id < shading->info->parameter_count; id++)
            if (graph::get_parameter_info(shading, id)->key.ends_with(key)) return id;
        ADD_FAILURE() << key;
        return int64_t(-1);
    };
    EXPECT_EQ(cm::modulator_component_count(osc), 0);
    const int64_t intensity = id_of("shadowing_intensity"), color = id_of("color_dense_smoke");
    graph::add_parameter_pin(shading, intensity);
    graph::link_pin(osc->outputs[0], shading->parameter_pins[intensity]);
    EXPECT_EQ(cm::modulator_component_count(osc), 1);
    graph::add_parameter_pin(shading, color);
    graph::link_pin(osc->outputs[0], shading->parameter_pins[color]);
    EXPECT_EQ(cm::modulator_component_count(osc), 4);
}

// Resting on the "Signal" label shows what the graphs are.
TEST_F(Tag_Table, TheSignalLabelTellsWhatTheGraphsShow) {
    graph::Node* osc = add("Node_Oscillator");
    ASSERT_NE(osc, nullptr);
    kui_test::Text_Harness h;
    kui_graph_parameters::Parameters_Context params = tag_params();
    h.ctx->lookup.active = true;
    h.ctx->lookup.tooltips = true;
    const auto draw = tag_drawer(h, params, osc, "#modulator_output");
    h.frame(draw);
    const kui::Rect label = drawn_text(h, "Signal");
    ASSERT_GE(label.x, 0);
    const auto tip_shown = [&] {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str.starts_with("Visual representation")) return true;
        return false;
    };
    h.move(label.x + 2, label.y + label.h / 2);
    h.frame(draw);
    EXPECT_FALSE(tip_shown());  // not before the hover delay
    for (int i = 0; i < 8; i++) h.frame(draw, 0.1);
    EXPECT_TRUE(tip_shown());
}

TEST(Noise_Preview, TheNoiseProgramTakesTheModulationsSettingsAndAWrappedTime) {
    nodes::Node_Volume_Modulation m{};
    m.noise_octaves = 5;
    m.noise_lacunarity = 2.5;
    m.noise_gain = 0.4;
    m.noise_speed = 3;
    m.noise_size = 7;
    for (const auto& [seed, hash] : {std::pair{0.0, 0.0}, std::pair{1.0, 24759.0}, std::pair{1.9, 24759.0}}) {
        m.noise_seed = seed;
        EXPECT_EQ(cm::volume_noise_parameters(m, 2)[0], hash) << seed;
    }
    EXPECT_EQ(cm::volume_noise_parameters(m, 2), (std::array<double, 10>{24759, 5, 2.5, 0.4, 1, 0, 3, 7, 2, 0}));
    EXPECT_DOUBLE_EQ(cm::noise_preview_time(1234.5), 234.5);
    EXPECT_DOUBLE_EQ(cm::noise_preview_time(999.5), 999.5);
    EXPECT_DOUBLE_EQ(cm::noise_preview_time(12.25), 12.25);
    EXPECT_DOUBLE_EQ(cm::noise_preview_time(-1234.5), -234.5);
}

// The Shape: Noise and Force: Noise previews pass their node's settings in
// the order their programs read them.
TEST(Noise_Preview, TheShapeAndForcePreviewsTakeTheirNodesSettingsInTheirProgramsOrder) {
    // The same settings on both kinds but for the bias, one value or three.
    const auto settings = [](auto& n) {
        n.scale = 9;
        n.seed = 1.9;
        n.octaves = 4;
        n.lacunarity = 2.5;
        n.gain = 0.4;
        n.amplitude = 1.5;
        n.animation_speed = 3;
    };
    nodes::Node_Shape_Noise shape{};
    settings(shape);
    shape.bias = -0.25;
    EXPECT_EQ(cm::shape_noise_parameters(shape), (std::array<double, 10>{24759, 4, 2.5, 0.4, 1.5, -0.25, 3, 9, 0, 1}));
    nodes::Node_Force_Noise force{};
    settings(force);
    force.bias = {0.1, 0.2, 0.3};
    EXPECT_EQ(cm::force_noise_parameters(force),
              (std::array<double, 10>{24759, 4, 2.5, 0.4, 1.5, 0.1, 0.2, 0.3, 3, 9}));
}

TEST(Tag_Helpers, VoxelCountsAsTheSimulationRunsThem) {
    struct Case {
        std::array<double, 3> dims;
        cs::Upscaler_Setting upscaling;
        const char* text;
    };
    const Case cases[] = {
        {{100, 64.9, 31}, cs::Upscaler_Setting::None, "128 x 64 x 32 = 262144 (0.26 million) voxels"},
        {{128, 128, 128},
         cs::Upscaler_Setting::X2,
         "128 x 128 x 128 with 2x upscaling = 16777216 (16.78 million) voxels"},
        {{10, 33, 0}, cs::Upscaler_Setting::X4, "32 x 64 x 32 with 4x upscaling = 4194304 (4.19 million) voxels"},
    };
    for (const Case& c : cases) EXPECT_EQ(cm::voxel_count_text(c.dims, c.upscaling), c.text);
}

TEST(Tag_Helpers, StepsFramesAndTagReferences) {
    EXPECT_EQ(cm::seconds_to_steps(nullptr, 2.5), 150);
    nodes::Node_Simulation sim{};
    sim.timestep = 30;
    EXPECT_EQ(cm::seconds_to_steps(&sim, 0.25), 8);
    EXPECT_EQ(cm::seconds_to_steps(&sim, -0.25), -8);

    EXPECT_EQ(cm::loop_frame_count_text(60, 120), "61 Frames total");
    EXPECT_EQ(cm::loop_frame_count_text(60, 60), "1 Frame total");

    const auto ref = cm::parse_subgraph_param_tag_ref("#:SUBGRAPH_PARAM_TAG_REF:12");
    EXPECT_TRUE(ref.ok);
    EXPECT_EQ(ref.index, 12);
    for (const char* bad :
         {"#:SUBGRAPH_PARAM_TAG_REF:", "#:SUBGRAPH_PARAM_TAG_REF:1x", "#SUBGRAPH_PARAM_TAG_REF12",
          "#:SUBGRAPH_PARAM_TAG_REF: 12", "#:SUBGRAPH_PARAM_TAG_REF:0x", "#:SUBGRAPH_PARAM_TAG_REF:-"})
        EXPECT_FALSE(cm::parse_subgraph_param_tag_ref(bad).ok) << bad;
    // The integer parser takes a sign and a base prefix; the index is the value's low 16 bits.
    const std::pair<const char*, uint16_t> refs[] = {
        {"+12", 12},   {"012", 12},    {"0x1F", 31},
        {"0b101", 5},  {"0o17", 15},   {"1_000", 1000},
        {"65548", 12}, {"-1", 0xffff}, {"100012", uint16_t(100012 & 0xffff)}};
    for (const auto& [digits, index] : refs) {
        const auto r = cm::parse_subgraph_param_tag_ref(std::string("#:SUBGRAPH_PARAM_TAG_REF:") + digits);
        EXPECT_TRUE(r.ok) << digits;
        EXPECT_EQ(r.index, index) << digits;
    }
    EXPECT_NEAR(cm::attention_pulse(0), 0.35, 1e-12);
}

TEST_F(Tag_Table, RequestedResolutionHashFollowsEveryRequestedValue) {
    graph::Node* n = add("Node_Simulation");
    auto* s = graph::node_data<nodes::Node_Simulation>(n);
    constexpr std::string_view keys[] = {"requested_num_voxels", "requested_voxel_size", "requested_upscaling"};
    EXPECT_EQ(cm::requested_resolution_hash(n, {}), 0xcbf29ce484222325ull);
    const uint64_t h0 = cm::requested_resolution_hash(n, keys);
    const std::function<void()> edits[] = {
        [&] { s->requested_num_voxels[2] = s->requested_num_voxels[2] + 32; },
        [&] { s->requested_voxel_size *= 2; },
        [&] { s->requested_upscaling = cs::Upscaler_Setting::X3; },
    };
    for (const auto& edit : edits) {
        const nodes::Node_Simulation saved = *s;
        edit();
        EXPECT_NE(cm::requested_resolution_hash(n, keys), h0);
        s->requested_num_voxels = saved.requested_num_voxels;
        s->requested_voxel_size = saved.requested_voxel_size;
        s->requested_upscaling = saved.requested_upscaling;
        EXPECT_EQ(cm::requested_resolution_hash(n, keys), h0);
    }
}

TEST_F(Tag_Table, RenderFileNameFollowsTheFileTypesOnlyWhileItIsTheDefault) {
    graph::Node* n = add("Node_Render");
    auto* r = graph::node_data<nodes::Node_Render>(n);
    using T = nodes::Exported_Image_File_Type;
    using E = nodes::EXR_Type;
    r->file_type = T::Png;
    r->exr_type = E::Single_Layer;
    r->filename = "$(project)_$(safename)";
    cm::set_render_file_types(r, T::Exr, E::Single_Layer);
    EXPECT_EQ(r->filename, "$(project)_$(safename)");
    cm::set_render_file_types(r, T::Exr, E::Multi_Layer);
    EXPECT_EQ(r->filename, "$(project)");
    cm::set_render_file_types(r, T::Exr, E::Single_Layer);
    EXPECT_EQ(r->filename, "$(project)_$(safename)");
    r->filename = "shot_$(name)";
    cm::set_render_file_types(r, T::Exr, E::Multi_Part);
    EXPECT_EQ(r->filename, "shot_$(name)");
}

TEST_F(Tag_Table, TemplateListsByModeAndKind) {
    const auto labels = [](const std::vector<kui::Textbox_Template>& list) {
        std::set<std::string> out;
        for (const auto& t : list) out.insert(std::string(t.label));
        return out;
    };
    graph::Node* n = add("Node_Render");
    auto* r = graph::node_data<nodes::Node_Render>(n);
    std::vector<std::string> store;
    r->export_mode = nodes::Export_Image_Mode::Flipbook;
    r->sizes.flipbook_col_row = {4.4, 2.6};
    auto flipbook = cm::export_filename_templates(n, store);
    EXPECT_TRUE(labels(flipbook).count("$(colrow)"));
    EXPECT_FALSE(labels(flipbook).count("####a"));
    for (const auto& t : flipbook)
        if (t.label == "$(colrow)") {
            EXPECT_EQ(t.detail, "4x3");
        }
    r->export_mode = nodes::Export_Image_Mode::Sequence;
    auto sequence = cm::export_filename_templates(n, store);
    EXPECT_FALSE(labels(sequence).count("$(colrow)"));
    EXPECT_TRUE(labels(sequence).count("#######d"));
    EXPECT_TRUE(labels(sequence).count("$(safename)"));
    r->file_type = nodes::Exported_Image_File_Type::Exr;
    r->exr_type = nodes::EXR_Type::Multi_Layer;
    EXPECT_FALSE(labels(cm::export_filename_templates(n, store)).count("$(name)"));

    graph::Node* vdb = add("Node_Export_VDB");
    const auto vdb_labels = labels(cm::export_filename_templates(vdb, store));
    EXPECT_TRUE(vdb_labels.count("####a"));
    EXPECT_FALSE(vdb_labels.count("$(name)"));
    EXPECT_FALSE(vdb_labels.count("$(colrow)"));
}

TEST_F(Tag_Table, ExampleNamesOfTheExporters) {
    graph::Node* vdb = add("Node_Export_VDB");
    auto* v = graph::node_data<nodes::Node_Export_VDB>(vdb);
    v->directory = "/tmp/out";
    v->filename = "smoke_####";
    v->numbering_offset = 10;
    EXPECT_EQ(cm::export_example_filename(vdb), "smoke_0011.vdb");
    // The folder "Open Folder" shows: the directory of frame 0's file, a
    // mount's root staying the mount's root.
    app_test::Exe_Folder exe;
    exe.up("tag_table_export_folder");
    kio::Context* const kio_before = cm::app().kio;
    cm::app().kio = &exe.ctx;
    const std::string root = exe.dir.string();
    const std::pair<std::string, std::string> folders[] = {
        {"/tmp/out", "/tmp/out"}, {"exe://", root}, {"exe://renders/a", root + "/renders/a"}};
    for (const auto& [directory, folder] : folders) {
        v->directory = directory;
        EXPECT_EQ(cm::export_folder_path(vdb), folder) << directory;
    }
    cm::app().kio = kio_before;
    exe.down();
    v->directory = "/tmp/out";

    graph::Node* particles = add("Node_Export_Particles");
    auto* p = graph::node_data<nodes::Node_Export_Particles>(particles);
    p->directory = "/tmp/out";
    p->filename = "sparks";
    p->single_file = true;
    EXPECT_EQ(cm::export_example_filename(particles).find_first_of("0123456789"), std::string::npos)
        << cm::export_example_filename(particles);
    p->filename.clear();
    EXPECT_EQ(cm::export_example_filename(particles), "");

    graph::Node* render = add("Node_Render");
    auto* r = graph::node_data<nodes::Node_Render>(render);
    while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.front().get());
    r->filename = "frame";
    EXPECT_EQ(cm::export_example_filename(render), "");  // no rows, no example
}

TEST(Tag_Helpers, HistogramAxesByBinWidth) {
    struct Case {
        double bin_width;
        double tick;  // value units between ticks
        int64_t period;
    };
    const Case cases[] = {{0.01, 0.1, 5}, {100, 1000, 5}, {0.03, 0.2, 3}, {0.07, 0.5, 4}, {1, 10, 5}};
    for (const Case& c : cases) {
        const cm::Histogram_Axis a = cm::histogram_axis(c.bin_width);
        EXPECT_NEAR(a.unit * a.step, c.tick, 1e-9) << c.bin_width;
        EXPECT_EQ(a.label_period, c.period) << c.bin_width;
    }
    struct Label {
        double value;
        const char* text;
    };
    const Label labels[] = {{0, "0.000"}, {0.5, "0.500"}, {5000, "5.0K"}, {250, "250"}, {12.5, "12.5"}, {2, "2.00"}};
    for (const Label& l : labels) EXPECT_EQ(cm::histogram_axis_label(l.value), l.text);
}

TEST(Tag_Helpers, FlipbookPictureKeepsTheSheetsAspect) {
    EXPECT_EQ(cm::flipbook_picture_size(2048, 1024), (std::array<int32_t, 2>{300, 150}));
    EXPECT_EQ(cm::flipbook_picture_size(256, 4096), (std::array<int32_t, 2>{30, 300}));
    EXPECT_EQ(cm::flipbook_picture_size(1024, 1024), (std::array<int32_t, 2>{300, 300}));
}

TEST(Tag_Helpers, FoldersHandedToTheFileBrowserAreAbsoluteAndClean) {
    EXPECT_EQ(cm::absolute_folder("/tmp//a/./b/../c"), "/tmp/a/c");
    const std::string rel = cm::absolute_folder("");
    ASSERT_FALSE(rel.empty());
    EXPECT_EQ(rel[0], '/');
}

// The learn buttons of a three-channel MIDI node: the waiting channel reads
// "Waiting For MIDI..." and a press on it stops waiting; a press on another
// channel moves the wait there. A single-channel node has one button.
TEST_F(Tag_Table, MidiLearnButtonsNameTheirChannelsAndTheWait) {
    graph::Node* n = add("Node_Midi");
    ASSERT_NE(n, nullptr);
    auto* midi = graph::node_data<cm::Node_Midi>(n);
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    const auto draw = tag_drawer(h, params, n, "#midi_learn_buttons");
    const auto texts = [&] {
        h.frame(draw);
        std::vector<std::string> out;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && (i.str.starts_with("MIDI Learn") || i.str.starts_with("Wait")))
                out.push_back(i.str);
        return out;
    };
    using V = std::vector<std::string>;
    midi->node_width = graph::Midi_Control_Width::Triple_Channel;
    midi->pending_midi_learn_idx = -1;
    EXPECT_EQ(texts(), (V{"MIDI Learn 1", "MIDI Learn 2", "MIDI Learn 3"}));
    EXPECT_GE(drawn_text(h, "MIDI learn").x, 0);  // the row's label
    midi->pending_midi_learn_idx = 1;
    EXPECT_EQ(texts(), (V{"MIDI Learn 1", "Waiting For MIDI...", "MIDI Learn 3"}));
    const auto press = [&](std::string_view text) {
        h.frame(draw);
        const kui::Rect r = drawn_text(h, text);
        ASSERT_GE(r.x, 0) << text;
        h.click(r.x + r.w / 2, r.y + r.h / 2, draw);
    };
    press("MIDI Learn 3");
    EXPECT_EQ(midi->pending_midi_learn_idx, 2);
    EXPECT_EQ(texts(), (V{"MIDI Learn 1", "MIDI Learn 2", "Waiting For MIDI..."}));
    press("Waiting For MIDI...");
    EXPECT_EQ(midi->pending_midi_learn_idx, -1);
    midi->node_width = graph::Midi_Control_Width::Single_Channel;
    EXPECT_EQ(texts(), V{"MIDI Learn"});
    press("MIDI Learn");
    EXPECT_EQ(midi->pending_midi_learn_idx, 1);
    EXPECT_EQ(texts(), V{"Waiting For MIDI..."});
}

// With MIDI off in the preferences the warning shows its icon and a button
// that opens them; with it on, nothing is drawn.
TEST_F(Tag_Table, TheMidiWarningOpensThePreferences) {
    graph::Node* n = add("Node_Midi");
    ASSERT_NE(n, nullptr);
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    h.ctx->lookup.active = true;
    kui_graph_parameters::Parameters_Context params = tag_params();
    const auto draw = tag_drawer(h, params, n, "#no_midi_warning");
    params.midi_support = false;
    h.frame(draw);
    h.frame(draw);
    // The test font is wider than the window's: the fixed columns may shorten the texts.
    const auto shown = [&](std::string_view text) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) {
            std::string_view s = i.str;
            if (s.ends_with("...") && s.size() > 8) s.remove_suffix(3);
            if (i.type == kui::Lookup_Item_Type::Text && text.starts_with(s) && !s.empty()) return i.rect;
        }
        return kui::Rect{-1, -1, 0, 0};
    };
    EXPECT_GE(shown(" MIDI needs to be enabled in preferences").x, 0);
    bool icon = false;
    for (const kui::Lookup_Item& i : h.ctx->lookup.items)
        icon |= i.type == kui::Lookup_Item_Type::Icon && i.str == "attention_color";
    EXPECT_TRUE(icon);
    const kui::Rect b = shown("Open Preferences");
    ASSERT_GE(b.x, 0);
    h.click(b.x + b.w / 2, b.y + b.h / 2, draw);
    EXPECT_TRUE(kui::command_triggered(h.ctx.get(), "open-preferences"));
    params.midi_support = true;
    h.frame(draw);
    EXPECT_LT(shown("Open Preferences").x, 0);
    EXPECT_LT(shown(" MIDI needs to be enabled in preferences").x, 0);
    kui_renderer::destroy_image(&atlas);
}

// The envelope preview of attack 1, decay 1, sustain 0.5, release 1 and no
// slope: 3.5 seconds, a straight rise to 1 at 1 s, a fall to 0.5 at 2 s, the
// sustain held half a second, a fall towards 0 at 3.5 s. Slopes bend the
// segments; a short envelope is spread over 3 s.
TEST(Envelope_Preview, SamplesFollowTheSegmentsAndTheirSlopes) {
    graph::Node_Adsr e{};
    e.attack = e.decay = e.release = 1;
    e.sustain = 0.5;
    double total = 0;
    std::pmr::vector<double> v = cm::envelope_preview_samples(e, &total, std::pmr::get_default_resource());
    ASSERT_EQ(v.size(), 512u);
    EXPECT_DOUBLE_EQ(total, 3.5);
    const double dt = 3.5 / 512;
    const auto at = [&](double seconds) { return (v[size_t(seconds / dt)] + 1) / 2; };
    EXPECT_DOUBLE_EQ(v[0], -1);
    EXPECT_NEAR(at(0.5), 0.5, 2 * dt);
    EXPECT_NEAR(at(1.5), 0.75, 2 * dt);
    EXPECT_NEAR(at(2.25), 0.5, 1e-12);
    EXPECT_NEAR(at(3.0), 0.25, 3 * dt);
    EXPECT_DOUBLE_EQ(*std::max_element(v.begin(), v.end()), 1.0);
    EXPECT_EQ(std::count(v.begin(), v.end(), 0.0), 75);  // the sustain's half second
    EXPECT_NEAR((v.back() + 1) / 2, 0, 3 * dt);
    // A positive attack slope bends the rise below the straight line, a
    // positive decay slope the fall above it.
    e.slopes = {1, 1, 0};
    v = cm::envelope_preview_samples(e, &total, std::pmr::get_default_resource());
    EXPECT_NEAR(at(0.5), 0.25, 2 * dt);
    EXPECT_GT(at(1.5), 0.75 + 0.05);
    e = {};
    e.attack = e.decay = e.release = 0.1;
    e.sustain = 1;
    cm::envelope_preview_samples(e, &total, std::pmr::get_default_resource());
    EXPECT_DOUBLE_EQ(total, 3);
}

TEST(Envelope_Preview, ThePlayheadCountsTheStatesBeforeAndTheHold) {
    using S = graph::Node_Adsr_State;
    graph::Node_Adsr e{};
    e.attack = 1;
    e.decay = 2;
    e.elapsed = 0.25;
    struct Case {
        S state;
        double expected;
    };
    for (const Case& c : {Case{S::None, -1}, Case{S::Attack, 0.25}, Case{S::Decay, 1.25}, Case{S::Sustain, 3.25},
                          Case{S::Release, 3.75}}) {
        e.state = c.state;
        EXPECT_DOUBLE_EQ(cm::envelope_preview_playhead(e), c.expected) << int(c.state);
    }
}

TEST(Color_Preview, TheSelectorsColourAsBytesAlphaKept) {
    EXPECT_EQ(cm::color_preview_color({1, 0.5, 0.25, 0.5}), (kui_renderer::Color{255, 127, 63, 127}));
    EXPECT_EQ(cm::color_preview_color({0, 0, 0, 0}), (kui_renderer::Color{0, 0, 0, 0}));
}

}  // namespace
