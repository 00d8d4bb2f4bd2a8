// Stand-ins for the pressure projection and the particle step until they
// are built: both leave the volumes as they are and only open their zones.
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/simulator_run.h"

namespace cindrova_simulator {

void do_pressure_projection(Context*) { Gpu_Zone zone("Projection"); }

void simulate_GPU_particles(Context* ctx) {
    if (!ctx->sim_ctx.particles_data.has_particles) return;
    Gpu_Zone zone("Sim: Update particles step");
}

}  // namespace cindrova_simulator
