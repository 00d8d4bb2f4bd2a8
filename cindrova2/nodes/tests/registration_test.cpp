// Registering the kinds in more than one registry: each registry keeps its own
// information and its own completed descriptors, so that freeing one leaves
// the others whole.
#include <gtest/gtest.h>

#include <memory>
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

}  // namespace
}  // namespace nodes_test
