// Pivot conversion: a node's transform and animation rewritten from one
// pivot set to the other without moving what the node places, and the
// baking of a subtree into plain translation, XYZ rotation and scaling for
// formats and applications that know no pivots.
#include <cmath>
#include <algorithm>
#include <set>
#include <vector>

#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilter_matrixconverter.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxpose.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

// The geometries whose pivot one conversion has changed already.
struct FbxNode::PivotConversion {
    std::set<const FbxGeometry*> geometries;
};

namespace {

constexpr double kTolerance = 1e-6;

FbxVector4 V(const FbxDouble3& d) { return FbxVector4(d[0], d[1], d[2]); }
FbxDouble3 D(const FbxVector4& v) { return FbxDouble3(v[0], v[1], v[2]); }

bool NonZero(const FbxVector4& v) {
    return std::fabs(v[0]) > kTolerance || std::fabs(v[1]) > kTolerance || std::fabs(v[2]) > kTolerance;
}

FbxAMatrix TranslationMatrix(const FbxVector4& t) {
    FbxAMatrix m;
    m.SetT(FbxVector4(t[0], t[1], t[2], 1));
    return m;
}

FbxGeometry* NodeGeometry(const FbxNode& node) { return FbxCast<FbxGeometry>(node.GetNodeAttribute()); }

FbxAnimLayer* FirstLayer(FbxAnimStack* stack) { return stack ? stack->GetLayer(0) : nullptr; }

}  // namespace

void FbxNode::SetQuaternionInterpolation(EPivotSet set, int mode) {
    pivots_[set].quaternion = mode;
    if (set == eSourcePivot) QuaternionInterpolate.Set(mode);
}

void FbxNode::SetUseRotationSpaceForLimitOnly(EPivotSet set, bool on) {
    pivots_[set].limit_only = on;
    if (set == eSourcePivot) {
        RotationSpaceForLimitOnly.Set(on);
        transform_.SetRotationSpaceForLimitOnly(on);
    }
}

void FbxNode::SetPivotStateRecursive(EPivotSet set, EPivotState state) {
    SetPivotState(set, state);
    for (int i = 0; i < GetChildCount(); i++) GetChild(i)->SetPivotStateRecursive(set, state);
}

void FbxNode::ResetLimitsRecursive() {
    const FbxDouble3 zero(0, 0, 0), one(1, 1, 1);
    for (FbxPropertyBool* flag :
         {&TranslationActive, &RotationActive,  &ScalingActive,   &TranslationMinX, &TranslationMinY, &TranslationMinZ,
          &TranslationMaxX,   &TranslationMaxY, &TranslationMaxZ, &RotationMinX,    &RotationMinY,    &RotationMinZ,
          &RotationMaxX,      &RotationMaxY,    &RotationMaxZ,    &ScalingMinX,     &ScalingMinY,     &ScalingMinZ,
          &ScalingMaxX,       &ScalingMaxY,     &ScalingMaxZ})
        flag->Set(false);
    TranslationMin.Set(zero);
    TranslationMax.Set(zero);
    RotationMin.Set(zero);
    RotationMax.Set(zero);
    ScalingMin.Set(one);
    ScalingMax.Set(one);
    UpdatePivotsAndLimitsFromProperties();
    for (int i = 0; i < GetChildCount(); i++) GetChild(i)->ResetLimitsRecursive();
}

void FbxNode::UpdatePropertiesFromPivotsAndLimits() {
    PivotSetToProperties();
    auto store = [](const FbxLimits& l, FbxPropertyBool& active, FbxPropertyBool* min_axes[3],
                    FbxPropertyBool* max_axes[3], FbxPropertyDouble3& min, FbxPropertyDouble3& max) {
        active.Set(l.GetActive());
        bool mn[3], mx[3];
        l.GetMinActive(mn[0], mn[1], mn[2]);
        l.GetMaxActive(mx[0], mx[1], mx[2]);
        for (int i = 0; i < 3; i++) {
            min_axes[i]->Set(mn[i]);
            max_axes[i]->Set(mx[i]);
        }
        min.Set(D(l.GetMin()));
        max.Set(D(l.GetMax()));
    };
    FbxPropertyBool* tmin[3] = {&TranslationMinX, &TranslationMinY, &TranslationMinZ};
    FbxPropertyBool* tmax[3] = {&TranslationMaxX, &TranslationMaxY, &TranslationMaxZ};
    FbxPropertyBool* rmin[3] = {&RotationMinX, &RotationMinY, &RotationMinZ};
    FbxPropertyBool* rmax[3] = {&RotationMaxX, &RotationMaxY, &RotationMaxZ};
    FbxPropertyBool* smin[3] = {&ScalingMinX, &ScalingMinY, &ScalingMinZ};
    FbxPropertyBool* smax[3] = {&ScalingMaxX, &ScalingMaxY, &ScalingMaxZ};
    // Copies: a property write brings the transform record in step again.
    const FbxLimits t = transform_.GetTranslationLimits(), r = transform_.GetRotationLimits(),
                    s = transform_.GetScalingLimits();
    store(t, TranslationActive, tmin, tmax, TranslationMin, TranslationMax);
    store(r, RotationActive, rmin, rmax, RotationMin, RotationMax);
    store(s, ScalingActive, smin, smax, ScalingMin, ScalingMax);
}

void FbxNode::ConvertPivotAnimationRecursive(FbxAnimStack* stack, EPivotSet target, double frame_rate,
                                             bool key_reduce) {
    PivotConversion conversion;
    auto walk = [&](auto&& self, FbxNode* node) -> void {
        node->ConvertPivotAnimation(stack, target, frame_rate, key_reduce, conversion);
        for (int i = 0; i < node->GetChildCount(); i++) self(self, node->GetChild(i));
    };
    walk(walk, this);
}

namespace {

// The transform record of one pivot set: what the node's evaluation uses
// when that set holds the node's pivots (an inactive set places nothing).
FbxTransform SetRecord(const FbxTransform& node_record, bool active, const FbxVector4& roff, const FbxVector4& rpiv,
                       const FbxVector4& soff, const FbxVector4& spiv, const FbxVector4& pre, const FbxVector4& post,
                       int order, bool limit_only) {
    FbxTransform t;
    t.SetInheritType(node_record.GetInheritType());
    t.GetRotationOrder() = FbxRotationOrder(order);
    t.SetRotationSpaceForLimitOnly(limit_only);
    // Order, pre- and post-rotation count only while the rotation is active.
    t.GetRotationLimits().SetActive(node_record.GetRotationLimits().GetActive());
    if (active) {
        t.SetRotationOffset(roff);
        t.SetRotationPivot(rpiv);
        t.SetScalingOffset(soff);
        t.SetScalingPivot(spiv);
        t.SetPreRotation(pre);
        t.SetPostRotation(post);
    }
    return t;
}

FbxAMatrix ScalingMatrix(const FbxVector4& s) {
    FbxAMatrix m;
    m.SetS(s);
    return m;
}

// The local matrix of translation, rotation and scaling values under a record.
FbxAMatrix LocalMatrix(const FbxTransform& x, const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
    FbxAMatrix rm;
    x.RotationToMatrix(rm, r);
    FbxVector4 lt;
    x.GetTranslationWithPivots(lt, t, rm, ScalingMatrix(s));
    return TranslationMatrix(lt) * rm * ScalingMatrix(s);
}

// The values that give a local matrix under a record (a sheared matrix
// loses its shear).
void SolveLocal(const FbxTransform& y, const FbxAMatrix& local, FbxVector4& t, FbxVector4& r, FbxVector4& s) {
    s = local.GetS();
    for (int i = 0; i < 3; i++)
        if (std::fabs(s[i]) < 1e-12) s[i] = 1e-12;
    FbxAMatrix q = local;
    q.SetT(FbxVector4(0, 0, 0, 1));
    q = q * ScalingMatrix(s).Inverse();
    y.MatrixToRotation(r, q);
    r[3] = 0;
    FbxAMatrix rm;
    y.RotationToMatrix(rm, r);
    FbxVector4 t0;
    y.GetTranslationWithPivots(t0, FbxVector4(0, 0, 0, 1), rm, ScalingMatrix(s));
    const FbxVector4 lt = local.GetT();
    t = FbxVector4(lt[0] - t0[0], lt[1] - t0[1], lt[2] - t0[2], 1);
}

}  // namespace

namespace {

FbxAMatrix RotationMatrix(const FbxVector4& angles) {
    FbxAMatrix m;
    m.SetROnlyXYZ(angles);
    return m;
}

// The pivot terms of one set as the node's evaluation sees them: an inactive
// set places nothing; pre- and post-rotation and the rotation order count
// only while the rotation is active and not kept for the limits alone.
struct EffectivePivots {
    FbxVector4 roff, rpiv, soff, spiv, pre, post;
    int order = 0;
    EffectivePivots(const FbxNode::Pivot& p, bool rotation_active) {
        const bool active = p.state == FbxNode::ePivotActive, space = rotation_active && !p.limit_only;
        if (active) {
            roff = p.roff;
            rpiv = p.rpiv;
            soff = p.soff;
            spiv = p.spiv;
        }
        if (active && space) {
            pre = p.pre;
            post = p.post;
        }
        order = space ? p.order : 0;
    }
};

// Fills the matrix converter's source set with the difference between two
// pivot sets, so that its products
//   m12 m11 m0 . T . m8 . R . m11^-1 . S . m12^-1
// give the source set's local matrix, moved by the destination's rotation
// offset: m8 carries the rotation offsets and the rotation pivot, m11 the
// inverse of what lies between the rotation and the scaling (post-rotation,
// scaling offset and pivots), m12 the scaling pivot and m0 undoes both on the
// left. The products place nothing between the translation and the rotation
// but a translation, and the destination side decomposes into plain values:
// a source pre-rotation or a destination with pivots of its own is not
// carried.
bool ConverterCarries(const EffectivePivots& a, const EffectivePivots& b) {
    return !NonZero(a.pre) && !NonZero(b.rpiv) && !NonZero(b.soff) && !NonZero(b.spiv) && !NonZero(b.pre) &&
           !NonZero(b.post);
}

void FillConverter(FbxAnimCurveFilterMatrixConverter& filter, const EffectivePivots& a, const EffectivePivots& b) {
    const FbxVector4 between = a.soff + a.spiv - a.rpiv;
    const FbxAMatrix m8 = TranslationMatrix(a.roff - b.roff + a.rpiv);
    const FbxAMatrix m11 = (RotationMatrix(a.post).Inverse() * TranslationMatrix(between)).Inverse();
    const FbxAMatrix m12 = TranslationMatrix(a.spiv);
    filter.SetSourceMatrix(0, m11.Inverse() * m12.Inverse());
    filter.SetSourceMatrix(8, m8);
    filter.SetSourceMatrix(11, m11);
    filter.SetSourceMatrix(12, m12);
    filter.SetSourceRotationOrder(a.order);
    filter.SetDestRotationOrder(b.order);
}

// Whether two sets' vectors differ, an inactive set counting as zero.
bool Differs(bool x_active, const FbxVector4& x, bool y_active, const FbxVector4& y) {
    const FbxVector4 zero(0, 0, 0, 0);
    return NonZero((x_active ? x : zero) - (y_active ? y : zero));
}
}  // namespace

void FbxNode::ConvertPivotGeometry(EPivotSet from, EPivotSet to, PivotConversion& conversion) {
    FbxGeometry* geometry = NodeGeometry(*this);
    if (!geometry) return;
    // A shared geometry moves once per conversion.
    if (geometry->GetNodeCount() > 1 && !conversion.geometries.insert(geometry).second) return;
    const Pivot& a = GetPivotSet(from);
    const Pivot& b = GetPivotSet(to);
    const FbxAMatrix ga = a.state == ePivotActive ? FbxAMatrix(a.gt, a.gr, a.gs) : FbxAMatrix();
    const FbxAMatrix gb = b.state == ePivotActive ? FbxAMatrix(b.gt, b.gr, b.gs) : FbxAMatrix();
    if (ga == gb) return;
    FbxAMatrix pivot;
    geometry->GetPivot(pivot);
    geometry->SetPivot(pivot * ga * gb.Inverse());
    geometry->ApplyPivot();
}

bool FbxNode::PreparePivotConversion(EPivotSet from, EPivotSet to, PivotConversion& conversion) {
    const Pivot& a = GetPivotSet(from);
    const Pivot& b = GetPivotSet(to);
    const bool a_active = a.state == ePivotActive, b_active = b.state == ePivotActive;
    // The geometry takes the difference of the geometric transforms.
    ConvertPivotGeometry(from, to, conversion);
    // Pre- and post-rotations of a rotation space kept for the limits alone
    // place nothing: they ask for no resampling.
    const bool a_space = a_active && !a.limit_only, b_space = b_active && !b.limit_only;
    return Differs(a_active, a.rpiv, b_active, b.rpiv) || Differs(a_active, a.spiv, b_active, b.spiv) ||
           Differs(a_active, a.soff, b_active, b.soff) || Differs(a_space, a.pre, b_space, b.pre) ||
           Differs(a_space, a.post, b_space, b.post) || (a.limit_only ? 0 : a.order) != (b.limit_only ? 0 : b.order) ||
           a.quaternion != b.quaternion;
}

void FbxNode::ConvertPivotAnimation(FbxAnimStack* given, EPivotSet target, double frame_rate, bool key_reduce,
                                    PivotConversion& conversion) {
    const EPivotSet from = target == eSourcePivot ? eDestinationPivot : eSourcePivot, to = target;
    const Pivot a = pivots_[from];
    const Pivot b = pivots_[to];
    const bool a_active = a.state == ePivotActive, b_active = b.state == ePivotActive;
    UpdatePropertiesFromPivotsAndLimits();
    UpdatePivotsAndLimitsFromProperties();
    const bool convert = PreparePivotConversion(from, to, conversion);

    // The rotation offsets' difference is a plain move of the translation;
    // the rest is rebuilt when the two sets place the node differently.
    FbxVector4 offset;
    if (a_active) offset = a.roff;
    if (b_active) offset = offset - b.roff;
    const FbxVector4 zero(0, 0, 0, 0);
    const FbxTransform ra =
        SetRecord(transform_, a_active, zero, a.rpiv, a.soff, a.spiv, a.pre, a.post, a.order, a.limit_only);
    const FbxTransform rb =
        SetRecord(transform_, b_active, zero, b.rpiv, b.soff, b.spiv, b.pre, b.post, b.order, b.limit_only);
    const FbxLimits tl = transform_.GetTranslationLimits(), rl = transform_.GetRotationLimits(),
                    sl = transform_.GetScalingLimits();
    // The matrix converter re-bakes the curves wherever its products carry
    // the difference of the two sets; the rest is sampled here.
    const EffectivePivots ea(a, transform_.GetRotationLimits().GetActive()),
        eb(b, transform_.GetRotationLimits().GetActive());
    const bool carried = ConverterCarries(ea, eb);
    auto convert_values = [&](FbxVector4& t, FbxVector4& r, FbxVector4& s) {
        if (tl.GetActive()) t = tl.Apply(t);
        if (rl.GetActive()) r = rl.Apply(r);
        if (sl.GetActive()) s = sl.Apply(s);
        SolveLocal(rb, LocalMatrix(ra, t, r, s), t, r, s);
    };

    FbxScene* scene = GetScene();
    std::vector<FbxAnimStack*> stacks;
    if (given)
        stacks.push_back(given);
    else if (scene)
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
            stacks.push_back(scene->GetSrcObject<FbxAnimStack>(i));

    FbxProperty* lcl[3] = {&LclTranslation, &LclRotation, &LclScaling};
    auto statics = [&](int i) { return V(lcl[i]->Get<FbxDouble3>()); };
    const FbxTime period = FbxTime((int64_t)std::llround(141120000.0 / (frame_rate > 0 ? frame_rate : 30.0)));
    for (FbxAnimStack* stack : stacks) {
        FbxAnimLayer* layer = FirstLayer(stack);
        if (!layer) continue;
        FbxAnimCurveNode* nodes[3] = {};
        FbxAnimCurve* curves[9] = {};
        bool animated = false;
        FbxTime first = FBXSDK_TIME_INFINITE, last = FBXSDK_TIME_MINUS_INFINITE;
        for (int i = 0; i < 3; i++) {
            nodes[i] = lcl[i]->GetCurveNode(layer, false);
            for (unsigned c = 0; nodes[i] && c < 3 && c < nodes[i]->GetChannelsCount(); c++)
                if (FbxAnimCurve* curve = nodes[i]->GetCurve(c); curve && curve->KeyGetCount() > 0) {
                    curves[i * 3 + (int)c] = curve;
                    animated = true;
                    first = std::min(first, curve->KeyGetTime(0));
                    last = std::max(last, curve->KeyGetTime(curve->KeyGetCount() - 1));
                }
        }
        if (a.quaternion != 0 && nodes[1]) {
            nodes[1]->SetQuaternionInterpolation((unsigned short)a.quaternion);
            FbxAnimCurveFilterUnroll().ApplyToCurveNode(*nodes[1]);
        }
        if (!convert || !animated) {
            // Only the offset: keys of the translation move with it.
            if (animated && NonZero(offset))
                for (int c = 0; c < 3; c++)
                    if (FbxAnimCurve* curve = curves[c])
                        for (int k = 0; k < curve->KeyGetCount(); k++)
                            curve->KeySetValue(k, (float)(curve->KeyGetValue(k) + offset[c]));
            continue;
        }
        if (carried) {
            FbxAnimCurveFilterMatrixConverter filter;
            FillConverter(filter, ea, eb);
            filter.SetRotationOrderChanged(ea.order != eb.order || a.quaternion != b.quaternion);
            filter.SetPeriod(period);
            filter.SetEndKeyAtStop(true);
            filter.SetResampleAfter(true);
            filter.SetReduceAfter(key_reduce);
            filter.SetConvertTranslation(false);
            filter.SetTranslationLimits(tl);
            filter.SetRotationLimits(rl);
            filter.SetScalingLimits(sl);
            for (int i = 0; i < 3; i++)
                if (!nodes[i]) nodes[i] = lcl[i]->GetCurveNode(layer, true);
            if (nodes[0] && nodes[1] && nodes[2]) {
                filter.ApplyToTransformNodes(nodes[0], nodes[1], nodes[2]);
                continue;
            }
        }
        // Resampled at the frame rate over the keys' span, the stop included.
        std::vector<FbxTime> times;
        for (FbxTime t = first; t < last; t = t + period) times.push_back(t);
        times.push_back(last);
        std::vector<double> samples[9];
        for (const FbxTime& time : times) {
            FbxVector4 v[3];
            for (int i = 0; i < 3; i++) {
                v[i] = statics(i);
                for (int c = 0; c < 3; c++)
                    if (curves[i * 3 + c]) v[i][c] = curves[i * 3 + c]->Evaluate(time);
                if (i == 1) v[i][3] = 0;
            }
            convert_values(v[0], v[1], v[2]);
            for (int i = 0; i < 9; i++) samples[i].push_back(v[i / 3][i % 3] + (i < 3 ? offset[i] : 0.0));
        }
        for (int i = 0; i < 3; i++) {
            if (!nodes[i]) nodes[i] = lcl[i]->GetCurveNode(layer, true);
            if (!nodes[i]) continue;
            for (unsigned c = 0; c < 3 && c < nodes[i]->GetChannelsCount(); c++) {
                FbxAnimCurve* curve = nodes[i]->GetCurve(c);
                if (!curve) curve = nodes[i]->CreateCurve(nodes[i]->GetName(), c);
                if (!curve) continue;
                const std::vector<double>& values = samples[i * 3 + (int)c];
                curve->KeyModifyBegin();
                curve->KeyClear();
                for (size_t k = 0; k < times.size(); k++)
                    curve->KeySet(curve->KeyAdd(times[k]), times[k], (float)values[k],
                                  FbxAnimCurveDef::eInterpolationLinear);
                curve->KeyModifyEnd();
                curves[i * 3 + (int)c] = curve;
            }
        }
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetRotationOrder(b.limit_only ? 0 : b.order);
        unroll.ApplyToCurveNode(*nodes[1]);
        if (key_reduce) FbxAnimCurveFilterConstantKeyReducer().ApplyToCurves(curves, 9);
    }

    // The static values.
    FbxVector4 t = statics(0), r = statics(1), s = statics(2);
    r[3] = 0;
    if (convert) {
        convert_values(t, r, s);
        LclRotation.Set(D(r));
        LclScaling.Set(D(s));
        const bool same_rotations =
            !Differs(a_active, a.pre, b_active, b.pre) && !Differs(a_active, a.post, b_active, b.post);
        if (same_rotations)
            RotationActive.Set(false);
        else
            SetRotationActive(false);
        TranslationActive.Set(false);
        ScalingActive.Set(false);
    }
    LclTranslation.Set(D(t + offset));
}

void FbxNode::ResetPivotSetAndConvertAnimation(double frame_rate, bool key_reduce, bool keep_pivots,
                                               bool reset_limits) {
    if (!keep_pivots) SetRotationPivotsAsCenterRecursive(FbxVector4(0, 0, 0, 0));
    ResetPivotSet(eDestinationPivot);
    SetPivotStateRecursive(eSourcePivot, ePivotActive);
    ConvertPivotAnimationRecursive(nullptr, eDestinationPivot, frame_rate, key_reduce);
    ResetPivotSet(eSourcePivot);
    if (reset_limits) ResetLimitsRecursive();
}

void FbxNode::SetRotationPivotsAsCenterRecursive(const FbxVector4& offset) {
    FbxVector4 children_offset(0, 0, 0, 0);
    if (GetParent()) {
        const Pivot& s = pivots_[eSourcePivot];
        const FbxVector4 rp = s.rpiv, so = s.soff, sp = s.spiv;
        const FbxVector4 e = rp - so;
        if (NonZero(offset) || NonZero(rp) || NonZero(so)) {
            const FbxVector4 roff = s.roff, gt = s.gt;
            SetRotationOffset(eSourcePivot, roff + rp + offset);
            SetRotationPivot(eSourcePivot, FbxVector4(0, 0, 0, 0));
            SetScalingPivot(eSourcePivot, sp - e);
            SetScalingOffset(eSourcePivot, FbxVector4(0, 0, 0, 0));
            SetGeometricTranslation(eSourcePivot, gt - e);
            children_offset = FbxVector4(-e[0], -e[1], -e[2], 0);
            const FbxAMatrix m = TranslationMatrix(e);
            if (!GetSkeleton())
                for (int i = 0; i < GetDstObjectCount<FbxCluster>(); i++) {
                    FbxCluster* cluster = GetDstObject<FbxCluster>(i);
                    FbxAMatrix link;
                    cluster->GetTransformLinkMatrix(link);
                    cluster->SetTransformLinkMatrix(link * m);
                }
            FbxGeometry* geometry = NodeGeometry(*this);
            if (geometry && geometry->GetDeformerCount(FbxDeformer::eSkin) > 0) {
                if (FbxScene* scene = GetScene())
                    for (int p = 0; p < scene->GetPoseCount(); p++) {
                        FbxPose* pose = scene->GetPose(p);
                        if (!pose || !pose->IsBindPose()) continue;
                        const int index = pose->Find(this);
                        if (index < 0) continue;
                        const FbxAMatrix moved = pose->GetMatrix(index) * m;
                        pose->Remove(index);
                        pose->Add(this, moved, false, true);
                    }
                for (int d = 0; d < geometry->GetDeformerCount(FbxDeformer::eSkin); d++) {
                    auto* skin = static_cast<FbxSkin*>(geometry->GetDeformer(d, FbxDeformer::eSkin));
                    for (int c = 0; skin && c < skin->GetClusterCount(); c++) {
                        FbxCluster* cluster = skin->GetCluster(c);
                        FbxAMatrix transform;
                        cluster->GetTransformMatrix(transform);
                        cluster->SetTransformMatrix(transform * m);
                    }
                }
            }
        }
    }
    for (int i = 0; i < GetChildCount(); i++) GetChild(i)->SetRotationPivotsAsCenterRecursive(children_offset);
}

}  // namespace fbxsdk
