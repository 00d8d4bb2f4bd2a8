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

namespace {
// A texture element that says when it is destroyed.
struct WatchedTextures : FbxLayerElementTexture {
    explicit WatchedTextures(bool& gone) : gone(gone) {}
    ~WatchedTextures() override { gone = true; }
    bool& gone;
};
}  // namespace

// Destroying a shape drops its own reference to each element it owns:
// an element that a mesh's layer still holds lives on there.
TEST(LayerOwnership, DestroyingAShapeLeavesElementsOthersHold) {
    struct Case {
        const char* what;
        bool shared;
    };
    for (const Case& c : {Case{"held by the shape alone", false}, Case{"held by a mesh too", true}}) {
        SCOPED_TRACE(c.what);
        TestManager M;
        FbxShape* shape = FbxShape::Create(M.m, "shape");
        FbxMesh* other = FbxMesh::Create(M.m, "mesh");
        bool gone = false;
        auto* e = new WatchedTextures(gone);
        e->SetOwner(shape);
        shape->GetLayer(shape->CreateLayer())->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        if (c.shared) other->GetLayer(other->CreateLayer())->SetTextures(FbxLayerElement::eTextureDiffuse, e);
        shape->Destroy();
        EXPECT_EQ(gone, !c.shared);
        if (gone) continue;
        EXPECT_EQ(e->GetOwner(), nullptr);
        EXPECT_EQ(e->GetReferenceCount(), 1);
        EXPECT_EQ(other->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), e);
        e->Release();
        EXPECT_TRUE(gone);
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

    // Adding the geometry to a scene directly places the geometry alone.
    FbxMesh* second = FbxMesh::Create(M.m, "second");
    FbxFileTexture* late = FbxFileTexture::Create(M.m, "late");
    auto* t = (FbxLayerElementTexture*)second->GetLayer(second->CreateLayer())
                  ->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    t->GetDirectArray().Add(late);
    elsewhere->Add(second);
    EXPECT_EQ(second->GetDocument(), elsewhere);
    EXPECT_EQ(late->GetDocument(), nullptr);

    // The geometry's own sources that are in no document come along.
    FbxMesh* third = FbxMesh::Create(M.m, "third");
    FbxSkin* skin = FbxSkin::Create(M.m, "skin");
    third->AddDeformer(skin);
    third->SetDocument(scene);
    EXPECT_EQ(skin->GetDocument(), scene);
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

// A node taking the geometry as its source attaches the material element
// afresh (it ends last in the owned list); the geometry connecting itself to
// a node leaves the elements as they are.
TEST(LayerOwnership, MaterialElementsReattachWhenANodeTakesTheGeometry) {
    struct Case {
        const char* what;
        bool from_node;
        int material_place;
    };
    for (const Case& c : {Case{"node takes the geometry", true, 1}, Case{"geometry joins the node", false, 0}}) {
        SCOPED_TRACE(c.what);
        TestManager M;
        FbxScene* scene = FbxScene::Create(M.m, "scene");
        FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
        FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
        auto* m = (FbxLayerElementMaterial*)layer->CreateLayerElementOfType(FbxLayerElement::eMaterial);
        FbxLayerElement* normals = layer->CreateLayerElementOfType(FbxLayerElement::eNormal);
        ASSERT_EQ(mesh->AddElement(m), 0);
        FbxNode* node = FbxNode::Create(scene, "node");
        if (c.from_node)
            ASSERT_TRUE(node->ConnectSrcObject(mesh));
        else
            ASSERT_TRUE(mesh->ConnectDstObject(node));
        EXPECT_EQ(m->GetOwner(), mesh);
        EXPECT_EQ(mesh->AddElement(m), c.material_place);
        EXPECT_EQ(mesh->AddElement(normals), 1 - c.material_place);
    }
}
