// The scene's typed queries (counts, fetches by index and name, fills) and
// the importer's borrowed or owned settings.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/fbxvideo.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

TEST(SceneQueries, TypedSourcesByIndexAndName) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
    FbxFileTexture* stone = FbxFileTexture::Create(scene, "stone");
    FbxGenericNode* generic = FbxGenericNode::Create(scene, "generic");
    FbxVideo* clip = FbxVideo::Create(scene, "clip");
    FbxSurfacePhong* shiny = FbxSurfacePhong::Create(scene, "shiny");
    FbxSurfaceLambert* matte = FbxSurfaceLambert::Create(scene, "matte");
    FbxSurfaceLambert::Create(m.m, "elsewhere");  // not in the scene

    EXPECT_EQ(scene->GetTextureCount(), 2);
    EXPECT_EQ(scene->GetTexture(1), stone);
    EXPECT_EQ(scene->GetTexture(2), nullptr);
    EXPECT_EQ(scene->GetTexture("wood"), wood);
    EXPECT_EQ(scene->GetTexture("clip"), nullptr);  // a video is no texture
    EXPECT_EQ(scene->GetGenericNodeCount(), 1);
    EXPECT_EQ(scene->GetGenericNode(0), generic);
    EXPECT_EQ(scene->GetGenericNode(-1), nullptr);
    EXPECT_EQ(scene->GetGenericNode("generic"), generic);
    EXPECT_EQ(scene->GetVideo(0), clip);
    EXPECT_EQ(scene->GetMaterial("matte"), matte);
    EXPECT_EQ(scene->GetMaterial("elsewhere"), nullptr);
    EXPECT_EQ(scene->GetMaterial(nullptr), nullptr);

    FbxArray<FbxSurfaceMaterial*> materials;
    materials.Add(nullptr);  // emptied first
    scene->FillMaterialArray(materials);
    ASSERT_EQ(materials.GetCount(), 2);
    EXPECT_EQ(materials.GetAt(0), shiny);
    EXPECT_EQ(materials.GetAt(1), matte);
    FbxArray<FbxTexture*> textures;
    scene->FillTextureArray(textures);
    ASSERT_EQ(textures.GetCount(), 2);
    EXPECT_EQ(textures.GetAt(0), wood);
}

}  // namespace

namespace {

TEST(ImporterSettings, BorrowedOrOwned) {
    fbx_file_test::Manager m;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    const char* option = "Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp";
    const bool fresh = importer->GetIOSettings()->GetBoolProp(option, false);
    importer->GetIOSettings()->SetBoolProp(option, !fresh);
    FbxIOSettings mine(*m.m->GetIOPluginRegistry());
    importer->SetIOSettingsOwnership(&mine, false);
    EXPECT_EQ(importer->GetIOSettings(), &mine);
    // Borrowing dropped the importer's own settings: they come back fresh.
    importer->SetIOSettingsOwnership(nullptr, false);
    ASSERT_NE(importer->GetIOSettings(), &mine);
    EXPECT_EQ(importer->GetIOSettings()->GetBoolProp(option, false), fresh);
    // Its own settings stay unless they are to be destroyed.
    importer->GetIOSettings()->SetBoolProp(option, !fresh);
    importer->SetIOSettingsOwnership(nullptr, false);
    EXPECT_EQ(importer->GetIOSettings()->GetBoolProp(option, false), !fresh);
    importer->SetIOSettingsOwnership(nullptr, true);
    EXPECT_EQ(importer->GetIOSettings()->GetBoolProp(option, false), fresh);
    importer->Destroy();
}

}  // namespace
