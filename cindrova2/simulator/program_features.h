#pragma once
// The features of this frame's records that a specialized program is
// compiled for (specialize_program): the programs test them in their code,
// and a define that says a feature is absent lets the driver leave its code
// out. A software rasteriser runs the code of every branch for every voxel,
// taken or not, so the general program pays for all of them.
#include <span>
#include <string>

#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/uniform_blocks.h"

namespace cindrova_simulator {

// SDF_KINDS (bit k for shape code k), SDF_MODIFIERS and SDF_BLENDS of a list
// of distance operations.
std::string distance_op_defines(std::span<const Distance_Op> ops);
// FORCE_KINDS (bit t for force type t), FORCE_MASKS, FORCE_CHAOS, FORCE_CURL
// and FORCE_FBM of the force records.
std::string force_defines(std::span<const Force> forces);
// The noise fields of the injection's force sums (FORCE_NOISE_FIELDS,
// FORCE_NOISE_FIELD_RECORD(k), FORCE_NOISE_FIELD_OF(i), see forces.glinc)
// where records that its sums visit share their noise: the simulation's and
// the emitters' lists visit records of the same noise inputs, or the same
// record twice. "" where none share, a list runs past the records, or more
// than four fields would be needed.
std::string force_noise_field_defines(const Simulation_Context& sim);
// The value-injection program's defines: those of the distance operations
// and the forces, the wind's parts (WIND_DRIVE, WIND_CHAOS), whether the
// emitters have forces or divergence noise (EMITTER_FORCES,
// EMITTER_DIVERGENCE_NOISE), the simulation forces of its own (SIM_FORCES),
// the emitter slots in use (INJECT_EMITTERS) with the force records of each
// list (SIM_FORCES_START, SIM_FORCES_COUNT, EMITTER_FORCES_START(i),
// EMITTER_FORCES_COUNT(i)) and the shared noise fields
// (force_noise_field_defines).
std::string inject_program_defines(const Simulation_Context& sim);
// The masking programs' defines: those of the mask shapes' operations, the
// post-process filter in use (MASK_POST_PROCESS), whether any modulation is
// on (MASK_MODULATIONS), the sources they read (MASK_SOURCES, bit c for
// source code c, masks included), whether there are mask shapes
// (MASK_SHAPES) and the border sides with a ramp (MASK_BORDER_RAMPS, bit s
// for side s: -x, +x, -y, +y, -z, +z).
std::string masking_program_defines(const Simulation_Context& sim);
// Whether some modulation slot of the masking is on.
bool masking_modulates(const Uniforms_Masking& m);

// The particle physics program's: no particle forces ("PARTICLE_FORCES 0"),
// no collider record that collides with particles ("PARTICLE_COLLIDERS 0"),
// no model slot in use ("PARTICLE_MODELS 0") and, unless
// `frozen_particles`, no frozen particle to set free ("PARTICLE_FROZEN 0"),
// each when there is none, then the defines of the particle
// forces and of the distance operations of the force masks, the colliders
// and the particle emitters' masks together.
std::string physics_program_defines(const Simulation_Context& sim, bool frozen_particles = true);

// The programs that evaluate the shapes of the emitter and collider lists
// (the shapes' ray-march and its pre-pass, the first mip and the colliders'
// injection into it): the distance operations' defines over both lists.
std::string shape_program_defines(const Simulation_Context& sim);

// The shapes' ray-march and its pre-pass, which draw only the shapes shown:
// the emitters' and colliders' slots that show theirs (SDF_SHOWN_EMITTERS,
// SDF_SHOWN_COLLIDERS, bit k for slot k), the slots up to the last one shown
// (SDF_EMITTER_SLOTS, SDF_COLLIDER_SLOTS) and whether a force shows its mask
// (SDF_SHOWN_FORCES); with the shapes switched off none is.
std::string shown_shape_defines(const Simulation_Context& sim);
// Whether any shape is shown: in the shapes' ray-march, any pixel may meet one.
bool any_shape_shown(const Simulation_Context& sim);

// The volume ray-march's: the features the ray-march records leave off
// (RAYMARCH_TRICUBIC, RAYMARCH_SHARPENING, RAYMARCH_OCCUPANCY,
// RAYMARCH_MASKING, RAYMARCH_AO, each "0" when off, and RAYMARCH_FUEL "0"
// when the fuel's level or density scale is 0), the render layer
// (RAYMARCH_LAYER), the smoke's and flames' colouring sources
// (VOLUME_SMOKE_COLORING, VOLUME_FLAMES_COLORING) and the smoke and fire bits
// of `gradient_flags` (VOLUME_GRADIENT_FLAGS), all but the first six always given.
std::string raymarch_volume_defines(const Uniforms_Raymarch& rm, uint32_t gradient_flags);

// The secondary post-process's: the steps its settings leave off
// (SECONDARY_PIXELIZED, SECONDARY_QUANTIZE, SECONDARY_VIGNETTE,
// SECONDARY_DITHER, each "0" when off) and the remap style
// (SECONDARY_REMAP_STYLE, always given).
std::string secondary_postprocess_defines(const Uniforms_Postprocess_Secondary& s);

// The cells [lo, hi) of a grid of `size` cells, `cells_per_voxel` to a
// base-grid voxel on each axis, outside which no active emitter covers any
// share of a cell: the emitters' shapes
// bounded from their records alone (spheres with their swept path, boxes,
// capsules, tori, cylinders, tubes and half balls, and their unions,
// differences, intersections, roundings and shells),
// widened by the emission smoothness and a margin for rounding, and rounded
// out to whole tiles of `tile` voxels. `visible_ops` is the count of
// distance records the programs see. False where some emitter's shapes
// cannot be bounded so (every cell may be covered); lo == hi where none is.
bool emission_region(const Simulation_Context& sim, size_t visible_ops, const int32_t size[3], int32_t cells_per_voxel,
                     int32_t tile, int32_t lo[3], int32_t hi[3]);

}  // namespace cindrova_simulator
