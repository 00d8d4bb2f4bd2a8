// Skybox: its listing by style.
#include "cindrova2/nodes/node_skybox.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Background_Style;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, SkyboxListsTheKeysOfItsStyle) {
    auto* sky = add<nodes::Node_Skybox>();
    EXPECT_EQ(sky->background_style, Background_Style::Atmosphere);
    EXPECT_EQ(sky->background_secondary_color[2], 0.8);
    const std::pair<Background_Style, Rows> cases[] = {
        {Background_Style::None, {"background_style"}},
        {Background_Style::Uniform_Color, {"background_style", "background_color", "background_intensity"}},
        {Background_Style::Atmosphere,
         {"background_style", "background_atm_color", "background_intensity", "background_atm_MIE",
          "background_atm_RAYLEIGH"}},
        {Background_Style::Shade,
         {"background_style", "background_color", "background_secondary_color", "background_intensity",
          "background_shade_min", "background_shade_max"}},
    };
    for (const auto& [style, expected] : cases) {
        sky->background_style = style;
        EXPECT_EQ(listing(&sky->node, ""), expected) << int(style);
    }
}

}  // namespace
}  // namespace nodes_test
