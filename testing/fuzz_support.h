#pragma once
// For the fuzz targets and the programs that write their seed corpora.
// Header only: the fuzz builds do not build the test library.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "base/log.h"

namespace cindrova_testing {

// The readers' messages about bad input are dropped, so that a run prints
// only what the fuzzer reports.
inline void drop_log_messages() {
    base::Logger quiet;
    quiet.procedure = [](void*, base::Log_Level, std::string_view, const base::Source_Location&) {};
    base::set_context_logger(quiet);
}

// The corpus folder, a corpus program's one argument; false after printing
// the usage when it is not given.
inline bool corpus_folder(int argc, char** argv, std::string* folder) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return false;
    }
    *folder = argv[1];
    return true;
}

// One seed input as a file of the corpus folder.
inline bool write_seed(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

}  // namespace cindrova_testing
