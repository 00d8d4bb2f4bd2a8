// Materials and textures added to a geometry's node or to its layers'
// elements, with the scene connections that come with them.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"

using namespace fbxsdk;

namespace {

class LayerSlots : public ::testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        mesh = FbxMesh::Create(scene, "mesh");
        red = FbxSurfacePhong::Create(manager, "red");
        blue = FbxSurfacePhong::Create(manager, "blue");
        wood = FbxFileTexture::Create(manager, "wood");
    }
    void TearDown() override { manager->Destroy(); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxMesh* mesh = nullptr;
    FbxSurfaceMaterial *red = nullptr, *blue = nullptr;
    FbxFileTexture* wood = nullptr;
};

}  // namespace

TEST_F(LayerSlots, LayerModeMakesTheLayersAndListsEachMaterialOnce) {
    const int elements = mesh->GetLayerElementCount();
    EXPECT_EQ(mesh->AddMaterial(red, 2, nullptr, true), 0);
    ASSERT_EQ(mesh->GetLayerCount(), 3);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    FbxLayerElementMaterial* e = mesh->GetLayer(2)->GetMaterials();
    ASSERT_NE(e, nullptr);
    // The element it makes is the geometry's, which releases it.
    EXPECT_EQ(e->GetOwner(), mesh);
    EXPECT_EQ(mesh->GetLayerElementCount(), elements + 1);
    EXPECT_EQ(mesh->AddMaterial(red, 2, nullptr, true), -1);
    EXPECT_EQ(e->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(mesh->AddMaterial(nullptr, 2, nullptr, true), -1);
    EXPECT_EQ(mesh->AddMaterial(blue, -1, nullptr, true), -1);
    // The scene holds what its geometry's elements list.
    EXPECT_TRUE(scene->IsConnectedSrcObject(red));
    EXPECT_FALSE(scene->IsConnectedSrcObject(blue));
}

TEST_F(LayerSlots, AllSameBecomesByPolygonOnceASecondMaterialArrives) {
    struct Case {
        bool first;  // a material in the element before the mode is set
        FbxLayerElement::EMappingMode after;
    };
    for (const Case c : {Case{true, FbxLayerElement::eByPolygon}, Case{false, FbxLayerElement::eAllSame}}) {
        FbxMesh* m = FbxMesh::Create(scene, "m");
        FbxLayerElementMaterial* e = FbxLayerElementMaterial::Create(m, "");
        m->GetLayer(m->CreateLayer())->SetMaterials(e);
        if (c.first) e->GetDirectArray().Add((FbxObject*)red);
        e->SetMappingMode(FbxLayerElement::eAllSame);
        EXPECT_EQ(m->AddMaterial(blue, 0, nullptr, true), c.first ? 1 : 0);
        EXPECT_EQ(e->GetMappingMode(), c.after) << c.first;
    }
}

TEST_F(LayerSlots, NodeModeGoesToTheGivenOrFirstNode) {
    EXPECT_EQ(mesh->AddMaterial(red), -1);  // no node uses the mesh yet
    FbxNode* a = FbxNode::Create(scene, "a");
    FbxNode* b = FbxNode::Create(scene, "b");
    a->SetNodeAttribute(mesh);
    EXPECT_EQ(mesh->AddMaterial(red), 0);
    EXPECT_EQ(mesh->AddMaterial(blue), 1);
    EXPECT_EQ(mesh->AddMaterial(blue, 0, b), 0);
    EXPECT_EQ(a->GetMaterialCount(), 2);
    EXPECT_EQ(a->GetMaterial(1), blue);
    EXPECT_EQ(a->GetMaterial(2), nullptr);
    EXPECT_EQ(a->GetMaterialIndex("blue"), 1);
    EXPECT_EQ(a->GetMaterialIndex("Blue"), -1);
    EXPECT_EQ(b->GetMaterial(0), blue);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    a->RemoveAllMaterials();
    EXPECT_EQ(a->GetMaterialCount(), 0);
    EXPECT_EQ(mesh->AddMaterial(red), 0);
}

TEST_F(LayerSlots, TexturesAreListedOncePerChannelAndOwnedByTheGeometry) {
    EXPECT_EQ(mesh->AddTexture(wood, 1, FbxLayerElement::eTextureBump), 0);
    EXPECT_EQ(mesh->AddTexture(wood, 1, FbxLayerElement::eTextureBump), 0);
    EXPECT_EQ(mesh->AddTexture(wood, 1, FbxLayerElement::eTextureDiffuse), 0);
    EXPECT_EQ(mesh->AddTexture(wood, 0, FbxLayerElement::eMaterial), -1);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    FbxLayerElementTexture* bump = mesh->GetLayer(1)->GetTextures(FbxLayerElement::eTextureBump);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(bump->GetOwner(), mesh);
    EXPECT_TRUE(scene->IsConnectedSrcObject(wood));
    // Outside a scene the element still takes it, with no connection made.
    FbxMesh* loose = FbxMesh::Create(manager, "loose");
    FbxFileTexture* stone = FbxFileTexture::Create(manager, "stone");
    EXPECT_EQ(loose->AddTexture(stone), 0);
    EXPECT_EQ(loose->AddMaterial(red, 0, nullptr, true), 0);
    EXPECT_EQ(stone->GetDstObjectCount(), 0);
    loose->Destroy();
    EXPECT_EQ(stone->GetDstObjectCount(), 0);
}
