// Shape: Particles: its tabs and its life curves stored as metadata.
#include <cstring>

#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Particles_Initial_Position_Type;
using cindrova_simulator::Particles_Initial_Speed_Type;
using cindrova_simulator::Particles_Spawn_Type;
using nodes::Node_Shape_Particles;
using Rows = std::vector<std::string>;
using Bytes = std::vector<graph::u8>;

const char* const entry_names[10] = {
    "size_scale_life_key_positions",   "size_scale_life_key_values",         "advection_scale_life_key_positions",
    "advection_scale_life_key_values", "tightness_scale_life_key_positions", "tightness_scale_life_key_values",
    "drag_scale_life_key_positions",   "drag_scale_life_key_values",         "chaos_scale_life_key_positions",
    "chaos_scale_life_key_values",
};

Bytes bytes_of(std::vector<double> values) {
    Bytes b(values.size() * 8);
    std::memcpy(b.data(), values.data(), b.size());
    return b;
}

TEST_F(Scene_Kinds, ParticlesEmissionAndShapeTabs) {
    auto* p = add<Node_Shape_Particles>();
    EXPECT_EQ(p->seed, 100);
    EXPECT_EQ(p->min_speed, (std::array<double, 3>{-3, -3, 8}));
    EXPECT_EQ(p->size_scale_life_interpolation, curve::Curve_Interpolation::Linear);
    EXPECT_EQ(listing(&p->node, "Main"), (Rows{"shape_active", "seed"}));
    EXPECT_EQ(listing(&p->node, "Emission"),
              (Rows{"emission", "spawn_type", "burst_size", "initial_pos_type", "life_range"}));
    p->spawn_type = Particles_Spawn_Type::Continuous;
    EXPECT_EQ(listing(&p->node, "Emission"),
              (Rows{"emission", "spawn_type", "spawn_rate", "initial_pos_type", "life_range"}));
    p->spawn_type = Particles_Spawn_Type::Multi_Burst;
    p->initial_pos_type = Particles_Initial_Position_Type::Sphere;
    EXPECT_EQ(listing(&p->node, "Emission"), (Rows{"emission", "spawn_type", "burst_size", "time_between_bursts",
                                                   "initial_pos_type", "pos_radius", "pos_surface", "life_range"}));
    EXPECT_EQ(listing(&p->node, "Shape"),
              (Rows{"capsules", "capsules_stretching", "size_range", "size_scale_by_life"}));
    p->size_scale_by_life = true;
    EXPECT_EQ(listing(&p->node, "Shape"), (Rows{"capsules", "capsules_stretching", "size_range", "size_scale_by_life",
                                                "size_scale_life_interpolation", "#size_scale_life"}));
    EXPECT_EQ(listing(&p->node, "Collisions").size(), 15u);
    EXPECT_EQ(listing(&p->node, "Transform"), (Rows{"parent_control", "position", "rotation"}));
    p->parent_control = true;
    p->position = {1, 2, 3};
    p->node.vtable->update(&p->node);
    ASSERT_NE(p->control_pin, nullptr);
    EXPECT_EQ(p->control_pin->base.info->label, "Import control");
    EXPECT_EQ(p->transform.position, p->position);
    EXPECT_EQ(listing(&p->node, "Transform").size(), 8u);
    EXPECT_TRUE(listing(&p->node, "Other").empty());
}

TEST_F(Scene_Kinds, ParticlesMotionTabShowsTheCurvesSwitchedOn) {
    auto* p = add<Node_Shape_Particles>();
    const Rows all_off = {"initial_speed_type",
                          "min_speed",
                          "max_speed",
                          "extreme_speed",
                          "speed_scale",
                          "dragging_pc_range",
                          "drag_scale_by_life",
                          "force_pc",
                          "gravity",
                          "min_init_rotation_speed",
                          "max_init_rotation_speed",
                          "advection",
                          "advection_scale_by_life",
                          "tightness",
                          "tightness_scale_by_life",
                          "chaos_range",
                          "chaos_scale_by_life"};
    EXPECT_EQ(listing(&p->node, "Motion"), all_off);
    p->initial_speed_type = Particles_Initial_Speed_Type::Velocity_Cone;
    p->drag_scale_by_life = p->chaos_scale_by_life = true;
    const Rows rows = listing(&p->node, "Motion");
    const Rows expected = {"initial_speed_type",
                           "cone_direction",
                           "cone_spread",
                           "emit_min",
                           "emit_max",
                           "speed_scale",
                           "dragging_pc_range",
                           "drag_scale_by_life",
                           "drag_scale_life_interpolation",
                           "#drag_scale_life",
                           "force_pc",
                           "gravity",
                           "min_init_rotation_speed",
                           "max_init_rotation_speed",
                           "advection",
                           "advection_scale_by_life",
                           "tightness",
                           "tightness_scale_by_life",
                           "chaos_range",
                           "chaos_scale_by_life",
                           "chaos_scale_life_interpolation",
                           "#chaos_scale_life"};
    EXPECT_EQ(rows, expected);
    p->initial_speed_type = Particles_Initial_Speed_Type::Velocity_From_Position;
    EXPECT_EQ(listing(&p->node, "Motion")[1], "emit_min");
}

TEST_F(Scene_Kinds, ParticlesCurveKeysRoundTripByteForByte) {
    auto* p = add<Node_Shape_Particles>();
    // No keys: ten empty byte strings, read back as ten empty arrays.
    std::vector<graph::Metadata_Entry> entries = write_metadata(&p->node);
    ASSERT_EQ(entries.size(), 10u);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(entries[i].key, entry_names[i]);
        ASSERT_TRUE(std::holds_alternative<Bytes>(entries[i].value));
        EXPECT_TRUE(std::get<Bytes>(entries[i].value).empty());
    }
    p->drag_scale_life_key_positions = {9};
    p->drag_scale_life_key_values = {9};
    read_metadata(&p->node, entries);
    EXPECT_TRUE(p->drag_scale_life_key_positions.empty());
    EXPECT_TRUE(p->drag_scale_life_key_values.empty());

    // Keys with values whose bytes must survive exactly (a negative zero, a NaN payload, a denormal).
    double nan_payload;
    const uint64_t bits = 0x7ff8000000001234ull;
    std::memcpy(&nan_payload, &bits, 8);
    p->size_scale_life_key_positions = {0, 0.25, 1};
    p->size_scale_life_key_values = {-0.0, nan_payload, 4.9e-324};
    p->chaos_scale_life_key_positions = {0.5};
    p->chaos_scale_life_key_values = {2};
    entries = write_metadata(&p->node);
    EXPECT_EQ(std::get<Bytes>(entries[1].value), bytes_of({-0.0, nan_payload, 4.9e-324}));
    auto* copy = add<Node_Shape_Particles>();
    read_metadata(&copy->node, entries);
    const std::vector<graph::Metadata_Entry> again = write_metadata(&copy->node);
    ASSERT_EQ(again.size(), entries.size());
    for (size_t i = 0; i < entries.size(); i++) EXPECT_EQ(again[i].value, entries[i].value) << entry_names[i];
}

TEST_F(Scene_Kinds, ParticlesReadSkipsWhatItDoesNotKnow) {
    auto* p = add<Node_Shape_Particles>();
    p->advection_scale_life_key_positions = {0.1, 0.2};
    p->advection_scale_life_key_values = {1, 2};
    Bytes twenty = bytes_of({0.5, 0.75});
    twenty.resize(20, 0xff);  // 20 bytes: two keys and a partial third
    read_metadata(&p->node, {
                                {"size_scale_life_key_positions", twenty},
                                {"size_scale_life_key_values", bytes_of({3, 4})},
                                {"tightness_scale_life_key_positions", std::string("not bytes")},
                                {"Tightness_scale_life_key_values", bytes_of({1})},
                                {"unknown", bytes_of({1})},
                            });
    EXPECT_EQ(p->size_scale_life_key_positions, (std::vector<double>{0.5, 0.75}));
    EXPECT_EQ(p->size_scale_life_key_values, (std::vector<double>{3, 4}));
    EXPECT_TRUE(p->tightness_scale_life_key_positions.empty());
    EXPECT_TRUE(p->tightness_scale_life_key_values.empty());
    // Without entries an array keeps what it held.
    EXPECT_EQ(p->advection_scale_life_key_positions, (std::vector<double>{0.1, 0.2}));
    EXPECT_EQ(p->advection_scale_life_key_values, (std::vector<double>{1, 2}));
}

TEST_F(Scene_Kinds, ParticlesCurveKeysOfUnequalLengthKeepTheCommonLength) {
    auto* p = add<Node_Shape_Particles>();
    p->drag_scale_life_key_values = {7, 8};
    read_metadata(&p->node, {
                                {"size_scale_life_key_positions", bytes_of({0, 0.5, 1})},
                                {"size_scale_life_key_values", bytes_of({1})},
                                {"chaos_scale_life_key_values", bytes_of({1, 2, 3})},
                                {"drag_scale_life_key_positions", bytes_of({0, 0.5, 1})},
                            });
    EXPECT_EQ(p->size_scale_life_key_positions, (std::vector<double>{0}));
    EXPECT_EQ(p->size_scale_life_key_values, (std::vector<double>{1}));
    EXPECT_TRUE(p->chaos_scale_life_key_positions.empty());
    EXPECT_TRUE(p->chaos_scale_life_key_values.empty());
    // Keys kept from before count as well.
    EXPECT_EQ(p->drag_scale_life_key_positions, (std::vector<double>{0, 0.5}));
    EXPECT_EQ(p->drag_scale_life_key_values, (std::vector<double>{7, 8}));
}

}  // namespace
}  // namespace nodes_test
