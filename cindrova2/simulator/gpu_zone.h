#pragma once
// A named GPU zone: a profiler zone with timestamps at both ends, and a GL
// debug group around the GL commands of one pass, so that the profiler and
// GPU debuggers show the passes by name. The debug group is pushed whether
// or not the profiler pushes its own.
#include <string_view>

#include "base/log.h"
#include "kui/kprofiler/profiler.h"

namespace cindrova_simulator {

// The zone's own debug group when the profiler pushes none (closed after
// the zone, which is declared after it).
struct Gpu_Zone_Group {
    explicit Gpu_Zone_Group(std::string_view name);
    ~Gpu_Zone_Group();
    Gpu_Zone_Group(const Gpu_Zone_Group&) = delete;
    Gpu_Zone_Group& operator=(const Gpu_Zone_Group&) = delete;
    bool pushed;
};

// A zone opened and closed by hand (a loop that opens levels as it goes);
// the ends pair up innermost first.
void gpu_zone_begin(const char* name, base::Source_Location where = CINDROVA_CALLER);
void gpu_zone_end();

class Gpu_Zone {
public:
    explicit Gpu_Zone(std::string_view name, base::Source_Location where = CINDROVA_CALLER);
    Gpu_Zone(const Gpu_Zone&) = delete;
    Gpu_Zone& operator=(const Gpu_Zone&) = delete;

private:
    Gpu_Zone_Group group_;
    korvane_profiler::Zone zone_;
};

// A part of a pass (a multigrid level or sweep, one of a pass's dispatches,
// the render's finer passes): its GL debug group and a profiler zone of
// processor time, without the GPU timestamps a Gpu_Zone takes, unless the
// profiler asks for the parts' GPU times (korvane_profiler::part_gpu_times:
// its window is open, or the frame log logs that deep). On a software
// rasteriser a timestamp query makes the next barrier flush a scene through
// all the rasteriser's threads, which costs more than the dispatches of such
// a part (the small project's step opens some fifty, its render some forty);
// the pass around it keeps its GPU time, and GPU debuggers and the
// benchmarks still time the part by its debug group.
class Part_Zone {
public:
    explicit Part_Zone(std::string_view name, base::Source_Location where = CINDROVA_CALLER);
    Part_Zone(const Part_Zone&) = delete;
    Part_Zone& operator=(const Part_Zone&) = delete;

private:
    // The part's own debug group, pushed before the zone begins and popped
    // after it ends, when the profiler pushes none for it (a zone of
    // processor time, or GPU zones without the profiler's groups).
    struct Group {
        Group(std::string_view name, bool push);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;
        bool pushed;
    };
    bool timed_;
    Group group_;
    korvane_profiler::Zone zone_;
};

// A pass the application also times with a delayed GPU query of its name
// (a literal), kept over the last frames for the statistics.
class Profiled_Gpu_Zone {
public:
    Profiled_Gpu_Zone(const char* name, const base::Source_Location& where);
    ~Profiled_Gpu_Zone();
    Profiled_Gpu_Zone(const Profiled_Gpu_Zone&) = delete;
    Profiled_Gpu_Zone& operator=(const Profiled_Gpu_Zone&) = delete;

private:
    Gpu_Zone_Group group_;
    korvane_profiler::Delayed_GPU_Query query_;
    korvane_profiler::Zone zone_;
};

}  // namespace cindrova_simulator
