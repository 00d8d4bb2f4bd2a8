#pragma once
// The application's two callbacks of the main loop and what they share: the
// per-frame update (command-line export, window placement, playback clock,
// undo timing, project commands, recovery autosave), the simulate-and-render
// step (set-up hints, set-up, settings hash, simulation, export update,
// frame limiter), the keep-running test and the Smooth UI Yield.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/simulator/types.h"

struct SDL_Window;

namespace cindrova_simulator {
struct Context;
}
namespace graph {
struct Node;
}
namespace kui {
struct Context;
}

namespace cindrova2 {

struct Undo_Frame_Input;

struct Project;

// What the per-frame update reads of the toolkit this frame.
struct Frame_Input {
    double current_time = 0;      // the toolkit clock, seconds
    int64_t current_frame = 0;
    bool widget_active = false;   // a widget holds the input (active id set)
    double last_input_time = 0;
    SDL_Window* window = nullptr;
};

// Process-wide state of the loop.
struct Loop_State {
    std::vector<std::string> args;                 // the command line
    bool frame_request = false;                     // UI code wants the next frame without waiting
    bool in_simulation_step = false;
    double export_start_time = 0;
    double export_elapsed_time = 0;
    double frame_limiter_last_time = 0;
    cindrova_simulator::Context* simulator = nullptr;
    // The toolkit clock at the start of the last UI step.
    double ui_time = 0;
    // One UI step of the platform layer (run by the Smooth UI Yield).
    std::function<void()> ui_step;
    // Whether input waits for the UI (a key, a click, a close request): the
    // yield inside the simulation then runs a UI step, smooth UI or not.
    std::function<bool()> input_waiting;
    // Whether the viewport panel was drawn this frame.
    bool viewport_drawn = true;
    // The MIDI input: a device is known and an event is pending (peeked, not
    // taken); null: the program's MIDI input.
    std::function<bool()> midi_event_pending;
    // The variation exporter runs.
    std::function<bool()> variation_running;
    // The exporter: starts an export of the nodes without its overwrite
    // question; true when one now runs.
    std::function<bool(std::span<graph::Node* const> nodes, double now)> export_start;
    // The viewport's drawing after the simulation step: the overlay's views,
    // the force gizmo's vector grid and the composed viewport textures (null:
    // nothing is drawn).
    std::function<void(cindrova_simulator::Context*, Project*, const kui::Context* ui)> render_viewport;
    // After the viewport's drawing: the automatic project thumbnail (whether an export runs).
    std::function<void(cindrova_simulator::Context*, Project*, bool exporting)> automatic_thumbnail;
    // The exporter's per-frame work inside the simulation step.
    std::function<void(cindrova_simulator::Context*, double current_time)> export_update;
    // The exporter's state.
    std::function<bool()> export_running;
    // Frames exported so far and the frames of the running export.
    std::function<std::pair<int, int>()> export_progress;
    // Whether the export that stopped ended without writing all its frames
    // (failed or cancelled).
    std::function<bool()> export_failed;
    // Stops the running export as its Cancel does (unfinished archives go).
    std::function<void()> export_cancel;
    // Samples the monitored GPU (null without a monitored device).
    std::function<void()> gpu_monitor_sample;
    // The system clock in seconds since the Unix epoch (null: the real one).
    std::function<double()> now;
    // The sleep of the frame limiter in milliseconds (null: the real one).
    std::function<void(int64_t)> sleep_ms;
};

// Whether this run exports from the command line.
bool exporting_from_commandline();

struct Commandline_Export_Services;
// What the command-line export driver uses of the loop and the exporter.
Commandline_Export_Services commandline_export_services();

// The frame's commit, undo and redo (handle_project_undo_redo). A step
// rebuilds the graph from its parameters; a pending "Apply New Resolution"
// of a Simulation node lives beside them, so it is carried over to the
// rebuilt node while that node still requests the same resolution.
bool project_undo_redo_keeping_requests(const Undo_Frame_Input& input);

// The per-frame update; answers whether the project plays.
bool frame_update(const Frame_Input& input);

// The keep-running test of the pacing: a frame request, playback, MIDI
// traffic (peeked, never consumed), an export or a variation export.
bool needs_continuous_frames();

// Installed as the simulator's yield: lets one UI frame run between heavy GPU
// passes (when "enable_smooth_ui" is on and 1/60 s has passed).
void smooth_ui_yield();

// The draw mode of the viewport tab, No_Render while an export runs.
cindrova_simulator::Draw_Mode draw_mode_for(int64_t viewport_tab, bool exporting);

// The recovery autosave: when the interval has passed, the project is
// written to "exe://recovery.cindr-recover". Never in a command-line export,
// whose runs must not replace the recovery file of an interactive session.
void recovery_autosave(double now);

// The simulate-and-render step of the loop.
void simulate_and_render(double current_time);

// The frame limiter (preference "frame_limit"): sleeps so that frames follow
// each other at most at that rate.
void frame_limiter();

}  // namespace cindrova2
