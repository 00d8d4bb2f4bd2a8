#pragma once
// The scene-wide lighting of the older layouts ("AmbientRenderSettings",
// "FogOptions", "ShadowPlanes"): the FBX 6 "Version5" block and the FBX 5
// top level hold them alike.
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The three blocks, from the scene's light settings (the ambient colour
// from its global settings, which both readers fill with it). The fog's
// switch is spelt "FlogEnable", as the layout has it; "ShadowPlanes" only
// when the scene has planes.
void FbxWriteGlobalLightSettings(FbxIO& io, FbxScene& scene);
// Each block on its own, into the block being written.
void FbxWriteAmbientRenderSettings(FbxIO& io, FbxScene& scene);
void FbxWriteFogOptions(FbxIO& io, FbxGlobalLightSettings& light);
void FbxWriteShadowPlanes(FbxIO& io, FbxGlobalLightSettings& light);
// The fields inside the "ShadowPlanes" block: version, count, one "Plane"
// per plane, then the shadow switch and intensity.
void FbxWriteShadowPlanesBody(FbxIO& io, FbxGlobalLightSettings& light);

// Back from the current block into the scene's light settings (first reset
// to their defaults); the ambient colour goes to the global settings too.
// Plane counts beyond the fields present read only those present.
void FbxReadGlobalLightSettings(FbxIO& io, FbxScene& scene);

// "RendererSetting" (the current block): the default camera, by name, and
// the default viewing mode.
void FbxReadRendererSetting(FbxIO& io, FbxScene& scene);

}  // namespace fbxsdk
