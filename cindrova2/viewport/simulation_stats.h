#pragma once
// The viewport's statistics window: one labelled box per figure of the
// running simulation (grid, voxels, step and render time, speed, output
// size, the UI's frame rate, video memory, particles).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/app/app.h"
#include "kui/kui.h"

namespace cindrova2 {

// The last 32 intervals between two showings of the statistics (seconds).
struct Frame_Time_Ring {
    static constexpr int32_t SIZE = 32;
    std::array<double, SIZE> intervals{};
    int32_t write = 0;
    int32_t count = 0;
    double previous = -1;   // the time of the previous call; negative before the first
    int64_t previous_frame = -1;   // the UI frame of the previous sample (frame_time_ring_frame)
    double rate = 0;
};

// Stores the time since the previous call (the first call only remembers
// the time) and answers the frame rate: 1 / max(mean interval, 1 ms), or 0
// while nothing is stored.
double frame_time_ring_push(Frame_Time_Ring* ring, double now_seconds);
// One sample per UI frame, timed by the frame's own start: a second call in
// the same frame answers the rate without a sample (a zero interval would
// raise it), and after frames without a call (the window was hidden) the
// time restarts instead of counting the gap as one frame.
double frame_time_ring_frame(Frame_Time_Ring* ring, int64_t frame, double frame_time);

// The mean GPU duration (ns) of the pass of that name over its last 32
// finished delayed queries (the sum alone when fewer than two); 0 when none
// of that name finished.
int64_t profiler_zone_average(std::string_view zone);

struct Simulation_Stats_Inputs {
    std::array<int64_t, 3> grid{};       // voxels per axis
    std::array<int64_t, 2> output{};     // render output size
    int64_t step_ns = 0, render_ns = 0;  // mean step and render time
    double framerate = 0;                // UI frames per second
    uint64_t vram_used = 0, vram_total = 0;
    int64_t particles = 0;
};

struct Stats_Row {
    std::string_view label;
    std::string value;
};

// The figures, labelled and formatted, in the order they are shown.
std::vector<Stats_Row> simulation_stats_rows(const Simulation_Stats_Inputs& in);

// One statistics box over the next layout rectangle: the label on the left
// (dimmed), the value in a 90-pixel column on the right.
void label_value_box(kui::Context* ctx, std::string_view label, std::string_view value);

// Fills the current window with the running simulation's figures, one box a
// row; each call is one UI frame for the frame rate.
void ui_simulation_stats(kui::Context* ctx);

// The ring the statistics window keeps for the whole run.

}  // namespace cindrova2
