#pragma once
// "Export: VDB": which volume grids are written to VDB files, with their
// names, grid classes, units and an optional remapping of values, for which
// frames and under which file name. The export driver keeps the run-time
// state of an export of the node in the record.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Export_VDB {
    graph::Node node;
    bool export_density;
    bool export_temperature;
    bool export_fuel;
    bool export_flames;
    bool export_velocity;
    std::string density_name;
    std::string temperature_name;
    std::string fuel_name;
    std::string flames_name;
    std::string velocity_name;
    cindrova_simulator::VDB_Grid_Class density_grid_class;
    cindrova_simulator::VDB_Grid_Class temperature_grid_class;
    cindrova_simulator::VDB_Grid_Class fuel_grid_class;
    cindrova_simulator::VDB_Grid_Class flames_grid_class;
    cindrova_simulator::VDB_Grid_Class velocity_grid_class;
    bool single_velocity_grid;
    bool apply_imported_mesh_transform;  // no parameter, no row
    cindrova_simulator::CoordinateSystem coordinate_system;
    cindrova_simulator::Length_Units length_units;
    bool remap_values;
    double threshold;
    graph::Min_Max_Float density_range;
    graph::Min_Max_Float temperature_range;
    graph::Min_Max_Float fuel_range;
    graph::Min_Max_Float flames_range;
    graph::Integer first_frame;
    graph::Integer num_frames;
    graph::Integer stride_frames;
    graph::Integer numbering_offset;
    bool absolute_frames;
    std::string directory;
    std::string filename;
    // Run-time state of an export, written by the export driver.
    int64_t num_exported_frames = 0;
    bool ready_for_export = false;
};
BASE_REFLECT_DECLARE(Node_Export_VDB);

void node_export_vdb_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
