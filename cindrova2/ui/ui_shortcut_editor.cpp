// The Shortcuts section of the preferences window: every command of the
// default table once, with the strokes bound to it now; a stroke can be
// added (a small window waits for it), a command's defaults restored or all
// its strokes removed, and every default restored at once. The registry is
// changed in place and acts from the next frame.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/allocator.h"
#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_settings.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/search.h"
#include "kui/strings.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

constexpr std::string_view FIVE_SPACES = "     ";

bool any_key(const kui::Key_Stroke& s) { return s.key != kui::Key::Invalid || s.modifiers != 0; }

void open_add_shortcut_window(kui::Context* ctx) {
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "add_shortcut"), 0);
    w->open = true;
    w->z_index = ++ctx->top_z_index;
    w->pending_position = true;
    w->pending_anchor = kui::Anchor::Center;
    w->pending_offset = {0, 0};
    w->rect = {0, 0, 0, 0};
}

void add_shortcut_window(kui::Context* ctx, bool open_now) {
    if (open_now) open_add_shortcut_window(ctx);
    kui::push_size(ctx, Size_Id::Content_Padding_X, Unit(16));
    kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit(16));
    constexpr kui::Widget_Flags flags =
        WF::Large_Radius | WF::No_Create | WF::No_Title | WF::No_Vertical_Scrollbar | WF::No_Horizontal_Scrollbar;
    const int32_t w = kui::unit_to_pixels(ctx, Unit(232)), h = kui::unit_to_pixels(ctx, Unit(96));
    if (kui::begin_window(ctx, "add_shortcut", {0, 0, w, h}, flags)) {
        // Nothing else takes input while the window waits for a stroke.
        ctx->active_id = 1;
        ctx->updated_active = true;
        const std::string& command = app().window.preferences_window->command_being_mapped;
        kui::layout_row(ctx, {Unit(200)}, {}, true);
        kui::text_wrapped(ctx, "Press shortcut to map to \"" + kui::identifier_to_title(command) + "\"...",
                          Font_Id::Font);
        const kui::Key_Stroke stroke = ctx->io.pressed_key_stroke;
        if (any_key(stroke) && !open_now) {
            const std::string label = shortcut_label(stroke);
            const std::vector<std::string> conflicts = shortcut_conflicts(ctx->io.shortcuts, label, command);
            app().window.preferences_window->shortcut_notice = shortcut_conflict_notice(label, conflicts);
            add_shortcut(ctx->io.shortcuts, label, command);
            kui::current_window(ctx)->open = false;
            ctx->active_id = 0;
        }
        kui::end_window(ctx);
    }
    kui::pop_size(ctx);
    kui::pop_size(ctx);
}

}  // namespace

std::vector<Shortcut_Row> shortcut_rows(const kui::Shortcuts& registry, std::string_view search) {
    std::vector<Shortcut_Row> rows;
    std::unordered_set<std::string_view> seen;
    // Every command can be bound: those with keys of their own, then the
    // rest of the window's commands and the held camera moves.
    std::vector<std::string_view> commands(listed_commands().begin(), listed_commands().end());
    for (std::string_view command : global_command_ids()) commands.push_back(command);
    commands.insert(commands.end(), held_commands().begin(), held_commands().end());
    for (std::string_view command : commands) {
        if (!seen.insert(command).second) continue;
        const kui::Search_Match_Result m = kui::search_match(command, search, &base::temp_arena());
        if (!m.matched) continue;
        Shortcut_Row row;
        row.command = command;
        row.highlights.assign(m.ranges.begin(), m.ranges.end());
        for (const Shortcut_Item& item : registry.registered) {
            if (item.command != command) continue;
            if (!row.bindings.empty()) row.bindings += FIVE_SPACES;
            row.bindings += shortcut_label(item.key_stroke);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> shortcut_conflicts(const kui::Shortcuts& registry, std::string_view stroke_text,
                                            std::string_view command) {
    std::vector<std::string> out;
    const Key_Stroke_Parse p = parse_key_stroke(stroke_text);
    if (!p.ok) return out;
    for (const Shortcut_Item& item : registry.registered)
        if (item.key_stroke == p.stroke && item.command != command) out.push_back(item.command);
    return out;
}

std::string shortcut_conflict_notice(std::string_view stroke_label, std::span<const std::string> conflicts) {
    if (conflicts.empty()) return {};
    std::string from;
    for (const std::string& c : conflicts) {
        if (!from.empty()) from += ", ";
        from += kui::identifier_to_title(c);
    }
    return "\"" + std::string(stroke_label) + "\" no longer performs " + from;
}

void remove_command_shortcuts(kui::Shortcuts& registry, std::string_view command) {
    auto& r = registry.registered;
    r.erase(std::remove_if(r.begin(), r.end(), [&](const Shortcut_Item& i) { return i.command == command; }), r.end());
}

void reset_command_shortcuts(kui::Shortcuts& registry, std::string_view command) {
    remove_command_shortcuts(registry, command);
    for (const Default_Shortcut& d : default_shortcuts())
        if (d.command == command) add_shortcut(registry, d.stroke, d.command);
}

void reset_shortcuts_to_defaults(void*, int64_t button, kui::Context* ctx) {
    if (button != 0) return;
    kui::Shortcuts& registry = ctx ? ctx->io.shortcuts : *app().config.shortcuts;
    registry.registered.clear();
    register_default_shortcuts(registry);
}

void ui_shortcut_editor(kui::Context* ctx, std::string_view search) {
    const kui::Style& st = ctx->style;
    kui::Shortcuts& registry = ctx->io.shortcuts;
    const std::vector<Shortcut_Row> rows = shortcut_rows(registry, search);

    kui::layout_row(ctx, {Unit(0)}, {Unit(0), Unit(30)}, true);
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::begin_panel(ctx, "#panel", WF::Square_Corners);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(0));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    bool add_clicked = false;
    int64_t counter = 0;
    for (const Shortcut_Row& row : rows) {
        kui::layout_row(ctx, {Unit(190), Unit(0), Unit(22), Unit(22), Unit(22)}, {Unit(Size_Id::Menu_Item_Height)},
                        true);
        kui::push_id_label(ctx, row.command);
        if (counter % 2 == 0) kui::divider(ctx, Color_Id::Background3);
        const std::string title = kui::identifier_to_title(row.command);
        kui::draw_text_highlighted(ctx, kui::layout_next(ctx), title, row.highlights, 0);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), row.bindings, st.color(Color_Id::Text_Dim), Font_Id::Font,
                               0);
        constexpr kui::Widget_Flags icon_button = WF::Clickable | WF::No_Background | WF::No_Highlight;
        if (pressed(kui::button(ctx, "##add", "add_button", icon_button))) {
            app().window.preferences_window->command_being_mapped = row.command;
            add_clicked = true;
        }
        if (ctx->hover_id == ctx->last_id && ctx->last_id != 0)
            kui::tooltip(ctx, "Add a new shortcut for this command", "", false, false);
        if (pressed(kui::button(ctx, "##reset", "reset", icon_button))) reset_command_shortcuts(registry, row.command);
        if (ctx->hover_id == ctx->last_id && ctx->last_id != 0)
            kui::tooltip(ctx, "Reset shortcut to default", "", false, false);
        if (pressed(kui::button(ctx, "##delete", "delete", icon_button)))
            remove_command_shortcuts(registry, row.command);
        if (ctx->hover_id == ctx->last_id && ctx->last_id != 0)
            kui::tooltip(ctx, "Remove all shortcuts for this command", "", false, false);
        kui::pop_id(ctx);
        counter++;
    }
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    kui::end_panel(ctx, 0);

    add_shortcut_window(ctx, add_clicked);

    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::layout_row(ctx,
                    {Unit(0), button_column(ctx, 140, "Reset To Defaults", "reset", ctx->layout_stack.back().body.h)},
                    {Unit(0)}, true);
    // A stroke the last binding took from another command.
    const std::string& notice = app().window.preferences_window->shortcut_notice;
    const kui::Rect notice_rect = kui::layout_next(ctx);
    if (!notice.empty()) {
        const int32_t icon = kui::unit_to_pixels(ctx, Unit(20));
        kui::draw_icon(
            ctx, 0,
            {notice_rect.x + kui::unit_to_pixels(ctx, Unit(Size_Id::Padding_X)), notice_rect.y, icon, notice_rect.h},
            "attention_small", 0);
        kui::draw_text_in_rect(ctx, {notice_rect.x + 2 * icon, notice_rect.y, notice_rect.w - 2 * icon, notice_rect.h},
                               notice, st.color(Color_Id::Attention), Font_Id::Font, 0);
    }
    if (pressed(kui::button(ctx, "Reset To Defaults", "reset", WF::Clickable | WF::Align_Center)))
        show_dialog("Reset To Default", "Are you sure you want to reset all the keyboard shortcuts to the defaults?",
                    "This will remove all your custom keyboard shortcuts.", "", {"Confirm", "Cancel"},
                    reset_shortcuts_to_defaults);
    kui::pop_layout(ctx);
}

}  // namespace cindrova2
