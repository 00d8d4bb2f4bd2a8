#pragma once
// The fatal-error handler: the end of every run that cannot go on, a failed
// check or a fault signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, which
// std::abort raises). It logs "A fatal error occurred:" with the reason,
// writes the current project to the recovery file (so the next interactive
// start offers it; a command-line export leaves the interactive session's
// recovery file alone), flushes the log, shows the "Fatal Error" message box
// when a user can answer it, writes the reason to the standard error stream
// and ends the process abnormally. It does not return.
#include <string_view>

#include "base/log.h"

namespace cindrova2 {

struct Fatal_Error_Options {
    // Writes what the log holds (the log writer's queue) to its file; may be null.
    void (*flush_log)() = nullptr;
    // Whether a user sits in front of the run: the message box may be shown,
    // and the recovery file is written. False for a command-line export.
    bool interactive = true;
};

// Installs the handler for the fault signals, on a stack of its own so that
// a stack overflow reaches it too. Called once at start-up, on the main
// thread: a fault signal sent from outside is handled there.
void install_fatal_error_handler(const Fatal_Error_Options& options);

// A fault signal sent by another process waits for this call, made by the
// main loop between frames and between a step's passes: it ends the run there.
void handle_pending_fault_signal();

// Ends the run: prefix and message name the failure, where is its source.
[[noreturn]] void fatal_error_handler(std::string_view prefix, std::string_view message,
                                      const base::Source_Location& where);

// The text of the message box and the log line.
std::string fatal_error_text(std::string_view prefix, std::string_view message, const base::Source_Location& where);

}  // namespace cindrova2
