#pragma once
// Render quality settings: the record a project keeps for its exports and the
// viewport keeps as a preference, with the enumerations it uses.
#include <cstdint>

#include "base/reflect.h"

namespace cindrova2 {

enum class SDF_Aa_Mode : int64_t { None = 0, FXAA = 1 };
enum class SOIT_Quality : int64_t { Low = 0, High = 1 };
enum class Render_Quality_Preset_Type : int64_t { Low = 0, Medium = 1, High = 2 };
BASE_REFLECT_DECLARE(SDF_Aa_Mode);
BASE_REFLECT_DECLARE(SOIT_Quality);
BASE_REFLECT_DECLARE(Render_Quality_Preset_Type);

struct Render_Quality_Settings {
    int64_t lighting_quality = 2;
    bool checkerboard_rendering = false;
    bool disable_checkerboard_part = false;
    bool raymarch_tricubic = true;
    bool raymarch_tricubic_smoke = true;
    bool raymarch_tricubic_shadows = true;
    double raymarch_tricubic_intensity = 1.0;
    bool raymarch_tricubic_ambient = true;
    bool raymarch_HQgradients = true;
    double raymarch_step_len = 0.25;
    bool raymarch_dithering = true;
    double raymarch_dithering_intensity = 0.25;
    SDF_Aa_Mode SDF_aa = SDF_Aa_Mode::FXAA;
    SOIT_Quality SOIT_quality = SOIT_Quality::High;
    bool operator==(const Render_Quality_Settings&) const = default;
};
BASE_REFLECT_DECLARE(Render_Quality_Settings);

}  // namespace cindrova2
