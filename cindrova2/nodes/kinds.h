#pragma once
// Registration of the scene and simulation node kinds, one procedure a kind,
// each defined in the kind's own source. Each registers its kind's record and
// information with graph::registry_add_node and answers false when that fails.
#include "graph/graph.h"

namespace nodes {

bool register_node_light_ambient(graph::Registry* registry);           // "Light: Ambient"
bool register_node_light_point(graph::Registry* registry);             // "Light: Point"
bool register_node_light_directional(graph::Registry* registry);       // "Light: Directional"
bool register_node_light_spot(graph::Registry* registry);              // "Light: Spot"
bool register_node_camera(graph::Registry* registry);                  // "Camera"
bool register_node_camera_utility_look_at(graph::Registry* registry);  // "Camera: Look At"
bool register_node_ground(graph::Registry* registry);                  // "Ground"
bool register_node_skybox(graph::Registry* registry);                  // "Skybox"
bool register_node_scene(graph::Registry* registry);                   // "Scene"
bool register_node_import(graph::Registry* registry);                  // "Import"
bool register_node_collider(graph::Registry* registry);                // "Collider"
bool register_node_shape_primitive(graph::Registry* registry);         // "Shape: Primitive"
bool register_node_shape_noise(graph::Registry* registry);             // "Shape: Noise"
bool register_node_shape_blend(graph::Registry* registry);             // "Shape: Blend"
bool register_node_shape_modifier(graph::Registry* registry);          // "Shape: Modifier"
bool register_node_shape_transform(graph::Registry* registry);         // "Shape: Transform"
bool register_node_shape_burst(graph::Registry* registry);             // "Shape: Burst"
bool register_node_shape_particles(graph::Registry* registry);         // "Shape: Particles"
bool register_node_emitter(graph::Registry* registry);                 // "Emitter: Volume"
bool register_node_force_point(graph::Registry* registry);             // "Force: Point"
bool register_node_force_line(graph::Registry* registry);              // "Force: Line"
bool register_node_force_toroidal(graph::Registry* registry);          // "Force: Toroidal"
bool register_node_force_vorticles(graph::Registry* registry);         // "Force: Vorticles"
bool register_node_force_vector_field(graph::Registry* registry);      // "Force: Vector Field"
bool register_node_force_noise(graph::Registry* registry);             // "Force: Noise"
bool register_node_simulation(graph::Registry* registry);              // "Simulation"
bool register_node_volume(graph::Registry* registry);                  // "Volume Processing"
bool register_node_export_particles(graph::Registry* registry);        // "Export: Particles"
bool register_node_export_vdb(graph::Registry* registry);              // "Export: VDB"
bool register_node_shading(graph::Registry* registry);                 // "Shading"
bool register_node_particles_emitter(graph::Registry* registry);       // "Emitter: Particles"
bool register_node_render(graph::Registry* registry);                  // "Render"

}  // namespace nodes
