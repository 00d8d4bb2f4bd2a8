// The Ogawa archive reader. Every offset and length from the file is checked
// against the buffer without overflow; nesting is bounded, and children that
// headers name but groups do not hold make the file corrupted.
#include "kam/abc/alembic.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace alembic {

namespace {

uint64_t u64_at(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::FILE* g_diagnostics = stderr;

Error corrupted(const char* where) {
    if (g_diagnostics) std::fprintf(g_diagnostics, "%s Corrupted_Data\n", where);
    return Error::Corrupted_Data;
}

bool is_data(uint64_t v) { return (v & DATA_BIT) != 0; }

// Reads an unsigned integer of the hinted size; a field that does not fit reads 0 and consumes nothing.
uint32_t read_hinted(std::span<const uint8_t> block, size_t* pos, uint32_t hint) {
    const size_t n = hint == 0 ? 1 : hint == 1 ? 2 : hint == 2 ? 4 : 0;
    if (n == 0 || block.size() - *pos < n) return 0;
    uint32_t v = 0;
    std::memcpy(&v, block.data() + *pos, n);
    *pos += n;
    return v;
}

struct Reader {
    Archive* archive;
    std::span<const uint8_t> data;
};

Error read_compound(Reader& r, const Group& g, Compound_Property_Data* out, int depth);

Error read_property_headers(Reader& r, std::span<const uint8_t> block, std::vector<Property>* props) {
    size_t pos = 0;
    Archive* a = r.archive;
    while (pos < block.size()) {
        if (block.size() - pos < 4) return corrupted("read_property_headers: info");
        uint32_t info;
        std::memcpy(&info, block.data() + pos, 4);
        pos += 4;
        Property p;
        const uint32_t kind = info & 3, hint = (info >> 2) & 3;
        if (kind != 0) {
            p.header.type = kind == 1 ? Property_Type::Scalar : Property_Type::Array;
            if ((info & 0xFF) >= 0xE0) return corrupted("read_property_headers: type");
            p.features.is_scalar_like = info & 1;
            p.features.is_homogenous = (info >> 10) & 1;
            p.header.data_type.pod = Plain_Old_Data_Type((info >> 4) & 15);
            p.header.data_type.extent = uint8_t((info >> 12) & 0xFF);
            p.features.next_sample_index = read_hinted(block, &pos, hint);
            if (info & 0x200) {
                p.features.first_changed_index = read_hinted(block, &pos, hint);
                p.features.last_changed_index = read_hinted(block, &pos, hint);
            } else if (info & 0x800) {
                p.features.first_changed_index = p.features.last_changed_index = 0;
            } else {
                p.features.first_changed_index = 1;
                p.features.last_changed_index = p.features.next_sample_index - 1;
            }
            if (info & 0x100) p.features.time_sampling_index = read_hinted(block, &pos, hint);
            if (p.features.time_sampling_index < a->time_samplings.size())
                p.header.time_sampling = &a->time_samplings[p.features.time_sampling_index];
        }
        const uint32_t name_len = read_hinted(block, &pos, hint);
        if (block.size() - pos < name_len) return corrupted("read_property_headers: name");
        p.header.name = std::string_view(reinterpret_cast<const char*>(block.data() + pos), name_len);
        pos += name_len;
        const uint32_t mi = (info >> 20) & 0xFF;
        if (mi == 0xFF) {
            const uint32_t len = read_hinted(block, &pos, hint);
            if (block.size() - pos < len) return corrupted("read_property_headers: metadata");
            p.header.metadata = create_metadata(a, std::string_view(reinterpret_cast<const char*>(block.data() + pos), len));
            if (!p.header.metadata) return Error::Corrupted_Data;
            pos += len;
        } else if (mi < a->indexed_metadata.size()) {
            p.header.metadata = a->indexed_metadata[mi];
        } else {
            return corrupted("read_property_headers: metadata index");
        }
        props->push_back(std::move(p));
    }
    return Error::None;
}

// Every sample index gets a record, and the indices after the last change all
// name the last stored sample, so a few bytes can claim four billion records.
// The archive as a whole may hold this many beyond one per eight bytes of file.
constexpr uint64_t MAX_SAMPLE_RECORDS = uint64_t(1) << 16;

bool take_samples(Reader& r, uint64_t n) {
    if (n > r.archive->samples_left) return false;
    r.archive->samples_left -= n;
    return true;
}

Error read_scalar(Reader& r, const Group& g, Property* p) {
    Scalar_Property_Data d;
    d.header = p;
    d.num_samples = p->features.next_sample_index;
    d.is_constant = p->features.first_changed_index == 0;
    if (g.count > 0) {
        if (!take_samples(r, p->features.next_sample_index)) return corrupted("read_scalar_property_data: too many samples");
        d.samples.resize(p->features.next_sample_index);
        for (uint32_t i = 0; i < p->features.next_sample_index; ++i) {
            const uint32_t k = stored_sample_index(p->features, i);
            if (k >= g.count) return corrupted("read_scalar_property_data: sample");
            std::span<const uint8_t> block;
            const Error e = get_data_from_offset(r.data, g.child(k), &block);
            if (e != Error::None) return e;
            if (!block.empty() && block.size() < 16) return corrupted("read_scalar_property_data: digest");
            d.samples[i].key.num_bytes = 16;
            if (!block.empty()) {
                std::memcpy(d.samples[i].key.digest, block.data(), 16);
                d.samples[i].data = block.subspan(16);
            }
        }
    }
    p->data = std::move(d);
    return Error::None;
}

Error read_array(Reader& r, const Group& g, Property* p) {
    Array_Property_Data d;
    d.header = p;
    d.num_samples = p->features.next_sample_index;
    d.is_constant = p->features.first_changed_index == 0;
    if (!take_samples(r, p->features.next_sample_index)) return corrupted("read_array_property_data: too many samples");
    d.samples.resize(p->features.next_sample_index);
    const Plain_Old_Data_Type pod = p->header.data_type.pod;
    const uint64_t element = uint64_t(p->header.data_type.extent) * pod_size(pod);
    for (uint32_t i = 0; i < p->features.next_sample_index; ++i) {
        const uint64_t k = stored_sample_index(p->features, i);
        if (2 * k + 1 >= g.count) return corrupted("read_array_property_data: sample");
        Array_Sample& s = d.samples[i];
        std::span<const uint8_t> dims, block;
        if (get_data_from_offset(r.data, g.child(2 * k + 1), &dims) != Error::None) dims = {};
        const Error e = get_data_from_offset(r.data, g.child(2 * k), &block);
        if (e != Error::None) return e;
        if (!block.empty() && block.size() < 16) return corrupted("read_array_property_data: digest");
        s.key.num_bytes = 16;
        if (!block.empty()) {
            std::memcpy(s.key.digest, block.data(), 16);
            s.data = block.subspan(16);
        }
        const bool fixed = uint8_t(pod) <= uint8_t(Plain_Old_Data_Type::Float64) && element != 0;
        if (fixed && !dims.empty()) {
            s.dims.resize(dims.size() / 8);
            for (size_t j = 0; j < s.dims.size(); ++j) s.dims[j] = u64_at(dims.data() + 8 * j);
        } else {
            s.dims.assign(1, (block.empty() || !fixed) ? 0 : (block.size() - 16) / element);
        }
        if (fixed) {
            // The dimensions must describe exactly the stored values.
            uint64_t n = 1;
            for (uint64_t dim : s.dims) {
                if (dim != 0 && n > UINT64_MAX / dim) return corrupted("read_array_property_data: dimensions");
                n *= dim;
            }
            if (s.dims.empty()) n = 0;
            if (n > UINT64_MAX / element || n * element != s.data.size())
                return corrupted("read_array_property_data: dimensions");
        }
    }
    p->data = std::move(d);
    return Error::None;
}

Error read_compound(Reader& r, const Group& g, Compound_Property_Data* out, int depth) {
    out->group = g;
    if (depth > MAX_DEPTH) return corrupted("read_compound_property_data: depth");
    if (r.archive->groups_left == 0) return corrupted("read_compound_property_data: groups");
    --r.archive->groups_left;
    if (g.count == 0 || !is_data(g.child(g.count - 1))) return Error::None;
    std::span<const uint8_t> block;
    Error e = get_data_from_offset(r.data, g.child(g.count - 1), &block);
    if (e != Error::None) return e;
    e = read_property_headers(r, block, &out->properties);
    if (e != Error::None) return e;
    if (out->properties.size() > g.count - 1) return corrupted("read_compound_property_data: children");
    out->property_map.reserve(2 * out->properties.size());
    for (size_t i = 0; i < out->properties.size(); ++i) out->property_map[out->properties[i].header.name] = i;
    for (size_t i = 0; i < out->properties.size(); ++i) {
        Property& p = out->properties[i];
        Group child;
        if (get_group_from_offset(r.data, g.child(i), &child) != Error::None) continue;
        if (p.header.type == Property_Type::Compound) {
            Compound_Property_Data c;
            e = read_compound(r, child, &c, depth + 1);
            if (e != Error::None) return e;
            p.data = std::move(c);
        } else if (p.header.type == Property_Type::Scalar) {
            e = read_scalar(r, child, &p);
        } else {
            e = read_array(r, child, &p);
        }
        if (e != Error::None) return e;
    }
    return Error::None;
}

Error read_object_headers(Reader& r, std::span<const uint8_t> block, Object* obj) {
    if (block.size() <= 32) return Error::None;
    const size_t end = block.size() - 32;
    size_t pos = 0;
    Archive* a = r.archive;
    while (pos < end) {
        if (end - pos < 4) return corrupted("read_object_headers: name length");
        uint32_t n;
        std::memcpy(&n, block.data() + pos, 4);
        pos += 4;
        if (end - pos < uint64_t(n) + 1) return corrupted("read_object_headers: name");
        Object_Header h;
        h.name = std::string_view(reinterpret_cast<const char*>(block.data() + pos), n);
        pos += n;
        const uint8_t mi = block[pos++];
        if (mi == 0xFF) {
            if (end - pos < 4) return corrupted("read_object_headers: metadata length");
            uint32_t m;
            std::memcpy(&m, block.data() + pos, 4);
            pos += 4;
            if (end - pos < m) return corrupted("read_object_headers: metadata");
            h.metadata = create_metadata(a, std::string_view(reinterpret_cast<const char*>(block.data() + pos), m));
            if (!h.metadata) return Error::Corrupted_Data;
            pos += m;
        } else if (mi < a->indexed_metadata.size()) {
            h.metadata = a->indexed_metadata[mi];
        } else {
            return corrupted("read_object_headers: metadata index");
        }
        obj->children.push_back(h);
    }
    obj->child_map.reserve(2 * obj->children.size());
    for (size_t i = 0; i < obj->children.size(); ++i) obj->child_map[obj->children[i].name] = i;
    return Error::None;
}

// One object: its headers and its properties; its child objects are read by
// read_object_tree.
Error read_object(Reader& r, const Group& g, Object* parent, Object** out) {
    if (r.archive->groups_left == 0) return corrupted("read_object_data: groups");
    --r.archive->groups_left;
    r.archive->objects.push_back(std::make_unique<Object>());
    Object* obj = r.archive->objects.back().get();
    obj->group = g;
    obj->parent = parent;
    *out = obj;
    Error e = Error::None;
    if (g.count > 0 && is_data(g.child(g.count - 1))) {
        std::span<const uint8_t> block;
        e = get_data_from_offset(r.data, g.child(g.count - 1), &block);
        if (e != Error::None) return e;
        e = read_object_headers(r, block, obj);
        if (e != Error::None) return e;
    }
    // Child objects are children 1..n; the headers block is the last one.
    if (!obj->children.empty() && obj->children.size() + 2 > g.count) return corrupted("read_object_data: children");
    if (g.count > 0 && !is_data(g.child(0))) {
        Group props;
        e = get_group_from_offset(r.data, g.child(0), &props);
        if (e != Error::None) return e;
        e = read_compound(r, props, &obj->properties, 0);
        if (e != Error::None) return e;
    }
    return Error::None;
}

// The object hierarchy, walked with a list of its own instead of the call
// stack: a deep chain of transforms is a valid file, and its depth is bounded
// only by the groups the file holds. Objects are read in depth-first order.
Error read_object_tree(Reader& r, const Group& top, Object** root) {
    struct Pending {
        Group group;
        Object* parent;
        Object** out;
    };
    std::vector<Pending> pending{{top, nullptr, root}};
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const Error e = read_object(r, p.group, p.parent, p.out);
        if (e != Error::None) return e;
        Object* obj = *p.out;
        for (size_t i = obj->children.size(); i-- > 0;) {
            const uint64_t v = p.group.child(i + 1);
            if (is_data(v)) return corrupted("read_object_data: child kind");
            Group cg;
            const Error ce = get_group_from_offset(r.data, v, &cg);
            if (ce != Error::None) return ce;
            pending.push_back({cg, obj, &obj->children[i].object});
        }
    }
    return Error::None;
}

}  // namespace

void set_diagnostic_stream(std::FILE* stream) { g_diagnostics = stream; }

uint64_t Group::child(uint64_t i) const { return i < count ? u64_at(values + 8 * i) : 0; }

uint32_t pod_size(Plain_Old_Data_Type pod) {
    static const uint8_t SIZES[12] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 2, 4, 8};
    return uint8_t(pod) < 12 ? SIZES[uint8_t(pod)] : 0;
}

const char* error_name(Error e) {
    switch (e) {
    case Error::None: return "None";
    case Error::Invalid_File: return "Invalid_File";
    case Error::Unsupported_Format: return "Unsupported_Format";
    case Error::Invalid_Version: return "Invalid_Version";
    case Error::Corrupted_Data: return "Corrupted_Data";
    case Error::Invalid_Metadata: return "Invalid_Metadata";
    }
    return "?";
}

uint32_t stored_sample_index(const Property_Features& f, uint32_t i) {
    const uint32_t first = f.first_changed_index, last = f.last_changed_index;
    if (i < first || (first == 0 && last == 0)) return 0;
    if (i >= last) return last - first + 1;
    return i - first + 1;
}

Error get_group_from_offset(std::span<const uint8_t> data, uint64_t offset, Group* out) {
    *out = {};
    if (offset == 0) return Error::None;
    const uint64_t size = data.size();
    if (offset > size || size - offset < 8) return corrupted("get_group_from_offset: header");
    const uint64_t n = u64_at(data.data() + offset);
    if (n > (size - offset - 8) / 8) return corrupted("get_group_from_offset: children");
    out->values = data.data() + offset + 8;
    out->count = n;
    return Error::None;
}

Error get_data_from_offset(std::span<const uint8_t> data, uint64_t value, std::span<const uint8_t>* out) {
    *out = {};
    const uint64_t offset = value & ~DATA_BIT;
    if (offset == 0) return Error::None;
    const uint64_t size = data.size();
    if (offset > size || size - offset < 8) return corrupted("get_data_from_offset: header");
    const uint64_t n = u64_at(data.data() + offset);
    if (n > size - offset - 8) return corrupted("get_data_from_offset: bytes");
    *out = data.subspan(offset + 8, n);
    return Error::None;
}

void deserialize_metadata(std::string_view text, Archive_Metadata* out) {
    while (!text.empty()) {
        const size_t semi = text.find(';');
        const std::string_view pair = text.substr(0, semi);
        const size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        out->emplace(key, value);   // a key already there keeps its first value
        if (semi == std::string_view::npos) break;
        text.remove_prefix(semi + 1);
    }
}

Archive_Metadata* create_metadata(Archive* archive, std::string_view text) {
    try {
        auto m = std::make_unique<Archive_Metadata>();
        size_t semis = 0;
        for (char c : text) semis += c == ';';
        m->reserve(2 * semis + 2);
        deserialize_metadata(text, m.get());
        archive->metadata_storage.push_back(std::move(m));
        return archive->metadata_storage.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Error read_indexed_metadata(Archive* archive, std::span<const uint8_t> block) {
    size_t pos = 0, count = 0;
    while (pos < block.size()) {
        const size_t len = block[pos];
        if (block.size() - pos - 1 < len) return Error::Invalid_Metadata;
        pos += 1 + len;
        ++count;
    }
    static const Archive_Metadata EMPTY;
    archive->indexed_metadata.reserve(count + 1);
    archive->indexed_metadata.push_back(&EMPTY);
    pos = 0;
    while (pos < block.size()) {
        const size_t len = block[pos];
        const Archive_Metadata* m =
            create_metadata(archive, std::string_view(reinterpret_cast<const char*>(block.data() + pos + 1), len));
        if (!m) return Error::Invalid_Metadata;
        archive->indexed_metadata.push_back(m);
        pos += 1 + len;
    }
    return Error::None;
}

Error read_time_samples_and_max(std::span<const uint8_t> block, std::vector<Time_Sampling>* samplings,
                                std::vector<uint64_t>* max_samples) {
    samplings->clear();
    max_samples->clear();
    size_t pos = 0, count = 0;
    while (pos < block.size()) {
        if (block.size() - pos < 16) return corrupted("read_time_samples_and_max: record");
        double tpc;
        uint32_t n;
        std::memcpy(&tpc, block.data() + pos + 4, 8);
        std::memcpy(&n, block.data() + pos + 12, 4);
        if (!(tpc >= 0.0 && tpc <= ACYCLIC_TIME_PER_CYCLE)) return corrupted("read_time_samples_and_max: time per cycle");
        if ((block.size() - pos - 16) / 8 < n) return corrupted("read_time_samples_and_max: times");
        pos += 16 + size_t(n) * 8;
        ++count;
    }
    samplings->reserve(count);
    max_samples->reserve(count);
    pos = 0;
    while (pos < block.size()) {
        uint32_t max, n;
        double tpc;
        std::memcpy(&max, block.data() + pos, 4);
        std::memcpy(&tpc, block.data() + pos + 4, 8);
        std::memcpy(&n, block.data() + pos + 12, 4);
        Time_Sampling ts;
        ts.type.time_per_cycle = tpc;
        ts.type.num_samples_per_cycle = tpc == ACYCLIC_TIME_PER_CYCLE ? 0xFFFFFFFFu : n;
        ts.sample_times.resize(n);
        if (n) std::memcpy(ts.sample_times.data(), block.data() + pos + 16, size_t(n) * 8);
        max_samples->push_back(max);
        samplings->push_back(std::move(ts));
        pos += 16 + size_t(n) * 8;
    }
    return Error::None;
}

Error load_ogawa_archive_from_data(std::span<const uint8_t> data, Archive* a) {
    if (data.size() < 17) return Error::Invalid_File;
    if (std::memcmp(data.data(), "Ogawa", 5) != 0) return Error::Unsupported_Format;
    a->data = data;
    a->groups_left = data.size() / 8 + 1;
    a->samples_left = MAX_SAMPLE_RECORDS + data.size() / 8;
    const uint64_t root_offset = u64_at(data.data() + 8);
    if (root_offset > data.size()) return corrupted("load_ogawa_archive_from_data: root offset");
    Group root;
    Error e = get_group_from_offset(data, root_offset, &root);
    if (e != Error::None) return e;
    a->archive_version = -1;
    std::span<const uint8_t> block;
    if (root.count >= 6 && is_data(root.child(0)) && is_data(root.child(1)) && !is_data(root.child(2)) &&
        is_data(root.child(3)) && is_data(root.child(4)) && is_data(root.child(5))) {
        e = get_data_from_offset(data, root.child(0), &block);
        if (e != Error::None) return e;
        if (block.size() == 4) std::memcpy(&a->archive_version, block.data(), 4);
    }
    if (a->archive_version != 0) return Error::Invalid_Version;
    e = get_data_from_offset(data, root.child(1), &block);
    if (e != Error::None) return e;
    a->file_version = 0;
    if (block.size() == 4) std::memcpy(&a->file_version, block.data(), 4);
    if (a->file_version < 9999) return Error::Invalid_Version;
    e = get_data_from_offset(data, root.child(4), &block);
    if (e != Error::None) return e;
    e = read_time_samples_and_max(block, &a->time_samplings, &a->max_samples);
    if (e != Error::None) return e;
    e = get_data_from_offset(data, root.child(5), &block);
    if (e != Error::None) return e;
    e = read_indexed_metadata(a, block);
    if (e != Error::None) return e;
    e = get_data_from_offset(data, root.child(3), &block);
    if (e != Error::None) return e;
    if (!block.empty()) {
        a->metadata = create_metadata(a, std::string_view(reinterpret_cast<const char*>(block.data()), block.size()));
        if (!a->metadata) return Error::Corrupted_Data;
    }
    Group top;
    e = get_group_from_offset(data, root.child(2), &top);
    if (e != Error::None) return e;
    Reader r{a, data};
    try {
        return read_object_tree(r, top, &a->root);
    } catch (const std::bad_alloc&) {
        return Error::Corrupted_Data;
    }
}

}  // namespace alembic
