#pragma once
// The optical reference: the node attribute of the node under which the
// markers of an optical capture hang. It holds no data of its own.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxOpticalReference : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxOpticalReference, FbxNodeAttribute)
public:
    EType GetAttributeType() const override { return eOpticalReference; }
};

// Registers the reference with a manager (FBX type "NodeAttribute", sub-type
// "Optical").
void FbxRegisterOpticalReferenceClasses(FbxManager& manager);

}  // namespace fbxsdk
