#include "graph/graph.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory_resource>
#include <mutex>

#include "base/log.h"
#include "base/panic.h"
#include "base/platform.h"
#include "kse/kse.h"
#include "graph/automation.h"
#include "graph/internal.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"

namespace graph {

namespace detail {

void fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string message = base::vformat(format, args);
    va_end(args);
    base::panic(message, CINDROVA_HERE);
}

void* allocate_value(Type_Id type) {
    void* at = base::context_allocator()->allocate(size_t(type->size), size_t(type->align));
    std::memset(at, 0, size_t(type->size));
    base::construct_value(type, at);
    return at;
}

void release_value(Type_Id type, void* at) {
    if (!at) return;
    base::destroy_value(type, at);
    base::context_allocator()->deallocate(at, size_t(type->size), size_t(type->align));
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Default operations

namespace {

void default_nothing(Node*) {}
void default_update_from_time(Node*, f64) {}
void default_get_parameters(Node* node, std::string_view, std::vector<std::string>* result) {
    Node_Info_Base* info = node->info;
    for (i64 i = 0; i < info->parameter_count; i++) {
        Parameter_Info* d = get_kind_parameter_info(info, i);
        if (d) result->emplace_back(d->key);
    }
}
void default_get_tabs(Node* node, std::vector<std::string>* result) {
    for (std::string_view tab : node->info->tabs) result->emplace_back(tab);
}
void default_read_data(Node*, kse::Reader*, kse::Object*) {}
void default_write_data(Node*, kse::Writer*) {}
void default_add_transient_input_pins(Node*, Output_Pin*) {}

// The callbacks of registry_init: the information is a graph::Node_Info.
Parameter_Info* node_info_parameter(Node_Info_Base* info, i64 index) {
    Node_Info* full = reinterpret_cast<Node_Info*>(info);
    if (index < 0 || index >= i64(full->parameters.size())) return nullptr;
    return &full->parameters[size_t(index)];
}
std::vector<Pin_Info_Base*> node_info_input_pins(Node_Info_Base* info) {
    return get_pin_infos(reinterpret_cast<Node_Info*>(info)->input_pins);
}
std::vector<Pin_Info_Base*> node_info_output_pins(Node_Info_Base* info) {
    return get_pin_infos(reinterpret_cast<Node_Info*>(info)->output_pins);
}
bool no_config_value(std::string_view, void*) { return false; }

}  // namespace

Node_Vtable default_node_vtable() {
    Node_Vtable v;
    v.init = &default_nothing;
    v.delete_ = &default_nothing;
    v.update = &default_nothing;
    v.update_from_time = &default_update_from_time;
    v.get_parameters = &default_get_parameters;
    v.get_tabs = &default_get_tabs;
    v.read_data = &default_read_data;
    v.write_data = &default_write_data;
    v.add_transient_input_pins = &default_add_transient_input_pins;
    v.remove_transient_input_pins = &default_nothing;
    return v;
}

namespace {

// The registries between registry_init and their end, oldest first. Never
// freed: registries held by static objects end after every function's statics.
std::vector<Registry*>& live_registries() {
    static std::vector<Registry*>* live = new std::vector<Registry*>;
    return *live;
}

void forget_registry(Registry* registry) {
    std::vector<Registry*>& live = live_registries();
    live.erase(std::remove(live.begin(), live.end(), registry), live.end());
}

}  // namespace

void registry_init(Registry* registry) {
    std::vector<Registry*>& live = live_registries();
    if (std::find(live.begin(), live.end(), registry) == live.end()) live.push_back(registry);
    registry->node_traits.clear();
    registry->node_string_type_map.clear();
    registry->kinds_in_order.clear();
    registry->get_parameter_info = &node_info_parameter;
    registry->get_input_pin_info_bases = &node_info_input_pins;
    registry->get_output_pin_info_bases = &node_info_output_pins;
    registry->check_pin_compatibility = nullptr;
    registry->get_root_graph_context = nullptr;
    registry->get_config_value = &no_config_value;
    registry->node_default_vtable = default_node_vtable();
    registry->pin_info_type = base::type_of<Pin_Info>();
}

// ---------------------------------------------------------------------------
// Fields by key

Field_Location find_field_offset(Type_Id type, std::string_view segment, i64 base_offset) {
    type = base::unwrap_named(type);
    if (!type || segment.empty()) return {};
    i64 index = 0;
    auto [end, error] = std::from_chars(segment.data(), segment.data() + segment.size(), index);
    if (error == std::errc() && end == segment.data() + segment.size()) {
        // Indices are checked: a key past the end of its array names nothing.
        if (type->kind != base::Type_Kind::Array || index < 0 || index >= type->count) return {};
        return {type->elem, base_offset + index * type->elem->size};
    }
    const base::Field_Info* field = base::find_field(type, segment);
    if (!field) return {};
    return {field->type, base_offset + field->offset};
}

Field_Location find_parameter_field(Type_Id type, std::string_view key, i64 base_offset) {
    size_t dot = key.find('.');
    if (dot != std::string_view::npos && dot + 1 < key.size()) {
        Field_Location first = find_field_offset(type, key.substr(0, dot), 0);
        if (!first.type) return {};
        return find_parameter_field(first.type, key.substr(dot + 1), base_offset + first.offset);
    }
    return find_field_offset(type, key, base_offset);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

bool is_color_type(Type_Id t) {
    return t == base::type_of<Color_Rgb>() || t == base::type_of<Color_Rgba>() || t == base::type_of<Color_Rgb_Gradient>() ||
           t == base::type_of<Color_Rgba_Gradient>();
}

// Why a descriptor cannot be registered, or "".
std::string check_descriptor(Type_Id type, const Parameter_Info& d) {
    Field_Location at = find_parameter_field(type, d.key, 0);
    if (!at.type) return base::format("parameter key \"%.*s\" names no field of %.*s", int(d.key.size()), d.key.data(),
                                      int(type->name.size()), type->name.data());
    Type_Id value = d.default_value.type;
    if (value && value != at.type)
        return base::format("parameter \"%.*s\" of %.*s: the default is a %.*s but the field is a %.*s", int(d.key.size()),
                            d.key.data(), int(type->name.size()), type->name.data(), int(value->name.size()),
                            value->name.data(), int(at.type->name.size()), at.type->name.data());
    return {};
}

}  // namespace

Parameter_Info* get_kind_parameter_info(Node_Info_Base* info, i64 index) {
    if (!info || !info->registry || !info->registry->get_parameter_info) return nullptr;
    if (index < 0 || index >= info->parameter_count) return nullptr;
    return info->registry->get_parameter_info(info, index);
}

bool init_parameter_info(Registry* registry, Type_Id type, Parameter_Info* d) {
    Field_Location at = find_parameter_field(type, d->key, 0);
    if (!at.type) return false;
    d->offset = at.offset;
    if (d->default_value.type) {
        void* data = d->default_value.type->kind == base::Type_Kind::String ? static_cast<void*>(&d->default_value.text)
                                                                            : static_cast<void*>(d->default_value.bytes);
        d->default_any = {data, d->default_value.type};
    } else {
        d->default_any = {};
    }
    if (d->label.empty()) {
        registry->derived_labels.push_back(std::make_unique<std::string>(identifier_to_label(d->key)));
        d->label = *registry->derived_labels.back();
        d->flags |= PARAMETER_FLAG_LABEL_FROM_KEY;
    }
    if (d->exponent == 0) d->exponent = 1;
    if (is_color_type(d->default_value.type)) {
        d->min = 0;
        d->max = 1;
    }
    return true;
}

bool apply_default_vtable(Node_Info_Base* info) {
    const Node_Vtable& def = info->registry->node_default_vtable;
    Node_Vtable& v = info->vtable;
    if (!v.init) v.init = def.init;
    if (!v.delete_) v.delete_ = def.delete_;
    if (!v.update) v.update = def.update;
    if (!v.update_from_time) v.update_from_time = def.update_from_time;
    if (!v.get_parameters) v.get_parameters = def.get_parameters;
    if (!v.get_tabs) v.get_tabs = def.get_tabs;
    if (!v.read_data) v.read_data = def.read_data;
    if (!v.write_data) v.write_data = def.write_data;
    if (!v.add_transient_input_pins) v.add_transient_input_pins = def.add_transient_input_pins;
    if (!v.remove_transient_input_pins) v.remove_transient_input_pins = def.remove_transient_input_pins;
    bool ok = true;
    for (i64 i = 0; i < info->parameter_count; i++) {
        Parameter_Info* d = get_kind_parameter_info(info, i);
        if (!d) continue;
        if (d->default_value.type && d->default_value.type->kind == base::Type_Kind::String) d->no_override = true;
        if (!find_parameter_field(info->type, d->key, 0).type) ok = false;
    }
    return ok;
}

bool registry_add_node(Registry* registry, Type_Id type, Node_Info* info) {
    if (!registry || !type || !info) return false;
    if (registry->node_traits.count(type)) return true;
    if (!registry->get_parameter_info) {
        log_error("the registry has no parameter descriptor callback");
        return false;
    }
    if (type->kind != base::Type_Kind::Record) {
        log_error("node kind %.*s is not a described record", int(type->name.size()), type->name.data());
        return false;
    }
    // Check every key before anything changes, so a refused kind leaves no trace.
    info->base.registry = registry;
    info->base.parameter_count = i64(info->parameters.size());
    for (i64 i = 0; i < info->base.parameter_count; i++) {
        Parameter_Info* d = registry->get_parameter_info(&info->base, i);
        std::string problem = d ? check_descriptor(type, *d) : std::string("missing parameter descriptor");
        if (!problem.empty()) {
            log_error("%s", problem.c_str());
            info->base.registry = nullptr;
            info->base.parameter_count = 0;
            return false;
        }
    }
    info->base.parameter_name_map.clear();
    for (i64 i = 0; i < info->base.parameter_count; i++) {
        Parameter_Info* d = registry->get_parameter_info(&info->base, i);
        init_parameter_info(registry, type, d);
        info->base.parameter_name_map.emplace(std::string(d->key), i);
    }
    info->base.type = type;
    apply_default_vtable(&info->base);
    Type_Id pointer = base::pointer_type(type);
    std::string name(type->name);
    registry->node_traits[type] = Node_Traits{&info->base, name, pointer};
    registry->node_string_type_map[name] = type;
    registry->kinds_in_order.push_back(type);
    return true;
}

Node_Info clone_node_info(const Node_Info& info) {
    // One arena for the whole run, never freed: the kinds live until exit.
    static std::pmr::monotonic_buffer_resource* arena = new std::pmr::monotonic_buffer_resource(64 * 1024);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto copy = [&](auto span) {
        using T = std::remove_const_t<typename decltype(span)::element_type>;
        if (span.empty()) return std::span<T>();
        T* at = static_cast<T*>(arena->allocate(sizeof(T) * span.size(), alignof(T)));
        for (size_t i = 0; i < span.size(); i++) ::new (&at[i]) T(span[i]);
        return std::span<T>(at, span.size());
    };
    Node_Info out;
    out.base = info.base;
    out.base.tabs = copy(info.base.tabs);
    out.parameters = copy(info.parameters);
    out.input_pins = copy(info.input_pins);
    out.output_pins = copy(info.output_pins);
    for (Pin_Info& p : out.input_pins) p.base.compatible_types = copy(p.base.compatible_types);
    for (Pin_Info& p : out.output_pins) p.base.compatible_types = copy(p.base.compatible_types);
    return out;
}

std::string check_registry_for_bad_parameter_names(Registry* registry) {
    for (Type_Id type : registry->kinds_in_order) {
        const Node_Traits& traits = registry->node_traits[type];
        Node_Info_Base* info = traits.info;
        for (i64 i = 0; i < info->parameter_count; i++) {
            Parameter_Info* d = get_kind_parameter_info(info, i);
            if (!d || d->key.find("previous") == std::string_view::npos) continue;
            if (d->key == "previous_mode" && (traits.name == "Node_Shading" || traits.name == "Node_Simulation")) continue;
            std::string message = base::format(
                "serializing parameter %.*s on node %.*s -- this has been a cause of bugs. If you actually want to do "
                "this, either rename the parameter or add it to the whitelist",
                int(d->key.size()), d->key.data(), int(info->label.size()), info->label.data());
            return message;
        }
    }
    return {};
}

Registry::~Registry() { forget_registry(this); }

void registry_fini(Registry* registry) {
    forget_registry(registry);
    const std::vector<Registry*>& live = live_registries();
    for (Type_Id type : registry->kinds_in_order) {
        Node_Traits& traits = registry->node_traits[type];
        Node_Info_Base* info = traits.info;
        // The newest other registry that holds the kind takes it over.
        Registry* heir = nullptr;
        for (auto r = live.rbegin(); r != live.rend() && !heir; ++r) {
            auto held = (*r)->node_traits.find(type);
            if (held != (*r)->node_traits.end() && held->second.info == info) heir = *r;
        }
        for (i64 i = 0; i < info->parameter_count; i++) {
            Parameter_Info* d = get_kind_parameter_info(info, i);
            if (!d || !(d->flags & PARAMETER_FLAG_LABEL_FROM_KEY)) continue;
            // The label may be one of this registry's strings, which go now.
            if (heir) {
                heir->derived_labels.push_back(std::make_unique<std::string>(identifier_to_label(d->key)));
                d->label = *heir->derived_labels.back();
            } else {
                d->label = {};
                d->flags &= u8(~PARAMETER_FLAG_LABEL_FROM_KEY);
            }
        }
        if (heir) {
            info->registry = heir;
        } else {
            info->parameter_name_map.clear();
        }
        traits.name.clear();
    }
    registry->derived_labels.clear();
    registry->node_traits.clear();
    registry->node_string_type_map.clear();
    registry->kinds_in_order.clear();
}

std::vector<Pin_Info_Base*> get_pin_infos(std::span<Pin_Info> pins) {
    std::vector<Pin_Info_Base*> out;
    out.reserve(pins.size());
    for (Pin_Info& p : pins) out.push_back(&p.base);
    return out;
}

// ---------------------------------------------------------------------------
// Nodes

bool node_is_enabled(const Node* node) { return node && !node->disabled && node->on; }

bool node_is_kind(const Node* node, Type_Id record_type) {
    return node && record_type && node->variant.id == base::pointer_type(record_type);
}

bool node_is_kind(const Node* node, std::string_view record_name) {
    return node && node->info && node->info->type && node->info->type->name == record_name;
}

void* node_data(Node* node, Type_Id record_type) {
    if (!node || node->variant.id != base::pointer_type(record_type))
        detail::fatal("node data of kind %.*s asked for a node of another kind", int(record_type->name.size()),
                      record_type->name.data());
    return *static_cast<void**>(node->variant.data);
}

Node* new_node(Registry* registry, Type_Id type) {
    auto found = registry->node_traits.find(type);
    if (found == registry->node_traits.end()) {
        log_error("node kind %.*s is not registered", type ? int(type->name.size()) : 0, type ? type->name.data() : "");
        return nullptr;
    }
    const Node_Traits& traits = found->second;
    Node* node = static_cast<Node*>(detail::allocate_value(type));
    node->info = traits.info;
    node->vtable = &traits.info->vtable;
    node->on = true;
    node->self = node;
    node->variant = {&node->self, traits.pointer_type};
    for (i64 i = 0; i < node->info->parameter_count; i++) set_parameter_to_default(node, i);
    if (registry->get_input_pin_info_bases)
        for (Pin_Info_Base* p : registry->get_input_pin_info_bases(node->info)) add_input_pin(node, p);
    if (registry->get_output_pin_info_bases)
        for (Pin_Info_Base* p : registry->get_output_pin_info_bases(node->info)) add_output_pin(node, p);
    node->vtable->init(node);
    for (Curve_Data& c : node->curve_datas) curve::apply_preset(c.keys, c.default_preset);
    randomize_node_ids(node);
    node->vtable->update(node);
    return node;
}

void delete_node(Node* node) {
    if (!node) return;
    node->vtable->delete_(node);
    deinit_curve_datas(node);
    while (!node->inputs.empty()) {
        Input_Pin* p = node->inputs.front();
        node->inputs.erase(node->inputs.begin());
        delete_pin(p);
    }
    while (!node->outputs.empty()) {
        Output_Pin* p = node->outputs.front();
        node->outputs.erase(node->outputs.begin());
        delete_pin(p);
    }
    node->parameter_pins.clear();
    for (auto& [id, automation] : node->parameter_automation) delete_automation(&automation);
    Node_Info_Base* info = node->info;
    Type_Id type = info->type;
    bool unique = info->unique;
    detail::release_value(type, node);
    if (unique) detail::release(reinterpret_cast<Node_Info*>(info));
}

Node_Info* make_unique_node_info(const Node_Info& info) {
    Node_Info* made = detail::make<Node_Info>(info);
    made->base.unique = true;
    return made;
}

Input_Pin* add_input_pin(Node* node, Pin_Info_Base* info) {
    Input_Pin* pin = detail::make<Input_Pin>();
    pin->base.parent = node;
    pin->base.info = info;
    node->inputs.push_back(pin);
    return pin;
}

Output_Pin* add_output_pin(Node* node, Pin_Info_Base* info) {
    Output_Pin* pin = detail::make<Output_Pin>();
    pin->base.parent = node;
    pin->base.info = info;
    node->outputs.push_back(pin);
    return pin;
}

namespace {
void randomize_ids(Node* node, std::vector<Context*>* seen) {
    node->id = base::random_u64();
    Subgraph_Part* part = get_subgraph_part(node);
    if (!part || !part->graph) return;
    for (Context* c : *seen)
        if (c == part->graph) return;  // a graph that holds itself is walked once
    seen->push_back(part->graph);
    for (Node* inner : part->graph->nodes) randomize_ids(inner, seen);
}
}  // namespace

void randomize_node_ids(Node* node) {
    std::vector<Context*> seen;
    randomize_ids(node, &seen);
}

// ---------------------------------------------------------------------------
// Graphs

Context* new_context(Registry* registry) {
    Context* graph = detail::make<Context>();
    graph->registry = registry;
    graph->id = base::random_u64();
    return graph;
}

void delete_context(Context* graph, bool remove_contents) {
    if (!graph) return;
    if (remove_contents) {
        std::vector<Node*> nodes = graph->nodes;
        for (Node* node : nodes) {
            graph_signal::emit(&graph->signal_ctx, EVENT_NODE_REMOVING, node);
            auto at = std::find(graph->nodes.begin(), graph->nodes.end(), node);
            if (at != graph->nodes.end()) graph->nodes.erase(at);
            delete_node(node);
        }
        std::vector<Group*> groups = graph->groups;
        for (Group* g : groups) delete_group(graph, g);
        std::vector<Note*> notes = graph->notes;
        for (Note* n : notes) delete_note(graph, n);
    }
    detail::release(graph);
}

void add_node_without_selecting(Context* graph, Node* node) {
    graph->nodes.push_back(node);
    graph->top_z_index += 1;
    node->z_index = graph->top_z_index;
    graph_signal::emit(&graph->signal_ctx, EVENT_NODE_ADDED, node);
}

void make_node_active(Context* graph, Node* node) {
    graph->active_node_id = node->id;
    if (node->z_index != graph->top_z_index) {
        graph->top_z_index += 1;
        node->z_index = graph->top_z_index;
    }
}

Group* add_group(Context* graph) {
    Group* g = detail::make<Group>();
    graph->groups.push_back(g);
    return g;
}

Note* add_note(Context* graph) {
    Note* n = detail::make<Note>();
    graph->notes.push_back(n);
    return n;
}

void delete_group(Context* graph, Group* group) {
    auto at = std::find(graph->groups.begin(), graph->groups.end(), group);
    if (at == graph->groups.end()) {
        log_error("group is not in the graph");
        return;
    }
    graph->groups.erase(at);
    detail::release(group);
}

void delete_note(Context* graph, Note* note) {
    auto at = std::find(graph->notes.begin(), graph->notes.end(), note);
    if (at == graph->notes.end()) {
        log_error("note is not in the graph");
        return;
    }
    graph->notes.erase(at);
    detail::release(note);
}

// ---------------------------------------------------------------------------
// Node curves

void deinit_curve_datas(Node* node) {
    for (Curve_Data& c : node->curve_datas) {
        curve::clear_keys_array(c.keys);
        curve::delete_keys_array(c.keys);
    }
    std::vector<Curve_Data>().swap(node->curve_datas);
}

void write_curvedata_metadata(Node* node, Metadata_Handler* handler) {
    add_metadata_entry(handler, "curvedata_keys_version", i64(1));
    for (size_t i = 0; i < node->curve_datas.size(); i++) {
        std::vector<u8> records = curve::serialize_keys_to_slice(node->curve_datas[i].keys);
        add_metadata_entry(handler, curve::curvedata_entry_name(i), std::move(records));
    }
}

namespace {
// The curve reader asks for entries by key; integers and bytes are the kinds
// it reads, any other kind is handed over as the empty value.
bool find_curve_entry(void* udata, std::string_view key, kse::Value* out) {
    const Metadata_Entry* e = find_metadata_entry(static_cast<const Metadata_Handler*>(udata), key);
    if (!e) return false;
    if (const i64* i = std::get_if<i64>(&e->value))
        *out = kse::Value::integer(*i);
    else if (const std::vector<u8>* b = std::get_if<std::vector<u8>>(&e->value))
        *out = kse::Value::bytes(b->data(), b->size());
    else
        *out = kse::Value();
    return true;
}
}  // namespace

void read_curvedata_metadata(Node* node, const Metadata_Handler* handler) {
    curve::Metadata_Lookup lookup{const_cast<Metadata_Handler*>(handler), &find_curve_entry};
    for (size_t i = 0; i < node->curve_datas.size(); i++) curve::read_curvedata_metadata(lookup, i, node->curve_datas[i].keys);
}

// ---------------------------------------------------------------------------
// Metadata

void add_metadata_entry(Metadata_Handler* handler, std::string_view key, Metadata_Entry_Value value) {
    handler->entries->push_back(Metadata_Entry{std::string(key), std::move(value)});
}

void add_metadata_entry_for_slice(Metadata_Handler* handler, std::string_view key, std::span<const u8> bytes) {
    add_metadata_entry(handler, key, std::vector<u8>(bytes.begin(), bytes.end()));
}

const Metadata_Entry* find_metadata_entry(const Metadata_Handler* handler, std::string_view key) {
    if (!handler || !handler->entries) return nullptr;
    for (const Metadata_Entry& e : *handler->entries)
        if (e.key == key) return &e;
    return nullptr;
}

}  // namespace graph
