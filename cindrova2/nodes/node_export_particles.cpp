#include "cindrova2/nodes/node_export_particles.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Export_Particles,
                    (node, export_colors, export_densities, export_ages, export_sizes, coordinate_system, single_file,
                     absolute_frames, first_frame, num_frames, stride_frames, numbering_offset, directory, filename,
                     export_colors_custom_name, export_densities_custom_name, export_ages_custom_name,
                     export_sizes_custom_name))

void node_export_particles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    const Node_Export_Particles* d = graph::node_data<Node_Export_Particles>(node);
    if (tab == "Export") {
        // Without a simulation there is nothing to export: no path, no button.
        if (graph::find_linked_simulation_node(node, 1))
            append_keys(result, {"#filepath", "#export_now"});
        else
            append_keys(result, {"#warning No simulation node attached"});
        append_keys(result, {"#space", "single_file", "absolute_frames", "first_frame", "num_frames", "stride_frames",
                             "numbering_offset"});
    } else if (tab == "Controls") {
        // The panel lists the colours first.
        append_keys(result, {"export_colors"});
        if (d->export_colors) append_keys(result, {"export_colors_custom_name"});
        append_keys(result, {"export_densities"});
        if (d->export_densities) append_keys(result, {"export_densities_custom_name"});
        append_keys(result, {"export_ages"});
        if (d->export_ages) append_keys(result, {"export_ages_custom_name"});
        append_keys(result, {"export_sizes"});
        if (d->export_sizes) append_keys(result, {"export_sizes_custom_name"});
        append_keys(result, {"coordinate_system"});
    }
}

bool register_node_export_particles(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Export_Particles_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Export_Particles_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Export_Particles, parameters);
    kind.vtable.get_parameters = &node_export_particles_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
