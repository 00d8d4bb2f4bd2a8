// The Debug tab's texture list: its labels and stepping through it both ways;
// the probe under the pointer; the format, memory and readback rows.
#include <gtest/gtest.h>

#include "cindrova2/simulator/textures.h"
#include "cindrova2/viewport/viewport.h"
#include "cindrova2/viewport/viewport_render.h"

namespace {

namespace cm = cindrova2;
using TN = cindrova_simulator::Texture_Name;

TEST(Debug_Viewer_Controls, TexturesAreListedByTheirLabelsAndSteppingWraps) {
    EXPECT_EQ(cm::debug_viewer_texture_label(TN::Shadow), "Lighting");
    EXPECT_EQ(cm::debug_viewer_texture_label(TN::Mip0), "Scattering / Emissive");
    EXPECT_EQ(cm::debug_viewer_step_texture(TN::Velocity, 1), TN::Advection);
    EXPECT_EQ(cm::debug_viewer_step_texture(TN::Velocity, -1), TN::JFA_16x16x16_Clear_Mask_Previous);
    EXPECT_EQ(cm::debug_viewer_step_texture(TN::JFA_16x16x16_Clear_Mask_Previous, 1), TN::Velocity);
    EXPECT_EQ(cm::debug_viewer_step_texture(TN::Velocity, 35), TN::Velocity);
}

TEST(Debug_Viewer_Controls, TheProbeIsTheVoxelUnderThePointerOnTheSlice) {
    const std::array<uint32_t, 3> size{128, 64, 32};
    struct Case {
        std::array<double, 2> uv;
        double slice;
        int32_t direction;
        std::array<int32_t, 3> voxel;
    };
    const Case cases[] = {
        // Across Y the image is x by z; the slice picks the layer along y.
        {{0.5, 0.5}, 0.5, 1, {64, 32, 16}},
        // The image's top row is the last texel along v.
        {{0.0, 0.0}, 0.0, 2, {0, 63, 0}},
        {{1.0, 1.0}, 1.0, 0, {127, 63, 0}},
        {{0.25, 0.75}, 0.5, 0, {64, 16, 8}},
        // Outside the image the probe stays on its edge.
        {{-0.5, 2.0}, 0.5, 2, {0, 0, 16}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cm::debug_viewer_probe(c.uv, c.slice, c.direction, size), c.voxel)
            << c.uv[0] << ", " << c.uv[1] << " across " << c.direction;
}

TEST(Debug_Viewer_Controls, MemoryRowsNameTheLargestUnitAndTheTexturesOfTheChain) {
    struct Case {
        int64_t textures, bytes;
        const char* text;
    };
    const Case cases[] = {
        {1, 0, "1x 0B"},
        {2, 1023, "2x 1023B"},
        {2, 1024, "2x 1K 0B"},
        {3, (5 << 20) + (7 << 10) + 9, "3x 5M 7K 9B"},
        {1, (int64_t(2) << 30) + 1, "1x 2G 0M 0K 1B"},
        {2, 64 * 64 * 128 * 8, "2x 4M 0K 0B"},  // a 64 x 64 x 128 RGBA16F texture
    };
    for (const Case& c : cases) EXPECT_EQ(cm::debug_viewer_memory_size(c.textures, c.bytes), c.text) << c.bytes;
}

TEST(Debug_Viewer_Controls, ReadbackRowsWriteIntegersInThreeBasesAndFloatsWithSevenDecimals) {
    using F = cindrova_simulator::Internal_Texture_Format;
    struct Case {
        F format;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {F::R8UI, 255, "255=0xFF=0b11111111"}, {F::R8UI, 5, "005=0x 5=0b     101"},
        {F::R16UI, 0, "000=0x 0=0b       0"},  {F::R32UI, 1000, "1000=0x3E8=0b1111101000"},
        {F::RGBA16F, 0.5f, "+0.5000000"},      {F::R32F, -2.25f, "-2.2500000"},
        {F::RGBA8, 1.0f, "+1.0000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cm::debug_viewer_readback_text(c.format, c.value), c.text) << int(c.format) << " " << c.value;
    EXPECT_EQ(cindrova_simulator::internal_format_name(F::RGBA16F), "RGBA16F");
    EXPECT_EQ(cindrova_simulator::internal_format_name(F::R8UI), "R8UI");
    EXPECT_EQ(cindrova_simulator::internal_format_name(F(99)), "Invalid");
}

}  // namespace

namespace {

// The slice image: its texels at the display scale or scaled to fit, never
// past the part of the target the slice fills nor out of the area, centred.
TEST(Debug_Viewer_Controls, TheImageKeepsTheSlicesAspectInsideTheArea) {
    struct Case {
        const char* what;
        std::array<int32_t, 2> slice, filled;
        bool fit;
        double scale;
        kui::Rect area, image;
    };
    const Case cases[] = {
        {"fit: as large as the area allows",
         {128, 64},
         {1920, 960},
         true,
         100,
         {0, 0, 1000, 1000},
         {0, 250, 1000, 500}},
        {"100 %: one texel a pixel, centred",
         {128, 64},
         {1920, 960},
         false,
         100,
         {0, 0, 1000, 1000},
         {436, 468, 128, 64}},
        {"200 %", {128, 32}, {1920, 480}, false, 200, {10, 20, 1000, 1000}, {382, 488, 256, 64}},
        {"too large for the area: shrunk", {128, 64}, {1920, 960}, false, 500, {0, 0, 320, 1000}, {0, 420, 320, 160}},
        {"more texels than the target holds",
         {4096, 1024},
         {1920, 480},
         false,
         100,
         {0, 0, 3000, 3000},
         {540, 1260, 1920, 480}},
        {"nothing to show", {0, 64}, {1920, 960}, true, 100, {5, 6, 100, 100}, {5, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        const kui::Rect r = cm::debug_viewer_image_rect(c.slice, c.filled, c.fit, c.scale, c.area);
        EXPECT_EQ(r.x, c.image.x) << c.what;
        EXPECT_EQ(r.y, c.image.y) << c.what;
        EXPECT_EQ(r.w, c.image.w) << c.what;
        EXPECT_EQ(r.h, c.image.h) << c.what;
    }
}

TEST(Debug_Viewer_Controls, BracketsSitInTheFourCornersAQuarterOfTheShorterSideLong) {
    const std::vector<kui::Rect> b = cm::debug_viewer_brackets({100, 200, 400, 80}, 2);
    ASSERT_EQ(b.size(), 8u);
    for (const kui::Rect& r : b) {
        EXPECT_TRUE((r.w == 20 && r.h == 2) || (r.w == 2 && r.h == 20)) << r.x << "," << r.y;
        EXPECT_TRUE(r.x == 100 || r.x + r.w == 500) << r.x;
        EXPECT_TRUE(r.y == 200 || r.y + r.h == 280) << r.y;
    }
}

// The viewer's start: Velocity across X at its middle, and the per-texture
// colour mappings that differ from range 0..1, scale 1, channels R G B.
TEST(Debug_Viewer_Controls, EachTextureStartsWithItsOwnColourMapping) {
    const cm::Volume_Viewer v = cm::make_volume_viewer();
    EXPECT_EQ(v.texture, TN::Velocity);
    EXPECT_EQ(v.slice_direction, 0);
    EXPECT_EQ(v.slice, 0.5);
    EXPECT_TRUE(v.show_nan && v.show_inf && !v.show_clipped && !v.log_colors && v.scale_to_fit);
    EXPECT_EQ(v.voxel, (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_EQ(v.clipped_color, (std::array<double, 3>{1, 1, 0}));
    EXPECT_EQ(v.nan_color, (std::array<double, 3>{1, 0, 1}));
    struct Case {
        TN texture;
        double lo, hi, scale;
        std::array<int32_t, 3> swizzle;
    };
    const Case cases[] = {
        {TN::Advection, 0, 1, 1, {0, 1, 2}},
        {TN::Shadow, 0, 1, 3, {0, 1, 2}},
        {TN::Collision0, 0.254, 0.255, 1000, {0, 1, 2}},
        {TN::Collision4, 0.254, 0.255, 1000, {0, 1, 2}},
        {TN::Velocity, -1, 1, 1, {0, 1, 2}},
        {TN::Divergence, -1, 1, 1, {0, 0, 0}},
        {TN::Pressure, -1, 1, 0.1, {0, 0, 0}},
        {TN::External, 0, 1, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        const size_t t = size_t(c.texture);
        EXPECT_EQ(v.min_range[t], c.lo) << t;
        EXPECT_EQ(v.max_range[t], c.hi) << t;
        EXPECT_EQ(v.scale[t], c.scale) << t;
        EXPECT_EQ(v.swizzles[t], c.swizzle) << t;
    }
}

// The slice image's texels, the layer it shows and where a locked voxel puts the slice.
TEST(Debug_Viewer_Controls, TheSliceFollowsItsAxisAndALockedVoxel) {
    const std::array<uint32_t, 3> size{128, 64, 32};
    EXPECT_EQ(cm::debug_viewer_slice_size(0, size), (std::array<int32_t, 2>{64, 32}));
    EXPECT_EQ(cm::debug_viewer_slice_size(1, size), (std::array<int32_t, 2>{128, 32}));
    EXPECT_EQ(cm::debug_viewer_slice_size(2, size), (std::array<int32_t, 2>{128, 64}));
    EXPECT_EQ(cm::debug_viewer_sliced_layer(0.5, 1, size), "32 + 0.000000");
    EXPECT_EQ(cm::debug_viewer_sliced_layer(0.3, 0, size), "38 + 0.400000");
    EXPECT_EQ(cm::debug_viewer_sliced_layer(1.0, 2, size), "32 + 0.000000");
    EXPECT_DOUBLE_EQ(cm::debug_viewer_locked_slice({5, 10, 3}, 2, size), 3.5 / 32);
    EXPECT_DOUBLE_EQ(cm::debug_viewer_locked_slice({5, 10, 3}, 1, size), 10.5 / 64);
}

}  // namespace
