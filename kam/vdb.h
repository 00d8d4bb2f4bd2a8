#pragma once
// Sparse volumes in the shape VDB files store them: a volume holds named
// grids, each a tree of top nodes (32^3 children), middle nodes (16^3
// children) and leaves of 8^3 voxels. The export builds them from voxel data,
// the VDB writer serialises them and the VDB reader fills them from files.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kam/context.h"

namespace kam {

enum class Grid_Value_Type : uint8_t {
    FLOAT_HALF = 0,
    FLOAT = 1,
    VEC3S_HALF = 2,
    VEC3S = 3,
};

// The byte before each node's values in a file.
enum class Mask_Compression : uint8_t {
    NO_MASK_OR_INACTIVE_VALS = 0,
    NO_MASK_AND_MINUS_BG = 1,
    NO_MASK_AND_ONE_INACTIVE_VAL = 2,
    MASK_AND_NO_INACTIVE_VALS = 3,
    MASK_AND_ONE_INACTIVE_VAL = 4,
    MASK_AND_TWO_INACTIVE_VALS = 5,
    NO_MASK_AND_ALL_VALS = 6,
};

constexpr uint32_t LEAF_VOXELS = 512;
constexpr uint32_t MIDDLE_CHILDREN = 4096;
constexpr uint32_t TOP_CHILDREN = 32768;
constexpr int32_t EMPTY_BBOX_MIN = 2147483647;
constexpr int32_t EMPTY_BBOX_MAX = -2147483647 - 1;

// Bytes per voxel (2, 4, 6, 12); 0 outside the four types.
uint32_t grid_value_size(Grid_Value_Type type);
// Bytes of a leaf's 512 values; 0 outside the four types.
uint32_t grid_leaf_buffer_size(Grid_Value_Type type);
// The grid type name of the file ("Tree_float_5_4_3_HalfFloat", ...); empty outside the four.
std::string_view grid_type_name(Grid_Value_Type type);
bool grid_value_type_is_half(Grid_Value_Type type);

// Zero-filled memory for leaf value buffers, carved from blocks of at least
// 1 MiB and released all at once; several threads may take from it.
class Leaf_Arena {
public:
    static constexpr size_t MIN_BLOCK = 1u << 20;
    // n bytes aligned to 64, zero-filled; empty on allocation failure.
    std::span<uint8_t> take(size_t n);
    void release();
    bool reserve_first_block();
    ~Leaf_Arena() { release(); }

private:
    struct Free_Block {
        void operator()(uint8_t* p) const;
    };
    std::mutex mutex_;
    std::vector<std::unique_ptr<uint8_t, Free_Block>> blocks_;
    uint8_t* cursor_ = nullptr;
    size_t left_ = 0;
};

struct Leaf {
    uint64_t value_mask[8] = {};
    std::span<uint8_t> values;   // 512 values of the grid's type, from the grid arena
    int32_t bbox_min[3] = {EMPTY_BBOX_MIN, EMPTY_BBOX_MIN, EMPTY_BBOX_MIN};
    int32_t bbox_max[3] = {EMPTY_BBOX_MAX, EMPTY_BBOX_MAX, EMPTY_BBOX_MAX};
    uint16_t active_count = 0;
};

struct Middle_Node {
    uint64_t child_mask[64] = {};
    std::unique_ptr<Leaf> children[MIDDLE_CHILDREN];
    uint64_t value_mask[64] = {};
    std::vector<uint8_t> tile_values;
};

struct Top_Node {
    int32_t origin[3] = {};
    uint64_t child_mask[512] = {};
    std::unique_ptr<Middle_Node> children[TOP_CHILDREN];
    uint64_t value_mask[512] = {};
    std::vector<uint8_t> tile_values;
};

// Top nodes by origin (multiples of 4096), in ascending x, then y, then z:
// the root map of the tree. Coordinates 0..8191 give the eight slots of the
// 2 x 2 x 2 table in slot order; files centred on the origin add negative ones.
using Top_Origin = std::array<int32_t, 3>;
using Top_Map = std::map<Top_Origin, std::unique_ptr<Top_Node>>;

struct Grid {
    std::string name;
    Grid_Value_Type value_type = Grid_Value_Type::FLOAT;
    uint8_t grid_class = 0;    // VDB grid class: 0 unknown, 1 level set, 2 fog volume, 3 staggered
    // How a vector grid's values turn with the transform (OpenVDB's vector
    // types: 0 invariant, 1 covariant, 2 covariant normalize, 3 contravariant
    // relative, 4 contravariant absolute); written for vector grids only.
    uint8_t vector_type = 0;
    uint8_t tree_flags = 0;    // bit 0 blosc values, bit 1 active-mask compression (files only)
    uint64_t active_count = 0;
    int32_t bbox_min[3] = {EMPTY_BBOX_MIN, EMPTY_BBOX_MIN, EMPTY_BBOX_MIN};
    int32_t bbox_max[3] = {EMPTY_BBOX_MAX, EMPTY_BBOX_MAX, EMPTY_BBOX_MAX};
    int32_t original_texture_resolution[3] = {};
    Top_Map top_nodes;
    double transform[16] = {};   // index to world, row-major, row-vector convention
    Leaf_Arena arena;
};

struct Volume {
    bool from_file = false;
    int32_t timestep = 0;  // the simulation step, written as "frame"
    float simulation_time = 0.0f;
    float seconds_per_step = 0.0f;  // the simulation's time step, written as "timestep" when known
    std::string cindrova_version;
    std::vector<std::unique_ptr<Grid>> grids;
    std::vector<uint8_t> compressed_bytes;   // reader scratch
    std::vector<uint8_t> active_values;      // reader scratch
};

void volume_init(Volume* volume, int32_t timestep, float simulation_time, std::string_view version);
Volume* volume_new(int32_t timestep, float simulation_time, std::string_view version);
// Null when the name is taken (exact bytes) or allocation fails.
Grid* volume_add_grid(Volume* volume, std::string_view name, Grid_Value_Type value_type, uint8_t grid_class,
                      const int32_t original_texture_resolution[3], const double transform[16]);
bool grid_init(Grid* grid, std::string_view name, Grid_Value_Type value_type, uint8_t grid_class,
               const int32_t original_texture_resolution[3], const double transform[16], uint8_t tree_flags);
// The top node holding the coordinate, made when missing; null on allocation failure.
Top_Node* grid_find_node(Grid* grid, const int32_t coordinate[3]);
Middle_Node* node_find_child(Top_Node* node, uint32_t slot);
Leaf* leaf_new(Middle_Node* node, uint32_t slot, Grid* grid);
// A fresh leaf with a zeroed buffer from the grid arena, not yet in the tree.
std::unique_ptr<Leaf> grid_make_leaf(Grid* grid);
// Marks voxel (x, y, z) of the leaf (local 0..7) active with the value bytes.
void leaf_set_voxel(Leaf* leaf, Grid_Value_Type type, uint32_t x, uint32_t y, uint32_t z, const void* value);
// Hangs a finished leaf at origin (low three bits zero). False, and the leaf
// is dropped, when the position is taken.
bool grid_insert_leaf(Grid* grid, const int32_t origin[3], std::unique_ptr<Leaf> leaf);
// The value bytes of a voxel, or null where no leaf holds it; *active says its mask bit.
const uint8_t* grid_voxel(const Grid* grid, int32_t x, int32_t y, int32_t z, bool* active);

uint32_t top_child_slot(int32_t x, int32_t y, int32_t z);
uint32_t middle_child_slot(int32_t x, int32_t y, int32_t z);
uint32_t leaf_voxel_slot(int32_t x, int32_t y, int32_t z);
// Slot of the 2 x 2 x 2 table of coordinates 0..8191.
uint32_t top_slot(int32_t x, int32_t y, int32_t z);

void volume_fini(Volume* volume);
void volume_free(Volume* volume);
// Free procedure of the VDB reader row: only volumes the reader made.
void volume_free_untyped(Context* ctx, void* data);

// The VDB writer row's procedures.
bool volume_write(Context* ctx, kio::Stream* dst, void* data, uint64_t flags);
// Flags bit 0 lends the caller's volume to the request (its from_file is
// cleared, so the row's free, volume_free_untyped, leaves it the caller's);
// without it the request gets nothing to write.
void* volume_borrow(Context* ctx, void* data, uint64_t flags);

// The VDB reader row's procedures.
bool volume_test(Context* ctx, kio::Stream* stream);
Read_Result volume_read(Context* ctx, kio::Stream* stream, uint64_t flags);
// Most voxels that active tiles of one file may expand to.
void volume_read_set_tile_voxel_limit(uint64_t voxels);

}  // namespace kam
