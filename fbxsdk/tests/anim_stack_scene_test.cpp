// Stacks, their layers and the scene that holds them: what a stack is given
// is saved with the scene and comes back from the file.
#include <gtest/gtest.h>

#include <string>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/anim_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "fbxsdk/tests/fbx_layouts_test_helpers.h"

using namespace fbxsdk;
using anim_test::Sec;

TEST(AnimStackScene, ALayerMadeForAStackIsSavedWithIt) {
    for (const fbx_layouts_test::Layout& l : {fbx_layouts_test::kLayouts[0], fbx_layouts_test::kLayouts[1]}) {
        SCOPED_TRACE(l.name);
        fbx_file_test::Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "out");
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
        FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Walk");
        ASSERT_NE(layer, nullptr);
        // In the stack and in the stack's scene, once each.
        EXPECT_EQ(stack->GetLayerCount(), 1);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimLayer>(), 1);
        EXPECT_TRUE(scene->IsConnectedSrcObject(layer));
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
        ASSERT_NE(cn, nullptr);
        FbxAnimCurve* c = cn->CreateCurve(cn->GetName(), 0U);
        ASSERT_NE(c, nullptr);
        for (double s : {0.0, 1.0})
            c->KeySet(c->KeyAdd(Sec(s)), Sec(s), (float)(4 * s), FbxAnimCurveDef::eInterpolationLinear);

        const std::string path = testing::TempDir() + "/stack_layer_" + l.name + ".fbx";
        ASSERT_EQ(fbx_layouts_test::Write(m.m, scene, l, path), "");
        std::string error;
        FbxScene* back = fbx_file_test::ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxAnimStack* read_stack = back->GetSrcObject<FbxAnimStack>(0);
        ASSERT_NE(read_stack, nullptr);
        ASSERT_EQ(read_stack->GetLayerCount(), 1);
        FbxAnimLayer* read_layer = read_stack->GetLayer(0);
        EXPECT_STREQ(read_layer->GetName(), "Walk");
        FbxNode* box = back->FindNodeByName("Box");
        ASSERT_NE(box, nullptr);
        FbxAnimCurveNode* read_cn = box->LclTranslation.GetCurveNode(read_layer, false);
        ASSERT_NE(read_cn, nullptr);
        FbxAnimCurve* x = read_cn->GetCurve(0U);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->KeyGetCount(), 2);
        EXPECT_NEAR(x->Evaluate(Sec(0.5)), 2.0, 1e-5);
    }
}

TEST(AnimStackScene, ALayerAlreadyInTheSceneIsNotAddedTwice) {
    fbx_file_test::Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "scene");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base");
    stack->Add(layer);
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimLayer>(), 1);
    EXPECT_EQ(layer->GetDstObjectCount<FbxScene>(), 1);
    // A stack outside any scene keeps its layer to itself.
    FbxAnimStack* loose = FbxAnimStack::Create(m.m, "Loose");
    FbxAnimLayer* own = FbxAnimLayer::Create(loose, "Own");
    EXPECT_EQ(own->GetScene(), nullptr);
    EXPECT_EQ(loose->GetLayerCount(), 1);
    // A layer of another scene given to this scene's stack stays in its own.
    FbxScene* other = FbxScene::Create(m.m, "other");
    FbxAnimLayer* foreign = FbxAnimLayer::Create(other, "Foreign");
    stack->Add(foreign);
    EXPECT_EQ(stack->GetLayerCount(), 2);
    EXPECT_EQ(foreign->GetDstObjectCount<FbxScene>(), 1);
    EXPECT_EQ(foreign->GetScene(), other);
}
