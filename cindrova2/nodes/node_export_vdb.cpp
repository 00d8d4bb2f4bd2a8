#include "cindrova2/nodes/node_export_vdb.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Export_VDB,
                    (node, export_density, export_temperature, export_fuel, export_flames, export_velocity,
                     density_name, temperature_name, fuel_name, flames_name, velocity_name, density_grid_class,
                     temperature_grid_class, fuel_grid_class, flames_grid_class, velocity_grid_class,
                     single_velocity_grid, apply_imported_mesh_transform, coordinate_system, length_units, remap_values,
                     threshold, density_range, temperature_range, fuel_range, flames_range, first_frame, num_frames,
                     stride_frames, numbering_offset, absolute_frames, directory, filename))

void node_export_vdb_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    const Node_Export_VDB* d = graph::node_data<Node_Export_VDB>(node);
    if (tab == "Export") {
        append_keys(result, {"#filepath", "#export_now", "#space", "first_frame", "num_frames", "stride_frames",
                             "numbering_offset", "absolute_frames"});
    } else if (tab == "Controls") {
        append_keys(result, {"export_density", "export_temperature", "export_fuel", "export_flames", "export_velocity",
                             "density_name", "temperature_name", "fuel_name", "flames_name", "velocity_name",
                             "density_grid_class", "temperature_grid_class", "fuel_grid_class", "flames_grid_class",
                             "velocity_grid_class", "single_velocity_grid", "coordinate_system", "length_units"});
    } else if (tab == "Advanced") {
        append_keys(result, {"remap_values"});
        if (d->remap_values)
            append_keys(result, {"#density_histogram", "density_range", "#temperature_histogram", "temperature_range",
                                 "#fuel_histogram", "fuel_range", "#flames_histogram", "flames_range"});
        else
            append_keys(result, {"threshold"});
    }
}

bool register_node_export_vdb(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Export_VDB_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Export_VDB_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Export_VDB, parameters);
    kind.vtable.get_parameters = &node_export_vdb_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
