// The FBX 6 writer's "Connections" section: which links become "Connect"
// records and under which names, the root standing as "Scene", attributes
// written inside their models standing as those models.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"

using namespace fbxsdk;

namespace {

struct Manager {
    FbxManager* m = FbxManager::Create();
    ~Manager() { m->Destroy(); }
};

// The "Connections" section of the scene written as an ASCII FBX 6 file.
std::string ConnectionsOf(FbxManager& m, FbxScene* scene, bool models = true) {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    writer.GetIOSettings()->SetBoolProp("Export|AdvOptGrp|Fbx|Model", models);
    if (!writer.FileCreateInMemory() || !writer.Write(scene) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    const std::string text(bytes.begin(), bytes.end());
    const size_t start = text.find("\nConnections:  {");
    const size_t end = start == std::string::npos ? start : text.find("\n}\n", start);
    return start == std::string::npos ? std::string() : text.substr(start, end - start);
}

FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute = nullptr, FbxNode* parent = nullptr) {
    FbxNode* node = FbxNode::Create(scene, name);
    if (attribute) node->SetNodeAttribute(attribute);
    (parent ? parent : scene->GetRootNode())->AddChild(node);
    return node;
}

FbxMesh* Triangle(FbxScene* scene, const char* name) {
    FbxMesh* mesh = FbxMesh::Create(scene, name);
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    return mesh;
}

FbxNurbsCurve* Arc(FbxScene* scene, const char* name) {
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, name);
    curve->SetOrder(2);
    curve->InitControlPoints(2, FbxNurbsCurve::eOpen);
    curve->SetControlPointAt(FbxVector4(1, 0, 0, 1), 1);
    return curve;
}

TEST(WriterFbx6Connections, EachLinkIsWrittenUnderTheNamesOfTheObjectsTheFileHolds) {
    const struct Case {
        const char* name;
        std::function<void(FbxScene*)> build;
        std::vector<std::string> present, absent;
        bool models = true;
    } cases[] = {
        {"child_of_root",
         [](FbxScene* s) { AddNode(s, "Child"); },
         {"Connect: \"OO\", \"Model::Child\", \"Model::Scene\""},
         {"RootNode"}},
        {"grandchild",
         [](FbxScene* s) { AddNode(s, "Foot", nullptr, AddNode(s, "Leg")); },
         {"Connect: \"OO\", \"Model::Foot\", \"Model::Leg\"", "Connect: \"OO\", \"Model::Leg\", \"Model::Scene\""},
         {}},
        // A mesh sits in its model's block; a curve is an object of its own.
        {"mesh_in_its_model",
         [](FbxScene* s) { AddNode(s, "Box", Triangle(s, "BoxMesh")); },
         {"Connect: \"OO\", \"Model::Box\", \"Model::Scene\""},
         {"BoxMesh"}},
        {"curve_beside_its_model",
         [](FbxScene* s) { AddNode(s, "Path", Arc(s, "PathCurve")); },
         {"Connect: \"OO\", \"Geometry::PathCurve\", \"Model::Path\""},
         {}},
        {"curve_without_models",
         [](FbxScene* s) { AddNode(s, "Path", Arc(s, "PathCurve")); },
         {},
         {"PathCurve"},
         false},
        // What goes to a mesh goes to the model that holds it.
        {"material_on_the_mesh",
         [](FbxScene* s) {
             FbxMesh* mesh = Triangle(s, "BoxMesh");
             AddNode(s, "Box", mesh);
             mesh->ConnectSrcObject(FbxSurfaceLambert::Create(s, "Clay"));
         },
         {"Connect: \"OO\", \"Material::Clay\", \"Model::Box\""},
         {"BoxMesh"}},
        // A node that shows a subdivision writes its meshes beside it.
        {"subdivision_keeps_its_mesh",
         [](FbxScene* s) {
             FbxSubDiv* subdiv = FbxSubDiv::Create(s, "CageSubdiv");
             subdiv->InitSubdivLevel(1);
             FbxNode* cage = AddNode(s, "Cage", subdiv);
             FbxMesh* base = Triangle(s, "CageBase");
             cage->AddNodeAttribute(base);
             subdiv->SetBaseMesh(base);
         },
         {"Connect: \"OO\", \"Geometry::CageBase\", \"Model::Cage\""},
         {}},
        // What the file leaves out is neither end of a link.
        {"unsavable_ends",
         [](FbxScene* s) {
             FbxNode* hidden = AddNode(s, "Hidden");
             hidden->SetObjectFlags(FbxObject::eSavable, false);
             AddNode(s, "Kept", nullptr, hidden);
             FbxMesh* mesh = Triangle(s, "BoxMesh");
             AddNode(s, "Box", mesh);
             FbxSurfaceLambert* secret = FbxSurfaceLambert::Create(s, "Secret");
             secret->SetObjectFlags(FbxObject::eSavable, false);
             mesh->ConnectSrcObject(secret);
         },
         {"Connect: \"OO\", \"Model::Box\", \"Model::Scene\""},
         {"Model::Hidden", "Material::Secret"}},
        {"property_links",
         [](FbxScene* s) {
             FbxNode* box = AddNode(s, "Box");
             FbxNode* lamp = AddNode(s, "Lamp");
             lamp->Visibility.ConnectSrcProperty(box->Visibility);
             lamp->RootProperty.ConnectSrcProperty(box->LclScaling);
         },
         {"Connect: \"PP\", \"Model::Box\", \"Visibility\", \"Model::Lamp\", \"Visibility\"",
          "Connect: \"PO\", \"Model::Box\", \"Lcl Scaling\", \"Model::Lamp\""},
         {}},
        // The scene itself feeding a property is an "EP" record.
        {"document_feeding_a_property",
         [](FbxScene* s) { AddNode(s, "Box")->Visibility.ConnectSrcObject(s); },
         {"Connect: \"OO\", \"Model::Box\", \"Model::Scene\"",
          "Connect: \"EP\", \"Model::Scene\", \"Model::Box\", \"Visibility\""},
         {"\"OP\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "scene");
        c.build(scene);
        const std::string root_name = scene->GetRootNode()->GetName();
        const std::string text = ConnectionsOf(*m.m, scene, c.models);
        ASSERT_FALSE(text.empty());
        for (const std::string& line : c.present) EXPECT_NE(text.find(line), std::string::npos) << line << text;
        for (const std::string& part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part << text;
        // The root is "Scene" for the section only.
        EXPECT_EQ(scene->GetRootNode()->GetName(), root_name);
    }
}

// Objects moved in from a sub-document are linked back to it; the
// sub-document itself to the scene.
TEST(WriterFbx6Connections, MovedObjectsNameTheDocumentTheyCameFrom) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    FbxDocument* library = FbxDocument::Create(m.m, "Library");
    scene->ConnectSrcObject(library);
    library->ConnectSrcObject(FbxSurfacePhong::Create(m.m, "Red"));
    const std::string text = ConnectionsOf(*m.m, scene);
    EXPECT_NE(text.find("Connect: \"OO\", \"Document::Library\", \"Model::Scene\""), std::string::npos) << text;
    EXPECT_NE(text.find("Connect: \"OD\", \"Material::Library::Red\", \"Document::Library\""), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\"OO\", \"Material::Library::Red\""), std::string::npos);
    // A link to the written document itself is not repeated for them.
    EXPECT_EQ(text.find("\"Material::Library::Red\", \"Model::Scene\""), std::string::npos);
}

}  // namespace
