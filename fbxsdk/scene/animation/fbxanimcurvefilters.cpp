#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace fbxsdk {

namespace {
struct KFCurveDeleter {
    void operator()(KFCurve* c) const { c->Destroy(); }
};
using KFCurvePtr = std::unique_ptr<KFCurve, KFCurveDeleter>;

void Fail(FbxStatus* status, const char* message) {
    if (status) status->SetCode(FbxStatus::eFailure, "%s", message);
}
void ClearStatus(FbxStatus* status) {
    if (status) status->Clear();
}
bool IsInfinite(FbxTime t) { return t == FBXSDK_TIME_INFINITE || t == FBXSDK_TIME_MINUS_INFINITE; }

// The curves of every channel of a node, in channel order.
FbxArray<FbxAnimCurve*> NodeCurves(FbxAnimCurveNode& node) {
    FbxArray<FbxAnimCurve*> curves;
    for (unsigned i = 0; i < node.GetChannelsCount(); i++)
        for (int j = 0; j < node.GetCurveCount(i); j++) curves.Add(node.GetCurve(i, (unsigned)j));
    return curves;
}

// The layer type of a node's curves: 2 Euler rotation, 4 quaternion
// rotation, 0 anything else.
int LayerType(const FbxAnimCurveNode& node) {
    const int kind = node.GetTransformKind();
    return kind == 2 ? 2 : kind == 4 ? 4 : 0;
}


// The name of a curve node and of the composite node that holds it.
bool NamedLike(const FbxAnimCurveNode& node, const char* short_name, const char* long_name) {
    auto is = [&](const char* n) { return !std::strcmp(n, short_name) || !std::strcmp(n, long_name); };
    if (is(node.GetName())) return true;
    const FbxAnimCurveNode* parent = node.GetDstObject<FbxAnimCurveNode>(0);
    return parent && is(parent->GetName());
}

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
        inputs[c]->ReplaceWithOffsets(*rewritten[c], start, stop, (float)off_s[c], (float)off_e[c], c == 1 && flip_s,
                                      c == 1 && flip_e, false, true);
}
}  // namespace

// ---------------------------------------------------------------------------
// Base

bool FbxAnimCurveFilter::NeedApplyToCurve(FbxAnimCurve*, FbxStatus*) { return true; }

bool FbxAnimCurveFilter::NeedApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    for (int i = 0; i < count; i++) NeedApplyToCurve(curves[i], status);
    return true;
}

bool FbxAnimCurveFilter::NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    if (!node.IsAnimated()) return false;
    FbxArray<FbxAnimCurve*> curves = NodeCurves(node);
    return NeedApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::NeedApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status) {
    if (!object || !stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    FbxGetAllAnimCurves(object, stack, curves);
    return NeedApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::NeedApplyToAnimStack(FbxAnimStack* stack, FbxStatus* status) {
    if (!stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    FbxGetStackAnimCurves(stack, curves);
    return NeedApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    for (int i = 0; i < count; i++) ApplyToCurve(curves[i], status);
    return true;
}

bool FbxAnimCurveFilter::ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    if (!node.IsAnimated()) return false;
    FbxArray<FbxAnimCurve*> curves = NodeCurves(node);
    return ApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::ApplyToObject(FbxObject* object, FbxAnimStack* stack, FbxStatus* status) {
    if (!object || !stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    FbxGetAllAnimCurves(object, stack, curves);
    return ApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

bool FbxAnimCurveFilter::ApplyToAnimStack(FbxAnimStack* stack, FbxStatus* status) {
    if (!stack) return false;
    FbxArray<FbxAnimCurve*> curves;
    FbxGetStackAnimCurves(stack, curves);
    return ApplyToCurves(curves.GetArray(), curves.GetCount(), status);
}

void FbxAnimCurveFilter::Reset() {
    start_ = FBXSDK_TIME_MINUS_INFINITE;
    stop_ = FBXSDK_TIME_INFINITE;
}

int FbxAnimCurveFilter::GetStartKeyIndex(FbxAnimCurve& curve) const {
    if (curve.KeyGetCount() == 0) return -1;
    const FbxTime t = std::max(curve.KeyGetTime(0), start_);
    return std::max(0, (int)std::floor(curve.KeyFind(t)));
}

int FbxAnimCurveFilter::GetStopKeyIndex(FbxAnimCurve& curve) const {
    const int n = curve.KeyGetCount();
    if (n == 0) return -1;
    const FbxTime t = std::min(stop_, curve.KeyGetTime(n - 1));
    return std::min(n - 1, (int)std::ceil(curve.KeyFind(t)));
}

bool FbxAnimCurveFilter::GetContinuityOffset(int order, FbxVector4& out, const FbxVector4& a, const FbxVector4& b) {
    FbxVector4 scratch;
    const bool flip = FbxRotationOrder(order).ClosestEquivalent(scratch, a, b);
    const FbxVector4 p = flip ? FbxVector4(a[0] + 180, 180 - a[1], a[2] + 180, 0) : a;
    for (int c = 0; c < 3; c++) {
        const double d = (b[c] - p[c]) / 360.0;
        double k = std::trunc(d);
        const double frac = d - k;
        if (frac > 0.5000000000000002) k += 1;
        if (frac < -0.5000000000000002) k -= 1;
        out[c] = 360.0 * k + (flip ? 180.0 : 0.0);
    }
    out[3] = 0;
    return flip;
}

// ---------------------------------------------------------------------------
// Key synchronisation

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
        copies.emplace_back(curves[c]->Copy());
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

namespace {
// The key stores of curves; false when one is missing.
bool Stores(FbxAnimCurve** curves, int count, std::vector<KFCurve*>& out) {
    out.clear();
    for (int i = 0; i < count; i++) {
        KFCurve* k = curves[i] ? curves[i]->GetKFCurve() : nullptr;
        if (!k) return false;
        out.push_back(k);
    }
    return true;
}
}  // namespace

bool FbxAnimCurveFilterKeySync::NeedApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    if (count < 2) return false;
    ClearStatus(status);
    const int n = curves[0]->KeyGetCount();
    for (int c = 1; c < count; c++)
        if (curves[c]->KeyGetCount() != n) {
            Fail(status, "Key count is different in the Curves to be filtered");
            return true;
        }
    for (int j = 0; j < n; j++)
        for (int c = 1; c < count; c++)
            if (curves[c]->KeyGetTime(j) != curves[0]->KeyGetTime(j)) {
                Fail(status, "Keys are not synchronized");
                return true;
            }
    return false;
}

bool FbxAnimCurveFilterKeySync::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    ClearStatus(status);
    std::vector<KFCurve*> stores;
    if (count < 2 || !Stores(curves, count, stores)) {
        Fail(status, "No key were changed by filter");
        return false;
    }
    return KFCurveSynchronizeKeys(stores.data(), count, start_, stop_);
}

// ---------------------------------------------------------------------------
// Unroll

void FbxAnimCurveFilterUnroll::Reset() {
    FbxAnimCurveFilter::Reset();
    quality_ = 0.25;
    test_path_ = false;
    force_auto_ = false;
    order_ = 0;
    order_given_ = false;
    layer_type_ = 0;
}

bool FbxAnimCurveFilterUnroll::NeedApplyToCurves(FbxAnimCurve**, int count, FbxStatus* status) {
    ClearStatus(status);
    if (count == 3) return true;
    Fail(status, "Failure");
    return false;
}

bool FbxAnimCurveFilterUnroll::CheckNode(FbxAnimCurveNode& node, FbxStatus* status) {
    ClearStatus(status);
    if (!node.IsAnimated()) {
        Fail(status, "At least one of the 3 channels should have one or more animation keys");
        return false;
    }
    layer_type_ = LayerType(node);
    if (layer_type_ != 2) {
        Fail(status, "Not an Euler rotation node");
        return false;
    }
    int with_curve = 0;
    for (unsigned i = 0; i < node.GetChannelsCount(); i++)
        if (node.GetCurve(i, 0)) with_curve++;
    if (with_curve != 3) {
        Fail(status, "Number of animation curves is not 3");
        return false;
    }
    return true;
}

bool FbxAnimCurveFilterUnroll::NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    return CheckNode(node, status);
}

bool FbxAnimCurveFilterUnroll::ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    if (!CheckNode(node, status)) return false;
    if (!order_given_) order_ = node.GetRotationOrder();
    FbxAnimCurve* curves[3];
    int n = 0;
    for (unsigned i = 0; i < node.GetChannelsCount() && n < 3; i++)
        if (FbxAnimCurve* c = node.GetCurve(i, 0)) curves[n++] = c;
    return ApplyToCurves(curves, 3, nullptr);
}

bool FbxAnimCurveFilterUnroll::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    ClearStatus(status);
    if (count != 3) {
        Fail(status, "Number of animation curves is not 3");
        return false;
    }
    std::vector<KFCurve*> in;
    if (!Stores(curves, 3, in)) {
        Fail(status, "Not enough animation curves found");
        return false;
    }
    return ApplyToKFCurves(in.data(), status);
}

bool FbxAnimCurveFilterUnroll::ApplyToKFCurves(KFCurve* const* in, FbxStatus* status) {
    ClearStatus(status);
    FbxTime first = FBXSDK_TIME_INFINITE, last = FBXSDK_TIME_MINUS_INFINITE;
    for (KFCurve* k : {in[0], in[1], in[2]})
        if (k->KeyGetCount() > 0) {
            first = std::min(first, k->KeyGetTime(0));
            last = std::max(last, k->KeyGetTime(k->KeyGetCount() - 1));
        }
    if (first == FBXSDK_TIME_INFINITE) {
        Fail(status, "No keys");
        return false;
    }
    const FbxTime start = std::max(start_, first), stop = std::min(stop_, last);
    KFCurvePtr tmp[3] = {KFCurvePtr(in[0]->Copy()), KFCurvePtr(in[1]->Copy()), KFCurvePtr(in[2]->Copy())};
    KFCurve* t[3] = {tmp[0].get(), tmp[1].get(), tmp[2].get()};
    if (KFCurveNeedSynchronize(t, 3)) KFCurveSynchronizeKeys(t, 3, start_, stop_);
    int hint = 0;
    const int k = (int)t[0]->KeyFind(start, &hint);
    const int end = (int)t[0]->KeyFind(stop, &hint);
    if (t[0]->KeyGetCount() == 0 || k < 0) {
        Fail(status, "No key to be filtered");
        return false;
    }
    FbxVector4 ref = k == 0 ? FbxVector4(0, 0, 0, 0) : Triple(t, k);
    const FbxRotationOrder order(order_);
    for (int i = k; i <= end; i++) {
        const FbxVector4 cur = Triple(t, i);
        FbxVector4 out;
        const bool flipped = order.ClosestEquivalent(out, cur, ref);
        for (int c = 0; c < 3; c++) t[c]->KeySetValue(i, (float)out[c]);
        if (force_auto_ && flipped)
            for (int c = 0; c < 3; c++) {
                const uint32_t mode = t[c]->KeyGetTangentMode(i);
                if ((t[c]->KeyGetFlags(i) & KFCURVE_INTERPOLATION_CUBIC) &&
                    (mode == KFCURVE_TANGEANT_USER || mode == KFCURVE_TANGEANT_BREAK)) {
                    t[c]->KeySetTangentMode(i, KFCURVE_GENERIC_CLAMP_PROGRESSIVE | KFCURVE_TANGEANT_AUTO, true);
                    t[c]->KeySetLeftDerivative(i, 0);
                    t[c]->KeySetRightDerivative(i, 0);
                    t[c]->KeySetLeftWeight(i, 1.0 / 3.0);
                    t[c]->KeySetRightWeight(i, 1.0 / 3.0);
                }
            }
        const FbxVector4 next_ref = FbxVector4(out[0], out[1], out[2], 0);
        if (!test_path_ || PathQuality(ref, next_ref) >= quality_) ref = next_ref;
    }
    if (k == end) return true;
    WriteBackRotation(in, t, layer_type_, order_, start_, stop_);
    return true;
}

// ---------------------------------------------------------------------------
// Gimbal killer

void FbxAnimCurveFilterGimbleKiller::Reset() {
    FbxAnimCurveFilter::Reset();
    key_sync_ = true;
    layer_type_ = 0;
}

bool FbxAnimCurveFilterGimbleKiller::CheckNode(FbxAnimCurveNode& node, FbxStatus* status, int& count) {
    ClearStatus(status);
    if (!node.IsAnimated()) {
        Fail(status, "Not all channels are animated");
        return false;
    }
    layer_type_ = LayerType(node);
    if (layer_type_ != 2 && layer_type_ != 4) {
        Fail(status, "Not a Rotation node");
        return false;
    }
    count = 0;
    for (unsigned i = 0; i < node.GetChannelsCount(); i++)
        if (node.GetCurve(i, 0)) count++;
    if (count != (layer_type_ == 4 ? 4 : 3)) {
        Fail(status, "Not enough animation curves");
        return false;
    }
    return true;
}

bool FbxAnimCurveFilterGimbleKiller::NeedApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    int count = 0;
    return CheckNode(node, status, count);
}

bool FbxAnimCurveFilterGimbleKiller::ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    int count = 0;
    if (!CheckNode(node, status, count)) return false;
    order_ = node.GetRotationOrder();
    FbxAnimCurve* curves[4];
    int n = 0;
    for (unsigned i = 0; i < node.GetChannelsCount() && n < 4; i++)
        if (FbxAnimCurve* c = node.GetCurve(i, 0)) curves[n++] = c;
    return ApplyToCurves(curves, n, nullptr);
}

bool FbxAnimCurveFilterGimbleKiller::ApplyToCurves(FbxAnimCurve** curves, int count, FbxStatus* status) {
    ClearStatus(status);
    std::vector<KFCurve*> in;
    if (count != (layer_type_ == 4 ? 4 : 3) || !Stores(curves, count, in)) {
        Fail(status, "Not enough animation curves");
        return false;
    }
    return ApplyToKFCurves(in.data(), count, status);
}

bool FbxAnimCurveFilterGimbleKiller::ApplyToKFCurves(KFCurve* const* stores, int count, FbxStatus* status) {
    ClearStatus(status);
    std::vector<KFCurve*> in(stores, stores + count);
    if (count < 3 || in[0]->KeyGetCount() == 0) {
        Fail(status, "No keys");
        return false;
    }
    if (key_sync_ && KFCurveNeedSynchronize(in.data(), count)) KFCurveSynchronizeKeys(in.data(), count, start_, stop_);
    const FbxTime from = std::max(in[0]->KeyGetTime(0), start_);
    const int s = std::max(0, (int)std::floor(in[0]->KeyFind(from)));
    const int key_count = in[0]->KeyGetCount();
    KFCurvePtr out_store[3];
    KFCurve* o[3];
    for (int c = 0; c < 3; c++) {
        out_store[c].reset(KFCurveCreate());
        o[c] = out_store[c].get();
        o[c]->CopyFrom(*in[c], false);
        o[c]->ResizeKeyBuffer(key_count, false);
        o[c]->KeyModifyBegin();
        for (int i = 0; i <= s; i++) o[c]->CopyKey(i, *in[c], i);
    }
    FbxVector4 previous = Triple(in.data(), s);
    double t_prev = in[0]->KeyGetTime(s).GetSecondDouble();
    const FbxRotationOrder order(order_);
    constexpr double kJump = 75, kStep = 1.0 / 1200.0;
    auto store = [&](double seconds, const FbxVector4& v) {
        FbxTime t;
        t.SetSecondDouble(seconds);
        for (int c = 0; c < 3; c++) {
            KFCurveKeyDesc d;
            d.mTime = t;
            d.mValue = (float)v[c];
            d.mFlags = KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_TIME_INDEPENDENT;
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
        FbxVector4 cur = Triple(in.data(), k);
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
        for (int c = 0; c < 3; c++) {
            KFCurveKeyDesc d;
            d.mTime = key_time;
            d.mValue = (float)cur[c];
            d.mFlags = KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_TIME_INDEPENDENT;
            d.mWeight[0] = d.mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
            o[c]->KeyAdd(key_time, d);
        }
        previous = cur;
        t_prev = t_cur;
    }
    for (int c = 0; c < 3; c++) o[c]->KeyModifyEnd();
    if (layer_type_ == 4) {
        for (int c = 0; c < 3; c++) in[c]->Replace(*o[c], start_, stop_, false, true);
    } else {
        WriteBackRotation(in.data(), o, layer_type_, order_, start_, stop_);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Constant key reducer

void FbxAnimCurveFilterConstantKeyReducer::Reset() {
    FbxAnimCurveFilter::Reset();
    derivative_tolerance_ = (double)0.009f;
    value_tolerance_ = (double)0.009f;
    translation_ = (double)0.00009f;
    rotation_ = (double)0.009f;
    scaling_ = (double)0.004f;
    default_ = (double)0.009f;
    keep_ends_ = false;
    keep_one_ = false;
    only_auto_ = true;
}

bool FbxAnimCurveFilterConstantKeyReducer::IsFlat(FbxAnimCurve& c, int n, int first, int last, double lo,
                                                  double hi) const {
    for (int j = n + 2; j >= n - 2; j--) {
        if (j < first || j > last) continue;
        if ((uint32_t)c.KeyGetInterpolation(j) & KFCURVE_INTERPOLATION_CUBIC) {
            if (only_auto_ && !((uint32_t)c.KeyGetTangentMode(j) & KFCURVE_TANGEANT_AUTO)) return false;
            if (c.KeyGetLeftAuto(j) != 0 || c.KeyGetRightAuto(j) != 0) return false;
        }
        const double v = c.KeyGetValue(j);
        if (v < lo || v > hi) return false;
    }
    return true;
}

bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    ClearStatus(status);
    if (!curve || curve->KeyGetCount() == 0) {
        Fail(status, "No key to be filtered");
        return false;
    }
    const int a = GetStartKeyIndex(*curve);
    int b = GetStopKeyIndex(*curve);
    int e = b, floor_index = a;
    if (keep_ends_) {
        e = b - 1;
        if (e < 0) return true;
        floor_index = a + 1;
    }
    curve->KeyModifyBegin();
    while (e >= floor_index) {
        const double v = curve->KeyGetValue(e);
        const double lo = v - value_tolerance_, hi = v + value_tolerance_;
        int run = 0, lowest = e, next = e;
        while (e >= floor_index) {
            next = e - 1;
            if (!IsFlat(*curve, e, a, b, lo, hi)) break;
            run++;
            lowest = e;
            e = next;
        }
        if (run > 0) {
            if (run != curve->KeyGetCount())
                curve->KeyRemove(lowest, lowest + run - 1);
            else if (keep_one_)
                curve->KeyRemove(a + 1, b);
            else
                curve->ClearKeys();
            b -= run;
        }
        if (next < floor_index) break;
        e = next;
    }
    curve->KeyModifyEnd();
    return true;
}

bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    if (!node.IsAnimated() || node.GetQuaternionInterpolation() != 0) return false;
    bool all_constant = true, any_key = false;
    for (unsigned i = 0; i < node.GetChannelsCount(); i++)
        for (int j = 0; j < node.GetCurveCount(i); j++) {
            FbxAnimCurve* c = node.GetCurve(i, (unsigned)j);
            for (int k = 0; k < c->KeyGetCount(); k++) {
                any_key = true;
                if (!((uint32_t)c->KeyGetInterpolation(k) & KFCURVE_INTERPOLATION_CONSTANT)) all_constant = false;
            }
        }
    if (any_key && all_constant) return false;
    const double saved_value = value_tolerance_, saved_derivative = derivative_tolerance_;
    double threshold = default_;
    if (NamedLike(node, "R", "Lcl Rotation"))
        threshold = rotation_;
    else if (NamedLike(node, "S", "Lcl Scaling"))
        threshold = scaling_;
    else if (NamedLike(node, "T", "Lcl Translation"))
        threshold = translation_;
    value_tolerance_ = derivative_tolerance_ = threshold;
    const bool result = FbxAnimCurveFilter::ApplyToCurveNode(node, status);
    value_tolerance_ = saved_value;
    derivative_tolerance_ = saved_derivative;
    return result;
}

// ---------------------------------------------------------------------------
// Resample

void FbxAnimCurveFilterResample::Reset() {
    FbxAnimCurveFilter::Reset();
    keys_on_frame_ = false;
    period_ = FbxTime();
    period_.SetFrame(1);
    follow_ = false;
}

bool FbxAnimCurveFilterResample::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    ClearStatus(status);
    if (period_.Get() <= 0) {
        Fail(status, "Bad period");
        return false;
    }
    KFCurve* kf = curve ? curve->GetKFCurve() : nullptr;
    const int n = kf ? kf->KeyGetCount() : 0;
    FbxTime start = start_, stop = stop_;
    if (start == FBXSDK_TIME_MINUS_INFINITE && n > 0) start = kf->KeyGetTime(0);
    if (stop == FBXSDK_TIME_INFINITE && n > 0) stop = kf->KeyGetTime(n - 1);
    if (!kf || IsInfinite(start) || IsInfinite(stop)) {
        Fail(status, "Bad interval");
        return false;
    }
    if (keys_on_frame_) {
        const int64_t p = period_.Get();
        const int64_t s = start.Get();
        int64_t down = s / p;
        if (s % p != 0 && s < 0) down--;
        if (s % p != 0 && down * p > 0) start = FbxTime(down * p + p);
    }
    if (!(start < stop)) {
        Fail(status, "Bad interval");
        return false;
    }
    KFCurvePtr base(kf->Copy());
    KFCurvePtr resampled(KFCurveCreate());
    resampled->CopyFrom(*kf, false);
    if (follow_)
        resampled->ResampleSpanKeepingKeyTypes(*base, start, stop, period_, true);
    else
        resampled->ResampleSpan(*base, start, stop, period_, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, true);
    base->MergeSpan(*resampled, *kf);
    return true;
}

}  // namespace fbxsdk
