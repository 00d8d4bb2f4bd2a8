#pragma once
// The viewport panel: its section with the tabs Scene, Render, Export (and
// Debug in debug mode), the simulator's viewport image shown every frame and
// the camera moved by the mouse (orbit, pan, zoom), the camera gizmo's
// click-versus-drag rule.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/types.h"
#include "kui/draw.h"
#include "kui/kui.h"

namespace kui_panel_tree {
struct Panel_Tree;
}
namespace nodes {
struct Node_Camera;
}
namespace graph {
struct Node;
}

namespace cindrova2 {

// Fills the viewport panel; the tree is null while the viewport is the
// fullscreen panel.
void ui_viewport_section(kui::Context* ctx, kui_panel_tree::Panel_Tree* tree);

// The Scene tab: the view in the next layout cell, the menu bar in header.
void ui_viewport(kui::Context* ctx, const kui::Rect& header);

// While the graph cannot simulate and render yet, draws in the next layout
// cell the steps it lacks and answers true; false, drawing nothing, otherwise.
bool ui_graph_setup_hints(kui::Context* ctx);

// The Debug tab: the volume viewer's slice image in the next layout cell,
// its View menu in header.
void ui_debug_volume_viewer(kui::Context* ctx, const kui::Rect& header);
// The slice image's rectangle in the area: the slice's texels (at most the
// part of the render target the slice fills) at the display scale, or scaled
// up to fit, always shrunk into the area keeping the aspect, centred.
kui::Rect debug_viewer_image_rect(std::array<int32_t, 2> slice, std::array<int32_t, 2> filled, bool scale_to_fit,
                                  double display_scale, const kui::Rect& area);
// The corner brackets around the image: two bars a corner, a quarter of the
// shorter side long and `thickness` thick.
std::vector<kui::Rect> debug_viewer_brackets(const kui::Rect& image, int32_t thickness);
// The Debug tab's floating panel of the volume viewer at the right of the
// area (while the View menu's Floating is on); the voxel follows the pointer
// over the image until a click there locks it.
void ui_debug_viewer_controls(kui::Context* ctx, const kui::Rect& image, const kui::Rect& area);
// The slice image's texels (u, v) for a slice across X, Y or Z of a texture
// of the size; the layer shown as "%d + %f" (the whole and the fraction of
// the size along the cut axis times the slice); the slice position of a
// locked voxel (the middle of its layer).
// The floating panel's width: 250 units, or wider where the font needs it
// for the longest row label whole beside the 150-unit value column.
int32_t debug_viewer_panel_width(kui::Context* ctx);
std::array<int32_t, 2> debug_viewer_slice_size(int32_t direction, std::array<uint32_t, 3> size);
std::string debug_viewer_sliced_layer(double slice, int32_t direction, std::array<uint32_t, 3> size);
double debug_viewer_locked_slice(std::array<int32_t, 3> voxel, int32_t direction, std::array<uint32_t, 3> size);
// The viewer's list of textures: the label of one, and the one `step` places on.
std::string_view debug_viewer_texture_label(cindrova_simulator::Texture_Name texture);
cindrova_simulator::Texture_Name debug_viewer_step_texture(cindrova_simulator::Texture_Name texture, int64_t step);
// The voxel under the pointer: the slice image's u across and v up its
// texels, the slice position along the cut axis (0 X, 1 Y, 2 Z).
std::array<int32_t, 3> debug_viewer_probe(std::array<double, 2> hover_uv, double slice, int32_t direction,
                                          std::array<uint32_t, 3> size);
// The viewed texture's rows: the memory of its chain ("2x 1M 0K 0B":
// textures x the bytes of one) and one probed component as the panel writes
// it (an integer in decimal, hexadecimal and binary, a float with seven
// decimals).
std::string debug_viewer_memory_size(int64_t textures, int64_t bytes);
std::string debug_viewer_readback_text(cindrova_simulator::Internal_Texture_Format format, float value);

// The view of a panel: takes the next layout rectangle, moves the viewed
// camera by the mouse and draws the viewport image. Leaves the view's
// rectangle as the context's last rectangle.
void viewport_camera_input(kui::Context* ctx, std::string_view panel);
// The Render tab's preview: the whole area moves the viewed camera, the
// capture is drawn (and rendered) at the image's rectangle, the camera
// gizmo over it. Leaves the area as the context's last rectangle.
void capture_preview_view(kui::Context* ctx, const kui::Rect& area, const kui::Rect& image);
// The view commands of this frame that no view took (the viewport hidden
// behind another full-window panel) steer the viewport's camera all the same.
void viewport_camera_commands(kui::Context* ctx);

// The part of the viewport texture that holds the image: (u, v) of the far
// corner for an output of the size in a texture of the size.
std::array<double, 2> viewport_uv_extent(std::array<int64_t, 2> output_size, std::array<int32_t, 2> texture_size);

// Camera moves of the view. Orbit turns the camera about its pivot (the
// point `distance` ahead of it) by degrees, over the vertical too (the camera
// then looks from upside down); pan moves camera and pivot in the view plane
// by the amounts along its right and up vectors; zoom scales the distance,
// keeping the pivot.
void camera_orbit(nodes::Node_Camera* camera, double yaw_degrees, double pitch_degrees);
void camera_pan(nodes::Node_Camera* camera, double right, double up);
void camera_zoom(nodes::Node_Camera* camera, double factor);

// The bars that letterbox an image of the aspect (width / height) into the
// view: above and below when the image is wider than the view, else left and
// right; empty when the aspects agree.
std::array<kui::Rect, 2> letterbox_bars(const kui::Rect& view, double aspect);

// The outline of a camera's view as seen through the viewport camera: eight
// screen segments (from its position to the four corners of a rectangle in
// front of it, then that rectangle's sides). False, filling nothing, when the
// camera does not lie in front of the viewport camera.
bool camera_frustum_lines(graph::Node* simulation, const nodes::Node_Camera* camera, graph::Node* viewport_camera,
                          const kui::Rect& view, std::array<std::array<kui::Point, 2>, 8>* lines);

// The camera gizmo's rule: a press that moved at most 2 pixels from where it
// started is a click (which snaps the view); more is a drag (which orbits).
bool gizmo_press_is_drag(std::array<int32_t, 2> pressed_at, std::array<int32_t, 2> now);

}  // namespace cindrova2
