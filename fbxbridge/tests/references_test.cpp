// A file whose objects are instances of objects of another document (a
// library) that is not at hand: the import stands, the objects are taken as
// they are, and the user is told of the unresolved references.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"

namespace {

// A triangle mesh under a node; with `instance`, the node is an instance of
// the node "Crate" of the library "Props", saved apart.
std::string WriteScene(bool instance) {
    using namespace fbxsdk;
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxNode* node = nullptr;
    if (instance) {
        FbxLibrary* library = FbxLibrary::Create(manager, "Props");
        FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "info");
        info->SrcDocumentUrl.Set(FbxString("/nowhere/props.fbx"));
        library->SetDocumentInfo(info);
        FbxNode* crate = FbxNode::Create(library, "Crate");
        node = FbxCast<FbxNode>(crate->Clone(FbxObject::eReferenceClone, scene));
        node->SetName("crate");
    } else {
        node = FbxNode::Create(scene, "crate");
    }
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "crate");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i, i % 2, 0), i);
    mesh->BeginPolygon();
    for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
    mesh->EndPolygon();
    const std::string path = testing::TempDir() + (instance ? "instance.fbx" : "plain.fbx");
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    const bool ok = exporter->Initialize(path.c_str()) && exporter->Export(scene);
    exporter->Destroy();
    manager->Destroy();
    if (!ok) return "";
    std::string bytes = bridge_test::ReadBytes(path);
    std::remove(path.c_str());
    return bytes;
}

}  // namespace

TEST(FbxBridgeReferences, AnImportWhoseLibraryIsMissingSaysSoAndKeepsTheMesh) {
    const struct {
        const char* name;
        bool instance;
        std::vector<std::string> warnings;
    } cases[] = {{"plain", false, {}}, {"instance", true, {"Unresolved external references"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WriteScene(c.instance);
        ASSERT_FALSE(bytes.empty());
        bridge_test::Imported in(bytes);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        EXPECT_EQ(in.r.warnings, c.warnings);
        ASSERT_EQ(in.r.scene->models.count, 1u);
        ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
        EXPECT_EQ(in.r.scene->models.data[0].meshes.data[0].indices.count, 3u);
    }
}
