// Selection sets (click and marquee rules, purging) and reorderable lists
// (drop slots, moves), driven frame by frame.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "curve/curve.h"
#include "graph/graph.h"
#include "kui/reorderable/reorderable.h"
#include "kui/selection/selection.h"
#include "kui_fixture.h"

namespace {

using kui::Key;
using kui_selection::Key_Selection;

// Five items in a column, 20 pixels tall each, 30 apart; item k is at y = 30k.
struct Editor : kui_test::Harness {
    Key_Selection* sel = new Key_Selection;  // outlives frames at a heap address
    std::set<uint64_t> shown{0, 1, 2, 3, 4};
    ~Editor() { delete sel; }
    kui::Context* c() { return ctx.get(); }
    static kui::Rect item_rect(uint64_t k) { return {10, int32_t(30 * k), 100, 20}; }
    void step() {
        frame([&] {
            kui_selection::begin_items(sel, c());
            for (uint64_t k : shown) {
                const kui::Id id = kui::get_id_int(c(), int64_t(k) + 1);
                kui::widget_interaction(c(), id, item_rect(k), 0);
                kui_selection::update_item(c(), sel, k, item_rect(k));
            }
            kui::selection(c(), &sel->marquee, &sel->marquee_active);
            kui_selection::purge_untouched_items(sel, c());
        });
    }
    void hold(Key k) { kui::input_key_down(c(), k); }
    void let_go(Key k) { kui::input_key_up(c(), k); }
    void click(uint64_t k) {
        const kui::Rect r = item_rect(k);
        move(r.x + 5, r.y + 5);
        step();
        press(r.x + 5, r.y + 5);
        step();
        release(r.x + 5, r.y + 5);
        step();
    }
    void marquee(std::array<int, 2> a, std::array<int, 2> b) {
        move(a[0], a[1]);
        step();
        press(a[0], a[1]);
        step();
        move(b[0], b[1]);
        step();
        step();
        release(b[0], b[1]);
        step();
    }
    std::set<uint64_t> selected() const {
        std::set<uint64_t> out;
        for (const auto& [k, v] : sel->selected)
            if (v) out.insert(k);
        return out;
    }
    void set(std::set<uint64_t> keys) {
        sel->selected.clear();
        for (uint64_t k : keys) kui_selection::select(sel, k);
    }
};

TEST(Selection, ClickRules) {
    struct Case {
        std::set<uint64_t> before;
        uint64_t clicked;
        std::vector<Key> held;
        std::set<uint64_t> after;
    } cases[] = {
        {{0, 1}, 3, {}, {3}},                                     // plain: only that item
        {{0, 1}, 3, {Key::Left_Ctrl}, {0, 1, 3}},                 // Ctrl joins
        {{0, 1}, 0, {Key::Left_Ctrl}, {1}},                       // Ctrl on a selected one removes it
        {{0, 1}, 0, {}, {0, 1}},                                  // plain on a selected one keeps the group
        {{0, 1}, 3, {Key::Left_Ctrl, Key::Left_Shift}, {3}},      // Ctrl+Shift is a plain click
        {{0, 1}, 3, {Key::Left_Shift}, {3}},                      // Shift means nothing of its own
    };
    for (const Case& k : cases) {
        Editor h;
        h.set(k.before);
        for (Key key : k.held) h.hold(key);
        h.click(k.clicked);
        EXPECT_EQ(h.selected(), k.after) << k.clicked << " with " << k.held.size() << " keys";
        EXPECT_TRUE(h.sel->changed);
    }
}

TEST(Selection, RightPressSelectsBeforeTheMenu) {
    Editor h;
    h.set({0, 1});
    const kui::Rect r = Editor::item_rect(4);
    h.move(r.x + 5, r.y + 5);
    h.step();
    h.press(r.x + 5, r.y + 5, kui::Mouse_Button::Right);
    h.step();
    EXPECT_EQ(h.selected(), (std::set<uint64_t>{4}));
}

TEST(Selection, MarqueePlainAndWithCtrl) {
    // Over items 2 and 3 (y 60..80 and 90..110), starting right of the items.
    const std::array<int, 2> a{150, 65}, b{50, 95};
    {
        Editor h;
        h.set({0});
        h.marquee(a, b);
        EXPECT_EQ(h.selected(), (std::set<uint64_t>{2, 3}));
        EXPECT_FALSE(h.sel->marquee_active);
    }
    {
        Editor h;
        h.set({3, 4});
        h.hold(Key::Left_Ctrl);
        h.marquee(a, b);
        EXPECT_EQ(h.selected(), (std::set<uint64_t>{2, 4}));
    }
}

TEST(Selection, MarqueeDoesNotStartOnAnItemOrWithShiftOrAlt) {
    for (Key k : {Key::Invalid, Key::Left_Shift, Key::Left_Alt}) {
        Editor h;
        h.set({0});
        if (k != Key::Invalid) h.hold(k);
        // On an item (k = Invalid) or on empty space with Shift or Alt.
        const std::array<int, 2> start = k == Key::Invalid ? std::array<int, 2>{20, 95} : std::array<int, 2>{150, 65};
        h.move(start[0], start[1]);
        h.step();
        h.press(start[0], start[1]);
        h.step();
        h.move(50, 130);
        h.step();
        EXPECT_FALSE(h.sel->marquee_active) << int(k);
        h.release(50, 130);
        h.step();
    }
}

TEST(Selection, MarqueeFadesOutAfterRelease) {
    Editor h;
    h.marquee({150, 65}, {50, 95});
    // Right after release the rectangle still draws (a fill in Selection_Background).
    auto fill_alpha = [&] {
        int alpha = -1;
        h.frame([&] {
            kui::selection(h.c(), &h.sel->marquee, &h.sel->marquee_active);
            for (const kui_test::Prim& p : h.prims())
                if (p.kind == kui_renderer::Prim_Kind::Rect) alpha = int(p.u32(16) >> 24);
        }, 0.1);
        return alpha;
    };
    const int base = h.ctx->style.color(kui::Color_Id::Selection_Background).a;
    const int first = fill_alpha();   // 0.1 s after the last active frame
    EXPECT_GT(first, 0);
    EXPECT_LT(first, base);
    EXPECT_EQ(fill_alpha(), -1);  // gone after 0.2 s
}

TEST(Selection, UnreportedItemsArePurged) {
    Editor h;
    h.set({1, 3});
    h.shown = {0, 1, 2, 4};
    h.step();
    EXPECT_EQ(h.selected(), (std::set<uint64_t>{1}));
    h.shown = {};
    h.step();
    EXPECT_TRUE(h.selected().empty());
}

TEST(Selection, TimelineKeysOfOneLaneOrAll) {
    graph::Node node{};
    graph::Automation& a = node.parameter_automation[7];
    curve::add_key_to_array(a.lanes[0].keys, 0.0, 0.5, false);
    curve::add_key_to_array(a.lanes[0].keys, 1.0, 0.5, false);
    curve::add_key_to_array(a.lanes[2].keys, 0.5, 0.1, false);
    Key_Selection s;
    kui_selection::select_timeline_key(&s, &node, 7, 2);
    EXPECT_EQ(s.selected.size(), 1u);
    EXPECT_TRUE(kui::selection_contains(&s, uint64_t(reinterpret_cast<uintptr_t>(a.lanes[2].keys[0]))));
    kui_selection::select_timeline_key(&s, &node, 7, -1);
    EXPECT_EQ(s.selected.size(), 3u);
    kui_selection::select_timeline_key(&s, &node, 8, -1);  // no automation: nothing
    EXPECT_EQ(s.selected.size(), 3u);
    for (auto& lane : a.lanes) {
        curve::clear_keys_array(lane.keys);
        curve::delete_keys_array(lane.keys);
    }
}

// Four rows 20 high with Spacing_Y between them, from y = 0.
struct List : kui_test::Harness {
    std::vector<std::string> rows{"a", "b", "c", "d"};
    bool line_drawn = false;
    kui::Context* c() { return ctx.get(); }
    int pitch() const { return 20 + ctx->style.size(kui::Size_Id::Spacing_Y); }
    int middle(int k) const { return k * pitch() + 10; }
    void step() {
        frame([&] {
            kui::push_layout(c(), {0, 0, 200, 400}, {0, 0});
            kui::layout_row(c(), {kui::Unit(0)}, {kui::Unit(-20)}, true);
            kui::push_id_label(c(), "list");
            kui::begin_reorderable(c(), {0, 0, 200, 400});
            for (size_t i = 0; i < rows.size(); i++) {
                kui::layout_next(c());
                kui::reorderable_item(c(), {-1, -1, -1, -1});
            }
            const size_t before = h_prims();
            kui_reorderable::move_element(c(), rows);
            line_drawn = h_prims() > before;
            kui::pop_layout(c());
        });
    }
    size_t h_prims() const { return size_t(ctx->renderer.draw_list->vertex_len); }
    void drag(int row, int to_y) {
        move(50, middle(row));
        step();
        press(50, middle(row));
        step();
        move(50, to_y);
        step();
        drawn_while_dragging = line_drawn;
        release(50, to_y);
        step();
    }
    bool drawn_while_dragging = false;
};

TEST(Reorderable, DropSlotsAndMoves) {
    struct Case {
        int row;
        int to_y;  // pointer y at release
        std::vector<std::string> after;
        bool line;
    };
    List probe;
    const int p = probe.pitch();
    const Case cases[] = {
        {0, 1 * p + 15, {"b", "a", "c", "d"}, true},    // between the middles of rows 1 and 2: slot 2
        {0, 1 * p + 5, {"a", "b", "c", "d"}, false},    // above row 1's middle: slot 1, nothing moves
        {0, 2, {"a", "b", "c", "d"}, false},            // slot 0, its own
        {1, 4 * p + 50, {"a", "c", "d", "b"}, true},    // below the last row: to the end
        {3, 2, {"d", "a", "b", "c"}, true},             // to the front
    };
    for (const Case& k : cases) {
        List h;
        h.drag(k.row, k.to_y);
        EXPECT_EQ(h.rows, k.after) << k.row << " -> " << k.to_y;
        EXPECT_EQ(h.drawn_while_dragging, k.line) << k.row << " -> " << k.to_y;
    }
}

TEST(Reorderable, MoveToSlotKeepsLength) {
    std::vector<int> v{0, 1, 2, 3};
    kui_reorderable::move_to_slot(v, 0, 2);
    EXPECT_EQ(v, (std::vector<int>{1, 0, 2, 3}));
    kui_reorderable::move_to_slot(v, 3, 0);
    EXPECT_EQ(v, (std::vector<int>{3, 1, 0, 2}));
    kui_reorderable::move_to_slot(v, 1, 4);
    EXPECT_EQ(v, (std::vector<int>{3, 0, 2, 1}));
}

}  // namespace
