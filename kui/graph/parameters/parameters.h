#pragma once
// The parameter panels' toolkit side: the per-frame context that the panels
// share, the node parameter list with its collapsible tab sections, the
// parameter row (override cycler, label, value widgets, reset, favourite and
// bounds buttons), the value widgets by value type, the bounds-override
// test, randomising a parameter and the reset button.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "kui/draw.h"
#include "kui/graph/parameters/dimension_presets.h"
#include "kui/kui.h"

namespace kui {
struct Color_Picker_Presets;
}
namespace kui_dialog_box {
struct Dialog_Box;
}
namespace kui_graph_graph {
struct Node_Kind_Registry;
}

namespace kui_graph_parameters {

// A request to bring a node tab to the top or a parameter into view; the
// next node parameter list consumes it.
struct Show_Parameter_Request {
    std::string tab;                    // empty: none
    bool scroll_to_parameter = false;
    int64_t parameter_id = -1;          // the highlighted parameter
    double time = -1e9;                 // toolkit time of the request; the highlight fades from it
};

struct Parameters_Context;

// Draws a "#" entry of a node kind's parameter list.
using Tag_Procedure = void (*)(kui::Context* ctx, Parameters_Context* params, graph::Node* node,
                               std::string_view entry, uintptr_t data);

// Everything the lists, rows and tag widgets need of the application; built
// on the stack every frame.
struct Parameters_Context {
    graph::Context* graph = nullptr;
    std::span<graph::Node* const> subgraph_path;     // the enclosing subgraph nodes; empty at the top
    kui::Id viewport_widget_id = 0;                  // while active, the number widgets do not clamp
    std::vector<Dimension_Preset>* dimension_presets = nullptr;
    kui::Color_Picker_Presets* color_picker = nullptr;
    double current_time = 0;                         // project time in seconds
    Show_Parameter_Request* show_request = nullptr;
    const std::vector<uint64_t>* selected_node_ids = nullptr;
    kui_dialog_box::Dialog_Box* dialog = nullptr;
    Tag_Procedure tag_procedure = nullptr;
    uintptr_t tag_data = 0;
    bool autokey = false;                            // value edits of automated parameters write keys
    const kui_graph_graph::Node_Kind_Registry* node_kinds = nullptr;
    void (*enter_subgraph)(uint64_t node_id) = nullptr;
    bool remove_requested = false;
    bool show_reorder_handles = false;
    bool add_key_on_timeline_override = false;
    bool midi_support = false;
    bool hide_cycler = false;
    // The section's search text ("Clear Search" empties it); may be null.
    std::string* search_text = nullptr;
};

// Kept per node under "#node_parameters" in the node's id scope.
struct Node_Parameters_State {
    int64_t current_tab = 0;
    int64_t jump_tab = 0;
    double jump_time = 0;
};

// ---- Entries of a kind's parameter list --------------------------------------

// The key an entry stands for: the word after "#info ", "#locked " or
// "#attention ", else the entry itself.
std::string_view parameter_status_id(std::string_view entry);
// The parameter id the entry's key names, or -1.
int64_t entry_parameter_id(graph::Node* node, std::string_view entry);
std::vector<std::string> node_tabs(graph::Node* node);
std::vector<std::string> node_entries(graph::Node* node, std::string_view tab);
// The tab's entries reduced to the parameter ids they name, in order.
std::vector<int64_t> get_params(graph::Node* node, std::string_view tab);
// The tab's entries that themselves name a parameter with automation.
std::vector<std::string> get_valid_parameters(graph::Node* node, std::string_view tab);
bool parameter_has_automation(graph::Node* node, std::string_view entry);
std::string_view parameter_label_by_key(graph::Node* node, std::string_view entry);
void parameter_row_by_key(kui::Context* ctx, Parameters_Context* params, graph::Node* node, std::string_view entry,
                          std::span<const kui::Byte_Range> matches);

// ---- The node parameter list ------------------------------------------------

// Draws the node's title, tab bar and sections into the next rectangle;
// returns the entries of the tab at the top of the scrolled list.
std::vector<std::string> parameters_node(kui::Context* ctx, Parameters_Context* params, graph::Node* node);
void node_title_row(kui::Context* ctx, Parameters_Context* params, graph::Node* node, std::string_view suffix);
// One collapsible section header; true while the section is open.
bool tab_section_header(kui::Context* ctx, std::string_view tab, bool force_open);
void empty_panel_message(kui::Context* ctx, std::string_view icon, std::string_view text);
void no_search_results(kui::Context* ctx, Parameters_Context* params);
// The active node's rows filtered by the context's search text, grouped under
// display-only tab headers; with timeline_only just its automated parameters.
void parameters_filtered_node(kui::Context* ctx, Parameters_Context* params, graph::Node* node, bool timeline_only);
// Without an active node: the empty state of the "Node Details" tab, and true.
bool no_node_selected(kui::Context* ctx, Parameters_Context* params);
// The header of a quick-access list with a button cell of the width at its
// right end (returned); the list's scrolling panel "#parameters" is begun.
kui::Rect list_header(kui::Context* ctx, std::string_view title, std::string_view icon, kui::Unit cell_width);
// The quick-access lists over every node of the graph: the starred and the
// automated parameters, grouped by node, with "Clear All".
void parameters_favorites(kui::Context* ctx, Parameters_Context* params);
void parameters_timeline(kui::Context* ctx, Parameters_Context* params);
// The multiplier of a show request's highlight alpha, (1 - age / 2.5)^3 down to 0.
double show_highlight_fade(double now, double request_time);

// ---- The parameter row -------------------------------------------------------

// One row; true in the frame "Remove From Node" was chosen in its menu.
bool param_row(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
               std::span<const kui::Byte_Range> matches, kui::Widget_Flags flags);
bool param_row_cycler_and_label(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
                                std::span<const kui::Byte_Range> matches, int32_t label_width_adjust,
                                kui::Widget_Flags flags);
// Opens the row's window of the label (the context menu, the bounds window)
// at the mouse on top of the others.
void open_row_window(kui::Context* ctx, std::string_view label);

// One click on override cyclers: bit 0 left, bit 4 right click.
struct Cycler_Change {
    std::vector<graph::Node*> nodes;
    int64_t parameter_id = 0;
    uint16_t button_result = 0;
    uint32_t modifiers = 0;
    double time = 0;
    bool add_key = false;
};
void cycler_tooltip(kui::Context* ctx);
// Applies the change, or asks first when it would erase timeline keys.
void cycler_perform_change(Parameters_Context* params, const Cycler_Change& change);
void cycler_apply_change(const Cycler_Change& change);
bool parameter_supports_bounds(graph::Node* node, int64_t id);

// The clipboard record of a copied parameter.
struct Copied_Parameter {
    base::Type_Id type = nullptr;
    double bounds[2] = {};
    double value[4] = {};
};
static_assert(sizeof(Copied_Parameter) == 56);
void copy_parameter_to_clipboard(kui::Context* ctx, graph::Node* node, int64_t id);
bool paste_parameter_from_clipboard(kui::Context* ctx, graph::Node* node, int64_t id);

// ---- Value widgets -------------------------------------------------------------

// The toolkit clamp flags of a descriptor's clamp mode (0 neither end held,
// 1 both, 2 the upper only, 3 the lower only; others none).
kui::Widget_Flags clamp_mode_flags(int64_t mode);
// The value type after following subgraph exposure.
base::Type_Id parameter_value_type(graph::Node* node, int64_t id);
// Draws the value of the parameter in the row's widget cells; the toolkit's
// interaction bits (0x1 pressed or changed, 0x2 changed, 0x10 right click).
// The width of one component's widget cell on the current row: 126 units,
// or less where the row's panel is too narrow for that many of them (each
// after a 4-unit label cell) and the 66 units of row buttons beside them,
// down to twice the style's Height.
int32_t component_slot_width(kui::Context* ctx, int32_t slots);
kui::Interaction param_widget(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
                              kui::Widget_Flags flags);
// The name of the last preset of exactly the rounded size, or "Custom".
std::string_view dimension_preset_name(const std::vector<Dimension_Preset>* presets, double width, double height,
                                       bool* matched);

// ---- Multi-edit ------------------------------------------------------------------

// The "Node Details" body for the selection: the combined list of several
// nodes of one kind, else the active node's list (its current tab's entries
// are returned then).
std::vector<std::string> parameters_multiedit(kui::Context* ctx, Parameters_Context* params);
// The strings of the first list that every list holds, in the first list's order.
std::vector<std::string> get_intersecting_strings(const std::vector<std::vector<std::string>>& lists);
// A parameter's value as the "Set All To..." list shows it.
std::string parameter_value_as_string(graph::Node* node, int64_t id);
// Whether the nodes hold the same value (strings by text, others byte for byte).
bool parameter_values_equal(const std::vector<graph::Node*>& nodes, int64_t id);
// One component of a three-component parameter across the nodes ("Multi" where they differ).
void component(kui::Context* ctx, std::string_view label, const std::vector<graph::Node*>& nodes, int64_t id, int64_t c,
               kui::Widget_Flags flags);

// ---- The Randomized tab ------------------------------------------------------------

// Every randomized parameter of the graph's nodes, with "Randomize All".
void parameters_randomized(kui::Context* ctx, Parameters_Context* params);
// The range of one component ("#random"), its value and its re-roll and reset buttons.
void randomization_range_row(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component);
void compact_value_widget(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component);
void reset_random_buttons(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component);
bool randomization_component_is_default(graph::Node* node, int64_t id, int64_t component);
// A normalised position along bounds and exponent as a value, and back.
double randomization_position_to_value(double t, std::array<double, 2> bounds, double exponent);
double randomization_value_to_position(double x, std::array<double, 2> bounds, double exponent);

// ---- Bounds ----------------------------------------------------------------------

// The bounds window of a parameter row (drawn while it is open).
void parameter_bounds_row(kui::Context* ctx, std::string_view label, graph::Node* node, int64_t id);
// The warning of the window: what resetting the bounds to the descriptor's
// range would move (the current value, timeline keys); empty for nothing.
std::string_view bounds_out_of_range_message(graph::Node* node, int64_t id);
// Stores edited bounds: an override while they differ from the descriptor's
// range (the value and keys kept inside), none once they equal it (the value
// and keys pulled into the range).
void write_parameter_bounds(graph::Node* node, int64_t id, std::array<double, 2> bounds);

// ---- Reset and randomise -------------------------------------------------------

// True when the node that owns the parameter (an exposed id of a subgraph
// node is followed to the inner node) overrides the parameter's bounds.
bool has_bounds_override(graph::Node* node, int64_t parameter_id);

// Gives every component a uniform value in [0, 1) of its range, drawn from
// the context's random generator; parameters without normalised components
// (strings among them) are left as they are.
void randomize_parameter(graph::Node* node, int64_t parameter_id);

}  // namespace kui_graph_parameters

namespace kui {

// The small button beside a parameter: reverts it to its default (Shift also
// clears a bounds override); with Ctrl+Shift held over it, randomises it.
Interaction reset_parameter_button(Context* ctx, graph::Node* node, uint64_t parameter_id);

}  // namespace kui
