// What every FBX import runs on its scene: a node cycle fails the import,
// bad skins are removed, and the relaxed-check option turns both off.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(CheckerImport, CyclesFailAndBadSkinsGo) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    scene->GetRootNode()->AddChild(a);
    a->AddChild(b);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    a->SetNodeAttribute(mesh);
    FbxSkin* skin = FbxSkin::Create(scene, "skin");
    mesh->AddDeformer(skin);
    FbxCluster* cluster = FbxCluster::Create(scene, "cluster");
    cluster->SetLink(b);
    cluster->SetLinkMode(7);
    skin->AddCluster(cluster);

    FbxIOSettings relaxed;
    relaxed.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", true);
    FbxStatus status;
    EXPECT_TRUE(FbxSceneChecker::CheckImportedScene(scene, &relaxed, &status));
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);

    // A skin with a cluster of an unknown link mode goes; the import stands.
    EXPECT_TRUE(FbxSceneChecker::CheckImportedScene(scene, nullptr, &status));
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 0);

    // b's child a closes a loop through the root's tree.
    b->ConnectSrcObject(a);
    EXPECT_TRUE(FbxSceneChecker::CheckImportedScene(scene, &relaxed, &status));
    status.Clear();
    EXPECT_FALSE(FbxSceneChecker::CheckImportedScene(scene, nullptr, &status));
    EXPECT_EQ(status.GetCode(), FbxStatus::eSceneCheckFail);
    EXPECT_STREQ(status.GetErrorString(), "Cycle(s) detected in the scene graph");
}
