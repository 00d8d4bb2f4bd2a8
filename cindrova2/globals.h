#pragma once
// The application's package-level state that does not start at zero, and the
// one initialiser that writes every built-in table before anything reads them.
#include <array>
#include <cstdint>

namespace cindrova2 {

enum class SDF_Aa_Mode : uint8_t { None = 0, FXAA = 1 };
enum class SOIT_Quality : uint8_t { Low = 0, High = 1 };

// Viewport render quality (preference section "Viewport Render Quality",
// same key names); these start values are what a preference file without the
// keys yields.
struct Render_Quality_Settings {
    int64_t lighting_quality = 1;
    bool checkerboard_rendering = true;
    bool disable_checkerboard_part = true;
    bool raymarch_tricubic = false;
    bool raymarch_tricubic_smoke = false;
    bool raymarch_tricubic_shadows = false;
    double raymarch_tricubic_intensity = 1.0;
    bool raymarch_tricubic_ambient = false;
    bool raymarch_HQgradients = false;
    double raymarch_step_len = 1.5;
    bool raymarch_dithering = true;
    double raymarch_dithering_intensity = 1.0;
    SDF_Aa_Mode SDF_aa = SDF_Aa_Mode::FXAA;
    SOIT_Quality SOIT_quality = SOIT_Quality::Low;
};

// Viewport camera navigation (preference section "Camera": keys
// "orbit_sensitivity_degrees" and "pan_sensitivty").
struct Camera_Navigation {
    double orbit_sensitivity_degrees = 0.4;
    double pan_sensitivity = 10.0;
};

struct App_Globals {
    Render_Quality_Settings render_quality;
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
