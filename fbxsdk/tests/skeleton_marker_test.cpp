// Bones and markers: the colour rule of bone kinds, the values marker kinds
// carry, and their trip through the FBX layouts.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string Joined(const FbxStringList& list) {
    std::string s;
    for (int i = 0; i < list.GetCount(); i++) s += (i ? "," : "") + std::string(list.GetStringAt(i).Buffer());
    return s;
}

TEST(Skeleton, OnlyLimbsAndLimbNodesTakeAndSaveAColour) {
    fbx_file_test::Manager m;
    FbxSkeleton* s = FbxSkeleton::Create(m.m, "bone");
    EXPECT_STREQ(s->GetTypeName(), "Root");
    EXPECT_TRUE(s->Color.GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_TRUE(s->LimbLength.GetFlag(FbxPropertyFlags::eHidden));
    EXPECT_EQ(s->Size.Get(), FbxSkeleton::GetSizeDefault());
    EXPECT_EQ(s->GetLimbNodeColor().mRed, FbxSkeleton::GetLimbNodeColorDefault().mRed);
    struct Case {
        FbxSkeleton::EType type;
        const char* name;
        bool takes_colour;
        std::string flags;
    };
    // Effectors are written as roots.
    const Case cases[] = {{FbxSkeleton::eRoot, "Root", false, "Null,Skeleton,Root"},
                          {FbxSkeleton::eLimb, "Limb", true, "Skeleton"},
                          {FbxSkeleton::eLimbNode, "LimbNode", true, "Skeleton"},
                          {FbxSkeleton::eEffector, "Root", false, "Null,Skeleton,Root"},
                          {(FbxSkeleton::EType)7, "", false, ""}};
    for (const Case& c : cases) {
        FbxSkeleton* b = FbxSkeleton::Create(m.m, c.name);
        b->SetSkeletonType(c.type);
        EXPECT_TRUE(b->GetSkeletonTypeIsSet());
        EXPECT_STREQ(b->GetTypeName(), c.name);
        EXPECT_EQ(Joined(b->GetTypeFlags()), c.flags) << c.type;
        EXPECT_EQ(b->Color.GetFlag(FbxPropertyFlags::eNotSavable), !c.takes_colour) << c.name;
        EXPECT_EQ(b->SetLimbNodeColor(FbxColor(0.1, 0.2, 0.3)), c.takes_colour) << c.name;
        EXPECT_EQ(b->GetLimbNodeColorIsSet(), c.takes_colour) << c.name;
        EXPECT_DOUBLE_EQ(b->GetLimbNodeColor().mGreen, c.takes_colour ? 0.2 : 0.8) << c.name;
    }

    // A limb copied into a root brings its length, colour and size.
    FbxSkeleton* limb = FbxSkeleton::Create(m.m, "limb");
    limb->SetSkeletonType(FbxSkeleton::eLimb);
    limb->LimbLength.Set(7.0);
    limb->Size.Set(3.0);
    limb->SetLimbNodeColor(FbxColor(0, 0, 1));
    s->Copy(*limb);
    EXPECT_EQ(s->GetSkeletonType(), FbxSkeleton::eLimb);
    EXPECT_EQ(s->LimbLength.Get(), 7.0);
    EXPECT_EQ(s->Size.Get(), 3.0);
    EXPECT_EQ(s->GetLimbNodeColor().mBlue, 1.0);
    EXPECT_TRUE(s->GetLimbNodeColorIsSet());
    // A root copied over a limb node resets it first: the limb node's own
    // colour and length do not survive.
    FbxSkeleton* node = FbxSkeleton::Create(m.m, "node");
    node->SetSkeletonType(FbxSkeleton::eLimbNode);
    node->SetLimbNodeColor(FbxColor(1, 0, 0));
    node->LimbLength.Set(9.0);
    node->Copy(*FbxSkeleton::Create(m.m, "root"));
    EXPECT_EQ(node->GetSkeletonType(), FbxSkeleton::eRoot);
    EXPECT_DOUBLE_EQ(node->GetLimbNodeColor().mRed, 0.8);
    EXPECT_EQ(node->LimbLength.Get(), 1.0);
    EXPECT_TRUE(node->Color.GetFlag(FbxPropertyFlags::eNotSavable));

    s->Reset();
    EXPECT_EQ(s->GetSkeletonType(), FbxSkeleton::eRoot);
    EXPECT_FALSE(s->GetLimbNodeColorIsSet());
    EXPECT_EQ(s->LimbLength.Get(), 1.0);
    EXPECT_DOUBLE_EQ(s->GetLimbNodeColor().mBlue, 0.8);
}

TEST(Marker, EachKindCarriesItsOwnValues) {
    fbx_file_test::Manager m;
    FbxMarker* k = FbxMarker::Create(m.m, "k");
    EXPECT_STREQ(k->GetTypeName(), "Marker");
    EXPECT_STREQ(k->Look.GetEnumValue(FbxMarker::eHardCross), "Hard Cross");
    EXPECT_EQ(k->Look.Get(), FbxMarker::eCube);
    EXPECT_TRUE(k->DrawLink.Get());
    EXPECT_EQ(k->Color.Get()[0], 1.0);
    EXPECT_FALSE(k->GetOcclusion().IsValid());

    EXPECT_EQ(Joined(k->GetTypeFlags()), "Marker");

    k->SetType(FbxMarker::eOptical);
    EXPECT_STREQ(k->GetTypeName(), "OpticalMarker");
    ASSERT_TRUE(k->GetOcclusion().IsValid());
    EXPECT_STREQ(k->GetOcclusion().GetPropertyDataType().GetName(), "Occlusion");
    EXPECT_TRUE(k->GetOcclusion().GetFlag(FbxPropertyFlags::eAnimatable));
    k->SetDefaultIKReachTranslation(5);
    EXPECT_EQ(k->GetIKReachTranslation(), 0.0);

    k->SetType(FbxMarker::eEffectorIK);
    EXPECT_STREQ(k->GetTypeName(), "IKEffector");
    EXPECT_FALSE(k->GetOcclusion().IsValid());
    k->SetDefaultIKReachTranslation(40);
    k->SetDefaultIKReachRotation(60);
    k->SetDefaultIKPull(0.5);
    k->SetDefaultIKPullHips(0.25);
    EXPECT_EQ(k->GetIKReachTranslation(), 40.0);
    EXPECT_STREQ(k->FindProperty("IK Reach Rotation").GetPropertyDataType().GetName(), "IK Reach Rotation");
    EXPECT_STREQ(k->FindProperty("IK Pull").GetPropertyDataType().GetName(), "Number");
    EXPECT_EQ(k->GetIKReachRotation(), 60.0);
    EXPECT_EQ(k->FindProperty("IK Pull Hips").Get<double>(), 0.25);
    k->SetIKPull(0.75);
    k->SetIKPullHips(0.125);
    EXPECT_EQ(k->FindProperty("IK Pull").Get<double>(), 0.75);
    EXPECT_EQ(k->FindProperty("IK Pull Hips").Get<double>(), 0.125);

    k->SetType(FbxMarker::eEffectorFK);
    EXPECT_STREQ(k->GetTypeName(), "FKEffector");
    for (const char* gone : {"IK Reach Translation", "IK Reach Rotation", "IK Pull", "IK Pull Hips"})
        EXPECT_FALSE(k->FindProperty(gone).IsValid()) << gone;
    EXPECT_EQ(k->GetIKReachRotation(), 0.0);
    // The setters of an effector's values make nothing on other kinds.
    k->SetIKPull(0.5);
    k->SetIKPullHips(0.5);
    EXPECT_FALSE(k->FindProperty("IK Pull").IsValid());
    EXPECT_FALSE(k->FindProperty("IK Pull Hips").IsValid());
}

// The attribute base: its class names, its colour, and the nodes it is
// attached to, read live from its connections.
TEST(NodeAttribute, NamesColourAndTheNodesThatShowIt) {
    fbx_file_test::Manager m;
    EXPECT_STREQ(FbxNodeAttribute::ClassId.GetFbxFileTypeName(), "NodeAttribute");
    EXPECT_STREQ(FbxNodeAttribute::ClassId.GetFbxFileSubTypeName(), "NodeAttribute");
    // Bones and markers have no file names of their own: their type names
    // come from their kind.
    EXPECT_EQ(FbxSkeleton::ClassId.GetFbxFileSubTypeName(), nullptr);
    EXPECT_EQ(FbxMarker::ClassId.GetFbxFileSubTypeName(), nullptr);
    EXPECT_STREQ(FbxSkeleton::ClassId.GetFbxFileTypeName(true), "NodeAttribute");
    FbxNodeAttribute* a = FbxNodeAttribute::Create(m.m, "a");
    EXPECT_EQ(a->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_EQ(a->GetAttributeType(), FbxNodeAttribute::eUnknown);
    EXPECT_EQ(a->GetNodeCount(), 0);
    EXPECT_EQ(a->GetNode(0), nullptr);
    FbxNode* one = FbxNode::Create(m.m, "one");
    FbxNode* two = FbxNode::Create(m.m, "two");
    one->AddNodeAttribute(a);
    two->AddNodeAttribute(a);
    EXPECT_EQ(a->GetNodeCount(), 2);
    EXPECT_EQ(a->GetNode(0), one);
    EXPECT_EQ(a->GetNode(1), two);
    EXPECT_EQ(a->GetNode(2), nullptr);
    one->RemoveNodeAttribute(a);
    EXPECT_EQ(a->GetNodeCount(), 1);
    EXPECT_EQ(a->GetNode(0), two);
    // A later object's set-up keeps a value it finds; a forced one writes
    // the default.
    a->Color.Set(FbxDouble3(0, 1, 0));
    a->ConstructProperties(false);
    EXPECT_EQ(a->Color.Get(), FbxDouble3(0, 1, 0));
    a->ConstructProperties(true);
    EXPECT_EQ(a->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_EQ((int)FbxLine::Create(m.m, "l")->GetAttributeType(), 21);
}

TEST(Null, StartsAsACrossAndACopyResetsTheTarget) {
    fbx_file_test::Manager m;
    FbxNull* a = FbxNull::Create(m.m, "a");
    EXPECT_EQ(a->GetAttributeType(), FbxNodeAttribute::eNull);
    EXPECT_EQ(a->Look.Get(), FbxNull::eCross);
    EXPECT_EQ(a->Size.Get(), FbxNull::GetSizeDefault());
    EXPECT_STREQ(a->GetTypeName(), "Null");
    EXPECT_EQ(Joined(a->GetTypeFlags()), "Null");
    a->Size.Set(5.0);
    a->Look.Set(FbxNull::eNone);
    FbxNull* b = FbxNull::Create(m.m, "b");
    b->Copy(*a);
    EXPECT_EQ(b->Size.Get(), 5.0);
    EXPECT_EQ(b->Look.Get(), FbxNull::eNone);
    a->Reset();
    EXPECT_EQ(a->Size.Get(), 100.0);
    EXPECT_EQ(a->Look.Get(), FbxNull::eCross);
}

TEST(LODGroup, HasEmptyListsAndItsOwnFlag) {
    fbx_file_test::Manager m;
    FbxLODGroup* g = FbxLODGroup::Create(m.m, "lod");
    EXPECT_EQ((int)g->GetAttributeType(), 18);
    EXPECT_STREQ(g->GetTypeName(), "LodGroup");
    EXPECT_EQ(Joined(g->GetTypeFlags()), "LodGroup");
    EXPECT_EQ(g->MinDistance.Get(), -100.0);
    EXPECT_EQ(g->MaxDistance.Get(), 100.0);
    for (const char* name : {"Thresholds", "DisplayLevels"}) {
        const FbxProperty p = g->FindProperty(name);
        ASSERT_TRUE(p.IsValid()) << name;
        EXPECT_FALSE(p.GetChild().IsValid()) << name;
        EXPECT_FALSE(p.GetFlag(FbxPropertyFlags::eStatic)) << name;
    }
}

class MarkerLayouts : public testing::TestWithParam<fbx_layouts_test::Layout> {};

TEST_P(MarkerLayouts, KindsAndValuesComeBack) {
    const fbx_layouts_test::Layout& l = GetParam();
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "out");
    auto add = [&](const char* name, FbxNodeAttribute* a) {
        FbxNode* n = FbxNode::Create(scene, name);
        n->SetNodeAttribute(a);
        scene->GetRootNode()->AddChild(n);
    };
    FbxMarker* optical = FbxMarker::Create(scene, "optical");
    optical->SetType(FbxMarker::eOptical);
    optical->GetOcclusion().Set(0.75);
    FbxMarker* ik = FbxMarker::Create(scene, "ik");
    ik->SetType(FbxMarker::eEffectorIK);
    ik->SetDefaultIKReachTranslation(30);
    ik->SetDefaultIKPull(0.5);
    ik->Look.Set(FbxMarker::eLightCross);
    ik->ShowLabel.Set(true);
    FbxMarker* fk = FbxMarker::Create(scene, "fk");
    fk->SetType(FbxMarker::eEffectorFK);
    FbxSkeleton* bone = FbxSkeleton::Create(scene, "bone");
    bone->SetSkeletonType(FbxSkeleton::eLimbNode);
    bone->SetLimbNodeColor(FbxColor(0.25, 0.5, 0.75));
    add("Optical", optical);
    add("Reach", ik);
    add("Turn", fk);
    add("Bone", bone);

    const std::string path = testing::TempDir() + "/markers_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    auto marker = [&](const char* node) {
        FbxNode* n = back->FindNodeByName(node);
        return n ? FbxCast<FbxMarker>(n->GetNodeAttribute()) : nullptr;
    };
    ASSERT_NE(marker("Optical"), nullptr);
    EXPECT_EQ(marker("Optical")->GetType(), FbxMarker::eOptical);
    ASSERT_TRUE(marker("Optical")->GetOcclusion().IsValid());
    ASSERT_NE(marker("Reach"), nullptr);
    EXPECT_EQ(marker("Reach")->GetType(), FbxMarker::eEffectorIK);
    EXPECT_EQ(marker("Reach")->GetIKReachTranslation(), 30.0);
    EXPECT_EQ(marker("Reach")->Look.Get(), FbxMarker::eLightCross);
    EXPECT_TRUE(marker("Reach")->ShowLabel.Get());
    ASSERT_NE(marker("Turn"), nullptr);
    EXPECT_EQ(marker("Turn")->GetType(), FbxMarker::eEffectorFK);
    if (l.writer == 5) return;  // the older layout keeps neither pull nor occlusion nor bone colours
    EXPECT_EQ(marker("Reach")->FindProperty("IK Pull").Get<double>(), 0.5);
    EXPECT_EQ(marker("Optical")->GetOcclusion().Get<double>(), 0.75);
    FbxNode* b = back->FindNodeByName("Bone");
    FbxSkeleton* s = b ? FbxCast<FbxSkeleton>(b->GetNodeAttribute()) : nullptr;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetSkeletonType(), FbxSkeleton::eLimbNode);
    EXPECT_DOUBLE_EQ(s->GetLimbNodeColor().mBlue, 0.75);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MarkerLayouts, testing::ValuesIn(fbx_layouts_test::kLayouts),
                         fbx_layouts_test::LayoutName);

}  // namespace
