#pragma once
// The VDB export: every exported frame the GPU reduces the simulation's
// scalar and velocity textures to one byte per 8^3 block, the occupied
// blocks and the raw voxels are read back, the leaves are built on the
// worker pool, one job per leaf, and the volume goes to the asset context's
// "VDB" writer, whose write overlaps the next frame.
#include <cstdint>

#include "cindrova2/export_simulation.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/enums_scene.h"

namespace nodes {
struct Node_Export_VDB;
}
namespace cindrova_simulator {
struct Context;
struct Simulation_Context;
}  // namespace cindrova_simulator

namespace cindrova2 {

// Export start: empties the timings and, when the export has VDB nodes,
// lays out the read-back areas and makes the leaf-mask textures for the
// simulator's current texture sizes. False when the memory cannot be had.
bool export_vdb_init(Export_State& state, cindrova_simulator::Context& sim);
// Waits for the write still running (its result no longer matters) and
// releases the volume, the read-back areas and the textures.
void export_vdb_release(Export_State& state);
// The end of the VDB part of an export: waits for the last frame's write and
// answers whether it completed.
bool export_vdb_finish(Export_State& state);

// Writes the current step of one VDB export node. False when the previous
// frame's write failed, the file name is empty or memory ran out.
bool dump_vdb(Export_State& state, cindrova_simulator::Context& sim, nodes::Node_Export_VDB* node);

// Adds the time since the previous lap to the phase and makes now the previous lap.
void timings_lap(Vdb_Timings& timings, const char* name);

// The index-to-world matrix of a grid (row-major, row-vector convention),
// index i at the centre of the simulation's voxel i: voxel_size is that of
// the grid, n its texture size along simulation y (the mirrored axis),
// import_inverse the inverse transform of a linked Import node or null.
// direction, when not null, gets the 3 x 3 row-vector matrix that turns a
// vector in simulation axes and metres into the file's axes and units.
void vdb_grid_transform(const float zero_position_in_units[3], float voxel_size, int64_t n,
                        cindrova_simulator::CoordinateSystem system, cindrova_simulator::Length_Units units,
                        const cindrova_simulator::Matrix4* import_inverse, double out[16], double direction[9]);

}  // namespace cindrova2
