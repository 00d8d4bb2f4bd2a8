// The scene-wide lighting of the older layouts (ambient colour, fog, shadow
// planes) and the renderer's default camera through the FBX 6 and FBX 5
// writers and readers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/animation/fbxgloballightsettings.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

FbxScene* LitScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "lit");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Box"));
    scene->GetGlobalSettings().AmbientColor.Set(FbxDouble3(0.2, 0.3, 0.4));
    FbxGlobalLightSettings& light = scene->GetGlobalLightSettings();
    light.SetAmbientColor(FbxColor(0.2, 0.3, 0.4, 1.0));
    light.SetFogEnable(true);
    light.SetFogMode(2);
    light.SetFogDensity(0.05);
    light.SetFogStart(2.0);
    light.SetFogEnd(40.0);
    light.SetFogColor(FbxColor(0.7, 0.6, 0.5, 0.1));
    FbxGlobalLightSettings::ShadowPlane floor;
    floor.mOrigin = FbxVector4(0, -1, 0, 0);
    FbxGlobalLightSettings::ShadowPlane wall;
    wall.mOrigin = FbxVector4(3, 0, 0, 0);
    wall.mNormal = FbxVector4(-1, 0, 0, 0);
    wall.mEnable = false;
    light.AddShadowPlane(floor);
    light.AddShadowPlane(wall);
    light.SetShadowEnable(true);
    light.SetShadowIntensity(75.0);
    return scene;
}

TEST(FbxLightSettings, FogAmbientAndShadowPlanesComeBack) {
    const fbx_layouts_test::Layout layouts[] = {
        {"fbx6_ascii", 6, false}, {"fbx6_binary", 6, true}, {"fbx5_ascii", 5, false}, {"fbx5_binary", 5, true}};
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        const std::string path = testing::TempDir() + "/light_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, LitScene(m.m), l, path), "");
        if (!l.binary) {
            const std::string text = fbx_file_test::FileText(path);
            EXPECT_NE(text.find("FlogEnable: 1"), std::string::npos);
            EXPECT_NE(text.find("Count: 2"), std::string::npos);
            EXPECT_NE(text.find(";Shadow Planes Section "), std::string::npos);
        }
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxGlobalLightSettings& light = back->GetGlobalLightSettings();
        EXPECT_TRUE(light.GetFogEnable());
        EXPECT_EQ(light.GetFogMode(), 2);
        EXPECT_DOUBLE_EQ(light.GetFogDensity(), 0.05);
        EXPECT_DOUBLE_EQ(light.GetFogStart(), 2.0);
        EXPECT_DOUBLE_EQ(light.GetFogEnd(), 40.0);
        // The fog's alpha is not kept: it reads as 1.
        EXPECT_DOUBLE_EQ(light.GetFogColor().mGreen, 0.6);
        EXPECT_DOUBLE_EQ(light.GetFogColor().mAlpha, 1.0);
        EXPECT_DOUBLE_EQ(light.GetAmbientColor().mBlue, 0.4);
        EXPECT_DOUBLE_EQ(back->GetGlobalSettings().AmbientColor.Get()[1], 0.3);
        ASSERT_EQ(light.GetShadowPlaneCount(), 2);
        EXPECT_DOUBLE_EQ(light.GetShadowPlane(0)->mOrigin[1], -1.0);
        EXPECT_DOUBLE_EQ(light.GetShadowPlane(0)->mNormal[1], 1.0);
        EXPECT_TRUE(light.GetShadowPlane(0)->mEnable);
        EXPECT_DOUBLE_EQ(light.GetShadowPlane(1)->mNormal[0], -1.0);
        EXPECT_FALSE(light.GetShadowPlane(1)->mEnable);
        EXPECT_TRUE(light.GetShadowEnable());
        EXPECT_DOUBLE_EQ(light.GetShadowIntensity(), 75.0);
    }
}

// A scene without shadow planes writes no "ShadowPlanes" block; a count
// beyond the planes present reads the planes there are.
TEST(FbxLightSettings, PlanesAreOnlyWhatTheFileHolds) {
    fbx_file_test::Manager m;
    FbxScene* scene = LitScene(m.m);
    scene->GetGlobalLightSettings().RemoveAllShadowPlanes();
    const std::string plain = testing::TempDir() + "/light_noplanes.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx6_ascii", 6, false}, plain), "");
    EXPECT_EQ(fbx_file_test::FileText(plain).find("ShadowPlanes"), std::string::npos);
    const std::string path = testing::TempDir() + "/light_planes.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, LitScene(m.m), {"fbx6_ascii", 6, false}, path), "");
    std::string text = fbx_file_test::FileText(path);
    const size_t at = text.find("Count: 2");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 8, "Count: 9000");
    const std::string edited = testing::TempDir() + "/light_planes_edited.fbx";
    std::ofstream(edited, std::ios::binary) << text;
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, edited, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetGlobalLightSettings().GetShadowPlaneCount(), 2);
}

}  // namespace
