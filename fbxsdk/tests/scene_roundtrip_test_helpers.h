#pragma once
// A manager with one scene for a test, and a scene written to an FBX file
// by the exporter and read back by the importer into another manager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fbxsdk/fbxsdk.h"

namespace scene_test {

struct Scene {
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "s");
    Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() { manager->Destroy(); }
};

inline std::string TempPath(const char* name) {
    const char* dir = std::getenv("TEST_TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

// Writes the scene in a writer format (0 binary, 1 ASCII) and reads the file
// into the other scene; an empty text on success, else what went wrong.
inline std::string RoundTrip(fbxsdk::FbxScene* out, fbxsdk::FbxScene* in, int format, const char* file) {
    using namespace fbxsdk;
    const std::string path = TempPath(file);
    FbxExporter* exporter = FbxExporter::Create(out->GetFbxManager(), "");
    if (!exporter->Initialize(path.c_str(), format) || !exporter->Export(out))
        return std::string("export: ") + exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    FbxImporter* importer = FbxImporter::Create(in->GetFbxManager(), "");
    if (!importer->Initialize(path.c_str()) || !importer->Import(in))
        return std::string("import: ") + importer->GetStatus().GetErrorString();
    importer->Destroy();
    return "";
}

}  // namespace scene_test
