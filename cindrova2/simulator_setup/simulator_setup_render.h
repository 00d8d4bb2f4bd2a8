#pragma once
// The render set-up: the post-process, ray-march and scattering settings of
// the simulation context from the Scene, Shading and Simulation nodes, the
// colour ramps and curve tables, the masking uniforms and the capture
// settings of the current Render node; and the light records of the light
// node kinds. render_setup and light_data_from_node are declared with the
// set-up's interface (simulator_setup.h).
#include <cstdint>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"

namespace nodes {
struct Node_Render;
}

namespace cindrova2 {

// The viewport's render preferences as the set-up reads them. The
// application copies its preference values in (the viewport render quality
// section and the lit mode).
struct Viewport_Render_Preferences {
    Render_Quality_Settings quality;
    bool unlit = false;   // the viewport lit mode is Unlit
};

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
