#pragma once
// What a link may do. Link targets come from documents and from project
// files (notes are drawn as formatted text), so they are treated as outside
// input: web addresses open through the desktop's URL opener started with an
// argument vector (never a command line), commands run only from a short list
// of harmless ones, or from the shortcut table once the user confirms them,
// and anything else does nothing.
#include <string>
#include <string_view>

#include "kui/kui.h"

namespace kui {

enum class Link_Kind : uint8_t {
    Web,      // "http://" or "https://": opened in the browser
    Command,  // "shortcut://name": a toolkit command
    Project,  // "project://path": handed to the caller of the link document
    Refused,  // any other scheme, a local path, quotes, control bytes, blanks
};

struct Link_Target {
    Link_Kind kind = Link_Kind::Refused;
    std::string_view rest;  // the whole address, the command name or the path
};

Link_Target parse_link_target(std::string_view target);
// Commands a document link performs without asking: they only show or
// switch views.
bool command_is_harmless(std::string_view command);
// Whether the command is bound in the shortcut table; a link asks to run
// only such commands (besides the harmless ones).
bool command_is_registered(const Context* ctx, std::string_view command);

enum class Link_Outcome : uint8_t { Opened, Performed, Confirming, Project, Refused };

// Acts on a clicked link. A command that is not harmless opens the
// confirmation popup at the mouse; it runs when the user chooses "Run".
// allow_project: a "project://" target is answered as Project (the caller
// opens it); otherwise it is refused.
Link_Outcome follow_link(Context* ctx, std::string_view target, bool allow_project);

// The confirmation popup of a pending command; the link widgets call it
// every frame.
void link_confirmation(Context* ctx);
// The command waiting for confirmation (empty when none).
std::string_view pending_link_command(Context* ctx);

// Starts the desktop's URL opener ("xdg-open") with the address as its one
// argument, without waiting for it; false when it could not be started.
bool open_url(std::string_view url);

}  // namespace kui
