#include "fbxsdk/scene/animation/fbxanimcurvefilter_matrixconverter.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {
void Fail(FbxStatus* status, const char* message) {
    if (status) status->SetCode(FbxStatus::eFailure, "%s", message);
}
FbxAMatrix Translation(const FbxVector4& t) {
    FbxAMatrix m;
    m.SetT(t);
    return m;
}
FbxAMatrix Scaling(const FbxVector4& s) {
    FbxAMatrix m;
    m.SetS(s);
    return m;
}
FbxAMatrix RotationOf(const FbxAMatrix& m) {
    FbxAMatrix r;
    r.SetR(m.GetR());
    return r;
}
// A curve's interpolation and tangent mode at a sample time.
void KeyModes(const KFCurve& c, FbxTime t, uint32_t& interpolation, uint32_t& mode) {
    interpolation = KFCurveFlag::Cubic;
    mode = KFCurveFlag::TangeantAuto;
    if (c.KeyGetCount() == 0) return;
    const int k = std::max(0, (int)c.KeyFind(t));
    interpolation = c.KeyGetInterpolation(k);
    mode = c.KeyGetTangentMode(k);
    if (mode != KFCurveFlag::TangeantAuto && mode != KFCurveFlag::TangeantAutoBreak &&
        mode != KFCurveFlag::TangeantTCB && mode != KFCurveFlag::TangeantUser && mode != KFCurveFlag::TangeantBreak)
        mode = (interpolation & KFCurveFlag::Cubic) ? (uint32_t)KFCurveFlag::TangeantAuto : 0u;
}
struct KFCurveDeleter {
    void operator()(KFCurve* c) const { c->Destroy(); }
};
}  // namespace

void FbxAnimCurveFilterMatrixConverter::PushRotationOrder(KFCurveNode* node, int order) {
    if (!node) return;
    node->SetRotationOrder(order);
    for (int i = 0; i < node->GetCount(); i++) node->Get(i)->SetRotationOrder(order);
}

void FbxAnimCurveFilterMatrixConverter::Reset() {
    FbxAnimCurveFilter::Reset();
    align_ = resample_after_ = reduce_after_ = end_key_ = translation_ = true;
    order_changed_ = false;
    rotation_target_ = nullptr;
    for (FbxMatrixConverterSet* set : {&source_, &dest_}) {
        for (bool& i : set->identity) i = true;
        set->all_identity = true;
    }
}

void FbxAnimCurveFilterMatrixConverter::SetMatrix(FbxMatrixConverterSet& set, int index, const FbxAMatrix& m) {
    if (index < 0 || index >= kMatrixCount) return;
    set.m[index] = m;
    set.identity[index] = m.IsIdentity(1e-6);
    set.all_identity = set.all_identity && set.identity[index];
}

bool FbxAnimCurveFilterMatrixConverter::AreMatrixSetsEqual(const FbxMatrixConverterSet& a,
                                                           const FbxMatrixConverterSet& b) {
    for (int i = 0; i < kMatrixCount; i++)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

bool FbxAnimCurveFilterMatrixConverter::HasAllCurves(FbxAnimCurveNode* t, FbxAnimCurveNode* r, FbxAnimCurveNode* s,
                                                     FbxStatus* status) const {
    if (status) status->Clear();
    return t && r && s;
}

// The source set's matrices sit where their terms sit in a node's
// transform chain, read from the translation towards the scaling:
//   m0 m1 T m2 . Soff(m8) . m11 [m9] m3 R m4 [m10] m11^-1 . m12 m5 S m6 m12^-1 . m7
// m3 and m4 are the part of the pre- and post-rotation that the new rotation
// values take over; m9 and m10 the part that stays around them on the other
// side. Both parts turn what lies inside the rotation (the pivot and the
// scaling offset and pivot) but only m3 and m4 enter the rotation handed to
// the decomposition: the node keeps applying m9 and m10 itself. The scaling
// offset lies after the rotation and moves the node by its turned vector.
FbxAMatrix FbxAnimCurveFilterMatrixConverter::Compose(const FbxVector4& tv, const FbxAMatrix& r,
                                                      const FbxVector4& sv) const {
    const FbxMatrixConverterSet& s = source_;
    auto used = [&](int i) { return !s.identity[i]; };
    // m . x for every used matrix x of the list, in order.
    auto then = [&](FbxAMatrix m, std::initializer_list<int> slots) {
        for (int i : slots)
            if (used(i)) m = m * s.m[i];
        return m;
    };
    const FbxAMatrix turn = then(then(FbxAMatrix(), {3}) * r, {4});
    const FbxAMatrix full = then(then(FbxAMatrix(), {9, 3}) * r, {4, 10});
    // The chain with a given rotation in the middle.
    auto chain = [&](const FbxAMatrix& rotation) {
        FbxAMatrix m = then(then(FbxAMatrix(), {0, 1}) * Translation(tv), {2});
        if (used(8)) m = m * Translation((full * s.m[8]).GetT());
        m = then(m, {11}) * rotation;
        if (used(11)) m = m * s.m[11].Inverse();
        m = then(m, {12, 5}) * Scaling(sv);
        m = then(m, {6});
        if (used(12)) m = m * s.m[12].Inverse();
        return then(m, {7});
    };
    FbxAMatrix m = chain(turn);
    if (used(9) || used(10)) m.SetT(chain(full).GetT());
    return m;
}

void FbxAnimCurveFilterMatrixConverter::Decompose(const FbxAMatrix& m, FbxVector4& t, FbxVector4& r,
                                                  FbxVector4& s) const {
    const FbxMatrixConverterSet& d = dest_;
    auto used = [&](int i) { return !d.identity[i]; };
    if (d.all_identity) {
        s = m.GetS();
        r = (m * Scaling(s).Inverse()).GetR();
        t = m.GetT();
    } else {
        FbxAMatrix q;
        if (used(6)) q = d.m[6];
        if (used(7)) q.MultiplyLeftInPlace(d.m[7]);
        q = m * q;
        if (used(1)) q.MultiplyLeftInPlace(d.m[1]);
        if (used(0)) q.MultiplyLeftInPlace(d.m[0]);
        FbxAMatrix p;
        if (used(5)) p = d.m[5];
        if (used(4)) p.MultiplyLeftInPlace(d.m[4]);
        if (used(3)) p.MultiplyLeftInPlace(d.m[3]);
        if (used(2)) p.MultiplyLeftInPlace(d.m[2]);
        p = p.Inverse() * q;
        s = p.GetS();
        FbxAMatrix b;
        if (used(4)) b = d.m[4];
        if (used(5)) b.MultiplyLeftInPlace(d.m[5]);
        q = q * (p.Inverse() * b);
        FbxAMatrix rm;
        if (used(2)) rm = RotationOf(d.m[2]);
        if (used(3)) rm = RotationOf(d.m[3]);
        rm = rm.Inverse() * RotationOf(q);
        r = rm.GetR();
        FbxAMatrix c;
        if (used(2)) c = d.m[2];
        if (used(3)) c.MultiplyLeftInPlace(d.m[3]);
        q = q * (rm.Inverse() * c);
        t = q.GetT();
    }
    if (dest_order_.GetOrder() != 0) {
        FbxAMatrix rot;
        rot.SetR(r);
        dest_order_.M2V(r, rot);
    }
}

bool FbxAnimCurveFilterMatrixConverter::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (status) status->Clear();
    if (count != 9) {
        Fail(status, "9 curves required");
        return false;
    }
    double defaults[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    return Convert(curves, defaults, status);
}

bool FbxAnimCurveFilterMatrixConverter::ApplyToCurvesWithDefaults(FbxAnimCurve** curves, double* defaults,
                                                                  FbxStatus* status) {
    if (status) status->Clear();
    return Convert(curves, defaults, status);
}

bool FbxAnimCurveFilterMatrixConverter::Convert(FbxAnimCurve** curves, double* defaults, FbxStatus* status) {
    KFCurve* in[9];
    for (int i = 0; i < 9; i++) {
        in[i] = curves[i] ? curves[i]->GetKFCurve() : nullptr;
        if (!in[i]) {
            Fail(status, "9 curves required");
            return false;
        }
    }
    // The pivot and scaling-offset terms move the translation: it is
    // converted, and limited as the node limits it, from the defaults on.
    for (int i : {8, 11, 12})
        if (!source_.identity[i]) translation_ = true;
    std::unique_ptr<KFCurve, KFCurveDeleter> tmp[9];
    KFCurve* out[9];
    for (int i = 0; i < 9; i++) {
        tmp[i].reset(KFCurveCreate());
        tmp[i]->CopyFrom(*in[i], false);
        out[i] = tmp[i].get();
    }
    auto convert = [&](FbxVector4 t, FbxVector4 r, FbxVector4 s, FbxVector4& to, FbxVector4& ro, FbxVector4& so) {
        if (slimits_.GetActive()) s = slimits_.Apply(s);
        if (rlimits_.GetActive()) r = rlimits_.Apply(r);
        if (translation_ && tlimits_.GetActive()) t = tlimits_.Apply(t);
        FbxAMatrix rm;
        source_order_.V2M(rm, r);
        Decompose(Compose(t, rm, s), to, ro, so);
    };
    FbxVector4 dt, dr, ds;
    convert(FbxVector4(defaults[0], defaults[1], defaults[2]), FbxVector4(defaults[3], defaults[4], defaults[5], 0),
            FbxVector4(defaults[6], defaults[7], defaults[8]), dt, dr, ds);
    double result[9] = {dt[0], dt[1], dt[2], dr[0], dr[1], dr[2], ds[0], ds[1], ds[2]};

    bool any = false;
    FbxTime first = FBXSDK_TIME_INFINITE, last = FBXSDK_TIME_MINUS_INFINITE;
    for (KFCurve* c : in)
        if (c->KeyGetCount() > 0) {
            any = true;
            first = std::min(first, c->KeyGetTime(0));
            last = std::max(last, c->KeyGetTime(c->KeyGetCount() - 1));
        }
    if (any) {
        FbxTime stop = std::min(last, stop_), start = std::max(first, start_);
        const int64_t p = period_.Get();
        if (p <= 0) {
            Fail(status, "Bad time interval range");
            return false;
        }
        if (align_) start = FbxTime((start.Get() / p) * p);
        if (stop < start) {
            Fail(status, "Invalid time interval definition.");
            return false;
        }
        auto infinite = [](FbxTime x) { return x == FBXSDK_TIME_INFINITE || x == FBXSDK_TIME_MINUS_INFINITE; };
        if ((infinite(start) || infinite(stop)) && start != stop) {
            Fail(status, "Bad time interval range");
            return false;
        }
        const double reserve = (double)(stop - start).Get() / (double)p + 2 - 0.025 * period_.GetSecondDouble();
        for (KFCurve* c : out) {
            if (reserve > 0) c->ResizeKeyBuffer((int)reserve, false);
            c->KeyModifyBegin();
        }
        const int64_t e = (int64_t)(0.025 * (double)p);
        int hints[9] = {0};
        FbxVector4 previous_r;
        double previous[9] = {0};
        int key = 0;
        auto sample = [&](FbxTime t) {
            uint32_t interp[9], mode[9];
            double v[9];
            for (int i = 0; i < 9; i++) {
                v[i] = in[i]->Evaluate(t, &hints[i]);
                KeyModes(*in[i], t, interp[i], mode[i]);
            }
            if (rotation_target_) {
                double r3[16] = {};
                if (rotation_target_->GetChannelsCount() <= 16) rotation_target_->EvaluateChannels(r3, t);
                for (int i = 0; i < 3; i++) v[3 + i] = r3[i];
            }
            FbxVector4 to, ro, so;
            convert(FbxVector4(v[0], v[1], v[2]), FbxVector4(v[3], v[4], v[5], 0), FbxVector4(v[6], v[7], v[8]), to, ro,
                    so);
            const double nv[9] = {to[0], to[1], to[2], ro[0], ro[1], ro[2], so[0], so[1], so[2]};
            for (int g = 0; g < 9; g += 3) WriteKeys(&out[g], key, t, &nv[g], &interp[g], &mode[g]);
            // The rotation as a continuous triple, for the slopes below.
            FbxVector4 rot(out[3]->KeyGetValue(key), out[4]->KeyGetValue(key), out[5]->KeyGetValue(key), 0);
            double cur[9];
            for (int i = 0; i < 9; i++) cur[i] = out[i]->KeyGetValue(key);
            if (key > 0) {
                FbxVector4 closest;
                dest_order_.ClosestEquivalent(closest, rot, previous_r);
                rot = closest;
                for (int i = 0; i < 3; i++) cur[3 + i] = rot[i];
                for (int g = 0; g < 9; g += 3) SetSecantSlopes(&out[g], key - 1, &mode[g], &previous[g], &cur[g]);
            } else {
                for (int i = 0; i < 9; i++) result[i] = nv[i];
            }
            previous_r = rot;
            for (int i = 0; i < 9; i++) previous[i] = cur[i];
            key++;
        };
        FbxTime t = start;
        if (start < stop - FbxTime(e)) {
            sample(t);
            t = t + period_;
            while (t < stop - FbxTime(e)) {
                sample(t);
                t = t + period_;
            }
            sample(end_key_ ? stop : t);
        } else {
            sample(end_key_ ? stop : start + period_);
        }
        for (KFCurve* c : out) c->KeyModifyEnd();
    }
    for (int i = 0; i < 9; i++)
        if (i >= 3 || translation_) in[i]->CopyFrom(*out[i], true);
    for (int i = 0; i < 9; i++) defaults[i] = result[i];
    return true;
}

void FbxAnimCurveFilterMatrixConverter::WriteKeys(KFCurve* const* curves, int key, FbxTime time, const double* values,
                                                  const uint32_t* interpolations, const uint32_t* tangent_modes) {
    for (int i = 0; i < 3; i++) {
        KFCurve* c = curves[i];
        if (!c || key < 0 || key > c->KeyGetCount()) continue;
        if (key < c->KeyGetCount()) {
            c->KeySet(key, time, (float)values[i], interpolations[i], tangent_modes[i], 0, 0, 0, 1.0f / 3, 1.0f / 3, 0,
                      0);
            continue;
        }
        // Past the last key: appended, never placed before it.
        KFCurveKeyDesc d;
        d.Set(time, (float)values[i], interpolations[i], tangent_modes[i], 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
        if (key == 0 || time >= c->KeyGetTime(key - 1)) c->KeyAdd(time, d);
    }
}

void FbxAnimCurveFilterMatrixConverter::SetSecantSlopes(KFCurve* const* curves, int key, const uint32_t* tangent_modes,
                                                        const double* previous, const double* current) const {
    const double seconds = period_.GetSecondDouble();
    if (seconds == 0) return;
    for (int i = 0; i < 3; i++) {
        if (!curves[i] || !(tangent_modes[i] & (KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak))) continue;
        const float slope = (float)((current[i] - previous[i]) / seconds);
        curves[i]->KeySetRightDerivative(key, slope);
        curves[i]->KeySetLeftDerivative(key + 1, slope);
    }
}

bool FbxAnimCurveFilterMatrixConverter::ApplyToTransformNodes(FbxAnimCurveNode* t, FbxAnimCurveNode* r,
                                                              FbxAnimCurveNode* s, FbxStatus* status) {
    if (status) status->Clear();
    FbxAnimCurveNode* nodes[3] = {t, r, s};
    FbxAnimCurve* curves[9];
    std::vector<FbxAnimCurve*> made;
    int n = 0;
    for (FbxAnimCurveNode* node : nodes) {
        if (!node) return false;
        for (unsigned c = 0; c < node->GetChannelsCount() && n < 9; c++) {
            FbxAnimCurve* curve = node->GetCurve(c);
            if (!curve) {
                curve = node->CreateCurve(node->GetName(), c);
                if (curve) made.push_back(curve);
            }
            if (curve) curves[n++] = curve;
        }
    }
    // Channels whose first curve holds no keys lose it again.
    auto clean_up = [&]() {
        for (FbxAnimCurveNode* node : nodes)
            for (unsigned c = 0; c < node->GetChannelsCount(); c++) {
                FbxAnimCurve* curve = node->GetCurve(c);
                if (curve && curve->KeyGetCount() == 0) {
                    node->DisconnectFromChannel(curve, c);
                    curve->Destroy();
                }
            }
    };
    if (n != 9) {
        Fail(status, "Not enough curves provided");
        clean_up();
        return false;
    }
    if (AreMatrixSetsEqual(source_, dest_) && !order_changed_ && source_order_.GetOrder() == dest_order_.GetOrder()) {
        Fail(status, "No key were changed by filter");
        clean_up();
        return false;
    }
    double defaults[9];
    for (int i = 0; i < 9; i++) {
        FbxAnimCurveNode* node = nodes[i / 3];
        const double fallback = i >= 6 ? 1.0 : 0.0;
        double v = node->GetChannelValue<double>((unsigned)(i % 3), fallback);
        if (i >= 6 && std::fabs(v) <= 1e-6) v = 1.0;
        defaults[i] = v;
    }
    rotation_target_ = r->GetQuaternionInterpolation() != 0 ? r : nullptr;
    const bool ok = Convert(curves, defaults, status);
    rotation_target_ = nullptr;
    if (ok) {
        for (int i = 0; i < 9; i++) nodes[i / 3]->SetChannelValue((unsigned)(i % 3), defaults[i]);
        if (resample_after_) {
            FbxAnimCurveFilterUnroll unroll;
            unroll.SetForceAutoTangents(true);
            unroll.SetRotationOrder(dest_order_.GetOrder());
            unroll.ApplyToCurveNode(*r);
            FbxAnimCurveFilterResample resample;
            // Keys on frames: the resample starts on the period, where the
            // conversion's keys started at the first key unless aligned.
            resample.SetKeysOnFrame(true);
            resample.SetPeriodTime(period_);
            FbxAnimCurve* rotation[3] = {curves[3], curves[4], curves[5]};
            resample.ApplyToCurves(rotation, 3, status);
        }
        if (reduce_after_) {
            FbxAnimCurveFilterConstantKeyReducer reducer;
            reducer.ApplyToCurves(curves, 9);
        }
    }
    clean_up();
    return ok;
}

}  // namespace fbxsdk
