// Take channels of the older layouts are read as channel trees: a channel
// with an animation layer keeps its base keys, or, when the import asks for
// it, gets the blend of its layers sampled into them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;
using fbx_file_test::Manager;

namespace {

// Base X runs linearly from 0 to 10 over the first second; its layer adds a
// linear 1 -> 3 over the same second. Times are in the file's ticks.
const char* const kLayeredTake =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
    "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n}\n"
    "Objects:  {\n\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
    "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n}\n"
    "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
    "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n"
    "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n"
    "\t\t\tChannel: \"Transform\" {\n"
    "\t\t\t\tChannel: \"T\" {\n"
    "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
    "\t\t\t\t\t\tKey: 0,0,L,46186158000,10,L\n\t\t\t\t\t}\n"
    "\t\t\t\t\tLayerType: 1\n"
    "\t\t\t\t\tLayerChannel: \"T\" {\n"
    "\t\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\t\tKeyVer: 4005\n"
    "\t\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\t\tKey: 0,1,L,46186158000,3,L\n\t\t\t\t\t\t}\n"
    "\t\t\t\t\t\tLayerID: 1\n\t\t\t\t\t\tLayerType: 1\n"
    "\t\t\t\t\t}\n"
    "\t\t\t\t}\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n}\n";

FbxTime Sec(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

TEST(TakeChannels, ALayeredChannelMergesIntoItsBaseKeysWhenAsked) {
    const std::string path = testing::TempDir() + "/layered_take.fbx";
    std::ofstream(path, std::ios::binary) << kLayeredTake;
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "base keys only");
        Manager m;
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", merge);
        fbx_file_test::ProbedFbxReader reader(m.m, path);
        reader.SetIOSettings(&settings);
        FbxScene* scene = FbxScene::Create(m.m, "take");
        ASSERT_TRUE(reader.ReadFile(path, scene)) << reader.Status().GetErrorString();
        FbxNode* box = scene->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        FbxAnimStack* stack = scene->GetCurrentAnimationStack();
        ASSERT_NE(stack, nullptr);
        FbxAnimCurveNode* node = box->LclTranslation.GetCurveNode(stack->GetLayer(0), false);
        ASSERT_NE(node, nullptr);
        ASSERT_GT(node->GetCurveCount(0), 0);
        FbxAnimCurve* x = node->GetCurve(0);
        if (!merge) {
            EXPECT_EQ(x->KeyGetCount(), 2);
            EXPECT_NEAR(x->Evaluate(Sec(0.5)), 5.0, 1e-5);
            continue;
        }
        // Sampled every thirtieth of a second: base 10 t plus layer 1 + 2 t.
        EXPECT_GE(x->KeyGetCount(), 30);
        for (int k = 0; k <= 30; k++) {
            const double t = k / 30.0;
            EXPECT_NEAR(x->Evaluate(Sec(t)), 12 * t + 1, 1e-4) << "frame " << k;
        }
        EXPECT_EQ(x->KeyGetTime(0), FbxTime(0));
        EXPECT_EQ(x->KeyGetTime(1), FbxTime(FbxTime::kTicksPerSecond / 30));
    }
}

}  // namespace
