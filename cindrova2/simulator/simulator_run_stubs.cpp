// Stand-ins for the pressure projection and the particle step until they
// are built: both leave the volumes as they are.
#include "cindrova2/simulator/simulator_run.h"

namespace cindrova_simulator {

void do_pressure_projection(Context*) {}
void simulate_GPU_particles(Context*) {}

}  // namespace cindrova_simulator
