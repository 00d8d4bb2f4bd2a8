// The Export tab's playback, channel buttons, image placement and reload
// key, and the steps it lists for a Render node whose export cannot be shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/viewport/export_preview.h"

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
};

TEST_F(Export_Steps, TheStepsSayWhatIsMissingUntilTheFirstFileExists) {
    nodes::Node_Render* r = cm::export_preview_node(cm::app().current->graph);
    ASSERT_NE(r, nullptr);
    ASSERT_FALSE(r->rows.empty());
    r->directory = exe.dir.string();
    r->filename = "shot_#####";
    r->export_mode = nodes::Export_Image_Mode::Sequence;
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

}  // namespace
