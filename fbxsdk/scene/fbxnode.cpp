#include "fbxsdk/scene/fbxnode.h"

#include "fbxsdk/scene/animation/fbxanimevaluator.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxscene_internal.h"
#include "fbxsdk/scene/geometry/fbxgeometry.h"
#include "fbxsdk/scene/geometry/fbxnurbs.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <utility>

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxNodeAttribute)
FBXSDK_OBJECT_IMPLEMENT(FbxNull)
FBXSDK_OBJECT_IMPLEMENT(FbxMarker)
FBXSDK_OBJECT_IMPLEMENT(FbxSkeleton)
FBXSDK_OBJECT_IMPLEMENT(FbxNode)

namespace {
FbxVector4 V(const FbxDouble3& d, double w = 1.0) { return FbxVector4(d[0], d[1], d[2], w); }
FbxDouble3 D(const FbxVector4& v) { return FbxDouble3(v[0], v[1], v[2]); }
void FlushTree(FbxAnimEvaluator* evaluator, FbxNode* top) {
    if (!evaluator->HasCachedNodes()) return;
    std::vector<FbxNode*> pending{top};
    while (!pending.empty()) {
        FbxNode* node = pending.back();
        pending.pop_back();
        evaluator->Flush(node);
        for (int i = 0; i < node->GetChildCount(); i++) pending.push_back(node->GetChild(i));
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Attributes

FbxClassId FbxNodeAttribute::FbxNodeClassId() { return FbxNode::ClassId; }
FbxNode* FbxNodeAttribute::GetNode(int i) const { return GetDstObject<FbxNode>(i); }
void FbxNodeAttribute::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(0.8, 0.8, 0.8), force);
}
void FbxNull::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Size = FbxDeclareProperty(this, "Number", "Size", 100.0, force);
    Look = FbxDeclareEnum(this, "Look", 1, force, {"None", "Cross"});
}
void FbxNull::Construct(const FbxObject* from) {
    FbxNodeAttribute::Construct(from);
    if (!from) Reset();
}
void FbxNull::Reset() {
    Size.Set(GetSizeDefault());
    Look.Set((int)eCross);
}
FbxObject& FbxNull::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    Reset();
    return FbxNodeAttribute::Copy(object);
}
FbxStringList FbxNull::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add("Null");
    return flags;
}
void FbxMarker::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Look = FbxDeclareEnum(
        this, "Look", 0, force,
        {"Cube", "Hard Cross", "Light Cross", "Sphere", "Capsule", "Box", "Bone", "Circle", "Square", "Stick"});
    DrawLink = FbxDeclareProperty(this, "Bool", "DrawLink", true, force);
    Size = FbxDeclareProperty(this, "Number", "Size", 100.0, force);
    ShowLabel = FbxDeclareProperty(this, "Bool", "ShowLabel", false, force);
    IKPivot = FbxDeclareProperty(this, "Vector", "IKPivot", FbxDouble3(0, 0, 0), force);
    Color.Set(FbxDouble3(1, 0, 0));
    marker_type_ = eStandard;
}
FbxStringList FbxMarker::GetTypeFlags() const {
    FbxStringList flags;
    flags.Add("Marker");
    return flags;
}
void FbxSkeleton::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    Size = FbxDeclareProperty(this, "Number", "Size", 100.0, force);
    LimbLength = FbxDeclareProperty(this, "Number", "LimbLength", 1.0, force);
    LimbLength.ModifyFlag(FbxPropertyFlags::eHidden, true);
}
void FbxSkeleton::Construct(const FbxObject* from) {
    // A skeleton source has been copied by then (the copy resets first).
    FbxNodeAttribute::Construct(from);
    if (!from)
        Reset(true);
    else if (!from->GetClassId().Is(GetClassId()))
        Reset(false);
}
const char* FbxSkeleton::GetTypeName() const {
    switch (type_) {
    case eRoot:
    case eEffector: return "Root";
    case eLimb: return "Limb";
    case eLimbNode: return "LimbNode";
    }
    return "";
}
FbxStringList FbxSkeleton::GetTypeFlags() const {
    FbxStringList flags;
    switch (type_) {
    case eRoot:
    case eEffector:
        flags.Add("Null");
        flags.Add("Skeleton");
        flags.Add("Root");
        break;
    case eLimb:
    case eLimbNode: flags.Add("Skeleton"); break;
    }
    return flags;
}

// ---------------------------------------------------------------------------
// Node

void FbxNode::Construct(const FbxObject* from) {
    FbxObject::Construct(from);
    mCullingType = eCullingOff;
    mCorrectInheritType = false;
    mShadingMode = eLightShading;
    if (!from) ResetPivots();
}

void FbxNode::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    const FbxDouble3 zero(0, 0, 0), one(1, 1, 1);
    QuaternionInterpolate =
        FbxDeclareEnum(this, "QuaternionInterpolate", 0, force, {"OFF", "Classic", "Auto", "Slerp", "Squad"});
    RotationOffset = FbxDeclareProperty(this, "Vector", "RotationOffset", zero, force);
    RotationPivot = FbxDeclareProperty(this, "Vector", "RotationPivot", zero, force);
    ScalingOffset = FbxDeclareProperty(this, "Vector", "ScalingOffset", zero, force);
    ScalingPivot = FbxDeclareProperty(this, "Vector", "ScalingPivot", zero, force);
    TranslationActive = FbxDeclareProperty(this, "Bool", "TranslationActive", false, force);
    TranslationMin = FbxDeclareProperty(this, "Vector", "TranslationMin", zero, force);
    TranslationMax = FbxDeclareProperty(this, "Vector", "TranslationMax", zero, force);
    TranslationMinX = FbxDeclareProperty(this, "Bool", "TranslationMinX", false, force);
    TranslationMinY = FbxDeclareProperty(this, "Bool", "TranslationMinY", false, force);
    TranslationMinZ = FbxDeclareProperty(this, "Bool", "TranslationMinZ", false, force);
    TranslationMaxX = FbxDeclareProperty(this, "Bool", "TranslationMaxX", false, force);
    TranslationMaxY = FbxDeclareProperty(this, "Bool", "TranslationMaxY", false, force);
    TranslationMaxZ = FbxDeclareProperty(this, "Bool", "TranslationMaxZ", false, force);
    RotationOrder =
        FbxDeclareEnum(this, "RotationOrder", 0, force,
                       {"Euler XYZ", "Euler XZY", "Euler YZX", "Euler YXZ", "Euler ZXY", "Euler ZYX", "Spheric XYZ"});
    RotationSpaceForLimitOnly = FbxDeclareProperty(this, "Bool", "RotationSpaceForLimitOnly", false, force);
    RotationStiffnessX = FbxDeclareProperty(this, "Number", "RotationStiffnessX", 0.0, force);
    RotationStiffnessY = FbxDeclareProperty(this, "Number", "RotationStiffnessY", 0.0, force);
    RotationStiffnessZ = FbxDeclareProperty(this, "Number", "RotationStiffnessZ", 0.0, force);
    AxisLen = FbxDeclareProperty(this, "Number", "AxisLen", 10.0, force);
    PreRotation = FbxDeclareProperty(this, "Vector", "PreRotation", zero, force);
    PostRotation = FbxDeclareProperty(this, "Vector", "PostRotation", zero, force);
    RotationActive = FbxDeclareProperty(this, "Bool", "RotationActive", false, force);
    RotationMin = FbxDeclareProperty(this, "Vector", "RotationMin", zero, force);
    RotationMax = FbxDeclareProperty(this, "Vector", "RotationMax", zero, force);
    RotationMinX = FbxDeclareProperty(this, "Bool", "RotationMinX", false, force);
    RotationMinY = FbxDeclareProperty(this, "Bool", "RotationMinY", false, force);
    RotationMinZ = FbxDeclareProperty(this, "Bool", "RotationMinZ", false, force);
    RotationMaxX = FbxDeclareProperty(this, "Bool", "RotationMaxX", false, force);
    RotationMaxY = FbxDeclareProperty(this, "Bool", "RotationMaxY", false, force);
    RotationMaxZ = FbxDeclareProperty(this, "Bool", "RotationMaxZ", false, force);
    InheritType = FbxDeclareEnum(this, "InheritType", 0, force, {"RrSs", "RSrs", "Rrs"});
    ScalingActive = FbxDeclareProperty(this, "Bool", "ScalingActive", false, force);
    ScalingMin = FbxDeclareProperty(this, "Vector", "ScalingMin", zero, force);
    ScalingMax = FbxDeclareProperty(this, "Vector", "ScalingMax", one, force);
    ScalingMinX = FbxDeclareProperty(this, "Bool", "ScalingMinX", false, force);
    ScalingMinY = FbxDeclareProperty(this, "Bool", "ScalingMinY", false, force);
    ScalingMinZ = FbxDeclareProperty(this, "Bool", "ScalingMinZ", false, force);
    ScalingMaxX = FbxDeclareProperty(this, "Bool", "ScalingMaxX", false, force);
    ScalingMaxY = FbxDeclareProperty(this, "Bool", "ScalingMaxY", false, force);
    ScalingMaxZ = FbxDeclareProperty(this, "Bool", "ScalingMaxZ", false, force);
    GeometricTranslation = FbxDeclareProperty(this, "Vector", "GeometricTranslation", zero, force);
    GeometricRotation = FbxDeclareProperty(this, "Vector", "GeometricRotation", zero, force);
    GeometricScaling = FbxDeclareProperty(this, "Vector", "GeometricScaling", one, force);
    FbxPropertyDouble* damp[] = {&MinDampRangeX,    &MinDampRangeY,    &MinDampRangeZ,    &MaxDampRangeX,
                                 &MaxDampRangeY,    &MaxDampRangeZ,    &MinDampStrengthX, &MinDampStrengthY,
                                 &MinDampStrengthZ, &MaxDampStrengthX, &MaxDampStrengthY, &MaxDampStrengthZ,
                                 &PreferedAngleX,   &PreferedAngleY,   &PreferedAngleZ};
    const char* damp_names[] = {"MinDampRangeX",    "MinDampRangeY",    "MinDampRangeZ",    "MaxDampRangeX",
                                "MaxDampRangeY",    "MaxDampRangeZ",    "MinDampStrengthX", "MinDampStrengthY",
                                "MinDampStrengthZ", "MaxDampStrengthX", "MaxDampStrengthY", "MaxDampStrengthZ",
                                "PreferedAngleX",   "PreferedAngleY",   "PreferedAngleZ"};
    for (int i = 0; i < 15; i++) *damp[i] = FbxDeclareProperty(this, "Number", damp_names[i], 0.0, force);
    LookAtProperty = FbxDeclareReference(this, "LookAtProperty", force);
    UpVectorProperty = FbxDeclareReference(this, "UpVectorProperty", force);
    Show = FbxDeclareProperty(this, "Bool", "Show", true, force);
    NegativePercentShapeSupport = FbxDeclareProperty(this, "Bool", "NegativePercentShapeSupport", true, force);
    DefaultAttributeIndex = FbxDeclareProperty(this, "Integer", "DefaultAttributeIndex", -1, force);
    Freeze = FbxDeclareProperty(this, "Bool", "Freeze", false, force);
    LODBox = FbxDeclareProperty(this, "Bool", "LODBox", false, force);
    LclTranslation =
        FbxDeclareProperty(this, "Lcl Translation", "Lcl Translation", zero, force, FbxPropertyFlags::eAnimatable);
    LclRotation = FbxDeclareProperty(this, "Lcl Rotation", "Lcl Rotation", zero, force, FbxPropertyFlags::eAnimatable);
    LclScaling = FbxDeclareProperty(this, "Lcl Scaling", "Lcl Scaling", one, force, FbxPropertyFlags::eAnimatable);
    Visibility = FbxDeclareProperty(this, "Visibility", "Visibility", 1.0, force, FbxPropertyFlags::eAnimatable);
    VisibilityInheritance = FbxDeclareProperty(this, "Visibility Inheritance", "Visibility Inheritance", true, force);
}

FbxObject& FbxNode::Copy(const FbxObject& object) {
    if (!IsCopyCompatible(object)) return *this;
    const FbxNode& n = static_cast<const FbxNode&>(object);
    post_target_rotation_ = n.post_target_rotation_;
    target_up_vector_ = n.target_up_vector_;
    SetVisibility(n.GetVisibility());
    mShadingMode = n.mShadingMode;
    // Each set's values go through their setters (a record held stays where
    // it is); its state stays this node's. The rotation order and the
    // limit-only flag are taken too: the object's copy below writes the
    // properties without a word to the sets, and a set left with its own
    // order would be written over the copied properties by an export.
    for (EPivotSet set : {eSourcePivot, eDestinationPivot}) {
        EFbxRotationOrder order;
        n.GetRotationOrder(set, order);
        SetRotationOrder(set, order);
        SetUseRotationSpaceForLimitOnly(set, n.GetUseRotationSpaceForLimitOnly(set));
        SetRotationOffset(set, n.GetRotationOffset(set));
        SetRotationPivot(set, n.GetRotationPivot(set));
        SetPreRotation(set, n.GetPreRotation(set));
        SetPostRotation(set, n.GetPostRotation(set));
        SetScalingOffset(set, n.GetScalingOffset(set));
        SetScalingPivot(set, n.GetScalingPivot(set));
        SetGeometricTranslation(set, n.GetGeometricTranslation(set));
        SetGeometricRotation(set, n.GetGeometricRotation(set));
        SetGeometricScaling(set, n.GetGeometricScaling(set));
        SetQuaternionInterpolation(set, n.GetQuaternionInterpolation(set));
    }
    transform_ = n.transform_;
    mCullingType = n.mCullingType;
    FbxObject::Copy(object);
    return *this;
}

// The vector properties the source pivot set mirrors, with the set's field.
const std::pair<FbxPropertyDouble3 FbxNode::*, FbxVector4 FbxNode::Pivot::*> FbxNode::kPivotVectors[9] = {
    {&FbxNode::RotationOffset, &Pivot::roff},     {&FbxNode::RotationPivot, &Pivot::rpiv},
    {&FbxNode::ScalingOffset, &Pivot::soff},      {&FbxNode::ScalingPivot, &Pivot::spiv},
    {&FbxNode::PreRotation, &Pivot::pre},         {&FbxNode::PostRotation, &Pivot::post},
    {&FbxNode::GeometricTranslation, &Pivot::gt}, {&FbxNode::GeometricRotation, &Pivot::gr},
    {&FbxNode::GeometricScaling, &Pivot::gs}};

bool FbxNode::PropertyNotify(EPropertyNotifyType type, FbxProperty& property) {
    // A node being made has no cached transforms yet (nor any node under it).
    const FbxPropertyData* root = RootProperty.Data();
    if (type == ePropertySet && !(root && root->store && root->store->constructing)) {
        // Cached transforms of this node and those under it are stale now.
        FlushCachedTransforms();
    }
    return FbxObject::PropertyNotify(type, property);
}

const char* FbxNode::GetTypeName() const {
    const FbxNodeAttribute* attribute = GetNodeAttribute();
    return attribute ? attribute->GetTypeName() : "Null";
}
FbxStringList FbxNode::GetTypeFlags() const {
    if (const FbxNodeAttribute* attribute = GetNodeAttribute()) return attribute->GetTypeFlags();
    FbxStringList flags;
    flags.Add("Null");
    return flags;
}

int FbxNode::AddMaterial(FbxSurfaceMaterial* material) {
    ConnectSrcObject(material);
    return GetMaterialCount() - 1;
}
int FbxNode::GetMaterialCount() const { return GetSrcObjectCount<FbxSurfaceMaterial>(); }
FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const { return GetSrcObject<FbxSurfaceMaterial>(index); }
int FbxNode::GetMaterialIndex(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < GetMaterialCount(); i++)
        if (std::strcmp(GetMaterial(i)->GetName(), name) == 0) return i;
    return -1;
}
void FbxNode::RemoveAllMaterials() { DisconnectAllSrcObject(FbxCriteria::ObjectType(FbxSurfaceMaterial::ClassId)); }

void FbxNode::FlushCachedTransforms() {
    // A node outside any scene is evaluated by the manager's evaluator.
    if (FbxScene* scene = GetScene()) {
        if (scene->HasAnimationEvaluator()) FlushTree(scene->GetAnimationEvaluator(), this);
    } else if (FbxManager* manager = GetFbxManager(); manager && manager->HasDefaultAnimationEvaluator()) {
        FlushTree(manager->GetDefaultAnimationEvaluator(), this);
    }
}

bool FbxNode::AddChild(FbxNode* node) {
    if (!node) return false;
    if (FbxNode* parent = node->GetParent()) parent->RemoveChild(node);
    const bool connected = ConnectSrcObject(node);
    // Under another parent, the node and its subtree sit elsewhere.
    if (connected) node->FlushCachedTransforms();
    return connected;
}
FbxNode* FbxNode::RemoveChild(FbxNode* node) {
    if (node) {
        node->FlushCachedTransforms();
        DisconnectSrcObject(node);
    }
    return node;
}
int FbxNode::GetChildCount(bool recursive) const {
    const int n = GetSrcObjectCount<FbxNode>();
    if (!recursive) return n;
    int total = -1;
    FbxWalkNodeTree(const_cast<FbxNode*>(this), [&](FbxNode*) { return ++total, true; });
    return total;
}
FbxNode* FbxNode::FindChild(const char* name, bool recursive, bool initial) const {
    if (!name) return nullptr;
    auto named = [&](const FbxNode* c) { return std::strcmp(initial ? c->GetInitialName() : c->GetName(), name) == 0; };
    if (!recursive) {
        for (int i = 0; i < GetChildCount(); i++)
            if (named(GetChild(i))) return GetChild(i);
        return nullptr;
    }
    FbxNode* found = nullptr;
    FbxWalkNodeTree(const_cast<FbxNode*>(this), [&](FbxNode* c) {
        if (found) return false;
        if (c != this && named(c)) found = c;
        return !found;
    });
    return found;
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
        if (i == def)
            previous = a;
        else
            a->Destroy();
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
FbxOpticalReference* FbxNode::GetOpticalReference() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eOpticalReference ? FbxCast<FbxOpticalReference>(a)
                                                                             : nullptr;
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

// Pivot sets. A source-set write goes to the transform record as well (the
// geometric vectors excepted); the properties that mirror the set follow only
// when the set is written out to them. The set keeps all four components
// given. No property notification tells the evaluator of the change, so what
// it holds of the node and those under it goes at once.
void FbxNode::SetRotationOffset(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::roff, v);
    if (set != eSourcePivot) return;
    transform_.SetRotationOffset(v);
    FlushCachedTransforms();
}
void FbxNode::SetRotationPivot(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::rpiv, v);
    if (set != eSourcePivot) return;
    transform_.SetRotationPivot(v);
    FlushCachedTransforms();
}
void FbxNode::SetScalingOffset(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::soff, v);
    if (set != eSourcePivot) return;
    transform_.SetScalingOffset(v);
    FlushCachedTransforms();
}
void FbxNode::SetScalingPivot(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::spiv, v);
    if (set != eSourcePivot) return;
    transform_.SetScalingPivot(v);
    FlushCachedTransforms();
}
void FbxNode::SetPreRotation(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::pre, v);
    if (set != eSourcePivot) return;
    transform_.SetPreRotation(v);
    FlushCachedTransforms();
}
void FbxNode::SetPostRotation(EPivotSet set, const FbxVector4& v) {
    StorePivotVector(set, &Pivot::post, v);
    if (set != eSourcePivot) return;
    transform_.SetPostRotation(v);
    FlushCachedTransforms();
}
void FbxNode::SetRotationOrder(EPivotSet set, EFbxRotationOrder order) {
    StorePivotNumber(set, &Pivot::order, (int)order);
    if (set != eSourcePivot) return;
    // The record knows orders 0 to 5 only; any other is XYZ there.
    transform_.GetRotationOrder().SetOrder((int)order);
    FlushCachedTransforms();
}
void FbxNode::SetGeometricTranslation(EPivotSet set, const FbxVector4& v) { StorePivotVector(set, &Pivot::gt, v); }
void FbxNode::SetGeometricRotation(EPivotSet set, const FbxVector4& v) { StorePivotVector(set, &Pivot::gr, v); }
void FbxNode::SetGeometricScaling(EPivotSet set, const FbxVector4& v) { StorePivotVector(set, &Pivot::gs, v); }
FbxVector4& FbxNode::GetGeometricTranslation(EPivotSet set, FbxVector4& out) const { return out = GetPivotSet(set).gt; }
FbxVector4& FbxNode::GetGeometricRotation(EPivotSet set, FbxVector4& out) const { return out = GetPivotSet(set).gr; }
FbxVector4& FbxNode::GetGeometricScaling(EPivotSet set, FbxVector4& out) const { return out = GetPivotSet(set).gs; }
bool FbxNode::SetRotationActive(bool on) {
    transform_.GetRotationLimits().SetActive(on);
    return RotationActive.Set(on);
}
bool FbxNode::SetTransformationInheritType(FbxTransform::EInheritType type) {
    transform_.SetInheritType(type);
    return InheritType.Set((int)type);
}
namespace {
// The record of a set that never stored a value, one per set and thread:
// two sets read at once are two records, and each carries its set's state.
FbxNode::Pivot& SharedDefaultPivot(int set) {
    thread_local FbxNode::Pivot defaults[2];
    return defaults[set];
}
const FbxNode::Pivot kDefaultPivot;
}  // namespace

const FbxNode::Pivot& FbxNode::GetPivotSet(EPivotSet set) const {
    const int i = set == eDestinationPivot ? 1 : 0;
    const PivotBlock& block = pivot_blocks_[i];
    Pivot& p = block.record ? *block.record : SharedDefaultPivot(i);
    p.state = block.state;
    return p;
}

FbxNode::Pivot& FbxNode::WritePivotSet(EPivotSet set) {
    PivotBlock& block = pivot_blocks_[set == eDestinationPivot ? 1 : 0];
    block.still_default = false;
    if (!block.record) block.record = std::make_unique<Pivot>();
    block.record->state = block.state;
    return *block.record;
}

void FbxNode::StorePivotVector(EPivotSet set, FbxVector4 Pivot::*field, const FbxVector4& v) {
    const FbxVector4& d = kDefaultPivot.*field;
    // A NaN never equals: it is stored.
    if (IsPivotSetDefault(set) && v[0] == d[0] && v[1] == d[1] && v[2] == d[2]) return;
    WritePivotSet(set).*field = v;
}

void FbxNode::StorePivotNumber(EPivotSet set, int Pivot::*field, int value) {
    if (IsPivotSetDefault(set) && value == 0) return;
    WritePivotSet(set).*field = value;
}

void FbxNode::ResetPivots() {
    for (PivotBlock& block : pivot_blocks_) {
        block.still_default = true;
        block.state = ePivotReference;
        // A record stays allocated for the next values.
        if (block.record) *block.record = Pivot();
    }
}

void FbxNode::PivotSetToTransform(EPivotSet set) {
    const Pivot& p = GetPivotSet(set);
    transform_.GetRotationOrder().SetOrder(p.order);
    transform_.SetRotationSpaceForLimitOnly(p.limit_only);
    transform_.SetRotationOffset(p.roff);
    transform_.SetRotationPivot(p.rpiv);
    transform_.SetPreRotation(p.pre);
    transform_.SetPostRotation(p.post);
    transform_.SetScalingOffset(p.soff);
    transform_.SetScalingPivot(p.spiv);
}

void FbxNode::ResetPivotSet(EPivotSet set) {
    const FbxVector4 zero(0, 0, 0, 0), one(1, 1, 1, 1);
    FbxWalkNodeTree(this, [&](FbxNode* n) {
        n->SetRotationOrder(set, eEulerXYZ);
        n->SetRotationPivot(set, zero);
        n->SetScalingPivot(set, zero);
        n->SetRotationOffset(set, zero);
        n->SetScalingOffset(set, zero);
        n->SetGeometricTranslation(set, zero);
        n->SetGeometricRotation(set, zero);
        n->SetGeometricScaling(set, one);
        n->SetQuaternionInterpolation(set, 0);
        // Pre- and post-rotation that serve the limits only stay.
        if (!n->GetPivotSet(set).limit_only) {
            n->SetPreRotation(set, zero);
            n->SetPostRotation(set, zero);
        }
        if (FbxGeometry* geometry = n->GetGeometry()) geometry->SetPivot(FbxAMatrix());
        return true;
    });
}
void FbxNode::PivotSetToProperties() {
    const Pivot& s = GetPivotSet(eSourcePivot);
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
    QuaternionInterpolate.Set(s.quaternion);
    RotationSpaceForLimitOnly.Set(s.limit_only);
}

void FbxNode::UpdatePivotsAndLimitsFromProperties() {
    // Properties away from their defaults make the source set: it is loaded
    // from them, and the destination set starts again from the defaults.
    const FbxDouble3 zero(0, 0, 0);
    bool custom =
        RotationOrder.Get() != 0 || QuaternionInterpolate.Get() != 0 || GeometricScaling.Get() != FbxDouble3(1, 1, 1);
    for (const FbxPropertyDouble3* p : {&RotationOffset, &RotationPivot, &ScalingOffset, &ScalingPivot, &PreRotation,
                                        &PostRotation, &GeometricTranslation, &GeometricRotation})
        custom = custom || p->Get() != zero;
    if (custom) {
        SetRotationOrder(eSourcePivot, (EFbxRotationOrder)RotationOrder.Get());
        SetRotationOffset(eSourcePivot, V(RotationOffset.Get()));
        SetRotationPivot(eSourcePivot, V(RotationPivot.Get()));
        SetPreRotation(eSourcePivot, V(PreRotation.Get()));
        SetPostRotation(eSourcePivot, V(PostRotation.Get()));
        SetScalingOffset(eSourcePivot, V(ScalingOffset.Get()));
        SetScalingPivot(eSourcePivot, V(ScalingPivot.Get()));
        SetGeometricTranslation(eSourcePivot, V(GeometricTranslation.Get()));
        SetGeometricRotation(eSourcePivot, V(GeometricRotation.Get()));
        SetGeometricScaling(eSourcePivot, V(GeometricScaling.Get()));
        SetUseRotationSpaceForLimitOnly(eSourcePivot, RotationSpaceForLimitOnly.Get());
        SetQuaternionInterpolation(eSourcePivot, QuaternionInterpolate.Get());
        // The destination set's record, when it has one, is reset.
        if (Pivot* destination = pivot_blocks_[eDestinationPivot].record.get()) *destination = Pivot();
    }
    LoadLimitsFromProperties();
    // The rotation curves of each stack's first layer interpolate as the
    // node says.
    const int quaternion = QuaternionInterpolate.Get();
    FbxScene* scene = quaternion != 0 ? GetScene() : nullptr;
    for (int i = 0; scene && i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
        if (FbxAnimLayer* first = scene->GetSrcObject<FbxAnimStack>(i)->GetSrcObject<FbxAnimLayer>(0))
            if (FbxAnimCurveNode* cn = LclRotation.GetCurveNode(first))
                cn->SetQuaternionInterpolation((unsigned short)quaternion);
}

// Limits equal to the properties already stay as they are; writing them again
// gives the same record.
void FbxNode::LoadLimitsFromProperties() {
    FbxTransform& t = transform_;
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

void FbxNode::UpdatePivotsFromProperties() {
    for (const auto& [property, value] : kPivotVectors)
        StorePivotVector(eSourcePivot, value, V((this->*property).Get()));
    StorePivotNumber(eSourcePivot, &Pivot::order, RotationOrder.Get());
    StorePivotNumber(eSourcePivot, &Pivot::quaternion, QuaternionInterpolate.Get());
    if (RotationSpaceForLimitOnly.Get() || !IsPivotSetDefault(eSourcePivot))
        WritePivotSet(eSourcePivot).limit_only = RotationSpaceForLimitOnly.Get();
    UpdatePivotsAndLimitsFromProperties();
}

FbxAnimEvaluator* FbxNode::GetAnimationEvaluator() {
    if (FbxScene* scene = GetScene()) return scene->GetAnimationEvaluator();
    FbxManager* manager = GetFbxManager();
    return manager ? manager->GetDefaultAnimationEvaluator() : nullptr;
}

FbxAMatrix& FbxNode::EvaluateGlobalTransform(FbxTime time, EPivotSet pivot, bool apply_target, bool force) {
    return GetAnimationEvaluator()->GetNodeEvalState(this, time, pivot, apply_target, force).mGX;
}
FbxAMatrix& FbxNode::EvaluateLocalTransform(FbxTime time, EPivotSet pivot, bool apply_target, bool force) {
    return GetAnimationEvaluator()->GetNodeEvalState(this, time, pivot, apply_target, force).mLX;
}
FbxVector4& FbxNode::EvaluateLocalTranslation(FbxTime time, EPivotSet pivot, bool apply_target, bool force) {
    return GetAnimationEvaluator()->GetNodeEvalState(this, time, pivot, apply_target, force).mLT;
}
FbxVector4& FbxNode::EvaluateLocalRotation(FbxTime time, EPivotSet pivot, bool apply_target, bool force) {
    return GetAnimationEvaluator()->GetNodeEvalState(this, time, pivot, apply_target, force).mLR;
}
FbxVector4& FbxNode::EvaluateLocalScaling(FbxTime time, EPivotSet pivot, bool apply_target, bool force) {
    return GetAnimationEvaluator()->GetNodeEvalState(this, time, pivot, apply_target, force).mLS;
}

FbxAMatrix FbxNode::GetGeometricMatrix() const {
    const Pivot& s = GetPivotSet(eSourcePivot);
    return FbxAMatrix(s.gt, s.gr, s.gs);
}

namespace {

// Widens the span by the keys of every curve node of the layer on the
// object's properties; true when one had keys.
bool WidenByProperties(const FbxObject& object, const FbxAnimLayer& layer, FbxTimeSpan& span) {
    bool keyed = false;
    for (FbxProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        for (int i = 0; i < p.GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId)); i++) {
            auto* cn =
                static_cast<FbxAnimCurveNode*>(p.GetSrcObject(FbxCriteria::ObjectType(FbxAnimCurveNode::ClassId), i));
            if (cn && layer.IsConnectedSrcObject(cn)) keyed = cn->GetAnimationInterval(span) || keyed;
        }
    return keyed;
}

bool WidenByNode(FbxNode& top, const FbxAnimLayer& layer, FbxTimeSpan& span) {
    bool keyed = false;
    FbxWalkNodeTree(&top, [&](FbxNode* node) {
        keyed = WidenByProperties(*node, layer, span) || keyed;
        if (FbxNodeAttribute* attribute = node->GetNodeAttribute())
            keyed = WidenByProperties(*attribute, layer, span) || keyed;
        return true;
    });
    return keyed;
}

}  // namespace

bool FbxNode::GetAnimationInterval(FbxTimeSpan& span, FbxAnimStack* stack, int layer) {
    span.Set(FBXSDK_TIME_INFINITE, FBXSDK_TIME_MINUS_INFINITE);
    if (!stack) {
        FbxScene* scene = GetScene();
        stack = scene ? scene->GetSrcObject<FbxAnimStack>(0) : nullptr;
    }
    FbxAnimLayer* chosen = stack ? stack->GetSrcObject<FbxAnimLayer>(layer) : nullptr;
    return chosen && WidenByNode(*this, *chosen, span);
}

}  // namespace fbxsdk
