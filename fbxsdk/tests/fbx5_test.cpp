#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbx/fbxchannelio.h"
#include "fbxsdk/fileio/fbx/fbxencryption.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::CheckBlenderFigures;
using fbx_file_test::Data;
using fbx_file_test::DumpGrid;
using fbx_file_test::Expected;
using fbx_file_test::FirstDifference;
using fbx_file_test::MakeGrid;
using fbx_file_test::Manager;
using fbx_file_test::ReadExpected;
using fbx_file_test::ReadScene;

std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", std::abs(v) < 5e-13 ? 0.0 : v);
    return b;
}

std::string Vec(const FbxDouble3& v) { return Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]); }

std::string Prop(const FbxObject* o, const char* name) {
    FbxProperty p = o->FindProperty(name);
    if (!p.IsValid()) return "-";
    if (p.GetPropertyDataType().GetType() == eFbxDouble3) {
        FbxDouble3 v;
        p.Get(&v, eFbxDouble3);
        return Vec(v);
    }
    double d = 0;
    p.Get(&d, eFbxDouble);
    return Num(d);
}

FbxDouble3 Scaled(const FbxDouble3& c, double f) { return FbxDouble3(c[0] * f, c[1] * f, c[2] * f); }

void DumpMesh(FbxMesh* mesh, std::ostringstream& out) {
    out << "  points";
    for (int i = 0; i < mesh->GetControlPointsCount(); i++) {
        const FbxVector4 p = mesh->GetControlPointAt(i);
        out << " " << Num(p[0]) << "," << Num(p[1]) << "," << Num(p[2]);
    }
    out << "\n  polygons";
    for (int p = 0; p < mesh->GetPolygonCount(); p++) {
        out << " (";
        for (int k = 0; k < mesh->GetPolygonSize(p); k++) out << (k ? " " : "") << mesh->GetPolygonVertex(p, k);
        // No group (-1) and group 0 are the same to the layout.
        out << ")g" << std::max(mesh->GetPolygonGroup(p), 0);
    }
    out << "\n  corner normals";
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    FbxLayerElementMaterial* materials = mesh->GetElementMaterial(0);
    std::ostringstream uvs, indices;
    int corner = 0;
    for (int p = 0; p < mesh->GetPolygonCount(); p++) {
        if (materials) {
            const int mapping = materials->GetMappingMode();
            const int at = mapping == FbxLayerElement::eByPolygon ? p : 0;
            indices << " " << (at < materials->GetIndexArray().GetCount() ? materials->GetIndexArray().GetAt(at) : -9);
        }
        for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
            FbxVector4 n;
            if (mesh->GetPolygonVertexNormal(p, k, n)) out << " " << Num(n[0]) << "," << Num(n[1]) << "," << Num(n[2]);
            FbxVector2 t;
            if (uv && uv->GetValue(mesh->GetPolygonVertex(p, k), corner, p, t))
                uvs << " " << Num(t[0]) << "," << Num(t[1]);
        }
    }
    out << "\n  uvs" << uvs.str() << "\n  material indices" << indices.str() << "\n";
    FbxLayerElementVertexColor* colors = mesh->GetElementVertexColor(0);
    if (colors) {
        out << "  colors " << colors->GetMappingMode();
        for (int i = 0; i < colors->GetDirectArray().GetCount(); i++) {
            const FbxColor c = colors->GetDirectArray().GetAt(i);
            out << " " << Num(c.mRed) << "," << Num(c.mGreen) << "," << Num(c.mBlue) << "," << Num(c.mAlpha);
        }
        out << "\n";
    }
    for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eSkin); d++) {
        auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(d, FbxDeformer::eSkin));
        for (int c = 0; c < skin->GetClusterCount(); c++) {
            FbxCluster* cluster = skin->GetCluster(c);
            out << "  cluster " << (cluster->GetLink() ? cluster->GetLink()->GetName() : "-") << " mode "
                << cluster->GetLinkMode();
            for (int k = 0; k < cluster->GetControlPointIndicesCount(); k++)
                out << " " << cluster->GetControlPointIndices()[k] << ":" << Num(cluster->GetControlPointWeights()[k]);
            FbxAMatrix m;
            cluster->GetTransformMatrix(m);
            out << "\n   transform";
            for (int k = 0; k < 16; k++) out << " " << Num(m.mData[k / 4][k % 4]);
            cluster->GetTransformLinkMatrix(m);
            out << "\n   link transform";
            for (int k = 0; k < 16; k++) out << " " << Num(m.mData[k / 4][k % 4]);
            out << "\n";
        }
    }
    for (int s = 0; s < mesh->GetShapeCount(); s++) {
        FbxShape* shape = mesh->GetShape(s);
        out << "  shape " << shape->GetName();
        for (int k = 0; k < shape->GetControlPointsCount(); k++) {
            const FbxVector4 p = shape->GetControlPointAt(k);
            out << " " << Num(p[0]) << "," << Num(p[1]) << "," << Num(p[2]);
        }
        out << "\n";
    }
}

// The keys of every curve of a property in the layer.
void DumpPropertyCurves(FbxProperty p, FbxAnimLayer* layer, const std::string& label, std::ostringstream& out) {
    FbxAnimCurveNode* cn = layer ? p.GetCurveNode(layer, false) : nullptr;
    for (unsigned c = 0; cn && c < cn->GetChannelsCount(); c++) {
        FbxAnimCurve* curve = cn->GetCurveCount(c) > 0 ? cn->GetCurve(c) : nullptr;
        KFCurve* kf = curve ? curve->GetKFCurve() : nullptr;
        if (!kf || kf->KeyGetCount() == 0) continue;
        out << "  curve " << label << c;
        for (int k = 0; k < kf->KeyGetCount(); k++)
            out << " " << kf->KeyGetTime(k).Get() << ":" << Num(kf->KeyGetValue(k));
        out << "\n";
    }
}

void DumpCurves(FbxNode* node, FbxAnimLayer* layer, std::ostringstream& out) {
    if (!layer) return;
    // The attribute's animated properties and the blend-shape weights. A
    // mesh property named after a target shape is the older files' copy of
    // its weight: the layout keeps the weight only.
    std::set<std::string> shapes;
    if (auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute()))
        for (int s = 0; s < mesh->GetShapeCount(); s++) shapes.insert(mesh->GetShape(s)->GetName());
    if (FbxNodeAttribute* a = node->GetNodeAttribute())
        for (FbxProperty p = a->GetFirstProperty(); p.IsValid(); p = a->GetNextProperty(p))
            if (!shapes.count(p.GetName().Buffer())) DumpPropertyCurves(p, layer, p.GetName().Buffer(), out);
    if (auto* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute()))
        for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
            auto* blend = FbxCast<FbxBlendShape>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
            for (int c = 0; blend && c < blend->GetBlendShapeChannelCount(); c++)
                DumpPropertyCurves(blend->GetBlendShapeChannel(c)->DeformPercent, layer, "weight", out);
        }
    FbxProperty groups[] = {node->LclTranslation, node->LclRotation, node->LclScaling};
    const char* names[] = {"T", "R", "S"};
    for (int g = 0; g < 3; g++) {
        FbxAnimCurveNode* cn = groups[g].GetCurveNode(layer, false);
        for (unsigned c = 0; cn && c < cn->GetChannelsCount(); c++) {
            FbxAnimCurve* curve = cn->GetCurveCount(c) > 0 ? cn->GetCurve(c) : nullptr;
            KFCurve* kf = curve ? curve->GetKFCurve() : nullptr;
            if (!kf || kf->KeyGetCount() == 0) continue;
            out << "  curve " << names[g] << c;
            for (int k = 0; k < kf->KeyGetCount(); k++)
                out << " " << kf->KeyGetTime(k).Get() << ":" << Num(kf->KeyGetValue(k));
            out << "\n";
        }
    }
}

// What the FBX 5 layout carries of a scene, one text block per node, sorted:
// hierarchy, transforms, attributes, meshes with their normals, UVs,
// materials, clusters and shapes, and the current take's transform keys.
std::string DumpScene(FbxScene* scene) {
    std::vector<std::string> blocks;
    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    FbxAnimLayer* layer = stack && stack->GetLayerCount() > 0 ? stack->GetLayer(0) : nullptr;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* n = scene->GetNode(i);
        if (n == scene->GetRootNode()) continue;
        std::ostringstream out;
        out << "node " << n->GetName() << " parent " << (n->GetParent() ? n->GetParent()->GetName() : "-") << "\n";
        out << "  t " << Vec(n->LclTranslation.Get()) << " r " << Vec(n->LclRotation.Get()) << " s "
            << Vec(n->LclScaling.Get()) << " visible " << n->GetVisibility() << "\n";
        // The layout writes a node without attribute as a null of size 100.
        FbxNodeAttribute* a = n->GetNodeAttribute();
        out << "  attribute " << (a ? a->GetClassId().GetName() : "FbxNull") << "\n";
        if (!a) out << "  size 100\n";
        if (auto* c = FbxCast<FbxCamera>(a))
            for (const char* p : {"Position", "UpVector", "InterestPosition", "Roll", "NearPlane", "FarPlane",
                                  "FocalLength", "FieldOfView", "FilmWidth", "FilmHeight", "AspectWidth",
                                  "AspectHeight", "CameraProjectionType", "BackgroundColor"})
                out << "  " << p << " " << Prop(c, p) << "\n";
        if (auto* l = FbxCast<FbxLight>(a))
            for (const char* p : {"LightType", "CastLightOnObject", "Color", "Intensity", "OuterAngle", "Fog"})
                out << "  " << p << " " << Prop(l, p) << "\n";
        if (auto* s = FbxCast<FbxSkeleton>(a))
            out << "  skeleton " << s->GetSkeletonType() << " size " << Num(s->Size.Get()) << "\n";
        if (auto* s = FbxCast<FbxNull>(a)) out << "  size " << Num(s->Size.Get()) << "\n";
        if (auto* mesh = FbxCast<FbxMesh>(a)) DumpMesh(mesh, out);
        for (int m = 0; m < n->GetSrcObjectCount<FbxSurfaceMaterial>(); m++) {
            auto* mat = FbxCast<FbxSurfaceLambert>(n->GetSrcObject<FbxSurfaceMaterial>(m));
            if (!mat) continue;
            out << "  material " << mat->GetName() << " diffuse "
                << Vec(Scaled(mat->Diffuse.Get(), mat->DiffuseFactor.Get())) << " ambient "
                << Vec(Scaled(mat->Ambient.Get(), mat->AmbientFactor.Get())) << " emissive "
                << Vec(Scaled(mat->Emissive.Get(), mat->EmissiveFactor.Get())) << "\n";
            FbxProperty diffuse = mat->FindProperty("DiffuseColor");
            for (int t = 0; t < diffuse.GetSrcObjectCount(); t++)
                if (auto* texture = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(t)))
                    out << "   texture " << texture->GetName() << " file " << texture->GetFileName() << "\n";
        }
        DumpCurves(n, layer, out);
        blocks.push_back(out.str());
    }
    std::sort(blocks.begin(), blocks.end());
    std::string all = std::string("take ") + (stack ? stack->GetName() : "-") + "\n";
    for (const std::string& b : blocks) all += b;
    return all;
}


bool WriteFbx5(FbxManager* manager, FbxScene* scene, const std::string& path, bool binary, std::string* error) {
    FbxStatus status;
    FbxWriterFbx5 writer(*manager, nullptr, 0, status, binary ? 1 : 0);
    writer.SetExportVersionString("FBX53_MB55");
    const bool ok = writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose();
    if (!ok && error) *error = status.GetErrorString();
    return ok;
}

FbxScene* ReadFbx5(FbxManager* manager, const std::string& path, std::string* error, bool strict = true) {
    FbxStatus status;
    FbxReaderFbx5 reader(*manager, nullptr, 0, status);
    reader.SetStrictCheck(strict);
    FbxScene* scene = FbxScene::Create(manager, "read5");
    if (!reader.FileOpen(path.c_str()) || !reader.GetReadOptions(true) || !reader.Read(scene)) {
        if (error) *error = status.GetErrorString();
        scene->Destroy();
        return nullptr;
    }
    return scene;
}

// ---------------------------------------------------------------------------

struct RoundTrip {
    const char* fixture;
    bool binary;
    const char* holds = nullptr;  // a line the dump must hold
    bool six = false;             // through the FBX 6 writer and reader instead
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.fixture << (c.binary ? " binary" : " ASCII") << (c.six ? " FBX 6" : "");
}

class Fbx5RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Fbx5RoundTrip, WrittenAsFbx5ReadsBackTheSameScene) {
    const RoundTrip& c = GetParam();
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, Data(c.fixture), &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path =
        Temp(std::string(c.six ? "fbx6_" : "fbx5_") + c.fixture + (c.binary ? "_binary.fbx" : "_ascii.fbx"));
    if (c.six) {
        // The take channels the FBX 6 layout shares with this one.
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, c.binary ? FbxWriterFbx7::eBINARY : FbxWriterFbx7::eASCII, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(first) && writer.FileClose())
            << status.GetErrorString();
        FbxScene* second = ReadScene(m.m, path, &error);
        ASSERT_NE(second, nullptr) << error;
        const std::string b = DumpScene(second);
        EXPECT_EQ(FirstDifference(DumpScene(first), b), "");
        if (c.holds) {
            EXPECT_NE(b.find(c.holds), std::string::npos) << b;
        }
        return;
    }
    ASSERT_TRUE(WriteFbx5(m.m, first, path, c.binary, &error)) << error;
    const std::string bytes = ReadBytes(path);
    if (c.binary) {
        ASSERT_EQ(bytes.compare(0, 20, "Kaydara FBX Binary  "), 0);
        uint32_t version = 0;
        std::memcpy(&version, bytes.data() + 23, 4);
        EXPECT_EQ(version, 5800u);
    } else {
        ASSERT_EQ(bytes.compare(0, 24, "; FBX 5.8.0 project file"), 0);
    }
    EXPECT_EQ(FbxSniffFileVersion(bytes.data(), bytes.size()), 5800);
    FbxScene* second = ReadFbx5(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    const std::string a = DumpScene(first), b = DumpScene(second);
    EXPECT_EQ(FirstDifference(a, b), "");
    EXPECT_GT(a.size(), 100u);
    if (c.holds) {
        EXPECT_NE(b.find(c.holds), std::string::npos) << b;
    }
}

const RoundTrip kRoundTrips[] = {
    {"assimp_box_binary.fbx", true},
    {"assimp_box_ascii.fbx", false},
    {"blender_cube.fbx", true},
    {"blender_uv_sphere.fbx", false},
    {"blender_uv_sphere.fbx", true},
    {"blender_scene_binary.fbx", true},
    {"blender_camera_anim.fbx", false, "curve FocalLength0 "},
    {"blender_camera_anim.fbx", true, "curve FocusDistance0 "},
    {"blender_skinned.fbx", true},
    {"blender_scene_binary.fbx", false},
    {"blender_skinned.fbx", false},
    {"blender_shape_anim.fbx", true, "curve weight0 "},
    {"handwritten_cube_fbx61.fbx", false},
    {"blender_camera_anim.fbx", true, "curve FocalLength0 ", true},
    {"blender_shape_anim.fbx", false, "curve weight0 ", true},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, Fbx5RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             std::string n = info.param.fixture;
                             return n.substr(0, n.find('.')) + (info.param.binary ? "_binary" : "_ascii") +
                                    (info.param.six ? "_fbx6" : "");
                         });

}  // namespace

namespace {

// Reads FBX 5 text held in memory.
struct Fbx5Text {
    Manager m;
    FbxStatus status;
    FbxScene* scene = nullptr;
    Fbx5Text(const std::string& text, bool strict = true) {
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        reader.SetStrictCheck(strict);
        FbxScene* s = FbxScene::Create(m.m, "text");
        if (reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true) && reader.Read(s)) scene = s;
    }
    FbxNode* Node(const char* name) const { return scene ? scene->FindNodeByName(name) : nullptr; }
    FbxMesh* Mesh(const char* name) const {
        FbxNode* n = Node(name);
        return n ? FbxCast<FbxMesh>(n->GetNodeAttribute()) : nullptr;
    }
    // The name of the texture on the diffuse channel of the material a
    // polygon of the node wears ("" when none).
    std::string PolygonTexture(const char* name, int polygon) const {
        FbxMesh* mesh = Mesh(name);
        FbxLayerElementMaterial* e = mesh ? mesh->GetElementMaterial(0) : nullptr;
        if (!e) return "";
        const int at = e->GetMappingMode() == FbxLayerElement::eAllSame ? 0 : polygon;
        if (at >= e->GetIndexArray().GetCount()) return "";
        FbxSurfaceMaterial* material = Node(name)->GetMaterial(e->GetIndexArray().GetAt(at));
        FbxObject* texture = material ? material->FindProperty("DiffuseColor").GetSrcObject(0) : nullptr;
        return texture ? texture->GetName() : "";
    }
};

const char* kHead = "; FBX 5.0.0 project file\n";

// A model "Quad" with four points and two triangles, and more fields.
std::string Quad(const std::string& fields) {
    return std::string(kHead) + "Model: \"Model::Quad\" {\n  Vertices: 0,0,0,1,0,0,1,1,0,0,1,0\n" +
           "  PolygonVertexIndex: 0,1,-3,0,2,-4\n" + fields + "}\n";
}

}  // namespace

// A file of the old layout written by hand (no tool here writes FBX 5):
// every field of it lands in the scene.
TEST(Fbx5Reader, OldLayoutFileGivesItsWholeScene) {
    Manager m;
    std::string error;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(Data("fbx5/handwritten_fbx50.fbx").c_str())) << status.GetErrorString();
    int major = 0, minor = 0, revision = 0;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major * 1000 + minor * 100 + revision, 5000);
    EXPECT_TRUE(reader.IsBeforeLayout58());
    FbxScene* scene = FbxScene::Create(m.m, "old");
    ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(scene)) << status.GetErrorString();

    FbxNode* base = scene->FindNodeByName("Base");
    FbxNode* tri = scene->FindNodeByName("Tri");
    FbxNode* cam = scene->FindNodeByName("Cam");
    ASSERT_TRUE(base && tri && cam);
    EXPECT_EQ(scene->GetNodeCount(), 4);  // with the root; "Missing" names no model
    EXPECT_EQ(base->GetParent(), scene->GetRootNode());
    EXPECT_EQ(tri->GetParent(), base);
    EXPECT_EQ(cam->GetParent(), scene->GetRootNode());
    EXPECT_EQ(Vec(base->LclTranslation.Get()), "10,0,0");
    EXPECT_EQ(Vec(tri->LclRotation.Get()), "0,0,45");
    // "Hidden" clears "Show"; the visibility channel's default of 1 after it
    // makes the node visible again.
    EXPECT_TRUE(tri->GetVisibility());
    EXPECT_FALSE(tri->Show.Get());
    EXPECT_EQ(tri->mCullingType, FbxNode::eCullingOnCW);
    auto* null = FbxCast<FbxNull>(base->GetNodeAttribute());
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->Size.Get(), 50);

    auto* mesh = FbxCast<FbxMesh>(tri->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
    ASSERT_EQ(mesh->GetPolygonCount(), 2);
    EXPECT_EQ(mesh->GetPolygonGroup(0), 4);
    EXPECT_EQ(mesh->GetPolygonGroup(1), 7);
    ASSERT_NE(mesh->GetElementNormal(0), nullptr);
    EXPECT_EQ(mesh->GetElementNormal(0)->GetMappingMode(), FbxLayerElement::eByControlPoint);
    // "UVType" 1 of the older files: one UV per polygon corner.
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    ASSERT_EQ(uv->GetIndexArray().GetCount(), 6);
    EXPECT_EQ(uv->GetIndexArray().GetAt(5), 3);
    ASSERT_NE(mesh->GetElementVertexColor(0), nullptr);
    EXPECT_EQ(mesh->GetElementVertexColor(0)->GetDirectArray().GetAt(3).mAlpha, 0.5);
    ASSERT_EQ(tri->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
    auto* red = FbxCast<FbxSurfacePhong>(tri->GetSrcObject<FbxSurfaceMaterial>(0));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(Vec(red->Diffuse.Get()), "1,0,0");
    EXPECT_DOUBLE_EQ(red->TransparencyFactor.Get(), 0.25);
    EXPECT_EQ(red->Shininess.Get(), 20);
    FbxLayerElementMaterial* materials = mesh->GetElementMaterial(0);
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(materials->GetIndexArray().GetAt(0), 1);
    // Polygon 0 (material Blue) shows Bricks, polygon 1 (Red) Tiles.
    auto texture_of = [&](int material) {
        FbxProperty p = tri->GetSrcObject<FbxSurfaceMaterial>(material)->FindProperty("DiffuseColor");
        auto* t = FbxCast<FbxFileTexture>(p.GetSrcObject(0));
        return t ? std::string(t->GetName()) + " " + t->GetFileName() + " " + t->GetRelativeFileName() : "-";
    };
    // Neither of its names exists: the file name as the clip gives it, and
    // that file as seen from the FBX file's folder.
    const FbxString folder = FbxPathUtils::GetFolderName(Data("fbx5/handwritten_fbx50.fbx").c_str());
    auto from_folder = [&](const char* file) { return std::string(FbxPathUtils::MakeRelative(folder, file).Buffer()); };
    EXPECT_EQ(texture_of(1), "Bricks /maps/bricks.png " + from_folder("/maps/bricks.png"));
    EXPECT_EQ(texture_of(0), "Tiles /maps/tiles.tga " + from_folder("/maps/tiles.tga"));

    auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    FbxCluster* cluster = skin->GetCluster(0);
    EXPECT_EQ(cluster->GetLink(), base);
    EXPECT_EQ(cluster->GetLinkMode(), FbxCluster::eTotalOne);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], 0.5);
    FbxAMatrix transform;
    cluster->GetTransformMatrix(transform);
    EXPECT_EQ(transform.mData[3][0], 10);  // the link's matrix times the file's relative one
    ASSERT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_EQ(std::string(mesh->GetShape(0)->GetName()), "Lift");
    const FbxVector4 lifted = mesh->GetShape(0)->GetControlPointAt(3);
    EXPECT_EQ(Num(lifted[0]) + "," + Num(lifted[1]) + "," + Num(lifted[2]), "0,1,2");

    auto* camera = FbxCast<FbxCamera>(cam->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(Prop(camera, "Position"), "0,0,100");
    EXPECT_EQ(Prop(camera, "NearPlane"), "5");
    EXPECT_EQ(Prop(camera, "FarPlane"), "900");
    EXPECT_EQ(Prop(camera, "FocalLength"), "35");
    EXPECT_EQ(Prop(camera, "CameraProjectionType"), "1");
    EXPECT_EQ(Prop(camera, "FilmWidth"), "0.9");

    FbxAnimStack* stack = scene->GetCurrentAnimationStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "Spin");
    std::ostringstream curves;
    DumpCurves(tri, stack->GetLayer(0), curves);
    EXPECT_EQ(curves.str(), "  curve R2 0:0 " + std::to_string(FbxTime::kTicksPerSecond) + ":90\n");

    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_STREQ(scene->GetDocumentInfo()->Title.Get().Buffer(), "Old layout");
    ASSERT_EQ(scene->GetPoseCount(), 1);
    EXPECT_EQ(scene->GetPose(0)->GetNode(0), base);
    EXPECT_DOUBLE_EQ(scene->GetGlobalLightSettings().GetAmbientColor().mGreen, 0.3);
}

// A 5.8 file with definitions (the layout FBX 6 kept) reads as its FBX 6
// twin does.
TEST(Fbx5Reader, Layout58FileReadsAsItsFbx6Twin) {
    Manager m;
    std::string error;
    FbxScene* six = ReadScene(m.m, Data("handwritten_cube_fbx61.fbx"), &error);
    ASSERT_NE(six, nullptr) << error;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(Data("fbx5/handwritten_cube_layout58.fbx").c_str())) << status.GetErrorString();
    EXPECT_FALSE(reader.IsBeforeLayout58());
    FbxScene* five = FbxScene::Create(m.m, "58");
    ASSERT_TRUE(reader.GetReadOptions(true) && reader.Read(five)) << status.GetErrorString();
    EXPECT_EQ(FirstDifference(DumpScene(six), DumpScene(five)), "");
    EXPECT_GT(five->GetNodeCount(), 2);
}

// Faults of the old layout: a polygon fault leaves the mesh out of a read,
// strict or relaxed, which goes on and names the field; the layer fields the
// layout repairs silently in either mode; never read out of bounds.
TEST(Fbx5Reader, FaultyFieldsAreRefusedOrRepaired) {
    struct Case {
        const char* what;
        std::string text;
        const char* strict_error;       // null: the mesh is read in strict mode too
        int polygons, normals, colors;  // polygons 0: no mesh in a relaxed read either
    } cases[] = {
        {"polygon index past the points", Quad("").replace(Quad("").find("-4"), 2, "-9"), "PolygonVertexIndex", 0, 0,
         0},
        // Normals of neither count are kept, by polygon vertex, with zero
        // normals for the corners they lack.
        {"normals of no count", Quad("  Normals: 0,0,1,0,0,1\n"), nullptr, 2, 6, 0},
        {"normals per corner", Quad("  Normals: 0,0,1,0,0,1,0,0,1,0,0,1,0,0,1,0,0,1\n"), nullptr, 2, 6, 0},
        {"colours by polygon",
         Quad("  VertexColorInfo: {\n MappingInformationType: \"ByPolygon\"\n Colors: 1,1,1,1,0,0,0,1\n }\n"), nullptr,
         2, 0, 0},
        {"colours per point",
         Quad("  VertexColorInfo: {\n MappingInformationType: \"ByVertice\"\n Colors: "
              "1,1,1,1,0,0,0,1,1,1,1,1,0,0,0,1\n }\n"),
         nullptr, 2, 0, 4},
        {"colour index past the colours",
         Quad("  VertexColorInfo: {\n MappingInformationType: \"ByVertice\"\n Colors: 1,1,1,1\n ColorIndex: 0,0,0,5\n "
              "}\n"),
         nullptr, 2, 0, 0},
        {"material index past the materials",
         Quad("  Material: \"Material::M\" {\n Diffuse: 1,1,1\n }\n  MaterialAssignation: \"ByPolygon\"\n  Materials: "
              "0,3\n"),
         nullptr, 2, 0, 0},
        {"UV index past the UVs",
         Quad("  GeometryUVInfo: {\n MappingInformationType: \"ByPolygon\"\n TextureUV: 0,0,1,1\n "
              "TextureUVVerticeIndex: 0,1,0,1,0,7\n }\n"),
         nullptr, 2, 0, 0},
        {"UV indices fewer than the corners",
         Quad("  GeometryUVInfo: {\n MappingInformationType: \"ByPolygon\"\n TextureUV: 0,0,1,1\n "
              "TextureUVVerticeIndex: 0,1\n }\n"),
         nullptr, 2, 0, 0},
        // A link's lists are read as far as they agree; the mesh stays.
        {"link index past the points", Quad("  Link: \"Model::Quad\" {\n Indexes: 0,99\n Weights: 1,1\n }\n"), nullptr,
         2, 0, 0},
        {"link weights of another count", Quad("  Link: \"Model::Quad\" {\n Indexes: 0,1\n Weights: 1\n }\n"), nullptr,
         2, 0, 0},
        // A shape's faults are cut and said; the geometry reads on.
        {"shape offsets of another count", Quad("  Shape: \"S\" {\n Indexes: 0,1\n Vertices: 1,2,3\n }\n"), nullptr, 2,
         0, 0},
        {"texture ids fewer than the polygons",
         Quad("  Material: \"Material::M\" {\n Diffuse: 1,1,1\n }\n  Texture: \"T\" {\n Media: \"none\"\n }\n"
              "  MaterialAssignation: \"AllSame\"\n  Materials: 0\n  TextureId: 0\n"),
         nullptr, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Fbx5Text strict(c.text, true);
            ASSERT_NE(strict.scene, nullptr) << strict.status.GetErrorString();
            if (c.strict_error) {
                ASSERT_NE(strict.Node("Quad"), nullptr);
                EXPECT_EQ(strict.Node("Quad")->GetNodeAttribute(), nullptr);
                EXPECT_NE(std::string(strict.status.GetErrorString()).find(c.strict_error), std::string::npos)
                    << strict.status.GetErrorString();
            }
        }
        Fbx5Text relaxed(c.text, false);
        ASSERT_NE(relaxed.scene, nullptr) << relaxed.status.GetErrorString();
        if (c.polygons == 0) {
            ASSERT_NE(relaxed.Node("Quad"), nullptr);
            EXPECT_EQ(relaxed.Node("Quad")->GetNodeAttribute(), nullptr);
            continue;
        }
        FbxMesh* mesh = relaxed.Mesh("Quad");
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), c.polygons);
        FbxLayerElementNormal* n = mesh->GetElementNormal(0);
        EXPECT_EQ(n ? n->GetDirectArray().GetCount() : 0, c.normals);
        FbxLayerElementVertexColor* v = mesh->GetElementVertexColor(0);
        EXPECT_EQ(v ? v->GetDirectArray().GetCount() : 0, c.colors);
        // Every corner's normal, UV and material resolve inside their arrays.
        FbxLayerElementUV* uv = mesh->GetElementUV(0);
        int corner = 0;
        for (int p = 0; p < mesh->GetPolygonCount(); p++)
            for (int k = 0; k < mesh->GetPolygonSize(p); k++, corner++) {
                FbxVector4 normal;
                (void)mesh->GetPolygonVertexNormal(p, k, normal);
                FbxVector2 t;
                if (uv) (void)uv->GetValue(mesh->GetPolygonVertex(p, k), corner, p, t);
            }
    }
}

// Layer 0 of an old-layout mesh: normals mapped by their count, vertex
// colours kept only where they fit their mapping (their element stays,
// emptied, otherwise), material indices as the file gives them.
TEST(Fbx5Reader, OldLayoutNormalsColoursAndMaterialsFollowTheirFields) {
    using E = FbxLayerElement;
    const std::string four_colours = " Colors: 1,0,0,1,0,1,0,1,0,0,1,1,1,1,1,0.5\n";
    struct Case {
        const char* what;
        std::string fields;
        std::function<void(FbxMesh&, FbxNode&)> check;
    } cases[] = {
        {"a normal per point", "  Normals: 0,0,1,0,0,1,0,0,1,0,0,1\n",
         [](FbxMesh& mesh, FbxNode&) {
             ASSERT_NE(mesh.GetElementNormal(0), nullptr);
             EXPECT_EQ(mesh.GetElementNormal(0)->GetMappingMode(), E::eByControlPoint);
             EXPECT_EQ(mesh.GetElementNormal(0)->GetDirectArray().GetAt(3), FbxVector4(0, 0, 1, 0));
         }},
        {"a normal per corner", "  Normals: 0,0,1,0,0,1,0,0,1,0,0,1,0,0,1,0,1,0\n",
         [](FbxMesh& mesh, FbxNode&) {
             ASSERT_NE(mesh.GetElementNormal(0), nullptr);
             EXPECT_EQ(mesh.GetElementNormal(0)->GetMappingMode(), E::eByPolygonVertex);
             EXPECT_EQ(mesh.GetElementNormal(0)->GetDirectArray().GetAt(5), FbxVector4(0, 1, 0, 0));
         }},
        {"colours per point, no index",
         "  VertexColorInfo: {\n MappingInformationType: \"ByVertice\"\n" + four_colours + " }\n",
         [](FbxMesh& mesh, FbxNode&) {
             FbxLayerElementVertexColor* c = mesh.GetElementVertexColor(0);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->GetMappingMode(), E::eByControlPoint);
             EXPECT_EQ(c->GetReferenceMode(), E::eDirect);
             EXPECT_EQ(c->GetDirectArray().GetCount(), 4);
             EXPECT_EQ(c->GetDirectArray().GetAt(3).mAlpha, 0.5);
         }},
        {"colours per corner, indexed",
         "  VertexColorInfo: {\n MappingInformationType: \"ByPolygonVertex\"\n" + four_colours +
             " ColorIndex: 0,1,2,0,2,3\n }\n",
         [](FbxMesh& mesh, FbxNode&) {
             FbxLayerElementVertexColor* c = mesh.GetElementVertexColor(0);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->GetMappingMode(), E::eByPolygonVertex);
             EXPECT_EQ(c->GetReferenceMode(), E::eIndexToDirect);
             EXPECT_EQ(c->GetIndexArray().GetCount(), 6);
         }},
        {"colours by polygon", "  VertexColorInfo: {\n MappingInformationType: \"ByPolygon\"\n" + four_colours + " }\n",
         [](FbxMesh& mesh, FbxNode&) {
             FbxLayerElementVertexColor* c = mesh.GetElementVertexColor(0);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->GetDirectArray().GetCount(), 0);
             EXPECT_EQ(c->GetIndexArray().GetCount(), 0);
         }},
        {"materials by polygon, one past the node's",
         "  Material: \"Material::M\" {\n Diffuse: 1,1,1\n }\n  MaterialAssignation: \"ByPolygon\"\n"
         "  Materials: 0,3,0\n",
         [](FbxMesh& mesh, FbxNode&) {
             FbxLayerElementMaterial* e = mesh.GetElementMaterial(0);
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e->GetMappingMode(), E::eByPolygon);
             ASSERT_EQ(e->GetIndexArray().GetCount(), 3);
             EXPECT_EQ(e->GetIndexArray().GetAt(1), 3);
         }},
        {"materials the same for all",
         "  Material: \"Material::M\" {\n Diffuse: 1,1,1\n }\n  MaterialAssignation: \"AllSame\"\n  Materials: 0\n",
         [](FbxMesh& mesh, FbxNode&) {
             FbxLayerElementMaterial* e = mesh.GetElementMaterial(0);
             ASSERT_NE(e, nullptr);
             EXPECT_EQ(e->GetMappingMode(), E::eAllSame);
             EXPECT_EQ(e->GetIndexArray().GetCount(), 1);
         }},
        {"material indices without materials", "  MaterialAssignation: \"ByPolygon\"\n  Materials: 0,0\n",
         [](FbxMesh& mesh, FbxNode&) { EXPECT_EQ(mesh.GetElementMaterial(0), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fbx5Text read(Quad(c.fields));
        ASSERT_NE(read.scene, nullptr) << read.status.GetErrorString();
        ASSERT_NE(read.Mesh("Quad"), nullptr);
        c.check(*read.Mesh("Quad"), *read.Node("Quad"));
    }
}

// Polygon groups of another count than the polygons leave every polygon in
// group 0; children lists that would make a loop are passed over, but a
// model that lists itself as its child makes no scene.
TEST(Fbx5Reader, GroupsAndChildrenThatDoNotFitAreRepaired) {
    Fbx5Text groups(Quad("  PolygonGroup: 3\n"));
    ASSERT_NE(groups.scene, nullptr) << groups.status.GetErrorString();
    EXPECT_EQ(groups.Mesh("Quad")->GetPolygonGroup(0), 0);
    EXPECT_EQ(groups.Mesh("Quad")->GetPolygonGroup(1), 0);

    Fbx5Text loop(std::string(kHead) +
                  "Model: \"A\" {\n Children: \"B\"\n}\nModel: \"B\" {\n Children: \"A\"\n}\n"
                  "Model: \"C\" {\n Children: \"B\"\n}\n");
    ASSERT_NE(loop.scene, nullptr) << loop.status.GetErrorString();
    FbxNode *a = loop.Node("A"), *b = loop.Node("B"), *c = loop.Node("C");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(a->GetParent(), loop.scene->GetRootNode());
    EXPECT_EQ(c->GetParent(), loop.scene->GetRootNode());
    EXPECT_EQ(c->GetChildCount(), 0);

    Fbx5Text itself(std::string(kHead) + "Model: \"A\" {\n Children: \"B\"\n}\nModel: \"B\" {\n Children: \"B\"\n}\n");
    EXPECT_EQ(itself.scene, nullptr);
    EXPECT_STREQ(itself.status.GetErrorString(), "Malformed scene graph");
}

// A model's children are the names of its "Children" field up to the first
// empty one; those after it stay where they are.
TEST(Fbx5Reader, AnEmptyChildNameEndsTheChildren) {
    Fbx5Text text(std::string(kHead) +
                  "Model: \"Model::P\" {\n Children: \"Model::A\", \"\", \"Model::B\"\n}\n"
                  "Model: \"Model::A\" {\n}\nModel: \"Model::B\" {\n}\n");
    ASSERT_NE(text.scene, nullptr) << text.status.GetErrorString();
    FbxNode *p = text.Node("P"), *a = text.Node("A"), *b = text.Node("B");
    ASSERT_TRUE(p && a && b);
    EXPECT_EQ(a->GetParent(), p);
    EXPECT_EQ(b->GetParent(), text.scene->GetRootNode());
    EXPECT_EQ(p->GetChildCount(), 1);
}

// Names the writer made unique ("_ncl1_" and a count) get theirs back, as
// in the newer layouts.
TEST(Fbx5Reader, NamesMadeUniqueGetTheirOwnBack) {
    Fbx5Text text(std::string(kHead) + "Model: \"Model::Quad_ncl1_1\" {\n}\nModel: \"Model::Quad\" {\n}\n");
    ASSERT_NE(text.scene, nullptr) << text.status.GetErrorString();
    EXPECT_EQ(text.Node("Quad_ncl1_1"), nullptr);
    int quads = 0;
    for (int i = 0; i < text.scene->GetSrcObjectCount<FbxNode>(); i++)
        quads += std::string(text.scene->GetSrcObject<FbxNode>(i)->GetName()) == "Quad";
    EXPECT_EQ(quads, 2);
}

// Opening and reading refuse what is no FBX 5 file, and what is no scene,
// with a status.
TEST(Fbx5Reader, RefusesWhatItCannotRead) {
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    EXPECT_FALSE(reader.FileOpen(Data("handwritten_cube_fbx61.fbx").c_str()));
    EXPECT_STREQ(status.GetErrorString(), "FBX file version 6.1.0 is not an FBX 5 file");
    const std::string junk = "not an fbx file at all";
    EXPECT_FALSE(reader.FileOpenMemory(junk.data(), junk.size()));
    EXPECT_TRUE(status.Error());
    EXPECT_FALSE(reader.Read(FbxScene::Create(m.m, "s")));
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    const std::string text = Quad("");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()));
    EXPECT_FALSE(reader.Read(nullptr));
    EXPECT_STREQ(status.GetErrorString(), "Invalid document handle");
    EXPECT_FALSE(reader.Read(FbxDocument::Create(m.m, "doc")));
    EXPECT_STREQ(status.GetErrorString(), "Document not supported");
}

// FBX 5 files, from a path or from memory, strict or relaxed, get the FBX 5
// reader from the registry's probe; the FBX 7 reader made directly refuses
// them by their version.
TEST(Fbx5Reader, Fbx5FilesGetTheirOwnReaderAndTheFbx7ReaderRefusesThem) {
    Manager m;
    std::string error;
    FbxScene* old = ReadScene(m.m, Data("fbx5/handwritten_fbx50.fbx"), &error);
    ASSERT_NE(old, nullptr) << error;
    EXPECT_NE(old->FindNodeByName("Tri"), nullptr);
    const std::string bad = Quad("").replace(Quad("").find("-4"), 2, "-9");
    fbx_file_test::ProbedFbxReader five(m.m, bad.data(), bad.size());
    ASSERT_EQ(five.Generation(), 0);
    for (bool strict : {true, false}) {
        five.SetStrictCheck(strict);
        ASSERT_TRUE(five.FileOpenMemory(bad.data(), bad.size())) << five.Status().GetErrorString();
        int major = 0, minor = 0, revision = 0;
        five->GetVersion(major, minor, revision);
        EXPECT_EQ(major, 5);
        FbxScene* scene = FbxScene::Create(m.m, "read");
        // Strict or relaxed, the read leaves out the mesh whose polygons
        // name a point it lacks.
        EXPECT_TRUE(five->GetReadOptions(true) && five->Read(scene)) << five.Status().GetErrorString();
        ASSERT_NE(scene->FindNodeByName("Quad"), nullptr);
        EXPECT_EQ(scene->FindNodeByName("Quad")->GetNodeAttribute(), nullptr);
        EXPECT_TRUE(five->FileClose());
        EXPECT_FALSE(five->IsFileOpen());
    }
    FbxStatus status;
    FbxReaderFbx7 seven(*m.m, nullptr, 0, status);
    EXPECT_FALSE(seven.FileOpenMemory(bad.data(), bad.size()));
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidFileVersion);
    EXPECT_STREQ(status.GetErrorString(), "FBX file version 5.0.0 is not supported in this product");
    EXPECT_FALSE(seven.IsFileOpen());
    EXPECT_FALSE(seven.FileOpen(Data("fbx5/handwritten_fbx50.fbx").c_str()));
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidFileVersion);
    // FBX 6 files likewise.
    EXPECT_FALSE(seven.FileOpen(Data("handwritten_cube_fbx61.fbx").c_str()));
    EXPECT_STREQ(status.GetErrorString(), "FBX file version 6.1.0 is not supported in this product");
    EXPECT_FALSE(seven.IsFileOpen());
}

// A written binary file cut short at any of a spread of lengths is refused
// or read, never read past its end.
TEST(Fbx5Reader, TruncatedBinaryFilesAreRefused) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_skinned.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxStatus status;
    FbxWriterFbx5 writer(*m.m, nullptr, 0, status);
    ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
    const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
    ASSERT_GT(bytes.size(), 1000u);
    int refused = 0;
    for (size_t cut = 27; cut < bytes.size(); cut += bytes.size() / 37) {
        Manager each;
        FbxStatus s;
        FbxReaderFbx5 reader(*each.m, nullptr, 0, s);
        if (!reader.FileOpenMemory(bytes.data(), cut) || !reader.Read(FbxScene::Create(each.m, "cut"))) {
            EXPECT_TRUE(s.Error());
            refused++;
        }
    }
    EXPECT_GT(refused, 30);
}

// Blender's mesh fixtures as this writer wrote them in the FBX 5 layout (the
// files beside the handwritten ones; neither Blender nor assimp reads FBX 5)
// keep the counts, normals, bounds and skin groups Blender printed of them.
TEST(Fbx5Reader, WrittenFilesKeepBlendersFigures) {
    const std::vector<Expected> cases = ReadExpected();
    ASSERT_EQ(cases.size(), 3u);
    const std::map<std::string, std::string> written = {
        {"blender_cube.fbx", "fbx5/written_blender_cube.fbx"},
        {"blender_uv_sphere.fbx", "fbx5/written_blender_uv_sphere_ascii.fbx"},
        {"blender_skinned.fbx", "fbx5/written_blender_skinned.fbx"}};
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.file);
        Manager m;
        std::string error;
        FbxScene* scene = ReadFbx5(m.m, Data(written.at(e.file).c_str()), &error);
        ASSERT_NE(scene, nullptr) << error;
        CheckBlenderFigures(scene, e);
    }
    // The camera's take keeps its keys: 24 frames of translation.
    Manager m;
    std::string error;
    FbxScene* camera = ReadFbx5(m.m, Data("fbx5/written_blender_camera_anim.fbx"), &error);
    ASSERT_NE(camera, nullptr) << error;
    FbxNode* shot = camera->FindNodeByName("Shot");
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(camera->GetCurrentAnimationStack(), nullptr);
    FbxAnimCurveNode* t =
        FbxProperty(shot->LclTranslation).GetCurveNode(camera->GetCurrentAnimationStack()->GetLayer(0), false);
    ASSERT_NE(t, nullptr);
    ASSERT_GT(t->GetCurveCount(0), 0);
    EXPECT_GE(t->GetCurve(0)->KeyGetCount(), 24);
}

namespace {

// The header's summary of a binary file: model count, take names, and
// whether it holds one.
struct Summary {
    bool found = false;
    int models = -1;
    std::vector<std::string> takes;
    std::string current, document;
    int references = 0;  // "References" sections
};

Summary ReadSummary(const std::vector<uint8_t>& bytes) {
    Summary s;
    FbxIO io;
    if (!io.ProjectOpenMemory(bytes.data(), bytes.size())) return s;
    // In the last extension section, after the main one.
    if (io.ProjectOpenExtensionSection(io.ProjectGetExtensionSectionCount() - 1)) {
        FbxEachBlock(io, "Summary", [&](const std::string&) {
            s.found = true;
            FbxEachBlock(io, "ContentCount", [&](const std::string&) {
                s.models = io.FieldReadI("Model", -1);
                return true;
            });
            FbxEachBlock(io, "Takes", [&](const std::string&) {
                s.current = io.FieldReadC("Current", "");
                return FbxEachBlock(io, "Take", [&](const std::string& name) {
                    s.takes.push_back(name);
                    return true;
                });
            });
            return true;
        });
        io.CloseSection();
    }
    s.references = io.FieldGetInstanceCount("References");
    FbxEachBlock(io, "Document", [&](const std::string&) {
        s.document = io.FieldReadC("Name", "");
        return true;
    });
    return s;
}

}  // namespace

// Binary FBX 5 and FBX 6 files sum their models and takes up in an
// extension section after the main one; ASCII files have no summary. FBX 6 files name their document and list
// the documents it references (none: the section is empty).
TEST(Fbx5Writer, BinaryFilesCarryASummary) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_camera_anim.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    const int models = scene->GetRootNode()->GetChildCount(true);
    ASSERT_GT(models, 0);
    const std::string take = FbxActiveTakeName(*scene);
    ASSERT_FALSE(take.empty());
    for (bool binary : {true, false})
        for (bool six : {false, true}) {
            SCOPED_TRACE(std::string(six ? "FBX 6" : "FBX 5") + (binary ? " binary" : " ASCII"));
            FbxStatus status;
            std::vector<uint8_t> bytes;
            if (six) {
                FbxWriterFbx6 writer(*m.m, nullptr, binary ? FbxWriterFbx7::eBINARY : FbxWriterFbx7::eASCII, 0, status);
                ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
                bytes = writer.TakeMemoryFile();
            } else {
                FbxWriterFbx5 writer(*m.m, nullptr, 0, status, binary ? 1 : 0);
                ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose());
                bytes = writer.TakeMemoryFile();
            }
            const Summary s = ReadSummary(bytes);
            EXPECT_EQ(s.found, binary);
            if (binary) {
                EXPECT_EQ(s.models, models);
                EXPECT_EQ(s.current, take);
                EXPECT_EQ(s.takes, std::vector<std::string>{take});
            }
            EXPECT_EQ(s.document, six ? scene->GetName() : "");
            EXPECT_EQ(s.references, six ? 1 : 0);
        }
}

// The FBX 5 layout knows NURBS only: a NURBS reads back with its grid, a
// NURBS surface as the NURBS made of it, and the scene keeps its surface.
TEST(Fbx5Writer, NurbsGoOutAsNurbs) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "nurbs");
    FbxNurbs* nurbs = MakeGrid<FbxNurbs>(scene, "Patchy", FbxNurbsParameters::eOpen);
    FbxNurbsSurface* surface = MakeGrid<FbxNurbsSurface>(scene, "Sheet", FbxNurbsParameters::ePeriodic);
    FbxGeometryConverter converter(m.m);
    FbxNurbs* expected_sheet = converter.ConvertNurbsSurfaceToNurbs(surface);
    ASSERT_NE(expected_sheet, nullptr);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        const std::string path = Temp(std::string("fbx5_nurbs") + (binary ? "_binary.fbx" : "_ascii.fbx"));
        std::string error;
        ASSERT_TRUE(WriteFbx5(m.m, scene, path, binary, &error)) << error;
        EXPECT_EQ(scene->FindNodeByName("Sheet")->GetNodeAttribute(), surface);
        FbxScene* back = ReadFbx5(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        auto* patchy = FbxCast<FbxGeometry>(back->FindNodeByName("Patchy")->GetNodeAttribute());
        auto* sheet = FbxCast<FbxGeometry>(back->FindNodeByName("Sheet")->GetNodeAttribute());
        ASSERT_TRUE(patchy && sheet);
        EXPECT_EQ(DumpGrid(patchy), DumpGrid(nurbs));
        EXPECT_EQ(DumpGrid(sheet), DumpGrid(expected_sheet));
    }
}

// File textures of the materials go out as the FBX 5 layout keeps them (a
// "Media" entry per file, "Texture" blocks in the model, a texture id per
// polygon) and come back on the diffuse colour of the same materials.
TEST(Fbx5Writer, MaterialTexturesComeBack) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_scene_binary.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    FbxNode* cube = scene->FindNodeByName("Cube");
    ASSERT_NE(cube, nullptr);
    ASSERT_GE(cube->GetSrcObjectCount<FbxSurfaceMaterial>(), 1);
    FbxSurfaceMaterial* material = cube->GetSrcObject<FbxSurfaceMaterial>(0);
    // The relative name is the file's place from the folder of the file
    // written, whatever the texture held before.
    const std::string file = FbxPathUtils::GetFullPath(Temp("walls/bricks.png").c_str()).Buffer();
    FbxFileTexture* bricks = FbxFileTexture::Create(scene, "Bricks");
    bricks->SetFileName(file.c_str());
    bricks->SetRelativeFileName("elsewhere/bricks.png");
    material->FindProperty("DiffuseColor").ConnectSrcObject(bricks);
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        const std::string path = Temp(std::string("fbx5_textured") + (binary ? "_binary.fbx" : "_ascii.fbx"));
        ASSERT_TRUE(WriteFbx5(m.m, scene, path, binary, &error)) << error;
        if (!binary) {
            const std::string text = ReadBytes(path);
            EXPECT_NE(text.find("Video: \"bricks\""), std::string::npos);
            EXPECT_NE(text.find("Texture: \"Bricks\""), std::string::npos);
        }
        FbxScene* back = ReadFbx5(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        const std::string a = DumpScene(scene), b = DumpScene(back);
        EXPECT_EQ(FirstDifference(a, b), "");
        EXPECT_NE(b.find("texture Bricks file " + file), std::string::npos) << b;
        FbxProperty diffuse =
            back->FindNodeByName("Cube")->GetSrcObject<FbxSurfaceMaterial>(0)->FindProperty("DiffuseColor");
        auto* read = FbxCast<FbxFileTexture>(diffuse.GetSrcObject(0));
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetRelativeFileName(), "walls/bricks.png");
    }
}

// The old layout's mesh fields as layer 0 of the mesh: polygon groups that
// fit the polygons get an element, the UV mapping follows
// "MappingInformationType" or, without that field, the older "UVType" and
// "TextureType" pair.
TEST(Fbx5Reader, OldLayoutMeshFieldsFillLayerZero) {
    const std::string six_uvs = "TextureUV: 0,0,1,0,1,1,0,1,0.5,0.5,0.25,0.25\n";
    struct Case {
        const char* what;
        std::string fields;
        int mapping, reference, uvs;  // -1: no UV element
        std::vector<int> uv_indices;
    } cases[] = {
        {"by polygon with indices",
         "GeometryUVInfo: {\n MappingInformationType: \"ByPolygon\"\n TextureUV: 0,0,1,1\n "
         "TextureVertexIndex: 0,1,0,1,0,1\n }\n",
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eIndexToDirect,
         2,
         {0, 1, 0, 1, 0, 1}},
        {"by polygon, UVs in order",
         "GeometryUVInfo: {\n MappingInformationType: \"ByPolygon\"\n " + six_uvs + "}\n",
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eIndexToDirect,
         6,
         {0, 1, 2, 3, 4, 5}},
        // The names later files give the mappings.
        {"by polygon vertex",
         "GeometryUVInfo: {\n MappingInformationType: \"ByPolygonVertex\"\n TextureUV: 0,0,1,0,1,1,0,1\n "
         "TextureUVVerticeIndex: 0,1,2,3,2,1\n }\n",
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eIndexToDirect,
         4,
         {0, 1, 2, 3, 2, 1}},
        {"by vertex",
         "GeometryUVInfo: {\n MappingInformationType: \"ByVertex\"\n TextureUV: 0.5,0.5\n }\n",
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eDirect,
         4,
         {}},
        // Fewer UVs than points: the missing ones are 0.
        {"by point",
         "GeometryUVInfo: {\n MappingInformationType: \"ByVertice\"\n TextureUV: 0.5,0.5\n }\n",
         FbxLayerElement::eByControlPoint,
         FbxLayerElement::eDirect,
         4,
         {}},
        {"an empty mapping text",
         "GeometryUVInfo: {\n MappingInformationType: \"\"\n TextureUV: 0.5,0.5\n }\n",
         FbxLayerElement::eAllSame,
         FbxLayerElement::eDirect,
         4,
         {}},
        {"UV type 1 in the model block",
         "UVType: 1\n" + six_uvs,
         FbxLayerElement::eByPolygonVertex,
         FbxLayerElement::eIndexToDirect,
         6,
         {0, 1, 2, 3, 4, 5}},
        {"UV type 2", "UVType: 2\nTextureUV: 0,0\n", FbxLayerElement::eNone, FbxLayerElement::eDirect, 4, {}},
        {"texture type by face",
         "TextureType: \"ByFace\"\nTextureUV: 0,0\n",
         FbxLayerElement::eNone,
         FbxLayerElement::eDirect,
         4,
         {}},
        {"no UVs", "", -1, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fbx5Text file(Quad(c.fields));
        ASSERT_NE(file.scene, nullptr) << file.status.GetErrorString();
        FbxMesh* mesh = file.Mesh("Quad");
        ASSERT_NE(mesh, nullptr);
        FbxLayerElementUV* uv = mesh->GetLayer(0)->GetUVs(FbxLayerElement::eTextureDiffuse);
        if (c.mapping < 0) {
            EXPECT_EQ(uv, nullptr);
            continue;
        }
        ASSERT_NE(uv, nullptr);
        EXPECT_EQ(uv->GetMappingMode(), c.mapping);
        EXPECT_EQ(uv->GetReferenceMode(), c.reference);
        ASSERT_EQ(uv->GetDirectArray().GetCount(), c.uvs);
        std::vector<int> indices;
        for (int i = 0; i < uv->GetIndexArray().GetCount(); i++) indices.push_back(uv->GetIndexArray().GetAt(i));
        EXPECT_EQ(indices, c.uv_indices);
        if (c.mapping == FbxLayerElement::eByControlPoint) {
            EXPECT_EQ(uv->GetDirectArray().GetAt(0)[0], 0.5);
            EXPECT_EQ(uv->GetDirectArray().GetAt(3)[1], 0.0);
        }
    }

    Fbx5Text groups(Quad("  PolygonGroup: 3,5\n"));
    ASSERT_NE(groups.scene, nullptr) << groups.status.GetErrorString();
    FbxMesh* mesh = groups.Mesh("Quad");
    EXPECT_EQ(mesh->GetPolygonGroup(1), 5);
    FbxLayerElementPolygonGroup* e = mesh->GetLayer(0)->GetPolygonGroups();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(e->GetReferenceMode(), FbxLayerElement::eIndex);
    ASSERT_EQ(e->GetIndexArray().GetCount(), 2);
    EXPECT_EQ(e->GetIndexArray().GetAt(0), 3);
    EXPECT_EQ(e->GetIndexArray().GetAt(1), 5);
    Fbx5Text short_groups(Quad("  PolygonGroup: 3\n"));
    ASSERT_NE(short_groups.scene, nullptr);
    EXPECT_EQ(short_groups.Mesh("Quad")->GetLayer(0)->GetPolygonGroups(), nullptr);
}

// A model's textures are picked by "TextureId" per polygon under
// "TextureMode"; each polygon's texture then
// feeds the diffuse channel of the material it wears (made for a model
// without materials), and no texture element is left. A material
// assignation without a material leaves no material element.
TEST(Fbx5Reader, OldLayoutTexturesAndMaterialsOfLayerZero) {
    const std::string textures =
        "  Texture: \"Texture::A\" {\n Media: \"none\"\n }\n  Texture: \"Texture::B\" {\n Media: \"none\"\n }\n"
        "  Texture: \"Texture::C\" {\n Media: \"none\"\n }\n";
    Fbx5Text picked(Quad(textures + "  TextureMode: \"ByPolygon\"\n  TextureId: 2,0\n"));
    ASSERT_NE(picked.scene, nullptr) << picked.status.GetErrorString();
    EXPECT_EQ(picked.Mesh("Quad")->GetLayer(0)->GetTextures(FbxLayerElement::eTextureDiffuse), nullptr);
    FbxLayerElementMaterial* worn = picked.Mesh("Quad")->GetElementMaterial(0);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->GetMappingMode(), FbxLayerElement::eByPolygon);
    EXPECT_EQ(picked.Node("Quad")->GetMaterialCount(), 2);
    EXPECT_EQ(picked.PolygonTexture("Quad", 0), "C");
    EXPECT_EQ(picked.PolygonTexture("Quad", 1), "A");
    EXPECT_STREQ(picked.Node("Quad")->GetMaterial(0)->GetName(), "QuadMat");
    // With textures the UVs come too, all the same without a mapping text.
    FbxLayerElementUV* uv = picked.Mesh("Quad")->GetLayer(0)->GetUVs(FbxLayerElement::eTextureDiffuse);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);

    // Without ids the last texture's index is appended to the all-same
    // element, whose first index speaks for every polygon.
    Fbx5Text last(Quad(textures));
    ASSERT_NE(last.scene, nullptr) << last.status.GetErrorString();
    EXPECT_EQ(last.Node("Quad")->GetMaterialCount(), 1);
    EXPECT_EQ(last.PolygonTexture("Quad", 0), "A");
    EXPECT_EQ(last.PolygonTexture("Quad", 1), "A");

    Fbx5Text same(Quad("  Material: \"Material::M\" {\n Diffuse: 1,1,1\n }\n  MaterialAssignation: \"AllSame\"\n"));
    ASSERT_NE(same.scene, nullptr) << same.status.GetErrorString();
    FbxLayerElementMaterial* m = same.Mesh("Quad")->GetElementMaterial(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMappingMode(), FbxLayerElement::eAllSame);
    Fbx5Text none(Quad("  MaterialAssignation: \"ByPolygon\"\n  Materials: 0,0\n"));
    ASSERT_NE(none.scene, nullptr) << none.status.GetErrorString();
    EXPECT_EQ(none.Mesh("Quad")->GetElementMaterial(0), nullptr);
}

// The renderer settings' default camera loses its class prefix and the
// old layout's "Model::" spelling; without the global-settings option the
// settings are not read.
TEST(Fbx5Reader, DefaultCameraNamesAreConverted) {
    const std::string text = std::string(kHead) + "Model: \"Model::Quad\" {\n}\n" +
                             "RendererSetting: {\n DefaultCamera: \"Model::Model::Producer Top\"\n "
                             "DefaultViewingMode: 2\n}\n";
    for (bool global : {true, false}) {
        SCOPED_TRACE(global);
        Manager m;
        FbxStatus status;
        FbxIOSettings settings;
        settings.SetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Global_Settings", global);
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        reader.SetIOSettings(&settings);
        FbxScene* scene = FbxScene::Create(m.m, "text");
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.Read(scene)) << status.GetErrorString();
        FbxGlobalCameraSettings& cameras = scene->GetGlobalCameraSettings();
        EXPECT_EQ(std::string(cameras.GetDefaultCamera()), global ? "Producer Top" : "Producer Perspective");
        EXPECT_EQ(cameras.GetDefaultViewingMode(), global ? 2 : 0);
    }
}

// Our FBX 5 writer's binary files sum themselves up in the header: the
// reader takes the counts and flags from there without a scan; text files
// have no summary and are scanned. A protected file's Summary says so, and
// its records read only with the password.
TEST(Fbx5Reader, SummaryAndPasswordOfWrittenFiles) {
    Manager m;
    std::string error;
    FbxScene* scene = ReadScene(m.m, Data("blender_camera_anim.fbx"), &error);
    ASSERT_NE(scene, nullptr) << error;
    const int models = scene->GetRootNode()->GetChildCount(true);
    struct Case {
        const char* label;
        int mode;  // the writer's: 1 binary, 0 text, 2 protected
        bool summary;
    } cases[] = {{"binary", 1, true}, {"text", 0, false}, {"protected", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FbxIOSettings out_settings;
        out_settings.SetStringProp("Export|AdvOptGrp|Fbx|Password", "s3same");
        FbxStatus status;
        FbxWriterFbx5 writer(*m.m, nullptr, 0, status, c.mode);
        writer.SetIOSettings(&out_settings);
        ASSERT_TRUE(writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::vector<uint8_t> bytes = writer.TakeMemoryFile();
        if (c.mode == 2) {
            // The records as the FBX reader hands them over once it has
            // taken the protection off (the header stays as written).
            ASSERT_TRUE(fbx_file_test::TakeProtectionOff(bytes, "s3same"));
        }
        for (const char* password : {"s3same", "", "s3Same"}) {
            SCOPED_TRACE(password);
            FbxIOSettings in_settings;
            in_settings.SetStringProp("Import|AdvOptGrp|FileFormat|Fbx|Password", password);
            in_settings.SetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1);
            FbxStatus read_status;
            FbxReaderFbx5 reader(*m.m, nullptr, 0, read_status);
            reader.SetIOSettings(&in_settings);
            ASSERT_TRUE(reader.FileOpenMemory(bytes.data(), bytes.size())) << read_status.GetErrorString();
            // Without leave to scan, only a Summary answers.
            EXPECT_EQ(reader.GetReadOptions(false), c.summary);
            EXPECT_EQ(in_settings.GetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1),
                      c.summary ? models : -1);
            ASSERT_TRUE(reader.GetReadOptions(true));
            EXPECT_EQ(in_settings.GetIntProp("Import|AdvOptGrp|FileFormat|Fbx|Model_Count", -1), models);
            EXPECT_EQ(in_settings.GetBoolProp("Import|AdvOptGrp|FileFormat|Fbx|Password_Enable", false), c.mode == 2);
            FbxScene* back = FbxScene::Create(m.m, "back");
            const bool opens = c.mode != 2 || std::string(password) == "s3same";
            EXPECT_EQ(reader.Read(back), opens) << read_status.GetErrorString();
            if (!opens) {
                EXPECT_EQ(read_status.GetCode(), FbxStatus::ePasswordError);
                EXPECT_STREQ(read_status.GetErrorString(), "Wrong password");
            } else {
                EXPECT_EQ(back->GetRootNode()->GetChildCount(true), models);
            }
            reader.FileClose();
        }
    }
}

// An old-layout model is visible and shown unless "Hidden" says "True" (in
// any case); a "Visibility" channel's default goes over it.
TEST(Fbx5Reader, HiddenHidesAndClearsShowUnlessAVisibilityChannelSaysOtherwise) {
    const struct {
        const char* what;
        const char* fields;
        double visibility;
        bool show;
    } cases[] = {
        {"not hidden", "", 1.0, true},
        {"hidden", "  Hidden: \"true\"\n", 0.0, false},
        {"hidden yes", "  Hidden: \"Yes\"\n", 1.0, true},
        {"hidden with a visible channel", "  Hidden: \"True\"\n  Channel: \"Visibility\" {\n Default: 1\n }\n", 1.0,
         false},
        {"a channel alone", "  Channel: \"Visibility\" {\n Default: 0\n }\n", 0.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fbx5Text r(Quad(c.fields));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* node = r.Node("Quad");
        ASSERT_NE(node, nullptr);
        EXPECT_DOUBLE_EQ(node->Visibility.Get(), c.visibility);
        EXPECT_EQ(node->Show.Get(), c.show);
    }
}

// Old-layout attributes have no name of their own; skeletons and nulls take
// their older fields by kind: a bare limb node size is in hundredths, a
// limb's colour comes through the limb colour, a root keeps no colour.
TEST(Fbx5Reader, OldLayoutAttributesAndTheirFields) {
    const struct {
        const char* type;
        const char* fields;
        double size;
        double length;  // -1: not looked at
        bool red;
    } cases[] = {
        {"LimbNode", "  Size: 0.5\n", 50, -1, false},
        {"LimbNode", "  Properties: {\n Size: 3\n Color: 1,0,0\n }\n", 3, -1, true},
        {"Limb", "  LimbLength: 2\n  Properties: {\n Size: 3\n Color: 1,0,0\n }\n", 3, 2, true},
        {"Root", "  Properties: {\n Size: 4\n Color: 1,0,0\n }\n", 4, -1, false},
        {"Null", "  Properties: {\n Size: 7\n }\n", 7, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.fields);
        Fbx5Text r(std::string(kHead) + "Model: \"Model::Bone\" {\n  Type: \"" + c.type + "\"\n" + c.fields + "}\n");
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* node = r.Node("Bone");
        ASSERT_NE(node, nullptr);
        FbxNodeAttribute* attribute = node->GetNodeAttribute();
        ASSERT_NE(attribute, nullptr);
        EXPECT_STREQ(attribute->GetName(), "");
        EXPECT_DOUBLE_EQ(attribute->FindProperty("Size").Get<double>(), c.size);
        if (auto* skeleton = FbxCast<FbxSkeleton>(attribute)) {
            if (c.length >= 0) {
                EXPECT_DOUBLE_EQ(skeleton->LimbLength.Get(), c.length);
            }
            EXPECT_EQ(skeleton->GetLimbNodeColor().mGreen == 0.0, c.red);
        }
    }
}

// A read that cannot start (no file open) still clears the scene it was
// given.
TEST(Fbx5Reader, AReadWithoutAFileClearsTheScene) {
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    FbxScene* scene = FbxScene::Create(m.m, "held");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Before"));
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorString(), "File not opened");
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
}

// An old-layout file read through the importer: the light's values of an
// early type version and the defaults of a model's own channels are kept;
// their keys are no animation and no fault.
TEST(Fbx5Reader, OldLayoutFileKeepsItsLightValuesAndChannelDefaults) {
    Manager m;
    FbxStatus status;
    FbxScene* scene = ReadScene(m.m, Data("fbx5/old_layout_light_visibility_media.fbx"), status);
    ASSERT_NE(scene, nullptr) << status.GetErrorString();

    FbxNode* lamp = scene->FindNodeByName("Lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->GetLight(), nullptr);
    EXPECT_DOUBLE_EQ(lamp->GetLight()->Intensity.Get(), 80);
    EXPECT_DOUBLE_EQ(lamp->GetLight()->OuterAngle.Get(), 30);

    // The clips of the "Media" section give their files to what names
    // them; they are no videos of the scene.
    EXPECT_EQ(scene->GetSrcObjectCount<FbxVideo>(), 0);

    FbxNode* blink = scene->FindNodeByName("Blink");
    ASSERT_NE(blink, nullptr);
    EXPECT_DOUBLE_EQ(blink->Visibility.Get(), 1.0);
    EXPECT_DOUBLE_EQ(blink->LclTranslation.Get()[0], 2.0);
    // Only a take animates a model: the keys of a model's own channels are
    // passed over, and nothing is said of them.
    EXPECT_FALSE(status.Error()) << status.GetErrorString();
    EXPECT_EQ(scene->GetSrcObjectCount<FbxAnimCurve>(), 0);
}

// An old-layout link keeps its associate model's name without the prefix;
// an additive link finds the model by it, and a written file names the
// model as the link kept it.
TEST(Fbx5Reader, LinksKeepTheirAssociateModelsName) {
    for (const char* mode : {"Additive", "Total1"}) {
        SCOPED_TRACE(mode);
        const std::string link = std::string("  Link: \"Model::Bone\" {\n Mode: \"") + mode +
                                 "\"\n Indexes: 0,1\n Weights: 1,1\n AssociateModel: \"Model::Bone\" {\n"
                                 " Transform: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n }\n }\n";
        Fbx5Text r(Quad(link) + "Model: \"Model::Bone\" {\n  Type: \"Limb\"\n}\n");
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxMesh* mesh = r.Mesh("Quad");
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
        FbxCluster* cluster = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(0);
        ASSERT_NE(cluster, nullptr);
        EXPECT_STREQ(cluster->GetAssociateModelName(), "Bone");
        const bool additive = std::string(mode) == "Additive";
        EXPECT_EQ(cluster->GetAssociateModel(), additive ? r.Node("Bone") : nullptr);
        if (!additive) continue;
        const std::string path = Temp("associate_model.fbx");
        std::string error;
        ASSERT_TRUE(WriteFbx5(r.m.m, r.scene, path, false, &error)) << error;
        EXPECT_NE(ReadBytes(path).find("AssociateModel: \"Bone\""), std::string::npos);
    }
}

// An old-layout model's user properties are read with its attribute: a
// model of no known type, a camera switcher and a model whose mesh is left
// out have none; a model without a type is a mesh (of no points when it
// lists none, and whatever other fields it holds).
TEST(Fbx5Reader, UserPropertiesComeWithTheModelsAttribute) {
    const std::string power = "  UserProperty: {\n Name: \"Power\"\n Type: \"Number\"\n Value: 2.5\n }\n";
    const struct {
        const char* what;
        std::string text;
        bool mesh, kept;
    } cases[] = {
        {"null", std::string(kHead) + "Model: \"Model::Quad\" {\n  Type: \"Null\"\n" + power + "}\n", false, true},
        {"mesh", Quad(power), true, true},
        {"mesh of no points", std::string(kHead) + "Model: \"Model::Quad\" {\n" + power + "}\n", true, true},
        {"no type, a switcher's index",
         std::string(kHead) + "Model: \"Model::Quad\" {\n  CameraId: 1\n" + power + "}\n", true, true},
        {"unknown type", std::string(kHead) + "Model: \"Model::Quad\" {\n  Type: \"Spline\"\n" + power + "}\n", false,
         false},
        {"camera switcher",
         std::string(kHead) + "Model: \"Model::Quad\" {\n  Type: \"CameraSwitcher\"\n  CameraId: 1\n" + power + "}\n",
         false, false},
        {"mesh left out", Quad(power).replace(Quad(power).find("-4"), 2, "-9"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fbx5Text r(c.text);
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        FbxNode* node = r.Node("Quad");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(r.Mesh("Quad") != nullptr, c.mesh);
        FbxProperty p = node->FindProperty("Power (Number)");
        EXPECT_EQ(p.IsValid(), c.kept);
        if (c.kept) {
            EXPECT_DOUBLE_EQ(p.Get<double>(), 2.5);
        }
    }
}

// An old-layout take gives every channel it holds a curve node in the
// take's layer, keys or not, and the defaults of its channels without keys
// become the property's value (a keyed channel's default is its curve's:
// the model's own value stays); keys become the curves.
TEST(Fbx5Reader, TakeChannelsMakeCurveNodesAndGiveTheirDefaults) {
    const std::string channels =
        "  Channel: \"Transform\" {\n"
        "   Channel: \"T\" {\n Channel: \"X\" {\n Default: 1\n }\n Channel: \"Y\" {\n Default: 2\n }\n"
        " Channel: \"Z\" {\n Default: 3\n }\n }\n"
        "   Channel: \"R\" {\n Channel: \"X\" {\n Default: 0\n }\n Channel: \"Y\" {\n Default: 0\n }\n"
        " Channel: \"Z\" {\n Default: 45\n KeyVer: 4004\n KeyCount: 2\n Key: 0,0,L,46186158000,90,L\n }\n }\n"
        "   Channel: \"S\" {\n Default: 1\n KeyVer: 4004\n KeyCount: 2\n Key: 0,1,L,46186158000,3,L\n }\n"
        "  }\n"
        "  Channel: \"Visibility\" {\n Default: 0.5\n }\n"
        "  Channel: \"Power (Number)\" {\n Default: 4\n }\n";
    const std::string text =
        Quad(
            "  Channel: \"Transform\" {\n Channel: \"R\" {\n Channel: \"Z\" {\n Default: 10\n }\n }\n }\n"
            "  UserProperty: {\n Name: \"Power\"\n Type: \"Number\"\n Value: 2.5\n }\n") +
        "Takes: {\n Current: \"Spin\"\n Take: \"Spin\" {\n  LocalTime: 0,46186158000\n"
        "  ReferenceTime: 0,46186158000\n  Model: \"Model::Quad\" {\n  Version: 1.1\n" +
        channels + "  }\n }\n}\n";
    Fbx5Text r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* quad = r.Node("Quad");
    ASSERT_NE(quad, nullptr);
    FbxAnimStack* stack = r.scene->FindAnimStack("Spin");
    ASSERT_NE(stack, nullptr);
    FbxAnimLayer* layer = stack->GetLayer(0);
    ASSERT_NE(layer, nullptr);
    // A tree of no channels for a property of several gives its keys to
    // the first channel.
    const struct {
        FbxProperty p;
        const char* value;  // null: not looked at
        int keyed_channel;  // -1: no curve
    } cases[] = {
        {quad->LclTranslation, "1,2,3", -1},
        {quad->LclRotation, "0,0,10", 2},
        {quad->LclScaling, nullptr, 0},
        {quad->Visibility, "0.5", -1},
        {quad->FindProperty("Power (Number)"), "4", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.GetName().Buffer());
        ASSERT_TRUE(c.p.IsValid());
        if (c.value) {
            EXPECT_EQ(Prop(quad, c.p.GetName().Buffer()), c.value);
        }
        FbxAnimCurveNode* node = FbxProperty(c.p).GetCurveNode(layer, false);
        ASSERT_NE(node, nullptr);
        for (unsigned i = 0; i < node->GetChannelsCount(); i++) {
            FbxAnimCurve* curve = node->GetCurveCount(i) > 0 ? node->GetCurve(i) : nullptr;
            EXPECT_EQ(curve != nullptr, (int)i == c.keyed_channel) << i;
            if (curve) {
                EXPECT_EQ(curve->KeyGetCount(), 2);
            }
        }
    }
}

// A refused attribute does not stop the models: the records after it are
// read whole, while the file's fault still fails a strict read. A refused
// patch stays its model's, with the model's user properties.
TEST(Fbx5Reader, OldLayoutModelsAfterARefusedAttributeAreStillRead) {
    const std::string text = std::string(kHead) +
                             "Model: \"Model::Sheet\" {\n  Type: \"Patch\"\n  Dimensions: 100000,100000\n"
                             "  UserProperty: {\n Name: \"Power\"\n Type: \"Number\"\n Value: 2.5\n }\n}\n"
                             "Model: \"Model::After\" {\n  Version: 232\n  Culling: \"CullingOnCW\"\n}\n";
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    reader.SetStrictCheck(true);
    FbxScene* scene = FbxScene::Create(m.m, "text");
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true));
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_EQ(status.GetCode(), FbxStatus::eInvalidFile);
    EXPECT_NE(std::string(status.GetErrorString()).find("[Patch] Bad number of elements in array (Dimensions)"),
              std::string::npos)
        << status.GetErrorString();
    FbxNode* after = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++)
        if (std::string(scene->GetSrcObject<FbxNode>(i)->GetName()) == "After") after = scene->GetSrcObject<FbxNode>(i);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->mCullingType, FbxNode::eCullingOnCW);
    FbxNode* sheet = scene->FindNodeByName("Sheet");
    ASSERT_NE(sheet, nullptr);
    FbxPatch* patch = FbxCast<FbxPatch>(sheet->GetNodeAttribute());
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetControlPointsCount(), 0);
    EXPECT_TRUE(sheet->FindProperty("Power (Number)").IsValid());
}

// An old-layout model's limits are read after its attribute and user
// properties: a user property of the name of a node value the limits set
// gives way to them.
TEST(Fbx5Reader, OldLayoutLimitsFollowTheUserProperties) {
    Fbx5Text r(std::string(kHead) +
               "Model: \"Model::Bone\" {\n  Type: \"Null\"\n"
               "  UserProperty: {\n Name: \"PreRotation\"\n Type: \"Vector\"\n Value: 1,2,3\n }\n"
               "  Limits: {\n  RXDefault: 10\n  RYDefault: 20\n  RZDefault: 30\n }\n}\n");
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    FbxNode* bone = r.Node("Bone");
    ASSERT_NE(bone, nullptr);
    const FbxDouble3 pre = bone->PreRotation.Get();
    EXPECT_EQ(pre[0], 10.0);
    EXPECT_EQ(pre[1], 20.0);
    EXPECT_EQ(pre[2], 30.0);
}

// Models of a version before 232 are marked for the inherit-type fix-up;
// a record without a version counts as 100.
TEST(Fbx5Reader, OldLayoutModelsBefore232AreMarkedForTheInheritFixUp) {
    const struct {
        const char* version;
        bool marked;
    } cases[] = {{"  Version: 231\n", true}, {"  Version: 232\n", false}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Fbx5Text r(Quad(c.version));
        ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
        ASSERT_NE(r.Node("Quad"), nullptr);
        EXPECT_EQ(r.Node("Quad")->mCullingType, FbxNode::eCullingOff);
        EXPECT_EQ(r.Node("Quad")->mCorrectInheritType, c.marked);
    }
}

// Only the takes of the list the caller holds are read, and of those the
// ones still selected; a take the caller took off the list, or deselected,
// makes no stack.
TEST(Fbx5Reader, OnlyTakesOfTheListTheCallerKeptAreRead) {
    auto take = [](const char* name) {
        return std::string(" Take: \"") + name +
               "\" {\n  LocalTime: 0,46186158000\n  ReferenceTime: 0,46186158000\n"
               "  Model: \"Model::Quad\" {\n  Version: 1.1\n  Channel: \"Visibility\" {\n Default: 1\n KeyVer: 4004\n"
               " KeyCount: 2\n Key: 0,0,L,46186158000,1,L\n }\n  }\n }\n";
    };
    const std::string text =
        Quad("") + "Takes: {\n Current: \"Spin\"\n" + take("Spin") + take("Still") + take("Slow") + "}\n";
    const struct {
        const char* what;
        const char* removed;     // taken off the list
        const char* deselected;  // left on it, not selected
        std::vector<std::string> stacks;
    } cases[] = {
        {"the whole list", nullptr, nullptr, {"Spin", "Still", "Slow"}},
        {"one taken off", "Still", nullptr, {"Spin", "Slow"}},
        {"one deselected", nullptr, "Slow", {"Spin", "Still"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true));
        FbxArray<FbxTakeInfo*>* list = reader.GetTakeInfo();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 3);
        for (int i = list->GetCount() - 1; i >= 0; i--) {
            FbxTakeInfo* info = list->GetAt(i);
            if (c.deselected && info->mName == c.deselected) info->mSelect = false;
            if (c.removed && info->mName == c.removed) {
                delete info;
                list->RemoveAt(i);
            }
        }
        FbxScene* scene = FbxScene::Create(m.m, "takes");
        ASSERT_TRUE(reader.Read(scene)) << status.GetErrorString();
        std::vector<std::string> stacks;
        for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++)
            stacks.push_back(scene->GetSrcObject<FbxAnimStack>(i)->GetName());
        EXPECT_EQ(stacks, c.stacks);
    }
}

// A take's stack has the description and spans of the take as the caller
// left it in the list, not those its block in the file gives; so has the
// stack of a take that fails, its take file missing in a file older than
// version 2000.
TEST(Fbx5Reader, ATakesStackHasTheSpansTheCallerGaveTheTake) {
    const struct {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"read from its block",
         Quad("") + "Takes: {\n Current: \"Spin\"\n Take: \"Spin\" {\n  Comments: \"from the file\"\n"
                    "  LocalTime: 0,46186158000\n  ReferenceTime: 0,46186158000\n }\n}\n",
         true},
        {"take file missing",
         "FBXHeaderExtension: {\n FBXVersion: 1000\n}\n" + Quad("") +
             "Takes: {\n Current: \"Spin\"\n Take: \"Spin\" {\n  FileName: \"no_such_spin.tak\"\n }\n}\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manager m;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        ASSERT_TRUE(reader.FileOpenMemory(c.text.data(), c.text.size()) && reader.GetReadOptions(true));
        FbxArray<FbxTakeInfo*>* list = reader.GetTakeInfo();
        ASSERT_TRUE(list && list->GetCount() == 1);
        FbxTakeInfo& take = *list->GetAt(0);
        FbxTime t1, t2, t3, t4;
        t1.SetSecondDouble(2.0);
        t2.SetSecondDouble(5.0);
        t3.SetSecondDouble(1.0);
        t4.SetSecondDouble(6.0);
        take.mDescription = "edited";
        take.mLocalTimeSpan = FbxTimeSpan(t1, t2);
        take.mReferenceTimeSpan = FbxTimeSpan(t3, t4);
        FbxScene* scene = FbxScene::Create(m.m, "takes");
        EXPECT_EQ(reader.Read(scene), c.read) << status.GetErrorString();
        FbxAnimStack* spin = scene->FindAnimStack("Spin");
        ASSERT_NE(spin, nullptr);
        EXPECT_STREQ(spin->Description.Get().Buffer(), "edited");
        EXPECT_EQ(spin->GetLocalTimeSpan().GetStart(), t1);
        EXPECT_EQ(spin->GetLocalTimeSpan().GetStop(), t2);
        EXPECT_EQ(spin->ReferenceStart.Get(), t3);
        EXPECT_EQ(spin->ReferenceStop.Get(), t4);
    }
}

// A channel refused on the way (channels nested past what is read) does not
// fail its take: the records after it and the takes after it are read, while
// the file's fault still fails a strict read.
TEST(Fbx5Reader, ARefusedChannelDoesNotStopTheTakes) {
    std::string deep;
    for (int i = 0; i < 300; i++) deep += "Channel: \"C\" {\n";
    for (int i = 0; i < 300; i++) deep += "}\n";
    auto take = [](const char* name, const std::string& channels) {
        return std::string(" Take: \"") + name +
               "\" {\n  LocalTime: 0,46186158000\n  ReferenceTime: 0,46186158000\n"
               "  Model: \"Model::Quad\" {\n  Version: 1.1\n" +
               channels + "  }\n }\n";
    };
    const std::string keyed =
        "  Channel: \"Visibility\" {\n Default: 1\n KeyVer: 4004\n KeyCount: 2\n"
        " Key: 0,0,L,46186158000,1,L\n }\n";
    const std::string text =
        Quad("") + "Takes: {\n Current: \"Deep\"\n" + take("Deep", "  " + deep) + take("Spin", keyed) + "}\n";
    Manager m;
    FbxStatus status;
    FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
    reader.SetStrictCheck(true);
    ASSERT_TRUE(reader.FileOpenMemory(text.data(), text.size()) && reader.GetReadOptions(true));
    FbxScene* scene = FbxScene::Create(m.m, "takes");
    EXPECT_FALSE(reader.Read(scene));
    EXPECT_STREQ(status.GetErrorString(), "Animation channels nest too deeply.");
    FbxAnimStack* spin = scene->FindAnimStack("Spin");
    ASSERT_NE(spin, nullptr);
    FbxNode* quad = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxNode>(); i++)
        if (std::string(scene->GetSrcObject<FbxNode>(i)->GetName()) == "Quad") quad = scene->GetSrcObject<FbxNode>(i);
    ASSERT_NE(quad, nullptr);
    FbxAnimCurveNode* node = quad->Visibility.GetCurveNode(spin->GetSrcObject<FbxAnimLayer>(0));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetCurve(0), nullptr);
    EXPECT_EQ(node->GetCurve(0)->KeyGetCount(), 2);
}

// A scene without models goes out as an old-layout file with no "Model"
// field; it reads back as the empty scene it is, its settings kept.
TEST(Fbx5Reader, AnOldLayoutFileWithoutModelsReadsAsAnEmptyScene) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "empty");
    scene->GetGlobalSettings().AmbientColor.Set(FbxDouble3(0.25, 0.5, 0.75));
    const std::string path = Temp("no_models_fbx5.fbx");
    std::string error;
    ASSERT_TRUE(WriteFbx5(m.m, scene, path, false, &error)) << error;
    EXPECT_EQ(ReadBytes(path).find("Model:"), std::string::npos);
    FbxScene* back = ReadFbx5(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->GetRootNode()->GetChildCount(), 0);
    EXPECT_DOUBLE_EQ(back->GetGlobalSettings().AmbientColor.Get()[1], 0.5);
}

// An old-layout character link keeps its rotation space: pre- and
// post-rotation, axis length, order and limits, an absent maximum repeating
// the minimum; a link without one has none.
TEST(Fbx5Reader, OldLayoutCharacterLinksKeepTheirRotationSpace) {
    const std::string text =
        std::string(kHead) + "Model: \"Model::Hips\" {\n  Type: \"Root\"\n}\nModel: \"Model::Ground\" {\n}\n" +
        "CHARACTER: {\n CONSTRAINT: \"Constraint::Hero\"\n"
        " REFERENCE: {\n  MODEL: \"Model::Ground\"\n }\n"
        " BASE: {\n  LINK: \"\" {\n   MODEL: \"Model::Hips\"\n   ROTATIONSPACE: {\n    PRE: 10,20,30\n"
        "    POST: 1,2,3\n    AXISLEN: 4.5\n    ORDER: 2\n    XMINENABLE: 1\n    ZMAXENABLE: 1\n"
        "    MIN: 1,2,3\n   }\n  }\n }\n}\n";
    Fbx5Text r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_EQ(r.scene->GetCharacterCount(), 1);
    FbxCharacter& hero = *r.scene->GetCharacter(0);
    FbxCharacterLink hips, reference;
    ASSERT_TRUE(hero.GetCharacterLink(FbxCharacter::GetCharacterGroupElementByIndex(0, 0), &hips));
    ASSERT_NE(hips.mNode, nullptr);
    EXPECT_STREQ(hips.mNode->GetName(), "Hips");
    EXPECT_TRUE(hips.mHasRotSpace);
    EXPECT_EQ(hips.mPreRotation, FbxVector4(10, 20, 30, 0));
    EXPECT_EQ(hips.mPostRotation, FbxVector4(1, 2, 3, 0));
    EXPECT_DOUBLE_EQ(hips.mAxisLen, 4.5);
    EXPECT_EQ(hips.mRotOrder, 2);
    bool x = false, y = true, z = true;
    hips.mRLimits.GetMinActive(x, y, z);
    EXPECT_TRUE(x && !y && !z);
    hips.mRLimits.GetMaxActive(x, y, z);
    EXPECT_TRUE(!x && !y && z);
    EXPECT_EQ(hips.mRLimits.GetMin(), FbxVector4(1, 2, 3, 0));
    EXPECT_EQ(hips.mRLimits.GetMax(), FbxVector4(1, 2, 3, 0));
    ASSERT_TRUE(hero.GetCharacterLink(67, &reference));
    EXPECT_FALSE(reference.mHasRotSpace);
}

// Every solver setting of an old-layout filter set takes its limits from
// "MIN" and "MAX", a setting written with neither, or with both at 0, too.
TEST(Fbx5Reader, OldLayoutFilterSetsGiveEverySettingItsLimits) {
    const std::string text = std::string(kHead) +
                             "CHARACTER: {\n CONSTRAINT: \"Constraint::Hero\"\n FILTERSET: {\n"
                             "  PARAM: {\n   NAME: \"ChestReduction\"\n   VALUE: 0.5\n   MIN: 0\n   MAX: 0\n  }\n"
                             "  PARAM: {\n   NAME: \"NeckReduction\"\n   VALUE: 0.25\n  }\n"
                             "  PARAM: {\n   NAME: \"HeadReduction\"\n   VALUE: 3\n   MIN: -10\n   MAX: 20\n  }\n"
                             " }\n}\n";
    Fbx5Text r(text);
    ASSERT_NE(r.scene, nullptr) << r.status.GetErrorString();
    ASSERT_EQ(r.scene->GetCharacterCount(), 1);
    FbxCharacter& hero = *r.scene->GetCharacter(0);
    const struct {
        const char* property;
        double value, min, max;
    } cases[] = {{"ChestReduction", 0.5, 0, 0}, {"NeckReduction", 0.25, 0, 0}, {"HeadReduction", 3, -10, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        FbxProperty p = hero.FindProperty(c.property);
        ASSERT_TRUE(p.IsValid());
        EXPECT_DOUBLE_EQ(p.Get<double>(), c.value);
        EXPECT_TRUE(p.HasMinLimit() && p.HasMaxLimit());
        EXPECT_DOUBLE_EQ(p.GetMinLimit(), c.min);
        EXPECT_DOUBLE_EQ(p.GetMaxLimit(), c.max);
    }
}

// A file opened by a relative path is read from that file once the working
// folder has changed: a file of the 5.8 layout, opened again by the newer
// reader at the read, and one of the old layout.
TEST(Fbx5Reader, AFileOpenedByARelativePathIsReadAfterTheFolderChanged) {
    const std::string folder = Temp("relative_open");
    std::filesystem::create_directories(folder);
    // A ':' in a name is no root on this system: "a:b.fbx" lies in the
    // working folder like any other name.
    const std::pair<const char*, const char*> files[] = {
        {"handwritten_cube_layout58.fbx", "handwritten_cube_layout58.fbx"},
        {"handwritten_fbx50.fbx", "handwritten_fbx50.fbx"},
        {"handwritten_cube_layout58.fbx", "a:b.fbx"},
        {"handwritten_fbx50.fbx", "take:1.fbx"}};
    for (const auto& [source, name] : files) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(Data((std::string("fbx5/") + source).c_str()), folder + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        const std::filesystem::path before = std::filesystem::current_path();
        Manager m;
        FbxStatus status;
        FbxReaderFbx5 reader(*m.m, nullptr, 0, status);
        std::filesystem::current_path(folder);
        const bool opened = reader.FileOpen(name);
        std::filesystem::current_path(std::filesystem::temp_directory_path());
        const bool read_options = opened && reader.GetReadOptions(true);
        FbxScene* scene = FbxScene::Create(m.m, "moved");
        const bool read = read_options && reader.Read(scene);
        std::filesystem::current_path(before);
        ASSERT_TRUE(opened && read_options && read) << status.GetErrorString();
        EXPECT_GT(scene->GetNodeCount(), 2);
    }
}
