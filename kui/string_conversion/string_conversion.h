#pragma once
// Value converters: a number turned into the text a widget shows (a value, a
// space and a unit) and typed text read back as a number. Reading accepts
// arithmetic and drops a trailing unit, so "2*1.5" and "30 px" both read.
#include <string_view>

namespace kui_string_conversion {

struct Converter;

struct Parse_Result {
    double value = 0;
    bool ok = false;
};

using Parse_Proc = Parse_Result (*)(const Converter* converter, std::string_view text);
// The text lives in the per-frame temporary arena.
using Format_Proc = std::string_view (*)(const Converter* converter, double value);

// All three fields zero stands for the default converter.
struct Converter {
    Parse_Proc parse = nullptr;
    Format_Proc format = nullptr;
    void* user_data = nullptr;
};

// "%.3f".
Converter make_float_converter();
// "%.0f".
Converter make_whole_number_converter();
// The value with the format, then a space and the unit when there is one.
// Its strings live in the temporary arena: make it again every frame.
Converter runtime_format_converter(std::string_view format, std::string_view unit);

// The reading every converter shares: the text up to its last digit or ')'
// before any "of " or "per ", evaluated as an expression.
Parse_Result parse_number_text(std::string_view text);

}  // namespace kui_string_conversion
