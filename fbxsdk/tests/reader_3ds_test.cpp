// The 3D Studio toolkit (chunk tree, error list, records) and the 3DS reader,
// on a file written by assimp and on hand-made chunk files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "fbxsdk/fileio/3ds/fbxreader3ds.h"
#include "fbxsdk/scene/fbxcamera.h"
#include "fbxsdk/scene/fbxlight.h"
#include "fbxsdk/scene/fbxdisplaylayer.h"
#include "fbxsdk/scene/fbxglobalcamerasettings.h"
#include "fbxsdk/fileio/fbxiopluginregistry.h"
#include "fbxsdk/fileio/fbxwriter.h"
#include "fbxsdk/scene/animation/fbxanimcurve.h"
#include "fbxsdk/scene/animation/fbxanimcurvenode.h"
#include "fbxsdk/scene/animation/fbxanimstack.h"
#include "fbxsdk/scene/fbxnode.h"
#include "fbxsdk/scene/fbxscene.h"
#include "fbxsdk/utils/fbxpathutils.h"
#include "fbxsdk/utils/fbxusernotification.h"
#include "fbxsdk/scene/geometry/fbxmesh.h"
#include "fbxsdk/scene/shading/fbxsurfacematerial.h"

using namespace fbxsdk;

namespace {

std::string Data(const char* name) { return std::string(CINDROVA_TEST_DATA) + "/3ds/" + name; }

std::string TempFile(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return path;
}

// A chunk writer for hand-made files: Begin/End patch the size.
struct ChunkWriter {
    std::vector<uint8_t> out;
    std::vector<size_t> open;
    void U16(uint32_t v) {
        out.push_back((uint8_t)v);
        out.push_back((uint8_t)(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Str(const char* s) { out.insert(out.end(), s, s + std::strlen(s) + 1); }
    void Begin(uint32_t tag) {
        open.push_back(out.size());
        U16(tag);
        U32(0);
    }
    void End() {
        size_t at = open.back();
        open.pop_back();
        uint32_t size = (uint32_t)(out.size() - at);
        std::memcpy(&out[at + 2], &size, 4);
    }
    // A keyframe node's id and header (no flags) naming its parent's id.
    // Without an id (0xFFFF) the node has no NODE_ID.
    void NodeHeader(uint16_t id, const char* name, uint16_t parent) {
        if (id != 0xFFFF) {
            Begin(NODE_ID);
            U16(id);
            End();
        }
        Begin(NODE_HDR);
        Str(name);
        U16(0);
        U16(0);
        U16(parent);
        End();
    }
};

// A file of no meshes whose keyframe section holds object nodes, each with
// its id (0xFFFF: no NODE_ID), header and instance name.
struct KeyframeNode {
    const char* name;
    const char* instance;  // none: not instanced
    uint16_t id, parent;
};
std::vector<uint8_t> KeyframeNodesFile(const std::vector<KeyframeNode>& nodes) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.End();
    w.Begin(KFDATA);
    w.Begin(KFSEG);
    w.U32(0);
    w.U32(30);
    w.End();
    for (const KeyframeNode& n : nodes) {
        w.Begin(OBJECT_NODE_TAG);
        w.NodeHeader(n.id, n.name, n.parent);
        if (n.instance) {
            w.Begin(INSTANCE_NAME);
            w.Str(n.instance);
            w.End();
        }
        w.End();
    }
    w.End();
    w.End();
    return w.out;
}

// A scene of one triangle "Tri" whose keyframe node moves it from (0,0,0)
// at frame 0 to (10, 20, 30) at frame 30, under a parent node "Top".
std::vector<uint8_t> AnimatedTriangle(uint16_t bad_vertex = 0) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(MASTER_SCALE);
    w.F(1.0f);
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Tri");
    w.Begin(N_TRI_OBJECT);
    w.Begin(POINT_ARRAY);
    w.U16(3);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.F(v);
    w.End();
    w.Begin(FACE_ARRAY);
    w.U16(1);
    w.U16(0);
    w.U16(1);
    w.U16(bad_vertex ? bad_vertex : 2);
    w.U16(0);
    w.End();
    w.End();
    w.End();
    w.End();
    w.Begin(KFDATA);
    w.Begin(KFSEG);
    w.U32(0);
    w.U32(30);
    w.End();
    for (int node = 0; node < 2; node++) {
        w.Begin(OBJECT_NODE_TAG);
        w.NodeHeader((uint16_t)node, node == 0 ? "Top" : "Tri", node == 0 ? 0xFFFF : 0);
        if (node == 1) {
            w.Begin(POS_TRACK_TAG);
            w.U16(0);
            w.U32(0);
            w.U32(0);
            w.U32(2);
            w.U32(0);
            w.U16(0);
            w.F(0), w.F(0), w.F(0);
            w.U32(30);
            w.U16(0x01);
            w.F(0.5f);
            w.F(10), w.F(20), w.F(30);
            w.End();
        }
        w.End();
    }
    w.End();
    w.End();
    return w.out;
}

// One object node "Spin" (no mesh) with a position track at frames 0, 10,
// 10 and 20 and one rotation key: a quarter turn about the file's z axis.
std::vector<uint8_t> SpinningNode() {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.End();
    w.Begin(KFDATA);
    w.Begin(OBJECT_NODE_TAG);
    w.Begin(NODE_HDR);
    w.Str("Spin");
    w.U16(0), w.U16(0), w.U16(0xFFFF);
    w.End();
    w.Begin(POS_TRACK_TAG);
    w.U16(0), w.U32(0), w.U32(0), w.U32(4);
    for (int frame : {0, 10, 10, 20}) {
        w.U32((uint32_t)frame), w.U16(0);
        w.F((float)frame), w.F(0), w.F(0);
    }
    w.End();
    w.Begin(ROT_TRACK_TAG);
    w.U16(0), w.U32(0), w.U32(0), w.U32(1);
    w.U32(0), w.U16(0);
    w.F(1.5707963f), w.F(0), w.F(0), w.F(1);
    w.End();
    w.End();
    w.End();
    w.End();
    return w.out;
}

// Materials: name, shininess, shine strength, and a texture map with its
// percent, tiling, scales, offsets and angle.
struct MaterialSpec {
    const char* name;
    float shininess, strength;
    const char* map;
    float percent;
    uint16_t tiling;
    float uscale, uoffset, angle;
    const char* map2 = nullptr;  // a second map, at 50 percent
};

void WriteMaterials(ChunkWriter& w, const std::vector<MaterialSpec>& specs) {
    for (const MaterialSpec& m : specs) {
        w.Begin(MAT_ENTRY);
        w.Begin(MAT_NAME);
        w.Str(m.name);
        w.End();
        auto percent = [&](uint32_t tag, float v) {
            w.Begin(tag);
            w.Begin(FLOAT_PERCENTAGE);
            w.F(v);
            w.End();
            w.End();
        };
        percent(MAT_SHININESS, m.shininess);
        percent(MAT_SHIN2PCT, m.strength);
        if (m.map) {
            w.Begin(MAT_TEXMAP);
            w.Begin(INT_PERCENTAGE);
            w.U16((uint16_t)(m.percent * 100));
            w.End();
            w.Begin(MAT_MAPNAME);
            w.Str(m.map);
            w.End();
            w.Begin(MAT_MAP_TILING);
            w.U16(m.tiling);
            w.End();
            for (auto [tag, v] : {std::pair<uint32_t, float>{MAT_MAP_USCALE, m.uscale},
                                  {MAT_MAP_VSCALE, 1.0f},
                                  {MAT_MAP_UOFFSET, m.uoffset},
                                  {MAT_MAP_ANG, m.angle}}) {
                w.Begin(tag);
                w.F(v);
                w.End();
            }
            w.End();
        }
        if (m.map2) {
            w.Begin(MAT_TEX2MAP);
            w.Begin(INT_PERCENTAGE);
            w.U16(50);
            w.End();
            w.Begin(MAT_MAPNAME);
            w.Str(m.map2);
            w.End();
            w.End();
        }
        w.End();
    }
}

std::vector<uint8_t> MaterialLibrary(const std::vector<MaterialSpec>& specs) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    WriteMaterials(w, specs);
    w.End();
    w.End();
    return w.out;
}

// A solid blue background (its float colour overridden by a linear one), a
// camera, the materials, and the mesh "Pair" of two textured triangles: face
// 0 of the first material, face 1 of the second.
std::vector<uint8_t> TexturedPair(const std::vector<MaterialSpec>& specs) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(SOLID_BGND);
    w.Begin(COLOR_F);
    w.F(1), w.F(0), w.F(0);
    w.End();
    w.Begin(LIN_COLOR_F);
    w.F(0), w.F(0.25f), w.F(1);
    w.End();
    w.End();
    w.Begin(USE_SOLID_BGND);
    w.End();
    WriteMaterials(w, specs);
    w.Begin(NAMED_OBJECT);
    w.Str("Cam");
    w.Begin(N_CAMERA);
    for (float v : {0.f, -10.f, 0.f, 0.f, 0.f, 0.f, 0.f, 35.f}) w.F(v);
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Pair");
    w.Begin(N_TRI_OBJECT);
    w.Begin(POINT_ARRAY);
    w.U16(4);
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) w.F(v);
    w.End();
    w.Begin(TEX_VERTS);
    w.U16(4);
    for (float v : {0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f}) w.F(v);
    w.End();
    w.Begin(FACE_ARRAY);
    w.U16(2);
    for (uint16_t v : {0, 1, 2, 0, 0, 2, 3, 0}) w.U16(v);
    for (uint16_t face = 0; face < 2; face++) {
        w.Begin(MSH_MAT_GROUP);
        w.Str(specs[face].name);
        w.U16(1);
        w.U16(face);
        w.End();
    }
    w.End();
    w.End();
    w.End();
    w.End();
    w.End();
    return w.out;
}

class Reader3ds : public testing::Test {
protected:
    void SetUp() override {
        manager = FbxManager::Create();
        scene = FbxScene::Create(manager, "scene");
        ClearErrorList3ds();
    }
    void TearDown() override {
        manager->Destroy();
        ClearErrorList3ds();
    }
    // Reads a file with the rescaling option off (file units kept) and no
    // reference node unless asked.
    bool Read(const std::string& path, FbxStatus& status, bool rescale = false, bool reference = false) {
        FbxReader3ds reader(*manager, 0, status);
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Rescaling", rescale);
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|ReferenceNode", reference);
        if (!settings.Has("Import|AdvOptGrp|FileFormat|Max_3ds|Filter"))
            settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Filter", false);
        reader.SetIOSettings(&settings);
        reader.FileOpen(path.c_str());
        bool ok = reader.Read(scene);
        reader.FileClose();
        return ok;
    }
    FbxNode* Node(const char* name) { return scene->GetRootNode()->FindChild(name, true); }
    FbxManager* manager = nullptr;
    FbxScene* scene = nullptr;
    FbxIOSettings settings;
};

TEST_F(Reader3ds, AssimpFileImportsWithTheCountsAndExtentAssimpReports) {
    FbxStatus status;
    ASSERT_TRUE(Read(Data("assimp_two.3ds"), status)) << status.GetErrorString();
    struct Expect {
        const char* node;
        int polygons;
    } expected[] = {{"Box_Box_0", 6}, {"Box_Blue_1", 6}, {"Tri_Tri_2", 1}};
    int faces = 0, polygon_vertices = 0;
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const Expect& e : expected) {
        FbxNode* node = Node(e.node);
        ASSERT_NE(node, nullptr) << e.node;
        FbxMesh* mesh = (FbxMesh*)node->GetNodeAttribute();
        ASSERT_NE(mesh, nullptr) << e.node;
        EXPECT_EQ(mesh->GetPolygonCount(), e.polygons) << e.node;
        EXPECT_TRUE(mesh->IsTriangleMesh());
        faces += mesh->GetPolygonCount();
        polygon_vertices += mesh->GetPolygonVertexCount();
        for (int i = 0; i < mesh->GetControlPointsCount(); i++)
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], mesh->GetControlPoints()[i][a]);
                hi[a] = std::max(hi[a], mesh->GetControlPoints()[i][a]);
            }
    }
    EXPECT_EQ(faces, 13);
    EXPECT_EQ(polygon_vertices, 39);
    int control_points = 0;
    for (const Expect& e : expected)
        control_points += ((FbxMesh*)Node(e.node)->GetNodeAttribute())->GetControlPointsCount();
    // The file's points: 11, 12 and 3 (assimp's importer reports 27 after
    // splitting one shared point of the first mesh).
    EXPECT_EQ(control_points, 26);
    // One node per keyframe node. The file has no NODE_ID chunks: its nodes'
    // parents are their places in the file, the tree `assimp info` prints.
    const struct {
        const char* node;
        const char* parent;  // null: the scene's root
    } tree[] = {{"two.obj", nullptr},  {"Box", "two.obj"}, {"Box_Box_0", "Box"},
                {"Box_Blue_1", "Box"}, {"Tri", "two.obj"}, {"Tri_Tri_2", "Tri"}};
    for (const auto& t : tree) {
        FbxNode* node = Node(t.node);
        ASSERT_NE(node, nullptr) << t.node;
        EXPECT_EQ(node->GetParent(), t.parent ? Node(t.parent) : scene->GetRootNode()) << t.node;
    }
    const double min_expected[3] = {0, 0, -1}, max_expected[3] = {4, 2, 0};
    for (int a = 0; a < 3; a++) {
        EXPECT_NEAR(lo[a], min_expected[a], 1e-5) << a;
        EXPECT_NEAR(hi[a], max_expected[a], 1e-5) << a;
    }
    // Three material entries, the textured one with its map beside the file.
    EXPECT_EQ(scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxSurfacePhong::ClassId)), 3);
    FbxObject* tex = scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), "red.png");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(std::string(static_cast<FbxFileTexture*>(tex)->GetFileName()),
              std::string(CINDROVA_TEST_DATA) + "/3ds/red.png");
    FbxSurfacePhong* red =
        (FbxSurfacePhong*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxSurfacePhong::ClassId), "Red_1");
    ASSERT_NE(red, nullptr);
    EXPECT_NEAR(red->Diffuse.Get()[0], 0.8, 0.01);
    EXPECT_NEAR(red->Diffuse.Get()[1], 0.1, 0.01);
}

TEST_F(Reader3ds, RescalingScalesPositionsOrTheReferenceNode) {
    struct Case {
        bool reference;
        double point_scale, root_scale;
    } cases[] = {{false, 2.54, 0}, {true, 1.0, 2.54}};
    for (const Case& c : cases) {
        scene = FbxScene::Create(manager, "s");
        FbxStatus status;
        ASSERT_TRUE(Read(Data("assimp_two.3ds"), status, true, c.reference)) << status.GetErrorString();
        FbxNode* tri = Node("Tri_Tri_2");
        FbxMesh* mesh = (FbxMesh*)tri->GetNodeAttribute();
        double max_x = 0;
        for (int i = 0; i < mesh->GetControlPointsCount(); i++) max_x = std::max(max_x, mesh->GetControlPoints()[i][0]);
        EXPECT_NEAR(max_x, 4 * c.point_scale, 1e-5) << c.reference;
        FbxNode* root = Node("Fbx_Root");
        EXPECT_EQ(root != nullptr, c.reference);
        if (root) {
            EXPECT_EQ(Node("two.obj")->GetParent(), root);
            EXPECT_NEAR(root->LclScaling.Get()[1], c.root_scale, 1e-12);
        }
    }
}

TEST_F(Reader3ds, KeyframeHierarchyAndPositionKeys) {
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("anim.3ds", AnimatedTriangle()), status)) << status.GetErrorString();
    FbxNode* top = Node("Top");
    FbxNode* tri = Node("Tri");
    ASSERT_NE(top, nullptr);
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(top->GetParent(), scene->GetRootNode());
    EXPECT_EQ(tri->GetParent(), top);
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    ASSERT_NE(stack, nullptr);
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimCurveNode* node = tri->LclTranslation.GetCurveNode(layer);
    ASSERT_NE(node, nullptr);
    // 3D Studio's (10, 20, 30) is (10, 30, -20) with Y up; frame 30 is one second.
    const float expected[3] = {10, 30, -20};
    for (unsigned c = 0; c < 3; c++) {
        FbxAnimCurve* curve = node->GetCurve(c);
        ASSERT_NE(curve, nullptr);
        ASSERT_EQ(curve->KeyGetCount(), 2);
        EXPECT_EQ(curve->KeyGetTime(1).Get(), FbxTime(141120000).Get());
        EXPECT_FLOAT_EQ(curve->KeyGetValue(1), expected[c]);
    }
}

// Keyframe nodes name their parents by NODE_ID: an instanced parent is
// found under "name.instance", a parent id that names no node leaves the
// node at the root without disturbing the nodes after it, and nodes are
// resolved whatever their order in the file.
TEST_F(Reader3ds, KeyframeParentsByIdIncludingInstancesAndUnknownIds) {
    const std::vector<KeyframeNode> nodes = {{"Leaf", nullptr, 3, 1},
                                             {"Box", "A", 0, 0xFFFF},
                                             {"Ball", nullptr, 1, 0},
                                             {"Lost", nullptr, 2, 7},
                                             {"Box", "B", 4, 1}};
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("parents.3ds", KeyframeNodesFile(nodes)), status)) << status.GetErrorString();
    const std::pair<const char*, const char*> parents[] = {
        {"Box.A", nullptr}, {"Ball", "Box.A"}, {"Leaf", "Ball"}, {"Lost", nullptr}, {"Box.B", "Ball"}};
    for (const auto& [name, parent] : parents) {
        FbxNode* node = Node(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(node->GetParent(), parent ? Node(parent) : scene->GetRootNode()) << name;
    }
}

TEST_F(Reader3ds, KeyframeTracksWithAndWithoutAnimation) {
    const std::string path = TempFile("spin.3ds", SpinningNode());
    for (bool animation : {true, false}) {
        scene = FbxScene::Create(manager, "spin");
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Animation", animation);
        FbxStatus status;
        ASSERT_TRUE(Read(path, status)) << status.GetErrorString();
        FbxNode* spin = Node("Spin");
        ASSERT_NE(spin, nullptr);
        // A quarter turn about the file's z is -90 degrees about Y-up's y.
        EXPECT_NEAR(spin->LclRotation.Get()[1], -90.0, 1e-4);
        EXPECT_NEAR(spin->LclRotation.Get()[0], 0.0, 1e-4);
        EXPECT_EQ(spin->LclTranslation.Get()[0], 0.0);
        FbxAnimStack* stack = scene->GetCurrentAnimationStack();
        if (!animation) {
            EXPECT_EQ(scene->GetSrcObjectCount(FbxCriteria::ObjectType(FbxAnimStack::ClassId)), 0);
            EXPECT_EQ(scene->GetTakeInfoCount(), 0);
            continue;
        }
        // The take's information spans the written keys, and the take is the
        // active one.
        FbxTakeInfo* take = scene->GetTakeInfo("Take 001");
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->mLocalTimeSpan.GetStart().Get(), 0);
        EXPECT_EQ(take->mLocalTimeSpan.GetStop().Get(), 20 * 4704000LL);
        EXPECT_EQ(take->mReferenceTimeSpan.GetStop().Get(), 20 * 4704000LL);
        EXPECT_STREQ(scene->FindProperty("ActiveAnimStackName").Get<FbxString>().Buffer(), "Take 001");
        ASSERT_NE(stack, nullptr);
        EXPECT_STREQ(stack->GetName(), "Take 001");
        FbxAnimCurve* x = stack->GetSrcObject<FbxAnimLayer>(0)
                              ? spin->LclTranslation.GetCurveNode(stack->GetSrcObject<FbxAnimLayer>(0))->GetCurve(0)
                              : nullptr;
        ASSERT_NE(x, nullptr);
        // The second key at frame 10 is skipped.
        ASSERT_EQ(x->KeyGetCount(), 3);
        EXPECT_EQ(x->KeyGetTime(2).Get(), 20 * 4704000LL);
        EXPECT_FLOAT_EQ(x->KeyGetValue(2), 20.0f);
        EXPECT_EQ(stack->GetLocalTimeSpan().GetStop().Get(), 20 * 4704000LL);
    }
    // With the key reducer the three keys on a line fold to two.
    scene = FbxScene::Create(manager, "filtered");
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Animation", true);
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Filter", true);
    {
        FbxStatus st;
        ASSERT_TRUE(Read(path, st)) << st.GetErrorString();
        FbxAnimLayer* layer = scene->GetCurrentAnimationStack()->GetSrcObject<FbxAnimLayer>(0);
        FbxAnimCurve* x = Node("Spin")->LclTranslation.GetCurveNode(layer)->GetCurve(0);
        EXPECT_EQ(x->KeyGetCount(), 2);
        EXPECT_NEAR(x->Evaluate(FbxTime(10 * 4704000LL)), 10.0, 1.0);
    }
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Filter", false);
    // Nothing keyed: the take spans five seconds.
    scene = FbxScene::Create(manager, "still");
    settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Max_3ds|Animation", true);
    FbxStatus status;
    ASSERT_TRUE(Read(Data("assimp_two.3ds"), status));
    EXPECT_EQ(scene->GetCurrentAnimationStack()->GetLocalTimeSpan().GetStop().Get(), 5 * 141120000LL);
    ASSERT_NE(scene->GetTakeInfo("Take 001"), nullptr);
    EXPECT_EQ(scene->GetTakeInfo("Take 001")->mReferenceTimeSpan.GetStop().Get(), 5 * 141120000LL);
}

TEST_F(Reader3ds, MaterialsAndTextureMaps) {
    // The tiling flag words: none (tiled), decal (0x10), mirrored but tiled
    // (0x02), and tiled and decal both (0x01).
    const std::vector<MaterialSpec> specs = {
        {"Shiny", 0.5f, 0.75f, "wood.png", 1.0f, 0x00, 1, 0, 0},
        {"Dull", 0.0f, 0.0f, "wood.png", 0.5f, 0x10, 2, 0.25f, 0},
        {"Half", 0.25f, 0.375f, "rock.png", 1.0f, 0x02, 1, 0, 90},
        {"Both", 0.0f, 0.0f, "wood.png", 1.0f, 0x01, 1, 0, 0},
    };
    FbxStatus status;
    // wood.png is next to the file, rock.png is not.
    TempFile("wood.png", std::vector<uint8_t>{0x89, 0x50});
    std::remove((testing::TempDir() + "rock.png").c_str());
    FbxUserNotification notes;
    manager->SetUserNotification(&notes);
    TempFile("materials.3ds", MaterialLibrary(specs));
    ASSERT_TRUE(Read(testing::TempDir() + "./materials.3ds", status)) << status.GetErrorString();
    manager->SetUserNotification(nullptr);
    // Texture files are not looked for: a missing one adds no warning.
    EXPECT_EQ(notes.GetEntryCount(), 0);
    struct Expect {
        const char* material;
        double exponent, specular;
        const char* texture;
        bool use_material;
        FbxTexture::EWrapMode wrap;
        double tu, tv, su, rotation;
    } expected[] = {
        {"Shiny", 1024, 1.0, "wood.png", false, FbxTexture::eRepeat, 0, 0, 1, 0},
        // A second material naming the same map gets the texture "name-index".
        {"Dull", 1, 0, "wood.png-1", true, FbxTexture::eClamp, -2 * (0.5 * 0.5 + 0.25), 0, 2, 0},
        // A quarter turn turns the centre (-0.5, -0.5) to (-0.5, 0.5) before
        // the half is added back.
        {"Half", 32, 0.5, "rock.png", false, FbxTexture::eRepeat, 0, 1, 1, -90},
        {"Both", 1, 0, "wood.png-3", false, FbxTexture::eClamp, 0, 0, 1, 0},
    };
    for (const Expect& e : expected) {
        auto* phong = (FbxSurfacePhong*)scene->RootProperty.FindSrcObject(
            FbxCriteria::ObjectType(FbxSurfacePhong::ClassId), e.material);
        ASSERT_NE(phong, nullptr) << e.material;
        EXPECT_NEAR(phong->Shininess.Get(), e.exponent, 1e-9) << e.material;
        EXPECT_NEAR(phong->SpecularFactor.Get(), e.specular, 1e-7) << e.material;
        auto* tex = (FbxFileTexture*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId),
                                                                       e.texture);
        ASSERT_NE(tex, nullptr) << e.texture;
        // The folder of the file read, cleaned, and the map's name.
        const std::string map = std::string(e.texture).substr(0, std::string(e.texture).find('-'));
        EXPECT_STREQ(tex->GetFileName(), FbxPathUtils::Clean((testing::TempDir() + "/" + map).c_str()).Buffer())
            << e.texture;
        EXPECT_EQ(std::string(tex->GetFileName()).find("/./"), std::string::npos) << e.texture;
        EXPECT_EQ(tex->UseMaterial.Get(), e.use_material) << e.texture;
        EXPECT_EQ(tex->GetWrapModeU(), e.wrap) << e.texture;
        EXPECT_NEAR(tex->Translation.Get()[0], e.tu, 1e-6) << e.texture;
        EXPECT_NEAR(tex->Translation.Get()[1], e.tv, 1e-6) << e.texture;
        EXPECT_NEAR(tex->Scaling.Get()[0], e.su, 1e-9) << e.texture;
        EXPECT_NEAR(tex->Rotation.Get()[2], e.rotation, 1e-6) << e.texture;
    }
}

// A material's second map lies on a second texture layer of the meshes
// wearing it, over the first map's layer and with the same UVs; the material
// itself carries the first map only. A map2 alone is not used.
TEST_F(Reader3ds, SecondMapsLieOnASecondTextureLayer) {
    std::vector<MaterialSpec> specs = {{"Two", 0.5f, 0.5f, "base.png", 1.0f, 1, 1, 0, 0},
                                       {"Lone", 0.5f, 0.5f, nullptr, 1.0f, 1, 1, 0, 0}};
    specs[0].map2 = "dirt.png";
    specs[1].map2 = "moss.png";
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("two_maps.3ds", TexturedPair(specs)), status)) << status.GetErrorString();
    auto* two =
        (FbxSurfacePhong*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxSurfacePhong::ClassId), "Two");
    ASSERT_NE(two, nullptr);
    // A second layer of materials is not one the material converter takes:
    // the textures stay on the layers and the materials carry none.
    EXPECT_EQ(two->Diffuse.GetSrcObjectCount(), 0);
    auto* base = (FbxFileTexture*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId),
                                                                    "base.png");
    ASSERT_NE(base, nullptr);
    auto* lone =
        (FbxSurfacePhong*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxSurfacePhong::ClassId), "Lone");
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(lone->Diffuse.GetSrcObjectCount(), 0);
    EXPECT_EQ(scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId), "moss.png"), nullptr);

    FbxNode* node = Node("Pair");
    ASSERT_NE(node, nullptr);
    FbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(node->GetShadingMode(), FbxNode::eTextureShading);
    ASSERT_EQ(mesh->GetLayerCount(), 2);
    FbxLayerElementTexture* first = mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse);
    FbxLayerElementTexture* second = mesh->GetLayer(1)->GetTextures(FbxLayerElement::eTextureDiffuse);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(first->GetDirectArray().GetAt(0), base);
    ASSERT_EQ(second->GetDirectArray().GetCount(), 1);
    EXPECT_STREQ(second->GetDirectArray().GetAt(0)->GetName(), "dirt.png");
    EXPECT_EQ(second->GetBlendMode(), FbxLayerElementTexture::eAdd);
    // Face 0 wears both maps, face 1 (a material without a first map) none.
    for (FbxLayerElementTexture* t : {first, second}) {
        EXPECT_EQ(t->GetMappingMode(), FbxLayerElement::eByPolygon);
        ASSERT_EQ(t->GetIndexArray().GetCount(), 2);
        EXPECT_EQ(t->GetIndexArray().GetAt(0), 0);
        EXPECT_EQ(t->GetIndexArray().GetAt(1), -1);
    }
    // The second layer's materials follow the first's; its UVs are a copy.
    FbxLayerElementMaterial *m0 = mesh->GetLayer(0)->GetMaterials(), *m1 = mesh->GetLayer(1)->GetMaterials();
    ASSERT_TRUE(m0 && m1);
    ASSERT_EQ(m1->GetIndexArray().GetCount(), 2);
    for (int p = 0; p < 2; p++) EXPECT_EQ(m1->GetIndexArray().GetAt(p), m0->GetIndexArray().GetAt(p)) << p;
    EXPECT_NE(m0->GetIndexArray().GetAt(0), m0->GetIndexArray().GetAt(1));
    // The faces' materials went to the node, and the mesh keeps no list of
    // them once it has a node.
    ASSERT_EQ(node->GetMaterialCount(), 2);
    EXPECT_EQ(node->GetMaterial(m0->GetIndexArray().GetAt(0)), two);
    EXPECT_EQ(node->GetMaterial(m0->GetIndexArray().GetAt(1)), lone);
    EXPECT_EQ(mesh->GetUserDataPointer(mesh->GetUniqueID()), nullptr);
    FbxLayerElementUV *uv0 = mesh->GetLayer(0)->GetUVs(), *uv1 = mesh->GetLayer(1)->GetUVs();
    ASSERT_TRUE(uv0 && uv1 && uv0 != uv1);
    EXPECT_EQ(uv1->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    ASSERT_EQ(uv1->GetIndexArray().GetCount(), 6);
    for (int i = 0; i < 6; i++) {
        const FbxVector2 a = uv0->GetDirectArray().GetAt(uv0->GetIndexArray().GetAt(i));
        const FbxVector2 b = uv1->GetDirectArray().GetAt(uv1->GetIndexArray().GetAt(i));
        EXPECT_TRUE(a == b) << i;
    }
}

// A mesh's single map moves from its texture layer onto the diffuse
// property of the material its faces wear.
TEST_F(Reader3ds, FirstMapsMoveOntoTheMaterials) {
    std::vector<MaterialSpec> specs = {{"One", 0.5f, 0.5f, "base.png", 1.0f, 1, 1, 0, 0},
                                       {"Lone", 0.5f, 0.5f, nullptr, 1.0f, 1, 1, 0, 0}};
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("one_map.3ds", TexturedPair(specs)), status)) << status.GetErrorString();
    FbxNode* node = Node("Pair");
    ASSERT_NE(node, nullptr);
    FbxMesh* mesh = node->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_GE(mesh->GetLayerCount(), 1);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
    FbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(materials, nullptr);
    ASSERT_EQ(materials->GetIndexArray().GetCount(), 2);
    auto diffuse_of = [&](int polygon) {
        auto* m = FbxCast<FbxSurfacePhong>(node->GetMaterial(materials->GetIndexArray().GetAt(polygon)));
        return m && m->Diffuse.GetSrcObjectCount() == 1 ? m->Diffuse.GetSrcObject(0) : nullptr;
    };
    ASSERT_NE(diffuse_of(0), nullptr);
    EXPECT_STREQ(diffuse_of(0)->GetName(), "base.png");
    EXPECT_EQ(diffuse_of(1), nullptr);
}

// The file's solid background colour (the linear colour over the plain
// one) is the background of the file's cameras and of every producer view.
TEST_F(Reader3ds, SolidBackgroundColoursTheCameras) {
    std::vector<MaterialSpec> specs = {{"A", 0, 0, nullptr, 1, 1, 1, 0, 0}, {"B", 0, 0, nullptr, 1, 1, 1, 0, 0}};
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("background.3ds", TexturedPair(specs)), status)) << status.GetErrorString();
    const FbxDouble3 blue(0, 0.25, 1);
    std::vector<FbxCamera*> cameras;
    for (int i = 0; i < FbxGlobalCameraSettings::eProducerCount; i++)
        cameras.push_back(scene->GetGlobalCameraSettings().GetCameraProducer((FbxGlobalCameraSettings::EProducer)i));
    FbxNode* cam = Node("Cam");
    ASSERT_TRUE(cam && cam->GetCamera());
    cameras.push_back(cam->GetCamera());
    for (size_t i = 0; i < cameras.size(); i++) {
        ASSERT_NE(cameras[i], nullptr) << i;
        EXPECT_EQ(cameras[i]->Get("BackgroundColor").Get<FbxDouble3>(), blue) << i;
    }
}

// Cameras and spot lights aim at their ".Target" nodes.
TEST_F(Reader3ds, CamerasAndSpotLightsAimAtTheirTargets) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(NAMED_OBJECT);
    w.Str("Spot");
    w.Begin(N_DIRECT_LIGHT);
    for (float v : {0.f, 0.f, 10.f}) w.F(v);
    w.Begin(DL_SPOTLIGHT);
    for (float v : {0.f, 0.f, 0.f, 30.f, 45.f}) w.F(v);
    w.End();
    w.End();
    w.End();
    w.End();
    w.Begin(KFDATA);
    uint16_t id = 0;
    for (uint32_t tag : {CAMERA_NODE_TAG, TARGET_NODE_TAG, SPOTLIGHT_NODE_TAG, L_TARGET_NODE_TAG}) {
        w.Begin(tag);
        w.Begin(NODE_ID);
        w.U16(id++);
        w.End();
        w.Begin(NODE_HDR);
        w.Str(tag == CAMERA_NODE_TAG || tag == TARGET_NODE_TAG ? "Cam" : "Spot");
        w.U16(0);
        w.U16(0);
        w.U16(0xFFFF);
        w.End();
        w.End();
    }
    w.End();
    w.End();
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("aim.3ds", w.out), status)) << status.GetErrorString();
    FbxNode *cam = Node("Cam"), *cam_target = Node("Cam.Target"), *spot = Node("Spot"),
            *spot_target = Node("Spot.Target");
    ASSERT_TRUE(cam && cam_target && spot && spot_target);
    EXPECT_EQ(FbxNodeGetTarget(cam), cam_target);
    EXPECT_EQ(FbxNodeGetTarget(spot), spot_target);
    EXPECT_EQ(FbxNodeGetPostTargetRotation(spot)[2], 90.0);
    EXPECT_EQ(FbxNodeGetPostTargetRotation(cam)[2], 0.0);
}

TEST_F(Reader3ds, HostileFilesAreRefusedWithAStatus) {
    std::vector<uint8_t> good = AnimatedTriangle();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FbxStatus::EStatusCode code;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t(3), size_t(10), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> b(good.begin(), good.begin() + (long)cut);
        cases.push_back({"truncated", b, FbxStatus::eFailure});
    }
    {
        // A child claiming more than its parent holds.
        std::vector<uint8_t> b = good;
        uint32_t huge = 0x7FFFFFF0;
        std::memcpy(&b[8], &huge, 4);
        cases.push_back({"oversized child", b, FbxStatus::eFailure});
    }
    cases.push_back({"face naming a missing vertex", AnimatedTriangle(7), FbxStatus::eIndexOutOfRange});
    for (const Case& c : cases) {
        FbxStatus status;
        scene = FbxScene::Create(manager, c.what);
        EXPECT_FALSE(Read(TempFile("bad.3ds", c.bytes), status)) << c.what;
        EXPECT_EQ(status.GetCode(), c.code) << c.what << ": " << status.GetErrorString();
        EXPECT_FALSE(ErrorPending3ds()) << c.what;
    }
}

TEST_F(Reader3ds, MissingFileAndWrongDocument) {
    FbxStatus status;
    EXPECT_FALSE(Read("/nonexistent/x.3ds", status));
    EXPECT_STREQ(status.GetErrorString(), "3DS-ERR_OPENING_FILE: Could not open requested file");
    FbxStatus none;
    FbxReader3ds reader(*manager, 0, none);
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(none.GetErrorString(), "Invalid document handle");
    // The reader states no version of its own.
    int major = -1, minor = -1, revision = -1;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(std::vector<int>({major, minor, revision}), std::vector<int>({0, 0, 0}));
}

TEST(Toolkit3ds, ErrorListOverflowAndTexts) {
    ClearErrorList3ds();
    PushError3ds(0);
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_STREQ(GetLastErrorText3ds(), "3DS-NO_FTK_ERRORS: No errors are pending");
    FbxStatus sink;
    SetErrorStatus3ds(&sink);
    for (int i = 0; i < 21; i++) PushError3ds(i % 2 ? ERR_READING_FILE : ERR_INVALID_CHUNK);
    SetErrorStatus3ds(nullptr);
    EXPECT_TRUE(ErrorPending3ds());
    EXPECT_EQ(GetErrorList3ds().size(), 19u);
    EXPECT_EQ(GetOverflowError3ds(), N_ERRORS);
    EXPECT_EQ(sink.GetCode(), FbxStatus::eFailure);
    EXPECT_STREQ(sink.GetErrorString(), GetErrorText3ds(ERR_INVALID_CHUNK));
    EXPECT_STREQ(GetErrorText3ds(20), "Unknown error code was encountered");
    ClearErrorList3ds();
    PushError3ds(ERR_NO_MEM);
    EXPECT_EQ(GetErrorList3ds(), std::vector<int>{ERR_NO_MEM});
    ClearErrorList3ds();
}

TEST(Toolkit3ds, CatalogueAndSiblingOrder) {
    EXPECT_STREQ(GetChunkName3ds(0x4D4D), "M3DMAGIC");
    EXPECT_STREQ(GetChunkName3ds(0xCA60), "C_AUTO_WELD ");
    EXPECT_STREQ(GetChunkName3ds(0x0001), "UNKNOWN_CHUNK");
    EXPECT_STREQ(GetChunkName3ds(0xFFFF), "DUMMY");
    Chunk3ds* parent = nullptr;
    NewChunk3ds(parent);
    for (uint32_t tag : {(uint32_t)PARENT_NAME, (uint32_t)NAMED_OBJECT, (uint32_t)MASTER_SCALE, (uint32_t)MAT_ENTRY}) {
        Chunk3ds* c = nullptr;
        NewChunk3ds(c);
        c->tag = tag;
        InsertChildChunk3ds(parent, c);
    }
    std::vector<uint32_t> order;
    for (Chunk3ds* c = parent->children; c; c = c->next) order.push_back(c->tag);
    EXPECT_EQ(order, (std::vector<uint32_t>{MAT_ENTRY, MASTER_SCALE, NAMED_OBJECT, PARENT_NAME}));
    Chunk3ds* found = nullptr;
    FindChunk3ds(parent, NAMED_OBJECT, found);
    EXPECT_EQ(found, parent->children->next->next);
    ReleaseChunk3ds(parent);
    EXPECT_EQ(parent, nullptr);
}

// A database loaded from hand-made file bytes, released with the file.
struct LoadedDatabase {
    File3ds* file = nullptr;
    Database3ds* db = nullptr;
    LoadedDatabase(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = TempFile(name, bytes);
        ClearErrorList3ds();
        file = OpenFile3ds(path.c_str(), "rb");
        InitDatabase3ds(db);
        CreateDatabase3ds(file, db);
    }
    ~LoadedDatabase() {
        ReleaseDatabase3ds(db);
        CloseFile3ds(file);
        ClearErrorList3ds();
    }
    LoadedDatabase(const LoadedDatabase&) = delete;
    LoadedDatabase& operator=(const LoadedDatabase&) = delete;
};

// A material library has materials and no objects: the counts find none,
// and a mesh getter refuses it as the wrong kind of database.
TEST(Toolkit3ds, MaterialLibraryIsTheWrongDatabaseForMeshes) {
    ChunkWriter w;
    w.Begin(MLIBMAGIC);
    w.Begin(MAT_ENTRY);
    w.Begin(MAT_NAME);
    w.Str("Gold");
    w.End();
    w.End();
    w.End();
    LoadedDatabase loaded("lib.3ds", w.out);
    Database3ds* db = loaded.db;
    ASSERT_FALSE(ErrorPending3ds());
    EXPECT_EQ(GetMaterialCount3ds(db), 1u);
    Material3ds* mat = nullptr;
    GetMaterialByIndex3ds(db, 0, mat);
    EXPECT_EQ(mat->name, "Gold");
    EXPECT_EQ(GetMeshCount3ds(db), 0u);
    EXPECT_EQ(GetCameraCount3ds(db), 0u);
    EXPECT_EQ(GetObjectNodeCount3ds(db), 0u);
    Camera3ds* camera = nullptr;
    GetCameraByIndex3ds(db, 0, camera);
    EXPECT_EQ(camera, nullptr);
    EXPECT_FALSE(ErrorPending3ds());
    Mesh3ds* mesh = nullptr;
    GetMeshByIndex3ds(db, 0, mesh);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(GetLastErrorCode3ds(), ERR_WRONG_DATABASE);
    ReleaseMaterial3ds(mat);
}

// A map naming a file longer than the format's old twelve characters (as
// assimp writes them) keeps its whole name, so the texture finds its file.
TEST_F(Reader3ds, LongMapNamesAreKeptWhole) {
    FbxStatus status;
    ASSERT_TRUE(Read(Data("assimp_long_map.3ds"), status)) << status.GetErrorString();
    auto* tex = (FbxFileTexture*)scene->RootProperty.FindSrcObject(FbxCriteria::ObjectType(FbxFileTexture::ClassId),
                                                                   "brick_diffuse_texture.png");
    ASSERT_NE(tex, nullptr);
    EXPECT_STREQ(tex->GetRelativeFileName(), "brick_diffuse_texture.png");
    EXPECT_EQ(std::string(tex->GetFileName()), Data("brick_diffuse_texture.png"));
}

// A material library file imports as its materials.
TEST_F(Reader3ds, MaterialLibraryImportsItsMaterials) {
    ChunkWriter w;
    w.Begin(MLIBMAGIC);
    WriteMaterials(w, {{"Gold", 0.5f, 0.75f, nullptr, 1, 0, 1, 0, 0}, {"Lead", 0, 0, nullptr, 1, 0, 1, 0, 0}});
    w.End();
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("library.3ds", w.out), status)) << status.GetErrorString();
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    ASSERT_EQ(scene->GetSrcObjectCount<FbxSurfacePhong>(), 2);
    EXPECT_STREQ(scene->GetSrcObject<FbxSurfacePhong>(0)->GetName(), "Gold");
    EXPECT_STREQ(scene->GetSrcObject<FbxSurfacePhong>(1)->GetName(), "Lead");
    // A first chunk of no database kind is no 3D Studio file.
    ChunkWriter junk;
    junk.Begin(0x1234);
    junk.End();
    FbxStatus refused;
    scene = FbxScene::Create(manager, "junk");
    EXPECT_FALSE(Read(TempFile("junk.3ds", junk.out), refused));
    EXPECT_STREQ(refused.GetErrorString(), GetErrorText3ds(ERR_WRONG_DATABASE));
}

// A material's chunks are read in file order: colours from the first 24-bit
// or float colour with a linear 24-bit one over it (a linear float one is
// not read), the fall-off direction turning the transparency read before
// it, the wire flag setting the shading, the map tiling from its flag word;
// a diffuse or specular chunk without a colour, and a chunk no material
// holds, are errors.
TEST(Toolkit3ds, MaterialChunksInFileOrder) {
    auto colour24 = [](ChunkWriter& w, uint32_t tag, std::initializer_list<uint8_t> rgb) {
        w.Begin(tag);
        w.out.insert(w.out.end(), rgb);
        w.End();
    };
    auto colourF = [](ChunkWriter& w, uint32_t tag, float v) {
        w.Begin(tag);
        w.F(v), w.F(v), w.F(v);
        w.End();
    };
    auto transparency = [](ChunkWriter& w) {
        w.Begin(MAT_TRANSPARENCY);
        w.Begin(INT_PERCENTAGE);
        w.U16(40);
        w.End();
        w.End();
    };
    auto flag = [](ChunkWriter& w, uint32_t tag) {
        w.Begin(tag);
        w.End();
    };
    auto tiling = [](ChunkWriter& w, uint32_t map, int flags) {
        w.Begin(map);
        w.Begin(MAT_MAPNAME);
        w.Str("a_long_map_name.png");
        w.End();
        if (flags >= 0) {
            w.Begin(MAT_MAP_TILING);
            w.U16((uint32_t)flags);
            w.End();
        }
        w.End();
    };
    struct Case {
        const char* what;
        std::function<void(ChunkWriter&)> body;
        int error;
        std::function<void(const Material3ds&)> check;
    } cases[] = {
        {"ambient 24-bit under linear 24-bit",
         [&](ChunkWriter& w) {
             w.Begin(MAT_AMBIENT);
             colour24(w, COLOR_24, {255, 0, 0});
             colour24(w, LIN_COLOR_24, {0, 255, 0});
             w.End();
         },
         0,
         [](const Material3ds& m) {
             EXPECT_EQ(m.ambient.r, 0.0f);
             EXPECT_EQ(m.ambient.g, 1.0f);
         }},
        {"diffuse float under linear float",
         [&](ChunkWriter& w) {
             w.Begin(MAT_DIFFUSE);
             colourF(w, COLOR_F, 0.5f);
             colourF(w, LIN_COLOR_F, 1.0f);
             w.End();
         },
         0, [](const Material3ds& m) { EXPECT_EQ(m.diffuse.b, 0.5f); }},
        {"fall-off after the transparency",
         [&](ChunkWriter& w) {
             transparency(w);
             flag(w, MAT_XPFALLIN);
         },
         0, [](const Material3ds& m) { EXPECT_FLOAT_EQ(m.transparency, -0.4f); }},
        {"fall-off before the transparency",
         [&](ChunkWriter& w) {
             flag(w, MAT_XPFALLIN);
             transparency(w);
         },
         0, [](const Material3ds& m) { EXPECT_FLOAT_EQ(m.transparency, 0.4f); }},
        {"wire", [&](ChunkWriter& w) { flag(w, MAT_WIRE); }, 0, [](const Material3ds& m) { EXPECT_EQ(m.shading, 0); }},
        {"no shading chunk", [](ChunkWriter&) {}, 0, [](const Material3ds& m) { EXPECT_EQ(m.shading, 3); }},
        {"maps",
         [&](ChunkWriter& w) {
             tiling(w, MAT_TEXMAP, 0x0011);
             tiling(w, MAT_TEX2MAP, 0x0001);
         },
         0,
         [](const Material3ds& m) {
             EXPECT_EQ(m.texture.tiling, DECAL_MAP);
             EXPECT_EQ(m.texture2.tiling, BOTH_MAP);
             EXPECT_EQ(m.texture.name, "a_long_map_name.png");
         }},
        {"map without tiling", [&](ChunkWriter& w) { tiling(w, MAT_TEXMAP, -1); }, 0,
         [](const Material3ds& m) { EXPECT_EQ(m.texture.tiling, TILE_MAP); }},
        {"flags",
         [&](ChunkWriter& w) {
             for (uint32_t tag :
                  {(uint32_t)MAT_SHIN3PCT, (uint32_t)MAT_ADDITIVE, (uint32_t)MAT_PHONGSOFT, (uint32_t)MAT_USE_XPFALL,
                   (uint32_t)MAT_USE_REFBLUR, (uint32_t)MAT_WIREABS, (uint32_t)MAT_FACEMAP, 0x8001u})
                 flag(w, tag);
         },
         0,
         [](const Material3ds& m) {
             EXPECT_EQ(m.name, "Mat");
             EXPECT_TRUE(m.additive && m.phongSoft && m.useFalloff && m.useReflectBlur && m.wireAbsolute && m.faceMap);
             EXPECT_FALSE(m.twoSided || m.selfIllum);
         }},
        {"slots, procedure data and the cube map",
         [&](ChunkWriter& w) {
             w.Begin(0xA230);  // the bump map, its own percentage over the map's
             w.Begin(INT_PERCENTAGE);
             w.U16(100);
             w.End();
             w.Begin(0xA252);
             w.U16(30);
             w.End();
             w.End();
             tiling(w, 0xA34C, 0x012A);  // reflection mask
             tiling(w, 0xA342, 0x00C0);  // opacity mask
             w.Begin(0xA320);            // procedure data of the texture slot
             w.out.insert(w.out.end(), {7, 8, 9});
             w.End();
             w.Begin(MAT_ACUBIC);
             w.out.insert(w.out.end(), {0, 0});
             w.U16(0x19);
             w.U32(256);
             w.U32(3);
             w.End();
             w.Begin(MAT_TEXMAP);
             w.Begin(MAT_MAP_COL1);
             w.out.insert(w.out.end(), {255, 0, 0});
             w.End();
             w.End();
         },
         0,
         [](const Material3ds& m) {
             EXPECT_FLOAT_EQ(m.bump.percent, 0.3f);
             const TextureMap3ds& r = m.reflectionMask;
             EXPECT_EQ(r.name, "a_long_map_name.png");
             EXPECT_TRUE(r.ignoreAlpha && r.mirror && r.negative);
             EXPECT_EQ(r.filtering, 1);
             EXPECT_EQ(r.tiling, TILE_MAP);
             EXPECT_EQ(r.tint, NO_TINT);
             EXPECT_EQ(m.opacityMask.tint, RGB_ALPHA_TINT);
             EXPECT_EQ(m.texture.procedureData, (std::vector<uint8_t>{7, 8, 9}));
             EXPECT_EQ(m.texture.tint1.r, 1.0f);
             EXPECT_EQ(m.texture.tint2.g, 1.0f);
             EXPECT_EQ(m.texture.blueTint.b, 1.0f);
             EXPECT_TRUE(m.autoCubic.inUse && m.autoCubic.flags9 && m.autoCubic.flags11);
             EXPECT_EQ(m.autoCubic.mapSize, 256u);
             EXPECT_EQ(m.autoCubic.nthFrame, 3u);
             EXPECT_EQ(m.wireSize, 1.0f);
         }},
        {"diffuse without a colour",
         [&](ChunkWriter& w) {
             w.Begin(MAT_DIFFUSE);
             colourF(w, LIN_COLOR_F, 1.0f);
             w.End();
         },
         ERR_UNFOUND_CHUNK, nullptr},
        {"specular without a colour", [&](ChunkWriter& w) { flag(w, MAT_SPECULAR); }, ERR_UNFOUND_CHUNK, nullptr},
        {"supersampling", [&](ChunkWriter& w) { flag(w, MAT_SUPERSMP); }, ERR_INVALID_CHUNK, nullptr},
        {"decal", [&](ChunkWriter& w) { flag(w, MAT_DECAL); }, ERR_INVALID_CHUNK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkWriter w;
        for (uint32_t tag : {(uint32_t)M3DMAGIC, (uint32_t)MDATA, (uint32_t)MAT_ENTRY, (uint32_t)MAT_NAME})
            w.Begin(tag);
        w.Str("Mat");
        w.End();
        c.body(w);
        while (!w.open.empty()) w.End();
        LoadedDatabase loaded("material_order.3ds", w.out);
        Material3ds* mat = nullptr;
        GetMaterialByIndex3ds(loaded.db, 0, mat);
        if (c.error) {
            EXPECT_EQ(GetLastErrorCode3ds(), c.error);
        } else {
            EXPECT_FALSE(ErrorPending3ds()) << GetLastErrorText3ds();
            ASSERT_NE(mat, nullptr);
            c.check(*mat);
        }
        ReleaseMaterial3ds(mat);
    }
}

// Payloads as the chunks lay them out: key headers with the floats their
// flags name, morph keys keeping twelve characters of the object, smoothing
// masks counted by the chunk's size, box maps, cube-map settings, extended
// data, and the raw bytes of a chunk of no known layout (none for an empty
// one).
TEST(Toolkit3ds, PayloadsByTag) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(NAMED_OBJECT);
    w.Str("Box");
    w.Begin(N_TRI_OBJECT);
    w.Begin(FACE_ARRAY);
    w.U16(1);
    for (uint16_t v : {0, 1, 2, 0}) w.U16(v);
    w.Begin(SMOOTH_GROUP);
    for (uint32_t m : {1u, 2u, 4u}) w.U32(m);
    w.End();
    w.Begin(MSH_BOXMAP);
    for (const char* side : {"a", "b", "c", "d", "e", "f"}) w.Str(side);
    w.End();
    w.End();
    w.End();
    w.End();
    w.Begin(MAT_ENTRY);
    w.Begin(MAT_ACUBIC);
    w.out.insert(w.out.end(), {1, 2});
    w.U16(0x19);
    w.U32(256);
    w.U32(3);
    w.End();
    w.End();
    w.Begin(XDATA_SECTION);
    w.Begin(XDATA_ENTRY);
    w.Begin(XDATA_APPNAME);
    w.Str("App");
    w.End();
    w.End();
    w.End();
    w.Begin(0x7777);  // no known layout, four bytes
    w.U32(0x04030201);
    w.End();
    w.Begin(0x7778);  // no known layout, empty
    w.End();
    w.End();
    w.Begin(KFDATA);
    w.Begin(OBJECT_NODE_TAG);
    w.NodeHeader(0, "Morpher", 0xFFFF);
    w.Begin(POS_TRACK_TAG);
    w.U16(0), w.U32(0), w.U32(0), w.U32(1);
    w.U32(5), w.U16(0x19);
    for (float v : {0.5f, 0.25f, 0.75f, 1.f, 2.f, 3.f}) w.F(v);
    w.End();
    w.Begin(MORPH_TRACK_TAG);
    w.U16(0), w.U32(0), w.U32(0), w.U32(1);
    w.U32(0), w.U16(0);
    w.Str("TwentyCharacterName!");
    w.End();
    w.End();
    w.End();
    w.End();
    LoadedDatabase loaded("payloads.3ds", w.out);
    ASSERT_FALSE(ErrorPending3ds());
    auto payload = [&](uint32_t tag) {
        Chunk3ds* c = nullptr;
        FindChunk3ds(loaded.db->top, tag, c);
        return c ? ReadChunkData3ds(c) : nullptr;
    };
    ChunkData3ds* smooth = payload(SMOOTH_GROUP);
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->longs, (std::vector<uint32_t>{1, 2, 4}));
    ChunkData3ds* box = payload(MSH_BOXMAP);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->strings, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    ChunkData3ds* cubic = payload(MAT_ACUBIC);
    ASSERT_NE(cubic, nullptr);
    EXPECT_EQ(cubic->shorts, (std::vector<uint16_t>{0x19}));
    EXPECT_EQ(cubic->longs, (std::vector<uint32_t>{256, 3}));
    ChunkData3ds* app = payload(XDATA_APPNAME);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->strings, (std::vector<std::string>{"App"}));
    ChunkData3ds* entry = payload(XDATA_ENTRY);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bytes.size(), 10u);  // its child, header included
    ChunkData3ds* raw = payload(0x7777);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(payload(0x7778), nullptr);
    EXPECT_EQ(payload(MDATA), nullptr);
    ChunkData3ds* pos = payload(POS_TRACK_TAG);
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(pos->track.keys.size(), 1u);
    const KeyHeader3ds& key = pos->track.keys[0];
    EXPECT_EQ(key.time, 5u);
    EXPECT_EQ(key.tension, 0.5f);
    EXPECT_EQ(key.continuity, 0.0f);
    EXPECT_EQ(key.bias, 0.0f);
    EXPECT_EQ(key.easeto, 0.25f);
    EXPECT_EQ(key.easefrom, 0.75f);
    EXPECT_EQ(pos->track.values, (std::vector<float>{1, 2, 3}));
    ChunkData3ds* morph = payload(MORPH_TRACK_TAG);
    ASSERT_NE(morph, nullptr);
    EXPECT_EQ(morph->strings, (std::vector<std::string>{"TwentyCharac"}));
    EXPECT_FALSE(ErrorPending3ds());

    // An object name that fills its 64 bytes without a zero is a read error.
    ChunkWriter bad;
    bad.Begin(M3DMAGIC);
    bad.Begin(MDATA);
    bad.Begin(NAMED_OBJECT);
    bad.out.insert(bad.out.end(), 64, 'x');
    bad.End();
    bad.End();
    bad.End();
    LoadedDatabase unended("long_name.3ds", bad.out);
    const std::vector<int> errors = GetErrorList3ds();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], ERR_READING_FILE);
}

// The tree as the file lays it out: a search starts at the chunk itself and
// stays in its subtree, the sibling search stays among the siblings; a
// chunk of tag 0 is neither entered nor skipped, so what its body holds is
// read as the chunks after it; a file cut short records the read error,
// then one database error for each level open at the time.
TEST(Toolkit3ds, ChunkTreeReading) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(MESH_VERSION);
    w.U32(3);
    w.End();
    w.Begin(NULL_CHUNK);
    w.Begin(MASTER_SCALE);
    w.F(2.5f);
    w.End();
    w.End();
    for (const char* name : {"First", "Second"}) {
        w.Begin(NAMED_OBJECT);
        w.Str(name);
        w.Begin(N_TRI_OBJECT);
        w.Begin(POINT_ARRAY);
        w.U16(1);
        w.F(1), w.F(2), w.F(3);
        w.End();
        w.End();
        w.End();
    }
    w.End();
    w.End();
    {
        LoadedDatabase loaded("tree.3ds", w.out);
        ASSERT_FALSE(ErrorPending3ds());
        Chunk3ds* mdata = nullptr;
        FindChunk3ds(loaded.db->top, MDATA, mdata);
        ASSERT_NE(mdata, nullptr);
        Chunk3ds* self = nullptr;
        FindChunk3ds(mdata, MDATA, self);
        EXPECT_EQ(self, mdata);
        std::vector<uint32_t> tags;
        for (Chunk3ds* c = mdata->children; c; c = c->next) tags.push_back(c->tag);
        EXPECT_EQ(tags, (std::vector<uint32_t>{MESH_VERSION, NULL_CHUNK, MASTER_SCALE, NAMED_OBJECT, NAMED_OBJECT}));
        Chunk3ds* inside = nullptr;
        FindChunk3ds(mdata->children, NAMED_OBJECT, inside);
        EXPECT_EQ(inside, nullptr);
        Chunk3ds* sibling = nullptr;
        FindNextChunk3ds(mdata->children, NAMED_OBJECT, sibling);
        ASSERT_NE(sibling, nullptr);
        EXPECT_EQ(sibling, mdata->children->next->next->next);
        MeshSet3ds* set = nullptr;
        InitMeshSet3ds(set);
        GetMeshSet3ds(loaded.db, set);
        EXPECT_EQ(set->masterScale, 2.5f);
        ReleaseMeshSet3ds(set);
        EXPECT_EQ(GetMeshCount3ds(loaded.db), 2u);
    }
    // Cut inside the header of the second object's point array (the last
    // 20 bytes): four levels are open (the file, MDATA, the object, its
    // mesh). A cut inside a leaf's own data is found when its payload is
    // read.
    std::vector<uint8_t> cut(w.out.begin(), w.out.end() - 17);
    LoadedDatabase truncated("tree_cut.3ds", cut);
    EXPECT_EQ(GetErrorList3ds(), (std::vector<int>{ERR_READING_FILE, ERR_READING_DATABASE, ERR_READING_DATABASE,
                                                   ERR_READING_DATABASE, ERR_READING_DATABASE, ERR_CREATING_DATABASE}));
}

// Chunk sizes are taken as they stand: a chunk claiming less than its
// header moves the read position back into that header and reading goes on
// from there; a container claiming more than its parent holds reads the
// parent's later siblings as its own children.
TEST(Toolkit3ds, ChunkSizesAsTheyStand) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    // Tag 0x7777 of size 2: the next header starts at its size field, tag
    // 0x0002 of size 0 (neither entered nor skipped), then the scale.
    w.out.insert(w.out.end(), {0x77, 0x77, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
    w.Begin(MASTER_SCALE);
    w.F(4.0f);
    w.End();
    w.End();
    const size_t mdata_size_at = w.open.back() + 6 + 2;
    w.Begin(KFDATA);
    w.Begin(KFSEG);
    w.U32(0);
    w.U32(10);
    w.End();
    w.End();
    w.End();
    // MDATA claims the keyframe section too.
    const uint32_t mdata_size = (uint32_t)(w.out.size() - (mdata_size_at - 2));
    std::memcpy(&w.out[mdata_size_at], &mdata_size, 4);
    LoadedDatabase loaded("sizes.3ds", w.out);
    ASSERT_FALSE(ErrorPending3ds()) << GetLastErrorText3ds();
    Chunk3ds* mdata = loaded.db->top->children;
    ASSERT_NE(mdata, nullptr);
    EXPECT_EQ(mdata->tag, (uint32_t)MDATA);
    EXPECT_EQ(mdata->next, nullptr);
    std::vector<uint32_t> tags;
    for (Chunk3ds* c = mdata->children; c; c = c->next) tags.push_back(c->tag);
    EXPECT_EQ(tags, (std::vector<uint32_t>{0x7777, M3D_VERSION, MASTER_SCALE, KFDATA}));
    MeshSet3ds* set = nullptr;
    InitMeshSet3ds(set);
    GetMeshSet3ds(loaded.db, set);
    EXPECT_EQ(set->masterScale, 4.0f);
    ReleaseMeshSet3ds(set);
}

// Lights and cameras without their optional chunks take the defaults: a
// light's grey colour, its ranges, a camera's clipping ranges; of two colour
// chunks the later one counts, and a projector keeps its whole map name.
// (The import colours still lights by their colour tracks.)
TEST_F(Reader3ds, LightAndCameraDefaults) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(NAMED_OBJECT);
    w.Str("Plain");
    w.Begin(N_DIRECT_LIGHT);
    w.F(1), w.F(2), w.F(3);
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Excluding");
    w.Begin(N_DIRECT_LIGHT);
    w.F(0), w.F(0), w.F(0);
    for (const char* name : {"Wall", "Floor"}) {
        w.Begin(DL_EXCLUDE);
        w.Str(name);
        w.End();
    }
    w.Begin(DL_ATTENUATE);
    w.End();
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Coloured");
    w.Begin(N_DIRECT_LIGHT);
    w.F(0), w.F(0), w.F(0);
    w.Begin(COLOR_24);
    w.out.insert(w.out.end(), {255, 0, 0});
    w.End();
    w.Begin(COLOR_F);
    w.F(0), w.F(0), w.F(1);
    w.End();
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Spot");
    w.Begin(N_DIRECT_LIGHT);
    w.F(0), w.F(0), w.F(0);
    w.Begin(DL_SPOTLIGHT);
    for (float v : {0.f, 0.f, -1.f, 20.f, 30.f}) w.F(v);
    w.Begin(DL_SPOT_PROJECTOR);
    w.Str("a_projector_map.png");
    w.End();
    for (uint32_t tag :
         {(uint32_t)DL_SHADOWED, (uint32_t)DL_RAYSHAD, (uint32_t)DL_SEE_CONE, (uint32_t)DL_SPOT_RECTANGULAR}) {
        w.Begin(tag);
        w.End();
    }
    w.Begin(DL_LOCAL_SHADOW2);
    w.F(0.5f), w.F(2.0f), w.U16(1024);
    w.End();
    w.End();
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Cam");
    w.Begin(N_CAMERA);
    for (float v : {0.f, -10.f, 0.f, 0.f, 0.f, 0.f, 0.f, 50.f}) w.F(v);
    w.Begin(CAM_SEE_CONE);
    w.End();
    w.End();
    w.End();
    w.End();
    w.End();
    {
        LoadedDatabase loaded("light_defaults.3ds", w.out);
        ASSERT_EQ(GetOmnilightCount3ds(loaded.db), 3u);
        Light3ds* plain = nullptr;
        GetOmnilightByIndex3ds(loaded.db, 0, plain);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->color.r, 0.708852f);
        EXPECT_EQ(plain->innerRange, 10.0f);
        EXPECT_EQ(plain->outerRange, 100.0f);
        EXPECT_TRUE(plain->excludes.names.empty());
        EXPECT_FALSE(plain->attenuate);
        Light3ds* excluding = nullptr;
        GetOmnilightByIndex3ds(loaded.db, 1, excluding);
        ASSERT_NE(excluding, nullptr);
        EXPECT_EQ(excluding->excludes.names, (std::vector<std::string>{"Wall", "Floor"}));
        EXPECT_TRUE(excluding->attenuate);
        Light3ds* spot = nullptr;
        GetSpotlightByIndex3ds(loaded.db, 0, spot);
        ASSERT_NE(spot, nullptr);
        ASSERT_NE(spot->spot, nullptr);
        EXPECT_EQ(spot->spot->hotspot, 20.0f);
        EXPECT_TRUE(spot->spot->castShadows && spot->spot->localShadow && spot->spot->seeCone);
        EXPECT_EQ(spot->spot->shadowType, 1);
        EXPECT_EQ(spot->spot->rectangular, 1);
        EXPECT_EQ(spot->spot->shadowBias, 0.5f);
        EXPECT_EQ(spot->spot->shadowFilter, 2.0f);
        EXPECT_EQ(spot->spot->shadowMapSize, 1024);
        EXPECT_EQ(spot->spot->rayBias, 1.0f);
        EXPECT_FALSE(spot->spot->overshoot);
        Light3ds* coloured = nullptr;
        GetOmnilightByIndex3ds(loaded.db, 2, coloured);
        ASSERT_NE(coloured, nullptr);
        EXPECT_EQ(coloured->color.r, 0.0f);
        EXPECT_EQ(coloured->color.b, 1.0f);
        Camera3ds* cam = nullptr;
        GetCameraByIndex3ds(loaded.db, 0, cam);
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->nearRange, 10.0f);
        EXPECT_EQ(cam->farRange, 1000.0f);
        EXPECT_FLOAT_EQ(cam->fov, 48.0f);
        EXPECT_TRUE(cam->showCone);
        // A named object that is no camera.
        Chunk3ds* object = nullptr;
        FindChunk3ds(loaded.db->top, NAMED_OBJECT, object);
        Camera3ds* wrong = nullptr;
        ReadCamera3ds(object, wrong);
        EXPECT_EQ(GetLastErrorCode3ds(), ERR_WRONG_OBJECT);
        ReleaseLight3ds(plain);
        ReleaseLight3ds(excluding);
        ReleaseLight3ds(spot);
        ReleaseLight3ds(coloured);
        ReleaseCamera3ds(cam);
        ReleaseCamera3ds(wrong);
    }
    FbxStatus status;
    ASSERT_TRUE(Read(TempFile("light_defaults.3ds", w.out), status)) << status.GetErrorString();
    FbxNode* spot = Node("Spot");
    ASSERT_NE(spot, nullptr);
    ASSERT_NE(spot->GetLight(), nullptr);
    EXPECT_STREQ(spot->GetLight()->FileName.Get().Buffer(), "a_projector_map.png");
    // The record's hotspot reaches the cone through the hotspot track only;
    // the inner angle keeps the light's own default.
    EXPECT_EQ(spot->GetLight()->InnerAngle.Get(), FbxLight::Create(scene, "fresh")->InnerAngle.Get());
    EXPECT_EQ(spot->GetLight()->OuterAngle.Get(), 45.0);
    FbxNode* cam = Node("Cam");
    ASSERT_NE(cam, nullptr);
    ASSERT_NE(cam->GetCamera(), nullptr);
    EXPECT_NEAR(cam->GetCamera()->GetNearPlane(), 10.0, 1e-9);
}

// The scene's fog, distance cue and layer fog, its standard and user views
// and its viewport layout read as their payloads.
TEST(Toolkit3ds, FogViewsAndViewportsReadTheirPayloads) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(FOG);
    for (float v : {1.f, 0.25f, 100.f, 0.75f}) w.F(v);
    w.End();
    w.Begin(DISTANCE_CUE);
    for (float v : {2.f, 0.5f, 50.f, 1.f}) w.F(v);
    w.End();
    w.Begin(LAYER_FOG);
    for (float v : {-1.f, 3.f, 0.5f}) w.F(v);
    w.U32(0x100003);
    w.End();
    w.Begin(DEFAULT_VIEW);
    w.Begin(VIEW_TOP);
    for (float v : {120.f, 1.f, 2.f, 3.f}) w.F(v);
    w.End();
    w.Begin(VIEW_USER);
    for (float v : {80.f, 30.f, 45.f, 5.f, 4.f, 5.f, 6.f}) w.F(v);
    w.End();
    w.End();
    w.End();
    w.Begin(KFDATA);
    w.Begin(VIEWPORT_LAYOUT);
    for (int i = 0; i < 7; i++) w.U16(i + 1);
    w.Begin(VIEWPORT_DATA_3);
    for (int i = 0; i < 7; i++) w.U16(10 + i);
    for (float v : {2.f, 7.f, 8.f, 9.f, 15.f, 25.f}) w.F(v);
    const size_t name_at = w.out.size();
    w.Str("Cam01");
    w.out.resize(name_at + 64, 0);
    w.End();
    w.Begin(VIEWPORT_SIZE);
    for (int i = 0; i < 4; i++) w.U16(100 * (i + 1));
    w.End();
    w.End();
    w.End();
    w.End();
    LoadedDatabase loaded("views.3ds", w.out);
    Database3ds* db = loaded.db;
    ASSERT_FALSE(ErrorPending3ds());
    auto payload = [&](uint32_t tag) {
        Chunk3ds* c = nullptr;
        FindChunk3ds(db->top, tag, c);
        return c ? ReadChunkData3ds(c) : nullptr;
    };
    ChunkData3ds* fog = payload(FOG);
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->numbers, std::vector<double>({1, 0.25, 100, 0.75}));
    ASSERT_NE(payload(DISTANCE_CUE), nullptr);
    EXPECT_EQ(payload(DISTANCE_CUE)->numbers, std::vector<double>({2, 0.5, 50, 1}));
    ChunkData3ds* layer = payload(LAYER_FOG);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->numbers, std::vector<double>({-1, 3, 0.5}));
    EXPECT_EQ(layer->longs, std::vector<uint32_t>({0x100003u}));
    ChunkData3ds* top = payload(VIEW_TOP);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->points.size(), 1u);
    EXPECT_EQ(top->points[0].x, 1.f);
    EXPECT_EQ(top->points[0].z, 3.f);
    EXPECT_EQ(top->numbers, std::vector<double>({120}));
    ChunkData3ds* user = payload(VIEW_USER);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(user->points.size(), 1u);
    EXPECT_EQ(user->points[0].y, 5.f);
    EXPECT_EQ(user->numbers, std::vector<double>({80, 30, 45, 5}));
    ChunkData3ds* data = payload(VIEWPORT_DATA_3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->shorts.size(), 7u);
    EXPECT_EQ(data->shorts[6], 16);
    EXPECT_EQ(data->numbers, std::vector<double>({2, 15, 25}));
    ASSERT_EQ(data->points.size(), 1u);
    EXPECT_EQ(data->points[0].x, 7.f);
    EXPECT_EQ(data->strings, std::vector<std::string>({"Cam01"}));
    ASSERT_NE(payload(VIEWPORT_LAYOUT), nullptr);
    EXPECT_EQ(payload(VIEWPORT_LAYOUT)->shorts, std::vector<uint16_t>({1, 2, 3, 4, 5, 6, 7}));
    ASSERT_NE(payload(VIEWPORT_SIZE), nullptr);
    EXPECT_EQ(payload(VIEWPORT_SIZE)->shorts, std::vector<uint16_t>({100, 200, 300, 400}));
    EXPECT_FALSE(ErrorPending3ds());
}

TEST(Toolkit3ds, RegistryFindsTheReaderByExtension) {
    FbxManager* manager = FbxManager::Create();
    FbxRegister3dsReader(*manager->GetIOPluginRegistry());
    int id = -1;
    ASSERT_TRUE(manager->GetIOPluginRegistry()->FindReaderIDByExtension("scene.3ds", id));
    EXPECT_STREQ(manager->GetIOPluginRegistry()->GetReaderFormatDescription(id), "3D Studio 3DS (*.3ds)");
    FbxReader* reader = manager->GetIOPluginRegistry()->CreateReader(*manager, nullptr, id);
    ASSERT_NE(reader, nullptr);
    delete reader;
    manager->Destroy();
}

}  // namespace

// The scene-wide records: an ambient 24-bit colour in 256ths, the gradient's
// colours in chunk order, and the bitmap winning the background kind.
TEST(Toolkit3ds, MeshSettingsAndBackground) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(AMBIENT_LIGHT);
    w.Begin(COLOR_24);
    w.out.insert(w.out.end(), {255, 128, 0});
    w.End();
    w.End();
    w.Begin(BIT_MAP);
    w.Str("sky.png");
    w.End();
    w.Begin(V_GRADIENT);
    w.F(0.25f);
    for (float c : {0.1f, 0.2f}) {
        w.Begin(COLOR_F);
        w.F(c), w.F(c), w.F(c);
        w.End();
    }
    w.End();
    w.Begin(USE_V_GRADIENT);
    w.End();
    w.Begin(USE_BIT_MAP);
    w.End();
    w.End();
    w.End();
    LoadedDatabase loaded("background_kinds.3ds", w.out);
    MeshSet3ds* set = nullptr;
    InitMeshSet3ds(set);
    GetMeshSet3ds(loaded.db, set);
    EXPECT_FLOAT_EQ(set->ambientLight.r, 0.99609375f);
    EXPECT_FLOAT_EQ(set->ambientLight.g, 0.5f);
    EXPECT_FLOAT_EQ(set->ambientLight.b, 0.0f);
    EXPECT_EQ(set->shadowSize, 512);
    ReleaseMeshSet3ds(set);
    Background3ds* bg = nullptr;
    InitBackground3ds(bg);
    GetBackground3ds(loaded.db, bg);
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_EQ(bg->backgroundType, BITMAP_BGND_TYPE);
    EXPECT_EQ(bg->bitmapName, "sky.png");
    EXPECT_FLOAT_EQ(bg->gradientMidpoint, 0.25f);
    EXPECT_FLOAT_EQ(bg->gradientTop.r, 0.1f);
    EXPECT_FLOAT_EQ(bg->gradientMiddle.g, 0.2f);
    EXPECT_FLOAT_EQ(bg->gradientBottom.b, 0.0f);
    ReleaseBackground3ds(bg);
}

// The first 'r' or 'w' of a mode decides; a mode with neither, or one too
// long to scan, opens nothing.
TEST(Toolkit3ds, OpenModes) {
    const std::string path = TempFile("modes.3ds", AnimatedTriangle());
    const std::string long_mode(40, 'b');
    struct Case {
        const char* mode;
        int expected_mode;
        int error;
    } cases[] = {{"rb", 1, NO_FTK_ERRORS},
                 {"wr", 2, NO_FTK_ERRORS},
                 {"x", 0, ERR_INIT_FAILED},
                 {long_mode.c_str(), 0, ERR_STRING_TOO_LONG}};
    for (const Case& c : cases) {
        ClearErrorList3ds();
        const std::string target = c.expected_mode == 2 ? testing::TempDir() + "written.3ds" : path;
        File3ds* file = OpenFile3ds(target.c_str(), c.mode);
        EXPECT_EQ(file != nullptr, c.expected_mode != 0) << c.mode;
        if (file) {
            EXPECT_EQ(file->mode, c.expected_mode) << c.mode;
        }
        if (c.error != NO_FTK_ERRORS) {
            const std::vector<int> errors = GetErrorList3ds();
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end()) << c.mode;
        }
        CloseFile3ds(file);
    }
    ClearErrorList3ds();
}

bool HasError3ds(int code) {
    const std::vector<int> errors = GetErrorList3ds();
    return std::find(errors.begin(), errors.end(), code) != errors.end();
}

// A name open for reading opens once; a name that cannot be opened, or an
// error still pending, opens nothing and leaves nothing in the table.
TEST(Toolkit3ds, OpenFileTable) {
    CloseAllFiles3ds();
    ClearErrorList3ds();
    const std::string path = TempFile("table.3ds", AnimatedTriangle());
    File3ds* first = OpenFile3ds(path.c_str(), "rb");
    File3ds* second = OpenFile3ds(path.c_str(), "r");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    int held = 0;
    for (int i = 0; i < 252; i++) held += GetFileByIndex3ds((uint8_t)i) == first;
    EXPECT_EQ(held, 1);
    CloseFile3ds(second);
    EXPECT_EQ(GetFileByIndex3ds(first->index), first);  // still open for the first caller
    CloseFile3ds(first);
    EXPECT_FALSE(ErrorPending3ds());

    const std::string missing = testing::TempDir() + "appears_later.3ds";
    std::remove(missing.c_str());
    for (const std::string& name : {missing, testing::TempDir()}) {
        ClearErrorList3ds();
        EXPECT_EQ(OpenFile3ds(name.c_str(), "rb"), nullptr) << name;
        EXPECT_TRUE(HasError3ds(ERR_OPENING_FILE)) << name;
        EXPECT_FALSE(HasError3ds(ERR_NO_SUCH_FILE)) << name;
    }
    ClearErrorList3ds();
    TempFile("appears_later.3ds", AnimatedTriangle());
    File3ds* later = OpenFile3ds(missing.c_str(), "rb");
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->stream, nullptr);
    CloseFile3ds(later);

    PushError3ds(ERR_READING_FILE);
    EXPECT_EQ(OpenFile3ds(path.c_str(), "rb"), nullptr);
    EXPECT_TRUE(HasError3ds(ERR_INIT_FAILED));
    ClearErrorList3ds();
    CloseAllFiles3ds();
}

// The 253rd file open at once is opened outside the table, the error left
// pending.
TEST(Toolkit3ds, FullFileTable) {
    CloseAllFiles3ds();
    ClearErrorList3ds();
    std::vector<File3ds*> files;
    for (int i = 0; i < 252; i++) {
        files.push_back(OpenFile3ds((testing::TempDir() + "slot" + std::to_string(i) + ".3ds").c_str(), "wb"));
        ASSERT_NE(files.back(), nullptr) << i;
    }
    EXPECT_FALSE(ErrorPending3ds());
    File3ds* outside = OpenFile3ds((testing::TempDir() + "slot252.3ds").c_str(), "wb");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->index, 255);
    EXPECT_NE(outside->stream, nullptr);
    EXPECT_TRUE(HasError3ds(ERR_TOO_MANY_FILES));
    CloseFile3ds(outside);
    ClearErrorList3ds();
    CloseAllFiles3ds();
    EXPECT_EQ(GetFileByIndex3ds(0), nullptr);
}

// A mesh's texture projection, object flags, vertex flags, procedure and box
// map come with it; the array helpers size and release the arrays a mask
// names.
TEST(Toolkit3ds, MeshMapInfoAndArrays) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(NAMED_OBJECT);
    w.Str("Boxed");
    for (uint32_t tag : {(uint32_t)OBJ_MATTE, (uint32_t)OBJ_FROZEN, (uint32_t)OBJ_PROCEDURAL}) {
        w.Begin(tag);
        w.End();
    }
    w.Begin(N_TRI_OBJECT);
    w.Begin(POINT_ARRAY);
    w.U16(1);
    w.F(1), w.F(2), w.F(3);
    w.End();
    w.Begin(POINT_FLAG_ARRAY);
    w.U16(1);
    w.U16(5);
    w.End();
    w.Begin(PROC_NAME);
    w.Str("a_long_procedure_name");
    w.End();
    w.Begin(PROC_DATA);
    w.out.insert(w.out.end(), {1, 2});
    w.End();
    w.Begin(FACE_ARRAY);
    w.U16(0);
    w.Begin(MSH_BOXMAP);
    for (const char* side : {"front", "back", "left", "right", "top", "a_bottom_side_material"}) w.Str(side);
    w.End();
    w.End();
    w.Begin(MESH_TEXTURE_INFO);
    w.U16(2);
    for (int i = 0; i < 21; i++) w.F((float)(i + 1));
    w.End();
    w.End();
    w.End();
    w.End();
    w.End();
    LoadedDatabase loaded("map_info.3ds", w.out);
    Mesh3ds* mesh = nullptr;
    GetMeshByIndex3ds(loaded.db, 0, mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_FALSE(ErrorPending3ds());
    EXPECT_TRUE(mesh->useMapInfo);
    EXPECT_EQ(mesh->mapInfo.mapType, 2);
    EXPECT_EQ(mesh->mapInfo.tileX, 1.0f);
    EXPECT_EQ(mesh->mapInfo.iconPosition.z, 5.0f);
    EXPECT_EQ(mesh->mapInfo.matrix[11], 18.0f);
    EXPECT_EQ(mesh->mapInfo.cylinderHeight, 21.0f);
    EXPECT_TRUE(mesh->matte && mesh->frozen && mesh->useProcedural);
    EXPECT_FALSE(mesh->hidden || mesh->fast || mesh->noCastShadows);
    EXPECT_EQ(mesh->vertexFlags, (std::vector<uint16_t>{5}));
    EXPECT_EQ(mesh->proceduralName, "a_long_proce");
    EXPECT_EQ(mesh->proceduralData, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(mesh->useBoxMap);
    EXPECT_EQ(mesh->boxMap[0], "front");
    EXPECT_EQ(mesh->boxMap[5], "a_bottom_side_material");
    AllocMeshArrays3ds(mesh, 3, 2, 0x01 | 0x04 | 0x10);
    ASSERT_EQ(mesh->vertices.size(), 3u);
    EXPECT_EQ(mesh->vertices[0].y, 2.0f);
    ASSERT_EQ(mesh->faces.size(), 2u);
    EXPECT_EQ(mesh->faces[1].v3, 2);
    EXPECT_EQ(mesh->smoothingGroups.size(), 2u);
    AllocMeshArrays3ds(mesh, 0, 2, 0x01);
    EXPECT_TRUE(mesh->vertices.empty());
    ReleaseMeshArrays3ds(mesh, 0x04);
    EXPECT_TRUE(mesh->faces.empty());
    EXPECT_EQ(mesh->smoothingGroups.size(), 2u);
    ReleaseMesh3ds(mesh);
}

// A mask chooses the arrays: vertex flags and procedural data among them, and
// a count of 0 releases only the arrays chosen.
TEST(Toolkit3ds, MeshArrayMasks) {
    Mesh3ds* mesh = nullptr;
    InitMesh3ds(mesh, 4, 2, 0x02 | 0x40);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->texVerts.size(), 4u);
    EXPECT_EQ(mesh->vertexFlags, (std::vector<uint16_t>(4, 0)));
    EXPECT_TRUE(mesh->smoothingGroups.empty());
    ASSERT_EQ(mesh->faces.size(), 2u);
    EXPECT_EQ(mesh->faces[1].v2, 1);
    mesh->smoothingGroups = {1, 2};
    AllocMeshArrays3ds(mesh, 0, 0, 0x01);
    EXPECT_TRUE(mesh->vertices.empty());
    EXPECT_EQ(mesh->texVerts.size(), 4u);
    EXPECT_EQ(mesh->faces.size(), 2u);
    EXPECT_EQ(mesh->smoothingGroups.size(), 2u);
    AllocMeshArrays3ds(mesh, 6, 0, 0x08 | 0x40);
    EXPECT_EQ(mesh->vertexFlags.size(), 6u);
    EXPECT_EQ(mesh->faces.size(), 2u);
    mesh->proceduralData = {7, 8};
    ReleaseMeshArrays3ds(mesh, 0x20 | 0x40);
    EXPECT_TRUE(mesh->proceduralData.empty());
    EXPECT_TRUE(mesh->vertexFlags.empty());
    EXPECT_EQ(mesh->texVerts.size(), 4u);
    ReleaseMesh3ds(mesh);
}

// Names longer than the format's old ten characters are kept whole, in the
// nodes and in the parents they name ("name.instance" past 21 characters);
// a file whose nodes have no NODE_ID names parents by their places in it.
TEST_F(Reader3ds, LongNamesAndParentsByPlace) {
    const struct {
        const char* what;
        std::vector<KeyframeNode> nodes;
    } cases[] = {
        {"with ids",
         {{"TheLongParentName", "InstanceName", 5, 0xFFFF},
          {"ChildWithALongName", nullptr, 6, 5},
          {"ChildWithALongNameToo", nullptr, 7, 6}}},
        {"without ids",
         {{"TheLongParentName", "InstanceName", 0xFFFF, 0xFFFF},
          {"ChildWithALongName", nullptr, 0xFFFF, 0},
          {"ChildWithALongNameToo", nullptr, 0xFFFF, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene = FbxScene::Create(manager, "s");
        FbxStatus status;
        ASSERT_TRUE(Read(TempFile("long_names.3ds", KeyframeNodesFile(c.nodes)), status)) << status.GetErrorString();
        FbxNode* top = Node("TheLongParentName.InstanceName");
        FbxNode* child = Node("ChildWithALongName");
        FbxNode* grandchild = Node("ChildWithALongNameToo");
        ASSERT_NE(top, nullptr);
        ASSERT_NE(child, nullptr);
        ASSERT_NE(grandchild, nullptr);
        EXPECT_EQ(top->GetParent(), scene->GetRootNode());
        EXPECT_EQ(child->GetParent(), top);
        EXPECT_EQ(grandchild->GetParent(), child);
    }
}

// The motion initialisers size the tracks they are given counts for, with
// each track's default value and cleared keys, and leave the others; a node
// read says what it holds, a smoothing of 0 without MORPH_SMOOTH.
TEST(Toolkit3ds, MotionInitialisersAndMorphSmoothing) {
    ClearErrorList3ds();
    ObjectMotion3ds* object = nullptr;
    InitObjectMotion3ds(object, 1, 1, 1, 1, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->morphSmooth, 24.0f);
    ASSERT_EQ(object->pos.keys.size(), 1u);
    EXPECT_EQ(std::vector<float>(object->pos.values), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(object->rot.values), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(object->scale.values), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(object->morph, (std::vector<std::string>{" "}));
    EXPECT_TRUE(object->hide.keys.empty());
    object->pos.values[0] = 5;
    InitObjectMotion3ds(object, 0, 0, 0, 0, 3);
    EXPECT_EQ(object->hide.keys.size(), 3u);
    EXPECT_TRUE(object->hide.values.empty());
    EXPECT_EQ(object->pos.values[0], 5.0f);  // a count of 0 keeps the track
    EXPECT_FALSE(ErrorPending3ds());
    Free3ds(object);

    CameraMotion3ds* camera = nullptr;
    InitCameraMotion3ds(camera, 0, 2, 0, 1);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::vector<float>(camera->fov.values), (std::vector<float>{60, 60}));
    EXPECT_EQ(camera->target.keys.size(), 1u);
    EXPECT_TRUE(camera->pos.keys.empty());
    Free3ds(camera);
    OmnilightMotion3ds* omni = nullptr;
    InitOmnilightMotion3ds(omni, 0, 1);
    EXPECT_EQ(std::vector<float>(omni->color.values), (std::vector<float>{1, 1, 1}));
    Free3ds(omni);
    SpotlightMotion3ds* spot = nullptr;
    InitSpotlightMotion3ds(spot, 0, 1, 1, 1, 0, 0);
    EXPECT_EQ(std::vector<float>(spot->color.values), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(std::vector<float>(spot->hotspot.values), (std::vector<float>{90}));
    EXPECT_EQ(std::vector<float>(spot->falloff.values), (std::vector<float>{90}));
    Free3ds(spot);

    for (const bool smoothed : {true, false}) {
        SCOPED_TRACE(smoothed);
        ChunkWriter w;
        w.Begin(M3DMAGIC);
        w.Begin(MDATA);
        w.End();
        w.Begin(KFDATA);
        w.Begin(OBJECT_NODE_TAG);
        w.NodeHeader(0, "Morph", 0xFFFF);
        if (smoothed) {
            w.Begin(MORPH_SMOOTH);
            w.F(30);
            w.End();
        }
        w.End();
        w.End();
        w.End();
        LoadedDatabase loaded("morph_smooth.3ds", w.out);
        ObjectMotion3ds* motion = nullptr;
        InitObjectMotion3ds(motion, 2, 0, 0, 0, 0);
        GetObjectMotionByIndex3ds(loaded.db, 0, motion);
        ASSERT_NE(motion, nullptr);
        EXPECT_EQ(motion->morphSmooth, smoothed ? 30.0f : 0.0f);
        EXPECT_EQ(motion->name, "Morph");
        EXPECT_TRUE(motion->pos.keys.empty());  // the node has no position track
        EXPECT_FALSE(ErrorPending3ds());
        Free3ds(motion);
    }
}

namespace {
// A camera at (1, 2, 3) looking at (4, 5, 6) and an omni light at (7, 8,
// 9), with or without a keyframe section that gives their nodes no keys.
std::vector<uint8_t> KeylessCameraAndLight(bool keyframes) {
    ChunkWriter w;
    w.Begin(M3DMAGIC);
    w.Begin(MDATA);
    w.Begin(NAMED_OBJECT);
    w.Str("Lamp");
    w.Begin(N_DIRECT_LIGHT);
    w.F(7), w.F(8), w.F(9);
    w.End();
    w.End();
    w.Begin(NAMED_OBJECT);
    w.Str("Cam");
    w.Begin(N_CAMERA);
    for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 0.f, 50.f}) w.F(v);
    w.End();
    w.End();
    w.End();
    if (keyframes) {
        w.Begin(KFDATA);
        uint16_t id = 0;
        for (uint32_t tag : {LIGHT_NODE_TAG, CAMERA_NODE_TAG, TARGET_NODE_TAG}) {
            w.Begin(tag);
            w.Begin(NODE_ID);
            w.U16(id++);
            w.End();
            w.Begin(NODE_HDR);
            w.Str(tag == LIGHT_NODE_TAG ? "Lamp" : "Cam");
            w.U16(0);
            w.U16(0);
            w.U16(0xFFFF);
            w.End();
            w.End();
        }
        w.End();
    }
    w.End();
    return w.out;
}
}  // namespace

// Cameras, their targets and omni lights without position keys stay where
// their records place them (Y up), with and without a keyframe section.
TEST_F(Reader3ds, KeylessCamerasAndOmniLightsKeepTheirRecordedPlaces) {
    for (bool keyframes : {false, true}) {
        SCOPED_TRACE(keyframes ? "keyframe section" : "no keyframe section");
        scene->Clear();
        FbxStatus status;
        ASSERT_TRUE(Read(TempFile("keyless.3ds", KeylessCameraAndLight(keyframes)), status)) << status.GetErrorString();
        const struct {
            const char* node;
            double x, y, z;
        } cases[] = {{"Lamp", 7, 9, -8}, {"Cam", 1, 3, -2}, {"Cam.Target", 4, 6, -5}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.node);
            FbxNode* node = Node(c.node);
            ASSERT_NE(node, nullptr);
            const FbxDouble3 t = node->LclTranslation.Get();
            EXPECT_DOUBLE_EQ(t[0], c.x);
            EXPECT_DOUBLE_EQ(t[1], c.y);
            EXPECT_DOUBLE_EQ(t[2], c.z);
        }
    }
}

// A read closes its own toolkit file and no other: a second reader opened
// before it still reads its file.
TEST_F(Reader3ds, AReadLeavesTheFilesOfOtherReadersOpen) {
    const std::string first = TempFile("first.3ds", KeylessCameraAndLight(false));
    const std::string second = TempFile("second.3ds", KeylessCameraAndLight(true));
    FbxStatus a_status, b_status;
    FbxReader3ds a(*manager, 0, a_status), b(*manager, 0, b_status);
    a.SetIOSettings(&settings);
    b.SetIOSettings(&settings);
    a.FileOpen(first.c_str());
    b.FileOpen(second.c_str());
    FbxScene* other = FbxScene::Create(manager, "other");
    EXPECT_TRUE(a.Read(scene)) << a_status.GetErrorString();
    EXPECT_TRUE(b.Read(other)) << b_status.GetErrorString();
    EXPECT_NE(other->GetRootNode()->FindChild("Lamp", true), nullptr);
    a.FileClose();
    b.FileClose();
}

// The mesh count answers 0 while an error is pending.
TEST(Toolkit3ds, NoMeshesAreCountedWhileAnErrorIsPending) {
    LoadedDatabase loaded("count_meshes.3ds", AnimatedTriangle());
    ASSERT_GT(GetMeshCount3ds(loaded.db), 0u);
    PushError3ds(ERR_INVALID_DATA);
    EXPECT_EQ(GetMeshCount3ds(loaded.db), 0u);
    ClearErrorList3ds();
    EXPECT_GT(GetMeshCount3ds(loaded.db), 0u);
}
