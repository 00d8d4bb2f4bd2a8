#pragma once
// The logger of the implicit context. Any thread logs through the logger its
// context holds; the application installs the log-file writer, tests may
// install their own. The default writes to the standard error stream.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

enum class Log_Level : int { Debug = 0, Info = 10, Warning = 20, Error = 30, Fatal = 40 };

struct Source_Location {
    const char* file;        // as __FILE__
    int line;
    const char* procedure;   // as __func__
};

constexpr Source_Location source_location_of(const char* file, int line, const char* procedure) {
    return Source_Location{file, line, procedure};
}

using Log_Procedure = void (*)(void* data, Log_Level level, std::string_view message, const Source_Location& where);

struct Logger {
    Log_Procedure procedure = nullptr;
    void* data = nullptr;
    Log_Level lowest_level = Log_Level::Debug;
    uint32_t options = 0;
};

// The logger of this thread's implicit context.
Logger context_logger();
// Replaces it; returns the previous one.
Logger set_context_logger(const Logger& logger);

// The level label of a log line: "DEBUG: ", "INFO : ", "WARN : ", "ERROR: ", "FATAL: ".
const char* level_label(Log_Level level);
// The source path from its last "/" on.
std::string_view short_path(const char* file);

void log(Log_Level level, const Source_Location& where, std::string_view message);
void logf(Log_Level level, const Source_Location& where, const char* format, ...) __attribute__((format(printf, 3, 4)));

// printf into a std::string.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);

// A duration as the log prints it: "1h2m3.5s", "1.5s", "2.25ms", "250µs", "42ns".
std::string format_duration(int64_t nanoseconds);

// Appends a message with its control characters shown as escapes ("\r",
// "\x1b", and the C1 controls U+0080 to U+009F as "\u0085"); a line break
// goes on indented by four spaces. Text from files or the network can so
// neither forge a log entry nor steer a terminal. Tabs and everything else,
// other UTF-8 included, stay as they are.
template <typename String>
void append_escaped(String& out, std::string_view message);
std::string escape_controls(std::string_view message);

// The default procedure: "[LEVEL file:line] message" on standard error.
void console_log(void* data, Log_Level level, std::string_view message, const Source_Location& where);

}  // namespace base

#define CINDROVA_HERE (::base::Source_Location{__FILE__, __LINE__, __func__})
// The caller's place, as a default argument: evaluated where the call stands.
// (Through a call: inside a braced initialiser GCC takes the place of the
// declaration instead.)
#define CINDROVA_CALLER (::base::source_location_of(__builtin_FILE(), __builtin_LINE(), __builtin_FUNCTION()))
#define log_debug(...) ::base::logf(::base::Log_Level::Debug, CINDROVA_HERE, __VA_ARGS__)
#define log_info(...) ::base::logf(::base::Log_Level::Info, CINDROVA_HERE, __VA_ARGS__)
#define log_warn(...) ::base::logf(::base::Log_Level::Warning, CINDROVA_HERE, __VA_ARGS__)
#define log_error(...) ::base::logf(::base::Log_Level::Error, CINDROVA_HERE, __VA_ARGS__)
#define log_fatal(...) ::base::logf(::base::Log_Level::Fatal, CINDROVA_HERE, __VA_ARGS__)
