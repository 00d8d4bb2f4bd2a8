#include "fbxsdk/scene/fbxopticalreference.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxOpticalReference)

FbxOpticalReference* FbxNode::GetOpticalReference() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eOpticalReference ? FbxCast<FbxOpticalReference>(a)
                                                                             : nullptr;
}

void FbxRegisterOpticalReferenceClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxOpticalReference>("FbxOpticalReference", "NodeAttribute", "Optical");
}

}  // namespace fbxsdk
