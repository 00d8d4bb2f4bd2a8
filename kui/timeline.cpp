// The timeline's time fields on the number field.
#include "kui/timeline.h"

#include <cmath>

#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"

namespace kui_graph_timeline {

double timeline_seconds_to_frames(const Timeline* timeline, double seconds) {
    if (timeline->seconds_to_frames) return timeline->seconds_to_frames(timeline, seconds);
    return seconds * timeline->frames_per_second;
}

double timeline_frames_to_seconds(const Timeline* timeline, double frames) {
    if (timeline->frames_to_seconds) return timeline->frames_to_seconds(timeline, frames);
    return timeline->frames_per_second != 0 ? frames / timeline->frames_per_second : 0;
}

std::string_view time_value_format(double shown, bool fixed_format) {
    const double a = std::fabs(shown);
    if (fixed_format || a < 10) return "%.3f";
    if (a < 100) return "%.2f";
    if (a < 1000) return "%.1f";
    return "%.0f";
}

kui::Interaction format_time_value(kui::Context* ctx, const Timeline* timeline, std::string_view label,
                                   double* value, bool fixed_format, kui::Widget_Flags flags) {
    const kui::Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    const bool long_unit = r.w > kui::unit_to_pixels(ctx, kui::Unit(80));
    const bool frames = timeline->show_frames;
    std::string_view unit;
    if (frames)
        unit = long_unit ? "frames" : "f";
    else
        unit = long_unit ? "seconds" : "s";
    double shown = frames ? timeline_seconds_to_frames(timeline, *value) : *value;
    const kui::Interaction result =
        kui::number_field(ctx, label, &shown, 0, 1000000,
                          kui_string_conversion::runtime_format_converter(time_value_format(shown, fixed_format), unit),
                          flags);
    // Only an edit is written back, so neither the round trip through frames
    // nor the field's bounds move an untouched value.
    if (result & kui::Interaction_Bit::Changed) *value = frames ? timeline_frames_to_seconds(timeline, shown) : shown;
    return result;
}

void time_value_row(kui::Context* ctx, const Timeline* timeline, std::string_view label, double* value) {
    kui::push_id_label(ctx, label);
    kui::layout_row(ctx, {kui::Unit(60), kui::Unit(120)}, {}, true);
    kui::label_with_divider(ctx, kui::label_display_text(label), {});
    format_time_value(ctx, timeline, "#time", value, false, 0);
    kui::pop_id(ctx);
}

}  // namespace kui_graph_timeline
