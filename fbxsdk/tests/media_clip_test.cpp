// Videos, audio clips and audio layers: properties, file names, what a
// video tells the textures, lights and binding tables it feeds, and their
// way through FBX files.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;
using scene_test::Scene;

TEST(MediaClip, VideoDefaultsAndFileNames) {
    Scene s;
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Is<FbxMediaClip>());
    EXPECT_EQ(FbxMediaClip::Create(s.manager, "abstract"), nullptr);
    EXPECT_STREQ(FbxVideo::ClassId.GetFbxFileTypeName(), "Video");
    EXPECT_STREQ(FbxVideo::ClassId.GetFbxFileSubTypeName(), "Clip");
    EXPECT_EQ(v->GetTypeFlags().GetStringAt(0), FbxString("Clip"));
    EXPECT_EQ(v->GetFileName(), FbxString());
    EXPECT_EQ(v->AccessMode.Get(), 0);
    EXPECT_STREQ(v->AccessMode.GetEnumValue(2), "DiskAsync");
    EXPECT_EQ(v->InterlaceMode.GetEnumCount(), 6);
    EXPECT_STREQ(v->InterlaceMode.GetEnumValue(5), "FullOdd");
    EXPECT_EQ(v->FrameRate.Get(), 0.0);
    EXPECT_EQ(v->PlaySpeed.Get(), 0.0);
    EXPECT_EQ(v->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_TRUE(v->GetOriginalFormat());
    EXPECT_EQ(v->GetUseMipMap(), 0);

    // A video answers true even for an empty name; an audio clip does not.
    EXPECT_TRUE(v->SetFileName("/media/water.mov"));
    EXPECT_TRUE(v->SetFileName(""));
    EXPECT_EQ(v->GetFileName(), FbxString("/media/water.mov"));
    FbxAudio* a = FbxAudio::Create(s.scene, "Sound");
    EXPECT_FALSE(a->SetFileName(""));
    EXPECT_FALSE(a->SetFileName(nullptr));
    EXPECT_TRUE(a->SetFileName("pump.wav"));
    EXPECT_EQ(a->GetFileName(), FbxString("pump.wav"));

    v->SetOriginalFormat(false);
    v->SetOriginalFilename("orig.mov");
    v->SetUseMipMap(1);
    FbxVideo* copy = FbxVideo::Create(s.scene, "Copy");
    copy->Copy(*v);
    EXPECT_FALSE(copy->GetOriginalFormat());
    EXPECT_STREQ(copy->GetOriginalFilename(), "orig.mov");
    EXPECT_EQ(copy->GetUseMipMap(), 1);
    EXPECT_EQ(copy->GetFileName(), FbxString("/media/water.mov"));
    v->Reset();
    EXPECT_TRUE(v->GetOriginalFormat());
    EXPECT_STREQ(v->GetOriginalFilename(), "");
    EXPECT_EQ(v->GetUseMipMap(), 0);
}

TEST(MediaClip, AVideoFeedsItsFileToWhatUsesIt) {
    Scene s;
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    v->SetFileName("/media/water.png");
    v->SetRelativeFileName("water.png");
    FbxFileTexture* texture = FbxFileTexture::Create(s.scene, "Tex");
    ASSERT_TRUE(v->ConnectDstObject(texture));
    EXPECT_STREQ(texture->GetFileName(), "/media/water.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "water.png");
    // Later names follow to the texture.
    v->SetFileName("/media/foam.png");
    v->SetRelativeFileName("foam.png");
    EXPECT_STREQ(texture->GetFileName(), "/media/foam.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "foam.png");

    FbxLight* light = FbxLight::Create(s.scene, "Gobo");
    ASSERT_TRUE(v->ConnectDstObject(light));
    EXPECT_EQ(light->FileName.Get(), FbxString("/media/foam.png"));

    FbxBindingTable* table = FbxBindingTable::Create(s.scene, "Table");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->DescAbsoluteURL.ConnectSrcObject(v));
    EXPECT_EQ(table->DescAbsoluteURL.Get(), FbxString("/media/foam.png"));
    EXPECT_EQ(table->DescRelativeURL.Get(), FbxString("foam.png"));
    // Another property of the table is not a URL to fill.
    FbxBindingTable* other = FbxBindingTable::Create(s.scene, "Other");
    other->DescTAG.ConnectSrcObject(v);
    EXPECT_EQ(other->DescAbsoluteURL.Get(), FbxString());
}

TEST(MediaClip, AudioVolumeAndLayers) {
    Scene s;
    FbxAudio* a = FbxAudio::Create(s.scene, "Sound");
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

TEST(MediaClip, VideosTravelThroughFbxFiles) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Scene out, in;
        FbxVideo* v = FbxVideo::Create(out.scene, "Water");
        v->SetFileName("/media/water.png");
        v->Width.Set(640);
        v->ImageSequence.Set(true);
        FbxFileTexture* texture = FbxFileTexture::Create(out.scene, "Tex");
        v->ConnectDstObject(texture);
        ASSERT_EQ(scene_test::RoundTrip(out.scene, in.scene, format, "video.fbx"), "");
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* read = in.scene->GetSrcObject<FbxVideo>(0);
        EXPECT_STREQ(read->GetName(), "Water");
        EXPECT_EQ(read->GetFileName(), FbxString("/media/water.png"));
        EXPECT_EQ(read->Width.Get(), 640);
        EXPECT_TRUE(read->GetImageSequence());
        ASSERT_EQ(read->GetDstObjectCount<FbxFileTexture>(), 1);
        EXPECT_STREQ(read->GetDstObject<FbxFileTexture>(0)->GetFileName(), "/media/water.png");
    }
}
