#pragma once
// The asset readers as the application runs them, for the tests that import
// real files: a worker pool, the file layer over it and the asset context,
// and a temporary folder for the files the test writes.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "kam/context.h"
#include "kio/kio.h"
#include "kts/kts.h"

namespace setup_test {

struct Asset_Readers {
    kts::Context pool;
    kio::Context files;
    kam::Context assets;
    std::string root;
    bool started = false;

    // False (with the readers that did start stopped again by stop) when one fails.
    bool start(const std::string& folder) {
        root = std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        if (!kts::init(pool, 2)) return false;
        kio::Init_Options options;
        options.name = "cindrova";
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool;
        if (!kio::init(&files, options)) return false;
        started = kam::init(&assets, &pool, &files);
        return started;
    }
    void stop() {
        if (!started) return;
        kam::fini(&assets);
        kio::fini(&files);
        kts::fini(pool);
        std::filesystem::remove_all(root);
        started = false;
    }
    // A test that ends early (a thrown exception) still stops the workers.
    ~Asset_Readers() { stop(); }
    // Writes a file into the folder; answers its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

}  // namespace setup_test
