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

}  // namespace fbxsdk
