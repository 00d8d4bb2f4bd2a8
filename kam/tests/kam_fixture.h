#pragma once
// A worker pool, a virtual file system over a private temporary folder and
// an asset context on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kind.h"
#include "kio/tests/kio_fixture.h"
#include "kts/kts.h"

namespace kam_testing {

using kio_testing::make_temp_folder;
using kio_testing::read_host_file;
using kio_testing::write_host_file;
using kio_testing::Log_Capture;

inline std::string fixture(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }

// ---- assimp as an independent reader of model files ----------------------------

struct Assimp_Info {
    long vertices = -1, faces = -1, meshes = -1;
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
    std::string text;  // the whole report
};

inline bool have_assimp() { return std::system("command -v assimp >/dev/null 2>&1") == 0; }

// The counts and bounds assimp reports for a file (triangulated, identical
// vertices joined).
inline Assimp_Info assimp_info(const std::string& path) {
    Assimp_Info info;
    const std::string command = "assimp info '" + path + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return info;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        info.text += line;
        std::sscanf(line, "Vertices: %ld", &info.vertices);
        std::sscanf(line, "Faces: %ld", &info.faces);
        std::sscanf(line, "Meshes: %ld", &info.meshes);
        std::sscanf(line, "Minimum point (%f %f %f)", &info.min[0], &info.min[1], &info.min[2]);
        std::sscanf(line, "Maximum point (%f %f %f)", &info.max[0], &info.max[1], &info.max[2]);
    }
    pclose(p);
    return info;
}

// The names in a host folder, sorted.
inline std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A one-shot gate: threads wait until it is opened.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void release() {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return open; });
    }
};

// A worker pool, a file system with the memory mount and an asset context
// on them, for the tests of what reads and writes through an asset context.
// A fixture derives from it beside ::testing::Test, starts it in SetUp and
// stops it in TearDown; stop undoes what a failed start did.
struct Memory_Assets {
    kts::Context pool;
    kio::Context files;
    kam::Context assets;

    // The name gives the file system its "home" mount; none without it.
    bool start_assets(std::string_view name = {}) {
        pool_up = kts::init(pool, 2);
        if (!pool_up) return false;
        kio::Init_Options options;
        options.name = std::string(name);
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool;
        files_up = kio::init(&files, options);
        if (!files_up) return false;
        assets_up = kam::init(&assets, &pool, &files);
        return assets_up;
    }
    void stop_assets() {
        if (assets_up) kam::fini(&assets);
        if (files_up) kio::fini(&files);
        if (pool_up) kts::fini(pool);
        assets_up = files_up = pool_up = false;
    }

private:
    bool pool_up = false, files_up = false, assets_up = false;
};

class Kam_Test : public ::testing::Test {
protected:
    void SetUp() override {
        root = kio_testing::make_private_data_home();
        ASSERT_FALSE(root.empty());
        // The workers keep the logger in effect when they start: never a capture
        // that ends with this scope.
        ASSERT_TRUE(kts::init(pool, 2));
        Log_Capture quiet;
        kio::Init_Options options;
        options.name = "cindrova";
        options.flags = kio::Init_Flag::MEM_MOUNT | kio::Init_Flag::CWD_MOUNT;
        options.kts_ctx = &pool;
        ASSERT_TRUE(kio::init(&files, options));
        ASSERT_TRUE(kam::init(&ctx, &pool, &files));
        for (const auto& line : quiet.lines) init_log.push_back(line.message);
    }
    void TearDown() override {
        if (!finalised) kam::fini(&ctx);
        kio::fini(&files);
        kts::fini(pool);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Waits until no request or job of the context is left.
    void drain() {
        ctx.request_mutex.lock();
        while (ctx.request_count.load() != 0 || ctx.job_count.load() != 0) ctx.request_cond.wait(ctx.request_mutex);
        ctx.request_mutex.unlock();
    }
    std::string host(const std::string& name) const { return root + "/" + name; }
    // Opens a stream on bytes held by the memory mount.
    kio::Stream* mem_stream(std::string_view name, std::string_view bytes) {
        const std::string path = "mem://" + std::string(name);
        kio::Stream_Result w = kio::open_path(&files, path, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        if (!w.ok) return nullptr;
        if (!bytes.empty()) kio::stream_write_at(w.stream, bytes.data(), bytes.size(), 0);
        kio::stream_close(w.stream);
        kio::Stream_Result r = kio::open_path(&files, path, kio::File_Flag::READ);
        return r.ok ? r.stream : nullptr;
    }
    kio::Stream* mem_writer(std::string_view name) {
        return kio::open_path(&files, "mem://" + std::string(name),
                              kio::File_Flag::READ | kio::File_Flag::WRITE | kio::File_Flag::CREATE)
            .stream;
    }
    std::string mem_bytes(std::string_view name) {
        kio::Bytes_Result b = kio::read_entire_file(&files, "mem://" + std::string(name));
        return std::string(b.data.begin(), b.data.end());
    }

    kts::Context pool;
    kio::Context files;
    kam::Context ctx;
    bool finalised = false;
    std::string root;
    std::vector<std::string> init_log;
};

}  // namespace kam_testing
