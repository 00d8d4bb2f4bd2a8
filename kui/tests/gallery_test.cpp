// The widget gallery on a real window (run under Xvfb): a movable and
// resizable window with its shadow, a popup, a tooltip, a scroll panel,
// buttons, a toggle, a checkbox, the stepper and the time ruler, checked in
// screenshots of the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/icons.h"
#include "kui/sdl/main.h"
#include "kui/session/context.h"
#include "kui/widgets.h"
#include "kui/windows.h"

#include "window_shot.h"

namespace {

struct Gallery {
    // The application's root layer: below every window and never raised.
    kui::Window root;
    Gallery() { root.z_index = -1; }
    bool toggle = false, check = true;
    double factor = 100;
    double ruler_offset = -30, frame_width = 24;
    bool popup_open = false, tooltip_open = false;
    std::function<void(kui::Context*)> extra;
};

void gallery_frame(kui_sdl::Context* ctx, void* user) {
    auto* g = static_cast<Gallery*>(user);
    kui::Context* ui = ctx->ui.get();
    kui_test::begin_root(ui, &g->root);
    if (kui::begin_window(ui, "Gallery", {100, 80, 360, 320}, kui::Widget_Flag::Resizable)) {
        // The scroll panel fills the window's body.
        const kui::Unit fill[] = {kui::Unit(0)};
        const kui::Unit body_h[] = {kui::Unit(-ui->layout_stack.back().body.h)};
        kui::layout_row(ui, fill, body_h, true);
        kui::begin_panel(ui, "content", kui::Widget_Flag::No_Content_Padding);
        if (kui::accent_button(ui, "Open menu", "", 0) & kui::Interaction_Bit::Pressed) kui::toggle_popup(ui, "menu");
        g->popup_open = kui::begin_popup(ui, "menu", kui::Unit(0));
        if (g->popup_open) {
            kui::button_with_detail(ui, "First", "Ctrl+1", "", 0);
            kui::button_with_detail(ui, "Second", "", "", 0);
            kui::end_popup(ui);
        }
        kui::button(ui, "Hover me", "", 0);
        g->tooltip_open = kui::begin_tooltip(ui, {}, false, false);
        if (g->tooltip_open) kui::label(ui, "A tooltip");
        kui::end_tooltip(ui, g->tooltip_open);
        kui::toggle_button(ui, "grid", &g->toggle, "checkbox_false", "checkbox_true", 0);
        kui::checkbox(ui, "Checkbox", &g->check, "", {}, 0);
        kui::scaling_factor_stepper(ui, "factor", &g->factor, 50, 300);
        kui_graph_timeline::time_ruler(ui, &g->ruler_offset, &g->frame_width);
        for (int i = 0; i < 20; i++) kui::button(ui, "Row " + std::to_string(i), "", 0);
        kui::end_panel(ui, 0);
        kui::end_window(ui);
    }
    if (g->extra) g->extra(ui);
    kui_test::end_root(ui);
}

using kui_test::mouse;
using kui_test::rgb;
using kui_test::Rgb;
using kui_test::shoot;
using kui_test::Shot;

TEST(Gallery, WindowsPopupsTooltipsAndWidgetsOnScreen) {
    Gallery g;
    kui_sdl::Context* ctx = kui_sdl::init(kui_test::window_options({800, 600}, "kui gallery", gallery_frame, &g));
    ASSERT_NE(ctx, nullptr);
    kui::init_icons(ctx->ui.get());
    ASSERT_NE(ctx->ui->session_ctx, nullptr);
    ASSERT_EQ(ctx->ui->session_ctx->backend, &kui_session::x11_backend);
    kui::Context* ui = ctx->ui.get();
    auto steps = [&](int n) { kui_test::steps(ctx, n); };
    // The shadow has grown fully (0.2 s) on any machine after a few frames.
    kui_test::show_window(ctx, 2, 12);
    kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "Gallery"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->rect, (kui::Rect{100, 80, 360, 320}));
    const kui::Style& st = ui->style;
    const int32_t title_h = st.size(kui::Size_Id::Title_Height);

    Shot s = shoot(ctx);
    ASSERT_FALSE(s.rgb.empty());
    EXPECT_EQ(s.at(5, 5), rgb(st.color(kui::Color_Id::Background)));
    EXPECT_EQ(s.at(250, 80 + title_h / 2), rgb(st.color(kui::Color_Id::Background2)));  // the title bar
    // The accent button: the first row of the body.
    const int32_t by = 80 + title_h + st.size(kui::Size_Id::Content_Padding_Y) + st.size(kui::Size_Id::Height) / 2;
    EXPECT_EQ(s.at(100 + st.size(kui::Size_Id::Content_Padding_X) + 4, by), rgb(st.color(kui::Color_Id::Accent)));
    // The shadow darkens the background outside the window's corner.
    const Rgb bg = rgb(st.color(kui::Color_Id::Background));
    const int32_t r2 = st.size(kui::Size_Id::Corner_Radius2);
    const Rgb corner = s.at(100 + r2 - 20, 80 + r2 - 20);
    EXPECT_LT(corner[0], bg[0]);
    EXPECT_LT(corner[2], bg[2]);
    // The shadow runs along the edges too, and fades round the corner: at the
    // same distance outside the window the corner is never darker than the
    // middle of an edge (no dark squares at the corners).
    const Rgb top_edge = s.at(100 + 360 / 2, 80 + r2 - 20);
    const Rgb left_edge = s.at(100 + r2 - 20, 80 + 320 / 2);
    EXPECT_LT(top_edge[0], bg[0]);
    EXPECT_LT(left_edge[0], bg[0]);
    EXPECT_GE(corner[0], top_edge[0]);
    EXPECT_GE(corner[0], left_edge[0]);
    // Beyond the shadow's reach the background is untouched.
    EXPECT_EQ(s.at(100 + r2 - 42, 80 + r2 - 42), bg);

    // A drag from one point to another, or a click where both are the same.
    auto drag = [&](int x0, int y0, int x1, int y1) {
        mouse(SDL_MOUSEMOTION, x0, y0);
        steps(2);
        mouse(SDL_MOUSEBUTTONDOWN, x0, y0);
        steps(2);
        if (x1 != x0 || y1 != y0) {
            mouse(SDL_MOUSEMOTION, x1, y1);
            steps(2);
        }
        mouse(SDL_MOUSEBUTTONUP, x1, y1);
        steps(3);
    };
    // Drag the title bar by (60, 40).
    drag(200, 90, 260, 130);
    EXPECT_EQ(w->rect, (kui::Rect{160, 120, 360, 320}));
    // Resize from the bottom-right handle by (40, 30).
    drag(160 + 360 + 2, 120 + 320 + 2, 160 + 400 + 2, 120 + 350 + 2);
    EXPECT_EQ(w->rect, (kui::Rect{160, 120, 400, 350}));
    s = shoot(ctx);
    EXPECT_EQ(s.at(300, 120 + title_h / 2), rgb(st.color(kui::Color_Id::Background2)));
    EXPECT_EQ(s.at(160 + 390, 120 + title_h / 2), rgb(st.color(kui::Color_Id::Background2)));
    EXPECT_NE(s.at(300, 80 + title_h / 2), rgb(st.color(kui::Color_Id::Background2)));  // the old place

    // The popup: opened by the accent button, closed by a press outside.
    const int32_t bx = 160 + st.size(kui::Size_Id::Content_Padding_X) + 4;
    const int32_t by2 = 120 + title_h + st.size(kui::Size_Id::Content_Padding_Y) + st.size(kui::Size_Id::Height) / 2;
    drag(bx, by2, bx, by2);
    EXPECT_TRUE(g.popup_open);
    drag(700, 560, 700, 560);
    EXPECT_FALSE(g.popup_open);

    // The tooltip: hover the second button for more than 0.45 s.
    const int32_t hy = by2 + st.size(kui::Size_Id::Height) + st.size(kui::Size_Id::Spacing_Y);
    mouse(SDL_MOUSEMOTION, bx, hy);
    steps(2);
    EXPECT_FALSE(g.tooltip_open);
    SDL_Delay(500);
    mouse(SDL_MOUSEMOTION, bx + 1, hy);
    steps(3);
    EXPECT_TRUE(g.tooltip_open);
    kui::Window* tip = nullptr;
    for (const auto& [id, win] : ui->window_state)
        if (win->z_index == kui::tooltip_z_index) tip = win;
    ASSERT_NE(tip, nullptr);
    s = shoot(ctx);
    ASSERT_GT(tip->rect.w, 0);
    EXPECT_EQ(s.at(tip->rect.x + 2, tip->rect.y + tip->rect.h / 2), rgb(st.color(kui::Color_Id::Tooltip_Background)));
    kui_sdl::fini(ctx);
}

}  // namespace
