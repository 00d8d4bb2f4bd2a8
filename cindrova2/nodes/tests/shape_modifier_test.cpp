// Shape: Modifier: its listing by type.
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Modifier_Type;
using Rows = std::vector<std::string>;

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

}  // namespace
}  // namespace nodes_test
