// The time warps of a take read from an older file stay with the scene,
// by take name, and go back out with the take when it is written again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

// Two warps: id 3 runs 0 -> 2 over one second (old ticks: 46186158000 a
// second), id 8 holds 5 with no keys.
const char* kTakeFile =
    "; FBX 6.1.0 project file\n"
    "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 6100\n}\n"
    "Definitions:  {\n\tVersion: 100\n\tCount: 1\n\tObjectType: \"Model\" {\n\t\tCount: 1\n\t}\n}\n"
    "Objects:  {\n\tModel: \"Model::Box\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
    "Connections:  {\n\tConnect: \"OO\", \"Model::Box\", \"Model::Scene\"\n}\n"
    "Takes:  {\n\tCurrent: \"Walk\"\n\tTake: \"Walk\" {\n"
    "\t\tLocalTime: 0,46186158000\n\t\tReferenceTime: 0,46186158000\n"
    "\t\tTimeWarps:  {\n\t\t\tVersion: 100\n"
    "\t\t\tTW: 3 {\n\t\t\t\tChannel: \"Slow\" {\n\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n"
    "\t\t\t\t\tKeyCount: 2\n\t\t\t\t\tKey: 0,0,L,46186158000,2,L\n\t\t\t\t}\n\t\t\t}\n"
    "\t\t\tTW: 8 {\n\t\t\t\tChannel: \"Hold\" {\n\t\t\t\t\tDefault: 5\n\t\t\t\t}\n\t\t\t}\n"
    "\t\t}\n"
    "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n"
    "\t\t\tChannel: \"Transform\" {\n\t\t\t\tChannel: \"T\" {\n"
    "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
    "\t\t\t\t\t\tKey: 0,0,L,46186158000,10,L\n\t\t\t\t\t}\n"
    "\t\t\t\t\tLayerType: 1\n\t\t\t\t}\n\t\t\t}\n\t\t}\n"
    "\t}\n}\n";

FbxScene* Read(FbxManager* m, const std::string& path) {
    std::string error;
    FbxScene* scene = fbx_file_test::ReadScene(m, path, &error);
    EXPECT_NE(scene, nullptr) << error;
    return scene ? scene : FbxScene::Create(m, "unread");
}

FbxScene* ReadText(FbxManager* m, const char* text, const char* name) {
    const std::string path = testing::TempDir() + "/" + name + ".fbx";
    std::ofstream(path, std::ios::binary) << text;
    return Read(m, path);
}

FbxAnimCurve* Warp(FbxScene* scene, const char* take, int id) {
    FbxSet* set = scene->GetTakeTimeWarpSet(take);
    return set ? static_cast<FbxAnimCurve*>(set->Get((uintptr_t)id)) : nullptr;
}

// The two warps of the file, as the scene holds them.
void ExpectTheFilesWarps(FbxScene* scene) {
    FbxSet* set = scene->GetTakeTimeWarpSet("Walk");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 2);
    FbxAnimCurve* slow = Warp(scene, "Walk", 3);
    ASSERT_NE(slow, nullptr);
    EXPECT_STREQ(slow->GetName(), "Slow");
    EXPECT_TRUE(scene->IsConnectedSrcObject(slow));
    EXPECT_EQ(slow->KeyGetCount(), 2);
    for (double s : {0.0, 0.25, 1.0}) EXPECT_NEAR(slow->Evaluate(Sec(s)), 2 * s, 1e-5) << s;
    FbxAnimCurve* hold = Warp(scene, "Walk", 8);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(hold->KeyGetCount(), 0);
    EXPECT_NEAR(hold->Evaluate(Sec(0.5)), 5, 1e-6);
}

}  // namespace

TEST(TakeTimeWarps, ReadingKeepsThemInTheSceneByTake) {
    fbx_file_test::Manager m;
    FbxScene* scene = ReadText(m.m, kTakeFile, "take_timewarps");
    ExpectTheFilesWarps(scene);
    EXPECT_EQ(scene->GetTakeTimeWarpSet("Run"), nullptr);
    EXPECT_EQ(Warp(scene, "Walk", 4), nullptr);
    // The channels were read as before.
    FbxNode* box = scene->FindNodeByName("Box");
    ASSERT_NE(box, nullptr);
    FbxAnimCurveNode* t = box->LclTranslation.GetCurveNode(scene->GetCurrentAnimationStack()->GetLayer(0), false);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->GetCurve(0U), nullptr);
    EXPECT_NEAR(t->GetCurve(0U)->Evaluate(Sec(0.5)), 5, 1e-4);
}

TEST(TakeTimeWarps, TheOlderLayoutWritesThemBack) {
    for (const fbx_layouts_test::Layout& l : {fbx_layouts_test::kLayouts[2], fbx_layouts_test::kLayouts[3]}) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        FbxScene* scene = ReadText(m.m, kTakeFile, "take_timewarps_source");
        const std::string path = testing::TempDir() + "/take_timewarps_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
        FbxScene* back = Read(m.m, path);
        ExpectTheFilesWarps(back);
    }
}

TEST(TakeTimeWarps, AWarpWhoseCurveIsGoneIsNotWritten) {
    fbx_file_test::Manager m;
    FbxScene* scene = ReadText(m.m, kTakeFile, "take_timewarps_gone");
    FbxAnimCurve* slow = Warp(scene, "Walk", 3);
    ASSERT_NE(slow, nullptr);
    slow->Destroy();
    const std::string path = testing::TempDir() + "/take_timewarps_gone_out.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, fbx_layouts_test::kLayouts[3], path), "");
    FbxScene* back = Read(m.m, path);
    FbxSet* set = back->GetTakeTimeWarpSet("Walk");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(Warp(back, "Walk", 3), nullptr);
    ASSERT_NE(Warp(back, "Walk", 8), nullptr);
}

TEST(TakeTimeWarps, CopiesOfTheSceneShareTheSets) {
    fbx_file_test::Manager m;
    FbxScene* source = FbxScene::Create(m.m, "source");
    FbxSet* set = source->AddTakeTimeWarpSet("A");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetCount(), 0);
    FbxAnimCurve* warp = FbxAnimCurve::Create(source, "warp");
    ASSERT_TRUE(set->Add((uintptr_t)1, warp));
    EXPECT_EQ(source->GetTakeTimeWarpSet("A"), set);

    FbxScene* copy = FbxScene::Create(m.m, "copy");
    copy->AddTakeTimeWarpSet("B");
    copy->Copy(*source);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("A"), set);
    // What the copy held before is gone.
    EXPECT_EQ(copy->GetTakeTimeWarpSet("B"), nullptr);
    // The source going leaves the set to the copy.
    source->Destroy();
    ASSERT_EQ(copy->GetTakeTimeWarpSet("A"), set);
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(set->Get((uintptr_t)1), static_cast<void*>(warp));
    // A later copy from a scene without warps releases it.
    FbxScene* plain = FbxScene::Create(m.m, "plain");
    copy->Copy(*plain);
    EXPECT_EQ(copy->GetTakeTimeWarpSet("A"), nullptr);
    // A take read again under the same name gets a fresh set.
    FbxSet* first = plain->AddTakeTimeWarpSet("T");
    first->Add((uintptr_t)2, warp);
    FbxSet* second = plain->AddTakeTimeWarpSet("T");
    EXPECT_EQ(plain->GetTakeTimeWarpSet("T"), second);
    EXPECT_EQ(second->GetCount(), 0);
}
