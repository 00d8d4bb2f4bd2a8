#pragma once
// Number widgets: the typed number field, the dragged number, the slider on a
// response curve and the range slider with its two handles. All of them show
// a formatted value with its unit dimmed and switch to a text box when the
// user types a value; a typed value is applied when the edit ends.
#include <array>
#include <string_view>

#include "kui/kui.h"
#include "kui/string_conversion/string_conversion.h"

namespace kui {

// The converter set at start-up for widgets given an all-zero one.
extern kui_string_conversion::Converter default_converter;
void init_default_converter();
kui_string_conversion::Converter converter_or_default(const kui_string_conversion::Converter& converter);
std::string_view converter_format_thunk(double value, void* converter);
kui_string_conversion::Parse_Result converter_parse_thunk(std::string_view text, void* converter);

using Number_Format_Proc = std::string_view (*)(double value, void* user_data);
using Number_Parse_Proc = kui_string_conversion::Parse_Result (*)(std::string_view text, void* user_data);

// The value pulled into [min, max] by the flag rules of the number widgets:
// equal bounds mean none, No_Upper_Bound and No_Lower_Bound lift one side,
// a NaN becomes the bound that applies.
double apply_number_bounds(double v, double min, double max, Widget_Flags flags);

// While a drag goes on: the pointer is hidden and put back where the press
// was, so the drag has no screen limit (not in mouse compatibility mode).
void pin_pointer(Context* ctx);

// The switch to typing shared by every number widget: bit 0 set while the
// value is typed (or was just submitted), bits 16 and up the text box's
// result without Changed.
uint32_t number_textbox_raw(Context* ctx, Id id, Rect rect, double* value, double min, double max,
                            Number_Format_Proc format, Number_Parse_Proc parse, void* user_data, Widget_Flags flags);
Interaction number_field(Context* ctx, std::string_view label, double* value, double min, double max,
                         const kui_string_conversion::Converter& converter, Widget_Flags flags);

using Int_Format_Proc = std::string_view (*)(const __int128* value, void* user_data);
struct Int_Parse_Result {
    __int128 value = 0;
    bool ok = false;
};
using Int_Parse_Proc = Int_Parse_Result (*)(std::string_view text, void* user_data);
// The value as plain decimal digits, for the integer fields that need no
// other form (the text lives until the next call).
std::string_view format_int_decimal(const __int128* value, void* user_data);
Interaction number_textbox_raw_int(Context* ctx, std::string_view label, __int128* value, __int128 min, __int128 max,
                                   Int_Format_Proc format, Int_Parse_Proc parse, void* user_data, Widget_Flags flags);

void drag_number_with_unit(Context* ctx, std::string_view label, double* value, double min, double max, double speed,
                           const kui_string_conversion::Converter& converter);

// The sliders' response curve: the track position of a value and back.
double slider_position(double value, double min, double max, double exponent);
double slider_value(double t, double min, double max, double exponent);

Interaction slider(Context* ctx, std::string_view label, double* value, double min, double max, double exponent,
                   const kui_string_conversion::Converter& converter, Widget_Flags flags);
Interaction range_slider(Context* ctx, std::string_view label, std::array<double, 2>* values, double min, double max,
                         double exponent, const kui_string_conversion::Converter& converter, Widget_Flags flags);
void range_slider_handle(Context* ctx, Id id, const Rect& track, const Rect& bar, std::array<double, 2>* t, int end);

}  // namespace kui
