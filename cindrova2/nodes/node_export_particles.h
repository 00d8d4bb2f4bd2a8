#pragma once
// "Export: Particles": which particle attributes of the simulation are
// written to Alembic particle caches, in which coordinate system, for which
// frames and under which file name. The export driver keeps the run-time
// state of an export of the node in the record.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace alembic {
struct Particles_Writer;
struct Particles_Sample;
}  // namespace alembic

namespace nodes {

struct Node_Export_Particles {
    graph::Node node;
    bool export_colors;
    bool export_densities;
    bool export_ages;
    bool export_sizes;
    cindrova_simulator::CoordinateSystem coordinate_system;
    bool single_file;
    bool absolute_frames;
    graph::Integer first_frame;
    graph::Integer num_frames;
    graph::Integer stride_frames;
    graph::Integer numbering_offset;
    std::string directory;
    std::string filename;
    std::string export_colors_custom_name;
    std::string export_densities_custom_name;
    std::string export_ages_custom_name;
    std::string export_sizes_custom_name;
    cindrova_simulator::Length_Units length_units;
    // False for a node read from a project saved before the coordinate
    // systems meant the axes they name: its `coordinate_system` still has the
    // old meaning until the read repairs it (node_export_particles_repair_axes).
    bool axes_by_name = true;
    // Run-time state of an export, owned and written by the export driver.
    alembic::Particles_Writer* writer = nullptr;  // the open cache being written
    alembic::Particles_Sample* sample = nullptr;  // the frame of particles being assembled
    int64_t num_exported_frames = 0;
    bool ready_for_export = false;
};
BASE_REFLECT_DECLARE(Node_Export_Particles);

void node_export_particles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_export_particles_write_metadata(graph::Node* node, graph::Metadata_Handler* handler);
void node_export_particles_read_metadata(graph::Node* node, graph::Metadata_Handler* handler);

// The coordinate system for a node of an older project that wrote with
// `old`: those nodes wrote Alembic's own Y-up axes for the Z-up settings,
// which the Y-up systems now write, and turned or mirrored the simulation
// for the Y-up ones, which no system writes: those get the Y-up axes they
// were chosen for.
cindrova_simulator::CoordinateSystem particles_axes_from_old_setting(cindrova_simulator::CoordinateSystem old);
// Brings the coordinate system of a node read from an older project to
// that system and logs what becomes of its caches (a warning where their
// axes change); true when there was nothing to repair.
bool node_export_particles_repair_axes(graph::Node* node);

}  // namespace nodes
