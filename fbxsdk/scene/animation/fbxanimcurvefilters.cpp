#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fbxsdk/scene/animation/kfcurvenode.h"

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
    settings_ = KFCurveUnrollSettings();
    settings_.layer_type = 0;
    order_given_ = false;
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
    settings_.layer_type = LayerType(node);
    if (settings_.layer_type != 2) {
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
    if (!order_given_) settings_.order = node.GetRotationOrder();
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
    KFCurveUnrollSettings settings = settings_;
    settings.start = start_;
    settings.stop = stop_;
    if (const char* error = KFCurveUnrollStores(in, settings)) {
        Fail(status, error);
        return false;
    }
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
    if (const char* error = KFCurveKillGimbalFlips(stores, count, start_, stop_, order_, key_sync_, layer_type_)) {
        Fail(status, error);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Constant key reducer

void FbxAnimCurveFilterConstantKeyReducer::Reset() {
    FbxAnimCurveFilter::Reset();
    o_ = KFCurveReducerOptions();
}

bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurve(FbxAnimCurve* curve, FbxStatus* status) {
    ClearStatus(status);
    KFCurve* store = curve ? curve->GetKFCurve() : nullptr;
    if (!store || store->KeyGetCount() == 0) {
        Fail(status, "No key to be filtered");
        return false;
    }
    KFCurveReduceConstantKeys(*store, GetStartKeyIndex(*curve), GetStopKeyIndex(*curve), o_, false);
    return true;
}

bool FbxAnimCurveFilterConstantKeyReducer::ApplyToCurveNode(FbxAnimCurveNode& node, FbxStatus* status) {
    if (!node.IsAnimated() || node.GetQuaternionInterpolation() != 0) return false;
    // Nothing to reduce where every key of the whole tree, child nodes'
    // curves included, already holds its value.
    bool all_constant = true, any_key = false;
    std::vector<const KFCurveNode*> pending;
    if (const KFCurveNode* tree = node.GetKFCurveNode()) pending.push_back(tree);
    while (!pending.empty()) {
        const KFCurveNode* n = pending.back();
        pending.pop_back();
        if (const KFCurve* c = n->FCurveGet())
            for (int k = 0; k < c->KeyGetCount(); k++) {
                any_key = true;
                if (!(c->KeyGetInterpolation(k) & KFCurveFlag::Constant)) all_constant = false;
            }
        for (int i = 0; i < n->GetCount(); i++)
            if (const KFCurveNode* child = n->Get(i)) pending.push_back(child);
    }
    node.ReleaseKFCurveNode();
    if (any_key && all_constant) return false;
    const KFCurveReducerOptions saved = o_;
    const FbxAnimCurveNode* parent = node.GetDstObject<FbxAnimCurveNode>(0);
    o_.value_tolerance = o_.derivative_tolerance =
        o_.ChannelThreshold(node.GetName(), parent ? parent->GetName() : nullptr);
    const bool result = FbxAnimCurveFilter::ApplyToCurveNode(node, status);
    o_.value_tolerance = saved.value_tolerance;
    o_.derivative_tolerance = saved.derivative_tolerance;
    return result;
}

// ---------------------------------------------------------------------------
// Resample

void FbxAnimCurveFilterResample::Reset() {
    FbxAnimCurveFilter::Reset();
    keys_on_frame_ = false;
    period_.SetTime(0, 0, 0, 1, 0);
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
        resampled->ResampleSpan(*base, start, stop, period_, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, true);
    base->MergeSpan(*resampled, *kf);
    return true;
}

}  // namespace fbxsdk
