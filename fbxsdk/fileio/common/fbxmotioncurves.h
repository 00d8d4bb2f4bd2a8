#pragma once
// Key curves on a node's transform channels, shared by the motion readers,
// and the conversions of file numbers into key values and counts.
#include <cfloat>
#include <cmath>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvefilters.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

// The curve of channel (0 X, 1 Y, 2 Z) of a property in a layer, created
// with its curve node when missing.
inline FbxAnimCurve* FbxMotionChannelCurve(FbxProperty& property, FbxAnimLayer* layer, unsigned channel) {
    FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
    if (!node) return nullptr;
    FbxAnimCurve* curve = node->GetCurve(channel);
    if (!curve) curve = node->CreateCurve(node->GetName(), channel);
    return curve;
}

// Removes the keys that do not change a property's three channel curves;
// a curve left without keys keeps their value as its own and gives it to
// its curve node's channel and to the property, so that evaluation at any
// time gives it.
inline void FbxMotionReduceConstantCurves(FbxAnimCurve* const curves[3], FbxPropertyDouble3& property) {
    FbxDouble3 v = property.Get();
    for (int c = 0; c < 3; c++) {
        if (!curves[c] || curves[c]->KeyGetCount() == 0) continue;
        const double first = curves[c]->KeyGetValue(0);
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.ApplyToCurve(curves[c]);
        if (curves[c]->KeyGetCount() > 0) continue;
        v[c] = first;
        if (KFCurve* keys = curves[c]->GetKFCurve()) keys->SetValue((float)first);
        if (FbxAnimCurveNode* node = curves[c]->GetDstObject<FbxAnimCurveNode>(0))
            node->SetChannelValue((unsigned)c, first);
    }
    property.Set(v);
}

// A file's number as a key value: finite numbers beyond a float's range
// become its largest magnitude.
inline float FbxMotionFloat(double v) {
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return (float)v;
}

// A number truncated to an int, held within the int range (0 for NaN).
inline int FbxMotionInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return (int)v;
}

}  // namespace fbxsdk
