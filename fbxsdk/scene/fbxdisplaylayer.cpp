#include "fbxsdk/scene/fbxdisplaylayer.h"

#include <cstring>

#include "fbxsdk/scene/shading/fbxbindingtable.h"

namespace fbxsdk {

void FbxRegisterDisplayLayerClass(FbxManager& manager) {
    if (manager.FindClass("FbxDisplayLayer").IsValid()) return;
    manager.RegisterFbxClass<FbxDisplayLayer>("FbxDisplayLayer", "CollectionExclusive", "DisplayLayer");
}

namespace {
constexpr const char* kLookAt = "LookAtProperty";
}

void FbxNodeSetTarget(FbxNode* node, FbxNode* target) {
    if (!node) return;
    FbxProperty p = node->FindProperty(kLookAt);
    if (!p.IsValid()) {
        if (!target) return;
        p = FbxProperty::Create(node, FbxReferenceDT(), kLookAt);
    }
    p.DisconnectAllSrcObject();
    if (target) p.ConnectSrcObject(target);
}

FbxNode* FbxNodeGetTarget(const FbxNode* node) {
    if (!node) return nullptr;
    const FbxProperty p = node->FindProperty(kLookAt);
    return p.IsValid() ? FbxCast<FbxNode>(p.GetSrcObject(0)) : nullptr;
}

void FbxNodeSetPostTargetRotation(FbxNode* node, const FbxVector4& rotation) {
    if (!node) return;
    FbxProperty p = node->FindProperty("PostTargetRotation");
    if (!p.IsValid()) p = FbxProperty::Create(node, FbxDouble3DT(), "PostTargetRotation");
    p.Set(FbxDouble3(rotation[0], rotation[1], rotation[2]));
}

FbxVector4 FbxNodeGetPostTargetRotation(const FbxNode* node) {
    const FbxProperty p = node ? node->FindProperty("PostTargetRotation") : FbxProperty();
    if (!p.IsValid()) return FbxVector4(0, 0, 0);
    const FbxDouble3 v = p.Get<FbxDouble3>();
    return FbxVector4(v[0], v[1], v[2]);
}

void FbxSetDefaultImplementation(FbxObject* material, FbxImplementation* implementation) {
    if (!material) return;
    while (FbxImplementation* old = FbxGetDefaultImplementation(material)) material->DisconnectSrcObject(old);
    if (implementation) material->ConnectSrcObject(implementation);
}

FbxImplementation* FbxGetDefaultImplementation(const FbxObject* material) {
    return material ? material->GetSrcObject<FbxImplementation>(0) : nullptr;
}

}  // namespace fbxsdk
