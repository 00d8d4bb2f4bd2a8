// The layer elements a geometry owns, and the documents its textures join.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"

using namespace fbxsdk;

TEST(LayerOwnership, AddAndRemoveElementKeepTheListDense) {
    TestManager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "mesh");
    FbxMesh* other = FbxMesh::Create(M.m, "other");
    EXPECT_EQ(mesh->AddElement(nullptr), -1);
    FbxLayerElementNormal* a = FbxLayerElementNormal::Create(mesh, "a");
    FbxLayerElementUV* b = FbxLayerElementUV::Create(mesh, "b");
    FbxLayerElementSmoothing* c = FbxLayerElementSmoothing::Create(mesh, "c");
    EXPECT_EQ(mesh->GetLayerElementCount(), 3);
    // Adding again answers the existing index; the element stands once.
    EXPECT_EQ(mesh->AddElement(b), 1);
    EXPECT_EQ(mesh->GetLayerElementCount(), 3);
    mesh->RemoveElement(a);
    mesh->RemoveElement(nullptr);
    mesh->RemoveElement(a);
    EXPECT_EQ(mesh->GetLayerElementCount(), 2);
    EXPECT_EQ(mesh->AddElement(c), 1);
    // Re-attaching moves the element out of its former owner's list.
    b->SetOwner(other);
    EXPECT_EQ(mesh->GetLayerElementCount(), 1);
    EXPECT_EQ(other->GetLayerElementCount(), 1);
    EXPECT_EQ(b->GetOwner(), other);
    a->SetOwner(mesh);
}

TEST(LayerOwnership, ClearLayersReleasesTheOwnedElements) {
    TestManager M;
    FbxMesh* mesh = FbxMesh::Create(M.m, "mesh");
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    layer->CreateLayerElementOfType(FbxLayerElement::eNormal);
    layer->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    // An element someone else still references outlives the clearing,
    // emptied and without an owner.
    FbxLayerElementVertexColor* kept = FbxLayerElementVertexColor::Create(mesh, "kept");
    kept->IncRef();
    kept->IncRef();
    kept->GetDirectArray().Add(FbxColor(1, 0, 0, 1));
    EXPECT_EQ(mesh->GetLayerElementCount(), 3);
    mesh->ClearLayers();
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    EXPECT_EQ(mesh->GetLayerElementCount(), 0);
    EXPECT_EQ(kept->GetOwner(), nullptr);
    EXPECT_EQ(kept->GetReferenceCount(), 1);
    EXPECT_EQ(kept->GetDirectArray().GetCount(), 0);
    kept->Release();

    // Clearing again and again does not pile up elements (a mesh reset
    // before each read).
    for (int round = 0; round < 3; round++) {
        FbxLayer* l = mesh->GetLayer(mesh->CreateLayer());
        l->CreateLayerElementOfType(FbxLayerElement::eUV);
        l->CreateLayerElementOfType(FbxLayerElement::eMaterial);
        EXPECT_EQ(mesh->GetLayerElementCount(), 2);
        mesh->Reset();
        EXPECT_EQ(mesh->GetLayerElementCount(), 0);
    }
}

TEST(LayerOwnership, TexturesJoinTheDocumentOfTheirGeometry) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxScene* elsewhere = FbxScene::Create(M.m, "elsewhere");
    FbxMesh* mesh = FbxMesh::Create(M.m, "mesh");
    FbxFileTexture* loose = FbxFileTexture::Create(M.m, "loose");
    FbxFileTexture* bump = FbxFileTexture::Create(M.m, "bump");
    FbxFileTexture* placed = FbxFileTexture::Create(elsewhere, "placed");
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* diffuse = (FbxLayerElementTexture*)layer->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    diffuse->GetDirectArray().Add(loose);
    diffuse->GetDirectArray().Add(placed);
    auto* bumps = (FbxLayerElementTexture*)layer->CreateLayerElementOfType(FbxLayerElement::eTextureBump);
    bumps->SetReferenceMode(FbxLayerElement::eIndex);
    bumps->GetDirectArray().Add(bump);

    mesh->SetDocument(scene);
    EXPECT_EQ(mesh->GetDocument(), scene);
    EXPECT_EQ(loose->GetDocument(), scene);
    EXPECT_EQ(bump->GetDocument(), scene);
    EXPECT_EQ(placed->GetDocument(), elsewhere);  // already in a document: stays
    EXPECT_EQ(bumps->GetReferenceMode(), FbxLayerElement::eIndex);

    // A geometry in a document is not moved to another; null takes it out.
    mesh->SetDocument(elsewhere);
    EXPECT_EQ(mesh->GetDocument(), scene);
    mesh->SetDocument(nullptr);
    EXPECT_EQ(mesh->GetDocument(), nullptr);
    EXPECT_EQ(loose->GetDocument(), scene);

    // Adding the geometry to a scene directly does the same.
    FbxMesh* second = FbxMesh::Create(M.m, "second");
    FbxFileTexture* late = FbxFileTexture::Create(M.m, "late");
    auto* t = (FbxLayerElementTexture*)second->GetLayer(second->CreateLayer())
                  ->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    t->GetDirectArray().Add(late);
    elsewhere->Add(second);
    EXPECT_EQ(late->GetDocument(), elsewhere);
}

TEST(LayerOwnership, MaterialElementsStayOwnedWhenConnectedToNodes) {
    TestManager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* m = (FbxLayerElementMaterial*)layer->CreateLayerElementOfType(FbxLayerElement::eMaterial);
    m->SetMappingMode(FbxLayerElement::eAllSame);
    m->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    m->GetIndexArray().Add(0);
    struct Case {
        const char* what;
        bool node;
    };
    for (const Case& c : {Case{"node", true}, Case{"second node", true}, Case{"not a node", false}}) {
        if (c.node)
            FbxNode::Create(scene, c.what)->SetNodeAttribute(mesh);
        else
            FbxFileTexture::Create(scene, c.what)->ConnectSrcObject(mesh);
        EXPECT_EQ(m->GetOwner(), mesh) << c.what;
        EXPECT_EQ(mesh->GetLayerElementCount(), 1) << c.what;
        EXPECT_EQ(m->GetIndexArray().GetCount(), 1) << c.what;
        EXPECT_EQ(layer->GetMaterials(), m) << c.what;
    }
}
