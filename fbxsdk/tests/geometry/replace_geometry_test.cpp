// A node's surface replaced by a NURBS: the nodes sharing it follow and the
// shape animation moves over.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
FbxBlendShapeChannel* AddChannel(FbxScene* scene, FbxGeometry* g, const char* name) {
    FbxBlendShape* bs = FbxBlendShape::Create(scene, name);
    g->AddDeformer(bs);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, name);
    bs->AddBlendShapeChannel(channel);
    return channel;
}
}  // namespace

TEST(ReplaceNodeGeometry, NodesFollowAndTheShapeAnimationMovesOver) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, "surface");
    AddChannel(scene, surface, "smile");
    FbxAnimCurve* curve = surface->GetShapeChannel(0, 0, layer, true);
    ASSERT_NE(curve, nullptr);
    FbxTime t;
    t.SetSecondDouble(1.0);
    curve->KeyModifyBegin();
    curve->KeySet(curve->KeyAdd(t), t, 75.0f);
    curve->KeyModifyEnd();
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    scene->GetRootNode()->AddChild(a);
    scene->GetRootNode()->AddChild(b);
    a->SetNodeAttribute(surface);
    b->SetNodeAttribute(surface);

    FbxNurbs* nurbs = FbxNurbs::Create(scene, "nurbs");
    AddChannel(scene, nurbs, "smile");
    FbxGeometryConverter conv(M.m);
    ASSERT_TRUE(conv.ReplaceNodeGeometry(b, nurbs));
    EXPECT_EQ(a->GetNodeAttribute(), nurbs);
    EXPECT_EQ(b->GetNodeAttribute(), nurbs);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxNurbsSurface>(), 0);
    FbxAnimCurve* moved = nurbs->GetShapeChannel(0, 0, layer, false);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->KeyGetCount(), 1);
    EXPECT_FLOAT_EQ(moved->KeyGetValue(0), 75.0f);
}

TEST(ReplaceNodeGeometry, RefusedWithoutAGeometry) {
    TestManager M;
    FbxGeometryConverter conv(M.m);
    FbxNode* empty = FbxNode::Create(M.m, "empty");
    FbxNode* camera = FbxNode::Create(M.m, "camera");
    camera->SetNodeAttribute(FbxCamera::Create(M.m, "cam"));
    for (FbxNode* node : {(FbxNode*)nullptr, empty, camera}) {
        FbxNurbs* nurbs = FbxNurbs::Create(M.m, "nurbs");
        EXPECT_FALSE(conv.ReplaceNodeGeometry(node, nurbs));
        if (node) {
            EXPECT_NE(node->GetNodeAttribute(), nurbs);
        }
        EXPECT_FALSE(conv.ConvertNurbsSurfaceToNurbsInNode(node));
    }
    // A surface node converts in place.
    FbxNode* node = FbxNode::Create(M.m, "node");
    FbxNurbsSurface* s = FbxNurbsSurface::Create(M.m, "surface");
    s->SetOrder(2, 2);
    s->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    node->SetNodeAttribute(s);
    ASSERT_TRUE(conv.ConvertNurbsSurfaceToNurbsInNode(node));
    EXPECT_NE(FbxCast<FbxNurbs>(node->GetNodeAttribute()), nullptr);
}
