#pragma once
// The body of the FBX readers' libFuzzer targets: any bytes are read into a
// scene, in strict and in relaxed mode, and every mesh of a scene that was
// read is walked through its polygons, layer elements and shapes, the way
// an import does. A refusal is a status; nothing may crash, leak or read out
// of bounds.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fbxsdk.h"

namespace fbx_fuzz {

inline void WalkMeshes(fbxsdk::FbxScene* scene) {
    using namespace fbxsdk;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* node = scene->GetNode(i);
        (void)node->EvaluateGlobalTransform();
        for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
            FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttributeByIndex(a));
            if (!mesh) continue;
            FbxLayerElementUV* uv = mesh->GetElementUV(0);
            FbxLayerElementVertexColor* colors = mesh->GetElementVertexColor(0);
            int corner = 0;
            for (int p = 0; p < mesh->GetPolygonCount(); p++)
                for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
                    FbxVector4 n;
                    (void)mesh->GetPolygonVertexNormal(p, k, n);
                    FbxVector2 t;
                    if (uv) (void)uv->GetValue(mesh->GetPolygonVertex(p, k), corner, p, t);
                    FbxColor c;
                    if (colors) (void)colors->GetValue(mesh->GetPolygonVertex(p, k), corner, p, c);
                }
            for (int s = 0; s < mesh->GetShapeCount(); s++) (void)mesh->GetShape(s)->GetControlPointsCount();
        }
    }
}

template <class Reader> int ReadAnyBytes(const uint8_t* data, size_t size) {
    using namespace fbxsdk;
    for (bool strict : {true, false}) {
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        {
            Reader reader(*manager, nullptr, 0);
            reader.SetStrictCheck(strict);
            if (reader.FileOpenMemory(data, size) && reader.GetReadOptions(true) && reader.Read(scene))
                WalkMeshes(scene);
        }
        manager->Destroy();
    }
    return 0;
}

}  // namespace fbx_fuzz
