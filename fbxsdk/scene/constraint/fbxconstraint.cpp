#include "fbxsdk/scene/constraint/fbxconstraint.h"

#include "fbxsdk/scene/constraint/fbxcharacter.h"
#include "fbxsdk/scene/constraint/fbxcharacterpose.h"
#include "fbxsdk/scene/constraint/fbxcontrolset.h"
#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxConstraint)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintPosition)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintRotation)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintScale)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintAim)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintParent)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintSingleChainIK)
FBXSDK_OBJECT_IMPLEMENT(FbxConstraintCustom)

namespace {
constexpr int kAnim = FbxPropertyFlags::eAnimatable;
}  // namespace

void FbxConstraint::ConstructProperties(bool force) {
    FbxObject::ConstructProperties(force);
    Active = FbxDeclareProperty(this, "Bool", "Active", true, force);
    Lock = FbxDeclareProperty(this, "Bool", "Lock", false, force);
    Weight = FbxDeclareProperty(this, "Weight", "Weight", 100.0, force, kAnim);
}
FbxObject* FbxConstraint::First(const FbxProperty& p) const {
    p.NotifyGet();
    return p.GetSrcObject(0);
}

#define FBX_SIMPLE_CONSTRAINT_PROPERTIES(Class, value_name)                                                  \
    void Class::ConstructProperties(bool force) {                                                            \
        FbxConstraint::ConstructProperties(force);                                                           \
        ConstrainedObject = FbxDeclareReference(this, "Constrained Object", force);                          \
        ConstraintSources = FbxDeclareReference(this, "Source", force);                                      \
        AffectX = FbxDeclareProperty(this, "Bool", "AffectX", true, force);                                  \
        AffectY = FbxDeclareProperty(this, "Bool", "AffectY", true, force);                                  \
        AffectZ = FbxDeclareProperty(this, "Bool", "AffectZ", true, force);                                  \
        Value = ::fbxsdk::FbxDeclareProperty(this, "Vector", value_name, FbxDouble3(0, 0, 0), force, kAnim); \
    }
FBX_SIMPLE_CONSTRAINT_PROPERTIES(FbxConstraintPosition, "Translation")
FBX_SIMPLE_CONSTRAINT_PROPERTIES(FbxConstraintRotation, "Rotation")
FBX_SIMPLE_CONSTRAINT_PROPERTIES(FbxConstraintScale, "Scaling")
#undef FBX_SIMPLE_CONSTRAINT_PROPERTIES

void FbxConstraintAim::ConstructProperties(bool force) {
    FbxConstraint::ConstructProperties(force);
    ConstrainedObject = FbxDeclareReference(this, "Constrained Object", force);
    AimAtObjects = FbxDeclareReference(this, "Aim At Object", force);
    WorldUpObject = FbxDeclareReference(this, "World Up Object", force);
    WorldUpType = FbxDeclareProperty(this, "Enum", "WorldUpType", 4, force);
    RotationOffset = FbxDeclareProperty(this, "Vector", "RotationOffset", FbxDouble3(0, 0, 0), force, kAnim);
    WorldUpVector = FbxDeclareProperty(this, "Vector", "WorldUpVector", FbxDouble3(0, 1, 0), force, kAnim);
    UpVector = FbxDeclareProperty(this, "Vector", "UpVector", FbxDouble3(0, 1, 0), force, kAnim);
    AimVector = FbxDeclareProperty(this, "Vector", "AimVector", FbxDouble3(1, 0, 0), force, kAnim);
    AffectX = FbxDeclareProperty(this, "Bool", "AffectX", true, force);
    AffectY = FbxDeclareProperty(this, "Bool", "AffectY", true, force);
    AffectZ = FbxDeclareProperty(this, "Bool", "AffectZ", true, force);
}

void FbxConstraintParent::ConstructProperties(bool force) {
    FbxConstraint::ConstructProperties(force);
    ConstrainedObject = FbxDeclareReference(this, "Constrained object (Child)", force);
    ConstraintSources = FbxDeclareReference(this, "Source (Parent)", force);
    FbxPropertyBool* affects[] = {&AffectTranslationX, &AffectTranslationY, &AffectTranslationZ,
                                  &AffectRotationX,    &AffectRotationY,    &AffectRotationZ,
                                  &AffectScalingX,     &AffectScalingY,     &AffectScalingZ};
    const char* names[] = {"AffectTranslationX", "AffectTranslationY", "AffectTranslationZ",
                           "AffectRotationX",    "AffectRotationY",    "AffectRotationZ",
                           "AffectScalingX",     "AffectScalingY",     "AffectScalingZ"};
    for (int i = 0; i < 9; i++) *affects[i] = FbxDeclareProperty(this, "Bool", names[i], i < 6, force);
}
FbxProperty FbxConstraintParent::FindTranslationOffsetProperty(const FbxObject* source) const {
    return source ? FindProperty((FbxString(source->GetName()) + ".Offset T").Buffer()) : FbxProperty();
}
FbxProperty FbxConstraintParent::FindRotationOffsetProperty(const FbxObject* source) const {
    return source ? FindProperty((FbxString(source->GetName()) + ".Offset R").Buffer()) : FbxProperty();
}
namespace {
FbxVector4 Offset(const FbxProperty& p) {
    if (!p.IsValid()) return FbxVector4(0, 0, 0, 1);
    const FbxDouble3 d = p.Get<FbxDouble3>();
    return FbxVector4(d[0], d[1], d[2], 1);
}
}  // namespace
FbxVector4 FbxConstraintParent::GetTranslationOffset(const FbxObject* source) const {
    return Offset(FindTranslationOffsetProperty(source));
}
FbxVector4 FbxConstraintParent::GetRotationOffset(const FbxObject* source) const {
    return Offset(FindRotationOffsetProperty(source));
}
void FbxConstraintParent::SetRotationOffset(const FbxObject* source, const FbxVector4& v) {
    FbxProperty p = FindRotationOffsetProperty(source);
    if (p.IsValid()) p.Set(FbxDouble3(v[0], v[1], v[2]));
}

void FbxConstraintSingleChainIK::ConstructProperties(bool force) {
    FbxConstraint::ConstructProperties(force);
    FirstJoint = FbxDeclareReference(this, "First Joint", force);
    EndJoint = FbxDeclareReference(this, "End Joint", force);
    Effector = FbxDeclareReference(this, "Effector", force);
    PoleVectorObject = FbxDeclareReference(this, "Pole Vector Object", force);
    SolverType = FbxDeclareProperty(this, "Enum", "SolverType", 0, force);
    PoleVectorType = FbxDeclareProperty(this, "Enum", "PoleVectorType", 0, force);
    EvaluateTSAnim = FbxDeclareProperty(this, "Enum", "EvaluateTSAnim", 0, force);
    PoleVector = FbxDeclareProperty(this, "Vector", "PoleVector", FbxDouble3(0, 1, 0), force, kAnim);
    Twist = FbxDeclareProperty(this, "Number", "Twist", 0.0, force, kAnim);
}

void FbxRegisterConstraintClasses(FbxManager& m) {
    m.RegisterFbxClass<FbxConstraint>("FbxConstraint", "Constraint", "Constraint");
    FbxConstraint::ClassId.SetObjectTypePrefix("Constraint::");
    m.RegisterFbxClass<FbxConstraintPosition>("FbxConstraintPosition", "Constraint", "Position From Positions");
    m.RegisterFbxClass<FbxConstraintRotation>("FbxConstraintRotation", "Constraint", "Rotation From Rotations");
    m.RegisterFbxClass<FbxConstraintScale>("FbxConstraintScale", "Constraint", "Scale From Scales");
    m.RegisterFbxClass<FbxConstraintParent>("FbxConstraintParent", "Constraint", "Parent-Child");
    m.RegisterFbxClass<FbxConstraintSingleChainIK>("FbxConstraintSingleChainIK", "Constraint", "Single Chain IK");
    m.RegisterFbxClass<FbxConstraintAim>("FbxConstraintAim", "Constraint", "Aim");
    m.RegisterFbxClass<FbxCharacter>("FbxCharacter", "Constraint", "Character");
    m.RegisterFbxClass<FbxConstraintCustom>("FbxConstraintCustom", "Constraint", "Custom");
    m.RegisterFbxClass<FbxControlSetPlug>("FbxControlSetPlug", "ControlSetPlug", "ControlSetPlug");
    FbxControlSetPlug::ClassId.SetObjectTypePrefix("ControlSetPlug::");
    m.RegisterFbxClass<FbxCharacterPose>("FbxCharacterPose", "Pose", "CharacterPose");
    FbxCharacterPose::ClassId.SetObjectTypePrefix("Pose::");
}

}  // namespace fbxsdk
