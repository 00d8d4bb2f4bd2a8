// Audio clips and audio layers: properties, file names, the animatable
// volume and copies.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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
    EXPECT_TRUE(layer->Add(a));
    EXPECT_TRUE(layer->Contains(a));
}

TEST(MediaClip, NewVideoIsAClipWithItsImageProperties) {
    Scene s;
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    EXPECT_TRUE(v->Is<FbxMediaClip>());
    EXPECT_STREQ(FbxVideo::ClassId.GetFbxFileTypeName(), "Video");
    EXPECT_STREQ(FbxVideo::ClassId.GetFbxFileSubTypeName(), "Clip");
    EXPECT_EQ(v->GetFileName(), FbxString(""));
    EXPECT_EQ(v->GetRelativeFileName(), FbxString(""));
    EXPECT_EQ(v->AccessMode.Get(), 0);
    EXPECT_EQ(v->PlaySpeed.Get(), 0.0);
    EXPECT_EQ(v->FrameRate.Get(), 0.0);
    EXPECT_EQ(v->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_TRUE(v->GetOriginalFormat());
    EXPECT_EQ(v->GetUseMipMap(), 0);
    EXPECT_FALSE(v->GetImageSequence());
    EXPECT_EQ(v->InterlaceMode.Get(), FbxVideo::eNone);
    const char* const modes[] = {"None", "Fields", "HalfEven", "HalfOdd", "FullEven", "FullOdd"};
    for (int i = 0; i < 6; i++) EXPECT_STREQ(v->InterlaceMode.GetEnumValue(i), modes[i]) << i;
    for (const char* name : {"ImageSequenceOffset", "LastFrame", "Width", "Height", "StartFrame", "StopFrame"}) {
        FbxProperty p = v->FindProperty(name);
        ASSERT_TRUE(p.IsValid()) << name;
        EXPECT_EQ(p.GetPropertyDataType().GetType(), eFbxInt) << name;
    }
    // The base refuses an empty name; a video answers true and keeps its path.
    ASSERT_TRUE(v->SetFileName("/media/a.mov"));
    EXPECT_TRUE(v->SetFileName(""));
    EXPECT_TRUE(v->SetFileName(nullptr));
    EXPECT_EQ(v->GetFileName(), FbxString("/media/a.mov"));
    EXPECT_TRUE(v->SetRelativeFileName(""));

    v->SetUseMipMap(1);
    v->SetOriginalFormat(false);
    v->SetOriginalFilename("orig.mov");
    FbxVideo* copy = FbxVideo::Create(s.scene, "Copy");
    copy->Copy(*v);
    EXPECT_EQ(copy->GetUseMipMap(), 1);
    EXPECT_FALSE(copy->GetOriginalFormat());
    EXPECT_STREQ(copy->GetOriginalFilename(), "orig.mov");
    EXPECT_EQ(copy->GetFileName(), FbxString("/media/a.mov"));
    copy->Reset();
    EXPECT_EQ(copy->GetUseMipMap(), 0);
    EXPECT_TRUE(copy->GetOriginalFormat());
    EXPECT_STREQ(copy->GetOriginalFilename(), "");
    EXPECT_EQ(copy->GetFileName(), FbxString("/media/a.mov"));
}

// Running the set-up again without forcing keeps the values and lists each
// value name once, and gives back names a list lost.
TEST(MediaClip, SetUpAgainAppendsTheValueNamesOnce) {
    Scene s;
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    v->AccessMode.Set(FbxMediaClip::eMemory);
    v->InterlaceMode.ClearEnumList();
    v->ConstructProperties(false);
    EXPECT_EQ(v->AccessMode.Get(), FbxMediaClip::eMemory);
    EXPECT_EQ(v->AccessMode.GetEnumCount(), 3);
    EXPECT_EQ(v->InterlaceMode.GetEnumCount(), 6);
    EXPECT_STREQ(v->InterlaceMode.GetEnumValue(5), "FullOdd");
}

TEST(MediaClip, VideoKeepsItsUsersOnItsFile) {
    Scene s;
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    v->SetFileName("/media/wall.png");
    v->SetRelativeFileName("wall.png");

    // Connected to a file texture, a light and a binding table's URL.
    FbxFileTexture* texture = FbxFileTexture::Create(s.scene, "Wall");
    ASSERT_TRUE(texture->ConnectSrcObject(v));
    EXPECT_STREQ(texture->GetFileName(), "/media/wall.png");
    EXPECT_STREQ(texture->GetRelativeFileName(), "wall.png");
    EXPECT_STREQ(texture->GetMediaName(), "Clip");
    FbxLight* light = FbxLight::Create(s.scene, "Gobo");
    ASSERT_TRUE(light->ConnectSrcObject(v));
    EXPECT_EQ(light->FileName.Get(), FbxString("/media/wall.png"));
    FbxBindingTable* table = FbxBindingTable::Create(s.scene, "Table");
    ASSERT_TRUE(table->DescAbsoluteURL.ConnectSrcObject(v));
    EXPECT_EQ(table->DescAbsoluteURL.Get(), FbxString("/media/wall.png"));
    EXPECT_EQ(table->DescRelativeURL.Get(), FbxString("wall.png"));
    // A connection to another property of the table leaves it alone.
    FbxBindingTable* other = FbxBindingTable::Create(s.scene, "Other");
    ASSERT_TRUE(other->DescTAG.ConnectSrcObject(v));
    EXPECT_EQ(other->DescAbsoluteURL.Get(), FbxString(""));

    // Renaming the clip renames the texture that shows it.
    EXPECT_TRUE(v->SetFileName("/media/brick.png"));
    EXPECT_STREQ(texture->GetFileName(), "/media/brick.png");
    EXPECT_TRUE(v->SetRelativeFileName("tex/brick.png"));
    EXPECT_STREQ(texture->GetRelativeFileName(), "tex/brick.png");

    // And the other way: a texture's new name reaches the clip it shows; an
    // empty or missing name changes neither.
    EXPECT_TRUE(texture->SetFileName("/media/stone.png"));
    EXPECT_EQ(v->GetFileName(), FbxString("/media/stone.png"));
    EXPECT_TRUE(texture->SetRelativeFileName("tex/stone.png"));
    EXPECT_EQ(v->GetRelativeFileName(), FbxString("tex/stone.png"));
    EXPECT_FALSE(texture->SetFileName(""));
    EXPECT_FALSE(texture->SetRelativeFileName(nullptr));
    EXPECT_EQ(v->GetFileName(), FbxString("/media/stone.png"));
    EXPECT_EQ(v->GetRelativeFileName(), FbxString("tex/stone.png"));
    EXPECT_STREQ(texture->GetFileName(), "/media/stone.png");
}

namespace {
// A file with one video clip written by the ASCII FBX 7 writer, with lines
// added to the clip's record.
std::string ClipFile(Scene& s, const char* name, const std::string& extra) {
    FbxVideo* v = FbxVideo::Create(s.scene, "Clip");
    v->SetFileName("/media/a.mov");
    const std::string path = scene_test::TempPath(name);
    FbxStatus status;
    FbxWriterFbx7 writer(*s.manager, nullptr, FbxWriterFbx7::eASCII, 0, status);
    EXPECT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(s.scene) && writer.FileClose());
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("UseMipMap:");
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.insert(at, extra);
    std::ofstream(path) << text;
    return path;
}
}  // namespace

// An FBX 7 clip is its own original, of the file it names: the fields
// older layouts keep for it are not read from its block.
TEST(MediaClip, Fbx7ClipsAreTheirOwnOriginals) {
    const struct {
        const char* name;
        const char* extra;
        bool original_format;
        const char* original_filename;
    } cases[] = {
        {"clip_v101.fbx", "Version: 101\n\t\tOriginalFormat: 0\n\t\tOriginalFilename: \"take1.avi\"\n\t\t", true,
         "/media/a.mov"},
        {"clip_v100.fbx", "Version: 100\n\t\tOriginalFormat: 0\n\t\tOriginalFilename: \"take1.avi\"\n\t\t", true,
         "/media/a.mov"},
        {"clip_plain.fbx", "", true, "/media/a.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene out;
        const std::string path = ClipFile(out, c.name, c.extra);
        Scene in;
        FbxImporter* importer = FbxImporter::Create(in.manager, "");
        ASSERT_TRUE(importer->Initialize(path.c_str()));
        ASSERT_TRUE(importer->Import(in.scene)) << importer->GetStatus().GetErrorString();
        ASSERT_EQ(in.scene->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* v = in.scene->GetSrcObject<FbxVideo>(0);
        EXPECT_EQ(v->GetOriginalFormat(), c.original_format);
        EXPECT_STREQ(v->GetOriginalFilename(), c.original_filename);
    }
}
