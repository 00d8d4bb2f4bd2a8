#pragma once
// The pressure projection of the simulation step: collision preparation, the
// hourglass filter, the divergence, the multigrid solve (a fixed V-cycle or a
// user recipe) and the pressure-gradient correction of the velocity.
#include <cstdint>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Context;
struct Simulation_Context;
struct Texture_Swap_Chain;

// The whole projection of one step (zone "Projection").
void do_pressure_projection(Context* ctx);

// ---- Steps and primitives, callable on their own ---------------------------

// Workgroup masks, collision voxels of level 0 and the wall faces of levels 0 to 4.
void do_prepare_collision(Context& ctx);
// Damps the checkerboard modes of the velocity; nothing for a strength <= 0.
void do_hourglass_filter(Context& ctx, float strength);
// Writes the divergence of Velocity into Divergence (and zeroes Pressure
// when asked to).
void do_divergence(Context& ctx, bool is_pre_divergence, bool initialize_pressure);
// The divergence before a solve with the pressure zeroed, and the red pass
// of the finest level's first over-relaxed sweep of weight `omega` from
// that 0, which the sweep then leaves out (the values are bit for bit the
// two passes'). Answers false, having done only the divergence, where the
// level has an odd extent.
bool do_divergence_and_first_red(Context& ctx, float omega);
// `count` smoothing sweeps of `program` on one level (on a level of at most
// 4,096 voxels, the corner sweeps run in one dispatch of one work group).
void do_projection_iterate(Context& ctx, Program_Type program, Texture_Name x, Texture_Name b, Texture_Name collision,
                           int64_t level, int64_t count, float omega);
// The residual B - A X into X's slot 1 (the chain is not rotated).
void do_projection_residual(Context& ctx, Texture_Name x, Texture_Name b, Texture_Name collision, Texture_Name size,
                            int64_t level);
// The residual in source's slot 1 restricted into the coarse B; coarse X zeroed.
void do_projection_restrict(Context& ctx, Texture_Name source, Texture_Name coarse_b, Texture_Name coarse_x,
                            int64_t level);
// The residual of X restricted into the coarse B in one pass (coarse X
// zeroed), bit for bit what the two passes above give; X's slot 1 is left
// as it was. Answers false, having done nothing, where the coarse level is
// not half the fine one or the variant is not there (specialization off,
// or a compile that failed): the caller runs the two passes then.
bool do_projection_residual_restrict(Context& ctx, Texture_Name x, Texture_Name b, Texture_Name collision,
                                     Texture_Name coarse_b, Texture_Name coarse_x, int64_t level);
// Adds the coarse solution to the fine one.
void do_projection_prolongate(Context& ctx, Texture_Name coarse_x, Texture_Name fine_x, int64_t level);
// Subtracts the pressure gradient from Velocity.
void do_gradient(Context& ctx);

// The walk of one recipe block and the fixed V-cycle (both inside zone "Multigrid").
void do_multigrid_recipe(Context& ctx, int64_t iteration);
void do_multigrid(Context& ctx);

// ---- Small rules, exposed for tests -----------------------------------------

// The wall mask: bit 0 floor, 1 ceiling, 2 minus x, 3 plus x, 4 minus y, 5 plus y.
// The upper end of the 16-voxel work-group range along one axis of extent
// `extent` with the two walls of the axis closed (1) or open (0), never
// below 0.
uint32_t workgroup_range_upper(uint32_t extent, uint32_t plus_wall, uint32_t minus_wall);
uint32_t wall_mask(const Simulation_Context& sim);
// The coarser levels (0 to 4) the V-cycle uses for a grid of n voxels.
int multigrid_depth(const int64_t n[3]);
// The recipe's smoothing program for a node type (0 Corner, 1 Vertex) and weight.
Program_Type recipe_program(int type, double weight);
// The hourglass strengths before and after the iterations.
float hourglass_intro_strength(float s);
float hourglass_outro_strength(float s);
// The projection iteration count (recipe blocks, else projection_iterations).
int64_t projection_iteration_count(const Simulation_Context& sim);
// Sets every voxel of a collision level open, after the image stores of the
// passes before it (the last step's wall faces among them).
void clear_open(const Texture_Swap_Chain& c);
// Whether the collision pass has anything to mark: a model slot in use or
// an active volume collider with shapes. Without one every voxel of the
// finest level is open and the pass is a clear.
bool anything_collides(const Simulation_Context& sim);

}  // namespace cindrova_simulator
