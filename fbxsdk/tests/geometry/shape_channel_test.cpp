// The animation curve of a blend-shape channel, found through the
// geometry; the capped ends of patches.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(GeometryShapeChannel, CurveOfTheDeformPercent) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxBlendShape* bs = FbxBlendShape::Create(scene, "bs");
    mesh->AddDeformer(bs);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "smile");
    bs->AddBlendShapeChannel(channel);

    FbxStatus status;
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, nullptr, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eFailure);
    struct Case {
        int blend, channel;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{-1, 0}, Case{0, -1}}) {
        EXPECT_EQ(mesh->GetShapeChannel(c.blend, c.channel, layer, true, &status), nullptr);
        EXPECT_EQ(status.GetCode(), FbxStatus::eIndexOutOfRange) << c.blend << " " << c.channel;
    }
    // Not animated: nothing unless asked to make it.
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false, &status), nullptr);
    EXPECT_EQ(status.GetCode(), FbxStatus::eSuccess);
    FbxAnimCurve* curve = mesh->GetShapeChannel(0, 0, layer, true, &status);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(mesh->GetShapeChannel(0, 0, layer, false), curve);
    curve->KeyModifyBegin();
    curve->KeySet(curve->KeyAdd(FbxTime(0)), FbxTime(0), 50.0f);
    curve->KeyModifyEnd();
    EXPECT_FLOAT_EQ(curve->Evaluate(FbxTime(0)), 50.0f);
    EXPECT_EQ(channel->DeformPercent.GetCurveNode(layer)->GetCurve(0), curve);
}

TEST(GeometryPatch, CappedEndsAreCopiedAndReset) {
    TestManager M;
    FbxPatch* p = FbxPatch::Create(M.m, "patch");
    EXPECT_FALSE(p->GetUCappedBottom());
    p->SetUCapped(true, false);
    p->SetVCapped(false, true);
    FbxPatch* q = FbxPatch::Create(M.m, "copy");
    q->Copy(*p);
    EXPECT_TRUE(q->GetUCappedBottom());
    EXPECT_FALSE(q->GetUCappedTop());
    EXPECT_FALSE(q->GetVCappedBottom());
    EXPECT_TRUE(q->GetVCappedTop());
    q->Reset();
    EXPECT_FALSE(q->GetVCappedTop());
}
