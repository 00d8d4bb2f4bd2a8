// Audio clips and audio layers: properties, file names, the animatable
// volume and copies.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;
using scene_test::Scene;

TEST(MediaClip, AudioVolumeAndLayers) {
    Scene s;
    EXPECT_EQ(FbxMediaClip::Create(s.manager, "abstract"), nullptr);
    FbxAudio* a = FbxAudio::Create(s.scene, "Sound");
    EXPECT_TRUE(a->Is<FbxMediaClip>());
    EXPECT_STREQ(FbxAudio::ClassId.GetFbxFileTypeName(), "Audio");
    EXPECT_EQ(a->GetTypeFlags().GetStringAt(0), FbxString("Clip"));
    EXPECT_EQ(a->AccessMode.Get(), 0);
    EXPECT_STREQ(a->AccessMode.GetEnumValue(2), "DiskAsync");
    EXPECT_TRUE(a->GetOriginalFormat());
    EXPECT_FALSE(a->SetFileName(""));
    EXPECT_FALSE(a->SetFileName(nullptr));
    EXPECT_TRUE(a->SetFileName("pump.wav"));
    EXPECT_EQ(a->GetFileName(), FbxString("pump.wav"));
    ASSERT_TRUE(a->Volume().IsValid());
    EXPECT_TRUE(a->Volume().GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_EQ(a->Volume().Get<double>(), 0.0);
    a->BitRate.Set(128000);
    a->Volume().Set(0.5);
    a->SetOriginalFilename("take1.wav");
    a->Reset();
    EXPECT_EQ(a->BitRate.Get(), 0);
    EXPECT_EQ(a->Volume().Get<double>(), 0.0);
    EXPECT_STREQ(a->GetOriginalFilename(), "take1.wav");
    int anim_fx = 0;
    for (int i = 0; i < a->RootProperty.GetChildCount(); i++)
        anim_fx += a->RootProperty.GetChildAt(i).GetName() == FbxString("AnimFX");
    EXPECT_EQ(anim_fx, 1);
    EXPECT_EQ(a->AnimFX.GetChildCount(), 1);
    FbxAudio* second = FbxAudio::Create(s.scene, "Second");
    EXPECT_EQ(second->AnimFX.GetChildCount(), 1);

    FbxAudioLayer* layer = FbxAudioLayer::Create(s.scene, "Music");
    EXPECT_FALSE(layer->Mute.Get());
    EXPECT_FALSE(layer->Solo.Get());
    EXPECT_FALSE(layer->Lock.Get());
    EXPECT_EQ(layer->Volume.Get(), 0.0);
    EXPECT_EQ(layer->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_TRUE(layer->AddMember(a));
    EXPECT_TRUE(layer->IsMember(a));
}
