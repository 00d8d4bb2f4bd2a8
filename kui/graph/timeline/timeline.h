#pragma once
// The timeline widget: the transport toolbar, the time ruler with the loop
// region, and the main area of node rows, automation lanes and their keys,
// with the curve view, key editing, copy and paste, navigation and the
// timeline's commands. The application builds a Timeline_Context every frame
// (pointers into its project and preferences) and calls timeline().
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "curve/curve.h"
#include "graph/graph.h"
#include "kui/kui.h"
#include "kui/selection/selection.h"
#include "kui/timeline.h"

namespace kui_graph_parameters {
struct Show_Parameter_Request;
}
namespace kui_graph_graph {
struct Node_Kind_Registry;
}

namespace kui_graph_timeline {

// The frame range one node contributes to the timeline, in frames; the
// pointers lead into the node (or into cells the panel converts back).
struct Time_Range {
    double* first_frame = nullptr;
    double* num_frames = nullptr;
    double* stride_frames = nullptr;
    double frame_count = 0;
    bool changed = false;
};

struct Timeline_Context {
    graph::Context* graph = nullptr;
    bool* playing = nullptr;
    bool* recording = nullptr;
    double* time = nullptr;
    double simulation_time = 0;
    bool* loop = nullptr;
    std::array<double, 2>* loop_region = nullptr;
    double* repeat_frames = nullptr;
    bool* autokey = nullptr;
    kui_graph_parameters::Show_Parameter_Request* show_request = nullptr;
    void* status_bar = nullptr;   // std::vector<kui_status_bar::Item>: the input hints
    bool* sync_timeline_to_sim = nullptr;
    bool* follow_playhead = nullptr;
    bool* use_frame_units = nullptr;
    bool* snap_keys_to_frame = nullptr;
    const kui_graph_graph::Node_Kind_Registry* node_registry = nullptr;
    std::map<const graph::Node*, Time_Range>* time_ranges = nullptr;   // by node
    bool show_modulator_output = false;
    bool export_view = false;
    bool keys_on_change = false;
    double (*frames_to_seconds)(void* user_data, double frames) = nullptr;
    double (*seconds_to_frames)(void* user_data, double seconds) = nullptr;
    bool (*is_looping)(void* user_data) = nullptr;
    void (*set_time)(void* user_data, double seconds) = nullptr;
    void (*loop_button)(kui::Context* ctx, void* user_data) = nullptr;
    void* loop_button_data = nullptr;
    void* user_data = nullptr;   // passed to the callbacks
};

struct Visible_Curve {
    graph::Node* node = nullptr;
    int64_t parameter = 0;
    int64_t component = 0;
    graph::Lane* lane = nullptr;
};

struct Component_Ref {
    graph::Node* node = nullptr;
    int64_t parameter = 0;
    int64_t component = 0;
    bool operator<(const Component_Ref& o) const {
        if (node != o.node) return node < o.node;
        if (parameter != o.parameter) return parameter < o.parameter;
        return component < o.component;
    }
};

// The per-id state of the widget (under "#timeline_ctx").
struct Timeline_State {
    Timeline_Context* ctx = nullptr;
    std::string search_text;
    double scroll_x = 0;
    double scroll_y = 0;
    double zoom = 140;         // pixels per second at scale 1
    double value_zoom = 1;
    bool curve_mode = false;
    bool panning = false;
    kui_selection::Key_Selection selection;
    std::unordered_map<uint64_t, bool> selection_snapshot;
    bool was_playing = false;  // the playing flag when the playhead scrub began
    bool dragging_keys = false;
    bool key_pressed = false;
    std::vector<curve::Key*> shown_keys;
    std::vector<Visible_Curve> visible_curves;
    std::map<Component_Ref, bool> selected_components;
    std::map<Component_Ref, bool> selected_components_previous;
    bool scaling_keys = false;
    bool scrub_requested = false;
    double snapped_mouse_time = 0;
    // The curve view's value ruler: the parameter of the single selected key.
    graph::Node* ruler_node = nullptr;
    int64_t ruler_parameter = -1;
};

// The widget in the next layout rectangle.
void timeline(kui::Context* ctx, Timeline_Context* tctx);
// The main area (rows, lanes, keys, curve view, navigation, overlays).
void timeline_main(kui::Context* ctx, Timeline_State* state);
// The time value box of the timeline: a time in seconds shown in frames or
// seconds as the context says.
void format_time_value(kui::Context* ctx, Timeline_State* state, std::string_view id, double* value,
                       bool magnitude_formats, kui::Widget_Flags flags);
// The number format of the play position in seconds mode, chosen by the
// project time: "%.3f" below 100, "%.2f" below 1000, "%.1f" below 10000,
// "%.0f" from there.
std::string_view magnitude_format(double project_time);

// ---------------------------------------------------------------------------
// Keys (timeline_keys.cpp)

// Seconds per frame of the context (1 / max(rate, 1)).
double frame_seconds(const Timeline_State* state);
// t rounded to the nearest multiple of the frame length f, halves upward;
// t itself when f is 0.
double snap_to_frame(double t, double f);
// The time under the mouse x of a timeline area at x0: at least 0, snapped
// to whole frames.
double snapped_time_at_mouse(kui::Context* ctx, Timeline_State* state, int32_t area_x);
// Sets the project time (callbacks of the context) and applies every active
// automation at it.
void go_to_time(Timeline_State* state, double t);
// Moves every selected key by dt seconds, dt first limited so that no key
// goes below 0. Returns the dt applied.
double move_keys(std::span<curve::Key* const> keys, double dt);
// Scales the keys' positions about the smallest position by lever / (lever - dx).
void scale_keys(std::span<curve::Key* const> keys, double lever, double dx);
// Moves the keys' values by dv, limited so that none leaves [0, 1].
double move_key_values(std::span<curve::Key* const> keys, double dv);
// The selected keys of the graph, in node, automation, lane, key order.
std::vector<curve::Key*> selected_keys(Timeline_State* state);
void select_all_keys(Timeline_State* state);
void copy_selected_keys(kui::Context* ctx, Timeline_State* state);
// Pastes the clipboard's keys so that the earliest lands at `time` (at least 0).
void paste_keys_at(kui::Context* ctx, Timeline_State* state, double time);
void delete_selected_keys(Timeline_State* state);
void update_all_auto_tangents(graph::Context* graph);
// The smallest key position above t (or t), the greatest below t (or t).
double next_key_time(std::span<curve::Key* const> keys, double t);
double previous_key_time(std::span<curve::Key* const> keys, double t);
// Sorts every lane of the graph by key position.
void sort_all_lanes(graph::Context* graph);

// One copied key on the clipboard: 96 bytes, little-endian.
struct Copied_Key {
    uint64_t node_id = 0;
    int64_t param_idx = 0;
    int64_t component = 0;
    curve::Key key{};
};
static_assert(sizeof(Copied_Key) == 96);
std::vector<uint8_t> encode_copied_keys(std::span<const Copied_Key> keys);
std::vector<Copied_Key> decode_copied_keys(std::span<const uint8_t> bytes);

}  // namespace kui_graph_timeline
