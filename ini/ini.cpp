#include "ini/ini.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <cwctype>
#include <locale.h>

#include "base/strconv.h"
#include "kio/kio.h"

namespace ini {

namespace {

// One code point of UTF-8 text at `i`; `length` 0 when the bytes there are not UTF-8.
struct Rune {
    uint32_t code = 0;
    size_t length = 0;
};

Rune decode(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return uint8_t(s[i + k]); };
    const uint8_t c = b(0);
    if (c < 0x80) return {c, 1};
    size_t n = 0;
    uint32_t code = 0, min = 0;
    if ((c & 0xE0) == 0xC0) n = 2, code = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) n = 3, code = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) n = 4, code = c & 0x07, min = 0x10000;
    else return {};
    if (i + n > s.size()) return {};
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return {};
        code = (code << 6) | (b(k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, n};
}

void encode(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

bool is_white_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

uint32_t lower(uint32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // The C library's Unicode tables; the plain C locale knows only ASCII.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!utf8) return c;
    return uint32_t(towlower_l(wint_t(c), utf8));
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(uint8_t(a[i])) != lower(uint8_t(b[i]))) return false;
    return true;
}

// Decodes the escapes of a quoted value's inside; false on an unescaped
// double quote or an escape the writer never makes.
bool unescape(std::string_view in, std::string& out) {
    for (size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '"') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= in.size()) return false;
        const char e = in[i];
        switch (e) {
            case '"': out += '"'; continue;
            case '\\': out += '\\'; continue;
            case 'a': out += '\a'; continue;
            case 'b': out += '\b'; continue;
            case 'f': out += '\f'; continue;
            case 'n': out += '\n'; continue;
            case 'r': out += '\r'; continue;
            case 't': out += '\t'; continue;
            case 'v': out += '\v'; continue;
            default: break;
        }
        if (e == 'x' || e == 'u' || e == 'U') {
            const size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
            if (i + n >= in.size()) return false;
            uint32_t code = 0;
            for (size_t k = 1; k <= n; ++k) {
                const int d = digit_value(in[i + k]);
                if (d > 15) return false;
                code = code * 16 + uint32_t(d);
            }
            i += n;
            if (e == 'x') out += char(code);
            else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
            else encode(out, code);
            continue;
        }
        if (e >= '0' && e <= '7') {
            if (i + 2 >= in.size()) return false;
            uint32_t code = 0;
            for (size_t k = 0; k < 3; ++k) {
                const char d = in[i + k];
                if (d < '0' || d > '7') return false;
                code = code * 8 + uint32_t(d - '0');
            }
            if (code > 255) return false;
            out += char(code);
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

const Section EMPTY_SECTION;

}  // namespace

std::string to_lower(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const Rune r = decode(text, i);
        if (r.length == 0) {
            out += text[i++];
            continue;
        }
        encode(out, lower(r.code));
        i += r.length;
    }
    return out;
}

std::string_view trim(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const Rune r = decode(text, begin);
        if (r.length == 0 || !is_white_space(r.code)) break;
        begin += r.length;
    }
    size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        size_t start = end - 1;
        while (start > begin && (uint8_t(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        const Rune r = decode(text, start);
        if (r.length != end - start || !is_white_space(r.code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

Sections load_text(std::string_view text) {
    Sections sections;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            std::string_view name = line.substr(1);
            const size_t close = name.find(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            current = &sections[to_lower(name)];
            current->clear();
            continue;
        }
        size_t separator = line.find(" =");
        const size_t quote = line.find('"', 1);
        if (separator == std::string_view::npos || (quote != std::string_view::npos && quote < separator))
            separator = line.find('=');
        else
            separator += 1;
        if (separator == std::string_view::npos) continue;
        const std::string key = to_lower(trim(line.substr(0, separator)));
        std::string_view raw = trim(line.substr(separator + 1));
        std::string value;
        if (!raw.empty() && raw[0] == '"') {
            const std::string_view inner = raw.size() >= 2 ? raw.substr(1, raw.size() - 2) : std::string_view{};
            if (!unescape(inner, value)) continue;
        } else {
            value = raw;
        }
        if (!current) current = &sections[""];
        const auto [it, added] = current->try_emplace(key);
        if (added) current->order.push_back(key);
        it->second = std::move(value);
    }
    return sections;
}

Load_Result load_file(kio::Context* ctx, std::string_view path) {
    Load_Result result;
    if (!ctx) return result;
    kio::Bytes_Result bytes = kio::read_entire_file(ctx, path);
    if (!bytes.ok) return result;
    result.sections =
        load_text(std::string_view(reinterpret_cast<const char*>(bytes.data.data()), bytes.data.size()));
    result.ok = true;
    return result;
}

void delete_loaded(Sections& sections) { Sections().swap(sections); }

const Section& section(const Sections& sections, std::string_view name) {
    const auto it = sections.find(std::string(name));
    return it == sections.end() ? EMPTY_SECTION : it->second;
}

namespace {
const std::string* find_value(const Section& section, std::string_view key) {
    const auto it = section.find(to_lower(key));
    return it == section.end() ? nullptr : &it->second;
}
}  // namespace

std::string_view get_string(const Section& section, std::string_view key, std::string_view fallback) {
    const std::string* v = find_value(section, key);
    return v ? std::string_view(*v) : fallback;
}

Int_Parse parse_int(std::string_view s) {
    const base::Int_Parse p = base::parse_int(s);
    return {p.value, p.consumed, p.ok};
}

int64_t get_int(const Section& section, std::string_view key, int64_t fallback) {
    const std::string* v = find_value(section, key);
    if (!v) return fallback;
    const Int_Parse p = parse_int(*v);
    return p.ok && p.consumed == v->size() ? p.value : fallback;
}

Float_Parse parse_float(std::string_view s) {
    Float_Parse r;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::string_view rest = s.substr(i);
    const auto finish = [&](double v, size_t used) {
        r.value = negative ? -v : v;
        r.consumed = i + used;
        r.ok = true;
        return r;
    };
    for (std::string_view word : {"infinity", "inf"})
        if (rest.size() >= word.size() && equals_ignoring_case(rest.substr(0, word.size()), word))
            return finish(std::numeric_limits<double>::infinity(), word.size());
    if (rest.size() >= 3 && equals_ignoring_case(rest.substr(0, 3), "nan"))
        return finish(std::numeric_limits<double>::quiet_NaN(), 3);
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        double v = 0;
        const auto [ptr, ec] = std::from_chars(rest.data() + 2, rest.data() + rest.size(), v, std::chars_format::hex);
        if (ec == std::errc()) return finish(v, size_t(ptr - rest.data()));
        return finish(0, 1);   // the leading zero
    }
    double v = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v, std::chars_format::general);
    if (ec == std::errc() || ec == std::errc::result_out_of_range) {
        if (ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: strtod's answer (inf or 0).
            v = std::strtod(std::string(rest.substr(0, size_t(ptr - rest.data()))).c_str(), nullptr);
        }
        return finish(v, size_t(ptr - rest.data()));
    }
    r.consumed = 0;
    return r;
}

double get_float(const Section& section, std::string_view key, double fallback) {
    const std::string* v = find_value(section, key);
    if (!v) return fallback;
    const Float_Parse p = parse_float(*v);
    return p.ok && p.consumed == v->size() ? p.value : fallback;
}

bool get_bool(const Section& section, std::string_view key, bool fallback) {
    const std::string* v = find_value(section, key);
    if (!v) return fallback;
    for (const char* t : {"1", "t", "T", "true", "TRUE", "True"})
        if (*v == t) return true;
    for (const char* f : {"0", "f", "F", "false", "FALSE", "False"})
        if (*v == f) return false;
    return fallback;
}

std::string quote_value(std::string_view value) {
    if (value.empty() || (value.front() != ' ' && value.back() != ' ')) return std::string(value);
    std::string out = "\"";
    char buffer[16];
    for (size_t i = 0; i < value.size();) {
        const Rune r = decode(value, i);
        if (r.length == 0) {
            std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(uint8_t(value[i])));
            out += buffer;
            ++i;
            continue;
        }
        const uint32_t c = r.code;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    std::snprintf(buffer, sizeof buffer, "\\x%02x", unsigned(c));
                    out += buffer;
                } else if ((c >= 0x80 && c <= 0x9F) || c == 0xFEFF) {
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
                    out += buffer;
                } else {
                    out.append(value.substr(i, r.length));
                }
        }
        i += r.length;
    }
    out += '"';
    return out;
}

std::string format_float(double value) {
    char buffer[64];
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

}  // namespace ini
