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

// The geometry the node shows: its default attribute when that is one.
FbxGeometry* NodeGeometry(const FbxNode& node) { return node.GetGeometry(); }

FbxAnimLayer* FirstLayer(FbxAnimStack* stack) { return stack ? stack->GetLayer(0) : nullptr; }

}  // namespace

void FbxNode::SetQuaternionInterpolation(EPivotSet set, int mode) {
    // The source set's mode is the property's first.
    if (set == eSourcePivot) QuaternionInterpolate.Set(mode);
    StorePivotNumber(set, &Pivot::quaternion, mode);
}

void FbxNode::SetUseRotationSpaceForLimitOnly(EPivotSet set, bool on) {
    WritePivotSet(set).limit_only = on;
    if (set != eSourcePivot) return;
    transform_.SetRotationSpaceForLimitOnly(on);
    FlushCachedTransforms();
}

void FbxNode::SetPivotStateRecursive(EPivotSet set, EPivotState state) {
    FbxWalkNodeTree(this, [&](FbxNode* n) { return n->SetPivotState(set, state), true; });
}

void FbxNode::ResetLimitsRecursive() {
    const FbxDouble3 zero(0, 0, 0), one(1, 1, 1);
    FbxWalkNodeTree(this, [&](FbxNode* n) {
        for (FbxPropertyBool* flag :
             {&n->TranslationActive, &n->RotationActive,  &n->ScalingActive,   &n->TranslationMinX, &n->TranslationMinY,
              &n->TranslationMinZ,   &n->TranslationMaxX, &n->TranslationMaxY, &n->TranslationMaxZ, &n->RotationMinX,
              &n->RotationMinY,      &n->RotationMinZ,    &n->RotationMaxX,    &n->RotationMaxY,    &n->RotationMaxZ,
              &n->ScalingMinX,       &n->ScalingMinY,     &n->ScalingMinZ,     &n->ScalingMaxX,     &n->ScalingMaxY,
              &n->ScalingMaxZ})
            flag->Set(false);
        n->TranslationMin.Set(zero);
        n->TranslationMax.Set(zero);
        n->RotationMin.Set(zero);
        n->RotationMax.Set(zero);
        n->ScalingMin.Set(one);
        n->ScalingMax.Set(one);
        n->UpdatePivotsAndLimitsFromProperties();
        return true;
    });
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
    FbxWalkNodeTree(this, [&](FbxNode* node) {
        node->ConvertPivotAnimation(stack, target, frame_rate, key_reduce, conversion);
        return true;
    });
}

namespace {

FbxAMatrix RotationMatrix(const FbxVector4& angles) {
    FbxAMatrix m;
    m.SetROnlyXYZ(angles);
    return m;
}

// A set's vector, zero when the set does not count.
FbxVector4 When(bool counts, const FbxVector4& v) { return counts ? v : FbxVector4(0, 0, 0, 0); }

bool SameRotation(const FbxVector4& a, const FbxVector4& b) { return !NonZero(a - b); }

// The first layer of a stack, where the node's animation is converted.
FbxAnimCurveNode* StackCurveNode(FbxProperty& property, FbxAnimStack* stack, bool create) {
    FbxAnimLayer* layer = FirstLayer(stack);
    return layer ? property.GetCurveNode(layer, create) : nullptr;
}

}  // namespace

void FbxNode::ConvertPivotGeometry(EPivotSet from, EPivotSet to, PivotConversion& conversion) {
    FbxGeometry* geometry = NodeGeometry(*this);
    if (!geometry) return;
    // A shared geometry moves once per conversion, for the first node met.
    if (geometry->GetNodeCount() > 1 && !conversion.geometries.insert(geometry).second) return;
    const Pivot& a = GetPivotSet(from);
    const Pivot& b = GetPivotSet(to);
    const FbxAMatrix ga = a.state == ePivotActive ? FbxAMatrix(a.gt, a.gr, a.gs) : FbxAMatrix();
    const FbxAMatrix gb = b.state == ePivotActive ? FbxAMatrix(b.gt, b.gr, b.gs) : FbxAMatrix();
    // Equal geometric transforms leave the geometry as it is, a pivot of its
    // own included: that one is still to be applied by whoever reads it (the
    // version 5 writer writes the points through it), not twice.
    if (ga == gb) return;
    FbxAMatrix pivot;
    geometry->GetPivot(pivot);
    geometry->SetPivot(pivot * ga * gb.Inverse());
    geometry->ApplyPivot();
}

bool FbxNode::PreparePivotConversion(FbxAnimCurveFilterMatrixConverter& converter, EPivotSet from, EPivotSet to,
                                     double frame_rate, bool key_reduce, PivotConversion& conversion) {
    const Pivot& a = GetPivotSet(from);
    const Pivot& b = GetPivotSet(to);
    const bool a_active = a.state == ePivotActive, b_active = b.state == ePivotActive;
    bool changes = false;
    // A pivot or offset that differs: the converter moves the node by it.
    auto difference = [&](int slot, const FbxVector4& x, const FbxVector4& y) {
        const FbxVector4 v = When(a_active, x) - When(b_active, y);
        if (!NonZero(v)) return;
        converter.SetSourceMatrix(slot, TranslationMatrix(v));
        changes = true;
    };
    difference(11, a.rpiv, b.rpiv);
    ConvertPivotGeometry(from, to, conversion);
    difference(12, a.spiv, b.spiv);
    difference(8, a.soff, b.soff);

    // Pre- and post-rotations place something only while the rotation is
    // active, and not in a rotation space kept for the limits alone. The
    // rotation values take over what differs (slots 3 and 4); what the
    // target set keeps stays around them (slots 9 and 10), where it still
    // turns the pivots and the scaling offset of the source set.
    const bool rotation_active = RotationActive.Get();
    const bool a_part = a_active && !a.limit_only, b_part = b_active && !b.limit_only;
    auto rotations = [&](const FbxVector4& x, const FbxVector4& y, bool post) {
        if (!rotation_active || !(NonZero(When(a_part, x)) || NonZero(When(b_part, y)))) return;
        const FbxAMatrix ma = RotationMatrix(When(a_part, x)), mb = RotationMatrix(When(b_part, y));
        // Pre-rotation: mb . c = ma; post-rotation (applied inverted):
        // c . mb^-1 = ma^-1.
        const FbxAMatrix c = post ? ma.Inverse() * mb : mb.Inverse() * ma;
        const FbxAMatrix kept = post ? mb.Inverse() : mb;
        if (!kept.IsIdentity(kTolerance)) converter.SetSourceMatrix(post ? 10 : 9, kept);
        if (NonZero(c.GetR())) {
            converter.SetSourceMatrix(post ? 4 : 3, c);
            changes = true;
        }
    };
    rotations(a.pre, b.pre, false);
    rotations(a.post, b.post, true);

    // The order counts where the evaluation applies it: an active rotation
    // outside a limits-only space, and as the transform record holds it (an
    // order past the Euler ones evaluates as XYZ).
    auto evaluated = [&](const Pivot& p) {
        FbxRotationOrder order;
        order.SetOrder(p.order);
        return rotation_active && !p.limit_only ? order.GetOrder() : 0;
    };
    const int a_order = evaluated(a), b_order = evaluated(b);
    converter.SetSourceRotationOrder(a_order);
    converter.SetDestRotationOrder(b_order);
    if (a_order != b_order || a.quaternion != b.quaternion) {
        converter.SetRotationOrderChanged(true);
        changes = true;
    }

    FbxTime period;
    period.SetSecondDouble(1.0 / (frame_rate > 0 ? frame_rate : 30.0));
    converter.SetPeriod(period);
    converter.SetEndKeyAtStop(true);
    converter.SetResampleAfter(true);
    converter.SetReduceAfter(key_reduce);
    converter.SetConvertTranslation(false);
    converter.SetTranslationLimits(transform_.GetTranslationLimits());
    converter.SetRotationLimits(transform_.GetRotationLimits());
    converter.SetScalingLimits(transform_.GetScalingLimits());
    return changes;
}

void FbxNode::ConvertPivotAnimation(FbxAnimStack* given, EPivotSet target, double frame_rate, bool key_reduce,
                                    PivotConversion& conversion) {
    const EPivotSet from = target == eSourcePivot ? eDestinationPivot : eSourcePivot, to = target;
    UpdatePropertiesFromPivotsAndLimits();
    FbxAnimCurveFilterMatrixConverter converter;
    const bool convert = PreparePivotConversion(converter, from, to, frame_rate, key_reduce, conversion);
    const Pivot& a = GetPivotSet(from);
    const Pivot& b = GetPivotSet(to);
    const bool a_active = a.state == ePivotActive, b_active = b.state == ePivotActive;
    // The rotation offsets lie right after the translation: their
    // difference is a plain move of it.
    const FbxVector4 offset = When(a_active, a.roff) - When(b_active, b.roff);
    const int quaternion = a.quaternion;

    FbxProperty* lcl[3] = {&LclTranslation, &LclRotation, &LclScaling};
    FbxScene* scene = GetScene();
    // The converter re-bakes three curve nodes: their curves and their
    // channel values.
    auto rebake = [&](FbxAnimCurveNode* t, FbxAnimCurveNode* r, FbxAnimCurveNode* s) {
        r->SetQuaternionInterpolation((unsigned short)quaternion);
        converter.ApplyToTransformNodes(t, r, s);
    };
    auto store = [&](FbxAnimCurveNode* const nodes[3]) {
        for (int i = 0; i < 3; i++) {
            FbxDouble3 v = lcl[i]->Get<FbxDouble3>();
            for (unsigned c = 0; c < 3; c++)
                if (nodes[i]->GetChannel((int)c).IsValid()) v[c] = nodes[i]->GetChannelValue<double>(c, v[c]);
            if (!(lcl[i]->Get<FbxDouble3>() == v)) lcl[i]->Set(v);
        }
    };
    // Without a stack: temporary curve nodes holding the static values.
    auto convert_statics = [&]() {
        FbxAnimCurveNode* temporary[3] = {};
        for (int i = 0; i < 3; i++) temporary[i] = FbxAnimCurveNode::CreateTypedCurveNode(*lcl[i], scene);
        if (temporary[0] && temporary[1] && temporary[2]) {
            rebake(temporary[0], temporary[1], temporary[2]);
            store(temporary);
        }
        for (FbxAnimCurveNode* n : temporary)
            if (n) n->Destroy();
    };

    std::vector<FbxAnimStack*> stacks;
    if (given)
        stacks.push_back(given);
    else if (scene)
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
            stacks.push_back(scene->GetSrcObject<FbxAnimStack>(i));
    for (FbxAnimStack* stack : stacks) {
        if (!FirstLayer(stack)) continue;
        if (quaternion != 0)
            if (FbxAnimCurveNode* r = StackCurveNode(LclRotation, stack, false)) {
                r->SetQuaternionInterpolation((unsigned short)quaternion);
                FbxAnimCurveFilterUnroll().ApplyToCurveNode(*r);
            }
        if (convert) {
            FbxAnimCurveNode* nodes[3];
            for (int i = 0; i < 3; i++) nodes[i] = StackCurveNode(*lcl[i], stack, true);
            if (nodes[0] && nodes[1] && nodes[2]) rebake(nodes[0], nodes[1], nodes[2]);
        }
        // The offset moves every translation key, or the channel's value.
        FbxAnimCurveNode* t = StackCurveNode(LclTranslation, stack, true);
        for (unsigned c = 0; t && c < 3 && c < t->GetChannelsCount(); c++) {
            if (FbxAnimCurve* curve = t->GetCurve(c)) {
                for (int k = 0; k < curve->KeyGetCount(); k++)
                    curve->KeySetValue(k, (float)(curve->KeyGetValue(k) + offset[c]));
            } else {
                t->SetChannelValue(c, (float)(t->GetChannelValue<double>(c, 0.0) + offset[c]));
            }
        }
    }
    // The static values are the node's own, whatever stack it has: they are
    // converted once, as in a scene without stacks, and after the stacks,
    // whose curve nodes made above start from the values before conversion.
    if (convert) convert_statics();

    if (convert) {
        if (converter.GetConvertTranslation()) TranslationActive.Set(false);
        if (SameRotation(a.pre, b.pre) && SameRotation(a.post, b.post))
            RotationActive.Set(false);
        else
            SetRotationActive(false);
        ScalingActive.Set(false);
    }
    const FbxVector4 t = V(LclTranslation.Get()) + offset;
    if (!(LclTranslation.Get() == D(t))) LclTranslation.Set(D(t));
}

void FbxNode::ResetPivotSetAndConvertAnimation(double frame_rate, bool key_reduce, bool keep_pivots,
                                               bool reset_limits) {
    if (!keep_pivots) SetRotationPivotsAsCenterRecursive(FbxVector4(0, 0, 0, 0));
    ResetPivotSet(eDestinationPivot);
    SetPivotStateRecursive(eSourcePivot, ePivotActive);
    ConvertPivotAnimationRecursive(nullptr, eDestinationPivot, frame_rate, key_reduce);
    ResetPivotSet(eSourcePivot);
    // The conversion wrote the old pivots into the properties; they take the
    // plain set now, or the limits' reset would load the old pivots again.
    FbxWalkNodeTree(this, [](FbxNode* n) { return n->UpdatePropertiesFromPivotsAndLimits(), true; });
    if (reset_limits) ResetLimitsRecursive();
}

void FbxNode::SetRotationPivotsAsCenterRecursive(const FbxVector4& start_offset) {
    // Each node moves its pivots into its offsets and hands its children the
    // offset that keeps them in place, on a list of its own.
    std::vector<std::pair<FbxNode*, FbxVector4>> pending{{this, start_offset}};
    while (!pending.empty()) {
        auto [node, offset] = pending.back();
        pending.pop_back();
        const FbxVector4 children_offset = node->SetRotationPivotsAsCenter(offset);
        for (int i = node->GetChildCount() - 1; i >= 0; i--) pending.push_back({node->GetChild(i), children_offset});
    }
}

FbxVector4 FbxNode::SetRotationPivotsAsCenter(const FbxVector4& offset) {
    FbxVector4 children_offset(0, 0, 0, 0);
    if (GetParent()) {
        const Pivot& s = GetPivotSet(eSourcePivot);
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
    return children_offset;
}

}  // namespace fbxsdk
