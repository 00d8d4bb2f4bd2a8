#pragma once
// A kio context over a private temporary folder: home:// lives below it, so
// the tests never touch the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "kio/kind.h"

namespace kio_testing {

inline std::string make_temp_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kio_test_XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// A private temporary folder whose "data" folder stands for the user's
// application data (XDG_DATA_HOME), so that home:// lies below it; empty when
// no folder could be made.
inline std::string make_private_data_home() {
    const std::string root = make_temp_folder();
    if (root.empty()) return root;
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    std::filesystem::create_directories(root + "/data");
    return root;
}

inline void write_host_file(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
}

inline std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects log lines of the calling thread.
struct Log_Capture {
    struct Line {
        base::Log_Level level;
        std::string message;
    };
    std::vector<Line> lines;
    base::Logger previous;
    Log_Capture() {
        base::Logger l;
        l.procedure = [](void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
            static_cast<Log_Capture*>(data)->lines.push_back({level, std::string(message)});
        };
        l.data = this;
        previous = base::set_context_logger(l);
    }
    ~Log_Capture() { base::set_context_logger(previous); }
    bool has(base::Log_Level level, std::string_view message) const {
        for (const Line& line : lines)
            if (line.level == level && line.message == message) return true;
        return false;
    }
};

class Kio_Test : public ::testing::Test {
protected:
    void SetUp() override {
        root = make_private_data_home();
        ASSERT_FALSE(root.empty());
        kio::Init_Options options;
        options.name = "cindrova";
        // Everything but the network mount, whose cache archive would hold
        // files open under home://; the network tests make their own.
        options.flags = kio::Init_Flag::ALL & ~kio::Init_Flag::NET_MOUNT;
        Log_Capture quiet;
        ASSERT_TRUE(kio::init(&ctx, options));
        home = root + "/data/Korvane/cindrova";
    }
    void TearDown() override {
        kio::fini(&ctx);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    kio::Context ctx;
    std::string root;   // host folder private to the test
    std::string home;   // the host folder behind home://
};

}  // namespace kio_testing
