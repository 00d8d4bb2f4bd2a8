// The parameters panel of the main window on a real window under Xvfb, with
// the built-in default project: each node kind of the project, made the
// selected node as the graph editor does, shows its rows (a screenshot of
// each is left in the build folder) and no placeholder text; the
// Simulation node's requested resolution brings up "Apply New Resolution",
// whose click through the X server asks for the new grid and a hard reset;
// the Render node's "Export Now" starts the export of that node (which asks
// before it overwrites the frame already in its folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_parameters.h"
#include "graph/queries.h"
#include "kui/graph/graph/graph.h"
#include "kui/io.h"
#include "kui/windows.h"

#include "kui/tests/window_shot.h"
#include <X11/extensions/XTest.h>

namespace {

namespace cm = cindrova2;

void frame(kui_sdl::Context* sdl, void*) {
    kui::Context* ui = sdl->ui.get();
    ui->lookup.active = true;
    kui_dialog_box::dialog_box(ui, &cm::app().dialog);
    cm::ui_main(ui, cm::Platform_Window{sdl->window, false, nullptr});
    cm::ui_global_commands(ui);
    cm::run_global_commands(ui);
}

struct Parameters_Display : app_test::App_Test {
    app_test::Exe_Folder exe;
    kui_sdl::Context* sdl = nullptr;
    Display* x = nullptr;

    void SetUp() override {
        App_Test::SetUp();
        exe.up("parameters_display_test");
        cm::app().kio = &exe.ctx;
        *cm::app().graphs.ui_nodes = cm::init_ui_node_registry(&app_test::registry());
        *cm::app().config.store = cm::Preference_Store{};
        cm::default_panel_layout(cm::app().config.store->panel_tree);
        *cm::app().window.main_window = cm::Main_Window{};
        kui_sdl::Init_Options o = kui_test::window_options({1400, 880}, "cindrova parameters", frame, nullptr);
        o.vsync = false;
        sdl = kui_sdl::init(o);
        ASSERT_NE(sdl, nullptr);
        cm::app().ui = sdl->ui.get();
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        cm::new_project(true);
        cm::app().show_home_screen = false;
        kui_test::show_window(sdl, 3, 6);
        // The parameters panel alone fills the window, as its fullscreen button makes it.
        kui::fullscreen_panel = 2;
    }
    void TearDown() override {
        kui::fullscreen_panel = 0;
        if (x) XCloseDisplay(x);
        cm::app().ui = nullptr;
        if (sdl) kui_sdl::fini(sdl);
        App_Test::TearDown();
        cm::app() = cm::App{};
        exe.down();
    }

    kui::Context* ui() { return sdl->ui.get(); }
    // Frames with the pointer nudged before each: an idle window would wait
    // for an event.
    void frames(int n) {
        for (int i = 0; i < n; i++) {
            XTestFakeRelativeMotionEvent(x, (i % 2) ? 1 : -1, 0, 0);
            XFlush(x);
            SDL_Delay(5);
            kui_test::steps(sdl, 1);
        }
    }
    // A press and release through the X server at a point of the window.
    void press_at(const kui::Rect& r) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(sdl->window, &wx, &wy);
        XTestFakeMotionEvent(x, -1, wx + r.x + r.w / 2, wy + r.y + r.h / 2, 0);
        XFlush(x);
        SDL_Delay(10);
        kui_test::steps(sdl, 3);
        for (bool down : {true, false}) {
            XTestFakeButtonEvent(x, 1, down ? True : False, 0);
            XFlush(x);
            SDL_Delay(10);
            kui_test::steps(sdl, 2);
        }
        frames(2);
    }
    void select(graph::Node* n) {
        cm::app().selected_node_ids = {n->id};
        graph::make_node_active(cm::app().current->graph, n);
        frames(4);
    }
    // The first drawn text, or a rectangle of width 0.
    kui::Rect text_rect(std::string_view s) {
        for (const kui::Lookup_Item& it : ui()->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == s) return it.rect;
        return {0, 0, 0, 0};
    }
    graph::Node* first_of(std::string_view kind) {
        for (graph::Node* n : cm::app().current->graph->nodes)
            if (graph::node_is_kind(n, kind)) return n;
        return nullptr;
    }
};

TEST_F(Parameters_Display, EveryKindOfTheDefaultProjectShowsItsRows) {
    // Texts that only the kinds' own tag rows draw, in their first screen.
    const std::multimap<std::string, std::string> own = {
        {"Node_Simulation", "Current Size"}, {"Node_Render", "Add Render Pass"},      {"Node_Export_VDB", "Export Now"},
        {"Node_Export_VDB", "Directory"},    {"Node_Export_Particles", "Export Now"}, {"Node_Volume", "Noise preview"},
    };
    // A noise modulation shows its preview.
    for (graph::Node* n : cm::app().current->graph->nodes)
        if (graph::node_is_kind(n, "Node_Volume")) {
            auto* v = graph::node_data<nodes::Node_Volume>(n);
            v->modulations[0].active = true;
            v->modulations[0].source_combustion =
                cindrova_simulator::Modulation_Source_Elements_Combustion(nodes::MODULATION_SOURCE_NOISE);
        }
    std::set<std::string> kinds;
    for (graph::Node* n : cm::app().current->graph->nodes) {
        const std::string kind = app_test::kind_name(n);
        if (!kinds.insert(kind).second) continue;
        select(n);
        kui_test::write_png(("parameters_" + kind + ".png").c_str(), kui_test::shoot(sdl));
        std::set<std::string> texts;
        for (const kui::Lookup_Item& it : ui()->lookup.items) {
            EXPECT_EQ(it.str.find("not yet implemented"), std::string::npos) << kind << ": " << it.str;
            texts.insert(it.str);
        }
        EXPECT_TRUE(texts.count(std::string(kui_graph_graph::node_title(n)))) << kind;
        for (const auto& [k, text] : own)
            if (k == kind) {
                EXPECT_TRUE(texts.count(text)) << kind << " shows no " << text;
            }
    }
    EXPECT_GE(kinds.size(), 10u);
}

TEST_F(Parameters_Display, TheRequestedResolutionIsAppliedFromItsRow) {
    graph::Node* n = first_of("Node_Simulation");
    ASSERT_NE(n, nullptr);
    auto* s = graph::node_data<nodes::Node_Simulation>(n);
    select(n);
    EXPECT_EQ(text_rect("Apply New Resolution").w, 0);  // nothing requested yet
    EXPECT_NE(s->requested_resolution_hash, 0u);
    s->requested_num_voxels = {64, 32, 32};
    frames(3);
    EXPECT_GT(text_rect("64 x 32 x 32 = 65536 (0.07 million) voxels").w, 0);
    const kui::Rect button = text_rect("Apply New Resolution");
    ASSERT_GT(button.w, 0);
    press_at(button);
    EXPECT_TRUE(s->should_apply_new_resolution);
    frames(2);
    EXPECT_EQ(text_rect("Apply New Resolution").w, 0);
    // What the set-up does with the request: the grid in use becomes the requested one.
    nodes::apply_requested_resolution(s);
    frames(2);
    EXPECT_GT(text_rect("64 x 32 x 32 = 65536 (0.07 million) voxels").w, 0);
}

TEST_F(Parameters_Display, ExportNowStartsTheExportOfThatNode) {
    graph::Node* n = first_of("Node_Render");
    ASSERT_NE(n, nullptr);
    auto* r = graph::node_data<nodes::Node_Render>(n);
    r->directory = "exe://renders";
    r->filename = "frame_####";
    const std::vector<std::string> first = cm::export_first_filenames(n);
    ASSERT_FALSE(first.empty());
    // The first frame is there already: the export asks before it writes.
    const std::string name = first[0].substr(first[0].find_last_of('/') + 1);
    std::filesystem::create_directories(exe.dir / "renders");
    std::ofstream(exe.dir / "renders" / name) << "old";
    select(n);
    // The export rows at the end of the "Export" tab, brought into view as the timeline's requests do.
    *cm::app().window.show_parameter_request = {"Export", true, n->info->parameter_name_map.at("absolute_frames"),
                                                ui()->current_time};
    frames(6);
    const kui::Rect button = text_rect("Export Now");
    ASSERT_GT(button.w, 0);
    EXPECT_FALSE(cm::dialog_shown());
    press_at(button);
    EXPECT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Files will be overwritten");
    kui_test::write_png("parameters_export_now.png", kui_test::shoot(sdl));
}

}  // namespace
