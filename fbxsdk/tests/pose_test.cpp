// Poses and constraints as data.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
class Rig : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        for (const char* n : {"hip", "knee", "foot"}) {
            FbxNode* node = FbxNode::Create(scene, n);
            (nodes.empty() ? scene->GetRootNode() : nodes.back())->AddChild(node);
            nodes.push_back(node);
        }
    }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    std::vector<FbxNode*> nodes;
};
FbxAMatrix At(double x) {
    FbxAMatrix m;
    m.SetT(FbxVector4(x, 0, 0));
    return m;
}
}  // namespace

TEST_F(Rig, PosesHoldOneMatrixPerNode) {
    FbxPose* bind = FbxPose::Create(scene, "bind");
    EXPECT_STREQ(bind->GetTypeName(), "RestPose");
    bind->SetIsBindPose(true);
    EXPECT_STREQ(bind->GetTypeName(), "BindPose");
    EXPECT_EQ(bind->Add(nullptr, At(0)), -1);
    EXPECT_EQ(bind->Add(nodes[0], At(1)), 0);
    EXPECT_EQ(bind->Add(nodes[1], At(2), true), 1);
    EXPECT_EQ(bind->Add(nodes[0], At(1)), 0);       // the same matrix: the same entry
    EXPECT_EQ(bind->Add(nodes[0], At(5)), -1);      // another matrix is refused
    EXPECT_EQ(bind->Add(nodes[0], At(5), false, true), 0);  // allowed with several bind poses
    EXPECT_EQ(bind->GetCount(), 2);
    EXPECT_TRUE(bind->IsLocalMatrix(1));
    EXPECT_TRUE(bind->GetMatrix(7) == FbxAMatrix());
    EXPECT_EQ(bind->Nodes.GetSrcObjectCount(), 2);
    EXPECT_TRUE(bind->Nodes.GetFlag(FbxPropertyFlags::eNotSavable));
    // Another bind pose of the scene may not hold a node with another matrix.
    FbxPose* second = FbxPose::Create(scene, "second");
    second->SetIsBindPose(true);
    EXPECT_EQ(second->Add(nodes[1], At(9)), -1);
    EXPECT_EQ(second->Add(nodes[1], At(2)), 0);
    FbxPose* rest = FbxPose::Create(scene, "rest");
    EXPECT_EQ(rest->Add(nodes[1], At(9)), 0);
    EXPECT_EQ(scene->GetPoseCount(), 3);
    FbxArray<FbxPose*> poses;
    FbxArray<int> indexes;
    ASSERT_TRUE(FbxPose::GetBindPoseContaining(scene, nodes[1], poses, indexes));
    EXPECT_EQ(poses.GetCount(), 2);
    EXPECT_EQ(indexes[0], 1);
    FbxArray<FbxPose*> all;
    FbxArray<int> all_indexes;
    ASSERT_TRUE(FbxPose::GetPosesContaining(manager, nodes[1], all, all_indexes));
    EXPECT_EQ(all.GetCount(), 3);
    EXPECT_FALSE(FbxPose::GetSpecificPoseContaining(3, scene, nodes[1], poses, indexes));
    // Names without their class prefix.
    nodes[2]->SetName("Model::ankle");
    bind->Add(nodes[2], At(3));
    EXPECT_EQ(bind->FindByName(nullptr, "ankle", 2), 2);
    EXPECT_EQ(bind->FindByName("Model::foot", nullptr, 1), 2);
    EXPECT_EQ(bind->FindByName("foot", nullptr, 2), -1);
    // Removal keeps the connections in entry order.
    bind->Remove(0);
    EXPECT_EQ(bind->GetCount(), 2);
    EXPECT_EQ(bind->GetNode(0), nodes[1]);
    EXPECT_EQ(bind->Nodes.GetSrcObject(0), nodes[1]);
    EXPECT_EQ(bind->Nodes.GetSrcObject(1), nodes[2]);
    EXPECT_TRUE(bind->SetMatrix(0, At(4)));
    EXPECT_FALSE(bind->SetMatrix(5, At(4)));
    EXPECT_TRUE(bind->GetMatrix(0) == At(4));
    // A destroyed node leaves every pose that held it.
    nodes[1]->Destroy();
    EXPECT_EQ(bind->GetCount(), 1);
    EXPECT_EQ(bind->GetNode(0), nodes[2]);
    EXPECT_EQ(rest->GetCount(), 0);
}

TEST_F(Rig, ANodeMatchesByItsFirstEntry) {
    FbxPose* bind = FbxPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    bind->Add(nodes[0], At(1));
    FbxPose* other = FbxPose::Create(scene, "other");
    other->SetIsBindPose(true);
    other->Add(nodes[1], At(2));
    struct Case {
        const char* what;
        FbxNode* node;
        double x;
        bool matching, free;  // FindNodeMatching, CheckBindPoseConflicts
        int index;
    };
    const Case cases[] = {
        {"absent node", nodes[2], 0, true, true, -1},
        {"same matrix", nodes[0], 1, true, true, 0},
        {"other matrix", nodes[0], 7, false, false, 0},
        {"held by another bind pose with another matrix", nodes[1], 9, true, false, -1},
        {"held by another bind pose with the same matrix", nodes[1], 2, true, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int index = 5;
        EXPECT_EQ(bind->FindNodeMatching(c.node, At(c.x), index), c.matching);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(bind->CheckBindPoseConflicts(c.node, At(c.x), index), c.free);
        if (c.free) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST_F(Rig, ItemNamesAreTheEntryNodesNames) {
    FbxPose* pose = FbxPose::Create(scene, "rest");
    ASSERT_EQ(pose->Add(nodes[1], At(1)), 0);
    nodes[1]->SetName("knee_renamed");
    const FbxName name = pose->GetItemName(0);
    EXPECT_STREQ(name.GetInitialName(), "knee");
    EXPECT_STREQ(name.GetCurrentName(), "knee_renamed");
    EXPECT_STREQ(name.GetNameSpace(), "");
    for (int bad : {-1, 1}) {
        EXPECT_STREQ(pose->GetItemName(bad).GetInitialName(), "") << bad;
        EXPECT_STREQ(pose->GetItemName(bad).GetCurrentName(), "") << bad;
    }
}

TEST_F(Rig, ACopiedPoseHoldsTheEntriesOfItsSource) {
    FbxPose* bind = FbxPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    ASSERT_EQ(bind->Add(nodes[0], At(1)), 0);
    ASSERT_EQ(bind->Add(nodes[2], At(3), true), 1);
    struct Case {
        const char* what;
        FbxPose* pose;
    };
    FbxPose* copied = FbxPose::Create(scene, "copied");
    copied->Copy(*bind);
    for (const Case& c : {Case{"copy", copied}, Case{"clone", FbxCast<FbxPose>(bind->Clone())}}) {
        ASSERT_NE(c.pose, nullptr) << c.what;
        EXPECT_TRUE(c.pose->IsBindPose()) << c.what;
        ASSERT_EQ(c.pose->GetCount(), 2) << c.what;
        EXPECT_EQ(c.pose->GetNode(0), nodes[0]) << c.what;
        EXPECT_EQ(c.pose->GetNode(1), nodes[2]) << c.what;
        EXPECT_DOUBLE_EQ(c.pose->GetMatrix(1).GetT()[0], 3.0) << c.what;
        EXPECT_FALSE(c.pose->IsLocalMatrix(0)) << c.what;
        EXPECT_TRUE(c.pose->IsLocalMatrix(1)) << c.what;
        EXPECT_EQ(c.pose->Nodes.GetSrcObject(1), nodes[2]) << c.what;
    }
    // The entries follow "Nodes" as it stands at the first look after the
    // copy: a clone's entries name the nodes connected there.
    FbxPose* rewired = FbxPose::Create(scene, "rewired");
    rewired->Copy(*bind);
    rewired->Nodes.DisconnectAllSrcObject();
    rewired->Nodes.ConnectSrcObject(nodes[1]);
    EXPECT_EQ(rewired->GetNode(0), nodes[1]);
    EXPECT_EQ(rewired->GetNode(1), nullptr);
    EXPECT_EQ(rewired->Find(nodes[0]), -1);
    FbxName name;
    name.SetInitialName("knee");
    name.SetCurrentName("knee");
    EXPECT_EQ(rewired->FindByName(name, 2), 0);
}

TEST_F(Rig, ConstraintsAsData) {
    FbxConstraintAim* aim = FbxConstraintAim::Create(manager, "aim");
    EXPECT_EQ(aim->Weight.Get(), 100.0);
    EXPECT_TRUE(aim->Weight.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(aim->Active.Get());
    EXPECT_FALSE(aim->Lock.Get());
    EXPECT_EQ(aim->WorldUpType.Get(), 4);
    EXPECT_EQ(aim->AimVector.Get(), FbxDouble3(1, 0, 0));
    EXPECT_EQ(aim->GetConstraintType(), FbxConstraint::eAim);
    EXPECT_EQ(aim->GetConstrainedObject(), nullptr);
    aim->ConstrainedObject.ConnectSrcObject(nodes[2]);
    aim->AimAtObjects.ConnectSrcObject(nodes[0]);
    EXPECT_EQ(aim->GetConstrainedObject(), nodes[2]);
    EXPECT_EQ(aim->GetConstraintSourceCount(), 1);
    EXPECT_EQ(aim->GetConstraintSource(0), nodes[0]);
    EXPECT_EQ(aim->GetConstraintSource(1), nullptr);
    EXPECT_STREQ(aim->GetTypeName(), "Aim");

    FbxConstraintParent* parent = FbxConstraintParent::Create(manager, "parent");
    EXPECT_TRUE(parent->AffectTranslationZ.Get());
    EXPECT_TRUE(parent->AffectRotationX.Get());
    EXPECT_FALSE(parent->AffectScalingY.Get());
    nodes[0]->SetName("Arm");
    EXPECT_TRUE(parent->GetRotationOffset(nodes[0]) == FbxVector4(0, 0, 0, 1));
    FbxProperty off = FbxProperty::Create(parent, FbxDouble3DT(), "Arm.Offset R");
    parent->SetRotationOffset(nodes[0], FbxVector4(10, 20, 30, 0));
    EXPECT_EQ(off.Get<FbxDouble3>(), FbxDouble3(10, 20, 30));
    EXPECT_TRUE(parent->GetRotationOffset(nodes[0]) == FbxVector4(10, 20, 30, 1));
    EXPECT_EQ(parent->GetConstraintType(), FbxConstraint::eParent);

    FbxConstraintScale* scale = FbxConstraintScale::Create(manager, "scale");
    EXPECT_EQ(scale->Value.Get(), FbxDouble3(0, 0, 0));
    EXPECT_STREQ(scale->Value.GetName().Buffer(), "Scaling");
    FbxConstraintSingleChainIK* ik = FbxConstraintSingleChainIK::Create(manager, "ik");
    EXPECT_EQ(ik->GetConstrainedObject(), nullptr);
    EXPECT_EQ(ik->GetConstraintSourceCount(), 0);
    EXPECT_EQ(ik->PoleVector.Get(), FbxDouble3(0, 1, 0));
    EXPECT_TRUE(FbxConstraintCustom::ClassId.Is(FbxConstraint::ClassId));
    EXPECT_STREQ(FbxConstraint::ClassId.GetFbxFileTypeName(), "Constraint");
}

TEST_F(Rig, ADestroyedNodeLeavesEveryPoseEvenOneJustCopied) {
    FbxPose* bind = FbxPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    bind->Add(nodes[1], At(1));
    bind->Add(nodes[2], At(2));
    FbxPose* copied = FbxPose::Create(scene, "copied");
    copied->Copy(*bind);
    nodes[1]->Destroy();
    for (FbxPose* pose : {bind, copied}) {
        ASSERT_EQ(pose->GetCount(), 1) << pose->GetName();
        EXPECT_EQ(pose->GetNode(0), nodes[2]) << pose->GetName();
        EXPECT_DOUBLE_EQ(pose->GetMatrix(0).GetT()[0], 2.0) << pose->GetName();
    }
}
