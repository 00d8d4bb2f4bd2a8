// The document sections of FBX files: the scene information of the header.
#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    EXPECT_EQ(info->FindProperty("Original|ApplicationName").Get<FbxString>(), FbxString("Blender (stable FBX IO)"));
    EXPECT_EQ(info->FindProperty("Original|ApplicationVendor").Get<FbxString>(), FbxString("Blender Foundation"));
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
