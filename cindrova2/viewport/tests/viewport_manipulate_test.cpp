// The whole path of a manipulator drag: mouse events into the viewport widget,
// the hit test of the emitter's move gizmo, the drag, the emitter's position
// written back, and the camera left where it was.
#include "cindrova2/viewport/viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/overlay/overlay_manipulate.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "kui/layout.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

struct Viewport_Manipulators : app_test::App_Test {
    cm::Project* p = nullptr;
    std::unique_ptr<kui_test::Harness> h;
    graph::Node* emitter = nullptr;
    nodes::Node_Camera* cam = nullptr;

    void SetUp() override {
        App_Test::SetUp();
        *cm::app().config.store = cm::Preference_Store{};
        overlay::Context& o = overlay::context();
        o.manip_mode = overlay::Manip_Mode::Move;
        overlay::resize_manips(&o.manips, 0);
        o.manip_hover_latch = false;
        p = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        cm::app().current = p;
        h = std::make_unique<kui_test::Harness>(kui::default_style(), true);
        emitter = graph::new_node(&app_test::registry(), app_test::kind("Node_Emitter"));
        graph::add_node_without_selecting(p->graph, emitter);
        emitter->vtable->update(emitter);
        p->graph->active_node_id = emitter->id;
        // The project's camera 10 m in front of the emitter, looking at it.
        ASSERT_NE(p->default_camera, nullptr);
        cam = graph::node_data<nodes::Node_Camera>(p->default_camera);
        cam->exposed.position = {0, -10, 0};
        cam->exposed.yaw = cam->exposed.pitch = cam->exposed.roll = 0;
        cam->exposed.field_of_view = 60;
        cam->distance = 10;
        nodes::node_camera_update(p->default_camera);
    }
    void TearDown() override {
        h.reset();
        overlay::resize_manips(&overlay::context().manips, 0);
        App_Test::TearDown();
    }
    void frame() {
        h->frame([&] {
            kui::push_layout(h->ctx.get(), {0, 0, 800, 600}, {0, 0});
            kui::layout_push_rect(h->ctx.get(), {0, 0, 800, 600});
            cm::viewport_camera_input(h->ctx.get(), "viewport");
            kui::pop_layout(h->ctx.get());
        });
    }
    // A press at (x, y), eight steps of dx pixels to the right, a release.
    void drag(int x, int y, int dx) {
        h->move(x, y);
        frame();
        frame();
        h->press(x, y);
        frame();
        for (int i = 1; i <= 8; ++i) {
            h->move(x + dx * i / 8, y);
            frame();
        }
        frame();
        h->release(x + dx, y);
        frame();
    }
};

TEST_F(Viewport_Manipulators, DraggingTheEmittersMoveGizmoMovesItAndNotTheCamera) {
    frame();
    const overlay::Context& o = overlay::context();
    ASSERT_EQ(o.manips.size(), 1u) << "the emitter's move gizmo";
    const base::DVec2 v = overlay::project_to_view({0, 0, 0}, o, 800, 600);
    const int x = int(std::lround(v[0])), y = int(std::lround(600 - v[1]));
    EXPECT_NEAR(x, 400, 1);
    EXPECT_NEAR(y, 300, 1);
    const std::array<double, 3> camera_before = cam->position;
    const double yaw_before = cam->exposed.yaw, pitch_before = cam->exposed.pitch;

    // The centre dot: a move in the view plane, 100 pixels to the right.
    drag(x, y, 100);
    const auto* e = graph::node_data<nodes::Node_Emitter>(emitter);
    const double unit = 400 / (10 * std::tan(M_PI / 6));  // pixels per metre at the emitter
    EXPECT_NEAR(e->position[0], 100 / unit, 0.05);
    EXPECT_NEAR(e->position[1], 0, 1e-6);
    EXPECT_NEAR(e->position[2], 0, 0.05);
    EXPECT_EQ(cam->position, camera_before) << "the camera did not orbit";
    EXPECT_EQ(cam->exposed.yaw, yaw_before);
    EXPECT_EQ(cam->exposed.pitch, pitch_before);

    // The same drag away from every handle orbits the camera and leaves the emitter.
    const std::array<double, 3> moved = e->position;
    drag(150, 500, 100);
    EXPECT_EQ(e->position, moved);
    EXPECT_NE(cam->exposed.yaw, yaw_before) << "a drag off the gizmo orbits";
}

}  // namespace

namespace {

// With auto-key on, a gizmo drag keys the moved parameter of the active node;
// a camera drag keys the camera's placement.
TEST_F(Viewport_Manipulators, AutoKeyKeysTheDraggedParameter) {
    cm::app().config.store->timeline_autokey = true;
    const int64_t position = emitter->info->parameter_name_map.at("position");
    ASSERT_TRUE(graph::add_parameter_automation(emitter, position));
    graph::Node* camera = p->default_camera;
    const auto yaw = camera->info->parameter_name_map.find("exposed.yaw");
    ASSERT_NE(yaw, camera->info->parameter_name_map.end());
    ASSERT_TRUE(graph::add_parameter_automation(camera, yaw->second));
    const auto keys = [](graph::Node* n, int64_t id) {
        std::vector<curve::Key*> all;
        graph::get_all(n, id, &all);
        return all.size();
    };
    const auto emitter_on_screen = [&] {
        const auto* e = graph::node_data<nodes::Node_Emitter>(emitter);
        const base::DVec2 v = overlay::project_to_view(e->transform.position, overlay::context(), 800, 600);
        return std::array<int, 2>{int(std::lround(v[0])), int(std::lround(600 - v[1]))};
    };
    frame();
    p->playing = true;
    std::array<int, 2> at = emitter_on_screen();
    drag(at[0], at[1], 60);
    EXPECT_EQ(keys(emitter, position), 0u) << "nothing is keyed while the project plays";
    p->playing = false;
    at = emitter_on_screen();
    drag(at[0], at[1], 60);
    EXPECT_GT(keys(emitter, position), 0u);
    EXPECT_EQ(keys(camera, yaw->second), 0u);
    drag(150, 500, 60);
    EXPECT_GT(keys(camera, yaw->second), 0u);
}

}  // namespace
