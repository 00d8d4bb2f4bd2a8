#pragma once
// An FBX 6 file's text written to a file and read into a scene by a reader
// of its own, which then knows the objects it read.
#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

namespace fbx6_test {

struct SixRead {
    fbx_file_test::Manager m;
    fbxsdk::FbxStatus status;
    fbxsdk::FbxReaderFbx6 reader{*m.m, nullptr, 0, status};
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(m.m, "");
    bool read = false;
    SixRead(const std::string& path, const std::string& text, bool strict = true,
            fbxsdk::FbxIOSettings* settings = nullptr) {
        std::ofstream(path, std::ios::binary) << fbx_file_test::WithFbx6Definitions(text, true);
        if (settings) reader.SetIOSettings(settings);
        reader.SetStrictCheck(strict);
        read = reader.FileOpen(path.c_str()) && reader.Read(scene);
    }
};

}  // namespace fbx6_test
