// Voxelisation of imported models on llvmpipe: a sphere mesh gives the
// signed distance of the analytic sphere near its surface, a moved or
// keyframed model moves its distance (with the velocity of the move and
// nothing left where it was), models in two slots keep apart, and the mask
// weights follow the meshes the masks select.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/model_upload.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/tests/test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;

namespace {

const PT voxelize_programs[] = {
    PT::Animation_Transform_Vertex_Static, PT::Voxelization_Multi_Viewport, PT::JFA_Clear_Masked,
    PT::JFA,                               PT::JFA_8,                       PT::JFA_4,
    PT::JFA_2,                             PT::JFA_1_And_Apply,             PT::Mask_Neighbors_To_U32,
    PT::Reduce_Tile_Mask,                  PT::Reduce_Tile_Mask_2,          PT::Dilate_Mask_3x3x3,
    PT::Dilate_3x3x3_Reduce_4x4x4,         PT::Voxelization_Mask_Expand,    PT::Init,
    PT::Init_UInt,                         PT::Init_UInt_Masked8,
};

constexpr uint32_t N = 32;

// A UV sphere of radius r about the origin as an indexed triangle list, wound
// counter-clockwise seen from outside.
struct Sphere_Mesh {
    std::vector<kam::Vec4> positions, normals;
    std::vector<uint32_t> indices;
    Sphere_Mesh(float r, int slices, int stacks) {
        const float pi = 3.14159265f;
        for (int j = 0; j <= stacks; j++)
            for (int i = 0; i <= slices; i++) {
                const float t = pi * float(j) / float(stacks), p = 2 * pi * float(i) / float(slices);
                const float n[3] = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
                positions.push_back({{r * n[0], r * n[1], r * n[2], 1}});
                normals.push_back({{n[0], n[1], n[2], 0}});
            }
        const auto at = [&](int i, int j) { return uint32_t(j * (slices + 1) + i); };
        for (int j = 0; j < stacks; j++)
            for (int i = 0; i < slices; i++) {
                indices.insert(indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                indices.insert(indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            }
    }
};

// One model of one sphere mesh in a slot, and the records it was made from.
struct Sphere_Model {
    Sphere_Mesh sphere;
    kam::FBX_Vertices vertices{};
    kam::FBX_Mesh mesh{};
    kam::FBX_Model model{};
    kam::FBX_Scene scene{};
    Asset* asset = nullptr;

    // Keyframes of the mesh (one a frame of a 10 frames a second take), when given.
    std::vector<kam::FBX_Transform> frames;
    kam::FBX_Keyframe_Animation keyframes{};
    kam::FBX_Animation take{};

    Sphere_Model(Context& ctx, int slot, float radius, std::vector<kam::FBX_Transform> keys = {})
        : sphere(radius, 32, 16), frames(std::move(keys)) {
        vertices.positions = {sphere.positions.data(), sphere.positions.size()};
        vertices.normals = {sphere.normals.data(), sphere.normals.size()};
        mesh.vertices = &vertices;
        mesh.indices = {sphere.indices.data(), sphere.indices.size()};
        model.meshes = {&mesh, 1};
        scene.models = {&model, 1};
        if (!frames.empty()) {
            keyframes = {{frames.data(), frames.size()}, 0, {}};
            mesh.keyframe_animations = {&keyframes, 1};
            const float duration = float(frames.size() - 1) / 10;
            take = {{"take", 4}, 10, uint32_t(frames.size()), {0, duration}, duration, {}};
            scene.animations = {&take, 1};
        }
        asset = asset_reimport();
        asset->ctx = &ctx;
        ctx.sim_ctx.assets.push_back(asset);
        ctx.sim_ctx.models[slot] = new Model();
        ctx.sim_ctx.models[slot]->asset = asset;
        asset->model_index = slot;
        animations_upload(asset, &scene);
        model_upload(asset, &scene);
        asset->uploaded = true;
        if (!frames.empty()) {
            asset->curr_anim_index = 0;
            asset_select_animation(asset);
        }
        Model& m = *ctx.sim_ctx.models[slot];
        m.curr_mat = m.prev_mat = base::mat4_identity<float>();
    }
    Model& of(Context& ctx) const { return *ctx.sim_ctx.models[asset->model_index]; }
};

struct Voxelize : ::testing::Test {
    sim_test::Source_Table sources;
    std::unique_ptr<Context> ctx;
    std::vector<std::unique_ptr<Sphere_Model>> models;

    void SetUp() override {
        REQUIRE_GL();
        sources.add_builtin().install();
        ctx = sim_test::make_render_context(voxelize_programs, N, 8, 8);
        ASSERT_NE(ctx->voxelization_multiview_framebuffer, nullptr);   // made with the textures
        Simulation_Context& sim = ctx->sim_ctx;
        sim.voxel_size = 1;
        sim_test::set3(sim.zero_position_in_units, 16, 16, 16);   // world origin at the grid's centre
    }
    void TearDown() override {
        if (!ctx) return;
        for (auto& m : models) asset_unimport(m->asset);
        sim_test::release_render_context(*ctx);
    }
    Sphere_Model& add_sphere(int slot, float radius, std::vector<kam::FBX_Transform> keys = {}) {
        models.push_back(std::make_unique<Sphere_Model>(*ctx, slot, radius, std::move(keys)));
        return *models.back();
    }
    // Sizes and initialises the volumes for the models placed so far.
    void start() {
        resize_volume_textures(ctx.get());
        do_init(ctx.get());
    }
    void step(double simulation_time, double time = 0) {
        ctx->sim_ctx.simulation_time = simulation_time;
        do_animate_models(ctx.get(), time);
        do_voxelize_models(ctx.get());
    }
    // (velocity x, y, z, distance) per voxel of a slot's distance volume.
    std::vector<float> sdf(int slot) {
        const Texture_Swap_Chain& c = ctx->textures[size_t(int(TN::Animation_SDF_Velocity0) + slot)];
        return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(c.current_handle), GL_RGBA, size_t(N * N * N * 4));
    }
    static size_t at(int x, int y, int z) { return size_t(((z * int(N) + y) * int(N) + x) * 4); }
};

// The distance of a sphere of radius r at grid centre c, at the centre of voxel (x, y, z).
float sphere_distance(int x, int y, int z, const float c[3], float r) {
    const float d[3] = {float(x) + 0.5f - c[0], float(y) + 0.5f - c[1], float(z) + 0.5f - c[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - r;
}

// Every voxel within `band` of the sphere's surface holds the analytic
// distance to within one voxel, inside negative; returns how many there were.
int expect_sphere(const std::vector<float>& v, const float c[3], float r, float band) {
    int checked = 0;
    for (int z = 0; z < int(N); z++)
        for (int y = 0; y < int(N); y++)
            for (int x = 0; x < int(N); x++) {
                const float want = sphere_distance(x, y, z, c, r);
                if (std::fabs(want) > band) continue;
                checked++;
                const float got = v[Voxelize::at(x, y, z) + 3];
                EXPECT_NEAR(got, want, 1.0f) << x << " " << y << " " << z;
                if (std::fabs(want) > 1.0f) {
                    EXPECT_EQ(got < 0, want < 0) << x << " " << y << " " << z;
                }
                if (::testing::Test::HasFailure()) return checked;
            }
    return checked;
}

TEST_F(Voxelize, SphereGivesItsSignedDistanceNearTheSurface) {
    add_sphere(0, 8);
    start();
    gl::glViewport(1, 2, 30, 40);
    step(0);
    // The viewport the rest of the frame draws with is left as it was.
    GLint viewport[4] = {};
    gl::glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{1, 2, 30, 40}));
    const std::vector<float> v = sdf(0);
    const float c[3] = {16, 16, 16};
    EXPECT_GT(expect_sphere(v, c, 8, 4), 2000);
    // Distances stop at the far value, 17 voxels (the corner lies 19.8 out).
    EXPECT_EQ(v[at(1, 1, 1) + 3], 17.0f);
    // A still model has no velocity.
    EXPECT_NEAR(v[at(24, 16, 16)], 0, 1e-3);
    // The mask, the tile and the collision masks mark the model.
    const Texture_Swap_Chain& tiles = ctx->textures[size_t(TN::JFA_8x8x8_Combined_Collision_Mask)];
    std::vector<float> t = sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(tiles.current_handle), GL_RED, 64);
    EXPECT_EQ(t[0 + 4 * (2 + 4 * 2)], 1.0f);   // the tile at (16..23)^3 holds the surface
}

TEST_F(Voxelize, MovedModelMovesItsDistanceAndGetsItsVelocity) {
    Sphere_Model& s = add_sphere(0, 6);
    start();
    step(0);
    Model& m = s.of(*ctx);
    // Frame 2: the model moved 4 voxels along x. The volumes are cleared by
    // the tiles the first frame wrote, so nothing of the old place is left.
    m.prev_mat = m.curr_mat;
    m.curr_mat[12] = 4;
    step(1);
    const std::vector<float> v = sdf(0);
    const float c[3] = {20, 16, 16};
    EXPECT_GT(expect_sphere(v, c, 6, 3), 800);
    EXPECT_NEAR(v[at(26, 16, 16) + 0], 4, 0.05);   // one frame's displacement, voxels
    EXPECT_NEAR(v[at(26, 16, 16) + 1], 0, 0.05);
    // Where the sphere's far side was (x = 10) is now outside it.
    EXPECT_GT(v[at(10, 16, 16) + 3], 3);
}

TEST_F(Voxelize, TwoSlotsKeepTheirOwnModels) {
    Sphere_Model& a = add_sphere(0, 5);
    Sphere_Model& b = add_sphere(1, 5);
    a.of(*ctx).curr_mat[12] = a.of(*ctx).prev_mat[12] = -8;
    b.of(*ctx).curr_mat[12] = b.of(*ctx).prev_mat[12] = 8;
    start();
    for (int frame = 0; frame < 2; frame++) {
        step(frame);
        const float ca[3] = {8, 16, 16}, cb[3] = {24, 16, 16};
        const std::vector<float> va = sdf(0), vb = sdf(1);
        EXPECT_GT(expect_sphere(va, ca, 5, 3), 500);
        EXPECT_GT(expect_sphere(vb, cb, 5, 3), 500);
        // Neither slot sees the other's sphere.
        EXPECT_GT(va[at(24, 16, 16) + 3], 10);
        EXPECT_GT(vb[at(8, 16, 16) + 3], 10);
    }
}

TEST_F(Voxelize, AModelPlacedLaterInAnotherSlotStartsFromAFullClear) {
    Sphere_Model& a = add_sphere(0, 5);
    a.of(*ctx).curr_mat[12] = a.of(*ctx).prev_mat[12] = -8;
    start();
    step(0);
    step(1);
    // A second model arrives without a reset: its slot's volumes are made
    // at the grid's size and hold nothing defined yet. Each slot keeps its
    // own record, so this one is cleared in full rather than by a tile mask
    // it never wrote.
    Sphere_Model& b = add_sphere(1, 5);
    b.of(*ctx).curr_mat[12] = b.of(*ctx).prev_mat[12] = 8;
    resize_volume_textures(ctx.get());
    const Texture_Swap_Chain& c = ctx->textures[size_t(TN::Animation_SDF_Velocity1)];
    const float garbage[4] = {0, 0, 0, -3};
    gl::glClearTexImage(GLuint(c.current_handle), 0, GL_RGBA, GL_FLOAT, garbage);
    step(2);
    const std::vector<float> v = sdf(1);
    const float cb[3] = {24, 16, 16};
    EXPECT_GT(expect_sphere(v, cb, 5, 3), 500);
    int left = 0;
    for (size_t i = 3; i < v.size(); i += 4) left += v[i] == -3.0f;
    EXPECT_EQ(left, 0);
    EXPECT_EQ(v[at(1, 1, 1) + 3], 17.0f);
}

TEST_F(Voxelize, KeyframedMeshCarriesItsDistanceAlongItsAnimation) {
    // Two keyframes 0.1 s apart: the mesh moves 6 voxels along y.
    std::vector<kam::FBX_Transform> keys(2);
    keys[1].translation = {{0, 6, 0, 1}};
    add_sphere(0, 5, keys);
    start();
    const float centres[3][3] = {{16, 16, 16}, {16, 19, 16}, {16, 22, 16}};
    const double times[3] = {0, 0.05, 0.1};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        step(k, times[k]);
        const std::vector<float> v = sdf(0);
        EXPECT_GT(expect_sphere(v, centres[k], 5, 3), 500);
        // Half the move a frame: 3 voxels along y, none on the first frame.
        EXPECT_NEAR(v[at(16, int(centres[k][1]) + 5, 16) + 1], k == 0 ? 0 : 3, 0.05);
    }
}

TEST_F(Voxelize, MaskWeightsFollowTheMeshesTheMasksSelect) {
    Sphere_Model& s = add_sphere(0, 6);
    Model& m = s.of(*ctx);
    m.masks[0].meshes[0] = true;   // the sphere's only mesh
    m.masks[2].meshes[0] = true;
    m.masks[2].colors[0] = true;   // and red near 0.8: the sphere without colours is not in it
    m.masks[2].refs[0] = 0.8f;
    start();
    for (int frame = 0; frame < 2; frame++) {   // the second frame reads the swapped mask volume
        step(frame);
        const Texture_Swap_Chain& c = ctx->textures[size_t(TN::Animation_Mask0)];
        const std::vector<float> v =
            sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(c.current_handle), GL_RGBA, size_t(N * N * N * 4));
        // Every voxel within reach of the surface (here the whole grid) has
        // the weights of its nearest surface voxel: mask 0 only.
        for (int x = 0; x < int(N); x++) {
            EXPECT_EQ(v[at(x, 16, 16) + 0], 1.0f) << x;
            EXPECT_EQ(v[at(x, 16, 16) + 1], 0.0f) << x;
            EXPECT_EQ(v[at(x, 16, 16) + 2], 0.0f) << x;
        }
    }
}

}  // namespace

namespace {

// The sphere's distance on a grid of extents e: every voxel within `band` of
// the surface holds it to within a voxel, inside negative. Returns how many
// were checked, and in `last` how many of them lie in a last layer.
int expect_sphere_on(const std::vector<float>& v, const int e[3], const float c[3], float r, float band, int& last) {
    int checked = 0;
    last = 0;
    for (int z = 0; z < e[2]; z++)
        for (int y = 0; y < e[1]; y++)
            for (int x = 0; x < e[0]; x++) {
                const float want = sphere_distance(x, y, z, c, r);
                if (std::fabs(want) > band) continue;
                checked++;
                last += x == e[0] - 1 || y == e[1] - 1 || z == e[2] - 1;
                const float got = v[size_t(((z * e[1] + y) * e[0] + x) * 4 + 3)];
                EXPECT_NEAR(got, want, 1.0f) << x << " " << y << " " << z;
                if (::testing::Test::HasFailure()) return checked;
            }
    return checked;
}

}  // namespace

// At odd extents, those whose half is a multiple of the work group (17, 33)
// among them, the voxelisation reaches the last voxel of every axis: a
// sphere whose surface crosses the far faces has its distance there, and
// moved away the next frame leaves nothing of itself behind.
TEST_F(Voxelize, OddExtentsReachTheLastVoxels) {
    const int extents[][3] = {{17, 17, 17}, {33, 33, 33}, {37, 37, 37}, {32, 32, 33}};
    Sphere_Model& s = add_sphere(0, 5);
    Model& m = s.of(*ctx);
    Simulation_Context& sim = ctx->sim_ctx;
    for (const int* e : extents) {
        const std::string name = std::to_string(e[0]) + "x" + std::to_string(e[1]) + "x" + std::to_string(e[2]);
        for (int a = 0; a < 3; a++) {
            sim.num_voxels[a] = e[a];
            sim.zero_position_in_units[a] = float(e[a] - 4);  // the centre 4 voxels from the far faces
        }
        m.curr_mat = m.prev_mat = base::mat4_identity<float>();
        start();
        step(0);
        const Texture_Swap_Chain& c = ctx->textures[size_t(TN::Animation_SDF_Velocity0)];
        const size_t count = size_t(e[0]) * size_t(e[1]) * size_t(e[2]) * 4;
        auto read = [&] {
            return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(c.current_handle), GL_RGBA, count);
        };
        const float near_corner[3] = {float(e[0] - 4), float(e[1] - 4), float(e[2] - 4)};
        int last = 0;
        EXPECT_GT(expect_sphere_on(read(), e, near_corner, 5, 3, last), 300) << name;
        EXPECT_GT(last, 50) << name;
        // Moved 6 voxels back along every axis: the far corner is outside it.
        m.prev_mat = m.curr_mat;
        m.curr_mat[12] = m.curr_mat[13] = m.curr_mat[14] = -6;
        step(1);
        const std::vector<float> v = read();
        const float moved[3] = {float(e[0] - 10), float(e[1] - 10), float(e[2] - 10)};
        EXPECT_GT(expect_sphere_on(v, e, moved, 5, 3, last), 300) << name;
        int stale = 0;
        for (int z = 0; z < e[2]; z++)
            for (int y = 0; y < e[1]; y++)
                for (int x = 0; x < e[0]; x++)
                    if (sphere_distance(x, y, z, moved, 5) > 4 && v[size_t(((z * e[1] + y) * e[0] + x) * 4 + 3)] < 3)
                        stale++;
        EXPECT_EQ(stale, 0) << name << ": voxels keep the surface of the frame before";
        if (HasFailure()) return;
    }
}

// The masked clear of the voxelisation's integer volumes writes every voxel
// its block mask marks, up to the last of an odd extent.
TEST_F(Voxelize, TheMaskedClearReachesTheLastVoxels) {
    const int extents[][3] = {{17, 17, 17}, {33, 33, 33}, {37, 37, 37}, {32, 32, 33}};
    add_sphere(0, 5);
    Simulation_Context& sim = ctx->sim_ctx;
    for (const int* e : extents) {
        const std::string name = std::to_string(e[0]) + "x" + std::to_string(e[1]) + "x" + std::to_string(e[2]);
        for (int a = 0; a < 3; a++) sim.num_voxels[a] = e[a];
        start();
        const Texture_Swap_Chain& mask = ctx->textures[size_t(TN::Voxelization_16x16x16_Clear_Mask)];
        const Texture_Swap_Chain& target = ctx->textures[size_t(TN::Voxelization_Dist_Tri)];
        const GLuint every_octant = 0xFF, junk = 12345;
        gl::glClearTexImage(GLuint(mask.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &every_octant);
        gl::glClearTexImage(GLuint(target.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_INT, &junk);
        const uint32_t value[4] = {7, 0, 0, 0};
        do_init_uint_masked(*ctx, TN::Voxelization_Dist_Tri, value);
        gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
        std::vector<uint32_t> out(size_t(e[0]) * size_t(e[1]) * size_t(e[2]));
        gl::glGetTextureImage(GLuint(target.current_handle), 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                              GLsizei(out.size() * 4), out.data());
        size_t left = 0;
        for (uint32_t v : out) left += v != 7;
        EXPECT_EQ(left, 0u) << name << ": voxels not cleared";
    }
}

// With the last model taken out of use, a step still clears the combined
// collision mask that the tile mask pass reads, so no tile stays marked by
// what was there before.
TEST_F(Voxelize, WithNoModelInUseTheCombinedMaskIsCleared) {
    Sphere_Model& s = add_sphere(0, 8);
    start();
    step(0);
    s.of(*ctx).uploaded = false;
    resize_volume_textures(ctx.get());
    const Texture_Swap_Chain& tiles = ctx->textures[size_t(TN::JFA_8x8x8_Combined_Collision_Mask)];
    ASSERT_EQ(tiles.w * tiles.h * tiles.d, 1u);
    const float marked = 1;
    gl::glClearTexImage(GLuint(tiles.current_handle), 0, GL_RED, GL_FLOAT, &marked);
    step(1.0 / 60);
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    EXPECT_EQ(sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(tiles.current_handle), GL_RED, 1)[0], 0.0f);
    s.of(*ctx).uploaded = true;
}
