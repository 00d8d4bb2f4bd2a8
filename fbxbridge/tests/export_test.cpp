// The bridge's export: scenes imported from the FBX fixtures, exported and
// imported again, give the same records (meshes vertex by vertex, cameras,
// lights, skeletons and every sampled frame); the "FBX" writer row of the
// asset context writes the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "base/allocator.h"
#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "kam/tests/kam_fixture.h"

namespace {

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;

void ExpectNear(const kam::FBX_Vector& a, const kam::FBX_Vector& b, int lanes, double tolerance, const char* what) {
    for (int i = 0; i < lanes; i++) EXPECT_NEAR(a.v[i], b.v[i], tolerance) << what << " lane " << i;
}

// The same place, whichever of the two signs the quaternion takes. A record
// taken from a sheared world transform (a turned child of a non-uniformly
// scaled parent) holds no rotation of unit length: only its place compares.
void ExpectSameTransform(const kam::FBX_Transform& a, const kam::FBX_Transform& b, const char* what) {
    ExpectNear(a.translation, b.translation, 3, 1e-4, what);
    double length = 0;
    for (int i = 0; i < 4; i++) length += double(a.rotation.v[i]) * a.rotation.v[i];
    if (std::fabs(std::sqrt(length) - 1.0) > 1e-4) return;
    ExpectNear(a.scale, b.scale, 3, 1e-4, what);
    double dot = 0;
    for (int i = 0; i < 4; i++) dot += double(a.rotation.v[i]) * b.rotation.v[i];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-4) << what << " rotation";
}

void ExpectSameKeys(const kam::Slice<kam::FBX_Keyframe_Animation>& a, const kam::Slice<kam::FBX_Keyframe_Animation>& b,
                    bool camera) {
    ASSERT_EQ(a.count, b.count);
    for (uint64_t i = 0; i < a.count; i++) {
        ASSERT_EQ(a.data[i].frames.count, b.data[i].frames.count);
        for (uint64_t f = 0; f < a.data[i].frames.count; f++) {
            if (camera && f % 2 == 1) {
                EXPECT_NEAR(a.data[i].frames.data[f].translation.v[0], b.data[i].frames.data[f].translation.v[0], 1e-3)
                    << "field of view at " << f;
                continue;
            }
            ExpectSameTransform(a.data[i].frames.data[f], b.data[i].frames.data[f],
                                ("frame " + std::to_string(f)).c_str());
        }
    }
}

class FbxBridgeExportRoundTrip : public testing::TestWithParam<const char*> {};

TEST_P(FbxBridgeExportRoundTrip, ExportedSceneImportsAsTheSameRecords) {
    const std::string bytes = ReadBytes(Fixture(GetParam()));
    Imported first(bytes.data(), bytes.size());
    ASSERT_NE(first.r.scene, nullptr) << first.r.error;
    const fbxbridge::Export_Result exported = fbxbridge::export_scene(first.r.scene);
    ASSERT_TRUE(exported.ok) << exported.error;
    ASSERT_GT(exported.bytes.size(), 100u);
    // Kept for opening in other tools by hand.
    std::ofstream(testing::TempDir() + "/exported_" + GetParam(), std::ios::binary)
        .write((const char*)exported.bytes.data(), (std::streamsize)exported.bytes.size());
    Imported second(exported.bytes.data(), exported.bytes.size());
    ASSERT_NE(second.r.scene, nullptr) << second.r.error;
    const kam::FBX_Scene& a = *first.r.scene;
    const kam::FBX_Scene& b = *second.r.scene;
    ASSERT_EQ(a.animations.count, b.animations.count);
    for (uint64_t i = 0; i < a.animations.count; i++) {
        EXPECT_EQ(a.animations.data[i].frame_count, b.animations.data[i].frame_count);
        EXPECT_NEAR(a.animations.data[i].frame_rate, b.animations.data[i].frame_rate, 1e-4);
        EXPECT_NEAR(a.animations.data[i].time_range.beg, b.animations.data[i].time_range.beg, 1e-5);
    }
    ASSERT_EQ(a.models.count, b.models.count);
    for (uint64_t m = 0; m < a.models.count; m++) {
        const kam::FBX_Model &ma = a.models.data[m], &mb = b.models.data[m];
        ASSERT_EQ(ma.meshes.count, mb.meshes.count);
        for (uint64_t i = 0; i < ma.meshes.count; i++) {
            const kam::FBX_Mesh &x = ma.meshes.data[i], &y = mb.meshes.data[i];
            SCOPED_TRACE(std::string(x.node_name.data, x.node_name.length));
            EXPECT_EQ(std::string(x.node_name.data, x.node_name.length),
                      std::string(y.node_name.data, y.node_name.length));
            ExpectSameTransform(x.transform, y.transform, "mesh transform");
            // The triangle lists corner by corner (the import makes a vertex
            // of every corner it reads).
            ASSERT_EQ(x.indices.count, y.indices.count);
            EXPECT_EQ(x.skinned, y.skinned);
            for (uint64_t i = 0; i < x.indices.count; i++) {
                const uint32_t k = x.indices.data[i], l = y.indices.data[i];
                ASSERT_LT(k, x.vertices->positions.count);
                ASSERT_LT(l, y.vertices->positions.count);
                for (int c = 0; c < 3; c++) {
                    EXPECT_NEAR(x.vertices->positions.data[k].v[c], y.vertices->positions.data[l].v[c], 1e-5);
                    EXPECT_NEAR(x.vertices->normals.data[k].v[c], y.vertices->normals.data[l].v[c], 1e-5);
                    EXPECT_NEAR(x.vertices->colors.data[k].v[c], y.vertices->colors.data[l].v[c], 1e-5);
                }
                for (int c = 0; c < 2; c++)
                    EXPECT_NEAR(x.vertices->uv0.data[k].v[c], y.vertices->uv0.data[l].v[c], 1e-5);
                if (x.skinned && y.skinned)
                    for (int c = 0; c < 4; c++) {
                        EXPECT_NEAR(x.vertices->bone_weights.data[k].v[c], y.vertices->bone_weights.data[l].v[c], 1e-5);
                        if (x.vertices->bone_weights.data[k].v[c] > 0) {
                            EXPECT_EQ(x.vertices->bone_indices.data[k].v[c], y.vertices->bone_indices.data[l].v[c]);
                        }
                    }
            }
            ExpectSameKeys(x.keyframe_animations, y.keyframe_animations, false);
        }
        ASSERT_EQ(ma.skeleton == nullptr, mb.skeleton == nullptr);
        if (ma.skeleton) {
            ASSERT_EQ(ma.skeleton->bones.count, mb.skeleton->bones.count);
            for (uint64_t k = 0; k < ma.skeleton->bones.count; k++) {
                const kam::FBX_Bone &p = ma.skeleton->bones.data[k], &q = mb.skeleton->bones.data[k];
                EXPECT_EQ(std::string(p.name.data, p.name.length), std::string(q.name.data, q.name.length));
                EXPECT_EQ(p.bone_ref, q.bone_ref);
                ExpectSameTransform(p.global_transform, q.global_transform, "bone");
                ExpectSameTransform(p.inv_bind_pose, q.inv_bind_pose, "inverse bind pose");
            }
            ExpectSameKeys(ma.skeleton->animations, mb.skeleton->animations, false);
        }
    }
    ASSERT_EQ(a.cameras.count, b.cameras.count);
    for (uint64_t i = 0; i < a.cameras.count; i++) {
        const kam::FBX_Camera &x = a.cameras.data[i], &y = b.cameras.data[i];
        EXPECT_EQ(std::string(x.name.data, x.name.length), std::string(y.name.data, y.name.length));
        ExpectSameTransform(x.global_transform, y.global_transform, "camera");
        EXPECT_NEAR(x.fov, y.fov, 1e-3);
        EXPECT_NEAR(x.near_plane, y.near_plane, 1e-5);
        EXPECT_NEAR(x.far_plane, y.far_plane, 1e-3);
        EXPECT_NEAR(x.film_dimensions[0], y.film_dimensions[0], 1e-3);
        EXPECT_NEAR(x.film_dimensions[1], y.film_dimensions[1], 1e-3);
        ExpectSameKeys(x.keyframe_animations, y.keyframe_animations, true);
    }
    ASSERT_EQ(a.lights.count, b.lights.count);
    for (uint64_t i = 0; i < a.lights.count; i++) {
        const kam::FBX_Light &x = a.lights.data[i], &y = b.lights.data[i];
        EXPECT_EQ(x.light_type, y.light_type);
        ExpectNear(x.color, y.color, 3, 1e-5, "light colour");
        EXPECT_NEAR(x.intensity, y.intensity, 1e-5);
        ExpectNear(x.position, y.position, 3, 1e-4, "light position");
        EXPECT_NEAR(x.outer_angle, y.outer_angle, 1e-4);
        ExpectSameKeys(x.keyframe_animations, y.keyframe_animations, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FbxBridgeExportRoundTrip,
                         testing::Values("blender_scene_binary.fbx", "blender_camera_anim.fbx", "blender_skinned.fbx",
                                         "blender_uv_sphere.fbx", "assimp_box_binary.fbx",
                                         "handwritten_cube_fbx61.fbx"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

TEST(FbxBridgeExport, NothingToExportIsRefused) {
    const fbxbridge::Export_Result r = fbxbridge::export_scene(nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(r.bytes.empty());
}

// A scene exported with a password reads back with it; without it, or with
// another, the import is refused with the reader's message and no scene.
TEST(FbxBridgeExport, PasswordProtectedFileNeedsItsPassword) {
    Imported source(ReadBytes(Fixture("blender_takes_2.fbx")));
    ASSERT_NE(source.r.scene, nullptr) << source.r.error;
    fbxbridge::Export_Options options;
    options.password = "open sesame";
    const fbxbridge::Export_Result out = fbxbridge::export_scene(source.r.scene, options);
    ASSERT_TRUE(out.ok) << out.error;
    const std::string plain = "Mover|Take0";
    EXPECT_EQ(std::search(out.bytes.begin(), out.bytes.end(), plain.begin(), plain.end()), out.bytes.end())
        << "a take's name is readable in the protected file";
    struct Case {
        const char* password;
        bool opens;
    } cases[] = {{"open sesame", true}, {"open sesame!", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        fbxbridge::Import_Options in_options;
        in_options.password = c.password;
        const fbxbridge::Import_Result r = fbxbridge::import_scene(out.bytes.data(), out.bytes.size(), in_options);
        if (!c.opens) {
            EXPECT_EQ(r.scene, nullptr);
            EXPECT_EQ(r.error, "Wrong password");
            continue;
        }
        ASSERT_NE(r.scene, nullptr) << r.error;
        EXPECT_EQ(r.scene->animations.count, 2u);
        fbxbridge::free_scene(r.scene);
    }
    // A text file cannot carry the protection.
    options.ascii = true;
    const fbxbridge::Export_Result text = fbxbridge::export_scene(source.r.scene, options);
    EXPECT_FALSE(text.ok);
    EXPECT_FALSE(text.error.empty());
}

// The export's version and layout options reach the writer.
TEST(FbxBridgeExport, VersionAndTextOptionsReachTheFile) {
    Imported source(ReadBytes(Fixture("blender_takes_2.fbx")));
    ASSERT_NE(source.r.scene, nullptr) << source.r.error;
    struct Case {
        const char* version;
        bool ascii;
        const char* mark;  // found near the start of the file
    } cases[] = {{"FBX201400", false, "Kaydara FBX Binary"},
                 {"FBX202000", false, "Kaydara FBX Binary"},
                 {"FBX201400", true, "FBXVersion: 7400"},
                 {"FBX201100", true, "FBXVersion: 7100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.ascii ? " text" : " binary"));
        fbxbridge::Export_Options options;
        options.version = c.version;
        options.ascii = c.ascii;
        const fbxbridge::Export_Result out = fbxbridge::export_scene(source.r.scene, options);
        ASSERT_TRUE(out.ok) << out.error;
        const std::string head(out.bytes.begin(), out.bytes.begin() + std::min<size_t>(out.bytes.size(), 600));
        EXPECT_NE(head.find(c.mark), std::string::npos) << head.substr(0, 200);
        if (!c.ascii) {
            const uint32_t version = uint32_t(out.bytes[23]) | uint32_t(out.bytes[24]) << 8;
            EXPECT_EQ(version, c.version == std::string("FBX202000") ? 7700u : 7400u);
        }
        Imported back(std::string(out.bytes.begin(), out.bytes.end()));
        ASSERT_NE(back.r.scene, nullptr) << back.r.error;
        EXPECT_EQ(back.r.scene->animations.count, 2u);
    }
}

kam::FBX_Transform camera_expected() {
    kam::FBX_Transform t;
    t.translation = {{0, -5, 1, 1}};
    return t;
}

class FbxBridgeWriterRow : public kam_testing::Kam_Test {};

// A triangle and a camera handed to the asset context's "FBX" writer row,
// then read through its "FBX" reader row.
TEST_F(FbxBridgeWriterRow, WritesASceneExportThatReadsBack) {
    ASSERT_TRUE(fbxbridge::register_writer(&ctx));
    ASSERT_TRUE(fbxbridge::register_reader(&ctx));
    std::pmr::polymorphic_allocator<kam::Scene_Export> records(base::context_allocator());
    auto* record = records.new_object<kam::Scene_Export>();
    record->arena = new base::Arena(4096);
    base::Arena& a = *record->arena;
    auto* points = static_cast<kam::Vec4*>(a.allocate(3 * sizeof(kam::Vec4), alignof(kam::Vec4)));
    points[0] = {{0, 0, 0, 1}};
    points[1] = {{2, 0, 0, 1}};
    points[2] = {{0, 3, 0, 1}};
    auto* indices = static_cast<uint32_t*>(a.allocate(3 * sizeof(uint32_t), alignof(uint32_t)));
    indices[0] = 0, indices[1] = 1, indices[2] = 2;
    auto* vertices = static_cast<kam::FBX_Vertices*>(a.allocate(sizeof(kam::FBX_Vertices), alignof(kam::FBX_Vertices)));
    *vertices = kam::FBX_Vertices{};
    vertices->positions = {points, 3};
    auto* mesh = static_cast<kam::FBX_Mesh*>(a.allocate(sizeof(kam::FBX_Mesh), alignof(kam::FBX_Mesh)));
    *mesh = kam::FBX_Mesh{};
    mesh->name = {"Tri", 3};
    mesh->node_name = {"Tri", 3};
    mesh->transform.translation = {{1, 2, 3, 1}};
    mesh->indices = {indices, 3};
    mesh->vertices = vertices;
    auto* model = static_cast<kam::FBX_Model*>(a.allocate(sizeof(kam::FBX_Model), alignof(kam::FBX_Model)));
    *model = kam::FBX_Model{};
    model->meshes = {mesh, 1};
    auto* camera = static_cast<kam::FBX_Camera*>(a.allocate(sizeof(kam::FBX_Camera), alignof(kam::FBX_Camera)));
    *camera = kam::FBX_Camera{};
    camera->name = {"Shot", 4};
    camera->fov = 40;
    camera->near_plane = 0.1f;
    camera->far_plane = 100;
    camera->film_dimensions[0] = 36;
    camera->film_dimensions[1] = 24;
    camera->global_transform.translation = {{0, -5, 1, 1}};
    record->scene.models = {model, 1};
    record->scene.cameras = {camera, 1};
    kam::Resource* w = kam::write_file(&ctx, host("out.fbx"), "FBX", record, 1, kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(w), kam::Status::COMPLETED);
    kam::dispose(w);
    drain();
    EXPECT_EQ(kam_testing::read_host_file(host("out.fbx")).substr(0, 18), "Kaydara FBX Binary");
    kam::Resource* r = kam::read_file(&ctx, host("out.fbx"), 0, "FBX", kio::Cache_Policy{});
    ASSERT_EQ(kam::wait(r), kam::Status::COMPLETED);
    auto* scene = static_cast<kam::FBX_Scene*>(kam::result(r));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->models.count, 1u);
    const kam::FBX_Mesh& m = scene->models.data[0].meshes.data[0];
    ASSERT_EQ(m.indices.count, 3u);
    EXPECT_EQ(std::string(m.node_name.data, m.node_name.length), "Tri");
    ExpectNear(m.transform.translation, {{1, 2, 3, 1}}, 3, 1e-6, "mesh place");
    EXPECT_FLOAT_EQ(m.vertices->positions.data[m.indices.data[1]].v[0], 2.0f);
    EXPECT_FLOAT_EQ(m.vertices->positions.data[m.indices.data[2]].v[1], 3.0f);
    ASSERT_EQ(scene->cameras.count, 1u);
    const kam::FBX_Camera& c = scene->cameras.data[0];
    EXPECT_NEAR(c.fov, 40, 1e-4);
    EXPECT_NEAR(c.near_plane, 0.1, 1e-6);
    EXPECT_NEAR(c.far_plane, 100, 1e-4);
    EXPECT_NEAR(c.film_dimensions[0], 36, 1e-3);
    ExpectSameTransform(c.global_transform, camera_expected(), "camera");
    kam::dispose(r);
    drain();
}

}  // namespace
