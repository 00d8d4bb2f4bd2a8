#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/fbxtakeinfo.h"

#include <cstring>

namespace fbxsdk {

bool FbxAnimCurveFilterTimeShiftAndScale::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    if (status) status->Clear();
    const bool scaled = scale_ > 0.0 && scale_ != 1.0;
    if (!scaled && shift_.Get() == 0) {
        if (status) status->SetCode(FbxStatus::eFailure, "No key were changed by filter");
        return false;
    }
    if (!curve || curve->KeyGetCount() == 0) {
        if (status) status->SetCode(FbxStatus::eFailure, "No key to be filtered");
        return false;
    }
    curve->KeyModifyBegin();
    for (int i = 0; i < curve->KeyGetCount(); i++) {
        FbxTime t = curve->KeyGetTime(i) + shift_;
        if (scaled) t.SetSecondDouble(t.GetSecondDouble() * scale_);
        curve->KeySetTime(i, t);
    }
    curve->KeyModifyEnd();
    return true;
}

void FbxAnimCurveFilterTimeShiftAndScale::Reset() {
    shift_ = FbxTime(0);
    scale_ = 1.0;
}

namespace {
// The span of the keys of the stack's curves; false without keys.
bool StackKeySpan(FbxAnimStack& stack, FbxTime& start) {
    FbxArray<FbxAnimCurve*> curves;
    FbxGetStackAnimCurves(&stack, curves);
    bool any = false;
    for (FbxAnimCurve* c : curves) {
        if (!c || c->KeyGetCount() == 0) continue;
        const FbxTime first = c->KeyGetTime(0);
        if (!any || first < start) start = first;
        any = true;
    }
    return any;
}
}  // namespace

FbxTime FbxApplyTakeImportOffset(FbxScene& scene, FbxAnimStack& stack, const FbxTakeInfo& take) {
    FbxTime shift = take.mImportOffset;
    if (take.mImportOffsetType != FbxTakeInfo::eRelative) {
        FbxTime start;
        // Without keys there is nothing to start anywhere.
        shift = StackKeySpan(stack, start) ? take.mImportOffset - start : FbxTime(0);
    }
    if (shift.Get() != 0) {
        // Every curve of the take moves: nodes', textures' and materials'.
        FbxAnimCurveFilterTimeShiftAndScale filter;
        filter.SetShift(shift);
        FbxArray<FbxAnimCurve*> curves;
        FbxGetStackAnimCurves(&stack, curves);
        for (FbxAnimCurve* curve : curves)
            if (curve && curve->KeyGetCount() > 0) filter.ApplyToCurve(curve);
        const FbxTimeSpan local = stack.GetLocalTimeSpan();
        stack.SetLocalTimeSpan(FbxTimeSpan(local.GetStart() + shift, local.GetStop() + shift));
    }
    if (FbxTakeInfo* recorded = scene.GetTakeInfo(FbxString(stack.GetName()))) {
        recorded->mImportOffset = take.mImportOffset;
        recorded->mImportOffsetType = take.mImportOffsetType;
        recorded->mLocalTimeSpan = stack.GetLocalTimeSpan();
    }
    return shift;
}

const FbxTakeInfo* FbxFindTakeInfo(const FbxArray<FbxTakeInfo*>* takes, const char* name) {
    if (!takes || !name) return nullptr;
    for (int i = 0; i < takes->GetCount(); i++) {
        const FbxTakeInfo* t = takes->GetAt(i);
        if (t && std::strcmp(t->mName.Buffer(), name) == 0) return t;
    }
    return nullptr;
}

}  // namespace fbxsdk
