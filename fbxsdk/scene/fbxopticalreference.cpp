#include "fbxsdk/scene/fbxopticalreference.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxOpticalReference)

void FbxRegisterOpticalReferenceClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxOpticalReference>("FbxOpticalReference", "NodeAttribute", "Optical");
}

}  // namespace fbxsdk
