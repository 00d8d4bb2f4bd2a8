#include "fbxsdk/scene/animation/kfcurvefilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"

namespace fbxsdk {

namespace {
struct KFCurveDeleter {
    void operator()(KFCurve* c) const { c->Destroy(); }
};
using KFCurvePtr = std::unique_ptr<KFCurve, KFCurveDeleter>;

FbxVector4 Triple(KFCurve* const* c, int key) {
    return FbxVector4(c[0]->KeyGetValue(key), c[1]->KeyGetValue(key), c[2]->KeyGetValue(key), 0);
}
double Dist2(const FbxVector4& a, const FbxVector4& b) {
    double d = 0;
    for (int i = 0; i < 3; i++) d += (a[i] - b[i]) * (a[i] - b[i]);
    return d;
}

// How well the Euler step p -> q follows the rotation: the squared angle of
// the rotation between them over the squared Euler distance.
double PathQuality(const FbxVector4& p, const FbxVector4& q) {
    const double d2 = Dist2(p, q);
    if (!(d2 > 2.220446049250313e-16)) return 100;
    FbxAMatrix mp, mq;
    mp.SetR(p);
    mq.SetR(q);
    const FbxAMatrix r = mp.Inverse() * mq;
    const double w = std::clamp(r.GetQ()[3], -1.0, 1.0);
    const double a = 2 * std::acos(w) * 57.29577951308232;
    return a * a / d2;
}

// Writes rewritten rotation stores back into the input stores over the
// filter span, keeping the keys outside it continuous.
void WriteBackRotation(KFCurve* const* inputs, KFCurve* const* rewritten, int layer_type, int order, FbxTime start,
                       FbxTime stop) {
    if (layer_type != 2) {
        for (int c = 0; c < 3; c++) inputs[c]->Replace(*rewritten[c], start, stop, false, true);
        return;
    }
    double d = -1;
    for (int c = 0; c < 3; c++) d = std::max(d, inputs[c]->KeyFind(start));
    FbxVector4 a, b, ta, tb;
    for (int c = 0; c < 3; c++) {
        a[c] = inputs[c]->Evaluate(start);
        b[c] = inputs[c]->Evaluate(stop);
        ta[c] = rewritten[c]->Evaluate(start);
        tb[c] = rewritten[c]->Evaluate(stop);
    }
    FbxVector4 off_s(0, 0, 0, 0), off_e;
    bool flip_s = false;
    if (d > 0) {
        flip_s = FbxAnimCurveFilter::GetContinuityOffset(order, off_s, ta, a);
        tb = FbxVector4(tb[0] + off_s[0], flip_s ? off_s[1] - tb[1] : tb[1] + off_s[1], tb[2] + off_s[2], 0);
    }
    const bool flip_e = FbxAnimCurveFilter::GetContinuityOffset(order, off_e, b, tb);
    for (int c = 0; c < 3; c++)
        inputs[c]->ReplaceWithValueOffset(*rewritten[c], start, stop, (float)off_s[c], (float)off_e[c],
                                          c == 1 && flip_s, c == 1 && flip_e, false, true);
}
}  // namespace

// ---------------------------------------------------------------------------
// The routines of both levels

bool KFCurveNeedSynchronize(KFCurve* const* curves, int count) {
    if (count < 2) return false;
    const int n = curves[0]->KeyGetCount();
    for (int c = 1; c < count; c++)
        if (curves[c]->KeyGetCount() != n) return true;
    for (int j = 0; j < n; j++)
        for (int c = 1; c < count; c++)
            if (curves[c]->KeyGetTime(j) != curves[0]->KeyGetTime(j)) return true;
    return false;
}

bool KFCurveSynchronizeKeys(KFCurve** curves, int count, FbxTime start, FbxTime stop) {
    if (count < 2) return false;
    std::vector<int> search((size_t)count, -1), eval((size_t)count, -1);
    std::vector<KFCurvePtr> copies;
    int most = 0;
    for (int c = 0; c < count; c++) most = std::max(most, curves[c]->KeyGetCount());
    for (int c = 0; c < count; c++) {
        curves[c]->ResizeKeyBuffer(most, false);
        curves[c]->KeyModifyBegin();
        copies.emplace_back(curves[c]->CopySpan(FBXSDK_TIME_MINUS_INFINITE, FBXSDK_TIME_INFINITE));
    }
    FbxTime t = start;
    if (t != FBXSDK_TIME_MINUS_INFINITE) t = t - FbxTime(1);
    while (t < stop) {
        FbxTime next = FBXSDK_TIME_INFINITE;
        for (int c = 0; c < count; c++) {
            KFCurve* k = curves[c];
            if (k->KeyGetCount() == 0) continue;
            const int cand = t == FBXSDK_TIME_MINUS_INFINITE
                                 ? 0
                                 : std::min(k->KeyGetCount() - 1, (int)std::ceil(k->KeyFind(t, &search[c])));
            const FbxTime kt = k->KeyGetTime(cand);
            if (kt > t && kt < next) next = kt;
        }
        if (next == FBXSDK_TIME_INFINITE || next > stop) break;
        t = next;
        for (int c = 0; c < count; c++) {
            const int i = curves[c]->KeyInsert(t, &search[c]);
            curves[c]->KeySetValue(i, copies[c]->Evaluate(t, &eval[c]));
        }
        t = t + FbxTime(1);
        if (t >= stop) break;
    }
    for (int c = 0; c < count; c++) curves[c]->KeyModifyEnd();
    return true;
}

const char* KFCurveUnrollStores(KFCurve* const* in, const KFCurveUnrollSettings& s) {
    FbxTime first = FBXSDK_TIME_INFINITE, last = FBXSDK_TIME_MINUS_INFINITE;
    for (KFCurve* k : {in[0], in[1], in[2]})
        if (k->KeyGetCount() > 0) {
            first = std::min(first, k->KeyGetTime(0));
            last = std::max(last, k->KeyGetTime(k->KeyGetCount() - 1));
        }
    if (first == FBXSDK_TIME_INFINITE) return "No keys";
    const FbxTime start = std::max(s.start, first), stop = std::min(s.stop, last);
    KFCurvePtr tmp[3] = {KFCurvePtr(in[0]->Copy()), KFCurvePtr(in[1]->Copy()), KFCurvePtr(in[2]->Copy())};
    KFCurve* t[3] = {tmp[0].get(), tmp[1].get(), tmp[2].get()};
    if (KFCurveNeedSynchronize(t, 3)) KFCurveSynchronizeKeys(t, 3, s.start, s.stop);
    int hint = 0;
    const int k = (int)t[0]->KeyFind(start, &hint);
    const int end = (int)t[0]->KeyFind(stop, &hint);
    if (t[0]->KeyGetCount() == 0 || k < 0) return "No key to be filtered";
    FbxVector4 ref = k == 0 ? FbxVector4(0, 0, 0, 0) : Triple(t, k);
    const FbxRotationOrder order(s.order);
    for (int i = k; i <= end; i++) {
        const FbxVector4 cur = Triple(t, i);
        FbxVector4 out;
        const bool flipped = order.ClosestEquivalent(out, cur, ref);
        for (int c = 0; c < 3; c++) t[c]->KeySetValue(i, (float)out[c]);
        if (s.force_auto_tangents && flipped)
            for (int c = 0; c < 3; c++) {
                const uint32_t mode = t[c]->KeyGetTangentMode(i);
                if ((t[c]->KeyGetFlags(i) & KFCurveFlag::Cubic) &&
                    (mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantBreak)) {
                    t[c]->KeySetTangentMode(i, KFCurveFlag::GenericClampProgressive | KFCurveFlag::TangeantAuto, true);
                    t[c]->KeySetLeftDerivative(i, 0);
                    t[c]->KeySetRightDerivative(i, 0);
                    t[c]->KeySetLeftWeight(i, 1.0 / 3.0);
                    t[c]->KeySetRightWeight(i, 1.0 / 3.0);
                }
            }
        const FbxVector4 next_ref = FbxVector4(out[0], out[1], out[2], 0);
        if (!s.test_path || PathQuality(ref, next_ref) >= s.quality) ref = next_ref;
    }
    if (k == end) return nullptr;
    WriteBackRotation(in, t, s.layer_type, s.order, s.start, s.stop);
    return nullptr;
}

const char* KFCurveKillGimbalFlips(KFCurve* const* stores, int count, FbxTime start, FbxTime stop, int order_value,
                                   bool key_sync, int layer_type) {
    std::vector<KFCurve*> in(stores, stores + count);
    if (count < 3 || in[0]->KeyGetCount() == 0) return "No keys";
    if (key_sync && KFCurveNeedSynchronize(in.data(), count)) KFCurveSynchronizeKeys(in.data(), count, start, stop);
    const FbxTime from = std::max(in[0]->KeyGetTime(0), start);
    const int s = std::max(0, (int)std::floor(in[0]->KeyFind(from)));
    const int key_count = in[0]->KeyGetCount();
    // A quaternion node walks its fourth curve beside the three angles.
    const int n = layer_type == 4 && count >= 4 ? 4 : 3;
    auto values = [&](int key) {
        FbxVector4 v = Triple(in.data(), key);
        if (n == 4) v[3] = in[3]->KeyGetValue(key);
        return v;
    };
    KFCurvePtr out_store[4];
    KFCurve* o[4] = {};
    for (int c = 0; c < n; c++) {
        out_store[c].reset(KFCurveCreate());
        o[c] = out_store[c].get();
        o[c]->CopyFrom(*in[c], false);
        o[c]->ResizeKeyBuffer(key_count, false);
        o[c]->KeyModifyBegin();
        for (int i = 0; i <= s; i++) o[c]->CopyKey(i, *in[c], i);
    }
    FbxVector4 previous = values(s);
    double t_prev = in[0]->KeyGetTime(s).GetSecondDouble();
    const FbxRotationOrder order(order_value);
    constexpr double kJump = 75, kStep = 1.0 / 1200.0;
    auto store = [&](double seconds, const FbxVector4& v) {
        FbxTime t;
        t.SetSecondDouble(seconds);
        for (int c = 0; c < n; c++) {
            KFCurveKeyDesc d;
            d.mTime = t;
            d.mValue = (float)v[c];
            d.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto | KFCurveFlag::GenericTimeIndependent;
            d.mWeight[0] = d.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
            o[c]->KeyAdd(t, d);
        }
    };
    auto closest = [&](const FbxVector4& v, const FbxVector4& ref) {
        FbxVector4 r;
        order.ClosestEquivalent(r, v, ref);
        return r;
    };
    for (int k = s + 1; k < key_count; k++) {
        FbxVector4 cur = values(k);
        const FbxTime key_time = in[0]->KeyGetTime(k);
        const double t_cur = key_time.GetSecondDouble();
        FbxAMatrix m;
        order.V2M(m, cur);
        cur = closest(cur, previous);
        double d2 = Dist2(cur, previous);
        while (d2 >= kJump && t_cur - t_prev >= kStep) {
            FbxAMatrix p;
            order.V2M(p, previous);
            FbxQuaternion q = (p.Inverse() * m).GetQ();
            // The shorter of the two ways round.
            if (q[3] < 0) q = FbxQuaternion(-q[0], -q[1], -q[2], -q[3]);
            double w = 0.5;
            auto mid_at = [&](double weight) {
                FbxQuaternion h(weight * q[0], weight * q[1], weight * q[2], weight * q[3] + (1 - weight));
                h.Normalize();
                FbxAMatrix r;
                r.SetQ(h);
                FbxVector4 v;
                order.M2V(v, p * r);
                return closest(v, previous);
            };
            FbxVector4 mid = mid_at(w);
            double t_mid = 0.5 * t_cur + 0.5 * t_prev;
            while (Dist2(mid, previous) >= kJump && t_mid - t_prev >= kStep) {
                w /= 2;
                mid = mid_at(w);
                t_mid = (1 - w) * t_prev + w * t_cur;
            }
            store(t_mid, mid);
            previous = mid;
            cur = closest(cur, previous);
            d2 = Dist2(cur, previous);
            t_prev = t_mid;
        }
        for (int c = 0; c < n; c++) {
            KFCurveKeyDesc d;
            d.mTime = key_time;
            d.mValue = (float)cur[c];
            d.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto | KFCurveFlag::GenericTimeIndependent;
            d.mWeight[0] = d.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
            o[c]->KeyAdd(key_time, d);
        }
        previous = cur;
        t_prev = t_cur;
    }
    for (int c = 0; c < n; c++) o[c]->KeyModifyEnd();
    if (n == 4) {
        // The quaternion's lengths at the span's ends scale the new keys in.
        double ls = 0, le = 0;
        for (int c = 0; c < 4; c++) {
            ls += std::pow((double)in[c]->Evaluate(start), 2);
            le += std::pow((double)in[c]->Evaluate(stop), 2);
        }
        for (int c = 0; c < 4; c++)
            in[c]->ReplaceQuaternion(*o[c], start, stop, (float)std::sqrt(ls), (float)std::sqrt(le), false, true);
    } else if (layer_type == 4) {
        for (int c = 0; c < 3; c++) in[c]->Replace(*o[c], start, stop, false, true);
    } else {
        WriteBackRotation(in.data(), o, layer_type, order_value, start, stop);
    }
    return nullptr;
}

namespace {
// Whether key n lies in a flat stretch: it and the keys within two of it
// (inside the range) hold values in [lo, hi] and, when cubic, flat
// automatic tangents.
bool IsFlatKey(const KFCurve& c, int n, int first, int last, double lo, double hi, bool only_auto) {
    for (int j = n + 2; j >= n - 2; j--) {
        if (j < first || j > last) continue;
        if (c.KeyGetInterpolation(j) & KFCurveFlag::Cubic) {
            if (only_auto && !(c.KeyGetTangentMode(j) & KFCurveFlag::TangeantAuto)) return false;
            if (c.KeyGetLeftAuto(j) != 0 || c.KeyGetRightAuto(j) != 0) return false;
        }
        const double v = c.KeyGetValue(j);
        if (v < lo || v > hi) return false;
    }
    return true;
}
}  // namespace

double KFCurveReducerOptions::ChannelThreshold(const char* name, const char* parent_name) const {
    auto named = [&](const char* short_name, const char* long_name) {
        for (const char* n : {name, parent_name})
            if (n && (!std::strcmp(n, short_name) || !std::strcmp(n, long_name))) return true;
        return false;
    };
    if (named("R", "Lcl Rotation")) return rotation;
    if (named("S", "Lcl Scaling")) return scaling;
    if (named("T", "Lcl Translation")) return translation;
    return default_threshold;
}

void KFCurveReduceConstantKeys(KFCurve& curve, int a, int b, const KFCurveReducerOptions& s, bool store_level) {
    if (curve.KeyGetCount() == 0 || a < 0 || b < 0) return;
    int e = b, floor_index = a;
    if (s.keep_ends) {
        e = b - 1;
        if (e < 0) return;
        floor_index = a + 1;
    }
    curve.KeyModifyBegin();
    // Downwards from the last key: each anchor value starts a run of flat
    // keys, which goes.
    while (e >= floor_index) {
        const double v = curve.KeyGetValue(e);
        double lo = v - s.value_tolerance, hi = v + s.value_tolerance;
        if (store_level) {
            lo = (float)((float)v - (float)s.value_tolerance);
            hi = (float)((float)v + (float)s.value_tolerance);
        }
        int run = 0, lowest = e, next = e;
        while (e >= floor_index) {
            next = e - 1;
            if (!IsFlatKey(curve, e, a, b, lo, hi, s.only_auto)) break;
            run++;
            lowest = e;
            e = next;
        }
        if (run > 0) {
            if (run != curve.KeyGetCount()) {
                curve.KeyRemove(lowest, lowest + run - 1);
            } else if (s.keep_one) {
                curve.KeyRemove(a + 1, b);
            } else {
                // A store left without keys keeps its value as the default.
                const float first_value = curve.KeyGetValue(0);
                curve.KeyClear();
                if (store_level) curve.SetValue(first_value);
            }
            b -= run;
        }
        if (next < floor_index) break;
        e = next;
    }
    curve.KeyModifyEnd();
}

// ---------------------------------------------------------------------------
// Base

bool KFCurveFilter::NeedApplyToCurve(KFCurve&) { return true; }

bool KFCurveFilter::NeedApplyToCurves(KFCurve** curves, int count) {
    for (int i = 0; i < count; i++)
        if (curves[i]) NeedApplyToCurve(*curves[i]);
    return true;
}

bool KFCurveFilter::NeedApplyToCurveNode(KFCurveNode& node, bool recursive) {
    if (recursive)
        for (int i = 0; i < node.GetCount(); i++) NeedApplyToCurveNode(*node.Get(i), true);
    if (KFCurve* c = node.FCurveGet()) NeedApplyToCurves(&c, 1);
    return true;
}

void KFCurveFilter::Reset() {
    start_ = FBXSDK_TIME_MINUS_INFINITE;
    stop_ = FBXSDK_TIME_INFINITE;
    status_.Clear();
}

int KFCurveFilter::GetStartKeyIndex(const KFCurve& curve) const {
    if (curve.KeyGetCount() == 0) return -1;
    const FbxTime t = std::max(curve.KeyGetTime(0), start_);
    return std::max(0, (int)curve.KeyFind(t));
}

int KFCurveFilter::GetStopKeyIndex(const KFCurve& curve) const {
    const int n = curve.KeyGetCount();
    if (n == 0) return -1;
    const FbxTime t = std::min(stop_, curve.KeyGetTime(n - 1));
    return std::min(n - 1, (int)curve.KeyFind(t));
}

bool KFCurveFilter::ApplyEachCurve(KFCurve** curves, int count) {
    for (int i = 0; i < count; i++)
        if (curves[i]) ApplyToCurve(*curves[i]);
    return true;
}

bool KFCurveFilter::ApplyRecursive(KFCurveNode& node, bool recursive) {
    if (recursive)
        for (int i = 0; i < node.GetCount(); i++) ApplyToCurveNode(*node.Get(i), true);
    if (KFCurve* c = node.FCurveGet()) ApplyToCurve(*c);
    return true;
}

bool KFCurveFilter::Fail(const char* message) {
    status_.SetCode(FbxStatus::eFailure, "%s", message);
    return false;
}

// ---------------------------------------------------------------------------
// Unroll

void KFCurveFilterUnroll::Reset() {
    KFCurveFilter::Reset();
    settings_ = KFCurveUnrollSettings();
}

bool KFCurveFilterUnroll::ApplyToCurve(KFCurve&) { return Fail("Works only on rotation CurveNodes"); }

bool KFCurveFilterUnroll::ApplyToCurves(KFCurve** curves, int count) {
    status_.Clear();
    if (count != 3 || !curves[0] || !curves[1] || !curves[2]) return Fail("Works only on rotation CurveNodes");
    KFCurveUnrollSettings s = settings_;
    s.start = start_;
    s.stop = stop_;
    if (const char* error = KFCurveUnrollStores(curves, s)) return Fail(error);
    return true;
}

bool KFCurveFilterUnroll::ApplyToCurveNode(KFCurveNode& node, bool) {
    status_.Clear();
    if (node.GetLayerType() != KFCL_EULER_XYZ || node.GetCount() != 3) return Fail("Works only on rotation CurveNodes");
    for (const char* name : {"X", "Y", "Z"}) {
        const KFCurveNode* child = node.FindRecursive(name);
        if (child && !child->FCurveGet()) return Fail("Works only on rotation CurveNodes");
    }
    KFCurve* curves[3];
    for (int i = 0; i < 3; i++)
        if (!(curves[i] = node.Get(i)->FCurveGet())) return Fail("Works only on rotation CurveNodes");
    if (node.GetKeyCount() == 0) return Fail("No key to be filtered");
    settings_.order = node.GetRotationOrder();
    return ApplyToCurves(curves, 3);
}

// ---------------------------------------------------------------------------
// Gimbal killer

void KFCurveFilterGimbleKiller::Reset() {
    KFCurveFilter::Reset();
    key_sync_ = true;
}

bool KFCurveFilterGimbleKiller::ApplyToCurve(KFCurve&) {
    return Fail("Need 3 KFCurve to apply a gimble killer filter");
}

bool KFCurveFilterGimbleKiller::ApplyToCurves(KFCurve** curves, int count) {
    status_.Clear();
    if (count != 3 || !curves[0] || !curves[1] || !curves[2])
        return Fail("Need 3 KFCurve to apply a gimble killer filter");
    if (const char* error = KFCurveKillGimbalFlips(curves, 3, start_, stop_, order_, key_sync_, KFCL_EULER_XYZ))
        return Fail(error);
    return true;
}

bool KFCurveFilterGimbleKiller::ApplyToCurveNode(KFCurveNode& node, bool) {
    status_.Clear();
    if (node.GetCount() != 3) return Fail("CurveNode does not have 3 childs");
    if (node.GetLayerType() != KFCL_EULER_XYZ) return Fail("Not a Rotation node");
    KFCurve* curves[3];
    const char* names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; i++) {
        const KFCurveNode* child = node.FindRecursive(names[i]);
        if (!child || !(curves[i] = child->FCurveGet())) return Fail("Not a Rotation node");
    }
    if (curves[0]->KeyGetCount() == 0) return Fail("No keys");
    order_ = node.GetRotationOrder();
    if (const char* error = KFCurveKillGimbalFlips(curves, 3, start_, stop_, order_, key_sync_, KFCL_EULER_XYZ))
        return Fail(error);
    return true;
}

// ---------------------------------------------------------------------------
// Constant key reducer

void KFCurveFilterConstantKeyReducer::Reset() {
    KFCurveFilter::Reset();
    options_ = KFCurveReducerOptions();
}

bool KFCurveFilterConstantKeyReducer::ApplyToCurve(KFCurve& curve) {
    status_.Clear();
    if (curve.KeyGetCount() == 0) return Fail("No key to be filtered");
    KFCurveReduceConstantKeys(curve, GetStartKeyIndex(curve), GetStopKeyIndex(curve), options_, true);
    return true;
}

bool KFCurveFilterConstantKeyReducer::ApplyToCurveNode(KFCurveNode& node, bool recursive) {
    if (node.GetQuaternionInterpolation() != 0) return false;
    // A node of stepped keys only has nothing flat to lose.
    if (node.GetKeyCount() > 0 && node.KeysHaveInterpolation(KFCurveFlag::Constant)) return false;
    const KFCurveReducerOptions saved = options_;
    const KFCurveNode* parent = node.GetParent();
    options_.value_tolerance = options_.derivative_tolerance =
        options_.ChannelThreshold(node.GetName(), parent ? parent->GetName() : nullptr);
    const bool result = ApplyRecursive(node, recursive);
    options_.value_tolerance = saved.value_tolerance;
    options_.derivative_tolerance = saved.derivative_tolerance;
    return result;
}

// ---------------------------------------------------------------------------
// Key synchronizer

bool KFCurveFilterKeySynchronizer::NeedApplyToCurves(KFCurve** curves, int count) {
    return KFCurveNeedSynchronize(curves, count);
}

bool KFCurveFilterKeySynchronizer::ChildCurves(KFCurveNode& node, KFCurve** out, int& count) {
    count = node.GetCount();
    if (count > kMaxCurves) return Fail("Curve count is too high. No support above 20 curves");
    for (int i = 0; i < count; i++)
        if (!(out[i] = node.Get(i)->FCurveGet())) return Fail("No keys were changed by filter");
    return true;
}

bool KFCurveFilterKeySynchronizer::NeedApplyToCurveNode(KFCurveNode& node, bool) {
    status_.Clear();
    KFCurve* curves[kMaxCurves];
    int count = 0;
    return ChildCurves(node, curves, count) && NeedApplyToCurves(curves, count);
}

bool KFCurveFilterKeySynchronizer::ApplyToCurve(KFCurve&) { return Fail("No keys were changed by filter"); }

bool KFCurveFilterKeySynchronizer::ApplyToCurves(KFCurve** curves, int count) {
    status_.Clear();
    if (count < 2) return Fail("No key were changed by filter");
    for (int i = 0; i < count; i++)
        if (!curves[i]) return Fail("No key were changed by filter");
    return KFCurveSynchronizeKeys(curves, count, start_, stop_);
}

bool KFCurveFilterKeySynchronizer::ApplyToCurveNode(KFCurveNode& node, bool) {
    status_.Clear();
    KFCurve* curves[kMaxCurves];
    int count = 0;
    // More children than the filter holds are refused here too.
    if (!ChildCurves(node, curves, count)) return false;
    return ApplyToCurves(curves, count);
}

}  // namespace fbxsdk
