// The viewport manipulators seen through synthetic cameras: control
// transforms per kind, the records each kind yields, hit testing, the move,
// rotate and scale drags, and what the writers put into the nodes.
#include "cindrova2/viewport/manip_util.h"

#include <gtest/gtest.h>

#include <optional>

#include <cmath>
#include <functional>
#include <memory>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/overlay/overlay_manipulate.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/graph.h"
#include "kui/io.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

using V3 = std::array<double, 3>;
using overlay::Manip_Kind;
using overlay::Manip_Mode;

constexpr double PI = 3.14159265358979323846;

void expect_near(const V3& a, const V3& b, double eps, const std::string& what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], eps) << what << " component " << i;
}

struct Nodes : ::testing::Test {
    std::vector<graph::Node*> made;
    void TearDown() override {
        for (auto it = made.rbegin(); it != made.rend(); ++it) graph::delete_node(*it);
    }
    graph::Node* make(std::string_view kind) {
        graph::Node* n = graph::new_node(&app_test::registry(), app_test::kind(kind));
        EXPECT_NE(n, nullptr) << kind;
        if (n) made.push_back(n);
        return n;
    }
    static void update(graph::Node* n) {
        if (n->vtable && n->vtable->update) n->vtable->update(n);
    }
    // An Import node with one output pin to link from.
    graph::Node* import_node(const V3& position, const V3& rotation, double scale) {
        graph::Node* im = make("Node_Import");
        auto* d = graph::node_data<nodes::Node_Import>(im);
        d->curr_xform.position = position;
        d->curr_xform.rotation = rotation;
        d->curr_xform.scale = scale;
        const graph::Type_Id none[1] = {nullptr};
        graph::add_output_pin(im, graph::new_pin_info(&app_test::registry(), "Mesh", "", std::span(none, 0), false));
        return im;
    }
    // Switches the node's Import control on and links the Import node into it.
    void control(graph::Node* n, graph::Node* im) {
        std::optional<nodes::Movable_Fields> f = cm::movable_fields_of(n);
        ASSERT_TRUE(f);
        *f->parent_control = true;
        *f->position_inherit = *f->rotation_inherit = *f->scale_inherit = {true, true, true};
        update(n);
        ASSERT_NE(*f->control_pin, nullptr);
        if (im) graph::link_pin(im->outputs[0], *f->control_pin);
    }
    // Links the first output of a into the first input of b.
    static void link(graph::Node* a, graph::Node* b) { graph::link_pin(a->outputs[0], b->inputs[0]); }
};

constexpr const char* MOVABLE[] = {"Node_Shape_Transform", "Node_Shape_Primitive", "Node_Collider",
                                   "Node_Simulation",      "Node_Emitter",         "Node_Force_Noise",
                                   "Node_Force_Vorticles", "Node_Force_Line",      "Node_Force_Point",
                                   "Node_Shape_Particles", "Node_Force_Vector_Field", "Node_Force_Toroidal",
                                   "Node_Shape_Burst",     "Node_Particles_Emitter"};

TEST_F(Nodes, EveryMovableKindFindsItsImportControlAndOthersHaveNone) {
    for (const char* kind : MOVABLE) {
        graph::Node* n = make(kind);
        EXPECT_FALSE(cm::get_control_transform(n).found) << kind << ": no pin";
        control(n, nullptr);
        const nodes::Control_Transform none = cm::get_control_transform(n);
        EXPECT_FALSE(none.found) << kind << ": a pin without a link";
        for (const auto& col : none.m) EXPECT_EQ(col, (std::array<float, 3>{0, 0, 0})) << kind;
        EXPECT_EQ(none.t, (std::array<float, 3>{0, 0, 0})) << kind;
        graph::Node* im = import_node({1, 2, 3}, {0, 0, 90}, 200);
        graph::link_pin(im->outputs[0], *cm::movable_fields_of(n)->control_pin);
        const nodes::Control_Transform c = cm::get_control_transform(n);
        ASSERT_TRUE(c.found) << kind;
        // Rz(90) scaled by 2: columns (0, 2, 0), (-2, 0, 0), (0, 0, 2).
        const float want[3][3] = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}};
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) EXPECT_NEAR(c.m[size_t(col)][size_t(row)], want[col][row], 1e-5) << kind;
        EXPECT_NEAR(c.t[0], 1, 1e-6);
        EXPECT_NEAR(c.t[2], 3, 1e-6);
    }
    for (const char* kind : {"Node_Import", "Node_Light_Point", "Node_Camera", "Node_Shading"}) {
        graph::Node* n = make(kind);
        EXPECT_FALSE(cm::movable_fields_of(n)) << kind;
        EXPECT_FALSE(cm::get_control_transform(n).found) << kind;
    }
}

TEST_F(Nodes, InheritSwitchesChooseWhatTheControlCarries) {
    struct Case {
        std::array<bool, 3> position, rotation, scale;
        std::array<float, 3> t;
        float m00, m11;  // first column's x, second column's y
    } cases[] = {
        // Import at (6, 8, 10), no rotation, scale 300 %.
        {{true, true, true}, {true, true, true}, {true, true, true}, {6, 8, 10}, 3, 3},
        {{false, true, false}, {true, true, true}, {true, true, true}, {0, 8, 0}, 3, 3},
        {{true, true, true}, {true, true, true}, {true, false, false}, {6, 8, 10}, 3, 1},
    };
    for (const Case& c : cases) {
        graph::Node* n = make("Node_Emitter");
        control(n, import_node({6, 8, 10}, {0, 0, 0}, 300));
        nodes::Movable_Fields f = *cm::movable_fields_of(n);
        *f.position_inherit = c.position;
        *f.rotation_inherit = c.rotation;
        *f.scale_inherit = c.scale;
        const nodes::Control_Transform t = cm::get_control_transform(n);
        ASSERT_TRUE(t.found);
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(t.t[i], c.t[i], 1e-5);
        EXPECT_NEAR(t.m[0][0], c.m00, 1e-5);
        EXPECT_NEAR(t.m[1][1], c.m11, 1e-5);
    }
}

// A dragged world placement written through the control transform: the next
// node update puts the node where it was dragged; without control the node's
// own fields take it.
TEST_F(Nodes, ApplyWritesTheLocalValueThatPutsTheNodeAtTheDraggedPlace) {
    struct Case {
        const char* kind;
        bool controlled;
        bool rotates;
    } cases[] = {{"Node_Force_Line", true, true},     {"Node_Force_Line", false, true},
                 {"Node_Emitter", true, true},        {"Node_Shape_Primitive", true, true},
                 {"Node_Simulation", true, false},    {"Node_Force_Point", true, false},
                 {"Node_Collider", false, true},      {"Node_Particles_Emitter", true, true}};
    const V3 target_position = {11, 22, 33}, target_rotation = {40, 15, -25};
    for (const Case& c : cases) {
        graph::Node* n = make(c.kind);
        if (c.controlled) control(n, import_node({7, 8, 9}, {10, 20, 30}, 200));
        update(n);
        nodes::Movable_Fields f = *cm::movable_fields_of(n);
        const V3 offset_before = *f.position_offset, position_before = *f.position;
        cm::apply_manip_position(n, target_position, 0);
        cm::apply_manip_rotation(n, target_rotation);
        update(n);
        expect_near(f.transform->position, target_position, 1e-3, c.kind);
        if (c.controlled) EXPECT_EQ(*f.position, position_before) << c.kind;
        else EXPECT_EQ(*f.position_offset, offset_before) << c.kind;
        if (c.rotates) expect_near(f.transform->rotation, target_rotation, 1e-3, c.kind);
        else EXPECT_FALSE(f.rotation) << c.kind;
    }
}

TEST_F(Nodes, LightsCamerasAndImportsTakeTheValueInTheirOwnFields) {
    graph::Node* spot = make("Node_Light_Spot");
    cm::apply_manip_position(spot, {1, 2, 3}, 0);
    cm::apply_manip_position(spot, {4, 5, 6}, 7);
    EXPECT_EQ(graph::node_data<nodes::Node_Light_Spot>(spot)->light_position, (V3{1, 2, 3}));
    EXPECT_EQ(graph::node_data<nodes::Node_Light_Spot>(spot)->light_target_position, (V3{4, 5, 6}));
    graph::Node* dir = make("Node_Light_Directional");
    cm::apply_manip_position(dir, {1, 1, 1}, 1);
    EXPECT_EQ(graph::node_data<nodes::Node_Light_Directional>(dir)->light_target_position, (V3{1, 1, 1}));
    graph::Node* cam = make("Node_Camera");
    cm::apply_manip_position(cam, {9, 8, 7}, 0);
    EXPECT_EQ(graph::node_data<nodes::Node_Camera>(cam)->exposed.position, (V3{9, 8, 7}));
    graph::Node* im = make("Node_Import");
    cm::apply_manip_rotation(im, {5, 6, 7});
    EXPECT_EQ(graph::node_data<nodes::Node_Import>(im)->curr_xform.rotation, (V3{5, 6, 7}));
    // A light has no rotation writer.
    const nodes::Node_Light_Spot before = *graph::node_data<nodes::Node_Light_Spot>(spot);
    cm::apply_manip_rotation(spot, {30, 0, 0});
    EXPECT_EQ(graph::node_data<nodes::Node_Light_Spot>(spot)->light_azimuth, before.light_azimuth);
}

// ---------------------------------------------------------------------------
// Records per kind

struct Records : Nodes {
    overlay::Context ctx;
    graph::Node* viewport_camera = nullptr;
    void build(graph::Node* target, Manip_Mode mode, bool bbox = false) {
        ctx.manip_mode = mode;
        cm::generate_manip(&ctx, target, viewport_camera);
        cm::generate_manip_specific(&ctx, nullptr, target, bbox);
    }
    std::vector<Manip_Kind> kinds(const std::vector<overlay::Manip>& a) {
        std::vector<Manip_Kind> out;
        for (const overlay::Manip& r : a) out.push_back(r.kind);
        return out;
    }
};

TEST_F(Records, EachKindYieldsItsGizmos) {
    using K = Manip_Kind;
    struct Case {
        const char* kind;
        Manip_Mode mode;
        std::vector<K> manips, specific;
    } cases[] = {
        {"Node_Emitter", Manip_Mode::Move, {K::Transform}, {}},
        {"Node_Emitter", Manip_Mode::Scale, {}, {}},
        {"Node_Light_Directional", Manip_Mode::Move, {K::Directional_Light}, {K::Directional_Light}},
        {"Node_Light_Spot", Manip_Mode::Rotate, {K::Spot_Light}, {K::Spot_Light}},
        {"Node_Light_Ambient", Manip_Mode::Move, {}, {K::Ambient_Light}},
        {"Node_Camera", Manip_Mode::Move, {K::Camera}, {K::Camera}},
        // An unlinked force has no instance, so no transform gizmo.
        {"Node_Force_Line", Manip_Mode::Move, {}, {}},
        {"Node_Shading", Manip_Mode::Move, {}, {}},
    };
    for (const Case& c : cases) {
        build(make(c.kind), c.mode);
        EXPECT_EQ(kinds(ctx.manips), c.manips) << c.kind << " mode " << int(c.mode);
        EXPECT_EQ(kinds(ctx.specific_manips), c.specific) << c.kind;
    }
    // The camera the viewport looks through shows no transform gizmo.
    viewport_camera = make("Node_Camera");
    build(viewport_camera, Manip_Mode::Move, true);
    EXPECT_TRUE(ctx.manips.empty());
    EXPECT_EQ(kinds(ctx.specific_manips), (std::vector<K>{K::Camera, K::Domain_Bounds}));
}

TEST_F(Records, ALinkedForceHasOneGizmoPerInstanceAtTheComposedPlace) {
    graph::Node* force = make("Node_Force_Line");
    auto* fd = graph::node_data<nodes::Node_Force_Line>(force);
    fd->position = {1, 0, 0};
    update(force);
    graph::Node* a = make("Node_Emitter");
    graph::Node* b = make("Node_Emitter");
    graph::node_data<nodes::Node_Emitter>(a)->position = {0, 10, 0};
    graph::node_data<nodes::Node_Emitter>(b)->position = {0, 0, 5};
    graph::node_data<nodes::Node_Emitter>(b)->rotation = {0, 0, 90};
    update(a);
    update(b);
    link(force, a);
    link(force, b);
    build(force, Manip_Mode::Move);
    ASSERT_EQ(ctx.manips.size(), 2u);
    expect_near(ctx.manips[0].position, {1, 10, 0}, 1e-9, "first emitter");
    expect_near(ctx.manips[1].position, {0, 1, 5}, 1e-9, "turned emitter");
    ASSERT_EQ(ctx.specific_manips.size(), 2u);
    EXPECT_EQ(ctx.specific_manips[1].kind, Manip_Kind::Line_Force);
    // Moving the second instance's gizmo to (0, 3, 5) moves the force to x = 3 in its own frame.
    ctx.manips[1].active = true;
    ctx.manips[1].position = {0, 3, 5};
    cm::apply_manip_change(&ctx, force);
    expect_near(fd->position, {3, 0, 0}, 1e-9, "force position");
}

// A visualisation grid spans the simulation grid; its arrow counts become the
// simulation's vector grid size; a vector field shows nothing until its
// visualisation is on.
TEST_F(Records, GridsSpanTheSimulationGridAndSizeItsArrows) {
    cindrova_simulator::Simulation_Context sim;
    sim.voxel_size = 0.5f;
    sim.num_voxels[0] = 8, sim.num_voxels[1] = 4, sim.num_voxels[2] = 6;
    sim.zero_position_in_units[0] = 1, sim.zero_position_in_units[1] = 0, sim.zero_position_in_units[2] = 0.5f;
    sim.vector_grid_density = 1.5f;
    graph::Node* n = make("Node_Force_Noise");
    auto* d = graph::node_data<nodes::Node_Force_Noise>(n);
    d->visual_enable = true;
    d->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid;
    d->visual_offset_x = 0.25;
    ctx.manip_mode = Manip_Mode::Move;
    cm::generate_manip_specific(&ctx, &sim, n, true);
    ASSERT_EQ(kinds(ctx.specific_manips), (std::vector<Manip_Kind>{Manip_Kind::Noise_Force_Grid, Manip_Kind::Domain_Bounds}));
    const overlay::Manip& g = ctx.specific_manips[0];
    expect_near(g.extent, {4, 2, 3}, 1e-9, "world size");
    expect_near(g.position, {1, 1, 1}, 1e-6, "centre");
    EXPECT_EQ(g.values[0], 0.25);
    EXPECT_EQ(g.grid_max_index, -1);
    EXPECT_EQ(sim.vector_grid_size[0], 6);
    EXPECT_EQ(sim.vector_grid_size[1], 3);
    EXPECT_EQ(sim.vector_grid_size[2], 5);  // 4.5 rounded up
    expect_near(ctx.specific_manips[1].position, g.position, 1e-9, "the domain box");

    graph::Node* field = make("Node_Force_Vector_Field");
    cm::generate_manip_specific(&ctx, &sim, field, false);
    EXPECT_TRUE(ctx.specific_manips.empty());
}

TEST_F(Records, ADragOverSeveralFramesKeepsItsStartFields) {
    graph::Node* e = make("Node_Emitter");
    auto* d = graph::node_data<nodes::Node_Emitter>(e);
    d->position = {1, 2, 3};
    update(e);
    build(e, Manip_Mode::Move);
    ASSERT_EQ(ctx.manips.size(), 1u);
    EXPECT_EQ(ctx.manips[0].start_position, (V3{1, 2, 3}));
    ctx.manips[0].active = true;
    const base::DQuat turned = base::quat_from_euler<double>({0.5, 0, 0});
    ctx.manips[0].drag_rotation = turned;
    for (int frame = 0; frame < 3; ++frame) {
        d->position = {1, 2, 3.0 + frame};
        update(e);
        build(e, Manip_Mode::Move);
        EXPECT_EQ(ctx.manips[0].start_position, (V3{1, 2, 3})) << frame;
        EXPECT_EQ(ctx.manips[0].drag_rotation, turned) << frame;
    }
    ctx.manips[0].active = false;
    build(e, Manip_Mode::Move);
    EXPECT_EQ(ctx.manips[0].start_position, (V3{1, 2, 5}));
}

// ---------------------------------------------------------------------------
// Hit testing and drags through a synthetic camera: at (0, -10, 0) looking
// along +Y (right +X, up +Z), 60 degrees across an 800 x 600 view; a gizmo
// at the origin is 1.4 units long, a unit there spans 400 / (10 tan 30) px.

constexpr double PX = 400 / (10 * 0.57735026918962573);

struct Drags : ::testing::Test {
    overlay::Context ctx;
    kui_test::Harness h;
    const overlay::View_Rect rect{0, 0, 800, 600};
    static constexpr uint64_t ID = 77;
    std::array<double, 2> mouse{400, 300};

    void SetUp() override {
        nodes::Node_Camera cam{};
        cam.position = {0, -10, 0};
        cam.forward = {0, 1, 0};
        cam.right = {1, 0, 0};
        cam.up = {0, 0, 1};
        cam.field_of_view = 60;
        cm::set_overlay_camera(&ctx, &cam, true, rect, nullptr, 100);
        h.ctx->hover_id = ID;
    }
    overlay::Manip& add(const V3& position) {
        overlay::resize_manips(&ctx.manips, ctx.manips.size() + 1);
        overlay::Manip& r = ctx.manips.back();
        r.position = r.start_position = position;
        r.rotation = r.drag_rotation = {0, 0, 0, 1};
        r.extent = r.extent2 = {1, 1, 1};
        return r;
    }
    // Window pixels of a world point.
    std::array<double, 2> at(const V3& p) {
        const base::DVec2 v = overlay::project_to_view(p, ctx, rect.width, rect.height);
        return {v[0], rect.height - v[1]};
    }
    // One frame with the mouse at the position (left button as given).
    void frame(std::array<double, 2> to, bool down, bool shift = false,
               std::optional<std::array<int32_t, 2>> pressed_at = std::nullopt) {
        kui::Io& io = h.ctx->io;
        io.mouse_delta = {int32_t(std::lround(to[0])) - int32_t(std::lround(mouse[0])),
                          int32_t(std::lround(to[1])) - int32_t(std::lround(mouse[1]))};
        const bool was_down = io.mouse_down != 0;
        io.mouse_pos = {int32_t(std::lround(to[0])), int32_t(std::lround(to[1]))};
        io.mouse_down = down ? kui::bit(kui::Mouse_Button::Left) : 0;
        io.mouse_pressed = down && !was_down ? kui::bit(kui::Mouse_Button::Left) : 0;
        // The toolkit keeps where the button went down (in a slow frame the
        // pointer may have moved on since: pressed_at).
        if (io.mouse_pressed) io.mouse_pressed_pos = pressed_at.value_or(io.mouse_pos);
        io.modifiers = shift ? kui::bit(kui::Modifier_Key::Shift) : 0;
        mouse = to;
        overlay::get_manip_hoverinfo(&ctx, ID, rect, h.ctx.get());
    }
    // Hover at from, press, move to `to` in small steps (a scale drag starts
    // on the first motion, which must still find the handle), hold a frame.
    void drag(std::array<double, 2> from, std::array<double, 2> to, bool shift = false) {
        frame(from, false, shift);
        frame(from, true, shift);
        for (int i = 1; i <= 16; ++i)
            frame({from[0] + (to[0] - from[0]) * i / 16, from[1] + (to[1] - from[1]) * i / 16}, true, shift);
        frame(to, true, shift);
    }
};

TEST_F(Drags, TheNearestGizmoUnderTheMouseIsTheHoveredOne) {
    add({0, 0, 0});
    add({0, -5, 0});  // nearer the camera, the same size on screen
    add({3, 0, 0});   // elsewhere on screen
    ctx.manip_mode = Manip_Mode::Move;
    frame(at({0.9, 0, 0}), false);
    EXPECT_FALSE(ctx.manips[0].hovered);
    EXPECT_TRUE(ctx.manips[1].hovered);
    EXPECT_TRUE(ctx.manips[1].hover_axis[0]);
    EXPECT_FALSE(ctx.manips[2].hovered);
    EXPECT_TRUE(ctx.manip_hovered);
    EXPECT_TRUE(ctx.manip_hover_latch);
    // Away from every handle nothing is hovered; a moving camera clears the flags.
    frame({700, 100}, false);
    EXPECT_FALSE(ctx.manip_hovered);
    ctx.camera_moved = true;
    frame(at({0.9, 0, 0}), false);
    EXPECT_FALSE(ctx.manips[1].hovered);
}

TEST_F(Drags, MoveAlongAnAxisOrInTheViewPlaneWithAndWithoutShift) {
    struct Case {
        const char* what;
        V3 grab;     // the handle's point
        V3 motion;   // world motion at the gizmo's depth the mouse makes
        bool shift;
        V3 expected;
    } cases[] = {
        {"X arrow", {0.9, 0, 0}, {1.7, 0, 0}, false, {1.7, 0, 0}},
        {"X arrow with Shift", {0.9, 0, 0}, {1.7, 0, 0}, true, {1, 0, 0}},
        {"X arrow, motion across it", {0.9, 0, 0}, {1.0, 0, 0.8}, false, {1.0, 0, 0}},
        {"Z arrow backwards with Shift", {0, 0, 0.9}, {0, 0, -2.6}, true, {0, 0, -2}},
        {"centre", {0, 0, 0}, {1.7, 0, -0.4}, false, {1.7, 0, -0.4}},
        {"centre with Shift", {0, 0, 0}, {1.7, 0, -0.4}, true, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        ctx.manips.clear();
        overlay::Manip& r = add({0, 0, 0});
        ctx.manip_mode = Manip_Mode::Move;
        const std::array<double, 2> from = at(c.grab);
        drag(from, {from[0] + c.motion[0] * PX, from[1] - c.motion[2] * PX}, c.shift);
        EXPECT_TRUE(r.active) << c.what;
        expect_near(r.position, c.expected, 0.03, c.what);
        frame(mouse, false);
        EXPECT_FALSE(r.active) << c.what;
    }
}

// A frame slow enough to bring the pointer's travel to the handle, the press
// and the first motion of the drag all at once: the handle still follows the
// pointer from where the button went down.
TEST_F(Drags, APressInASlowFrameGrabsWhereTheButtonWentDown) {
    struct Case {
        const char* what;
        V3 came_from;       // where the last frame saw the pointer
        double moved_after;  // world x the pointer moved on after the press, in the press frame
    } cases[] = {
        {"a frame of its own for the press (control)", {0.6, 0, 0}, 0},
        {"travel to the handle in the press frame", {-3, 0, 2}, 0},
        {"travel, press and motion in one frame", {-3, 0, 2}, 0.3},
    };
    for (const Case& c : cases) {
        ctx.manips.clear();
        overlay::Manip& r = add({0, 0, 0});
        ctx.manip_mode = Manip_Mode::Move;
        const std::array<double, 2> grab = at({0.6, 0, 0});
        frame(at(c.came_from), false);
        const std::array<int32_t, 2> down = {int32_t(std::lround(grab[0])), int32_t(std::lround(grab[1]))};
        frame({grab[0] + c.moved_after * PX, grab[1]}, true, false, down);
        for (int i = 1; i <= 8; ++i) frame({grab[0] + (c.moved_after + 0.1 * i) * PX, grab[1]}, true);
        frame(mouse, true);  // a drag shows the last motion a frame later
        EXPECT_TRUE(r.active) << c.what;
        expect_near(r.position, {c.moved_after + 0.8, 0, 0}, 0.03, c.what);
    }
}

TEST_F(Drags, RotateStartsOnMotionAndShiftSnapsToFifteenDegrees) {
    ctx.manip_mode = Manip_Mode::Rotate;
    overlay::Manip& r = add({0, 0, 0});
    // The Y ring faces the camera; its outline passes through (1.4, 0, 0).
    const std::array<double, 2> on_ring = at({1.4, 0, 0});
    frame(on_ring, false);
    ASSERT_TRUE(r.hover_axis[1]) << "the facing ring is hovered on the outline";
    frame(on_ring, true);
    EXPECT_FALSE(r.active) << "a press without motion starts nothing";
    for (bool shift : {false, true}) {
        frame(on_ring, false);
        frame(on_ring, true);
        for (int i = 1; i <= 3; ++i) frame({on_ring[0], on_ring[1] - 13.0 * i}, true, shift);
        frame(mouse, true, shift);
        ASSERT_TRUE(r.active);
        const double theta = r.values[0];
        EXPECT_GT(std::abs(theta), 0.05);
        if (shift) {
            EXPECT_NEAR(std::remainder(theta, PI / 12), 0, 1e-12) << theta;
        }
        // The drag turns the gizmo about the Y axis by that angle.
        const base::DQuat q = r.drag_rotation;
        EXPECT_NEAR(q[0], 0, 1e-12);
        EXPECT_NEAR(q[2], 0, 1e-12);
        EXPECT_NEAR(std::abs(2 * std::atan2(q[1], q[3])), std::abs(theta), 1e-9);
        frame(mouse, false);
    }
}

TEST_F(Drags, ScaleByTheCentreAnAxisOrAPlane) {
    struct Case {
        const char* what;
        V3 grab, to;
        V3 factors;
    } cases[] = {
        // The centre handle takes the 35 pixels around the origin.
        {"centre", {0.3, 0, 0}, {0.6, 0, 0}, {2, 2, 2}},
        {"X arrow", {0.9, 0, 0}, {1.8, 0, 0}, {2, 1, 1}},
        {"Z arrow", {0, 0, 1.0}, {0, 0, 0.5}, {1, 1, 0.5}},
        {"X-Z plane", {0.574, 0, 0.574}, {1.148, 0, 1.148}, {2, 1, 2}},
    };
    for (const Case& c : cases) {
        ctx.manips.clear();
        overlay::Manip& r = add({0, 0, 0});
        ctx.manip_mode = Manip_Mode::Scale;
        drag(at(c.grab), at(c.to));
        expect_near(r.extent2, c.factors, 0.02, c.what);
        frame(mouse, false);
    }
}

}  // namespace

namespace {

// The value handles of a visualisation grid and a toroidal force.
struct Values : Drags {
    overlay::Manip& add_specific(Manip_Kind kind) {
        overlay::resize_manips(&ctx.specific_manips, ctx.specific_manips.size() + 1);
        overlay::Manip& r = ctx.specific_manips.back();
        r.kind = kind;
        r.basis = base::mat4_identity<double>();
        return r;
    }
};

TEST_F(Values, GridSliceHandlesDragWithinZeroToOne) {
    ctx.manip_mode = Manip_Mode::Move;
    overlay::Manip& grid = add_specific(Manip_Kind::Noise_Force_Grid);
    grid.extent = {4, 4, 4};
    grid.values = {0.5, 0.5, 0.5};
    grid.axis = 0;
    // Slice planes off: no handle.
    frame(at({-2, 0, 0}), false);
    EXPECT_FALSE(grid.hovered);
    grid.subtype = 1;
    struct Case {
        double to_x;  // world x the mouse is dragged to
        double value;
    } cases[] = {{-1.9, 0.65}, {6, 1}, {-40, 0}};
    for (const Case& c : cases) {
        grid.values = {0.5, 0.5, 0.5};
        frame(at({-2, 0, 0}), false);
        ASSERT_TRUE(grid.hover_axis[0]) << "the X slice dot";
        EXPECT_FALSE(grid.hover_axis[2]);
        drag(at({-2, 0, 0}), at({c.to_x, 0, 0}));
        EXPECT_TRUE(grid.active);
        EXPECT_GE(grid.values[0], 0);
        EXPECT_LE(grid.values[0], 1);
        if (c.value == 0 || c.value == 1) EXPECT_EQ(grid.values[0], c.value) << c.to_x;
        else EXPECT_NEAR(grid.values[0], c.value, 0.01) << c.to_x;
        EXPECT_EQ(grid.values[1], 0.5) << "an unhovered slice stays";
        frame(mouse, false);
    }
}

TEST_F(Values, ToroidalHandlesOverlapByTheInnerRadiusAndGiveWayToTransformGizmos) {
    ctx.manip_mode = Manip_Mode::Move;
    overlay::Manip& torus = add_specific(Manip_Kind::Toroidal_Force);
    torus.extent2 = {0, 1, 0};  // torus radius 1 about Z
    struct Case {
        const char* what;
        V3 values, mouse_at;
        int hovered;  // value handle, -1: none
    } cases[] = {
        {"inside 0.4 of the handle: the repel handle", {1, 1, 0.5}, {1, 0, 0}, 1},
        {"outside 0.4: the twist handle", {1, 1, 0.5}, {1.7, 0, 0}, 0},
        {"no twist: the repel handle", {0, 1, 0.5}, {1.7, 0, 0}, 1},
        {"neither", {0, 0, 0.5}, {1.7, 0, 0}, -1},
        {"the push handle elsewhere on the circle", {0, 0, 1}, {1, 0, 0}, -1},
        {"the push handle at its place", {0, 0, -1}, {0, 1, 0}, 2},
    };
    for (const Case& c : cases) {
        torus.values = c.values;
        frame(at(c.mouse_at), false);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(torus.hover_axis[size_t(i)], i == c.hovered) << c.what << " handle " << i;
        if (c.hovered == 1) {
            EXPECT_EQ(torus.handle_pos[1], 0) << c.what;
        }
    }
    // A transform gizmo under the mouse takes precedence.
    torus.values = {1, 1, 0.5};
    add({0, 0, 0});
    frame(at({1, 0, 0}), false);
    EXPECT_TRUE(ctx.manips[0].hover_axis[0]);
    EXPECT_FALSE(torus.hovered);
}

TEST_F(Values, DraggedValuesGoBackIntoTheNodes) {
    graph::Node* noise = graph::new_node(&app_test::registry(), app_test::kind("Node_Force_Noise"));
    auto* nd = graph::node_data<nodes::Node_Force_Noise>(noise);
    nd->visual_offset_x = 0.125;
    overlay::Manip& grid = add_specific(Manip_Kind::Noise_Force_Grid);
    grid.values = {0.25, 0.5, 0.75};
    grid.hover_axis = {false, true, false};
    grid.active = true;
    cm::write_back_manip_values(&ctx, noise);
    EXPECT_EQ(nd->active_part, 2);
    EXPECT_EQ(nd->visual_axis, cindrova_simulator::Vector_Grid_Vis_Axis::Y);
    EXPECT_EQ(nd->visual_offset_y, 0.5);
    EXPECT_EQ(nd->visual_offset_x, 0.125) << "only the dragged slice";
    // Hovering alone changes the active part only.
    grid.active = false;
    grid.hover_axis = {false, false, true};
    cm::write_back_manip_values(&ctx, noise);
    EXPECT_EQ(nd->active_part, 3);
    EXPECT_EQ(nd->visual_axis, cindrova_simulator::Vector_Grid_Vis_Axis::Y);
    graph::delete_node(noise);

    graph::Node* tor = graph::new_node(&app_test::registry(), app_test::kind("Node_Force_Toroidal"));
    auto* td = graph::node_data<nodes::Node_Force_Toroidal>(tor);
    td->push_strength = td->repel_strength = td->twist_strength = 0.1;
    ctx.specific_manips.clear();
    overlay::Manip& torus = add_specific(Manip_Kind::Toroidal_Force);
    torus.values = {1.5, -0.5, 0.25};
    torus.hover_axis = {true, false, true};
    cm::write_back_manip_values(&ctx, tor);
    EXPECT_EQ(td->push_strength, 0.1) << "no value drag runs";
    torus.value_drag = true;
    cm::write_back_manip_values(&ctx, tor);
    EXPECT_EQ(td->push_strength, 1.5);
    EXPECT_EQ(td->repel_strength, 0.1);
    EXPECT_EQ(td->twist_strength, -0.25);
    graph::delete_node(tor);
}

// What a scale, rotate or move drag of a light writes.
TEST_F(Records, ScaleDragsWriteTheShapesDimensions) {
    using T = cindrova_simulator::Primitive_Emit_Type;
    struct Case {
        T type;
        bool centre;
        std::array<bool, 3> axes;
        V3 factors;
        std::function<void(const nodes::Node_Shape_Primitive&)> check;
    } cases[] = {
        {T::Spiral, true, {}, {2, 2, 2},
         [](const nodes::Node_Shape_Primitive& d) {
             EXPECT_DOUBLE_EQ(d.spiral_radius, 2);
             EXPECT_DOUBLE_EQ(d.hemisphere_radius, 1);
         }},
        {T::Sphere, false, {}, {3, 3, 3}, [](const nodes::Node_Shape_Primitive& d) { EXPECT_DOUBLE_EQ(d.sphere_radius, 1); }},
        {T::Sphere, false, {true, false, true}, {3, 1, 2},
         [](const nodes::Node_Shape_Primitive& d) { EXPECT_DOUBLE_EQ(d.sphere_radius, 2.5); }},
        {T::Box, false, {}, {2, 3, 4},
         [](const nodes::Node_Shape_Primitive& d) { EXPECT_EQ(d.box_size, (V3{2, 3, 4})); }},
        {T::Cylinder, false, {false, false, true}, {1, 1, 3},
         [](const nodes::Node_Shape_Primitive& d) { EXPECT_DOUBLE_EQ(d.cylinder_height, 1); }},
        {T::Cylinder, false, {true, true, false}, {2, 4, 1},
         [](const nodes::Node_Shape_Primitive& d) {
             EXPECT_DOUBLE_EQ(d.cylinder_radius, 3);
             EXPECT_DOUBLE_EQ(d.cylinder_height, 1);
         }},
        {T::Cone, true, {}, {2, 2, 2},
         [](const nodes::Node_Shape_Primitive& d) {
             EXPECT_DOUBLE_EQ(d.cone_height, 2);
             EXPECT_DOUBLE_EQ(d.cone_radius_one, 2);
             EXPECT_DOUBLE_EQ(d.cone_radius_two, 1);
         }},
    };
    for (const Case& c : cases) {
        graph::Node* n = make("Node_Shape_Primitive");
        auto* d = graph::node_data<nodes::Node_Shape_Primitive>(n);
        d->type = c.type;
        d->sphere_radius = d->spiral_radius = d->hemisphere_radius = d->cylinder_radius = d->cylinder_height = 1;
        d->box_size = {1, 1, 1};
        d->cone_height = d->cone_radius_one = 1;
        d->cone_radius_two = 0.5;
        ctx.manip_mode = Manip_Mode::Scale;
        overlay::resize_manips(&ctx.manips, 1);
        overlay::Manip& r = ctx.manips[0];
        r.active = true;
        r.hover_center = c.centre;
        r.hover_axis = c.axes;
        r.extent = {1, 1, 1};
        r.extent2 = c.factors;
        cm::apply_manip_change(&ctx, n);
        c.check(*d);
    }
}

TEST_F(Records, MovingALightsSourceKeepsItsDirectionAndItsTargetHasNoRotateGizmo) {
    graph::Node* n = make("Node_Light_Directional");
    auto* d = graph::node_data<nodes::Node_Light_Directional>(n);
    d->light_source_position = {0, 0, 0};
    d->light_target_position = {0, 0, -5};
    build(n, Manip_Mode::Move);
    ASSERT_EQ(ctx.manips.size(), 1u);
    ctx.manips[0].active = true;
    ctx.manips[0].position = {1, 2, 3};
    cm::apply_manip_change(&ctx, n);
    EXPECT_EQ(d->light_source_position, (V3{1, 2, 3}));
    EXPECT_EQ(d->light_target_position, (V3{1, 2, -2}));
    // The target end moves alone.
    ctx.manips[0].active_part = 1;
    ctx.manips[0].position = {4, 4, 4};
    cm::apply_manip_change(&ctx, n);
    EXPECT_EQ(d->light_source_position, (V3{1, 2, 3}));
    EXPECT_EQ(d->light_target_position, (V3{4, 4, 4}));
    EXPECT_EQ(d->active_part, 1);
    ctx.manips[0].active = false;
    build(n, Manip_Mode::Rotate);
    EXPECT_TRUE(ctx.manips.empty()) << "a light's target has no rotate gizmo";
}

}  // namespace

namespace {

TEST_F(Drags, FlagsFreezeWhileADragRunsAndAViewportNotHotDropsOnlyTheAxes) {
    ctx.manip_mode = Manip_Mode::Move;
    add({0, 0, 0});
    add({3, 0, 0});
    overlay::Manip &a = ctx.manips[0], &b = ctx.manips[1];
    frame(at({0.9, 0, 0}), false);
    frame(at({0.9, 0, 0}), true);
    ASSERT_TRUE(a.active);
    // Over the other gizmo's centre while the drag runs: nothing changes hands.
    frame(at({3, 0, 0}), true);
    EXPECT_TRUE(a.hover_axis[0]);
    EXPECT_FALSE(b.hovered);
    frame(at({3, 0, 0}), false);  // the release ends the drag after this frame's hit test
    frame(at({3, 0, 0}), false);
    EXPECT_TRUE(b.hover_center);
    // The viewport no longer hot: axes cleared, the centre flag kept.
    frame(at({0.9, 0, 0}), false);
    h.ctx->hover_id = 0;
    frame(at({0.9, 0, 0}), false);
    EXPECT_FALSE(a.hover_axis[0]);
    frame(at({3, 0, 0}), false);
    EXPECT_TRUE(b.hover_center);
    EXPECT_FALSE(b.active) << "no drag without the viewport";
}

TEST_F(Drags, ASpotLightsRotateGizmoHasNoSecondRing) {
    ctx.manip_mode = Manip_Mode::Rotate;
    overlay::Manip& r = add({0, 0, 0});
    // Seen from the side, ring 2 (about Y) faces the camera: an ordinary gizmo
    // hovers it on its outline, a spot light never does.
    for (Manip_Kind kind : {Manip_Kind::Transform, Manip_Kind::Spot_Light}) {
        r.kind = kind;
        r.angle = PI / 2;  // the spot's first ring turned to face the camera as well
        bool ring2 = false;
        for (double t = 0; t < 2 * PI; t += PI / 16) {
            frame(at({1.4 * std::cos(t), 0, 1.4 * std::sin(t)}), false);
            ring2 |= r.hover_axis[1];
        }
        EXPECT_EQ(ring2, kind == Manip_Kind::Transform) << int(kind);
    }
}

TEST_F(Drags, AnOrthographicRayRunsAlongTheViewFromAnOffsetOrigin) {
    nodes::Node_Camera cam{};
    cam.position = {0, -10, 0};
    cam.forward = {0, 1, 0};
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam.orthographic_width = 20;
    cm::set_overlay_camera(&ctx, &cam, true, rect, nullptr, 100);
    // Half the view's width is voxel size (1) x 20 units either side.
    const overlay::Ray ray = overlay::mouse_ray(overlay::scaled_position({600, 300}, rect, ctx), ctx);
    expect_near(ray.direction, {0, 1, 0}, 1e-12, "direction");
    expect_near(ray.origin, {10, -10, 0}, 1e-9, "origin");
    const base::DVec2 v = overlay::project_to_view({10, 5, 0}, ctx, 800, 600);
    EXPECT_NEAR(v[0], 600, 1e-6);
    EXPECT_NEAR(v[1], 300, 1e-6);
    // The move gizmo is hit through that ray too.
    ctx.manip_mode = Manip_Mode::Move;
    overlay::Manip& r = add({0, 0, 0});
    frame(at({0, 0, 0}), false);
    EXPECT_TRUE(r.hover_center);
    frame(at({r.gizmo_scale * 0.8, 0, 0}), false);
    EXPECT_TRUE(r.hover_axis[0]);
}

}  // namespace

namespace {

// The arrows and plane triangles of a gizmo at the origin (1.4 units long)
// against the rays through points of the view.
TEST_F(Drags, ArrowAndPlaneRaysHitAndMiss) {
    overlay::Manip& r = add({0, 0, 0});
    r.gizmo_scale = 1.4;
    struct Case {
        const char* what;
        V3 through;
        std::array<bool, 3> arrows;
        std::array<bool, 3> planes;
    } cases[] = {
        {"X shaft", {0.7, 0, 0}, {true, false, false}, {}},
        {"X head", {1.55, 0, 0}, {true, false, false}, {}},
        {"past the X tip", {1.75, 0, 0}, {}, {}},
        {"Z shaft", {0, 0, 1.0}, {false, false, true}, {}},
        {"the X-Z triangle", {0.6, 0, 0.6}, {}, {false, false, true}},
        {"beside the triangle", {0.4, 0, 0.4}, {}, {}},
        {"empty view", {-3, 0, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        const overlay::Ray ray = overlay::mouse_ray(overlay::project_scaled(c.through, ctx), ctx);
        V3 distances{};
        std::array<bool, 3> hits{};
        const double nearest = overlay::hit_axis_arrows(ctx, r, ray.direction, {0, 0}, false, &distances, &hits);
        EXPECT_EQ(hits, c.arrows) << c.what;
        if (hits[0] || hits[2]) {
            EXPECT_NEAR(nearest, base::length(base::sub(c.through, ctx.camera_position)), 0.1) << c.what;
        }
        std::array<bool, 3> winners{};
        double smallest = 0;
        bool any = false;
        V3 plane_d{};
        overlay::hit_axis_planes(&winners, ctx, r, ray.direction, {0, 0}, false, &smallest, &any, &plane_d);
        EXPECT_EQ(winners, c.planes) << c.what;
        EXPECT_EQ(any, c.planes[2]) << c.what;
    }
}

}  // namespace

namespace {

TEST_F(Drags, ClickingALightsOtherEndSwitchesTheGizmoToIt) {
    ctx.manip_mode = Manip_Mode::Move;
    overlay::Manip& r = add({0, 0, 0});
    r.kind = Manip_Kind::Directional_Light;
    r.point_a = {0, 0, 0};
    r.point_b = {2, 0, 0};
    frame(at({2, 0, 0}), false);
    EXPECT_FALSE(r.hover_center) << "hovering the other end alone does not take it";
    frame(at({2, 0, 0}), true);
    EXPECT_EQ(r.active_part, 1);
    EXPECT_EQ(r.position, (V3{2, 0, 0}));
    EXPECT_TRUE(r.hover_center);
    EXPECT_TRUE(r.active);
}

TEST_F(Records, RotateDragsWriteAnglesByKind) {
    const base::DQuat q = base::quat_from_euler<double>({10 * PI / 180, 20 * PI / 180, 30 * PI / 180});
    struct Case {
        const char* kind;
        std::function<V3(graph::Node*)> written;
    } cases[] = {
        {"Node_Emitter", [](graph::Node* n) { return graph::node_data<nodes::Node_Emitter>(n)->rotation; }},
        {"Node_Camera",
         [](graph::Node* n) {
             const auto* c = graph::node_data<nodes::Node_Camera>(n);
             return V3{c->exposed.roll, c->exposed.pitch, c->exposed.yaw};
         }},
        {"Node_Import", [](graph::Node* n) { return graph::node_data<nodes::Node_Import>(n)->curr_xform.rotation; }},
    };
    for (const Case& c : cases) {
        graph::Node* n = make(c.kind);
        build(n, Manip_Mode::Rotate);
        ASSERT_EQ(ctx.manips.size(), 1u) << c.kind;
        ctx.manips[0].active = true;
        ctx.manips[0].drag_rotation = q;
        cm::apply_manip_change(&ctx, n);
        expect_near(c.written(n), {10, 20, 30}, 1e-9, c.kind);
        ctx.manips[0].active = false;
    }
}

}  // namespace

namespace {

// A strength drag over several frames, with the records rebuilt from the
// node every frame as the viewport does.
TEST_F(Values, AToroidalStrengthDragLastsWhileTheRecordsAreRebuilt) {
    graph::Node* tor = graph::new_node(&app_test::registry(), app_test::kind("Node_Force_Toroidal"));
    graph::Node* emitter = graph::new_node(&app_test::registry(), app_test::kind("Node_Emitter"));
    auto* d = graph::node_data<nodes::Node_Force_Toroidal>(tor);
    d->radius = 1;
    d->push_strength = 1;
    d->repel_strength = 1;
    d->twist_strength = 0;
    tor->vtable->update(tor);
    emitter->vtable->update(emitter);
    graph::link_pin(tor->outputs[0], emitter->inputs[0]);
    ctx.manip_mode = Manip_Mode::Move;
    const auto step = [&](std::array<double, 2> to, bool down) {
        cm::generate_manip(&ctx, tor, nullptr);
        cm::generate_manip_specific(&ctx, nullptr, tor, false);
        frame(to, down);
        cm::write_back_manip_values(&ctx, tor);
    };
    // Near +X the move gizmo's axis takes the mouse; the handle on the far side is free.
    step(at({1.7, 0, 0}), false);
    ASSERT_EQ(ctx.specific_manips.size(), 1u);
    EXPECT_TRUE(ctx.manips[0].hover_axis[0]);
    EXPECT_FALSE(ctx.specific_manips[0].hovered);
    const std::array<double, 2> handle = at({-1.7, 0, 0});
    step(handle, false);
    ASSERT_TRUE(ctx.specific_manips[0].hover_axis[0]) << "the push handle";
    EXPECT_EQ(ctx.specific_manips[0].handle_pos[0], 2);
    step(handle, true);
    for (int i = 1; i <= 6; ++i) {
        step({handle[0], handle[1] - 10.0 * i}, true);
        EXPECT_TRUE(ctx.specific_manips[0].active) << i;
    }
    step({handle[0], handle[1] - 60}, true);
    EXPECT_NEAR(d->push_strength, 1.2, 0.02);
    EXPECT_EQ(d->repel_strength, 1.0);
    step({handle[0], handle[1] - 60}, false);
    EXPECT_FALSE(ctx.specific_manips[0].active);
    graph::delete_node(emitter);
    graph::delete_node(tor);
}

}  // namespace

namespace {

TEST_F(Records, AShapeShowsItsOutlineGizmoOnlyInAnEnabledParticleEmitter) {
    graph::Node* shape = make("Node_Shape_Primitive");
    auto* d = graph::node_data<nodes::Node_Shape_Primitive>(shape);
    d->type = cindrova_simulator::Primitive_Emit_Type::Box;
    d->box_size = {2, 4, 6};
    d->position = {1, 0, 0};
    update(shape);
    build(shape, Manip_Mode::Move);
    EXPECT_TRUE(ctx.specific_manips.empty()) << "not linked";
    graph::Node* emitter = make("Node_Particles_Emitter");
    graph::node_data<nodes::Node_Particles_Emitter>(emitter)->position = {0, 0, 3};
    update(emitter);
    link(shape, emitter);
    emitter->disabled = true;
    build(shape, Manip_Mode::Move);
    EXPECT_TRUE(ctx.specific_manips.empty()) << "the emitter is disabled";
    emitter->disabled = false;
    for (graph::Node* target : {shape, emitter}) {
        build(target, Manip_Mode::Move);
        ASSERT_EQ(kinds(ctx.specific_manips), (std::vector<Manip_Kind>{Manip_Kind::Shape})) << (target == shape);
        const overlay::Manip& r = ctx.specific_manips[0];
        expect_near(r.position, {1, 0, 3}, 1e-9, "at the emitter");
        expect_near(r.extent, {1.05, 2.05, 3.05}, 1e-12, "half the box and the outline margin");
        EXPECT_EQ(r.subtype, int64_t(cindrova_simulator::Primitive_Emit_Type::Box));
    }
}

}  // namespace
