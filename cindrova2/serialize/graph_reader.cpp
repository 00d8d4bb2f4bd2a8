// Reading graph records back into a new graph. Nothing in the content makes
// a read fail: what cannot be placed is skipped and logged, node types that
// are not registered are also reported in a message for the user. Every
// offset, length and index taken from the buffer is checked before use.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/math.h"
#include "cindrova2/serialize/internal.h"
#include "cindrova2/serialize/node_hooks.h"
#include "cindrova2/serialize/value_kind.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kse/kse.h"

namespace serialize {

using detail::decode_entry_value;
using detail::records;

namespace {

struct Parameter_Slot {
    i64 id = 0;
    bool found = false;
};

std::string_view translate_type_name(std::string_view name) {
    if (name == "Node_Combinator") return "Node_Combine";
    if (name == "Node_Particles_Manager") return "Node_Particle_Manager";
    return name;
}

// Parameter names that older versions wrote, by the node's type.
std::string translate_parameter_name(std::string_view type, std::string_view name) {
    if (type == "Node_Oscillator") {
        if (name == "waveform1") return "waveforms.0";
        if (name == "waveform2") return "waveforms.1";
        if (name == "waveform3") return "waveforms.2";
    } else if (type == "Node_Color_Gradient") {
        if (name == "interpolation_color_space") return "color_gradient.color_space";
    } else if (type == "Node_Render") {
        if (name == "sizes.flipbook_row_col") return "sizes.flipbook_col_row";
    } else if (type == "Node_Shading") {
        if (name == "adv_parameters.scattering_radius") return "scattering_radius";
    } else if (type == "Node_Camera") {
        static constexpr std::string_view moved[] = {"position", "projection", "orthographic_width", "field_of_view",
                                                     "yaw",      "pitch",      "roll"};
        for (std::string_view m : moved)
            if (name == m) return "exposed." + std::string(name);
    } else if (type == "Node_Volume") {
        constexpr std::string_view prefix = "modulation_";
        if (name.size() >= 13 && name.substr(0, prefix.size()) == prefix && name[name.size() - 2] == '_' &&
            name.back() >= '0' && name.back() <= '9') {
            std::string_view field = name.substr(prefix.size(), name.size() - prefix.size() - 2);
            return "modulations." + std::string(1, name.back()) + "." + std::string(field);
        }
    }
    return std::string(name);
}

kse::Value as_kse_value(const graph::Metadata_Entry_Value& v) {
    switch (v.index()) {
        case 1: return kse::Value::boolean(std::get<1>(v));
        case 2: return kse::Value::bool_n(2, std::get<2>(v).data());
        case 3: return kse::Value::bool_n(3, std::get<3>(v).data());
        case 4: return kse::Value::bool_n(4, std::get<4>(v).data());
        case 5: return kse::Value::integer(std::get<5>(v));
        case 6: return kse::Value::int_n(2, std::get<6>(v).data());
        case 7: return kse::Value::int_n(3, std::get<7>(v).data());
        case 8: return kse::Value::int_n(4, std::get<8>(v).data());
        case 9: return kse::Value::real(std::get<9>(v));
        case 10: return kse::Value::float_n(2, std::get<10>(v).data());
        case 11: return kse::Value::float_n(3, std::get<11>(v).data());
        case 12: return kse::Value::float_n(4, std::get<12>(v).data());
        case 13: return kse::Value::string(std::get<13>(v));
        case 14: return kse::Value::bytes(std::get<14>(v).data(), std::get<14>(v).size());
        default: return kse::Value{};
    }
}

bool find_entry(void* udata, std::string_view key, kse::Value* out) {
    const auto* entries = static_cast<const std::vector<graph::Metadata_Entry>*>(udata);
    for (const graph::Metadata_Entry& e : *entries)
        if (e.key == key) {
            *out = as_kse_value(e.value);
            return true;
        }
    return false;
}

f64 finite_or(f64 v, f64 fallback) { return std::isfinite(v) ? v : fallback; }

// Keys from a file may carry any bits: modes outside their enumerations and
// non-finite numbers would reach the curve evaluation.
void sanitize_key(curve::Key& k) {
    for (curve::Tangent& t : k.tangents) {
        if (u32(t.mode) > 3) t.mode = curve::Tangent_Mode::Bezier;
        t.delta_time = finite_or(t.delta_time, 0);
        t.delta_value = finite_or(t.delta_value, 0);
    }
    if (u32(k.handle_type) > 3) k.handle_type = curve::Tangent_Handle_Type::Aligned;
    k.value = finite_or(k.value, 0);
    k.position = finite_or(k.position, 0);
}

// A stored value of a matching tag, copied into the parameter's field as the
// file holds it: a value outside the parameter's bounds stays outside them,
// as a modulator's or an automation's may be, and the kinds whose values size
// or divide something repair them (nodes::validate_node_values). A number
// that is not finite is no value a widget gives; it keeps the field's value.
void apply_parameter_value(const Reader& reader, graph::Node* node, i64 id, const Parameter_Value& value) {
    const u64 tag = value.tag;
    if (tag == 0) return;
    graph::Exposed_Lookup owner = graph::get_exposed_parameter_by_id(node, id);
    if (!owner.found || !owner.node) return;
    graph::Parameter_Info* info = graph::get_parameter_info(owner.node, owner.id);
    u8* at = static_cast<u8*>(graph::get_parameter_pointer(owner.node, owner.id));
    graph::Type_Id value_type = graph::get_parameter_value_type(owner.node, owner.id);
    if (!info || !at || !value_type) return;
    const Stored_Kind k = classify_value_type(value_type);
    if (tag == u64(Value_Tag::String)) {
        String s;
        std::memcpy(&s, value.payload, 8);
        const std::string_view text = reader_string(reader, s);
        if (k.kind == Stored_Kind::Enum) {
            int64_t v = 0;
            const base::Type_Info* e = base::unwrap_named(value_type);
            if (base::enum_value_from_name(e, text, &v)) {
                graph::set_parameter_integer(owner.node, owner.id, v);
            } else {
                log_error("serialization: missing enum: %.*s %.*s", int(e->name.size()), e->name.data(), int(text.size()),
                          text.data());
            }
        } else if (k.kind == Stored_Kind::Text) {
            graph::set_parameter_string(owner.node, owner.id, text);
        }
        return;
    }
    if (tag != u64(k.tag)) return;   // a value of another type never lands in this field
    switch (k.kind) {
        case Stored_Kind::Bool:
            for (i64 c = 0; c < k.components; ++c) reinterpret_cast<bool*>(at)[c] = value.payload[c] != 0;
            break;
        case Stored_Kind::Int: {
            i64 bits;
            std::memcpy(&bits, value.payload, 8);
            base::write_integer(at, value_type, bits);
            break;
        }
        case Stored_Kind::Float:
            for (i64 c = 0; c < k.components; ++c) {
                f64 v, fallback;
                std::memcpy(&v, value.payload + 8 * c, 8);
                std::memcpy(&fallback, at + 8 * c, 8);
                v = finite_or(v, fallback);
                std::memcpy(at + 8 * c, &v, 8);
            }
            break;
        default: break;
    }
}

std::vector<graph::Metadata_Entry> read_metadata_list(const Reader& reader, Array a) {
    std::vector<graph::Metadata_Entry> list;
    auto recs = records<Metadata_Record>(reader, a);
    list.reserve(recs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
        const Metadata_Record r = recs[i];
        list.push_back({std::string(reader_string(reader, r.key)), decode_entry_value(reader, r.payload, r.tag)});
    }
    return list;
}

// Reads a value-ranges block into the map; a block of another shape is
// skipped from the point where it stops making sense.
void read_ranges_block(graph::Node* node, const std::vector<u8>& bytes, std::map<i64, graph::Component_Ranges>& map) {
    kse::Reader r = kse::make_reader(bytes.data(), bytes.size());
    kse::Value v = kse::read_value(r);
    if (!v.is(kse::Value_Kind::Array)) return;
    for (;;) {
        v = kse::read_value(r);
        if (!v.is(kse::Value_Kind::Object)) return;   // End, or something unexpected
        const i64 level = r.level;
        Value_Ranges got = read_value_ranges(r, node);
        if (r.level != level - 1 && !kse::skip_to_level(r, level - 1)) return;
        if (got.id >= 0) map[got.id] = got.ranges;
    }
}

void apply_node_entries(graph::Node* node, const std::vector<graph::Metadata_Entry>& list) {
    for (const graph::Metadata_Entry& e : list) {
        const std::string& key = e.key;
        if (key == "on" || key == "visible") {
            node->on = e.value.index() == 1 && std::get<1>(e.value);
        } else if (key == "pos") {
            if (e.value.index() == 11) {
                const auto& p = std::get<11>(e.value);
                node->pos = {finite_or(p[0], 0), finite_or(p[1], 0)};
                const f64 z = finite_or(p[2], 0);
                node->z_index = base::truncate_to_i32(z);
            } else {
                node->pos = {0, 0};
                node->z_index = 0;
            }
        } else if (key == "label") {
            node->label = e.value.index() == 13 ? std::get<13>(e.value) : std::string();
        } else if (key == "disabled") {
            node->disabled = e.value.index() == 1 && std::get<1>(e.value);
        } else if (key == "parameter_randomization" || key == "parameter_modulation_bounds") {
            if (e.value.index() != 14) continue;
            read_ranges_block(node, std::get<14>(e.value),
                              key == "parameter_randomization" ? node->parameter_randomization
                                                               : node->parameter_modulation_bounds);
        } else if (key.size() >= 4 && key.compare(0, 4, "plo.") == 0) {
            const std::string digits = key.substr(4);
            if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) {
                    return (c >= '0' && c <= '9') || c == '-' || c == '+';
                }))
                continue;
            char* end = nullptr;
            const long long index = std::strtoll(digits.c_str(), &end, 10);
            if (!end || *end != '\0' || index < 0) continue;
            node->parameter_label_overrides[index] = e.value.index() == 13 ? std::get<13>(e.value) : std::string();
        }
    }
}

void read_notes(const Reader& reader, graph::Context* graph, std::array<f64, 2> offset) {
    const Array a = reader.header.notes;
    std::span<const u8> block = reader_bytes(reader, a);
    if (block.empty()) return;
    kse::Reader r = kse::make_reader(block);
    kse::Value v = kse::read_value(r);
    if (!v.is(kse::Value_Kind::Array)) return note_read_loss("the notes are not a list");
    for (;;) {
        v = kse::read_value(r);
        if (v.is_end()) return;
        if (!v.is(kse::Value_Kind::Object)) return note_read_loss("a note is not a record");
        graph::Note note;
        for (;;) {
            kse::Value key = kse::read_value(r);
            if (key.is_end()) break;
            if (!key.is(kse::Value_Kind::String)) return note_read_loss("a note holds a key that is not a text");
            kse::Value value = kse::read_value(r);
            if (value.is_error()) return note_read_loss("a note holds a damaged value");
            if (value.is(kse::Value_Kind::Object) || value.is(kse::Value_Kind::Array)) {
                if (!kse::skip_to_level(r, r.level - 1)) return note_read_loss("a note holds a damaged value");
                continue;
            }
            const std::string_view k = key.as_string();
            if (k == "pos" && value.is(kse::Value_Kind::Float2)) note.pos = {value.floats[0], value.floats[1]};
            else if (k == "size" && value.is(kse::Value_Kind::Float2)) note.size = {value.floats[0], value.floats[1]};
            else if (k == "text" && value.is(kse::Value_Kind::String)) note.text = std::string(value.as_string());
        }
        graph::Note* made = graph::add_note(graph);
        made->text = std::move(note.text);
        made->pos = {finite_or(note.pos[0], 0) + offset[0], finite_or(note.pos[1], 0) + offset[1]};
        made->size = {finite_or(note.size[0], 0), finite_or(note.size[1], 0)};
    }
}

}  // namespace

curve::Key convert_key(const Key& r) {
    curve::Key k{};
    k.handle_type = curve::Tangent_Handle_Type(r.handle_type);
    for (int t = 0; t < 2; ++t)
        k.tangents[t] = curve::Tangent{curve::Tangent_Mode(r.tangents[t].mode), r.tangents[t].delta_time,
                                       r.tangents[t].delta_value};
    k.value = r.value;
    k.position = r.time;
    sanitize_key(k);
    return k;
}

Value_Ranges read_value_ranges(kse::Reader& reader, graph::Node* node) {
    Value_Ranges out;
    const i64 level = reader.level;
    for (;;) {
        kse::Value key = kse::read_value(reader);
        if (key.is_end() || key.is_error()) return out;
        if (!key.is(kse::Value_Kind::String)) {
            kse::skip_to_level(reader, level - 1);
            return out;
        }
        const std::string_view k = key.as_string();
        kse::Value value = kse::read_value(reader);
        if (value.is_error()) return out;
        if (k == "ranges" && value.is(kse::Value_Kind::Array)) {
            size_t n = 0;
            for (;;) {
                kse::Value r = kse::read_value(reader);
                if (r.is_end()) break;
                if (!r.is(kse::Value_Kind::Float2)) {
                    kse::skip_to_level(reader, level);
                    break;
                }
                if (n < 4) out.ranges[n++] = {finite_or(r.floats[0], 0), finite_or(r.floats[1], 1)};
            }
        } else if (k == "name" && value.is(kse::Value_Kind::String)) {
            auto& names = node->info->parameter_name_map;
            auto it = names.find(value.as_string());
            if (it != names.end()) out.id = it->second;
        } else if (value.is(kse::Value_Kind::Object) || value.is(kse::Value_Kind::Array)) {
            if (!kse::skip_to_level(reader, level)) return out;
        }
    }
}

std::vector<curve::Key*> read_keys_value(graph::Metadata_Handler* handler, const graph::Metadata_Entry_Value& value) {
    std::vector<curve::Key*> out;
    if (value.index() != 5) return out;
    const Reader* reader = static_cast<const Reader*>(handler->user_data);
    const u64 packed = u64(std::get<5>(value));
    const u32 offset = u32(packed & 0xffffffffu), count = u32(packed >> 32);
    if (!reader || count == 0 || !reader_range_ok(*reader, offset, count, sizeof(Key))) return out;
    auto recs = records<Key>(*reader, Array{offset, count});
    out.reserve(count);
    for (size_t i = 0; i < recs.size(); ++i) {
        curve::Key* k = static_cast<curve::Key*>(base::context_allocator()->allocate(sizeof(curve::Key), alignof(curve::Key)));
        *k = convert_key(recs[i]);
        out.push_back(k);
    }
    return out;
}

Reader_Error reader_to_graph_context(const Reader& reader, graph::Registry* registry, std::array<f64, 2> offset,
                                     std::string* message, graph::Context** out) {
    if (reader.header.header_size == 0 || !registry) {
        if (out) *out = nullptr;
        return Reader_Error::Short_Read;
    }
    graph::Context* graph = graph::new_context(registry);
    const Header& h = reader.header;
    auto node_recs = records<Node>(reader, h.nodes);
    auto automation_recs = records<Automation>(reader, h.automations);
    auto parameter_recs = records<Parameter>(reader, h.parameters);
    auto link_recs = records<Link>(reader, h.links);
    auto group_recs = records<Group>(reader, h.groups);
    std::vector<graph::Node*> node_table(node_recs.size(), nullptr);
    std::vector<Parameter_Slot> parameter_table(parameter_recs.size());
    std::string unknown;

    // Nodes and their metadata.
    for (size_t r = 1; r < node_recs.size(); ++r) {
        const Node rec = node_recs[r];
        const std::string_view stored = reader_string(reader, rec.type);
        if (stored.empty()) {
            log_debug("Unknown_Type: Node Index %d", int(r));
            note_skipped_record("node " + std::to_string(r) + " has no type");
            continue;
        }
        const std::string_view name = translate_type_name(stored);
        auto type = registry->node_string_type_map.find(name);
        if (type == registry->node_string_type_map.end()) {
            log_debug("Unknown_Type: Node Index %d %.*s", int(r), int(name.size()), name.data());
            unknown = "Tried to load node of unknown type: " + std::string(name) + "\n" + unknown;
            note_skipped_record("node " + std::to_string(r) + " is of the unknown type " + std::string(name));
            continue;
        }
        graph::Node* node = graph::new_node(registry, type->second);
        if (!node) {
            note_read_loss("node " + std::to_string(r) + " could not be made");
            continue;
        }
        graph::add_node_without_selecting(graph, node);
        node->id = rec.id;
        node_table[r] = node;

        std::vector<graph::Metadata_Entry> list = read_metadata_list(reader, rec.metadata);
        curve::Metadata_Lookup lookup{&list, &find_entry};
        for (size_t c = 0; c < node->curve_datas.size(); ++c) {
            curve::read_curvedata_metadata(lookup, c, node->curve_datas[c].keys);
            for (curve::Key* k : node->curve_datas[c].keys) sanitize_key(*k);
        }
        if (node->vtable && node->vtable->read_metadata) {
            graph::Metadata_Handler handler{metadata_vtable(), &list, const_cast<Reader*>(&reader)};
            node->vtable->read_metadata(node, &handler);
        }
        apply_node_entries(node, list);
        node->pos[0] += offset[0];
        node->pos[1] += offset[1];
    }

    // Parameters, favourites and bounds overrides.
    for (size_t r = 1; r < node_recs.size(); ++r) {
        graph::Node* node = node_table[r];
        if (!node) continue;
        const Node rec = node_recs[r];
        auto type_traits = registry->node_traits.find(node->info->type);
        const std::string_view type_name =
            type_traits == registry->node_traits.end() ? std::string_view{} : std::string_view(type_traits->second.name);
        auto indices = records<u32>(reader, rec.parameters);
        std::vector<std::pair<i64, Parameter_Value>> values;
        for (size_t i = 0; i < indices.size(); ++i) {
            const u32 p = indices[i];
            if (p == 0 || p >= parameter_recs.size()) {
                note_read_loss("node " + std::to_string(r) + " names parameter record " + std::to_string(p) + " of " +
                               std::to_string(parameter_recs.size()));
                continue;
            }
            const Parameter prec = parameter_recs[p];
            const std::string_view stored = reader_string(reader, prec.name);
            if (prec.node != r) {
                log_error("serialization: unable to match parameter to node %.*s", int(stored.size()), stored.data());
                note_skipped_record("parameter record " + std::to_string(p) + " belongs to another node");
                continue;
            }
            const std::string name = translate_parameter_name(type_name, stored);
            auto found = node->info->parameter_name_map.find(name);
            if (found == node->info->parameter_name_map.end()) {
                log_error("serialization: unable to find parameter %s", name.c_str());
                note_skipped_record("node " + std::to_string(r) + " has no parameter " + name);
                continue;
            }
            const i64 id = found->second;
            parameter_table[p] = {id, true};
            if (prec.override_ == Parameter_Override::Pin && !node->parameter_pins.count(id))
                graph::add_parameter_pin(node, id);
            values.push_back({id, prec.value});
        }
        node->parameter_favorites.clear();
        auto favorites = records<u32>(reader, rec.favorites);
        for (size_t i = 0; i < favorites.size(); ++i) {
            const u32 p = favorites[i];
            if (p < parameter_table.size() && parameter_table[p].found) node->parameter_favorites[parameter_table[p].id] = true;
        }
        node->parameter_bounds_overrides.clear();
        auto overrides = records<Bounds_Override>(reader, rec.bounds_overrides);
        for (size_t i = 0; i < overrides.size(); ++i) {
            const Bounds_Override o = overrides[i];
            if (o.parameter >= parameter_table.size() || !parameter_table[o.parameter].found) continue;
            if (!std::isfinite(o.bounds[0]) || !std::isfinite(o.bounds[1])) continue;
            node->parameter_bounds_overrides[parameter_table[o.parameter].id] = {o.bounds[0], o.bounds[1]};
        }
        for (const auto& [id, value] : values) apply_parameter_value(reader, node, id, value);
        // The file may hold values the kind cannot work with (counts of zero,
        // sizes that do not match its data): the kind repairs them now.
        if (nodes::validate_node_values) nodes::validate_node_values(node);
    }

    // Automations.
    for (size_t a = 1; a < automation_recs.size(); ++a) {
        const Automation rec = automation_recs[a];
        graph::Node* node = nullptr;
        if (rec.parameter > 0 && rec.parameter < parameter_recs.size()) {
            const u32 owner = parameter_recs[rec.parameter].node;
            if (owner < node_table.size()) node = node_table[owner];
        }
        if (!node) {
            log_error("serialization: missing node");
            note_skipped_record("automation " + std::to_string(a) + " belongs to no node");
            continue;
        }
        std::vector<graph::Metadata_Entry> meta = read_metadata_list(reader, rec.metadata);
        std::array<i64, 4> loops{};
        std::array<bool, 4> visible{};
        bool disabled = false;
        for (const graph::Metadata_Entry& e : meta) {
            if (e.key == "lane_loop_modes") loops = e.value.index() == 8 ? std::get<8>(e.value) : std::array<i64, 4>{};
            else if (e.key == "visible_lanes") visible = e.value.index() == 4 ? std::get<4>(e.value) : std::array<bool, 4>{};
            else if (e.key == "disabled") disabled = e.value.index() == 1 && std::get<1>(e.value);
        }
        graph::Automation automation;
        for (size_t l = 0; l < 4; ++l) {
            auto keys = records<Key>(reader, rec.lanes[l].keys);
            for (size_t k = 0; k < keys.size(); ++k) curve::append_key(automation.lanes[l].keys, convert_key(keys[k]));
            automation.lanes[l].visible = visible[l];
            const u8 mode = u8(loops[l] & 0xff);
            automation.lanes[l].loop_mode = mode <= 2 ? curve::Key_Loop_Mode(mode) : curve::Key_Loop_Mode::None;
        }
        automation.disabled = disabled;
        automation.ignored = false;
        const Parameter_Slot slot = parameter_table[rec.parameter];
        if (!slot.found) {
            graph::delete_automation(&automation);
            note_skipped_record("automation " + std::to_string(a) + " belongs to no parameter");
            continue;
        }
        auto existing = node->parameter_automation.find(slot.id);
        if (existing != node->parameter_automation.end()) {
            graph::delete_automation(&existing->second);
            existing->second = std::move(automation);
        } else {
            node->parameter_automation.emplace(slot.id, std::move(automation));
        }
    }

    for (graph::Node* node : node_table)
        if (node && node->vtable && node->vtable->update) node->vtable->update(node);

    // Links by pin labels.
    for (size_t l = 1; l < link_recs.size(); ++l) {
        const Link rec = link_recs[l];
        graph::Node* from = rec.from_node < node_table.size() ? node_table[rec.from_node] : nullptr;
        graph::Node* to = rec.to_node < node_table.size() ? node_table[rec.to_node] : nullptr;
        if (!from || !to) {
            note_skipped_record("link " + std::to_string(l) + " joins a node the file does not hold");
            continue;
        }
        const std::string_view from_name = reader_string(reader, rec.from_name);
        const std::string_view to_name = reader_string(reader, rec.to_name);
        graph::Output_Pin* out = nullptr;
        if (nodes::find_output_pin_for_link) {
            i64 position = -1;
            for (const graph::Metadata_Entry& e : read_metadata_list(reader, rec.metadata))
                if (e.key == LINK_FROM_POSITION_KEY && e.value.index() == 5) position = std::get<5>(e.value);
            out = nodes::find_output_pin_for_link(from, from_name, position);
        } else {
            for (graph::Output_Pin* p : from->outputs)
                if (p->base.info && p->base.info->label == from_name) {
                    out = p;
                    break;
                }
        }
        graph::Input_Pin* in = nullptr;
        for (graph::Input_Pin* p : to->inputs)
            if (p->base.info && p->base.info->label == to_name) {
                in = p;
                break;
            }
        if (out && in) graph::link_pin(out, in);
        else
            note_skipped_record("link " + std::to_string(l) + " names a pin its node does not have");
    }

    // Groups.
    for (size_t g = 1; g < group_recs.size(); ++g) {
        const Group rec = group_recs[g];
        graph::Group* group = graph::add_group(graph);
        group->comment = std::string(reader_string(reader, rec.comment));
        group->pos = {finite_or(rec.pos[0], 0) + offset[0], finite_or(rec.pos[1], 0) + offset[1]};
        group->size = {finite_or(rec.size[0], 0), finite_or(rec.size[1], 0)};
        group->color_idx = i64(rec.color_idx);
    }

    read_notes(reader, graph, offset);

    for (graph::Node* node : node_table)
        if (node) graph::fit_exposed_parameter_bounds(node);

    if (out) *out = graph;
    if (message) *message = unknown;
    return Reader_Error::None;
}

Appended reader_append_nodes_to_graph_context(graph::Context* destination, graph::Context* source) {
    Appended moved{source->nodes, source->groups, source->notes};
    for (graph::Node* node : moved.nodes) graph::randomize_node_ids(node);
    for (graph::Node* node : moved.nodes) graph::add_node_without_selecting(destination, node);
    destination->groups.insert(destination->groups.end(), moved.groups.begin(), moved.groups.end());
    destination->notes.insert(destination->notes.end(), moved.notes.begin(), moved.notes.end());
    destination->top_z_index = std::max(destination->top_z_index, source->top_z_index);
    source->nodes.clear();
    source->groups.clear();
    source->notes.clear();
    graph::delete_context(source, false);
    return moved;
}

bool paste_from_bytes(graph::Context* destination, std::span<const u8> bytes, std::array<f64, 2> position,
                      Appended* pasted) {
    Reader reader;
    if (reader_init_from_bytes(reader, bytes) != Reader_Error::None) return false;
    graph::Context* read = nullptr;
    if (reader_to_graph_context(reader, destination->registry, position, nullptr, &read) != Reader_Error::None || !read)
        return false;
    Appended moved = reader_append_nodes_to_graph_context(destination, read);
    if (pasted) *pasted = std::move(moved);
    return true;
}

}  // namespace serialize
