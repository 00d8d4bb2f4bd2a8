// Triangulating a mesh carries its blend-shape animation over to the new
// mesh; replacing the mesh removes the old blend shapes and their curves.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

namespace {
FbxTime Seconds(double s) {
    FbxTime t;
    t.SetSecondDouble(s);
    return t;
}

struct QuadWithShapes {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxNode* node = FbxNode::Create(scene, "quad");
    FbxMesh* mesh = FbxMesh::Create(scene, "quad mesh");
    FbxBlendShapeChannel* smile = nullptr;
    FbxBlendShapeChannel* frown = nullptr;
    QuadWithShapes() {
        scene->GetRootNode()->AddChild(node);
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(4);
        const FbxVector4 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int i = 0; i < 4; i++) mesh->SetControlPointAt(corners[i], i);
        mesh->BeginPolygon();
        for (int i = 0; i < 4; i++) mesh->AddPolygon(i);
        mesh->EndPolygon();
        FbxBlendShape* bs = FbxBlendShape::Create(scene, "faces");
        mesh->AddDeformer(bs);
        smile = FbxBlendShapeChannel::Create(scene, "smile");
        frown = FbxBlendShapeChannel::Create(scene, "frown");
        bs->AddBlendShapeChannel(smile);
        bs->AddBlendShapeChannel(frown);
        for (FbxBlendShapeChannel* c : {smile, frown}) {
            FbxShape* target = FbxShape::Create(scene, "target");
            target->InitControlPoints(4);
            for (int i = 0; i < 4; i++) target->SetControlPointAt(corners[i] + FbxVector4(0, 0, 1, 0), i);
            c->AddTargetShape(target);
        }
        FbxAnimCurve* curve = mesh->GetShapeChannel(0, 0, layer, true);
        curve->KeyModifyBegin();
        curve->KeySet(curve->KeyAdd(FbxTime(0)), FbxTime(0), 10.0f);
        curve->KeySet(curve->KeyAdd(Seconds(1)), Seconds(1), 90.0f);
        curve->KeyModifyEnd();
        frown->DeformPercent.Set(35.0);
    }
};
}  // namespace

TEST(TriangulateBlendShapes, AnimationFollowsTheNewMesh) {
    for (bool replace : {false, true}) {
        QuadWithShapes q;
        FbxGeometryConverter converter(q.M.m);
        FbxMesh* tri = FbxCast<FbxMesh>(converter.Triangulate(q.mesh, replace));
        ASSERT_NE(tri, nullptr);
        ASSERT_NE(tri, q.mesh);
        EXPECT_EQ(tri->GetPolygonCount(), 2);
        EXPECT_EQ(q.node->GetNodeAttribute(), tri);
        FbxAnimCurve* curve = tri->GetShapeChannel(0, 0, q.layer, false);
        ASSERT_NE(curve, nullptr) << replace;
        EXPECT_EQ(curve->KeyGetCount(), 2);
        EXPECT_FLOAT_EQ(curve->Evaluate(Seconds(1)), 90.0f);
        // The unanimated channel passes its value.
        auto* bs = static_cast<FbxBlendShape*>(tri->GetDeformer(0, FbxDeformer::eBlendShape));
        ASSERT_NE(bs, nullptr);
        EXPECT_EQ(bs->GetBlendShapeChannel(1)->DeformPercent.Get(), 35.0);
        EXPECT_EQ(tri->GetShapeChannel(0, 1, q.layer, false), nullptr);
        // What the scene evaluates for the new channel is the old animation.
        FbxAnimEvaluator* eval = q.scene->GetAnimationEvaluator();
        q.scene->SetCurrentAnimationStack(q.stack);
        EXPECT_NEAR(eval->GetPropertyValue<double>(bs->GetBlendShapeChannel(0)->DeformPercent, Seconds(1)), 90.0, 1e-4);
    }
}

TEST(TriangulateBlendShapes, RemovingBlendShapesTakesTheirCurves) {
    QuadWithShapes q;
    FbxAnimCurve* curve = q.mesh->GetShapeChannel(0, 0, q.layer, false);
    ASSERT_NE(curve, nullptr);
    const int before = q.M.m->GetObjectCount();
    FbxGeometryConverter converter(q.M.m);
    converter.RemoveBlendShapes(q.mesh, true);
    EXPECT_EQ(q.mesh->GetDeformerCount(FbxDeformer::eBlendShape), 0);
    // Blend shape, two channels, the curve node and its curve are gone.
    EXPECT_EQ(q.M.m->GetObjectCount(), before - 5);
    EXPECT_EQ(q.layer->GetSrcObjectCount<FbxAnimCurveNode>(), 0);
}
