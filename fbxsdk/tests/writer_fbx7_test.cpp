#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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

void DumpProperties(const FbxObject* o, std::ostringstream& out) {
    for (FbxProperty p = o->GetFirstProperty(); p.IsValid(); p = o->GetNextProperty(p))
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

void DumpCurve(FbxAnimCurve* c, std::ostringstream& out) {
    out << "      keys " << c->KeyGetCount();
    for (int k = 0; k < c->KeyGetCount(); k++)
        out << " " << c->KeyGetTime(k).Get() << ":" << Num(c->KeyGetValue(k)) << ":" << (int)c->KeyGetInterpolation(k)
            << ":" << (int)c->KeyGetTangentMode(k) << ":" << Num(c->KeyGetRightDerivative(k));
    out << "\n";
}

// Everything a read scene holds that a write must carry, one text block per
// object, sorted so that the order of records in the file does not matter.
std::string DumpScene(FbxScene* scene) {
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
        std::ostringstream out;
        out << o->GetClassId().GetName() << " " << o->GetName() << "\n";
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
                            for (int k = 0; k < cn->GetCurveCount(ch); k++) DumpCurve(cn->GetCurve(ch, k), out);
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
                out << "  deformer " << g->GetDeformer(d)->GetName() << "\n";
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
        if (FbxAnimStack* stack = FbxCast<FbxAnimStack>(o))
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

// The first line where two dumps differ, with the object it belongs to.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb, header;
    int line = 0;
    while (true) {
        const bool ga = (bool)std::getline(sa, la), gb = (bool)std::getline(sb, lb);
        line++;
        if (!ga && !gb) return "";
        if (!ga || !gb || la != lb)
            return "line " + std::to_string(line) + " in [" + header + "]:\n  first:  " + (ga ? la : "<end>") +
                   "\n  second: " + (gb ? lb : "<end>");
        if (!la.empty() && la[0] != ' ') header = la;
    }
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
};

class WriterFbx7RoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(WriterFbx7RoundTrip, ReadWriteReadKeepsTheScene) {
    const RoundTrip& c = GetParam();
    Manager m;
    std::string error;
    FbxScene* first = ReadScene(m.m, Data(c.fixture), &error);
    ASSERT_NE(first, nullptr) << error;
    const std::string path =
        Temp(std::string("roundtrip_") + c.fixture + (c.format ? "_ascii_" : "_binary_") + c.version + ".fbx");
    ASSERT_TRUE(WriteScene(m.m, first, path, c.format, c.version, &error)) << error;
    const std::string bytes = ReadBytes(path);
    if (c.format == 0)
        ASSERT_EQ(bytes.compare(0, 20, "Kaydara FBX Binary  "), 0);
    else
        ASSERT_EQ(bytes.compare(0, 6, "; FBX "), 0);
    FbxScene* second = ReadScene(m.m, path, &error);
    ASSERT_NE(second, nullptr) << error;
    FbxStatus status;
    FbxReaderFbx7 reader(*m.m, nullptr, 0, status);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    int major = 0, minor = 0, revision = 0;
    reader.GetVersion(major, minor, revision);
    EXPECT_EQ(major * 1000 + minor * 100 + revision, c.file_version);
    const std::string a = DumpScene(first), b = DumpScene(second);
    EXPECT_EQ(FirstDifference(a, b), "");
    EXPECT_GT(a.size(), 200u);
}

const RoundTrip kRoundTrips[] = {
    {"assimp_box_binary.fbx", 0, "FBX201400", 7400},    {"assimp_box_ascii.fbx", 1, "FBX202000", 7700},
    {"blender_scene_binary.fbx", 0, "FBX202000", 7700}, {"blender_scene_binary.fbx", 1, "FBX201400", 7400},
    {"blender_camera_anim.fbx", 0, "FBX201400", 7400},  {"blender_camera_anim.fbx", 1, "FBX201800", 7500},
    {"blender_cube.fbx", 0, "FBX201300", 7300},         {"blender_uv_sphere.fbx", 0, "FBX201600", 7500},
    {"blender_uv_sphere.fbx", 1, "FBX201400", 7400},    {"blender_skinned.fbx", 0, "FBX201400", 7400},
    {"blender_skinned.fbx", 1, "FBX202000", 7700},      {"blender_shape_anim.fbx", 0, "FBX201900", 7700},
    {"blender_shape_anim.fbx", 1, "FBX201400", 7400},   {"handwritten_cube_fbx61.fbx", 0, "FBX201400", 7400},
    {"handwritten_cube_fbx61.fbx", 1, "", 7700},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, WriterFbx7RoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             std::string n = info.param.fixture;
                             n = n.substr(0, n.find('.')) + (info.param.format ? "_ascii_" : "_binary_") +
                                 std::to_string(info.param.file_version);
                             return n;
                         });

}  // namespace
