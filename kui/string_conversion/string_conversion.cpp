// The float, whole-number and runtime-format converters and their reading.
#include "kui/string_conversion/string_conversion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/allocator.h"
#include "expr_lang/expr_lang.h"

namespace kui_string_conversion {

namespace {

std::string_view temp_copy(std::string_view s) {
    auto* bytes = static_cast<char*>(base::temp_arena().allocate(s.size() + 1, 1));
    std::memcpy(bytes, s.data(), s.size());
    bytes[s.size()] = '\0';
    return {bytes, s.size()};
}

// The format string is the program's own (never typed by the user).
std::string_view print(const char* format, double value) {
    char small[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(small, sizeof small, format, value);
    if (n < 0) return {};
    if (size_t(n) < sizeof small) return temp_copy({small, size_t(n)});
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, value);
#pragma GCC diagnostic pop
    return temp_copy({big.data(), size_t(n)});
}

Parse_Result shared_parse(const Converter*, std::string_view text) { return parse_number_text(text); }
std::string_view format_float(const Converter*, double v) { return print("%.3f", v); }
std::string_view format_whole(const Converter*, double v) { return print("%.0f", v); }

struct Runtime_Format {
    const char* format;
};

std::string_view format_runtime(const Converter* c, double v) {
    return print(static_cast<const Runtime_Format*>(c->user_data)->format, v);
}

}  // namespace

Parse_Result parse_number_text(std::string_view s) {
    const size_t a = s.find("of "), p = s.find("per ");
    int64_t c = a == std::string_view::npos ? int64_t(s.size()) - 1 : int64_t(a) - 1;
    if (p != std::string_view::npos && (a == std::string_view::npos || p < a)) c = int64_t(p) - 1;
    while (c >= 0 && !((s[size_t(c)] >= '0' && s[size_t(c)] <= '9') || s[size_t(c)] == ')')) c--;
    const std::string_view expr = s.substr(0, size_t(c + 1));
    if (expr.empty()) return {0, false};
    const expr_lang::Evaluate_Result r = expr_lang::evaluate(expr);
    if (!r.ok || !r.value) return {0, false};
    return {*r.value, true};
}

Converter make_float_converter() { return {shared_parse, format_float, nullptr}; }
Converter make_whole_number_converter() { return {shared_parse, format_whole, nullptr}; }

Converter runtime_format_converter(std::string_view format, std::string_view unit) {
    std::string f(format);
    if (!unit.empty()) {
        f += ' ';
        for (char ch : unit) {
            f += ch;
            if (ch == '%') f += '%';
        }
    }
    auto* record = static_cast<Runtime_Format*>(base::temp_arena().allocate(sizeof(Runtime_Format), alignof(Runtime_Format)));
    record->format = temp_copy(f).data();
    return {shared_parse, format_runtime, record};
}

}  // namespace kui_string_conversion
