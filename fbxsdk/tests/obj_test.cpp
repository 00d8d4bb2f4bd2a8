// The OBJ reader and writer with their material libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/obj/fbxreaderobj.h"
#include "fbxsdk/fileio/obj/fbxwriterobj.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {
std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/obj/" + name; }

FbxScene* ReadObj(FbxManager* manager, const std::string& path, std::string* error = nullptr) {
    return ReadWith<FbxReaderObj>(manager, path, error, [](FbxReaderObj&) {});
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the scene with its polygons as they are: "" or what went wrong.
std::string WriteUntriangulated(FbxManager* manager, FbxScene* scene, const std::string& path) {
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|FileFormat|Obj|Triangulate", false);
    FbxWriterObj writer(*manager, 0);
    writer.SetIOSettings(&settings);
    if (!writer.FileCreate(path.c_str())) return "not created";
    if (!writer.Write(scene)) return std::string("not written: ") + writer.GetStatus().GetErrorString();
    return writer.FileClose() ? "" : "not closed";
}
}  // namespace

// Blender 3.4's OBJ export of its start-up cube (`assimp info`: one mesh of
// 12 triangles over 24 corners, one material).
TEST(ObjReader, BlenderCube) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadObj(m.m, Data("blender_default.obj"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* root = Find(scene, "blender_default_root");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* node = root->GetChild(0);
    FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    EXPECT_EQ(mesh->GetPolygonCount(), 6);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 24);
    FbxVector4 n;
    ASSERT_TRUE(mesh->GetPolygonVertexNormal(1, 0, n));
    EXPECT_NEAR(n[2], 1.0, 1e-6);
    ASSERT_EQ(node->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    auto* phong = FbxCast<FbxSurfacePhong>(node->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(phong, nullptr);
    EXPECT_STREQ(phong->GetName(), "Material");
    EXPECT_EQ(phong->Diffuse.Get(), FbxDouble3(0.8, 0.8, 0.8));
    EXPECT_DOUBLE_EQ(phong->Shininess.Get(), 250.0);
    EXPECT_DOUBLE_EQ(phong->TransparencyFactor.Get(), 0.0);
    ASSERT_NE(mesh->GetElementUV(0), nullptr);
    EXPECT_EQ(mesh->GetElementUV(0)->GetIndexArray().GetCount(), 24);
}

// Groups with spaces, relative indices, a line continued with "\", a face
// that names a missing vertex (dropped), smoothing groups, a diffuse map
// and a dissolve; a statement the reader does not know is reported.
TEST(ObjReader, GroupsMaterialsAndRecords) {
    Manager m;
    std::string error;
    FbxReaderObj reader(*m.m, 0);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.FileOpen(Data("handwritten_textured.obj").c_str()));
    ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
    FbxNode* floor = Find(scene, "floor_tile");
    FbxNode* roof = Find(scene, "roof");
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(roof, nullptr);
    // A file that uses a diffuse map shows every group fully shaded, the
    // group without one too.
    EXPECT_EQ(floor->GetShadingMode(), FbxNode::eFullShading);
    EXPECT_EQ(roof->GetShadingMode(), FbxNode::eFullShading);
    FbxMesh* quad = FbxCast<FbxMesh>(floor->GetNodeAttribute());
    ASSERT_NE(quad, nullptr);
    ASSERT_EQ(quad->GetPolygonCount(), 1);
    EXPECT_EQ(quad->GetPolygonSize(0), 4);
    const FbxVector2 uv = quad->GetElementUV(0)->GetDirectArray().GetAt(2);
    EXPECT_EQ(uv[0], 1);
    EXPECT_EQ(uv[1], 1);
    auto* tiled = FbxCast<FbxSurfaceLambert>(floor->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(tiled, nullptr);
    EXPECT_EQ(FbxCast<FbxSurfacePhong>(tiled), nullptr);
    // A black diffuse colour under a map turns white.
    EXPECT_EQ(tiled->Diffuse.Get(), FbxDouble3(1, 1, 1));
    FbxFileTexture* map = nullptr;
    for (int i = 0; i < tiled->Diffuse.GetSrcObjectCount(); i++)
        if (!map) map = FbxCast<FbxFileTexture>(tiled->Diffuse.GetSrcObject(i));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(map->GetFileName()), Absolute(Data("checker.ppm")));

    FbxMesh* tri = FbxCast<FbxMesh>(roof->GetNodeAttribute());
    ASSERT_NE(tri, nullptr);
    // The face naming a vertex the file lacks keeps its two other corners.
    ASSERT_EQ(tri->GetPolygonCount(), 2);
    EXPECT_EQ(tri->GetPolygonSize(1), 2);
    FbxLayerElementSmoothing* smoothing = tri->GetElementSmoothing();
    ASSERT_NE(smoothing, nullptr);
    EXPECT_EQ(smoothing->GetDirectArray().GetAt(0), 2);
    auto* glass = FbxCast<FbxSurfacePhong>(roof->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(glass, nullptr);
    EXPECT_DOUBLE_EQ(glass->TransparencyFactor.Get(), 0.75);
    EXPECT_DOUBLE_EQ(glass->Shininess.Get(), 32.0);
    bool reported = false;
    for (const std::string& s : reader.GetMessages()) reported = reported || s.find("Object not supported : lod") == 0;
    EXPECT_TRUE(reported);
}

TEST(ObjReader, TransparencyStatements) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "t");
    const double d = 0.25, tr = 0.4, tf[3] = {0.1, 0.2, 0.3};
    const struct {
        bool d, tr, tf;
        FbxDouble3 colour;
        double factor;
    } table[] = {{true, true, true, {1, 1, 1}, 0.75},
                 {false, true, true, {0.1, 0.2, 0.3}, 0.4},
                 {false, true, false, {1, 1, 1}, 0.4},
                 {false, false, true, {0.1, 0.2, 0.3}, 1.0},
                 {false, false, false, {9, 9, 9}, 9.0}};
    for (const auto& t : table) {
        FbxSurfaceLambert* material = FbxSurfaceLambert::Create(scene, "m");
        material->TransparentColor.Set(FbxDouble3(9, 9, 9));
        material->TransparencyFactor.Set(9.0);
        ApplyMtlTransparency(material, t.d, &d, t.tr, &tr, t.tf, tf);
        EXPECT_EQ(material->TransparentColor.Get(), t.colour) << t.d << t.tr << t.tf;
        EXPECT_DOUBLE_EQ(material->TransparencyFactor.Get(), t.factor) << t.d << t.tr << t.tf;
    }
}

// Written and read back: world-space vertices, faces, the two materials of
// the library, and the diffuse map copied beside the file (`assimp info`
// reads the written file: 2 meshes, 2 materials).
TEST(ObjWriter, RoundTripWithLibraryAndTexture) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "cube");
    FbxNode* node = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(node);
    node->LclTranslation.Set(FbxDouble3(0, 3, 0));
    AddTwoMaterialCube(scene, node);
    FbxSurfaceMaterial* red = node->GetSrcObject<FbxSurfaceMaterial>(0);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "checker");
    texture->SetFileName(Data("checker.ppm").c_str());
    red->FindProperty("DiffuseColor").ConnectSrcObject(texture);

    const std::string folder = testing::TempDir();
    const std::string path = folder + "obj_round_trip.obj";
    std::remove((folder + "checker.ppm").c_str());
    ASSERT_EQ(WriteUntriangulated(m.m, scene, path), "");
    EXPECT_EQ(Slurp(folder + "checker.ppm"), Slurp(Data("checker.ppm")));
    const std::string mtl = Slurp(folder + "obj_round_trip.mtl");
    EXPECT_NE(mtl.find("newmtl Red\nmap_Kd checker.ppm\n"), std::string::npos) << mtl;
    EXPECT_NE(mtl.find("Kd 0.000000 0.000000 1.000000"), std::string::npos) << mtl;

    std::string error;
    FbxScene* back = ReadObj(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = Find(back, "Box");
    ASSERT_NE(box, nullptr);
    FbxMesh* mesh = FbxCast<FbxMesh>(box->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 8);
    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    for (int i = 0; i < 8; i++) EXPECT_EQ(std::abs(mesh->GetControlPointAt(i)[1] - 3), 1.0) << i;
    ASSERT_EQ(box->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
    FbxLayerElementMaterial* me = mesh->GetElementMaterial();
    ASSERT_NE(me, nullptr);
    int red_faces = 0;
    for (int p = 0; p < 6; p++) {
        auto* lambert = FbxCast<FbxSurfaceLambert>(box->GetSrcObject<FbxSurfaceMaterial>(me->GetIndexArray().GetAt(p)));
        ASSERT_NE(lambert, nullptr);
        if (std::string(lambert->GetName()) == "Red") {
            red_faces++;
            EXPECT_EQ(lambert->Diffuse.Get(), FbxDouble3(1, 0, 0));
            EXPECT_EQ(lambert->Diffuse.GetSrcObjectCount(), 1);
        } else {
            EXPECT_EQ(lambert->Diffuse.Get(), FbxDouble3(0, 0, 1));
        }
    }
    EXPECT_EQ(red_faces, 3);
}

// A rational B-spline surface (OBJ's v direction becomes the FBX U one) and
// a curve block that is passed over.
TEST(ObjReader, RationalBSplineSurface) {
    Manager m;
    const std::string path = testing::TempDir() + "obj_surface.obj";
    std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0 0.5\ncstype rat bspline\ndeg 1 1\n"
                           "curv 0 1 1 2\nparm u 0 0 1 1\nend\n"
                           "g patch\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 2 2\nend\n";
    std::string error;
    FbxScene* scene = ReadObj(m.m, path, &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* node = Find(scene, "patch");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetParent(), scene->GetRootNode());
    FbxNurbs* nurbs = FbxCast<FbxNurbs>(node->GetNodeAttribute());
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(nurbs->GetUCount(), 2);
    EXPECT_EQ(nurbs->GetVCount(), 2);
    ASSERT_NE(nurbs->GetUKnotVector(), nullptr);
    EXPECT_EQ(nurbs->GetUKnotVector()[3], 2.0);
    EXPECT_EQ(nurbs->GetVKnotVector()[3], 1.0);
    // File point k goes to k / nu + nv * (k mod nu): the second point to 2.
    EXPECT_EQ(nurbs->GetControlPointAt(2), FbxVector4(1, 0, 0, 1));
    EXPECT_EQ(nurbs->GetControlPointAt(3), FbxVector4(1, 1, 0, 0.5));
    EXPECT_EQ(node->GetMaterialCount(), 0);

    // A surface of a material with a texture has the material on its node
    // and the texture, its directions exchanged, as its diffuse texture.
    const std::string textured = testing::TempDir() + "obj_textured_surface.obj";
    std::ofstream(testing::TempDir() + "obj_textured_surface.mtl") << "newmtl Wood\nKd 1 0 0\nmap_Kd grain.png\n";
    std::ofstream(textured) << "mtllib obj_textured_surface.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                               "cstype rat bspline\ndeg 1 1\nusemtl Wood\n"
                               "g panel\nsurf 0 1 0 1 1 2 3 4\nparm u 0 0 1 1\nparm v 0 0 1 1\nend\n";
    FbxScene* wood = ReadObj(m.m, textured, &error);
    ASSERT_NE(wood, nullptr) << error;
    FbxNode* panel = Find(wood, "panel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(FbxCast<FbxNurbs>(panel->GetNodeAttribute()), nullptr);
    ASSERT_EQ(panel->GetMaterialCount(), 1);
    EXPECT_STREQ(panel->GetMaterial(0)->GetName(), "Wood");
    FbxLayer* layer = FbxCast<FbxNurbs>(panel->GetNodeAttribute())->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    FbxLayerElementTexture* diffuse = layer->GetTextures(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(diffuse, nullptr);
    ASSERT_EQ(diffuse->GetDirectArray().GetCount(), 1);
    auto* grain = FbxCast<FbxFileTexture>(diffuse->GetDirectArray().GetAt(0));
    ASSERT_NE(grain, nullptr);
    EXPECT_TRUE(grain->UVSwap.Get());
    const std::string untyped = testing::TempDir() + "obj_untyped_surface.obj";
    std::ofstream(untyped) << "v 0 0 0\nsurf 0 1 0 1 1 1 1 1\nend\n";
    EXPECT_EQ(ReadObj(m.m, untyped, &error), nullptr);
}

TEST(ObjReader, Failures) {
    Manager m;
    const std::string folder = testing::TempDir();
    // Short statements, a surface before its type and a group whose faces
    // all went fail the read without a status of their own: the importer
    // reports the file as corrupted.
    const char* cases[] = {"v 1 2\n",
                           "vn 1\n",
                           "vt\n",
                           "vp\n",
                           "cstype\nsurf 0 1 0 1 1\n",
                           "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 7 8 -99999999999999999999999\n"};
    for (const char* text : cases) {
        const std::string path = folder + "obj_failure.obj";
        std::ofstream(path) << text;
        std::string error = "unset";
        EXPECT_EQ(ReadObj(m.m, path, &error), nullptr) << text;
        EXPECT_EQ(error, "") << text;
        FbxImporter* importer = FbxImporter::Create(m.m, "");
        FbxScene* scene = FbxScene::Create(m.m, "");
        EXPECT_FALSE(importer->Initialize(path.c_str()) && importer->Import(scene)) << text;
        EXPECT_STREQ(importer->GetStatus().GetErrorString(), "File is corrupted") << text;
        importer->Destroy();
    }
    std::string error;
    EXPECT_EQ(ReadObj(m.m, Data("no-such.obj"), &error), nullptr);
    EXPECT_EQ(error, "File not opened");
}

// Statements are read from the file in pieces through its buffer: files
// larger than the buffer, lines longer than a piece, old Mac line ends and
// continued lines all give the same faces.
TEST(ObjReader, StatementsAcrossBuffersPiecesAndLineEnds) {
    std::string big = "g big\n";
    for (int i = 0; i < 1200; i++) big += "v " + std::to_string(i) + ".000000 0.000000 0.000000\n";
    for (int i = 0; i + 2 < 1200; i += 3)
        big += "f " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    std::string long_face = "g wide\n";
    for (int i = 0; i < 300; i++)
        long_face += "v " + std::to_string(std::cos(i * 0.02)) + " " + std::to_string(std::sin(i * 0.02)) + " 0\n";
    long_face += "f";
    for (int i = 1; i <= 300; i++) long_face += " " + std::to_string(i) + "/";
    long_face += "\n";
    const struct {
        const char* name;
        std::string text;
        const char* group;
        int points, polygons, largest;
    } cases[] = {
        {"larger than the buffer", big, "big", 1200, 400, 3},
        {"a line of several pieces", long_face, "wide", 300, 1, 300},
        {"carriage returns alone", "g cr\rv 0 0 0\rv 1 0 0\rv 0 1 0\rv 1 1 0\rf 1 2 4 3\r", "cr", 4, 1, 4},
        {"a continued line", "g cont\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n 2 \\\n3\n", "cont", 3, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const std::string path = testing::TempDir() + "obj_statements.obj";
        std::ofstream(path, std::ios::binary) << c.text;
        std::string error;
        FbxScene* scene = ReadObj(m.m, path, &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxNode* node = Find(scene, c.group);
        ASSERT_NE(node, nullptr);
        FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetControlPointsCount(), c.points);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        int largest = 0;
        for (int k = 0; k < mesh->GetPolygonCount(); k++) largest = std::max(largest, mesh->GetPolygonSize(k));
        EXPECT_EQ(largest, c.largest);
    }
}

// A material library that is a device, not a file (one that never ends) is
// not read: the library is reported missing and the mesh still comes in.
TEST(ObjReader, LibrariesThatAreDevicesAreRefused) {
    Manager m;
    const std::string path = testing::TempDir() + "obj_device_library.obj";
    std::ofstream(path) << "mtllib /dev/zero\nusemtl any\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    FbxReaderObj reader(*m.m, 0);
    FbxScene* scene = FbxScene::Create(m.m, "read");
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ASSERT_TRUE(reader.Read(scene)) << reader.GetStatus().GetErrorString();
    FbxNode* node = Find(scene, "default");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(FbxCast<FbxMesh>(node->GetNodeAttribute())->GetPolygonCount(), 1);
    bool reported = false;
    for (const std::string& s : reader.GetMessages()) reported = reported || s == "Unable to load material library\n";
    EXPECT_TRUE(reported);
}

// Object statements name nothing and split no group: only group statements
// do. Each group is a node with its mesh.
TEST(ObjReader, ObjectNamesDoNotSplitGroups) {
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, int>> groups;  // node and polygon count
    } cases[] = {
        {"two objects", tri + "o Box\nf 1 2 3\nf 1 3 2\no Sheet\nf 2 3 1\n", {{"default", 3}}},
        {"faces before any object", tri + "f 1 2 3\no Sheet\nf 2 3 1\n", {{"default", 2}}},
        {"groups within an object", tri + "o Box\ng lid\nf 1 2 3\ng base\nf 1 3 2\n", {{"base", 1}, {"lid", 1}}},
        {"objects within a group", tri + "g lid\no Box\nf 1 2 3\no Sheet\nf 1 3 2\n", {{"lid", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const std::string path = testing::TempDir() + "obj_objects.obj";
        std::ofstream(path, std::ios::binary) << c.text;
        std::string error;
        FbxScene* scene = ReadObj(m.m, path, &error);
        ASSERT_NE(scene, nullptr) << error;
        int meshes = 0;
        for (int i = 0; i < scene->GetNodeCount(); i++)
            if (FbxCast<FbxMesh>(scene->GetNode(i)->GetNodeAttribute())) meshes++;
        EXPECT_EQ(meshes, (int)c.groups.size());
        for (const auto& [name, polygons] : c.groups) {
            FbxNode* node = Find(scene, name.c_str());
            ASSERT_NE(node, nullptr) << name;
            FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
            ASSERT_NE(mesh, nullptr) << name;
            EXPECT_EQ(mesh->GetPolygonCount(), polygons) << name;
        }
    }
}

namespace {
// A strip of two quads over six control points (i % 3, i / 3, 0), with four
// UVs whose u and v differ, given to the corners by index.
FbxMesh* AddStrip(FbxScene* scene, const char* name) {
    FbxNode* node = FbxNode::Create(scene, name);
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(6);
    for (int i = 0; i < 6; i++) mesh->SetControlPointAt(FbxVector4(i % 3, i / 3, 0), i);
    const int quads[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (const auto& q : quads) {
        mesh->BeginPolygon();
        for (int v : q) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    FbxLayerElementUV* uv = mesh->CreateElementUV("map");
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i = 0; i < 4; i++) uv->GetDirectArray().Add(FbxVector2(0.125 * (i + 1), 0.5 + 0.125 * i));
    for (int k : {0, 1, 2, 3, 1, 0, 3, 2}) uv->GetIndexArray().Add(k);
    return mesh;
}

FbxFileTexture* AddFileTexture(FbxScene* scene, const char* name, bool swap) {
    FbxFileTexture* texture = FbxFileTexture::Create(scene, name);
    texture->SetFileName(Data("checker.ppm").c_str());
    texture->UVSwap.Set(swap);
    return texture;
}

// The diffuse textures of layer 0, mapped as given, indexed when indices
// are given.
void AddDiffuseTextures(FbxMesh* mesh, FbxLayerElement::EMappingMode mapping, std::vector<FbxTexture*> textures,
                        std::vector<int> indices = {}) {
    auto* e = (FbxLayerElementTexture*)mesh->GetLayer(0)->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse);
    e->SetMappingMode(mapping);
    e->SetReferenceMode(indices.empty() ? FbxLayerElement::eDirect : FbxLayerElement::eIndexToDirect);
    for (FbxTexture* t : textures) e->GetDirectArray().Add(t);
    for (int i : indices) e->GetIndexArray().Add(i);
}

// Red and Blue on the node, mapped by control point with the indices given.
void AddMaterialsByControlPoint(FbxMesh* mesh, std::vector<int> indices) {
    FbxScene* scene = mesh->GetScene();
    FbxNode* node = mesh->GetNode(0);
    node->ConnectSrcObject(FbxSurfaceLambert::Create(scene, "Red"));
    node->ConnectSrcObject(FbxSurfaceLambert::Create(scene, "Blue"));
    FbxLayerElementMaterial* me = mesh->CreateElementMaterial();
    me->SetMappingMode(FbxLayerElement::eByControlPoint);
    me->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (int i : indices) me->GetIndexArray().Add(i);
}
}  // namespace

// The texture coordinates follow the diffuse textures of the first layer:
// one texture for the mesh swaps u and v when its "UVSwap" is set; textures
// by polygon give each corner of a textured polygon its own line, numbered
// by the corners in turn (a polygon without a texture has none); a
// material element by control point takes the material of each polygon's
// first control point.
TEST(ObjWriter, TextureCoordinatesAndMaterialsFollowTheirMappings) {
    const struct {
        const char* name;
        std::function<void(FbxScene*)> build;
        const char* lines;  // the "g", "usemtl", "vt" and "f" lines written
    } cases[] = {
        {"UVs stored as they are without a texture", [](FbxScene* s) { AddStrip(s, "Strip"); },
         "g Strip\nvt 0.125000 0.500000\nvt 0.250000 0.625000\nvt 0.375000 0.750000\nvt 0.500000 0.875000\n"
         "f 1/1 2/2 5/3 4/4\nf 2/2 3/1 6/4 5/3\n"},
        {"one swapped texture for the mesh",
         [](FbxScene* s) {
             FbxMesh* mesh = AddStrip(s, "Strip");
             AddDiffuseTextures(mesh, FbxLayerElement::eAllSame, {AddFileTexture(s, "swapped", true)});
         },
         "g Strip\nvt 0.500000 0.125000\nvt 0.625000 0.250000\nvt 0.750000 0.375000\nvt 0.875000 0.500000\n"
         "usemtl default1\nf 1/1 2/2 5/3 4/4\nf 2/2 3/1 6/4 5/3\n"},
        {"a texture per polygon, one swapped",
         [](FbxScene* s) {
             FbxMesh* mesh = AddStrip(s, "Strip");
             AddDiffuseTextures(mesh, FbxLayerElement::eByPolygon,
                                {AddFileTexture(s, "plain", false), AddFileTexture(s, "swapped", true)}, {1, 0});
         },
         "g Strip\nvt 0.500000 0.125000\nvt 0.625000 0.250000\nvt 0.750000 0.375000\nvt 0.875000 0.500000\n"
         "vt 0.250000 0.625000\nvt 0.125000 0.500000\nvt 0.500000 0.875000\nvt 0.375000 0.750000\n"
         "usemtl default1\nf 1/1 2/2 5/3 4/4\nusemtl default2\nf 2/5 3/6 6/7 5/8\n"},
        {"a polygon without a texture, and a second mesh after it",
         [](FbxScene* s) {
             FbxMesh* mesh = AddStrip(s, "Strip");
             AddDiffuseTextures(mesh, FbxLayerElement::eByPolygon, {AddFileTexture(s, "plain", false)}, {-1, 0});
             FbxMesh* next = AddStrip(s, "Next");
             AddDiffuseTextures(next, FbxLayerElement::eByPolygon, {AddFileTexture(s, "other", false)}, {0, -1});
         },
         "g Strip\nvt 0.250000 0.625000\nvt 0.125000 0.500000\nvt 0.500000 0.875000\nvt 0.375000 0.750000\n"
         "usemtl default1\nf 1 2 5 4\nusemtl default2\nf 2/1 3/2 6/3 5/4\n"
         "g Next\nvt 0.125000 0.500000\nvt 0.250000 0.625000\nvt 0.375000 0.750000\nvt 0.500000 0.875000\n"
         "usemtl default3\nf 7/5 8/6 11/7 10/8\nusemtl default1\nf 8 9 12 11\n"},
        {"textures by polygon vertex give no UVs",
         [](FbxScene* s) {
             FbxMesh* mesh = AddStrip(s, "Strip");
             AddDiffuseTextures(mesh, FbxLayerElement::eByPolygonVertex, {AddFileTexture(s, "plain", false)});
         },
         "g Strip\nusemtl default1\nf 1 2 5 4\nf 2 3 6 5\n"},
        {"materials by control point",
         [](FbxScene* s) {
             AddMaterialsByControlPoint(AddStrip(s, "Strip"), {1, 0, 0, 0, 0, 0});
         },
         "g Strip\nvt 0.125000 0.500000\nvt 0.250000 0.625000\nvt 0.375000 0.750000\nvt 0.500000 0.875000\n"
         "usemtl Blue\nf 1/1 2/2 5/3 4/4\nusemtl Red\nf 2/2 3/1 6/4 5/3\n"},
        {"materials by control point without indices",
         [](FbxScene* s) { AddMaterialsByControlPoint(AddStrip(s, "Strip"), {}); },
         "g Strip\nvt 0.125000 0.500000\nvt 0.250000 0.625000\nvt 0.375000 0.750000\nvt 0.500000 0.875000\n"
         "f 1/1 2/2 5/3 4/4\nf 2/2 3/1 6/4 5/3\n"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "strip");
        c.build(scene);
        const std::string path = testing::TempDir() + "obj_mappings_" + std::to_string(++number) + ".obj";
        ASSERT_EQ(WriteUntriangulated(m.m, scene, path), "");
        std::istringstream text(Slurp(path));
        std::string line, lines;
        while (std::getline(text, line))
            if (line.rfind("g ", 0) == 0 || line.rfind("usemtl ", 0) == 0 || line.rfind("vt ", 0) == 0 ||
                line.rfind("f ", 0) == 0)
                lines += line + "\n";
        EXPECT_EQ(lines, c.lines);
    }
}

// A library and a diffuse map named through ".." from the OBJ file's folder
// are found there, and the map's file name is the resolved path.
TEST(ObjReader, LibraryAndMapNamesThroughParentFolders) {
    Manager m;
    const std::string root = testing::TempDir() + "obj_parent_folders";
    std::filesystem::create_directories(root + "/models");
    std::filesystem::create_directories(root + "/materials");
    std::ofstream(root + "/materials/lib.mtl") << "newmtl brick\nKd 0.5 0.5 0.5\nmap_Kd ../textures/brick.png\n";
    std::ofstream(root + "/models/wall.obj")
        << "mtllib ../materials/lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nusemtl brick\nf 1/1 2/1 3/1\n";
    // The OBJ file is opened from its own folder so that no name is absolute.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(root);
    std::string error;
    FbxScene* scene = ReadObj(m.m, "models/wall.obj", &error);
    std::filesystem::current_path(cwd);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* node = Find(scene, "default");
    ASSERT_NE(node, nullptr);
    auto* brick = FbxCast<FbxSurfaceLambert>(node->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(brick, nullptr);
    FbxFileTexture* map = FbxCast<FbxFileTexture>(brick->Diffuse.GetSrcObject(0));
    ASSERT_NE(map, nullptr);
    const std::string name = map->GetFileName();
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    EXPECT_NE(name.find("textures/brick.png"), std::string::npos) << name;
}

// Maps reach their materials through the mesh: layer 0's diffuse textures
// indexed by polygon (none for an untextured one), which the material
// converter moves onto the materials, each bound to the UV set it names;
// the untextured material wears none.
TEST(ObjReader, MapsGoOnTheMaterialsThroughTheMesh) {
    Manager m;
    const std::string root = testing::TempDir() + "obj_layer_maps";
    std::filesystem::create_directories(root);
    std::ofstream(root + "/lib.mtl") << "newmtl wood\nKd 1 1 1\nmap_Kd wood.png\nnewmtl paint\nKd 1 0 0\n";
    std::ofstream(root + "/box.obj")
        << "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\ng box\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nusemtl wood\nf 1/1 2/2 3/3\nusemtl paint\nf 1/1 3/3 4/1\n";
    std::string error;
    FbxScene* scene = ReadObj(m.m, root + "/box.obj", &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* node = Find(scene, "box");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetMaterialCount(), 2);
    auto* wood = FbxCast<FbxSurfaceLambert>(node->GetMaterial(0));
    auto* paint = FbxCast<FbxSurfaceLambert>(node->GetMaterial(1));
    ASSERT_NE(wood, nullptr);
    ASSERT_NE(paint, nullptr);
    EXPECT_STREQ(wood->GetName(), "wood");
    const FbxCriteria textures = FbxCriteria::ObjectType(FbxFileTexture::ClassId);
    ASSERT_EQ(wood->Diffuse.GetSrcObjectCount(textures), 1);
    auto* map = FbxCast<FbxFileTexture>(wood->Diffuse.GetSrcObject(textures, 0));
    ASSERT_NE(map, nullptr);
    EXPECT_NE(std::string(map->GetFileName()).find("wood.png"), std::string::npos);
    EXPECT_EQ(paint->Diffuse.GetSrcObjectCount(textures), 0);
    EXPECT_EQ(node->GetMesh()->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
    // The map is bound to the mesh's UV set, which the move named.
    const FbxLayerElementUV* uvs = node->GetMesh()->GetLayer(0)->GetUVs(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(uvs, nullptr);
    EXPECT_STREQ(uvs->GetName(), "UVSet0");
    EXPECT_EQ(std::string(map->UVSet.Get().Buffer()), "UVSet0");
}

// What a read leaves out or keeps without a word: an empty file is a scene
// of its reference node alone, corners that name no vertex are dropped
// (the read stands with a clean status) and their face keeps the others,
// and a point keeps its w.
TEST(ObjReader, QuietlyReadCases) {
    const struct {
        const char* name;
        std::string text;
        int polygons;  // of the mesh "part"; -1 for no mesh at all
        double w;      // of its first control point
        int size = 3;  // of its first polygon
    } cases[] = {
        {"an empty file", "", -1, 0},
        {"a corner past the vertices", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\ng part\nf 1 2 3 9\n", 1, 1},
        {"a face left with two corners", "v 0 0 0\nv 1 0 0\nv 0 1 0\ng part\nf 1 2 9\nf 1 2 3\n", 2, 1, 2},
        {"points with their w", "v 0 0 0 0.5\nv 1 0 0\nv 0 1 0\ng part\nf 1 2 3\n", 1, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        const std::string path = testing::TempDir() + "obj_quiet.obj";
        std::ofstream(path, std::ios::binary) << c.text;
        FbxReaderObj reader(*m.m, 0);
        FbxScene* scene = FbxScene::Create(m.m, "quiet");
        ASSERT_TRUE(reader.FileOpen(path.c_str()) && reader.Read(scene)) << reader.GetStatus().GetErrorString();
        EXPECT_FALSE(reader.GetStatus().Error()) << reader.GetStatus().GetErrorString();
        FbxNode* root = Find(scene, "obj_quiet_root");
        ASSERT_NE(root, nullptr);
        FbxNode* part = Find(scene, "part");
        if (c.polygons < 0) {
            EXPECT_EQ(part, nullptr);
            EXPECT_EQ(root->GetChildCount(), 0);
            continue;
        }
        ASSERT_NE(part, nullptr);
        FbxMesh* mesh = FbxCast<FbxMesh>(part->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        EXPECT_EQ(mesh->GetPolygonSize(0), c.size);
        EXPECT_DOUBLE_EQ(mesh->GetControlPointAt(0)[3], c.w);
    }
}
