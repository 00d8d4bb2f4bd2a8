// Animation-curve filters on small curves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;

namespace {
using anim_test::SameOrientation;
using anim_test::Sec;

class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        layer = FbxAnimLayer::Create(stack, "Base");
        node = FbxNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
    }
    void TearDown() override { manager->Destroy(); }
    FbxAnimCurve* Curve(std::initializer_list<std::pair<double, float>> keys,
                        FbxAnimCurveDef::EInterpolationType interpolation = FbxAnimCurveDef::eInterpolationCubic) {
        FbxAnimCurve* c = FbxAnimCurve::Create(scene, "");
        for (auto [t, v] : keys) {
            const int i = c->KeyAdd(Sec(t));
            c->KeySet(i, Sec(t), v, interpolation);
        }
        return c;
    }
    // A rotation curve node whose three channels hold keys of the triples.
    FbxAnimCurveNode* Rotation(const std::vector<std::pair<double, FbxVector4>>& keys) {
        FbxAnimCurveNode* cn = node->LclRotation.GetCurveNode(layer, true);
        for (unsigned ch = 0; ch < 3; ch++) {
            FbxAnimCurve* c = cn->CreateCurve("R", ch);
            for (auto& [t, v] : keys) {
                const int i = c->KeyAdd(Sec(t));
                c->KeySet(i, Sec(t), (float)v[(int)ch], FbxAnimCurveDef::eInterpolationLinear);
            }
        }
        return cn;
    }
    static FbxVector4 KeyTriple(FbxAnimCurveNode* cn, int key) {
        return FbxVector4(cn->GetCurve(0)->KeyGetValue(key), cn->GetCurve(1)->KeyGetValue(key),
                          cn->GetCurve(2)->KeyGetValue(key), 0);
    }
    static FbxVector4 At(FbxAnimCurveNode* cn, double t) {
        return FbxVector4(cn->GetCurve(0)->Evaluate(Sec(t)), cn->GetCurve(1)->Evaluate(Sec(t)),
                          cn->GetCurve(2)->Evaluate(Sec(t)), 0);
    }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxAnimLayer* layer = nullptr;
    FbxNode* node = nullptr;
};
}  // namespace

TEST(FilterBase, ContinuityOffsetAndKeyRange) {
    FbxVector4 off;
    EXPECT_FALSE(FbxAnimCurveFilter::GetContinuityOffset(0, off, FbxVector4(10, 20, 30), FbxVector4(370, 20, -330)));
    EXPECT_EQ(off[0], 360.0);
    EXPECT_EQ(off[1], 0.0);
    EXPECT_EQ(off[2], -360.0);
}

TEST_F(Filters, KeyRangeOfTheSpan) {
    FbxAnimCurve* c = Curve({{0, 0}, {1, 1}});
    FbxAnimCurveFilterKeySync f;
    EXPECT_EQ(f.GetStartKeyIndex(*c), 0);
    EXPECT_EQ(f.GetStopKeyIndex(*c), 1);
    f.SetStopTime(Sec(0.5));
    EXPECT_EQ(f.GetStopKeyIndex(*c), 1);
    FbxAnimCurve* empty = Curve({});
    EXPECT_EQ(f.GetStartKeyIndex(*empty), -1);
}

TEST_F(Filters, UnrollRemovesTurnJumps) {
    FbxAnimCurveNode* cn = Rotation({{0, FbxVector4(0, 0, 170)},
                                     {1, FbxVector4(0, 0, -170)},
                                     {2, FbxVector4(10, 0, -150)},
                                     {3, FbxVector4(0, 0, -340)}});
    std::vector<FbxVector4> before;
    for (int k = 0; k < 4; k++) before.push_back(KeyTriple(cn, k));
    FbxAnimCurveFilterUnroll unroll;
    FbxStatus status;
    ASSERT_TRUE(unroll.NeedApplyToCurveNode(*cn, &status)) << status.GetErrorString();
    ASSERT_TRUE(unroll.ApplyToCurveNode(*cn, &status)) << status.GetErrorString();
    ASSERT_EQ(cn->GetCurve(2)->KeyGetCount(), 4);
    EXPECT_NEAR(KeyTriple(cn, 1)[2], 190.0, 1e-4);
    EXPECT_NEAR(KeyTriple(cn, 2)[2], 210.0, 1e-4);
    EXPECT_NEAR(KeyTriple(cn, 3)[2], 380.0, 1e-4);
    for (int k = 0; k < 4; k++) {
        EXPECT_TRUE(SameOrientation(KeyTriple(cn, k), before[k])) << k;
        if (k > 0) {
            EXPECT_LT(std::fabs(KeyTriple(cn, k)[2] - KeyTriple(cn, k - 1)[2]), 180.0) << k;
        }
    }
}

TEST_F(Filters, UnrollRefusals) {
    // One key: left as it is.
    FbxAnimCurveNode* cn = Rotation({{0, FbxVector4(370, 0, 0)}});
    FbxAnimCurveFilterUnroll unroll;
    EXPECT_TRUE(unroll.ApplyToCurveNode(*cn));
    EXPECT_EQ(KeyTriple(cn, 0)[0], 370.0);
    // A translation node is not a rotation.
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(layer, true);
    for (unsigned ch = 0; ch < 3; ch++) t->CreateCurve("T", ch)->KeyAdd(Sec(0));
    FbxStatus status;
    EXPECT_FALSE(unroll.ApplyToCurveNode(*t, &status));
    EXPECT_STREQ(status.GetErrorString(), "Not an Euler rotation node");
    FbxAnimCurve* two[2] = {t->GetCurve(0), t->GetCurve(1)};
    EXPECT_FALSE(unroll.ApplyToCurves(two, 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "Number of animation curves is not 3");
    FbxAnimCurveNode* idle = FbxAnimCurveNode::Create(scene, "R");
    EXPECT_FALSE(unroll.NeedApplyToCurveNode(*idle, &status));
    EXPECT_STREQ(status.GetErrorString(), "At least one of the 3 channels should have one or more animation keys");
}

TEST_F(Filters, GimbalKillerFollowsTheRotationBetweenFarKeys) {
    FbxAnimCurveNode* cn = Rotation({{0, FbxVector4(0, 0, 0)}, {1, FbxVector4(0, 0, 120)}});
    FbxAnimCurveFilterGimbleKiller killer;
    FbxStatus status;
    ASSERT_TRUE(killer.ApplyToCurveNode(*cn, &status)) << status.GetErrorString();
    const int n = cn->GetCurve(0)->KeyGetCount();
    ASSERT_GT(n, 2);
    for (int c = 0; c < 3; c++) EXPECT_EQ(cn->GetCurve(c)->KeyGetCount(), n);
    // The end keys keep their orientation; the steps between keys are small
    // and follow the turn about Z.
    EXPECT_TRUE(SameOrientation(KeyTriple(cn, 0), FbxVector4(0, 0, 0)));
    EXPECT_TRUE(SameOrientation(KeyTriple(cn, n - 1), FbxVector4(0, 0, 120)));
    for (int k = 1; k < n; k++) {
        const FbxVector4 a = KeyTriple(cn, k - 1), b = KeyTriple(cn, k);
        const double d2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
        EXPECT_LT(d2, 75.0 + 1e-6) << k;
        EXPECT_NEAR(b[0], 0.0, 1e-3) << k;
        EXPECT_NEAR(b[1], 0.0, 1e-3) << k;
        EXPECT_GT(b[2], a[2]) << k;
        EXPECT_GT(cn->GetCurve(0)->KeyGetTime(k), cn->GetCurve(0)->KeyGetTime(k - 1));
    }
}

// On a quaternion node the fourth curve is walked with the three others and
// every curve is put back scaled by the node's length at the span's ends.
TEST_F(Filters, GimbalKillerWalksAllFourCurvesOfAQuaternionNode) {
    FbxAnimCurveNode* cn = FbxAnimCurveNode::Create(scene, "Q");
    cn->SetTransformKind(4);
    const char* names[] = {"X", "Y", "Z", "W"};
    const float first[] = {0, 0, 0, 1}, last[] = {0, 0, 120, 2};
    for (int c = 0; c < 4; c++) {
        cn->AddChannel<double>(names[c], 0);
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, names[c]);
        for (auto [t, v] : {std::pair<double, float>{0, first[c]}, {1, last[c]}})
            curve->KeySet(curve->KeyAdd(Sec(t)), Sec(t), v, FbxAnimCurveDef::eInterpolationLinear);
        cn->ConnectToChannel(curve, (unsigned)c);
    }
    FbxAnimCurveFilterGimbleKiller killer;
    killer.SetStartTime(Sec(0));
    killer.SetStopTime(Sec(1));
    FbxStatus status;
    ASSERT_TRUE(killer.ApplyToCurveNode(*cn, &status)) << status.GetErrorString();
    FbxAnimCurve* x = cn->GetCurve(0);
    const int n = x->KeyGetCount();
    ASSERT_GT(n, 2);
    for (unsigned c = 1; c < 4; c++) {
        FbxAnimCurve* curve = cn->GetCurve(c);
        ASSERT_EQ(curve->KeyGetCount(), n) << c;
        for (int k = 0; k < n; k++) EXPECT_EQ(curve->KeyGetTime(k), x->KeyGetTime(k)) << c << " " << k;
    }
    // The length is 1 at the start and |(0, 0, 120, 2)| at the stop.
    EXPECT_FLOAT_EQ(cn->GetCurve(3)->KeyGetValue(0), 1.0f);
    EXPECT_NEAR(cn->GetCurve(3)->KeyGetValue(n - 1), 2 * std::sqrt(120.0 * 120 + 4), 1e-2);
}

TEST_F(Filters, GimbalKillerLeavesKeysCloseInTime) {
    FbxAnimCurveNode* cn = Rotation({{0, FbxVector4(0, 0, 0)}, {1.0 / 2000, FbxVector4(0, 0, 120)}});
    FbxAnimCurveFilterGimbleKiller killer;
    ASSERT_TRUE(killer.ApplyToCurveNode(*cn));
    EXPECT_EQ(cn->GetCurve(2)->KeyGetCount(), 2);
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(layer, true);
    for (unsigned ch = 0; ch < 3; ch++) t->CreateCurve("T", ch)->KeyAdd(Sec(0));
    FbxStatus status;
    EXPECT_FALSE(killer.ApplyToCurveNode(*t, &status));
    EXPECT_STREQ(status.GetErrorString(), "Not a Rotation node");
}

// The reducer on flat automatic keys, by option.
TEST_F(Filters, ConstantKeyReducerTable) {
    struct Case {
        const char* what;
        std::vector<float> values;
        bool keep_one, keep_ends;
        std::vector<double> left;  // key times that remain
    } cases[] = {
        {"all flat", std::vector<float>(10, 5.0f), false, false, {}},
        {"keep one", std::vector<float>(10, 5.0f), true, false, {0}},
        {"keep first and last", std::vector<float>(10, 5.0f), false, true, {0, 9}},
        {"two plateaus", {5, 5, 5, 9, 9, 9}, false, false, {1, 2, 3, 4}},
        {"within tolerance", {5, 5.004f, 4.997f, 5, 5.003f}, false, false, {}},
        {"anchor at the edge", {5, 5.004f, 4.996f, 5, 5.005f}, false, false, {4}},
        {"outside tolerance", {5, 5.02f, 5, 5, 5}, false, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
        for (size_t i = 0; i < c.values.size(); i++) {
            const int k = curve->KeyAdd(Sec((double)i));
            curve->KeySet(k, Sec((double)i), c.values[i]);
        }
        FbxAnimCurveFilterConstantKeyReducer reducer;
        reducer.SetKeepOneKey(c.keep_one);
        reducer.SetKeepFirstAndLastKeys(c.keep_ends);
        EXPECT_TRUE(reducer.ApplyToCurve(curve)) << c.what;
        std::vector<double> left;
        for (int k = 0; k < curve->KeyGetCount(); k++) left.push_back(curve->KeyGetTime(k).GetSecondDouble());
        EXPECT_EQ(left, c.left) << c.what;
    }
}

TEST_F(Filters, ConstantKeyReducerKeepsTheCurveWithinItsTolerance) {
    const float values[] = {0, 3, 3.004f, 2.997f, 3, 3.002f, 3, 8, 8, 8.003f};
    FbxAnimCurve* curve = FbxAnimCurve::Create(scene, "");
    for (int i = 0; i < 10; i++) curve->KeySet(curve->KeyAdd(Sec(i)), Sec(i), values[i]);
    std::vector<float> before;
    for (int s = 0; s <= 90; s++) before.push_back(curve->Evaluate(Sec(s * 0.1)));
    FbxAnimCurveFilterConstantKeyReducer reducer;
    ASSERT_TRUE(reducer.ApplyToCurve(curve));
    EXPECT_LT(curve->KeyGetCount(), 10);
    // Over the plateaus the curve moves by no more than the tolerance.
    for (int s = 20; s <= 50; s++)
        EXPECT_NEAR(curve->Evaluate(Sec(s * 0.1)), before[(size_t)s], reducer.GetValueTolerance() + 1e-6) << s * 0.1;
    // A user-tangent key is never removed, nor its neighbours within two.
    FbxAnimCurve* user = FbxAnimCurve::Create(scene, "");
    for (int i = 0; i < 7; i++) user->KeySet(user->KeyAdd(Sec(i)), Sec(i), 1.0f);
    user->KeySetTangentMode(3, FbxAnimCurveDef::eTangentUser);
    ASSERT_TRUE(reducer.ApplyToCurve(user));
    EXPECT_EQ(user->KeyGetCount(), 5);
    FbxAnimCurve* empty = FbxAnimCurve::Create(scene, "");
    FbxStatus status;
    EXPECT_FALSE(reducer.ApplyToCurve(empty, &status));
    EXPECT_STREQ(status.GetErrorString(), "No key to be filtered");
}

TEST_F(Filters, ConstantKeyReducerPicksTheChannelThreshold) {
    // A 0.001 wobble is flat for a rotation, not for a translation.
    for (FbxPropertyDouble3* p : {&node->LclRotation, &node->LclTranslation}) {
        FbxAnimCurveNode* cn = p->GetCurveNode(layer, true);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0u);
        for (int i = 0; i < 6; i++) c->KeySet(c->KeyAdd(Sec(i)), Sec(i), i % 2 ? 1.001f : 1.0f);
        FbxAnimCurveFilterConstantKeyReducer reducer;
        EXPECT_TRUE(reducer.ApplyToCurveNode(*cn));
        EXPECT_EQ(c->KeyGetCount(), p == &node->LclRotation ? 0 : 6) << cn->GetName();
    }
}

// A node whose curves, as its evaluation sees them (the first of each
// channel), hold every key constant is left alone, a channel's further curve
// with it; a linear key among them lets the reducer run over every curve.
TEST_F(Filters, ConstantKeyReducerLeavesANodeWhoseEvaluatedKeysAreConstant) {
    for (bool linear_first : {false, true}) {
        SCOPED_TRACE(linear_first);
        FbxAnimCurveNode* cn = (linear_first ? node->LclScaling : node->LclTranslation).GetCurveNode(layer, true);
        FbxAnimCurve* first = cn->CreateCurve(cn->GetName(), 0u);
        for (int i = 0; i < 3; i++) {
            const int k = first->KeyAdd(Sec(i));
            first->KeySet(
                k, Sec(i), 1.0f,
                linear_first ? FbxAnimCurveDef::eInterpolationLinear : FbxAnimCurveDef::eInterpolationConstant);
        }
        FbxAnimCurve* second = FbxAnimCurve::Create(scene, "second");
        for (int i = 0; i < 6; i++) {
            const int k = second->KeyAdd(Sec(i));
            second->KeySet(k, Sec(i), 2.0f, FbxAnimCurveDef::eInterpolationLinear);
        }
        ASSERT_TRUE(cn->ConnectToChannel(second, 0u));
        ASSERT_EQ(cn->GetCurveCount(0), 2);
        FbxAnimCurveFilterConstantKeyReducer reducer;
        EXPECT_EQ(reducer.ApplyToCurveNode(*cn), linear_first);
        EXPECT_EQ(second->KeyGetCount(), linear_first ? 0 : 6);
    }
}

TEST_F(Filters, KeySyncGivesCurvesTheSameKeyTimes) {
    for (bool bounded : {false, true}) {
        FbxAnimCurve* a = Curve({{0, 0}, {1, 10}}, FbxAnimCurveDef::eInterpolationLinear);
        FbxAnimCurve* b = Curve({{0.5, 3}});
        FbxAnimCurve* both[2] = {a, b};
        FbxAnimCurveFilterKeySync sync;
        FbxStatus status;
        EXPECT_TRUE(sync.NeedApplyToCurves(both, 2, &status));
        EXPECT_STREQ(status.GetErrorString(), "Key count is different in the Curves to be filtered");
        if (bounded) {
            sync.SetStartTime(Sec(0.25));
            sync.SetStopTime(Sec(0.75));
        }
        ASSERT_TRUE(sync.ApplyToCurves(both, 2, &status));
        std::vector<double> ta, tb;
        for (int k = 0; k < a->KeyGetCount(); k++) ta.push_back(a->KeyGetTime(k).GetSecondDouble());
        for (int k = 0; k < b->KeyGetCount(); k++) tb.push_back(b->KeyGetTime(k).GetSecondDouble());
        EXPECT_EQ(ta, (std::vector<double>{0, 0.5, 1}));
        const std::vector<double> want_b = bounded ? std::vector<double>{0.5} : std::vector<double>{0, 0.5, 1};
        EXPECT_EQ(tb, want_b);
        EXPECT_FLOAT_EQ(a->KeyGetValue(1), 5.0f);
        EXPECT_FLOAT_EQ(a->Evaluate(Sec(0.75)), 7.5f);
        for (int k = 0; k < b->KeyGetCount(); k++) EXPECT_FLOAT_EQ(b->KeyGetValue(k), 3.0f);
        EXPECT_FALSE(sync.NeedApplyToCurves(both, 1, &status));
    }
    FbxAnimCurve* x = Curve({{0, 1}, {1, 2}});
    FbxAnimCurve* y = Curve({{0, 4}, {1, 3}});
    FbxAnimCurve* same[2] = {x, y};
    FbxAnimCurveFilterKeySync sync;
    EXPECT_FALSE(sync.NeedApplyToCurves(same, 2));
    FbxStatus status;
    EXPECT_FALSE(sync.ApplyToCurves(same, 1, &status));
    EXPECT_STREQ(status.GetErrorString(), "No key were changed by filter");
}

TEST_F(Filters, ResampleAtAFixedPeriod) {
    FbxAnimCurve* c = Curve({{0, 0}, {1, 8}});
    const float mid = c->Evaluate(Sec(0.25));
    FbxAnimCurveFilterResample resample;
    EXPECT_STREQ(resample.GetName(), "FCurve Resample");
    resample.SetPeriodTime(Sec(0.25));
    ASSERT_TRUE(resample.Apply(c));
    ASSERT_EQ(c->KeyGetCount(), 5);
    for (int k = 0; k < 5; k++) EXPECT_EQ(c->KeyGetTime(k), Sec(0.25 * k));
    EXPECT_FLOAT_EQ(c->KeyGetValue(1), mid);
    EXPECT_FLOAT_EQ(c->KeyGetValue(4), 8.0f);

    FbxStatus status;
    resample.SetPeriodTime(FbxTime(0));
    EXPECT_FALSE(resample.Apply(c, &status));
    EXPECT_STREQ(status.GetErrorString(), "Bad period");
    EXPECT_EQ(c->KeyGetCount(), 5);
    resample.SetPeriodTime(Sec(0.25));
    EXPECT_FALSE(resample.Apply(Curve({}), &status));
    EXPECT_STREQ(status.GetErrorString(), "Bad interval");
    resample.SetStartTime(Sec(2));
    resample.SetStopTime(Sec(1));
    EXPECT_FALSE(resample.Apply(c, &status));
    EXPECT_STREQ(status.GetErrorString(), "Bad interval");

    // Keys on frame move the start to the next multiple of the period, only
    // when the multiple below lies after zero.
    for (auto [start, want] : {std::pair<int64_t, int64_t>{25, 30}, {5, 5}}) {
        FbxAnimCurve* t = FbxAnimCurve::Create(scene, "");
        for (int64_t k : {0, 100}) t->KeySet(t->KeyAdd(FbxTime(k)), FbxTime(k), (float)k);
        FbxAnimCurveFilterResample f;
        f.SetKeysOnFrame(true);
        f.SetPeriodTime(FbxTime(10));
        f.SetStartTime(FbxTime(start));
        f.SetStopTime(FbxTime(100));
        ASSERT_TRUE(f.Apply(t));
        EXPECT_EQ(t->KeyGetTime(1), FbxTime(want)) << start;
    }
}

namespace {
// Translation, rotation and scaling curve nodes of the node, keyed at the
// given times with values from a function of (time, component).
struct Trs {
    FbxAnimCurveNode *t, *r, *s;
};
template <class F> Trs KeyTrs(FbxNode* node, FbxAnimLayer* layer, std::initializer_list<double> times, F value) {
    Trs out{node->LclTranslation.GetCurveNode(layer, true), node->LclRotation.GetCurveNode(layer, true),
            node->LclScaling.GetCurveNode(layer, true)};
    FbxAnimCurveNode* nodes[3] = {out.t, out.r, out.s};
    for (int k = 0; k < 3; k++)
        for (unsigned ch = 0; ch < 3; ch++) {
            FbxAnimCurve* c = nodes[k]->CreateCurve(nodes[k]->GetName(), ch);
            for (double t : times) c->KeySet(c->KeyAdd(Sec(t)), Sec(t), (float)value(t, k * 3 + (int)ch));
        }
    return out;
}
}  // namespace

TEST_F(Filters, MatrixConverterSettings) {
    FbxAnimCurveFilterMatrixConverter m;
    EXPECT_STREQ(m.GetName(), "FCurve Matrix Converter");
    FbxAMatrix moved;
    moved.SetT(FbxVector4(1, 0, 0));
    m.SetSourceMatrix(5, moved);
    EXPECT_FALSE(m.GetSourceSet().identity[5]);
    EXPECT_FALSE(m.GetSourceSet().all_identity);
    m.SetSourceMatrix(5, FbxAMatrix());
    EXPECT_TRUE(m.GetSourceSet().identity[5]);
    EXPECT_FALSE(m.GetSourceSet().all_identity);
    m.Reset();
    EXPECT_TRUE(m.GetSourceSet().all_identity);
    m.SetDestRotationOrder(9);
    EXPECT_EQ(m.GetDestRotationOrder(), 0);
    FbxMatrixConverterSet a, b;
    FbxAMatrix near;
    near.mData[0][1] = 5e-7;
    b.m[3] = near;
    EXPECT_TRUE(FbxAnimCurveFilterMatrixConverter::AreMatrixSetsEqual(a, b));
    FbxStatus status;
    FbxAnimCurve* few[2] = {nullptr, nullptr};
    EXPECT_FALSE(m.ApplyToCurves(few, 2, &status));
    EXPECT_STREQ(status.GetErrorString(), "9 curves required");
}

TEST_F(Filters, MatrixConverterKeyOutputAndSecantSlopes) {
    // Three channels: automatic, user and broken tangents. Two samples half
    // a second apart; only the user and broken channels get the secant.
    FbxAnimCurve* curves[3] = {FbxAnimCurve::Create(scene, "a"), FbxAnimCurve::Create(scene, "b"),
                               FbxAnimCurve::Create(scene, "c")};
    KFCurve* stores[3] = {curves[0]->GetKFCurve(), curves[1]->GetKFCurve(), curves[2]->GetKFCurve()};
    const uint32_t interp[3] = {KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_INTERPOLATION_CUBIC};
    const uint32_t modes[3] = {KFCURVE_TANGEANT_AUTO, KFCURVE_TANGEANT_USER, KFCURVE_TANGEANT_BREAK};
    const double first[3] = {1, 2, 3}, second[3] = {2, 4, 0};
    FbxAnimCurveFilterMatrixConverter m;
    m.SetPeriod(Sec(0.5));
    FbxAnimCurveFilterMatrixConverter::WriteKeys(stores, 0, Sec(0), first, interp, modes);
    FbxAnimCurveFilterMatrixConverter::WriteKeys(stores, 1, Sec(0.5), second, interp, modes);
    FbxAnimCurveFilterMatrixConverter::WriteKeys(stores, 3, Sec(2), second, interp, modes);  // beyond the end
    const float auto_slope = stores[0]->KeyGetDataFloat(0, 0);
    m.SetSecantSlopes(stores, 0, modes, first, second);
    for (int c = 0; c < 3; c++) {
        ASSERT_EQ(stores[c]->KeyGetCount(), 2) << c;
        EXPECT_FLOAT_EQ(stores[c]->KeyGetValue(0), (float)first[c]);
        EXPECT_FLOAT_EQ(stores[c]->KeyGetValue(1), (float)second[c]);
        EXPECT_EQ(stores[c]->KeyGetFlags(1) & 0xF0E, KFCURVE_INTERPOLATION_CUBIC | modes[c]) << c;
        EXPECT_NEAR(stores[c]->KeyGetRightWeight(0), 1.0 / 3, 1e-4) << c;
    }
    EXPECT_FLOAT_EQ(stores[1]->KeyGetRightDerivative(0), 4.0f);
    EXPECT_FLOAT_EQ(stores[1]->KeyGetLeftDerivative(1), 4.0f);
    EXPECT_FLOAT_EQ(stores[2]->KeyGetRightDerivative(0), -6.0f);
    EXPECT_FLOAT_EQ(stores[2]->KeyGetLeftDerivative(1), -6.0f);
    // The automatic channel keeps what it had.
    EXPECT_EQ(stores[0]->KeyGetDataFloat(0, 0), auto_slope);
    EXPECT_EQ(stores[0]->KeyGetFlags(0) & 0xF00, (uint32_t)KFCURVE_TANGEANT_AUTO);
}

TEST_F(Filters, MatrixConverterWithNothingToDoLeavesNoCurves) {
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurveNode* r = node->LclRotation.GetCurveNode(layer, true);
    FbxAnimCurveNode* s = node->LclScaling.GetCurveNode(layer, true);
    FbxAnimCurveFilterMatrixConverter m;
    m.SetPeriod(Sec(1.0 / 30));
    FbxStatus status;
    EXPECT_FALSE(m.ApplyToTransformNodes(t, r, s, &status));
    EXPECT_STREQ(status.GetErrorString(), "No key were changed by filter");
    for (FbxAnimCurveNode* n : {t, r, s})
        for (unsigned c = 0; c < 3; c++) EXPECT_EQ(n->GetCurve(c), nullptr);
}

TEST_F(Filters, MatrixConverterMovesTranslationBySourceMatrix) {
    Trs trs = KeyTrs(node, layer, {0, 1}, [](double t, int i) {
        return i < 3 ? t * (i + 1) : i < 6 ? (i == 5 ? 40 * t : 0) : 1 + t;
    });
    FbxAnimCurveFilterMatrixConverter m;
    FbxAMatrix shift;
    shift.SetT(FbxVector4(1, 2, 3));
    m.SetSourceMatrix(2, shift);
    m.SetPeriod(Sec(1.0 / 30));
    m.SetResampleAfter(false);
    m.SetReduceAfter(false);
    FbxStatus status;
    ASSERT_TRUE(m.ApplyToTransformNodes(trs.t, trs.r, trs.s, &status)) << status.GetErrorString();
    FbxAnimCurve* tx = trs.t->GetCurve(0);
    ASSERT_EQ(tx->KeyGetCount(), 31);
    EXPECT_EQ(tx->KeyGetTime(30), Sec(1));
    for (int k = 0; k <= 30; k++) {
        const double t = tx->KeyGetTime(k).GetSecondDouble();
        EXPECT_NEAR(t, k / 30.0, 1e-6);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(trs.t->GetCurve(c)->KeyGetValue(k), t * (c + 1) + (c + 1), 1e-4) << k << " " << c;
        EXPECT_NEAR(trs.r->GetCurve(2)->KeyGetValue(k), 40 * t, 1e-3) << k;
        EXPECT_NEAR(trs.s->GetCurve(0)->KeyGetValue(k), 1 + t, 1e-5) << k;
    }
    // The defaults moved as well.
    EXPECT_NEAR(trs.t->GetChannelValue<double>(2, 0.0), 3.0, 1e-9);
}

// The resample after the conversion puts its keys on frames: keys from 1.5
// to 10.5 frames, converted on that half-frame grid without the align flag,
// keep their first key and go on on whole frames; with the flag the
// conversion itself starts on a frame. Both close at the last key.
TEST_F(Filters, MatrixConverterResamplesOntoFrames) {
    const double frame = 1.0 / 30;
    const struct {
        bool align;
        std::vector<double> frames;
    } rows[] = {
        {false, {1.5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10.5}},
        {true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10.5}},
    };
    for (const auto& row : rows) {
        FbxNode* n = FbxNode::Create(scene, row.align ? "aligned" : "unaligned");
        Trs trs = KeyTrs(n, layer, {1.5 * frame, 10.5 * frame}, [](double t, int i) {
            return i < 3 ? 0 : i < 6 ? 90 * t * (i - 2) : 1;
        });
        FbxAnimCurveFilterMatrixConverter m;
        m.SetRotationOrderChanged(true);
        m.SetPeriod(Sec(frame));
        m.SetResamplingOnFrameRateAlign(row.align);
        m.SetReduceAfter(false);
        FbxStatus status;
        ASSERT_TRUE(m.ApplyToTransformNodes(trs.t, trs.r, trs.s, &status)) << status.GetErrorString();
        for (unsigned c = 0; c < 3; c++) {
            FbxAnimCurve* rc = trs.r->GetCurve(c);
            ASSERT_EQ(rc->KeyGetCount(), (int)row.frames.size()) << row.align << " channel " << c;
            for (int k = 0; k < rc->KeyGetCount(); k++)
                EXPECT_EQ(rc->KeyGetTime(k), Sec(row.frames[k] * frame))
                    << row.align << " channel " << c << " key " << k;
        }
    }
}

TEST_F(Filters, MatrixConverterRewritesTheRotationOrder) {
    Trs trs = KeyTrs(node, layer, {0, 0.5, 1}, [](double t, int i) {
        return i < 3 ? 0 : i < 6 ? 30 * t * (i - 2) : 1;
    });
    FbxAnimCurveFilterMatrixConverter m;
    m.SetDestRotationOrder(5);
    m.SetRotationOrderChanged(true);
    m.SetPeriod(Sec(0.25));
    m.SetResampleAfter(false);
    m.SetReduceAfter(false);
    ASSERT_TRUE(m.ApplyToTransformNodes(trs.t, trs.r, trs.s));
    FbxAnimCurve* rx = trs.r->GetCurve(0);
    ASSERT_EQ(rx->KeyGetCount(), 5);
    FbxRotationOrder zyx(5);
    for (int k = 0; k < 5; k++) {
        const double t = rx->KeyGetTime(k).GetSecondDouble();
        FbxAMatrix want, got;
        want.SetR(FbxVector4(30 * t, 60 * t, 90 * t));
        zyx.V2M(got, FbxVector4(trs.r->GetCurve(0)->KeyGetValue(k), trs.r->GetCurve(1)->KeyGetValue(k),
                                trs.r->GetCurve(2)->KeyGetValue(k)));
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++) EXPECT_NEAR(got.Get(y, x), want.Get(y, x), 1e-5) << k;
    }
}
