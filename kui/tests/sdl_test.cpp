// The platform layer without a display: the offscreen video driver and the
// null renderer, the hit test of the borderless window, and the frame step's
// refusal of nested steps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/platform.h"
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

int64_t g_frames = 0;
void count_frame(kui_sdl::Context* ctx, void*) {
    if (++g_frames == 3) ctx->quit = true;
}

// A platform layer on the offscreen driver with the null renderer, whose
// frame callback ends the loop after three frames.
struct Offscreen : ::testing::Test {
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
    kui_sdl::Context* start() {
        kui_sdl::Init_Options o;
        o.renderer_backend = "null";
        o.frame_callback = count_frame;
        g_frames = 0;
        return kui_sdl::init(o);
    }
};

// Offscreen: no cursors and no display DPI; neither stops the start-up, and
// the window keeps its 96-dpi size.
TEST_F(Offscreen, StartsRunsAndStopsWithTheNullRenderer) {
    kui_sdl::Context* ctx = start();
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

TEST_F(Offscreen, DebugSleepPausesEveryIteration) {
    kui_sdl::Context* ctx = start();
    ASSERT_NE(ctx, nullptr);
    ctx->debug_sleep = 0.25;
    const uint64_t start = base::monotonic_ns();
    kui_sdl::run(ctx);
    const double seconds = double(base::monotonic_ns() - start) / 1e9;
    EXPECT_EQ(g_frames, 3);
    EXPECT_GE(seconds, 0.75);
    kui_sdl::fini(ctx);
}

TEST_F(Offscreen, UnknownRendererFailsStartUpAndLeavesNothing) {
    kui_sdl::Init_Options o;
    o.renderer_backend = "vulkan-nope";
    EXPECT_EQ(kui_sdl::init(o), nullptr);
    EXPECT_EQ(kui_sdl::platform_context(), nullptr);
}

TEST_F(Offscreen, WindowKeyTextAndDropEvents) {
    kui_sdl::Context* ctx = start();
    ASSERT_NE(ctx, nullptr);
    kui::Context* ui = ctx->ui.get();
    auto window_event = [&](SDL_WindowEventID id, int w = 0, int h = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = uint8_t(id);
        e.window.data1 = w;
        e.window.data2 = h;
        kui_sdl::handle_event(ctx, e);
    };
    window_event(SDL_WINDOWEVENT_RESIZED, 1000, 100);
    EXPECT_EQ(ui->io.window_size, (std::array<int32_t, 2>{1700, 900}));
    window_event(SDL_WINDOWEVENT_RESIZED, 1000, 101);
    EXPECT_EQ(ui->io.window_size, (std::array<int32_t, 2>{1000, 101}));

    // The display's scale (96 dpi here) is restored from the unscaled style.
    kui::rescale_style_from(ui->style, ui->default_style, 2.0);
    window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
    EXPECT_EQ(ui->style.scale, 1.0);
    EXPECT_EQ(ui->style.size(kui::Size_Id::Height), 22);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_LCTRL;
    kui_sdl::handle_event(ctx, key);
    key.key.keysym.sym = SDLK_KP_DECIMAL;
    kui_sdl::handle_event(ctx, key);
    key.key.keysym.sym = SDLK_KP_PERIOD;  // not in the map: ignored
    kui_sdl::handle_event(ctx, key);
    EXPECT_EQ(ui->io.pressed_key_stroke, (kui::Key_Stroke{kui::bit(kui::Modifier_Key::Ctrl), kui::Key::Kp_Decimal}));
    EXPECT_TRUE(ui->io.key_down.has(kui::Key::Left_Ctrl));
    window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(ui->io.key_down.empty());
    EXPECT_EQ(ui->io.modifiers, 0u);

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "z\xe2\x82\xac");
    kui_sdl::handle_event(ctx, text);
    EXPECT_EQ(ui->io.text, (std::vector<char32_t>{U'z', U'\u20ac'}));
    for (const char* path : {"/data/one.cindr", "/data/two.png"}) {
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        drop.drop.file = SDL_strdup(path);
        kui_sdl::handle_event(ctx, drop);
    }
    EXPECT_EQ(ui->io.dropped_files, (std::vector<std::string>{"/data/one.cindr", "/data/two.png"}));
    kui_sdl::fini(ctx);
}

// A scale change reaches the fonts at the next frame: each style font whose
// size differs is loaded again at the new size.
TEST_F(Offscreen, FontsFollowTheStyleSizes) {
    kui_sdl::Context* ctx = start();
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(kui_sdl::step(ctx));
    kui::Context* ui = ctx->ui.get();
    EXPECT_EQ(int(ui->style.font(kui::Font_Id::Font)->character_height), 12);
    kui::rescale_style_from(ui->style, ui->default_style, 1.5);
    ASSERT_TRUE(kui_sdl::step(ctx));
    EXPECT_EQ(int(ui->style.font(kui::Font_Id::Font)->character_height), 18);
    EXPECT_EQ(int(ui->style.font(kui::Font_Id::Font_Small)->character_height), 17);
    EXPECT_EQ(ui->style.font(kui::Font_Id::Font)->name, kui_renderer::Font_Regular_File);
    kui_sdl::fini(ctx);
}

}  // namespace
