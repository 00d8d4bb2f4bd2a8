#pragma once
// The frame log: one line per finished frame with its duration and the
// main thread's zones to a given depth (processor and GPU milliseconds), for
// measuring the frame loop from outside the profiler window.
#include <cstdint>
#include <cstdio>
#include <string>

namespace korvane_profiler {

struct Profile_Frame;

// The line of one frame: "frame N: T ms | zone cpu/gpu ms [children] | ...".
// GPU times are resolved where their results are there ("-" where not).
std::string frame_log_line(Profile_Frame* frame, int depth);

// Once a frame after finish_frame: writes the line of the frame finished
// `frames_back` frames ago (its GPU results have come by then) to `out`.
void log_finished_frame(std::FILE* out, uint32_t frames_back, int depth);

}  // namespace korvane_profiler
