// A scene as a whole: its document properties, copying one scene's settings
// into another, cloning a scene with its nodes, clearing it, and walking
// node trees far deeper than the call stack would allow.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {
struct Scenes {
    FbxManager* m = FbxManager::Create();
    ~Scenes() { m->Destroy(); }
};
}  // namespace

TEST(SceneDocument, EveryDocumentHasItsRootObjectsAndActiveStackName) {
    Scenes s;
    FbxScene* scene = FbxScene::Create(s.m, "scene");
    FbxDocument* document = FbxDocument::Create(s.m, "document");
    for (FbxDocument* d : {static_cast<FbxDocument*>(scene), document}) {
        FbxProperty roots = d->FindProperty("SourceObject");
        ASSERT_TRUE(roots.IsValid());
        EXPECT_EQ(roots.GetPropertyDataType().GetType(), eFbxReference);
        FbxProperty active = d->FindProperty("ActiveAnimStackName");
        ASSERT_TRUE(active.IsValid());
        EXPECT_EQ(active.GetPropertyDataType().GetType(), eFbxString);
        EXPECT_EQ(active.Get<FbxString>(), FbxString(""));
    }
}

// Copying a scene takes its settings, the active stack name and the takes'
// time warps over; not its nodes.
TEST(SceneCopy, TakesTheSettingsNotTheObjects) {
    Scenes s;
    FbxScene* source = FbxScene::Create(s.m, "source");
    source->GetRootNode()->AddChild(FbxNode::Create(source, "child"));
    source->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);
    source->GetGlobalSettings().SetTimeMode(FbxTime::eFrames24);
    source->GetGlobalLightSettings().SetFogEnable(true);
    source->GetGlobalLightSettings().SetFogDensity(0.25);
    source->GetGlobalCameraSettings().SetDefaultViewingMode(2);
    source->ActiveAnimStackName.Set(FbxString("Walk"));
    source->GetDocumentInfo()->Title.Set("The title");
    FbxSet* warps = source->AddTakeTimeWarpSet("Walk");

    FbxScene* target = FbxScene::Create(s.m, "target");
    target->GetDocumentInfo()->Author.Set("Somebody");
    target->Copy(*source);
    EXPECT_EQ(target->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 100.0);
    EXPECT_EQ(target->GetGlobalSettings().GetTimeMode(), FbxTime::eFrames24);
    EXPECT_TRUE(target->GetGlobalLightSettings().GetFogEnable());
    EXPECT_EQ(target->GetGlobalLightSettings().GetFogDensity(), 0.25);
    EXPECT_EQ(target->GetGlobalCameraSettings().GetDefaultViewingMode(), 2);
    EXPECT_EQ(target->ActiveAnimStackName.Get(), FbxString("Walk"));
    ASSERT_NE(target->GetDocumentInfo(), nullptr);
    EXPECT_EQ(target->GetDocumentInfo()->Title.Get(), FbxString("The title"));
    EXPECT_EQ(target->GetDocumentInfo()->Author.Get(), FbxString(""));
    EXPECT_EQ(target->GetTakeTimeWarpSet("Walk"), warps);
    // Its own nodes and settings objects.
    EXPECT_EQ(target->GetRootNode()->GetChildCount(), 0);
    EXPECT_NE(&target->GetGlobalSettings(), &source->GetGlobalSettings());
    // The warps outlive the scene that read them.
    source->Destroy();
    EXPECT_EQ(target->GetTakeTimeWarpSet("Walk"), warps);
}

// A clone is a new scene of the same name with clones of the nodes under a
// root node of its own; its global settings are its own, copied by value.
TEST(SceneClone, ClonesTheNodesUnderANewRoot) {
    Scenes s;
    FbxScene* source = FbxScene::Create(s.m, "source");
    FbxNode* a = FbxNode::Create(source, "a");
    FbxNode* b = FbxNode::Create(source, "b");
    source->GetRootNode()->AddChild(a);
    a->AddChild(b);
    a->LclTranslation.Set(FbxDouble3(1, 2, 3));
    FbxMesh* mesh = FbxMesh::Create(source, "mesh");
    mesh->InitControlPoints(3);
    b->SetNodeAttribute(mesh);
    FbxSkin* skin = FbxSkin::Create(source, "skin");
    mesh->AddDeformer(skin);
    source->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);

    FbxScene* clone = FbxCast<FbxScene>(source->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, source);
    EXPECT_STREQ(clone->GetName(), "source");
    FbxNode* root = clone->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, source->GetRootNode());
    EXPECT_STREQ(root->GetName(), "RootNode");
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* a2 = root->GetChild(0);
    EXPECT_NE(a2, a);
    EXPECT_STREQ(a2->GetName(), "a");
    EXPECT_EQ(a2->LclTranslation.Get(), FbxDouble3(1, 2, 3));
    ASSERT_EQ(a2->GetChildCount(), 1);
    FbxNode* b2 = a2->GetChild(0);
    ASSERT_NE(b2->GetMesh(), nullptr);
    EXPECT_NE(b2->GetMesh(), mesh);
    EXPECT_EQ(b2->GetMesh()->GetControlPointsCount(), 3);
    // The skin comes with its mesh, once.
    EXPECT_EQ(b2->GetMesh()->GetDeformerCount(), 1);
    EXPECT_EQ(clone->GetSrcObjectCount<FbxSkin>(), 1);
    EXPECT_EQ(clone->GetNodeCount(), 3);
    EXPECT_EQ(clone->GetSrcObjectCount<FbxGlobalSettings>(), 1);
    EXPECT_NE(&clone->GetGlobalSettings(), &source->GetGlobalSettings());
    EXPECT_EQ(clone->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 100.0);
    // The source keeps what it had.
    EXPECT_EQ(source->GetNodeCount(), 3);
    EXPECT_EQ(source->GetRootNode()->GetChild(0), a);
    EXPECT_EQ(mesh->GetDeformerCount(), 1);
    clone->Destroy();
    EXPECT_EQ(source->GetRootNode()->GetChild(0)->GetChild(0)->GetMesh(), mesh);
}

// A pose comes with its entries, which name the cloned nodes; the clone is
// freed with its manager like any scene.
TEST(SceneClone, PosesNameTheClonedNodes) {
    Scenes s;
    FbxScene* source = FbxScene::Create(s.m, "source");
    FbxNode* a = FbxNode::Create(source, "a");
    FbxNode* b = FbxNode::Create(source, "b");
    source->GetRootNode()->AddChild(a);
    a->AddChild(b);
    FbxPose* pose = FbxPose::Create(source, "bind");
    pose->SetIsBindPose(true);
    FbxAMatrix at;
    at.SetT(FbxVector4(1, 0, 0));
    pose->Add(a, at);
    pose->Add(b, FbxAMatrix(), true);

    FbxScene* clone = FbxCast<FbxScene>(source->Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetPoseCount(), 1);
    FbxPose* copied = clone->GetPose(0);
    EXPECT_TRUE(copied->IsBindPose());
    ASSERT_EQ(copied->GetCount(), 2);
    EXPECT_EQ(copied->Nodes.GetSrcObjectCount(), 2);
    FbxNode* a2 = clone->GetRootNode()->GetChild(0);
    EXPECT_EQ(copied->GetNode(0), a2);
    EXPECT_EQ(copied->GetNode(1), a2->GetChild(0));
    EXPECT_DOUBLE_EQ(copied->GetMatrix(0).GetT()[0], 1.0);
    EXPECT_TRUE(copied->IsLocalMatrix(1));
    // The source's pose keeps its own nodes.
    EXPECT_EQ(pose->GetNode(0), a);
    EXPECT_EQ(pose->Nodes.GetSrcObjectCount(), 2);
}

// The clone's skin is bound to the cloned bones, its node keeps its
// animation and materials of its own; the source is untouched.
TEST(SceneClone, SkinsBindTheClonedBones) {
    Scenes s;
    FbxScene* source = FbxScene::Create(s.m, "source");
    FbxAnimStack* stack = FbxAnimStack::Create(source, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(source, "Base");
    stack->Add(layer);
    FbxNode* body = FbxNode::Create(source, "body");
    FbxNode* bone = FbxNode::Create(source, "bone");
    source->GetRootNode()->AddChild(body);
    source->GetRootNode()->AddChild(bone);
    FbxAnimCurveNode* moves = body->LclTranslation.GetCurveNode(layer, true);
    FbxAnimCurve* x = moves->CreateCurve(moves->GetName(), 0u);
    FbxTime one;
    one.SetSecondDouble(1);
    x->KeyModifyBegin();
    x->KeySet(x->KeyAdd(FbxTime(0)), FbxTime(0), 0.f, FbxAnimCurveDef::eInterpolationLinear);
    x->KeySet(x->KeyAdd(one), one, 10.f, FbxAnimCurveDef::eInterpolationLinear);
    x->KeyModifyEnd();
    FbxMesh* mesh = FbxMesh::Create(source, "mesh");
    mesh->InitControlPoints(3);
    body->SetNodeAttribute(mesh);
    FbxSkin* skin = FbxSkin::Create(source, "skin");
    mesh->AddDeformer(skin);
    FbxCluster* cluster = FbxCluster::Create(source, "cluster");
    cluster->SetLink(bone);
    cluster->SetAssociateModel(body);
    skin->AddCluster(cluster);
    FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(source, "paint");
    body->AddMaterial(paint);

    FbxScene* clone = FbxCast<FbxScene>(source->Clone());
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->GetRootNode()->GetChildCount(), 2);
    FbxNode* body2 = clone->GetRootNode()->GetChild(0);
    FbxNode* bone2 = clone->GetRootNode()->GetChild(1);
    ASSERT_NE(body2->GetMesh(), nullptr);
    ASSERT_EQ(body2->GetMesh()->GetDeformerCount(), 1);
    FbxSkin* skin2 = FbxCast<FbxSkin>(body2->GetMesh()->GetDeformer(0));
    ASSERT_NE(skin2, nullptr);
    ASSERT_EQ(skin2->GetClusterCount(), 1);
    EXPECT_EQ(skin2->GetCluster(0)->GetLink(), bone2);
    EXPECT_EQ(skin2->GetCluster(0)->GetAssociateModel(), body2);
    EXPECT_EQ(cluster->GetLink(), bone);
    ASSERT_EQ(body2->GetMaterialCount(), 1);
    EXPECT_NE(body2->GetMaterial(0), paint);
    FbxTime half;
    half.SetSecondDouble(0.5);
    EXPECT_NEAR(body2->EvaluateGlobalTransform(half).GetT()[0], 5.0, 1e-6);
    clone->Destroy();
    EXPECT_EQ(cluster->GetLink(), bone);
    EXPECT_NEAR(body->EvaluateGlobalTransform(half).GetT()[0], 5.0, 1e-6);
}

// A character's control set is bound to the cloned nodes, and neither scene
// gains a node.
TEST(SceneClone, CharactersBindTheClonedNodes) {
    Scenes s;
    FbxScene* source = FbxScene::Create(s.m, "source");
    FbxNode* hips = FbxNode::Create(source, "hips");
    source->GetRootNode()->AddChild(hips);
    FbxCharacter* character = FbxCharacter::Create(source, "character");
    FbxControlSetLink link;
    link.mNode = hips;
    character->GetControlSet().SetControlSetLink(1, link);

    FbxScene* clone = FbxCast<FbxScene>(source->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(source->GetNodeCount(), 2);
    EXPECT_EQ(clone->GetNodeCount(), 2);
    ASSERT_EQ(clone->GetCharacterCount(), 1);
    FbxControlSetLink bound;
    clone->GetCharacter(0)->GetControlSet().GetControlSetLink(1, &bound);
    EXPECT_EQ(bound.mNode, clone->GetRootNode()->GetChild(0));
    FbxControlSetLink kept;
    character->GetControlSet().GetControlSetLink(1, &kept);
    EXPECT_EQ(kept.mNode, hips);
}

// Clearing keeps the root node (childless) and the evaluator, and brings a
// new global settings object, a new document information, default light
// settings, no take information and no active stack name.
TEST(SceneClear, LeavesTheStateOfANewScene) {
    Scenes s;
    FbxScene* scene = FbxScene::Create(s.m, "scene");
    FbxNode* root = scene->GetRootNode();
    root->AddChild(FbxNode::Create(scene, "child"));
    FbxAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    FbxProperty::Create(&scene->GetGlobalSettings(), FbxStringDT(), "Mark");
    scene->GetGlobalSettings().SetSystemUnit(FbxSystemUnit::m);
    scene->GetGlobalLightSettings().SetFogEnable(true);
    scene->GetDocumentInfo()->Title.Set("Old");
    scene->ActiveAnimStackName.Set(FbxString("Take"));
    ASSERT_TRUE(scene->CreateAnimStack("Take"));
    FbxTakeInfo take;
    take.mName = "Take";
    ASSERT_TRUE(scene->SetTakeInfo(take));

    scene->Clear();
    EXPECT_EQ(scene->GetRootNode(), root);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(scene->GetNodeCount(), 1);
    EXPECT_EQ(scene->GetAnimationEvaluator(), evaluator);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxGlobalSettings>(), 1);
    EXPECT_FALSE(scene->GetGlobalSettings().FindProperty("Mark").IsValid());
    EXPECT_STREQ(scene->GetGlobalSettings().GetName(), "GlobalSettings");
    EXPECT_EQ(scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 1.0);
    EXPECT_FALSE(scene->GetGlobalLightSettings().GetFogEnable());
    // The document information goes with the rest (a file read into the
    // scene brings its own).
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->ActiveAnimStackName.Get(), FbxString(""));
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimStack>(), 0);
    EXPECT_EQ(scene->GetCurrentAnimationStack(), nullptr);
}

// A chain of nodes nested deeper than any call stack holds: fixing the
// inherit types, compacting, clearing and destroying the scene all finish.
TEST(SceneDeepTrees, AHundredThousandNestedNodesAreWalkedWithoutRecursion) {
    Scenes s;
    FbxScene* scene = FbxScene::Create(s.m, "deep");
    constexpr int kDepth = 100000;
    FbxNode* parent = scene->GetRootNode();
    FbxNode* last = nullptr;
    for (int i = 0; i < kDepth; i++) {
        FbxNode* n = FbxNode::Create(scene, "n");
        n->mCorrectInheritType = true;
        n->SetTransformationInheritType(FbxTransform::eInheritRrs);
        parent->AddChild(n);
        parent = last = n;
    }
    // The deepest node is a skeleton under a plain node: its inherit type is
    // the one fixed.
    last->SetNodeAttribute(FbxSkeleton::Create(scene, "bone"));
    scene->FixInheritType(scene->GetRootNode());
    FbxTransform::EInheritType type;
    last->GetTransformationInheritType(type);
    EXPECT_EQ(type, FbxTransform::eInheritRSrs);
    scene->Compact();
    scene->Clear();
    EXPECT_EQ(scene->GetNodeCount(), 1);
}
