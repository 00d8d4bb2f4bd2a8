#include "cindrova2/overlay/manipulators.h"

#include "kui/io.h"
#include "kui/widgets.h"

namespace overlay {

Manipulator_State& manipulator_state() {
    static Manipulator_State state;
    return state;
}

}  // namespace overlay

namespace kui {

Interaction command_toggle_button(Context* ctx, std::string_view icon, std::string_view command, int32_t mode) {
    const overlay::Manipulator_State& m = overlay::manipulator_state();
    const bool highlighted = int32_t(m.mode) == mode && m.shown_count > 0;
    if (highlighted) push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Accent_Background));
    const Interaction r = button(ctx, icon, icon, Widget_Flag::Clickable | Widget_Flag::Square_Corners);
    if (r & Interaction_Bit::Pressed) perform_shortcut(ctx, command);
    if (highlighted) pop_color(ctx);
    return r;
}

}  // namespace kui
