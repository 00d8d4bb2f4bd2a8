// The material converter's tables and both directions of its conversion on
// small scenes: default and carrier materials, shared clones, layered
// textures the scene owns, UV sets moving between channels, and the UV
// element copy it uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"

using namespace fbxsdk;

namespace {
using E = FbxLayerElement;

FbxLayerElementTexture* AddTextures(FbxMesh* mesh, int layer, E::EType channel, std::vector<FbxObject*> textures,
                                    std::vector<int> indices,
                                    FbxLayerElementTexture::EBlendMode blend = FbxLayerElementTexture::eTranslucent) {
    while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
    FbxLayerElementTexture* t = FbxLayerElementTexture::Create(mesh, "");
    mesh->GetLayer(layer)->SetTextures(channel, t);
    t->SetMappingMode(indices.size() == 1 ? E::eAllSame : E::eByPolygon);
    t->SetBlendMode(blend);
    for (FbxObject* o : textures) t->GetDirectArray().Add(o);
    for (int i : indices) t->GetIndexArray().Add(i);
    return t;
}

struct Scene {
    FbxScene* scene;
    explicit Scene(FbxManager* m) : scene(FbxScene::Create(m, "scene")) {}
    // A node with a mesh of the given number of triangles.
    FbxMesh* Mesh(const char* name, int polygons, FbxNode** node_out = nullptr) {
        FbxNode* node = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = FbxMesh::Create(scene, (std::string(name) + "Mesh").c_str());
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(3);
        for (int p = 0; p < polygons; p++) {
            mesh->BeginPolygon();
            for (int v : {0, 1, 2}) mesh->AddPolygon(v);
            mesh->EndPolygon();
        }
        if (node_out) *node_out = node;
        return mesh;
    }
};

// Materials by polygon, indices into the node's materials.
void SetMaterials(FbxNode* node, FbxMesh* mesh, std::vector<FbxSurfaceMaterial*> materials, std::vector<int> indices) {
    for (FbxSurfaceMaterial* m : materials) node->ConnectSrcObject(m);
    mesh->InitMaterialIndices(E::eByPolygon);
    auto& ix = mesh->GetElementMaterial(0)->GetIndexArray();
    for (size_t i = 0; i < indices.size(); i++) ix.SetAt((int)i, indices[i]);
}

FbxSurfaceMaterial* MaterialOf(FbxNode* node, FbxMesh* mesh, int polygon) {
    return node->GetSrcObject<FbxSurfaceMaterial>(mesh->GetElementMaterial(0)->GetIndexArray().GetAt(polygon));
}

// The manager's objects of a class, by name when one is given.
template <class T> int Objects(FbxManager* m, const char* name = nullptr) {
    int n = 0;
    for (int i = 0; i < m->GetObjectCount(); i++)
        if (T* o = FbxCast<T>(m->GetObject(i)); o && (!name || std::string(o->GetName()) == name)) n++;
    return n;
}

// A node of one triangle wearing one Phong, "m".
struct Worn {
    FbxNode* node;
    FbxMesh* mesh;
    FbxSurfacePhong* material;
};
Worn OnePhong(Scene& s) {
    Worn w;
    w.mesh = s.Mesh("node", 1, &w.node);
    w.material = FbxSurfacePhong::Create(s.scene, "m");
    SetMaterials(w.node, w.mesh, {w.material}, {0});
    return w;
}

FbxObject* TextureOn(FbxSurfaceMaterial* m, const char* channel) {
    return m ? m->FindProperty(channel).GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId)) : nullptr;
}
}  // namespace

TEST(MaterialConverterTables, HashesFollowTheBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t hash;
    };
    // Bytes count as signed: 0xff adds -1, 0x80 adds -128.
    for (const Case& c :
         {Case{{}, 0u}, Case{{'a'}, 3547834068u}, Case{{0xff}, 1834670820u}, Case{{1, 2, 3, 0x80}, 3814700486u}})
        EXPECT_EQ(FbxHashBytes(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes.size();

    FbxTextureSetKey a, b;
    EXPECT_EQ(a.blends[16], 5);
    EXPECT_EQ(a.material, nullptr);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(FbxHashTextureSetKey(a), FbxHashTextureSetKey(b));
    b.blends[3] = 1;
    EXPECT_FALSE(a == b);
    EXPECT_NE(FbxHashTextureSetKey(a), FbxHashTextureSetKey(b));

    TestManager M;
    FbxSurfaceMaterial* bare = FbxSurfaceMaterial::Create(M.m, "bare");
    EXPECT_EQ(FbxHashConnectedTextures(bare), 0u);
    FbxLayeredTexture* one = FbxLayeredTexture::Create(M.m, "stack 1");
    FbxLayeredTexture* two = FbxLayeredTexture::Create(M.m, "stack 2");
    FbxFileTexture* wood = FbxFileTexture::Create(M.m, "wood");
    FbxFileTexture* dirt = FbxFileTexture::Create(M.m, "dirt");
    for (FbxLayeredTexture* l : {one, two}) l->ConnectSrcObject(wood);
    one->ConnectSrcObject(dirt);
    EXPECT_NE(FbxHashConnectedTextures(one), FbxHashConnectedTextures(two));
    two->ConnectSrcObject(dirt);
    EXPECT_EQ(FbxHashConnectedTextures(one), FbxHashConnectedTextures(two));
    FbxTexture* const pointers[] = {wood, dirt};
    EXPECT_EQ(FbxHashConnectedTextures(one), FbxHashBytes(pointers, sizeof pointers));
    // Equal layered textures: same textures, order and blend modes.
    EXPECT_TRUE(*one == *two);
    two->SetTextureBlendMode(1, FbxTexture::eModulate);
    EXPECT_FALSE(*one == *two);
}

TEST(MaterialConverterTables, UVElementCopyTakesTheArraysItsModeUses) {
    struct Case {
        E::EReferenceMode mode;
        int direct, index;  // counts in the copy
    };
    for (const Case& c : {Case{E::eDirect, 3, 1}, Case{E::eIndex, 0, 2}, Case{E::eIndexToDirect, 3, 2}}) {
        TestManager M;
        FbxMesh* mesh = FbxMesh::Create(M.m, "mesh");
        FbxLayerElementUV* from = FbxLayerElementUV::Create(mesh, "from");
        FbxLayerElementUV* to = FbxLayerElementUV::Create(mesh, "to");
        for (int i = 0; i < 3; i++) from->GetDirectArray().Add(FbxVector2(i, 2 * i));
        for (int i : {2, 0}) from->GetIndexArray().Add(i);
        from->SetMappingMode(E::eByPolygonVertex);
        from->SetReferenceMode(c.mode);
        to->GetIndexArray().Add(7);  // what the copy leaves alone stays
        *to = *from;
        EXPECT_EQ(to->GetDirectArray().GetCount(), c.direct) << c.mode;
        EXPECT_EQ(to->GetIndexArray().GetCount(), c.index) << c.mode;
        if (c.direct) {
            EXPECT_EQ(to->GetDirectArray().GetAt(2), FbxVector2(2, 4)) << c.mode;
        }
        EXPECT_EQ(to->GetIndexArray().GetAt(0), c.index == 2 ? 2 : 7) << c.mode;
        EXPECT_EQ(to->GetMappingMode(), E::eByPolygonVertex);
        EXPECT_EQ(to->GetReferenceMode(), c.mode);
        EXPECT_STREQ(to->GetName(), "to");
    }
}

// A textured mesh without materials gets one carrying its textures; a
// polygon without material wears a copy of the default one; the same
// combination on two nodes is one material.
TEST(MaterialConverterConnect, MaterialsForEveryPolygon) {
    TestManager M;
    Scene s(M.m);
    FbxNode *bare_node, *a_node, *b_node;
    FbxMesh* bare = s.Mesh("bare", 2, &bare_node);
    FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
    AddTextures(bare, 0, E::eTextureDiffuse, {wood}, {0});
    FbxSurfaceLambert* clay = FbxSurfaceLambert::Create(s.scene, "clay");
    FbxMesh* a = s.Mesh("a", 2, &a_node);
    FbxMesh* b = s.Mesh("b", 1, &b_node);
    SetMaterials(a_node, a, {clay}, {0, -1});
    SetMaterials(b_node, b, {clay}, {0});
    AddTextures(a, 0, E::eTextureBump, {wood}, {0, 0});
    AddTextures(b, 0, E::eTextureBump, {wood}, {0});

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(s.scene));
    // The carrier: a Phong named after the node, with the diffuse texture.
    ASSERT_EQ(bare_node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxSurfaceMaterial* carrier = bare_node->GetSrcObject<FbxSurfaceMaterial>(0);
    EXPECT_STREQ(carrier->GetName(), "bareMat");
    EXPECT_TRUE(FbxCast<FbxSurfacePhong>(carrier));
    EXPECT_EQ(TextureOn(carrier, "DiffuseColor"), wood);
    EXPECT_EQ(MaterialOf(bare_node, bare, 0), carrier);
    EXPECT_EQ(MaterialOf(bare_node, bare, 1), carrier);
    // The converter's own "bareMat", which the clone replaced on the node, was
    // made for the conversion, not taken from the scene: it stays in the
    // manager, worn by no node and outside the scene.
    ASSERT_EQ(Objects<FbxSurfaceMaterial>(M.m, "bareMat"), 2);
    for (int i = 0; i < M.m->GetObjectCount(); i++) {
        FbxSurfaceMaterial* m = FbxCast<FbxSurfaceMaterial>(M.m->GetObject(i));
        if (!m || m == carrier || std::string(m->GetName()) != "bareMat") continue;
        EXPECT_EQ(m->GetDstObjectCount(), 0);
    }

    // Polygon 1 of a had no material: a copy of "DefaultMaterial" (a
    // Lambert, so that the bump has a channel to go to).
    FbxSurfaceMaterial* fallback = MaterialOf(a_node, a, 1);
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), "DefaultMaterial");
    EXPECT_EQ(TextureOn(fallback, "Bump"), wood);
    // Clay with the bump, on both nodes: one clone; the old clay is gone.
    FbxSurfaceMaterial* clay_bumped = MaterialOf(a_node, a, 0);
    ASSERT_NE(clay_bumped, nullptr);
    EXPECT_NE(clay_bumped, fallback);
    EXPECT_STREQ(clay_bumped->GetName(), "clay");
    EXPECT_EQ(TextureOn(clay_bumped, "Bump"), wood);
    EXPECT_EQ(MaterialOf(b_node, b, 0), clay_bumped);
    EXPECT_EQ(Objects<FbxSurfaceMaterial>(M.m, "clay"), 1);
    for (FbxMesh* m : {bare, a, b}) {
        EXPECT_EQ(m->GetLayer(0)->GetTextures(E::eTextureDiffuse), nullptr);
        EXPECT_EQ(m->GetLayer(0)->GetTextures(E::eTextureBump), nullptr);
    }
}

// Textures of a layer without materials stack over the layer below: a
// layered texture of the scene's own is kept as it is (a polygon that wears
// it without the texture above keeps it as it was), and the stack made over
// it is made once for both polygons that wear one.
TEST(MaterialConverterConnect, OwnLayeredTexturesAreNotChanged) {
    TestManager M;
    Scene s(M.m);
    FbxNode* node;
    FbxMesh* mesh = s.Mesh("node", 3, &node);
    SetMaterials(node, mesh, {FbxSurfaceLambert::Create(s.scene, "clay")}, {0, 0, 0});
    FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
    FbxFileTexture* dirt = FbxFileTexture::Create(s.scene, "dirt");
    FbxLayeredTexture* own = FbxLayeredTexture::Create(s.scene, "own");
    own->ConnectSrcObject(wood);
    AddTextures(mesh, 0, E::eTextureDiffuse, {own}, {0, 0, 0});
    AddTextures(mesh, 1, E::eTextureDiffuse, {dirt}, {0, 0, -1}, FbxLayerElementTexture::eAdd);

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(s.scene));
    EXPECT_EQ(own->GetSrcObjectCount<FbxTexture>(), 1);
    ASSERT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
    EXPECT_EQ(TextureOn(MaterialOf(node, mesh, 2), "DiffuseColor"), own);
    auto* stack = FbxCast<FbxLayeredTexture>(TextureOn(MaterialOf(node, mesh, 0), "DiffuseColor"));
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(MaterialOf(node, mesh, 1), MaterialOf(node, mesh, 0));
    EXPECT_STREQ(stack->GetName(), "NewLayeredTexture0");
    ASSERT_EQ(stack->GetSrcObjectCount<FbxTexture>(), 2);
    EXPECT_EQ(stack->GetSrcObject<FbxTexture>(0), own);
    EXPECT_EQ(stack->GetSrcObject<FbxTexture>(1), dirt);
    FbxTexture::EBlendMode mode;
    ASSERT_TRUE(stack->GetTextureBlendMode(1, mode));
    EXPECT_EQ(mode, FbxTexture::eAdditive);
    // The second polygon's equal stack gave way to the first one.
    EXPECT_EQ(Objects<FbxLayeredTexture>(M.m), 2);
}

// Once the texture elements are gone, UV sets of other channels become
// the plain (diffuse) UV set: in their own layer when it has none, else in
// a new layer.
TEST(MaterialConverterConnect, ChannelUVSetsMoveToThePlainSlot) {
    struct Case {
        const char* what;
        bool layer_has_plain;
        int layers_after;
        int bump_layer;  // where the bump UV set ends up as the plain one
    };
    for (const Case& c : {Case{"free slot", false, 1, 0}, Case{"slot taken", true, 2, 1}}) {
        SCOPED_TRACE(c.what);
        TestManager M;
        Scene s(M.m);
        FbxNode* node;
        FbxMesh* mesh = s.Mesh("node", 1, &node);
        SetMaterials(node, mesh, {FbxSurfaceLambert::Create(s.scene, "clay")}, {0});
        AddTextures(mesh, 0, E::eTextureBump, {FbxFileTexture::Create(s.scene, "bumps")}, {0});
        FbxLayerElementUV* plain = nullptr;
        if (c.layer_has_plain) mesh->GetLayer(0)->SetUVs(plain = FbxLayerElementUV::Create(mesh, "plain"));
        FbxLayerElementUV* bump = FbxLayerElementUV::Create(mesh, "bumpmap");
        mesh->GetLayer(0)->SetUVs(bump, E::eTextureBump);
        FbxMaterialConverter conv(*M.m);
        ASSERT_TRUE(conv.ConnectTexturesToMaterials(s.scene));
        ASSERT_EQ(mesh->GetLayerCount(), c.layers_after);
        EXPECT_EQ(mesh->GetLayer(0)->GetUVs(E::eTextureBump), nullptr);
        EXPECT_EQ(mesh->GetLayer(c.bump_layer)->GetUVs(), bump);
        if (plain) {
            EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), plain);
        }
        // The direct array was emptied: it lists the node's materials.
        auto& direct = mesh->GetLayer(0)->GetMaterials()->GetDirectArray();
        ASSERT_EQ(direct.GetCount(), node->GetMaterialCount());
        EXPECT_EQ(direct.GetAt(0), node->GetMaterial(0));
    }
}

// A material element outside layer 0 stops both directions.
TEST(MaterialConverterConnect, MaterialElementOutsideTheFirstLayerIsRefused) {
    for (bool forward : {true, false}) {
        TestManager M;
        Scene s(M.m);
        FbxNode* node;
        FbxMesh* mesh = s.Mesh("node", 1, &node);
        SetMaterials(node, mesh, {FbxSurfaceLambert::Create(s.scene, "clay")}, {0});
        FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
        AddTextures(mesh, 0, E::eTextureDiffuse, {wood}, {0});
        mesh->CreateLayer();
        FbxLayerElementMaterial* second = FbxLayerElementMaterial::Create(mesh, "");
        second->SetMappingMode(E::eAllSame);
        second->SetReferenceMode(E::eIndexToDirect);
        second->GetIndexArray().Add(0);
        mesh->GetLayer(1)->SetMaterials(second);
        FbxMaterialConverter conv(*M.m);
        EXPECT_FALSE(forward ? conv.ConnectTexturesToMaterials(s.scene) : conv.AssignTexturesToLayerElements(s.scene));
        EXPECT_NE(mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse), nullptr) << forward;
    }
}

// Back to layer elements: each channel's texture goes to its own element
// type, finding its UV set by name; UV sets no texture asks for come back.
TEST(MaterialConverterAssign, TexturesFindTheirUVSets) {
    TestManager M;
    Scene s(M.m);
    FbxNode* node;
    FbxMesh* mesh = s.Mesh("node", 2, &node);
    FbxSurfacePhong* plain = FbxSurfacePhong::Create(s.scene, "plain");
    FbxSurfacePhong* bumpy = FbxSurfacePhong::Create(s.scene, "bumpy");
    SetMaterials(node, mesh, {plain, bumpy}, {0, 1});
    FbxFileTexture* bumps = FbxFileTexture::Create(s.scene, "bumps");
    bumps->UVSet.Set(FbxString("detail"));
    FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
    wood->UVSet.Set(FbxString("missing"));
    bumpy->FindProperty("Bump").ConnectSrcObject(bumps);
    plain->FindProperty("DiffuseColor").ConnectSrcObject(wood);
    FbxLayerElementUV* base = FbxLayerElementUV::Create(mesh, "base");
    FbxLayerElementUV* detail = FbxLayerElementUV::Create(mesh, "detail");
    mesh->GetLayer(0)->SetUVs(base);
    mesh->CreateLayer();
    mesh->GetLayer(1)->SetUVs(detail);

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.AssignTexturesToLayerElements(s.scene));
    FbxLayerElementTexture* bump_element = mesh->GetLayer(0)->GetTextures(E::eTextureBump);
    ASSERT_NE(bump_element, nullptr);
    EXPECT_EQ(bump_element->GetMappingMode(), E::eByPolygon);
    EXPECT_EQ(bump_element->GetDirectArray().GetAt(0), bumps);
    EXPECT_EQ(bump_element->GetIndexArray().GetAt(0), -1);
    EXPECT_EQ(bump_element->GetIndexArray().GetAt(1), 0);
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(E::eTextureBump), detail);
    FbxLayerElementTexture* diffuse = mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse);
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->GetIndexArray().GetAt(0), 0);
    // "base" was asked for by no texture: back in the first free plain slot.
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), base);
    EXPECT_EQ(mesh->GetLayer(1)->GetUVs(), nullptr);
    // The materials no longer hold the textures; the element lists them,
    // and the node gains no connection to them.
    EXPECT_EQ(TextureOn(bumpy, "Bump"), nullptr);
    EXPECT_EQ(node->GetSrcObjectCount<FbxTexture>(), 0);
    auto& direct = mesh->GetElementMaterial(0)->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 2);
    EXPECT_EQ(direct.GetAt(1), bumpy);
}

// The material element of a node's geometry lists the node's materials
// afterwards, in node order, also when it is an element of no owner (one
// that does not mirror the node).
TEST(MaterialConverterAssign, TheMaterialElementListsTheNodesMaterials) {
    TestManager M;
    Scene s(M.m);
    FbxNode* node = nullptr;
    FbxMesh* mesh = s.Mesh("one", 2, &node);
    mesh->CreateLayer();
    std::vector<FbxSurfaceMaterial*> worn;
    for (const char* name : {"plain", "bumpy"}) {
        worn.push_back(FbxSurfacePhong::Create(s.scene, name));
        node->ConnectSrcObject(worn.back());
    }
    FbxLayerElementMaterial* loose = FbxLayerElementMaterial::Create(nullptr, "");
    loose->SetMappingMode(E::eByPolygon);
    loose->SetReferenceMode(E::eIndexToDirect);
    for (int i : {1, 0}) loose->GetIndexArray().Add(i);
    mesh->GetLayer(0)->SetMaterials(loose);
    worn[0]->FindProperty("DiffuseColor").ConnectSrcObject(FbxFileTexture::Create(s.scene, "wood"));
    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.AssignNodeTexturesToLayerElements(node));
    auto& direct = mesh->GetLayer(0)->GetMaterials()->GetDirectArray();
    ASSERT_EQ(direct.GetCount(), 2);
    EXPECT_EQ(direct.GetAt(0), worn[0]);
    EXPECT_EQ(direct.GetAt(1), worn[1]);
    // An element of no owner is its maker's to release.
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), loose);
    mesh->GetLayer(0)->SetMaterials(nullptr);
    loose->Release();
}

// UV sets no texture asks for go back in layer order, each to the first
// layer without one: a mesh with an untextured material, or with a texture
// naming none of its sets.
TEST(MaterialConverterAssign, UnaskedUVSetsGoToTheFirstFreeLayers) {
    struct Case {
        const char* what;
        std::vector<const char*> before, after;  // a layer's UV set by name; null for none
    };
    const std::vector<Case> cases = {
        {"one a layer", {"first", "second", "third"}, {"first", "second", "third"}},
        {"after a layer without", {nullptr, "second", nullptr, "fourth"}, {"second", "fourth", nullptr, nullptr}},
    };
    for (const Case& c : cases)
        for (bool textured : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (textured ? ", textured" : ""));
            TestManager M;
            Scene s(M.m);
            auto [node, mesh, m] = OnePhong(s);
            if (textured) {
                FbxFileTexture* t = FbxFileTexture::Create(s.scene, "t");
                t->UVSet.Set(FbxString("elsewhere"));
                m->FindProperty("DiffuseColor").ConnectSrcObject(t);
            }
            while (mesh->GetLayerCount() < (int)c.before.size()) mesh->CreateLayer();
            for (size_t l = 0; l < c.before.size(); l++)
                if (c.before[l]) mesh->GetLayer((int)l)->SetUVs(FbxLayerElementUV::Create(mesh, c.before[l]));
            FbxMaterialConverter conv(*M.m);
            ASSERT_TRUE(conv.AssignTexturesToLayerElements(s.scene));
            ASSERT_EQ(mesh->GetLayerCount(), (int)c.after.size());
            for (size_t l = 0; l < c.after.size(); l++) {
                FbxLayerElementUV* uv = mesh->GetLayer((int)l)->GetUVs();
                EXPECT_STREQ(uv ? uv->GetName() : nullptr, c.after[l]) << l;
            }
            EXPECT_EQ(mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse) != nullptr, textured);
        }
}

namespace {
// Keeps a mesh's material element aside while the mesh's content is out of
// memory.
struct MaterialsAside : FbxPeripheral {
    FbxLayerElementMaterial* aside = nullptr;
    int loads = 0;
    void Reset() override {}
    bool CanBeUnloaded(FbxObject* object) override { return FbxCast<FbxMesh>(object) != nullptr; }
    bool UnloadContentOf(FbxObject* object) override {
        FbxLayer* layer = FbxCast<FbxMesh>(object)->GetLayer(0);
        aside = layer->GetMaterials();
        layer->SetMaterials(nullptr);
        return true;
    }
    bool LoadContentOf(FbxObject* object) override {
        FbxCast<FbxMesh>(object)->GetLayer(0)->SetMaterials(aside);
        loads++;
        return true;
    }
};
}  // namespace

// A geometry whose content is out of memory is loaded before its
// materials' textures move into its layers.
TEST(MaterialConverterAssign, UnloadedContentIsLoadedFirst) {
    TestManager M;
    Scene s(M.m);
    auto [node, mesh, m] = OnePhong(s);
    FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
    m->FindProperty("DiffuseColor").ConnectSrcObject(wood);
    MaterialsAside peripheral;
    s.scene->SetPeripheral(&peripheral);
    ASSERT_EQ(mesh->ContentUnload(), 1);
    ASSERT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    FbxMaterialConverter conv(*M.m);
    EXPECT_TRUE(conv.AssignNodeTexturesToLayerElements(node));
    s.scene->SetPeripheral(nullptr);
    EXPECT_EQ(peripheral.loads, 1);
    EXPECT_TRUE(mesh->ContentIsLoaded());
    FbxLayerElementTexture* diffuse = mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse);
    ASSERT_NE(diffuse, nullptr);
    ASSERT_EQ(diffuse->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(diffuse->GetDirectArray().GetAt(0), wood);
}

// A texture asked for twice by UV set takes the saved set once, then a copy.
TEST(MaterialConverterAssign, ASecondUserOfAUVSetGetsACopy) {
    TestManager M;
    Scene s(M.m);
    auto [node, mesh, m] = OnePhong(s);
    FbxFileTexture* a = FbxFileTexture::Create(s.scene, "a");
    FbxFileTexture* b = FbxFileTexture::Create(s.scene, "b");
    for (FbxFileTexture* t : {a, b}) t->UVSet.Set(FbxString("shared"));
    m->FindProperty("DiffuseColor").ConnectSrcObject(a);
    m->FindProperty("SpecularColor").ConnectSrcObject(b);
    FbxLayerElementUV* shared = FbxLayerElementUV::Create(mesh, "shared");
    shared->SetMappingMode(E::eByPolygonVertex);
    shared->SetReferenceMode(E::eDirect);
    for (int i = 0; i < 3; i++) shared->GetDirectArray().Add(FbxVector2(i, 1));
    mesh->GetLayer(0)->SetUVs(shared);

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.AssignTexturesToLayerElements(s.scene));
    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), shared);
    FbxLayerElementUV* copy = mesh->GetLayer(0)->GetUVs(E::eTextureSpecular);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_STREQ(copy->GetName(), "shared");
    ASSERT_EQ(copy->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(copy->GetDirectArray().GetAt(2), FbxVector2(2, 1));
    FbxLayerElementTexture* specular = mesh->GetLayer(0)->GetTextures(E::eTextureSpecular);
    ASSERT_NE(specular, nullptr);
    EXPECT_EQ(specular->GetMappingMode(), E::eAllSame);
    EXPECT_EQ(specular->GetDirectArray().GetAt(0), b);
}

// Both directions in turn give every polygon back the texture it had on
// each channel.
TEST(MaterialConverterRoundTrip, PolygonsKeepTheirTextures) {
    struct Case {
        const char* what;
        std::vector<int> materials;      // per polygon, into {clay, tin}
        std::vector<int> diffuse, bump;  // per polygon, into {wood, dirt}; -1 none
    };
    const std::vector<Case> cases = {
        {"one material, mixed textures", {0, 0, 0}, {0, 1, -1}, {-1, -1, 1}},
        {"two materials, one texture", {0, 1, 0}, {0, 0, 0}, {-1, -1, -1}},
        {"same material, same textures", {1, 1}, {1, 1}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestManager M;
        Scene s(M.m);
        FbxNode* node;
        FbxMesh* mesh = s.Mesh("node", (int)c.materials.size(), &node);
        SetMaterials(node, mesh, {FbxSurfacePhong::Create(s.scene, "clay"), FbxSurfacePhong::Create(s.scene, "tin")},
                     c.materials);
        FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
        FbxFileTexture* dirt = FbxFileTexture::Create(s.scene, "dirt");
        AddTextures(mesh, 0, E::eTextureDiffuse, {wood, dirt}, c.diffuse);
        AddTextures(mesh, 0, E::eTextureBump, {wood, dirt}, c.bump);
        FbxObject* const textures[] = {wood, dirt};
        auto expected = [&](const std::vector<int>& v, int p) {
            return v[(size_t)p] < 0 ? nullptr : textures[v[(size_t)p]];
        };

        FbxMaterialConverter conv(*M.m);
        ASSERT_TRUE(conv.ConnectTexturesToMaterials(s.scene));
        for (int p = 0; p < mesh->GetPolygonCount(); p++) {
            FbxSurfaceMaterial* m = MaterialOf(node, mesh, p);
            ASSERT_NE(m, nullptr) << p;
            EXPECT_STREQ(m->GetName(), c.materials[(size_t)p] ? "tin" : "clay") << p;
            EXPECT_EQ(TextureOn(m, "DiffuseColor"), expected(c.diffuse, p)) << p;
            EXPECT_EQ(TextureOn(m, "Bump"), expected(c.bump, p)) << p;
        }
        ASSERT_TRUE(conv.AssignTexturesToLayerElements(s.scene));
        for (auto [type, indices] : {std::pair{E::eTextureDiffuse, c.diffuse}, std::pair{E::eTextureBump, c.bump}}) {
            FbxObject* got_any = nullptr;
            for (int p = 0; p < mesh->GetPolygonCount(); p++) {
                FbxObject* got = nullptr;
                for (int l = 0; l < mesh->GetLayerCount() && !got; l++)
                    if (FbxLayerElementTexture* e = mesh->GetLayer(l)->GetTextures(type)) {
                        const int i = e->GetIndexArray().GetAt(e->GetMappingMode() == E::eAllSame ? 0 : p);
                        if (i >= 0) got = e->GetDirectArray().GetAt(i);
                    }
                EXPECT_EQ(got, expected(indices, p)) << type << " " << p;
                if (got) got_any = got;
            }
            if (!got_any) {
                EXPECT_EQ(mesh->GetLayer(0)->GetTextures(type), nullptr) << type;
            }
        }
    }
}

// A geometry that does not convert is left as it came: a texture element
// mapped by polygon vertex, or one in direct mode (textures named by
// position, not by index). A geometry without materials keeps no trace of
// the carrier made for it: no material element naming it, no material on
// the node.
TEST(MaterialConverterConnect, RefusedGeometryIsLeftAsItCame) {
    struct Case {
        const char* what;
        E::EMappingMode mapping;
        E::EReferenceMode reference;
        int polygons;
        bool with_materials;
    };
    for (const Case& c : {Case{"by polygon vertex", E::eByPolygonVertex, E::eIndexToDirect, 2, false},
                          Case{"direct, one for all", E::eAllSame, E::eDirect, 1, false},
                          Case{"direct, by polygon", E::eByPolygon, E::eDirect, 2, false},
                          Case{"direct, with a material", E::eByPolygon, E::eDirect, 2, true}}) {
        SCOPED_TRACE(c.what);
        TestManager M;
        Scene s(M.m);
        FbxNode* node;
        FbxMesh* mesh = s.Mesh("node", c.polygons, &node);
        FbxSurfaceLambert* clay = FbxSurfaceLambert::Create(s.scene, "clay");
        if (c.with_materials) SetMaterials(node, mesh, {clay}, {0, 0});
        FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
        FbxFileTexture* stone = FbxFileTexture::Create(s.scene, "stone");
        FbxLayerElementTexture* t = AddTextures(mesh, 0, E::eTextureDiffuse, {wood, stone}, {});
        t->SetMappingMode(c.mapping);
        t->SetReferenceMode(c.reference);
        if (c.reference != E::eDirect)
            for (int p = 0; p < c.polygons; p++) t->GetIndexArray().Add(0);
        FbxMaterialConverter conv(*M.m);
        EXPECT_FALSE(conv.ConnectTexturesToMaterials(s.scene));
        ASSERT_EQ(mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse), t);
        EXPECT_EQ(t->GetReferenceMode(), c.reference);
        EXPECT_EQ(t->GetMappingMode(), c.mapping);
        EXPECT_EQ(t->GetIndexArray().GetCount(), c.reference == E::eDirect ? 0 : c.polygons);
        ASSERT_EQ(t->GetDirectArray().GetCount(), 2);
        EXPECT_EQ(t->GetDirectArray().GetAt(0), wood);
        EXPECT_EQ(Objects<FbxSurfaceMaterial>(M.m, "nodeMat"), 0);
        if (c.with_materials) {
            ASSERT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
            EXPECT_EQ(node->GetSrcObject<FbxSurfaceMaterial>(0), clay);
            EXPECT_EQ(TextureOn(clay, "DiffuseColor"), nullptr);
        } else {
            EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
            EXPECT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 0);
        }
    }
}

// A texture the material holds on a channel already (a file can carry one
// beside its texture elements) stays on the clone that takes the
// material's place, before the element's texture of that channel.
TEST(MaterialConverterConnect, TexturesAlreadyOnTheMaterialStayOnItsClone) {
    TestManager M;
    Scene s(M.m);
    auto [node, mesh, m] = OnePhong(s);
    FbxFileTexture* bumps = FbxFileTexture::Create(s.scene, "bumps");
    FbxFileTexture* knots = FbxFileTexture::Create(s.scene, "knots");
    FbxFileTexture* wood = FbxFileTexture::Create(s.scene, "wood");
    m->FindProperty("Bump").ConnectSrcObject(bumps);
    m->FindProperty("DiffuseColor").ConnectSrcObject(knots);
    AddTextures(mesh, 0, E::eTextureDiffuse, {wood}, {0});

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(s.scene));
    ASSERT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxSurfaceMaterial* made = node->GetSrcObject<FbxSurfaceMaterial>(0);
    EXPECT_EQ(TextureOn(made, "Bump"), bumps);
    FbxProperty diffuse = made->FindProperty("DiffuseColor");
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxTexture::ClassId);
    ASSERT_EQ(diffuse.GetSrcObjectCount(textures), 2);
    EXPECT_EQ(diffuse.GetSrcObject(textures, 0), knots);
    EXPECT_EQ(diffuse.GetSrcObject(textures, 1), wood);
}
