// Layered take channels of the older layouts merged on import: the merge
// runs on each animated object once its channels are read, sampling
// through the take's time warps.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxreaderfbx7.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

// Old ticks: 46186158000 a second.
// Base X runs 0 -> 20 over two seconds, its layer 1 -> 5; Y has a layer
// only (2 -> 4 over the same two seconds); the rotation's layer adds 90
// degrees about Z. With the warp, the take's time runs twice as fast: t
// seconds reach the channels at 2t, and the take lasts one second.
std::string TakeFile(bool with_warp) {
    std::string tw = with_warp ? "\t\t\t\t\tTimeWarpID: 1\n" : "";
    return fbx_file_test::Fbx61BoxFileHead() +
           "Takes:  {\n\tCurrent: \"Take 001\"\n\tTake: \"Take 001\" {\n"
           "\t\tLocalTime: 0,92372316000\n\t\tReferenceTime: 0,92372316000\n"
           "\t\tTimeWarps:  {\n\t\t\tVersion: 100\n\t\t\tTW: 1 {\n"
           "\t\t\t\tChannel: \"Warp\" {\n\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\tKeyCount: 2\n"
           "\t\t\t\t\tKey: 0,0,L,46186158000,2,L\n\t\t\t\t}\n\t\t\t}\n\t\t}\n"
           "\t\tModel: \"Model::Box\" {\n\t\t\tVersion: 1.1\n"
           "\t\t\tChannel: \"Transform\" {\n"
           "\t\t\t\tChannel: \"T\" {\n" +
           tw +
           "\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\tKeyVer: 4005\n\t\t\t\t\t\tKeyCount: 2\n"
           "\t\t\t\t\t\tKey: 0,0,L,92372316000,20,L\n\t\t\t\t\t}\n"
           "\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\tDefault: 7\n\t\t\t\t\t}\n"
           "\t\t\t\t\tLayerType: 1\n"
           "\t\t\t\t\tLayerChannel: \"T\" {\n"
           "\t\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\t\tKeyVer: 4005\n"
           "\t\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\t\tKey: 0,1,L,92372316000,5,L\n\t\t\t\t\t\t}\n"
           "\t\t\t\t\t\tChannel: \"Y\" {\n\t\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\t\tKeyVer: 4005\n"
           "\t\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\t\tKey: 0,2,L,92372316000,4,L\n\t\t\t\t\t\t}\n"
           "\t\t\t\t\t\tLayerID: 1\n\t\t\t\t\t\tLayerType: 1\n"
           "\t\t\t\t\t}\n"
           "\t\t\t\t}\n"
           "\t\t\t}\n"
           "\t\t}\n"
           "\t}\n}\n";
}

struct Read {
    fbx_file_test::Manager m;
    FbxIOSettings settings;
    FbxScene* scene = nullptr;
    FbxAnimCurveNode* t = nullptr;
    Read(const std::string& text, const char* name, bool merge) {
        const std::string path = testing::TempDir() + "/" + name + ".fbx";
        std::ofstream(path, std::ios::binary) << text;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Merge_Layer_and_Timewarp", merge);
        fbx_file_test::ProbedFbxReader reader(m.m, path);
        reader.SetIOSettings(&settings);
        scene = FbxScene::Create(m.m, "take");
        EXPECT_TRUE(reader.ReadFile(path, scene)) << reader.Status().GetErrorString();
        FbxNode* box = scene->FindNodeByName("Box");
        FbxAnimStack* stack = scene->GetCurrentAnimationStack();
        if (box && stack) t = box->LclTranslation.GetCurveNode(stack->GetLayer(0), false);
    }
};

TEST(TakeLayerMerge, EachChannelTakesTheBlendOfItsLayers) {
    struct Case {
        const char* what;
        bool warp;
        double last;  // time of the last sample, in seconds
        double (*x)(double), (*y)(double);
    } cases[] = {
        {"no time warp", false, 2.0, [](double s) { return 12 * s + 1; }, [](double s) { return 7 + 2 + s; }},
        {"through the warp", true, 1.0, [](double s) { return 24 * s + 1; }, [](double s) { return 7 + 2 + 2 * s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read r(TakeFile(c.warp), c.warp ? "take_layers_warp" : "take_layers", true);
        ASSERT_NE(r.t, nullptr);
        FbxAnimCurve* x = r.t->GetCurve(0U);
        FbxAnimCurve* y = r.t->GetCurve(1U);
        ASSERT_NE(x, nullptr);
        // A channel with keys only in its layer gets a curve of its own.
        ASSERT_NE(y, nullptr);
        ASSERT_GE(x->KeyGetCount(), 2);
        EXPECT_NEAR(x->KeyGetTime(x->KeyGetCount() - 1).GetSecondDouble(), c.last, 1.0 / 30 + 1e-9);
        const int frames = (int)(c.last * 30);
        for (int k = 0; k <= frames; k++) {
            const double s = k / 30.0;
            EXPECT_NEAR(x->Evaluate(Sec(s)), c.x(s), 1e-3) << "frame " << k;
            EXPECT_NEAR(y->Evaluate(Sec(s)), c.y(s), 1e-3) << "frame " << k;
        }
        // The layers were let go with the merge: the curve node evaluates
        // to its curves, not to the blend once more.
        EXPECT_EQ(r.t->GetKFCurveNode(true), nullptr);
        double v[3];
        ASSERT_TRUE(r.t->Evaluate(v, 3, Sec(0.5)));
        EXPECT_NEAR(v[0], c.x(0.5), 1e-3);
        // No warp outlives the read.
        EXPECT_EQ(KFCurveNode::FindTimeWarp(1), nullptr);
    }
}

TEST(TakeLayerMerge, WithoutTheOptionTheBaseKeysStay) {
    Read r(TakeFile(true), "take_layers_kept", false);
    ASSERT_NE(r.t, nullptr);
    FbxAnimCurve* x = r.t->GetCurve(0U);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->KeyGetCount(), 2);
    EXPECT_NEAR(x->Evaluate(Sec(1)), 10, 1e-4);
    EXPECT_EQ(r.t->GetCurve(1U), nullptr);
    // Y has no keys, only its default: the curve node keeps it, and
    // evaluates to it.
    EXPECT_DOUBLE_EQ(r.t->GetChannelValue<double>(1U, 0.0), 7.0);
    double v[3];
    ASSERT_TRUE(r.t->Evaluate(v, 3, Sec(1)));
    EXPECT_NEAR(v[1], 7.0, 1e-6);
}

// The FBX 5 reader goes the same way: a file its writer made, given a time
// warp and a layer on the translation.
TEST(TakeLayerMerge, TheFbx5ReaderMergesThroughTheTakesTimeWarp) {
    std::string text;
    {
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "out");
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
        stack->Add(layer);
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0U);
        for (double s : {0.0, 2.0})
            c->KeySet(c->KeyAdd(Sec(s)), Sec(s), (float)(10 * s), FbxAnimCurveDef::eInterpolationLinear);
        const std::string written = testing::TempDir() + "/take_layers_fbx5_written.fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx5_ascii", 5, false}, written), "");
        std::ifstream in(written, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto insert_after = [&](const std::string& anchor, const std::string& what) {
        const size_t at = text.find(anchor);
        ASSERT_NE(at, std::string::npos) << anchor;
        text.insert(at + anchor.size(), what);
    };
    insert_after("\t\tReferenceTime: 0, 92372316000\n",
                 "\t\tTimeWarps:  {\n\t\t\tVersion: 100\n\t\t\tTW: 1 {\n"
                 "\t\t\t\tChannel: \"Warp\" {\n\t\t\t\t\tDefault: 0\n\t\t\t\t\tKeyVer: 4005\n"
                 "\t\t\t\t\tKeyCount: 2\n\t\t\t\t\tKey: 0,0,L,46186158000,2,L\n\t\t\t\t}\n\t\t\t}\n\t\t}\n");
    insert_after("\t\t\t\tChannel: \"T\" {\n", "\t\t\t\t\tTimeWarpID: 1\n");
    insert_after("\t\t\t\t\tLayerType: 1\n",
                 "\t\t\t\t\tLayerChannel: \"T\" {\n"
                 "\t\t\t\t\t\tChannel: \"X\" {\n\t\t\t\t\t\t\tDefault: 0\n\t\t\t\t\t\t\tKeyVer: 4005\n"
                 "\t\t\t\t\t\t\tKeyCount: 2\n\t\t\t\t\t\t\tKey: 0,1,L,92372316000,5,L\n\t\t\t\t\t\t}\n"
                 "\t\t\t\t\t\tLayerID: 1\n\t\t\t\t\t\tLayerType: 1\n\t\t\t\t\t}\n");
    Read r(text, "take_layers_fbx5", true);
    ASSERT_NE(r.t, nullptr);
    FbxAnimCurve* x = r.t->GetCurve(0U);
    ASSERT_NE(x, nullptr);
    EXPECT_NEAR(x->KeyGetTime(x->KeyGetCount() - 1).GetSecondDouble(), 1.0, 1.0 / 30 + 1e-9);
    for (int k = 0; k <= 30; k++) EXPECT_NEAR(x->Evaluate(Sec(k / 30.0)), 24 * k / 30.0 + 1, 1e-3) << "frame " << k;
    EXPECT_EQ(KFCurveNode::FindTimeWarp(1), nullptr);
}

}  // namespace
