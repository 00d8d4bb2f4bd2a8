// The sparse volume model: grids, their node trees and leaf arenas.
#include "kam/vdb.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kam {

namespace {

constexpr bool bounds_empty(const int32_t mn[3], const int32_t mx[3]) {
    return mn[0] > mx[0] || mn[1] > mx[1] || mn[2] > mx[2];
}

template <typename T>
std::unique_ptr<T> make_zeroed() {
    try {
        return std::make_unique<T>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

uint32_t grid_value_size(Grid_Value_Type type) {
    switch (type) {
    case Grid_Value_Type::FLOAT_HALF: return 2;
    case Grid_Value_Type::FLOAT: return 4;
    case Grid_Value_Type::VEC3S_HALF: return 6;
    case Grid_Value_Type::VEC3S: return 12;
    }
    return 0;
}

uint32_t grid_leaf_buffer_size(Grid_Value_Type type) { return grid_value_size(type) * LEAF_VOXELS; }

std::string_view grid_type_name(Grid_Value_Type type) {
    switch (type) {
    case Grid_Value_Type::FLOAT_HALF: return "Tree_float_5_4_3_HalfFloat";
    case Grid_Value_Type::FLOAT: return "Tree_float_5_4_3";
    case Grid_Value_Type::VEC3S_HALF: return "Tree_vec3s_5_4_3_HalfFloat";
    case Grid_Value_Type::VEC3S: return "Tree_vec3s_5_4_3";
    }
    return {};
}

bool grid_value_type_is_half(Grid_Value_Type type) {
    return type == Grid_Value_Type::FLOAT_HALF || type == Grid_Value_Type::VEC3S_HALF;
}

// ---- leaf arena --------------------------------------------------------------

void Leaf_Arena::Free_Block::operator()(uint8_t* p) const { std::free(p); }

bool Leaf_Arena::reserve_first_block() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!blocks_.empty()) return true;
    auto* block = static_cast<uint8_t*>(std::calloc(MIN_BLOCK + 64, 1));
    if (!block) return false;
    try {
        blocks_.emplace_back(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        return false;
    }
    cursor_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63));
    left_ = MIN_BLOCK;
    return true;
}

std::span<uint8_t> Leaf_Arena::take(size_t n) {
    const size_t rounded = (n + 63) & ~size_t(63);
    std::lock_guard<std::mutex> lock(mutex_);
    if (rounded > left_) {
        const size_t size = std::max(MIN_BLOCK, rounded);
        // Fresh zeroed memory: buffers are never reused within the grid's life.
        auto* block = static_cast<uint8_t*>(std::calloc(size + 64, 1));
        if (!block) return {};
        try {
            blocks_.emplace_back(block);
        } catch (const std::bad_alloc&) {
            std::free(block);
            return {};
        }
        cursor_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t(63));
        left_ = size;
    }
    std::span<uint8_t> out(cursor_, n);
    cursor_ += rounded;
    left_ -= rounded;
    return out;
}

void Leaf_Arena::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
    cursor_ = nullptr;
    left_ = 0;
}

// ---- index arithmetic ----------------------------------------------------------

uint32_t top_slot(int32_t x, int32_t y, int32_t z) {
    return 4 * uint32_t((x >> 12) & 1) + 2 * uint32_t((y >> 12) & 1) + uint32_t((z >> 12) & 1);
}
uint32_t top_child_slot(int32_t x, int32_t y, int32_t z) {
    return uint32_t((x >> 7) & 31) * 1024 + uint32_t((y >> 7) & 31) * 32 + uint32_t((z >> 7) & 31);
}
uint32_t middle_child_slot(int32_t x, int32_t y, int32_t z) {
    return uint32_t((x >> 3) & 15) * 256 + uint32_t((y >> 3) & 15) * 16 + uint32_t((z >> 3) & 15);
}
uint32_t leaf_voxel_slot(int32_t x, int32_t y, int32_t z) {
    return uint32_t(x & 7) * 64 + uint32_t(y & 7) * 8 + uint32_t(z & 7);
}

// ---- volumes and grids -----------------------------------------------------------

void volume_init(Volume* volume, int32_t timestep, float simulation_time, std::string_view version) {
    volume->timestep = timestep;
    volume->simulation_time = simulation_time;
    try {
        volume->cindrova_version.assign(version);
    } catch (const std::bad_alloc&) {
        volume->cindrova_version.clear();
    }
    volume->grids.clear();
}

Volume* volume_new(int32_t timestep, float simulation_time, std::string_view version) {
    std::unique_ptr<Volume> v = make_zeroed<Volume>();
    if (!v) return nullptr;
    volume_init(v.get(), timestep, simulation_time, version);
    return v.release();
}

bool grid_init(Grid* grid, std::string_view name, Grid_Value_Type value_type, uint8_t grid_class,
               const int32_t original_texture_resolution[3], const double transform[16], uint8_t tree_flags) {
    try {
        grid->name.assign(name);
    } catch (const std::bad_alloc&) {
        grid->name.clear();
    }
    grid->value_type = value_type;
    grid->grid_class = grid_class;
    grid->tree_flags = tree_flags;
    grid->active_count = 0;
    for (int a = 0; a < 3; ++a) {
        grid->bbox_min[a] = EMPTY_BBOX_MIN;
        grid->bbox_max[a] = EMPTY_BBOX_MAX;
        grid->original_texture_resolution[a] = original_texture_resolution ? original_texture_resolution[a] : 0;
    }
    grid->top_nodes.clear();
    for (int i = 0; i < 16; ++i) grid->transform[i] = transform ? transform[i] : (i % 5 == 0 ? 1.0 : 0.0);
    return grid->arena.reserve_first_block();
}

Grid* volume_add_grid(Volume* volume, std::string_view name, Grid_Value_Type value_type, uint8_t grid_class,
                      const int32_t original_texture_resolution[3], const double transform[16]) {
    for (const auto& g : volume->grids) {
        if (g->name == name) return nullptr;
    }
    std::unique_ptr<Grid> grid = make_zeroed<Grid>();
    if (!grid) return nullptr;
    if (!grid_init(grid.get(), name, value_type, grid_class, original_texture_resolution, transform, 0)) return nullptr;
    try {
        volume->grids.push_back(std::move(grid));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return volume->grids.back().get();
}

Top_Node* grid_find_node(Grid* grid, const int32_t c[3]) {
    const Top_Origin origin{c[0] & ~4095, c[1] & ~4095, c[2] & ~4095};
    auto it = grid->top_nodes.find(origin);
    if (it != grid->top_nodes.end()) return it->second.get();
    std::unique_ptr<Top_Node> node = make_zeroed<Top_Node>();
    if (!node) return nullptr;
    for (int a = 0; a < 3; ++a) node->origin[a] = origin[a];
    try {
        return grid->top_nodes.emplace(origin, std::move(node)).first->second.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Middle_Node* node_find_child(Top_Node* node, uint32_t slot) {
    if (slot >= TOP_CHILDREN) return nullptr;
    if (!(node->child_mask[slot / 64] >> (slot % 64) & 1)) {
        node->children[slot] = make_zeroed<Middle_Node>();
        if (!node->children[slot]) return nullptr;
        node->child_mask[slot / 64] |= uint64_t(1) << (slot % 64);
    }
    return node->children[slot].get();
}

std::unique_ptr<Leaf> grid_make_leaf(Grid* grid) {
    const uint32_t size = grid_leaf_buffer_size(grid->value_type);
    std::span<uint8_t> values = grid->arena.take(size);
    if (size && values.empty()) return nullptr;
    std::unique_ptr<Leaf> leaf = make_zeroed<Leaf>();
    if (leaf) leaf->values = values;
    return leaf;
}

Leaf* leaf_new(Middle_Node* node, uint32_t slot, Grid* grid) {
    if (slot >= MIDDLE_CHILDREN) return nullptr;
    if (!(node->child_mask[slot / 64] >> (slot % 64) & 1)) {
        node->children[slot] = grid_make_leaf(grid);
        if (!node->children[slot]) return nullptr;
        node->child_mask[slot / 64] |= uint64_t(1) << (slot % 64);
    }
    return node->children[slot].get();
}

void leaf_set_voxel(Leaf* leaf, Grid_Value_Type type, uint32_t x, uint32_t y, uint32_t z, const void* value) {
    const uint32_t slot = leaf_voxel_slot(int32_t(x), int32_t(y), int32_t(z));
    const uint32_t size = grid_value_size(type);
    if (size && leaf->values.size() >= (slot + 1) * size) std::memcpy(leaf->values.data() + slot * size, value, size);
    const uint64_t bit = uint64_t(1) << (slot % 64);
    if (leaf->value_mask[slot / 64] & bit) return;
    leaf->value_mask[slot / 64] |= bit;
    const int32_t local[3] = {int32_t(x & 7), int32_t(y & 7), int32_t(z & 7)};
    for (int a = 0; a < 3; ++a) {
        leaf->bbox_min[a] = std::min(leaf->bbox_min[a], local[a]);
        leaf->bbox_max[a] = std::max(leaf->bbox_max[a], local[a]);
    }
    ++leaf->active_count;
}

bool grid_insert_leaf(Grid* grid, const int32_t origin[3], std::unique_ptr<Leaf> leaf) {
    Top_Node* top = grid_find_node(grid, origin);
    if (!top) return false;
    Middle_Node* middle = node_find_child(top, top_child_slot(origin[0], origin[1], origin[2]));
    if (!middle) return false;
    const uint32_t slot = middle_child_slot(origin[0], origin[1], origin[2]);
    if (middle->child_mask[slot / 64] >> (slot % 64) & 1) return false;
    middle->child_mask[slot / 64] |= uint64_t(1) << (slot % 64);
    if (!bounds_empty(leaf->bbox_min, leaf->bbox_max)) {
        for (int a = 0; a < 3; ++a) {
            grid->bbox_min[a] = std::min(grid->bbox_min[a], leaf->bbox_min[a] + origin[a]);
            grid->bbox_max[a] = std::max(grid->bbox_max[a], leaf->bbox_max[a] + origin[a]);
        }
    }
    grid->active_count += leaf->active_count;
    middle->children[slot] = std::move(leaf);
    return true;
}

const uint8_t* grid_voxel(const Grid* grid, int32_t x, int32_t y, int32_t z, bool* active) {
    if (active) *active = false;
    auto it = grid->top_nodes.find(Top_Origin{x & ~4095, y & ~4095, z & ~4095});
    if (it == grid->top_nodes.end()) return nullptr;
    const Middle_Node* middle = it->second->children[top_child_slot(x, y, z)].get();
    if (!middle) return nullptr;
    const Leaf* leaf = middle->children[middle_child_slot(x, y, z)].get();
    if (!leaf) return nullptr;
    const uint32_t slot = leaf_voxel_slot(x, y, z);
    if (active) *active = leaf->value_mask[slot / 64] >> (slot % 64) & 1;
    const uint32_t size = grid_value_size(grid->value_type);
    if (leaf->values.size() < (slot + 1) * size) return nullptr;
    return leaf->values.data() + slot * size;
}

void volume_fini(Volume* volume) {
    if (!volume) return;
    std::string().swap(volume->cindrova_version);
    for (auto& grid : volume->grids) {
        // The arena goes first: every leaf value buffer at once; the nodes
        // and leaf records follow with the grid.
        grid->arena.release();
        grid->top_nodes.clear();
    }
    std::vector<std::unique_ptr<Grid>>().swap(volume->grids);
    std::vector<uint8_t>().swap(volume->compressed_bytes);
    std::vector<uint8_t>().swap(volume->active_values);
}

void volume_free(Volume* volume) {
    if (!volume) return;
    volume_fini(volume);
    std::unique_ptr<Volume> owned(volume);
}

void volume_free_untyped(Context*, void* data) {
    auto* volume = static_cast<Volume*>(data);
    if (volume && volume->from_file) volume_free(volume);
}

void* volume_borrow(Context*, void* data, uint64_t flags) {
    auto* volume = static_cast<Volume*>(data);
    if (!volume || !(flags & 1)) return nullptr;
    volume->from_file = false;
    return volume;
}

}  // namespace kam
