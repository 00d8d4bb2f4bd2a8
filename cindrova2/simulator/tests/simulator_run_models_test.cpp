// Imported models in the step on llvmpipe: the transform of a model's
// vertices into grid space, keyframed mesh motion with its previous
// position, masks, and resets that leave no false velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/tests/test_support.h"
#include "testing/gl_checks/gl_checks.h"

using namespace cindrova_simulator;
using PT = Program_Type;

namespace {

const PT model_programs[] = {
    PT::Animation_Transform_Vertex_Static,
    PT::Animation_Transform_Vertex_Animated,
    PT::Animation_Blend_Vertex_Cache,
};

struct Transformed {
    float position[4];
    float normal[4];
    float previous_position[4];
    float masks[4];
};
static_assert(sizeof(Transformed) == 64);

struct Models : ::testing::Test {
    sim_test::Source_Table sources;
    std::unique_ptr<Context> ctx;
    // One triangle mesh and the storage its records point to.
    std::vector<kam::Vec4> positions{{{0, 0, 0, 1}}, {{1, 0, 0, 1}}, {{0, 1, 0, 1}}};
    std::vector<kam::Vec4> colors{{{1, 0, 0, 1}}, {{1, 0, 0, 1}}, {{1, 0, 0, 1}}};
    std::vector<kam::FBX_Transform> frames{2};
    kam::FBX_Keyframe_Animation keyframes{};
    kam::FBX_Vertices vertices{};
    kam::FBX_Mesh mesh{};
    kam::FBX_Model model{};
    kam::FBX_Animation take{};
    kam::FBX_Scene scene{};
    Asset* asset = nullptr;

    void SetUp() override {
        REQUIRE_GL();
        sources.add_builtin().install();
        ctx = sim_test::make_render_context(model_programs, 16, 8, 8);
        Simulation_Context& sim = ctx->sim_ctx;
        sim.voxel_size = 0.5f;
        sim_test::set3(sim.zero_position_in_units, 4, 4, 4);
        frames[1].translation = {{2, 0, 0, 1}};
        keyframes = {{frames.data(), frames.size()}, 0, {}};
        vertices.positions = {positions.data(), positions.size()};
        vertices.colors = {colors.data(), colors.size()};
        mesh.vertices = &vertices;
        mesh.keyframe_animations = {&keyframes, 1};
        model.meshes = {&mesh, 1};
        take = {{"take", 4}, 10, 2, {0, 0.1f}, 0.1f, {}};
        scene.models = {&model, 1};
        scene.animations = {&take, 1};

        upload();
        Model& m = *sim.models[0];
        m.curr_mat[12] = m.prev_mat[12] = 1;  // the node places the model one unit along x
        m.masks[0].meshes[0] = true;
        m.masks[1].meshes[0] = true;
        m.masks[1].colors[1] = true;  // green near 1: the red mesh is not in it
        m.masks[1].refs[1] = 1;
    }
    // The scene as the model of slot 0, in place of any uploaded before.
    void upload() {
        Simulation_Context& sim = ctx->sim_ctx;
        if (asset) asset_unimport(asset);
        asset = asset_reimport();
        asset->ctx = ctx.get();
        sim.assets.push_back(asset);
        sim.models[0] = new Model();
        sim.models[0]->asset = asset;
        asset->model_index = 0;
        animations_upload(asset, &scene);
        model_upload(asset, &scene);
        asset->uploaded = true;
        asset->curr_anim_index = 0;
        asset_select_animation(asset);
        Model& m = *sim.models[0];
        m.curr_mat = m.prev_mat = base::mat4_identity<float>();
    }
    void TearDown() override {
        if (!ctx) return;
        asset_unimport(asset);
        sim_test::release_render_context(*ctx);
    }
    std::vector<Transformed> read() {
        const auto bytes = sim_test::read_buffer(ctx->sim_ctx.ssbo_transformed_vertices, 3 * sizeof(Transformed));
        std::vector<Transformed> out(3);
        std::memcpy(out.data(), bytes.data(), 3 * sizeof(Transformed));
        return out;
    }
};

TEST_F(Models, VerticesFollowTheirKeyframesInGridSpace) {
    struct Step {
        double simulation_time;
        double time;
        bool reset;
        float want_x, want_previous_x;   // vertex 0, grid units
    };
    // World x = node 1 + keyframe (0 to 2 over 0.1 s); grid = (x + 4) / 0.5.
    const Step steps[] = {
        {0, 0.05, false, 12, 12},   // the first frame has no velocity
        {1, 0.1, false, 14, 12},    // moved by one unit: two cells
        {1, 0.05, true, 12, 12},    // after a reset the previous matrix is the current one
        {2, 0.1, false, 14, 12},
    };
    for (const Step& s : steps) {
        ctx->sim_ctx.simulation_time = s.simulation_time;
        if (s.reset) mark_model_materials_swapped(ctx.get());
        do_animate_models(ctx.get(), s.time);
        const std::vector<Transformed> v = read();
        EXPECT_NEAR(v[0].position[0], s.want_x, 1e-4) << s.time;
        EXPECT_NEAR(v[0].previous_position[0], s.want_previous_x, 1e-4) << s.time;
        EXPECT_NEAR(v[2].position[1], 10, 1e-4);   // (1 + 4) / 0.5
        EXPECT_NEAR(v[1].position[2], 8, 1e-4);
        EXPECT_EQ(v[0].masks[0], 1.0f);
        EXPECT_EQ(v[0].masks[1], 0.0f);
        EXPECT_EQ(v[0].masks[2], 0.0f);
    }
}

// Five meshes of one model, of which neighbours share their settings or not
// (a mask holds meshes 0, 1 and 3; mesh 2 moves by its keyframes): each
// vertex gets its own mesh's placement and masks, however the meshes are
// grouped into dispatches.
TEST_F(Models, EachMeshOfManyIsTransformedByItsOwnSettings) {
    std::vector<kam::Vec4> points[5];
    kam::FBX_Vertices many_vertices[5]{};
    kam::FBX_Mesh meshes[5]{};
    for (int k = 0; k < 5; k++) {
        for (int v = 0; v < 3; v++) points[k].push_back({{float(k), float(v), 0, 1}});
        many_vertices[k].positions = {points[k].data(), points[k].size()};
        many_vertices[k].colors = {colors.data(), colors.size()};
        meshes[k].vertices = &many_vertices[k];
    }
    meshes[2].keyframe_animations = {&keyframes, 1};
    model.meshes = {meshes, 5};
    upload();
    Simulation_Context& sim = ctx->sim_ctx;
    Model& m = *sim.models[0];
    m.masks[0].meshes = {{0, true}, {1, true}, {3, true}};
    sim.simulation_time = 1;
    do_animate_models(ctx.get(), 0.05);
    do_animate_models(ctx.get(), 0.1);
    const auto bytes = sim_test::read_buffer(sim.ssbo_transformed_vertices, 15 * sizeof(Transformed));
    std::vector<Transformed> t(15);
    std::memcpy(t.data(), bytes.data(), bytes.size());
    for (int k = 0; k < 5; k++) {
        for (int v = 0; v < 3; v++) {
            SCOPED_TRACE("mesh " + std::to_string(k) + " vertex " + std::to_string(v));
            const Transformed& x = t[size_t(k * 3 + v)];
            // World x = k (+ 2 for the keyframed mesh at 0.1 s, 1 the frame
            // before); grid = (x + 4) / 0.5.
            const float moved = k == 2 ? 2.0f : 0.0f, before = k == 2 ? 1.0f : 0.0f;
            EXPECT_NEAR(x.position[0], (float(k) + moved + 4) / 0.5f, 1e-4);
            EXPECT_NEAR(x.previous_position[0], (float(k) + before + 4) / 0.5f, 1e-4);
            EXPECT_NEAR(x.position[1], (float(v) + 4) / 0.5f, 1e-4);
            EXPECT_EQ(x.masks[0], k == 0 || k == 1 || k == 3 ? 1.0f : 0.0f);
        }
    }
}

// A driver that takes two work groups along an axis (as the checks answer
// it when the programs are built): a vertex-cached mesh of more vertices than
// two groups of 256 is blended and transformed by dispatches that spread
// their groups over rows, each vertex once, and every step's frames, uploaded
// over what the blend of a step before stored, wait for its stores.
struct Models_On_A_Driver_Of_Few_Groups : Models {
    static gl_checks::Options two_groups() {
        gl_checks::Options o;
        o.work_group_count_limit = 2;
        return o;
    }
    gl_checks::Checks checks{two_groups()};
    void SetUp() override {
        REQUIRE_GL();
        ASSERT_TRUE(checks.install());
        Models::SetUp();
    }
    void TearDown() override {
        Models::TearDown();
        checks.uninstall();
    }
};

TEST_F(Models_On_A_Driver_Of_Few_Groups, AVertexCachedMeshPastARowOfGroupsIsBlendedAndTransformedWhole) {
    constexpr size_t count = 2 * 256 + 190;
    std::vector<kam::Vec4> first, second, tint(count, kam::Vec4{{1, 0, 0, 1}});
    for (size_t i = 0; i < count; i++) {
        first.push_back({{0, 0.01f * float(i), 0, 1}});
        second.push_back({{2, 0.01f * float(i), 0, 1}});
    }
    kam::FBX_Vertices frame_vertices[2]{};
    frame_vertices[0].positions = {first.data(), first.size()};
    frame_vertices[1].positions = {second.data(), second.size()};
    for (kam::FBX_Vertices& f : frame_vertices) f.colors = {tint.data(), tint.size()};
    kam::FBX_Vertex_Animation cache{};
    cache.frames = {frame_vertices, 2};
    cache.id = 0;  // the take's
    kam::FBX_Mesh cached{};
    cached.vertices = &frame_vertices[0];
    cached.vertex_animations = {&cache, 1};
    model.meshes = {&cached, 1};
    upload();
    ASSERT_TRUE(ctx->sim_ctx.models[0]->meshes[0].vertex_anim);
    // Four steps, the cache's x from 0 to 2 over the take (0.1 s) and back:
    // the fourth uploads its frames over the blend the second stored. (Read
    // back after the last alone: the read's barrier covers the stores before.)
    double simulation_time = 0;
    for (double time : {0.05, 0.1, 0.05, 0.1}) {
        ctx->sim_ctx.simulation_time = simulation_time++;
        do_animate_models(ctx.get(), time);
    }
    EXPECT_EQ(checks.report(), "");
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    const auto bytes = sim_test::read_buffer(ctx->sim_ctx.ssbo_transformed_vertices, count * sizeof(Transformed));
    std::vector<Transformed> t(count);
    std::memcpy(t.data(), bytes.data(), bytes.size());
    size_t wrong = 0;
    for (size_t i = 0; i < count; i++)  // grid = (x + 4) / 0.5
        wrong += std::abs(t[i].position[0] - 12.0f) > 1e-4f ||
                 std::abs(t[i].position[1] - (0.01f * float(i) + 4) / 0.5f) > 1e-3f || t[i].position[3] != 1.0f;
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Models, ModelsNotUploadedAreLeftAlone) {
    ctx->sim_ctx.models[0]->uploaded = false;
    EXPECT_FALSE(model_slot_in_use(ctx->sim_ctx, 0));
    do_animate_models(ctx.get(), 0.05);
    for (const Transformed& t : read()) EXPECT_EQ(t.position[3], 0.0f);   // the buffer stays zero
    ctx->sim_ctx.models[0]->uploaded = true;
}

}  // namespace
