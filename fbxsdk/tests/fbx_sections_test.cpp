// The document sections of FBX files: the scene information of the header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

// What Blender's exporter writes about itself.
TEST(FbxSections, BlenderSceneInformationIsRead) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_cube.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxDocumentInfo* info = scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Original_ApplicationName.Get(), FbxString("Blender (stable FBX IO)"));
    EXPECT_EQ(info->Original_ApplicationVendor.Get(), FbxString("Blender Foundation"));
}

TEST(FbxSections, SceneInformationSurvivesEveryLayout) {
    const struct {
        const char* name;
        int writer;  // 7, 6 or 5
        int mode;    // 0 binary, 1 ASCII
    } cases[] = {{"seven_binary", 7, 0},
                 {"seven_ascii", 7, 1},
                 {"six_binary", 6, 0},
                 {"five_binary", 5, 0},
                 {"five_ascii", 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "documented");
        FbxNode* node = FbxNode::Create(scene, "Empty");
        node->SetNodeAttribute(FbxNull::Create(scene, "Empty"));
        scene->GetRootNode()->AddChild(node);
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        ASSERT_NE(info, nullptr);
        info->Title.Set(FbxString("Smoke test"));
        info->Author.Set(FbxString("A. Artist"));
        info->Keywords.Set(FbxString("smoke, fire"));
        info->Comment.Set(FbxString("made \"here\""));
        const std::string path = testing::TempDir() + "/info_" + c.name + ".fbx";
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer;
        const int mode = c.mode ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        if (c.writer == 7) writer.reset(new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
        if (c.writer == 6) writer.reset(new FbxWriterFbx6(*m.m, nullptr, mode, 0, status));
        if (c.writer == 5) writer.reset(new FbxWriterFbx5(*m.m, nullptr, 0, status, c.mode ? 0 : 1));
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxDocumentInfo* read = back->GetDocumentInfo();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Title.Get(), FbxString("Smoke test"));
        EXPECT_EQ(read->Author.Get(), FbxString("A. Artist"));
        EXPECT_EQ(read->Keywords.Get(), FbxString("smoke, fire"));
        EXPECT_EQ(read->Comment.Get(), FbxString("made \"here\""));
        EXPECT_EQ(read->Subject.Get(), FbxString(""));
    }
}

}  // namespace

namespace {

// Reads a copy of a fixture placed in a folder of its own, through the
// registry's reader with the given options.
FbxScene* ReadCopy(FbxManager* m, const char* fixture, const std::string& folder, FbxIOSettings* settings,
                   std::string& path) {
    std::filesystem::create_directories(folder);
    path = folder + "/" + fixture;
    std::filesystem::copy_file(Data(fixture), path, std::filesystem::copy_options::overwrite_existing);
    FbxStatus status;
    FbxReaderFbx7 reader(*m, nullptr, 0, status);
    reader.SetIOSettings(settings);
    FbxScene* scene = FbxScene::Create(m, "read");
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(scene)) {
        ADD_FAILURE() << status.GetErrorString();
        return nullptr;
    }
    return scene;
}

std::string FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Blender's exporter embedding a 4x4 PNG (102 bytes as Blender saved it):
// the clip keeps the bytes, they are written into "<file>.fbm" beside the
// file (or into the extract folder), and the texture shows that file.
TEST(FbxSections, EmbeddedTexturesAreExtractedBesideTheFile) {
    const std::string root = testing::TempDir() + "/embedded";
    const struct {
        const char* name;
        bool extract;
        bool folder;
    } cases[] = {{"beside", true, false}, {"in_folder", true, true}, {"off", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|ExtractEmbeddedData", c.extract);
        const std::string extract_folder = root + "/" + c.name + "/media";
        if (c.folder) settings.SetStringProp("Import|IncludeGrp|EmbedTexture|ExtractFolder", extract_folder.c_str());
        std::string path;
        FbxScene* scene = ReadCopy(m.m, "blender_texture_embedded.fbx", root + "/" + c.name, &settings, path);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* video = scene->GetSrcObject<FbxVideo>(0);
        EXPECT_STREQ(video->GetName(), "checker");
        ASSERT_EQ(video->GetContent().size(), 102u);
        EXPECT_EQ(std::string(video->GetContent().begin(), video->GetContent().begin() + 4), "\x89PNG");
        ASSERT_EQ(scene->GetSrcObjectCount<FbxFileTexture>(), 1);
        FbxFileTexture* texture = scene->GetSrcObject<FbxFileTexture>(0);
        EXPECT_EQ(texture->GetSrcObject<FbxVideo>(0), video);
        const std::string expected =
            (c.folder ? extract_folder : root + "/" + c.name) + "/blender_texture_embedded.fbm/checker.png";
        if (c.extract) {
            EXPECT_EQ(std::string(video->GetFileName()), expected);
            EXPECT_EQ(std::string(texture->GetFileName()), expected);
            EXPECT_STREQ(texture->GetRelativeFileName(), "blender_texture_embedded.fbm/checker.png");
            EXPECT_EQ(FileBytes(expected), std::string(video->GetContent().begin(), video->GetContent().end()));
        } else {
            EXPECT_FALSE(std::filesystem::exists(expected));
            EXPECT_NE(std::string(texture->GetFileName()), expected);
        }
    }
}

// Hostile names: an embedded file goes into the media folder only, under the
// last part of its name.
TEST(FbxSections, EmbeddedFileNamesCannotLeaveTheMediaFolder) {
    std::string bytes = FileBytes(Data("blender_texture_embedded.fbx"));
    const std::string from = "blender_texture_embedded.fbm/checker.png";
    // Same length, so the binary record sizes hold.
    const std::string to = "../../../../../../../../tmp/escape.png";
    ASSERT_EQ((from.size() - to.size()) % 2, 0u);
    std::string padded = to;
    while (padded.size() < from.size()) padded = "./" + padded;
    size_t at = 0;
    int replaced = 0;
    while ((at = bytes.find(from, at)) != std::string::npos) {
        bytes.replace(at, from.size(), padded);
        replaced++;
    }
    ASSERT_GT(replaced, 0);
    const std::string folder = testing::TempDir() + "/hostile/inner";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/hostile.fbx";
    std::ofstream(path, std::ios::binary) << bytes;
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxVideo* video = scene->GetSrcObject<FbxVideo>(0);
    ASSERT_NE(video, nullptr);
    const std::string file = video->GetFileName().Buffer();
    EXPECT_EQ(file, folder + "/hostile.fbm/escape.png");
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace

namespace {

// Media clips written and read back in every layout, their bytes embedded
// on request (FBX 6 embeds in binary files only).
TEST(FbxSections, VideosAndTheirEmbeddedBytesSurviveEveryLayout) {
    const struct {
        const char* name;
        bool six;
        int mode;
        bool ask;
        bool embed;
    } cases[] = {{"seven_binary", false, 0, true, true},
                 {"seven_ascii", false, 1, true, true},
                 {"six_binary", true, 0, true, true},
                 {"six_ascii", true, 1, true, false},
                 {"seven_not_embedded", false, 0, false, false}};
    const std::string image = testing::TempDir() + "/clip_source.png";
    const std::string pixels("\x89PNG\r\n\x1a\n fake image bytes \0 with a zero", 40);
    std::ofstream(image, std::ios::binary) << pixels;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "clips");
        FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "Paint");
        FbxFileTexture* texture = FbxFileTexture::Create(scene, "Wood");
        texture->SetFileName(image.c_str());
        texture->SetRelativeFileName("clip_source.png");
        material->Diffuse.ConnectSrcObject(texture);
        FbxNode* node = FbxNode::Create(scene, "Board");
        node->SetNodeAttribute(FbxNull::Create(scene, "Board"));
        node->ConnectSrcObject(material);
        scene->GetRootNode()->AddChild(node);
        FbxVideo* video = FbxVideo::Create(scene, "WoodClip");
        video->SetFileName(image.c_str());
        video->SetRelativeFileName("clip_source.png");
        video->SetUseMipMap(1);
        texture->ConnectSrcObject(video);
        const std::string folder = testing::TempDir() + "/clips_" + c.name;
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/clips.fbx";
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", c.ask);
        FbxStatus status;
        const int mode = c.mode ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        std::unique_ptr<FbxWriter> writer(
            c.six ? static_cast<FbxWriter*>(new FbxWriterFbx6(*m.m, nullptr, mode, 0, status))
                  : new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
        writer->SetIOSettings(&settings);
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        ASSERT_EQ(back->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* read = back->GetSrcObject<FbxVideo>(0);
        EXPECT_STREQ(read->GetName(), "WoodClip");
        EXPECT_EQ(read->GetUseMipMap(), 1);
        ASSERT_EQ(back->GetSrcObjectCount<FbxFileTexture>(), 1);
        EXPECT_EQ(back->GetSrcObject<FbxFileTexture>(0)->GetSrcObject<FbxVideo>(0), read);
        if (c.embed) {
            EXPECT_EQ(std::string(read->GetContent().begin(), read->GetContent().end()), pixels);
            const std::string extracted = folder + "/clips.fbm/clip_source.png";
            EXPECT_EQ(std::string(read->GetFileName()), extracted);
            EXPECT_EQ(FileBytes(extracted), pixels);
        } else {
            EXPECT_TRUE(read->GetContent().empty());
            EXPECT_EQ(std::string(read->GetFileName()), image);
            // The file is named relative to the written file's folder.
            EXPECT_STREQ(read->GetRelativeFileName(), "../clip_source.png");
        }
    }
}

// Embedding stops where a file cannot be found (the user is told, the
// record names the file; sounds too) and, without the caller's callback, from an
// image sequence on: a sequence names no one file.
TEST(FbxSections, VideosThatCannotBeEmbeddedNameTheirFileOnly) {
    const std::string folder = testing::TempDir() + "/clips_unembedded";
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/frame.png";
    std::ofstream(image, std::ios::binary) << "frame bytes";
    const std::string missing = folder + "/gone.png";
    std::filesystem::remove(missing);
    const struct {
        const char* name;
        bool sequence;
        std::vector<bool> embedded;  // missing, sequence-or-plain, after
    } cases[] = {{"plain", false, {false, true, true}}, {"sequence", true, {false, false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxUserNotification notes;
        m.m->SetUserNotification(&notes);
        FbxScene* scene = FbxScene::Create(m.m, "clips");
        const char* names[] = {"Missing", "Middle", "After"};
        for (int i = 0; i < 3; i++) {
            FbxVideo* video = FbxVideo::Create(scene, names[i]);
            video->SetFileName(i == 0 ? missing.c_str() : image.c_str());
            if (i == 1) video->ImageSequence.Set(c.sequence);
        }
        // A sound to embed is looked for the same way.
        const std::string silent = folder + "/gone.wav";
        FbxAudio::Create(scene, "Voice")->SetFileName(silent.c_str());
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        writer.SetIOSettings(&settings);
        const std::string path = folder + "/" + c.name + ".fbx";
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        m.m->SetUserNotification(nullptr);
        const FbxUserNotification::Entry* entry = notes.FindEntry(6);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->details.size(), 2u);
        EXPECT_STREQ(entry->details[0].Buffer(), missing.c_str());
        EXPECT_STREQ(entry->details[1].Buffer(), silent.c_str());
        const std::string text = fbx_file_test::FileText(path);
        for (int i = 0; i < 3; i++) {
            const size_t at = text.find(std::string("\"Video::") + names[i] + "\"");
            ASSERT_NE(at, std::string::npos) << names[i];
            const std::string record = text.substr(at, text.find("\n\t}", at) - at);
            EXPECT_NE(record.find("Filename: "), std::string::npos) << record;
            EXPECT_EQ(record.find("Content: ") != std::string::npos, c.embedded[(size_t)i]) << record;
        }
    }
}

// Bind poses hold global matrices and say nothing of them; the entries of
// other poses tell whether their matrix is local.
TEST(FbxSections, OnlyPosesOtherThanBindPosesTellLocalMatrices) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "poses");
    FbxNode* node = FbxNode::Create(scene, "Arm");
    scene->GetRootNode()->AddChild(node);
    FbxPose* bind = FbxPose::Create(scene, "Bind");
    bind->SetIsBindPose(true);
    bind->Add(node, FbxAMatrix(), true);
    FbxPose* rest = FbxPose::Create(scene, "Rest");
    rest->SetIsBindPose(false);
    rest->Add(scene->GetRootNode(), FbxAMatrix(), false);
    rest->Add(node, FbxAMatrix(), true);
    FbxStatus status;
    FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
    const std::string path = testing::TempDir() + "/poses.fbx";
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string text = fbx_file_test::FileText(path);
    auto record = [&](const char* name) {
        const size_t at = text.find(name);
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n\t}", at) - at);
    };
    const std::string bind_text = record("\"Pose::Bind\"");
    ASSERT_FALSE(bind_text.empty());
    EXPECT_EQ(bind_text.find("Local"), std::string::npos) << bind_text;
    const std::string rest_text = record("\"Pose::Rest\"");
    // The root node is named by 0.
    EXPECT_NE(rest_text.find("Node: 0\n"), std::string::npos) << rest_text;
    const size_t first = rest_text.find("Local: 0");
    EXPECT_NE(first, std::string::npos) << rest_text;
    EXPECT_GT(rest_text.find("Local: 1"), first) << rest_text;
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxPose* read = nullptr;
    for (int i = 0; i < back->GetPoseCount(); i++)
        if (std::string(back->GetPose(i)->GetName()) == "Rest") read = back->GetPose(i);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetCount(), 2);
}

}  // namespace

namespace {

// The take list names the current take (the first when it names none) and
// gives each take's stack its spans and comments.
TEST(FbxSections, TheTakeListChoosesTheCurrentTake) {
    const struct {
        const char* name;
        const char* current;
        const char* expected;
    } cases[] = {{"named", "Second", "Second"}, {"unknown", "Third", "First"}, {"empty", "", "First"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(
                                     "; FBX 7.4.0 project file\n"
                                     "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                                     "Objects:  {\n"
                                     "\tAnimationStack: 40, \"AnimStack::First\", \"\" {\n\t}\n"
                                     "\tAnimationStack: 41, \"AnimStack::Second\", \"\" {\n\t}\n"
                                     "}\n"
                                     "Takes:  {\n\tCurrent: \"") +
                                 c.current +
                                 "\"\n\tTake: \"First\" {\n\t}\n"
                                 "\tTake: \"Second\" {\n\t\tComments: \"the long one\"\n"
                                 "\t\tLocalTime: 0,92372316000\n\t\tReferenceTime: 0,138558474000\n\t}\n}\n";
        const std::string path = testing::TempDir() + "/takes.fbx";
        std::ofstream(path, std::ios::binary) << text;
        Manager m;
        FbxIOSettings settings;
        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        FbxScene* scene = FbxScene::Create(m.m, "takes");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene))
            << status.GetErrorString();
        EXPECT_EQ(settings.GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "-"), c.expected);
        ASSERT_NE(scene->GetCurrentAnimationStack(), nullptr);
        EXPECT_STREQ(scene->GetCurrentAnimationStack()->GetName(),
                     std::string(c.current) == "Second" ? "Second" : "First");
        FbxAnimStack* second = scene->GetSrcObject<FbxAnimStack>(1);
        ASSERT_STREQ(second->GetName(), "Second");
        EXPECT_DOUBLE_EQ(second->GetLocalTimeSpan().GetStop().GetSecondDouble(), 2.0);
        EXPECT_DOUBLE_EQ(second->ReferenceStop.Get().GetSecondDouble(), 3.0);
        EXPECT_EQ(second->Description.Get(), FbxString("the long one"));
    }
}

}  // namespace

namespace {

// Markers keep their look, size and colour in every layout.
TEST(FbxSections, MarkersSurviveEveryLayout) {
    const struct {
        const char* name;
        int writer;
        int mode;
    } cases[] = {{"seven", 7, 0}, {"seven_ascii", 7, 1}, {"six", 6, 0}, {"five", 5, 0}, {"five_ascii", 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "markers");
        FbxNode* node = FbxNode::Create(scene, "Heel");
        scene->GetRootNode()->AddChild(node);
        FbxMarker* marker = FbxMarker::Create(scene, "Heel");
        node->SetNodeAttribute(marker);
        marker->Look.Set(3);
        marker->Size.Set(42.0);
        FbxProperty color = marker->FindProperty("Color");
        ASSERT_TRUE(color.IsValid());
        color.Set(FbxDouble3(0.25, 0.5, 0.75));
        const std::string path = testing::TempDir() + "/marker_" + c.name + ".fbx";
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer;
        const int mode = c.mode ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        if (c.writer == 7) writer.reset(new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
        if (c.writer == 6) writer.reset(new FbxWriterFbx6(*m.m, nullptr, mode, 0, status));
        if (c.writer == 5) writer.reset(new FbxWriterFbx5(*m.m, nullptr, 0, status, c.mode ? 0 : 1));
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* heel = back->FindNodeByName("Heel");
        ASSERT_NE(heel, nullptr);
        FbxMarker* read = FbxCast<FbxMarker>(heel->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Look.Get(), 3);
        EXPECT_EQ(read->Size.Get(), 42.0);
        EXPECT_EQ(read->FindProperty("Color").Get<FbxDouble3>()[2], 0.75);
    }
}

}  // namespace
