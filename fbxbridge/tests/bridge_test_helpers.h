#pragma once
// The FBX SDK's fixtures (written by the tools themselves) as bytes, and a
// scene imported from bytes, freed with the helper.
#include <fstream>
#include <sstream>
#include <string>

#include "fbxbridge/fbxbridge.h"

namespace bridge_test {

inline std::string Fixture(const char* name) {
    std::string root = CINDROVA_TEST_DATA;
    root.erase(root.rfind("/fbxbridge/"));
    return root + "/fbxsdk/tests/data/" + name;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Imported {
    explicit Imported(const std::string& bytes) : r(fbxbridge::import_scene(bytes.data(), bytes.size())) {}
    Imported(const void* data, size_t size) : r(fbxbridge::import_scene(data, size)) {}
    ~Imported() { fbxbridge::free_scene(r.scene); }
    Imported(const Imported&) = delete;
    Imported& operator=(const Imported&) = delete;
    fbxbridge::Import_Result r;
};

}  // namespace bridge_test
