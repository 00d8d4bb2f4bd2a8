#include <gtest/gtest.h>

#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

TEST(Queries, SingleNodeFinders) {
    World w{STAND_IN_KINDS};
    EXPECT_EQ(find_single_node<Node_Simulation>(w.root), nullptr);
    Node_Simulation* a = w.add<Node_Simulation>();
    EXPECT_EQ(find_single_node<Node_Simulation>(w.root), a);
    Node_Simulation* b = w.add<Node_Simulation>();
    EXPECT_EQ(find_single_node<Node_Simulation>(w.root), nullptr);  // two: none
    a->node.disabled = true;
    EXPECT_EQ(find_single_node<Node_Simulation>(w.root), b);
    b->node.on = false;  // switched off: neither found nor counted
    EXPECT_EQ(find_single_node<Node_Simulation>(w.root), nullptr);
    EXPECT_EQ(count_nodes_of_type(w.root, base::type_of<Node_Simulation>()), 0);
    std::vector<Node*> all;
    collect_all_nodes(w.root, &all);
    EXPECT_EQ(all.size(), 2u);
}

TEST(Queries, InstanceLimits) {
    World w{STAND_IN_KINDS};
    const Type_Id collider = base::type_of<Node_Collider>();
    for (int i = 0; i < 7; i++) w.add<Node_Collider>();
    Instance_Limit l = check_node_instance_limit(w.root, collider);
    EXPECT_TRUE(l.ok);
    EXPECT_EQ(l.message, "");
    w.add<Node_Collider>();
    l = check_node_instance_limit(w.root, collider);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.message, "There can only be a maximum of 8 Collider nodes");
    w.add<Node_Simulation>();
    l = check_node_instance_limit(w.root, base::type_of<Node_Simulation>());
    EXPECT_EQ(l.message, "There can only be a maximum of 1 Simulation node");
    // The limit is counted in the root graph, whatever graph asks.
    Context* pasted = new_context(&w.registry);
    EXPECT_FALSE(check_node_instance_limit(pasted, collider).ok);
    EXPECT_TRUE(check_node_instance_limit(pasted, base::type_of<Node_Burst>()).ok);  // unlimited
    delete_context(pasted, true);
}

TEST(Queries, ConnectedNodesOnceEach) {
    World w{STAND_IN_KINDS};
    Node* src = &w.add<Node_Collider>()->node;
    Node* sim = &w.add<Node_Simulation>()->node;
    add_input_pin(sim, &w.sim_inputs[0].base);  // a second input
    Node* down = &w.add<Node_Burst>()->node;
    link_pin(src->outputs[0], sim->inputs[0]);
    link_pin(src->outputs[0], sim->inputs[1]);
    link_pin(sim->outputs[0], down->inputs[0]);
    std::vector<Node*> up;
    get_all_connected_graph_nodes_no_duplicate(sim, Direction::Upstream, &up, false);
    EXPECT_EQ(up, (std::vector<Node*>{sim, src}));
    std::vector<Node*> downstream;
    get_all_connected_graph_nodes_no_duplicate(src, Direction::Downstream, &downstream, false);
    EXPECT_EQ(downstream, (std::vector<Node*>{src, sim, down}));
    EXPECT_EQ(find_linked_node_of_type(down, Direction::Upstream, base::type_of<Node_Simulation>()), sim);
    sim->disabled = true;
    std::vector<Node*> none;
    get_all_connected_graph_nodes_no_duplicate(sim, Direction::Upstream, &none, false);
    EXPECT_TRUE(none.empty());
    get_all_connected_graph_nodes_no_duplicate(sim, Direction::Upstream, &none, true);
    EXPECT_EQ(none.size(), 2u);
    EXPECT_EQ(find_linked_node_of_type(down, Direction::Upstream, base::type_of<Node_Simulation>()), nullptr);
}

TEST(Queries, WalksEndOnCyclicGraphs) {
    World w{STAND_IN_KINDS};
    Node* a = &w.add<Node_Simulation>()->node;
    Node* b = &w.add<Node_Simulation>()->node;
    // A project file may hold a cycle: a -> b -> a.
    link_pin(a->outputs[0], b->inputs[0]);
    link_pin(b->outputs[0], a->inputs[0]);
    std::vector<Node*> reached;
    get_all_connected_graph_nodes_no_duplicate(a, Direction::Downstream, &reached, false);
    EXPECT_EQ(reached, (std::vector<Node*>{a, b}));
    reached.clear();
    get_all_connected_graph_nodes_no_duplicate(a, Direction::Upstream, &reached, false);
    EXPECT_EQ(reached, (std::vector<Node*>{a, b}));
    EXPECT_EQ(find_linked_node_of_type(a, Direction::Downstream, base::type_of<Node_Collider>()), nullptr);
}

TEST(Queries, TabsAndTheirPrefixes) {
    World w{STAND_IN_KINDS};
    Node* c = &w.add<Node_Collider>()->node;
    EXPECT_EQ(get_node_tabs(c, true), std::vector<std::string>{""});
    EXPECT_TRUE(get_node_tabs(c, false).empty());
    Node* b = &w.add<Node_Burst>()->node;
    EXPECT_EQ(get_node_tabs(b, true), (std::vector<std::string>{"Main", "#hidden Advanced parameters"}));
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"#hidden Advanced parameters", "Advanced"}, {"Main", "Main"}, {"#attention Advanced", "Advanced"},
        {"#attention   Shading  ", "Shading"}, {"#hidden", ""}, {" #hidden x", " #hidden x"},
    };
    for (const Case& t : cases) EXPECT_EQ(strip_tab_name_prefix(t.in), t.out) << t.in;
}

TEST(Queries, SafeNames) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Smoke & Fire", "smoke_and_fire"}, {"  Render 2", "render_2"}, {"Fire!", "fire_"}, {"", ""},
        {"A+B", "aandb"}, {"-x", "x"}, {"a--b", "a_b"}, {"Caf\xC3\xA9", "caf_"}, {"x__y", "x_y"},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_name(c.in), c.out) << c.in;
}

TEST(Queries, ImportableExtensionsOnceEach) {
    World w{STAND_IN_KINDS};
    std::vector<std::string_view> ext = get_all_importable_file_extensions(&w.registry);
    std::sort(ext.begin(), ext.end());
    EXPECT_EQ(ext, (std::vector<std::string_view>{"abc", "fbx", "obj"}));
}

TEST(Queries, NamedFindersUseTheKindsTypeNames) {
    World w{STAND_IN_KINDS};
    EXPECT_EQ(find_single_simulation_node(w.root), nullptr);
    Node_Simulation* sim = w.add<Node_Simulation>();
    EXPECT_EQ(find_single_simulation_node(w.root), &sim->node);
    EXPECT_EQ(find_single_render_node(w.root), nullptr);  // no such kind registered
    std::vector<Node*> cameras;
    collect_camera_nodes(w.root, &cameras);
    EXPECT_TRUE(cameras.empty());
    Node* burst = &w.add<Node_Burst>()->node;
    link_pin(sim->node.outputs[0], burst->inputs[0]);
    EXPECT_EQ(find_linked_simulation_node(burst, 1), &sim->node);
    EXPECT_EQ(find_linked_simulation_node(burst, 2), nullptr);
}
