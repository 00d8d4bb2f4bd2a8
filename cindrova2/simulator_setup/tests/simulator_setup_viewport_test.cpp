// The preferences' viewport quality as the set-up reads it. This file sees
// the preference record only (the project settings hold a record of the same
// name), so the driver's tests set the preference through it.
#include <gtest/gtest.h>

#include "cindrova2/app/app.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"

namespace cindrova2_test_access {
void set_viewport_lighting_quality(int64_t quality) { cindrova2::app().render_quality.lighting_quality = quality; }
}  // namespace cindrova2_test_access

TEST(Setup_Viewport, QualityFollowsThePreferences) {
    auto& q = cindrova2::app().render_quality;
    const auto saved = q;
    q.lighting_quality = 2;
    q.checkerboard_rendering = true;
    q.disable_checkerboard_part = false;
    cindrova2::Viewport_Quality v = cindrova2::viewport_render_quality();
    EXPECT_EQ(v.lighting_quality, 2);
    EXPECT_TRUE(v.checkerboard_rendering);
    EXPECT_FALSE(v.disable_checkerboard_part);
    q = saved;
}
