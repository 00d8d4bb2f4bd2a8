// The platform layer without a display: the offscreen video driver and the
// null renderer, the hit test of the borderless window, and the frame step's
// refusal of nested steps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "kui/sdl/borderless.h"
#include "kui/sdl/main.h"
#include "kui_fixture.h"

namespace {

using kui_sdl::Hit_Area;

TEST(HitTest, EdgesCornersAndCaption) {
    kui_test::Harness h;
    const std::array<int32_t, 2> size{800, 600};
    struct Case {
        std::array<int32_t, 2> p;
        bool maximized, caption, button;
        Hit_Area expected;
    };
    const Case cases[] = {
        {{2, 2}, false, false, false, Hit_Area::Top_Left},
        {{400, 7}, false, false, false, Hit_Area::Top},
        {{795, 3}, false, false, false, Hit_Area::Top_Right},
        {{799, 300}, false, false, false, Hit_Area::Right},
        {{795, 595}, false, false, false, Hit_Area::Bottom_Right},
        {{400, 597}, false, false, false, Hit_Area::Bottom},
        {{1, 598}, false, false, false, Hit_Area::Bottom_Left},
        {{7, 300}, false, false, false, Hit_Area::Left},
        {{8, 300}, false, false, false, Hit_Area::Client},
        {{400, 300}, false, true, false, Hit_Area::Caption},
        {{2, 2}, true, false, false, Hit_Area::Client},     // maximised: no resize bands
        {{2, 2}, true, true, false, Hit_Area::Caption},
        {{2, 2}, false, false, true, Hit_Area::Client},     // a drag never turns into a resize
    };
    for (const Case& c : cases) {
        h.ctx->io.mouse_down = c.button ? kui::bit(kui::Mouse_Button::Left) : 0;
        EXPECT_EQ(kui_sdl::hit_test_area(h.ctx.get(), c.maximized, c.caption, c.p, size), c.expected)
            << c.p[0] << "," << c.p[1];
    }
}

// A step entered while the frame callback runs (a native dialog pumping
// messages while a timer fires) is refused without ending the program.
TEST(Step, NestedStepIsRefusedWithoutQuitting) {
    kui_sdl::Context ctx;
    ctx.in_frame = true;
    EXPECT_FALSE(kui_sdl::step(&ctx));
    EXPECT_FALSE(ctx.quit);
    ctx.in_frame = false;
    ctx.quit = true;
    EXPECT_FALSE(kui_sdl::step(&ctx));
}

TEST(Dpi, FailedQueryGivesNinetySix) {
    // No video subsystem: the query fails.
    EXPECT_EQ(kui_sdl::display_dpi(), 96.0f);
}

struct Offscreen : ::testing::Test {
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

int64_t g_frames = 0;
void count_frame(kui_sdl::Context* ctx, void*) {
    if (++g_frames == 3) ctx->quit = true;
}

// Offscreen: no cursors and no display DPI; neither stops the start-up, and
// the window keeps its 96-dpi size.
TEST_F(Offscreen, StartsRunsAndStopsWithTheNullRenderer) {
    kui_sdl::Init_Options o;
    o.renderer_backend = "null";
    o.frame_callback = count_frame;
    g_frames = 0;
    kui_sdl::Context* ctx = kui_sdl::init(o);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->window_layer, "null");
    EXPECT_EQ(ctx->ui->io.window_size, (std::array<int32_t, 2>{1700, 900}));
    EXPECT_EQ(ctx->ui->style.size(kui::Size_Id::Padding_X), 8);
    EXPECT_EQ(ctx->ui->io.drag_protection_delta, 5);
    EXPECT_EQ(kui_sdl::platform_context(), ctx);
    kui_sdl::run(ctx);
    EXPECT_EQ(g_frames, 3);
    // The fonts were loaded at their style sizes in the first frame.
    for (int i = 0; i < kui::font_id_count; i++) {
        ASSERT_NE(ctx->ui->style.fonts[size_t(i)], nullptr) << i;
        EXPECT_EQ(int64_t(ctx->ui->style.fonts[size_t(i)]->character_height), ctx->ui->style.font_sizes[size_t(i)]);
    }
    const kui::Global_Click_Result click = ctx->ui->io.capture_global_click(ctx->ui->io.udata);
    EXPECT_FALSE(click.complete);
    kui_sdl::fini(ctx);
    EXPECT_EQ(kui_sdl::platform_context(), nullptr);
}

TEST_F(Offscreen, UnknownRendererFailsStartUpAndLeavesNothing) {
    kui_sdl::Init_Options o;
    o.renderer_backend = "vulkan-nope";
    EXPECT_EQ(kui_sdl::init(o), nullptr);
    EXPECT_EQ(kui_sdl::platform_context(), nullptr);
}

}  // namespace
