#pragma once
// A named GPU zone: a debug group around the GL commands of one pass, so
// that GPU debuggers and the profiler show the passes by name.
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

}  // namespace cindrova_simulator
