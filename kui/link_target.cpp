// Link targets: parsing, the harmless commands, the URL opener and the
// confirmation popup of other commands.
#include "kui/link_target.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "base/log.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/widgets.h"
#include "kui/windows.h"

extern char** environ;

namespace kui {

namespace {

constexpr std::string_view harmless_commands[] = {
    "open-preferences",        "open-project-settings",    "open-command-palette",    "open-parameter-palette",
    "switch-tab-to-parameters", "switch-tab-to-export",     "switch-tab-to-render",    "switch-tab-to-viewport",
    "switch-tab-to-favorites", "toggle-curve-editor",      "toggle-viewport-stats",   "search-section",
    "zoom-in",                 "zoom-out",
};

bool unsafe_byte(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == ' ' || c == '"' || c == '\'' || c == '`';
}

bool command_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

struct Pending_Command {
    std::string command;
    int64_t drawn_frame = -1;  // the popup is begun once a frame
};

Id root_id(Context* ctx, std::string_view label) {
    push_id_raw(ctx, fnv_offset_basis);
    const Id id = get_id(ctx, label);
    pop_id(ctx);
    return id;
}

Pending_Command* pending(Context* ctx) {
    return get_state_object_by_id<Pending_Command>(ctx, root_id(ctx, "##link_pending_command")).first;
}

}  // namespace

Link_Target parse_link_target(std::string_view target) {
    for (char c : target)
        if (unsafe_byte(static_cast<unsigned char>(c))) return {};
    const auto after = [&](std::string_view prefix) -> std::string_view {
        return target.substr(0, prefix.size()) == prefix ? target.substr(prefix.size()) : std::string_view();
    };
    if (!after("http://").empty() || !after("https://").empty()) return {Link_Kind::Web, target};
    if (std::string_view name = after("shortcut://"); !name.empty()) {
        for (char c : name)
            if (!command_name_byte(c)) return {};
        return {Link_Kind::Command, name};
    }
    if (std::string_view path = after("project://"); !path.empty()) return {Link_Kind::Project, path};
    return {};
}

bool command_is_harmless(std::string_view command) {
    for (std::string_view c : harmless_commands)
        if (c == command) return true;
    return false;
}

bool command_is_registered(const Context* ctx, std::string_view command) {
    for (const Shortcut_Item& item : ctx->io.shortcuts.registered)
        if (item.command == command) return true;
    return false;
}

bool open_url(std::string_view url) {
    std::string address(url);
    char program[] = "xdg-open";
    char* argv[] = {program, address.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log_warn("Could not start xdg-open for a link: %s", std::strerror(rc));
        return false;
    }
    // Reaped in the background; the opener is never waited for.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

Link_Outcome follow_link(Context* ctx, std::string_view target, bool allow_project) {
    const Link_Target t = parse_link_target(target);
    switch (t.kind) {
        case Link_Kind::Web: return open_url(t.rest) ? Link_Outcome::Opened : Link_Outcome::Refused;
        case Link_Kind::Command:
            if (command_is_harmless(t.rest)) {
                perform_shortcut(ctx, t.rest);
                return Link_Outcome::Performed;
            }
            // Any other command must be one of the shortcut table's.
            if (!command_is_registered(ctx, t.rest)) break;
            pending(ctx)->command = std::string(t.rest);
            open_popup_at_mouse(ctx, root_id(ctx, "##link_confirmation"));
            return Link_Outcome::Confirming;
        case Link_Kind::Project:
            if (allow_project) return Link_Outcome::Project;
            break;
        case Link_Kind::Refused: break;
    }
    log_warn("Link refused: %s", base::escape_controls(target).c_str());
    return Link_Outcome::Refused;
}

std::string_view pending_link_command(Context* ctx) { return pending(ctx)->command; }

void link_confirmation(Context* ctx) {
    Pending_Command* p = pending(ctx);
    if (p->command.empty() || p->drawn_frame == ctx->current_frame) return;
    p->drawn_frame = ctx->current_frame;
    push_id_raw(ctx, fnv_offset_basis);
    constexpr Widget_Flags flags = Widget_Flag::Popup | Widget_Flag::No_Create | Widget_Flag::Auto_Size |
                                   Widget_Flag::No_Title;
    if (!begin_window(ctx, "##link_confirmation", {}, flags)) {
        p->command.clear();
        pop_id(ctx);
        return;
    }
    const Unit widths[] = {Unit(280)};
    const Unit heights[] = {Unit(Size_Id::Menu_Item_Height)};
    layout_row(ctx, widths, heights, true);
    label(ctx, "Run the command \"" + p->command + "\" of this link?");
    constexpr Widget_Flags button_flags = Widget_Flag::Clickable | Widget_Flag::Square_Corners;
    if (button_with_detail(ctx, "Run", {}, {}, button_flags) & Interaction_Bit::Pressed) {
        perform_shortcut(ctx, p->command);
        p->command.clear();
    } else if (button_with_detail(ctx, "Cancel", {}, {}, button_flags) & Interaction_Bit::Pressed) {
        p->command.clear();
    }
    end_window(ctx);
    pop_id(ctx);
}

}  // namespace kui
