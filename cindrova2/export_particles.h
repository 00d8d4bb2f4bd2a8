#pragma once
// The particle-cache export: every exported frame the GPU particle pool is
// copied to memory, its living particles are brought into the node's
// coordinate system (and into the local space of an Import node linked to
// its "Transform" input) and written as one sample of an Alembic points
// cache, into one archive for the whole export or one archive per frame.
#include <cstdint>

#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator/enums_scene.h"

namespace graph {
struct Node;
}
namespace nodes {
struct Node_Export_Particles;
}
namespace cindrova_simulator {
struct Context;
enum class Simulation_Looping_Mode : uint8_t;
}

namespace cindrova2 {

// The inverse of the transform of the Import node linked to the export
// node's first input labelled "Transform" (the first link that resolves
// through passthroughs decides). False, and the identity, when there is none
// or the transform cannot be inverted (a zero scale).
bool export_import_inverse(graph::Node* export_node, cindrova_simulator::Matrix4* out);

// The axes of a particle cache: the column-major matrix that turns
// simulation axes into those of the coordinate system.
cindrova_simulator::Matrix4 particles_axes(cindrova_simulator::CoordinateSystem system);

// The time in a cache of the node's k-th exported frame: the simulation
// step s it is taken at is shown at (s + 1) / rate seconds, step 0 at one
// frame, where a cache's first sample lies.
double particles_frame_time(const nodes::Node_Export_Particles* node, cindrova_simulator::Simulation_Looping_Mode mode,
                            int64_t k, double rate);

// Opens the node's writer for one archive: frame is the frame number of a
// one-file-per-frame export and negative for the single archive of the whole
// export. The simulation's time step sets the frame rate; the samples lie at
// the times of the frames they hold (the looping mode decides where the
// export starts).
bool open_particles_writer(nodes::Node_Export_Particles* node, uint8_t properties, int64_t frame, float timestep,
                           cindrova_simulator::Simulation_Looping_Mode mode);

// Prepares the node at export start (sample, property mask and, for a single
// archive, the writer). False when the writer cannot be opened.
bool particles_export_begin(nodes::Node_Export_Particles* node, float timestep,
                            cindrova_simulator::Simulation_Looping_Mode mode);

// One exported frame of one node. False when the frame could not be written
// in full: the writer could not be opened, memory ran out or a write failed.
bool dump_particles(cindrova_simulator::Context& sim, nodes::Node_Export_Particles* node);

// Finishes the node's archive (finished true: its frames are done) or,
// for a cancelled export, leaves no complete-looking archive behind, and
// frees the sample.
void close_particles_export(nodes::Node_Export_Particles* node, bool finished);

}  // namespace cindrova2
