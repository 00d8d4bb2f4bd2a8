// Shape: Blend, Shape: Modifier and Shape: Noise listings.
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Blend_Type;
using cindrova_simulator::Modifier_Type;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, BlendListsTheKeysOfItsOperator) {
    auto* b = add<nodes::Node_Shape_Blend>();
    EXPECT_EQ(b->type, Blend_Type::Smooth_Intersection);
    const std::pair<Blend_Type, Rows> cases[] = {
        {Blend_Type::Union, {}},
        {Blend_Type::Smooth_Union, {"smoothness"}},
        {Blend_Type::Subtraction, {"bias"}},
        {Blend_Type::Smooth_Subtraction, {"smoothness", "bias"}},
        {Blend_Type::Intersection, {}},
        {Blend_Type::Smooth_Intersection, {"smoothness"}},
        {Blend_Type::Add, {"range", "bias", "amplitude"}},
        {Blend_Type::Morph, {"weight"}},
    };
    for (const auto& [type, keys] : cases) {
        b->type = type;
        Rows expected = {"shape_active", "type"};
        expected.insert(expected.end(), keys.begin(), keys.end());
        EXPECT_EQ(listing(&b->node, "any"), expected) << int(type);
    }
}

TEST_F(Scene_Kinds, ModifierListsTheKeysOfItsType) {
    auto* m = add<nodes::Node_Shape_Modifier>();
    EXPECT_EQ(m->shell_alignment, cindrova_simulator::Shell_Alignment_Mode::Centered);
    const std::pair<Modifier_Type, Rows> cases[] = {
        {Modifier_Type::Rounding, {"thickness"}},
        {Modifier_Type::Golf_Ball, {"frequency", "amplitude"}},
        {Modifier_Type::Invert, {"offset"}},
        {Modifier_Type::Shell, {"shell_alignment", "shell_thickness"}},
    };
    for (const auto& [type, keys] : cases) {
        m->type = type;
        Rows expected = {"shape_active", "type"};
        expected.insert(expected.end(), keys.begin(), keys.end());
        EXPECT_EQ(listing(&m->node, ""), expected) << int(type);
    }
}

TEST_F(Scene_Kinds, NoiseListsEveryParameterThenItsPreview) {
    auto* n = add<nodes::Node_Shape_Noise>();
    const Rows expected = {"shape_active", "scale",     "seed", "octaves",         "lacunarity",
                           "gain",         "amplitude", "bias", "animation_speed", "#noise_preview"};
    EXPECT_EQ(listing(&n->node, ""), expected);
    EXPECT_EQ(listing(&n->node, "Main"), expected);
}

}  // namespace
}  // namespace nodes_test
