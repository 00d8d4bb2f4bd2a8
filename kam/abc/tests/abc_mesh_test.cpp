// Alembic meshes and transforms as models: archives made by a small writer
// that lays out objects and properties as Alembic tools do, read back
// through the "ABC" row and converted to Z-up triangle meshes.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#include "kam/abc/ogawa_writer.h"
#include "kam/format_abc.h"
#include "kam/format_obj.h"
#include "kam/tests/kam_fixture.h"
#include "kio/kind.h"

using alembic::Plain_Old_Data_Type;
using alembic::Property_Type;
using alembic::Writer_Metadata_Entry;
using alembic::Writer_Object;
using alembic::Writer_Property;

namespace {

using Meta = std::vector<Writer_Metadata_Entry>;
using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes bytes(std::initializer_list<T> values) {
    Bytes b(values.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

// One array or scalar property of a fixture: its samples, type and metadata.
struct Prop {
    Prop(std::string n, Property_Type t, Plain_Old_Data_Type p, uint8_t e, std::vector<Bytes> s = {}, Meta m = {},
         uint32_t ts = 0)
        : name(std::move(n)), type(t), pod(p), extent(e), samples(std::move(s)), meta(std::move(m)), time_sampling(ts) {}
    std::string name;
    Property_Type type = Property_Type::Array;
    Plain_Old_Data_Type pod = Plain_Old_Data_Type::Float32;
    uint8_t extent = 1;
    std::vector<Bytes> samples;
    Meta meta;
    uint32_t time_sampling = 0;
};

// A polygon mesh of a fixture, below an optional transform.
struct Mesh_Desc {
    std::string name = "Mesh";
    std::vector<Prop> geom;          // the ".geom" arrays
    std::vector<Prop> arb;           // ".arbGeomParams", when not empty
    std::vector<Prop> xform;         // the parent transform's ".xform" ".ops"/".vals"; none: no parent transform
    bool geom_compound = true;
    bool flag_constant = true;  // single-sample properties flagged constant, as Alembic writes them
};

Prop face_counts(std::initializer_list<int32_t> v) { return {".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {bytes(v)}}; }
Prop face_indices(std::initializer_list<int32_t> v) { return {".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1, {bytes(v)}}; }
Prop points(std::initializer_list<float> v) {
    return {"P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, {bytes(v)}, {{"geoScope", "vtx"}, {"interpretation", "point"}}};
}
Prop normals(std::initializer_list<float> v, const char* scope) {
    return {"N", Property_Type::Array, Plain_Old_Data_Type::Float32, 3, {bytes(v)}, {{"geoScope", scope}, {"interpretation", "normal"}}};
}
// Transform channels: translate, then rotate about an axis and so on.
std::vector<Prop> xform_of(std::initializer_list<uint8_t> ops, std::initializer_list<double> vals) {
    return {{".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, uint8_t(ops.size()), {bytes(ops)}},
            {".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, uint8_t(vals.size()), {bytes(vals)}}};
}

// A camera of a fixture: its ".core" samples (none: no ".core"), below an
// optional transform.
struct Camera_Desc {
    std::string name = "Camera";
    std::vector<std::array<double, 16>> core;
    uint32_t core_time_sampling = 0;
    std::vector<Prop> xform;
    bool geom_compound = true;
    // A ".core" that declares this many samples and stores none (its header
    // is patched after writing, so that the writer reserves nothing).
    uint32_t declared_samples = 0;
};

// The 16 camera values with the focal length, apertures and clipping planes set.
std::array<double, 16> camera_core(double focal, double h_aperture, double v_aperture, double near, double far) {
    std::array<double, 16> c{};
    c[0] = focal, c[1] = h_aperture, c[3] = v_aperture, c[14] = near, c[15] = far;
    return c;
}

// Transform channels with one sample per translation, on time sampling 1.
std::vector<Prop> animated_translation(const std::vector<std::array<double, 3>>& steps) {
    std::vector<Bytes> ops, vals;
    for (const auto& t : steps) {
        ops.push_back(bytes<uint8_t>({0x10}));
        vals.push_back(bytes<double>({t[0], t[1], t[2]}));
    }
    return {{".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, ops, {}, 1},
            {".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3, vals, {}, 1}};
}

// A unit quad in the file's XZ plane (Y up), one polygon.
Mesh_Desc quad() {
    Mesh_Desc m;
    m.geom = {face_counts({4}), face_indices({0, 1, 2, 3}), points({0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1})};
    return m;
}

// Sets the constant bit in the info word of every header of a property of
// one sample with this name: info, sample count, time sampling, name size, name.
void flag_constant(std::string& data, std::string_view name) {
    std::string key(4, '\0');
    key[0] = char(name.size());
    key += name;
    for (size_t at = data.find(key); at != std::string::npos; at = data.find(key, at + 1)) {
        if (at < 12) continue;
        uint32_t info, count;
        std::memcpy(&info, &data[at - 12], 4);
        std::memcpy(&count, &data[at - 8], 4);
        if (count != 1 || (info & 3) == 0 || (info >> 20) != 0xFF) continue;
        info |= 0x800;
        std::memcpy(&data[at - 12], &info, 4);
    }
}

class Abc_Mesh : public kam_testing::Kam_Test {
protected:
    Writer_Property* add(alembic::Writer*, Writer_Object* obj, Writer_Property* parent, const Prop& p) {
        std::vector<std::span<const uint8_t>> spans;
        for (const Bytes& b : p.samples) spans.emplace_back(b.data(), b.size());
        alembic::Writer_Property_Desc d;
        d.name = p.name;
        d.type = p.type;
        d.data_type = {p.pod, p.extent};
        d.metadata = p.meta;
        d.time_sampling_index = p.time_sampling;
        d.samples = spans;
        return parent ? alembic::writer_prop_add_prop(parent, d) : alembic::writer_obj_add_prop(obj, d);
    }
    Writer_Property* compound(alembic::Writer* w, Writer_Object* obj, Writer_Property* parent, std::string_view name,
                              const Meta& meta = {}) {
        return add(w, obj, parent, {std::string(name), Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, meta});
    }

    Writer_Object* under_xform(alembic::Writer* w, Writer_Object* top, const std::string& name,
                               const std::vector<Prop>& xform) {
        if (xform.empty()) return top;
        Writer_Object* owner = alembic::writer_obj_add_child(top, name + "Xform", Meta{{"schema", "AbcGeom_Xform_v3"}});
        Writer_Property* xc = compound(w, owner, nullptr, ".xform", Meta{{"schema", "AbcGeom_Xform_v3"}});
        for (const Prop& p : xform) add(w, nullptr, xc, p);
        return owner;
    }

    // Writes the meshes and cameras into an archive in memory (time sampling
    // 1: 24 frames a second, 10 samples) and answers its bytes.
    std::string archive(const std::vector<Mesh_Desc>& meshes, std::string_view file = "mesh.abc",
                        const std::vector<Camera_Desc>& cameras = {}) {
        kio::Stream* s = mem_writer(file);
        EXPECT_NE(s, nullptr);
        alembic::Writer w;
        EXPECT_TRUE(alembic::writer_init(&w, s, 24.0, 10));
        Writer_Object* top = alembic::writer_add_obj(&w, "", {});
        for (const Camera_Desc& c : cameras) {
            Writer_Object* cam = alembic::writer_obj_add_child(under_xform(&w, top, c.name, c.xform), c.name,
                                                               Meta{{"schema", "AbcGeom_Camera_v1"}});
            if (!c.geom_compound) continue;
            Writer_Property* geom = compound(&w, cam, nullptr, ".geom", Meta{{"schema", "AbcGeom_Camera_v1"}});
            if (c.declared_samples) {
                alembic::Writer_Property_Desc d;
                d.name = ".core";
                d.type = Property_Type::Scalar;
                d.data_type = {Plain_Old_Data_Type::Float64, 16};
                alembic::writer_prop_add_prop(geom, d);
            }
            if (c.core.empty()) continue;
            std::vector<Bytes> samples;
            for (const auto& v : c.core) samples.push_back(bytes<double>({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                                                          v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]}));
            add(&w, nullptr, geom,
                {".core", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 16, samples, {}, c.core_time_sampling});
        }
        for (const Mesh_Desc& m : meshes) {
            Writer_Object* owner = under_xform(&w, top, m.name, m.xform);
            Writer_Object* mesh = alembic::writer_obj_add_child(
                owner, m.name, Meta{{"schema", "AbcGeom_PolyMesh_v1"}, {"schemaBaseType", "AbcGeom_GeomBase_v1"}});
            if (!m.geom_compound) continue;
            Writer_Property* geom = compound(&w, mesh, nullptr, ".geom", Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
            for (const Prop& p : m.geom) add(&w, nullptr, geom, p);
            if (!m.arb.empty()) {
                Writer_Property* arb = compound(&w, nullptr, geom, ".arbGeomParams");
                for (const Prop& p : m.arb) add(&w, nullptr, arb, p);
            }
        }
        bool ok = true;
        const uint64_t group = alembic::write_object_headers(&w, top, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16));
        const uint8_t frozen = 0xFF;
        alembic::writer_write(&w, &frozen, 1, 5);
        alembic::writer_destroy(&w);
        kio::stream_close(s);
        std::string data = mem_bytes(file);
        // Alembic's own writer flags a property of one sample constant; ours
        // writes the changed indices of every property as (1, samples - 1).
        for (const Mesh_Desc& m : meshes)
            for (const std::vector<Prop>* list : {&m.geom, &m.arb})
                for (const Prop& p : *list)
                    if (m.flag_constant && p.samples.size() == 1) flag_constant(data, p.name);
        for (const Camera_Desc& c : cameras) {
            if (!c.declared_samples) continue;
            // The writer's property header: info, sample count, time sampling, name size, name.
            const size_t name = data.find(std::string("\x05\0\0\0.core", 9));
            EXPECT_NE(name, std::string::npos);
            if (name != std::string::npos) std::memcpy(&data[name - 8], &c.declared_samples, 4);
        }
        return data;
    }

    // Reads an archive through the registered "ABC" row.
    kam::FBX_Scene* read(const std::string& data) {
        kio::Stream* s = mem_stream("read.abc", data);
        if (!s) return nullptr;
        const kam::Reader* row = nullptr;
        for (const kam::Reader& r : ctx.readers)
            if (r.name == "ABC") row = &r;
        EXPECT_NE(row, nullptr);
        if (!row) return nullptr;
        const bool accepted = row->test(&ctx, s);
        kam::Read_Result r = accepted ? row->read(&ctx, s, 0) : kam::Read_Result{};
        kio::stream_close(s);
        EXPECT_EQ(r.ok, r.data != nullptr);
        return static_cast<kam::FBX_Scene*>(r.data);
    }
    void TearDown() override {
        for (kam::FBX_Scene* s : scenes) kam::abc_free(&ctx, s);
        Kam_Test::TearDown();
    }
    // The one model's meshes of a file that must read.
    std::vector<const kam::FBX_Mesh*> meshes_of(const std::string& data) {
        kam::FBX_Scene* s = read(data);
        EXPECT_NE(s, nullptr);
        std::vector<const kam::FBX_Mesh*> out;
        if (!s) return out;
        scenes.push_back(s);
        EXPECT_EQ(s->models.count, 1u);
        if (s->models.count != 1) return out;
        for (uint64_t i = 0; i < s->models.data[0].meshes.count; ++i) out.push_back(&s->models.data[0].meshes.data[i]);
        return out;
    }
    std::vector<kam::FBX_Scene*> scenes;
};

std::vector<float> flat(const kam::Slice<kam::Vec4>& s) {
    std::vector<float> out;
    for (uint64_t i = 0; i < s.count; ++i) out.insert(out.end(), s.data[i].v, s.data[i].v + 4);
    return out;
}
std::vector<uint32_t> indices(const kam::FBX_Mesh* m) { return {m->indices.data, m->indices.data + m->indices.count}; }

void expect_near(const std::vector<float>& got, const std::vector<float>& want, float eps = 1e-6f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], eps) << "at " << i;
}

TEST_F(Abc_Mesh, QuadBecomesTwoReversedTrianglesWithFlatNormalsInZUp) {
    const auto meshes = meshes_of(archive({quad()}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::FBX_Mesh* m = meshes[0];
    EXPECT_EQ(std::string(m->name.data, m->name.length), "Mesh");
    EXPECT_EQ(m->indices.count, 0u);   // no per-point normals and colours: one vertex per corner
    ASSERT_NE(m->vertices, nullptr);
    // Triangles (2, 1, 0) and (3, 2, 0); a point (x, y, z) is stored as (x, -z, y).
    expect_near(flat(m->vertices->positions), {1, -1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1,   //
                                               0, -1, 0, 1, 1, -1, 0, 1, 0, 0, 0, 1});
    // Listed in file order the quad faces file -Y; reversed it faces file +Y,
    // which is +Z here.
    std::vector<float> n;
    for (int i = 0; i < 6; ++i) n.insert(n.end(), {0, 0, 1, 0});
    expect_near(flat(m->vertices->normals), n);
    std::vector<float> white(24, 1.0f);
    expect_near(flat(m->vertices->colors), white);
    // Without a parent transform the default transform.
    expect_near({m->transform.translation.v, m->transform.translation.v + 4}, {0, 0, 0, 1});
    expect_near({m->transform.rotation.v, m->transform.rotation.v + 4}, {0, 0, 0, 1});
    expect_near({m->transform.scale.v, m->transform.scale.v + 4}, {1, 1, 1, 0});
}

TEST_F(Abc_Mesh, PerPointNormalsAndColoursKeepSharedVertices) {
    Mesh_Desc m = quad();
    m.geom.push_back(normals({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, "vtx"));
    m.arb.push_back({"Cd", Property_Type::Array, Plain_Old_Data_Type::Uint8, 3,
                     {bytes<uint8_t>({255, 0, 51, 0, 255, 0, 0, 0, 255, 255, 255, 255})},
                     {{"geoScope", "vtx"}, {"interpretation", "rgb"}}});
    const auto meshes = meshes_of(archive({m}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::FBX_Mesh* r = meshes[0];
    EXPECT_EQ(indices(r), (std::vector<uint32_t>{2, 1, 0, 3, 2, 0}));
    expect_near(flat(r->vertices->positions), {0, 0, 0, 1, 1, 0, 0, 1, 1, -1, 0, 1, 0, -1, 0, 1});
    expect_near(flat(r->vertices->normals), {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0});
    expect_near(flat(r->vertices->colors), {1, 0, 0.2f, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});
}

TEST_F(Abc_Mesh, FaceVaryingNormalsAndFloatColoursFollowTheirCorners) {
    Mesh_Desc m;
    // Polygon sizes 2 and 3: only the triangle gives triangles (C = 3).
    m.geom = {face_counts({2, 3}), face_indices({0, 1, 0, 1, 2}), points({0, 0, 0, 1, 0, 0, 0, 0, 1}),
              normals({9, 9, 9, 9, 9, 9, 1, 0, 0, 0, 1, 0, 0, 0, 1}, "fvr")};
    m.arb.push_back({"nested", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0});
    m.arb.push_back({"rgba", Property_Type::Array, Plain_Old_Data_Type::Float32, 4,
                     {bytes<float>({0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 0, 1})},
                     {{"geoScope", "fvr"}, {"interpretation", "rgba"}}});
    const auto meshes = meshes_of(archive({m}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::FBX_Mesh* r = meshes[0];
    ASSERT_EQ(r->vertices->positions.count, 3u);
    // Corner positions 4, 3, 2 (the triangle reversed).
    expect_near(flat(r->vertices->positions), {0, -1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1});
    expect_near(flat(r->vertices->normals), {0, -1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0});
    expect_near(flat(r->vertices->colors), {1, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f});
}

TEST_F(Abc_Mesh, ParentTransformsComposeIntoTheMeshTransform) {
    // Translate (0, 0, 5), an unused operation code that takes no channel, then
    // rotate about Y by 90 degrees: M = RotY(90) · T, whose translation row
    // (0, 0, 5) is (0, -5, 0) here.
    Mesh_Desc m = quad();
    m.xform = xform_of({0x10, 0x72, 0x50}, {0, 0, 5, 90});
    const auto meshes = meshes_of(archive({m}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::Transform& t = meshes[0]->transform;
    expect_near({t.translation.v, t.translation.v + 4}, {0, -5, 0, 1}, 1e-5f);
    expect_near({t.scale.v, t.scale.v + 4}, {1, 1, 1, 0}, 1e-6f);
    // A quarter turn about file Y is a quarter turn about Z here.
    const float h = std::sqrt(0.5f);
    expect_near({t.rotation.v, t.rotation.v + 4}, {0, 0, h, h}, 1e-6f);
}

// A number that is not finite anywhere a model takes its geometry from
// refuses the file, with the place named.
TEST_F(Abc_Mesh, NumbersThatAreNotFiniteRefuseTheFile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Mesh_Desc nan_point = quad();
    nan_point.geom[2] = points({0, 0, 0, 1, 0, 0, 1, nan, 1, 0, 0, 1});
    Mesh_Desc inf_point = quad();
    inf_point.geom[2] = points({0, 0, 0, 1, 0, 0, 1, 0, 1, 0, -inf, 1});
    Mesh_Desc moved_to_infinity = quad();
    moved_to_infinity.xform = xform_of({0x10}, {0, std::numeric_limits<double>::infinity(), 0});
    Camera_Desc nan_lens;
    nan_lens.core = {camera_core(std::numeric_limits<double>::quiet_NaN(), 3.6, 2.4, 5, 100)};
    const struct {
        const char* what;
        std::vector<Mesh_Desc> meshes;
        std::vector<Camera_Desc> cameras;
    } cases[] = {
        {"a NaN point", {nan_point}, {}},
        {"an infinite point", {inf_point}, {}},
        {"an infinite translation", {moved_to_infinity}, {}},
        {"a NaN focal length", {quad()}, {nan_lens}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read(archive(c.meshes, "bad.abc", c.cameras)), nullptr);
    }
    // The same files with finite numbers read.
    kam::FBX_Scene* fine = read(archive({quad()}, "fine.abc", {Camera_Desc{}}));
    ASSERT_NE(fine, nullptr);
    scenes.push_back(fine);
}

// A chain of 2,000 nested transforms is a valid file: the mesh at its end
// reads with every translation composed.
TEST_F(Abc_Mesh, AMeshBelowTwoThousandNestedTransformsReads) {
    kio::Stream* s = mem_writer("deep.abc");
    ASSERT_NE(s, nullptr);
    alembic::Writer w;
    ASSERT_TRUE(alembic::writer_init(&w, s, 24.0, 1));
    Writer_Object* at = alembic::writer_add_obj(&w, "", {});
    for (int i = 0; i < 2000; ++i) at = under_xform(&w, at, "T" + std::to_string(i), xform_of({0x10}, {0, 0, 0.5}));
    Writer_Object* mesh = alembic::writer_obj_add_child(at, "Mesh", Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
    Writer_Property* geom = compound(&w, mesh, nullptr, ".geom", Meta{{"schema", "AbcGeom_PolyMesh_v1"}});
    for (const Prop& p : quad().geom) add(&w, nullptr, geom, p);
    bool ok = true;
    const uint64_t group = alembic::write_object_headers(&w, w.objects.front().get(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16));
    const uint8_t frozen = 0xFF;
    alembic::writer_write(&w, &frozen, 1, 5);
    alembic::writer_destroy(&w);
    kio::stream_close(s);
    const auto meshes = meshes_of(mem_bytes("deep.abc"));
    ASSERT_EQ(meshes.size(), 1u);
    // File Z is -Y here.
    const kam::Transform& t = meshes[0]->transform;
    expect_near({t.translation.v, t.translation.v + 4}, {0, -1000, 0, 1}, 1e-2f);
}

TEST_F(Abc_Mesh, MatrixToTransform) {
    kam::Matrix id{};
    id[0] = id[5] = id[10] = id[15] = 1;
    const kam::Transform plain = kam::matrix_to_transform(id, false);
    const kam::Transform cam = kam::matrix_to_transform(id, true);
    expect_near({plain.rotation.v, plain.rotation.v + 4}, {0, 0, 0, 1}, 0);
    expect_near({cam.rotation.v, cam.rotation.v + 4}, {0.5f, 0.5f, 0.5f, 0.5f}, 0);
    kam::Matrix moved = id;
    moved[12] = 1, moved[13] = 2, moved[14] = 3;
    moved[0] = 2, moved[10] = 3;
    const kam::Transform t = kam::matrix_to_transform(moved, false);
    expect_near({t.translation.v, t.translation.v + 4}, {1, -3, 2, 1}, 0);
    expect_near({t.scale.v, t.scale.v + 4}, {2, 3, 1, 0}, 0);
}

TEST_F(Abc_Mesh, GlobalTransformOfNonCongruentSamplesKeepsTheChildAndWarns) {
    kio::Stream* s = mem_writer("x.abc");
    alembic::Writer w;
    ASSERT_TRUE(alembic::writer_init(&w, s, 24.0, 10));
    Writer_Object* top = alembic::writer_add_obj(&w, "", {});
    Writer_Object* parent = alembic::writer_obj_add_child(top, "P", Meta{{"schema", "AbcGeom_Xform_v3"}});
    Writer_Object* child = alembic::writer_obj_add_child(parent, "C", Meta{{"schema", "AbcGeom_Xform_v3"}});
    auto animated = [&](Writer_Object* o, int n) {
        Writer_Property* xc = compound(&w, o, nullptr, ".xform");
        Prop ops{".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, {bytes<uint8_t>({0x10})}};
        Prop vals{".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3, {}, {}, 1};
        for (int i = 0; i < n; ++i) vals.samples.push_back(bytes<double>({double(i), 0, 0}));
        add(&w, nullptr, xc, ops);
        add(&w, nullptr, xc, vals);
    };
    animated(parent, 3);
    animated(child, 5);
    bool ok = true;
    const uint64_t group = alembic::write_object_headers(&w, top, &ok);
    ASSERT_TRUE(ok);
    alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16);
    alembic::writer_destroy(&w);
    kio::stream_close(s);
    const std::string data = mem_bytes("x.abc");
    alembic::Archive a;
    ASSERT_EQ(alembic::load_ogawa_archive_from_data({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, &a),
              alembic::Error::None);
    const alembic::Object* c = a.root->children.at(0).object->children.at(0).object;
    kam_testing::Log_Capture log;
    const std::vector<kam::Matrix> g = kam::read_global_xform(c);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[4][12], 4.0);
    EXPECT_TRUE(log.has(base::Log_Level::Warning,
                        "Alembic Cameras Global Transform Read: parent and child transform lengths are non-congruent: "
                        "parent 3 != child 5"));
    // Equal lengths multiply sample by sample.
    const std::vector<kam::Matrix> p = kam::read_global_xform(a.root->children.at(0).object);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2][12], 2.0);
}

TEST_F(Abc_Mesh, TestAcceptsOnlyOgawaAndRefusesABrokenArchive) {
    for (const std::string& text : {std::string("Oga"), std::string("OgawX......."), std::string()}) {
        kio::Stream* s = mem_stream("t.abc", text);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(kam::abc_test(&ctx, s)) << text;
        kio::stream_close(s);
    }
    const std::string broken = std::string("Ogawa") + std::string(11, '\0');
    kio::Stream* s = mem_stream("b.abc", broken);
    EXPECT_TRUE(kam::abc_test(&ctx, s));
    kio::stream_close(s);
    kam_testing::Log_Capture log;
    EXPECT_EQ(read(broken), nullptr);
    EXPECT_TRUE(log.has(base::Log_Level::Error, "Failed to load Ogawa archive Invalid_File"));
}

TEST_F(Abc_Mesh, FileWithoutMeshesIsOneEmptyModel) {
    kam_testing::Log_Capture log;
    Mesh_Desc none = quad();
    none.geom_compound = false;
    const auto meshes = meshes_of(archive({none}));
    EXPECT_TRUE(meshes.empty());
    EXPECT_TRUE(log.has(base::Log_Level::Error, "Mesh object missing '.geom' compound property"));
}

// Meshes that are dropped with an error, each next to a good mesh that
// still imports.
struct Bad_Mesh {
    const char* what;
    std::function<void(Mesh_Desc&)> spoil;
    const char* message;
};

TEST_F(Abc_Mesh, CraftedMeshesAreDroppedAndTheOthersImport) {
    const Bad_Mesh cases[] = {
        {"no P", [](Mesh_Desc& m) { m.geom.pop_back(); }, "'.geom' missing 'P' array property"},
        {"no face indices", [](Mesh_Desc& m) { m.geom.erase(m.geom.begin() + 1); },
         "'.geom' missing '.faceIndices' array property"},
        {"Int64 face counts",
         [](Mesh_Desc& m) { m.geom[0] = {".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int64, 1, {bytes<int64_t>({4})}}; },
         "Unsupported mesh face counts data type: Int64"},
        {"Float64 points",
         [](Mesh_Desc& m) { m.geom[2].pod = Plain_Old_Data_Type::Float64; m.geom[2].samples = {Bytes(96)}; },
         "Unsuported mesh positions data type: Float64"},
        {"points of extent 2", [](Mesh_Desc& m) { m.geom[2].extent = 2; }, "Unsupported mesh positions extent: 2"},
        {"point index past the points", [](Mesh_Desc& m) { m.geom[1] = face_indices({0, 1, 2, 4}); },
         "Mesh corner 3 names point 4 of 4"},
        {"negative point index", [](Mesh_Desc& m) { m.geom[1] = face_indices({0, -1, 2, 3}); },
         "Mesh corner 1 names point -1 of 4"},
        {"polygon larger than the corners", [](Mesh_Desc& m) { m.geom[0] = face_counts({3, 2}); },
         "Mesh polygon 1 has 2 corners where 1 are left"},
        {"huge polygon size", [](Mesh_Desc& m) { m.geom[0] = face_counts({2147483647}); },
         "Mesh polygon 0 has 2147483647 corners where 4 are left"},
        {"negative polygon size", [](Mesh_Desc& m) { m.geom[0] = face_counts({-4}); },
         "Mesh polygon 0 has -4 corners where 4 are left"},
        {"samples differ",
         [](Mesh_Desc& m) { m.geom[2].samples.push_back(m.geom[2].samples[0]); m.geom[2].time_sampling = 1; },
         "Mesh face counts and positions samples do not match in size: 1 != 2"},
    };
    for (const Bad_Mesh& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh_Desc bad = quad(), good = quad();
        bad.name = "Bad";
        good.name = "Good";
        c.spoil(bad);
        kam_testing::Log_Capture log;
        const auto meshes = meshes_of(archive({bad, good}));
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(std::string(meshes[0]->name.data), "Good");
        EXPECT_TRUE(log.has(base::Log_Level::Error, c.message)) << (log.lines.empty() ? "" : log.lines[0].message);
    }
}

TEST_F(Abc_Mesh, UnusableNormalsAndColoursAreIgnoredWithAWarning) {
    struct Case {
        const char* what;
        std::function<void(Mesh_Desc&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"uniform normals", [](Mesh_Desc& m) { m.geom.push_back(normals({0, 1, 0}, "uni")); },
         "Unsupported mesh normals geoScope 'uni'. Ignoring normals..."},
        {"Float64 normals",
         [](Mesh_Desc& m) {
             m.geom.push_back(normals({}, "vtx"));
             m.geom.back().pod = Plain_Old_Data_Type::Float64;
             m.geom.back().samples = {Bytes(96)};
         },
         "Unsupported mesh normals data type: Float64. Ignoring normals..."},
        {"too few corner normals", [](Mesh_Desc& m) { m.geom.push_back(normals({0, 1, 0, 0, 1, 0}, "fvr")); },
         "Mesh normals hold 2 values where 4 are needed. Ignoring normals..."},
        {"colours of extent 2",
         [](Mesh_Desc& m) {
             m.arb.push_back({"c", Property_Type::Array, Plain_Old_Data_Type::Float32, 2, {Bytes(32)},
                              {{"geoScope", "vtx"}, {"interpretation", "rgb"}}});
         },
         "Unsupported mesh colors extent: 2. Ignoring colors..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh_Desc m = quad();
        c.spoil(m);
        kam_testing::Log_Capture log;
        const auto meshes = meshes_of(archive({m}));
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_TRUE(log.has(base::Log_Level::Warning, c.message)) << (log.lines.empty() ? "" : log.lines[0].message);
        // Converted as if the attribute were absent: flat normals, white.
        ASSERT_EQ(meshes[0]->vertices->normals.count, 6u);
        expect_near({meshes[0]->vertices->normals.data[0].v, meshes[0]->vertices->normals.data[0].v + 4}, {0, 0, 1, 0});
        expect_near({meshes[0]->vertices->colors.data[0].v, meshes[0]->vertices->colors.data[0].v + 4}, {1, 1, 1, 1});
    }
}

TEST_F(Abc_Mesh, TransformChannelsOfTheWrongTypeOrLengthGiveNoTransform) {
    std::vector<std::vector<Prop>> spoiled;
    spoiled.push_back(xform_of({0x10}, {1, 2, 3}));
    spoiled.back()[1].pod = Plain_Old_Data_Type::Float32;   // ".vals" must be f64
    spoiled.back()[1].samples = {bytes<float>({1, 2, 3, 0, 0, 0})};
    spoiled.push_back(xform_of({0x10}, {1, 2, 3}));
    spoiled.back()[1].extent = 16;                          // a sample shorter than its extent
    spoiled.push_back(xform_of({0x30}, {1, 2, 3}));         // a matrix needs 16 channels: the rest read 0
    for (size_t i = 0; i < spoiled.size(); ++i) {
        SCOPED_TRACE(i);
        Mesh_Desc m = quad();
        m.xform = spoiled[i];
        const auto meshes = meshes_of(archive({m}));
        ASSERT_EQ(meshes.size(), 1u);
        const kam::Transform& t = meshes[0]->transform;
        if (i < 2) {
            expect_near({t.translation.v, t.translation.v + 4}, {0, 0, 0, 1});
            expect_near({t.scale.v, t.scale.v + 4}, {1, 1, 1, 0});
        } else {
            EXPECT_TRUE(std::isfinite(t.rotation.v[3]));
        }
    }
}

}  // namespace

namespace {

TEST_F(Abc_Mesh, ReadRequestsFindTheArchiveByProbingAndByName) {
    const std::string data = archive({quad()});
    kam_testing::write_host_file(host("m.abc"), data);
    kam_testing::write_host_file(host("cut.abc"), data.substr(0, 40));
    kam::Resource* probed = kam::read_file(&ctx, host("m.abc"), 0, "", kio::Cache_Policy{});
    kam::Resource* named = kam::read_file(&ctx, host("m.abc"), 0, "ABC", kio::Cache_Policy{});
    kam::Resource* cut = kam::read_file(&ctx, host("cut.abc"), 0, "ABC", kio::Cache_Policy{});
    for (kam::Resource* r : {probed, named}) {
        ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
        auto* scene = static_cast<kam::FBX_Scene*>(kam::result(r));
        ASSERT_TRUE(scene);
        ASSERT_EQ(scene->models.count, 1u);
        ASSERT_EQ(scene->models.data[0].meshes.count, 1u);
        EXPECT_EQ(scene->models.data[0].meshes.data[0].vertices->positions.count, 6u);
    }
    EXPECT_EQ(kam::wait(cut), kam::Status::MALFORMED);
    for (kam::Resource* r : {probed, named, cut}) kam::dispose(r);
    drain();
}

}  // namespace

namespace {

TEST_F(Abc_Mesh, HalfColoursAreWidenedAndNestedMeshesComeInPreOrder) {
    // Half 1.0 = 0x3C00, 0.5 = 0x3800, 0 = 0.
    Mesh_Desc outer = quad();
    outer.name = "Outer";
    outer.geom.push_back(normals({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, "var"));
    outer.arb.push_back({"Cs", Property_Type::Array, Plain_Old_Data_Type::Float16, 4,
                         {bytes<uint16_t>({0x3C00, 0x3800, 0, 0x3C00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3800})},
                         {{"geoScope", "vtx"}, {"interpretation", "rgba"}}});
    Mesh_Desc inner = quad();
    inner.name = "Inner";
    inner.xform = xform_of({0x10}, {0, 0, 1});
    const auto meshes = meshes_of(archive({outer, inner}));
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(std::string(meshes[0]->name.data), "Outer");
    EXPECT_EQ(std::string(meshes[1]->name.data), "Inner");   // found below a transform object
    ASSERT_EQ(meshes[0]->vertices->colors.count, 4u);
    expect_near(flat(meshes[0]->vertices->colors), {1, 0.5f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f});
    EXPECT_EQ(meshes[0]->indices.count, 6u);
    expect_near({meshes[1]->transform.translation.v, meshes[1]->transform.translation.v + 4}, {0, -1, 0, 1});
}

TEST_F(Abc_Mesh, TimeSamplingsBecomeAnimations) {
    // Time sampling 1: 1/24 s a sample from 1/24 s, 10 samples.
    kam::FBX_Scene* s = read(archive({quad()}));
    ASSERT_NE(s, nullptr);
    scenes.push_back(s);
    ASSERT_EQ(s->animations.count, 1u);
    const kam::FBX_Animation& a = s->animations.data[0];
    EXPECT_STREQ(a.name.data, "animation1");
    EXPECT_FLOAT_EQ(a.frame_rate, 24);
    EXPECT_EQ(a.frame_count, 10u);
    EXPECT_FLOAT_EQ(a.time_range.beg, 1.0f / 24);
    EXPECT_FLOAT_EQ(a.time_range.end, 1.0f / 24 + 10.0f / 24);
    EXPECT_FLOAT_EQ(a.duration, 10.0f / 24);
}

TEST_F(Abc_Mesh, CamerasKeepTheirLensPlanesAndAnimatedTransform) {
    struct Case {
        const char* what;
        Camera_Desc camera;
        bool present;
        float fov, near_plane, far_plane, film[2];
        size_t frames;   // transform and field-of-view records of the animation
    };
    Camera_Desc lens;
    lens.core = {camera_core(35, 3.6, 2.4, 5, 100000)};
    Camera_Desc moving = lens;
    moving.name = "Moving";
    moving.xform = animated_translation({{0, 0, 0}, {1, 2, 3}, {2, 4, 6}});
    Camera_Desc near0;
    near0.core = {camera_core(35, 3.6, 2.4, 0, 0)};
    Camera_Desc tiny;
    tiny.core = {camera_core(35, 3.6, 2.4, 0.05, 0.05)};
    Camera_Desc bare;
    Camera_Desc none;
    none.geom_compound = false;
    Camera_Desc zooming;
    zooming.core = {camera_core(35, 3.6, 2.4, 5, 100), camera_core(70, 3.6, 2.4, 5, 100)};
    zooming.core_time_sampling = 1;
    // Frames come from the samples the file holds, not from what it declares.
    Camera_Desc declared;
    declared.declared_samples = 0xFFFFFFF0u;
    const Case cases[] = {
        {"still", lens, true, 54.4322f, 0.05f, 1000, {36, 24}, 2},
        {"moving", moving, true, 54.4322f, 0.05f, 1000, {36, 24}, 6},
        {"planes 0", near0, true, 54.4322f, 0.1f, 1000, {36, 24}, 2},
        {"planes below 0.1", tiny, true, 54.4322f, 0.001f, 0.001f, {36, 24}, 2},
        {"no .core", bare, true, 0, 0, 0, {0, 0}, 0},
        {"no .geom", none, false, 0, 0, 0, {0, 0}, 0},
        {"zooming", zooming, true, 54.4322f, 0.05f, 1, {36, 24}, 4},
        {"four billion samples declared, none stored", declared, true, 0, 0, 0, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kam::FBX_Scene* s = read(archive({}, "camera.abc", {c.camera}));
        ASSERT_NE(s, nullptr);
        scenes.push_back(s);
        ASSERT_EQ(s->cameras.count, c.present ? 1u : 0u);
        if (!c.present) continue;
        const kam::FBX_Camera& cam = s->cameras.data[0];
        EXPECT_EQ(std::string(cam.name.data), c.camera.name);
        EXPECT_NEAR(cam.fov, c.fov, 1e-3);
        EXPECT_FLOAT_EQ(cam.near_plane, c.near_plane);
        EXPECT_FLOAT_EQ(cam.far_plane, c.far_plane);
        EXPECT_FLOAT_EQ(cam.film_dimensions[0], c.film[0]);
        EXPECT_FLOAT_EQ(cam.film_dimensions[1], c.film[1]);
        // One keyframe list a time sampling; the camera's frames in the one
        // of its animation (time samplings 0 and 1 are both animation 0).
        ASSERT_EQ(cam.keyframe_animations.count, 2u);
        EXPECT_EQ(cam.keyframe_animations.data[1].frames.count, 0u);
        const kam::Slice<kam::FBX_Transform>& f = cam.keyframe_animations.data[0].frames;
        ASSERT_EQ(f.count, c.frames);
        for (size_t j = 0; j + 1 < f.count; j += 2) {
            // Odd records carry the field of view in translation x.
            const float want = std::string(c.what) == "zooming" && j == 2 ? 28.8416f : c.fov;
            EXPECT_NEAR(f.data[j + 1].translation.v[0], want, 1e-3) << j;
            EXPECT_EQ(f.data[j + 1].scale.v[3], 0.0f);
        }
    }
}

TEST_F(Abc_Mesh, AnimatedCameraTransformIsZUpPerSample) {
    Camera_Desc c;
    c.core = {camera_core(35, 3.6, 2.4, 5, 100000)};
    c.xform = animated_translation({{0, 0, 0}, {1, 2, 3}, {2, 4, 6}});
    kam::FBX_Scene* s = read(archive({}, "camera.abc", {c}));
    ASSERT_NE(s, nullptr);
    scenes.push_back(s);
    ASSERT_EQ(s->cameras.count, 1u);
    const kam::Slice<kam::FBX_Transform>& f = s->cameras.data[0].keyframe_animations.data[0].frames;
    ASSERT_EQ(f.count, 6u);
    // File (x, y, z) is (x, -z, y) here; the first is also the global transform.
    expect_near({f.data[2].translation.v, f.data[2].translation.v + 3}, {1, -3, 2});
    expect_near({f.data[4].translation.v, f.data[4].translation.v + 3}, {2, -6, 4});
    expect_near({s->cameras.data[0].global_transform.translation.v, s->cameras.data[0].global_transform.translation.v + 3},
                {0, 0, 0});
}

TEST_F(Abc_Mesh, AnimatedPointsBecomeVertexFramesAndAnimatedParentsKeyframes) {
    // The quad's points on time sampling 1, raised by 1 a sample along file Y
    // (Z here), topology repeated; the mesh below a moving transform.
    Mesh_Desc m = quad();
    std::vector<Bytes> p, fc, fi;
    for (int k = 0; k < 3; ++k) {
        const float y = float(k);
        p.push_back(bytes<float>({0, y, 0, 1, y, 0, 1, y, 1, 0, y, 1}));
        fc.push_back(bytes<int32_t>({4}));
        fi.push_back(bytes<int32_t>({0, 1, 2, 3}));
    }
    m.geom[0].samples = fc;
    m.geom[1].samples = fi;
    m.geom[2].samples = p;
    for (Prop& g : m.geom) g.time_sampling = 1;
    m.xform = animated_translation({{0, 0, 0}, {5, 0, 0}});
    const auto meshes = meshes_of(archive({m}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::FBX_Mesh* mesh = meshes[0];
    ASSERT_EQ(mesh->vertex_animations.count, 1u);
    const kam::FBX_Vertex_Animation& va = mesh->vertex_animations.data[0];
    EXPECT_EQ(va.id, 0u);
    ASSERT_EQ(va.frames.count, 3u);
    EXPECT_EQ(mesh->vertices, &va.frames.data[0]);   // frame 0 is the mesh's own vertices
    EXPECT_EQ(mesh->indices.count, 0u);               // frames are never indexed
    for (uint64_t k = 0; k < 3; ++k) {
        const kam::FBX_Vertices& v = va.frames.data[k];
        ASSERT_EQ(v.positions.count, 6u);
        ASSERT_EQ(v.normals.count, 6u);
        ASSERT_EQ(v.colors.count, 6u);
        // Triangle (2, 1, 0) first: point 2 is (1, k, 1), (1, -1, k) here.
        expect_near({v.positions.data[0].v, v.positions.data[0].v + 4}, {1, -1, float(k), 1});
    }
    // Two transform samples: keyframes in animation 0, one a time sampling.
    ASSERT_EQ(mesh->keyframe_animations.count, 2u);
    const kam::Slice<kam::FBX_Transform>& f = mesh->keyframe_animations.data[0].frames;
    ASSERT_EQ(f.count, 2u);
    expect_near({f.data[1].translation.v, f.data[1].translation.v + 4}, {5, 0, 0, 1});
    EXPECT_EQ(mesh->keyframe_animations.data[1].frames.count, 0u);
}

// A mesh is static only when its topology and points are flagged constant:
// one sample each without the flags makes a vertex animation of one frame.
TEST_F(Abc_Mesh, AMeshOfOneSampleNotFlaggedConstantIsAnimated) {
    Mesh_Desc m = quad();
    m.flag_constant = false;
    m.geom.push_back(normals({0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}, "vtx"));
    const auto meshes = meshes_of(archive({m}));
    ASSERT_EQ(meshes.size(), 1u);
    const kam::FBX_Mesh* mesh = meshes[0];
    ASSERT_EQ(mesh->vertex_animations.count, 1u);
    const kam::FBX_Vertex_Animation& va = mesh->vertex_animations.data[0];
    ASSERT_EQ(va.frames.count, 1u);
    EXPECT_EQ(mesh->vertices, &va.frames.data[0]);
    EXPECT_EQ(mesh->indices.count, 0u);
    EXPECT_EQ(va.frames.data[0].positions.count, 6u);
}

TEST_F(Abc_Mesh, AnAnimatedSampleThatDoesNotFitDropsTheMesh) {
    Mesh_Desc m = quad();
    m.name = "Broken";
    m.geom[0].samples = {bytes<int32_t>({4}), bytes<int32_t>({4})};
    m.geom[1].samples = {bytes<int32_t>({0, 1, 2, 3}), bytes<int32_t>({0, 1, 2, 9})};   // point 9 of 4
    m.geom[2].samples = {m.geom[2].samples[0], m.geom[2].samples[0]};
    for (Prop& g : m.geom) g.time_sampling = 1;
    Mesh_Desc good = quad();
    good.name = "Good";
    const auto meshes = meshes_of(archive({m, good}));
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(std::string(meshes[0]->name.data), "Good");
}

}  // namespace


namespace {

// Makes the named scalar properties of a written archive constant (one stored
// sample) while declaring `count` samples each, as the writer lays out their
// headers: info, sample count, time sampling, name size, name.
void declare_constant_samples(std::string& data, std::initializer_list<std::string_view> names, uint32_t count) {
    for (std::string_view name : names) {
        std::string key(4, '\0');
        key[0] = char(name.size());
        key += name;
        const size_t at = data.find(key);
        ASSERT_NE(at, std::string::npos) << name;
        std::memcpy(&data[at - 8], &count, 4);
        uint32_t info;
        std::memcpy(&info, &data[at - 12], 4);
        info |= 0x800;
        std::memcpy(&data[at - 12], &info, 4);
    }
}

std::string file_bytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    if (!f) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.append(buffer, n);
    std::fclose(f);
    return out;
}

// Lets the process's address space grow by `room` bytes only, until it ends.
// The process's other threads are idle while it holds.
struct Address_Space_Limit {
    explicit Address_Space_Limit(uint64_t room) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0 || getrlimit(RLIMIT_AS, &before) != 0) return;
        struct rlimit limit = before;
        limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(room);
        set = setrlimit(RLIMIT_AS, &limit) == 0;
    }
    ~Address_Space_Limit() {
        if (set) setrlimit(RLIMIT_AS, &before);
    }
    struct rlimit before {};
    bool set = false;
};

std::string fixture_bytes(const char* name) { return file_bytes(std::string(CINDROVA_TEST_DATA) + "/" + name); }

// A camera file of a kilobyte that declares a third of a million samples for
// each of its transform and lens properties, all sharing one stored sample
// (the fuzz corpus holds it: it once took gigabytes). Records beyond what the
// file's size allows are refused, so it is read within 64 MB of address
// space; a camera that declares fewer still reads, its frames repeated.
TEST_F(Abc_Mesh, DeclaredSampleCountsAreBoundByTheFileSize) {
    Camera_Desc cam;
    cam.core = {camera_core(35, 3.6, 2.4, 5, 100000)};
    cam.xform = xform_of({0x10}, {1, 2, 3});
    std::string fewer = archive({}, "camera.abc", {cam});
    declare_constant_samples(fewer, {".ops", ".vals", ".core"}, 20000);
    struct Case {
        const char* what;
        std::string data;
        uint64_t frames;  // 0: refused
    } cases[] = {
        {"the corpus file", fixture_bytes("declared_counts_camera.abc"), 0},
        {"20,000 samples declared", fewer, 2 * 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.data.size(), 1000u);
        ASSERT_LT(c.data.size(), 2000u);
        // With room for 64 MB more of address space: a reader that runs out
        // of it refuses the file too, so the refusal must be the one for too
        // many samples.
        char diagnostics[] = "/tmp/abc_bound_XXXXXX";
        const int fd = mkstemp(diagnostics);
        ASSERT_GE(fd, 0);
        FILE* log = fdopen(fd, "w");
        ASSERT_NE(log, nullptr);
        alembic::set_diagnostic_stream(log);
        kam::FBX_Scene* s = nullptr;
        {
            Address_Space_Limit limit(64 << 20);
            ASSERT_TRUE(limit.set);
            s = read(c.data);
        }
        alembic::set_diagnostic_stream(stderr);
        std::fclose(log);
        const std::string said = file_bytes(diagnostics);
        std::remove(diagnostics);
        if (s) scenes.push_back(s);
        uint64_t frames = 0;
        if (s && s->cameras.count == 1) frames = s->cameras.data[0].keyframe_animations.data[0].frames.count;
        EXPECT_EQ(frames, c.frames) << said;
        if (c.frames == 0) {
            EXPECT_NE(said.find("too many samples"), std::string::npos) << said;
        }
    }
}

}  // namespace
