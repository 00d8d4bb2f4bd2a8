// The Import node: tabs, metadata and dynamic pins, the control transform it
// gives movable nodes, and the transform helpers of imported models.
#include <gtest/gtest.h>

#include <cmath>

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/nodes/node_transform.h"
#include "graph/parameter.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::import {

using nodes::Node_Export_VDB;
using nodes::Node_Force_Point;
using nodes::Node_Scene;
using nodes::Node_Shape_Transform;

namespace {

using nodes::Node_Import;

struct Import_Node : Kind_Fixture {
    void SetUp() override {
        ASSERT_TRUE(nodes::register_node_import(&registry));
        ASSERT_TRUE(nodes::register_node_force_point(&registry));
        ASSERT_TRUE(nodes::register_node_shape_transform(&registry));
        ASSERT_TRUE(nodes::register_node_export_vdb(&registry));
        ASSERT_TRUE(nodes::register_node_scene(&registry));
    }
    void TearDown() override {
        for (auto*& m : sim->sim_ctx.models) m = nullptr;
        Kind_Fixture::TearDown();
    }
    // The simulator whose model slot 0 holds test_model once a test installs it.
    std::unique_ptr<cindrova_simulator::Context> sim = std::make_unique<cindrova_simulator::Context>();
};

std::vector<std::string> labels(graph::Node* node) {
    std::vector<std::string> out;
    for (graph::Output_Pin* p : node->outputs) out.emplace_back(p->base.info->label);
    return out;
}

std::vector<std::string> keys(const std::vector<graph::Metadata_Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.key);
    return out;
}

TEST_F(Import_Node, NewNodeHasTheStaticPinsDefaultsAndScaleLabels) {
    Node_Import* d = make<Node_Import>();
    EXPECT_EQ(labels(&d->node),
              (std::vector<std::string>{"Geometry", "Mask 1", "Mask 2", "Mask 3", "Mask 4", "Transform"}));
    EXPECT_EQ(d->node.info->parameter_count, 58);
    EXPECT_EQ(d->curr_xform.master_scale, cindrova_simulator::Master_Scale::X_1);
    EXPECT_DOUBLE_EQ(d->curr_xform.scale, 100);
    EXPECT_EQ(d->mask_refs[3][2], 0);
    const graph::i64 id = d->node.info->parameter_name_map.at("curr_xform.master_scale");
    EXPECT_EQ(graph::get_parameter_enum_strings(&d->node, id),
              (std::vector<std::string>{"\u00d7 0.0001", "\u00d7 0.001", "\u00d7 0.01", "\u00d7 0.1", "\u00d7 1",
                                        "\u00d7 10", "\u00d7 100", "\u00d7 1000", "\u00d7 10000"}));
    EXPECT_EQ(graph::get_parameter_enum_string(&d->node, id, graph::get_parameter_as_i64(&d->node, id)), "\u00d7 1");
    EXPECT_TRUE(d->camera_pins.empty() && d->bone_pins.empty() && d->mesh_pins.empty());
}

TEST_F(Import_Node, TabsListTheirKeysByState) {
    Node_Import* d = make<Node_Import>();
    struct Case {
        std::string tab;
        bool flag;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"Asset", false, {"#import_file"}},
        {"Animations", true, {"animated", "#animations"}},
        {"Animations", false, {"animated"}},
        {"Playback", false, {"loop_animation", "override_fps", "frame_offset", "duration_offset", "#playback_info"}},
        {"Playback", true, {"loop_animation", "override_fps", "fps", "frame_offset", "duration_offset", "#playback_info"}},
        {"Rendering", false, {"albedo", "volumetric_shading", "render_all", "rendered_masks.0", "rendered_masks.1",
                              "rendered_masks.2", "rendered_masks.3"}},
        {"Rendering", true, {"albedo", "volumetric_shading", "lighting_bias", "render_all", "rendered_masks.0",
                             "rendered_masks.1", "rendered_masks.2", "rendered_masks.3"}},
        {"Mask 3", false, {"mask_modes.2", "#mask2", "mask_colors.2.0", "mask_refs.2.0", "mask_colors.2.1",
                           "mask_refs.2.1", "mask_colors.2.2", "mask_refs.2.2", "mask_colors.2.3", "mask_refs.2.3"}},
        {"Mask 5", false, {}},
        {"Control", false, {"#control"}},
        {"control", false, {}},
    };
    for (const Case& c : cases) {
        d->animated = d->override_fps = d->volumetric_shading = c.flag;
        std::vector<std::string> got;
        d->node.vtable->get_parameters(&d->node, c.tab, &got);
        EXPECT_EQ(got, c.keys) << c.tab << " " << c.flag;
        for (const std::string& k : got) {
            if (k[0] != '#') {
                EXPECT_TRUE(d->node.info->parameter_name_map.count(k)) << k;
            }
        }
    }
}

TEST_F(Import_Node, MetadataRoundTripKeepsPinsInOrder) {
    Node_Import* d = make<Node_Import>();
    EXPECT_EQ(keys(write_metadata(&d->node)), (std::vector<std::string>{"animation_index"}));

    nodes::node_import_add_camera_pin(d, "A");
    nodes::node_import_add_camera_pin(d, "B");
    nodes::node_import_add_bone_pin(d, 3, "Spine");
    d->mask_meshes[0][7] = true;
    d->animation_index = 2;
    const auto entries = write_metadata(&d->node);
    EXPECT_EQ(keys(entries), (std::vector<std::string>{"masks.0.meshes.7", "camera_pins.0", "camera_pins.1",
                                                       "bone_pins.0.name", "bone_pins.0.index", "animation_index"}));
    EXPECT_EQ(std::get<std::string>(entries[1].value), "A");
    EXPECT_EQ(std::get<graph::i64>(entries[4].value), 3);

    Node_Import* e = make<Node_Import>();
    read_metadata(&e->node, entries);
    EXPECT_EQ(labels(&e->node), (std::vector<std::string>{"Geometry", "Mask 1", "Mask 2", "Mask 3", "Mask 4",
                                                          "Transform", "A", "B", "Spine"}));
    EXPECT_EQ(e->bone_indices, (std::vector<graph::i64>{3}));
    EXPECT_EQ(e->camera_pins.size(), 2u);
    EXPECT_TRUE(e->mask_meshes[0].at(7));
    EXPECT_EQ(e->animation_index, 2);
    EXPECT_TRUE(e->camera_pins[0]->base.info->unique);
    EXPECT_FALSE(e->camera_pins[0]->base.info->singleton);
}

TEST_F(Import_Node, ReadMetadataSkipsWhatItCannotUse) {
    using E = graph::Metadata_Entry;
    Node_Import* d = make<Node_Import>();
    read_metadata(&d->node, {E{"bone_pins.1.index", graph::i64(5)}, E{"bone_pins.1.name", std::string("Arm")},
                             E{"bone_pins.0.index", graph::i64(9)},       // an index without a name
                             E{"bone_pins.2.name", std::string("Lost")},  // a name without an index: no pin
                             E{"masks.4.meshes.1", true}, E{"masks.-1.meshes.1", true},  // masks outside 0 to 3
                             E{"masks.1.bones.8", graph::i64(1)},                        // not a bool
                             E{"masks.1.bones.x", true}, E{"masks.1", true}, E{"masks.2.bones.12", false},
                             E{"camera_pins.x", std::string("No")}, E{"camera_pins.0", graph::i64(3)},
                             E{"mesh_pins.18446744073709551615.index", graph::i64(1)},  // would need 2^64 entries
                             E{"mesh_pins.1000000000000.index", graph::i64(1)}, E{"mesh_pins.0.index", graph::i64(4)},
                             E{"other.0", true}, E{"nodots", true}, E{"animation_index", std::string("7")}});
    EXPECT_EQ(labels(&d->node), (std::vector<std::string>{"Geometry", "Mask 1", "Mask 2", "Mask 3", "Mask 4",
                                                          "Transform", "(unnamed)", "Arm", "(unnamed)"}));
    EXPECT_EQ(d->bone_indices, (std::vector<graph::i64>{9, 5}));
    EXPECT_EQ(d->mesh_indices, (std::vector<graph::i64>{4}));
    EXPECT_TRUE(d->camera_pins.empty());
    for (int m = 0; m < 4; m++) EXPECT_TRUE(d->mask_meshes[size_t(m)].empty());
    EXPECT_EQ(d->mask_bones[1].size(), 0u);
    ASSERT_EQ(d->mask_bones[2].size(), 1u);
    EXPECT_FALSE(d->mask_bones[2].at(12));
    EXPECT_EQ(d->animation_index, 0);
}

TEST_F(Import_Node, EmptyNamesGetPlaceholderLabels) {
    Node_Import* d = make<Node_Import>();
    nodes::node_import_add_camera_pin(d, "");
    nodes::node_import_add_bone_pin(d, 0, "");
    nodes::node_import_add_mesh_pin(d, 0, "");
    EXPECT_EQ(d->camera_pins[0]->base.info->label, "Unnamed camera");
    EXPECT_EQ(d->bone_pins[0]->base.info->label, "(unnamed)");
    EXPECT_EQ(d->mesh_pins[0]->base.info->label, "(unnamed)");
    // Bone and mesh pins may feed the movable kinds; camera pins only cameras (not registered here).
    EXPECT_EQ(d->bone_pins[0]->base.info->compatible_types.size(), 2u);
    EXPECT_TRUE(d->camera_pins[0]->base.info->compatible_types.empty());
}

TEST_F(Import_Node, RemovingABonePinKeepsTheOthersAndTheirLinks) {
    Node_Import* d = make<Node_Import>();
    auto* a = make<Node_Force_Point>();
    auto* b = make<Node_Force_Point>();
    graph::Output_Pin* p0 = nodes::node_import_add_bone_pin(d, 10, "Hip");
    graph::Output_Pin* p1 = nodes::node_import_add_bone_pin(d, 11, "Spine");
    graph::Output_Pin* p2 = nodes::node_import_add_bone_pin(d, 12, "Head");
    graph::link_pin(p1, a->node.inputs[0]);
    graph::link_pin(p2, b->node.inputs[0]);
    nodes::node_import_remove_bone_pin(d, p1);
    EXPECT_EQ(d->bone_pins, (std::vector<graph::Output_Pin*>{p0, p2}));
    EXPECT_EQ(d->bone_indices, (std::vector<graph::i64>{10, 12}));
    EXPECT_TRUE(a->node.inputs[0]->base.raw_links.empty());
    ASSERT_EQ(b->node.inputs[0]->base.raw_links.size(), 1u);
    EXPECT_EQ(b->node.inputs[0]->base.raw_links[0], &p2->base);
    EXPECT_EQ(d->node.outputs.size(), 8u);
}

TEST_F(Import_Node, LinksToPinsSharingALabelAreRestoredByPosition) {
    Node_Import* d = make<Node_Import>();
    nodes::node_import_add_bone_pin(d, 1, "");
    graph::Output_Pin* second = nodes::node_import_add_bone_pin(d, 2, "");
    const graph::i64 position = nodes::output_pin_position(&d->node, second);
    EXPECT_EQ(position, 7);

    Node_Import* e = make<Node_Import>();
    read_metadata(&e->node, write_metadata(&d->node));
    EXPECT_EQ(nodes::find_output_pin_for_link(&e->node, "(unnamed)", position), e->bone_pins[1]);
    // Without a usable position the first pin with the label is taken.
    EXPECT_EQ(nodes::find_output_pin_for_link(&e->node, "(unnamed)", -1), e->bone_pins[0]);
    EXPECT_EQ(nodes::find_output_pin_for_link(&e->node, "(unnamed)", 2), e->bone_pins[0]);
    EXPECT_EQ(nodes::find_output_pin_for_link(&e->node, "(unnamed)", 99), e->bone_pins[0]);
    EXPECT_EQ(nodes::find_output_pin_for_link(&e->node, "Nothing", 7), nullptr);
}

TEST_F(Import_Node, PinsAddedOutOfKindOrderComeBackInTheirOrder) {
    using E = graph::Metadata_Entry;
    Node_Import* d = make<Node_Import>();
    nodes::node_import_add_mesh_pin(d, 4, "");
    nodes::node_import_add_bone_pin(d, 2, "");
    nodes::node_import_add_camera_pin(d, "");
    const auto entries = write_metadata(&d->node);
    EXPECT_EQ(keys(entries), (std::vector<std::string>{"camera_pins.0", "camera_pins.0.position", "bone_pins.0.name",
                                                       "bone_pins.0.index", "bone_pins.0.position", "mesh_pins.0.name",
                                                       "mesh_pins.0.index", "mesh_pins.0.position",
                                                       "animation_index"}));
    EXPECT_EQ(std::get<graph::i64>(entries[1].value), 8);
    EXPECT_EQ(std::get<graph::i64>(entries[4].value), 7);
    EXPECT_EQ(std::get<graph::i64>(entries[7].value), 6);

    Node_Import* e = make<Node_Import>();
    read_metadata(&e->node, entries);
    EXPECT_EQ(labels(&e->node), labels(&d->node));
    ASSERT_EQ(e->mesh_pins.size(), 1u);
    ASSERT_EQ(e->bone_pins.size(), 1u);
    ASSERT_EQ(e->camera_pins.size(), 1u);
    EXPECT_EQ(e->mesh_pins[0], e->node.outputs[6]);
    EXPECT_EQ(e->bone_pins[0], e->node.outputs[7]);
    EXPECT_EQ(e->camera_pins[0], e->node.outputs[8]);
    EXPECT_EQ(keys(write_metadata(&e->node)), keys(entries));

    // Without positions on every pin (files written before them, a damaged
    // entry) the pins come back by kind: cameras, bones, meshes.
    const std::vector<std::vector<E>> by_kind = {
        {E{"mesh_pins.0.index", graph::i64(4)}, E{"bone_pins.0.index", graph::i64(2)}},
        {E{"mesh_pins.0.index", graph::i64(4)}, E{"mesh_pins.0.position", graph::i64(6)},
         E{"bone_pins.0.index", graph::i64(2)}, E{"bone_pins.0.position", std::string("7")}},
    };
    for (const auto& list : by_kind) {
        Node_Import* f = make<Node_Import>();
        read_metadata(&f->node, list);
        ASSERT_EQ(f->node.outputs.size(), 8u);
        EXPECT_EQ(f->bone_pins[0], f->node.outputs[6]);
        EXPECT_EQ(f->mesh_pins[0], f->node.outputs[7]);
    }
    // A position entry alone makes no pin.
    Node_Import* g = make<Node_Import>();
    read_metadata(&g->node, {E{"camera_pins.0.position", graph::i64(6)}, E{"bone_pins.0.position", graph::i64(7)}});
    EXPECT_EQ(g->node.outputs.size(), 6u);
}

TEST_F(Import_Node, PinCompatibilityRule) {
    Node_Import* d = make<Node_Import>();
    graph::Output_Pin* bone = nodes::node_import_add_bone_pin(d, 0, "Bone");
    auto* point = make<Node_Force_Point>();
    point->parent_control = true;
    point->node.vtable->update(&point->node);
    ASSERT_NE(point->control_pin, nullptr);
    auto* vdb = make<Node_Export_VDB>();
    auto* scene = make<Node_Scene>();
    graph::Output_Pin* geometry = d->node.outputs[0];
    graph::Output_Pin* transform = d->node.outputs[5];
    graph::Input_Pin* shape = point->node.inputs[0];
    struct Case {
        graph::Output_Pin* out;
        graph::Input_Pin* in;
        bool can;
    };
    const Case cases[] = {
        {transform, point->control_pin, true}, {bone, point->control_pin, true},
        {geometry, point->control_pin, false}, {transform, shape, false},
        {bone, shape, false},                  {geometry, shape, true},
        {transform, vdb->node.inputs[0], true}, {bone, vdb->node.inputs[0], true},
        {transform, scene->node.inputs[0], false}, {geometry, scene->node.inputs[0], true},
    };
    for (const Case& c : cases) {
        const graph::Pin_Compatibility r = nodes::check_import_pin_compatibility(c.out, c.in);
        EXPECT_EQ(r.can_link, c.can) << c.out->base.info->label << " -> " << c.in->base.info->label;
        EXPECT_EQ(r.reason, c.can ? "" : "Output pin is not compatible with node");
    }
    // Outputs of other kinds are not this rule's business.
    graph::Output_Pin other;
    other.base.parent = &scene->node;
    EXPECT_TRUE(nodes::check_import_pin_compatibility(&other, point->control_pin).can_link);
}

// ---------------------------------------------------------------------------
// Control transforms

constexpr double EPS = 1e-4;

void expect_near3(const std::array<double, 3>& got, const std::array<double, 3>& want) {
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], EPS) << "component " << i;
}

TEST_F(Import_Node, ControlTransformFollowsTheImportTransformAndInheritance) {
    Node_Import* d = make<Node_Import>();
    d->curr_xform.position = {1, 2, 3};
    d->curr_xform.rotation = {0, 0, 90};
    d->curr_xform.scale = 200;
    struct Case {
        std::array<bool, 3> position_inherit, scale_inherit;
        std::array<double, 3> want;
    };
    const Case cases[] = {
        {{true, true, true}, {true, true, true}, {1, 4, 3}},
        {{false, true, true}, {true, true, true}, {0, 4, 3}},
        {{true, true, true}, {false, true, true}, {1, 3, 3}},  // unit scale along the offset's column
    };
    for (const Case& c : cases) {
        auto* point = make<Node_Force_Point>();
        point->parent_control = true;
        point->position = {9, 9, 9};
        point->position_offset = {1, 0, 0};
        point->position_inherit = c.position_inherit;
        point->scale_inherit = c.scale_inherit;
        point->node.vtable->update(&point->node);
        expect_near3(point->transform.position, {9, 9, 9});  // not linked yet
        graph::link_pin(d->node.outputs[5], point->control_pin);
        point->node.vtable->update(&point->node);
        expect_near3(point->transform.position, c.want);
    }
}

TEST_F(Import_Node, ControlTransformRotationInheritanceAndOffsets) {
    Node_Import* d = make<Node_Import>();
    d->curr_xform.rotation = {0, 0, 90};
    d->curr_xform.scale = 100;
    auto* shape = make<Node_Shape_Transform>();
    shape->parent_control = true;
    shape->position_offset = {1, 0, 0};
    shape->rotation_offset = {10, 0, 0};
    shape->node.vtable->update(&shape->node);
    graph::link_pin(d->node.outputs[5], shape->control_pin);
    shape->node.vtable->update(&shape->node);
    expect_near3(shape->transform.position, {0, 1, 0});
    expect_near3(shape->transform.rotation, {10, 0, 90});
    shape->rotation_inherit = {false, false, false};
    shape->node.vtable->update(&shape->node);
    expect_near3(shape->transform.position, {1, 0, 0});
    expect_near3(shape->transform.rotation, {10, 0, 0});
    // A link from something other than an Import node drives nothing.
    graph::unlink_pin(shape->control_pin);
    auto* other = make<Node_Shape_Transform>();
    graph::Output_Pin* out = graph::add_output_pin(&other->node, graph::new_pin_info(&registry, "Out", "", {}, false));
    graph::link_pin(out, shape->control_pin);
    shape->node.vtable->update(&shape->node);
    expect_near3(shape->transform.position, {0, 0, 0});
}

cindrova_simulator::Model test_model;

cindrova_simulator::Animation animation(float frame_rate, float duration, uint32_t frame_count) {
    cindrova_simulator::Animation a;
    a.name = "take";
    a.frame_rate = frame_rate;
    a.duration = duration;
    a.frame_count = frame_count;
    a.time_range = {0, duration};
    return a;
}

cindrova_simulator::Matrix4 translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST_F(Import_Node, ControlPinTransformSamplesMeshesAndBones) {
    test_model = {};
    test_model.uploaded = true;
    cindrova_simulator::Mesh mesh;
    mesh.global_transform = translation(5, 0, 0);
    test_model.meshes.push_back(mesh);
    cindrova_simulator::Mesh animated;
    kam::FBX_Transform t0, t1;
    t0.translation = {0, 0, 0, 0};
    t1.translation = {0, 0, 10, 0};
    animated.keyframe_animations = {{0, {t0, t1}}};
    animated.keyframe_anim_index = 0;
    test_model.meshes.push_back(animated);
    cindrova_simulator::Bone bone;
    bone.global_transform = translation(0, 7, 0);
    test_model.bones.push_back(bone);
    sim->sim_ctx.models[0] = &test_model;

    cindrova_simulator::Asset asset;
    asset.ctx = sim.get();
    asset.model_index = 0;
    asset.animations.push_back(animation(10, 0.1f, 2));
    asset.curr_anim_index = 0;
    asset.timeline_time = 0.05;  // half way between the two frames
    Node_Import* d = make<Node_Import>();
    d->loop_animation = false;
    graph::Output_Pin* still = nodes::node_import_add_mesh_pin(d, 0, "Still");
    graph::Output_Pin* moving = nodes::node_import_add_mesh_pin(d, 1, "Moving");
    graph::Output_Pin* bone_pin = nodes::node_import_add_bone_pin(d, 0, "Bone");
    graph::Output_Pin* missing = nodes::node_import_add_bone_pin(d, 4, "Missing");
    graph::Output_Pin* camera = nodes::node_import_add_camera_pin(d, "Cam");

    struct Case {
        graph::Output_Pin* pin;
        bool asset;
        std::array<double, 3> want;  // the driven position with a zero offset
    };
    const Case cases[] = {
        {still, true, {5, 0, 0}},  {moving, true, {0, 0, 5}},  {bone_pin, true, {0, 7, 0}},
        {missing, true, {0, 0, 0}}, {camera, true, {0, 0, 0}}, {still, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        d->asset = c.asset ? &asset : nullptr;
        auto* point = make<Node_Force_Point>();
        point->parent_control = true;
        point->node.vtable->update(&point->node);
        graph::link_pin(c.pin, point->control_pin);
        point->node.vtable->update(&point->node);
        expect_near3(point->transform.position, c.want);
    }
    d->asset = nullptr;
}

TEST_F(Import_Node, AnimatedMatrixCombinesWithTheImportTransform) {
    test_model = {};
    test_model.uploaded = true;
    cindrova_simulator::Mesh mesh;
    const float c = std::cos(float(M_PI) / 4), s = std::sin(float(M_PI) / 4);
    mesh.global_transform = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};  // Rz(45) then (1, 0, 0)
    test_model.meshes.push_back(mesh);
    sim->sim_ctx.models[0] = &test_model;
    cindrova_simulator::Asset asset;
    asset.ctx = sim.get();
    asset.model_index = 0;
    Node_Import* d = make<Node_Import>();
    d->asset = &asset;
    d->curr_xform.rotation = {0, 0, 90};
    d->curr_xform.scale = 200;
    graph::Output_Pin* pin = nodes::node_import_add_mesh_pin(d, 0, "Mesh");
    auto* shape = make<Node_Shape_Transform>();
    shape->parent_control = true;
    shape->position_offset = {1, 0, 0};
    shape->node.vtable->update(&shape->node);
    graph::link_pin(pin, shape->control_pin);
    shape->node.vtable->update(&shape->node);
    // Translation (0, 2, 0) from the mesh's (1, 0, 0) turned and scaled; the offset
    // turned by 135 degrees and scaled by 2.
    expect_near3(shape->transform.position, {-std::sqrt(2.0), 2 + std::sqrt(2.0), 0});
    expect_near3(shape->transform.rotation, {0, 0, 135});
    // Without the model slot the node follows the Import node's own transform.
    sim->sim_ctx.models[0] = nullptr;
    shape->node.vtable->update(&shape->node);
    expect_near3(shape->transform.position, {0, 2, 0});
    expect_near3(shape->transform.rotation, {0, 0, 90});
    d->asset = nullptr;
}

// ---------------------------------------------------------------------------
// Transform helpers

TEST(Import_Transforms, ImportTransformToTrs) {
    struct Case {
        cindrova_simulator::Master_Scale master;
        double scale;
        std::array<double, 3> pivot, rotation;
        float want_scale;
        std::array<float, 3> want_translation;
    };
    using M = cindrova_simulator::Master_Scale;
    const Case cases[] = {
        {M::X_10, 50, {0, 0, 0}, {0, 0, 0}, 5, {0, 0, 0}},
        {M::X_0_1, 200, {0, 0, 0}, {0, 0, 0}, 0.2f, {0, 0, 0}},
        {M::X_1, 100, {1, 0, 0}, {0, 0, 90}, 1, {0, 1, 0}},
        {M::X_10000, 100, {0, 0, 0}, {0, 0, 0}, 10000, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        nodes::Node_Import_Transform x;
        x.master_scale = c.master;
        x.scale = c.scale;
        x.pivot = c.pivot;
        x.rotation = c.rotation;
        const nodes::Import_TRS r = nodes::import_transform_to_trs(x);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(r.scale[i], c.want_scale, c.want_scale * 1e-5);
            EXPECT_NEAR(r.translation[i], c.want_translation[i], 1e-5);
        }
    }
    nodes::Node_Import_Transform x;
    x.rotation = {30, 40, 50};
    const nodes::Import_TRS r = nodes::import_transform_to_trs(x);
    const float want[4] = {0.080805f, 0.402198f, 0.303372f, 0.860042f};
    for (int i = 0; i < 4; i++) EXPECT_NEAR(r.rotation[i], want[i], 1e-5) << i;
}

TEST(Import_Transforms, LerpTransform) {
    kam::FBX_Transform a, b;
    a.translation = {0, 0, 0, 0};
    b.translation = {2, 4, 6, 8};
    a.scale = {1, 1, 1, 1};
    b.scale = {3, 3, 3, 3};
    a.rotation = {0, 0, 0.7071068f, 0.7071068f};
    b.rotation = {0, 0, -0.7071068f, -0.7071068f};  // the same rotation, opposite sign
    kam::FBX_Transform r = nodes::lerp_transform(a, b, 0.5f);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(r.translation.v[i], float(i + 1));
        EXPECT_EQ(r.scale.v[i], 2.0f);
        EXPECT_NEAR(r.rotation.v[i], a.rotation.v[i], 1e-6);
    }
    // A quarter turn about Z blended half way is an eighth turn.
    b.rotation = {0, 0, 0, 1};
    a.rotation = {0, 0, 0.7071068f, 0.7071068f};
    r = nodes::lerp_transform(b, a, 0.5f);
    EXPECT_NEAR(r.rotation.v[2], std::sin(M_PI / 8), 1e-6);
    EXPECT_NEAR(r.rotation.v[3], std::cos(M_PI / 8), 1e-6);
}

TEST(Import_Transforms, AnimationFrames) {
    const cindrova_simulator::Animation two_seconds = animation(24, 2, 49);
    const cindrova_simulator::Animation empty = animation(24, 2, 0);
    struct Case {
        double time;
        bool loop;
        const cindrova_simulator::Animation* animation;
        graph::i64 a, b;
        float fraction;
    };
    const Case cases[] = {
        {2.5, true, &two_seconds, 11, 12, 0},
        {2.5, false, &two_seconds, 48, 48, 0},
        {0.5 / 24, false, &two_seconds, 0, 1, 0.5f},
        {-1, false, &two_seconds, 0, 1, 0},
        {1, true, nullptr, 0, 0, 0},
        {1, true, &empty, 0, 0, 0},   // no frames: nothing to sample
        {1, false, &empty, 0, 0, 0},
        {1e30, true, &two_seconds, 0, 1, 0},
        {NAN, false, &two_seconds, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const nodes::Animation_Frames f = nodes::get_animation_frames(c.time, c.loop, false, 0, 0, 0, c.animation);
        EXPECT_GE(f.a, 0);
        EXPECT_GE(f.b, 0);
        if (std::isfinite(c.time) && c.time < 1e29) {
            EXPECT_EQ(f.a, c.a) << c.time << " " << c.loop;
            EXPECT_EQ(f.b, c.b) << c.time << " " << c.loop;
            EXPECT_NEAR(f.fraction, c.fraction, 1e-4) << c.time;
        }
    }
    // Overriding the frame rate plays the same frames twice as fast.
    const nodes::Animation_Frames f = nodes::get_animation_frames(0.25, false, true, 48, 0, 0, &two_seconds);
    EXPECT_EQ(f.a, 12);
}

}  // namespace
}  // namespace nodes_test::import
