// The VDB writer: file version 224, library 8.1, values stored in full
// without compression; half grids keep their 16-bit values.
#include <bit>
#include <cstring>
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
    add_entry(list, "file_compression", Meta_Kind::STRING, "none", nullptr, 0);
    const uint8_t half_byte = half ? 1 : 0;
    add_entry(list, "is_saved_as_half_float", Meta_Kind::BOOL, {}, &half_byte, 1);
    add_entry(list, "name", Meta_Kind::STRING, grid->name, nullptr, 0);
    add_entry(list, "original_texture_resolution", Meta_Kind::VEC3I, {}, grid->original_texture_resolution, 12);
    add_entry(list, "timestep", Meta_Kind::INT32, {}, &volume->timestep, 4);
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

bool write_tree(const Grid* grid, Output& out) {
    const uint32_t S = grid_value_size(grid->value_type);
    const bool vector = grid->value_type == Grid_Value_Type::VEC3S || grid->value_type == Grid_Value_Type::VEC3S_HALF;
    if (!out.value(uint32_t(1)) || !out.zeros(vector ? 12 : 4) || !out.value(uint32_t(0)) ||
        !out.value(uint32_t(grid->top_nodes.size())))
        return false;
    bool ok = true;
    for (const auto& entry : grid->top_nodes) {
        const Top_Node* top = entry.second.get();
        ok = ok && out.write(top->origin, 12) && out.write(top->child_mask, sizeof(top->child_mask)) &&
             out.zeros(4096) && out.value(ALL_VALUES) && out.zeros(uint64_t(TOP_CHILDREN) * S);
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            const Middle_Node* mid = top->children[i].get();
            ok = ok && out.write(mid->child_mask, sizeof(mid->child_mask)) && out.zeros(512) && out.value(ALL_VALUES) &&
                 out.zeros(uint64_t(MIDDLE_CHILDREN) * S);
            for_each_bit(mid->child_mask, 64, [&](uint32_t j) {
                ok = ok && out.write(mid->children[j]->value_mask, 64);
            });
        });
        if (!ok) return false;
    }
    const uint32_t leaf_bytes = grid_leaf_buffer_size(grid->value_type);
    for (const auto& entry : grid->top_nodes) {
        const Top_Node* top = entry.second.get();
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            const Middle_Node* mid = top->children[i].get();
            for_each_bit(mid->child_mask, 64, [&](uint32_t j) {
                const Leaf* leaf = mid->children[j].get();
                ok = ok && out.write(leaf->value_mask, 64) && out.value(ALL_VALUES);
                if (leaf->values.size() >= leaf_bytes) ok = ok && out.write(leaf->values.data(), leaf_bytes);
                else ok = ok && out.zeros(leaf_bytes);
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
        if (!out.value(int64_t(0)) || !out.value(uint32_t(0))) return false;
        if (!write_metadata(out, volume, grid, grid_value_type_is_half(grid->value_type))) return false;
        if (!write_affine_map(out, grid->transform) || !write_tree(grid, out)) return false;
        const uint64_t end = out.position();
        if (!out.move_to(end_field) || !out.value(int64_t(end)) || !out.move_to(end)) return false;
    }
    return true;
}

}  // namespace kam
