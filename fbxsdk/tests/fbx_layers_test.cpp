// Layer elements and mesh fields of FBX files: every element kind read into
// the layers the "Layer" fields name, the checks of strict reads, and the
// round trip of what the writers keep (edges, creases, holes, visibility,
// polygon groups, subdivision settings, fourth components, UV channels).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::FirstMesh;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A one-quad mesh (4 control points, 4 polygon vertices) in an ASCII FBX
// 7.4 file, with the given fields in its geometry record.
std::string QuadFile(const std::string& fields) {
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n"
           "\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n"
           "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
           "\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n" +
           fields +
           "\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
}

std::string Element(const char* kind, int version, const char* mapping, const char* reference,
                    const std::string& data) {
    return std::string("\t\t") + kind + ": 0 {\n\t\t\tVersion: " + std::to_string(version) +
           "\n\t\t\tName: \"set\"\n\t\t\tMappingInformationType: \"" + mapping +
           "\"\n\t\t\tReferenceInformationType: \"" + reference + "\"\n" + data + "\t\t}\n";
}

std::string Array(const char* field, const std::string& values) {
    int n = values.empty() ? 0 : 1;
    for (char c : values) n += c == ',';
    return std::string("\t\t\t") + field + ": *" + std::to_string(n) + " {\n\t\t\t\ta: " + values + "\n\t\t\t}\n";
}

std::string Layer(int index, const std::vector<std::pair<const char*, int>>& entries) {
    std::string s = "\t\tLayer: " + std::to_string(index) + " {\n\t\t\tVersion: 100\n";
    for (const auto& [type, typed] : entries)
        s += std::string("\t\t\tLayerElement:  {\n\t\t\t\tType: \"") + type +
             "\"\n\t\t\t\tTypedIndex: " + std::to_string(typed) + "\n\t\t\t}\n";
    return s + "\t\t}\n";
}

// Cases on the quad: what a strict read says (empty: it reads), and what a
// read scene (strict when it reads, else relaxed) holds.
TEST(FbxLayers, ElementsAreCheckedAndPlacedAsTheLayersSay) {
    const std::string four_normals = Array("Normals", "0,0,1,0,0,1,0,0,1,0,0,1");
    struct Case {
        const char* name;
        std::string fields;
        const char* message;
        std::function<void(FbxMesh&)> check;
    } cases[] = {
        {"normals by corner",
         Element("LayerElementNormal", 101, "ByPolygonVertex", "Direct", four_normals) +
             Layer(0, {{"LayerElementNormal", 0}}),
         "",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetNormals(), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 4);
             EXPECT_STREQ(m.GetLayer(0)->GetNormals()->GetName(), "set");
         }},
        {"normals short",
         Element("LayerElementNormal", 101, "ByPolygonVertex", "Direct", Array("Normals", "0,0,1,0,0,1,0,0,1")) +
             Layer(0, {{"LayerElementNormal", 0}}),
         "[LayerElement] Bad number of elements in array (Normals)",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetNormals(), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 3);
         }},
        {"uv index beyond the uvs",
         Element("LayerElementUV", 101, "ByPolygonVertex", "IndexToDirect",
                 Array("UV", "0,0,1,0,1,1,0,1") + Array("UVIndex", "0,1,2,4")) +
             Layer(0, {{"LayerElementUV", 0}}),
         "[LayerElement] Bad value in array (UVIndex) would cause an out of bounds access",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetUVs(), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetUVs()->GetIndexArray().GetAt(3), 4);
         }},
        {"no normal for a corner",
         Element("LayerElementNormal", 101, "ByPolygonVertex", "IndexToDirect",
                 Array("Normals", "0,0,1") + Array("NormalsIndex", "0,0,-1,0")),
         "",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetNormals(), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetNormals()->GetIndexArray().GetAt(2), -1);
         }},
        {"no normal for a control point",
         Element("LayerElementNormal", 101, "ByVertice", "IndexToDirect",
                 Array("Normals", "0,0,1") + Array("NormalsIndex", "0,0,-1,0")),
         "[LayerElement] Bad value in array (NormalsIndex) would cause an out of bounds access", nullptr},
        {"fourth components from version 102",
         Element("LayerElementNormal", 102, "ByPolygonVertex", "Direct", four_normals + Array("NormalsW", "1,2,3,4")) +
             Element("LayerElementTangent", 101, "ByPolygonVertex", "Direct",
                     Array("Tangents", "1,0,0,1,0,0,1,0,0,1,0,0") + Array("TangentsW", "5,5,5,5")) +
             Layer(0, {{"LayerElementNormal", 0}, {"LayerElementTangent", 0}}),
         "",
         [](FbxMesh& m) {
             EXPECT_EQ(m.GetLayer(0)->GetNormals()->GetDirectArray().GetAt(2)[3], 3.0);
             auto* t = (FbxLayerElementTangent*)m.GetLayer(0)->GetLayerElementOfType(FbxLayerElement::eTangent);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->GetDirectArray().GetAt(2)[3], 1.0);
         }},
        {"texture placeholders", Layer(0, {{"LayerElementTexture", 0}, {"LayerElementBumpTextures", 1}}), "",
         [](FbxMesh& m) {
             FbxLayerElementTexture* t = m.GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->GetMappingMode(), FbxLayerElement::eAllSame);
             EXPECT_EQ(m.GetLayer(0)->GetTextures(FbxLayerElement::eTextureBump), nullptr);
         }},
        {"a layer beyond the next",
         Element("LayerElementColor", 101, "AllSame", "Direct", Array("Colors", "1,0,0,1")) +
             Layer(2, {{"LayerElementColor", 0}, {"LayerElementColor", 0}, {"LayerElementColor", 0}}),
         "",
         [](FbxMesh& m) {
             ASSERT_EQ(m.GetLayerCount(), 3);
             EXPECT_EQ(m.GetLayer(0)->GetVertexColors(), nullptr);
             EXPECT_EQ(m.GetLayer(1)->GetVertexColors(), nullptr);
             ASSERT_NE(m.GetLayer(2)->GetVertexColors(), nullptr);
             EXPECT_EQ(m.GetLayer(2)->GetVertexColors()->GetDirectArray().GetAt(0).mRed, 1.0);
         }},
        {"materials missing",
         Element("LayerElementMaterial", 101, "ByPolygon", "IndexToDirect", "") +
             Layer(0, {{"LayerElementMaterial", 0}}),
         "[LayerElement] Bad value in array (Materials) would cause an out of bounds access",
         [](FbxMesh& m) {
             FbxLayerElementMaterial* e = m.GetLayer(0)->GetMaterials();
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e->GetMappingMode(), FbxLayerElement::eAllSame);
             ASSERT_EQ(e->GetIndexArray().GetCount(), 1);
             EXPECT_EQ(e->GetIndexArray().GetAt(0), -1);
         }},
        {"a material entry without its element", Layer(0, {{"LayerElementMaterial", 0}}), "",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetMaterials(), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetMaterials()->GetMappingMode(), FbxLayerElement::eAllSame);
         }},
        {"edges, smoothing flags by edge, creases, holes, visibility",
         Array("Edges", "0,1,2,3").substr(1) +
             Element("LayerElementSmoothing", 101, "ByEdge", "Direct", Array("Smoothing", "1,0,2,0")) +
             Element("LayerElementSmoothing", 102, "ByEdge", "Direct", Array("Smoothing", "1,0,2,0")) +
             Element("LayerElementEdgeCrease", 101, "ByEdge", "Direct", Array("EdgeCrease", "0,0.5,1,0")) +
             Element("LayerElementVertexCrease", 101, "ByVertice", "Direct", Array("VertexCrease", "0,0,0.25,0")) +
             Element("LayerElementHole", 101, "ByPolygon", "Direct", Array("Hole", "1")) +
             Element("LayerElementVisibility", 101, "ByEdge", "Direct", Array("Visibility", "1,1,0,1")) +
             Layer(0, {{"LayerElementSmoothing", 0},
                       {"LayerElementEdgeCrease", 0},
                       {"LayerElementVertexCrease", 0},
                       {"LayerElementHole", 0},
                       {"LayerElementVisibility", 0}}) +
             Layer(1, {{"LayerElementSmoothing", 1}}),
         "",
         [](FbxMesh& m) {
             ASSERT_EQ(m.GetMeshEdgeCount(), 4);
             EXPECT_EQ(m.GetMeshEdges()[3], 3);
             ASSERT_EQ(m.GetLayerCount(), 2);
             FbxLayer* l = m.GetLayer(0);
             EXPECT_EQ(l->GetSmoothing()->GetDirectArray().GetAt(2), 1);
             EXPECT_EQ(m.GetLayer(1)->GetSmoothing()->GetDirectArray().GetAt(2), 2);
             auto* crease = (FbxLayerElementCrease*)l->GetLayerElementOfType(FbxLayerElement::eEdgeCrease);
             ASSERT_NE(crease, nullptr);
             EXPECT_EQ(crease->GetDirectArray().GetAt(1), 0.5);
             auto* vcrease = (FbxLayerElementCrease*)l->GetLayerElementOfType(FbxLayerElement::eVertexCrease);
             ASSERT_NE(vcrease, nullptr);
             EXPECT_EQ(vcrease->GetDirectArray().GetAt(2), 0.25);
             auto* hole = (FbxLayerElementHole*)l->GetLayerElementOfType(FbxLayerElement::eHole);
             ASSERT_NE(hole, nullptr);
             EXPECT_TRUE(hole->GetDirectArray().GetAt(0));
             auto* vis = (FbxLayerElementVisibility*)l->GetLayerElementOfType(FbxLayerElement::eVisibility);
             ASSERT_NE(vis, nullptr);
             EXPECT_FALSE(vis->GetDirectArray().GetAt(2));
             EXPECT_TRUE(vis->GetDirectArray().GetAt(3));
         }},
        {"edge beyond the corners", Array("Edges", "0,1,2,4").substr(1),
         "[Mesh] Bad value in array (Edges) would cause an out of bounds access",
         [](FbxMesh& m) {
             ASSERT_EQ(m.GetMeshEdgeCount(), 4);
             EXPECT_EQ(m.GetMeshEdges()[2], 2);
         }},
        {"subdivision settings only with smoothness", "\t\tBoundaryRule: 2\n\t\tPreserveBorders: 1\n", "",
         [](FbxMesh& m) {
             FbxMesh* fresh = FbxMesh::Create(m.GetScene(), "fresh");
             EXPECT_EQ(m.GetBoundaryRule(), fresh->GetBoundaryRule());
             EXPECT_EQ(m.GetPreserveBorders(), fresh->GetPreserveBorders());
         }},
        {"subdivision settings",
         "\t\tSmoothness: 2\n\t\tPreviewDivisionLevels: 3\n\t\tRenderDivisionLevels: 4\n\t\tBoundaryRule: 2\n", "",
         [](FbxMesh& m) {
             EXPECT_EQ(m.GetSmoothness(), 2);
             EXPECT_EQ(m.GetPreviewDivisionLevels(), 3);
             EXPECT_EQ(m.GetRenderDivisionLevels(), 4);
             EXPECT_EQ(m.GetBoundaryRule(), 2);
         }},
        {"a second UV channel",
         Element("LayerElementUV", 101, "ByVertice", "Direct", Array("UV", "0,0,1,0,1,1,0,1")) +
             Element("LayerElementBumpUV", 101, "ByVertice", "Direct", Array("UV", "0,0,2,0,2,2,0,2")) +
             Layer(0, {{"LayerElementUV", 0}, {"LayerElementBumpUV", 0}}),
         "",
         [](FbxMesh& m) {
             ASSERT_NE(m.GetLayer(0)->GetUVs(FbxLayerElement::eTextureBump), nullptr);
             EXPECT_EQ(m.GetLayer(0)->GetUVs(FbxLayerElement::eTextureBump)->GetDirectArray().GetAt(2)[0], 2.0);
             EXPECT_EQ(m.GetLayer(0)->GetUVs()->GetDirectArray().GetAt(2)[0], 1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTemp("layers.fbx", QuadFile(c.fields));
        Manager m;
        std::string error;
        FbxScene* scene = ReadScene(m.m, path, &error);
        EXPECT_EQ(scene ? std::string() : error, c.message);
        if (!scene) scene = ReadScene(m.m, path, &error, false);
        ASSERT_NE(scene, nullptr) << error;
        FbxMesh* mesh = FirstMesh(scene);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonVertexCount(), 4);
        if (c.check) c.check(*mesh);
    }
}

// Writers and readers keep the elements the application and other tools
// rarely fill in, in every layout.
FbxScene* BuildCreasedQuad(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "creased");
    FbxNode* node = FbxNode::Create(scene, "Quad");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "QuadMesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0, 1), i);
    mesh->BeginPolygon();
    for (int v : {0, 1, 3, 2}) mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BuildMeshEdgeArray();
    mesh->SetSmoothness(2);
    mesh->SetPreviewDivisionLevels(2);
    mesh->SetRenderDivisionLevels(3);
    mesh->SetBoundaryRule(1);
    mesh->SetPreserveHardEdges(1);
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    FbxLayer* l = mesh->GetLayer(0);
    auto* normals = (FbxLayerElementNormal*)l->CreateLayerElementOfType(FbxLayerElement::eNormal);
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0.5 * i));
    auto* crease = (FbxLayerElementCrease*)l->CreateLayerElementOfType(FbxLayerElement::eEdgeCrease);
    crease->SetMappingMode(FbxLayerElement::eByEdge);
    for (int i = 0; i < mesh->GetMeshEdgeCount(); i++) crease->GetDirectArray().Add(0.25 * i);
    auto* vcrease = (FbxLayerElementCrease*)l->CreateLayerElementOfType(FbxLayerElement::eVertexCrease);
    vcrease->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; i++) vcrease->GetDirectArray().Add(i == 3 ? 1.0 : 0.0);
    auto* hole = (FbxLayerElementHole*)l->CreateLayerElementOfType(FbxLayerElement::eHole);
    hole->SetMappingMode(FbxLayerElement::eByPolygon);
    hole->GetDirectArray().Add(true);
    auto* vis = (FbxLayerElementVisibility*)l->CreateLayerElementOfType(FbxLayerElement::eVisibility);
    vis->SetMappingMode(FbxLayerElement::eByEdge);
    for (int i = 0; i < mesh->GetMeshEdgeCount(); i++) vis->GetDirectArray().Add(i != 1);
    auto* groups = (FbxLayerElementPolygonGroup*)l->CreateLayerElementOfType(FbxLayerElement::ePolygonGroup);
    groups->SetMappingMode(FbxLayerElement::eByPolygon);
    groups->SetReferenceMode(FbxLayerElement::eIndex);
    groups->GetIndexArray().Add(7);
    auto* bump = (FbxLayerElementUV*)l->CreateLayerElementOfType(FbxLayerElement::eTextureBump, true);
    bump->SetName("BumpSet");
    bump->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 4; i++) bump->GetDirectArray().Add(FbxVector2(i, -i));
    return scene;
}

std::string DumpLayers(FbxMesh& mesh, bool with_w) {
    std::string s = "smoothness " + std::to_string(mesh.GetSmoothness()) + " " +
                    std::to_string(mesh.GetPreviewDivisionLevels()) + " " +
                    std::to_string(mesh.GetRenderDivisionLevels()) + " " + std::to_string(mesh.GetBoundaryRule()) +
                    " " + std::to_string(mesh.GetPreserveHardEdges()) + "\nedges";
    for (int i = 0; i < mesh.GetMeshEdgeCount(); i++) s += " " + std::to_string(mesh.GetMeshEdges()[i]);
    for (int l = 0; l < mesh.GetLayerCount(); l++) {
        FbxLayer* layer = mesh.GetLayer(l);
        s += "\nlayer " + std::to_string(l);
        if (auto* n = layer->GetNormals())
            for (int i = 0; i < n->GetDirectArray().GetCount(); i++)
                s += " n" + std::to_string(with_w ? n->GetDirectArray().GetAt(i)[3] : 0);
        for (auto type : {FbxLayerElement::eEdgeCrease, FbxLayerElement::eVertexCrease})
            if (auto* c = (FbxLayerElementCrease*)layer->GetLayerElementOfType(type)) {
                s += " crease" + std::to_string(c->GetMappingMode());
                for (int i = 0; i < c->GetDirectArray().GetCount(); i++)
                    s += " " + std::to_string(c->GetDirectArray().GetAt(i));
            }
        for (auto type : {FbxLayerElement::eHole, FbxLayerElement::eVisibility})
            if (auto* f = (FbxLayerElementTemplate<bool>*)layer->GetLayerElementOfType(type)) {
                s += " flags" + std::to_string(f->GetMappingMode()) + ":";
                for (int i = 0; i < f->GetDirectArray().GetCount(); i++) s += f->GetDirectArray().GetAt(i) ? "1" : "0";
            }
        if (auto* g = (FbxLayerElementPolygonGroup*)layer->GetLayerElementOfType(FbxLayerElement::ePolygonGroup))
            for (int i = 0; i < g->GetIndexArray().GetCount(); i++)
                s += " group" + std::to_string(g->GetIndexArray().GetAt(i));
        if (FbxLayerElementUV* uv = layer->GetUVs(FbxLayerElement::eTextureBump)) {
            s += std::string(" bump ") + uv->GetName();
            for (int i = 0; i < uv->GetDirectArray().GetCount(); i++)
                s += " " + std::to_string(uv->GetDirectArray().GetAt(i)[1]);
        }
    }
    return s;
}

TEST(FbxLayers, RarerElementsSurviveEveryLayout) {
    const struct {
        const char* name;
        int format;
        const char* version;
        bool six;
    } cases[] = {{"binary_7500", 0, "FBX201600", false},
                 {"ascii_7700", 1, "FBX202000", false},
                 {"binary_7300", 0, "FBX201300", false},
                 {"six_binary", 0, "FBX201000", true},
                 {"six_ascii", 1, "FBX201000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = BuildCreasedQuad(m.m);
        const std::string path = testing::TempDir() + "/creased_" + c.name + ".fbx";
        FbxStatus status;
        const int mode = c.format ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY;
        std::unique_ptr<FbxWriterFbx7> writer(c.six ? new FbxWriterFbx6(*m.m, nullptr, mode, 0, status)
                                                    : new FbxWriterFbx7(*m.m, nullptr, mode, 0, status));
        writer->SetExportVersionString(c.version);
        ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxMesh* a = FirstMesh(scene);
        FbxMesh* b = FirstMesh(back);
        ASSERT_NE(b, nullptr);
        // The fourth components of normals are kept from 2014 files on.
        const bool with_w = !c.six && std::string(c.version) >= "FBX201400";
        EXPECT_EQ(DumpLayers(*b, with_w), DumpLayers(*a, with_w));
    }
}

}  // namespace
