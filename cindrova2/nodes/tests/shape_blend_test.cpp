// Shape: Blend: its listing by operator.
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Blend_Type;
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

}  // namespace
}  // namespace nodes_test
