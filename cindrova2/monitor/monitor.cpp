#include "cindrova2/monitor/monitor.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/gl/gl.h"
#include "base/log.h"

namespace monitor {

namespace {

constexpr uint32_t GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX = 0x9048;
constexpr uint32_t GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX = 0x9049;
constexpr uint32_t TEXTURE_FREE_MEMORY_ATI = 0x87FC;
constexpr const char* DRM_FOLDER = "/sys/class/drm";

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

std::optional<uint64_t> read_number(const std::string& path, int base = 10) {
    const auto text = system().read_file(path);
    if (!text) return std::nullopt;
    std::string t = trimmed(*text);
    if (base == 16 && t.rfind("0x", 0) == 0) t = t.substr(2);
    uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    if (ec != std::errc() || ptr == t.data()) return std::nullopt;
    return v;
}

// "DRIVER=amdgpu" and "PCI_SLOT_NAME=0000:03:00.0" of a uevent file.
std::string uevent_value(const std::string& text, std::string_view key) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return trimmed(line.substr(key.size() + 1));
    return {};
}

LUID luid_of_slot(const std::string& slot) {
    // "dddd:bb:dd.f"
    unsigned domain = 0, bus = 0, dev = 0, fn = 0;
    if (std::sscanf(slot.c_str(), "%x:%x:%x.%x", &domain, &bus, &dev, &fn) != 4) return {};
    return LUID{(bus << 8) | (dev << 3) | fn, int32_t(domain)};
}

const char* vendor_name(uint32_t vendor) {
    switch (vendor) {
        case 0x1002: return "AMD";
        case 0x10de: return "NVIDIA";
        case 0x8086: return "Intel";
        default: return "";
    }
}

// The DRM cards ("card0", not the connectors "card0-DP-1").
std::vector<Device> get_devices() {
    std::vector<Device> devices;
    std::vector<std::string> names = system().list_folder(DRM_FOLDER);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        if (n.rfind("card", 0) != 0 || n.size() == 4 ||
            !std::all_of(n.begin() + 4, n.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        Device d;
        d.path = std::string(DRM_FOLDER) + "/" + n + "/device";
        const std::string uevent = system().read_file(d.path + "/uevent").value_or("");
        const std::string driver = uevent_value(uevent, "DRIVER");
        d.vendor = uint32_t(read_number(d.path + "/vendor", 16).value_or(0));
        d.luid = luid_of_slot(uevent_value(uevent, "PCI_SLOT_NAME"));
        const std::string vendor = vendor_name(d.vendor);
        d.name = vendor.empty() ? driver : vendor + (driver.empty() ? "" : " (" + driver + ")");
        if (d.name.empty()) d.name = n;
        devices.push_back(std::move(d));
    }
    return devices;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

}  // namespace

System host_system() {
    System s;
    s.read_file = [](const std::string& path) -> std::optional<std::string> {
        std::ifstream in(path);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    s.list_folder = [](const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
        return names;
    };
    s.gl_string = [](uint32_t name) {
        const GLubyte* v = gl::glGetString ? gl::glGetString(name) : nullptr;
        return v ? std::string(reinterpret_cast<const char*>(v)) : std::string();
    };
    s.gl_extension = [](std::string_view extension) {
        if (!gl::glGetIntegerv || !gl::glGetStringi) return false;
        GLint count = 0;
        gl::glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const GLubyte* e = gl::glGetStringi(GL_EXTENSIONS, GLuint(i));
            if (e && extension == reinterpret_cast<const char*>(e)) return true;
        }
        return false;
    };
    s.gl_integer = [](uint32_t name) -> std::optional<int32_t> {
        if (!gl::glGetIntegerv || !gl::glGetError) return std::nullopt;
        while (gl::glGetError() != GL_NO_ERROR) {
        }
        GLint v[4] = {};
        gl::glGetIntegerv(name, v);
        if (gl::glGetError() != GL_NO_ERROR) return std::nullopt;
        return v[0];
    };
    s.clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return s;
}

System& system() {
    static System s = host_system();
    return s;
}

State& state() {
    static State s;
    return s;
}

Device* detected_device() {
    State& s = state();
    return s.detected >= 0 && s.detected < int64_t(s.devices.size()) ? &s.devices[size_t(s.detected)] : nullptr;
}

void get_vram_and_engine_usage(Device& d) {
    uint64_t used = 0, capacity = 0;
    double busy = 0;
    switch (d.source) {
        case Source::Sysfs:
            used = read_number(d.path + "/mem_info_vram_used").value_or(0);
            capacity = read_number(d.path + "/mem_info_vram_total").value_or(0);
            busy = double(read_number(d.path + "/gpu_busy_percent").value_or(0)) / 100.0;
            break;
        case Source::GL_NVX: {
            // Kilobytes.
            const int64_t total = system().gl_integer(GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX).value_or(0);
            const int64_t free = system().gl_integer(GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX).value_or(0);
            capacity = uint64_t(std::max<int64_t>(total, 0)) * 1024;
            used = total > free ? uint64_t(total - free) * 1024 : 0;
            break;
        }
        case Source::GL_ATI: {
            // Free texture memory in kilobytes; the size is not published.
            const int64_t free = system().gl_integer(TEXTURE_FREE_MEMORY_ATI).value_or(0);
            capacity = d.capacity;
            used = capacity > uint64_t(free) * 1024 ? capacity - uint64_t(free) * 1024 : 0;
            break;
        }
    }
    if (used != d.used) d.diff = int64_t(used) - int64_t(d.used);
    d.used = used;
    d.capacity = capacity;
    d.current_usage = std::clamp(busy, 0.0, 1.0);

    State& s = state();
    const double now = system().clock();
    if (!s.sampled) {
        s.sampled = true;
        s.window_start = now;
        s.window_sum = 0;
        s.window_count = 0;
        d.average_usage = 0;
    }
    s.window_sum += d.current_usage;
    s.window_count += 1;
    if (now - s.window_start > 1.0) {
        d.average_usage = s.window_sum / double(std::max<int64_t>(s.window_count, 1));
        s.window_start = now;
        s.window_sum = 0;
        s.window_count = 0;
    }
}

void init_gpu_monitor() {
    State& s = state();
    s = State{};
    const std::string vendor = system().gl_string(GL_VENDOR);
    const std::string renderer = system().gl_string(GL_RENDERER);
    const bool nvx = system().gl_extension("GL_NVX_gpu_memory_info");
    const bool ati = system().gl_extension("GL_ATI_meminfo");
    log_debug("GL_RENDERER: %s", renderer.c_str());
    log_debug("GL_NVX_gpu_memory_info: %s", nvx ? "true" : "false");
    log_debug("GL_ATI_meminfo: %s", ati ? "true" : "false");

    s.devices = get_devices();
    // A software renderer runs on no adapter.
    const bool software = contains_ignoring_case(renderer, "llvmpipe") || contains_ignoring_case(renderer, "softpipe") ||
                          contains_ignoring_case(renderer, "software");
    if (!software && !renderer.empty()) {
        // The adapter whose vendor the context names; first match wins.
        for (size_t i = 0; i < s.devices.size() && s.detected < 0; ++i) {
            const char* name = vendor_name(s.devices[i].vendor);
            if (*name && (contains_ignoring_case(vendor, name) || contains_ignoring_case(renderer, name)))
                s.detected = int64_t(i);
        }
        if (s.detected < 0 && (nvx || ati)) {
            // The driver publishes its figures itself.
            Device d;
            d.name = renderer;
            d.source = nvx ? Source::GL_NVX : Source::GL_ATI;
            s.devices.push_back(d);
            s.detected = int64_t(s.devices.size() - 1);
        }
        if (Device* d = detected_device()) {
            d->name = renderer;
            // A DRM device whose driver publishes no memory figures, under a
            // context that does: the figures come from OpenGL.
            if (d->source == Source::Sysfs && !system().read_file(d->path + "/mem_info_vram_total")) {
                if (nvx) d->source = Source::GL_NVX;
                else if (ati) d->source = Source::GL_ATI;
            }
            if (d->source == Source::GL_ATI)
                d->capacity = read_number(d->path + "/mem_info_vram_total").value_or(0);
        }
    }
    for (size_t i = 0; i < s.devices.size(); ++i)
        log_debug("%d: %s (%s)", int(i), s.devices[i].name.c_str(), s.devices[i].path.c_str());
    if (Device* d = detected_device()) log_info("Detected Device: \"%s\".", d->name.c_str());
    else log_info("Could not detect device.");
}

}  // namespace monitor
