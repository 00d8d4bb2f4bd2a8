#pragma once
// The viewport's Export tab: the images the last export of a Render node
// wrote, read back from disk, shown through a channel filter and played at
// a chosen rate (a flipbook as its sheet beside the current cell); the steps
// still missing when there is nothing to show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/textures.h"
#include "kui/kui.h"

namespace kam {
struct Resource;
}
namespace nodes {
struct Node_Render;
}
namespace graph {
struct Context;
struct Node;
}  // namespace graph

namespace cindrova2 {

constexpr uint32_t CHANNEL_R = 1, CHANNEL_G = 2, CHANNEL_B = 4, CHANNEL_A = 8;

struct Export_Preview_State {
    int64_t frame = 0;
    double fps = 60;
    double last_time = 0;
    double countdown = 0;
    bool playing = false;
    bool resume_after_scrub = false;
    bool loop = true;
    bool skip_frames = true;
    cindrova_simulator::Texture_Swap_Chain image_texture;    // the loaded image
    cindrova_simulator::Texture_Swap_Chain display_texture;  // what is drawn
    uint32_t channel_mask = 15;
    kam::Resource* request = nullptr;
    uint64_t loaded_key = 0;
    int64_t loaded_row = -1;
    std::string failed_path;  // the file that could not be read, while it is the one wanted
};

// Releases the image request and both textures; the playback settings and
// channels stay.
void export_preview_release(Export_Preview_State* state);

// One draw's playback: advances `frame` by the time since the last draw at
// `fps` over `count` frames (wrapping, or stopping at the end without loop).
// True while playing (the caller keeps frames coming).
bool export_preview_advance(Export_Preview_State* state, double now, int64_t count);
// A click on a channel button: with Ctrl the bit toggles; without, that
// channel alone, or all four again when it already was alone.
uint32_t export_preview_channel_click(uint32_t mask, uint32_t bit, bool ctrl);
// The preview program's channel picks for a mask (one channel: it in red,
// green and blue; else each selected one in its own place; -1 for none).
std::array<int32_t, 4> export_preview_channels(uint32_t mask);
// The image's place in the rectangle: scaled to fit, or at the multiplier
// (percent), shrunk to fit keeping the aspect, centred.
kui::Rect export_preview_fit(bool scale_to_fit, double multiplier_percent, std::array<int32_t, 2> image,
                             const kui::Rect& rect);
// The reload key: FNV-1a 64 of the path, continued over the finish time's bytes.
uint64_t export_preview_key(std::string_view path, double finish_time);
// The steps missing before the node's export can be previewed (empty: none).
std::vector<std::string> export_preview_steps(nodes::Node_Render* node);
// The Render node shown: the active node when it is one, else the graph's
// single enabled Render node.
nodes::Node_Render* export_preview_node(graph::Context* graph);

// The tab: its menu bar in `header`, the preview in the next layout rectangle.
void ui_export_preview(kui::Context* ctx, const kui::Rect& header, Export_Preview_State* state);

}  // namespace cindrova2
