// The key store: keys, shared attributes, events, evaluation.
#include <gtest/gtest.h>

#include <cmath>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;

namespace {
using anim_test::Sec;
KFCurveKeyDesc Key(double t, float v, uint32_t interpolation, uint32_t tangent = KFCURVE_TANGEANT_AUTO, float d0 = 0,
                   float d1 = 0) {
    KFCurveKeyDesc k;
    k.Set(Sec(t), v, interpolation, tangent, d0, d1, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    return k;
}
// An independent cubic Bezier in double.
double Bez(double p0, double p1, double p2, double p3, double f) {
    const double g = 1 - f;
    return g * g * g * p0 + 3 * g * g * f * p1 + 3 * g * f * f * p2 + f * f * f * p3;
}
}  // namespace

TEST(KFCurveStore, FindReportsPositionsAndSearchIndex) {
    KFCurve c;
    EXPECT_EQ(c.KeyFind(Sec(1)), -1.0);
    for (int i = 0; i < 4; i++) c.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_LINEAR));
    int s = 2;
    EXPECT_EQ(c.KeyFind(Sec(-1), &s), -0.5);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c.KeyFind(Sec(10), &s), 3.5);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(c.KeyFind(Sec(2), &s), 2.0);
    EXPECT_EQ(s, 2);
    EXPECT_NEAR(c.KeyFind(Sec(0.25), &s), 0.25, 1e-12);
    EXPECT_EQ(s, 0);  // walked down: the lower key
    EXPECT_NEAR(c.KeyFind(Sec(2.5), &s), 2.5, 1e-12);
    EXPECT_EQ(s, 3);  // walked up: the upper key
}

// Without an index of the caller's, adding starts from the curve's last
// find: keys appended in time order take one step each, and a key added
// anywhere else still lands in its place, wherever the last find left off.
TEST(KFCurveStore, AddingWithoutASearchIndexStartsAtTheLastFind) {
    KFCurve c;
    for (int i = 0; i < 200; i++) ASSERT_EQ(c.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_LINEAR)), i);
    const struct {
        double time;
        int index;
    } added[] = {{50.5, 51}, {-1, 0}, {300, 202}, {150.25, 153}, {0.5, 2}, {300, 204}};
    for (const auto& a : added) {
        SCOPED_TRACE(a.time);
        EXPECT_EQ(c.KeyAdd(Sec(a.time), Key(a.time, 0, KFCURVE_INTERPOLATION_LINEAR)), a.index);
    }
    ASSERT_EQ(c.KeyGetCount(), 205);
    for (int i = 1; i < c.KeyGetCount(); i++) EXPECT_LT(c.KeyGetTime(i - 1), c.KeyGetTime(i)) << i;
    // The key of the evaluating form too.
    EXPECT_EQ(c.KeyAdd(Sec(100.5)), 104);
    EXPECT_FLOAT_EQ(c.KeyGetValue(104), 100.5f);
}

TEST(KFCurveStore, InsertReplaceAppendAndRemove) {
    KFCurve c;
    EXPECT_EQ(c.KeyAdd(Sec(1), Key(1, 1, KFCURVE_INTERPOLATION_LINEAR)), 0);
    EXPECT_EQ(c.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_LINEAR)), 0);
    EXPECT_EQ(c.KeyAdd(Sec(2), Key(2, 2, KFCURVE_INTERPOLATION_LINEAR)), 2);
    // A key at an existing time replaces it.
    EXPECT_EQ(c.KeyAdd(Sec(1), Key(1, 5, KFCURVE_INTERPOLATION_LINEAR)), 1);
    EXPECT_EQ(c.KeyGetCount(), 3);
    EXPECT_EQ(c.KeyGetValue(1), 5.0f);
    // Appending accepts an equal time, refuses an earlier one.
    EXPECT_EQ(c.KeyAppendFast(Sec(2), 7), 3);
    EXPECT_EQ(c.KeyAppendFast(Sec(1), 7), -1);
    EXPECT_FALSE(c.KeyRemove(9));
    EXPECT_TRUE(c.KeyRemove(3));
    // KeySet refuses a time outside the neighbours.
    EXPECT_FALSE(c.KeySet(1, Key(3, 1, KFCURVE_INTERPOLATION_LINEAR)));
    EXPECT_TRUE(c.KeySet(1, Key(1.5, 1, KFCURVE_INTERPOLATION_LINEAR)));
    // Removing every key leaves the first key's value as default.
    EXPECT_TRUE(c.KeyRemove(0, 2));
    EXPECT_EQ(c.KeyGetCount(), 0);
    EXPECT_EQ(c.GetValue(), 0.0f);
    KFCurve one;
    one.KeyAdd(Sec(0), Key(0, 4, KFCURVE_INTERPOLATION_LINEAR));
    one.KeyRemove(0);
    EXPECT_EQ(one.GetValue(), 4.0f);
    EXPECT_EQ(one.Evaluate(Sec(3)), 4.0f);
    // Outside indices read zero.
    EXPECT_EQ(one.KeyGetValue(5), 0.0f);
    EXPECT_EQ(one.KeyGetTime(-1), FbxTime(0));
}

TEST(KFCurveStore, RangeRemovalKeepsTheFollowingLeftTangent) {
    KFCurve c;
    for (int i = 0; i < 4; i++)
        c.KeyAdd(Sec(i), Key(i, (float)(i * i), KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0));
    c.KeySetLeftDerivative(3, 7.5f);
    ASSERT_FLOAT_EQ(c.KeyGetLeftDerivative(3), 7.5f);
    EXPECT_TRUE(c.KeyRemove(1, 2));
    ASSERT_EQ(c.KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(c.KeyGetValue(1), 9.0f);
    EXPECT_FLOAT_EQ(c.KeyGetLeftDerivative(1), 7.5f);
}

TEST(KFCurveStore, AttributesAreSharedAndSeparated) {
    KFCurve a;
    for (int i = 0; i < 3; i++) a.KeyAdd(Sec(i), Key(i, 1, KFCURVE_INTERPOLATION_LINEAR));
    const KFCurveKeyAttr* attr0 = a.KeyGetAttr(0);
    const int before = attr0->mRefCount;
    KFCurve b;
    b.CopyFrom(a);
    EXPECT_EQ(b.KeyGetAttr(0), attr0);
    EXPECT_EQ(attr0->mRefCount, before + 1);
    // Editing the copy makes its attribute private; the source is unchanged.
    b.KeySetInterpolation(0, KFCURVE_INTERPOLATION_CONSTANT);
    EXPECT_NE(b.KeyGetAttr(0), attr0);
    EXPECT_EQ(a.KeyGetInterpolation(0), (uint32_t)KFCURVE_INTERPOLATION_LINEAR);
    EXPECT_EQ(attr0->mRefCount, before);
    // Appended keys use the default attribute.
    KFCurve c;
    c.KeyAppendFast(Sec(0), 1);
    EXPECT_EQ(c.KeyGetAttr(0), KFCurveAttrPool::Default());
    EXPECT_EQ(c.KeyGetFlags(0), 0x2108u);
    // A gap filled by attribute setting takes the default attribute twice.
    KFCurve g;
    int events = 0;
    g.CallbackRegister(
        [](KFCurve*, KFCurveEvent* e, void* d) {
            if (e->mType & 0x800) ++*static_cast<int*>(d);
        },
        &events);
    KFCurveKeyAttr t;
    t.mFlags = KFCURVE_INTERPOLATION_LINEAR;
    g.KeyAttrSet(2, t);
    EXPECT_EQ(g.KeyGetCount(), 3);
    EXPECT_EQ(g.KeyGetAttr(0), KFCurveAttrPool::Default());
    EXPECT_EQ(g.KeyGetAttr(1), KFCurveAttrPool::Default());
    EXPECT_EQ(events, 2);
}

// A key rewritten from its parts takes the time, value, modes, data, weights
// and velocities given; of its former flags it keeps the bits no part names
// (a selection here), and its velocities only while it stays cubic; the
// tangents are hidden. A key past the store, or moved past a neighbour, is
// left alone.
TEST(KFCurveStore, AKeyIsRewrittenFromItsParts) {
    const uint32_t former_bits = KFCurveFlag::SelectPoint | KFCurveFlag::WeightedMask | KFCurveFlag::VelocityMask |
                                 KFCurveFlag::TangeantShowLeft;
    const struct {
        const char* name;
        uint32_t former;
        uint32_t flags;
    } cases[] = {
        {"linear made cubic", KFCURVE_INTERPOLATION_LINEAR | former_bits,
         KFCurveFlag::SelectPoint | KFCurveFlag::WeightedRight | KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto |
             KFCurveFlag::GenericTimeIndependent},
        {"cubic stays cubic", KFCURVE_INTERPOLATION_CUBIC | KFCURVE_TANGEANT_USER | former_bits,
         KFCurveFlag::SelectPoint | KFCurveFlag::VelocityMask | KFCurveFlag::WeightedRight | KFCurveFlag::Cubic |
             KFCurveFlag::TangeantAuto | KFCurveFlag::GenericTimeIndependent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KFCurve curve;
        for (int i = 0; i < 3; i++) curve.KeyAdd(Sec(i), Key(i, 1, KFCURVE_INTERPOLATION_LINEAR));
        KFCurveKeyDesc former = curve.KeyGet(1);
        former.mFlags = c.former;
        ASSERT_TRUE(curve.KeySet(1, former));
        ASSERT_TRUE(curve.KeySet(1, FbxTime(Sec(1).Get() + Sec(1).Get() / 2), 4.0f, KFCurveFlag::Cubic,
                                 KFCurveFlag::TangeantAuto, 0.1f, 0.2f, KFCurveFlag::WeightedRight, 2.0f, 0.5f, 0.5f,
                                 -0.25f));
        EXPECT_EQ(curve.KeyGetTime(1).Get(), Sec(1).Get() + Sec(1).Get() / 2);
        EXPECT_FLOAT_EQ(curve.KeyGetValue(1), 4.0f);
        const KFCurveKeyAttr* attr = curve.KeyGetAttr(1);
        EXPECT_EQ(attr->mFlags, c.flags);
        EXPECT_FLOAT_EQ(attr->mData[0], 0.1f);
        EXPECT_FLOAT_EQ(attr->mData[1], 0.2f);
        EXPECT_EQ(attr->mWeight[0], 9899);  // 2 held to 0.99
        EXPECT_EQ(attr->mWeight[1], 4999);
        EXPECT_EQ(attr->mVelocity[0], 4999);
        EXPECT_EQ(attr->mVelocity[1], -2499);
        EXPECT_FALSE(
            curve.KeySet(3, Sec(3), 1.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0, 0, 0, 0.3f, 0.3f, 0, 0));
        EXPECT_FALSE(
            curve.KeySet(0, Sec(2), 1.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0, 0, 0, 0.3f, 0.3f, 0, 0));
        EXPECT_EQ(curve.KeyGetTime(0).Get(), Sec(0).Get());
        EXPECT_EQ(curve.KeyGetCount(), 3);
    }
}

// Setting a key's interpolation, constant mode or tangent mode to what it
// has leaves a shared attribute shared and raises nothing; a cubic key of
// an automatic mode, with break too, is made time independent.
TEST(KFCurveStore, KeyModeSettersChangeOnlyWhatDiffers) {
    KFCurve a;
    for (int i = 0; i < 3; i++) a.KeyAdd(Sec(i), Key(i, 1, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
    KFCurve b;
    b.CopyFrom(a);
    const KFCurveKeyAttr* shared = a.KeyGetAttr(0);
    ASSERT_EQ(b.KeyGetAttr(0), shared);
    int events = 0;
    b.CallbackRegister(
        [](KFCurve*, KFCurveEvent* e, void* d) {
            if (e->mType & 0x8000) ++*static_cast<int*>(d);
        },
        &events);
    const uint32_t flags = b.KeyGetFlags(0);
    b.KeySetInterpolation(0, KFCURVE_INTERPOLATION_CUBIC);
    b.KeySetConstantMode(0, flags & KFCURVE_CONSTANT_NEXT);
    b.KeySetTangentMode(0, flags & KFCURVE_TANGEANT_ALL);
    EXPECT_EQ(b.KeyGetAttr(0), shared);
    EXPECT_EQ(b.KeyGetFlags(0), flags);
    EXPECT_EQ(events, 0);
    for (uint32_t mode : {(uint32_t)KFCURVE_TANGEANT_AUTO, (uint32_t)KFCURVE_TANGEANT_AUTO_BREAK}) {
        b.KeySetTangentMode(1, mode);
        EXPECT_EQ(b.KeyGetFlags(1) & KFCURVE_TANGEANT_ALL, mode | KFCURVE_GENERIC_TIME_INDEPENDENT) << mode;
    }
    EXPECT_NE(b.KeyGetAttr(1), shared);
    EXPECT_EQ(a.KeyGetFlags(1), flags);
    EXPECT_EQ(events, 2);
}

TEST(KFCurveStore, EventsMergeOverNestedEdits) {
    KFCurve c;
    struct Seen {
        int calls = 0;
        KFCurveEvent last;
    } seen;
    c.CallbackRegister(
        [](KFCurve*, KFCurveEvent* e, void* d) {
            auto* s = static_cast<Seen*>(d);
            s->calls++;
            s->last = *e;
        },
        &seen);
    c.KeyModifyBegin();
    c.KeyModifyBegin();
    c.KeyAdd(Sec(1), Key(1, 1, KFCURVE_INTERPOLATION_LINEAR));
    c.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_LINEAR));
    c.KeyAdd(Sec(2), Key(2, 2, KFCURVE_INTERPOLATION_LINEAR));
    c.KeyModifyEnd();
    EXPECT_EQ(seen.calls, 0);
    c.KeySetValue(1, 3);
    c.KeyModifyEnd();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.last.mKeyIndexStart, 0);
    EXPECT_EQ(seen.last.mKeyIndexStop, 2);
    EXPECT_EQ(seen.last.mType & 0x2810u, 0x2810u);
    // Setting an attribute equal to the current one raises nothing.
    const int calls = seen.calls;
    c.KeyAttrSet(1, *c.KeyGetAttr(1));
    KFCurveKeyAttr same = *c.KeyGetAttr(1);
    c.KeyAttrSet(1, same);
    EXPECT_EQ(seen.calls, calls);
}

// Linear keys (0 s, 0) and (1 s, 10) under every extrapolation.
TEST(KFCurveEval, ExtrapolationTable) {
    struct Case {
        int pre, post;
        uint32_t pre_count, post_count;
        double t;
        float want;
    } cases[] = {
        {1, 1, 0, 0xffffffffu, 0.25, 2.5f},
        {1, 2, 0, 0xffffffffu, 1.25, 2.5f},
        {1, 3, 0, 0xffffffffu, 1.25, 7.5f},
        {1, 3, 0, 0xffffffffu, 2.25, 2.5f},  // the second period runs forward again
        {1, 5, 0, 0xffffffffu, 1.25, 12.5f},
        {1, 5, 0, 0xffffffffu, 3.5, 35.0f},
        {1, 4, 0, 0xffffffffu, 2.0, 20.0f},
        {1, 1, 0, 0xffffffffu, 5.0, 10.0f},
        {1, 2, 0, 0, 1.5, 10.0f},
        {1, 3, 0, 0, 1.5, 10.0f},
        {1, 5, 0, 0, 1.5, 10.0f},
        {2, 1, 1, 0, -0.5, 5.0f},
        {2, 1, 1, 0, -1.5, 0.0f},
        {3, 1, 0xffffffffu, 0, -0.25, 2.5f},  // the first period before is mirrored
        {5, 1, 0xffffffffu, 0, -0.75, -7.5f},
        {4, 1, 0, 0, -1.0, 0.0f},
        {4, 1, 2, 0, -1.0, -10.0f},
        {4, 1, 2, 0, -5.0, -20.0f},  // two periods of slope, then it stays
        {1, 1, 0, 0, -3.0, 0.0f},
    };
    for (const Case& c : cases) {
        KFCurve k;
        k.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_LINEAR));
        k.KeyAdd(Sec(1), Key(1, 10, KFCURVE_INTERPOLATION_LINEAR));
        k.SetPreExtrapolation(c.pre);
        k.SetPreExtrapolationCount(c.pre_count);
        k.SetPostExtrapolation(c.post);
        k.SetPostExtrapolationCount(c.post_count);
        EXPECT_NEAR(k.Evaluate(Sec(c.t)), c.want, 1e-4) << "pre " << c.pre << " post " << c.post << " at " << c.t;
    }
}

TEST(KFCurveEval, ConstantAndLinearSegments) {
    KFCurve c;
    c.KeyAdd(Sec(0), Key(0, 2, KFCURVE_INTERPOLATION_CONSTANT, 0));
    c.KeyAdd(Sec(1), Key(1, 6, KFCURVE_INTERPOLATION_CONSTANT, KFCURVE_CONSTANT_NEXT));
    c.KeyAdd(Sec(2), Key(2, 8, KFCURVE_INTERPOLATION_LINEAR));
    c.KeyAdd(Sec(4), Key(4, 0, KFCURVE_INTERPOLATION_LINEAR));
    EXPECT_EQ(c.Evaluate(Sec(0.9)), 2.0f);  // holds its own value
    EXPECT_EQ(c.Evaluate(Sec(1.5)), 8.0f);  // holds the next key's value
    EXPECT_NEAR(c.Evaluate(Sec(3)), 4.0f, 1e-6);
    EXPECT_EQ(c.EvaluateIndex(-0.5), 0.0f);
    EXPECT_NEAR(c.EvaluateLeftDerivative(Sec(3)), -4.0f, 1e-5);
    EXPECT_EQ(c.EvaluateLeftDerivative(Sec(0.5)), 0.0f);
    KFCurve one;
    one.KeyAdd(Sec(1), Key(1, 3, KFCURVE_INTERPOLATION_LINEAR));
    EXPECT_EQ(one.EvaluateIndex(-0.5), 3.0f);
    KFCurve none;
    none.SetValue(1.5f);
    EXPECT_EQ(none.Evaluate(Sec(9)), 1.5f);
}

// Cubic segments by tangent mode against Beziers built from the slopes the
// test derives itself.
TEST(KFCurveEval, CubicTangentModes) {
    const double times[] = {0, 1, 3};
    const float values[] = {0, 10, 4};
    const double sl1 = 10.0, sr1 = (4 - 10) / 2.0;
    struct Case {
        const char* what;
        uint32_t mode;
        float d0, d1;          // data of key 1 (and of key 0 for the left side)
        double left1, right1;  // expected slopes of key 1
    } cases[] = {
        {"user", KFCURVE_TANGEANT_USER, 2.0f, 0, 2.0, 2.0},
        {"break", KFCURVE_TANGEANT_BREAK, -1.0f, 0, 5.0, -1.0},
        {"auto, time independent", KFCURVE_TANGEANT_AUTO, 0, 0, (4 - 0) / 3.0, (4 - 0) / 3.0},
        {"auto value 100", KFCURVE_TANGEANT_AUTO, 100, 0, (sl1 + sr1) / 2, sr1},
        {"tcb neutral", KFCURVE_TANGEANT_TCB, 0, 0, 0.5 * (sl1 + sr1), 0.5 * (sl1 + sr1)},
        {"tcb tension 1", KFCURVE_TANGEANT_TCB, 1, 0, 0, 0},
    };
    for (const Case& cs : cases) {
        KFCurve c;
        for (int i = 0; i < 3; i++)
            c.KeyAdd(Sec(times[i]), Key(times[i], values[i], KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0));
        c.KeySetTangentMode(1, cs.mode);
        if (cs.mode == KFCURVE_TANGEANT_TCB) {
            c.KeySetTCB(1, cs.d0, cs.d1, 0);
        } else {
            c.KeySetDataFloat(1, 0, cs.d0);
            // The left datum of key 1 lives in key 0's attribute.
            c.KeySetDataFloat(0, 1,
                              cs.mode == KFCURVE_TANGEANT_BREAK  ? 5.0f
                              : cs.mode == KFCURVE_TANGEANT_USER ? 2.0f
                                                                 : 0.0f);
        }
        // An auto value of 100 without the time-independent bit.
        if (cs.mode == KFCURVE_TANGEANT_AUTO && cs.d0 == 100) c.KeySetTangentMode(1, cs.mode, true);
        EXPECT_NEAR(c.KeyGetRightDerivative(1), cs.right1, 1e-4) << cs.what;
        EXPECT_NEAR(c.KeyGetLeftDerivative(1), cs.left1, 1e-4) << cs.what;
        // Key 0 is user with slope 0, key 2 user with left datum 0.
        const double l1 = c.KeyGetLeftDerivative(1), r1 = c.KeyGetRightDerivative(1);
        for (double f : {0.25, 0.5, 0.8}) {
            const double want0 = Bez(0, 0, 10 - l1 * 1 / 3.0, 10, f);
            EXPECT_NEAR(c.Evaluate(Sec(f)), want0, 1e-4) << cs.what << " first segment at " << f;
            const double want1 = Bez(10, 10 + r1 * 2 / 3.0, 4 - 0, 4, f);
            EXPECT_NEAR(c.Evaluate(Sec(1 + 2 * f)), want1, 1e-4) << cs.what << " second segment at " << f;
        }
    }
}

TEST(KFCurveEval, WeightsOfOneThirdMatchTheUnweightedSegment) {
    KFCurve plain, weighted;
    for (KFCurve* c : {&plain, &weighted}) {
        c->KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 20, 0));
        c->KeyAdd(Sec(2), Key(2, 5, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0));
    }
    weighted.KeySetRightWeight(0, 1.0 / 3.0);
    weighted.KeySetLeftWeight(1, 1.0 / 3.0);
    ASSERT_TRUE(weighted.KeyIsRightWeighted(0));
    for (double t : {0.1, 0.7, 1.3, 1.9}) EXPECT_NEAR(weighted.Evaluate(Sec(t)), plain.Evaluate(Sec(t)), 2e-3) << t;
    // A heavier right weight pulls the curve up early.
    KFCurve heavy;
    heavy.CopyFrom(weighted);
    heavy.KeySetRightWeight(0, 0.9);
    EXPECT_GT(heavy.Evaluate(Sec(0.5)), weighted.Evaluate(Sec(0.5)));
    // The weighted curve still meets its keys.
    EXPECT_NEAR(heavy.Evaluate(Sec(2)), 5.0f, 1e-6);
}

TEST(KFCurveEval, ClampedAutoKeysGoFlat) {
    KFCurve c;
    c.KeyAdd(Sec(0), Key(0, 3, KFCURVE_INTERPOLATION_CUBIC));
    c.KeyAdd(Sec(1), Key(1, 3.00005f, KFCURVE_INTERPOLATION_CUBIC));
    c.KeyAdd(Sec(2), Key(2, 9, KFCURVE_INTERPOLATION_CUBIC));
    c.KeySetTangentMode(1, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP);
    EXPECT_EQ(c.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_EQ(c.KeyGetRightDerivative(1), 0.0f);
    // Broken, only the side of the equal neighbour goes flat.
    c.KeySetTangentMode(1, KFCURVE_TANGEANT_AUTO_BREAK | KFCURVE_GENERIC_CLAMP);
    EXPECT_EQ(c.KeyGetLeftDerivative(1), 0.0f);
    EXPECT_NE(c.KeyGetRightDerivative(1), 0.0f);
}

TEST(KFCurveEval, ProgressiveClampLimitsTheSlope) {
    KFCurve c;
    c.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC));
    c.KeyAdd(Sec(1), Key(1, 1, KFCURVE_INTERPOLATION_CUBIC));
    c.KeyAdd(Sec(2), Key(2, 10, KFCURVE_INTERPOLATION_CUBIC));
    c.KeyAdd(Sec(3), Key(3, 0, KFCURVE_INTERPOLATION_CUBIC));
    c.KeySetTangentMode(1, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
    c.KeySetTangentMode(2, KFCURVE_TANGEANT_AUTO | KFCURVE_GENERIC_CLAMP_PROGRESSIVE);
    // Key 1: w = 27, u = 3, h = 5: the smallest.
    EXPECT_NEAR(c.KeyGetRightDerivative(1), 3.0f, 1e-5);
    // Key 2 is a peak: the neighbours' slopes differ in sign.
    EXPECT_EQ(c.KeyGetRightDerivative(2), 0.0f);
}

TEST(KFCurveEdit, InsertKeepsTheShape) {
    KFCurve lin;
    lin.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_LINEAR));
    lin.KeyAdd(Sec(2), Key(2, 8, KFCURVE_INTERPOLATION_LINEAR));
    EXPECT_EQ(lin.KeyInsert(Sec(0.5)), 1);
    ASSERT_EQ(lin.KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(lin.KeyGetValue(1), 2.0f);
    EXPECT_EQ(lin.KeyGetInterpolation(1), (uint32_t)KFCURVE_INTERPOLATION_LINEAR);
    for (double t : {0.25, 1.0, 1.75}) EXPECT_NEAR(lin.Evaluate(Sec(t)), 4 * t, 1e-5) << t;
    // At an existing key nothing changes; after the last key it appends.
    EXPECT_EQ(lin.KeyInsert(Sec(2)), 2);
    EXPECT_EQ(lin.KeyGetCount(), 3);
    EXPECT_EQ(lin.KeyInsert(Sec(3)), 3);
    // A cubic user segment takes the curve's value and slope at the new key.
    KFCurve cub;
    cub.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 6, 0));
    cub.KeyAdd(Sec(1), Key(1, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0, 0));
    cub.KeySetLeftDerivative(1, 0);
    const float v = cub.Evaluate(Sec(0.5));
    const float s = cub.EvaluateLeftDerivative(Sec(0.5));
    const int i = cub.KeyInsert(Sec(0.5));
    EXPECT_FLOAT_EQ(cub.KeyGetValue(i), v);
    EXPECT_NEAR(cub.KeyGetLeftDerivative(i), s, 1e-4);
    EXPECT_NEAR(cub.KeyGetRightDerivative(i), s, 1e-4);
    EXPECT_NEAR(cub.KeyGetRightDerivative(0), 6.0f, 1e-5);
}

// Resampling that keeps the key kinds stores each sampled user key's left
// slope in its second data word; a following key that takes slopes of its
// own overwrites it, the last key and one before a key of another kind keep
// it.
TEST(KFCurveEdit, ResampledUserKeysKeepTheirSampledLeftSlope) {
    const struct {
        const char* what;
        uint32_t second_kind;
        double probe;
    } cases[] = {{"last key", KFCURVE_INTERPOLATION_CUBIC, 2},
                 {"before a linear key", KFCURVE_INTERPOLATION_LINEAR, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KFCurve source;
        source.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 2, 3));
        source.KeyAdd(Sec(2), Key(2, 4, c.second_kind, KFCURVE_TANGEANT_USER, 5, 6));
        KFCurve out;
        out.ResampleSpanKeepingKeyTypes(source, Sec(0), Sec(2), Sec(1), true);
        ASSERT_EQ(out.KeyGetCount(), 3);
        const int k = (int)out.KeyFind(Sec(c.probe));
        const float left = source.EvaluateLeftDerivative(Sec(c.probe));
        EXPECT_NE(left, 0.0f);
        EXPECT_FLOAT_EQ(out.KeyGetDataFloat(k, 1), left);
    }
}

TEST(KFCurveEdit, ReplaceSpanByOffsetSource) {
    KFCurve target, source;
    for (int i = 0; i <= 6; i++) target.KeyAdd(Sec(i * 0.5), Key(i * 0.5, 1, KFCURVE_INTERPOLATION_LINEAR));
    source.KeyAdd(Sec(0.25), Key(0.25, 5, KFCURVE_INTERPOLATION_LINEAR));
    source.KeyAdd(Sec(0.75), Key(0.75, 6, KFCURVE_INTERPOLATION_LINEAR));
    target.Replace(source, Sec(0), Sec(1), false, false, Sec(1));
    std::vector<double> times;
    for (int i = 0; i < target.KeyGetCount(); i++) times.push_back(target.KeyGetTime(i).GetSecondDouble());
    EXPECT_EQ(times, (std::vector<double>{0, 0.5, 1.25, 1.75, 2.5, 3}));
    EXPECT_EQ(target.KeyGetAttr(2), source.KeyGetAttr(0));
    EXPECT_FLOAT_EQ(target.KeyGetValue(3), 6.0f);

    KFCurve offset;
    for (int i = 0; i <= 4; i++) offset.KeyAdd(Sec(i), Key(i, 1, KFCURVE_INTERPOLATION_LINEAR));
    offset.ReplaceWithValueOffset(source, Sec(0), Sec(1), 360, 0, false, false, false, false, Sec(1));
    EXPECT_FLOAT_EQ(offset.Evaluate(Sec(1.25)), 365.0f);
    EXPECT_FLOAT_EQ(offset.Evaluate(Sec(1.75)), 366.0f);
    KFCurve mirror;
    mirror.CopyFrom(offset);
    mirror.ReplaceWithValueOffset(source, Sec(0), Sec(1), 10, 0, true, false, false, false, Sec(1));
    EXPECT_FLOAT_EQ(mirror.Evaluate(Sec(1.25)), 5.0f);
    EXPECT_FLOAT_EQ(mirror.Evaluate(Sec(1.75)), 4.0f);

    KFCurve blend;
    blend.ReplaceWithBlend(source, Sec(0.25), Sec(0.75), 1, 0, false, false);
    ASSERT_EQ(blend.KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(blend.KeyGetValue(0), 5.0f);
    EXPECT_FLOAT_EQ(blend.KeyGetValue(1), 0.0f);
}

TEST(KFCurveEdit, EmptySourceSpanBecomesFlatDefault) {
    KFCurve target, source;
    for (int i = 0; i <= 4; i++)
        target.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
    source.SetValue(-2);
    target.Replace(source, Sec(1), Sec(3), true, true);
    EXPECT_NEAR(target.Evaluate(Sec(2)), -2.0f, 1e-5);
    EXPECT_NEAR(target.Evaluate(Sec(1)), -2.0f, 1e-5);
    EXPECT_NEAR(target.Evaluate(Sec(3)), -2.0f, 1e-5);
    EXPECT_NEAR(target.Evaluate(Sec(4)), 4.0f, 1e-5);
    // Keys one tick outside the span, two at its ends.
    ASSERT_EQ(target.KeyGetCount(), 6);
    EXPECT_EQ(target.KeyGetTime(1), Sec(1) - FbxTime(1));
    EXPECT_EQ(target.KeyGetTime(4), Sec(3) + FbxTime(1));
    EXPECT_EQ(target.KeyGetRightDerivative((int)target.KeyFind(Sec(1))), 0.0f);
}

TEST(KFCurveAuto, BiasBlendsAndTheirInverses) {
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendLeft(0, 2, 4), 3.0);
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendLeft(100, 2, 4), 2.0);
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendLeft(-100, 2, 4), 4.0);
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendRight(100, 2, 4), 4.0);
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendRight(-100, 2, 4), 2.0);
    EXPECT_DOUBLE_EQ(KFCurveAutoBlendLeft(600, 1, 0), 43.5);
    // Keys (0, 0), (1, 1), (2, 3): chords 1 and 2 around key 1.
    KFCurve c;
    for (auto [t, v] : {std::pair<double, float>{0, 0}, {1, 1}, {2, 3}})
        c.KeyAdd(Sec(t), Key(t, v, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO));
    for (double bias : {-700.0, -250.0, 0.0, 40.0, 480.0, 650.0}) {
        const double left = KFCurveAutoToLeftDerivative(c, 1, bias);
        const double right = KFCurveAutoToRightDerivative(c, 1, bias);
        EXPECT_NEAR(KFCurveLeftDerivativeToAuto(c, 1, left), bias, 1e-6 * std::max(1.0, std::fabs(bias))) << bias;
        EXPECT_NEAR(KFCurveRightDerivativeToAuto(c, 1, right), bias, 1e-6 * std::max(1.0, std::fabs(bias))) << bias;
    }
    // Setting a slope on an automatic key stores the bias that gives it.
    c.KeySetTangentMode(1, KFCURVE_TANGEANT_AUTO, true);
    c.KeySetRightDerivative(1, 40.0f);
    EXPECT_NEAR(c.KeyGetRightDerivative(1), 40.0f, 1e-3);
    EXPECT_GT(c.KeyGetRightAuto(1), 500.0f);
}

TEST(KFCurveAuto, ClampedSlopeAndBothBiasesAtOnce) {
    // Keys (0, 0), (1, 1), (2, 3), (3, 2): key 1 rises through (chords 3 and
    // 6 scaled by three, centre chord 1.5), key 2 is a peak.
    KFCurve c;
    for (auto [t, v] : {std::pair<double, float>{0, 0}, {1, 1}, {2, 3}, {3, 2}})
        c.KeyAdd(Sec(t), Key(t, v, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO));
    struct Case {
        int key, sign;
        double slope;
    };
    const Case cases[] = {{1, 1, 1.5}, {2, 1, 0.0}, {0, 4, 0.0}, {3, 3, 0.0}};
    for (const Case& k : cases) {
        double a = 7, b = 7;
        EXPECT_EQ(KFCurve::ClampedAutoSlope(a, b, c, k.key), k.sign) << k.key;
        EXPECT_DOUBLE_EQ(a, k.slope) << k.key;
        EXPECT_DOUBLE_EQ(b, k.slope) << k.key;
    }
    // Both biases of a pair of slopes, each giving its slope back.
    double left_bias, right_bias;
    KFCurve::AutoFromDerivatives(left_bias, right_bias, 1.25, 1.75, c, 1);
    double left, right;
    KFCurve::LeftDerivativeFromAuto(left, left_bias, c, 1);
    KFCurve::RightDerivativeFromAuto(right, right_bias, c, 1);
    EXPECT_NEAR(left, 1.25, 1e-9);
    EXPECT_NEAR(right, 1.75, 1e-9);
    // A derivative within 1e-5 of 0 is 0.
    double tiny = 5e-6, bias;
    KFCurve::LeftAutoFromDerivative(bias, tiny, c, 1);
    EXPECT_EQ(tiny, 0.0);
}

// A pair of slopes on a TCB key becomes its continuity and bias (the
// tension kept), and those give the key the same slopes again.
TEST(KFCurveAuto, SlopesBecomeTheTCBParametersThatGiveThem) {
    // Keys (0, 0), (1, 1), (2, 4): chords 1 and 3 around key 1. By hand,
    // slopes 1.5 and 2.5 with tension 0 are continuity -0.5 and bias 0.
    KFCurve c;
    for (auto [t, v] : {std::pair<double, float>{0, 0}, {1, 1}, {2, 4}}) {
        const int k = c.KeyAdd(Sec(t), Key(t, v, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_TCB));
        c.KeySetTCB(k, 0, 0, 0);
    }
    double tension = 0, continuity = 9, bias = 9;
    KFCurveDerivativesToTCB(tension, continuity, bias, 1.5, 2.5, c, 1);
    EXPECT_NEAR(tension, 0, 1e-12);
    EXPECT_NEAR(continuity, -0.5, 1e-12);
    EXPECT_NEAR(bias, 0, 1e-12);
    const struct {
        int key;
        float tension, continuity, bias;
    } cases[] = {{1, 0.2f, 0.3f, -0.4f},
                 {1, -0.5f, -0.25f, 0.6f},
                 {1, 0.995f, 0.1f, 0.1f},
                 {0, 0.1f, 0.4f, 0.2f},
                 {2, 0.3f, -0.2f, 0.5f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "key " << k.key << " tcb " << k.tension << "," << k.continuity << ","
                                        << k.bias);
        c.KeySetTCB(k.key, k.tension, k.continuity, k.bias);
        const double left = c.KeyGetLeftDerivative(k.key), right = c.KeyGetRightDerivative(k.key);
        double t = k.tension, cont = 0, b = 0;
        KFCurveDerivativesToTCB(t, cont, b, left, right, c, k.key);
        c.KeySetTCB(k.key, (float)t, (float)cont, (float)b);
        if (k.key == 1 && std::fabs(1 - k.tension) >= 0.01) {
            EXPECT_NEAR(cont, k.continuity, 1e-5);
            EXPECT_NEAR(b, k.bias, 1e-5);
        }
        // The first key's left and the last key's right side do not count.
        if (k.key < 2) {
            EXPECT_NEAR(c.KeyGetRightDerivative(k.key), right, 1e-4);
        }
        if (k.key > 0) {
            EXPECT_NEAR(c.KeyGetLeftDerivative(k.key), left, 1e-4);
        }
        c.KeySetTCB(k.key, 0, 0, 0);
    }
    // Equal chords: the slopes' sum and difference decide.
    KFCurve flat;
    for (auto [t, v] : {std::pair<double, float>{0, 0}, {1, 1}, {2, 2}}) {
        const int k = flat.KeyAdd(Sec(t), Key(t, v, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_TCB));
        flat.KeySetTCB(k, 0, 0, 0);
    }
    tension = 0.5;
    KFCurveDerivativesToTCB(tension, continuity, bias, 1, 1, flat, 1);
    EXPECT_EQ(tension, 0);
    EXPECT_EQ(continuity, 0);
    EXPECT_EQ(bias, 0);
    KFCurveDerivativesToTCB(tension, continuity, bias, 1, 3, flat, 1);
    EXPECT_DOUBLE_EQ(continuity, 2.0);
    EXPECT_DOUBLE_EQ(bias, 1.0);
    EXPECT_DOUBLE_EQ(tension, 1.5);  // f = 2 * (1 - 2) = -2: (-2 - 1) / -2

    // A tangent record leaves a TCB key as it is on either side, forced or
    // not: its tangents are its parameters.
    c.KeySetTCB(1, 0.1f, 0.2f, 0.3f);
    const double left = c.KeyGetLeftDerivative(1), right = c.KeyGetRightDerivative(1);
    KFCurveTangent record;
    record.mDerivative = 7;
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        c.KeySetRightTangent(1, record, force);
        c.KeySetLeftTangent(1, record, force);
        EXPECT_FLOAT_EQ(c.KeyGetTCBTension(1), 0.1f);
        EXPECT_FLOAT_EQ(c.KeyGetTCBContinuity(1), 0.2f);
        EXPECT_FLOAT_EQ(c.KeyGetTCBBias(1), 0.3f);
        EXPECT_DOUBLE_EQ(c.KeyGetRightDerivative(1), right);
        EXPECT_DOUBLE_EQ(c.KeyGetLeftDerivative(1), left);
    }
}

// The left-side setters name the side by the key after it, so one past the
// last key sets the last key's next-left side.
TEST(KFCurveEdit, LeftSidesCanBeSetOnePastTheLastKey) {
    const struct {
        const char* what;
        void (*set)(KFCurve&, int);
        uint32_t flag;
        int item;
    } cases[] = {
        {"weighted mode", [](KFCurve& c, int i) { c.KeySetLeftWeightedMode(i, true); }, KFCURVE_WEIGHTED_NEXT_LEFT, -1},
        {"velocity mode", [](KFCurve& c, int i) { c.KeySetLeftVelocityMode(i, true); }, KFCurveFlag::VelocityNextLeft,
         -1},
        {"weight", [](KFCurve& c, int i) { c.KeySetLeftWeight(i, 0.5); }, KFCURVE_WEIGHTED_NEXT_LEFT, 3},
        {"velocity", [](KFCurve& c, int i) { c.KeySetLeftVelocity(i, 0.25); }, KFCurveFlag::VelocityNextLeft, 5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        KFCurve c;
        for (int i = 0; i < 2; i++)
            c.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
        const float before = k.item < 0 ? 0 : c.KeyGetDataFloat(1, k.item);
        k.set(c, 2);
        EXPECT_NE(c.KeyGetFlags(1) & k.flag, 0u);
        if (k.item >= 0) {
            EXPECT_NE(c.KeyGetDataFloat(1, k.item), before);
        }
        // Past that there is no side.
        KFCurve d;
        d.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
        k.set(d, 2);
        EXPECT_EQ(d.KeyGetFlags(0) & k.flag, 0u);
    }
}

// A cubic key counts as automatic with zero slopes by its automatic bit, so
// an automatic key with broken sides counts too.
TEST(KFCurveEdit, AutoZeroKeysAreTheFlatAutomaticOnes) {
    const struct {
        uint32_t mode;
        float right;
        bool zero;
    } cases[] = {{KFCURVE_TANGEANT_AUTO, 0, true},
                 {KFCURVE_TANGEANT_AUTO_BREAK, 0, true},
                 {KFCURVE_TANGEANT_USER, 0, false},
                 {KFCURVE_TANGEANT_AUTO, 40, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.mode);
        KFCurve c;
        for (int i = 0; i < 3; i++)
            c.KeyAdd(Sec(i), Key(i, 1, KFCURVE_INTERPOLATION_CUBIC, i == 1 ? k.mode : KFCURVE_TANGEANT_USER,
                                 i == 1 ? k.right : 0, 0));
        EXPECT_EQ(c.KeyIsAutoZero(1), k.zero);
    }
}

TEST(KFCurveEdit, AutoValuesOfEverySideKind) {
    // 0 constant, 1 linear, 2 cubic auto, 3 cubic user, 4 cubic auto (last).
    KFCurve c;
    c.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CONSTANT, 0));
    c.KeyAdd(Sec(1), Key(1, 1, KFCURVE_INTERPOLATION_LINEAR, 0));
    c.KeyAdd(Sec(2), Key(2, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 40, -30));
    c.KeyAdd(Sec(3), Key(3, 4, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 0.5f, 0.25f));
    c.KeyAdd(Sec(4), Key(4, 6, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO, 20, 0));
    EXPECT_EQ(c.KeyGetLeftAuto(1), 0.0f);    // after a constant key
    EXPECT_EQ(c.KeyGetLeftAuto(2), 100.0f);  // after a linear key
    EXPECT_EQ(c.KeyGetRightAuto(2), 40.0f);  // held by the auto key itself
    EXPECT_EQ(c.KeyGetLeftAuto(4), 0.25f);   // held by the user key before
    EXPECT_EQ(c.KeyGetRightAuto(4), 20.0f);
    // A side holding a slope reads as the auto value of that slope.
    EXPECT_NEAR(c.KeyGetRightAuto(3), KFCurveRightDerivativeToAuto(c, 3, 0.5), 1e-4);
    EXPECT_NE(c.KeyGetRightAuto(3), 0.5f);
    EXPECT_NEAR(c.KeyGetRightAuto(0), KFCurveRightDerivativeToAuto(c, 0, c.KeyGetRightDerivative(0)), 1e-3);

    // Writing an auto value on a side that holds a slope stores the slope
    // it gives, and reads back as the same auto value.
    for (float a : {-100.0f, 0.0f, 35.0f, 100.0f}) {
        c.KeySetRightAuto(3, a);
        EXPECT_NEAR(c.KeyGetRightAuto(3), a, 1e-3) << a;
        EXPECT_NEAR(c.KeyGetRightDerivative(3), KFCurveAutoToRightDerivative(c, 3, a), 1e-5) << a;
    }
    // Key 4 is auto and key 3 user: its left auto value is kept as given.
    c.KeySetLeftAuto(4, 12);
    EXPECT_EQ(c.KeyGetLeftAuto(4), 12.0f);
    // A user key takes the right side too when its left side is set.
    c.KeySetLeftAuto(3, 50);
    EXPECT_NEAR(c.KeyGetRightAuto(3), 50, 1e-3);
    EXPECT_NEAR(c.KeyGetLeftDerivative(3), KFCurveAutoToLeftDerivative(c, 3, 50), 1e-5);
}

TEST(KFCurveEdit, WeightsAreClampedAndOnlyCubicSidesTakeThem) {
    KFCurve c;
    for (int i = 0; i < 3; i++)
        c.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 2, 2));
    struct Case {
        double weight;
        int16_t stored;
    } cases[] = {{0.995, 9899}, {0.00005, 1}, {0.5, 4999}, {1.0 / 3, 3333}};
    for (const Case& cs : cases) {
        c.KeySetRightWeight(0, cs.weight);
        EXPECT_EQ(c.KeyGetAttr(0)->mWeight[0], cs.stored) << cs.weight;
        EXPECT_TRUE(c.KeyIsRightWeighted(0));
        c.KeySetLeftWeight(2, cs.weight);
        EXPECT_EQ(c.KeyGetAttr(1)->mWeight[1], cs.stored) << cs.weight;
    }
    // The last key has no right side: nothing is written there.
    const int16_t before = c.KeyGetAttr(2)->mWeight[0];
    c.KeySetRightWeight(2, 0.7);
    EXPECT_EQ(c.KeyGetAttr(2)->mWeight[0], before);
    EXPECT_FALSE(c.KeyGetFlags(2) & KFCURVE_WEIGHTED_RIGHT);
    // A linear key holds no weights.
    KFCurve l;
    for (int i = 0; i < 2; i++) l.KeyAdd(Sec(i), Key(i, 0, KFCURVE_INTERPOLATION_LINEAR, 0));
    l.KeySetRightWeight(0, 0.7);
    EXPECT_FALSE(l.KeyGetFlags(0) & KFCURVE_WEIGHTED_RIGHT);
    // With adjust, a weight too small for the field rescales the slope.
    c.KeySetRightWeight(1, 0.005, true);
    EXPECT_EQ(c.KeyGetAttr(1)->mWeight[0], 49);
    EXPECT_NEAR(c.KeyGetAttr(1)->mData[0], 2 * 0.005 * 9999 / 49, 1e-5);
    c.KeySetRightWeight(0, 0.005);
    EXPECT_EQ(c.KeyGetAttr(0)->mData[0], 2.0f);
}

TEST(KFCurveEdit, ScalingValuesOfSelectedKeysOrAll) {
    auto make = [](KFCurve& c) {
        c.SetValue(3);
        for (int i = 0; i < 3; i++) {
            KFCurveKeyDesc k = Key(i, 1.0f + i, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1, 1);
            if (i == 1) k.mFlags |= KFCURVE_SELECT_POINT;
            c.KeyAdd(Sec(i), k);
        }
    };
    KFCurve all, selected;
    make(all);
    make(selected);
    all.KeyScaleValueAndTangent(false, 2);
    selected.KeyScaleValueAndTangent(true, 2);
    EXPECT_EQ(all.GetValue(), 6.0f);
    EXPECT_EQ(selected.GetValue(), 3.0f);
    const float want_all[] = {2, 4, 6}, want_selected[] = {1, 4, 3};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(all.KeyGetValue(i), want_all[i]) << i;
        EXPECT_EQ(selected.KeyGetValue(i), want_selected[i]) << i;
    }
    EXPECT_EQ(all.KeyGetAttr(0)->mData[0], 2.0f);
    EXPECT_EQ(selected.KeyGetAttr(0)->mData[0], 1.0f);
    EXPECT_EQ(selected.KeyGetAttr(1)->mData[0], 2.0f);
    // Without keys only the default value scales, and not for selected only.
    KFCurve none;
    none.SetValue(5);
    none.KeyScaleValue(true, 2);
    EXPECT_EQ(none.GetValue(), 5.0f);
    none.KeyScaleValue(false, 2);
    EXPECT_EQ(none.GetValue(), 10.0f);
}

TEST(KFCurveEdit, TCBKeyMadeAtATimeAndValueIsPlain) {
    KFCurve c;
    for (int i = 0; i < 3; i++) {
        KFCurveKeyDesc k = Key(i, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1, 1);
        k.mFlags |= KFCURVE_WEIGHTED_RIGHT | KFCURVE_SELECT_POINT;
        c.KeyAdd(Sec(i), k);
    }
    c.KeySetTCB(1, Sec(1.5), 7, 0.25f, -0.5f, 0.75f);
    EXPECT_EQ(c.KeyGetFlags(1), 0x208u);
    EXPECT_EQ(c.KeyGetTime(1), Sec(1.5));
    EXPECT_EQ(c.KeyGetValue(1), 7.0f);
    EXPECT_EQ(c.KeyGetTCBTension(1), 0.25f);
    EXPECT_EQ(c.KeyGetTCBContinuity(1), -0.5f);
    EXPECT_EQ(c.KeyGetTCBBias(1), 0.75f);
    EXPECT_EQ(c.KeyGetFlags(0) & 0x208u, 0x008u);  // the shared attribute was separated
}

TEST(KFCurveEdit, EqualSlopeRaisesNoEventAndKeepsTheSharing) {
    KFCurve source;
    for (int i = 0; i < 3; i++)
        source.KeyAdd(Sec(i), Key(i, (float)i, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER, 1, 1));
    KFCurve c;
    c.CopyFrom(source);  // the copy shares the source's records
    ASSERT_EQ(c.KeyGetAttr(0), source.KeyGetAttr(0));
    static int events = 0;
    c.CallbackRegister(
        [](KFCurve*, KFCurveEvent* e, void*) {
            if (e->mType & 0x8000) ++events;
        },
        nullptr);
    c.KeySetRightDerivative(0, 1);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(c.KeyGetAttr(0), source.KeyGetAttr(0));
    c.KeySetRightDerivative(0, 2);
    EXPECT_GT(events, 0);
    EXPECT_NE(c.KeyGetAttr(0), source.KeyGetAttr(0));
    EXPECT_EQ(source.KeyGetRightDerivative(0), 1.0f);
}
