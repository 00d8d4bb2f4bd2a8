// A curve's extrapolation settings: its own, kept in step with its key
// store, and carried through every file layout.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

// Two linear keys, 0 at 1 s and 10 at 2 s.
void Ramp(FbxAnimCurve* c) {
    for (double s : {1.0, 2.0})
        c->KeySet(c->KeyAdd(Sec(s)), Sec(s), (float)(10 * (s - 1)), FbxAnimCurveDef::eInterpolationLinear);
}

TEST(CurveExtrapolation, SettingsAreTheCurvesOwnAndReachTheKeyStore) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAnimCurve* c = FbxAnimCurve::Create(scene, "c");
    Ramp(c);
    EXPECT_EQ(c->GetPreExtrapolation(), FbxAnimCurveDef::eConstant);
    EXPECT_EQ(c->GetPostExtrapolationCount(), 0u);

    c->SetPreExtrapolation(FbxAnimCurveDef::eKeepSlope);
    c->SetPreExtrapolationCount(0xffffffffu);
    c->SetPostExtrapolation(FbxAnimCurveDef::eMirrorRepetition);
    c->SetPostExtrapolationCount(2);
    KFCurve* kf = c->GetKFCurve();
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
    EXPECT_EQ(kf->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
    EXPECT_EQ(kf->GetPostExtrapolationCount(), 2u);
    // Kept slope before the keys, the ramp mirrored after them.
    EXPECT_NEAR(c->Evaluate(Sec(0.5)), -5, 1e-4);
    EXPECT_NEAR(c->Evaluate(Sec(2.25)), 7.5, 1e-4);
    EXPECT_NEAR(c->Evaluate(Sec(3.25)), 2.5, 1e-4);

    // Reading the settings raises no change on the key store.
    const int changes = kf->GetChangeCounter();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(c->GetPostExtrapolation(), FbxAnimCurveDef::eMirrorRepetition);
        c->Evaluate(Sec(4));
        c->SyncExtrapolation();
    }
    EXPECT_EQ(kf->GetChangeCounter(), changes);

    // The curve's settings are the ones that count: what is written into the
    // key store directly goes at the next sync, and a replaced key store
    // takes the curve's. Keys taken from a store bring its settings along.
    kf->SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    kf->SetPreExtrapolationCount(4);
    c->SyncExtrapolation();
    EXPECT_EQ(kf->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
    EXPECT_EQ(kf->GetPreExtrapolationCount(), 0xffffffffu);
    EXPECT_EQ(c->GetPreExtrapolation(), FbxAnimCurveDef::eKeepSlope);
    EXPECT_NEAR(c->Evaluate(Sec(0.5)), -5, 1e-4);

    KFCurve* fresh = KFCurveCreate();
    fresh->SetPostExtrapolation(KFCURVE_EXTRAPOLATION_RELATIVE_REPETITION);
    static_cast<FbxAnimCurveKFCurve*>(c)->SetKFCurve(fresh);
    EXPECT_EQ(c->GetPostExtrapolation(), FbxAnimCurveDef::eMirrorRepetition);
    EXPECT_EQ(c->GetKFCurve()->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_MIRROR_REPETITION);
    EXPECT_EQ(c->GetKFCurve()->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE);

    KFCurve* read = KFCurveCreate();
    read->SetPreExtrapolation(KFCURVE_EXTRAPOLATION_REPETITION);
    read->SetPreExtrapolationCount(4);
    c->TakeKeys(*read);
    read->Destroy();
    EXPECT_EQ(c->GetPreExtrapolation(), FbxAnimCurveDef::eRepetition);
    EXPECT_EQ(c->GetPreExtrapolationCount(), 4u);
    EXPECT_EQ(c->GetPostExtrapolation(), FbxAnimCurveDef::eConstant);
    EXPECT_EQ(c->GetKFCurve()->GetPreExtrapolation(), KFCURVE_EXTRAPOLATION_REPETITION);
}

TEST(CurveExtrapolation, CopiesTakeTheSourcesSettingsAndName) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxAnimCurve* a = FbxAnimCurve::Create(scene, "walk_x");
    Ramp(a);
    a->SetPreExtrapolation(FbxAnimCurveDef::eRepetition);
    a->SetPreExtrapolationCount(3);
    a->SetPostExtrapolation(FbxAnimCurveDef::eKeepSlope);
    a->SetPostExtrapolationCount(1);
    FbxAnimCurve* b = FbxAnimCurve::Create(scene, "b");
    b->SetPostExtrapolation(FbxAnimCurveDef::eMirrorRepetition);

    // Without keys only the settings come over.
    b->CopyFrom(*a, false);
    EXPECT_STREQ(b->GetName(), "walk_x");
    EXPECT_EQ(b->KeyGetCount(), 0);
    EXPECT_EQ(b->GetPreExtrapolation(), FbxAnimCurveDef::eRepetition);
    EXPECT_EQ(b->GetPreExtrapolationCount(), 3u);
    EXPECT_EQ(b->GetPostExtrapolation(), FbxAnimCurveDef::eKeepSlope);
    EXPECT_EQ(b->GetPostExtrapolationCount(), 1u);

    FbxAnimCurve* c = FbxAnimCurve::Create(scene, "c");
    c->Copy(*a);
    ASSERT_EQ(c->KeyGetCount(), 2);
    EXPECT_EQ(c->GetKFCurve()->GetPostExtrapolation(), KFCURVE_EXTRAPOLATION_KEEP_SLOPE);
    // One period of the last slope, then level; the ramp repeated before.
    EXPECT_NEAR(c->Evaluate(Sec(2.5)), 15, 1e-4);
    EXPECT_NEAR(c->Evaluate(Sec(4)), 20, 1e-4);
    EXPECT_NEAR(c->Evaluate(Sec(0.5)), 5, 1e-4);
}

using fbx_layouts_test::Layout;

class CurveExtrapolationFiles : public testing::TestWithParam<Layout> {};

// Written by each writer and read back, every curve keeps its settings
// and evaluates beyond its keys as before.
TEST_P(CurveExtrapolationFiles, SettingsSurviveEveryLayout) {
    const Layout& l = GetParam();
    fbx_file_test::Manager m;
    auto [scene, stack, layer, node] = anim_test::MakeTakeScene(m.m, "box");

    struct Case {
        FbxPropertyT<FbxDouble3>* property;
        unsigned channel;
        FbxAnimCurveDef::EExtrapolationType pre;
        unsigned pre_count;
        FbxAnimCurveDef::EExtrapolationType post;
        unsigned post_count;
    };
    const Case cases[] = {
        {&node->LclTranslation, 0, FbxAnimCurveDef::eRepetition, 3, FbxAnimCurveDef::eMirrorRepetition, 5},
        {&node->LclTranslation, 2, FbxAnimCurveDef::eKeepSlope, 0xffffffffu, FbxAnimCurveDef::eRelativeRepetition, 2},
        {&node->LclRotation, 1, FbxAnimCurveDef::eConstant, 0, FbxAnimCurveDef::eKeepSlope, 0},
    };
    for (const Case& c : cases) {
        FbxAnimCurveNode* cn = c.property->GetCurveNode(layer, true);
        FbxAnimCurve* curve = cn->GetCurve(c.channel);
        if (!curve) curve = cn->CreateCurve(cn->GetName(), c.channel);
        ASSERT_NE(curve, nullptr);
        Ramp(curve);
        curve->SetPreExtrapolation(c.pre);
        curve->SetPreExtrapolationCount(c.pre_count);
        curve->SetPostExtrapolation(c.post);
        curve->SetPostExtrapolationCount(c.post_count);
    }

    const std::string path = testing::TempDir() + "/extrapolation_" + l.name + ".fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = back->FindNodeByName("box");
    ASSERT_NE(box, nullptr);
    ASSERT_GE(back->GetSrcObjectCount<FbxAnimStack>(), 1);
    FbxAnimLayer* read_layer = back->GetSrcObject<FbxAnimStack>(0)->GetLayer(0);
    ASSERT_NE(read_layer, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.property->GetName().Buffer() + std::string(" ") + std::to_string(c.channel));
        FbxProperty p = box->FindProperty(c.property->GetName().Buffer());
        FbxAnimCurveNode* cn = p.GetCurveNode(read_layer, false);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* curve = cn->GetCurve(c.channel);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->KeyGetCount(), 2);
        EXPECT_EQ(curve->GetPreExtrapolation(), c.pre);
        EXPECT_EQ(curve->GetPreExtrapolationCount(), c.pre_count);
        // Key versions before the 7.x files' have no relative repetition.
        const bool relative_lost = c.post == FbxAnimCurveDef::eRelativeRepetition && l.writer < 7;
        const auto post = relative_lost ? FbxAnimCurveDef::eConstant : c.post;
        EXPECT_EQ(curve->GetPostExtrapolation(), post);
        EXPECT_EQ(curve->GetPostExtrapolationCount(), c.post_count);
        // The key store the evaluators read holds the same.
        KFCurve* kf = curve->GetKFCurve();
        ASSERT_NE(kf, nullptr);
        EXPECT_EQ(kf->GetPostExtrapolation(), (int)post);
        EXPECT_EQ(kf->GetPreExtrapolationCount(), c.pre_count);
    }
    // The node's X translation beyond the keys: the ramp repeated before,
    // mirrored after.
    FbxAnimEvaluator* eval = back->GetAnimationEvaluator();
    back->SetCurrentAnimationStack(back->GetSrcObject<FbxAnimStack>(0));
    EXPECT_NEAR(eval->GetNodeLocalTranslation(box, Sec(0.25))[0], 2.5, 1e-4);
    EXPECT_NEAR(eval->GetNodeLocalTranslation(box, Sec(2.25))[0], 7.5, 1e-4);
    // Z keeps the first slope before, and climbs by a ramp each cycle after
    // (stays at the last value where that is not carried).
    EXPECT_NEAR(eval->GetNodeLocalTranslation(box, Sec(0.5))[2], -5, 1e-4);
    EXPECT_NEAR(eval->GetNodeLocalTranslation(box, Sec(3.5))[2], l.writer < 7 ? 10 : 25, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CurveExtrapolationFiles, testing::ValuesIn(fbx_layouts_test::kLayouts),
                         fbx_layouts_test::LayoutName);

}  // namespace
