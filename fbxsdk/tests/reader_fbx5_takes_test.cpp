// The takes of an FBX 5 file of the old layout: the take the file calls
// current is the option the read options give and the scene's active one;
// each take's layer is "Layer0".
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

TEST(ReaderFbx5Takes, TheCurrentTakeIsTheOptionAndTheActiveStack) {
    const std::string text =
        "; FBX 5.0.0 project file\n"
        "Model: \"Model::Box\" {\n}\n"
        "Takes:  {\n\tCurrent: \"Run\"\n"
        "\tTake: \"Walk\" {\n\t\tLocalTime: 0,46186158000\n\t}\n"
        "\tTake: \"Run\" {\n\t\tLocalTime: 0,23093079000\n\t}\n}\n";
    const std::string path = fbx_file_test::WriteTempFile("takes5.fbx", text);
    Manager m;
    FbxIOSettings settings(*m.m->GetIOPluginRegistry());
    FbxImporter* importer = FbxImporter::Create(m.m, "");
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, &settings)) << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    importer->Destroy();
    EXPECT_EQ(std::string(settings.GetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Current_Take_Name", "-").c_str()),
              "Run");
    ASSERT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 2);
    FbxProperty active = scene->FindProperty("ActiveAnimStackName");
    ASSERT_TRUE(active.IsValid());
    EXPECT_STREQ(active.Get<FbxString>().Buffer(), "Run");
    for (int i = 0; i < 2; i++) {
        FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(i);
        ASSERT_EQ(stack->GetSrcObjectCount<FbxAnimLayer>(), 1);
        EXPECT_STREQ(stack->GetSrcObject<FbxAnimLayer>(0)->GetName(), "Layer0");
    }
}
