// The Ogawa archive writer.
#include "kam/abc/ogawa_writer.h"

#include <cstdio>
#include <ctime>
#include <cstring>
#include <new>

#include "kio/kind.h"

namespace alembic {

namespace {

constexpr uint64_t EMPTY_DATA = DATA_BIT;

bool append(Writer* w, const void* bytes, uint64_t n) { return writer_write(w, bytes, n, w->current_offset); }

template <typename T>
bool append_value(Writer* w, T v) {
    return append(w, &v, sizeof(v));
}

template <typename T>
bool patch(Writer* w, uint64_t offset, T v) {
    const uint64_t keep = w->current_offset;
    const bool ok = writer_write(w, &v, sizeof(v), offset);
    if (w->current_offset < keep) w->current_offset = keep;
    return ok;
}

bool pad8(Writer* w) {
    const uint64_t pad = (8 - w->current_offset % 8) % 8;
    return pad == 0 || writer_write(w, nullptr, pad, w->current_offset);
}

std::vector<Writer_Metadata_Entry> copy_metadata(std::span<const Writer_Metadata_Entry> m) {
    return std::vector<Writer_Metadata_Entry>(m.begin(), m.end());
}

uint32_t element_size(const Writer_Property* p) { return pod_size(p->data_type.pod) * p->data_type.extent; }

uint64_t sample_block(Writer* w, std::span<const uint8_t> bytes, bool* ok) {
    if (!writer_begin_section(w) || !writer_write_hash(w, bytes) || !append(w, bytes.data(), bytes.size())) {
        *ok = false;
        return 0;
    }
    return writer_end_section(w, ok);
}

uint64_t dims_block(Writer* w, const Writer_Property* p, uint64_t length, bool* ok) {
    const uint32_t e = element_size(p);
    if (!writer_begin_section(w) || !append_value<uint64_t>(w, e ? length / e : 0)) {
        *ok = false;
        return 0;
    }
    return writer_end_section(w, ok);
}

uint64_t write_compound(Writer* w, const std::vector<Writer_Property*>& props, bool* ok);

uint64_t write_property_group(Writer* w, Writer_Property* p, bool* ok) {
    if (p->type == Property_Type::Compound) return write_compound(w, p->properties, ok);
    const uint64_t h = std::max<uint64_t>(p->next_sample_index, p->samples.size());
    if (h == 0) return p->group_offset;
    const bool array = p->type == Property_Type::Array;
    p->group_offset = writer_add_group(w, int64_t(array ? 2 * h : h));
    if (p->group_offset == 0) {
        *ok = false;
        return 0;
    }
    for (size_t j = 0; j < p->samples.size() && *ok; ++j) {
        const uint64_t v = sample_block(w, p->samples[j], ok);
        *ok = *ok && patch(w, p->group_offset + 8 + 8 * (array ? 2 * j : j), v);
        if (array && *ok) {
            const uint64_t d = dims_block(w, p, p->samples[j].size(), ok);
            *ok = *ok && patch(w, p->group_offset + 16 + 16 * j, d);
        }
    }
    return p->group_offset;
}

uint64_t write_compound(Writer* w, const std::vector<Writer_Property*>& props, bool* ok) {
    const uint64_t group = writer_add_group(w, int64_t(props.size() + 1));
    if (group == 0 || !writer_begin_section(w)) {
        *ok = false;
        return 0;
    }
    for (const Writer_Property* p : props) {
        uint32_t info = uint32_t(p->type) | 8u | (0xFFu << 20);
        if (p->type != Property_Type::Compound)
            info |= (uint32_t(p->data_type.pod) << 4) | (uint32_t(p->data_type.extent) << 12) | 0x100u;
        bool good = append_value(w, info);
        if (good && p->type != Property_Type::Compound) {
            const uint32_t h = uint32_t(std::max<uint64_t>(p->next_sample_index, p->samples.size()));
            good = append_value(w, h) && append_value(w, p->time_sampling_index);
        }
        const std::string meta = metadata_text(p->metadata);
        good = good && append_value(w, uint32_t(p->name.size())) && append(w, p->name.data(), p->name.size()) &&
               append_value(w, uint32_t(meta.size())) && append(w, meta.data(), meta.size());
        if (!good) {
            *ok = false;
            return 0;
        }
    }
    uint64_t headers = writer_end_section(w, ok);
    if (!*ok) return 0;
    if (headers == 0) headers = EMPTY_DATA;
    if (!patch(w, group + 8 + 8 * props.size(), headers)) {
        *ok = false;
        return 0;
    }
    for (size_t i = 0; i < props.size(); ++i) {
        const uint64_t v = write_property_group(w, props[i], ok);
        if (!*ok || !patch(w, group + 8 + 8 * i, v)) {
            *ok = false;
            return 0;
        }
    }
    return group;
}

}  // namespace

std::string metadata_text(std::span<const Writer_Metadata_Entry> entries) {
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ';';
        out += entries[i].key;
        out += '=';
        out += entries[i].value;
    }
    return out;
}

bool writer_write(Writer* w, const void* bytes, uint64_t length, uint64_t offset) {
    if (length == 0) return true;
    if (!w->stream || !kio::stream_ok(w->stream)) return false;
    static const uint8_t ZERO[4096] = {};
    uint64_t done = 0;
    while (done < length) {
        const uint8_t* src = bytes ? static_cast<const uint8_t*>(bytes) + done : ZERO;
        const uint64_t n = bytes ? length - done : std::min<uint64_t>(length - done, sizeof(ZERO));
        kio::Count_Result r = kio::stream_write_at(w->stream, src, n, offset + done);
        if (!r.ok || r.count == 0) {
            w->stream->ok = false;
            return false;
        }
        done += r.count;
    }
    if (offset + length > w->current_offset) w->current_offset = offset + length;
    return true;
}

uint64_t writer_add_group(Writer* w, int64_t n) {
    if (n <= 0 || !pad8(w)) return 0;
    const uint64_t at = w->current_offset;
    if (!append_value<uint64_t>(w, uint64_t(n)) || !writer_write(w, nullptr, uint64_t(n) * 8, w->current_offset)) return 0;
    return at;
}

bool writer_begin_section(Writer* w) {
    if (!pad8(w)) return false;
    w->section_length_offset = w->current_offset;
    if (!append_value<uint64_t>(w, 0)) return false;
    w->section_after_length_offset = w->current_offset;
    return true;
}

uint64_t writer_end_section(Writer* w, bool* ok) {
    const uint64_t length_at = w->section_length_offset, after = w->section_after_length_offset;
    w->section_length_offset = w->section_after_length_offset = 0;
    if (w->current_offset == after) {
        w->current_offset = length_at;
        return 0;
    }
    if (!patch<uint64_t>(w, length_at, w->current_offset - after)) {
        *ok = false;
        return 0;
    }
    return length_at | DATA_BIT;
}

uint64_t writer_add_int_data(Writer* w, int32_t value, bool* ok) {
    if (!pad8(w)) {
        *ok = false;
        return 0;
    }
    const uint64_t at = w->current_offset;
    if (!append_value<uint64_t>(w, 4) || !append_value(w, value)) {
        *ok = false;
        return 0;
    }
    return at | DATA_BIT;
}

uint64_t writer_add_metadata_data(Writer* w, std::span<const Writer_Metadata_Entry> entries, bool* ok) {
    if (entries.empty()) return 0;
    const std::string text = metadata_text(entries);
    if (!writer_begin_section(w) || !append(w, text.data(), text.size())) {
        *ok = false;
        return 0;
    }
    return writer_end_section(w, ok);
}

bool writer_write_hash(Writer* w, std::span<const uint8_t> bytes) {
    uint64_t h1 = 0, h2 = 0;
    spooky_hash128(bytes.data(), bytes.size(), &h1, &h2);
    return append_value(w, h1) && append_value(w, h2);
}

std::string archive_date_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    return std::string(text, n);
}

// The archive's layout is that of the Alembic 1.7 library's Ogawa files (the
// version number the root carries, 10716, says so to readers).
std::string archive_writer_name() { return "Cindrova Ogawa writer (Alembic 1.7 file layout)"; }

bool writer_init(Writer* w, kio::Stream* stream, double frame_rate, uint64_t sample_count, Sample_Times times,
                 const Archive_Info* info) {
    if (!(frame_rate > 0.0)) return false;
    w->stream = stream;
    w->object_header_buffer.reserve(16384);
    w->frame_rate = frame_rate;
    w->time_per_frame = 1.0 / frame_rate;
    w->current_offset = 0;
    static const uint8_t HEADER[16] = {'O', 'g', 'a', 'w', 'a', 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
    if (!writer_write(w, HEADER, 16, 0)) return false;
    w->root_group_offset = writer_add_group(w, 6);
    if (w->root_group_offset == 0 || !patch(w, 8, w->root_group_offset)) return false;
    const uint64_t root = w->root_group_offset + 8;
    bool ok = true;
    const uint64_t v0 = writer_add_int_data(w, 0, &ok);
    ok = ok && patch(w, root, v0);
    const uint64_t v1 = ok ? writer_add_int_data(w, 10716, &ok) : 0;
    ok = ok && patch(w, root + 8, v1);
    char rate[64];
    std::snprintf(rate, sizeof(rate), "%.6f", frame_rate);
    char fps[64];
    std::snprintf(fps, sizeof(fps), "%.15g", frame_rate);
    const std::string version = archive_writer_name();
    std::vector<Writer_Metadata_Entry> meta;
    if (info && !info->application.empty()) meta.push_back({"_ai_Application", info->application});
    if (info && !info->date_written.empty()) meta.push_back({"_ai_DateWritten", info->date_written});
    meta.push_back({"FramesPerTimeUnit", rate});
    meta.push_back({"_ai_AlembicVersion", version});
    meta.push_back({"_ai_DCC_FPS", fps});
    const uint64_t v3 = ok ? writer_add_metadata_data(w, meta, &ok) : 0;
    ok = ok && patch(w, root + 24, v3) && patch(w, root + 32, EMPTY_DATA) && patch(w, root + 40, EMPTY_DATA) &&
         patch<uint64_t>(w, root + 16, 0);
    if (!ok || !writer_begin_section(w)) return false;
    const double tpf = w->time_per_frame;
    // Time sampling 0 is the identity (one sample per unit, at 0): the
    // constant properties'. Time sampling 1, uniform: every animated
    // property's samples.
    const double first = times.set ? times.first : tpf, step = times.step > 0 ? times.step : tpf;
    ok = append_value<uint32_t>(w, 1) && append_value(w, 1.0) && append_value<uint32_t>(w, 1) && append_value(w, 0.0) &&
         append_value<uint32_t>(w, uint32_t(sample_count)) && append_value(w, step) && append_value<uint32_t>(w, 1) &&
         append_value(w, first);
    const uint64_t v4 = ok ? writer_end_section(w, &ok) : 0;
    return ok && patch(w, root + 32, v4);
}

Writer_Object* writer_add_obj(Writer* w, std::string_view name, std::span<const Writer_Metadata_Entry> metadata) {
    try {
        auto o = std::make_unique<Writer_Object>();
        o->writer = w;
        o->name = std::string(name);
        o->metadata = copy_metadata(metadata);
        w->objects.push_back(std::move(o));
        return w->objects.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Writer_Object* writer_obj_add_child(Writer_Object* parent, std::string_view name,
                                    std::span<const Writer_Metadata_Entry> metadata) {
    Writer_Object* o = writer_add_obj(parent->writer, name, metadata);
    if (o) parent->children.push_back(o);
    return o;
}

Writer_Property* writer_add_prop(Writer* w, const Writer_Property_Desc& d) {
    try {
        auto p = std::make_unique<Writer_Property>();
        p->writer = w;
        p->name = std::string(d.name);
        p->type = d.type;
        p->data_type = d.data_type;
        p->metadata = copy_metadata(d.metadata);
        p->time_sampling_index = d.time_sampling_index;
        p->next_sample_index = d.next_sample_index;
        for (const auto& s : d.samples) p->samples.emplace_back(s.begin(), s.end());
        w->properties.push_back(std::move(p));
        return w->properties.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Writer_Property* writer_obj_add_prop(Writer_Object* obj, const Writer_Property_Desc& d) {
    Writer_Property* p = writer_add_prop(obj->writer, d);
    if (p) obj->properties.push_back(p);
    return p;
}

Writer_Property* writer_prop_add_prop(Writer_Property* compound, const Writer_Property_Desc& d) {
    Writer_Property* p = writer_add_prop(compound->writer, d);
    if (p) compound->properties.push_back(p);
    return p;
}

uint64_t write_object_headers(Writer* w, Writer_Object* obj, bool* ok) {
    const size_t n = obj->children.size();
    const uint64_t group = writer_add_group(w, int64_t(n + 2));
    if (group == 0) {
        *ok = false;
        return 0;
    }
    std::vector<uint8_t>& buf = w->object_header_buffer;
    buf.assign(8, 0);
    auto put = [&](const void* p, size_t len) {
        const auto* b = static_cast<const uint8_t*>(p);
        buf.insert(buf.end(), b, b + len);
    };
    for (const Writer_Object* c : obj->children) {
        const uint32_t len = uint32_t(c->name.size());
        put(&len, 4);
        put(c->name.data(), c->name.size());
        buf.push_back(0xFF);
        const std::string meta = metadata_text(c->metadata);
        const uint32_t mlen = uint32_t(meta.size());
        put(&mlen, 4);
        put(meta.data(), meta.size());
    }
    const uint64_t block_size = buf.size() - 8 + 32;
    std::memcpy(buf.data(), &block_size, 8);
    static const uint8_t ZERO16[16] = {};
    if (!writer_begin_section(w) || !append(w, buf.data() + 8, buf.size() - 8) || !writer_write_hash(w, buf) ||
        !writer_write_hash(w, std::span<const uint8_t>(ZERO16, 16))) {
        *ok = false;
        return 0;
    }
    const uint64_t headers = writer_end_section(w, ok);
    if (!*ok || !patch(w, group + 8 + 8 * (n + 1), headers)) {
        *ok = false;
        return 0;
    }
    const uint64_t props = write_compound(w, obj->properties, ok);
    if (!*ok || !patch(w, group + 8, props)) {
        *ok = false;
        return 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint64_t c = write_object_headers(w, obj->children[i], ok);
        if (!*ok || !patch(w, group + 16 + 8 * i, c)) {
            *ok = false;
            return 0;
        }
    }
    return group;
}

bool writer_write_sample(Writer* w, Writer_Property* p, std::span<const uint8_t> bytes, uint64_t index) {
    if (p->type == Property_Type::Compound) return true;
    // The slot table was reserved with this many slots: anything beyond would
    // overwrite whatever follows the group.
    const uint64_t h = std::max<uint64_t>(p->next_sample_index, p->samples.size());
    if (index >= h || p->group_offset == 0) return false;
    bool ok = true;
    const uint64_t v = sample_block(w, bytes, &ok);
    if (p->type == Property_Type::Scalar) return ok && patch(w, p->group_offset + 8 + 8 * index, v);
    if (!ok || !patch(w, p->group_offset + 8 + 16 * index, v)) return false;
    const uint64_t d = dims_block(w, p, bytes.size(), &ok);
    return ok && patch(w, p->group_offset + 16 + 16 * index, d);
}

void writer_destroy(Writer* w) {
    std::vector<uint8_t>().swap(w->object_header_buffer);
    std::vector<std::unique_ptr<Writer_Property>>().swap(w->properties);
    std::vector<std::unique_ptr<Writer_Object>>().swap(w->objects);
    w->stream = nullptr;
}

}  // namespace alembic
