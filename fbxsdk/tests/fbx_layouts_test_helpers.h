#pragma once
// The six FBX layouts a scene can be written in (FBX 7, 6 and 5, each binary
// and ASCII), for tests that take a scene through every one of them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"

namespace fbx_layouts_test {

struct Layout {
    const char* name;
    int writer;  // 5, 6 or 7
    bool binary;
};

inline void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

inline const Layout kLayouts[] = {
    {"fbx7_binary", 7, true}, {"fbx7_ascii", 7, false}, {"fbx6_binary", 6, true},
    {"fbx6_ascii", 6, false}, {"fbx5_binary", 5, true}, {"fbx5_ascii", 5, false},
};

inline std::string LayoutName(const testing::TestParamInfo<Layout>& info) { return info.param.name; }

// Writes the scene in the layout; an empty text on success, else the status.
inline std::string Write(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene, const Layout& l,
                         const std::string& path) {
    using namespace fbxsdk;
    FbxStatus status;
    bool ok = false;
    const int mode = l.binary ? FbxWriterFbx7::eBINARY : FbxWriterFbx7::eASCII;
    if (l.writer == 5) {
        FbxWriterFbx5 writer(*manager, nullptr, 0, status, l.binary ? 1 : 0);
        ok = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    } else if (l.writer == 6) {
        FbxWriterFbx6 writer(*manager, nullptr, mode, 0, status);
        ok = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    } else {
        FbxWriterFbx7 writer(*manager, nullptr, mode, 0, status);
        ok = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    }
    return ok ? std::string() : std::string("write: ") + status.GetErrorString();
}

// The text of an ASCII FBX 5 file of the scene written with the options
// given; empty when the write fails.
inline std::string WriteFbx5Text(fbxsdk::FbxManager* manager, fbxsdk::FbxScene* scene,
                                 fbxsdk::FbxIOSettings* settings) {
    fbxsdk::FbxStatus status;
    fbxsdk::FbxWriterFbx5 writer(*manager, nullptr, 0, status, 0);
    writer.SetIOSettings(settings);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) return std::string();
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace fbx_layouts_test
