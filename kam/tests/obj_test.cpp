// OBJ meshes: reading, writing, refused files and the asset registry rows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory_resource>
#include <string>
#include <vector>

#include "kam/format_obj.h"
#include "kam_fixture.h"

namespace {

using kam::FBX_Mesh;
using kam::FBX_Scene;

struct Read {
    FBX_Scene* scene = nullptr;
    std::string error;
    explicit Read(const std::string& text) {
        kam::Obj_Result r = kam::obj_read_text(text.data(), text.size());
        scene = r.scene;
        error = r.error;
        EXPECT_EQ(r.ok, scene != nullptr);
    }
    ~Read() { kam::obj_free(scene); }
    uint64_t meshes() const { return scene ? scene->models.data[0].meshes.count : 0; }
    const FBX_Mesh& mesh(uint64_t i) const { return scene->models.data[0].meshes.data[i]; }
    std::string name(uint64_t i) const { return std::string(mesh(i).name.data, mesh(i).name.length); }
    uint64_t triangles(uint64_t i) const { return mesh(i).indices.count / 3; }
    uint64_t vertices(uint64_t i) const { return mesh(i).vertices->positions.count; }
};

const char* const TRIANGLE = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

TEST(ObjRead, GroupsAreClosedUnderTheirOwnNames) {
    const std::string two = std::string(TRIANGLE) + "v 0 0 1\n";
    struct Case {
        std::string text;
        std::vector<std::string> names;
        std::vector<uint64_t> triangles;
    } cases[] = {
        {std::string(TRIANGLE) + "f 1 2 3\n", {"Unnamed"}, {1}},
        // A group line before any face keeps an empty first mesh: mesh 1
        // stays the faces of Cube, as projects have it.
        {"o Cube\n" + std::string(TRIANGLE) + "f 1 2 3\n", {"Unnamed", "Cube"}, {0, 1}},
        {"o A\n" + two + "f 1 2 3\no B\nf 1 2 4\nf 2 3 4\n", {"Unnamed", "A", "B"}, {0, 1, 2}},
        {two + "f 1 2 3\ng\nf 1 2 4\ng\nf 2 3 4\ng\nf 1 3 4\n",
         {"Unnamed", "Unnamed.0", "Unnamed.1", "Unnamed.2"},
         {1, 1, 1, 1}},
        // The name is the rest of the line less its trailing blanks; a "#"
        // in it is part of the name.
        {"g  Left side  # the left \t\n" + two + "f 1 2 3\n", {"Unnamed", "Left side  # the left"}, {0, 1}},
        // A trailing empty group is dropped at the end of the text.
        {two + "f 1 2 3\ng tail\n", {"Unnamed"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Read r(c.text);
        ASSERT_TRUE(r.scene) << r.error;
        ASSERT_EQ(r.meshes(), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(r.name(i), c.names[i]);
            EXPECT_EQ(r.triangles(i), c.triangles[i]);
            EXPECT_EQ(std::string(r.mesh(i).node_name.data, r.mesh(i).node_name.length), "Unnamed");
        }
    }
}

TEST(ObjRead, CommentsAfterNumbersFailTheRead) {
    const std::string t = TRIANGLE;
    for (const char* bad :
         {"v 1 2 3 # note\n", "v 4 5 6\t#\n", "v 7 8 9#tight\n", "vn 0 0 1 # up\n", "vt 0.5 0.5 # uv\n"}) {
        SCOPED_TRACE(bad);
        Read r(t + bad + "f 1 2 3\n");
        EXPECT_FALSE(r.scene);
        EXPECT_NE(r.error.find("line 4: not a number"), std::string::npos) << r.error;
    }
    // A comment after the corners of a face ends the face.
    Read r(t + "f 1 2 3 # face\n");
    ASSERT_TRUE(r.scene) << r.error;
    EXPECT_EQ(r.triangles(0), 1u);
}

TEST(ObjRead, FanNegativeIndicesSharingAndColours) {
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "v " + std::to_string(i) + " 0 0 0.5 0.25 1\n";
    text += "vt 0.5 0.75\nf 1 2 3 4\nf -1 -2 -3\nf 1/1 2 3\n";
    Read r(text);
    ASSERT_TRUE(r.scene) << r.error;
    const FBX_Mesh& m = r.mesh(0);
    const std::vector<uint32_t> want = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 1, 2};
    ASSERT_EQ(m.indices.count, want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(m.indices.data[i], want[i]) << i;
    const auto& v = *m.vertices;
    ASSERT_EQ(v.positions.count, 8u);   // 1 2 3 4, 10 9 8, 1/1
    EXPECT_EQ(v.positions.data[4].v[0], 10.0f);
    EXPECT_EQ(v.positions.data[6].v[0], 8.0f);
    EXPECT_EQ(v.positions.data[0].v[3], 1.0f);
    EXPECT_EQ(v.colors.data[0].v[0], 0.5f);
    EXPECT_EQ(v.colors.data[0].v[1], 0.25f);
    EXPECT_EQ(v.colors.data[0].v[3], 1.0f);
    EXPECT_EQ(v.uv0.data[7].v[1], 0.75f);
    EXPECT_EQ(v.uv0.data[0].v[1], 0.0f);
    EXPECT_EQ(v.positions.count, v.normals.count);
    EXPECT_EQ(v.positions.count, v.colors.count);
    EXPECT_EQ(v.positions.count, v.uv0.count);
}

TEST(ObjRead, GeneratedNormalsAreUnitAndEqualPerFace) {
    // Two faces of a square folded along its diagonal: the shared corners
    // get the normalised sum of both unit face normals.
    Read r("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 4 2\n");
    ASSERT_TRUE(r.scene) << r.error;
    const auto& n = r.mesh(0).vertices->normals;
    const float h = 1.0f / std::sqrt(2.0f);
    // In the model's axes: the file's +z is -y, its +y is +z.
    EXPECT_NEAR(n.data[0].v[0], 0, 1e-6);
    EXPECT_NEAR(n.data[0].v[1], -h, 1e-6);
    EXPECT_NEAR(n.data[0].v[2], h, 1e-6);
    EXPECT_NEAR(n.data[2].v[1], -1, 1e-6);  // only the first face
    EXPECT_NEAR(n.data[3].v[2], 1, 1e-6);   // only the second face
}

TEST(ObjRead, LineEndingsAndSkippedLines) {
    const std::string lf = "# c\nmtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv\t9 9 9\nvp 0.5\ns 1\nusemtl m\nf 1 2 3";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Read a(lf), b(crlf);
    ASSERT_TRUE(a.scene) << a.error;
    ASSERT_TRUE(b.scene) << b.error;
    EXPECT_EQ(a.triangles(0), 1u);
    EXPECT_EQ(b.triangles(0), 1u);
    EXPECT_EQ(a.vertices(0), 3u);
}

TEST(ObjRead, CraftedFilesAreRefused) {
    const std::string t = TRIANGLE;
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "no faces"},
        {t, "no faces"},
        {"v\n" + t + "f 1 2 3\n", "line 1: a vertex line without data"},
        {"v 1 2 3 4 5 6 7\n", "more than six numbers"},
        {"vn\n", "no number"},
        {"vn   # nothing\n", "not a number"},
        {"v 1 x 3\n", "not a number"},
        {"v 1 2 3 note\n", "not a number"},
        {t + "f a b c\n", "not a face corner"},
        {t + "f 1 2 3x\n", "not a face corner"},
        {t + "f 1 2 -\n", "not a face corner"},
        // Truncated in the middle of a face: the last line is read as it stands.
        {t + "f 1 2 3\nf 1 2 3", ""},
        {t + "f 1 2 3\nf 1 2 3" + std::string(1, '\0'), "not a face corner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Read r(c.text);
        if (*c.why == 0) {
            EXPECT_TRUE(r.scene) << r.error;
            continue;
        }
        EXPECT_FALSE(r.scene);
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    }
}

// What the reader reads on: an index that names no record read so far is an
// absent one (a vertex of zeros), a '/' after the normal index is passed over
// before the next corner, and group lines without faces give empty meshes.
TEST(ObjRead, OutOfRangeIndicesStrayCornersAndEmptyGroupsReadOn) {
    const std::string t = TRIANGLE;
    struct Case {
        std::string text;
        std::vector<uint64_t> triangles;  // per mesh
        uint64_t vertices;                // of the first mesh
        bool zero_vertex;                 // its last vertex is (0, 0, 0, 0)
    };
    const Case cases[] = {
        {t + "f 1 2 4\n", {1}, 3, true},
        {t + "f 1 2 -4\n", {1}, 3, true},
        {t + "f 1 2 99999999999999999999999\n", {1}, 3, true},
        {t + "f 1/1 2 3\n", {1}, 3, false},
        {t + "vn 0 0 1\nf 1//1 2//1 3//2\n", {1}, 3, false},
        // "f 1/1/1/2/1/1 3/1/1": the '/' after the first corner's normal, then corner 2.
        {t + "vt 0 0\nvn 0 0 1\nf 1/1/1/2/1/1 3/1/1\n", {1}, 3, false},
        {"g one\n" + t + "g two\n", {0, 0}, 0, false},
        // Lines that begin with "g" or "o" and no face: meshes without triangles.
        {"games:x:5:60:games:/usr/games:/usr/sbin/nologin\noperator:x:11:0::/root:/bin/sh\n", {0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Read r(c.text);
        ASSERT_TRUE(r.scene) << r.error;
        ASSERT_EQ(r.meshes(), c.triangles.size());
        for (size_t i = 0; i < c.triangles.size(); i++) EXPECT_EQ(r.triangles(i), c.triangles[i]) << i;
        EXPECT_EQ(r.vertices(0), c.vertices);
        if (c.zero_vertex) {
            const auto& p = r.mesh(0).vertices->positions.data[c.vertices - 1];
            for (int k = 0; k < 4; k++) EXPECT_EQ(p.v[k], 0.0f) << k;
            const auto& color = r.mesh(0).vertices->colors.data[c.vertices - 1];
            for (int k = 0; k < 4; k++) EXPECT_EQ(color.v[k], 0.0f) << k;
        }
    }
}

// ---- writer ----------------------------------------------------------------

struct Mesh_Builder {
    std::vector<kam::Vec4> positions, normals, colors;
    std::vector<kam::Vec2> uvs[4];
    std::vector<uint32_t> indices;
    kam::FBX_Vertices vertices{};
    FBX_Mesh mesh{};
    FBX_Mesh& build() {
        vertices.positions = {positions.data(), positions.size()};
        vertices.normals = {normals.data(), normals.size()};
        vertices.colors = {colors.data(), colors.size()};
        kam::Slice<kam::Vec2>* channels[4] = {&vertices.uv0, &vertices.uv1, &vertices.uv2, &vertices.uv3};
        for (int i = 0; i < 4; ++i) *channels[i] = {uvs[i].data(), uvs[i].size()};
        mesh.vertices = &vertices;
        mesh.indices = {indices.data(), indices.size()};
        mesh.transform.scale = kam::FBX_Vector{{1, 1, 1, 0}};
        return mesh;
    }
    static Mesh_Builder triangle() {
        Mesh_Builder b;
        b.positions = {{{0, 0, 0, 1}}, {{1, 0, 0, 1}}, {{0, 1, 0, 1}}};
        b.indices = {0, 1, 2};
        return b;
    }
};

std::string format(std::vector<FBX_Mesh> meshes) {
    kam::FBX_Model model{};
    model.meshes = {meshes.data(), meshes.size()};
    FBX_Scene scene{};
    scene.models = {&model, meshes.empty() ? 0u : 1u};
    std::string out;
    EXPECT_TRUE(kam::obj_format(&scene, &out));
    return out;
}

TEST(ObjWrite, Numbers) {
    const struct {
        float value;
        const char* text;
    } cases[] = {{1, "+1"},          {0.5f, "+0.5"}, {100, "+100"},  {0.1f, "+0.1"},
                 {-0.0f, "-0"},      {1e-7f, "+0.0000001"},          {-2.25f, "-2.25"},
                 {NAN, "NaN"},       {INFINITY, "+Inf"},             {-INFINITY, "-Inf"},
                 {16777216, "+16777216"}};
    for (const auto& c : cases) {
        std::string out;
        kam::write_float(&out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(ObjWrite, OneTriangleExactly) {
    Mesh_Builder b = Mesh_Builder::triangle();
    EXPECT_EQ(format({b.build()}),
              "v +0 +0 -0\nv +1 +0 -0\nv +0 +0 -1\n"
              "vt +0 +0\nvt +0 +0\nvt +0 +0\n"
              "vn +0 +0 +0\nvn +0 +0 +0\nvn +0 +0 +0\n"
              "f 1 2 3\n");
}

TEST(ObjWrite, CornerFormsAndMeshBase) {
    Mesh_Builder n = Mesh_Builder::triangle();
    n.normals = {{{0, 0, 1, 1}}, {{0, 0, 1, 1}}, {{0, 0, 1, 1}}};
    const std::string with_normals = format({n.build()});
    EXPECT_NE(with_normals.find("vn +0 +1 -0\n"), std::string::npos) << with_normals;
    EXPECT_NE(with_normals.find("f 1//1 2//2 3//3\n"), std::string::npos);
    Mesh_Builder u = n;
    u.uvs[0] = {{{0, 0}}, {{1, 0}}, {{0, 1}}};
    EXPECT_NE(format({u.build()}).find("f 1/1/1 2/2/2 3/3/3\n"), std::string::npos);
    Mesh_Builder a = Mesh_Builder::triangle(), c = Mesh_Builder::triangle();
    const std::string two = format({a.build(), c.build()});
    EXPECT_NE(two.find("f 1 2 3\nv "), std::string::npos);
    EXPECT_NE(two.find("f 4 5 6\n"), std::string::npos);
    EXPECT_EQ(format({}), "");
}

TEST(ObjWrite, MismatchedCountsWarnAndFillZeros) {
    Mesh_Builder b = Mesh_Builder::triangle();
    b.positions.push_back({{1, 1, 0, 1}});
    b.colors = {{{1, 0.5f, 0.25f, 1}}, {{1, 1, 1, 1}}};
    b.uvs[1] = {{{0.5f, 0.5f}}};
    b.uvs[3] = {{{0, 0}}, {{0, 0}}, {{0, 0}}, {{0, 0}}};
    kio_testing::Log_Capture log;
    const std::string text = format({b.build()});
    EXPECT_TRUE(log.has(base::Log_Level::Warning, "Mesh has 4 positions but 2 colors"));
    EXPECT_TRUE(log.has(base::Log_Level::Warning, "Mesh has 2 UV channels. Only the first channel will be exported."));
    EXPECT_TRUE(log.has(base::Log_Level::Warning, "Mesh has 4 positions but 1 UVs"));
    EXPECT_NE(text.find("v +1 +0 -0 +1 +1 +1\nv +0 +0 -1 +0 +0 +0\nv +1 +0 -1 +0 +0 +0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vt +0.5 +0.5\nvt +0 +0\n"), std::string::npos);
    EXPECT_NE(text.find("f 1/1 2/2 3/3\n"), std::string::npos);
}

// A file without colours reads as black vertices; written again, every "v"
// line carries the colour columns (black) and reads back the same. Black
// beside other colours stays.
TEST(ObjWrite, MeshesWithColoursWriteThemEvenWhenBlack) {
    Read bare(std::string(TRIANGLE) + "f 1 2 3\n");
    ASSERT_TRUE(bare.scene) << bare.error;
    ASSERT_EQ(bare.mesh(0).vertices->colors.count, 3u);
    std::string out;
    ASSERT_TRUE(kam::obj_format(bare.scene, &out));
    // Written back in the axes the file had.
    EXPECT_EQ(out.substr(0, out.find("vt")), "v +0 +0 -0 +0 +0 +0\nv +1 +0 -0 +0 +0 +0\nv +0 +1 -0 +0 +0 +0\n");
    Read again(out);
    ASSERT_TRUE(again.scene) << again.error;
    const auto& c = again.mesh(0).vertices->colors;
    for (uint64_t i = 0; i < c.count; ++i)
        EXPECT_EQ(std::vector<float>(c.data[i].v, c.data[i].v + 4), (std::vector<float>{0, 0, 0, 1}));

    Read mixed("v 0 0 0 0 0 0\nv 1 0 0 1 0.5 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(mixed.scene) << mixed.error;
    std::string coloured;
    ASSERT_TRUE(kam::obj_format(mixed.scene, &coloured));
    EXPECT_EQ(coloured.substr(0, coloured.find("vt")),
              "v +0 +0 -0 +0 +0 +0\nv +1 +0 -0 +1 +0.5 +0\nv +0 +1 -0 +0 +0 +0\n");
}

TEST(ObjWrite, TransformIsBakedNormalsStayUnit) {
    Mesh_Builder b = Mesh_Builder::triangle();
    b.normals = {{{3, 0, 0, 1}}, {{0, 3, 0, 1}}, {{0, 0, 3, 1}}};
    FBX_Mesh& m = b.build();
    m.transform.scale = kam::FBX_Vector{{2, 2, 2, 0}};
    // A quarter turn about z: x goes to y.
    const float s = std::sqrt(0.5f);
    m.transform.rotation = kam::FBX_Vector{{0, 0, s, s}};
    m.transform.translation = kam::FBX_Vector{{10, 0, 0, 0}};
    Read r(format({m}));
    ASSERT_TRUE(r.scene) << r.error;
    const auto& p = r.mesh(0).vertices->positions;
    const auto& n = r.mesh(0).vertices->normals;
    // Model (1, 0, 0) -> scaled (2, 0, 0) -> turned (0, 2, 0) -> moved
    // (10, 2, 0), written in the file's axes and read back into the model's.
    EXPECT_NEAR(p.data[1].v[0], 10, 1e-5);
    EXPECT_NEAR(p.data[1].v[1], 2, 1e-5);
    EXPECT_NEAR(p.data[1].v[2], 0, 1e-5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(std::sqrt(n.data[i].v[0] * n.data[i].v[0] + n.data[i].v[1] * n.data[i].v[1] + n.data[i].v[2] * n.data[i].v[2]), 1, 1e-5);
}

TEST(ObjRoundTrip, ReadWriteReadKeepsCountsAndGeometry) {
    std::string text = "o Box\n";
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i & 1) + " " + std::to_string((i >> 1) & 1) + " " + std::to_string(i >> 2) + "\n";
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 -1\nvn 0 0 1\n";
    text += "f 1/1/1 3/2/1 4/3/1 2/1/1\nf 5/1/2 6/2/2 8/3/2 7/1/2\nf 1 2 6 5\no Other\nf 2 4 8\n";
    Read first(text);
    ASSERT_TRUE(first.scene) << first.error;
    ASSERT_EQ(first.meshes(), 3u);
    std::string out;
    ASSERT_TRUE(kam::obj_format(first.scene, &out));
    Read second(out);
    ASSERT_TRUE(second.scene) << second.error;
    ASSERT_EQ(second.meshes(), 1u);
    uint64_t vertices = 0, triangles = 0;
    for (uint64_t i = 0; i < first.meshes(); ++i) {
        vertices += first.vertices(i);
        triangles += first.triangles(i);
    }
    EXPECT_EQ(second.vertices(0), vertices);
    EXPECT_EQ(second.triangles(0), triangles);
    // The writer and the reader agree on the axes: positions come back where they were.
    const auto& a = first.mesh(1).vertices->positions;
    const auto& b = second.mesh(0).vertices->positions;
    for (uint64_t i = 0; i < a.count; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(b.data[i].v[k], a.data[i].v[k]) << i << " " << k;
    EXPECT_EQ(second.mesh(0).vertices->uv0.data[1].v[0], 1.0f);
}

// ---- registry rows ---------------------------------------------------------

class Obj_Rows : public kam_testing::Kam_Test {};

TEST_F(Obj_Rows, ReadsByNameAndRefusesBadFiles) {
    kam_testing::write_host_file(host("a.obj"), std::string(TRIANGLE) + "f 1 2 3\n");
    kam_testing::write_host_file(host("bad.obj"), std::string(TRIANGLE) + "f 1 2 x\n");
    kam::Resource* ok = kam::read_file(&ctx, host("a.obj"), 0, "OBJ", kio::Cache_Policy{});
    kam::Resource* bad = kam::read_file(&ctx, host("bad.obj"), 0, "OBJ", kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(ok), kam::Status::COMPLETED);
    EXPECT_EQ(kam::wait(bad), kam::Status::MALFORMED);
    auto* scene = static_cast<FBX_Scene*>(kam::result(ok));
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->models.count, 1u);
    EXPECT_EQ(scene->models.data[0].meshes.data[0].indices.count, 3u);
    kam::dispose(ok);
    kam::dispose(bad);
    drain();
}

// A model file above the limit is refused with its size before any of it is
// read (a sparse file: no disk space is used); one just under is read.
TEST_F(Obj_Rows, AModelFileAboveTheSizeLimitIsRefusedUnread) {
    for (const auto& [name, handler] : {std::pair{"huge.obj", "OBJ"}, std::pair{"huge.abc", "ABC"}}) {
        SCOPED_TRACE(name);
        { std::ofstream(host(name)) << std::string(TRIANGLE) << "f 1 2 3\n"; }
        std::filesystem::resize_file(host(name), kam::MODEL_FILE_LIMIT + 1);
        kam::Resource* r = kam::read_file_of_kind(&ctx, host(name), 0, kam::KIND_MODEL, kio::Cache_Policy{});
        EXPECT_EQ(kam::wait(r), kam::Status::MALFORMED);
        EXPECT_EQ(kam::reason(r), std::string(handler) + ": the file is 1.1 GB; models larger than 1 GB are not read");
        kam::dispose(r);
        drain();
        std::filesystem::remove(host(name));
    }
}

// A scene export of the builder's mesh (which keeps the vertices until the
// write is done); the arena owns the records the scene points to.
kam::Scene_Export* scene_export_of(Mesh_Builder& b) {
    std::pmr::polymorphic_allocator<kam::Scene_Export> records(base::context_allocator());
    auto* record = records.new_object<kam::Scene_Export>();
    record->arena = new base::Arena(4096);
    auto* model =
        static_cast<kam::FBX_Model*>(record->arena->allocate(sizeof(kam::FBX_Model), alignof(kam::FBX_Model)));
    *model = kam::FBX_Model{};
    auto* mesh = static_cast<FBX_Mesh*>(record->arena->allocate(sizeof(FBX_Mesh), alignof(FBX_Mesh)));
    *mesh = b.build();
    model->meshes = {mesh, 1};
    record->scene.models = {model, 1};
    return record;
}

// A write whose finished file cannot take its name (a folder of that name
// is in the way) says why, in the system's words, and leaves nothing behind.
TEST_F(Obj_Rows, AWriteThatCannotTakeItsNameSaysWhy) {
    std::filesystem::create_directories(root + "/taken.obj/inside");
    Mesh_Builder b = Mesh_Builder::triangle();
    kam::Resource* w = kam::write_file(&ctx, host("taken.obj"), "OBJ", scene_export_of(b), 1, kio::Cache_Policy{});
    EXPECT_NE(kam::wait(w), kam::Status::COMPLETED);
    const std::string why = kam::reason(w);
    kam::dispose(w);
    drain();
    EXPECT_EQ(why, "the written file could not take its name: Is a folder") << why;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

TEST_F(Obj_Rows, WritesASceneExport) {
    Mesh_Builder b = Mesh_Builder::triangle();
    kam::Resource* w = kam::write_file(&ctx, host("out.obj"), "OBJ", scene_export_of(b), 1, kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    drain();
    EXPECT_EQ(kam_testing::read_host_file(host("out.obj")).substr(0, 11), "v +0 +0 -0\n");
}

}  // namespace

// ---- assimp as an independent reader and writer ----------------------------

namespace {

using kam_testing::Assimp_Info;
using kam_testing::assimp_info;
using kam_testing::have_assimp;

// A box of six faces with their own normals: no two corners alike.
std::string box_text() {
    std::string text = "o Box\n";
    for (int i = 0; i < 8; ++i)
        text += "v " + std::to_string(i & 1) + " " + std::to_string(((i >> 1) & 1) * 2) + " " + std::to_string((i >> 2) * 3) + "\n";
    text += "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    text += "f 1//1 5//1 7//1 3//1\nf 2//2 4//2 8//2 6//2\nf 1//3 2//3 6//3 5//3\n"
            "f 3//4 7//4 8//4 4//4\nf 1//5 3//5 4//5 2//5\nf 5//6 6//6 8//6 7//6\n";
    return text;
}

}  // namespace

TEST_F(Obj_Rows, AssimpReadsOurOutputWithTheSameCounts) {
    if (!have_assimp()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    Read box(box_text());
    ASSERT_TRUE(box.scene) << box.error;
    std::string out;
    ASSERT_TRUE(kam::obj_format(box.scene, &out));
    kam_testing::write_host_file(host("ours.obj"), out);
    const Assimp_Info info = assimp_info(host("ours.obj"));
    EXPECT_EQ(info.meshes, 1);
    EXPECT_EQ(info.vertices, long(box.vertices(1)));
    EXPECT_EQ(info.faces, long(box.triangles(1)));
    EXPECT_EQ(info.vertices, 24);
    EXPECT_EQ(info.faces, 12);
    // Read into the model's axes and written back into the file's: the box
    // assimp sees is the one the text gave.
    EXPECT_FLOAT_EQ(info.min[0], 0);
    EXPECT_FLOAT_EQ(info.min[1], 0);
    EXPECT_FLOAT_EQ(info.min[2], 0);
    EXPECT_FLOAT_EQ(info.max[0], 1);
    EXPECT_FLOAT_EQ(info.max[1], 2);
    EXPECT_FLOAT_EQ(info.max[2], 3);
}

TEST_F(Obj_Rows, ReadsWhatAssimpWrites) {
    if (!have_assimp()) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    kam_testing::write_host_file(host("box.obj"), box_text());
    const std::string command = "cd '" + root + "' && assimp export box.obj theirs.obj >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string theirs = kam_testing::read_host_file(host("theirs.obj"));
    Read r(theirs);
    ASSERT_TRUE(r.scene) << r.error;
    // assimp writes "g Box" before the faces: an empty first mesh, then Box.
    ASSERT_EQ(r.meshes(), 2u);
    EXPECT_EQ(r.triangles(0), 0u);
    EXPECT_EQ(r.name(1), "Box");
    EXPECT_EQ(r.triangles(1), 12u);
    EXPECT_EQ(r.vertices(1), 24u);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const auto& p = r.mesh(1).vertices->positions;
    for (uint64_t i = 0; i < p.count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p.data[i].v[k]);
            hi[k] = std::max(hi[k], p.data[i].v[k]);
        }
    // The file's box (0..1, 0..2, 0..3), Y-up, in the model's Z-up axes.
    EXPECT_EQ(lo[0], 0);
    EXPECT_EQ(lo[1], -3);
    EXPECT_EQ(lo[2], 0);
    EXPECT_EQ(hi[0], 1);
    EXPECT_EQ(hi[1], 0);
    EXPECT_EQ(hi[2], 2);
}

// A file Blender's own OBJ exporter wrote (kam/tests/data/make_blender_obj.py):
// a cube of size 2 at the origin and a smooth UV sphere of radius 1 (16
// segments, 8 rings) at x = 3, with texture coordinates and normals. Blender
// counts 12 and 224 triangles; assimp reads 24 and 151 distinct corners.
TEST_F(Obj_Rows, ReadsWhatBlenderWrites) {
    Read r(kam_testing::read_host_file(kam_testing::fixture("blender_scene.obj")));
    ASSERT_TRUE(r.scene) << r.error;
    // "o Cube" stands before the first face: an empty first mesh, as for assimp's file.
    ASSERT_EQ(r.meshes(), 3u);
    EXPECT_EQ(r.triangles(0), 0u);
    struct Expect {
        const char* name;
        uint64_t triangles, vertices;
        float lo[3], hi[3];   // in the model's axes (x, -z, y) of the file
    } expect[] = {
        {"Cube", 12, 24, {-1, -1, -1}, {1, 1, 1}},
        {"Sphere", 224, 151, {2, -1, -1}, {4, 1, 1}},
    };
    for (uint64_t m = 1; m < 3; ++m) {
        const Expect& e = expect[m - 1];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r.name(m), e.name);
        EXPECT_EQ(r.triangles(m), e.triangles);
        EXPECT_EQ(r.vertices(m), e.vertices);
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        const auto& p = r.mesh(m).vertices->positions;
        for (uint64_t i = 0; i < p.count; ++i)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p.data[i].v[k]);
                hi[k] = std::max(hi[k], p.data[i].v[k]);
            }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], e.lo[k], 1e-5) << k;
            EXPECT_NEAR(hi[k], e.hi[k], 1e-5) << k;
        }
    }
    if (!have_assimp()) return;
    const Assimp_Info info = assimp_info(kam_testing::fixture("blender_scene.obj"));
    EXPECT_EQ(info.vertices, long(r.vertices(1) + r.vertices(2)));
    EXPECT_EQ(info.faces, long(r.triangles(1) + r.triangles(2)));
}

// A box Blender placed at (1, 2, 3), away from every axis
// (kam/tests/data/make_blender_offset.py), lands there: Blender is Z-up like
// the model, its OBJ exporter Y-up like every OBJ file. Its normals turn with it.
TEST_F(Obj_Rows, BlenderPlacesAreKept) {
    Read r(kam_testing::read_host_file(kam_testing::fixture("blender_offset_box.obj")));
    ASSERT_TRUE(r.scene) << r.error;
    ASSERT_EQ(r.meshes(), 2u);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    const auto& p = r.mesh(1).vertices->positions;
    const auto& n = r.mesh(1).vertices->normals;
    for (uint64_t i = 0; i < p.count; ++i)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p.data[i].v[k]);
            hi[k] = std::max(hi[k], p.data[i].v[k]);
        }
    const float want_lo[3] = {0.5f, 1, 2.75f}, want_hi[3] = {1.5f, 3, 3.25f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], want_lo[k], 1e-5) << k;
        EXPECT_NEAR(hi[k], want_hi[k], 1e-5) << k;
    }
    // Every corner's normal points out of the box's centre.
    const float centre[3] = {1, 2, 3};
    for (uint64_t i = 0; i < p.count; ++i) {
        float d = 0;
        for (int k = 0; k < 3; ++k) d += (p.data[i].v[k] - centre[k]) * n.data[i].v[k];
        EXPECT_GT(d, 0) << i;
    }
}
