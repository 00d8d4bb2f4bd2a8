// The layer container's views of the materials and textures its node holds.
#include <cstring>

#include "fbxsdk/scene/fbxlayer.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

namespace fbxsdk {

int FbxLayerContainer::GetLayerCountOfType(FbxLayerElement::EType type, bool uv_set) const {
    int n = 0;
    for (int i = 0; i < GetLayerCount(); i++) {
        FbxLayer* l = GetLayer(i);
        if (uv_set ? l->GetUVs(type) != nullptr : l->GetLayerElementOfType(type, false) != nullptr) n++;
    }
    return n;
}

int FbxLayerContainer::GetNodeMaterialCount(FbxNode* node) const {
    if (!node) node = GetNode(0);
    return node ? node->GetSrcObjectCount<FbxSurfaceMaterial>() : 0;
}

FbxObject* FbxLayerContainer::GetNodeMaterial(int index, FbxNode* node) const {
    if (!node) node = GetNode(0);
    return node ? node->GetSrcObject<FbxSurfaceMaterial>(index) : nullptr;
}

int FbxLayerContainer::GetNodeMaterialIndex(const char* name, FbxNode* node) const {
    if (!node) node = GetNode(0);
    if (!node || !name) return -1;
    for (int i = 0; i < node->GetSrcObjectCount<FbxSurfaceMaterial>(); i++)
        if (std::strcmp(node->GetSrcObject<FbxSurfaceMaterial>(i)->GetName(), name) == 0) return i;
    return -1;
}

FbxObject* FbxLayerContainer::GetLayerTexture(int index, int layer, FbxLayerElement::EType type) const {
    FbxLayer* l = GetLayer(layer);
    FbxLayerElementTexture* t = l ? l->GetTextures(type) : nullptr;
    if (!t) return nullptr;
    if (t->GetReferenceMode() == FbxLayerElement::eIndex) {
        FbxNode* node = GetNode(0);
        return node ? node->GetSrcObject<FbxTexture>(index) : nullptr;
    }
    return index >= 0 && index < t->GetDirectArray().GetCount() ? t->GetDirectArray().GetAt(index) : nullptr;
}

int FbxLayerContainer::GetLayerTextureCount(int layer, FbxLayerElement::EType type) const {
    FbxLayer* l = GetLayer(layer);
    FbxLayerElementTexture* t = l ? l->GetTextures(type) : nullptr;
    if (!t) return 0;
    if (t->GetReferenceMode() != FbxLayerElement::eIndex) return t->GetDirectArray().GetCount();
    FbxNode* node = GetNode(0);
    if (!node) return 0;
    FbxArray<int> distinct;
    for (int i = 0; i < t->GetIndexArray().GetCount(); i++) distinct.AddUnique(t->GetIndexArray().GetAt(i));
    return std::min(distinct.GetCount(), node->GetSrcObjectCount<FbxTexture>());
}

int FbxLayerContainer::GetLayerTextureIndex(const char* name, int layer, FbxLayerElement::EType type) const {
    FbxLayer* l = GetLayer(layer);
    FbxLayerElementTexture* t = l ? l->GetTextures(type) : nullptr;
    if (!t || !name) return -1;
    for (int i = 0; i < t->GetDirectArray().GetCount(); i++) {
        FbxObject* o = t->GetDirectArray().GetAt(i);
        if (o && std::strcmp(o->GetName(), name) == 0) return i;
    }
    return -1;
}

void FbxLayerContainer::SetDocument(FbxDocument* document) {
    FbxDocument* current = GetDocument();
    if (document == current || (document && current)) return;
    if (!document) {
        FbxNodeAttribute::SetDocument(nullptr);
        return;
    }
    // The textures every texture channel refers to go first; index mode
    // still lists them in the direct array.
    for (int l = 0; l < GetLayerCount(); l++)
        for (int t = FbxLayerElement::eTextureDiffuse; t <= FbxLayerElement::eTextureDisplacementVector; t++) {
            FbxLayerElementTexture* e = GetLayer(l)->GetTextures((FbxLayerElement::EType)t);
            if (!e) continue;
            const FbxLayerElement::EReferenceMode mode = e->GetReferenceMode();
            const bool listed = mode == FbxLayerElement::eDirect || mode == FbxLayerElement::eIndex ||
                                mode == FbxLayerElement::eIndexToDirect;
            for (int i = 0; listed && i < e->GetDirectArray().GetCount(); i++)
                if (FbxObject* texture = e->GetDirectArray().GetAt(i)) texture->SetDocument(document);
        }
    FbxNodeAttribute::SetDocument(document);
}

bool FbxLayerContainer::ConnectNotify(const FbxConnectEvent& event) {
    if (!FbxNodeAttribute::ConnectNotify(event)) return false;
    if (event.GetType() != FbxConnectEvent::eConnected || event.GetSrcObject() != this ||
        !(event.GetSrc() == RootProperty))
        return true;
    FbxObject* other = event.GetDstObject();
    if (!other || !(event.GetDst() == other->RootProperty)) return true;
    if (FbxCast<FbxNode>(other) && event.GetDirection() == FbxConnectEvent::eDestination) {
        // The material elements are attached afresh for the node that just
        // took the container as its source, ending owned by the container.
        for (int i = 0; i < GetLayerCountOfType(FbxLayerElement::eMaterial); i++) {
            FbxLayerElementMaterial* m = GetLayerOfType(i, FbxLayerElement::eMaterial)->GetMaterials();
            m->SetOwner(nullptr, 0);
            const bool empty = m->GetDirectArray().GetCount() == 0;
            m->SetOwner(this, GetDstObjectCount<FbxNode>() - 1);
            if (empty) {
                m->SetOwner(nullptr, 0);
                m->GetDirectArray().Clear();
            }
            m->SetOwner(this, 0);
        }
    }
    return true;
}

}  // namespace fbxsdk
