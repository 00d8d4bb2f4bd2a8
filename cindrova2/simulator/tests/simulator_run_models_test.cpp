// Imported models in the step on llvmpipe: the transform of a model's
// vertices into grid space, keyframed mesh motion with its previous
// position, masks, and resets that leave no false velocity.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/tests/test_support.h"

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
        m.curr_mat[12] = m.prev_mat[12] = 1;   // the node places the model one unit along x
        m.masks[0].meshes[0] = true;
        m.masks[1].meshes[0] = true;
        m.masks[1].colors[1] = true;   // green near 1: the red mesh is not in it
        m.masks[1].refs[1] = 1;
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

TEST_F(Models, ModelsNotUploadedAreLeftAlone) {
    ctx->sim_ctx.models[0]->uploaded = false;
    EXPECT_FALSE(model_slot_in_use(ctx->sim_ctx, 0));
    do_animate_models(ctx.get(), 0.05);
    for (const Transformed& t : read()) EXPECT_EQ(t.position[3], 0.0f);   // the buffer stays zero
    ctx->sim_ctx.models[0]->uploaded = true;
}

}  // namespace
