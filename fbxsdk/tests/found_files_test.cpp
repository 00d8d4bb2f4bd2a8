// Files made by users' tools that once lost parts without a word, and the
// SDK's own writes of scenes read back: through the importer and exporter,
// every loss is said in the status, and what the SDK writes it reads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
// the file lost, are left out and said to be.
TEST(FoundFiles, CurvesOfALostChannelOrCurveNodeAreSaidToBeLeftOut) {
    struct Case {
        const char* file;
        const char* said;
    } cases[] = {
        {"h29_curve_to_unknown_channel.fbx",
         "AnimationCurve 422305975 is connected to channel 'Q' of AnimationCurveNode 'T', which it does not have: it "
         "is left out"},
        {"h30_curve_to_missing_curvenode.fbx",
         "AnimationCurve 422305975 is connected to object 123456789, which the file does not hold: it is left out"},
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

}  // namespace
