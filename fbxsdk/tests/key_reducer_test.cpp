// The key-reducing curve filter: keys on a line fold to their ends, a key
// far from the fit stays, keys outside the span are kept, too few keys or an
// empty span change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fbxsdk/fileio/3ds/fbxkeyreducer.h"
#include "fbxsdk/scene/fbxscene.h"

using namespace fbxsdk;

namespace {

class KeyReducer : public testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "s");
    }
    void TearDown() override { manager->Destroy(); }
    FbxAnimCurve* Curve(const std::vector<std::pair<int, float>>& keys) {
        FbxAnimCurve* c = FbxAnimCurve::Create(scene, "c");
        c->KeyModifyBegin();
        for (auto [frame, v] : keys) {
            FbxTime t(4704000LL * frame);
            c->KeySet(c->KeyAdd(t), t, v, FbxAnimCurveDef::eInterpolationLinear);
        }
        c->KeyModifyEnd();
        return c;
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
};

TEST_F(KeyReducer, LinesFoldSpikesStay) {
    std::vector<std::pair<int, float>> line, spike;
    for (int f = 0; f <= 10; f++) line.push_back({f, 2.0f * f});
    for (int f = 0; f <= 10; f++) spike.push_back({f, f == 5 ? 50.0f : 0.0f});
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> keys;
        int remaining;  // -1: fewer than the source, the spike's frame among them
    } cases[] = {{"two keys", {{0, 1}, {10, 5}}, 2}, {"a line", line, 2}, {"a spike", spike, -1}};
    for (const Case& c : cases) {
        FbxAnimCurve* curve = Curve(c.keys);
        FbxAnimCurveFilterKeyReducer reducer;
        FbxStatus status;
        EXPECT_TRUE(reducer.Apply(*curve, &status)) << c.what;
        if (c.remaining >= 0) {
            EXPECT_EQ(curve->KeyGetCount(), c.remaining) << c.what;
        } else {
            EXPECT_LT(curve->KeyGetCount(), (int)c.keys.size()) << c.what;
            const double at = curve->KeyFind(FbxTime(4704000LL * 5));
            EXPECT_EQ(at, std::floor(at)) << c.what;
        }
        // Every source key is within the precision of the reduced curve.
        for (auto [frame, v] : c.keys)
            EXPECT_LE(std::fabs(curve->Evaluate(FbxTime(4704000LL * frame)) - v), 1.0 + 1e-4) << c.what << " " << frame;
    }
}

TEST_F(KeyReducer, KeysOutsideTheSpanAndRefusals) {
    std::vector<std::pair<int, float>> keys;
    for (int f = 0; f <= 20; f++) keys.push_back({f, (float)f});
    FbxAnimCurve* curve = Curve(keys);
    FbxAnimCurveFilterKeyReducer reducer;
    reducer.SetTimeSpan(FbxTime(4704000LL * 5), FbxTime(4704000LL * 15));
    ASSERT_TRUE(reducer.Apply(*curve));
    // Frames 0-4 and 16-20 stay; 5 and 15 bound the fitted part.
    EXPECT_EQ(curve->KeyGetCount(), 12);
    EXPECT_EQ(curve->KeyGetTime(4).Get(), 4704000LL * 4);
    EXPECT_EQ(curve->KeyGetValue(11), 20.0f);

    FbxStatus status;
    FbxAnimCurve* one = Curve({{3, 1}});
    EXPECT_FALSE(FbxAnimCurveFilterKeyReducer().Apply(*one, &status));
    EXPECT_STREQ(status.GetErrorString(), "No key were changed by filter");
    FbxAnimCurveFilterKeyReducer outside;
    outside.SetTimeSpan(FbxTime(4704000LL * 30), FbxTime(4704000LL * 40));
    EXPECT_FALSE(outside.Apply(*Curve({{0, 0}, {10, 1}}), &status));
    EXPECT_STREQ(status.GetErrorString(), "Invalid Time Span. No key were changed by filter");
}

// The slope into a key is stored on the key before it. When a key is put in
// between, it takes over that stored slope, which an automatic key at the
// end of the span would compute differently as its own left derivative.
TEST_F(KeyReducer, InsertedKeysTakeOverTheStoredSlopeIntoTheirFollowingKey) {
    std::vector<std::pair<int, float>> keys;
    for (int f = 0; f <= 10; f++) keys.push_back({f, f == 5 ? 50.0f : f == 10 ? 3.0f : 0.0f});
    FbxAnimCurve* curve = Curve(keys);
    const float into_last = curve->KeyGetLeftSlope(10);
    ASSERT_NE(into_last, 0.0f);
    FbxAnimCurveFilterKeyReducer reducer;
    ASSERT_TRUE(reducer.Apply(*curve));
    const int n = curve->KeyGetCount();
    ASSERT_GE(n, 3);
    ASSERT_LT(n, 11);
    EXPECT_EQ(curve->KeyGetTime(n - 1).Get(), 4704000LL * 10);
    EXPECT_FLOAT_EQ(curve->KeyGet(n - 2).GetNextLeftSlope(), into_last);
    // The handle reaches the key in place; outside the keys it is inert.
    FbxAnimCurveKeyHandle first = curve->KeyGet(0);
    first.SetNextLeftSlope(7.5f);
    EXPECT_FLOAT_EQ(curve->KeyGet(0).GetNextLeftSlope(), 7.5f);
    EXPECT_FALSE(curve->KeyGet(n).IsValid());
    EXPECT_EQ(curve->KeyGet(-1).GetNextLeftSlope(), 0.0f);
}

// Through the generic filter interface, with key sync: the curves of one
// call are reduced each, then share their key times.
TEST_F(KeyReducer, KeySyncGivesTheCurvesOfACallTheSameTimes) {
    std::vector<std::pair<int, float>> spike, line;
    for (int f = 0; f <= 10; f++) spike.push_back({f, f == 4 ? 40.0f : 0.0f});
    for (int f = 0; f <= 10; f++) line.push_back({f, (float)f});
    FbxAnimCurve* curves[2] = {Curve(spike), Curve(line)};
    FbxAnimCurveFilterKeyReducer reducer;
    reducer.SetKeySync(true);
    FbxAnimCurveFilter& filter = reducer;
    EXPECT_STREQ(filter.GetName(), "Bezier Fit/Key Reducer");
    ASSERT_TRUE(filter.ApplyToCurves(curves, 2));
    EXPECT_TRUE(reducer.GetKeySync());
    ASSERT_EQ(curves[0]->KeyGetCount(), curves[1]->KeyGetCount());
    EXPECT_LT(curves[1]->KeyGetCount(), 11);
    for (int k = 0; k < curves[0]->KeyGetCount(); k++)
        EXPECT_EQ(curves[0]->KeyGetTime(k).Get(), curves[1]->KeyGetTime(k).Get()) << k;
    for (int f = 0; f <= 10; f++) EXPECT_NEAR(curves[1]->Evaluate(FbxTime(4704000LL * f)), (float)f, 1.0 + 1e-4) << f;
    reducer.Reset();
    EXPECT_FALSE(reducer.GetKeySync());
}

}  // namespace
