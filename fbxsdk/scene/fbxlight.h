#pragma once
// The light attribute: nothing but its properties.
#include "fbxsdk/scene/fbxnode.h"

namespace fbxsdk {

class FbxLight : public FbxNodeAttribute {
    FBXSDK_OBJECT_DECLARE(FbxLight, FbxNodeAttribute)
public:
    enum EType { ePoint, eDirectional, eSpot, eArea, eVolume };
    enum EDecayType { eNone, eLinear, eQuadratic, eCubic };
    enum EAreaLightShape { eRectangle, eSphere };
    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eLight; }
    void ConstructProperties(bool force_set) override;
    FbxStringList GetTypeFlags() const override {
        FbxStringList l;
        l.Add("Light");
        return l;
    }
    FbxPropertyEnum LightType, DecayType, AreaLightShape;
    FbxPropertyBool CastLight, DrawVolumetricLight, DrawGroundProjection, DrawFrontFacingVolumetricLight;
    FbxPropertyDouble3 ShadowColor;
    FbxPropertyDouble Intensity, InnerAngle, OuterAngle, Fog, DecayStart;
    FbxPropertyString FileName;
    FbxPropertyBool EnableNearAttenuation, EnableFarAttenuation, CastShadows, EnableBarnDoor;
    FbxPropertyDouble NearAttenuationStart, NearAttenuationEnd, FarAttenuationStart, FarAttenuationEnd;
    FbxPropertyT<float> LeftBarnDoor, RightBarnDoor, TopBarnDoor, BottomBarnDoor;
};

}  // namespace fbxsdk
