#pragma once
// Icons over the viewport for the scene objects that have no body of their
// own (lights, cameras, forces, emitters, colliders, the simulation) at their
// projected positions, with the handles of the active light's target and of
// the vector-grid slice planes. A click on an icon selects its node.
#include <array>
#include <string>
#include <vector>

#include "kui/kui.h"

namespace graph {
struct Node;
}
namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

// One place a node may show an icon; its position in the node's list is its
// part number (0 the node's own icon, then its handles).
struct Viewport_Icon {
    std::array<double, 3> position{};
    bool valid = false;
    std::string icon;
};

// The icon places of a node (none for kinds without icons). active: the node
// is the graph's active node; domain: the simulation domain's size per axis.
std::vector<Viewport_Icon> viewport_icon_candidates(graph::Node* node, bool active,
                                                    const std::array<double, 3>& domain);
// The handle the user is editing on kinds with several parts, else 0.
int64_t node_active_part(graph::Node* node);
// Whether the node's candidates after the first are vector-grid slice handles.
bool node_shows_slice_handles(graph::Node* node, bool active);

// Draws the icons of the current project's top-level nodes over the view as
// seen through the camera and selects a node whose icon is clicked. Nothing
// without a camera, or unless the graph has exactly one enabled Simulation.
void ui_viewport_primitive_icons(kui::Context* ctx, nodes::Node_Camera* camera, const kui::Rect& view);

}  // namespace cindrova2
