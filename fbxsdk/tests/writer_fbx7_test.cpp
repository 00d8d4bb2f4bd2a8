#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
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
using fbx_file_test::DumpGrid;
using fbx_file_test::FirstDifference;
using fbx_file_test::MakeGrid;
using fbx_file_test::Manager;
using fbx_file_test::ReadScene;

// Writes a scene through the writer registry's format (0 binary, 1 ASCII).
bool WriteScene(FbxManager* manager, FbxScene* scene, const std::string& path, int format, const char* version,
                std::string* error = nullptr, FbxIOSettings* settings = nullptr) {
    FbxIOPluginRegistry* registry = manager->GetIOPluginRegistry();
    FbxRegisterFbx7Writer(*registry);
    int first = registry->FindWriterByExtension("fbx");
    if (first < 0) return false;
    std::unique_ptr<FbxWriter> writer(registry->CreateWriter(*manager, nullptr, first + format));
    if (!writer) return false;
    writer->SetExportVersionString(version);
    if (settings) writer->SetIOSettings(settings);
    const bool ok = writer->FileCreate(path.c_str()) && writer->Write(scene) && writer->FileClose();
    if (!ok && error) *error = writer->GetStatus().GetErrorString();
    return ok;
}

std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v == 0 ? 0.0 : v);
    return b;
}

std::string Value(const FbxProperty& p) {
    const FbxValue* v = p.RawValue();
    if (!v) return "-";
    switch (p.GetPropertyDataType().GetType()) {
    case eFbxString:
    case eFbxDateTime: return "\"" + v->s + "\"";
    case eFbxTime:
    case eFbxLongLong:
    case eFbxULongLong: {
        int64_t l = 0;
        p.Get(&l, eFbxLongLong);
        return std::to_string((long long)l);
    }
    case eFbxDouble2: return Num(v->d[0]) + "," + Num(v->d[1]);
    case eFbxDouble3: return Num(v->d[0]) + "," + Num(v->d[1]) + "," + Num(v->d[2]);
    case eFbxDouble4: return Num(v->d[0]) + "," + Num(v->d[1]) + "," + Num(v->d[2]) + "," + Num(v->d[3]);
    case eFbxDouble4x4: {
        std::string s;
        for (int k = 0; k < 16; k++) s += Num(v->d[k]) + (k < 15 ? "," : "");
        return s;
    }
    case eFbxUndefined:
    case eFbxReference: return "-";
    default: {
        double d = 0;
        p.Get(&d, eFbxDouble);
        return Num(d);
    }
    }
}

// The older colour properties a material's file carries for other readers
// stay on a material read from it; the writer derives them again, so they
// are no part of the scene a read gives back.
bool OlderMaterialProperty(const FbxObject* o, const FbxProperty& p) {
    if (!FbxCast<FbxSurfaceMaterial>(const_cast<FbxObject*>(o))) return false;
    const std::string name = p.GetName().Buffer();
    for (const char* older : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
        if (name == older) return true;
    return false;
}

void DumpProperties(const FbxObject* o, std::ostringstream& out) {
    for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p))
        if (!OlderMaterialProperty(o, p))
            out << "  P " << p.GetHierarchicalName().Buffer() << " = " << Value(p) << "\n";
}

template <class T>
void DumpArray(const char* what, FbxLayerElementArrayTemplate<T>& a, std::ostringstream& out, int width) {
    out << "    " << what << "[" << a.GetCount() << "]";
    for (int i = 0; i < a.GetCount(); i++) {
        T item = a.GetAt(i);
        const double* d = (const double*)&item;
        out << " ";
        for (int k = 0; k < width; k++) out << Num(d[k]) << (k + 1 < width ? "," : "");
    }
    out << "\n";
}
void DumpIndices(FbxLayerElementArrayTemplate<int>* a, std::ostringstream& out) {
    if (!a) return;
    out << "    index[" << a->GetCount() << "]";
    for (int i = 0; i < a->GetCount(); i++) out << " " << a->GetAt(i);
    out << "\n";
}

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
        out << ")";
    }
    out << "\n";
    for (int l = 0; l < mesh->GetLayerCount(); l++) {
        FbxLayer* layer = mesh->GetLayer(l);
        for (int type = 1; type < FbxLayerElement::eTypeCount; type++) {
            const bool uv = type >= FbxLayerElement::eTextureDiffuse;
            if (type == FbxLayerElement::eUV) continue;
            FbxLayerElement* e = uv ? layer->GetUVs((FbxLayerElement::EType)type)
                                    : layer->GetLayerElementOfType((FbxLayerElement::EType)type);
            if (!e) continue;
            out << "  layer " << l << " type " << type << " name " << e->GetName() << " mapping " << e->GetMappingMode()
                << " reference " << e->GetReferenceMode() << "\n";
            if (uv) {
                DumpArray("uv", ((FbxLayerElementUV*)e)->GetDirectArray(), out, 2);
            } else if (type <= FbxLayerElement::eTangent) {
                DumpArray("xyz", ((FbxLayerElementTemplate<FbxVector4>*)e)->GetDirectArray(), out, 3);
            } else if (type == FbxLayerElement::eVertexColor) {
                DumpArray("rgba", ((FbxLayerElementVertexColor*)e)->GetDirectArray(), out, 4);
            } else if (type == FbxLayerElement::eSmoothing) {
                auto& a = ((FbxLayerElementSmoothing*)e)->GetDirectArray();
                out << "    smoothing[" << a.GetCount() << "]";
                for (int i = 0; i < a.GetCount(); i++) out << " " << a.GetAt(i);
                out << "\n";
            }
            if (e->GetReferenceMode() != FbxLayerElement::eDirect) DumpIndices(e->IndexArray(), out);
        }
    }
}

void DumpCurve(FbxAnimCurve* c, std::ostringstream& out, bool tangent_modes) {
    out << "      keys " << c->KeyGetCount();
    for (int k = 0; k < c->KeyGetCount(); k++)
        out << " " << c->KeyGetTime(k).Get() << ":" << Num(c->KeyGetValue(k)) << ":" << (int)c->KeyGetInterpolation(k)
            << ":" << (tangent_modes ? (int)c->KeyGetTangentMode(k) : -1) << ":" << Num(c->KeyGetRightDerivative(k));
    out << "\n";
}

// Everything a read scene holds that a write must carry, one text block per
// object, sorted so that the order of records in the file does not matter.
// FBX 6 files keep no animation layers, and their key lists store automatic
// tangents as slopes: `fbx7` false leaves layers and tangent modes out.
std::string DumpScene(FbxScene* scene, bool fbx7 = true) {
    const bool with_layers = fbx7;
    std::vector<std::string> blocks;
    {
        std::ostringstream out;
        out << "GlobalSettings\n";
        DumpProperties(&scene->GetGlobalSettings(), out);
        FbxAnimStack* current = scene->GetCurrentAnimationStack();
        out << "  current stack " << (current ? current->GetName() : "-") << "\n";
        blocks.push_back(out.str());
    }
    for (int i = 0; i < scene->GetSrcObjectCount(); i++) {
        FbxObject* o = scene->GetSrcObject(i);
        if (!o || o->Is<FbxAnimCurve>() || o->Is<FbxAnimCurveNode>() || o->Is<FbxGlobalSettings>() ||
            o->Is<FbxDocumentInfo>() || o->Is<FbxAnimEvaluator>())
            continue;
        if (!with_layers && o->Is<FbxAnimLayer>()) continue;
        std::ostringstream out;
        // FBX 6 keeps a blend shape as its target shapes in the mesh, under
        // the shapes' names: the deformer and its channels come back unnamed
        // and named after their shapes.
        const bool renamed = !fbx7 && (o->Is<FbxBlendShape>() || o->Is<FbxBlendShapeChannel>());
        out << o->GetClassId().GetName() << " " << (renamed ? "" : o->GetName()) << "\n";
        DumpProperties(o, out);
        if (FbxNode* n = FbxCast<FbxNode>(o)) {
            out << "  parent " << (n->GetParent() ? n->GetParent()->GetName() : "-") << "\n";
            for (int a = 0; a < n->GetNodeAttributeCount(); a++)
                out << "  attribute " << n->GetNodeAttributeByIndex(a)->GetClassId().GetName() << " "
                    << n->GetNodeAttributeByIndex(a)->GetName() << "\n";
            for (int m = 0; m < n->GetSrcObjectCount<FbxSurfaceMaterial>(); m++)
                out << "  material " << n->GetSrcObject<FbxSurfaceMaterial>(m)->GetName() << "\n";
            for (FbxProperty p = n->GetFirstProperty(); p.IsValid(); p = n->GetNextProperty(p))
                for (int c = 0; c < p.GetSrcObjectCount(); c++)
                    if (FbxAnimCurveNode* cn = FbxCast<FbxAnimCurveNode>(p.GetSrcObject(c))) {
                        out << "  animated " << p.GetHierarchicalName().Buffer() << "\n";
                        for (unsigned ch = 0; ch < cn->GetChannelsCount(); ch++) {
                            out << "    channel " << cn->GetChannelName((int)ch) << "\n";
                            for (int k = 0; k < cn->GetCurveCount(ch); k++) DumpCurve(cn->GetCurve(ch, k), out, fbx7);
                        }
                    }
        }
        if (FbxMesh* mesh = FbxCast<FbxMesh>(o)) DumpMesh(mesh, out);
        if (FbxShape* shape = FbxCast<FbxShape>(o)) {
            out << "  points";
            for (int k = 0; k < shape->GetControlPointsCount(); k++) {
                const FbxVector4 p = shape->GetControlPointAt(k);
                out << " " << Num(p[0]) << "," << Num(p[1]) << "," << Num(p[2]);
            }
            out << "\n";
        }
        if (FbxGeometry* g = FbxCast<FbxGeometry>(o))
            for (int d = 0; d < g->GetDeformerCount(); d++)
                out << "  deformer "
                    << (!fbx7 && g->GetDeformer(d)->Is<FbxBlendShape>() ? "" : g->GetDeformer(d)->GetName()) << "\n";
        if (FbxCluster* c = FbxCast<FbxCluster>(o)) {
            out << "  link " << (c->GetLink() ? c->GetLink()->GetName() : "-") << " mode " << c->GetLinkMode() << "\n ";
            for (int k = 0; k < c->GetControlPointIndicesCount(); k++)
                out << " " << c->GetControlPointIndices()[k] << ":" << Num(c->GetControlPointWeights()[k]);
            FbxAMatrix m;
            c->GetTransformMatrix(m);
            out << "\n  transform";
            for (int k = 0; k < 16; k++) out << " " << Num(m.mData[k / 4][k % 4]);
            c->GetTransformLinkMatrix(m);
            out << "\n  link transform";
            for (int k = 0; k < 16; k++) out << " " << Num(m.mData[k / 4][k % 4]);
            out << "\n";
        }
        if (FbxSkin* s = FbxCast<FbxSkin>(o)) {
            out << "  accuracy " << Num(s->GetDeformAccuracy()) << " clusters";
            for (int k = 0; k < s->GetClusterCount(); k++) out << " " << s->GetCluster(k)->GetName();
            out << "\n";
        }
        if (FbxBlendShapeChannel* ch = FbxCast<FbxBlendShapeChannel>(o)) {
            out << "  targets";
            if (!fbx7) out << " in " << (ch->GetBlendShapeDeformer() ? "a blend shape" : "-");
            for (int k = 0; k < ch->GetTargetShapeCount(); k++)
                out << " " << ch->GetTargetShape(k)->GetName() << ":" << Num(ch->GetTargetShapeFullWeights()[k]);
            out << "\n";
        }
        if (FbxPose* pose = FbxCast<FbxPose>(o)) {
            out << "  bind " << pose->IsBindPose() << "\n";
            for (int k = 0; k < pose->GetCount(); k++) {
                out << "  " << pose->GetNode(k)->GetName();
                for (int e = 0; e < 16; e++) out << " " << Num(pose->GetMatrix(k).mData[e / 4][e % 4]);
                out << "\n";
            }
        }
        if (FbxAnimStack* stack = FbxCast<FbxAnimStack>(o); stack && with_layers)
            for (int l = 0; l < stack->GetLayerCount(); l++) out << "  layer " << stack->GetLayer(l)->GetName() << "\n";
        if (FbxFileTexture* t = FbxCast<FbxFileTexture>(o))
            out << "  file " << t->GetFileName() << " relative " << t->GetRelativeFileName() << "\n";
        if (FbxSurfaceMaterial* mat = FbxCast<FbxSurfaceMaterial>(o))
            for (FbxProperty p = mat->GetFirstProperty(); p.IsValid(); p = mat->GetNextProperty(p))
                for (int t = 0; t < p.GetSrcObjectCount(); t++)
                    out << "  texture " << p.GetHierarchicalName().Buffer() << " " << p.GetSrcObject(t)->GetName()
                        << "\n";
        blocks.push_back(out.str());
    }
    std::sort(blocks.begin(), blocks.end());
    std::string all;
    for (const std::string& b : blocks) all += b;
    return all;
}


std::string Temp(const std::string& name) { return testing::TempDir() + "/" + name; }

std::string ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------------------

struct RoundTrip {
    const char* fixture;
    int format;  // 0 binary, 1 ASCII
    const char* version;
    int file_version;
    bool six = false;  // through the FBX 6 writer
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.fixture << (c.format ? " as ASCII " : " as binary ") << c.version;
}

class WriterFbx7RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(WriterFbx7RoundTrip, ReadWriteReadKeepsTheScene) {
    const RoundTrip& c = GetParam();
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, Data(c.fixture), &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path = Temp(std::string("roundtrip_") + c.fixture + (c.format ? "_ascii_" : "_binary_") +
                                  c.version + (c.six ? "_six" : "") + ".fbx");
    if (c.six) {
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, c.format ? FbxWriterFbx7::eASCII : FbxWriterFbx7::eBINARY, 0, status);
        writer.SetExportVersionString(c.version);
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(first) && writer.FileClose())
            << status.GetErrorString();
    } else {
        ASSERT_TRUE(WriteScene(m.m, first, path, c.format, c.version, &error)) << error;
    }
    const std::string bytes = ReadBytes(path);
    if (c.format == 0)
        ASSERT_EQ(bytes.compare(0, 20, "Kaydara FBX Binary  "), 0);
    else
        ASSERT_EQ(bytes.compare(0, 6, "; FBX "), 0);
    FbxScene* second = ReadScene(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    FbxStatus status;
    fbx_file_test::ProbedFbxReader reader(m.m, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    int major = 0, minor = 0, revision = 0;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major * 1000 + minor * 100 + revision, c.file_version);
    // An FBX 6 model is written with its node's type name, "Null" for a node
    // without an attribute, and reads back as a null.
    if (c.six)
        for (int i = 0; i < first->GetSrcObjectCount<FbxNode>(); i++) {
            FbxNode* node = first->GetSrcObject<FbxNode>(i);
            if (node != first->GetRootNode() && !node->GetNodeAttribute())
                node->SetNodeAttribute(FbxNull::Create(first, ""));
        }
    // The FBX 6 writer names an unnamed attribute after its node; a null's
    // name is not written, and it reads back unnamed.
    if (c.six)
        for (int i = 0; i < first->GetSrcObjectCount<FbxNodeAttribute>(); i++) {
            FbxNodeAttribute* attribute = first->GetSrcObject<FbxNodeAttribute>(i);
            if (!*attribute->GetName() && attribute->GetNode() && !FbxCast<FbxNull>(attribute))
                attribute->SetName(attribute->GetNode()->GetName());
        }
    const std::string a = DumpScene(first, !c.six), b = DumpScene(second, !c.six);
    EXPECT_EQ(FirstDifference(a, b), "");
    EXPECT_GT(a.size(), 200u);
}

const RoundTrip kRoundTrips[] = {
    {"assimp_box_binary.fbx", 0, "FBX201400", 7400},
    {"assimp_box_ascii.fbx", 1, "FBX202000", 7700},
    {"blender_scene_binary.fbx", 0, "FBX202000", 7700},
    {"blender_scene_binary.fbx", 1, "FBX201400", 7400},
    {"blender_camera_anim.fbx", 0, "FBX201400", 7400},
    {"blender_camera_anim.fbx", 1, "FBX201800", 7500},
    {"blender_cube.fbx", 0, "FBX201300", 7300},
    {"blender_uv_sphere.fbx", 0, "FBX201600", 7500},
    {"blender_uv_sphere.fbx", 1, "FBX201400", 7400},
    {"blender_skinned.fbx", 0, "FBX201400", 7400},
    {"blender_skinned.fbx", 1, "FBX202000", 7700},
    {"blender_shape_anim.fbx", 0, "FBX201900", 7700},
    {"blender_shape_anim.fbx", 1, "FBX201400", 7400},
    {"handwritten_cube_fbx61.fbx", 0, "FBX201400", 7400},
    {"handwritten_cube_fbx61.fbx", 1, "", 7700},
    {"handwritten_cube_fbx61.fbx", 1, "FBX201000", 6100, true},
    {"blender_scene_binary.fbx", 0, "", 6100, true},
    {"blender_uv_sphere.fbx", 1, "FBX200900", 6100, true},
    {"blender_skinned.fbx", 0, "FBX201000", 6100, true},
    {"blender_skinned.fbx", 1, "FBX200611", 6100, true},
    {"assimp_box_binary.fbx", 0, "FBX201000", 6100, true},
    {"blender_camera_anim.fbx", 1, "FBX201000", 6100, true},
    {"blender_camera_anim.fbx", 0, "FBX200900", 6100, true},
    {"blender_shape_anim.fbx", 0, "FBX201000", 6100, true},
    {"blender_shape_anim.fbx", 1, "FBX200611", 6100, true},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterFbx7RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             std::string n = info.param.fixture;
                             n = n.substr(0, n.find('.')) + (info.param.format ? "_ascii_" : "_binary_") +
                                 std::to_string(info.param.file_version) + (info.param.version[0] ? "" : "_default");
                             return n;
                         });

}  // namespace

namespace {

// Key times of every curve below a property's curve nodes.
void CollectKeyTimes(const FbxProperty& p, std::set<int64_t>& times) {
    for (int c = 0; c < p.GetSrcObjectCount(); c++)
        if (FbxAnimCurveNode* cn = FbxCast<FbxAnimCurveNode>(p.GetSrcObject(c)))
            for (unsigned ch = 0; ch < cn->GetChannelsCount(); ch++)
                for (int k = 0; k < cn->GetCurveCount(ch); k++) {
                    FbxAnimCurve* curve = cn->GetCurve(ch, k);
                    for (int i = 0; i < curve->KeyGetCount(); i++) times.insert(curve->KeyGetTime(i).Get());
                }
}

// What the reader makes of a written file, in the terms of the figures
// Blender printed for the same file.
std::vector<std::string> OurFigures(FbxScene* scene, const std::string& name, const std::vector<int>& frames) {
    std::vector<std::string> lines;
    char b[256];
    std::set<int64_t> pose;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* n = scene->GetNode(i);
        if (n == scene->GetRootNode()) continue;
        if (FbxMesh* mesh = FbxCast<FbxMesh>(n->GetNodeAttribute())) {
            int shapes = 0;
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
                auto* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
                for (int c = 0; c < blend->GetBlendShapeChannelCount(); c++)
                    shapes += blend->GetBlendShapeChannel(c)->GetTargetShapeCount();
            }
            std::snprintf(b, sizeof b, "%s mesh %s vertices %d polygons %d corners %d uvsets %d shapes %d",
                          name.c_str(), n->GetName(), mesh->GetControlPointsCount(), mesh->GetPolygonCount(),
                          mesh->GetPolygonVertexCount(), mesh->GetElementUVCount(), shapes);
            lines.push_back(b);
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eSkin); d++) {
                auto* skin = static_cast<FbxSkin*>(mesh->GetDeformer(d, FbxDeformer::eSkin));
                for (int c = 0; c < skin->GetClusterCount(); c++) {
                    FbxCluster* cluster = skin->GetCluster(c);
                    double sum = 0;
                    for (int k = 0; k < cluster->GetControlPointIndicesCount(); k++)
                        sum += cluster->GetControlPointWeights()[k];
                    std::snprintf(b, sizeof b, "%s group %s %s members %d weight %.6f", name.c_str(), n->GetName(),
                                  cluster->GetLink() ? cluster->GetLink()->GetName() : "-",
                                  cluster->GetControlPointIndicesCount(), sum);
                    lines.push_back(b);
                }
            }
            std::set<int64_t> shape_times;
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); d++) {
                auto* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
                for (int c = 0; c < blend->GetBlendShapeChannelCount(); c++)
                    CollectKeyTimes(blend->GetBlendShapeChannel(c)->DeformPercent, shape_times);
            }
            if (!shape_times.empty()) {
                std::snprintf(b, sizeof b, "%s keys %s:shapes shape %d", name.c_str(), n->GetName(),
                              (int)shape_times.size());
                lines.push_back(b);
            }
        }
        const bool bone = FbxCast<FbxSkeleton>(n->GetNodeAttribute()) != nullptr;
        const char* groups[][2] = {
            {"Lcl Translation", "location"}, {"Lcl Rotation", "rotation_euler"}, {"Lcl Scaling", "scale"}};
        for (const auto& g : groups) {
            std::set<int64_t> times;
            CollectKeyTimes(n->FindProperty(g[0]), times);
            if (bone) {
                pose.insert(times.begin(), times.end());
            } else if (!times.empty()) {
                std::snprintf(b, sizeof b, "%s keys %s %s %d", name.c_str(), n->GetName(), g[1], (int)times.size());
                lines.push_back(b);
            }
        }
    }
    if (!pose.empty()) {
        // Blender keys the bones on their armature, the bones' parent.
        for (int i = 0; i < scene->GetNodeCount(); i++) {
            FbxNode* n = scene->GetNode(i);
            if (FbxCast<FbxSkeleton>(n->GetNodeAttribute()) && n->GetParent() &&
                !FbxCast<FbxSkeleton>(n->GetParent()->GetNodeAttribute())) {
                std::snprintf(b, sizeof b, "%s keys %s pose %d", name.c_str(), n->GetParent()->GetName(),
                              (int)pose.size());
                lines.push_back(b);
                break;
            }
        }
    }
    FbxAnimEvaluator* eval = scene->GetAnimationEvaluator();
    // Blender scales a file of centimetre units by its unit factor to metres.
    const double scale = scene->GetGlobalSettings().UnitScaleFactor.Get() / 100.0;
    for (int frame : frames)
        for (int i = 0; i < scene->GetNodeCount(); i++) {
            FbxNode* n = scene->GetNode(i);
            if (n == scene->GetRootNode() || FbxCast<FbxSkeleton>(n->GetNodeAttribute())) continue;
            FbxTime t;
            // Blender's importer starts a file's animation at frame 1.
            t.SetFrame(frame - 1, FbxTime::eFrames24);
            FbxVector4 at = eval->GetNodeGlobalTransform(n, t).GetT();
            for (int k = 0; k < 3; k++) at[k] *= scale;
            std::snprintf(b, sizeof b, "%s position %s %d %.5f %.5f %.5f", name.c_str(), n->GetName(), frame,
                          at[0] == 0 ? 0.0 : at[0], at[1] == 0 ? 0.0 : at[1], at[2] == 0 ? 0.0 : at[2]);
            lines.push_back(b);
        }
    return lines;
}

struct Written {
    const char* fixture;
    const char* version;
};

// Blender's importer read files written here (check_blender_import.py,
// blender_written_figures.txt); writing them again must give files of the
// same meshes, groups, key counts and world positions.
TEST(WriterFbx7, WrittenFilesMatchWhatBlenderReadFromThem) {
    const Written cases[] = {{"blender_skinned.fbx", "FBX201400"},
                             {"blender_camera_anim.fbx", "FBX201400"},
                             {"blender_shape_anim.fbx", "FBX201900"},
                             {"blender_scene_binary.fbx", "FBX202000"},
                             {"blender_uv_sphere.fbx", "FBX201600"}};
    std::ifstream f(Data("blender_written_figures.txt"));
    std::map<std::string, std::vector<std::string>> blender;
    std::map<std::string, std::vector<int>> frames;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream s(line);
        std::string file, what;
        s >> file >> what;
        if (file == "file") continue;
        if (what == "position") {
            std::string object;
            int frame = 0;
            s >> object >> frame;
            if (frames[file].empty() || frames[file].back() < frame) frames[file].push_back(frame);
        }
        blender[file].push_back(line);
    }
    for (const Written& c : cases) {
        SCOPED_TRACE(c.fixture);
        Manager m;
        std::string error;
        FbxScene* scene = ReadScene(m.m, Data(c.fixture), &error);
        ASSERT_NE(scene, nullptr) << error;
        const std::string name = std::string("written_") + c.fixture;
        ASSERT_TRUE(WriteScene(m.m, scene, Temp(name), 0, c.version, &error)) << error;
        FbxScene* back = ReadScene(m.m, Temp(name), &error);
        ASSERT_NE(back, nullptr) << error;
        std::vector<std::string> ours = OurFigures(back, name, frames[name]);
        std::vector<std::string> theirs = blender[name];
        if (theirs.size() < 2) {
            ADD_FAILURE() << "no figures for " << name;
            continue;
        }
        // Blender rounds positions to five places; compare them as numbers.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        ASSERT_EQ(ours.size(), theirs.size());
        for (size_t i = 0; i < ours.size(); i++) {
            if (ours[i].find(" position ") == std::string::npos) {
                EXPECT_EQ(ours[i], theirs[i]);
                continue;
            }
            std::istringstream a(ours[i]), b(theirs[i]);
            std::string fa, fb;
            for (int k = 0; k < 4; k++) {
                a >> fa;
                b >> fb;
                ASSERT_EQ(fa, fb) << ours[i] << " / " << theirs[i];
            }
            for (int k = 0; k < 3; k++) {
                double x = 0, y = 0;
                a >> x;
                b >> y;
                EXPECT_NEAR(x, y, 2e-4) << ours[i] << " / " << theirs[i];
            }
        }
    }
}

}  // namespace

namespace {

// The summary "assimp info" prints of a file, from what the reader makes of
// it: assimp keeps one node per model under its root, triangulates, gives a
// mesh without material its default one and counts each animated model as a
// channel. (Its vertex count, after joining corners by its own tolerances,
// is left out.)
std::string AssimpSummary(FbxScene* scene) {
    int nodes = 0, meshes = 0, cameras = 0, lights = 0, faces = 0, bones = 0, channels = 0;
    std::set<const FbxObject*> materials;
    for (int i = 0; i < scene->GetNodeCount(); i++) {
        FbxNode* n = scene->GetNode(i);
        nodes++;
        FbxNodeAttribute* a = n->GetNodeAttribute();
        if (FbxCast<FbxCamera>(a)) cameras++;
        if (FbxCast<FbxLight>(a)) lights++;
        bool animated = false;
        for (const char* p : {"Lcl Translation", "Lcl Rotation", "Lcl Scaling"}) {
            std::set<int64_t> times;
            CollectKeyTimes(n->FindProperty(p), times);
            animated = animated || !times.empty();
        }
        if (animated) channels++;
        FbxMesh* mesh = FbxCast<FbxMesh>(a);
        if (!mesh) continue;
        meshes++;
        for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eSkin); d++)
            bones += static_cast<FbxSkin*>(mesh->GetDeformer(d, FbxDeformer::eSkin))->GetClusterCount();
        for (int p = 0; p < mesh->GetPolygonCount(); p++) faces += mesh->GetPolygonSize(p) - 2;
        for (int k = 0; k < n->GetSrcObjectCount<FbxSurfaceMaterial>(); k++)
            materials.insert(n->GetSrcObject<FbxSurfaceMaterial>(k));
    }
    int animations = 0;
    for (int i = 0; i < scene->GetSrcObjectCount<FbxAnimStack>(); i++) animations += channels > 0 ? 1 : 0;
    std::ostringstream s;
    s << "Nodes " << nodes << " Meshes " << meshes << " Animations " << animations << " Materials "
      << std::max(meshes > 0 ? 1 : 0, (int)materials.size()) << " Cameras " << cameras << " Lights " << lights
      << " Faces " << faces << " Bones " << bones << " Channels " << channels;
    return s.str();
}

// "assimp info" read the files written here (assimp_written_figures.txt);
// written again they must give the same counts.
TEST(WriterFbx7, WrittenFilesMatchWhatAssimpReadFromThem) {
    std::map<std::string, std::string> assimp;
    std::ifstream f(Data("assimp_written_figures.txt"));
    std::string line;
    while (std::getline(f, line)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) assimp[line.substr(0, space)] = line.substr(space + 1);
    }
    const char* fixtures[] = {"assimp_box_binary.fbx",     "blender_camera_anim.fbx", "blender_scene_binary.fbx",
                              "blender_shape_anim.fbx",    "blender_skinned.fbx",     "blender_uv_sphere.fbx",
                              "handwritten_cube_fbx61.fbx"};
    for (const char* fixture : fixtures)
        for (int format : {0, 1}) {
            SCOPED_TRACE(fixture);
            Manager m;
            std::string error;
            FbxScene* scene = ReadScene(m.m, Data(fixture), &error);
            ASSERT_NE(scene, nullptr) << error;
            const std::string name = std::string(format ? "written_ascii_" : "written_binary_") + fixture;
            ASSERT_TRUE(WriteScene(m.m, scene, Temp(name), format, "FBX201400", &error)) << error;
            FbxScene* back = ReadScene(m.m, Temp(name), &error);
            ASSERT_NE(back, nullptr) << error;
            EXPECT_EQ(AssimpSummary(back), assimp[name]) << name;
        }
}

}  // namespace

namespace {

// What no fixture holds: two materials by polygon (one phong, one lambert)
// with a texture on a diffuse colour, vertex colours by index, a second UV
// set, smoothing by polygon, user properties, a light and an area light.
FbxScene* BuildRichScene(FbxManager* m) {
    FbxScene* scene = FbxScene::Create(m, "rich");
    FbxNode* node = FbxNode::Create(scene, "Tile");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "TileMesh");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(6);
    for (int i = 0; i < 6; i++) mesh->SetControlPointAt(FbxVector4(i % 3, i / 3, 0.25 * i), i);
    const int quads[2][4] = {{0, 1, 4, 3}, {1, 2, 5, 4}};
    for (const auto& q : quads) {
        mesh->BeginPolygon();
        for (int v : q) mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    mesh->CreateLayer();
    FbxLayer* l0 = mesh->GetLayer(0);
    auto* colors = (FbxLayerElementVertexColor*)l0->CreateLayerElementOfType(FbxLayerElement::eVertexColor);
    colors->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    colors->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    colors->GetDirectArray().Add(FbxColor(1, 0, 0, 1));
    colors->GetDirectArray().Add(FbxColor(0, 0.5, 1, 0.25));
    for (int k = 0; k < 8; k++) colors->GetIndexArray().Add(k % 2);
    auto* smoothing = (FbxLayerElementSmoothing*)l0->CreateLayerElementOfType(FbxLayerElement::eSmoothing);
    smoothing->SetMappingMode(FbxLayerElement::eByPolygon);
    smoothing->GetDirectArray().Add(1);
    smoothing->GetDirectArray().Add(0);
    auto* materials = l0->CreateLayerElementOfType(FbxLayerElement::eMaterial);
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->IndexArray()->Add(1);
    materials->IndexArray()->Add(0);
    for (int l = 0; l < 2; l++) {
        auto* uv =
            (FbxLayerElementUV*)mesh->GetLayer(l)->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true);
        uv->SetName(l ? "Detail" : "Base");
        uv->SetMappingMode(FbxLayerElement::eByControlPoint);
        for (int i = 0; i < 6; i++) uv->GetDirectArray().Add(FbxVector2(0.5 * (i % 3), l + 0.125 * i));
    }
    FbxSurfacePhong* shiny = FbxSurfacePhong::Create(scene, "Shiny");
    shiny->ShadingModel.Set(FbxString("phong"));
    shiny->Diffuse.Set(FbxDouble3(0.1, 0.2, 0.3));
    shiny->Shininess.Set(42.0);
    FbxSurfaceLambert* matte = FbxSurfaceLambert::Create(scene, "Matte");
    matte->Diffuse.Set(FbxDouble3(0.9, 0.8, 0.7));
    node->ConnectSrcObject(shiny);
    node->ConnectSrcObject(matte);
    FbxFileTexture* texture = FbxFileTexture::Create(scene, "Bricks");
    texture->SetFileName("/textures/bricks.png");
    texture->SetRelativeFileName("textures/bricks.png");
    // Named after the UV set it is mapped with: the older FBX 6 versions keep
    // the texture in a texture element, and a reader names a texture after
    // the UV set of the layer it finds it in.
    texture->UVSet.Set(FbxString("Base"));
    matte->Diffuse.ConnectSrcObject(texture);
    FbxProperty user = FbxProperty::Create(node, FbxDoubleDT(), "Weathering");
    user.ModifyFlag(FbxPropertyFlags::eUserDefined | FbxPropertyFlags::eAnimatable, true);
    user.Set(0.75);
    FbxProperty label = FbxProperty::Create(node, FbxStringDT(), "Note");
    label.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
    label.Set(FbxString("quoted \"text\", and a comma"));
    node->LclTranslation.Set(FbxDouble3(1, 2, 3));
    node->LclRotation.Set(FbxDouble3(10, 20, 30));
    for (const auto& [name, type] :
         {std::pair<const char*, int>{"Sun", FbxLight::eDirectional}, {"Panel", FbxLight::eSpot}}) {
        FbxNode* n = FbxNode::Create(scene, name);
        FbxLight* light = FbxLight::Create(scene, name);
        light->LightType.Set(type);
        light->Intensity.Set(250.0);
        light->OuterAngle.Set(35.0);
        n->SetNodeAttribute(light);
        node->AddChild(n);
    }
    return scene;
}

TEST(WriterFbx7, ARicherSceneReadsBackInEveryLayout) {
    const fbx_file_test::File_Layout cases[] = {{"binary_7400", 0, "FBX201400", false},
                                                {"ascii_7700", 1, "FBX202000", false},
                                                {"binary_7500", 0, "FBX201800", false},
                                                {"six_binary", 0, "FBX201000", true},
                                                {"six_ascii", 1, "FBX201000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manager m;
        FbxScene* scene = BuildRichScene(m.m);
        // The file gives every media file its video, which reads back; the
        // write itself leaves the scene without them.
        scene->ConnectVideos();
        const std::string path = Temp(std::string("rich_") + c.name + ".fbx");
        std::string error;
        FbxScene* back = fbx_file_test::WriteAndReadBack(m.m, scene, c, path, &error);
        ASSERT_NE(back, nullptr) << error;
        const std::string a = DumpScene(scene, !c.six), b = DumpScene(back, !c.six);
        EXPECT_EQ(FirstDifference(a, b), "");
        // The things the dump names, read back where they were.
        FbxNode* tile = back->FindNodeByName("Tile");
        ASSERT_NE(tile, nullptr);
        ASSERT_EQ(tile->GetSrcObjectCount<FbxSurfaceMaterial>(), 2);
        EXPECT_TRUE(tile->GetSrcObject<FbxSurfaceMaterial>(0)->Is<FbxSurfacePhong>());
        FbxMesh* mesh = FbxCast<FbxMesh>(tile->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetLayerCount(), 2);
        ASSERT_NE(mesh->GetLayer(1)->GetUVs(), nullptr);
        EXPECT_STREQ(mesh->GetLayer(1)->GetUVs()->GetName(), "Detail");
        EXPECT_EQ(tile->FindProperty("Note").Get<FbxString>(), FbxString("quoted \"text\", and a comma"));
    }
}

}  // namespace

// FBX 6 finds objects by name: clashing names are written with suffixes and
// read back without them, each object keeping its own links.
TEST(WriterFbx6, ClashingNamesKeepTheirObjectsApart) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "clash");
    const double heights[3] = {1, 2, 3};
    for (int i = 0; i < 3; i++) {
        const char* name = i < 2 ? "Cube" : "Scene";
        FbxNode* node = FbxNode::Create(scene, name);
        FbxMesh* mesh = FbxMesh::Create(scene, "Cube");
        mesh->InitControlPoints(3);
        for (int k = 0; k < 3; k++) mesh->SetControlPointAt(FbxVector4(k == 1, k == 2, heights[i]), k);
        mesh->BeginPolygon();
        for (int k = 0; k < 3; k++) mesh->AddPolygon(k);
        mesh->EndPolygon();
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
    }
    FbxStatus status;
    FbxWriterFbx6 writer(*m.m, nullptr, FbxWriterFbx7::eASCII, 0, status);
    const std::string path = Temp("clash_six.fbx");
    ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
        << status.GetErrorString();
    const std::string text = ReadBytes(path);
    EXPECT_NE(text.find("Model: \"Model::Cube_ncl1_1\", \"Mesh\""), std::string::npos);
    EXPECT_NE(text.find("Model: \"Model::Scene_ncl1_"), std::string::npos);
    // The scene keeps its names.
    EXPECT_STREQ(scene->GetNode(1)->GetName(), "Cube");
    EXPECT_STREQ(scene->GetNode(2)->GetName(), "Cube");
    std::string error;
    FbxScene* back = ReadScene(m.m, path, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(FirstDifference(DumpScene(scene, false), DumpScene(back, false)), "");
    ASSERT_EQ(back->GetNodeCount(), 4);
    for (int i = 1; i < 4; i++) {
        FbxNode* n = back->GetNode(i);
        EXPECT_EQ(n->GetParent(), back->GetRootNode());
        FbxMesh* mesh = FbxCast<FbxMesh>(n->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr) << n->GetName();
        EXPECT_STREQ(mesh->GetName(), "Cube");
    }
}

// FBX 6 keeps NURBS in their models and NURBS surfaces in records of their
// own: they read back with their grids, knots and weights; a knot vector of
// the wrong length is refused.
TEST(WriterFbx6, NurbsReadBackWithTheirGrids) {
    Manager m;
    FbxScene* scene = FbxScene::Create(m.m, "nurbs");
    FbxNurbs* nurbs = MakeGrid<FbxNurbs>(scene, "Patchy", FbxNurbsParameters::eOpen);
    nurbs->GetUMultiplicityVector()[1] = 2;
    FbxNurbsSurface* surface = MakeGrid<FbxNurbsSurface>(scene, "Sheet", FbxNurbsParameters::ePeriodic);
    surface->SetFlipNormals(true);
    for (int mode : {FbxWriterFbx7::eBINARY, FbxWriterFbx7::eASCII}) {
        SCOPED_TRACE(mode == FbxWriterFbx7::eBINARY ? "binary" : "ASCII");
        FbxStatus status;
        FbxWriterFbx6 writer(*m.m, nullptr, mode, 0, status);
        const std::string path = Temp(std::string("nurbs_six_") + std::to_string(mode) + ".fbx");
        ASSERT_TRUE(writer.FileCreate(path.c_str()) && writer.Write(scene) && writer.FileClose())
            << status.GetErrorString();
        std::string error;
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        for (const char* name : {"Patchy", "Sheet"}) {
            FbxNode* a = scene->FindNodeByName(name);
            FbxNode* b = back->FindNodeByName(name);
            ASSERT_NE(b, nullptr) << name;
            auto* ga = FbxCast<FbxGeometry>(a->GetNodeAttribute());
            auto* gb = FbxCast<FbxGeometry>(b->GetNodeAttribute());
            ASSERT_NE(gb, nullptr) << name;
            EXPECT_EQ(DumpGrid(ga), DumpGrid(gb));
        }
        if (mode != FbxWriterFbx7::eASCII) continue;
        // One knot less: strict and relaxed reading leave that NURBS out and
        // say why.
        std::string text = ReadBytes(path);
        const size_t knots = text.find("KnotVectorU: ", text.find("Model: \"Model::Patchy\""));
        ASSERT_NE(knots, std::string::npos);
        text.replace(knots, std::strlen("KnotVectorU: 0,"), "KnotVectorU: ");
        const std::string cut = Temp("nurbs_six_cut.fbx");
        std::ofstream(cut, std::ios::binary) << text;
        for (bool strict : {true, false}) {
            FbxStatus status;
            FbxScene* read = ReadScene(m.m, cut, status, strict);
            ASSERT_NE(read, nullptr) << status.GetErrorString();
            EXPECT_EQ(fbx_file_test::FirstFault(status), "[Nurbs] Bad number of elements in array (U Knot)");
            EXPECT_EQ(read->FindNodeByName("Patchy")->GetNodeAttribute(), nullptr);
        }
    }
}

namespace {

// The option of the properties an embedding leaves out holds them as its
// string children "#0", "#1", "#2", whatever children it had before.
TEST(WriterFbx7, WriteOptionsListTheSkippedPropertiesAsChildren) {
    Manager m;
    FbxWriterFbx7 writer(*m.m, nullptr, 0, 0);
    FbxIOSettings* settings = writer.GetIOSettings();
    ASSERT_NE(settings, nullptr);
    const char* path = "Export|AdvOptGrp|Fbx|Embedded_Skipped_Properties";
    settings->SetStringList(path, {"a", "b", "c", "d"});
    writer.InitWriteOptions();
    const FbxIOProperty* option = settings->GetProperty(path);
    ASSERT_NE(option, nullptr);
    const char* names[] = {"#0", "#1", "#2"};
    const char* values[] = {"thumbnail", "DescAbsoluteURL", "DescRelativeURL"};
    ASSERT_EQ(option->GetChildCount(), 3);
    for (int i = 0; i < 3; i++) {
        const FbxIOProperty* child = option->GetChildAt(i);
        EXPECT_STREQ(child->GetName(), names[i]);
        EXPECT_STREQ(child->GetLabel(), "");
        EXPECT_EQ(child->GetPropertyDataType().GetType(), eFbxString);
        EXPECT_EQ(child->Get<FbxString>(FbxString("")), FbxString(values[i]));
    }
    EXPECT_EQ(settings->GetStringList(path), std::vector<std::string>(values, values + 3));
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Fbx|Compress_Arrays", false));
}

}  // namespace

// The file carries the scene's own time mode and rate: a scene at the
// default time mode (as the Collada, 3DS and OBJ readers leave it) reads
// back at the default mode, playing at the default rate.
TEST(WriterFbx7, WrittenFilesCarryTheScenesFrameRate) {
    const struct {
        const char* what;
        FbxTime::EMode mode;
        double custom;
        int written_mode;
        double written_rate, plays;
    } cases[] = {{"default mode", FbxTime::eDefaultMode, -1, FbxTime::eDefaultMode, -1, 30},
                 {"24 fps", FbxTime::eFrames24, -1, FbxTime::eFrames24, -1, 24},
                 {"custom 12.5 fps", FbxTime::eCustom, 12.5, FbxTime::eCustom, 12.5, 12.5}};
    for (const auto& c : cases)
        for (int format : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + (format ? ", ascii" : ", binary"));
            Manager m;
            FbxScene* scene = FbxScene::Create(m.m, "timed");
            scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Holder"));
            scene->GetGlobalSettings().TimeMode.Set((int)c.mode);
            scene->GetGlobalSettings().CustomFrameRate.Set(c.custom);
            const std::string path = testing::TempDir() + "/frame_rate.fbx";
            std::string error;
            ASSERT_TRUE(WriteScene(m.m, scene, path, format, "FBX202000", &error)) << error;
            // The scene written keeps its own values.
            EXPECT_EQ(scene->GetGlobalSettings().TimeMode.Get(), (int)c.mode);
            EXPECT_EQ(scene->GetGlobalSettings().CustomFrameRate.Get(), c.custom);
            FbxScene* back = ReadScene(m.m, path, &error);
            ASSERT_NE(back, nullptr) << error;
            EXPECT_EQ(back->GetGlobalSettings().TimeMode.Get(), c.written_mode);
            EXPECT_EQ(back->GetGlobalSettings().CustomFrameRate.Get(), c.written_rate);
            const FbxTime::EMode plays = back->GetGlobalSettings().GetTimeMode();
            EXPECT_EQ(plays == FbxTime::eCustom ? back->GetGlobalSettings().GetCustomFrameRate()
                                                : FbxTime::GetFrameRate(plays),
                      c.plays);
        }
}

// A property fed by the scene itself is an "EP" record, which names only the
// property; read back, the property is fed by the scene read.
TEST(WriterFbx7, APropertyFedByTheSceneIsAnEPRecord) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        Manager m;
        FbxScene* scene = FbxScene::Create(m.m, "fed");
        FbxNode* holder = FbxNode::Create(scene, "Holder");
        scene->GetRootNode()->AddChild(holder);
        FbxProperty link = FbxProperty::Create(holder, FbxReferenceDT(), "Owner");
        link.ModifyFlag(FbxPropertyFlags::eUserDefined, true);
        ASSERT_TRUE(link.ConnectSrcObject(scene));
        const std::string path = Temp(format ? "fed_ascii.fbx" : "fed_binary.fbx");
        std::string error;
        ASSERT_TRUE(WriteScene(m.m, scene, path, format, "FBX202000", &error)) << error;
        if (format) {
            std::ifstream in(path);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t at = text.find("C: \"EP\",");
            ASSERT_NE(at, std::string::npos) << text.substr(text.find("Connections:"));
            // The node's id, as its record has it.
            const size_t model = text.rfind("Model: ", text.find("\"Model::Holder\", \"Null\""));
            ASSERT_NE(model, std::string::npos);
            const std::string id = text.substr(model + 7, text.find(',', model) - model - 7);
            EXPECT_EQ(text.substr(at, text.find('\n', at) - at), "C: \"EP\", " + id + ", \"Owner\"");
            EXPECT_NE(text.find(";, Model::Holder\n"), std::string::npos);
        }
        FbxScene* back = ReadScene(m.m, path, &error);
        ASSERT_NE(back, nullptr) << error;
        FbxNode* read = back->FindNodeByName("Holder");
        ASSERT_NE(read, nullptr);
        const FbxProperty owner = read->FindProperty("Owner");
        ASSERT_TRUE(owner.IsValid());
        ASSERT_EQ(owner.GetSrcObjectCount(), 1);
        EXPECT_EQ(owner.GetSrcObject(0), back);
    }
}
