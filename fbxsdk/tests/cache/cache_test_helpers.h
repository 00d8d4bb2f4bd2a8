#pragma once
// A temporary folder removed with its files, for the cache tests.
#include <unistd.h>

#include <filesystem>
#include <string>

namespace cache_test {

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/cindrova-cache-XXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace cache_test
