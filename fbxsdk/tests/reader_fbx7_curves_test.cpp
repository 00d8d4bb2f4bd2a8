// Animation curves of FBX 7 files: every curve the file holds reaches its
// property, and a curve node connected to no object, or to a property its
// model lacks, is left out with a note.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

namespace {

int ConnectedCurves(FbxScene& scene) {
    int connected = 0;
    for (int i = 0; i < scene.GetSrcObjectCount<FbxAnimCurve>(); i++)
        connected += scene.GetSrcObject<FbxAnimCurve>(i)->GetDstPropertyCount() > 0;
    return connected;
}

}  // namespace

// assimp writes a BVH file's motion with curve nodes on "Lcl Scale" (the
// model's "Lcl Scaling") and, having lost the root joint's model, on an
// object the file does not hold: 27 curves, 18 of them on models.
TEST(ReaderFbx7Curves, AnAssimpMotionKeepsEveryCurveItsModelsHold) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::Data("assimp_bvh_walk_ascii.fbx"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(ConnectedCurves(*scene), 18);
    FbxNode* spine = scene->FindNodeByName("Spine");
    ASSERT_NE(spine, nullptr);
    FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_NE(spine->LclScaling.GetCurveNode(layer), nullptr);
    EXPECT_EQ(spine->LclScaling.GetCurveNode(layer)->GetCurveCount(0), 1);
    // The root joint's three curve nodes are named.
    std::vector<std::string> said;
    for (const FbxString& s : status.GetHistory()) said.push_back(s.Buffer());
    EXPECT_EQ(said, (std::vector<std::string>{
                        "AnimationCurveNode 'T' is connected to object 1000005, which the file does not hold: its 3 "
                        "curves are left out",
                        "AnimationCurveNode 'R' is connected to object 1000005, which the file does not hold: its 3 "
                        "curves are left out",
                        "AnimationCurveNode 'S' is connected to object 1000005, which the file does not hold: its 3 "
                        "curves are left out"}));
}

// A file of one curve node "Glow" on property `property` of model "Box",
// with one curve of the key times given.
std::string GlowFile(const char* property, const std::string& times, const std::string& values) {
    int n = 1;
    for (char c : times) n += c == ',';
    const std::string count = std::to_string(n);
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tModel: 1, \"Model::Box\", \"Null\" {\n\t}\n"
           "\tAnimationStack: 2, \"AnimStack::Take\", \"\" {\n\t}\n\tAnimationLayer: 3, \"AnimLayer::Base\", \"\" "
           "{\n\t}\n"
           "\tAnimationCurveNode: 4, \"AnimCurveNode::Glow\", \"\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\", 0\n\t\t}\n\t}\n"
           "\tAnimationCurve: 5, \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n"
           "\t\tKeyTime: *" +
           count + " {\n\t\t\ta: " + times + "\n\t\t}\n\t\tKeyValueFloat: *" + count + " {\n\t\t\ta: " + values +
           "\n\t\t}\n\t\tKeyAttrFlags: *1 {\n\t\t\ta: 0\n\t\t}\n\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
           "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: " +
           count +
           "\n\t\t}\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",3,2\n\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"" +
           property + "\"\n\tC: \"OP\",5,4,\"d|X\"\n}\n";
}

// A curve node on a property its model lacks is named with it.
TEST(ReaderFbx7Curves, ACurveNodeOnAPropertyTheModelLacksIsNamed) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::WriteTempFile("glow.fbx", GlowFile("Glow", "0", "1")), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_STREQ(status.GetErrorString(),
                 "AnimationCurveNode 'Glow' is connected to property 'Glow' of 'Box', which it does not have: its "
                 "curve is left out");
    EXPECT_EQ(ConnectedCurves(*scene), 0);
}

// Key times that go back are read as the file orders them, and said.
TEST(ReaderFbx7Curves, KeyTimesThatGoBackAreNamed) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(
        m.m,
        fbx_file_test::WriteTempFile("back.fbx", GlowFile("Lcl Translation", "0,46186158000,23093079000", "1,0,1")),
        status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_STREQ(status.GetErrorString(),
                 "AnimationCurve 5: the time of key 2 is before the key's before it: the keys are read as the file "
                 "orders them");
    EXPECT_EQ(ConnectedCurves(*scene), 1);
}
