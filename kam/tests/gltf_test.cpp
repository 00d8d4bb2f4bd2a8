// The glTF writer: the document's structure for the cases that matter, and
// the Khronos glTF validator's verdict on what we write.
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kam/format_gltf.h"
#include "kam/format_obj.h"
#include "kam/tests/kam_fixture.h"

extern char** environ;

namespace {

struct Mesh_Data {
    std::vector<kam::Vec4> positions, normals, colors;
    std::vector<kam::Vec2> uv1;
    std::vector<uint32_t> indices;
};

struct Scene {
    std::vector<kam::FBX_Vertices> vertices;
    std::vector<kam::FBX_Mesh> meshes;
    kam::FBX_Model model{};
    kam::FBX_Scene scene{};
    explicit Scene(std::vector<Mesh_Data>& data) {
        vertices.resize(data.size());
        meshes.resize(data.size());
        for (size_t i = 0; i < data.size(); i++) {
            Mesh_Data& d = data[i];
            vertices[i].positions = {d.positions.data(), d.positions.size()};
            vertices[i].normals = {d.normals.data(), d.normals.size()};
            vertices[i].colors = {d.colors.data(), d.colors.size()};
            vertices[i].uv1 = {d.uv1.data(), d.uv1.size()};
            meshes[i].vertices = &vertices[i];
            meshes[i].indices = {d.indices.data(), d.indices.size()};
        }
        model.meshes = {meshes.data(), meshes.size()};
        scene.models = {&model, 1};
    }
};

Mesh_Data triangle() {
    Mesh_Data d;
    d.positions = {{{0, 0, 0, 1}}, {{2, 0, -1, 1}}, {{0, 3, 0, 1}}};
    d.normals = {{{0, 0, 1, 0}}, {{0, 0, 1, 0}}, {{0, 0, 1, 0}}};
    d.indices = {0, 1, 2};
    return d;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(Gltf, Base64FollowsTheStandardAlphabetAndPadding) {
    EXPECT_EQ(kam::base64_encode("", 0), "");
    EXPECT_EQ(kam::base64_encode("f", 1), "Zg==");
    EXPECT_EQ(kam::base64_encode("fo", 2), "Zm8=");
    EXPECT_EQ(kam::base64_encode("foo", 3), "Zm9v");
    const uint8_t high[3] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(kam::base64_encode(high, 3), "+/+/");
}

TEST(Gltf, DocumentStructure) {
    struct Case {
        const char* name;
        std::vector<Mesh_Data> meshes;
        bool ok;
        std::vector<std::pair<std::string, size_t>> counts;   // substring, occurrences
    };
    Mesh_Data points = triangle();
    points.indices.clear();
    Mesh_Data colored = triangle();
    colored.colors = {{{1, 0, 0, 1}}, {{0, 1, 0, 1}}, {{0, 0, 1, 1}}};
    colored.uv1 = {{{0, 0}}, {{1, 0}}, {{0, 1}}};
    Mesh_Data short_normals = triangle();
    short_normals.normals.pop_back();
    Mesh_Data bad_index = triangle();
    bad_index.indices[2] = 3;
    Mesh_Data not_finite = triangle();
    not_finite.positions[1].v[0] = NAN;
    Mesh_Data black = triangle();
    black.colors = {{{0, 0, 0, 1}}, {{0, 0, 0, 1}}, {{0, 0, 0, 1}}};
    Mesh_Data no_direction = triangle();
    no_direction.normals[1] = {{0, 0, 0, 0}};
    const Case cases[] = {
        // Z-up (0,0,0), (2,0,-1), (0,3,0) is Y-up (0,0,0), (2,-1,0), (0,0,-3).
        {"one triangle",
         {triangle()},
         true,
         {{"\"byteLength\":12,", 2},
          {"\"byteLength\":48,", 4},
          {"\"mesh\":0", 1},
          {"\"POSITION\"", 1},
          {"\"NORMAL\"", 1},
          {"\"min\":[0,-1,-3],\"max\":[2,0,-0]", 1},
          {"\"mode\":4", 1},
          {"\"uri\":", 3}}},
        // Nothing to draw: no node, no mesh.
        {"no positions", {Mesh_Data{}, triangle()}, true, {{"\"mesh\":0", 1}, {"\"mesh\":1", 0}, {"\"POSITION\"", 1}}},
        // Colours are written as they are, black ones too; a normal without direction drops the normals.
        {"black colours", {black}, true, {{"\"COLOR_0\"", 1}, {"\"NORMAL\"", 1}}},
        {"zero normal", {no_direction}, true, {{"\"NORMAL\"", 0}, {"\"POSITION\"", 1}}},
        {"points", {points}, true, {{"\"mode\":0", 1}, {"\"indices\"", 0}, {"\"uri\":", 2}}},
        {"colour and second uv",
         {colored},
         true,
         {{"\"COLOR_0\"", 1}, {"\"COLOR\"", 0}, {"\"TEXCOORD_1\"", 1}, {"\"TEXCOORD_0\"", 0}}},
        {"normals shorter than positions", {short_normals}, true, {{"\"NORMAL\"", 0}, {"\"POSITION\"", 1}}},
        {"two meshes", {triangle(), triangle()}, true, {{"\"nodes\":[0,1]", 1}, {"\"mesh\":1", 1}}},
        {"index past the positions", {bad_index}, false, {}},
        {"position not finite", {not_finite}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<Mesh_Data> data = c.meshes;
        Scene s(data);
        std::string text;
        ASSERT_EQ(kam::gltf_format(&s.scene, &text), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(text.empty()) << c.name;
            continue;
        }
        EXPECT_NE(text.back(), '\0');
        EXPECT_NE(text.find("\"version\":\"2.0\""), std::string::npos);
        for (const auto& [what, n] : c.counts) EXPECT_EQ(occurrences(text, what), n) << c.name << ": " << what;
    }
}

// The validator's error count for a document, or -1 when it cannot run here.
int validator_errors(const std::string& path) {
    const char* script =
        "let v;try{v=require('gltf-validator')}catch(e){process.exit(3)}"
        "const b=new Uint8Array(require('fs').readFileSync(process.argv[1]));"
        "v.validateBytes(b).then(r=>{for(const m of r.issues.messages)if(m.severity==0)console.log(m.code,m.pointer);"
        "console.log('errors',r.issues.numErrors);process.exit(r.issues.numErrors?1:0)})"
        ".catch(e=>{console.log(e);process.exit(2)})";
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "NODE_PATH=", 10) != 0) env.emplace_back(*e);
    env.emplace_back("NODE_PATH=/usr/lib/node_modules:/usr/local/lib/node_modules");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = "node", a1 = "-e", a2 = script, a3 = path;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    const int code = WEXITSTATUS(status);
    return code == 0 ? 0 : code == 1 ? 1 : -1;
}

using kam_testing::Kam_Test;
using kam_testing::read_host_file;

// Nodes and meshes carry no name, whatever the mesh is called. Positions turn
// Y-up, normals with them; texture coordinates count from the top.
TEST(Gltf, UnnamedNodesAxesAndTextureOrigin) {
    std::vector<Mesh_Data> data = {triangle()};
    data[0].normals[0] = {{0, 2, 0, 0}};
    data[0].uv1 = {{{0.25f, 0.0f}}, {{1, 0.75f}}, {{0, 1}}};
    Scene s(data);
    const char raw[] = "Box \"1\"\\a\x01\xff\xc3\xa9";
    s.meshes[0].name = {raw, sizeof raw - 1};
    std::string text;
    ASSERT_TRUE(kam::gltf_format(&s.scene, &text));
    EXPECT_EQ(occurrences(text, "\"name\""), 0u) << text;
    // The normal buffer: (0, 2, 0) is the unit (0, 0, -1) in Y-up axes.
    const float unit[4] = {0, 0, -1, 0};
    EXPECT_NE(text.find(kam::base64_encode(unit, 16).substr(0, 20)), std::string::npos);
    const float uv[6] = {0.25f, 1.0f, 1.0f, 0.25f, 0.0f, 0.0f};
    EXPECT_NE(text.find(kam::base64_encode(uv, sizeof uv)), std::string::npos);
}

TEST_F(Kam_Test, GltfOutputPassesTheKhronosValidator) {
    Mesh_Data colored = triangle();
    colored.colors = {{{1, 0, 0, 1}}, {{0, 1, 0, 1}}, {{0, 0, 1, 1}}};
    Mesh_Data points = triangle();
    points.indices.clear();
    std::vector<Mesh_Data> data = {colored, points};
    Scene s(data);
    kam::Resource* w = kam::write_file(&ctx, host("out.gltf"), "GLTF", &s.scene, 1, kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    drain();
    EXPECT_EQ(s.scene.use_count, 0u);   // the row's clone and free balance
    const std::string text = kam_testing::read_host_file(host("out.gltf"));
    ASSERT_FALSE(text.empty());
    const int errors = validator_errors(host("out.gltf"));
    if (errors < 0) GTEST_SKIP() << "the Khronos glTF validator (npm gltf-validator) is not installed";
    EXPECT_EQ(errors, 0) << text;
}

// Imported OBJ files as glTF: the Khronos validator finds no error and
// assimp reads the meshes with their faces, turned Y-up as the OBJ writer
// turns them (the model's (x, y, z) at (x, z, -y)), with the colours the
// model has (black, as the reader gives them, for a file without colours).
// The Blender file starts with an empty group, which has nothing to export.
TEST_F(Kam_Test, ImportedObjFilesAsGltfPassTheValidatorAndAssimp) {
    // An asymmetric box, x 0..1, y 0..2, z 0..3 in the model, red where y is 2.
    std::string box = "o Box\n";
    for (int i = 0; i < 8; ++i)
        box += "v " + std::to_string(i & 1) + " " + std::to_string(((i >> 1) & 1) * 2) + " " +
               std::to_string((i >> 2) * 3) + ((i >> 1) & 1 ? " 1 0 0\n" : " 0 0 1\n");
    box += "f 1 5 7 3\nf 2 4 8 6\nf 1 2 6 5\nf 3 7 8 4\nf 1 3 4 2\nf 5 6 8 7\n";
    struct Case {
        const char* name;
        std::string text;
        long meshes, faces;
        float lo[3], hi[3];
        bool black;  // the file has no colours: the model's are black
    } cases[] = {
        // Y-up in the OBJ file, Z-up in the model, Y-up again in the glTF file.
        {"box", box, 1, 12, {0, 0, 0}, {1, 2, 3}, false},
        {"blender", read_host_file(kam_testing::fixture("blender_scene.obj")), 2, 236, {-1, -1, -1}, {4, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kam::Obj_Result r = kam::obj_read_text(c.text.data(), c.text.size());
        ASSERT_TRUE(r.ok) << r.error;
        const std::string path = host(std::string(c.name) + ".gltf");
        kam::Resource* w = kam::write_file(&ctx, path, "GLTF", r.scene, 1, kio::Cache_Policy{});
        ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
        kam::dispose(w);
        drain();
        kam::obj_free(r.scene);
        const std::string text = read_host_file(path);
        EXPECT_EQ(occurrences(text, "\"COLOR_0\""), size_t(c.meshes));
        EXPECT_EQ(occurrences(text, "\"name\""), 0u);
        const int errors = validator_errors(path);
        if (errors >= 0) {
            EXPECT_EQ(errors, 0);
        }
        if (!kam_testing::have_assimp()) continue;
        const kam_testing::Assimp_Info info = kam_testing::assimp_info(path);
        EXPECT_EQ(info.meshes, c.meshes) << info.text;
        EXPECT_EQ(info.faces, c.faces) << info.text;
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(info.min[k], c.lo[k], 1e-5) << k;
            EXPECT_NEAR(info.max[k], c.hi[k], 1e-5) << k;
        }
        // The colours assimp reads, through its PLY writer: red and blue corners
        // and none black, or all black.
        const std::string ply = host(std::string(c.name) + ".ply");
        const std::string command = "assimp export '" + path + "' '" + ply + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string ply_text = read_host_file(ply);
        EXPECT_NE(ply_text.find("property uchar red"), std::string::npos);
        EXPECT_EQ(occurrences(ply_text, " 255 0 0 255\n") > 0, !c.black);
        EXPECT_EQ(occurrences(ply_text, " 0 0 255 255\n") > 0, !c.black);
        EXPECT_EQ(occurrences(ply_text, " 0 0 0 255\n") > 0, c.black);
    }
    if (validator_errors(host("box.gltf")) < 0)
        GTEST_SKIP() << "the Khronos glTF validator (npm gltf-validator) is not installed";
}

// Texture coordinates of an imported OBJ file come back from the glTF file as
// the OBJ file has them when assimp reads it (both at the bottom left).
TEST_F(Kam_Test, ObjTextureCoordinatesReadBackFromTheGltfFile) {
    if (!kam_testing::have_assimp()) GTEST_SKIP() << "assimp is not installed";
    const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.125\nvt 1 0.25\nvt 0 0.75\nf 1/1 2/2 3/3\n";
    kam::Obj_Result r = kam::obj_read_text(obj.data(), obj.size());
    ASSERT_TRUE(r.ok) << r.error;
    const std::string path = host("uv.gltf");
    kam::Resource* w = kam::write_file(&ctx, path, "GLTF", r.scene, 1, kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    drain();
    kam::obj_free(r.scene);
    const std::string back = host("uv_back.obj");
    const std::string command = "assimp export '" + path + "' '" + back + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::vector<std::pair<float, float>> uv;
    const std::string text = read_host_file(back);
    for (size_t at = text.find("\nvt "); at != std::string::npos; at = text.find("\nvt ", at + 1)) {
        float u = 0, v = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at + 4, "%f %f", &u, &v), 2);
        uv.emplace_back(u, v);
    }
    const std::pair<float, float> expected[] = {{0.25f, 0.125f}, {1.0f, 0.25f}, {0.0f, 0.75f}};
    ASSERT_EQ(uv.size(), 3u) << text;
    for (const auto& e : expected) {
        bool found = false;
        for (const auto& got : uv)
            found |= std::fabs(got.first - e.first) < 1e-5f && std::fabs(got.second - e.second) < 1e-5f;
        EXPECT_TRUE(found) << e.first << " " << e.second << "\n" << text;
    }
}

}  // namespace
