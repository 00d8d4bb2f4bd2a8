#pragma once
// Edits the limits of a node's translation, rotation and scaling through its
// properties: which kinds are limited, their defaults (the rest values a
// limit is set around: the translation and scaling, or the bone orientation
// as pre- and post-rotation) and their ranges.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxNodeLimitsEditor {
public:
    enum EKind { eTranslation = 0, eRotation = 1, eScaling = 2 };
    explicit FbxNodeLimitsEditor(FbxNode* node) : node_(node) {}

    // Not automatic: the kind's limits are active (for rotation the rotation
    // space applies to the limits only); automatic: they are not.
    void SetAuto(EKind kind, bool automatic);
    // Translation and scaling: the range's minimum and maximum; rotation:
    // the pre-rotation of the bone orientation.
    void SetDefault(EKind kind, const FbxVector4& value);
    void SetPostRotationDefault(const FbxVector4& value);
    FbxVector4 GetRotationDefault() const;
    void SetMin(EKind kind, const FbxVector4& value);
    void SetMax(EKind kind, const FbxVector4& value);
    // Switches the X, Y and Z bounds of the kind on or off.
    void SetAxisActive(EKind kind, bool on);
    // Euler XYZ when true, spheric XYZ when false.
    void SetSphericOrder(bool euler);
    void SetAxisLength(double length) { axis_length_ = length; }
    double GetAxisLength() const { return axis_length_; }

private:
    FbxNode* node_;
    double axis_length_ = 1.0;
};

}  // namespace fbxsdk
