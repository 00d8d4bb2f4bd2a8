#pragma once
// A Camera node of its own for the camera tests, placed at a distance from
// the origin looking at it.
#include <gtest/gtest.h>

#include <array>

#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/graph.h"

namespace camera_test {

struct Camera_Test : app_test::App_Test {
    graph::Node* node = nullptr;
    nodes::Node_Camera* cam = nullptr;

    void SetUp() override {
        App_Test::SetUp();
        *cindrova2::app().config.store = cindrova2::Preference_Store{};
        node = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
        ASSERT_NE(node, nullptr);
        cam = graph::node_data<nodes::Node_Camera>(node);
    }
    void TearDown() override {
        graph::delete_node(node);
        App_Test::TearDown();
    }
    // The camera `distance` from the origin, looking at it, roll 0.
    void place(double yaw, double pitch, double distance) {
        cam->exposed.pitch = pitch;
        cam->exposed.yaw = yaw;
        cam->exposed.roll = 0;
        cam->distance = cam->pending_distance = distance;
        nodes::node_camera_update(node);
        for (size_t i = 0; i < 3; ++i) cam->exposed.position[i] = -cam->forward[i] * distance;
        nodes::node_camera_update(node);
    }
    // Where the camera turns about.
    std::array<double, 3> pivot() const {
        std::array<double, 3> p;
        for (size_t i = 0; i < 3; ++i) p[i] = cam->position[i] + cam->forward[i] * cam->distance;
        return p;
    }
};

}  // namespace camera_test
