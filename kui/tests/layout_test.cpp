// Rows, columns, queued rectangles, splits and nesting of the layout.
#include <gtest/gtest.h>

#include "kui_fixture.h"

namespace {

using kui::Rect;
using kui::Unit;

struct Layout_Test : ::testing::Test {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    void SetUp() override {
        kui::push_clip_rect(ctx, {0, 0, 800, 600}, false, kui::Widget_Flag::Square_Corners);
        kui::push_layout(ctx, {0, 0, 600, 400}, {0, 0});
    }
    void TearDown() override {
        kui::pop_layout(ctx);
        kui::pop_clip_rect(ctx);
    }
};

TEST_F(Layout_Test, FreshLayoutHandsOutFullWidthRowsOfTheStyleHeight) {
    EXPECT_EQ(kui::layout_next(ctx), (Rect{0, 0, 600, 22}));
    EXPECT_EQ(kui::layout_next(ctx), (Rect{0, 30, 600, 22}));
    EXPECT_EQ(ctx->last_rect, (Rect{0, 30, 600, 22}));
    EXPECT_EQ(ctx->layout_stack.back().max[1], 52);
}

TEST_F(Layout_Test, UnitsAndColumnWidths) {
    struct Case {
        double scale;
        std::vector<Unit> widths;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {2.0, {Unit(100), Unit(0), Unit(50)}, {200, 284, 100}},
        {1.0, {Unit(0), Unit(0)}, {0, 592}},
        {3.0, {Unit(-1), Unit(0)}, {1, 591}},
        {0.4, {Unit(1), Unit(0)}, {1, 591}},
        {1.0, {Unit(kui::Size_Id::Label_Width), Unit()}, {90, 502}},
    };
    for (const Case& c : cases) {
        ctx->style.scale = c.scale;
        kui::layout_row(ctx, c.widths, {}, true);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.expected.size(); i++) got.push_back(kui::layout_next(ctx).w);
        EXPECT_EQ(got, c.expected) << "scale " << c.scale;
    }
    ctx->style.scale = 1.5;
    EXPECT_EQ(kui::unit_to_pixels(ctx, Unit(3)), 5);   // 4.5 rounds away from zero
    EXPECT_EQ(kui::unit_to_pixels(ctx, Unit(-7)), 7);
    EXPECT_EQ(kui::unit_to_pixels(ctx, Unit()), 0);
}

TEST_F(Layout_Test, SeveralHeightsCycleRowByRow) {
    kui::layout_row(ctx, {Unit(0), Unit(0)}, {Unit(20), Unit(40)}, true);
    const Rect a = kui::layout_next(ctx), b = kui::layout_next(ctx);
    const Rect c = kui::layout_next(ctx), d = kui::layout_next(ctx);
    const Rect e = kui::layout_next(ctx);
    EXPECT_EQ(a.h, 20);
    EXPECT_EQ(b.h, 20);
    EXPECT_EQ(c.h, 40);
    EXPECT_EQ(d.h, 40);
    EXPECT_EQ(e.h, 20);
    EXPECT_EQ(c.y, 28);
    EXPECT_EQ(e.y, 76);
    EXPECT_EQ(b.x, a.x + a.w + 8);
}

TEST_F(Layout_Test, QueuedRectanglesComeOutLastInFirstWithoutMovingTheGrid) {
    const Rect A{1, 2, 3, 4}, B{5, 6, 7, 8};
    kui::layout_push_rect(ctx, A);
    kui::layout_push_rect(ctx, B);
    EXPECT_EQ(kui::layout_next(ctx), B);
    EXPECT_EQ(kui::layout_next(ctx), A);
    EXPECT_EQ(kui::layout_next(ctx), (Rect{0, 0, 600, 22}));
    for (int i = 0; i < 20; i++) kui::layout_push_rect(ctx, A);
    EXPECT_EQ(ctx->layout_stack.back().rect_buf_len, 16);
}

// With no layout open, queuing a rectangle does nothing and the next one is
// empty; a layout opened afterwards starts clean.
TEST(Layout_Without_A_Layout, QueuesNothingAndHandsOutEmptyRectangles) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ASSERT_TRUE(ctx->layout_stack.empty());
    kui::layout_push_rect(ctx, {1, 2, 3, 4});
    EXPECT_EQ(kui::layout_next(ctx), Rect{});
    EXPECT_EQ(ctx->last_rect, Rect{});
    EXPECT_TRUE(ctx->layout_stack.empty());
    kui::push_layout(ctx, {0, 0, 600, 400}, {0, 0});
    EXPECT_EQ(ctx->layout_stack.back().rect_buf_len, 0);
    EXPECT_EQ(kui::layout_next(ctx), (Rect{0, 0, 600, 22}));
    kui::pop_layout(ctx);
}

TEST_F(Layout_Test, SplitsGiveTheRemainderToTheLastColumnOnly) {
    kui::layout_row(ctx, {Unit(-100)}, {Unit(-100)}, true);
    kui::layout_split_columns(ctx, 3);
    std::vector<Rect> cols;
    for (int i = 0; i < 3; i++) cols.push_back(kui::layout_next(ctx));
    kui::pop_clip_rect(ctx);
    EXPECT_EQ(cols[0], (Rect{0, 0, 32, 100}));
    EXPECT_EQ(cols[1], (Rect{33, 0, 32, 100}));
    EXPECT_EQ(cols[2], (Rect{66, 0, 34, 100}));

    kui::layout_split_rows(ctx, 3);
    std::vector<Rect> rows;
    for (int i = 0; i < 3; i++) rows.push_back(kui::layout_next(ctx));
    kui::pop_clip_rect(ctx);
    EXPECT_EQ(rows[0], (Rect{0, 108, 100, 32}));
    EXPECT_EQ(rows[1], (Rect{0, 141, 100, 32}));
    EXPECT_EQ(rows[2], (Rect{0, 174, 100, 32}));
}

TEST_F(Layout_Test, AdaptiveGrid) {
    EXPECT_EQ(kui::layout_adaptive_grid(ctx, Unit(-250), Unit(-30)), 2);
    EXPECT_EQ(kui::layout_next(ctx).w, 296);
    EXPECT_EQ(kui::layout_next(ctx).w, 296);
    EXPECT_EQ(kui::layout_adaptive_grid(ctx, Unit(-350), Unit(-30)), 1);
    EXPECT_EQ(kui::layout_next(ctx).w, 600);
    EXPECT_EQ(kui::layout_adaptive_grid(ctx, Unit(-700), Unit(-30)), 0);
    EXPECT_EQ(kui::layout_next(ctx).w, 600);
}

TEST_F(Layout_Test, CutQueuesAStripAndShrinksTheBody) {
    kui::layout_cut(ctx, true, Unit(-90), Unit(-8));
    EXPECT_EQ(kui::layout_next(ctx), (Rect{510, 0, 90, 400}));
    EXPECT_EQ(ctx->layout_stack.back().body.w, 502);
}

TEST_F(Layout_Test, SkippedInvisibleRowsAdvanceLikeDrawnOnes) {
    kui::push_clip_rect(ctx, {0, 0, 600, 50}, true, 0);
    EXPECT_TRUE(kui::next_rect_visible(ctx, Unit(), Unit()));
    EXPECT_EQ(kui::layout_next(ctx).y, 0);
    EXPECT_TRUE(kui::next_rect_visible(ctx, Unit(), Unit()));
    kui::layout_next(ctx);
    EXPECT_FALSE(kui::next_rect_visible(ctx, Unit(), Unit()));  // y 60
    EXPECT_EQ(kui::layout_next(ctx).y, 90);
    kui::pop_clip_rect(ctx);
}

TEST_F(Layout_Test, ChildContentPushesTheParentsNextRowDown) {
    kui::layout_row(ctx, {}, {Unit(-100)}, false);
    kui::begin_layout_in_next_rect(ctx, Unit(-10), Unit(-10));
    EXPECT_EQ(ctx->layout_stack.back().body, (Rect{10, 10, 580, 80}));
    kui::layout_row(ctx, {}, {Unit(-200)}, false);
    kui::layout_next(ctx);  // reaches y 210
    kui::pop_layout(ctx);
    EXPECT_EQ(ctx->layout_stack.back().next_row, 218);
    EXPECT_EQ(ctx->layout_stack.back().max[1], 210);
}

}  // namespace
