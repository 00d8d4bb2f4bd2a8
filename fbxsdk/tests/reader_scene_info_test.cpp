// The scene information a reader gives before the scene is read: what the
// header of an FBX 6 or 7 file says, none for FBX 5 files or files whose
// header has none.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Data;

TEST(ReaderSceneInfo, TheHeaderIsReadAheadOfTheScene) {
    const struct {
        const char* name;
        int writer;  // 7, 6 or 5
        int mode;    // 0 binary, 1 ASCII
        bool has_info;
    } cases[] = {{"seven_binary", 7, 0, true},
                 {"seven_ascii", 7, 1, true},
                 {"six_binary", 6, 0, true},
                 {"six_ascii_no_summary", 6, 1, false},
                 {"five_ascii", 5, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FbxManager, void (*)(FbxManager*)> owner(FbxManager::Create(),
                                                                 [](FbxManager* m) { m->Destroy(); });
        FbxManager* m = owner.get();
        FbxScene* scene = FbxScene::Create(m, "documented");
        FbxDocumentInfo* info = FbxDocumentInfo::Create(m, "");
        info->Title.Set(FbxString("Smoke test"));
        info->Author.Set(FbxString("A. Artist"));
        scene->SetDocumentInfo(info);
        const std::string path = testing::TempDir() + "/scene_info_" + c.name + ".fbx";
        FbxStatus status;
        std::unique_ptr<FbxWriter> writer;
        const int mode = c.mode ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        if (c.writer == 7) writer.reset(new FbxWriterFbx7(*m, nullptr, mode, 0, status));
        if (c.writer == 6) writer.reset(new FbxWriterFbx6(*m, nullptr, mode, 0, status));
        if (c.writer == 5) writer.reset(new FbxWriterFbx5(*m, nullptr, 0, status, c.mode ? 0 : 1));
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();

        FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
        FbxRegisterFbx7Reader(*registry);
        int id = -1;
        ASSERT_TRUE(registry->FindReaderIDByExtension(path.c_str(), id));
        // The reader an importer of the file gets (its generation's).
        FbxImporter* importer = FbxImporter::Create(m, "");
        const FbxImporter::ScopedFileName file(importer, path.c_str());
        std::unique_ptr<FbxReader> reader(registry->CreateReader(*m, importer, id));
        ASSERT_NE(reader, nullptr) << importer->GetStatus().GetErrorString();
        EXPECT_EQ(reader->GetSceneInfo(), nullptr);  // no file yet
        ASSERT_TRUE(reader->FileOpen(path.c_str()));
        FbxDocumentInfo* ahead = reader->GetSceneInfo();
        if (!c.has_info) {
            EXPECT_EQ(ahead, nullptr);
            continue;
        }
        ASSERT_NE(ahead, nullptr);
        EXPECT_EQ(ahead->Title.Get(), FbxString("Smoke test"));
        EXPECT_EQ(ahead->Author.Get(), FbxString("A. Artist"));
        EXPECT_EQ(reader->GetSceneInfo(), ahead);
        // The scene read after it is whole, with the same information.
        ASSERT_TRUE(reader->GetReadOptions(true));
        FbxScene* back = FbxScene::Create(m, "in");
        ASSERT_TRUE(reader->Read(back)) << reader->GetStatus().GetErrorString();
        ASSERT_NE(back->GetDocumentInfo(), nullptr);
        EXPECT_NE(back->GetDocumentInfo(), ahead);
        EXPECT_EQ(back->GetDocumentInfo()->Title.Get(), FbxString("Smoke test"));
        EXPECT_EQ(ahead->Title.Get(), FbxString("Smoke test"));
    }
}

TEST(ReaderSceneInfo, AnIndependentFileGivesItsCreator) {
    std::unique_ptr<FbxManager, void (*)(FbxManager*)> owner(FbxManager::Create(), [](FbxManager* m) { m->Destroy(); });
    FbxManager* m = owner.get();
    FbxIOPluginRegistry* registry = m->GetIOPluginRegistry();
    FbxRegisterFbx7Reader(*registry);
    const std::string path = Data("blender_cube.fbx");
    int id = -1;
    ASSERT_TRUE(registry->FindReaderIDByExtension(path.c_str(), id));
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*m, nullptr, id));
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    FbxDocumentInfo* info = reader->GetSceneInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Original_ApplicationName.Get(), FbxString("Blender (stable FBX IO)"));
}
