#pragma once
// Key curves on a node's transform channels, shared by the motion readers.
#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"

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

}  // namespace fbxsdk
