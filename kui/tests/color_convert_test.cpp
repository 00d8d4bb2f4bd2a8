// RGB/HSV conversions, the transparency checker and the selectable button.
#include <gtest/gtest.h>

#include "kui/color_convert.h"
#include "kui/style.h"
#include "kui_fixture.h"

namespace {

using kui_renderer::Prim_Kind;
using Triple = std::array<double, 3>;

void expect_near(const Triple& got, const Triple& want, const char* what) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], 1e-12) << what << " channel " << i;
}

TEST(ColorConvert, RgbToHsv) {
    struct Case {
        const char* name;
        Triple rgb, hsv;
    };
    const Case cases[] = {
        {"red", {1, 0, 0}, {0, 1, 1}},
        {"green", {0, 1, 0}, {1.0 / 3, 1, 1}},
        {"blue", {0, 0, 1}, {2.0 / 3, 1, 1}},
        {"magenta wraps from a negative hue", {1, 0, 1}, {5.0 / 6, 1, 1}},
        {"yellow takes the red branch", {1, 1, 0}, {1.0 / 6, 1, 1}},
        {"cyan takes the green branch", {0, 1, 1}, {0.5, 1, 1}},
        {"grey", {0.5, 0.5, 0.5}, {0, 0, 0.5}},
        {"black", {0, 0, 0}, {0, 0, 0}},
        {"dark orange", {0.5, 0.25, 0}, {1.0 / 12, 1, 0.5}},
        {"pale", {1, 0.5, 0.5}, {0, 0.5, 1}},
    };
    for (const Case& c : cases) expect_near(kui::rgb_to_hsv(c.rgb[0], c.rgb[1], c.rgb[2]), c.hsv, c.name);
}

TEST(ColorConvert, HsvToRgbWrapsTheHue) {
    struct Case {
        const char* name;
        Triple hsv, rgb;
    };
    const Case cases[] = {
        {"red", {0, 1, 1}, {1, 0, 0}},
        {"green", {1.0 / 3, 1, 1}, {0, 1, 0}},
        {"blue", {2.0 / 3, 1, 1}, {0, 0, 1}},
        {"a full turn is red", {1, 1, 1}, {1, 0, 0}},
        {"violet", {0.75, 1, 1}, {0.5, 0, 1}},
        {"negative hue wraps", {-0.25, 1, 1}, {0.5, 0, 1}},
        {"hue past a turn wraps", {1.75, 1, 1}, {0.5, 0, 1}},
        {"no saturation is grey", {0.4, 0, 0.3}, {0.3, 0.3, 0.3}},
        {"half saturation", {0, 0.5, 1}, {1, 0.5, 0.5}},
        {"value scales", {1.0 / 6, 1, 0.5}, {0.5, 0.5, 0}},
    };
    for (const Case& c : cases) expect_near(kui::hsv_to_rgb(c.hsv[0], c.hsv[1], c.hsv[2]), c.rgb, c.name);
}

TEST(ColorConvert, RoundTrip) {
    for (double r = 0; r <= 1; r += 0.25)
        for (double g = 0; g <= 1; g += 0.25)
            for (double b = 0; b <= 1; b += 0.25) {
                const Triple hsv = kui::rgb_to_hsv(r, g, b);
                expect_near(kui::hsv_to_rgb(hsv[0], hsv[1], hsv[2]), {r, g, b}, "round trip");
            }
}

TEST(ColorConvert, ChannelBytesTruncate) {
    EXPECT_EQ(kui::channel_byte(0.0), 0);
    EXPECT_EQ(kui::channel_byte(0.999), 254);
    EXPECT_EQ(kui::channel_byte(0.5), 127);
    EXPECT_EQ(kui::channel_byte(1.0), 255);
    EXPECT_EQ(kui::channel_byte(2.0), 255);
    EXPECT_EQ(kui::channel_byte(-1.0), 0);
}

struct Square {
    float x, y, w, h;
    uint32_t color;
    friend bool operator==(const Square&, const Square&) = default;
};

std::vector<Square> checker(kui_test::Harness& h, float bx, float by, float bw, float bh, float q) {
    std::vector<Square> out;
    h.frame([&] {
        const size_t before = h.prims().size();
        kui::draw_alpha_checker(&h.ctx->renderer, bx, by, bw, bh, q);
        const auto prims = h.prims();
        for (size_t i = before; i < prims.size(); i++) {
            EXPECT_EQ(prims[i].kind, Prim_Kind::Rect);
            out.push_back({prims[i].f32(0), prims[i].f32(4), prims[i].f32(8), prims[i].f32(12), prims[i].u32(16)});
        }
    });
    return out;
}

TEST(AlphaChecker, ThreeRowsWithTheSecondShifted) {
    kui_test::Harness h;
    constexpr uint32_t L = 0xffccccccu, D = 0xff808080u;
    // 45 x 30: squares of 10, the last column cut at 45.
    const std::vector<Square> want = {
        {5, 7, 45, 30, L},
        {5, 7, 10, 10, D}, {25, 7, 10, 10, D}, {45, 7, 5, 10, D},
        {15, 17, 10, 10, D}, {35, 17, 10, 10, D},
        {5, 27, 10, 10, D}, {25, 27, 10, 10, D}, {45, 27, 5, 10, D},
    };
    EXPECT_EQ(checker(h, 5, 7, 45, 30, 10), want);
}

TEST(AlphaChecker, PartialLastRowAndDegenerateSides) {
    kui_test::Harness h;
    // 25 high with q = 10: the third row is 5 high.
    const auto rows = checker(h, 0, 0, 10, 25, 10);
    ASSERT_EQ(rows.size(), 3u);  // light, row 0 square, row 2 square (row 1 starts at 10, past the width)
    EXPECT_EQ(rows[2], (Square{0, 20, 10, 5, 0xff808080u}));
    // A zero-sized base or side draws only the light rectangle and ends.
    EXPECT_EQ(checker(h, 0, 0, 0, 0, 0).size(), 1u);
    EXPECT_EQ(checker(h, 0, 0, 30, 30, 0).size(), 1u);
}

TEST(AlphaChecker, StopsWhenTheBufferIsFull) {
    kui_test::Harness h;
    h.frame([&] {
        kui_renderer::Draw_List* list = h.ctx->renderer.draw_list;
        // Leave room for the light rectangle and two squares only.
        const int64_t keep = list->vertex_len;
        list->vertex_len = int64_t(list->vertex_buffer.size()) - 18;
        const int64_t start = list->vertex_len;
        kui::draw_alpha_checker(&h.ctx->renderer, 0, 0, 90, 30, 10);
        EXPECT_EQ(list->vertex_len - start, 18);
        list->vertex_len = keep;
    });
}

TEST(SelectableButton, BoldOnAccentWhenSelectedAndTheStyleRestored) {
    kui_test::Harness h(kui::default_style(), true);
    kui::Context* ctx = h.ctx.get();
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    ASSERT_NE(font, ctx->style.font(kui::Font_Id::Font_Bold));
    const auto accent = ctx->style.color(kui::Color_Id::Accent);
    const auto widget = ctx->style.color(kui::Color_Id::Widget);
    ASSERT_NE(kui_renderer::color_word(accent), kui_renderer::color_word(widget));
    const auto colors_used = [&](bool selected) {
        std::vector<uint32_t> words;
        h.frame([&] {
            kui::push_layout(ctx, {0, 0, 200, 400}, {0, 0});
            const size_t before = h.prims().size();
            kui::selectable_button(ctx, "Linear", selected);
            kui::pop_layout(ctx);
            const auto prims = h.prims();
            for (size_t i = before; i < prims.size(); i++)
                if (prims[i].kind == Prim_Kind::Rect || prims[i].kind == Prim_Kind::Rect_Rounded) words.push_back(prims[i].u32(16));
        });
        return words;
    };
    const auto has = [](const std::vector<uint32_t>& w, kui_renderer::Color c) {
        return std::find(w.begin(), w.end(), kui_renderer::color_word(c)) != w.end();
    };
    EXPECT_TRUE(has(colors_used(true), accent));
    EXPECT_FALSE(has(colors_used(false), accent));
    EXPECT_EQ(kui_renderer::color_word(ctx->style.color(kui::Color_Id::Widget)), kui_renderer::color_word(widget));
    EXPECT_EQ(ctx->style.font(kui::Font_Id::Font), font);
}

}  // namespace
