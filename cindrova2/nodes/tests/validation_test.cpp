// One validation entry point for the project reader, dispatching by kind.
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_validation.h"
#include "cindrova2/nodes/tests/kinds_support.h"

namespace nodes_test {
namespace {

using namespace nodes;

struct Validation : Kinds_Fixture {
    void SetUp() override {
        Kinds_Fixture::SetUp();
        for (Register r : {register_node_simulation, register_node_force_vector_field, register_node_force_vorticles,
                           register_node_force_noise, register_node_shape_burst, register_node_emitter})
            add(r);
    }
};

TEST_F(Validation, EachKindRepairsItsOwnValues) {
    auto* sim = graph::new_node<Node_Simulation>(&registry);
    auto* field = graph::new_node<Node_Force_Vector_Field>(&registry);
    auto* vorticles = graph::new_node<Node_Force_Vorticles>(&registry);
    auto* noise = graph::new_node<Node_Force_Noise>(&registry);
    auto* burst = graph::new_node<Node_Shape_Burst>(&registry);
    auto* emitter = graph::new_node<Node_Emitter>(&registry);
    std::vector<graph::Node*> all = {&sim->node, &field->node, &vorticles->node, &noise->node, &burst->node,
                                     &emitter->node};
    for (graph::Node* n : all) EXPECT_TRUE(validate_node_values(n)) << n->info->label;

    sim->timestep = 0;
    field->vectors.resize(5);  // the grid is 1 x 1 x 1
    vorticles->vorticles_count = 100000;
    noise->octaves = 0;
    burst->element_count = 500;
    for (graph::Node* n : all) EXPECT_EQ(validate_node_values(n), n == &emitter->node) << n->info->label;
    EXPECT_EQ(sim->timestep, 1);
    EXPECT_TRUE(field->vectors.empty());
    EXPECT_EQ(vorticles->vorticles_count, 512);
    EXPECT_EQ(noise->octaves, 1);
    EXPECT_EQ(burst->element_count, 20);
    for (graph::Node* n : all) EXPECT_TRUE(validate_node_values(n)) << n->info->label;
    EXPECT_TRUE(validate_node_values(nullptr));
    for (graph::Node* n : all) graph::delete_node(n);
}

}  // namespace
}  // namespace nodes_test
