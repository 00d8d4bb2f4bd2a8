// The scene-side kinds as registered, and the Scene node.
#include "cindrova2/nodes/tests/scene_test.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_scene.h"
#include "graph/evaluate.h"
#include "graph/kinds.h"
#include "graph/node_colors.h"
#include "graph/queries.h"

namespace nodes_test {

void Scene_Kinds::SetUp() {
    static graph::Modulator_Kind_Infos modulators;
    ASSERT_TRUE(graph::register_modulator_kinds(&registry, &modulators));
    for (bool (*reg)(graph::Registry*) :
         {nodes::register_node_light_ambient, nodes::register_node_light_point, nodes::register_node_light_directional,
          nodes::register_node_light_spot, nodes::register_node_camera_utility_look_at, nodes::register_node_ground,
          nodes::register_node_skybox, nodes::register_node_scene, nodes::register_node_collider,
          nodes::register_node_shape_primitive, nodes::register_node_shape_noise, nodes::register_node_shape_blend,
          nodes::register_node_shape_modifier, nodes::register_node_shape_particles, nodes::register_node_volume,
          nodes::register_node_export_particles, nodes::register_node_export_vdb, nodes::register_node_simulation}) {
        ASSERT_TRUE(reg(&registry));
    }
    graph = graph::new_context(&registry);
}

void Scene_Kinds::TearDown() {
    if (graph) graph::delete_context(graph, true);
    Kind_Fixture::TearDown();
}

graph::Node* Scene_Kinds::add(graph::Type_Id type) {
    graph::Node* node = graph::new_node(&registry, type);
    EXPECT_NE(node, nullptr);
    if (node) graph::add_node_without_selecting(graph, node);
    return node;
}

nodes::Node_Simulation* Scene_Kinds::add_simulation(double timestep, cindrova_simulator::Simulation_Mode mode) {
    nodes::Node_Simulation* s = add<nodes::Node_Simulation>();
    s->timestep = timestep;
    s->simulation_mode = mode;
    return s;
}

graph::Input_Pin* input(graph::Node* node, std::string_view label) {
    for (graph::Input_Pin* p : node->inputs)
        if (p->base.info->label == label) return p;
    ADD_FAILURE() << "no input " << label;
    return nullptr;
}

graph::Output_Pin* output(graph::Node* node, std::string_view label) {
    for (graph::Output_Pin* p : node->outputs)
        if (p->base.info->label == label) return p;
    ADD_FAILURE() << "no output " << label;
    return nullptr;
}

void link(graph::Node* from, std::string_view output_label, graph::Node* to, std::string_view input_label) {
    graph::Output_Pin* o = output(from, output_label);
    graph::Input_Pin* i = input(to, input_label);
    if (o && i) graph::link_pin(o, i);
}

graph::i64 parameter_id(graph::Node* node, std::string_view key) {
    auto found = node->info->parameter_name_map.find(key);
    EXPECT_NE(found, node->info->parameter_name_map.end()) << key;
    return found == node->info->parameter_name_map.end() ? -1 : found->second;
}

namespace {

using Rows = std::vector<std::string>;

// The kinds' information as registered: label, record, descriptor count, the
// first and last keys, tabs, limits, flags and the static pins.
struct Kind_Case {
    std::string_view record;
    std::string_view label;
    graph::i64 parameters;
    std::string_view first_key, last_key;
    std::vector<std::string_view> tabs;
    graph::i64 max_instances;
    bool toggleable, exporter;
    std::vector<std::string_view> inputs, outputs;
};

TEST_F(Scene_Kinds, EveryKindIsRegisteredWithItsTables) {
    const Kind_Case cases[] = {
        {"Node_Light_Ambient", "Light: Ambient", 7, "active", "ambient_position", {}, 0, true, false, {}, {"Light"}},
        {"Node_Light_Point", "Light: Point", 5, "active", "light_bulb_size", {}, 0, true, false, {}, {"Light"}},
        {"Node_Light_Directional",
         "Light: Directional",
         10,
         "active",
         "light_inherit_sun",
         {},
         0,
         true,
         false,
         {},
         {"Light"}},
        {"Node_Light_Spot", "Light: Spot", 12, "active", "light_bulb_size", {}, 0, true, false, {}, {"Light"}},
        {"Node_Camera_Utility_Look_At",
         "Camera: Look At",
         7,
         "focus_position",
         "pitch",
         {},
         0,
         false,
         false,
         {},
         {"Camera Control"}},
        {"Node_Ground", "Ground", 7, "ground_style", "ground_secondary", {}, 0, true, false, {}, {"Ground"}},
        {"Node_Skybox",
         "Skybox",
         9,
         "background_style",
         "background_shade_max",
         {},
         0,
         true,
         false,
         {"Sun"},
         {"Skybox"}},
        {"Node_Scene",
         "Scene",
         55,
         "post_proc_extra_AKF_radius",
         "vignette_intensity",
         {"Tonemapping", "Colors", "Vignetting", "Style"},
         1,
         false,
         false,
         {"Shading", "Skybox", "Ground", "Volume", "Particles"},
         {"Scene"}},
        {"Node_Collider",
         "Collider",
         19,
         "mode",
         "collider_emissive_intensity",
         {"General", "Transform", "Physics", "Visuals"},
         8,
         true,
         false,
         {"Shapes"},
         {"Collider"}},
        {"Node_Shape_Primitive",
         "Shape: Primitive",
         41,
         "shape_active",
         "ellipsoid_radius",
         {"General", "Transform"},
         0,
         true,
         false,
         {},
         {"Shape"}},
        {"Node_Shape_Noise", "Shape: Noise", 9, "shape_active", "animation_speed", {}, 0, true, false, {}, {"Shape"}},
        {"Node_Shape_Blend",
         "Shape: Blend",
         7,
         "shape_active",
         "weight",
         {},
         0,
         true,
         false,
         {"Shape A", "Shape B"},
         {"Shape"}},
        {"Node_Shape_Modifier",
         "Shape: Modifier",
         8,
         "shape_active",
         "amplitude",
         {},
         0,
         true,
         false,
         {"Shape"},
         {"Shape"}},
        {"Node_Shape_Particles",
         "Shape: Particles",
         65,
         "size_scale_life_interpolation",
         "collisions_x_plus",
         {"Main", "Transform", "Emission", "Motion", "Shape", "Collisions"},
         0,
         true,
         false,
         {},
         {"Shape", "Impact shape"}},
        {"Node_Volume",
         "Volume Processing",
         104,
         "x_minus_border",
         "modulations.3.operator_combustion",
         {},
         1,
         false,
         false,
         {"Volume", "Mask Shapes"},
         {"Volume", "VDB"}},
        {"Node_Export_Particles",
         "Export: Particles",
         18,
         "export_densities",
         "length_units",
         {"Export", "Controls"},
         0,
         false,
         true,
         {"Particles", "Transform"},
         {}},
        {"Node_Export_VDB",
         "Export: VDB",
         31,
         "export_density",
         "directory",
         {"Export", "Controls", "Advanced"},
         0,
         false,
         true,
         {"VDB", "Transform"},
         {}},
    };
    for (const Kind_Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto type = registry.node_string_type_map.find(c.record);
        ASSERT_NE(type, registry.node_string_type_map.end());
        graph::Node_Info_Base* info = registry.node_traits.at(type->second).info;
        EXPECT_EQ(info->label, c.label);
        EXPECT_EQ(info->parameter_count, c.parameters);
        EXPECT_EQ(graph::get_kind_parameter_info(info, 0)->key, c.first_key);
        EXPECT_EQ(graph::get_kind_parameter_info(info, c.parameters - 1)->key, c.last_key);
        EXPECT_EQ(std::vector<std::string_view>(info->tabs.begin(), info->tabs.end()), c.tabs);
        EXPECT_EQ(info->max_instances, c.max_instances);
        EXPECT_EQ(info->toggleable, c.toggleable);
        EXPECT_EQ(info->exporter, c.exporter);
        graph::Node* node = add(type->second);
        ASSERT_NE(node, nullptr);
        std::vector<std::string_view> inputs, outputs;
        for (graph::Input_Pin* p : node->inputs) inputs.push_back(p->base.info->label);
        for (graph::Output_Pin* p : node->outputs) outputs.push_back(p->base.info->label);
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
        // Every key a listing names is a parameter of the kind or a widget row.
        std::vector<std::string> tabs = graph::get_node_tabs(node, true);
        for (const std::string& tab : tabs)
            for (const std::string& row : listing(node, tab)) {
                if (row[0] != '#' && row != "sharpen_colored_smoke_min_intensity") {
                    EXPECT_TRUE(info->parameter_name_map.count(row)) << tab << ": " << row;
                }
            }
    }
}

TEST_F(Scene_Kinds, PinsAcceptTheirKindsByLabel) {
    auto* scene = add<nodes::Node_Scene>();
    auto accepts = [&](graph::Node* node, std::string_view pin) {
        std::vector<std::string_view> labels;
        for (graph::Type_Id t : input(node, pin)->base.info->compatible_types)
            labels.push_back(registry.node_traits.at(t).info->label);
        return labels;
    };
    EXPECT_EQ(accepts(&scene->node, "Volume"), (std::vector<std::string_view>{"Volume Processing", "Simulation"}));
    EXPECT_EQ(accepts(&scene->node, "Skybox"), (std::vector<std::string_view>{"Skybox"}));
    auto* collider = add(registry.node_string_type_map.at("Node_Collider"));
    // Import is not registered here, so the shape sources end with Shape: Blend.
    EXPECT_EQ(accepts(collider, "Shapes"),
              (std::vector<std::string_view>{"Shape: Primitive", "Shape: Noise", "Shape: Particles", "Shape: Modifier",
                                             "Shape: Blend"}));
}

TEST_F(Scene_Kinds, SceneTabsFollowTheStyleAndTheRemapping) {
    using cindrova_simulator::Color_Remap_Style;
    using cindrova_simulator::Rendering_Style;
    auto* scene = add<nodes::Node_Scene>();
    EXPECT_EQ(listing(&scene->node, "Colors"), (Rows{"channels_swizzling", "bloom_intensity", "bloom_radius"}));
    EXPECT_EQ(listing(&scene->node, "Tonemapping").size(), 8u);
    EXPECT_EQ(listing(&scene->node, "Vignetting").size(), 4u);
    EXPECT_TRUE(listing(&scene->node, "Other").empty());
    const Rows common = {"quantization_RGB",        "quantization_Hue",       "quantization_Value",
                         "quantization_Saturation", "quantization_dithering", "dither_type",
                         "translucency_limit",      "translucency_sharpen",   "remap_style"};
    const std::pair<Rendering_Style, Rows> styles[] = {
        {Rendering_Style::Realistic, {}},
        {Rendering_Style::Pixelized, {"pixel_size"}},
        {Rendering_Style::Kuwahara, {"kuwahara_intensity", "post_proc_extra_AKF_radius"}},
        {Rendering_Style::Colored_thin_strokes, {"post_proc_extra_GAU_sigma", "post_proc_extra_LIC_sigma"}},
        {Rendering_Style::High_contrast_strokes,
         {"post_proc_extra_GAU_sigma", "post_proc_extra_P_FDOG_sigma_r", "post_proc_extra_FDOG_sigma_m",
          "post_proc_extra_FDOG_phi"}},
    };
    for (const auto& [style, keys] : styles) {
        scene->rendering_style = style;
        Rows expected = {"rendering_style"};
        expected.insert(expected.end(), keys.begin(), keys.end());
        expected.insert(expected.end(), common.begin(), common.end());
        EXPECT_EQ(listing(&scene->node, "Style"), expected) << int(style);
    }
    scene->rendering_style = Rendering_Style::Colored_thick_strokes;
    EXPECT_EQ(listing(&scene->node, "Style").size(), 1 + 8 + common.size());

    scene->rendering_style = Rendering_Style::Realistic;
    const Rows tail_grey = {"remap_dither_type", "remap_dither_intensity", "remap_dither_size", "remap_ramp"};
    auto remap_rows = [&] {
        Rows rows = listing(&scene->node, "Style");
        return Rows(rows.begin() + 1 + common.size(), rows.end());
    };
    scene->remap_style = Color_Remap_Style::Greyscale_to_colorramp;
    Rows expected = {"#attention remap_color Expose the Color ramp to use a color gradient"};
    expected.insert(expected.end(), tail_grey.begin(), tail_grey.end());
    EXPECT_EQ(remap_rows(), expected);

    // Exposed but not driven by a gradient.
    graph::add_parameter_pin(&scene->node, parameter_id(&scene->node, "remap_color"));
    EXPECT_EQ(remap_rows()[0], "#attention remap_color Connect the Color ramp pin to a gradient node");
    graph::Node* constant = add(registry.node_string_type_map.at("Node_Color"));
    link(constant, constant->outputs[0]->base.info->label, &scene->node, "Color ramp");
    EXPECT_EQ(remap_rows()[0], "#attention remap_color Connect the Color ramp pin to a gradient node");
    graph::unlink_pin(input(&scene->node, "Color ramp"));
    auto* gradient = add<graph::Node_Color_Gradient>();
    link(&gradient->node, gradient->node.outputs[0]->base.info->label, &scene->node, "Color ramp");
    EXPECT_EQ(remap_rows()[0], "remap_color");

    scene->remap_style = Color_Remap_Style::Use_as_palette;
    EXPECT_EQ(remap_rows(), (Rows{"remap_color", "remap_dither_type", "remap_dither_intensity", "remap_dither_size",
                                  "remap_weight_channels"}));
}

}  // namespace
}  // namespace nodes_test
