// The VDB export: GPU leaf masks, read-back, leaves built on the worker
// pool, the volume handed to the asynchronous "VDB" writer.
//
// Sections, in order: Read-back areas; Leaves; Start, end, cancel; Grid
// transforms; One frame.
#include "cindrova2/export/export_internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/gl/gl.h"
#include "base/half.h"
#include "base/log.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/uniforms.h"
#include "kam/context.h"
#include "kam/vdb.h"
#include "kio/kio.h"
#include "kts/kts.h"

namespace cindrova2 {

namespace {

using cindrova_simulator::CoordinateSystem;
using cindrova_simulator::Program_Type;
using cindrova_simulator::Texture_Name;
using cindrova_simulator::Texture_Swap_Chain;

using Mat = double[4][4];

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint32_t blocks(uint32_t size) { return (size + 7) / 8; }

void mat_identity(Mat m) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0 : 0.0;
}
void mat_mul(const Mat a, const Mat b, Mat out) {
    Mat r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

// For each output axis the texture axis it takes, and whether texture y runs mirrored.
struct Axes {
    uint32_t map[3] = {0, 1, 2};
    bool mirror = false;
};
Axes axes_of(CoordinateSystem system) {
    Axes a;
    if (system == CoordinateSystem::Y_Up_Left_Handed || system == CoordinateSystem::Y_Up_Right_Handed)
        a.map[1] = 2, a.map[2] = 1;
    a.mirror = system == CoordinateSystem::Y_Up_Right_Handed || system == CoordinateSystem::Z_Up_Left_Handed;
    return a;
}

// ---- Read-back areas ------------------------------------------------------------

void release_block(Export_State& state) {
    if (state.vdb_block) ::munmap(state.vdb_block, state.vdb_block_size);
    state.vdb_block = nullptr;
    state.vdb_block_size = 0;
    state.vdb_voxels = {};
    state.vdb_velocity = {};
    state.vdb_leaf_mask = {};
    state.vdb_velocity_leaf_mask = {};
    std::fill(std::begin(state.vdb_scalar_size), std::end(state.vdb_scalar_size), 0u);
    std::fill(std::begin(state.vdb_velocity_size), std::end(state.vdb_velocity_size), 0u);
}

void release_textures(Export_State& state) {
    for (auto* chain : {&state.vdb_leaf_mask_texture, &state.vdb_velocity_leaf_mask_texture}) {
        if (*chain && (*chain)->handle_storage_variant.tag != 0) cindrova_simulator::delete_texture_chain(**chain);
        chain->reset();
    }
}

Texture_Name scalar_texture_name(const cindrova_simulator::Simulation_Context& sc) {
    return sc.upscaling == cindrova_simulator::Upscaler_Setting::None ? Texture_Name::Advection
                                                                       : Texture_Name::Advection_Upscaled;
}

bool wants_scalars(const nodes::Node_Export_VDB* n) {
    return n->export_density || n->export_temperature || n->export_fuel || n->export_flames;
}

// Lays out the four areas in one block of memory for the simulator's present
// texture sizes and makes the leaf-mask textures. Velocity areas and the
// velocity mask texture only when a node exports velocity.
bool layout_vdb_memory(Export_State& state, cindrova_simulator::Context& sim) {
    bool scalars = false, velocity = false;
    for (graph::Node* n : state.vdbs) {
        const auto* v = reinterpret_cast<const nodes::Node_Export_VDB*>(n);
        scalars = scalars || wants_scalars(v);
        velocity = velocity || v->export_velocity;
    }
    const Texture_Swap_Chain& st = sim.textures[size_t(scalar_texture_name(sim.sim_ctx))];
    const Texture_Swap_Chain& vt = sim.textures[size_t(Texture_Name::Velocity)];
    release_block(state);
    release_textures(state);
    const uint64_t s_cells = uint64_t(st.w) * st.h * st.d, v_cells = uint64_t(vt.w) * vt.h * vt.d;
    const uint64_t s_mask = uint64_t(blocks(st.w)) * blocks(st.h) * blocks(st.d);
    const uint64_t v_mask = uint64_t(blocks(vt.w)) * blocks(vt.h) * blocks(vt.d);
    const uint64_t voxels_bytes = scalars ? s_cells * 8 : 0, velocity_bytes = velocity ? v_cells * 8 : 0;
    const uint64_t page = uint64_t(std::max<long>(4096, ::sysconf(_SC_PAGESIZE)));
    const uint64_t total = voxels_bytes + velocity_bytes + s_mask + v_mask;
    const uint64_t size = std::max<uint64_t>(page, (total + page - 1) / page * page);
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        log_error("VDB export: no memory for %llu bytes of read-back areas", (unsigned long long)size);
        return false;
    }
    state.vdb_block = block;
    state.vdb_block_size = size;
    uint8_t* at = static_cast<uint8_t*>(block);
    state.vdb_voxels = {reinterpret_cast<uint64_t*>(at), size_t(voxels_bytes / 8)};
    at += voxels_bytes;
    state.vdb_velocity = {reinterpret_cast<uint64_t*>(at), size_t(velocity_bytes / 8)};
    at += velocity_bytes;
    state.vdb_leaf_mask = {at, size_t(s_mask)};
    at += s_mask;
    state.vdb_velocity_leaf_mask = {at, size_t(v_mask)};
    for (int a = 0; a < 3; a++) {
        state.vdb_scalar_size[a] = st.size[a];
        state.vdb_velocity_size[a] = vt.size[a];
    }
    using cindrova_simulator::Internal_Texture_Format;
    using cindrova_simulator::Texture_Addressing_Mode;
    if (s_mask > 0)
        state.vdb_leaf_mask_texture = std::make_unique<Texture_Swap_Chain>(cindrova_simulator::make_texture_chain(
            Texture_Name::External, Internal_Texture_Format::R8UI, blocks(st.w), blocks(st.h), blocks(st.d), false,
            Texture_Addressing_Mode::Clamp, false, 1));
    if (velocity && v_mask > 0)
        state.vdb_velocity_leaf_mask_texture = std::make_unique<Texture_Swap_Chain>(
            cindrova_simulator::make_texture_chain(Texture_Name::External, Internal_Texture_Format::R8UI,
                                                   blocks(vt.w), blocks(vt.h), blocks(vt.d), false,
                                                   Texture_Addressing_Mode::Clamp, false, 2));
    cindrova_simulator::forget_bound_textures(sim);
    return true;
}

bool layout_matches(const Export_State& state, const Texture_Swap_Chain& st, const Texture_Swap_Chain& vt) {
    if (!state.vdb_block) return false;
    for (int a = 0; a < 3; a++)
        if (state.vdb_scalar_size[a] != st.size[a] || state.vdb_velocity_size[a] != vt.size[a]) return false;
    return true;
}

// Reads level 0 of a 3D texture into memory of exactly its size.
void read_texture(cindrova_simulator::Handle handle, GLenum format, GLenum type, void* destination) {
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_3D, GLuint(handle));
    gl::glGetTexImage(GL_TEXTURE_3D, 0, format, type, destination);
    gl::glBindTexture(GL_TEXTURE_3D, 0);
}

// ---- Leaves -------------------------------------------------------------------------

// What every fill job of one frame shares.
struct Vdb_Fill_Context {
    int64_t scalar_size[3] = {};
    int64_t velocity_size[3] = {};
    const uint64_t* voxels = nullptr;
    const uint64_t* velocity = nullptr;
    uint32_t axis_map[3] = {0, 1, 2};
    bool mirror = false;
    uint16_t offsets[4] = {};
    uint16_t scales[4] = {};
    // Texture velocity (x, y, z) times this (row-vector) is the velocity in
    // the output axes and length units per second.
    float velocity_matrix[3][3] = {};
    kam::Grid* grids[8] = {};   // density, temperature, fuel, flames, velocity, velocity_x, _y, _z
    kts::Event event;
    int64_t pending = 0;
};

struct Vdb_Work {
    Vdb_Fill_Context* ctx = nullptr;
    int64_t origin[3] = {};   // texture orientation before the mirror, multiples of 8
    int32_t channel = 0;      // scalar channel, or velocity component
    std::unique_ptr<kam::Leaf> leaf;
};

void work_add(std::vector<Vdb_Work>& list, Vdb_Fill_Context* ctx, int64_t x, int64_t y, int64_t z, int32_t channel) {
    Vdb_Work w;
    w.ctx = ctx;
    w.origin[0] = x;
    w.origin[1] = y;
    w.origin[2] = z;
    w.channel = channel;
    list.push_back(std::move(w));
}

void job_done(Vdb_Fill_Context& c) {
    c.event.mutex.lock();
    c.pending--;
    c.event.cond.signal();
    c.event.mutex.unlock();
}

// Visits the texture voxels of the work item's block, clipped to the
// texture: f(texture cell, leaf x, leaf y, leaf z).
template <class F> void for_block(const Vdb_Work& w, const int64_t size[3], const uint64_t* cells, F&& f) {
    const Vdb_Fill_Context& c = *w.ctx;
    for (int64_t k = 0; k < 8; k++)
        for (int64_t j = 0; j < 8; j++)
            for (int64_t i = 0; i < 8; i++) {
                const int64_t x = w.origin[0] + i, y = w.origin[1] + j, z = w.origin[2] + k;
                if (x >= size[0] || y >= size[1] || z >= size[2]) continue;
                const int64_t row = c.mirror ? size[1] - 1 - y : y;
                const uint64_t cell = cells[size_t((z * size[1] + row) * size[0] + x)];
                const int64_t local[3] = {i, j, k};
                f(cell, uint32_t(local[c.axis_map[0]]), uint32_t(local[c.axis_map[1]]), uint32_t(local[c.axis_map[2]]));
            }
}

uint16_t component(uint64_t cell, int c) { return uint16_t(cell >> (16 * c)); }

// A velocity in the output's units can pass the largest half (65504 mm/s is
// 65 m/s): it is kept at the largest finite value of its sign.
uint16_t saturated_half(float f) {
    constexpr float largest = 65504.0f;
    return base::half_from_float(f > largest ? largest : f < -largest ? -largest : f);
}

// The velocity vector of a cell in the output axes and units.
void output_vector(const Vdb_Fill_Context& c, uint64_t cell, uint16_t out[3]) {
    const float v[3] = {base::half_to_float(component(cell, 0)), base::half_to_float(component(cell, 1)),
                        base::half_to_float(component(cell, 2))};
    for (int a = 0; a < 3; a++)
        out[a] = saturated_half(v[0] * c.velocity_matrix[0][a] + v[1] * c.velocity_matrix[1][a] +
                                v[2] * c.velocity_matrix[2][a]);
}

void vdb_tree_fill_job(void* data, int64_t) {
    Vdb_Work& w = *static_cast<Vdb_Work*>(data);
    Vdb_Fill_Context& c = *w.ctx;
    kam::Grid* grid = c.grids[w.channel];
    w.leaf = kam::grid_make_leaf(grid);
    if (w.leaf) {
        const float offset = base::half_to_float(c.offsets[w.channel]);
        const float scale = base::half_to_float(c.scales[w.channel]);
        for_block(w, c.scalar_size, c.voxels, [&](uint64_t cell, uint32_t x, uint32_t y, uint32_t z) {
            const float v = base::half_to_float(component(cell, w.channel));
            if (!(v > offset)) return;
            const float shifted = base::half_to_float(base::half_from_float(v - offset));
            const uint16_t stored = base::half_from_float(shifted * scale);
            kam::leaf_set_voxel(w.leaf.get(), kam::Grid_Value_Type::FLOAT_HALF, x, y, z, &stored);
        });
    }
    job_done(c);
}

void vdb_tree_fill_job_b(void* data, int64_t) {
    Vdb_Work& w = *static_cast<Vdb_Work*>(data);
    Vdb_Fill_Context& c = *w.ctx;
    w.leaf = kam::grid_make_leaf(c.grids[4]);
    if (w.leaf)
        for_block(w, c.velocity_size, c.velocity, [&](uint64_t cell, uint32_t x, uint32_t y, uint32_t z) {
            uint16_t v[3];
            output_vector(c, cell, v);
            kam::leaf_set_voxel(w.leaf.get(), kam::Grid_Value_Type::VEC3S_HALF, x, y, z, v);
        });
    job_done(c);
}

void vdb_tree_fill_job_c(void* data, int64_t) {
    Vdb_Work& w = *static_cast<Vdb_Work*>(data);
    Vdb_Fill_Context& c = *w.ctx;
    w.leaf = kam::grid_make_leaf(c.grids[5 + w.channel]);
    if (w.leaf)
        for_block(w, c.velocity_size, c.velocity, [&](uint64_t cell, uint32_t x, uint32_t y, uint32_t z) {
            uint16_t v[3];
            output_vector(c, cell, v);
            kam::leaf_set_voxel(w.leaf.get(), kam::Grid_Value_Type::FLOAT_HALF, x, y, z, &v[w.channel]);
        });
    job_done(c);
}

// The mask byte of block (a, b, c) counted in output orientation: with the
// mirror, the texture rows of block b are those of the blocks at the other
// end; where the size is not a multiple of 8 they straddle two blocks.
uint8_t mask_byte(std::span<const uint8_t> mask, const uint32_t count[3], int64_t size_y, bool mirror, int64_t a,
                  int64_t b, int64_t c) {
    auto at = [&](int64_t row_block) -> uint8_t {
        const size_t i = size_t((row_block + c * count[1]) * count[0] + a);
        return i < mask.size() ? mask[i] : 0;
    };
    if (!mirror) return at(b);
    const int64_t top = size_y - 1 - 8 * b, bottom = std::max<int64_t>(0, size_y - 8 - 8 * b);
    if (top < 0) return 0;
    return uint8_t(at(top / 8) | at(bottom / 8));
}

}  // namespace

// ---- Start, end, cancel -------------------------------------------------------------

double length_unit_factor(cindrova_simulator::Length_Units units) {
    switch (units) {
    case cindrova_simulator::Length_Units::Millimeters: return 1000;
    case cindrova_simulator::Length_Units::Centimeters: return 100;
    case cindrova_simulator::Length_Units::Inches: return 39.3701;
    case cindrova_simulator::Length_Units::Feet: return 3.28084;
    default: return 1;
    }
}

bool export_vdb_init(Export_State& state, cindrova_simulator::Context& sim) {
    state.vdb_timings = {};
    if (state.vdbs.empty()) return true;
    return layout_vdb_memory(state, sim);
}

void export_vdb_release(Export_State& state) {
    if (state.vdb_job) {
        kam::wait(state.vdb_job);
        kam::dispose(state.vdb_job);
        state.vdb_job = nullptr;
    }
    if (state.vdb_volume) kam::volume_free(state.vdb_volume);
    state.vdb_volume = nullptr;
    release_block(state);
    release_textures(state);
    state.vdb_timings = {};
}

bool export_vdb_finish(Export_State& state) {
    if (!state.vdb_job) return true;
    const kam::Status status = kam::wait(state.vdb_job);
    if (status != kam::Status::COMPLETED)
        if (const kam::Write* w = std::get_if<kam::Write>(&kam::resource_private(state.vdb_job)->request))
            export_note_write_failure(w->path, kam::reason(state.vdb_job));
    kam::dispose(state.vdb_job);
    state.vdb_job = nullptr;
    if (state.vdb_volume) kam::volume_free(state.vdb_volume);
    state.vdb_volume = nullptr;
    return status == kam::Status::COMPLETED;
}

void timings_lap(Vdb_Timings& timings, const char* name) {
    const int64_t now = now_ns();
    timings.phases[name] += now - timings.previous;
    timings.previous = now;
}

// ---- Grid transforms ---------------------------------------------------------------------

void vdb_grid_transform(const float zero_position_in_units[3], float voxel_size, int64_t n, CoordinateSystem system,
                        cindrova_simulator::Length_Units units, const cindrova_simulator::Matrix4* import_inverse,
                        double out[16], double direction[9]) {
    // The simulation's voxel i spans i to i + 1 voxel sizes from the grid's
    // low corner; OpenVDB places index i at the voxel's centre.
    Mat a;
    mat_identity(a);
    for (int i = 0; i < 3; i++) {
        a[i][i] = double(voxel_size);
        a[3][i] = 0.5 * double(voxel_size) - double(zero_position_in_units[i]);
    }
    if (import_inverse) {
        // Column-major storage read row by row is the row-vector form.
        Mat inv;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) inv[r][c] = double((*import_inverse)[size_t(r * 4 + c)]);
        mat_mul(a, inv, a);
    }
    const double u = length_unit_factor(units);
    Mat scale;
    mat_identity(scale);
    scale[0][0] = scale[1][1] = scale[2][2] = u;
    mat_mul(a, scale, a);
    // P maps output indices to texture indices; C turns directions into the output axes.
    Mat p, c;
    mat_identity(p);
    mat_identity(c);
    const double last = double(n - 1);
    switch (system) {
    case CoordinateSystem::Z_Up_Right_Handed: break;
    case CoordinateSystem::Z_Up_Left_Handed:
        p[1][1] = -1, p[3][1] = last;
        c[1][1] = -1;
        break;
    case CoordinateSystem::Y_Up_Left_Handed:
        p[1][1] = 0, p[2][2] = 0, p[1][2] = 1, p[2][1] = 1;
        c[1][1] = 0, c[2][2] = 0, c[2][1] = 1, c[1][2] = 1;
        break;
    case CoordinateSystem::Y_Up_Right_Handed:
        p[1][1] = 0, p[2][2] = 0, p[1][2] = 1, p[2][1] = -1, p[3][1] = last;
        c[1][1] = 0, c[2][2] = 0, c[2][1] = 1, c[1][2] = -1;
        break;
    }
    Mat m;
    mat_mul(p, a, m);
    mat_mul(m, c, m);
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 4; k++) out[r * 4 + k] = m[r][k];
    if (direction) {
        // A direction in simulation axes and metres goes through A and C
        // without the voxel size, the translation or the index permutation.
        Mat d;
        mat_mul(a, c, d);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) direction[r * 3 + k] = d[r][k] / double(voxel_size);
    }
}

// ---- One frame --------------------------------------------------------------------------

namespace {

struct Channel {
    bool on;
    const std::string* name;
    cindrova_simulator::VDB_Grid_Class grid_class;
    const graph::Min_Max_Float* range;
};

// Builds the volume of one frame from the read-back areas and queues its write.
bool create_volume(Export_State& state, cindrova_simulator::Context& sim, nodes::Node_Export_VDB* node,
                   const std::string& path, const double scalar_xform[16], const double velocity_xform[16],
                   const float velocity_matrix[3][3], bool scalars_read, bool velocity_read) {
    const cindrova_simulator::Simulation_Context& sc = sim.sim_ctx;
    kam::Context* assets = export_asset_context();
    if (!assets) return false;
    const int64_t f = int64_t(sc.upscaling) + 1;
    const Axes axes = axes_of(node->coordinate_system);
    kam::Volume* volume = kam::volume_new(int32_t(sc.steps), float(sc.simulation_time), version_text());
    if (!volume) return false;
    if (sc.timestep > 0) volume->seconds_per_step = 1.0f / sc.timestep;
    auto fail = [&](const char* what) {
        log_error("VDB export: %s", what);
        kam::volume_free(volume);
        return false;
    };

    auto fill = std::make_unique<Vdb_Fill_Context>();
    for (int a = 0; a < 3; a++) {
        fill->scalar_size[a] = state.vdb_scalar_size[a];
        fill->velocity_size[a] = state.vdb_velocity_size[a];
        fill->axis_map[a] = axes.map[a];
    }
    fill->voxels = state.vdb_voxels.data();
    fill->velocity = state.vdb_velocity.data();
    fill->mirror = axes.mirror;
    std::memcpy(fill->velocity_matrix, velocity_matrix, sizeof fill->velocity_matrix);

    const Channel channels[4] = {
        {node->export_density, &node->density_name, node->density_grid_class, &node->density_range},
        {node->export_temperature, &node->temperature_name, node->temperature_grid_class, &node->temperature_range},
        {node->export_fuel, &node->fuel_name, node->fuel_grid_class, &node->fuel_range},
        {node->export_flames, &node->flames_name, node->flames_grid_class, &node->flames_range},
    };
    for (int c = 0; c < 4; c++) {
        if (node->remap_values) {
            const double lo = (*channels[c].range)[0], hi = (*channels[c].range)[1];
            fill->offsets[c] = base::half_from_float(float(lo));
            // An empty range would scale by infinity: its values are only shifted.
            fill->scales[c] = base::half_from_float(hi != lo ? float(1.0 / (hi - lo)) : 1.0f);
        } else {
            fill->offsets[c] = base::half_from_float(float(node->threshold));
            fill->scales[c] = base::half_from_float(1.0f);
        }
    }
    // Grids, in file order. The original resolution is in output axes.
    auto output_size = [&](const int64_t size[3], int32_t out[3]) {
        for (int a = 0; a < 3; a++) out[a] = int32_t(size[axes.map[a]]);
    };
    int32_t scalar_res[3], velocity_res[3];
    output_size(fill->scalar_size, scalar_res);
    output_size(fill->velocity_size, velocity_res);
    // Density, temperature, fuel and flames are densities over space, zero
    // outside the smoke: fog volumes, the class OpenVDB's tools and renderers
    // look for, unless the node names another class.
    for (int c = 0; c < 4; c++)
        if (channels[c].on) {
            const cindrova_simulator::VDB_Grid_Class gc =
                channels[c].grid_class == cindrova_simulator::VDB_Grid_Class::Unknown
                    ? cindrova_simulator::VDB_Grid_Class::Fog_Volume
                    : channels[c].grid_class;
            fill->grids[c] = kam::volume_add_grid(volume, *channels[c].name, kam::Grid_Value_Type::FLOAT_HALF,
                                                  uint8_t(gc), scalar_res, scalar_xform);
        }
    if (node->export_velocity) {
        const uint8_t vclass = uint8_t(node->velocity_grid_class);
        if (node->single_velocity_grid) {
            fill->grids[4] = kam::volume_add_grid(volume, node->velocity_name, kam::Grid_Value_Type::VEC3S_HALF, vclass,
                                                  velocity_res, velocity_xform);
            // A velocity is a displacement per time: it turns with the
            // transform but does not move with its translation.
            if (fill->grids[4]) fill->grids[4]->vector_type = 3;
        } else {
            const char* suffix[3] = {"_x", "_y", "_z"};
            for (int k = 0; k < 3; k++)
                fill->grids[5 + k] = kam::volume_add_grid(volume, node->velocity_name + suffix[k],
                                                          kam::Grid_Value_Type::FLOAT_HALF, vclass, velocity_res,
                                                          velocity_xform);
        }
    }

    // Work lists: velocity blocks z outermost, each with the scalar blocks it covers.
    std::vector<Vdb_Work> scalar_work, velocity_work;
    const uint32_t vcount[3] = {blocks(state.vdb_velocity_size[0]), blocks(state.vdb_velocity_size[1]),
                                blocks(state.vdb_velocity_size[2])};
    const uint32_t scount[3] = {blocks(state.vdb_scalar_size[0]), blocks(state.vdb_scalar_size[1]),
                                blocks(state.vdb_scalar_size[2])};
    const bool velocity_grids = fill->grids[4] || fill->grids[5] || fill->grids[6] || fill->grids[7];
    try {
        for (int64_t k = 0; k < vcount[2]; k++)
            for (int64_t j = 0; j < vcount[1]; j++)
                for (int64_t i = 0; i < vcount[0]; i++) {
                    if (velocity_read && velocity_grids &&
                        mask_byte(state.vdb_velocity_leaf_mask, vcount, fill->velocity_size[1], axes.mirror, i, j, k)) {
                        if (node->single_velocity_grid) {
                            work_add(velocity_work, fill.get(), 8 * i, 8 * j, 8 * k, 0);
                        } else {
                            for (int32_t comp = 0; comp < 3; comp++)
                                if (fill->grids[5 + comp]) work_add(velocity_work, fill.get(), 8 * i, 8 * j, 8 * k, comp);
                        }
                    }
                    if (!scalars_read) continue;
                    for (int64_t dc = 0; dc < f; dc++)
                        for (int64_t db = 0; db < f; db++)
                            for (int64_t da = 0; da < f; da++) {
                                const int64_t a = f * i + da, b = f * j + db, c = f * k + dc;
                                if (a >= scount[0] || b >= scount[1] || c >= scount[2]) continue;
                                const uint8_t m =
                                    mask_byte(state.vdb_leaf_mask, scount, fill->scalar_size[1], axes.mirror, a, b, c);
                                const bool body = m & (1 | 8);
                                const bool want[4] = {bool(m & 1), (m & 2) && body, (m & 4) && body, bool(m & 8)};
                                for (int32_t ch = 0; ch < 4; ch++)
                                    if (want[ch] && fill->grids[ch])
                                        work_add(scalar_work, fill.get(), 8 * a, 8 * b, 8 * c, ch);
                            }
                }
    } catch (const std::bad_alloc&) {
        return fail("no memory for the work lists");
    }

    // Fill on the worker pool; the waiting thread runs queued jobs itself.
    const size_t total = scalar_work.size() + velocity_work.size();
    if (total > 0) {
        kts::Context* pool = assets->kts_ctx;
        fill->event.ctx = pool;
        fill->pending = int64_t(total);
        auto run = [&](kts::Work_Procedure proc, Vdb_Work& w) {
            if (pool)
                kts::queue(*pool, proc, &w);
            else
                proc(&w, 0);
        };
        for (Vdb_Work& w : scalar_work) run(vdb_tree_fill_job, w);
        for (Vdb_Work& w : velocity_work) run(node->single_velocity_grid ? vdb_tree_fill_job_b : vdb_tree_fill_job_c, w);
        fill->event.mutex.lock();
        while (fill->pending > 0) kts::event_wait(fill->event);
        fill->event.mutex.unlock();
    }
    timings_lap(state.vdb_timings, "Tree Build - Fill");

    // Insert on this thread, in output axes: every block the mask flagged,
    // whether or not a voxel of it passed the offset.
    bool complete = true;
    auto insert = [&](kam::Grid* grid, Vdb_Work& w) {
        if (!w.leaf) {
            complete = false;
            return;
        }
        const int32_t origin[3] = {int32_t(w.origin[0]), int32_t(w.origin[axes.map[1]]), int32_t(w.origin[axes.map[2]])};
        kam::grid_insert_leaf(grid, origin, std::move(w.leaf));
    };
    for (Vdb_Work& w : scalar_work) insert(fill->grids[w.channel], w);
    for (Vdb_Work& w : velocity_work) insert(node->single_velocity_grid ? fill->grids[4] : fill->grids[5 + w.channel], w);
    timings_lap(state.vdb_timings, "Tree Build - Insert");
    if (!complete) return fail("no memory for the leaves");

    const kio::Cache_Policy policy{2u << 20, 8};
    state.vdb_job = kam::write_file(assets, path, "VDB", volume, 1, policy);
    if (!state.vdb_job) return fail("the write could not be queued");
    state.vdb_volume = volume;
    node->num_exported_frames++;
    return true;
}

}  // namespace

bool dump_vdb(Export_State& state, cindrova_simulator::Context& sim, nodes::Node_Export_VDB* node) {
    cindrova_simulator::Gpu_Zone zone("Export: Dump VDB");
    const cindrova_simulator::Simulation_Context& sc = sim.sim_ctx;
    // File name and its folder.
    const int64_t frame = node->absolute_frames ? sc.steps : node->num_exported_frames;
    const std::string path = get_export_node_filename(&node->node, frame, 0);
    // The folder's own failure names the cause the file's would hide.
    if (!path.empty() && app().kio && !kio::make_directory_all(app().kio, kio::path_dirname(app().kio, path)))
        export_note_write_failure(path, kio::last_error_message());
    state.vdb_timings.previous = now_ns();

    // The read-back areas follow the simulation's grid when it changed since
    // export start (a reset may resize it).
    const Texture_Name scalar_name = scalar_texture_name(sc);
    const Texture_Swap_Chain& st = sim.textures[size_t(scalar_name)];
    const Texture_Swap_Chain& vt = sim.textures[size_t(Texture_Name::Velocity)];
    if (!layout_matches(state, st, vt) && !layout_vdb_memory(state, sim)) return false;
    const bool scalars = wants_scalars(node) && !state.vdb_voxels.empty() && st.handle_storage_variant.tag != 0;
    const bool velocity = node->export_velocity && !state.vdb_velocity.empty() && vt.handle_storage_variant.tag != 0 &&
                          state.vdb_velocity_leaf_mask_texture;
    const int32_t f = int32_t(sc.upscaling) + 1;

    // GPU leaf masks.
    if (state.vdb_leaf_mask_texture && st.handle_storage_variant.tag != 0) {
        const int32_t size[3] = {int32_t(st.w), int32_t(st.h), int32_t(st.d)};
        float threshold[4];
        if (node->remap_values) {
            threshold[0] = float(node->density_range[0]);
            threshold[1] = float(node->temperature_range[0]);
            threshold[2] = float(node->fuel_range[0]);
            threshold[3] = float(node->flames_range[0]);
        } else {
            std::fill(threshold, threshold + 4, float(node->threshold));
        }
        Program_Type p = Program_Type::VDB_Mask;
        cindrova_simulator::bind_texture(sim, scalar_name, 0, 1);
        cindrova_simulator::bind_image_chain(sim, *state.vdb_leaf_mask_texture, 0, 0);
        cindrova_simulator::use_program(sim, p);
        cindrova_simulator::set_uniform_3i(sim, p, "size", size);
        cindrova_simulator::set_uniform_4f(sim, p, "threshold", threshold);
        cindrova_simulator::dispatch_program(sim, p, st.w, st.h, st.d);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
        if (velocity) {
            const Texture_Swap_Chain& vm = *state.vdb_velocity_leaf_mask_texture;
            const int32_t vsize[3] = {int32_t(vm.w), int32_t(vm.h), int32_t(vm.d)};
            p = Program_Type::VDB_Mask_Velocity;
            cindrova_simulator::bind_texture_chain(sim, *state.vdb_leaf_mask_texture, 0, 0);
            cindrova_simulator::bind_image_chain(sim, vm, 0, 1);
            cindrova_simulator::use_program(sim, p);
            cindrova_simulator::set_uniform_3i(sim, p, "size", vsize);
            cindrova_simulator::set_uniform_1i(sim, p, "upscale", f);
            cindrova_simulator::dispatch_program(sim, p, vm.w, vm.h, vm.d);
            gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
            p = Program_Type::VDB_Mask_Dilate;
            cindrova_simulator::bind_texture_chain(sim, vm, 0, 1);
            cindrova_simulator::bind_image_chain(sim, vm, 0, 0);
            cindrova_simulator::use_program(sim, p);
            cindrova_simulator::set_uniform_3i(sim, p, "size", vsize);
            cindrova_simulator::dispatch_program(sim, p, vm.w, vm.h, vm.d);
            gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
        }
    }
    // Read-back (waits for the GPU).
    gl::glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (scalars) {
        read_texture(cindrova_simulator::get_texture_chain_handle(*state.vdb_leaf_mask_texture, 0), GL_RED_INTEGER,
                     GL_UNSIGNED_BYTE, state.vdb_leaf_mask.data());
        read_texture(cindrova_simulator::get_texture_chain_handle(st, 1), GL_RGBA, GL_HALF_FLOAT,
                     state.vdb_voxels.data());
    }
    if (velocity) {
        read_texture(cindrova_simulator::get_texture_chain_handle(*state.vdb_velocity_leaf_mask_texture, 0),
                     GL_RED_INTEGER, GL_UNSIGNED_BYTE, state.vdb_velocity_leaf_mask.data());
        read_texture(cindrova_simulator::get_texture_chain_handle(vt, 0), GL_RGBA, GL_HALF_FLOAT,
                     state.vdb_velocity.data());
    }
    cindrova_simulator::forget_bound_textures(sim);

    if (path.empty()) return false;

    // Grid transforms.
    cindrova_simulator::Matrix4 inverse;
    const bool imported = export_import_inverse(&node->node, &inverse);
    double scalar_xform[16], velocity_xform[16], direction[9];
    vdb_grid_transform(sc.zero_position_in_units, sc.voxel_size / float(f), int64_t(st.h), node->coordinate_system,
                       node->length_units, imported ? &inverse : nullptr, scalar_xform, nullptr);
    vdb_grid_transform(sc.zero_position_in_units, sc.voxel_size, int64_t(vt.h), node->coordinate_system,
                       node->length_units, imported ? &inverse : nullptr, velocity_xform, direction);
    // The velocity texture holds hundreds of voxels a second: a value of 1
    // moves 100 voxels, 100 voxel sizes in metres, a second.
    float velocity_matrix[3][3];
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) velocity_matrix[r][k] = float(100.0 * double(sc.voxel_size) * direction[r * 3 + k]);
    timings_lap(state.vdb_timings, "Download");

    // The previous frame's write.
    if (state.vdb_job && !export_vdb_finish(state)) {
        log_error("VDB export: the previous frame could not be written");
        return false;
    }
    timings_lap(state.vdb_timings, "KAM Write Wait");
    return create_volume(state, sim, node, path, scalar_xform, velocity_xform, velocity_matrix, scalars, velocity);
}

}  // namespace cindrova2
