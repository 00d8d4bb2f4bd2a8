// libFuzzer target of the Collada reader: any bytes are parsed and read into
// a scene, and every mesh and skin of a scene that was read is walked the
// way an import does. A refusal is a status; nothing may crash, leak or read
// out of bounds.
#include <cstddef>
#include <cstdint>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/collada/fbxreadercollada.h"

using namespace fbxsdk;

namespace {
// Every corner's control point, normal and UV, and every skin weight's
// control point, as an import would look them up.
void WalkGeometry(FbxMesh& mesh) {
    const int points = mesh.GetControlPointsCount();
    FbxLayerElementUV* uv = mesh.GetElementUV(0);
    int corner = 0;
    for (int p = 0; p < mesh.GetPolygonCount(); p++)
        for (int k = 0; k < mesh.GetPolygonSize(p); k++, corner++) {
            const int cp = mesh.GetPolygonVertex(p, k);
            if (cp >= 0 && cp < points) (void)mesh.GetControlPointAt(cp);
            FbxVector4 n;
            (void)mesh.GetPolygonVertexNormal(p, k, n);
            FbxVector2 t;
            if (uv) (void)uv->GetValue(cp, corner, p, t);
        }
    for (int d = 0; d < mesh.GetDeformerCount(); d++) {
        FbxSkin* skin = FbxCast<FbxSkin>(mesh.GetDeformer(d));
        for (int c = 0; skin && c < skin->GetClusterCount(); c++) {
            const FbxCluster* cluster = skin->GetCluster(c);
            for (int i = 0; i < cluster->GetControlPointIndicesCount(); i++)
                (void)mesh.GetControlPointAt(cluster->GetControlPointIndices()[i]);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FbxManager* manager = FbxManager::Create();
    {
        FbxReaderCollada reader(*manager, 0);
        FbxScene* scene = FbxScene::Create(manager, "fuzz");
        if (reader.FileOpenMemory(data, size) && reader.Read(scene))
            for (int i = 0; i < scene->GetNodeCount(); i++) {
                FbxNode* node = scene->GetNode(i);
                (void)node->EvaluateGlobalTransform();
                if (FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute())) WalkGeometry(*mesh);
            }
        reader.FileClose();
    }
    manager->Destroy();
    return 0;
}
