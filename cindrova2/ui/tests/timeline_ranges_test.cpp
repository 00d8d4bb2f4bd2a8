// The frame ranges the timeline panel gathers from a project: Render nodes
// with their exported frame count, cameras with an animated backplate (the
// length of the image sequence in timeline frames), Import nodes (offset and
// length converted from animation frames), and the Import ranges written
// back after the user dragged them.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>

#include "cindrova2/export/export.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_timeline.h"
#include "graph/graph.h"

namespace {

namespace cm = cindrova2;
using Ranges = std::map<const graph::Node*, kui_graph_timeline::Time_Range>;

struct Timeline_Ranges : app_test::App_Test {
    app_test::Exe_Folder exe;
    cm::Project* project = nullptr;
    void SetUp() override {
        App_Test::SetUp();
        exe.up("timeline_ranges_test");
        cm::app().kio = &exe.ctx;
        project = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        cm::app().current = project;
    }
    void TearDown() override {
        App_Test::TearDown();
        exe.down();
    }
    template <class T> T* add(const char* kind) {
        graph::Node* n = graph::new_node(&app_test::registry(), app_test::kind(kind));
        graph::add_node_without_selecting(project->graph, n);
        return graph::node_data<T>(n);
    }
};

TEST_F(Timeline_Ranges, RenderCamerasAndImportsContributeTheirRanges) {
    auto* render = add<nodes::Node_Render>("Node_Render");
    // Twelve images at 24 a second are half a second: 30 frames at 60.
    for (int i = 1; i <= 12; ++i)
        std::ofstream(exe.path("plate_" + std::string(i < 10 ? "000" : "00") + std::to_string(i) + ".png"));
    auto* camera = add<nodes::Node_Camera>("Node_Camera");
    camera->use_back_plate = camera->animated_backplate = true;
    camera->backplate_filename = exe.path("plate_0001.png");
    camera->backplate_frame_rate = 24;
    camera->backplate_first_frame = 5;
    auto* still = add<nodes::Node_Camera>("Node_Camera");  // a backplate that is no sequence
    still->use_back_plate = true;
    auto* import = add<nodes::Node_Import>("Node_Import");
    import->frame_offset = 3;
    import->duration_offset = 10;
    auto* timed = add<nodes::Node_Import>("Node_Import");  // its own rate of 24 (sign ignored)
    timed->override_fps = true;
    timed->fps = -24;
    timed->frame_offset = 3;
    timed->duration_offset = 10;

    Ranges ranges;
    std::deque<double> cells;
    cm::gather_time_ranges(project, ranges, cells);
    ASSERT_EQ(ranges.size(), 4u);
    EXPECT_FALSE(ranges.count(&still->node));
    const kui_graph_timeline::Time_Range& r = ranges.at(&render->node);
    EXPECT_EQ(r.first_frame, &render->first_frame.value);
    EXPECT_EQ(r.num_frames, &render->unbounded_num_frames.value);
    EXPECT_GT(r.frame_count, 0);
    EXPECT_EQ(r.frame_count, cm::compute_frame_count(render, false));
    struct Case {
        const graph::Node* node;
        double first, count, stride;
    };
    for (const Case& c :
         {Case{&camera->node, 5, 30, 1}, Case{&import->node, 3, 10, 1}, Case{&timed->node, 3 * 2.5, 10 * 2.5, 1}}) {
        const kui_graph_timeline::Time_Range& t = ranges.at(c.node);
        EXPECT_DOUBLE_EQ(*t.first_frame, c.first);
        EXPECT_DOUBLE_EQ(*t.num_frames, c.count);
        EXPECT_DOUBLE_EQ(*t.stride_frames, c.stride);
        EXPECT_EQ(t.frame_count, 0);
    }
    EXPECT_EQ(ranges.at(&camera->node).first_frame, &camera->backplate_first_frame.value);  // edited in place

    // Dragged ranges go back into the Import nodes; unchanged ones stay.
    *ranges.at(&import->node).first_frame = 30;
    ranges.at(&import->node).changed = true;
    *ranges.at(&timed->node).first_frame = 25;
    *ranges.at(&timed->node).num_frames = 50;
    ranges.at(&timed->node).changed = true;
    cm::write_back_import_ranges(project, ranges);
    EXPECT_DOUBLE_EQ(import->frame_offset, 30);
    EXPECT_DOUBLE_EQ(import->duration_offset, 10);
    EXPECT_DOUBLE_EQ(timed->frame_offset, 10);
    EXPECT_DOUBLE_EQ(timed->duration_offset, 20);
}

TEST_F(Timeline_Ranges, ImportScaleFollowsTheAnimationOrTheNodesOwnRate) {
    cindrova_simulator::Asset asset;
    asset.animations.push_back({"walk", 30, 91, {}, 3});
    asset.animations.push_back({"run", 120, 13, {}, 0.1f});
    nodes::Node_Import plain, own_rate;
    own_rate.override_fps = true;
    own_rate.fps = 15;
    struct Case {
        const nodes::Node_Import* node;
        int64_t animation;  // the asset's current animation, -1 for none
        bool with_asset;
        double frames, scale;
    };
    for (const Case& c :
         {Case{&plain, 0, false, 0, 1}, Case{&plain, -1, true, 0, 1}, Case{&plain, 0, true, 91, 2},
          Case{&plain, 5, true, 13, 0.5}, Case{&own_rate, 0, true, 91, 4}, Case{&own_rate, -1, false, 0, 4}}) {
        asset.curr_anim_index = c.animation;
        const cm::Import_Range_Scale q = cm::import_range_scale(*c.node, c.with_asset ? &asset : nullptr, 60);
        EXPECT_DOUBLE_EQ(q.frames, c.frames) << c.animation;
        EXPECT_DOUBLE_EQ(q.scale, c.scale) << c.animation;
    }
}

}  // namespace
