#pragma once
// Registration of the scene and simulation node kinds, one procedure a kind,
// each defined in the kind's own source. Each registers its kind's record and
// information with graph::registry_add_node and answers false when that fails.
//
// The kinds are declared weak while not all of them exist, so that the list of
// registrations can name every kind: one that is not linked in is a null
// procedure, and registration passes it by.
#include "graph/graph.h"

#define CINDROVA_NODE_KIND __attribute__((weak))

namespace nodes {

CINDROVA_NODE_KIND bool register_node_light_ambient(graph::Registry* registry);  // "Light: Ambient"
CINDROVA_NODE_KIND bool register_node_light_point(graph::Registry* registry);  // "Light: Point"
CINDROVA_NODE_KIND bool register_node_light_directional(graph::Registry* registry);  // "Light: Directional"
CINDROVA_NODE_KIND bool register_node_light_spot(graph::Registry* registry);  // "Light: Spot"
CINDROVA_NODE_KIND bool register_node_camera(graph::Registry* registry);  // "Camera"
CINDROVA_NODE_KIND bool register_node_camera_utility_look_at(graph::Registry* registry);  // "Camera: Look At"
CINDROVA_NODE_KIND bool register_node_ground(graph::Registry* registry);  // "Ground"
CINDROVA_NODE_KIND bool register_node_skybox(graph::Registry* registry);  // "Skybox"
CINDROVA_NODE_KIND bool register_node_scene(graph::Registry* registry);  // "Scene"
CINDROVA_NODE_KIND bool register_node_import(graph::Registry* registry);  // "Import"
CINDROVA_NODE_KIND bool register_node_collider(graph::Registry* registry);  // "Collider"
CINDROVA_NODE_KIND bool register_node_shape_primitive(graph::Registry* registry);  // "Shape: Primitive"
CINDROVA_NODE_KIND bool register_node_shape_noise(graph::Registry* registry);  // "Shape: Noise"
CINDROVA_NODE_KIND bool register_node_shape_blend(graph::Registry* registry);  // "Shape: Blend"
CINDROVA_NODE_KIND bool register_node_shape_modifier(graph::Registry* registry);  // "Shape: Modifier"
CINDROVA_NODE_KIND bool register_node_shape_transform(graph::Registry* registry);  // "Shape: Transform"
CINDROVA_NODE_KIND bool register_node_shape_burst(graph::Registry* registry);  // "Shape: Burst"
CINDROVA_NODE_KIND bool register_node_shape_particles(graph::Registry* registry);  // "Shape: Particles"
CINDROVA_NODE_KIND bool register_node_emitter(graph::Registry* registry);  // "Emitter: Volume"
CINDROVA_NODE_KIND bool register_node_force_point(graph::Registry* registry);  // "Force: Point"
CINDROVA_NODE_KIND bool register_node_force_line(graph::Registry* registry);  // "Force: Line"
CINDROVA_NODE_KIND bool register_node_force_toroidal(graph::Registry* registry);  // "Force: Toroidal"
CINDROVA_NODE_KIND bool register_node_force_vorticles(graph::Registry* registry);  // "Force: Vorticles"
CINDROVA_NODE_KIND bool register_node_force_vector_field(graph::Registry* registry);  // "Force: Vector Field"
CINDROVA_NODE_KIND bool register_node_force_noise(graph::Registry* registry);  // "Force: Noise"
CINDROVA_NODE_KIND bool register_node_simulation(graph::Registry* registry);  // "Simulation"
CINDROVA_NODE_KIND bool register_node_volume(graph::Registry* registry);  // "Volume Processing"
CINDROVA_NODE_KIND bool register_node_export_particles(graph::Registry* registry);  // "Export: Particles"
CINDROVA_NODE_KIND bool register_node_export_vdb(graph::Registry* registry);  // "Export: VDB"
CINDROVA_NODE_KIND bool register_node_shading(graph::Registry* registry);  // "Shading"
CINDROVA_NODE_KIND bool register_node_particles_emitter(graph::Registry* registry);  // "Emitter: Particles"
CINDROVA_NODE_KIND bool register_node_render(graph::Registry* registry);  // "Render"

}  // namespace nodes

namespace nodes {

}  // namespace nodes
