#include "fbxsdk/scene/animation/fbxanimcurve.h"

#include "fbxsdk/scene/fbxscene.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxAnimCurve)
FBXSDK_OBJECT_IMPLEMENT(FbxAnimCurveKFCurve)

FbxAnimCurve* FbxAnimCurve::Create(FbxScene* scene, const char* name) {
    return FbxAnimCurveKFCurve::Create(static_cast<FbxObject*>(scene), name);
}

// Every operation forwards to the key store; a curve without one answers
// the empty curve's values.
#define KF_OR(fallback)         \
    KFCurve* kf = GetKFCurve(); \
    if (!kf) return fallback;

void FbxAnimCurve::KeyModifyBegin() {
    KF_OR();
    kf->KeyModifyBegin();
}
void FbxAnimCurve::KeyModifyEnd() {
    KF_OR();
    kf->KeyModifyEnd();
}
void FbxAnimCurve::KeyClear() {
    KF_OR();
    kf->KeyClear();
}
int FbxAnimCurve::KeyGetCount() const {
    KF_OR(0);
    return kf->KeyGetCount();
}
int FbxAnimCurve::KeyAdd(FbxTime time, int* last_index) {
    KF_OR(-1);
    return kf->KeyAdd(time, last_index);
}
bool FbxAnimCurve::KeySet(int index, FbxTime time, float value, FbxAnimCurveDef::EInterpolationType interpolation,
                          FbxAnimCurveDef::ETangentMode tangent_mode, float data0, float data1,
                          FbxAnimCurveDef::EWeightedMode weighted, float weight0, float weight1, float velocity0,
                          float velocity1) {
    KF_OR(false);
    return kf->KeySet(index, time, value, interpolation, tangent_mode, data0, data1, weighted, weight0, weight1,
                      velocity0, velocity1);
}
void FbxAnimCurve::KeySetTCB(int index, FbxTime time, float value, float tension, float continuity, float bias) {
    KF_OR();
    if (index < 0 || index > kf->KeyGetCount()) return;
    // Exactly a cubic TCB key: no weights, velocities or other bits.
    KFCurveKeyDesc d;
    d.mTime = time;
    d.mValue = value;
    d.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantTCB;
    d.mData[0] = tension;
    d.mData[1] = continuity;
    KFCurveKeyAttr bias_words;
    bias_words.SetBias(bias);
    d.mWeight[0] = bias_words.mWeight[0];
    d.mWeight[1] = bias_words.mWeight[1];
    if (index == kf->KeyGetCount()) {
        if (index == 0 || kf->KeyGetTime(index - 1) < time) kf->KeyAdd(time, d);
        return;
    }
    kf->KeySet(index, d);
}
bool FbxAnimCurve::KeyRemove(int index) {
    KF_OR(false);
    return kf->KeyRemove(index);
}
bool FbxAnimCurve::KeyRemove(int first, int last) {
    KF_OR(false);
    return kf->KeyRemove(first, last);
}
double FbxAnimCurve::KeyFind(FbxTime time, int* last_index) const {
    KF_OR(-1.0);
    return kf->KeyFind(time, last_index);
}
FbxAnimCurveDef::EInterpolationType FbxAnimCurve::KeyGetInterpolation(int index) const {
    KF_OR(FbxAnimCurveDef::eInterpolationCubic);
    return (FbxAnimCurveDef::EInterpolationType)kf->KeyGetInterpolation(index);
}
void FbxAnimCurve::KeySetInterpolation(int index, FbxAnimCurveDef::EInterpolationType interpolation) {
    KF_OR();
    kf->KeySetInterpolation(index, interpolation);
}
FbxAnimCurveDef::EConstantMode FbxAnimCurve::KeyGetConstantMode(int index) const {
    KF_OR(FbxAnimCurveDef::eConstantStandard);
    if (index < 0 || index >= kf->KeyGetCount()) return FbxAnimCurveDef::eConstantStandard;
    return (FbxAnimCurveDef::EConstantMode)(kf->KeyGetFlags(index) & KFCurveFlag::ConstantNext);
}
void FbxAnimCurve::KeySetConstantMode(int index, FbxAnimCurveDef::EConstantMode mode) {
    KF_OR();
    kf->KeySetConstantMode(index, mode);
}
FbxAnimCurveDef::ETangentMode FbxAnimCurve::KeyGetTangentMode(int index, bool include_overrides) const {
    KF_OR(FbxAnimCurveDef::eTangentAuto);
    return (FbxAnimCurveDef::ETangentMode)kf->KeyGetTangentMode(index, include_overrides);
}
void FbxAnimCurve::KeySetTangentMode(int index, FbxAnimCurveDef::ETangentMode mode) {
    KF_OR();
    kf->KeySetTangentMode(index, mode);
}
float FbxAnimCurve::KeyGetValue(int index) const {
    KF_OR(0.0f);
    return kf->KeyGetValue(index);
}
void FbxAnimCurve::KeySetValue(int index, float value) {
    KF_OR();
    kf->KeySetValue(index, value);
}
void FbxAnimCurve::KeyIncValue(int index, float value) {
    KF_OR();
    if (index >= 0 && index < kf->KeyGetCount()) kf->KeySetValue(index, kf->KeyGetValue(index) + value);
}
FbxTime FbxAnimCurve::KeyGetTime(int index) const {
    KF_OR(FBXSDK_TIME_INFINITE);
    return index >= 0 && index < kf->KeyGetCount() ? kf->KeyGetTime(index) : FBXSDK_TIME_INFINITE;
}
void FbxAnimCurve::KeySetTime(int index, FbxTime time) {
    KF_OR();
    kf->KeySetTime(index, time);
}
float FbxAnimCurve::KeyGetLeftDerivative(int index) const {
    KF_OR(0.0f);
    return kf->KeyGetLeftDerivative(index);
}
void FbxAnimCurve::KeySetLeftDerivative(int index, float slope) {
    KF_OR();
    kf->KeySetLeftDerivative(index, slope);
}
float FbxAnimCurve::KeyGetRightDerivative(int index) const {
    KF_OR(0.0f);
    return kf->KeyGetRightDerivative(index);
}
void FbxAnimCurve::KeySetRightDerivative(int index, float slope) {
    KF_OR();
    kf->KeySetRightDerivative(index, slope);
}
float FbxAnimCurve::KeyGetLeftAuto(int index) const {
    KF_OR(0.0f);
    return kf->KeyGetLeftAuto(index);
}
float FbxAnimCurve::KeyGetRightAuto(int index) const {
    KF_OR(0.0f);
    return kf->KeyGetRightAuto(index);
}
void FbxAnimCurve::KeySetLeftAuto(int index, float value) {
    KF_OR();
    kf->KeySetLeftAuto(index, value);
}
void FbxAnimCurve::KeySetRightAuto(int index, float value) {
    KF_OR();
    kf->KeySetRightAuto(index, value);
}
// No key there, no weight.
double FbxAnimCurve::KeyGetLeftTangentWeight(int index) const {
    KF_OR(0.0);
    return index >= 0 && index < kf->KeyGetCount() ? kf->KeyGetLeftWeight(index) : 0.0;
}
double FbxAnimCurve::KeyGetRightTangentWeight(int index) const {
    KF_OR(0.0);
    return index >= 0 && index < kf->KeyGetCount() ? kf->KeyGetRightWeight(index) : 0.0;
}
void FbxAnimCurve::KeySetLeftTangentWeight(int index, double weight) {
    KF_OR();
    kf->KeySetLeftWeight(index, weight);
}
void FbxAnimCurve::KeySetRightTangentWeight(int index, double weight) {
    KF_OR();
    kf->KeySetRightWeight(index, weight);
}
bool FbxAnimCurve::KeyIsLeftTangentWeighted(int index) const {
    KF_OR(false);
    return kf->KeyIsLeftWeighted(index);
}
bool FbxAnimCurve::KeyIsRightTangentWeighted(int index) const {
    KF_OR(false);
    return kf->KeyIsRightWeighted(index);
}
float FbxAnimCurve::GetDefaultValue() const {
    KF_OR(0.0f);
    return kf->GetValue();
}
void FbxAnimCurve::SetDefaultValue(float value) {
    KF_OR();
    kf->SetValue(value);
}
// The settings are the curve's own; each setter refreshes the key store's
// copy.
FbxAnimCurveDef::EExtrapolationType FbxAnimCurve::GetPreExtrapolation() const {
    return (FbxAnimCurveDef::EExtrapolationType)extrapolation_.pre_type;
}
void FbxAnimCurve::SetPreExtrapolation(FbxAnimCurveDef::EExtrapolationType type) {
    extrapolation_.pre_type = type;
    SyncExtrapolation();
}
unsigned FbxAnimCurve::GetPreExtrapolationCount() const { return extrapolation_.pre_count; }
void FbxAnimCurve::SetPreExtrapolationCount(unsigned count) {
    extrapolation_.pre_count = count;
    SyncExtrapolation();
}
FbxAnimCurveDef::EExtrapolationType FbxAnimCurve::GetPostExtrapolation() const {
    return (FbxAnimCurveDef::EExtrapolationType)extrapolation_.post_type;
}
void FbxAnimCurve::SetPostExtrapolation(FbxAnimCurveDef::EExtrapolationType type) {
    extrapolation_.post_type = type;
    SyncExtrapolation();
}
unsigned FbxAnimCurve::GetPostExtrapolationCount() const { return extrapolation_.post_count; }
void FbxAnimCurve::SetPostExtrapolationCount(unsigned count) {
    extrapolation_.post_count = count;
    SyncExtrapolation();
}

void FbxAnimCurve::Sync(KFCurve* kf) const {
    if (!kf) return;
    if (kf->GetPreExtrapolation() != extrapolation_.pre_type) kf->SetPreExtrapolation(extrapolation_.pre_type);
    if (kf->GetPreExtrapolationCount() != extrapolation_.pre_count)
        kf->SetPreExtrapolationCount(extrapolation_.pre_count);
    if (kf->GetPostExtrapolation() != extrapolation_.post_type) kf->SetPostExtrapolation(extrapolation_.post_type);
    if (kf->GetPostExtrapolationCount() != extrapolation_.post_count)
        kf->SetPostExtrapolationCount(extrapolation_.post_count);
}

KFCurve* FbxAnimCurve::GetKFCurve() const {
    KFCurve* kf = KeyStore();
    Sync(kf);
    return kf;
}

float FbxAnimCurve::Evaluate(FbxTime time, int* last_index) const {
    KF_OR(0.0f);
    return kf->Evaluate(time, last_index);
}
float FbxAnimCurve::EvaluateIndex(double index) const {
    KF_OR(0.0f);
    return kf->EvaluateIndex(index);
}
float FbxAnimCurve::EvaluateLeftDerivative(FbxTime time, int* last_index) const {
    KF_OR(0.0f);
    return kf->EvaluateLeftDerivative(time, last_index);
}
float FbxAnimCurve::EvaluateRightDerivative(FbxTime time, int* last_index) const {
    KF_OR(0.0f);
    return kf->EvaluateRightDerivative(time, last_index);
}
bool FbxAnimCurve::GetTimeInterval(FbxTimeSpan& span) const {
    KF_OR(false);
    if (kf->KeyGetCount() < 2) return false;
    span.Set(kf->KeyGetSlot(0).mTime, kf->KeyGetSlot(kf->KeyGetCount() - 1).mTime);
    return true;
}
void FbxAnimCurve::CopyFrom(const FbxAnimCurve& source, bool with_keys) {
    KFCurve* src = source.GetKFCurve();
    KFCurve* kf = GetKFCurve();
    if (IsCopyCompatible(source)) {
        FbxObject::Copy(source);
        extrapolation_ = source.extrapolation_;
    }
    if (kf && src) kf->CopyFrom(*src, with_keys);
    // The store took the source's settings with its keys: the curve's own
    // go back into it.
    SyncExtrapolation();
}
#undef KF_OR

void FbxAnimCurveKFCurve::Construct(const FbxObject* from) {
    // The key store exists before the base construction copies a source.
    curve_.reset(KFCurveCreate());
    FbxAnimCurve::Construct(from);
}

void FbxAnimCurveKFCurve::Destruct(bool recursive) {
    curve_.reset();
    FbxAnimCurve::Destruct(recursive);
}

FbxObject& FbxAnimCurveKFCurve::Copy(const FbxObject& object) {
    if (IsCopyCompatible(object)) CopyFrom(static_cast<const FbxAnimCurveKFCurve&>(object), true);
    return *this;
}

void FbxAnimCurveKFCurve::SetKFCurve(KFCurve* curve) {
    if (curve != curve_.get()) curve_.reset(curve);
}

}  // namespace fbxsdk
