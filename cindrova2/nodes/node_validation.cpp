#include "cindrova2/nodes/node_validation.h"

#include <cmath>

#include "base/log.h"

#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_simulation.h"

namespace nodes {

bool validate_node_values(graph::Node* node) {
    if (!node || !node->info) return true;
    const graph::Type_Id type = node->info->type;
    if (type == base::type_of<Node_Simulation>()) return validate_node_simulation(node);
    if (type == base::type_of<Node_Force_Vector_Field>()) return validate_node_force_vector_field(node);
    if (type == base::type_of<Node_Force_Vorticles>()) return validate_node_force_vorticles(node);
    if (type == base::type_of<Node_Force_Noise>()) return validate_node_force_noise(node);
    if (type == base::type_of<Node_Shape_Burst>()) return validate_node_shape_burst(node);
    if (type == base::type_of<Node_Export_Particles>()) return node_export_particles_repair_axes(node);
    return true;
}

bool keep_count_in_range(graph::Integer* value, graph::f64 lo, graph::f64 hi, std::string_view kind,
                         std::string_view what) {
    const graph::f64 n = value->value;
    if (std::isfinite(n) && n >= lo && n <= hi) return true;
    const graph::f64 fixed = std::isfinite(n) && n > hi ? hi : lo;
    log_warn("%.*s: %.*s %g is unusable, set to %g", int(kind.size()), kind.data(), int(what.size()), what.data(), n,
             fixed);
    value->value = fixed;
    return false;
}

}  // namespace nodes
