#pragma once
// The end of a run that met a programming error: a failed check or a panic.
// Every package stops through here, so that the application's fatal-error
// handler (installed at start-up) shows the reason before the process ends.
#include <string_view>

#include "base/log.h"

namespace base {

// Receives the kind of failure ("panic"), its message and its source
// location. It does not return.
using Failure_Procedure = void (*)(std::string_view prefix, std::string_view message, const Source_Location& where);

// Installs the process's failure procedure; null restores the default.
// Returns the previous one (null for the default).
Failure_Procedure set_failure_procedure(Failure_Procedure procedure);

// The default failure action: the message at the Fatal level, then the
// prefix, ": ", the message and a newline on the standard error stream, and
// an abnormal stop.
[[noreturn]] void default_failure(std::string_view prefix, std::string_view message, const Source_Location& where);

// Stops the program with the prefix "panic".
[[noreturn]] void panic(std::string_view message, const Source_Location& where = CINDROVA_CALLER);
[[noreturn]] void panicf(const Source_Location& where, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace base
