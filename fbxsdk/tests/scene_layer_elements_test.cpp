// The scene's passes over material and texture layer elements (after a
// read, before a write), the videos of media files, and the inherit-type
// fix-up of older skeletons.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using E = FbxLayerElement;

struct Rig {
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "s");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* node = FbxNode::Create(scene, "node");
    Rig() {
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        mesh->CreateLayer();
    }
    ~Rig() { m->Destroy(); }
    FbxSurfaceMaterial* Material(const char* name, bool connect = true) {
        FbxSurfaceMaterial* x = FbxSurfaceLambert::Create(scene, name);
        if (connect) node->ConnectSrcObject(x);
        return x;
    }
    FbxFileTexture* Texture(const char* name, bool connect = true) {
        FbxFileTexture* t = FbxFileTexture::Create(scene, name);
        if (connect) node->ConnectSrcObject(t);
        return t;
    }
    // The arrays are filled before the element has its geometry, as a file
    // read leaves them (the node's materials come later): the direct array
    // may list other materials than the node.
    FbxLayerElementMaterial* MaterialElement(E::EReferenceMode mode, std::vector<int> indices,
                                             std::vector<FbxObject*> direct = {}) {
        FbxLayerElementMaterial* e = FbxLayerElementMaterial::Create(nullptr, "");
        e->SetMappingMode(E::eByPolygon);
        e->SetReferenceMode(mode);
        for (int i : indices) e->GetIndexArray().Add(i);
        for (FbxObject* o : direct) e->GetDirectArray().Add(o);
        e->SetOwner(mesh);
        mesh->GetLayer(0)->SetMaterials(e);
        return e;
    }
    FbxLayerElementTexture* TextureElement(E::EType channel, E::EReferenceMode mode, std::vector<int> indices,
                                           std::vector<FbxObject*> direct = {}) {
        FbxLayerElementTexture* e = FbxLayerElementTexture::Create(mesh, "");
        mesh->GetLayer(0)->SetTextures(channel, e);
        e->SetReferenceMode(mode);
        for (int i : indices) e->GetIndexArray().Add(i);
        for (FbxObject* o : direct) e->GetDirectArray().Add(o);
        return e;
    }
};

std::vector<int> Indices(FbxLayerElementTemplate<FbxObject*>* e) {
    std::vector<int> out;
    for (int i = 0; i < e->GetIndexArray().GetCount(); i++) out.push_back(e->GetIndexArray().GetAt(i));
    return out;
}

std::vector<FbxObject*> Direct(FbxLayerElementTemplate<FbxObject*>* e) {
    std::vector<FbxObject*> out;
    for (int i = 0; i < e->GetDirectArray().GetCount(); i++) out.push_back(e->GetDirectArray().GetAt(i));
    return out;
}

std::vector<FbxObject*> NodeMaterials(FbxNode* node) {
    std::vector<FbxObject*> out;
    for (int i = 0; i < node->GetMaterialCount(); i++) out.push_back(node->GetMaterial(i));
    return out;
}
}  // namespace

TEST(SceneLayerElements, AfterAReadMaterialElementsListTheNodesMaterials) {
    Rig r;
    FbxObject* a = r.Material("a");
    FbxObject* b = r.Material("b");
    // Direct: the direct array is completed up to the node's materials.
    FbxLayerElementMaterial* direct = r.MaterialElement(E::eDirect, {}, {a});
    r.scene->BuildMaterialLayersDirectArray();
    EXPECT_EQ(direct->GetReferenceMode(), E::eDirect);
    EXPECT_EQ(Direct(direct), (std::vector<FbxObject*>{a, b}));

    // Index to direct as a file gives it: indices into the node's materials,
    // one beyond them names none.
    FbxLayerElementMaterial* indexed = r.MaterialElement(E::eIndexToDirect, {1, 0, 2, 1});
    r.scene->BuildMaterialLayersDirectArray();
    EXPECT_EQ(Direct(indexed), (std::vector<FbxObject*>{a, b}));
    EXPECT_EQ(Indices(indexed), (std::vector<int>{1, 0, -1, 1}));

    // A direct array listing a material the node lacks: it keeps its place
    // in the array and the node's list starts with the array's materials.
    FbxObject* c = r.Material("c", false);
    FbxLayerElementMaterial* own = r.MaterialElement(E::eIndex, {0, 1}, {c});
    r.scene->BuildMaterialLayersDirectArray();
    EXPECT_EQ(own->GetReferenceMode(), E::eIndexToDirect);
    EXPECT_EQ(Direct(own), (std::vector<FbxObject*>{c, a, b}));
    EXPECT_EQ(Indices(own), (std::vector<int>{1, 2}));
    EXPECT_EQ(NodeMaterials(r.node), (std::vector<FbxObject*>{c, a, b}));
}

// Only elements in index mode change: each entry then names, through the
// element's direct array, the node material it named (or none: -1); a second
// run changes nothing.
TEST(SceneLayerElements, IndexModeMaterialElementsBecomeIndexToDirect) {
    struct Case {
        E::EReferenceMode mode;
        std::vector<int> indices;
        std::vector<int> materials_after;  // node material per entry, -1 none
    };
    const Case cases[] = {
        {E::eIndex, {2, 0, 2}, {2, 0, 2}},
        {E::eIndex, {3, 1, -1}, {-1, 1, -1}},
    };
    for (const Case& c : cases) {
        Rig r;
        FbxObject* m[] = {r.Material("a"), r.Material("b"), r.Material("c")};
        FbxLayerElementMaterial* e = r.MaterialElement(c.mode, c.indices);
        r.scene->ConvertMaterialElementsToIndexToDirect();
        EXPECT_EQ(e->GetReferenceMode(), E::eIndexToDirect);
        const std::vector<int> indices = Indices(e);
        const std::vector<FbxObject*> direct = Direct(e);
        ASSERT_EQ(indices.size(), c.materials_after.size());
        for (size_t j = 0; j < indices.size(); j++) {
            if (c.materials_after[j] < 0) {
                EXPECT_EQ(indices[j], -1) << j;
            } else {
                ASSERT_GE(indices[j], 0) << j;
                ASSERT_LT(indices[j], (int)direct.size()) << j;
                EXPECT_EQ(direct[(size_t)indices[j]], m[c.materials_after[j]]) << j;
            }
        }
        r.scene->ConvertMaterialElementsToIndexToDirect();
        EXPECT_EQ(Indices(e), indices);
        EXPECT_EQ(Direct(e), direct);
    }
    // Index-to-direct elements stay as they are, and so does a geometry
    // without a node.
    Rig r;
    r.Material("a");
    r.Material("b");
    FbxLayerElementMaterial* kept = r.MaterialElement(E::eIndexToDirect, {1, 0});
    r.scene->ConvertMaterialElementsToIndexToDirect();
    EXPECT_EQ(Indices(kept), (std::vector<int>{1, 0}));
    FbxLayerElementMaterial* e = r.MaterialElement(E::eIndex, {0});
    r.node->SetNodeAttribute(nullptr);
    r.scene->ConvertMaterialElementsToIndexToDirect();
    EXPECT_EQ(e->GetReferenceMode(), E::eIndex);
    EXPECT_EQ(Indices(e), (std::vector<int>{0}));
}

TEST(SceneLayerElements, AfterAReadTextureElementsListTheNodesTextures) {
    Rig r;
    FbxObject* t0 = r.Texture("t0");
    FbxObject* t1 = r.Texture("t1");
    FbxLayerElementTexture* diffuse = r.TextureElement(E::eTextureDiffuse, E::eDirect, {});
    FbxLayerElementTexture* emissive = r.TextureElement(E::eTextureEmissive, E::eDirect, {});
    FbxLayerElementTexture* bump = r.TextureElement(E::eTextureBump, E::eIndex, {1, 5, 1, -1});
    FbxLayerElementTexture* empty = r.TextureElement(E::eTextureSpecular, E::eIndex, {});
    r.scene->BuildTextureLayersDirectArray();
    // Only the first channel's direct array is filled in direct mode.
    EXPECT_EQ(Direct(diffuse), (std::vector<FbxObject*>{t0, t1}));
    EXPECT_TRUE(Direct(emissive).empty());
    EXPECT_EQ(emissive->GetReferenceMode(), E::eDirect);
    // Indices become positions in the direct array, in the order of use.
    EXPECT_EQ(bump->GetReferenceMode(), E::eIndexToDirect);
    EXPECT_EQ(Direct(bump), (std::vector<FbxObject*>{t1}));
    EXPECT_EQ(Indices(bump), (std::vector<int>{0, -1, 0, -1}));
    EXPECT_EQ(empty->GetReferenceMode(), E::eIndexToDirect);
}

TEST(SceneLayerElements, BeforeAWriteNodesTakeTheirElementsMaterials) {
    Rig r;
    FbxObject* m0 = r.Material("m0", false);
    FbxObject* m1 = r.Material("m1", false);
    // Direct items, one per polygon, repeating a material.
    FbxLayerElementMaterial* e = r.MaterialElement(E::eDirect, {}, {m0, m1, m0});
    // A geometry that no node uses loses its material elements.
    FbxMesh* lone = FbxMesh::Create(r.scene, "lone");
    lone->CreateLayer();
    lone->GetLayer(0)->SetMaterials(FbxLayerElementMaterial::Create(lone, ""));
    r.scene->ConnectMaterials();
    EXPECT_EQ(e->GetReferenceMode(), E::eIndexToDirect);
    EXPECT_EQ(NodeMaterials(r.node), (std::vector<FbxObject*>{m0, m1}));
    EXPECT_EQ(Indices(e), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(lone->GetLayer(0)->GetMaterials(), nullptr);
    EXPECT_EQ(lone->GetLayerElementCount(), 0);
}

TEST(SceneLayerElements, BeforeAWriteIndicesNameTheNodesMaterials) {
    struct Case {
        const char* what;
        bool explicit_direct;  // the direct array lists b, a; else it is empty
    };
    for (const Case c : {Case{"as read from a file", false}, Case{"listed by the element", true}}) {
        SCOPED_TRACE(c.what);
        Rig r;
        FbxObject* a = r.Material("a");
        FbxObject* b = r.Material("b");
        std::vector<FbxObject*> direct;
        if (c.explicit_direct) direct = {b, a};
        FbxLayerElementMaterial* e = r.MaterialElement(E::eIndexToDirect, {0, 1, 0}, direct);
        std::vector<FbxObject*> worn;
        for (int i : Indices(e)) worn.push_back(c.explicit_direct ? direct[(size_t)i] : NodeMaterials(r.node)[i]);
        r.scene->ConnectMaterials();
        // Whatever the element held, the file's indices into the node's
        // materials give each polygon the material it wore.
        ASSERT_EQ(Indices(e).size(), worn.size());
        for (size_t p = 0; p < worn.size(); p++) EXPECT_EQ(NodeMaterials(r.node)[Indices(e)[p]], worn[p]) << p;
        // An array that was empty is left empty: it goes on following the
        // node. A listed one keeps its items, which the node's list starts
        // with.
        r.Material("later");
        std::vector<FbxObject*> listed = NodeMaterials(r.node);
        ASSERT_EQ(listed.size(), 3u);
        if (c.explicit_direct) listed.pop_back();
        EXPECT_EQ(Direct(e), listed);
    }
}

TEST(SceneLayerElements, AnAssetMaterialIsReplacedOnEveryNodeByItsReference) {
    Rig r;
    FbxNode* second = FbxNode::Create(r.scene, "second");
    second->SetNodeAttribute(r.mesh);
    FbxSurfaceMaterial* asset = r.Material("asset");
    second->ConnectSrcObject(asset);
    FbxProperty id = FbxProperty::Create(asset, FbxStringDT(), "DIZIAssetReferenceID");
    id.Set(FbxString("X"));
    r.MaterialElement(E::eIndexToDirect, {0});
    r.scene->ConnectMaterials();
    EXPECT_EQ(r.scene->GetMaterial("asset"), nullptr);
    FbxObject* placeholder = nullptr;
    for (int i = 0; i < r.node->GetSrcObjectCount(); i++)
        if (!std::strcmp(r.node->GetSrcObject(i)->GetName(), "asset")) placeholder = r.node->GetSrcObject(i);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->Is<FbxSurfaceMaterial>());
    EXPECT_STREQ(placeholder->GetName(), "asset");
    FbxProperty copied = placeholder->FindProperty("DIZIAssetReferenceID");
    ASSERT_TRUE(copied.IsValid());
    EXPECT_STREQ(copied.Get<FbxString>().Buffer(), "X");
    EXPECT_TRUE(copied.GetFlag(FbxPropertyFlags::eStatic));
    // Both nodes share the one placeholder.
    EXPECT_TRUE(second->IsConnectedSrcObject(placeholder));
    EXPECT_EQ(r.node->GetMaterialCount(), 0);
}

TEST(SceneLayerElements, BeforeAWriteNodesTakeTheirElementsTextures) {
    Rig r;
    FbxObject* t0 = r.Texture("t0", false);
    FbxObject* t1 = r.Texture("t1", false);
    FbxLayerElementTexture* direct = r.TextureElement(E::eTextureDiffuse, E::eDirect, {}, {t0, t1});
    FbxLayerElementTexture* indexed = r.TextureElement(E::eTextureBump, E::eIndexToDirect, {1, 2, 0}, {t1});
    FbxMesh* lone = FbxMesh::Create(r.scene, "lone");
    lone->CreateLayer();
    lone->GetLayer(0)->SetTextures(E::eTextureDiffuse, FbxLayerElementTexture::Create(lone, ""));
    r.scene->ConnectTextures();
    EXPECT_EQ(direct->GetReferenceMode(), E::eIndexToDirect);
    EXPECT_EQ(Indices(direct), (std::vector<int>{0, 1}));
    EXPECT_EQ(Indices(indexed), (std::vector<int>{-1, -1, 0}));
    EXPECT_TRUE(r.node->IsConnectedSrcObject(t0));
    EXPECT_TRUE(r.node->IsConnectedSrcObject(t1));
    EXPECT_EQ(lone->GetLayer(0)->GetTextures(E::eTextureDiffuse), nullptr);
    EXPECT_EQ(lone->GetLayerElementCount(), 0);
}

// Two triangles wearing "stone" and "clay" (in that order, by polygon)
// take "wood" and "marble" from a diffuse element by polygon; a second
// layer without materials lays "dents" on the bump channel of both.
TEST(SceneLayerElements, BeforeAWriteTheElementsTexturesGoOntoTheMaterialsTheirPolygonsWear) {
    Rig r;
    r.mesh->InitControlPoints(3);
    for (int p = 0; p < 2; p++) {
        r.mesh->BeginPolygon();
        for (int i = 0; i < 3; i++) r.mesh->AddPolygon(i);
        r.mesh->EndPolygon();
    }
    FbxSurfaceMaterial* clay = r.Material("clay");
    FbxSurfaceMaterial* stone = r.Material("stone");
    r.MaterialElement(E::eIndexToDirect, {1, 0});
    FbxObject* wood = r.Texture("wood", false);
    FbxObject* marble = r.Texture("marble", false);
    FbxObject* dents = r.Texture("dents", false);
    r.TextureElement(E::eTextureDiffuse, E::eIndexToDirect, {0, 1}, {wood, marble})->SetMappingMode(E::eByPolygon);
    FbxLayerElementTexture* bump = FbxLayerElementTexture::Create(r.mesh, "");
    bump->SetMappingMode(E::eAllSame);
    bump->SetReferenceMode(E::eDirect);
    bump->GetDirectArray().Add(dents);
    r.mesh->GetLayer(r.mesh->CreateLayer())->SetTextures(E::eTextureBump, bump);
    r.scene->ConnectMaterials();
    r.scene->ConvertTextureLayersToConnections();
    auto channel = [](FbxSurfaceMaterial* m, const char* name) {
        std::vector<FbxObject*> out;
        FbxProperty p = m->FindProperty(name);
        for (int i = 0; i < p.GetSrcObjectCount(); i++) out.push_back(p.GetSrcObject(i));
        return out;
    };
    EXPECT_EQ(channel(stone, "DiffuseColor"), (std::vector<FbxObject*>{wood}));
    EXPECT_EQ(channel(clay, "DiffuseColor"), (std::vector<FbxObject*>{marble}));
    EXPECT_EQ(channel(stone, "Bump"), (std::vector<FbxObject*>{dents}));
    EXPECT_EQ(channel(clay, "Bump"), (std::vector<FbxObject*>{dents}));
}

// A geometry without texture elements gets them from its node's materials;
// one that has them keeps them; one without a node loses them.
TEST(SceneLayerElements, BeforeAWriteTextureElementsAreMadeFromTheMaterials) {
    Rig r;
    FbxSurfaceMaterial* clay = r.Material("clay");
    FbxFileTexture* wood = r.Texture("wood", false);
    clay->FindProperty("DiffuseColor").ConnectSrcObject(wood);
    r.MaterialElement(E::eIndexToDirect, {0})->SetMappingMode(E::eAllSame);
    FbxMesh* kept = FbxMesh::Create(r.scene, "kept");
    FbxNode* holder = FbxNode::Create(r.scene, "holder");
    holder->SetNodeAttribute(kept);
    r.scene->GetRootNode()->AddChild(holder);
    holder->ConnectSrcObject(clay);
    kept->CreateLayer();
    FbxLayerElementTexture* own = FbxLayerElementTexture::Create(kept, "");
    own->SetMappingMode(E::eAllSame);
    own->SetReferenceMode(E::eIndexToDirect);
    own->GetIndexArray().Add(-1);
    kept->GetLayer(0)->SetTextures(E::eTextureDiffuse, own);
    FbxMesh* lone = FbxMesh::Create(r.scene, "lone");
    lone->CreateLayer();
    lone->GetLayer(0)->SetTextures(E::eTextureDiffuse, FbxLayerElementTexture::Create(lone, ""));
    r.scene->ConnectMaterials();
    r.scene->RebuildTextureLayerElements();
    FbxLayerElementTexture* made = r.mesh->GetLayer(0)->GetTextures(E::eTextureDiffuse);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetMappingMode(), E::eAllSame);
    EXPECT_EQ(Direct(made), (std::vector<FbxObject*>{wood}));
    EXPECT_EQ(Indices(made), (std::vector<int>{0}));
    // The materials keep their textures.
    EXPECT_TRUE(clay->FindProperty("DiffuseColor").IsConnectedSrcObject(wood));
    EXPECT_EQ(kept->GetLayer(0)->GetTextures(E::eTextureDiffuse), own);
    EXPECT_EQ(Direct(own), (std::vector<FbxObject*>{}));
    EXPECT_EQ(lone->GetLayer(0)->GetTextures(E::eTextureDiffuse), nullptr);
}

TEST(SceneLayerElements, EveryMediaFileGetsOneVideo) {
    Rig r;
    FbxFileTexture* plain = r.Texture("plain");
    plain->SetFileName("/maps/wood.png");
    FbxFileTexture* media = r.Texture("media");
    media->SetFileName("/maps/stone.png");
    media->SetMediaName("StoneClip");
    FbxFileTexture* none = r.Texture("none");
    FbxLight* light = FbxLight::Create(r.scene, "light");
    FbxNode* lamp = FbxNode::Create(r.scene, "lamp");
    lamp->SetNodeAttribute(light);
    light->FileName.Set(FbxString("/gobos/window.tif"));
    FbxBindingTable* described = FbxBindingTable::Create(r.scene, "described");
    described->DescAbsoluteURL.Set(FbxString("/shaders/a.fx"));
    FbxBindingTable* bare = FbxBindingTable::Create(r.scene, "bare");

    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        r.scene->ConnectVideos();
        EXPECT_EQ(r.scene->GetSrcObjectCount<FbxVideo>(), 4);
        ASSERT_EQ(plain->GetSrcObjectCount<FbxVideo>(), 1);
        FbxVideo* v = plain->GetSrcObject<FbxVideo>(0);
        EXPECT_STREQ(v->GetName(), "plain");
        EXPECT_STREQ(v->GetFileName().Buffer(), "/maps/wood.png");
        ASSERT_EQ(media->GetSrcObjectCount<FbxVideo>(), 1);
        EXPECT_STREQ(media->GetSrcObject<FbxVideo>(0)->GetName(), "StoneClip");
        EXPECT_EQ(none->GetSrcObjectCount<FbxVideo>(), 0);
        ASSERT_EQ(lamp->GetSrcObjectCount<FbxVideo>(), 1);
        EXPECT_STREQ(lamp->GetSrcObject<FbxVideo>(0)->GetName(), "window.tif");
        EXPECT_STREQ(lamp->GetSrcObject<FbxVideo>(0)->GetFileName().Buffer(), "/gobos/window.tif");
        const FbxCriteria videos = FbxCriteria::ObjectType(FbxVideo::ClassId);
        ASSERT_EQ(described->DescAbsoluteURL.GetSrcObjectCount(videos), 1);
        EXPECT_STREQ(described->DescAbsoluteURL.GetSrcObject(videos, 0)->GetName(), "described");
        EXPECT_EQ(bare->DescAbsoluteURL.GetSrcObjectCount(videos), 0);
    }
}

TEST(SceneLayerElements, OlderSkeletonsUnderAPlainNodeInheritScale) {
    struct Case {
        const char* what;
        bool legacy, skeleton, skeleton_parent;
        FbxTransform::EInheritType before, after;
    };
    const Case cases[] = {
        {"legacy skeleton under a plain node", true, true, false, FbxTransform::eInheritRrs,
         FbxTransform::eInheritRSrs},
        {"legacy skeleton under a skeleton", true, true, true, FbxTransform::eInheritRrs, FbxTransform::eInheritRrs},
        {"current skeleton", false, true, false, FbxTransform::eInheritRrs, FbxTransform::eInheritRrs},
        {"legacy plain node", true, false, false, FbxTransform::eInheritRrs, FbxTransform::eInheritRrs},
        {"legacy skeleton inheriting all", true, true, false, FbxTransform::eInheritRrSs, FbxTransform::eInheritRrSs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        FbxNode* parent = FbxNode::Create(r.scene, "parent");
        if (c.skeleton_parent) parent->SetNodeAttribute(FbxSkeleton::Create(r.scene, "ps"));
        r.scene->GetRootNode()->AddChild(parent);
        FbxNode* child = FbxNode::Create(r.scene, "child");
        if (c.skeleton) child->SetNodeAttribute(FbxSkeleton::Create(r.scene, "cs"));
        parent->AddChild(child);
        child->mCorrectInheritType = c.legacy;
        child->SetTransformationInheritType(c.before);
        r.scene->FixInheritType(r.scene->GetRootNode());
        FbxTransform::EInheritType type;
        child->GetTransformationInheritType(type);
        EXPECT_EQ(type, c.after);
    }
}

namespace {
std::string TempFile(const char* name) { return testing::TempDir() + "/" + name; }

FbxScene* RoundTrip(FbxManager* m, FbxScene* scene, const char* file) {
    const std::string path = TempFile(file);
    FbxExporter* exporter = FbxExporter::Create(m, "");
    const bool written = exporter->Initialize(path.c_str(), -1) && exporter->Export(scene);
    exporter->Destroy();
    if (!written) return nullptr;
    FbxImporter* importer = FbxImporter::Create(m, "");
    FbxScene* back = FbxScene::Create(m, "back");
    const bool read = importer->Initialize(path.c_str()) && importer->Import(back);
    importer->Destroy();
    std::remove(path.c_str());
    return read ? back : nullptr;
}
}  // namespace

// A scene built in code that lists its materials in the element only, and a
// texture with no video: the file carries the materials on the node and a
// video for the texture's file.
TEST(SceneLayerElements, AWrittenSceneCarriesTheElementsMaterialsAndTheTexturesVideo) {
    Rig r;
    FbxVector4 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    r.mesh->InitControlPoints(4);
    for (int i = 0; i < 4; i++) r.mesh->SetControlPointAt(corners[i], i);
    for (int p = 0; p < 2; p++) {
        r.mesh->BeginPolygon();
        for (int v : {0, 1, 2}) r.mesh->AddPolygon(p == 0 ? v : (v + 2) % 4);
        r.mesh->EndPolygon();
    }
    FbxObject* red = r.Material("red", false);
    FbxObject* blue = r.Material("blue", false);
    r.MaterialElement(E::eDirect, {}, {blue, red});
    FbxFileTexture* texture = FbxFileTexture::Create(r.scene, "wood");
    texture->SetFileName("/maps/wood.png");
    texture->SetRelativeFileName("maps/wood.png");
    FbxProperty diffuse = FbxCast<FbxSurfaceMaterial>(red)->FindProperty("DiffuseColor");
    diffuse.ConnectSrcObject(texture);

    FbxScene* back = RoundTrip(r.m, r.scene, "layer_elements_round_trip.fbx");
    ASSERT_NE(back, nullptr);
    FbxNode* node = back->FindNodeByName("node");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetMaterialCount(), 2);
    FbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    FbxLayerElementMaterial* e = mesh->GetLayer(0) ? mesh->GetLayer(0)->GetMaterials() : nullptr;
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->GetIndexArray().GetCount(), 2);
    EXPECT_STREQ(node->GetMaterial(e->GetIndexArray().GetAt(0))->GetName(), "blue");
    EXPECT_STREQ(node->GetMaterial(e->GetIndexArray().GetAt(1))->GetName(), "red");
    ASSERT_EQ(back->GetSrcObjectCount<FbxVideo>(), 1);
    FbxFileTexture* wood = back->GetSrcObject<FbxFileTexture>(0);
    ASSERT_NE(wood, nullptr);
    ASSERT_EQ(wood->GetSrcObjectCount<FbxVideo>(), 1);
    EXPECT_STREQ(wood->GetSrcObject<FbxVideo>(0)->GetFileName().Buffer(), "/maps/wood.png");
}

// An FBX 6 file whose skeleton models predate version 232: a bone right
// under a plain node inherits its parent's scaling again; a bone under a
// bone, and a bone of a current model, keep what the file says.
TEST(SceneLayerElements, OlderSkeletonModelsOfAFileGetTheirInheritTypeFixed) {
    auto model = [](const char* name, const char* sub, int version) {
        return std::string("Model: \"Model::") + name + "\", \"" + sub + "\" {\n Version: " + std::to_string(version) +
               "\n Properties60:  {\n  Property: \"InheritType\", \"enum\", \"\",2\n }\n}\n";
    };
    const std::string text = fbx_file_test::WithFbx6Definitions(
        "; FBX 6.1.0 project file\nFBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 6100\n}\n"
        "Objects:  {\n" +
        model("plain", "Null", 232) + model("old", "Limb", 231) + model("older", "Limb", 100) +
        model("current", "Limb", 232) +
        "}\nConnections:  {\n"
        "Connect: \"OO\", \"Model::plain\", \"Model::Scene\"\n"
        "Connect: \"OO\", \"Model::old\", \"Model::plain\"\n"
        "Connect: \"OO\", \"Model::older\", \"Model::old\"\n"
        "Connect: \"OO\", \"Model::current\", \"Model::plain\"\n}\n");
    FbxManager* m = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(m, "read");
    bool read = false;
    FbxStatus status;
    {
        fbx_file_test::ProbedFbxReader reader(m, status);
        read = reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(scene);
    }
    if (!read) m->Destroy();
    ASSERT_TRUE(read) << status.GetErrorString();
    struct Want {
        const char* node;
        FbxTransform::EInheritType type;
    };
    for (const Want w : {Want{"old", FbxTransform::eInheritRSrs}, Want{"older", FbxTransform::eInheritRrs},
                         Want{"current", FbxTransform::eInheritRrs}}) {
        SCOPED_TRACE(w.node);
        FbxNode* node = scene->FindNodeByName(w.node);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->GetSkeleton(), nullptr);
        FbxTransform::EInheritType type;
        node->GetTransformationInheritType(type);
        EXPECT_EQ(type, w.type);
    }
    m->Destroy();
}
