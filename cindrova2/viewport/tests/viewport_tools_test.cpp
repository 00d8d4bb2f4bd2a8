// What lies over the viewport image: the manipulator commands by the active
// node's kind, hiding and showing the manipulators, and the render settings
// window's controls.
#include "cindrova2/viewport/viewport_tools.h"
#include "cindrova2/viewport/viewport.h"

#include <gtest/gtest.h>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_fixture.h"
#include "base/allocator.h"
#include "cindrova2/simulator_setup/simulator_setup_hints.h"
#include "graph/graph.h"
#include "kui/io.h"
#include "kui/layout.h"
#include "kui/windows.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

using app_test::registry;
using Mode = overlay::Manip_Mode;

struct Tools : app_test::App_Test {
    cm::Project* p = nullptr;
    std::unique_ptr<kui_test::Harness> h;
    void SetUp() override {
        App_Test::SetUp();
        *cm::app().config.store = cm::Preference_Store{};
        cm::saved_manipulator_mode() = 0;
        overlay::context().manip_mode = Mode::Move;
        overlay::resize_manips(&overlay::context().manips, 0);
        p = cm::new_project_with_graph(graph::new_context(&registry()));
        cm::app().current = p;
        h = std::make_unique<kui_test::Harness>(kui::default_style(), true);
    }
    void TearDown() override {
        h.reset();
        App_Test::TearDown();
    }
    graph::Node* add(std::string_view kind) {
        graph::Node* n = graph::new_node(&registry(), app_test::kind(kind));
        EXPECT_NE(n, nullptr) << kind;
        graph::add_node_without_selecting(p->graph, n);
        return n;
    }
    void perform(std::string_view command) {
        h->frame([&] {
            kui::perform_shortcut(h->ctx.get(), command);
            cm::viewport_manipulator_commands(h->ctx.get());
        });
    }
};

TEST_F(Tools, ManipulatorCommandsFollowTheActiveNodesKind) {
    struct Case {
        const char* kind;   // the active node; null: none
        Mode before;
        const char* command;
        Mode after;
    } cases[] = {
        {"Node_Light_Point", Mode::Scale, "switch-to-manipulator-move", Mode::Move},
        {"Node_Light_Point", Mode::Move, "switch-to-manipulator-rotate", Mode::Move},
        {"Node_Light_Ambient", Mode::Move, "switch-to-manipulator-rotate", Mode::Move},
        {"Node_Force_Point", Mode::Move, "switch-to-manipulator-rotate", Mode::Move},
        {"Node_Force_Vorticles", Mode::Move, "switch-to-manipulator-rotate", Mode::Move},
        {"Node_Light_Spot", Mode::Move, "switch-to-manipulator-rotate", Mode::Rotate},
        {"Node_Camera", Mode::Move, "switch-to-manipulator-rotate", Mode::Rotate},
        {"Node_Light_Spot", Mode::Move, "switch-to-manipulator-scale", Mode::Move},
        {"Node_Force_Noise", Mode::Move, "switch-to-manipulator-scale", Mode::Scale},
        {"Node_Shape_Primitive", Mode::Rotate, "switch-to-manipulator-scale", Mode::Scale},
        {"Node_Shading", Mode::Rotate, "switch-to-manipulator-move", Mode::Rotate},
        {nullptr, Mode::Rotate, "switch-to-manipulator-move", Mode::Rotate},
        // A switch while hidden replaces Hidden.
        {"Node_Force_Noise", Mode::Hidden, "switch-to-manipulator-scale", Mode::Scale},
    };
    for (const Case& c : cases) {
        p->graph->active_node_id = c.kind ? add(c.kind)->id : 0;
        overlay::context().manip_mode = c.before;
        perform(c.command);
        EXPECT_EQ(overlay::context().manip_mode, c.after) << (c.kind ? c.kind : "none") << " " << c.command;
    }
}

// A two-point light's gizmo that moves the light's target cannot rotate, so
// Rotate is refused while it is the first one; a switch that is taken lets go
// of what the gizmos had under the mouse or in hand.
TEST_F(Tools, RotateIsRefusedWhileTheLightsTargetIsMovedAndASwitchLetsGoOfTheGizmos) {
    overlay::Context& m = overlay::context();
    struct Case {
        const char* kind;
        overlay::Manip_Kind record;
        int64_t active_part;
        Mode after;
    } cases[] = {
        {"Node_Light_Directional", overlay::Manip_Kind::Directional_Light, 1, Mode::Move},
        {"Node_Light_Spot", overlay::Manip_Kind::Spot_Light, 1, Mode::Move},
        {"Node_Light_Directional", overlay::Manip_Kind::Directional_Light, 0, Mode::Rotate},
        {"Node_Light_Spot", overlay::Manip_Kind::Spot_Light, 0, Mode::Rotate},
        // Only the lights' records hold which point the gizmo moves.
        {"Node_Camera", overlay::Manip_Kind::Camera, 1, Mode::Rotate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        p->graph->active_node_id = add(c.kind)->id;
        m.manip_mode = Mode::Move;
        overlay::resize_manips(&m.manips, 1);
        overlay::resize_manips(&m.specific_manips, 1);
        for (overlay::Manip* r : {&m.manips[0], &m.specific_manips[0]}) {
            r->kind = c.record;
            r->active_part = c.active_part;
            r->hover_axis = {true, false, true};
            r->hover_center = r->hovered = r->value_drag = r->active = true;
        }
        perform("switch-to-manipulator-rotate");
        EXPECT_EQ(m.manip_mode, c.after);
        const bool released = c.after == Mode::Rotate;
        for (const overlay::Manip* r : {&m.manips[0], &m.specific_manips[0]}) {
            EXPECT_EQ(r->active, !released);
            EXPECT_EQ(r->hovered, !released);
            EXPECT_EQ(r->hover_center, !released);
            EXPECT_EQ(r->value_drag, !released);
            EXPECT_EQ(r->hover_axis[0], !released);
        }
    }
    // Move and Scale let go too.
    p->graph->active_node_id = add("Node_Force_Noise")->id;
    for (const char* command : {"switch-to-manipulator-scale", "switch-to-manipulator-move"}) {
        SCOPED_TRACE(command);
        m.manips[0].active = m.manips[0].hovered = true;
        perform(command);
        EXPECT_FALSE(m.manips[0].active);
        EXPECT_FALSE(m.manips[0].hovered);
    }
    overlay::resize_manips(&m.specific_manips, 0);
}

TEST_F(Tools, HidingTwiceReturnsToTheModeBefore) {
    overlay::context().manip_mode = Mode::Rotate;
    perform("toggle-viewport-manipulators");
    EXPECT_EQ(overlay::context().manip_mode, Mode::Hidden);
    perform("toggle-viewport-manipulators");
    EXPECT_EQ(overlay::context().manip_mode, Mode::Rotate);
    // One command a frame: the first performed wins.
    p->graph->active_node_id = add("Node_Force_Noise")->id;
    h->frame([&] {
        kui::perform_shortcut(h->ctx.get(), "toggle-viewport-manipulators");
        kui::perform_shortcut(h->ctx.get(), "switch-to-manipulator-scale");
        cm::viewport_manipulator_commands(h->ctx.get());
    });
    EXPECT_EQ(overlay::context().manip_mode, Mode::Scale);
}

struct Settings_Window : Tools {
    std::vector<std::string> texts;
    void frame() {
        h->ctx->lookup.active = true;
        h->frame([&] {
            h->ctx->lookup.items.clear();
            kui::push_layout(h->ctx.get(), {0, 0, 640, 400}, {0, 0});
            cm::viewport_tool_windows(h->ctx.get(), {0, 0, 640, 400});
            kui::pop_layout(h->ctx.get());
            texts.clear();
            for (const kui::Lookup_Item& it : h->ctx->lookup.items)
                if (it.type == kui::Lookup_Item_Type::Text) texts.push_back(it.str);
        });
    }
    // The text, or its start when it was shortened to fit.
    bool shows(std::string_view s) const {
        for (const std::string& t : texts)
            if (t == s || (t.size() > 3 && t.ends_with("...") && s.starts_with(std::string_view(t).substr(0, t.size() - 3))))
                return true;
        return false;
    }
};

TEST_F(Settings_Window, ShowsThePresetsTheSettingsEqual) {
    cm::app().render_quality = cm::render_quality_preset(cm::Render_Quality_Preset_Type::High);
    // The auto-sized window shows its content once it has a size.
    for (int i = 0; i < 3; ++i) frame();
    for (const char* label : {"Render Quality", "View Mode", "Projection Quality", "Render Shapes", "Lock Camera",
                              "High", "Lit", "Unlit", "---"})
        EXPECT_TRUE(shows(label)) << label;
    // Each label whole: the column widens where the font needs it.
    for (const char* label : {"Render Quality", "Projection Quality", "Render Shapes"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label << " cut short";
    // Settings equal to no preset, and a simulation whose controls were edited by hand.
    cm::app().render_quality.raymarch_step_len = 0.75;
    auto* sim = graph::node_data<nodes::Node_Simulation>(add("Node_Simulation"));
    sim->projection_controls = nodes::projection_quality_presets[1];
    frame();
    EXPECT_TRUE(shows("Custom"));
    EXPECT_TRUE(shows("Balanced"));
    EXPECT_FALSE(shows("---"));
    sim->projection_controls.sor_iterations = 9;
    frame();
    EXPECT_FALSE(shows("Balanced"));
    // Hidden by its preference.
    cm::app().config.store->viewport_flags[0] = false;
    frame();
    EXPECT_FALSE(shows("Render Quality"));
}

// The statistics window: its figures' labels when shown; below the render
// settings with Padding_Y between them, or in their place when they are hidden.
TEST_F(Settings_Window, TheStatisticsSitBelowTheSettingsOrInTheirPlace) {
    const auto window = [&](std::string_view id) { return *kui::get_window_by_id(h->ctx.get(), kui::get_id(h->ctx.get(), id), 0); };
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(shows("Bounds")) << "hidden by default";
    cm::app().config.store->viewport_flags[1] = true;
    for (int i = 0; i < 3; ++i) frame();
    // The lower boxes lie beyond the 400-pixel view here, clipped.
    for (const char* label : {"Bounds", "Voxels", "Sim Time", "Sim Speed", "---- Mvox/s"}) EXPECT_TRUE(shows(label)) << label;
    const kui::Rect settings = window("##floating-right1").rect, stats = window("##floating-right2").rect;
    EXPECT_GT(settings.h, 0);
    EXPECT_GT(stats.h, 0);
    EXPECT_EQ(stats.x, settings.x);
    EXPECT_EQ(stats.y, settings.y + settings.h + h->ctx->style.size(kui::Size_Id::Padding_Y));
    cm::app().config.store->viewport_flags[0] = false;
    frame();
    EXPECT_EQ(window("##floating-right2").rect.y, settings.y);
    for (const char* label : {"Bounds", "Voxels", "Sim Time", "Sim Speed", "Resolution", "Render Time", "UI Framerate",
                              "Particles", "0x0x0", "0.0 Mvox", "0.0 ms", "0x0", "0"})
        EXPECT_TRUE(shows(label)) << label;
    // The software renderer tells no video memory figures: no row for them.
    EXPECT_FALSE(shows("VRAM"));
}

}  // namespace

namespace {

// In the fixed capture size mode the view is exactly the capture size at the
// body's top-left corner, on whichever tab, and the tab is not stored.
TEST_F(Tools, TheFixedCaptureSizeModeShowsTheViewAtExactlyThatSize) {
    cm::Command_Flags& f = *cm::app().run.command_flags;
    f = cm::Command_Flags{};
    // A graph that can render: the built-in default project's.
    cm::new_project(true);
    p = cm::app().current;
    ASSERT_TRUE(cm::get_graph_setup_hints(p->graph, true, &base::temp_arena()).empty());
    auto section = [&] {
        h->frame([&] {
            kui::push_layout(h->ctx.get(), {0, 0, 800, 600}, {0, 0});
            kui::layout_push_rect(h->ctx.get(), {10, 20, 700, 500});
            cm::ui_viewport_section(h->ctx.get(), nullptr);
            kui::pop_layout(h->ctx.get());
        });
    };
    section();
    const cm::Viewport_Rect free = cm::app().viewport_rect;
    EXPECT_GT(free.width, 600);
    f.fixed_capture_size_mode = true;
    f.capture_width = 320;
    f.capture_height = 180;
    for (const int64_t tab : {0, 1}) {
        p->viewport_tab = tab;
        section();
        const cm::Viewport_Rect r = cm::app().viewport_rect;
        EXPECT_EQ(r.width, 320) << tab;
        EXPECT_EQ(r.height, 180) << tab;
        EXPECT_EQ(r.x, free.x) << tab;
        EXPECT_EQ(r.y, free.y) << tab;
        EXPECT_EQ(p->viewport_tab, tab);
    }
    f = cm::Command_Flags{};
}

}  // namespace

namespace {

// An incomplete graph shows what it lacks where the view would be: no view,
// no tool windows and no manipulator command in those frames.
TEST_F(Tools, AnIncompleteGraphShowsItsSetUpHintsInsteadOfTheView) {
    *cm::app().run.command_flags = cm::Command_Flags{};
    p->graph->active_node_id = add("Node_Force_Noise")->id;
    std::vector<std::string> texts;
    h->ctx->lookup.active = true;
    auto section = [&](std::string_view command) {
        h->frame([&] {
            h->ctx->lookup.items.clear();
            if (!command.empty()) kui::perform_shortcut(h->ctx.get(), command);
            kui::push_layout(h->ctx.get(), {0, 0, 800, 600}, {0, 0});
            kui::layout_push_rect(h->ctx.get(), {10, 20, 700, 500});
            cm::ui_viewport_section(h->ctx.get(), nullptr);
            kui::pop_layout(h->ctx.get());
            texts.clear();
            for (const kui::Lookup_Item& it : h->ctx->lookup.items)
                if (it.type == kui::Lookup_Item_Type::Text) texts.push_back(it.str);
        });
    };
    cm::app().viewport_rect = {};
    for (int i = 0; i < 3; ++i) section("");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Create a \"Simulation\" node"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "Render Quality"), texts.end());
    EXPECT_EQ(cm::app().viewport_rect.width, 0) << "no view";
    section("switch-to-manipulator-scale");
    EXPECT_EQ(overlay::context().manip_mode, Mode::Move) << "the command is lost";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Scene"), texts.end()) << "the tabs stay";
}

}  // namespace
