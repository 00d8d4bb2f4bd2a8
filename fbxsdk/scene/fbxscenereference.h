#pragma once
// Objects that describe rather than place: per-object metadata (user
// properties only), environments, and references from a scene to another
// scene file with their load, lock and proxy state.
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxObjectMetaData : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxObjectMetaData, FbxObject)
};

class FbxEnvironment : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxEnvironment, FbxObject)
};

class FbxSceneReference : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxSceneReference, FbxObject)
public:
    void ConstructProperties(bool force_set) override;

    FbxPropertyString ReferenceFilePath, ReferenceNameSpace, ReferenceNodeName;
    FbxPropertyInt ReferenceDepth;
    FbxPropertyBool IsLoaded, IsLocked, IsOriginalProxy, IsActiveProxy;
    FbxPropertyString ProxyManagerName, ProxyTag;
};

void FbxRegisterSceneReferenceClasses(FbxManager& manager);

}  // namespace fbxsdk
