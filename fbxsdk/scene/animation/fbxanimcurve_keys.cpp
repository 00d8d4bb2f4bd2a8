// The key operations of animation curves that go beyond forwarding to the
// key store, and the store's value scaling and tangent multiplication.
#include "fbxsdk/scene/animation/fbxanimcurve.h"

#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

namespace {
bool IsUserOrBreak(uint32_t flags) {
    const uint32_t mode = flags & KFCurveFlag::TangentModeMask;
    return mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantBreak;
}
bool IsCubic(uint32_t flags) { return (flags & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic; }
}  // namespace

namespace {
bool Scaled(const KFCurve& c, int i, bool selected_only) {
    return !selected_only || (c.KeyGetFlags(i) & KFCurveFlag::SelectPoint);
}
}  // namespace

bool KFCurve::KeyScaleValue(bool selected_only, float factor) {
    if (IsLocked()) return false;
    KeyModifyBegin();
    CandidateClear();
    if (!selected_only) SetValue(GetValue() * factor);
    for (int i = 0; i < KeyGetCount(); i++) {
        if (!Scaled(*this, i, selected_only)) continue;
        const float v = KeyGetValue(i);
        if (v * factor != v) KeySetValue(i, v * factor);
    }
    KeyModifyEnd();
    return true;
}

bool KFCurve::KeyScaleValueAndTangent(bool selected_only, float factor) {
    if (IsLocked()) return false;
    KeyModifyBegin();
    KeyScaleValue(selected_only, factor);
    for (int i = 0; i < KeyGetCount(); i++)
        if (Scaled(*this, i, selected_only)) MultiplyTangents(i, factor);
    KeyModifyEnd();
    return true;
}

void KFCurve::MultiplyTangents(int i, float factor) {
    if (factor == 1.0f || i < 0 || i >= KeyGetCount()) return;
    const uint32_t flags = KeyGetFlags(i);
    if (!IsCubic(flags)) return;
    const bool user = IsUserOrBreak(flags);
    const uint32_t mode = flags & KFCurveFlag::TangentModeMask;
    if (!user && mode != KFCurveFlag::TangeantAuto && mode != KFCurveFlag::TangeantAutoBreak) return;
    const bool next_user = i + 1 < KeyGetCount() && IsUserOrBreak(KeyGetFlags(i + 1));
    const KFCurveKeyAttr* a = KeyGetAttr(i);
    if (user) KeySetDataFloat(i, 0, a->mData[0] * factor);
    if (user || next_user) KeySetDataFloat(i, 1, KeyGetAttr(i)->mData[1] * factor);
}

void KFCurve::KeySetBreak(int i, bool on) {
    if (i < 0 || i >= KeyGetCount()) return;
    const uint32_t flags = KeyGetFlags(i);
    if (((flags & KFCurveFlag::GenericBreak) != 0) == on) return;
    KeyAttrSeparateCheck(i);
    KFCurveKeyAttr a = *KeyGetAttr(i);
    a.mFlags = on ? (flags | KFCurveFlag::GenericBreak) : (flags & ~KFCurveFlag::GenericBreak);
    KeyAttrSet(i, a);
}

#define KF_OR(fallback)         \
    KFCurve* kf = GetKFCurve(); \
    if (!kf) return fallback;

int FbxAnimCurve::AddKeyAt(FbxTime time, int* last_index) {
    KF_OR(0);
    KFCurveKeyDesc d;
    d.Set(time, 0, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    return kf->KeyAdd(time, d, last_index);
}

int FbxAnimCurve::InsertKey(FbxTime time, int* last_index) {
    KF_OR(0);
    return kf->KeyInsert(time, last_index);
}

void FbxAnimCurve::SetKeyParameters(int index, FbxTime time, float value,
                                    FbxAnimCurveDef::EInterpolationType interpolation,
                                    FbxAnimCurveDef::ETangentMode tangent_mode, float data0, float data1,
                                    FbxAnimCurveDef::EWeightedMode weighted, float weight0, float weight1,
                                    float velocity0, float velocity1) {
    KF_OR();
    if (index < 0 || index > kf->KeyGetCount()) return;
    KFCurveKeyDesc d;
    if (index < kf->KeyGetCount()) d = kf->KeyGet(index);
    d.Set(time, value, interpolation, tangent_mode, data0, data1, weighted, weight0, weight1, velocity0, velocity1);
    if (index == kf->KeyGetCount()) {
        // Appending: the key goes after the last one.
        if (index > 0 && time < kf->KeyGetTime(index - 1)) return;
        kf->KeyAdd(time, d);
        return;
    }
    kf->KeySet(index, d);
}

void FbxAnimCurve::IncrementKeyValue(int index, float delta) {
    KF_OR();
    if (index >= 0 && index < kf->KeyGetCount()) kf->KeySetValue(index, kf->KeyGetValue(index) + delta);
}

void FbxAnimCurve::MultiplyKeyValue(int index, float factor) {
    KF_OR();
    if (index >= 0 && index < kf->KeyGetCount()) kf->KeySetValue(index, kf->KeyGetValue(index) * factor);
}

void FbxAnimCurve::MultiplyKeyTangents(int index, float factor) {
    KF_OR();
    kf->MultiplyTangents(index, factor);
}

bool FbxAnimCurve::ScaleKeyValues(float factor) {
    KF_OR(false);
    return kf->KeyScaleValue(factor);
}

bool FbxAnimCurve::ScaleKeyValuesAndTangents(float factor) {
    KF_OR(false);
    return kf->KeyScaleValueAndTangent(factor);
}

bool FbxAnimCurve::GetKeyBreak(int index) const {
    KF_OR(false);
    return index >= 0 && index < kf->KeyGetCount() && (kf->KeyGetFlags(index) & KFCurveFlag::GenericBreak) != 0;
}

void FbxAnimCurve::SetKeyBreak(int index, bool on) {
    KF_OR();
    kf->KeySetBreak(index, on);
}

float FbxAnimCurve::GetKeyLeftTangentVelocity(int index) const {
    KF_OR(0.0f);
    return (float)kf->KeyGetLeftVelocity(index);
}

float FbxAnimCurve::GetKeyRightTangentVelocity(int index) const {
    KF_OR(0.0f);
    return (float)kf->KeyGetRightVelocity(index);
}

void FbxAnimCurve::ReserveKeys(int count) {
    KF_OR();
    if (count > kf->KeyGetCount()) kf->KeyGrow(count, false);
}

int FbxAnimCurve::AddKey(FbxTime time, const FbxAnimCurveKey& key, int* last_index) {
    KF_OR(0);
    return kf->KeyAdd(time, key.GetRecord(), last_index);
}

bool FbxAnimCurve::SetKey(int index, const FbxAnimCurveKey& key) {
    KF_OR(false);
    if (index < 0 || index > kf->KeyGetCount()) return false;
    if (index == kf->KeyGetCount()) {
        if (index > 0 && !(kf->KeyGetTime(index - 1) < key.GetTime())) return false;
        kf->KeyAdd(key.GetTime(), key.GetRecord());
        return true;
    }
    return kf->KeySet(index, key.GetRecord());
}

FbxAnimCurveKey FbxAnimCurve::GetKey(int index) const {
    FbxAnimCurveKey key;
    KF_OR(key);
    if (index >= 0 && index < kf->KeyGetCount()) key.GetRecord() = kf->KeyGet(index);
    return key;
}

namespace {
// The interface's tangent description and the key store's hold the same
// sides in their own precision.
template <class To, class From> To TangentSide(const From& t) {
    To out;
    out.mDerivative = (decltype(out.mDerivative))t.mDerivative;
    out.mWeight = (decltype(out.mWeight))t.mWeight;
    out.mVelocity = (decltype(out.mVelocity))t.mVelocity;
    out.mAuto = (decltype(out.mAuto))t.mAuto;
    out.mWeighted = t.mWeighted;
    out.mHasVelocity = t.mHasVelocity;
    return out;
}
}  // namespace

KFCurveTangentInfo FbxAnimCurve::GetKeyLeftTangentInfo(int index) const {
    KF_OR(KFCurveTangentInfo());
    if (index < 0 || index >= kf->KeyGetCount()) return KFCurveTangentInfo();
    return TangentSide<KFCurveTangentInfo>(kf->KeyGetLeftTangent(index));
}

KFCurveTangentInfo FbxAnimCurve::GetKeyRightTangentInfo(int index) const {
    KF_OR(KFCurveTangentInfo());
    if (index < 0 || index >= kf->KeyGetCount()) return KFCurveTangentInfo();
    return TangentSide<KFCurveTangentInfo>(kf->KeyGetRightTangent(index));
}

void FbxAnimCurve::SetKeyLeftTangentInfo(int index, const KFCurveTangentInfo& info, bool force_derivative) {
    KF_OR();
    kf->KeySetLeftTangent(index, TangentSide<KFCurveTangent>(info), force_derivative);
}

void FbxAnimCurve::SetKeyRightTangentInfo(int index, const KFCurveTangentInfo& info, bool force_derivative) {
    KF_OR();
    kf->KeySetRightTangent(index, TangentSide<KFCurveTangent>(info), force_derivative);
}

float FbxAnimCurve::GetKeyLeftAuto(int index, bool apply_clamp) const {
    KF_OR(0.0f);
    return kf->KeyGetLeftAuto(index, apply_clamp);
}

float FbxAnimCurve::GetKeyRightAuto(int index, bool apply_clamp) const {
    KF_OR(0.0f);
    return kf->KeyGetRightAuto(index, apply_clamp);
}

float FbxAnimCurve::GetValue(int destination) const {
    KF_OR(0.0f);
    if (destination >= 0 && destination < RootProperty.GetDstPropertyCount()) {
        FbxProperty p = RootProperty.GetDstProperty(destination);
        if (p.IsValid()) return (float)p.Get<double>();
    }
    return kf->GetValue();
}

void FbxAnimCurve::SetValue(float value, int destination) {
    KF_OR();
    if (destination >= 0 && destination < RootProperty.GetDstPropertyCount()) {
        FbxProperty p = RootProperty.GetDstProperty(destination);
        if (p.IsValid()) {
            p.Set((double)value);
            return;
        }
    }
    kf->SetValue(value);
}

bool FbxAnimCurve::Store(FbxIOBinaryWriter& writer, bool legacy) {
    KF_OR(false);
    SyncExtrapolation();
    // Files before version 8000 count time in the older ticks.
    return kf->FbxStore(writer, false, false, legacy ? 4007 : 4009, writer.GetVersion() < 8000);
}

bool FbxAnimCurve::Retrieve(FbxIO& io) {
    KF_OR(false);
    const bool ok = kf->FbxRetrieveDefault(io, false, false);
    // The settings read with the keys become the curve's own.
    TakeSettingsOf(*kf);
    return ok;
}

void FbxAnimCurve::TakeKeys(const KFCurve& store) {
    KF_OR();
    if (&store != kf) kf->CopyFrom(store);
    TakeSettingsOf(store);
}

void FbxAnimCurve::TakeSettingsOf(const KFCurve& store) {
    // Read first: each setter writes the curve's settings into its store.
    const int pre = store.GetPreExtrapolation(), post = store.GetPostExtrapolation();
    const uint32_t pre_count = store.GetPreExtrapolationCount(), post_count = store.GetPostExtrapolationCount();
    SetPreExtrapolation((FbxAnimCurveDef::EExtrapolationType)pre);
    SetPreExtrapolationCount(pre_count);
    SetPostExtrapolation((FbxAnimCurveDef::EExtrapolationType)post);
    SetPostExtrapolationCount(post_count);
}

#undef KF_OR

}  // namespace fbxsdk
