// The colour-ramp preview: the ramp's texels from its two colours and
// per-channel exponents, the texture built again only when an input
// changed, and the built-in gradient presets the editor offers.
#include <gtest/gtest.h>

#include "cindrova2/ui/ui_color_ramp.h"
#include "kui/layout.h"
#include "kui/tests/kui_fixture.h"

namespace {

namespace cm = cindrova2;
using Rgb = std::array<double, 3>;

TEST(ColorRamp, TexelsFollowThePowerOfEachChannel) {
    // Linear: the left edge is colour a; the last texel sits at 511/512.
    auto px = cm::color_ramp_pixels({0, 0, 0}, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[3], 255);
    EXPECT_EQ(px[511 * 4], uint8_t(255.0 * 511 / 512));
    // Exponent 0 gives colour b in that channel everywhere (0^0 is 1).
    px = cm::color_ramp_pixels({0, 0, 0}, {1, 0.5, 0}, {0, 1, 1});
    for (size_t i : {0u, 100u, 511u}) EXPECT_EQ(px[i * 4], 255) << i;
    EXPECT_EQ(px[1], 0);
    // Black to red with exponent 2 on red: about 99.6 % at the right edge.
    const Rgb right = cm::color_ramp_value({0, 0, 0}, {1, 0, 0}, {2, 1, 1}, 511.0 / 512);
    EXPECT_NEAR(right[0], (511.0 / 512) * (511.0 / 512), 1e-15);
    EXPECT_NEAR(right[0], 0.996, 0.001);
}

TEST(ColorRamp, TheTextureIsBuiltAgainOnlyWhenAnInputChanged) {
    kui_test::Harness h(kui::default_style(), true);
    Rgb a{0, 0, 0}, b{1, 0.5, 0}, e{1, 1, 1};
    const auto draw = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 300, 100}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(200)}, {kui::Unit(20)}, true);
        cm::color_ramp_widget(h.ctx.get(), "color_ramp", a, b, e);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(draw);
    h.frame(draw);
    cm::Color_Ramp_State* s = cm::color_ramp_state(h.ctx.get(), "color_ramp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->uploads, 1);
    e[1] = 2;  // changed and changed back: two builds, then none
    h.frame(draw);
    e[1] = 1;
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(s->uploads, 3);
    EXPECT_EQ(s->exponents, e);
    // Another label is another ramp with a state of its own.
    EXPECT_EQ(cm::color_ramp_state(h.ctx.get(), "color_ramp2"), nullptr);
}

TEST(ColorRamp, BuiltInGradientPresetsAreSortedAndInRange) {
    const auto presets = cm::factory_gradient_presets();
    ASSERT_GE(presets.size(), 4u);
    for (const color_gradient::Color_Gradient& g : presets) {
        ASSERT_GE(g.keys.size(), 2u);
        EXPECT_EQ(g.keys.front().position, 0);
        EXPECT_EQ(g.keys.back().position, 1);
        for (size_t i = 0; i < g.keys.size(); ++i) {
            if (i) EXPECT_LT(g.keys[i - 1].position, g.keys[i].position);
            for (double c : g.keys[i].color) {
                EXPECT_GE(c, 0);
                EXPECT_LE(c, 1);
            }
        }
    }
}

}  // namespace
