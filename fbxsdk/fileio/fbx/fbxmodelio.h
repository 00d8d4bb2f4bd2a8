#pragma once
// Fields of model records that the FBX readers share: how a model is shown
// (shading letter and culling), and a marker's look, size, colour, IK pivot
// and label from a "Properties" block, or its colour from the defaults of a
// "Color" channel in files without one, with the reach and pull values of
// an IK effector.
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

class FbxLight;
class FbxMarker;
class FbxNode;

// "Shading": one letter (W, F, Y, T, U for modes 1 to 5; anything else or
// none is hard shading).
void FbxReadModelShading(FbxIO& io, FbxNode& node);
// "Culling": "CullingOnCCW", "CullingOnCW", anything else off (compared
// exactly).
void FbxReadModelCulling(FbxIO& io, FbxNode& node);

// Reads them from the current block into the marker; with_pull (FBX 7)
// reads the IK effector's "IKPull" and "IKPullHips" too. Missing fields
// keep the marker's values; the block's fields can be read from their first
// instance again afterwards.
void FbxReadMarkerFields(FbxIO& io, FbxMarker& marker, bool with_pull);

// A light's fields of the current block: from "LightTypeVersion" 202 on
// "Color", "Intensity", "ConeAngle" (the outer angle) and "Fog" (absent
// numbers read as 0); then "LightType" (default point) and "CastLight"
// (default on), always.
void FbxReadLightFields(FbxIO& io, FbxLight& light);

// The node's pivots and limits copied into its properties; a scaling limit
// record that was never given a value (every switch off, both ends zero)
// leaves "ScalingMax" at what it holds (its default is one).
void FbxModelPropertiesFromPivotsAndLimits(FbxNode& node);

}  // namespace fbxsdk
