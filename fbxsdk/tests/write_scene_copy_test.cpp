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

// A skinned, morphed and animated cube with two materials (one textured on
// its colour, one textured through a layer element), a skeleton, a camera
// and a light, a bind pose, take descriptions and settings off their
// defaults.
FbxScene* MakeRichScene(FbxManager* manager) {
    FbxScene* scene = FbxScene::Create(manager, "rich");
    scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);
    scene->GetGlobalSettings().SetAxisSystem(
        FbxAxisSystem(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded));
    scene->GetDocumentInfo()->Author.Set("someone");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = AddTwoMaterialCube(scene, box);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) normals->GetDirectArray().Add(FbxVector4(i, 0, 1));
    FbxLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 8; i++) uv->GetDirectArray().Add(FbxVector2(i / 8.0, 1 - i / 8.0));
    FbxFileTexture* bricks = FbxFileTexture::Create(scene, "bricks");
    bricks->SetFileName("/textures/bricks.png");
    box->GetSrcObject<FbxSurfaceMaterial>(0)->FindProperty("DiffuseColor").ConnectSrcObject(bricks);
    FbxFileTexture* moss = FbxFileTexture::Create(scene, "moss");
    moss->SetFileName("/textures/moss.png");
    FbxLayerElementTexture* layered = FbxLayerElementTexture::Create(mesh, "moss");
    layered->SetMappingMode(FbxLayerElement::eAllSame);
    layered->GetDirectArray().Add(moss);
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, layered);
    box->SetPostRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 15));

    FbxNode* hip = FbxNode::Create(scene, "Hip");
    FbxNode* knee = FbxNode::Create(scene, "Knee");
    scene->GetRootNode()->AddChild(hip);
    hip->AddChild(knee);
    for (FbxNode* n : {hip, knee})
        n->SetNodeAttribute(FbxSkeleton::Create(scene, (std::string(n->GetName()) + "Bone").c_str()));
    knee->LclTranslation.Set(FbxDouble3(0, -2, 0));
    FbxCluster* cluster = AddOneBoneSkin(scene, mesh, knee, FbxCluster::eNormalize);
    FbxAMatrix link;
    link.SetT(FbxVector4(0, -2, 0));
    cluster->SetTransformLinkMatrix(link);
    FbxPose* pose = FbxPose::Create(scene, "BindPose");
    pose->SetIsBindPose(true);
    pose->Add(knee, knee->EvaluateGlobalTransform());
    pose->Add(box, box->EvaluateGlobalTransform());

    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Morph");
    mesh->AddDeformer(blend);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
    blend->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(scene, "SmileShape");
    shape->InitControlPoints(8);
    for (int i = 0; i < 8; i++) shape->SetControlPointAt(FbxVector4(i, i, i), i);
    channel->AddTargetShape(shape, 100.0);

    FbxNode* cam = FbxNode::Create(scene, "Cam");
    scene->GetRootNode()->AddChild(cam);
    cam->SetNodeAttribute(FbxCamera::Create(scene, "CamShape"));
    FbxNode* lamp = FbxNode::Create(scene, "Lamp");
    scene->GetRootNode()->AddChild(lamp);
    FbxLight* light = FbxLight::Create(scene, "LampShape");
    light->LightType.Set(FbxLight::eSpot);
    lamp->SetNodeAttribute(light);

    FbxAnimStack* idle = FbxAnimStack::Create(scene, "Idle");
    FbxAnimLayer::Create(idle, "IdleBase");
    FbxAnimStack* walk = FbxAnimStack::Create(scene, "Walk");
    FbxAnimLayer* layer = FbxAnimLayer::Create(walk, "WalkBase");
    scene->SetCurrentAnimationStack(walk);
    FbxTakeInfo take;
    take.mName = "Walk";
    take.mDescription = "a walk";
    take.mLocalTimeSpan = FbxTimeSpan(FbxTime(0), FbxTime(FbxTime::kTicksPerSecond));
    scene->SetTakeInfo(take);
    auto key = [&](FbxProperty property, unsigned component, std::initializer_list<std::pair<double, float>> keys) {
        FbxAnimCurveNode* node = property.GetCurveNode(layer, true);
        FbxAnimCurve* c = node->CreateCurve(node->GetName(), component);
        for (auto [t, v] : keys) {
            FbxTime time;
            time.SetSecondDouble(t);
            c->KeySet(c->KeyAdd(time), time, v, FbxAnimCurveDef::eInterpolationCubic);
        }
    };
    key(hip->LclRotation, 2, {{0.0, 0.0f}, {0.5, 30.0f}, {1.0, 0.0f}});
    key(box->LclTranslation, 0, {{0.0, 1.0f}, {1.0, 4.0f}});
    key(channel->DeformPercent, 0, {{0.0, 0.0f}, {1.0, 100.0f}});
    return scene;
}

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
