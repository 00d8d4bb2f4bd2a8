#pragma once
// The GPU monitor: which display adapter runs the application's OpenGL
// context, how much of its video memory is in use and how busy it is,
// sampled once per frame. On Linux it reads what the driver offers: the
// kernel's DRM devices in /sys/class/drm (memory and busy figures where the
// driver publishes them) and the OpenGL memory-information extensions
// (GL_NVX_gpu_memory_info, GL_ATI_meminfo). A software renderer, or a driver
// that offers neither, gives no device.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

struct LUID {
    uint32_t LowPart = 0;
    int32_t HighPart = 0;
};

enum class Source : uint8_t { Sysfs = 0, GL_NVX = 1, GL_ATI = 2 };

struct Device {
    std::string name;
    std::string path;          // the DRM device folder ("/sys/class/drm/card0/device"); empty for GL figures
    LUID luid;                 // the PCI address packed (domain, bus, device, function) when known
    int64_t diff = 0;          // the last non-zero change of used
    uint64_t used = 0;         // bytes
    uint64_t capacity = 0;     // bytes
    double current_usage = 0;  // busy fraction 0..1 at the last sample
    double average_usage = 0;  // the same over the last window of at least one second
    Source source = Source::Sysfs;
    uint32_t vendor = 0;       // PCI vendor id
};

// Where the monitor reads from; the real system unless a test installs another.
struct System {
    std::function<std::optional<std::string>(const std::string& path)> read_file;
    std::function<std::vector<std::string>(const std::string& folder)> list_folder;
    std::function<std::string(uint32_t name)> gl_string;          // glGetString (GL_VENDOR, GL_RENDERER)
    std::function<bool(std::string_view extension)> gl_extension;
    std::function<std::optional<int32_t>(uint32_t name)> gl_integer;
    std::function<double()> clock;                                // seconds
};
System& system();
// The real system's procedures (files, OpenGL of the current context, clock).
System host_system();

struct State {
    std::vector<Device> devices;
    int64_t detected = -1;     // index into devices
    // The sampler's averaging window.
    bool sampled = false;
    double window_start = 0;
    double window_sum = 0;
    int64_t window_count = 0;
};
State& state();

// Finds the adapters and the one that runs the current OpenGL context
// ("Detected Device: %q." or "Could not detect device."). Needs the context.
void init_gpu_monitor();
// The device the per-frame update samples, or null.
Device* detected_device();
// Updates the figures of one device in place.
void get_vram_and_engine_usage(Device& device);

}  // namespace monitor
