#include "fbxsdk/fileio/common/fbxnumberparse.h"

#include <cstdint>
#include <limits>

namespace fbxsdk {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// White space and one optional sign; true for '-'.
bool SkipToDigits(const char*& p) {
    while (IsSpace(*p)) p++;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') p++;
    return negative;
}
}  // namespace

bool FbxParseInt(int* value, const char* text, const char** end) {
    if (!text) return false;
    const char* p = text;
    const bool negative = SkipToDigits(p);
    uint32_t v = 0;
    int digits = 0;
    for (; IsDigit(*p); p++, digits++) v = v * 10u + (uint32_t)(*p - '0');
    if (end) *end = p;
    if (digits == 0) {
        if (value) *value = 0;
        return false;
    }
    if (negative) v = 0u - v;
    if (value) *value = (int)v;
    return true;
}

bool FbxParseDouble(double* value, const char* text, const char** end) {
    if (!text) return false;
    const char* p = text;
    const bool negative = SkipToDigits(p);
    double v = 0.0;
    int digits = 0, e = 0;
    for (; IsDigit(*p); p++, digits++) v = v * 10.0 + (*p - '0');
    if (*p == '.') {
        p++;
        for (; IsDigit(*p); p++, digits++, e--) v = v * 10.0 + (*p - '0');
    }
    if (digits == 0) {
        if (value) *value = 0.0;
        if (end) *end = p;
        return false;
    }
    if (negative) v = -v;
    if (*p == 'e' || *p == 'E') {
        p++;
        const bool minus = *p == '-';
        if (*p == '+' || *p == '-') p++;
        uint32_t x = 0;
        for (; IsDigit(*p); p++) x = x * 10u + (uint32_t)(*p - '0');
        e = minus ? (int)((uint32_t)e - x) : (int)((uint32_t)e + x);
    }
    if (end) *end = p;
    if (e < -1021 || e > 1024) {
        if (value) *value = std::numeric_limits<double>::infinity();
        return false;
    }
    double power = 10.0;
    for (unsigned n = (unsigned)(e < 0 ? -e : e); n != 0; n >>= 1, power *= power)
        if (n & 1) v = e < 0 ? v / power : v * power;
    if (value) *value = v;
    return true;
}

}  // namespace fbxsdk
