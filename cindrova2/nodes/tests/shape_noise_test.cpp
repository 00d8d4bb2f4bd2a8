// Shape: Noise: every parameter, then its preview.
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, NoiseListsEveryParameterThenItsPreview) {
    auto* n = add<nodes::Node_Shape_Noise>();
    const Rows expected = {"shape_active", "scale",     "seed", "octaves",         "lacunarity",
                           "gain",         "amplitude", "bias", "animation_speed", "#noise_preview"};
    EXPECT_EQ(listing(&n->node, ""), expected);
    EXPECT_EQ(listing(&n->node, "Main"), expected);
}

}  // namespace
}  // namespace nodes_test
