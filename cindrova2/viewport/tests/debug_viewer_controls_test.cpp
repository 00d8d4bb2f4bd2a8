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

}  // namespace
