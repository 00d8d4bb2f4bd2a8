// Animation curves of FBX 7 files: curve nodes are objects of their own,
// named as their records say and connected as the file connects them; every
// curve the file holds reaches its curve node's channel.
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
// object the file does not hold: 27 curves, all on their curve nodes, 18 of
// those driving models.
TEST(ReaderFbx7Curves, AnAssimpMotionKeepsEveryCurve) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::Data("assimp_bvh_walk_ascii.fbx"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_EQ(ConnectedCurves(*scene), 27);
    FbxNode* spine = scene->FindNodeByName("Spine");
    ASSERT_NE(spine, nullptr);
    FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_NE(spine->LclScaling.GetCurveNode(layer), nullptr);
    EXPECT_EQ(spine->LclScaling.GetCurveNode(layer)->GetCurveCount(0), 1);
    int driving = 0, curves_driving = 0;
    for (int i = 0; i < layer->GetSrcObjectCount<FbxAnimCurveNode>(); i++) {
        FbxAnimCurveNode* node = layer->GetSrcObject<FbxAnimCurveNode>(i);
        if (node->GetDstPropertyCount() == 0) continue;
        driving++;
        for (unsigned c = 0; c < node->GetChannelsCount(); c++) curves_driving += node->GetCurveCount(c);
    }
    EXPECT_EQ(layer->GetSrcObjectCount<FbxAnimCurveNode>(), driving + 3);
    EXPECT_EQ(curves_driving, 18);
    // The root joint's three curve nodes stay in the layer, named.
    std::vector<std::string> said;
    for (const FbxString& s : status.GetHistory()) said.push_back(s.Buffer());
    EXPECT_EQ(said, (std::vector<std::string>{"FbxAnimCurveNode 'T' is connected to object 1000005, which the file "
                                              "does not hold: the connection is left out",
                                              "FbxAnimCurveNode 'R' is connected to object 1000005, which the file "
                                              "does not hold: the connection is left out",
                                              "FbxAnimCurveNode 'S' is connected to object 1000005, which the file "
                                              "does not hold: the connection is left out"}));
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

// A curve node on a property its model lacks stays in its layer with its
// curve, driving nothing, and nothing is said.
TEST(ReaderFbx7Curves, ACurveNodeOnAPropertyTheModelLacksStaysInItsLayer) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::WriteTempFile("glow.fbx", GlowFile("Glow", "0", "1")), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_EQ(layer->GetSrcObjectCount<FbxAnimCurveNode>(), 1);
    FbxAnimCurveNode* node = layer->GetSrcObject<FbxAnimCurveNode>(0);
    EXPECT_STREQ(node->GetName(), "Glow");
    EXPECT_EQ(node->GetDstPropertyCount(), 0);
    EXPECT_EQ(ConnectedCurves(*scene), 1);
    ASSERT_NE(node->GetCurve(0), nullptr);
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

namespace {

// A file of two models, "Box" (with a user property "Glow") and "Ball", one
// stack and layer, the curve node `node` (its record's values and block)
// of id 4, the curve 5 named `curve_name` and the connections given after
// the models' and the layer's, then the curve's (on channel "d|X").
std::string CurveNodeFile(const std::string& node, const std::string& connections,
                          const std::string& curve_connections = "\tC: \"OP\",5,4,\"d|X\"\n",
                          const std::string& curve_name = "") {
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n\tModel: 1, \"Model::Box\", \"Null\" {\n\t\tProperties70:  {\n"
           "\t\t\tP: \"Glow\", \"Number\", \"\", \"A+U\", 0\n\t\t}\n\t}\n"
           "\tModel: 6, \"Model::Ball\", \"Null\" {\n\t}\n"
           "\tAnimationStack: 2, \"AnimStack::Take\", \"\" {\n\t}\n\tAnimationLayer: 3, \"AnimLayer::Base\", \"\" "
           "{\n\t}\n"
           "\tAnimationCurveNode: 4, " +
           node +
           "\n"
           "\tAnimationCurve: 5, \"AnimCurve::" +
           curve_name +
           "\", \"\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n"
           "\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: 1,3\n\t\t}\n"
           "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 8452\n\t\t}\n\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
           "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 2\n\t\t}\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",1,0\n\tC: \"OO\",6,0\n\tC: \"OO\",3,2\n" +
           connections + curve_connections + "}\n";
}

const char* const kGlowNode =
    "\"AnimCurveNode::Glow\", \"\" {\n\t\tProperties70:  {\n\t\t\tP: \"d|X\", \"Number\", \"\", \"A\", 2\n\t\t}\n\t}";

struct CurveNodeRead {
    Manager m;
    FbxStatus status;
    FbxScene* scene = nullptr;
    FbxAnimLayer* layer = nullptr;
    FbxNode* box = nullptr;
    FbxNode* ball = nullptr;
    FbxAnimCurveNode* node = nullptr;  // the file's one curve node
    CurveNodeRead() = default;
    explicit CurveNodeRead(const std::string& file) { Read(fbx_file_test::WriteTempFile("curve_node.fbx", file)); }
    void Read(const std::string& path) {
        scene = ReadScene(m.m, path, status);
        if (!scene) return;
        if (FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0)) layer = stack->GetSrcObject<FbxAnimLayer>(0);
        box = scene->FindNodeByName("Box");
        ball = scene->FindNodeByName("Ball");
        if (scene->GetSrcObjectCount<FbxAnimCurveNode>() == 1) node = scene->GetSrcObject<FbxAnimCurveNode>(0);
    }
    // The scene written by our writer; false when the write fails.
    bool Write(const std::string& path) {
        FbxWriterFbx7 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
        return writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    }
    // The scene written by our writer into `file` of the test folder and
    // read again into `again`; false when either fails.
    bool WriteAndReadInto(CurveNodeRead& again, const char* file) {
        const std::string path = testing::TempDir() + "/" + file;
        if (!Write(path)) return false;
        again.Read(path);
        return again.scene != nullptr;
    }
    // The value the layer gives the box's translation x at frame time t.
    double BoxX(FbxTime t) { return box->EvaluateLocalTranslation(t)[0]; }
};

FbxTime FbxTimeSeconds(double seconds) {
    FbxTime t;
    t.SetSecondDouble(seconds);
    return t;
}

}  // namespace

// A curve node keeps the name its record gives it, also through a write
// and a read again; it drives the property it is connected to.
TEST(ReaderFbx7Curves, ACurveNodeKeepsItsRecordsName) {
    CurveNodeRead r(CurveNodeFile(kGlowNode, "\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"Lcl Translation\"\n"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_NE(r.node, nullptr);
    EXPECT_EQ(r.box->LclTranslation.GetCurveNode(r.layer), r.node);
    EXPECT_STREQ(r.node->GetName(), "Glow");
    EXPECT_DOUBLE_EQ(r.node->GetChannelValue<double>(0, 0.0), 2.0);
    EXPECT_TRUE(r.box->LclTranslation.GetFlag(FbxPropertyFlags::eAnimatable));
    FbxTime second;
    second.SetSecondDouble(1.0);
    EXPECT_NEAR(r.BoxX(second), 3.0, 1e-6);

    const std::string path = testing::TempDir() + "/curve_node_written.fbx";
    ASSERT_TRUE(r.Write(path)) << r.status.GetErrorString();
    CurveNodeRead again;
    again.Read(path);
    ASSERT_NE(again.scene, nullptr) << again.status.GetErrorString();
    ASSERT_NE(again.node, nullptr);
    EXPECT_STREQ(again.node->GetName(), "Glow");
    EXPECT_EQ(again.box->LclTranslation.GetCurveNode(again.layer), again.node);
    ASSERT_NE(again.node->GetCurve(0), nullptr);
    EXPECT_EQ(again.node->GetCurve(0)->KeyGetCount(), 2);
    EXPECT_NEAR(again.BoxX(second), 3.0, 1e-6);
}

// One curve node connected to two properties is one node on both.
TEST(ReaderFbx7Curves, ACurveNodeOnTwoPropertiesIsOneNode) {
    CurveNodeRead r(CurveNodeFile(kGlowNode,
                                  "\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"Lcl Translation\"\n"
                                  "\tC: \"OP\",4,6,\"Lcl Translation\"\n"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_NE(r.node, nullptr);
    EXPECT_EQ(r.box->LclTranslation.GetCurveNode(r.layer), r.node);
    EXPECT_EQ(r.ball->LclTranslation.GetCurveNode(r.layer), r.node);
    EXPECT_EQ(r.layer->GetSrcObjectCount<FbxAnimCurveNode>(), 1);
    EXPECT_EQ(r.node->GetCurveCount(0), 1);
    // Our writer writes it so.
    const std::string path = testing::TempDir() + "/curve_node_twice_written.fbx";
    ASSERT_TRUE(r.Write(path)) << r.status.GetErrorString();
    CurveNodeRead again;
    again.Read(path);
    ASSERT_NE(again.node, nullptr);
    EXPECT_EQ(again.box->LclTranslation.GetCurveNode(again.layer), again.node);
    EXPECT_EQ(again.ball->LclTranslation.GetCurveNode(again.layer), again.node);
}

// A curve node is an object like any other: without a property to drive
// it stays in its layer (or wherever the file puts it) with its curve, and
// connections from its channels' properties are made.
TEST(ReaderFbx7Curves, ACurveNodeIsConnectedAsTheFileSays) {
    struct Case {
        const char* name;
        const char* connections;
        bool in_layer;
        const char* dst_object;    // the object the curve node is a source of, besides scene and layer
        const char* src_property;  // the box's property its channel "d|X" feeds
    } cases[] = {
        {"in its layer only", "\tC: \"OO\",4,3\n", true, nullptr, nullptr},
        {"under a model", "\tC: \"OO\",4,1\n", false, "Box", nullptr},
        {"its channel to an object", "\tC: \"OO\",4,3\n\tC: \"PO\",4,\"d|X\",1\n", true, nullptr, ""},
        {"its channel to a property", "\tC: \"OO\",4,3\n\tC: \"PP\",4,\"d|X\",1,\"Glow\"\n", true, nullptr, "Glow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurveNodeRead r(CurveNodeFile(kGlowNode, c.connections));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        EXPECT_FALSE(r.status.Error()) << r.status.GetErrorString();
        ASSERT_NE(r.node, nullptr);
        EXPECT_STREQ(r.node->GetName(), "Glow");
        ASSERT_NE(r.node->GetCurve(0), nullptr);
        EXPECT_EQ(r.node->GetCurve(0)->KeyGetCount(), 2);
        EXPECT_EQ(r.layer->IsConnectedSrcObject(r.node), c.in_layer);
        EXPECT_EQ(r.box->LclTranslation.GetCurveNode(r.layer), nullptr);
        if (c.dst_object) {
            EXPECT_TRUE(r.box->IsConnectedSrcObject(r.node));
        }
        // Our writer keeps it, its curve and its place.
        const std::string path = testing::TempDir() + "/curve_node_connected_written.fbx";
        ASSERT_TRUE(r.Write(path)) << r.status.GetErrorString();
        CurveNodeRead again;
        again.Read(path);
        ASSERT_NE(again.node, nullptr);
        EXPECT_STREQ(again.node->GetName(), "Glow");
        ASSERT_NE(again.node->GetCurve(0), nullptr);
        EXPECT_EQ(again.node->GetCurve(0)->KeyGetCount(), 2);
        EXPECT_EQ(again.layer->IsConnectedSrcObject(again.node), c.in_layer);
        if (c.dst_object) {
            EXPECT_TRUE(again.box->IsConnectedSrcObject(again.node));
        }
        if (c.src_property) {
            FbxProperty fed = *c.src_property ? again.box->FindProperty(c.src_property) : again.box->RootProperty;
            ASSERT_EQ(fed.GetSrcPropertyCount(), 1);
            EXPECT_EQ(fed.GetSrcProperty(0), again.node->GetChannel(0));
        }
        if (c.src_property) {
            FbxProperty fed = *c.src_property ? r.box->FindProperty(c.src_property) : r.box->RootProperty;
            ASSERT_TRUE(fed.IsValid());
            ASSERT_EQ(fed.GetSrcPropertyCount(), 1);
            EXPECT_EQ(fed.GetSrcProperty(0), r.node->GetChannel(0));
        }
    }
}

const char* const kGlowXYNode =
    "\"AnimCurveNode::Glow\", \"\" {\n\t\tProperties70:  {\n\t\t\tP: \"d|X\", \"Number\", \"\", \"A\", 2\n"
    "\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\", 0\n\t\t}\n\t}";

// A curve is an object of its record: named as the record names it, also
// through our writer and a read again.
TEST(ReaderFbx7Curves, ACurveKeepsItsRecordsName) {
    CurveNodeRead r(CurveNodeFile(kGlowNode, "\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"Lcl Translation\"\n",
                                  "\tC: \"OP\",5,4,\"d|X\"\n", "Pulse"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_NE(r.node, nullptr);
    ASSERT_EQ(r.scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
    ASSERT_EQ(r.node->GetCurve(0), r.scene->GetSrcObject<FbxAnimCurve>(0));
    EXPECT_STREQ(r.node->GetCurve(0)->GetName(), "Pulse");
    const FbxTime second = FbxTimeSeconds(1.0);
    EXPECT_NEAR(r.BoxX(second), 3.0, 1e-6);

    CurveNodeRead again;
    ASSERT_TRUE(r.WriteAndReadInto(again, "curve_named_written.fbx")) << r.status.GetErrorString();
    ASSERT_NE(again.node, nullptr);
    ASSERT_NE(again.node->GetCurve(0), nullptr);
    EXPECT_STREQ(again.node->GetCurve(0)->GetName(), "Pulse");
    EXPECT_NEAR(again.BoxX(second), 3.0, 1e-6);
}

// One curve on two channels of its curve node is one curve on both.
TEST(ReaderFbx7Curves, ACurveOnTwoChannelsIsOneCurve) {
    CurveNodeRead r(CurveNodeFile(kGlowXYNode, "\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"Lcl Translation\"\n",
                                  "\tC: \"OP\",5,4,\"d|X\"\n\tC: \"OP\",5,4,\"d|Y\"\n"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    EXPECT_FALSE(r.status.Error()) << r.status.GetErrorString();
    ASSERT_NE(r.node, nullptr);
    EXPECT_EQ(r.scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
    ASSERT_NE(r.node->GetCurve(0), nullptr);
    EXPECT_EQ(r.node->GetCurve(1), r.node->GetCurve(0));
    EXPECT_EQ(r.node->GetCurveCount(0), 1);
    EXPECT_EQ(r.node->GetCurveCount(1), 1);
    const FbxTime second = FbxTimeSeconds(1.0);
    EXPECT_NEAR(r.box->EvaluateLocalTranslation(second)[1], 3.0, 1e-6);
    // Our writer keeps the animation of both channels.
    CurveNodeRead again;
    ASSERT_TRUE(r.WriteAndReadInto(again, "curve_twice_written.fbx")) << r.status.GetErrorString();
    ASSERT_NE(again.node, nullptr);
    for (unsigned c = 0; c < 2; c++) {
        ASSERT_NE(again.node->GetCurve(c), nullptr) << c;
        EXPECT_EQ(again.node->GetCurve(c)->KeyGetCount(), 2) << c;
    }
    EXPECT_NEAR(again.box->EvaluateLocalTranslation(second)[0], 3.0, 1e-6);
    EXPECT_NEAR(again.box->EvaluateLocalTranslation(second)[1], 3.0, 1e-6);
}

// A curve connected to nothing is still in the scene, with its keys, and
// nothing is said.
TEST(ReaderFbx7Curves, ACurveConnectedToNothingStaysInTheScene) {
    CurveNodeRead r(CurveNodeFile(kGlowNode, "\tC: \"OO\",4,3\n\tC: \"OP\",4,1,\"Lcl Translation\"\n", "", "Pulse"));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    EXPECT_FALSE(r.status.Error()) << r.status.GetErrorString();
    ASSERT_EQ(r.scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
    FbxAnimCurve* curve = r.scene->GetSrcObject<FbxAnimCurve>(0);
    EXPECT_STREQ(curve->GetName(), "Pulse");
    EXPECT_EQ(curve->KeyGetCount(), 2);
    EXPECT_EQ(curve->GetDstPropertyCount(), 0);
    ASSERT_NE(r.node, nullptr);
    EXPECT_EQ(r.node->GetCurve(0), nullptr);
    // Our writer keeps it.
    CurveNodeRead again;
    ASSERT_TRUE(r.WriteAndReadInto(again, "curve_alone_written.fbx")) << r.status.GetErrorString();
    ASSERT_EQ(again.scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
    EXPECT_STREQ(again.scene->GetSrcObject<FbxAnimCurve>(0)->GetName(), "Pulse");
    EXPECT_EQ(again.scene->GetSrcObject<FbxAnimCurve>(0)->KeyGetCount(), 2);
}

// The curve-node and curve records of an FBX 6 file are objects the same
// way, named by their records; a node connected to two properties is one
// node, a curve on two channels one curve.
TEST(ReaderFbx7Curves, AnFbx6CurveNodeRecordIsANamedObject) {
    const std::string text = fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
        "Objects:  {\n\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "\tModel: \"Model::Ball\", \"Null\" {\n\t\tVersion: 232\n\t}\n"
        "\tAnimationStack: \"AnimStack::Take\" {\n\t}\n"
        "\tAnimationLayer: \"AnimLayer::Base\" {\n\t}\n"
        "\tAnimationCurveNode: \"AnimCurveNode::Glow\" {\n\t\tProperties60:  {\n"
        "\t\t\tProperty: \"d|X\", \"Number\", \"A\",2\n\t\t\tProperty: \"d|Y\", \"Number\", \"A\",0\n\t\t}\n\t}\n"
        "\tAnimationCurve: \"AnimCurve::Pulse\" {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n"
        "\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n\t\tKeyValueFloat: *2 {\n\t\t\ta: 1,3\n\t\t}\n"
        "\t\tKeyAttrFlags: *1 {\n\t\t\ta: 8452\n\t\t}\n\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: 0,0,0,0\n\t\t}\n"
        "\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 2\n\t\t}\n\t}\n"
        "}\n"
        "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"Model::Ball\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"AnimStack::Take\", \"Model::Scene\"\n"
        "\tConnect: \"OO\", \"AnimLayer::Base\", \"AnimStack::Take\"\n"
        "\tConnect: \"OO\", \"AnimCurveNode::Glow\", \"AnimLayer::Base\"\n"
        "\tConnect: \"OP\", \"AnimCurveNode::Glow\", \"Model::Box\", \"Lcl Translation\"\n"
        "\tConnect: \"OP\", \"AnimCurveNode::Glow\", \"Model::Ball\", \"Lcl Translation\"\n"
        "\tConnect: \"OP\", \"AnimCurve::Pulse\", \"AnimCurveNode::Glow\", \"d|X\"\n"
        "\tConnect: \"OP\", \"AnimCurve::Pulse\", \"AnimCurveNode::Glow\", \"d|Y\"\n}\n");
    CurveNodeRead r;
    r.Read(fbx_file_test::WriteTempFile("curve_node6.fbx", text));
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_NE(r.node, nullptr);
    EXPECT_STREQ(r.node->GetName(), "Glow");
    EXPECT_DOUBLE_EQ(r.node->GetChannelValue<double>(0, 0.0), 2.0);
    EXPECT_EQ(r.box->LclTranslation.GetCurveNode(r.layer), r.node);
    EXPECT_EQ(r.ball->LclTranslation.GetCurveNode(r.layer), r.node);
    EXPECT_EQ(r.scene->GetSrcObjectCount<FbxAnimCurve>(), 1);
    ASSERT_NE(r.node->GetCurve(0), nullptr);
    EXPECT_STREQ(r.node->GetCurve(0)->GetName(), "Pulse");
    EXPECT_EQ(r.node->GetCurve(0)->KeyGetCount(), 2);
    EXPECT_EQ(r.node->GetCurve(1), r.node->GetCurve(0));
}

// A curve record naming an earlier curve as its reference is an instance of
// it, named by its record and holding its own keys.
TEST(ReaderFbx7Curves, ACurveInstanceIsMadeFromItsReference) {
    auto curve = [](const char* id, const char* name, const char* reference, const char* values) {
        return std::string("\tAnimationCurve: ") + id + ", \"AnimCurve::" + name + "\", \"\"" + reference +
               " {\n\t\tDefault: 0\n\t\tKeyVer: 4009\n\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n"
               "\t\tKeyValueFloat: *2 {\n\t\t\ta: " +
               values +
               "\n\t\t}\n\t\tKeyAttrFlags: *1 {\n\t\t\ta: 8452\n\t\t}\n\t\tKeyAttrDataFloat: *4 {\n\t\t\ta: "
               "0,0,0,0\n\t\t}\n\t\tKeyAttrRefCount: *1 {\n\t\t\ta: 2\n\t\t}\n\t}\n";
    };
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "References:  {\n\tReference: \"Reference_1\", \"Internal\" {\n\t\tObject: 5, \"AnimCurve::Pulse\"\n\t}\n}\n"
        "Objects:  {\n" +
        curve("5", "Pulse", "", "1,3") + curve("7", "Echo", ", \"ReferenceTo\", \"Reference_1\"", "4,6") + "}\n";
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, fbx_file_test::WriteTempFile("curve_instance.fbx", text), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), 2);
    FbxAnimCurve* pulse = scene->GetSrcObject<FbxAnimCurve>(0);
    FbxAnimCurve* echo = scene->GetSrcObject<FbxAnimCurve>(1);
    EXPECT_STREQ(pulse->GetName(), "Pulse");
    EXPECT_STREQ(echo->GetName(), "Echo");
    EXPECT_EQ(echo->GetReferenceTo(), pulse);
    ASSERT_EQ(echo->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(echo->KeyGetValue(1), 6.0f);
    EXPECT_FLOAT_EQ(pulse->KeyGetValue(1), 3.0f);
}
