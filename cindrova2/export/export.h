#pragma once
// The exports as the rest of the application sees them: the one running
// export (start, per-frame work, cancel, thumbnail export and the variation
// exporter's entry points) and the command-line export
// (commandline_export.h). The driver and the writers share
// export_internal.h.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "cindrova2/app/app.h"
#include "cindrova2/export/commandline_export.h"

namespace graph {
struct Node;
}
namespace kam {
struct Context;
}
namespace nodes {
struct Node_Render;
}
namespace cindrova_simulator {
struct Context;
}

namespace cindrova2 {

struct Export_State;   // export_internal.h

// The services an export uses: the asset context (its worker pool runs the
// tile conversions) and the simulator context of the main thread. The
// application sets them at start-up.
struct Export_Services {
    kam::Context* kam = nullptr;
    cindrova_simulator::Context* sim = nullptr;
};

// Whether the application's export (app().exports.state) runs, and its frames exported so far and
// the frames of the whole export.
bool export_running();
std::pair<int, int> export_progress();
// Frames a Render node exports: Sequence the rounded frame count, Flipbook
// capped by the sheet's cells (of cached_sizes when cached).
double compute_frame_count(const nodes::Node_Render* node, bool cached);

// Starts an export of the export nodes; on success state.active is true.
void export_init(Export_State& state, double start_time, std::span<graph::Node* const> nodes, bool ask_overwrite);
// The same with the application's one export (app().exports.state).
void export_init(double start_time, std::span<graph::Node* const> nodes, bool ask_overwrite);

// Ends the export at any point and releases everything it holds.
void export_cancel(Export_State& state);
// The user's cancel: the export ends now, or, asked for in a UI step between
// the passes of the export's frame (which still draws into what the export
// holds), the frame stops at its next capture and the export ends at the next
// request after it. True when the export ended now.
bool export_request_cancel(Export_State& state);
// Cancels the application's one export.
void export_cancel();

// Moves a running export on by one frame (after the simulation step).
// `ui_time` is the UI clock; null at shutdown (the end then only tears down).
void export_update(Export_State& state, cindrova_simulator::Context* sim, const double* ui_time);
// The application's export after a frame's simulation: it takes the
// simulator, and moves on only inside the simulation step (in_step).
void export_frame_update(cindrova_simulator::Context* sim, double ui_time, bool in_step);

// A thumbnail export of one row into JPG files in the memory mount.
void export_init_thumbnail(Export_State& state, double start_time, nodes::Node_Render* node, int64_t row_index,
                           bool fix_settings);
// The same as the application's one export.
void export_init_thumbnail(double start_time, nodes::Node_Render* node, int64_t row_index, bool fix_settings);

// The variation exporter's export of one variation: asks the overwrite
// question once per variation run, then starts the export; true when an
// export now runs.
bool variation_start_export(std::span<graph::Node* const> nodes);
// The "Overwrite" answer of that question: remembered for the run, then the
// variation exporter starts again.
void start_variation_export_callback();
// True when no export runs.
bool variation_export_finished();
// The variation exporter's start, which it installs in
// app().exports.variation_start when it is present.
using Variation_Exporter_Start = void (*)();

// Installs the application's callbacks into the variation exporter (and
// resets its settings); once at start-up.
void install_variation_exporter();
// Whether a variation run is in progress.
bool variation_export_running();
// The variation exporter's step of the frame: the next variation once the
// export of the previous one has ended. Nothing in a frame drawn within the
// simulation step.
void variation_export_step();

}  // namespace cindrova2
