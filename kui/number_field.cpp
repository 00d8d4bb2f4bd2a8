// Number fields, dragged numbers, sliders and range sliders.
#include "kui/number_field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/strings.h"
#include "kui/textbox.h"
#include "kui/windows.h"

namespace kui {

std::string_view format_int_decimal(const __int128* value, void*) {
    static std::string text;
    text = std::to_string(int64_t(*value));
    return text;
}

namespace conv = kui_string_conversion;
namespace F = Widget_Flag;
namespace IB = Interaction_Bit;

conv::Converter default_converter;

namespace {

bool is_zero(const conv::Converter& c) { return !c.parse && !c.format && !c.user_data; }

int32_t scaled(const Context* ctx, double v) { return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale))); }

float text_w(const Context* ctx, std::string_view s) {
    kui_renderer::Font* font = ctx->style.font(Font_Id::Font);
    return font && !s.empty() ? kui_renderer::measure_text(font, s) : 0;
}

// The value part (up to the first space) and the unit part (after it).
std::pair<std::string_view, std::string_view> split_unit(std::string_view text) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}};
    return {text.substr(0, space), text.substr(space + 1)};
}

// The value part in Text with the flags, the unit part one space after it
// in Text_Dim.
void draw_value_and_unit(Context* ctx, const Rect& r, std::string_view text, Widget_Flags flags) {
    const Style& st = ctx->style;
    const auto [value, unit] = split_unit(text);
    const int32_t d = draw_text_in_rect(ctx, r, value, st.color(Color_Id::Text), Font_Id::Font, flags);
    if (unit.empty()) return;
    const int32_t space = int32_t(text_w(ctx, " "));
    draw_text_in_rect(ctx, {r.x + d + space, r.y, r.w - d - space, r.h}, unit, st.color(Color_Id::Text_Dim),
                      Font_Id::Font, flags & F::Display_Only);
}

bool get_bool(Context* ctx, Id id) {
    const Basic v = get_state(ctx, id, Basic(false));
    return std::get<bool>(v);
}

void set_active(Context* ctx, Id id) {
    ctx->active_id = id;
    ctx->updated_active = true;
}

// The typed edit's shared start: a pending edit begins with the formatted
// value all selected; otherwise the widget only counts as a Tab stop until
// focus reaches it. Returns false when the caller draws the value itself.
bool begin_typed_edit(Context* ctx, Id id, std::string_view formatted) {
    Text_Edit_State& s = ctx->text_edit_state;
    if (s.pending_number_edit == id) {
        s.number_edit_text.assign(formatted);
        text_edit_begin(ctx, &s, id, &s.number_edit_text);
        s.pending_number_edit = 0;
    }
    if (s.id != id) {
        Panel* p = current_panel(ctx);
        if (!p) return false;
        if (p->focus_counter != p->pending_focus) {
            p->focus_counter += 1;
            return false;
        }
        s.pending_number_edit = id;
        p->focus_counter += 1;
    }
    return true;
}

// A rejected text keeps the widget typing: the edit goes on, with the error
// outline, until the user corrects it.
void reject_typed_text(Context* ctx, Id id) {
    Text_Edit_State& s = ctx->text_edit_state;
    s.error = true;
    s.id = id;
    s.text_ptr = &s.number_edit_text;
    s.drawn_frame = ctx->current_frame;
    set_active(ctx, ctx->last_id);
}

bool bounded(double min, double max) { return min != max || std::isnan(min) || std::isnan(max); }

double clamp_nan_min(double v, double min, double max) {
    if (std::isnan(v)) return min;
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

}  // namespace

void pin_pointer(Context* ctx) {
    Io& io = ctx->io;
    if (io.use_mouse_compatibility_mode) return;
    io.mouse_cursor = Mouse_Cursor::None;
    if (io.set_mouse_pos && io.set_mouse_pos(io.udata, io.mouse_pressed_pos)) io.mouse_pos = io.mouse_pressed_pos;
}

void init_default_converter() { default_converter = conv::make_float_converter(); }

conv::Converter converter_or_default(const conv::Converter& converter) {
    if (!is_zero(converter)) return converter;
    if (is_zero(default_converter)) init_default_converter();
    return default_converter;
}

std::string_view converter_format_thunk(double value, void* converter) {
    const auto* c = static_cast<const conv::Converter*>(converter);
    return c->format(c, value);
}

conv::Parse_Result converter_parse_thunk(std::string_view text, void* converter) {
    const auto* c = static_cast<const conv::Converter*>(converter);
    return c->parse(c, text);
}

double apply_number_bounds(double v, double min, double max, Widget_Flags flags) {
    if (!bounded(min, max)) return v;
    if (!(flags & F::No_Upper_Bound)) v = std::isnan(v) ? max : std::min(v, max);
    // The lower bound is lifted by its own bit only; other option bits
    // (Tab focus, text box bits) leave it in place.
    if (!(flags & F::No_Lower_Bound)) v = std::isnan(v) ? min : std::max(v, min);
    return v;
}

uint32_t number_textbox_raw(Context* ctx, Id id, Rect rect, double* value, double min, double max,
                            Number_Format_Proc format, Number_Parse_Proc parse, void* user_data, Widget_Flags flags) {
    if (flags & F::Display_Only) return 0;
    Text_Edit_State& s = ctx->text_edit_state;
    if (!begin_typed_edit(ctx, id, s.pending_number_edit == id ? format(*value, user_data) : std::string_view()))
        return 0;
    Interaction r = textbox_raw(ctx, id, rect, &s.number_edit_text, "", flags | F::Number_Stepping);
    if (r & (IB::Submitted | IB::Deactivated)) {
        const conv::Parse_Result p =
            s.number_edit_text.empty() ? conv::Parse_Result{0, true} : parse(s.number_edit_text, user_data);
        if (p.ok) {
            if (p.value != *value) r |= IB::Submitted;
            *value = p.value;
        } else {
            reject_typed_text(ctx, id);
        }
    }
    *value = apply_number_bounds(*value, min, max, flags);
    const bool editing = ctx->active_id == id || (r & IB::Submitted);
    return ((r & ~IB::Changed) << 16) | (editing ? 1u : 0u);
}

Interaction number_field(Context* ctx, std::string_view label, double* value, double min, double max,
                         const conv::Converter& converter, Widget_Flags flags) {
    conv::Converter c = converter_or_default(converter);
    const Id id = get_id(ctx, label);
    const Rect rect = layout_next(ctx, true);
    ctx->last_id = id;
    const double before = *value;
    const uint32_t n = number_textbox_raw(ctx, id, rect, value, min, max, converter_format_thunk,
                                          converter_parse_thunk, &c, flags);
    Interaction result;
    if (n & 0xff) {
        result = n >> 16;
    } else {
        result = widget_interaction(ctx, id, rect, 0);
        if (ctx->hover_id == id && !(flags & F::Display_Only)) ctx->io.mouse_cursor = Mouse_Cursor::I_Beam;
        if ((result & IB::Activated) && !(flags & F::Display_Only)) ctx->text_edit_state.pending_number_edit = id;
        if (!(flags & F::No_Background))
            draw_rect_rounded(ctx, rect, ctx->style.color(Color_Id::Widget), corner_radius_from_flags(ctx, flags),
                              kui_renderer::Rounded_Corners(corners_from_flags(flags)));
        draw_value_and_unit(ctx, rect, c.format(&c, *value), flags);
    }
    if (*value != before) result |= IB::Submitted | IB::Changed;
    *value = apply_number_bounds(*value, min, max, flags);
    return result;
}

Interaction number_textbox_raw_int(Context* ctx, std::string_view label, __int128* value, __int128 min, __int128 max,
                                   Int_Format_Proc format, Int_Parse_Proc parse, void* user_data, Widget_Flags flags) {
    const Id id = get_id(ctx, label);
    const Rect rect = layout_next(ctx, true);
    ctx->last_id = id;
    const __int128 before = *value;
    auto bound = [&](__int128 v) { return min != max ? std::max(std::min(v, max), min) : v; };
    Text_Edit_State& s = ctx->text_edit_state;
    Interaction result = 0;
    bool editing = false;
    if (!(flags & F::Display_Only) &&
        begin_typed_edit(ctx, id, s.pending_number_edit == id ? format(value, user_data) : std::string_view())) {
        Interaction r = textbox_raw(ctx, id, rect, &s.number_edit_text, "", flags | F::Number_Stepping);
        if (r & (IB::Submitted | IB::Deactivated)) {
            const Int_Parse_Result p =
                s.number_edit_text.empty() ? Int_Parse_Result{0, true} : parse(s.number_edit_text, user_data);
            if (p.ok) {
                if (p.value != *value) r |= IB::Submitted;
                *value = p.value;
            } else {
                reject_typed_text(ctx, id);
            }
        }
        *value = bound(*value);
        editing = ctx->active_id == id || (r & IB::Submitted);
        if (editing) result = r & ~IB::Changed;
    }
    if (!editing) {
        result = widget_interaction(ctx, id, rect, 0);
        if (ctx->hover_id == id && !(flags & F::Display_Only)) ctx->io.mouse_cursor = Mouse_Cursor::I_Beam;
        if ((result & IB::Activated) && !(flags & F::Display_Only)) s.pending_number_edit = id;
        if (!(flags & F::No_Background)) {
            const bool square = flags >= 0x200;
            draw_rect_rounded(ctx, rect, ctx->style.color(Color_Id::Widget),
                              square ? 0 : ctx->style.size(Size_Id::Corner_Radius),
                              square ? kui_renderer::Rounded_Corners(0) : kui_renderer::All_Corners);
        }
        draw_value_and_unit(ctx, rect, format(value, user_data), flags);
    }
    if (*value != before) result |= IB::Submitted | IB::Changed;
    *value = bound(*value);
    return result;
}

void drag_number_with_unit(Context* ctx, std::string_view label, double* value, double min, double max, double speed,
                           const conv::Converter& converter) {
    conv::Converter c = converter_or_default(converter);
    const Id id = get_id(ctx, label);
    const Rect rect = layout_next(ctx, true);
    ctx->last_id = id;
    const uint32_t n =
        number_textbox_raw(ctx, id, rect, value, min, max, converter_format_thunk, converter_parse_thunk, &c, 0);
    if (n & 0xff) return;
    Io& io = ctx->io;
    const Interaction i = widget_interaction(ctx, id, rect, 0);
    if ((io.mouse_pressed & bit(Mouse_Button::Left)) && (i & IB::Activated) &&
        (io.modifiers == bit(Modifier_Key::Ctrl) || io.click_count == 2))
        ctx->text_edit_state.pending_number_edit = id;
    if (i & IB::Held) {
        double v = *value + double(io.mouse_delta[0]) * (speed != 0 ? speed : 1);
        if (!std::isnan(min) && !std::isnan(max) && min != max) v = clamp_nan_min(v, min, max);
        *value = v;
        pin_pointer(ctx);
    }
    draw_rect_rounded(ctx, rect, ctx->style.color(Color_Id::Widget), ctx->style.size(Size_Id::Corner_Radius),
                      kui_renderer::All_Corners);
    draw_value_and_unit(ctx, rect, c.format(&c, *value), 0);
    draw_widget_highlight(ctx, id, rect, 0);
}

double slider_position(double v, double min, double max, double e) {
    const double range = max - min;
    if (!(range > 0)) return 0;
    if (min >= 0) return std::pow(std::clamp((v - min) / range, 0.0, 1.0), 1 / e);
    const double z = -min / range;
    if (v == 0) return z;
    if (v < 0) return z * (1 - std::pow(std::clamp(v / min, 0.0, 1.0), 1 / e));
    return z + (1 - z) * std::pow(std::clamp(v / max, 0.0, 1.0), 1 / e);
}

double slider_value(double t, double min, double max, double e) {
    const double range = max - min;
    if (min >= 0) {
        const double te = std::pow(t, e);
        return te * max + (1 - te) * min;
    }
    const double z = -min / range;
    if (t == z) return 0;
    if (t < z) return min * std::pow(1 - t / z, e);
    return max * std::pow((t - z) / (1 - z), e);
}

Interaction slider(Context* ctx, std::string_view label, double* value, double min, double max, double exponent,
                   const conv::Converter& converter, Widget_Flags flags) {
    conv::Converter c = converter_or_default(converter);
    const Id id = push_id_label(ctx, label);
    const Rect rect = layout_next(ctx, true);
    // Looking up the state's id moves last_id, which a rejected typed text
    // makes active again: the slider's own id is set after it.
    const Id changed_id = get_id(ctx, "#changed");
    bool changed = get_bool(ctx, changed_id);
    ctx->last_id = id;
    Interaction result = 0;
    const uint32_t n =
        number_textbox_raw(ctx, id, rect, value, min, max, converter_format_thunk, converter_parse_thunk, &c, flags);
    if (n & 0xff) {
        result = n >> 16;
    } else {
        Io& io = ctx->io;
        double m = *value;
        const Interaction i = widget_interaction(ctx, id, rect, flags);
        result = i;
        if ((i & IB::Held) && io.mouse_down == bit(Mouse_Button::Left)) {
            if (io.mouse_delta[0] != 0) {
                const double k = io.modifiers == bit(Modifier_Key::Shift) ? 3000 : 300;
                const double t = std::clamp(slider_position(m, min, max, exponent) + io.mouse_delta[0] / k, 0.0, 1.0);
                m = clamp_nan_min(slider_value(t, min, max, exponent), min, max);
                pin_pointer(ctx);
            }
        }
        if (!changed && (i & IB::Clicked)) {
            set_active(ctx, id);
            ctx->text_edit_state.pending_number_edit = id;
        }
        m = apply_number_bounds(m, min, max, flags);
        if (m != *value) {
            *value = m;
            result |= IB::Changed;
            changed = true;
        }
        if (i & IB::Deactivated) changed = false;

        const Style& st = ctx->style;
        const int32_t fill = int32_t(std::trunc(slider_position(m, min, max, exponent) * rect.w));
        if (!(flags & F::Square_Corners)) push_clip_rect(ctx, rect, true, flags);
        draw_rect(ctx, rect, st.color(Color_Id::Widget));
        draw_rect(ctx, {rect.x, rect.y, fill, rect.h}, st.color(Color_Id::Widget_Highlight));
        if (min < 0 && 0 < max) {
            const int32_t d = st.size(Size_Id::Divider);
            const double z = slider_position(0, min, max, exponent);
            draw_rect(ctx, {rect.x + int32_t(std::trunc(z * (rect.w - d / 2))), rect.y, d, rect.h},
                      st.color(Color_Id::Widget_Highlight));
        }
        draw_value_and_unit(ctx, rect, c.format(&c, *value), flags);
        if (!(flags & F::Square_Corners)) pop_clip_rect(ctx);
        draw_widget_highlight(ctx, id, rect, flags);
    }
    set_state(ctx, changed_id, Basic(changed));
    pop_id(ctx);
    return result;
}

void range_slider_handle(Context* ctx, Id id, const Rect& track, const Rect& bar, std::array<double, 2>* t, int end) {
    const Id mode_id = get_id(ctx, "#drag_mode"), mid_id = get_id(ctx, "#mid_value");
    const int32_t w = scaled(ctx, 16), h = scaled(ctx, 22), inset = scaled(ctx, 4);
    const Rect hr = end == 0 ? Rect{bar.x + inset - w, bar.y + bar.h - h / 2, w, h}
                             : Rect{bar.x + bar.w - inset, bar.y + bar.h - h / 2, w, h};
    Io& io = ctx->io;
    const Interaction i = widget_interaction(ctx, id, hr, 0);
    if (i & IB::Activated) {
        io.active_in_value = {(*t)[size_t(end)], (*t)[size_t(end)]};
        set_state(ctx, mode_id, Basic(int64_t(io.modifiers == bit(Modifier_Key::Ctrl) ? 1 : 0)));
        set_state(ctx, mid_id, Basic(((*t)[0] + (*t)[1]) * 0.5));
    }
    if ((i & IB::Held) && io.mouse_down == bit(Mouse_Button::Left)) {
        double& mine = (*t)[size_t(end)];
        if (io.mouse_delta[0] != 0 && track.w > 0)
            mine = double(io.mouse_pos[0] - io.mouse_pressed_pos[0]) / track.w + io.active_in_value[0];
        if (std::get<int64_t>(get_state(ctx, mode_id, Basic(int64_t(0)))) == 1) {
            const double mid = std::get<double>(get_state(ctx, mid_id, Basic(0.0)));
            (*t)[size_t(1 - end)] = std::clamp(2 * mid - mine, 0.0, 1.0);
            if ((*t)[0] > (*t)[1]) (*t)[0] = (*t)[1] = mid;
        }
        if (end == 1)
            (*t)[1] = std::min(std::max((*t)[1], (*t)[0]), 1.0);
        else
            (*t)[0] = std::min(std::max((*t)[0], 0.0), (*t)[1]);
    }
    push_color(ctx, Color_Id::Text, ctx->style.color(Color_Id::Accent));
    draw_icon(ctx, id, hr, end == 0 ? "range_handle_left" : "range_handle_right", 0);
    pop_color(ctx);
}

Interaction range_slider(Context* ctx, std::string_view label, std::array<double, 2>* values, double min, double max,
                         double exponent, const conv::Converter& converter, Widget_Flags flags) {
    conv::Converter c = converter_or_default(converter);
    const Style& st = ctx->style;
    Io& io = ctx->io;
    const Id id = push_id_label(ctx, label);
    const std::array<double, 2> t{slider_position((*values)[0], min, max, exponent),
                                  slider_position((*values)[1], min, max, exponent)};
    const Rect rect = layout_next(ctx, true);
    ctx->last_id = id;
    Interaction i = widget_interaction(ctx, id, rect, flags);
    Interaction result = i;
    const bool wide = rect.w >= scaled(ctx, 200);
    const int32_t divider = st.size(Size_Id::Divider);
    const Rect left{rect.x, rect.y, rect.w / 2, rect.h};
    const Rect right{rect.x + rect.w / 2 + divider, rect.y, rect.w - rect.w / 2 - divider, rect.h};
    const Id min_id = get_id(ctx, "#text-edit-min"), max_id = get_id(ctx, "#text-edit-max");
    const Id mode_id = get_id(ctx, "#text-edit-active");
    bool mode = get_bool(ctx, mode_id);
    Panel* panel = current_panel(ctx);
    const bool text_mode = ctx->active_id == min_id || ctx->active_id == max_id || ctx->last_active_id == min_id ||
                           ctx->last_active_id == max_id || (mode && panel && panel->pending_focus != 0);
    const int32_t pad = st.size(Size_Id::Padding_X);
    const kui_renderer::Color dim = st.color(Color_Id::Text_Dim);
    if (!text_mode) {
        if (panel) {
            mode = uint64_t(panel->pending_focus - panel->focus_counter) < 2;
            panel->focus_counter += 2;
        } else {
            mode = false;
        }
        if ((i & IB::Clicked) && io.mouse_drag_protection) {
            if (point_in_rect(io.mouse_pos, left)) {
                set_active(ctx, min_id);
                ctx->text_edit_state.pending_number_edit = min_id;
            } else if (point_in_rect(io.mouse_pos, right)) {
                set_active(ctx, max_id);
                ctx->text_edit_state.pending_number_edit = max_id;
            }
        }
        std::array<double, 2> ab = t;
        if ((i & IB::Held) && io.mouse_down == bit(Mouse_Button::Left) && io.mouse_delta[0] != 0 &&
            !(t[0] == 0 && t[1] == 1)) {
            const double d = io.mouse_delta[0] / (io.modifiers == bit(Modifier_Key::Shift) ? 3000.0 : 300.0);
            double a = t[0] + d, b = t[1] + d;
            if (a < 0) {
                b -= a;
                a = 0;
            }
            if (b > 1) {
                a -= b - 1;
                b = 1;
            }
            ab = {std::max(a, 0.0), std::min(b, 1.0)};
        }
        push_clip_rect(ctx, rect, true, flags);
        draw_rect(ctx, rect, st.color(Color_Id::Widget));
        const int32_t ax = int32_t(std::round(ab[0] * rect.w)), bx = int32_t(std::round(ab[1] * rect.w));
        const Rect bar{rect.x + ax, rect.y, std::max(bx - ax, divider), rect.h};
        draw_rect(ctx, bar, st.color(Color_Id::Widget_Highlight));
        pop_clip_rect(ctx);
        draw_widget_highlight(ctx, id, rect, flags);
        if (ctx->active_id == id && !io.use_mouse_compatibility_mode) io.mouse_cursor = Mouse_Cursor::None;
        if ((i & IB::Deactivated) && !io.mouse_drag_protection && !io.use_mouse_compatibility_mode && io.set_mouse_pos)
            io.set_mouse_pos(io.udata, {bar.x + bar.w / 2, io.mouse_pos[1]});

        // Captions: the low value from the left, the high value right-aligned.
        const auto [lo_value, lo_unit] = split_unit(c.format(&c, (*values)[0]));
        int32_t x = draw_text_in_rect(ctx, rect, lo_value, st.color(Color_Id::Text), Font_Id::Font, F::No_Truncate);
        const int32_t space = int32_t(text_w(ctx, " "));
        if (!lo_unit.empty())
            x += space + draw_text_in_rect(ctx, {rect.x + x + space, rect.y, rect.w, rect.h}, lo_unit, dim,
                                           Font_Id::Font, F::No_Truncate);
        if (wide) x += draw_text_in_rect(ctx, {rect.x + x, rect.y, rect.w, rect.h}, " min", dim, Font_Id::Font, F::No_Truncate);
        const int32_t clip_x = rect.x + pad + x + int32_t(1.5 * pad);
        if (clip_x < rect.x + rect.w) {
            push_clip_rect(ctx, {clip_x, rect.y, rect.x + rect.w - clip_x, rect.h}, true, F::Square_Corners);
            const auto [hi_value, hi_unit] = split_unit(c.format(&c, (*values)[1]));
            int32_t end = rect.x + rect.w - pad;
            if (!hi_unit.empty()) {
                end -= int32_t(text_w(ctx, hi_unit));
                draw_text_in_rect(ctx, {end - pad, rect.y, rect.w, rect.h}, hi_unit, dim, Font_Id::Font, F::No_Truncate);
                end -= space;
            }
            end -= int32_t(text_w(ctx, hi_value));
            draw_text_in_rect(ctx, {end - pad, rect.y, rect.w, rect.h}, hi_value, st.color(Color_Id::Text),
                              Font_Id::Font, F::No_Truncate);
            // The word only where it shows whole: cut by the low caption it
            // would read as a stray glyph before the value.
            const int32_t word = int32_t(text_w(ctx, "max "));
            if (wide && end - word - pad >= clip_x) {
                end -= word;
                draw_text_in_rect(ctx, {end - pad, rect.y, rect.w, rect.h}, "max ", dim, Font_Id::Font, F::No_Truncate);
            }
            pop_clip_rect(ctx);
        }

        const Id left_handle = get_id(ctx, "#left_handle"), right_handle = get_id(ctx, "#right_handle");
        range_slider_handle(ctx, left_handle, rect, bar, &ab, 0);
        range_slider_handle(ctx, right_handle, rect, bar, &ab, 1);
        const std::array<double, 2> next{slider_value(std::clamp(ab[0], 0.0, 1.0), min, max, exponent),
                                         slider_value(std::clamp(ab[1], 0.0, 1.0), min, max, exponent)};
        if (ctx->active_id == left_handle || ctx->active_id == right_handle) {
            const Rect saved = ctx->last_rect;
            ctx->last_rect = bar;
            const bool open = begin_tooltip(ctx, {}, true, false);
            ctx->last_rect = saved;
            if (open) {
                push_size(ctx, Size_Id::Spacing_X, Unit(0));
                push_size(ctx, Size_Id::Padding_X, Unit(0));
                const auto [span_value, span_unit] = split_unit(c.format(&c, next[1] - next[0]));
                std::string unit_text = span_unit.empty() ? std::string() : " " + std::string(span_unit);
                const std::string_view parts[] = {"Range: ", span_value, unit_text};
                const Unit widths[] = {Unit(-int32_t(text_w(ctx, parts[0])) - 1), Unit(-int32_t(text_w(ctx, parts[1])) - 1),
                                       Unit(-int32_t(text_w(ctx, parts[2])) - 1)};
                layout_row(ctx, widths, {}, true);
                const Color_Id colors[] = {Color_Id::Text_Dim, Color_Id::Text, Color_Id::Text_Dim};
                for (int k = 0; k < 3; k++)
                    draw_text_in_rect(ctx, layout_next(ctx), parts[k], st.color(colors[k]), Font_Id::Font, F::No_Truncate);
                pop_size(ctx);
                pop_size(ctx);
            }
            end_tooltip(ctx, open);
        }
        if (ab != t) {
            *values = next;
            result |= IB::Changed;
        }
    } else {
        push_color(ctx, Color_Id::Widget, st.color(Color_Id::Textbox_Background));
        const Rect halves[] = {left, right};
        const char* labels[] = {"#text-edit-min", "#text-edit-max"};
        const Widget_Flags corner[] = {F::Round_Left_Only, F::Round_Right_Only};
        for (int k = 0; k < 2; k++) {
            layout_push_rect(ctx, halves[k]);
            result |= number_field(ctx, labels[k], &(*values)[size_t(k)], min, max, c, flags | corner[k]);
            if (k == 0)
                (*values)[1] = std::max((*values)[1], (*values)[0]);
            else
                (*values)[0] = std::min((*values)[0], (*values)[1]);
            if (wide) {
                const Text_Edit_State& s = ctx->text_edit_state;
                const Id field = k == 0 ? min_id : max_id;
                const std::string_view shown =
                    s.id == field ? std::string_view(s.text) : c.format(&c, (*values)[size_t(k)]);
                push_clip_rect(ctx, {rect.x, rect.y, rect.w - divider, rect.h}, true, F::Square_Corners);
                draw_text_in_rect(ctx, {halves[k].x + int32_t(text_w(ctx, shown)), rect.y, halves[k].w, rect.h},
                                  k == 0 ? " min" : " max", dim, Font_Id::Font, F::No_Truncate);
                pop_clip_rect(ctx);
            }
        }
        pop_color(ctx);
    }
    set_state(ctx, mode_id, Basic(mode));
    ctx->last_id = id;
    ctx->last_rect = rect;
    pop_id(ctx);
    return result;
}

}  // namespace kui
