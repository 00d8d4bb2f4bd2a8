// Run requests, resets and looping: the decision written into the
// Simulation_Context from the run request, the node and the step counter.
#include <gtest/gtest.h>

#include "base/log.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "simulator_setup_fixture.h"

using cindrova_simulator::Blending_Mode;
using cindrova_simulator::Simulation_Looping_Mode;
using cindrova_simulator::Simulation_Mode;

namespace {

struct Log_Lines {
    static void capture(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
        if (level == base::Log_Level::Info) static_cast<std::vector<std::string>*>(data)->emplace_back(message);
    }
    std::vector<std::string> lines;
    base::Logger previous;
    Log_Lines() { previous = base::set_context_logger({capture, &lines, base::Log_Level::Debug, 0}); }
    ~Log_Lines() { base::set_context_logger(previous); }
};

struct Run_Test : setup_test::Setup_Fixture {
    nodes::Node_Simulation* sim = nullptr;
    void SetUp() override {
        Setup_Fixture::SetUp();
        sim = add<nodes::Node_Simulation>();
        sim->timestep = 30;
        sim->looping_mode = Simulation_Looping_Mode::No_Looping;
        sim->freeze_simulation = false;
        sim->repeat_frames = 100;
        project->settings.loop_region = {1.0, 3.0};
    }
    // Steps 12 and 14 of one set-up.
    void frame(int64_t request = 0) {
        cindrova2::app().setup.run_request = request;
        auto& sc = ctx->sim_ctx;
        Simulation_Mode previous = cindrova2::setup_timing_inputs(sim, project, sc);
        cindrova2::setup_run_request(project, sim, sc, previous);
        EXPECT_EQ(cindrova2::app().setup.run_request, 0);
        EXPECT_TRUE(cindrova2::app().setup.setup_ready);
    }
};

}  // namespace

TEST_F(Run_Test, FirstSetupHardResetsOnce) {
    cindrova2::app().setup.setup_ready = false;
    ctx->sim_ctx.steps = 7;
    frame();
    EXPECT_TRUE(ctx->sim_ctx.should_hard_reset);
    EXPECT_EQ(ctx->sim_ctx.steps, 0);
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_hard_reset);
}

TEST_F(Run_Test, ModeSwitchHardResetsOnce) {
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_hard_reset);
    sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    frame();
    EXPECT_TRUE(ctx->sim_ctx.should_hard_reset);
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_hard_reset);
}

TEST_F(Run_Test, LoopBoundsRoundHalfAwayFromZero) {
    struct Row { double a, b, timestep; int64_t b0, b1; };
    for (Row r : {Row{1.0, 3.0, 30, 30, 90}, Row{0.05, 1, 30, 2, 30}, Row{-0.05, 0.5, 30, -2, 15}}) {
        project->settings.loop_region = {r.a, r.b};
        sim->timestep = r.timestep;
        frame();
        EXPECT_EQ(ctx->sim_ctx.loop_bounds[0], r.b0) << r.a;
        EXPECT_EQ(ctx->sim_ctx.loop_bounds[1], r.b1) << r.b;
    }
}

TEST_F(Run_Test, SoftResetOnlyPastTheLoopEnd) {
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    auto& sc = ctx->sim_ctx;
    sc.simulation_time_first_interval = 1.0;
    sc.simulation_time_second_interval = 2.5;
    sc.steps = 91;
    frame(1);
    EXPECT_TRUE(sc.should_soft_reset);
    EXPECT_FALSE(sc.should_hard_reset);
    EXPECT_FALSE(sc.should_step);
    EXPECT_EQ(sc.steps, 91);
    // The jump lands on the start of the second cycle, where the intervals
    // are reverted again: the time comes back to the cached loop start.
    EXPECT_EQ(sc.simulation_time, 1.0);
    EXPECT_EQ(sc.simulation_time_secondary, 1.0);
    EXPECT_EQ(sc.simulation_time_second_interval, 1.0);
    EXPECT_TRUE(sc.should_blend_loop);

    sc.steps = 90;
    frame(1);
    EXPECT_TRUE(sc.should_hard_reset);
    EXPECT_FALSE(sc.should_soft_reset);
    EXPECT_EQ(sc.steps, 0);

    sim->looping_mode = Simulation_Looping_Mode::No_Looping;
    sc.steps = 500;
    frame(1);
    EXPECT_TRUE(sc.should_hard_reset);
}

TEST_F(Run_Test, RepeatRestartsAtTheRepeatCount) {
    sim->looping_mode = Simulation_Looping_Mode::Repeat_Simulation;
    project->playing = true;
    ctx->sim_ctx.steps = 99;
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_hard_reset);
    EXPECT_EQ(ctx->sim_ctx.steps, 100);
    frame();
    EXPECT_TRUE(ctx->sim_ctx.should_hard_reset);
    EXPECT_EQ(ctx->sim_ctx.steps, 0);
}

TEST_F(Run_Test, StepRequestWhilePausedStepsOnce) {
    frame(3);
    EXPECT_TRUE(ctx->sim_ctx.should_step);
    EXPECT_EQ(ctx->sim_ctx.steps, 1);
    EXPECT_DOUBLE_EQ(ctx->sim_ctx.simulation_time, 1.0 / 30.0);
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_step);
    EXPECT_EQ(ctx->sim_ctx.steps, 1);
}

TEST_F(Run_Test, UnknownRequestActsAsNone) {
    frame(7);
    EXPECT_FALSE(ctx->sim_ctx.should_hard_reset);
    EXPECT_FALSE(ctx->sim_ctx.should_soft_reset);
    EXPECT_FALSE(ctx->sim_ctx.should_step);
}

TEST_F(Run_Test, FrozenOutsideLoopAdvancesWithoutStepping) {
    project->playing = true;
    sim->freeze_simulation = true;
    frame();
    frame();
    EXPECT_FALSE(ctx->sim_ctx.should_step);
    EXPECT_TRUE(ctx->sim_ctx.is_frozen);
    EXPECT_EQ(ctx->sim_ctx.steps, 2);
    EXPECT_FLOAT_EQ(float(ctx->sim_ctx.simulation_time), 2.0f / 30.0f);
    EXPECT_EQ(ctx->sim_ctx.looped_absolute_steps, 2);
}

TEST_F(Run_Test, LoopCapturesThenBlendsAndReverts) {
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    sim->blending_mode = Blending_Mode::First_Interval;
    project->playing = true;
    auto& sc = ctx->sim_ctx;
    sc.blending_mode = Blending_Mode::First_Interval;
    sc.steps = 29;
    sc.simulation_time = 29.0 / 30.0;
    {
        Log_Lines log;
        frame();   // steps 30: the loop start, first pass
        EXPECT_EQ(sc.steps, 30);
        EXPECT_TRUE(sc.should_capture_loop);
        EXPECT_TRUE(sc.should_step_loop);
        EXPECT_TRUE(sc.should_reset_loop);
        EXPECT_FALSE(sc.should_blend_loop);
        EXPECT_TRUE(sc.should_display_first_interval);
        EXPECT_EQ(sc.simulation_time_first_interval, sc.simulation_time);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("30 Cached first time interval time:  ", 0), 0u) << log.lines[0];
    }
    frame();   // 31
    EXPECT_FALSE(sc.should_capture_loop);
    EXPECT_EQ(sc.looped_progress_steps, 1);
    EXPECT_FLOAT_EQ(sc.looped_progress_fraction, 1.0f / 60.0f);
    sc.steps = 90;
    sc.simulation_time_secondary = 4.0;
    {
        Log_Lines log;
        frame();   // 91 = 30 + period 61: the second cycle starts
        EXPECT_EQ(sc.looped_cycles_count, 1);
        EXPECT_EQ(sc.looped_progress_steps, 0);
        EXPECT_EQ(sc.looped_absolute_steps, 30);
        EXPECT_TRUE(sc.should_blend_loop);
        EXPECT_FALSE(sc.should_capture_loop);
        EXPECT_EQ(sc.simulation_time_second_interval, 4.0);
        EXPECT_EQ(sc.simulation_time, sc.simulation_time_first_interval);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("91 Reverted time intervals"), std::string::npos) << log.lines[0];
    }
}

TEST_F(Run_Test, DisplayFlagsByBlendingMode) {
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    auto& sc = ctx->sim_ctx;
    struct Row { Blending_Mode mode; bool first, static_blend; };
    for (Row r : {Row{Blending_Mode::First_Interval, true, false}, Row{Blending_Mode::Static_Blend, false, true},
                  Row{Blending_Mode::Second_Interval, false, false}, Row{Blending_Mode::Dynamic_Blend, false, false}}) {
        sc.blending_mode = r.mode;
        sc.steps = 95;
        frame();
        EXPECT_EQ(sc.should_display_first_interval, r.first) << int(r.mode);
        EXPECT_EQ(sc.should_display_static_blend, r.static_blend) << int(r.mode);
    }
}

TEST_F(Run_Test, ReversedLoopRegionDoesNotDivideByZero) {
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    project->settings.loop_region = {2.0, 1.0};
    project->playing = true;
    ctx->sim_ctx.steps = 70;
    frame();
    EXPECT_EQ(ctx->sim_ctx.looped_progress_steps, 0);
    EXPECT_EQ(ctx->sim_ctx.looped_progress_fraction, 0.0f);
    project->settings.loop_region = {1.0, 1.0};
    frame();
    EXPECT_EQ(ctx->sim_ctx.looped_progress_fraction, 0.0f);
}

TEST_F(Run_Test, HardResetStoresPreviousTransforms) {
    auto* emitter = add<nodes::Node_Particles_Emitter>();
    emitter->transform.position = {1, 2, 3};
    emitter->previous_transform.position = {4, 5, 6};
    auto* volume_emitter = add<nodes::Node_Emitter>();
    volume_emitter->transform.position = {7, 8, 9};
    sim->transform.position = {0.5, 0, 0};
    frame(2);
    EXPECT_EQ(emitter->previous_transform.position, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(emitter->penultimate_transform.position, (std::array<double, 3>{4, 5, 6}));
    EXPECT_EQ(volume_emitter->previous_transform.position, (std::array<double, 3>{7, 8, 9}));
    EXPECT_EQ(sim->previous_transform.position, (std::array<double, 3>{0.5, 0, 0}));
}
