#pragma once
// Fixture paths, a manager for one test and scene reading through the
// manager's reader registry, shared by the FBX file tests.
#include <memory>
#include <sstream>
#include <string>

#include "fbxsdk/fbxsdk.h"

namespace fbx_file_test {

inline std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/" + name; }

struct Manager {
    fbxsdk::FbxManager* m = fbxsdk::FbxManager::Create();
    ~Manager() { m->Destroy(); }
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
};

// Reads a file through the manager's reader registry.
inline fbxsdk::FbxScene* ReadScene(fbxsdk::FbxManager* manager, const std::string& path, std::string* error = nullptr,
                                   bool strict = true) {
    using namespace fbxsdk;
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    FbxRegisterFbx7Reader(*registry);
    int id = -1;
    if (!registry->FindReaderIDByExtension(path.c_str(), id)) return nullptr;
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*manager, nullptr, id));
    if (!reader) return nullptr;
    static_cast<FbxReaderFbx7*>(reader.get())->SetStrictCheck(strict);
    FbxScene* scene = FbxScene::Create(manager, "read");
    if (!reader->FileOpen(path.c_str()) || !reader->GetReadOptions(true) || !reader->Read(scene)) {
        if (error) *error = reader->GetStatus().GetErrorString();
        scene->Destroy();
        return nullptr;
    }
    reader->FileClose();
    return scene;
}

// The first line where two scene dumps differ, with the object (the last
// line that starts in the first column) it belongs to; empty when equal.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb, header;
    int line = 0;
    while (true) {
        const bool ga = (bool)std::getline(sa, la), gb = (bool)std::getline(sb, lb);
        line++;
        if (!ga && !gb) return "";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + " in [" + header +
                   "]:\n  first:  " + (ga ? la : "<end>").substr(0, 400) +
                   "\n  second: " + (gb ? lb : "<end>").substr(0, 400);
        if (!la.empty() && la[0] != ' ') header = la;
    }
}

}  // namespace fbx_file_test
