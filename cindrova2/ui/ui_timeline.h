#pragma once
// The timeline panel of the main window: its section header, the frame
// ranges of the nodes and the per-frame timeline context, around the
// timeline widget.
#include <array>

namespace kui {
struct Context;
}
namespace kui_panel_tree {
struct Panel_Tree;
}
namespace graph {
struct Context;
}

namespace cindrova2 {

// One frame of the timeline panel in its panel-tree cell (the queued cell
// when tree is null).
void ui_timeline(kui::Context* ctx, kui_panel_tree::Panel_Tree* tree);

// The timeline's frame rate: the single Simulation node's steps per second,
// 60 without exactly one Simulation node.
double timeline_rate(graph::Context* graph);
// Whether the project time loops: the timeline loop, or the Simulation
// node's Loop_Simulation.
bool timeline_is_looping(graph::Context* graph, bool loop);

}  // namespace cindrova2
