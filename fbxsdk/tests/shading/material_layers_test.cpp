// Textures of several layers stacked into layered textures when they move
// onto materials; blend modes tell combinations apart.
#include <gtest/gtest.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/shading/shading_test_helpers.h"
#include "fbxsdk/utils/fbxmaterialconverter.h"

using namespace fbxsdk;

namespace {
using E = FbxLayerElement;
FbxLayerElementTexture* Diffuse(FbxMesh* mesh, int layer, std::initializer_list<FbxObject*> textures,
                                std::initializer_list<int> indices, FbxLayerElementTexture::EBlendMode blend) {
    while (mesh->GetLayerCount() <= layer) mesh->CreateLayer();
    FbxLayerElementTexture* t = FbxLayerElementTexture::Create(mesh, "");
    mesh->GetLayer(layer)->SetTextures(E::eTextureDiffuse, t);
    t->SetMappingMode(E::eByPolygon);
    t->SetBlendMode(blend);
    for (FbxObject* o : textures) t->GetDirectArray().Add(o);
    for (int i : indices) t->GetIndexArray().Add(i);
    return t;
}

// A scene with one node whose mesh has the polygons, all of one material.
struct MeshScene {
    FbxScene* scene;
    FbxNode* node;
    FbxMesh* mesh;
    MeshScene(FbxManager* m, int polygons) {
        scene = FbxScene::Create(m, "scene");
        node = FbxNode::Create(scene, "node");
        scene->GetRootNode()->AddChild(node);
        mesh = FbxMesh::Create(scene, "mesh");
        node->SetNodeAttribute(mesh);
        mesh->InitControlPoints(3);
        for (int p = 0; p < polygons; p++) {
            mesh->BeginPolygon();
            for (int v : {0, 1, 2}) mesh->AddPolygon(v);
        }
        node->ConnectSrcObject(FbxSurfaceLambert::Create(scene, "base"));
        mesh->InitMaterialIndices(E::eByPolygon);
    }
};
}  // namespace

TEST(MaterialLayers, LaterLayersStackIntoSharedLayeredTextures) {
    TestManager M;
    MeshScene s(M.m, 4);
    FbxScene* scene = s.scene;
    FbxNode* node = s.node;
    FbxMesh* mesh = s.mesh;
    FbxFileTexture* wood = FbxFileTexture::Create(M.m, "wood");
    FbxFileTexture* dirt = FbxFileTexture::Create(M.m, "dirt");
    // Polygons 0 and 1: wood under dirt; 2: wood alone; 3: dirt alone.
    Diffuse(mesh, 0, {wood}, {0, 0, 0, -1}, FbxLayerElementTexture::eModulate);
    Diffuse(mesh, 1, {dirt}, {0, 0, -1, 0}, FbxLayerElementTexture::eAdd);

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(scene));
    auto& mi = mesh->GetElementMaterial(0)->GetIndexArray();
    ASSERT_EQ(mi.GetCount(), 4);
    auto texture_of = [&](int p) {
        FbxSurfaceMaterial* m = node->GetSrcObject<FbxSurfaceMaterial>(mi.GetAt(p));
        return m ? m->FindProperty("DiffuseColor").GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId)) : nullptr;
    };
    // One layered texture serves both polygons that stack the same two.
    auto* layered = FbxCast<FbxLayeredTexture>(texture_of(0));
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(texture_of(1), layered);
    EXPECT_STREQ(layered->GetName(), "NewLayeredTexture0");
    EXPECT_EQ(scene->GetSrcObjectCount<FbxLayeredTexture>(), 1);
    ASSERT_EQ(layered->GetSrcObjectCount<FbxTexture>(), 2);
    EXPECT_EQ(layered->GetSrcObject<FbxTexture>(0), wood);
    EXPECT_EQ(layered->GetSrcObject<FbxTexture>(1), dirt);
    FbxTexture::EBlendMode mode;
    ASSERT_TRUE(layered->GetTextureBlendMode(0, mode));
    EXPECT_EQ((int)mode, (int)FbxLayerElementTexture::eModulate);
    ASSERT_TRUE(layered->GetTextureBlendMode(1, mode));
    EXPECT_EQ((int)mode, (int)FbxLayerElementTexture::eAdd);
    EXPECT_EQ(texture_of(2), wood);
    EXPECT_EQ(texture_of(3), dirt);
    // Textures created outside the scene joined it with their material.
    EXPECT_EQ(wood->GetScene(), scene);
}

TEST(MaterialLayers, BlendModesSeparateCombinations) {
    TestManager M;
    MeshScene s(M.m, 2);
    FbxScene* scene = s.scene;
    FbxNode* node = s.node;
    FbxMesh* mesh = s.mesh;
    FbxFileTexture* wood = FbxFileTexture::Create(scene, "wood");
    // The same texture through two elements of different blend modes, one
    // polygon each: two combinations, so two materials.
    Diffuse(mesh, 0, {wood}, {0, -1}, FbxLayerElementTexture::eModulate);
    Diffuse(mesh, 1, {wood}, {-1, 0}, FbxLayerElementTexture::eOver);
    // The first unnamed UV set is named, and the texture learns it.
    mesh->GetLayer(0)->SetUVs(FbxLayerElementUV::Create(mesh, ""));
    auto* named = FbxLayerElementUV::Create(mesh, "map");
    mesh->GetLayer(1)->SetUVs(named, E::eTextureBump);
    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(scene));
    auto& mi = mesh->GetElementMaterial(0)->GetIndexArray();
    EXPECT_NE(node->GetSrcObject<FbxSurfaceMaterial>(mi.GetAt(0)), node->GetSrcObject<FbxSurfaceMaterial>(mi.GetAt(1)));
    EXPECT_STREQ(mesh->GetLayer(0)->GetUVs()->GetName(), "UVSet0");
    EXPECT_STREQ(named->GetName(), "map");
    EXPECT_STREQ(wood->UVSet.Get().Buffer(), "UVSet0");

    struct Case {
        int in, out;
    };
    for (const Case& c : {Case{0, 0}, Case{30, 30}, Case{31, 5}, Case{-1, 5}, Case{4, 4}})
        EXPECT_EQ(FbxMaterialConverter::ConvertBlendMode(c.in), c.out) << c.in;
}
