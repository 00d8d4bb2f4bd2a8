// Flattening the layers and time warp of a channel tree into the keys of
// one layer, the Euler filter run after it, and the helpers the key
// reducers and rotation filters share.
#include <cmath>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {

void GiveEmptyCurves(KFCurveNode& n) {
    if (n.GetCount() == 0) {
        if (!n.FCurveGet()) n.FCurveSet(KFCurveCreate(), false);
        return;
    }
    for (int i = 0; i < n.GetCount(); i++) GiveEmptyCurves(*n.Get(i));
}

bool AllKeysHave(const KFCurveNode& n, uint32_t mask, bool& any) {
    if (const KFCurve* c = n.FCurveGet())
        for (int k = 0; k < c->KeyGetCount(); k++) {
            any = true;
            if ((c->KeyGetFlags(k) & KFCURVE_INTERPOLATION_ALL & mask) == 0) return false;
        }
    for (int i = 0; i < n.GetCount(); i++)
        if (!AllKeysHave(*n.Get(i), mask, any)) return false;
    return true;
}

}  // namespace

bool KFCurveNode::KeysHaveInterpolation(uint32_t mask, bool with_layers) const {
    bool any = false;
    for (const KFCurveNode* n = this; n; n = with_layers ? n->next_layer_ : nullptr)
        if (!AllKeysHave(*n, mask, any)) return false;
    return any;
}

bool KFCurveNode::GetRotationOffset(double* offsets, const double* rotation, const double* reference) const {
    FbxRotationOrder order(rotation_order_);
    FbxVector4 closest;
    const bool flip = order.ClosestEquivalent(closest, FbxVector4(rotation[0], rotation[1], rotation[2], 0),
                                              FbxVector4(reference[0], reference[1], reference[2], 0));
    double r[3] = {rotation[0], rotation[1], rotation[2]};
    if (flip) {
        r[0] += 180;
        r[1] = 180 - r[1];
        r[2] += 180;
    }
    constexpr double kHalf = 0.5000000000000002;
    for (int i = 0; i < 3; i++) {
        const double d = (reference[i] - r[i]) / 360;
        double whole = std::trunc(d);
        const double fraction = d - whole;
        if (fraction > kHalf) whole += 1;
        if (fraction < -kHalf) whole -= 1;
        offsets[i] = whole * 360 + (flip ? 180 : 0);
    }
    return flip;
}

void KFCurveNode::MergeLayers(int target_layer_id, FbxTime start, FbxTime stop, FbxTime period, bool use_time_warp) {
    const int count = GetValueCount();
    KFCurveNode* out = Copy(false, false, false, -1);
    GiveEmptyCurves(*out);
    KFCurveNode* warp = use_time_warp ? time_warp_ : nullptr;
    std::vector<double> values((size_t)std::max(count, 4) + 4, 0.0), warped(16, 0.0);
    if (start <= stop && period.Get() > 0) {
        FbxTime t = start, sampled;
        do {
            FbxTime at = t;
            if (warp && warp->EvaluateCurves(warped.data(), t) > warped.data()) at.SetSecondDouble(warped[0]);
            GetIdentityValues(values.data());
            AccumulateLayers(values.data(), at);
            double closest[3];
            if (out->GetLayerType() == KFCL_EULER_XYZ && out->GetClosestRotation(closest, values.data(), t))
                for (int i = 0; i < 3; i++) values[(size_t)i] = closest[i];
            out->AppendKeys(t, values.data());
            sampled = t;
            t = t + period;
        } while (sampled <= stop);
    }
    // The sampled curves take the places of the target layer's.
    KFCurveNode* target = FindLayerExact(target_layer_id);
    for (int i = 0; i < count; i++) {
        KFCurveNode* from = children_.empty() ? out : out->Get(i);
        KFCurveNode* to = !target ? nullptr : children_.empty() ? target : target->Get(i);
        if (!from) continue;
        KFCurve* curve = from->FCurveSet(nullptr, false);
        if (!curve) continue;
        if (!to) {
            curve->Destroy();
            continue;
        }
        // The target's store may belong to an animation curve (a curve
        // node's view): it takes the sampled keys in place.
        if (KFCurve* old = to->FCurveGet()) {
            curve->SetColor(old->GetColor());
            curve->SetTag(old->GetTag());
            old->CopyFrom(*curve, true);
            curve->Destroy();
        } else {
            to->FCurveSet(curve, true);
        }
    }
    out->Destroy();
}

bool KFCurveNode::MergeLayersOnImport() {
    if (!next_layer_) return false;
    FbxTimeSpan span(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
    (time_warp_ ? time_warp_ : this)->GetAnimationInterval(span);
    MergeLayers(0, span.GetStart(), span.GetStop(), GetMergePeriod(), true);
    ApplyMergeFilter(FBXSDK_TIME_MINUS_INFINITE, FBXSDK_TIME_INFINITE);
    return true;
}

bool KFCurveNode::ApplyMergeFilter(FbxTime start, FbxTime stop) {
    if (layer_type_ != KFCL_EULER_XYZ || GetCount() != 3) return false;
    KFCurve* curves[3];
    for (int i = 0; i < 3; i++) {
        curves[i] = Get(i)->FCurveGet();
        if (!curves[i]) return false;
    }
    switch (GetMergeFilterMode()) {
    case 1: {
        FbxAnimCurveFilterGimbleKiller killer;
        killer.SetStartTime(start);
        killer.SetStopTime(stop);
        killer.SetRotationOrder(rotation_order_);
        killer.SetLayerType(layer_type_);
        return killer.ApplyToKFCurves(curves, 3);
    }
    case 2: {
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetStartTime(start);
        unroll.SetStopTime(stop);
        unroll.SetRotationOrder(rotation_order_);
        unroll.SetLayerType(layer_type_);
        unroll.SetQualityTolerance(GetMergeUnrollQuality());
        unroll.SetTestForPath(GetMergeUnrollTestForPath());
        return unroll.ApplyToKFCurves(curves);
    }
    default: return false;
    }
}

}  // namespace fbxsdk
