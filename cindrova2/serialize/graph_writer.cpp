// Writing a graph as records: nodes with their parameters, automations and
// curve keys, links, groups and the notes block. Every byte-area item is
// appended in one fixed order, so both passes of the writer make the same
// calls and two writers of one graph produce identical buffers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/panic.h"
#include "cindrova2/serialize/internal.h"
#include "cindrova2/serialize/node_hooks.h"
#include "cindrova2/serialize/value_kind.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kse/kse.h"

namespace serialize {

using detail::encode_entry_value;

namespace {

graph::Metadata_Vtable serialize_vtable{&read_keys_value, &write_keys_value};

template <class T> void put(u8* payload, const T& value, size_t at = 0) { std::memcpy(payload + at, &value, sizeof(T)); }

std::string_view type_name_of(graph::Registry* registry, graph::Node* node) {
    if (!registry || !node->info) return {};
    auto it = registry->node_traits.find(node->info->type);
    return it == registry->node_traits.end() ? std::string_view{} : std::string_view(it->second.name);
}

kse::Value float2(const std::array<f64, 2>& v) { return kse::Value::float_n(2, v.data()); }

std::vector<u8> bytes_of(const kse::Writer& w) { return std::vector<u8>(w.data.begin(), w.data.end()); }

std::vector<u8> value_ranges_block(graph::Node* node, i64 n, const std::map<i64, graph::Component_Ranges>& map) {
    kse::Writer w = kse::make_writer(&base::temp_arena());
    kse::begin_array(w);
    for (i64 i = 0; i < n; ++i) {
        auto it = map.find(i);
        if (it != map.end()) write_value_ranges(w, node, i, it->second);
    }
    kse::end_container(w);
    return bytes_of(w);
}

// Whether a parameter pin has a link that leads, through pass-through pins,
// to a concrete pin: then the pin drives the value and none is stored.
bool pin_drives_value(graph::Node* node, i64 index) {
    auto it = node->parameter_pins.find(index);
    if (it == node->parameter_pins.end() || !it->second) return false;
    for (graph::Pin* link : it->second->base.raw_links)
        if (graph::resolve_pin_passthrough(link, false)) return true;
    return false;
}

}  // namespace

graph::Metadata_Vtable* metadata_vtable() { return &serialize_vtable; }

Parameter_Value write_parameter(Writer& writer, graph::Node* node, i64 index) {
    Parameter_Value v{};
    graph::Parameter_Info* info = graph::get_parameter_info(node, index);
    void* at = graph::get_parameter_pointer(node, index);
    graph::Type_Id value_type = graph::get_parameter_value_type(node, index);
    if (!info || !at || !value_type) return v;   // refused and logged by the graph
    const Stored_Kind k = classify_value_type(value_type);
    v.tag = u64(k.tag);
    switch (k.kind) {
        case Stored_Kind::Bool:
            for (i64 c = 0; c < k.components; ++c) v.payload[c] = static_cast<const bool*>(at)[c] ? 1 : 0;
            break;
        case Stored_Kind::Int: {
            i64 bits = 0;
            base::read_integer(at, value_type, &bits);
            put(v.payload, bits);
            break;
        }
        case Stored_Kind::Float:
            std::memcpy(v.payload, at, size_t(8 * k.components));
            break;
        case Stored_Kind::Enum: {
            i64 value = 0;
            base::read_integer(at, value_type, &value);
            put(v.payload, write_string(writer, base::enum_value_name(base::unwrap_named(value_type), value)));
            break;
        }
        case Stored_Kind::Text:
            put(v.payload, write_string(writer, *static_cast<const std::string*>(at)));
            break;
        case Stored_Kind::Unsupported:
            // Every parameter type a kind declares has a tag: another one is
            // the kind's mistake, stopped through the program's one stop.
            base::panicf(CINDROVA_HERE, "Unhandled data type for writer: %.*s", int(value_type->name.size()),
                         value_type->name.data());
    }
    return v;
}

Array write_metadata_entries(Writer& writer, std::span<const graph::Metadata_Entry> entries) {
    if (entries.empty()) return {};
    const size_t n = entries.size();
    const u32 block = append_bytes(writer, nullptr, sizeof(Metadata_Record) * n, 8);
    const bool writing = writer.state == Writer_State::Writing;
    const bool fits = writing && u64(block) + sizeof(Metadata_Record) * n <= writer.data.size();
    for (size_t i = 0; i < n; ++i) {
        Metadata_Record r{};
        r.key = write_string(writer, entries[i].key);
        r.tag = encode_entry_value(writer, entries[i].value, r.payload);
        if (fits) std::memcpy(writer.data.data() + block + sizeof(Metadata_Record) * i, &r, sizeof r);
    }
    if (!writing) return {};
    return Array{block, u32(n)};
}

u64 write_keys(Writer& writer, std::span<curve::Key* const> keys) {
    if (writer.state == Writer_State::Preparing) {
        writer.keys.count += i64(keys.size());
        return 0;
    }
    const i64 first = writer.keys.written;
    for (curve::Key* key : keys) {
        Key r{};
        r.version = 1;
        r.handle_type = u32(key->handle_type);
        for (int t = 0; t < 2; ++t)
            r.tangents[t] = Tangent{u32(key->tangents[t].mode), 0, key->tangents[t].delta_time, key->tangents[t].delta_value};
        r.value = key->value;
        r.time = key->position;
        append_record(writer, writer.keys, KEY_RECORD_SIZE, &r);
    }
    return u64(writer.keys.offset + KEY_RECORD_SIZE * first) + (u64(keys.size()) << 32);
}

graph::Metadata_Entry_Value write_keys_value(graph::Metadata_Handler* handler, std::span<curve::Key* const> keys) {
    Writer* writer = static_cast<Writer*>(handler->user_data);
    return i64(write_keys(*writer, keys));
}

void write_value_ranges(kse::Writer& writer, graph::Node* node, i64 index, const graph::Component_Ranges& ranges) {
    kse::begin_object(writer);
    kse::write_string(writer, "name");
    graph::Parameter_Info* info = graph::get_parameter_info(node, index);
    kse::write_string(writer, info ? info->key : std::string_view{});
    kse::write_string(writer, "ranges");
    kse::begin_array(writer);
    graph::Type_Id value_type = graph::get_parameter_value_type(node, index);
    const Stored_Kind k = value_type ? classify_value_type(value_type) : Stored_Kind{};
    const i64 n = (k.kind == Stored_Kind::Float && k.components >= 2) ? k.components : 1;
    for (i64 c = 0; c < n; ++c) kse::write(writer, float2(ranges[size_t(c)]));
    kse::end_container(writer);
    kse::end_container(writer);
}

namespace {

void write_automation(Writer& writer, graph::Automation& automation) {
    std::vector<graph::Metadata_Entry> meta;
    meta.push_back({"disabled", automation.disabled});
    std::array<bool, 4> visible{};
    std::array<i64, 4> loops{};
    for (size_t l = 0; l < 4; ++l) {
        visible[l] = automation.lanes[l].visible;
        loops[l] = i64(automation.lanes[l].loop_mode);
    }
    meta.push_back({"visible_lanes", visible});
    meta.push_back({"lane_loop_modes", loops});
    Automation r{};
    r.version = 1;
    r.metadata = write_metadata_entries(writer, meta);
    for (size_t l = 0; l < 4; ++l) {
        const u64 packed = write_keys(writer, automation.lanes[l].keys);
        r.lanes[l].keys = Array{u32(packed & 0xffffffffu), u32(packed >> 32)};
    }
    r.parameter = u32(writer.parameters.written);
    append_record(writer, writer.automations, AUTOMATION_RECORD_SIZE, &r);
}

// Outputs that share a label (the bones of an imported model without names)
// cannot be told apart by the label: the link also records the pin's position.
Array write_link_metadata(Writer& writer, graph::Node* node, graph::Output_Pin* out) {
    if (!nodes::output_pin_position || !nodes::find_output_pin_for_link || !out->base.info) return {};
    if (nodes::find_output_pin_for_link(node, out->base.info->label, -1) == out) return {};
    const i64 position = nodes::output_pin_position(node, out);
    if (position < 0) return {};
    const std::vector<graph::Metadata_Entry> meta = {{std::string(LINK_FROM_POSITION_KEY), position}};
    return write_metadata_entries(writer, meta);
}

}  // namespace

void write_nodes(Writer& writer, graph::Registry* registry, std::span<graph::Node* const> nodes,
                 std::array<f64, 2> offset) {
    for (graph::Node* node : nodes) {
        const i64 n = node->info ? node->info->parameter_count : 0;
        const i64 first = writer.parameters.written;
        auto P = [&](i64 i) { return u32(first + i); };

        std::vector<u32> favorites;
        for (i64 i = 0; i < n; ++i)
            if (node->parameter_favorites.count(i)) favorites.push_back(P(i));

        Node r{};
        r.version = 1;
        r.id = node->id;
        // Bounds overrides of the node's own parameters, ascending (the map is ordered).
        std::vector<Bounds_Override> overrides;
        for (const auto& [index, bounds] : node->parameter_bounds_overrides)
            if (index >= 0 && index < n) overrides.push_back(Bounds_Override{P(index), 0, {bounds[0], bounds[1]}});
        if (!overrides.empty()) {
            const u32 at = append_bytes(writer, overrides.data(), sizeof(Bounds_Override) * overrides.size(), 8);
            if (writer.state == Writer_State::Writing) r.bounds_overrides = Array{at, u32(overrides.size())};
        }
        r.type = write_string(writer, type_name_of(registry, node));
        if (n > 0) {
            std::vector<u32> list(static_cast<size_t>(n));
            for (i64 i = 0; i < n; ++i) list[size_t(i)] = P(i);
            const u32 at = append_bytes(writer, list.data(), 4 * list.size(), 4);
            if (writer.state == Writer_State::Writing) r.parameters = Array{at, u32(n)};
        }
        if (!favorites.empty()) {
            const u32 at = append_bytes(writer, favorites.data(), 4 * favorites.size(), 4);
            if (writer.state == Writer_State::Writing) r.favorites = Array{at, u32(favorites.size())};
        }

        std::vector<graph::Metadata_Entry> meta;
        meta.push_back({"curvedata_keys_version", i64(1)});
        for (size_t c = 0; c < node->curve_datas.size(); ++c)
            meta.push_back({"curvedata_keys_ver_" + std::to_string(c), curve::serialize_keys_to_slice(node->curve_datas[c].keys)});
        if (node->vtable && node->vtable->write_metadata) {
            graph::Metadata_Handler handler{&serialize_vtable, &meta, &writer};
            node->vtable->write_metadata(node, &handler);
        }
        meta.push_back({"label", node->label});
        meta.push_back({"comment", std::string()});
        meta.push_back({"pos", std::array<f64, 3>{node->pos[0] - offset[0], node->pos[1] - offset[1], 0}});
        meta.push_back({"disabled", node->disabled});
        meta.push_back({"on", node->on});
        for (const auto& [index, label] : node->parameter_label_overrides)
            meta.push_back({"plo." + std::to_string(index), label});
        if (!node->parameter_randomization.empty())
            meta.push_back({"parameter_randomization", value_ranges_block(node, n, node->parameter_randomization)});
        if (!node->parameter_modulation_bounds.empty())
            meta.push_back({"parameter_modulation_bounds", value_ranges_block(node, n, node->parameter_modulation_bounds)});
        r.metadata = write_metadata_entries(writer, meta);

        const u32 k = append_record(writer, writer.nodes, NODE_RECORD_SIZE, &r);
        writer.node_indices[node] = k;

        for (i64 i = 0; i < n; ++i) {
            Parameter p{};
            p.version = 1;
            p.node = k;
            const graph::Parameter_Override override_ = graph::get_parameter_override(node, i);
            p.override_ = Parameter_Override(u32(override_));
            switch (override_) {
                case graph::Parameter_Override::Pin:
                    if (!pin_drives_value(node, i)) p.value = write_parameter(writer, node, i);
                    break;
                case graph::Parameter_Override::Automation: {
                    graph::Automation& automation = node->parameter_automation[i];
                    write_automation(writer, automation);
                    // The field's bytes are kept and put back exactly, so saving
                    // never moves a value by a rounding step.
                    u8 kept[32];
                    void* at = graph::get_parameter_pointer(node, i);
                    graph::Type_Id type = graph::get_parameter_value_type(node, i);
                    const size_t size = at && type ? std::min<size_t>(size_t(type->size), sizeof kept) : 0;
                    if (size) std::memcpy(kept, at, size);
                    graph::apply_parameter_automation(node, i, automation, 0.0);
                    p.value = write_parameter(writer, node, i);
                    if (size) std::memcpy(at, kept, size);
                    break;
                }
                default:
                    p.value = write_parameter(writer, node, i);
                    break;
            }
            graph::Parameter_Info* info = graph::get_parameter_info(node, i);
            p.name = write_string(writer, info ? info->key : std::string_view{});
            append_record(writer, writer.parameters, PARAMETER_RECORD_SIZE, &p);
        }
    }

    // Links, stored once from their output side.
    for (graph::Node* node : nodes) {
        const u32 from = writer.node_indices[node];
        for (graph::Output_Pin* out : node->outputs) {
            for (graph::Pin* in : out->base.raw_links) {
                Link l{};
                l.from_node = from;
                auto to = in->parent ? writer.node_indices.find(in->parent) : writer.node_indices.end();
                l.to_node = to == writer.node_indices.end() ? 0 : to->second;
                l.from_name = write_string(writer, out->base.info ? out->base.info->label : std::string_view{});
                l.to_name = write_string(writer, in->info ? in->info->label : std::string_view{});
                l.metadata = write_link_metadata(writer, node, out);
                append_record(writer, writer.links, LINK_RECORD_SIZE, &l);
            }
        }
    }
}

void write_group(Writer& writer, const graph::Group& group, std::array<f64, 2> offset) {
    Group g{};
    g.version = 1;
    g.comment = write_string(writer, group.comment);
    g.color_idx = i32(group.color_idx);
    g.pos[0] = group.pos[0] - offset[0];
    g.pos[1] = group.pos[1] - offset[1];
    g.size[0] = group.size[0];
    g.size[1] = group.size[1];
    append_record(writer, writer.groups, GROUP_RECORD_SIZE, &g);
}

void write_notes(Writer& writer, std::span<graph::Note* const> notes, std::array<f64, 2> offset) {
    // The older header has no place for the notes.
    if (writer.header_size < HEADER_SIZE) {
        if (!notes.empty()) writer.overflow = true;
        return;
    }
    kse::Writer w = kse::make_writer(&base::temp_arena());
    kse::begin_array(w);
    for (graph::Note* note : notes) {
        kse::begin_object(w);
        kse::write_string(w, "text");
        kse::write_string(w, note->text);
        kse::write_string(w, "pos");
        kse::write(w, float2({note->pos[0] - offset[0], note->pos[1] - offset[1]}));
        kse::write_string(w, "size");
        kse::write(w, float2(note->size));
        kse::end_container(w);
    }
    kse::end_container(w);
    const u32 at = append_bytes(writer, w.data.data(), w.data.size(), 1);
    if (Header* h = writer_header(writer)) h->notes = Array{at, u32(w.data.size())};
}

void write_graph_context(Writer& writer, graph::Context* graph) {
    write_nodes(writer, graph->registry, graph->nodes, {0, 0});
    for (graph::Group* group : graph->groups) write_group(writer, *group, {0, 0});
    write_notes(writer, graph->notes, {0, 0});
}

Bytes items_to_bytes(graph::Registry* registry, std::span<graph::Node* const> nodes,
                     std::span<graph::Group* const> groups, std::span<graph::Note* const> notes,
                     std::array<f64, 2> origin, base::Allocator* allocator) {
    Writer writer(base::context_allocator());
    writer_prepare(writer);
    const auto pass = [&] {
        write_nodes(writer, registry, nodes, origin);
        for (graph::Group* g : groups) write_group(writer, *g, origin);
        write_notes(writer, notes, origin);
    };
    pass();
    writer_start_writing(writer, allocator);
    pass();
    const bool agree = writer_finish(writer);
    writer_destroy_cache(writer);
    if (!agree) return Bytes(allocator);
    return std::move(writer.data);
}

Bytes graph_context_to_bytes(graph::Context* graph, bool skip_string_cache, base::Allocator* allocator) {
    Writer writer(base::context_allocator());
    writer_prepare(writer);
    writer.skip_string_cache = skip_string_cache;
    write_graph_context(writer, graph);
    writer_start_writing(writer, allocator);
    write_graph_context(writer, graph);
    const bool agree = writer_finish(writer);
    writer_destroy_cache(writer);
    if (!agree) return Bytes(allocator);
    return std::move(writer.data);
}

}  // namespace serialize
