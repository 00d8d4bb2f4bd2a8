// The light kinds: listings and the conversion between angles and positions.
#include <cmath>

#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/tests/scene_test.h"
#include "graph/parameter.h"

namespace nodes_test {
namespace {

using nodes::Dir_Light_Definition_Type;
using nodes::Node_Light_Directional;
using nodes::Node_Light_Spot;
using nodes::Spot_Light_Definition_Type;
using Rows = std::vector<std::string>;
using V3 = std::array<double, 3>;

void expect_near(const V3& a, const V3& b) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

TEST_F(Scene_Kinds, DirectionalAndSpotListsFollowTheDefinition) {
    auto* sun = add<Node_Light_Directional>();
    // The internal definition has no label in the table; registration makes one from the key.
    EXPECT_EQ(graph::get_parameter_label(&sun->node, parameter_id(&sun->node, "light_dir_definition_prev")),
              "Light Dir Definition Prev");
    EXPECT_EQ(listing(&sun->node, "ignored"),
              (Rows{"active", "light_dir_definition", "light_azimuth", "light_elevation", "light_intensity",
                    "light_color", "light_inherit_sun"}));
    sun->light_dir_definition = Dir_Light_Definition_Type::Positions;
    EXPECT_EQ(listing(&sun->node, ""),
              (Rows{"active", "light_dir_definition", "light_source_position", "light_target_position",
                    "light_intensity", "light_color", "light_inherit_sun"}));
    auto* spot = add<Node_Light_Spot>();
    const Rows tail = {"light_intensity", "light_color", "light_cone_angle", "light_penumbra_angle", "light_bulb_size"};
    Rows angles = {"active", "light_position", "light_dir_definition", "light_azimuth", "light_elevation"};
    angles.insert(angles.end(), tail.begin(), tail.end());
    EXPECT_EQ(listing(&spot->node, ""), angles);
    spot->light_dir_definition = Spot_Light_Definition_Type::Positions;
    Rows positions = {"active", "light_position", "light_dir_definition", "light_target_position"};
    positions.insert(positions.end(), tail.begin(), tail.end());
    EXPECT_EQ(listing(&spot->node, ""), positions);
}

TEST_F(Scene_Kinds, PointAndAmbientListEveryParameter) {
    auto* point = add<nodes::Node_Light_Point>();
    EXPECT_EQ(point->light_position, (V3{0, 0, 5}));
    EXPECT_EQ(listing(&point->node, ""),
              (Rows{"active", "light_position", "light_intensity", "light_color", "light_bulb_size"}));
    auto* ambient = add<nodes::Node_Light_Ambient>();
    EXPECT_EQ(ambient->ambient_position, (V3{0, 0, -2.5}));
    EXPECT_EQ(ambient->ambient_occlusion_color[0], 0.35);
    EXPECT_EQ(listing(&ambient->node, ""),
              (Rows{"active", "ambient_light_intensity", "ambient_color", "ambient_occlusion_color",
                    "ambient_shadowing", "ambient_inherit_sky", "ambient_position"}));
}

// One switch of the definition and what it leaves.
struct Switch_Case {
    const char* name;
    Dir_Light_Definition_Type to;
    double azimuth, elevation;
    V3 source, target;
    // Expected after the update.
    double out_azimuth, out_elevation;
    V3 out_target;
};

TEST_F(Scene_Kinds, DirectionConversionRunsOncePerSwitch) {
    const Switch_Case cases[] = {
        // Source and target together: the target goes 10 m away along -(sin a cos e, cos a cos e, sin e).
        {"to positions, coincident",
         Dir_Light_Definition_Type::Positions,
         0,
         0,
         {1, 2, 3},
         {1, 2, 3},
         0,
         0,
         {1, -8, 3}},
        // The distance is kept: 5 stays 5.
        {"to positions, keeps distance",
         Dir_Light_Definition_Type::Positions,
         90,
         0,
         {0, 0, 0},
         {0, 0, 5},
         90,
         0,
         {-5, 0, 0}},
        {"to positions, straight down",
         Dir_Light_Definition_Type::Positions,
         30,
         90,
         {0, 0, 0},
         {3, 4, 0},
         30,
         90,
         {0, 0, -5}},
        // The azimuth is not wrapped into the slider range.
        {"to angles",
         Dir_Light_Definition_Type::Angles,
         0,
         0,
         {0, 0, 0},
         {-1, 0.5, -2},
         -243.43494882292202,
         60.79406775260058,
         {-1, 0.5, -2}},
    };
    for (const Switch_Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* sun = add<Node_Light_Directional>();
        sun->light_dir_definition_prev = c.to == Dir_Light_Definition_Type::Angles
                                             ? Dir_Light_Definition_Type::Positions
                                             : Dir_Light_Definition_Type::Angles;
        sun->light_dir_definition = c.to;
        sun->light_azimuth = c.azimuth;
        sun->light_elevation = c.elevation;
        sun->light_source_position = c.source;
        sun->light_target_position = c.target;
        sun->active_part = 3;
        sun->node.vtable->update(&sun->node);
        EXPECT_NEAR(sun->light_azimuth, c.out_azimuth, 1e-9);
        EXPECT_NEAR(sun->light_elevation, c.out_elevation, 1e-9);
        expect_near(sun->light_target_position, c.out_target);
        expect_near(sun->light_source_position, c.source);
        EXPECT_EQ(sun->light_dir_definition_prev, c.to);
        EXPECT_EQ(sun->active_part, 0);
        // No further switch: editing the angles moves nothing.
        sun->light_azimuth += 10;
        sun->active_part = 2;
        const V3 target = sun->light_target_position;
        sun->node.vtable->update(&sun->node);
        EXPECT_EQ(sun->light_target_position, target);
        EXPECT_EQ(sun->active_part, 2);
    }
}

TEST_F(Scene_Kinds, SpotConvertsFromItsOwnPosition) {
    auto* spot = add<Node_Light_Spot>();
    spot->light_position = {1, 2, 3};
    spot->light_target_position = {1, 2, 3};
    spot->light_azimuth = 0;
    spot->light_elevation = 0;
    spot->light_dir_definition = Spot_Light_Definition_Type::Positions;
    spot->node.vtable->update(&spot->node);
    expect_near(spot->light_target_position, {1, -8, 3});
    spot->light_target_position = {0, 2.5, 1};  // (-1, 0.5, -2) from the source
    spot->light_dir_definition = Spot_Light_Definition_Type::Angles;
    spot->node.vtable->update(&spot->node);
    EXPECT_NEAR(spot->light_azimuth, -243.4349, 5e-5);
    EXPECT_NEAR(spot->light_elevation, 60.7941, 5e-5);
}

}  // namespace
}  // namespace nodes_test
