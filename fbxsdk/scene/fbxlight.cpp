#include "fbxsdk/scene/fbxlight.h"

#include "fbxsdk/scene/fbxscene_internal.h"

namespace fbxsdk {

FBXSDK_OBJECT_IMPLEMENT(FbxLight)

void FbxLight::ConstructProperties(bool force) {
    FbxNodeAttribute::ConstructProperties(force);
    constexpr int A = FbxPropertyFlags::eAnimatable;
    LightType = FbxDeclareEnum(this, "LightType", 0, force, {"Point Light", "Infinite Light", "Spot Light", "Area Light", "Volume Light"});
    CastLight = FbxDeclareProperty(this, "Bool", "CastLightOnObject", true, force);
    DrawVolumetricLight = FbxDeclareProperty(this, "Bool", "DrawVolumetricLight", true, force);
    DrawGroundProjection = FbxDeclareProperty(this, "Bool", "DrawGroundProjection", true, force);
    DrawFrontFacingVolumetricLight = FbxDeclareProperty(this, "Bool", "DrawFrontFacingVolumetricLight", false, force);
    // The attribute base's "Color", taken over with a white default.
    Color = FbxDeclareProperty(this, "Color", "Color", FbxDouble3(1, 1, 1), force, A);
    Intensity = FbxDeclareProperty(this, "Number", "Intensity", 100.0, force, A);
    InnerAngle = FbxDeclareProperty(this, "Number", "InnerAngle", 0.0, force, A);
    OuterAngle = FbxDeclareProperty(this, "Number", "OuterAngle", 45.0, force, A);
    Fog = FbxDeclareProperty(this, "Number", "Fog", 50.0, force, A);
    DecayType = FbxDeclareEnum(this, "DecayType", 0, force, {"None", "Linear", "Quadratic", "Cubic"});
    DecayStart = FbxDeclareProperty(this, "Number", "DecayStart", 0.0, force, A);
    FileName = FbxDeclareProperty(this, "KString", "FileName", FbxString(), force);
    EnableNearAttenuation = FbxDeclareProperty(this, "Bool", "EnableNearAttenuation", false, force);
    NearAttenuationStart = FbxDeclareProperty(this, "Number", "NearAttenuationStart", 0.0, force, A);
    NearAttenuationEnd = FbxDeclareProperty(this, "Number", "NearAttenuationEnd", 0.0, force, A);
    EnableFarAttenuation = FbxDeclareProperty(this, "Bool", "EnableFarAttenuation", false, force);
    FarAttenuationStart = FbxDeclareProperty(this, "Number", "FarAttenuationStart", 0.0, force, A);
    FarAttenuationEnd = FbxDeclareProperty(this, "Number", "FarAttenuationEnd", 0.0, force, A);
    CastShadows = FbxDeclareProperty(this, "Bool", "CastShadows", false, force);
    ShadowColor = FbxDeclareProperty(this, "Color", "ShadowColor", FbxDouble3(0, 0, 0), force, A);
    AreaLightShape = FbxDeclareEnum(this, "AreaLightShape", 0, force, {"Rectangle", "Sphere"});
    FbxPropertyT<float>* doors[] = {&LeftBarnDoor, &RightBarnDoor, &TopBarnDoor, &BottomBarnDoor};
    const char* names[] = {"LeftBarnDoor", "RightBarnDoor", "TopBarnDoor", "BottomBarnDoor"};
    for (int i = 0; i < 4; i++) {
        *doors[i] = FbxDeclareProperty(this, "Float", names[i], 20.0f, force, A);
        doors[i]->SetMinLimit(-90);
        doors[i]->SetMaxLimit(90);
    }
    EnableBarnDoor = FbxDeclareProperty(this, "Bool", "EnableBarnDoor", false, force, A);
}

FbxLight* FbxNode::GetLight() const {
    FbxNodeAttribute* a = GetNodeAttribute();
    return a && a->GetAttributeType() == FbxNodeAttribute::eLight ? FbxCast<FbxLight>(a) : nullptr;
}

}  // namespace fbxsdk
