#pragma once
// The scene node: local transform with pivots, offsets, pre- and
// post-rotation, rotation order and limits, the hierarchy and the node
// attributes that say what a node is.
#include <memory>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/fbxtransform.h"

namespace fbxsdk {

class FbxAnimStack;
class FbxNode;
class FbxNurbsCurve;
class FbxNurbsSurface;
class FbxOpticalReference;
class FbxSurfaceMaterial;

class FbxNodeAttribute : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxNodeAttribute, FbxObject)
public:
    enum EType {
        eUnknown = 0,
        eNull,
        eMarker,
        eSkeleton,
        eMesh,
        eNurbs,
        ePatch,
        eCamera,
        eCameraStereo,
        eCameraSwitcher,
        eLight,
        eOpticalReference,
        eOpticalMarker,
        eNurbsCurve,
        eTrimNurbsSurface,
        eBoundary,
        eNurbsSurface,
        eShape,
        eLODGroup,
        eSubDiv,
        eCachedEffect,
        eLine,
        eUndefined = eUnknown
    };
    // The kinds by the name importers, exporters and the bridge switch on.
    using AttributeType = EType;
    virtual EType GetAttributeType() const { return eUnknown; }
    void ConstructProperties(bool force_set) override;
    int GetNodeCount() const { return GetDstObjectCount(FbxCriteria::ObjectType(FbxNodeClassId())); }
    FbxNode* GetNode(int i = 0) const;
    FbxPropertyDouble3 Color;

private:
    static FbxClassId FbxNodeClassId();
};

class FbxNull : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxNull, FbxNodeAttribute)
public:
    enum ELook { eNone, eCross };
    EType GetAttributeType() const override { return eNull; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    // Resets the target first: a copied null keeps nothing of its own.
    FbxObject& Copy(const FbxObject& object) override;
    FbxStringList GetTypeFlags() const override;
    static double GetSizeDefault() { return 100.0; }
    // "Size" 100 and "Look" a cross.
    void Reset();
    FbxPropertyDouble Size;
    FbxPropertyEnum Look;
};

class FbxMarker : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxMarker, FbxNodeAttribute)
public:
    enum EType { eStandard, eOptical, eEffectorFK, eEffectorIK };
    enum ELook { eCube, eHardCross, eLightCross, eSphere, eCapsule, eBox, eBone, eCircle, eSquare, eStick };
    FbxNodeAttribute::EType GetAttributeType() const override { return eMarker; }
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    // "Marker", "OpticalMarker", "FKEffector" or "IKEffector".
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;
    // Changing the kind drops the properties only the old kind has
    // ("Occlusion"; the IK reach and pull values) and adds the new kind's.
    void SetType(EType type);
    EType GetType() const { return marker_type_; }
    // Invalid unless the marker is optical.
    FbxProperty GetOcclusion() const { return FindProperty("Occlusion"); }
    FbxProperty GetOcclusionProperty() const { return GetOcclusion(); }
    // The IK values answer 0 and ignore sets unless the marker is an IK
    // effector.
    double GetIKReachTranslation() const;
    double GetIKReachRotation() const;
    // The defaults of an IK effector's reach and pull values: the property
    // is made (animatable) when the effector lacks it.
    void SetDefaultIKReachTranslation(double value);
    void SetDefaultIKReachRotation(double value);
    // The same on an IK effector that has the property; nothing otherwise.
    void SetIKReachTranslation(double value);
    void SetIKReachRotation(double value);
    void SetDefaultIKPull(double value);
    void SetDefaultIKPullHips(double value);
    void SetIKPull(double value);
    void SetIKPullHips(double value);
    FbxPropertyEnum Look;
    FbxPropertyBool DrawLink;
    FbxPropertyDouble Size;
    FbxPropertyBool ShowLabel;
    FbxPropertyDouble3 IKPivot;

private:
    double IKValue(const char* name) const;
    void SetIKValue(const char* name, double value);
    EType marker_type_ = eStandard;
};

class FbxSkeleton : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxSkeleton, FbxNodeAttribute)
public:
    // A whole int: a file may name a kind outside these four.
    enum EType : int { eRoot, eLimb, eLimbNode, eEffector };
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eSkeleton; }
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    // What a writer stores for the bone: roots and effectors are written as
    // roots ("Null", "Skeleton", "Root"), limbs and limb nodes by their own
    // name with the single flag "Skeleton"; any other kind has neither.
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;
    FbxObject& Copy(const FbxObject& object) override;
    // Only limbs and limb nodes save their colour.
    void SetSkeletonType(EType type);
    EType GetSkeletonType() const { return type_; }
    bool GetSkeletonTypeIsSet() const { return type_set_; }
    // Back to a root: the set flags cleared and, unless asked not to, the
    // colour, size and limb length at their defaults.
    void Reset(bool reset_properties = true);
    // Refused (false, nothing changed) unless a limb or limb node.
    bool SetLimbNodeColor(const FbxColor& color);
    FbxColor GetLimbNodeColor() const;
    bool GetLimbNodeColorIsSet() const { return color_set_; }
    static FbxColor GetLimbNodeColorDefault() { return FbxColor(0.8, 0.8, 0.8, 1.0); }
    static double GetSizeDefault() { return 100.0; }
    static double GetLimbLengthDefault() { return 1.0; }
    FbxPropertyDouble Size, LimbLength;

private:
    EType type_ = eRoot;
    bool limb_length_set_ = false, size_set_ = false, color_set_ = false, type_set_ = false;
};

class FbxNode : public FbxObject {
    FBXSDK_OBJECT_DECLARE(FbxNode, FbxObject)
public:
    enum EPivotSet { eSourcePivot = 0, eDestinationPivot = 1 };
    enum EPivotState { ePivotActive = 0, ePivotReference = 1 };
    enum ECullingType { eCullingOff, eCullingOnCCW, eCullingOnCW };
    enum EShadingMode { eHardShading, eWireFrame, eFlatShading, eLightShading, eTextureShading, eFullShading };

    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool force_set) override;
    FbxObject& Copy(const FbxObject& object) override;
    bool PropertyNotify(EPropertyNotifyType type, FbxProperty& property) override;
    // A node is known by what it shows: its default attribute's type name and
    // flags, or "Null" without one.
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;
    // The characters that bind this node let go of it.
    void Destruct(bool recursive) override;

    // Characters and control sets referring to this node: kind 0 a
    // character link, 1 a control-set link, 2 an effector, 3 an auxiliary
    // effector.
    struct CharacterLinkEntry {
        class FbxCharacter* mCharacter;
        int mKind, mIndex, mSubIndex;
    };
    int AddCharacterLink(class FbxCharacter* character, int kind, int index, int sub_index);
    int FindCharacterLink(const class FbxCharacter* character, int kind, int index, int sub_index) const;
    int RemoveCharacterLink(const class FbxCharacter* character, int kind, int index, int sub_index);
    int GetCharacterLinkCount() const { return (int)character_links_.size(); }
    const CharacterLinkEntry* GetCharacterLink(int i) const {
        return i >= 0 && i < GetCharacterLinkCount() ? &character_links_[(size_t)i] : nullptr;
    }

    // Hierarchy.
    bool AddChild(FbxNode* node);
    FbxNode* RemoveChild(FbxNode* node);
    int GetChildCount(bool recursive = false) const;
    FbxNode* GetChild(int index) const { return GetSrcObject<FbxNode>(index); }
    FbxNode* GetParent() const { return GetDstObject<FbxNode>(0); }
    FbxNode* FindChild(const char* name, bool recursive = true, bool initial = false) const;

    // Materials: the node's material sources in connection order; a
    // material index is a position in that list.
    int AddMaterial(FbxSurfaceMaterial* material);
    int GetMaterialCount() const;
    FbxSurfaceMaterial* GetMaterial(int index) const;
    // The first material of exactly that name, or -1.
    int GetMaterialIndex(const char* name) const;
    void RemoveAllMaterials();

    // Node attributes.
    int GetNodeAttributeCount() const { return GetSrcObjectCount<FbxNodeAttribute>(); }
    FbxNodeAttribute* GetNodeAttributeByIndex(int i) const { return GetSrcObject<FbxNodeAttribute>(i); }
    FbxNodeAttribute* GetNodeAttribute() const { return GetNodeAttributeByIndex(GetDefaultNodeAttributeIndex()); }
    int GetNodeAttributeIndex(const FbxNodeAttribute* attribute, FbxStatus* status = nullptr) const;
    int GetDefaultNodeAttributeIndex() const { return DefaultAttributeIndex.Get(); }
    bool SetDefaultNodeAttributeIndex(int index, FbxStatus* status = nullptr);
    bool AddNodeAttribute(FbxNodeAttribute* attribute, FbxStatus* status = nullptr);
    FbxNodeAttribute* SetNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* RemoveNodeAttribute(FbxNodeAttribute* attribute);
    FbxNodeAttribute* RemoveNodeAttributeByIndex(int index);
    FbxNull* GetNull() const;
    FbxMarker* GetMarker() const;
    // The attribute of the node under which optical markers hang, or null.
    FbxOpticalReference* GetOpticalReference() const;
    FbxSkeleton* GetSkeleton() const;
    // The first attribute of that kind, the default one tried first; null
    // when the first of that type is not of the class.
    FbxNurbsCurve* GetNurbsCurve() const;
    FbxNurbsSurface* GetNurbsSurface() const;
    class FbxLight* GetLight() const;
    class FbxCamera* GetCamera() const;
    // The default attribute when it is a geometry (mesh, NURBS, patch, NURBS
    // curve, trimmed surface, boundary, NURBS surface, subdivision or line).
    class FbxGeometry* GetGeometry() const;
    // The geometry when it is of the kind, else the first attribute of it.
    class FbxMesh* GetMesh() const;
    class FbxSubDiv* GetSubdiv() const;
    // The default attribute when it is of that kind.
    class FbxCameraStereo* GetCameraStereo() const;
    class FbxCameraSwitcher* GetCameraSwitcher() const;

    // Three "Number" properties as one vector (w 0); set with the equal-value
    // check on each.
    enum EThreeValueGroup {
        eRotationStiffness,
        eMinDampRange,
        eMaxDampRange,
        eMinDampStrength,
        eMaxDampStrength,
        ePreferedAngle
    };
    FbxVector4 GetThreeValueGroup(EThreeValueGroup group) const;
    void SetThreeValueGroup(EThreeValueGroup group, const FbxVector4& v);
    FbxVector4 GetRotationStiffness() const { return GetThreeValueGroup(eRotationStiffness); }
    void SetRotationStiffness(const FbxVector4& v) { SetThreeValueGroup(eRotationStiffness, v); }
    FbxVector4 GetMinDampRange() const { return GetThreeValueGroup(eMinDampRange); }
    void SetMinDampRange(const FbxVector4& v) { SetThreeValueGroup(eMinDampRange, v); }
    FbxVector4 GetMaxDampRange() const { return GetThreeValueGroup(eMaxDampRange); }
    void SetMaxDampRange(const FbxVector4& v) { SetThreeValueGroup(eMaxDampRange, v); }
    FbxVector4 GetMinDampStrength() const { return GetThreeValueGroup(eMinDampStrength); }
    void SetMinDampStrength(const FbxVector4& v) { SetThreeValueGroup(eMinDampStrength, v); }
    FbxVector4 GetMaxDampStrength() const { return GetThreeValueGroup(eMaxDampStrength); }
    void SetMaxDampStrength(const FbxVector4& v) { SetThreeValueGroup(eMaxDampStrength, v); }
    FbxVector4 GetPreferedAngle() const { return GetThreeValueGroup(ePreferedAngle); }
    void SetPreferedAngle(const FbxVector4& v) { SetThreeValueGroup(ePreferedAngle, v); }

    // The span of the keys that animate the node, its default attribute and
    // its descendants in the layer of the stack (the scene's first stack when
    // none is given); false, with the span (infinite, minus infinite), when
    // nothing is keyed or there is no such stack or layer.
    bool GetAnimationInterval(FbxTimeSpan& span, class FbxAnimStack* stack = nullptr, int layer = 0);
    bool GetVisibility() const;
    bool SetVisibility(bool visible);

    // Pivot sets: the source set mirrors the node's properties; the
    // destination set is the form a conversion brings the node to.
    // A set becomes active this way; it goes back to the reference state
    // only through ResetPivots (a reference state given is ignored).
    void SetPivotState(EPivotSet set, EPivotState state) {
        if (state != ePivotReference) pivot_blocks_[set].state = state;
    }
    // Puts back a state the caller read before it changed it (a writer that
    // restores the scene it wrote).
    void RestorePivotState(EPivotSet set, EPivotState state) { pivot_blocks_[set].state = state; }
    void GetPivotState(EPivotSet set, EPivotState& state) const { state = pivot_blocks_[set].state; }
    // The setters of the source set also write the property the set mirrors
    // and, for the offsets, pivots, pre- and post-rotation and the rotation
    // order, the transform record.
    void SetRotationOffset(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetRotationOffset(EPivotSet set) const { return GetPivotSet(set).roff; }
    void SetRotationPivot(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetRotationPivot(EPivotSet set) const { return GetPivotSet(set).rpiv; }
    void SetScalingOffset(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetScalingOffset(EPivotSet set) const { return GetPivotSet(set).soff; }
    void SetScalingPivot(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetScalingPivot(EPivotSet set) const { return GetPivotSet(set).spiv; }
    void SetPreRotation(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetPreRotation(EPivotSet set) const { return GetPivotSet(set).pre; }
    void SetPostRotation(EPivotSet set, const FbxVector4& v);
    const FbxVector4& GetPostRotation(EPivotSet set) const { return GetPivotSet(set).post; }
    // Any order is kept in the set; the transform record keeps 0 to 5 and
    // stores XYZ for any other.
    void SetRotationOrder(EPivotSet set, EFbxRotationOrder order);
    void GetRotationOrder(EPivotSet set, EFbxRotationOrder& order) const {
        order = (EFbxRotationOrder)GetPivotSet(set).order;
    }
    void SetGeometricTranslation(EPivotSet set, const FbxVector4& v);
    FbxVector4 GetGeometricTranslation(EPivotSet set) const { return GetPivotSet(set).gt; }
    FbxVector4& GetGeometricTranslation(EPivotSet set, FbxVector4& out) const;
    void SetGeometricRotation(EPivotSet set, const FbxVector4& v);
    FbxVector4 GetGeometricRotation(EPivotSet set) const { return GetPivotSet(set).gr; }
    FbxVector4& GetGeometricRotation(EPivotSet set, FbxVector4& out) const;
    void SetGeometricScaling(EPivotSet set, const FbxVector4& v);
    FbxVector4 GetGeometricScaling(EPivotSet set) const { return GetPivotSet(set).gs; }
    FbxVector4& GetGeometricScaling(EPivotSet set, FbxVector4& out) const;
    // "RotationActive" and the rotation-active switch of the transform
    // record; answers whether the property took the value.
    bool SetRotationActive(bool on);
    bool GetRotationActive() const { return RotationActive.Get(); }
    // "InheritType" and the transform record's inherit type (not range
    // checked); answers whether the property took the value.
    bool SetTransformationInheritType(FbxTransform::EInheritType type);
    FbxTransform::EInheritType GetTransformationInheritType(FbxTransform::EInheritType& type) const {
        return type = (FbxTransform::EInheritType)InheritType.Get();
    }
    void ResetPivotSet(EPivotSet set);
    // Both sets back to their defaults and to the reference state (the
    // node's properties keep their values).
    void ResetPivots();
    // Loads one set into the transform record: rotation order, limit-only
    // flag, offsets, pivots, pre- and post-rotation. The evaluator does so
    // to evaluate with the destination set.
    void PivotSetToTransform(EPivotSet set);
    void UpdateTransformFromPivotSet(EPivotSet set) { PivotSetToTransform(set); }
    // Per-set quaternion interpolation of the rotation (0 for Euler) and the
    // rotation-space-for-limits-only flag; the source set mirrors
    // "QuaternionInterpolate" and "RotationSpaceForLimitOnly".
    void SetQuaternionInterpolation(EPivotSet set, int mode);
    int GetQuaternionInterpolation(EPivotSet set) const { return GetPivotSet(set).quaternion; }
    void SetUseRotationSpaceForLimitOnly(EPivotSet set, bool on);
    bool GetUseRotationSpaceForLimitOnly(EPivotSet set) const { return GetPivotSet(set).limit_only; }
    // The state goes to every node of the subtree.
    void SetPivotStateRecursive(EPivotSet set, EPivotState state);
    // Every limit of the subtree off, with the minimum and maximum vectors
    // back to zero (one for scaling).
    void ResetLimitsRecursive();
    // The properties take the source set's values and the transform record's
    // limits (writers call it before writing a node).
    void UpdatePropertiesFromPivotsAndLimits();

    // Pivot conversion. Converts the subtree's animation of one stack (null:
    // every stack of the scene) and its static values from the other pivot
    // set to the target set; the matrix converter resamples at the frame rate
    // the nodes whose curves must be rebuilt.
    void ConvertPivotAnimationRecursive(class FbxAnimStack* stack, EPivotSet target, double frame_rate,
                                        bool key_reduce = true);
    // Bakes the subtree into plain transforms (no offsets, pivots, pre- or
    // post-rotation, XYZ order) without moving anything it places, animation
    // included.
    void ResetPivotSetAndConvertAnimation(double frame_rate = 30.0, bool key_reduce = false, bool keep_pivots = false,
                                          bool reset_limits = false);
    // The same, with the rotation pivots moved to the node centres when asked:
    // what the motion writers do before they sample plain transforms.
    void BakePivotsIntoAnimation(double frame_rate, bool key_reduce, bool to_node_center, bool reset_limits) {
        ResetPivotSetAndConvertAnimation(frame_rate, key_reduce, !to_node_center, reset_limits);
    }
    // Moves the rotation pivots and scaling offsets of the subtree into
    // rotation offsets, scaling pivots and geometric translations, keeping
    // every global placement (children, geometry, skin clusters, bind poses).
    void SetRotationPivotsAsCenterRecursive(const FbxVector4& offset = FbxVector4(0, 0, 0, 0));

    // Properties away from their defaults load the source pivot set (and
    // through it the transform record) and reset the destination set; the
    // limit properties load the transform record's limits; a quaternion mode
    // reaches the rotation curves of every stack of the scene. Readers call
    // it once a node is read: setting a pivot property alone changes nothing
    // the evaluator reads.
    void UpdatePivotsAndLimitsFromProperties();
    // The source pivot set takes the values of the properties it mirrors
    // (offsets, pivots, pre- and post-rotation, rotation order, geometric
    // transform, quaternion interpolation, limit-only flag), however they
    // were set; the transform record follows. Readers call it once a node's
    // properties are read.
    void UpdatePivotsFromProperties();
    FbxTransform& GetTransform() { return transform_; }
    FbxLimits& GetTranslationLimits() { return transform_.GetTranslationLimits(); }
    FbxLimits& GetRotationLimits() { return transform_.GetRotationLimits(); }
    FbxLimits& GetScalingLimits() { return transform_.GetScalingLimits(); }

    // The evaluator of the node's scene, or the manager's default one for a
    // node outside any scene.
    class FbxAnimEvaluator* GetAnimationEvaluator();
    // The node's transforms at a time, as the evaluator holds them (at the
    // infinite time, the properties as they are, without animation). The
    // references stay valid until the evaluator's state changes: a call at
    // another time changes the values behind them.
    FbxAMatrix& EvaluateGlobalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivot = eSourcePivot,
                                        bool apply_target = false, bool force = false);
    FbxAMatrix& EvaluateLocalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivot = eSourcePivot,
                                       bool apply_target = false, bool force = false);
    FbxVector4& EvaluateLocalTranslation(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivot = eSourcePivot,
                                         bool apply_target = false, bool force = false);
    FbxVector4& EvaluateLocalRotation(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivot = eSourcePivot,
                                      bool apply_target = false, bool force = false);
    FbxVector4& EvaluateLocalScaling(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivot = eSourcePivot,
                                     bool apply_target = false, bool force = false);
    // The geometric offset matrix T(gt) R(gr) S(gs) of the source set.
    FbxAMatrix GetGeometricMatrix() const;

    // The node the evaluation aims the node's X axis at ("LookAtProperty")
    // and the one its Y axis leans to ("UpVectorProperty"); setting null
    // clears the link and answers false.
    FbxNode* GetTarget() const;
    bool SetTarget(FbxNode* node);
    FbxNode* GetTargetUp() const;
    bool SetTargetUp(FbxNode* node);
    // Euler degrees applied after aiming at the target.
    FbxVector4 GetPostTargetRotation() const { return post_target_rotation_; }
    void SetPostTargetRotation(const FbxVector4& rotation) { post_target_rotation_ = rotation; }
    // Euler degrees of the up vector's rotation ("UpTargetRotation").
    FbxVector4 GetUpTargetRotation() const { return target_up_vector_; }
    void SetUpTargetRotation(const FbxVector4& rotation) { target_up_vector_ = rotation; }
    FbxVector4 GetTargetUpVector() const { return GetUpTargetRotation(); }
    void SetTargetUpVector(const FbxVector4& up) { SetUpTargetRotation(up); }

    int AddChildName(const char* name) { return child_names_.Add(FbxString(name)); }
    const char* GetChildName(int i) const { return i >= 0 && i < child_names_.GetCount() ? child_names_[i].Buffer() : ""; }
    int GetChildNameCount() const { return child_names_.GetCount(); }

    ECullingType mCullingType = eCullingOff;
    // Set by the readers on nodes read from model records older than version
    // 232; the scene's inherit-type fix-up after a read looks at it.
    bool mCorrectInheritType = false;
    EShadingMode mShadingMode = eLightShading;
    void SetShadingMode(EShadingMode mode) { mShadingMode = mode; }
    EShadingMode GetShadingMode() const { return mShadingMode; }

private:
    // One node's part of SetRotationPivotsAsCenterRecursive: answers the
    // offset its children take.
    FbxVector4 SetRotationPivotsAsCenter(const FbxVector4& offset);
    FbxVector4 post_target_rotation_{0, 0, 0, 0}, target_up_vector_{0, 0, 0, 0};

public:
    FbxPropertyDouble3 LclTranslation, LclRotation, LclScaling;
    FbxPropertyDouble Visibility;
    FbxPropertyBool VisibilityInheritance;
    FbxPropertyEnum QuaternionInterpolate;
    FbxPropertyDouble3 RotationOffset, RotationPivot, ScalingOffset, ScalingPivot;
    FbxPropertyBool TranslationActive;
    FbxPropertyDouble3 TranslationMin, TranslationMax;
    FbxPropertyBool TranslationMinX, TranslationMinY, TranslationMinZ, TranslationMaxX, TranslationMaxY, TranslationMaxZ;
    FbxPropertyEnum RotationOrder;
    FbxPropertyBool RotationSpaceForLimitOnly;
    FbxPropertyDouble RotationStiffnessX, RotationStiffnessY, RotationStiffnessZ, AxisLen;
    FbxPropertyDouble3 PreRotation, PostRotation;
    FbxPropertyBool RotationActive;
    FbxPropertyDouble3 RotationMin, RotationMax;
    FbxPropertyBool RotationMinX, RotationMinY, RotationMinZ, RotationMaxX, RotationMaxY, RotationMaxZ;
    FbxPropertyEnum InheritType;
    FbxPropertyBool ScalingActive;
    FbxPropertyDouble3 ScalingMin, ScalingMax;
    FbxPropertyBool ScalingMinX, ScalingMinY, ScalingMinZ, ScalingMaxX, ScalingMaxY, ScalingMaxZ;
    FbxPropertyDouble3 GeometricTranslation, GeometricRotation, GeometricScaling;
    FbxPropertyDouble MinDampRangeX, MinDampRangeY, MinDampRangeZ, MaxDampRangeX, MaxDampRangeY, MaxDampRangeZ;
    FbxPropertyDouble MinDampStrengthX, MinDampStrengthY, MinDampStrengthZ, MaxDampStrengthX, MaxDampStrengthY,
        MaxDampStrengthZ;
    FbxPropertyDouble PreferedAngleX, PreferedAngleY, PreferedAngleZ;
    FbxProperty LookAtProperty, UpVectorProperty;
    FbxPropertyBool Show, NegativePercentShapeSupport;
    FbxPropertyInt DefaultAttributeIndex;
    FbxPropertyBool Freeze, LODBox;

    // One pivot set: offsets, pivots, pre- and post-rotation, geometric
    // transform, rotation order, quaternion mode, limit-only flag, state.
    struct Pivot {
        FbxVector4 roff, rpiv, soff, spiv, pre, post, gt, gr, gs{1, 1, 1, 1};
        int order = 0;
        int quaternion = 0;
        bool limit_only = false;
        EPivotState state = ePivotReference;
    };
    // The set's record, or, for a set that never stored a value, the shared
    // default record (zero vectors, geometric scaling one); either carries
    // the set's state. The shared record carries the state of the node whose
    // set of that kind was read last on this thread: copy it to keep it.
    const Pivot& GetPivotSet(EPivotSet set) const;
    // True until a setter stores a value other than the default in the set.
    bool IsPivotSetDefault(EPivotSet set) const {
        return pivot_blocks_[set == eDestinationPivot ? 1 : 0].still_default;
    }

private:
    // The evaluator forgets what it holds for the node and those under it.
    void FlushCachedTransforms();

    void PivotSetToProperties();
    // Writes a source-set vector into its property without the property
    // writing the set back (the set keeps the w given).
    struct PivotConversion;
    // Fills the matrix converter with what differs between the two sets and
    // answers whether anything beyond the rotation offset changes; the
    // geometry takes the geometric difference.
    bool PreparePivotConversion(class FbxAnimCurveFilterMatrixConverter& converter, EPivotSet from, EPivotSet to,
                                double frame_rate, bool key_reduce, PivotConversion& conversion);
    void ConvertPivotGeometry(EPivotSet from, EPivotSet to, PivotConversion& conversion);
    void ConvertPivotAnimation(FbxAnimStack* stack, EPivotSet target, double frame_rate, bool key_reduce,
                               PivotConversion& conversion);
    // Most nodes never store a pivot value: their sets keep no record.
    struct PivotBlock {
        std::unique_ptr<Pivot> record;
        EPivotState state = ePivotReference;
        bool still_default = true;
    };
    // The set's own record, made on first use; the set is no longer default.
    Pivot& WritePivotSet(EPivotSet set);
    // Stores a vector, unless the set is still default and x, y and z are
    // the default's.
    void StorePivotVector(EPivotSet set, FbxVector4 Pivot::*field, const FbxVector4& v);
    // Stores an order or a mode, unless the set is still default and it is 0.
    void StorePivotNumber(EPivotSet set, int Pivot::*field, int value);
    // The transform record's three limits take the limit properties' values.
    void LoadLimitsFromProperties();
    PivotBlock pivot_blocks_[2];
    static const std::pair<FbxPropertyDouble3 FbxNode::*, FbxVector4 Pivot::*> kPivotVectors[9];
    FbxTransform transform_;
    FbxArray<FbxString> child_names_;
    std::vector<CharacterLinkEntry> character_links_;
};

// Calls visit(node) on the node and on every node under it, depth first in
// child order (a node before its children), on a list of its own: files may
// nest nodes far deeper than the call stack reaches. A visit answering false
// leaves out the nodes under that node.
template <class Visit> void FbxWalkNodeTree(FbxNode* top, Visit&& visit) {
    std::vector<FbxNode*> pending;
    if (top) pending.push_back(top);
    while (!pending.empty()) {
        FbxNode* node = pending.back();
        pending.pop_back();
        if (!visit(node)) continue;
        for (int i = node->GetChildCount() - 1; i >= 0; i--)
            if (FbxNode* child = node->GetChild(i)) pending.push_back(child);
    }
}

}  // namespace fbxsdk
