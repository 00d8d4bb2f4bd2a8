// Surface materials and textures: defaults, the mapping-type pairing with
// its property, file names and layered textures.
#include <gtest/gtest.h>

#include <cmath>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {
using fbx_file_test::Manager;
}  // namespace

TEST(Materials, ShadingModelsAndDefaults) {
    Manager M;
    FbxSurfaceMaterial* plain = FbxSurfaceMaterial::Create(M.m, "plain");
    FbxSurfaceLambert* lambert = FbxSurfaceLambert::Create(M.m, "lambert");
    FbxSurfacePhong* phong = FbxSurfacePhong::Create(M.m, "phong");
    EXPECT_STREQ(plain->ShadingModel.Get().Buffer(), "Unknown");
    EXPECT_STREQ(lambert->ShadingModel.Get().Buffer(), "Lambert");
    EXPECT_STREQ(phong->ShadingModel.Get().Buffer(), "Phong");
    EXPECT_EQ(phong->Diffuse.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_EQ(phong->Ambient.Get(), FbxDouble3(0.2, 0.2, 0.2));
    EXPECT_EQ(phong->TransparencyFactor.Get(), 0.0);
    EXPECT_EQ(phong->Shininess.Get(), 20.0);
    EXPECT_TRUE(phong->Diffuse.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_FALSE(phong->Bump.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_TRUE(phong->Is<FbxSurfaceLambert>());
    EXPECT_STREQ(FbxSurfacePhong::ClassId.GetFbxFileTypeName(), "Material");
    EXPECT_STREQ(FbxSurfaceMaterial::ChannelPropertyName(FbxLayerElement::eTextureNormalMap), "NormalMap");
    EXPECT_EQ(FbxSurfaceMaterial::ChannelPropertyName(FbxLayerElement::eUV), nullptr);
    // A copy carries the property values.
    phong->Specular.Set(FbxDouble3(1, 0, 0));
    FbxSurfacePhong* copy = FbxSurfacePhong::Create(M.m, "copy");
    copy->Copy(*phong);
    EXPECT_EQ(copy->Specular.Get(), FbxDouble3(1, 0, 0));
}

TEST(Textures, MappingTypeFollowsItsProperty) {
    Manager M;
    FbxFileTexture* t = FbxFileTexture::Create(M.m, "t");
    EXPECT_EQ(t->GetMappingType(), FbxTexture::eUV);
    EXPECT_EQ(t->CurrentMappingType.Get(), 0);
    EXPECT_EQ(t->GetBlendMode(), FbxTexture::eAdditive);
    EXPECT_TRUE(t->PremultiplyAlpha.Get());
    EXPECT_STREQ(t->UVSet.Get().Buffer(), "default");
    t->SetPlanarMappingNormal(FbxTexture::ePlanarNormalY);
    EXPECT_EQ(t->CurrentMappingType.Get(), 0);
    t->SetMappingType(FbxTexture::ePlanar);
    EXPECT_EQ(t->CurrentMappingType.Get(), 3);
    const struct {
        int property;
        FbxTexture::EMappingType type;
    } back[] = {{0, FbxTexture::eUV},   {4, FbxTexture::eSpherical},   {7, FbxTexture::eNull},
                {9, FbxTexture::eFace}, {6, FbxTexture::eEnvironment}, {-1, FbxTexture::eNull},
                {12, FbxTexture::eNull}};
    for (const auto& b : back) {
        t->CurrentMappingType.Set(4);
        t->CurrentMappingType.Set(b.property);
        EXPECT_EQ(t->GetMappingType(), b.type) << b.property;
    }
    t->SetMappingType(FbxTexture::eNull);
    EXPECT_EQ(t->CurrentMappingType.Get(), 10);
    // A type the table does not know is written as 10 too.
    t->SetMappingType(FbxTexture::eUV);
    t->SetMappingType((FbxTexture::EMappingType)9);
    EXPECT_EQ(t->CurrentMappingType.Get(), 10);
    t->SetTextureUse(FbxTexture::eShadowMap);
    EXPECT_EQ(t->TextureTypeUse.Get(), 3);
    EXPECT_EQ(t->GetTextureUse(), FbxTexture::eShadowMap);
    t->SetTextureUse((FbxTexture::ETextureUse)9);
    EXPECT_EQ(t->TextureTypeUse.Get(), 0);

    EXPECT_TRUE(t->SetFileName("/tmp/a.png"));
    EXPECT_FALSE(t->SetFileName(""));
    EXPECT_FALSE(t->SetFileName(nullptr));
    EXPECT_STREQ(t->GetFileName(), "/tmp/a.png");
    t->SetMaterialUse(FbxFileTexture::eDefaultMaterial);
    EXPECT_EQ(t->GetMaterialUse(), FbxFileTexture::eDefaultMaterial);

    FbxFileTexture* u = FbxFileTexture::Create(M.m, "u");
    EXPECT_FALSE(*t == *u);
    u->Copy(*t);
    EXPECT_TRUE(*t == *u);
    EXPECT_STREQ(u->GetFileName(), "/tmp/a.png");
}

TEST(Textures, LayeredTextureKeepsOneEntryPerLayer) {
    Manager M;
    FbxLayeredTexture* l = FbxLayeredTexture::Create(M.m, "l");
    FbxFileTexture* a = FbxFileTexture::Create(M.m, "a");
    FbxFileTexture* b = FbxFileTexture::Create(M.m, "b");
    EXPECT_FALSE(l->SetTextureAlpha(0, 0.5));
    l->ConnectSrcObject(a);
    l->ConnectSrcObject(b);
    EXPECT_TRUE(l->SetTextureBlendMode(1, FbxTexture::eModulate));
    EXPECT_TRUE(l->SetTextureAlpha(0, 0.25));
    EXPECT_FALSE(l->SetTextureAlpha(0, 2));
    l->DisconnectSrcObject(a);
    FbxTexture::EBlendMode mode;
    ASSERT_TRUE(l->GetTextureBlendMode(0, mode));
    EXPECT_EQ(mode, FbxTexture::eModulate);
    EXPECT_FALSE(l->GetTextureBlendMode(1, mode));
}

// Every layer connected gets blend mode 5 and alpha 1; a negative mode and
// an alpha outside [0, 1] (a NaN too) are refused and change nothing.
TEST(Textures, NewLayersBlendInMode5AndRefuseWhatLiesOutside) {
    Manager M;
    FbxLayeredTexture* l = FbxLayeredTexture::Create(M.m, "l");
    for (const char* name : {"a", "b", "c"}) l->ConnectSrcObject(FbxFileTexture::Create(M.m, name));
    for (int i = 0; i < 3; i++) {
        FbxTexture::EBlendMode mode;
        double alpha = 0;
        ASSERT_TRUE(l->GetTextureBlendMode(i, mode) && l->GetTextureAlpha(i, alpha));
        EXPECT_EQ((int)mode, 5) << i;
        EXPECT_EQ(alpha, 1.0) << i;
    }
    EXPECT_FALSE(l->SetTextureBlendMode(0, (FbxTexture::EBlendMode)-1));
    for (double alpha : {std::nan(""), -0.1, 1.5}) EXPECT_FALSE(l->SetTextureAlpha(0, alpha)) << alpha;
    FbxTexture::EBlendMode mode;
    double alpha = 0;
    ASSERT_TRUE(l->GetTextureBlendMode(0, mode) && l->GetTextureAlpha(0, alpha));
    EXPECT_EQ((int)mode, 5);
    EXPECT_EQ(alpha, 1.0);
}

TEST(MaterialConverter, TexturesMoveBetweenLayersAndMaterials) {
    Manager M;
    FbxScene* scene = FbxScene::Create(M.m, "scene");
    FbxNode* node = FbxNode::Create(scene, "node");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(6);
    for (int p = 0; p < 3; p++) {
        mesh->BeginPolygon();
        for (int v : {0, 1, 2}) mesh->AddPolygon(v);
    }
    FbxSurfaceLambert* a = FbxSurfaceLambert::Create(M.m, "a");
    FbxSurfacePhong* b = FbxSurfacePhong::Create(M.m, "b");
    node->ConnectSrcObject(a);
    node->ConnectSrcObject(b);
    mesh->InitMaterialIndices(FbxLayerElement::eByPolygon);
    FbxLayerElementArrayTemplate<int>& mi = mesh->GetElementMaterial(0)->GetIndexArray();
    mi.SetAt(0, 0);
    mi.SetAt(1, 1);
    mi.SetAt(2, 0);
    FbxFileTexture* wood = FbxFileTexture::Create(M.m, "wood");
    FbxLayerElementTexture* tex = FbxLayerElementTexture::Create(mesh, "");
    mesh->GetLayer(0)->SetTextures(FbxLayerElement::eTextureDiffuse, tex);
    tex->SetMappingMode(FbxLayerElement::eByPolygon);
    tex->GetDirectArray().Add(wood);
    for (int i : {0, -1, -1}) tex->GetIndexArray().Add(i);

    FbxMaterialConverter conv(*M.m);
    ASSERT_TRUE(conv.ConnectTexturesToMaterials(scene));
    // Three combinations: a with wood, b bare, a bare.
    ASSERT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 3);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
    for (int p = 0; p < 3; p++) {
        FbxSurfaceMaterial* m = node->GetSrcObject<FbxSurfaceMaterial>(mi.GetAt(p));
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->ShadingModel.Get().Buffer(), p == 1 ? "Phong" : "Lambert") << p;
        EXPECT_EQ(m->FindProperty("DiffuseColor").GetSrcObject(FbxCriteria::ObjectType(FbxTexture::ClassId)),
                  p == 0 ? wood : nullptr)
            << p;
    }
    EXPECT_NE(mi.GetAt(0), mi.GetAt(2));

    // And back: the texture goes to a layer element following the materials.
    ASSERT_TRUE(conv.AssignTexturesToLayerElements(scene));
    FbxLayerElementTexture* back = mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(back->GetDirectArray().GetAt(0), wood);
    EXPECT_EQ(back->GetIndexArray().GetAt(0), 0);
    EXPECT_EQ(back->GetIndexArray().GetAt(1), -1);
    EXPECT_EQ(back->GetIndexArray().GetAt(2), -1);

    // A material index past the node's materials cannot be converted.
    mi.SetAt(1, 9);
    EXPECT_FALSE(FbxMaterialConverter::IsConvertible(node, mesh));

    // Layer 0 must hold the material element; a mesh without layers has
    // nothing to check.
    FbxMesh* bare = FbxMesh::Create(scene, "bare");
    EXPECT_TRUE(FbxMaterialConverter::IsConvertible(node, bare));
    bare->CreateLayer();
    EXPECT_FALSE(FbxMaterialConverter::IsConvertible(node, bare));
    FbxLayerElementMaterial* all = bare->CreateElementMaterial();
    all->SetMappingMode(FbxLayerElement::eAllSame);
    all->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    all->GetIndexArray().Add(0);
    EXPECT_TRUE(FbxMaterialConverter::IsConvertible(node, bare));
}

TEST(BindingTables, EntriesAndTheImplementationsTables) {
    Manager M;
    FbxBindingTable* t = FbxBindingTable::Create(M.m, "t");
    EXPECT_EQ(t->GetEntryCount(), 0);
    EXPECT_STREQ(t->CodeTAG.Get().Buffer(), "shader");
    EXPECT_STREQ(t->DescTAG.Get().Buffer(), "shader");
    EXPECT_STREQ(t->CodeAbsoluteURL.Get().Buffer(), "");
    EXPECT_STREQ(t->CodeAbsoluteURL.GetPropertyDataType().GetName(), "XRefUrl");
    FbxBindingTableEntry& a = t->AddNewEntry();
    EXPECT_STREQ(a.source_type.Buffer(), "FbxUnknownEntry");
    a.source = "DiffuseColor";
    a.destination = "diffuse";
    a.source_type = "FbxPropertyEntry";
    t->AddNewEntry().destination = "diffuse";
    EXPECT_STREQ(t->GetEntryByDestination("diffuse")->source.Buffer(), "DiffuseColor");
    EXPECT_EQ(t->GetEntryByDestination("Diffuse"), nullptr);
    FbxBindingTable* copy = FbxBindingTable::Create(M.m, "copy");
    copy->Copy(*t);
    EXPECT_EQ(copy->GetEntryCount(), 2);
    EXPECT_EQ(FbxBindingTable::Create((FbxObject*)nullptr, "none"), nullptr);

    FbxImplementation* impl = FbxImplementation::Create(M.m, "impl");
    EXPECT_STREQ(impl->Language.Get().Buffer(), "MentalRaySL");
    EXPECT_STREQ(impl->RenderAPI.Get().Buffer(), "MentalRay");
    EXPECT_TRUE(impl->GetConstants().IsValid());
    FbxBindingTable* root = impl->AddNewTable("root", "shader");
    FbxBindingTable* second = impl->AddNewTable("root", "shader");
    EXPECT_STREQ(root->TargetName.Get().Buffer(), "root");
    // Named after the target with a running number.
    EXPECT_STRNE(root->GetName(), second->GetName());
    EXPECT_EQ(std::string(root->GetName()).rfind("root ", 0), 0u);
    EXPECT_EQ(impl->GetRootTable(), nullptr);
    impl->RootBindingName.Set(FbxString("root"));
    EXPECT_EQ(impl->GetRootTable(), root);
    EXPECT_EQ(impl->GetTableByTargetName("other"), nullptr);
}
