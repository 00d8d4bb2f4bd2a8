// The conversion of indexed material elements after a file was read: older
// files keep per-polygon material indices into the node's material list;
// afterwards each element holds its own list of the materials it uses.
#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

void FbxScene::ConvertMaterialElementsToIndexToDirect() {
    const int geometries = GetSrcObjectCount<FbxGeometry>();
    for (int g = 0; g < geometries; g++) {
        FbxGeometry* geometry = GetSrcObject<FbxGeometry>(g);
        FbxNode* node = geometry ? geometry->GetNode(0) : nullptr;
        if (!node) continue;
        const int layers = geometry->GetLayerCountOfType(FbxLayerElement::eMaterial);
        for (int l = 0; l < layers; l++) {
            FbxLayer* layer = geometry->GetLayerOfType(l, FbxLayerElement::eMaterial);
            FbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
            if (!element || element->GetReferenceMode() != FbxLayerElement::eIndex) continue;
            element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            auto& indices = element->GetIndexArray();
            auto& direct = element->GetDirectArray();
            const int count = indices.GetCount();
            for (int j = 0; j < count; j++) {
                const int k = indices.GetAt(j);
                FbxObject* material = nullptr;
                if (k >= 0 && k < node->GetSrcObjectCount<FbxSurfaceMaterial>())
                    material = node->GetSrcObject<FbxSurfaceMaterial>(k);
                int index = -1;
                if (material) {
                    index = direct.Find(material);
                    if (index < 0) index = direct.Add(material);
                }
                indices.SetAt(j, index);
            }
        }
    }
}

namespace {
using E = FbxLayerElement;

FbxGeometry* GeometryOf(FbxNode* node) { return node ? FbxCast<FbxGeometry>(node->GetNodeAttribute()) : nullptr; }

// The node's index of the material, connecting it first when needed.
int NodeMaterialIndex(FbxNode* node, FbxSurfaceMaterial* material) {
    const int n = node->GetSrcObjectCount<FbxSurfaceMaterial>();
    for (int i = 0; i < n; i++)
        if (node->GetSrcObject<FbxSurfaceMaterial>(i) == material) return i;
    node->ConnectSrcObject(material);
    return node->GetSrcObjectCount<FbxSurfaceMaterial>() - 1;
}

// Calls f(node, geometry, element) for every material element of every
// node's geometry.
template <class F> void ForEachMaterialElement(FbxScene* scene, F f) {
    for (int n = 0; n < scene->GetSrcObjectCount<FbxNode>(); n++) {
        FbxNode* node = scene->GetSrcObject<FbxNode>(n);
        FbxGeometry* g = GeometryOf(node);
        for (int l = 0; g && l < g->GetLayerCount(); l++)
            if (FbxLayerElementMaterial* me = g->GetLayer(l)->GetMaterials()) f(node, g, me);
    }
}
}  // namespace

void FbxScene::ConnectMaterials() {
    ForEachMaterialElement(this, [](FbxNode* node, FbxGeometry*, FbxLayerElementMaterial* me) {
        if (me->GetDirectArray().GetCount() == 0) return;
        auto& direct = me->GetDirectArray();
        auto node_index = [&](int i) {
            auto* m = i >= 0 && i < direct.GetCount() ? FbxCast<FbxSurfaceMaterial>(direct.GetAt(i)) : nullptr;
            return m ? NodeMaterialIndex(node, m) : -1;
        };
        auto& ix = me->GetIndexArray();
        if (me->GetReferenceMode() == E::eDirect) {
            const int count = me->GetMappingMode() == E::eAllSame ? 1 : direct.GetCount();
            ix.Clear();
            for (int i = 0; i < count; i++) ix.Add(node_index(i));
            me->SetReferenceMode(E::eIndexToDirect);
        } else if (me->GetReferenceMode() == E::eIndexToDirect) {
            for (int i = 0; i < ix.GetCount(); i++) ix.SetAt(i, node_index(ix.GetAt(i)));
        }
        direct.Clear();
    });
}

void FbxScene::BuildMaterialElementDirectArrays() {
    ForEachMaterialElement(this, [](FbxNode* node, FbxGeometry* g, FbxLayerElementMaterial* me) {
        // An instanced geometry lists the materials of its first node.
        if (g->GetNode(0) != node) return;
        auto& direct = me->GetDirectArray();
        direct.Clear();
        for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
            direct.Add(node->GetSrcObject<FbxSurfaceMaterial>(i));
    });
}

}  // namespace fbxsdk
