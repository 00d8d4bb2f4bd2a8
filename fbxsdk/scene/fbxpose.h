#pragma once
// Poses (bind and rest poses: one matrix per node) and constraints (data
// only: the system does not evaluate them).
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxScene;

class FbxPose : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxPose, FbxObject)
public:
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    const char* GetTypeName() const override { return type_ == 'r' ? "RestPose" : "BindPose"; }
    // A node that leaves "Nodes" (destroyed, or disconnected) leaves the pose.
    bool ConnectNotify(const FbxConnectEvent& event) override;

    void SetIsBindPose(bool bind) { type_ = bind ? 'b' : 'r'; }
    bool IsBindPose() const { return type_ == 'b'; }
    bool IsRestPose() const { return type_ == 'r'; }
    int GetCount() const { return (int)entries_.size(); }
    FbxNode* GetNode(int index) const;
    const FbxAMatrix& GetMatrix(int index) const;
    bool IsLocalMatrix(int index) const;
    bool SetMatrix(int index, const FbxAMatrix& m);
    // The entry of a node, added unless a bind pose (this or another of the
    // manager's scenes) holds it with another matrix; its index or -1.
    int Add(FbxNode* node, const FbxAMatrix& m, bool local = false, bool multiple_bind_pose = false);
    void Remove(int index);
    int Find(const FbxNode* node) const;
    // Bit 0 compares initial names, bit 1 current names, both without their
    // "Class::" prefix.
    int FindByName(const char* initial_name, const char* current_name, int compare_what) const;
    static bool GetPosesContaining(FbxManager* manager, const FbxNode* node, FbxArray<FbxPose*>& poses, FbxArray<int>& indexes);
    static bool GetSpecificPoseContaining(int kind, const FbxScene* scene, const FbxNode* node, FbxArray<FbxPose*>& poses,
                                          FbxArray<int>& indexes);
    static bool GetBindPoseContaining(const FbxScene* scene, const FbxNode* node, FbxArray<FbxPose*>& poses,
                                      FbxArray<int>& indexes) {
        return GetSpecificPoseContaining(1, scene, node, poses, indexes);
    }
    FbxProperty Nodes;

private:
    struct Entry {
        FbxAMatrix matrix;
        bool local;
        FbxNode* node;
    };
    // -1 passes without an entry; otherwise the entry's index, negated
    // minus 2 when its matrix differs.
    int MatrixCheck(const FbxNode* node, const FbxAMatrix& m) const;
    std::vector<Entry> entries_;
    char type_ = 'r';
    bool rewiring_ = false;
};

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

}  // namespace fbxsdk
