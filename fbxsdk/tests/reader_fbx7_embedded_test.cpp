#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Data;
using fbx_file_test::FileText;
using fbx_file_test::Manager;

// Notes every embedded file it is told of and answers as it is set to.
struct Recording : FbxEmbeddedFileCallback {
    struct Call {
        std::string owner, name, bytes;
    };
    std::vector<Call> calls;
    EState answer = eHandled;
    EState OnEmbeddedFileRead(const FbxClassId& owner, const char* file_name, const void* data, size_t size) override {
        calls.push_back({owner.GetName(), file_name, std::string(static_cast<const char*>(data), size)});
        return answer;
    }
};

const char* const kFixture = "blender_texture_embedded.fbx";
const char* const kExtracted = "blender_texture_embedded.fbm/checker.png";

}  // namespace

// Through the importer, the embedded image of Blender's file (a 4x4 PNG of
// 102 bytes) goes to the callback with its name and bytes: taken, nothing
// is written and the clip and texture keep the names the file gives;
// asked to be written, it is extracted as without a callback; refused,
// nothing is written either.
TEST(EmbeddedFileCallback, ImporterHandsEmbeddedFilesToTheCallback) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool callback;
        FbxEmbeddedFileCallback::EState answer;
        bool written;
    };
    const Case cases[] = {
        {"none", false, FbxEmbeddedFileCallback::eHandled, true},
        {"taken", true, FbxEmbeddedFileCallback::eHandled, false},
        {"written", true, FbxEmbeddedFileCallback::eWriteFile, true},
        {"refused", true, FbxEmbeddedFileCallback::eFailure, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fs::path(testing::TempDir()) / "embedded_callback" / c.name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = (folder / kFixture).string();
        fs::copy_file(Data(kFixture), path);
        Manager m;
        Recording recording;
        recording.answer = c.answer;
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        if (c.callback) importer->SetEmbeddedFileCallback(&recording);
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        ASSERT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* video = scene->GetSrcObject<FbxVideo>(0);
        const std::string bytes(video->GetContent().begin(), video->GetContent().end());
        ASSERT_EQ(bytes.size(), 102u);
        if (c.callback) {
            ASSERT_EQ(recording.calls.size(), 1u);
            EXPECT_EQ(recording.calls[0].owner, "FbxVideo");
            EXPECT_EQ(fs::path(recording.calls[0].name).filename(), "checker.png");
            EXPECT_EQ(recording.calls[0].bytes, bytes);
        }
        const fs::path extracted = folder / kExtracted;
        FbxFileTexture* texture = scene->GetSrcObject<FbxFileTexture>(0);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(fs::exists(extracted), c.written);
        EXPECT_EQ(fs::exists(folder / "blender_texture_embedded.fbm"), c.written);
        EXPECT_EQ(std::string(video->GetFileName()) == extracted.string(), c.written);
        EXPECT_EQ(std::string(texture->GetFileName()) == extracted.string(), c.written);
        if (c.written) {
            EXPECT_EQ(FileText(extracted.string()), bytes);
        }
    }
}

// A file read from memory has no media folder to extract into; its
// embedded files still reach the callback, and the callback is heard
// once per read.
TEST(EmbeddedFileCallback, FilesReadFromMemoryReachTheCallback) {
    const std::string bytes = FileText(Data(kFixture));
    ASSERT_FALSE(bytes.empty());
    Manager m;
    Recording recording;
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    reader.SetEmbeddedFileCallback(&recording);
    for (int read = 0; read < 2; read++) {
        SCOPED_TRACE(read);
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()) && reader.GetReadOptions(true) &&
                    reader.Read(scene))
            << status.GetErrorString();
        reader.FileClose();
        ASSERT_EQ(recording.calls.size(), (size_t)read + 1);
        EXPECT_EQ(recording.calls.back().bytes.substr(0, 4), "\x89PNG");
    }
    // Without the callback the read takes no note of it.
    reader.SetEmbeddedFileCallback(nullptr);
    FbxScene* scene = FbxScene::Create(m.m, "s");
    ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size()) && reader.GetReadOptions(true) && reader.Read(scene));
    EXPECT_EQ(recording.calls.size(), 2u);
}

// An FBX 6 file is read by the reader the FBX 7 reader hands it to; the
// callback set before the open, or after it, reaches that reader's field
// layer all the same.
TEST(EmbeddedFileCallback, Fbx6FilesHandTheirEmbeddedFilesToTheCallback) {
    namespace fs = std::filesystem;
    Manager m;
    std::string error;
    FbxScene* source = fbx_file_test::ReadScene(m.m, Data(kFixture), &error);
    ASSERT_NE(source, nullptr) << error;
    const fs::path folder = fs::path(testing::TempDir()) / "embedded_callback_fbx6";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "embedded6.fbx").string();
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|EMBEDDED", true);
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eBINARY, 0, status);
    writer.SetIOSettings(&settings);
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(source) && writer.FileClose())
        << status.GetErrorString();
    const std::string bytes = FileText(path);
    for (bool before_open : {true, false}) {
        SCOPED_TRACE(before_open);
        Recording recording;
        fbx_file_test::ProbedFbxReader reader(m.m, status);
        if (before_open) reader.SetEmbeddedFileCallback(&recording);
        ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size())) << status.GetErrorString();
        if (!before_open) reader.SetEmbeddedFileCallback(&recording);
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(scene)) << status.GetErrorString();
        reader.FileClose();
        ASSERT_EQ(recording.calls.size(), 1u);
        EXPECT_EQ(recording.calls[0].owner, "FbxVideo");
        EXPECT_EQ(recording.calls[0].bytes.substr(0, 4), "\x89PNG");
    }
}

// An extraction folder that cannot be made (its place is a file) gives way
// to the ".fbm" folder beside the file; one that can be is used.
TEST(EmbeddedFileCallback, AnExtractionFolderThatCannotBeMadeGivesWayToTheOneBesideTheFile) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "embedded_fallback";
    fs::remove_all(folder);
    fs::create_directories(folder / "chosen");
    const std::string path = (folder / kFixture).string();
    fs::copy_file(Data(kFixture), path);
    std::FILE* blocker = std::fopen((folder / "blocker").string().c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    for (const auto& [requested, expected] : {std::pair{folder / "blocker" / "sub", folder / kExtracted},
                                              std::pair{folder / "chosen", folder / "chosen" / kExtracted}}) {
        SCOPED_TRACE(requested.string());
        fs::remove_all(folder / "blender_texture_embedded.fbm");
        Manager m;
        FbxIOSettings settings(*m.m->GetIOPluginRegistry());
        settings.SetStringProp("Import|IncludeGrp|EmbedTexture|ExtractFolder", requested.string().c_str());
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* scene = FbxScene::Create(m.m, "s");
        ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &settings) && importer->Import(scene))
            << importer->GetStatus().GetErrorString();
        importer->Destroy();
        EXPECT_TRUE(fs::exists(expected));
        ASSERT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 1);
        EXPECT_EQ(std::string(scene->GetSrcObject<FbxVideo>(0)->GetFileName()), expected.string());
    }
}

// When no extraction folder can be made (a file stands where the folder
// beside the FBX file would go), the read says so and stands; the clip
// keeps the names the file gives.
TEST(EmbeddedFileCallback, AnExtractionFolderThatCannotBeMadeIsSaid) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(testing::TempDir()) / "embedded_blocked";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / kFixture).string();
    fs::copy_file(Data(kFixture), path);
    const fs::path blocked = folder / "blender_texture_embedded.fbm";
    std::FILE* blocker = std::fopen(blocked.string().c_str(), "wb");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    Manager m;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    FbxScene* scene = FbxScene::Create(m.m, "s");
    ASSERT_TRUE(importer->Initialize(path.c_str()) && importer->Import(scene))
        << importer->GetStatus().GetErrorString();
    EXPECT_TRUE(fbx_file_test::Said(importer->GetStatus(), "Unable to create directory '" + blocked.string() + "'"))
        << importer->GetStatus().GetErrorString();
    importer->Destroy();
    EXPECT_TRUE(fs::is_regular_file(blocked));
    ASSERT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 1);
    EXPECT_EQ(std::string(scene->GetSrcObject<FbxVideo>(0)->GetFileName()).find(blocked.string() + "/"),
              std::string::npos);
}
