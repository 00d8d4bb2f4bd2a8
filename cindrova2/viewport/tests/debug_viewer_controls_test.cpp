// The Debug tab's texture list: its labels and stepping through it both ways.
#include <gtest/gtest.h>

#include "cindrova2/viewport/viewport.h"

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

}  // namespace
