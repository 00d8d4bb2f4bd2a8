// Tab bars (rows, selection, decorations), the section tab strip, the
// one-of-N list and the channel pill, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "kui/tabs.h"
#include "scripted_fixture.h"

namespace {

namespace IB = kui::Interaction_Bit;

struct H : kui_test::Scripted {
    kui::Rect cell{0, 0, 300, 24};
    void inside() override {
        if (cell.w != 0) kui::layout_push_rect(c(), cell);
        body();
    }
};

TEST(TabBar, TabsPerRowAndRows) {
    struct Case {
        int32_t u, t0, max_tab, g;
        int64_t count;
        kui::Tab_Bar_Geometry expected;
    } cases[] = {
        {300, 100, 150, 4, 5, {2, 146, 3}},   // (300 + 4) / (100 + 4) = 2 per row
        {300, 100, 120, 4, 5, {2, 120, 3}},   // capped by the maximum tab width
        {90, 100, 150, 4, 3, {1, 86, 3}},     // at least one per row
        {1000, 100, 150, 4, 3, {3, 150, 1}},  // at most the tab count
    };
    for (const Case& k : cases) {
        const kui::Tab_Bar_Geometry g = kui::tab_bar_geometry(k.u, k.t0, k.max_tab, k.g, k.count);
        EXPECT_EQ(g.per_row, k.expected.per_row) << k.u;
        EXPECT_EQ(g.tab_width, k.expected.tab_width) << k.u;
        EXPECT_EQ(g.rows, k.expected.rows) << k.u;
    }
}

TEST(TabBar, FiveTabsInThreeRowsSelectOnPress) {
    H h;
    const std::string_view labels[] = {"A", "B", "C", "D", "E"};
    const kui::Tab_Bar_Item deco[] = {{"", 0, ""}, {"", 12, ""}};
    int64_t selected = -1;
    uint16_t changed = 9;
    h.body = [&] { selected = kui::tab_bar(h.c(), "tabs", labels, deco, -1, &changed); };
    h.step();
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(changed, 0);
    // The bar is as tall as three rows.
    const int g = h.ctx->style.size(kui::Size_Id::Divider);
    EXPECT_EQ(h.ctx->last_rect.h, 24);  // the last tab
    EXPECT_EQ(h.ctx->last_rect.y, 2 * (24 + g));
    EXPECT_TRUE(h.drew_text("(12)"));
    EXPECT_FALSE(h.drew_text("(0)"));
    // "(12)" sits at the right end of tab B.
    const kui::Lookup_Item* count = h.text_item("(12)");
    ASSERT_NE(count, nullptr);
    EXPECT_GT(count->rect.x, h.text_item("B")->rect.x);
    // Press tab E (third row): selected on the press, stored.
    h.move(10, 2 * (24 + g) + 5);
    h.step();
    h.press(10, 2 * (24 + g) + 5);
    h.step();
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(changed, 2);
    h.release(10, 2 * (24 + g) + 5);
    h.step();
    EXPECT_EQ(selected, 4);
    EXPECT_EQ(changed, 0);
    // Pressing the selected tab again reports 2 again.
    h.press(10, 2 * (24 + g) + 5);
    h.step();
    EXPECT_EQ(changed, 2);
    h.release(10, 2 * (24 + g) + 5);
    // A given index overrides the stored one; an index past the end is clamped.
    h.body = [&] { selected = kui::tab_bar(h.c(), "tabs", labels, deco, 9, &changed); };
    h.step();
    EXPECT_EQ(selected, 4);
}

TEST(SegmentedChoice, EntriesNumberedAcrossGroupsAndReselectGives3) {
    H h;
    const kui::Segmented_Choice_Item g1[] = {{"One", ""}, {"Two", ""}};
    const kui::Segmented_Choice_Item g2[] = {{"Three", "three"}};
    const std::span<const kui::Segmented_Choice_Item> groups[] = {g1, g2};
    int64_t selected = -1;
    uint16_t changed = 0;
    h.cell = {};
    h.body = [&] { selected = kui::segmented_choice(h.c(), "seg", groups, &changed); };
    h.step();
    EXPECT_EQ(selected, 0);
    const int row = h.ctx->style.size(kui::Size_Id::Divider) + h.ctx->style.size(kui::Size_Id::Menu_Item_Height);
    // Both groups' rows are stacked; "Three" is the first row of the second group.
    const kui::Lookup_Item* three = h.text_item("Three");
    ASSERT_NE(three, nullptr);
    const int y3 = three->rect.y + three->rect.h / 2;
    EXPECT_GT(y3, 2 * row);
    h.move(50, y3);
    h.step();
    h.step();
    h.press(50, y3);
    h.step();
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(changed, 3);
    h.release(50, y3);
    h.step();
    EXPECT_EQ(changed, 0);
    h.press(50, y3);
    h.step();
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(selected, 2);
}

TEST(SectionTabGroup, PressSelectsAndFeetAreDrawn) {
    H h;
    const std::string_view tabs[] = {"Graph", "Curves"};
    int64_t selected = -1;
    uint16_t changed = 0;
    h.body = [&] { selected = kui::section_tab_group(h.c(), "sec", tabs, -1, &changed); };
    h.step();
    EXPECT_EQ(selected, 0);
    const kui::Lookup_Item* curves = h.text_item("Curves");
    ASSERT_NE(curves, nullptr);
    const int x = curves->rect.x + curves->rect.w / 2, y = 12;
    h.move(x, y);
    h.step();
    h.step();
    h.press(x, y);
    h.step();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(changed, 2);
}

TEST(TabBackground, FootIsAConcaveQuarter) {
    H h;
    const kui_renderer::Color fill{10, 20, 30, 255}, bg{200, 200, 200, 255};
    std::vector<kui_test::Prim> prims;
    h.frame([&] {
        kui::draw_tab_background(h.c(), {40, 40, 8, 8}, 8, fill, bg);
        prims = h.prims();
    });
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].kind, kui_renderer::Prim_Kind::Rect);
    EXPECT_EQ(prims[1].kind, kui_renderer::Prim_Kind::Rect_Rounded);
    // The 16 x 16 square with the clip as its lower-right quarter.
    EXPECT_EQ(prims[1].f32(0), 32.0f);
    EXPECT_EQ(prims[1].f32(4), 32.0f);
    EXPECT_EQ(prims[1].f32(8), 16.0f);
    EXPECT_EQ(prims[1].record[21], kui_renderer::corner_bit(kui_renderer::Rounded_Corner::Bottom_Right));
    EXPECT_EQ(prims[0].u32(16), kui_renderer::color_word(bg));
}

TEST(ChannelSelector, NamesAndMirroredAlpha) {
    struct Case {
        int64_t channel;
        bool mirrored;
        std::string_view letter, name;
    } cases[] = {{0, false, "R", "Red"}, {1, false, "G", "Green"}, {2, true, "B", "Blue"},
                 {3, false, "A", "Luminance"}, {3, true, "A", "Alpha"}};
    for (const Case& k : cases) {
        H h;
        h.body = [&] { kui::channel_selector(h.c(), k.channel, "", k.mirrored); };
        h.step();
        const kui::Lookup_Item* letter = h.text_item(k.letter);
        const kui::Lookup_Item* name = h.text_item(k.name);
        ASSERT_NE(letter, nullptr) << k.letter;
        ASSERT_NE(name, nullptr) << k.name;
        // The name is on the fill side: left normally, right when mirrored.
        EXPECT_EQ(name->rect.x < letter->rect.x, !k.mirrored) << k.name;
        EXPECT_EQ(h.ctx->last_rect, h.cell);
    }
}

}  // namespace
