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
            if ((c->KeyGetFlags(k) & KFCurveFlag::InterpolationMask & mask) == 0) return false;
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

void KFCurveNode::Replace(const KFCurveNode& src, FbxTime start, FbxTime stop, bool exact, bool border, FbxTime o) {
    auto curves_of = [](const KFCurveNode& n, int count, KFCurve** out) {
        if (n.GetCount() != count) return false;
        for (int i = 0; i < count; i++)
            if (!(out[i] = n.Get(i)->FCurveGet())) return false;
        return true;
    };
    KFCurve *d[4], *s[4];
    if (layer_type_ == KFCL_EULER_XYZ && curves_of(*this, 3, d) && curves_of(src, 3, s)) {
        double dv_s[3], dv_e[3], sv_s[3], sv_e[3];
        bool keys_before = false;
        for (int c = 0; c < 3; c++) {
            dv_s[c] = d[c]->Evaluate(start + o);
            dv_e[c] = d[c]->Evaluate(stop + o);
            sv_s[c] = s[c]->Evaluate(start);
            sv_e[c] = s[c]->Evaluate(stop);
            keys_before = keys_before || (d[c]->KeyGetCount() > 0 && d[c]->KeyGetTime(0) < start + o);
        }
        double off_s[3] = {0, 0, 0}, off_e[3];
        bool flip_s = false;
        if (keys_before) {
            flip_s = GetRotationOffset(off_s, sv_s, dv_s);
            sv_e[0] += off_s[0];
            sv_e[1] = flip_s ? off_s[1] - sv_e[1] : sv_e[1] + off_s[1];
            sv_e[2] += off_s[2];
        }
        const bool flip_e = GetRotationOffset(off_e, dv_e, sv_e);
        for (int c = 0; c < 3; c++)
            d[c]->ReplaceWithValueOffset(*s[c], start, stop, (float)off_s[c], (float)off_e[c], c == 1 && flip_s,
                                         c == 1 && flip_e, exact, border, o);
        return;
    }
    if (layer_type_ == KFCL_QUAT && curves_of(*this, 4, d) && curves_of(src, 4, s)) {
        double ls = 0, le = 0;
        for (int c = 0; c < 4; c++) {
            const double a = d[c]->Evaluate(start + o), b = d[c]->Evaluate(stop + o);
            ls += a * a;
            le += b * b;
        }
        for (int c = 0; c < 4; c++)
            d[c]->ReplaceQuaternion(*s[c], start, stop, (float)std::sqrt(ls), (float)std::sqrt(le), exact, border, o);
        return;
    }
    if (curve_ && src.curve_) curve_->Replace(*src.curve_, start, stop, exact, border, o);
    if (GetCount() == src.GetCount())
        for (int i = 0; i < GetCount(); i++) Get(i)->Replace(*src.Get(i), start, stop, exact, border, o);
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
    switch (GetMergeFilterMode()) {
    case 1: {
        KFCurveFilterGimbleKiller killer;
        killer.SetStartTime(start);
        killer.SetStopTime(stop);
        return killer.ApplyToCurveNode(*this, true);
    }
    case 2: {
        KFCurveFilterUnroll unroll;
        unroll.SetStartTime(start);
        unroll.SetStopTime(stop);
        unroll.SetQualityTolerance(GetMergeUnrollQuality());
        unroll.SetTestForPath(GetMergeUnrollTestForPath());
        return unroll.ApplyToCurveNode(*this, true);
    }
    default: return false;
    }
}

}  // namespace fbxsdk
