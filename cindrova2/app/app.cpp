#include "cindrova2/app/app.h"

#include <algorithm>

#include "base/reflect_define.h"

namespace cindrova2 {

BASE_REFLECT_ENUM(SDF_Aa_Mode, None, FXAA)
BASE_REFLECT_ENUM(SOIT_Quality, Low, High)
BASE_REFLECT_ENUM(Render_Quality_Preset_Type, Low, Medium, High)
BASE_REFLECT_RECORD(Render_Quality_Settings,
                    (lighting_quality, checkerboard_rendering, disable_checkerboard_part, raymarch_tricubic,
                     raymarch_tricubic_smoke, raymarch_tricubic_shadows, raymarch_tricubic_intensity,
                     raymarch_tricubic_ambient, raymarch_HQgradients, raymarch_step_len, raymarch_dithering,
                     raymarch_dithering_intensity, SDF_aa, SOIT_quality))

Render_Quality_Settings viewport_render_quality_start() {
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

App& app() {
    static App instance;
    return instance;
}

// ---------------------------------------------------------------------------
// Dialogs and shortcuts

void show_dialog(Dialog dialog) {
    app().dialog = std::move(dialog);
    app().has_dialog = true;
}

void press_dialog_button(int index) {
    if (!app().has_dialog) return;
    Dialog d = std::move(app().dialog);
    app().has_dialog = false;
    app().dialog = Dialog{};
    if (d.on_result) d.on_result(index);
}

void perform_shortcut(std::string_view command) { app().performed_commands.emplace_back(command); }

bool take_command(std::string_view command) {
    auto& list = app().performed_commands;
    auto it = std::find(list.begin(), list.end(), command);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace cindrova2
