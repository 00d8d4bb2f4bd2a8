// The scene information record of an FBX 6 objects section: its metadata
// and nested thumbnail, each with the property block the FBX 6 layout gives
// it, become the scene's document information.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx6.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/reader_fbx6_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Fbx61BoxFileHead;

namespace {

// A record of the sub-type whose block's "Type" is the block type given
// (the same when none is).
std::string SceneInfoRecord(const char* type, const char* size, const char* encoding,
                            const char* block_type = nullptr) {
    return std::string("\tSceneInfo: \"SceneInfo::GlobalInfo\", \"") + type + "\" {\n\t\tType: \"" +
           (block_type ? block_type : type) +
           "\"\n\t\tVersion: 100\n\t\tThumbnail:  {\n\t\t\tVersion: 100\n\t\t\tFormat: 0\n\t\t\tSize: " + size +
           "\n\t\t\tImageEncoding: " + encoding +
           "\n\t\t\tImageData: 1,2,300\n\t\t\tProperties60:  {\n"
           "\t\t\t\tProperty: \"Note\", \"KString\", \"U\", \"painted\"\n\t\t\t}\n\t\t}\n"
           "\t\tMetaData:  {\n\t\t\tVersion: 100\n\t\t\tTitle: \"Crate\"\n\t\t\tSubject: \"Props\"\n"
           "\t\t\tAuthor: \"Ana\"\n\t\t\tKeywords: \"box\"\n\t\t\tRevision: \"3\"\n\t\t\tComment: \"Lid\"\n\t\t}\n"
           "\t\tProperties60:  {\n\t\t\tProperty: \"Studio\", \"KString\", \"U\", \"North\"\n\t\t}\n\t}\n";
}

TEST(ReaderFbx6SceneInfo, TheRecordGivesTheSceneItsInformationAndThumbnail) {
    const struct {
        const char *name, *type, *size, *encoding;
        bool info, thumbnail;
    } cases[] = {
        {"user data in any case", "userdata", "64", "0", true, true},
        {"a size no image has drops the thumbnail", "UserData", "32", "0", true, false},
        {"an encoding other than raw bytes drops it", "UserData", "64", "1", true, false},
        {"another type gives no information", "Other", "64", "0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = Fbx61BoxFileHead();
        const std::string box = "\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
        // Among the objects, the kind is the record's sub-type, whatever its
        // block says.
        const char* block_type = std::string(c.type) == "Other" ? "UserData" : "Other";
        text.insert(text.find(box) + box.size(), SceneInfoRecord(c.type, c.size, c.encoding, block_type));
        fbx6_test::SixRead read(testing::TempDir() + "six_scene_info.fbx", text);
        ASSERT_TRUE(read.read) << read.status.GetErrorString();
        FbxDocumentInfo* info = read.scene->GetDocumentInfo();
        if (!c.info) {
            EXPECT_TRUE(info == nullptr || info->Title.Get() != "Crate");
            continue;
        }
        ASSERT_NE(info, nullptr);
        const FbxString texts[] = {info->Title.Get(),    info->Subject.Get(),  info->Author.Get(),
                                   info->Keywords.Get(), info->Revision.Get(), info->Comment.Get()};
        const char* const wanted[] = {"Crate", "Props", "Ana", "box", "3", "Lid"};
        for (int k = 0; k < 6; k++) EXPECT_STREQ(texts[k].Buffer(), wanted[k]);
        FbxProperty studio = info->FindProperty("Studio");
        ASSERT_TRUE(studio.IsValid());
        EXPECT_STREQ(studio.Get<FbxString>().Buffer(), "North");
        FbxThumbnail* thumbnail = info->GetSceneThumbnail();
        if (!c.thumbnail) {
            EXPECT_EQ(thumbnail, nullptr);
            continue;
        }
        ASSERT_NE(thumbnail, nullptr);
        // Values past the three given read as 0; each keeps its low byte.
        ASSERT_EQ(thumbnail->GetSizeInBytes(), 64 * 64 * 3);
        const unsigned char* image = thumbnail->GetThumbnailImage();
        EXPECT_EQ(image[0], 1);
        EXPECT_EQ(image[1], 2);
        EXPECT_EQ(image[2], 300 & 0xff);
        EXPECT_EQ(image[thumbnail->GetSizeInBytes() - 1], 0);
        FbxProperty note = thumbnail->FindProperty("Note");
        ASSERT_TRUE(note.IsValid());
        EXPECT_STREQ(note.Get<FbxString>().Buffer(), "painted");
    }
}

// The header's scene information is the reader's too: the scene gets it,
// its thumbnail and its properties.
TEST(ReaderFbx6SceneInfo, TheHeaderGivesTheSceneItsInformation) {
    std::string text = Fbx61BoxFileHead();
    const std::string version = "\tFBXVersion: 6100\n";
    text.insert(text.find(version) + version.size(), SceneInfoRecord("userdata", "64", "0"));
    fbx6_test::SixRead read(testing::TempDir() + "six_header_info.fbx", text);
    ASSERT_TRUE(read.read) << read.status.GetErrorString();
    FbxDocumentInfo* info = read.scene->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->Title.Get().Buffer(), "Crate");
    EXPECT_TRUE(info->FindProperty("Studio").IsValid());
    ASSERT_NE(info->GetSceneThumbnail(), nullptr);
    EXPECT_TRUE(info->GetSceneThumbnail()->FindProperty("Note").IsValid());
}

// The header's information is there once the file is open, before any
// read, with the properties of its record and thumbnail; the scene read
// then gets its own.
TEST(ReaderFbx6SceneInfo, TheHeadersInformationIsThereAtOpen) {
    std::string text = Fbx61BoxFileHead();
    const std::string version = "\tFBXVersion: 6100\n";
    text.insert(text.find(version) + version.size(), SceneInfoRecord("UserData", "64", "0"));
    fbx_file_test::Manager m;
    FbxStatus status;
    FbxReaderFbx6 reader(*m.m, nullptr, 0, status);
    const std::string path = testing::TempDir() + "six_header_info_at_open.fbx";
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_TRUE(reader.FileOpen(path.c_str())) << status.GetErrorString();
    FbxDocumentInfo* ahead = reader.GetSceneInfo();
    ASSERT_NE(ahead, nullptr);
    EXPECT_STREQ(ahead->Title.Get().Buffer(), "Crate");
    EXPECT_TRUE(ahead->FindProperty("Studio").IsValid());
    ASSERT_NE(ahead->GetSceneThumbnail(), nullptr);
    EXPECT_TRUE(ahead->GetSceneThumbnail()->FindProperty("Note").IsValid());
    EXPECT_EQ(reader.GetSceneInfo(), ahead);
    FbxScene* scene = FbxScene::Create(m.m, "");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_NE(scene->GetDocumentInfo(), ahead);
    EXPECT_STREQ(scene->GetDocumentInfo()->Title.Get().Buffer(), "Crate");
    EXPECT_TRUE(reader.FileClose());
    EXPECT_EQ(reader.GetSceneInfo(), nullptr);
}

}  // namespace
