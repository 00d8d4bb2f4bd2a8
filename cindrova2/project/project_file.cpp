// Project files: the graph buffer plus the project's metadata entries
// (version, settings, default camera, chosen camera and Render node,
// variation export settings), tags and preview; loading, with the
// conversions of files from older versions.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "base/log.h"
#include "base/panic.h"
#include "cindrova2/project/project.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "kio/kio.h"
#include "kse/kse.h"

namespace cindrova2 {

using serialize::Value_Tag;
using serialize::Writer;

namespace {

void set_payload(Project_Entry& e, const void* data, size_t n, Value_Tag kind) {
    std::memcpy(e.payload, data, std::min<size_t>(n, 32));
    e.kind = u64(kind);
}

Project_Entry text_entry(Writer& w, std::string key, std::string_view text) {
    Project_Entry e;
    e.key = std::move(key);
    const serialize::String s = serialize::write_string(w, text);
    set_payload(e, &s, 8, Value_Tag::String);
    return e;
}

template <class T> Project_Entry plain_entry(std::string key, const T& value, Value_Tag kind) {
    Project_Entry e;
    e.key = std::move(key);
    set_payload(e, &value, sizeof value, kind);
    return e;
}

// The entry kind of a plain field (Bool to Float4: one to four components),
// or None for other types.
Value_Tag plain_kind(graph::Type_Id t, size_t* component_size) {
    t = base::unwrap_named(t);
    i64 n = 1;
    graph::Type_Id e = t;
    if (t->kind == base::Type_Kind::Array) {
        n = t->count;
        e = base::unwrap_named(t->elem);
        if (n < 2 || n > 4) return Value_Tag::None;
    }
    if (e->kind == base::Type_Kind::Bool) {
        *component_size = 1;
        return Value_Tag(u64(Value_Tag::Bool) + u64(n - 1));
    }
    if (e->kind == base::Type_Kind::Int && e->size == 8 && e->is_signed) {
        *component_size = 8;
        return Value_Tag(u64(Value_Tag::Int) + u64(n - 1));
    }
    if (e->kind == base::Type_Kind::Float && e->size == 8) {
        *component_size = 8;
        return Value_Tag(u64(Value_Tag::Float) + u64(n - 1));
    }
    return Value_Tag::None;
}

void write_variation_block(Writer& w, std::vector<Project_Entry>& entries) {
    const Variation_Export_Config& c = app().variation;
    kse::Writer k = kse::make_writer(&base::temp_arena());
    kse::begin_object(k);
    kse::write_string(k, "total_variations");
    kse::write_int(k, c.total_variations);
    kse::write_string(k, "save_project_copies");
    kse::write_bool(k, c.save_project_copies);
    kse::write_string(k, "randomize_first");
    kse::write_bool(k, c.randomize_first);
    kse::write_string(k, "project_copy_directory");
    kse::write_string(k, c.project_copy_directory);
    kse::write_string(k, "project_copy_filename");
    kse::write_string(k, c.project_copy_filename);
    kse::write_string(k, "excluded_nodes");
    kse::begin_array(k);
    for (u64 id : c.excluded_nodes) kse::write_int(k, int64_t(id));
    kse::end_container(k);
    kse::end_container(k);
    const uint32_t at = serialize::append_bytes(w, k.data.data(), k.data.size(), 1);
    serialize::Array a{};
    if (w.state == serialize::Writer_State::Writing) a = serialize::Array{at, uint32_t(k.data.size())};
    Project_Entry e;
    e.key = "variation_export_config";
    set_payload(e, &a, 8, Value_Tag::Bytes);
    entries.push_back(e);
}

}  // namespace

void serialize_project_struct_value(Writer& writer, std::vector<Project_Entry>& entries, base::Any value,
                                    std::string_view prefix) {
    graph::Type_Id type = base::unwrap_named(value.id);
    if (!type || type->kind != base::Type_Kind::Record) return;
    for (const base::Field_Info& f : type->fields) {
        const std::string key = std::string(prefix) + std::string(f.name);
        const void* at = static_cast<const uint8_t*>(value.data) + f.offset;
        graph::Type_Id ft = base::unwrap_named(f.type);
        size_t component = 0;
        if (ft->kind == base::Type_Kind::Record) {
            entries.push_back(Project_Entry{key, {}, 0});
            serialize_project_struct_value(writer, entries, base::Any{const_cast<void*>(at), f.type}, key + ".");
        } else if (ft->kind == base::Type_Kind::String) {
            entries.push_back(text_entry(writer, key, *static_cast<const std::string*>(at)));
        } else if (ft->kind == base::Type_Kind::Enum) {
            int64_t v = 0;
            base::read_integer(at, ft, &v);
            entries.push_back(text_entry(writer, key, base::enum_value_name(ft, v)));
        } else if (const Value_Tag kind = plain_kind(ft, &component); kind != Value_Tag::None) {
            Project_Entry e;
            e.key = key;
            set_payload(e, at, size_t(ft->size), kind);
            entries.push_back(e);
        } else if (ft->kind == base::Type_Kind::Int) {
            int64_t v = 0;
            base::read_integer(at, ft, &v);
            entries.push_back(plain_entry(key, v, Value_Tag::Int));
        } else {
            base::panicf(CINDROVA_HERE, "invalid project serialization type: %.*s: %.*s", int(f.name.size()),
                         f.name.data(), int(ft->name.size()), ft->name.data());
        }
    }
}

void serialize_project(Writer& writer, Project* project, std::string_view recorded_version) {
    log_info("write graph context");
    serialize::write_graph_context(writer, project->graph);

    std::string joined;
    for (size_t i = 0; i < project->tags.size(); ++i) joined += (i ? " " : "") + project->tags[i];
    const serialize::String tags = serialize::write_string(writer, joined);
    if (serialize::Header* h = serialize::writer_header(writer)) h->tags = tags;

    std::vector<Project_Entry> entries;
    entries.reserve(64);
    log_info("write metadata");
    const std::string version = recorded_version.empty() ? version_text() : std::string(recorded_version);
    entries.push_back(text_entry(writer, "cindrova_version", version));
    log_info("write project settings");
    serialize_project_struct_value(writer, entries, base::Any{&project->settings, base::type_of<Project_Settings>()},
                                   "project.");

    const std::string cam = "default-camera.";
    if (graph::Node* c = project->default_camera) {
        std::array<f64, 3> position{};
        for (size_t i = 0; i < 3; ++i) get_node_f64(c, "exposed.position." + std::to_string(i), &position[i]);
        entries.push_back(plain_entry(cam + "position", position, Value_Tag::Float3));
        for (const char* name : {"yaw", "pitch", "roll", "field_of_view", "orthographic_width"}) {
            f64 v = 0;
            get_node_f64(c, std::string("exposed.") + name, &v);
            entries.push_back(plain_entry(cam + name, v, Value_Tag::Float));
        }
        f64 distance = 0;
        get_node_f64(c, "distance", &distance);
        entries.push_back(plain_entry(cam + "distance", distance, Value_Tag::Float));
        entries.push_back(plain_entry(cam + "id", int64_t(c->id), Value_Tag::Int));
    }
    entries.push_back(plain_entry(cam + "current_camera_id", int64_t(project->current_camera_id), Value_Tag::Int));
    entries.push_back(plain_entry("current_render_node_id", int64_t(project->current_render_node_id), Value_Tag::Int));
    entries.push_back(plain_entry("post_parameter_randomization", true, Value_Tag::Bool));
    write_variation_block(writer, entries);

    const uint32_t block = serialize::append_bytes(writer, nullptr, sizeof(serialize::Metadata_Record) * entries.size(), 8);
    const bool fits = writer.state == serialize::Writer_State::Writing &&
                      u64(block) + sizeof(serialize::Metadata_Record) * entries.size() <= writer.data.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        serialize::Metadata_Record r{};
        r.key = serialize::write_string(writer, entries[i].key);
        std::memcpy(r.payload, entries[i].payload, 32);
        r.tag = entries[i].kind;
        if (fits) std::memcpy(writer.data.data() + block + sizeof r * i, &r, sizeof r);
    }
    if (serialize::Header* h = serialize::writer_header(writer))
        h->metadata = serialize::Array{block, uint32_t(entries.size())};

    // The preview: the thumbnail holds its encoded image (an imported file's
    // is encoded once, in the first pass), so both passes write the very
    // same bytes.
    if (Thumbnail* t = project->thumbnail.get(); t && !thumbnail_image_to_store(t).empty()) {
        const uint32_t image = serialize::append_bytes(writer, t->image.data(), t->image.size(), 1);
        serialize::Preview p{};
        p.version = 1;
        p.frame_count = uint32_t(std::clamp<i64>(t->frame_count, 0, UINT32_MAX));
        p.frame_rate = t->frame_rate;
        p.columns = uint32_t(std::clamp<i64>(t->columns, 0, UINT32_MAX));
        p.rows = uint32_t(std::clamp<i64>(t->rows, 0, UINT32_MAX));
        if (writer.state == serialize::Writer_State::Writing) p.image = serialize::Array{image, uint32_t(t->image.size())};
        p.flags = t->animated ? 1 : 0;
        const uint32_t rec = serialize::append_bytes(writer, &p, sizeof p, 8);
        if (serialize::Header* h = serialize::writer_header(writer)) h->preview = serialize::Array{rec, 1};
    }
    project->version = version_text();
}

namespace {
using Clock = std::chrono::steady_clock;
f64 ms_between(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<f64, std::milli>(b - a).count(); }
}  // namespace

serialize::Bytes project_to_bytes(Project* project, std::string_view recorded_version, uint32_t header_size) {
    Writer writer(base::context_allocator());
    writer.header_size = header_size;
    serialize::writer_prepare(writer);
    serialize_project(writer, project, recorded_version);
    serialize::writer_start_writing(writer, base::context_allocator());
    serialize_project(writer, project, recorded_version);
    const bool agree = serialize::writer_finish(writer);
    serialize::writer_destroy_cache(writer);
    if (!agree) return serialize::Bytes(base::context_allocator());
    return std::move(writer.data);
}

bool dump_project(Project* project, std::string_view path, bool owner_only) {
    log_info("dump project");
    const auto t0 = Clock::now();
    Writer writer(base::context_allocator());
    serialize::writer_prepare(writer);
    serialize_project(writer, project);
    const auto t1 = Clock::now();
    serialize::writer_start_writing(writer, base::context_allocator());
    serialize_project(writer, project);
    // The file is written only when the writing pass stored exactly what was
    // counted; a disagreement would leave references pointing past their data.
    const bool agree = serialize::writer_finish(writer);
    const auto t2 = Clock::now();
    bool ok = false;
    if (agree) {
        ok = owner_only ? kio::write_owner_only_file(app().kio, path, writer.data.data(), writer.data.size())
                        : kio::write_entire_file(app().kio, path, writer.data.data(), writer.data.size());
    } else {
        log_error("dump project: the two writer passes disagree; \"%.*s\" is left unchanged", int(path.size()), path.data());
    }
    writer.data = serialize::Bytes(base::context_allocator());
    serialize::writer_destroy_cache(writer);
    const auto t3 = Clock::now();
    log_info("time to save project: serialization (%.3f ms + %.3f ms); write file %.3f ms", ms_between(t0, t1),
             ms_between(t1, t2), ms_between(t2, t3));
    return ok;
}

// ---------------------------------------------------------------------------
// Loading

bool version_less(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return uint8_t(a[i]) < uint8_t(b[i]);
    return a.size() < b.size();
}

void assign_value(const serialize::Reader& reader, std::span<const serialize::Metadata_Record> entries, base::Any target,
                  std::string_view prefix) {
    graph::Type_Id type = base::unwrap_named(target.id);
    if (!type || type->kind != base::Type_Kind::Record || entries.empty()) return;
    for (const serialize::Metadata_Record& r : entries) {
        const std::string_view key = serialize::reader_string(reader, r.key);
        if (key.size() < prefix.size() || key.substr(0, prefix.size()) != prefix) continue;
        const base::Field_Info* field = base::find_field(type, key.substr(prefix.size()));
        if (!field) continue;
        uint8_t* at = static_cast<uint8_t*>(target.data) + field->offset;
        graph::Type_Id ft = base::unwrap_named(field->type);
        size_t component = 0;
        if (ft->kind == base::Type_Kind::Record) {
            assign_value(reader, entries, base::Any{at, field->type}, std::string(key) + ".");
        } else if (r.tag == u64(Value_Tag::String) &&
                   (ft->kind == base::Type_Kind::String || ft->kind == base::Type_Kind::Enum)) {
            serialize::String s;
            std::memcpy(&s, r.payload, 8);
            const std::string_view text = serialize::reader_string(reader, s);
            if (ft->kind == base::Type_Kind::String) {
                *reinterpret_cast<std::string*>(at) = std::string(text);
            } else {
                int64_t v = 0;
                if (base::enum_value_from_name(ft, text, &v)) base::write_integer(at, ft, v);
            }
        } else if (const Value_Tag kind = plain_kind(ft, &component); kind != Value_Tag::None && u64(kind) == r.tag) {
            if (component == 1) {
                // Booleans are normalised: any other byte would not be a valid bool.
                for (i64 i = 0; i < ft->size; ++i) reinterpret_cast<bool*>(at)[i] = r.payload[i] != 0;
            } else if (kind >= Value_Tag::Float) {
                // Non-finite numbers from a file keep the field's value.
                for (i64 i = 0; i < ft->size / 8; ++i) {
                    f64 v;
                    std::memcpy(&v, r.payload + 8 * i, 8);
                    if (std::isfinite(v)) std::memcpy(at + 8 * i, &v, 8);
                }
            } else {
                std::memcpy(at, r.payload, size_t(ft->size));
            }
        }
    }
}

namespace {

void read_variation_block(std::span<const uint8_t> bytes) {
    Variation_Export_Config& c = app().variation;
    kse::Reader r = kse::make_reader(bytes);
    if (!kse::read_value(r).is(kse::Value_Kind::Object)) return;
    for (;;) {
        kse::Value key = kse::read_value(r);
        if (!key.is(kse::Value_Kind::String)) return;   // End, or a broken block
        kse::Value v = kse::read_value(r);
        if (v.is_error()) return;
        const std::string_view k = key.as_string();
        if (k == "total_variations" && v.is(kse::Value_Kind::Int)) c.total_variations = v.ints[0];
        else if (k == "save_project_copies" && v.is(kse::Value_Kind::Bool)) c.save_project_copies = v.as_bool();
        else if (k == "randomize_first" && v.is(kse::Value_Kind::Bool)) c.randomize_first = v.as_bool();
        else if (k == "project_copy_directory" && v.is(kse::Value_Kind::String)) c.project_copy_directory = v.as_string();
        else if (k == "project_copy_filename" && v.is(kse::Value_Kind::String)) c.project_copy_filename = v.as_string();
        else if (k == "excluded_nodes" && v.is(kse::Value_Kind::Array)) {
            c.excluded_nodes.clear();
            const int64_t level = r.level;
            for (;;) {
                kse::Value id = kse::read_value(r);
                if (id.is_end()) break;
                if (!id.is(kse::Value_Kind::Int)) {
                    if (!kse::skip_to_level(r, level - 1)) return;
                    break;
                }
                if (std::find(c.excluded_nodes.begin(), c.excluded_nodes.end(), u64(id.ints[0])) == c.excluded_nodes.end())
                    c.excluded_nodes.push_back(u64(id.ints[0]));
            }
        } else if (v.is(kse::Value_Kind::Object) || v.is(kse::Value_Kind::Array)) {
            if (!kse::skip_to_level(r, r.level - 1)) return;
        }
    }
}

bool is_seed_label(std::string_view label) {
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (size_t at = lower.find("seed"); at != std::string::npos; at = lower.find("seed", at + 1)) {
        const bool before = at == 0 || !letter(lower[at - 1]);
        const bool after = at + 4 == lower.size() || !letter(lower[at + 4]);
        if (before && after) return true;
    }
    return false;
}

void convert_older_than_1_1_0(Project* project) {
    for (graph::Node* n : project->graph->nodes) {
        if (graph::node_is_kind(n, "Node_Collider")) {
            bool active = false, collisions = false;
            if (get_node_bool(n, "collider_active", &active) && get_node_bool(n, "do_collisions", &collisions) && active &&
                !collisions)
                set_node_bool(n, "collider_active", false);
            set_node_f64(n, "velocity_transfer", 100);
        } else if (graph::node_is_kind(n, "Node_Simulation")) {
            bool adv = false;
            get_node_bool(n, "adv_mode", &adv);
            if (!adv) {
                f64 flame = 0, dissipation = 0;
                if (get_node_f64(n, "master_flame", &flame))
                    set_node_f64(n, "adv_parameters.temperature_cooling", flame * -0.01 * 45 + 50);
                if (get_node_f64(n, "master_smoke_dissipation", &dissipation))
                    set_node_f64(n, "adv_parameters.smoke_dissipation_rate", dissipation * 0.95);
            }
            set_node_f64(n, "projection_controls.sor_iterations", 1);
            for (const char* k : {"projection_controls.smooth_omega", "projection_controls.solve_omega",
                                  "projection_controls.sor_omega"})
                set_node_f64(n, k, 100);
            f64 voxel = 0;
            // A zero (or unreadable) voxel size would divide the offsets into infinities.
            if (get_node_f64(n, "voxel_size", &voxel) && std::isfinite(voxel) && voxel != 0) {
                for (int c = 0; c < 3; ++c) {
                    const std::string key = "advection_offset." + std::to_string(c);
                    f64 v = 0;
                    if (get_node_f64(n, key, &v)) set_node_f64(n, key, v / (voxel * 60));
                }
            }
        }
    }
}

void randomize_old_seeds(Project* project) {
    for (graph::Node* n : project->graph->nodes) {
        const i64 count = n->info ? n->info->parameter_count : 0;
        for (i64 i = 0; i < count; ++i) {
            if (!is_seed_label(graph::get_parameter_label(n, i))) continue;
            if (graph::get_parameter_override(n, i) != graph::Parameter_Override::None) continue;
            graph::add_parameter_randomization(n, i);
        }
    }
}

// The keys of the last file read on this thread that a later version wrote
// and this one does not know.
thread_local std::vector<std::string> t_later_version_keys;

// Digits and dots, as every version writes its own ("1.2.5").
bool is_version_text(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' ? text[i - 1] == '.' : (c < '0' || c > '9')) return false;
    }
    return true;
}

// The metadata keys this version writes and the kind of value each holds
// (records of settings hold none), as serialize_project writes them.
void add_expected_keys(std::map<std::string, u64, std::less<>>& keys, graph::Type_Id type, const std::string& prefix) {
    type = base::unwrap_named(type);
    if (!type || type->kind != base::Type_Kind::Record) return;
    for (const base::Field_Info& f : type->fields) {
        const std::string key = prefix + std::string(f.name);
        graph::Type_Id ft = base::unwrap_named(f.type);
        size_t component = 0;
        if (ft->kind == base::Type_Kind::Record) {
            keys[key] = u64(Value_Tag::None);
            add_expected_keys(keys, f.type, key + ".");
        } else if (ft->kind == base::Type_Kind::String || ft->kind == base::Type_Kind::Enum) {
            keys[key] = u64(Value_Tag::String);
        } else if (const Value_Tag kind = plain_kind(ft, &component); kind != Value_Tag::None) {
            keys[key] = u64(kind);
        } else {
            keys[key] = u64(Value_Tag::Int);
        }
    }
}

const std::map<std::string, u64, std::less<>>& expected_metadata_keys() {
    static const std::map<std::string, u64, std::less<>> keys = [] {
        std::map<std::string, u64, std::less<>> k;
        k["cindrova_version"] = u64(Value_Tag::String);
        add_expected_keys(k, base::type_of<Project_Settings>(), "project.");
        for (const char* name : {"yaw", "pitch", "roll", "field_of_view", "orthographic_width", "distance"})
            k[std::string("default-camera.") + name] = u64(Value_Tag::Float);
        k["default-camera.position"] = u64(Value_Tag::Float3);
        k["default-camera.id"] = u64(Value_Tag::Int);
        k["default-camera.current_camera_id"] = u64(Value_Tag::Int);
        k["current_render_node_id"] = u64(Value_Tag::Int);
        k["post_parameter_randomization"] = u64(Value_Tag::Bool);
        k["variation_export_config"] = u64(Value_Tag::Bytes);
        return k;
    }();
    return keys;
}

// Records that no writer makes: the array is not where the header says, or
// the records were overwritten (a key that names nothing, a value of another
// kind than its key holds, a text outside the file). Their entries would be
// passed over, and the settings they hold reset without a word.
// Older files hold settings since given up or changed in kind, and a file
// that names no version is an old one: their unknown entries are passed
// over. What still shows is what only damage makes: a key repeated (one
// record's key overwritten with another's), a version record whose key no
// longer reads "cindrova_version", and in a file of this very version a key
// or kind this version does not write. A later version may hold keys this
// one does not know; they are noted so that no conversion drops them.
// Answers whether the version record itself looks damaged: the file's values
// are then kept as they stand rather than converted as an old version's.
bool note_damaged_metadata(const serialize::Reader& reader, std::span<const serialize::Metadata_Record> entries) {
    bool version_damaged = false;
    t_later_version_keys.clear();
    std::string version;
    bool has_version = false;
    auto text_of = [&](const serialize::Metadata_Record& r) {
        serialize::String s;
        std::memcpy(&s, r.payload, 8);
        return serialize::reader_string(reader, s);
    };
    for (const serialize::Metadata_Record& r : entries)
        if (serialize::reader_string(reader, r.key) == "cindrova_version" && r.tag == u64(Value_Tag::String)) {
            version = std::string(text_of(r));
            has_version = true;
        }
    const bool later_version = !version.empty() && version_less(version_text(), version);
    const bool this_version = has_version && version == version_text();
    const auto& expected = expected_metadata_keys();
    // Where each key was first seen: a key overwritten with another record's
    // key would leave one setting at its default and give the other two values.
    std::map<std::string_view, size_t> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const serialize::Metadata_Record& r = entries[i];
        const std::string_view key = serialize::reader_string(reader, r.key);
        const std::string where = "project metadata record " + std::to_string(i);
        if (r.key.length == 0 || key.empty() || r.tag > u64(Value_Tag::Bytes)) {
            serialize::note_read_loss(where + " is damaged");
            continue;
        }
        if (const auto [first, added] = seen.emplace(key, i); !added) {
            serialize::note_read_loss(where + " (\"" + std::string(key) + "\") repeats the key of record " +
                                      std::to_string(first->second));
            continue;
        }
        const auto known = expected.find(key);
        if (known == expected.end()) {
            if (!has_version && r.tag == u64(Value_Tag::String) && is_version_text(text_of(r))) {
                // A version text under another key: the file's version record,
                // its key damaged. Read as version-less, its settings would be
                // rewritten as an old version's.
                version_damaged = true;
                serialize::note_read_loss(where + " (\"" + std::string(key) +
                                          "\") names nothing a project has, and the file names no version");
            } else if (this_version) {
                serialize::note_read_loss(where + " (\"" + std::string(key) + "\") names nothing a project has");
            } else if (later_version) {
                t_later_version_keys.emplace_back(key);
            }
            continue;
        }
        if (key == "cindrova_version" && r.tag == u64(Value_Tag::String) && !is_version_text(version)) {
            serialize::note_read_loss(where + " (\"cindrova_version\") holds no version");
            version_damaged = true;
            continue;
        }
        if (known->second != r.tag) {
            // An older version may have stored the setting in another kind.
            if (!this_version && !later_version) continue;
            serialize::note_read_loss(where + " (\"" + std::string(key) +
                                      "\") holds a value of another kind than its key");
            continue;
        }
        if (r.tag == u64(Value_Tag::String) || r.tag == u64(Value_Tag::Bytes)) {
            serialize::String s;
            std::memcpy(&s, r.payload, 8);
            if (s.length != 0 && serialize::reader_bytes(reader, serialize::Array{s.offset, s.length}).empty())
                serialize::note_read_loss(where + " (\"" + std::string(key) + "\") holds a value outside the file");
        }
    }
    return version_damaged;
}

}  // namespace

const std::vector<std::string>& later_version_keys() { return t_later_version_keys; }

serialize::Reader_Error load_project_internal(const serialize::Reader& reader, std::string* issues, Project** out) {
    *out = nullptr;
    log_info("load project");
    variation_reset_config(app().variation);
    graph::Context* graph = nullptr;
    std::string message;
    const serialize::Reader_Error e = serialize::reader_to_graph_context(reader, app().registry, {0, 0}, &message, &graph);
    if (e != serialize::Reader_Error::None || !graph) return e == serialize::Reader_Error::None ? serialize::Reader_Error::Short_Read : e;
    if (issues) *issues = message;
    Project* p = new_project_with_graph(graph);

    std::span<const serialize::Metadata_Record> entries;
    std::vector<serialize::Metadata_Record> copied;
    const serialize::Array m = reader.header.metadata;
    if (m.length && serialize::reader_range_ok(reader, m.offset, m.length, sizeof(serialize::Metadata_Record))) {
        copied.resize(m.length);
        std::memcpy(copied.data(), reader.base + m.offset, sizeof(serialize::Metadata_Record) * m.length);
        entries = copied;
    } else if (m.length) {
        // The settings, the default camera and the version would all be
        // lost without a word; a save would then write the loss for good.
        serialize::note_read_loss("the project's metadata array of " + std::to_string(m.length) + " records at " +
                                  std::to_string(m.offset) + " lies outside the file");
    } else {
        // Every project file holds its version there at least: an empty
        // array is one emptied, and its settings would all read as defaults.
        serialize::note_read_loss(
            "the project's metadata array is empty: its settings, default camera and version "
            "are missing");
    }
    const bool version_damaged = note_damaged_metadata(reader, entries);
    assign_value(reader, entries, base::Any{&p->settings, base::type_of<Project_Settings>()}, "project.");

    const std::string_view tags = serialize::reader_string(reader, reader.header.tags);
    if (!tags.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t space = tags.find(' ', start);
            p->tags.emplace_back(tags.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
            if (space == std::string_view::npos) break;
            start = space + 1;
        }
    }

    p->version.clear();
    bool knows_randomization = false;
    u64 camera_id = 0, current_camera = 0;
    for (const serialize::Metadata_Record& r : entries) {
        const std::string_view key = serialize::reader_string(reader, r.key);
        auto payload_string = [&] {
            serialize::String s;
            std::memcpy(&s, r.payload, 8);
            return s;
        };
        if (key == "cindrova_version" && r.tag == u64(Value_Tag::String)) {
            p->version = std::string(serialize::reader_string(reader, payload_string()));
        } else if (key == "current_render_node_id" && r.tag == u64(Value_Tag::Int)) {
            std::memcpy(&p->current_render_node_id, r.payload, 8);
        } else if (key == "variation_export_config" && r.tag == u64(Value_Tag::Bytes)) {
            read_variation_block(serialize::reader_bytes(reader, payload_string()));
        } else if (key == "post_parameter_randomization") {
            knows_randomization = true;
        } else if (key.substr(0, 15) == "default-camera.") {
            const std::string_view name = key.substr(15);
            graph::Node* c = p->default_camera;
            f64 v[3];
            std::memcpy(v, r.payload, 24);
            if (name == "position" && r.tag == u64(Value_Tag::Float3) && c) {
                for (int i = 0; i < 3; ++i)
                    if (std::isfinite(v[i])) set_node_f64(c, "exposed.position." + std::to_string(i), v[i]);
            } else if ((name == "yaw" || name == "pitch" || name == "roll" || name == "field_of_view" ||
                        name == "orthographic_width") && r.tag == u64(Value_Tag::Float) && c) {
                if (std::isfinite(v[0])) set_node_f64(c, "exposed." + std::string(name), v[0]);
            } else if (name == "distance" && r.tag == u64(Value_Tag::Float) && c) {
                if (std::isfinite(v[0])) set_node_f64(c, "distance", v[0]);
            } else if (name == "id" && r.tag == u64(Value_Tag::Int)) {
                std::memcpy(&camera_id, r.payload, 8);
            } else if (name == "current_camera_id" && r.tag == u64(Value_Tag::Int)) {
                std::memcpy(&current_camera, r.payload, 8);
            }
        }
    }
    if (p->default_camera) {
        if (camera_id) p->default_camera->id = camera_id;
        if (p->default_camera->vtable && p->default_camera->vtable->update) p->default_camera->vtable->update(p->default_camera);
    }
    if (current_camera) p->current_camera_id = current_camera;

    const serialize::Array pv = reader.header.preview;
    if (pv.length && serialize::reader_range_ok(reader, pv.offset, 1, sizeof(serialize::Preview))) {
        serialize::Preview rec;
        std::memcpy(&rec, reader.base + pv.offset, sizeof rec);
        std::unique_ptr<Thumbnail> t = load_thumbnail_custom(serialize::reader_bytes(reader, rec.image));
        // A grid of no columns or rows would divide by zero where cells are placed.
        t->columns = std::max<i64>(1, rec.columns);
        t->rows = std::max<i64>(1, rec.rows);
        t->frame_count = rec.frame_count;
        t->frame_rate = std::isfinite(rec.frame_rate) && rec.frame_rate > 0 ? rec.frame_rate : 60;
        t->animated = rec.flags & 1;
        p->thumbnail = std::move(t);
    }

    // A file of this very version names only node types, parameters and pins
    // this version has: a record skipped for what it names is a damaged one.
    if (!version_damaged && !p->version.empty() && p->version == version_text())
        for (const std::string& skipped : serialize::skipped_records()) serialize::note_read_loss(skipped);
    if (version_damaged)
        p->version.clear();  // written anew as this version's on a save
    else if (version_less(p->version, "1.1.0"))
        convert_older_than_1_1_0(p);
    if (!knows_randomization) randomize_old_seeds(p);

    undo::clear(p->undo);
    undo::commit(p->undo, p->graph);
    p->saved_version = undo::state_id(p->undo);
    *out = p;
    return serialize::Reader_Error::None;
}

namespace {

// Why the last load of this thread could not read its file.
thread_local std::string last_path_failure;

}  // namespace

std::string load_error_text(serialize::Reader_Error e) {
    std::string text = serialize::reader_error_name(e);
    if ((e == serialize::Reader_Error::Invalid_Path || e == serialize::Reader_Error::Invalid_Data) &&
        !last_path_failure.empty())
        text += " (" + last_path_failure + ")";
    return text;
}

namespace {

// A project file records its own size in 32 bits: no writer makes a larger
// one, and reading one whole could take more memory than the machine has.
constexpr uint64_t PROJECT_FILE_BOUND = 0xFFFFFFFFull;
// The most the application reads of one file (as the network mount and the
// zip archives take): a header that gives its file more is refused unread.
constexpr uint64_t PROJECT_READ_BUDGET = 1ull << 30;
// The bytes of the file are read this many at a time.
constexpr uint64_t PROJECT_READ_PIECE = 16ull << 20;
// What of the header is judged before the rest is read: the magic, the
// version and the size the file records of itself.
constexpr uint64_t PROJECT_HEAD_SIZE = 28;

// The file's bytes, no more than its header says it holds (what follows them
// is never read), refused before anything is read when it is larger than a
// project file can be, and before its body is read when its first bytes are
// no project file's or give it more than is read of one file. The body comes
// in bounded pieces.
serialize::Reader_Error read_project_bytes(std::string_view path, kio::Bytes* out) {
    kio::Stream_Result s = kio::open_path(app().kio, path, kio::File_Flag::READ);
    if (!s.ok) {
        last_path_failure = kio::last_error_message();
        return serialize::Reader_Error::Invalid_Path;
    }
    auto fail = [&](serialize::Reader_Error e, std::string why) {
        kio::stream_close(s.stream);
        last_path_failure = std::move(why);
        return e;
    };
    const kio::Size_Result size = kio::stream_size(s.stream);
    if (!size.ok) return fail(serialize::Reader_Error::Invalid_Path, kio::last_error_message());
    if (size.size > PROJECT_FILE_BOUND)
        return fail(
            serialize::Reader_Error::Invalid_Data,
            base::format("the file is %llu bytes, larger than the 4 GiB (4294967295 bytes) a project file holds",
                         (unsigned long long)size.size));
    uint64_t wanted = size.size;
    if (size.size >= PROJECT_HEAD_SIZE) {
        uint8_t head[PROJECT_HEAD_SIZE];
        if (!kio::stream_read(s.stream, head, sizeof head))
            return fail(serialize::Reader_Error::Invalid_Path, kio::last_error_message());
        // The reader judges these bytes the same way once they are read; a
        // file they already condemn costs no more than them.
        serialize::Reader judged;
        const serialize::Reader_Error e = serialize::reader_init_from_bytes(judged, {head, sizeof head});
        if (e == serialize::Reader_Error::Invalid_Header) return fail(e, {});
        uint32_t recorded = 0;
        std::memcpy(&recorded, head + 16, 4);
        if (recorded > size.size) return fail(serialize::Reader_Error::Short_Read, {});
        if (recorded > PROJECT_READ_BUDGET)
            return fail(serialize::Reader_Error::Invalid_Data,
                        base::format("its header gives it %llu bytes, more than the 1 GiB (1073741824 bytes) read "
                                     "of one file",
                                     (unsigned long long)recorded));
        wanted = std::max<uint64_t>(recorded, PROJECT_HEAD_SIZE);
    }
    try {
        out->resize(wanted);
    } catch (const std::exception&) {
        return fail(serialize::Reader_Error::Invalid_Path,
                    base::format("no memory for its %llu bytes", (unsigned long long)wanted));
    }
    if (!kio::stream_seek(s.stream, 0, kio::Seek_From::START))
        return fail(serialize::Reader_Error::Invalid_Path, kio::last_error_message());
    for (uint64_t at = 0; at < wanted;) {
        const uint64_t n = std::min(PROJECT_READ_PIECE, wanted - at);
        if (!kio::stream_read(s.stream, out->data() + at, n))
            return fail(serialize::Reader_Error::Invalid_Path, kio::last_error_message());
        at += n;
    }
    kio::stream_close(s.stream);
    return serialize::Reader_Error::None;
}

}  // namespace

serialize::Reader_Error load_project_from_file(std::string_view path, std::string* issues, Project** out) {
    *out = nullptr;
    last_path_failure.clear();
    kio::clear_last_error();
    kio::Bytes_Result file{kio::Bytes(base::context_allocator()), false};
    if (const serialize::Reader_Error e = read_project_bytes(path, &file.data); e != serialize::Reader_Error::None)
        return e;
    serialize::Reader reader;
    const serialize::Reader_Error e = serialize::reader_init_from_bytes(reader, file.data);
    if (e != serialize::Reader_Error::None) return e;
    const serialize::Reader_Error loaded = load_project_internal(reader, issues, out);
    // A project read in part differs from its file: a save is asked for
    // before it is closed, and the recovery file keeps it.
    if (loaded == serialize::Reader_Error::None && *out && !serialize::read_losses().empty())
        (*out)->saved_version = NEVER_SAVED_VERSION;
    // What the file lost is shown where the project opens, so that the user
    // knows before a save writes the loss.
    if (loaded == serialize::Reader_Error::None && issues) {
        if (const std::vector<std::string>& lost = serialize::read_losses(); !lost.empty()) {
            std::string text = "The project file is damaged; these parts of it could not be read:";
            for (const std::string& l : lost) text += "\n- " + l;
            if (!issues->empty()) *issues += "\n\n";
            *issues += text;
        }
    }
    return loaded;
}

}  // namespace cindrova2
