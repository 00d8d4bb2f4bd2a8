// The geometry of FBX 6 files: the layer elements of every kind and mode
// read back as written, the "Layer" blocks that place them, smoothing in the
// older versions, and the fields of meshes, NURBS, curves, surfaces and
// patches.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fbx_file_test_helpers.h"
#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxwriterfbx6.h"
#include "fbxsdk/scene/fbxlayeruserdata.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;
using E = FbxLayerElement;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string AsciiOf(FbxManager& m, FbxDocument* document, const char* version = "FBX201000") {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, FbxWriterFbx6::eASCII, 0, status);
    writer.SetExportVersionString(version);
    if (!writer.FileCreateInMemory() || !writer.Write(document) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return {};
    }
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    return std::string(bytes.begin(), bytes.end());
}

// Writes the scene to a file of the mode and reads it back (strictly).
FbxScene* WriteAndRead(FbxManager& m, FbxScene* scene, int mode, const std::string& name,
                       const char* version = "FBX201000") {
    FbxStatus status;
    FbxWriterFbx6 writer(m, nullptr, mode, 0, status);
    writer.SetExportVersionString(version);
    const std::string path = testing::TempDir() + "/" + name + "_" + std::to_string(mode) + ".fbx";
    if (!writer.FileCreate(path.c_str()) || !writer.Write(scene) || !writer.FileClose()) {
        ADD_FAILURE() << status.GetErrorString();
        return nullptr;
    }
    std::string error;
    FbxScene* back = ReadScene(&m, path, &error);
    EXPECT_NE(back, nullptr) << error;
    return back;
}

// The first mesh of the scene read back.
FbxMesh* WriteAndReadMesh(FbxManager& m, FbxScene* scene, int mode, const std::string& name,
                          const char* version = "FBX201000") {
    FbxScene* back = WriteAndRead(m, scene, mode, name, version);
    return back ? fbx_file_test::FirstMesh(back) : nullptr;
}

// The text of one block "Name: value {" up to its closing brace at the same
// depth; empty when absent.
std::string Block(const std::string& text, const std::string& head) {
    const size_t at = text.find(head);
    if (at == std::string::npos) return "";
    int depth = 0;
    for (size_t i = at; i < text.size(); i++) {
        if (text[i] == '{') depth++;
        if (text[i] == '}' && --depth == 0) return text.substr(at, i + 1 - at);
    }
    return "";
}

// A node "Quad" with a mesh of two triangles 0 1 2 and 0 2 3 over a unit
// square, its edges built, and a material.
FbxMesh* AddQuad(FbxScene* scene, int layers = 1) {
    FbxNode* node = FbxNode::Create(scene, "Quad");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "QuadMesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(FbxVector4(i % 2, i / 2, 0), i);
    for (int p = 0; p < 2; p++) {
        mesh->BeginPolygon();
        for (int v : {0, p + 1, p + 2}) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    mesh->BuildMeshEdgeArray();
    while (mesh->GetLayerCount() < layers) mesh->CreateLayer();
    node->AddMaterial(FbxSurfaceLambert::Create(scene, "clay"));
    node->AddMaterial(FbxSurfaceLambert::Create(scene, "slate"));
    return mesh;
}

std::string Num(double v) {
    std::ostringstream out;
    out << (v == 0 ? 0.0 : v);
    return out.str();
}

// An element as text: its kind, name, modes, items and indices.
template <class T>
std::string DumpItems(FbxLayerElementTemplate<T>& e, const std::function<std::string(const T&)>& item) {
    std::string s = std::string(e.GetName()) + " m" + std::to_string(e.GetMappingMode()) + " r" +
                    std::to_string(e.GetReferenceMode()) + " [";
    if (e.GetReferenceMode() != E::eIndex)
        for (int i = 0; i < e.GetDirectArray().GetCount(); i++) s += item(e.GetDirectArray().GetAt(i)) + " ";
    s += "] (";
    if (e.GetReferenceMode() != E::eDirect)
        for (int i = 0; i < e.GetIndexArray().GetCount(); i++) s += std::to_string(e.GetIndexArray().GetAt(i)) + " ";
    return s + ")";
}

std::string DumpElement(FbxLayer& layer, int type) {
    FbxLayerElement* e =
        type >= E::eTextureDiffuse ? layer.GetUVs((E::EType)type) : layer.GetLayerElementOfType((E::EType)type);
    if (!e) return "none";
    switch (type) {
    case E::eNormal:
    case E::eBiNormal:
    case E::eTangent:
        return DumpItems<FbxVector4>(*static_cast<FbxLayerElementTemplate<FbxVector4>*>(e),
                                     [](const FbxVector4& v) { return Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]); });
    case E::eVertexColor:
        return DumpItems<FbxColor>(*static_cast<FbxLayerElementVertexColor*>(e), [](const FbxColor& c) {
            return Num(c.mRed) + "," + Num(c.mGreen) + "," + Num(c.mBlue) + "," + Num(c.mAlpha);
        });
    case E::eMaterial: {
        // Materials are named by their indices into the node's.
        std::string s = std::string(e->GetName()) + " m" + std::to_string(e->GetMappingMode()) + " r" +
                        std::to_string(e->GetReferenceMode()) + " (";
        FbxLayerElementArrayTemplate<int>& indices = static_cast<FbxLayerElementMaterial*>(e)->GetIndexArray();
        for (int i = 0; i < indices.GetCount(); i++) s += std::to_string(indices.GetAt(i)) + " ";
        return s + ")";
    }
    case E::eSmoothing:
    case E::ePolygonGroup:
        return DumpItems<int>(*static_cast<FbxLayerElementTemplate<int>*>(e),
                              [](const int& v) { return std::to_string(v); });
    case E::eVisibility:
    case E::eHole:
        return DumpItems<bool>(*static_cast<FbxLayerElementTemplate<bool>*>(e),
                               [](const bool& v) { return std::string(v ? "1" : "0"); });
    case E::eEdgeCrease:
    case E::eVertexCrease:
        return DumpItems<double>(*static_cast<FbxLayerElementTemplate<double>*>(e),
                                 [](const double& v) { return Num(v); });
    case E::eUserData: {
        auto* u = static_cast<FbxLayerElementUserData*>(e);
        std::string s =
            std::string(u->GetName()) + " id" + std::to_string(u->GetId()) + " m" + std::to_string(u->GetMappingMode());
        for (int c = 0; c < u->GetDirectArrayCount(); c++) {
            s += std::string(" ") + u->GetDataName(c) + ":" + std::to_string(u->GetDataType(c));
            for (double v : *u->GetDirectArray(c)) s += " " + Num(v);
        }
        return s;
    }
    default:
        return DumpItems<FbxVector2>(*static_cast<FbxLayerElementUV*>(e),
                                     [](const FbxVector2& v) { return Num(v[0]) + "," + Num(v[1]); });
    }
}

template <class T> T* MakeElement(FbxMesh* mesh, int layer, int type, int mapping, int reference) {
    auto* e =
        static_cast<T*>(mesh->GetLayer(layer)->CreateLayerElementOfType((E::EType)type, type >= E::eTextureDiffuse));
    e->SetName("set");
    e->SetMappingMode((E::EMappingMode)mapping);
    e->SetReferenceMode((E::EReferenceMode)reference);
    return e;
}

// Each kind in its modes on the two-triangle quad (4 points, 6 corners, 2
// polygons, 5 edges), alone in its layer: it reads back as it was, in both
// file modes.
TEST(WriterFbx6Geometry, LayerElementsOfEveryKindReadBackAsWritten) {
    struct Case {
        const char* name;
        int type;
        std::function<void(FbxMesh*, int)> make;
    };
    auto vectors = [](int type, int mapping, int reference) {
        return [=](FbxMesh* mesh, int layer) {
            auto* e = MakeElement<FbxLayerElementTemplate<FbxVector4>>(mesh, layer, type, mapping, reference);
            const int n = mapping == E::eByControlPoint ? 4 : 6;
            if (reference == E::eDirect)
                for (int i = 0; i < n; i++) e->GetDirectArray().Add(FbxVector4(0, i, 1));
            else {
                e->GetDirectArray().Add(FbxVector4(0, 0, 1));
                e->GetDirectArray().Add(FbxVector4(0, 1, 0));
                for (int i = 0; i < n; i++) e->GetIndexArray().Add(i % 2);
            }
        };
    };
    auto flags = [](int type, int mapping) {
        return [=](FbxMesh* mesh, int layer) {
            auto* e = MakeElement<FbxLayerElementTemplate<bool>>(mesh, layer, type, mapping, E::eDirect);
            const int n = mapping == E::eByEdge ? 5 : 2;
            for (int i = 0; i < n; i++) e->GetDirectArray().Add(i % 2 == 0);
        };
    };
    auto creases = [](int type, int mapping) {
        return [=](FbxMesh* mesh, int layer) {
            auto* e = MakeElement<FbxLayerElementTemplate<double>>(mesh, layer, type, mapping, E::eDirect);
            const int n = mapping == E::eByEdge ? 5 : 4;
            for (int i = 0; i < n; i++) e->GetDirectArray().Add(0.25 * i);
        };
    };
    auto uvs = [](int channel, int reference) {
        return [=](FbxMesh* mesh, int layer) {
            auto* e = MakeElement<FbxLayerElementUV>(mesh, layer, channel, E::eByPolygonVertex, reference);
            for (int i = 0; i < 3; i++) e->GetDirectArray().Add(FbxVector2(0.5 * i, 1 - 0.5 * i));
            if (reference != E::eDirect)
                for (int i = 0; i < 6; i++) e->GetIndexArray().Add(i % 3);
            else
                for (int i = 3; i < 6; i++) e->GetDirectArray().Add(FbxVector2(i, -i));
        };
    };
    const Case cases[] = {
        {"normals by point", E::eNormal, vectors(E::eNormal, E::eByControlPoint, E::eDirect)},
        {"normals by corner through indices", E::eNormal, vectors(E::eNormal, E::eByPolygonVertex, E::eIndexToDirect)},
        {"binormals", E::eBiNormal, vectors(E::eBiNormal, E::eByPolygonVertex, E::eDirect)},
        {"tangents through indices", E::eTangent, vectors(E::eTangent, E::eByControlPoint, E::eIndexToDirect)},
        {"colours", E::eVertexColor,
         [](FbxMesh* mesh, int layer) {
             auto* e =
                 MakeElement<FbxLayerElementVertexColor>(mesh, layer, E::eVertexColor, E::eByControlPoint, E::eDirect);
             for (int i = 0; i < 4; i++) e->GetDirectArray().Add(FbxColor(0.25 * i, 0.5, 1, 0.75));
         }},
        {"colours through indices", E::eVertexColor,
         [](FbxMesh* mesh, int layer) {
             auto* e = MakeElement<FbxLayerElementVertexColor>(mesh, layer, E::eVertexColor, E::eByPolygonVertex,
                                                               E::eIndexToDirect);
             e->GetDirectArray().Add(FbxColor(1, 0, 0, 1));
             e->GetDirectArray().Add(FbxColor(0, 0, 1, 0.5));
             for (int i = 0; i < 6; i++) e->GetIndexArray().Add(i / 3);
         }},
        {"diffuse UVs through indices", E::eTextureDiffuse, uvs(E::eTextureDiffuse, E::eIndexToDirect)},
        {"bump UVs", E::eTextureBump, uvs(E::eTextureBump, E::eDirect)},
        {"vector displacement UVs", E::eTextureDisplacementVector,
         uvs(E::eTextureDisplacementVector, E::eIndexToDirect)},
        {"polygon groups", E::ePolygonGroup,
         [](FbxMesh* mesh, int layer) {
             auto* e =
                 MakeElement<FbxLayerElementPolygonGroup>(mesh, layer, E::ePolygonGroup, E::eByPolygon, E::eIndex);
             e->GetIndexArray().Add(7);
             e->GetIndexArray().Add(2);
         }},
        {"smoothing by polygon", E::eSmoothing,
         [](FbxMesh* mesh, int layer) {
             auto* e = MakeElement<FbxLayerElementSmoothing>(mesh, layer, E::eSmoothing, E::eByPolygon, E::eDirect);
             e->GetDirectArray().Add(5);
             e->GetDirectArray().Add(0);
         }},
        {"smoothing by edge", E::eSmoothing,
         [](FbxMesh* mesh, int layer) {
             auto* e = MakeElement<FbxLayerElementSmoothing>(mesh, layer, E::eSmoothing, E::eByEdge, E::eDirect);
             for (int i = 0; i < 5; i++) e->GetDirectArray().Add(i % 2);
         }},
        {"materials by polygon", E::eMaterial,
         [](FbxMesh* mesh, int layer) {
             auto* e =
                 MakeElement<FbxLayerElementMaterial>(mesh, layer, E::eMaterial, E::eByPolygon, E::eIndexToDirect);
             e->GetIndexArray().Add(1);
             e->GetIndexArray().Add(0);
         }},
        {"visibility by edge", E::eVisibility, flags(E::eVisibility, E::eByEdge)},
        {"holes by polygon", E::eHole, flags(E::eHole, E::eByPolygon)},
        {"edge creases", E::eEdgeCrease, creases(E::eEdgeCrease, E::eByEdge)},
        {"vertex creases", E::eVertexCrease, creases(E::eVertexCrease, E::eByControlPoint)},
        {"user data", E::eUserData,
         [](FbxMesh* mesh, int layer) {
             FbxLayerElementUserData* e = FbxLayerElementUserData::Create(
                 mesh, "Paint", 9, {eFbxDouble, eFbxInt, eFbxBool, eFbxFloat}, {"wet", "tag", "masked", "gloss"});
             e->SetMappingMode(E::eByControlPoint);
             e->ResizeAllDirectArrays(4);
             for (int i = 0; i < 4; i++) {
                 (*e->GetDirectArray(0))[(size_t)i] = 0.125 * i;
                 (*e->GetDirectArray(1))[(size_t)i] = 10 - i;
                 (*e->GetDirectArray(2))[(size_t)i] = i % 2;
                 (*e->GetDirectArray(3))[(size_t)i] = 0.5 * i;
             }
             mesh->GetLayer(layer)->SetLayerElementOfType(e, E::eUserData);
         }},
    };
    for (const Case& c : cases)
        for (int layer : {0, 1})
            for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
                SCOPED_TRACE(std::string(c.name) + " in layer " + std::to_string(layer) + " mode " +
                             std::to_string(mode));
                Manager m;
                FbxScene* scene = FbxScene::Create(m.m, "s");
                FbxMesh* mesh = AddQuad(scene, layer + 1);
                c.make(mesh, layer);
                const std::string written = DumpElement(*mesh->GetLayer(layer), c.type);
                FbxMesh* read = WriteAndReadMesh(*m.m, scene, mode, "element");
                ASSERT_NE(read, nullptr);
                // A layer that holds nothing gets no block: the element's
                // comes back as the first layer.
                ASSERT_GE(read->GetLayerCount(), 1);
                EXPECT_EQ(DumpElement(*read->GetLayer(0), c.type), written);
            }
}

// The typed index is the element's place among the layers that hold its
// kind; an element the run leaves out ("Index" colours name no colours the
// file holds) is in no "Layer" block, and the layer that held it reads back
// without one.
TEST(WriterFbx6Geometry, LayersNameTheElementsWrittenByTheirTypedIndex) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = AddQuad(scene, 2);
    auto* kept = MakeElement<FbxLayerElementVertexColor>(mesh, 0, E::eVertexColor, E::eByControlPoint, E::eDirect);
    for (int i = 0; i < 4; i++) kept->GetDirectArray().Add(FbxColor(1, 0, 0, 1));
    auto* dropped = MakeElement<FbxLayerElementVertexColor>(mesh, 1, E::eVertexColor, E::eByControlPoint, E::eIndex);
    for (int i = 0; i < 4; i++) dropped->GetIndexArray().Add(0);
    auto* normals = MakeElement<FbxLayerElementNormal>(mesh, 1, E::eNormal, E::eByControlPoint, E::eDirect);
    for (int i = 0; i < 4; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "LayerElementNormal: 0 {")) << text;
    EXPECT_TRUE(Has(text, "LayerElementColor: 0 {"));
    EXPECT_FALSE(Has(text, "LayerElementColor: 1 {"));
    const std::string second = Block(text, "Layer: 1 {");
    EXPECT_TRUE(Has(second, "Type: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0")) << text;
    EXPECT_FALSE(Has(second, "LayerElementColor")) << second;

    FbxMesh* read = WriteAndReadMesh(*m.m, scene, FbxWriterFbx6::eBINARY, "typed_index");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetLayerCount(), 2);
    EXPECT_NE(read->GetLayer(0)->GetVertexColors(), nullptr);
    EXPECT_EQ(read->GetLayer(1)->GetVertexColors(), nullptr);
    EXPECT_NE(read->GetLayer(1)->GetNormals(), nullptr);
}

// An element left out takes no typed index: the colours after the "Index"
// ones are the first the file holds, and their layer gets them back.
TEST(WriterFbx6Geometry, AnElementLeftOutTakesNoTypedIndex) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = AddQuad(scene, 2);
    auto* dropped = MakeElement<FbxLayerElementVertexColor>(mesh, 0, E::eVertexColor, E::eByControlPoint, E::eIndex);
    for (int i = 0; i < 4; i++) dropped->GetIndexArray().Add(0);
    auto* normals = MakeElement<FbxLayerElementNormal>(mesh, 0, E::eNormal, E::eByControlPoint, E::eDirect);
    for (int i = 0; i < 4; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
    auto* kept = MakeElement<FbxLayerElementVertexColor>(mesh, 1, E::eVertexColor, E::eByControlPoint, E::eDirect);
    for (int i = 0; i < 4; i++) kept->GetDirectArray().Add(FbxColor(1, 0.5, 0, 1));
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "LayerElementColor: 0 {")) << text;
    EXPECT_TRUE(Has(Block(text, "Layer: 1 {"), "Type: \"LayerElementColor\"\n\t\t\t\tTypedIndex: 0")) << text;
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        FbxMesh* read = WriteAndReadMesh(*m.m, scene, mode, "left_out");
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetLayerCount(), 2) << mode;
        EXPECT_EQ(read->GetLayer(0)->GetVertexColors(), nullptr) << mode;
        EXPECT_EQ(DumpElement(*read->GetLayer(1), E::eVertexColor), DumpElement(*mesh->GetLayer(1), E::eVertexColor))
            << mode;
    }
}

}  // namespace

namespace {

FbxLayerElementSmoothing* AddPolygonSmoothing(FbxMesh* mesh) {
    auto* e = MakeElement<FbxLayerElementSmoothing>(mesh, 0, E::eSmoothing, E::eByPolygon, E::eDirect);
    e->GetDirectArray().Add(1);
    e->GetDirectArray().Add(0);
    return e;
}

// Files before 2007 know smoothing only per edge, as flags: the mesh's
// polygon smoothing becomes the smoothing of its edges (an edge is smooth
// where every polygon at it is: the shared one is not), and stays so in the
// mesh; newer versions
// keep the polygons' groups.
TEST(WriterFbx6Geometry, PolygonSmoothingBecomesEdgeFlagsInOlderVersions) {
    struct Case {
        const char* version;
        const char* mapping;
        int block_version;
        const char* values;
    } cases[] = {{"FBX200611", "ByEdge", 101, "Smoothing: 1, 1, 0, 0, 0\n"},
                 {"FBX60_MB60", "ByEdge", 101, "Smoothing: 1, 1, 0, 0, 0\n"},
                 {"FBX201000", "ByPolygon", 102, "Smoothing: 1, 0\n"},
                 {"FBX200900", "ByPolygon", 102, "Smoothing: 1, 0\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = AddQuad(scene);
        FbxLayerElementSmoothing* e = AddPolygonSmoothing(mesh);
        const std::string block = Block(AsciiOf(*m.m, scene, c.version), "LayerElementSmoothing: 0 {");
        EXPECT_TRUE(Has(block, "Version: " + std::to_string(c.block_version) + "\n")) << block;
        EXPECT_TRUE(Has(block, std::string("MappingInformationType: \"") + c.mapping + "\"")) << block;
        EXPECT_TRUE(Has(block, c.values)) << block;
        EXPECT_EQ(mesh->GetLayer(0)->GetSmoothing(), e);
        EXPECT_EQ(e->GetMappingMode(), c.block_version == 101 ? E::eByEdge : E::eByPolygon);
    }
}

// A mesh without edges gets them for the edge flags, so that the file names
// the edges its smoothing is of and a strict read takes it.
TEST(WriterFbx6Geometry, EdgeFlagsComeWithTheEdgesTheyAreOf) {
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = AddQuad(scene);
        mesh->SetMeshEdgeCount(0);
        AddPolygonSmoothing(mesh);
        FbxMesh* read = WriteAndReadMesh(*m.m, scene, mode, "edge_flags", "FBX200611");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetMeshEdgeCount(), 5) << mode;
        FbxLayerElementSmoothing* s = read->GetLayer(0)->GetSmoothing();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetMappingMode(), E::eByEdge);
        EXPECT_EQ(DumpElement(*read->GetLayer(0), E::eSmoothing), "set m4 r0 [1 1 0 0 0 ] ()");
    }
}

// Which elements a run leaves out, and the values it keeps of those it
// writes.
TEST(WriterFbx6Geometry, ElementsAreLeftOutOrCutAsTheirModesSay) {
    struct Case {
        const char* name;
        std::function<void(FbxMesh*)> make;
        const char* present;  // a text the file holds, or null
        const char* absent;   // a text it does not hold, or null
    } cases[] = {
        {"smoothing by vertex",
         [](FbxMesh* mesh) {
             auto* e = MakeElement<FbxLayerElementSmoothing>(mesh, 0, E::eSmoothing, E::eByControlPoint, E::eDirect);
             for (int i = 0; i < 4; i++) e->GetDirectArray().Add(1);
         },
         nullptr, "LayerElementSmoothing"},
        {"materials all the same keep one index",
         [](FbxMesh* mesh) {
             auto* e = MakeElement<FbxLayerElementMaterial>(mesh, 0, E::eMaterial, E::eAllSame, E::eIndexToDirect);
             for (int i : {1, 0, 0}) e->GetIndexArray().Add(i);
         },
         "\t\t\tMaterials: 1\n", nullptr},
        {"materials without indices",
         [](FbxMesh* mesh) {
             MakeElement<FbxLayerElementMaterial>(mesh, 0, E::eMaterial, E::eByPolygon, E::eIndexToDirect);
         },
         "\t\t\tMaterials: \n", nullptr},
        {"polygon groups held directly",
         [](FbxMesh* mesh) {
             MakeElement<FbxLayerElementPolygonGroup>(mesh, 0, E::ePolygonGroup, E::eByPolygon, E::eDirect);
         },
         nullptr, "LayerElementPolygonGroup"},
        {"UVs through indices only",
         [](FbxMesh* mesh) {
             auto* e = MakeElement<FbxLayerElementUV>(mesh, 0, E::eTextureDiffuse, E::eByPolygonVertex, E::eIndex);
             for (int i = 0; i < 6; i++) e->GetIndexArray().Add(0);
         },
         nullptr, "LayerElementUV"},
        {"normals held directly have no indices",
         [](FbxMesh* mesh) {
             auto* e = MakeElement<FbxLayerElementNormal>(mesh, 0, E::eNormal, E::eByControlPoint, E::eDirect);
             for (int i = 0; i < 4; i++) e->GetDirectArray().Add(FbxVector4(0, 0, 1));
             e->GetIndexArray().Add(0);
         },
         "Normals: 0, 0, 1", "NormalsIndex"},
        {"normals through an empty index array have no indices",
         [](FbxMesh* mesh) {
             auto* e = MakeElement<FbxLayerElementNormal>(mesh, 0, E::eNormal, E::eByControlPoint, E::eIndexToDirect);
             for (int i = 0; i < 4; i++) e->GetDirectArray().Add(FbxVector4(0, 0, 1));
         },
         "Normals: 0, 0, 1", "NormalsIndex"},
        {"textures without indices have no ids",
         [](FbxMesh* mesh) {
             auto* e = FbxLayerElementTexture::Create(mesh, "bare");
             e->SetMappingMode(E::eAllSame);
             e->SetReferenceMode(E::eIndexToDirect);
             mesh->GetLayer(0)->SetTextures(E::eTextureSpecular, e);
         },
         "LayerElementSpecularTextures: 0 {", "TextureId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        c.make(AddQuad(scene));
        const std::string text = AsciiOf(*m.m, scene);
        if (c.present) {
            EXPECT_TRUE(Has(text, c.present)) << text;
        }
        if (c.absent) {
            EXPECT_FALSE(Has(text, c.absent)) << text;
        }
    }
}

// The empty "Materials" field of an element without indices passes a strict
// read, which gives the mesh a material element.
TEST(WriterFbx6Geometry, AnEmptyMaterialsFieldReadsBack) {
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = AddQuad(scene);
        MakeElement<FbxLayerElementMaterial>(mesh, 0, E::eMaterial, E::eByPolygon, E::eIndexToDirect);
        FbxMesh* read = WriteAndReadMesh(*m.m, scene, mode, "empty_materials");
        ASSERT_NE(read, nullptr);
        EXPECT_NE(read->GetElementMaterial(0), nullptr) << mode;
    }
}

}  // namespace

namespace {

FbxNode* AddNode(FbxScene* scene, const char* name, FbxNodeAttribute* attribute) {
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetNodeAttribute(attribute);
    scene->GetRootNode()->AddChild(node);
    return node;
}

// An all-same material element naming the node's first material.
void AddMaterialElement(FbxLayerContainer* geometry) {
    if (geometry->GetLayerCount() == 0) geometry->CreateLayer();
    auto* e = static_cast<FbxLayerElementMaterial*>(geometry->GetLayer(0)->CreateLayerElementOfType(E::eMaterial));
    e->SetMappingMode(E::eAllSame);
    e->SetReferenceMode(E::eIndexToDirect);
    e->GetIndexArray().Add(0);
}

// The last corner of each polygon is written as its complement, however
// many corners the polygons have.
TEST(WriterFbx6Geometry, EachPolygonEndsWithItsComplementedCorner) {
    const struct {
        std::vector<std::vector<int>> polygons;
        const char* field;
    } cases[] = {{{{0, 1, 2}}, "PolygonVertexIndex: 0, 1, -3\n"},
                 {{{0, 1, 2}, {2, 1, 3}}, "PolygonVertexIndex: 0, 1, -3, 2, 1, -4\n"},
                 {{{0, 1, 3, 2}, {2, 3, 0}}, "PolygonVertexIndex: 0, 1, 3, -3, 2, 3, -1\n"},
                 {{{3}}, "PolygonVertexIndex: -4\n"}};
    for (const auto& c : cases) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = FbxMesh::Create(scene, "m");
        AddNode(scene, "n", mesh);
        mesh->InitControlPoints(4);
        for (const std::vector<int>& polygon : c.polygons) {
            mesh->BeginPolygon();
            for (int v : polygon) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        const std::string text = AsciiOf(*m.m, scene);
        EXPECT_TRUE(Has(text, c.field)) << text;
    }
}

// Smoothness fields only from medium on; vertices through the pivot, the
// control points left as they are; a mesh without control points adds no
// field to its model.
TEST(WriterFbx6Geometry, MeshFieldsFollowSmoothnessAndPivot) {
    for (int smoothness : {0, 1, 2, 3}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxMesh* mesh = AddQuad(scene);
        mesh->SetSmoothness(smoothness);
        mesh->SetRenderDivisionLevels(4);
        mesh->SetPreserveBorders(true);
        const std::string text = AsciiOf(*m.m, scene);
        EXPECT_EQ(Has(text, "Smoothness: " + std::to_string(smoothness) + "\n"), smoothness > 1) << smoothness;
        EXPECT_EQ(Has(text, "RenderDivisionLevels: 4\n"), smoothness > 1) << smoothness;
        EXPECT_EQ(Has(text, "PreserveBorders: 1\n"), smoothness > 1) << smoothness;
    }
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = AddQuad(scene);
    FbxAMatrix pivot;
    pivot.SetT(FbxVector4(10, 20, 30));
    mesh->SetPivot(pivot);
    AddNode(scene, "Hollow", FbxMesh::Create(scene, "HollowMesh"));
    const std::string text = AsciiOf(*m.m, scene);
    EXPECT_TRUE(Has(text, "Vertices: 10, 20, 30, 11, 20, 30, 10, 21, 30, 11, 21, 30\n")) << text;
    EXPECT_EQ(mesh->GetControlPointAt(3), FbxVector4(1, 1, 0));
    const std::string hollow = Block(text, "Model: \"Model::Hollow\"");
    EXPECT_TRUE(Has(hollow, "Culling: \"CullingOff\"\n\t\tNodeAttributeName: \"Geometry::HollowMesh\"")) << hollow;
}

// A NURBS holds no per-vertex elements: after its grid come its materials
// and layers only.
TEST(WriterFbx6Geometry, NurbsWriteOnlyMaterialsTexturesAndLayers) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNurbs* nurbs = fbx_file_test::MakeGrid<FbxNurbs>(scene, "Grid", FbxNurbsParameters::eOpen);
    nurbs->GetNode()->AddMaterial(FbxSurfaceLambert::Create(scene, "clay"));
    AddMaterialElement(nurbs);
    auto* normals = static_cast<FbxLayerElementNormal*>(nurbs->GetLayer(0)->CreateLayerElementOfType(E::eNormal));
    normals->SetMappingMode(E::eByControlPoint);
    for (int i = 0; i < 12; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
    const std::string block = Block(AsciiOf(*m.m, scene), "Model: \"Model::Grid\"");
    const size_t knots = block.find("KnotVectorV:");
    ASSERT_NE(knots, std::string::npos) << block;
    const std::string tail = block.substr(knots);
    EXPECT_TRUE(Has(tail, "GeometryVersion: 124\n\t\tLayerElementMaterial: 0 {")) << tail;
    EXPECT_TRUE(Has(tail, "Layer: 0 {")) << tail;
    EXPECT_FALSE(Has(block, "LayerElementNormal")) << block;
}

// A NURBS that asks for its directions flipped is written flipped; the
// scene's keeps its grid. It reads back as the flipped grid.
TEST(WriterFbx6Geometry, FlippedNurbsAreWrittenFromACopy) {
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNurbs* nurbs = fbx_file_test::MakeGrid<FbxNurbs>(scene, "Grid", FbxNurbsParameters::ePeriodic);
        const std::string before = fbx_file_test::DumpGrid(nurbs);
        FbxNurbs* flipped = FbxGeometryConverter(m.m).FlipNurbs(nurbs, true, false);
        const std::string expected = fbx_file_test::DumpGrid(flipped);
        flipped->Destroy();
        nurbs->SetApplyFlipUV(true);
        const int objects = scene->GetSrcObjectCount();
        const std::string text = AsciiOf(*m.m, scene);
        EXPECT_TRUE(Has(text, "Dimensions: 3, 4\n")) << text;
        FbxScene* back = WriteAndRead(*m.m, scene, mode, "flipped");
        EXPECT_EQ(fbx_file_test::DumpGrid(nurbs), before);
        EXPECT_EQ(scene->GetSrcObjectCount(), objects);
        ASSERT_NE(back, nullptr);
        FbxNode* node = back->FindNodeByName("Grid");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(fbx_file_test::DumpGrid(FbxCast<FbxGeometry>(node->GetNodeAttribute())), expected) << mode;
    }
}

// A curve's layer run comes before its "Type"; a surface's "FlipNormals"
// after its layer blocks. Both read back.
TEST(WriterFbx6Geometry, CurvesLeadAndSurfacesEndWithTheirLayerRun) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, "Rail");
    curve->SetOrder(2);
    curve->InitControlPoints(3, FbxNurbsCurve::eClosed);
    for (int i = 0; i < 3; i++) curve->SetControlPointAt(FbxVector4(i, 0, i * i, 1), i);
    for (int k = 0; k < curve->GetKnotCount(); k++) curve->GetKnotVector()[k] = k;
    AddNode(scene, "RailNode", curve);
    FbxNurbsSurface* surface = fbx_file_test::MakeGrid<FbxNurbsSurface>(scene, "Plate", FbxNurbsParameters::eOpen);
    surface->SetFlipNormals(true);
    surface->GetNode()->AddMaterial(FbxSurfaceLambert::Create(scene, "clay"));
    AddMaterialElement(surface);
    const std::string text = AsciiOf(*m.m, scene);
    const std::string rail = Block(text, "Geometry: \"Geometry::Rail\"");
    EXPECT_TRUE(Has(rail, "GeometryVersion: 124\n\t\tType: \"NurbsCurve\"\n\t\tNurbsCurveVersion: 100\n")) << rail;
    EXPECT_TRUE(Has(rail, "Form: \"Closed\"\n")) << rail;
    const std::string plate = Block(text, "Geometry: \"Geometry::Plate");
    const size_t layer = plate.find("Layer: 0 {"), flip = plate.find("FlipNormals: 1");
    ASSERT_NE(layer, std::string::npos) << plate;
    ASSERT_NE(flip, std::string::npos) << plate;
    EXPECT_LT(layer, flip);
    EXPECT_LT(plate.find("KnotVectorV:"), plate.find("GeometryVersion: 124"));
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        FbxScene* back = WriteAndRead(*m.m, scene, mode, "curve_surface");
        ASSERT_NE(back, nullptr);
        FbxNode* rail_node = back->FindNodeByName("RailNode");
        FbxNode* plate_node = back->FindNodeByName("Plate");
        ASSERT_TRUE(rail_node && plate_node);
        auto* read_curve = FbxCast<FbxNurbsCurve>(rail_node->GetNodeAttribute());
        ASSERT_NE(read_curve, nullptr);
        EXPECT_EQ(read_curve->GetType(), FbxNurbsCurve::eClosed);
        EXPECT_EQ(read_curve->GetControlPointAt(2), FbxVector4(2, 0, 4, 1));
        EXPECT_EQ(fbx_file_test::DumpGrid(FbxCast<FbxGeometry>(plate_node->GetNodeAttribute())),
                  fbx_file_test::DumpGrid(surface));
    }
}

// Each patch type by its name; a type outside the five adds no value.
TEST(WriterFbx6Geometry, PatchTypesAreWrittenByName) {
    const struct {
        int u, v;
        const char* field;
    } cases[] = {{FbxPatch::eBezier, FbxPatch::eBezierQuadric, "PatchType: \"Bezier\", \"BezierQuadric\"\n"},
                 {FbxPatch::eCardinal, FbxPatch::eBSpline, "PatchType: \"Cardinal\", \"BSpline\"\n"},
                 {FbxPatch::eLinear, 7, "PatchType: \"Linear\"\n"}};
    for (const auto& c : cases) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxPatch* patch = FbxPatch::Create(scene, "Sheet");
        patch->InitControlPoints(2, (FbxPatch::EType)c.u, 2, (FbxPatch::EType)c.v);
        AddNode(scene, "Sheet", patch);
        const std::string text = AsciiOf(*m.m, scene);
        EXPECT_TRUE(Has(text, c.field)) << text;
    }
}

// The first target of every channel of every blend shape goes into its
// geometry's block, after the layers, under the shape's own name; a patch's
// too. The mesh's read back.
TEST(WriterFbx6Geometry, BlendShapeTargetsFollowTheLayers) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxMesh* mesh = AddQuad(scene);
    AddMaterialElement(mesh);
    FbxPatch* patch = FbxPatch::Create(scene, "Sheet");
    patch->InitControlPoints(2, FbxPatch::eLinear, 2, FbxPatch::eLinear);
    AddNode(scene, "Sheet", patch);
    int n = 0;
    for (FbxGeometry* g : std::vector<FbxGeometry*>{mesh, mesh, patch}) {
        FbxBlendShape* blend = FbxBlendShape::Create(scene, ("Blend" + std::to_string(n)).c_str());
        g->AddDeformer(blend);
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, ("Channel" + std::to_string(n)).c_str());
        blend->AddBlendShapeChannel(channel);
        for (int t = 0; t < 2; t++) {
            FbxShape* shape = FbxShape::Create(scene, ("Target" + std::to_string(n) + std::to_string(t)).c_str());
            shape->InitControlPoints(4);
            for (int i = 0; i < 4; i++) shape->SetControlPointAt(g->GetControlPointAt(i) + FbxVector4(0, 0, n + 1), i);
            channel->AddTargetShape(shape, 50.0 * (t + 1));
        }
        n++;
    }
    const std::string text = AsciiOf(*m.m, scene);
    const std::string quad = Block(text, "Model: \"Model::Quad\"");
    const size_t layer = quad.find("Layer: 0 {");
    ASSERT_NE(layer, std::string::npos) << quad;
    EXPECT_LT(layer, quad.find("Shape: \"Target00\""));
    EXPECT_LT(quad.find("Shape: \"Target00\""), quad.find("Shape: \"Target10\"")) << quad;
    EXPECT_FALSE(Has(quad, "Target01")) << quad;
    EXPECT_TRUE(Has(Block(text, "Model: \"Model::Sheet\""), "Shape: \"Target20\"")) << text;
    for (int mode : {FbxWriterFbx6::eASCII, FbxWriterFbx6::eBINARY}) {
        FbxMesh* read = WriteAndReadMesh(*m.m, scene, mode, "targets");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetShapeCount(), 2) << mode;
    }
}

}  // namespace
