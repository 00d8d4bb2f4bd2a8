// The JSON reader: a recursive descent over the text with one byte of
// look-ahead, the relaxed forms allowed only in the JSON5 dialect.
#include "base/json.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace base::json {

const Value* Value::find(std::string_view key) const {
    if (kind != Kind::Object) return nullptr;
    for (size_t i = object.size(); i-- > 0;)
        if (object[i].first == key) return &object[i].second;
    return nullptr;
}

const std::string* Value::find_string(std::string_view key) const {
    const Value* v = find(key);
    return v && v->kind == Kind::String ? &v->string : nullptr;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Parser {
    std::string_view text;
    size_t at = 0;
    bool json5 = false;
    std::string error;

    bool fail(const std::string& what) {
        if (!error.empty()) return false;
        int64_t line = 1, column = 1;
        for (size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n')
                ++line, column = 1;
            else
                ++column;
        }
        error = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }
    bool end() const { return at >= text.size(); }
    char peek(size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }

    bool skip_space() {
        while (!end()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at;
            } else if (json5 && (c == '\v' || c == '\f')) {
                ++at;
            } else if (json5 && c == '/' && peek(1) == '/') {
                while (!end() && peek() != '\n') ++at;
            } else if (json5 && c == '/' && peek(1) == '*') {
                const size_t close = text.find("*/", at + 2);
                if (close == std::string_view::npos) return fail("unterminated comment");
                at = close + 2;
            } else {
                break;
            }
        }
        return true;
    }

    static void append_utf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }

    bool hex4(uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(peek());
            if (d < 0) return fail("bad \\u escape");
            v = v * 16 + uint32_t(d);
            ++at;
        }
        *out = v;
        return true;
    }

    bool string(std::string* out) {
        const char quote = peek();
        ++at;
        while (true) {
            if (end()) return fail("unterminated string");
            const char c = peek();
            if (c == quote) {
                ++at;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                *out += c;
                ++at;
                continue;
            }
            ++at;
            const char e = peek();
            ++at;
            switch (e) {
            case '"': *out += '"'; break;
            case '\\': *out += '\\'; break;
            case '/': *out += '/'; break;
            case 'b': *out += '\b'; break;
            case 'f': *out += '\f'; break;
            case 'n': *out += '\n'; break;
            case 'r': *out += '\r'; break;
            case 't': *out += '\t'; break;
            case 'u': {
                uint32_t cp = 0;
                if (!hex4(&cp)) return false;
                if (cp >= 0xD800 && cp < 0xDC00 && peek() == '\\' && peek(1) == 'u') {
                    const size_t back = at;
                    at += 2;
                    uint32_t low = 0;
                    if (!hex4(&low)) return false;
                    if (low >= 0xDC00 && low < 0xE000)
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    else
                        at = back;
                }
                // A lone surrogate cannot be written as UTF-8: the replacement character.
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                append_utf8(*out, cp);
                break;
            }
            default:
                if (!json5) return fail("bad escape");
                if (e == '\n') break;  // a line continuation
                if (e == '\r') {
                    if (peek() == '\n') ++at;
                    break;
                }
                if (e == '\'')
                    *out += '\'';
                else if (e == 'v')
                    *out += '\v';
                else if (e == '0' && !(peek() >= '0' && peek() <= '9'))
                    *out += '\0';
                else if (e == '\0' && end())
                    return fail("unterminated string");
                else
                    *out += e;
            }
        }
    }

    static bool identifier_byte(char c, bool first) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' || u >= 0x80 ||
               (!first && c >= '0' && c <= '9');
    }

    bool number(double* out) {
        const size_t start = at;
        bool negative = false;
        if (peek() == '-' || (json5 && peek() == '+')) negative = peek() == '-', ++at;
        if (json5 && text.substr(at, 8) == "Infinity") {
            at += 8;
            *out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
            return true;
        }
        if (json5 && text.substr(at, 3) == "NaN") {
            at += 3;
            *out = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (json5 && peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            at += 2;
            const size_t digits = at;
            double v = 0;
            while (true) {
                const int d = hex_digit(peek());
                if (d < 0) break;
                v = v * 16 + d;
                ++at;
            }
            if (at == digits) return fail("bad number");
            *out = negative ? -v : v;
            return true;
        }
        const size_t int_start = at;
        while (peek() >= '0' && peek() <= '9') ++at;
        const size_t int_digits = at - int_start;
        if (int_digits == 0 && !(json5 && peek() == '.')) return fail("bad number");
        if (int_digits > 1 && text[int_start] == '0') return fail("leading zero in number");
        if (peek() == '.') {
            ++at;
            const size_t frac = at;
            while (peek() >= '0' && peek() <= '9') ++at;
            if (at == frac && (!json5 || int_digits == 0)) return fail("bad number");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-') ++at;
            const size_t exp = at;
            while (peek() >= '0' && peek() <= '9') ++at;
            if (at == exp) return fail("bad number");
        }
        std::string copy(text.substr(start, at - start));
        if (!copy.empty() && copy[0] == '+') copy.erase(0, 1);
        *out = std::strtod(copy.c_str(), nullptr);
        return true;
    }

    bool value(Value* out, int depth) {
        if (depth > max_depth) return fail("nesting too deep");
        if (!skip_space()) return false;
        if (end()) return fail("value expected");
        const char c = peek();
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            out->kind = object ? Kind::Object : Kind::Array;
            ++at;
            const char close = object ? '}' : ']';
            if (!skip_space()) return false;
            if (peek() == close) {
                ++at;
                return true;
            }
            while (true) {
                if (object) {
                    std::string key;
                    if (peek() == '"' || (json5 && peek() == '\'')) {
                        if (!string(&key)) return false;
                    } else if (json5 && identifier_byte(peek(), true)) {
                        while (!end() && identifier_byte(peek(), false)) key += text[at++];
                    } else {
                        return fail("member name expected");
                    }
                    if (!skip_space()) return false;
                    if (peek() != ':') return fail("':' expected");
                    ++at;
                    out->object.push_back({std::move(key), Value{}});
                    if (!value(&out->object.back().second, depth + 1)) return false;
                } else {
                    out->array.emplace_back();
                    if (!value(&out->array.back(), depth + 1)) return false;
                }
                if (!skip_space()) return false;
                if (peek() == close) {
                    ++at;
                    return true;
                }
                if (peek() != ',') return fail(object ? "',' or '}' expected" : "',' or ']' expected");
                ++at;
                if (!skip_space()) return false;
                if (peek() == close) {
                    if (!json5) return fail("trailing comma");
                    ++at;
                    return true;
                }
            }
        }
        if (c == '"' || (json5 && c == '\'')) {
            out->kind = Kind::String;
            return string(&out->string);
        }
        if (text.substr(at, 4) == "true") {
            at += 4;
            out->kind = Kind::Bool;
            out->boolean = true;
            return true;
        }
        if (text.substr(at, 5) == "false") {
            at += 5;
            out->kind = Kind::Bool;
            return true;
        }
        if (text.substr(at, 4) == "null") {
            at += 4;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9') || (json5 && (c == '+' || c == '.' || c == 'I' || c == 'N'))) {
            out->kind = Kind::Number;
            return number(&out->number);
        }
        return fail("unexpected character");
    }
};

}  // namespace

Parse_Result parse(std::string_view text, Dialect dialect) {
    Parse_Result r;
    Parser p{text, 0, dialect == Dialect::Json5, {}};
    // A byte-order mark before the document is allowed.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p.at = 3;
    if (p.value(&r.value, 0) && p.skip_space()) {
        if (p.end())
            r.ok = true;
        else
            p.fail("text after the document");
    }
    if (!r.ok) {
        r.error = p.error.empty() ? "not a document" : p.error;
        r.value = Value{};
    }
    return r;
}

}  // namespace base::json
