#pragma once
// A temporary folder removed with its files, a file's bytes and a reader
// of a named pipe, for the cache tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

inline std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(uint8_t(c));
    std::fclose(f);
    return b;
}

// Makes a named pipe and reads everything written to it until the writer
// closes it; Join waits for that.
struct FifoReader {
    explicit FifoReader(const std::string& path) {
        made = mkfifo(path.c_str(), 0600) == 0;
        if (!made) return;
        thread = std::thread([this, path] {
            FILE* r = std::fopen(path.c_str(), "rb");
            int c;
            while (r && (c = std::fgetc(r)) != EOF) got.push_back(uint8_t(c));
            if (r) std::fclose(r);
        });
    }
    ~FifoReader() { Join(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    const std::vector<uint8_t>& Join() {
        if (thread.joinable()) thread.join();
        return got;
    }
    bool made = false;
    std::vector<uint8_t> got;
    std::thread thread;
};

}  // namespace cache_test
