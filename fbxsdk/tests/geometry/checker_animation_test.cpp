// The scene checker's animation tests: empty layers, curves whose keys go
// back in time, carry unknown flags or all fall on one time.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
FbxAnimCurve* Curve(FbxScene* scene, std::initializer_list<int64_t> times) {
    FbxAnimCurve* c = FbxAnimCurve::Create(scene, "curve");
    c->KeyModifyBegin();
    for (int64_t t : times) {
        const int i = c->KeyAdd(FbxTime(t));
        c->KeySet(i, FbxTime(t), 1.0f, FbxAnimCurveDef::eInterpolationLinear);
    }
    c->KeyModifyEnd();
    return c;
}
}  // namespace

TEST(CheckerAnimation, CurveKeys) {
    struct Case {
        const char* what;
        void (*make)(FbxScene*);
        const char* message;  // "" when the scene passes
    };
    const Case cases[] = {
        {"ordered keys",
         [](FbxScene* s) {
             Curve(s, {0, 10, 20});
         },
         ""},
        {"one key", [](FbxScene* s) { Curve(s, {5}); }, ""},
        {"zero duration",
         [](FbxScene* s) {
             Curve(s, {0, 10})->KeySetTime(1, FbxTime(0));
         },
         "[Animation Curve (0)]: Duration is zero"},
        {"back in time",
         [](FbxScene* s) {
             Curve(s, {0, 10, 20})->KeySetTime(2, FbxTime(5));
         },
         "[Animation Curve (0)]: Time value of key is not incremental"},
        {"unknown interpolation",
         [](FbxScene* s) {
             Curve(s, {0, 10})->KeySetInterpolation(1, (FbxAnimCurveDef::EInterpolationType)0);
         },
         "[Animation Curve (0)]: Unknown Interpolation flag"},
        {"cubic without a tangent mode",
         [](FbxScene* s) {
             FbxAnimCurve* c = Curve(s, {0, 10});
             c->KeySetInterpolation(0, FbxAnimCurveDef::eInterpolationCubic);
             c->KeySetTangentMode(0, (FbxAnimCurveDef::ETangentMode)0);
         },
         "[Animation Curve (0)]: Unknown TangentMode flag"},
        {"second curve",
         [](FbxScene* s) {
             Curve(s, {0, 10});
             Curve(s, {3, 13})->KeySetTime(1, FbxTime(3));
         },
         "[Animation Curve (1)]: Duration is zero"},
    };
    for (const Case& c : cases) {
        TestManager M;
        FbxScene* scene = FbxScene::Create(M.m, "scene");
        c.make(scene);
        FbxStatus status;
        FbxArray<FbxString*> details;
        FbxSceneChecker checker(scene, &status, &details);
        const bool bad = checker.HasBadAnimCurves();
        EXPECT_EQ(bad, *c.message != 0) << c.what;
        EXPECT_EQ(checker.CheckAnimation(FbxSceneChecker::eAnimEmptyLayers), false) << c.what;
        if (*c.message) {
            ASSERT_GE(details.GetCount(), 1) << c.what;
            EXPECT_STREQ(details[0]->Buffer(), c.message) << c.what;
            EXPECT_EQ(status.GetCode(), FbxStatus::eSceneCheckFail) << c.what;
        }
        for (FbxString* s : details) delete s;
    }
}

TEST(CheckerAnimation, EmptyLayers) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxAnimStack* single = FbxAnimStack::Create(scene, "Single");
    FbxAnimLayer::Create(single, "Base");  // empty, but alone: not reported
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* base = FbxAnimLayer::Create(stack, "Base");
    FbxAnimLayer::Create(stack, "Unused");
    FbxNode* node = FbxNode::Create(scene, "node");
    node->LclTranslation.GetCurveNode(base, true);
    FbxStatus status;
    FbxArray<FbxString*> details;
    FbxSceneChecker checker(scene, &status, &details);
    EXPECT_TRUE(checker.HasEmptyAnimLayers());
    ASSERT_EQ(details.GetCount(), 1);
    EXPECT_STREQ(details[0]->Buffer(), "Empty AnimLayer 1 on AnimStack(1) [Take]");
    EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
    EXPECT_FALSE(checker.Validate(FbxSceneChecker::eAnimEmptyLayers, false));
    for (FbxString* s : details) delete s;
    FbxSceneChecker no_scene(nullptr);
    EXPECT_FALSE(no_scene.HasEmptyAnimLayers());
    EXPECT_FALSE(no_scene.HasBadAnimCurves());
}
