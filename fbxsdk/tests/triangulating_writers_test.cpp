// The writers that triangulate the scene they write (OBJ, DXF, Collada)
// leave it whole: the triangulated mesh stands in the scene in place of the
// old one, so that a later export of the same scene still has it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

bool WriteWith(FbxManager* manager, FbxScene* scene, const std::string& path, const char* extension) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    const int id = registry->FindWriterByExtension(extension);
    if (id < 0) return false;
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*manager, nullptr, id));
    return writer && writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
}

TEST(TriangulatingWriters, TheSceneKeepsItsTriangulatedMesh) {
    for (const char* extension : {"obj", "dxf", "dae"}) {
        SCOPED_TRACE(extension);
        FbxManager* manager = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(manager, "scene");
        FbxMesh* quad = FbxMesh::Create(scene, "quad");
        quad->InitControlPoints(4);
        const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; i++) quad->SetControlPointAt(FbxVector4(corners[i][0], corners[i][1], 0), i);
        quad->BeginPolygon();
        for (int i = 0; i < 4; i++) quad->AddPolygon(i);
        quad->EndPolygon();
        FbxNode* node = FbxNode::Create(scene, "Quad");
        node->SetNodeAttribute(quad);
        scene->GetRootNode()->AddChild(node);

        const std::string path = testing::TempDir() + "/quad." + extension;
        ASSERT_TRUE(WriteWith(manager, scene, path, extension));
        FbxMesh* written = FbxCast<FbxMesh>(node->GetNodeAttribute());
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(written->GetPolygonCount(), 2);
        EXPECT_EQ(written->GetScene(), scene);
        // The FBX writer, which writes the scene's objects, writes it.
        const std::string fbx = testing::TempDir() + "/quad_after_" + extension + ".fbx";
        ASSERT_TRUE(WriteWith(manager, scene, fbx, "fbx"));
        FbxScene* back = FbxScene::Create(manager, "back");
        FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
        int reader_id = -1;
        ASSERT_TRUE(registry->FindReaderIDByExtension(fbx.c_str(), reader_id));
        std::unique_ptr<FbxReader> reader(registry->CreateReader(*manager, nullptr, reader_id));
        ASSERT_TRUE(reader->FileOpen(fbx.c_str()) && reader->GetReadOptions(true) && reader->Read(back))
            << reader->GetStatus().GetErrorString();
        reader->FileClose();
        reader.reset();
        FbxNode* again = back->FindNodeByName("Quad");
        ASSERT_NE(again, nullptr);
        ASSERT_NE(FbxCast<FbxMesh>(again->GetNodeAttribute()), nullptr);
        EXPECT_EQ(FbxCast<FbxMesh>(again->GetNodeAttribute())->GetPolygonCount(), 2);
        EXPECT_EQ(FbxCast<FbxMesh>(again->GetNodeAttribute())->GetControlPointsCount(), 4);
        manager->Destroy();
    }
}

}  // namespace

// A file that cannot be made: the DXF and OBJ writers say so and write
// nothing.
TEST(TriangulatingWriters, FilesThatCannotBeMadeAreReported) {
    for (const char* extension : {"obj", "dxf"}) {
        SCOPED_TRACE(extension);
        FbxManager* manager = FbxManager::Create();
        FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
        std::unique_ptr<FbxWriter> writer(
            registry->CreateWriter(*manager, nullptr, registry->FindWriterByExtension(extension)));
        ASSERT_NE(writer, nullptr);
        const std::string path = std::string("/proc/no-such-folder/out.") + extension;
        EXPECT_FALSE(writer->FileCreate(path.c_str()));
        EXPECT_STREQ(writer->GetStatus().GetErrorString(), "File not opened");
        EXPECT_FALSE(writer->IsFileOpen());
        writer.reset();
        manager->Destroy();
    }
}
