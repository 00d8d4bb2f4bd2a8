#include "cindrova2/registry/registry.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/panic.h"
#include "cindrova2/project/project.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/parameter_types.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"

namespace cindrova2 {

namespace {

constexpr std::string_view NOT_COMPATIBLE = "Output pin is not compatible with node";

// The information records of the graph model's kinds live for the whole run.
struct Graph_Kind_Infos {
    graph::Node_Info constant, oscillator, adsr, cycle, combine, math, time_shift;
    graph::Node_Info color, color_selector, color_gradient;
};
Graph_Kind_Infos& graph_kind_infos() {
    static Graph_Kind_Infos infos;
    return infos;
}

template <class T, graph::Node_Info Graph_Kind_Infos::*Field, graph::Node_Info (*Build)(graph::Registry*)>
bool register_graph_kind(graph::Registry* registry) {
    if (registry->node_traits.count(base::type_of<T>())) return true;
    graph::Node_Info& info = graph_kind_infos().*Field;
    info = Build(registry);
    return graph::registry_add_node<T>(registry, &info);
}

#define GRAPH_KIND(T, field, build) &register_graph_kind<graph::T, &Graph_Kind_Infos::field, &graph::build>

const Kind_Registration registrations[NODE_KIND_COUNT] = {
    {"Camera", nodes::register_node_camera},
    {"Color: Gradient", GRAPH_KIND(Node_Color_Gradient, color_gradient, node_color_gradient_info)},
    {"Color Selector", GRAPH_KIND(Node_Color_Selector, color_selector, node_color_selector_info)},
    {"Light: Point", nodes::register_node_light_point},
    {"Light: Directional", nodes::register_node_light_directional},
    {"Light: Ambient", nodes::register_node_light_ambient},
    {"Light: Spot", nodes::register_node_light_spot},
    {"Simulation", nodes::register_node_simulation},
    {"Shading", nodes::register_node_shading},
    {"Ground", nodes::register_node_ground},
    {"Skybox", nodes::register_node_skybox},
    {"Volume Processing", nodes::register_node_volume},
    {"Scene", nodes::register_node_scene},
    {"Emitter: Volume", nodes::register_node_emitter},
    {"Emitter: Particles", nodes::register_node_particles_emitter},
    {"Shape: Primitive", nodes::register_node_shape_primitive},
    {"Shape: Burst", nodes::register_node_shape_burst},
    {"Shape: Noise", nodes::register_node_shape_noise},
    {"Shape: Blend", nodes::register_node_shape_blend},
    {"Shape: Particles", nodes::register_node_shape_particles},
    {"Shape: Modifier", nodes::register_node_shape_modifier},
    {"Shape: Transform", nodes::register_node_shape_transform},
    {"Import", nodes::register_node_import},
    {"Collider", nodes::register_node_collider},
    {"Mod: Oscillator", GRAPH_KIND(Node_Oscillator, oscillator, node_oscillator_info)},
    {"Mod: ADSR", GRAPH_KIND(Node_Adsr, adsr, node_adsr_info)},
    {"Mod: MIDI", register_node_midi},
    {"Mod: Cycle", GRAPH_KIND(Node_Cycle, cycle, node_cycle_info)},
    {"Mod: Constant", GRAPH_KIND(Node_Constant, constant, node_constant_info)},
    {"Mod: Combine", GRAPH_KIND(Node_Combine, combine, node_combine_info)},
    {"Mod: Math", GRAPH_KIND(Node_Math, math, node_math_info)},
    {"Mod: Time Shift", GRAPH_KIND(Node_Time_Shift, time_shift, node_time_shift_info)},
    {"Color: Constant", GRAPH_KIND(Node_Color, color, node_color_info)},
    {"Force: Point", nodes::register_node_force_point},
    {"Force: Vorticles", nodes::register_node_force_vorticles},
    {"Force: Line", nodes::register_node_force_line},
    {"Force: Toroidal", nodes::register_node_force_toroidal},
    {"Force: Vector Field", nodes::register_node_force_vector_field},
    {"Force: Noise", nodes::register_node_force_noise},
    {"Render", nodes::register_node_render},
    {"Export: VDB", nodes::register_node_export_vdb},
    {"Export: Particles", nodes::register_node_export_particles},
    {"Camera: Look At", nodes::register_node_camera_utility_look_at},
};

#undef GRAPH_KIND

// The modulator kinds in their list order, then the colour kinds of a list, then MIDI.
std::vector<graph::Type_Id> modulator_list(std::initializer_list<graph::Type_Id> colour_kinds) {
    std::vector<graph::Type_Id> types = {
        base::type_of<graph::Node_Constant>(), base::type_of<graph::Node_Oscillator>(),
        base::type_of<graph::Node_Adsr>(),     base::type_of<graph::Node_Cycle>(),
        base::type_of<graph::Node_Combine>(),  base::type_of<graph::Node_Math>(),
        base::type_of<graph::Node_Time_Shift>(),
    };
    types.insert(types.end(), colour_kinds);
    types.push_back(node_midi_type());
    return types;
}

// The fatal-error path: the fatal-error handler once it is installed (its
// box names the kind and the message), else the kind and the message on the
// error stream, then an abnormal stop.
[[noreturn]] void panic(const std::string& message) { base::panic(message); }

// A string field of the node's record by name; empty when there is none.
std::string_view string_field(graph::Node* node, std::string_view field) {
    graph::Field_Location at = graph::find_parameter_field(node->info->type, field, 0);
    if (!at.type || base::unwrap_named(at.type)->kind != base::Type_Kind::String) return {};
    return *reinterpret_cast<const std::string*>(reinterpret_cast<const char*>(node) + at.offset);
}

}  // namespace

graph::Context* get_root_graph_context() {
    if (app().current && app().current->graph) return app().current->graph;
    return app().graphs.root;
}

std::span<const Kind_Registration> kind_registrations() { return registrations; }

Registry_Result init_graph_registry(graph::Registry* registry) {
    graph::registry_init(registry);   // empty maps, default operations, pin record type
    registry->kinds_in_order.clear();
    registry->get_parameter_info = &nodes::get_parameter_info;
    registry->get_input_pin_info_bases = &nodes::get_input_pin_info_bases;
    registry->get_output_pin_info_bases = &nodes::get_output_pin_info_bases;
    registry->check_pin_compatibility = &check_pin_compatibility;
    registry->get_root_graph_context = &get_root_graph_context;
    registry->get_config_value = &nodes::get_config_value;
    registry->compatible_types_modulator = modulator_list({});
    registry->compatible_types_color =
        modulator_list({base::type_of<graph::Node_Color>(), base::type_of<graph::Node_Color_Selector>()});
    registry->compatible_types_color_gradient =
        modulator_list({base::type_of<graph::Node_Color>(), base::type_of<graph::Node_Color_Gradient>()});

    for (const Kind_Registration& kind : registrations) {
        if (!kind.register_kind) continue;  // "Mod: MIDI" until its package is linked in
        if (!kind.register_kind(registry))
            return {false, base::format("node kind \"%.*s\" could not be registered", int(kind.label.size()),
                                        kind.label.data())};
    }
    // Pins name the kinds they accept by label and list; both resolve now that every kind is in.
    nodes::tables::resolve_compatible_types(registry);
    nodes::resolve_shared_compatible_types(registry);

    std::string bad = graph::check_registry_for_bad_parameter_names(registry);
    if (!bad.empty()) return {false, bad};
    return {};
}

void init_graph_registry() {
    Registry_Result result = init_graph_registry(app().graphs.registry.get());
    if (!result.ok) panic(result.message);
}

graph::Pin_Compatibility check_pin_compatibility(graph::Output_Pin* output, graph::Input_Pin* input) {
    graph::Pin_Compatibility yes;
    if (!output || !input || !output->base.parent || !input->base.parent) return yes;
    const std::string_view out_kind = nodes::kind_name(output->base.parent);
    const std::string_view in_kind = nodes::kind_name(input->base.parent);
    bool can_link = true;
    if (out_kind == "Node_Import") {
        can_link = nodes::check_import_pin_compatibility(output, input).can_link;
    } else if (out_kind == "Node_Simulation" && in_kind == "Node_Scene" && output->base.info && input->base.info) {
        const std::string_view out_label = output->base.info->label;
        if (out_label == "Particles" || out_label == "Volume") can_link = input->base.info->label == out_label;
    }
    if (can_link) return yes;
    return {false, std::string(NOT_COMPATIBLE)};
}


graph::Context* variation_get_graph() { return get_root_graph_context(); }

std::string default_export_node_name(graph::Node* node) {
    const std::string_view kind = nodes::kind_name(node);
    if (kind != "Node_Render" && kind != "Node_Export_VDB" && kind != "Node_Export_Particles")
        panic("bad node type; all exportable nodes should be handled above");
    std::string path(string_field(node, "directory"));
    path += '/';
    path += string_field(node, "filename");
    return path;
}

void variation_end_run() { app().exports.overwrite_confirmed = false; }

serialize::Bytes variation_snapshot_graph() {
    graph::Context* graph = variation_get_graph();
    if (!graph) return serialize::Bytes(base::context_allocator());
    return serialize::graph_context_to_bytes(graph, false, base::context_allocator());
}

void variation_restore_graph(std::span<const uint8_t> bytes) {
    Project* project = app().current;
    if (!project || !project->graph) return;
    // Within the simulation step (a run cancelled from a frame its yields
    // draw) the step still uses this graph: it is replaced once the step has
    // ended, unless another project has been opened meanwhile or a new run
    // has begun on this graph (it holds its nodes).
    if (project_change_waits(
            [changes = app().run.project_changes, kept = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
                if (app().run.project_changes != changes) return;
                if (variation_exporter::state().running) {
                    log_warn("variation export: a new run began before the last one's graph was put back; kept");
                    return;
                }
                variation_restore_graph(kept);
            }))
        return;
    serialize::Reader reader;
    graph::Context* restored = nullptr;
    if (serialize::reader_init_from_bytes(reader, bytes) != serialize::Reader_Error::None ||
        serialize::reader_to_graph_context(reader, project->graph->registry, {0, 0}, nullptr, &restored) !=
            serialize::Reader_Error::None ||
        !restored) {
        log_error("variation export: the graph snapshot could not be read; the current graph is kept");
        return;
    }
    graph::delete_context(project->graph, true);
    project->graph = restored;
}

}  // namespace cindrova2
