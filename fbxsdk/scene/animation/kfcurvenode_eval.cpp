// Evaluation of channel trees: time warps, rotation interpolation, layer
// blending by layer type, quaternion layers back to Euler angles, and the
// per-node cache of the last result.
#include <algorithm>
#include <vector>

#include "fbxsdk/scene/animation/fbxrotationinterpolation.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

namespace {

// Scratch values of a layer: on the stack for the usual sizes.
struct Scratch {
    double small[16];
    std::vector<double> big;
    double* Get(int n) {
        if (n <= 16) return small;
        big.assign((size_t)n, 0);
        return big.data();
    }
};

// Values a node writes when evaluated: its own curve's, then its
// children's (three for an Euler or quaternion base node).
int WrittenCount(const KFCurveNode& n) {
    int count = n.FCurveGet() ? 1 : 0;
    if (n.GetLayerType() == KFCL_QUAT && n.GetLayerId() == 0) return count + 3;
    if (n.GetLayerType() == KFCL_EULER_XYZ && n.GetCount() >= 3) return count + 3;
    for (int i = 0; i < n.GetCount(); i++) count += WrittenCount(*n.Get(i));
    return count;
}

}  // namespace

double* KFCurveNode::EvaluateCurves(double* out, FbxTime time, int* hint) const {
    if (curve_) *out++ = curve_->Evaluate(time, hint);
    for (KFCurveNode* c : children_) out = c->EvaluateCurves(out, time, nullptr);
    return out;
}

double* KFCurveNode::InterpolateRotation(double* out, FbxTime time, int* hint, bool use_cache) {
    (void)hint;
    const KFCurve* curves[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3 && i < GetCount(); i++) curves[i] = Get(i)->curve_;
    if (quaternion_interpolation_ == 0 || GetCount() < 3 ||
        !FbxInterpolateRotationCurves(curves, quaternion_interpolation_, rotation_order_, time, out)) {
        double* p = out;
        for (int i = 0; i < 3 && i < GetCount(); i++) p = Get(i)->Evaluate(p, time, nullptr, use_cache);
        return out + 3;
    }
    if (use_cache && layer_id_ == 0)
        for (int i = 0; i < 3; i++) Get(i)->SetCachedValues(time, out + i, 1);
    return out + 3;
}

double* KFCurveNode::Evaluate(double* out, FbxTime time, int* hint, bool use_cache) {
    int local_hint = 0;
    if (!hint) hint = &local_hint;
    if (time_warp_) {
        double warped[16];
        Scratch s;
        double* w = WrittenCount(*time_warp_) <= 16 ? warped : s.Get(WrittenCount(*time_warp_));
        if (time_warp_->Evaluate(w, time, nullptr, use_cache) > w) {
            FbxTime t;
            t.SetSecondDouble(w[0]);
            time = t;
        }
    }
    const bool quaternion_base = layer_type_ == KFCL_QUAT && layer_id_ == 0;
    const int cached_count = (curve_ ? 1 : 0) + (quaternion_base ? 3 : GetCount());
    if (use_cache && IsCacheValid() && layer_id_ == 0 && cached_count <= 4 &&
        (time == cached_time_ || (flags_ & KFCN_CACHE_ALL_TIMES))) {
        for (int i = 0; i < cached_count; i++) out[i] = cached_values_[i];
        return out + cached_count;
    }
    double* start = out;
    if (curve_) *out++ = curve_->Evaluate(time, hint);
    double* values = out;  // the children's values
    FbxQuaternion q(0, 0, 0, 1);
    if (quaternion_base) {
        for (int i = 0; i < 4 && i < GetCount(); i++) {
            double v[16];
            if (Get(i)->Evaluate(v, time, nullptr, use_cache) > v) q[i] = v[0];
        }
    } else if (layer_type_ == KFCL_EULER_XYZ && GetCount() >= 3) {
        out = InterpolateRotation(out, time, nullptr, use_cache);
    } else {
        for (KFCurveNode* c : children_) out = c->Evaluate(out, time, nullptr, use_cache);
    }
    if (next_layer_) {
        Scratch s;
        double* layer = s.Get(WrittenCount(*next_layer_));
        next_layer_->Evaluate(layer, time, nullptr, use_cache);
        if (curve_) {
            if (layer_type_ == KFCL_NOLAYER || layer_type_ == KFCL_ADD)
                start[0] += layer[0];
            else if (layer_type_ == KFCL_MULT)
                start[0] *= layer[0];
        } else {
            const int n = next_layer_->GetCount();
            if (layer_type_ == KFCL_NOLAYER || layer_type_ == KFCL_ADD) {
                for (int i = 0; i < n; i++) values[i] += layer[i];
            } else if (layer_type_ == KFCL_MULT) {
                for (int i = 0; i < n; i++) values[i] *= layer[i];
            } else if (layer_type_ == KFCL_EULER_XYZ) {
                const FbxRotationOrder order(rotation_order_);
                FbxAMatrix a, b;
                order.V2M(a, FbxVector4(values[0], values[1], values[2], 0));
                order.V2M(b, FbxVector4(layer[0], layer[1], layer[2], 0));
                FbxVector4 e;
                order.M2V(e, a * b);
                for (int i = 0; i < 3; i++) values[i] = e[i];
            } else if (layer_type_ == KFCL_QUAT) {
                const FbxQuaternion lq(layer[0], layer[1], layer[2], layer[3]);
                if (quaternion_base) {
                    q = q * lq;
                } else {
                    const FbxQuaternion r = FbxQuaternion(values[0], values[1], values[2], values[3]) * lq;
                    for (int i = 0; i < 4; i++) values[i] = r[i];
                }
            }
        }
    }
    if (quaternion_base) {
        FbxAMatrix m;
        m.SetQ(q);
        const FbxVector4 e = m.GetR();
        for (int i = 0; i < 3; i++) *out++ = e[i];
    }
    if (use_cache && layer_id_ == 0 && cached_count <= 4 && out - start == cached_count)
        SetCachedValues(time, start, cached_count);
    return out;
}

double* KFCurveNode::EvaluateLayer(double* out, FbxTime time, int layer_id, int* hint) {
    KFCurveNode* layer = FindLayerExact(GetLayerId(layer_id));
    if (!layer) return out;
    if (layer->curve_) *out++ = layer->curve_->Evaluate(time, hint);
    if (layer->layer_type_ == KFCL_EULER_XYZ && layer->GetCount() >= 3) return layer->InterpolateRotation(out, time);
    for (KFCurveNode* c : layer->children_) out = c->EvaluateCurves(out, time, nullptr);
    return out;
}

void KFCurveNode::CombineLayerValues(double* out, const double* a, const double* b) const {
    const int n = GetValueCount();
    switch (layer_type_) {
    case KFCL_EULER_XYZ: {
        FbxAMatrix ma, mb;
        ma.SetR(FbxVector4(a[0], a[1], a[2], 0));
        mb.SetR(FbxVector4(b[0], b[1], b[2], 0));
        const FbxVector4 e = (ma * mb).GetR();
        for (int i = 0; i < 3; i++) out[i] = e[i];
        break;
    }
    case KFCL_MULT:
        for (int i = 0; i < n; i++) out[i] = a[i] * b[i];
        break;
    case KFCL_QUAT: {
        const FbxQuaternion r = FbxQuaternion(a[0], a[1], a[2], a[3]) * FbxQuaternion(b[0], b[1], b[2], b[3]);
        for (int i = 0; i < 4; i++) out[i] = r[i];
        break;
    }
    default:
        for (int i = 0; i < n; i++) out[i] = a[i] + b[i];
        break;
    }
}

void KFCurveNode::AccumulateLayers(double* values, FbxTime time, const int* ids, int id_count, int position,
                                   int* hint) {
    Scratch s;
    for (KFCurveNode* n = this; n; n = n->next_layer_) {
        if (ids) {
            while (position < id_count && n->layer_id_ > ids[position]) position++;
            if (position >= id_count) return;
            if (n->layer_id_ < ids[position]) continue;
        }
        double* layer = s.Get(std::max(4, WrittenCount(*n) + 4));
        EvaluateLayer(layer, time, n->layer_id_, hint);
        CombineLayerValues(values, values, layer);
        if (ids) position++;
    }
}

}  // namespace fbxsdk
