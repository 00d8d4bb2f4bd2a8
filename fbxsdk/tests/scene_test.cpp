// The scene graph: limits, rotation orders and the transform record against
// matrices composed independently in the test; nodes, their hierarchy,
// attributes and property set.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
// 4x4 matrices for column vectors, composed by hand.
using M = std::array<std::array<double, 4>, 4>;
M I() {
    M m{};
    for (int i = 0; i < 4; i++) m[i][i] = 1;
    return m;
}
M Mul(const M& a, const M& b) {
    M r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[i][j] += a[i][k] * b[k][j];
    return r;
}
M T(double x, double y, double z) {
    M m = I();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}
M S(double x, double y, double z) {
    M m = I();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}
M R1(int axis, double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    M m = I();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i][i] = c;
    m[i][j] = -s;
    m[j][i] = s;
    m[j][j] = c;
    return m;
}
// Rotation of an Euler order: the order's first axis applied first.
M Euler(int order, double x, double y, double z) {
    static const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
    const double v[3] = {x, y, z};
    const int* a = axes[order];
    return Mul(R1(a[2], v[a[2]]), Mul(R1(a[1], v[a[1]]), R1(a[0], v[a[0]])));
}
M Inv(const M& m) {
    // Rigid-or-scaled affine inverse through the adjugate of the 3x3 block.
    M r = I();
    double a[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) a[i][j] = m[i][j];
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            r[i][j] = (a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1]) / det;
        }
    for (int i = 0; i < 3; i++) r[i][3] = -(r[i][0] * m[0][3] + r[i][1] * m[1][3] + r[i][2] * m[2][3]);
    return r;
}
void ExpectSame(const FbxAMatrix& got, const M& want, const std::string& what) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(got.mData[c][r], want[r][c], 1e-9) << what << " (" << r << "," << c << ")";
}
FbxDouble3 D3(double x, double y, double z) { return FbxDouble3(x, y, z); }

class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
    }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
};
}  // namespace

TEST(Transform, LimitsAndRotationOrders) {
    FbxLimits l;
    l.SetMinXActive(true);
    l.SetMin(FbxVector4(5, 0, 0));
    EXPECT_TRUE(l.Apply(FbxVector4(1, -3, 2)) == FbxVector4(5, -3, 2));
    FbxLimits only_active;
    only_active.SetActive(true);
    only_active.SetMin(FbxVector4(5, 5, 5));
    EXPECT_TRUE(only_active.Apply(FbxVector4(1, -3, 2)) == FbxVector4(1, -3, 2));
    FbxLimits crossed;
    crossed.SetMinActive(true, true, true);
    crossed.SetMaxActive(true, true, true);
    crossed.SetMin(FbxVector4(10, 10, 10));
    crossed.SetMax(FbxVector4(1, 2, 3));
    EXPECT_TRUE(crossed.Apply(FbxVector4(0, 50, 5)) == FbxVector4(1, 2, 3));  // the maximum wins

    FbxRotationOrder o;
    o.SetOrder(6);
    EXPECT_EQ(o.GetOrder(), 0);
    o.SetOrder(-1);
    EXPECT_EQ(o.GetOrder(), 0);
    EXPECT_EQ(FbxRotationOrder(6).GetOrder(), 6);
    for (int order = 0; order < 6; order++) {
        FbxRotationOrder ro(order);
        FbxAMatrix m;
        ro.V2M(m, FbxVector4(10, 20, 30));
        ExpectSame(m, Euler(order, 10, 20, 30), "V2M order " + std::to_string(order));
        FbxVector4 back;
        ro.M2V(back, m);
        EXPECT_TRUE(back == FbxVector4(10, 20, 30)) << order;
    }
    FbxAMatrix flip;
    flip.mData[0][0] = -1;
    flip.mData[1][1] = -1;
    FbxVector4 v;
    FbxRotationOrder(6).M2V(v, flip);
    EXPECT_TRUE(v == FbxVector4(180, 180, 180));
    // Spheric XYZ with one angle is the rotation about that axis.
    FbxAMatrix sph;
    FbxRotationOrder(6).V2M(sph, FbxVector4(0, 0, 40));
    ExpectSame(sph, R1(2, 40), "spheric z");

    FbxVector4 out;
    EXPECT_FALSE(o.V2VRefXYZ(out, FbxVector4(0, 0, 0), FbxVector4(360, 0, 0)));
    EXPECT_TRUE(out == FbxVector4(360, 0, 0));
    EXPECT_TRUE(o.V2VRefXYZ(out, FbxVector4(10, 170, 20), FbxVector4(-170, 10, -160)));
    EXPECT_TRUE(out == FbxVector4(-170, 10, -160));
    EXPECT_FALSE(o.V2VRefEuler(out, FbxVector4(), FbxVector4(), nullptr));
}

TEST(Transform, RecordMathematics) {
    FbxTransform t;
    t.GetRotationOrder().SetOrder(5);
    FbxAMatrix r;
    t.RotationToMatrix(r, FbxVector4(10, 20, 30));
    ExpectSame(r, Euler(0, 10, 20, 30), "inactive rotation space is XYZ");
    t.GetRotationLimits().SetActive(true);
    t.SetPreRotation(FbxVector4(0, 0, 90));
    t.SetPostRotation(FbxVector4(45, 0, 0));
    t.RotationToMatrix(r, FbxVector4(10, 20, 30));
    ExpectSame(r, Mul(R1(2, 90), Mul(Euler(5, 10, 20, 30), Inv(R1(0, 45)))), "pre R post^-1");
    FbxVector4 angles;
    t.MatrixToRotation(angles, r);
    EXPECT_TRUE(angles == FbxVector4(10, 20, 30));
    t.SetRotationSpaceForLimitOnly(true);
    t.RotationToMatrix(r, FbxVector4(10, 20, 30));
    ExpectSame(r, Euler(0, 10, 20, 30), "limit-only rotation space");

    FbxTransform p;
    FbxAMatrix rot, sc;
    rot.SetROnlyXYZ(FbxVector4(30, 40, 50));
    sc.SetS(FbxVector4(2, 3, 4));
    FbxVector4 pt;
    p.ComputePivotTranslation(pt, rot, sc);
    EXPECT_TRUE(pt == FbxVector4(0, 0, 0));
    p.SetScalingPivot(FbxVector4(1, 0, 0));
    FbxAMatrix two;
    two.SetS(FbxVector4(2, 2, 2));
    p.ComputePivotTranslation(pt, FbxAMatrix(), two);
    EXPECT_TRUE(pt == FbxVector4(-1, 0, 0));
    FbxAMatrix untouched;
    untouched.SetT(FbxVector4(9, 9, 9));
    p.SetInheritType(3);
    p.ComputeGlobalMatrix(untouched, FbxVector4(1, 2, 3), rot, sc);
    EXPECT_TRUE(untouched.GetT() == FbxVector4(9, 9, 9));
}

// Nodes made after the first of their class share its enumeration lists:
// a change to one node's list stays that node's.
TEST_F(Scene, EachNodeKeepsItsOwnEnumerationLists) {
    FbxNode* first = FbxNode::Create(scene, "first");
    FbxNode* second = FbxNode::Create(scene, "second");
    FbxNode* third = FbxNode::Create(scene, "third");
    for (FbxNode* n : {first, second, third}) {
        ASSERT_EQ(n->RotationOrder.GetEnumCount(), 7);
        EXPECT_STREQ(n->RotationOrder.GetEnumValue(6), "Spheric XYZ");
    }
    EXPECT_EQ(second->RotationOrder.AddEnumValue("Mine"), 7);
    EXPECT_EQ(second->RotationOrder.FindEnumValue("Mine"), 7);
    third->QuaternionInterpolate.ClearEnumList();
    EXPECT_EQ(first->RotationOrder.GetEnumCount(), 7);
    EXPECT_EQ(third->RotationOrder.GetEnumCount(), 7);
    EXPECT_EQ(third->RotationOrder.GetEnumValue(7), nullptr);
    EXPECT_EQ(third->QuaternionInterpolate.GetEnumCount(), 0);
    EXPECT_EQ(second->QuaternionInterpolate.GetEnumCount(), 5);
    // A later node gets the class's lists, not the changed ones.
    FbxNode* fourth = FbxNode::Create(scene, "fourth");
    EXPECT_EQ(fourth->RotationOrder.GetEnumCount(), 7);
    EXPECT_EQ(fourth->RotationOrder.FindEnumValue("Mine"), -1);
    ASSERT_EQ(fourth->QuaternionInterpolate.GetEnumCount(), 5);
    EXPECT_STREQ(fourth->QuaternionInterpolate.GetEnumValue(4), "Squad");
    // The first node's list (the one the others took) changes alone too.
    EXPECT_EQ(first->RotationOrder.AddEnumValue("First"), 7);
    EXPECT_EQ(fourth->RotationOrder.GetEnumCount(), 7);
    EXPECT_EQ(FbxNode::Create(scene, "fifth")->RotationOrder.GetEnumCount(), 7);
}

TEST_F(Scene, LocalTransformsWithPivotsOffsetsAndOrders) {
    struct Case {
        const char* what;
        FbxDouble3 t, r, s, roff, rp, soff, sp, pre, post;
        int order;
        bool rotation_active;
    };
    const FbxDouble3 z(0, 0, 0), one(1, 1, 1);
    const Case cases[] = {
        {"plain", D3(1, 2, 3), D3(10, 20, 30), D3(2, 2, 2), z, z, z, z, z, z, 0, false},
        {"order ignored while inactive", D3(0, 1, 0), D3(45, 10, 80), one, z, z, z, z, z, z, 5, false},
        {"order ZYX", D3(0, 1, 0), D3(45, 10, 80), one, z, z, z, z, z, z, 5, true},
        {"order YXZ with pre and post", D3(3, 0, 0), D3(15, 25, 35), D3(1, 2, 3), z, z, z, z, D3(0, 0, 90), D3(-30, 0, 0), 3, true},
        {"rotation pivot", D3(0, 0, 0), D3(0, 0, 90), one, z, D3(1, 0, 0), z, z, z, z, 0, false},
        {"everything", D3(1, -2, 3), D3(33, -44, 55), D3(1.5, 0.5, 2), D3(0.1, 0.2, 0.3), D3(1, 2, 3), D3(-1, 0, 1),
         D3(0.5, 0.5, -0.5), D3(5, 10, 15), D3(-20, 0, 40), 4, true},
    };
    for (const Case& c : cases) {
        FbxNode* n = FbxNode::Create(scene, c.what);
        n->LclTranslation.Set(c.t);
        n->LclRotation.Set(c.r);
        n->LclScaling.Set(c.s);
        n->RotationOffset.Set(c.roff);
        n->RotationPivot.Set(c.rp);
        n->ScalingOffset.Set(c.soff);
        n->ScalingPivot.Set(c.sp);
        n->PreRotation.Set(c.pre);
        n->PostRotation.Set(c.post);
        n->RotationOrder.Set(c.order);
        n->RotationActive.Set(c.rotation_active);
        // As a reader does once a node's properties are read.
        n->UpdatePivotsAndLimitsFromProperties();
        const M rot = c.rotation_active
                          ? Mul(Euler(0, c.pre[0], c.pre[1], c.pre[2]),
                                Mul(Euler(c.order, c.r[0], c.r[1], c.r[2]), Inv(Euler(0, c.post[0], c.post[1], c.post[2]))))
                          : Euler(0, c.r[0], c.r[1], c.r[2]);
        // T Roff Rp Rpre R Rpost^-1 Rp^-1 Soff Sp S Sp^-1
        M want = T(c.t[0], c.t[1], c.t[2]);
        want = Mul(want, T(c.roff[0], c.roff[1], c.roff[2]));
        want = Mul(want, T(c.rp[0], c.rp[1], c.rp[2]));
        want = Mul(want, rot);
        want = Mul(want, T(-c.rp[0], -c.rp[1], -c.rp[2]));
        want = Mul(want, T(c.soff[0], c.soff[1], c.soff[2]));
        want = Mul(want, T(c.sp[0], c.sp[1], c.sp[2]));
        want = Mul(want, S(c.s[0], c.s[1], c.s[2]));
        want = Mul(want, T(-c.sp[0], -c.sp[1], -c.sp[2]));
        ExpectSame(n->EvaluateLocalTransform(), want, c.what);
    }
}

TEST_F(Scene, GlobalTransformsByInheritType) {
    FbxNode* parent = FbxNode::Create(scene, "parent");
    scene->GetRootNode()->AddChild(parent);
    parent->LclTranslation.Set(D3(5, 0, 0));
    parent->LclRotation.Set(D3(0, 0, 90));
    parent->LclScaling.Set(D3(2, 3, 4));
    FbxNode* child = FbxNode::Create(scene, "child");
    parent->AddChild(child);
    child->LclTranslation.Set(D3(1, 2, 3));
    child->LclRotation.Set(D3(30, 0, 0));
    child->LclScaling.Set(D3(1, 2, 1));
    const M pg = Mul(T(5, 0, 0), Mul(R1(2, 90), S(2, 3, 4)));
    ExpectSame(parent->EvaluateGlobalTransform(), pg, "parent");
    const M rpar = R1(2, 90), spar = S(2, 3, 4), rl = R1(0, 30), sl = S(1, 2, 1);
    const M tl = T(1, 2, 3);
    // The global translation is the parent's image of the child's local one.
    auto with_t = [&](M m) {
        const M p = Mul(pg, tl);
        for (int i = 0; i < 3; i++) m[i][3] = p[i][3];
        return m;
    };
    struct Case {
        FbxTransform::EInheritType type;
        M want;
    } cases[] = {
        {FbxTransform::eInheritRSrs, Mul(pg, Mul(tl, Mul(rl, sl)))},
        {FbxTransform::eInheritRrSs, with_t(Mul(rpar, Mul(rl, Mul(spar, sl))))},
        {FbxTransform::eInheritRrs, with_t(Mul(rpar, Mul(rl, sl)))},
    };
    for (const Case& c : cases) {
        child->SetTransformationInheritType(c.type);
        ExpectSame(child->EvaluateGlobalTransform(), c.want, "inherit type " + std::to_string(c.type));
    }
    // Limits clamp the evaluated channels when active.
    child->TranslationActive.Set(true);
    child->TranslationMaxY.Set(true);
    child->TranslationMax.Set(D3(0, 0.5, 0));
    child->UpdatePivotsAndLimitsFromProperties();
    EXPECT_TRUE(child->EvaluateLocalTranslation() == FbxVector4(1, 0.5, 3));
}

TEST_F(Scene, NodePropertiesInCreationOrder) {
    FbxNode* n = FbxNode::Create(manager, "n");
    std::vector<std::string> names;
    int animatable = 0;
    for (FbxProperty p = n->GetFirstProperty(); p.IsValid(); p = n->GetNextProperty(p)) {
        names.push_back(p.GetName().Buffer());
        if (p.GetFlag(FbxPropertyFlags::eAnimatable)) animatable++;
        EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eStatic)) << names.back();
    }
    ASSERT_EQ(names.size(), 71u);
    EXPECT_EQ(names[0], "QuaternionInterpolate");
    EXPECT_EQ(names[14], "RotationOrder");
    EXPECT_EQ(names[66], "Lcl Translation");
    EXPECT_EQ(names[70], "Visibility Inheritance");
    EXPECT_EQ(animatable, 4);
    EXPECT_EQ(n->ScalingMax.Get(), D3(1, 1, 1));
    EXPECT_EQ(n->DefaultAttributeIndex.Get(), -1);
    EXPECT_STREQ(n->RotationOrder.GetEnumValue(6), "Spheric XYZ");
    EXPECT_TRUE(n->GetVisibility());
    EXPECT_TRUE(n->SetVisibility(false));
    EXPECT_FALSE(n->SetVisibility(false));  // unchanged
    EXPECT_FALSE(n->GetVisibility());
    // The source pivot set and the properties that mirror it meet only
    // through the two update operations.
    n->SetRotationPivot(FbxNode::eSourcePivot, FbxVector4(1, 2, 3));
    EXPECT_EQ(n->RotationPivot.Get(), D3(0, 0, 0));
    n->UpdatePropertiesFromPivotsAndLimits();
    EXPECT_EQ(n->RotationPivot.Get(), D3(1, 2, 3));
    n->ScalingOffset.Set(D3(4, 5, 6));
    EXPECT_TRUE(n->GetScalingOffset(FbxNode::eSourcePivot) == FbxVector4(0, 0, 0));
    n->UpdatePivotsAndLimitsFromProperties();
    EXPECT_TRUE(n->GetScalingOffset(FbxNode::eSourcePivot) == FbxVector4(4, 5, 6));
    n->SetRotationPivot(FbxNode::eDestinationPivot, FbxVector4(9, 9, 9));
    n->UpdatePropertiesFromPivotsAndLimits();
    EXPECT_EQ(n->RotationPivot.Get(), D3(1, 2, 3));
    n->ResetPivotSet(FbxNode::eSourcePivot);
    EXPECT_TRUE(n->GetRotationPivot(FbxNode::eSourcePivot) == FbxVector4(0, 0, 0, 0));
    EXPECT_EQ(n->RotationPivot.Get(), D3(1, 2, 3));
    // A copy carries the values and the pivots.
    FbxNode* c = FbxNode::Create(manager, "c");
    n->LclTranslation.Set(D3(7, 8, 9));
    c->Copy(*n);
    EXPECT_EQ(c->LclTranslation.Get(), D3(7, 8, 9));
    EXPECT_STREQ(c->GetName(), "n");
}

TEST_F(Scene, HierarchyAndAttributes) {
    FbxNode* root = scene->GetRootNode();
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    FbxNode* a1 = FbxNode::Create(scene, "a1");
    FbxNode* target = FbxNode::Create(scene, "target");
    EXPECT_FALSE(root->AddChild(nullptr));
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(a1);
    a1->AddChild(target);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChildCount(true), 4);
    EXPECT_EQ(root->FindChild("target"), target);
    EXPECT_EQ(root->FindChild("target", false), nullptr);
    EXPECT_EQ(target->GetParent(), a1);
    b->AddChild(target);  // moves it
    EXPECT_EQ(target->GetParent(), b);
    EXPECT_EQ(a1->GetChildCount(), 0);
    EXPECT_EQ(root->GetParent(), nullptr);
    target->SetName("renamed");
    EXPECT_EQ(root->FindChild("target", true, true), target);  // initial name
    EXPECT_EQ(scene->FindNodeByName("renamed"), target);

    FbxStatus st;
    FbxNull* null = FbxNull::Create(scene, "null");
    FbxSkeleton* bone = FbxSkeleton::Create(scene, "bone");
    FbxMarker* marker = FbxMarker::Create(scene, "marker");
    EXPECT_EQ(a->GetNodeAttributeIndex(nullptr, &st), -1);
    EXPECT_EQ(st.GetCode(), FbxStatus::eInvalidParameter);
    EXPECT_EQ(a->GetNodeAttributeIndex(null, &st), -1);
    EXPECT_STREQ(st.GetErrorString(), "Cannot find node attribute");
    ASSERT_TRUE(a->AddNodeAttribute(null));
    EXPECT_FALSE(a->AddNodeAttribute(null));
    EXPECT_EQ(a->GetDefaultNodeAttributeIndex(), 0);
    ASSERT_TRUE(a->AddNodeAttribute(bone));
    EXPECT_EQ(a->GetNull(), null);
    EXPECT_EQ(a->GetSkeleton(), nullptr);
    EXPECT_FALSE(a->SetDefaultNodeAttributeIndex(2, &st));
    EXPECT_EQ(st.GetCode(), FbxStatus::eIndexOutOfRange);
    ASSERT_TRUE(a->SetDefaultNodeAttributeIndex(1));
    EXPECT_EQ(a->GetSkeleton(), bone);
    EXPECT_EQ(bone->GetNode(), a);
    EXPECT_EQ(a->RemoveNodeAttributeByIndex(0), null);
    EXPECT_EQ(a->GetDefaultNodeAttributeIndex(), 0);
    EXPECT_EQ(a->GetNodeAttribute(), bone);
    EXPECT_EQ(a->RemoveNodeAttributeByIndex(0), bone);
    EXPECT_EQ(a->GetDefaultNodeAttributeIndex(), 0);  // -1 is refused
    // SetNodeAttribute keeps the previous default and destroys the others.
    a->AddNodeAttribute(null);
    a->AddNodeAttribute(bone);
    EXPECT_EQ(a->SetNodeAttribute(marker), null);
    EXPECT_EQ(a->GetNodeAttributeCount(), 1);
    EXPECT_EQ(a->GetMarker(), marker);
    EXPECT_EQ(FbxSkeleton::ClassId.GetInstanceCount(), 0);  // the bone is gone
    EXPECT_EQ(FbxNull::ClassId.GetInstanceCount(), 1);
    EXPECT_STREQ(marker->GetTypeName(), "Marker");
    bone = nullptr;
    // Destroying a node disconnects it from everything.
    a->Destroy();
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(marker->GetNodeCount(), 0);
}

TEST_F(Scene, GlobalSettingsAndDocument) {
    FbxGlobalSettings& g = scene->GetGlobalSettings();
    const FbxAxisSystem zup(FbxAxisSystem::eZAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
    g.SetAxisSystem(zup);
    EXPECT_TRUE(g.GetAxisSystem() == zup);
    g.SetSystemUnit(FbxSystemUnit::m);
    EXPECT_EQ(g.GetSystemUnit().GetScaleFactor(), 100.0);
    g.SetTimeMode(FbxTime::eFrames24);
    EXPECT_EQ(g.GetTimeMode(), FbxTime::eFrames24);
    FbxTimeSpan span(FbxTime(0), FbxTime(FbxTime::kTicksPerSecond * 2));
    g.SetTimelineDefaultTimeSpan(span);
    FbxTimeSpan back;
    g.GetTimelineDefaultTimeSpan(back);
    EXPECT_TRUE(back == span);
    EXPECT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(manager->GetDocumentCount(), 1);
    EXPECT_EQ(manager->GetDocument(0), scene);
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "x"));
    scene->Clear();
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(scene->GetNodeCount(), 1);  // the root node
}

// The evaluator is one of a new scene's objects before anything evaluates;
// a scene cleared after its evaluator was destroyed makes a new one.
TEST_F(Scene, ANewSceneHoldsItsEvaluator) {
    ASSERT_TRUE(scene->HasAnimationEvaluator());
    FbxAnimEvaluator* evaluator = scene->GetSrcObject<FbxAnimEvalClassic>(0);
    ASSERT_NE(evaluator, nullptr);
    EXPECT_STREQ(evaluator->GetName(), "ZozIriZaduzAzozizizo");
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimEvaluator>(), 1);
    EXPECT_EQ(scene->GetAnimationEvaluator(), evaluator);
    evaluator->Destroy();
    EXPECT_FALSE(scene->HasAnimationEvaluator());
    scene->Clear();
    ASSERT_TRUE(scene->HasAnimationEvaluator());
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimEvaluator>(), 1);
    EXPECT_STREQ(scene->GetSrcObject<FbxAnimEvaluator>(0)->GetName(), "ZozIriZaduzAzozizizo");
}

TEST_F(Scene, LightDefaults) {
    FbxLight* light = FbxLight::Create(scene, "light");
    FbxNode* n = FbxNode::Create(scene, "lamp");
    n->SetNodeAttribute(light);
    EXPECT_EQ(n->GetLight(), light);
    EXPECT_EQ(n->GetNull(), nullptr);
    EXPECT_EQ(light->GetAttributeType(), FbxNodeAttribute::eLight);
    EXPECT_EQ(light->LightType.Get(), FbxLight::ePoint);
    EXPECT_STREQ(light->LightType.GetEnumValue(2), "Spot Light");
    EXPECT_EQ(light->Color.Get(), FbxDouble3(1, 1, 1));
    EXPECT_EQ(light->Intensity.Get(), 100.0);
    EXPECT_EQ(light->OuterAngle.Get(), 45.0);
    EXPECT_EQ(light->Fog.Get(), 50.0);
    EXPECT_STREQ(light->FileName.Get().Buffer(), "");
    EXPECT_FALSE(light->CastShadows.Get());
    EXPECT_EQ(light->LeftBarnDoor.Get(), 20.0f);
    EXPECT_EQ(light->BottomBarnDoor.GetMinLimit(), -90);
    EXPECT_EQ(light->BottomBarnDoor.GetMaxLimit(), 90);
    int colors = 0;
    for (FbxProperty p = light->GetFirstProperty(); p.IsValid(); p = light->GetNextProperty(p))
        if (p.GetName() == "Color") {
            colors++;
            EXPECT_TRUE(p.GetFlag(FbxPropertyFlags::eAnimatable));
        }
    EXPECT_EQ(colors, 1);
    EXPECT_EQ(light->GetTypeFlags().GetStringAt(0), FbxString("Light"));
    EXPECT_STREQ(light->GetTypeName(), "Light");
}

TEST_F(Scene, CameraDefaultsAndSetters) {
    FbxCamera* cam = FbxCamera::Create(scene, "cam");
    int count = 0;
    for (FbxProperty p = cam->GetFirstProperty(); p.IsValid(); p = cam->GetNextProperty(p)) count++;
    EXPECT_EQ(count, 106);  // "Color" and the camera's 105
    EXPECT_EQ(cam->Get("FieldOfView").Get<double>(), 25.114999771118164);
    EXPECT_EQ(cam->Get("FieldOfViewX").Get<double>(), 40.0);
    EXPECT_NEAR(cam->Get("FocalLength").Get<double>(), 34.89327621672628, 1e-12);
    EXPECT_DOUBLE_EQ(cam->Get("FilmAspectRatio").Get<double>(), 1.3333333333333333);
    EXPECT_EQ(cam->GetApertureMode(), FbxCamera::eVertical);
    EXPECT_EQ(cam->GetNearPlane(), 10.0);
    EXPECT_EQ(cam->GetFarPlane(), 4000.0);
    EXPECT_EQ(cam->Get("FieldOfView").GetMinLimit(), 1.0);
    EXPECT_STREQ(cam->Get("CameraFormat").GetEnumValue(5), "HD");
    EXPECT_EQ(cam->ComputeFieldOfView(0), 0.0);
    EXPECT_EQ(cam->ComputeFocalLength(0), 0.0);
    // Focal length and field of view are inverse conversions.
    EXPECT_NEAR(cam->ComputeFieldOfView(cam->ComputeFocalLength(33)), 33.0, 1e-9);
    cam->SetApertureMode(FbxCamera::eHorizontal);
    const double narrow = cam->ComputeFieldOfView(50);
    cam->SetSqueezeRatio(2);
    EXPECT_GT(cam->ComputeFieldOfView(50), narrow);
    cam->SetApertureFormat(7);
    EXPECT_EQ(cam->GetApertureWidth(), 0.864);
    EXPECT_EQ(cam->GetApertureHeight(), 0.732);
    EXPECT_EQ(cam->GetSqueezeRatio(), 2.0);
    EXPECT_DOUBLE_EQ(cam->Get("FilmAspectRatio").Get<double>(), 1.180327868852459);
    cam->SetApertureFormat(-1);
    EXPECT_EQ(cam->GetApertureFormat(), 0);
    EXPECT_EQ(cam->GetApertureWidth(), 0.864);
    cam->SetApertureFormat(3);
    cam->SetApertureWidth(0.864);  // unchanged: the format stays
    EXPECT_EQ(cam->GetApertureFormat(), 3);
    cam->SetApertureWidth(0);
    EXPECT_EQ(cam->GetApertureWidth(), 0.0001);
    EXPECT_EQ(cam->GetApertureFormat(), 0);
    cam->SetNearPlane(5000);
    EXPECT_EQ(cam->GetNearPlane(), 5000.0);
    EXPECT_EQ(cam->GetFarPlane(), 5000.0);
    cam->SetFarPlane(5);
    EXPECT_EQ(cam->GetFarPlane(), 5.0);
    EXPECT_EQ(cam->GetNearPlane(), 5.0);
    cam->SetNearPlane(0);
    EXPECT_EQ(cam->GetNearPlane(), 0.001);
    cam->SetFarPlane(1e9);
    EXPECT_EQ(cam->GetFarPlane(), 600000.0);
    cam->SetFormat(1);
    EXPECT_EQ(cam->Get("AspectWidth").Get<double>(), 720.0);
    EXPECT_EQ(cam->Get("AspectHeight").Get<double>(), 486.0);
    EXPECT_NEAR(cam->GetPixelRatio(), 0.8999999999775, 1e-13);
    EXPECT_EQ(cam->GetFormat(), 1);
    EXPECT_EQ(cam->GetAspectRatioMode(), FbxCamera::eFixedResolution);
    cam->SetAspect(FbxCamera::eFixedRatio, 2, 1);
    cam->SetFormat(5);
    EXPECT_EQ(cam->Get("AspectHeight").Get<double>(), 1.0);
    EXPECT_NEAR(cam->Get("AspectWidth").Get<double>(), 1920.0 / 1080.0 * 0.99999999995625, 1e-12);
    EXPECT_EQ(cam->GetAspectRatioMode(), FbxCamera::eFixedRatio);
    cam->SetPixelRatio(100);
    EXPECT_EQ(cam->GetPixelRatio(), 20.0);
    EXPECT_EQ(cam->GetFormat(), 0);
    cam->SetAspect(7, 3, 4);
    EXPECT_EQ(cam->GetAspectRatioMode(), 7);
    // A copy takes the background names, not the foreground ones.
    cam->SetBackgroundMediaName("plate");
    cam->SetForegroundMediaName("front");
    FbxCamera* other = FbxCamera::Create(scene, "other");
    other->Copy(*cam);
    EXPECT_STREQ(other->GetBackgroundMediaName(), "plate");
    EXPECT_EQ(other->GetForegroundMediaName(), nullptr);
    EXPECT_EQ(other->GetFarPlane(), 600000.0);
    FbxNode* n = FbxNode::Create(scene, "eye");
    n->SetNodeAttribute(cam);
    EXPECT_EQ(n->GetCamera(), cam);
    EXPECT_EQ(cam->GetAttributeType(), FbxNodeAttribute::eCamera);
}

// The scene's geometries, of every geometry class, in connection order.
TEST_F(Scene, GeometriesAreCountedAndFetched) {
    EXPECT_EQ(scene->GetGeometryCount(), 0);
    EXPECT_EQ(scene->GetGeometry(0), nullptr);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNull* null = FbxNull::Create(scene, "null");
    FbxNurbsCurve* curve = FbxNurbsCurve::Create(scene, "curve");
    (void)null;
    EXPECT_EQ(scene->GetGeometryCount(), 2);
    EXPECT_EQ(scene->GetGeometry(0), mesh);
    EXPECT_EQ(scene->GetGeometry(1), curve);
    EXPECT_EQ(scene->GetGeometry(2), nullptr);
    EXPECT_EQ(scene->GetGeometry(-1), nullptr);
}

// A pivot set goes back to the reference state only through ResetPivots.
TEST_F(Scene, PivotStateIgnoresTheReferenceState) {
    FbxNode* node = FbxNode::Create(scene, "n");
    FbxNode::EPivotState state;
    node->GetPivotState(FbxNode::eSourcePivot, state);
    EXPECT_EQ(state, FbxNode::ePivotReference);
    node->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotActive);
    node->SetPivotState(FbxNode::eSourcePivot, FbxNode::ePivotReference);
    node->GetPivotState(FbxNode::eSourcePivot, state);
    EXPECT_EQ(state, FbxNode::ePivotActive);
    node->GetPivotState(FbxNode::eDestinationPivot, state);
    EXPECT_EQ(state, FbxNode::ePivotReference);
    node->ResetPivots();
    node->GetPivotState(FbxNode::eSourcePivot, state);
    EXPECT_EQ(state, FbxNode::ePivotReference);
}

// The keys of a node, its attribute and its children in one layer of a
// stack: the scene's first stack when none is given.
TEST_F(Scene, AnimationIntervalSpansTheKeysOfTheLayer) {
    FbxNode* parent = FbxNode::Create(scene, "parent");
    FbxNode* child = FbxNode::Create(scene, "child");
    scene->GetRootNode()->AddChild(parent);
    parent->AddChild(child);
    FbxCamera* camera = FbxCamera::Create(scene, "lens");
    parent->SetNodeAttribute(camera);
    auto seconds = [](double s) {
        FbxTime t;
        t.SetSecondDouble(s);
        return t;
    };
    auto key = [&](FbxProperty& p, FbxAnimLayer* layer, double a, double b) {
        FbxAnimCurveNode* cn = p.GetCurveNode(layer, true);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0U);
        c->KeySet(c->KeyAdd(seconds(a)), seconds(a), 0.0f);
        c->KeySet(c->KeyAdd(seconds(b)), seconds(b), 1.0f);
    };
    FbxTimeSpan span;
    EXPECT_FALSE(parent->GetAnimationInterval(span));
    EXPECT_EQ(span.GetStart(), FBXSDK_TIME_INFINITE);
    EXPECT_EQ(span.GetStop(), FBXSDK_TIME_MINUS_INFINITE);

    FbxAnimStack* first = FbxAnimStack::Create(scene, "first");
    FbxAnimLayer* base = FbxAnimLayer::Create(first, "base");
    FbxAnimLayer* over = FbxAnimLayer::Create(first, "over");
    FbxAnimStack* second = FbxAnimStack::Create(scene, "second");
    FbxAnimLayer* other = FbxAnimLayer::Create(second, "other");
    key(parent->LclTranslation, base, 1, 2);
    FbxProperty fov = camera->FindProperty("FieldOfView");
    key(fov, base, 0.5, 1.5);
    key(child->LclRotation, base, 3, 4);
    key(child->LclScaling, over, -1, 0);
    key(parent->LclTranslation, other, 10, 20);
    struct Case {
        FbxNode* node;
        FbxAnimStack* stack;
        int layer;
        bool keyed;
        double from, to;
    } cases[] = {
        {parent, nullptr, 0, true, 0.5, 4},  // the first stack's first layer, the child's keys too
        {child, nullptr, 0, true, 3, 4},    {child, first, 1, true, -1, 0},  {parent, second, 0, true, 10, 20},
        {child, second, 0, false, 0, 0},    {parent, first, 2, false, 0, 0},  // no such layer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node->GetName()) + " layer " + std::to_string(c.layer));
        EXPECT_EQ(c.node->GetAnimationInterval(span, c.stack, c.layer), c.keyed);
        if (!c.keyed) continue;
        EXPECT_DOUBLE_EQ(span.GetStart().GetSecondDouble(), c.from);
        EXPECT_DOUBLE_EQ(span.GetStop().GetSecondDouble(), c.to);
    }
    // A curve of one key spans no time.
    FbxAnimStack* single = FbxAnimStack::Create(scene, "single");
    FbxAnimLayer* once = FbxAnimLayer::Create(single, "once");
    FbxAnimCurveNode* lone = parent->LclRotation.GetCurveNode(once, true);
    FbxAnimCurve* one_key = lone->CreateCurve(lone->GetName(), 0U);
    one_key->KeySet(one_key->KeyAdd(seconds(7)), seconds(7), 1.0f);
    EXPECT_FALSE(parent->GetAnimationInterval(span, single, 0));
    // A node outside any scene has no stack to look in.
    FbxNode* loose = FbxNode::Create(manager, "loose");
    EXPECT_FALSE(loose->GetAnimationInterval(span));
}

// A node answers with what it shows: its default attribute's type name and
// flags, or "Null" without one.
TEST_F(Scene, NodeTypeNameAndFlagsAreThoseOfItsDefaultAttribute) {
    FbxNode* bare = FbxNode::Create(manager, "bare");
    EXPECT_STREQ(bare->GetTypeName(), "Null");
    ASSERT_EQ(bare->GetTypeFlags().GetCount(), 1);
    EXPECT_STREQ(bare->GetTypeFlags().GetStringAt(0).Buffer(), "Null");

    struct Case {
        FbxNodeAttribute* attribute;
        const char* name;
    };
    FbxSkeleton* limb = FbxSkeleton::Create(manager, "");
    limb->SetSkeletonType(FbxSkeleton::eLimbNode);
    const Case cases[] = {{FbxMesh::Create(manager, ""), "Mesh"},
                          {limb, "LimbNode"},
                          {FbxCamera::Create(manager, ""), "Camera"},
                          {FbxNull::Create(manager, ""), "Null"}};
    for (const Case& c : cases) {
        FbxNode* node = FbxNode::Create(manager, "");
        node->SetNodeAttribute(c.attribute);
        EXPECT_STREQ(node->GetTypeName(), c.name);
        const FbxStringList want = c.attribute->GetTypeFlags(), got = node->GetTypeFlags();
        ASSERT_EQ(got.GetCount(), want.GetCount()) << c.name;
        for (int i = 0; i < want.GetCount(); i++)
            EXPECT_STREQ(got.GetStringAt(i).Buffer(), want.GetStringAt(i).Buffer()) << c.name;
    }
}
