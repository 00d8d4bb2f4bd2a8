// Style defaults, scaling, the style stacks and the clip stack.
#include <gtest/gtest.h>

#include "kui_fixture.h"

namespace {

using kui::Color_Id;
using kui::Size_Id;
using kui_renderer::Color;
namespace F = kui::Widget_Flag;

TEST(Style, Defaults) {
    const kui::Style s = kui::default_style();
    EXPECT_EQ(s.size(Size_Id::Padding_X), 8);
    EXPECT_EQ(s.size(Size_Id::Height), 22);
    EXPECT_EQ(s.size(Size_Id::Param_Width2), 0);
    EXPECT_EQ(s.size(Size_Id::Tool_Button_Size), 36);
    EXPECT_EQ(s.color(Color_Id::Background), (Color{0x25, 0x28, 0x29, 0xff}));
    EXPECT_EQ(s.color(Color_Id::Text), (Color{0xff, 0xff, 0xff, 0xbe}));
    EXPECT_EQ(s.color(Color_Id::Node_Export), (Color{0x8e, 0x9f, 0xfd, 0xff}));
    EXPECT_EQ(s.color(Color_Id::Node_Particles), (Color{0, 0, 0, 0}));
    EXPECT_EQ(s.font_sizes[size_t(kui::Font_Id::Font_Huge_Bold)], 24);
    EXPECT_EQ(s.font_sizes[size_t(kui::Font_Id::Font_Small)], 11);
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_DOUBLE_EQ(s.line_height, 1.4);
    EXPECT_EQ(kui::color_id_name(Color_Id::Icon_Linkedin), "Icon_Linkedin");
}

TEST(Style, ScalingFactorAndStartUpScale) {
    const kui::Style unscaled = kui::default_style();
    kui::Style s = unscaled;
    kui::rescale_style_from(s, unscaled, 1.5);
    EXPECT_EQ(s.size(Size_Id::Padding_X), 12);
    EXPECT_EQ(s.size(Size_Id::Divider), 2);
    EXPECT_EQ(s.size(Size_Id::Param_Width2), 1);
    EXPECT_EQ(s.font_sizes[size_t(kui::Font_Id::Font_Small)], 17);  // 16.5 away from zero
    EXPECT_EQ(s.scale, 1.5);

    kui::Style t = unscaled;
    t.scale = 2.0;
    kui::scale_style(t, 1.5);
    EXPECT_EQ(t.scale, 3.0);
    EXPECT_EQ(t.size(Size_Id::Height), 33);
}

TEST(Style, StacksRestoreInReverseOrder) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::push_size(ctx, Size_Id::Height, kui::Unit(-30));
    EXPECT_EQ(ctx->style.size(Size_Id::Height), 30);
    ctx->style.scale = 2.0;
    kui::push_size(ctx, Size_Id::Height, kui::Unit(30));
    EXPECT_EQ(ctx->style.size(Size_Id::Height), 60);
    kui::push_size(ctx, Size_Id::Padding_Y, kui::Unit(Size_Id::Height));
    EXPECT_EQ(ctx->style.size(Size_Id::Padding_Y), 60);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    EXPECT_EQ(ctx->style.size(Size_Id::Height), 22);
    EXPECT_EQ(ctx->style.size(Size_Id::Padding_Y), 8);

    const Color before = ctx->style.color(Color_Id::Text);
    kui::push_color(ctx, Color_Id::Text, Color{1, 2, 3, 4});
    kui::push_color(ctx, Color_Id::Text, Color{5, 6, 7, 8});
    kui::pop_color(ctx);
    EXPECT_EQ(ctx->style.color(Color_Id::Text), (Color{1, 2, 3, 4}));
    kui::pop_color(ctx);
    EXPECT_EQ(ctx->style.color(Color_Id::Text), before);
}

TEST(Clip, CornersAndIntersections) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::push_clip_rect(ctx, {100, 100, 200, 200}, false, 0);
    struct Case {
        kui::Rect rect;
        kui::Widget_Flags flags;
        kui::Clip_Result expected;
    };
    const Case cases[] = {
        {{50, 150, 100, 50}, 0, {100, 150, 50, 50, 0x6}},                 // past the left edge: right corners
        {{150, 80, 50, 50}, 0, {150, 100, 50, 30, 0xc}},                  // past the top edge: bottom corners
        {{400, 400, 50, 50}, 0, {400, 400, 0, 0, 0x1}},  // outside: empty, never negative
        {{120, 120, 20, 20}, F::Round_Top_Only | F::Round_Bottom_Only, {120, 120, 20, 20, 0}},
        {{120, 120, 20, 20}, F::Square_Corners, {120, 120, 20, 20, 0}},
        {{120, 120, 20, 20}, F::Round_Left_Only, {120, 120, 20, 20, 0x9}},
        {{120, 120, 20, 20}, F::Round_Top_Only | F::Round_Right_Only, {120, 120, 20, 20, 0x2}},
    };
    for (const Case& c : cases) {
        const kui::Clip_Result r = kui::compute_clip_rect(ctx, c.rect, true, c.flags);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
        EXPECT_EQ(r.corners, c.expected.corners) << c.rect.x << "," << c.rect.y << " flags " << c.flags;
    }
    // Without intersect the rectangle stands as given.
    const kui::Clip_Result free = kui::compute_clip_rect(ctx, {0, 0, 10, 10}, false, 0);
    EXPECT_EQ(free.w, 10);
    EXPECT_EQ(free.corners, 0xf);
    kui::pop_clip_rect(ctx);
}

TEST(Clip, PushesReachTheDrawListAndPopsLeaveIt) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui_renderer::reset_draw_list(ctx->renderer.draw_list);
    auto& stack = ctx->renderer.draw_list->clip_rect_stack;
    kui::push_clip_rect(ctx, {0, 0, 100, 50}, false, F::Square_Corners);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack.back().offset & kui_renderer::Clip_Rounded_Bit, 0u);
    kui::push_clip_rect(ctx, {10, 10, 40, 20}, true, F::Large_Radius);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_NE(stack.back().offset & kui_renderer::Clip_Rounded_Bit, 0u);
    EXPECT_EQ(stack.back().corners, 0xf);
    // rounding 2 * 8 / 20 of 255
    EXPECT_EQ(stack.back().rounding, 204);
    EXPECT_EQ(ctx->clip_stack.back(), (kui::Rect{10, 10, 40, 20}));
    kui::pop_clip_rect(ctx);
    kui::pop_clip_rect(ctx);
    EXPECT_TRUE(stack.empty());
    EXPECT_TRUE(ctx->clip_stack.empty());
}

TEST(StyleDeathTest, ColourNamesAreCaseSensitive) {
    EXPECT_EQ(kui::color_string_to_id("Accent"), Color_Id::Accent);
    EXPECT_EQ(kui::color_string_to_id("Node_Particles"), Color_Id::Node_Particles);
    EXPECT_DEATH(kui::color_string_to_id("accent"), "Invalid Color_Id: accent");
}

}  // namespace
