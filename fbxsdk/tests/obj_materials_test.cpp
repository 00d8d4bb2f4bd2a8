// The OBJ writer's material library: the statements each kind of material
// gets, its transparency with and without the dissolve factor, the default
// material of meshes without one, entry names and diffuse maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"
#include "format_test_helpers.h"
#include "scene_dump_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A node holding one triangle, with the material given (or none).
FbxNode* AddTriangle(FbxScene* scene, const char* name, FbxSurfaceMaterial* material) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; i++) mesh->SetControlPointAt(FbxVector4(i == 1, i == 2, 0), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; i++) mesh->AddPolygon(i);
    mesh->EndPolygon();
    if (material) node->ConnectSrcObject(material);
    return node;
}

// The block of one "newmtl" entry of a library.
std::string Block(const std::string& mtl, const std::string& name) {
    const size_t at = mtl.find("newmtl " + name + "\n");
    if (at == std::string::npos) return "";
    const size_t end = mtl.find("\nnewmtl ", at + 1);
    return mtl.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct Written {
    std::string obj, mtl;
};

Written WriteObj(FbxManager* manager, FbxScene* scene, const std::string& name, bool dissolve) {
    const std::string path = testing::TempDir() + name + ".obj";
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Obj|UseDissolveFactor", dissolve);
    FbxWriterObj writer(*manager, 0);
    writer.SetIOSettings(&settings);
    EXPECT_TRUE(writer.FileCreate(path.c_str()));
    EXPECT_TRUE(writer.Write(scene)) << writer.GetStatus().GetErrorString();
    writer.FileClose();
    return {Slurp(path), Slurp(testing::TempDir() + name + ".mtl")};
}
}  // namespace

TEST(ObjMaterialLibrary, StatementsAndTransparencyByKindOfMaterial) {
    struct Case {
        const char* name;
        std::function<FbxSurfaceMaterial*(FbxScene*)> make;
        bool dissolve;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"Shiny",
         [](FbxScene* s) {
             auto* m = FbxSurfacePhong::Create(s, "Shiny");
             m->TransparentColor.Set(FbxDouble3(0.5, 0.5, 0.5));
             m->TransparencyFactor.Set(0.5);
             return m;
         },
         false,
         {"Ka ", "Kd ", "Ks ", "illum 2\n", "Ns ", "Tf 0.250000 0.250000 0.250000\n", "Tr 1.000000\n"},
         {"\nd "}},
        {"Matte",
         [](FbxScene* s) {
             auto* m = FbxSurfaceLambert::Create(s, "Matte");
             m->TransparentColor.Set(FbxDouble3(0.5, 0.5, 0.5));
             m->TransparencyFactor.Set(1.0);
             return m;
         },
         true,
         {"Ka ", "Kd ", "illum 1\n", "d 0.500000\n", "Tf 1.000000 1.000000 1.000000\n"},
         {"Ks ", "Ns ", "Tr "}},
        // A material of another kind carries what it has: a diffuse colour and
        // a transparency factor alone (over white).
        {"Glass",
         [](FbxScene* s) {
             auto* m = FbxSurfaceMaterial::Create(s, "Glass");
             FbxProperty::Create(m, FbxDouble3DT(), "DiffuseColor").Set(FbxDouble3(1, 1, 1));
             FbxProperty::Create(m, FbxDoubleDT(), "TransparencyFactor").Set(0.25);
             return m;
         },
         false,
         {"Kd 1.000000 1.000000 1.000000\n", "illum 2\n", "Tf 0.250000 0.250000 0.250000\n", "Tr 1.000000\n"},
         {"Ka ", "Ks ", "Ns "}},
        {"Bare",
         [](FbxScene* s) { return FbxSurfaceMaterial::Create(s, "Bare"); },
         true,
         {"illum 2\n"},
         {"Ka ", "Kd ", "Tf ", "\nd ", "Tr "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "materials");
        AddTriangle(scene, "Tri", c.make(scene));
        AddTriangle(scene, "Plain", nullptr);
        const Written w = WriteObj(m.m, scene, std::string("obj_kind_") + c.name, c.dissolve);
        const std::string block = Block(w.mtl, c.name);
        ASSERT_FALSE(block.empty()) << w.mtl;
        for (const std::string& s : c.present) EXPECT_NE(block.find(s), std::string::npos) << s << "\n" << block;
        for (const std::string& s : c.absent) EXPECT_EQ(block.find(s), std::string::npos) << s << "\n" << block;
        // The mesh without a material uses the default one, by that name.
        EXPECT_NE(w.obj.find("usemtl default1\n"), std::string::npos) << w.obj;
        EXPECT_NE(Block(w.mtl, "default1").find("illum 2\n"), std::string::npos) << w.mtl;
        EXPECT_EQ(Block(w.mtl, "default1").find("Tf "), std::string::npos) << w.mtl;
    }
}

// Entries are shared by the meshes of one material; names are made plain
// (spaces become underscores) and unique; only a standard texture becomes a
// diffuse map.
TEST(ObjMaterialLibrary, EntriesNamesAndDiffuseMaps) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "entries");
    FbxSurfaceLambert* paint = FbxSurfaceLambert::Create(scene, "my red paint");
    FbxFileTexture* shadow = FbxFileTexture::Create(scene, "shadow");
    shadow->SetFileName("/no/such/shadow.png");
    shadow->SetTextureUse(FbxTexture::eShadowMap);
    paint->Diffuse.ConnectSrcObject(shadow);
    FbxSurfaceLambert* wood = FbxSurfaceLambert::Create(scene, "wood");
    FbxFileTexture* grain = FbxFileTexture::Create(scene, "grain");
    grain->SetFileName("/no/such/grain.png");
    wood->Diffuse.ConnectSrcObject(grain);
    // A second material of the same name.
    FbxSurfaceLambert* twin = FbxSurfaceLambert::Create(scene, "my red paint");
    AddTriangle(scene, "A", paint);
    AddTriangle(scene, "B", paint);
    AddTriangle(scene, "C", wood);
    AddTriangle(scene, "D", twin);
    const Written w = WriteObj(m.m, scene, "obj_entries", false);
    int blocks = 0;
    for (size_t at = w.mtl.find("newmtl "); at != std::string::npos; at = w.mtl.find("newmtl ", at + 1)) blocks++;
    EXPECT_EQ(blocks, 3) << w.mtl;
    const std::string painted = Block(w.mtl, "my_red_paint");
    ASSERT_FALSE(painted.empty()) << w.mtl;
    EXPECT_EQ(painted.find("map_Kd"), std::string::npos) << painted;
    EXPECT_NE(Block(w.mtl, "wood").find("map_Kd grain.png\n"), std::string::npos) << w.mtl;
    EXPECT_FALSE(Block(w.mtl, "my_red_paint_ncl1_1").empty()) << w.mtl;
    EXPECT_NE(w.obj.find("mtllib obj_entries.mtl\n\n"), std::string::npos);
}

// Surfaces are written as the triangle meshes made of them; a file
// without any material has no library and no "usemtl", while a node without
// a material beside one that has one gets the default material.
TEST(ObjMaterialLibrary, SurfacesAndTheDefaultMaterial) {
    struct Case {
        const char* name;
        bool with_material;
        bool library;
    } cases[] = {{"obj_sheet_only", false, false}, {"obj_sheet_and_red", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "s");
        FbxNode* sheet = format_test::AddNurbsSheet(scene, "Sheet");
        if (c.with_material) AddTriangle(scene, "Red", FbxSurfaceLambert::Create(scene, "red"));
        const Written w = WriteObj(m.m, scene, c.name, false);
        ASSERT_NE(w.obj.find("g Sheet\n"), std::string::npos) << w.obj;
        const std::string sheet_part = w.obj.substr(w.obj.find("g Sheet\n"));
        EXPECT_NE(sheet_part.find("\nf "), std::string::npos) << w.obj;
        // The scene keeps its surface: the mesh was made in the writer's copy.
        EXPECT_NE(FbxCast<FbxNurbs>(sheet->GetNodeAttribute()), nullptr);
        EXPECT_EQ(w.obj.find("mtllib ") != std::string::npos, c.library) << w.obj;
        EXPECT_EQ(w.obj.find("usemtl default1\n") != std::string::npos, c.library) << w.obj;
        if (c.library) {
            EXPECT_NE(w.mtl.find("newmtl red\n"), std::string::npos) << w.mtl;
        }
    }
}

// A file in a folder that does not exist yet: the folder is made, and the
// library goes beside the file.
TEST(ObjMaterialLibrary, MissingFoldersAreMade) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "s");
    AddTriangle(scene, "Red", FbxSurfaceLambert::Create(scene, "red"));
    const Written w = WriteObj(m.m, scene, "obj_new_folder/inner/tri", false);
    EXPECT_NE(w.obj.find("mtllib tri.mtl\n"), std::string::npos) << w.obj;
    EXPECT_NE(w.mtl.find("newmtl red\n"), std::string::npos) << w.mtl;
}

// A scene of triangle meshes whose materials hold no texture needs no copy
// of its own: it is written as it is, with plain unique names in the file,
// and keeps its own names and everything else. The file is the one the
// writer's private copy gives (a texture held by a material elsewhere in the
// manager sends the write through the copy).
TEST(ObjMaterialLibrary, SceneWithoutTexturesWritesAsItsCopyAndKeepsItsNames) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "plain");
    FbxSurfacePhong* paint = FbxSurfacePhong::Create(scene, "my red paint");
    AddTriangle(scene, "Left arm", paint);
    AddTriangle(scene, "Twin", FbxSurfaceLambert::Create(scene, "my red paint"));
    FbxNode* twin = AddTriangle(scene, "Twin", nullptr);
    twin->LclTranslation.Set(FbxDouble3(0, 0, 2));
    FbxNode* bone = FbxNode::Create(scene, "Bone");
    scene->GetRootNode()->AddChild(bone);
    bone->LclTranslation.Set(FbxDouble3(1, 0, 0));
    FbxMesh* skinned = FbxCast<FbxMesh>(AddTriangle(scene, "Skinned", paint)->GetNodeAttribute());
    AddOneBoneSkin(scene, skinned, bone, FbxCluster::eNormalize);
    FbxLayerElementNormal* normals = skinned->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 3; i++) normals->GetDirectArray().Add(FbxVector4(0, 0, 1));
    FbxLayerElementUV* uv = skinned->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByControlPoint);
    for (int i = 0; i < 3; i++) uv->GetDirectArray().Add(FbxVector2(i / 2.0, 1));
    // Every scene has its evaluator, which places the nodes when they are written.
    scene->GetAnimationEvaluator();
    const std::string before = DescribeScene(scene, true);
    const int objects = m.m->GetObjectCount();

    const Written in_place = WriteObj(m.m, scene, "obj_as_it_is", false);
    for (const char* line : {"g Left_arm\n", "g Twin\n", "g Twin_ncl1_1\n", "g Skinned\n", "usemtl my_red_paint\n",
                             "usemtl my_red_paint_ncl1_1\n", "usemtl default1\n", "f 10/1/1 11/2/2 12/3/3\n"})
        EXPECT_NE(in_place.obj.find(line), std::string::npos) << line << in_place.obj;
    EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
    EXPECT_EQ(m.m->GetObjectCount(), objects);

    FbxScene* other = FbxScene::Create(m.m, "other");
    FbxSurfaceLambert* textured = FbxSurfaceLambert::Create(other, "textured");
    textured->FindProperty("DiffuseColor").ConnectSrcObject(FbxFileTexture::Create(other, "grain"));
    const Written copied = WriteObj(m.m, scene, "obj_through_copy", false);
    auto without_library = [](std::string text) {
        const size_t at = text.find("mtllib ");
        return at == std::string::npos ? text : text.erase(at, text.find('\n', at) + 1 - at);
    };
    EXPECT_EQ(FirstDifference(without_library(in_place.obj), without_library(copied.obj)), "");
    EXPECT_EQ(in_place.mtl, copied.mtl);
    EXPECT_EQ(FirstDifference(DescribeScene(scene, true), before), "");
}
