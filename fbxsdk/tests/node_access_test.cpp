// A node's typed attribute getters and its three-value settings.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/fbxcamerastereo.h"
#include "fbxsdk/scene/geometry/fbxsubdiv.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

struct NodeAccess : ::testing::Test {
    fbx_file_test::Manager manager;
    FbxManager* m = manager.m;
    FbxNode* NodeWith(FbxNodeAttribute* attribute) {
        FbxNode* n = FbxNode::Create(m, "");
        n->SetNodeAttribute(attribute);
        return n;
    }
};

TEST_F(NodeAccess, TypedGettersLookWhereTheirKindLives) {
    FbxMesh* mesh = FbxMesh::Create(m, "mesh");
    FbxNode* plain = NodeWith(mesh);
    EXPECT_EQ(plain->GetGeometry(), mesh);
    EXPECT_EQ(plain->GetMesh(), mesh);
    EXPECT_EQ(plain->GetSubdiv(), nullptr);
    EXPECT_EQ(plain->GetCamera(), nullptr);

    // A camera first: no geometry by default, but the mesh is found among
    // the attributes.
    FbxNode* both = FbxNode::Create(m, "both");
    FbxCamera* camera = FbxCamera::Create(m, "camera");
    FbxMesh* second = FbxMesh::Create(m, "second");
    both->AddNodeAttribute(camera);
    both->AddNodeAttribute(second);
    ASSERT_EQ(both->GetNodeAttribute(), camera);
    EXPECT_EQ(both->GetGeometry(), nullptr);
    EXPECT_EQ(both->GetMesh(), second);
    EXPECT_EQ(both->GetCamera(), camera);
    EXPECT_EQ(both->GetCameraStereo(), nullptr);

    FbxCameraStereo* stereo = FbxCameraStereo::Create(m, "stereo");
    FbxNode* rig = NodeWith(stereo);
    EXPECT_EQ(rig->GetCameraStereo(), stereo);
    EXPECT_EQ(rig->GetCamera(), nullptr);  // another attribute type

    FbxSubDiv* subdiv = FbxSubDiv::Create(m, "subdiv");
    FbxNode* cage = NodeWith(subdiv);
    EXPECT_EQ(cage->GetSubdiv(), subdiv);
    EXPECT_EQ(cage->GetGeometry(), subdiv);
    EXPECT_EQ(cage->GetMesh(), nullptr);
}

TEST_F(NodeAccess, ThreeValueGroupsAreTheirProperties) {
    FbxNode* n = FbxNode::Create(m, "n");
    struct Group {
        FbxVector4 (FbxNode::*get)() const;
        void (FbxNode::*set)(const FbxVector4&);
        const char* x;
    };
    const Group groups[] = {
        {&FbxNode::GetRotationStiffness, &FbxNode::SetRotationStiffness, "RotationStiffness"},
        {&FbxNode::GetMinDampRange, &FbxNode::SetMinDampRange, "MinDampRange"},
        {&FbxNode::GetMaxDampRange, &FbxNode::SetMaxDampRange, "MaxDampRange"},
        {&FbxNode::GetMinDampStrength, &FbxNode::SetMinDampStrength, "MinDampStrength"},
        {&FbxNode::GetMaxDampStrength, &FbxNode::SetMaxDampStrength, "MaxDampStrength"},
        {&FbxNode::GetPreferedAngle, &FbxNode::SetPreferedAngle, "PreferedAngle"},
    };
    for (const Group& g : groups) {
        (n->*g.set)(FbxVector4(1.5, -2, 3, 9));
        const FbxVector4 v = (n->*g.get)();
        EXPECT_EQ(v[0], 1.5) << g.x;
        EXPECT_EQ(v[2], 3) << g.x;
        EXPECT_EQ(v[3], 0) << g.x;
        EXPECT_EQ(n->FindProperty((std::string(g.x) + "Y").c_str()).Get<double>(), -2) << g.x;
    }
    EXPECT_EQ(n->GetShadingMode(), FbxNode::eLightShading);
    n->SetShadingMode(FbxNode::eWireFrame);
    EXPECT_EQ(n->GetShadingMode(), FbxNode::eWireFrame);
}

}  // namespace
