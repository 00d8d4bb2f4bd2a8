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
            if (i) {
                EXPECT_LT(g.keys[i - 1].position, g.keys[i].position);
            }
            for (double c : g.keys[i].color) {
                EXPECT_GE(c, 0);
                EXPECT_LE(c, 1);
            }
        }
    }
}

}  // namespace

// ---- Gradient files and images, written as the gradient file menu does ----------

#include <png.h>

#include <cstdio>

#include "cindrova2/tests/app_env.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/color_gradient/main.h"

namespace {

// The pixels of a PNG file read with libpng, as RGBA8.
std::vector<uint8_t> read_png_rgba(const std::string& path, uint32_t* w, uint32_t* h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *w = image.width;
    *h = image.height;
    return pixels;
}

TEST(GradientFiles, AGradientFileLoadsBackIdenticalAndItsImageShowsTheKeysColours) {
    app_test::Exe_Folder exe;
    exe.up("gradient_files_test");
    color_gradient::Color_Gradient g;
    g.color_space = color_gradient::Color_Space::HSV;
    // Values that half precision holds exactly, in the order the user added them.
    g.keys.push_back({{0, 0, 0, 1}, 0});
    g.keys.push_back({{1, 1, 1, 1}, 1});
    g.keys.push_back({{1, 0.5, 0, 1}, 0.5});
    ASSERT_TRUE(kio::write_entire_file(&exe.ctx, "exe://fire.cindrcg", color_gradient::to_string(g)));
    const kio::Bytes_Result text = kio::read_entire_file(&exe.ctx, "exe://fire.cindrcg");
    ASSERT_TRUE(text.ok);
    color_gradient::Color_Gradient loaded;
    ASSERT_TRUE(color_gradient::from_string(
        loaded, std::string_view(reinterpret_cast<const char*>(text.data.data()), text.data.size())));
    EXPECT_EQ(loaded.color_space, g.color_space);
    ASSERT_EQ(loaded.keys.size(), g.keys.size());
    for (size_t i = 0; i < g.keys.size(); ++i) {
        EXPECT_EQ(loaded.keys[i].position, g.keys[i].position);
        EXPECT_EQ(loaded.keys[i].color, g.keys[i].color);
    }

    // The PNG export, read back by libpng: 512 x 16, the keys' colours at
    // their positions (x = position * 511).
    kts::Context pool;
    ASSERT_TRUE(kts::init(pool, 1));
    kam::Context assets;
    ASSERT_TRUE(kam::init(&assets, &pool, &exe.ctx));
    color_gradient::Color_Gradient srgb = g;
    srgb.color_space = color_gradient::Color_Space::sRGB;
    EXPECT_TRUE(kui_color_gradient::save_gradient_image(&assets, srgb, "exe://fire.png"));
    kam::fini(&assets);
    kts::fini(pool);
    uint32_t w = 0, h = 0;
    const std::vector<uint8_t> px = read_png_rgba(exe.path("fire.png"), &w, &h);
    ASSERT_EQ(w, 512u);
    ASSERT_EQ(h, 16u);
    const auto at = [&](uint32_t x, uint32_t y) {
        const size_t i = (size_t(y) * w + x) * 4;
        return std::array<int, 4>{px[i], px[i + 1], px[i + 2], px[i + 3]};
    };
    for (uint32_t y : {0u, 15u}) {
        EXPECT_EQ(at(0, y), (std::array<int, 4>{0, 0, 0, 255}));
        EXPECT_EQ(at(511, y), (std::array<int, 4>{255, 255, 255, 255}));
        const std::array<int, 4> mid = at(255, y);  // 255 / 511 is just under the orange key at 0.5
        EXPECT_NEAR(mid[0], 255, 2);
        EXPECT_NEAR(mid[1], 127, 3);
        EXPECT_NEAR(mid[2], 0, 2);
    }
    exe.down();
}

}  // namespace
