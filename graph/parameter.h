#pragma once
// Parameters: the descriptors of a kind's editable fields and generic access
// to their values, whole and as normalised components in [0, 1].
//
// Parameter ids: 0 .. parameter_count - 1 are the node's own parameters;
// 100000 + index names an item a subgraph node exposes (graph/subgraph.h).
// Every operation resolves the id first; an id that names nothing on the node
// (past the count, or above 99999 on a node that is not a subgraph) is
// refused with an error in the log and the operation does nothing (reads
// answer 0, false or empty).
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "graph/graph.h"

namespace graph {

enum class Parameter_Bounds_Clamp : i64 { Soft = 0, Clamp_Both = 1, Clamp_Max = 2, Clamp_Min = 3 };

// The default value: a variant of one of the value types, told by its type id
// (null: no default). Strings are held as a view of the default text.
struct Parameter_Default_Value {
    Type_Id type = nullptr;
    alignas(8) unsigned char bytes[32] = {};
    std::string_view text;
};

template <class T> Parameter_Default_Value default_of(const T& value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 32, "a default is plain data of at most four f64");
    Parameter_Default_Value d;
    d.type = base::type_of<T>();
    std::memcpy(d.bytes, &value, sizeof(T));
    return d;
}
Parameter_Default_Value default_string(std::string_view text);

struct Enum_Label {
    i64 index = 0;
    std::string_view label;
};

constexpr u8 PARAMETER_FLAG_1 = 1;
constexpr u8 PARAMETER_FLAG_2 = 2;
constexpr u8 PARAMETER_FLAG_LABEL_FROM_KEY = 4;

struct Parameter_Info {
    std::string_view key;                 // lower snake case, possibly dotted
    std::string_view label;               // empty: derived from the key at registration
    std::string_view description;
    std::string_view unit;
    i64 offset = 0;                       // in the node data record; set at registration
    bool no_override = false;             // no automation, pin or randomisation
    base::Any default_any{};              // into default_value; its type is the value type
    f64 min = 0;
    f64 max = 0;
    Parameter_Bounds_Clamp bounds_clamp = Parameter_Bounds_Clamp::Soft;
    f64 exponent = 0;                     // 0 counts as 1
    std::span<const Enum_Label> enum_labels;
    std::span<const std::string_view> component_labels;
    u8 flags = 0;
    Parameter_Default_Value default_value;
};

// What overrides a parameter; the values are those stored in project files.
enum class Parameter_Override : i32 { None = 0, Automation = 1, Pin = 2, Randomization = 3 };

struct Node_Parameter {
    Node* node = nullptr;
    i64 id = 0;
    bool operator==(const Node_Parameter&) const = default;
};

// A resolved parameter: the node that owns it, its own id and its descriptor.
struct Resolved_Parameter {
    Node* node = nullptr;
    i64 id = 0;
    Parameter_Info* info = nullptr;
};
// False (logged) when the id names no parameter of the node.
bool resolve_parameter(Node* node, i64 id, Resolved_Parameter* out);
// The descriptor of a parameter, or null (logged).
Parameter_Info* get_parameter_info(Node* node, i64 id);
// Address of the parameter's storage, or null (logged).
void* get_parameter_pointer(Node* node, i64 id);
// The value type (the default's type), or null.
Type_Id get_parameter_value_type(Node* node, i64 id);

// Descriptors and kinds.
Type_Id get_parameter_storage_type(Type_Id value_type);
i64 get_parameter_component_count(Node* node, i64 id);
// Whether a parameter has normalised component access (float, bool and enum
// storage kinds); automation, randomisation and modulation need it.
bool parameter_has_components(Node* node, i64 id);
bool parameter_is_enum(Node* node, i64 id);
bool parameter_is_discrete(Node* node, i64 id);
Parameter_Override get_parameter_override(Node* node, i64 id);
// Exposes a parameter of the node as a pin, by its key: an existing pin stays;
// an automation or randomisation is removed first. A key the kind does not
// have changes nothing.
void expose_parameter_by_key(Node* node, std::string_view key);
// The labels of the components (empty when none).
std::span<const std::string_view> get_parameter_component_labels(Node* node, i64 id);
std::span<const std::string_view> component_labels_by_type(Type_Id type);

// Values.
i64 get_parameter_as_i64(Node* node, i64 id);
void set_parameter_integer(Node* node, i64 id, i64 value);
void set_parameter_to_default(Node* node, i64 id);
bool is_parameter_default(Node* node, i64 id);
void copy_parameter(Node* source, Node* destination, i64 id);
// String parameters.
std::string_view get_parameter_string(Node* node, i64 id);
void set_parameter_string(Node* node, i64 id, std::string_view text);

// Normalised components.
f64 normalize_parameter_value(Node* node, i64 id, f64 value);
f64 denormalize_parameter_value(Node* node, i64 id, f64 x);
// The same mappings for given bounds and exponent.
f64 normalize_value(f64 value, f64 min, f64 max, f64 exponent);
f64 denormalize_value(f64 x, f64 min, f64 max, f64 exponent);
// Only for parameters with normalised components (parameter_has_components):
// any other kind stops the program.
f64 get_component_as_normalized_f64(Node* node, i64 id, i64 component);
void set_component_from_normalized_f64(Node* node, i64 id, i64 component, f64 x);
std::array<f64, 4> get_parameter_normalized_components(Node* node, i64 id);
void set_parameter_components(Node* node, i64 id, std::span<const f64> values);

// Bounds.
std::array<f64, 2> get_parameter_bounds(Node* node, i64 id);
std::array<f64, 2> set_parameter_bounds(Node* node, i64 id, std::optional<std::array<f64, 2>> bounds, bool remap);
void remap_parameter_to_bounds(Node* node, i64 id, std::array<f64, 2> bounds);

// Enumerations and labels. The names of an enumeration parameter's values
// in declaration order; any other kind stops the program (callers ask
// parameter_is_enum first).
std::vector<std::string_view> get_parameter_enum_names(Node* node, i64 id);
std::vector<std::string> get_parameter_enum_strings(Node* node, i64 id);
std::string get_parameter_enum_string(Node* node, i64 id, i64 value);
std::string identifier_to_label(std::string_view text);
std::string_view get_parameter_label(Node* node, i64 id);

// Changed parameters against a reference graph.
std::vector<Node_Parameter> get_all_changed_parameters(Context* graph, Context* reference);
void favorite_all_changed_parameters(Context* graph, Context* reference);

}  // namespace graph
