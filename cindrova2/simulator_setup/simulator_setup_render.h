#pragma once
// The render set-up: the post-process, ray-march and scattering settings of
// the simulation context from the Scene, Shading and Simulation nodes, the
// colour ramps and curve tables, the masking uniforms and the capture
// settings of the current Render node; and the light records of the light
// node kinds. render_setup and light_data_from_node are declared with the
// set-up's interface (simulator_setup.h).
#include <cstdint>

#include "cindrova2/project/project.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"

namespace nodes {
struct Node_Render;
}

namespace cindrova2 {

// An integer parameter (a whole number held in an f64) as an i32: rounded to
// the nearest, halves away from zero; values beyond the i32 range (and NaN,
// as 0) are clamped instead of overflowing.
int32_t round_to_i32(double v);
int64_t round_to_i64(double v);

// The viewport's render preferences as the set-up reads them. The
// application copies its preference values in (the viewport render quality
// section and the lit mode).
struct Viewport_Render_Preferences {
    Render_Quality_Settings quality;
    bool unlit = false;   // the viewport lit mode is Unlit
};
Viewport_Render_Preferences& viewport_render_preferences();

// A named zone of the set-up: a GL debug group around its GPU work while GL
// is loaded, nothing otherwise (the set-up also runs without a GPU).
class Setup_Zone {
public:
    explicit Setup_Zone(const char* name);
    ~Setup_Zone();
    Setup_Zone(const Setup_Zone&) = delete;
    Setup_Zone& operator=(const Setup_Zone&) = delete;

private:
    bool open_ = false;
};

// The ground distance of the last Ground node in the connected list, 0 without one.
double connected_ground_distance(std::span<graph::Node* const> connected);

// Copies a Render node's preview capture type and capture settings into the
// context's capture_data, and its depth, temperature, smoke and flames
// ranges and derivative normals into the ray-march uniforms.
void copy_simulation_settings_for_export(cindrova_simulator::Simulation_Context* sim_ctx,
                                         const nodes::Node_Render* render);

}  // namespace cindrova2
