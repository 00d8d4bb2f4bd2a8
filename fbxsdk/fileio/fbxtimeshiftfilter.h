#pragma once
// The key filter the FBX readers move a take's keys with: every key time
// gets a shift added and is then multiplied by a scale.
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"

namespace fbxsdk {

class FbxAnimCurveFilterTimeShiftAndScale : public FbxAnimCurveFilter {
public:
    FbxAnimCurveFilterTimeShiftAndScale() = default;
    const char* GetName() const override { return "TimeShiftAndScaleFilter"; }
    // False with status code 1 when nothing would move ("No key were changed
    // by filter": no shift, and a scale of 1 or not above 0) or the curve has
    // no keys ("No key to be filtered"); the curve is then unchanged.
    bool ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status = nullptr) override;
    // Shift 0 and scale 1; the time span is kept.
    void Reset() override;

    FbxTime GetShift() const { return shift_; }
    void SetShift(FbxTime shift) { shift_ = shift; }
    // A scale of 0 or below is ignored.
    double GetScale() const { return scale_; }
    void SetScale(double scale) { scale_ = scale; }

private:
    FbxTime shift_ = FbxTime(0);
    double scale_ = 1.0;
};

class FbxAnimStack;
class FbxScene;
class FbxTakeInfo;

// Moves the animation of a take just read by the import offset the caller
// gave the take (the reader's take info): with eRelative by the offset
// itself, else so that the stack's animation starts at the offset. The
// curves of every node of the scene in the stack are shifted through the
// time-shift filter, the stack's local span moves along, and the scene's
// take info of the stack records the offset and the moved span. Answers
// the shift applied (0 when nothing moved).
FbxTime FbxApplyTakeImportOffset(FbxScene& scene, FbxAnimStack& stack, const FbxTakeInfo& take);

// The reader's take info of a take name (the first one that carries it),
// or null; null list gives null.
const FbxTakeInfo* FbxFindTakeInfo(const FbxArray<FbxTakeInfo*>* takes, const char* name);

}  // namespace fbxsdk
