#pragma once
// The node graph: graphs of nodes, groups and notes; node kinds and their
// registry; pins and links. Parameters, automation, subgraphs and queries
// have headers of their own beside this one.
//
// A node kind is a data record whose first field `node` is a graph::Node,
// declared through base/reflect.h, plus its Node_Info. Nodes are made and
// freed by new_node / delete_node only; the graph, the node, the pins and
// every per-parameter record are owned as described at each type.
#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/reflect.h"
#include "curve/curve.h"
#include "graph/signal/signal.h"
#include "graph/types.h"

namespace kse {
struct Reader;
struct Writer;
struct Object;
}  // namespace kse

namespace graph {

// The interpolation of the older stored form of node curves, a parameter
// enumeration of the graph's vocabulary; defined with the curves.
using Curve_Interpolation = curve::Curve_Interpolation;

struct Context;
struct Node;
struct Node_Info_Base;
struct Registry;
struct Pin;
struct Input_Pin;
struct Output_Pin;
struct Pin_Info_Base;
struct Parameter_Info;
struct Metadata_Handler;

// ---------------------------------------------------------------------------
// Pins and links

struct Pin_Info_Base {
    std::string_view label;             // also identifies pins by meaning ("Control", "Signal")
    std::string_view description;
    bool singleton = false;             // at most one link: linking replaces it
    bool unique = false;                // owned by its one pin (made by new_pin_info)
    std::span<const Type_Id> compatible_types;  // kinds allowed at the other end; empty allows all
    i64 param_idx = 0;                  // parameter override pin: parameter id + 1; 0 an ordinary pin
    bool mandatory = false;
    bool transient = false;
};

// The application's pin description record; its only field is the base.
struct Pin_Info {
    Pin_Info_Base base;
};

struct Pin {
    std::vector<Pin*> raw_links;        // the pins at the other end, in the order links were made
    Node* parent = nullptr;
    Pin_Info_Base* info = nullptr;
    Pin* passthrough = nullptr;         // subgraph boundary: the pin whose links stand behind this one
};

// The same record seen as an input or an output: the links of an input are
// output pins and the links of an output are input pins.
struct Input_Pin {
    Pin base;
};
struct Output_Pin {
    Pin base;
};

// A tagged pointer to either kind of pin: tag 1 input, tag 2 output.
struct Any_Pin_Ptr {
    u8 tag = 0;
    Pin* pin = nullptr;
    Any_Pin_Ptr() = default;
    Any_Pin_Ptr(Input_Pin* p) : tag(1), pin(p ? &p->base : nullptr) {}
    Any_Pin_Ptr(Output_Pin* p) : tag(2), pin(p ? &p->base : nullptr) {}
};

inline Input_Pin* as_input(Pin* p) { return reinterpret_cast<Input_Pin*>(p); }
inline Output_Pin* as_output(Pin* p) { return reinterpret_cast<Output_Pin*>(p); }

// ---------------------------------------------------------------------------
// Automation records (operations in graph/automation.h)

struct Lane {
    curve::Key_Array keys;              // owned; key position in seconds, value normalised
    bool visible = false;
    curve::Key_Loop_Mode loop_mode = curve::Key_Loop_Mode::None;
};

struct Automation {
    std::array<Lane, 4> lanes{};        // lane c for component c
    bool disabled = false;
    bool ignored = false;
};

// Four (min, max) pairs of normalised values, one per component.
using Component_Ranges = std::array<std::array<f64, 2>, 4>;

struct Curve_Data {
    std::string name;
    curve::Key_Array keys;
    u64 values_hash = 0;
    std::array<f32, 256> values{};
    i64 unique_id = 0;
    std::string label;
    curve::Curve_Preset default_preset = curve::Curve_Preset::All_on;
};

struct Node_Preset {
    std::string name;
    u64 hash = 0;
};

// ---------------------------------------------------------------------------
// Metadata of a node kind (extra serialised data)

// Index = tag: 0 none, 1 bool, 2-4 [2..4]bool, 5 i64, 6-8 [2..4]i64, 9 f64,
// 10-12 [2..4]f64, 13 string, 14 bytes.
using Metadata_Entry_Value =
    std::variant<std::monostate, bool, std::array<bool, 2>, std::array<bool, 3>, std::array<bool, 4>, i64,
                 std::array<i64, 2>, std::array<i64, 3>, std::array<i64, 4>, f64, std::array<f64, 2>,
                 std::array<f64, 3>, std::array<f64, 4>, std::string, std::vector<u8>>;

struct Metadata_Entry {
    std::string key;
    Metadata_Entry_Value value;
};

struct Metadata_Vtable {
    std::vector<curve::Key*> (*read_keys)(Metadata_Handler* handler, const Metadata_Entry_Value& value) = nullptr;
    Metadata_Entry_Value (*write_keys)(Metadata_Handler* handler, std::span<curve::Key* const> keys) = nullptr;
};

struct Metadata_Handler {
    Metadata_Vtable* vtable = nullptr;
    std::vector<Metadata_Entry>* entries = nullptr;
    void* user_data = nullptr;
};

void add_metadata_entry(Metadata_Handler* handler, std::string_view key, Metadata_Entry_Value value);
void add_metadata_entry_for_slice(Metadata_Handler* handler, std::string_view key, std::span<const u8> bytes);
// The entry with the key, or null.
const Metadata_Entry* find_metadata_entry(const Metadata_Handler* handler, std::string_view key);

// ---------------------------------------------------------------------------
// Nodes and node kinds

// The operations of a node kind, in slot order. Empty slots take the
// registry's defaults at registration, except modulator_output,
// read_metadata and write_metadata, which stay empty when the kind gives none.
struct Node_Vtable {
    void (*init)(Node* node) = nullptr;                                          // 0
    void (*delete_)(Node* node) = nullptr;                                       // 1 (`delete`)
    void (*update)(Node* node) = nullptr;                                        // 2
    void (*update_from_time)(Node* node, f64 t) = nullptr;                       // 3
    void (*get_parameters)(Node* node, std::string_view tab, std::vector<std::string>* result) = nullptr;  // 4
    void (*get_tabs)(Node* node, std::vector<std::string>* result) = nullptr;    // 5
    void (*read_data)(Node* node, kse::Reader* reader, kse::Object* object) = nullptr;  // 6
    void (*write_data)(Node* node, kse::Writer* writer) = nullptr;               // 7
    std::array<f64, 3> (*modulator_output)(Node* node, f64 t) = nullptr;         // 8
    void (*add_transient_input_pins)(Node* node, Output_Pin* pin) = nullptr;     // 9
    void (*remove_transient_input_pins)(Node* node) = nullptr;                   // 10
    void (*read_metadata)(Node* node, Metadata_Handler* handler) = nullptr;      // 11
    void (*write_metadata)(Node* node, Metadata_Handler* handler) = nullptr;     // 12
};

// The default operations (slot 8, 11 and 12 empty).
Node_Vtable default_node_vtable();

struct Node_Info_Base {
    Type_Id type = nullptr;                      // the kind's data record; set by registration
    std::string_view label;                      // "Mod: Oscillator", "Simulation"
    Node_Vtable vtable{};
    std::string_view description;
    std::string_view known_issues;
    std::map<std::string, i64, std::less<>> parameter_name_map;  // key -> parameter index; built by registration
    std::span<const std::string_view> tabs;
    std::map<std::string_view, std::string_view> tab_descriptions;
    i64 max_instances = 0;                       // enabled nodes in the project; 0 unlimited
    bool unique = false;                         // belongs to one node and is freed with it
    bool toggleable = false;
    bool exporter = false;
    std::span<const std::string_view> import_file_ext;
    i64 parameter_count = 0;                     // set by registration
    Registry* registry = nullptr;                // set by registration
};

// The full information of a kind as the application builds it. The graph
// reaches descriptors and pins only through the registry's callbacks; the
// defaults of registry_init read this record (its base comes first).
struct Node_Info {
    Node_Info_Base base;
    std::span<Parameter_Info> parameters;
    std::span<Pin_Info> input_pins;
    std::span<Pin_Info> output_pins;
};

struct Node {
    Node_Vtable* vtable = nullptr;               // points into info->vtable
    u64 id = 0;
    std::string label;
    Node_Info_Base* info = nullptr;
    std::vector<Input_Pin*> inputs;              // owned
    std::vector<Output_Pin*> outputs;            // owned
    std::map<i64, Input_Pin*> parameter_pins;    // also in inputs
    std::map<i64, Automation> parameter_automation;
    std::map<i64, Component_Ranges> parameter_randomization;
    std::map<i64, Component_Ranges> parameter_modulation_bounds;
    std::map<i64, bool> parameter_favorites;
    std::map<i64, std::string> parameter_label_overrides;
    std::map<i64, std::array<f64, 2>> parameter_bounds_overrides;
    std::array<f64, 2> pos{};
    i32 z_index = 0;
    base::Any variant{};                         // (&self, type id of a pointer to the data record)
    f64 export_progress = 0;
    bool disabled = false;
    bool on = false;                             // true from new_node on
    std::vector<Curve_Data> curve_datas;
    Node_Preset node_preset;
    Node* self = nullptr;
};
BASE_REFLECT_DECLARE(Node);
BASE_REFLECT_DECLARE(Pin_Info);

// Present, not disabled and on.
bool node_is_enabled(const Node* node);

// The data record of a node of kind T (its first field is the node). A node of
// another kind is a programming error and stops the program.
void* node_data(Node* node, Type_Id record_type);
template <class T> T* node_data(Node* node) { return static_cast<T*>(node_data(node, base::type_of<T>())); }
// The one test of a node's kind: whether the node's data record is of the
// type (false for null), and the record of a node of kind T, null for null
// or a node of another kind.
bool node_is_kind(const Node* node, Type_Id record_type);
// The same by the record's name ("Node_Render"), for a kind chosen at run time.
bool node_is_kind(const Node* node, std::string_view record_name);
template <class T> bool node_is(const Node* node) { return node_is_kind(node, base::type_of<T>()); }
template <class T> T* node_as(Node* node) { return node_is<T>(node) ? node_data<T>(node) : nullptr; }

// ---------------------------------------------------------------------------
// The registry

struct Node_Traits {
    Node_Info_Base* info = nullptr;
    std::string name;                            // type name ("Node_Oscillator")
    Type_Id pointer_type = nullptr;
};

struct Pin_Compatibility {
    bool can_link = true;
    std::string reason;
};

using Parameter_Info_Getter = Parameter_Info* (*)(Node_Info_Base* info, i64 index);
using Node_Pin_Info_Base_Getter = std::vector<Pin_Info_Base*> (*)(Node_Info_Base* info);
using Pin_Compatibility_Checker = Pin_Compatibility (*)(Output_Pin* output, Input_Pin* input);
using Root_Graph_Context_Getter = Context* (*)();
using Config_Value_Getter = bool (*)(std::string_view id, void* result);

struct Registry {
    std::unordered_map<Type_Id, Node_Traits> node_traits;
    std::map<std::string, Type_Id, std::less<>> node_string_type_map;
    Parameter_Info_Getter get_parameter_info = nullptr;
    Node_Pin_Info_Base_Getter get_input_pin_info_bases = nullptr;
    Node_Pin_Info_Base_Getter get_output_pin_info_bases = nullptr;
    Pin_Compatibility_Checker check_pin_compatibility = nullptr;
    Root_Graph_Context_Getter get_root_graph_context = nullptr;
    Config_Value_Getter get_config_value = nullptr;
    Node_Vtable node_default_vtable{};
    Type_Id pin_info_type = nullptr;
    std::vector<Type_Id> compatible_types_modulator;
    std::vector<Type_Id> compatible_types_color;
    std::vector<Type_Id> compatible_types_color_gradient;
    // Registration order of the kinds, for walks that must not depend on hashing.
    std::vector<Type_Id> kinds_in_order;
    // Labels derived from keys at registration; owned here.
    std::vector<std::unique_ptr<std::string>> derived_labels;
    // Leaves the kinds it holds to another live registry (registry_fini).
    ~Registry();
};

// Empty maps, the default vtable, pin_info_type = graph::Pin_Info and the
// callbacks that read graph::Node_Info records (get_config_value answers
// false). The application replaces what it supplies itself.
void registry_init(Registry* registry);

// Registers a kind; a kind already registered is left as it was (true).
// Every parameter key must resolve to a field of the record: a key that does
// not is logged and the registration fails (false, nothing registered).
bool registry_add_node(Registry* registry, Type_Id type, Node_Info* info);
template <class T> bool registry_add_node(Registry* registry, Node_Info* info) {
    return registry_add_node(registry, base::type_of<T>(), info);
}

// Copies a kind's information built on the stack into storage that lives for
// the whole run (tabs, parameters, pins and their compatible types).
Node_Info clone_node_info(const Node_Info& info);

// Completes one descriptor: offset, default_any, derived label, exponent,
// colour ranges. False when the key names no field.
bool init_parameter_info(Registry* registry, Type_Id type, Parameter_Info* descriptor);

struct Field_Location {
    Type_Id type = nullptr;                      // null: the key names nothing
    i64 offset = -1;
};
// Resolves a possibly dotted key ("exposed.position", "mask_refs.2.1") in a record type.
Field_Location find_parameter_field(Type_Id type, std::string_view key, i64 base_offset);
// Resolves one segment: a field name of a record or an index into an array.
Field_Location find_field_offset(Type_Id type, std::string_view segment, i64 base_offset);

// Fills empty slots from the registry's defaults and marks string parameters
// no_override. False when a key does not resolve.
bool apply_default_vtable(Node_Info_Base* info);

// Keys containing "previous" have caused bugs; answers the message for the
// first offending one ("" when there is none). The application stops on it.
std::string check_registry_for_bad_parameter_names(Registry* registry);

// Lets go of the registry's kinds. The kinds' descriptions are shared by every
// registry of the process: a kind that another live registry also holds is
// left to it (its labels derived anew there), so that one registry's end
// leaves another's kinds whole; the others are cleared.
void registry_fini(Registry* registry);

// The descriptor of parameter index of a kind (through the registry), or null
// when index is outside 0 .. parameter_count - 1.
Parameter_Info* get_kind_parameter_info(Node_Info_Base* info, i64 index);

// Pointers to the base of each pin description.
std::vector<Pin_Info_Base*> get_pin_infos(std::span<Pin_Info> pins);

// ---------------------------------------------------------------------------
// Graphs

struct Group {
    std::string comment;
    std::array<f64, 2> pos{};
    std::array<f64, 2> size{};
    i64 color_idx = 0;
};

struct Note {
    std::string text;
    std::array<f64, 2> pos{};
    std::array<f64, 2> size{};
};

// A tagged pointer to a node (1), a group (2) or a note (3).
struct Entity_Ptr {
    u8 tag = 0;
    void* ptr = nullptr;
};

// Events of a graph's signal context.
constexpr i64 EVENT_NODE_ADDED = 1;         // event data: the node
constexpr i64 EVENT_NODE_REMOVING = 2;      // event data: the node, still in the graph

struct Context {
    u64 id = 0;
    std::vector<Node*> nodes;                // owned
    std::vector<Group*> groups;              // owned
    std::vector<Note*> notes;                // owned
    u64 active_node_id = 0;
    i32 top_z_index = 0;
    graph_signal::Context signal_ctx;
    Registry* registry = nullptr;
};

// An empty graph of the registry with a random id.
Context* new_context(Registry* registry);
// With remove_contents, removes (signalling event 2) and deletes every node,
// group and note first; in either case frees the graph.
void delete_context(Context* graph, bool remove_contents);
void add_node_without_selecting(Context* graph, Node* node);
// Sets the active node, raising it to the front.
void make_node_active(Context* graph, Node* node);
Group* add_group(Context* graph);
Note* add_note(Context* graph);
void delete_group(Context* graph, Group* group);
void delete_note(Context* graph, Note* note);

// A node of a registered kind, not in any graph; null (logged) when the type
// is not registered.
Node* new_node(Registry* registry, Type_Id type);
template <class T> T* new_node(Registry* registry) {
    Node* n = new_node(registry, base::type_of<T>());
    return n ? static_cast<T*>(static_cast<void*>(n)) : nullptr;
}
// Releases a node that is in no graph.
void delete_node(Node* node);
// An information record that belongs to one node (unique) and is freed with it.
Node_Info* make_unique_node_info(const Node_Info& info);

Input_Pin* add_input_pin(Node* node, Pin_Info_Base* info);
Output_Pin* add_output_pin(Node* node, Pin_Info_Base* info);

// New random ids for the node and, for a subgraph node, every inner node.
void randomize_node_ids(Node* node);

// Node curves (added by a kind's init with add_curve, graph/automation.h).
// Frees every curve's keys, name and label, then the curve array.
void deinit_curve_datas(Node* node);
// The node's curves as metadata entries: "curvedata_keys_version" (Int 1),
// then per curve i "curvedata_keys_ver_<i>" with the raw key records. Written
// for every node, ahead of the kind's own entries.
void write_curvedata_metadata(Node* node, Metadata_Handler* handler);
// Fills each curve's keys from the entries: the raw records after the version
// entry (a curve without records keeps its keys), else the older position
// and value arrays (missing arrays count as empty).
void read_curvedata_metadata(Node* node, const Metadata_Handler* handler);

// ---------------------------------------------------------------------------
// Pins and links

// A description owned by its pin, of the registry's pin_info_type.
Pin_Info_Base* new_pin_info(Registry* registry, std::string_view label, std::string_view description,
                            std::span<const Type_Id> compatible_types, bool singleton);
// Removes every link of the pin from both sides and frees it (and a unique description).
void delete_pin(Any_Pin_Ptr pin);
// Removes the pin from the node's inputs, or else outputs, and deletes it.
void remove_pin(Node* node, Pin* pin);
// Gives a pin with its own description (new_pin_info) a new label; false for a shared description.
bool set_pin_label(Pin* pin, std::string_view label);
void link_pin(Output_Pin* output, Input_Pin* input);
void unlink_pin(Any_Pin_Ptr pin);
// The concrete pin a pin stands for, or (without fall back) null when nothing stands behind it.
Pin* resolve_pin_passthrough(Pin* pin, bool fall_back_to_self);
void flatten_passthrough_pins(std::vector<Pin*>* result, Pin* pin);
std::vector<Pin*> flatten_pin_links(std::span<Pin* const> links);
bool is_singleton_pin(Pin* pin);
// Kinds offering a pin that could be linked to the given pin, sorted by label.
std::vector<Type_Id> get_pins_compatible_types(Registry* registry, Any_Pin_Ptr pin);

}  // namespace graph
