// The float, whole-number and runtime-format converters and their reading.
#include "kui/string_conversion/string_conversion.h"

#include <charconv>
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

// "%v" stands for the value in the shortest decimal form that reads back to
// the same double ("1", "0.4", "1e-05"); "%%" is a percent sign.
std::string_view print_value(std::string_view format, double value) {
    char number[64];
    const auto [end, ec] = std::to_chars(number, number + sizeof number, value);
    const std::string_view shortest(number, ec == std::errc() ? size_t(end - number) : 0);
    std::string out;
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'v' || format[i + 1] == '%')) {
            if (format[i + 1] == 'v')
                out += shortest;
            else
                out += '%';
            i++;
        } else {
            out += format[i];
        }
    }
    return temp_copy(out);
}

std::string_view format_runtime(const Converter* c, double v) {
    const char* format = static_cast<const Runtime_Format*>(c->user_data)->format;
    if (std::strstr(format, "%v")) return print_value(format, v);
    return print(format, v);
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
