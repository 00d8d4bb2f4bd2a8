// Curve nodes, stacks and layers, and the evaluator's blending.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"

using namespace fbxsdk;

#include <cmath>

namespace {
using anim_test::Sec;

class Anim : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        stack = FbxAnimStack::Create(scene, "Take 001");
        base = FbxAnimLayer::Create(stack, "Base");
        node = FbxNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
        intensity = FbxProperty::Create(node, FbxDoubleDT(), "Intensity");
        intensity.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
        intensity.Set(7.0);
        scene->SetCurrentAnimationStack(stack);
    }
    void TearDown() override { manager->Destroy(); }
    // Animates a property's channel in a layer with keys (time, value), linear.
    FbxAnimCurve* Animate(FbxProperty& p, FbxAnimLayer* layer, unsigned channel,
                          std::initializer_list<std::pair<double, float>> keys) {
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        EXPECT_NE(cn, nullptr);
        if (!cn) return nullptr;
        FbxAnimCurve* c = cn->GetCurve(channel);
        if (!c) c = cn->CreateCurve(cn->GetName(), channel);
        c->KeyModifyBegin();
        for (auto [t, v] : keys) {
            const int i = c->KeyAdd(Sec(t));
            c->KeySet(i, Sec(t), v, FbxAnimCurveDef::eInterpolationLinear);
        }
        c->KeyModifyEnd();
        return c;
    }
    FbxAnimEvaluator* Eval() { return scene->GetAnimationEvaluator(); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxAnimStack* stack = nullptr;
    FbxAnimLayer* base = nullptr;
    FbxNode* node = nullptr;
    FbxProperty intensity;
};
}  // namespace

TEST_F(Anim, CurveNodesForTranslationAndScalars) {
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(base, true);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->GetName(), "T");
    EXPECT_EQ(t->GetTransformKind(), 1);
    EXPECT_EQ(t->GetComponentCount(), 3);
    ASSERT_EQ(t->GetChannelsCount(), 3u);
    EXPECT_STREQ(t->GetChannelName(2), "Z");
    EXPECT_EQ(t->GetChannelValue<double>(1, 0.0), 2.0);
    EXPECT_TRUE(node->LclTranslation.GetFlag(FbxPropertyFlags::eAnimated));
    EXPECT_EQ(node->LclTranslation.GetCurveNode(base, false), t);
    FbxAnimCurveNode* s = intensity.GetCurveNode(base, true);
    ASSERT_EQ(s->GetChannelsCount(), 1u);
    EXPECT_STREQ(s->GetChannelName(0), "Intensity");
    EXPECT_EQ(s->GetChannelValue<double>(0, 0.0), 7.0);
    EXPECT_EQ(s->GetChannelIndex(nullptr), 0);
    EXPECT_EQ(s->GetChannelIndex("nothing"), -1);
    EXPECT_FALSE(s->IsAnimated());
    // Not animatable: refused, no flag set.
    FbxProperty fixed = FbxProperty::Create(node, FbxDoubleDT(), "Fixed");
    EXPECT_EQ(fixed.GetCurveNode(base, true), nullptr);
    EXPECT_FALSE(fixed.GetFlag(FbxPropertyFlags::eAnimated));
    // A layer outside any scene cannot make curve nodes.
    FbxAnimLayer* loose = FbxAnimLayer::Create(manager, "loose");
    EXPECT_EQ(intensity.GetCurveNode(loose, true), nullptr);
    // Evaluating into too small an array is refused.
    double one[1];
    EXPECT_FALSE(t->Evaluate(one, 1, Sec(0)));
    EXPECT_FALSE(s->SetQuaternionInterpolation(5));
}

TEST_F(Anim, LayerDefaultsAndBypass) {
    EXPECT_EQ(base->Weight.Get(), 100.0);
    EXPECT_EQ(base->BlendMode.Get(), 0);
    EXPECT_EQ(base->Color.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_TRUE(base->Weight.GetFlag(FbxPropertyFlags::eAnimatable));
    base->BlendModeBypass.Set((int64_t)-1);
    EXPECT_FALSE(base->GetBlendModeBypass((EFbxType)0));
    EXPECT_FALSE(base->GetBlendModeBypass((EFbxType)24));
    base->BlendModeBypass.Set((int64_t)1 << 14);
    EXPECT_TRUE(base->GetBlendModeBypass(eFbxDouble3));
    EXPECT_FALSE(base->GetBlendModeBypass(eFbxDouble));
    EXPECT_EQ(stack->GetLayer(0), base);
}

// A property keyed to 4 in the first layer and 12 in the second, blended
// by the second layer's mode and weight.
TEST_F(Anim, PropertyLayerBlending) {
    struct Case {
        const char* what;
        double w1;
        int mode2;
        double w2;
        bool second, mute1, bypass2;
        double want;
    } cases[] = {
        {"one layer", 100, 0, 100, false, false, false, 4},
        {"one layer at half weight", 50, 0, 100, false, false, false, 2},
        {"add", 100, 0, 100, true, false, false, 16},
        {"replace", 100, 1, 100, true, false, false, 12},
        {"mix at a quarter", 100, 2, 25, true, false, false, 0.75 * 4 + 0.25 * 12},
        {"bypass replaces", 100, 0, 50, true, false, true, 6},
        {"muted first layer", 100, 0, 100, true, true, false, 12},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        base->Weight.Set(c.w1);
        base->Mute.Set(c.mute1);
        Animate(intensity, base, 0, {{0, 4}, {2, 4}});
        if (c.second) {
            FbxAnimLayer* over = FbxAnimLayer::Create(stack, "Over");
            over->BlendMode.Set(c.mode2);
            over->Weight.Set(c.w2);
            if (c.bypass2) over->SetBlendModeBypass(eFbxDouble, true);
            Animate(intensity, over, 0, {{0, 12}, {2, 12}});
        }
        EXPECT_NEAR(Eval()->GetPropertyValue<double>(intensity, Sec(1)), c.want, 1e-9) << c.what;
    }
}

TEST_F(Anim, UnanimatedAndInfiniteTimeKeepTheOwnValue) {
    base->Mute.Set(true);
    Animate(intensity, base, 0, {{0, 4}, {2, 8}});
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 7.0);
    base->Mute.Set(false);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1), true), 6.0);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, FBXSDK_TIME_INFINITE), 7.0);
    // The layer weight may itself be animated.
    Animate(base->Weight, base, 0, {{0, 0}, {2, 100}});
    EXPECT_NEAR(Eval()->GetPropertyValue<double>(intensity, Sec(1.5), true), 7.0 * 0.75, 1e-6);
}

TEST_F(Anim, NodeTranslationTakesTheFirstLayerUnweighted) {
    base->Weight.Set(50);
    Animate(node->LclTranslation, base, 0, {{0, 0}, {2, 10}});
    Animate(intensity, base, 0, {{0, 0}, {2, 10}});
    EXPECT_NEAR(Eval()->GetNodeLocalTranslation(node, Sec(1))[0], 5.0, 1e-9);
    EXPECT_NEAR(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 2.5, 1e-9);
    // Unanimated channels keep the property value.
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    FbxAnimCurveNode* t = node->LclTranslation.GetCurveNode(base);
    t->SetChannelValue(1, 2.0);
    EXPECT_NEAR(Eval()->GetNodeLocalTranslation(node, Sec(1), FbxNode::eSourcePivot, false, true)[1], 2.0, 1e-9);
    const FbxAMatrix g = Eval()->GetNodeGlobalTransform(node, Sec(2));
    EXPECT_NEAR(g.GetT()[0], 10.0, 1e-9);
}

TEST_F(Anim, LaterLayersBlendScalingAndRotation) {
    FbxAnimLayer* over = FbxAnimLayer::Create(stack, "Over");
    Animate(node->LclScaling, base, 0, {{0, 2}, {2, 2}});
    Animate(node->LclScaling, over, 0, {{0, 4}, {2, 4}});
    Animate(node->LclRotation, base, 2, {{0, 30}, {2, 30}});
    Animate(node->LclRotation, over, 2, {{0, 90}, {2, 90}});
    struct Case {
        const char* what;
        int mode;
        double weight;
        int rotation_acc, scale_acc;
        double want_sx, want_rz;
    } cases[] = {
        {"add, weight 0", 0, 0, 0, 0, 2, 30},
        {"add at half", 0, 50, 0, 0, 2 * 2, 75},
        {"replace", 1, 100, 0, 0, 4, 90},
        {"replace at half", 1, 50, 0, 0, 2, 45},
        {"mix at half", 2, 50, 0, 0, std::sqrt(2.0) * 2, 60},
        {"by channel, additive scale", 0, 100, 1, 1, 6, 120},
    };
    for (const Case& c : cases) {
        over->BlendMode.Set(c.mode);
        over->Weight.Set(c.weight);
        over->RotationAccumulationMode.Set(c.rotation_acc);
        over->ScaleAccumulationMode.Set(c.scale_acc);
        FbxAnimEvaluator* e = Eval();
        EXPECT_NEAR(e->GetNodeLocalScaling(node, Sec(1), FbxNode::eSourcePivot, false, true)[0], c.want_sx, 1e-9)
            << c.what;
        EXPECT_NEAR(e->GetNodeLocalRotation(node, Sec(1), FbxNode::eSourcePivot, false, true)[2], c.want_rz, 1e-6)
            << c.what;
        // The untouched axes stay put.
        EXPECT_NEAR(e->GetNodeLocalRotation(node, Sec(1))[0], 0.0, 1e-9) << c.what;
    }
}

// Rotations of several layers blend in the node's rotation order from the
// first evaluation on: a forced second evaluation answers the same.
TEST_F(Anim, LayerRotationsBlendInTheNodesOrderAtOnce) {
    FbxAnimLayer* over = FbxAnimLayer::Create(stack, "Over");
    over->Weight.Set(50.0);
    node->RotationOrder.Set(eEulerZYX);
    node->RotationActive.Set(true);
    for (unsigned axis = 0; axis < 3; axis++) {
        Animate(node->LclRotation, base, axis, {{0, 30.0f * (axis + 1)}, {2, 30.0f * (axis + 1)}});
        Animate(node->LclRotation, over, axis, {{0, 20.0f + 10 * axis}, {2, 20.0f + 10 * axis}});
    }
    const FbxVector4 first = Eval()->GetNodeLocalRotation(node, Sec(1));
    const FbxVector4 again = Eval()->GetNodeLocalRotation(node, Sec(1), FbxNode::eSourcePivot, false, true);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(first[i], again[i], 1e-9) << i;
}

TEST_F(Anim, ChildGlobalIsParentGlobalTimesLocal) {
    FbxNode* child = FbxNode::Create(scene, "child");
    node->AddChild(child);
    child->LclTranslation.Set(FbxDouble3(0, 1, 0));
    Animate(node->LclRotation, base, 2, {{0, 0}, {1, 90}});
    Animate(node->LclTranslation, base, 0, {{0, 0}, {1, 4}});
    Animate(child->LclScaling, base, 1, {{0, 1}, {1, 3}});
    FbxAnimEvaluator* e = Eval();
    for (double t : {0.0, 0.3, 1.0}) {
        const FbxAMatrix pg = e->GetNodeGlobalTransform(node, Sec(t));
        const FbxAMatrix cl = e->GetNodeLocalTransform(child, Sec(t));
        const FbxAMatrix cg = e->GetNodeGlobalTransform(child, Sec(t));
        EXPECT_TRUE(pg * cl == cg) << t;
    }
    // At 1 s the parent is turned a quarter about Z and moved 4 along X: the
    // child's offset (0, 1, 0) points along -X.
    const FbxVector4 at = e->GetNodeGlobalTransform(child, Sec(1)).GetT();
    EXPECT_NEAR(at[0], 3.0, 1e-9);
    EXPECT_NEAR(at[1], 0.0, 1e-9);
}

TEST_F(Anim, CurrentStackChangesResetTheCache) {
    Animate(intensity, base, 0, {{0, 1}, {2, 1}});
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 1.0);
    FbxAnimStack* other = FbxAnimStack::Create(scene, "Take 002");
    FbxAnimLayer* layer = FbxAnimLayer::Create(other, "Base");
    Animate(intensity, layer, 0, {{0, 9}, {2, 9}});
    // The curve node connected to the property made its cached value stale.
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 1.0);
    // Same stack again: the cached value stays even though a key changed.
    intensity.GetCurveNode(base)->GetCurve(0)->KeySetValue(0, 3);
    scene->SetCurrentAnimationStack(stack);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 1.0);
    scene->SetCurrentAnimationStack(other);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 9.0);
    // Destroying the current stack makes the scene fall back on its first
    // one, evaluated afresh (its changed key included).
    other->Destroy();
    EXPECT_EQ(scene->GetCurrentAnimationStack(), stack);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 2.0);
    // Without any stack there is no current one and no animation.
    stack->Destroy();
    EXPECT_EQ(scene->GetCurrentAnimationStack(), nullptr);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(intensity, Sec(1)), 7.0);
}

// Until a stack is set, the current one is the stack "ActiveAnimStackName"
// names when there are several, else the first; once found it is kept.
TEST(AnimCurrentStack, FallsBackOnTheActiveNameThenTheFirstStack) {
    struct Case {
        int stacks;
        const char* active;
        const char* current;
    };
    const Case cases[] = {{2, "B", "B"}, {2, "", "A"}, {2, "C", "A"}, {1, "B", "A"}, {0, "A", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.active);
        FbxManager* m = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(m, "s");
        for (int i = 0; i < c.stacks; i++) FbxAnimStack::Create(scene, i == 0 ? "A" : "B");
        scene->ActiveAnimStackName.Set(FbxString(c.active));
        FbxAnimStack* current = scene->GetCurrentAnimationStack();
        if (c.current) {
            ASSERT_NE(current, nullptr);
            EXPECT_STREQ(current->GetName(), c.current);
            // The name changing afterwards leaves the choice alone.
            scene->ActiveAnimStackName.Set(FbxString(c.current[0] == 'A' ? "B" : "A"));
            EXPECT_EQ(scene->GetCurrentAnimationStack(), current);
        } else {
            EXPECT_EQ(current, nullptr);
        }
        m->Destroy();
    }
}

TEST(AnimQuaternions, SlerpAndPower) {
    const double h = std::sqrt(0.5);
    FbxQuaternion half = FbxQuaternionSlerp(FbxQuaternion(0, 0, 0, 1), FbxQuaternion(0, 0, 1, 0), 0.5);
    EXPECT_NEAR(half[2], h, 1e-12);
    EXPECT_NEAR(half[3], h, 1e-12);
    // Opposite quaternions take the perpendicular path.
    FbxQuaternion opp = FbxQuaternionSlerp(FbxQuaternion(1, 0, 0, 0), FbxQuaternion(-1, 0, 0, 0), 0.5);
    EXPECT_NEAR(opp[0], 0, 1e-12);
    EXPECT_NEAR(opp[1], 1, 1e-12);
    EXPECT_NEAR(opp[3], 0, 1e-12);
    FbxQuaternion p = FbxQuaternionPower(FbxQuaternion(0, 0, 1, 0), 0.5);
    EXPECT_NEAR(p[2], h, 1e-12);
    EXPECT_NEAR(p[3], h, 1e-12);
    FbxQuaternion id = FbxQuaternionPower(FbxQuaternion(0, 0, 0, 1), 0.3);
    EXPECT_EQ(id[3], 1.0);
}

namespace {
// The rotation angle (degrees) between two Euler triples in XYZ order.
double AngleBetween(const FbxVector4& a, const FbxVector4& b) {
    FbxAMatrix ma, mb;
    ma.SetR(a);
    mb.SetR(b);
    const FbxAMatrix d = ma.Inverse() * mb;
    const double c = (d.Get(0, 0) + d.Get(1, 1) + d.Get(2, 2) - 1) / 2;
    return std::acos(std::max(-1.0, std::min(1.0, c))) * 180 / 3.141592653589793;
}
}  // namespace

TEST_F(Anim, QuaternionInterpolatedRotation) {
    const FbxVector4 from(0, 0, 0, 0), to(90, 0, 90, 0);
    FbxAnimCurveNode* r = node->LclRotation.GetCurveNode(base, true);
    for (unsigned ch = 0; ch < 3; ch++) {
        FbxAnimCurve* c = r->CreateCurve("R", ch);
        for (auto [t, v] : {std::pair<double, FbxVector4>{0, from}, {1, to}}) {
            const int k = c->KeyAdd(Sec(t));
            c->KeySet(k, Sec(t), (float)v[(int)ch], FbxAnimCurveDef::eInterpolationLinear);
        }
    }
    const double full = AngleBetween(from, to);
    double euler[3];
    // Slerp: a quarter of the way goes a quarter of the angle, on the arc.
    ASSERT_TRUE(r->SetQuaternionInterpolation(2));
    r->EvaluateChannels(euler, Sec(0.25));
    const FbxVector4 quarter(euler[0], euler[1], euler[2], 0);
    EXPECT_NEAR(AngleBetween(from, quarter), full / 4, 1e-4);
    EXPECT_NEAR(AngleBetween(quarter, to), 3 * full / 4, 1e-4);
    // Not what the channels give on their own.
    EXPECT_GT(AngleBetween(quarter, FbxVector4(22.5, 0, 22.5, 0)), 1.0);
    // On a key, the channels' own values.
    r->EvaluateChannels(euler, Sec(1));
    EXPECT_NEAR(euler[0], 90.0, 1e-6);
    // The cubic spline of two keys still starts and ends on them and stays
    // on the arc between them.
    ASSERT_TRUE(r->SetQuaternionInterpolation(3));
    r->EvaluateChannels(euler, Sec(0.5));
    const FbxVector4 mid(euler[0], euler[1], euler[2], 0);
    EXPECT_NEAR(AngleBetween(from, mid) + AngleBetween(mid, to), full, 1e-3);
    // Stepped segments hold the key's rotation, or the next one's.
    ASSERT_TRUE(r->SetQuaternionInterpolation(4));
    r->GetCurve(0)->KeySetInterpolation(0, FbxAnimCurveDef::eInterpolationConstant);
    // The constant-next bit is the automatic-tangent bit the key had.
    r->GetCurve(0)->KeySetConstantMode(0, FbxAnimCurveDef::eConstantStandard);
    r->EvaluateChannels(euler, Sec(0.5));
    EXPECT_NEAR(AngleBetween(from, FbxVector4(euler[0], euler[1], euler[2], 0)), 0.0, 1e-4);
    r->GetCurve(0)->KeySetConstantMode(0, FbxAnimCurveDef::eConstantNext);
    r->EvaluateChannels(euler, Sec(0.5));
    EXPECT_NEAR(AngleBetween(to, FbxVector4(euler[0], euler[1], euler[2], 0)), 0.0, 1e-4);
    // The evaluator goes the same way.
    ASSERT_TRUE(r->SetQuaternionInterpolation(2));
    const FbxVector4 got = Eval()->GetNodeLocalRotation(node, Sec(0.25));
    EXPECT_NEAR(AngleBetween(got, quarter), 0.0, 1e-4);
}

TEST_F(Anim, LookAtAimsTheXAxisAtTheTarget) {
    FbxNode* target = FbxNode::Create(scene, "target");
    scene->GetRootNode()->AddChild(target);
    node->LclTranslation.Set(FbxDouble3(1, 1, 1));
    node->LookAtProperty.ConnectSrcObject(target);
    Animate(target->LclTranslation, base, 2, {{0, -4}, {2, 4}});
    FbxAnimEvaluator* e = Eval();
    struct Case {
        double t;
        FbxVector4 target;
    } cases[] = {{0, FbxVector4(0, 0, -4)}, {1, FbxVector4(0, 0, 0)}, {2, FbxVector4(0, 0, 4)}};
    for (const Case& c : cases) {
        const FbxAMatrix g = e->GetNodeGlobalTransform(node, Sec(c.t), FbxNode::eSourcePivot, true);
        FbxVector4 aim = c.target - FbxVector4(1, 1, 1);
        aim = aim / aim.Length();
        const FbxVector4 x = g.GetRow(0), y = g.GetRow(1), z = g.GetRow(2);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(x[i], aim[i], 1e-9) << c.t;
        EXPECT_NEAR(x.DotProduct(y), 0.0, 1e-9);
        EXPECT_NEAR(y.DotProduct(z), 0.0, 1e-9);
        EXPECT_NEAR(y.Length(), 1.0, 1e-9);
        EXPECT_GT(y[1], 0.0) << "up stays up at " << c.t;
        EXPECT_NEAR(g.GetT()[0], 1.0, 1e-12);
    }
    // Without the flag the node keeps its own rotation.
    EXPECT_TRUE(e->GetNodeGlobalTransform(node, Sec(1), FbxNode::eSourcePivot, false, true).GetRow(0) ==
                FbxVector4(1, 0, 0, 0));
    // A target straight above falls back to the other up vector.
    target->LclTranslation.Set(FbxDouble3(1, 5, 1));
    base->Mute.Set(true);
    const FbxAMatrix g = e->GetNodeGlobalTransform(node, Sec(1), FbxNode::eSourcePivot, true, true);
    EXPECT_NEAR(g.GetRow(0)[1], 1.0, 1e-9);
    EXPECT_NEAR(g.GetRow(1).Length(), 1.0, 1e-9);
    EXPECT_NEAR(g.GetRow(0).DotProduct(g.GetRow(1)), 0.0, 1e-9);
}

TEST_F(Anim, ClearingTheSceneKeepsItsEvaluatorAndDropsItsStack) {
    Animate(intensity, base, 0, {{0, 1}, {2, 1}});
    FbxAnimEvaluator* first = Eval();
    EXPECT_EQ(first->GetPropertyValue<double>(intensity, Sec(1)), 1.0);
    EXPECT_STREQ(first->GetName(), "ZozIriZaduzAzozizizo");
    scene->ActiveAnimStackName.Set(FbxString("Take 001"));
    scene->Clear();
    EXPECT_EQ(scene->GetCurrentAnimationStack(), nullptr);
    EXPECT_EQ(scene->ActiveAnimStackName.Get(), FbxString(""));
    // The same evaluator stays in the scene, reset: it sees no animation.
    ASSERT_TRUE(scene->HasAnimationEvaluator());
    EXPECT_EQ(Eval(), first);
    EXPECT_TRUE(scene->IsConnectedSrcObject(first));
    FbxNode* n = FbxNode::Create(scene, "again");
    FbxProperty p = FbxProperty::Create(n, FbxDoubleDT(), "Intensity");
    p.Set(3.0);
    EXPECT_EQ(Eval()->GetPropertyValue<double>(p, Sec(1)), 3.0);
}

// Smaller answers of curves and curve nodes: no weight where there is no key,
// no curve for an empty channel name, and a node is composite only when it
// holds child nodes and nothing of its own.
TEST_F(Anim, CurvesAndCurveNodesAtTheirEdges) {
    FbxAnimCurve* curve = Animate(intensity, base, 0, {{0, 1}, {1, 2}});
    ASSERT_NE(curve, nullptr);
    const struct {
        int index;
        double left, right;
    } weights[] = {{-1, 0, 0}, {2, 0, 0}, {9, 0, 0}, {0, 1.0 / 3, 1.0 / 3}};
    for (const auto& w : weights) {
        EXPECT_NEAR(curve->KeyGetLeftTangentWeight(w.index), w.left, 1e-4) << w.index;
        EXPECT_NEAR(curve->KeyGetRightTangentWeight(w.index), w.right, 1e-4) << w.index;
    }
    FbxAnimCurveNode* translation = node->LclTranslation.GetCurveNode(base, true);
    ASSERT_NE(translation, nullptr);
    EXPECT_EQ(translation->CreateCurve(translation->GetName(), ""), nullptr);
    EXPECT_NE(translation->CreateCurve(translation->GetName(), (const char*)nullptr), nullptr);

    FbxAnimCurveNode* holder = FbxAnimCurveNode::Create(scene, "holder");
    FbxAnimCurveNode* child = FbxAnimCurveNode::Create(scene, "child");
    holder->ConnectSrcObject(child);
    EXPECT_TRUE(holder->IsComposite());
    FbxAnimCurveNode* with_channel = FbxAnimCurveNode::CreateTypedCurveNode(intensity, scene);
    ASSERT_NE(with_channel, nullptr);
    with_channel->ConnectSrcObject(FbxAnimCurveNode::Create(scene, "inner"));
    EXPECT_FALSE(with_channel->IsComposite());
}

// A scene's copy takes the ambient colour as its getter gives it.
TEST_F(Anim, ASceneCopyTakesTheAmbientColourClamped) {
    scene->GetGlobalSettings().AmbientColor.Set(FbxDouble3(2.0, 0.5, -1.0));
    FbxScene* copy = FbxScene::Create(manager, "copy");
    copy->Copy(*scene);
    const FbxDouble3 c = copy->GetGlobalSettings().AmbientColor.Get();
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[1], 0.5);
    EXPECT_EQ(c[2], 0.0);
}
