#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"

#include <string>

#include "fbxsdk/scene/animation/fbxgloballightsettings.h"

namespace fbxsdk {

namespace {

void Field(FbxIOBinaryWriter& w, const char* name, int v) {
    w.BeginRecord(name);
    w.ValueI(v);
    w.EndRecord(false);
}

void Field(FbxIOBinaryWriter& w, const char* name, double v) {
    w.BeginRecord(name);
    w.ValueD(v);
    w.EndRecord(false);
}

void Color(FbxIOBinaryWriter& w, const char* name, double r, double g, double b, double a) {
    w.BeginRecord(name);
    for (double v : {r, g, b, a}) w.ValueD(v);
    w.EndRecord(false);
}

// The next n doubles of the open field (0 past its values).
std::vector<double> Doubles(FbxIO& io, int n) {
    std::vector<double> v;
    const int count = io.FieldReadGetCount();
    for (int i = 0; i < n; i++) v.push_back(i < count ? io.FieldReadD() : 0.0);
    return v;
}

// Runs body inside the named block of the current one, when present.
template <class Body> void InBlock(FbxIO& io, const char* name, Body body) {
    if (!io.FieldReadBegin(name)) return;
    if (io.FieldReadBlockBegin()) {
        body();
        io.FieldReadBlockEnd();
    }
    io.FieldReadEnd();
}

}  // namespace

void FbxWriteGlobalLightSettings(FbxIOBinaryWriter& w, FbxScene& scene, bool ambient_from_global_settings) {
    FbxGlobalLightSettings& light = scene.GetGlobalLightSettings();
    w.BeginRecord("AmbientRenderSettings");
    Field(w, "Version", 101);
    if (ambient_from_global_settings) {
        const FbxDouble3 a = scene.GetGlobalSettings().AmbientColor.Get();
        Color(w, "AmbientLightColor", a[0], a[1], a[2], 1.0);
    } else {
        const FbxColor a = light.GetAmbientColor();
        Color(w, "AmbientLightColor", a.mRed, a.mGreen, a.mBlue, a.mAlpha);
    }
    w.EndRecord(true);
    w.BeginRecord("FogOptions");
    Field(w, "FlogEnable", light.GetFogEnable() ? 1 : 0);
    Field(w, "FogMode", light.GetFogMode());
    Field(w, "FogDensity", light.GetFogDensity());
    Field(w, "FogStart", light.GetFogStart());
    Field(w, "FogEnd", light.GetFogEnd());
    const FbxColor fog = light.GetFogColor();
    Color(w, "FogColor", fog.mRed, fog.mGreen, fog.mBlue, 1.0);
    w.EndRecord(true);
    const int planes = light.GetShadowPlaneCount();
    if (planes == 0) return;
    w.BeginRecord("ShadowPlanes");
    w.Comment("Shadow Planes Section ");
    w.Comment(std::string(52, '-').c_str());
    Field(w, "Version", 108);
    Field(w, "Count", planes);
    for (int i = 0; i < planes; i++) {
        const FbxGlobalLightSettings::ShadowPlane* p = light.GetShadowPlane(i);
        w.BeginRecord("Plane");
        for (int k = 0; k < 3; k++) w.ValueD(p->mOrigin[k]);
        for (int k = 0; k < 3; k++) w.ValueD(p->mNormal[k]);
        w.ValueI(p->mEnable ? 1 : 0);
        w.EndRecord(false);
    }
    Field(w, "UseShadow", light.GetShadowEnable() ? 1 : 0);
    Field(w, "ShadowIntensity", light.GetShadowIntensity());
    w.EndRecord(true);
}

void FbxReadGlobalLightSettings(FbxIO& io, FbxScene& scene) {
    FbxGlobalLightSettings& light = scene.GetGlobalLightSettings();
    light.RestoreDefaultSettings();
    InBlock(io, "AmbientRenderSettings", [&] {
        if (!io.FieldReadBegin("AmbientLightColor")) return;
        const std::vector<double> c = Doubles(io, 4);
        io.FieldReadEnd();
        light.SetAmbientColor(FbxColor(c[0], c[1], c[2], c[3]));
        scene.GetGlobalSettings().AmbientColor.Set(FbxDouble3(c[0], c[1], c[2]));
    });
    InBlock(io, "FogOptions", [&] {
        light.SetFogEnable(io.FieldReadI("FlogEnable", 0) != 0);
        light.SetFogMode(io.FieldReadI("FogMode", 0));
        light.SetFogDensity(io.FieldReadD("FogDensity", 0.0));
        light.SetFogStart(io.FieldReadD("FogStart", 0.0));
        light.SetFogEnd(io.FieldReadD("FogEnd", 0.0));
        if (io.FieldReadBegin("FogColor")) {
            const std::vector<double> c = Doubles(io, 3);
            io.FieldReadEnd();
            light.SetFogColor(FbxColor(c[0], c[1], c[2], 1.0));
        }
    });
    InBlock(io, "ShadowPlanes", [&] {
        const int count = io.FieldReadI("Count", 0);
        for (int i = 0; i < count && io.FieldReadBegin("Plane"); i++) {
            const std::vector<double> v = Doubles(io, 6);
            FbxGlobalLightSettings::ShadowPlane plane;
            plane.mOrigin = FbxVector4(v[0], v[1], v[2], 0);
            plane.mNormal = FbxVector4(v[3], v[4], v[5], 0);
            plane.mEnable = io.FieldReadGetCount() > 6 ? io.FieldReadI() != 0 : true;
            io.FieldReadEnd();
            light.AddShadowPlane(plane);
        }
        light.SetShadowEnable(io.FieldReadI("UseShadow", 0) != 0);
        light.SetShadowIntensity(io.FieldReadD("ShadowIntensity", 0.0));
    });
}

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
