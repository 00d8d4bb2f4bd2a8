#pragma once
// The node-graph editor of one graph context: called once a frame by the
// application's graph section, it draws and runs the graph area (grid,
// notes, groups, links, nodes with their pins, the marquee) and the optional
// graph tree beside it. The editor keeps its own state per graph context in
// the toolkit's per-id state, writes the selected node ids and the active
// node back, and leaves at most one request for its caller.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"
#include "kui/graph/graph/editor.h"
#include "kui/kui.h"
#include "kui/selection/selection.h"
#include "kui/status_bar/status_bar.h"

namespace kui_graph_graph {

enum class Grid_Type : int64_t { None = 0, Dot = 1, Grid = 2 };

enum class Request_Kind : int64_t { None = 0, Export_Nodes = 1, Import_File = 3, Set_Current_Node = 4 };

// What the editor leaves for its caller to carry out after the call.
struct Graph_Request {
    Request_Kind kind = Request_Kind::None;
    graph::Type_Id node_type = nullptr;  // Set_Current_Node: the kind
    graph::Node* node = nullptr;         // Set_Current_Node: the node, or null to clear
    uint64_t node_id = 0;                // Import_File: the node to import into
    std::vector<graph::Node*> nodes;     // Export_Nodes
};

// The minimap's preferences.
struct Minimap_Settings {
    bool show = false;
    double scale = 1;
    kui::Anchor location = kui::Anchor::Bottom_Right;
};

struct Pasted_Items;
// The graph buffer that copied items travel in: written from the items with
// every position relative to origin (empty when it cannot be made), and read
// into a graph at a position (false, nothing added, for a buffer that fails
// its check).
struct Items_Codec {
    std::vector<uint8_t> (*write)(graph::Registry* registry, std::span<graph::Node* const> nodes,
                                  std::span<graph::Group* const> groups, std::span<graph::Note* const> notes,
                                  std::array<double, 2> origin) = nullptr;
    bool (*read)(graph::Context* destination, std::span<const uint8_t> bytes, std::array<double, 2> position,
                 Pasted_Items* pasted) = nullptr;
};

// The caller's record, valid for one call.
struct Graph_Settings {
    // The current node of a kind: the one shown in the preview or exported.
    std::unordered_map<graph::Type_Id, graph::Node*> current_nodes;
    std::vector<uint64_t>* selected_node_ids = nullptr;
    bool* show_tree = nullptr;
    double* tree_split = nullptr;
    const Grid_Type* grid_type = nullptr;
    std::string* window_to_open = nullptr;
    const Node_Kind_Registry* ui_nodes = nullptr;
    // The status bar the editor lists its gestures and keys in; null for none.
    std::vector<kui_status_bar::Item>* status_bar = nullptr;
    // Null: no minimap.
    const Minimap_Settings* minimap = nullptr;
    // Null: copy and paste do nothing.
    const Items_Codec* items_codec = nullptr;
    Graph_Request request;
};

enum class Placement_Kind : int64_t { Group = 0, Note = 1 };

struct Graph_State;
using Tooltip_Draw = void (*)(kui::Context* ctx, Graph_State* state);

// A tooltip shown once at the end of the frame; the last writer wins.
struct Pending_Tooltip {
    kui::Id id = 0;
    kui::Rect rect;
    std::string text;
    std::string icon;
    Tooltip_Draw draw = nullptr;
    bool immediate = false;
};

struct Link_Ref {
    graph::Pin* output = nullptr;
    graph::Pin* input = nullptr;
    bool operator==(const Link_Ref&) const = default;
};

// The editor state of one graph context.
struct Graph_State {
    graph::Context* graph = nullptr;
    Graph_Settings* settings = nullptr;
    kui_selection::Graph_Selection selection;
    uint64_t last_active_node_id = 0;
    graph::Output_Pin* link_drag_output = nullptr;
    graph::Input_Pin* link_drag_input = nullptr;
    graph::Input_Pin* link_target_input = nullptr;
    graph::Output_Pin* link_target_output = nullptr;
    graph::Output_Pin* dropped_output_pin = nullptr;
    graph::Input_Pin* dropped_input_pin = nullptr;
    graph::Pin* menu_pin = nullptr;
    Link_Ref hovered_link;
    graph::Output_Pin* replaced_output = nullptr;
    graph::Input_Pin* replaced_input = nullptr;
    bool output_pin_clicked = false;
    bool input_pin_clicked = false;
    graph::Group* menu_group = nullptr;
    bool edit_group_comment = false;
    graph::Note* edit_note = nullptr;
    bool edit_note_open = false;
    bool focus_rename = false;
    graph::Node* rename_node = nullptr;
    std::array<int32_t, 2> drop_point{};
    double zoom = 1.0;
    double view_scale = 1.0;
    std::array<int32_t, 2> last_area_size{};
    double last_style_scale = 1.0;
    double press_fade = 0;
    Pending_Tooltip pending_tooltip;
    graph::Group* hovered_commented_group = nullptr;
    graph::Group* clicked_group = nullptr;
    std::unordered_map<const void*, kui::Rect> rect_cache;

    // The graph area of this frame and its top-left corner in graph
    // position 0 (the panel body moved by the scroll).
    kui::Rect area;
    std::array<int32_t, 2> origin{};
    // The link nearest to the pointer found in this frame's link pass, and
    // its distance; it becomes hovered_link for the next frame.
    Link_Ref link_candidate;
    int64_t link_candidate_distance = -1;
    // A press on a pin started a link drag in this frame (not a node press).
    bool pin_pressed = false;
    // The graph search text of this frame (highlighted in the titles).
    std::string_view search_text;
    // The node and graph of the header tooltip.
    graph::Node* tooltip_node = nullptr;

    // Dragging: a press on an item arms the drag, moving past the drag
    // protection starts it; drag_items are the items it moves.
    bool drag_clicked = false;
    bool dragging = false;
    std::unordered_map<kui_selection::Item_Ref, bool, kui_selection::Item_Ref_Hash> drag_items;
    // The link pressed on the background, until it is detached or released.
    Link_Ref grabbed_link;
    // The add-node list of the empty-space menu.
    std::string add_node_search;
    int64_t add_node_selected = 0;
    bool focus_add_node_search = false;
    // The group comment editor's text.
    std::string comment_text;
    // The placement tool that creates a group or a note from a dragged rectangle.
    Placement_Kind placement_kind = Placement_Kind::Group;
    bool placement_active = false;
    // "frame-graph" zooms out until the nodes fit when they do not at zoom 1
    // (2), and the frame after it centres them again at that zoom (1), where
    // their drawn sizes are known.
    int32_t framing_passes = 0;
    bool placement_marquee_active = false;
    bool placement_armed_now = false;
    kui::Rect placement_rect;
    // A comment just made around the selection: its editor opens at the end of the frame.
    graph::Group* new_comment_group = nullptr;
    // Set by the node body drawn under the pointer this frame.
    graph::Node* hovered_node = nullptr;
    // What the last right press was on (1 group, 2 input pin, 3 output pin,
    // 4 empty space, 5 a node or note): its menu opens at the release.
    int menu_target = 0;
};

// ---- Editing -----------------------------------------------------------------

// The selected nodes, groups and notes, in the selection map's order.
std::vector<graph::Group*> selected_groups(const Graph_State* state);
std::vector<graph::Note*> selected_notes(const Graph_State* state);
// The nodes, groups and notes whose cached rectangle lies wholly inside the
// group's (edges inclusive); an item without one counts as {0, 0, 0, 0}.
std::vector<graph::Node*> get_nodes_in_group(const Graph_State* state, const graph::Group* group);
std::vector<graph::Group*> get_groups_in_group(const Graph_State* state, const graph::Group* group);
std::vector<graph::Note*> get_notes_in_group(const Graph_State* state, const graph::Group* group);
// The drag of one frame: flags, the drag set when it begins, and the move.
void drag_items_step(kui::Context* ctx, Graph_State* state, bool was_dragging);
// The node's cached size in graph units; zero without a cached rectangle.
std::array<double, 2> get_node_size(const Graph_State* state, const graph::Node* node);

// Removes every selected note, group and node (telling the graph's listeners
// of each node first), then empties the selection.
void delete_selected_items(Graph_State* state);
void select_all(Graph_State* state);
// Links the outputs of nodes on the left to the free inputs of nodes on the right.
void autolink_nodes(Graph_State* state, std::span<graph::Node* const> nodes);
bool pin_feeds_node(graph::Pin* output, graph::Node* node);
// Removes the links between the nodes (links to other nodes stay).
void unlink_nodes(std::span<graph::Node* const> nodes);
void toggle_selected_nodes(Graph_State* state);
// A group around the nodes (16 units of margin, the header height above).
graph::Group* create_comment_around(Graph_State* state, std::span<graph::Node* const> nodes, int32_t header_height);
// Modes: 0 top, 1 right, 2 bottom, 3 left.
void align_nodes(const Graph_State* state, std::span<graph::Node* const> nodes, int mode);
// Links the pin to every fitting pin of the nodes (strict rules).
void link_selected(graph::Registry* registry, graph::Pin* pin, bool pin_is_output, std::span<graph::Node* const> nodes);
// Lays the selected nodes out in columns by link depth and fits the selected
// groups around the nodes they framed.
void auto_arrange(Graph_State* state, int32_t header_height);

// Copy and paste through the clipboard: copy is false when nothing was
// selected; paste puts the items at the position (graph units) and selects them.
bool copy_items(kui::Context* ctx, Graph_State* state);
struct Pasted_Items {
    std::vector<graph::Node*> nodes;
    std::vector<graph::Group*> groups;
    std::vector<graph::Note*> notes;
};
Pasted_Items paste_items(kui::Context* ctx, Graph_State* state, std::array<double, 2> position);
// The serialised form of the selected items (empty when nothing is selected)
// and its reading into the graph.
std::vector<uint8_t> copied_items_bytes(Graph_State* state);
Pasted_Items paste_items_from_bytes(Graph_State* state, std::span<const uint8_t> bytes, std::array<double, 2> position);

// Whether a node kind imports the file (by the lower-cased extension).
bool node_accepts_file(const graph::Node_Info_Base* info, std::string_view path);
// The first registered kind that imports the file, or null.
graph::Node_Info_Base* kind_for_file(graph::Registry* registry, std::string_view path);

// Appends a new node as a created node is: next z-index, listeners told, the graph's active node.
void add_new_node(graph::Context* g, graph::Node* node);

// Item keys of the selection: tag 1 node, 2 group, 3 note.
kui_selection::Item_Ref item_of(const graph::Node* node);
kui_selection::Item_Ref item_of(const graph::Group* group);
kui_selection::Item_Ref item_of(const graph::Note* note);
bool is_selected(const Graph_State* state, const graph::Node* node);
// The selected nodes, in the selection map's order.
std::vector<graph::Node*> selected_nodes(const Graph_State* state);

// One frame of the editor in the current layout cell.
void graph(kui::Context* ctx, graph::Context* g, Graph_Settings* settings, std::string_view search_text,
           bool search_active);
// The editor state of a graph context, or null before its first frame.
Graph_State* find_graph_state(kui::Context* ctx, const graph::Context* g);

// ---- View ----------------------------------------------------------------

constexpr double MIN_ZOOM = 0.25;
constexpr double MAX_ZOOM = 2.0;
// The zoom after a wheel step of delta (within the limits).
double wheel_zoom(double zoom, int32_t delta);
// The panel scroll that keeps the graph point under the anchor (D pixels
// from the area's corner) in place when the zoom goes from z0 to z1.
std::array<int32_t, 2> scroll_for_zoom(std::array<int32_t, 2> scroll, std::array<int32_t, 2> d, double z0, double z1);
// The zoom (at most 1, at least MIN_ZOOM) at which the items' cached
// rectangles fit the graph area with a margin, and the scroll that centres
// their bounding box at it; with keep_zoom, the state's zoom and the scroll
// that centres the box. Without items, the state's zoom and the scroll.
struct View_Frame {
    double zoom = 1.0;
    std::array<int32_t, 2> scroll{};
};
View_Frame frame_view_on_items(const Graph_State* state, std::array<int32_t, 2> scroll,
                               std::span<const void* const> items, bool keep_zoom);
// The scroll that puts the mean centre of the items' cached rectangles at
// the centre of the area.
std::array<int32_t, 2> center_view_on_items(const Graph_State* state, std::array<int32_t, 2> scroll,
                                            std::span<const void* const> items);

// ---- Nodes, pins and links ------------------------------------------------

// Rectangles of every node and pin (then every group and note) of the frame.
void update_rects_cache(kui::Context* ctx, Graph_State* state, graph::Context* g);
bool node_has_header_toggle(const Graph_State* state, const graph::Node* node);
// The node's title: its label, or its kind's label.
std::string_view node_title(const graph::Node* node);
// The icon a node is drawn with ("attention_small" when disabled).
std::string node_icon(const Graph_State* state, graph::Node* node);
// The node's icon: the small form of the instance's icon ("<icon>_small"),
// else its kind's icon, in its small form unless `small_kind_icon` is false;
// empty when the kind has none.
std::string kind_icon(const Node_Kind_Registry* registry, graph::Node* node, bool small_kind_icon = true);
// The style colour of the node's kind, Text when the kind has none.
kui_renderer::Color node_color(const kui::Context* ctx, const Node_Kind_Registry* registry, const graph::Node* node);

// The link rules: true with an empty message when the output may be linked
// to the input, else false with the reason.
bool validate_link(std::string* message, graph::Registry* registry, graph::Pin* output, graph::Pin* input,
                   bool allow_replace);
bool pin_reaches(graph::Pin* output, graph::Pin* input);
bool node_reaches(graph::Node* a, graph::Node* b);
bool is_invalid_link_target(const Graph_State* state, graph::Any_Pin_Ptr pin);

// Every node upstream (direction 1) or downstream (2) of the node, added to
// the selection; with no node, of every selected node.
void select_linked_nodes(Graph_State* state, int direction, graph::Node* node);

// The group colour of a colour index (1 to 9 the palette, else Group_Header).
kui_renderer::Color group_color(const kui::Context* ctx, int64_t color_idx);

// ---- Graph tree --------------------------------------------------------------

// The nodes a tree row lists under a node: the parents of the concrete pins
// behind its inputs' links, each once.
std::vector<graph::Node*> tree_children(graph::Node* node);
// Whether a top-level row of the node is shown for the search text.
bool tree_row_matches(const graph::Node* node, std::string_view search_text);

}  // namespace kui_graph_graph
