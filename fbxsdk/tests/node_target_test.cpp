// Look-at and up-vector targets of nodes: the links, the aim the evaluation
// gives a node, and the FBX 5 model fields that carry them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

FbxNode* Place(FbxScene* scene, const char* name, const FbxDouble3& at) {
    FbxNode* n = FbxNode::Create(scene, name);
    n->LclTranslation.Set(at);
    scene->GetRootNode()->AddChild(n);
    return n;
}

// Where the node's own axis points in the world, as a unit vector.
FbxVector4 WorldAxis(FbxScene* scene, FbxNode* node, const FbxVector4& local) {
    const FbxAMatrix g = scene->GetAnimationEvaluator()->GetNodeGlobalTransform(node, FBXSDK_TIME_INFINITE,
                                                                                FbxNode::eSourcePivot, true, true);
    FbxVector4 d = g.MultT(local) - g.GetT();
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return len > 0 ? FbxVector4(d[0] / len, d[1] / len, d[2] / len, 0) : d;
}

void ExpectNear(const FbxVector4& a, const FbxVector4& b, const char* what) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(a[k], b[k], 1e-9) << what << " component " << k;
}

TEST(NodeTarget, LinksAreNodesAndNullClears) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* eye = Place(scene, "eye", FbxDouble3(0, 0, 0));
    FbxNode* aim = Place(scene, "aim", FbxDouble3(5, 0, 0));
    EXPECT_EQ(eye->GetTarget(), nullptr);
    EXPECT_TRUE(eye->SetTarget(aim));
    EXPECT_EQ(eye->GetTarget(), aim);
    EXPECT_EQ(eye->LookAtProperty.GetSrcObjectCount(), 1);
    EXPECT_FALSE(eye->SetTarget(nullptr));
    EXPECT_EQ(eye->GetTarget(), nullptr);
    // An object that is no node is not a target.
    eye->LookAtProperty.ConnectSrcObject(FbxCamera::Create(scene, "cam"));
    EXPECT_EQ(eye->GetTarget(), nullptr);
    EXPECT_TRUE(eye->SetTargetUp(aim));
    EXPECT_EQ(eye->GetTargetUp(), aim);

    eye->SetPostTargetRotation(FbxVector4(1, 2, 3, 0));
    eye->SetTargetUpVector(FbxVector4(0, 0, 1, 0));
    FbxNode* copy = FbxNode::Create(scene, "copy");
    copy->Copy(*eye);
    EXPECT_EQ(copy->GetPostTargetRotation()[2], 3.0);
    EXPECT_EQ(copy->GetTargetUpVector()[2], 1.0);
}

TEST(NodeTarget, EvaluationAimsTheXAxisThenTurnsByThePostTargetRotation) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* eye = Place(scene, "eye", FbxDouble3(1, 2, 3));
    FbxNode* aim = Place(scene, "aim", FbxDouble3(1, 2, -7));
    ASSERT_TRUE(eye->SetTarget(aim));
    const FbxVector4 towards(0, 0, -1, 0);
    ExpectNear(WorldAxis(scene, eye, FbxVector4(1, 0, 0)), towards, "X aims at the target");
    ExpectNear(WorldAxis(scene, eye, FbxVector4(0, 1, 0)), FbxVector4(0, 1, 0), "Y stays up");

    // A quarter turn about the node's Z after aiming: its -Y now aims.
    eye->SetPostTargetRotation(FbxVector4(0, 0, 90, 0));
    ExpectNear(WorldAxis(scene, eye, FbxVector4(0, -1, 0)), towards, "-Y aims after the turn");
    ExpectNear(WorldAxis(scene, eye, FbxVector4(1, 0, 0)), FbxVector4(0, 1, 0), "X turned up");

    // An up node lifts the Y axis towards itself.
    eye->SetPostTargetRotation(FbxVector4(0, 0, 0, 0));
    FbxNode* up = Place(scene, "up", FbxDouble3(11, 2, 3));
    ASSERT_TRUE(eye->SetTargetUp(up));
    ExpectNear(WorldAxis(scene, eye, FbxVector4(0, 1, 0)), FbxVector4(1, 0, 0), "Y leans to the up node");
    ExpectNear(WorldAxis(scene, eye, FbxVector4(1, 0, 0)), towards, "X still aims");
}

TEST(NodeTarget, WithoutAnUpNodeTheSceneAxisSystemGivesTheUp) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    // Z up, -Y front, X right: the axis matrix's rows are the images of X,
    // Y and Z of the default frame.
    FbxGlobalSettings& gs = scene->GetGlobalSettings();
    gs.UpAxis.Set(2);
    gs.FrontAxis.Set(1);
    gs.FrontAxisSign.Set(-1);
    FbxAMatrix axes;
    gs.GetAxisSystem().GetMatrix(axes);
    ExpectNear(axes.GetRow(0), FbxVector4(1, 0, 0), "X row");
    ExpectNear(axes.GetRow(1), FbxVector4(0, 0, 1), "Y row");
    ExpectNear(axes.GetRow(2), FbxVector4(0, -1, 0), "Z row");
    FbxAxisSystem::Default().GetMatrix(axes);
    EXPECT_TRUE(axes.IsIdentity());

    FbxNode* eye = Place(scene, "eye", FbxDouble3(0, 0, 0));
    FbxNode* aim = Place(scene, "aim", FbxDouble3(5, 0, 0));
    ASSERT_TRUE(eye->SetTarget(aim));
    ExpectNear(WorldAxis(scene, eye, FbxVector4(1, 0, 0)), FbxVector4(1, 0, 0), "X aims");
    ExpectNear(WorldAxis(scene, eye, FbxVector4(0, 1, 0)), FbxVector4(0, 0, 1), "Y is the scene's up");
    // Aiming along the up itself: Y falls back to the scene's front.
    aim->LclTranslation.Set(FbxDouble3(0, 0, 5));
    ExpectNear(WorldAxis(scene, eye, FbxVector4(1, 0, 0)), FbxVector4(0, 0, 1), "X aims up");
    ExpectNear(WorldAxis(scene, eye, FbxVector4(0, 1, 0)), FbxVector4(0, -1, 0), "Y is the scene's front");
}

class NodeTargetFbx5 : public testing::TestWithParam<fbx_layouts_test::Layout> {};

TEST_P(NodeTargetFbx5, TargetsAndTheirRotationsComeBack) {
    const fbx_layouts_test::Layout& l = GetParam();
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    // The looking node comes before the nodes it names.
    FbxNode* eye = Place(scene, "eye", FbxDouble3(0, 0, 0));
    FbxNode* plain = Place(scene, "plain", FbxDouble3(0, 0, 0));
    FbxNode* aim = Place(scene, "aim", FbxDouble3(4, 0, 0));
    FbxNode* up = Place(scene, "up", FbxDouble3(0, 4, 0));
    eye->SetTarget(aim);
    eye->SetTargetUp(up);
    eye->SetPostTargetRotation(FbxVector4(10, 20, 30, 0));
    eye->SetTargetUpVector(FbxVector4(0, 0, 45, 0));
    plain->SetTargetUp(up);

    const std::string path = testing::TempDir() + "/targets_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* e = back->FindNodeByName("eye");
    FbxNode* p = back->FindNodeByName("plain");
    ASSERT_TRUE(e && p);
    ASSERT_NE(e->GetTarget(), nullptr);
    EXPECT_STREQ(e->GetTarget()->GetName(), "aim");
    ASSERT_NE(e->GetTargetUp(), nullptr);
    EXPECT_STREQ(e->GetTargetUp()->GetName(), "up");
    EXPECT_EQ(p->GetTarget(), nullptr);
    ASSERT_NE(p->GetTargetUp(), nullptr);
    EXPECT_STREQ(p->GetTargetUp()->GetName(), "up");
    EXPECT_EQ(e->GetPostTargetRotation()[1], 20.0);
    EXPECT_EQ(e->GetTargetUpVector()[2], 45.0);
}

const fbx_layouts_test::Layout kFbx5[] = {{"fbx5_binary", 5, true}, {"fbx5_ascii", 5, false}};

INSTANTIATE_TEST_SUITE_P(Layouts, NodeTargetFbx5, testing::ValuesIn(kFbx5), fbx_layouts_test::LayoutName);

}  // namespace
