// Object records of FBX 7 files read from ASCII text: the fields older files
// keep beside a camera's properties, a camera switcher's camera names,
// shading implementations with their binding tables, and ids used by more
// than one record.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

std::string WriteTemp(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// A file of one node attribute record of the sub-type holding the fields,
// on a model under the root.
std::string AttributeFile(const char* sub, const std::string& fields) {
    return std::string(
               "; FBX 7.4.0 project file\n"
               "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
               "Objects:  {\n"
               "\tNodeAttribute: 10, \"NodeAttribute::Attr\", \"") +
           sub + "\" {\n" + fields +
           "\t}\n"
           "\tModel: 20, \"Model::Holder\", \"" +
           sub +
           "\" {\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
}

FbxDouble3 Double3(const FbxObject* o, const char* name) { return o->FindProperty(name).Get<FbxDouble3>(); }

TEST(FbxObjectRecords, LegacyViewFieldsReadAndPropertiesWin) {
    const std::string legacy =
        "\t\tVersion: 0\n\t\tPosition: 1,2,3\n\t\tUp: 0,0,1\n\t\tLookAt: 4,5,6\n"
        "\t\tShowInfoOnMoving: 0\n\t\tShowAudio: 1\n\t\tAudioColor: 1,0.5,0\n\t\tCameraOrthoZoom: 2.5\n";
    const struct {
        const char* name;
        std::string fields;
        double zoom;
        FbxDouble3 look_at;
        bool show_info, show_audio;
    } cases[] = {
        {"fields alone", legacy, 2.5, FbxDouble3(4, 5, 6), false, true},
        {"properties after the fields",
         legacy + "\t\tProperties70:  {\n\t\t\tP: \"OrthoZoom\", \"double\", \"Number\", \"\",7\n"
                  "\t\t\tP: \"InterestPosition\", \"Vector3D\", \"Vector\", \"\",9,8,7\n\t\t}\n",
         7.0, FbxDouble3(9, 8, 7), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fbx_file_test::Manager m;
        std::string error;
        FbxScene* scene =
            fbx_file_test::ReadScene(m.m, WriteTemp("camera_legacy.fbx", AttributeFile("Camera", c.fields)), &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxNode* holder = scene->FindNodeByName("Holder");
        ASSERT_NE(holder, nullptr);
        FbxCamera* camera = FbxCast<FbxCamera>(holder->GetNodeAttribute());
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(Double3(camera, "Position"), FbxDouble3(1, 2, 3));
        EXPECT_EQ(Double3(camera, "UpVector"), FbxDouble3(0, 0, 1));
        EXPECT_EQ(Double3(camera, "InterestPosition"), c.look_at);
        EXPECT_EQ(Double3(camera, "AudioColor"), FbxDouble3(1, 0.5, 0));
        EXPECT_EQ(camera->FindProperty("ShowInfoOnMoving").Get<bool>(), c.show_info);
        EXPECT_EQ(camera->FindProperty("ShowAudio").Get<bool>(), c.show_audio);
        EXPECT_DOUBLE_EQ(camera->FindProperty("OrthoZoom").Get<double>(), c.zoom);
    }
}

// A record without the fields keeps the view its camera is made with (the
// class template's), while the flags, the audio colour and the zoom take
// their standard values; its properties still say more.
TEST(FbxObjectRecords, MissingLegacyFieldsTakeTheirStandardValues) {
    const std::string definitions =
        "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"NodeAttribute\" {\n\t\tCount: 1\n"
        "\t\tPropertyTemplate: \"FbxCamera\" {\n\t\t\tProperties70:  {\n"
        "\t\t\t\tP: \"Position\", \"Vector\", \"\", \"A\",7,7,7\n"
        "\t\t\t\tP: \"OrthoZoom\", \"double\", \"Number\", \"\",5\n"
        "\t\t\t\tP: \"AudioColor\", \"ColorRGB\", \"Color\", \"\",1,1,1\n"
        "\t\t\t\tP: \"ShowInfoOnMoving\", \"bool\", \"\", \"\",0\n"
        "\t\t\t\tP: \"ShowAudio\", \"bool\", \"\", \"\",1\n\t\t\t}\n\t\t}\n\t}\n}\n";
    const struct {
        const char* name;
        std::string fields;
        double zoom;
    } cases[] = {
        {"no fields", "", 1.0},
        {"properties", "\t\tProperties70:  {\n\t\t\tP: \"OrthoZoom\", \"double\", \"Number\", \"\",3\n\t\t}\n", 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fbx_file_test::Manager m;
        std::string text = AttributeFile("Camera", c.fields);
        text.insert(text.find("Objects:"), definitions);
        std::string error;
        FbxScene* scene = fbx_file_test::ReadScene(m.m, WriteTemp("camera_bare.fbx", text), &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxCamera* camera = FbxCast<FbxCamera>(scene->FindNodeByName("Holder")->GetNodeAttribute());
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(Double3(camera, "Position"), FbxDouble3(7, 7, 7));
        EXPECT_EQ(Double3(camera, "AudioColor"), FbxDouble3(0, 1, 0));
        EXPECT_TRUE(camera->FindProperty("ShowInfoOnMoving").Get<bool>());
        EXPECT_FALSE(camera->FindProperty("ShowAudio").Get<bool>());
        EXPECT_DOUBLE_EQ(camera->FindProperty("OrthoZoom").Get<double>(), c.zoom);
    }
}

TEST(FbxObjectRecords, SwitcherTakesItsCameraIndexAndNames) {
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(
        m.m,
        WriteTemp("switcher.fbx", AttributeFile("CameraSwitcher",
                                                "\t\tVersion: 101\n\t\tCameraId: 2\n"
                                                "\t\tCameraIndexName: \"Model::Left\", \"Right\"\n")),
        &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxCameraSwitcher* switcher = FbxCast<FbxCameraSwitcher>(scene->FindNodeByName("Holder")->GetNodeAttribute());
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 2);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(0), "Left");
    EXPECT_STREQ(switcher->GetCameraName(1), "Right");
}

// The file's top-level "Switcher" block speaks for the scene's switcher,
// over what the switcher's own record said.
TEST(FbxObjectRecords, TheSwitcherBlockGoesToTheScenesSwitcher) {
    std::string text = AttributeFile("CameraSwitcher", "\t\tCameraId: 1\n\t\tCameraIndexName: \"Model::Old\"\n");
    text += "Switcher:  {\n\tCameraId: 3\n\tCameraIndexName: \"Model::Left\", \"Model::Right\"\n}\n";
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, WriteTemp("scene_switcher.fbx", text), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxCameraSwitcher* switcher = scene->GetGlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(switcher, nullptr);
    EXPECT_EQ(switcher->GetDefaultCameraIndex(), 3);
    ASSERT_EQ(switcher->GetCameraNameCount(), 2);
    EXPECT_STREQ(switcher->GetCameraName(1), "Right");
}

// The switcher's animated index counts through its camera names in the
// file; read, it counts through the scene's cameras. A value naming no
// camera stays.
TEST(FbxObjectRecords, SwitcherIndicesCountThroughTheScenesCameras) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "switching");
    for (const char* name : {"CamB", "CamA"}) {
        FbxNode* node = FbxNode::Create(scene, name);
        node->SetNodeAttribute(FbxCamera::Create(scene, name));
        scene->GetRootNode()->AddChild(node);
    }
    FbxNode* holder = FbxNode::Create(scene, "Holder");
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(scene, "Switcher");
    holder->SetNodeAttribute(switcher);
    scene->GetRootNode()->AddChild(holder);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    FbxAnimCurveNode* node = switcher->CameraIndex.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "Index");
    node->ConnectToChannel(curve, 0u);
    curve->KeyModifyBegin();
    const float values[] = {1, 2, 3};
    for (int i = 0; i < 3; i++) {
        FbxTime t;
        t.SetSecondDouble(i);
        curve->KeySetValue(curve->KeyAdd(t), values[i]);
    }
    curve->KeyModifyEnd();
    node->SetChannelValue(0, 1.0);
    const std::string path = testing::TempDir() + "/switcher_indices.fbx";
    std::string error;
    ASSERT_NE(fbx_file_test::WriteAndReadBack(m.m, scene, {"ascii_7400", 1, "FBX201400", false}, path, &error), nullptr)
        << error;
    // The names as another tool lists them: A first.
    std::ofstream(path, std::ios::app)
        << "Switcher:  {\n\tCameraId: 1\n\tCameraIndexName: \"Model::CamA\", \"Model::CamB\", \"Model::Gone\"\n}\n";
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxCameraSwitcher* read = back->GetGlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(read, nullptr);
    FbxAnimCurveNode* read_node =
        read->CameraIndex.GetCurveNode(back->GetSrcObject<FbxAnimStack>()->GetSrcObject<FbxAnimLayer>());
    ASSERT_NE(read_node, nullptr);
    EXPECT_EQ(read_node->GetChannelValue<int>(0, 0), 2);
    FbxAnimCurve* read_curve = read_node->GetCurve(0);
    ASSERT_NE(read_curve, nullptr);
    ASSERT_EQ(read_curve->KeyGetCount(), 3);
    EXPECT_EQ(read_curve->KeyGetValue(0), 2.0f);
    EXPECT_EQ(read_curve->KeyGetValue(1), 1.0f);
    EXPECT_EQ(read_curve->KeyGetValue(2), 3.0f);
}

// The connections of an id given twice go to the first object read for it;
// the second record is read all the same.
TEST(FbxObjectRecords, AnIdGivenTwiceNamesItsFirstObject) {
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tModel: 20, \"Model::First\", \"Null\" {\n\t}\n"
        "\tModel: 20, \"Model::Second\", \"Null\" {\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",20,0\n}\n";
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, WriteTemp("twice.fbx", text), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "First");
    EXPECT_NE(scene->FindNodeByName("Second"), nullptr);
}

// Implementations, binding tables and operators are kept with their
// properties and entries; an entry short of values reads empty names.
TEST(FbxObjectRecords, BindingTablesKeepTheirEntries) {
    const std::string text =
        "; FBX 7.4.0 project file\n"
        "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n"
        "\tImplementation: 30, \"Implementation::Impl\", \"\" {\n\t\tVersion: 100\n"
        "\t\tProperties70:  {\n\t\t\tP: \"RenderAPI\", \"KString\", \"\", \"\", \"OpenGL\"\n\t\t}\n\t}\n"
        "\tBindingTable: 31, \"BindingTable::Root\", \"\" {\n\t\tVersion: 100\n"
        "\t\tProperties70:  {\n\t\t\tP: \"TargetName\", \"KString\", \"\", \"\", \"root\"\n\t\t}\n"
        "\t\tEntry: \"Maya|color\", \"FbxPropertyEntry\", \"diffuse\", \"FbxSemanticEntry\"\n"
        "\t\tEntry: \"Maya|alpha\", \"FbxPropertyEntry\"\n\t}\n"
        "\tBindingOperator: 32, \"BindingOperator::Op\", \"\" {\n"
        "\t\tEntry: \"a\", \"FbxOperatorEntry\", \"b\", \"FbxConstantEntry\"\n\t}\n"
        "}\n"
        "Connections:  {\n\tC: \"OO\",31,30\n}\n";
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m.m, WriteTemp("bindings.fbx", text), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxImplementation* implementation = scene->GetSrcObject<FbxImplementation>();
    ASSERT_NE(implementation, nullptr);
    EXPECT_STREQ(implementation->RenderAPI.Get().Buffer(), "OpenGL");
    FbxBindingTable* table = scene->GetSrcObject<FbxBindingTable>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(implementation->GetSrcObject<FbxBindingTable>(), table);
    EXPECT_STREQ(table->TargetName.Get().Buffer(), "root");
    ASSERT_EQ(table->GetEntryCount(), 2);
    const FbxBindingTableEntry* full = table->GetEntry(0);
    EXPECT_STREQ(full->GetSource(), "Maya|color");
    EXPECT_STREQ(full->GetEntryType(true), "FbxPropertyEntry");
    EXPECT_STREQ(full->GetDestination(), "diffuse");
    EXPECT_STREQ(full->GetEntryType(false), "FbxSemanticEntry");
    EXPECT_STREQ(table->GetEntry(1)->GetSource(), "Maya|alpha");
    EXPECT_STREQ(table->GetEntry(1)->GetDestination(), "");
    FbxBindingOperator* op = scene->GetSrcObject<FbxBindingOperator>();
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->GetEntryCount(), 1);
    EXPECT_STREQ(op->GetEntry(0)->GetEntryType(false), "FbxConstantEntry");
}

}  // namespace
