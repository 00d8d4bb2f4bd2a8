#include "fbxsdk/scene/fbxnodelimitseditor.h"

#include <cmath>
#include <set>

#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"

namespace fbxsdk {

namespace {
double Length3(const FbxVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
FbxVector4 Row(const FbxAMatrix& m, int r) { return FbxVector4(m.mData[r][0], m.mData[r][1], m.mData[r][2], 0); }
void SetRow3(FbxAMatrix& m, int r, const FbxVector4& v) {
    for (int c = 0; c < 3; c++) m.mData[r][c] = v[c];
    m.mData[r][3] = 0;
}
FbxVector4 Unit(const FbxVector4& v) {
    const double l = Length3(v);
    return l > 0 ? FbxVector4(v[0] / l, v[1] / l, v[2] / l, 0) : FbxVector4(0, 0, 0, 0);
}
// The rotation part of a global matrix: its first three rows at unit length.
FbxAMatrix RotationRows(const FbxAMatrix& m) {
    FbxAMatrix r;
    for (int i = 0; i < 3; i++) SetRow3(r, i, Unit(Row(m, i)));
    return r;
}
// The rotation turning unit vector a onto unit vector b, as rows.
FbxAMatrix ShortestRotation(const FbxVector4& a, const FbxVector4& b) {
    const FbxVector4 axis = a.CrossProduct(b);
    const double s = Length3(axis), c = a.DotProduct(b);
    FbxAMatrix m;
    if (s < 1e-12) {
        if (c > 0) return m;
        // Opposite: half a turn about any axis normal to a.
        FbxVector4 n = Unit(a.CrossProduct(std::fabs(a[0]) < 0.9 ? FbxVector4(1, 0, 0, 0) : FbxVector4(0, 1, 0, 0)));
        FbxQuaternion q(n[0], n[1], n[2], 0);
        m.SetQ(q);
        return m;
    }
    const FbxVector4 n = Unit(axis);
    const double half = std::atan2(s, c) / 2;
    m.SetQ(FbxQuaternion(n[0] * std::sin(half), n[1] * std::sin(half), n[2] * std::sin(half), std::cos(half)));
    return m;
}
}  // namespace

FbxLimits* FbxNodeLimitsEditor::Limits(int kind) const {
    if (!node_) return nullptr;
    switch (kind) {
    case eTranslation: return &node_->GetTranslationLimits();
    case eRotation: return &node_->GetRotationLimits();
    case eScaling: return &node_->GetScalingLimits();
    default: return nullptr;
    }
}

// The node's limit properties take the records' values.
void FbxNodeLimitsEditor::Store() const {
    if (node_) node_->UpdatePropertiesFromPivotsAndLimits();
}

bool FbxNodeLimitsEditor::GetAuto(int kind) const {
    const FbxLimits* l = Limits(kind);
    return !l || !l->GetActive();
}

void FbxNodeLimitsEditor::SetAuto(int kind, bool automatic) {
    FbxLimits* l = Limits(kind);
    if (!l) return;
    l->SetActive(!automatic);
    if (kind == eRotation && !automatic) node_->SetUseRotationSpaceForLimitOnly(FbxNode::eSourcePivot, true);
    Store();
}

bool FbxNodeLimitsEditor::GetEnable(int kind) const {
    const FbxLimits* l = Limits(kind);
    return l && l->GetAnyMinMaxActive();
}

void FbxNodeLimitsEditor::SetEnable(int kind, bool enable) {
    FbxLimits* l = Limits(kind);
    if (!l || GetEnable(kind) == enable) return;
    l->SetMinActive(enable, enable, enable);
    l->SetMaxActive(enable, enable, enable);
    Store();
}

void FbxNodeLimitsEditor::SetAxisActive(int kind, bool on) {
    FbxLimits* l = Limits(kind);
    if (!l) return;
    l->SetMinActive(on, on, on);
    l->SetMaxActive(on, on, on);
    Store();
}

FbxVector4 FbxNodeLimitsEditor::GetDefault(int kind) const {
    if (kind == eRotation && node_) return node_->GetPreRotation(FbxNode::eSourcePivot);
    const FbxLimits* l = Limits(kind);
    return l ? l->GetMin() : FbxVector4(0, 0, 0, 0);
}

void FbxNodeLimitsEditor::SetDefault(int kind, const FbxVector4& value) {
    if (kind == eRotation && node_) {
        node_->SetPreRotation(FbxNode::eSourcePivot, value);
        return;
    }
    FbxLimits* l = Limits(kind);
    if (!l) return;
    l->SetMin(value);
    l->SetMax(value);
    Store();
}

FbxVector4 FbxNodeLimitsEditor::GetMin(int kind) const {
    const FbxLimits* l = Limits(kind);
    return l ? l->GetMin() : FbxVector4(0, 0, 0, 0);
}

void FbxNodeLimitsEditor::SetMin(int kind, const FbxVector4& value) {
    if (FbxLimits* l = Limits(kind)) {
        l->SetMin(value);
        Store();
    }
}

FbxVector4 FbxNodeLimitsEditor::GetMax(int kind) const {
    const FbxLimits* l = Limits(kind);
    return l ? l->GetMax() : FbxVector4(0, 0, 0, 0);
}

void FbxNodeLimitsEditor::SetMax(int kind, const FbxVector4& value) {
    if (FbxLimits* l = Limits(kind)) {
        l->SetMax(value);
        Store();
    }
}

int FbxNodeLimitsEditor::GetRotationType() const {
    if (!node_) return 1;
    EFbxRotationOrder order;
    node_->GetRotationOrder(FbxNode::eSourcePivot, order);
    return order == eSphericXYZ ? 0 : 1;
}

void FbxNodeLimitsEditor::SetRotationType(int type) {
    if (node_) node_->SetRotationOrder(FbxNode::eSourcePivot, type ? eEulerXYZ : eSphericXYZ);
}

FbxVector4 FbxNodeLimitsEditor::GetRotationAxis() const {
    return node_ ? node_->GetPostRotation(FbxNode::eSourcePivot) : FbxVector4(0, 0, 0, 0);
}

void FbxNodeLimitsEditor::SetRotationAxis(const FbxVector4& axis) {
    if (node_) node_->SetPostRotation(FbxNode::eSourcePivot, axis);
}

FbxVector4 FbxNodeLimitsEditor::GetEndSite(FbxNode* n) {
    const FbxVector4 none(0, 0, 0, 1);
    if (!n) return none;
    struct Longest {
        FbxVector4 t = FbxVector4(0, 0, 0, 1);
        double length = 0;
        void Take(const FbxVector4& v) {
            const double l = Length3(v);
            if (l > length) {
                length = l;
                t = v;
            }
        }
    } all, plain, markers, limbs, roots;
    for (int i = 0; i < n->GetChildCount(); i++) {
        FbxNode* child = n->GetChild(i);
        const FbxVector4 t = child->EvaluateLocalTranslation();
        all.Take(t);
        const FbxNodeAttribute* a = child->GetNodeAttribute();
        if (!a)
            plain.Take(t);
        else if (a->GetAttributeType() == FbxNodeAttribute::eMarker)
            markers.Take(t);
        else if (auto* s = FbxCast<FbxSkeleton>(a))
            (s->GetSkeletonType() == FbxSkeleton::eRoot ? roots : limbs).Take(t);
    }
    const FbxNodeAttribute* own = n->GetNodeAttribute();
    if (auto* s = FbxCast<FbxSkeleton>(own)) {
        if (s->GetSkeletonType() != FbxSkeleton::eRoot && limbs.length > 0) return limbs.t;
        if (s->GetSkeletonType() == FbxSkeleton::eRoot && roots.length > 0) return roots.t;
    }
    if (own && own->GetAttributeType() == FbxNodeAttribute::eMarker && markers.length > 0) return markers.t;
    if (!own && plain.length > 0) return plain.t;
    if (all.length > 0) return all.t;
    if (auto* geometry = FbxCast<FbxGeometry>(own)) {
        Longest points;
        for (int i = 0; i < geometry->GetControlPointsCount(); i++) points.Take(geometry->GetControlPointAt(i));
        if (points.length > 0) return points.t;
    }
    return none;
}

void FbxNodeLimitsEditor::UpdateAutomatic(FbxNode* n) {
    if (!n || !n->GetParent()) return;
    node_ = n;
    if (!GetAuto(eTranslation) && !GetAuto(eRotation) && !GetAuto(eScaling)) return;
    const FbxAMatrix global = n->EvaluateGlobalTransform(), parent = n->GetParent()->EvaluateGlobalTransform();
    if (GetAuto(eTranslation)) SetDefault(eTranslation, n->EvaluateLocalTranslation());
    if (GetAuto(eRotation)) {
        const FbxVector4 e = GetEndSite(n);
        const double g = Length3(e);
        const FbxVector4 d = global.GetT() - parent.GetT();
        const double o = Length3(d);
        const FbxAMatrix a = RotationRows(global), b = RotationRows(parent);
        FbxAMatrix f = a;
        if (g > 0) {
            const FbxVector4 u = Unit(a.MultR(FbxVector4(e[0] / g, e[1] / g, e[2] / g, 0)));
            const FbxVector4 side = Unit(d - u * d.DotProduct(u));
            if (o > 0 && Length3(side) > 1e-9) {
                SetRow3(f, 0, u);
                SetRow3(f, 1, side);
                SetRow3(f, 2, u.CrossProduct(side));
            } else {
                f = ShortestRotation(Unit(Row(a, 0)), u) * a;
            }
        }
        SetDefault(eRotation, (b.Inverse() * f).GetR());
        SetRotationAxis((a.Inverse() * f).GetR());
        SetAxisLength(g);
        SetRotationType(o > 0 ? 1 : 0);
    }
    if (GetAuto(eScaling)) SetDefault(eScaling, n->EvaluateLocalScaling());
}

void FbxUnitConversionCollector::Collect(FbxNode* root, int mode, const FbxArray<int>& excluded_types) {
    mRoot = root;
    if (!root) return;
    for (int i = 0; i < root->GetChildCount(); i++) {
        FbxNode* child = root->GetChild(i);
        if (mode == 2) {
            for (int j = 0; j < child->GetChildCount(); j++) Visit(child->GetChild(j), mode, excluded_types);
        } else {
            Visit(child, mode, excluded_types);
        }
    }
}

void FbxUnitConversionCollector::Visit(FbxNode* top, int mode, const FbxArray<int>& excluded_types) {
    FbxWalkNodeTree(top, [&](FbxNode* v) {
        if (const FbxNodeAttribute* a = v->GetNodeAttribute();
            a && excluded_types.Find((int)a->GetAttributeType()) >= 0)
            return false;
        FbxTransform::EInheritType inherit;
        v->GetTransformationInheritType(inherit);
        FbxScene* scene = v->GetScene();
        if (mode != 2 || !scene || inherit == FbxTransform::eInheritRrs) {
            mNodes.Add(v);
            for (int s = 0; scene && s < scene->GetSrcObjectCount<FbxAnimStack>(); s++) {
                FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(s)->GetLayer(0);
                if (!layer) continue;
                if (FbxAnimCurveNode* t = v->LclTranslation.GetCurveNode(layer, false)) mTranslationNodes.Add(t);
                if (FbxAnimCurveNode* r = v->LclRotation.GetCurveNode(layer, false)) mRotationNodes.Add(r);
                if (FbxAnimCurveNode* s2 = v->LclScaling.GetCurveNode(layer, false)) mScalingNodes.Add(s2);
            }
            if (mode == 0) return false;
        }
        return true;
    });
}

}  // namespace fbxsdk

namespace fbxsdk {

namespace {
void ScaleTranslation(FbxAMatrix& m, double factor) {
    for (int c = 0; c < 3; c++) m.mData[3][c] *= factor;
}
void ScalePoints(FbxGeometryBase* geometry, double factor) {
    FbxVector4* points = geometry->GetControlPoints();
    for (int i = 0; points && i < geometry->GetControlPointsCount(); i++) {
        const FbxVector4 p = points[i];
        geometry->SetControlPointAt(FbxVector4(p[0] * factor, p[1] * factor, p[2] * factor, p[3]), i);
    }
}
}  // namespace

void FbxSystemUnit::ConvertHierarchy(FbxNode* root, const FbxSystemUnit& source,
                                     const ConversionOptions& options) const {
    if (!root || GetScaleFactor() == 0.0) return;
    const double factor = source.GetScaleFactor() / GetScaleFactor();
    FbxUnitConversionCollector collector;
    collector.Collect(root, 1, FbxArray<int>());

    std::set<FbxObject*> done;  // geometries and clusters several nodes share
    for (int n = 0; n < collector.mNodes.GetCount(); n++) {
        FbxNode* node = collector.mNodes[n];
        const FbxDouble3 t = node->LclTranslation.Get();
        node->LclTranslation.Set(FbxDouble3(t[0] * factor, t[1] * factor, t[2] * factor));
        for (FbxNode::EPivotSet p : {FbxNode::eSourcePivot, FbxNode::eDestinationPivot}) {
            node->SetRotationPivot(p, node->GetRotationPivot(p) * factor);
            node->SetScalingPivot(p, node->GetScalingPivot(p) * factor);
            node->SetRotationOffset(p, node->GetRotationOffset(p) * factor);
            node->SetScalingOffset(p, node->GetScalingOffset(p) * factor);
        }
        if (options.mConvertLimits) {
            FbxNodeLimitsEditor limits(node);
            limits.SetMin(FbxNodeLimitsEditor::eTranslation, limits.GetMin(FbxNodeLimitsEditor::eTranslation) * factor);
            limits.SetMax(FbxNodeLimitsEditor::eTranslation, limits.GetMax(FbxNodeLimitsEditor::eTranslation) * factor);
        }
        for (int a = 0; a < node->GetNodeAttributeCount(); a++) {
            FbxNodeAttribute* attribute = node->GetNodeAttributeByIndex(a);
            if (!done.insert(attribute).second) continue;
            if (FbxCamera* camera = FbxCast<FbxCamera>(attribute)) {
                if (options.mConvertCameraClipPlanes) {
                    camera->SetNearPlane(camera->GetNearPlane() * factor);
                    camera->SetFarPlane(camera->GetFarPlane() * factor);
                }
                continue;
            }
            FbxGeometry* geometry = FbxCast<FbxGeometry>(attribute);
            if (!geometry) continue;
            ScalePoints(geometry, factor);
            for (int s = 0; s < geometry->GetShapeCount(); s++)
                if (FbxShape* shape = geometry->GetShape(s); shape && done.insert(shape).second)
                    ScalePoints(shape, factor);
            for (int d = 0; options.mConvertClusters && d < geometry->GetDeformerCount(FbxDeformer::eSkin); d++) {
                FbxSkin* skin = FbxCast<FbxSkin>(geometry->GetDeformer(d, FbxDeformer::eSkin));
                for (int c = 0; skin && c < skin->GetClusterCount(); c++) {
                    FbxCluster* cluster = skin->GetCluster(c);
                    if (!cluster || !done.insert(cluster).second) continue;
                    FbxAMatrix m;
                    cluster->GetTransformMatrix(m);
                    ScaleTranslation(m, factor);
                    cluster->SetTransformMatrix(m);
                    cluster->GetTransformLinkMatrix(m);
                    ScaleTranslation(m, factor);
                    cluster->SetTransformLinkMatrix(m);
                }
            }
        }
    }
    // The translation curves and their default values.
    for (int i = 0; i < collector.mTranslationNodes.GetCount(); i++) {
        FbxAnimCurveNode* curves = collector.mTranslationNodes[i];
        if (!done.insert(curves).second) continue;
        for (unsigned c = 0; c < curves->GetChannelsCount(); c++) {
            curves->SetChannelValue(c, curves->GetChannelValue<double>(c, 0.0) * factor);
            for (int k = 0; k < curves->GetCurveCount(c); k++) {
                FbxAnimCurve* curve = curves->GetCurve(c, k);
                if (!curve || !done.insert(curve).second) continue;
                for (int key = 0; key < curve->KeyGetCount(); key++)
                    curve->KeySetValue(key, float(curve->KeyGetValue(key) * factor));
            }
        }
    }
}

}  // namespace fbxsdk
