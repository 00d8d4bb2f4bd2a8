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

void show_dialog(std::string_view title, std::string_view heading, std::string_view message, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, kui_dialog_box::Result_Callback callback,
                 void* user_data) {
    kui_dialog_box::show_dialog(&app().dialog, title, heading, message, icon, buttons, callback, user_data);
}

bool dialog_shown() { return kui_dialog_box::dialog_shown(app().ui, &app().dialog); }

void answer_dialog(int64_t button) { kui_dialog_box::answer(app().ui, &app().dialog, button); }

int64_t shown_viewport_tab(int64_t viewport_tab, uint64_t preview_widget_id) {
    return viewport_tab == 1 && preview_widget_id == 0 ? 0 : viewport_tab;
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
