// The filters over key stores and channel trees, on small curves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/scene/animation/kfcurvefilters.h"
#include "fbxsdk/scene/animation/kfcurvenode.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;
using anim_test::Keys;
using anim_test::SameOrientation;
using anim_test::Sec;

namespace {

struct StoreDeleter {
    void operator()(KFCurve* c) const { c->Destroy(); }
};
using Store = std::unique_ptr<KFCurve, StoreDeleter>;
struct NodeDeleter {
    void operator()(KFCurveNode* n) const { n->Destroy(); }
};
using Node = std::unique_ptr<KFCurveNode, NodeDeleter>;

std::vector<double> Times(const KFCurve& c) {
    std::vector<double> t;
    for (int i = 0; i < c.KeyGetCount(); i++) t.push_back(c.KeyGetTime(i).GetSecondDouble());
    return t;
}

// A node named `name` of type `type` with a child per curve, named after
// the entries of `children` (null: the child has no curve).
KFCurveNode* Tree(const char* name, const char* type, int layer_type, const std::vector<const char*>& children,
                  const std::vector<KFCurve*>& curves) {
    KFCurveNode* n = KFCurveNode::CreateByType(name, KFCurveNodeDataType::Find(type), layer_type);
    for (size_t i = 0; i < children.size(); i++) {
        KFCurveNode* c = KFCurveNode::CreateByType(children[i], KFCurveNodeDataType::Find("Number"));
        if (i < curves.size() && curves[i]) c->FCurveSet(curves[i]);
        n->Add(c);
    }
    return n;
}

}  // namespace

TEST(KeyStoreFilters, KeyRangeTruncatesAndSpansCopy) {
    Store c(Keys({{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
    KFCurveFilterConstantKeyReducer f;
    EXPECT_EQ(f.GetStartKeyIndex(*c), 0);
    EXPECT_EQ(f.GetStopKeyIndex(*c), 3);
    f.SetStartTime(Sec(0.5));
    f.SetStopTime(Sec(1.5));  // between keys 1 and 2: the earlier
    EXPECT_EQ(f.GetStartKeyIndex(*c), 0);
    EXPECT_EQ(f.GetStopKeyIndex(*c), 1);
    Store empty(KFCurveCreate());
    EXPECT_EQ(f.GetStopKeyIndex(*empty), -1);

    Store span(c->CopySpan(Sec(1), Sec(2)));
    EXPECT_EQ(Times(*span), (std::vector<double>{1, 2}));
    EXPECT_EQ(span->KeyGetValue(1), 3.0f);
    Store whole(c->CopySpan(FBXSDK_TIME_MINUS_INFINITE, FBXSDK_TIME_INFINITE));
    EXPECT_EQ(whole->KeyGetCount(), 4);
}

TEST(KeyStoreFilters, UnrollMakesTheRotationContinuous) {
    Node r(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y", "Z"},
                {Keys({{0, 0}, {1, 0}}), Keys({{0, 0}, {1, 0}}), Keys({{0, 170}, {1, -170}})}));
    KFCurveFilterUnroll unroll;
    EXPECT_STREQ(unroll.GetName(), "Unroll Filter");
    ASSERT_TRUE(unroll.ApplyToCurveNode(*r, true));
    EXPECT_NEAR(r->Get(2)->FCurveGet()->KeyGetValue(1), 190, 1e-4);
    EXPECT_NEAR(r->Get(2)->FCurveGet()->KeyGetValue(0), 170, 1e-4);

    // The same on three bare stores.
    Store x(Keys({{0, 0}, {1, 0}, {2, 0}})), y(Keys({{0, 0}, {1, 0}, {2, 0}})), z(Keys({{0, 10}, {1, 350}, {2, 10}}));
    KFCurve* xyz[3] = {x.get(), y.get(), z.get()};
    ASSERT_TRUE(unroll.ApplyToCurves(xyz, 3));
    EXPECT_NEAR(z->KeyGetValue(1), -10, 1e-4);
    EXPECT_NEAR(z->KeyGetValue(2), 10, 1e-4);
}

TEST(KeyStoreFilters, RefusalsAndTheirMessages) {
    const struct {
        const char* what;
        std::unique_ptr<KFCurveFilter> filter;
        Node node;
        const char* message;
    } cases[] = {
        {"unroll, translation", std::make_unique<KFCurveFilterUnroll>(),
         Node(
             Tree("T", "Lcl Translation", KFCL_ADD, {"X", "Y", "Z"}, {Keys({{0, 1}}), Keys({{0, 1}}), Keys({{0, 1}})})),
         "Works only on rotation CurveNodes"},
        {"unroll, Y without a curve", std::make_unique<KFCurveFilterUnroll>(),
         Node(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y", "Z"}, {Keys({{0, 1}}), nullptr, Keys({{0, 1}})})),
         "Works only on rotation CurveNodes"},
        {"unroll, no keys", std::make_unique<KFCurveFilterUnroll>(),
         Node(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y", "Z"}, {Keys({}), Keys({}), Keys({})})),
         "No key to be filtered"},
        {"gimbal killer, two children", std::make_unique<KFCurveFilterGimbleKiller>(),
         Node(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y"}, {Keys({{0, 1}}), Keys({{0, 1}})})),
         "CurveNode does not have 3 childs"},
        {"gimbal killer, not a rotation", std::make_unique<KFCurveFilterGimbleKiller>(),
         Node(
             Tree("T", "Lcl Translation", KFCL_ADD, {"X", "Y", "Z"}, {Keys({{0, 1}}), Keys({{0, 1}}), Keys({{0, 1}})})),
         "Not a Rotation node"},
        {"gimbal killer, no keys in X", std::make_unique<KFCurveFilterGimbleKiller>(),
         Node(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y", "Z"}, {Keys({}), Keys({{0, 1}}), Keys({{0, 1}})})),
         "No keys"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.filter->ApplyToCurveNode(*c.node, true)) << c.what;
        EXPECT_STREQ(c.filter->GetStatus().GetErrorString(), c.message) << c.what;
    }
    Store one(Keys({{0, 1}}));
    const struct {
        std::unique_ptr<KFCurveFilter> filter;
        const char* message;
    } single[] = {
        {std::make_unique<KFCurveFilterUnroll>(), "Works only on rotation CurveNodes"},
        {std::make_unique<KFCurveFilterGimbleKiller>(), "Need 3 KFCurve to apply a gimble killer filter"},
        {std::make_unique<KFCurveFilterKeySynchronizer>(), "No keys were changed by filter"},
    };
    for (const auto& c : single) {
        EXPECT_FALSE(c.filter->ApplyToCurve(*one)) << c.message;
        EXPECT_STREQ(c.filter->GetStatus().GetErrorString(), c.message);
        KFCurve* two[2] = {one.get(), one.get()};
        if (std::string(c.filter->GetName()) != "FCurve Key Synchronizer") {
            EXPECT_FALSE(c.filter->ApplyToCurves(two, 2));
        }
    }
    KFCurveFilterKeySynchronizer sync;
    KFCurve* lone[1] = {one.get()};
    EXPECT_FALSE(sync.ApplyToCurves(lone, 1));
    EXPECT_STREQ(sync.GetStatus().GetErrorString(), "No key were changed by filter");
}

TEST(KeyStoreFilters, GimbalKillerKeepsTheOrientation) {
    // A flip the closest Euler form cannot remove (about X by 0 then 170,
    // with Y crossing 90): keys are inserted between, every original key
    // keeps its orientation.
    const std::vector<std::pair<double, FbxVector4>> keys = {{0, FbxVector4(0, 80, 0)}, {1, FbxVector4(170, 95, 30)}};
    std::vector<KFCurve*> curves;
    for (int c = 0; c < 3; c++) {
        std::vector<std::pair<double, float>> k;
        for (const auto& [t, v] : keys) k.push_back({t, (float)v[c]});
        curves.push_back(Keys(k, KFCURVE_INTERPOLATION_LINEAR));
    }
    Node r(Tree("R", "Lcl Rotation", KFCL_EULER_XYZ, {"X", "Y", "Z"}, curves));
    KFCurveFilterGimbleKiller killer;
    ASSERT_TRUE(killer.ApplyToCurveNode(*r, true)) << killer.GetStatus().GetErrorString();
    KFCurve* x = r->Get(0)->FCurveGet();
    ASSERT_GT(x->KeyGetCount(), 2);
    for (const auto& [t, v] : keys) {
        FbxVector4 got;
        for (int c = 0; c < 3; c++) got[c] = r->Get(c)->FCurveGet()->Evaluate(Sec(t));
        EXPECT_TRUE(SameOrientation(got, v)) << t;
    }
    // Each inserted step is a small Euler jump, or the keys are close in time.
    for (int i = 1; i < x->KeyGetCount(); i++) {
        double d2 = 0;
        for (int c = 0; c < 3; c++) {
            const double d = r->Get(c)->FCurveGet()->KeyGetValue(i) - r->Get(c)->FCurveGet()->KeyGetValue(i - 1);
            d2 += d * d;
        }
        const double dt = (x->KeyGetTime(i) - x->KeyGetTime(i - 1)).GetSecondDouble();
        EXPECT_TRUE(d2 < 75 || dt < 1.0 / 1200 + 1e-9) << i << " d2 " << d2 << " dt " << dt;
    }
}

TEST(KeyStoreFilters, ConstantKeyReducerTable) {
    const std::vector<std::pair<double, float>> tens = {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5},
                                                        {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}};
    const struct {
        const char* what;
        std::vector<std::pair<double, float>> keys;
        bool keep_one, keep_ends;
        std::vector<double> left;
    } cases[] = {
        {"flat", tens, false, false, {}},
        {"flat, keep one", tens, true, false, {0}},
        {"flat, keep the ends", tens, false, true, {0, 9}},
        {"two levels", {{0, 5}, {1, 5}, {2, 5}, {3, 9}, {4, 9}, {5, 9}}, false, false, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Store s(Keys(c.keys));
        KFCurveFilterConstantKeyReducer r;
        r.Options().keep_one = c.keep_one;
        r.Options().keep_ends = c.keep_ends;
        ASSERT_TRUE(r.ApplyToCurve(*s)) << c.what;
        EXPECT_EQ(Times(*s), c.left) << c.what;
        if (c.left.empty()) {
            EXPECT_EQ(s->GetValue(), 5.0f) << c.what;  // the value stays as the default
        }
    }
    // A user tangent is never flat: it and the keys within two of it stay.
    Store user(Keys(tens));
    user->KeySetTangentMode(5, KFCURVE_TANGEANT_USER);
    KFCurveFilterConstantKeyReducer r;
    r.ApplyToCurve(*user);
    EXPECT_EQ(Times(*user), (std::vector<double>{3, 4, 5, 6, 7}));
    Store none(KFCurveCreate());
    EXPECT_FALSE(r.ApplyToCurve(*none));
    EXPECT_STREQ(r.GetStatus().GetErrorString(), "No key to be filtered");
}

TEST(KeyStoreFilters, ConstantKeyReducerTakesTheChannelThreshold) {
    // Steps of 0.005: inside the rotation threshold (0.009), outside the
    // translation one (0.00009).
    const std::vector<std::pair<double, float>> keys = {{0, 1}, {1, 1.005f}, {2, 1}, {3, 1.005f}, {4, 1}, {5, 1.005f}};
    Node r(Tree("Lcl Rotation", "Lcl Rotation", KFCL_EULER_XYZ, {"X"}, {Keys(keys)}));
    Node t(Tree("Lcl Translation", "Lcl Translation", KFCL_ADD, {"X"}, {Keys(keys)}));
    KFCurveFilterConstantKeyReducer reducer;
    ASSERT_TRUE(reducer.ApplyToCurveNode(*r, true));
    ASSERT_TRUE(reducer.ApplyToCurveNode(*t, true));
    EXPECT_LT(r->Get(0)->FCurveGet()->KeyGetCount(), 6);
    EXPECT_EQ(t->Get(0)->FCurveGet()->KeyGetCount(), 6);
    EXPECT_EQ(reducer.GetValueTolerance(), (double)0.009f);  // restored after the node
    // Stepped keys only: nothing to do.
    Node steps(
        Tree("S", "Lcl Scaling", KFCL_ADD, {"X"}, {Keys({{0, 1}, {1, 1}, {2, 1}}, KFCURVE_INTERPOLATION_CONSTANT)}));
    EXPECT_FALSE(reducer.ApplyToCurveNode(*steps, true));
    EXPECT_EQ(steps->Get(0)->FCurveGet()->KeyGetCount(), 3);
}

TEST(KeyStoreFilters, KeySynchronizerGivesTheSameTimes) {
    const struct {
        const char* what;
        double start, stop;
        std::vector<double> first, second;
    } cases[] = {
        {"whole", -1, -1, {0, 0.5, 1}, {0, 0.5, 1}},
        {"span", 0.25, 0.75, {0, 0.5, 1}, {0.5}},
        {"span starting on a key", 0.5, 0.75, {0, 0.5, 1}, {0.5}},
    };
    for (const auto& c : cases) {
        Node n(Tree("T", "Lcl Translation", KFCL_ADD, {"X", "Y"},
                    {Keys({{0, 0}, {1, 10}}, KFCURVE_INTERPOLATION_LINEAR), Keys({{0.5, 3}})}));
        KFCurveFilterKeySynchronizer sync;
        if (c.start >= 0) {
            sync.SetStartTime(Sec(c.start));
            sync.SetStopTime(Sec(c.stop));
        }
        EXPECT_TRUE(sync.NeedApplyToCurveNode(*n, true)) << c.what;
        ASSERT_TRUE(sync.ApplyToCurveNode(*n, true)) << c.what;
        KFCurve *a = n->Get(0)->FCurveGet(), *b = n->Get(1)->FCurveGet();
        EXPECT_EQ(Times(*a), c.first) << c.what;
        EXPECT_EQ(Times(*b), c.second) << c.what;
        EXPECT_NEAR(a->KeyGetValue(1), 5, 1e-5) << c.what;  // the former value there
        for (int i = 0; i < b->KeyGetCount(); i++) EXPECT_EQ(b->KeyGetValue(i), 3.0f) << c.what;
    }
    // Twenty children are handled, twenty-one are refused.
    for (int count : {20, 21}) {
        std::vector<const char*> names((size_t)count, "C");
        std::vector<KFCurve*> curves;
        for (int i = 0; i < count; i++) curves.push_back(Keys({{(double)i, 1}}));
        Node n(Tree("N", "Number", KFCL_NOLAYER, names, curves));
        KFCurveFilterKeySynchronizer sync;
        EXPECT_EQ(sync.NeedApplyToCurveNode(*n, true), count == 20) << count;
        EXPECT_EQ(sync.ApplyToCurveNode(*n, true), count == 20) << count;
        if (count == 21)
            EXPECT_STREQ(sync.GetStatus().GetErrorString(), "Curve count is too high. No support above 20 curves");
        else
            EXPECT_EQ(n->Get(0)->FCurveGet()->KeyGetCount(), 20);
    }
}
