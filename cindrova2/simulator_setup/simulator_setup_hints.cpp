#include "cindrova2/simulator_setup/simulator_setup_hints.h"

#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "graph/queries.h"

namespace cindrova2 {

std::pmr::vector<std::string_view> get_graph_setup_hints(graph::Context* graph, bool imperative,
                                                         std::pmr::memory_resource* allocator) {
    std::pmr::vector<std::string_view> hints(allocator);
    graph::Node* sim = graph::find_single_simulation_node(graph);
    graph::Node* vol = graph::find_single_volume_node(graph);
    graph::Node* scene = graph::find_single_scene_node(graph);
    graph::Node* shading = graph::find_single_shading_node(graph);
    auto add = [&](std::string_view short_text, std::string_view imperative_text) {
        hints.push_back(imperative ? imperative_text : short_text);
    };

    if (!sim) add("No \"Simulation\" node", "Create a \"Simulation\" node");
    if (!scene) add("No \"Scene\" node", "Create a \"Scene\" node");
    if (!shading) add("No \"Shading\" node", "Create a \"Shading\" node");
    const bool reaches_scene =
        sim && scene &&
        (nodes_are_linked(sim, scene) || (vol && nodes_are_linked(vol, scene) && nodes_are_linked(sim, vol)));
    if (!reaches_scene)
        add("No \"Volume\" no \"Particles\" connected to \"Scene\"",
            "Connect either \"Volume\" or \"Particles\" pins of the \"Scene\" node");
    if (!scene || !shading || !nodes_are_linked(scene, shading))
        add("\"Scene\" node not connected to \"Shading\"", "Connect the \"Scene\" node to the \"Shading\" node");
    if (shading) {
        bool lit = false;
        for (graph::Input_Pin* pin : shading->inputs) {
            if (!pin->base.info || pin->base.info->label != "Lights") continue;
            for (graph::Pin* link : pin->base.raw_links) {
                graph::Pin* end = graph::resolve_pin_passthrough(link, false);
                if (end && end->parent) lit = true;
            }
            break;
        }
        if (!lit) add("Connect a lighting node to the \"Shading\" node", "Connect a lighting node to the \"Shading\" node");
    }
    return hints;
}

}  // namespace cindrova2
