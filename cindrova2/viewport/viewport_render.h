#pragma once
// The viewport's render state: one framebuffer, the viewport texture (which
// receives each overlay sample and then the composed image the viewport
// panel shows), the overlay accumulation texture, a depth texture and the
// programs "placeholder" (the composition and the debug volume viewer's
// slice, compiled once for each) and "overlay_accum" (overlay samples), plus
// the volume viewer's settings.
#include <array>
#include <cstdint>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {
struct Context;
}
namespace kui {
struct Context;
}

namespace shader {
struct Render_Program;
}

namespace nodes {
struct Node_Render;
}

namespace cindrova2 {

// The debug volume viewer's settings for the whole run: the viewed texture,
// its slice, the colour mapping of each texture and the voxel read back.
struct Volume_Viewer {
    static constexpr size_t TEXTURES = size_t(cindrova_simulator::TEXTURE_NAME_COUNT);
    cindrova_simulator::Texture_Name texture = cindrova_simulator::Texture_Name::Velocity;
    double slice = 0.5;           // position along the slice axis, 0 to 1
    int32_t slice_direction = 0;  // the axis cut across: 0 X, 1 Y, 2 Z
    // Per texture name: the colour range, the divisor of the values and the
    // source channel (0 R .. 3 A) of each displayed colour.
    std::array<double, TEXTURES> min_range{}, max_range{}, scale{};
    std::array<std::array<int32_t, 3>, TEXTURES> swizzles{};
    bool show_clipped = false, show_nan = true, show_inf = true, log_colors = false;
    std::array<double, 3> clipped_color{1, 1, 0}, nan_color{1, 0, 1}, inf_color{0, 1, 1};
    int32_t width = 16, height = 9;          // the slice image's size (its aspect fits the render)
    bool boundary = true;                    // corner brackets around the image
    bool floating = true;                    // the panel of information and controls over the view
    bool scale_to_fit = true;                // the image fills the view
    double display_scale = 100;              // percent, while not scaled to fit
    std::array<int32_t, 3> voxel{-1, -1, -1};  // x, y, layer of the voxel read back (-1: none yet)
    bool voxel_locked = false;                 // the voxel stays where the image was clicked
    std::array<double, 2> hover_uv{};          // the pointer over the image, 0 to 1
    std::array<float, 4> readback{};           // the voxel's R, G, B, A as last read
};

// The viewer as the run starts: the Velocity texture cut across X at its
// middle, and each texture's own colour range, scale and channels.
Volume_Viewer make_volume_viewer();

struct Viewport_Render_State {
    uint32_t framebuffer = 0;
    uint32_t viewport_texture = 0;   // RGBA8
    uint32_t accumulation_texture = 0;   // RGBA8
    uint32_t depth_texture = 0;
    int32_t width = 0, height = 0;
    // Built in, or read from "placeholder_vs.glsl" and the like in the working
    // directory and recompiled when those files change.
    shader::Render_Program* placeholder_program = nullptr;
    // The "placeholder" texts compiled for the composition above and for the
    // volume viewer here: the rasteriser runs every branch of a program for
    // every pixel.
    shader::Render_Program* placeholder_viewer_program = nullptr;
    shader::Render_Program* overlay_accum_program = nullptr;
    Volume_Viewer viewer = make_volume_viewer();
    // What the accumulation texture and the composed viewport texture were
    // last drawn from (see overlay_key and composition_key); a frame whose
    // inputs match keeps them. Cleared when something else drew there.
    uint64_t overlay_key = 0, composition_key = 0;
    bool overlay_kept = false, composition_kept = false;
    bool vector_grid_filled = false;  // the force gizmo's grid was filled after the last overlay
};

// The texture size: the largest width and height over the displays' modes,
// raised to at least 1920 x 1080 when wider than high, else 1080 x 1920.
std::array<int32_t, 2> viewport_texture_size(const std::vector<std::array<int32_t, 2>>& display_modes);
// Creates the state (needs the OpenGL context); false when a program fails.
bool viewport_render_init(int32_t width, int32_t height);
void viewport_render_fini();

// Empties the overlay accumulation texture (no overlay over the image).
void clear_overlay_accumulation();
// Overlay sample k into the accumulation texture (cleared for k = 0).
void accumulate_overlay_sample(int32_t width, int32_t height, bool clear);
// The overlay of this frame: four sub-pixel shifted views of the overlay
// context's gizmos, each drawn into the viewport texture and added at a
// quarter weight into the accumulation texture. The view is width x height
// pixels (the viewport image's size).
void render_overlay_views(int32_t width, int32_t height, const kui::Context* ui);
// The composed viewport image: Render_Final with the overlay over it.
void render_viewport_textures(cindrova_simulator::Context* sim, int64_t viewport_tab);
// The Debug tab: a slice of the viewed volume, and the probe read back.
void render_volume_viewer_textures(cindrova_simulator::Context* sim);

// A hash of what the overlay's views are drawn from: the gizmo records and
// the camera of the overlay context, the view's size and the UI scale, the
// programs, and (with a grid gizmo, which reads the fields and the last
// render's depth) the volume generation of the simulation.
uint64_t overlay_key(cindrova_simulator::Context* sim, int32_t width, int32_t height, const kui::Context* ui);
// A hash of the composition's inputs other than the images: the Render_Final
// texture, the output size, the tab and the blend mode, the program.
uint64_t composition_key(cindrova_simulator::Context* sim, int64_t viewport_tab);

struct Project;
// The viewport's drawing after each simulation step: the overlay's views at
// the output size (within the textures), the force gizmo's vector grid, then
// the composed image, or the volume viewer on the Debug tab (tab 3). The
// overlay is drawn again only when its key changed, the scene was drawn or
// the grid filled; the composition only when its key changed, the scene
// was drawn (App::Viewport::scene_drawn) or the overlay was.
void render_viewport_frame(cindrova_simulator::Context* sim, Project* project, const kui::Context* ui);

// The automatic project thumbnail: the frame it is taken at (the middle of
// the Render node's frame range, half away from zero; 120 without a Render
// node) and its size (at most 400 pixels wide, the output's aspect kept).
int64_t automatic_thumbnail_frame(const nodes::Node_Render* render);
std::array<int32_t, 2> automatic_thumbnail_size(std::array<int64_t, 2> output_size);
// When the simulation stands at that frame, outside an export and while the
// project's thumbnail is not the user's, the composed viewport image scaled
// down becomes the project's thumbnail (the project file keeps it when saved).
void handle_automatic_thumbnail_creation(cindrova_simulator::Context* sim, Project* project, bool exporting);

}  // namespace cindrova2
