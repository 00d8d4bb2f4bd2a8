#pragma once
// What the FBX 6 writer's object tests share: a manager for one test, a
// write into a file answering the file's text, and the text of one object
// block.
#include <gtest/gtest.h>

#include <string>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"

namespace writer_fbx6_test {

struct Manager {
    fbxsdk::FbxManager* m = fbxsdk::FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Writes the document into the file (ASCII unless asked) and answers the
// file's bytes; empty, with a failure, when the write fails.
inline std::string Write(fbxsdk::FbxManager& m, fbxsdk::FbxDocument* document, const std::string& path,
                         int mode = fbxsdk::FbxWriterFbx6::eASCII, fbxsdk::FbxIOSettings* settings = nullptr) {
    fbxsdk::FbxStatus status;
    fbxsdk::FbxWriterFbx6 writer(m, nullptr, mode, 0, status);
    if (settings) writer.SetIOSettings(settings);
    if (!writer.FileCreate(path.c_str()) || !writer.Write(document) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return "";
    }
    return fbx_file_test::FileText(path);
}

// The text of an ASCII file's object block, from its header line to its
// closing brace; empty without one.
inline std::string BlockOf(const std::string& text, const std::string& header) {
    const size_t at = text.find(header);
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n\t}\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace writer_fbx6_test
