// The connection kinds of FBX 7 files besides "OO", "OP" and "PO": "OD"
// (as "OO"), "PP" (property to property), "EP" (the document feeds a
// property); unknown kinds are left out.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

const char* kHead7400 =
    "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";

// The id a text file gives the object record of that name.
std::string IdOf(const std::string& text, const std::string& record) {
    std::smatch m;
    const std::regex re("\\t[A-Za-z]+: (-?[0-9]+), \"" + record + "\"");
    return std::regex_search(text, m, re) ? m[1].str() : "";
}

TEST(FbxConnectionKinds, OdPpAndEpConnectAndOthersAreLeftOut) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "kinds");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxProperty gain = FbxProperty::Create(box, FbxDoubleDT(), "Gain");
    gain.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    gain.Set(0.5);
    FbxSurfacePhong::Create(scene, "Paint");
    const std::string path = testing::TempDir() + "/kinds.fbx";
    std::string error;
    ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, scene, {"a", 1, "FBX202000", false}, path, &error), nullptr)
        << error;
    std::string text = fbx_file_test::FileText(path);
    const std::string box_id = IdOf(text, "Model::Box"), paint_id = IdOf(text, "Material::Paint");
    ASSERT_FALSE(box_id.empty());
    ASSERT_FALSE(paint_id.empty());
    const size_t at = text.find("Connections:  {\n");
    ASSERT_NE(at, std::string::npos);
    text.insert(at + 16, "\tC: \"OD\", " + paint_id + ", " + box_id + "\n\tC: \"EP\", " + box_id +
                             ", \"Gain\"\n\tC: \"PP\", " + box_id + ", \"Gain\", " + paint_id +
                             ", \"DiffuseFactor\"\n\tC: \"XX\", " + paint_id + ", " + box_id + "\n\tC: \"EP\", " +
                             box_id + ", \"NoSuchProperty\"\n");
    const std::string edited = testing::TempDir() + "/kinds_edited.fbx";
    std::ofstream(edited, std::ios::binary) << text;
    FbxScene* back = fbx_file_test::ReadScene(m.m, edited, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* node = back->FindNodeByName("Box");
    FbxSurfacePhong* material = back->GetSrcObject<FbxSurfacePhong>();
    ASSERT_TRUE(node && material);
    // "OD" as "OO": the material is the node's, once.
    EXPECT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    // "EP": the scene feeds the node's property.
    FbxProperty fed = node->FindProperty("Gain");
    ASSERT_TRUE(fed.IsValid());
    EXPECT_TRUE(fed.IsConnectedSrcObject(back));
    // "PP": the material's factor takes the node's property as its source.
    ASSERT_EQ(material->DiffuseFactor.GetSrcPropertyCount(), 1);
    EXPECT_EQ(material->DiffuseFactor.GetSrcProperty(0).GetName(), FbxString("Gain"));
}


// An object connection given twice: a layered texture keeps its texture
// twice and a node its material twice; a node's mesh stays one attribute.
TEST(FbxConnectionKinds, ARepeatedObjectConnectionIsKeptOnlyForLayeredTexturesAndNodeMaterials) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "repeats");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    FbxMesh* mesh = FbxMesh::Create(scene, "Shape");
    mesh->InitControlPoints(3);
    box->SetNodeAttribute(mesh);
    FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
    FbxShape* smile = FbxShape::Create(scene, "SmileShape");
    smile->InitControlPoints(3);
    mesh->AddDeformer(blend);
    blend->AddBlendShapeChannel(channel);
    channel->AddTargetShape(smile);
    FbxSurfacePhong* paint = FbxSurfacePhong::Create(scene, "Paint");
    box->AddMaterial(paint);
    FbxLayeredTexture* stack = FbxLayeredTexture::Create(scene, "Stack");
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "Grain");
    grain->SetFileName("grain.png");
    stack->ConnectSrcObject(grain);
    paint->Diffuse.ConnectSrcObject(stack);
    const std::string path = testing::TempDir() + "/repeats.fbx";
    std::string error;
    ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, scene, {"a", 1, "FBX202000", false}, path, &error), nullptr)
        << error;
    std::string text = fbx_file_test::FileText(path);
    const std::string box_id = IdOf(text, "Model::Box"), paint_id = IdOf(text, "Material::Paint"),
                      stack_id = IdOf(text, "LayeredTexture::Stack"), grain_id = IdOf(text, "Texture::Grain"),
                      shape_id = IdOf(text, "Geometry::Shape"), blend_id = IdOf(text, "Deformer::Blend"),
                      channel_id = IdOf(text, "SubDeformer::Smile"), smile_id = IdOf(text, "Geometry::SmileShape");
    for (const std::string* id :
         {&box_id, &paint_id, &stack_id, &grain_id, &shape_id, &blend_id, &channel_id, &smile_id})
        ASSERT_FALSE(id->empty()) << text;
    const size_t at = text.find("Connections:  {\n");
    ASSERT_NE(at, std::string::npos);
    // After the file's own connections, each once more.
    const size_t end = text.find("}", at);
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "\tC: \"OO\", " + grain_id + ", " + stack_id + "\n\tC: \"OO\", " + paint_id + ", " + box_id +
                         "\n\tC: \"OO\", " + shape_id + ", " + box_id + "\n\tC: \"OO\", " + smile_id + ", " +
                         channel_id + "\n\tC: \"OO\", " + blend_id + ", " + shape_id + "\n");
    const std::string edited = testing::TempDir() + "/repeats_edited.fbx";
    std::ofstream(edited, std::ios::binary) << text;
    FbxScene* back = fbx_file_test::ReadScene(m.m, edited, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* node = back->FindNodeByName("Box");
    FbxLayeredTexture* layered = back->GetSrcObject<FbxLayeredTexture>();
    ASSERT_TRUE(node && layered);
    ASSERT_EQ(layered->GetSrcObjectCount<FbxTexture>(), 2);
    EXPECT_EQ(layered->GetSrcObject<FbxTexture>(0), layered->GetSrcObject<FbxTexture>(1));
    EXPECT_EQ(node->GetMaterialCount(), 2);
    EXPECT_EQ(node->GetMaterial(0), node->GetMaterial(1));
    EXPECT_EQ(node->GetNodeAttributeCount(), 1);
    // A shape given twice to its channel is its one target; a deformer given
    // twice to its geometry deforms it once.
    FbxMesh* read_mesh = node->GetMesh();
    ASSERT_NE(read_mesh, nullptr);
    EXPECT_EQ(read_mesh->GetDeformerCount(), 1);
    FbxBlendShapeChannel* read_channel = back->GetSrcObject<FbxBlendShapeChannel>();
    ASSERT_NE(read_channel, nullptr);
    EXPECT_EQ(read_channel->GetTargetShapeCount(), 1);
    // Taking one link off leaves its twin.
    FbxTexture* texture = layered->GetSrcObject<FbxTexture>(0);
    ASSERT_TRUE(layered->DisconnectSrcObject(texture));
    EXPECT_EQ(layered->GetSrcObjectCount<FbxTexture>(), 1);
    EXPECT_TRUE(layered->IsConnectedSrcObject(texture));
    ASSERT_TRUE(layered->DisconnectSrcObject(texture));
    EXPECT_EQ(layered->GetSrcObjectCount<FbxTexture>(), 0);
    EXPECT_FALSE(layered->IsConnectedSrcObject(texture));
}

}  // namespace

// An "OO" pair of kinds that do not join otherwise (a layer under no stack,
// a cluster under no skin) is a plain connection.
TEST(FbxConnectionKinds, PairsOfOtherKindsArePlainConnections) {
    const std::string text = std::string(kHead7400) +
                             "Objects:  {\n\tModel: 10, \"Model::Box\", \"Null\" {\n\t}\n"
                             "\tAnimationLayer: 20, \"AnimLayer::Loose\", \"\" {\n\t}\n"
                             "\tDeformer: 30, \"SubDeformer::Bone\", \"Cluster\" {\n\t}\n}\n"
                             "Connections:  {\n\tC: \"OO\",10,0\n\tC: \"OO\",20,10\n\tC: \"OO\",30,10\n}\n";
    fbx_file_test::TextRead r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* box = r.scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetSrcObjectCount<FbxAnimLayer>(), 1);
    EXPECT_STREQ(box->GetSrcObject<FbxAnimLayer>(0)->GetName(), "Loose");
    ASSERT_EQ(box->GetSrcObjectCount<FbxCluster>(), 1);
    EXPECT_STREQ(box->GetSrcObject<FbxCluster>(0)->GetName(), "Bone");
}

// A node connected under a second node is joined there too and not moved:
// its first parent stays its parent and keeps it as a child.
TEST(FbxConnectionKinds, ASecondParentIsJoinedBesideTheFirst) {
    const std::string text =
        std::string(kHead7400) +
        "Objects:  {\n\tModel: 10, \"Model::First\", \"Null\" {\n\t}\n"
        "\tModel: 20, \"Model::Second\", \"Null\" {\n\t}\n"
        "\tModel: 30, \"Model::Child\", \"Null\" {\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",10,0\n\tC: \"OO\",20,0\n\tC: \"OO\",30,10\n\tC: \"OO\",30,20\n"
        "\tC: \"OO\",30,10\n}\n";
    fbx_file_test::TextRead r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* first = r.scene->FindNodeByName("First");
    FbxNode* second = r.scene->FindNodeByName("Second");
    FbxNode* child = r.scene->FindNodeByName("Child");
    ASSERT_TRUE(first && second && child);
    EXPECT_EQ(child->GetParent(), first);
    ASSERT_EQ(first->GetChildCount(), 1);
    EXPECT_EQ(first->GetChild(0), child);
    ASSERT_EQ(second->GetChildCount(), 1);
    EXPECT_EQ(second->GetChild(0), child);
    EXPECT_EQ(child->GetDstObjectCount<FbxNode>(), 2);
}
