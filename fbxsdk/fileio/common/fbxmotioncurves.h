#pragma once
// Key curves on a node's transform channels, shared by the motion readers,
// and the conversions of file numbers into key values and counts.
#include <atomic>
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

// The curve node whose channel a curve animates, or null.
inline FbxAnimCurveNode* FbxMotionCurveNodeOf(FbxAnimCurve* curve) {
    FbxAnimCurveNode* node = curve->GetDstObject<FbxAnimCurveNode>(0);
    for (int i = 0; !node && i < curve->GetDstPropertyCount(); i++)
        node = FbxCast<FbxAnimCurveNode>(curve->RootProperty.GetDstProperty(i).GetFbxObject());
    return node;
}

// Each channel of the curve nodes three channel curves animate takes the
// value of its curve's key store.
inline void FbxMotionChannelsTakeStoreValues(FbxAnimCurve* const curves[3]) {
    for (unsigned c = 0; c < 3; c++) {
        KFCurve* keys = curves[c] ? curves[c]->GetKFCurve() : nullptr;
        FbxAnimCurveNode* node = keys ? FbxMotionCurveNodeOf(curves[c]) : nullptr;
        if (node) node->SetChannelValue(c, (double)keys->GetValue());
    }
}

// Removes the keys that do not change a property's three channel curves;
// a curve left without keys keeps their value as its own and gives it to
// its curve node's channel, so that evaluation at any time gives it.
inline void FbxMotionReduceConstantCurves(FbxAnimCurve* const curves[3], FbxPropertyDouble3&) {
    for (int c = 0; c < 3; c++) {
        if (!curves[c] || curves[c]->KeyGetCount() == 0) continue;
        const double first = curves[c]->KeyGetValue(0);
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.ApplyToCurve(curves[c]);
        if (curves[c]->KeyGetCount() > 0) continue;
        if (KFCurve* keys = curves[c]->GetKFCurve()) keys->SetValue((float)first);
        // The curve animates a channel of its curve node: that channel
        // takes the value.
        if (FbxAnimCurveNode* node = FbxMotionCurveNodeOf(curves[c])) node->SetChannelValue((unsigned)c, first);
    }
}

// How the motion readers clean the curves they key: the rotation filter
// (1 the gimbal killer, 2 unrolling, any other value none) and whether keys
// that do not change a channel are removed. Process-wide; unrolling and
// constant-key reduction are on unless changed.
class FbxMotionFilterSettings {
public:
    enum { eNoRotationFilter = 0, eGimbleKiller = 1, eUnroll = 2 };
    static int GetRotationFilter() { return rotationFilter.load(); }
    static void SetRotationFilter(int filter) { rotationFilter.store(filter); }
    static bool GetConstantKeyReduction() { return constantKeyReduction.load(); }
    static void SetConstantKeyReduction(bool on) { constantKeyReduction.store(on); }

private:
    static inline std::atomic<int> rotationFilter{eUnroll};
    static inline std::atomic<bool> constantKeyReduction{true};
};

// The settings' rotation filter over three Euler curves of an order.
inline void FbxMotionFilterRotation(FbxAnimCurve* rotation[3], int rotation_order) {
    switch (FbxMotionFilterSettings::GetRotationFilter()) {
    case FbxMotionFilterSettings::eUnroll: {
        FbxAnimCurveFilterUnroll unroll;
        unroll.SetRotationOrder(rotation_order);
        unroll.ApplyToCurves(rotation, 3);
        break;
    }
    case FbxMotionFilterSettings::eGimbleKiller: {
        FbxAnimCurveFilterGimbleKiller killer;
        killer.SetRotationOrder(rotation_order);
        killer.ApplyToCurves(rotation, 3);
        break;
    }
    default: break;
    }
}

// The settings' filters over a node's keyed transform curves: constant-key
// reduction of the translation, the rotation filter in the channels'
// rotation order, then constant-key reduction of the rotation. Either
// curve triple may be null (not keyed).
inline void FbxMotionFilterCurves(FbxAnimCurve* translation[3], FbxPropertyDouble3& translation_property,
                                  FbxAnimCurve* rotation[3], FbxPropertyDouble3& rotation_property,
                                  int rotation_order = 0) {
    const bool reduce = FbxMotionFilterSettings::GetConstantKeyReduction();
    if (translation && translation[0] && reduce) FbxMotionReduceConstantCurves(translation, translation_property);
    if (!rotation || !rotation[0]) return;
    if (rotation[0]->KeyGetCount() > 0) FbxMotionFilterRotation(rotation, rotation_order);
    if (reduce) FbxMotionReduceConstantCurves(rotation, rotation_property);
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
