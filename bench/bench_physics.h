#pragma once
// The physics line of the step benchmark: how divergent the velocity is
// before and after the projection, how much each V-cycle cuts the residual,
// and how much smoke a closed box gains or loses per step.
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"

namespace bench {

// Runs after the timed steps (it steps the simulation further, `frame`
// counts on) and prints the figures.
void print_physics(cindrova2::Project* project, cindrova_simulator::Context* ctx, int& frame, double dt);

}  // namespace bench
