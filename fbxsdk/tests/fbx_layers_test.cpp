// Layer elements and mesh fields of FBX files: every element kind read into
// the layers the "Layer" fields name, the checks of strict reads, and the
// round trip of what the writers keep (edges, creases, holes, visibility,
// polygon groups, subdivision settings, fourth components, UV channels).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"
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
        {"user data of a column type not kept",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 3\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"Integer\"\n\t\t\t\tUserDataName: \"a\"\n" +
             Array("UserData", "1,2,3,4") + "\t\t\t}\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"KString\"\n\t\t\t\tUserDataName: \"b\"\n" +
             "\t\t\t}\n\t\t}\n" + Element("LayerElementNormal", 101, "ByVertice", "Direct", four_normals) +
             Layer(0, {{"LayerElementUserData", 0}, {"LayerElementNormal", 0}}),
         "",
         [](FbxMesh& m) {
             EXPECT_EQ(m.GetLayer(0)->GetLayerElementOfType(FbxLayerElement::eUserData), nullptr);
             EXPECT_NE(m.GetLayer(0)->GetNormals(), nullptr);
         }},
        {"user data of the wrong count",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 3\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"Float\"\n\t\t\t\tUserDataName: \"a\"\n" +
             Array("UserData", "1,2,3") + "\t\t\t}\n\t\t}\n" + Layer(0, {{"LayerElementUserData", 0}}),
         "[LayerElement] Bad number of elements in array (UserData)",
         [](FbxMesh& m) {
             auto* u = (FbxLayerElementUserData*)m.GetLayer(0)->GetLayerElementOfType(FbxLayerElement::eUserData);
             ASSERT_NE(u, nullptr);
             EXPECT_EQ(u->GetId(), 3);
             EXPECT_EQ(u->GetDirectArray(0)->size(), 3u);
         }},
        {"integer user data read as integers",
         std::string("\t\tLayerElementUserData: 0 {\n\t\t\tVersion: 101\n\t\t\tUserDataId: 4\n") +
             "\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"Integer\"\n\t\t\t\tUserDataName: \"count\"\n" +
             Array("UserData", "1,2.5,-3.75,4") + "\t\t\t}\n" +
             "\t\t\tUserDataArray:  {\n\t\t\t\tUserDataType: \"Double\"\n\t\t\t\tUserDataName: \"weight\"\n" +
             Array("UserData", "1,2.5,-3.75,4") + "\t\t\t}\n\t\t}\n" + Layer(0, {{"LayerElementUserData", 0}}),
         "",
         [](FbxMesh& m) {
             auto* u = (FbxLayerElementUserData*)m.GetLayer(0)->GetLayerElementOfType(FbxLayerElement::eUserData);
             ASSERT_NE(u, nullptr);
             ASSERT_EQ(u->GetDirectArrayCount(), 2);
             EXPECT_EQ(*u->GetDirectArray(0), std::vector<double>({1, 2, -3, 4}));
             EXPECT_EQ(*u->GetDirectArray(1), std::vector<double>({1, 2.5, -3.75, 4}));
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
        // A strict read stands and names the fault; the checks look at what
        // a relaxed read keeps of a faulty file.
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, path, status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        if (*c.message) {
            EXPECT_TRUE(fbx_file_test::Said(status, c.message)) << status.GetErrorString();
            scene = ReadScene(m.m, path, status, false);
            ASSERT_NE(scene, nullptr) << status.GetErrorString();
        } else {
            EXPECT_FALSE(status.Error()) << status.GetErrorString();
        }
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
    FbxLayerElementUserData* user =
        FbxLayerElementUserData::Create(mesh, "Paint", 7, {eFbxDouble, eFbxInt, eFbxBool, eFbxFloat, eFbxString},
                                        {"wetness", "tag", "masked", "gloss", "note"});
    EXPECT_NE(user, nullptr);
    if (user) {
        user->SetMappingMode(FbxLayerElement::eByPolygonVertex);
        user->ResizeAllDirectArrays(4);
        for (int i = 0; i < 4; i++) {
            (*user->GetDirectArray(0))[(size_t)i] = 0.125 * i;
            (*user->GetDirectArray(1))[(size_t)i] = 10 + i;
            (*user->GetDirectArray(2))[(size_t)i] = i % 2;
            (*user->GetDirectArray(3))[(size_t)i] = 0.5 * i;
        }
        l->SetLayerElementOfType(user, FbxLayerElement::eUserData);
    }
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
        if (auto* u = (FbxLayerElementUserData*)layer->GetLayerElementOfType(FbxLayerElement::eUserData)) {
            s += " user" + std::to_string(u->GetId()) + "/" + std::to_string(u->GetMappingMode());
            for (int c = 0; c < u->GetDirectArrayCount(); c++) {
                // A column of text holds no values and is not written.
                if (!u->GetDirectArray(c)) continue;
                s += std::string(" ") + u->GetDataName(c) + ":" + std::to_string(u->GetDataType(c));
                for (double v : *u->GetDirectArray(c)) s += " " + std::to_string(v);
            }
        }
        if (FbxLayerElementUV* uv = layer->GetUVs(FbxLayerElement::eTextureBump)) {
            s += std::string(" bump ") + uv->GetName();
            for (int i = 0; i < uv->GetDirectArray().GetCount(); i++)
                s += " " + std::to_string(uv->GetDirectArray().GetAt(i)[1]);
        }
    }
    return s;
}

TEST(FbxLayers, RarerElementsSurviveEveryLayout) {
    const fbx_file_test::File_Layout cases[] = {{"binary_7500", 0, "FBX201600", false},
                                                {"ascii_7700", 1, "FBX202000", false},
                                                {"binary_7300", 0, "FBX201300", false},
                                                {"six_binary", 0, "FBX201000", true},
                                                {"six_ascii", 1, "FBX201000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = BuildCreasedQuad(m.m);
        const std::string path = testing::TempDir() + "/creased_" + c.name + ".fbx";
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, c, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxMesh* a = FirstMesh(scene);
        FbxMesh* b = FirstMesh(back);
        ASSERT_NE(b, nullptr);
        // The fourth components of normals are kept from 2014 files on.
        const bool with_w = !c.six && std::string(c.version) >= "FBX201400";
        EXPECT_EQ(DumpLayers(*b, with_w), DumpLayers(*a, with_w));
        // FBX 7 files give the user data right after the smoothing, before
        // visibility, creases and holes.
        if (!c.six && c.format) {
            const std::string text = fbx_file_test::FileText(path);
            const size_t user = text.find("LayerElementUserData: 0 {");
            ASSERT_NE(user, std::string::npos);
            EXPECT_LT(user, text.find("LayerElementVisibility: 0 {"));
            EXPECT_LT(user, text.find("LayerElementEdgeCrease: 0 {"));
        }
    }
}

}  // namespace

namespace {

std::string Matrix(const char* field, double tx) {
    return std::string("\t\t\t") + field + ": *16 {\n\t\t\t\ta: 1,0,0,0,0,1,0,0,0,0,1,0," + std::to_string(tx) +
           ",0,0,1\n\t\t\t}\n";
}

// What older FBX 7 files keep inside their geometry: skin links and
// blend-shape targets in place.
TEST(FbxLayers, LegacyLinksAndShapesInFbx7Geometry) {
    const std::string link = [] {
        std::string s;
        for (const char* bone : {"Upper", "Lower"}) {
            s += std::string("\t\tLink: \"Model::") + bone + "\" {\n\t\t\tMode: \"total1\"\n";
            s += "\t\t\tUserData: \"id\", \"data\"\n";
            s += Array("Indexes", bone[0] == 'U' ? "0,1" : "2,3") + Array("Weights", "1,0.5");
            s += Matrix("Transform", 2) + Matrix("TransformLink", 3) + "\t\t}\n";
        }
        return s;
    }();
    const std::string shapes = "\t\tShape: \"Shape::Blend.Up\" {\n" + Array("Indexes", "2") +
                               Array("Vertices", "0,0,1") + "\t\t}\n\t\tShape: \"Shape::Blend.Down\" {\n" +
                               Array("Indexes", "3") + Array("Vertices", "0,0,-1") + "\t\t}\n";
    std::string text = QuadFile(link + shapes);
    const std::string bones =
        "\tModel: 30, \"Model::Upper\", \"LimbNode\" {\n\t}\n"
        "\tModel: 31, \"Model::Lower\", \"LimbNode\" {\n\t}\n";
    text.insert(text.find("}\nConnections"), bones);
    text.insert(text.rfind("}"), "\tC: \"OO\",30,0\n\tC: \"OO\",31,30\n");
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, WriteTemp("legacy.fbx", text), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxMesh* mesh = FirstMesh(scene);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    FbxSkin* skin = (FbxSkin*)mesh->GetDeformer(0, FbxDeformer::eSkin);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    FbxCluster* upper = skin->GetCluster(0);
    ASSERT_NE(upper->GetLink(), nullptr);
    EXPECT_STREQ(upper->GetLink()->GetName(), "Upper");
    EXPECT_STREQ(skin->GetCluster(1)->GetLink()->GetName(), "Lower");
    EXPECT_EQ(upper->GetLinkMode(), FbxCluster::eTotalOne);
    EXPECT_STREQ(upper->GetUserData(), "data");
    ASSERT_EQ(upper->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(upper->GetControlPointWeights()[1], 0.5);
    EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndices()[0], 2);
    FbxAMatrix transform, transform_link;
    upper->GetTransformMatrix(transform);
    upper->GetTransformLinkMatrix(transform_link);
    // The file's transform is relative to the link's.
    EXPECT_DOUBLE_EQ(transform_link.GetT()[0], 3.0);
    EXPECT_DOUBLE_EQ(transform.GetT()[0], 5.0);
    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    FbxBlendShape* blend = (FbxBlendShape*)mesh->GetDeformer(0, FbxDeformer::eBlendShape);
    EXPECT_STREQ(blend->GetName(), "Blend");
    ASSERT_EQ(blend->GetBlendShapeChannelCount(), 2);
    EXPECT_STREQ(blend->GetBlendShapeChannel(0)->GetName(), "Up");
    EXPECT_STREQ(blend->GetBlendShapeChannel(1)->GetName(), "Down");
    FbxShape* up = blend->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(up, nullptr);
    EXPECT_DOUBLE_EQ(up->GetControlPointAt(2)[2], 1.0);
    EXPECT_DOUBLE_EQ(blend->GetBlendShapeChannel(1)->GetTargetShape(0)->GetControlPointAt(3)[2], -1.0);
}

}  // namespace

namespace {

// Lines: points and pieces written and read back; a point index of no point
// leaves the line out of a strict read.
TEST(FbxLayers, LinesSurviveFbx7) {
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "lines");
        FbxNode* node = FbxNode::Create(scene, "Wire");
        scene->GetRootNode()->AddChild(node);
        FbxLine* line = FbxLine::Create(scene, "WireLine");
        node->SetNodeAttribute(line);
        line->InitControlPoints(4);
        for (int i = 0; i < 4; i++) line->SetControlPointAt(FbxVector4(i, 2 * i, -i, 1), i);
        const int indices[] = {0, 1, 2, 2, 3};
        line->SetIndexArraySize(5);
        for (int i = 0; i < 5; i++) line->SetPointIndexAt(indices[i], i, i == 2 || i == 4);
        const std::string path = testing::TempDir() + "/line_" + std::to_string(mode) + ".fbx";
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, mode, 0, status);
        writer.SetExportVersionString("FBX201800");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* wire = back->FindNodeByName("Wire");
        ASSERT_NE(wire, nullptr);
        FbxLine* read = FbxCast<FbxLine>(wire->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetControlPointsCount(), 4);
        EXPECT_EQ(read->GetControlPoints()[3][1], 6.0);
        ASSERT_EQ(read->GetIndexArraySize(), 5);
        for (int i = 0; i < 5; i++) EXPECT_EQ(read->GetPointIndexAt(i), indices[i]);
        ASSERT_EQ(read->GetEndPointCount(), 2);
        EXPECT_EQ(read->GetEndPointAt(0), 2);
        EXPECT_EQ(read->GetEndPointAt(1), 4);
    }
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tGeometry: 10, \"Geometry::Wire\", \"Line\" {\n" +
        Array("Points", "0,0,0,1,0,0,1,1,0") + Array("PointsIndex", "0,7,-3") +
        "\t}\n\tModel: 20, \"Model::Wire\", \"Line\" {\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
    const std::string path = WriteTemp("bad_line.fbx", text);
    Manager m;
    std::string error;
    // A strict read leaves the line out, says why, and stands.
    FbxStatus status;
    FbxScene* strict = ReadScene(m.m, path, status);
    ASSERT_NE(strict, nullptr) << status.GetErrorString();
    EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange);
    EXPECT_EQ(fbx_file_test::FirstFault(status),
              "[Line] Bad value in array (IndexArray) would cause an out of bounds access");
    EXPECT_EQ(std::string(status.GetErrorString()), "Line 'Wire': a point index names no point: the line is left out");
    EXPECT_EQ(strict->GetSrcObjectCount<FbxLine>(), 0);
    ASSERT_NE(strict->FindNodeByName("Wire"), nullptr);
    // Points of no whole triples leave the line out in either mode.
    std::string cut_text = text;
    const std::string whole = Array("Points", "0,0,0,1,0,0,1,1,0");
    cut_text.replace(cut_text.find(whole), whole.size(), Array("Points", "0,0,0,1,0,0,1,1"));
    const std::string cut = WriteTemp("cut_line.fbx", cut_text);
    for (bool strict_read : {true, false}) {
        SCOPED_TRACE(strict_read ? "strict" : "relaxed");
        FbxStatus cut_status;
        FbxScene* read = ReadScene(m.m, cut, cut_status, strict_read);
        ASSERT_NE(read, nullptr) << cut_status.GetErrorString();
        EXPECT_EQ(fbx_file_test::FirstFault(cut_status), "[Line] Bad number of elements in array (ControlPoints)");
        EXPECT_EQ(read->GetSrcObjectCount<FbxLine>(), 0);
    }
    FbxScene* relaxed = ReadScene(m.m, path, &error, false);
    ASSERT_NE(relaxed, nullptr);
    FbxLine* line = FbxCast<FbxLine>(relaxed->FindNodeByName("Wire")->GetNodeAttribute());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetPointIndexAt(2), 2);
    EXPECT_EQ(line->GetEndPointCount(), 1);
}

}  // namespace

namespace {

// NURBS and NURBS surfaces keep their grids in FBX 7 files too; a knot
// vector of the wrong length leaves that NURBS out of a strict or relaxed
// read, which names it and goes on.
TEST(FbxLayers, NurbsSurviveFbx7) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "nurbs");
    FbxNurbs* nurbs = fbx_file_test::MakeGrid<FbxNurbs>(scene, "Patchy", FbxNurbsParameters::eOpen);
    nurbs->GetUMultiplicityVector()[1] = 2;
    FbxNurbsSurface* surface = fbx_file_test::MakeGrid<FbxNurbsSurface>(scene, "Sheet", FbxNurbsParameters::ePeriodic);
    surface->SetFlipNormals(true);
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode);
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, mode, 0, status);
        const std::string path = testing::TempDir() + "/nurbs7_" + std::to_string(mode) + ".fbx";
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        for (const char* name : {"Patchy", "Sheet"}) {
            FbxNode* b = back->FindNodeByName(name);
            ASSERT_NE(b, nullptr) << name;
            auto* gb = FbxCast<FbxGeometry>(b->GetNodeAttribute());
            ASSERT_NE(gb, nullptr) << name;
            EXPECT_EQ(fbx_file_test::DumpGrid(FbxCast<FbxGeometry>(scene->FindNodeByName(name)->GetNodeAttribute())),
                      fbx_file_test::DumpGrid(gb));
        }
        EXPECT_TRUE(FbxCast<FbxNurbsSurface>(back->FindNodeByName("Sheet")->GetNodeAttribute())->GetFlipNormals());
        if (mode != FbxWriterFbx7::eASCII) continue;
        std::ifstream f(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The older layouts' plain value list, one knot less.
        const size_t knots = text.find("KnotVectorU: 0,");
        ASSERT_NE(knots, std::string::npos);
        text.replace(knots, std::strlen("KnotVectorU: 0,"), "KnotVectorU: ");
        const std::string cut = WriteTemp("nurbs7_cut.fbx", text);
        for (bool strict : {true, false}) {
            FbxScene* read = ReadScene(m.m, cut, status, strict);
            ASSERT_NE(read, nullptr) << status.GetErrorString();
            EXPECT_TRUE(fbx_file_test::Said(status, "[Nurbs] Bad number of elements in array (U Knot)"));
            EXPECT_STREQ(status.GetErrorString(), "[Nurbs] Bad number of elements in array (U Knot)");
            EXPECT_EQ(read->FindNodeByName("Patchy")->GetNodeAttribute(), nullptr);
            EXPECT_NE(read->FindNodeByName("Sheet")->GetNodeAttribute(), nullptr);
        }
    }
}

}  // namespace

namespace {

TEST(FbxLayers, NurbsCurvesSurviveFbx7) {
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "curves");
        FbxNode* node = FbxNode::Create(scene, "Arc");
        scene->GetRootNode()->AddChild(node);
        FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, "ArcCurve");
        node->SetNodeAttribute(curve);
        curve->SetOrder(3);
        curve->SetDimension(FbxNurbsCurve::e2D);
        curve->InitControlPoints(4, FbxNurbsCurve::eClosed);
        for (int i = 0; i < 4; i++) curve->SetControlPointAt(FbxVector4(i, i % 2, 0, i == 1 ? 0.5 : 1.0), i);
        for (int k = 0; k < curve->GetKnotCount(); k++) curve->GetKnotVector()[k] = k * 0.5;
        const std::string path = testing::TempDir() + "/curve_" + std::to_string(mode) + ".fbx";
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, mode, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNurbsCurve* read = FbxCast<FbxNurbsCurve>(back->FindNodeByName("Arc")->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetOrder(), 3);
        EXPECT_EQ(read->GetDimension(), FbxNurbsCurve::e2D);
        EXPECT_EQ(read->GetType(), FbxNurbsCurve::eClosed);
        EXPECT_TRUE(read->IsRational());
        ASSERT_EQ(read->GetControlPointsCount(), 4);
        EXPECT_EQ(read->GetControlPoints()[1][3], 0.5);
        ASSERT_EQ(read->GetKnotCount(), curve->GetKnotCount());
        for (int k = 0; k < read->GetKnotCount(); k++) EXPECT_EQ(read->GetKnotVector()[k], k * 0.5);
    }
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tGeometry: 10, \"Geometry::Arc\", \"NurbsCurve\" {\n"
        "\t\tOrder: 2\n\t\tForm: \"Open\"\n" +
        Array("Points", "0,0,0,1,1,0,0,1") + Array("KnotVector", "0,0,1") +
        "\t}\n\tModel: 20, \"Model::Arc\", \"NurbsCurve\" {\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* read = ReadScene(m.m, WriteTemp("bad_curve.fbx", text), status);
    ASSERT_NE(read, nullptr) << status.GetErrorString();
    EXPECT_EQ(fbx_file_test::FirstFault(status), "[NurbsCurve] Bad number of elements in array (KnotVector)");
    EXPECT_EQ(read->FindNodeByName("Arc")->GetNodeAttribute(), nullptr);
}

}  // namespace

namespace {

// A file with one NURBS curve or surface geometry of the given sub-type and
// fields under a model "Shape", in the FBX 6 or the FBX 7 layout.
std::string ShapeFile(int version, const char* sub, const std::string& fields) {
    if (version == 6)
        return fbx_file_test::WithFbx6Definitions(
            std::string("; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                        "\tFBXVersion: 6100\n}\nObjects:  {\n\tModel: \"Model::Shape\", \"") +
            sub + "\" {\n\t\tVersion: 232\n\t}\n\tGeometry: \"Geometry::Shape\", \"" + sub + "\" {\n" + fields +
            "\t}\n}\nConnections:  {\n\tConnect: \"OO\", \"Model::Shape\", \"Model::Scene\"\n"
            "\tConnect: \"OO\", \"Geometry::Shape\", \"Model::Shape\"\n}\n");
    return std::string(
               "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
               "Objects:  {\n\tGeometry: 10, \"Geometry::Shape\", \"") +
           sub + "\" {\n" + fields + "\t}\n\tModel: 20, \"Model::Shape\", \"" + sub +
           "\" {\n\t}\n}\nConnections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
}

// The same list in either layout: plain values (FBX 6) or an array (FBX 7).
std::string List(int version, const char* field, const std::string& values) {
    return version == 6 ? std::string("\t\t") + field + ": " + values + "\n" : Array(field, values);
}

// A curve without a form, or a surface of an FBX 7 file without one, is of
// no form (its knots count as an open one's) and passes a strict read; a
// form of no known name leaves the geometry out with its fault said.
TEST(FbxLayers, CurvesAndSurfacesOfNoFormAreKept) {
    const struct {
        const char* what;
        int version;
        const char* sub;
        const char* form;  // null: no "Form" field
        const char* knots;
        int type;  // the type (of U and V) read; -2: left out
        const char* fault;
    } cases[] = {
        {"curve without a form (FBX 7)", 7, "NurbsCurve", nullptr, "0,0,1,1", FbxNurbsCurve::eNoForm, nullptr},
        {"curve without a form (FBX 6)", 6, "NurbsCurve", nullptr, "0,0,1,1", FbxNurbsCurve::eNoForm, nullptr},
        {"open curve (FBX 7)", 7, "NurbsCurve", "\"Open\"", "0,0,1,1", FbxNurbsCurve::eOpen, nullptr},
        {"curve of an unknown form", 7, "NurbsCurve", "\"Spiral\"", "0,0,1,1", -2, "[NurbsCurve] Unknown Type"},
        {"surface without a form (FBX 7)", 7, "NurbsSurface", nullptr, "0,0,1,1", FbxNurbsParameters::eNoForm, nullptr},
        {"surface without a form (FBX 6)", 6, "NurbsSurface", nullptr, "0,0,1,1,2", FbxNurbsParameters::ePeriodic,
         nullptr},
        {"open surface (FBX 7)", 7, "NurbsSurface", "\"Open\",\"Open\"", "0,0,1,1", FbxNurbsParameters::eOpen, nullptr},
        {"surface of an unknown form", 7, "NurbsSurface", "\"Spiral\",\"Open\"", "0,0,1,1", -2,
         "[NurbsSurface] Unknown U Type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool curve = std::string(c.sub) == "NurbsCurve";
        std::string fields = curve ? "\t\tOrder: 2\n" : "\t\tNurbsSurfaceOrder: 2,2\n\t\tDimensions: 2,2\n";
        if (c.form) fields += std::string("\t\tForm: ") + c.form + "\n";
        if (curve) {
            fields += List(c.version, "Points", "0,0,0,1,1,0,0,1") + List(c.version, "KnotVector", c.knots);
        } else {
            fields += List(c.version, "Points", "0,0,0,1,1,0,0,1,0,1,0,1,1,1,0,1") +
                      List(c.version, "KnotVectorU", c.knots) + List(c.version, "KnotVectorV", c.knots);
        }
        Manager m;
        FbxStatus status;
        FbxScene* read = ReadScene(m.m, WriteTemp("no_form.fbx", ShapeFile(c.version, c.sub, fields)), status);
        ASSERT_NE(read, nullptr) << status.GetErrorString();
        FbxNode* node = read->FindNodeByName("Shape");
        ASSERT_NE(node, nullptr);
        if (c.type == -2) {
            EXPECT_EQ(node->GetNodeAttribute(), nullptr);
            EXPECT_TRUE(fbx_file_test::Said(status, c.fault)) << status.GetErrorString();
            continue;
        }
        ASSERT_NE(node->GetNodeAttribute(), nullptr) << status.GetErrorString();
        if (auto* read_curve = FbxCast<FbxNurbsCurve>(node->GetNodeAttribute())) {
            EXPECT_EQ(read_curve->GetType(), c.type);
            EXPECT_EQ(read_curve->GetKnotCount(), 4);
            EXPECT_EQ(read_curve->GetKnotVector()[3], 1.0);
        } else {
            auto* surface = FbxCast<FbxNurbsSurface>(node->GetNodeAttribute());
            ASSERT_NE(surface, nullptr);
            EXPECT_EQ(surface->GetNurbsUType(), c.type);
            EXPECT_EQ(surface->GetNurbsVType(), c.type);
            EXPECT_EQ(surface->GetControlPointsCount(), 4);
        }
    }
    // The scene check itself takes a form it does not know for a fault.
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "check");
    FbxNurbsCurve* bent = FbxNurbsCurve::Create(scene, "Bent");
    bent->SetOrder(2);
    bent->InitControlPoints(2, (FbxNurbsCurve::EType)3);
    FbxStatus status;
    FbxSceneChecker check(scene, &status);
    EXPECT_FALSE(check.ValidateGeometry(bent, FbxSceneChecker::eSkins));
    bent->InitControlPoints(2, FbxNurbsCurve::eNoForm);
    EXPECT_TRUE(check.ValidateGeometry(bent, FbxSceneChecker::eSkins)) << status.GetErrorString();
}

// A curve's "Rational" is kept as the file gives it, whatever its weights
// say, and written back as it was read, in both layouts.
TEST(FbxLayers, ACurveKeepsItsRationalFlagThroughReadAndWrite) {
    const struct {
        const char* rational;  // null: no field
        const char* weight;
        bool flag;
    } cases[] = {{"0", "0.5", false}, {"1", "1", true}, {nullptr, "1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rational ? c.rational : "no field");
        std::string fields = "\t\tOrder: 2\n\t\tForm: \"Open\"\n";
        if (c.rational) fields += std::string("\t\tRational: ") + c.rational + "\n";
        fields += Array("Points", std::string("0,0,0,1,1,0,0,") + c.weight) + Array("KnotVector", "0,0,1,1");
        Manager m;
        std::string error;
        FbxScene* read = ReadScene(m.m, WriteTemp("rational.fbx", ShapeFile(7, "NurbsCurve", fields)), &error);
        ASSERT_NE(read, nullptr) << error;
        auto* curve = FbxCast<FbxNurbsCurve>(read->FindNodeByName("Shape")->GetNodeAttribute());
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->GetRational(), c.flag);
        EXPECT_EQ(curve->IsRational(), std::string(c.weight) != "1");
        const std::string written = std::string("Rational: ") + (c.flag ? "1" : "0");
        for (int version : {6, 7}) {
            SCOPED_TRACE(version);
            const std::string path = testing::TempDir() + "/rational_" + std::to_string(version) + ".fbx";
            FbxStatus status;
            std::unique_ptr<FbxWriter> writer;
            if (version == 6)
                writer = std::make_unique<FbxWriterFbx6>(*m.m, nullptr, FbxWriterFbx6::eASCII, 0, status);
            else
                writer = std::make_unique<FbxWriterFbx7>(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
            ASSERT_TRUE(writer->FileCreate(path.c_str()) && writer->Write(read) && writer->FileClose())
                << status.GetErrorString();
            std::ifstream f(path, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find(written), std::string::npos);
            FbxScene* back = ReadScene(m.m, path, &error);
            ASSERT_NE(back, nullptr) << error;
            auto* again = FbxCast<FbxNurbsCurve>(back->FindNodeByName("Shape")->GetNodeAttribute());
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(again->GetRational(), c.flag);
        }
    }
}

}  // namespace

namespace {

// The import option that relaxes the checks reads what a strict read refuses:
// a strict read leaves out a mesh whose polygons name a point it lacks.
TEST(FbxLayers, TheRelaxedCheckOptionReadsWhatAStrictReadRefuses) {
    std::string text = QuadFile("");
    text.replace(text.find("0,1,2,-4"), 8, "0,1,2,-5");
    const std::string path = WriteTemp("relaxed_option.fbx", text);
    for (bool relaxed : {false, true}) {
        SCOPED_TRACE(relaxed);
        Manager m;
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|RelaxedFbxCheck", relaxed);
        FbxStatus status;
        FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        FbxScene* scene = FbxScene::Create(m.m, "read");
        const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene);
        EXPECT_TRUE(read) << status.GetErrorString();
        EXPECT_EQ(FirstMesh(scene) != nullptr, relaxed);
        EXPECT_EQ(status.GetCode(), relaxed ? FbxStatus::eFailure : FbxStatus::eIndexOutOfRange);
    }
}

}  // namespace

namespace {

TEST(FbxLayers, PatchesSurviveFbx7) {
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "patches");
        FbxNode* node = FbxNode::Create(scene, "Quilt");
        scene->GetRootNode()->AddChild(node);
        FbxPatch* patch = FbxPatch::Create(scene, "QuiltPatch");
        node->SetNodeAttribute(patch);
        patch->InitControlPoints(4, FbxPatch::eBSpline, 3, FbxPatch::eCardinal);
        for (int i = 0; i < 12; i++) patch->SetControlPointAt(FbxVector4(i % 4, i / 4, 0.25 * i, 1), i);
        patch->SetStep(5, 6);
        patch->SetClosed(true, false);
        patch->SetUCapped(false, true);
        patch->SetVCapped(true, false);
        const std::string path = testing::TempDir() + "/patch_" + std::to_string(mode) + ".fbx";
        FbxStatus status;
        FbxWriterFbx7 writer(*m.m, nullptr, mode, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxPatch* read = FbxCast<FbxPatch>(back->FindNodeByName("Quilt")->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetPatchUType(), FbxPatch::eBSpline);
        EXPECT_EQ(read->GetPatchVType(), FbxPatch::eCardinal);
        EXPECT_EQ(read->GetUCount(), 4);
        EXPECT_EQ(read->GetVCount(), 3);
        EXPECT_EQ(read->GetUStep(), 5);
        EXPECT_EQ(read->GetVStep(), 6);
        EXPECT_TRUE(read->GetUClosed());
        EXPECT_FALSE(read->GetVClosed());
        EXPECT_FALSE(read->GetUCappedBottom());
        EXPECT_TRUE(read->GetUCappedTop());
        EXPECT_TRUE(read->GetVCappedBottom());
        EXPECT_FALSE(read->GetVCappedTop());
        ASSERT_EQ(read->GetControlPointsCount(), 12);
        EXPECT_EQ(read->GetControlPoints()[11][2], 2.75);
    }
    // A grid far beyond the points the file could hold is refused.
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tGeometry: 10, \"Geometry::Quilt\", \"Patch\" {\n"
        "\t\tDimensions: 100000,100000\n\t}\n}\n";
    Manager m;
    std::string error;
    EXPECT_EQ(ReadScene(m.m, WriteTemp("huge_patch.fbx", text), &error), nullptr);
    EXPECT_EQ(error, "[Patch] Bad number of elements in array (Dimensions)");
}

}  // namespace

namespace {

// A quad mesh with one inline link to a bone "Bone", the link block holding
// the given fields: in an FBX 6 model or in older FBX 7 geometry.
std::string InlineLinkFile(int version, const std::string& fields) {
    if (version == 7) {
        std::string text = QuadFile("\t\tLink: \"Model::Bone\" {\n" + fields + "\t\t}\n");
        text.insert(text.find("}\nConnections"), "\tModel: 30, \"Model::Bone\", \"LimbNode\" {\n\t}\n");
        text.insert(text.rfind("}"), "\tC: \"OO\",30,0\n");
        return text;
    }
    return fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
        "\tFBXVersion: 6100\n}\nObjects:  {\n"
        "\tModel: \"Model::Bone\", \"Limb\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: \"Model::Quad\", \"Mesh\" {\n\t\tVersion: 232\n"
        "\t\tVertices: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\tPolygonVertexIndex: 0,1,2,-4\n"
        "\t\tGeometryVersion: 124\n\t\tLink: \"Model::Bone\" {\n" +
        fields +
        "\t\t}\n\t}\n}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Bone\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::Quad\", \"Model::Scene\"\n}\n");
}

// The inline links of FBX 6 models and of older FBX 7 geometry, as
// exporters of other tools wrote them with lists that do not agree: the
// mesh imports in a strict read, each cluster holds one pair per index
// (a weight the list lacks is 0) and indices of no control point are left
// out with their weights. Matrices that are missing are the identity.
TEST(FbxLayers, InlineLinksOfUnevenListsKeepTheirMesh) {
    struct Case {
        const char* what;
        const char* indexes;
        const char* weights;
        std::vector<int> indices;
        std::vector<double> kept_weights;
    };
    const std::vector<Case> cases = {
        {"weights short", "0,1,2", "1,0.5", {0, 1, 2}, {1, 0.5, 0}},
        {"weights long", "0,1", "1,0.5,0.25", {0, 1}, {1, 0.5}},
        {"index past the points", "0,9,2", "1,0.75,0.5", {0, 2}, {1, 0.5}},
        {"negative index", "3,-1", "0.25,1", {3}, {0.25}},
        {"no weights", "1,2", "", {1, 2}, {0, 0}},
    };
    for (const Case& c : cases) {
        for (int version : {6, 7}) {
            SCOPED_TRACE(std::string(c.what) + (version == 6 ? " (FBX 6)" : " (FBX 7)"));
            std::string fields;
            if (version == 7) {
                fields = Array("Indexes", c.indexes);
                if (*c.weights) fields += Array("Weights", c.weights);
                fields += Matrix("TransformLink", 3);
            } else {
                fields = std::string("\t\t\tIndexes: ") + c.indexes + "\n" +
                         (*c.weights ? std::string("\t\t\tWeights: ") + c.weights + "\n" : "") +
                         "\t\t\tTransformLink: 1,0,0,0,0,1,0,0,0,0,1,0,3,0,0,1\n";
            }
            const std::string text = InlineLinkFile(version, fields);
            Manager m;
            std::string error;
            FbxScene* scene = ReadScene(m.m, WriteTemp("uneven_link.fbx", text), &error);
            ASSERT_NE(scene, nullptr) << error;
            FbxMesh* mesh = FirstMesh(scene);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetControlPointsCount(), 4);
            EXPECT_EQ(mesh->GetPolygonCount(), 1);
            ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
            FbxSkin* skin = (FbxSkin*)mesh->GetDeformer(0, FbxDeformer::eSkin);
            ASSERT_EQ(skin->GetClusterCount(), 1);
            FbxCluster* cluster = skin->GetCluster(0);
            ASSERT_NE(cluster->GetLink(), nullptr);
            EXPECT_STREQ(cluster->GetLink()->GetName(), "Bone");
            ASSERT_EQ(cluster->GetControlPointIndicesCount(), (int)c.indices.size());
            for (size_t i = 0; i < c.indices.size(); i++) {
                EXPECT_EQ(cluster->GetControlPointIndices()[i], c.indices[i]);
                EXPECT_DOUBLE_EQ(cluster->GetControlPointWeights()[i], c.kept_weights[i]);
            }
            // Without "Transform" the mesh transform is the link's.
            FbxAMatrix transform;
            cluster->GetTransformMatrix(transform);
            EXPECT_DOUBLE_EQ(transform.GetT()[0], 3.0);
        }
    }
}

}  // namespace

namespace {

// An inline link keeps the associate model's name as the file gives it
// (FBX 6 models and older FBX 7 geometry), with the model's matrix relative
// to the link's.
TEST(FbxLayers, InlineLinksKeepTheirAssociateModelsName) {
    for (int version : {6, 7}) {
        SCOPED_TRACE(version);
        const std::string fields =
            version == 7 ? Array("Indexes", "0,1") + Array("Weights", "1,1") + Matrix("TransformLink", 3) +
                               "\t\t\tAssociateModel: \"Model::Quad\" {\n" + Matrix("Transform", 2) + "\t\t\t}\n"
                         : "\t\t\tIndexes: 0,1\n\t\t\tWeights: 1,1\n"
                           "\t\t\tTransformLink: 1,0,0,0,0,1,0,0,0,0,1,0,3,0,0,1\n"
                           "\t\t\tAssociateModel: \"Model::Quad\" {\n"
                           "\t\t\t\tTransform: 1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1\n\t\t\t}\n";
        const std::string text = InlineLinkFile(version, fields);
        Manager m;
        std::string error;
        FbxScene* scene = ReadScene(m.m, WriteTemp("associate_link.fbx", text), &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxMesh* mesh = FirstMesh(scene);
        FbxSkin* skin = mesh ? FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin)) : nullptr;
        FbxCluster* cluster = skin && skin->GetClusterCount() == 1 ? skin->GetCluster(0) : nullptr;
        ASSERT_NE(cluster, nullptr);
        EXPECT_STREQ(cluster->GetAssociateModelName(), "Model::Quad");
        FbxAMatrix associate;
        cluster->GetTransformAssociateModelMatrix(associate);
        EXPECT_DOUBLE_EQ(associate.GetT()[0], 5.0);
    }
}

// A material element without its indices names no material in a relaxed
// read too: the read stands and its status says so.
TEST(FbxLayers, AMaterialElementWithoutIndicesIsSaidInEveryRead) {
    const std::string path = WriteTemp("materials_missing.fbx",
                                       QuadFile(Element("LayerElementMaterial", 101, "ByPolygon", "IndexToDirect", "") +
                                                Layer(0, {{"LayerElementMaterial", 0}})));
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "relaxed");
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, path, status, strict);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        EXPECT_TRUE(fbx_file_test::Said(
            status, "[LayerElement] Bad value in array (Materials) would cause an out of bounds access"))
            << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidParameter);
    }
}

}  // namespace
