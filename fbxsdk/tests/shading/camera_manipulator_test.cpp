// The camera manipulator: aiming a camera at its target, refusing animated
// cameras, putting the camera back.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
class CameraManipulator : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        camera = FbxCamera::Create(scene, "camera");
        node = FbxNode::Create(scene, "camera node");
        node->SetNodeAttribute(camera);
        scene->GetRootNode()->AddChild(node);
        node->LclTranslation.Set(FbxDouble3(0, 0, 10));
        node->LclRotation.Set(FbxDouble3(5, 6, 7));
    }
    void TearDown() override { manager->Destroy(); }
    // The camera's first axis in the scene, from its rotation.
    FbxVector4 FirstAxis() const {
        FbxAMatrix m;
        m.SetR(FbxVector4(node->LclRotation.Get()[0], node->LclRotation.Get()[1], node->LclRotation.Get()[2]));
        return m.GetRow(0);
    }
    void Animate(FbxProperty p) {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
        p.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0u);
        c->KeyModifyBegin();
        c->KeySet(c->KeyAdd(FbxTime(0)), FbxTime(0), 1.0f);
        c->KeyModifyEnd();
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxCamera* camera = nullptr;
    FbxNode* node = nullptr;
};

void ExpectNear(const FbxVector4& a, const FbxVector4& b, double eps = 1e-9) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], eps) << i;
}
}  // namespace

TEST_F(CameraManipulator, DefaultsAndNeverSaved) {
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetCamera(), nullptr);
    EXPECT_FALSE(m->GetObjectFlags(FbxObject::eSavable));
    EXPECT_TRUE(m->Smooth.Get());
    EXPECT_EQ(m->SmoothSpeed.Get(), 10.0);
    EXPECT_FALSE(m->Restore.Get());
    EXPECT_EQ(m->ViewportWidth.Get(), 0.0f);
    // Without a camera nothing moves and the setters refuse.
    EXPECT_FALSE(m->SetCameraPosition(FbxVector4(1, 2, 3)));
    EXPECT_FALSE(m->SetTargetPosition(FbxVector4(1, 2, 3)));
    ExpectNear(m->GetCameraPosition(), FbxVector4(0, 0, 0));
    m->LookAtTarget();
}

TEST_F(CameraManipulator, AimsAtInterestOrLookAtNode) {
    // Without a look-at node, the interest position is the target.
    camera->FindProperty("InterestPosition").Set(FbxDouble3(0, 0, 0));
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    ASSERT_TRUE(m->Camera.Set(camera));
    EXPECT_EQ(m->GetCamera(), camera);
    EXPECT_EQ(m->GetCameraNode(), node);
    // The first axis runs from the target to the camera.
    ExpectNear(FirstAxis(), FbxVector4(0, 0, 1), 1e-9);
    ExpectNear(m->GetInitialCameraPosition(), FbxVector4(0, 0, 10));
    ExpectNear(m->GetInitialTargetPosition(), FbxVector4(0, 0, 0));

    // A look-at node takes over from the interest position.
    FbxNode* target = FbxNode::Create(scene, "target");
    target->LclTranslation.Set(FbxDouble3(10, 0, 10));
    node->LookAtProperty.ConnectSrcObject(target);
    ExpectNear(m->GetTargetPosition(), FbxVector4(10, 0, 10));
    m->LookAtTarget();
    ExpectNear(FirstAxis(), FbxVector4(-1, 0, 0), 1e-9);
    // Moving the target moves the look-at node, not the interest.
    m->SetTargetPosition(FbxVector4(1, 2, 3));
    EXPECT_EQ(target->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    EXPECT_EQ(camera->FindProperty("InterestPosition").Get<FbxDouble3>(), FbxDouble3(0, 0, 0));
}

TEST_F(CameraManipulator, CameraOnItsTargetFacesTheFirstAxis) {
    camera->FindProperty("InterestPosition").Set(FbxDouble3(0, 0, 10));
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    ASSERT_TRUE(m->Camera.Set(camera));
    ExpectNear(FirstAxis(), FbxVector4(1, 0, 0), 1e-9);
    ExpectNear(m->GetCameraRotation(), FbxVector4(0, 0, 0), 1e-9);
}

TEST_F(CameraManipulator, PostRotationIsKeptOutOfTheNodeRotation) {
    node->PostRotation.Set(FbxDouble3(0, 0, 90));
    camera->FindProperty("InterestPosition").Set(FbxDouble3(0, 0, 0));
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    ASSERT_TRUE(m->Camera.Set(camera));
    // The rotation with its post-rotation puts the first axis on the aim.
    ExpectNear(m->GetCameraRotationMatrix().GetRow(0), FbxVector4(0, 0, 1), 1e-9);
}

TEST_F(CameraManipulator, AnimatedCamerasAreRefused) {
    FbxNode* parent = FbxNode::Create(scene, "rig");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(node);
    FbxCamera* still = FbxCamera::Create(scene, "still");
    FbxNode* still_node = FbxNode::Create(scene, "still node");
    still_node->SetNodeAttribute(still);
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    ASSERT_TRUE(m->Camera.ConnectSrcObject(still));
    Animate(parent->LclRotation);
    EXPECT_FALSE(m->Camera.ConnectSrcObject(camera));
    EXPECT_EQ(m->GetCamera(), still);
    // A roll animation refuses the camera as well.
    FbxCamera* rolling = FbxCamera::Create(scene, "rolling");
    FbxNode* rolling_node = FbxNode::Create(scene, "rolling node");
    rolling_node->SetNodeAttribute(rolling);
    Animate(rolling->FindProperty("Roll"));
    EXPECT_FALSE(m->Camera.ConnectSrcObject(rolling));
    EXPECT_EQ(m->GetCamera(), still);
}

TEST_F(CameraManipulator, RestorePutsTheCameraBack) {
    camera->FindProperty("InterestPosition").Set(FbxDouble3(5, 0, 10));
    FbxCameraManipulator* kept = FbxCameraManipulator::Create(manager, "kept");
    ASSERT_TRUE(kept->Camera.Set(camera));
    const FbxDouble3 aimed = node->LclRotation.Get();
    EXPECT_NE(aimed, FbxDouble3(5, 6, 7));
    kept->Destroy();
    EXPECT_EQ(node->LclRotation.Get(), aimed);  // no restore: stays aimed

    node->LclRotation.Set(FbxDouble3(5, 6, 7));
    FbxCameraManipulator* restoring = FbxCameraManipulator::Create(manager, "restoring");
    restoring->Restore.Set(true);
    ASSERT_TRUE(restoring->Camera.Set(camera));
    EXPECT_NE(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
    node->LclTranslation.Set(FbxDouble3(1, 1, 1));
    restoring->Destroy();
    EXPECT_EQ(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
    EXPECT_EQ(node->LclTranslation.Get(), FbxDouble3(0, 0, 10));

    // Replacing the camera puts the previous one back.
    FbxCamera* other = FbxCamera::Create(scene, "other");
    FbxNode* other_node = FbxNode::Create(scene, "other node");
    other_node->SetNodeAttribute(other);
    FbxCameraManipulator* swap = FbxCameraManipulator::Create(manager, "swap");
    swap->Restore.Set(true);
    ASSERT_TRUE(swap->Camera.Set(camera));
    ASSERT_TRUE(swap->Camera.Set(other));
    EXPECT_EQ(swap->Camera.GetSrcObjectCount(), 1);
    EXPECT_EQ(swap->GetCamera(), other);
    EXPECT_EQ(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
}

// Only a set of "Camera" assigns the camera: a plain connection takes no
// placement and aims nothing, and setting null takes the camera away.
TEST_F(CameraManipulator, SettingTheCameraAssignsIt) {
    camera->FindProperty("InterestPosition").Set(FbxDouble3(5, 0, 10));
    node->LclRotation.Set(FbxDouble3(5, 6, 7));
    FbxCameraManipulator* m = FbxCameraManipulator::Create(manager, "manipulator");
    m->Restore.Set(true);
    ASSERT_TRUE(m->Camera.ConnectSrcObject(camera));
    EXPECT_EQ(m->GetCamera(), camera);
    EXPECT_EQ(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
    ExpectNear(m->GetInitialCameraPosition(), FbxVector4(0, 0, 0));
    m->Camera.DisconnectSrcObject(camera);

    ASSERT_TRUE(m->Camera.Set(camera));
    EXPECT_NE(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
    ExpectNear(m->GetInitialCameraPosition(), FbxVector4(0, 0, 10));
    // Set again, the same camera changes nothing.
    EXPECT_FALSE(m->Camera.Set(camera));
    // Null: the set is asked for (the camera goes back) and nothing is held.
    EXPECT_FALSE(m->Camera.Set((FbxObject*)nullptr));
    EXPECT_EQ(m->GetCamera(), nullptr);
    EXPECT_EQ(node->LclRotation.Get(), FbxDouble3(5, 6, 7));
}
