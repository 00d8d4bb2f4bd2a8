#pragma once
// The timeline's time fields: a time value kept in seconds and shown in
// frames or seconds, as the timeline shows its times.
#include <string_view>

#include "kui/kui.h"

namespace kui_graph_timeline {

// What the time fields need of a timeline: whether it shows frames, and its
// conversions between seconds and frames (by default at frames_per_second).
struct Timeline {
    bool show_frames = false;
    double frames_per_second = 30;
    double (*seconds_to_frames)(const Timeline* timeline, double seconds) = nullptr;
    double (*frames_to_seconds)(const Timeline* timeline, double frames) = nullptr;
    void* user_data = nullptr;
};

double timeline_seconds_to_frames(const Timeline* timeline, double seconds);
double timeline_frames_to_seconds(const Timeline* timeline, double frames);

// The number format of a shown time: fewer decimals as the value grows
// ("%.3f" below 10, "%.2f" below 100, "%.1f" below 1000, "%.0f" from there);
// a fixed format always keeps "%.3f".
std::string_view time_value_format(double shown, bool fixed_format);

// An editable number field of a time in seconds (0 to 1000000) in the next
// layout rectangle, shown in frames when the timeline shows frames, with the
// unit spelt out when the rectangle is wider than 80 scaled pixels. An edit
// is written back in seconds.
kui::Interaction format_time_value(kui::Context* ctx, const Timeline* timeline, std::string_view label,
                                   double* value, bool fixed_format, kui::Widget_Flags flags);

// A labelled row: the label with a divider line, then the time field.
void time_value_row(kui::Context* ctx, const Timeline* timeline, std::string_view label, double* value);

}  // namespace kui_graph_timeline
