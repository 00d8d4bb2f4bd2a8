// The VDB reader: the files of the system's own writer and those of other
// tools (four map types, blosc-compressed values, the two mask compressions
// that store all or only the active values, active tiles expanded to leaves).
// Every length the file gives is checked against what the stream still holds
// before anything is allocated for it.
#include <blosc.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/log.h"
#include "kam/vdb.h"
#include "kam/vdb_io.h"

namespace kam {

namespace {

using vdb_io::for_each_bit;
using vdb_io::Input;

constexpr uint64_t VDB_MAGIC = 0x56444220;
std::atomic<uint64_t> g_tile_voxel_limit{uint64_t(1) << 27};

struct Read_State {
    Input in;
    Volume* volume;
    uint64_t tile_voxels = 0;   // voxels made from active tiles so far
};

bool read_string(Input& in, std::string* out) {
    uint32_t n = 0;
    if (!in.value(&n)) return false;
    if (n > in.left()) {
        in.ok = false;
        return false;
    }
    try {
        out->resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return in.read(out->data(), n);
}

bool skip_sized(Input& in) {
    uint32_t n = 0;
    return in.value(&n) && in.skip(n);
}

bool skip_metadata(Input& in) {
    uint32_t count = 0;
    if (!in.value(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!skip_sized(in) || !skip_sized(in) || !skip_sized(in)) return false;
    }
    return true;
}

const char* mask_compression_name(uint8_t v) {
    static const char* NAMES[] = {"NO_MASK_OR_INACTIVE_VALS",     "NO_MASK_AND_MINUS_BG",
                                  "NO_MASK_AND_ONE_INACTIVE_VAL", "MASK_AND_NO_INACTIVE_VALS",
                                  "MASK_AND_ONE_INACTIVE_VAL",    "MASK_AND_TWO_INACTIVE_VALS",
                                  "NO_MASK_AND_ALL_VALS"};
    return v < 7 ? NAMES[v] : "?";
}

bool read_mask_compression(Input& in, uint8_t* out) {
    if (!in.value(out)) return false;
    if (*out >= 7) {
        log_error("Unknown mask compression flag: %u", unsigned(*out));
        return false;
    }
    if (*out != 0 && *out != 6) {
        log_error("Unsupported mask compression flag: %s", mask_compression_name(*out));
        return false;
    }
    return true;
}

bool read_blosc(Read_State& st, std::span<uint8_t> dst) {
    Input& in = st.in;
    int64_t stored = 0;
    if (!in.value(&stored)) return false;
    if (stored == 0) return true;
    if (stored < 0) {
        // Raw bytes; -INT64_MIN has no value, and no stream holds that many.
        if (stored == INT64_MIN || uint64_t(-stored) > in.left()) {
            in.ok = false;
            return false;
        }
        const uint64_t n = uint64_t(-stored);
        const uint64_t copy = std::min<uint64_t>(n, dst.size());
        return in.read(dst.data(), copy) && in.skip(n - copy);
    }
    if (uint64_t(stored) > in.left()) {
        in.ok = false;
        return false;
    }
    if (dst.empty()) return in.skip(uint64_t(stored));
    std::vector<uint8_t>& buf = st.volume->compressed_bytes;
    try {
        buf.resize(size_t(stored));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!in.read(buf.data(), buf.size())) return false;
    size_t expected = 0;
    int got = -1;
    // The header must describe exactly the destination before the decoder runs.
    if (blosc_cbuffer_validate(buf.data(), buf.size(), &expected) == 0 && expected == dst.size())
        got = blosc_decompress_ctx(buf.data(), dst.data(), dst.size(), 1);
    if (got < 0 || size_t(got) != dst.size()) {
        log_error("BLOSC decompression failed, expected %zu, got %d", dst.size(), got);
        return false;
    }
    return true;
}

uint64_t popcount(const uint64_t* mask, uint32_t words) {
    uint64_t n = 0;
    for (uint32_t w = 0; w < words; ++w) n += uint64_t(std::popcount(mask[w]));
    return n;
}

bool read_node_values(Read_State& st, uint8_t tree_flags, uint32_t S, uint32_t count, std::span<uint8_t> dst,
                      const uint64_t* mask) {
    const bool half = S == 2 || S == 6;
    uint8_t mc = 0;
    if (!read_mask_compression(st.in, &mc)) return false;
    const bool blosc = tree_flags & 1;
    if (mc == uint8_t(Mask_Compression::NO_MASK_AND_ALL_VALS)) {
        std::span<uint8_t> all = dst.first(size_t(count) * S);
        return blosc ? read_blosc(st, all) : st.in.read(all.data(), all.size());
    }
    const uint64_t k = popcount(mask, (count + 63) / 64);
    // Half values are written through a converter that stores nothing at
    // all, not even a blosc size, for an empty run.
    if (k == 0 && half) return true;
    std::vector<uint8_t>& active = st.volume->active_values;
    if (!blosc && k * S > st.in.left()) {
        st.in.ok = false;
        return false;
    }
    try {
        active.assign(size_t(k * S), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!(blosc ? read_blosc(st, active) : st.in.read(active.data(), active.size()))) return false;
    uint64_t n = 0;
    for_each_bit(mask, (count + 63) / 64, [&](uint32_t i) {
        std::memcpy(dst.data() + size_t(i) * S, active.data() + n * S, S);
        ++n;
    });
    return true;
}

void leaf_update_active(Leaf* leaf, Grid* grid, const int64_t pos[3]) {
    for (uint32_t w = 0; w < 8; ++w) {
        const uint64_t word = leaf->value_mask[w];
        const int count = std::popcount(word);
        leaf->active_count = uint16_t(leaf->active_count + count);
        grid->active_count += uint64_t(count);
        if (!word) continue;
        const int32_t lo_b = std::countr_zero(word), hi_b = 63 - std::countl_zero(word);
        leaf->bbox_min[0] = std::min<int32_t>(leaf->bbox_min[0], int32_t(w));
        leaf->bbox_max[0] = std::max<int32_t>(leaf->bbox_max[0], int32_t(w));
        leaf->bbox_min[1] = std::min(leaf->bbox_min[1], lo_b / 8);
        leaf->bbox_max[1] = std::max(leaf->bbox_max[1], hi_b / 8);
        for (uint32_t b = 0; b < 64; ++b) {
            if (!(word >> b & 1)) continue;
            leaf->bbox_min[2] = std::min(leaf->bbox_min[2], int32_t(b % 8));
            leaf->bbox_max[2] = std::max(leaf->bbox_max[2], int32_t(b % 8));
        }
    }
    for (int a = 0; a < 3; ++a) {
        if (leaf->bbox_min[a] > leaf->bbox_max[a]) return;
    }
    for (int a = 0; a < 3; ++a) {
        grid->bbox_min[a] = std::min<int32_t>(grid->bbox_min[a], int32_t(pos[a] * 8 + leaf->bbox_min[a]));
        grid->bbox_max[a] = std::max<int32_t>(grid->bbox_max[a], int32_t(pos[a] * 8 + leaf->bbox_max[a]));
    }
}

// Leaf position in leaf units of leaf j of the middle node at index i of a top node.
void leaf_position(const Top_Node* top, uint32_t i, uint32_t j, int64_t out[3]) {
    out[0] = top->origin[0] / 8 + int64_t(i / 1024) * 16 + j / 256;
    out[1] = top->origin[1] / 8 + int64_t(i / 32 % 32) * 16 + (j / 16) % 16;
    out[2] = top->origin[2] / 8 + int64_t(i % 32) * 16 + j % 16;
}

bool overlaps(const uint64_t* a, const uint64_t* b, uint32_t words) {
    for (uint32_t w = 0; w < words; ++w) {
        if (a[w] & b[w]) return true;
    }
    return false;
}

bool fill_tile_leaf(Read_State& st, Grid* grid, Middle_Node* mid, uint32_t slot, const Top_Node* top, uint32_t i,
                    const uint8_t* value, uint32_t S) {
    if (st.tile_voxels + LEAF_VOXELS > g_tile_voxel_limit.load()) {
        log_error("Active tiles expand to more than %llu voxels, which is not supported",
                  static_cast<unsigned long long>(g_tile_voxel_limit.load()));
        return false;
    }
    st.tile_voxels += LEAF_VOXELS;
    Leaf* leaf = leaf_new(mid, slot, grid);
    if (!leaf || leaf->values.size() < size_t(LEAF_VOXELS) * S) return false;
    std::memset(leaf->value_mask, 0xFF, sizeof(leaf->value_mask));
    int64_t pos[3];
    leaf_position(top, i, slot, pos);
    leaf_update_active(leaf, grid, pos);
    for (uint32_t v = 0; v < LEAF_VOXELS; ++v) std::memcpy(leaf->values.data() + size_t(v) * S, value, S);
    return true;
}

bool read_tree(Read_State& st, Grid* grid) {
    Input& in = st.in;
    const uint32_t S = grid_value_size(grid->value_type);
    const bool vector = grid->value_type == Grid_Value_Type::VEC3S || grid->value_type == Grid_Value_Type::VEC3S_HALF;
    uint32_t one = 0;
    if (!in.value(&one)) return false;
    if (one != 1) {
        log_error("Expected to read a 1 at the start of a tree");
        return false;
    }
    uint32_t tiles = 0, children = 0;
    if (!in.skip(vector ? 12 : 4) || !in.value(&tiles)) return false;
    if (tiles != 0) {
        log_error("File has top-level tiles, which are not supported");
        return false;
    }
    if (!in.value(&children)) return false;
    std::vector<Top_Node*> order;
    for (uint32_t c = 0; c < children; ++c) {
        int32_t origin[3];
        if (!in.read(origin, sizeof(origin))) return false;
        if ((origin[0] | origin[1] | origin[2]) & 4095) {
            log_error("Root child origin (%d, %d, %d) is not a multiple of 4096", origin[0], origin[1], origin[2]);
            return false;
        }
        if (grid->top_nodes.count(Top_Origin{origin[0], origin[1], origin[2]})) {
            log_error("Root child origin (%d, %d, %d) appears twice", origin[0], origin[1], origin[2]);
            return false;
        }
        // Both masks and at least the compression byte must be there before the node is made.
        if (in.left() < 8192 + 1) {
            in.ok = false;
            return false;
        }
        Top_Node* top = grid_find_node(grid, origin);
        if (!top) return false;
        try {
            order.push_back(top);
            top->tile_values.assign(size_t(S) * TOP_CHILDREN, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        uint64_t child_mask[512];
        if (!in.read(child_mask, sizeof(child_mask)) || !in.read(top->value_mask, sizeof(top->value_mask))) return false;
        if (overlaps(child_mask, top->value_mask, 512)) {
            log_error("Node has a tile and a child in the same slot");
            return false;
        }
        if (!read_node_values(st, grid->tree_flags, S, TOP_CHILDREN, top->tile_values, top->value_mask)) return false;
        bool ok = true;
        for_each_bit(child_mask, 512, [&](uint32_t i) {
            if (!ok) return;
            if (in.left() < 1024 + 1) {
                in.ok = ok = false;
                return;
            }
            Middle_Node* mid = node_find_child(top, i);
            if (!mid) {
                ok = false;
                return;
            }
            try {
                mid->tile_values.assign(size_t(S) * MIDDLE_CHILDREN, 0);
            } catch (const std::bad_alloc&) {
                ok = false;
                return;
            }
            uint64_t mid_children[64];
            ok = in.read(mid_children, sizeof(mid_children)) && in.read(mid->value_mask, sizeof(mid->value_mask));
            if (ok && overlaps(mid_children, mid->value_mask, 64)) {
                log_error("Node has a tile and a child in the same slot");
                ok = false;
            }
            ok = ok && read_node_values(st, grid->tree_flags, S, MIDDLE_CHILDREN, mid->tile_values, mid->value_mask);
            for_each_bit(mid_children, 64, [&](uint32_t j) {
                if (!ok) return;
                if (in.left() < 64) {
                    in.ok = ok = false;
                    return;
                }
                Leaf* leaf = leaf_new(mid, j, grid);
                ok = leaf && in.read(leaf->value_mask, 64);
                if (ok) {
                    int64_t pos[3];
                    leaf_position(top, i, j, pos);
                    leaf_update_active(leaf, grid, pos);
                }
            });
        });
        if (!ok) return false;
    }
    // Buffers: every leaf again, in topology order.
    const uint32_t leaf_bytes = S * LEAF_VOXELS;
    for (Top_Node* top : order) {
        bool ok = true;
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            Middle_Node* mid = top->children[i].get();
            for_each_bit(mid->child_mask, 64, [&](uint32_t j) {
                if (!ok) return;
                Leaf* leaf = mid->children[j].get();
                ok = in.read(leaf->value_mask, 64) && leaf->values.size() >= leaf_bytes &&
                     read_node_values(st, grid->tree_flags, S, LEAF_VOXELS, leaf->values, leaf->value_mask);
            });
        });
        if (!ok) return false;
    }
    // Active tiles become full leaves.
    for (Top_Node* top : order) {
        bool ok = true;
        for_each_bit(top->child_mask, 512, [&](uint32_t i) {
            Middle_Node* mid = top->children[i].get();
            for_each_bit(mid->value_mask, 64, [&](uint32_t t) {
                ok = ok && fill_tile_leaf(st, grid, mid, t, top, i, mid->tile_values.data() + size_t(t) * S, S);
            });
            std::memset(mid->value_mask, 0, sizeof(mid->value_mask));
            std::vector<uint8_t>().swap(mid->tile_values);
        });
        if (!ok) return false;
        for_each_bit(top->value_mask, 512, [&](uint32_t t) {
            if (!ok) return;
            Middle_Node* mid = node_find_child(top, t);
            if (!mid) {
                ok = false;
                return;
            }
            const uint8_t* value = top->tile_values.data() + size_t(t) * S;
            for (uint32_t j = 0; j < MIDDLE_CHILDREN && ok; ++j) ok = fill_tile_leaf(st, grid, mid, j, top, t, value, S);
        });
        if (!ok) return false;
        std::memset(top->value_mask, 0, sizeof(top->value_mask));
        std::vector<uint8_t>().swap(top->tile_values);
    }
    return true;
}

bool read_transform(Input& in, double m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1.0 : 0.0;
    std::string name;
    if (!read_string(in, &name)) return false;
    double v[18];
    if (name == "AffineMap") return in.read(m, 16 * sizeof(double));
    if (name == "UniformScaleMap") {
        if (!in.read(v, 15 * sizeof(double))) return false;
        m[0] = v[0], m[5] = v[1], m[10] = v[2];
        return true;
    }
    if (name == "ScaleTranslateMap" || name == "UniformScaleTranslateMap") {
        if (!in.read(v, 18 * sizeof(double))) return false;
        m[12] = v[0], m[13] = v[1], m[14] = v[2];
        m[0] = v[3], m[5] = v[4], m[10] = v[5];
        return true;
    }
    log_error("Unsupported transform: %s", name.c_str());
    return false;
}

bool value_type_from_name(std::string_view name, Grid_Value_Type* out) {
    for (uint8_t t = 0; t < 4; ++t) {
        if (grid_type_name(Grid_Value_Type(t)) == name) {
            *out = Grid_Value_Type(t);
            return true;
        }
    }
    return false;
}

bool read_grid(Read_State& st) {
    Input& in = st.in;
    std::string name, type;
    if (!read_string(in, &name)) return false;
    log_info("Grid name: %s", name.c_str());
    if (!read_string(in, &type)) return false;
    uint32_t parent = 0;
    if (!in.value(&parent)) return false;
    if (parent != 0) {
        log_error("Grid has instance parent, which is not supported");
        return false;
    }
    int64_t offsets[3];
    uint32_t compression = 0;
    if (!in.read(offsets, sizeof(offsets)) || !in.value(&compression)) return false;
    if (compression & ~uint32_t(0x6)) {
        log_error("Grid has compression (%u), which is not supported", compression & ~uint32_t(0x6));
        return false;
    }
    if (!skip_metadata(in)) return false;
    double m[16];
    if (!read_transform(in, m)) return false;
    // A voxel size or placement that is not a finite number would carry NaN
    // into every bound and sample position computed from the grid.
    for (double v : m)
        if (!std::isfinite(v)) {
            log_error("Grid %s has a transform that is not finite", name.c_str());
            read_error("grid \"%s\": a transform number that is not finite", name.c_str());
            return false;
        }
    Grid_Value_Type vt{};
    if (!value_type_from_name(type, &vt)) {
        log_error("Unknown grid type: %s", type.c_str());
        return false;
    }
    std::unique_ptr<Grid> grid;
    try {
        grid = std::make_unique<Grid>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    const uint8_t flags = uint8_t(((compression & 0x4) ? 1 : 0) | ((compression & 0x2) ? 2 : 0));
    if (!grid_init(grid.get(), name, vt, 0, nullptr, m, flags)) return false;
    if (!read_tree(st, grid.get())) return false;
    try {
        st.volume->grids.push_back(std::move(grid));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

void volume_read_set_tile_voxel_limit(uint64_t voxels) { g_tile_voxel_limit.store(voxels); }

bool volume_test(Context*, kio::Stream* stream) {
    if (!stream || !kio::stream_ok(stream)) return false;
    uint8_t bytes[8];
    uint64_t got = 0;
    while (got < 8) {
        kio::Count_Result r = kio::stream_read_at(stream, bytes + got, 8 - got, got);
        if (!r.ok || r.count == 0) return false;
        got += r.count;
    }
    static const uint8_t MAGIC[8] = {0x20, 0x42, 0x44, 0x56, 0, 0, 0, 0};
    return std::memcmp(bytes, MAGIC, 8) == 0;
}

Read_Result volume_read(Context*, kio::Stream* stream, uint64_t) {
    Volume* volume = volume_new(0, 0.0f, "1.0.1");
    if (!volume) return {};
    volume->from_file = true;
    Read_State st{Input(stream), volume};
    Input& in = st.in;
    auto fail = [&]() -> Read_Result {
        read_error("the VDB file is damaged or holds what this reader does not take");
        volume_free(volume);
        return {};
    };
    uint64_t magic = 0;
    if (!in.value(&magic) || magic != VDB_MAGIC) {
        log_error("Invalid magic number, is this really a VDB file?");
        return fail();
    }
    uint32_t version = 0, major = 0, minor = 0;
    if (!in.value(&version)) return fail();
    if (version != 224) {
        log_error("Unsupported file version %u", version);
        return fail();
    }
    if (!in.value(&major) || !in.value(&minor)) return fail();
    log_info("Library version: %u.%u", major, minor);
    uint8_t offsets_flag = 0;
    char uuid[37] = {};
    if (!in.value(&offsets_flag) || !in.read(uuid, 36)) return fail();
    log_info("GUID: %s", uuid);
    uint32_t count = 0;
    if (!skip_metadata(in) || !in.value(&count)) return fail();
    log_info("File has %u grid(s)", count);
    try {
        volume->compressed_bytes.reserve(65536);
        volume->active_values.reserve(65536);
    } catch (const std::bad_alloc&) {
        return fail();
    }
    for (uint32_t g = 0; g < count; ++g) {
        if (!read_grid(st)) return fail();
    }
    std::vector<uint8_t>().swap(volume->compressed_bytes);
    std::vector<uint8_t>().swap(volume->active_values);
    return {volume, true};
}

}  // namespace kam
