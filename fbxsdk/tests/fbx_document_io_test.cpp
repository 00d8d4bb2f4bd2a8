// Selection sets and their nodes, scene thumbnails and the check of file
// trailers, through the FBX writers and readers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

struct Layout {
    const char* name;
    int writer;  // 7 or 6
    int mode;    // 0 binary, 1 ASCII
};

const Layout kLayouts[] = {{"seven_binary", 7, 0}, {"seven_ascii", 7, 1}, {"six_binary", 6, 0}, {"six_ascii", 6, 1}};

std::string Write(FbxManager* m, FbxScene* scene, const Layout& layout, const char* stem) {
    const std::string path = testing::TempDir() + "/" + stem + "_" + layout.name + ".fbx";
    FbxStatus status;
    std::unique_ptr<FbxWriter> writer;
    const int mode = layout.mode ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
    if (layout.writer == 7) writer.reset(new FbxWriterFbx7(*m, nullptr, mode, 0, status));
    if (layout.writer == 6) writer.reset(new FbxWriterFbx6(*m, nullptr, mode, 0, status));
    EXPECT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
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

}  // namespace
