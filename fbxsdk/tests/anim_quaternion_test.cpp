// Rotations interpolated as quaternions: the node's quaternion
// interpolation drives its rotation curves in the evaluator, also for a
// scene read back from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;

// A node turning about Z through 0, 90 and 120 degrees at 0, 1 and 2 s,
// linear keys on all three channels.
FbxNode* TurningNode(FbxScene* scene) {
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    scene->SetCurrentAnimationStack(stack);
    FbxNode* node = FbxNode::Create(scene, "turn");
    scene->GetRootNode()->AddChild(node);
    FbxAnimCurveNode* r = node->LclRotation.GetCurveNode(layer, true);
    const double z[] = {0, 90, 120};
    for (unsigned ch = 0; ch < 3; ch++) {
        FbxAnimCurve* c = r->GetCurve(ch);
        if (!c) c = r->CreateCurve(r->GetName(), ch);
        for (int k = 0; k < 3; k++)
            c->KeySet(c->KeyAdd(Sec(k)), Sec(k), ch == 2 ? (float)z[k] : 0.0f, FbxAnimCurveDef::eInterpolationLinear);
    }
    return node;
}

// The angle about Z of a rotation that turns about Z only.
double ZAngle(const FbxVector4& euler) {
    EXPECT_NEAR(euler[0], 0, 1e-6);
    EXPECT_NEAR(euler[1], 0, 1e-6);
    return euler[2];
}

// The quaternion spline about one axis through angles p, o, n, q (key o
// to key n), at the fraction u of the segment.
double SplineAngle(double p, double o, double n, double q, double u) {
    const double c1 = o + (n - p) / 6, c2 = n + (o - q) / 6, v = 1 - u;
    return v * v * v * o + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * n;
}

struct Case {
    const char* what;
    int mode;
    double t;
    double z;
};

// Values worked out about one axis, where a unit quaternion is its half
// angle: slerp is linear in the angle, the quaternion spline a cubic Bezier
// in it (the keys beyond the ends taken at the curves' extrapolated
// values), and the tangent-dependent mode with linear keys a plain blend of
// the quaternions.
const Case kCases[] = {
    {"off: each channel on its own", 0, 0.5, 45},
    {"slerp", 2, 0.25, 22.5},
    {"slerp, second segment", 2, 1.5, 105},
    {"spline", 3, 0.5, SplineAngle(0, 0, 90, 120, 0.5)},
    {"spline, second segment", 3, 1.5, SplineAngle(0, 90, 120, 120, 0.5)},
    {"spline near the end", 3, 1.9, SplineAngle(0, 90, 120, 120, 0.9)},
    {"stepped spline without steps", 4, 0.5, SplineAngle(0, 0, 90, 120, 0.5)},
    {"tangent-dependent, linear keys", 1, 0.25,
     2 * std::atan2(0.25 * std::sin(45 * kDeg), 0.75 + 0.25 * std::cos(45 * kDeg)) / kDeg},
    {"on a key", 3, 1.0, 90},
};

TEST(QuaternionRotation, TheNodesModeDrivesItsRotationCurves) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* node = TurningNode(scene);
        node->QuaternionInterpolate.Set(c.mode);
        const FbxVector4 r = scene->GetAnimationEvaluator()->GetNodeLocalRotation(node, Sec(c.t));
        EXPECT_NEAR(ZAngle(r), c.z, 1e-3);
    }
}

// The mode is a node property: written and read back with the scene, the
// rotation still interpolates by it.
TEST(QuaternionRotation, TheModeComesBackFromAFile) {
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ascii");
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        // Given through the pivot set, which the write copies into the
        // properties.
        TurningNode(scene)->SetQuaternionInterpolation(FbxNode::eSourcePivot, 3);
        const std::string path = testing::TempDir() + (binary ? "/quaternion_b.fbx" : "/quaternion_a.fbx");
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx7", 7, binary}, path), "");
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* node = back->FindNodeByName("turn");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->QuaternionInterpolate.Get(), 3);
        back->SetCurrentAnimationStack(back->GetSrcObject<FbxAnimStack>(0));
        const FbxVector4 r = back->GetAnimationEvaluator()->GetNodeLocalRotation(node, Sec(0.5));
        EXPECT_NEAR(ZAngle(r), SplineAngle(0, 0, 90, 120, 0.5), 1e-3);
    }
}

// A curve node read back is of the kind of the one property it animates:
// a number named like a rotation stays a number, the rotation a rotation
// that the node's mode interpolates.
TEST(QuaternionRotation, ReadCurveNodesTakeTheirPropertysKind) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* turn = TurningNode(scene);
    turn->QuaternionInterpolate.Set(2);
    FbxProperty r = FbxProperty::Create(turn, FbxDoubleDT(), "R");
    r.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimCurveNode* number = r.GetCurveNode(layer, true);
    ASSERT_NE(number, nullptr);
    FbxAnimCurve* c = number->CreateCurve(number->GetName(), 0U);
    c->KeySet(c->KeyAdd(Sec(0)), Sec(0), 1.0f, FbxAnimCurveDef::eInterpolationLinear);
    c->KeySet(c->KeyAdd(Sec(2)), Sec(2), 3.0f, FbxAnimCurveDef::eInterpolationLinear);
    const std::string path = testing::TempDir() + "/quaternion_kinds.fbx";
    ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, {"fbx7", 7, true}, path), "");
    std::string error;
    FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* node = back->FindNodeByName("turn");
    ASSERT_NE(node, nullptr);
    FbxAnimLayer* read_layer = back->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimCurveNode* rotation = node->LclRotation.GetCurveNode(read_layer);
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->GetTransformKind(), 2);
    FbxProperty read_r = node->FindProperty("R");
    ASSERT_TRUE(read_r.IsValid());
    FbxAnimCurveNode* read_number = read_r.GetCurveNode(read_layer);
    ASSERT_NE(read_number, nullptr);
    EXPECT_EQ(read_number->GetTransformKind(), 0);
    double value = 0;
    ASSERT_TRUE(read_number->Evaluate(&value, 1, Sec(1)));
    EXPECT_NEAR(value, 2.0, 1e-6);
    back->SetCurrentAnimationStack(back->GetSrcObject<FbxAnimStack>(0));
    EXPECT_NEAR(ZAngle(back->GetAnimationEvaluator()->GetNodeLocalRotation(node, Sec(0.25))), 22.5, 1e-3);
}

// Loading the node from its properties hands the mode to the rotation curves
// of each stack's first layer, not to those of the layers above it.
TEST(QuaternionRotation, LoadingTheNodeGivesTheModeToEachStacksFirstLayer) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    FbxNode* node = TurningNode(scene);
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimLayer* over = FbxAnimLayer::Create(scene, "Over");
    stack->Add(over);
    FbxAnimStack* other = FbxAnimStack::Create(scene, "Take 002");
    FbxAnimLayer* other_base = FbxAnimLayer::Create(scene, "Base 2");
    other->Add(other_base);
    FbxAnimCurveNode* base_r = node->LclRotation.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(0));
    FbxAnimCurveNode* over_r = node->LclRotation.GetCurveNode(over, true);
    FbxAnimCurveNode* other_r = node->LclRotation.GetCurveNode(other_base, true);
    ASSERT_TRUE(base_r && over_r && other_r);
    node->QuaternionInterpolate.Set(3);
    node->UpdatePivotsAndLimitsFromProperties();
    EXPECT_EQ(base_r->GetQuaternionInterpolation(), 3);
    EXPECT_EQ(other_r->GetQuaternionInterpolation(), 3);
    EXPECT_EQ(over_r->GetQuaternionInterpolation(), 0);
}

}  // namespace
