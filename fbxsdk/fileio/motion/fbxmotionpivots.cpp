#include "fbxsdk/fileio/motion/fbxmotionpivots.h"

#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "fbxsdk/fileio/motion/fbxbvh.h"
#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {
bool NonZero(const FbxVector4& v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }
}  // namespace

FbxNode* FbxMotionCopiedNode(const FbxWriteSceneCopy& copy, FbxNode* original, FbxStatus& status) {
    FbxNode* node = copy.GetScene() ? copy.GetCopy(original) : nullptr;
    if (!node) status.SetCode(FbxStatus::eFailure, "Document not supported");
    return node;
}

bool FbxMotionHasOtherPivots(FbxNode* node, bool keep_base) {
    const FbxNode::EPivotSet p = FbxNode::eSourcePivot;
    EFbxRotationOrder order = eEulerXYZ;
    node->GetRotationOrder(p, order);
    // Pre- and post-rotation and the order count only where the rotation
    // space applies to the transform, not to the limits alone.
    const bool space = node->GetRotationActive() && !node->RotationSpaceForLimitOnly.Get();
    return NonZero(node->GetRotationPivot(p)) || NonZero(node->GetScalingPivot(p)) ||
           NonZero(node->GetScalingOffset(p)) || (!keep_base && NonZero(node->GetRotationOffset(p))) ||
           (space && (NonZero(node->GetPostRotation(p)) || order != eEulerXYZ ||
                      (!keep_base && NonZero(node->GetPreRotation(p)))));
}

void FbxMotionSampleLocal(FbxScene* scene, FbxNode* node, FbxAnimStack* stack, FbxTime time, bool keep_base,
                          FbxVector4& translation, FbxVector4& rotation) {
    translation = FbxMotionEvaluate(node->LclTranslation, stack, time);
    rotation = FbxMotionEvaluate(node->LclRotation, stack, time);
    if (!scene || !FbxMotionHasOtherPivots(node, keep_base)) return;
    const FbxAMatrix local = scene->GetAnimationEvaluator()->GetNodeLocalTransform(node, time);
    const FbxVector4 offset = keep_base ? node->GetRotationOffset(FbxNode::eSourcePivot) : FbxVector4(0, 0, 0);
    const FbxVector4 t = local.GetT();
    translation = FbxVector4(t[0] - offset[0], t[1] - offset[1], t[2] - offset[2], 0);
    FbxAMatrix turn, pre;
    turn.SetQ(local.GetQ());
    if (keep_base) pre.SetR(node->GetPreRotation(FbxNode::eSourcePivot));
    const FbxVector4 euler = (pre.Inverse() * turn).GetR(), animated = rotation;
    FbxRotationOrder(eEulerXYZ).ClosestEquivalent(rotation, euler, animated);
}

}  // namespace fbxsdk
