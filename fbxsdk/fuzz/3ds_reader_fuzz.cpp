// libFuzzer target of the 3D Studio toolkit's chunk reader and the 3DS
// reader: any bytes are read as a .3ds file into a scene and the meshes made
// are walked. A refusal is a status; nothing may crash, leak or read out of
// bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/3ds/fbxreader3ds.h"

using namespace fbxsdk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/cindrova-3ds-fuzz-" + std::to_string(getpid()) + ".3ds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "fuzz");
    {
        FbxStatus status;
        FbxReader3ds reader(*manager, 0, status);
        reader.FileOpen(path.c_str());
        if (reader.Read(scene))
            for (int i = 0; i < scene->GetNodeCount(); i++)
                if (FbxMesh* mesh = FbxCast<FbxMesh>(scene->GetNode(i)->GetNodeAttribute()))
                    for (int p = 0; p < mesh->GetPolygonCount(); p++)
                        for (int k = 0; k < mesh->GetPolygonSize(p); k++) (void)mesh->GetPolygonVertex(p, k);
        reader.FileClose();
    }
    manager->Destroy();
    return 0;
}
