#pragma once
// A named GPU zone: a debug group around the GL commands of one pass, so
// that GPU debuggers and the profiler show the passes by name.
#include <atomic>
#include <optional>

#include "base/log.h"
#include "cindrova2/profiler/profiler.h"

namespace cindrova_simulator {

void gpu_zone_begin(const char* name);
void gpu_zone_end();

class Gpu_Zone {
public:
    explicit Gpu_Zone(const char* name) { gpu_zone_begin(name); }
    ~Gpu_Zone() { gpu_zone_end(); }
    Gpu_Zone(const Gpu_Zone&) = delete;
    Gpu_Zone& operator=(const Gpu_Zone&) = delete;
};

// A pass the application's profiler also times (the statistics show the
// mean time of the step and of the render): a profiler GPU zone, and the
// debug group of the name whether or not the profiler pushes one.
class Profiled_Gpu_Zone {
public:
    Profiled_Gpu_Zone(const char* name, const base::Source_Location& where)
        : own_group_(!(korvane_profiler::profiler().switches.load(std::memory_order_relaxed) &
                       korvane_profiler::GL_DEBUG_GROUPS)) {
        if (own_group_) gpu_zone_begin(name);
        zone_.emplace(name, where, true);
    }
    ~Profiled_Gpu_Zone() {
        zone_.reset();
        if (own_group_) gpu_zone_end();
    }
    Profiled_Gpu_Zone(const Profiled_Gpu_Zone&) = delete;
    Profiled_Gpu_Zone& operator=(const Profiled_Gpu_Zone&) = delete;

private:
    bool own_group_;
    std::optional<korvane_profiler::Zone> zone_;
};

}  // namespace cindrova_simulator
