#include "base/strconv.h"

namespace base {
namespace {
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}
}  // namespace

Int_Parse parse_int(std::string_view s) {
    Int_Parse r;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int base = 10;
    if (s.size() - i >= 3 && s[i] == '0') {
        switch (s[i + 1]) {
        case 'b': base = 2; break;
        case 'o': base = 8; break;
        case 'd': base = 10; break;
        case 'z': base = 12; break;
        case 'x': base = 16; break;
        default: base = 0; break;
        }
        if (base)
            i += 2;
        else
            base = 10;
    }
    uint64_t value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '_' && any) continue;
        const int d = digit_value(s[i]);
        if (d >= base) break;
        value = value * uint64_t(base) + uint64_t(d);
        any = true;
    }
    // A trailing "_" is not between digits.
    if (any && s[i - 1] == '_') --i;
    r.value = negative ? int64_t(0 - value) : int64_t(value);
    r.consumed = i;
    r.ok = any;
    return r;
}

bool parse_int_exact(std::string_view text, int64_t* value) {
    const Int_Parse p = parse_int(text);
    if (!p.ok || p.consumed != text.size()) return false;
    *value = p.value;
    return true;
}

}  // namespace base
