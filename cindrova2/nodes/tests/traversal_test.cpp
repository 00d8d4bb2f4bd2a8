// Shape-tree depths, linked-node searches, pin lookups and the listing of a
// post-modulation slot, on small kinds named like the application's.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace traversal_test {

struct Node_Emitter {
    graph::Node node;
    bool active = true;
};
struct Node_Force_Point {
    graph::Node node;
    bool force_active = true;
};
struct Node_Shape_Primitive {
    graph::Node node;
    bool shape_active = true;
};
struct Node_Shape_Blend {
    graph::Node node;
    bool shape_active = true;
};
struct Node_Shape_Modifier {
    graph::Node node;
    bool shape_active = true;
};
struct Node_Shape_Burst {
    graph::Node node;
    bool shape_active = true;
    graph::Integer element_count = 10;
};
struct Node_Simulation {
    graph::Node node;
    double timestep = 0;
};
struct Node_Volume {
    graph::Node node;
    double motionblur_intensity = 0;
};
struct Node_Render {
    graph::Node node;
    double first_frame = 0;
};
struct Node_Camera {
    graph::Node node;
    double fov = 0;
};
BASE_REFLECT_DECLARE(Node_Emitter);
BASE_REFLECT_DECLARE(Node_Force_Point);
BASE_REFLECT_DECLARE(Node_Shape_Primitive);
BASE_REFLECT_DECLARE(Node_Shape_Blend);
BASE_REFLECT_DECLARE(Node_Shape_Modifier);
BASE_REFLECT_DECLARE(Node_Shape_Burst);
BASE_REFLECT_DECLARE(Node_Simulation);
BASE_REFLECT_DECLARE(Node_Volume);
BASE_REFLECT_DECLARE(Node_Render);
BASE_REFLECT_DECLARE(Node_Camera);
BASE_REFLECT_RECORD(Node_Emitter, (node, active))
BASE_REFLECT_RECORD(Node_Force_Point, (node, force_active))
BASE_REFLECT_RECORD(Node_Shape_Primitive, (node, shape_active))
BASE_REFLECT_RECORD(Node_Shape_Blend, (node, shape_active))
BASE_REFLECT_RECORD(Node_Shape_Modifier, (node, shape_active))
BASE_REFLECT_RECORD(Node_Shape_Burst, (node, shape_active, element_count))
BASE_REFLECT_RECORD(Node_Simulation, (node, timestep))
BASE_REFLECT_RECORD(Node_Volume, (node, motionblur_intensity))
BASE_REFLECT_RECORD(Node_Render, (node, first_frame))
BASE_REFLECT_RECORD(Node_Camera, (node, fov))

namespace {

using nodes_test::link;
using nodes_test::pin;

graph::Pin_Info shapes_in[] = {pin("Forces"), pin("Shapes")};
graph::Pin_Info mask_shapes_in[] = {pin("Mask Shapes")};
graph::Pin_Info shape_out[] = {pin("Shape")};
graph::Pin_Info blend_in[] = {pin("Shape A"), pin("Shape B")};
graph::Pin_Info modifier_in[] = {pin("Shape")};
graph::Pin_Info any_in[] = {pin("In")};
graph::Pin_Info any_out[] = {pin("Out")};
graph::Pin_Info emitter_out[] = {pin("Emitter")};

struct Traversal : nodes_test::Kind_Fixture {
    graph::Node_Info infos[10];

    void SetUp() override {
        Kind_Fixture::SetUp();
        add<Node_Emitter>(infos[0], "kind", shapes_in, emitter_out);
        add<Node_Force_Point>(infos[1], "kind", mask_shapes_in, any_out);
        add<Node_Shape_Primitive>(infos[2], "kind", {}, shape_out);
        add<Node_Shape_Blend>(infos[3], "kind", blend_in, shape_out);
        add<Node_Shape_Modifier>(infos[4], "kind", modifier_in, shape_out);
        add<Node_Shape_Burst>(infos[5], "kind", {}, shape_out);
        add<Node_Simulation>(infos[6], "kind", any_in, any_out);
        add<Node_Volume>(infos[7], "kind", any_in, any_out);
        add<Node_Render>(infos[8], "kind", any_in, {});
        add<Node_Camera>(infos[9], "kind", {}, any_out);
    }
};

TEST_F(Traversal, BranchesNeedOneSlotMoreThanTheDeepestButOne) {
    auto* emitter = make<Node_Emitter>();
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    auto* a = make<Node_Shape_Primitive>();
    link(&a->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 1);
    auto* b = make<Node_Shape_Primitive>();
    link(&b->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 2);
    auto* c = make<Node_Shape_Primitive>();
    link(&c->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 2);

    // A blend of two primitives beside one primitive: the blend is 2, and the
    // emitter keeps 2 and 1: max(2, 1 + 1).
    auto* emitter2 = make<Node_Emitter>();
    auto* blend = make<Node_Shape_Blend>();
    auto* d = make<Node_Shape_Primitive>();
    auto* e = make<Node_Shape_Primitive>();
    auto* f = make<Node_Shape_Primitive>();
    link(&d->node, 0, &blend->node, 0);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&blend->node), 0);  // only Shape A linked
    link(&e->node, 0, &blend->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&blend->node), 2);
    link(&blend->node, 0, &emitter2->node, 1);
    link(&f->node, 0, &emitter2->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter2->node), 2);
    // A blend of a blend: max(a, b + 1) with the deeper side first.
    auto* outer = make<Node_Shape_Blend>();
    auto* g = make<Node_Shape_Primitive>();
    link(&g->node, 0, &outer->node, 0);
    link(&blend->node, 0, &outer->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&outer->node), 3);
}

TEST_F(Traversal, DisabledOrInactiveShapesCutTheirSubtree) {
    auto* emitter = make<Node_Emitter>();
    auto* modifier = make<Node_Shape_Modifier>();
    auto* prim = make<Node_Shape_Primitive>();
    link(&prim->node, 0, &modifier->node, 0);
    link(&modifier->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 1);
    modifier->node.disabled = true;
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    modifier->node.disabled = false;
    modifier->node.on = false;
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    modifier->node.on = true;
    prim->shape_active = false;
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    prim->shape_active = true;
    emitter->active = false;
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(nullptr), 0);
}

TEST_F(Traversal, ForcesTakeTheirMaskShapesAndBurstsCountAtMostOne) {
    auto* force = make<Node_Force_Point>();
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&force->node), 0);
    auto* burst = make<Node_Shape_Burst>();
    link(&burst->node, 0, &force->node, 0);
    struct Case {
        double count;
        graph::i64 depth;
    };
    for (Case c : {Case{10, 1}, Case{1, 1}, Case{0.5, 1}, Case{0.49, 0}, Case{0, 0}}) {
        burst->element_count = c.count;
        EXPECT_EQ(nodes::get_shape_node_stack_depth(&burst->node), c.depth) << c.count;
        EXPECT_EQ(nodes::get_shape_node_stack_depth(&force->node), c.depth) << c.count;
    }
}

TEST_F(Traversal, KindsThatCarryNoShapesStopTheProgramButAddNothingBehindAShapeInput) {
    // Asked about directly: the caller's mistake, which stops the program.
    auto* camera = make<Node_Camera>();
    EXPECT_DEATH(nodes::get_shape_node_stack_depth(&camera->node), "Not yet supported or implemented");
    EXPECT_FALSE(nodes::carries_shapes(&camera->node));
    EXPECT_EQ(nodes::get_linked_shape_node_stack_depth(&camera->node), 0);
    // Linked into a shape input (a link only a project file written outside
    // the editor holds): it adds nothing, beside a primitive and behind a
    // modifier and a blend.
    auto* emitter = make<Node_Emitter>();
    auto* prim = make<Node_Shape_Primitive>();
    link(&camera->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    link(&prim->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 1);
    auto* modifier = make<Node_Shape_Modifier>();
    link(&camera->node, 0, &modifier->node, 0);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&modifier->node), 0);
    auto* blend = make<Node_Shape_Blend>();
    link(&camera->node, 0, &blend->node, 0);
    link(&prim->node, 0, &blend->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&blend->node), 2);
    EXPECT_TRUE(nodes::carries_shapes(&blend->node));
    EXPECT_EQ(nodes::get_linked_shape_node_stack_depth(&blend->node), 2);
}

TEST_F(Traversal, LinkedSearchStartsAtTheNodeAndStopsAtDisabledNodes) {
    auto* camera = make<Node_Camera>();
    auto* sim = make<Node_Simulation>();
    auto* volume = make<Node_Volume>();
    auto* render = make<Node_Render>();
    link(&camera->node, 0, &sim->node, 0);
    link(&sim->node, 0, &volume->node, 0);
    link(&volume->node, 0, &render->node, 0);
    EXPECT_EQ(graph::find_linked_render_node(&camera->node), &render->node);
    EXPECT_EQ(graph::find_linked_volume_node(&camera->node, 2), &volume->node);
    EXPECT_EQ(graph::find_linked_volume_node(&render->node, 1), &volume->node);
    EXPECT_EQ(graph::find_linked_volume_node(&volume->node, 1), &volume->node);  // the node itself first
    EXPECT_EQ(graph::find_linked_volume_node(&camera->node, 1), nullptr);
    EXPECT_EQ(graph::find_linked_render_node(&render->node), &render->node);
    EXPECT_EQ(nodes::find_linked_node(&render->node, 1, "Node_Camera"), &camera->node);
    sim->node.disabled = true;
    EXPECT_EQ(graph::find_linked_render_node(&camera->node), nullptr);
    EXPECT_EQ(graph::find_linked_volume_node(&camera->node, 2), nullptr);
    sim->node.disabled = false;
    volume->node.on = false;
    EXPECT_EQ(graph::find_linked_render_node(&camera->node), nullptr);
    EXPECT_EQ(graph::find_linked_render_node(nullptr), nullptr);
}

TEST_F(Traversal, PinLookupsMatchLabelsExactly) {
    auto* emitter = make<Node_Emitter>();
    auto* modifier = make<Node_Shape_Modifier>();
    EXPECT_EQ(graph::find_input_pin(&emitter->node, "Shapes"), emitter->node.inputs[1]);
    EXPECT_EQ(graph::find_input_pin(&emitter->node, "Shape"), nullptr);
    EXPECT_EQ(graph::find_input_pin(&emitter->node, "shapes"), nullptr);
    EXPECT_EQ(graph::find_input_pin(&modifier->node, "Shape"), modifier->node.inputs[0]);
    EXPECT_EQ(graph::find_input_pin(nullptr, "Shape"), nullptr);
    EXPECT_EQ(graph::first_linked_pin(&emitter->node.inputs[1]->base), nullptr);
    auto* a = make<Node_Shape_Primitive>();
    auto* b = make<Node_Shape_Primitive>();
    link(&a->node, 0, &emitter->node, 1);
    link(&b->node, 0, &emitter->node, 1);
    EXPECT_EQ(graph::first_linked_pin(&emitter->node.inputs[1]->base), &a->node.outputs[0]->base);
}

TEST_F(Traversal, SubgraphBoundariesPassTheirLinksThrough) {
    // A boundary output stands for whatever feeds the boundary's input.
    auto* emitter = make<Node_Emitter>();
    auto* boundary = make<Node_Volume>();
    auto* prim = make<Node_Shape_Primitive>();
    auto* sim = make<Node_Simulation>();
    boundary->node.outputs[0]->base.passthrough = &boundary->node.inputs[0]->base;
    link(&prim->node, 0, &boundary->node, 0);
    link(&boundary->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 1);
    EXPECT_EQ(graph::first_linked_pin(&emitter->node.inputs[1]->base), &prim->node.outputs[0]->base);
    // The searches flatten the same way: the Simulation behind the boundary is found.
    link(&sim->node, 0, &boundary->node, 0);
    EXPECT_EQ(nodes::find_linked_node(&emitter->node, 1, "Node_Simulation"), &sim->node);
}

TEST_F(Traversal, WalksEndOnCyclesAndStillCountSharedShapes) {
    // Two modifiers feeding each other, as links a project file may hold: the
    // link back to a node on the way adds nothing, and the walk ends.
    auto* emitter = make<Node_Emitter>();
    auto* a = make<Node_Shape_Modifier>();
    auto* b = make<Node_Shape_Modifier>();
    link(&a->node, 0, &b->node, 0);
    link(&b->node, 0, &a->node, 0);
    link(&a->node, 0, &emitter->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&emitter->node), 0);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&a->node), 0);
    // A blend fed by itself and by a primitive: the primitive's side counts.
    auto* blend = make<Node_Shape_Blend>();
    auto* prim = make<Node_Shape_Primitive>();
    link(&prim->node, 0, &blend->node, 0);
    link(&blend->node, 0, &blend->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&blend->node), 1);
    // One primitive behind both inputs of a blend is no cycle: both sides count.
    auto* shared = make<Node_Shape_Blend>();
    link(&prim->node, 0, &shared->node, 0);
    link(&prim->node, 0, &shared->node, 1);
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&shared->node), 2);
    // The linked-node searches end on a cycle too.
    auto* sim = make<Node_Simulation>();
    auto* volume = make<Node_Volume>();
    link(&sim->node, 0, &volume->node, 0);
    link(&volume->node, 0, &sim->node, 0);
    EXPECT_EQ(graph::find_linked_render_node(&sim->node), nullptr);
    EXPECT_EQ(nodes::find_linked_node(&sim->node, 1, "Node_Camera"), nullptr);
    EXPECT_EQ(graph::find_linked_volume_node(&sim->node, 2), &volume->node);
}

TEST(Modulation_Slot, ListsItsKeysByActivitySourceAndMask) {
    using V = std::vector<std::string>;
    struct Case {
        bool active;
        graph::i64 source, mask;
        graph::i64 slot;
        V keys;
    };
    const graph::i64 smoke = 0, noise = nodes::MODULATION_SOURCE_NOISE, constant = nodes::MODULATION_SOURCE_CONSTANT;
    const graph::i64 none = nodes::MASK_SOURCE_NONE, mask_noise = nodes::MASK_SOURCE_NOISE, mask_smoke = 1;
    const V noise_keys = {"modulations.1.noise_seed",   "modulations.1.noise_size",       "modulations.1.noise_position",
                          "modulations.1.noise_speed",  "modulations.1.noise_octaves",    "modulations.1.noise_lacunarity",
                          "modulations.1.noise_gain",   "#noise_preview_1",               "#curve_data3"};
    auto join = [](V a, const V& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const V head = {"modulations.1.active", "modulations.1.source_combustion", "modulations.1.target_combustion",
                    "modulations.1.operator_combustion"};
    const V ranges = {"modulations.1.source_range", "modulations.1.target_range", "#curve_data4",
                      "modulations.1.mask_source"};
    const V mask_ranges = {"modulations.1.mask_source_range", "modulations.1.mask_target_range", "#curve_data5"};
    const Case cases[] = {
        {false, noise, mask_noise, 2, {"modulations.2.active"}},
        {true, smoke, none, 0,
         {"modulations.0.active", "modulations.0.source_combustion", "modulations.0.target_combustion",
          "modulations.0.operator_combustion", "modulations.0.source_range", "modulations.0.target_range",
          "#curve_data1", "modulations.0.mask_source"}},
        {true, constant, none, 1, join(join(head, {"modulations.1.constant_amplitude"}), ranges)},
        {true, noise, none, 1, join(join(head, noise_keys), ranges)},
        {true, smoke, mask_noise, 1, join(join(join(head, noise_keys), ranges), mask_ranges)},
        {true, smoke, mask_smoke, 1, join(join(head, ranges), mask_ranges)},
    };
    for (const Case& c : cases) {
        V keys;
        nodes::append_modulation_keys(c.active, c.source, c.mask, c.slot, &keys);
        EXPECT_EQ(keys, c.keys) << c.active << " " << c.source << " " << c.mask;
    }
    struct Slot {
        bool active = true;
        uint8_t source_combustion = 17;
        uint8_t mask_source = 0;
    };
    V keys;
    nodes::append_modulation(Slot{}, 1, &keys);
    EXPECT_EQ(keys, join(join(head, {"modulations.1.constant_amplitude"}), ranges));
}

}  // namespace
}  // namespace traversal_test
