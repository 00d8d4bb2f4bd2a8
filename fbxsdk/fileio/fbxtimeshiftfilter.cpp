#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

#include "fbxsdk/scene/animation/fbxanimcurve.h"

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

}  // namespace fbxsdk
