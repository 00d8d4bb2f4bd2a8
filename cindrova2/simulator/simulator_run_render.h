#pragma once
// The two render sequences the simulation driver runs after stepping: the
// interactive viewport image and the preview of an export image, both left
// in the current slot of `Render_Final`.
#include <cstdint>
#include <string_view>

#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/render_backplate.h"
#include "cindrova2/simulator/simulator_run_filters.h"
#include "cindrova2/simulator/records.h"

namespace kio { struct Context; }

namespace cindrova_simulator {

struct Context;
struct Texture_Swap_Chain;

void render_viewport(Context& ctx);
void render_preview(Context& ctx);
// Draw mode Debug: only the lighting volumes, no image.
void render_debug_lighting(Context& ctx);
// Puts the three sequences above into the simulation driver's render
// procedures (called by the simulator's start-up).
void install_render_procedures();

// The quarter-resolution accelerator image of the ray-march: where along
// each ray the volume holds something. The cells that the volume pass reads
// are written (every cell with the programs general): those of the pixels
// whose rays may cross the volume's box, and with `eighth_size_march` those
// the translucency records' eighth-size march reads too.
void do_preraymarch_volume(Context& ctx, bool eighth_size_march = false);
// The vorticles drawn into `Render_Opaque` (clearing it first unless
// geometry was drawn there this frame).
void do_render_vorticles(Context& ctx, bool& geometry_drawn);
void do_GPU_vorticles_render(Context& ctx);

// The volume program of the viewport: unlit, lit, or lit with the
// translucent particles composited (hybrid).
Program_Type viewport_volume_program(const Simulation_Context& sim, bool hybrid);
// Hybrid rendering: particles drawn into their own target with order-
// independent translucency and merged.
bool viewport_hybrid(const Context& ctx);

// The translucency pre-pass of a hybrid viewport frame: whether the volume
// pass that records the smoke for the particles runs, and at low resolution.
// With Low quality it runs at low resolution on each frame the camera, the
// time or `scene_key` changes (the viewport's lighting key: the volume's
// content, the render, shading and smoke settings and the lights), once at
// full resolution on the first unchanged frame after (or after an export
// render, which leaves the cooldown set), then stops; with High it runs
// every frame at full resolution. Updates the particle context's previous
// camera, time and cooldown and the context's `soit_key` (the camera and
// time on every call). None of them is in the settings hash: a scene that
// stands still draws its final image on the second frame, which the
// window's kept redraws need.
struct Soit_Prepass {
    bool run = false;
    bool lowres = false;
};
Soit_Prepass soit_prepass_step(Context& ctx, bool hybrid, uint64_t scene_key);

// ---- Shapes and geometry -----------------------------------------------------
// The shapes' quarter-size accelerator (Render_Accelerator slot 1), the
// shapes drawn into a target and mixed with the meshes by distance, and the
// meshes of the model slots rasterised into Render_Opaque.
void do_preraymarch_sdf(Context& ctx);
void do_raymarch_sdf(Context& ctx, Program_Type program, const Texture_Swap_Chain& target,
                     uint64_t target_read_slot, uint64_t target_write_slot, float render_emissive,
                     float render_scattering, bool half_width, bool mix_geometry, bool shadow_rgb_albedo);
// Whether any uploaded mesh is drawn in some view.
bool meshes_drawn(const Context& ctx);
void do_render_geometry(Context& ctx, uint8_t flags, bool* geometry_drawn);

}  // namespace cindrova_simulator
