// The per-frame update and what the loop's callbacks share: the recovery
// autosave, the frame limiter, the keep-running test, the draw modes, nested
// frames, the previous transforms of moving nodes and the force gizmo's
// vector grid.
#include "cindrova2/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <thread>

#include "cindrova2/config.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_simulation.h"
#include "graph/midi.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/tests/import_readers.h"
#include "cindrova2/viewport/vector_grid.h"
#include "cindrova2/simulator/context.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

struct Frame : app_test::App_Test {
    app_test::Exe_Folder exe;
    double clock = 1000;
    std::vector<int64_t> sleeps;

    void SetUp() override {
        App_Test::SetUp();
        exe.up("frame_test");
        cm::app().kio = &exe.ctx;
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        *cm::app().config.store = cm::Preference_Store{};
        *cm::app().run.loop = cm::Loop_State{};
        cm::app().run.loop->now = [this] { return clock; };
        cm::app().run.loop->sleep_ms = [this](int64_t ms) { sleeps.push_back(ms); };
        cm::app().run.loop->export_running = [] { return false; };
    }
    void TearDown() override {
        *cm::app().run.loop = cm::Loop_State{};
        App_Test::TearDown();
        exe.down();
    }
    bool recovery_exists() const { return std::filesystem::exists(exe.path("recovery.cindr-recover")); }
};

TEST_F(Frame, RecoveryAutosaveFollowsTheInterval) {
    cm::App& a = cm::app();
    a.preferences.recovery_autosave_interval = 60;
    a.last_recovery_autosave = clock;
    cm::recovery_autosave(clock + 59);
    EXPECT_FALSE(recovery_exists());
    cm::recovery_autosave(clock + 60);
    EXPECT_TRUE(recovery_exists());
    // Unsaved work may be private: the file is its owner's alone.
    EXPECT_EQ(std::filesystem::status(exe.path("recovery.cindr-recover")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(a.last_recovery_autosave, clock + 60);

    // While the recovery question is open the file it asks about is kept.
    std::filesystem::remove(exe.path("recovery.cindr-recover"));
    a.recovery_autosave_suspended = true;
    cm::recovery_autosave(clock + 500);
    EXPECT_FALSE(recovery_exists());
    a.recovery_autosave_suspended = false;
    a.preferences.recovery_autosave_interval = 0;
    cm::recovery_autosave(clock + 1000);
    EXPECT_FALSE(recovery_exists());

    // A command-line export never replaces an interactive session's recovery file.
    a.preferences.recovery_autosave_interval = 1;
    cm::app().run.loop->args = {"cindrova2", "--export-image", "D"};
    cm::recovery_autosave(clock + 2000);
    EXPECT_FALSE(recovery_exists());
}

TEST_F(Frame, TheFrameLimiterKeepsItsSchedule) {
    cm::app().config.store->frame_limit = 30;
    cm::frame_limiter();   // the first limited frame starts the schedule
    EXPECT_TRUE(sleeps.empty());
    cm::frame_limiter();
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0], 33);
    clock += 1;            // a slow frame: the schedule restarts now
    cm::frame_limiter();
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(cm::app().run.loop->frame_limiter_last_time, clock);
    cm::app().config.store->frame_limit = 0;
    cm::frame_limiter();
    EXPECT_EQ(sleeps.size(), 1u);
}

TEST_F(Frame, KeepRunningTest) {
    cm::app().current->playing = false;
    EXPECT_FALSE(cm::needs_continuous_frames());
    cm::app().run.loop->frame_request = true;
    EXPECT_TRUE(cm::needs_continuous_frames());
    cm::app().run.loop->frame_request = false;
    int peeks = 0;
    cm::app().run.loop->midi_event_pending = [&] { return ++peeks > 0; };
    EXPECT_TRUE(cm::needs_continuous_frames());
    EXPECT_TRUE(cm::needs_continuous_frames());   // the event is still there
    cm::app().run.loop->midi_event_pending = nullptr;
    cm::app().current->playing = true;
    EXPECT_TRUE(cm::needs_continuous_frames());
    cm::app().current->playing = false;
    cm::app().run.loop->export_running = [] { return true; };
    EXPECT_TRUE(cm::needs_continuous_frames());
}

// One MIDI input device whose events the test queues.
std::deque<graph::Midi_Message> midi_queue;
const graph::Midi_Input_Api one_device_api = {
    [] { return 0; },
    [] {},
    [] { return 1; },
    [](graph::i32, graph::Midi_Input_Device_Info* info) {
        info->name = "Test Keys";
        info->input = true;
        return true;
    },
    [](graph::i32, graph::i32, void** stream) {
        *stream = &midi_queue;
        return 0;
    },
    [](void*) {},
    [](void*, graph::Midi_Message* m) {
        if (midi_queue.empty()) return 0;
        *m = midi_queue.front();
        midi_queue.pop_front();
        return 1;
    },
    [](void*) { return !midi_queue.empty(); },
    [](graph::i32) { return "test error"; },
};

TEST_F(Frame, MidiTrafficKeepsFramesComingAndTheEventStillReachesTheModulators) {
    graph::midi_set_input_api(&one_device_api);
    cm::app().config.store->enable_midi_support = true;
    cm::app().config.store->midi_port = 0;
    cm::app().current->playing = false;
    cm::frame_update({});   // opens the device
    EXPECT_FALSE(cm::needs_continuous_frames());
    midi_queue.push_back({0x90, 60, 100});   // note 60 on, channel 0
    // Asked several times a frame: every answer sees the event, none takes it.
    EXPECT_TRUE(cm::needs_continuous_frames());
    EXPECT_TRUE(cm::needs_continuous_frames());
    EXPECT_EQ(midi_queue.size(), 1u);
    cm::frame_update({});
    EXPECT_TRUE(graph::midi_is_triggered(0, 60));
    EXPECT_TRUE(midi_queue.empty());
    EXPECT_FALSE(cm::needs_continuous_frames());
    graph::midi_set_input_api(nullptr);
}

TEST_F(Frame, DrawModes) {
    EXPECT_EQ(cm::draw_mode_for(0, false), cs::Draw_Mode::Raytracer);
    EXPECT_EQ(cm::draw_mode_for(1, false), cs::Draw_Mode::Preview);
    EXPECT_EQ(cm::draw_mode_for(2, false), cs::Draw_Mode::No_Render);
    EXPECT_EQ(cm::draw_mode_for(3, false), cs::Draw_Mode::Debug);
    EXPECT_EQ(cm::draw_mode_for(7, false), cs::Draw_Mode::Raytracer);
    EXPECT_EQ(cm::draw_mode_for(0, true), cs::Draw_Mode::No_Render);
}

TEST_F(Frame, ANestedFrameLeavesProjectCommandsForTheOuterFrame) {
    cm::Project* before = cm::app().current;
    cm::perform_shortcut("project-new");
    cm::app().run.simulation_depth = 1;
    cm::frame_update({});
    EXPECT_EQ(cm::app().current, before);   // the graph in use by the simulation stays
    cm::app().run.simulation_depth = 0;
    cm::frame_update({});
    EXPECT_NE(cm::app().current, before);
}

// An open or a new project asked for from a frame within the simulation
// step (a drop, a dialog's answer, a template's card) waits for the step's
// end: the step goes on with the project it began with, and the next
// per-frame update outside it replaces the project, in the order asked.
TEST_F(Frame, ProjectsOpenedWithinTheStepReplaceTheProjectAfterIt) {
    cm::Project* before = cm::app().current;
    ASSERT_TRUE(cm::dump_project(before, exe.path("a.cindr")));
    ASSERT_TRUE(cm::dump_project(before, exe.path("b.cindr")));
    cm::app().run.simulation_depth = 1;
    cm::open_project(exe.path("a.cindr"));
    EXPECT_FALSE(cm::open_project_internal(exe.path("b.cindr")));
    cm::frame_update({});
    EXPECT_EQ(cm::app().current, before);
    EXPECT_EQ(cm::app().run.waiting_project_changes.size(), 2u);
    cm::app().run.simulation_depth = 0;
    cm::frame_update({});
    // Both opened, the later last (the first project's memory may be reused).
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(std::filesystem::path(cm::app().current->path).filename(), "b.cindr");
    EXPECT_EQ(cm::app().preferences.recent_projects.size(), 2u);
    EXPECT_TRUE(cm::app().run.waiting_project_changes.empty());

    // Outside the step an open takes effect at once.
    EXPECT_TRUE(cm::open_project_internal(exe.path("a.cindr")));
    EXPECT_EQ(std::filesystem::path(cm::app().current->path).filename(), "a.cindr");
}

// The undo timing is a zone of its own in the profiler's frame.
TEST_F(Frame, TheProjectStepAndTheUndoHistoryAreProfilerZones) {
    namespace kp = korvane_profiler;
    const uint8_t kept = kp::global_state().flags.load();
    kp::init_global_state();
    kp::global_state().flags = kp::Event_Recording;
    kp::finish_frame();  // starts a frame of its own
    cm::frame_update({});
    kp::finish_frame();
    kp::finish_frame();  // folds the marker: the frame is complete
    kp::global_state().flags = kept;
    const kp::Frame_Ring& ring = kp::global_state().ring;
    const kp::Profile_Frame& frame = ring.frames[ring.last_complete];
    std::vector<std::string> zones;
    for (const kp::Profile_Root* r = frame.roots; r; r = r->next)
        for (const kp::Profile_Node* child = r->node.first_child; child; child = child->next)
            zones.emplace_back(child->event.name);
    // The project's step, then the undo history.
    EXPECT_EQ(zones, (std::vector<std::string>{"Step Project", "Handle Undo Redo"}));
}

TEST_F(Frame, TheHomeScreenStopsTheProjectWork) {
    cm::app().show_home_screen = true;
    cm::app().preferences.recovery_autosave_interval = 1;
    cm::app().last_recovery_autosave = 0;
    cm::frame_update({});
    EXPECT_FALSE(recovery_exists());
    cm::app().show_home_screen = false;
    cm::frame_update({});
    EXPECT_TRUE(recovery_exists());
}

// A graph that cannot simulate yet (an Import node alone) still reads its
// Import nodes' files, so a file that cannot be read is refused with its
// reason instead of staying "Processing ..."; on the home screen it waits.
TEST_F(Frame, ImportNodesReadTheirFilesBeforeTheGraphCanSimulate) {
    app_test::Import_Readers readers;
    readers.up(&exe.ctx);
    graph::Registry& r = app_test::registry();
    graph::Node* node = graph::new_node(&r, r.node_string_type_map.at("Node_Import"));
    graph::add_node_without_selecting(cm::app().current->graph, node);
    auto* import = graph::node_data<nodes::Node_Import>(node);
    import->filename = "exe://missing.obj";
    cm::app().show_home_screen = true;
    for (int i = 0; i < 3; i++) cm::simulate_and_render(clock);
    EXPECT_FALSE(import->failed);
    EXPECT_TRUE(cm::app().current->assets.empty());
    cm::app().show_home_screen = false;
    for (int i = 0; i < 200 && !import->failed; i++) {
        cm::simulate_and_render(clock);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(import->failed);
    EXPECT_NE(import->error.find("missing.obj"), std::string::npos) << import->error;
    EXPECT_TRUE(cm::app().current->assets.empty());
    readers.down();
}

TEST_F(Frame, PreviousTransformsOfTheTopLevelGraph) {
    graph::Context* g = cm::app().current->graph;
    graph::Node* pn = graph::new_node(&app_test::registry(), app_test::kind("Node_Shape_Primitive"));
    graph::Node* en = graph::new_node(&app_test::registry(), app_test::kind("Node_Particles_Emitter"));
    graph::add_node_without_selecting(g, pn);
    graph::add_node_without_selecting(g, en);
    auto* p = graph::node_data<nodes::Node_Shape_Primitive>(pn);
    auto* e = graph::node_data<nodes::Node_Particles_Emitter>(en);
    // Each moved by 1 in each of the last two frames.
    for (double x : {1.0, 2.0, 3.0}) {
        p->transform.position[0] = x;
        e->transform.position[0] = x;
        p->sphere_radius = x * 10;
        cm::store_previous_transforms(cm::app().current);
    }
    EXPECT_EQ(p->previous_transform.position[0], 3);
    EXPECT_EQ(p->penultimate_transform.position[0], 2);
    EXPECT_EQ(p->previous_radius, 30);
    EXPECT_EQ(e->previous_transform.position[0], 3);
    EXPECT_EQ(e->penultimate_transform.position[0], 2);
}

// The gizmo's node: the active node, or the Simulation node whose gizmo
// stays on unless the active node is a shown force with its gizmo and force on.
TEST_F(Frame, TheForceGizmoFollowsTheActiveNodeOrThePersistentSimulationGizmo) {
    graph::Context* g = cm::app().current->graph;
    EXPECT_EQ(cm::get_force_manip_info(g), nullptr);
    graph::Node* pn = graph::new_node(&app_test::registry(), app_test::kind("Node_Force_Point"));
    graph::Node* sn = graph::new_node(&app_test::registry(), app_test::kind("Node_Simulation"));
    graph::add_node_without_selecting(g, pn);
    graph::add_node_without_selecting(g, sn);
    auto* point = graph::node_data<nodes::Node_Force_Point>(pn);
    auto* sim = graph::node_data<nodes::Node_Simulation>(sn);
    g->active_node_id = pn->id;
    struct Case {
        bool persistent, point_visual, point_force;
        graph::Node* expected;
    };
    for (const Case& c : {Case{false, false, false, pn}, Case{true, true, true, pn}, Case{true, true, false, sn},
                          Case{true, false, true, sn}}) {
        sim->visual_enable = sim->persistent_gizmo = c.persistent;
        point->visual_enable = c.point_visual;
        point->force_active = c.point_force;
        EXPECT_EQ(cm::get_force_manip_info(g), c.expected) << c.persistent << c.point_visual << c.point_force;
    }
}

// The grid shows the active force's kind and node, and a limited grid holds
// at most 250,000 arrows whatever the density asks for.
TEST_F(Frame, TheVectorGridTakesTheGizmoSettingsAndLimitsItsArrows) {
    graph::Context* g = cm::app().current->graph;
    graph::Node* pn = graph::new_node(&app_test::registry(), app_test::kind("Node_Force_Point"));
    graph::add_node_without_selecting(g, pn);
    g->active_node_id = pn->id;
    auto* point = graph::node_data<nodes::Node_Force_Point>(pn);
    auto ctx = std::make_unique<cs::Context>();
    cs::Simulation_Context& s = ctx->sim_ctx;
    s.voxel_size = 0.1f;
    s.num_voxels[0] = s.num_voxels[1] = s.num_voxels[2] = 128;   // 12.8 units a side
    struct Case {
        double density;
        bool limit;
        cs::Vector_Grid_Vis_Mode mode;
        double arrows;   // expected arrow count, within 1 %
    };
    const Case cases[] = {
        {2, true, cs::Vector_Grid_Vis_Mode::_3D_Grid, 25.6 * 25.6 * 25.6},   // below the limit: unchanged
        {50, false, cs::Vector_Grid_Vis_Mode::_3D_Grid, 640.0 * 640 * 640},
        {50, true, cs::Vector_Grid_Vis_Mode::_3D_Grid, 250000},
        {50, true, cs::Vector_Grid_Vis_Mode::_2D_Grid, 250000},
    };
    for (const Case& c : cases) {
        point->visual_density = c.density;
        point->visual_limit = c.limit;
        point->visual_mode = c.mode;
        point->visual_axis = cs::Vector_Grid_Vis_Axis::Y;
        point->visual_offset_y = 0.25;
        cm::prepare_vector_grid(ctx.get(), g);
        EXPECT_TRUE(s.vector_grid_do);
        EXPECT_EQ(s.vector_grid_type, 3);
        EXPECT_EQ(s.vector_grid_id, int64_t(pn->id));
        EXPECT_EQ(s.vector_grid_axis, 1);
        EXPECT_FLOAT_EQ(s.vector_grid_offset, 0.25f);
        const double per_side = 12.8 * s.vector_grid_density;
        const bool slice = c.mode == cs::Vector_Grid_Vis_Mode::_2D_Grid;
        EXPECT_EQ(s.vector_grid_mode, slice ? 1 : 0);
        const double arrows = slice ? per_side * per_side : per_side * per_side * per_side;
        EXPECT_NEAR(arrows, c.arrows, 0.01 * c.arrows) << c.density << " " << c.limit;
    }
    // A node switched off shows nothing; without an active node nothing is chosen.
    pn->on = false;
    cm::prepare_vector_grid(ctx.get(), g);
    EXPECT_FALSE(s.vector_grid_do);
    g->active_node_id = 0;
    cm::prepare_vector_grid(ctx.get(), g);
    EXPECT_FALSE(s.vector_grid_do);
    EXPECT_EQ(s.vector_grid_id, -1);
}

// The home screen answers the project keys as the project view does, and an
// undo pressed there is not kept to change the graph later.
TEST_F(Frame, OnTheHomeScreenProjectCommandsActAndUndoIsDropped) {
    cm::App& a = cm::app();
    a.show_home_screen = true;
    cm::Project* before = a.current;
    a.performed_commands = {"undo", "project-new"};
    cm::frame_update({});
    auto queued = [&](std::string_view c) {
        return std::find(a.performed_commands.begin(), a.performed_commands.end(), c) != a.performed_commands.end();
    };
    EXPECT_FALSE(queued("undo"));
    EXPECT_FALSE(queued("project-new"));
    EXPECT_NE(a.current, before);  // the new project replaced the shown one
    EXPECT_FALSE(a.show_home_screen);
    a.show_home_screen = true;
    a.performed_commands = {"redo"};
    cm::frame_update({});
    EXPECT_FALSE(queued("redo"));
}

}  // namespace
