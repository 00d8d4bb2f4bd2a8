// The platform layer without a display: the offscreen video driver and the
// null renderer, the hit test of the borderless window, and the frame step's
// refusal of nested steps.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "base/platform.h"
#include "kui/kprofiler/profiler.h"
#include "kui/sdl/borderless.h"
#include "kui/icons.h"
#include "kui/sdl/main.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "kui_fixture.h"
#include "sdl_input.h"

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

// The start-up starts the profiler with the options' switches, once: a
// profiler that already runs keeps its own.
TEST_F(Offscreen, StartUpStartsTheProfilerWithItsSwitchesOnce) {
    namespace kp = korvane_profiler;
    kp::fini_global_state();
    kui_sdl::Init_Options o;
    o.renderer_backend = "null";
    o.profiler_flags = kp::Event_Recording;
    kui_sdl::Context* ctx = kui_sdl::init(o);
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(kp::global_state().initialised);
    EXPECT_EQ(kp::global_state().flags.load(), kp::Event_Recording);
    kui_sdl::fini(ctx);
    o.profiler_flags = kp::OpenGL_Debug_Groups;
    ctx = kui_sdl::init(o);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(kp::global_state().flags.load(), kp::Event_Recording);
    kui_sdl::fini(ctx);
}

// The platform layer leaves the icon tables to the application, which builds
// them once the content scale is known.
TEST_F(Offscreen, StartUpLeavesTheIconTablesToTheApplication) {
    kui_sdl::Context* ctx = start();
    ASSERT_NE(ctx, nullptr);
    EXPECT_TRUE(kui::icons_of(ctx->ui.get())->png_data[0].empty());
    kui::init_icons(ctx->ui.get());
    EXPECT_FALSE(kui::icons_of(ctx->ui.get())->png_data[0].empty());
    kui_sdl::fini(ctx);
}

// The main window opens centred on its display on both axes.
TEST_F(Offscreen, TheWindowOpensCentredOnItsDisplay) {
    kui_sdl::Context* ctx = start();
    ASSERT_NE(ctx, nullptr);
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(ctx->window), &bounds), 0);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(ctx->window, &x, &y);
    SDL_GetWindowSize(ctx->window, &w, &h);
    EXPECT_EQ(x, bounds.x + (bounds.w - w) / 2);
    EXPECT_EQ(y, bounds.y + (bounds.h - h) / 2);
    kui_sdl::fini(ctx);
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

// A window with a button and a text field, whose frame can be stalled on
// purpose: while it stalls, input arrives that the next frames must replay.
struct Input_Scene {
    kui::Window root;
    Input_Scene() { root.z_index = -1; }
    kui::Rect button{};
    kui::Rect field{};
    int clicks = 0;
    int64_t most_clicks_in_a_row = 0;
    std::string text;
    std::function<void()> stall;
};

void input_scene_frame(kui_sdl::Context* ctx, void* user) {
    auto* s = static_cast<Input_Scene*>(user);
    kui::Context* ui = ctx->ui.get();
    ui->window_stack.push_back(&s->root);
    if (!ui->pending_hover_window) ui->pending_hover_window = &s->root;
    kui::push_clip_rect(ui, {0, 0, ui->io.window_size[0], ui->io.window_size[1]}, false,
                        kui::Widget_Flag::Square_Corners);
    if (kui::begin_window(ui, "Input", {50, 50, 400, 300}, 0)) {
        kui::layout_row(ui, {kui::Unit(0)}, {kui::Unit(kui::Size_Id::Height)}, true);
        s->button = kui::layout_next(ui, false);
        if (kui::button(ui, "Press", "", kui::Widget_Flag::Clickable) & kui::Interaction_Bit::Clicked) s->clicks += 1;
        if (ui->io.mouse_pressed) s->most_clicks_in_a_row = std::max(s->most_clicks_in_a_row, ui->io.click_count);
        s->field = kui::layout_next(ui, false);
        kui::textbox(ui, &s->text, "Name", 0);
        kui::end_window(ui);
    }
    kui::pop_clip_rect(ui);
    ui->window_stack.pop_back();
    if (s->stall) {
        auto during = std::move(s->stall);
        s->stall = nullptr;
        during();
    }
}

// One key stroke: press, the text it types, release.
void push_key(SDL_Keycode sym, const char* text = nullptr) {
    kui_test::key(SDL_KEYDOWN, sym);
    if (text) kui_test::text_input(text);
    kui_test::key(SDL_KEYUP, sym);
}

// A click shorter than a slow frame, a double click and five key strokes
// typed while one frame stalls: the step of that frame takes them all in the
// frames that follow it, in order and each on its own, so nothing is lost
// and nothing waits for a later step.
TEST_F(Offscreen, InputDuringASlowFrameIsAllTakenByTheNextStep) {
    Input_Scene scene;
    kui_sdl::Init_Options o;
    o.renderer_backend = "null";
    o.frame_callback = input_scene_frame;
    o.user_data = &scene;
    kui_sdl::Context* ctx = kui_sdl::init(o);
    ASSERT_NE(ctx, nullptr);
    kui::Context* ui = ctx->ui.get();
    auto steps = [&](int n) {
        for (int i = 0; i < n; i++) ASSERT_TRUE(kui_sdl::step(ctx));
    };
    steps(3);
    ASSERT_GT(scene.button.w, 0);
    const int bx = scene.button.x + scene.button.w / 2, by = scene.button.y + scene.button.h / 2;
    kui_test::mouse(SDL_MOUSEMOTION, bx, by);
    steps(1);

    scene.stall = [&] {
        kui_test::mouse(SDL_MOUSEBUTTONDOWN, bx, by);
        kui_test::mouse(SDL_MOUSEBUTTONUP, bx, by);
        SDL_Delay(200);
    };
    steps(1);
    EXPECT_EQ(scene.clicks, 1);
    EXPECT_TRUE(kui::input_queue_empty(ui));

    // Two clicks within one slow frame are a double click: the presses are
    // timed when they happened, not when the frames took them.
    SDL_Delay(500);
    scene.stall = [&] {
        for (int i = 0; i < 2; i++) {
            kui_test::mouse(SDL_MOUSEBUTTONDOWN, bx, by);
            kui_test::mouse(SDL_MOUSEBUTTONUP, bx, by);
        }
        SDL_Delay(600);
    };
    steps(1);
    EXPECT_EQ(scene.clicks, 3);
    EXPECT_EQ(scene.most_clicks_in_a_row, 2);

    // A click away from the pointer: the pointer moves there first, and the
    // same step still clicks.
    kui_test::mouse(SDL_MOUSEMOTION, bx + 200, by + 150);
    steps(1);
    SDL_Delay(500);
    kui_test::mouse(SDL_MOUSEBUTTONDOWN, bx, by);
    kui_test::mouse(SDL_MOUSEBUTTONUP, bx, by);
    steps(1);
    EXPECT_EQ(scene.clicks, 4);

    // Focus the field with a click, then type "a", "b", "b" and two
    // Backspaces in one stalled frame: every press counts, in one step.
    const int fx = scene.field.x + 10, fy = scene.field.y + scene.field.h / 2;
    kui_test::mouse(SDL_MOUSEMOTION, fx, fy);
    kui_test::mouse(SDL_MOUSEBUTTONDOWN, fx, fy);
    kui_test::mouse(SDL_MOUSEBUTTONUP, fx, fy);
    steps(1);
    ASSERT_NE(ui->text_edit_state.id, 0u);
    scene.stall = [&] {
        push_key(SDLK_a, "a");
        push_key(SDLK_b, "b");
        push_key(SDLK_b, "b");
        push_key(SDLK_BACKSPACE);
        push_key(SDLK_BACKSPACE);
        SDL_Delay(200);
    };
    steps(1);
    EXPECT_TRUE(kui::input_queue_empty(ui));
    EXPECT_EQ(ui->text_edit_state.text, "a");
    push_key(SDLK_c, "c");
    push_key(SDLK_c, "c");
    steps(1);
    EXPECT_EQ(ui->text_edit_state.text, "acc");
    kui_sdl::fini(ctx);
}

}  // namespace
