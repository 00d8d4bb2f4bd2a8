// Registering the kinds in more than one registry: each registry keeps its own
// information and its own completed descriptors, so that freeing one leaves
// the others whole.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "cindrova2/nodes/kinds.h"
#include "graph/parameter.h"

namespace nodes_test {
namespace {

using Register = bool (*)(graph::Registry*);

constexpr Register every_kind[] = {
    nodes::register_node_light_ambient,   nodes::register_node_light_point,
    nodes::register_node_light_directional, nodes::register_node_light_spot,
    nodes::register_node_camera,          nodes::register_node_camera_utility_look_at,
    nodes::register_node_ground,          nodes::register_node_skybox,
    nodes::register_node_scene,           nodes::register_node_import,
    nodes::register_node_collider,        nodes::register_node_shape_primitive,
    nodes::register_node_shape_noise,     nodes::register_node_shape_blend,
    nodes::register_node_shape_modifier,  nodes::register_node_shape_transform,
    nodes::register_node_shape_burst,     nodes::register_node_shape_particles,
    nodes::register_node_emitter,         nodes::register_node_force_point,
    nodes::register_node_force_line,      nodes::register_node_force_toroidal,
    nodes::register_node_force_vorticles, nodes::register_node_force_vector_field,
    nodes::register_node_force_noise,     nodes::register_node_simulation,
    nodes::register_node_volume,          nodes::register_node_export_particles,
    nodes::register_node_export_vdb,      nodes::register_node_shading,
    nodes::register_node_particles_emitter, nodes::register_node_render,
};

TEST(Kind_Registration, EachRegistryKeepsItsOwnCompletedDescriptors) {
    auto first = std::make_unique<graph::Registry>();
    graph::Registry second;
    graph::registry_init(first.get());
    graph::registry_init(&second);
    for (Register r : every_kind) ASSERT_TRUE(r(first.get()));
    for (Register r : every_kind) ASSERT_TRUE(r(&second));
    for (Register r : every_kind) EXPECT_TRUE(r(&second));  // again: already there, nothing changes
    ASSERT_EQ(second.kinds_in_order.size(), std::size(every_kind));
    ASSERT_EQ(first->kinds_in_order, second.kinds_in_order);

    for (graph::Type_Id type : second.kinds_in_order) {
        const graph::Node_Info_Base* a = first->node_traits.at(type).info;
        const graph::Node_Info_Base* b = second.node_traits.at(type).info;
        EXPECT_NE(a, b) << b->label;
        EXPECT_EQ(a->registry, first.get()) << a->label;
        EXPECT_EQ(b->registry, &second) << b->label;
        ASSERT_EQ(a->parameter_count, b->parameter_count) << b->label;
        if (b->parameter_count > 0) {
            EXPECT_NE(graph::get_kind_parameter_info(const_cast<graph::Node_Info_Base*>(a), 0),
                      graph::get_kind_parameter_info(const_cast<graph::Node_Info_Base*>(b), 0))
                << b->label;
        }
    }

    // Freeing the first registry takes back its derived labels only.
    graph::registry_fini(first.get());
    first.reset();
    size_t derived = 0;
    for (graph::Type_Id type : second.kinds_in_order) {
        graph::Node_Info_Base* info = second.node_traits.at(type).info;
        for (graph::i64 i = 0; i < info->parameter_count; i++) {
            const graph::Parameter_Info* d = graph::get_kind_parameter_info(info, i);
            if (!(d->flags & graph::PARAMETER_FLAG_LABEL_FROM_KEY)) continue;
            derived++;
            EXPECT_EQ(std::string(d->label), graph::identifier_to_label(d->key)) << d->key;
        }
    }
    EXPECT_GT(derived, 0u);
    graph::registry_fini(&second);
}


// Every parameter carries the tooltip text its row gives, those that say no
// more than the label as the label restated (with the unit where the kind's
// rows give it); only the rows that have none are empty.
TEST(Kind_Registration, EveryParameterHasItsDescription) {
    graph::Registry registry;
    graph::registry_init(&registry);
    for (Register r : every_kind) ASSERT_TRUE(r(&registry));
    const std::set<std::pair<std::string, std::string>> without = {
        {"Light: Directional", "light_dir_definition_prev"},
        {"Camera", "backplate_filename"},
        {"Camera", "backplate_blend_mode"},
        {"Shape: Particles", "size_scale_life_interpolation"},
        {"Shape: Particles", "advection_scale_life_interpolation"},
        {"Shape: Particles", "tightness_scale_life_interpolation"},
        {"Shape: Particles", "drag_scale_life_interpolation"},
        {"Shape: Particles", "chaos_scale_life_interpolation"},
        {"Force: Vector Field", "num"},
        {"Force: Vector Field", "min_bounds"},
        {"Force: Vector Field", "max_bounds"},
        {"Simulation", "zero_position_z"},
        {"Export: VDB", "density_range"},
        {"Export: VDB", "temperature_range"},
        {"Export: VDB", "fuel_range"},
        {"Export: VDB", "flames_range"},
        {"Emitter: Particles", "particles_filter_life_limits"},
        {"Emitter: Particles", "particles_filter_size_limits"},
        {"Emitter: Particles", "particles_filter_speed_limits"},
        {"Render", "expanded"},
        {"Render", "auto_frames"},
    };
    struct Row {
        const char* kind;
        const char* key;
        const char* description;
    };
    const Row rows[] = {
        {"Camera", "exposed.yaw", "Yaw angle, in degrees."},
        {"Light: Spot", "light_penumbra_ramp", "Penumbra ramp."},
        {"Light: Point", "light_bulb_size", "Bulb size, in meters."},
        {"Simulation", "voxel_size", "Size of a voxel cell in meter."},
        {"Simulation", "zero_position_x", "Zero positioning on X axis"},
        {"Volume Processing", "x_minus_border", "Border on negative X side"},
        {"Volume Processing", "x_minus_width", "Width of X- slicing mask"},
        {"Volume Processing", "smoke_mb_style", "Smoke motion blur style."},
        {"Volume Processing", "sharpen_smoke_intensity", "Sharpening of the smoke channel."},
        {"Volume Processing", "dilate_smoke", "Dilate of the smoke channel."},
        {"Shading", "raymarch_sharpening_intensityS", "Intensity of sharpening on smoke."},
        {"Emitter: Particles", "part_emission_rate", "Particles emitted every second."},
        {"Render", "render.six_point.six_points_exposure", "Exposure adjustment."},
        {"Shape: Primitive", "cylinder_height", "The height of a Cylinder shape."},
        {"Import", "rendered_masks.2", "If checked, triangles belonging to mask 3 will be rendered."},
        {"Import", "mask_colors.1.3", "If checked, the alpha component of vertices will be used for masking."},
        {"Scene", "post_proc_extra_P_FXDOG_k", "P_FXDOG_k."},
        {"Force: Point", "visual_size", "Arrow size."},
        {"Emitter: Volume", "fuel_emission_type",
         "Determines whether this emitter will inject fuel and if it is by addition or by replacement."},
    };
    std::set<std::pair<std::string, std::string>> empty;
    std::map<std::pair<std::string, std::string>, std::string> found;
    for (graph::Type_Id type : registry.kinds_in_order) {
        graph::Node_Info_Base* info = registry.node_traits.at(type).info;
        for (graph::i64 i = 0; i < info->parameter_count; ++i) {
            const graph::Parameter_Info* p = graph::get_kind_parameter_info(info, i);
            std::pair<std::string, std::string> at{std::string(info->label), std::string(p->key)};
            if (p->description.empty()) empty.insert(at);
            found[at] = std::string(p->description);
        }
    }
    EXPECT_EQ(empty, without);
    for (const Row& r : rows)
        EXPECT_EQ(found[std::make_pair(std::string(r.kind), std::string(r.key))], r.description)
            << r.kind << " " << r.key;
}

}  // namespace
}  // namespace nodes_test
