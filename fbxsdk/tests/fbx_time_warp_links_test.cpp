// Time warps of the older layouts' takes: a channel that names a warp by
// "TimeWarpID" gets the warp's curve as a source of its curve node; the
// FBX 6 writer names the warp again, and FBX 7 keeps the curve connected.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;

namespace {

// Old ticks: 46186158000 a second. The warp "Warp" maps 0 -> 0 and one
// second -> 2; the translation runs through it, the rotation does not.
std::string WarpedTakeFile(const char* warp_id) {
    return fbx_file_test::Fbx61BoxFileHead() +
           "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
           "\t\tLocalTime: 0,92372316000\n\t\tReferenceTime: 0,92372316000\n"
           "\t\tTimeWarps:  {\n\t\t\tVersion: 100\n\t\t\tTW: 3 {\n"
           "\t\t\t\tChannel: \"Warp\" {\n\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n"
           "\t\t\t\t\tKeyCount: 2\n\t\t\t\t\tKey: 0,0,L,46186158000,2,L\n\t\t\t\t}\n\t\t\t}\n\t\t}\n"
           "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n"
           "\t\t\tChannel: \"Transform\" {\n"
           "\t\t\t\tChannel: \"T\" {\n" +
           warp_id +
           "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
           "\t\t\t\t\t\tKey: 0,0,L,92372316000,20,L\n\t\t\t\t\t}\n"
           "\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t}\n"
           "\t\t\t\t\tChannel: \"Z\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t}\n"
           "\t\t\t\t\tLayerType: 1\n"
           "\t\t\t\t}\n"
           "\t\t\t\tChannel: \"R\" {\n"
           "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
           "\t\t\t\t\t\tKey: 0,0,L,92372316000,90,L\n\t\t\t\t\t}\n"
           "\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t}\n"
           "\t\t\t\t\tChannel: \"Z\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t}\n"
           "\t\t\t\t\tLayerType: 2\n"
           "\t\t\t\t}\n"
           "\t\t\t}\n"
           "\t\t}\n"
           "\t}\n}\n";
}

std::string Temp(const char* name) { return testing::TempDir() + "/" + name; }

FbxScene* ReadText(FbxManager* m, const std::string& text, const char* name, std::string* error) {
    const std::string path = Temp(name);
    std::ofstream(path, std::ios::binary) << text;
    return fbx_file_test::ReadScene(m, path, error);
}

FbxAnimCurveNode* CurveNodeOf(FbxScene* scene, FbxPropertyT<FbxDouble3> FbxNode::*property) {
    FbxNode* box = scene ? scene->FindNodeByName("Box") : nullptr;
    FbxAnimStack* stack = scene ? scene->GetSrcObject<FbxAnimStack>() : nullptr;
    FbxAnimLayer* layer = stack && stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
    return box && layer ? (box->*property).GetCurveNode(layer, false) : nullptr;
}

// The curve connected to the curve node itself (its channels' curves hang
// on the channel properties).
FbxAnimCurve* WarpOf(FbxAnimCurveNode* node) { return node ? node->GetSrcObject<FbxAnimCurve>() : nullptr; }

// The warp's keys: 0 -> 0 and 1 s -> 2.
void ExpectTheWarpsKeys(FbxAnimCurve* warp) {
    ASSERT_NE(warp, nullptr);
    ASSERT_EQ(warp->KeyGetCount(), 2);
    EXPECT_DOUBLE_EQ(warp->KeyGetTime(1).GetSecondDouble(), 1.0);
    EXPECT_FLOAT_EQ(warp->KeyGetValue(1), 2.0f);
}

TEST(FbxTimeWarpLinks, AChannelNamingAWarpGetsItsCurve) {
    const struct {
        const char* what;
        const char* field;
        bool linked;
    } cases[] = {
        {"named", "\t\t\t\t\tTimeWarpID: 3\n", true},
        {"an id the take lacks", "\t\t\t\t\tTimeWarpID: 4\n", false},
        {"none", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fbx_file_test::Manager m;
        std::string error;
        FbxScene* scene = ReadText(m.m, WarpedTakeFile(c.field), "warp_links.fbx", &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxAnimCurveNode* t = CurveNodeOf(scene, &FbxNode::LclTranslation);
        ASSERT_NE(t, nullptr);
        // The channel keeps its own curve on X either way.
        ASSERT_NE(t->GetCurve(0U), nullptr);
        EXPECT_EQ(t->GetCurve(0U)->KeyGetCount(), 2);
        FbxSet* set = scene->GetTakeTimeWarpSet("Take 001");
        ASSERT_NE(set, nullptr);
        auto* kept = static_cast<FbxAnimCurve*>(set->Get((uintptr_t)3));
        ExpectTheWarpsKeys(kept);
        EXPECT_EQ(WarpOf(t), c.linked ? kept : nullptr);
        EXPECT_EQ(WarpOf(CurveNodeOf(scene, &FbxNode::LclRotation)), nullptr);
    }
}

// Written again, the warp keeps its id in the take's "TimeWarps" and the
// channel names it; FBX 7 keeps the warp's curve connected to the curve
// node instead of leaving it loose.
TEST(FbxTimeWarpLinks, WritersKeepTheLink) {
    const fbx_layouts_test::Layout layouts[] = {
        {"fbx6_ascii", 6, false}, {"fbx6_binary", 6, true}, {"fbx7_ascii", 7, false}, {"fbx7_binary", 7, true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        fbx_file_test::Manager m;
        std::string error;
        FbxScene* scene = ReadText(m.m, WarpedTakeFile("\t\t\t\t\tTimeWarpID: 3\n"), "warp_links_in.fbx", &error);
        ASSERT_NE(scene, nullptr) << error;
        ASSERT_NE(WarpOf(CurveNodeOf(scene, &FbxNode::LclTranslation)), nullptr);
        const std::string path = Temp((std::string("warp_links_") + layout.name + ".fbx").c_str());
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, layout, path), "");
        if (!layout.binary) {
            const std::string text = fbx_file_test::FileText(path);
            if (layout.writer == 6) {
                EXPECT_NE(text.find("TW: 3 {"), std::string::npos);
                EXPECT_NE(text.find("Channel: \"T\" {\n\t\t\t\t\tTimeWarpID: 3\n"), std::string::npos) << text;
                // Only the channel that runs through the warp names it.
                EXPECT_EQ(text.find("TimeWarpID"), text.rfind("TimeWarpID"));
            } else {
                EXPECT_EQ(text.find("TimeWarpID"), std::string::npos);
            }
        }
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxAnimCurveNode* t = CurveNodeOf(back, &FbxNode::LclTranslation);
        ASSERT_NE(t, nullptr);
        ExpectTheWarpsKeys(WarpOf(t));
        EXPECT_EQ(WarpOf(CurveNodeOf(back, &FbxNode::LclRotation)), nullptr);
        if (layout.writer == 6) {
            FbxSet* set = back->GetTakeTimeWarpSet("Take 001");
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->Get((uintptr_t)3), WarpOf(t));
        }
        // Every curve of the file is a channel's or the warp: none is loose.
        for (int i = 0; i < back->GetSrcObjectCount<FbxAnimCurve>(); i++) {
            FbxAnimCurve* curve = back->GetSrcObject<FbxAnimCurve>(i);
            EXPECT_GT(curve->GetDstObjectCount() + curve->GetDstPropertyCount(), 1) << curve->GetName();
        }
    }
}

// A channel tree node is linked to the warp node of the id under which the
// take keeps the curve its curve node runs through; a missing link leaves
// the node alone.
TEST(FbxTimeWarpLinks, AChannelNodeIsLinkedToItsTakesWarpById) {
    fbx_file_test::Manager m;
    std::string error;
    FbxScene* scene = ReadText(m.m, WarpedTakeFile("\t\t\t\t\tTimeWarpID: 3\n"), "warp_link_node.fbx", &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxAnimCurveNode* t = CurveNodeOf(scene, &FbxNode::LclTranslation);
    FbxAnimCurveNode* r = CurveNodeOf(scene, &FbxNode::LclRotation);
    ASSERT_NE(WarpOf(t), nullptr);
    KFCurveNode* three = KFCurveNode::CreateByTypeName("", "Three", "TimeWarp");
    KFCurveNode* five = KFCurveNode::CreateByTypeName("", "Five", "TimeWarp");
    three->IncReferenceCount();
    five->IncReferenceCount();
    FbxSet warps;
    warps.Add((uintptr_t)3, three);
    warps.Add((uintptr_t)5, five);
    FbxSet only_five;
    only_five.Add((uintptr_t)5, five);
    struct Case {
        const char* what;
        FbxObject* curve_node;
        FbxSet* set;
        KFCurveNode* expect;
    };
    const Case cases[] = {
        {"warped channel", t, &warps, three},
        {"channel without a warp", r, &warps, nullptr},
        {"no node of that id", t, &only_five, nullptr},
        {"no curve node", nullptr, &warps, nullptr},
        {"no set", t, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        KFCurveNode* channel = KFCurveNode::CreateByTypeName("", "T", "");
        KFCurveNode::LinkTimeWarp(c.curve_node, channel, c.set);
        EXPECT_EQ(channel->GetTimeWarp(), c.expect) << c.what;
        channel->SetTimeWarp(nullptr);
        channel->Destroy();
    }
    three->Release();
    five->Release();
}

}  // namespace
