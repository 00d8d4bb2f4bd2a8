// The DXF reader and writer and the AutoCAD colour index.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/dxf/fbxdxfcolor.h"
#include "fbxsdk/fileio/dxf/fbxreaderdxf.h"
#include "fbxsdk/fileio/dxf/fbxwriterdxf.h"
#include "format_test_helpers.h"

using namespace fbxsdk;
using namespace format_test;

namespace {
std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/dxf/" + name; }


FbxScene* ReadDxf(FbxManager* manager, const std::string& path, int derivation = 0, std::string* error = nullptr) {
    FbxIOSettings settings;
    settings.SetIntProp("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
    return ReadWith<FbxReaderDxf>(manager, path, error, [&](FbxReaderDxf& r) { r.SetIOSettings(&settings); });
}

FbxDouble3 Diffuse(FbxNode* node, int i = 0) {
    auto* m = FbxCast<FbxSurfaceLambert>(node->GetSrcObject<FbxSurfaceMaterial>(i));
    return m ? m->Diffuse.Get() : FbxDouble3(-1, -1, -1);
}

}  // namespace

TEST(DxfColor, IndexToColourAndBack) {
    const struct {
        int index;
        double r, g, b;
    } table[] = {
        {1, 1, 0, 0},     {8, 0.502, 0.502, 0.502}, {10, 1, 0, 0},     {11, 1, 0.5, 0.5},       {12, 0.65, 0, 0},
        {40, 1, 0.75, 0}, {130, 0, 1, 1},           {240, 1, 0, 0.25}, {250, 0.33, 0.33, 0.33}, {255, 1.0, 1.0, 1.0}};
    for (const auto& t : table) {
        double c[3] = {0, 0, 0};
        DxfColorFromIndex(t.index, c);
        EXPECT_NEAR(c[0], t.r, 1e-9) << t.index;
        EXPECT_NEAR(c[1], t.g, 1e-9) << t.index;
        EXPECT_NEAR(c[2], t.b, 1e-9) << t.index;
    }
    for (int index : {0, -3, 256}) {
        double c[3] = {0, 0, 0};
        DxfColorFromIndex(index, c);
        EXPECT_EQ(c[0] + c[1] + c[2], 0.0) << index;
    }
    const struct {
        double r, g, b;
        int index;
    } back[] = {{1, 0, 0, 1},     {0.99, 0, 0, 10}, {0.5, 0.5, 0.5, 251}, {1, 0.5, 0.5, 11},
                {0.65, 0, 0, 12}, {0, 0, 0, 250},   {0, 0, 1, 5},         {0.753, 0.753, 0.753, 9}};
    for (const auto& t : back) {
        const double c[3] = {t.r, t.g, t.b};
        EXPECT_EQ(DxfIndexFromColor(c), t.index) << t.r << " " << t.g << " " << t.b;
    }
}

// A hand-written file (`assimp info`: layers Walls with one face, Floor
// with two, and the inserted block on layer 0): by layer, the 3DFACE
// corners of Floor are welded, Floor is hidden (its layer colour is
// negative) and every colour index has its lambert material.
TEST(DxfReader, ByLayerWeldsAndColours) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadDxf(m.m, Data("handwritten_rooms.dxf"), 0, &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* root = Find(scene, "Fbx_Root");
    ASSERT_NE(root, nullptr);
    EXPECT_DOUBLE_EQ(root->LclRotation.Get()[0], 90.0);
    FbxNode* floor = Find(scene, "Floor");
    FbxNode* walls = Find(scene, "Walls");
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(walls, nullptr);
    FbxMesh* fm = FbxCast<FbxMesh>(floor->GetNodeAttribute());
    FbxMesh* wm = FbxCast<FbxMesh>(walls->GetNodeAttribute());
    ASSERT_NE(fm, nullptr);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(fm->GetControlPointsCount(), 4);
    EXPECT_EQ(fm->GetPolygonCount(), 2);
    EXPECT_FALSE(floor->GetVisibility());
    EXPECT_TRUE(walls->GetVisibility());
    EXPECT_EQ(wm->GetControlPointsCount(), 4);
    ASSERT_EQ(wm->GetPolygonCount(), 1);
    EXPECT_EQ(wm->GetPolygonSize(0), 4);
    // DXF (4, 0, 3) is stored as (x, z, -y).
    bool found = false;
    for (int i = 0; i < 4; i++) found = found || (wm->GetControlPointAt(i) == FbxVector4(4, 3, 0, 1));
    EXPECT_TRUE(found);
    const FbxDouble3 red = Diffuse(walls), blue = Diffuse(floor);
    EXPECT_EQ(red, FbxDouble3(1, 0, 0));
    EXPECT_EQ(blue, FbxDouble3(0, 0, 1));
    FbxNode* post = Find(scene, "Post");
    FbxNode* post1 = Find(scene, "Post1");
    ASSERT_NE(post, nullptr);
    ASSERT_NE(post1, nullptr);
    EXPECT_EQ(post->LclTranslation.Get(), FbxDouble3(10, 0, 0));
    EXPECT_EQ(post1->LclTranslation.Get(), FbxDouble3(20, 0, 0));
    EXPECT_EQ(post->LclRotation.Get(), FbxDouble3(0, 90, 0));
    EXPECT_EQ(Diffuse(post), FbxDouble3(0, 1, 0));
}

TEST(DxfReader, ByEntityAndByBlock) {
    Manager m;
    FbxScene* by_entity = ReadDxf(m.m, Data("handwritten_rooms.dxf"), 1);
    ASSERT_NE(by_entity, nullptr);
    EXPECT_NE(Find(by_entity, "POLYLINE"), nullptr);
    EXPECT_NE(Find(by_entity, "3DFACE"), nullptr);
    EXPECT_NE(Find(by_entity, "3DFACE1"), nullptr);
    EXPECT_EQ(FbxCast<FbxMesh>(Find(by_entity, "3DFACE1")->GetNodeAttribute())->GetControlPointsCount(), 3);
    FbxScene* by_block = ReadDxf(m.m, Data("handwritten_rooms.dxf"), 2);
    ASSERT_NE(by_block, nullptr);
    FbxNode* entities = Find(by_block, "ENTITIES");
    ASSERT_NE(entities, nullptr);
    FbxMesh* all = FbxCast<FbxMesh>(entities->GetNodeAttribute());
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->GetPolygonCount(), 3);
}

// Faces that name points the polyline lacks, and a block that inserts
// itself, end with a status or stop; nothing is read out of bounds.
TEST(DxfReader, HostileFiles) {
    Manager m;
    const std::string bad_index =
        "  0\nSECTION\n  2\nENTITIES\n  0\nPOLYLINE\n  8\nL\n 70\n64\n  0\nVERTEX\n 10\n0\n 20\n0\n 30\n0\n 70\n192\n"
        "  0\nVERTEX\n 70\n128\n 71\n1\n 72\n2\n 73\n9\n  0\nSEQEND\n  0\nENDSEC\n  0\nEOF\n";
    const std::string loop =
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nA\n  0\nINSERT\n  2\nA\n 10\n1\n  0\n3DFACE\n 10\n0\n 11\n1\n "
        "12\n1\n"
        " 22\n1\n 13\n1\n 23\n1\n  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nA\n  0\n"
        "ENDSEC\n  0\nEOF\n";
    {
        FbxReaderDxf reader(*m.m, 0);
        FbxScene* scene = FbxScene::Create(m.m, "bad");
        ASSERT_TRUE(reader.FileOpenMemory(bad_index.data(), bad_index.size()));
        EXPECT_FALSE(reader.Read(scene));
        EXPECT_STREQ(reader.GetStatus().GetErrorString(), "Index out of range");
    }
    {
        FbxReaderDxf reader(*m.m, 0);
        FbxScene* scene = FbxScene::Create(m.m, "loop");
        ASSERT_TRUE(reader.FileOpenMemory(loop.data(), loop.size()));
        EXPECT_TRUE(reader.Read(scene));
        EXPECT_NE(Find(scene, "A"), nullptr);
    }
    {
        // Blocks B0 .. B29 each insert the next twice; B30 holds a face.
        std::string doubling = "  0\nSECTION\n  2\nBLOCKS\n";
        for (int i = 0; i < 30; i++)
            doubling += "  0\nBLOCK\n  2\nB" + std::to_string(i) + "\n  0\nINSERT\n  2\nB" + std::to_string(i + 1) +
                        "\n  0\nINSERT\n  2\nB" + std::to_string(i + 1) + "\n  0\nENDBLK\n";
        doubling +=
            "  0\nBLOCK\n  2\nB30\n  0\n3DFACE\n 11\n1\n 12\n1\n 22\n1\n 13\n1\n 23\n1\n  0\nENDBLK\n"
            "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nB0\n  0\nENDSEC\n  0\nEOF\n";
        FbxReaderDxf reader(*m.m, 0);
        FbxScene* scene = FbxScene::Create(m.m, "doubling");
        ASSERT_TRUE(reader.FileOpenMemory(doubling.data(), doubling.size()));
        EXPECT_FALSE(reader.Read(scene));
        EXPECT_STREQ(reader.GetStatus().GetErrorString(), "More than 4096 block inserts");
        EXPECT_LE(scene->GetNodeCount(), 4096 + 8);
    }
    FbxReaderDxf missing(*m.m, 0);
    EXPECT_FALSE(missing.FileOpen(Data("no-such.dxf").c_str()));
    EXPECT_STREQ(missing.GetStatus().GetErrorString(), "File not opened");
}

// A file that ends inside an entity's header is read to its end and no
// further, in each grouping: the reader never steps back onto the entity it
// began (a damaged file once read one POLYLINE for ever).
TEST(DxfReader, AFileEndingInsideAnEntityIsReadToItsEnd) {
    const std::string head = "  0\nSECTION\n  2\nENTITIES\n";
    const std::string cases[] = {
        head + "  0\nPOLYLINE\n  8\nWalls\n", head + "  0\nPOLYLINE\n",       head + "  0\nINSERT\n",
        head + "  0\nINSERT\n  2\nPost\n",    head + "  0\n3DFACE\n 10\n1\n", head + "  0\nPOLYLINE\n  8\nOCTION\n",
    };
    std::ifstream in(Data("cut_short_entities.dxf"), std::ios::binary);
    const std::string fuzzed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(fuzzed.empty());
    std::vector<std::string> files(std::begin(cases), std::end(cases));
    files.push_back(fuzzed);
    for (size_t i = 0; i < files.size(); i++) {
        for (int derivation = 0; derivation < 3; derivation++) {
            SCOPED_TRACE(std::to_string(i) + " by grouping " + std::to_string(derivation));
            Manager m;
            FbxIOSettings settings;
            settings.SetIntProp("Import|AdvOptGrp|Dxf|ObjectDerivation", derivation);
            FbxReaderDxf reader(*m.m, 0);
            reader.SetIOSettings(&settings);
            FbxScene* scene = FbxScene::Create(m.m, "cut");
            ASSERT_TRUE(reader.FileOpenMemory(files[i].data(), files[i].size()));
            // Cut short, the section has no end: the read is refused.
            EXPECT_FALSE(reader.Read(scene));
        }
    }
}

// Written and read back: the triangulated cube keeps its world-space
// points, its face count and its two colours (`assimp info` reads the
// written file: one mesh of 12 faces).
TEST(DxfWriter, RoundTrip) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "cube");
    FbxNode* node = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(node);
    node->LclTranslation.Set(FbxDouble3(5, 0, 0));
    AddTwoMaterialCube(scene, node);

    const std::string path = testing::TempDir() + "dxf_round_trip.dxf";
    {
        FbxWriterDxf writer(*m.m, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene)) << writer.GetStatus().GetErrorString();
        ASSERT_TRUE(writer.FileClose());
    }
    std::string error;
    FbxScene* back = ReadDxf(m.m, path, 0, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* box = Find(back, "Box");
    ASSERT_NE(box, nullptr);
    FbxMesh* read = FbxCast<FbxMesh>(box->GetNodeAttribute());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetControlPointsCount(), 8);
    EXPECT_EQ(read->GetPolygonCount(), 12);
    // Under Fbx_Root's turn the points stand where the cube's world points
    // were.
    const FbxAMatrix to_world = box->GetParent()->EvaluateGlobalTransform();
    for (int i = 0; i < 8; i++) {
        const FbxVector4 w = to_world.MultT(read->GetControlPointAt(i));
        const FbxVector4 expected(i & 1 ? 6 : 4, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(w[k], expected[k], 1e-6) << i;
    }
    ASSERT_EQ(box->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
    int by_colour[2] = {0, 0};
    FbxLayerElementMaterial* me = read->GetElementMaterial();
    ASSERT_NE(me, nullptr);
    for (int p = 0; p < 12; p++) {
        const FbxDouble3 d = Diffuse(box, me->GetIndexArray().GetAt(p));
        if (d == FbxDouble3(1, 0, 0)) by_colour[0]++;
        if (d == FbxDouble3(0, 0, 1)) by_colour[1]++;
    }
    EXPECT_EQ(by_colour[0], 6);
    EXPECT_EQ(by_colour[1], 6);
}

// With deformation on (the default) a skinned mesh is written where its
// bones put it: a bone moved by (0, 5, 0) from its bind place carries the
// points it weighs fully; without deformation the points stay.
TEST(DxfWriter, SkinDeformation) {
    for (bool deform : {true, false}) {
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "skin");
        FbxNode* node = FbxNode::Create(scene, "Box");
        scene->GetRootNode()->AddChild(node);
        FbxMesh* mesh = AddTwoMaterialCube(scene, node);
        FbxNode* bone = FbxNode::Create(scene, "Bone");
        scene->GetRootNode()->AddChild(bone);
        bone->SetNodeAttribute(FbxSkeleton::Create(scene, ""));
        bone->LclTranslation.Set(FbxDouble3(0, 5, 0));
        FbxSkin* skin = FbxSkin::Create(scene, "");
        FbxCluster* cluster = FbxCluster::Create(scene, "");
        cluster->SetLink(bone);
        cluster->SetLinkMode(FbxCluster::eNormalize);
        cluster->SetTransformMatrix(FbxAMatrix());
        cluster->SetTransformLinkMatrix(FbxAMatrix());
        for (int i = 0; i < 8; i++) cluster->AddControlPointIndex(i, 1.0);
        skin->AddCluster(cluster);
        mesh->AddDeformer(skin);
        FbxIOSettings settings;
        settings.SetBoolProp("Export|AdvOptGrp|Dxf|Deformation", deform);
        const std::string path = testing::TempDir() + "dxf_skin.dxf";
        {
            FbxWriterDxf writer(*m.m, 0);
            writer.SetIOSettings(&settings);
            ASSERT_TRUE(writer.FileCreate(path.c_str()));
            ASSERT_TRUE(writer.Write(scene));
            ASSERT_TRUE(writer.FileClose());
        }
        std::string error;
        FbxScene* back = ReadDxf(m.m, path, 0, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* box = Find(back, "Box");
        ASSERT_NE(box, nullptr);
        FbxMesh* read = FbxCast<FbxMesh>(box->GetNodeAttribute());
        ASSERT_NE(read, nullptr);
        const FbxAMatrix to_world = box->GetParent()->EvaluateGlobalTransform();
        for (int i = 0; i < read->GetControlPointsCount(); i++) {
            const double y = to_world.MultT(read->GetControlPointAt(i))[1];
            EXPECT_NEAR(std::abs(y - (deform ? 5 : 0)), 1.0, 1e-6) << deform << " " << i;
        }
    }
}

// A NURBS surface has no polyface form: it is left out of every section and
// the user is told its name, once per surface, under one notice; the
// triangulation option is read but every mesh is triangulated anyway.
TEST(DxfWriter, NurbsSurfacesAreReportedAndLeftOut) {
    Manager m;
    FbxUserNotification notes;
    m.m->SetUserNotification(&notes);
    FbxScene* scene = FbxScene::Create(m.m, "mixed");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    AddTwoMaterialCube(scene, box);
    for (const char* name : {"PatchA", "PatchB"}) {
        FbxNode* n = FbxNode::Create(scene, name);
        box->AddChild(n);
        n->SetNodeAttribute(FbxNurbsSurface::Create(scene, ""));
    }
    FbxIOSettings settings;
    settings.SetBoolProp("Export|AdvOptGrp|Dxf|Triangulate", false);
    const std::string path = testing::TempDir() + "dxf_nurbs.dxf";
    {
        FbxWriterDxf writer(*m.m, 0);
        writer.SetIOSettings(&settings);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene));
        EXPECT_FALSE(writer.Triangulate());
        ASSERT_TRUE(writer.FileClose());
    }
    const FbxUserNotification::Entry* e = notes.FindEntry(9);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->name.Buffer()), "Unsupported NURBS");
    EXPECT_EQ(std::string(e->description.Buffer()),
              "The FBX plug-in does not support NURBS in DXF format. The following NURBS object(s) will not be "
              "exported: ");
    EXPECT_EQ(e->category, 2);
    ASSERT_EQ(e->details.size(), 2u);
    EXPECT_EQ(std::string(e->details[0].Buffer()), "PatchA");
    EXPECT_EQ(std::string(e->details[1].Buffer()), "PatchB");
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    EXPECT_EQ(text.find("Patch"), std::string::npos);
    // The cube is still triangulated: 12 faces.
    std::string error;
    FbxScene* back = ReadDxf(m.m, path, 0, &error);
    ASSERT_NE(back, nullptr) << error;
    FbxNode* read = Find(back, "Box");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(FbxCast<FbxMesh>(read->GetNodeAttribute())->GetPolygonCount(), 12);
    m.m->SetUserNotification(nullptr);
}

// NURBS surfaces and patches become meshes through the triangulation and
// are written as polyface meshes beside the mesh: a layer and a polyline
// each, read back as three meshes.
TEST(DxfWriter, SurfacesAndPatchesAreWrittenAsTheirMeshes) {
    Manager m;
    FbxUserNotification notes;
    m.m->SetUserNotification(&notes);
    FbxScene* scene = FbxScene::Create(m.m, "surfaces");
    FbxNode* box = FbxNode::Create(scene, "Box");
    scene->GetRootNode()->AddChild(box);
    AddTwoMaterialCube(scene, box);
    FbxPatch* patch = FbxPatch::Create(scene, "");
    patch->InitControlPoints(2, FbxPatch::eLinear, 2, FbxPatch::eLinear);
    patch->SetStep(3, 2);
    FbxNurbsSurface* surface = FbxNurbsSurface::Create(scene, "");
    surface->SetOrder(2, 2);
    surface->InitControlPoints(2, FbxNurbsSurface::eOpen, 2, FbxNurbsSurface::eOpen);
    surface->SetStep(2, 2);
    const double knots[4] = {0, 0, 1, 1};
    std::copy(knots, knots + 4, surface->GetUKnotVector());
    std::copy(knots, knots + 4, surface->GetVKnotVector());
    for (int i = 0; i < 4; i++) {
        const FbxVector4 corner((i & 1) * 3.0, (i >> 1) * 2.0, 1);
        patch->SetControlPointAt(corner, i);
        surface->SetControlPointAt(corner + FbxVector4(0, 0, 4), i);
    }
    for (auto [name, attribute] : {std::pair<const char*, FbxNodeAttribute*>{"Patch", patch}, {"Surface", surface}}) {
        FbxNode* n = FbxNode::Create(scene, name);
        scene->GetRootNode()->AddChild(n);
        n->SetNodeAttribute(attribute);
    }
    const std::string path = testing::TempDir() + "dxf_surfaces.dxf";
    {
        FbxWriterDxf writer(*m.m, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene));
        ASSERT_TRUE(writer.FileClose());
    }
    EXPECT_EQ(notes.FindEntry(9), nullptr);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"Box", "Patch", "Surface"}) {
        EXPECT_NE(text.find(std::string("  0\nLAYER\n  2\n") + name + "\n"), std::string::npos) << name;
        EXPECT_NE(text.find(std::string("  0\nPOLYLINE\n  8\n") + name + "\n"), std::string::npos) << name;
    }
    std::string error;
    FbxScene* back = ReadDxf(m.m, path, 0, &error);
    ASSERT_NE(back, nullptr) << error;
    for (const char* name : {"Box", "Patch", "Surface"}) {
        FbxNode* read = Find(back, name);
        ASSERT_NE(read, nullptr) << name;
        FbxMesh* mesh = FbxCast<FbxMesh>(read->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_GT(mesh->GetPolygonCount(), 0) << name;
    }
    m.m->SetUserNotification(nullptr);
}

// An inserted block is scaled and turned about its base point, and the base
// point lands on the insertion point: a face drawn next to a base of (1, 2,
// 0), inserted at (10, 0, 0) twice as large and turned by 90 degrees.
TEST(DxfReader, BlocksAreInsertedByTheirBasePoint) {
    struct Case {
        const char* name;
        const char* base;  // 10/20/30 pairs of the block header
        std::vector<FbxVector4> expected;
    } cases[] = {
        {"base at the origin",
         " 10\n0\n 20\n0\n 30\n0\n",
         {FbxVector4(6, 2, 0), FbxVector4(6, 4, 0), FbxVector4(4, 4, 0)}},
        {"base beside the face",
         " 10\n1\n 20\n2\n 30\n0\n",
         {FbxVector4(10, 0, 0), FbxVector4(10, 2, 0), FbxVector4(8, 2, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nTri\n 70\n0\n") +
                                 c.base +
                                 "  0\n3DFACE\n  8\n0\n 10\n1\n 20\n2\n 30\n0\n 11\n2\n 21\n2\n 31\n0\n"
                                 " 12\n2\n 22\n3\n 32\n0\n 13\n2\n 23\n3\n 33\n0\n"
                                 "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"
                                 "  0\nINSERT\n  8\n0\n  2\nTri\n 10\n10\n 20\n0\n 30\n0\n 41\n2\n 42\n2\n 43\n2\n"
                                 " 50\n90\n  0\nENDSEC\n  0\nEOF\n";
        const std::string path = testing::TempDir() + "dxf_base.dxf";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
        Manager m;
        std::string error;
        FbxScene* scene = ReadDxf(m.m, path, 0, &error);
        ASSERT_NE(scene, nullptr) << error;
        FbxNode* tri = Find(scene, "Tri");
        ASSERT_NE(tri, nullptr);
        FbxMesh* mesh = FbxCast<FbxMesh>(tri->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetControlPointsCount(), 3);
        const FbxAMatrix world = tri->EvaluateGlobalTransform();
        for (const FbxVector4& e : c.expected) {
            bool found = false;
            for (int i = 0; i < 3 && !found; i++) {
                const FbxVector4 w = world.MultT(mesh->GetControlPointAt(i));
                found = std::abs(w[0] - e[0]) < 1e-6 && std::abs(w[1] - e[1]) < 1e-6 && std::abs(w[2] - e[2]) < 1e-6;
            }
            EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2];
        }
    }
}

// The names are converted for the file as the OBJ writer's are: names that
// clash get their suffixes in the file, and the caller's scene keeps its own.
TEST(DxfWriter, NamesAreConvertedInTheFileOnly) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "names");
    std::vector<FbxNode*> nodes;
    for (const char* name : {"Box", "box", "Box"}) {
        nodes.push_back(FbxNode::Create(scene, name));
        scene->GetRootNode()->AddChild(nodes.back());
        AddTwoMaterialCube(scene, nodes.back());
    }
    const std::string path = testing::TempDir() + "dxf_names.dxf";
    {
        FbxWriterDxf writer(*m.m, 0);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene)) << writer.GetStatus().GetErrorString();
        ASSERT_TRUE(writer.FileClose());
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* name : {"\nBox\n", "\nBox_ncl2_ul1\n", "\nBox_ncl1_1\n"})
        EXPECT_NE(text.find(name), std::string::npos) << name << text.substr(0, 2000);
    EXPECT_EQ(text.find("\nbox\n"), std::string::npos);
    EXPECT_STREQ(nodes[1]->GetName(), "box");
    EXPECT_STREQ(nodes[2]->GetName(), "Box");
}

namespace {
// A DXF text of one ENTITIES section holding the given entities, each a
// list of (code, value) pairs after its "0" pair.
std::string DxfText(const std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>>& entities,
                    const std::string& before = "") {
    std::string text = before + "0\nSECTION\n2\nENTITIES\n";
    for (const auto& [name, pairs] : entities) {
        text += "0\n" + name + "\n";
        for (const auto& [code, value] : pairs) text += std::to_string(code) + "\n" + value + "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

std::vector<std::pair<int, std::string>> Face(const char* layer, const double (&c)[4][3], int colour = 1) {
    std::vector<std::pair<int, std::string>> pairs{{8, layer}, {62, std::to_string(colour)}};
    for (int k = 0; k < 4; k++)
        for (int a = 0; a < 3; a++) pairs.push_back({10 * (a + 1) + k, std::to_string(c[k][a])});
    return pairs;
}

int MeshNodes(FbxScene* scene) {
    int count = 0;
    for (int i = 0; i < scene->GetNodeCount(); i++)
        count += FbxCast<FbxMesh>(scene->GetNode(i)->GetNodeAttribute()) != nullptr;
    return count;
}
}  // namespace

// The faces a DXF file makes, by the reader's modes: layers met in two
// spellings, repeated corners, a colour taken literally, no entities.
TEST(DxfReader, FacesLayersAndColoursByMode) {
    const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const double triangle[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}};
    const double line[4][3] = {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        std::string text;
        int mode;
        std::vector<const char*> nodes;  // mesh nodes expected, by name
        std::vector<int> sizes;          // their first polygon's size
        int meshes;
    };
    const Case cases[] = {
        {"one layer in two spellings",
         DxfText({{"3DFACE", Face("Walls", quad)}, {"3DFACE", Face("WALLS", quad)}}),
         0,
         {"Walls"},
         {4},
         1},
        {"corners 3 and 4 equal", DxfText({{"3DFACE", Face("L", triangle)}}), 1, {"3DFACE"}, {3}, 1},
        {"corners 1 and 2 equal", DxfText({{"3DFACE", Face("L", line)}}), 1, {}, {}, 0},
        {"no entities", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n", 0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        Manager m;
        const std::string path = testing::TempDir() + "dxf_modes.dxf";
        std::ofstream(path) << c.text;
        std::string error;
        FbxScene* scene = ReadDxf(m.m, path, c.mode, &error);
        ASSERT_NE(scene, nullptr) << c.what << ": " << error;
        EXPECT_NE(Find(scene, "Fbx_Root"), nullptr) << c.what;
        EXPECT_EQ(MeshNodes(scene), c.meshes) << c.what;
        for (size_t i = 0; i < c.nodes.size(); i++) {
            FbxNode* node = Find(scene, c.nodes[i]);
            ASSERT_NE(node, nullptr) << c.what << " " << c.nodes[i];
            FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
            ASSERT_NE(mesh, nullptr) << c.what;
            ASSERT_GT(mesh->GetPolygonCount(), 0) << c.what;
            EXPECT_EQ(mesh->GetPolygonSize(0), c.sizes[i]) << c.what;
        }
    }
}

// Colour 256 is taken as it stands: no material for the entity's own node.
TEST(DxfReader, ColourByLayerIsTakenLiterally) {
    const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Manager m;
    const std::string path = testing::TempDir() + "dxf_bylayer.dxf";
    std::ofstream(path) << DxfText({{"3DFACE", Face("L", quad, 256)}});
    FbxScene* scene = ReadDxf(m.m, path, 1);
    ASSERT_NE(scene, nullptr);
    FbxNode* node = Find(scene, "3DFACE");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetMaterialCount(), 0);
}

// By entity, each entity's mesh keeps its records as they are: a polyline's
// face record is a polygon of its indices in record order, and an entity
// whose colour is 0 (its layer's, with no layer table) gets no material.
TEST(DxfReader, ByEntityMeshesKeepRecordOrderAndColourZeroHasNoMaterial) {
    const double quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<std::pair<std::string, std::vector<std::pair<int, std::string>>>> entities{
        {"POLYLINE", {{8, "L"}, {62, "2"}, {70, "64"}}}};
    for (int k = 0; k < 4; k++)
        entities.push_back(
            {"VERTEX",
             {{8, "L"}, {10, std::to_string(quad[k][0])}, {20, std::to_string(quad[k][1])}, {30, "0"}, {70, "192"}}});
    entities.push_back({"VERTEX", {{8, "L"}, {70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}, {74, "4"}}});
    entities.push_back({"SEQEND", {{8, "L"}}});
    entities.push_back({"3DFACE", Face("L", quad, 0)});
    Manager m;
    const std::string path = testing::TempDir() + "dxf_by_entity.dxf";
    std::ofstream(path) << DxfText(entities);
    FbxScene* scene = ReadDxf(m.m, path, 1);
    ASSERT_NE(scene, nullptr);
    // The corners of the node's first polygon; none without a mesh.
    auto corners = [&](const char* name) {
        std::vector<int> out;
        FbxNode* node = Find(scene, name);
        FbxMesh* mesh = node ? FbxCast<FbxMesh>(node->GetNodeAttribute()) : nullptr;
        for (int v = 0; mesh && mesh->GetPolygonCount() > 0 && v < mesh->GetPolygonSize(0); v++)
            out.push_back(mesh->GetPolygonVertex(0, v));
        return out;
    };
    EXPECT_EQ(corners("POLYLINE"), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(corners("3DFACE"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Diffuse(Find(scene, "POLYLINE")), FbxDouble3(1, 1, 0));
    EXPECT_EQ(Find(scene, "3DFACE")->GetMaterialCount(), 0);
    std::remove(path.c_str());
}
