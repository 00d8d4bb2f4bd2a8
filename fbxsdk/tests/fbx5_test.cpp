#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxio.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"

using namespace fbxsdk;

namespace {

using fbx_file_test::Data;
using fbx_file_test::FirstDifference;
using fbx_file_test::Manager;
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

void DumpCurves(FbxNode* node, FbxAnimLayer* layer, std::ostringstream& out) {
    if (!layer) return;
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
};

void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.fixture << (c.binary ? " binary" : " ASCII"); }

class Fbx5RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(Fbx5RoundTrip, WrittenAsFbx5ReadsBackTheSameScene) {
    const RoundTrip& c = GetParam();
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, Data(c.fixture), &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path = Temp(std::string("fbx5_") + c.fixture + (c.binary ? "_binary.fbx" : "_ascii.fbx"));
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
}

const RoundTrip kRoundTrips[] = {
    {"assimp_box_binary.fbx", true},       {"assimp_box_ascii.fbx", false},   {"blender_cube.fbx", true},
    {"blender_uv_sphere.fbx", false},      {"blender_uv_sphere.fbx", true},   {"blender_scene_binary.fbx", true},
    {"blender_camera_anim.fbx", false},    {"blender_camera_anim.fbx", true}, {"blender_skinned.fbx", true},
    {"blender_scene_binary.fbx", false},   {"blender_skinned.fbx", false},    {"blender_shape_anim.fbx", true},
    {"handwritten_cube_fbx61.fbx", false},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, Fbx5RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             std::string n = info.param.fixture;
                             return n.substr(0, n.find('.')) + (info.param.binary ? "_binary" : "_ascii");
                         });

}  // namespace
