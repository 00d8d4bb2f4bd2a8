#include "kri/ksl/source.h"

#include <cstring>

namespace ksl {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view copy_text(std::string_view text, std::pmr::memory_resource* memory) {
    if (text.empty()) return {};
    char* buffer = static_cast<char*>(memory->allocate(text.size(), 1));
    std::memcpy(buffer, text.data(), text.size());
    return {buffer, text.size()};
}

}  // namespace

Source source_read_string(std::string_view text, std::string_view name, bool borrowed,
                          std::pmr::memory_resource* memory) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    Source source;
    if (borrowed) {
        source.name = name;
        source.text = text;
        source.borrowed = true;
        return source;
    }
    source.name = copy_text(name, memory);
    if (text.empty()) return source;
    char* out = static_cast<char*>(memory->allocate(text.size(), 1));
    // CR LF becomes LF; a lone CR stays.
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out[n++] = text[i];
    }
    // Continuations: the removed line breaks come back after the next line
    // break that stays, so later lines keep their numbers.
    size_t w = 0;
    int pending = 0;
    for (size_t r = 0; r < n;) {
        const char c = out[r];
        if (c == '\\') {
            size_t k = r + 1;
            while (k < n && is_blank(out[k])) ++k;
            if (k < n && out[k] == '\n') {
                r = k + 1;
                ++pending;
                continue;
            }
            out[w++] = c;
            ++r;
            continue;
        }
        out[w++] = c;
        ++r;
        if (c == '\n') {
            for (; pending > 0; --pending) out[w++] = '\n';
        }
    }
    for (; pending > 0; --pending) out[w++] = '\n';
    source.text = {out, w};
    return source;
}

void source_free(Source& source) { source = {}; }

Line_Column source_line_column(std::string_view text, int32_t offset) {
    Line_Column lc;
    if (offset < 0) return lc;
    const size_t end = std::min(static_cast<size_t>(offset), text.size());
    size_t line_start = 0;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++lc.line;
            line_start = i + 1;
        }
    }
    lc.column = static_cast<int>(end - line_start) + 1;
    return lc;
}

}  // namespace ksl
