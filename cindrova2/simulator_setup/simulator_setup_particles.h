#pragma once
// The particle emitter set-up: the Emitter: Particles nodes feeding the
// Simulation node become one Particles_Emitter_Data per emitter and
// emission shape, with their mask programs and colour gradients, and the
// particle rendering mode and trails of Particles_Data.
// setup_particle_emitters and setup_particle_state are declared with the
// set-up's interface (simulator_setup.h).
#include <cstdint>
#include <span>
#include <vector>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/setup_records.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "graph/graph.h"

namespace nodes {
struct Node_Particles_Emitter;
struct Node_Simulation;
}  // namespace nodes

namespace cindrova2 {


// Bits of Particles_Emitter_Data.flags.
inline constexpr int32_t EMITTER_FLAG_RENDER = 1;
inline constexpr int32_t EMITTER_FLAG_INJECT_LIGHT = 2;
inline constexpr int32_t EMITTER_FLAG_INJECT_OCCLUSION = 4;
inline constexpr int32_t EMITTER_FLAG_INJECTION = 8;
inline constexpr int32_t EMITTER_FLAG_LIT = 32;
inline constexpr int32_t EMITTER_FLAG_EMISSIVE = 64;
inline constexpr int32_t EMITTER_FLAG_PAUSE_UNTIL_UNFREEZE = 256;
inline constexpr int32_t EMITTER_FLAG_UNFREEZE_WITH_COLLISION = 512;
inline constexpr int32_t EMITTER_FLAG_UNFREEZE_WITH_MASK = 1024;

// Gradient slots per kind on the GPU: only emitters at link index 0 to 4 carry gradients.
inline constexpr int64_t MAX_PARTICLE_GRADIENTS = 5;

// Fills every field of `out` but the gradient flags and tables, start_shape
// and num_shapes, from the emitter, the Simulation node and the output pin
// linked to the emitter's "Shape" input (null: no shape). shape_count is the
// number of pins linked to "Shape" (at least 1): rate and burst are shared
// among them. model_slots are the simulator's model slots (an Import shape
// emits from its model only once that is uploaded).
void particles_emitter_data_from_node(nodes::Node_Particles_Emitter* emitter,
                                      cindrova_simulator::Particles_Emitter_Data* out, nodes::Node_Simulation* sim,
                                      graph::Pin* shape_pin, int64_t shape_count,
                                      std::span<cindrova_simulator::Model* const> model_slots = {});

// Rendering mode and trails of Particles_Data from the connection flags.
void setup_particles_data(const Setup_Nodes& found, cindrova_simulator::Particles_Data* data);

}  // namespace cindrova2
