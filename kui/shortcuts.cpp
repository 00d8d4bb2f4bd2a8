// Commands performed by key strokes, menus and buttons, and handled by name.
#include "kui/kui.h"

namespace kui {

void perform_shortcut(Context* ctx, std::string_view command) {
    auto& performed = ctx->io.shortcuts.performed;
    auto found = performed.find(command);
    if (found != performed.end())
        found->second = ctx->current_frame;
    else
        performed.emplace(std::string(command), ctx->current_frame);
}

bool command_triggered(Context* ctx, std::string_view command) {
    auto& performed = ctx->io.shortcuts.performed;
    auto found = performed.find(command);
    if (found == performed.end()) return false;
    performed.erase(found);
    return true;
}

void expect_keyboard_focus(Context* ctx) { ctx->keyboard_focus_pending = true; }

void process_shortcuts(Context* ctx) {
    Shortcuts& s = ctx->io.shortcuts;
    for (auto it = s.performed.begin(); it != s.performed.end();) {
        if (it->second <= ctx->current_frame - 3)
            it = s.performed.erase(it);
        else
            ++it;
    }
    const bool focus_pending = ctx->keyboard_focus_pending;
    ctx->keyboard_focus_pending = false;
    if (ctx->active_id != 0 || !ctx->io.key_repeat.empty()) return;
    if (focus_pending || ctx->text_edit_state.id != 0) return;
    for (const Shortcut_Item& item : s.registered) {
        if (item.key_stroke.modifiers == ctx->io.modifiers && ctx->io.key_pressed.has(item.key_stroke.key))
            perform_shortcut(ctx, item.command);
    }
}

}  // namespace kui
