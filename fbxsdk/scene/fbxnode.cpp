#include "fbxsdk/scene/fbxnode.h"

#include <cmath>
#include <cstring>

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxNodeAttribute)
FBXSDK_OBJECT_IMPLEMENT(FbxNull)
FBXSDK_OBJECT_IMPLEMENT(FbxMarker)
FBXSDK_OBJECT_IMPLEMENT(FbxSkeleton)
FBXSDK_OBJECT_IMPLEMENT(FbxNode)

namespace {
// Create-or-find: flags and default only when forced or new; every class
// property is marked static.
template <class T>
FbxProperty Declare(FbxObject* o, const char* type, const char* name, const T& def, bool force, int flags = 0) {
    bool found = false;
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName(type), name, "", true, &found);
    if (force || !found) {
        if (flags) p.ModifyFlag(flags, true);
        p.Set(def, false);
    }
    p.ModifyFlag(FbxPropertyFlags::eStatic, true);
    return p;
}
FbxProperty DeclareEnum(FbxObject* o, const char* name, int def, bool force, std::initializer_list<const char*> values) {
    bool found = false;
    FbxProperty p = FbxProperty::Create(o, FbxGetDataTypeFromName("Enum"), name, "", true, &found);
    if (force || !found) {
        p.ClearEnumList();
        for (const char* v : values) p.AddEnumValue(v);
        p.Set(def, false);
    }
    p.ModifyFlag(FbxPropertyFlags::eStatic, true);
    return p;
}
FbxVector4 V(const FbxDouble3& d, double w = 1.0) { return FbxVector4(d[0], d[1], d[2], w); }
FbxDouble3 D(const FbxVector4& v) { return FbxDouble3(v[0], v[1], v[2]); }
}  // namespace

// ---------------------------------------------------------------------------
// Attributes

FbxClassId FbxNodeAttribute::FbxNodeClassId() { return FbxNode::ClassId; }
FbxNode* FbxNodeAttribute::GetNode(int i) const { return GetDstObject<FbxNode>(i); }
void FbxNodeAttribute::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Color = Declare(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
}
void FbxNull::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Size = Declare(this, "Number", "Size", 100.0, force);
    Look = DeclareEnum(this, "Look", 1, force, {"None", "Cross"});
}
void FbxMarker::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Look = DeclareEnum(this, "Look", 1, force, {"Cube", "HardCross", "LightCross", "Sphere", "Capsule", "Box", "Bone", "Circle", "Square", "Stick", "None"});
    Size = Declare(this, "Number", "Size", 100.0, force);
}
void FbxSkeleton::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Size = Declare(this, "Number", "Size", 100.0, force);
    LimbLength = Declare(this, "Number", "LimbLength", 1.0, force);
}
const char* FbxSkeleton::GetTypeName() const {
    switch (type_) {
    case eRoot: return "Root";
    case eLimb: return "Limb";
    case eLimbNode: return "LimbNode";
    case eEffector: return "Effector";
    }
    return "Root";
}

// ---------------------------------------------------------------------------
// Node

void FbxNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mCullingType = eCullingOff;
    mCorrectInheritType = false;
    mShadingMode = eLightShading;
}

void FbxNode::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxDouble3 zero(0, 0, 0), one(1, 1, 1);
    syncing_ = true;
    QuaternionInterpolate = DeclareEnum(this, "QuaternionInterpolate", 0, force, {"OFF", "Classic", "Auto", "Slerp", "Squad"});
    RotationOffset = Declare(this, "Vector", "RotationOffset", zero, force);
    RotationPivot = Declare(this, "Vector", "RotationPivot", zero, force);
    ScalingOffset = Declare(this, "Vector", "ScalingOffset", zero, force);
    ScalingPivot = Declare(this, "Vector", "ScalingPivot", zero, force);
    TranslationActive = Declare(this, "Bool", "TranslationActive", false, force);
    TranslationMin = Declare(this, "Vector", "TranslationMin", zero, force);
    TranslationMax = Declare(this, "Vector", "TranslationMax", zero, force);
    TranslationMinX = Declare(this, "Bool", "TranslationMinX", false, force);
    TranslationMinY = Declare(this, "Bool", "TranslationMinY", false, force);
    TranslationMinZ = Declare(this, "Bool", "TranslationMinZ", false, force);
    TranslationMaxX = Declare(this, "Bool", "TranslationMaxX", false, force);
    TranslationMaxY = Declare(this, "Bool", "TranslationMaxY", false, force);
    TranslationMaxZ = Declare(this, "Bool", "TranslationMaxZ", false, force);
    RotationOrder = DeclareEnum(this, "RotationOrder", 0, force,
                                {"Euler XYZ", "Euler XZY", "Euler YZX", "Euler YXZ", "Euler ZXY", "Euler ZYX", "Spheric XYZ"});
    RotationSpaceForLimitOnly = Declare(this, "Bool", "RotationSpaceForLimitOnly", false, force);
    RotationStiffnessX = Declare(this, "Number", "RotationStiffnessX", 0.0, force);
    RotationStiffnessY = Declare(this, "Number", "RotationStiffnessY", 0.0, force);
    RotationStiffnessZ = Declare(this, "Number", "RotationStiffnessZ", 0.0, force);
    AxisLen = Declare(this, "Number", "AxisLen", 10.0, force);
    PreRotation = Declare(this, "Vector", "PreRotation", zero, force);
    PostRotation = Declare(this, "Vector", "PostRotation", zero, force);
    RotationActive = Declare(this, "Bool", "RotationActive", false, force);
    RotationMin = Declare(this, "Vector", "RotationMin", zero, force);
    RotationMax = Declare(this, "Vector", "RotationMax", zero, force);
    RotationMinX = Declare(this, "Bool", "RotationMinX", false, force);
    RotationMinY = Declare(this, "Bool", "RotationMinY", false, force);
    RotationMinZ = Declare(this, "Bool", "RotationMinZ", false, force);
    RotationMaxX = Declare(this, "Bool", "RotationMaxX", false, force);
    RotationMaxY = Declare(this, "Bool", "RotationMaxY", false, force);
    RotationMaxZ = Declare(this, "Bool", "RotationMaxZ", false, force);
    InheritType = DeclareEnum(this, "InheritType", 0, force, {"RrSs", "RSrs", "Rrs"});
    ScalingActive = Declare(this, "Bool", "ScalingActive", false, force);
    ScalingMin = Declare(this, "Vector", "ScalingMin", zero, force);
    ScalingMax = Declare(this, "Vector", "ScalingMax", one, force);
    ScalingMinX = Declare(this, "Bool", "ScalingMinX", false, force);
    ScalingMinY = Declare(this, "Bool", "ScalingMinY", false, force);
    ScalingMinZ = Declare(this, "Bool", "ScalingMinZ", false, force);
    ScalingMaxX = Declare(this, "Bool", "ScalingMaxX", false, force);
    ScalingMaxY = Declare(this, "Bool", "ScalingMaxY", false, force);
    ScalingMaxZ = Declare(this, "Bool", "ScalingMaxZ", false, force);
    GeometricTranslation = Declare(this, "Vector", "GeometricTranslation", zero, force);
    GeometricRotation = Declare(this, "Vector", "GeometricRotation", zero, force);
    GeometricScaling = Declare(this, "Vector", "GeometricScaling", one, force);
    FbxPropertyDouble* damp[] = {&MinDampRangeX, &MinDampRangeY, &MinDampRangeZ, &MaxDampRangeX, &MaxDampRangeY,
                                 &MaxDampRangeZ, &MinDampStrengthX, &MinDampStrengthY, &MinDampStrengthZ,
                                 &MaxDampStrengthX, &MaxDampStrengthY, &MaxDampStrengthZ, &PreferedAngleX,
                                 &PreferedAngleY, &PreferedAngleZ};
    const char* damp_names[] = {"MinDampRangeX", "MinDampRangeY", "MinDampRangeZ", "MaxDampRangeX", "MaxDampRangeY",
                                "MaxDampRangeZ", "MinDampStrengthX", "MinDampStrengthY", "MinDampStrengthZ",
                                "MaxDampStrengthX", "MaxDampStrengthY", "MaxDampStrengthZ", "PreferedAngleX",
                                "PreferedAngleY", "PreferedAngleZ"};
    for (int i = 0; i < 15; i++) *damp[i] = Declare(this, "Number", damp_names[i], 0.0, force);
    bool found = false;
    LookAtProperty = FbxProperty::Create(this, FbxReferenceDT(), "LookAtProperty", "", true, &found);
    if (force || !found) LookAtProperty.DisconnectAllSrcObject();
    LookAtProperty.ModifyFlag(FbxPropertyFlags::eStatic, true);
    UpVectorProperty = FbxProperty::Create(this, FbxReferenceDT(), "UpVectorProperty", "", true, &found);
    if (force || !found) UpVectorProperty.DisconnectAllSrcObject();
    UpVectorProperty.ModifyFlag(FbxPropertyFlags::eStatic, true);
    Show = Declare(this, "Bool", "Show", true, force);
    NegativePercentShapeSupport = Declare(this, "Bool", "NegativePercentShapeSupport", true, force);
    DefaultAttributeIndex = Declare(this, "Integer", "DefaultAttributeIndex", -1, force);
    Freeze = Declare(this, "Bool", "Freeze", false, force);
    LODBox = Declare(this, "Bool", "LODBox", false, force);
    LclTranslation = Declare(this, "Lcl Translation", "Lcl Translation", zero, force, FbxPropertyFlags::eAnimatable);
    LclRotation = Declare(this, "Lcl Rotation", "Lcl Rotation", zero, force, FbxPropertyFlags::eAnimatable);
    LclScaling = Declare(this, "Lcl Scaling", "Lcl Scaling", one, force, FbxPropertyFlags::eAnimatable);
    Visibility = Declare(this, "Visibility", "Visibility", 1.0, force, FbxPropertyFlags::eAnimatable);
    VisibilityInheritance = Declare(this, "Visibility Inheritance", "Visibility Inheritance", true, force);
    syncing_ = false;
}

FbxObject& FbxNode::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    FbxObject::Copy(object);
    const FbxNode& n = static_cast<const FbxNode&>(object);
    mCullingType = n.mCullingType;
    mCorrectInheritType = n.mCorrectInheritType;
    mShadingMode = n.mShadingMode;
    pivots_[0] = n.pivots_[0];
    pivots_[1] = n.pivots_[1];
    transform_ = n.transform_;
    return *this;
}

bool FbxNode::PropertyNotify(EPropertyNotifyType type, FbxProperty& property) {
    if (type == ePropertySet && !syncing_) {
        // The source pivot set follows the properties it mirrors.
        Pivot& s = pivots_[eSourcePivot];
        if (property == RotationOffset) s.roff = V(RotationOffset.Get());
        else if (property == RotationPivot) s.rpiv = V(RotationPivot.Get());
        else if (property == ScalingOffset) s.soff = V(ScalingOffset.Get());
        else if (property == ScalingPivot) s.spiv = V(ScalingPivot.Get());
        else if (property == PreRotation) s.pre = V(PreRotation.Get());
        else if (property == PostRotation) s.post = V(PostRotation.Get());
        else if (property == RotationOrder) s.order = RotationOrder.Get();
        else if (property == GeometricTranslation) s.gt = V(GeometricTranslation.Get());
        else if (property == GeometricRotation) s.gr = V(GeometricRotation.Get());
        else if (property == GeometricScaling) s.gs = V(GeometricScaling.Get());
    }
    return FbxObject::PropertyNotify(type, property);
}

bool FbxNode::AddChild(FbxNode* node) {
    if (!node) return false;
    if (FbxNode* parent = node->GetParent()) parent->RemoveChild(node);
    return ConnectSrcObject(node);
}
FbxNode* FbxNode::RemoveChild(FbxNode* node) {
    if (node) DisconnectSrcObject(node);
    return node;
}
int FbxNode::GetChildCount(bool recursive) const {
    const int n = GetSrcObjectCount<FbxNode>();
    if (!recursive) return n;
    int total = n;
    for (int i = 0; i < n; i++) total += GetChild(i)->GetChildCount(true);
    return total;
}
FbxNode* FbxNode::FindChild(const char* name, bool recursive, bool initial) const {
    if (!name) return nullptr;
    for (int i = 0; i < GetChildCount(); i++) {
        FbxNode* c = GetChild(i);
        if (std::strcmp(initial ? c->GetInitialName() : c->GetName(), name) == 0) return c;
        if (recursive)
            if (FbxNode* r = c->FindChild(name, true, initial)) return r;
    }
    return nullptr;
}

int FbxNode::GetNodeAttributeIndex(const FbxNodeAttribute* attribute, FbxStatus* status) const {
    if (status) status->Clear();
    if (!attribute) {
        if (status) status->SetCode(FbxStatus::eInvalidParameter);
        return -1;
    }
    for (int i = GetNodeAttributeCount() - 1; i >= 0; i--)
        if (GetNodeAttributeByIndex(i) == attribute) return i;
    if (status) status->SetCode(FbxStatus::eFailure, "Cannot find node attribute");
    return -1;
}
bool FbxNode::SetDefaultNodeAttributeIndex(int index, FbxStatus* status) {
    if (status) status->Clear();
    if (index < 0 || index >= GetNodeAttributeCount()) {
        if (status) status->SetCode(FbxStatus::eIndexOutOfRange);
        return false;
    }
    DefaultAttributeIndex.Set(index);
    return true;
}
bool FbxNode::AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status) {
    if (!attribute || IsConnectedSrcObject(attribute)) return false;
    const bool ok = ConnectSrcObject(attribute);
    if (ok && GetDefaultNodeAttributeIndex() < 0) SetDefaultNodeAttributeIndex(0, status);
    return ok;
}
FbxNodeAttribute* FbxNode::SetNodeAttribute(FbxNodeAttribute* attribute) {
    if (attribute && IsConnectedSrcObject(attribute)) {
        SetDefaultNodeAttributeIndex(GetNodeAttributeIndex(attribute));
        return nullptr;
    }
    FbxNodeAttribute* previous = nullptr;
    const int def = GetDefaultNodeAttributeIndex();
    for (int i = GetNodeAttributeCount() - 1; i >= 0; i--) {
        FbxNodeAttribute* a = GetNodeAttributeByIndex(i);
        DisconnectSrcObject(a);
        if (i == def) previous = a;
        else a->Destroy();
    }
    if (attribute) {
        ConnectSrcObject(attribute);
        DefaultAttributeIndex.Set(0);
    } else {
        DefaultAttributeIndex.Set(-1);
    }
    return previous;
}
FbxNodeAttribute* FbxNode::RemoveNodeAttribute(FbxNodeAttribute* attribute) {
    if (!attribute || !IsConnectedSrcObject(attribute)) return nullptr;
    return RemoveNodeAttributeByIndex(GetNodeAttributeIndex(attribute));
}
FbxNodeAttribute* FbxNode::RemoveNodeAttributeByIndex(int index) {
    FbxNodeAttribute* a = GetNodeAttributeByIndex(index);
    if (!a) return nullptr;
    DisconnectSrcObject(a);
    const int def = GetDefaultNodeAttributeIndex();
    if (def >= index) SetDefaultNodeAttributeIndex(def - 1);
    return a;
}
FbxNull* FbxNode::GetNull() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eNull ? FbxCast<FbxNull>(a) : nullptr;
}
FbxMarker* FbxNode::GetMarker() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eMarker ? FbxCast<FbxMarker>(a) : nullptr;
}
FbxSkeleton* FbxNode::GetSkeleton() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eSkeleton ? FbxCast<FbxSkeleton>(a) : nullptr;
}

bool FbxNode::GetVisibility() const {
    if (!Visibility.IsValid()) return false;
    return Visibility.Get() != 0.0;
}
bool FbxNode::SetVisibility(bool visible) {
    if (!Visibility.IsValid()) return false;
    return Visibility.Set(visible ? 1.0 : 0.0);
}

// Pivot sets. A source-set write goes to the property it mirrors as well.
void FbxNode::SetRotationOffset(EPivotSet set, const FbxVector4& v) {
    pivots_[set].roff = v;
    if (set == eSourcePivot) RotationOffset.Set(D(v));
}
void FbxNode::SetRotationPivot(EPivotSet set, const FbxVector4& v) {
    pivots_[set].rpiv = v;
    if (set == eSourcePivot) RotationPivot.Set(D(v));
}
void FbxNode::SetScalingOffset(EPivotSet set, const FbxVector4& v) {
    pivots_[set].soff = v;
    if (set == eSourcePivot) ScalingOffset.Set(D(v));
}
void FbxNode::SetScalingPivot(EPivotSet set, const FbxVector4& v) {
    pivots_[set].spiv = v;
    if (set == eSourcePivot) ScalingPivot.Set(D(v));
}
void FbxNode::SetPreRotation(EPivotSet set, const FbxVector4& v) {
    pivots_[set].pre = v;
    if (set == eSourcePivot) PreRotation.Set(D(v));
}
void FbxNode::SetPostRotation(EPivotSet set, const FbxVector4& v) {
    pivots_[set].post = v;
    if (set == eSourcePivot) PostRotation.Set(D(v));
}
void FbxNode::SetRotationOrder(EPivotSet set, EFbxRotationOrder order) {
    pivots_[set].order = order;
    if (set == eSourcePivot) RotationOrder.Set((int)order);
}
void FbxNode::SetGeometricTranslation(EPivotSet set, const FbxVector4& v) {
    pivots_[set].gt = v;
    if (set == eSourcePivot) GeometricTranslation.Set(D(v));
}
void FbxNode::SetGeometricRotation(EPivotSet set, const FbxVector4& v) {
    pivots_[set].gr = v;
    if (set == eSourcePivot) GeometricRotation.Set(D(v));
}
void FbxNode::SetGeometricScaling(EPivotSet set, const FbxVector4& v) {
    pivots_[set].gs = v;
    if (set == eSourcePivot) GeometricScaling.Set(D(v));
}
void FbxNode::SetRotationActive(bool on) {
    RotationActive.Set(on);
    transform_.GetRotationLimits().SetActive(on);
}
void FbxNode::SetTransformationInheritType(FbxTransform::EInheritType type) {
    InheritType.Set((int)type);
    transform_.SetInheritType(type);
}
void FbxNode::ResetPivotSet(EPivotSet set) {
    const EPivotState state = pivots_[set].state;
    pivots_[set] = Pivot();
    pivots_[set].state = state;
    if (set == eSourcePivot) PivotSetToProperties();
}
void FbxNode::PivotSetToProperties() {
    const Pivot& s = pivots_[eSourcePivot];
    RotationOffset.Set(D(s.roff));
    RotationPivot.Set(D(s.rpiv));
    ScalingOffset.Set(D(s.soff));
    ScalingPivot.Set(D(s.spiv));
    PreRotation.Set(D(s.pre));
    PostRotation.Set(D(s.post));
    RotationOrder.Set(s.order);
    GeometricTranslation.Set(D(s.gt));
    GeometricRotation.Set(D(s.gr));
    GeometricScaling.Set(D(s.gs));
}

void FbxNode::UpdatePivotsAndLimitsFromProperties() {
    FbxTransform& t = transform_;
    t.SetRotationOffset(V(RotationOffset.Get()));
    t.SetRotationPivot(V(RotationPivot.Get()));
    t.SetScalingOffset(V(ScalingOffset.Get()));
    t.SetScalingPivot(V(ScalingPivot.Get()));
    t.SetPreRotation(V(PreRotation.Get()));
    t.SetPostRotation(V(PostRotation.Get()));
    t.GetRotationOrder() = FbxRotationOrder(RotationOrder.Get());
    t.SetInheritType(InheritType.Get());
    t.SetRotationSpaceForLimitOnly(RotationSpaceForLimitOnly.Get());
    auto load = [](FbxLimits& l, bool active, const FbxDouble3& mn, const FbxDouble3& mx, bool minx, bool miny,
                   bool minz, bool maxx, bool maxy, bool maxz) {
        l.SetActive(active);
        l.SetMin(V(mn));
        l.SetMax(V(mx));
        l.SetMinActive(minx, miny, minz);
        l.SetMaxActive(maxx, maxy, maxz);
    };
    load(t.GetTranslationLimits(), TranslationActive.Get(), TranslationMin.Get(), TranslationMax.Get(),
         TranslationMinX.Get(), TranslationMinY.Get(), TranslationMinZ.Get(), TranslationMaxX.Get(),
         TranslationMaxY.Get(), TranslationMaxZ.Get());
    load(t.GetRotationLimits(), RotationActive.Get(), RotationMin.Get(), RotationMax.Get(), RotationMinX.Get(),
         RotationMinY.Get(), RotationMinZ.Get(), RotationMaxX.Get(), RotationMaxY.Get(), RotationMaxZ.Get());
    load(t.GetScalingLimits(), ScalingActive.Get(), ScalingMin.Get(), ScalingMax.Get(), ScalingMinX.Get(),
         ScalingMinY.Get(), ScalingMinZ.Get(), ScalingMaxX.Get(), ScalingMaxY.Get(), ScalingMaxZ.Get());
}

FbxVector4 FbxNode::EvaluateLocalTranslation() {
    UpdatePivotsAndLimitsFromProperties();
    FbxVector4 t = V(LclTranslation.Get());
    if (transform_.GetTranslationLimits().GetActive()) transform_.GetTranslationLimits().Apply(t, t);
    return t;
}
FbxVector4 FbxNode::EvaluateLocalRotation() {
    UpdatePivotsAndLimitsFromProperties();
    FbxVector4 r = V(LclRotation.Get(), 0.0);
    if (transform_.GetRotationLimits().GetActive()) transform_.GetRotationLimits().Apply(r, r);
    return r;
}
FbxVector4 FbxNode::EvaluateLocalScaling() {
    UpdatePivotsAndLimitsFromProperties();
    FbxVector4 s = V(LclScaling.Get());
    if (transform_.GetScalingLimits().GetActive()) transform_.GetScalingLimits().Apply(s, s);
    return s;
}

namespace {
// The node's local translation, rotation matrix and scaling matrix.
void LocalParts(FbxNode& node, FbxVector4& t, FbxAMatrix& r, FbxAMatrix& s, FbxVector4& sv) {
    const FbxVector4 lt = node.EvaluateLocalTranslation();
    const FbxVector4 lr = node.EvaluateLocalRotation();
    sv = node.EvaluateLocalScaling();
    r = FbxAMatrix();
    node.GetTransform().RotationToMatrix(r, lr);
    s = FbxAMatrix();
    s.SetS(sv);
    node.GetTransform().ComputeLocalTranslation(t, lt, r, s);
}
}  // namespace

FbxAMatrix FbxNode::EvaluateLocalTransform() {
    FbxVector4 t, sv;
    FbxAMatrix r, s, out;
    LocalParts(*this, t, r, s, sv);
    FbxTransform copy = transform_;
    // The local matrix itself is T R S whatever the inheritance.
    if (copy.GetInheritType() < 0 || copy.GetInheritType() > 2) copy.SetInheritType(FbxTransform::eInheritRSrs);
    copy.ComposeMatrix(out, t, r, s);
    return out;
}

FbxAMatrix FbxNode::EvaluateGlobalTransform() {
    FbxNode* parent = GetParent();
    if (!parent) return EvaluateLocalTransform();
    const FbxAMatrix pg = parent->EvaluateGlobalTransform();
    FbxVector4 t, sv;
    FbxAMatrix rl, sl;
    LocalParts(*this, t, rl, sl, sv);
    const FbxVector4 parent_scaling = parent->EvaluateLocalScaling();
    // The parent's rotation alone, and its global matrix with that rotation removed.
    FbxAMatrix rp;
    rp.SetQ(pg.GetQ());
    FbxAMatrix sp = rp.Inverse() * pg;
    sp.SetT(FbxVector4(0, 0, 0, 1));
    FbxAMatrix scaling;
    transform_.ComputeInheritedScaling(scaling, sp, sl, rl, parent_scaling);
    FbxAMatrix global = rp * rl * scaling;
    global.SetT(pg.MultT(t));
    return global;
}

FbxAMatrix FbxNode::GetGeometricMatrix() const {
    const Pivot& s = pivots_[eSourcePivot];
    return FbxAMatrix(s.gt, s.gr, s.gs);
}

}  // namespace fbxsdk
