#pragma once
// The set-up's internal header: the nodes the driver finds and hands to its
// steps, the steps' prototypes and the graph questions they share. Only the
// set-up's own files include it; the application includes simulator_setup.h.
#include <memory_resource>
#include <span>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/records.h"
#include "graph/graph.h"

namespace nodes {
struct Node_Scene;
struct Node_Simulation;
struct Node_Shading;
struct Node_Volume;
struct Node_Force_Vorticles;
struct Node_Camera;
struct Node_Light_Directional;
struct Node_Light_Point;
struct Node_Skybox;
struct Node_Ground;
}  // namespace nodes

namespace graph {

// The find-linked-node searches: from a node (itself first), depth first
// through the links of its inputs (direction 1) or outputs (2), subgraph
// boundaries flattened, the data record of the first enabled node of the
// kind, or null. A disabled or switched-off node ends the search behind it.
// They end on cyclic graphs.
nodes::Node_Shading* find_linked_shading_node(Node* node, i64 direction);
nodes::Node_Force_Vorticles* find_linked_force_vorticles_node(Node* node);     // upstream
nodes::Node_Light_Directional* find_linked_directional_light_node(Node* node); // upstream
nodes::Node_Skybox* find_linked_skybox_node(Node* node);                       // upstream
nodes::Node_Ground* find_linked_ground_node(Node* node);                       // upstream
nodes::Node_Light_Point* find_linked_point_light_node(Node* node);             // upstream

}  // namespace graph

namespace cindrova2 {

struct Project;

// The nodes the driver found and the flags it computed, handed to the steps.
struct Setup_Nodes {
    nodes::Node_Scene* scene = nullptr;
    nodes::Node_Simulation* sim = nullptr;
    nodes::Node_Shading* shading = nullptr;
    nodes::Node_Volume* vol = nullptr;                 // may be null
    nodes::Node_Force_Vorticles* vorticles = nullptr;  // may be null
    bool sim_connect = false;
    bool part_connect = false;
    bool vol_connect = false;
    bool particles_render = false;   // a linked Emitter: Particles renders
    bool particles_inject = false;   // a linked Emitter: Particles injects
    // Enabled nodes upstream of the Scene node, each once, depth first.
    std::span<graph::Node* const> connected;
};

// Step 6: particles_data and the particle emitter lists.
void setup_particle_emitters(const Setup_Nodes& found, cindrova_simulator::Context* ctx,
                             std::pmr::memory_resource* allocator);
// Step 17: on a hard reset the burst state of the GPU particles and of the
// Shape: Particles nodes is cleared; then the particle update runs.
void setup_particle_state(const Setup_Nodes& found, graph::Context* graph, cindrova_simulator::Context* ctx,
                          bool hard_reset);
// Step 11: blocking walls, bounds, vorticity and the vorticles settings.
void setup_solver_settings(const Setup_Nodes& found, cindrova_simulator::Context* ctx);
// Step 18: advection uniforms, forces and emitter shapes.
void setup_advection(const Setup_Nodes& found, cindrova_simulator::Context* ctx);
// Step 19: colliders, then the Volume Processing node's mask shapes.
void setup_colliders_and_masks(const Setup_Nodes& found, cindrova_simulator::Context* ctx);
// Step 20: the render set-up.
void render_setup(Project* project, cindrova_simulator::Context* ctx, cindrova_simulator::Draw_Mode draw_mode,
                  const Setup_Nodes& found, std::pmr::memory_resource* allocator);
// The light record of a light node (any of the four light kinds).
cindrova_simulator::Light_Data light_data_from_node(graph::Node* node);

// ---- Graph questions of the set-up ---------------------------------------

// True when a link of an output pin of a, or else of an input pin of a, ends
// (through passthrough pins) on a pin of b. Only direct links count.
bool nodes_are_linked(graph::Node* a, graph::Node* b);
// Whether a node linked to the Simulation node's input "Emitters" is an
// Emitter: Particles node.
bool has_linked_particle_emitter(nodes::Node_Simulation* sim);
// The first enabled Scene node reached through the node's input (1) or
// output (2) links, or null.
nodes::Node_Scene* find_linked_scene_node(graph::Node* node, graph::i64 direction);

// ---- The driver's own steps ------------------------------------------------

// The grid of the Simulation node: a requested resolution takes effect once
// (should_apply_new_resolution), then the zero position follows the extent.
void setup_simulation_grid(nodes::Node_Simulation* sim);
// Re-uploads the single Force: Vector Field node's vectors into the
// Vector_Field texture chain when its file name or content changed, and folds
// them into the settings hash.
void setup_vector_field(graph::Context* graph, cindrova_simulator::Context* ctx);
// The camera of the draw mode, the viewport and render sizes, the camera
// vectors and matrices, and the backplate.
void setup_camera_and_sizes(Project* project, cindrova_simulator::Context* ctx, cindrova_simulator::Draw_Mode draw_mode,
                            double project_time);
// F(t): floor, except that a t less than 1e-7 below a whole number counts
// as that number.
double floor_with_tolerance(double t);

// The viewport render quality of the preferences, as far as the set-up reads it.
struct Viewport_Quality {
    int64_t lighting_quality = 0;
    bool checkerboard_rendering = false;
    bool disable_checkerboard_part = false;
};
Viewport_Quality viewport_render_quality();

}  // namespace cindrova2
