// The evaluator's per-time cache: reuse, forced and flushed evaluation,
// clamping times into the current stack, and resets.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

class EvalCache : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        stack = FbxAnimStack::Create(scene, "Take 001");
        layer = FbxAnimLayer::Create(stack, "Base");
        parent = FbxNode::Create(scene, "parent");
        child = FbxNode::Create(scene, "child");
        scene->GetRootNode()->AddChild(parent);
        parent->AddChild(child);
        scene->SetCurrentAnimationStack(stack);
    }
    void TearDown() override { manager->Destroy(); }
    // A linear X-translation curve on the parent through (0 s, 0) and (1 s, 10).
    FbxAnimCurve* AnimateX() {
        FbxAnimCurveNode* cn = parent->LclTranslation.GetCurveNode(layer, true);
        FbxAnimCurve* c = cn->GetCurve(0);
        if (!c) c = cn->CreateCurve(cn->GetName(), 0u);
        c->KeyModifyBegin();
        for (double t : {0.0, 1.0})
            c->KeySet(c->KeyAdd(Sec(t)), Sec(t), (float)(10 * t), FbxAnimCurveDef::eInterpolationLinear);
        c->KeyModifyEnd();
        return c;
    }
    double X(FbxNode* n, double t, bool force = false) {
        return scene->GetAnimationEvaluator()
            ->GetNodeGlobalTransform(n, Sec(t), FbxNode::eSourcePivot, false, force)
            .GetT()[0];
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxAnimStack* stack = nullptr;
    FbxAnimLayer* layer = nullptr;
    FbxNode *parent = nullptr, *child = nullptr;
};

}  // namespace

TEST_F(EvalCache, AnswersAreKeptPerTimeUntilForcedOrFlushed) {
    FbxAnimCurve* curve = AnimateX();
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 5.0);
    // A key edit alone does not reach the cache: the same time answers the same.
    curve->KeySetValue(1, 20.0f);
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 5.0);
    EXPECT_DOUBLE_EQ(X(parent, 0.5, true), 10.0);
    curve->KeySetValue(1, 30.0f);
    scene->GetAnimationEvaluator()->Flush(parent);
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 15.0);
    // Another time is evaluated afresh.
    curve->KeySetValue(1, 40.0f);
    EXPECT_DOUBLE_EQ(X(parent, 0.25), 10.0);
}

TEST_F(EvalCache, SettingANodePropertyFlushesItAndTheNodesUnderIt) {
    child->LclTranslation.Set(FbxDouble3(1, 0, 0));
    EXPECT_DOUBLE_EQ(X(parent, 0), 0.0);
    EXPECT_DOUBLE_EQ(X(child, 0), 1.0);
    parent->LclTranslation.Set(FbxDouble3(5, 0, 0));
    EXPECT_DOUBLE_EQ(X(parent, 0), 5.0);
    EXPECT_DOUBLE_EQ(X(child, 0), 6.0);
    child->LclTranslation.Set(FbxDouble3(2, 0, 0));
    EXPECT_DOUBLE_EQ(X(child, 0), 7.0);
}

TEST_F(EvalCache, TimesAreClampedIntoTheCurrentStack) {
    stack->SetLocalTimeSpan(FbxTimeSpan(Sec(0), Sec(2)));
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    struct Case {
        double in, out;
    };
    for (const Case c : {Case{5, 2}, Case{-1, 0}, Case{1.5, 1.5}, Case{2, 2}})
        EXPECT_EQ(e->ValidateTime(Sec(c.in)), Sec(c.out)) << c.in;
    // No stack set: the scene's only stack is the current one again.
    scene->SetCurrentAnimationStack(nullptr);
    EXPECT_EQ(e->ValidateTime(Sec(5)), Sec(2));
    // Without any stack there is nothing to clamp into.
    stack->Destroy();
    EXPECT_EQ(e->ValidateTime(Sec(5)), FbxTime(0));
    EXPECT_EQ(manager->GetDefaultAnimationEvaluator()->ValidateTime(Sec(5)), FbxTime(0));
}

TEST_F(EvalCache, ResetsReachTheDefaultEvaluatorOnlyFromOthers) {
    FbxAnimCurve* curve = AnimateX();
    FbxAnimEvaluator* own = scene->GetAnimationEvaluator();
    FbxAnimEvaluator* fallback = manager->GetDefaultAnimationEvaluator();
    ASSERT_NE(own, fallback);
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 5.0);
    curve->KeySetValue(1, 20.0f);
    // The default evaluator's reset leaves the scene's cache alone...
    fallback->Reset();
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 5.0);
    // ...and the scene's reset drops it.
    own->Reset();
    EXPECT_DOUBLE_EQ(X(parent, 0.5), 10.0);
    // The curve node of a property is found through the cache.
    FbxAnimCurveNode* cn = parent->LclTranslation.GetCurveNode(layer);
    EXPECT_EQ(own->GetPropertyCurveNode(parent->LclTranslation, layer), cn);
    EXPECT_EQ(own->GetPropertyCurveNode(parent->LclRotation, layer), nullptr);
}

TEST_F(EvalCache, ANodesEvaluationIsTheRecordItsEvaluatorKeeps) {
    FbxAnimCurve* curve = AnimateX();
    child->LclTranslation.Set(FbxDouble3(1, 0, 0));
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    EXPECT_EQ(child->GetAnimationEvaluator(), e);
    EXPECT_DOUBLE_EQ(child->EvaluateGlobalTransform(Sec(0.5)).GetT()[0], 6.0);
    EXPECT_EQ(&child->EvaluateGlobalTransform(Sec(0.5)),
              &e->GetNodeEvalState(child, Sec(0.5), FbxNode::eSourcePivot, false, false).mGX);
    EXPECT_DOUBLE_EQ(child->EvaluateLocalTranslation(Sec(0.5))[0], 1.0);
    EXPECT_DOUBLE_EQ(parent->EvaluateLocalTransform(Sec(0.5)).GetT()[0], 5.0);
    // The same time answers from the cache until forced.
    curve->KeySetValue(1, 20.0f);
    EXPECT_DOUBLE_EQ(parent->EvaluateGlobalTransform(Sec(0.5)).GetT()[0], 5.0);
    EXPECT_DOUBLE_EQ(parent->EvaluateGlobalTransform(Sec(0.5), FbxNode::eSourcePivot, false, true).GetT()[0], 10.0);
    // The infinite time is the properties as they are.
    EXPECT_DOUBLE_EQ(child->EvaluateGlobalTransform().GetT()[0], 1.0);
    // A node moved under another parent is placed under that one.
    FbxNode* other = FbxNode::Create(scene, "other");
    scene->GetRootNode()->AddChild(other);
    other->LclTranslation.Set(FbxDouble3(100, 0, 0));
    EXPECT_DOUBLE_EQ(other->EvaluateGlobalTransform().GetT()[0], 100.0);
    other->AddChild(child);
    EXPECT_DOUBLE_EQ(child->EvaluateGlobalTransform().GetT()[0], 101.0);
    other->RemoveChild(child);
    EXPECT_DOUBLE_EQ(child->EvaluateGlobalTransform().GetT()[0], 1.0);
}

TEST_F(EvalCache, ANodeOutsideAnySceneIsEvaluatedByTheManagersEvaluator) {
    FbxNode* loose = FbxNode::Create(manager, "loose");
    FbxNode* under = FbxNode::Create(manager, "under");
    loose->AddChild(under);
    EXPECT_EQ(loose->GetAnimationEvaluator(), manager->GetDefaultAnimationEvaluator());
    under->LclTranslation.Set(FbxDouble3(0, 2, 0));
    EXPECT_DOUBLE_EQ(under->EvaluateGlobalTransform().GetT()[1], 2.0);
    // A change of a property is seen by the node and the nodes under it.
    loose->LclTranslation.Set(FbxDouble3(0, 3, 0));
    EXPECT_DOUBLE_EQ(loose->EvaluateLocalTranslation()[1], 3.0);
    EXPECT_DOUBLE_EQ(under->EvaluateGlobalTransform().GetT()[1], 5.0);
    loose->LclScaling.Set(FbxDouble3(2, 2, 2));
    EXPECT_DOUBLE_EQ(under->EvaluateGlobalTransform().GetT()[1], 7.0);
}

// A node made where a destroyed one was is evaluated afresh, not answered
// with what the evaluator held for the destroyed one (the usual allocator
// gives the place again at once; one that does not never meets the case).
TEST_F(EvalCache, ANodeMadeInADestroyedOnesPlaceIsEvaluatedAfresh) {
    for (int i = 1; i <= 20; i++) {
        FbxNode* gone = FbxNode::Create(scene, "gone");
        gone->LclTranslation.Set(FbxDouble3(i, 0, 0));
        EXPECT_DOUBLE_EQ(gone->EvaluateGlobalTransform().GetT()[0], i);
        gone->Destroy();
        FbxNode* made = FbxNode::Create(scene, "made");
        EXPECT_DOUBLE_EQ(made->EvaluateGlobalTransform().GetT()[0], 0.0) << i;
        made->Destroy();
    }
}

// The same for a property: a light made where a destroyed one was answers
// its own intensity.
TEST_F(EvalCache, APropertyMadeInADestroyedOnesPlaceIsEvaluatedAfresh) {
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    for (int i = 1; i <= 20; i++) {
        FbxLight* gone = FbxLight::Create(scene, "gone");
        gone->Intensity.Set(1000.0 + i);
        EXPECT_DOUBLE_EQ(e->GetPropertyValue<double>(gone->Intensity, Sec(0)), 1000.0 + i);
        gone->Destroy();
        FbxLight* made = FbxLight::Create(scene, "made");
        made->Intensity.Set((double)i);
        EXPECT_DOUBLE_EQ(e->GetPropertyValue<double>(made->Intensity, Sec(0)), (double)i) << i;
        made->Destroy();
    }
}

// Connecting a keyed curve node to a property that was evaluated at the
// current time, or taking it away, makes the next evaluation read afresh.
TEST_F(EvalCache, ACurveNodeConnectedOrDisconnectedReachesTheCachedProperty) {
    FbxAnimEvaluator* e = scene->GetAnimationEvaluator();
    FbxLight* light = FbxLight::Create(scene, "light");
    light->Intensity.Set(100.0);
    EXPECT_DOUBLE_EQ(e->GetPropertyValue<double>(light->Intensity, Sec(0)), 100.0);

    FbxAnimCurveNode* cn = FbxAnimCurveNode::CreateTypedCurveNode(light->Intensity, scene);
    ASSERT_NE(cn, nullptr);
    ASSERT_TRUE(layer->ConnectSrcObject(cn));
    FbxAnimCurve* c = FbxAnimCurve::Create(scene, "");
    c->KeyModifyBegin();
    c->KeySet(c->KeyAdd(Sec(0)), Sec(0), 50.0f, FbxAnimCurveDef::eInterpolationConstant);
    c->KeyModifyEnd();
    ASSERT_TRUE(cn->ConnectToChannel(c, 0u));
    ASSERT_TRUE(light->Intensity.ConnectSrcObject(cn));
    EXPECT_DOUBLE_EQ(e->GetPropertyValue<double>(light->Intensity, Sec(0)), 50.0);

    ASSERT_TRUE(light->Intensity.DisconnectSrcObject(cn));
    EXPECT_DOUBLE_EQ(e->GetPropertyValue<double>(light->Intensity, Sec(0)), 100.0);
}
