// Buttons, toggles, checkboxes, the scaling-factor steps and the time
// ruler's label intervals.
#include <limits>
#include <gtest/gtest.h>

#include "kts/kts.h"
#include "kui/thumbnail/thumbnail.h"
#include "kui/thumbnail/thumbnail_cache.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "kui_fixture.h"

namespace {

namespace IB = kui::Interaction_Bit;

TEST(OpenLocationInEditor, ZoneColoursBlendThePaletteAndTheCommandIsAnArgumentVector) {
    struct Case {
        uint64_t hash;
        uint8_t r, g, b;
    };
    for (const Case& c :
         {Case{0, 0x78, 0x90, 0x9C}, Case{0x8007, 0xB3, 0x71, 0x76}, Case{17 * 3 + 5, 0xFF, 0xEE, 0x58}}) {
        const kui_renderer::Color color = kui::zone_color(c.hash);
        EXPECT_EQ(color.r, c.r) << c.hash;
        EXPECT_EQ(color.g, c.g) << c.hash;
        EXPECT_EQ(color.b, c.b) << c.hash;
        EXPECT_EQ(color.a, 0x66);
    }
    // A path with blanks and shell characters stays one argument.
    EXPECT_EQ(kui::editor_command("/src/my file;rm -rf.cpp", 42),
              (std::vector<std::string>{"subl", "/src/my file;rm -rf.cpp:42"}));
}

TEST(ScalingFactorStepper, Sequences) {
    std::vector<double> up, down;
    for (double v = 100; up.size() < 5;) up.push_back(v = kui::scaling_factor_step_up(v));
    EXPECT_EQ(up, (std::vector<double>{125, 150, 175, 200, 250}));
    for (double v = 250; down.size() < 6;) down.push_back(v = kui::scaling_factor_step_down(v));
    EXPECT_EQ(down, (std::vector<double>{200, 175, 150, 125, 100, 90}));
    EXPECT_EQ(kui::scaling_factor_step_down(0.001), 0.001);
    EXPECT_DOUBLE_EQ(kui::scaling_factor_step_down(0.0015), 0.0015 - 0.005);
    EXPECT_EQ(kui::scaling_factor_step_up(0.0005), 0.0005);
}

TEST(TimeRuler, LabelIntervals) {
    struct Case {
        double e;
        int64_t f;
    } cases[] = {{50, 1}, {100, 1}, {40.5, 1}, {40, 5}, {20, 5}, {10, 5}, {8, 10}, {5, 10}, {4.9, 20}, {2.5, 20},
                 {2, 40}, {0.5, 160}};
    for (const Case& c : cases) EXPECT_EQ(kui_graph_timeline::time_ruler_label_interval(c.e), c.f) << c.e;
}

TEST(BusyIndicator, OneDotLitAtATime) {
    struct Case {
        double t;
        int dot;
    } cases[] = {{0, 0}, {0.1, 0}, {0.2, 1}, {0.39, 1}, {0.4, 2}, {0.6, 0}, {0.85, 1}};
    for (const Case& c : cases) EXPECT_EQ(kui::busy_indicator_phase(c.t), c.dot) << c.t;
}

using W = kui_test::Harness;

TEST(Buttons, ClickGivesPressedAndHoverDoesNot) {
    W h;
    auto b = [&] { return kui::button(h.ctx.get(), "Save##file", "", 0); };
    h.move(10, 10);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
    h.press(10, 10);
    h.run(b);
    h.release(10, 10);
    const kui::Interaction r = h.run(b);
    EXPECT_TRUE(r & IB::Pressed);
    EXPECT_TRUE(r & IB::Clicked);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
}

TEST(Buttons, ToggleAndCheckbox) {
    W h;
    bool on = false, box = false, inert = false;
    auto t = [&] { return kui::toggle_button(h.ctx.get(), "grid", &on, "grid_off", "grid_on", 0); };
    h.move(10, 10);
    h.run(t);
    h.run(t);
    h.press(10, 10);
    h.run(t);
    h.release(10, 10);
    EXPECT_EQ(h.run(t) & (IB::Pressed | IB::Changed), IB::Pressed | IB::Changed);
    EXPECT_TRUE(on);

    auto c = [&] { return kui::checkbox(h.ctx.get(), "Enabled", &box, "", {}, 0); };
    h.run(c);
    h.press(10, 10);
    h.run(c);
    h.release(10, 10);
    EXPECT_TRUE(h.run(c) & IB::Changed);
    EXPECT_TRUE(box);

    auto d = [&] { return kui::checkbox(h.ctx.get(), "Inert", &inert, "", {}, kui::Widget_Flag::Display_Only); };
    h.run(d);
    h.press(10, 10);
    h.run(d);
    h.release(10, 10);
    EXPECT_EQ(h.run(d), 0u);
    EXPECT_FALSE(inert);
}

TEST(AttentionIcon, TheTooltipOpensWhileTheAttentionButtonIsHovered) {
    W h(kui::default_style(), true);
    auto header = [&] {
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 300, 400}, {0, 0});
            kui::attention_icon(h.ctx.get(), "Emitter", "(Editing 2 Nodes)", "emitter",
                                "Known issue: this emitter injects nothing while disabled");
            kui::pop_layout(h.ctx.get());
        });
    };
    // The attention button: the 30-pixel square centred in the right end of the 62-pixel row.
    h.move(285, 31);
    for (int i = 0; i < 40; i++) header();
    // The tooltip is named inside the header's id scope.
    kui::push_id_label(h.ctx.get(), "Emitter");
    kui::Window* tip = kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "#tooltip"), kui::Widget_Flag::No_Create);
    kui::pop_id(h.ctx.get());
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->open);
    EXPECT_EQ(tip->last_frame, h.ctx->current_frame);
    // Its rectangle ends where the button begins.
    EXPECT_LE(tip->rect.x + tip->rect.w, 270);
    // Away from the button the tooltip is no longer drawn.
    h.move(50, 200);
    for (int i = 0; i < 5; i++) header();
    EXPECT_LT(tip->last_frame, h.ctx->current_frame - 3);
}

TEST(Thumbnails, FramesAndTheCrossFadeOfLongLoops) {
    kui_atlas::Picture short_loop;
    short_loop.frame_count = 10;
    short_loop.frame_rate = 10;
    short_loop.columns = 4;
    short_loop.rows = 3;
    kui_atlas::Picture long_loop;
    long_loop.frame_count = 48;
    long_loop.frame_rate = 16;
    long_loop.columns = long_loop.rows = 8;
    // 20 frames on a sheet of 4 x 4 cells play the 16 cells.
    kui_atlas::Picture small_sheet;
    small_sheet.frame_count = 20;
    small_sheet.frame_rate = 10;
    small_sheet.columns = small_sheet.rows = 4;
    // No rate: frame 0 of the loop, which a long loop plays from cell 16.
    kui_atlas::Picture long_still = long_loop;
    long_still.frame_rate = 0;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const kui_atlas::Picture* picture;
        double elapsed;
        int32_t cell, second;
        double alpha;
    } cases[] = {
        {&long_still, 1.5, 16, -1, 0},
        {&long_loop, nan, 16, -1, 0},
        {&long_loop, inf, 16, -1, 0},
        {&short_loop, nan, 0, -1, 0},
        {&short_loop, 0, 0, -1, 0},
        {&short_loop, 0.35, 3, -1, 0},
        {&short_loop, 1.05, 0, -1, 0},
        {&short_loop, -1, 0, -1, 0},
        {&long_loop, 0, 16, -1, 0},
        {&long_loop, 0.5, 24, -1, 0},
        // 32 frames a loop: the last 16 frames (32..47) blend in frames 0..15,
        // a sixteenth more each frame.
        {&long_loop, 1.0, 32, 0, 0},
        {&long_loop, 1.5, 40, 8, 0.5},
        {&long_loop, 1.99, 47, 15, 0.9375},
        {&long_loop, 2.0, 16, -1, 0},
        // A start time ahead of the clock (a card's phase) still plays.
        {&long_loop, -0.5, 40, 8, 0.5},
        {&short_loop, -0.35, 6, -1, 0},
        {&small_sheet, 1.7, 1, -1, 0},
    };
    for (const Case& c : cases) {
        const kui_thumbnail::Frame_Choice f = kui_thumbnail::choose_frame(*c.picture, c.elapsed);
        EXPECT_EQ(f.cell, c.cell) << c.elapsed;
        EXPECT_EQ(f.second_cell, c.second) << c.elapsed;
        EXPECT_DOUBLE_EQ(f.second_alpha, c.alpha) << c.elapsed;
    }
}

// Disposing a project thumbnail whose preview job is still queued runs the
// job on the disposing thread (a pool without workers here) and then frees it.
TEST(Thumbnails, DisposingAProjectThumbnailRunsItsQueuedPreviewJob) {
    kts::Context pool;
    W w;
    w.ctx->kts_ctx = &pool;
    kui_thumbnail::Context thumbnails;
    static int reads = 0;
    reads = 0;
    kui_thumbnail::init(&thumbnails, nullptr, w.ctx.get(),
                        [](kio::Context*, std::string_view, kui_thumbnail::Preview* p) { p->frame_count = ++reads; });
    kui_thumbnail::Thumbnail* t = kui_thumbnail::load_thumbnail_project(&thumbnails, "/projects/a.cindr");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(pool.queue.size(), 1u);
    EXPECT_EQ(reads, 0);
    kui_thumbnail::dispose(t);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(pool.queue.empty());
    EXPECT_TRUE(thumbnails.thumbnails.empty());
}

TEST(Thumbnails, TheCoverRectangleIsCentredAndOverflowsOneSide) {
    struct Case {
        kui::Rect rect;
        double aspect;
        kui::Rect want;
    } cases[] = {
        {{0, 0, 200, 100}, 2.0, {0, 0, 200, 100}},      // exact fit
        {{0, 0, 200, 100}, 1.0, {0, -50, 200, 200}},    // square picture: taller, centred
        {{10, 20, 100, 100}, 16.0 / 9, {-28, 20, 177, 100}},
        {{0, 0, 100, 50}, 0.0, {0, -25, 100, 100}},     // no thumbnail counts as square
    };
    for (const Case& c : cases) EXPECT_EQ(kui::thumbnail_cover_rect(c.rect, c.aspect), c.want) << c.aspect;
}

}  // namespace
