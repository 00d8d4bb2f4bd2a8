// The GPU monitor over a fake system: DRM cards, OpenGL strings, extensions
// and figures.
#include "cindrova2/monitor/monitor.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

struct Fake {
    std::map<std::string, std::string> files;
    std::string vendor, renderer;
    std::set<std::string> extensions;
    std::map<uint32_t, int32_t> integers;
    double clock = 0;

    monitor::System system() {
        monitor::System s;
        s.read_file = [this](const std::string& p) -> std::optional<std::string> {
            auto it = files.find(p);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
        s.list_folder = [this](const std::string& folder) {
            std::set<std::string> names;
            for (const auto& [path, text] : files)
                if (path.rfind(folder + "/", 0) == 0) {
                    const std::string rest = path.substr(folder.size() + 1);
                    names.insert(rest.substr(0, rest.find('/')));
                }
            return std::vector<std::string>(names.begin(), names.end());
        };
        s.gl_string = [this](uint32_t name) { return name == GL_VENDOR ? vendor : renderer; };
        s.gl_extension = [this](std::string_view e) { return extensions.count(std::string(e)) > 0; };
        s.gl_integer = [this](uint32_t name) -> std::optional<int32_t> {
            auto it = integers.find(name);
            if (it == integers.end()) return std::nullopt;
            return it->second;
        };
        s.clock = [this] { return clock; };
        return s;
    }
    void card(const std::string& name, const char* vendor_id, const char* driver, const char* slot) {
        const std::string d = "/sys/class/drm/" + name + "/device";
        files[d + "/vendor"] = std::string(vendor_id) + "\n";
        files[d + "/uevent"] = std::string("DRIVER=") + driver + "\nPCI_SLOT_NAME=" + slot + "\n";
    }
};

struct Monitor : ::testing::Test {
    Fake fake;
    void SetUp() override { monitor::system() = fake.system(); }
    void TearDown() override {
        monitor::system() = monitor::host_system();
        monitor::state() = monitor::State{};
    }
};

TEST_F(Monitor, TheAdapterOfTheContextWithItsDriverFigures) {
    fake.card("card0", "0x8086", "i915", "0000:00:02.0");
    fake.card("card1", "0x1002", "amdgpu", "0000:03:00.0");
    fake.files["/sys/class/drm/card1-DP-1/status"] = "connected\n";   // a connector, not a card
    const std::string d = "/sys/class/drm/card1/device";
    fake.files[d + "/mem_info_vram_used"] = "1000\n";
    fake.files[d + "/mem_info_vram_total"] = "8000\n";
    fake.files[d + "/gpu_busy_percent"] = "25\n";
    fake.vendor = "AMD";
    fake.renderer = "AMD Radeon RX 6600 (radeonsi, navi23)";
    monitor::init_gpu_monitor();
    ASSERT_EQ(monitor::state().devices.size(), 2u);
    monitor::Device* dev = monitor::detected_device();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->path, d);
    EXPECT_EQ(dev->name, fake.renderer);
    EXPECT_EQ(dev->luid.LowPart, (3u << 8));

    monitor::get_vram_and_engine_usage(*dev);
    EXPECT_EQ(dev->used, 1000u);
    EXPECT_EQ(dev->capacity, 8000u);
    EXPECT_EQ(dev->diff, 1000);
    EXPECT_DOUBLE_EQ(dev->current_usage, 0.25);
    EXPECT_EQ(dev->average_usage, 0);   // no window of a second yet

    fake.files[d + "/gpu_busy_percent"] = "75\n";
    fake.clock = 1.5;
    monitor::get_vram_and_engine_usage(*dev);
    EXPECT_DOUBLE_EQ(dev->average_usage, 0.5);
    EXPECT_EQ(dev->diff, 1000);   // unchanged used keeps the last change

    // A figure that cannot be read any more gives zeros, never an error.
    fake.files.erase(d + "/mem_info_vram_used");
    monitor::get_vram_and_engine_usage(*dev);
    EXPECT_EQ(dev->used, 0u);
    EXPECT_EQ(dev->diff, -1000);
}

TEST_F(Monitor, FiguresFromTheOpenGlExtensionWhenTheKernelHasNone) {
    fake.card("card0", "0x10de", "nvidia", "0000:01:00.0");
    fake.vendor = "NVIDIA Corporation";
    fake.renderer = "NVIDIA GeForce RTX 3060/PCIe/SSE2";
    fake.extensions = {"GL_NVX_gpu_memory_info"};
    fake.integers[0x9048] = 12 * 1024 * 1024;   // kilobytes
    fake.integers[0x9049] = 10 * 1024 * 1024;
    monitor::init_gpu_monitor();
    monitor::Device* dev = monitor::detected_device();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->source, monitor::Source::GL_NVX);
    monitor::get_vram_and_engine_usage(*dev);
    EXPECT_EQ(dev->capacity, 12ull << 30);
    EXPECT_EQ(dev->used, 2ull << 30);
}

TEST_F(Monitor, NoDevice) {
    struct Case {
        const char* renderer;
        bool card;
    };
    for (const Case& c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"Some GPU", false}, Case{"", true}}) {
        fake = Fake{};
        if (c.card) fake.card("card0", "0x1002", "amdgpu", "0000:03:00.0");
        fake.vendor = "AMD";
        fake.renderer = c.renderer;
        monitor::system() = fake.system();
        monitor::init_gpu_monitor();
        EXPECT_EQ(monitor::detected_device(), nullptr) << c.renderer;
    }
}

}  // namespace
