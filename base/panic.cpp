#include "base/panic.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace base {

namespace {

std::atomic<Failure_Procedure> installed{nullptr};

}  // namespace

Failure_Procedure set_failure_procedure(Failure_Procedure procedure) { return installed.exchange(procedure); }

void default_failure(std::string_view prefix, std::string_view message, const Source_Location& where) {
    log(Log_Level::Fatal, where, message);
    std::fflush(stdout);
    const std::string line = std::string(prefix) + ": " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::abort();
}

void panic(std::string_view message, const Source_Location& where) {
    if (Failure_Procedure procedure = installed.load()) procedure("panic", message, where);
    // A procedure that came back still ends the run.
    default_failure("panic", message, where);
}

void panicf(const Source_Location& where, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string message = vformat(format, args);
    va_end(args);
    panic(message, where);
}

}  // namespace base
