// The parameters panel of the main window on a real window under Xvfb, with
// the built-in default project: each node kind of the project, made the
// selected node as the graph editor does, shows its rows (a screenshot of
// each is left in the build folder) and no placeholder text; the
// Simulation node's requested resolution brings up "Apply New Resolution",
// whose click through the X server asks for the new grid and a hard reset;
// the Render node's "Export Now" starts the export of that node (which asks
// before it overwrites the frame already in its folder); an Import node given
// a file it cannot read, typed into its file row, shows why in its status
// row and records the file's folder as the last one of its kind; the row
// takes a path when Enter commits it or the box is left, not while typing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/tests/import_readers.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_parameters.h"
#include "cindrova2/undo/undo.h"
#include "fbxbridge/fbxbridge.h"
#include "graph/queries.h"
#include "kam/context.h"
#include "kts/kts.h"
#include "kui/graph/graph/graph.h"
#include "kui/io.h"
#include "kui/windows.h"

// Last: it brings in X11, which defines names such as None.
#include "cindrova2/ui/tests/display_fixture.h"

namespace {

namespace cm = cindrova2;

void frame(kui_sdl::Context* ctx, void* user) {
    ui_test::main_window_frame(ctx, user);
    // What the simulation set-up does for Import nodes each frame.
    if (cindrova_simulator::Context* sim = cm::app().run.loop->simulator)
        cm::import_nodes_update(cm::app().current, sim, 0.0);
}

struct Parameters_Display : ui_test::Display_Test {
    void SetUp() override {
        App_Test::SetUp();
        open_window("parameters_display_test", frame, {1400, 880});
        cm::new_project(true);
        cm::app().show_home_screen = false;
        kui_test::show_window(ctx, 3, 6);
        // The parameters panel alone fills the window, as its fullscreen button makes it.
        kui::fullscreen_panel = 2;
    }
    void TearDown() override {
        kui::fullscreen_panel = 0;
        Display_Test::TearDown();
    }

    // Frames with the pointer nudged before each: an idle window would wait
    // for an event.
    void frames(int n) {
        for (int i = 0; i < n; i++) {
            XTestFakeRelativeMotionEvent(x, (i % 2) ? 1 : -1, 0, 0);
            XSync(x, False);
            SDL_Delay(5);
            kui_test::steps(ctx, 1);
        }
    }
    // A press and release through the X server at a point of the window.
    // Each event is waited for (up to 50 frames): a loaded X server hands
    // it on a few frames late.
    void press_at(const kui::Rect& r) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(ctx->window, &wx, &wy);
        const std::array<int32_t, 2> at{r.x + r.w / 2, r.y + r.h / 2};
        XTestFakeMotionEvent(x, -1, wx + at[0], wy + at[1], 0);
        XSync(x, False);
        SDL_Delay(10);
        kui_test::steps(ctx, 3);
        for (int i = 0; i < 50 && ui->io.mouse_pos != at; i++) kui_test::steps(ctx, 1);
        for (bool down : {true, false}) {
            XTestFakeButtonEvent(x, 1, down ? True : False, 0);
            XSync(x, False);
            SDL_Delay(10);
            kui_test::steps(ctx, 2);
            for (int i = 0; i < 50 && bool(ui->io.mouse_down & 1) != down; i++) kui_test::steps(ctx, 1);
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
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == s) return it.rect;
        return {0, 0, 0, 0};
    }
    // Keys through the X server, one a character ('/', '-' and '.' by their
    // names). Each key is released before the frame: held across a slow frame
    // the server's auto-repeat would type it again.
    void type(std::string_view text) {
        for (char c : text) {
            const std::string name = c == '/' ? "slash" : c == '-' ? "minus" : c == '.' ? "period" : std::string(1, c);
            const KeyCode k = XKeysymToKeycode(x, XStringToKeysym(name.c_str()));
            XTestFakeKeyEvent(x, k, True, 0);
            XTestFakeKeyEvent(x, k, False, 0);
            XSync(x, False);
            SDL_Delay(2);
            kui_test::steps(ctx, 1);
        }
    }
    void press_key(const char* name, const char* modifier = nullptr) {
        const KeyCode m = modifier ? XKeysymToKeycode(x, XStringToKeysym(modifier)) : 0;
        const KeyCode k = XKeysymToKeycode(x, XStringToKeysym(name));
        if (m) XTestFakeKeyEvent(x, m, True, 0);
        XTestFakeKeyEvent(x, k, True, 0);
        XTestFakeKeyEvent(x, k, False, 0);
        if (m) XTestFakeKeyEvent(x, m, False, 0);
        XSync(x, False);
        SDL_Delay(10);
        kui_test::steps(ctx, 2);
    }
    // Texts drawn at the right of the label's row and below it, in order
    // (a wrapped value sits on its first line's baseline, a little above the
    // label's top).
    std::string texts_after(std::string_view label) {
        const kui::Rect l = text_rect(label);
        std::string out;
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.rect.x > l.x + l.w && it.rect.y >= l.y - l.h / 2 &&
                it.rect.y < l.y + 6 * l.h)
                out += std::string(it.str);
        return out;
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
        {"Node_Simulation", "Current Size"},         {"Node_Render", "Add Render Pass"},
        {"Node_Export_VDB", "Export Now"},           {"Node_Export_VDB", "Directory"},
        {"Node_Export_Particles", "Export Now"},     {"Node_Volume", "Noise preview"},
        {"Node_Force_Noise", "Noise force preview"},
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
        kui_test::write_png(("parameters_" + kind + ".png").c_str(), kui_test::shoot(ctx));
        std::set<std::string> texts;
        for (const kui::Lookup_Item& it : ui->lookup.items) {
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

// A press of "Apply New Resolution" while the graph cannot simulate yet is
// still applied after an undo of a later edit has replaced the graph.
TEST_F(Parameters_Display, AnAppliedResolutionOutlivesAnUndoBeforeTheSetUpTakesIt) {
    cm::Project* p = cm::app().current;
    graph::Node* n = first_of("Node_Simulation");
    ASSERT_NE(n, nullptr);
    select(n);
    undo::commit(p->undo, p->graph);
    auto* s = graph::node_data<nodes::Node_Simulation>(n);
    const auto applied = s->num_voxels;
    s->requested_num_voxels = {64, 32, 32};
    const auto s_request = s->requested_num_voxels;
    const auto button_shown = [&] {
        for (int i = 0; i < 30 && text_rect("Apply New Resolution").w == 0; i++) frames(1);
        return text_rect("Apply New Resolution").w > 0;
    };
    ASSERT_TRUE(button_shown());
    undo::commit(p->undo, p->graph);
    press_at(text_rect("Apply New Resolution"));
    ASSERT_TRUE(s->should_apply_new_resolution);
    undo::commit(p->undo, p->graph);
    // A later edit, undone as the frame does it: the graph is rebuilt from the history.
    s->vorticity += 1;
    undo::commit(p->undo, p->graph);
    graph::Context* replaced = p->graph;
    cm::app().performed_commands.push_back("undo");
    cm::project_undo_redo_keeping_requests({false, 0, 1e9, false});
    ASSERT_NE(p->graph, replaced);
    graph::Node* restored = first_of("Node_Simulation");
    ASSERT_NE(restored, nullptr);
    auto* r = graph::node_data<nodes::Node_Simulation>(restored);
    EXPECT_EQ(r->requested_num_voxels, s_request);
    EXPECT_EQ(r->num_voxels, applied);
    EXPECT_TRUE(r->should_apply_new_resolution) << "hash " << r->requested_resolution_hash;
    select(restored);
    frames(2);
    EXPECT_EQ(text_rect("Apply New Resolution").w, 0);
    nodes::apply_requested_resolution(r);
    EXPECT_EQ(r->num_voxels, s_request);

    // An undo back past a press: the state there requests a grid that is
    // not the one in use, so its button shows rather than being dropped.
    r->requested_num_voxels = {96, 32, 32};
    ASSERT_TRUE(button_shown());
    undo::commit(p->undo, p->graph);
    press_at(text_rect("Apply New Resolution"));
    undo::commit(p->undo, p->graph);
    cm::app().performed_commands.push_back("undo");
    cm::project_undo_redo_keeping_requests({false, 0, 1e9, false});
    graph::Node* before_press = first_of("Node_Simulation");
    ASSERT_NE(before_press, nullptr);
    EXPECT_FALSE(graph::node_data<nodes::Node_Simulation>(before_press)->should_apply_new_resolution);
    select(before_press);
    EXPECT_TRUE(button_shown());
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
                                                ui->current_time};
    frames(6);
    const kui::Rect button = text_rect("Export Now");
    ASSERT_GT(button.w, 0);
    EXPECT_FALSE(cm::dialog_shown());
    press_at(button);
    EXPECT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Files will be overwritten");
    kui_test::write_png("parameters_export_now.png", kui_test::shoot(ctx));
}

TEST_F(Parameters_Display, AnImportNodesFileThatCannotBeReadSaysSoInItsStatusRow) {
    app_test::Import_Readers readers;
    readers.up(&exe.ctx);
    // A folder without '_' (the keys typed below have no shift).
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("cindrova-import-" + std::to_string(::getpid())) / "models";
    std::filesystem::create_directories(folder);
    const std::string half = (folder / "half.abc").string();
    {
        std::ifstream in(std::string(CINDROVA_UI_TEST_DATA) + "/cube.abc", std::ios::binary);
        const std::string abc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(abc.size(), 1000u);
        std::ofstream(half, std::ios::binary) << abc.substr(0, abc.size() / 2);
    }
    // An Import node made for a file that is not there: its status row says
    // "Unsupported file", the node's error why.
    const std::string gone = (folder / "gone.obj").string();
    graph::Node* n = cm::add_node_for_file(nullptr, cm::app().current->graph, gone);
    ASSERT_NE(n, nullptr);
    auto* import = graph::node_data<nodes::Node_Import>(n);
    select(n);
    frames(3);
    EXPECT_TRUE(import->failed);
    EXPECT_NE(texts_after("Status").find("Unsupported file"), std::string::npos) << texts_after("Status");
    EXPECT_NE(import->error.find("No such file"), std::string::npos) << import->error;
    EXPECT_NE(import->error.find("gone.obj"), std::string::npos) << import->error;
    // "Animations" is the tab and the section only: no row without takes to choose.
    EXPECT_EQ(std::count_if(ui->lookup.items.begin(), ui->lookup.items.end(),
                            [](const kui::Lookup_Item& it) { return it.str == "Animations"; }),
              2);
    kui_test::write_png("parameters_import_missing.png", kui_test::shoot(ctx));

    // The damaged Alembic file typed into the file row: nothing is read while
    // it is typed; Enter reads it, and the row gives the reader's reason.
    const kui::Rect box = text_rect(gone);
    ASSERT_GT(box.w, 0);
    press_at(box);
    press_key("a", "Control_L");
    type(half.substr(0, half.size() - 4));
    EXPECT_EQ(import->filename, gone);
    type(".abc");
    press_key("Return");
    // The server delivers the keys in order but may be late under load.
    for (int i = 0; i < 200 && import->filename != half; i++) frames(1);
    EXPECT_EQ(import->filename, half);
    frames(4);
    for (int i = 0; i < 100 && !import->failed; i++) frames(1);
    ASSERT_TRUE(import->failed);
    // The row names the outcome; the node keeps the reason.
    const std::string status = texts_after("Status");
    EXPECT_NE(status.find("Unsupported file"), std::string::npos) << status;
    EXPECT_EQ(import->error.rfind("cannot read \"" + half + "\"", 0), 0u) << import->error;
    EXPECT_NE(import->error.find("damaged"), std::string::npos) << import->error;
    kui_test::write_png("parameters_import_damaged.png", kui_test::shoot(ctx));
    // The next "Open Mesh" dialog starts in the folder of that file, not above it.
    std::string last = cm::app().preferences.last_directories[size_t(cm::Last_Directory_Type::Animation)];
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    EXPECT_EQ(last, folder.string());

    // Leaving the box with another path in it takes that path as well.
    const std::string other = (folder / "other.obj").string();
    press_at(text_rect(half));
    press_key("a", "Control_L");
    type(other);
    EXPECT_EQ(import->filename, half);
    press_at(text_rect("Import"));
    for (int i = 0; i < 200 && import->filename != other; i++) frames(1);
    EXPECT_EQ(import->filename, other);
    for (int i = 0; i < 100 && import->error.find("other.obj") == std::string::npos; i++) frames(1);
    EXPECT_NE(texts_after("Status").find("Unsupported file"), std::string::npos) << texts_after("Status");
    EXPECT_NE(import->error.find("No such file"), std::string::npos) << import->error;

    cm::delete_project(cm::app().current);
    cm::app().current = nullptr;
    readers.down();
    std::filesystem::remove_all(folder.parent_path());
}

// An FBX file of three takes (Blender's, each action on the NLA): the Import
// node's "Animations" row offers the takes and shows the one picked.
TEST_F(Parameters_Display, AnImportNodeOffersTheTakesOfItsFbxFile) {
    app_test::Import_Readers readers;
    readers.up(&exe.ctx);
    ASSERT_TRUE(fbxbridge::register_reader(&readers.assets));  // as the application's start does
    std::string source = CINDROVA_UI_TEST_DATA;
    source.erase(source.rfind("/cindrova2/"));
    const std::string path = source + "/fbxsdk/tests/data/blender_takes_3.fbx";
    graph::Node* n = cm::add_node_for_file(nullptr, cm::app().current->graph, path);
    ASSERT_NE(n, nullptr);
    auto* import = graph::node_data<nodes::Node_Import>(n);
    import->animated = true;
    select(n);
    for (int i = 0; i < 400 && text_rect("Mover|Take0").w == 0; i++) frames(1);
    EXPECT_FALSE(import->failed) << import->error;
    EXPECT_GT(text_rect("Mover|Take0").w, 0) << "the first take is not shown";
    EXPECT_EQ(text_rect("No animations").w, 0);
    EXPECT_EQ(texts_after("Frame count").substr(0, 2), "10") << texts_after("Frame count");
    kui_test::write_png("parameters_import_takes.png", kui_test::shoot(ctx));
    import->animation_index = 2;
    for (int i = 0; i < 100 && text_rect("Mover|Take2").w == 0; i++) frames(1);
    EXPECT_GT(text_rect("Mover|Take2").w, 0) << "the picked take is not shown";
    EXPECT_EQ(text_rect("Mover|Take0").w, 0);
    // The playback rows follow the take played (its 20 frames).
    for (int i = 0; i < 200 && texts_after("Frame count") != "20"; i++) frames(1);
    EXPECT_EQ(texts_after("Frame count").substr(0, 2), "20") << texts_after("Frame count");
    kui_test::write_png("parameters_import_take2.png", kui_test::shoot(ctx));
    cm::delete_project(cm::app().current);
    cm::app().current = nullptr;
    readers.down();
}

}  // namespace
