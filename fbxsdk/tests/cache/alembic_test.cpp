// Alembic archives written by the project's own Ogawa writer, read through
// the adapter, FbxCache and the reader plug-in: channels, samples, the
// imported scene and its vertex-cache deformers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/alembic/fbxalembicadapter.h"
#include "fbxsdk/fileio/alembic/fbxreaderalembic.h"
#include "fbxsdk/scene/cache/fbxcache.h"
#include "fbxsdk/tests/cache/cache_test_helpers.h"
#include "fbxsdk/tests/fbx_file_test_helpers.h"
#include "kam/abc/ogawa_writer.h"
#include "kts/kts.h"

using namespace fbxsdk;
using cache_test::TempDir;
using fbx_file_test::Manager;

namespace {

using Plain_Old_Data_Type = alembic::Plain_Old_Data_Type;
using Property_Type = alembic::Property_Type;
using Writer_Object = alembic::Writer_Object;
using Writer_Property = alembic::Writer_Property;
using Meta = std::vector<alembic::Writer_Metadata_Entry>;
using Bytes = std::vector<uint8_t>;

template <typename T> Bytes ToBytes(const std::vector<T>& v) {
    Bytes b(v.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The points of a unit quad in the XZ plane, lifted by 0.5 a sample.
std::vector<float> QuadPoints(int sample) {
    const float y = 0.5f * float(sample);
    return {0, y, 0, 1, y, 0, 1, y, 1, 0, y, 1};
}

struct Archive {
    bool animated_points = true;
    int samples = 10;
    double translate_x = 3.0;
    bool moving_transform = false;  // x = translate_x + sample
    bool normals_and_uvs = false;   // face-varying normals, indexed UVs
    bool material = false;          // "/Mat": a file node feeding a blinn's colour, assigned to the mesh
    bool lone_corner_first = false;  // a face of one corner before the quad, in the face lists only
};

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end() + 1); }

// Face-varying normals of the quad's four corners in file order, told
// apart by their x; UV values indexed 3, 2, 1, 0.
const std::vector<float> kCornerNormals = {0.1f, 1, 0, 0.2f, 1, 0, 0.3f, 1, 0, 0.4f, 1, 0};
const std::vector<float> kUVs = {0, 0, 1, 0, 1, 1, 0, 1};
const std::vector<uint32_t> kUVIndices = {3, 2, 1, 0};

// Writes top -> "MeshXform" (translation) -> "Mesh" (a quad) through the
// project's writer into a file; the writer puts sample k at (k + 1) / 24 s.
class AlembicFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kts::init(pool, 1));
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool;
        ASSERT_TRUE(kio::init(&files, options));
    }
    void TearDown() override {
        kio::fini(&files);
        kts::fini(pool);
    }

    // One property of the archive; a compound when it has no data type.
    Writer_Property* Add(Writer_Object* obj, Writer_Property* parent, const std::string& name, Property_Type type,
                         Plain_Old_Data_Type pod, uint8_t extent, const std::vector<Bytes>& samples,
                         uint32_t time_sampling, const Meta& meta = {}) {
        const std::vector<std::span<const uint8_t>> spans(samples.begin(), samples.end());
        const alembic::Writer_Property_Desc desc{name, type, {pod, extent}, meta, time_sampling, 0, spans};
        return parent ? alembic::writer_prop_add_prop(parent, desc) : alembic::writer_obj_add_prop(obj, desc);
    }

    // An archive's writer on a memory stream; Finish writes it to the file.
    kio::Stream* Begin(alembic::Writer& w, const std::string& name, int samples) {
        kio::Stream* s = kio::open_path(&files, "mem://" + name,
                                        kio::File_Flag::READ | kio::File_Flag::WRITE | kio::File_Flag::CREATE)
                             .stream;
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(alembic::writer_init(&w, s, 24.0, uint64_t(samples)));
        return s;
    }

    std::string Finish(alembic::Writer& w, Writer_Object* top, kio::Stream* s, const TempDir& dir,
                       const std::string& name) {
        bool ok = true;
        const uint64_t group = alembic::write_object_headers(&w, top, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16));
        const uint8_t frozen = 0xFF;
        alembic::writer_write(&w, &frozen, 1, 5);
        alembic::writer_destroy(&w);
        kio::stream_close(s);
        kio::Bytes_Result b = kio::read_entire_file(&files, "mem://" + name);
        EXPECT_TRUE(b.ok);
        const std::string path = dir / name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data.data(), 1, b.data.size(), f);
        std::fclose(f);
        return path;
    }

    // A transform with a translation of x, moving by 1 a sample when `samples`
    // is above 1.
    Writer_Object* AddXform(Writer_Object* parent, const char* name, int samples, double x) {
        Writer_Object* xf = alembic::writer_obj_add_child(parent, name, Meta{{"schema", "AbcGeom_Xform_v3"}});
        Writer_Property* xc = Add(xf, nullptr, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {},
                                  0, Meta{{"schema", "AbcGeom_Xform_v3"}});
        std::vector<Bytes> ops, vals;
        for (int k = 0; k < samples; k++) {
            ops.push_back(Bytes{0x10});
            vals.push_back(ToBytes(std::vector<double>{x + k, 0, 0}));
        }
        Add(nullptr, xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, ops, samples > 1 ? 1 : 0);
        Add(nullptr, xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3, vals, samples > 1 ? 1 : 0);
        return xf;
    }

    // A poly mesh of one face whose points are `points(k)` at sample k, and
    // whose face indices turn over every other sample over `face_samples`.
    Writer_Object* AddMesh(Writer_Object* parent, const char* name, int samples,
                           const std::function<std::vector<float>(int)>& points, int face_samples = 1) {
        Writer_Object* mesh = alembic::writer_obj_add_child(
            parent, name, Meta{{"schema", "AbcGeom_PolyMesh_v1"}, {"schemaBaseType", "AbcGeom_GeomBase_v1"}});
        Writer_Property* geom = Add(mesh, nullptr, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0,
                                    {}, 0, Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
        const int n = int(points(0).size() / 3);
        std::vector<int32_t> forward(static_cast<size_t>(n)), backward(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) forward[size_t(i)] = i, backward[size_t(i)] = n - 1 - i;
        Add(nullptr, geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1,
            {ToBytes(std::vector<int32_t>{n})}, 0);
        std::vector<Bytes> faces, p;
        for (int k = 0; k < face_samples; k++) faces.push_back(ToBytes(k % 2 ? backward : forward));
        Add(nullptr, geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, faces,
            face_samples > 1 ? 1 : 0);
        for (int k = 0; k < samples; k++) p.push_back(ToBytes(points(k)));
        Add(nullptr, geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, p, samples > 1 ? 1 : 0,
            Meta{{"geoScope", "vtx"}, {"interpretation", "point"}});
        return mesh;
    }

    std::string Write(const TempDir& dir, const std::string& name, const Archive& a) {
        alembic::Writer w;
        kio::Stream* s = Begin(w, name, a.samples);
        Writer_Object* top = alembic::writer_add_obj(&w, "", {});
        Writer_Object* xf = alembic::writer_obj_add_child(top, "MeshXform", Meta{{"schema", "AbcGeom_Xform_v3"}});
        Writer_Property* xc = Add(xf, nullptr, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {},
                                  0, Meta{{"schema", "AbcGeom_Xform_v3"}});
        std::vector<Bytes> ops, vals;
        for (int k = 0; k < (a.moving_transform ? a.samples : 1); k++) {
            ops.push_back(Bytes{0x10});
            vals.push_back(ToBytes(std::vector<double>{a.translate_x + k, 0, 0}));
        }
        const uint32_t xform_sampling = a.moving_transform ? 1 : 0;
        Add(nullptr, xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, ops, xform_sampling);
        Add(nullptr, xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3, vals, xform_sampling);
        Writer_Object* mesh = alembic::writer_obj_add_child(
            xf, "Mesh", Meta{{"schema", "AbcGeom_PolyMesh_v1"}, {"schemaBaseType", "AbcGeom_GeomBase_v1"}});
        Writer_Property* geom = Add(mesh, nullptr, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0,
                                    {}, 0, Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
        const std::vector<int32_t> counts = a.lone_corner_first ? std::vector<int32_t>{1, 4} : std::vector<int32_t>{4};
        const std::vector<int32_t> corners =
            a.lone_corner_first ? std::vector<int32_t>{0, 0, 1, 2, 3} : std::vector<int32_t>{0, 1, 2, 3};
        Add(nullptr, geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {ToBytes(counts)}, 0);
        Add(nullptr, geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {ToBytes(corners)}, 0);
        std::vector<Bytes> points;
        for (int k = 0; k < (a.animated_points ? a.samples : 1); k++) points.push_back(ToBytes(QuadPoints(k)));
        Add(nullptr, geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, points,
            a.animated_points ? 1 : 0, Meta{{"geoScope", "vtx"}, {"interpretation", "point"}});
        if (a.normals_and_uvs) {
            Add(nullptr, geom, "N", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, {ToBytes(kCornerNormals)}, 0,
                Meta{{"geoScope", "fvr"}, {"interpretation", "normal"}});
            Writer_Property* uv = Add(nullptr, geom, "uv", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {},
                                      0, Meta{{"geoScope", "fvr"}, {"podName", "float32_t"}});
            Add(nullptr, uv, ".vals", Property_Type::Array, Plain_Old_Data_Type::Float32, 2, {ToBytes(kUVs)}, 0,
                Meta{{"geoScope", "fvr"}});
            Add(nullptr, uv, ".indices", Property_Type::Array, Plain_Old_Data_Type::Uint32, 1, {ToBytes(kUVIndices)},
                0);
        }
        if (a.material) {
            Add(mesh, nullptr, ".material.assign", Property_Type::Scalar, Plain_Old_Data_Type::String, 1,
                {Text("/Mat")}, 0);
            Writer_Object* mat = alembic::writer_obj_add_child(top, "Mat", Meta{{"schema", "AbcMaterial_Material_v1"}});
            Writer_Property* m = Add(mat, nullptr, ".material", Property_Type::Compound, Plain_Old_Data_Type::Boolean,
                                     0, {}, 0, Meta{{"schema", "AbcMaterial_Material_v1"}});
            Writer_Property* nodes =
                Add(nullptr, m, ".nodes", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, 0);
            auto node = [&](const char* name, const char* type) {
                Writer_Property* n =
                    Add(nullptr, nodes, name, Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, 0);
                Add(nullptr, n, ".type", Property_Type::Scalar, Plain_Old_Data_Type::String, 1, {Text(type)}, 0);
                return std::pair(
                    n, Add(nullptr, n, ".params", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, 0));
            };
            auto [file, file_params] = node("file1", "file");
            (void)file;
            Add(nullptr, file_params, "fileTextureName", Property_Type::Scalar, Plain_Old_Data_Type::String, 1,
                {Text("maps/wood.png")}, 0);
            auto [shader, params] = node("shader", "blinn");
            Add(nullptr, params, "color", Property_Type::Scalar, Plain_Old_Data_Type::Float32, 3,
                {ToBytes(std::vector<float>{0.2f, 0.4f, 0.6f})}, 0);
            Add(nullptr, params, "eccentricity", Property_Type::Scalar, Plain_Old_Data_Type::Float32, 1,
                {ToBytes(std::vector<float>{0.3f})}, 0);
            Add(nullptr, params, "cosinePower", Property_Type::Array, Plain_Old_Data_Type::Float32, 1,
                {ToBytes(std::vector<float>{99})}, 0);  // an array: not a parameter
            std::string conns = std::string("color") + '\0' + "file1.outColor";
            Add(nullptr, shader, ".connections", Property_Type::Array, Plain_Old_Data_Type::String, 1, {Text(conns)},
                0);
        }
        return Finish(w, top, s, dir, name);
    }

    static FbxTime Seconds(double s) {
        FbxTime t;
        t.SetSecondDouble(s);
        return t;
    }

    kts::Context pool;
    kio::Context files;
};

TEST_F(AlembicFiles, AdapterListsTheAnimatedPointsAsAChannelAndReadsEverySample) {
    TempDir dir;
    const std::string path = Write(dir, "anim.abc", {});
    FbxAlembicAdapter a;
    EXPECT_FALSE(a.Open("", 1));
    EXPECT_FALSE(a.Open(nullptr, 1));
    ASSERT_TRUE(a.Open(path.c_str(), 1));
    EXPECT_TRUE(a.Open(path.c_str(), 1));  // the same name: no reopening
    EXPECT_EQ(a.GetCoreKind(), 1);
    ASSERT_EQ(a.GetObjectCount(), 2);
    EXPECT_EQ(a.GetObjectName(0), "/MeshXform");
    EXPECT_EQ(a.GetObjectName(1), "/MeshXform/Mesh");
    // Only the animated property is a channel.
    ASSERT_EQ(a.GetChannels(1).size(), 1u);
    int h = -1;
    ASSERT_TRUE(a.GetChannelIndex("/MeshXform/Mesh[P]", h));
    EXPECT_EQ(a.GetChannelDimension(h), 3);
    EXPECT_EQ(a.GetChannelElementSize(h), 12);
    EXPECT_TRUE(a.IsChannelFloat(h));
    EXPECT_EQ(a.GetChannelPointCount(h), 4);
    int again = -1;
    ASSERT_TRUE(a.GetChannelIndex("/MeshXform/Mesh[P]", again));
    EXPECT_EQ(again, h);
    for (int k = 0; k < 10; k++) {
        std::vector<float> out(12);
        ASSERT_TRUE(a.Read(h, out.data(), 4, Seconds((k + 1) / 24.0))) << k;
        EXPECT_EQ(out, QuadPoints(k)) << k;
    }
    std::vector<float> out(12);
    EXPECT_FALSE(a.Read(h, out.data(), 3, FbxTime(0)));  // the sample holds 4 points
    int missing = -1;
    ASSERT_TRUE(a.GetChannelIndex("/MeshXform/Mesh[Q]", missing));
    EXPECT_NE(missing, h);
    EXPECT_EQ(a.GetChannelDimension(missing), 0);
    EXPECT_FALSE(a.Read(missing, out.data(), 4, FbxTime(0)));
    EXPECT_FALSE(a.GetChannelIndex("/Nothing[P]", missing));

    FbxStatus st;
    FbxAlembicAdapter bad(&st);
    const std::string not_abc = dir / "x.abc";
    FILE* f = std::fopen(not_abc.c_str(), "wb");
    std::fputs("not an archive", f);
    std::fclose(f);
    EXPECT_FALSE(bad.Open(not_abc.c_str(), 1));
    EXPECT_STREQ(st.GetErrorString(), "Invalid or unsupported Alembic archive (Unknown)");
}

TEST_F(AlembicFiles, CacheReadsTheChannelAtEveryFrame) {
    TempDir dir;
    Manager mgr;
    const std::string path = Write(dir, "anim.abc", {});
    FbxCache* c = FbxCache::Create(mgr.m, "c");
    c->SetCacheFileName(path.c_str(), path.c_str());
    c->SetCacheFileFormat(FbxCache::eAlembicCache);
    FbxStatus st;
    ASSERT_TRUE(c->OpenFileForRead(&st)) << st.GetErrorString();
    const int channel = c->GetChannelIndex("/MeshXform/Mesh[P]", &st);
    ASSERT_GE(channel, 0);
    unsigned length = 0;
    ASSERT_TRUE(c->Read(nullptr, length, FbxTime(0), unsigned(channel)));
    EXPECT_EQ(length, 12u);
    for (int k = 0; k < 10; k++) {
        float* p = nullptr;
        ASSERT_TRUE(c->Read(&p, length, Seconds((k + 1) / 24.0), unsigned(channel)));
        EXPECT_EQ(std::vector<float>(p, p + 12), QuadPoints(k));
    }
}

TEST_F(AlembicFiles, ImportedSceneHoldsTheMeshesAndPlaysTheirCache) {
    TempDir dir;
    Manager mgr;
    const std::string path = Write(dir, "anim.abc", {});
    FbxIOPluginRegistry* registry = mgr.m->GetIOPluginRegistry();
    FbxRegisterAlembicReader(*registry);
    const int id = registry->FindReaderByExtension("abc");
    ASSERT_GE(id, 0);
    EXPECT_STREQ(registry->GetReaderFormatDescription(id), "Alembic ABC (*.abc)");
    std::unique_ptr<FbxReader> reader(registry->CreateReader(*mgr.m, nullptr, id));
    ASSERT_NE(reader, nullptr);
    int major = 0, minor = 9, revision = 9;
    reader->GetVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 100);
    EXPECT_FALSE(reader->FileOpen(""));
    EXPECT_FALSE(reader->IsFileOpen());
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    EXPECT_FALSE(reader->Read(nullptr));
    EXPECT_STREQ(reader->GetStatus().GetErrorString(), "Invalid document handle");
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(reader->Read(scene));
    ASSERT_TRUE(reader->FileClose());
    EXPECT_FALSE(reader->FileOpen(path.c_str()));

    FbxNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    FbxNode* xform = root->GetChild(0);
    EXPECT_STREQ(xform->GetName(), "MeshXform");
    EXPECT_DOUBLE_EQ(xform->LclTranslation.Get()[0], 3.0);
    ASSERT_EQ(xform->GetChildCount(), 1);
    FbxNode* node = xform->GetChild(0);
    EXPECT_STREQ(node->GetName(), "Mesh");
    EXPECT_DOUBLE_EQ(node->LclTranslation.Get()[0], 0.0);
    FbxMesh* mesh = FbxCast<FbxMesh>(node->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 4);
    const std::vector<float> first = QuadPoints(0);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(mesh->GetControlPointAt(i)[k], first[size_t(3 * i + k)]);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    // Alembic winds faces the other way round.
    const std::vector<int> corners = {mesh->GetPolygonVertex(0, 0), mesh->GetPolygonVertex(0, 1),
                                      mesh->GetPolygonVertex(0, 2), mesh->GetPolygonVertex(0, 3)};
    EXPECT_EQ(corners, (std::vector<int>{3, 2, 1, 0}));

    ASSERT_EQ(mesh->GetDeformerCount(FbxDeformer::eVertexCache), 1);
    auto* d = static_cast<FbxVertexCacheDeformer*>(mesh->GetDeformer(0, FbxDeformer::eVertexCache));
    EXPECT_STREQ(d->Channel.Get().Buffer(), "/MeshXform/Mesh[P]");
    EXPECT_EQ(d->Type.Get(), 0);
    FbxCache* cache = d->GetCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_STREQ(cache->GetName(), "anim.abcCache");
    EXPECT_EQ(cache->GetCacheFileFormat(), int(FbxCache::eAlembicCache));
    FbxStatus st;
    ASSERT_TRUE(cache->OpenFileForRead(&st)) << st.GetErrorString();
    const int channel = cache->GetChannelIndex(d->Channel.Get(), &st);
    ASSERT_GE(channel, 0);
    for (int k = 0; k < 10; k++) {
        float* p = nullptr;
        unsigned n = 0;
        ASSERT_TRUE(cache->Read(&p, n, Seconds((k + 1) / 24.0), unsigned(channel)));
        EXPECT_EQ(std::vector<float>(p, p + 12), QuadPoints(k));
    }

    FbxAnimStack* stack = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount(); i++)
        if (auto* s = FbxCast<FbxAnimStack>(scene->GetSrcObject(i))) stack = s;
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "anim.abc");
    ASSERT_EQ(stack->GetLayerCount(), 1);
    EXPECT_STREQ(stack->GetLayer(0)->GetName(), "BaseLayer");
    // The transform never moves: its curves are reduced away.
    EXPECT_EQ(xform->LclTranslation.GetCurveNode(stack->GetLayer(0), false), nullptr);
}

TEST_F(AlembicFiles, FaceVaryingNormalsAndUVsFollowTheirCornersAndMovingTransformsAreKeyed) {
    TempDir dir;
    Manager mgr;
    Archive a;
    a.animated_points = false;
    a.moving_transform = true;
    a.normals_and_uvs = true;
    const std::string path = Write(dir, "moving.abc", a);
    FbxAlembicAdapter adapter;
    ASSERT_TRUE(adapter.Open(path.c_str(), 1));
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(adapter.ImportScene(scene));
    FbxNode* xform = scene->GetRootNode()->GetChild(0);
    FbxMesh* mesh = FbxCast<FbxMesh>(xform->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    // Polygon vertex k of the reversed face is Alembic corner 3 - k.
    FbxLayerElementNormal* n = mesh->GetElementNormal(0);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    ASSERT_EQ(n->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
    FbxLayerElementUV* uv = mesh->GetElementUV(0);
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
    for (int k = 0; k < 4; k++) {
        const int corner = 3 - k;
        EXPECT_FLOAT_EQ(float(n->GetDirectArray().GetAt(n->GetIndexArray().GetAt(k))[0]),
                        kCornerNormals[size_t(3 * corner)]);
        const FbxVector2 t = uv->GetDirectArray().GetAt(uv->GetIndexArray().GetAt(k));
        const uint32_t want = kUVIndices[size_t(corner)];
        EXPECT_EQ(t[0], kUVs[2 * want]) << k;
        EXPECT_EQ(t[1], kUVs[2 * want + 1]) << k;
    }
    // The stack spans the transform's samples; its x translation is keyed.
    FbxAnimStack* stack = nullptr;
    for (int i = 0; i < scene->GetSrcObjectCount(); i++)
        if (auto* s = FbxCast<FbxAnimStack>(scene->GetSrcObject(i))) stack = s;
    ASSERT_NE(stack, nullptr);
    FbxAnimCurveNode* node = xform->LclTranslation.GetCurveNode(stack->GetLayer(0), false);
    ASSERT_NE(node, nullptr);
    FbxAnimCurve* x = node->GetCurve(0);
    ASSERT_NE(x, nullptr);
    ASSERT_GE(x->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(x->KeyGetValue(0), 3.0f);
    EXPECT_FLOAT_EQ(x->KeyGetValue(x->KeyGetCount() - 1), 12.0f);
    EXPECT_EQ(xform->LclRotation.GetCurveNode(stack->GetLayer(0), false), nullptr);
}

// A face of one corner is passed over, so the quad's corners sit one place
// later in the file than in the mesh: a normal and a UV list of the mesh's
// length do not reach the last of them and are not used.
TEST_F(AlembicFiles, CornerListsThatMissTheCornersAfterASkippedFaceAreNotUsed) {
    TempDir dir;
    Manager mgr;
    Archive a;
    a.animated_points = false;
    a.normals_and_uvs = true;
    a.lone_corner_first = true;
    const std::string path = Write(dir, "lone.abc", a);
    FbxAlembicAdapter adapter;
    ASSERT_TRUE(adapter.Open(path.c_str(), 1));
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(adapter.ImportScene(scene));
    FbxMesh* mesh = FbxCast<FbxMesh>(scene->GetRootNode()->GetChild(0)->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 3);
    EXPECT_EQ(mesh->GetElementUVCount(), 0);
    FbxLayerElementNormal* n = mesh->GetElementNormal(0);
    ASSERT_NE(n, nullptr);  // generated in their place
    EXPECT_EQ(n->GetMappingMode(), FbxLayerElement::eByControlPoint);
    EXPECT_EQ(n->GetDirectArray().GetCount(), 4);
}

TEST_F(AlembicFiles, MaterialNetworksBecomeMaterialsWithTextures) {
    TempDir dir;
    Manager mgr;
    Archive a;
    a.material = true;
    const std::string path = Write(dir, "mat.abc", a);
    FbxAlembicAdapter adapter;
    ASSERT_TRUE(adapter.Open(path.c_str(), 1));
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(adapter.ImportScene(scene));
    FbxSurfaceMaterial* m = adapter.FindMaterial("/Mat");
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->GetName(), "Mat");
    ASSERT_TRUE(m->Is<FbxSurfacePhong>());
    // The colour fed by the file node is white under its texture.
    const FbxDouble3 diffuse = m->FindProperty("DiffuseColor").Get<FbxDouble3>();
    EXPECT_DOUBLE_EQ(diffuse[0], 1.0);
    EXPECT_NEAR(m->FindProperty("ShininessExponent").Get<double>(), 0.5 * std::pow(0.3, -2.106), 1e-4);
    FbxFileTexture* texture = FbxCast<FbxFileTexture>(m->FindProperty("DiffuseColor").GetSrcObject(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetFileName(), "maps/wood.png");
    FbxNode* mesh_node = scene->GetRootNode()->GetChild(0)->GetChild(0);
    EXPECT_EQ(mesh_node->GetSrcObject<FbxSurfaceMaterial>(0), m);
    FbxLayerElementMaterial* element = FbxCast<FbxMesh>(mesh_node->GetNodeAttribute())->GetElementMaterial(0);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetMappingMode(), FbxLayerElement::eAllSame);
    EXPECT_EQ(element->GetIndexArray().GetAt(0), 0);
    // The same material object imported again gives the first material.
    EXPECT_EQ(adapter.ImportMaterial(adapter.GetObjectAt(2), scene, 0.0), m);
}

TEST_F(AlembicFiles, StaticArchiveMakesNoCache) {
    TempDir dir;
    Manager mgr;
    Archive a;
    a.animated_points = false;
    const std::string path = Write(dir, "still.abc", a);
    FbxAlembicAdapter adapter;
    ASSERT_TRUE(adapter.Open(path.c_str(), 1));
    EXPECT_TRUE(adapter.GetChannels(1).empty());
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(adapter.ImportScene(scene));
    EXPECT_EQ(adapter.GetCache(), nullptr);
    for (int i = 0; i < scene->GetSrcObjectCount(); i++) EXPECT_EQ(FbxCast<FbxCache>(scene->GetSrcObject(i)), nullptr);
    FbxMesh* mesh = FbxCast<FbxMesh>(scene->GetRootNode()->GetChild(0)->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetDeformerCount(), 0);
    // Without normals in the file, normals are made per control point.
    ASSERT_NE(mesh->GetElementNormal(0), nullptr);
    EXPECT_EQ(mesh->GetElementNormal(0)->GetMappingMode(), FbxLayerElement::eByControlPoint);
}

// Each object is kept open by the wrapper of its kind; a mesh that never
// changes takes its animation from the transform above it, and a material
// is never animated.
TEST_F(AlembicFiles, EntriesAnswerThroughTheWrapperOfTheirKind) {
    struct Case {
        const char* what;
        bool points, transform;
        bool mesh_animated;
        int mesh_samples;
        double mesh_start, mesh_end;
    };
    const Case cases[] = {
        {"moving points", true, false, true, 10, 1 / 24.0, 10 / 24.0},
        {"still mesh under a moving transform", false, true, true, 10, 1 / 24.0, 10 / 24.0},
        // Time sampling 0, the identity: its one sample lies at 0.
        {"still mesh under a still transform", false, false, false, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Archive a;
        a.animated_points = c.points;
        a.moving_transform = c.transform;
        a.material = true;
        const std::string path = Write(dir, "kinds.abc", a);
        FbxAlembicAdapter adapter;
        ASSERT_TRUE(adapter.Open(path.c_str(), 1)) << c.what;
        ASSERT_EQ(adapter.GetObjectCount(), 3) << c.what;
        FbxAlembicObjectEntry *xform = nullptr, *mesh = nullptr, *mat = nullptr;
        for (int i = 0; i < adapter.GetObjectCount(); i++) {
            const std::string& n = adapter.GetObjectName(i);
            (n == "/MeshXform" ? xform : n == "/MeshXform/Mesh" ? mesh : mat) = adapter.GetEntry(i);
        }
        ASSERT_TRUE(xform && mesh && mat) << c.what;
        EXPECT_NE(dynamic_cast<FbxAlembicXformSchemaWrapper*>(xform->GetWrapper()), nullptr) << c.what;
        EXPECT_NE(dynamic_cast<FbxAlembicPolyMeshSchemaWrapper*>(mesh->GetWrapper()), nullptr) << c.what;
        auto* material = dynamic_cast<FbxAlembicMaterialSchemaWrapper*>(mat->GetWrapper());
        ASSERT_NE(material, nullptr) << c.what;
        EXPECT_NE(material->GetSchema(), nullptr) << c.what;

        EXPECT_EQ(mesh->IsAnimated(), c.mesh_animated) << c.what;
        EXPECT_EQ(mesh->GetSampleCount(), c.mesh_samples) << c.what;
        EXPECT_NEAR(mesh->GetStartTime().GetSecondDouble(), c.mesh_start, 1e-6) << c.what;
        EXPECT_NEAR(mesh->GetEndTime().GetSecondDouble(), c.mesh_end, 1e-6) << c.what;
        EXPECT_EQ(xform->IsAnimated(), c.transform) << c.what;
        // The schema's own properties are collected too, nested ones in place.
        EXPECT_NE(mesh->GetArrayPropertyCount(), 0) << c.what;
        EXPECT_NE(xform->FindScalarProperty(".vals"), nullptr) << c.what;

        EXPECT_FALSE(mat->IsAnimated()) << c.what;
        EXPECT_EQ(mat->GetSampleCount(), 1) << c.what;
        EXPECT_EQ(mat->GetStartTime(), FbxTime(0)) << c.what;
        EXPECT_EQ(mat->GetEndTime(), FbxTime(0)) << c.what;
    }
}

// The import through the importer reports its steps: one for each top
// object, two for each object indexed (materials, then transform keys),
// and the end; the percentages only grow and end at 100.
TEST_F(AlembicFiles, ImportReportsItsProgress) {
    TempDir dir;
    Manager mgr;
    Archive a;
    a.material = true;  // top objects: MeshXform, Mat; indexed: MeshXform, Mesh, Mat
    const std::string path = Write(dir, "progress.abc", a);
    FbxRegisterAlembicReader(*mgr.m->GetIOPluginRegistry());
    FbxImporter* importer = FbxImporter::Create(mgr.m, "");
    std::vector<float> seen;
    importer->SetProgressCallback(
        [](void* args, float percentage, const char*) {
            static_cast<std::vector<float>*>(args)->push_back(percentage);
            return true;
        },
        &seen);
    ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorString();
    FbxScene* scene = FbxScene::Create(mgr.m, "scene");
    ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    const float total = 2 + 2 * 3 + 1;
    std::vector<float> expected;
    for (int step = 1; step < 9; step++) expected.push_back(100.0f * float(step) / total);
    expected.push_back(100.0f);
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); i++) EXPECT_NEAR(seen[i], expected[i], 1e-3) << i;
    EXPECT_NE(scene->GetRootNode()->FindChild("Mesh"), nullptr);
    importer->Destroy();
}

// Objects of kinds the adapter does not know (cameras, points) are not
// indexed, but a known object below one is; handles of two objects used in
// turn read each from its own object; a topology that changes is a channel
// of no known type, listed and not read; a failed open of another file
// leaves the adapter invalid.
TEST_F(AlembicFiles, AdapterIndexesKnownKindsAndReadsEachHandlesObject) {
    TempDir dir;
    const int samples = 4;
    auto quad = [](int k) { return QuadPoints(k); };
    auto triangle = [](int k) { return std::vector<float>{float(k), 0, 0, 0, 1, 0, 0, 0, 1}; };
    alembic::Writer w;
    kio::Stream* s = Begin(w, "kinds.abc", samples);
    Writer_Object* top = alembic::writer_add_obj(&w, "", {});
    Writer_Object* camera = alembic::writer_obj_add_child(top, "Cam", Meta{{"schema", "AbcGeom_Camera_v1"}});
    AddMesh(camera, "MeshA", samples, quad, samples);
    AddMesh(
        camera, "MeshC", 1, [](int) { return QuadPoints(0); }, samples);
    alembic::writer_obj_add_child(top, "Pts", Meta{{"schema", "AbcGeom_Points_v1"}});
    AddMesh(top, "MeshB", samples, triangle);
    const std::string path = Finish(w, top, s, dir, "kinds.abc");

    FbxAlembicAdapter a;
    ASSERT_TRUE(a.Open(path.c_str(), 1));
    ASSERT_EQ(a.GetObjectCount(), 3);
    EXPECT_EQ(a.GetObjectName(0), "/Cam/MeshA");
    EXPECT_EQ(a.GetObjectName(1), "/Cam/MeshC");
    EXPECT_EQ(a.GetObjectName(2), "/MeshB");
    int h = -1;
    EXPECT_FALSE(a.GetChannelIndex("/Cam[P]", h));
    EXPECT_FALSE(a.GetChannelIndex("/Pts[P]", h));
    int ha = -1, hb = -1, faces = -1;
    ASSERT_TRUE(a.GetChannelIndex("/Cam/MeshA[P]", ha));
    ASSERT_TRUE(a.GetChannelIndex("/MeshB[P]", hb));
    EXPECT_EQ(a.GetChannelPointCount(ha), 4);
    EXPECT_EQ(a.GetChannelPointCount(hb), 3);
    for (int k = 0; k < samples; k++) {
        std::vector<float> out_a(12), out_b(9);
        ASSERT_TRUE(a.Read(ha, out_a.data(), 4, Seconds((k + 1) / 24.0))) << k;
        ASSERT_TRUE(a.Read(hb, out_b.data(), 3, Seconds((k + 1) / 24.0))) << k;
        EXPECT_EQ(out_a, quad(k)) << k;
        EXPECT_EQ(out_b, triangle(k)) << k;
        // The other object's count does not fit this one's sample.
        EXPECT_FALSE(a.Read(hb, out_a.data(), 4, Seconds((k + 1) / 24.0))) << k;
    }
    ASSERT_TRUE(a.GetChannelIndex("/Cam/MeshA[.faceIndices]", faces));
    EXPECT_EQ(a.GetChannelDimension(faces), 1);
    EXPECT_EQ(a.GetChannelElementSize(faces), 4);
    EXPECT_FALSE(a.IsChannelFloat(faces));
    EXPECT_EQ(a.GetChannelPointCount(faces), 0);
    std::vector<float> out(16);
    EXPECT_FALSE(a.Read(faces, out.data(), 4, FbxTime(0)));
    // A topology that changes animates a mesh whose points stay.
    EXPECT_TRUE(a.GetEntry(1)->IsAnimated());
    EXPECT_EQ(a.GetChannels(1).size(), 1u);  // the face indices
    EXPECT_EQ(a.GetChannels(2).size(), 1u);  // the points

    // Only unknown kinds: nothing is indexed.
    alembic::Writer w2;
    kio::Stream* s2 = Begin(w2, "none.abc", samples);
    Writer_Object* top2 = alembic::writer_add_obj(&w2, "", {});
    alembic::writer_obj_add_child(top2, "Cam", Meta{{"schema", "AbcGeom_Camera_v1"}});
    alembic::writer_obj_add_child(top2, "Pts", Meta{{"schema", "AbcGeom_Points_v1"}});
    const std::string none = Finish(w2, top2, s2, dir, "none.abc");
    FbxAlembicAdapter empty;
    ASSERT_TRUE(empty.Open(none.c_str(), 1));
    EXPECT_EQ(empty.GetObjectCount(), 0);
    EXPECT_FALSE(empty.GetChannelIndex("/Cam", h));

    // Another file that is no archive replaces the open one.
    const std::string not_abc = dir / "x.abc";
    FILE* f = std::fopen(not_abc.c_str(), "wb");
    std::fputs("Ogawa, but not really", f);
    std::fclose(f);
    EXPECT_FALSE(a.Open(not_abc.c_str(), 1));
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(a.GetCoreKind(), 1);
    EXPECT_EQ(a.GetObjectCount(), 0);
    EXPECT_FALSE(a.GetChannelIndex("/MeshB[P]", h));
    EXPECT_TRUE(a.Open(path.c_str(), 1));
    EXPECT_TRUE(a.GetChannelIndex("/MeshB[P]", h));
}

// The animation of a still object comes from the first moving transform
// above it (past a still one); a chain of still transforms gives one
// sample at 0; an entry of no known kind answers empty.
TEST_F(AlembicFiles, StillObjectsTakeTheirSamplingFromTheFirstMovingTransformAbove) {
    TempDir dir;
    const int samples = 6;
    alembic::Writer w;
    kio::Stream* s = Begin(w, "chain.abc", samples);
    Writer_Object* top = alembic::writer_add_obj(&w, "", {});
    Writer_Object* moving = AddXform(top, "Moving", samples, 1.0);
    Writer_Object* still = AddXform(moving, "Still", 1, 2.0);
    auto fixed = [](int) { return QuadPoints(0); };
    AddMesh(still, "Mesh", 1, fixed);
    Writer_Object* calm = AddXform(top, "Calm", 1, 0.0);
    AddMesh(AddXform(calm, "Calmer", 1, 0.0), "Quiet", 1, fixed);
    const std::string path = Finish(w, top, s, dir, "chain.abc");

    FbxAlembicAdapter a;
    ASSERT_TRUE(a.Open(path.c_str(), 1));
    struct Case {
        const char* name;
        bool animated;
        int count;
        double start, end;
    } cases[] = {
        {"/Moving/Still/Mesh", true, samples, 1 / 24.0, samples / 24.0},
        {"/Moving/Still", true, samples, 1 / 24.0, samples / 24.0},
        {"/Calm/Calmer/Quiet", false, 1, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        FbxAlembicObjectEntry* e = nullptr;
        for (int i = 0; i < a.GetObjectCount(); i++)
            if (a.GetObjectName(i) == c.name) e = a.GetEntry(i);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->IsAnimated(), c.animated) << c.name;
        EXPECT_EQ(e->GetSampleCount(), c.count) << c.name;
        EXPECT_NEAR(e->GetStartTime().GetSecondDouble(), c.start, 1e-6) << c.name;
        EXPECT_NEAR(e->GetEndTime().GetSecondDouble(), c.end, 1e-6) << c.name;
        EXPECT_EQ(e->GetScalarProperty(e->GetScalarPropertyCount()), nullptr) << c.name;
    }
    // The top object has no kind: its entry answers empty.
    const FbxAlembicObjectEntry none(a.GetArchive()->root);
    EXPECT_EQ(none.GetWrapper(), nullptr);
    EXPECT_EQ(none.GetObjectReader(), nullptr);
    EXPECT_EQ(none.GetArrayPropertyCount(), 0);
    EXPECT_EQ(none.GetArrayProperty(0), nullptr);
    EXPECT_FALSE(none.IsAnimated());
    EXPECT_EQ(none.GetSampleCount(), 0);
    EXPECT_EQ(none.FindScalarProperty(".vals"), nullptr);
}

// A scene may name any file as its vertex cache: one above the bound (a
// sparse file of 1.5 GB, no disk used) is refused by its size before any of
// it is held.
TEST(AlembicAdapter, AnArchiveAboveTheSizeBoundIsRefusedUnread) {
    const std::string path = ::testing::TempDir() + "huge_cache.abc";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("Ogawa", f);
    std::fclose(f);
    ASSERT_EQ(::truncate(path.c_str(), off_t(1536) << 20), 0);
    FbxStatus st;
    FbxAlembicAdapter a(&st);
    EXPECT_FALSE(a.Open(path.c_str(), 1));
    EXPECT_STREQ(st.GetErrorString(), "The Alembic archive is 1.6 GB; archives larger than 1 GB are not read");
    EXPECT_FALSE(a.IsValid());
    std::remove(path.c_str());
}

}  // namespace
