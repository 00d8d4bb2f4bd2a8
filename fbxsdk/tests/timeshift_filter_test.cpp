// The time-shift-and-scale key filter: key times move by the shift, then
// scale; a filter that would change nothing, or a curve without keys, is
// refused with a message and the curve kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxtimeshiftfilter.h"

using namespace fbxsdk;

namespace {
constexpr int64_t kSecond = 141120000;
}  // namespace

TEST(TimeShiftAndScaleFilter, MovesEveryKeyByTheShiftThenTheScale) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    struct Case {
        int64_t shift;
        double scale;
        std::vector<int64_t> keys, expected;  // empty expected: refused
        const char* message;
    };
    const Case cases[] = {
        {0, 1.0, {0, kSecond}, {}, "No key were changed by filter"},
        {0, -2.0, {0, kSecond}, {}, "No key were changed by filter"},
        {0, 0.0, {kSecond}, {}, "No key were changed by filter"},
        {kSecond, 1.0, {}, {}, "No key to be filtered"},
        {kSecond, 1.0, {0, kSecond, 3 * kSecond}, {kSecond, 2 * kSecond, 4 * kSecond}, ""},
        {0, 2.0, {0, kSecond}, {0, 2 * kSecond}, ""},
        {kSecond, 0.5, {kSecond}, {kSecond}, ""},
        {kSecond, -3.0, {5}, {kSecond + 5}, ""},
        // Seconds scaled back to ticks round half away from zero.
        {-kSecond, 1.0 / 3.0, {kSecond + 2, 2 * kSecond}, {1, kSecond / 3}, ""},
    };
    FbxAnimCurveFilterTimeShiftAndScale filter;
    EXPECT_STREQ(filter.GetName(), "TimeShiftAndScaleFilter");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shift << " " << c.scale);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
        for (int64_t t : c.keys) curve->KeySet(curve->KeyAdd(FbxTime(t)), FbxTime(t), 1.0f);
        filter.Reset();
        filter.SetShift(FbxTime(c.shift));
        filter.SetScale(c.scale);
        FbxStatus status;
        const bool moved = filter.Apply(curve, &status);
        EXPECT_EQ(moved, !c.expected.empty());
        EXPECT_STREQ(status.GetErrorString(), c.message);
        EXPECT_EQ(status.GetCode(), c.expected.empty() ? FbxStatus::eFailure : FbxStatus::eSuccess);
        const std::vector<int64_t>& want = c.expected.empty() ? c.keys : c.expected;
        ASSERT_EQ(curve->KeyGetCount(), (int)want.size());
        for (int i = 0; i < curve->KeyGetCount(); i++) EXPECT_EQ(curve->KeyGetTime(i).Get(), want[i]) << i;
    }
    filter.Reset();
    EXPECT_EQ(filter.GetShift().Get(), 0);
    EXPECT_EQ(filter.GetScale(), 1.0);
    manager->Destroy();
}

// The collecting forms reach every curve of a stack's layers.
TEST(TimeShiftAndScaleFilter, AppliesToTheCurvesOfAStack) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "s");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    stack->AddMember(layer);
    FbxAnimCurveNode* curves = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(curves, nullptr);
    FbxAnimCurve* x = curves->CreateCurve(curves->GetName(), 0U);
    ASSERT_NE(x, nullptr);
    x->KeySet(x->KeyAdd(FbxTime(kSecond)), FbxTime(kSecond), 2.0f);
    FbxAnimCurveFilterTimeShiftAndScale filter;
    filter.SetShift(FbxTime(kSecond));
    EXPECT_TRUE(filter.ApplyToAnimStack(stack));
    EXPECT_EQ(x->KeyGetTime(0).Get(), 2 * kSecond);
    manager->Destroy();
}
