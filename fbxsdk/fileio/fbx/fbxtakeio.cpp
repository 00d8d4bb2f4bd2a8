#include "fbxsdk/fileio/fbx/fbxtakeio.h"

#include <algorithm>
#include <cstdint>

#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

namespace fbxsdk {

namespace {

FbxAnimStack* StackNamed(FbxScene& scene, const FbxString& name) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimStack>(); i++)
        if (name == scene.GetSrcObject<FbxAnimStack>(i)->GetName()) return scene.GetSrcObject<FbxAnimStack>(i);
    return nullptr;
}

bool Unset(const FbxTimeSpan& span) { return span.GetStart().Get() == 0 && span.GetStop().Get() == 0; }

}  // namespace

FbxTakeInfo* FbxFindListedTake(FbxTakeInfoList& list, const char* name) {
    for (FbxTakeInfo* take : list.Takes())
        if (take && take->mName == name) return take;
    return nullptr;
}

bool FbxApplyTakeImportOffset(FbxScene& scene, const FbxTakeInfo& take) {
    FbxAnimStack* stack = StackNamed(scene, take.mName);
    if (!stack) return true;
    FbxTime shift = take.mImportOffset;
    if (take.mImportOffsetType != FbxTakeInfo::eRelative) {
        int64_t start = INT64_MAX;
        for (int l = 0; l < stack->GetLayerCount(); l++) {
            FbxAnimLayer* layer = stack->GetLayer(l);
            for (int n = 0; n < layer->GetSrcObjectCount<FbxAnimCurveNode>(); n++) {
                // The interval widens the span it is given.
                FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
                if (layer->GetSrcObject<FbxAnimCurveNode>(n)->GetAnimationInterval(span))
                    start = std::min(start, span.GetStart().Get());
            }
        }
        // Without keys the animation starts at 0.
        shift = FbxTime(take.mImportOffset.Get() - (start == INT64_MAX ? 0 : start));
    }
    if (shift.Get() == 0) return true;
    FbxAnimCurveFilterTimeShiftAndScale filter;
    filter.SetShift(shift);
    FbxArray<FbxAnimCurve*> curves;
    FbxGetStackAnimCurves(stack, curves);
    for (FbxAnimCurve* curve : curves)
        if (curve && curve->KeyGetCount() > 0) filter.ApplyToCurve(curve);
    const FbxTimeSpan local = stack->GetLocalTimeSpan();
    stack->SetLocalTimeSpan(
        FbxTimeSpan(FbxTime(local.GetStart().Get() + shift.Get()), FbxTime(local.GetStop().Get() + shift.Get())));
    if (FbxTakeInfo* kept = scene.GetTakeInfo(take.mName)) kept->mLocalTimeSpan = stack->GetLocalTimeSpan();
    return true;
}

void FbxRecordReadTake(FbxScene& scene, const FbxAnimStack& stack, const FbxTakeInfo* listed) {
    FbxTakeInfo take;
    if (listed) take = *listed;
    take.mName = stack.GetName();
    if (take.mImportName.IsEmpty()) take.mImportName = take.mName;
    if (!listed) {
        take.mDescription = stack.Description.Get();
        take.mLocalTimeSpan = stack.GetLocalTimeSpan();
        take.mReferenceTimeSpan = stack.GetReferenceTimeSpan();
    }
    take.mSelect = true;
    scene.SetTakeInfo(take);
}

FbxTakeInfo* FbxTakeInfoToWrite(FbxScene& scene, const FbxAnimStack& stack) {
    if (FbxTakeInfo* take = scene.GetTakeInfo(stack.GetName())) return take->mSelect ? take : nullptr;
    FbxRecordTakeInfo(scene, stack);
    return scene.GetTakeInfo(stack.GetName());
}

void FbxTakeSpansToWrite(FbxTakeInfo& take, const FbxTimeSpan& fallback, FbxTimeSpan& local, FbxTimeSpan& reference) {
    if (Unset(take.mLocalTimeSpan)) take.mLocalTimeSpan = fallback;
    if (Unset(take.mReferenceTimeSpan)) take.mReferenceTimeSpan = fallback;
    local = take.mLocalTimeSpan;
    reference = take.mReferenceTimeSpan;
}

}  // namespace fbxsdk
