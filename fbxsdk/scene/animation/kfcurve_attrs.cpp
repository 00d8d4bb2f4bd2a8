// Key attribute items by number, weighted and velocity modes, and the
// velocities of key tangents.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {

bool IsCubic(uint32_t f) { return (f & KFCurveFlag::Cubic) != 0; }
bool IsTCB(uint32_t f) { return (f & KFCurveFlag::TangentModeMask) == KFCurveFlag::TangeantTCB; }

// Fixed-point fields are filled in float arithmetic: the smallest weight,
// 0.00010001, then stores 1.
int16_t Scaled(float v) { return (int16_t)(v * (float)KFCURVE_WEIGHT_DIVIDER); }

}  // namespace

float KFCurveKeyAttr::GetDataFloat(int item) const {
    switch (item) {
    case 0:
    case 1: return mData[item];
    case 2:
    case 3: return mWeight[item - 2] / (float)KFCURVE_WEIGHT_DIVIDER;
    case 4:
    case 5: return mVelocity[item - 4] / (float)KFCURVE_WEIGHT_DIVIDER;
    default: return 0;
    }
}

void KFCurveKeyAttr::SetDataFloat(int item, float value) {
    switch (item) {
    case 0:
    case 1: mData[item] = value; break;
    case 2:
    case 3: mWeight[item - 2] = Scaled(std::clamp(value, 0.00010001f, 0.99f)); break;
    // Velocities are not clamped: callers keep them within 3.2767.
    case 4:
    case 5: mVelocity[item - 4] = Scaled(value); break;
    default: break;
    }
}

void KFCurveKeyAttr::SetWeight(int item, float weight) {
    if (item != 2 && item != 3) return;
    const double w = std::min((double)weight, 0.99);
    const int n = std::max(1, (int)(w * KFCURVE_WEIGHT_DIVIDER));
    // A weight too small for the fixed-point field keeps the tangent's
    // reach by scaling the slope on the same side.
    if (w < 0.010001) mData[item - 2] = (float)(mData[item - 2] * (w * KFCURVE_WEIGHT_DIVIDER / n));
    mWeight[item - 2] = (int16_t)n;
}

void KFCurve::KeySetDataFloat(int i, int item, float value) {
    if (i < 0 || i >= KeyGetCount() || item < 0 || item > 5) return;
    KFCurveKeyAttr probe = *KeyGetAttr(i);
    probe.SetDataFloat(item, value);
    if (probe.SameAs(*KeyGetAttr(i))) return;
    KeyAttrSeparateCheck(i);
    Slot(i).mAttr->SetDataFloat(item, value);
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

float KFCurve::KeyGetDataFloat(int i, int item) const {
    if (i < 0 || i >= KeyGetCount()) return 0;
    return KeyGetAttr(i)->GetDataFloat(item);
}

float KFCurve::KeyGetAttrFloat(int i, int item) const {
    if (i < 0 || i >= KeyGetCount() || item < 0 || item > 2) return 0;
    const KFCurveKeyAttr& a = *KeyGetAttr(i);
    return item < 2 ? a.mData[item] : a.GetBias();
}

void KFCurve::KeySetAttrFloat(int i, int item, float value) {
    if (i < 0 || i >= KeyGetCount() || item < 0 || item > 2) return;
    const float old = KeyGetAttrFloat(i, item);
    if (std::memcmp(&old, &value, sizeof value) == 0) return;
    KeyAttrSeparateCheck(i);
    KFCurveKeyAttr& a = *Slot(i).mAttr;
    if (item < 2)
        a.mData[item] = value;
    else
        a.SetBias(value);
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

uint32_t KFCurve::KeyGetWeightMode(int i) const {
    if (i < 0 || i >= KeyGetCount()) return 0;
    return KeyGetFlags(i) & KFCurveFlag::WeightedMask;
}

uint32_t KFCurve::KeyGetVelocityMode(int i) const {
    if (i < 0 || i >= KeyGetCount()) return 0;
    return KeyGetFlags(i) & KFCurveFlag::VelocityMask;
}

namespace {
// Replaces the flag bits under the mask; false when nothing changed.
bool ReplaceBits(uint32_t& flags, uint32_t bits, uint32_t mask) {
    const uint32_t next = (flags & ~mask) | (bits & mask);
    if (next == flags) return false;
    flags = next;
    return true;
}
}  // namespace

void KFCurve::KeySetWeightBits(int i, uint32_t bits, uint32_t mask) {
    if (i < 0 || i >= KeyGetCount()) return;
    mask &= KFCurveFlag::WeightedMask;
    uint32_t flags = KeyGetFlags(i);
    if (!ReplaceBits(flags, bits, mask)) return;
    KeyAttrSeparateCheck(i);
    Slot(i).mAttr->mFlags = flags;
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

void KFCurve::KeySetVelocityBits(int i, uint32_t bits, uint32_t mask) {
    if (i < 0 || i >= KeyGetCount()) return;
    mask &= KFCurveFlag::VelocityMask;
    uint32_t flags = KeyGetFlags(i);
    if (!ReplaceBits(flags, bits, mask)) return;
    KeyAttrSeparateCheck(i);
    Slot(i).mAttr->mFlags = flags;
    CallbackAddEvent(KFCURVEEVENT_KEYATTR, i);
}

// A right side exists up to the key before the last; a left side from the
// second key on, held by the key before it (one past the last key names the
// last key's next-left side).
void KFCurve::KeySetRightWeightedMode(int i, bool on) {
    if (i < 0 || i >= KeyGetCount() - 1 || !IsCubic(KeyGetFlags(i))) return;
    KeySetWeightBits(i, on ? KFCurveFlag::WeightedRight : 0, KFCurveFlag::WeightedRight);
}

void KFCurve::KeySetLeftWeightedMode(int i, bool on) {
    if (i <= 0 || i > KeyGetCount() || !IsCubic(KeyGetFlags(i - 1))) return;
    KeySetWeightBits(i - 1, on ? KFCurveFlag::WeightedNextLeft : 0, KFCurveFlag::WeightedNextLeft);
}

void KFCurve::KeySetRightVelocityMode(int i, bool on) {
    if (i < 0 || i >= KeyGetCount() - 1 || !IsCubic(KeyGetFlags(i))) return;
    KeySetVelocityBits(i, on ? KFCurveFlag::VelocityRight : 0, KFCurveFlag::VelocityRight);
}

void KFCurve::KeySetLeftVelocityMode(int i, bool on) {
    if (i <= 0 || i > KeyGetCount() || !IsCubic(KeyGetFlags(i - 1))) return;
    KeySetVelocityBits(i - 1, on ? KFCurveFlag::VelocityNextLeft : 0, KFCurveFlag::VelocityNextLeft);
}

bool KFCurve::KeyHasLeftVelocity(int i) const {
    if (i <= 0 || i >= KeyGetCount()) return false;
    return (KeyGetFlags(i - 1) & KFCurveFlag::VelocityNextLeft) != 0;
}

bool KFCurve::KeyHasRightVelocity(int i) const {
    if (i < 0 || i >= KeyGetCount() - 1) return false;
    const uint32_t f = KeyGetFlags(i);
    return IsCubic(f) && (f & (KFCurveFlag::TangeantAuto | KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak)) &&
           (f & KFCurveFlag::VelocityRight);
}

double KFCurve::KeyGetLeftVelocity(int i) const {
    return KeyHasLeftVelocity(i) ? KeyGetAttr(i - 1)->mVelocity[1] / (double)KFCURVE_WEIGHT_DIVIDER : 0.0;
}

double KFCurve::KeyGetRightVelocity(int i) const {
    return KeyHasRightVelocity(i) ? KeyGetAttr(i)->mVelocity[0] / (double)KFCURVE_WEIGHT_DIVIDER : 0.0;
}

void KFCurve::KeySetRightVelocity(int i, double velocity) {
    if (i < 0 || i >= KeyGetCount() - 1 || !IsCubic(KeyGetFlags(i))) return;
    KeyModifyBegin();
    KeySetVelocityBits(i, KFCurveFlag::VelocityRight, KFCurveFlag::VelocityRight);
    KeySetDataFloat(i, 4, (float)velocity);
    KeyModifyEnd();
}

void KFCurve::KeySetLeftVelocity(int i, double velocity) {
    if (i <= 0 || i > KeyGetCount()) return;
    const uint32_t p = KeyGetFlags(i - 1);
    if (!IsCubic(p) || IsTCB(p)) return;
    KeyModifyBegin();
    KeySetVelocityBits(i - 1, KFCurveFlag::VelocityNextLeft, KFCurveFlag::VelocityNextLeft);
    KeySetDataFloat(i - 1, 5, (float)velocity);
    KeyModifyEnd();
}

bool KFCurve::KeyIsAutoZero(int i) const {
    if (i < 0 || i >= KeyGetCount()) return false;
    const uint32_t f = KeyGetFlags(i);
    return IsCubic(f) && (f & KFCurveFlag::TangeantAuto) && KeyGetLeftAuto(i) == 0 && KeyGetRightAuto(i) == 0;
}

}  // namespace fbxsdk
