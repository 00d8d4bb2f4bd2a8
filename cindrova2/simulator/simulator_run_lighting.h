#pragma once
// Lighting, shadows and the render mips: what the ray-march passes sample.
// The light volume `Shadow` gets one pass per light; the volume is reduced
// into the mip chain twice, once before lighting and once after it (the
// scattering chain, blurred and mixed).
#include <cstdint>
#include <optional>
#include <string_view>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/setup_records.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Context;
struct GPU_Particles_Context;

// The lighting cells' size in voxels (the quality's `multiplier`, 1, 2 or
// 4) coarsened to what the light volume's blur keeps: with a blur of
// `shadowing_scattering` world units, whose Gaussian deviation is half its
// radius, cells of twice the size hold what the blurred volume shows where
// the deviation spans BLUR_KEPT_DEVIATION of those cells. The grid's sides
// must divide by the size.
constexpr float BLUR_KEPT_DEVIATION = 1.5f;
int32_t lighting_multiplier_kept_by_blur(int32_t multiplier, float shadowing_scattering, float voxel_size,
                                         const int64_t num_voxels[3]);

// The integer `light_mode` the lighting and ground programs shade by.
enum class Light_Mode : int32_t { Directional = 0, Point = 1, Spot = 2, Ambient = 3, None = 4 };
// The ground program's `light_mode` of its base pass, before the lights'.
constexpr int32_t GROUND_BASE_PASS = 99;

// The lighting program's view and scattering uniforms (the camera, the
// extinction colour, powder, the scattering octaves and the masking's
// frequencies) from the shading records.
void send_view_and_scattering(Context& ctx, Program_Type p);

// The kind of light the lighting and ground programs shade for a light
// record; none for a record of another tag.
std::optional<Light_Mode> light_mode_of(const Light_Data& light);

void do_lighting_and_scattering(Context& ctx, bool skip_ambient_lights, bool skip_direct_lights,
                                bool no_flames_scattering, bool no_shape_emission, bool no_particle_scattering,
                                bool occlusion_cache, bool scattering_only);
void do_lighting(Context& ctx, bool skip_ambient_lights, bool skip_direct_lights, bool occlusion_cache);
// Whether something besides the smoke takes light from the light volume
// (particles, uploaded meshes, drawn shapes), so that the cells the smoke
// does not read hold the complete light arriving there.
bool complete_lighting(const Context& ctx);
void do_inject_particles_color(Context& ctx);
// The hash of what the viewport's lighting, its scattering and its mips read:
// the shading, particle and simulation records (without the image's
// post-process, the frame's checkerboard parity, the particles' last camera
// and, unless the scattering's phase turns with the view, the camera) and
// the volume's generation.
uint64_t viewport_lighting_key(const Context& ctx);

// True where it ran, which marks the accelerator's cells (Mip0_Adv) as well.
// A pass after lighting right after the first pass of the same volume
// (`after_first`) takes the flames' light that the first pass left.
bool do_mip0(Context& ctx, bool first, bool alternate, bool no_flames_scattering, bool after_first = false);
void do_mip_fill_accelerator(Context& ctx);
void do_mip1(Context& ctx);
void do_mip2(Context& ctx);
// The shadow rays' skip map (Shadow_Skip) from the volume and the first
// mip: how far each block of 4^3 voxels lies from any smoke and from any
// shadow-casting shape, so that the lighting leaves out the samples that
// read nothing.
// A map of at most SKIP_CHAIN_CELLS cells (and `chain_cells`; 0 dispatches
// every pass apart, as a comparison) runs its distance passes in one work group.
inline constexpr uint64_t SKIP_CHAIN_CELLS = 1024;
void do_shadow_skip(Context& ctx, uint64_t chain_cells = SKIP_CHAIN_CELLS);
void do_mip3(Context& ctx);
void do_mip_inject_colliders(Context& ctx, bool no_shape_emission, bool no_particle_scattering,
                             GPU_Particles_Context* particles);
void do_mip_bloom(Context& ctx);

// The uniforms of one light on a lighting or ground program; `dir_name` is
// the name its direction goes under ("dir" or "light_dir"), and every name
// is put after `prefix` (an element of a light array, "shape_lights[2].").
// Without `with_mode` the light's kind is not sent (a program compiled for
// the kinds). A record of an unknown kind sets nothing and answers false.
bool set_light_uniforms(Context& ctx, Program_Type program, const Light_Data& light, std::string_view dir_name,
                        std::string_view prefix = {}, bool with_mode = true);
// The unit direction of an azimuth and an elevation in degrees.
void light_direction(float azimuth_degrees, float elevation_degrees, float out[3]);

// The emitter records of the advection block and "emitterCount" on a program.
void send_emitters(Context& ctx, Program_Type p);
// Uploads the emitter and collider shape programs and the shape particles to
// their storage buffers and binds them to bindings 0 to 2, `accumulation` to 3.
void bind_shape_buffers(Context& ctx, uint32_t accumulation);

// The fill of a whole texture slot with one value (four equal components).
void fill_texture_value(Context& ctx, Texture_Name name, int64_t slot, float value);

}  // namespace cindrova_simulator
