#include "base/log.h"

#include <memory_resource>

#include <cstdio>
#include <cstring>

namespace base {

namespace {
thread_local bool t_has_logger = false;
thread_local Logger t_logger;

Logger default_logger() {
    Logger logger;
    logger.procedure = console_log;
    return logger;
}
}  // namespace

Logger context_logger() { return t_has_logger ? t_logger : default_logger(); }

Logger set_context_logger(const Logger& logger) {
    Logger previous = context_logger();
    t_logger = logger;
    t_has_logger = true;
    return previous;
}

const char* level_label(Log_Level level) {
    int l = int(level);
    if (l < int(Log_Level::Info)) return "DEBUG: ";
    if (l < int(Log_Level::Warning)) return "INFO : ";
    if (l < int(Log_Level::Error)) return "WARN : ";
    if (l < int(Log_Level::Fatal)) return "ERROR: ";
    return "FATAL: ";
}

std::string_view short_path(const char* file) {
    if (!file) return {};
    const char* slash = std::strrchr(file, '/');
    return slash ? std::string_view(slash + 1) : std::string_view(file);
}

void log(Log_Level level, const Source_Location& where, std::string_view message) {
    Logger logger = context_logger();
    if (!logger.procedure || int(level) < int(logger.lowest_level)) return;
    logger.procedure(logger.data, level, message, where);
}

void logf(Log_Level level, const Source_Location& where, const char* fmt, ...) {
    Logger logger = context_logger();
    if (!logger.procedure || int(level) < int(logger.lowest_level)) return;
    va_list args;
    va_start(args, fmt);
    std::string message = vformat(fmt, args);
    va_end(args);
    logger.procedure(logger.data, level, message, where);
}

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    std::vsnprintf(out.data(), size_t(n) + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = vformat(fmt, args);
    va_end(args);
    return out;
}

namespace {

// Digits of v / 10^precision with the trailing zeros of the fraction removed.
std::string fixed_trimmed(uint64_t v, int precision) {
    uint64_t scale = 1;
    for (int i = 0; i < precision; ++i) scale *= 10;
    std::string out = std::to_string(v / scale);
    uint64_t fraction = v % scale;
    if (fraction) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, size_t(precision) - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        out += "." + digits;
    }
    return out;
}

}  // namespace

std::string format_duration(int64_t ns) {
    if (ns == 0) return "0s";
    std::string sign = ns < 0 ? "-" : "";
    uint64_t u = ns < 0 ? uint64_t(-(ns + 1)) + 1 : uint64_t(ns);
    if (u < 1000ull) return sign + std::to_string(u) + "ns";
    if (u < 1000000ull) return sign + fixed_trimmed(u, 3) + "\xC2\xB5s";
    if (u < 1000000000ull) return sign + fixed_trimmed(u, 6) + "ms";
    uint64_t seconds_ns = u % 60000000000ull;
    uint64_t minutes = u / 60000000000ull;
    std::string out = fixed_trimmed(seconds_ns, 9) + "s";
    if (minutes) {
        uint64_t hours = minutes / 60;
        out = std::to_string(minutes % 60) + "m" + out;
        if (hours) out = std::to_string(hours) + "h" + out;
    }
    return sign + out;
}

namespace {
// The code point of the direction mark, separator or invisible character
// that begins at `i`, 0 when none does.
size_t bidirectional_mark(std::string_view m, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(m[k]); };
    if (i + 1 < m.size() && at(i) == 0xD8 && at(i + 1) == 0x9C) return 0x061C;
    if (i + 2 >= m.size() || (at(i) != 0xE2 && at(i) != 0xEF)) return 0;
    if ((at(i + 1) & 0xC0) != 0x80 || (at(i + 2) & 0xC0) != 0x80) return 0;
    const size_t code = ((size_t(at(i)) & 0x0F) << 12) + ((size_t(at(i + 1)) & 0x3F) << 6) + (size_t(at(i + 2)) & 0x3F);
    const bool mark = (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                      (code >= 0x2060 && code <= 0x2064) || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
    return mark ? code : 0;
}
}  // namespace

template <typename String>
void append_escaped(String& out, std::string_view message) {
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < message.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(message[i]);
        if (c == 0xC2 && i + 1 < message.size()) {
            const unsigned char next = static_cast<unsigned char>(message[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += "\\u00";
                out += hex[next >> 4];
                out += hex[next & 15];
                ++i;
                continue;
            }
        }
        // The marks that turn the direction of text (U+061C, U+200E/F,
        // U+202A to U+202E, U+2066 to U+2069), the line and paragraph
        // separators (U+2028/9) and the characters that show as nothing
        // (U+200B to U+200D, U+2060 to U+2064, U+FEFF): a name holding one
        // would show a line that reads otherwise than it is.
        const size_t code = bidirectional_mark(message, i);
        if (code != 0) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 15];
            i += code == 0x061C ? 1 : 2;
            continue;
        }
        if ((c >= 0x20 && c != 0x7F) || c == '\t') {
            out += char(c);
            continue;
        }
        switch (c) {
            // A message of several lines (a program listing) goes on indented,
            // so that no line of it reads as an entry of its own.
            case '\n': out += "\n    "; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
}

template void append_escaped<std::string>(std::string&, std::string_view);
template void append_escaped<std::pmr::string>(std::pmr::string&, std::string_view);

std::string escape_controls(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    append_escaped(out, message);
    return out;
}

void console_log(void*, Log_Level level, std::string_view message, const Source_Location& where) {
    std::string_view path = short_path(where.file);
    const std::string text = escape_controls(message);
    std::fprintf(stderr, "[%s%.*s:%d] %s\n", level_label(level), int(path.size()), path.data(), where.line,
                 text.c_str());
}

}  // namespace base
