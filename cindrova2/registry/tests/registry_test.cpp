// Registration of the node kinds, the application's link rules and the UI
// node registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/reflect_define.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/parameter_types.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/registry/ui_nodes.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "kui/icons.h"
#include "kui/tests/kui_fixture.h"

// Small kinds named like the application's, for the rules that go by kind.
namespace app_test {

struct Node_Import {
    graph::Node node;
    double scale = 100;
};
struct Node_Collider {
    graph::Node node;
    bool parent_control = false;
};
struct Node_Shape_Noise {
    graph::Node node;
    bool shape_active = true;
};
struct Node_Export_VDB {
    graph::Node node;
    double threshold = 0;
};
struct Node_Simulation {
    graph::Node node;
    bool previous_mode = false;
};
struct Node_Scene {
    graph::Node node;
    double exposure = 0;
};
struct Node_Shape_Primitive {
    graph::Node node;
    uint8_t type = 0;
};
struct Node_Shape_Blend {
    graph::Node node;
    uint8_t type = 0;
};
struct Node_Light_Point {
    graph::Node node;
    bool spawn_previous_position = false;
};
struct Node_Render {
    graph::Node node;
    std::string directory;
    std::string filename;
};
struct Node_Descriptors {
    graph::Node node;
    double emission_rate = 0;
    double _hidden_gain = 0;
    graph::Color_Rgb tint;
    std::string label_text;
    std::array<std::array<double, 2>, 4> mask_refs{};
    double sharpness = 0;
};
BASE_REFLECT_DECLARE(Node_Render);
BASE_REFLECT_DECLARE(Node_Descriptors);
BASE_REFLECT_RECORD(Node_Render, (node, directory, filename))
BASE_REFLECT_RECORD(Node_Descriptors, (node, emission_rate, _hidden_gain, tint, label_text, mask_refs, sharpness))
BASE_REFLECT_DECLARE(Node_Import);
BASE_REFLECT_DECLARE(Node_Collider);
BASE_REFLECT_DECLARE(Node_Shape_Noise);
BASE_REFLECT_DECLARE(Node_Export_VDB);
BASE_REFLECT_DECLARE(Node_Simulation);
BASE_REFLECT_DECLARE(Node_Scene);
BASE_REFLECT_DECLARE(Node_Shape_Primitive);
BASE_REFLECT_DECLARE(Node_Shape_Blend);
BASE_REFLECT_DECLARE(Node_Light_Point);
BASE_REFLECT_RECORD(Node_Import, (node, scale))
BASE_REFLECT_RECORD(Node_Collider, (node, parent_control))
BASE_REFLECT_RECORD(Node_Shape_Noise, (node, shape_active))
BASE_REFLECT_RECORD(Node_Export_VDB, (node, threshold))
BASE_REFLECT_RECORD(Node_Simulation, (node, previous_mode))
BASE_REFLECT_RECORD(Node_Scene, (node, exposure))
BASE_REFLECT_RECORD(Node_Shape_Primitive, (node, type))
BASE_REFLECT_RECORD(Node_Shape_Blend, (node, type))
BASE_REFLECT_RECORD(Node_Light_Point, (node, spawn_previous_position))

namespace {

using graph::Pin_Info;
using kind_fixture::pin;

Pin_Info import_outputs[] = {pin("Geometry"), pin("Mask 1"), pin("Mask 2"), pin("Mask 3"), pin("Mask 4"),
                             pin("Transform")};
Pin_Info collider_inputs[] = {pin("Shapes")};
Pin_Info shape_outputs[] = {pin("Shape")};
Pin_Info export_inputs[] = {pin("Volume")};
Pin_Info simulation_outputs[] = {pin("Volume"), pin("Particles"), pin("Other")};
Pin_Info scene_inputs[] = {pin("Volume"), pin("Particles")};

graph::Parameter_Info previous_mode[] = {nodes::tables::param("previous_mode", "", "", 0, 0, 0,
                                                              graph::Parameter_Bounds_Clamp::Soft, false, 0,
                                                              graph::default_of(false), "")};
graph::Parameter_Info previous_position[] = {nodes::tables::param("spawn_previous_position", "", "", 0, 0, 0,
                                                                  graph::Parameter_Bounds_Clamp::Soft, false, 0,
                                                                  graph::default_of(false), "")};

graph::Parameter_Info descriptors[] = {
    nodes::tables::param("emission_rate", "", "", 0, 10, 0, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_of(1.0), ""),
    nodes::tables::param("_hidden_gain", "", "", 0, 1, 0.25, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_of(0.0), ""),
    nodes::tables::param("tint", "Tint", "", 0, 10, 4, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_of(graph::Color_Rgb{{1, 0.5, 0}}), ""),
    nodes::tables::param("label_text", "Text", "", 0, 0, 0, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_string("x"), ""),
    nodes::tables::param("mask_refs.3.1", "", "", 0, 1, 0, graph::Parameter_Bounds_Clamp::Clamp_Both, false, 0,
                         graph::default_of(0.0), ""),
    nodes::tables::param("sharpness", "Sharpness", "", 0, 1, 0.5, graph::Parameter_Bounds_Clamp::Clamp_Max, false, 0,
                         graph::default_of(0.0), ""),
};

struct Kinds : kind_fixture::Kind_Fixture {
    graph::Node_Info import, collider, noise, exporter, simulation, scene, primitive, blend, light, render, described;

    void SetUp() override {
        Kind_Fixture::SetUp();
        registry.get_output_pin_info_bases = &nodes::get_output_pin_info_bases;
        registry.check_pin_compatibility = &cindrova2::check_pin_compatibility;
        add<Node_Import>(import, "Import", {}, import_outputs);
        add<Node_Collider>(collider, "Collider", collider_inputs, {});
        add<Node_Shape_Noise>(noise, "Shape: Noise", {}, shape_outputs);
        add<Node_Export_VDB>(exporter, "Export: VDB", export_inputs, {});
        add<Node_Simulation>(simulation, "Simulation", {}, simulation_outputs, previous_mode);
        add<Node_Scene>(scene, "Scene", scene_inputs, {});
        add<Node_Shape_Primitive>(primitive, "Shape: Primitive", {}, shape_outputs);
        add<Node_Shape_Blend>(blend, "Shape: Blend", {}, shape_outputs);
        add<Node_Render>(render, "Render", {}, {});
    }
    graph::Input_Pin* control_pin(graph::Node* node) {
        graph::Pin_Info_Base* info = graph::new_pin_info(&registry, "Import control", "", {}, true);
        return graph::add_input_pin(node, info);
    }
};

graph::Pin_Compatibility check(graph::Output_Pin* out, graph::Input_Pin* in) {
    return cindrova2::check_pin_compatibility(out, in);
}

TEST_F(Kinds, ImportOutputsFeedControlInputsOnlyFromTheirTransformPins) {
    auto* imp = make<Node_Import>();
    auto* col = make<Node_Collider>();
    auto* vdb = make<Node_Export_VDB>();
    auto* shape = make<Node_Shape_Noise>();
    graph::Input_Pin* control = control_pin(&col->node);
    graph::Input_Pin* shapes = col->node.inputs[0];
    graph::Input_Pin* noise_control = control_pin(&shape->node);
    graph::Output_Pin* geometry = imp->node.outputs[0];
    graph::Output_Pin* mask4 = imp->node.outputs[4];
    graph::Output_Pin* transform = imp->node.outputs[5];
    // A pin the Import node adds at run time (a bone, a mesh or a camera).
    graph::Output_Pin* bone = graph::add_output_pin(&imp->node, graph::new_pin_info(&registry, "Bone", "", {}, false));

    struct Case {
        graph::Output_Pin* out;
        graph::Input_Pin* in;
        bool can_link;
        const char* what;
    };
    const Case cases[] = {
        {geometry, control, false, "Geometry into Import control"},
        {mask4, control, false, "a mask into Import control"},
        {geometry, shapes, true, "Geometry into another input"},
        {transform, control, true, "Transform into Import control"},
        {transform, shapes, false, "Transform into another input of a movable kind"},
        {transform, noise_control, false,
         "Transform into the control input of a kind that is not movable"},
        {bone, control, true, "a run-time pin into Import control"},
        {bone, shapes, false, "a run-time pin into another input of a movable kind"},
        {geometry, vdb->node.inputs[0], true, "Geometry into Export: VDB"},
        {transform, vdb->node.inputs[0], true, "Transform into Export: VDB"},
    };
    for (const Case& c : cases) {
        graph::Pin_Compatibility r = check(c.out, c.in);
        EXPECT_EQ(r.can_link, c.can_link) << c.what;
        EXPECT_EQ(r.reason, c.can_link ? "" : "Output pin is not compatible with node") << c.what;
    }
    // A run-time pin into a kind that is not movable is this rule's business only
    // through its label: an ordinary input is allowed.
    auto* other = make<Node_Scene>();
    EXPECT_TRUE(check(bone, other->node.inputs[0]).can_link);
    // The Transform pin into a non-movable kind's other input is refused.
    EXPECT_FALSE(check(transform, other->node.inputs[0]).can_link);
}

TEST_F(Kinds, SimulationVolumeAndParticlesFeedTheSceneInputOfTheirOwnLabel) {
    auto* sim = make<Node_Simulation>();
    auto* scene_node = make<Node_Scene>();
    auto* col = make<Node_Collider>();
    graph::Output_Pin* volume = sim->node.outputs[0];
    graph::Output_Pin* particles = sim->node.outputs[1];
    graph::Output_Pin* other = sim->node.outputs[2];
    EXPECT_TRUE(check(volume, scene_node->node.inputs[0]).can_link);
    EXPECT_FALSE(check(volume, scene_node->node.inputs[1]).can_link);
    EXPECT_TRUE(check(particles, scene_node->node.inputs[1]).can_link);
    EXPECT_FALSE(check(particles, scene_node->node.inputs[0]).can_link);
    EXPECT_TRUE(check(other, scene_node->node.inputs[0]).can_link);
    EXPECT_TRUE(check(volume, col->node.inputs[0]).can_link);
    EXPECT_EQ(check(volume, scene_node->node.inputs[1]).reason, "Output pin is not compatible with node");
}

TEST_F(Kinds, InstanceIconsFollowTheirData) {
    auto* prim = make<Node_Shape_Primitive>();
    auto* blend_node = make<Node_Shape_Blend>();
    auto* noise_node = make<Node_Shape_Noise>();
    cindrova2::UI_Node_Registry ui = cindrova2::init_ui_node_registry(&registry);
    struct Case {
        uint8_t type;
        const char* icon;
    };
    for (Case c : {Case{0, "sphere_node"}, Case{2, "cube_node"}, Case{6, "cylinder_node"}, Case{9, "cone_node"},
                   Case{12, "spiral_node"}, Case{13, ""}}) {
        prim->type = c.type;
        EXPECT_EQ(cindrova2::get_ui_node_icon(&ui, &prim->node), c.icon) << int(c.type);
    }
    for (Case c : {Case{1, "union_node"}, Case{3, "subtract_node"}, Case{5, "intersect_node"}, Case{6, "blend_add_node"},
                   Case{7, "blend_morph_node"}, Case{8, ""}}) {
        blend_node->type = c.type;
        EXPECT_EQ(cindrova2::get_ui_node_icon(&ui, &blend_node->node), c.icon) << int(c.type);
    }
    EXPECT_EQ(cindrova2::get_ui_node_icon(&ui, &noise_node->node), "");
    EXPECT_EQ(cindrova2::node_icon(&ui, &noise_node->node), "noise_node");
    EXPECT_EQ(cindrova2::node_icon(&ui, &prim->node), "primitive_node");  // type 13 is out of range
}

TEST_F(Kinds, KeysWithPreviousStopStartUpExceptTheModeOfSimulationAndShading) {
    EXPECT_EQ(graph::check_registry_for_bad_parameter_names(&registry), "");
    add<Node_Light_Point>(light, "Light: Point", {}, {}, previous_position);
    EXPECT_EQ(graph::check_registry_for_bad_parameter_names(&registry),
              "serializing parameter spawn_previous_position on node Light: Point -- this has been a cause of bugs. "
              "If you actually want to do this, either rename the parameter or add it to the whitelist");
}

TEST_F(Kinds, RegistrationCompletesTheTablesDescriptors) {
    add<Node_Descriptors>(described, "Descriptors", {}, {}, descriptors);
    EXPECT_EQ(described.base.parameter_count, 6);
    EXPECT_EQ(described.base.registry, &registry);
    const graph::Parameter_Info& rate = descriptors[0];
    EXPECT_EQ(rate.label, "Emission Rate");
    EXPECT_TRUE(rate.flags & graph::PARAMETER_FLAG_LABEL_FROM_KEY);
    EXPECT_EQ(rate.exponent, 1.0);   // 0 in the table
    Node_Descriptors d;
    auto offset_of = [&](const void* field) {
        return int64_t(static_cast<const char*>(field) - reinterpret_cast<const char*>(&d));
    };
    EXPECT_EQ(rate.offset, offset_of(&d.emission_rate));
    EXPECT_EQ(descriptors[1].label, "Hidden Gain");   // the leading underscore is dropped
    EXPECT_EQ(descriptors[1].exponent, 0.25);
    EXPECT_EQ(descriptors[2].min, 0.0);   // a colour ranges over 0 to 1 whatever the table says
    EXPECT_EQ(descriptors[2].max, 1.0);
    EXPECT_EQ(descriptors[2].exponent, 4.0);
    EXPECT_FALSE(descriptors[2].flags & graph::PARAMETER_FLAG_LABEL_FROM_KEY);
    EXPECT_TRUE(descriptors[3].no_override);   // strings take no override
    EXPECT_EQ(descriptors[4].offset, offset_of(&d.mask_refs[3][1]));
    EXPECT_EQ(descriptors[4].label, "Mask Refs.3.1");
    EXPECT_EQ(descriptors[5].exponent, 0.5);
    EXPECT_EQ(described.base.parameter_name_map.at("mask_refs.3.1"), 4);
    EXPECT_EQ(descriptors[0].default_any.id, base::type_of<double>());
}

TEST_F(Kinds, ExportNodesNameTheirOutputByDirectoryAndFile) {
    auto* r = make<Node_Render>();
    r->directory = "home://renders";
    r->filename = "smoke_$(variation)_####";
    EXPECT_EQ(cindrova2::default_export_node_name(&r->node), "home://renders/smoke_$(variation)_####");
    auto* n = make<Node_Shape_Noise>();
    EXPECT_DEATH(cindrova2::default_export_node_name(&n->node), "bad node type; all exportable nodes should be handled above");
    cindrova2::app().exports.overwrite_confirmed = true;
    cindrova2::variation_end_run();
    EXPECT_FALSE(cindrova2::app().exports.overwrite_confirmed);
}

TEST_F(Kinds, SharedListsResolveByRegisteredName) {
    nodes::resolve_shared_compatible_types(&registry);
    auto movable = nodes::import_control_types();
    // Of the 14, only these three are registered here, in the list's order.
    EXPECT_EQ(std::vector<graph::Type_Id>(movable.begin(), movable.end()),
              (std::vector<graph::Type_Id>{base::type_of<Node_Collider>(), base::type_of<Node_Shape_Primitive>(),
                                           base::type_of<Node_Simulation>()}));
    auto sources = nodes::shared_compatible_types(nodes::Compatible_List::Shape_Sources);
    EXPECT_EQ(std::vector<graph::Type_Id>(sources.begin(), sources.end()),
              (std::vector<graph::Type_Id>{base::type_of<Node_Shape_Primitive>(), base::type_of<Node_Shape_Noise>(),
                                           base::type_of<Node_Shape_Blend>(), base::type_of<Node_Import>()}));
    struct Count {
        nodes::Compatible_List list;
        size_t names;
    };
    for (Count c : {Count{nodes::Compatible_List::Modulators, 8}, Count{nodes::Compatible_List::Modulators_Color, 10},
                    Count{nodes::Compatible_List::Modulators_Color_Gradient, 10}, Count{nodes::Compatible_List::Lights, 4},
                    Count{nodes::Compatible_List::Forces, 6}, Count{nodes::Compatible_List::Shape_Sources, 8},
                    Count{nodes::Compatible_List::Shape_Consumers, 12},
                    Count{nodes::Compatible_List::Geometry_Consumers, 11}, Count{nodes::Compatible_List::Movable, 14},
                    Count{nodes::Compatible_List::Camera, 1}})
        EXPECT_EQ(nodes::compatible_list_names(c.list).size(), c.names) << int(c.list);
    auto shape_consumers = nodes::compatible_list_names(nodes::Compatible_List::Shape_Consumers);
    auto geometry = nodes::compatible_list_names(nodes::Compatible_List::Geometry_Consumers);
    std::vector<std::string_view> without_transform;
    for (auto n : shape_consumers)
        if (n != "Node_Shape_Transform") without_transform.push_back(n);
    EXPECT_EQ(without_transform, std::vector<std::string_view>(geometry.begin(), geometry.end()));
}

}  // namespace
}  // namespace app_test

namespace {

// The application's own registry, with every kind that is linked in.
struct App_Registry : ::testing::Test {
    graph::Registry registry;
    void SetUp() override { ASSERT_TRUE(cindrova2::init_graph_registry(&registry).ok); }
    void TearDown() override { graph::registry_fini(&registry); }
};

TEST_F(App_Registry, KindsRegisterInTheirFixedOrder) {
    auto order = cindrova2::kind_registrations();
    ASSERT_EQ(order.size(), 43u);
    std::vector<std::string_view> expected;
    for (const auto& k : order)
        if (k.register_kind) expected.push_back(k.label);
    std::vector<std::string_view> registered;
    for (graph::Type_Id t : registry.kinds_in_order) registered.push_back(registry.node_traits.at(t).info->label);
    EXPECT_EQ(registered, expected);
    // The graph model's ten kinds are always there; MIDI comes with its own package.
    for (std::string_view label : {"Color: Gradient", "Color Selector", "Mod: Oscillator", "Mod: ADSR", "Mod: Cycle",
                                   "Mod: Constant", "Mod: Combine", "Mod: Math", "Mod: Time Shift", "Color: Constant"})
        EXPECT_NE(std::find(registered.begin(), registered.end(), label), registered.end()) << label;
    // Every kind that is in carries the number of descriptors of its table.
    const std::map<std::string_view, graph::i64> descriptor_counts = {
        {"Camera", 25},
        {"Color: Gradient", 1},
        {"Color Selector", 1},
        {"Light: Point", 5},
        {"Light: Directional", 10},
        {"Light: Ambient", 7},
        {"Light: Spot", 12},
        {"Simulation", 131},
        {"Shading", 88},
        {"Ground", 7},
        {"Skybox", 9},
        {"Volume Processing", 104},
        {"Scene", 55},
        {"Emitter: Volume", 40},
        {"Emitter: Particles", 103},
        {"Shape: Primitive", 41},
        {"Shape: Burst", 34},
        {"Shape: Noise", 9},
        {"Shape: Blend", 7},
        {"Shape: Particles", 65},
        {"Shape: Modifier", 8},
        {"Shape: Transform", 9},
        {"Import", 58},
        {"Collider", 19},
        {"Mod: Oscillator", 8},
        {"Mod: ADSR", 8},
        {"Mod: MIDI", 15},
        {"Mod: Cycle", 5},
        {"Mod: Constant", 5},
        {"Mod: Combine", 2},
        {"Mod: Math", 6},
        {"Mod: Time Shift", 2},
        {"Color: Constant", 1},
        {"Force: Point", 43},
        {"Force: Vorticles", 56},
        {"Force: Line", 49},
        {"Force: Toroidal", 48},
        {"Force: Vector Field", 43},
        {"Force: Noise", 42},
        {"Render", 60},
        {"Export: VDB", 31},
        {"Export: Particles", 18},
        {"Camera: Look At", 7},
    };
    ASSERT_EQ(descriptor_counts.size(), 43u);
    for (graph::Type_Id t : registry.kinds_in_order) {
        const graph::Node_Info_Base* info = registry.node_traits.at(t).info;
        EXPECT_EQ(info->parameter_count, descriptor_counts.at(info->label)) << info->label;
    }
    EXPECT_EQ(order[0].label, "Camera");
    EXPECT_EQ(order[26].label, "Mod: MIDI");
    EXPECT_EQ(order[42].label, "Camera: Look At");
    // Registered names are the bare type names.
    EXPECT_EQ(registry.node_string_type_map.at("Node_Color_Gradient"), base::type_of<graph::Node_Color_Gradient>());
    for (const auto& [name, type] : registry.node_string_type_map) EXPECT_EQ(name.find('('), std::string::npos);
}

TEST_F(App_Registry, CallbacksAndListsAreTheApplications) {
    EXPECT_EQ(registry.get_parameter_info, &nodes::get_parameter_info);
    EXPECT_EQ(registry.get_input_pin_info_bases, &nodes::get_input_pin_info_bases);
    EXPECT_EQ(registry.get_output_pin_info_bases, &nodes::get_output_pin_info_bases);
    EXPECT_EQ(registry.check_pin_compatibility, &cindrova2::check_pin_compatibility);
    EXPECT_EQ(registry.get_root_graph_context, &cindrova2::get_root_graph_context);
    EXPECT_EQ(registry.get_config_value, &nodes::get_config_value);
    EXPECT_EQ(registry.pin_info_type, base::type_of<graph::Pin_Info>());
    const std::vector<graph::Type_Id> seven = {
        base::type_of<graph::Node_Constant>(), base::type_of<graph::Node_Oscillator>(),
        base::type_of<graph::Node_Adsr>(),     base::type_of<graph::Node_Cycle>(),
        base::type_of<graph::Node_Combine>(),  base::type_of<graph::Node_Math>(),
        base::type_of<graph::Node_Time_Shift>()};
    auto first_seven = [](const std::vector<graph::Type_Id>& v) {
        return std::vector<graph::Type_Id>(v.begin(), v.begin() + std::min<size_t>(7, v.size()));
    };
    EXPECT_EQ(first_seven(registry.compatible_types_modulator), seven);
    EXPECT_EQ(first_seven(registry.compatible_types_color), seven);
    EXPECT_EQ(registry.compatible_types_color[7], base::type_of<graph::Node_Color>());
    EXPECT_EQ(registry.compatible_types_color[8], base::type_of<graph::Node_Color_Selector>());
    EXPECT_EQ(registry.compatible_types_color_gradient[8], base::type_of<graph::Node_Color_Gradient>());
    // No configuration values: false, and the value stays as it was.
    int value = 7;
    EXPECT_FALSE(nodes::get_config_value("", &value));
    EXPECT_FALSE(nodes::get_config_value("anything", &value));
    EXPECT_EQ(value, 7);
    // The root graph is the current project's.
    graph::Context* graph = graph::new_context(&registry);
    cindrova2::app().graphs.root = graph;
    EXPECT_EQ(registry.get_root_graph_context(), graph);
    cindrova2::app().graphs.root = nullptr;
    graph::delete_context(graph, true);
}

TEST_F(App_Registry, RegisteringAgainChangesNothing) {
    const size_t kinds = registry.kinds_in_order.size();
    graph::Node_Info_Base* info = registry.node_traits.at(base::type_of<graph::Node_Oscillator>()).info;
    const auto count = info->parameter_count;
    for (const auto& k : cindrova2::kind_registrations()) {
        if (k.register_kind) {
            EXPECT_TRUE(k.register_kind(&registry)) << k.label;
        }
    }
    EXPECT_EQ(registry.kinds_in_order.size(), kinds);
    EXPECT_EQ(registry.node_traits.at(base::type_of<graph::Node_Oscillator>()).info, info);
    EXPECT_EQ(info->parameter_count, count);
}

TEST_F(App_Registry, CategoriesHoldEveryRegisteredKindOnce) {
    cindrova2::UI_Node_Registry ui = cindrova2::init_ui_node_registry(&registry);
    ASSERT_EQ(ui.categories.size(), 16u);
    const char* names[16] = {"Shape",     "Emitter", "Collider", "Force", "Light",  "Camera",     "Import",  "Export",
                             "Modulator", "Color",   "Skybox",   "Ground", "Scene", "Simulation", "Shading", "Volume"};
    std::multiset<graph::Type_Id> seen;
    size_t submenus = 0;
    for (size_t i = 0; i < 16; i++) {
        EXPECT_EQ(ui.categories[i].name, names[i]);
        seen.insert(ui.categories[i].types.begin(), ui.categories[i].types.end());
        submenus += cindrova2::node_category_texts()[i].kinds.size() > 1;
    }
    EXPECT_EQ(submenus, 8u);
    EXPECT_EQ(ui.categories[9].icon, "color");
    EXPECT_EQ(ui.categories[1].icon, "emitter_node_group");
    for (graph::Type_Id t : registry.kinds_in_order) EXPECT_EQ(seen.count(t), 1u) << registry.node_traits.at(t).name;
    EXPECT_EQ(seen.size(), registry.kinds_in_order.size());
    // Modulators in menu order, not registration order.
    const auto& mods = ui.categories[8].types;
    ASSERT_GE(mods.size(), 7u);
    EXPECT_EQ(mods[0], base::type_of<graph::Node_Constant>());
    EXPECT_EQ(mods[1], base::type_of<graph::Node_Oscillator>());
    EXPECT_EQ(mods[6], base::type_of<graph::Node_Adsr>());
    size_t category_kinds = 0;
    for (const auto& c : cindrova2::node_category_texts()) category_kinds += c.kinds.size();
    EXPECT_EQ(category_kinds, 43u);
    // 44 icon rows: Node_Shape_Bitmap has one but is never registered.
    EXPECT_EQ(cindrova2::ui_node_info_texts().size(), 44u);
    EXPECT_EQ(registry.node_string_type_map.count("Node_Shape_Bitmap"), 0u);
    for (graph::Type_Id t : registry.kinds_in_order) EXPECT_EQ(ui.infos.count(t), 1u) << registry.node_traits.at(t).name;
    EXPECT_EQ(ui.infos.at(base::type_of<graph::Node_Oscillator>()).icon, "oscillator_node");
    EXPECT_EQ(ui.infos.at(base::type_of<graph::Node_Adsr>()).color, "Node_Primitive3");
}

}  // namespace

namespace {

// The add-node menu draws each category's icon and each kind's icon (at the
// node's small size): a name the built-in icon set lacks draws as a pink
// placeholder square.
TEST_F(App_Registry, EveryCategoryAndKindIconIsInTheIconSet) {
    kui_test::Harness h;
    kui::init_icons(h.ctx.get());
    const kui::Icons* icons = kui::icons_of(h.ctx.get());
    const auto known = [&](std::string_view name) {
        return icons->png_data[0].contains(name) && icons->png_data[1].contains(name);
    };
    const cindrova2::UI_Node_Registry ui = cindrova2::init_ui_node_registry(&registry);
    for (const auto& c : ui.categories) EXPECT_TRUE(known(c.icon)) << c.name << ": " << c.icon;
    for (const auto& [type, info] : ui.infos) {
        EXPECT_TRUE(known(info.icon)) << info.icon;
        EXPECT_TRUE(known(std::string(info.icon) + "_small")) << info.icon;
    }
}

}  // namespace
