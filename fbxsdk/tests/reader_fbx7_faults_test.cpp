// Faults of a geometry in an FBX 7 file that a read goes past: a strict read
// empties the layer element or leaves out the mesh, a relaxed one keeps what
// the file has, and either names each fault in the import's status.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::FirstMesh;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;
using fbx_file_test::Said;

namespace {

using fbx_file_test::WriteTempFile;

std::string Array(const char* field, const std::string& values) {
    int n = values.empty() ? 0 : 1;
    for (char c : values) n += c == ',';
    return std::string("\t\t") + field + ": *" + std::to_string(n) + " {\n\t\t\ta: " + values + "\n\t\t}\n";
}

// A mesh "Quad" of the given points and polygons under model "Quad", with a
// normal and a UV element (both by polygon vertex) and the fields given.
std::string MeshFile(const std::string& vertices, const std::string& polygons, const std::string& fields) {
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n"
           "\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n" +
           Array("Vertices", vertices) + Array("PolygonVertexIndex", polygons) + fields +
           "\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
}

const char* const kQuadPoints = "0,0,0,1,0,0,1,1,0,0,1,0";

std::string Element(const char* kind, const char* reference, const std::string& data) {
    return std::string("\t\t") + kind +
           ": 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
           "\t\t\tReferenceInformationType: \"" +
           reference + "\"\n" + data + "\t\t}\n";
}

std::string Normals(const std::string& index) {
    return Element("LayerElementNormal", index.empty() ? "Direct" : "IndexToDirect",
                   "\t" + Array("Normals", index.empty() ? "0,0,1,0,0,1,0,0,1,0,0,1" : "0,0,1,0,0,-1") +
                       (index.empty() ? "" : "\t" + Array("NormalsIndex", index)));
}

std::string Uvs(const std::string& index) {
    return Element("LayerElementUV", "IndexToDirect",
                   "\t" + Array("UV", "0,0,1,0,1,1,0,1") + "\t" + Array("UVIndex", index));
}

const char* const kLayer =
    "\t\tLayer: 0 {\n\t\t\tVersion: 100\n"
    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementNormal\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
    "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: 0\n\t\t\t}\n"
    "\t\t}\n";

int UvCount(FbxMesh& mesh) {
    FbxLayerElementUV* uv = mesh.GetElementUV(0);
    return uv ? uv->GetDirectArray().GetCount() + uv->GetIndexArray().GetCount() : -1;
}
int NormalCount(FbxMesh& mesh) {
    FbxLayerElementNormal* n = mesh.GetElementNormal(0);
    return n ? n->GetDirectArray().GetCount() + n->GetIndexArray().GetCount() : -1;
}

}  // namespace

// A strict read empties the one bad element, keeps the rest of the mesh and
// goes on; the status has code 3 for a count, 4 for an index, and the
// message names the array.
TEST(ReaderFbx7Faults, ABadLayerElementIsEmptiedAndTheReadGoesOn) {
    struct Case {
        const char* name;
        std::string fields;
        FbxStatus::EStatusCode code;
        const char* message;
        int uvs, normals;  // items (direct and index) each element keeps
    } cases[] = {
        {"a UV index short of the polygon vertices", Normals("") + Uvs("0,1,2"), FbxStatus::eInvalidParameter,
         "[LayerElement] Bad number of elements in array (UVIndex)", 0, 4},
        {"a UV index past the UVs", Normals("") + Uvs("0,1,2,4"), FbxStatus::eIndexOutOfRange,
         "[LayerElement] Bad value in array (UVIndex) would cause an out of bounds access", 0, 4},
        {"a normal index equal to the normals' count", Normals("0,0,1,2") + Uvs("0,1,2,3"), FbxStatus::eIndexOutOfRange,
         "[LayerElement] Bad value in array (NormalsIndex) would cause an out of bounds access", 8, 0},
        {"a normal missing for a corner", Normals("0,1,-1,0") + Uvs("0,1,2,3"), FbxStatus::eSuccess, "", 8, 6},
        {"three direct normals for four corners",
         Element("LayerElementNormal", "Direct", "\t" + Array("Normals", "0,0,1,0,0,1,0,0,1")) + Uvs("0,1,2,3"),
         FbxStatus::eInvalidParameter, "[LayerElement] Bad number of elements in array (Normals)", 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTempFile("faults.fbx", MeshFile(kQuadPoints, "0,1,2,-4", c.fields + kLayer));
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, path, status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), c.code) << status.GetErrorString();
        if (*c.message) {
            EXPECT_TRUE(Said(status, c.message)) << status.GetErrorString();
        }
        FbxMesh* mesh = FirstMesh(scene);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonVertexCount(), 4);
        EXPECT_EQ(UvCount(*mesh), c.uvs);
        EXPECT_EQ(NormalCount(*mesh), c.normals);
        // A relaxed read takes the arrays as they are, without a word.
        FbxScene* relaxed = ReadScene(m.m, path, status, false);
        ASSERT_NE(relaxed, nullptr);
        EXPECT_FALSE(status.Error()) << status.GetErrorString();
        EXPECT_GT(UvCount(*FirstMesh(relaxed)), 0);
    }
}

// Points and polygons: whole points only, the fourth component 0; a strict
// read leaves out a mesh whose polygons name a point it lacks, a relaxed one
// keeps the index and says so; edges past the corners are left out in both.
TEST(ReaderFbx7Faults, PointsPolygonsAndEdgesAreReadAsTheFileHasThem) {
    struct Case {
        const char* name;
        std::string vertices, polygons, fields;
        bool strict;
        FbxStatus::EStatusCode code;
        const char* message;  // one of those said
        std::function<void(FbxScene&)> check;
    } cases[] = {
        {"ten values of vertices", "0,0,0,1,0,0,0,1,0,9", "0,1,-3", "", true, FbxStatus::eSuccess, "",
         [](FbxScene& s) {
             FbxMesh* mesh = FirstMesh(&s);
             ASSERT_NE(mesh, nullptr);
             ASSERT_EQ(mesh->GetControlPointsCount(), 3);
             EXPECT_EQ(mesh->GetControlPointAt(1), FbxVector4(1, 0, 0, 0));
         }},
        {"an index of no point, strict", kQuadPoints, "0,1,2,-5", "", true, FbxStatus::eIndexOutOfRange,
         "Mesh 'Quad': a polygon vertex index names no control point: the mesh is left out",
         [](FbxScene& s) {
             EXPECT_EQ(FirstMesh(&s), nullptr);
             EXPECT_NE(s.FindNodeByName("Quad"), nullptr);
         }},
        {"an index of no point, relaxed", kQuadPoints, "0,1,2,-5", "", false, FbxStatus::eFailure,
         "Mesh 'Quad': 1 polygon vertex indices name no control point: they are kept as the file has them",
         [](FbxScene& s) {
             ASSERT_NE(FirstMesh(&s), nullptr);
             EXPECT_EQ(FirstMesh(&s)->GetPolygonVertex(0, 3), 4);
         }},
        {"an edge past the corners", kQuadPoints, "0,1,2,-4", Array("Edges", "0,1,2,4"), true,
         FbxStatus::eIndexOutOfRange, "[Mesh] Bad value in array (Edges) would cause an out of bounds access",
         [](FbxScene& s) {
             ASSERT_NE(FirstMesh(&s), nullptr);
             ASSERT_EQ(FirstMesh(&s)->GetMeshEdgeCount(), 4);
             EXPECT_EQ(FirstMesh(&s)->GetMeshEdges()[2], 2);
         }},
        {"an unclosed last polygon", kQuadPoints, "0,1,-3,0,2,3", "", true, FbxStatus::eFailure,
         "Mesh 'Quad': its last polygon has no closing index: it ends with the array",
         [](FbxScene& s) {
             ASSERT_NE(FirstMesh(&s), nullptr);
             ASSERT_EQ(FirstMesh(&s)->GetPolygonCount(), 2);
             EXPECT_EQ(FirstMesh(&s)->GetPolygonSize(1), 3);
         }},
        {"coordinates that are no number", "0,0,0,1,nan,0,inf,1,0,0,1,1e99999", "0,1,2,-4", "", true,
         FbxStatus::eFailure, "Mesh 'Quad': 3 coordinates are not a finite number: read as 0",
         [](FbxScene& s) {
             ASSERT_NE(FirstMesh(&s), nullptr);
             EXPECT_EQ(FirstMesh(&s)->GetControlPointAt(1), FbxVector4(1, 0, 0, 0));
             EXPECT_EQ(FirstMesh(&s)->GetControlPointAt(3), FbxVector4(0, 1, 0, 0));
         }},
        {"a hexadecimal coordinate", "0,0,0,0x10,0,0,1,1,0,0,1,0", "0,1,2,-4", "", true, FbxStatus::eFailure,
         "The file holds numbers spelt as no decimal number is (nan, inf, hexadecimal) or past the range of a "
         "double: they are read as they stand",
         [](FbxScene& s) {
             ASSERT_NE(FirstMesh(&s), nullptr);
             EXPECT_EQ(FirstMesh(&s)->GetControlPointAt(1), FbxVector4(16, 0, 0, 0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteTempFile("points.fbx", MeshFile(c.vertices, c.polygons, c.fields));
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, path, status, c.strict);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        EXPECT_EQ(status.GetCode(), c.code) << status.GetErrorString();
        if (*c.message) {
            EXPECT_TRUE(Said(status, c.message)) << status.GetErrorString();
        }
        c.check(*scene);
    }
}

// A model's rotation of one value is that value about X, the values it
// lacks read as 0; one of four values takes the first three.
TEST(ReaderFbx7Faults, AVectorPropertyTakesTheValuesItHolds) {
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tModel: 1, \"Model::Box\", \"Null\" {\n\t\tProperties70:  {\n"
        "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\", 45\n"
        "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\", 1,2,3\n"
        "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\", 4,5,6,7\n\t\t}\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",1,0\n}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, WriteTempFile("one_value.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess) << status.GetErrorString();
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->LclRotation.Get(), FbxDouble3(45, 0, 0));
    EXPECT_EQ(box->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    EXPECT_EQ(box->LclScaling.Get(), FbxDouble3(4, 5, 6));
}

// What a reader's status said before the read stays in its history beside
// the read's own notes.
TEST(ReaderFbx7Faults, AnEarlierMessageOutlivesTheReadsNotes) {
    const std::string path = WriteTempFile("earlier.fbx", MeshFile(kQuadPoints, "0,1,2,-4", Array("Edges", "0,1,2,4")));
    Manager m;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.GetReadOptions(true));
    status.SetCode(FbxStatus::eFailure, "an earlier message");
    status.SetCode(FbxStatus::eSuccess);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
    EXPECT_TRUE(Said(status, "an earlier message"));
    EXPECT_TRUE(Said(status, "[Mesh] Bad value in array (Edges) would cause an out of bounds access"));
}

// A chain of 100,000 nested models (any file can hold one) is read without
// the reader's walks over the node tree running out of stack.
TEST(ReaderFbx7Faults, AChainOfAHundredThousandNestedModelsIsRead) {
    const int n = 100000;
    for (bool six : {false, true}) {
        SCOPED_TRACE(six ? "FBX 6" : "FBX 7");
        std::string text = six ? "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                                 "\tFBXVersion: 6100\n}\nObjects:  {\n"
                               : "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
                                 "\tFBXVersion: 7400\n}\nObjects:  {\n";
        for (int i = 1; i <= n; i++)
            text += six ? "\tModel: \"Model::N" + std::to_string(i) + "\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
                        : "\tModel: " + std::to_string(i) + ", \"Model::N" + std::to_string(i) +
                              "\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
        text += "}\nConnections:  {\n";
        for (int i = 1; i <= n; i++)
            text += six ? "\tConnect: \"OO\", \"Model::N" + std::to_string(i) +
                              "\", \"Model::" + (i == 1 ? std::string("Scene") : "N" + std::to_string(i - 1)) + "\"\n"
                        : "\tC: \"OO\"," + std::to_string(i) + "," + std::to_string(i - 1) + "\n";
        text += "}\n";
        if (six) text = fbx_file_test::WithFbx6Definitions(text);
        Manager m;
        FbxStatus status;
        FbxScene* scene = ReadScene(m.m, WriteTempFile("deep.fbx", text), status);
        ASSERT_NE(scene, nullptr) << status.GetErrorString();
        FbxNode* deepest = scene->FindNodeByName(("N" + std::to_string(n)).c_str());
        ASSERT_NE(deepest, nullptr);
        int depth = 0;
        for (FbxNode* p = deepest; p->GetParent(); p = p->GetParent()) depth++;
        EXPECT_EQ(depth, n);
    }
}

namespace {
// A stream that does not open.
class ClosedStream : public fbx_file_test::TextStream {
public:
    ClosedStream() : fbx_file_test::TextStream(empty_) {}
    bool Open(void*) override { return false; }

private:
    std::string empty_;
};
}  // namespace

// A stream that does not open is named, with its data, by their addresses.
TEST(ReaderFbx7Faults, AStreamThatDoesNotOpenIsNamed) {
    Manager m;
    ClosedStream stream;
    int data = 0;
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    EXPECT_FALSE(importer->Initialize(&stream, &data));
    char expected[96];
    std::snprintf(expected, sizeof expected, "Unable to open stream %x with data %x", (unsigned)(uintptr_t)&stream,
                  (unsigned)(uintptr_t)&data);
    EXPECT_STREQ(importer->GetStatus().GetErrorString(), expected);
    importer->Destroy();
}
