#include "cindrova2/nodes/node_export_particles.h"

#include "base/log.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Export_Particles,
                    (node, export_colors, export_densities, export_ages, export_sizes, coordinate_system, single_file,
                     absolute_frames, first_frame, num_frames, stride_frames, numbering_offset, directory, filename,
                     export_colors_custom_name, export_densities_custom_name, export_ages_custom_name,
                     export_sizes_custom_name, length_units))

namespace {

// Present in every project written since the coordinate systems mean the axes they name.
constexpr std::string_view AXES_KEY = "axes_by_name";

}  // namespace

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
        append_keys(result, {"coordinate_system", "length_units"});
    }
}

void node_export_particles_write_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    graph::add_metadata_entry(handler, AXES_KEY, graph::node_data<Node_Export_Particles>(node)->axes_by_name);
}

void node_export_particles_read_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    const graph::Metadata_Entry* e = graph::find_metadata_entry(handler, AXES_KEY);
    graph::node_data<Node_Export_Particles>(node)->axes_by_name = e && e->value.index() == 1 && std::get<1>(e->value);
}

cindrova_simulator::CoordinateSystem particles_axes_from_old_setting(cindrova_simulator::CoordinateSystem old) {
    using cindrova_simulator::CoordinateSystem;
    // Z_Up_Right_Handed wrote (x, z, -y) and Z_Up_Left_Handed (x, z, y): the
    // two Y-up systems. The Y-up settings turned the simulation upside down
    // or mirrored it; they now write the Y-up axes they were chosen for.
    switch (old) {
    case CoordinateSystem::Z_Up_Left_Handed:
    case CoordinateSystem::Y_Up_Left_Handed: return CoordinateSystem::Y_Up_Left_Handed;
    default: return CoordinateSystem::Y_Up_Right_Handed;
    }
}

bool node_export_particles_repair_axes(graph::Node* node) {
    using cindrova_simulator::CoordinateSystem;
    auto* d = graph::node_data<Node_Export_Particles>(node);
    if (d->axes_by_name) return true;
    const CoordinateSystem old = d->coordinate_system;
    d->coordinate_system = particles_axes_from_old_setting(old);
    d->axes_by_name = true;
    const std::string_view label = node_display_label(node);
    const std::string_view name =
        base::enum_value_name(base::type_of<CoordinateSystem>(), int64_t(d->coordinate_system));
    if (old == CoordinateSystem::Z_Up_Right_Handed || old == CoordinateSystem::Z_Up_Left_Handed) {
        log_info(
            "%.*s: the project was saved before the coordinate systems named the files' axes; \"%.*s\" keeps "
            "the axes its caches had",
            int(label.size()), label.data(), int(name.size()), name.data());
    } else {
        // No system writes what the old Y-up settings wrote: the caches are
        // written with the Y-up axes those settings were chosen for.
        const bool right = old == CoordinateSystem::Y_Up_Right_Handed;
        log_warn(
            "%.*s: the project was saved before the coordinate systems named the files' axes; its caches "
            "change: \"%.*s\" writes the simulation's (x, z, %s) where the old setting wrote (x, %s, -z)",
            int(label.size()), label.data(), int(name.size()), name.data(), right ? "-y" : "y", right ? "-y" : "y");
    }
    return old == d->coordinate_system;
}

bool register_node_export_particles(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Export_Particles_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Export_Particles_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Export_Particles, parameters);
    kind.vtable.get_parameters = &node_export_particles_get_parameters;
    kind.vtable.write_metadata = &node_export_particles_write_metadata;
    kind.vtable.read_metadata = &node_export_particles_read_metadata;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
