// Files made by users' tools that once lost parts without a word, and the
// SDK's own writes of scenes read back: through the importer and exporter,
// every loss is said in the status, and what the SDK writes it reads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

std::string Found(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/found/" + name; }

// The scene of a file read through the importer, with its status.
FbxScene* Import(FbxManager* m, const std::string& path, FbxStatus& status, FbxIOSettings* settings = nullptr) {
    FbxImporter* importer = FbxImporter::Create(m, "");
    FbxScene* scene = nullptr;
    if (importer->Initialize(path.c_str(), -1, settings)) {
        scene = FbxScene::Create(m, "read");
        if (!importer->Import(scene)) scene = nullptr;
    }
    status = importer->GetStatus();
    importer->Destroy();
    return scene;
}

std::string History(const FbxStatus& status) {
    std::string all;
    for (const FbxString& s : status.GetHistory()) all += std::string(s.Buffer()) + "\n";
    return all + "[" + status.GetErrorString() + "]";
}

// A text file of one mesh whose coordinates are the values given, and a
// curve of the keys given on the model's translation.
std::string QuadFile(const std::string& vertices, const std::string& keys) {
    const int n = 1 + (int)std::count(keys.begin(), keys.end(), ',');
    std::string times;
    for (int k = 0; k < n; k++) times += (k ? "," : "") + std::to_string(46186158000LL * k);
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n\t\tVertices: *12 {\n\t\t\ta: " +
           vertices +
           "\n\t\t}\n\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n\t}\n"
           "\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n"
           "\tAnimationStack: 30, \"AnimStack::Take\", \"\" {\n\t}\n"
           "\tAnimationLayer: 31, \"AnimLayer::Base\", \"\" {\n\t}\n"
           "\tAnimationCurveNode: 40, \"AnimCurveNode::T\", \"\" {\n\t}\n"
           "\tAnimationCurve: 50, \"AnimationCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n"
           "\t\tKeyTime: *" +
           std::to_string(n) + " {\n\t\t\ta: " + times +
           "\n\t\t}\n"
           "\t\tKeyValueFloat: *" +
           std::to_string(n) + " {\n\t\t\ta: " + keys +
           "\n\t\t}\n"
           "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 8456\n\t\t}\n"
           "\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
           "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " +
           std::to_string(n) +
           "\n\t\t}\n\t}\n"
           "}\nConnections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n\tC: \"OO\",31,30\n\tC: \"OO\",40,31\n"
           "\tC: \"OP\",40,20, \"Lcl Translation\"\n\tC: \"OP\",50,40, \"d|X\"\n}\n";
}

// The notes on numbers that are no finite number agree with each other:
// coordinates read as 0 are not said to be read as they stand, and key
// values (which are kept) are said to be.
TEST(FoundFiles, NotesOnNumbersThatAreNoFiniteNumberAgree) {
    const std::string odd =
        "The file holds numbers spelt as no decimal number is (nan, inf, hexadecimal) or past the range of a double: "
        "they are read as they stand";
    struct Case {
        const char* name;
        std::string vertices, keys;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {"coordinates",
         "0,0,0,1,nan,0,inf,1,0,0,1,0",
         "0,1",
         {"Mesh 'Quad': 2 coordinates are not a finite number: read as 0",
          odd + ", but for the mesh coordinates said to be read as 0"},
         {odd}},
        {"keys",
         "0,0,0,1,0,0,1,1,0,0,1,0",
         "0,nan,inf,3",
         {odd, "AnimationCurve 50: 2 key values are not finite numbers (NaN or infinite): they are read as they stand"},
         {}},
        {"hexadecimal", "0,0,0,0x10,0,0,1,1,0,0,1,0", "0,1", {odd}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxStatus status;
        FbxScene* scene = Import(m.m, fbx_file_test::WriteTempFile("odd.fbx", QuadFile(c.vertices, c.keys)), status);
        ASSERT_NE(scene, nullptr) << History(status);
        for (const std::string& s : c.said) EXPECT_TRUE(fbx_file_test::Said(status, s)) << s << "\n" << History(status);
        for (const std::string& s : c.unsaid) EXPECT_FALSE(fbx_file_test::Said(status, s)) << s;
    }
}

// Curves connected to a channel their curve node lacks, or to a curve node
// the file lost, stay in the scene; the connection is said to be left out.
TEST(FoundFiles, ConnectionsOfCurvesToALostChannelOrCurveNodeAreSaidToBeLeftOut) {
    struct Case {
        const char* file;
        const char* said;
    } cases[] = {
        {"h29_curve_to_unknown_channel.fbx",
         "AnimationCurve 422305975 is connected to channel 'Q' of AnimationCurveNode 'T', which it does not have: the "
         "connection is left out"},
        {"h30_curve_to_missing_curvenode.fbx",
         "AnimationCurve 422305975 is connected to object 123456789, which the file does not hold: the connection "
         "is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Manager m;
        FbxStatus status;
        FbxScene* scene = Import(m.m, Found(c.file), status);
        ASSERT_NE(scene, nullptr) << History(status);
        EXPECT_TRUE(status.Error());
        EXPECT_TRUE(fbx_file_test::Said(status, c.said)) << History(status);
    }
}

// Key values that are no finite number are kept as the file has them, and
// said to be.
TEST(FoundFiles, KeyValuesThatAreNoFiniteNumberAreSaid) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Import(m.m, Found("h23_curve_values_nan.fbx"), status);
    ASSERT_NE(scene, nullptr) << History(status);
    EXPECT_TRUE(fbx_file_test::Said(
        status,
        "AnimationCurve 964810807: 2 key values are not finite numbers (NaN or infinite): they are read as "
        "they stand"))
        << History(status);
}

// A cluster with fewer weights than indexes keeps every index, the ones
// past the weights weighing 0, and says so.
TEST(FoundFiles, AClusterShortOfWeightsWeighsTheRestZeroAndSaysSo) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Import(m.m, Found("h22_cluster_weights_short.fbx"), status);
    ASSERT_NE(scene, nullptr) << History(status);
    FbxCluster* short_cluster = nullptr;
    for (int c = 0; c < scene->GetSrcObjectCount<FbxCluster>(); c++)
        if (std::string(scene->GetSrcObject<FbxCluster>(c)->GetName()) == "Thigh.L")
            short_cluster = scene->GetSrcObject<FbxCluster>(c);
    ASSERT_NE(short_cluster, nullptr);
    ASSERT_EQ(short_cluster->GetControlPointIndicesCount(), 16);
    for (int k = 8; k < 16; k++) EXPECT_EQ(short_cluster->GetControlPointWeights()[k], 0.0) << k;
    EXPECT_GT(short_cluster->GetControlPointWeights()[0], 0.0);
    EXPECT_TRUE(fbx_file_test::Said(status,
                                    "Cluster 'Thigh.L': 8 weights for 16 indexes: the control points without a "
                                    "weight weigh 0"))
        << History(status);
}

// A quad of three materials, the polygon of the second.
FbxScene* ThreeMaterialQuad(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "made");
    FbxMesh* mesh = FbxMesh::Create(scene, "quad");
    mesh->InitControlPoints(4);
    const FbxVector4 points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; i++) mesh->SetControlPointAt(points[i], i);
    mesh->BeginPolygon();
    for (int i = 0; i < 4; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    FbxNode* node = FbxNode::Create(scene, "Quad");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    for (const char* name : {"Red", "Green", "Blue"}) node->AddMaterial(FbxSurfaceLambert::Create(scene, name));
    FbxLayerElementMaterial* e = mesh->CreateElementMaterial();
    e->SetMappingMode(FbxLayerElement::eByPolygon);
    e->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    e->GetIndexArray().Add(1);
    return scene;
}

// "Material" off leaves the materials out of a file the SDK wrote, in
// FBX 6.1 as in FBX 7; the models stay.
TEST(FoundFiles, MaterialOffLeavesTheMaterialsOutOfTheSdksOwnFiles) {
    Manager m;
    FbxStatus status;
    for (const std::string& file : {fbx_file_test::Data("blender_scene_binary.fbx"), std::string()}) {
        SCOPED_TRACE(file);
        FbxScene* scene = file.empty() ? ThreeMaterialQuad(m.m) : Import(m.m, file, status);
        ASSERT_NE(scene, nullptr) << History(status);
        const int materials = scene->GetSrcObjectCount<FbxSurfaceMaterial>();
        ASSERT_GT(materials, 0);
        for (bool six : {true, false})
            for (int format : {FbxWriterFbx7::eASCII, FbxWriterFbx7::eBINARY}) {
                SCOPED_TRACE(std::string(six ? "FBX 6.1 " : "FBX 7 ") +
                             (format == FbxWriterFbx7::eASCII ? "ASCII" : "binary"));
                const std::string path = testing::TempDir() + "/materials_" + std::to_string(::getpid()) + "_" +
                                         (six ? "6" : "7") + std::to_string(format) + ".fbx";
                // Through the exporter, as a user writes it.
                FbxIOPluginRegistry* formats = m.m->GetIOPluginRegistry();
                int id = -1;
                for (int i = 0; i < formats->GetWriterFormatCount(); i++) {
                    const std::string d = formats->GetWriterFormatDescription(i);
                    if (d.rfind(six ? "FBX 6.0 " : "FBX ", 0) == 0 && d.find("encrypted") == std::string::npos &&
                        (six || d.find("6.0") == std::string::npos) &&
                        d.find(format == FbxWriterFbx7::eASCII ? "ascii" : "binary") != std::string::npos)
                        id = i;
                }
                ASSERT_GE(id, 0);
                FbxExporter* exporter = FbxExporter::Create(m.m, "");
                ASSERT_TRUE(exporter->Initialize(path.c_str(), id) && exporter->Export(scene))
                    << exporter->GetStatus().GetErrorString();
                exporter->Destroy();
                for (bool on : {true, false}) {
                    SCOPED_TRACE(on ? "on" : "off");
                    FbxIOSettings settings(*m.m->GetIOPluginRegistry());
                    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Material", on);
                    FbxStatus read;
                    FbxScene* back = Import(m.m, path, read, &settings);
                    ASSERT_NE(back, nullptr) << History(read);
                    EXPECT_EQ(back->GetSrcObjectCount<FbxSurfaceMaterial>(), on ? materials : 0);
                    int linked = 0;
                    for (int n = 0; n < back->GetNodeCount(); n++) linked += back->GetNode(n)->GetMaterialCount();
                    EXPECT_EQ(linked > 0, on);
                    if (six) {
                        // The FBX 6 reader on its own, as the importer hands it the file.
                        FbxStatus direct;
                        FbxReaderFbx6 reader(*m.m, nullptr, 0, direct);
                        reader.SetIOSettings(&settings);
                        ASSERT_TRUE(reader.FileOpen(path.c_str())) << direct.GetErrorString();
                        ASSERT_TRUE(reader.GetReadOptions(true));
                        FbxScene* alone = FbxScene::Create(m.m, "");
                        ASSERT_TRUE(reader.Read(alone)) << direct.GetErrorString();
                        EXPECT_EQ(alone->GetSrcObjectCount<FbxSurfaceMaterial>(), on ? materials : 0);
                        reader.FileClose();
                    }
                    EXPECT_EQ(back->GetNodeCount(), scene->GetNodeCount());
                }
            }
    }
}

// A chain of n nested models under the scene's root, each a little above
// its parent; the last.
FbxNode* Chain(FbxScene* scene, int n) {
    FbxNode* parent = scene->GetRootNode();
    for (int i = 1; i <= n; i++) {
        FbxNode* node = FbxNode::Create(scene, ("Link" + std::to_string(i)).c_str());
        node->LclTranslation.Set(FbxDouble3(0, 0, 0.01));
        parent->AddChild(node);
        parent = node;
    }
    return parent;
}

// A chain of a thousand nested models with a cube at its end, written as
// Collada by the SDK, reads back whole (nesting past libxml2's default
// limit of 256); the hostile nesting of twenty thousand is still refused.
TEST(FoundFiles, TheSdksColladaOfAThousandDeepChainReadsBack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "chain");
    FbxNode* parent = Chain(scene, 1000);
    FbxMesh* mesh = FbxMesh::Create(scene, "cube");
    mesh->InitControlPoints(8);
    for (int i = 0; i < 8; i++) mesh->SetControlPointAt(FbxVector4(i & 1, (i >> 1) & 1, (i >> 2) & 1), i);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        mesh->BeginPolygon();
        for (int k : f) mesh->AddPolygon(k);
        mesh->EndPolygon();
    }
    FbxNode* cube = FbxNode::Create(scene, "Cube");
    cube->SetNodeAttribute(mesh);
    parent->AddChild(cube);
    const std::string path = testing::TempDir() + "/chain1000_" + std::to_string(::getpid()) + ".dae";
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), m.m->GetIOPluginRegistry()->FindWriterByExtension("dae")) &&
                exporter->Export(scene))
        << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    FbxStatus status;
    FbxScene* back = Import(m.m, path, status);
    ASSERT_NE(back, nullptr) << History(status);
    FbxNode* found = back->FindNodeByName("Cube");
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->GetMesh(), nullptr);
    EXPECT_EQ(found->GetMesh()->GetPolygonCount(), 12);  // the writer triangulates
    int depth = 0;
    for (FbxNode* n = found; n && n != back->GetRootNode(); n = n->GetParent()) depth++;
    EXPECT_EQ(depth, 1001);
}

// A tree deeper than a Collada file is read is still written whole, each
// model inside its parent; the reader, bounded against hostile files,
// refuses the file it makes.
TEST(FoundFiles, TheSdkWritesAColladaTreeDeeperThanItReadsBack) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "chain");
    Chain(scene, 2100);
    const std::string path = testing::TempDir() + "/chain2100_" + std::to_string(::getpid()) + ".dae";
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), m.m->GetIOPluginRegistry()->FindWriterByExtension("dae")));
    EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    std::ifstream in(path);
    ASSERT_TRUE(in.good());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int opened = 0, closed = 0, deepest = 0, depth = 0;
    for (size_t at = 0; (at = text.find('<', at)) != std::string::npos; at++) {
        if (text.compare(at, 6, "<node ") == 0) opened++, deepest = std::max(deepest, ++depth);
        if (text.compare(at, 7, "</node>") == 0) depth--, closed++;
    }
    EXPECT_EQ(opened, 2100);
    EXPECT_EQ(closed, 2100);
    EXPECT_EQ(deepest, 2100);
    FbxStatus status;
    EXPECT_EQ(Import(m.m, path, status), nullptr);
    std::remove(path.c_str());
}

// The writer of the exporter's format whose description starts so.
int WriterStartingWith(FbxManager* m, const std::string& start) {
    FbxIOPluginRegistry* formats = m->GetIOPluginRegistry();
    for (int i = 0; i < formats->GetWriterFormatCount(); i++)
        if (std::string(formats->GetWriterFormatDescription(i)).rfind(start, 0) == 0) return i;
    return -1;
}

// The blend-shape channels of a scene whose percentage a curve animates,
// by name, with the curve's key count.
std::vector<std::pair<std::string, int>> AnimatedShapeChannels(FbxScene* scene) {
    std::vector<std::pair<std::string, int>> out;
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    for (int c = 0; layer && c < scene->GetSrcObjectCount<FbxBlendShapeChannel>(); c++) {
        FbxBlendShapeChannel* channel = scene->GetSrcObject<FbxBlendShapeChannel>(c);
        FbxAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer);
        FbxAnimCurve* curve = node ? node->GetCurve(0) : nullptr;
        if (curve && curve->KeyGetCount() > 0) out.emplace_back(channel->GetName(), curve->KeyGetCount());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The skinned character with two animated shape keys, written by the SDK
// as FBX 6.1, keeps the curves of both shapes.
TEST(FoundFiles, TheSdksFbx61OfASkinnedShapeKeyedCharacterKeepsTheShapeCurves) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Import(m.m, Found("b_charshape.fbx"), status);
    ASSERT_NE(scene, nullptr) << History(status);
    const auto animated = AnimatedShapeChannels(scene);
    ASSERT_EQ(animated.size(), 2u);
    for (const char* format : {"FBX 6.0 binary", "FBX 6.0 ascii"}) {
        SCOPED_TRACE(format);
        const std::string path = testing::TempDir() + "/charshape_" + std::to_string(::getpid()) + ".fbx";
        FbxExporter* exporter = FbxExporter::Create(m.m, "");
        ASSERT_TRUE(exporter->Initialize(path.c_str(), WriterStartingWith(m.m, format)) && exporter->Export(scene))
            << exporter->GetStatus().GetErrorString();
        exporter->Destroy();
        FbxStatus read;
        FbxScene* back = Import(m.m, path, read);
        ASSERT_NE(back, nullptr) << History(read);
        EXPECT_EQ(AnimatedShapeChannels(back), animated);
    }
}

// The skinned character with animated shape keys, written by the SDK as
// Collada, reads back with its mesh, skin and shapes.
TEST(FoundFiles, TheSdksColladaOfASkinnedShapeKeyedCharacterReadsBack) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Import(m.m, Found("b_charshape.fbx"), status);
    ASSERT_NE(scene, nullptr) << History(status);
    const std::string path = testing::TempDir() + "/charshape_" + std::to_string(::getpid()) + ".dae";
    FbxExporter* exporter = FbxExporter::Create(m.m, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str(), m.m->GetIOPluginRegistry()->FindWriterByExtension("dae")) &&
                exporter->Export(scene))
        << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    FbxStatus read;
    FbxScene* back = Import(m.m, path, read);
    ASSERT_NE(back, nullptr) << History(read);
    FbxNode* character = back->FindNodeByName("Character");
    ASSERT_NE(character, nullptr);
    ASSERT_NE(character->GetMesh(), nullptr);
    EXPECT_GT(character->GetMesh()->GetDeformerCount(FbxDeformer::eSkin), 0);
    EXPECT_GT(character->GetMesh()->GetDeformerCount(FbxDeformer::eBlendShape), 0);
    // The shape keys' animation reads back with it.
    const auto animated = AnimatedShapeChannels(scene);
    ASSERT_EQ(animated.size(), 2u);
    EXPECT_EQ(AnimatedShapeChannels(back).size(), animated.size());
    // assimp (a black box, where it is installed) reads the file with its
    // mesh and animation.
    if (std::system("command -v assimp >/dev/null 2>&1") == 0) {
        const std::string listing = path + ".txt";
        const int code = std::system(("assimp info '" + path + "' > '" + listing + "' 2>&1").c_str());
        const std::string info = fbx_file_test::FileText(listing);
        EXPECT_EQ(code, 0) << info;
        EXPECT_NE(info.find("Meshes:             1"), std::string::npos) << info;
        EXPECT_NE(info.find("Animations:         1"), std::string::npos) << info;
    }
}

// An FBX file assimp writes (an animated bar made in Blender) leaves the
// null records of its nested lists out, so that assimp and Blender refuse
// it: the SDK reads its bar and its animation, and says what is wrong.
TEST(FoundFiles, AFileWithoutTheNullRecordsOfItsListsReadsAndIsSaidToLackThem) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = Import(m.m, Found("assimp_animated_bar.fbx"), status);
    ASSERT_NE(scene, nullptr) << History(status);
    FbxNode* bar = scene->FindNodeByName("Bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->GetMesh(), nullptr);
    EXPECT_EQ(bar->GetMesh()->GetPolygonCount(), 12);
    EXPECT_GT(scene->GetSrcObjectCount<FbxAnimCurve>(), 0);
    EXPECT_TRUE(fbx_file_test::Said(
        status,
        "The file's nested record lists end without their null records (its writer left them out): they are "
        "read as they stand, but readers that hold to the format refuse the file"))
        << History(status);
}

}  // namespace
