// Key attribute items and tangent velocities: where a side can carry a
// velocity, copy-on-write, and velocities through the curve interface and
// the files.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

KFCurveKeyDesc Key(double t, float v, uint32_t interpolation, uint32_t tangent) {
    KFCurveKeyDesc k;
    k.Set(Sec(t), v, interpolation, tangent, 0, 0, 0, 1.0f / 3, 1.0f / 3, 0, 0);
    return k;
}

// Keys 0 cubic user, 1 cubic auto, 2 linear, 3 cubic TCB, 4 cubic user.
void Fill(KFCurve& c) {
    c.KeyAdd(Sec(0), Key(0, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
    c.KeyAdd(Sec(1), Key(1, 1, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_AUTO));
    c.KeyAdd(Sec(2), Key(2, 2, KFCURVE_INTERPOLATION_LINEAR, 0));
    c.KeyAdd(Sec(3), Key(3, 3, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_TCB));
    c.KeyAdd(Sec(4), Key(4, 4, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
}

TEST(KeyVelocity, OnlySidesThatCarryOneTakeIt) {
    struct Case {
        const char* what;
        bool left;
        int key;
        double set;
        int holder;  // the key whose attribute takes it, -1 for none
        double read;
    } cases[] = {
        {"right of a cubic user key", false, 0, 0.5, 0, 0.49995},
        {"right of a cubic auto key", false, 1, -1.25, 1, -1.25},
        {"right of a linear key", false, 2, 0.5, -1, 0},
        {"right of the last key", false, 4, 0.5, -1, 0},
        {"left of key 1 (held by key 0)", true, 1, 0.25, 0, 0.25},
        {"left after a linear key", true, 3, 0.25, -1, 0},
        {"left after a TCB key", true, 4, 0.25, -1, 0},
        {"left of the first key", true, 0, 0.25, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFCurve k;
        Fill(k);
        const int changes = k.GetChangeCounter();
        if (c.left)
            k.KeySetLeftVelocity(c.key, c.set);
        else
            k.KeySetRightVelocity(c.key, c.set);
        const double got = c.left ? k.KeyGetLeftVelocity(c.key) : k.KeyGetRightVelocity(c.key);
        EXPECT_NEAR(got, c.read, 1e-4);
        EXPECT_EQ(c.left ? k.KeyHasLeftVelocity(c.key) : k.KeyHasRightVelocity(c.key), c.holder >= 0);
        const uint32_t bit = c.left ? KFCURVE_VELOCITY_NEXT_LEFT : KFCURVE_VELOCITY_RIGHT;
        for (int i = 0; i < 5; i++) EXPECT_EQ(k.KeyGetVelocityMode(i), i == c.holder ? bit : 0u) << i;
        EXPECT_EQ(k.GetChangeCounter() != changes, c.holder >= 0);
    }
}

TEST(KeyVelocity, FlagsWithoutASideReadNoVelocity) {
    KFCurve k;
    Fill(k);
    // The velocity bit forced on a TCB key and on the last key: neither
    // side can carry it.
    k.KeySetVelocityBits(3, KFCURVE_VELOCITY_ALL, KFCURVE_VELOCITY_ALL | KFCURVE_WEIGHTED_ALL);
    k.KeySetDataFloat(3, 4, 0.75f);
    k.KeySetVelocityBits(4, KFCURVE_VELOCITY_RIGHT, KFCURVE_VELOCITY_ALL);
    EXPECT_EQ(k.KeyGetVelocityMode(3), (uint32_t)KFCURVE_VELOCITY_ALL);
    EXPECT_EQ(k.KeyGetWeightMode(3), 0u);  // outside the mask
    EXPECT_FALSE(k.KeyHasRightVelocity(3));
    EXPECT_EQ(k.KeyGetRightVelocity(3), 0);
    EXPECT_FALSE(k.KeyHasRightVelocity(4));
    // The next-left bit of key 3 still stands for key 4's left side.
    EXPECT_TRUE(k.KeyHasLeftVelocity(4));
    EXPECT_EQ(k.KeyGetLeftTangent(4).mHasVelocity, true);
    EXPECT_EQ(k.KeyGetRightTangent(3).mHasVelocity, false);
    EXPECT_EQ(k.KeyGetRightTangent(3).mVelocity, 0);
}

TEST(KeyAttributeItems, NumberedItemsClampAndOnlyChangesRaiseEvents) {
    struct Case {
        int item;
        float set;
        int16_t stored;  // the fixed-point field (items 2 to 5)
        float read;
    } cases[] = {
        {0, 2.5f, 0, 2.5f},        {1, -7.0f, 0, -7.0f},   {2, 0.0f, 1, 1e-4f},       {2, 1.0f, 9899, 0.98990f},
        {3, 0.5f, 4999, 0.49995f}, {4, 2.0f, 19998, 2.0f}, {5, -3.0f, -29997, -3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        KFCurve k;
        Fill(k);
        k.KeySetDataFloat(1, c.item, c.set);
        EXPECT_NEAR(k.KeyGetDataFloat(1, c.item), c.read, 1e-4);
        const KFCurveKeyAttr& a = *k.KeyGetAttr(1);
        if (c.item >= 2 && c.item <= 3) {
            EXPECT_EQ(a.mWeight[c.item - 2], c.stored);
        }
        if (c.item >= 4) {
            EXPECT_EQ(a.mVelocity[c.item - 4], c.stored);
        }
        const int changes = k.GetChangeCounter();
        k.KeySetDataFloat(1, c.item, c.set);
        EXPECT_EQ(k.GetChangeCounter(), changes);
    }
    // The weight setters store as the items do: never a zero weight.
    KFCurve w;
    Fill(w);
    w.KeySetRightWeight(0, 0.0);
    w.KeySetLeftWeight(1, 1.0);
    EXPECT_EQ(w.KeyGetAttr(0)->mWeight[0], 1);
    EXPECT_EQ(w.KeyGetAttr(0)->mWeight[1], 9899);
    // The raw third float is the TCB bias held in the weight fields.
    KFCurve k;
    Fill(k);
    k.KeySetAttrFloat(3, 2, 0.125f);
    EXPECT_FLOAT_EQ(k.KeyGetTCBBias(3), 0.125f);
    EXPECT_FLOAT_EQ(k.KeyGetAttrFloat(3, 2), 0.125f);
    EXPECT_EQ(k.KeyGetAttrFloat(3, 3), 0);
}

TEST(KeyAttributeItems, SmallWeightsKeepTheTangentsReach) {
    KFCurveKeyAttr a;
    a.mData[0] = 2.0f;
    a.mData[1] = 3.0f;
    a.SetWeight(2, 0.005f);  // 49.995 rounds to 49: the slope grows by 49.995 / 49
    EXPECT_EQ(a.mWeight[0], 49);
    EXPECT_NEAR(a.mData[0], 2.0 * 49.995 / 49, 1e-5);
    a.SetWeight(3, 0.5f);  // large enough: the slope stays
    EXPECT_EQ(a.mWeight[1], 4999);
    EXPECT_FLOAT_EQ(a.mData[1], 3.0f);
    a.SetWeight(3, 0.0f);  // at least one step
    EXPECT_EQ(a.mWeight[1], 1);
    EXPECT_FLOAT_EQ(a.mData[1], 0.0f);
    a.SetWeight(4, 0.5f);  // not a weight item
    EXPECT_EQ(a.mVelocity[0], 0);
}

TEST(KeyVelocity, SharedAttributesAreCopiedBeforeWriting) {
    KFCurve a;
    for (int i = 0; i < 3; i++) a.KeyAdd(Sec(i), Key(i, 0, KFCURVE_INTERPOLATION_CUBIC, KFCURVE_TANGEANT_USER));
    KFCurve b;
    b.CopyFrom(a);
    ASSERT_EQ(b.KeyGetAttr(0), a.KeyGetAttr(0));
    b.KeySetRightVelocity(0, 1.5);
    b.KeySetLeftVelocity(2, 0.5);
    EXPECT_NE(b.KeyGetAttr(0), a.KeyGetAttr(0));
    EXPECT_NEAR(b.KeyGetRightVelocity(0), 1.5, 1e-4);
    EXPECT_NEAR(b.KeyGetLeftVelocity(2), 0.5, 1e-4);
    for (int i = 0; i < 3; i++) EXPECT_EQ(a.KeyGetVelocityMode(i), 0u) << i;
    EXPECT_EQ(a.KeyGetRightVelocity(0), 0);
}

using fbx_layouts_test::Layout;

class KeyVelocityFiles : public testing::TestWithParam<Layout> {};

// Velocities set through the curve interface come back from the 7.x
// files, binary and text, which store the attribute words; the older key
// lists have no place for them.
TEST_P(KeyVelocityFiles, VelocitiesSurviveWritingAndReading) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    auto [scene, stack, layer, node] = anim_test::MakeTakeScene(m.m, "box");
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* c = cn->GetCurve(0U);
    if (!c) c = cn->CreateCurve(cn->GetName(), 0U);
    ASSERT_NE(c, nullptr);
    for (int i = 0; i < 3; i++)
        c->KeySet(c->KeyAdd(Sec(i)), Sec(i), (float)(i * i), FbxAnimCurveDef::eInterpolationCubic,
                  FbxAnimCurveDef::eTangentUser, 1.0f, 2.0f);
    KFCurveTangentInfo right;
    right.mDerivative = 1.0f;
    right.mVelocity = 0.75f;
    right.mHasVelocity = true;
    c->SetKeyRightTangentInfo(0, right);
    KFCurveTangentInfo left = c->GetKeyLeftTangentInfo(2);
    left.mVelocity = -0.5f;
    left.mHasVelocity = true;
    c->SetKeyLeftTangentInfo(2, left);
    c->SetKeyRightTangentWeight(1, 0.6f);
    ASSERT_TRUE(c->IsKeyRightTangentWeighted(1));
    ASSERT_NEAR(c->GetKeyRightTangentVelocity(0), 0.75, 1e-4);
    ASSERT_NEAR(c->GetKeyLeftTangentVelocity(2), -0.5, 1e-4);
    EXPECT_EQ(c->GetKeyLeftTangentVelocity(1), 0);  // key 0's next-left side has none

    const std::string path = testing::TempDir() + "/velocity_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = back->FindNodeByName("box");
    ASSERT_NE(box, nullptr);
    FbxAnimLayer* read_layer = back->GetSrcObject<FbxAnimStack>(0)->GetLayer(0);
    ASSERT_NE(read_layer, nullptr);
    FbxAnimCurveNode* read_node = box->LclTranslation.GetCurveNode(read_layer, false);
    ASSERT_NE(read_node, nullptr);
    FbxAnimCurve* r = read_node->GetCurve(0U);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->KeyGetCount(), 3);
    const bool carried = l.writer == 7;
    EXPECT_NEAR(r->GetKeyRightTangentVelocity(0), carried ? 0.75 : 0, 1e-4);
    EXPECT_NEAR(r->GetKeyLeftTangentVelocity(2), carried ? -0.5 : 0, 1e-4);
    EXPECT_EQ(r->GetKeyRightTangentVelocity(1), 0);
    EXPECT_EQ(r->GetKeyRightTangentInfo(0).mHasVelocity, carried);
    EXPECT_FALSE(r->GetKeyRightTangentInfo(1).mHasVelocity);
    // Slopes and weights travel in every layout.
    EXPECT_NEAR(r->KeyGetRightDerivative(0), 1.0, 1e-4);
    EXPECT_TRUE(r->IsKeyRightTangentWeighted(1));
    EXPECT_NEAR(r->GetKeyRightTangentWeight(1), 0.6, 1e-4);
    for (double s : {0.5, 1.5}) EXPECT_NEAR(r->Evaluate(Sec(s)), c->Evaluate(Sec(s)), 1e-4) << s;
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyVelocityFiles, testing::ValuesIn(fbx_layouts_test::kLayouts),
                         fbx_layouts_test::LayoutName);

}  // namespace
