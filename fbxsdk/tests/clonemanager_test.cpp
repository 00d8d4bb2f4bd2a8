// Deep copies with their dependents.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/utils/fbxclonemanager.h"

using namespace fbxsdk;

TEST(CloneManager, NodeWithMeshMaterialsAndSkin) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxNode* node = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "BoxMesh");
    FbxSurfaceLambert* red = FbxSurfaceLambert::Create(scene, "Red");
    FbxSurfaceLambert* stray = FbxSurfaceLambert::Create(scene, "Stray");
    // Listed before the mesh has its node (as a file read leaves it), so the
    // node is not given the stray material.
    FbxLayerElementMaterial* e = mesh->CreateElementMaterial();
    e->SetReferenceMode(FbxLayerElement::eDirect);
    e->GetDirectArray().Add(red);
    e->GetDirectArray().Add(stray);  // not reachable from the node
    node->SetNodeAttribute(mesh);
    node->ConnectSrcObject(red);
    FbxSkin* skin = FbxSkin::Create(scene, "Skin");
    mesh->AddDeformer(skin);

    FbxCloneSet set;
    FbxObject* clone = FbxCloneManager::Clone(node, &set, scene);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, node);
    auto* cnode = FbxCast<FbxNode>(clone);
    ASSERT_NE(cnode, nullptr);
    EXPECT_STREQ(cnode->GetName(), "Box");
    ASSERT_EQ(set.count(mesh), 1u);
    auto* cmesh = FbxCast<FbxMesh>(cnode->GetNodeAttribute());
    ASSERT_NE(cmesh, nullptr);
    EXPECT_NE(cmesh, mesh);
    EXPECT_EQ(cmesh, set.at(mesh).mObjectClone);
    EXPECT_EQ(cmesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    EXPECT_NE(cmesh->GetDeformer(0, FbxDeformer::eSkin), skin);
    // The geometry brings its own skin and notes it in the set: the skin is
    // not cloned a second time on its own.
    ASSERT_EQ(set.count(skin), 1u);
    EXPECT_EQ(set.at(skin).mObjectClone, cmesh->GetDeformer(0, FbxDeformer::eSkin));
    EXPECT_EQ(scene->GetSrcObjectCount<FbxSkin>(), 2);
    FbxSurfaceMaterial* cred = cnode->GetSrcObject<FbxSurfaceMaterial>(0);
    ASSERT_NE(cred, nullptr);
    EXPECT_NE(cred, red);
    EXPECT_STREQ(cred->GetName(), "Red");
    // The clone hangs under the copied node's parent, and the original is
    // untouched.
    EXPECT_EQ(cnode->GetParent(), scene->GetRootNode());
    EXPECT_EQ(node->GetNodeAttribute(), mesh);
    EXPECT_EQ(node->GetSrcObject<FbxSurfaceMaterial>(0), red);
    // Layer references follow the clones; one outside the set becomes null.
    FbxLayerElementMaterial* ce = cmesh->GetElementMaterial(0);
    ASSERT_NE(ce, nullptr);
    ASSERT_EQ(ce->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(ce->GetDirectArray().GetAt(0), cred);
    EXPECT_EQ(ce->GetDirectArray().GetAt(1), nullptr);
    EXPECT_EQ(e->GetDirectArray().GetAt(1), stray);

    EXPECT_EQ(FbxCloneManager::Clone(nullptr), nullptr);
    FbxCloneManager owner;
    EXPECT_TRUE(owner.IsOwnedByGeometry(skin));
    EXPECT_FALSE(owner.IsOwnedByGeometry(FbxSkin::Create(scene, "Loose")));
    m->Destroy();
}

TEST(CloneManager, CurveNodesBringTheirLayerIntoAnotherDocument) {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxScene* other = FbxScene::Create(m, "other");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(stack, "Base");
    FbxNode* node = FbxNode::Create(scene, "n");
    scene->GetRootNode()->AddChild(node);
    FbxAnimCurveNode* cn = node->LclTranslation.GetCurveNode(layer, true);
    ASSERT_NE(cn, nullptr);
    FbxCloneSet across;
    FbxCloneManager::Clone(node, &across, other);
    EXPECT_EQ(across.count(cn), 1u);
    EXPECT_EQ(across.count(layer), 1u);
    EXPECT_EQ(across.count(stack), 1u);
    FbxCloneSet within;
    FbxCloneManager::Clone(node, &within, scene);
    EXPECT_EQ(within.count(cn), 1u);
    EXPECT_EQ(within.count(layer), 0u);
    m->Destroy();
}

// A blend shape or channel outside any geometry brings its own sub-objects:
// each is cloned once, and the clone holds as many as the original.
TEST(CloneManager, BlendShapeSubObjectsAreClonedOnce) {
    for (const bool from_blend_shape : {false, true}) {
        SCOPED_TRACE(from_blend_shape ? "blend shape" : "channel");
        FbxManager* m = FbxManager::Create();
        FbxScene* scene = FbxScene::Create(m, "s");
        FbxBlendShape* blend = FbxBlendShape::Create(scene, "Blend");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
        FbxShape* shape = FbxShape::Create(scene, "SmileShape");
        ASSERT_TRUE(channel->AddTargetShape(shape));
        ASSERT_TRUE(blend->AddBlendShapeChannel(channel));
        FbxObject* object = from_blend_shape ? static_cast<FbxObject*>(blend) : channel;

        FbxCloneSet set;
        FbxObject* clone = FbxCloneManager::Clone(object, &set, scene);
        ASSERT_NE(clone, object);
        FbxBlendShapeChannel* cchannel = from_blend_shape ? FbxCast<FbxBlendShape>(clone)->GetBlendShapeChannel(0)
                                                          : FbxCast<FbxBlendShapeChannel>(clone);
        ASSERT_NE(cchannel, nullptr);
        if (from_blend_shape) {
            EXPECT_EQ(FbxCast<FbxBlendShape>(clone)->GetBlendShapeChannelCount(), 1);
        }
        ASSERT_EQ(cchannel->GetTargetShapeCount(), 1);
        EXPECT_NE(cchannel->GetTargetShape(0), shape);
        EXPECT_STREQ(cchannel->GetTargetShape(0)->GetName(), "SmileShape");
        EXPECT_EQ(scene->GetSrcObjectCount<FbxShape>(), 2);
        EXPECT_EQ(scene->GetSrcObjectCount<FbxBlendShapeChannel>(), 2);
        // The original keeps its one shape.
        EXPECT_EQ(channel->GetTargetShapeCount(), 1);
        EXPECT_EQ(channel->GetTargetShape(0), shape);
        m->Destroy();
    }
}
