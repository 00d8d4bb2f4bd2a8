// Temporary do-nothing steps of the set-up so that the driver builds and its
// tests run; this file goes when the real steps land.
#include "cindrova2/simulator_setup.h"

namespace cindrova2 {

void setup_particle_emitters(const Setup_Nodes&, cindrova_simulator::Context*, std::pmr::memory_resource*) {}
void setup_particle_state(const Setup_Nodes&, graph::Context*, cindrova_simulator::Context*, bool) {}
void setup_solver_settings(const Setup_Nodes&, cindrova_simulator::Context*) {}
void setup_advection(const Setup_Nodes&, cindrova_simulator::Context*) {}
void setup_colliders_and_masks(const Setup_Nodes&, cindrova_simulator::Context*) {}
void render_setup(Project*, cindrova_simulator::Context*, cindrova_simulator::Draw_Mode, const Setup_Nodes&,
                  std::pmr::memory_resource*) {}
cindrova_simulator::Light_Data light_data_from_node(graph::Node*) { return {}; }

}  // namespace cindrova2
