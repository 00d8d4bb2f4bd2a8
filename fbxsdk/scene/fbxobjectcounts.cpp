// The typed source counts of an object and its node test: kept out of the
// core object code, which knows none of the classes counted.
#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

namespace {

int CountOf(const FbxObject& object, const FbxClassId& id) {
    return object.GetSrcObjectCount(FbxCriteria::ObjectType(id));
}

}  // namespace

int FbxObject::GetAnimCurveCount() const { return CountOf(*this, FbxAnimCurve::ClassId); }
int FbxObject::GetAnimCurveNodeCount() const { return CountOf(*this, FbxAnimCurveNode::ClassId); }
int FbxObject::GetAudioCount() const { return CountOf(*this, FbxAudio::ClassId); }
int FbxObject::GetBlendShapeCount() const { return CountOf(*this, FbxBlendShape::ClassId); }
int FbxObject::GetCacheCount() const { return CountOf(*this, FbxCache::ClassId); }
int FbxObject::GetCachedEffectCount() const { return CountOf(*this, FbxCachedEffect::ClassId); }
int FbxObject::GetConstraintCount() const { return CountOf(*this, FbxConstraint::ClassId); }
int FbxObject::GetLightCount() const { return CountOf(*this, FbxLight::ClassId); }
int FbxObject::GetLineCount() const { return CountOf(*this, FbxLine::ClassId); }
int FbxObject::GetMarkerCount() const { return CountOf(*this, FbxMarker::ClassId); }
int FbxObject::GetProceduralTextureCount() const { return CountOf(*this, FbxProceduralTexture::ClassId); }

bool FbxObject::IsNode() const { return GetClassId().Is(FbxNode::ClassId); }

}  // namespace fbxsdk
