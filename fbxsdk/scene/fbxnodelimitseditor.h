#pragma once
// Editing a node's translation, rotation and scaling limits through one
// interface that takes the limit kind as a number (0 translation, 1
// rotation, 2 scaling), deriving automatic limits and the bone axis from a
// skeleton's shape, and collecting the nodes and curve nodes a unit
// conversion works on.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxAnimCurveNode;

class FbxNodeLimitsEditor {
public:
    enum EKind { eTranslation = 0, eRotation = 1, eScaling = 2 };
    explicit FbxNodeLimitsEditor(FbxNode* node) : node_(node) {}

    // Automatic: the limits are not active.
    bool GetAuto(int kind) const;
    void SetAuto(int kind, bool automatic);
    // Any per-axis minimum or maximum switched on.
    bool GetEnable(int kind) const;
    void SetEnable(int kind, bool enable);
    // Rotation: the pre-rotation; translation and scaling: the minimum
    // (setting it sets both ends).
    FbxVector4 GetDefault(int kind) const;
    void SetDefault(int kind, const FbxVector4& value);
    FbxVector4 GetMin(int kind) const;
    void SetMin(int kind, const FbxVector4& value);
    FbxVector4 GetMax(int kind) const;
    void SetMax(int kind, const FbxVector4& value);

    // 0 for the spheric order, 1 for Euler XYZ.
    int GetRotationType() const;
    void SetRotationType(int type);
    int GetRotationClampType() const { return GetRotationType() == 0 ? 1 : 0; }
    // The post-rotation.
    FbxVector4 GetRotationAxis() const;
    void SetRotationAxis(const FbxVector4& axis);
    double GetAxisLength() const { return axis_length_; }
    void SetAxisLength(double length) { axis_length_ = length; }
    // The bone orientation's post-rotation (the rotation axis).
    void SetPostRotationDefault(const FbxVector4& value) { SetRotationAxis(value); }
    FbxVector4 GetRotationDefault() const { return GetRotationAxis(); }
    // Every per-axis bound of the kind on or off.
    void SetAxisActive(int kind, bool on);
    // Euler XYZ when true, spheric XYZ when false.
    void SetSphericOrder(bool euler) { SetRotationType(euler ? 1 : 0); }

    // Where a node's bone ends, from its children (or its geometry).
    static FbxVector4 GetEndSite(FbxNode* node);
    // Recomputes the automatic limits, the default rotation, the rotation
    // axis, the axis length and the rotation type from the node's shape.
    void UpdateAutomatic(FbxNode* node);

private:
    FbxLimits* Limits(int kind) const;
    void Store() const;
    FbxNode* node_;
    double axis_length_ = 1.0;
};

// Gathers the nodes of a unit conversion and their transform curve nodes.
class FbxUnitConversionCollector {
public:
    virtual ~FbxUnitConversionCollector() = default;
    // Mode 0: the root's children; 1: every descendant; 2: the descendants
    // below the root's children whose scaling is not inherited. Nodes whose
    // attribute type is excluded are skipped with their subtree.
    void Collect(FbxNode* root, int mode, const FbxArray<int>& excluded_types);

    FbxArray<FbxAnimCurveNode*> mTranslationNodes, mRotationNodes, mScalingNodes;
    FbxArray<FbxNode*> mNodes;
    FbxNode* mRoot = nullptr;

private:
    void Visit(FbxNode* node, int mode, const FbxArray<int>& excluded_types);
};

}  // namespace fbxsdk
