// The node limits editor (limits by kind, defaults, rotation type and axis,
// end sites, automatic limits) and the unit-conversion node collector.
#include <gtest/gtest.h>

#include <cmath>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/scene_roundtrip_test_helpers.h"

using namespace fbxsdk;

namespace {
struct Scene : scene_test::Scene {
    FbxNode* Add(FbxNode* parent, const char* name, FbxNodeAttribute* attribute = nullptr) {
        FbxNode* n = FbxNode::Create(scene, name);
        (parent ? parent : scene->GetRootNode())->AddChild(n);
        if (attribute) n->SetNodeAttribute(attribute);
        return n;
    }
    FbxSkeleton* Bone(FbxSkeleton::EType type) {
        FbxSkeleton* s = FbxSkeleton::Create(scene, "");
        s->SetSkeletonType(type);
        return s;
    }
};
}  // namespace

TEST(NodeLimitsEditor, LimitsByKind) {
    Scene s;
    FbxNode* n = s.Add(nullptr, "n");
    FbxNodeLimitsEditor e(n);
    EXPECT_EQ(e.GetAxisLength(), 1.0);
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        EXPECT_TRUE(e.GetAuto(kind));
        e.SetAuto(kind, false);
        EXPECT_FALSE(e.GetAuto(kind));
        EXPECT_FALSE(e.GetEnable(kind));
        e.SetEnable(kind, true);
        EXPECT_TRUE(e.GetEnable(kind));
        e.SetMin(kind, FbxVector4(-1, -2, -3));
        e.SetMax(kind, FbxVector4(4, 5, 6));
        EXPECT_TRUE(e.GetMin(kind) == FbxVector4(-1, -2, -3));
        EXPECT_TRUE(e.GetMax(kind) == FbxVector4(4, 5, 6));
    }
    // The node itself holds what the editor set, properties included.
    EXPECT_TRUE(n->RotationActive.Get());
    EXPECT_TRUE(n->RotationMinX.Get());
    EXPECT_EQ(n->ScalingMax.Get(), FbxDouble3(4, 5, 6));
    n->UpdatePivotsAndLimitsFromProperties();
    EXPECT_TRUE(e.GetMax(2) == FbxVector4(4, 5, 6));
    EXPECT_TRUE(n->GetUseRotationSpaceForLimitOnly(FbxNode::eSourcePivot));

    e.SetDefault(0, FbxVector4(7, 8, 9));
    EXPECT_TRUE(e.GetMin(0) == FbxVector4(7, 8, 9));
    EXPECT_TRUE(e.GetMax(0) == FbxVector4(7, 8, 9));
    e.SetDefault(1, FbxVector4(0, 90, 0));
    EXPECT_TRUE(n->GetPreRotation(FbxNode::eSourcePivot) == FbxVector4(0, 90, 0));
    EXPECT_TRUE(e.GetMin(1) == FbxVector4(-1, -2, -3));
    e.SetEnable(1, false);
    EXPECT_FALSE(e.GetEnable(1));
    e.SetAuto(1, true);
    EXPECT_TRUE(e.GetAuto(1));
    EXPECT_TRUE(n->GetUseRotationSpaceForLimitOnly(FbxNode::eSourcePivot));

    e.SetRotationType(0);
    EXPECT_EQ(e.GetRotationType(), 0);
    EXPECT_EQ(e.GetRotationClampType(), 1);
    e.SetRotationType(1);
    EXPECT_EQ(e.GetRotationType(), 1);
    EXPECT_EQ(e.GetRotationClampType(), 0);
    e.SetRotationAxis(FbxVector4(0, 0, 45));
    EXPECT_TRUE(n->GetPostRotation(FbxNode::eSourcePivot) == FbxVector4(0, 0, 45));

    // Another kind changes nothing and answers the neutral value.
    e.SetMin(3, FbxVector4(1, 1, 1));
    e.SetAuto(3, false);
    EXPECT_TRUE(e.GetAuto(3));
    EXPECT_FALSE(e.GetEnable(3));
    EXPECT_TRUE(e.GetMin(3) == FbxVector4(0, 0, 0, 0));
    EXPECT_TRUE(e.GetDefault(3) == FbxVector4(0, 0, 0, 0));
}

TEST(NodeLimitsEditor, EndSites) {
    Scene s;
    FbxNode* limb = s.Add(nullptr, "limb", s.Bone(FbxSkeleton::eLimbNode));
    FbxNode* child = s.Add(limb, "child", s.Bone(FbxSkeleton::eLimbNode));
    child->LclTranslation.Set(FbxDouble3(10, 0, 0));
    FbxNode* far_plain = s.Add(limb, "plain");
    far_plain->LclTranslation.Set(FbxDouble3(0, 50, 0));
    EXPECT_TRUE(FbxNodeLimitsEditor::GetEndSite(limb) == FbxVector4(10, 0, 0));
    // A leaf bone without geometry ends where it starts.
    FbxVector4 leaf = FbxNodeLimitsEditor::GetEndSite(child);
    EXPECT_TRUE(leaf == FbxVector4(0, 0, 0));
    // Without bone children the longest child counts; then the geometry.
    FbxNode* group = s.Add(nullptr, "group");
    FbxNode* a = s.Add(group, "a", FbxMarker::Create(s.scene, ""));
    a->LclTranslation.Set(FbxDouble3(0, 0, 3));
    FbxNode* b = s.Add(group, "b", FbxMarker::Create(s.scene, ""));
    b->LclTranslation.Set(FbxDouble3(0, -4, 0));
    EXPECT_TRUE(FbxNodeLimitsEditor::GetEndSite(group) == FbxVector4(0, -4, 0));
    FbxMesh* mesh = FbxMesh::Create(s.scene, "m");
    mesh->InitControlPoints(2);
    mesh->SetControlPointAt(FbxVector4(1, 1, 0), 0);
    mesh->SetControlPointAt(FbxVector4(0, 0, 6), 1);
    FbxNode* shaped = s.Add(nullptr, "shaped", mesh);
    EXPECT_TRUE(FbxNodeLimitsEditor::GetEndSite(shaped) == FbxVector4(0, 0, 6));
    EXPECT_TRUE(FbxNodeLimitsEditor::GetEndSite(nullptr) == FbxVector4(0, 0, 0));
}

TEST(NodeLimitsEditor, AutomaticLimitsFollowTheBone) {
    Scene s;
    FbxNode* hip = s.Add(nullptr, "hip", s.Bone(FbxSkeleton::eRoot));
    FbxNode* knee = s.Add(hip, "knee", s.Bone(FbxSkeleton::eLimbNode));
    FbxNode* ankle = s.Add(knee, "ankle", s.Bone(FbxSkeleton::eLimbNode));
    knee->LclTranslation.Set(FbxDouble3(0, -40, 0));
    knee->LclScaling.Set(FbxDouble3(1, 2, 1));
    ankle->LclTranslation.Set(FbxDouble3(0, 0, 20));
    FbxNodeLimitsEditor root_editor(s.scene->GetRootNode());
    root_editor.UpdateAutomatic(s.scene->GetRootNode());
    EXPECT_EQ(root_editor.GetAxisLength(), 1.0);

    FbxNodeLimitsEditor e(knee);
    e.UpdateAutomatic(knee);
    EXPECT_TRUE(e.GetMin(0) == FbxVector4(0, -40, 0));
    EXPECT_TRUE(e.GetMax(2) == FbxVector4(1, 2, 1));
    // The bone runs to the ankle: its axis length, and a frame whose first
    // axis points there, given as the pre-rotation relative to the hip.
    EXPECT_NEAR(e.GetAxisLength(), 20.0, 1e-9);
    EXPECT_EQ(e.GetRotationType(), 1);
    FbxAMatrix frame;
    frame.SetR(e.GetDefault(1));
    const FbxAMatrix hip_global = hip->EvaluateGlobalTransform();
    const FbxVector4 along = (hip_global * frame).MultR(FbxVector4(1, 0, 0, 0));
    EXPECT_NEAR(along[0], 0, 1e-6);
    EXPECT_NEAR(along[1], 0, 1e-6);
    EXPECT_NEAR(along[2], 1, 1e-6);
}

TEST(UnitConversionCollector, ModesAndExclusions) {
    Scene s;
    FbxNode* a = s.Add(nullptr, "a");
    FbxNode* a1 = s.Add(a, "a1");
    FbxNode* a2 = s.Add(a, "a2");
    a2->SetTransformationInheritType(FbxTransform::eInheritRrs);
    FbxNode* a21 = s.Add(a2, "a21");
    a21->SetTransformationInheritType(FbxTransform::eInheritRrs);
    FbxNode* cam = s.Add(nullptr, "cam", FbxCamera::Create(s.scene, ""));
    s.Add(cam, "under cam");
    FbxAnimStack* stack = FbxAnimStack::Create(s.scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(s.scene, "Base Layer");
    stack->Add(layer);
    a->LclTranslation.GetCurveNode(layer, true);
    a1->LclRotation.GetCurveNode(layer, true);

    auto names = [](const FbxUnitConversionCollector& c) {
        std::string all;
        for (FbxNode* n : c.mNodes) all += std::string(n->GetName()) + ",";
        return all;
    };
    FbxArray<int> none, cameras;
    cameras.Add(FbxNodeAttribute::eCamera);
    struct Case {
        int mode;
        const FbxArray<int>* excluded;
        const char* nodes;
        int translations, rotations;
    };
    const Case cases[] = {
        {0, &none, "a,cam,", 1, 0},
        {1, &none, "a,a1,a2,a21,cam,under cam,", 1, 1},
        {1, &cameras, "a,a1,a2,a21,", 1, 1},
        {2, &none, "a2,a21,", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FbxUnitConversionCollector collector;
        collector.Collect(s.scene->GetRootNode(), c.mode, *c.excluded);
        EXPECT_EQ(collector.mRoot, s.scene->GetRootNode());
        EXPECT_EQ(names(collector), c.nodes);
        EXPECT_EQ(collector.mTranslationNodes.GetCount(), c.translations);
        EXPECT_EQ(collector.mRotationNodes.GetCount(), c.rotations);
        EXPECT_EQ(collector.mScalingNodes.GetCount(), 0);
    }
}
