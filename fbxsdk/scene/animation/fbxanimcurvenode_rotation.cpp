// Rotation curve nodes interpolated as quaternions between the keys of
// their X curve, back to Euler angles in the node's order.
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxrotationinterpolation.h"

namespace fbxsdk {

bool FbxAnimCurveNode::InterpolateRotation(double* out, FbxTime time) {
    if (GetChannelsCount() < 3) return false;
    const KFCurve* c[3];
    for (unsigned i = 0; i < 3; i++) {
        FbxAnimCurve* curve = GetCurve(i);
        c[i] = curve ? curve->GetKFCurve() : nullptr;
    }
    return FbxInterpolateRotationCurves(c, quaternion_mode_, GetRotationOrder(), time, out);
}

}  // namespace fbxsdk
