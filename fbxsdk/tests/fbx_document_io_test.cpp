// Selection sets and their nodes, scene thumbnails and the check of file
// trailers, through the FBX writers and readers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx5.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

struct Layout {
    const char* name;
    int writer;  // 7, 6 or 5
    int mode;    // 0 binary, 1 ASCII, 2 protected
};

const Layout kLayouts[] = {{"seven_binary", 7, 0}, {"seven_ascii", 7, 1}, {"six_binary", 6, 0}, {"six_ascii", 6, 1}};

std::string Write(FbxManager* m, FbxDocument* document, const Layout& layout, const char* stem,
                  FbxIOSettings* settings = nullptr) {
    const std::string path = testing::TempDir() + "/" + stem + "_" + layout.name + ".fbx";
    FbxStatus status;
    std::unique_ptr<FbxWriter> writer;
    const int mode = layout.mode == 2 ? FbxWriterFbx7::eENCRYPTED
                     : layout.mode    ? FbxWriterFbx7::eASCII
                                      : FbxWriterFbx7::eBINARY;
    if (layout.writer == 7) writer.reset(new FbxWriterFbx7(*m, nullptr, mode, 0, status));
    if (layout.writer == 6) writer.reset(new FbxWriterFbx6(*m, nullptr, mode, 0, status));
    if (layout.writer == 5) writer.reset(new FbxWriterFbx5(*m, nullptr, 0, status, layout.mode ? 0 : 1));
    writer->SetIOSettings(settings);
    EXPECT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(document) && writer->FileClose())
        << status.GetErrorString();
    return path;
}

FbxNode* AddMesh(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i & 1, i >> 1, 0, 1), i);
    mesh->BeginPolygon();
    for (int i : {0, 1, 3, 2}) mesh->AddPolygon(i);
    mesh->EndPolygon();
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    return node;
}

template <class T> T* FindNamed(FbxScene* scene, const char* name) {
    for (int i = 0; i < scene->GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId)); i++) {
        T* o = static_cast<T*>(scene->GetSrcObject(FbxCriteria::ObjectType(T::ClassId), i));
        if (std::string(o->GetName()) == name) return o;
    }
    return nullptr;
}

std::vector<int> Values(const FbxArray<int>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.GetCount(); i++) v.push_back(a[i]);
    return v;
}

// A set holding a partial selection of one mesh (repeated indices kept, no
// edges) and two objects selected whole comes back with the same members,
// the same picked node and the same index lists.
TEST(FbxDocumentIo, SelectionSetsKeepTheirMembersAndIndices) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "selected");
        FbxNode* plane = AddMesh(scene, "Plane");
        FbxNode* other = AddMesh(scene, "Other");
        FbxNode* third = AddMesh(scene, "Third");
        FbxSelectionNode* picked = FbxSelectionNode::Create(scene, "Picked");
        picked->SetSelectionObject(plane);
        picked->mIsTheNodeInSet = true;
        for (int i : {4, 7, 7}) picked->mVertexIndexArray.Add(i);
        picked->mPolygonIndexArray.Add(0);
        FbxSelectionSet* set = FbxSelectionSet::Create(scene, "Favourites");
        set->SelectionSetAnnotation.Set(FbxString("for the smoke"));
        set->ConnectSrcObject(picked);
        set->ConnectSrcObject(other);
        set->ConnectSrcObject(third);

        const std::string path = Write(m.m, scene, layout, "selection");
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxSelectionSet* read_set = FindNamed<FbxSelectionSet>(back, "Favourites");
        ASSERT_NE(read_set, nullptr);
        EXPECT_EQ(read_set->SelectionSetAnnotation.Get(), FbxString("for the smoke"));
        FbxArray<FbxSelectionNode*> nodes;
        FbxArray<FbxObject*> objects;
        read_set->GetSelectionNodesAndDirectObjects(nodes, objects);
        ASSERT_EQ(nodes.GetCount(), 1);
        ASSERT_EQ(objects.GetCount(), 2);
        EXPECT_STREQ(objects[0]->GetName(), "Other");
        EXPECT_STREQ(objects[1]->GetName(), "Third");
        FbxSelectionNode* read_node = nodes[0];
        EXPECT_STREQ(read_node->GetName(), "Picked");
        ASSERT_NE(read_node->GetSelectionObject(), nullptr);
        EXPECT_STREQ(read_node->GetSelectionObject()->GetName(), "Plane");
        EXPECT_TRUE(read_node->GetSelectionObject()->Is<FbxNode>());
        EXPECT_TRUE(read_node->mIsTheNodeInSet);
        EXPECT_EQ(Values(read_node->mVertexIndexArray), (std::vector<int>{4, 7, 7}));
        EXPECT_TRUE(Values(read_node->mEdgeIndexArray).empty());
        EXPECT_EQ(Values(read_node->mPolygonIndexArray), (std::vector<int>{0}));
    }
}

// A 128 x 128 RGB and a 64 x 64 RGBA scene thumbnail come back with every
// byte, beside the scene information's texts, in every layout.
TEST(FbxDocumentIo, SceneThumbnailsKeepEveryByte) {
    const struct {
        const char* name;
        int writer;  // 7, 6 or 5
        int mode;    // 0 binary, 1 ASCII
        FbxThumbnail::EDataFormat format;
        FbxThumbnail::EImageSize size;
        int bytes;
    } cases[] = {{"seven_binary", 7, 0, FbxThumbnail::eRGB_24, FbxThumbnail::e128x128, 49152},
                 {"seven_ascii", 7, 1, FbxThumbnail::eRGBA_32, FbxThumbnail::e64x64, 16384},
                 {"six_binary", 6, 0, FbxThumbnail::eRGB_24, FbxThumbnail::e128x128, 49152},
                 {"six_ascii", 6, 1, FbxThumbnail::eRGBA_32, FbxThumbnail::e64x64, 16384},
                 {"five_binary", 5, 0, FbxThumbnail::eRGBA_32, FbxThumbnail::e64x64, 16384},
                 {"five_ascii", 5, 1, FbxThumbnail::eRGB_24, FbxThumbnail::e64x64, 12288}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "pictured");
        AddMesh(scene, "Plane");
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        ASSERT_NE(info, nullptr);
        info->Title.Set(FbxString("Smoke"));
        info->Comment.Set(FbxString("with a picture"));
        FbxThumbnail* thumbnail = FbxThumbnail::Create(scene, "");
        thumbnail->SetDataFormat(c.format);
        thumbnail->SetSize(c.size);
        ASSERT_EQ(thumbnail->GetSizeInBytes(), c.bytes);
        std::vector<unsigned char> pixels((size_t)c.bytes);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (unsigned char)((i * 7 + i / 256) & 0xFF);
        thumbnail->SetThumbnailImage(pixels.data());
        info->SetSceneThumbnail(thumbnail);
        // Takes carry the scene thumbnail too.
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Puff");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
        stack->ConnectSrcObject(layer);

        const std::string path = Write(m.m, scene, Layout{c.name, c.writer, c.mode}, "thumbnail");
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxDocumentInfo* read = back->GetDocumentInfo();
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Title.Get(), FbxString("Smoke"));
        EXPECT_EQ(read->Comment.Get(), FbxString("with a picture"));
        FbxThumbnail* read_thumbnail = read->GetSceneThumbnail();
        ASSERT_NE(read_thumbnail, nullptr);
        EXPECT_EQ(read_thumbnail->GetDataFormat(), c.format);
        EXPECT_EQ(read_thumbnail->GetSize(), c.size);
        ASSERT_EQ(read_thumbnail->GetSizeInBytes(), c.bytes);
        ASSERT_NE(read_thumbnail->GetThumbnailImage(), nullptr);
        EXPECT_EQ(std::vector<unsigned char>(read_thumbnail->GetThumbnailImage(),
                                             read_thumbnail->GetThumbnailImage() + c.bytes),
                  pixels);
        EXPECT_NE(FindNamed<FbxAnimStack>(back, "Puff"), nullptr);
        // One thumbnail only: the scene's is not written a second time as an object.
        EXPECT_EQ(back->GetSrcObjectCount(FbxCriteria::ObjectType(FbxThumbnail::ClassId)), 1);
    }
}

// Thumbnail blocks as other writers may leave them: short or oversized
// values, sizes and encodings the format does not know.
TEST(FbxDocumentIo, ThumbnailBlocksAreReadAsTheirFieldsAllow) {
    const struct {
        const char* name;
        const char* fields;
        bool kept;
        int bytes;
        std::vector<int> start;  // the first image bytes
    } cases[] = {
        {"short image data fills with zero",
         "Format: 0\nSize: 64\nImageEncoding: 0\nImageData: 1,2,300\n",
         true,
         12288,
         {1, 2, 44, 0}},
        {"no image data keeps the size", "Format: 1\nSize: 64\n", true, 16384, {}},
        {"custom size takes the default dimensions", "Format: 0\nSize: -1\nImageData: 9\n", true, 30000, {9, 0}},
        {"unknown size is dropped", "Format: 0\nSize: 100\nImageData: 1,2,3\n", false, 0, {}},
        {"encoded image is dropped", "Format: 0\nSize: 64\nImageEncoding: 1\nImageData: 1,2,3\n", false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testing::TempDir() + "/thumbnail_fields.fbx";
        {
            std::ofstream f(path);
            f << "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n"
                 " SceneInfo: \"SceneInfo::GlobalInfo\", \"UserData\" {\n  Type: \"UserData\"\n  Version: 100\n"
                 "  Thumbnail:  {\n  Version: 100\n"
              << c.fields
              << "  }\n  MetaData:  {\n   Version: 100\n   Title: \"kept\"\n  }\n }\n}\n"
                 "Objects:  {\n}\nConnections:  {\n}\n";
        }
        Manager m;
        std::string error;
        FbxScene* scene = ReadScene(m.m, path, &error, false);
        ASSERT_NE(scene, nullptr) << error;
        FbxDocumentInfo* info = scene->GetDocumentInfo();
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Title.Get(), FbxString("kept"));
        FbxThumbnail* thumbnail = info->GetSceneThumbnail();
        ASSERT_EQ(thumbnail != nullptr, c.kept);
        EXPECT_EQ(scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxThumbnail::ClassId)), c.kept ? 1 : 0);
        if (!thumbnail) continue;
        ASSERT_EQ(thumbnail->GetSizeInBytes(), c.bytes);
        ASSERT_NE(thumbnail->GetThumbnailImage(), nullptr);
        for (size_t i = 0; i < c.start.size(); i++) EXPECT_EQ(thumbnail->GetThumbnailImage()[i], c.start[i]) << i;
    }
}

// Protected files carry a trailer over their bytes: a damaged one is
// refused as a whole, by path and from memory, and the scene read into
// stays as it was.
TEST(FbxDocumentIo, DamagedProtectedFilesAreRefusedWhole) {
    for (int six : {0, 1}) {
        SCOPED_TRACE(six ? "FBX 6" : "FBX 7");
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "secret");
        AddMesh(scene, "Hidden");
        FbxIOSettings out_settings;
        out_settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "open sesame");
        const std::string path = Write(m.m, scene, Layout{"protected", six ? 6 : 7, 2}, "protected", &out_settings);
        std::string good;
        {
            std::ifstream f(path, std::ios::binary);
            good.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
        ASSERT_GT(good.size(), 200u);
        const struct {
            const char* name;
            size_t flip;  // the byte changed, npos for none
            size_t cut;   // bytes taken off the end
        } cases[] = {{"untouched", std::string::npos, 0},
                     {"a byte of the body", good.size() / 2, 0},
                     {"a byte of the footer", good.size() - 12, 0},
                     {"the last byte of the trailer", good.size() - 1, 0},
                     {"the trailer cut off", std::string::npos, 4}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::string bytes = good.substr(0, good.size() - c.cut);
            if (c.flip != std::string::npos) bytes[c.flip] = (char)(bytes[c.flip] ^ 0x10);
            {
                std::ofstream f(path, std::ios::binary | std::ios::trunc);
                f.write(bytes.data(), (std::streamsize)bytes.size());
            }
            const bool intact = c.flip == std::string::npos && c.cut == 0;
            for (bool memory : {false, true}) {
                SCOPED_TRACE(memory ? "memory" : "path");
                FbxIOSettings in_settings;
                in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", "open sesame");
                FbxStatus read_status;
                fbx_file_test::ProbedFbxReader reader(m.m, read_status);
                reader.SetIOSettings(&in_settings);
                FbxScene* back = FbxScene::Create(m.m, "back");
                const bool opened =
                    memory ? reader.FileOpenMemory(bytes.data(), bytes.size()) : reader.FileOpen(path.c_str());
                EXPECT_EQ(opened, intact) << read_status.GetErrorString();
                if (intact) {
                    ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(back)) << read_status.GetErrorString();
                    EXPECT_NE(back->FindNodeByName("Hidden"), nullptr);
                    continue;
                }
                EXPECT_EQ(read_status.GetCode(), FbxStatus::eFailure);
                EXPECT_STREQ(read_status.GetErrorString(), "CRC check failed");
                EXPECT_FALSE(reader.Read(back));
                EXPECT_EQ(back->GetRootNode()->GetChildCount(), 0);
            }
        }
    }
}

// A document that is not a scene keeps its thumbnails as objects of their
// own; one without a size has no record.
TEST(FbxDocumentIo, ThumbnailObjectsOfADocumentKeepTheirImage) {
    for (const Layout& layout : {Layout{"seven_binary", 7, 0}, Layout{"seven_ascii", 7, 1}}) {
        SCOPED_TRACE(layout.name);
        Manager m;
        FbxDocument* library = FbxDocument::Create(m.m, "library");
        FbxThumbnail* preview = FbxThumbnail::Create(library, "Preview");
        preview->SetDataFormat(FbxThumbnail::eRGBA_32);
        preview->SetSize(FbxThumbnail::e64x64);
        std::vector<unsigned char> pixels(16384);
        for (size_t i = 0; i < pixels.size(); i++) pixels[i] = (unsigned char)(255 - i % 251);
        preview->SetThumbnailImage(pixels.data());
        FbxThumbnail::Create(library, "Blank");
        // An instance showing its original's image names it only.
        FbxObject* copy = preview->Clone(FbxObject::eReferenceClone, library);
        copy->SetName("Copy");
        const std::string path = Write(m.m, library, layout, "thumbnail_object");
        if (layout.mode == 1) {
            const std::string text = fbx_file_test::FileText(path);
            EXPECT_EQ(text.find("Thumbnail::Blank"), std::string::npos);
            const size_t at = text.find("\"Thumbnail::Copy\"");
            ASSERT_NE(at, std::string::npos);
            const std::string record = text.substr(at, text.find("\n\t}", at) - at);
            EXPECT_NE(record.find("Version: 100"), std::string::npos) << record;
            EXPECT_EQ(record.find("ImageData"), std::string::npos) << record;
            EXPECT_EQ(record.find("Format"), std::string::npos) << record;
        }
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(FindNamed<FbxThumbnail>(back, "Blank"), nullptr);
        FbxThumbnail* read = FindNamed<FbxThumbnail>(back, "Preview");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetDataFormat(), FbxThumbnail::eRGBA_32);
        EXPECT_EQ(read->GetSize(), FbxThumbnail::e64x64);
        ASSERT_NE(read->GetThumbnailImage(), nullptr);
        EXPECT_EQ(std::vector<unsigned char>(read->GetThumbnailImage(), read->GetThumbnailImage() + 16384), pixels);
    }
}

// A file written by an earlier build keeps its selections and thumbnail.
TEST(FbxDocumentIo, AFileWrittenEarlierKeepsItsSelectionsAndThumbnail) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::Data("sdk_selection_thumbnail.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxSelectionSet* set = FindNamed<FbxSelectionSet>(scene, "Favourites");
    ASSERT_NE(set, nullptr);
    FbxArray<FbxSelectionNode*> nodes;
    FbxArray<FbxObject*> objects;
    set->GetSelectionNodesAndDirectObjects(nodes, objects);
    ASSERT_EQ(nodes.GetCount(), 1);
    ASSERT_EQ(objects.GetCount(), 1);
    EXPECT_STREQ(objects[0]->GetName(), "Other");
    ASSERT_NE(nodes[0]->GetSelectionObject(), nullptr);
    EXPECT_STREQ(nodes[0]->GetSelectionObject()->GetName(), "Plane");
    EXPECT_FALSE(nodes[0]->mIsTheNodeInSet);
    EXPECT_EQ(Values(nodes[0]->mVertexIndexArray), (std::vector<int>{4, 7, 7}));
    EXPECT_EQ(Values(nodes[0]->mEdgeIndexArray), (std::vector<int>{2}));
    EXPECT_EQ(Values(nodes[0]->mPolygonIndexArray), (std::vector<int>{0}));
    FbxThumbnail* thumbnail = scene->GetDocumentInfo()->GetSceneThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_EQ(thumbnail->GetSizeInBytes(), 12288);
    ASSERT_NE(thumbnail->GetThumbnailImage(), nullptr);
    for (int i = 0; i < 12288; i++)
        ASSERT_EQ(thumbnail->GetThumbnailImage()[i], (unsigned char)((i * 7 + i / 256) & 0xFF)) << i;
}

}  // namespace
