// Ground: its listing by material.
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Ground_Style;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, GroundDescriptorsAndRecordKeepTheirOwnOrders) {
    auto* ground = add<nodes::Node_Ground>();
    EXPECT_EQ(descriptor_keys(&ground->node),
              (Rows{"ground_style", "ground_distance", "ground_scale", "ground_lit_radius", "ground_shadow",
                    "ground_primary", "ground_secondary"}));
    auto offset = [](std::string_view field) {
        return base::find_field(base::type_of<nodes::Node_Ground>(), field)->offset;
    };
    EXPECT_LT(offset("ground_distance"), offset("ground_lit_radius"));
    EXPECT_LT(offset("ground_lit_radius"), offset("ground_shadow"));
    EXPECT_LT(offset("ground_shadow"), offset("ground_scale"));
}

TEST_F(Scene_Kinds, GroundListsTheKeysOfItsMaterial) {
    auto* ground = add<nodes::Node_Ground>();
    EXPECT_EQ(ground->ground_style, Ground_Style::Grid);
    EXPECT_EQ(ground->ground_lit_radius, 50000);
    EXPECT_EQ(ground->ground_scale, 0.5);
    const Rows lit = {"ground_style", "ground_distance", "ground_lit_radius", "ground_shadow"};
    const std::pair<Ground_Style, Rows> cases[] = {
        {Ground_Style::None, {}},
        {Ground_Style::Grid, {"ground_scale"}},
        {Ground_Style::Checkerboard, {"ground_scale", "ground_primary", "ground_secondary"}},
        {Ground_Style::Noise, {"ground_scale", "ground_primary", "ground_secondary"}},
        {Ground_Style::Uniform_Color, {"ground_primary"}},
    };
    for (const auto& [style, keys] : cases) {
        ground->ground_style = style;
        Rows expected = {"ground_style"};
        if (style != Ground_Style::None) {
            expected = lit;
            expected.insert(expected.end(), keys.begin(), keys.end());
        }
        EXPECT_EQ(listing(&ground->node, "whatever"), expected) << int(style);
    }
}

}  // namespace
}  // namespace nodes_test
