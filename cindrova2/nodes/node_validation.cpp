#include "cindrova2/nodes/node_validation.h"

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
    return true;
}

}  // namespace nodes
