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

// The GPU milliseconds (median of a few runs) of one plain trilinear
// semi-Lagrangian pass over Advection (read at the voxel less its
// velocity's step, written to a volume of the same size and format): the
// yardstick for the advection passes. Negative when it cannot be timed.
double trilinear_pass_ms(cindrova_simulator::Context* ctx);

}  // namespace bench
