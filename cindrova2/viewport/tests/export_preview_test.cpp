// The Export tab's playback, channel buttons, image placement and reload
// key, and the steps it lists for a Render node whose export cannot be shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "base/allocator.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/simulator_setup/simulator_setup_hints.h"
#include "cindrova2/viewport/viewport.h"
#include "cindrova2/viewport/export_preview.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/icons.h"
#include "kui/layout.h"
#include "kui/shortcuts.h"
#include "kui/tests/text_fixture.h"

namespace {

namespace cm = cindrova2;

TEST(Export_Preview, PlaybackAdvancesByTheElapsedTime) {
    struct Case {
        const char* name;
        bool skip_frames, loop;
        int64_t frame, count;
        double stall;
        int64_t frame_after;
        double countdown_after;
        bool playing_after;
    };
    const Case cases[] = {
        // 10 fps: a 0.25 s stall catches up three frames, 0.05 s left.
        {"skip frames catches up", true, true, 2, 16, 0.25, 5, 0.05, true},
        {"without skipping one frame a draw", false, true, 2, 16, 0.25, 3, 0.0, true},
        {"the end wraps with loop", true, true, 15, 16, 0.05, 0, 0.05, true},
        {"without loop and skipping it stops on frame 0", false, false, 15, 16, 0.05, 0, 0.05, false},
    };
    for (const Case& c : cases) {
        cm::Export_Preview_State s;
        s.fps = 10;
        s.playing = true;
        s.skip_frames = c.skip_frames;
        s.loop = c.loop;
        s.frame = c.frame;
        s.countdown = 0;
        s.last_time = 100;
        EXPECT_TRUE(cm::export_preview_advance(&s, 100 + c.stall, c.count)) << c.name;
        EXPECT_EQ(s.frame, c.frame_after) << c.name;
        EXPECT_NEAR(s.countdown, c.countdown_after, 1e-9) << c.name;
        EXPECT_EQ(s.playing, c.playing_after) << c.name;
        EXPECT_EQ(s.last_time, 100 + c.stall) << c.name;
    }
    // The first draw only takes the time; a paused one does not move.
    cm::Export_Preview_State s;
    s.playing = true;
    EXPECT_TRUE(cm::export_preview_advance(&s, 50, 16));
    EXPECT_EQ(s.last_time, 50);
    s.playing = false;
    EXPECT_FALSE(cm::export_preview_advance(&s, 60, 16));
    EXPECT_EQ(s.last_time, 60);
}

TEST(Export_Preview, ChannelButtonsAndTheProgramsChannelPicks) {
    using cm::CHANNEL_A, cm::CHANNEL_B, cm::CHANNEL_G, cm::CHANNEL_R;
    EXPECT_EQ(cm::export_preview_channel_click(15, CHANNEL_R, false), CHANNEL_R);
    EXPECT_EQ(cm::export_preview_channel_click(CHANNEL_R, CHANNEL_R, false), 15u);
    EXPECT_EQ(cm::export_preview_channel_click(CHANNEL_R, CHANNEL_G, true), CHANNEL_R | CHANNEL_G);
    EXPECT_EQ(cm::export_preview_channel_click(CHANNEL_R | CHANNEL_G, CHANNEL_R, true), CHANNEL_G);
    EXPECT_EQ(cm::export_preview_channels(15), (std::array<int32_t, 4>{0, 1, 2, 3}));
    EXPECT_EQ(cm::export_preview_channels(CHANNEL_G), (std::array<int32_t, 4>{1, 1, 1, -1}));
    EXPECT_EQ(cm::export_preview_channels(CHANNEL_A), (std::array<int32_t, 4>{3, 3, 3, -1}));
    EXPECT_EQ(cm::export_preview_channels(CHANNEL_R | CHANNEL_B), (std::array<int32_t, 4>{0, -1, 2, -1}));
}

TEST(Export_Preview, TheImageIsShrunkToFitNeverEnlargedAndCentred) {
    const kui::Rect area{10, 20, 400, 300};
    struct Case {
        bool fit;
        double percent;
        std::array<int32_t, 2> image;
        kui::Rect expected;
    };
    const Case cases[] = {
        {true, 100, {200, 100}, {10, 70, 400, 200}},     // scaled up to the width
        {false, 100, {200, 100}, {110, 120, 200, 100}},  // as it is, centred
        {false, 50, {200, 100}, {160, 145, 100, 50}},
        {false, 400, {200, 100}, {10, 70, 400, 200}},  // too large: shrunk, aspect kept
        {false, 100, {0, 100}, {10, 20, 0, 0}},
    };
    for (const Case& c : cases) {
        const kui::Rect r = cm::export_preview_fit(c.fit, c.percent, c.image, area);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}

TEST(Export_Preview, AFinishedExportChangesTheReloadKey) {
    EXPECT_NE(cm::export_preview_key("/out/a_00001.png", 10.0), cm::export_preview_key("/out/a_00001.png", 12.5));
    EXPECT_NE(cm::export_preview_key("/out/a_00001.png", 10.0), cm::export_preview_key("/out/a_00002.png", 10.0));
    EXPECT_EQ(cm::export_preview_key("/out/a_00001.png", 10.0), cm::export_preview_key("/out/a_00001.png", 10.0));
}

struct Export_Steps : app_test::App_Test {
    app_test::Exe_Folder exe;
    void SetUp() override {
        App_Test::SetUp();
        exe.up("export_preview_test");
        cm::app().kio = &exe.ctx;
        cm::new_project(true);
    }
    void TearDown() override {
        App_Test::TearDown();
        cm::app().kio = nullptr;
        exe.down();
    }
    // The default project's Render node, writing a sequence of "shot_#####"
    // into the test's folder; null when the project has none or no row.
    nodes::Node_Render* sequence_node() {
        nodes::Node_Render* r = cm::export_preview_node(cm::app().current->graph);
        if (!r || r->rows.empty()) return nullptr;
        r->directory = exe.dir.string();
        r->filename = "shot_#####";
        r->export_mode = nodes::Export_Image_Mode::Sequence;
        return r;
    }
};

TEST_F(Export_Steps, TheStepsSayWhatIsMissingUntilTheFirstFileExists) {
    nodes::Node_Render* r = sequence_node();
    ASSERT_NE(r, nullptr);
    // The default project's first row is linked: the export has to run.
    EXPECT_EQ(cm::export_preview_steps(r), std::vector<std::string>{"Click the Export Now button on the Render node"});
    std::ofstream(exe.path("shot_00000.png")) << "x";
    EXPECT_TRUE(cm::export_preview_steps(r).empty());
    r->directory.clear();
    EXPECT_EQ(cm::export_preview_steps(r).front(), "Set a directory on the Render node");
    r->directory = exe.dir.string();
    while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.front().get());
    EXPECT_EQ(cm::export_preview_steps(r), std::vector<std::string>{"Add render pass on Render node"});
}

// The transport line under a shown export: the frames on a ruler with their
// numbers, and the play button's tooltip naming the command and its key.
// The row picker names each row by its destination, an unnamed one by
// nothing.
TEST_F(Export_Steps, TheTransportLineRulesTheFramesAndThePlayButtonShowsItsShortcut) {
    nodes::Node_Render* r = sequence_node();
    ASSERT_NE(r, nullptr);
    r->unbounded_num_frames = 20;
    std::ofstream(exe.path("shot_00000.png")) << "x";
    ASSERT_TRUE(cm::export_preview_steps(r).empty());
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    kui::add_shortcut(&h.ctx->io.shortcuts, "Space", "pause");
    h.ctx->lookup.active = true;
    h.ctx->lookup.tooltips = true;
    cm::Export_Preview_State state;
    const auto body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 30, 780, 500}, {0, 0});
        cm::ui_export_preview(h.ctx.get(), {0, 0, 780, 30}, &state);
        kui::pop_layout(h.ctx.get());
    };
    const auto find = [&](kui::Lookup_Item_Type type, std::string_view str) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == type && i.str == str) return i.rect;
        return kui::Rect{-1, -1, 0, 0};
    };
    h.frame(body);
    h.frame(body);
    using T = kui::Lookup_Item_Type;
    // Twenty frames over the ruler: every fifth numbered, left to right, on
    // the transport line below the image.
    const kui::Rect play = find(T::Icon, "play_timeline");
    ASSERT_GE(play.x, 0);
    int32_t last_x = -1;
    for (std::string_view label : {"0", "5", "10", "15"}) {
        const kui::Rect at = find(T::Text, label);
        EXPECT_GT(at.x, last_x) << label;
        EXPECT_NEAR(at.y + at.h / 2, play.y + play.h / 2, play.h) << label;
        last_x = at.x;
    }
    // A press just right of the tick of frame 10 shows frame 10.
    const kui::Rect ten = find(T::Text, "10");
    h.click(ten.x + ten.w / 2 + 1, play.y + play.h / 2, body);
    EXPECT_EQ(state.frame, 10);
    // The play button's tooltip: the command's label and its key.
    h.move(play.x + play.w / 2, play.y + play.h / 2);
    for (int i = 0; i < 8; i++) h.frame(body, 0.2);
    EXPECT_GE(find(T::Text, "Pause").x, 0);
    EXPECT_GE(find(T::Text, "Space").x, 0);
    // An unnamed destination gives an unnamed row in the picker.
    r->rows[0]->dst.name.clear();
    h.move(0, 700);
    h.frame(body);
    EXPECT_LT(find(T::Text, "Row 1").x, 0);
    kui_renderer::destroy_image(&atlas);
}

// The header's channel buttons stay whole on it down to the header of the
// smallest window: the check box gives up its caption first, then the zoom
// stepper narrows and at last is left out.
TEST_F(Export_Steps, TheChannelButtonsStayOnANarrowHeader) {
    nodes::Node_Render* r = sequence_node();
    ASSERT_NE(r, nullptr);
    std::ofstream(exe.path("shot_00000.png")) << "x";
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    struct Case {
        int32_t width;
        bool caption, stepper;
    };
    for (const Case c :
         {Case{780, true, true}, Case{300, true, true}, Case{230, false, true}, Case{190, false, false}}) {
        cm::Export_Preview_State state;
        const auto body = [&] {
            h.ctx->lookup.items.clear();
            kui::push_layout(h.ctx.get(), {0, 30, 780, 500}, {0, 0});
            cm::ui_export_preview(h.ctx.get(), {0, 0, c.width, 30}, &state);
            kui::pop_layout(h.ctx.get());
        };
        h.frame(body);
        h.frame(body);
        const auto find = [&](std::string_view str) {
            for (const kui::Lookup_Item& i : h.ctx->lookup.items)
                if (i.type == kui::Lookup_Item_Type::Text && i.str == str && i.rect.y < 30) return i.rect;
            return kui::Rect{-1, -1, 0, 0};
        };
        int32_t last = -1;
        for (std::string_view ch : {"R", "G", "B", "A"}) {
            const kui::Rect at = find(ch);
            EXPECT_GT(at.x, last) << ch << " at " << c.width;
            EXPECT_LE(at.x + at.w, c.width) << ch << " at " << c.width;
            last = at.x;
        }
        EXPECT_EQ(find("Scale to Fit").x >= 0, c.caption) << c.width;
        EXPECT_EQ(find("100%").x >= 0, c.stepper) << "the zoom value at " << c.width;
    }
}

// With two Render nodes and neither active, the tab lists both as buttons
// with the kind's small icon; a click on one makes it the active node, in
// front of the others, and the tab then previews it.
TEST_F(Export_Steps, AClickOnAListedRenderNodeChoosesItForThePreview) {
    graph::Context* g = cm::app().current->graph;
    *cm::app().graphs.ui_nodes = cm::init_ui_node_registry(&app_test::registry());
    graph::Node* first = graph::find_single_render_node(g);
    ASSERT_NE(first, nullptr);
    graph::Node* second = graph::new_node(&app_test::registry(), app_test::kind("Node_Render"));
    graph::add_node_without_selecting(g, second);
    first->label = "Beauty";
    second->label = "Masks";
    g->active_node_id = 0;
    ASSERT_EQ(cm::export_preview_node(g), nullptr);
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    h.ctx->lookup.active = true;
    cm::Export_Preview_State state;
    const auto body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 30, 900, 600}, {0, 0});
        cm::ui_export_preview(h.ctx.get(), {0, 0, 900, 30}, &state);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(body);
    h.frame(body);
    const auto text_rect = [&](std::string_view text) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == text) return i.rect;
        return kui::Rect{-1, -1, 0, 0};
    };
    const auto icon_count = [&](std::string_view icon) {
        int n = 0;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            n += i.type == kui::Lookup_Item_Type::Icon && i.str == icon;
        return n;
    };
    EXPECT_GE(text_rect("Select an Render node to show the preview of:").x, 0);
    const std::string icon = std::string(cm::node_icon(cm::app().graphs.ui_nodes.get(), second)) + "_small";
    EXPECT_EQ(icon_count(icon), 2) << icon;
    EXPECT_EQ(icon_count("empty_export_view"), 1);
    const kui::Rect beauty = text_rect("Beauty");
    ASSERT_GE(beauty.x, 0);
    ASSERT_GE(text_rect("Masks").x, 0);
    const int64_t top = g->top_z_index;
    ASSERT_LT(first->z_index, top);
    h.click(beauty.x + beauty.w / 2, beauty.y + beauty.h / 2, body);
    h.frame(body);
    EXPECT_EQ(g->active_node_id, first->id);
    EXPECT_EQ(first->z_index, top + 1);
    EXPECT_EQ(cm::export_preview_node(g), graph::node_data<nodes::Node_Render>(first));
    // The list is gone: the chosen node's steps show instead.
    EXPECT_LT(text_rect("Select an Render node to show the preview of:").x, 0);
    kui_renderer::destroy_image(&atlas);
}

// The set-up hints in place of a preview: the robot picture, the heading in
// the singular for one missing step and in the plural for several, and each
// step after the attention icon.
TEST_F(Export_Steps, TheSetupHintsHeadingCountsTheSteps) {
    graph::Context* g = cm::app().current->graph;
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    h.ctx->lookup.active = true;
    bool shown = false;
    const auto body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 900, 600}, {0, 0});
        kui::layout_push_rect(h.ctx.get(), {0, 0, 900, 600});
        shown = cm::ui_graph_setup_hints(h.ctx.get());
        kui::pop_layout(h.ctx.get());
    };
    const auto count = [&](kui::Lookup_Item_Type type, std::string_view s) {
        int n = 0;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) n += i.type == type && i.str == s;
        return n;
    };
    using T = kui::Lookup_Item_Type;
    h.frame(body);
    EXPECT_FALSE(shown);  // the default project is complete
    EXPECT_EQ(count(T::Icon, "poor_robot"), 0);
    // Without its lights the shading is the one step missing.
    graph::Node* shading = graph::find_single_shading_node(g);
    ASSERT_NE(shading, nullptr);
    for (graph::Input_Pin* pin : shading->inputs)
        if (pin->base.info && pin->base.info->label == "Lights") graph::unlink_pin(pin);
    ASSERT_EQ(cm::get_graph_setup_hints(g, true, &base::temp_arena()).size(), 1u);
    h.frame(body);
    EXPECT_TRUE(shown);
    EXPECT_EQ(count(T::Icon, "poor_robot"), 1);
    EXPECT_EQ(count(T::Text, "For the simulation to render the following step needs to be taken:"), 1);
    EXPECT_EQ(count(T::Text, "Connect a lighting node to the \"Shading\" node"), 1);
    EXPECT_EQ(count(T::Icon, "attention_color"), 1);
    for (graph::Node* n : std::vector<graph::Node*>(g->nodes)) {
        g->nodes.erase(std::find(g->nodes.begin(), g->nodes.end(), n));
        graph::delete_node(n);
    }
    const size_t steps = cm::get_graph_setup_hints(g, true, &base::temp_arena()).size();
    ASSERT_GT(steps, 1u);
    h.frame(body);
    EXPECT_EQ(count(T::Text, "For the simulation to render the following steps needs to be taken:"), 1);
    EXPECT_EQ(count(T::Icon, "attention_color"), int(steps));
    kui_renderer::destroy_image(&atlas);
}

}  // namespace
