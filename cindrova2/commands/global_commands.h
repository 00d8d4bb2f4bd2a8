#pragma once
// The application's global commands: playback and resets, quitting, the
// floating windows, the viewport and timeline switches, fullscreen panels,
// viewport render-quality presets, randomisation, layouts and the interface
// zoom. They are tested once a frame, after every panel and floating window
// has drawn, in one fixed order; the per-frame tail after them fits exposed
// parameter bounds and refuses simulation looping where it cannot work.
#include <cstdint>
#include <span>
#include <string_view>

#include "cindrova2/app/app.h"
#include "cindrova2/app/render_quality.h"

namespace kui {
struct Context;
}
namespace graph {
struct Node;
}

namespace cindrova2 {

struct Project;

// Run-time switches the commands flip; none of them is saved.
struct Command_Flags {
    bool follow_playhead = false;
    bool show_debug = false;
    bool show_software_cursor = false;
    bool show_input_feedback = false;
    bool fixed_capture_size_mode = false;
    // The view size in that mode.
    int32_t capture_width = 512, capture_height = 512;
    // "switch-to-previous-node": the active node seen last frame and the one before it.
    uint64_t latest_node_id = 0;
    uint64_t previous_node_id = 0;
};

// The command ids in the order they are tested each frame.
std::span<const std::string_view> global_command_ids();

// One frame of the global commands and the per-frame tail.
void run_global_commands(kui::Context* ctx);

// The viewport render-quality preset records.
Render_Quality_Settings render_quality_preset(Render_Quality_Preset_Type preset);

// Sets the viewed camera's orientation, distance, position and projection to
// their defaults (the graph camera named by current_camera_id, else the
// project's default camera).
void reset_camera(Project* project);

// Whether a Particles Emitter node feeds the node's "Emitters" input,
// through subgraph boundaries too.
bool find_emitters_group(graph::Node* node);

// The looping check: turns Loop_Simulation off, with the "Simulation Looping
// Error" dialog, when the scene holds something a looped run cannot replay.
// Answers the reason shown (empty: none).
std::string_view check_simulation_looping(Project* project);

}  // namespace cindrova2
