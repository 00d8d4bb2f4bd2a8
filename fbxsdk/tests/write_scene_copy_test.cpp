// The copy a writer makes of a scene: the same objects, values and links as
// the source, none shared with it, and nothing in the source changed by
// making, changing or destroying the copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxwritescenecopy.h"
#include "format_test_helpers.h"
#include "scene_dump_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {

struct Fixture : testing::Test {
    FbxManager* manager = FbxManager::Create();
    ~Fixture() override { manager->Destroy(); }
};

using WriteSceneCopy = Fixture;

TEST_F(WriteSceneCopy, CopyHoldsTheSceneAndSharesNothingWithIt) {
    FbxScene* scene = MakeRichScene(manager);
    const std::string before = DescribeScene(scene, true);
    const int objects = manager->GetObjectCount();
    {
        FbxWriteSceneCopy copy(scene);
        ASSERT_NE(copy.GetScene(), nullptr);
        EXPECT_EQ(FirstDifference(DescribeScene(copy.GetScene(), false), DescribeScene(scene, false)), "");
        // No object of the copy is one of the source's.
        std::vector<const FbxObject*> originals = SceneObjects(scene), copies = SceneObjects(copy.GetScene());
        ASSERT_EQ(copies.size(), originals.size());
        for (size_t i = 0; i < copies.size(); i++) {
            EXPECT_NE(copies[i], originals[i]) << originals[i]->GetName();
            EXPECT_EQ(copy.GetCopy(originals[i]), copies[i]) << originals[i]->GetName();
            EXPECT_EQ(copy.GetOriginal(copies[i]), originals[i]) << originals[i]->GetName();
        }
        // Layer elements and poses name the copies.
        FbxMesh* mesh = copy.GetScene()->FindNodeByName("Box")->GetMesh();
        EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse)->GetDirectArray().GetAt(0),
                  copy.GetCopy(scene->GetTexture("moss")));
        FbxPose* pose = copy.GetScene()->GetPose(0);
        EXPECT_EQ(pose->GetNode(0), copy.GetScene()->FindNodeByName("Knee"));
        EXPECT_EQ(copy.GetScene()->GetCurrentAnimationStack()->GetName(), std::string("Walk"));
        EXPECT_EQ(copy.GetCopy<FbxObject>(nullptr), nullptr);
        EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
    }
    // Destroying the copy leaves the source as it was and no object behind.
    EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(WriteSceneCopy, ChangesToTheCopyStayInTheCopy) {
    FbxScene* scene = MakeRichScene(manager);
    const std::string before = DescribeScene(scene, true);
    {
        FbxWriteSceneCopy copy(scene);
        FbxScene* c = copy.GetScene();
        FbxNode* cam = c->FindNodeByName("Cam");
        cam->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(0, 90, 0));
        cam->SetPivotState(FbxNode::eDestinationPivot, FbxNode::ePivotActive);
        c->SetName("renamed");
        FbxNode* box = c->FindNodeByName("Box");
        box->SetName("Box_renamed");
        box->GetMesh()->SetControlPointAt(FbxVector4(9, 9, 9), 0);
        box->GetMesh()->GetLayer(0)->GetNormals()->GetDirectArray().SetAt(0, FbxVector4(0, 1, 0));
        FbxSurfaceMaterial* red = box->GetSrcObject<FbxSurfaceMaterial>(0);
        red->FindProperty("DiffuseColor").DisconnectAllSrcObject();
        box->DisconnectSrcObject(red);
        red->Destroy();
        box->ConnectSrcObject(FbxSurfaceLambert::Create(c, "Other"));
        FbxAnimStack::Create(c, "dummy");
        FbxAnimLayer* layer = c->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
        c->FindNodeByName("Hip")->LclRotation.GetCurveNode(layer)->GetCurve(2)->KeySetValue(1, -5.0f);
        FbxNode* extra = FbxNode::Create(c, "Extra");
        c->FindNodeByName("Knee")->AddChild(extra);
        EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
    }
    EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
}

// Scenes as the readers make them (Blender's skinned, morphed and animated
// exports among them) copy to the same description.
TEST_F(WriteSceneCopy, ReadScenesCopyWhole) {
    for (const char* file : {"collada/blender_skinned.dae", "collada/blender_morph.dae", "collada/blender_textured.dae",
                             "blender_skinned.fbx", "blender_shape_anim.fbx", "blender_camera_anim.fbx"}) {
        SCOPED_TRACE(file);
        FbxImporter* importer = FbxImporter::Create(manager, "");
        FbxScene* scene = FbxScene::Create(manager, "read");
        const std::string path = std::string(CINDROVA_TEST_DATA) + "/" + file;
        ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        const std::string before = DescribeScene(scene, true);
        const int objects = manager->GetObjectCount();
        {
            FbxWriteSceneCopy copy(scene);
            EXPECT_EQ(FirstDifference(DescribeScene(copy.GetScene(), false), DescribeScene(scene, false)), "");
        }
        EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
        EXPECT_EQ(manager->GetObjectCount(), objects);
    }
}

// The texture move for writers: a material's texture moves onto the layer
// of the mesh that uses it and says it uses that material; a mesh that has
// layer textures of its own is not converted, and its material keeps its
// texture.
TEST_F(WriteSceneCopy, TexturesMoveOntoLayersAndNoneIsLost) {
    for (bool own_layer_texture : {false, true}) {
        SCOPED_TRACE(own_layer_texture);
        FbxScene* scene = FbxScene::Create(manager, "textures");
        FbxNode* box = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(box);
        FbxMesh* mesh = AddTwoMaterialCube(scene, box);
        FbxFileTexture* bricks = FbxFileTexture::Create(scene, "bricks");
        FbxProperty diffuse = box->GetSrcObject<FbxSurfaceMaterial>(1)->FindProperty("DiffuseColor");
        diffuse.ConnectSrcObject(bricks);
        if (own_layer_texture) {
            FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "own");
            e->SetMappingMode(FbxLayerElement::eAllSame);
            e->GetDirectArray().Add(FbxFileTexture::Create(scene, "moss"));
            mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        }
        FbxMoveTexturesToLayerElements(*scene);
        FbxLayerElementTexture* e = mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
        ASSERT_NE(e, nullptr);
        const bool on_layer = e->GetDirectArray().Find(bricks) >= 0;
        EXPECT_EQ(on_layer, !own_layer_texture);
        EXPECT_EQ(diffuse.IsConnectedSrcObject(bricks), own_layer_texture);
        EXPECT_EQ(bricks->GetMaterialUse() == FbxFileTexture::eModelMaterial, !own_layer_texture);
        if (!own_layer_texture) {
            // Only the polygons of the material that held it show it.
            ASSERT_EQ(e->GetMappingMode(), FbxLayerElement::eByPolygon);
            for (int p = 0; p < 6; p++) EXPECT_EQ(e->GetIndexArray().GetAt(p) >= 0, p >= 3) << p;
        }
        scene->Destroy();
    }
}

TEST_F(WriteSceneCopy, NoSceneGivesNoCopy) {
    FbxWriteSceneCopy none(nullptr);
    EXPECT_EQ(none.GetScene(), nullptr);
    EXPECT_EQ(none.GetCopy<FbxObject>(nullptr), nullptr);
    // An empty scene copies to an empty scene.
    FbxScene* empty = FbxScene::Create(manager, "");
    FbxWriteSceneCopy copy(empty);
    ASSERT_NE(copy.GetScene(), nullptr);
    EXPECT_EQ(FirstDifference(DescribeScene(copy.GetScene(), false), DescribeScene(empty, false)), "");
}

}  // namespace
