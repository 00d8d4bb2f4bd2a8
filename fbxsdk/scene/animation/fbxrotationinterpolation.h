#pragma once
// Quaternion interpolation of an Euler rotation held in three curves (X, Y,
// Z), between the two keys of the X curve around a time: 1 tangent-dependent
// cubic, 2 slerp, 3 cubic quaternion spline, 4 the spline with stepped
// segments. Shared by the animation curve nodes and the channel trees.
#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

// Writes the three Euler angles (degrees, in the rotation order) at the
// time; false when the channels are to be evaluated each on its own (mode
// 0 or unknown, a missing curve, fewer than two X keys, the time on an X key
// or outside the keys, a constant segment in mode 1).
bool FbxInterpolateRotationCurves(const KFCurve* const curves[3], int mode, int rotation_order, FbxTime time,
                                  double out[3]);

}  // namespace fbxsdk
