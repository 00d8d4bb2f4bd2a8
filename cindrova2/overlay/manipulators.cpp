#include "cindrova2/overlay/manipulators.h"

#include "cindrova2/overlay/overlay.h"
#include "kui/io.h"
#include "kui/widgets.h"

namespace kui {

Interaction command_toggle_button(Context* ctx, std::string_view icon, std::string_view command, int32_t mode) {
    const overlay::Context& m = overlay::context();
    const bool highlighted = int32_t(m.manip_mode) == mode && !m.manips.empty();
    if (highlighted) push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Accent_Background));
    const Interaction r = button(ctx, icon, icon, Widget_Flag::Clickable | Widget_Flag::Square_Corners);
    if (r & Interaction_Bit::Pressed) perform_shortcut(ctx, command);
    if (highlighted) pop_color(ctx);
    return r;
}

}  // namespace kui
