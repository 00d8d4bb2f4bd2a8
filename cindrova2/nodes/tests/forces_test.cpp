// The six force node kinds: tables, tab listings, transform update and the
// vector field's data.
#include <cstring>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "graph/queries.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Falloff_Type;
using cindrova_simulator::Vector_Grid_Vis_Mode;
using cindrova_simulator::Vorticles_Orientation_Type;
using cindrova_simulator::Vorticles_Position_Type;
using namespace nodes;
using S = std::vector<std::string>;

struct Forces : Kind_Fixture {
    void SetUp() override {
        Kind_Fixture::SetUp();
        for (Register r : {register_node_force_point, register_node_force_line, register_node_force_toroidal,
                           register_node_force_vorticles, register_node_force_noise, register_node_force_vector_field})
            add(r);
    }
};

TEST_F(Forces, KindInformation) {
    const struct {
        graph::Node* node;
        const char* label;
        graph::i64 count;
        graph::i64 max_instances;
        S tabs;
        size_t inputs;
        const char* output_description;
    } cases[] = {
        {&make<Node_Force_Point>()->node, "Force: Point", 43, 0, {"General", "Transform", "Chaos", "Masking", "Visual"}, 1,
         "Represents force data."},
        {&make<Node_Force_Line>()->node, "Force: Line", 49, 0, {"General", "Transform", "Chaos", "Masking", "Visual"}, 1,
         "Represents force data."},
        {&make<Node_Force_Toroidal>()->node, "Force: Toroidal", 48, 0,
         {"General", "Transform", "Chaos", "Masking", "Visual"}, 1, "Represents force data."},
        {&make<Node_Force_Vorticles>()->node, "Force: Vorticles", 56, 1,
         {"Main", "Transform", "Position", "Orientation", "Life", "Force", "Size", "Visual"}, 0,
         "Represents force data."},
        {&make<Node_Force_Noise>()->node, "Force: Noise", 42, 0, {"General", "Transform", "Masking", "Visual"}, 1,
         "Represents force data."},
        {&make<Node_Force_Vector_Field>()->node, "Force: Vector Field", 43, 1,
         {"Asset", "Transform", "Chaos", "Masking", "Info", "Visual"}, 1, "Represents vector field data."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.node->info->label, c.label);
        EXPECT_EQ(c.node->info->parameter_count, c.count);
        EXPECT_EQ(c.node->info->max_instances, c.max_instances);
        EXPECT_TRUE(c.node->info->toggleable);
        EXPECT_EQ(tabs(c.node), c.tabs);
        ASSERT_EQ(c.node->inputs.size(), c.inputs);
        if (c.inputs) {
            EXPECT_EQ(c.node->inputs[0]->base.info->label, "Mask Shapes");
        }
        ASSERT_EQ(c.node->outputs.size(), 1u);
        EXPECT_EQ(c.node->outputs[0]->base.info->label, "Force");
        EXPECT_EQ(c.node->outputs[0]->base.info->description, c.output_description);
        for (const std::string& tab : c.tabs) expect_keys_known(c.node, listing(c.node, tab));
        // No tab lists the arrows-per-voxel count, even with the gizmo shown.
        *static_cast<bool*>(graph::get_parameter_pointer(c.node, c.node->info->parameter_name_map.at("visual_enable"))) =
            true;
        for (const std::string& tab : c.tabs) {
            S rows = listing(c.node, tab);
            EXPECT_EQ(std::find(rows.begin(), rows.end(), "visual_voxels_per_arrow"), rows.end()) << tab;
        }
        EXPECT_TRUE(listing(c.node, "general").empty());
        EXPECT_TRUE(listing(c.node, "").empty());
    }
    EXPECT_EQ(descriptor_keys(cases[0].node).front(), "chaos_scale");
    EXPECT_EQ(descriptor_keys(cases[3].node)[41], "visual_enable");
    EXPECT_EQ(descriptor_keys(cases[5].node)[4], "filename");
}

TEST_F(Forces, SharedRowsAreEqualInEveryKind) {
    const char* shared[] = {"force_active", "tether_shape", "mode", "show_mask", "divergence_rate", "falloff_type",
                            "falloff_inverse", "falloff_percent", "falloff_distance", "falloff_start",
                            "falloff_exponent", "chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed",
                            "weighting_velocity", "weighting_temperature", "weighting_smoke", "weighting_constant",
                            "temperature_range", "smoke_range", "visual_mode", "visual_arrow_type",
                            "visual_voxels_per_arrow", "visual_density", "visual_min_size", "visual_size",
                            "visual_offset_x", "visual_offset_y", "visual_offset_z", "visual_heatmap", "visual_axis",
                            "visual_arrow_color", "visual_arrow_thiccness", "visual_limit", "visual_enable",
                            "parent_control", "position_offset", "position_inherit", "rotation_inherit",
                            "scale_inherit"};
    std::vector<graph::Node*> kinds = {&make<Node_Force_Point>()->node,    &make<Node_Force_Line>()->node,
                                       &make<Node_Force_Toroidal>()->node, &make<Node_Force_Vorticles>()->node,
                                       &make<Node_Force_Noise>()->node,    &make<Node_Force_Vector_Field>()->node};
    for (const char* key : shared) {
        const graph::Parameter_Info* first = nullptr;
        int found = 0;
        for (graph::Node* n : kinds) {
            auto at = n->info->parameter_name_map.find(key);
            if (at == n->info->parameter_name_map.end()) continue;
            const graph::Parameter_Info* p = graph::get_kind_parameter_info(n->info, at->second);
            found++;
            if (!first) {
                first = p;
                continue;
            }
            SCOPED_TRACE(std::string(key) + " in " + std::string(n->info->label));
            EXPECT_EQ(p->label, first->label);
            EXPECT_EQ(p->unit, first->unit);
            EXPECT_EQ(p->min, first->min);
            EXPECT_EQ(p->max, first->max);
            EXPECT_EQ(p->bounds_clamp, first->bounds_clamp);
            EXPECT_EQ(p->default_value.type, first->default_value.type);
            EXPECT_EQ(std::memcmp(p->default_value.bytes, first->default_value.bytes, sizeof p->default_value.bytes), 0);
        }
        EXPECT_GE(found, 2) << key;
    }
}

TEST_F(Forces, Defaults) {
    auto* point = make<Node_Force_Point>();
    EXPECT_TRUE(point->force_active);
    EXPECT_EQ(point->mode, Volume_Particle_Mode::Volume_And_Particles);
    EXPECT_EQ(point->falloff_distance, 5);
    EXPECT_EQ(point->falloff_exponent, 2.5);
    EXPECT_EQ(point->chaos_seed, 1);
    EXPECT_EQ(point->weighting_constant, 100);
    EXPECT_EQ(point->smoke_range[1], 300);
    EXPECT_EQ(point->visual_arrow_color, cindrova_simulator::Vector_Grid_Vis_Arrow_Color::RGB);
    EXPECT_TRUE(point->visual_limit);
    EXPECT_EQ(make<Node_Force_Line>()->push_strength, 1);
    EXPECT_EQ(make<Node_Force_Toroidal>()->radius, 5);
    auto* vorticles = make<Node_Force_Vorticles>();
    EXPECT_EQ(vorticles->vorticles_count, 50);
    EXPECT_EQ(vorticles->vorticles_orientation_const, (std::array<double, 3>{0, 0, 1}));
    EXPECT_TRUE(make<Node_Force_Noise>()->curl_noise);
    auto* field = make<Node_Force_Vector_Field>();
    EXPECT_EQ(field->strength, 100);
    EXPECT_EQ(field->num[0], 1);
    EXPECT_TRUE(field->filename.empty());
}

TEST_F(Forces, GeneralTabAndFalloffRows) {
    auto* line = make<Node_Force_Line>();
    S general = listing(&line->node, "General");
    EXPECT_EQ(general, (S{"force_active", "tether_shape", "show_mask", "mode", "push_strength", "twist_strength",
                          "repel_strength", "divergence_rate", "falloff_type"}));
    line->falloff_type = Falloff_Type::Custom;
    line->use_segment = true;
    EXPECT_EQ(listing(&line->node, "General").size(), 16u);
    line->use_segment = false;
    EXPECT_EQ(listing(&line->node, "General").size(), 15u);

    auto* point = make<Node_Force_Point>();
    point->falloff_type = Falloff_Type::Linear;
    EXPECT_EQ(listing(&point->node, "General"),
              (S{"force_active", "tether_shape", "show_mask", "mode", "repel_strength", "divergence_rate",
                 "falloff_type", "falloff_inverse", "falloff_percent", "falloff_distance", "falloff_start"}));

    auto* torus = make<Node_Force_Toroidal>();
    torus->falloff_type = Falloff_Type::Quadratic;
    S t = listing(&torus->node, "General");
    EXPECT_EQ(t.size(), 14u);
    EXPECT_EQ(t[7], "radius");
    EXPECT_EQ(std::find(t.begin(), t.end(), "use_segment"), t.end());

    EXPECT_EQ(listing(&point->node, "Chaos"), (S{"chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed"}));
    EXPECT_EQ(listing(&point->node, "Masking"), (S{"weighting_constant", "weighting_velocity", "weighting_temperature",
                                                   "weighting_smoke", "smoke_range", "temperature_range"}));
}

TEST_F(Forces, VisualRowsForEveryKind) {
    const S three_d = {"visual_enable", "visual_mode", "visual_arrow_type", "visual_density", "visual_min_size",
                       "visual_size", "visual_arrow_color", "visual_arrow_thiccness", "visual_limit"};
    const S two_d = {"visual_enable", "visual_mode", "visual_density", "visual_axis", "visual_offset_x",
                     "visual_offset_y", "visual_offset_z", "visual_size", "visual_min_size", "visual_heatmap",
                     "visual_limit"};
    auto check = [&](auto* f) {
        SCOPED_TRACE(f->node.info->label);
        EXPECT_EQ(listing(&f->node, "Visual"), S{"visual_enable"});
        f->visual_enable = true;
        EXPECT_EQ(listing(&f->node, "Visual"), three_d);
        f->visual_mode = Vector_Grid_Vis_Mode::_2D_Grid;
        EXPECT_EQ(listing(&f->node, "Visual"), two_d);
        expect_keys_known(&f->node, two_d);
        expect_keys_known(&f->node, three_d);
    };
    check(make<Node_Force_Point>());
    check(make<Node_Force_Line>());
    check(make<Node_Force_Toroidal>());
    check(make<Node_Force_Vorticles>());
    check(make<Node_Force_Noise>());
    check(make<Node_Force_Vector_Field>());
}

TEST_F(Forces, VorticlesTabs) {
    auto* v = make<Node_Force_Vorticles>();
    EXPECT_EQ(listing(&v->node, "Position"),
              (S{"vorticles_spawn_position_type", "vorticles_randomize_position", "vorticles_advection"}));
    EXPECT_EQ(listing(&v->node, "Size"), (S{"vorticles_min_size", "vorticles_max_size"}));
    const struct {
        Vorticles_Position_Type type;
        S middle;
        bool spreading;
    } positions[] = {
        {Vorticles_Position_Type::Box, {"vorticles_box_size", "vorticles_surface"}, false},
        {Vorticles_Position_Type::Sphere, {"vorticles_sphere_radius", "vorticles_surface"}, false},
        {Vorticles_Position_Type::Line, {"vorticles_line_length"}, true},
        {Vorticles_Position_Type::Spiral,
         {"vorticles_spiral_radius", "vorticles_spiral_revolutions", "vorticles_spiral_height",
          "vorticles_spiral_pinching"},
         true},
    };
    for (const auto& c : positions) {
        v->vorticles_spawn_position_type = c.type;
        S expected = {"vorticles_spawn_position_type"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.insert(expected.end(), {"vorticles_randomize_position", "vorticles_advection"});
        EXPECT_EQ(listing(&v->node, "Position"), expected);
        EXPECT_EQ(listing(&v->node, "Size").size(), c.spreading ? 3u : 2u);
    }
    const S tail = {"vorticles_invert_rotation_axis", "vorticles_randomize_rotation_axis",
                    "vorticles_randomize_orientation"};
    const struct {
        Vorticles_Orientation_Type type;
        S expected;
    } orientations[] = {
        {Vorticles_Orientation_Type::Random, {"vorticles_damping", "vorticles_spawn_rotation_type"}},
        {Vorticles_Orientation_Type::Constant,
         {"vorticles_damping", "vorticles_spawn_rotation_type", "vorticles_orientation_const", tail[0], tail[1],
          tail[2]}},
        {Vorticles_Orientation_Type::ShapeAligned,
         {"vorticles_damping", "vorticles_spawn_rotation_type", "vorticles_spawn_rotation_axis", tail[0], tail[1],
          tail[2]}},
        {Vorticles_Orientation_Type::PointToCenter,
         {"vorticles_damping", "vorticles_spawn_rotation_type", "vorticles_spawn_rotation_axis", tail[0], tail[1],
          tail[2]}},
    };
    for (const auto& c : orientations) {
        v->vorticles_spawn_rotation_type = c.type;
        EXPECT_EQ(listing(&v->node, "Orientation"), c.expected);
    }
    EXPECT_EQ(listing(&v->node, "Main"),
              (S{"vorticles_active", "mode", "vorticles_view", "vorticles_seed", "vorticles_count"}));
    EXPECT_EQ(listing(&v->node, "Life"), (S{"vorticles_min_life", "vorticles_max_life"}));
    EXPECT_EQ(listing(&v->node, "Force").size(), 5u);
}

TEST_F(Forces, NoiseAndVectorFieldTabs) {
    auto* noise = make<Node_Force_Noise>();
    S general = listing(&noise->node, "General");
    ASSERT_EQ(general.size(), 14u);
    EXPECT_EQ(general.back(), "#noise_force_preview");
    EXPECT_TRUE(listing(&noise->node, "Chaos").empty());
    auto* field = make<Node_Force_Vector_Field>();
    EXPECT_EQ(listing(&field->node, "Asset"),
              (S{"#open_file", "force_active", "tether_shape", "show_mask", "mode", "strength", "size"}));
    EXPECT_EQ(listing(&field->node, "Transform"),
              (S{"parent_control", "position", "rotation", "scale"}));
    EXPECT_EQ(listing(&field->node, "Info"), S{"#vf_stats"});
}

TEST_F(Forces, TransformUpdate) {
    auto* point = make<Node_Force_Point>();
    point->position = {1, 2, 3};
    point->node.vtable->update(&point->node);
    EXPECT_EQ(point->transform.position, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(point->transform.rotation, (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(listing(&point->node, "Transform"), (S{"parent_control", "position"}));
    point->parent_control = true;
    point->node.vtable->update(&point->node);
    ASSERT_NE(point->control_pin, nullptr);
    EXPECT_EQ(point->node.inputs.size(), 2u);
    EXPECT_EQ(listing(&point->node, "Transform"),
              (S{"parent_control", "#text Position: x: 1.000 m, y: 2.000 m, z: 3.000 m", "position_inherit",
                 "rotation_inherit", "scale_inherit", "position_offset"}));

    auto* line = make<Node_Force_Line>();
    line->position = {0, 0, 2};
    line->rotation = {0, 90, 0};
    line->node.vtable->update(&line->node);
    EXPECT_EQ(line->transform.position, (std::array<double, 3>{0, 0, 2}));
    EXPECT_EQ(line->transform.rotation, (std::array<double, 3>{0, 90, 0}));
    EXPECT_EQ(listing(&line->node, "Transform"), (S{"parent_control", "position", "rotation"}));
}

TEST_F(Forces, VectorFieldMetadata) {
    auto* field = make<Node_Force_Vector_Field>();
    std::vector<graph::Metadata_Entry> entries;
    graph::Metadata_Handler handler;
    handler.entries = &entries;

    auto bytes_entry = [](size_t n) {
        std::vector<graph::u8> bytes(n);
        for (size_t i = 0; i + 4 <= n; i += 4) {
            const float v = float(i / 4 + 1);
            std::memcpy(&bytes[i], &v, 4);
        }
        return graph::Metadata_Entry{"vectors", bytes};
    };
    entries = {bytes_entry(40)};
    field->node.vtable->read_metadata(&field->node, &handler);
    ASSERT_EQ(field->vectors.size(), 2u);
    EXPECT_EQ(field->vectors[1], (Field_Vector{5, 6, 7, 8}));

    entries = {bytes_entry(8)};
    field->node.vtable->read_metadata(&field->node, &handler);
    EXPECT_TRUE(field->vectors.empty());

    entries = {bytes_entry(32), graph::Metadata_Entry{"vectors", std::string("not bytes")},
               graph::Metadata_Entry{"other", std::vector<graph::u8>(64)}};
    field->node.vtable->read_metadata(&field->node, &handler);
    EXPECT_EQ(field->vectors.size(), 2u);

    // A later entry replaces an earlier one.
    entries = {bytes_entry(16), bytes_entry(48)};
    field->node.vtable->read_metadata(&field->node, &handler);
    EXPECT_EQ(field->vectors.size(), 3u);

    // Written back byte for byte.
    std::vector<graph::Metadata_Entry> written;
    graph::Metadata_Handler out;
    out.entries = &written;
    field->node.vtable->write_metadata(&field->node, &out);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].key, "vectors");
    EXPECT_EQ(std::get<std::vector<graph::u8>>(written[0].value),
              std::get<std::vector<graph::u8>>(bytes_entry(48).value));

    // Nothing loaded: an empty byte slice, and deleting frees nothing.
    auto* empty = make<Node_Force_Vector_Field>();
    written.clear();
    empty->node.vtable->write_metadata(&empty->node, &out);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(std::get<std::vector<graph::u8>>(written[0].value).empty());
}

TEST_F(Forces, LoadedFieldHashAndMagnitude) {
    auto* field = make<Node_Force_Vector_Field>();
    set_vector_field(field, "wind.fga", {2, 1, 1}, {-1, -1, -1}, {1, 1, 1}, {{3, 4, 0, 0}, {0, 0, 1, 0}});
    EXPECT_EQ(field->filename, "wind.fga");
    EXPECT_EQ(field->num[0], 2);
    EXPECT_EQ(field->max_magnitude, 5);
    EXPECT_NE(field->vectors_hash, 0);
    const int64_t hash = field->vectors_hash;
    set_vector_field(field, "wind.fga", {2, 1, 1}, {-1, -1, -1}, {1, 1, 1}, {{3, 4, 0, 0}, {0, 0, 2, 0}});
    EXPECT_NE(field->vectors_hash, hash);
    EXPECT_TRUE(validate_node_force_vector_field(&field->node));
}

TEST_F(Forces, VectorFieldReadFromAProjectMustFillItsGrid) {
    auto* field = make<Node_Force_Vector_Field>();
    std::vector<graph::Metadata_Entry> entries = {{"vectors", std::vector<graph::u8>(16 * 6)}};
    graph::Metadata_Handler handler;
    handler.entries = &entries;
    const struct {
        std::array<double, 3> num;
        bool kept;
    } cases[] = {
        {{1, 2, 3}, true}, {{3, 2, 1}, true}, {{6, 1, 1}, true}, {{2, 2, 2}, false}, {{1, 1, 1}, false},
        {{6, 0, 1}, false}, {{-6, -1, 1}, false}, {{1.5, 4, 1}, false}, {{1e300, 1e300, 1e300}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.num));
        field->filename = "field.fga";
        for (int i = 0; i < 3; i++) field->num[i] = c.num[i];
        field->min_bounds = {-1, -2, -3};
        field->vectors_hash = 77;
        field->node.vtable->read_metadata(&field->node, &handler);
        ASSERT_EQ(field->vectors.size(), 6u);
        EXPECT_EQ(validate_node_force_vector_field(&field->node), c.kept);
        if (c.kept) {
            EXPECT_EQ(field->vectors.size(), 6u);
            EXPECT_EQ(field->filename, "field.fga");
        } else {
            EXPECT_TRUE(field->vectors.empty());
            EXPECT_TRUE(field->filename.empty());
            EXPECT_EQ(field->vectors_hash, 0);
            EXPECT_EQ(field->num[0], 1);
            EXPECT_EQ(field->min_bounds, (std::array<double, 3>{0, 0, 0}));
        }
    }
    // The per-frame update discards a mismatched field before the set-up reads it.
    field->num = {2, 2, 2};
    field->node.vtable->read_metadata(&field->node, &handler);
    field->node.vtable->update(&field->node);
    EXPECT_TRUE(field->vectors.empty());
}

TEST_F(Forces, InstanceLimits) {
    graph::Context* g = graph::new_context(&registry);
    graph::add_node_without_selecting(g, &graph::new_node<Node_Force_Vorticles>(&registry)->node);
    graph::add_node_without_selecting(g, &graph::new_node<Node_Force_Vector_Field>(&registry)->node);
    graph::add_node_without_selecting(g, &graph::new_node<Node_Force_Point>(&registry)->node);
    EXPECT_FALSE(graph::check_node_instance_limit(g, base::type_of<Node_Force_Vorticles>()).ok);
    EXPECT_FALSE(graph::check_node_instance_limit(g, base::type_of<Node_Force_Vector_Field>()).ok);
    EXPECT_TRUE(graph::check_node_instance_limit(g, base::type_of<Node_Force_Point>()).ok);
    graph::delete_context(g, true);
}

}  // namespace
}  // namespace nodes_test
