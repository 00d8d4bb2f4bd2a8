#include "cindrova2/simulator/gpu_zone.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/gl/gl.h"

namespace cindrova_simulator {

namespace kp = korvane_profiler;

namespace {

// Whether the profiler pushes the zone's debug group itself.
bool profiler_groups() { return kp::global_state().flags.load(std::memory_order_acquire) & kp::OpenGL_Debug_Groups; }

void push_group(std::string_view name) {
    gl::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, GLsizei(name.size()), name.data());
}

// The zones opened by gpu_zone_begin, innermost last.
struct Open_Zone {
    kp::Location location;
    bool own_group = false;
    uint16_t length = 0;
    char name[kp::EVENT_NAME_CAPACITY];
};
constexpr size_t MAX_OPEN_ZONES = 64;
std::array<Open_Zone, MAX_OPEN_ZONES> open_zones;
size_t open_count = 0;
size_t lost_count = 0;  // begun beyond the stack: their ends close nothing

}  // namespace

void gpu_zone_begin(const char* name, base::Source_Location where) {
    const std::string_view n(name);
    if (open_count == MAX_OPEN_ZONES) {
        ++lost_count;
        push_group(n);
        return;
    }
    Open_Zone& z = open_zones[open_count++];
    z.location = kp::location_of(where);
    z.own_group = !profiler_groups();
    z.length = uint16_t(std::min(n.size(), kp::EVENT_NAME_CAPACITY));
    std::memcpy(z.name, n.data(), z.length);
    if (z.own_group) push_group(n);
    kp::begin_opengl_block(n, z.location);
}

void gpu_zone_end() {
    if (lost_count > 0) {
        --lost_count;
        gl::glPopDebugGroup();
        return;
    }
    if (open_count == 0) return;
    const Open_Zone& z = open_zones[--open_count];
    kp::end_opengl_block(std::string_view(z.name, z.length), z.location);
    if (z.own_group) gl::glPopDebugGroup();
}

Gpu_Zone_Group::Gpu_Zone_Group(std::string_view name) : pushed(!profiler_groups()) {
    if (pushed) push_group(name);
}

Gpu_Zone_Group::~Gpu_Zone_Group() {
    if (pushed) gl::glPopDebugGroup();
}

Gpu_Zone::Gpu_Zone(std::string_view name, base::Source_Location where) : group_(name), zone_(name, where, true) {}

Part_Zone::Group::Group(std::string_view name, bool push) : pushed(push) {
    if (pushed) push_group(name);
}

Part_Zone::Group::~Group() {
    if (pushed) gl::glPopDebugGroup();
}

Part_Zone::Part_Zone(std::string_view name, base::Source_Location where)
    : timed_(kp::part_gpu_times()), group_(name, !timed_ || !profiler_groups()), zone_(name, where, timed_) {}

Profiled_Gpu_Zone::Profiled_Gpu_Zone(const char* name, const base::Source_Location& where)
    : group_(name), query_(kp::begin_delayed_gpu_query(name)), zone_(name, where, true) {}

Profiled_Gpu_Zone::~Profiled_Gpu_Zone() { kp::end_delayed_gpu_query(query_); }

}  // namespace cindrova_simulator
