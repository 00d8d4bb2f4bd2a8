#pragma once
// The timeline panel of the main window: its section header, the frame
// ranges of the nodes and the per-frame timeline context, around the
// timeline widget.
#include <array>
#include <deque>
#include <map>

#include "kui/graph/timeline/timeline.h"

namespace kui {
struct Context;
}
namespace kui_panel_tree {
struct Panel_Tree;
}
namespace graph {
struct Context;
struct Node;
}  // namespace graph
namespace nodes {
struct Node_Import;
}
namespace cindrova_simulator {
struct Asset;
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

struct Project;

// How an Import node's animation frames map onto timeline frames: `frames`
// is the frame count of the asset's current animation (0 without one) and
// `scale` the timeline frames per animation frame (the node's own frame rate
// when it overrides it, else the animation's; 1 without either).
struct Import_Range_Scale {
    double frames = 0;
    double scale = 1;
};
Import_Range_Scale import_range_scale(const nodes::Node_Import& import, const cindrova_simulator::Asset* asset,
                                      double rate);

// The frame ranges the timeline shows for one frame: Render and export nodes
// (their own fields), cameras with an animated backplate (length from the
// image sequence, first frame the node's) and Import nodes (offset and length
// converted into timeline frames). Values that are not fields of a node live
// in `cells`, which must outlive the ranges.
void gather_time_ranges(Project* project, std::map<const graph::Node*, kui_graph_timeline::Time_Range>& ranges,
                        std::deque<double>& cells);
// Writes the Import ranges the user changed back into their nodes' frame
// offset and duration offset.
void write_back_import_ranges(Project* project,
                              const std::map<const graph::Node*, kui_graph_timeline::Time_Range>& ranges);

}  // namespace cindrova2
