// What the context-level drawing helpers write into the draw list.
#include <gtest/gtest.h>

#include <cmath>

#include "kui/icons.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "kui_fixture.h"

namespace {

using kui_renderer::Color;
using kui_renderer::Prim_Kind;
namespace F = kui::Widget_Flag;

const Color white{255, 255, 255, 255};

TEST(Draw, RectOutlineThickness) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ctx->style.scale = 1.5;
    std::vector<kui_test::Prim> prims;
    h.frame([&] {
        const size_t before = h.prims().size();
        kui::draw_rect_outline(ctx, {0, 0, 10, 4}, white);
        prims = h.prims();
        prims.erase(prims.begin(), prims.begin() + ptrdiff_t(before));
    });
    ASSERT_EQ(prims.size(), 4u);
    for (const auto& p : prims) EXPECT_EQ(p.kind, Prim_Kind::Rect);
    // top (x, y, w - t, t) and right (x + w - t, y, t, h - t)
    EXPECT_FLOAT_EQ(prims[0].f32(8), 8.5f);
    EXPECT_FLOAT_EQ(prims[0].f32(12), 1.5f);
    EXPECT_FLOAT_EQ(prims[1].f32(0), 8.5f);
    EXPECT_FLOAT_EQ(prims[1].f32(12), 2.5f);

    size_t count = 0;
    h.frame([&] {
        const size_t before = h.prims().size();
        kui::draw_rect_outline(ctx, {0, 0, 0, 0}, white);
        count = h.prims().size() - before;
    });
    EXPECT_EQ(count, 0u);
}

// A flag set that leaves no corner round draws the square outline, not a
// filled rectangle.
TEST(Draw, WidgetOutlineShapes) {
    struct Case {
        kui::Widget_Flags flags;
        size_t prims;
        Prim_Kind kind;
    };
    const Case cases[] = {
        {0, 1, Prim_Kind::Rect_Rounded_Outline},
        {F::Square_Corners, 4, Prim_Kind::Rect},
        {F::Round_Top_Only | F::Round_Bottom_Only, 4, Prim_Kind::Rect},
        {F::No_Background, 0, Prim_Kind::Invalid},
    };
    for (const Case& c : cases) {
        kui_test::Harness h;
        std::vector<kui_test::Prim> prims;
        h.frame([&] {
            const size_t before = h.prims().size();
            kui::draw_widget_outline(h.ctx.get(), {10, 10, 50, 20}, kui::Color_Id::Divider, c.flags);
            prims = h.prims();
            prims.erase(prims.begin(), prims.begin() + ptrdiff_t(before));
        });
        ASSERT_EQ(prims.size(), c.prims) << c.flags;
        if (c.prims) {
            EXPECT_EQ(prims[0].kind, c.kind) << c.flags;
        }
    }
}

TEST(Draw, LineAndDashedLineScale) {
    struct Case {
        double scale;
        float line, dash_t, dash, gap;
    };
    const Case cases[] = {{1.0, 1, 1, 4, 2}, {1.25, 2, 1, 5, 3}, {0.5, 1, 1, 2, 1}, {1.5, 2, 2, 6, 3}};
    for (const Case& c : cases) {
        kui_test::Harness h;
        h.ctx->style.scale = c.scale;
        std::vector<kui_test::Prim> prims;
        h.frame([&] {
            kui::draw_line(h.ctx.get(), {0, 0}, {10, 10}, white);
            kui::draw_dashed_line(h.ctx.get(), {0, 0}, {10, 0}, white, 4, 2);
            prims = h.prims();
        });
        ASSERT_EQ(prims.size(), 2u);
        EXPECT_EQ(prims[0].kind, Prim_Kind::Line_AA);
        EXPECT_FLOAT_EQ(prims[0].f32(16), c.line) << c.scale;
        EXPECT_EQ(prims[1].kind, Prim_Kind::Dashed_Line);
        EXPECT_FLOAT_EQ(prims[1].f32(16), c.dash_t) << c.scale;
        EXPECT_FLOAT_EQ(prims[1].f32(20), c.dash) << c.scale;
        EXPECT_FLOAT_EQ(prims[1].f32(24), c.gap) << c.scale;
    }
}

TEST(Draw, LevelBezierIsStraightAndTranslucentColoursArePremultiplied) {
    kui_test::Harness h;
    const auto c = kui::link_curve_control_points(h.ctx.get(), {0, 0}, {200, 0});
    EXPECT_EQ(c[0], (kui::Point{0, 0}));
    EXPECT_EQ(c[1], (kui::Point{200, 0}));
    std::vector<kui_test::Prim> prims;
    h.frame([&] {
        kui_renderer::add_bezier_curve(h.ctx.get(), {0, 0}, {200, 0}, Color{200, 100, 50, 128}, -1);
        prims = h.prims();
    });
    ASSERT_EQ(prims.size(), 32u);
    for (const auto& p : prims) {
        EXPECT_FLOAT_EQ(p.f32(4), 0.0f);
        EXPECT_FLOAT_EQ(p.f32(12), 0.0f);
    }
    EXPECT_EQ(prims[0].u32(20), 0xff193264u);  // r 100, g 50, b 25, opaque
    EXPECT_FLOAT_EQ(prims[31].f32(8), 200.0f);

    // A link going backwards gets long tangents.
    const auto back = kui::link_curve_control_points(h.ctx.get(), {300, 0}, {0, 300});
    EXPECT_EQ(back[0][0] - 300, 84);
}

TEST(Draw, CheckerSamplesTheMiddleOfTheRow) {
    kui_test::Harness h;
    std::vector<kui_test::Prim> prims;
    h.frame([&] {
        kui::draw_image_with_checker(h.ctx.get(), {0, 0, 90, 30}, nullptr, 3);
        prims = h.prims();
    });
    ASSERT_GE(prims.size(), 3u);
    EXPECT_EQ(prims.front().kind, Prim_Kind::Rect);
    EXPECT_EQ(prims.front().u32(16), 0xffccccccu);
    const auto& tex = prims.back();
    EXPECT_EQ(tex.kind, Prim_Kind::Rect_Textured);
    EXPECT_FLOAT_EQ(tex.f32(20), 3.5f / 512);
    EXPECT_FLOAT_EQ(tex.f32(28), 3.5f / 512);
    // rows of 10-pixel cells: 5 + 4 + 5 grey cells between background and image
    EXPECT_EQ(prims.size(), 1u + 14u + 1u);
}

TEST(Draw, WidgetHighlightAndPressFlash) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect r{10, 10, 100, 20};
    h.move(20, 15);
    auto widget = [&] {
        kui::widget_interaction(ctx, 4, r, 0);
        kui::draw_widget_highlight(ctx, 4, r, 0);
    };
    std::vector<kui_test::Prim> prims;
    h.frame(widget);
    h.frame([&] {
        widget();
        prims = h.prims();
    });
    ASSERT_EQ(prims.size(), 1u);
    EXPECT_EQ(prims[0].kind, Prim_Kind::Rect_Rounded);
    EXPECT_EQ(prims[0].u32(16), 0x0affffffu);

    h.press(20, 15);
    h.frame([&] {
        widget();
        prims = h.prims();
    });
    ASSERT_EQ(prims.size(), 2u);  // hover overlay and the flash disc
    EXPECT_EQ(prims[1].u32(16) >> 24, 10u);
    h.release(20, 15);
    h.frame(widget);
    // 0.25 s after the release the flash is gone (alpha 0).
    h.frame([&] {
        widget();
        prims = h.prims();
    }, 0.3);
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1].u32(16) >> 24, 0u);
}

// The shimmer's corners pulse around a third of the colour's alpha, each at
// its own rate, in the caller's clip; the pulsing highlight clips them to
// the rect's rounded shape. Both end with the outline in the full colour.
TEST(Draw, ShimmerCornersPulseInTheCallersClip) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect r{20, 10, 100, 40};
    const Color colour{10, 20, 30, 90};
    std::vector<kui_test::Prim> shimmer, highlight;
    uint32_t caller_clip = 0;
    double t = 0;
    h.frame(
        [&] {
            t = ctx->current_time;
            kui::draw_rect(ctx, {0, 0, 1, 1}, white);
            const size_t before = h.prims().size();
            caller_clip = h.prims().back().u32(20);
            kui::draw_rect_shimmer(ctx, r, colour, 3.0);
            const size_t middle = h.prims().size();
            kui::draw_pulsing_highlight(ctx, r, colour, 3.0);
            std::vector<kui_test::Prim> all = h.prims();
            shimmer.assign(all.begin() + ptrdiff_t(before), all.begin() + ptrdiff_t(middle));
            highlight.assign(all.begin() + ptrdiff_t(middle), all.end());
        },
        0.7);
    ASSERT_GE(shimmer.size(), 5u);
    EXPECT_EQ(shimmer.back().kind, Prim_Kind::Rect_Rounded_Outline);
    EXPECT_EQ(shimmer.back().u32(16) >> 24, 90u);
    // top-left, top-right, bottom-right, bottom-left
    const double k[4] = {1.123, 1.34, 2.233, 2};
    const float corner_x[4] = {20, 120, 120, 20}, corner_y[4] = {10, 10, 50, 50};
    for (int c = 0; c < 4; c++) {
        const uint32_t alpha = uint32_t(std::trunc((std::cos(k[c] * t * 3.0) * 0.5 + 1) * 29));
        bool found = false;
        for (const auto& p : shimmer) {
            if (p.kind != Prim_Kind::Vertex || p.f32(0) != corner_x[c] || p.f32(4) != corner_y[c]) continue;
            found = true;
            EXPECT_EQ(p.u32(8) >> 24, alpha) << "corner " << c;
            EXPECT_EQ(p.u32(12), caller_clip) << "corner " << c;
        }
        EXPECT_TRUE(found) << "corner " << c;
    }
    ASSERT_FALSE(highlight.empty());
    EXPECT_EQ(highlight.front().kind, Prim_Kind::Vertex);
    EXPECT_NE(highlight.front().u32(12), caller_clip);
}

// The pulsing highlight's corners go round the rect (top-left, top-right,
// bottom-right, bottom-left) and its two triangles meet on the diagonal from
// the top-left corner to the bottom-right one, so the alphas blend along it.
TEST(Draw, PulsingHighlightTrianglesMeetOnTheFallingDiagonal) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    std::vector<std::array<float, 2>> at;
    std::vector<uint32_t> corners;
    h.frame([&] {
        const kui_renderer::Draw_List* l = ctx->renderer.draw_list;
        const int64_t before = l->vertex_len;
        kui::draw_pulsing_highlight(ctx, {20, 10, 100, 40}, Color{10, 20, 30, 90}, 3.0);
        ASSERT_GE(l->vertex_len, before + 6);
        for (int64_t i = before; i < before + 6; i++) {
            const uint32_t word = l->vertex_buffer[size_t(i)];
            ASSERT_EQ(Prim_Kind(word & 63), Prim_Kind::Vertex);
            const kui_test::Prim p{Prim_Kind::Vertex, l->primitive_buffer.data() + int64_t(word >> 8) * 4};
            at.push_back({p.f32(0), p.f32(4)});
            corners.push_back((word >> 6) & 3);
        }
    });
    const std::vector<std::array<float, 2>> round{{20, 10}, {120, 10}, {120, 50}, {120, 50}, {20, 50}, {20, 10}};
    EXPECT_EQ(at, round);
    EXPECT_EQ(corners, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
}

TEST(Draw, LookupRecordsVisibleItemsAndCoversLowerLayers) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::Window top;
    top.z_index = 3;
    h.frame([&] {
        ctx->lookup.active = true;
        kui::draw_rect(ctx, {0, 0, 40, 40}, white);
        kui::lookup_push_item(ctx, {kui::Lookup_Item_Type::Text, {10, 10, 10, 10}, 0, "label"});
        kui::draw_rect(ctx, {900, 900, 10, 10}, white);  // outside the clip: not recorded
        ctx->window_stack.push_back(&top);
        kui::draw_rect(ctx, {5, 5, 20, 20}, white);
        ctx->window_stack.pop_back();
        ASSERT_EQ(ctx->lookup.items.size(), 2u);
        EXPECT_EQ(ctx->lookup.items[0].type, kui::Lookup_Item_Type::Rect);
        EXPECT_EQ(ctx->lookup.items[1].zindex, 3);
    });
    h.frame([&] { EXPECT_TRUE(ctx->lookup.items.empty()); });
}

std::vector<uint32_t> glyph_colours(const std::vector<kui_test::Prim>& prims) {
    std::vector<uint32_t> out;
    for (const auto& p : prims)
        if (p.kind == Prim_Kind::Rect_Textured) out.push_back(p.u32(32));
    return out;
}

TEST(Text, HighlightedRangesAreClampedToTheText) {
    kui_test::Harness h(kui::default_style(), true);
    std::vector<kui_test::Prim> prims;
    int32_t width = 0;
    h.frame([&] {
        const kui::Byte_Range ranges[] = {{2, 100}};
        width = kui::draw_text_highlighted(h.ctx.get(), {0, 0, 200, 22}, "hello", ranges, 0);
        prims = h.prims();
    });
    const uint32_t text = kui_renderer::color_word(h.ctx->style.color(kui::Color_Id::Text));
    const uint32_t highlight = kui_renderer::color_word(h.ctx->style.color(kui::Color_Id::Text_Highlight));
    EXPECT_EQ(glyph_colours(prims), (std::vector<uint32_t>{text, text, highlight, highlight, highlight}));
    EXPECT_GT(width, 20);
    // The text colour is restored and the clip popped.
    EXPECT_EQ(h.ctx->color_stack.size(), 0u);
}

TEST(Text, DimmedAndAlignedLabels) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    const float w = kui_renderer::measure_text(font, "Apply");
    std::vector<kui_test::Prim> prims;
    h.frame([&] {
        kui::draw_text_highlighted(ctx, {100, 0, 200, 22}, "Apply", {}, kui::Widget_Flag::Display_Only | kui::Widget_Flag::Align_Right);
        prims = h.prims();
    });
    const auto colours = glyph_colours(prims);
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours[0], kui_renderer::color_word(ctx->style.color(kui::Color_Id::Text_Dim)));
    // Right-aligned: the last glyph ends near rect.x + rect.w - Padding_X.
    const kui_test::Prim* last = nullptr;
    for (const auto& p : prims)
        if (p.kind == Prim_Kind::Rect_Textured) last = &p;
    const float right = last->f32(0) + last->f32(8);
    EXPECT_NEAR(right, 100 + 200 - 8, 3.0f);
    EXPECT_GT(w, 10);
}

// With an icon, icon and text are placed as one group: centred or moved to
// the right together, the text right after the icon's square.
TEST(Text, IconAndTextAreAlignedAsOneGroup) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    kui::init_icons(ctx);
    kui_renderer::Image atlas = kui::bake_icons(ctx);
    const kui::Rect r{10, 10, 300, 24};
    const float total = kui_renderer::measure_text(ctx->style.font(kui::Font_Id::Font), "Open") + float(r.h);
    const struct {
        kui::Widget_Flags flags;
        int32_t offset;
    } cases[] = {
        {0, 0},
        {F::Align_Center, r.w / 2 - int32_t(std::trunc(total * 0.5f))},
        {F::Align_Right, r.w - int32_t(std::trunc(total))},
    };
    for (const auto& c : cases) {
        kui::Rect text{}, icon{};
        h.frame([&] {
            ctx->lookup.active = true;
            ctx->lookup.items.clear();
            kui::draw_text_aligned(ctx, 0, r, "Open", "search", white, kui::Font_Id::Font, c.flags);
            for (const kui::Lookup_Item& i : ctx->lookup.items)
                (i.type == kui::Lookup_Item_Type::Text ? text : icon) = i.rect;
        });
        EXPECT_EQ(text.x, r.x + c.offset + r.h) << c.flags;
        EXPECT_NEAR(icon.x + icon.w / 2.0, r.x + c.offset + r.h / 2.0, 1.0) << c.flags;
    }
    kui_renderer::destroy_image(&atlas);
}

TEST(Text, RawTextIsRecordedInTheLookup) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    h.frame([&] {
        ctx->lookup.active = true;
        const int32_t w = kui::draw_text_raw(ctx, {10, 50}, "Open", white, kui::Font_Id::Font);
        ASSERT_EQ(ctx->lookup.items.size(), 1u);
        const kui::Lookup_Item& item = ctx->lookup.items[0];
        EXPECT_EQ(item.type, kui::Lookup_Item_Type::Text);
        EXPECT_EQ(item.str, "Open");
        EXPECT_EQ(item.rect, (kui::Rect{10, 50 - 12, w, 12}));
    });
}

TEST(Text, RowFitsTheWidestLabel) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    h.frame([&] {
        kui::push_layout(ctx, {0, 0, 600, 400}, {0, 0});
        const std::string_view labels[] = {"Short", "A much longer label"};
        kui::layout_row_fit_strings(ctx, labels, false, 4);
        EXPECT_EQ(kui::layout_next(ctx).w, int32_t(kui_renderer::measure_text(font, labels[1])) + 4 + 16);
        kui::pop_layout(ctx);
    });
}

TEST(DebugVariables, NothingWithoutVariablesAndEditsWithThem) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    size_t drawn = 0;
    h.frame([&] {
        const size_t before = h.prims().size();
        kui::debug_variables_window(ctx);
        drawn = h.prims().size() - before;
    });
    EXPECT_EQ(drawn, 0u);

    int32_t count = 3;
    std::string name = "ab";
    auto frame = [&] {
        h.frame([&] {
            kui::debug_variable(ctx, "Count", &count);
            kui::debug_variable(ctx, "Name", &name);
            kui::debug_variables_window(ctx);
            EXPECT_TRUE(ctx->debug_variables.empty());
        });
    };
    // The Count editor at (340, 244, 148, 22) below the title and the content
    // padding, the Name editor a row lower.
    h.move(350, 252);
    frame();
    frame();
    h.press(350, 252);
    frame();
    h.move(361, 252);
    frame();
    h.release(361, 252);
    frame();
    EXPECT_EQ(count, 14);
    h.move(350, 282);
    frame();
    h.press(350, 282);
    h.release(350, 282);
    frame();
    // The click selected the whole text; End puts the caret after it.
    kui::input_key_down(ctx, kui::Key::End);
    kui::input_key_up(ctx, kui::Key::End);
    frame();
    kui::input_text_utf8(ctx, "c\xc3\xa9");
    frame();
    EXPECT_EQ(name, "abc\xc3\xa9");
    kui::input_key_down(ctx, kui::Key::Backspace);
    frame();
    EXPECT_EQ(name, "abc");
    kui::input_key_up(ctx, kui::Key::Backspace);

    // It is a window like the others: its bottom-right corner resizes it, and
    // it is kept inside the application window.
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Debug Variables"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->rect, (kui::Rect{200, 200, 300, 260}));
    h.move(500, 460);
    frame();
    frame();
    h.press(500, 460);
    frame();
    h.move(540, 480);
    frame();
    h.release(540, 480);
    frame();
    EXPECT_EQ(w->rect, (kui::Rect{200, 200, 340, 280}));
    w->rect.x = 700;
    frame();
    EXPECT_EQ(w->rect.x + w->rect.w, 800);
}

}  // namespace
