// libFuzzer target of the FBX 7 reader: any bytes are read into a scene, in
// strict and in relaxed mode, and every mesh of a scene that was read is
// walked through its polygons and layer elements, the way an import does.
// A refusal is a status; nothing may crash, leak or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
void WalkMeshes(FbxScene* scene) {
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* node = scene->GetNode(i);
        (void)node->EvaluateGlobalTransform();
        for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
            FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(a));
            if (!mesh) continue;
            FbxLayerElementUV* uv = mesh->GetElementUV(0);
            int corner = 0;
            for (int p = 0; p < mesh->GetPolygonCount(); p++)
                for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
                    FbxVector4 n;
                    (void)mesh->GetPolygonVertexNormal(p, k, n);
                    FbxVector2 t;
                    if (uv) (void)uv->GetValue(mesh->GetPolygonVertex(p, k), corner, p, t);
                }
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (bool strict : {true, false}) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        {
            FbxReaderFbx7 reader(*manager, nullptr, 0);
            reader.SetStrictCheck(strict);
            if (reader.FileOpenMemory(data, size) && reader.GetReadOptions(true) && reader.Read(scene))
                WalkMeshes(scene);
        }
        manager->Destroy();
    }
    return 0;
}
