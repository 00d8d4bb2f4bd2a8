#include "cindrova2/commands/global_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/registry/globals.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/io.h"
#include "kui/kui.h"
#include "kui/style.h"
#include "kui/windows.h"

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

namespace {

using app_test::registry;

graph::Node* add_node(graph::Context* g, std::string_view kind) {
    const graph::Type_Id type = app_test::kind(kind);
    EXPECT_NE(type, nullptr) << kind;
    graph::Node* n = graph::new_node(&registry(), type);
    graph::add_node_without_selecting(g, n);
    return n;
}

struct Commands : ::testing::Test {
    std::unique_ptr<kui::Context> ctx;
    cm::Project* p = nullptr;

    void SetUp() override {
        cm::App& a = cm::app();
        a = cm::App{};
        a.registry = &registry();
        *cm::app().config.store = cm::Preference_Store{};
        *cm::app().run.command_flags = cm::Command_Flags{};
        cm::app().setup.run_request = 0;
        kui::fullscreen_panel = 0;
        ctx = kui::create_context(nullptr, nullptr, nullptr, kui::default_style());
        ctx->default_style = kui::default_style();
        p = cm::new_project_with_graph(graph::new_context(&registry()));
        a.current = p;
    }
    void TearDown() override {
        cm::app().current = nullptr;
        cm::delete_project(p);
        kui::fini_context(ctx.get());
    }
    void run(std::string_view command) {
        if (!command.empty()) kui::perform_shortcut(ctx.get(), command);
        cm::run_global_commands(ctx.get());
    }
    nodes::Node_Simulation* simulation() {
        return graph::node_data<nodes::Node_Simulation>(add_node(p->graph, "Node_Simulation"));
    }
};

// State before, command, state after.
struct Case {
    const char* name;
    std::function<void(Commands&)> before;
    const char* command;
    std::function<void(Commands&)> after;
};

TEST_F(Commands, TableOfStateBeforeCommandAndAfter) {
    const Case cases[] = {
        {"pause starts playback", [](Commands& t) { t.p->playing = false; }, "pause",
         [](Commands& t) { EXPECT_TRUE(t.p->playing); }},
        {"pause stops playback", [](Commands& t) { t.p->playing = true; }, "pause",
         [](Commands& t) { EXPECT_FALSE(t.p->playing); }},
        {"pause is ignored on the Export tab",
         [](Commands& t) {
             t.p->playing = false;
             t.p->viewport_tab = 2;
         },
         "pause", [](Commands& t) { EXPECT_FALSE(t.p->playing); }},
        {"force-play plays", [](Commands& t) { t.p->playing = false; }, "force-play",
         [](Commands& t) { EXPECT_TRUE(t.p->playing); }},
        {"reset rewinds, stops recording, soft reset",
         [](Commands& t) {
             t.p->time = 3.5;
             t.p->recording = true;
         },
         "reset",
         [](Commands& t) {
             EXPECT_EQ(t.p->time, 0.0);
             EXPECT_FALSE(t.p->recording);
             EXPECT_EQ(cm::app().setup.run_request, cm::RUN_REQUEST_SOFT_RESET);
         }},
        {"reset is ignored on the Export tab",
         [](Commands& t) {
             t.p->viewport_tab = 2;
             t.p->time = 3.5;
         },
         "reset",
         [](Commands& t) {
             EXPECT_EQ(t.p->time, 3.5);
             EXPECT_EQ(cm::app().setup.run_request, 0);
         }},
        {"hard-reset works on the Export tab too",
         [](Commands& t) {
             t.p->viewport_tab = 2;
             t.p->time = 3.5;
         },
         "hard-reset",
         [](Commands& t) {
             EXPECT_EQ(t.p->time, 0.0);
             EXPECT_EQ(cm::app().setup.run_request, cm::RUN_REQUEST_HARD_RESET);
         }},
        {"step-once requests one step and leaves playback stopped", [](Commands& t) { t.p->playing = false; },
         "step-once",
         [](Commands& t) {
             EXPECT_FALSE(t.p->playing);
             EXPECT_EQ(cm::app().setup.run_request, cm::RUN_REQUEST_STEP);
         }},
        // Playing, the simulation has already stepped past the frame shown:
        // stopping is the step, a requested one would make two.
        {"step-once while playing stops without a second step",
         [](Commands& t) {
             t.p->playing = true;
             t.p->time = 2.0;
         },
         "step-once",
         [](Commands& t) {
             EXPECT_FALSE(t.p->playing);
             EXPECT_EQ(cm::app().setup.run_request, cm::RUN_REQUEST_NONE);
             EXPECT_EQ(t.p->time, 2.0);
         }},
        {"recording starts playback", [](Commands& t) { t.p->playing = false; }, "toggle-timeline-recording",
         [](Commands& t) {
             EXPECT_TRUE(t.p->recording);
             EXPECT_TRUE(t.p->playing);
         }},
        {"stopping recording keeps playback",
         [](Commands& t) {
             t.p->recording = true;
             t.p->playing = true;
         },
         "toggle-timeline-recording",
         [](Commands& t) {
             EXPECT_FALSE(t.p->recording);
             EXPECT_TRUE(t.p->playing);
         }},
        {"quit without changes ends the run", [](Commands& t) { ASSERT_FALSE(cm::project_has_changes(t.p)); }, "quit",
         [](Commands&) {
             EXPECT_TRUE(cm::app().quit);
             EXPECT_FALSE(cm::dialog_shown());
         }},
        {"force-quit never asks", [](Commands&) {}, "force-quit",
         [](Commands&) {
             EXPECT_TRUE(cm::app().quit);
             EXPECT_FALSE(cm::dialog_shown());
         }},
        {"toggle-debug is inert without the debug preference", [](Commands&) {}, "toggle-debug",
         [](Commands& t) {
             EXPECT_FALSE(cm::app().run.command_flags->show_debug);
             // Not consumed: the id is still there for a later test this frame.
             EXPECT_TRUE(kui::command_triggered(t.ctx.get(), "toggle-debug"));
         }},
        {"toggle-debug with the debug preference", [](Commands&) { cm::app().config.store->debug = true; },
         "toggle-debug", [](Commands&) { EXPECT_TRUE(cm::app().run.command_flags->show_debug); }},
        {"palette opens next frame by title", [](Commands&) {}, "open-parameter-palette",
         [](Commands&) { EXPECT_EQ(cm::app().window_to_open, "Parameter Palette"); }},
        {"fullscreen viewport on", [](Commands&) {}, "toggle-fullscreen-viewport",
         [](Commands&) { EXPECT_EQ(kui::fullscreen_panel, 3u); }},
        {"fullscreen viewport off again", [](Commands&) { kui::fullscreen_panel = 3; }, "toggle-fullscreen-viewport",
         [](Commands&) { EXPECT_EQ(kui::fullscreen_panel, 0u); }},
        {"fullscreen graph replaces the viewport", [](Commands&) { kui::fullscreen_panel = 3; },
         "toggle-fullscreen-graph", [](Commands&) { EXPECT_EQ(kui::fullscreen_panel, 1u); }},
        {"unlit toggles", [](Commands&) {}, "toggle-viewport-unlit-mode",
         [](Commands&) { EXPECT_EQ(cm::app().config.store->unlit, cm::Lit_Mode::Unlit); }},
        {"bounding box toggles", [](Commands&) {}, "toggle-viewport-bounding-box",
         [](Commands& t) { EXPECT_TRUE(t.p->settings.show_bbox); }},
        {"viewport stats toggle", [](Commands&) {}, "toggle-viewport-stats",
         [](Commands&) { EXPECT_TRUE(cm::app().config.store->viewport_flags[1]); }},
        {"high quality preset", [](Commands&) {}, "set-viewport-quality-high",
         [](Commands&) {
             EXPECT_EQ(cm::app().render_quality.raymarch_step_len, 0.5);
             EXPECT_EQ(cm::app().render_quality.SOIT_quality, cm::SOIT_Quality::High);
             EXPECT_TRUE(cm::app().render_quality.checkerboard_rendering);
         }},
        {"low quality preset", [](Commands&) {}, "set-viewport-quality-low",
         [](Commands&) {
             EXPECT_EQ(cm::app().render_quality.raymarch_step_len, 1.5);
             EXPECT_FALSE(cm::app().render_quality.raymarch_tricubic);
             EXPECT_EQ(cm::app().render_quality.SOIT_quality, cm::SOIT_Quality::Low);
         }},
        {"zoom-in from 1", [](Commands&) {}, "zoom-in",
         [](Commands& t) {
             EXPECT_DOUBLE_EQ(t.ctx->style.scale, 1.2);
             const kui::Style d = kui::default_style();
             EXPECT_EQ(t.ctx->style.font_sizes[0], int64_t(std::round(double(d.font_sizes[0]) * 1.2)));
         }},
        {"zoom-out stops at 0.4", [](Commands& t) { kui::rescale_style_from(t.ctx->style, t.ctx->default_style, 0.5); },
         "zoom-out", [](Commands& t) { EXPECT_DOUBLE_EQ(t.ctx->style.scale, 0.4); }},
        {"zoom-in stops at 2.4", [](Commands& t) { kui::rescale_style_from(t.ctx->style, t.ctx->default_style, 2.3); },
         "zoom-in", [](Commands& t) { EXPECT_DOUBLE_EQ(t.ctx->style.scale, 2.4); }},
        {"reset-zoom", [](Commands& t) { kui::rescale_style_from(t.ctx->style, t.ctx->default_style, 2.0); },
         "reset-zoom",
         [](Commands& t) {
             EXPECT_DOUBLE_EQ(t.ctx->style.scale, 1.0);
             // Every size is the default one, at least one pixel.
             const kui::Style d = kui::default_style();
             for (size_t i = 0; i < d.sizes.size(); ++i) EXPECT_EQ(t.ctx->style.sizes[i], std::max(d.sizes[i], 1));
         }},
        {"tavik mode", [](Commands&) {}, "toggle-tavik-sharex-mode",
         [](Commands&) { EXPECT_TRUE(cm::app().run.command_flags->fixed_capture_size_mode); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.before(*this);
        run(c.command);
        c.after(*this);
    }
}

// Paused at frame 19 of a simulation at 60 steps a second: a step forward
// shows frame 20, also right after a step back to 18 (which leaves the
// simulation, which never runs backwards, at 19) it shows 19, not 20.
TEST_F(Commands, StepOnceGoesOneFrameOnFromTheFrameShown) {
    struct Step_Case {
        const char* name;
        double shown, simulated;
        bool sync;
        double after;
    };
    const Step_Case cases[] = {
        {"paused where the simulation is", 19, 19, true, 20},
        {"after a step back", 18, 19, true, 19},
        {"after a step back, the timeline not following", 18, 19, false, 19},
        {"after a scrub to the start", 0, 19, true, 1},
    };
    for (const Step_Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        simulation()->timestep = 60;
        auto sim = std::make_unique<cs::Context>();
        sim->sim_ctx.simulation_time = c.simulated / 60;
        cm::app().run.loop->simulator = sim.get();
        cm::app().preferences.sync_timeline_to_sim = c.sync;
        p->playing = false;
        p->time = c.shown / 60;
        run("step-once");
        cm::app().run.loop->simulator = nullptr;
        EXPECT_NEAR(p->time * 60, c.after, 1e-6);
        EXPECT_FALSE(p->playing);
        EXPECT_EQ(cm::app().setup.run_request, cm::RUN_REQUEST_STEP);
    }
}

TEST_F(Commands, ZoomInAndOutInOneFrameCancel) {
    kui::perform_shortcut(ctx.get(), "zoom-in");
    kui::perform_shortcut(ctx.get(), "zoom-out");
    kui::rescale_style_from(ctx->style, ctx->default_style, 1.6);
    run("");
    EXPECT_DOUBLE_EQ(ctx->style.scale, 1.6);
}

TEST_F(Commands, QuitWithChangesAsksFirst) {
    p->saved_version += 1;   // as after an edit
    ASSERT_TRUE(cm::project_has_changes(p));
    run("quit");
    EXPECT_FALSE(cm::app().quit);
    EXPECT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Save Project");
    EXPECT_TRUE(cm::keep_recovery_at_exit(p));
    cm::answer_dialog(2);   // "Don't Save"
    EXPECT_TRUE(cm::app().quit);
    // The discarded changes are not written to the recovery file on the way out.
    EXPECT_FALSE(cm::keep_recovery_at_exit(p));
}

TEST_F(Commands, PreviousNodeTogglesBetweenTheTwoLastActive) {
    graph::Node* a = add_node(p->graph, "Node_Camera");
    graph::Node* b = add_node(p->graph, "Node_Camera");
    p->graph->active_node_id = a->id;
    run("");
    p->graph->active_node_id = b->id;
    run("");
    run("switch-to-previous-node");
    EXPECT_EQ(p->graph->active_node_id, a->id);
    run("");
    run("switch-to-previous-node");
    EXPECT_EQ(p->graph->active_node_id, b->id);
}

TEST_F(Commands, LayoutCommandsSwitchSlots) {
    run("switch-to-layout-3");
    EXPECT_EQ(cm::app().config.store->layout_index, 2);
    run("switch-to-layout-1");
    EXPECT_EQ(cm::app().config.store->layout_index, 0);
}

TEST_F(Commands, ProfilerWindowTogglesOpen) {
    run("toggle-profiler");
    kui::Window* w = kui::get_window_by_id(ctx.get(), kui::get_id(ctx.get(), "Profiler"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->open);
    run("toggle-profiler");
    EXPECT_FALSE(w->open);
}

TEST_F(Commands, ResetCameraRestoresPlacementButNotFieldOfView) {
    graph::Node* n = add_node(p->graph, "Node_Camera");
    p->current_camera_id = n->id;
    auto* cam = graph::node_data<nodes::Node_Camera>(n);
    const nodes::Node_Camera start = *cam;
    cam->exposed.yaw += 33;
    cam->exposed.pitch += 12;
    cam->exposed.position[0] += 5;
    cam->exposed.field_of_view += 7;
    run("reset-camera");
    EXPECT_EQ(cam->exposed.yaw, start.exposed.yaw);
    EXPECT_EQ(cam->exposed.pitch, start.exposed.pitch);
    EXPECT_EQ(cam->exposed.position, start.exposed.position);
    EXPECT_EQ(cam->exposed.field_of_view, start.exposed.field_of_view + 7);
}

// Looping refusals: the first matching reason is reported and looping is turned off.
TEST_F(Commands, LoopingIsRefusedWithTheFirstReason) {
    struct Loop_Case {
        const char* extra_kind;   // a node added beside the Simulation node, or null
        bool upscaling;
        const char* reason;
    };
    const Loop_Case cases[] = {
        {nullptr, false, ""},
        {"Node_Force_Vorticles", false, "Force: Vorticles node in use"},
        {"Node_Shape_Particles", false, "Shape: Particles node in use"},
        {"Node_Force_Vorticles", true, "Upscaling is enabled on simulation node"},
    };
    for (const Loop_Case& c : cases) {
        SCOPED_TRACE(c.reason);
        TearDown();
        SetUp();
        nodes::Node_Simulation* sim = simulation();
        sim->looping_mode = cs::Simulation_Looping_Mode::Loop_Simulation;
        if (c.upscaling) sim->upscaling = cs::Upscaler_Setting::X2;
        if (c.extra_kind) add_node(p->graph, c.extra_kind);
        run("");
        if (*c.reason) {
            EXPECT_EQ(sim->looping_mode, cs::Simulation_Looping_Mode::No_Looping);
            ASSERT_TRUE(cm::dialog_shown());
            EXPECT_EQ(cm::app().dialog.title, "Simulation Looping Error");
            EXPECT_EQ(cm::app().dialog.message, c.reason);
            // Shown once: looping is off now.
            cm::answer_dialog(0);
            run("");
            EXPECT_FALSE(cm::dialog_shown());
        } else {
            EXPECT_EQ(sim->looping_mode, cs::Simulation_Looping_Mode::Loop_Simulation);
            EXPECT_FALSE(cm::dialog_shown());
        }
    }
}

TEST_F(Commands, ParticlesEmitterFeedingTheSimulationRefusesLooping) {
    nodes::Node_Simulation* sim = simulation();
    graph::Node* emitter = add_node(p->graph, "Node_Particles_Emitter");
    graph::Input_Pin* emitters = nullptr;
    for (graph::Input_Pin* in : sim->node.inputs)
        if (in->base.info->label == "Emitters") emitters = in;
    ASSERT_NE(emitters, nullptr);
    ASSERT_FALSE(emitter->outputs.empty());
    EXPECT_FALSE(cm::find_emitters_group(&sim->node));
    graph::link_pin(emitter->outputs[0], emitters);
    EXPECT_TRUE(cm::find_emitters_group(&sim->node));
    sim->looping_mode = cs::Simulation_Looping_Mode::Loop_Simulation;
    run("");
    EXPECT_EQ(cm::app().dialog.message, "Particles in use");
}

TEST(Global_Command_Ids, FortyNineInOrderAndBoundByDefault) {
    const auto ids = cm::global_command_ids();
    ASSERT_EQ(ids.size(), 49u);
    EXPECT_EQ(ids.front(), "toggle-follow-playhead");
    EXPECT_EQ(ids[45], "switch-to-previous-node");
    EXPECT_EQ(ids.back(), "zoom-out");
}

}  // namespace
