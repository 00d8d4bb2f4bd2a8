// The stereo camera, the camera switcher, the cached effect and the generic
// node: attribute kinds, properties, links and copies, and the way of the
// stereo camera, the switcher and the generic node through FBX files.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;
using scene_test::Scene;

TEST(CameraStereo, PropertiesAndRigLinks) {
    Scene s;
    FbxCameraStereo* rig = FbxCameraStereo::Create(s.scene, "Rig");
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->GetAttributeType(), FbxNodeAttribute::eCameraStereo);
    EXPECT_TRUE(rig->Is<FbxCamera>());
    EXPECT_STREQ(rig->GetTypeName(), "CameraStereo");
    EXPECT_EQ(rig->GetTypeFlags().GetStringAt(0), FbxString("CameraStereo"));
    ASSERT_EQ(rig->Stereo.GetEnumCount(), 4);
    EXPECT_STREQ(rig->Stereo.GetEnumValue(2), "Off-axis");
    EXPECT_EQ(rig->Stereo.Get(), 0);
    EXPECT_TRUE(rig->InteraxialSeparation.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_FALSE(rig->PrecompFileName.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(rig->FindProperty("FieldOfView").IsValid());  // a camera still

    FbxCamera* left = FbxCamera::Create(s.scene, "L");
    EXPECT_EQ(rig->GetLeftCamera(), nullptr);
    EXPECT_TRUE(rig->SetLeftCamera(left));
    EXPECT_EQ(rig->GetLeftCamera(), left);
    EXPECT_EQ(rig->GetRightCamera(), nullptr);
    rig->RightCamera.ConnectSrcObject(FbxNode::Create(s.scene, "not a camera"));
    EXPECT_EQ(rig->GetRightCamera(), nullptr);

    rig->Stereo.Set(FbxCameraStereo::eParallel);
    rig->ZeroParallax.Set(12.5);
    rig->ResetStereo();
    EXPECT_EQ(rig->Stereo.Get(), 0);
    EXPECT_EQ(rig->ZeroParallax.Get(), 0.0);
}

TEST(CameraSwitcher, IndexNamesAndCopies) {
    Scene s;
    FbxCameraSwitcher* a = FbxCameraSwitcher::Create(s.scene, "A");
    EXPECT_EQ(a->GetAttributeType(), FbxNodeAttribute::eCameraSwitcher);
    EXPECT_EQ(a->GetDefaultCameraIndex(), 1);
    EXPECT_TRUE(a->CameraIndex.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(a->SetDefaultCameraIndex(3));
    EXPECT_EQ(a->GetDefaultCameraIndex(), 3);
    EXPECT_EQ(a->GetCameraNameCount(), 0);
    EXPECT_EQ(a->AddCameraName("Producer Perspective"), 0);
    EXPECT_EQ(a->AddCameraName("Shot 2"), 1);
    EXPECT_EQ(a->GetCameraName(2), nullptr);
    FbxCameraSwitcher* b = FbxCameraSwitcher::Create(s.scene, "B");
    b->AddCameraName("old");
    b->Copy(*a);
    ASSERT_EQ(b->GetCameraNameCount(), 2);
    EXPECT_STREQ(b->GetCameraName(1), "Shot 2");
    EXPECT_EQ(b->GetDefaultCameraIndex(), 3);
    a->ClearCameraNames();
    EXPECT_EQ(a->GetCameraNameCount(), 0);
    EXPECT_EQ(b->GetCameraNameCount(), 2);
}

TEST(CachedEffect, CacheLinkAndCategory) {
    Scene s;
    FbxCachedEffect* e = FbxCachedEffect::Create(s.scene, "Smoke");
    EXPECT_EQ(e->GetAttributeType(), FbxNodeAttribute::eCachedEffect);
    EXPECT_EQ(e->GetCategory(), FbxCachedEffect::eGeneric);
    EXPECT_STREQ(e->GetTypeName(), "CachedEffect");
    EXPECT_EQ(e->GetTypeFlags().GetStringAt(0), FbxString("Cached_Effect"));
    EXPECT_EQ(e->GetCache(), nullptr);
    FbxCache* first = FbxCache::Create(s.scene, "c1");
    FbxCache* second = FbxCache::Create(s.scene, "c2");
    EXPECT_TRUE(e->SetCache(first, FbxCachedEffect::eFluids));
    EXPECT_EQ(e->GetCache(), first);
    EXPECT_EQ(e->GetCategory(), FbxCachedEffect::eFluids);
    EXPECT_TRUE(e->SetCache(second, FbxCachedEffect::eHair));
    EXPECT_EQ(e->GetCache(), second);
    EXPECT_EQ(e->GetSrcObjectCount<FbxCache>(), 1);
    // No cache: the category alone.
    EXPECT_TRUE(e->SetCache(nullptr, FbxCachedEffect::eParticles));
    EXPECT_EQ(e->GetCache(), second);
    FbxCachedEffect* copy = FbxCachedEffect::Create(s.scene, "Copy");
    copy->Copy(*e);
    EXPECT_EQ(copy->GetCache(), second);
    EXPECT_EQ(copy->GetCategory(), FbxCachedEffect::eParticles);
    e->SetObjectFlags(FbxObject::eSavable, false);
    EXPECT_STREQ(e->GetTypeName(), "Null");
}

TEST(CameraStereo, RigSwitcherAndGenericNodesTravelThroughFbxFiles) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Scene out, in;
        FbxNode* rig_node = FbxNode::Create(out.scene, "RigNode");
        out.scene->GetRootNode()->AddChild(rig_node);
        FbxCameraStereo* rig = FbxCameraStereo::Create(out.scene, "Rig");
        rig->Stereo.Set(FbxCameraStereo::eOffAxis);
        rig->InteraxialSeparation.Set(6.5);
        rig_node->SetNodeAttribute(rig);
        FbxNode* switch_node = FbxNode::Create(out.scene, "Switch");
        out.scene->GetRootNode()->AddChild(switch_node);
        FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(out.scene, "Switcher");
        switcher->SetDefaultCameraIndex(2);
        switch_node->SetNodeAttribute(switcher);
        FbxGenericNode* generic = FbxGenericNode::Create(out.scene, "Notes");
        FbxProperty::Create(generic, FbxStringDT(), "Text").Set(FbxString("keep"));
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "stereo.fbx"), "");

        FbxNode* read_rig = in.scene->FindNodeByName("RigNode");
        ASSERT_NE(read_rig, nullptr);
        auto* read = FbxCast<FbxCameraStereo>(read_rig->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Stereo.Get(), FbxCameraStereo::eOffAxis);
        EXPECT_DOUBLE_EQ(read->InteraxialSeparation.Get(), 6.5);
        FbxNode* read_switch = in.scene->FindNodeByName("Switch");
        ASSERT_NE(read_switch, nullptr);
        auto* read_switcher = FbxCast<FbxCameraSwitcher>(read_switch->GetNodeAttribute());
        ASSERT_NE(read_switcher, nullptr);
        EXPECT_EQ(read_switcher->GetDefaultCameraIndex(), 2);
        // The file's switcher is the scene's camera switcher.
        EXPECT_EQ(in.scene->GetGlobalCameraSettings().GetCameraSwitcher(), read_switcher);
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxGenericNode>(), 1);
        FbxGenericNode* notes = in.scene->GetSrcObject<FbxGenericNode>(0);
        EXPECT_STREQ(notes->GetName(), "Notes");
        EXPECT_EQ(notes->FindProperty("Text").Get<FbxString>(), FbxString("keep"));
    }
}
