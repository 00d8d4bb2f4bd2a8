// The settings hash: what changes it and what does not.
#include <gtest/gtest.h>

#include <memory>

#include "base/hash.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/simulator_setup/simulator_setup_hash.h"

using cindrova_simulator::Context;

namespace {

uint64_t hash_of(Context* ctx, double time = 0) {
    ctx->hashes[0] = base::FNV64_OFFSET;
    cindrova2::hash_simulation_settings(ctx, time);
    return ctx->hashes[0];
}

uint64_t sim_hash(Context* ctx) {
    ctx->hashes[0] = base::FNV64_OFFSET;
    cindrova2::simulator_hash_update_with_type_info(ctx, ctx->sim_ctx);
    return ctx->hashes[0];
}

}  // namespace

TEST(Setup_Hash, WalkedFieldsChangeIt) {
    auto ctx = std::make_unique<Context>();
    const uint64_t base_hash = hash_of(ctx.get());
    EXPECT_EQ(hash_of(ctx.get()), base_hash);   // deterministic within a run
    EXPECT_NE(hash_of(ctx.get(), 1.0), base_hash);

    ctx->sim_ctx.timestep = 30;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.timestep = 0;
    ctx->sim_ctx.uniforms_raymarch.cam_pos[2] = 1;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.uniforms_raymarch.cam_pos[2] = 0;
    ctx->shading_ctx.ground_data.ground_axis_x[1] = 0.5f;
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->shading_ctx.ground_data.ground_axis_x[1] = 0;
    ctx->gpu_particles_ctx.burst_status.push_back(false);
    EXPECT_NE(hash_of(ctx.get()), base_hash);   // a list mixes its elements
    ctx->gpu_particles_ctx.burst_status.clear();
    ctx->sim_ctx.uniforms_forces.push_back({});
    EXPECT_NE(hash_of(ctx.get()), base_hash);
    ctx->sim_ctx.uniforms_forces.clear();
    cindrova_simulator::Light_Data light{};
    light.tag = 1;
    ctx->shading_ctx.lights_data.push_back(light);
    const uint64_t with_point = hash_of(ctx.get());
    EXPECT_NE(with_point, base_hash);
    ctx->shading_ctx.lights_data[0].tag = 2;   // same bytes, another variant with other fields
    ctx->shading_ctx.lights_data[0].directional = {};
    ctx->shading_ctx.lights_data[0].directional.intensity = 1;
    EXPECT_NE(hash_of(ctx.get()), with_point);
    ctx->shading_ctx.lights_data.clear();
    EXPECT_EQ(hash_of(ctx.get()), base_hash);
}

TEST(Setup_Hash, UnhashedFieldsAndFrameParityDoNot) {
    auto ctx = std::make_unique<Context>();
    const uint64_t base_hash = hash_of(ctx.get());
    cindrova_simulator::Multigrid_Node step{0, cindrova_simulator::Projection_Iteration_Type::Corner, 2, 1.0};
    std::span<cindrova_simulator::Multigrid_Node> block(&step, 1);
    ctx->sim_ctx.projection_recipe = {&block, 1};
    ctx->sim_ctx.assets.push_back(nullptr);
    ctx->sim_ctx.kam_ctx = reinterpret_cast<kam::Context*>(ctx.get());
    ctx->sim_ctx.frame_oddness = 1;
    ctx->sim_ctx.uniforms_postprocess.frame_oddness = 1;
    ctx->sim_ctx.uniforms_raymarch.frame_oddness = 1;
    EXPECT_EQ(hash_of(ctx.get()), base_hash);
    EXPECT_EQ(ctx->sim_ctx.frame_oddness, 1);   // restored after the walk
    EXPECT_EQ(ctx->sim_ctx.uniforms_postprocess.frame_oddness, 1);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.frame_oddness, 1);
    ctx->sim_ctx.projection_recipe = {};
}

TEST(Setup_Hash, NullReferenceMixesAsEightZeroBytes) {
    uint64_t power = 1;
    for (int i = 0; i < 8; i++) power *= base::FNV64_PRIME;
    EXPECT_EQ(power, cindrova2::FNV_PRIME_POW8);
    const uint8_t zeros[8] = {};
    EXPECT_EQ(base::fnv1_64(zeros, 8, 12345), 12345 * cindrova2::FNV_PRIME_POW8);

    auto ctx = std::make_unique<Context>();
    const uint64_t with_null = sim_hash(ctx.get());
    cindrova_simulator::Model model;
    model.skeleton_frames = 3;
    ctx->sim_ctx.models[1] = &model;
    EXPECT_NE(sim_hash(ctx.get()), with_null);   // the referenced model is walked
    model.uploaded = true;                        // bookkeeping does not count
    const uint64_t uploaded = sim_hash(ctx.get());
    model.uploaded = false;
    EXPECT_EQ(sim_hash(ctx.get()), uploaded);
    ctx->sim_ctx.models[1] = nullptr;
}

TEST(Setup_Hash, StringLengthsAreNotMixed) {
    auto ctx = std::make_unique<Context>();
    ctx->sim_ctx.backplate.filename = "ab";
    ctx->sim_ctx.backplate.last_filepath = "c";
    const uint64_t first = sim_hash(ctx.get());
    ctx->sim_ctx.backplate.filename = "a";
    ctx->sim_ctx.backplate.last_filepath = "bc";
    EXPECT_EQ(sim_hash(ctx.get()), first);
    ctx->sim_ctx.backplate.last_filepath = "bd";
    EXPECT_NE(sim_hash(ctx.get()), first);
}

// The walk lists the records' fields as they were when it was generated.
TEST(Setup_Hash, WalkMatchesTheRecords) {
    EXPECT_EQ(sizeof(cindrova_simulator::Simulation_Context), 6272u)
        << "Simulation_Context changed: run scripts/gen_setup_hash_walk.py and update this size";
    EXPECT_EQ(sizeof(cindrova_simulator::Shading_Context), 408u)
        << "Shading_Context changed: run scripts/gen_setup_hash_walk.py and update this size";
    EXPECT_EQ(sizeof(cindrova_simulator::GPU_Particles_Context), 288u)
        << "GPU_Particles_Context changed: run scripts/gen_setup_hash_walk.py and update this size";
    EXPECT_EQ(sizeof(cindrova_simulator::Particles_Data), 56u)
        << "Particles_Data changed: run scripts/gen_setup_hash_walk.py and update this size";
    EXPECT_EQ(sizeof(cindrova_simulator::Particles_Emitter_Data), 8848u)
        << "Particles_Emitter_Data changed: run scripts/gen_setup_hash_walk.py and update this size";
    EXPECT_EQ(sizeof(cindrova_simulator::Capture_Data), 168u)
        << "Capture_Data changed: run scripts/gen_setup_hash_walk.py and update this size";
}
