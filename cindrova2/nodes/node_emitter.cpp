#include "cindrova2/nodes/node_emitter.h"

#include "cindrova2/nodes/kinds.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_tables.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Emitter,
                    (node, simple_temperature, simple_temperature_rate, temperature_max, simple_fuel, simple_fuel_rate,
                     fuel_max, simple_smoke, simple_smoke_rate, smoke_max, temperature_emission_type,
                     fuel_emission_type, smoke_emission_type, NODES_MOVABLE_ROTATING_NAMES, divergence_rate,
                     velocity_transfer, divergence_rnd_scale, divergence_rnd_intensity, divergence_rnd_seed,
                     divergence_rnd_speed, temperature_tightness, smoke_tightness, fuel_tightness, emission_smoothness,
                     burst_duration, burst_interval, active, smoke_primary_color, show_emitter, shadow_caster,
                     emitter_albedo, emitter_emit_light, emitter_emissive, emitter_emissive_intensity, transform,
                     previous_transform))

namespace {

using cindrova_simulator::Component_Emission_Type;
using cindrova_simulator::Simulation_Mode;

#include "cindrova2/nodes/tables/Node_Emitter_info.inc"
const graph::Parameter_Info emitter_parameters[] = {
#include "cindrova2/nodes/tables/Node_Emitter_parameters.inc"
};

// The emission type row of a component and the value rows its type uses.
void append_component(std::vector<std::string>* result, const char* type_key, Component_Emission_Type type,
                      const char* target, const char* rate, const char* max) {
    result->emplace_back(type_key);
    switch (type) {
    case Component_Emission_Type::Replace: result->emplace_back(target); break;
    case Component_Emission_Type::Add_Clamped:
        result->emplace_back(rate);
        result->emplace_back(max);
        break;
    case Component_Emission_Type::Add: result->emplace_back(rate); break;
    default: break;
    }
}

}  // namespace

void node_emitter_update(graph::Node* node) { update_movable_transform(movable_fields(graph::node_data<Node_Emitter>(node))); }

void node_emitter_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Emitter* e = graph::node_data<Node_Emitter>(node);
    if (tab == "Activity") {
        for (const char* k : {"active", "burst_duration", "burst_interval"}) result->emplace_back(k);
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(e), result);
    } else if (tab == "Emission") {
        // An emitter feeding no enabled Simulation node shows the rows of both modes.
        graph::Node* sim = graph::find_linked_simulation_node(node, graph::i64(graph::Direction::Downstream));
        const bool any = !sim;
        const Simulation_Mode mode = sim ? graph::node_data<Node_Simulation>(sim)->simulation_mode : Simulation_Mode::Combustion;
        const bool combustion = any || mode == Simulation_Mode::Combustion;
        const bool colored = any || mode == Simulation_Mode::Colored_Smoke;
        if (combustion)
            append_component(result, "fuel_emission_type", e->fuel_emission_type, "simple_fuel", "simple_fuel_rate",
                             "fuel_max");
        append_component(result, "smoke_emission_type", e->smoke_emission_type, "simple_smoke", "simple_smoke_rate",
                         "smoke_max");
        if (colored) result->emplace_back("smoke_primary_color");
        if (combustion)
            append_component(result, "temperature_emission_type", e->temperature_emission_type, "simple_temperature",
                             "simple_temperature_rate", "temperature_max");
        result->emplace_back("emission_smoothness");
    } else if (tab == "Pressure") {
        for (const char* k : {"divergence_rate", "divergence_rnd_intensity", "divergence_rnd_scale",
                              "divergence_rnd_seed", "divergence_rnd_speed"})
            result->emplace_back(k);
    } else if (tab == "Forces") {
        result->emplace_back("velocity_transfer");
    } else if (tab == "Visuals") {
        result->emplace_back("show_emitter");
        if (!e->show_emitter) result->emplace_back("shadow_caster");
        for (const char* k : {"emitter_albedo", "emitter_emit_light", "emitter_emissive", "emitter_emissive_intensity"})
            result->emplace_back(k);
    }
}

bool register_node_emitter(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Emitter, emitter_parameters);
    kind.vtable = {.update = &node_emitter_update, .get_parameters = &node_emitter_get_parameters};
    return register_table_kind(registry, kind);
}

}  // namespace nodes
