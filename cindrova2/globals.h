#pragma once
// The application's package-level state that does not start at zero, and the
// one initialiser that writes every built-in table before anything reads them.
#include <array>
#include <cstdint>

#include "cindrova2/project/render_quality.h"

namespace cindrova2 {

// Viewport render quality (preference section "Viewport Render Quality",
// same key names): the record of the project's export quality with the start
// values that a preference file without the keys yields.
inline Render_Quality_Settings viewport_render_quality_start() {
    Render_Quality_Settings q;
    q.lighting_quality = 1;
    q.checkerboard_rendering = true;
    q.disable_checkerboard_part = true;
    q.raymarch_tricubic = false;
    q.raymarch_tricubic_smoke = false;
    q.raymarch_tricubic_shadows = false;
    q.raymarch_tricubic_intensity = 1.0;
    q.raymarch_tricubic_ambient = false;
    q.raymarch_HQgradients = false;
    q.raymarch_step_len = 1.5;
    q.raymarch_dithering = true;
    q.raymarch_dithering_intensity = 1.0;
    q.SDF_aa = SDF_Aa_Mode::FXAA;
    q.SOIT_quality = SOIT_Quality::Low;
    return q;
}

// Viewport camera navigation (preference section "Camera": keys
// "orbit_sensitivity_degrees" and "pan_sensitivty").
struct Camera_Navigation {
    double orbit_sensitivity_degrees = 0.4;
    double pan_sensitivity = 10.0;
};

struct App_Globals {
    Render_Quality_Settings render_quality = viewport_render_quality_start();
    Camera_Navigation camera;
    // Width and height of the viewport output in pixels, kept by the viewport panel.
    std::array<int32_t, 2> viewport_size = {4, 4};
};

// The application's state; its start values are written by init_tables.
App_Globals& globals();

// The package initialiser: writes every built-in table and the start values
// above, in their fixed order. Called once, first thing in main; later calls
// do nothing.
void init_tables();
// Whether init_tables has run.
bool tables_initialized();

}  // namespace cindrova2
