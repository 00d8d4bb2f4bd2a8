// Pivot conversion: baking pivots, offsets, pre- and post-rotations and
// rotation orders into plain transforms keeps every global placement (node
// frames, geometry, animation), and the pivots-as-centre move keeps them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {

struct Scene : scene_test::Scene {
    FbxNode* Add(FbxNode* parent, const char* name) {
        FbxNode* n = FbxNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(n);
        return n;
    }
    // Parent, Child and Leaf under the root, each placed and turned, the
    // child scaled unevenly.
    void AddChain(FbxNode* out[3]) {
        out[0] = Add(nullptr, "Parent");
        out[1] = Add(out[0], "Child");
        out[2] = Add(out[1], "Leaf");
        out[0]->LclTranslation.Set(FbxDouble3(1, 2, 3));
        out[0]->LclRotation.Set(FbxDouble3(0, 0, 45));
        out[1]->LclTranslation.Set(FbxDouble3(0, 4, 0));
        out[1]->LclRotation.Set(FbxDouble3(20, 35, -10));
        out[1]->LclScaling.Set(FbxDouble3(2, 1, 0.5));
        out[2]->LclTranslation.Set(FbxDouble3(1, 1, 0));
        out[2]->LclRotation.Set(FbxDouble3(0, 60, 0));
    }
    // A take with one layer, made the current one.
    FbxAnimLayer* CurrentTake() {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->Add(layer);
        scene->SetCurrentAnimationStack(stack);
        return layer;
    }
    // A node's global placement every fifth frame of the first second.
    std::vector<FbxAMatrix> Frames(FbxNode* node) {
        FbxAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
        evaluator->Reset();
        std::vector<FbxAMatrix> frames;
        for (int f = 0; f <= 30; f += 5)
            frames.push_back(evaluator->GetNodeGlobalTransform(node, FbxTime(f * 4704000LL)));
        return frames;
    }
};

FbxDouble3 D3(double x, double y, double z) { return FbxDouble3(x, y, z); }

bool NonZero(const FbxVector4& v) { return v[0] != 0 || v[1] != 0 || v[2] != 0; }

void ExpectNear(const FbxAMatrix& a, const FbxAMatrix& b, double tolerance, const char* what) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(a.mData[r][c], b.mData[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

void ExpectNear(const FbxVector4& a, const FbxVector4& b, double tolerance, const char* what) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], tolerance) << what << " [" << i << "]";
}

// A point of a geometry as the scene places it.
FbxVector4 WorldPoint(FbxNode* node, FbxMesh* mesh, int i) {
    return (node->EvaluateGlobalTransform() * node->GetGeometricMatrix()).MultT(mesh->GetControlPointAt(i));
}

// The properties as a writer writes them, from the source set.
bool IsPlain(FbxNode* n) {
    const FbxNode::EPivotSet s = FbxNode::eSourcePivot;
    n->UpdatePropertiesFromPivotsAndLimits();
    EFbxRotationOrder order;
    n->GetRotationOrder(s, order);
    const FbxVector4 zero(0, 0, 0, 0);
    return order == eEulerXYZ && n->GetRotationOffset(s) == zero && n->GetRotationPivot(s) == zero &&
           n->GetScalingOffset(s) == zero && n->GetScalingPivot(s) == zero && n->GetPreRotation(s) == zero &&
           n->GetPostRotation(s) == zero && n->GetGeometricTranslation(s) == zero &&
           n->GetGeometricRotation(s) == zero && n->GetGeometricScaling(s) == FbxVector4(1, 1, 1) &&
           n->RotationOffset.Get() == D3(0, 0, 0) && n->RotationPivot.Get() == D3(0, 0, 0) &&
           n->PreRotation.Get() == D3(0, 0, 0) && n->RotationOrder.Get() == 0;
}

}  // namespace

// Static scenes: every configuration bakes to plain transforms in place.
TEST(PivotConversion, BakingKeepsNodesAndGeometryInPlace) {
    struct Case {
        const char* name;
        FbxVector4 roff, rpiv, soff, spiv, pre, post, gt;
        EFbxRotationOrder order;
    };
    const FbxVector4 o(0, 0, 0, 0);
    const Case cases[] = {
        {"plain", o, o, o, o, o, o, o, eEulerXYZ},
        {"rotation offset", FbxVector4(5, 0, 0), o, o, o, o, o, o, eEulerXYZ},
        {"rotation pivot", o, FbxVector4(1, 2, 3), o, o, o, o, o, eEulerXYZ},
        {"scaling pivot and offset", o, o, FbxVector4(0.5, 0, 1), FbxVector4(-1, 2, 0), o, o, o, eEulerXYZ},
        {"pre-rotation", o, o, o, o, FbxVector4(-90, 0, 0), o, o, eEulerXYZ},
        {"post-rotation", o, o, o, o, o, FbxVector4(0, 30, 10), o, eEulerXYZ},
        {"rotation order", o, o, o, o, o, o, o, eEulerZYX},
        {"everything", FbxVector4(1, -1, 2), FbxVector4(0, 3, 0), FbxVector4(1, 0, 0), FbxVector4(2, 2, 2),
         FbxVector4(10, 20, 30), FbxVector4(-5, 0, 15), FbxVector4(0, 0, 4), eEulerYXZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        FbxNode* chain[3];
        s.AddChain(chain);
        FbxNode *parent = chain[0], *child = chain[1], *leaf = chain[2];
        for (FbxNode* n : {parent, child}) {
            const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
            n->SetRotationOffset(src, c.roff);
            n->SetRotationPivot(src, c.rpiv);
            n->SetScalingOffset(src, c.soff);
            n->SetScalingPivot(src, c.spiv);
            n->SetPreRotation(src, c.pre);
            n->SetPostRotation(src, c.post);
            n->SetGeometricTranslation(src, c.gt);
            n->SetRotationOrder(src, c.order);
        }
        child->SetRotationActive(true);
        parent->SetRotationActive(true);
        FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(FbxVector4(1, 0, 0), 0);
        mesh->SetControlPointAt(FbxVector4(0, 2, 0), 1);
        mesh->SetControlPointAt(FbxVector4(-1, -1, 3), 2);
        child->SetNodeAttribute(mesh);

        std::vector<FbxAMatrix> before;
        for (FbxNode* n : {parent, child, leaf}) before.push_back(n->EvaluateGlobalTransform());
        std::vector<FbxVector4> points;
        for (int i = 0; i < 3; i++) points.push_back(WorldPoint(child, mesh, i));

        s.scene->GetRootNode()->ResetPivotSetAndConvertAnimation();

        // A node with a rotation pivot or scaling offset has its own frame
        // moved onto the pivot; what hangs on it stays.
        const bool frames_stay = c.rpiv == o && c.soff == o;
        int i = 0;
        for (FbxNode* n : {parent, child, leaf}) {
            EXPECT_TRUE(IsPlain(n)) << n->GetName();
            if (frames_stay || n == leaf)
                ExpectNear(n->EvaluateGlobalTransform(), before[(size_t)i], 1e-4, n->GetName());
            i++;
        }
        for (int p = 0; p < 3; p++) ExpectNear(WorldPoint(child, mesh, p), points[(size_t)p], 1e-4, "point");
    }
}

// A rotation offset moves the translation curve's keys and static value.
TEST(PivotConversion, RotationOffsetMovesTranslationKeys) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "N");
    FbxAnimStack* stack = FbxAnimStack::Create(s.scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(s.scene, "Base Layer");
    stack->Add(layer);
    n->LclTranslation.Set(D3(1, 2, 3));
    FbxAnimCurveNode* t = n->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = t->CreateCurve(t->GetName(), 0U);
    for (int k = 0; k < 3; k++) x->KeySet(x->KeyAdd(FbxTime(k * 141120000LL)), FbxTime(k * 141120000LL), (float)k);
    n->SetRotationOffset(FbxNode::eSourcePivot, FbxVector4(5, 0, 0));
    n->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotActive);
    n->ResetPivotSet(FbxNode::eDestinationPivot);
    n->ConvertPivotAnimationRecursive(stack, FbxNode::eDestinationPivot, 30.0);
    ASSERT_EQ(x->KeyGetCount(), 3);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(x->KeyGetValue(k), (float)k + 5.0f) << k;
    EXPECT_EQ(n->LclTranslation.Get(), D3(6, 2, 3));
    EXPECT_EQ(t->GetCurve(1U), nullptr);
}

// With no offset to move by, the stack still gets the translation's curve
// node, holding the node's translation.
TEST(PivotConversion, TheStackGetsATranslationCurveNodeWithoutAnOffset) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "N");
    FbxAnimLayer* layer = s.CurrentTake();
    FbxAnimStack* stack = s.scene->GetCurrentAnimationStack();
    n->LclTranslation.Set(D3(1, 2.5, -3));
    ASSERT_EQ(n->LclTranslation.GetCurveNode(layer, false), nullptr);
    n->ConvertPivotAnimationRecursive(stack, FbxNode::eDestinationPivot, 30.0);
    FbxAnimCurveNode* t = n->LclTranslation.GetCurveNode(layer, false);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetChannelsCount(), 3U);
    const double expected[] = {1, 2.5, -3};
    for (unsigned c = 0; c < 3; c++) EXPECT_EQ(t->GetChannelValue<double>(c, 0.0), expected[c]) << c;
    EXPECT_EQ(n->LclTranslation.Get(), D3(1, 2.5, -3));
}

// Animated rotation about a pivot, baked and resampled: what hangs on the
// node stays where it was at each frame.
TEST(PivotConversion, AnimatedPivotRotationBakesAtTheFrameRate) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "N");
    FbxNode* tip = s.Add(n, "Tip");
    tip->LclTranslation.Set(D3(1, 0, 0));
    FbxAnimLayer* layer = s.CurrentTake();
    n->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(0, 2, 0));
    n->SetPreRotation(FbxNode::eSourcePivot, FbxVector4(0, 0, 90));
    n->SetRotationActive(true);
    n->LclTranslation.Set(D3(3, 0, 0));
    FbxAnimCurveNode* r = n->LclRotation.GetCurveNode(layer, true);
    FbxAnimCurve* rz = r->CreateCurve(r->GetName(), 2U);
    rz->KeySet(rz->KeyAdd(FbxTime(0)), FbxTime(0), 0.0f, FbxAnimCurveDef::eInterpolationLinear);
    rz->KeySet(rz->KeyAdd(FbxTime(141120000)), FbxTime(141120000), 90.0f, FbxAnimCurveDef::eInterpolationLinear);
    const std::vector<FbxAMatrix> before = s.Frames(tip);

    s.scene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0);
    EXPECT_TRUE(IsPlain(n));
    const std::vector<FbxAMatrix> after = s.Frames(tip);
    for (size_t i = 0; i < before.size(); i++) ExpectNear(after[i], before[i], 1e-3, "frame");
    // Resampled at 30 frames a second over the one-second span.
    FbxAnimCurveNode* baked = n->LclRotation.GetCurveNode(layer, false);
    ASSERT_NE(baked, nullptr);
    ASSERT_NE(baked->GetCurve(2U), nullptr);
    EXPECT_EQ(baked->GetCurve(2U)->KeyGetCount(), 31);
}

// Pivots, offsets, a post-rotation and another rotation order re-baked by the
// matrix converter: the motion stays, the samples start on a whole period
// below the first key and take the interpolation of the keys they replace;
// a change of rotation order alone leaves the translation without curves.
TEST(PivotConversion, MatrixConverterRebakesPivotsAndOrder) {
    struct Case {
        const char* name;
        FbxVector4 roff, rpiv, soff, spiv, post;
        bool translation_baked;
    };
    const FbxVector4 o(0, 0, 0, 0);
    const Case cases[] = {
        {"pivots and post-rotation", FbxVector4(1, 0, -1), FbxVector4(0, 2, 0), FbxVector4(0.5, 0, 0),
         FbxVector4(1, 1, 0), FbxVector4(0, 30, 10), true},
        {"rotation order only", o, o, o, o, o, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        FbxNode* n = s.Add(nullptr, "N");
        FbxNode* tip = s.Add(n, "Tip");
        tip->LclTranslation.Set(D3(1, 0, 0));
        FbxAnimLayer* layer = s.CurrentTake();
        const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
        n->SetRotationOffset(src, c.roff);
        n->SetRotationPivot(src, c.rpiv);
        n->SetScalingOffset(src, c.soff);
        n->SetScalingPivot(src, c.spiv);
        n->SetPostRotation(src, c.post);
        n->SetRotationOrder(src, eEulerZXY);
        n->SetRotationActive(true);
        n->LclTranslation.Set(D3(3, 0, 0));
        n->LclRotation.Set(D3(20, 0, 0));
        n->LclScaling.Set(D3(2, 1, 1));
        FbxAnimCurveNode* r = n->LclRotation.GetCurveNode(layer, true);
        FbxAnimCurve* rz = r->CreateCurve(r->GetName(), 2U);
        // The first key half a frame in.
        const FbxTime first(2352000), last(141120000);
        rz->KeySet(rz->KeyAdd(first), first, 0.0f, FbxAnimCurveDef::eInterpolationCubic);
        rz->KeySet(rz->KeyAdd(last), last, 120.0f, FbxAnimCurveDef::eInterpolationCubic);
        const std::vector<FbxAMatrix> before = s.Frames(tip);

        s.scene->GetRootNode()->ResetPivotSetAndConvertAnimation(30.0);
        EXPECT_TRUE(IsPlain(n));
        const std::vector<FbxAMatrix> after = s.Frames(tip);
        for (size_t i = 0; i < before.size(); i++) ExpectNear(after[i], before[i], 1e-3, "frame");
        FbxAnimCurveNode* t = n->LclTranslation.GetCurveNode(layer, false);
        FbxAnimCurve* tx = t ? t->GetCurve(0U) : nullptr;
        if (!c.translation_baked) {
            EXPECT_EQ(tx, nullptr);
            FbxAnimCurve* baked = r->GetCurve(0U);
            ASSERT_NE(baked, nullptr);
            EXPECT_EQ(baked->KeyGetTime(0), FbxTime(0));
            continue;
        }
        ASSERT_NE(tx, nullptr);
        ASSERT_EQ(tx->KeyGetCount(), 31);
        EXPECT_EQ(tx->KeyGetTime(0), FbxTime(0));
        EXPECT_EQ(tx->KeyGetTime(30), last);
        for (int k = 0; k < tx->KeyGetCount(); k++)
            EXPECT_EQ(tx->KeyGetInterpolation(k), FbxAnimCurveDef::eInterpolationCubic) << k;
    }
}

TEST(PivotConversion, PivotsAsCentreMoveIntoOffsetsAndGeometry) {
    Scene s;
    FbxNode* child = s.Add(nullptr, "Child");
    FbxNode* grandchild = s.Add(child, "Grandchild");
    child->LclRotation.Set(D3(0, 90, 30));
    child->LclScaling.Set(D3(2, 2, 2));
    child->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
    child->SetScalingPivot(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
    grandchild->SetRotationOffset(FbxNode::eSourcePivot, FbxVector4(4, 4, 4));
    grandchild->LclTranslation.Set(D3(0, 1, 0));
    FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(FbxVector4(1, 1, 1), 0);
    child->SetNodeAttribute(mesh);
    const FbxAMatrix child_before = child->EvaluateGlobalTransform() * child->GetGeometricMatrix();
    const FbxAMatrix grandchild_before = grandchild->EvaluateGlobalTransform();
    const FbxVector4 point = WorldPoint(child, mesh, 0);

    s.scene->GetRootNode()->SetRotationPivotsAsCenterRecursive();

    const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
    ExpectNear(child->GetRotationOffset(src), FbxVector4(1, 2, 3), 1e-12, "rotation offset");
    ExpectNear(child->GetRotationPivot(src), FbxVector4(0, 0, 0), 1e-12, "rotation pivot");
    ExpectNear(child->GetScalingPivot(src), FbxVector4(0, 0, 0), 1e-12, "scaling pivot");
    ExpectNear(child->GetGeometricTranslation(src), FbxVector4(-1, -2, -3), 1e-12, "geometric translation");
    ExpectNear(grandchild->GetRotationOffset(src), FbxVector4(3, 2, 1), 1e-12, "child's rotation offset");
    ExpectNear(child->EvaluateGlobalTransform() * child->GetGeometricMatrix(), child_before, 1e-9, "child");
    ExpectNear(grandchild->EvaluateGlobalTransform(), grandchild_before, 1e-9, "grandchild");
    ExpectNear(WorldPoint(child, mesh, 0), point, 1e-9, "point");
    // The root itself is never moved.
    EXPECT_TRUE(IsPlain(s.scene->GetRootNode()));
}

// Two nodes sharing one geometry: its pivot changes once, for the first.
TEST(PivotConversion, SharedGeometryIsConvertedOnce) {
    Scene s;
    FbxNode* a = s.Add(nullptr, "A");
    FbxNode* b = s.Add(nullptr, "B");
    FbxMesh* mesh = FbxMesh::Create(s.scene, "M");
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    a->SetNodeAttribute(mesh);
    b->SetNodeAttribute(mesh);
    a->SetGeometricTranslation(FbxNode::eSourcePivot, FbxVector4(1, 0, 0));
    b->SetGeometricTranslation(FbxNode::eSourcePivot, FbxVector4(0, 7, 0));
    s.scene->GetRootNode()->SetPivotStateRecursive(FbxNode::eSourcePivot, FbxNode::ePivotActive);
    s.scene->GetRootNode()->ResetPivotSet(FbxNode::eDestinationPivot);
    s.scene->GetRootNode()->ConvertPivotAnimationRecursive(nullptr, FbxNode::eDestinationPivot, 30.0);
    ExpectNear(mesh->GetControlPointAt(0), FbxVector4(1, 0, 0), 1e-12, "point");
}

// Evaluating with the destination set evaluates the node as its record holds
// that set: order, limit-only flag, offsets and pivots, each as stored.
TEST(PivotSets, ASetLoadsIntoTheTransformRecord) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    using P = FbxNode;
    n->SetRotationOrder(P::eDestinationPivot, eEulerZXY);
    n->SetUseRotationSpaceForLimitOnly(P::eDestinationPivot, true);
    n->SetRotationOffset(P::eDestinationPivot, FbxVector4(1, 2, 3));
    n->SetRotationPivot(P::eDestinationPivot, FbxVector4(4, 5, 6));
    n->SetScalingOffset(P::eDestinationPivot, FbxVector4(7, 8, 9));
    n->SetScalingPivot(P::eDestinationPivot, FbxVector4(-1, -2, -3));
    n->UpdateTransformFromPivotSet(P::eDestinationPivot);
    const FbxTransform& t = n->GetTransform();
    EXPECT_EQ(t.GetRotationOrder().GetOrder(), (int)eEulerZXY);
    EXPECT_TRUE(t.GetRotationSpaceForLimitOnly());
    EXPECT_EQ(t.GetRotationOffset(), FbxVector4(1, 2, 3));
    EXPECT_EQ(t.GetRotationPivot(), FbxVector4(4, 5, 6));
    EXPECT_EQ(t.GetScalingOffset(), FbxVector4(7, 8, 9));
    EXPECT_EQ(t.GetScalingPivot(), FbxVector4(-1, -2, -3));
    EXPECT_EQ(t.GetFlags(), FbxTransform::eRotationOffset | FbxTransform::eRotationPivot |
                                FbxTransform::eScalingOffset | FbxTransform::eScalingPivot);

    // Both sets back to the defaults and to the reference state.
    n->SetPivotState(P::eSourcePivot, P::ePivotActive);
    n->ResetPivots();
    EXPECT_TRUE(n->IsPivotSetDefault(P::eDestinationPivot));
    for (P::EPivotSet set : {P::eSourcePivot, P::eDestinationPivot}) {
        const P::Pivot& p = n->GetPivotSet(set);
        EXPECT_EQ(p.state, P::ePivotReference);
        EXPECT_EQ(p.order, 0);
        EXPECT_FALSE(p.limit_only);
        EXPECT_EQ(p.roff, FbxVector4(0, 0, 0, 0));
        EXPECT_EQ(p.gs, FbxVector4(1, 1, 1, 1));
    }
}

// A pivot property set alone changes nothing the evaluator reads: the
// update a reader runs loads it into the source set and the transform
// record. A source-set setter reaches the evaluation at once and leaves the
// property as it was.
TEST(PivotSets, PropertiesReachTheEvaluationThroughTheUpdateOnly) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
    n->LclRotation.Set(D3(0, 0, 90));
    const FbxAMatrix before = n->EvaluateGlobalTransform();
    n->RotationPivot.Set(D3(1, 0, 0));
    ExpectNear(n->EvaluateGlobalTransform(), before, 1e-12, "property alone");
    EXPECT_EQ(n->GetRotationPivot(src), FbxVector4(0, 0, 0, 0));
    EXPECT_EQ(n->GetTransform().GetRotationPivot(), FbxVector4(0, 0, 0, 0));

    n->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(n->GetRotationPivot(src), FbxVector4(1, 0, 0, 1));
    EXPECT_EQ(n->GetTransform().GetRotationPivot(), FbxVector4(1, 0, 0, 1));
    // A quarter turn about z round (1, 0, 0) takes the origin to (1, -1, 0).
    ExpectNear(n->EvaluateGlobalTransform().GetT(), FbxVector4(1, -1, 0, 0), 1e-12, "after the update");

    n->SetRotationPivot(src, FbxVector4(0, 0, 0));
    ExpectNear(n->EvaluateGlobalTransform().GetT(), FbxVector4(0, 0, 0, 0), 1e-12, "after the setter");
    EXPECT_EQ(n->RotationPivot.Get(), D3(1, 0, 0));
    n->SetRotationOrder(src, eEulerZYX);
    EXPECT_EQ(n->RotationOrder.Get(), 0);
    n->SetUseRotationSpaceForLimitOnly(src, true);
    EXPECT_FALSE(n->RotationSpaceForLimitOnly.Get());
    n->UpdatePropertiesFromPivotsAndLimits();
    EXPECT_EQ(n->RotationPivot.Get(), D3(0, 0, 0));
    EXPECT_EQ(n->RotationOrder.Get(), (int)eEulerZYX);
    EXPECT_TRUE(n->RotationSpaceForLimitOnly.Get());
}

// The source set's setters reach the transform record at once; the set
// keeps what it is given, the record what it can hold.
TEST(PivotSets, SourceSettersWriteTheTransformRecord) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    using P = FbxNode;
    const FbxTransform& t = n->GetTransform();
    FbxVector4 out(9, 9, 9, 9);
    for (P::EPivotSet set : {P::eSourcePivot, P::eDestinationPivot}) {
        EXPECT_EQ(n->GetRotationPivot(set), FbxVector4(0, 0, 0, 0));
        EXPECT_EQ(n->GetGeometricScaling(set, out), FbxVector4(1, 1, 1, 1));
        EXPECT_EQ(out, FbxVector4(1, 1, 1, 1));
        EXPECT_TRUE(n->IsPivotSetDefault(set));
    }
    // Default values store nothing, but the record still takes them.
    n->SetRotationPivot(P::eSourcePivot, FbxVector4(0, 0, 0));
    n->SetGeometricScaling(P::eSourcePivot, FbxVector4(1, 1, 1));
    n->SetRotationOrder(P::eSourcePivot, eEulerXYZ);
    n->SetQuaternionInterpolation(P::eSourcePivot, 0);
    EXPECT_TRUE(n->IsPivotSetDefault(P::eSourcePivot));
    n->SetGeometricScaling(P::eDestinationPivot, FbxVector4(2, 2, 2));
    EXPECT_FALSE(n->IsPivotSetDefault(P::eDestinationPivot));
    EXPECT_EQ(n->GetGeometricScaling(P::eDestinationPivot), FbxVector4(2, 2, 2));
    // Two default sets read at once each carry their own state.
    n->SetPivotState(P::eSourcePivot, P::ePivotActive);
    const P::Pivot& source = n->GetPivotSet(P::eSourcePivot);
    FbxNode* other = s.Add(nullptr, "other");
    const P::Pivot& destination = other->GetPivotSet(P::eDestinationPivot);
    EXPECT_EQ(source.state, P::ePivotActive);
    EXPECT_EQ(destination.state, P::ePivotReference);
    n->SetRotationOffset(P::eSourcePivot, FbxVector4(1, 2, 3, 7));
    n->SetRotationPivot(P::eSourcePivot, FbxVector4(4, 5, 6));
    n->SetScalingOffset(P::eSourcePivot, FbxVector4(-1, 0, 0));
    n->SetScalingPivot(P::eSourcePivot, FbxVector4(0, -2, 0));
    n->SetPreRotation(P::eSourcePivot, FbxVector4(90, 0, 0));
    n->SetPostRotation(P::eSourcePivot, FbxVector4(0, 0, 30));
    EXPECT_EQ(n->GetRotationOffset(P::eSourcePivot)[3], 7.0);
    // The property follows only when the set is written out to it.
    EXPECT_EQ(n->RotationOffset.Get(), D3(0, 0, 0));
    EXPECT_EQ(t.GetRotationOffset(), FbxVector4(1, 2, 3, 7));
    EXPECT_EQ(t.GetRotationPivot(), FbxVector4(4, 5, 6));
    EXPECT_EQ(t.GetScalingOffset(), FbxVector4(-1, 0, 0));
    EXPECT_EQ(t.GetScalingPivot(), FbxVector4(0, -2, 0));
    EXPECT_EQ(t.GetFlags(), FbxTransform::eRotationOffset | FbxTransform::eRotationPivot |
                                FbxTransform::eScalingOffset | FbxTransform::eScalingPivot);
    // A zero pivot clears the record's flag as well.
    n->SetRotationPivot(P::eSourcePivot, FbxVector4(0, 0, 0));
    EXPECT_EQ(t.GetFlags() & FbxTransform::eRotationPivot, 0);
    // The destination set leaves the record alone.
    n->SetScalingPivot(P::eDestinationPivot, FbxVector4(8, 8, 8));
    EXPECT_EQ(t.GetScalingPivot(), FbxVector4(0, -2, 0));

    // Spheric XYZ stays in the set; the record holds XYZ for it.
    n->SetRotationOrder(P::eSourcePivot, eEulerZYX);
    EXPECT_EQ(t.GetRotationOrder().GetOrder(), (int)eEulerZYX);
    n->SetRotationOrder(P::eSourcePivot, eSphericXYZ);
    EFbxRotationOrder order;
    n->GetRotationOrder(P::eSourcePivot, order);
    EXPECT_EQ(order, eSphericXYZ);
    EXPECT_EQ(t.GetRotationOrder().GetOrder(), 0);

    // The switches answer whether the property took the value.
    EXPECT_TRUE(n->SetRotationActive(true));
    EXPECT_TRUE(n->GetRotationLimits().GetActive());
    EXPECT_FALSE(n->SetRotationActive(true));
    EXPECT_TRUE(n->SetTransformationInheritType(FbxTransform::eInheritRrs));
    FbxTransform::EInheritType inherit;
    EXPECT_EQ(n->GetTransformationInheritType(inherit), FbxTransform::eInheritRrs);
    EXPECT_EQ(t.GetInheritType(), (int)FbxTransform::eInheritRrs);

    // A set goes back to the reference state only through ResetPivots.
    n->SetPivotState(P::eSourcePivot, P::ePivotActive);
    n->SetPivotState(P::eSourcePivot, P::ePivotReference);
    P::EPivotState state;
    n->GetPivotState(P::eSourcePivot, state);
    EXPECT_EQ(state, P::ePivotActive);
}

// A copied node takes both sets' values through their setters: a record the
// target held keeps its place, and the target keeps its own pivot states.
TEST(PivotSets, ACopyTakesTheSetsValuesAndLeavesTheStates) {
    Scene s;
    using P = FbxNode;
    FbxNode* from = s.Add(nullptr, "from");
    FbxNode* to = s.Add(nullptr, "to");
    from->SetRotationPivot(P::eSourcePivot, FbxVector4(1, 2, 3));
    from->SetPivotState(P::eSourcePivot, P::ePivotActive);
    from->SetRotationOrder(P::eDestinationPivot, eEulerZYX);
    from->SetUseRotationSpaceForLimitOnly(P::eDestinationPivot, true);
    from->SetQuaternionInterpolation(P::eDestinationPivot, 1);
    from->SetPreRotation(P::eDestinationPivot, FbxVector4(0, 90, 0));
    to->SetScalingOffset(P::eDestinationPivot, FbxVector4(4, 0, 0));
    const FbxVector4& held = to->GetScalingOffset(P::eDestinationPivot);
    to->Copy(*from);
    EXPECT_EQ(to->GetRotationPivot(P::eSourcePivot), FbxVector4(1, 2, 3));
    P::EPivotState state;
    to->GetPivotState(P::eSourcePivot, state);
    EXPECT_EQ(state, P::ePivotReference);
    EXPECT_EQ(to->GetPreRotation(P::eDestinationPivot), FbxVector4(0, 90, 0));
    EXPECT_EQ(to->GetQuaternionInterpolation(P::eDestinationPivot), 1);
    EFbxRotationOrder order;
    to->GetRotationOrder(P::eDestinationPivot, order);
    EXPECT_EQ(order, eEulerZYX);
    EXPECT_TRUE(to->GetUseRotationSpaceForLimitOnly(P::eDestinationPivot));
    EXPECT_EQ(held, FbxVector4(0, 0, 0, 0));
    EXPECT_EQ(&held, &to->GetScalingOffset(P::eDestinationPivot));
}

// Resetting a set zeroes it through its setters (the record follows); pre-
// and post-rotation kept for the limits stay, as does the geometry's place.
TEST(PivotSets, ResetPivotSetKeepsRotationsThatServeTheLimits) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    using P = FbxNode;
    FbxMesh* mesh = FbxMesh::Create(s.scene, "m");
    n->SetNodeAttribute(mesh);
    FbxAMatrix pivot;
    pivot.SetT(FbxVector4(1, 2, 3));
    mesh->SetPivot(pivot);
    for (bool limit_only : {false, true}) {
        SCOPED_TRACE(limit_only);
        n->SetUseRotationSpaceForLimitOnly(P::eSourcePivot, limit_only);
        n->SetPreRotation(P::eSourcePivot, FbxVector4(10, 0, 0));
        n->SetPostRotation(P::eSourcePivot, FbxVector4(0, 20, 0));
        n->SetRotationPivot(P::eSourcePivot, FbxVector4(1, 1, 1));
        n->SetGeometricScaling(P::eSourcePivot, FbxVector4(2, 2, 2));
        n->SetRotationOrder(P::eSourcePivot, eEulerYXZ);
        n->ResetPivotSet(P::eSourcePivot);
        EXPECT_EQ(n->GetPreRotation(P::eSourcePivot)[0], limit_only ? 10.0 : 0.0);
        EXPECT_EQ(n->GetPostRotation(P::eSourcePivot)[1], limit_only ? 20.0 : 0.0);
        n->UpdatePropertiesFromPivotsAndLimits();
        EXPECT_EQ(n->PreRotation.Get()[0], limit_only ? 10.0 : 0.0);
        EXPECT_EQ(n->GetRotationPivot(P::eSourcePivot), FbxVector4(0, 0, 0, 0));
        EXPECT_EQ(n->GetGeometricScaling(P::eSourcePivot), FbxVector4(1, 1, 1, 1));
        EXPECT_EQ(n->GetTransform().GetRotationPivot(), FbxVector4(0, 0, 0, 0));
        EXPECT_EQ(n->GetTransform().GetRotationOrder().GetOrder(), 0);
        EXPECT_EQ(n->RotationOrder.Get(), 0);
        EXPECT_TRUE(n->GetUseRotationSpaceForLimitOnly(P::eSourcePivot) == limit_only);
        FbxAMatrix now;
        mesh->GetPivot(now);
        EXPECT_TRUE(now.IsIdentity());
    }
}

// What a reader leaves in the properties reaches the pivot set and the
// record; what the record holds goes back unchanged.
TEST(PivotSets, PropertiesAndRecordRoundTrip) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    using P = FbxNode;
    n->RotationOrder.Set(4);
    n->TranslationActive.Set(true);
    n->TranslationMinX.Set(true);
    n->TranslationMin.Set(D3(-1, 0, 0));
    n->UpdatePivotsAndLimitsFromProperties();
    EFbxRotationOrder order;
    n->GetRotationOrder(P::eSourcePivot, order);
    EXPECT_EQ(order, 4);
    EXPECT_EQ(n->GetTransform().GetRotationOrder().GetOrder(), 4);
    FbxLimits& limits = n->GetTranslationLimits();
    EXPECT_TRUE(limits.GetActive());
    bool x, y, z;
    limits.GetMinActive(x, y, z);
    EXPECT_TRUE(x);
    EXPECT_FALSE(y || z);
    EXPECT_EQ(limits.GetMin()[0], -1.0);
    n->UpdatePropertiesFromPivotsAndLimits();
    EXPECT_TRUE(n->TranslationActive.Get());
    EXPECT_TRUE(n->TranslationMinX.Get());
    EXPECT_FALSE(n->TranslationMinY.Get());
    EXPECT_EQ(n->TranslationMin.Get(), D3(-1, 0, 0));

    // Limits reset to off, with scaling bounds of one (not the zero the
    // property is made with).
    n->ScalingMin.Set(D3(0.5, 0.5, 0.5));
    n->ResetLimitsRecursive();
    EXPECT_FALSE(n->TranslationActive.Get());
    EXPECT_FALSE(n->TranslationMinX.Get());
    EXPECT_EQ(n->ScalingMin.Get(), D3(1, 1, 1));
    EXPECT_EQ(n->ScalingMax.Get(), D3(1, 1, 1));
    EXPECT_FALSE(n->GetTranslationLimits().GetActive());
}

namespace {

// One pivot set given to a parent and its child, with the animation the
// table's scenes share.
struct PivotRow {
    const char* name;
    FbxVector4 roff{}, rpiv{}, soff{}, spiv{}, pre{}, post{}, gt{}, gr{};
    FbxVector4 gs{1, 1, 1, 1};
    EFbxRotationOrder order = eEulerXYZ;
    // Translation, rotation and scaling limits that cut into the motion.
    bool limits = false;
    bool limit_only = false;
    // Off: the evaluation applies no rotation order, pre- or post-rotation.
    bool rotation_active = true;
    int quaternion = 0;
    int stacks = 1;
    // Pivots moved into offsets first: the pivoted nodes' own frames move
    // onto the pivots; the leaf and the geometry stay.
    bool centre_pivots = false;
    // The target set keeps the rotation offset, pre-rotation and order (what
    // the motion writers do): converted by ConvertPivotAnimationRecursive and
    // copied back into the source set with the rotation active again.
    bool keep_rotation = false;
    // With keep_rotation: a pre-rotation of the target set's own instead.
    FbxVector4 target_pre{};
};

struct PivotRig {
    Scene s;
    FbxNode* nodes[3] = {};
    FbxMesh* mesh = nullptr;
    std::vector<FbxAnimStack*> stacks;
};

void Key(FbxProperty& p, FbxAnimLayer* layer, unsigned channel, std::initializer_list<std::pair<double, float>> keys) {
    FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
    FbxAnimCurve* c = cn->GetCurve(channel);
    if (!c) c = cn->CreateCurve(cn->GetName(), channel);
    for (const auto& [seconds, value] : keys) {
        const FbxTime t((int64_t)std::llround(seconds * 141120000.0));
        c->KeySet(c->KeyAdd(t), t, value, FbxAnimCurveDef::eInterpolationCubic);
    }
}

void BuildPivotRig(PivotRig& rig, const PivotRow& row) {
    rig.s.AddChain(rig.nodes);
    FbxNode *parent = rig.nodes[0], *child = rig.nodes[1], *leaf = rig.nodes[2];
    const FbxNode::EPivotSet src = FbxNode::eSourcePivot;
    for (FbxNode* n : {parent, child}) {
        n->SetRotationOffset(src, row.roff);
        n->SetRotationPivot(src, row.rpiv);
        n->SetScalingOffset(src, row.soff);
        n->SetScalingPivot(src, row.spiv);
        n->SetPreRotation(src, row.pre);
        n->SetPostRotation(src, row.post);
        n->SetGeometricTranslation(src, row.gt);
        n->SetGeometricRotation(src, row.gr);
        n->SetGeometricScaling(src, row.gs);
        n->SetRotationOrder(src, row.order);
        n->SetUseRotationSpaceForLimitOnly(src, row.limit_only);
        n->SetQuaternionInterpolation(src, row.quaternion);
        n->SetRotationActive(row.rotation_active);
        if (row.limits) {
            // Only the properties: what a reader sets.
            n->TranslationActive.Set(true);
            n->TranslationMaxY.Set(true);
            n->TranslationMax.Set(D3(0, 3.5, 0));
            n->RotationMinX.Set(true);
            n->RotationMaxZ.Set(true);
            n->RotationMin.Set(D3(20, 0, 0));
            n->RotationMax.Set(D3(0, 0, 50));
            n->ScalingActive.Set(true);
            n->ScalingMaxX.Set(true);
            n->ScalingMax.Set(D3(1.3, 0, 0));
        }
    }
    rig.mesh = FbxMesh::Create(rig.s.scene, "M");
    rig.mesh->InitControlPoints(3);
    rig.mesh->SetControlPointAt(FbxVector4(1, 0, 0), 0);
    rig.mesh->SetControlPointAt(FbxVector4(0, 2, 0), 1);
    rig.mesh->SetControlPointAt(FbxVector4(-1, -1, 3), 2);
    child->SetNodeAttribute(rig.mesh);
    for (int i = 0; i < row.stacks; i++) {
        const float k = (float)i;
        FbxAnimStack* stack = FbxAnimStack::Create(rig.s.scene, i ? "Second" : "First");
        FbxAnimLayer* layer = FbxAnimLayer::Create(rig.s.scene, "Base Layer");
        stack->Add(layer);
        rig.stacks.push_back(stack);
        Key(parent->LclRotation, layer, 1, {{0, 0}, {1, 40 + 10 * k}});
        Key(child->LclRotation, layer, 0, {{0, 10}, {0.5, 50}, {1, 80 - 20 * k}});
        Key(child->LclRotation, layer, 2, {{0, 0}, {1, 70 + 5 * k}});
        Key(child->LclTranslation, layer, 1, {{0, 3}, {1, 6}});
        Key(child->LclScaling, layer, 0, {{0, 1}, {1, 1.5f + k}});
        Key(leaf->LclRotation, layer, 2, {{0.2, 0}, {1, 30}});
    }
}

// Each node's global matrix (only the leaf's when the pivoted frames move)
// and the mesh's points: statically and, in each stack, every third frame.
std::vector<std::pair<std::string, FbxAMatrix>> Placements(PivotRig& rig, bool frames_move) {
    std::vector<std::pair<std::string, FbxAMatrix>> out;
    FbxAnimEvaluator* evaluator = rig.s.scene->GetAnimationEvaluator();
    auto at = [&](const std::string& when, FbxTime t) {
        for (FbxNode* n : rig.nodes)
            if (!frames_move || n == rig.nodes[2])
                out.emplace_back(when + " " + n->GetName(), evaluator->GetNodeGlobalTransform(n, t));
        const FbxAMatrix g = evaluator->GetNodeGlobalTransform(rig.nodes[1], t) * rig.nodes[1]->GetGeometricMatrix();
        for (int i = 0; i < rig.mesh->GetControlPointsCount(); i++) {
            FbxAMatrix p;
            p.SetT(g.MultT(rig.mesh->GetControlPointAt(i)));
            out.emplace_back(when + " point " + std::to_string(i), p);
        }
    };
    evaluator->Reset();
    at("static", FBXSDK_TIME_INFINITE);
    for (FbxAnimStack* stack : rig.stacks) {
        rig.s.scene->SetCurrentAnimationStack(stack);
        evaluator->Reset();
        for (int f = 0; f <= 30; f += 3)
            at(std::string(stack->GetName()) + " frame " + std::to_string(f), FbxTime(f * 4704000LL));
    }
    return out;
}

// What the motion writers do around the conversion: the target set holds
// the rotation offset, pre-rotation and order the file keeps; afterwards the
// source set takes them back with the rotation active.
void KeepRotation(FbxNode* n, FbxNode::EPivotSet from, FbxNode::EPivotSet to) {
    EFbxRotationOrder order = eEulerXYZ;
    n->GetRotationOrder(from, order);
    const FbxVector4 offset = n->GetRotationOffset(from), pre = n->GetPreRotation(from);
    n->ResetPivotSet(to);
    n->SetRotationOrder(to, order);
    n->SetRotationOffset(to, offset);
    n->SetPreRotation(to, pre);
    n->SetRotationActive(true);
    n->SetPivotState(from, FbxNode::ePivotActive);
    n->SetPivotState(to, FbxNode::ePivotActive);
    for (int i = 0; i < n->GetChildCount(); i++) KeepRotation(n->GetChild(i), from, to);
}

}  // namespace

// Pivot sets converted away: at every sampled time of every stack, and
// statically, each node and the geometry stay where they were. The scene
// that is converted is never evaluated before, as after a read.
// Properties away from their defaults load the source set and reset the
// destination set; a node at its defaults leaves both sets alone. A
// quaternion mode reaches the node's rotation curves.
TEST(PivotSets, PropertiesLoadTheSourceSetAndResetTheDestination) {
    Scene s;
    FbxNode* plain = s.Add(nullptr, "plain");
    FbxNode* pivoted = s.Add(nullptr, "pivoted");
    FbxAnimLayer* layer = s.CurrentTake();
    FbxAnimCurveNode* rotation = pivoted->LclRotation.GetCurveNode(layer, true);
    ASSERT_NE(rotation, nullptr);
    using P = FbxNode;
    for (FbxNode* n : {plain, pivoted}) n->SetRotationOffset(P::eDestinationPivot, FbxVector4(5, 0, 0));
    pivoted->RotationPivot.Set(D3(1, 2, 3));
    pivoted->QuaternionInterpolate.Set(3);
    for (FbxNode* n : {plain, pivoted}) n->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(plain->GetRotationOffset(P::eDestinationPivot)[0], 5.0);
    EXPECT_EQ(pivoted->GetRotationOffset(P::eDestinationPivot)[0], 0.0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pivoted->GetRotationPivot(P::eSourcePivot)[i], i + 1.0);
        EXPECT_EQ(pivoted->GetTransform().GetRotationPivot()[i], i + 1.0);
    }
    EXPECT_EQ(rotation->GetQuaternionInterpolation(), 3);
}

TEST(PivotConversion, EveryPivotSetKeepsTheGlobalPlacements) {
    const FbxVector4 a(1, -1, 2, 0), b(0, 3, 0, 0), c(1, 0, 0.5, 0), d(2, 2, -1, 0);
    const FbxVector4 pre(10, 20, 30, 0), post(-5, 0, 15, 0);
    // One row a line.
    // clang-format off
    const PivotRow rows[] = {
        {.name = "plain"},
        {.name = "rotation offset", .roff = a},
        {.name = "rotation pivot", .rpiv = b},
        {.name = "scaling pivot and offset", .soff = c, .spiv = d},
        {.name = "pre-rotation", .pre = pre},
        {.name = "post-rotation", .post = post},
        {.name = "pre- and post-rotation about a pivot", .rpiv = b, .spiv = d, .pre = pre, .post = post},
        {.name = "rotation order", .order = eEulerZYX},
        {.name = "spheric rotation order", .rpiv = b, .post = post, .order = eSphericXYZ},
        {.name = "rotation order and pre-rotation of an inactive rotation", .rpiv = b, .pre = pre,
         .order = eEulerZYX, .rotation_active = false},
        {.name = "everything", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre, .post = post,
         .order = eEulerYXZ},
        {.name = "limits with a pivot", .rpiv = b, .limits = true},
        {.name = "limits with a pivot, no stack", .rpiv = b, .limits = true, .stacks = 0},
        {.name = "limits without pivots", .pre = pre, .limits = true},
        {.name = "pre-rotation for the limits only", .pre = pre, .post = post, .order = eEulerZXY,
         .limit_only = true},
        {.name = "geometric transform", .gt = a, .gr = FbxVector4(0, 90, 30, 0), .gs = FbxVector4(2, 1, 3, 1)},
        {.name = "quaternion interpolation", .rpiv = b, .quaternion = 1},
        {.name = "no stack", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre, .post = post,
         .order = eEulerYXZ, .stacks = 0},
        {.name = "two stacks", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre, .post = post,
         .order = eEulerZXY, .stacks = 2},
        {.name = "pivots as centres", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre, .post = post,
         .centre_pivots = true},
        {.name = "target keeps the pre-rotation", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre,
         .post = post, .order = eEulerYZX, .keep_rotation = true},
        {.name = "target with a pre-rotation of its own", .roff = a, .rpiv = b, .soff = c, .spiv = d, .pre = pre,
         .post = post, .keep_rotation = true, .target_pre = FbxVector4(0, 45, -30, 0)},
        {.name = "pre-rotation only in the target", .rpiv = b, .soff = c, .keep_rotation = true,
         .target_pre = FbxVector4(0, 45, -30, 0)},
    };
    // clang-format on
    for (const PivotRow& row : rows) {
        SCOPED_TRACE(row.name);
        PivotRig before, after;
        BuildPivotRig(before, row);
        BuildPivotRig(after, row);
        const auto want = Placements(before, row.centre_pivots);
        FbxNode* root = after.s.scene->GetRootNode();
        const FbxNode::EPivotSet src = FbxNode::eSourcePivot, dst = FbxNode::eDestinationPivot;
        if (row.keep_rotation) {
            KeepRotation(root, src, dst);
            if (NonZero(row.target_pre))
                for (FbxNode* n : after.nodes) n->SetPreRotation(dst, row.target_pre);
            root->ConvertPivotAnimationRecursive(nullptr, dst, 30.0, false);
            KeepRotation(root, dst, src);
        } else {
            root->ResetPivotSetAndConvertAnimation(30.0, false, !row.centre_pivots);
            for (FbxNode* n : after.nodes)
                if (!row.limit_only) {
                    EXPECT_TRUE(IsPlain(n)) << n->GetName();
                }
        }
        const auto got = Placements(after, row.centre_pivots);
        ASSERT_EQ(got.size(), want.size());
        // The first few placements that moved, with how far.
        int reported = 0;
        for (size_t i = 0; i < got.size() && reported < 3; i++) {
            double worst = 0;
            for (int r = 0; r < 4; r++)
                for (int k = 0; k < 4; k++)
                    worst = std::max(worst, std::fabs(got[i].second.mData[r][k] - want[i].second.mData[r][k]));
            if (worst > 2e-3) {
                ADD_FAILURE() << got[i].first << " moved by up to " << worst;
                reported++;
            }
        }
    }
}
