// The FBX 6 writer's settings: the "GlobalSettings" object block, and the
// older fixed blocks of the "Version5" section (ambient light, fog, shadow
// planes, time settings and the renderer's camera).
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxlightsettingsio.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbx/fbxsceneextrasio.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/fileio/fbx/fbxwritersections.h"
#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

void FbxWriterFbx6::WriteGlobalSettings(FbxGlobalSettings& settings) {
    // No name or type values, unlike the other object blocks.
    FbxRecordWriting& rw = mRecords->RecordWriting();
    rw.Begin("GlobalSettings");
    rw.FieldI("Version", 1000);
    WriteObjectProperties(&settings);
    rw.End(true);
}

void FbxWriterFbx6::WriteSceneRenderSettings(FbxScene& scene) {
    WriteAmbientRenderSettings(scene);
    WriteFogOptions(scene);
    WriteShadowPlanes(scene.GetGlobalLightSettings());
}

void FbxWriterFbx6::WriteAmbientRenderSettings(FbxScene& scene) {
    // The global settings' ambient colour, which has no alpha of its own.
    FbxWriteAmbientRenderSettings(mRecords->IO(), scene);
}

void FbxWriterFbx6::WriteFogOptions(FbxScene& scene) {
    FbxWriteFogOptions(mRecords->IO(), scene.GetGlobalLightSettings());
}

void FbxWriterFbx6::WriteTimeSettings(FbxScene& scene) {
    FbxIO& io = mRecords->IO();
    io.FieldWriteBegin("Settings");
    io.FieldWriteBlockBegin();
    FbxWriteTimeSettings(io, scene.GetGlobalSettings(), true);
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

void FbxWriterFbx6::WriteRendererSetting(FbxScene& scene) {
    FbxIO& io = mRecords->IO();
    io.FieldWriteBegin("RendererSetting");
    io.FieldWriteBlockBegin();
    io.FieldWriteC("DefaultCamera", scene.GetGlobalSettings().DefaultCamera.Get());
    io.FieldWriteI("DefaultViewingMode", scene.GetGlobalCameraSettings().GetDefaultViewingMode());
    io.FieldWriteBlockEnd();
    io.FieldWriteEnd();
}

}  // namespace fbxsdk
