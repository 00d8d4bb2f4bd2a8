#pragma once
// Constraints: objects that tie the transform of a constrained object to
// source objects (aim, parent-child, position, rotation, scale, single-chain
// IK, custom; characters are constraints too). Data only: the system stores
// their settings and sources and does not evaluate them.
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxConstraint : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxConstraint, FbxObject)
public:
    enum EType { eUnknown, ePosition, eRotation, eScale, eParent, eSingleChainIK, eAim, eCharacter, eCustom };
    void ConstructProperties(bool force_set) override;
    virtual EType GetConstraintType() const { return eUnknown; }
    virtual FbxObject* GetConstrainedObject() const { return nullptr; }
    virtual int GetConstraintSourceCount() const { return 0; }
    virtual FbxObject* GetConstraintSource(int) const { return nullptr; }
    FbxPropertyDouble Weight;
    FbxPropertyBool Active, Lock;

protected:
    // The constrained object and the sources through two reference properties.
    FbxObject* First(const FbxProperty& p) const;
};

#define FBX_SIMPLE_CONSTRAINT(Class, Kind)                                                                 \
    class Class : public FbxConstraint {                                                                   \
        FBXSDK_OBJECT_DECLARE(Class, FbxConstraint)                                                        \
    public:                                                                                                \
        void ConstructProperties(bool force_set) override;                                                 \
        EType GetConstraintType() const override { return Kind; }                                          \
        FbxObject* GetConstrainedObject() const override { return First(ConstrainedObject); }              \
        int GetConstraintSourceCount() const override { return ConstraintSources.GetSrcObjectCount(); }    \
        FbxObject* GetConstraintSource(int i) const override { return ConstraintSources.GetSrcObject(i); } \
        FbxProperty ConstrainedObject, ConstraintSources;                                                  \
        FbxPropertyBool AffectX, AffectY, AffectZ;                                                         \
        FbxPropertyDouble3 Value;                                                                          \
    };
FBX_SIMPLE_CONSTRAINT(FbxConstraintPosition, ePosition)
FBX_SIMPLE_CONSTRAINT(FbxConstraintRotation, eRotation)
FBX_SIMPLE_CONSTRAINT(FbxConstraintScale, eScale)
#undef FBX_SIMPLE_CONSTRAINT

class FbxConstraintAim : public FbxConstraint {
    FBXSDK_OBJECT_DECLARE(FbxConstraintAim, FbxConstraint)
public:
    void ConstructProperties(bool force_set) override;
    EType GetConstraintType() const override { return eAim; }
    FbxObject* GetConstrainedObject() const override { return First(ConstrainedObject); }
    int GetConstraintSourceCount() const override { return AimAtObjects.GetSrcObjectCount(); }
    FbxObject* GetConstraintSource(int i) const override { return AimAtObjects.GetSrcObject(i); }
    FbxProperty ConstrainedObject, AimAtObjects, WorldUpObject;
    FbxPropertyEnum WorldUpType;
    FbxPropertyDouble3 RotationOffset, WorldUpVector, UpVector, AimVector;
    FbxPropertyBool AffectX, AffectY, AffectZ;
};

class FbxConstraintParent : public FbxConstraint {
    FBXSDK_OBJECT_DECLARE(FbxConstraintParent, FbxConstraint)
public:
    void ConstructProperties(bool force_set) override;
    EType GetConstraintType() const override { return eParent; }
    FbxObject* GetConstrainedObject() const override { return First(ConstrainedObject); }
    int GetConstraintSourceCount() const override { return ConstraintSources.GetSrcObjectCount(); }
    FbxObject* GetConstraintSource(int i) const override { return ConstraintSources.GetSrcObject(i); }
    virtual void SetRotationOffset(const FbxObject* source, const FbxVector4& v);
    FbxVector4 GetTranslationOffset(const FbxObject* source) const;
    FbxVector4 GetRotationOffset(const FbxObject* source) const;
    FbxProperty FindTranslationOffsetProperty(const FbxObject* source) const;
    FbxProperty FindRotationOffsetProperty(const FbxObject* source) const;
    FbxProperty ConstrainedObject, ConstraintSources;
    FbxPropertyBool AffectTranslationX, AffectTranslationY, AffectTranslationZ, AffectRotationX, AffectRotationY,
        AffectRotationZ, AffectScalingX, AffectScalingY, AffectScalingZ;
};

class FbxConstraintSingleChainIK : public FbxConstraint {
    FBXSDK_OBJECT_DECLARE(FbxConstraintSingleChainIK, FbxConstraint)
public:
    void ConstructProperties(bool force_set) override;
    EType GetConstraintType() const override { return eSingleChainIK; }
    FbxProperty FirstJoint, EndJoint, Effector, PoleVectorObject;
    FbxPropertyEnum SolverType, PoleVectorType, EvaluateTSAnim;
    FbxPropertyDouble3 PoleVector;
    FbxPropertyDouble Twist;
};

class FbxConstraintCustom : public FbxConstraint {
    FBXSDK_OBJECT_DECLARE(FbxConstraintCustom, FbxConstraint)
public:
    EType GetConstraintType() const override { return eCustom; }
};

// Registers the constraint classes (the character's among them) with a
// manager, the base first.
void FbxRegisterConstraintClasses(FbxManager& manager);

}  // namespace fbxsdk
