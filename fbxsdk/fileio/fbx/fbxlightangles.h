#pragma once
// The spot angles as files before FBX 2013 name them: "HotSpot" for the
// inner angle and "Cone angle" for the outer one. The writers make them on
// the lights for one write and take them away again; the readers give
// their values back to the angles.
#include "fbxsdk/fileio/fbx/fbxlegacyproperties.h"

namespace fbxsdk {

class FbxScene;

class FbxLegacyLightAngles {
public:
    FbxLegacyLightAngles() = default;
    ~FbxLegacyLightAngles() { GiveBack(); }
    FbxLegacyLightAngles(const FbxLegacyLightAngles&) = delete;
    FbxLegacyLightAngles& operator=(const FbxLegacyLightAngles&) = delete;

    // For every light of the scene: "HotSpot" and "Cone angle" (animatable
    // numbers) with the values of "InnerAngle" and "OuterAngle" and their
    // animation, the curves shared in every layer.
    void Make(FbxScene& scene);
    // Destroys what Make made (the properties, the curve nodes); a
    // property the light had already keeps its own value.
    void GiveBack() { copies_.GiveBack(); }

private:
    FbxLegacyPropertyCopies copies_;
};

}  // namespace fbxsdk
