// One validation entry point for the project reader, dispatching by kind.
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_validation.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test {
namespace {

using namespace nodes;

struct Validation : Kind_Fixture {
    void SetUp() override {
        Kind_Fixture::SetUp();
        for (Register r : {register_node_simulation, register_node_force_vector_field, register_node_force_vorticles,
                           register_node_force_noise, register_node_shape_burst, register_node_emitter})
            add(r);
    }
};

TEST_F(Validation, EachKindRepairsItsOwnValues) {
    auto* sim = make<Node_Simulation>();
    auto* field = make<Node_Force_Vector_Field>();
    auto* vorticles = make<Node_Force_Vorticles>();
    auto* noise = make<Node_Force_Noise>();
    auto* burst = make<Node_Shape_Burst>();
    auto* emitter = make<Node_Emitter>();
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
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// The reflected fields of a record follow its declaration and leave no field
// out, except where a gap is named: no two neighbours have room between them
// for another field.
void expect_fields_complete(base::Type_Id record, std::vector<std::string> gaps_after = {}) {
    SCOPED_TRACE(std::string(record->name));
    ASSERT_EQ(record->kind, base::Type_Kind::Record);
    const auto& f = record->fields;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f[0].offset, 0);
    for (size_t i = 1; i < f.size(); i++) {
        const int64_t end = f[i - 1].offset + f[i - 1].type->size;
        EXPECT_GE(f[i].offset, end) << f[i].name;
        const bool named = std::find(gaps_after.begin(), gaps_after.end(), f[i - 1].name) != gaps_after.end();
        if (!named) {
            EXPECT_LT(f[i].offset - end, f[i].type->align) << "a field is missing before " << f[i].name;
        }
    }
}

TEST(Kind_Records, ReflectEveryFieldInOrder) {
    using namespace nodes;
    expect_fields_complete(base::type_of<Node_Simulation>(), {"previous_transform"});  // control_pin
    expect_fields_complete(base::type_of<Node_Simulation_adv_parameters>());
    expect_fields_complete(base::type_of<Projection_Controls>());
    expect_fields_complete(base::type_of<Node_Force_Point>());
    expect_fields_complete(base::type_of<Node_Force_Line>());
    expect_fields_complete(base::type_of<Node_Force_Toroidal>());
    expect_fields_complete(base::type_of<Node_Force_Vorticles>());
    expect_fields_complete(base::type_of<Node_Force_Noise>());
    expect_fields_complete(base::type_of<Node_Force_Vector_Field>(), {"max_bounds"});  // vectors
    expect_fields_complete(base::type_of<Node_Emitter>());
    expect_fields_complete(base::type_of<Node_Shape_Burst>(), {"trigger_order"});  // the trigger state
    expect_fields_complete(base::type_of<Node_Shape_Transform>());
}

}  // namespace
}  // namespace nodes_test
