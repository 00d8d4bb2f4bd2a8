// libFuzzer target of the DXF reader: any bytes are read into a scene in
// each of its three groupings (by layer, by entity, by block), and every
// polygon corner of the meshes read is looked up. A refusal is a status;
// nothing may crash, leak, read out of bounds or grow without bound.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/dxf/fbxreaderdxf.h"

using namespace fbxsdk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int derivation = 0; derivation < 3; derivation++) {
        FbxManager* manager = FbxManager::Create();
        {
            FbxIOSettings settings;
            settings.SetIntProp("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
            FbxReaderDxf reader(*manager, 0);
            reader.SetIOSettings(&settings);
            FbxScene* scene = FbxScene::Create(manager, "fuzz");
            if (reader.FileOpenMemory(data, size) && reader.Read(scene))
                for (int i = 0; i < scene->GetNodeCount(); i++)
                    if (FbxMesh* mesh = FbxCast<FbxMesh>(scene->GetNode(i)->GetNodeAttribute()))
                        for (int p = 0; p < mesh->GetPolygonCount(); p++)
                            for (int k = 0; k < mesh->GetPolygonSize(p); k++)
                                (void)mesh->GetControlPointAt(mesh->GetPolygonVertex(p, k));
        }
        manager->Destroy();
    }
    return 0;
}
