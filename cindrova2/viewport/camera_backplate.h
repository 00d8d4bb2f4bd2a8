#pragma once
// Giving a Camera node a backplate image: from a file dropped onto the
// viewport, an image imported into the node in the graph editor, or the
// node's file row.
#include <string_view>

namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

// The camera shows the file as its backplate from its first frame on: the
// path is kept, its folder becomes the Backplate last directory, and the
// simulator reads the image again on the next render even when it is the
// file already shown.
void load_camera_node_backplate(nodes::Node_Camera* camera, std::string_view path);

}  // namespace cindrova2
