#pragma once
// The simulation set-up: once a frame the node graph of the current project
// is turned into the simulator context's description of the simulation
// (do_simulation_setup), then the settings hash tells the main loop whether
// anything that affects the picture changed; the set-up hints say what a
// graph still lacks. This header is the set-up's face; its steps share
// simulator_setup_internal.h. The files:
//   simulator_setup.cpp                  the driver, node discovery, grid, camera,
//                                        sizes, backplate, vector field
//   simulator_setup_recipe.cpp           the projection recipe parser
//   simulator_setup_shading.cpp          shading and environment
//   simulator_setup_run.cpp              run requests, resets and looping
//   simulator_setup_camera.cpp           the simulation camera
//   simulator_setup_viewport.cpp         the preferences' viewport quality
//   simulator_setup_hash.cpp             the settings hash over the context records
//   simulator_setup_hints.cpp            what a graph lacks to simulate and render
//   simulator_setup_solver.cpp           solver settings, advection, colliders, masks
//   simulator_setup_shapes.cpp           shapes and distance operations
//   simulator_setup_burst.cpp            the elements of Shape: Burst nodes
//   simulator_setup_forces.cpp           forces
//   simulator_setup_particles.cpp        particle emitters and particle rendering
//   simulator_setup_particle_shapes.cpp  the Shape: Particles nodes. particle systems
//   simulator_setup_gradients.cpp        colour ramps and curve tables
//   simulator_setup_render.cpp           render set-up and light records
//   simulator_setup_masking.cpp          volume masking uniforms
//   simulator_setup_convert.h            the node fields' conversions to records
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_hash.h"
#include "cindrova2/simulator_setup/simulator_setup_hints.h"

namespace cindrova2 {

struct Project;

// One frame's set-up of the simulation from the project's graph.
void do_simulation_setup(Project* project, cindrova_simulator::Context* ctx, cindrova_simulator::Draw_Mode draw_mode,
                         double project_time);

}  // namespace cindrova2
