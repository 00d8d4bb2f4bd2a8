#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"

#include <string>

#include "fbxsdk/fileio/fbx/fbxreaderfbx5.h"
#include "fbxsdk/scene/animation/fbxgloballightsettings.h"

namespace fbxsdk {

namespace {

void Color(FbxIO& io, const char* name, double r, double g, double b, double a) {
    const double v[4] = {r, g, b, a};
    io.FieldWriteDn(name, v, 4);
}

}  // namespace

void FbxWriteAmbientRenderSettings(FbxIO& io, FbxScene& scene) {
    io.FieldWriteBegin("AmbientRenderSettings");
    io.FieldWriteBlockBegin();
    io.FieldWriteI("Version", 101);
    const FbxDouble3 a = scene.GetGlobalSettings().AmbientColor.Get();
    Color(io, "AmbientLightColor", a[0], a[1], a[2], 1.0);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

void FbxWriteFogOptions(FbxIO& io, FbxGlobalLightSettings& light) {
    io.FieldWriteBegin("FogOptions");
    io.FieldWriteBlockBegin();
    io.FieldWriteI("FlogEnable", light.GetFogEnable() ? 1 : 0);
    io.FieldWriteI("FogMode", light.GetFogMode());
    io.FieldWriteD("FogDensity", light.GetFogDensity());
    io.FieldWriteD("FogStart", light.GetFogStart());
    io.FieldWriteD("FogEnd", light.GetFogEnd());
    const FbxColor fog = light.GetFogColor();
    Color(io, "FogColor", fog.mRed, fog.mGreen, fog.mBlue, 1.0);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

void FbxWriteShadowPlanes(FbxIO& io, FbxGlobalLightSettings& light) {
    if (light.GetShadowPlaneCount() == 0) return;
    io.FieldWriteBegin("ShadowPlanes");
    io.FieldWriteBlockBegin();
    FbxWriteShadowPlanesBody(io, light);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

void FbxWriteShadowPlanesBody(FbxIO& io, FbxGlobalLightSettings& light) {
    const int planes = light.GetShadowPlaneCount();
    io.WriteComment("Shadow Planes Section ");
    io.WriteComment(std::string(52, '-').c_str());
    io.FieldWriteI("Version", 108);
    io.FieldWriteI("Count", planes);
    for (int i = 0; i < planes; i++) {
        const FbxGlobalLightSettings::ShadowPlane* p = light.GetShadowPlane(i);
        io.FieldWriteBegin("Plane");
        for (int k = 0; k < 3; k++) io.FieldWriteD(p->mOrigin[k]);
        for (int k = 0; k < 3; k++) io.FieldWriteD(p->mNormal[k]);
        io.FieldWriteI(p->mEnable ? 1 : 0);
        io.FieldWriteEnd();
    }
    io.FieldWriteI("UseShadow", light.GetShadowEnable() ? 1 : 0);
    io.FieldWriteD("ShadowIntensity", light.GetShadowIntensity());
}

void FbxWriteGlobalLightSettings(FbxIO& io, FbxScene& scene) {
    FbxWriteAmbientRenderSettings(io, scene);
    FbxWriteFogOptions(io, scene.GetGlobalLightSettings());
    FbxWriteShadowPlanes(io, scene.GetGlobalLightSettings());
}

void FbxReadGlobalLightSettings(FbxIO& io, FbxScene& scene) { FbxReaderFbx5::ReadGlobalLightSettings(io, scene); }

void FbxReadRendererSetting(FbxIO& io, FbxScene& scene) {
    const std::string camera = io.FieldReadC("DefaultCamera", "");
    FbxGlobalCameraSettings& cameras = scene.GetGlobalCameraSettings();
    if (!camera.empty()) {
        scene.GetGlobalSettings().DefaultCamera.Set(FbxString(camera.c_str()));
        cameras.SetDefaultCamera(camera.c_str());
    }
    cameras.SetDefaultViewingMode(io.FieldReadI("DefaultViewingMode", cameras.GetDefaultViewingMode()));
}

}  // namespace fbxsdk
