#pragma once
// The FBX SDK's fixtures (written by the tools themselves) as bytes, and a
// scene imported from bytes, freed with the helper.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxsdk/fbxsdk.h"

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

// The scene as the SDK's binary FBX 7 writer writes it; empty when writing
// fails.
inline std::string WrittenBinary(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene) {
    std::string out;
    fbxsdk::FbxWriterFbx7 writer(*manager, nullptr, fbxsdk::FbxWriterFbx7::eBINARY, 0);
    if (writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose()) {
        const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
        out.assign(bytes.begin(), bytes.end());
    }
    return out;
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
