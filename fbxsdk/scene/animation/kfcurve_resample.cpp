// Resampling a span of a key store at a fixed period, and merging the
// resampled keys back between the original keys outside the span.
#include <cmath>

#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {
// The grid times start, start + period, ... (and stop with the end-key flag).
std::vector<FbxTime> Grid(FbxTime start, FbxTime stop, FbxTime period, bool end_key) {
    std::vector<FbxTime> times;
    if (!(start < stop) || period.Get() <= 0) return times;
    const int64_t duration = (stop - start).Get();
    const int64_t n = duration / period.Get();
    times.reserve((size_t)n + 2);
    for (int64_t i = 0; i <= n; i++) times.push_back(FbxTime(start.Get() + i * period.Get()));
    if (end_key && duration % period.Get() > 0) times.push_back(stop);
    return times;
}
}  // namespace

void KFCurve::ResampleSpan(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period, uint32_t interpolation,
                           uint32_t tangent_mode, bool end_key) {
    const std::vector<FbxTime> times = Grid(start, stop, period, end_key);
    if (times.empty()) return;
    KeyModifyBegin();
    KeyClear();
    ResizeKeyBuffer((int)times.size(), false);
    int hint = 0;
    // Each sample is appended, then written from its parts.
    for (FbxTime t : times) {
        const float value = source.Evaluate(t, &hint);
        const int i = KeyAppendFast(t, value);
        if (i >= 0) KeySet(i, t, value, interpolation, tangent_mode, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    }
    KeyModifyEnd();
}

void KFCurve::ResampleSpanKeepingKeyTypes(const KFCurve& source, FbxTime start, FbxTime stop, FbxTime period,
                                          bool end_key) {
    const std::vector<FbxTime> times = Grid(start, stop, period, end_key);
    if (times.empty()) return;
    KeyModifyBegin();
    KeyClear();
    ResizeKeyBuffer((int)times.size(), false);
    int hint = 0;
    for (FbxTime t : times) {
        uint32_t interp = KFCurveFlag::Cubic, mode = KFCurveFlag::TangeantAuto;
        float right = 0, left = 0;
        bool transfer = false;
        const double f = source.KeyFind(t);
        if (f >= 0 && f <= source.KeyGetCount() - 1) {
            const uint32_t flags = source.KeyGetFlags((int)f);
            interp = flags & KFCurveFlag::InterpolationMask;
            mode = flags & KFCurveFlag::TangentModeMask;
            if (interp & KFCurveFlag::Cubic) {
                if (mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantBreak) {
                    right = source.EvaluateRightDerivative(t);
                    left = source.EvaluateLeftDerivative(t);
                    transfer = true;
                } else if (mode == KFCurveFlag::TangeantTCB) {
                    mode = KFCurveFlag::TangeantAuto;
                }
                mode |= flags & 0x7000;
            }
        }
        KFCurveKeyDesc d;
        d.mTime = t;
        d.mValue = source.Evaluate(t, &hint);
        if ((interp & KFCurveFlag::Cubic) && (mode & KFCurveFlag::TangeantAuto))
            mode |= KFCurveFlag::GenericTimeIndependent;
        d.mFlags = (mode | (interp & KFCurveFlag::InterpolationMask)) & 0xFCCFFFFF;
        d.mData[0] = right;
        d.mData[1] = left;
        d.mWeight[0] = d.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
        const int i = KeyAdd(t, d);
        if (transfer) {
            KeySetRightDerivative(i, right);
            KeySetLeftDerivative(i, left);
        }
    }
    KeyModifyEnd();
}

void KFCurve::MergeSpan(const KFCurve& resampled, KFCurve& dst) const {
    const KFCurve& o = *this;
    const int n = o.KeyGetCount(), m = resampled.KeyGetCount();
    if (n == 0) {
        if (m > 0) dst.CopyFrom(resampled, true);
        return;
    }
    if (m == 0) {
        dst.CopyFrom(o, true);
        return;
    }
    const FbxTime a = o.KeyGetTime(0), c = o.KeyGetTime(n - 1);
    const FbxTime d = resampled.KeyGetTime(0), f = resampled.KeyGetTime(m - 1);
    if (d <= a && f >= c) {
        dst.CopyFrom(resampled, true);
        return;
    }
    int h = 0;
    const int before = (int)std::ceil(o.KeyFind(d, &h));
    h = 0;
    const int last = (int)std::floor(o.KeyFind(f, &h));
    dst.KeyModifyBegin();
    dst.KeyClear();
    dst.ResizeKeyBuffer(before + m + (n - 1 - last), false);
    for (int i = 0; i < before; i++) dst.CopyKey(dst.KeyGetCount(), o, i);
    for (int i = 0; i < m; i++) dst.CopyKey(dst.KeyGetCount(), resampled, i);
    for (int i = last + 1; i < n; i++) dst.CopyKey(dst.KeyGetCount(), o, i);
    auto user = [](uint32_t flags) {
        const uint32_t mode = flags & KFCurveFlag::TangentModeMask;
        return (flags & KFCurveFlag::Cubic) &&
               (mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantBreak);
    };
    const int mm = before - 1;
    if (mm >= 0 && before < n && user(o.KeyGetFlags(mm))) dst.KeySetDataFloat(mm, 1, o.EvaluateRightDerivative(d));
    if (last >= 0 && last < n - 1 && (o.KeyGetFlags(last) & KFCurveFlag::Cubic) && user(o.KeyGetFlags(last))) {
        const int k = before + m - 1;
        dst.KeySetInterpolation(k, KFCurveFlag::Cubic);
        dst.KeySetTangentMode(k, KFCurveFlag::TangeantBreak, true);
        dst.KeySetDataFloat(k, 0, o.EvaluateLeftDerivative(f));
        const float left = o.KeyGetAttr(last)->mData[1];
        if (dst.KeyGetAttr(k)->mData[1] != left) dst.KeySetDataFloat(k, 1, left);
    }
    dst.KeyModifyEnd();
}

}  // namespace fbxsdk
