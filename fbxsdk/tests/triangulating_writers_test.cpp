// The writers that triangulate what they write (OBJ, DXF, Collada) do so in
// their own copy of the scene: the caller's scene keeps its meshes, so that
// a later export of the same scene still has them as they were.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "scene_dump_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteWith(FbxManager* manager, FbxScene* scene, const std::string& path, const char* extension) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    const int id = registry->FindWriterByExtension(extension);
    if (id < 0) return false;
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*manager, nullptr, id));
    return writer && writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
}

TEST(TriangulatingWriters, TheSceneKeepsItsOwnMesh) {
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
        // The file holds two triangles; the scene its own quad.
        const std::string text = FileText(path);
        const std::string triangles = extension == std::string("obj")   ? "\nf "
                                      : extension == std::string("dae") ? "<triangles count=\"2\""
                                                                        : "\n 70\n   128\n";
        int found = 0;
        for (size_t at = text.find(triangles); at != std::string::npos; at = text.find(triangles, at + 1)) found++;
        EXPECT_EQ(found, extension == std::string("dae") ? 1 : 2) << text;
        EXPECT_EQ(node->GetNodeAttribute(), quad);
        EXPECT_EQ(quad->GetPolygonCount(), 1);
        EXPECT_EQ(quad->GetScene(), scene);
        // The FBX writer, which writes the scene's objects, writes it whole.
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
        EXPECT_EQ(FbxCast<FbxMesh>(again->GetNodeAttribute())->GetPolygonCount(), 1);
        EXPECT_EQ(FbxCast<FbxMesh>(again->GetNodeAttribute())->GetControlPointsCount(), 4);
        manager->Destroy();
    }
}

// Whatever a writer prepares for its format (names, pivots, textures moved
// onto layers, surfaces and quads triangulated, deformed points, a stack for
// a scene without one) is prepared in its own copy: the scene compares
// equal field by field after each write, and writing it again gives the
// same file.
TEST(TriangulatingWriters, WritingLeavesTheSceneAsItWas) {
    for (const char* extension : {"obj", "dxf", "dae"}) {
        SCOPED_TRACE(extension);
        FbxManager* manager = FbxManager::Create();
        for (bool named : {true, false}) {
            FbxScene* scene = format_test::MakeRichScene(manager);
            if (!named) scene->SetName("");
            const std::string before = format_test::DescribeScene(scene, true);
            const int objects = manager->GetObjectCount();
            const std::string first = testing::TempDir() + "/untouched_1." + extension,
                              second = testing::TempDir() + "/untouched_2." + extension;
            ASSERT_TRUE(WriteWith(manager, scene, first, extension));
            EXPECT_EQ(format_test::FirstDifference(format_test::DescribeScene(scene, true), before), "");
            EXPECT_EQ(manager->GetObjectCount(), objects);

            ASSERT_TRUE(WriteWith(manager, scene, second, extension));
            EXPECT_EQ(format_test::FirstDifference(format_test::DescribeScene(scene, true), before), "");
            // The files differ only in the library's name and the times
            // they were made.
            auto comparable = [&](const std::string& path) {
                std::string text = FileText(path), out;
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);) {
                    if (line.find("<created>") != std::string::npos || line.find("<modified>") != std::string::npos)
                        continue;
                    if (line.rfind("mtllib ", 0) == 0) continue;
                    out += line + "\n";
                }
                return out;
            };
            EXPECT_EQ(format_test::FirstDifference(comparable(first), comparable(second)), "");
            EXPECT_GT(comparable(first).size(), 500u);
            scene->Destroy();
        }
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
