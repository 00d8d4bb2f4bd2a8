// A file whose objects are instances of objects of another document (a
// library) that is not at hand: the import stands, the objects are taken as
// they are, and the user is told of the unresolved references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/log.h"
#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/shading/fbxlibrary.h"
#include "kam/tests/kam_fixture.h"

namespace {

// A triangle mesh under a node; with `instance`, the node is an instance of
// the node "Crate" of the library "Props", saved apart unless `collapse`
// (the exporter's default) writes it into the file.
std::string WriteScene(bool instance, bool collapse = false) {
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
    // A name of this process's own: the tests of this file run in processes
    // of their own at once, and each removes its file once read.
    const std::string path = testing::TempDir() + "fbxbridge-references-" + std::to_string(getpid()) +
                             (instance ? "-instance.fbx" : "-plain.fbx");
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Fbx|COLLAPSE EXTERNALS", collapse);
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    const bool ok = exporter->Initialize(path.c_str(), -1, &settings) && exporter->Export(scene);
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
        bool instance, collapse;
        std::vector<std::string> warnings;
    } cases[] = {{"plain", false, false, {}},
                 {"instance", true, false, {"Unresolved external references"}},
                 {"collapsed instance", true, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = WriteScene(c.instance, c.collapse);
        ASSERT_FALSE(bytes.empty());
        bridge_test::Imported in(bytes);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        EXPECT_EQ(in.r.warnings, c.warnings);
        ASSERT_EQ(in.r.scene->models.count, 1u);
        ASSERT_EQ(in.r.scene->models.data[0].meshes.count, 1u);
        EXPECT_EQ(in.r.scene->models.data[0].meshes.data[0].indices.count, 3u);
    }
}

namespace {

// The lines logged by any thread that starts while it is installed (the
// asset workers keep the logger they start with).
struct Logged {
    std::mutex lock;
    std::vector<std::string> lines;
    base::Logger previous;
    Logged() {
        base::Logger l;
        l.procedure = [](void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
            auto* self = static_cast<Logged*>(data);
            std::lock_guard<std::mutex> hold(self->lock);
            self->lines.emplace_back(message);
        };
        l.data = this;
        previous = base::set_context_logger(l);
    }
    ~Logged() { base::set_context_logger(previous); }
    bool Has(const std::string& line) {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

class FbxBridgeReferencesRow : public kam_testing::Kam_Test {
protected:
    Logged logged;  // made before the workers start
};

}  // namespace

// Through the asset context's "FBX" reader, as the application imports.
TEST_F(FbxBridgeReferencesRow, TheImportLogsTheUnresolvedReferences) {
    ASSERT_TRUE(fbxbridge::register_reader(&ctx));
    const std::string bytes = WriteScene(true);
    ASSERT_FALSE(bytes.empty());
    std::ofstream(host("instance.fbx"), std::ios::binary) << bytes;
    kam::Resource* r = kam::read_file(&ctx, host("instance.fbx"), 0, "FBX", kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
    auto* scene = static_cast<kam::FBX_Scene*>(kam::result(r));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->models.count, 1u);
    kam::dispose(r);
    drain();
    EXPECT_TRUE(logged.Has("FBX import: Unresolved external references"));
}
