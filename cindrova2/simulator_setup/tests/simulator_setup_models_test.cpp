// Imported models: the upload of a loaded scene into the model records and
// the model buffer, the per-animation tracks, and the per-frame import update
// of Import nodes reading real OBJ files through the asset context.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/simulator_setup/tests/asset_readers.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_test_support.h"
#include "fbxbridge/fbxbridge.h"
#include "kam/abc/ogawa_writer.h"
#include "kam/context.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

// Scene records and the storage behind their slices.
struct Scene_Builder {
    kam::FBX_Scene scene{};
    kam::FBX_Model model{};
    kam::FBX_Skeleton skeleton{};
    std::deque<kam::FBX_Mesh> meshes;
    std::deque<kam::FBX_Vertices> vertices;
    std::deque<std::vector<kam::Vec4>> vec4s;
    std::deque<std::vector<uint32_t>> indices;
    std::deque<std::vector<kam::FBX_Transform>> transforms;
    std::deque<std::vector<kam::FBX_Keyframe_Animation>> keyframes;
    std::deque<std::vector<kam::FBX_Vertex_Animation>> vertex_anims;
    std::deque<std::vector<kam::FBX_Vertices>> frames;
    std::vector<kam::FBX_Bone> bones;
    std::vector<kam::FBX_Animation> animations;
    std::vector<kam::FBX_Camera> cameras;
    std::vector<kam::FBX_Mesh> mesh_list;

    kam::FBX_Vertices make_vertices(int64_t n, float x0 = 0) {
        auto& p = vec4s.emplace_back();
        for (int64_t i = 0; i < n; i++) p.push_back({{x0 + float(i), float(i % 3), 0, 1}});
        kam::FBX_Vertices v{};
        v.positions = {p.data(), p.size()};
        return v;
    }
    kam::FBX_Mesh& add_mesh(int64_t n, std::vector<uint32_t> index_list = {}) {
        vertices.push_back(make_vertices(n));
        kam::FBX_Mesh m{};
        m.vertices = &vertices.back();
        if (!index_list.empty()) {
            auto& ix = indices.emplace_back(std::move(index_list));
            m.indices = {ix.data(), ix.size()};
        }
        mesh_list.push_back(m);
        return mesh_list.back();
    }
    kam::Slice<kam::FBX_Keyframe_Animation> keyframe_animation(uint64_t id, size_t records) {
        auto& t = transforms.emplace_back(records);
        for (size_t i = 0; i < records; i++) t[i].translation = {{float(i), 0, 0, 1}};
        auto& k = keyframes.emplace_back();
        k.push_back(kam::FBX_Keyframe_Animation{{t.data(), t.size()}, id, {}});
        return {k.data(), k.size()};
    }
    void add_animations(int n) {
        for (int i = 0; i < n; i++) animations.push_back(kam::FBX_Animation{{"take", 4}, 10, 11, {0, 1}, 1, {}});
    }
    kam::FBX_Scene* finish() {
        model.meshes = {mesh_list.data(), mesh_list.size()};
        if (!bones.empty()) {
            skeleton.bones = {bones.data(), bones.size()};
            model.skeleton = &skeleton;
        }
        scene.models = {&model, 1};
        scene.animations = {animations.data(), animations.size()};
        scene.cameras = {cameras.data(), cameras.size()};
        return &scene;
    }
};

struct Model_Upload : ::testing::Test {
    std::unique_ptr<cs::Context> ctx;
    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
        ctx = std::make_unique<cs::Context>();
        ctx->sim_ctx.ssbo_model_size = 4096;
        ctx->sim_ctx.ssbo_model = cs::create_storage_buffer(4096);
    }
    void TearDown() override {
        if (!ctx) return;
        for (cs::Asset* a : std::vector<cs::Asset*>(ctx->sim_ctx.assets)) cs::asset_unimport(a);
        gl::glDeleteBuffers(1, &ctx->sim_ctx.ssbo_model);
        gl::glDeleteBuffers(1, &ctx->sim_ctx.ssbo_transformed_vertices);
        cs::arena_fini(ctx->sim_ctx.model_arena);
    }
    // An asset holding a fresh model in the first free slot, uploaded from the scene.
    cs::Asset* upload(const kam::FBX_Scene* scene) {
        cs::Asset* a = cs::asset_reimport();
        a->ctx = ctx.get();
        ctx->sim_ctx.assets.push_back(a);
        for (int64_t i = 0; i < 4; i++)
            if (!ctx->sim_ctx.models[i]) {
                ctx->sim_ctx.models[i] = new cs::Model();
                ctx->sim_ctx.models[i]->asset = a;
                a->model_index = i;
                break;
            }
        cs::animations_upload(a, scene);
        cs::model_upload(a, scene);
        cs::camera_upload(a, scene);
        a->uploaded = true;
        return a;
    }
    cs::Model* model(const cs::Asset* a) { return a->model_index < 0 ? nullptr : ctx->sim_ctx.models[a->model_index]; }
};

TEST_F(Model_Upload, VertexSlotsFollowIndicesAndVertexAnimations) {
    struct Case {
        int64_t vertices;
        std::vector<uint32_t> indices;
        bool vertex_anim;
        int64_t slots, transformed, prev, temp;
    };
    const Case cases[] = {
        {3, {0, 1, 2, 2, 1, 0}, false, 6, 6, 0, 0},
        {3, {}, false, 3, 3, 0, 0},
        {100, {}, true, 300, 100, 100, 200},
    };
    for (const Case& c : cases) {
        Scene_Builder b;
        kam::FBX_Mesh& m = b.add_mesh(c.vertices, c.indices);
        if (c.vertex_anim) {
            auto& f = b.frames.emplace_back();
            f.push_back(b.make_vertices(c.vertices, 10));
            f.push_back(b.make_vertices(2, 20));   // a short frame repeats its last vertex
            auto& va = b.vertex_anims.emplace_back();
            va.push_back(kam::FBX_Vertex_Animation{{f.data(), f.size()}, 0, {}});
            m.vertex_animations = {va.data(), va.size()};
        }
        cs::Asset* a = upload(b.finish());
        const cs::Model* mo = model(a);
        ASSERT_NE(mo, nullptr);
        EXPECT_EQ(mo->vertices, c.slots);
        EXPECT_EQ(mo->vertices_transformed, c.transformed);
        EXPECT_EQ(mo->meshes[0].prev_offset, c.prev);
        EXPECT_EQ(mo->meshes[0].temp_offset, c.temp);
        if (c.vertex_anim) {
            const cs::Vertex_Animation& va = mo->meshes[0].vertex_animations[0];
            ASSERT_EQ(va.n_frames, 2);
            EXPECT_EQ(va.vertices[size_t(c.vertices) + 99].position[0], 21.0f);
            EXPECT_EQ(mo->bounds.max_extent[0], 109.0f);   // frames count towards the bounds
        }
        // The slots in the buffer are the vertices the indices pick.
        std::vector<cs::Model_Vertex> back(size_t(mo->vertices));
        gl::glGetNamedBufferSubData(ctx->sim_ctx.ssbo_model, GLintptr(mo->vertices_offset),
                                    GLsizeiptr(back.size() * sizeof(cs::Model_Vertex)), back.data());
        for (size_t i = 0; i < c.indices.size(); i++) EXPECT_EQ(back[i].position[0], float(c.indices[i]));
        cs::asset_unimport(a);
    }
}

TEST_F(Model_Upload, RegionLayoutOfVerticesBonesAndMasks) {
    Scene_Builder b;
    b.add_mesh(10);
    b.bones.resize(2);
    cs::Asset* a = upload(b.finish());
    const cs::Model* m = model(a);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(cs::model_region(10, 2).total(), 1792);
    EXPECT_EQ(m->bones_curr_offset - m->vertices_offset, 1024);
    EXPECT_EQ(m->bones_prev_offset - m->vertices_offset, 1280);
    EXPECT_EQ(m->bones_mask_offset - m->vertices_offset, 1536);
    EXPECT_EQ(m->bone_matrices.size(), 2u);
    EXPECT_EQ(m->bone_matrices[1], base::mat4_identity<float>());
}

TEST_F(Model_Upload, AnimationSelectionBuildsTracks) {
    struct Case {
        size_t skeleton_records;
        int64_t want_frames;
    };
    for (const Case c : {Case{30, 10}, Case{31, 10}}) {
        Scene_Builder b;
        b.add_mesh(3);
        b.bones.resize(3);
        b.add_animations(2);
        b.skeleton.animations = b.keyframe_animation(1, c.skeleton_records);
        b.mesh_list[0].keyframe_animations = b.keyframe_animation(1, 4);
        b.cameras.push_back(kam::FBX_Camera{});
        b.cameras[0].keyframe_animations = b.keyframe_animation(1, 7);
        cs::Asset* a = upload(b.finish());
        a->curr_anim_index = 5;   // past the two animations: the last one
        cs::asset_select_animation(a);
        const cs::Model* m = model(a);
        EXPECT_EQ(m->skeleton_frames, c.want_frames);
        EXPECT_EQ(m->meshes[0].keyframe_anim_index, 0);
        EXPECT_EQ(m->meshes[0].vertex_anim_index, -1);
        ASSERT_EQ(a->cameras[0].global_transforms.size(), 3u);
        EXPECT_EQ(a->cameras[0].fovs[2], 5.0f);   // first float of record 5
        // Bone 2 of frame 1 is record 1 * 3 + 2, its translation x the record number.
        EXPECT_EQ(m->bone_xforms[5][12], 5.0f);
        a->curr_anim_index = 0;   // an animation nothing refers to
        cs::asset_select_animation(a);
        EXPECT_EQ(m->skeleton_frames, 0);
        EXPECT_TRUE(m->bone_tracks.empty());
        EXPECT_EQ(m->meshes[0].keyframe_anim_index, -1);
        EXPECT_TRUE(a->cameras[0].global_transforms.empty());
        cs::asset_unimport(a);
    }
}

TEST_F(Model_Upload, ScenesWithoutVerticesGiveNoModel) {
    Scene_Builder empty_mesh;
    empty_mesh.add_mesh(0);
    empty_mesh.add_animations(1);
    cs::Asset* a = upload(empty_mesh.finish());
    EXPECT_EQ(a->model_index, -1);
    EXPECT_EQ(a->animations.size(), 1u);   // animations and cameras are still copied
    for (cs::Model* m : ctx->sim_ctx.models) EXPECT_EQ(m, nullptr);
    kam::FBX_Scene no_model{};
    cs::Asset* b = upload(&no_model);
    EXPECT_EQ(b->model_index, -1);
}

TEST_F(Model_Upload, UnimportClosesUpTheTransformedVertices) {
    std::vector<cs::Asset*> assets;
    for (int64_t n : {3, 6, 9}) {
        Scene_Builder b;
        b.add_mesh(n);
        assets.push_back(upload(b.finish()));
    }
    EXPECT_EQ(model(assets[2])->transformed_vertices_offset, 9);
    EXPECT_EQ(ctx->sim_ctx.ssbo_transformed_vertices_size, 1280);   // 64 x 18 rounded to 256
    cs::asset_unimport(assets[0]);
    EXPECT_EQ(ctx->sim_ctx.models[0], nullptr);
    EXPECT_EQ(model(assets[1])->transformed_vertices_offset, 0);
    EXPECT_EQ(model(assets[2])->transformed_vertices_offset, 6);
    EXPECT_EQ(ctx->sim_ctx.ssbo_transformed_vertices_size, 1024);   // 64 x 15, re-created smaller
    cs::asset_unimport(assets[1]);
    EXPECT_EQ(ctx->sim_ctx.ssbo_transformed_vertices_size, 768);
}

// ---------------------------------------------------------------------------
// The per-frame import update on real files

struct Import_Update : setup_test::Graph_Fixture {
    setup_test::Asset_Readers readers;
    std::string root;
    cindrova2::Project* project = nullptr;
    bool ready = false;

    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
        Graph_Fixture::SetUp();
        ASSERT_TRUE(readers.start("cindrova_import"));
        root = readers.root;
        ctx->kam_ctx = &readers.assets;
        ctx->sim_ctx.ssbo_model_size = 4096;
        ctx->sim_ctx.ssbo_model = cs::create_storage_buffer(4096);
        project = new cindrova2::Project();
        project->graph = graph;
        ready = true;
    }
    void TearDown() override {
        if (!ready) return;
        cindrova2::unimport_project_assets(project);
        project->graph = nullptr;
        delete project;
        gl::glDeleteBuffers(1, &ctx->sim_ctx.ssbo_model);
        gl::glDeleteBuffers(1, &ctx->sim_ctx.ssbo_transformed_vertices);
        cs::arena_fini(ctx->sim_ctx.model_arena);
        readers.stop();
        Graph_Fixture::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) { return readers.write(name, text); }
    nodes::Node_Import* import_node(const std::string& path) {
        auto* d = make<nodes::Node_Import>();
        d->filename = path;
        return d;
    }
    // Frames until no request is pending (bounded).
    void settle() {
        for (int i = 0; i < 400; i++) {
            cindrova2::import_nodes_update(project, ctx.get(), 0.0);
            bool pending = false;
            for (auto& [id, a] : project->assets) pending = pending || static_cast<cs::Asset*>(a)->resource;
            if (!pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "a read never finished";
    }
};

constexpr const char* TWO_OBJECTS =
    "o Left\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
    "o Right\nv 2 0 0\nv 3 0 0\nv 2 1 0\nv 3 1 0\nf 4 5 6\nf 5 7 6\n";

TEST_F(Import_Update, AnObjFileBecomesAModelAndSyncsItsPins) {
    nodes::Node_Import* d = import_node(write("two.obj", TWO_OBJECTS));
    graph::Output_Pin* kept = nodes::node_import_add_mesh_pin(d, 7, "Right");
    nodes::node_import_add_mesh_pin(d, 0, "Gone");
    nodes::node_import_add_bone_pin(d, 0, "Bone");
    d->render_all = true;
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    ASSERT_NE(d->asset, nullptr);   // pending, not failed
    EXPECT_FALSE(d->failed);
    settle();
    ASSERT_NE(d->asset, nullptr);
    ASSERT_EQ(d->asset->model_index, 0);
    const cs::Model* m = ctx->sim_ctx.models[0];
    ASSERT_TRUE(m && m->uploaded);
    // The group line before any face closes an empty first mesh (mesh indices
    // stay those of earlier readings of the file).
    ASSERT_EQ(m->meshes.size(), 3u);
    EXPECT_EQ(m->meshes[1].name, "Left");
    EXPECT_EQ(m->meshes[2].name, "Right");
    EXPECT_EQ(m->vertices_transformed, 9);
    EXPECT_FLOAT_EQ(m->bounds.max_extent[0], 3);
    // Pins follow the file: the mesh pin finds its mesh, the others are gone.
    ASSERT_EQ(d->mesh_pins.size(), 1u);
    EXPECT_EQ(d->mesh_pins[0], kept);
    EXPECT_EQ(d->mesh_indices[0], 2);
    EXPECT_TRUE(d->bone_pins.empty());
    // Settings reach the model from the next frame on; the geometry pass sees it.
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    EXPECT_TRUE(ctx->model_geometry[0].uploaded);
    EXPECT_TRUE(ctx->model_geometry[0].default_rendered_mask);
    project->settings.show_shapes = false;
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    EXPECT_FALSE(ctx->model_geometry[0].default_rendered_mask);
}

// A model whose bounds hold a voxel centre along at most one axis fills no
// voxel, whatever its emission thickness: its upload says so and what to
// change. Moved onto a voxel centre, or at a scale that makes it larger
// than a voxel, it fills voxels and nothing is said.
TEST_F(Import_Update, AModelSmallerThanAVoxelIsWarnedAbout) {
    struct Lines {
        static void keep(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
            if (level == base::Log_Level::Warning) static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        }
    };
    auto* sim = make<nodes::Node_Simulation>();
    sim->voxel_size = 0.25;
    sim->zero_position_in_units = {0, 0, 0};                 // voxel centres at 0.125 m, 0.375 m, ...
    const std::string file = write("two.obj", TWO_OBJECTS);  // 3 units across, flat
    const auto warning = [](const char* across) {
        return std::string("Import node \"Cup\": the model is ") + across +
               " m across and lies between the centres of the simulation's voxels (0.25 m), so it fills no voxel and "
               "emits nothing, whatever its emission thickness; move it onto a voxel centre, raise its scale, check "
               "the units of its file, or make the simulation's voxels smaller";
    };
    struct Case {
        double scale_percent;
        double thickness;
        std::array<double, 3> position;
        std::string warning;  // empty: none
    };
    const Case cases[] = {
        {1, 0, {0, 0, 0}, warning("0.03")},
        // A thickness does not make it fill a voxel.
        {1, 0.2, {0, 0, 0}, warning("0.03")},
        // 0.3 m across holds the centre at 0.125 m along x only.
        {10, 0.2, {0, 0, 0}, warning("0.3")},
        // On a voxel centre the smallest model fills that voxel.
        {1, 0, {0.125, 0.125, 0.125}, ""},
        {100, 0, {0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale_percent);
        nodes::Node_Import* d = import_node(file);
        d->node.label = "Cup";
        d->curr_xform.master_scale = cs::Master_Scale::X_1;
        d->curr_xform.scale = c.scale_percent;
        d->curr_xform.position = c.position;
        d->thickness_emission = c.thickness;
        std::vector<std::string> warnings;
        const base::Logger kept = base::set_context_logger({&Lines::keep, &warnings, base::Log_Level::Info, 0});
        settle();
        base::set_context_logger(kept);
        ASSERT_TRUE(d->asset && d->asset->uploaded);
        if (!c.warning.empty()) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], c.warning);
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        }
        std::erase(graph->nodes, &d->node);
        graph::delete_node(&d->node);
        cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    }
}

TEST_F(Import_Update, MissingFilesFailOnceAndDeletedNodesFreeTheirSlot) {
    nodes::Node_Import* missing = import_node(root + "/nothing.obj");
    nodes::Node_Import* empty = import_node("");
    nodes::Node_Import* good = import_node(write("a.obj", TWO_OBJECTS));
    settle();
    EXPECT_TRUE(missing->failed);
    EXPECT_EQ(missing->asset, nullptr);
    EXPECT_FALSE(empty->failed);
    EXPECT_EQ(empty->asset, nullptr);
    ASSERT_NE(good->asset, nullptr);
    const int64_t slot = good->asset->model_index;
    ASSERT_GE(slot, 0);
    // A failed node is not retried.
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    EXPECT_EQ(missing->asset, nullptr);
    EXPECT_EQ(project->assets.size(), 1u);
    std::erase(graph->nodes, &good->node);
    graph::delete_node(&good->node);
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    EXPECT_TRUE(project->assets.empty());
    EXPECT_EQ(ctx->sim_ctx.models[slot], nullptr);
}

TEST_F(Import_Update, AFifthModelReadsWithoutASlot) {
    const std::string path = write("a.obj", TWO_OBJECTS);
    std::vector<nodes::Node_Import*> n;
    for (int i = 0; i < 5; i++) n.push_back(import_node(path));
    settle();
    for (int i = 0; i < 4; i++) EXPECT_EQ(n[size_t(i)]->asset->model_index, i);
    ASSERT_NE(n[4]->asset, nullptr);
    EXPECT_EQ(n[4]->asset->model_index, -1);
    EXPECT_TRUE(n[4]->asset->uploaded);
}

// An Alembic archive (24 samples a second, three of them) of a camera
// "Shot" and a triangle, each below a transform moving one unit a sample
// along file x; the triangle's points rise along file y as well.
std::string animated_archive(kio::Context* files, const std::string& path) {
    using alembic::Plain_Old_Data_Type;
    using alembic::Property_Type;
    using Meta = std::vector<alembic::Writer_Metadata_Entry>;
    kio::Find_Result found = kio::find_mount_for_path(files, path);
    if (!found.ok) return {};
    kio::Stream_Result s =
        kio::stream_open_file_on(files, found.mount, found.rest, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    if (!s.ok) return {};
    alembic::Writer w;
    bool ok = alembic::writer_init(&w, s.stream, 24.0, 3);
    std::deque<std::vector<uint8_t>> store;
    auto samples = [&](auto... values) {
        std::vector<std::span<const uint8_t>> out;
        auto one = [&](const auto& v) {
            store.emplace_back(reinterpret_cast<const uint8_t*>(v.data()),
                               reinterpret_cast<const uint8_t*>(v.data()) + v.size() * sizeof(v[0]));
            out.emplace_back(store.back().data(), store.back().size());
        };
        (one(values), ...);
        return out;
    };
    auto add = [&](alembic::Writer_Object* o, alembic::Writer_Property* parent, std::string_view name,
                   Property_Type type, Plain_Old_Data_Type pod, uint8_t extent,
                   std::vector<std::span<const uint8_t>> data, uint32_t time_sampling) {
        alembic::Writer_Property_Desc d;
        d.name = name;
        d.type = type;
        d.data_type = {pod, extent};
        d.time_sampling_index = time_sampling;
        d.samples = data;
        return parent ? alembic::writer_prop_add_prop(parent, d) : alembic::writer_obj_add_prop(o, d);
    };
    alembic::Writer_Object* top = ok ? alembic::writer_add_obj(&w, "", {}) : nullptr;
    ok = top != nullptr;
    const std::vector<uint8_t> op{0x10};
    std::vector<double> core(16, 0.0);
    core[0] = 35, core[1] = 3.6, core[3] = 2.4, core[14] = 5, core[15] = 100000;
    for (const bool camera : {true, false}) {
        if (!ok) break;
        alembic::Writer_Object* xf = alembic::writer_obj_add_child(top, camera ? "ShotXf" : "TriXf",
                                                                   Meta{{"schema", "AbcGeom_Xform_v3"}});
        alembic::Writer_Property* xc = add(xf, nullptr, ".xform", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, 0);
        add(nullptr, xc, ".ops", Property_Type::Scalar, Plain_Old_Data_Type::Uint8, 1, samples(op, op, op), 1);
        add(nullptr, xc, ".vals", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 3,
            samples(std::vector<double>{0, 0, 0}, std::vector<double>{1, 0, 0}, std::vector<double>{2, 0, 0}), 1);
        alembic::Writer_Object* o = alembic::writer_obj_add_child(
            xf, camera ? "Shot" : "Tri", Meta{{"schema", camera ? "AbcGeom_Camera_v1" : "AbcGeom_PolyMesh_v1"}});
        alembic::Writer_Property* geom = add(o, nullptr, ".geom", Property_Type::Compound, Plain_Old_Data_Type::Boolean, 0, {}, 0);
        if (camera) {
            add(nullptr, geom, ".core", Property_Type::Scalar, Plain_Old_Data_Type::Float64, 16, samples(core), 0);
            continue;
        }
        const std::vector<int32_t> counts{3}, indices{0, 1, 2};
        add(nullptr, geom, ".faceCounts", Property_Type::Array, Plain_Old_Data_Type::Int32, 1,
            samples(counts, counts, counts), 1);
        add(nullptr, geom, ".faceIndices", Property_Type::Array, Plain_Old_Data_Type::Int32, 1,
            samples(indices, indices, indices), 1);
        add(nullptr, geom, "P", Property_Type::Array, Plain_Old_Data_Type::Float32, 3,
            samples(std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0, 1}, std::vector<float>{0, 1, 0, 1, 1, 0, 0, 1, 1},
                    std::vector<float>{0, 2, 0, 1, 2, 0, 0, 2, 1}),
            1);
    }
    const uint64_t group = ok ? alembic::write_object_headers(&w, top, &ok) : 0;
    ok = ok && alembic::writer_write(&w, &group, 8, w.root_group_offset + 8 + 16);
    const uint8_t frozen = 0xFF;
    ok = ok && alembic::writer_write(&w, &frozen, 1, 5);
    alembic::writer_destroy(&w);
    kio::stream_close(s.stream);
    return ok ? path : std::string();
}

TEST_F(Import_Update, AnAlembicFileBringsItsCameraAnimationAndMovingMesh) {
    const std::string path = animated_archive(&readers.files, root + "/shot.abc");
    ASSERT_FALSE(path.empty());
    nodes::Node_Import* d = import_node(path);
    d->animated = true;
    d->animation_index = 0;
    settle();
    ASSERT_NE(d->asset, nullptr);
    EXPECT_FALSE(d->failed);
    const cs::Asset* asset = d->asset;
    // One take from the file's time sampling; the camera and its pin.
    ASSERT_EQ(asset->animations.size(), 1u);
    EXPECT_FLOAT_EQ(asset->animations[0].frame_rate, 24);
    EXPECT_EQ(asset->animations[0].frame_count, 3u);
    ASSERT_EQ(asset->cameras.size(), 1u);
    EXPECT_EQ(asset->cameras[0].name, "Shot");
    ASSERT_EQ(d->camera_pins.size(), 1u);
    EXPECT_EQ(d->camera_pins[0]->base.info->label, "Shot");
    // The selected take gives the camera a transform and a field of view a frame.
    cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    ASSERT_EQ(asset->cameras[0].global_transforms.size(), 3u);
    EXPECT_FLOAT_EQ(asset->cameras[0].global_transforms[2].translation.v[0], 2);
    EXPECT_NEAR(asset->cameras[0].fovs[1], 54.432f, 1e-3);
    // The triangle: its vertex frames and its transform's keyframes.
    const cs::Model* m = ctx->sim_ctx.models[asset->model_index];
    ASSERT_TRUE(m && m->uploaded);
    ASSERT_EQ(m->meshes.size(), 1u);
    const cs::Mesh& mesh = m->meshes[0];
    EXPECT_EQ(mesh.name, "Tri");
    EXPECT_TRUE(mesh.vertex_anim);
    ASSERT_EQ(mesh.vertex_animations.size(), 1u);
    EXPECT_EQ(mesh.vertex_animations[0].n_frames, 3);
    EXPECT_EQ(mesh.vertex_anim_index, 0);
    ASSERT_EQ(mesh.keyframe_animations.size(), 2u);   // one a time sampling
    EXPECT_EQ(mesh.keyframe_anim_index, 0);
    EXPECT_EQ(mesh.keyframe_animations[0].xforms.size(), 3u);
}

// One file of each kind a user may hand an Import node, made by a tool of its
// own: the models become a model with their triangles, anything else is
// refused in words that name the file and the reason, and nothing is kept.
// cube.obj and cube.abc are the same unit cube (Blender's OBJ export, our
// Ogawa writer), fog.vdb comes from OpenVDB, the FBX sphere from Blender.
TEST_F(Import_Update, EachFileKindIsReadAsAModelOrRefusedWithItsReason) {
    std::string source = CINDROVA_TEST_DATA;
    source.erase(source.rfind("/cindrova2/"));
    const std::string ui_data = source + "/cindrova2/ui/tests/data/";
    std::ifstream abc_file(ui_data + "cube.abc", std::ios::binary);
    const std::string abc((std::istreambuf_iterator<char>(abc_file)), std::istreambuf_iterator<char>());
    ASSERT_GT(abc.size(), 1000u);
    ASSERT_TRUE(fbxbridge::register_reader(&readers.assets));  // as the application's start does
    struct Case {
        std::string path;
        int64_t vertices;        // transformed vertices of the model; -1: refused
        uint32_t frames;         // frames of the first animation; 0: none
        std::string_view words;  // in the refusal, after the file's name
    };
    const Case cases[] = {
        {ui_data + "cube.obj", 36, 0, ""},
        {ui_data + "cube.abc", 36, 3, ""},
        {source + "/fbxsdk/tests/data/blender_uv_sphere.fbx", 3 * (16 * 2 + 16 * 6 * 2), 0, ""},
        {write("CUBE.OBJ", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 3, 0, ""},
        {source + "/cindrova2/tests/data/backplate_checks.png", -1, 0, "PNG files are not models"},
        {ui_data + "fog.vdb", -1, 0, "VDB files are not models"},
        {write("box.gltf", R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": []}]})"), -1, 0, "no model reader"},
        {write("half.abc", abc.substr(0, abc.size() / 2)), -1, 0, "damaged"},
        {root + "/missing.obj", -1, 0, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        nodes::Node_Import* d = import_node(c.path);
        settle();
        if (c.vertices < 0) {
            EXPECT_TRUE(d->failed);
            EXPECT_EQ(d->asset, nullptr);
            EXPECT_EQ(d->error.rfind("cannot read \"" + c.path + "\": ", 0), 0u) << d->error;
            EXPECT_NE(d->error.find(c.words), std::string::npos) << d->error;
            EXPECT_GT(d->error.size(), c.path.size() + 16) << "no reason given";
        } else {
            EXPECT_FALSE(d->failed);
            EXPECT_EQ(d->error, "");
            ASSERT_NE(d->asset, nullptr);
            ASSERT_GE(d->asset->model_index, 0);
            const cs::Model* m = ctx->sim_ctx.models[d->asset->model_index];
            ASSERT_TRUE(m && m->uploaded);
            EXPECT_EQ(m->vertices_transformed, c.vertices);
            if (c.frames) {
                ASSERT_FALSE(d->asset->animations.empty());
                EXPECT_EQ(d->asset->animations[0].frame_count, c.frames);
            }
        }
        std::erase(graph->nodes, &d->node);
        graph::delete_node(&d->node);
        cindrova2::import_nodes_update(project, ctx.get(), 0.0);
        EXPECT_TRUE(project->assets.empty());
    }
}

// The error line and the project's list of read errors name an Import node
// as the graph shows it: its own label, or "Import" while it has none.
TEST_F(Import_Update, AFileThatCannotBeReadIsReportedUnderTheNodesShownName) {
    struct Lines {
        static void keep(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
            if (level == base::Log_Level::Error) static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        }
    };
    const std::string folder = root + "/a folder";
    std::filesystem::create_directories(folder);
    const struct {
        std::string label;
        std::string shown;
    } cases[] = {{"", "Import"}, {"Cup", "Cup"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        nodes::Node_Import* d = import_node(folder);
        d->node.label = c.label;
        std::vector<std::string> errors;
        const base::Logger kept = base::set_context_logger({&Lines::keep, &errors, base::Log_Level::Info, 0});
        settle();
        base::set_context_logger(kept);
        ASSERT_TRUE(d->failed);
        const std::string line = "Import node \"" + c.shown + "\": cannot read \"" + folder + "\": ";
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(line, 0), 0u) << errors[0];
        const std::vector<std::string> listed = cindrova2::import_read_errors(project);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], errors[0]);
        std::erase(graph->nodes, &d->node);
        graph::delete_node(&d->node);
        cindrova2::import_nodes_update(project, ctx.get(), 0.0);
    }
}

}  // namespace

// An FBX file of three takes (Blender's, each action on the NLA): the
// Import node's asset offers every take, and the take it picks is the one
// its mesh plays: take i ends with the triangle at x = i + 1 metres.
TEST_F(Import_Update, EveryTakeOfAnFbxFileIsOfferedAndThePickedOnePlays) {
    std::string source = CINDROVA_TEST_DATA;
    source.erase(source.rfind("/cindrova2/"));
    ASSERT_TRUE(fbxbridge::register_reader(&readers.assets));
    nodes::Node_Import* d = import_node(source + "/fbxsdk/tests/data/blender_takes_3.fbx");
    d->animated = true;
    d->animation_index = 0;
    settle();
    ASSERT_NE(d->asset, nullptr) << d->error;
    cs::Asset* asset = d->asset;
    ASSERT_EQ(asset->animations.size(), 3u);
    const char* names[] = {"Mover|Take0", "Mover|Take1", "Mover|Take2"};
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(asset->animations[k].name, names[k]);
        EXPECT_EQ(asset->animations[k].frame_count, 10u + 5 * k);
    }
    const cs::Model* m = ctx->sim_ctx.models[asset->model_index];
    ASSERT_TRUE(m && m->uploaded);
    ASSERT_EQ(m->meshes.size(), 1u);
    for (int64_t pick : {1, 2, 0}) {
        SCOPED_TRACE(pick);
        d->animation_index = pick;
        cindrova2::import_nodes_update(project, ctx.get(), 0.0);
        const cs::Mesh& mesh = m->meshes[0];
        ASSERT_GE(mesh.keyframe_anim_index, 0);
        const auto& xforms = mesh.keyframe_animations[size_t(mesh.keyframe_anim_index)].xforms;
        ASSERT_EQ(xforms.size(), 10u + 5 * size_t(pick));
        EXPECT_NEAR(xforms.back().translation.v[0], double(pick + 1), 1e-4);
    }
}
