// libFuzzer target of the SDK's OBJ reader: any bytes, written to a file of
// their own, are read into a scene and every polygon corner of the meshes
// read is looked up. Material libraries named by the bytes are looked for
// beside that file (where none is). A refusal is a status; nothing may
// crash, leak, read out of bounds or grow without bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"

using namespace fbxsdk;

namespace {
// A folder of the process's own for the input file, removed at exit.
struct InputFolder {
    std::string folder, path;
    InputFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/obj-fuzz-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) {
            folder = made;
            path = folder + "/input.obj";
        }
    }
    ~InputFolder() {
        if (folder.empty()) return;
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
};
const InputFolder input;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = input.path;
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    FbxManager* manager = FbxManager::Create();
    {
        FbxReaderObj reader(*manager, 0);
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        if (reader.FileOpen(path.c_str()) && reader.Read(scene))
            for (int i = 0; i < scene->GetNodeCount(); i++)
                if (FbxMesh* mesh = FbxCast<FbxMesh>(scene->GetNode(i)->GetNodeAttribute()))
                    for (int p = 0; p < mesh->GetPolygonCount(); p++)
                        for (int k = 0; k < mesh->GetPolygonSize(p); k++)
                            (void)mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k));
        reader.FileClose();
    }
    manager->Destroy();
    return 0;
}
