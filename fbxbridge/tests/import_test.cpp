// FBX files made by Blender and assimp, imported into the model exchange
// records: triangle lists with per-corner normals and UVs, placed where the
// making tool put them (in metres), cameras sampled per frame; damaged files
// give a reason and no scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fbxbridge/fbxbridge.h"
#include "fbxbridge/tests/bridge_test_helpers.h"
#include "fbxsdk/fbxsdk.h"

namespace {

using bridge_test::Fixture;
using bridge_test::Imported;
using bridge_test::ReadBytes;

// The point under the record's translation, rotation (x, y, z, w) and scale.
std::array<double, 3> Place(const kam::FBX_Transform& t, const kam::Vec4& p) {
    const double s[3] = {p.v[0] * t.scale.v[0], p.v[1] * t.scale.v[1], p.v[2] * t.scale.v[2]};
    const double x = t.rotation.v[0], y = t.rotation.v[1], z = t.rotation.v[2], w = t.rotation.v[3];
    // v + 2w(q x v) + 2 q x (q x v)
    const double cx = y * s[2] - z * s[1], cy = z * s[0] - x * s[2], cz = x * s[1] - y * s[0];
    const double dx = y * cz - z * cy, dy = z * cx - x * cz, dz = x * cy - y * cx;
    return {s[0] + 2 * (w * cx + dx) + t.translation.v[0], s[1] + 2 * (w * cy + dy) + t.translation.v[1],
            s[2] + 2 * (w * cz + dz) + t.translation.v[2]};
}

}  // namespace

// Blender's cube (size 2 at (0.5, 0, 1), Z up), which its exporter turned
// into the file's Y-up axes, lands at x -0.5..1.5, y -1..1, z 0..2 metres
// again; the sphere (radius 1.5) at the origin. Each polygon corner is a
// vertex; polygons become triangles.
TEST(FbxBridgeImport, BlenderMeshesLandWhereBlenderPutThem) {
    struct Case {
        const char* file;
        uint64_t corners, triangles;
        double lo[3], hi[3];
    } cases[] = {
        {"blender_cube.fbx", 24, 12, {-0.5, -1, 0}, {1.5, 1, 2}},
        {"blender_uv_sphere.fbx", 480, 16 * 2 + 16 * 6 * 2, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Imported in(ReadBytes(Fixture(c.file)));
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        ASSERT_EQ(in.r.scene->models.count, 1u);
        const kam::FBX_Model& model = in.r.scene->models.data[0];
        ASSERT_EQ(model.meshes.count, 1u);
        const kam::FBX_Mesh& mesh = model.meshes.data[0];
        ASSERT_NE(mesh.vertices, nullptr);
        const kam::FBX_Vertices& v = *mesh.vertices;
        EXPECT_EQ(v.positions.count, c.corners);
        EXPECT_EQ(v.normals.count, c.corners);
        EXPECT_EQ(v.uv0.count, c.corners);
        EXPECT_EQ(mesh.indices.count, 3 * c.triangles);
        for (uint64_t i = 0; i < mesh.indices.count; i++) ASSERT_LT(mesh.indices.data[i], v.positions.count);
        for (uint64_t i = 0; i < v.normals.count; i++) {
            const float* n = v.normals.data[i].v;
            EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-4);
        }
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (uint64_t i = 0; i < v.positions.count; i++) {
            const std::array<double, 3> p = Place(mesh.transform, v.positions.data[i]);
            for (int a = 0; a < 3; a++) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        for (int a = 0; a < 3; a++) {
            EXPECT_NEAR(lo[a], c.lo[a], 1e-4) << "axis " << a;
            EXPECT_NEAR(hi[a], c.hi[a], 1e-4) << "axis " << a;
        }
    }
}

// The camera's frames (a transform, then its field of view) follow Blender's
// positions of it at every frame.
TEST(FbxBridgeImport, AnimatedCameraIsSampledPerFrame) {
    Imported in(ReadBytes(Fixture("blender_camera_anim.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->animations.count, 1u);
    const kam::FBX_Animation& a = in.r.scene->animations.data[0];
    EXPECT_FLOAT_EQ(a.frame_rate, 24.0f);
    ASSERT_EQ(in.r.scene->cameras.count, 1u);
    const kam::FBX_Camera& cam = in.r.scene->cameras.data[0];
    EXPECT_STREQ(cam.name.data, "Shot");
    EXPECT_GT(cam.fov, 0.0f);
    ASSERT_EQ(cam.keyframe_animations.count, 1u);
    const auto& frames = cam.keyframe_animations.data[0].frames;
    ASSERT_EQ(frames.count, 2u * a.frame_count);
    FILE* f = std::fopen(Fixture("blender_camera_anim_positions.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    int frame = 0, checked = 0;
    double x, y, z;
    // Blender wrote this file in metres (unit scale factor 100).
    while (std::fscanf(f, "%d %lf %lf %lf", &frame, &x, &y, &z) == 4) {
        const uint64_t at = 2 * uint64_t(frame - 1);
        ASSERT_LT(at + 1, frames.count);
        const kam::FBX_Transform& t = frames.data[at];
        // The figures are in the file's Y-up axes; the application's are Z up.
        EXPECT_NEAR(t.translation.v[0], x, 1e-4) << "frame " << frame;
        EXPECT_NEAR(t.translation.v[1], -z, 1e-4) << "frame " << frame;
        EXPECT_NEAR(t.translation.v[2], y, 1e-4) << "frame " << frame;
        EXPECT_FLOAT_EQ(frames.data[at + 1].translation.v[0], cam.fov);
        checked++;
    }
    std::fclose(f);
    EXPECT_EQ(checked, 24);
}

// The point under a record's transform, applied after another's.
std::array<double, 3> PlaceTwice(const kam::FBX_Transform& outer, const kam::FBX_Transform& inner, const kam::Vec4& p) {
    const std::array<double, 3> q = Place(inner, p);
    return Place(outer, kam::Vec4{{float(q[0]), float(q[1]), float(q[2]), 1}});
}

// Blender's cylinder skinned to two bones: every corner has weights summing
// to one over the two bones, the skeleton is sampled per frame, and at the
// first frame (the rest pose) each bone's track puts the mesh where the
// mesh's own transform does.
TEST(FbxBridgeImport, SkinnedMeshHasItsBonesAndWeights) {
    Imported in(ReadBytes(Fixture("blender_skinned.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->models.count, 1u);
    const kam::FBX_Model& model = in.r.scene->models.data[0];
    ASSERT_NE(model.skeleton, nullptr);
    ASSERT_EQ(model.skeleton->bones.count, 2u);
    const kam::FBX_Bone* bones = model.skeleton->bones.data;
    EXPECT_STREQ(bones[0].name.data, "Lower");
    EXPECT_STREQ(bones[1].name.data, "Upper");
    EXPECT_EQ(bones[1].bone_ref, 0);
    ASSERT_EQ(model.meshes.count, 1u);
    const kam::FBX_Mesh& mesh = model.meshes.data[0];
    EXPECT_EQ(mesh.skinned, 1u);
    const kam::FBX_Vertices& v = *mesh.vertices;
    ASSERT_EQ(v.bone_weights.count, v.positions.count);
    ASSERT_EQ(v.bone_indices.count, v.positions.count);
    for (uint64_t i = 0; i < v.positions.count; i++) {
        const float* w = v.bone_weights.data[i].v;
        EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-5);
        for (int k = 0; k < 4; k++) EXPECT_LT(v.bone_indices.data[i].v[k], 2u);
    }
    ASSERT_EQ(in.r.scene->animations.count, 1u);
    ASSERT_EQ(model.skeleton->animations.count, 1u);
    const auto& frames = model.skeleton->animations.data[0].frames;
    ASSERT_EQ(frames.count, 2u * in.r.scene->animations.data[0].frame_count);
    for (uint64_t b = 0; b < 2; b++)
        for (uint64_t i = 0; i < v.positions.count; i += 7) {
            const std::array<double, 3> skinned =
                PlaceTwice(frames.data[b], bones[b].inv_bind_pose, v.positions.data[i]);
            const std::array<double, 3> rigid = Place(mesh.transform, v.positions.data[i]);
            for (int a = 0; a < 3; a++) EXPECT_NEAR(skinned[a], rigid[a], 1e-4) << "bone " << b << " vertex " << i;
        }
}

// Blender's start-up scene: its light and camera stand where Blender's
// factory settings put them (metres, Z up), the cube moved to (1, 2, 3).
TEST(FbxBridgeImport, BlenderLightAndCameraStandWhereBlenderPutThem) {
    Imported in(ReadBytes(Fixture("blender_scene_binary.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->lights.count, 1u);
    const kam::FBX_Light& light = in.r.scene->lights.data[0];
    EXPECT_EQ(light.light_type, 0u);  // a point light
    EXPECT_NEAR(light.position.v[0], 4.0762, 1e-3);
    EXPECT_NEAR(light.position.v[1], 1.0055, 1e-3);
    EXPECT_NEAR(light.position.v[2], 5.9039, 1e-3);
    ASSERT_EQ(in.r.scene->cameras.count, 1u);
    const kam::FBX_Transform& eye = in.r.scene->cameras.data[0].global_transform;
    EXPECT_NEAR(eye.translation.v[0], 7.3589, 1e-3);
    EXPECT_NEAR(eye.translation.v[1], -6.9258, 1e-3);
    EXPECT_NEAR(eye.translation.v[2], 4.9583, 1e-3);
    // The camera looks down its -z, and Blender's aims at about the origin.
    kam::FBX_Transform turn = eye;
    turn.translation = {{0, 0, 0, 1}};
    turn.scale = {{1, 1, 1, 1}};
    const std::array<double, 3> look = Place(turn, kam::Vec4{{0, 0, -1, 1}});
    const double to[3] = {-7.3589, 6.9258, -4.9583};
    const double len = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    for (int a = 0; a < 3; a++) EXPECT_NEAR(look[a], to[a] / len, 0.05) << "axis " << a;
    ASSERT_EQ(in.r.scene->models.count, 1u);
    const kam::FBX_Transform& cube = in.r.scene->models.data[0].meshes.data[0].transform;
    EXPECT_NEAR(cube.translation.v[0], 1.0, 1e-4);
    EXPECT_NEAR(cube.translation.v[1], 2.0, 1e-4);
    EXPECT_NEAR(cube.translation.v[2], 3.0, 1e-4);
}

// Blender's cube with a shape key lifting its top by 1 m, keyed from 0 at
// the first frame to 1 at the last: one vertex frame an animation frame, the
// top at z 1 first and at z 2 last.
TEST(FbxBridgeImport, BlendShapeIsSampledPerFrame) {
    Imported in(ReadBytes(Fixture("blender_shape_anim.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->animations.count, 1u);
    const uint32_t frames = in.r.scene->animations.data[0].frame_count;
    ASSERT_EQ(frames, 10u);
    const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
    ASSERT_EQ(mesh.vertex_animations.count, 1u);
    const auto& list = mesh.vertex_animations.data[0].frames;
    ASSERT_EQ(list.count, frames);
    auto top = [&](const kam::FBX_Vertices& v) {
        double z = -1e30;
        for (uint64_t i = 0; i < v.positions.count; i++) z = std::max(z, Place(mesh.transform, v.positions.data[i])[2]);
        return z;
    };
    for (uint32_t f = 0; f < frames; f++) EXPECT_EQ(list.data[f].positions.count, mesh.indices.count);
    EXPECT_NEAR(top(list.data[0]), 1.0, 1e-4);
    EXPECT_NEAR(top(list.data[frames - 1]), 2.0, 1e-4);
    EXPECT_GT(top(list.data[frames / 2]), 1.1);
    EXPECT_LT(top(list.data[frames / 2]), 1.9);
}

TEST(FbxBridgeImport, AssimpAsciiBoxImports) {
    Imported in(ReadBytes(Fixture("assimp_box_ascii.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->models.count, 1u);
    const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
    // A quad and two triangles.
    EXPECT_EQ(mesh.vertices->positions.count, 10u);
    EXPECT_EQ(mesh.indices.count, 12u);
}

TEST(FbxBridgeImport, DamagedFilesGiveAReason) {
    const std::string cube = ReadBytes(Fixture("blender_cube.fbx"));
    // The binary header followed by zeros, and the first object record's
    // value count broken: damaged, not a file of no meshes.
    std::string broken_count = cube;
    const size_t objects = broken_count.find("Objects");
    ASSERT_NE(objects, std::string::npos);
    const uint32_t count = 9;
    std::memcpy(broken_count.data() + objects + 7 + 4, &count, 4);
    const std::string damaged[] = {cube.substr(0, cube.size() / 2), cube.substr(0, 30),
                                   cube.substr(0, 27) + std::string(cube.size() - 27, '\0'), broken_count};
    for (const std::string& bytes : damaged) {
        Imported in(bytes);
        EXPECT_EQ(in.r.scene, nullptr);
        EXPECT_EQ(in.r.error, "the file is damaged or is not an FBX file");
    }
    for (const std::string bytes : {"", "not an FBX file at all"}) {
        Imported in(bytes);
        EXPECT_EQ(in.r.scene, nullptr);
        EXPECT_FALSE(in.r.error.empty());
    }
}

// assimp's text box damaged: cut, it is refused as a cut binary file is;
// its mesh model under a model the file lost, or under itself through
// another, it imports with each mended part named among the warnings.
TEST(FbxBridgeImport, DamagedTextFilesAreRefusedOrSayWhatWasMended) {
    const std::string box = ReadBytes(Fixture("assimp_box_ascii.fbx"));
    ASSERT_NE(box.find("C: \"OO\", 1000005, 0"), std::string::npos);
    auto with = [&](const char* connection) {
        std::string d = box;
        d.replace(d.find("C: \"OO\", 1000005, 0"), std::strlen("C: \"OO\", 1000005, 0"), connection);
        return d;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string error;
        std::vector<std::string> warnings;
    } cases[] = {
        {"cut at a third", box.substr(0, box.size() / 3), "the file is damaged or is not an FBX file", {}},
        {"cut at two thirds", box.substr(0, box.size() * 2 / 3), "the file is damaged or is not an FBX file", {}},
        {"a parent the file lost",
         with("C: \"OO\", 1000005, 77"),
         "",
         {"Model 'side # comment' is connected to object 77, which the file does not hold: it is put under the "
          "scene's root"}},
        {"its own ancestor",
         with("C: \"OO\", 1000005, 1000004\n\tC: \"OO\", 1000004, 1000005"),
         "",
         {"Model 'Box' is its own ancestor: it is put under the scene's root"}},
        // The UV set is emptied, the mesh imported without it.
        {"a UV index past its UVs",
         [&] {
             std::string d = box;
             d.replace(d.find("a: 0,1,2,0,1,0,0,0,0,0"), 22, "a: 0,1,2,0,1,0,0,0,0,7");
             return d;
         }(),
         "",
         {"[LayerElement] Bad value in array (UVIndex) would cause an out of bounds access"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Imported in(c.bytes);
        EXPECT_EQ(in.r.error, c.error);
        EXPECT_EQ(in.r.warnings, c.warnings);
        if (c.error.empty()) {
            ASSERT_NE(in.r.scene, nullptr);
            EXPECT_EQ(in.r.scene->models.count, 1u);
        }
    }
}

namespace {

// The fixture written again in the FBX 5 layout (binary or ASCII).
std::string AsFbx5(const char* fixture, bool binary) {
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    std::string out;
    {
        fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "fbx7");
        fbxsdk::FbxReaderFbx7 reader(*manager, nullptr, 0);
        fbxsdk::FbxWriterFbx5 writer(*manager, nullptr, 0, binary ? 1 : 0);
        if (reader.FileOpen(Fixture(fixture).c_str()) && reader.GetReadOptions(true) && reader.Read(scene) &&
            writer.FileCreateInMemory() && writer.Write(scene) && writer.FileClose()) {
            const std::vector<uint8_t> bytes = writer.TakeMemoryFile();
            out.assign(bytes.begin(), bytes.end());
        }
    }
    manager->Destroy();
    return out;
}

}  // namespace

// Blender's files written again in the FBX 5 layout import with the same
// meshes, corners, cameras and frames. The layout has no unit setting (its
// files are in centimetres): the camera file, which Blender wrote in metres,
// comes back a hundred times smaller; the mesh files were in centimetres.
TEST(FbxBridgeImport, Fbx5CopiesImportLikeTheirOriginals) {
    const struct {
        const char* file;
        double size;
    } cases[] = {{"blender_cube.fbx", 1}, {"blender_uv_sphere.fbx", 1}, {"blender_camera_anim.fbx", 0.01}};
    for (const auto& [file, size] : cases)
        for (bool binary : {true, false}) {
            SCOPED_TRACE(std::string(file) + (binary ? " binary" : " ASCII"));
            Imported original(ReadBytes(Fixture(file)));
            const std::string bytes = AsFbx5(file, binary);
            ASSERT_FALSE(bytes.empty());
            Imported copy(bytes);
            ASSERT_NE(original.r.scene, nullptr) << original.r.error;
            ASSERT_NE(copy.r.scene, nullptr) << copy.r.error;
            const kam::FBX_Scene &a = *original.r.scene, &b = *copy.r.scene;
            ASSERT_EQ(a.models.count, b.models.count);
            for (uint64_t m = 0; m < a.models.count; m++) {
                ASSERT_EQ(a.models.data[m].meshes.count, b.models.data[m].meshes.count);
                for (uint64_t k = 0; k < a.models.data[m].meshes.count; k++) {
                    const kam::FBX_Mesh &ma = a.models.data[m].meshes.data[k], &mb = b.models.data[m].meshes.data[k];
                    ASSERT_EQ(ma.indices.count, mb.indices.count);
                    const kam::FBX_Vertices &va = *ma.vertices, &vb = *mb.vertices;
                    ASSERT_EQ(va.positions.count, vb.positions.count);
                    EXPECT_EQ(va.normals.count, vb.normals.count);
                    EXPECT_EQ(va.uv0.count, vb.uv0.count);
                    for (uint64_t i = 0; i < va.positions.count; i++) {
                        const std::array<double, 3> pa = Place(ma.transform, va.positions.data[i]);
                        const std::array<double, 3> pb = Place(mb.transform, vb.positions.data[i]);
                        for (int c = 0; c < 3; c++) ASSERT_NEAR(pb[c], size * pa[c], 1e-4) << "corner " << i;
                    }
                }
            }
            ASSERT_EQ(a.cameras.count, b.cameras.count);
            ASSERT_EQ(a.animations.count, b.animations.count);
            for (uint64_t c = 0; c < a.cameras.count; c++) {
                const kam::FBX_Camera &ca = a.cameras.data[c], &cb = b.cameras.data[c];
                EXPECT_NEAR(ca.fov, cb.fov, 1e-4);
                ASSERT_EQ(ca.keyframe_animations.count, cb.keyframe_animations.count);
                for (uint64_t k = 0; k < ca.keyframe_animations.count; k++) {
                    const auto &fa = ca.keyframe_animations.data[k].frames, &fb = cb.keyframe_animations.data[k].frames;
                    ASSERT_EQ(fa.count, fb.count);
                    for (uint64_t f = 0; f + 1 < fa.count; f += 2) {
                        for (int i = 0; i < 3; i++)
                            EXPECT_NEAR(fb.data[f].translation.v[i], size * fa.data[f].translation.v[i], 1e-4)
                                << "frame " << f / 2;
                        // The field of view follows the animated focal length.
                        EXPECT_NEAR(fb.data[f + 1].translation.v[0], fa.data[f + 1].translation.v[0], 1e-3)
                            << "frame " << f / 2;
                    }
                }
            }
        }
}

// A mesh whose points a PC2 vertex cache plays (the cache tests' wave: its
// point 4 is (4 + 0.5 s, 16 - s, s) at sample s, a sample a frame): the bridge gives
// one vertex frame an animation frame with the cache's points, the FBX file
// naming the cache by its path.
TEST(FbxBridgeImport, VertexCacheIsPlayedPerFrame) {
    using namespace fbxsdk;
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "cached");
    scene->GetGlobalSettings().SetTimeMode(FbxTime::eFrames30);
    FbxNode* node = FbxNode::Create(scene, "wave");
    scene->GetRootNode()->AddChild(node);
    FbxMesh* mesh = FbxMesh::Create(scene, "wave");
    node->SetNodeAttribute(mesh);
    mesh->InitControlPoints(5);
    for (int i = 0; i < 5; i++) mesh->SetControlPointAt(FbxVector4(i, 0, 0), i);
    for (int first : {0, 2}) {
        mesh->BeginPolygon();
        for (int k = 0; k < 3; k++) mesh->AddPolygon(first + k);
        mesh->EndPolygon();
    }
    FbxCache* cache = FbxCache::Create(scene, "wave");
    const std::string pc2 = Fixture("cache/wave.pc2");
    cache->SetCacheFileName(pc2.c_str(), pc2.c_str());
    cache->SetCacheFileFormat(FbxCache::ePointCache2);
    FbxVertexCacheDeformer* deformer = FbxVertexCacheDeformer::Create(scene, "wave");
    deformer->Channel.Set(FbxString("wave"));
    deformer->SetCache(cache);
    mesh->AddDeformer(deformer);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxTime end;
    end.SetFrame(3, FbxTime::eFrames30);
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(0), end));
    scene->SetCurrentAnimationStack(stack);
    const std::string path = testing::TempDir() + "vertex_cache.fbx";
    FbxExporter* exporter = FbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize(path.c_str()) && exporter->Export(scene))
        << exporter->GetStatus().GetErrorString();
    exporter->Destroy();
    manager->Destroy();

    Imported in(ReadBytes(path));
    std::remove(path.c_str());
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    ASSERT_EQ(in.r.scene->animations.count, 1u);
    ASSERT_EQ(in.r.scene->animations.data[0].frame_count, 4u);
    const kam::FBX_Mesh& m = in.r.scene->models.data[0].meshes.data[0];
    ASSERT_EQ(m.indices.count, 6u);
    ASSERT_EQ(m.vertex_animations.count, 1u);
    const auto& list = m.vertex_animations.data[0].frames;
    ASSERT_EQ(list.count, 4u);
    // The last corner is point 4; its travel from frame 0 grows a step a frame,
    // the step being |(0.5, -1, 1)| = 1.5 file units (centimetres).
    const double unit = 0.01, step = 1.5 * unit;
    auto at = [&](uint32_t f) { return Place(m.transform, list.data[f].positions.data[5]); };
    for (uint32_t f = 0; f < 4; f++) {
        ASSERT_EQ(list.data[f].positions.count, 6u);
        const std::array<double, 3> a = at(0), b = at(f);
        const double travel = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        EXPECT_NEAR(travel, step * f, 1e-5) << f;
    }
    // The cache's frame 0 is not the mesh's own points.
    ASSERT_NE(m.vertices, nullptr);
    const std::array<double, 3> rest = Place(m.transform, m.vertices->positions.data[m.indices.data[5]]);
    const std::array<double, 3> first = at(0);
    EXPECT_GT(std::hypot(rest[0] - first[0], rest[1] - first[1], rest[2] - first[2]), unit);
}

// A concave polygon is split into triangles that stay inside it and cover
// it once: a fan from its first corner would leave the shape.
TEST(FbxBridgeImport, ConcavePolygonKeepsItsShape) {
    Imported in(ReadBytes(Fixture("blender_concave_ngon.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
    const kam::FBX_Vertices& v = *mesh.vertices;
    EXPECT_EQ(v.positions.count, 6u);
    ASSERT_EQ(mesh.indices.count, 12u);
    double area = 0;
    for (uint64_t t = 0; t < mesh.indices.count; t += 3) {
        std::array<double, 3> p[3];
        for (int k = 0; k < 3; k++) p[k] = Place(mesh.transform, v.positions.data[mesh.indices.data[t + k]]);
        const double ux = p[1][0] - p[0][0], uy = p[1][1] - p[0][1], wx = p[2][0] - p[0][0], wy = p[2][1] - p[0][1];
        area += std::fabs(ux * wy - uy * wx) / 2;
        const double cx = (p[0][0] + p[1][0] + p[2][0]) / 3, cy = (p[0][1] + p[1][1] + p[2][1]) / 3;
        EXPECT_TRUE((cx <= 2 && cy <= 1) || (cx <= 1 && cy <= 2)) << "triangle " << t / 3 << " at " << cx << ", " << cy;
    }
    EXPECT_NEAR(area, 3.0, 1e-4);
}

namespace {

// A triangle's corners from its lowest, keeping the winding.
std::array<uint32_t, 3> Rotated(uint32_t a, uint32_t b, uint32_t c) {
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

}  // namespace

// Triangles and convex quads are split without the constrained
// triangulator, into the triangles it gives them (the Delaunay diagonal,
// the polygon's winding); concave quads still go through it.
TEST(FbxBridgeImport, QuadsSplitAsTheTriangulatorSplitsThem) {
    const struct {
        const char* what;
        std::vector<std::array<double, 2>> corners;
    } cases[] = {
        {"triangle", {{0, 0}, {2, 0}, {1, 1}}},
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"kite, long 0-2", {{0, 0}, {2, -0.4}, {4, 0}, {2, 0.4}}},
        {"kite, long 1-3", {{0, 0}, {0.4, -2}, {0.8, 0}, {0.4, 2}}},
        {"skewed", {{0, 0}, {3, 0.2}, {3.5, 2}, {0.2, 1.5}}},
        {"concave dart", {{0, 0}, {2, 1}, {0, 2}, {0.7, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
        fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "quads");
        fbxsdk::FbxNode* node = fbxsdk::FbxNode::Create(scene, "polygon");
        scene->GetRootNode()->AddChild(node);
        fbxsdk::FbxMesh* mesh = fbxsdk::FbxMesh::Create(scene, "polygon");
        node->SetNodeAttribute(mesh);
        const int n = (int)c.corners.size();
        mesh->InitControlPoints(n);
        std::vector<fbxsdk::FbxVector4> ring;
        std::vector<int> points;
        mesh->BeginPolygon();
        for (int k = 0; k < n; k++) {
            ring.emplace_back(c.corners[k][0], c.corners[k][1], 0);
            mesh->SetControlPointAt(ring.back(), k);
            mesh->AddPolygon(k);
            points.push_back(k);
        }
        mesh->EndPolygon();
        fbxsdk::FbxArray<int> expected;
        fbxsdk::FbxGeometryConverter::TriangulatePolygon(ring.data(), points.data(), n, expected);
        const std::string bytes = bridge_test::WrittenBinary(manager, scene);
        manager->Destroy();
        Imported in(bytes);
        ASSERT_NE(in.r.scene, nullptr) << in.r.error;
        const kam::FBX_Mesh& out = in.r.scene->models.data[0].meshes.data[0];
        std::vector<std::array<uint32_t, 3>> got, want;
        for (uint64_t t = 0; t + 2 < out.indices.count; t += 3)
            got.push_back(Rotated(out.indices.data[t], out.indices.data[t + 1], out.indices.data[t + 2]));
        for (int t = 0; t + 2 < expected.GetCount(); t += 3)
            want.push_back(Rotated(expected[t], expected[t + 1], expected[t + 2]));
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// A file without normals (the Open Asset Import Library names a normal
// layer but writes none) gets them from its polygons.
TEST(FbxBridgeImport, MissingNormalsAreGenerated) {
    Imported in(ReadBytes(Fixture("assimp_quad_no_normals.fbx")));
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    const kam::FBX_Mesh& mesh = in.r.scene->models.data[0].meshes.data[0];
    const kam::FBX_Vertices& v = *mesh.vertices;
    ASSERT_EQ(v.normals.count, 4u);
    for (uint64_t i = 0; i < v.normals.count; i++) {
        const float* n = v.normals.data[i].v;
        EXPECT_NEAR(n[0], 0.0, 1e-6) << i;
        EXPECT_NEAR(n[1], 0.0, 1e-6) << i;
        EXPECT_NEAR(n[2], 1.0, 1e-6) << i;
    }
}

// The bridge reports the record layouts it was built with, in the
// application's order, and they agree with the application's.
TEST(FbxBridgeTraits, TheBridgesTableAgreesWithTheApplications) {
    const kam::Type_Traits* bridge = fbxbridge::get_type_traits();
    ASSERT_NE(bridge, nullptr);
    for (size_t i = 0; i < kam::TYPE_TRAITS_COUNT; i++) {
        EXPECT_EQ(bridge[i].size, kam::type_traits()[i].size) << kam::type_traits_name(i);
        EXPECT_EQ(bridge[i].alignment, kam::type_traits()[i].alignment) << kam::type_traits_name(i);
        EXPECT_EQ(bridge[i].padding, kam::type_traits()[i].padding) << kam::type_traits_name(i);
    }
    EXPECT_TRUE(kam::compare_traits(bridge).empty());
}

// A mesh of two UV sets and two colour sets imports with the first of each,
// and says so; so do polygons that cannot be drawn.
TEST(FbxBridgeImport, WhatAMeshLosesIsNamed) {
    auto uv = [](int layer, const char* u) {
        return std::string("\t\tLayerElementUV: ") + std::to_string(layer) +
               " {\n\t\t\tVersion: 101\n\t\t\tName: \"map" + std::to_string(layer) +
               "\"\n\t\t\tMappingInformationType: \"ByVertice\"\n\t\t\tReferenceInformationType: \"Direct\"\n"
               "\t\t\tUV: *8 {\n\t\t\t\ta: 0,0," +
               u + ",0," + u + "," + u + ",0," + u + "\n\t\t\t}\n\t\t}\n";
    };
    auto color = [](int layer) {
        return std::string("\t\tLayerElementColor: ") + std::to_string(layer) +
               " {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"AllSame\"\n"
               "\t\t\tReferenceInformationType: \"Direct\"\n\t\t\tColors: *4 {\n\t\t\t\ta: 1,0,0,1\n\t\t\t}\n\t\t}\n";
    };
    auto layer = [](int index) {
        const std::string i = std::to_string(index);
        return "\t\tLayer: " + i +
               " {\n\t\t\tVersion: 100\n"
               "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementUV\"\n\t\t\t\tTypedIndex: " +
               i +
               "\n\t\t\t}\n"
               "\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementColor\"\n\t\t\t\tTypedIndex: " +
               i + "\n\t\t\t}\n\t\t}\n";
    };
    const std::string text =
        "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
        "Objects:  {\n\tGeometry: 10, \"Geometry::Quad\", \"Mesh\" {\n"
        "\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0\n\t\t}\n"
        "\t\tPolygonVertexIndex: *6 {\n\t\t\ta: 0,1,2,-4,1,-2\n\t\t}\n" +
        uv(0, "1") + uv(1, "2") + color(0) + color(1) + layer(0) + layer(1) +
        "\t}\n\tModel: 20, \"Model::Quad\", \"Mesh\" {\n\t}\n}\n"
        "Connections:  {\n\tC: \"OO\",10,20\n\tC: \"OO\",20,0\n}\n";
    Imported in(text);
    ASSERT_NE(in.r.scene, nullptr) << in.r.error;
    EXPECT_EQ(in.r.warnings, (std::vector<std::string>{
                                 "1 polygons of mesh \"Quad\" are not imported: they cannot be drawn",
                                 "mesh \"Quad\" has 2 UV sets and 2 colour sets: only the first of each is imported"}));
}
