// Windows (placement, clamping, dragging, resizing, scale changes), popups,
// tooltips and panel scrolling, frame by frame without SDL.
#include <gtest/gtest.h>

#include "kui/icons.h"
#include "kui/textbox.h"
#include "kui/windows.h"
#include "kui_fixture.h"

namespace {

using F = uint64_t;
namespace WF = kui::Widget_Flag;

struct H : kui_test::Harness {
    H() {
        ctx->io.window_size = {1920, 1080};
    }
    kui::Window* win(std::string_view label) {
        return kui::get_window_by_id(ctx.get(), kui::get_id(ctx.get(), label), WF::No_Create);
    }
    void window_frame(std::string_view label, kui::Rect r, F flags, const std::function<void()>& body = [] {}) {
        frame([&] {
            if (kui::begin_window(ctx.get(), label, r, flags)) {
                body();
                kui::end_window(ctx.get());
            }
        });
    }
};

TEST(Windows, ClampedInsideTheBoundsUnlessAButtonIsDown) {
    H h;
    h.window_frame("A", {2000, 0, 300, 200}, 0);
    EXPECT_EQ(h.win("A")->rect.x, 1620);
    h.win("A")->rect.x = 2000;
    h.press(5, 5);
    h.window_frame("A", {}, 0);
    EXPECT_EQ(h.win("A")->rect.x, 2000);
    h.release(5, 5);
    h.window_frame("A", {}, 0);
    EXPECT_EQ(h.win("A")->rect.x, 1620);
    // Larger than the application window: never clamped.
    h.window_frame("Big", {-50, -50, 4000, 300}, 0);
    EXPECT_EQ(h.win("Big")->rect.x, -50);
}

TEST(Windows, AnchorTable) {
    struct Case {
        kui::Anchor anchor;
        std::array<int32_t, 2> pos;
    } cases[] = {
        {kui::Anchor::Center, {810, 465}},     {kui::Anchor::Top, {810, 0}},        {kui::Anchor::Left, {0, 465}},
        {kui::Anchor::Bottom, {810, 930}},     {kui::Anchor::Right, {1620, 465}},   {kui::Anchor::Top_Left, {0, 0}},
        {kui::Anchor::Top_Right, {1620, 0}},   {kui::Anchor::Bottom_Left, {0, 930}},
        {kui::Anchor::Bottom_Right, {1620, 930}},
    };
    for (const Case& c : cases) {
        H h;
        h.window_frame("A", {10, 10, 300, 150}, 0);
        kui::Window* w = h.win("A");
        w->pending_position = true;
        w->pending_anchor = c.anchor;
        w->pending_offset = {0, 0};
        h.window_frame("A", {}, 0);
        EXPECT_EQ(w->rect.x, c.pos[0]) << int(c.anchor);
        EXPECT_EQ(w->rect.y, c.pos[1]) << int(c.anchor);
        EXPECT_FALSE(w->pending_position);
    }
}

TEST(Windows, TitleDragMovesTheWindow) {
    H h;
    h.window_frame("A", {100, 100, 400, 300}, 0);
    h.move(150, 110);
    h.window_frame("A", {}, 0);  // the window becomes the hover window
    h.window_frame("A", {}, 0);
    h.press(150, 110);
    h.window_frame("A", {}, 0);
    h.move(180, 150);
    h.window_frame("A", {}, 0);
    EXPECT_EQ(h.win("A")->rect.x, 130);
    EXPECT_EQ(h.win("A")->rect.y, 140);
    h.release(180, 150);
    h.window_frame("A", {}, 0);
    EXPECT_EQ(h.win("A")->rect.x, 130);
}

TEST(Windows, ResizeHandlesTable) {
    struct Case {
        std::array<int32_t, 2> grab;  // a point inside the handle
        std::array<int32_t, 2> drag;
        kui::Rect expected;
    } cases[] = {
        {{100, 100}, {-50, -20}, {50, 80, 450, 320}},      // top-left grows up and left
        {{500, 400}, {30, 10}, {100, 100, 430, 310}},      // bottom-right
        {{100, 400}, {20, 15}, {120, 100, 380, 315}},      // bottom-left
        {{500, 100}, {-10, -5}, {100, 95, 390, 305}},      // top-right
        {{100, 100}, {300, 300}, {320, 280, 180, 120}},    // stops at the minimum size
    };
    for (const Case& c : cases) {
        H h;
        h.window_frame("A", {100, 100, 400, 300}, WF::Resizable);
        h.move(c.grab[0], c.grab[1]);
        h.window_frame("A", {}, WF::Resizable);
        h.window_frame("A", {}, WF::Resizable);
        h.press(c.grab[0], c.grab[1]);
        h.window_frame("A", {}, WF::Resizable);
        h.move(c.grab[0] + c.drag[0], c.grab[1] + c.drag[1]);
        h.window_frame("A", {}, WF::Resizable);
        EXPECT_EQ(h.win("A")->rect, c.expected) << c.grab[0] << "," << c.grab[1] << " got " << h.win("A")->rect.x
                                                << "," << h.win("A")->rect.y << " " << h.win("A")->rect.w << "x"
                                                << h.win("A")->rect.h;
        h.release(c.grab[0] + c.drag[0], c.grab[1] + c.drag[1]);
    }
}

TEST(Windows, ScaleChangeScalesTheRectangle) {
    H h;
    h.window_frame("A", {100, 50, 300, 200}, 0);
    h.ctx->style.scale = 2.0;
    h.window_frame("A", {}, 0);
    EXPECT_EQ(h.win("A")->rect, (kui::Rect{200, 100, 600, 400}));
}

TEST(Popups, OutsidePressClosesInsidePressKeeps) {
    H h;
    auto popup_frame = [&](bool* open) {
        h.frame([&] {
            h.ctx->last_rect = {100, 100, 80, 20};
            *open = kui::begin_popup(h.ctx.get(), "menu", kui::Unit(0));
            if (*open) {
                kui::layout_next(h.ctx.get());
                kui::end_popup(h.ctx.get());
            }
        });
    };
    h.move(110, 110);
    h.press(110, 110);
    bool open = false;
    h.frame([&] { kui::toggle_popup(h.ctx.get(), "menu"); });
    h.release(110, 110);
    popup_frame(&open);
    EXPECT_TRUE(open);  // the press that opened it did not close it
    popup_frame(&open);
    popup_frame(&open);
    const kui::Rect r = h.win("menu")->rect;
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.y, 100 + 20 + h.ctx->style.size(kui::Size_Id::Divider));
    EXPECT_GT(r.w, 0);
    // A press inside keeps it open.
    h.move(r.x + 2, r.y + 2);
    popup_frame(&open);
    h.press(r.x + 2, r.y + 2);
    popup_frame(&open);
    h.release(r.x + 2, r.y + 2);
    popup_frame(&open);
    EXPECT_TRUE(open);
    // A press outside closes it; the closing frame still draws.
    h.move(700, 700);
    popup_frame(&open);
    h.press(700, 700);
    popup_frame(&open);
    EXPECT_TRUE(open);
    h.release(700, 700);
    popup_frame(&open);
    EXPECT_FALSE(open);
}

// A popup closes on a press outside it, not on Escape, with or without a
// modifier held.
TEST(Popups, EscapeLeavesThePopupAndItsChildrenOpen) {
    struct Case {
        bool ctrl;
        bool closes;
    } cases[] = {{false, false}, {true, false}};
    for (const Case& c : cases) {
        H h;
        bool menu_open = false, sub_open = false;
        auto popup_frame = [&](bool open_sub) {
            h.frame([&] {
                h.ctx->last_rect = {100, 100, 80, 20};
                menu_open = kui::begin_popup(h.ctx.get(), "menu", kui::Unit(0));
                sub_open = false;
                if (menu_open) {
                    kui::layout_next(h.ctx.get());
                    if (open_sub) kui::toggle_popup(h.ctx.get(), "sub");
                    sub_open = kui::begin_popup(h.ctx.get(), "sub", kui::Unit(0));
                    if (sub_open) {
                        kui::layout_next(h.ctx.get());
                        kui::end_popup(h.ctx.get());
                    }
                    kui::end_popup(h.ctx.get());
                }
            });
        };
        h.move(110, 110);
        h.frame([&] { kui::toggle_popup(h.ctx.get(), "menu"); });
        popup_frame(true);
        popup_frame(false);
        ASSERT_TRUE(menu_open && sub_open);
        if (c.ctrl) kui::input_key_down(h.ctx.get(), kui::Key::Left_Ctrl);
        kui::input_key_down(h.ctx.get(), kui::Key::Escape);
        popup_frame(false);  // the closing frame still draws
        kui::input_key_up(h.ctx.get(), kui::Key::Escape);
        if (c.ctrl) kui::input_key_up(h.ctx.get(), kui::Key::Left_Ctrl);
        popup_frame(false);
        popup_frame(false);
        EXPECT_EQ(menu_open, !c.closes) << "ctrl " << c.ctrl;
        EXPECT_EQ(sub_open, !c.closes) << "ctrl " << c.ctrl;
    }
}

TEST(Tooltips, AfterHoverOf045Seconds) {
    H h;
    const kui::Id wid = 77;
    bool shown = false;
    auto frame = [&](double dt) {
        h.frame(
            [&] {
                kui::widget_interaction(h.ctx.get(), wid, {100, 300, 50, 20}, 0);
                h.ctx->last_id = wid;
                h.ctx->last_rect = {100, 300, 50, 20};
                shown = kui::begin_tooltip(h.ctx.get(), {}, false, false);
                if (shown) kui::layout_next(h.ctx.get());
                kui::end_tooltip(h.ctx.get(), shown);
            },
            dt);
    };
    h.move(110, 305);
    frame(0.1);
    frame(0.1);
    EXPECT_FALSE(shown);
    double t = 0;
    while (!shown && t < 2) {
        frame(0.05);
        t += 0.05;
    }
    EXPECT_TRUE(shown);
    EXPECT_NEAR(t, 0.45, 0.11);
    frame(0.05);
    frame(0.05);
    // Above the widget, centred.
    kui::Window* q = h.win("#tooltip");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->z_index, kui::tooltip_z_index);
    EXPECT_LT(q->rect.y + q->rect.h, 300);
    // Pressed: no tooltip.
    h.press(110, 305);
    frame(0.05);
    frame(0.05);
    EXPECT_FALSE(shown);
}

// A tooltip's icon is drawn with its second layer when the icon set has one.
TEST(Tooltips, AnIconIsDrawnWithItsSecondLayer) {
    H h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    h.ctx->lookup.active = h.ctx->lookup.tooltips = true;
    const kui::Id wid = 77;
    auto frame = [&] {
        h.frame(
            [&] {
                kui::widget_interaction(h.ctx.get(), wid, {100, 300, 50, 20}, 0);
                h.ctx->last_id = wid;
                h.ctx->last_rect = {100, 300, 50, 20};
                kui::tooltip(h.ctx.get(), "Careful", "attention_small", true, false);
            },
            0.05);
    };
    h.move(110, 305);
    for (int i = 0; i < 4; i++) frame();
    std::vector<std::string> icons;
    for (const kui::Lookup_Item& i : h.ctx->lookup.items)
        if (i.type == kui::Lookup_Item_Type::Icon && i.str.rfind("attention", 0) == 0) icons.push_back(i.str);
    EXPECT_EQ(icons, (std::vector<std::string>{"attention_small", "attention_small2"}));
    kui_renderer::destroy_image(&atlas);
}

// A tooltip only shows: in the frames it opens in, before it has its size
// and its place above the widget, it lies over the pointer, and it must not
// take the hover from the widget (a press then would be lost).
TEST(Tooltips, NeverTakeTheHoverFromTheirWidget) {
    H h;
    const kui::Id wid = 77;
    const kui::Rect r{100, 300, 50, 20};
    bool shown = false, ever_shown = false;
    int frames_without_hover = 0;
    auto frame = [&](double dt) {
        h.frame(
            [&] {
                if (kui::begin_window(h.ctx.get(), "W", {0, 0, 800, 600}, 0)) {
                    kui::widget_interaction(h.ctx.get(), wid, r, 0);
                    h.ctx->last_id = wid;
                    h.ctx->last_rect = r;
                    shown = kui::begin_tooltip(h.ctx.get(), {}, false, false);
                    if (shown) {
                        const kui::Unit widths[] = {kui::Unit(120)}, heights[] = {kui::Unit(60)};
                        kui::layout_row(h.ctx.get(), widths, heights, true);
                        kui::layout_next(h.ctx.get());
                    }
                    kui::end_tooltip(h.ctx.get(), shown);
                    kui::end_window(h.ctx.get());
                }
            },
            dt);
        ever_shown = ever_shown || shown;
    };
    h.move(r.x + r.w / 2, r.y + r.h / 2);
    frame(0.05);
    frame(0.05);
    for (int i = 0; i < 40; i++) {
        frame(0.05);
        if (h.ctx->hover_id != wid) frames_without_hover++;
    }
    EXPECT_TRUE(ever_shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(frames_without_hover, 0);
}

// One frame of a 300 x 400 panel at the origin without content padding,
// its rows laid out by `rows`: the panel.
kui::Panel* panel_frame(H& h, std::string_view label, const std::function<void()>& rows) {
    kui::Panel* p = nullptr;
    h.frame([&] {
        kui::push_layout(h.ctx.get(), {0, 0, 300, 400}, {0, 0});
        const kui::Unit w[] = {kui::Unit(0)};
        const kui::Unit hh[] = {kui::Unit(-400)};
        kui::layout_row(h.ctx.get(), w, hh, true);
        kui::begin_panel(h.ctx.get(), label, WF::No_Content_Padding);
        p = kui::current_panel(h.ctx.get());
        rows();
        kui::end_panel(h.ctx.get(), 0);
        kui::pop_layout(h.ctx.get());
    });
    return p;
}

TEST(Panels, ScrollSmoothingSequence) {
    int32_t s = 0;
    std::vector<int32_t> seq;
    for (int i = 0; i < 10; i++) seq.push_back(s = kui::smooth_scroll(s, 100, 1000));
    EXPECT_EQ(seq, (std::vector<int32_t>{30, 51, 65, 75, 82, 87, 90, 93, 95, 100}));
    EXPECT_EQ(kui::smooth_scroll(5000, 100, 1000), kui::smooth_scroll(1000, 100, 1000));
}

// A click on a field while the panel still scrolls towards its target
// focuses the field the last frame drew under the pointer, and typing goes
// to that field as the scroll goes on.
TEST(Panels, AClickDuringAScrollFocusesTheFieldDrawnUnderThePointer) {
    H h;
    std::vector<std::string> texts(40);
    std::vector<kui::Rect> drawn(texts.size());
    std::vector<kui::Id> ids(texts.size());
    kui::Panel* p = nullptr;
    auto frame = [&] {
        p = panel_frame(h, "fields", [&] {
            const kui::Unit w[] = {kui::Unit(0)};
            const kui::Unit rh[] = {kui::Unit(-30)};
            kui::layout_row(h.ctx.get(), w, rh, true);
            for (size_t i = 0; i < texts.size(); ++i) {
                drawn[i] = kui::layout_next(h.ctx.get());
                ids[i] = kui::get_id_int(h.ctx.get(), int64_t(i));
                kui::textbox_raw(h.ctx.get(), ids[i], drawn[i], &texts[i], {}, WF::Commit_On_Change);
            }
        });
    };
    frame();
    frame();
    p->scroll_target[1] = 600;
    frame();
    frame();
    const int32_t moving = p->scroll[1];
    ASSERT_GT(moving, 0);
    ASSERT_LT(moving, 600) << "the scroll is still under way";
    // The field the last frame drew under the point.
    size_t k = 0;
    while (k < drawn.size() && !(drawn[k].y <= 200 && 200 < drawn[k].y + drawn[k].h)) ++k;
    ASSERT_LT(k, drawn.size());
    // The pointer's motion, the press and the release arrive together, as a
    // quick click does; the window takes them a frame apart.
    kui_test::queue_quick_click(h.ctx.get(), {150, 200});
    for (int i = 0; i < 4; i++) {
        kui::apply_input_queue(h.ctx.get(), true);
        frame();
    }
    ASSERT_TRUE(kui::input_queue_empty(h.ctx.get()));
    EXPECT_EQ(h.ctx->active_id, ids[k]) << "not the field drawn under the pointer";
    for (char32_t c : std::u32string(U"abc")) kui::input_text(h.ctx.get(), c);
    frame();
    frame();
    EXPECT_EQ(texts[k], "abc");
    EXPECT_GT(p->scroll[1], moving) << "the scroll went on";
}

TEST(Panels, ScrollbarAppearsInTheSecondFrameWithItsThumb) {
    H h;
    const int32_t sb = h.ctx->style.size(kui::Size_Id::Scrollbar_Size);
    kui::Panel* p = nullptr;
    auto frame = [&] {
        p = panel_frame(h, "list", [&] {
            const kui::Unit rw[] = {kui::Unit(0)};
            const kui::Unit rh[] = {kui::Unit(-1000)};
            kui::layout_row(h.ctx.get(), rw, rh, true);
            kui::layout_next(h.ctx.get());
        });
    };
    frame();
    EXPECT_EQ(p->content_size[1], 1000);
    EXPECT_EQ(p->last_body_size[0], 300);  // no bar yet
    frame();
    EXPECT_EQ(p->last_body_size[0], 300 - sb);
    const int32_t t = sb - h.ctx->style.size(kui::Size_Id::Divider);
    const kui::Scrollbar_Layout g =
        kui::get_scrollbar_layout(h.ctx.get(), p, 600, {0, 0, 300 - sb, 400}, {300, 1000}, true, 0);
    EXPECT_EQ(g.thumb.h, std::max(std::min(60, 400 - 2 * sb), 400 * (400 - 2 * t) / 1000));
    // Compact bars: no buttons, the thumb at least 60 long.
    const kui::Scrollbar_Layout c =
        kui::get_scrollbar_layout(h.ctx.get(), p, 9600, {0, 0, 300, 400}, {300, 10000}, true, WF::Compact_Scrollbars);
    EXPECT_EQ(c.first_button, kui::Rect{});
    EXPECT_EQ(c.thumb.h, 60 + 2 * 5);
}

}  // namespace

namespace {

TEST(Panels, FullscreenToggleUnderTheMouse) {
    H h;
    kui::fullscreen_panel = 0;
    auto frame = [&](bool perform) {
        h.frame([&] {
            if (perform) kui::perform_shortcut(h.ctx.get(), "toggle-fullscreen-under-mouse");
            kui::push_layout(h.ctx.get(), {0, 0, 400, 300}, {0, 0});
            kui::toggle_fullscreen_under_mouse(h.ctx.get(), 7);
            kui::pop_layout(h.ctx.get());
        });
    };
    h.move(10, 10);
    frame(false);
    EXPECT_EQ(kui::fullscreen_panel, 0u);
    frame(true);
    EXPECT_EQ(kui::fullscreen_panel, 7u);
    h.move(790, 590);  // anywhere: any panel leaves full-window mode
    frame(true);
    EXPECT_EQ(kui::fullscreen_panel, 0u);
    // Two panels under the mouse in one frame: the first takes the command,
    // the second neither leaves full-window mode nor takes it over.
    h.move(10, 10);
    h.frame([&] {
        kui::perform_shortcut(h.ctx.get(), "toggle-fullscreen-under-mouse");
        kui::push_layout(h.ctx.get(), {0, 0, 400, 300}, {0, 0});
        kui::toggle_fullscreen_under_mouse(h.ctx.get(), 7);
        kui::toggle_fullscreen_under_mouse(h.ctx.get(), 8);
        kui::pop_layout(h.ctx.get());
    });
    EXPECT_EQ(kui::fullscreen_panel, 7u);
    EXPECT_FALSE(h.ctx->io.shortcuts.performed.contains("toggle-fullscreen-under-mouse"));
    frame(true);
    EXPECT_EQ(kui::fullscreen_panel, 0u);
}

}  // namespace

namespace {

// A popup opened by a widget at the right edge is shifted left, inside the
// window, from the first frame it has its size.
TEST(Popups, AtTheRightEdgeShiftedInsideTheWindow) {
    H h;
    h.frame([&] { kui::toggle_popup(h.ctx.get(), "menu"); });
    for (int i = 0; i < 3; i++)
        h.frame([&] {
            h.ctx->last_rect = {1880, 100, 30, 20};
            const kui::Unit wide[] = {kui::Unit(300)};
            if (kui::begin_popup(h.ctx.get(), "menu", kui::Unit(0))) {
                kui::layout_row(h.ctx.get(), wide, {}, true);
                kui::layout_next(h.ctx.get());
                kui::end_popup(h.ctx.get());
            }
        });
    const kui::Rect r = h.win("menu")->rect;
    EXPECT_GT(r.w, 0);
    EXPECT_LE(r.x + r.w, 1920);
    EXPECT_GE(r.x, 0);
}

TEST(Popups, NearTheBottomOpensAboveButNeverAboveTheBounds) {
    struct Case {
        kui::Rect widget;
        int32_t expected_y;  // for a popup 100 high
    } cases[] = {{{100, 100, 80, 20}, 121}, {{100, 1000, 80, 20}, 1000 - 100 - 1}, {{100, 60, 80, 1010}, 0}};
    for (const Case& c : cases) {
        H h;
        h.frame([&] { kui::toggle_popup(h.ctx.get(), "menu"); });
        kui::Window* w = h.win("menu");
        w->rect.h = 100;
        w->rect.w = 50;
        h.frame([&] {
            h.ctx->last_rect = c.widget;
            const int32_t before = w->rect.h;
            if (kui::begin_popup(h.ctx.get(), "menu", kui::Unit(0))) {
                EXPECT_EQ(w->rect.y, c.expected_y) << c.widget.y << " h " << before;
                kui::end_popup(h.ctx.get());
            }
        });
    }
}

}  // namespace
