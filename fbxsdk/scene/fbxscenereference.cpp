#include "fbxsdk/scene/fbxscenereference.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxObjectMetaData)
FBXSDK_OBJECT_IMPLEMENT(FbxEnvironment)
FBXSDK_OBJECT_IMPLEMENT(FbxSceneReference)

void FbxSceneReference::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxString empty;
    ReferenceFilePath = FbxDeclareProperty(this, "KString", "ReferenceFilePath", empty, force);
    ReferenceNameSpace = FbxDeclareProperty(this, "KString", "ReferenceNameSpace", empty, force);
    ReferenceNodeName = FbxDeclareProperty(this, "KString", "ReferenceNodeName", empty, force);
    ReferenceDepth = FbxDeclareProperty(this, "Integer", "ReferenceDepth", 0, force);
    IsLoaded = FbxDeclareProperty(this, "Bool", "IsLoaded", false, force);
    IsLocked = FbxDeclareProperty(this, "Bool", "IsLocked", false, force);
    IsOriginalProxy = FbxDeclareProperty(this, "Bool", "IsOriginalProxy", false, force);
    IsActiveProxy = FbxDeclareProperty(this, "Bool", "IsActiveProxy", false, force);
    ProxyManagerName = FbxDeclareProperty(this, "KString", "ProxyManagerName", empty, force);
    ProxyTag = FbxDeclareProperty(this, "KString", "ProxyTag", empty, force);
}

void FbxRegisterSceneReferenceClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxObjectMetaData>("FbxObjectMetaData", "ObjectMetaData", "ObjectMetaData");
    FbxObjectMetaData::ClassId.SetObjectTypePrefix("ObjectMetaData::");
    m.RegisterFbxClass<FbxEnvironment>("FbxEnvironment", "KFbxEnvironment", nullptr);
    FbxEnvironment::ClassId.SetObjectTypePrefix("KFbxEnvironment::");
    m.RegisterFbxClass<FbxSceneReference>("FbxSceneReference", "SceneReference", "SceneReference");
    FbxSceneReference::ClassId.SetObjectTypePrefix("SceneReference::");
}

// The manager's list of scene references lives with their class.
bool FbxManager::AddSceneReference(FbxSceneReference* reference) {
    if (!reference) return false;
    for (const auto& r : scene_references_)
        if (r.second == reference) return false;
    scene_references_.emplace_back(reference, reference);
    return true;
}

bool FbxManager::RemoveSceneReference(FbxSceneReference* reference) {
    for (auto it = scene_references_.begin(); it != scene_references_.end(); ++it)
        if (it->second == reference) {
            scene_references_.erase(it);
            return true;
        }
    return false;
}

}  // namespace fbxsdk
