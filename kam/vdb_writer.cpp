// The VDB writer: file version 224, library 8.1, compressed as OpenVDB
// saves by default: each node stores only its active values (its inactive
// ones are the zero background), blosc-compressed; half grids keep their
// 16-bit values.
#include <blosc.h>

#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/context_random.h"
#include "kam/vdb.h"
#include "kam/vdb_io.h"

namespace kam {

namespace {

using vdb_io::for_each_bit;
using vdb_io::Output;

constexpr uint64_t VDB_MAGIC = 0x56444220;
constexpr uint8_t ALL_VALUES = uint8_t(Mask_Compression::NO_MASK_AND_ALL_VALS);
constexpr uint8_t ACTIVE_VALUES = uint8_t(Mask_Compression::NO_MASK_OR_INACTIVE_VALS);
// The grid's compression flags: blosc (4) and active-value masks (2).
constexpr uint32_t COMPRESSION = 0x4 | 0x2;
// Fewer bytes than this are stored as they are, as OpenVDB does.
constexpr uint64_t BLOSC_MINIMUM_BYTES = 48;

std::string make_uuid() {
    uint8_t b[16];
    for (int i = 0; i < 4; ++i) {
        const uint64_t draw = base::context_random_u64();
        const uint32_t low = uint32_t(draw);
        std::memcpy(b + 4 * i, &low, 4);
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += HEX[b[i] >> 4];
        out += HEX[b[i] & 15];
    }
    return out;
}

enum class Meta_Kind : uint8_t { STRING, BOOL, VEC3I, FLOAT, INT32, INT64 };

struct Meta_Entry {
    std::string_view name;
    Meta_Kind kind;
    std::string_view text;
    uint8_t bytes[12] = {};
    uint32_t size = 0;
};

void add_entry(std::vector<Meta_Entry>& list, std::string_view name, Meta_Kind kind, std::string_view text,
               const void* value, uint32_t size) {
    Meta_Entry e{name, kind, text};
    if (value) std::memcpy(e.bytes, value, size);
    e.size = kind == Meta_Kind::STRING ? uint32_t(text.size()) : size;
    list.push_back(e);
}

std::string_view kind_name(Meta_Kind k) {
    switch (k) {
    case Meta_Kind::STRING: return "string";
    case Meta_Kind::BOOL: return "bool";
    case Meta_Kind::VEC3I: return "vec3i";
    case Meta_Kind::FLOAT: return "float";
    case Meta_Kind::INT32: return "int32";
    case Meta_Kind::INT64: return "int64";
    }
    return {};
}

std::string_view class_name(uint8_t grid_class) {
    switch (grid_class) {
    case 1: return "level set";
    case 2: return "fog volume";
    case 3: return "staggered";
    default: return "unknown";
    }
}

std::string_view vector_type_name(uint8_t vector_type) {
    switch (vector_type) {
    case 1: return "covariant";
    case 2: return "covariant normalize";
    case 3: return "contravariant relative";
    case 4: return "contravariant absolute";
    default: return "invariant";
    }
}

bool is_vector(Grid_Value_Type type) { return type == Grid_Value_Type::VEC3S || type == Grid_Value_Type::VEC3S_HALF; }

bool write_metadata(Output& out, const Volume* volume, const Grid* grid, bool half) {
    std::vector<Meta_Entry> list;
    list.reserve(12);
    add_entry(list, "class", Meta_Kind::STRING, class_name(grid->grid_class), nullptr, 0);
    add_entry(list, "creator", Meta_Kind::STRING, "Cindrova", nullptr, 0);
    add_entry(list, "file_compression", Meta_Kind::STRING, "blosc + active values", nullptr, 0);
    const uint8_t half_byte = half ? 1 : 0;
    add_entry(list, "is_saved_as_half_float", Meta_Kind::BOOL, {}, &half_byte, 1);
    add_entry(list, "name", Meta_Kind::STRING, grid->name, nullptr, 0);
    add_entry(list, "original_texture_resolution", Meta_Kind::VEC3I, {}, grid->original_texture_resolution, 12);
    // The step the volume holds, and the simulated seconds one step takes.
    add_entry(list, "frame", Meta_Kind::INT32, {}, &volume->timestep, 4);
    if (volume->seconds_per_step > 0) add_entry(list, "timestep", Meta_Kind::FLOAT, {}, &volume->seconds_per_step, 4);
    add_entry(list, "simulation_time", Meta_Kind::FLOAT, {}, &volume->simulation_time, 4);
    add_entry(list, "cindrova_version", Meta_Kind::STRING, volume->cindrova_version, nullptr, 0);
    const int64_t count = int64_t(grid->active_count);
    add_entry(list, "file_voxel_count", Meta_Kind::INT64, {}, &count, 8);
    bool box = true;
    for (int a = 0; a < 3; ++a) box = box && grid->bbox_min[a] < grid->bbox_max[a];
    if (box) {
        add_entry(list, "file_bbox_min", Meta_Kind::VEC3I, {}, grid->bbox_min, 12);
        add_entry(list, "file_bbox_max", Meta_Kind::VEC3I, {}, grid->bbox_max, 12);
    }
    if (is_vector(grid->value_type))
        add_entry(list, "vector_type", Meta_Kind::STRING, vector_type_name(grid->vector_type), nullptr, 0);
    if (!out.value(uint32_t(list.size()))) return false;
    for (const Meta_Entry& e : list) {
        if (!out.text(e.name) || !out.text(kind_name(e.kind)) || !out.value(e.size)) return false;
        const bool ok = e.kind == Meta_Kind::STRING ? out.write(e.text.data(), e.text.size()) : out.write(e.bytes, e.size);
        if (!ok) return false;
    }
    return true;
}

bool write_affine_map(Output& out, const double m[16]) {
    if (!out.text("AffineMap")) return false;
    double rows[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) rows[r * 4 + c] = m[r * 4 + c];
        rows[r * 4 + 3] = r == 3 ? 1.0 : 0.0;
    }
    return out.write(rows, sizeof(rows));
}

// A run of values as OpenVDB's blosc writer stores it: the compressed size
// and the compressed bytes, or the negated size and the bytes themselves
// when compression would not make them smaller (and for very short runs).
bool write_blosc(Output& out, const uint8_t* data, uint64_t bytes, uint32_t value_size) {
    if (bytes >= BLOSC_MINIMUM_BYTES) {
        std::vector<uint8_t> packed;
        try {
            packed.resize(size_t(bytes) + BLOSC_MAX_OVERHEAD);
        } catch (const std::bad_alloc&) {
            return false;
        }
        const int n = blosc_compress_ctx(9, BLOSC_SHUFFLE, value_size, size_t(bytes), data, packed.data(),
                                         packed.size(), BLOSC_LZ4_COMPNAME, size_t(bytes), 1);
        if (n > 0 && uint64_t(n) < bytes) return out.value(int64_t(n)) && out.write(packed.data(), uint64_t(n));
    }
    return out.value(-int64_t(bytes)) && out.write(data, bytes);
}

// A node's values with its active mask: with none active (the internal
// nodes, which hold children and no tiles) only the byte that says so and,
// for full floats, an empty run; a half grid's converter writes nothing at
// all for an empty run.
bool write_no_values(Output& out, bool half) {
    if (!out.value(ACTIVE_VALUES)) return false;
    return half || out.value(int64_t(0));
}

// A leaf's values: its active ones in mask order when every inactive one is
// the zero background, else all of them.
bool write_leaf_values(Output& out, const Leaf* leaf, uint32_t S, uint32_t leaf_bytes, bool half,
                       std::vector<uint8_t>& active) {
    const bool stored = leaf->values.size() >= leaf_bytes;
    bool zero_inactive = true;
    if (stored)
        for (uint32_t i = 0; i < LEAF_VOXELS && zero_inactive; ++i) {
            if (leaf->value_mask[i / 64] >> (i % 64) & 1) continue;
            for (uint32_t b = 0; b < S; ++b)
                if (leaf->values[size_t(i) * S + b] != 0) zero_inactive = false;
        }
    if (!zero_inactive) return out.value(ALL_VALUES) && write_blosc(out, leaf->values.data(), leaf_bytes, S);
    active.clear();
    for_each_bit(leaf->value_mask, 8, [&](uint32_t i) {
        if (stored)
            active.insert(active.end(), leaf->values.begin() + size_t(i) * S, leaf->values.begin() + size_t(i + 1) * S);
        else
            active.insert(active.end(), S, uint8_t(0));
    });
    if (!out.value(ACTIVE_VALUES)) return false;
    if (active.empty() && half) return true;
    return write_blosc(out, active.data(), active.size(), S);
}

bool write_tree(const Grid* grid, Output& out) {
    const uint32_t S = grid_value_size(grid->value_type);
    const bool vector = grid->value_type == Grid_Value_Type::VEC3S || grid->value_type == Grid_Value_Type::VEC3S_HALF;
    const bool half = grid_value_type_is_half(grid->value_type);
    if (!out.value(uint32_t(1)) || !out.zeros(vector ? 12 : 4) || !out.value(uint32_t(0)) ||
        !out.value(uint32_t(grid->top_nodes.size())))
        return false;
    bool ok = true;
    for (const auto& entry : grid->top_nodes) {
        const Top_Node* top = entry.second.get();
        ok = ok && out.write(top->origin, 12) && out.write(top->child_mask, sizeof(top->child_mask)) &&
             out.zeros(4096) && write_no_values(out, half);
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            const Middle_Node* mid = top->children[i].get();
            ok = ok && out.write(mid->child_mask, sizeof(mid->child_mask)) && out.zeros(512) &&
                 write_no_values(out, half);
            for_each_bit(mid->child_mask, 64, [&](uint32_t j) {
                ok = ok && out.write(mid->children[j]->value_mask, 64);
            });
        });
        if (!ok) return false;
    }
    const uint32_t leaf_bytes = grid_leaf_buffer_size(grid->value_type);
    std::vector<uint8_t> active;
    try {
        active.reserve(leaf_bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const auto& entry : grid->top_nodes) {
        const Top_Node* top = entry.second.get();
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            const Middle_Node* mid = top->children[i].get();
            for_each_bit(mid->child_mask, 64, [&](uint32_t j) {
                const Leaf* leaf = mid->children[j].get();
                ok = ok && out.write(leaf->value_mask, 64) && write_leaf_values(out, leaf, S, leaf_bytes, half, active);
            });
        });
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool volume_write(Context*, kio::Stream* dst, void* data, uint64_t) {
    const auto* volume = static_cast<const Volume*>(data);
    if (!volume || !dst) return false;
    Output out{dst};
    const std::string uuid = make_uuid();
    if (!out.value(VDB_MAGIC) || !out.value(uint32_t(224)) || !out.value(uint32_t(8)) || !out.value(uint32_t(1)) ||
        !out.value(uint8_t(0)) || !out.write(uuid.data(), 36) || !out.value(uint32_t(0)) ||
        !out.value(uint32_t(volume->grids.size())))
        return false;
    for (const auto& g : volume->grids) {
        const Grid* grid = g.get();
        if (grid_value_size(grid->value_type) == 0) return false;
        if (!out.text(grid->name) || !out.text(grid_type_name(grid->value_type)) || !out.value(uint32_t(0))) return false;
        const uint64_t p = out.position();
        if (!out.value(int64_t(p + 24)) || !out.value(int64_t(0))) return false;
        const uint64_t end_field = out.position();
        if (!out.value(int64_t(0)) || !out.value(COMPRESSION)) return false;
        if (!write_metadata(out, volume, grid, grid_value_type_is_half(grid->value_type))) return false;
        if (!write_affine_map(out, grid->transform) || !write_tree(grid, out)) return false;
        const uint64_t end = out.position();
        if (!out.move_to(end_field) || !out.value(int64_t(end)) || !out.move_to(end)) return false;
    }
    return true;
}

}  // namespace kam
