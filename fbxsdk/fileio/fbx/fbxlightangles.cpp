#include "fbxsdk/fileio/fbx/fbxlightangles.h"

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

namespace {

struct AnglePair {
    const char* legacy;
    const char* current;
};
const AnglePair kAngles[] = {{"HotSpot", "InnerAngle"}, {"Cone angle", "OuterAngle"}};

}  // namespace

void FbxLegacyLightAngles::Make(FbxScene& scene) {
    for (int i = 0; i < scene.GetSrcObjectCount<FbxLight>(); i++) {
        FbxLight* light = scene.GetSrcObject<FbxLight>(i);
        for (const AnglePair& pair : kAngles)
            copies_.Copy(scene, *light, pair.legacy, light->FindProperty(pair.current));
    }
}

}  // namespace fbxsdk
