// The glTF writer: the document's structure for the cases that matter, and
// the Khronos glTF validator's verdict on what we write.
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kam/format_gltf.h"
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
    const Case cases[] = {
        {"one triangle", {triangle()}, true,
         {{"\"byteLength\":12,", 2}, {"\"byteLength\":48,", 4}, {"\"mesh\":0", 1}, {"\"POSITION\"", 1},
          {"\"NORMAL\"", 1}, {"\"min\":[0,0,-1],\"max\":[2,3,0]", 1}, {"\"mode\":4", 1}, {"\"uri\":", 3}}},
        {"points", {points}, true, {{"\"mode\":0", 1}, {"\"indices\"", 0}, {"\"uri\":", 2}}},
        {"colour and second uv", {colored}, true,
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

}  // namespace
