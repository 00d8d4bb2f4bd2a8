// String and time helpers of the toolkit.
#include "kui/strings.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cwctype>
#include <locale.h>

namespace kui {

char32_t decode_rune(std::string_view s, size_t i, size_t* length) {
    const uint8_t b0 = uint8_t(s[i]);
    size_t len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) { len = 1; cp = b0; }
    else if ((b0 & 0xe0) == 0xc0) { len = 2; cp = b0 & 0x1f; }
    else if ((b0 & 0xf0) == 0xe0) { len = 3; cp = b0 & 0x0f; }
    else if ((b0 & 0xf8) == 0xf0) { len = 4; cp = b0 & 0x07; }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; k++) {
        const uint8_t b = uint8_t(s[i + k]);
        if ((b & 0xc0) != 0x80) ok = false;
        cp = (cp << 6) | (b & 0x3f);
    }
    static constexpr char32_t min_of_len[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < min_of_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
    *length = ok ? len : 1;
    return ok ? cp : U'\uFFFD';
}

void append_rune(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xc0 | (c >> 6));
        out += char(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += char(0xe0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    } else {
        out += char(0xf0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3f));
        out += char(0x80 | ((c >> 6) & 0x3f));
        out += char(0x80 | (c & 0x3f));
    }
}

bool is_white_space(char32_t r) {
    if (r >= 0x09 && r <= 0x0d) return true;
    switch (r) {
        case 0x20: case 0x85: case 0xa0: case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f:
        case 0x3000:
            return true;
        default:
            return r >= 0x2000 && r <= 0x200a;
    }
}

std::string_view trim_trailing_white_space(std::string_view s) {
    size_t end = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const char32_t r = decode_rune(s, i, &len);
        i += len;
        if (!is_white_space(r)) end = i;
    }
    return s.substr(0, end);
}

namespace {

// The simple upper-case mapping of the C.UTF-8 locale's tables, whatever
// locale the process runs in.
char32_t to_upper(char32_t r) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - 32 : r;
    if (!utf8) return r;
    return char32_t(towupper_l(wint_t(r), utf8));
}

struct Unit_Length {
    const char* name;
    int64_t seconds;
};
constexpr Unit_Length duration_units[] = {{"day", 86400}, {"hour", 3600}, {"minute", 60}, {"second", 1}};

bool path_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string identifier_to_title(std::string_view id) {
    std::string out;
    bool word_start = true;
    for (size_t i = 0; i < id.size();) {
        size_t len = 1;
        char32_t r = decode_rune(id, i, &len);
        i += len;
        if (r == '_' || r == '-') {
            if (out.empty()) continue;
            r = ' ';
        } else if (word_start) {
            r = to_upper(r);
        }
        append_rune(out, r);
        word_start = is_white_space(r);
    }
    return out;
}

void replace_string(std::string* target, std::string_view source) {
    if (std::string_view(*target) == source) return;
    std::string copy(source);
    target->swap(copy);
}

std::string time_remaining_to_string(int64_t seconds, int64_t max_parts) {
    if (seconds == 0) return "0 seconds";
    // The magnitude, safe for the most negative value.
    uint64_t amount = seconds < 0 ? uint64_t(0) - uint64_t(seconds) : uint64_t(seconds);
    std::string out;
    int64_t parts = 0;
    char buf[64];
    for (const Unit_Length& u : duration_units) {
        const uint64_t count = amount / uint64_t(u.seconds);
        if (count == 0) continue;
        std::snprintf(buf, sizeof buf, "%llu %s%s ", static_cast<unsigned long long>(count), u.name,
                      count != 1 ? "s" : "");
        out += buf;
        amount -= count * uint64_t(u.seconds);
        parts += 1;
        if (max_parts != 0 && parts >= max_parts) break;
    }
    const size_t first = out.find_first_not_of(' ');
    const size_t last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

std::string time_distance_to_string(int64_t distance_ns) {
    constexpr int64_t second = 1000000000;
    if (distance_ns > -second && distance_ns < second) return "just now";
    const int64_t seconds = distance_ns / second;
    return time_remaining_to_string(seconds, 1) + (distance_ns > 0 ? " ago" : " from now");
}

std::string increment_filename(std::string_view path) {
    // The extension is the file name's own: a dot before the last '/' belongs
    // to a folder name and never splits the path.
    const size_t slash = path.find_last_of('/');
    const size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t split = path.find_last_of('.');
    if (split == std::string_view::npos || split < name_start) split = path.size();
    const std::string extension(path.substr(split));

    // The digit run right before the split point; at most 18 digits are read
    // as the number so that it fits a 64-bit integer (longer runs keep their
    // leading digits as text).
    size_t run_start = split;
    while (run_start > 0 && split - run_start < 18 && path[run_start - 1] >= '0' && path[run_start - 1] <= '9')
        run_start--;
    const std::string head(path.substr(0, run_start));
    char buf[32];
    if (run_start == split) {
        for (int64_t n = 2;; n++) {
            std::snprintf(buf, sizeof buf, "_%lld", static_cast<long long>(n));
            std::string candidate = head + buf + extension;
            if (!path_exists(candidate)) return candidate;
        }
    }
    const int width = int(split - run_start);
    const int64_t value = std::stoll(std::string(path.substr(run_start, split - run_start)));
    for (int64_t k = 1;; k++) {
        std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value + k));
        std::string candidate = head + buf + extension;
        if (!path_exists(candidate)) return candidate;
    }
}

}  // namespace kui
