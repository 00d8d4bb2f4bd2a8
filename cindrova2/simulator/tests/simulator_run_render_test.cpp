// The render passes on llvmpipe: small volumes (16^3) and small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/simulator_run_postprocess.h"
#include "cindrova2/simulator/simulator_run_raymarch.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"
#include "testing/gl_checks/gl_checks.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;

namespace {

// Every program the lighting, ray-march, post-processing and viewport passes run.
const PT render_programs[] = {
    PT::Mip_Reduction,
    PT::Mip_Reduction_Convert_2,
    PT::Mip_Reduction_Convert_4,
    PT::Mip_Reduction_Convert_8,
    PT::Mip_Reduction_Convert_16,
    PT::Mip_Fill_Accelerator,
    PT::Lighting_X_Blur,
    PT::Lighting_Y_Blur,
    PT::Lighting_Z_Blur,
    PT::Lighting_Simple,
    PT::Mip_Inject_Colliders_2,
    PT::Mip_Inject_Colliders_4,
    PT::Mip_Inject_Colliders_8,
    PT::Mip_Inject_Colliders_16,
    PT::Mip_X_Blur,
    PT::Mip_Y_Blur,
    PT::Mip_Z_Blur,
    PT::Mip_Mixing,
    PT::Raytrace_Raymarch_Combustion,
    PT::Raytrace_Raymarch_Colored_Smoke,
    PT::Raytrace_Raymarch_Combustion_SOIT,
    PT::Raytrace_Raymarch_Colored_Smoke_SOIT,
    PT::Raytrace_Raymarch_Skybox,
    PT::Raytrace_Raymarch_Ground,
    PT::Raytrace_Raymarch_LW_Combustion,
    PT::Raytrace_Raymarch_LW_Colored_Smoke,
    PT::Raytrace_Raymarch_LW_Combustion_SOIT,
    PT::Raytrace_Raymarch_LW_Colored_Smoke_SOIT,
    PT::Raytrace_Raymarch_Unlit_LW_Combustion,
    PT::Raytrace_Raymarch_Unlit_LW_Colored_Smoke,
    PT::Raytrace_Pre_Raymarch,
    PT::Raytrace_Postprocess,
    PT::Raytrace_Postprocess_FXAA,
    PT::Raytrace_Postprocess_Sec,
    PT::Bloom_Select_Color,
    PT::Bloom_H_Blur,
    PT::Bloom_V_Blur,
    PT::Copy,
    PT::Particles_Soit_Merge,
    // The export images of the preview.
    PT::Render_Backcolor,
    PT::Compose_Shadow_RGB,
    PT::Unmultiply_Alpha,
    PT::Defringe,
    PT::Solidify,
    PT::Gamma_Compress,
    PT::Alpha_Only,
    PT::Assemble_Normal,
    PT::Assemble_SixPoints,
    PT::Expand_Borders,
    PT::Expand_Borders2,
    PT::Masking_2,
    PT::Masking_4,
    PT::Masking_8,
    PT::Masking_16,
};
// The shape programs at every stack size (slow to compile: only the shape
// tests take them).
const PT shape_programs[] = {
    PT::Raytrace_Pre_Raymarch_SDF_2, PT::Raytrace_Pre_Raymarch_SDF_4, PT::Raytrace_Pre_Raymarch_SDF_8,
    PT::Raytrace_Pre_Raymarch_SDF_16, PT::Raytrace_Raymarch_SDF_L0_2, PT::Raytrace_Raymarch_SDF_L1_2,
    PT::Raytrace_Raymarch_SDF_L2_2, PT::Raytrace_Raymarch_SDF_L3_2, PT::Raytrace_Raymarch_SDF_L0_4,
    PT::Raytrace_Raymarch_SDF_L1_4, PT::Raytrace_Raymarch_SDF_L2_4, PT::Raytrace_Raymarch_SDF_L3_4,
    PT::Raytrace_Raymarch_SDF_L0_8, PT::Raytrace_Raymarch_SDF_L1_8, PT::Raytrace_Raymarch_SDF_L2_8,
    PT::Raytrace_Raymarch_SDF_L3_8, PT::Raytrace_Raymarch_SDF_L0_16, PT::Raytrace_Raymarch_SDF_L1_16,
    PT::Raytrace_Raymarch_SDF_L2_16, PT::Raytrace_Raymarch_SDF_L3_16,
};
// The shape programs the shape tests draw with.
const PT shape_test_programs[] = {
    PT::Raytrace_Pre_Raymarch_SDF_2, PT::Raytrace_Raymarch_SDF_L0_2, PT::Raytrace_Raymarch_SDF_L1_2,
    PT::Raytrace_Raymarch_SDF_L2_2, PT::Raytrace_Raymarch_SDF_L3_2, PT::Raytrace_Raymarch_SDF_L0_4,
    PT::Raytrace_Raymarch_SDF_L0_8, PT::Raytrace_Raymarch_SDF_L0_16,
};
// The raster programs of the geometry and vorticle passes.
const PT raster_programs[] = {PT::Model_Render, PT::Vorticles_Render};

// Zone names in the order the passes open them.
std::vector<std::string>* recorded_zones = nullptr;

void APIENTRY on_debug_message(GLenum source, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                                 const void*) {
    if (recorded_zones && source == GL_DEBUG_SOURCE_APPLICATION && type == GL_DEBUG_TYPE_PUSH_GROUP)
        recorded_zones->emplace_back(message, length < 0 ? std::strlen(message) : size_t(length));
    if (recorded_zones && type == GL_DEBUG_TYPE_ERROR)
        recorded_zones->push_back(std::string("GL error: ") + message);
}

class Zone_Recorder {
public:
    Zone_Recorder() {
        recorded_zones = &zones;
        gl::glEnable(GL_DEBUG_OUTPUT);
        gl::glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        gl::glDebugMessageCallback(on_debug_message, nullptr);
    }
    ~Zone_Recorder() {
        gl::glDebugMessageCallback(nullptr, nullptr);
        gl::glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        gl::glDisable(GL_DEBUG_OUTPUT);
        recorded_zones = nullptr;
    }
    std::vector<std::string> zones;
};

class Render : public ::testing::Test {
protected:
    static constexpr uint32_t N = 16;
    static constexpr uint32_t W = 32;
    static constexpr uint32_t H = 32;

    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        create_GPU_particles_buffers(ctx_->gpu_particles_ctx);
        init_textures(*ctx_);
        for (PT t : render_programs) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        for (PT t : raster_programs) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        // The viewport and export sequences run the shapes passes too.
        for (PT t : shape_test_programs) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        for (PT t : extra_programs()) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        init_programs(*ctx_, false);
        Simulation_Context& sim = ctx_->sim_ctx;
        sim.num_voxels[0] = sim.num_voxels[1] = sim.num_voxels[2] = N;
        sim.voxel_size = 1.0f;
        sim.lighting_quality_multiplier = 1;
        for (TN t : {TN::Advection, TN::Velocity, TN::Shadow}) resize(t, N, N, N);
        for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) resize(t, N / 2, N / 2, N / 2);
        resize(TN::Mip1, N / 4, N / 4, N / 4);
        resize(TN::Mip2, N / 8, N / 8, N / 8);
        resize(TN::Mip3, 1, 1, 1);
        resize(TN::Shadow_Skip, (N + 3) / 4, (N + 3) / 4, (N + 3) / 4);
        set_render_size(W, H);
        // An orthographic camera looking along +y through the whole box.
        Uniforms_Raymarch& rm = sim.uniforms_raymarch;
        set3(rm.cam_pos, 0, -100, 0);
        set3(rm.cam_f, 0, 1, 0);
        set3(rm.cam_r, 1, 0, 0);
        set3(rm.cam_u, 0, 0, 1);
        rm.use_orthographic = true;
        rm.orthographic_width = 8;
        rm.scaling = 1;
        rm.raymarch_step_len = 0.5f;
        rm.smoke_density_scale = 1;
        std::memcpy(sim.cam_f, rm.cam_f, sizeof sim.cam_f);
        std::memcpy(sim.cam_pos, rm.cam_pos, sizeof sim.cam_pos);
        // The framebuffer and depth buffer of the raster passes (geometry, vorticles).
        gl::glGenFramebuffers(1, &ctx_->framebuffer);
        gl::glGenRenderbuffers(1, &ctx_->depthbuffer);
        gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx_->depthbuffer);
        gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, W, H);
        sim.uniforms_postprocess.exposure = 1;
        rm.element_smoke_level = rm.element_fuel_level = rm.element_flames_level = 1;
        clear_volume();
    }
    // Programs a derived fixture compiles besides the common ones.
    virtual std::span<const PT> extra_programs() const { return {}; }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        if (ctx_->framebuffer) gl::glDeleteFramebuffers(1, &ctx_->framebuffer);
        if (ctx_->depthbuffer) gl::glDeleteRenderbuffers(1, &ctx_->depthbuffer);
        if (ctx_->vao) gl::glDeleteVertexArrays(1, &ctx_->vao);
        ctx_->framebuffer = ctx_->depthbuffer = ctx_->vao = 0;
        for (Texture_Swap_Chain& c : ctx_->textures)
            if (c.handle_storage_variant.tag != 0 && c.name != TN::External) delete_texture_chain(c);
        if (ctx_->voxelization_multiview_framebuffer) framebuffer_destroy(ctx_->voxelization_multiview_framebuffer);
        gl::glDeleteBuffers(1, &ctx_->sim_ctx.ssbo_soit_volume);
        gl::glDeleteBuffers(1, &ctx_->sim_ctx.ssbo_vector_grid);
        if (ctx_->viewport_sky.texture) gl::glDeleteTextures(1, &ctx_->viewport_sky.texture);
        if (ctx_->ground_shadows.texture) gl::glDeleteTextures(1, &ctx_->ground_shadows.texture);
        if (ctx_->shadow_density.texture) gl::glDeleteTextures(1, &ctx_->shadow_density.texture);
        fini_programs(*ctx_);
        fini_gpu_particles(*ctx_);
    }

    static void set3(float v[3], float x, float y, float z) { sim_test::set3(v, x, y, z); }
    static void set4(float v[4], float x, float y, float z, float w) { sim_test::set4(v, x, y, z, w); }
    void resize(TN t, uint32_t w, uint32_t h, uint32_t d) { texture_change_size(*ctx_, t, w, h, d, CINDROVA_HERE); }
    void set_render_size(uint32_t w, uint32_t h) { sim_test::set_render_size(*ctx_, w, h); }
    Texture_Swap_Chain& chain(TN t) { return ctx_->textures[size_t(t)]; }

    // Advection slot 1 (what the render passes read), RGBA per voxel.
    void upload_volume(const std::vector<float>& rgba) {
        Handle h = get_texture_chain_handle(chain(TN::Advection), 1);
        gl::glBindTexture(GL_TEXTURE_3D, GLuint(h));
        gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, N, N, N, GL_RGBA, GL_FLOAT, rgba.data());
        gl::glBindTexture(GL_TEXTURE_3D, 0);
    }
    void clear_volume() { upload_volume(std::vector<float>(N * N * N * 4, 0.0f)); }
    // A volume whose smoke is density(x, y, z).
    template <typename F>
    void smoke(F density) {
        std::vector<float> v(N * N * N * 4, 0.0f);
        for (uint32_t z = 0; z < N; z++)
            for (uint32_t y = 0; y < N; y++)
                for (uint32_t x = 0; x < N; x++) v[((z * N + y) * N + x) * 4] = density(int(x), int(y), int(z));
        upload_volume(v);
    }
    void fill_image(TN t, int64_t slot, const float rgba[4]) {
        gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(t), slot)), 0, GL_RGBA, GL_FLOAT, rgba);
    }
    std::vector<float> read_2d(TN t, int64_t slot) {
        gl::glFinish();
        const Texture_Swap_Chain& c = chain(t);
        return sim_test::read_texture_floats(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(c, slot)), GL_RGBA,
                                             size_t(c.w) * c.h * 4);
    }
    // The bloom's source, the render target's slot 0, at w x h: random
    // values u, those of at least `dim` made highlights of `bright` x u.
    std::vector<float> bloom_source(uint32_t w, uint32_t h, uint32_t seed, float dim, float bright) {
        set_render_size(w, h);
        std::vector<float> image(size_t(w) * h * 4);
        for (size_t i = 0; i < image.size(); i++) {
            seed = seed * 1664525u + 1013904223u;
            const float u = float(seed >> 8) / float(1 << 24);
            image[i] = i % 4 == 3 ? 1.0f : u < dim ? u : bright * u;
        }
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render), 0)), 0, 0, 0, GLsizei(w), GLsizei(h),
                                GL_RGBA, GL_FLOAT, image.data());
        return image;
    }
    // Every bloom level's slot 0 after do_bloom, both slots of every level
    // cleared to `stale` before.
    std::vector<std::vector<float>> bloom_levels(const float stale[4], uint64_t chain_pixels) {
        for (int level = 0; level < BLOOM_LEVELS; level++)
            for (int64_t slot : {0, 1}) fill_image(TN(int(TN::Render_Bloom0) + level), slot, stale);
        do_bloom(*ctx_, chain(TN::Render), 0, chain_pixels);
        std::vector<std::vector<float>> levels;
        for (int level = 0; level < BLOOM_LEVELS; level++)
            levels.push_back(read_2d(TN(int(TN::Render_Bloom0) + level), 0));
        return levels;
    }
    // Two sets of bloom levels the same to the bit, and none of them dark.
    static void expect_same_levels(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
        for (int level = 0; level < BLOOM_LEVELS; level++) {
            EXPECT_EQ(a[size_t(level)], b[size_t(level)]) << "level " << level;
            const double total = std::accumulate(b[size_t(level)].begin(), b[size_t(level)].end(), 0.0);
            EXPECT_GT(total, 0.0) << "level " << level;
        }
    }
    std::vector<float> read_3d(TN t, int64_t slot = 0) {
        gl::glFinish();
        const Texture_Swap_Chain& c = chain(t);
        return sim_test::read_texture_floats(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(c, slot)), GL_RGBA,
                                             size_t(c.w) * c.h * c.d * 4);
    }
    void march(PT program = PT::Raytrace_Raymarch_LW_Combustion) {
        const float size[2] = {float(ctx_->sim_ctx.render_size[0]), float(ctx_->sim_ctx.render_size[1])};
        const float offset[2] = {0.5f, 0.5f};
        const float none[4] = {0, 0, 0, 0};
        do_raymarch_volume(*ctx_, program, size, offset, chain(TN::Render), 1, 0, 0, 1.0f, 0.0f, none, 1.0f, 1.0f,
                           false, 1.0f, 0.0f, false, true, false, false);
    }
    // The march's camera at `pos` (box voxels from its centre), looking along
    // +y at yaw 0 and turned by yaw, pitch and roll (degrees), its right and
    // up of 0.6 and 0.45 a unit forward.
    void aim_camera(const float pos[3], double yaw, double pitch, double roll) {
        Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
        const double rad = 3.14159265358979 / 180;
        const double y = yaw * rad, p = pitch * rad, a = roll * rad;
        const double f[3] = {std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), std::sin(p)};
        const double r0[3] = {std::cos(y), -std::sin(y), 0};
        const double u0[3] = {r0[1] * f[2] - r0[2] * f[1], r0[2] * f[0] - r0[0] * f[2], r0[0] * f[1] - r0[1] * f[0]};
        for (int k = 0; k < 3; k++) {
            rm.cam_pos[k] = pos[k];
            rm.cam_f[k] = float(f[k]);
            rm.cam_r[k] = float(0.6 * (std::cos(a) * r0[k] + std::sin(a) * u0[k]));
            rm.cam_u[k] = float(0.45 * (-std::sin(a) * r0[k] + std::cos(a) * u0[k]));
        }
    }
    // A sky of one colour at full intensity.
    void uniform_sky(float r, float g, float b) {
        Shading_Context& sh = ctx_->shading_ctx;
        sh.has_skybox = true;
        sh.skybox_data.background_style = Background_Style::Uniform_Color;
        set3(sh.skybox_data.background_color, r, g, b);
        sh.skybox_data.background_intensity = 100;
    }
    // The ground's passes over a blue image, from the mips of the smoke, with
    // the programs specialized or general.
    std::vector<float> ground_over_blue(bool specialized) {
        set_program_specialization(specialized);
        do_mip0(*ctx_, true, false, false);
        do_mip1(*ctx_);
        const float sky[4] = {0, 0, 1, 1};
        fill_image(TN::Render, 0, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
        set_program_specialization(true);
        return read_2d(TN::Render, 0);
    }
    Light_Data directional(float azimuth, float elevation, float intensity) {
        Light_Data l;
        l.tag = 2;
        l.directional = Directional_Light_Data{azimuth, elevation, intensity, {1, 1, 1}, 0};
        return l;
    }
    // A light record of the tag whose member holds `data`.
    template <typename T> static Light_Data light_record(uint32_t tag, T Light_Data::*member, const T& data) {
        Light_Data l;
        l.tag = tag;
        l.*member = data;
        return l;
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(Render, EveryProgramCompilesAndLinksWithItsTableConstants) {
    for (PT t : render_programs) {
        const Program& p = ctx_->programs[size_t(t)];
        EXPECT_NE(program_handle(p), 0u) << program_type_name(t);
        const auto& c = std::get<Program_Compute>(p);
        const uint32_t* expected = sim_test::expected_local_size(t);
        for (int i = 0; i < 3; i++) EXPECT_EQ(c.local_size[i], expected[i]) << program_type_name(t);
    }
}

TEST_F(Render, EmptyVolumeShowsTheSkyboxExactly) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.has_skybox = true;
    sh.skybox_data.background_style = Background_Style::Uniform_Color;
    set3(sh.skybox_data.background_color, 0.25f, 0.5f, 0.75f);
    sh.skybox_data.background_intensity = 100;
    // Over a size that needs two tile columns and two tile rows.
    set_render_size(300, 260);
    const float marker[4] = {-1, -1, -1, -1};
    fill_image(TN::Render, 0, marker);
    do_raymarch_skybox(*ctx_, chain(TN::Render), 1, false);
    march();
    std::vector<float> out = read_2d(TN::Render, 0);
    size_t wrong = 0;
    for (size_t i = 0; i < out.size(); i += 4)
        wrong += !(out[i] == 0.25f && out[i + 1] == 0.5f && out[i + 2] == 0.75f && out[i + 3] == 1.0f);
    EXPECT_EQ(wrong, 0u);
}

// The march runs over the pixels whose rays can cross the volume's box, the
// rest take the program without it: for a table of cameras (the box in the
// middle of the view, at its edge and partly out of it, rolled, seen from
// inside, behind the camera, orthographic) every pixel whose ray misses the
// box keeps the background to the bit, and every one whose ray crosses two
// voxels of the box's smoke or more shows the smoke.
TEST_F(Render, VolumeMarchedWhereRaysCrossTheBoxAndLeftWhereTheyMissIt) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    smoke([](int, int, int) { return 1.0f; });
    rm.smoke_density_scale = 0.5f;
    set_render_size(64, 48);
    struct Case {
        const char* name;
        float pos[3], yaw, pitch, roll;  // degrees; the camera looks along +y at yaw 0
        bool orthographic;
        bool crossed, missed;  // some pixels' rays cross the box, some miss it
    };
    const Case cases[] = {
        {"in the middle", {0, -40, 0}, 0, 0, 0, false, true, true},
        {"at the edge", {0, -40, 0}, 35, 10, 0, false, true, true},
        {"rolled and tilted", {10, -30, 20}, -10, -25, 40, false, true, true},
        {"from inside", {0, 0, 0}, 20, 0, 0, false, true, false},
        {"behind the camera", {0, -40, 0}, 180, 0, 0, false, false, true},
        {"near, filling the view", {0, -9, 0}, 0, 0, 0, false, true, false},
        {"orthographic", {3, -40, 2}, 15, 20, 10, true, true, true},
    };
    const float background[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    const float e = float(N) / 2;
    for (const Case& c : cases) {
        aim_camera(c.pos, c.yaw, c.pitch, c.roll);
        rm.use_orthographic = c.orthographic;
        rm.orthographic_width = 12;
        fill_image(TN::Render, 1, background);
        march();
        const std::vector<float> out = read_2d(TN::Render, 0);
        size_t crossed = 0, missed = 0, wrong = 0;
        for (int py = 0; py < 48; py++)
            for (int px = 0; px < 64; px++) {
                const double nx = (px + 0.5) / 64 * 2 - 1, ny = (py + 0.5) / 48 * 2 - 1;
                double o[3], d[3];
                for (int k = 0; k < 3; k++) {
                    const double side = rm.cam_r[k] * nx + rm.cam_u[k] * ny;
                    o[k] = rm.cam_pos[k] + (c.orthographic ? side * rm.orthographic_width : 0.0);
                    d[k] = rm.cam_f[k] + (c.orthographic ? 0.0 : side);
                }
                double t0 = 0, t1 = 1e30;
                for (int k = 0; k < 3; k++) {
                    if (std::abs(d[k]) < 1e-12) {
                        if (std::abs(o[k]) > e) t1 = -1;
                        continue;
                    }
                    const double ta = (-e - o[k]) / d[k], tb = (e - o[k]) / d[k];
                    t0 = std::max(t0, std::min(ta, tb)), t1 = std::min(t1, std::max(ta, tb));
                }
                const double length = (t1 - t0) * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                const float* got = &out[(size_t(py) * 64 + px) * 4];
                const bool kept = std::equal(background, background + 4, got);
                if (t1 <= t0) {
                    missed++;
                    wrong += !kept;
                } else if (length >= 2) {
                    crossed++;
                    wrong += kept;
                }
            }
        EXPECT_EQ(wrong, 0u) << c.name;
        EXPECT_EQ(crossed > 0, c.crossed) << c.name;
        EXPECT_EQ(missed > 0, c.missed) << c.name;
    }
}

// The march's rows of work groups take their rows in a scattered order, the
// one over the box's pixels in another than the one over the whole image: the
// specialized march (the box and the pixels around it) and the general one
// (one dispatch over every pixel) give the same image to the bit, for smoke
// that differs from voxel to voxel and image sizes of whole and part groups.
TEST_F(Render, MarchInScatteredGroupsGivesTheImageOfTheWholeImagesMarch) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    smoke([](int x, int y, int z) { return float((x * 7 + y * 13 + z * 29) % 17) / 16.0f; });
    rm.smoke_density_scale = 0.3f;
    set3(rm.cam_pos, 6, -30, 4);
    set3(rm.cam_f, -0.15f, 1, -0.1f);
    set3(rm.cam_r, 0.6f, 0.09f, 0);
    set3(rm.cam_u, 0, 0, 0.45f);
    rm.use_orthographic = false;
    const float background[4] = {0.25f, 0.5f, 0.75f, 0.5f};
    struct Case {
        uint32_t w, h;
    };
    for (const Case& c : {Case{208, 144}, Case{199, 151}, Case{61, 300}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        set_render_size(c.w, c.h);
        std::vector<float> images[2];
        for (int general = 0; general < 2; general++) {
            set_program_specialization(general == 0);
            fill_image(TN::Render, 1, background);
            march();
            images[general] = read_2d(TN::Render, 0);
        }
        set_program_specialization(true);
        size_t smoky = 0;
        for (size_t i = 0; i < images[0].size(); i += 4) smoky += images[0][i] != background[0];
        EXPECT_GT(smoky, images[0].size() / 40);
        EXPECT_LT(smoky, images[0].size() / 4);
        EXPECT_TRUE(images[0] == images[1]);
    }
}

TEST_F(Render, UniformSlabAttenuatesByItsOpticalDepth) {
    struct Case {
        float density;
        float scale;
        int thickness;   // voxels of smoke along the view axis (y)
    };
    const Case cases[] = {{1.0f, 0.1f, 16}, {0.5f, 0.2f, 8}, {1.0f, 0.0f, 16}, {2.0f, 0.05f, 4}};
    const float white[4] = {1, 1, 1, 1};
    for (const Case& c : cases) {
        smoke([&](int, int y, int) { return y < c.thickness ? c.density : 0.0f; });
        ctx_->sim_ctx.uniforms_raymarch.smoke_density_scale = c.scale;
        fill_image(TN::Render, 1, white);
        march();
        std::vector<float> out = read_2d(TN::Render, 0);
        // Interpolation softens the slab's far face over one voxel; the
        // optical depth through it is that of the full thickness.
        float expected = std::exp(-c.density * c.scale * float(c.thickness));
        size_t centre = (size_t(H / 2) * W + W / 2) * 4;
        EXPECT_NEAR(out[centre], expected, 2e-3) << c.density << " " << c.thickness;
        EXPECT_NEAR(out[centre + 3], 1.0f, 1e-6);
    }
}

TEST_F(Render, LitCloudIsBrighterOnTheLightsSideAndShadowsFallBehindAnOccluder) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(90, 0, 1)};   // from +x
    // A ball of smoke in the middle.
    smoke([](int x, int y, int z) {
        float d = std::hypot(x + 0.5f - 8, y + 0.5f - 8, z + 0.5f - 8);
        return d < 5 ? 1.0f : 0.0f;
    });
    do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
    std::vector<float> shadow = read_3d(TN::Shadow);
    auto at = [&](int x, int y, int z) { return shadow[((size_t(z) * N + y) * N + x) * 4]; };
    EXPECT_NEAR(at(15, 8, 8), 1.0f, 1e-3);           // nothing between it and the light
    EXPECT_GT(at(11, 8, 8), 2 * at(5, 8, 8));        // the lit side against the far side
    EXPECT_LT(at(1, 8, 8), 0.05f);                   // behind the ball
    EXPECT_NEAR(at(1, 1, 1), 1.0f, 1e-3);            // beside it

    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    set4(rm.color_thin_smoke, 1, 1, 1, 1);
    set4(rm.color_dense_smoke, 1, 1, 1, 1);
    const float black[4] = {0, 0, 0, 0};
    fill_image(TN::Render, 1, black);
    march();
    std::vector<float> out = read_2d(TN::Render, 0);
    auto pixel = [&](int x, int y) { return out[(size_t(y) * W + x) * 4]; };
    // Pixel x covers box x = (x + 0.5) / 2: columns 22 and 10 see x = 11.25 and 5.25.
    EXPECT_GT(pixel(22, 16), 1.5f * pixel(10, 16));
    EXPECT_GT(out[(size_t(16) * W + 16) * 4 + 3], 0.9f);   // the ball is opaque at its centre
}

// The multi-octave phase function: light scattered on towards the camera
// is stronger when the camera looks towards the light and weaker when the
// light comes from behind it, by the Henyey-Greenstein phase of each octave;
// octaves that the smoke attenuates less lighten its shadows. Without
// octaves, or with no excentricity and one octave, the light is its plain
// transmittance (the controls).
TEST_F(Render, MultiOctaveScatteringFollowsItsPhaseAndLightensShadows) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    auto hg = [](double g, double mu) {
        const double d = 1 + g * g - 2 * g * mu;
        return (1 - g * g) / (d * std::sqrt(d));
    };
    struct Case {
        const char* name;
        int octaves;
        float attenuation, contribution, phase_attenuation, excentricity;   // percent
        float azimuth;   // 0: the light ahead of the camera, 180: behind it
        float camera_y = -100;   // the camera's place; it looks along +y wherever it is
    };
    const Case cases[] = {
        {"no octaves", 0, 50, 50, 50, 50, 0},
        {"isotropic", 1, 50, 50, 50, 0, 0},
        {"towards the light", 1, 50, 50, 50, 50, 0},
        {"light from behind", 1, 50, 50, 50, 50, 180},
        {"three octaves towards the light", 3, 50, 50, 50, 50, 0},
        {"three octaves from behind", 3, 50, 50, 50, 50, 180},
        // The phase goes by the way from the cell to the camera, not by the
        // camera's direction: from the far side the light ahead is behind it.
        {"camera on the light's side", 1, 50, 50, 50, 50, 0, 100},
    };
    smoke([](int, int, int) { return 0.0f; });
    for (const Case& c : cases) {
        sh.mopf_octaves = c.octaves;
        sh.mopf_attenuation = c.attenuation;
        sh.mopf_contribution = c.contribution;
        sh.mopf_phase_attenuation = c.phase_attenuation;
        sh.mopf_phase_excentricity = c.excentricity;
        sh.lights_data = {directional(c.azimuth, 0, 1)};
        ctx_->sim_ctx.cam_pos[1] = c.camera_y;
        do_lighting(*ctx_, false, false, false);
        const double mu = (c.azimuth == 0) == (c.camera_y < 0) ? 1.0 : -1.0;
        double expected = 1, sum = 0, weights = 0, b = 1, k_phase = 1;
        const double g = c.excentricity * 0.01 * 0.995;
        for (int k = 0; k < c.octaves; k++) {
            sum += b * hg(g * k_phase, mu);
            weights += b;
            b *= c.contribution * 0.01;
            k_phase *= c.phase_attenuation * 0.01;
        }
        if (c.octaves > 0) expected = sum / weights;
        const std::vector<float> shadow = read_3d(TN::Shadow);
        EXPECT_NEAR(shadow[((size_t(8) * N + 8) * N + 8) * 4], expected, 5e-3 * expected) << c.name;
    }
    ctx_->sim_ctx.cam_pos[1] = -100;
    // Two octaves, the second attenuated by half, no excentricity: a cell
    // under a slab of smoke gets the mean of its plain transmittance T and
    // of sqrt(T).
    smoke([](int, int, int z) { return z >= 10 && z < 12 ? 0.5f : 0.0f; });
    sh.lights_data = {directional(0, 90, 1)};   // from above
    sh.mopf_octaves = 0;
    do_lighting(*ctx_, false, false, false);
    const float plain = read_3d(TN::Shadow)[((size_t(4) * N + 8) * N + 8) * 4];
    ASSERT_GT(plain, 0.05f);
    ASSERT_LT(plain, 0.8f);
    sh.mopf_octaves = 2;
    sh.mopf_attenuation = 50;
    sh.mopf_contribution = 100;
    sh.mopf_phase_excentricity = 0;
    do_lighting(*ctx_, false, false, false);
    const float octaves = read_3d(TN::Shadow)[((size_t(4) * N + 8) * N + 8) * 4];
    EXPECT_NEAR(octaves, 0.5f * (plain + std::sqrt(plain)), 5e-3f);
}

// The six-point lighting images ask for the volume over black: only with
// the six-point flag and the capture's black background together.
TEST_F(Render, SixPointImagesCanHaveABlackBackground) {
    uniform_sky(0.25f, 0.5f, 0.75f);
    struct Case {
        bool six_points, black_background, black;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        ctx_->sim_ctx.capture_data.six_points_black_background = c.black_background;
        do_raymarch_skybox(*ctx_, chain(TN::Render), 1, false);
        const float size[2] = {float(W), float(H)}, offset[2] = {0.5f, 0.5f}, none[4] = {0, 0, 0, 0};
        do_raymarch_volume(*ctx_, PT::Raytrace_Raymarch_LW_Combustion, size, offset, chain(TN::Render), 1, 0, 0, 1.0f,
                           0.0f, none, 1.0f, 1.0f, false, 1.0f, 0.0f, c.six_points, true, false, false);
        const std::vector<float> out = read_2d(TN::Render, 0);
        const float* p = &out[(size_t(H / 2) * W + W / 2) * 4];
        EXPECT_NEAR(p[2], c.black ? 0.0f : 0.75f, 1e-6f) << c.six_points << " " << c.black_background;
        EXPECT_NEAR(p[3], 1.0f, 1e-6f);
    }
}

void look_down_on_a_grey_ground(Context& ctx);

TEST_F(Render, LightListEdgeCases) {
    Shading_Context& sh = ctx_->shading_ctx;
    Light_Data ambient;
    ambient.tag = 3;
    ambient.ambient = Ambient_Light_Data{1, {0.5f, 0.5f, 0.5f}, 0, {1, 1, 1}, 0};
    struct Case {
        const char* name;
        std::vector<Light_Data> lights;
        bool skip_direct;
        bool occlusion_cache;
        bool unlit;
        float expected;   // every light-volume cell (empty volume)
    };
    const Case cases[] = {
        {"no lights", {}, false, false, false, 0.0f},
        {"two lights", {directional(0, 90, 1), directional(0, 90, 2)}, false, false, false, 3.0f},
        {"first skipped", {directional(0, 90, 1), ambient}, true, false, false, 0.5f},
        {"ambient skipped by the occlusion cache", {ambient, directional(0, 90, 2)}, false, true, false, 2.0f},
        {"unlit", {directional(0, 90, 1)}, false, false, true, 5.0f},
    };
    const float seven[4] = {7, 7, 7, 7};
    for (const Case& c : cases) {
        gl::glClearTexImage(GLuint(chain(TN::Shadow).current_handle), 0, GL_RGBA, GL_FLOAT, seven);
        // Every group lit (as after new storage): the empty volume's cells
        // are read by nothing, and the lists would leave them out.
        ctx_->light_groups.texture = 0;
        sh.lights_data = c.lights;
        ctx_->sim_ctx.unlit_mode = c.unlit;
        Zone_Recorder rec;
        do_lighting_and_scattering(*ctx_, false, c.skip_direct, false, false, false, c.occlusion_cache, false);
        std::vector<float> shadow = read_3d(TN::Shadow);
        size_t wrong = 0;
        for (size_t i = 0; i < shadow.size(); i += 4) wrong += std::abs(shadow[i] - c.expected) > 1e-3f;
        EXPECT_EQ(wrong, 0u) << c.name;
        size_t light_zones = std::count_if(rec.zones.begin(), rec.zones.end(),
                                           [](const std::string& z) { return z.starts_with("Render: Light "); });
        EXPECT_EQ(light_zones, c.unlit ? 0u : c.lights.size()) << c.name;
        bool bloom = std::find(rec.zones.begin(), rec.zones.end(), "Render: Mip Bloom Blur") != rec.zones.end();
        EXPECT_EQ(bloom, !c.unlit) << c.name;
    }
}

// A directional light that is the sky's sun takes over its share of the
// sky's colour in its direction; the same light when it is not the sun, or
// under a sky without a sun, keeps its own colour (the controls). The
// ground's light passes colour it alike.
TEST_F(Render, DirectionalLightTakesOverTheSunsColour) {
    Shading_Context& sh = ctx_->shading_ctx;
    uniform_sky(1.0f, 0.5f, 0.25f);
    look_down_on_a_grey_ground(*ctx_);
    struct Case {
        const char* name;
        float inherit;   // percent
        bool is_sun, has_sun;
        float green, blue;   // every light-volume cell of the empty volume (red stays 1)
    };
    const Case cases[] = {
        {"all of the sun's colour", 100, true, true, 0.5f, 0.25f},
        {"half of it", 50, true, true, 0.75f, 0.625f},
        {"none of it", 0, true, true, 1.0f, 1.0f},
        {"a light that is not the sun", 100, false, true, 1.0f, 1.0f},
        {"a sky without a sun", 100, true, false, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Light_Data light = directional(90, 30, 1);
        light.directional.inherit_sun = c.inherit * 0.01f;
        sh.lights_data = {light};
        sh.skybox_data.has_sun = c.has_sun;
        sh.skybox_data.sun_light_data = light.directional;
        if (!c.is_sun) sh.skybox_data.sun_light_data.azimuth += 1;
        do_raymarch_skybox(*ctx_, chain(TN::Render), 1, false);
        do_lighting(*ctx_, false, false, false);
        const std::vector<float> shadow = read_3d(TN::Shadow);
        size_t wrong = 0;
        for (size_t i = 0; i < shadow.size(); i += 4)
            wrong += std::abs(shadow[i] - 1.0f) > 2e-3f || std::abs(shadow[i + 1] - c.green) > 2e-3f ||
                     std::abs(shadow[i + 2] - c.blue) > 2e-3f;
        EXPECT_EQ(wrong, 0u) << c.name;
        // The grey ground (albedo 0.5) under the light at 30 degrees: 0.25 of its colour.
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 3);
        const std::vector<float> ground = read_2d(TN::Render, 0);
        const float* p = &ground[(size_t(16) * W + 16) * 4];
        EXPECT_NEAR(p[0], 0.25f, 2e-3f) << c.name;
        EXPECT_NEAR(p[1], 0.25f * c.green, 2e-3f) << c.name;
        EXPECT_NEAR(p[2], 0.25f * c.blue, 2e-3f) << c.name;
    }
    // Under an atmosphere, whose colour turns with the direction and glows
    // round the sun, the ground takes the sun's colour from the palette at
    // the sun's direction as the light volume does: the ground's passes are
    // given that place in the palette, the lighting finds it itself.
    sh.skybox_data.background_style = Background_Style::Atmosphere;
    set3(sh.skybox_data.background_color, 0.2f, 0.4f, 1.0f);
    set3(sh.skybox_data.background_atm_color, 1.0f, 0.6f, 0.3f);
    sh.skybox_data.background_atm_RAYLEIGH = 50;
    sh.skybox_data.background_atm_MIE = 200;
    sh.skybox_data.has_sun = true;
    const float suns[][2] = {{90, 30}, {200, 55}, {-30, 70}};
    for (const auto& at : suns) {
        Light_Data light = directional(at[0], at[1], 1);
        light.directional.inherit_sun = 1;
        sh.lights_data = {light};
        sh.skybox_data.sun_light_data = light.directional;
        do_raymarch_skybox(*ctx_, chain(TN::Render), 1, false);
        do_lighting(*ctx_, false, false, false);
        const std::vector<float> shadow = read_3d(TN::Shadow);
        const float* cell = &shadow[0];
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 3);
        const std::vector<float> ground = read_2d(TN::Render, 0);
        const float* p = &ground[(size_t(16) * W + 16) * 4];
        const float lit = 0.5f * std::sin(at[1] * 3.14159265f / 180.0f);  // albedo times the light's height
        for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(p[ch], lit * cell[ch], 3e-3f * lit * cell[ch] + 1e-4f)
                << "azimuth " << at[0] << ", elevation " << at[1] << ", channel " << ch;
    }
}

// The published tonemapping curves, written out here on their own, by the
// enumeration value of their name.
float hable_partial(float x) {
    const float A = 0.15f, B = 0.50f, C = 0.10f, D = 0.20f, E = 0.02f, F = 0.30f;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
void published_tonemap(Tonemapping_Mode mode, const float in[3], float out[3]) {
    const float l = 0.2126f * in[0] + 0.7152f * in[1] + 0.0722f * in[2];
    float v[3];
    if (mode == Tonemapping_Mode::ACES_fitted) {
        const float m_in[3][3] = {{0.59719f, 0.35458f, 0.04823f}, {0.07600f, 0.90834f, 0.01566f},
                                  {0.02840f, 0.13383f, 0.83777f}};
        const float m_out[3][3] = {{1.60475f, -0.53108f, -0.07367f}, {-0.10208f, 1.10813f, -0.00605f},
                                   {-0.00327f, -0.07276f, 1.07602f}};
        for (int i = 0; i < 3; i++) v[i] = m_in[i][0] * in[0] + m_in[i][1] * in[1] + m_in[i][2] * in[2];
        float f[3];
        for (int i = 0; i < 3; i++)
            f[i] = (v[i] * (v[i] + 0.0245786f) - 0.000090537f) / (v[i] * (0.983729f * v[i] + 0.4329510f) + 0.238081f);
        for (int i = 0; i < 3; i++)
            out[i] = std::clamp(m_out[i][0] * f[0] + m_out[i][1] * f[1] + m_out[i][2] * f[2], 0.0f, 1.0f);
        return;
    }
    for (int i = 0; i < 3; i++) {
        const float x = in[i];
        switch (mode) {
        case Tonemapping_Mode::Linear: out[i] = x; break;
        case Tonemapping_Mode::ACES:
            out[i] = std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.0f, 1.0f);
            break;
        case Tonemapping_Mode::Hable: out[i] = hable_partial(2 * x) / hable_partial(11.2f); break;
        case Tonemapping_Mode::Reinhard: out[i] = x / (1 + x); break;
        case Tonemapping_Mode::Reinhard2: out[i] = x * (1 + x / 16) / (1 + x); break;
        case Tonemapping_Mode::Reinhard_Jodie: {
            const float t = x / (1 + x);
            out[i] = x / (1 + l) * (1 - t) + t * t;
            break;
        }
        case Tonemapping_Mode::Hejl: {
            auto f = [](float h) { return (h * (1.425f * h + 0.05f) + 0.004f) / (h * (1.425f * h + 0.6f) + 0.0491f) - 0.0821f; };
            out[i] = f(x) / f(11.2f);
            break;
        }
        case Tonemapping_Mode::Uchimura: {
            const float P = 1, a = 1, m = 0.22f, len = 0.4f, c = 1.33f;
            const float l0 = (P - m) * len / a, S0 = m + l0, S1 = m + a * l0, C2 = a * P / (P - S1), CP = -C2 / P;
            if (x < m) {
                const float t = x / m;
                const float w0 = 1 - t * t * (3 - 2 * t);
                out[i] = m * std::pow(x / m, c) * w0 + (m + a * (x - m)) * (1 - w0);
            } else if (x < S0) {
                out[i] = m + a * (x - m);
            } else {
                out[i] = P - (P - S1) * std::exp(CP * (x - S0));
            }
            break;
        }
        case Tonemapping_Mode::Lottes: {
            const float a = 1.6f, d = 0.977f, hm = 8.0f, mi = 0.18f, mo = 0.267f;
            const float b = (-std::pow(mi, a) + std::pow(hm, a) * mo) / ((std::pow(hm, a * d) - std::pow(mi, a * d)) * mo);
            const float c = (std::pow(hm, a * d) * std::pow(mi, a) - std::pow(hm, a) * std::pow(mi, a * d) * mo) /
                            ((std::pow(hm, a * d) - std::pow(mi, a * d)) * mo);
            out[i] = std::pow(x, a) / (std::pow(x, a * d) * b + c);
            break;
        }
        default: out[i] = -1;
        }
    }
}

// Each tonemapper maps an HDR ramp (0 to 16, three channel ratios) onto its
// published curve, and lands on the anchor points the curve is known by.
// Linear is the control: the ramp passes unchanged.
TEST_F(Render, TonemappersFollowTheirPublishedCurves) {
    std::vector<float> ramp(size_t(W) * H * 4);
    for (size_t i = 0; i < size_t(W) * H; i++) {
        const float x = 16.0f * float(i) / float(W * H - 1);
        ramp[i * 4 + 0] = x;
        ramp[i * 4 + 1] = 0.5f * x;
        ramp[i * 4 + 2] = 0.125f * x;
        ramp[i * 4 + 3] = 1;
    }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render), 0)), 0, 0, 0, W, H, GL_RGBA, GL_FLOAT,
                            ramp.data());
    Uniforms_Postprocess& pp = ctx_->sim_ctx.uniforms_postprocess;
    pp.exposure = 1;
    pp.real_gamma = 1;
    const float size[2] = {float(W), float(H)};
    const float offset[2] = {0.5f, 0.5f};
    auto run = [&](Tonemapping_Mode mode) {
        pp.hdr_tonemapping_mode = int32_t(mode);
        do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false);
        return read_2d(TN::Render_Final, 0);
    };
    for (int m = 0; m <= int(Tonemapping_Mode::ACES_fitted); m++) {
        const Tonemapping_Mode mode = Tonemapping_Mode(m);
        const std::vector<float> out = run(mode);
        float worst = 0;
        for (size_t i = 0; i < size_t(W) * H; i++) {
            float expected[3];
            published_tonemap(mode, &ramp[i * 4], expected);
            for (int k = 0; k < 3; k++)
                worst = std::max(worst, std::abs(out[i * 4 + k] - expected[k]) / std::max(1.0f, std::abs(expected[k])));
        }
        EXPECT_LT(worst, 2e-3f) << "mode " << m;
        size_t falls = 0;   // every curve rises with its input
        for (size_t i = 1; i < size_t(W) * H; i++) falls += out[i * 4] < out[(i - 1) * 4] - 1e-6f;
        EXPECT_EQ(falls, 0u) << "mode " << m;
    }
    // Anchor points: Reinhard halves 1, ACES (Narkowicz) takes 1 to 0.8038,
    // Hable and Hejl reach white at 11.2 (Hable after its exposure bias of 2),
    // Lottes takes mid grey 0.18 to 0.267 and its maximum 8 to 1.
    struct Anchor { Tonemapping_Mode mode; float in, out; };
    const Anchor anchors[] = {
        {Tonemapping_Mode::Reinhard, 1, 0.5f}, {Tonemapping_Mode::ACES, 1, 2.54f / 3.16f},
        {Tonemapping_Mode::Hable, 5.6f, 1}, {Tonemapping_Mode::Hejl, 11.2f, 1},
        {Tonemapping_Mode::Lottes, 0.18f, 0.267f}, {Tonemapping_Mode::Lottes, 8, 1},
        {Tonemapping_Mode::Reinhard2, 4, 1}, {Tonemapping_Mode::Linear, 3, 3},
    };
    for (const Anchor& a : anchors) {
        const float in[4] = {a.in, a.in, a.in, 1};
        fill_image(TN::Render, 0, in);
        std::vector<float> out = run(a.mode);
        EXPECT_NEAR(out[0], a.out, 2e-3f) << "mode " << int(a.mode) << " at " << a.in;
    }
}

TEST_F(Render, BloomSelectsTheHighlightsAndMixesThemIn) {
    const float three[4] = {3, 3, 3, 1};
    fill_image(TN::Render, 0, three);
    Simulation_Context& sim = ctx_->sim_ctx;
    {
        Zone_Recorder rec;
        do_bloom(*ctx_, chain(TN::Render), 0);   // intensity 0: nothing, not even the zone
        EXPECT_TRUE(rec.zones.empty());
    }
    sim.bloom_intensity = 1;
    sim.uniforms_postprocess.bloom_intensity = 0.5f;
    do_bloom(*ctx_, chain(TN::Render), 0);
    for (int level = 0; level < BLOOM_LEVELS; level++) {
        std::vector<float> b = read_2d(TN(int(TN::Render_Bloom0) + level), 0);
        EXPECT_NEAR(b[0], 2.0f, 1e-5) << level;   // max(3 - 1, 0), then kept by the lower levels
        EXPECT_NEAR(b[b.size() - 4], 2.0f, 1e-5) << level;
    }
    const float size[2] = {float(W), float(H)};
    const float offset[2] = {0.5f, 0.5f};
    do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false);
    std::vector<float> out = read_2d(TN::Render_Final, 0);
    EXPECT_NEAR(out[0], 3.0f + 0.5f * 2.0f, 1e-4);
}

// The bloom's selection is dithered over a cycle of four frames: a one-pixel
// highlight one image pixel to the right or up lands in the same first-level
// pixel on an undithered frame (the control), but over the cycle its bloom
// moves by that pixel, half a level pixel, as the light does; each frame
// keeps the highlight's whole light, and the fifth frame repeats the first.
TEST_F(Render, BloomSelectionIsDitheredFromFrameToFrame) {
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.bloom_intensity = 1;
    struct Centre {
        double x, y, total;
    };
    auto bloom_of = [&](int px, int py, int64_t frame) {
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        const float light[4] = {5, 5, 5, 1};
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render), 0)), 0, px, py, 1, 1, GL_RGBA,
                                GL_FLOAT, light);
        sim.frameID = frame;
        sim.frame_oddness = frame & 1;
        do_bloom(*ctx_, chain(TN::Render), 0);
        const Texture_Swap_Chain& level0 = chain(TN::Render_Bloom0);
        const std::vector<float> b = read_2d(TN::Render_Bloom0, 0);
        Centre c{0, 0, 0};
        for (uint32_t y = 0; y < level0.h; y++)
            for (uint32_t x = 0; x < level0.w; x++) {
                const double v = b[(size_t(y) * level0.w + x) * 4];
                c.x += v * (x + 0.5);
                c.y += v * (y + 0.5);
                c.total += v;
            }
        c.x /= c.total;
        c.y /= c.total;
        return c;
    };
    struct Case {
        const char* name;
        int dx, dy;
    };
    const Case cases[] = {{"one pixel right", 1, 0}, {"one pixel up", 0, 1}};
    for (const Case& c : cases) {
        const Centre first = bloom_of(16, 16, 0), moved_first = bloom_of(16 + c.dx, 16 + c.dy, 0);
        EXPECT_NEAR(moved_first.x - first.x, 0, 1e-3) << c.name << ": an undithered frame";
        EXPECT_NEAR(moved_first.y - first.y, 0, 1e-3) << c.name << ": an undithered frame";
        double shift_x = 0, shift_y = 0;
        for (int64_t frame = 0; frame < 4; frame++) {
            const Centre a = bloom_of(16, 16, frame), b = bloom_of(16 + c.dx, 16 + c.dy, frame);
            EXPECT_NEAR(a.total, first.total, 1e-3 * first.total) << c.name << ", frame " << frame;
            shift_x += (b.x - a.x) / 4;
            shift_y += (b.y - a.y) / 4;
        }
        EXPECT_NEAR(shift_x, 0.5 * c.dx, 0.02) << c.name;
        EXPECT_NEAR(shift_y, 0.5 * c.dy, 0.02) << c.name;
        const Centre fifth = bloom_of(16 + c.dx, 16 + c.dy, 4);
        EXPECT_NEAR(fifth.x, moved_first.x, 1e-4) << c.name;
        EXPECT_NEAR(fifth.y, moved_first.y, 1e-4) << c.name;
    }
}

// The small bloom levels made in one work group equal, bit for bit, the
// levels dispatched one pass at a time: every level chained (the first level's
// dithering on both frame parities), the first one or two dispatched and the
// rest chained, and odd sizes whose blocks reach past the source's edge.
TEST_F(Render, ChainedSmallBloomLevelsEqualTheDispatchedLevels) {
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.bloom_intensity = 1;
    struct Case {
        uint32_t w, h;
        int64_t frame;
    };
    const Case cases[] = {{32, 32, 0}, {32, 32, 3}, {200, 120, 1}, {161, 97, 2}, {400, 200, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", frame " << c.frame);
        // Highlights of every size over a dim image.
        const std::vector<float> image = bloom_source(c.w, c.h, 12345, 0.9f, 40.0f);
        sim.frameID = c.frame;
        sim.frame_oddness = c.frame & 1;
        const std::vector<std::vector<float>> apart = bloom_levels(image.data(), 0);
        expect_same_levels(apart, bloom_levels(image.data(), BLOOM_CHAIN_PIXELS));
    }
}

// Where the chain cannot run, the levels are dispatched one by one and come
// out the same: its variant failed to build (never dispatched then), or the
// driver has only the 8 image units GL 4.5 guarantees (the chain binds 12).
TEST_F(Render, BloomWithoutItsChainDispatchesEveryLevel) {
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.bloom_intensity = 1;
    const std::vector<float> image = bloom_source(200, 120, 4242, 0.9f, 40.0f);
    const std::vector<std::vector<float>> apart = bloom_levels(image.data(), 0);
    {
        SCOPED_TRACE("the chain's variant did not build");
        const std::pair<int, std::string> key{int(PT::Bloom_Select_Color), "#define BLOOM_CHAIN 1\n"};
        Program_Variant built;
        if (auto found = ctx_->specializations.parked.find(key); found != ctx_->specializations.parked.end()) {
            built = std::move(found->second);
            ctx_->specializations.parked.erase(found);
        }
        ctx_->specializations.parked[key] = Program_Variant();  // as a failed compile leaves it
        expect_same_levels(apart, bloom_levels(image.data(), BLOOM_CHAIN_PIXELS));
        ctx_->specializations.parked[key] = std::move(built);
    }
    {
        SCOPED_TRACE("8 image units");
        gl_checks::Options options;
        options.barriers = false;
        gl_checks::Checks checks(options);
        ASSERT_TRUE(checks.install());
        expect_same_levels(apart, bloom_levels(image.data(), BLOOM_CHAIN_PIXELS));
        checks.uninstall();
        EXPECT_EQ(checks.report(), "");
        EXPECT_GT(checks.dispatches(), 0u);
    }
}

// A small skip map's distance passes run in one work group (along x and y
// in the first pass's work groups where the map is at most 8 x 8 blocks
// across: 16^3, 32 x 32 x 64, 8 x 4 x 200) and give, bit for bit, the
// distances of the three dispatched passes: maps of one to several lanes'
// cells, odd sides, the largest map that is chained, one a block too large
// for it, and puffs of smoke near the map's edges and far apart (so that
// distances along every axis are capped or reach from both sides).
TEST_F(Render, ChainedSkipMapDistancesEqualTheDispatchedPasses) {
    struct Case {
        uint32_t w, h, d;
    };
    const Case cases[] = {{16, 16, 16}, {44, 36, 40}, {32, 32, 64}, {36, 32, 64}, {8, 4, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.d);
        resize(TN::Advection, c.w, c.h, c.d);
        for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) resize(t, c.w / 2, c.h / 2, c.d / 2);
        resize(TN::Shadow_Skip, (c.w + 3) / 4, (c.h + 3) / 4, (c.d + 3) / 4);
        const float none[4] = {0, 0, 0, 0};
        for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) fill_image(t, 0, none);
        std::vector<float> volume(size_t(c.w) * c.h * c.d * 4, 0.0f);
        const uint32_t puffs[][3] = {{0, 0, 0}, {c.w - 1, c.h / 2, c.d - 1}, {c.w / 3, c.h - 1, c.d / 5}};
        for (const auto& at : puffs) volume[((size_t(at[2]) * c.h + at[1]) * c.w + at[0]) * 4] = 1.0f;
        gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(chain(TN::Advection), 1)), 0, 0, 0, 0, GLsizei(c.w),
                                GLsizei(c.h), GLsizei(c.d), GL_RGBA, GL_FLOAT, volume.data());
        const float stale[4] = {7, 7, 7, 7};
        fill_image(TN::Shadow_Skip, 1, stale);
        do_shadow_skip(*ctx_, 0);
        const std::vector<float> apart = read_3d(TN::Shadow_Skip, 1);
        fill_image(TN::Shadow_Skip, 1, stale);
        do_shadow_skip(*ctx_);
        const std::vector<float> chained = read_3d(TN::Shadow_Skip, 1);
        EXPECT_EQ(apart, chained);
        // The smoke's distances run from 0 at the puffs up past one block.
        std::set<float> smoke;
        for (size_t i = 0; i < chained.size(); i += 4) smoke.insert(chained[i]);
        EXPECT_EQ(*smoke.begin(), 0.0f);
        EXPECT_GT(*smoke.rbegin(), 1.0f);
    }
}

// The skip map finds a block's shapes from the texels of the first mip whose
// centres lie in the block, at a first mip of half the grid, of the grid's
// size and of sizes that divide it unevenly (a texel's centre near a block's
// face is left to the rounding): with sparse occluding texels in
// several patterns, a block holds shapes exactly where one of its own does.
TEST_F(Render, SkipMapFindsEachBlocksShapesInItsOwnFirstMipTexels) {
    struct Case {
        uint32_t grid[3], mip[3];
        uint32_t every;  // one texel in about this many occludes
    };
    const Case cases[] = {{{16, 16, 16}, {8, 8, 8}, 13},
                          {{12, 8, 10}, {12, 8, 10}, 97},
                          {{20, 18, 22}, {7, 7, 9}, 13},
                          {{18, 20, 14}, {5, 8, 6}, 13}};
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.capture_data.shapes_cast_shadows = true;
    ctx_->shading_ctx.shapes_shadowing_intensity = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid[0] << " x " << c.grid[1] << " x " << c.grid[2] << ", mip " << c.mip[0]
                                        << " x " << c.mip[1] << " x " << c.mip[2]);
        resize(TN::Advection, c.grid[0], c.grid[1], c.grid[2]);
        for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) resize(t, c.mip[0], c.mip[1], c.mip[2]);
        uint32_t blocks[3];
        for (int a = 0; a < 3; a++) blocks[a] = (c.grid[a] + 3) / 4;
        resize(TN::Shadow_Skip, blocks[0], blocks[1], blocks[2]);
        const float none[4] = {0, 0, 0, 0};
        for (TN t : {TN::Mip0_Adv, TN::Mip0_Ext}) fill_image(t, 0, none);
        fill_image(TN::Advection, 1, none);
        // The block holding a texel's centre, from a centre clear of any
        // block's face (checked), so that the rounding cannot decide it.
        auto holder = [&](uint32_t j, int a) {
            const double centre = (j + 0.5) * double(c.grid[a]) / double(c.mip[a]);
            EXPECT_GT(std::abs(centre / 4.0 - std::round(centre / 4.0)), 1e-3);
            return uint32_t(centre / 4.0);
        };
        const size_t mip_cells = size_t(c.mip[0]) * c.mip[1] * c.mip[2];
        int marked_blocks = 0, free_blocks = 0;
        for (uint32_t phase = 0; phase < 4; phase++) {
            std::vector<float> mip(mip_cells * 4, 0.0f);
            std::vector<bool> expected(size_t(blocks[0]) * blocks[1] * blocks[2], false);
            for (uint32_t z = 0; z < c.mip[2]; z++)
                for (uint32_t y = 0; y < c.mip[1]; y++)
                    for (uint32_t x = 0; x < c.mip[0]; x++) {
                        if ((x * 7 + y * 5 + z * 3 + phase * 4) % c.every != 0) continue;
                        mip[((size_t(z) * c.mip[1] + y) * c.mip[0] + x) * 4 + 3] = 1.0f;
                        expected[(size_t(holder(z, 2)) * blocks[1] + holder(y, 1)) * blocks[0] + holder(x, 0)] = true;
                    }
            gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(chain(TN::Mip0), 0)), 0, 0, 0, 0, GLsizei(c.mip[0]),
                                    GLsizei(c.mip[1]), GLsizei(c.mip[2]), GL_RGBA, GL_FLOAT, mip.data());
            do_shadow_skip(*ctx_);
            const std::vector<float> map = read_3d(TN::Shadow_Skip, 1);
            for (size_t i = 0; i < expected.size(); i++) {
                EXPECT_EQ(map[i * 4 + 1] == 0.0f, bool(expected[i])) << "phase " << phase << ", block " << i;
                (expected[i] ? marked_blocks : free_blocks)++;
            }
        }
        EXPECT_GT(marked_blocks, 0);
        EXPECT_GT(free_blocks, 0);
    }
}

// The first mip marks the accelerator's cells as the accelerator's own pass
// does, so that the lighting leaves that pass out: on grids of even and odd
// sides, values in every channel above and below the threshold, of either
// sign, the marks are the same to the bit, and some cells are marked and
// some not.
TEST_F(Render, FirstMipMarksTheAcceleratorsCellsAsItsOwnPass) {
    struct Case {
        uint32_t w, h, d;
    };
    const Case cases[] = {{16, 16, 16}, {17, 12, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " x " << c.d);
        resize(TN::Advection, c.w, c.h, c.d);
        const uint32_t m[3] = {(c.w + 1) / 2, (c.h + 1) / 2, (c.d + 1) / 2};
        for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) resize(t, m[0], m[1], m[2]);
        std::vector<float> volume(size_t(c.w) * c.h * c.d * 4, 0.0f);
        uint32_t seed = 11;
        for (size_t i = 0; i < volume.size(); i++) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 24) < 8) volume[i] = ((seed >> 8) & 1 ? -1.0f : 1.0f) * ((seed >> 9) & 1 ? 0.5f : 5e-5f);
        }
        gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(chain(TN::Advection), 1)), 0, 0, 0, 0, GLsizei(c.w),
                                GLsizei(c.h), GLsizei(c.d), GL_RGBA, GL_FLOAT, volume.data());
        const float stale[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        fill_image(TN::Mip0_Adv, 0, stale);
        ASSERT_TRUE(do_mip0(*ctx_, true, false, false));
        const std::vector<float> from_mip = read_3d(TN::Mip0_Adv);
        fill_image(TN::Mip0_Adv, 0, stale);
        do_mip_fill_accelerator(*ctx_);
        const std::vector<float> own = read_3d(TN::Mip0_Adv);
        EXPECT_EQ(from_mip, own);
        size_t marked = 0;
        for (size_t i = 0; i < own.size(); i += 4) marked += own[i] > 0.0f;
        EXPECT_GT(marked, 0u);
        EXPECT_LT(marked, own.size() / 4);
    }
}

TEST_F(Render, SecondaryPassAndAntiAliasingCopy) {
    const float in[4] = {0.3f, 0.6f, 0.9f, 0.5f};
    fill_image(TN::Render_Final, 0, in);
    do_raymarch_sdf_postprocess(*ctx_, chain(TN::Render_Final), 0, 1, false, false);
    std::vector<float> copied = read_2d(TN::Render_Final, 1);
    EXPECT_EQ(std::vector<float>(copied.begin(), copied.begin() + 4), std::vector<float>(in, in + 4));

    Uniforms_Postprocess_Secondary& s = ctx_->sim_ctx.uniforms_postprocess_secondary;
    do_raymarch_postprocess_secondary(*ctx_, chain(TN::Render_Final), false);
    std::vector<float> same = read_2d(TN::Render_Final, 0);
    EXPECT_EQ(std::vector<float>(same.begin(), same.begin() + 4), std::vector<float>(in, in + 4));

    s.quantization_RGB = 3;   // levels 0, 0.5, 1
    do_raymarch_postprocess_secondary(*ctx_, chain(TN::Render_Final), true);
    std::vector<float> out = read_2d(TN::Render_Final, 0);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f}));
}

// The stylisation steps of the secondary pass, each against a control that
// leaves the image alone.
TEST_F(Render, SecondaryPassQuantisesRemapsAndDithers) {
    Uniforms_Postprocess_Secondary& s = ctx_->sim_ctx.uniforms_postprocess_secondary;
    // The post-process ramp: black to red over the row.
    std::vector<float> ramp(256 * 4);
    for (int i = 0; i < 256; i++) {
        ramp[i * 4 + 0] = float(i) / 255.0f;
        ramp[i * 4 + 3] = 1;
    }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Gradient_Array_Texture), 0)), 0, 0, 34, 256, 1,
                            GL_RGBA, GL_FLOAT, ramp.data());
    // A left-to-right gradient of an orange tint.
    std::vector<float> image(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++) {
            float* p = &image[(y * W + x) * 4];
            const float v = (float(x) + 0.5f) / float(W);
            p[0] = v;
            p[1] = 0.6f * v;
            p[2] = 0.2f * v;
            p[3] = 1;
        }
    auto run = [&](auto set) {
        s = Uniforms_Postprocess_Secondary{};
        s.quantization_RGB = s.quantization_Hue = s.quantization_Saturation = s.quantization_Value = 64;
        s.pixel_size = 8;
        set(s);
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render_Final), 1)), 0, 0, 0, W, H, GL_RGBA,
                                GL_FLOAT, image.data());
        do_raymarch_postprocess_secondary(*ctx_, chain(TN::Render_Final), false);
        return read_2d(TN::Render_Final, 0);
    };
    auto distinct = [](const std::vector<float>& v, int lane) {
        std::set<float> values;
        for (size_t i = lane; i < v.size(); i += 4) values.insert(v[i]);
        return values.size();
    };

    // Control: 64 levels, Realistic style (the pixel size of 8 is for Pixelized only).
    std::vector<float> same = run([](auto&) {});
    for (size_t i = 0; i < image.size(); i++) ASSERT_NEAR(same[i], image[i], 1e-6f) << i;

    // Pixelized: blocks of 8 pixels take their first pixel.
    std::vector<float> blocks = run([](auto& u) { u.rendering_style = int32_t(Rendering_Style::Pixelized); });
    EXPECT_EQ(distinct(blocks, 0), size_t(W / 8));

    // Value quantised to 2 levels: every pixel is black or at full value.
    std::vector<float> value = run([](auto& u) { u.quantization_Value = 2; });
    for (size_t i = 0; i < value.size(); i += 4) {
        const float m = std::max({value[i], value[i + 1], value[i + 2]});
        EXPECT_TRUE(m < 1e-5f || std::abs(m - 1.0f) < 1e-4f) << m;
    }
    // Hue quantised to 3 levels (red, green, blue): the orange becomes red.
    std::vector<float> hue = run([](auto& u) { u.quantization_Hue = 3; });
    const float* last = &hue[(size_t(W) - 1) * 4];
    EXPECT_GT(last[0], 0.9f);
    EXPECT_NEAR(last[1], last[2], 1e-4f);
    // Saturation quantised to 2 levels: the tint (saturation 0.8) is saturated fully.
    std::vector<float> sat = run([](auto& u) { u.quantization_Saturation = 2; });
    EXPECT_NEAR(sat[(size_t(W) - 1) * 4 + 2], 0.0f, 1e-4f);

    // Dithering: a flat 0.5 quantised to 2 levels is all one level without
    // dithering and a 2 x 2 Bayer pattern of both levels with it.
    for (float& v : image) v = 0.5f;
    std::vector<float> flat = run([](auto& u) { u.quantization_RGB = 2; });
    EXPECT_EQ(distinct(flat, 0), 1u);
    std::vector<float> dithered = run([](auto& u) {
        u.quantization_RGB = 2;
        u.quantization_dithering = 1;
        u.dither_type = int32_t(Dither_Mode::Bayer_2x2);
    });
    EXPECT_EQ(distinct(dithered, 0), 2u);
    EXPECT_EQ(dithered[0], dithered[2 * 4]);             // period 2 across
    EXPECT_EQ(dithered[0], dithered[2 * W * 4]);         // and down
    EXPECT_NE(dithered[0], dithered[W * 4]);             // 0 over 3 in the matrix
    double mean = 0;
    for (size_t i = 0; i < dithered.size(); i += 4) mean += dithered[i];
    EXPECT_NEAR(mean / (W * H), 0.5, 0.01);

    // Colour remap: the grey level 0.5 looked up in the black-to-red ramp,
    // and as a palette the nearest of its 16 colours.
    std::vector<float> grey = run([](auto& u) {
        u.remap_style = int32_t(Color_Remap_Style::Greyscale_to_colorramp);
        u.remap_ramp = 1;
    });
    EXPECT_NEAR(grey[0], 0.5f, 2e-3f);
    EXPECT_NEAR(grey[1], 0.0f, 1e-6f);
    std::vector<float> palette = run([](auto& u) { u.remap_style = int32_t(Color_Remap_Style::Use_as_palette); });
    EXPECT_NEAR(palette[0], 7.0f / 15.0f, 2e-3f);   // 0.5 lies between 7/15 and 8/15: the distance decides
    EXPECT_NEAR(palette[1], 0.0f, 1e-6f);
    std::vector<float> screened = run([](auto& u) {
        u.remap_style = int32_t(Color_Remap_Style::Use_as_palette);
        u.remap_dither_type = int32_t(Color_Remap_Dither_type::Vertical);
        u.remap_dither_size = 4;
        u.remap_dither_intensity = 1;
    });
    EXPECT_GT(distinct(screened, 0), 1u);
}

// ---- The look of the volume ---------------------------------------------------------------

// A ball of radius 5 in the middle of the box with the given channels
// (smoke, temperature, fuel, flames) inside.
std::vector<float> ball(float smoke, float temperature, float fuel, float flames) {
    const uint32_t n = 16;
    std::vector<float> v(n * n * n * 4, 0.0f);
    for (uint32_t z = 0; z < n; z++)
        for (uint32_t y = 0; y < n; y++)
            for (uint32_t x = 0; x < n; x++) {
                if (std::hypot(x + 0.5f - 8, y + 0.5f - 8, z + 0.5f - 8) >= 5) continue;
                float* c = &v[((z * n + y) * n + x) * 4];
                c[0] = smoke;
                c[1] = temperature;
                c[2] = fuel;
                c[3] = flames;
            }
    return v;
}

// Flames shaped by the flames field alone, their ramp over 0 to 4000 K,
// opaque at every temperature below 10000 K.
void glowing_flames(Uniforms_Raymarch& rm) {
    rm.flames_masking_by_flames = 1;
    rm.flames_density_scale = 1;
    rm.flames_remap_scale = 1.0f / 4000;
    rm.flames_remap_ramp = 1;
    rm.flames_remap_clamp = true;
    rm.blackbody_scale = 1;
    rm.translucency_min = 10000;
    rm.translucency_scale = 1;
}

// The sum of each channel over an image.
std::array<double, 4> channel_sums(const std::vector<float>& image) {
    std::array<double, 4> sum{};
    for (size_t i = 0; i < image.size(); i++) sum[i % 4] += image[i];
    return sum;
}

double max_difference(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) d = std::max(d, double(std::abs(a[i] - b[i])));
    return d;
}

// The secondary pass's steps run in the post-process (no anti-aliasing) or
// in the anti-aliasing pass give the image of the passes one after the
// other, under a table of settings; the dithering and the vignette change
// the image, so a step left out or a setting not sent shows.
TEST_F(Render, SecondaryStepsJoinedToTheLastPassEqualThePassesApart) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Uniforms_Postprocess_Secondary& s = sim.uniforms_postprocess_secondary;
    Uniforms_Postprocess& pp = sim.uniforms_postprocess;
    pp.exposure = 1.3f;
    pp.real_gamma = 2.2f;
    pp.hdr_tonemapping_mode = int32_t(Tonemapping_Mode::ACES);
    // An HDR image with edges for the anti-aliasing: stripes of 3 pixels
    // over a ramp, alpha from 0 to 1.
    std::vector<float> image(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++) {
            float* p = &image[(size_t(y) * W + x) * 4];
            const float v = 4.0f * float(x) / float(W) + ((x / 3 + y / 5) % 2 ? 1.5f : 0.0f);
            p[0] = v, p[1] = 0.5f * v, p[2] = 0.25f * v + 0.1f, p[3] = float(y) / float(H - 1);
        }
    const float size[2] = {float(W), float(H)};
    const float offset[2] = {0.5f, 0.5f};
    auto upload = [&] {
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render), 0)), 0, 0, 0, W, H, GL_RGBA,
                                GL_FLOAT, image.data());
    };
    auto apart = [&](bool reset_alpha) {
        upload();
        do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false);
        do_raymarch_sdf_postprocess(*ctx_, chain(TN::Render_Final), 0, 1, false, false);
        do_raymarch_postprocess_secondary(*ctx_, chain(TN::Render_Final), reset_alpha);
        return read_2d(TN::Render_Final, 0);
    };
    auto joined = [&](bool reset_alpha, bool fxaa) {
        upload();
        const float stale[4] = {-7, -7, -7, -7};
        fill_image(TN::Render_Final, 0, stale);
        fill_image(TN::Render_Final, 1, stale);
        if (fxaa) {
            do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false,
                                    std::nullopt, 1);
            do_raymarch_sdf_postprocess(*ctx_, chain(TN::Render_Final), 1, 0, false, false, reset_alpha);
        } else {
            do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false,
                                    reset_alpha);
        }
        return read_2d(TN::Render_Final, 0);
    };
    struct Case {
        const char* name;
        std::function<void(Uniforms_Postprocess_Secondary&)> set;
    };
    const Case cases[] = {
        {"defaults", [](auto&) {}},
        {"dithering", [](auto& u) { u.tonemap_dithering = 40; }},
        {"quantised, ordered dither",
         [](auto& u) {
             u.quantization_RGB = 5;
             u.dither_type = 1;
             u.quantization_dithering = 0.5f;
         }},
        {"vignette",
         [](auto& u) {
             u.vignette_intensity = 0.8f;
             u.vignette_width = 10;
             u.vignette_roundness = 0.5f;
         }},
        {"remapped to the ramp",
         [](auto& u) {
             u.remap_style = int32_t(Color_Remap_Style::Greyscale_to_colorramp);
             u.remap_ramp = 1.5f;
         }},
    };
    std::vector<float> plain;  // the defaults' image: every other case's steps change it
    for (const Case& c : cases) {
        s = Uniforms_Postprocess_Secondary{};
        c.set(s);
        ASSERT_TRUE(postprocess_takes_secondary(*ctx_)) << c.name;
        sim.viewport_SDF_aa = SDF_Aa_Mode::None;
        const std::vector<float> own = apart(false);
        if (plain.empty())
            plain = own;
        else
            EXPECT_GT(max_difference(own, plain), 1e-3) << c.name;
        for (bool fxaa : {false, true}) {
            sim.viewport_SDF_aa = fxaa ? SDF_Aa_Mode::FXAA : SDF_Aa_Mode::None;
            for (bool reset_alpha : {false, true}) {
                const std::vector<float> expected = apart(reset_alpha), got = joined(reset_alpha, fxaa);
                EXPECT_LE(max_difference(got, expected), 1e-6)
                    << c.name << (fxaa ? ", anti-aliased" : "") << (reset_alpha ? ", alpha reset" : "");
            }
        }
    }
    // Where the passes between read other pixels, the steps stay apart.
    s = Uniforms_Postprocess_Secondary{};
    s.rendering_style = int32_t(Rendering_Style::Pixelized);
    s.pixel_size = 4;
    EXPECT_FALSE(postprocess_takes_secondary(*ctx_));
    s.rendering_style = int32_t(Rendering_Style::Edge_detect_filter);
    EXPECT_FALSE(postprocess_takes_secondary(*ctx_));
    set_program_specialization(false);
    s = Uniforms_Postprocess_Secondary{};
    EXPECT_FALSE(postprocess_takes_secondary(*ctx_));
    set_program_specialization(true);
}

// The secondary pass compiled for its settings gives the general program's
// image, value for value, with and without each step it can leave out: the
// tonemap dithering at 0 (its noise compiled out) and above, the vignette,
// the quantisation. The noise must stay where it is asked for.
TEST_F(Render, SecondaryPassCompiledForItsSettingsEqualsTheGeneralProgram) {
    Uniforms_Postprocess_Secondary& s = ctx_->sim_ctx.uniforms_postprocess_secondary;
    std::vector<float> image(size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x < W; x++) {
            float* p = &image[(size_t(y) * W + x) * 4];
            const float v = (float(x) + 0.5f) / float(W);
            p[0] = v, p[1] = 1.0f - v, p[2] = x % 7 == 0 ? -0.0f : 0.5f * v, p[3] = float(y) / float(H - 1);
        }
    auto run = [&](bool specialized) {
        set_program_specialization(specialized);
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render_Final), 1)), 0, 0, 0, W, H, GL_RGBA,
                                GL_FLOAT, image.data());
        do_raymarch_postprocess_secondary(*ctx_, chain(TN::Render_Final), false);
        set_program_specialization(true);
        return read_2d(TN::Render_Final, 0);
    };
    struct Case {
        const char* name;
        float dithering;
        float vignette;
        int32_t levels;
    };
    const Case cases[] = {
        {"nothing", 0, 0, 0},
        {"dithering", 40, 0, 0},
        {"faint dithering", 0.5f, 0, 0},
        {"vignette, no dithering", 0, 0.8f, 0},
        {"dithering, quantised", 40, 0, 5},
    };
    for (const Case& c : cases) {
        s = Uniforms_Postprocess_Secondary{};
        s.tonemap_dithering = c.dithering;
        s.vignette_intensity = c.vignette;
        s.vignette_width = 10;
        s.quantization_RGB = c.levels;
        const std::vector<float> general = run(false), own = run(true);
        ASSERT_EQ(own.size(), general.size());
        size_t differing = 0;
        for (size_t i = 0; i < own.size(); i++) differing += own[i] != general[i];
        EXPECT_EQ(differing, 0u) << c.name;
        if (c.dithering > 0 && c.levels == 0) {
            size_t noisy = 0;
            for (size_t i = 0; i < own.size(); i += 4) noisy += own[i] != image[i];
            EXPECT_GT(noisy, own.size() / 8) << c.name << ": the noise is drawn";
        }
    }
}

// A ball of smoke lit from +x is darker on its far side; a second light
// from -x brightens the far side; no light (the control) leaves it dark.
TEST_F(Render, SmokeBallIsDarkerAwayFromItsLightAndASecondLightBrightensIt) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    set4(rm.color_dense_smoke, 1, 1, 1, 1);
    upload_volume(ball(1, 0, 0, 0));
    const float black[4] = {0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<Light_Data> lights;
    };
    const Case cases[] = {
        {"no light", {}}, {"from +x", {directional(90, 0, 1)}}, {"from +x and -x", {directional(90, 0, 1), directional(270, 0, 1)}},
    };
    std::vector<std::vector<float>> images;
    for (const Case& c : cases) {
        sh.lights_data = c.lights;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        fill_image(TN::Render, 1, black);
        march();
        images.push_back(read_2d(TN::Render, 0));
    }
    auto pixel = [&](size_t k, int x, int y) { return images[k][(size_t(y) * W + x) * 4]; };
    // Columns 22 and 10 see the ball's +x and -x sides.
    EXPECT_LT(pixel(0, 22, 16), 1e-4f) << "no light leaves the smoke dark";
    EXPECT_GT(pixel(1, 22, 16), 2.0f * pixel(1, 10, 16)) << "the far side of one light is darker";
    EXPECT_GT(pixel(2, 10, 16), 2.0f * pixel(1, 10, 16)) << "a second light brightens the far side";
    EXPECT_GT(channel_sums(images[2])[0], channel_sums(images[1])[0] * 1.3);
}

// Flames take their colour from the shading's fire gradient: pure red
// gives red flames, pure blue blue ones. The black body (control) is
// neither: warm, red over green over blue.
TEST_F(Render, FlamesTakeTheColourOfTheFireGradient) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    glowing_flames(rm);
    upload_volume(ball(0, 2500, 0, 1));
    const float black[4] = {0, 0, 0, 0};
    auto fire_row = [&](float r, float g, float b) {
        std::vector<float> row(256 * 4);
        for (int i = 0; i < 256; i++) {
            row[i * 4 + 0] = r;
            row[i * 4 + 1] = g;
            row[i * 4 + 2] = b;
            row[i * 4 + 3] = 1;
        }
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Gradient_Array_Texture), 0)), 0, 0, 1, 256,
                                1, GL_RGBA, GL_FLOAT, row.data());
    };
    struct Case {
        const char* name;
        Flames_Coloring_Type source;
        float gradient[3];
        int bright;   // the channel that must carry the light, -1: the black body's order
    };
    const Case cases[] = {
        {"red gradient", Flames_Coloring_Type::Exposed_Color_Gradient, {1, 0, 0}, 0},
        {"blue gradient", Flames_Coloring_Type::Exposed_Color_Gradient, {0, 0, 1}, 2},
        {"black body", Flames_Coloring_Type::Blackbody, {0, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        rm.flames_coloring_source = int32_t(c.source);
        ctx_->sim_ctx.uniforms_gradients.gradient_flags = 2;   // the fire row holds a ramp
        fire_row(c.gradient[0], c.gradient[1], c.gradient[2]);
        fill_image(TN::Render, 1, black);
        march();
        const std::array<double, 4> sum = channel_sums(read_2d(TN::Render, 0));
        if (c.bright >= 0) {
            EXPECT_GT(sum[c.bright], 10.0) << c.name;
            for (int k = 0; k < 3; k++) {
                if (k == c.bright) continue;
                EXPECT_LT(sum[k], 1e-3 * sum[c.bright]) << c.name << " channel " << k;
            }
        } else {
            EXPECT_GT(sum[0], sum[1] * 1.2) << c.name;
            EXPECT_GT(sum[1], sum[2] * 1.2) << c.name;
            EXPECT_GT(sum[2], 0.0) << c.name;
        }
    }
}

// Each colouring source of the smoke gives its own colour: the single colour,
// the thin-to-dense ramp by density, the same ramp by temperature and the
// shading's smoke gradient; each changes the image.
TEST_F(Render, EachSmokeColouringSourceChangesTheImage) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    set4(rm.color_thin_smoke, 1, 0, 0, 1);
    set4(rm.color_dense_smoke, 0, 0, 1, 1);
    rm.smoke_remap_offset = 0;
    rm.smoke_remap_scale = 1;          // density 0..1 along the ramp
    rm.smoke_remap_offset_temp = 0;
    rm.smoke_remap_scale_temp = 1.0f / 1000;
    rm.smoke_remap_ramp = 1;
    rm.smoke_R_ramp = rm.smoke_G_ramp = rm.smoke_B_ramp = 1;
    // Thin smoke (0.25) that is hot (1000 K: the dense end by temperature).
    upload_volume(ball(0.25f, 1000, 0, 0));
    std::vector<float> green(256 * 4);
    for (int i = 0; i < 256; i++) green[i * 4 + 1] = green[i * 4 + 3] = 1;
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Gradient_Array_Texture), 0)), 0, 0, 0, 256, 1,
                            GL_RGBA, GL_FLOAT, green.data());
    ctx_->sim_ctx.uniforms_gradients.gradient_flags = 1;
    const float black[4] = {0, 0, 0, 0};
    struct Case {
        const char* name;
        Smoke_Coloring_Type source;
        bool by_temperature;
        int bright;
    };
    const Case cases[] = {
        {"single colour (the dense colour)", Smoke_Coloring_Type::Single_Color, false, 2},
        {"ramp by density: thin end", Smoke_Coloring_Type::Color_Ramp, false, 0},
        {"ramp by temperature: dense end", Smoke_Coloring_Type::Color_Ramp, true, 2},
        {"smoke gradient", Smoke_Coloring_Type::Exposed_Color_Gradient, false, 1},
    };
    std::vector<std::vector<float>> images;
    for (const Case& c : cases) {
        rm.smoke_coloring_source = int32_t(c.source);
        rm.smoke_remap_by_temp = c.by_temperature;
        fill_image(TN::Render, 1, black);
        march(PT::Raytrace_Raymarch_Unlit_LW_Combustion);
        images.push_back(read_2d(TN::Render, 0));
        const std::array<double, 4> sum = channel_sums(images.back());
        EXPECT_GT(sum[c.bright], 2 * (sum[0] + sum[1] + sum[2] - sum[c.bright])) << c.name;
    }
    // At the centre the ramp colour is three quarters red: red mixes towards blue by 0.25.
    const float* centre = &images[1][(size_t(H / 2) * W + W / 2) * 4];
    EXPECT_NEAR(centre[2] / centre[0], 0.25 / 0.75, 0.03);   // the soft rim of the ball is thinner
}

// The ray-march compiled for the scene's colouring sources, ramps and fuel
// draws the general program's image to the bit: a ball whose density,
// temperature, fuel and flames vary across it, under every pair of smoke and
// flame sources, with the gradient rows present and absent, and with the
// fuel seen and not seen (its level or its density scale at 0).
TEST_F(Render, VolumeProgramForTheScenesColouringDrawsTheGeneralProgramsImage) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    set4(rm.color_thin_smoke, 1, 0.2f, 0, 1);
    set4(rm.color_dense_smoke, 0, 0.3f, 1, 1);
    rm.smoke_remap_scale = 1;
    rm.smoke_remap_ramp = 1.5f;
    rm.smoke_R_ramp = 0.5f;
    rm.smoke_G_ramp = 1;
    rm.smoke_B_ramp = 2;
    set4(rm.flames_Ramp_color, 1, 0.6f, 0.2f, 1);
    rm.flames_R_ramp = 1;
    rm.flames_G_ramp = 2;
    rm.flames_B_ramp = 3;
    glowing_flames(rm);
    set3(rm.color_fuel, 0.1f, 0.2f, 0.9f);
    rm.fuel_density_min = 0.05f;
    std::vector<float> v(size_t(N) * N * N * 4, 0.0f);
    for (uint32_t z = 0; z < N; z++)
        for (uint32_t y = 0; y < N; y++)
            for (uint32_t x = 0; x < N; x++) {
                const float r = std::hypot(x + 0.5f - 8, y + 0.5f - 8, z + 0.5f - 8);
                if (r >= 6) continue;
                float* c = &v[((size_t(z) * N + y) * N + x) * 4];
                c[0] = 0.1f + 0.05f * float(x);
                c[1] = 600.0f + 250.0f * float(z);
                c[2] = 0.04f * float(y);
                c[3] = r < 3 ? 0.8f : 0.0f;
            }
    upload_volume(v);
    const float lit[4] = {0.7f, 0.8f, 0.9f, 0.5f};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Shadow), 0)), 0, GL_RGBA, GL_FLOAT, lit);
    const float scattered[4] = {0.05f, 0.04f, 0.03f, 0.2f};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Mip0), 0)), 0, GL_RGBA, GL_FLOAT, scattered);
    // A smoke row from red to blue and a fire row from dark to bright orange.
    std::vector<float> rows(256 * 2 * 4);
    for (int i = 0; i < 256; i++) {
        const float t = float(i) / 255.0f;
        float* smoke_texel = &rows[size_t(i) * 4];
        float* fire_texel = &rows[(256 + size_t(i)) * 4];
        smoke_texel[0] = 1 - t, smoke_texel[1] = 0.1f, smoke_texel[2] = t, smoke_texel[3] = 1;
        fire_texel[0] = t, fire_texel[1] = 0.5f * t, fire_texel[2] = 0.1f, fire_texel[3] = 0.5f + 0.5f * t;
    }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Gradient_Array_Texture), 0)), 0, 0, 0, 256, 2,
                            GL_RGBA, GL_FLOAT, rows.data());
    using S = Smoke_Coloring_Type;
    using F = Flames_Coloring_Type;
    struct Case {
        S smoke;
        F flames;
        uint32_t gradient_flags;
        float fuel_level, fuel_scale;
        int alike = -1;  // the case whose image this one must give, -1: none
    };
    std::vector<Case> cases;
    for (S smoke : {S::Single_Color, S::Color_Ramp, S::Exposed_Color_Gradient})
        for (F flames : {F::Blackbody, F::Color_Ramp, F::Exposed_Color_Gradient})
            cases.push_back({smoke, flames, 3, 1, 1});
    cases.push_back({S::Exposed_Color_Gradient, F::Exposed_Color_Gradient, 0, 1, 1});  // no rows: the colours
    cases.push_back({S::Exposed_Color_Gradient, F::Exposed_Color_Gradient, 1, 1, 1});  // the smoke's row alone
    // The fire's row alone: the smoke takes its single colour.
    cases.push_back({S::Exposed_Color_Gradient, F::Exposed_Color_Gradient, 2, 1, 1, 2});
    cases.push_back({S::Color_Ramp, F::Blackbody, 3, 0, 1});                         // no fuel by its level
    cases.push_back({S::Color_Ramp, F::Blackbody, 3, 1, 0, int(cases.size()) - 1});  // nor by its density
    const float black[4] = {0, 0, 0, 0};
    auto image = [&](bool specialized) {
        set_program_specialization(specialized);
        fill_image(TN::Render, 1, black);
        march();
        set_program_specialization(true);
        return read_2d(TN::Render, 0);
    };
    std::vector<std::vector<float>> images;
    for (const Case& c : cases) {
        rm.smoke_coloring_source = int32_t(c.smoke);
        rm.flames_coloring_source = int32_t(c.flames);
        ctx_->sim_ctx.uniforms_gradients.gradient_flags = c.gradient_flags | 4u;  // and a particle row
        rm.element_fuel_level = c.fuel_level;
        rm.fuel_density_scale = c.fuel_scale;
        const std::vector<float> specialized = image(true), general = image(false);
        const std::string name = base::format("smoke %d, flames %d, gradients %u, fuel %g x %g", int(c.smoke),
                                              int(c.flames), c.gradient_flags, c.fuel_level, c.fuel_scale);
        EXPECT_EQ(specialized, general) << name;
        const std::array<double, 4> sum = channel_sums(general);
        EXPECT_GT(sum[0] + sum[1] + sum[2], 1.0) << name;
        images.push_back(general);
    }
    // Each source, row and the fuel reach the image: no two cases look
    // alike but those meant to.
    for (size_t i = 0; i < images.size(); i++)
        for (size_t j = 0; j < i; j++) {
            if (cases[i].alike == int(j))
                EXPECT_EQ(images[i], images[j]) << i << " and " << j;
            else
                EXPECT_NE(images[i], images[j]) << i << " and " << j;
        }
}

// Every shading setting of the ray-march changes the image of a burning
// ball; the control (unlit_mode in the record, which no program receives)
// changes nothing.
TEST_F(Render, EachShadingSettingChangesTheImage) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(90, 30, 1)};
    ctx_->sim_ctx.direct_contribution_to_scattering = 1;
    ctx_->sim_ctx.flames_contribution_to_scattering = 1;
    Uniforms_Raymarch base = ctx_->sim_ctx.uniforms_raymarch;
    set4(base.color_dense_smoke, 0.8f, 0.8f, 0.8f, 1);
    set3(base.color_fuel, 0.1f, 0.2f, 1.0f);
    base.flames_masking_by_flames = 1;
    base.flames_density_scale = 1;
    base.fuel_density_scale = 1;
    base.flames_remap_scale = 1.0f / 4000;
    base.flames_remap_ramp = 1;
    base.blackbody_scale = 1;
    base.translucency_min = 10000;
    base.translucency_scale = 1;
    base.raymarch_tricubic_intensity = 1;
    base.masking_reference = 0.3f;
    base.masking_ramp = 0.1f;
    base.scattering_intensity = 0.5f;
    base.smoke_density_clamp = 1000;
    // A soft ball: density falling from the centre, hot in the middle,
    // fuel and flames in its core.
    std::vector<float> v(size_t(N) * N * N * 4, 0.0f);
    for (uint32_t z = 0; z < N; z++)
        for (uint32_t y = 0; y < N; y++)
            for (uint32_t x = 0; x < N; x++) {
                const float r = std::hypot(x + 0.5f - 8, y + 0.5f - 8, z + 0.5f - 8);
                float* c = &v[((z * N + y) * N + x) * 4];
                c[0] = std::max(0.0f, 1 - r / 6) * (1 + 0.5f * float((x + y + z) % 2));
                c[1] = std::max(0.0f, 3500 * (1 - r / 5));
                c[2] = r < 3 ? 0.5f : 0.0f;
                c[3] = r < 3 ? 1.0f : 0.0f;
            }
    upload_volume(v);
    const float black[4] = {0, 0, 0, 0};
    auto render = [&](const Uniforms_Raymarch& rm) {
        ctx_->sim_ctx.uniforms_raymarch = rm;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        fill_image(TN::Render, 1, black);
        march();
        return read_2d(TN::Render, 0);
    };
    const std::vector<float> reference = render(base);
    ASSERT_GT(channel_sums(reference)[0], 1.0);
    struct Case {
        const char* name;
        void (*change)(Uniforms_Raymarch&);
    };
    const Case cases[] = {
        {"tricubic sampling", [](Uniforms_Raymarch& r) { r.raymarch_tricubic = r.raymarch_tricubic_smoke = true; }},
        {"tricubic shadows", [](Uniforms_Raymarch& r) { r.raymarch_tricubic = r.raymarch_tricubic_shadows = true; }},
        {"sharpening", [](Uniforms_Raymarch& r) { r.raymarch_sharpening = true; r.raymarch_sharpening_intensityS = 1; }},
        {"ambient occlusion", [](Uniforms_Raymarch& r) {
             r.ao_active = true;
             r.ao_radius = 2;
             r.ao_max_attenuation_dl = r.ao_max_attenuation_em = 0.7f;
             r.ao_intensity_dl[0] = r.ao_intensity_dl[1] = r.ao_intensity_dl[2] = 0.5f;
             r.ao_intensity_em[0] = r.ao_intensity_em[1] = r.ao_intensity_em[2] = 0.5f;
         }},
        {"flame translucency", [](Uniforms_Raymarch& r) { r.translucency_min = 2000; r.translucency_scale = 1.0f / 400; }},
        {"fuel shown", [](Uniforms_Raymarch& r) { r.element_fuel_level = 0; }},
        {"fuel colour", [](Uniforms_Raymarch& r) { set3(r.color_fuel, 1, 1, 0); }},
        {"fuel minimum", [](Uniforms_Raymarch& r) { r.fuel_density_min = 0.6f; }},
        {"flames hidden", [](Uniforms_Raymarch& r) { r.element_flames_level = 0; }},
        {"flames minimum", [](Uniforms_Raymarch& r) { r.flames_density_min = 2; }},
        {"flames by density", [](Uniforms_Raymarch& r) { r.flames_masking_by_density = 1; }},
        {"smoke hidden", [](Uniforms_Raymarch& r) { r.element_smoke_level = 0; }},
        {"smoke minimum", [](Uniforms_Raymarch& r) { r.smoke_density_min = 0.5f; }},
        {"smoke clamp", [](Uniforms_Raymarch& r) { r.smoke_density_clamp = 0.2f; }},
        {"scattering", [](Uniforms_Raymarch& r) { r.scattering_intensity = 0; }},
        {"powder", [](Uniforms_Raymarch& r) { r.powder_intensity = 1; }},
        {"emissive masking", [](Uniforms_Raymarch& r) {   // a reference far from any density hides the flames
             r.masking_active = true;
             r.masking_intensity = 1;
             r.masking_reference = 10;
             r.masking_ramp = 0.1f;
         }},
        {"translucency limit", [](Uniforms_Raymarch& r) { r.translucency_limit = 0.2f; }},
        {"translucency sharpening", [](Uniforms_Raymarch& r) { r.translucency_sharpen = 1; }},
        {"step dithering", [](Uniforms_Raymarch& r) { r.raymarch_dithering = true; r.raymarch_dithering_intensity = 1; }},
        {"channel swizzling", [](Uniforms_Raymarch& r) { r.channels_swizzling = int32_t(Swizzle_Components::BGR); }},
        {"bounding box", [](Uniforms_Raymarch& r) { r.show_bbox = true; }},
        {"flames alpha", [](Uniforms_Raymarch& r) { r.flames_alpha = 1; r.element_smoke_level = 0; r.element_fuel_level = 0; }},
        {"depth layer", [](Uniforms_Raymarch& r) { r.render_layer = Render_Layer::Depth; r.depth_max = 40; }},
        {"temperature layer", [](Uniforms_Raymarch& r) {
             r.render_layer = Render_Layer::Temperature;
             r.temperature_range_max = 4000;
         }},
        {"normal layer", [](Uniforms_Raymarch& r) {
             r.render_layer = Render_Layer::Derivative_Normal;
             r.derivative_normal_low = 1;
         }},
    };
    for (const Case& c : cases) {
        Uniforms_Raymarch changed = base;
        c.change(changed);
        EXPECT_GT(max_difference(render(changed), reference), 1e-3) << c.name;
    }
    Uniforms_Raymarch control = base;
    control.unlit_mode = true;
    EXPECT_EQ(max_difference(render(control), reference), 0.0) << "unlit_mode is not a uniform";
}

// ---- Shapes and geometry ------------------------------------------------------------------

class Shapes : public Render {
protected:
    void SetUp() override {
        Render::SetUp();
        if (!ctx_) return;
        Simulation_Context& sim = ctx_->sim_ctx;
        for (uint32_t* b : {&sim.ssbo_distance_fields, &sim.ssbo_distance_fields_collider, &sim.ssbo_particles,
                            &sim.ssbo_forces})
            *b = create_storage_buffer(32768);
        sim.uniforms_raymarch.show_shapes = true;
        // Grid to clip for the fixture's orthographic camera (looking along +y).
        float (*m)[4] = sim.pvm_mat;
        std::memset(sim.pvm_mat, 0, sizeof sim.pvm_mat);
        m[0][0] = 1.0f / 8;
        m[3][0] = -1;
        m[2][1] = 1.0f / 8;
        m[3][1] = -1;
        m[1][2] = 1.0f / 50;
        m[3][2] = -8.0f / 50;
        m[3][3] = 1;
        set3(sim.cam_pos, 0, -100, 0);
    }
    void TearDown() override {
        if (ctx_) {
            Simulation_Context& sim = ctx_->sim_ctx;
            for (uint32_t* b : {&sim.ssbo_distance_fields, &sim.ssbo_distance_fields_collider, &sim.ssbo_particles,
                                &sim.ssbo_forces, &sim.ssbo_transformed_vertices, &sim.ssbo_vorticles})
                if (*b) gl::glDeleteBuffers(1, b);
        }
        Render::TearDown();
    }
    // One collider: a sphere of radius r at grid position p, glowing green.
    void sphere_collider(float x, float y, float z, float r, bool shown = true) {
        const float pos[3] = {x, y, z}, albedo[3] = {0, 0, 0}, green[3] = {0, 1, 0};
        sim_test::sphere_collider(ctx_->sim_ctx, pos, r, albedo, green, shown);
    }
    // Shapes (and meshes when drawn) into Render slot 1, then the volume over them into slot 0.
    std::vector<float> render_scene(PT sdf = PT::Raytrace_Raymarch_SDF_L0_2, bool mix_geometry = false) {
        const float black[4] = {0, 0, 0, 0};
        fill_image(TN::Render, 0, black);
        do_preraymarch_sdf(*ctx_);
        do_raymarch_sdf(*ctx_, sdf, chain(TN::Render), 0, 1, 1.0f, 1.0f, false, mix_geometry, false);
        march();
        return read_2d(TN::Render, 0);
    }
    const float* pixel(const std::vector<float>& image, int x, int y) { return &image[(size_t(y) * W + x) * 4]; }
    // One light from +x, slanted, through smoke in a corner of the box.
    void lit_through_a_corner_of_smoke() {
        Shading_Context& sh = ctx_->shading_ctx;
        sh.shadowing_intensity = 100;
        sh.lights_data = {directional(90, 20, 1)};
        smoke([](int x, int, int z) { return x >= 9 && z < 6 ? 0.5f : 0.0f; });
    }
    // The lit shapes over the light volume, drawn over a grey image into
    // Render slot 1 by the programs specialized for the scene or the
    // general ones, whole or checkerboarded.
    std::vector<float> lit_shapes(bool specialized, bool checkerboard) {
        set_program_specialization(specialized);
        ctx_->sim_ctx.uniforms_raymarch.checkerboard_rendering = checkerboard;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
        fill_image(TN::Render, 0, grey);
        fill_image(TN::Render, 1, grey);
        do_preraymarch_sdf(*ctx_);
        do_raymarch_sdf(*ctx_, PT::Raytrace_Raymarch_SDF_L0_2, chain(TN::Render), 0, 1, 1.0f, 1.0f, checkerboard, false,
                        false);
        set_program_specialization(true);
        return read_2d(TN::Render, 1);
    }
    // No smoke, full shadowing by smoke and shapes, one directional light from +x.
    Shading_Context& lit_from_x_over_no_smoke() {
        Shading_Context& sh = ctx_->shading_ctx;
        sh.shadowing_intensity = 100;
        sh.shapes_shadowing_intensity = 100;
        sh.lights_data = {directional(90, 0, 1)};
        smoke([](int, int, int) { return 0.0f; });
        return sh;
    }
};

// Every shape program compiles and links at every stack size.
class Shape_Programs : public Render {
protected:
    std::span<const PT> extra_programs() const override { return shape_programs; }
};
TEST_F(Shape_Programs, CompileAtEveryStackSize) {
    for (PT t : shape_programs) {
        const Program& p = ctx_->programs[size_t(t)];
        EXPECT_NE(program_handle(p), 0u) << program_type_name(t);
        const uint32_t* expected = sim_test::expected_local_size(t);
        EXPECT_EQ(std::get<Program_Compute>(p).local_size[0], expected[0]) << program_type_name(t);
    }
    for (PT t : raster_programs) EXPECT_NE(program_handle(ctx_->programs[size_t(t)]), 0u) << program_type_name(t);
}

// A sphere shape is drawn where it stands and hides the smoke behind it;
// behind the smoke it is hidden; a hidden collider, or shapes switched off,
// draw nothing (the controls). Every stack size gives the same picture.
TEST_F(Shapes, SphereIsDrawnWhereItStandsAndHidesTheVolumeBehindIt) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    set4(rm.color_dense_smoke, 1, 0, 0, 1);
    struct Case {
        const char* name;
        float sphere_y;      // the sphere's depth along the view
        int smoke_from;      // smoke fills y in [smoke_from, smoke_from + 4)
        bool shown;
        bool show_shapes;
        bool green_at_centre;
    };
    const Case cases[] = {
        {"in front of the smoke", 4, 10, true, true, true},
        {"behind the smoke", 12, 4, true, true, false},
        {"collider not shown", 4, 10, false, true, false},
        {"shapes switched off", 4, 10, true, false, false},
    };
    for (const Case& c : cases) {
        smoke([&](int, int y, int) { return y >= c.smoke_from && y < c.smoke_from + 4 ? 2.0f : 0.0f; });
        sphere_collider(8, c.sphere_y, 8, 3, c.shown);
        rm.show_shapes = c.show_shapes;
        const std::vector<float> image = render_scene();
        const float* centre = pixel(image, 16, 16);
        const float* side = pixel(image, 2, 16);   // beside the sphere: only smoke
        if (c.green_at_centre) {
            EXPECT_NEAR(centre[1], 1.0f, 1e-3f) << c.name;
            EXPECT_NEAR(centre[3], 1.0f, 1e-3f) << c.name;
        } else {
            EXPECT_LT(centre[1], 1e-3f) << c.name;
            EXPECT_GT(centre[3], 0.99f) << c.name << ": the smoke covers the centre";
        }
        EXPECT_LT(side[1], 1e-3f) << c.name;
        EXPECT_GT(side[3], 0.99f) << c.name;
        // The sphere's outline: pixels 10 to 22 across (radius 3 of a half width of 8).
        if (c.green_at_centre) {
            EXPECT_GT(pixel(image, 11, 16)[1], 0.99f);
            EXPECT_LT(pixel(image, 8, 16)[1], 1e-3f);
        }
    }
    rm.show_shapes = true;
    smoke([&](int, int y, int) { return y >= 10 && y < 14 ? 2.0f : 0.0f; });
    sphere_collider(8, 4, 8, 3);
    const std::vector<float> reference = render_scene();
    for (PT p : {PT::Raytrace_Raymarch_SDF_L0_4, PT::Raytrace_Raymarch_SDF_L0_8, PT::Raytrace_Raymarch_SDF_L0_16})
        EXPECT_EQ(max_difference(render_scene(p), reference), 0.0) << program_type_name(p);
    // The other levels: unlit shows albedo plus emission, black is black, a holdout cuts the alpha.
    const std::vector<float> black = render_scene(PT::Raytrace_Raymarch_SDF_L2_2);
    EXPECT_LT(pixel(black, 16, 16)[1], 1e-6f);
    EXPECT_NEAR(pixel(black, 16, 16)[3], 1.0f, 1e-6f);
    const std::vector<float> holdout = render_scene(PT::Raytrace_Raymarch_SDF_L3_2);
    EXPECT_LT(pixel(holdout, 16, 16)[3], 1e-6f);
    EXPECT_GT(pixel(holdout, 2, 16)[3], 0.99f);
    const std::vector<float> unlit = render_scene(PT::Raytrace_Raymarch_SDF_L1_2);
    EXPECT_NEAR(pixel(unlit, 16, 16)[1], 1.0f, 1e-3f);
}

// A shape that casts shadows darkens the light behind it, and its own far
// side; without the flag, or with shape shadows off for the image, the
// light passes (the controls).
TEST_F(Shapes, ShadowCastingShapesShadeTheLightBehindThem) {
    Simulation_Context& sim = ctx_->sim_ctx;
    lit_from_x_over_no_smoke();
    const float pos[3] = {11, 8, 8}, grey[3] = {0.5f, 0.5f, 0.5f}, none[3] = {0, 0, 0};
    struct Case {
        const char* name;
        bool caster, shapes_cast_shadows, shadowed;
    };
    const Case cases[] = {
        {"shadow caster", true, true, true},
        {"not a shadow caster", false, true, false},
        {"shape shadows off", true, false, false},
    };
    for (const Case& c : cases) {
        sim_test::sphere_collider(sim, pos, 2, grey, none, true);
        if (c.caster) sim.collision_uniforms.collider[0].flags |= 1u << unsigned(Advect_Collider_Flags::SHADOW_CASTER);
        sim.capture_data.shapes_cast_shadows = c.shapes_cast_shadows;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        std::vector<float> shadow = read_3d(TN::Shadow);
        auto light = [&](int x, int y, int z) { return shadow[((size_t(z) * N + y) * N + x) * 4]; };
        EXPECT_NEAR(light(5, 2, 8), 1.0f, 1e-3) << c.name << ": beside the shape";
        EXPECT_NEAR(light(14, 8, 8), 1.0f, 1e-3) << c.name << ": between the shape and the light";
        if (c.shadowed) {
            EXPECT_LT(light(5, 8, 8), 0.2f) << c.name << ": behind the shape";
        } else {
            EXPECT_NEAR(light(5, 8, 8), 1.0f, 1e-3) << c.name << ": behind the shape";
        }
        // The shape itself: the side facing the light is lit by it in every
        // case, shadow or not (pixels 25 and 18 see x = 12.75 and 9.25 of
        // the sphere at x = 11); the far side faces away from the light.
        const std::vector<float> image = render_scene();
        const float lit = pixel(image, 25, 16)[0], far = pixel(image, 18, 16)[0];
        EXPECT_GT(lit, 0.3f) << c.name;
        EXPECT_GT(lit, 2 * far) << c.name;
    }
}

// A shape's shadow is softened once, by its coverage of the first mip: the
// shadow softness widens the smoke's shadows (their cone through the coarse
// mips) but leaves the shape's as it is without softness, beside it and
// across its edge, near the shape and far behind it.
TEST_F(Shapes, ShadowSoftnessLeavesTheShapesShadowEdgeAsItIs) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = lit_from_x_over_no_smoke();
    const float pos[3] = {11, 8, 8}, grey[3] = {0.5f, 0.5f, 0.5f}, none[3] = {0, 0, 0};
    sim_test::sphere_collider(sim, pos, 2, grey, none, true);
    sim.collision_uniforms.collider[0].flags |= 1u << unsigned(Advect_Collider_Flags::SHADOW_CASTER);
    sim.capture_data.shapes_cast_shadows = true;
    auto run = [&](float softness) {
        sh.shadow_softness = softness;  // the softness in percent
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        return read_3d(TN::Shadow);
    };
    auto light = [&](const std::vector<float>& v, int x, int y) { return v[((size_t(8) * N + y) * N + x) * 4]; };
    const std::vector<float> sharp = run(0);
    EXPECT_LT(light(sharp, 4, 8), 0.2f) << "behind the shape";
    EXPECT_NEAR(light(sharp, 4, 12), 1.0f, 1e-3) << "beside the shadow";
    for (float softness : {25.0f, 50.0f, 100.0f}) {
        const std::vector<float> soft = run(softness);
        for (int x : {1, 4, 7})
            for (int y = 2; y <= 14; y++)
                EXPECT_NEAR(light(soft, x, y), light(sharp, x, y), 1e-3)
                    << "softness " << softness << " at x " << x << ", y " << y;
    }
}

// The shadow rays step over what the skip map shows to be out of their
// filters' reach: the map holds, per block of 4^3 voxels, the Chebyshev
// distance in blocks to the nearest smoke and shadow-casting shape, and the
// light volume is the one lit without the map (one of another size, which
// skips nothing), for sharp and soft shadows, smoke and shapes, a
// directional and a point light.
TEST_F(Shapes, ShadowRaysSkipWhatTheirFiltersCannotReachAndKeepTheLight) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = lit_from_x_over_no_smoke();
    // A small cloud in one corner block, a shadow-casting sphere in the opposite half.
    smoke([](int x, int y, int z) { return x < 3 && y < 2 && z < 3 ? 2.0f : 0.0f; });
    const float pos[3] = {12, 12, 11}, grey[3] = {0.5f, 0.5f, 0.5f}, none[3] = {0, 0, 0};
    sim_test::sphere_collider(sim, pos, 1.5f, grey, none, true);
    sim.collision_uniforms.collider[0].flags |= 1u << unsigned(Advect_Collider_Flags::SHADOW_CASTER);
    sim.capture_data.shapes_cast_shadows = true;
    Light_Data point;
    point.tag = 1;
    point.point = Point_Light_Data{{-8, -8, -8}, 2.0f, 0.0f, {1, 1, 1}};
    struct Case {
        const char* name;
        float softness;
        Light_Data light;
    };
    const Case cases[] = {
        {"sharp, from +x", 0, directional(90, 0, 1)},
        {"soft, from +x", 100, directional(90, 0, 1)},
        {"soft, from above at a slant", 60, directional(30, 50, 1)},
        {"point light off a corner", 40, point},
    };
    const uint32_t B = (N + 3) / 4;
    for (const Case& c : cases) {
        sh.shadow_softness = c.softness;  // the table's softness in percent
        sh.lights_data = {c.light};
        resize(TN::Shadow_Skip, B, B, B);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const std::vector<float> skipped = read_3d(TN::Shadow);
        const std::vector<float> map = read_3d(TN::Shadow_Skip, 1);
        resize(TN::Shadow_Skip, 1, 1, 1);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const std::vector<float> full = read_3d(TN::Shadow);
        ASSERT_EQ(skipped.size(), full.size());
        int differing = 0;
        for (size_t i = 0; i < full.size(); i++) differing += skipped[i] != full[i];
        EXPECT_EQ(differing, 0) << c.name;
        float lo = 1e30f, hi = 0.0f;
        for (size_t i = 0; i < full.size(); i += 4) lo = std::min(lo, full[i]), hi = std::max(hi, full[i]);
        EXPECT_LT(lo, 0.5f * hi) << c.name << ": something casts a shadow";

        // The map: the smoke's block alone and the sphere's (its centre's
        // block among them) hold anything, and every block holds the
        // Chebyshev distance to the nearest of them.
        auto at = [&](int x, int y, int z, int k) { return map[((size_t(z) * B + y) * B + x) * 4 + k]; };
        const int b = int(B);
        for (int k = 0; k < 2; k++)
            for (int z = 0; z < b; z++)
                for (int y = 0; y < b; y++)
                    for (int x = 0; x < b; x++) {
                        int nearest = 31;
                        for (int w = 0; w < b; w++)
                            for (int v = 0; v < b; v++)
                                for (int u = 0; u < b; u++)
                                    if (at(u, v, w, k) == 0.0f)
                                        nearest = std::min(
                                            nearest, std::max({std::abs(u - x), std::abs(v - y), std::abs(w - z)}));
                        EXPECT_EQ(at(x, y, z, k), float(nearest)) << c.name << " channel " << k;
                        if (k == 0) {
                            EXPECT_EQ(at(x, y, z, 0) == 0.0f, x == 0 && y == 0 && z == 0) << c.name;
                        }
                    }
        EXPECT_EQ(at(3, 3, 2, 1), 0.0f) << c.name;
        EXPECT_GT(at(0, 0, 0, 1), 0.0f) << c.name;
    }
}

// Each light shades a shape by the angle it meets its surface at: a grey
// sphere lit from one side is bright on that side and dark on the other,
// and moving the light moves the bright side; a light from the camera's
// side, an ambient light or two opposite lights light both sides alike.
// Pixels 11 and 20 of row 16 see the sphere at (8, 4, 8) of radius 3 at
// x = 5.75 and 10.25, where the normal's x is -0.75 and 0.75.
TEST_F(Shapes, EachLightShadesAShapeByItsAngleOfIncidence) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    smoke([](int, int, int) { return 0.0f; });
    const float pos[3] = {8, 4, 8}, grey[3] = {0.5f, 0.5f, 0.5f}, none[3] = {0, 0, 0};
    sim_test::sphere_collider(sim, pos, 3, grey, none, true);
    Light_Data ambient;
    ambient.tag = 3;
    ambient.ambient = Ambient_Light_Data{0.6f, {1, 1, 1}, 0, {1, 1, 1}, 0};
    Light_Data point;   // level with the sphere's centre, far off on the +x side
    point.tag = 1;
    point.point = Point_Light_Data{{15, 4, 8}, 4, 0, {1, 1, 1}};
    enum Expect { Right, Left, Even };
    struct Case {
        const char* name;
        std::vector<Light_Data> lights;
        Expect expect;
    };
    const Case cases[] = {
        {"from +x", {directional(90, 0, 1)}, Right},
        {"moved to -x", {directional(270, 0, 1)}, Left},
        {"from the camera's side", {directional(180, 0, 1)}, Even},
        {"ambient", {ambient}, Even},
        {"from +x and -x", {directional(90, 0, 1), directional(270, 0, 1)}, Even},
        {"point light on the +x side", {point}, Right},
        {"from +x over an ambient light", {ambient, directional(90, 0, 1)}, Right},
    };
    for (const Case& c : cases) {
        sh.lights_data = c.lights;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const std::vector<float> image = render_scene();
        const float left = pixel(image, 11, 16)[0], right = pixel(image, 20, 16)[0];
        switch (c.expect) {
        case Right:
            EXPECT_GT(right, 1.5f * left + 0.05f) << c.name;
            break;
        case Left:
            EXPECT_GT(left, 1.5f * right + 0.05f) << c.name;
            break;
        case Even:
            EXPECT_GT(left, 0.1f) << c.name;
            EXPECT_NEAR(left, right, 0.02f * std::max(left, right)) << c.name;
            break;
        }
    }
    // The amounts: albedo x colour x cos(incidence) on the lit side, nothing
    // on the far side, and an ambient light's colour added to both.
    sh.lights_data = {directional(90, 0, 1)};
    do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
    std::vector<float> image = render_scene();
    EXPECT_NEAR(pixel(image, 20, 16)[0], 0.5f * 0.75f, 0.03f);
    EXPECT_LT(pixel(image, 11, 16)[0], 0.01f);
    sh.lights_data = {ambient, directional(90, 0, 1)};
    do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
    image = render_scene();
    EXPECT_NEAR(pixel(image, 20, 16)[0], 0.5f * (0.6f + 0.75f), 0.04f);
    EXPECT_NEAR(pixel(image, 11, 16)[0], 0.5f * 0.6f, 0.02f);

    // Each light by the smoke on its own way: the +x side, lit from +x and
    // from straight above (at a grazing angle), loses the +x light to a
    // wall of smoke beyond x = 13 while the light from above still reaches
    // the space beside it. The control: no wall.
    sh.lights_data = {directional(90, 0, 1), directional(0, 90, 1)};
    do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
    const float clear = pixel(render_scene(), 20, 16)[0];
    EXPECT_NEAR(clear, 0.5f * (0.75f + 0.25f / 3), 0.03f);   // the normal there: (0.75, -0.66, 0.083)
    smoke([](int x, int, int) { return x >= 13 ? 1.0f : 0.0f; });
    do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
    EXPECT_LT(pixel(render_scene(), 20, 16)[0], 0.25f * clear) << "the +x light is behind the smoke";
}

// The lit shapes' two dispatches (the trace, then the shading of the work
// groups it listed) and their programs specialized for the scene's lights,
// over a light volume lit by the programs specialized for each light's
// kind, draw the general programs' image: a small sphere that only one of
// the image's work groups meets, under each kind of light at once (the
// first frame of the variants) and under none, whole and checkerboarded. A
// sphere moved into another group leaves nothing of the one listed before.
TEST_F(Shapes, ShadedFromTheListOfGroupsTheyMeetAsTheGeneralProgramDrawsThem) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    smoke([](int x, int, int z) { return x >= 9 && z < 6 ? 0.5f : 0.0f; });
    const Light_Data ambient =
        light_record(3, &Light_Data::ambient, Ambient_Light_Data{0.3f, {1, 1, 1}, 1, {0.2f, 0.2f, 0.2f}, 0});
    const Light_Data point = light_record(1, &Light_Data::point, Point_Light_Data{{12, 4, 3}, 4, 0, {1, 0.5f, 0.5f}});
    const Light_Data spot =
        light_record(4, &Light_Data::spot, Spot_Light_Data{{4, 4, 12}, 0, -90, 60, 1, 5, 1, 0, {0.5f, 1, 0.5f}});
    struct Case {
        const char* name;
        std::vector<Light_Data> lights;
        bool checkerboard;
        float sphere_x;
    };
    const Case cases[] = {
        {"every kind of light", {directional(90, 20, 1), ambient, point, spot}, false, 4},
        {"no light", {}, false, 4},
        {"every kind, checkerboarded", {directional(90, 20, 1), ambient, point, spot}, true, 4},
        {"moved into the next group", {directional(90, 20, 1), ambient}, false, 12},
    };
    const float grey_albedo[3] = {0.8f, 0.8f, 0.8f}, none[3] = {0, 0, 0};
    for (const Case& c : cases) {
        sh.lights_data = c.lights;
        const float pos[3] = {c.sphere_x, 4, 4};
        sim_test::sphere_collider(sim, pos, 2, grey_albedo, none, true);
        const std::vector<float> general = lit_shapes(false, c.checkerboard);
        const std::vector<float> listed = lit_shapes(true, c.checkerboard);
        EXPECT_LE(max_difference(listed, general), 1e-5) << c.name;
        // The sphere is drawn (its distance in the alpha), and the groups it
        // does not meet keep the background.
        const int x = int(c.sphere_x * 2), y = 8;
        const int px = c.checkerboard ? x + ((y + sim.uniforms_raymarch.frame_oddness) & 1) : x;
        EXPECT_GT(pixel(listed, px, y)[3], 1.0f) << c.name;
        EXPECT_EQ(pixel(listed, 28 - px, y)[3], 1.0f) << c.name;
        EXPECT_EQ(pixel(listed, px, 24)[0], 0.25f) << c.name;
    }
}

// An emitter's shape that casts shadows does so as a collider's does: in the
// light volume, and in the scattering mip that shadows the ground.
TEST_F(Shapes, EmittersThatCastShadowsShadeTheLightToo) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.has_shading = true;
    sh.shadowing_intensity = 100;
    sh.shapes_shadowing_intensity = 100;
    sh.lights_data = {directional(90, 0, 1)};   // from +x
    sim.capture_data.shapes_cast_shadows = true;
    smoke([](int, int, int) { return 0.0f; });
    sim.collision_uniforms = Uniforms_Colliders{};
    sim.uniforms_distance_ops = {sim_test::sphere_shape_op(11, 8, 8, 2)};
    Uniforms_Advect_Limited& limited = sim.advection_uniforms_limited;
    limited.emitterCount = 1;
    limited.emitter[0].start_shapes = 0;
    limited.emitter[0].num_shapes = 1;
    for (bool caster : {true, false}) {
        limited.emitter[0].flags = caster ? 1u << unsigned(Advect_Emitter_Flags::SHADOW_CASTER) : 0u;
        ctx_->light_groups.texture = 0;  // every group lit: no smoke reads the light behind the shape
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        std::vector<float> shadow = read_3d(TN::Shadow);
        const float behind = shadow[((size_t(8) * N + 8) * N + 5) * 4];
        if (caster) {
            EXPECT_LT(behind, 0.2f);
        } else {
            EXPECT_NEAR(behind, 1.0f, 1e-3);
        }
        // The scattering chain's first mip: block (5, 4, 4), centre (11, 9, 9),
        // lies 0.59 voxels inside the shape.
        do_mip0(*ctx_, false, false, false);
        do_mip_inject_colliders(*ctx_, false, false, &ctx_->gpu_particles_ctx);
        gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<float> mip = read_3d(TN::Mip0);
        const float occlusion = mip[((size_t(4) * (N / 2) + 4) * (N / 2) + 5) * 4 + 3];
        const float coverage = 0.5f - 0.5f * (std::sqrt(2.0f) - 2.0f);
        EXPECT_NEAR(occlusion, caster ? coverage : 0.0f, 2e-3) << caster;
    }
}

// A force whose node shows its mask has the mask drawn among the shapes, in
// the mask colour; a force that does not, or has no mask, draws nothing.
TEST_F(Shapes, ForceMasksAreDrawnWhenTheyAskToBe) {
    Simulation_Context& sim = ctx_->sim_ctx;
    smoke([](int, int, int) { return 0.0f; });
    sim.collision_uniforms = Uniforms_Colliders{};
    sim.uniforms_distance_ops = {sim_test::sphere_shape_op(8, 4, 8, 3)};
    struct Case {
        const char* name;
        uint32_t should_display;
        int32_t num_shapes;
        bool drawn;
    };
    for (const Case& c : {Case{"shown", 1, 1, true}, Case{"not shown", 0, 1, false}, Case{"no mask", 1, 0, false}}) {
        Force f{};
        set4(f.rot, 0, 0, 0, 1);
        f.type = 2;
        f.start_shapes = 0;
        f.num_shapes = c.num_shapes;
        f.should_display = c.should_display;
        // A second force before it that never shows: the mask is found by its own index.
        Force hidden{};
        sim.uniforms_forces = {hidden, f};
        const std::vector<float> unlit = render_scene(PT::Raytrace_Raymarch_SDF_L1_2);
        const float* centre = pixel(unlit, 16, 16);
        if (c.drawn) {
            EXPECT_NEAR(centre[0], 0.35f, 1e-3f) << c.name;
            EXPECT_NEAR(centre[1], 0.55f, 1e-3f) << c.name;
            EXPECT_NEAR(centre[2], 0.85f, 1e-3f) << c.name;
            EXPECT_NEAR(centre[3], 1.0f, 1e-3f) << c.name;
            EXPECT_LT(pixel(unlit, 2, 16)[3], 1e-3f) << c.name << ": beside the mask";
        } else {
            EXPECT_LT(centre[3], 1e-3f) << c.name;
        }
    }
}

// The shapes' programs, specialized for the shapes the scene shows, leave
// the hidden ones out and draw the general programs' image to the bit:
// three emitter slots, two collider slots and a force after a hidden one,
// each with a sphere of its own, shown in several patterns (a slot shown
// after hidden ones, none at all), lit; each sphere is drawn only where it
// is shown.
TEST_F(Shapes, ProgramsForTheShownShapesDrawTheGeneralProgramsImage) {
    Simulation_Context& sim = ctx_->sim_ctx;
    lit_through_a_corner_of_smoke();
    // Emitter k's sphere at (3 + 5k, 4, 4), the force's at (8, 4, 8) in the
    // emitters' list; collider k's at (4 + 8k, 4, 12).
    sim.uniforms_distance_ops = {sim_test::sphere_shape_op(3, 4, 4, 1.5f), sim_test::sphere_shape_op(8, 4, 4, 1.5f),
                                 sim_test::sphere_shape_op(13, 4, 4, 1.5f), sim_test::sphere_shape_op(8, 4, 8, 1.5f)};
    sim.uniforms_distance_ops_colliders = {sim_test::sphere_shape_op(4, 4, 12, 1.5f),
                                           sim_test::sphere_shape_op(12, 4, 12, 1.5f)};
    const float grey_albedo[3] = {0.8f, 0.8f, 0.8f};
    Uniforms_Advect_Limited& emitters = sim.advection_uniforms_limited;
    emitters = Uniforms_Advect_Limited{};
    emitters.emitterCount = 3;
    Uniforms_Colliders& colliders = sim.collision_uniforms;
    colliders = Uniforms_Colliders{};
    colliders.colliderCount = 2;
    for (int k = 0; k < 3; k++) {
        emitters.emitter[k].start_shapes = k;
        emitters.emitter[k].num_shapes = 1;
        set3(emitters.emitter[k].emitter_albedo, grey_albedo[0], grey_albedo[1], grey_albedo[2]);
    }
    for (int k = 0; k < 2; k++) {
        colliders.collider[k].start_shapes = k;
        colliders.collider[k].num_shapes = 1;
        colliders.collider[k].collider_active = 1;
        set3(colliders.collider[k].collider_albedo, grey_albedo[0], grey_albedo[1], grey_albedo[2]);
    }
    Force force{};
    set4(force.rot, 0, 0, 0, 1);
    force.type = 2;
    force.start_shapes = 3;
    force.num_shapes = 1;
    sim.uniforms_forces = {Force{}, force};
    struct Case {
        const char* name;
        uint32_t emitters_shown, colliders_shown;
        bool force_shown;
    };
    const Case cases[] = {
        {"nothing shown", 0, 0, false},
        {"the last emitter alone", 0b100, 0, false},
        {"the second collider alone", 0, 0b10, false},
        {"the force's mask alone", 0, 0, true},
        {"some of each", 0b101, 0b11, true},
    };
    const uint32_t show_emitter = 1u << unsigned(Advect_Emitter_Flags::SHOW_EMITTER);
    const uint32_t show_collider = 1u << unsigned(Advect_Collider_Flags::SHOW_COLLIDER);
    for (const Case& c : cases) {
        for (int k = 0; k < 3; k++) emitters.emitter[k].flags = (c.emitters_shown >> k) & 1u ? show_emitter : 0u;
        for (int k = 0; k < 2; k++) colliders.collider[k].flags = (c.colliders_shown >> k) & 1u ? show_collider : 0u;
        sim.uniforms_forces[1].should_display = c.force_shown;
        const std::vector<float> general = lit_shapes(false, false);
        const std::vector<float> specialized = lit_shapes(true, false);
        EXPECT_EQ(max_difference(specialized, general), 0.0) << c.name;
        // Each sphere's centre: its distance in the alpha where it is shown,
        // the background where it is not.
        auto drawn = [&](int x, int z) { return pixel(specialized, 2 * x, 2 * z)[3] > 1.0f; };
        for (int k = 0; k < 3; k++) EXPECT_EQ(drawn(3 + 5 * k, 4), ((c.emitters_shown >> k) & 1u) != 0) << c.name << k;
        for (int k = 0; k < 2; k++)
            EXPECT_EQ(drawn(4 + 8 * k, 12), ((c.colliders_shown >> k) & 1u) != 0) << c.name << k;
        EXPECT_EQ(drawn(8, 8), c.force_shown) << c.name;
        EXPECT_EQ(pixel(specialized, 31, 31)[0], 0.25f) << c.name;
    }
}

// The lit shapes' second phase loads the target it shades in the format of
// the texture bound: an export's RGBA16F target (its declaration follows the
// target), the same picture as into the render target, to half precision.
TEST_F(Shapes, TheSecondPhaseLoadsAHalfFloatTargetInItsOwnFormat) {
    lit_through_a_corner_of_smoke();
    sphere_collider(8, 8, 8, 4);
    ASSERT_TRUE(any_shape_shown(ctx_->sim_ctx));
    const Texture_Swap_Chain& render = chain(TN::Render);
    Texture_Swap_Chain half = make_texture_chain(TN::Render, Internal_Texture_Format::RGBA16F, render.w, render.h, 0,
                                                 false, Texture_Addressing_Mode::Clamp, false, 2);
    const float grey[4] = {0.25f, 0.25f, 0.25f, 1};
    auto shade = [&](const Texture_Swap_Chain& target) {
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        for (int64_t slot : {0, 1})
            gl::glClearTexImage(GLuint(get_texture_chain_handle(target, slot)), 0, GL_RGBA, GL_FLOAT, grey);
        do_preraymarch_sdf(*ctx_);
        gl_checks::Options options;
        options.barriers = false;
        gl_checks::Checks checks(options);
        EXPECT_TRUE(checks.install());
        do_raymarch_sdf(*ctx_, PT::Raytrace_Raymarch_SDF_L0_2, target, 0, 1, 1.0f, 1.0f, false, false, false);
        checks.uninstall();
        EXPECT_EQ(checks.report(), "");
        gl::glFinish();
        return sim_test::read_texture_floats(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(target, 1)), GL_RGBA,
                                             size_t(target.w) * target.h * 4);
    };
    const std::vector<float> full = shade(render), halves = shade(half);
    ASSERT_EQ(full.size(), halves.size());
    size_t shaded = 0;
    for (size_t i = 0; i < full.size(); i++) {
        EXPECT_NEAR(halves[i], full[i], 2e-3f * std::max(1.0f, std::abs(full[i]))) << i;
        shaded += full[i] != grey[i % 4];
    }
    EXPECT_GT(shaded, 0u) << "the shapes are drawn";
    delete_texture_chain(half);
}

// In a scene that shows no shape (its emitters' and colliders' shapes
// hidden, no force's mask shown) the shapes' specialized pass traces none and
// its pre-pass does not run: it keeps a background that differs from pixel to
// pixel and lays the meshes over it as the general program does, to the bit,
// whatever the pre-pass's texture held.
TEST_F(Shapes, NoShapeShownKeepsTheBackgroundAndTheMeshesAsTheGeneralProgram) {
    Simulation_Context& sim = ctx_->sim_ctx;
    lit_through_a_corner_of_smoke();
    sim.uniforms_distance_ops = {sim_test::sphere_shape_op(8, 4, 8, 3)};
    sim.advection_uniforms_limited = Uniforms_Advect_Limited{};
    sim.advection_uniforms_limited.emitterCount = 1;
    sim.advection_uniforms_limited.emitter[0].num_shapes = 1;  // shown flag off
    sim.collision_uniforms = Uniforms_Colliders{};
    sim.uniforms_forces = {};
    ASSERT_FALSE(any_shape_shown(sim));
    const Texture_Swap_Chain& render = chain(TN::Render);
    const Texture_Swap_Chain& opaque = chain(TN::Render_Opaque);
    std::vector<float> back(size_t(render.w) * render.h * 4), meshes(size_t(opaque.w) * opaque.h * 4, 0.0f);
    for (size_t i = 0; i < back.size(); i++) back[i] = 0.01f * float(i % 97);
    for (size_t i = 0; i < meshes.size() / 4; i += 3) {
        meshes[i * 4] = 0.7f, meshes[i * 4 + 1] = 0.2f, meshes[i * 4 + 2] = 0.1f;
        meshes[i * 4 + 3] = 1.0f + float(i % 11);  // a mesh's distance
    }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(opaque, 0)), 0, 0, 0, GLsizei(opaque.w), GLsizei(opaque.h),
                            GL_RGBA, GL_FLOAT, meshes.data());
    auto shapes = [&](bool specialized) {
        set_program_specialization(specialized);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const float stale[4] = {0, 1, 0, 0};  // a ray that starts at once, over a shape
        fill_image(TN::Render_Accelerator, 1, stale);
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(render, 0)), 0, 0, 0, GLsizei(render.w),
                                GLsizei(render.h), GL_RGBA, GL_FLOAT, back.data());
        do_preraymarch_sdf(*ctx_);
        do_raymarch_sdf(*ctx_, PT::Raytrace_Raymarch_SDF_L0_2, render, 0, 1, 1.0f, 1.0f, false, true, false);
        set_program_specialization(true);
        return read_2d(TN::Render, 1);
    };
    const std::vector<float> specialized = shapes(true), general = shapes(false);
    EXPECT_EQ(specialized, general);
    size_t kept = 0, laid = 0;
    for (size_t i = 0; i < specialized.size() / 4; i++) {
        const float* expected = meshes[i * 4 + 3] > 1.0f ? &meshes[i * 4] : &back[i * 4];
        (meshes[i * 4 + 3] > 1.0f ? laid : kept) += std::equal(expected, expected + 4, &specialized[i * 4]);
    }
    EXPECT_EQ(kept + laid, specialized.size() / 4);
    EXPECT_GT(laid, 0u);
}

// A scene whose programs hold no modifier and no blend draws each program's
// first shape as the stack evaluator does, to the bit: after a record of no
// kind, and with a second shape after it, which is not drawn. With a blend
// or a modifier in the scene, the evaluator draws the programs as before.
TEST_F(Shapes, ProgramsWithoutBlendsDrawTheirFirstShapeAsTheEvaluatorDoes) {
    Simulation_Context& sim = ctx_->sim_ctx;
    lit_through_a_corner_of_smoke();
    sim.collision_uniforms = Uniforms_Colliders{};
    sim.uniforms_distance_ops_colliders.clear();
    Uniforms_Advect_Limited& emitters = sim.advection_uniforms_limited;
    emitters = Uniforms_Advect_Limited{};
    emitters.emitterCount = 1;
    emitters.emitter[0].flags = 1u << unsigned(Advect_Emitter_Flags::SHOW_EMITTER);
    set3(emitters.emitter[0].emitter_albedo, 0.8f, 0.8f, 0.8f);
    const Distance_Op a = sim_test::sphere_shape_op(5, 4, 8, 2), b = sim_test::sphere_shape_op(11, 4, 8, 2);
    auto record = [](int32_t type, float param0) {
        Distance_Op op{};
        op.type = type;
        op.params[0] = param0;
        return op;
    };
    struct Case {
        const char* name;
        std::vector<Distance_Op> ops;
        bool a_drawn, b_drawn;
    };
    const Case cases[] = {
        {"one sphere", {a}, true, false},
        {"a record of no kind, then two spheres", {record(300, 0), a, b}, true, false},
        {"two spheres in a union", {a, b, record(200, 0)}, true, true},
        {"a rounded sphere", {a, record(100, 0.5f)}, true, false},
    };
    for (const Case& c : cases) {
        sim.uniforms_distance_ops = c.ops;
        emitters.emitter[0].num_shapes = int32_t(c.ops.size());
        const std::vector<float> general = lit_shapes(false, false);
        const std::vector<float> specialized = lit_shapes(true, false);
        EXPECT_EQ(max_difference(specialized, general), 0.0) << c.name;
        EXPECT_EQ(pixel(specialized, 10, 16)[3] > 1.0f, c.a_drawn) << c.name;
        EXPECT_EQ(pixel(specialized, 22, 16)[3] > 1.0f, c.b_drawn) << c.name;
    }
}

// One transformed triangle across the middle of the view, in the records the
// geometry pass reads.
void upload_triangle(Simulation_Context& sim) {
    const float vertices[3][16] = {
        {4, 4, 4, 1, 0, -1, 0, 0, 4, 4, 4, 1, 1, 0, 0, 0},
        {12, 4, 4, 1, 0, -1, 0, 0, 12, 4, 4, 1, 1, 0, 0, 0},
        {8, 4, 12, 1, 0, -1, 0, 0, 8, 4, 12, 1, 1, 0, 0, 0},
    };
    gl::glCreateBuffers(1, &sim.ssbo_transformed_vertices);
    gl::glNamedBufferData(sim.ssbo_transformed_vertices, sizeof vertices, vertices, GL_STATIC_DRAW);
}

// That triangle as the red mesh of model slot 0.
Model_Geometry& red_triangle_model(Context& ctx) {
    upload_triangle(ctx.sim_ctx);
    Model_Geometry& m = ctx.model_geometry[0];
    m.uploaded = true;
    m.meshes = {Mesh_Geometry{3, 0}};
    sim_test::set3(m.albedo, 1, 0, 0);
    return m;
}

// A mesh record built here: one triangle across the middle of the view. The
// geometry pass draws it into the opaque image with its distance; the
// shapes pass mixes it in and the volume behind it is hidden. A model with
// no rendered mask is not drawn.
TEST_F(Shapes, MeshIsDrawnAndHidesTheVolumeBehindIt) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Model_Geometry& m = red_triangle_model(*ctx_);
    struct Case {
        const char* name;
        bool default_mask;
        bool mask0;
        bool drawn;
    };
    const Case cases[] = {{"default mask", true, false, true}, {"mask 0, the vertices' mask", false, true, true},
                          {"no mask", false, false, false}};
    smoke([&](int, int y, int) { return y >= 10 && y < 14 ? 2.0f : 0.0f; });
    for (const Case& c : cases) {
        m.default_rendered_mask = c.default_mask;
        m.rendered_masks[0] = c.mask0;
        bool drawn = false;
        do_render_geometry(*ctx_, 0, &drawn);
        EXPECT_TRUE(drawn);
        const std::vector<float> opaque = read_2d(TN::Render_Opaque, 0);
        const float* centre = pixel(opaque, 16, 16);
        if (c.drawn) {
            EXPECT_NEAR(centre[0], 1.0f, 1e-5f) << c.name;
            EXPECT_NEAR(centre[3], 1.0f + 96.0f, 0.5f) << c.name << ": 1 + the distance from the camera";
        } else {
            EXPECT_EQ(centre[3], 0.0f) << c.name;
        }
        EXPECT_EQ(pixel(opaque, 1, 1)[3], 0.0f) << c.name;   // outside the triangle
        sim.uniforms_distance_ops_colliders.clear();
        sim.collision_uniforms = Uniforms_Colliders{};
        const std::vector<float> image = render_scene(PT::Raytrace_Raymarch_SDF_L0_2, true);
        EXPECT_NEAR(pixel(image, 16, 16)[0], c.drawn ? 1.0f : 0.0f, 1e-3f) << c.name;
        EXPECT_GT(pixel(image, 16, 16)[3], 0.99f) << c.name;
    }
    // One shared flag clears once: a second pass draws over the first.
    m.default_rendered_mask = true;
    bool drawn = false;
    do_render_geometry(*ctx_, 0x20, &drawn);   // white
    m.meshes.clear();
    do_render_geometry(*ctx_, 0, &drawn);
    EXPECT_NEAR(pixel(read_2d(TN::Render_Opaque, 0), 16, 16)[1], 1.0f, 1e-5f);
    drawn = false;
    do_render_geometry(*ctx_, 0, &drawn);      // a fresh flag clears again
    EXPECT_EQ(pixel(read_2d(TN::Render_Opaque, 0), 16, 16)[3], 0.0f);
}

// The camera's pvm takes world positions, and the transformed vertices are in
// grid voxels: a mesh is drawn where its world place is, whatever the voxel
// size and the grid's zero position. The fixture's grid-to-clip camera is
// given the world-to-grid matrix the camera set-up puts in front of it; the
// triangle then covers the middle of the view as with a voxel of 1 at 0.
// The camera's matrix of a simulation of the given voxel size and zero
// position whose grid the fixture's matrix takes to the screen: it takes the
// world, g = (w + zero) / voxel size, through that matrix (columns first).
void take_world_through_grid(Simulation_Context& sim, const float grid_to_clip[4][4], float voxel_size,
                             const float zero[3]) {
    sim.voxel_size = voxel_size;
    sim_test::set3(sim.zero_position_in_units, zero[0], zero[1], zero[2]);
    float world_to_grid[4][4] = {};
    for (int i = 0; i < 3; i++) {
        world_to_grid[i][i] = 1.0f / voxel_size;
        world_to_grid[3][i] = zero[i] / voxel_size;
    }
    world_to_grid[3][3] = 1;
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += grid_to_clip[k][row] * world_to_grid[col][k];
            sim.pvm_mat[col][row] = sum;
        }
}

struct Grid_Placement {
    float voxel_size;
    float zero[3];
};
const Grid_Placement grid_placements[] = {{1, {0, 0, 0}}, {0.5f, {0, 0, 0}}, {1, {3, 0, -2}}, {0.25f, {1, 2, 3}}};

TEST_F(Shapes, MeshIsDrawnAtItsWorldPlaceWhateverTheVoxelSizeAndZeroPosition) {
    Simulation_Context& sim = ctx_->sim_ctx;
    red_triangle_model(*ctx_).default_rendered_mask = true;
    float grid_to_clip[4][4];
    std::memcpy(grid_to_clip, sim.pvm_mat, sizeof grid_to_clip);
    for (const Grid_Placement& c : grid_placements) {
        SCOPED_TRACE(testing::Message() << c.voxel_size << " at " << c.zero[0] << ", " << c.zero[1] << ", "
                                        << c.zero[2]);
        take_world_through_grid(sim, grid_to_clip, c.voxel_size, c.zero);
        bool drawn = false;
        do_render_geometry(*ctx_, 0, &drawn);
        const std::vector<float> opaque = read_2d(TN::Render_Opaque, 0);
        EXPECT_NEAR(pixel(opaque, 16, 16)[0], 1.0f, 1e-5f);
        EXPECT_NEAR(pixel(opaque, 16, 16)[3], 1.0f + 96.0f, 0.5f);
        // The triangle's corners at grid x 4 and 12 fall on pixels 8 and 24.
        EXPECT_GT(pixel(opaque, 9, 9)[3], 1.0f);
        EXPECT_EQ(pixel(opaque, 7, 9)[3], 0.0f);
        EXPECT_GT(pixel(opaque, 22, 9)[3], 1.0f);
        EXPECT_EQ(pixel(opaque, 25, 9)[3], 0.0f);
        EXPECT_EQ(pixel(opaque, 1, 1)[3], 0.0f);
    }
}

// With no mesh to draw the geometry pass keeps an opaque image that still
// holds its clear, and clears it again after a mesh, a vorticle or new storage
// were put there (each marked below by values the clear would remove).
TEST_F(Shapes, AGeometryPassWithNoMeshKeepsAClearedImageUntilSomethingElseIsThere) {
    const auto mark = [&] {
        const float one[4] = {1, 1, 1, 1};
        gl::glClearTexImage(GLuint(ctx_->textures[size_t(TN::Render_Opaque)].current_handle), 0, GL_RGBA, GL_FLOAT,
                            one);
    };
    const auto cleared = [&] { return pixel(read_2d(TN::Render_Opaque, 0), 16, 16)[3] == 0.0f; };
    const auto pass = [&] {
        bool drawn = false;
        do_render_geometry(*ctx_, 0, &drawn);
        EXPECT_TRUE(drawn);
    };
    mark();
    pass();
    EXPECT_TRUE(cleared()) << "the first pass clears";
    mark();
    pass();
    EXPECT_FALSE(cleared()) << "the next one keeps what the first left";

    // A model to draw: cleared and drawn; with its masks off again the next
    // pass clears what it drew.
    Simulation_Context& sim = ctx_->sim_ctx;
    upload_triangle(sim);
    Model_Geometry& m = ctx_->model_geometry[0];
    m.uploaded = true;
    m.meshes = {Mesh_Geometry{3, 0}};
    m.default_rendered_mask = true;
    pass();
    EXPECT_GT(pixel(read_2d(TN::Render_Opaque, 0), 16, 16)[3], 1.0f) << "the mesh is drawn";
    m.default_rendered_mask = false;
    pass();
    EXPECT_TRUE(cleared()) << "after a mesh";

    // The vorticles drew there (none live: only their clear would be seen).
    bool drawn = true;
    do_render_vorticles(*ctx_, drawn);
    mark();
    pass();
    EXPECT_TRUE(cleared()) << "after the vorticles";

    // New storage holds no values.
    pass();
    resize(TN::Render_Opaque, 48, 32, 0);
    mark();
    pass();
    EXPECT_TRUE(cleared()) << "after a resize";
}

// The vorticle view draws each live vorticle as a disc at its place; a dead
// one (the control) draws nothing.
TEST_F(Shapes, VorticlesAreDrawnWhereTheyLive) {
    Simulation_Context& sim = ctx_->sim_ctx;
    float m[4][4] = {};
    for (int i = 0; i < 4; i++) m[i][i] = 1;
    std::memcpy(sim.model_mat, m, sizeof m);
    sim.vorticles_pool_size = 2;
    sim.vorticles_count = 2;
    const float records[2][12] = {
        {8, 4, 8, 2, 0, 1, 0, 1, 0, 1, 0, 1},    // at the centre, facing the camera, alive
        {3, 4, 3, 1, 0, 1, 0, 1, 0, 1, 0, 0},    // dead
    };
    gl::glCreateBuffers(1, &sim.ssbo_vorticles);
    gl::glNamedBufferData(sim.ssbo_vorticles, sizeof records, records, GL_STATIC_DRAW);
    bool drawn = false;
    do_render_vorticles(*ctx_, drawn);
    const std::vector<float> opaque = read_2d(TN::Render_Opaque, 0);
    EXPECT_GT(pixel(opaque, 16, 16)[3], 1.0f);
    EXPECT_GT(pixel(opaque, 16, 16)[1], 0.5f);   // the axis (0, 1, 0) tints it green
    EXPECT_EQ(pixel(opaque, 6, 26)[3], 0.0f);     // where the dead one would be
    // A count of none: the slots hold no vorticle to draw.
    sim.vorticles_count = 0;
    drawn = false;
    do_render_vorticles(*ctx_, drawn);
    EXPECT_EQ(pixel(read_2d(TN::Render_Opaque, 0), 16, 16)[3], 0.0f);
}

// A vorticle lives in the grid as the meshes' vertices do: its disc is drawn
// at its world place whatever the voxel size and the zero position.
TEST_F(Shapes, VorticlesAreDrawnAtTheirWorldPlaceWhateverTheVoxelSizeAndZeroPosition) {
    Simulation_Context& sim = ctx_->sim_ctx;
    float grid_to_clip[4][4];
    std::memcpy(grid_to_clip, sim.pvm_mat, sizeof grid_to_clip);
    sim.vorticles_pool_size = 1;
    sim.vorticles_count = 1;
    const float record[12] = {8, 4, 8, 2, 0, 1, 0, 1, 0, 1, 0, 1};  // at the centre, facing the camera
    gl::glCreateBuffers(1, &sim.ssbo_vorticles);
    gl::glNamedBufferData(sim.ssbo_vorticles, sizeof record, record, GL_STATIC_DRAW);
    for (const Grid_Placement& c : grid_placements) {
        SCOPED_TRACE(testing::Message() << c.voxel_size << " at " << c.zero[0] << ", " << c.zero[1] << ", "
                                        << c.zero[2]);
        take_world_through_grid(sim, grid_to_clip, c.voxel_size, c.zero);
        bool drawn = false;
        do_render_vorticles(*ctx_, drawn);
        const std::vector<float> opaque = read_2d(TN::Render_Opaque, 0);
        EXPECT_GT(pixel(opaque, 16, 16)[3], 1.0f);
        EXPECT_GT(pixel(opaque, 16, 16)[1], 0.5f);
        EXPECT_EQ(pixel(opaque, 1, 1)[3], 0.0f);
        EXPECT_EQ(pixel(opaque, 30, 30)[3], 0.0f);
    }
}

class Viewport : public Render {
protected:
    void SetUp() override {
        Render::SetUp();
        if (!ctx_) return;
        Simulation_Context& sim = ctx_->sim_ctx;
        Shading_Context& sh = ctx_->shading_ctx;
        sh.has_shading = true;
        sh.has_skybox = true;
        sh.skybox_data.background_style = Background_Style::Uniform_Color;
        set3(sh.skybox_data.background_color, 0.25f, 0.5f, 0.75f);
        sh.skybox_data.background_intensity = 100;
        sh.lights_data = {directional(0, 90, 1)};
        sim.raymarch_accelerator = true;
        sim.bloom_intensity = 1;
    }
};

TEST_F(Viewport, PassesRunInOrder) {
    ctx_->shading_ctx.has_ground = true;
    ctx_->shading_ctx.ground_data.ground_style = Ground_Style::Grid;
    Zone_Recorder rec;
    render_viewport(*ctx_);
    const std::vector<std::string> expected = {
        // The sky palette comes first: the lighting samples the sky of this frame.
        "Render: Viewport",
        "Render: Sky Palette",
        "Render: Lighting",
        "Particles: Inject values color",
        // The first mip marks the accelerator's cells: no pass of their own.
        "Render: Mip0",
        "Render: Mip1",
        "Render: Mip2",
        "Render: Mip3",
        "Render: Shadow Skip Map",
        "Render: Lighting",
        "Render: Shadow Density",
        "Render: Light 0",
        "Render: Scattering",
        "Render: Mip0 Scatter",
        "Render: Mip Inject Colliders",
        "Render: Mip1",
        "Render: Mip2",
        "Render: Mip3",
        "Render: Mip Bloom Blur",
        "Render: Mip Bloom Mixing",
        "Render: Viewport Pre Raymarch",
        "Render: Viewport Pre Raymarch SDF",
        "Render: Viewport Raymarch Skybox",
        "Render: Raymarch Ground Pass",
        "Render: Ground Shadow Maps",  // the light's transmittance over the ground's plane
        "Render: Raymarch Ground",     // the base and the light in one
        "Render: Geometry",
        // No shape shown and no mesh drawn: the background is the shapes'
        // pass's image.
        "Render: Raymarch Volume",
        "Render: Bloom",
        // With the secondary pass's steps: no anti-aliasing, no filter.
        "Render: Raymarch Postprocess",
    };
    EXPECT_EQ(rec.zones, expected);
    // With the anti-aliasing on, the secondary pass's steps run in it.
    ctx_->sim_ctx.viewport_SDF_aa = SDF_Aa_Mode::FXAA;
    rec.zones.clear();
    render_viewport(*ctx_);
    const auto post = std::find(rec.zones.begin(), rec.zones.end(), "Render: Raymarch Postprocess");
    EXPECT_EQ(std::vector<std::string>(post, rec.zones.end()),
              (std::vector<std::string>{"Render: Raymarch Postprocess", "Render: Raymarch SDF FXAA Postprocess"}));
}

// With no shape shown and no mesh drawn, the shapes' pass is left out and
// the background goes into the slot the volume's march reads: both slots of
// the render target and the finished image are the general programs' (which
// run the pass) to the bit, whatever the slots held before. A shown shape
// keeps the pass.
TEST_F(Viewport, NoShapeNorMeshShownLeavesOutTheShapesPassAndKeepsTheImage) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    smoke([](int x, int y, int z) {
        return (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8) < 20 ? 2.0f : 0.0f;
    });
    sh.ground_data.ground_style = Ground_Style::Grid;
    sim.uniforms_raymarch.show_shapes = true;
    sim.uniforms_distance_ops = {sim_test::sphere_shape_op(8, 4, 8, 3)};
    sim.advection_uniforms_limited = Uniforms_Advect_Limited{};
    sim.advection_uniforms_limited.emitterCount = 1;
    sim.advection_uniforms_limited.emitter[0].num_shapes = 1;
    sim.collision_uniforms = Uniforms_Colliders{};
    sim.uniforms_forces = {};
    struct Case {
        const char* name;
        bool ground, masking, shape_shown;
    };
    const Case cases[] = {
        {"the sky and the ground", true, false, false},
        {"the sky alone", false, false, false},
        {"masking: a cleared background", true, true, false},
        {"a shape shown", true, false, true},
    };
    const uint32_t show_emitter = 1u << unsigned(Advect_Emitter_Flags::SHOW_EMITTER);
    const float stale[4] = {7, -7, 7, 7};
    for (const Case& c : cases) {
        sh.has_ground = c.ground;
        sim.debug_data.show_masking = c.masking;
        sim.advection_uniforms_limited.emitter[0].flags = c.shape_shown ? show_emitter : 0u;
        auto viewport = [&](bool specialized, bool& shapes_pass) {
            set_program_specialization(specialized);
            for (int64_t slot : {0, 1}) fill_image(TN::Render, slot, stale);
            Zone_Recorder rec;
            render_viewport(*ctx_);
            set_program_specialization(true);
            shapes_pass = std::find(rec.zones.begin(), rec.zones.end(), "Render: Raymarch SDF") != rec.zones.end();
            return std::vector<std::vector<float>>{read_2d(TN::Render, 0), read_2d(TN::Render, 1),
                                                   read_2d(TN::Render_Final, 0)};
        };
        bool specialized_pass = false, general_pass = false;
        const std::vector<std::vector<float>> general = viewport(false, general_pass);
        const std::vector<std::vector<float>> specialized = viewport(true, specialized_pass);
        EXPECT_TRUE(general_pass) << c.name;
        EXPECT_EQ(specialized_pass, c.shape_shown) << c.name;
        for (size_t k = 0; k < general.size(); k++) EXPECT_EQ(specialized[k], general[k]) << c.name << ", image " << k;
        if (c.shape_shown) continue;
        size_t lit = 0;  // the smoke is in the picture
        for (size_t i = 0; i < general[2].size(); i += 4) lit += general[2][i] != general[2][4];
        EXPECT_GT(lit, 0u) << c.name;
    }
}

// A checkerboard frame draws every other pixel of each row, from the first or
// the second by the row and the frame, the last column of an odd width among
// them: two frames, one of each parity, leave the sky, the ground, a collider
// shown and the smoke as one whole frame draws them. At 33 and 65 pixels half the
// columns fill the sky's, the ground's and the shapes' work groups (16
// columns) and the march's (32) exactly.
TEST_F(Viewport, CheckerboardFramesOfAnOddWidthDrawTheLastColumnToo) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    smoke([](int x, int y, int z) {
        return (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8) < 20 ? 2.0f : 0.0f;
    });
    sh.has_ground = true;
    sh.ground_data.ground_style = Ground_Style::Grid;
    sim.bloom_intensity = 0;
    sim.uniforms_raymarch.show_shapes = true;
    const float centre[3] = {11, 4, 10}, albedo[3] = {0.8f, 0.3f, 0.2f}, emissive[3] = {0.5f, 0, 0};
    sim_test::sphere_collider(sim, centre, 1.5f, albedo, emissive, true);
    sim.uniforms_forces = {};
    const float marker[4] = {-1, -1, -1, -1};
    for (uint32_t w : {33u, 65u}) {
        set_render_size(w, H);
        gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx_->depthbuffer);
        gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, GLsizei(w), H);
        auto frames = [&](bool checkerboard) {
            sim.vp_checkerboard_rendering = checkerboard;
            for (int64_t slot : {0, 1}) fill_image(TN::Render, slot, marker);
            for (int oddness = 0; oddness < (checkerboard ? 2 : 1); oddness++) {
                sim.uniforms_raymarch.frame_oddness = oddness;
                render_viewport(*ctx_);
                EXPECT_EQ(sim.uniforms_raymarch.checkerboard_rendering, checkerboard);
            }
            return read_2d(TN::Render_Final, 0);
        };
        const std::vector<float> whole = frames(false);
        const std::vector<float> halves = frames(true);
        ASSERT_EQ(halves.size(), whole.size());
        size_t wrong = 0, wrong_last_column = 0, smoke_or_shape = 0;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < w; x++) {
                const size_t at = (size_t(y) * w + x) * 4;
                const bool same = std::equal(halves.begin() + at, halves.begin() + at + 4, whole.begin() + at);
                wrong += !same;
                wrong_last_column += !same && x == w - 1;
                smoke_or_shape += !std::equal(whole.begin() + at, whole.begin() + at + 4, whole.begin());
            }
        EXPECT_EQ(wrong, 0u) << w << " wide, " << wrong_last_column << " of them in the last column";
        EXPECT_GT(smoke_or_shape, 0u) << w;
    }
    sim.vp_checkerboard_rendering = false;
    set_render_size(W, H);
    gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx_->depthbuffer);
    gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, W, H);
}

TEST_F(Viewport, FinishedImageOfAnEmptyVolumeIsTheSky) {
    ctx_->sim_ctx.bloom_intensity = 0;
    const float marker[4] = {-1, -1, -1, -1};
    fill_image(TN::Render_Final, 0, marker);
    render_viewport(*ctx_);
    std::vector<float> out = read_2d(TN::Render_Final, 0);
    size_t wrong = 0;
    for (size_t i = 0; i < out.size(); i += 4)
        wrong += !(out[i] == 0.25f && out[i + 1] == 0.5f && out[i + 2] == 0.75f && out[i + 3] == 1.0f);
    EXPECT_EQ(wrong, 0u);
}

TEST_F(Viewport, ShapeStacksTooDeepLeaveTheImageUnfinished) {
    ctx_->sim_ctx.uniforms_distance_ops_colliders_max_depth = 22;
    Zone_Recorder rec;
    render_viewport(*ctx_);
    ASSERT_FALSE(rec.zones.empty());
    // The shapes pre-pass opens and closes its zone; the meshes are drawn; then the render stops.
    EXPECT_EQ(std::count(rec.zones.begin(), rec.zones.end(), "Render: Viewport Pre Raymarch SDF"), 1);
    EXPECT_EQ(rec.zones.back(), "Render: Geometry");
    // Mip 0 opens and closes its zone without a program for such a stack.
    EXPECT_EQ(std::count(rec.zones.begin(), rec.zones.end(), "Render: Mip0"), 1);
    EXPECT_EQ(std::count(rec.zones.begin(), rec.zones.end(), "Render: Raymarch Volume"), 0);
}

TEST(ViewportProgram, ByModeUnlitAndHybrid) {
    Simulation_Context sim;
    EXPECT_EQ(viewport_volume_program(sim, false), PT::Raytrace_Raymarch_LW_Combustion);
    EXPECT_EQ(viewport_volume_program(sim, true), PT::Raytrace_Raymarch_LW_Combustion_SOIT);
    sim.simulation_mode = Simulation_Mode::Colored_Smoke;
    EXPECT_EQ(viewport_volume_program(sim, true), PT::Raytrace_Raymarch_LW_Colored_Smoke_SOIT);
    sim.unlit_mode = true;   // unlit keeps the plain program even with hybrid particles
    EXPECT_EQ(viewport_volume_program(sim, true), PT::Raytrace_Raymarch_Unlit_LW_Colored_Smoke);
    sim.simulation_mode = Simulation_Mode::Combustion;
    EXPECT_EQ(viewport_volume_program(sim, false), PT::Raytrace_Raymarch_Unlit_LW_Combustion);
}

// Every pixel of the image is marched once: in one dispatch up to a full-HD
// frame, in tiles of at most RAYMARCH_TILE a side beyond it.
TEST(RaymarchTiles, EveryPixelOnceInOneDispatchUpToFullHd) {
    struct Case {
        uint32_t w, h;
        size_t tiles;
    };
    const Case cases[] = {
        {1, 1, 1},           {800, 393, 1},   {1920, 1080, 1},     {1080, 1920, 1},
        {1921, 1080, 2 * 2}, {1920, 1081, 4}, {4096, 2160, 4 * 3}, {3000, 1025, 3 * 2},
        {65536, 32, 64},     {0, 720, 0},     {1280, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::vector<Raymarch_Tile> tiles = raymarch_tiles(c.w, c.h);
        ASSERT_EQ(tiles.size(), c.tiles);
        std::vector<uint8_t> marched(size_t(c.w) * c.h, 0);
        for (const Raymarch_Tile& t : tiles) {
            ASSERT_GT(t.w, 0u);
            ASSERT_GT(t.h, 0u);
            ASSERT_LE(uint64_t(t.x) + t.w, c.w);
            ASSERT_LE(uint64_t(t.y) + t.h, c.h);
            if (tiles.size() > 1) {
                EXPECT_LE(t.w, RAYMARCH_TILE);
                EXPECT_LE(t.h, RAYMARCH_TILE);
            }
            for (uint32_t y = t.y; y < t.y + t.h; y++)
                for (uint32_t x = t.x; x < t.x + t.w; x++) marched[size_t(y) * c.w + x]++;
        }
        EXPECT_EQ(std::count(marched.begin(), marched.end(), uint8_t(1)), ptrdiff_t(marched.size()));
    }
}

// The volume pass's rows of groups take rows k * stride modulo the rows:
// every row once, and each run of a fifteenth of the rows or two (what the
// rasteriser hands one thread) spread over a third of the rows or more.
TEST(RaymarchGroupStride, EveryRowOnceAndEachRunSpreadOverTheImage) {
    for (uint32_t rows : {1u, 2u, 3u, 4u, 7u, 12u, 41u, 45u, 64u, 68u, 97u, 120u}) {
        SCOPED_TRACE(testing::Message() << rows << " rows");
        const uint32_t stride = raymarch_group_stride(rows);
        ASSERT_GE(stride, 1u);
        ASSERT_LT(stride, std::max(rows, 2u));
        std::vector<uint8_t> taken(rows, 0);
        for (uint32_t k = 0; k < rows; k++) taken[uint64_t(k) * stride % rows]++;
        EXPECT_EQ(std::count(taken.begin(), taken.end(), uint8_t(1)), ptrdiff_t(rows));
        if (rows < 7) continue;
        const uint32_t run = std::max(rows / 15, 2u);
        for (uint32_t first = 0; first + run <= rows; first++) {
            uint32_t lo = rows, hi = 0;
            for (uint32_t k = first; k < first + run; k++) {
                const uint32_t row = uint32_t(uint64_t(k) * stride % rows);
                lo = std::min(lo, row), hi = std::max(hi, row);
            }
            EXPECT_GE(hi - lo, rows / 3) << "run from " << first;
        }
    }
}

TEST(LightDirection, AzimuthAndElevation) {
    float d[3];
    light_direction(90, 0, d);
    EXPECT_NEAR(d[0], 1, 1e-6);
    EXPECT_NEAR(d[1], 0, 1e-6);
    EXPECT_NEAR(d[2], 0, 1e-6);
    light_direction(0, 90, d);
    EXPECT_NEAR(d[2], 1, 1e-6);
    light_direction(180, 30, d);
    EXPECT_NEAR(d[1], -std::cos(30 * 3.14159265358979 / 180), 1e-6);
}

// The shared records as a program receives them.
TEST(RenderUniformBlocks, UnlitModeIsNeverSentAndCollidersGoByCount) {
    REQUIRE_GL();
    sim_test::Source_Table t;
    t.add("shaders/Tests/cs_record.glsl",
          "#version 440 core\n"
          "layout(local_size_x = 1) in;\n"
          "layout(std430, binding = 0) buffer Out { int v[]; };\n"
          "struct C { uint flags; int start_shapes; };\n"
          "struct E { float emission_smoothness; };\n"
          "uniform bool unlit_mode;\n"
          "uniform int smoke_coloring_source;\n"
          "uniform int colliderCount;\n"
          "uniform C collider[8];\n"
          "uniform E emitter[8];\n"
          "void main() {\n"
          "    v[0] = unlit_mode ? 1 : 0; v[1] = smoke_coloring_source; v[2] = colliderCount;\n"
          "    v[3] = int(collider[0].flags); v[4] = int(collider[7].flags); v[5] = collider[7].start_shapes;\n"
          "    v[6] = int(emitter[3].emission_smoothness * 100.0);\n"
          "}\n")
        .install();
    auto ctx = sim_test::make_context();
    Program_Compute c;
    c.filename_compute = "shaders/Tests/cs_record.glsl";
    ctx->programs[size_t(PT::Noise_Viewer)] = c;
    init_programs(*ctx, false);
    uint32_t buffer = create_storage_buffer(64);
    auto run = [&] {
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
        dispatch_program(*ctx, PT::Noise_Viewer, 1, 1, 1);
        gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        std::vector<int32_t> v(7);
        gl::glGetNamedBufferSubData(buffer, 0, 28, v.data());
        return v;
    };
    Uniforms_Raymarch rm{};
    rm.unlit_mode = true;
    rm.smoke_coloring_source = 5;
    set_uniforms_raymarch(*ctx, PT::Noise_Viewer, rm);
    Uniforms_Colliders cl{};
    cl.colliderCount = 1;
    cl.collider[0].flags = 9;
    cl.collider[7].flags = 4;
    cl.collider[7].start_shapes = 6;
    set_uniforms_colliders(*ctx, PT::Noise_Viewer, cl);
    Uniforms_Advect_Emitter e{};
    e.emission_smoothness = 0.25f;
    set_uniforms_advect_emitter(*ctx, PT::Noise_Viewer, 3, e);
    EXPECT_EQ(run(), (std::vector<int32_t>{0, 5, 1, 9, 0, 0, 25}));

    cl.colliderCount = 8;
    set_uniforms_colliders(*ctx, PT::Noise_Viewer, cl);
    EXPECT_EQ(run()[4], 4);
    EXPECT_EQ(run()[5], 6);
    cl.colliderCount = -1;   // sent as stored, with no element
    cl.collider[0].flags = 1;
    set_uniforms_colliders(*ctx, PT::Noise_Viewer, cl);
    EXPECT_EQ(run()[2], -1);
    EXPECT_EQ(run()[3], 9);
    gl::glDeleteBuffers(1, &buffer);
    fini_programs(*ctx);
}


TEST_F(Render, AcceleratorKeepsTheImage) {
    smoke([](int x, int y, int z) { return std::hypot(x + 0.5f - 6, y + 0.5f - 9, z + 0.5f - 8) < 3 ? 0.7f : 0.0f; });
    do_mip0(*ctx_, true, false, false);
    do_mip_fill_accelerator(*ctx_);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    fill_image(TN::Render, 1, grey);
    march();
    std::vector<float> plain = read_2d(TN::Render, 0);
    ctx_->sim_ctx.uniforms_raymarch.raymarch_accelerator = true;
    do_preraymarch_volume(*ctx_);
    march();
    std::vector<float> accelerated = read_2d(TN::Render, 0);
    float worst = 0;
    for (size_t i = 0; i < plain.size(); i++) worst = std::max(worst, std::abs(plain[i] - accelerated[i]));
    EXPECT_LT(worst, 1e-4);
    EXPECT_LT(*std::min_element(plain.begin(), plain.end()), 0.45f);   // the ball is in the picture
}

// The accelerator's pre-pass writes only the cells the marches read, those
// of the pixels whose rays cross the volume's box (and, for the translucency
// records' eighth-size march, those it reads): over cells holding a span
// that would hide the smoke, the march's image is the one over the cells of
// the whole image to the bit, and so is every cell the eighth-size march
// reads, for cameras with the box in the middle, at the edge, orthographic,
// and image sizes of whole and part cells.
TEST_F(Render, AcceleratorOverTheBoxsCellsKeepsWhatTheMarchesRead) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    // A ball and smoke along the box's sides, seen at its silhouette.
    smoke([](int x, int y, int z) {
        const bool side = x == 0 || x == int(N) - 1 || z == 0 || z == int(N) - 1;
        return side || std::hypot(x + 0.5f - 6, y + 0.5f - 9, z + 0.5f - 8) < 4 ? 0.7f : 0.0f;
    });
    do_mip0(*ctx_, true, false, false);
    do_mip_fill_accelerator(*ctx_);
    rm.raymarch_accelerator = true;
    struct Case {
        const char* name;
        float pos[3], yaw, pitch;  // degrees; the camera looks along +y at yaw 0
        bool orthographic;
        bool cells_left;  // the cells read leave some out
    };
    const Case cases[] = {
        {"in the middle", {0, -40, 0}, 0, 0, false, true},
        {"at the edge", {0, -40, 0}, 25, 5, false, true},
        {"orthographic", {3, -40, 2}, -5, -2, true, false},
    };
    const float hiding[4] = {1000, 1001, 0, 0};
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const double e = double(N) / 2;
    for (const std::array<uint32_t, 2>& size : {std::array<uint32_t, 2>{96, 64}, std::array<uint32_t, 2>{203, 131}}) {
        set_render_size(size[0], size[1]);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << size[0] << " x " << size[1]);
            aim_camera(c.pos, c.yaw, c.pitch, 0);
            rm.use_orthographic = c.orthographic;
            rm.orthographic_width = 24;
            std::vector<float> images[2], cells[2];
            for (int whole = 0; whole < 2; whole++) {
                set_program_specialization(whole == 0);
                fill_image(TN::Render_Accelerator, 0, hiding);
                do_preraymarch_volume(*ctx_, true);
                set_program_specialization(true);
                cells[whole] = read_2d(TN::Render_Accelerator, 0);
                fill_image(TN::Render, 1, grey);
                march();
                images[whole] = read_2d(TN::Render, 0);
            }
            size_t smoky = 0;
            for (size_t i = 0; i < images[1].size(); i += 4) smoky += images[1][i] != grey[0];
            EXPECT_GT(smoky, 0u);
            EXPECT_TRUE(images[0] == images[1]);
            size_t left = 0;
            for (size_t i = 0; i < cells[0].size(); i += 4) left += cells[0][i] == hiding[0];
            if (c.cells_left) {
                EXPECT_GT(left, 0u) << "the pre-pass runs over the whole image";
            }
            // The eighth-size march's pixels whose rays cross the box read
            // the cell of their own place over four.
            const Texture_Swap_Chain& acc = chain(TN::Render_Accelerator);
            const uint32_t lw = size[0] / 8, lh = size[1] / 8;
            size_t read = 0, wrong = 0;
            for (uint32_t py = 0; py < lh; py++)
                for (uint32_t px = 0; px < lw; px++) {
                    const double nx = (px + 0.5) / (size[0] * 0.125) * 2 - 1;
                    const double ny = (py + 0.5) / (size[1] * 0.125) * 2 - 1;
                    double t0 = 0, t1 = 1e30;
                    for (int k = 0; k < 3; k++) {
                        const double side = rm.cam_r[k] * nx + rm.cam_u[k] * ny;
                        const double o = rm.cam_pos[k] + (c.orthographic ? side * rm.orthographic_width : 0.0);
                        const double d = rm.cam_f[k] + (c.orthographic ? 0.0 : side);
                        if (std::abs(d) < 1e-12) {
                            if (std::abs(o) > e) t1 = -1;
                            continue;
                        }
                        const double ta = (-e - o) / d, tb = (e - o) / d;
                        t0 = std::max(t0, std::min(ta, tb)), t1 = std::min(t1, std::max(ta, tb));
                    }
                    if (t1 <= t0) continue;
                    const size_t cell = size_t(std::min(py / 4, acc.h - 1)) * acc.w + std::min(px / 4, acc.w - 1);
                    read++;
                    wrong +=
                        cells[0][cell * 4] != cells[1][cell * 4] || cells[0][cell * 4 + 1] != cells[1][cell * 4 + 1];
                }
            EXPECT_GT(read, 0u);
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The march steps over the occupancy's empty stretches whole where the
// skip map shows them, and the image is the one marched step by step
// (a map of another size skips nothing): a ball and two puffs of smoke,
// seen along an axis and at a slant, with and without dithering.
TEST_F(Render, EmptyStretchesAreSteppedOverAndKeepTheImage) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    smoke([](int x, int y, int z) {
        const bool ball = std::hypot(x + 0.5f - 5, y + 0.5f - 10, z + 0.5f - 6) < 2.5f;
        const bool puff = (x == 13 && y == 3 && z == 12) || (x == 2 && y == 14 && z == 14);
        return ball || puff ? 0.8f : 0.0f;
    });
    sim.raymarch_accelerator_mip = rm.raymarch_accelerator_mip = true;
    struct Case {
        const char* name;
        float f[3], r[3], u[3];
        bool dithering;
    };
    const float k = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {"along y", {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, false},
        {"at a slant", {k * 0.8f, k, k * 0.6f}, {k, -k, 0}, {-0.5f, -0.5f, k}, false},
        {"at a slant, dithered", {k * 0.8f, k, k * 0.6f}, {k, -k, 0}, {-0.5f, -0.5f, k}, true},
    };
    const uint32_t B = (N + 3) / 4;
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    for (const Case& c : cases) {
        const float l = std::sqrt(c.f[0] * c.f[0] + c.f[1] * c.f[1] + c.f[2] * c.f[2]);
        set3(rm.cam_f, c.f[0] / l, c.f[1] / l, c.f[2] / l);
        std::memcpy(rm.cam_r, c.r, sizeof rm.cam_r);
        std::memcpy(rm.cam_u, c.u, sizeof rm.cam_u);
        set3(rm.cam_pos, -40 * rm.cam_f[0], -40 * rm.cam_f[1], -40 * rm.cam_f[2]);
        rm.orthographic_width = 24;
        rm.raymarch_dithering = c.dithering;
        rm.raymarch_dithering_intensity = 1;
        auto image = [&](uint32_t map) {
            resize(TN::Shadow_Skip, map, map, map);
            do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
            fill_image(TN::Render, 1, grey);
            march();
            return read_2d(TN::Render, 0);
        };
        const std::vector<float> skipped = image(B), stepped = image(1);
        int differing = 0;
        for (size_t i = 0; i < stepped.size(); i++) differing += skipped[i] != stepped[i];
        EXPECT_EQ(differing, 0) << c.name;
        EXPECT_LT(*std::min_element(stepped.begin(), stepped.end()), 0.45f)
            << c.name << ": the smoke is in the picture";
    }
}

// A grey ground (albedo 0.5) seen from straight above the box.
void look_down_on_a_grey_ground(Context& ctx) {
    Shading_Context& sh = ctx.shading_ctx;
    sh.has_ground = true;
    sh.ground_data.ground_style = Ground_Style::Uniform_Color;
    sim_test::set3(sh.ground_data.ground_primary, 0.5f, 0.5f, 0.5f);
    Uniforms_Raymarch& rm = ctx.sim_ctx.uniforms_raymarch;
    sim_test::set3(rm.cam_pos, 0, 0, 100);
    sim_test::set3(rm.cam_f, 0, 0, -1);
    sim_test::set3(rm.cam_r, 1, 0, 0);
    sim_test::set3(rm.cam_u, 0, 1, 0);
}

// The grey ground, shadowed in full by the smoke.
void look_down_on_a_shadowed_ground(Context& ctx) {
    look_down_on_a_grey_ground(ctx);
    ctx.shading_ctx.ground_data.ground_shadow = 100;
    ctx.shading_ctx.shadowing_intensity = 100;
}

// The grid style draws its lines over the fixed grid colour, not the
// primary colour. The last light pass fades the ground into the sky's
// horizon colour where the rays graze it: a camera tilted 3 degrees down
// sees some of the (blue) sky in the grey ground; the controls are the same
// view without a sky and a view straight down.
TEST_F(Render, GroundTakesTheGridColourAndFadesIntoTheHorizon) {
    Shading_Context& sh = ctx_->shading_ctx;
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    look_down_on_a_grey_ground(*ctx_);
    sh.lights_data = {directional(0, 90, 1)};   // straight down
    const float black[4] = {0, 0, 0, 1};
    auto ground = [&]() {
        do_mip0(*ctx_, true, false, false);
        do_mip1(*ctx_);
        fill_image(TN::Render, 0, black);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
        const std::vector<float> out = read_2d(TN::Render, 0);
        const float* p = &out[(size_t(16) * W + 16) * 4];
        return std::array<float, 3>{p[0], p[1], p[2]};
    };

    sh.ground_data.ground_style = Ground_Style::Grid;
    set3(sh.ground_data.ground_grid_color, 0.3f, 0.1f, 0.1f);
    set3(sh.ground_data.ground_primary, 0, 0, 0.9f);
    sh.ground_data.ground_axis_thickness = sh.ground_data.ground_major_thickness = 0;
    sh.ground_data.ground_minor_thickness = 0;
    std::array<float, 3> grid = ground();
    EXPECT_NEAR(grid[0], 0.3f, 1e-4);
    EXPECT_NEAR(grid[2], 0.1f, 1e-4);

    sh.ground_data.ground_style = Ground_Style::Uniform_Color;
    set3(sh.ground_data.ground_primary, 0.5f, 0.5f, 0.5f);
    uniform_sky(0, 0, 1);
    const std::array<float, 3> down = ground();
    EXPECT_NEAR(down[0], down[2], 1e-4) << "no fade looking straight down";
    const float tilt = float(std::tan(3.0 * M_PI / 180));
    set3(rm.cam_pos, 0, -100, 0);
    set3(rm.cam_f, 0, 1, -tilt);
    set3(rm.cam_u, 0, tilt, 1);
    const std::array<float, 3> grazing = ground();
    EXPECT_GT(grazing[2], grazing[0] + 0.1f) << "the sky's blue at the horizon";
    sh.has_skybox = false;
    sh.skybox_data.background_style = Background_Style::None;
    const std::array<float, 3> no_sky = ground();
    EXPECT_NEAR(no_sky[0], no_sky[2], 1e-4) << "no sky to fade into";
}

TEST_F(Render, GroundIsLitAndShadowedByTheSmoke) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    look_down_on_a_shadowed_ground(*ctx_);
    sh.lights_data = {directional(0, 90, 2)};   // straight down
    // Looking down on the ground from above, through a smoke slab that
    // covers the left half of the box.
    smoke([](int x, int, int z) { return x < 8 && z > 10 ? 1.0f : 0.0f; });
    do_mip0(*ctx_, true, false, false);
    do_mip1(*ctx_);
    const float sky[4] = {0, 0, 1, 1};
    fill_image(TN::Render, 0, sky);
    do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
    std::vector<float> out = read_2d(TN::Render, 0);
    auto red = [&](int x, int y) { return out[(size_t(y) * W + x) * 4]; };
    EXPECT_NEAR(red(28, 16), 0.5f * 2.0f, 1e-4);   // albedo x light, nothing in the way
    EXPECT_LT(red(4, 16), 0.1f);                   // under the slab
    EXPECT_EQ(out[(size_t(16) * W + 28) * 4 + 3], 1.0f);

    sim.unlit_mode = true;   // the ground's own colour, no shadow
    do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
    out = read_2d(TN::Render, 0);
    EXPECT_NEAR(red(4, 16), 0.5f, 1e-6);
}

// The ground's passes, run in one by its program specialized for the lights'
// kinds and the ground's style, draw the general program's image (a pass
// each): every style under every kind of light and under all four, shadowed
// by a slab of smoke, glowing with its scattered light, and unlit.
TEST_F(Render, SpecializedGroundPassesDrawTheGeneralProgramsImage) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    look_down_on_a_shadowed_ground(*ctx_);
    set3(sh.ground_data.ground_secondary, 0.1f, 0.3f, 0.2f);
    set3(sh.ground_data.ground_grid_color, 0.3f, 0.1f, 0.1f);
    sh.ground_data.ground_minor_thickness = 0.2f;
    sh.ground_data.ground_scale = 0.5f;
    sim.uniforms_raymarch.scattering_intensity_ground = 1;
    smoke([](int x, int, int z) { return x < 8 && z > 10 ? 1.0f : 0.0f; });
    const std::vector<Light_Data> lights = {
        directional(30, 60, 2),
        light_record(3, &Light_Data::ambient, Ambient_Light_Data{0.5f, {1, 1, 1}, 1, {0.1f, 0.1f, 0.1f}, 0}),
        light_record(1, &Light_Data::point, Point_Light_Data{{8, 8, 15}, 3, 0, {1, 1, 1}}),
        light_record(4, &Light_Data::spot, Spot_Light_Data{{8, 8, 15}, 0, -90, 40, 1, 10, 2, 0, {1, 1, 1}})};
    auto ground = [&](bool specialized) { return ground_over_blue(specialized); };
    for (Ground_Style style : {Ground_Style::None, Ground_Style::Grid, Ground_Style::Uniform_Color,
                               Ground_Style::Checkerboard, Ground_Style::Noise}) {
        sh.ground_data.ground_style = style;
        for (bool unlit : {false, true}) {
            sim.unlit_mode = unlit;
            // Each light alone, then all four in one pass.
            for (size_t i = 0; i <= lights.size(); i++) {
                sh.lights_data = i < lights.size() ? std::vector<Light_Data>{lights[i]} : lights;
                const std::vector<float> specialized = ground(true), general = ground(false);
                EXPECT_LE(max_difference(specialized, general), 1e-5)
                    << "style " << int(style) << ", light " << i << (unlit ? ", unlit" : "");
            }
        }
    }
    // Not an image of one colour: the slab's shadow shows.
    sim.unlit_mode = false;
    sh.ground_data.ground_style = Ground_Style::Uniform_Color;
    sh.lights_data = {directional(0, 90, 2)};  // straight down
    const std::vector<float> lit = ground(true);
    EXPECT_GT(lit[(size_t(16) * W + 28) * 4], 2 * lit[(size_t(16) * W + 4) * 4]);
}

// The lights' colours that are the same over the whole plane (the sun's as
// the sky tints it, the ambient light's open and occluded ones) come to the
// single pass from the passes of the lights' maps: the image equals the
// general program's, which works them out at each pixel, bit for bit, under
// a sky palette that differs from direction to direction, with two
// directional lights and an ambient one whose colours differ.
TEST_F(Render, GroundLightColoursFromTheMapsPassesEqualThoseWorkedOutAtEachPixel) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    look_down_on_a_shadowed_ground(*ctx_);
    sh.ground_data.ground_style = Ground_Style::Grid;
    set3(sh.ground_data.ground_grid_color, 0.3f, 0.1f, 0.1f);
    sh.ground_data.ground_minor_thickness = 0.2f;
    sh.ground_data.ground_scale = 0.5f;
    sim.uniforms_raymarch.scattering_intensity_ground = 1;
    smoke([](int x, int, int z) { return x < 8 && z > 10 ? 1.0f : 0.0f; });
    uniform_sky(0.2f, 0.3f, 0.9f);
    Light_Data sun = directional(30, 60, 2);
    sun.directional.inherit_sun = 0.5f;
    set3(sun.directional.color, 1.0f, 0.8f, 0.6f);
    sh.skybox_data.has_sun = true;
    sh.skybox_data.sun_light_data = sun.directional;
    Light_Data other = directional(200, 40, 1);
    set3(other.directional.color, 0.2f, 0.9f, 0.4f);
    sh.lights_data = {
        sun,
        light_record(3, &Light_Data::ambient, Ambient_Light_Data{0.5f, {1, 0.9f, 0.8f}, 0.5f, {0.1f, 0.2f, 0.3f}, 1}),
        other};
    // A palette of a colour a direction.
    const Texture_Swap_Chain& palette = chain(TN::Render_Sky_Palette);
    std::vector<float> colours(size_t(palette.w) * palette.h * 4);
    for (size_t i = 0; i < colours.size(); i += 4) {
        const size_t texel = i / 4;
        colours[i] = 0.2f + 0.05f * float(texel % palette.w), colours[i + 1] = 0.3f + 0.04f * float(texel / palette.w);
        colours[i + 2] = 0.9f - 0.01f * float(texel % 7), colours[i + 3] = 1;
    }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(palette, 0)), 0, 0, 0, GLsizei(palette.w),
                            GLsizei(palette.h), GL_RGBA, GL_FLOAT, colours.data());
    auto ground = [&](bool specialized) { return ground_over_blue(specialized); };
    const std::vector<float> single = ground(true), general = ground(false);
    EXPECT_EQ(single, general);
    // The palette tints the sun and the ambient light: without it the image differs.
    sh.skybox_data.has_sun = false;
    EXPECT_GT(max_difference(ground(true), single), 0.01f);
}

// The ground's passes run over the rows that can show the ground alone: for
// a table of cameras (the horizon across the image, tilted, rolled, none of
// the ground in view, all of it, orthographic, from below the plane) the
// image equals the one a pass over every row gives (a pass that reads one
// slot and writes another, which covers every pixel), the rows past the
// horizon keep the sky, and the ground shows where it should.
TEST_F(Render, GroundDrawnOverTheRowsThatShowItEqualsEveryRowDrawn) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    look_down_on_a_grey_ground(*ctx_);
    sim.unlit_mode = true;  // the ground's colour: the base pass alone
    sh.lights_data = {};
    sh.ground_data.ground_style = Ground_Style::Checkerboard;
    set3(sh.ground_data.ground_secondary, 0.1f, 0.3f, 0.2f);
    sh.ground_data.ground_scale = 0.5f;
    const uint32_t w = 64, h = 48;
    set_render_size(w, h);
    struct Case {
        const char* name;
        float pitch, roll, height;  // degrees (down below 0), voxels above the box's centre
        bool orthographic;
        bool ground_seen, sky_seen;
    };
    const Case cases[] = {
        {"horizon across the middle", -3, 0, 40, false, true, true},
        {"tilted further down", -20, 0, 40, false, true, true},
        {"rolled", -5, 30, 40, false, true, true},
        {"rolled on its side", 0, 90, 40, false, true, true},
        {"looking up", 40, 0, 40, false, false, true},
        {"looking down", -80, 0, 40, false, true, false},
        {"orthographic, tilted", -30, 10, 40, true, true, false},
        {"orthographic, looking up", 30, 0, 40, true, false, true},
        {"from below the plane, looking up", 10, 0, -300, false, true, true},
    };
    const float sky[4] = {0.2f, 0.3f, 0.9f, 1};
    GLuint sky_below = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &sky_below);
    gl::glTextureStorage2D(sky_below, 1, GL_RGBA32F, GLsizei(w), GLsizei(h));
    gl::glClearTexImage(sky_below, 0, GL_RGBA, GL_FLOAT, sky);
    for (const Case& c : cases) {
        const double p = c.pitch * 3.14159265358979 / 180, a = c.roll * 3.14159265358979 / 180;
        const double f[3] = {0, std::cos(p), std::sin(p)}, r0[3] = {1, 0, 0}, u0[3] = {0, -std::sin(p), std::cos(p)};
        for (int k = 0; k < 3; k++) {
            rm.cam_f[k] = float(f[k]);
            rm.cam_r[k] = float(0.5 * (std::cos(a) * r0[k] + std::sin(a) * u0[k]));
            rm.cam_u[k] = float(0.5 * (-std::sin(a) * r0[k] + std::cos(a) * u0[k]));
        }
        set3(rm.cam_pos, 0, 0, c.height);
        rm.use_orthographic = c.orthographic;
        rm.orthographic_width = 60;
        fill_image(TN::Render, 0, sky);
        fill_image(TN::Render, 1, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 1, 0, false, 0);
        const std::vector<float> every_row = read_2d(TN::Render, 0);
        fill_image(TN::Render, 0, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
        const std::vector<float> got = read_2d(TN::Render, 0);
        EXPECT_EQ(got, every_row) << c.name;
        // The sky read from a texture of its own, the target stale: the rows
        // that show the ground are the same, the others keep the target or
        // hold the same (the last work groups reach past the span).
        const Row_Span rows = ground_row_span(*ctx_);
        const float stale[4] = {7, 7, 7, 7};
        fill_image(TN::Render, 0, stale);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0, nullptr, sky_below);
        const std::vector<float> over_kept = read_2d(TN::Render, 0);
        for (uint32_t y = 0; y < h; y++) {
            const bool drawn = y >= rows.first && y < rows.last;
            const auto row = [y, w](const std::vector<float>& image) {
                return std::vector<float>(image.begin() + ptrdiff_t(y * w * 4),
                                          image.begin() + ptrdiff_t((y + 1) * w * 4));
            };
            if (drawn) {
                EXPECT_EQ(row(over_kept), row(every_row)) << c.name << ", row " << y;
            } else {
                EXPECT_TRUE(row(over_kept) == std::vector<float>(size_t(w) * 4, 7.0f) ||
                            row(over_kept) == row(every_row))
                    << c.name << ", row " << y;
            }
        }
        size_t sky_pixels = 0;
        for (size_t i = 0; i < got.size(); i += 4) sky_pixels += std::equal(sky, sky + 4, &got[i]);
        EXPECT_EQ(sky_pixels < got.size() / 4, c.ground_seen) << c.name;
        EXPECT_EQ(sky_pixels > 0, c.sky_seen) << c.name;
    }
    gl::glDeleteTextures(1, &sky_below);
    rm.use_orthographic = false;
}

// The ground's single pass laid under an image gives what the ground's pass
// and the particles' merge with the background give one after the other,
// under an image of every kind of alpha: none, some, all (where the ground
// is not shaded), the sign the merge keeps, and more than 1.
TEST_F(Render, GroundLaidUnderTheMergedImageEqualsTheGroundAndTheMerge) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    look_down_on_a_shadowed_ground(*ctx_);
    sim.uniforms_raymarch.scattering_intensity_ground = 1;
    smoke([](int x, int, int z) { return x < 8 && z > 10 ? 1.0f : 0.0f; });
    sh.lights_data = {
        directional(30, 60, 2),
        light_record(3, &Light_Data::ambient, Ambient_Light_Data{0.5f, {1, 1, 1}, 1, {0.1f, 0.1f, 0.1f}, 0})};
    uniform_sky(0.2f, 0.3f, 0.9f);
    set3(sh.ground_data.ground_grid_color, 0.3f, 0.1f, 0.1f);
    set3(sh.ground_data.ground_secondary, 0.1f, 0.3f, 0.2f);
    do_mip0(*ctx_, true, false, false);
    do_mip1(*ctx_);
    resize(TN::Render_Particles, W, H, 0);
    const float alphas[] = {0.0f, 0.5f, 1.0f, -1.0f, -0.25f, 0.999f, 1.5f};
    std::vector<float> over(size_t(W) * H * 4);
    for (size_t i = 0; i < size_t(W) * H; i++) {
        float* p = &over[i * 4];
        p[0] = 0.1f * float(i % 7), p[1] = 0.05f * float(i % 5), p[2] = 0.3f,
        p[3] = alphas[(i / 3) % std::size(alphas)];
    }
    const Texture_Swap_Chain& particles = chain(TN::Render_Particles);
    const float sky[4] = {0.2f, 0.3f, 0.9f, 1};
    auto prepare = [&] {
        fill_image(TN::Render_Particles, 0, sky);
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(particles, 1)), 0, 0, 0, W, H, GL_RGBA, GL_FLOAT,
                                over.data());
    };
    for (Ground_Style style : {Ground_Style::None, Ground_Style::Grid, Ground_Style::Checkerboard}) {
        sh.ground_data.ground_style = style;
        prepare();
        EXPECT_FALSE(do_raymarch_ground(*ctx_, particles, 0, 0, false, 0));
        do_GPU_particles_merge(*ctx_, false, particles, particles, 1, 1);
        const std::vector<float> expected = read_2d(TN::Render_Particles, 1);
        prepare();
        const Ground_Under under{&particles, 1};
        EXPECT_TRUE(do_raymarch_ground(*ctx_, particles, 0, 0, false, 0, &under));
        const std::vector<float> got = read_2d(TN::Render_Particles, 1);
        EXPECT_LE(max_difference(got, expected), 1e-6) << "style " << int(style);
        // The ground shows through where the image lets it, and the image is
        // kept where it covers the ground.
        size_t seen = 0, covered = 0, kept = 0;
        for (size_t i = 0; i < size_t(W) * H; i++) {
            const float a = over[i * 4 + 3];
            if (a == 0.0f) seen += !std::equal(&got[i * 4], &got[i * 4 + 3], &over[i * 4]);
            if (std::abs(a) != 1.0f) continue;
            covered++;
            kept += std::equal(&got[i * 4], &got[i * 4 + 4], &over[i * 4]);
        }
        if (style != Ground_Style::None) {
            EXPECT_GT(seen, 0u) << "style " << int(style);
        }
        EXPECT_GT(covered, 0u);
        EXPECT_EQ(kept, covered) << "style " << int(style);
    }
    // A ground drawn a pass a light (every program general) is merged by the caller.
    set_program_specialization(false);
    prepare();
    const Ground_Under under{&particles, 1};
    EXPECT_FALSE(do_raymarch_ground(*ctx_, particles, 0, 0, false, 0, &under));
    set_program_specialization(true);
}

// The particles' image merged with the volume's and laid over the
// background in one pass gives what the two merges give one after the other,
// for the render layers that merge differently (the combined image, the
// depth's maximum, the six-point layer's white background), under volume
// pixels of every kind of alpha: none, some, all, a kept sign, more than 1.
TEST_F(Render, ParticlesMergedOverTheBackgroundInOnePassEqualTheTwoMerges) {
    Simulation_Context& sim = ctx_->sim_ctx;
    resize(TN::Render_Particles, W, H, 0);
    const size_t n = size_t(W) * H;
    const float alphas[] = {0.0f, 0.5f, 1.0f, -1.0f, -0.25f, 0.999f, 1.5f, -0.0f};
    std::vector<float> volume(n * 4), drawn(n * 4), background(n * 4);
    for (size_t i = 0; i < n; i++) {
        float *v = &volume[i * 4], *d = &drawn[i * 4], *b = &background[i * 4];
        v[0] = 0.1f * float(i % 7), v[1] = 0.05f * float(i % 5), v[2] = 0.3f,
        v[3] = alphas[(i / 3) % std::size(alphas)];
        d[0] = 0.2f * float(i % 3), d[1] = 0.4f, d[2] = 0.03f * float(i % 11), d[3] = 0.25f * float((i / 5) % 5);
        b[0] = 0.2f, b[1] = 0.3f + 0.01f * float(i % 13), b[2] = 0.9f, b[3] = 1.0f;
    }
    auto upload = [&](TN t, int64_t slot, const std::vector<float>& image) {
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(t), slot)), 0, 0, 0, W, H, GL_RGBA, GL_FLOAT,
                                image.data());
    };
    const Texture_Swap_Chain &render = chain(TN::Render), &particles = chain(TN::Render_Particles);
    // The two merges one after the other, the background in the particles' first slot.
    auto two_merges = [&] {
        upload(TN::Render, 0, volume);
        upload(TN::Render_Particles, 0, drawn);
        do_GPU_particles_merge(*ctx_, true, render, particles, 0, 1);
        upload(TN::Render_Particles, 0, background);
        do_GPU_particles_merge(*ctx_, false, particles, particles, 1, 1);
        return read_2d(TN::Render_Particles, 1);
    };
    const std::pair<Render_Layer, bool> layers[] = {{Render_Layer::Render_Combined, false},
                                                    {Render_Layer::Depth, false},
                                                    {Render_Layer::SixPoints1, false},
                                                    {Render_Layer::SixPoints1, true}};
    for (const auto& [layer, black_background] : layers) {
        sim.uniforms_raymarch.render_layer = layer;
        sim.capture_data.six_points_black_background = black_background;
        const std::vector<float> expected = two_merges();
        upload(TN::Render_Particles, 0, drawn);
        upload(TN::Render_Particles, 1, background);
        ASSERT_TRUE(do_GPU_particles_merge_over_background(*ctx_, render, 0, particles, 1));
        const std::vector<float> got = read_2d(TN::Render_Particles, 1);
        EXPECT_LE(max_difference(got, expected), 1e-6) << "layer " << int(layer) << ", black " << black_background;
        // The sign of the volume's alpha survives the merge.
        size_t signed_kept = 0, negative = 0;
        for (size_t i = 0; i < n; i++) {
            if (!std::signbit(volume[i * 4 + 3])) continue;
            negative++;
            signed_kept += std::signbit(got[i * 4 + 3]);
        }
        EXPECT_EQ(signed_kept, negative) << "layer " << int(layer);
        // The background shows through where nothing covers it.
        EXPECT_NE(got, std::vector<float>(n * 4, 0.0f));
    }
    sim.uniforms_raymarch.render_layer = Render_Layer::Render_Combined;
    sim.capture_data.six_points_black_background = false;
    // The background of the rows outside a span from a texture of its own
    // (the kept sky), the slot's rows there stale: the same image, for spans
    // of every row, none, the ground's usual (to the bottom) and one inside
    // the image, one row.
    const std::vector<float> expected = two_merges();
    GLuint sky = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &sky);
    gl::glTextureStorage2D(sky, 1, GL_RGBA32F, W, H);
    gl::glTextureSubImage2D(sky, 0, 0, 0, W, H, GL_RGBA, GL_FLOAT, background.data());
    const std::vector<float> stale(n * 4, 7.0f);
    const uint32_t spans[][2] = {{0, uint32_t(H)}, {0, 0}, {5, uint32_t(H)}, {3, uint32_t(H) - 4}, {1, 2}};
    for (const auto& span : spans) {
        std::vector<float> held = stale;  // the background in the span's rows alone
        std::copy(background.begin() + ptrdiff_t(span[0]) * W * 4, background.begin() + ptrdiff_t(span[1]) * W * 4,
                  held.begin() + ptrdiff_t(span[0]) * W * 4);
        upload(TN::Render_Particles, 0, drawn);
        upload(TN::Render_Particles, 1, held);
        ASSERT_TRUE(do_GPU_particles_merge_over_background(*ctx_, render, 0, particles, 1, sky, span[0], span[1]));
        EXPECT_LE(max_difference(read_2d(TN::Render_Particles, 1), expected), 1e-6)
            << "rows " << span[0] << " to " << span[1];
    }
    // A span a row longer than the rows the slot holds reads a stale row.
    std::vector<float> held = stale;
    std::copy(background.begin() + 5 * W * 4, background.end(), held.begin() + 5 * W * 4);
    upload(TN::Render_Particles, 0, drawn);
    upload(TN::Render_Particles, 1, held);
    ASSERT_TRUE(do_GPU_particles_merge_over_background(*ctx_, render, 0, particles, 1, sky, 4, uint32_t(H)));
    EXPECT_GT(max_difference(read_2d(TN::Render_Particles, 1), expected), 1.0);
    gl::glDeleteTextures(1, &sky);
    // Every program general, the caller merges twice: nothing is written.
    set_program_specialization(false);
    upload(TN::Render_Particles, 1, background);
    EXPECT_FALSE(do_GPU_particles_merge_over_background(*ctx_, render, 0, particles, 1));
    EXPECT_EQ(read_2d(TN::Render_Particles, 1), background);
    set_program_specialization(true);
}

namespace {

// A level of the render mips read back (RGBA per texel) and sampled as the
// programs' linear filter does, black beyond the border.
struct Host_Level {
    std::vector<float> texels;
    int n[3];
    float at(int x, int y, int z, int channel) const {
        if (x < 0 || y < 0 || z < 0 || x >= n[0] || y >= n[1] || z >= n[2]) return 0.0f;
        return texels[((size_t(z) * n[1] + y) * n[0] + x) * 4 + channel];
    }
    float sample(const float uvw[3], int channel) const {
        float f[3];
        int i[3];
        for (int k = 0; k < 3; k++) {
            const float x = uvw[k] * float(n[k]) - 0.5f;
            i[k] = int(std::floor(x));
            f[k] = x - float(i[k]);
        }
        float sum = 0;
        for (int c = 0; c < 8; c++) {
            const int dx = c & 1, dy = (c >> 1) & 1, dz = c >> 2;
            const float w = (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]);
            sum += w * at(i[0] + dx, i[1] + dy, i[2] + dz, channel);
        }
        return sum;
    }
};

// The ground's transmittance from p (box coordinates) towards l over at
// most `distance` voxels, marched on the host as the ground's pass marches
// it from a pixel: a sample every 2 voxels inside the box, the smoke from
// the second mip, the shapes from the first above its density.
float host_ground_transmittance(const Host_Level& mip0, const Host_Level& mip0_ext, const Host_Level& mip1,
                                const float p[3], const float l[3], float distance, float extent) {
    float entry = -1e30f, exit = 1e30f;
    for (int k = 0; k < 3; k++) {
        if (std::abs(l[k]) < 1e-12f) {
            if (p[k] < 0 || p[k] > extent) return 1.0f;
            continue;
        }
        const float a = (0 - p[k]) / l[k], b = (extent - p[k]) / l[k];
        entry = std::max(entry, std::min(a, b));
        exit = std::min(exit, std::max(a, b));
    }
    float od = 0, shapes = 0;
    for (float t = std::max(entry, 0.0f) + 1.0f; t < std::min(exit, distance); t += 2.0f) {
        const float uvw[3] = {(p[0] + t * l[0]) / extent, (p[1] + t * l[1]) / extent, (p[2] + t * l[2]) / extent};
        od += std::max(mip1.sample(uvw, 3), 0.0f) * 2;
        shapes += std::max(mip0.sample(uvw, 3) - mip0_ext.sample(uvw, 0), 0.0f) * 2;
    }
    return std::exp(-od) * std::exp(-shapes);
}

}  // namespace

// The ground's shadow of each light whose rays through the volume meet the
// ground in a bounded area (a slanted sun, the ambient light straight up, a
// point and a spot light above the box) comes from a map of the plane: at
// every ground pixel the shadowed image over the unshadowed one is the
// transmittance marched on the host from that pixel's point of the ground,
// within what the map's interpolation moves it. A blob of uneven smoke casts
// a shadow of every depth; a map over the wrong area, or read at the wrong
// place, puts the shadow elsewhere.
TEST_F(Render, GroundShadowsFromTheMapsEqualTheTransmittanceMarchedFromEachPixel) {
    Shading_Context& sh = ctx_->shading_ctx;
    look_down_on_a_shadowed_ground(*ctx_);
    sh.ground_data.ground_distance = 3;
    const float ground_z = -3;  // the plane in box coordinates
    auto blob = [](int x, int y, int z) {
        const float d = std::sqrt(float((x - 7) * (x - 7) + (y - 9) * (y - 9) + (z - 10) * (z - 10)));
        return std::max(0.0f, 1.5f - 0.3f * d);
    };
    struct Case {
        const char* name;
        Light_Data light;
        float position[3];  // of a point or spot light, box coordinates
    };
    const Case cases[] = {
        {"ambient", light_record(3, &Light_Data::ambient, Ambient_Light_Data{1, {1, 1, 1}, 1, {0, 0, 0}, 0}), {}},
        {"slanted sun", directional(90, 50, 1), {}},
        {"sun from the side and behind", directional(210, 65, 1), {}},
        {"point above",
         light_record(1, &Light_Data::point, Point_Light_Data{{10, 5, 30}, 1, 0, {1, 1, 1}}),
         {10, 5, 30}},
        {"spot above",
         light_record(4, &Light_Data::spot, Spot_Light_Data{{6, 8, 24}, 0, -90, 150, 1, 10, 1, 0, {1, 1, 1}}),
         {6, 8, 24}},
    };
    auto ground = [&]() {
        do_mip0(*ctx_, true, false, false);
        do_mip1(*ctx_);
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
        return read_2d(TN::Render, 0);
    };
    for (const Case& c : cases) {
        sh.lights_data = {c.light};
        clear_volume();
        const std::vector<float> open = ground();
        smoke(blob);
        const std::vector<float> shadowed = ground();
        auto level = [&](TN t) {
            const Texture_Swap_Chain& ch = chain(t);
            return Host_Level{read_3d(t), {int(ch.w), int(ch.h), int(ch.d)}};
        };
        const Host_Level mip0 = level(TN::Mip0), mip0_ext = level(TN::Mip0_Ext), mip1 = level(TN::Mip1);
        float worst = 0, darkest = 1, total = 0;
        int compared = 0;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W; x++) {
                const float lit = open[(size_t(y) * W + x) * 4];
                if (lit < 1e-3f) continue;  // outside a cone, or the light below the horizon
                // The orthographic camera straight down covers the box's 16 voxels over the 32 pixels.
                const float p[3] = {(float(x) + 0.5f) / float(W) * float(N), (float(y) + 0.5f) / float(H) * float(N),
                                    ground_z};
                float l[3] = {0, 0, 1}, distance = 1e30f;
                if (c.light.tag == 2) {
                    light_direction(c.light.directional.azimuth, c.light.directional.elevation, l);
                } else if (c.light.tag != 3) {
                    float d2 = 0;
                    for (int k = 0; k < 3; k++) l[k] = c.position[k] - p[k], d2 += l[k] * l[k];
                    distance = std::sqrt(d2);
                    for (float& v : l) v /= distance;
                }
                const float expected = host_ground_transmittance(mip0, mip0_ext, mip1, p, l, distance, float(N));
                const float got = shadowed[(size_t(y) * W + x) * 4] / lit;
                worst = std::max(worst, std::abs(got - expected));
                total += std::abs(got - expected);
                darkest = std::min(darkest, expected);
                compared++;
            }
        EXPECT_GT(compared, int(W * H / 4)) << c.name;
        EXPECT_LT(darkest, 0.5f) << c.name << ": the blob casts a shadow on the ground";
        // The march's samples come and go where a ray's ends cross them:
        // the map's texels smooth those steps by up to a few hundredths.
        EXPECT_LE(worst, 0.05f) << c.name;
        EXPECT_LE(total / float(std::max(compared, 1)), 0.005f) << c.name;
    }
}

// The maps' marches step over the stretches that the skip map shows too far
// from any smoke for their samples to reach, and keep the shadow: on a grid
// of 48 voxels (12 blocks a side, so that blocks lie far enough from the
// smoke to be stepped over) a hard-edged ball high in a corner shadows the
// ground under a slanted sun, the ambient light and a point light above the
// box the same with the skip map made for the volume as without one. A jump
// that reaches the filters of the ball's first samples leaves their depth out.
TEST_F(Render, GroundShadowMapsSteppingOverEmptySpaceKeepTheShadow) {
    constexpr uint32_t M = 48;
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sim.num_voxels[0] = sim.num_voxels[1] = sim.num_voxels[2] = M;
    for (TN t : {TN::Advection, TN::Velocity, TN::Shadow}) resize(t, M, M, M);
    for (TN t : {TN::Mip0, TN::Mip0_Adv, TN::Mip0_Ext}) resize(t, M / 2, M / 2, M / 2);
    resize(TN::Mip1, M / 4, M / 4, M / 4);
    resize(TN::Mip2, M / 8, M / 8, M / 8);
    resize(TN::Mip3, M / 16, M / 16, M / 16);
    resize(TN::Shadow_Skip, M / 4, M / 4, M / 4);
    look_down_on_a_shadowed_ground(*ctx_);
    sim.uniforms_raymarch.orthographic_width = float(M) / 2;
    sh.ground_data.ground_distance = 3;
    std::vector<float> volume(size_t(M) * M * M * 4, 0.0f);
    for (uint32_t z = 0; z < M; z++)
        for (uint32_t y = 0; y < M; y++)
            for (uint32_t x = 0; x < M; x++) {
                const int dx = int(x) - 34, dy = int(y) - 30, dz = int(z) - 34;
                const float d2 = float(dx * dx + dy * dy + dz * dz);
                volume[((size_t(z) * M + y) * M + x) * 4] = d2 <= 25.0f ? 0.6f : 0.0f;
            }
    Handle h = get_texture_chain_handle(chain(TN::Advection), 1);
    gl::glBindTexture(GL_TEXTURE_3D, GLuint(h));
    gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, M, M, M, GL_RGBA, GL_FLOAT, volume.data());
    gl::glBindTexture(GL_TEXTURE_3D, 0);
    do_mip0(*ctx_, true, false, false);
    do_mip_fill_accelerator(*ctx_);
    do_mip1(*ctx_);
    const struct {
        const char* name;
        Light_Data light;
    } cases[] = {
        {"ambient", light_record(3, &Light_Data::ambient, Ambient_Light_Data{1, {1, 1, 1}, 1, {0, 0, 0}, 0})},
        {"slanted sun", directional(90, 60, 1)},
        {"point above", light_record(1, &Light_Data::point, Point_Light_Data{{20, 24, 80}, 1, 0, {1, 1, 1}})},
    };
    auto ground = [&](bool skip_map) {
        if (skip_map)
            do_shadow_skip(*ctx_);
        else
            ctx_->skip_map_generation = ~uint64_t(0);
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, 0);
        return read_2d(TN::Render, 0);
    };
    for (const auto& c : cases) {
        sh.lights_data = {c.light};
        const std::vector<float> marched = ground(false), skipped = ground(true);
        float worst = 0, darkest = 1e30f, brightest = 0;
        for (size_t i = 0; i < marched.size(); i += 4) {
            worst = std::max(worst, std::abs(skipped[i] - marched[i]));
            darkest = std::min(darkest, marched[i]);
            brightest = std::max(brightest, marched[i]);
        }
        EXPECT_LT(darkest, 0.7f * brightest) << c.name << ": the ball casts a shadow on the ground";
        EXPECT_LE(worst, 1e-4f * brightest) << c.name;
    }
}

// The light the volume scatters (the scattering mip) glows on the ground
// below it, scaled by the ground's scattering intensity; the shapes' shadow
// image (shadow pass 2) and an intensity of 0 show none (the controls).
TEST_F(Render, GroundReceivesTheVolumesScatteredLight) {
    look_down_on_a_grey_ground(*ctx_);
    ctx_->shading_ctx.lights_data.clear();
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    const float glow[4] = {0.4f, 0.2f, 0, 0};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Mip0), 0)), 0, GL_RGBA, GL_FLOAT, glow);
    struct Case {
        float intensity;
        int32_t shadow_pass;
        float red;
    };
    for (const Case& c : {Case{2, 0, 0.4f}, Case{2, 1, 0.4f}, Case{0, 0, 0}, Case{2, 2, 0}}) {
        rm.scattering_intensity_ground = c.intensity;
        const float sky[4] = {0, 0, 1, 1};
        fill_image(TN::Render, 0, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 0, false, c.shadow_pass);
        std::vector<float> out = read_2d(TN::Render, 0);
        const float* p = &out[(size_t(16) * W + 16) * 4];
        EXPECT_NEAR(p[0], c.red, 1e-3) << c.intensity << " " << c.shadow_pass;   // albedo x glow x intensity
        EXPECT_NEAR(p[1], c.red / 2, 1e-3) << c.intensity << " " << c.shadow_pass;
    }
}

TEST_F(Render, PointLightsFallOffAndSpotLightsKeepToTheirCone) {
    Shading_Context& sh = ctx_->shading_ctx;
    Light_Data point;
    point.tag = 1;
    point.point = Point_Light_Data{{8, 8, 15}, 1, 0, {1, 1, 1}};
    Light_Data spot;
    spot.tag = 4;
    spot.spot = Spot_Light_Data{{8, 8, 15}, 0, -90, 30, 1, 10, 1, 0, {1, 1, 1}};   // pointing down
    auto cell = [&](const std::vector<float>& v, int x, int y, int z) { return v[((size_t(z) * N + y) * N + x) * 4]; };

    sh.lights_data = {point};
    do_lighting(*ctx_, false, false, false);
    std::vector<float> lit = read_3d(TN::Shadow);
    EXPECT_GT(cell(lit, 8, 8, 13), cell(lit, 8, 8, 2));
    EXPECT_GT(cell(lit, 8, 8, 2), 0.0f);

    sh.lights_data = {spot};
    do_lighting(*ctx_, false, false, false);
    lit = read_3d(TN::Shadow);
    EXPECT_GT(cell(lit, 8, 8, 5), 0.1f);      // on the axis
    EXPECT_EQ(cell(lit, 1, 1, 5), 0.0f);      // some 40 degrees off it
}


TEST_F(Render, PreviewCopiesTheImageOfItsCaptureType) {
    // The preview's own part: the resize of the flipbook targets and the copy
    // of the image its capture type renders into the right one.
    struct Case {
        Capture_Type capture;
        TN source;
    };
    const Case cases[] = {{Capture_Type::Alpha, TN::Render_Flipbook},
                          {Capture_Type::Sixpoint_Normal_Map, TN::Render_Flipbook_Lightdir},
                          {Capture_Type::Sixpoint_TLR, TN::Render_Flipbook_Lightdir}};
    render_preview(*ctx_);   // sizes the flipbooks to the render size
    EXPECT_EQ(chain(TN::Render_Flipbook).w, W);
    EXPECT_EQ(chain(TN::Render_Flipbook_Lightdir).h, H);
    smoke([](int x, int y, int z) { return (x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8) < 16 ? 4.0f : 0.0f; });
    const float marker[4] = {-1, -1, -1, -1};
    for (const Case& c : cases) {
        fill_image(TN::Render_Final, 0, marker);
        ctx_->sim_ctx.capture_data.capture_type = c.capture;
        render_preview(*ctx_);
        std::vector<float> out = read_2d(TN::Render_Final, 0);
        std::vector<float> image = read_2d(c.source, 0);
        // The flipbooks hold half floats.
        ASSERT_EQ(out.size(), image.size());
        for (size_t i = 0; i < out.size(); i++) ASSERT_NEAR(out[i], image[i], 1e-3) << int(c.capture) << " at " << i;
        EXPECT_EQ(std::count(out.begin(), out.end(), -1.0f), 0) << int(c.capture);  // the marker is gone
        // The six-point lit image is the volume's brightness under its light
        // directions, which this fixture's volume and settings leave at 0;
        // the others hold the smoke (the normal map its 0.5 bias at least).
        if (c.capture != Capture_Type::Sixpoint_TLR) {
            EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.0f) << int(c.capture);
        }
    }
}


TEST_F(Render, CheckerboardMarchesHalfThePixelsInAChequerPattern) {
    const float sky[4] = {0.5f, 0.5f, 0.5f, 1}, marker[4] = {-1, -1, -1, -1};
    fill_image(TN::Render, 1, sky);
    for (int oddness = 0; oddness < 2; oddness++) {
        fill_image(TN::Render, 0, marker);
        ctx_->sim_ctx.uniforms_raymarch.checkerboard_rendering = true;
        ctx_->sim_ctx.uniforms_raymarch.frame_oddness = oddness;
        const float size[2] = {float(W), float(H)};
        const float offset[2] = {0.5f, 0.5f};
        const float none[4] = {0, 0, 0, 0};
        do_raymarch_volume(*ctx_, PT::Raytrace_Raymarch_LW_Combustion, size, offset, chain(TN::Render), 1, 0, 1, 1.0f,
                           0.0f, none, 1.0f, 1.0f, false, 1.0f, 0.0f, false, true, false, false);
        std::vector<float> out = read_2d(TN::Render, 0);
        size_t wrong = 0;
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W; x++) {
                bool marched = ((x + y + uint32_t(oddness)) & 1u) == 0;
                wrong += (out[(size_t(y) * W + x) * 4] == 0.5f) != marched;
            }
        EXPECT_EQ(wrong, 0u) << oddness;
    }
}

TEST_F(Render, TranslucencyRecordsOfTheSmokeInFront) {
    Simulation_Context& sim = ctx_->sim_ctx;
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, sim.ssbo_soit_volume);
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(W * H * 8 * 2), nullptr, GL_STATIC_DRAW);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    smoke([](int, int y, int) { return y < 8 ? 1.0f : 0.0f; });   // the near half of the box
    sim.uniforms_raymarch.smoke_density_scale = 0.5f;
    const float marker[4] = {-1, -1, -1, -1};
    fill_image(TN::Render, 0, marker);
    const float size[2] = {float(W), float(H)};
    const float offset[2] = {0.5f, 0.5f};
    const float none[4] = {0, 0, 0, 0};
    do_raymarch_volume(*ctx_, PT::Raytrace_Raymarch_LW_Combustion_SOIT, size, offset, chain(TN::Render), 1, 0, 0,
                       1.0f, 0.0f, none, 1.0f, 1.0f, false, 1.0f, 0.0f, false, false, false, true);
    gl::glFinish();
    std::vector<uint32_t> records(W * H * 2);
    gl::glGetNamedBufferSubData(sim.ssbo_soit_volume, 0, GLsizeiptr(records.size() * 4), records.data());
    uint32_t x = records[(16 * W + 16) * 2], y = records[(16 * W + 16) * 2 + 1];
    float depth[6];
    for (int d = 0; d < 4; d++) depth[d] = float((x >> (8 * d)) & 0xFFu) / 255.0f;
    depth[4] = float(y & 0xFFu) / 255.0f;
    depth[5] = float((y >> 8) & 0xFFu) / 255.0f;
    float total = float(((y >> 16) & 0xFFu) * 256u + ((y >> 24) & 0xFFu)) / 65535.0f;
    EXPECT_NEAR(total, 1.0f - std::exp(-0.5f * 8.0f), 2e-3);
    for (int d = 0; d < 5; d++) {
        EXPECT_GT(depth[d], 0.0f) << d;
        EXPECT_LE(depth[d], 0.5f + 1.0f / 255) << d;   // all in the near half
        if (d > 0) {
            EXPECT_GE(depth[d], depth[d - 1]) << d;
        }
    }
    EXPECT_EQ(depth[5], 0.0f);   // full opacity is never reached
    // Rendering off: the image is left alone.
    EXPECT_EQ(read_2d(TN::Render, 0)[0], -1.0f);

    // The image pass after the particles draws and writes the same
    // full-resolution records (those the next frames' particles read while
    // nothing changes); the low-resolution ones after them stay.
    const uint32_t kept = 0xA5A5A5A5u;
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, sim.ssbo_soit_volume);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &kept);
    do_raymarch_volume(*ctx_, PT::Raytrace_Raymarch_LW_Combustion_SOIT, size, offset, chain(TN::Render), 1, 0, 0,
                       1.0f, 0.0f, none, 1.0f, 1.0f, false, 1.0f, 0.0f, false, true, false, true);
    gl::glFinish();
    std::vector<uint32_t> redrawn(W * H * 4);
    gl::glGetNamedBufferSubData(sim.ssbo_soit_volume, 0, GLsizeiptr(redrawn.size() * 4), redrawn.data());
    size_t differ = 0;
    for (size_t i = 0; i < records.size(); i++) differ += redrawn[i] != records[i];
    EXPECT_EQ(differ, 0u) << "the image pass's records are the recording pass's";
    EXPECT_EQ(std::count(redrawn.begin() + std::ptrdiff_t(records.size()), redrawn.end(), kept),
              std::ptrdiff_t(redrawn.size() - records.size()));
    EXPECT_NE(read_2d(TN::Render, 0)[(16 * W + 16) * 4 + 3], -1.0f) << "the image is drawn";
}

// The particles' occlusion over a lit slab of smoke: the smoke's light behind
// the particles loses their transmittance in front of it, the smoke in front
// of them keeps it, and nothing changes without particles over the pixel or
// with the particles not occluding the volume.
TEST_F(Render, ParticlesInFrontDimTheSmokeBehindThem) {
    const float ln2 = std::log(2.0f);
    struct Case {
        const char* what;
        int first, last;                               // the smoke's voxels along the view axis (y), depth y / 16
        std::vector<std::pair<int, float>> intervals;  // optical depth per depth interval
        float budget;                                  // channel 14
        bool occlude;                                  // the march's particles flag
        float expected, tolerance;                     // the covered pixel's light over the uncovered one's
    };
    const Case cases[] = {
        {"smoke behind the particles", 12, 15, {{7, ln2}}, ln2, true, 0.5f, 2e-3f},
        {"smoke in front of them", 0, 3, {{7, ln2}}, ln2, true, 1.0f, 1e-6f},
        {"not occluding", 12, 15, {{7, ln2}}, ln2, false, 1.0f, 1e-6f},
        {"two intervals within the budget", 12, 15, {{3, ln2}, {10, ln2}}, 2 * ln2, true, 0.25f, 2e-3f},
        // The budget, not the intervals' sum, is what the particles take in all.
        {"the budget spread over two intervals", 12, 15, {{3, ln2}, {10, ln2}}, ln2, true, 0.5f, 2e-3f},
        {"the smoke between the two", 7, 8, {{3, ln2}, {10, ln2}}, 2 * ln2, true, 0.5f, 2e-3f},
        // Smoke on both sides of the interval's centre meets it in part.
        {"smoke across the interval", 7, 8, {{7, ln2}}, ln2, true, 0.72f, 0.03f},
        {"no budget", 12, 15, {{7, ln2}}, 0.0f, true, 1.0f, 1e-6f},
    };
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.uniforms_raymarch.smoke_density_scale = 0.05f;
    set4(sim.uniforms_raymarch.color_thin_smoke, 1, 1, 1, 1);
    set4(sim.uniforms_raymarch.color_dense_smoke, 1, 1, 1, 1);
    const float lit[4] = {1, 1, 1, 1};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Shadow), 0)), 0, GL_RGBA, GL_FLOAT, lit);
    resize(TN::Render_Particles_Occl, W, H, 0);
    const float black[4] = {0, 0, 0, 0};
    const float size[2] = {float(W), float(H)};
    const float offset[2] = {0.5f, 0.5f};
    const size_t covered = (size_t(H / 2) * W + W / 4) * 4, uncovered = (size_t(H / 2) * W + 3 * W / 4) * 4;
    for (const Case& c : cases) {
        smoke([&](int, int y, int) { return y >= c.first && y <= c.last ? 1.0f : 0.0f; });
        // The particles cover the left half of the image.
        std::array<std::vector<float>, 4> slots;
        for (auto& s : slots) s.assign(size_t(W) * H * 4, 0.0f);
        for (uint32_t y = 0; y < H; y++)
            for (uint32_t x = 0; x < W / 2; x++) {
                const size_t px = (size_t(y) * W + x) * 4;
                for (auto [k, tau] : c.intervals) slots[size_t(k / 4)][px + size_t(k % 4)] = tau;
                slots[3][px + 2] = c.budget;
            }
        for (int s = 0; s < 4; s++)
            gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain(TN::Render_Particles_Occl), s)), 0, 0, 0,
                                    GLsizei(W), GLsizei(H), GL_RGBA, GL_FLOAT, slots[size_t(s)].data());
        fill_image(TN::Render, 1, black);
        do_raymarch_volume(*ctx_, PT::Raytrace_Raymarch_LW_Combustion_SOIT, size, offset, chain(TN::Render), 1, 0, 0,
                           1.0f, 0.0f, black, 1.0f, 1.0f, false, 1.0f, 0.0f, false, true, false, c.occlude);
        const std::vector<float> out = read_2d(TN::Render, 0);
        ASSERT_GT(out[uncovered], 1e-3f) << c.what << ": the smoke is lit";
        for (int ch = 0; ch < 3; ch++)
            EXPECT_NEAR(out[covered + size_t(ch)] / out[uncovered + size_t(ch)], c.expected, c.tolerance)
                << c.what << " channel " << ch;
        // The image's alpha is the smoke's own: the merge adds the particles'.
        EXPECT_NEAR(out[covered + 3], out[uncovered + 3], 1e-6f) << c.what;
    }
}


TEST(SoitPrepass, CooldownAfterACameraTimeOrSceneChange) {
    auto ctx = sim_test::make_context();
    Simulation_Context& sim = ctx->sim_ctx;
    GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
    const uint64_t key = 7;  // the scene the records are made for
    sim.viewport_SOIT_quality = SOIT_Quality::Low;
    sim.pvm_mat[0][0] = 1;   // differs from the stored previous camera
    Soit_Prepass first = soit_prepass_step(*ctx, true, key);
    EXPECT_TRUE(first.run);
    EXPECT_TRUE(first.lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);
    // The next nine frames that stand still record at low resolution too,
    // counting down; the tenth reaches 0 and leaves the pass out (the image's
    // march keeps the full-resolution records), and so do the frames after.
    for (int frame = 1; frame <= 9; frame++) {
        Soit_Prepass p = soit_prepass_step(*ctx, true, key);
        EXPECT_TRUE(p.run) << frame;
        EXPECT_TRUE(p.lowres) << frame;
        EXPECT_EQ(gp.soit_cooldown, 10 - frame);
    }
    for (int frame = 10; frame <= 12; frame++) {
        Soit_Prepass p = soit_prepass_step(*ctx, true, key);
        EXPECT_FALSE(p.run) << frame;
        EXPECT_FALSE(p.lowres) << frame;
        EXPECT_EQ(gp.soit_cooldown, 0);
    }
    // A camera that moves every frame records at low resolution each time.
    for (int frame = 0; frame < 3; frame++) {
        sim.pvm_mat[3][0] = float(frame + 1);
        EXPECT_TRUE(soit_prepass_step(*ctx, true, key).lowres) << frame;
        EXPECT_EQ(gp.soit_cooldown, 10);
    }
    // An export render leaves the cooldown set: the still frames after it
    // count down from there.
    gp.soit_cooldown = 0;
    for (int frame = 0; frame < 12; frame++) soit_prepass_step(*ctx, true, key);
    gp.soit_cooldown = 10;
    EXPECT_TRUE(soit_prepass_step(*ctx, true, key).lowres);
    EXPECT_EQ(gp.soit_cooldown, 9);
    // A time change starts over; so does a change of what the records show
    // (a setting, the lights, the volume) with the camera and the time kept,
    // or of the image's size.
    sim.simulation_time = 0.5;
    EXPECT_TRUE(soit_prepass_step(*ctx, true, key).lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);
    const uint64_t changed = key + 1;
    EXPECT_TRUE(soit_prepass_step(*ctx, true, changed).lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);
    sim.render_size[0] += 8;
    soit_prepass_step(*ctx, true, changed);
    EXPECT_EQ(gp.soit_cooldown, 10);
    // Frames without hybrid particles make no records: the first frame with
    // them again records though nothing else changed.
    EXPECT_FALSE(soit_prepass_step(*ctx, false, changed).run);
    EXPECT_TRUE(soit_prepass_step(*ctx, true, changed).lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);

    // High quality: every frame at full resolution, the cooldown counting
    // down all the same.
    sim.viewport_SOIT_quality = SOIT_Quality::High;
    for (int frame = 0; frame < 12; frame++) {
        Soit_Prepass p = soit_prepass_step(*ctx, true, changed);
        EXPECT_TRUE(p.run);
        EXPECT_FALSE(p.lowres);
    }
    EXPECT_EQ(gp.soit_cooldown, 0);
    // Without hybrid particles only the previous camera and time follow.
    sim.pvm_mat[1][1] = 2;
    sim.simulation_time = 1.5;
    gp.soit_cooldown = 3;
    EXPECT_FALSE(soit_prepass_step(*ctx, false, key).run);
    EXPECT_EQ(gp.soit_cooldown, 3);
    EXPECT_EQ(gp.prev_pvm_mat[1][1], 2.0f);
    EXPECT_EQ(gp.prev_simulation_time, 1.5);
}


TEST_F(Render, ShadowBlurSoftensTheEdgeOnlyWhenAsked) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(0, 90, 1)};   // from above
    smoke([](int x, int, int z) { return x < 8 && z > 12 ? 4.0f : 0.0f; });   // a roof over the half x < 8
    auto run = [&](float scattering) {
        const float marker[4] = {3, 3, 3, 3};
        gl::glClearTexImage(GLuint(get_texture_chain_handle(chain(TN::Velocity), 1)), 0, GL_RGBA, GL_FLOAT, marker);
        sh.shadowing_scattering = scattering;
        Zone_Recorder rec;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        bool blurred = std::find(rec.zones.begin(), rec.zones.end(), "Render: Blur Lighting") != rec.zones.end();
        EXPECT_EQ(blurred, scattering > 0);
        return read_3d(TN::Shadow);
    };
    auto cell = [&](const std::vector<float>& v, int x) { return v[((size_t(4) * N + 8) * N + x) * 4]; };
    std::vector<float> sharp = run(0);
    EXPECT_EQ(read_3d(TN::Velocity, 1)[0], 3.0f);   // not touched
    EXPECT_LT(cell(sharp, 7), 0.01f);
    EXPECT_NEAR(cell(sharp, 8), 1.0f, 1e-3);
    std::vector<float> soft = run(3);
    EXPECT_GT(cell(soft, 7), 0.1f);   // light spreads under the roof's edge
    EXPECT_LT(cell(soft, 8), 0.9f);
    EXPECT_NEAR(cell(soft, 15), 1.0f, 1e-3);
    EXPECT_EQ(read_3d(TN::Velocity, 1), soft);   // the blur's last pass, copied back
}

// The first mip compiled for its pass (the mode, the scene's burning or
// not) holds what the general program makes, to the bit, before and after
// the lighting: the density, the flames' and the smoke's light, the marks.
TEST_F(Render, FirstMipCompiledForItsPassEqualsTheGeneralProgram) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(30, 60, 1)};
    sim.flames_contribution_to_scattering = 0.5f;
    sim.direct_contribution_to_scattering = 0.7f;
    std::vector<float> v(N * N * N * 4, 0.0f);
    for (uint32_t i = 0; i < N * N * N; i++) {
        const uint32_t x = i % N, z = i / (N * N);
        if (x < 10 && z > 3) v[i * 4] = 0.1f * float(x), v[i * 4 + 1] = 0.05f * float(z), v[i * 4 + 2] = 0.3f;
    }
    upload_volume(v);
    auto mips = [&](bool specialized, bool first) {
        set_program_specialization(specialized);
        do_mip0(*ctx_, first, false, false);
        set_program_specialization(true);
        std::vector<float> out = read_3d(TN::Mip0);
        for (TN t : {TN::Mip0_Adv, TN::Mip0_Ext}) {
            const std::vector<float> more = read_3d(t);
            out.insert(out.end(), more.begin(), more.end());
        }
        return out;
    };
    for (Simulation_Mode mode : {Simulation_Mode::Combustion, Simulation_Mode::Colored_Smoke}) {
        sim.simulation_mode = mode;
        do_mip0(*ctx_, true, false, false);
        do_lighting(*ctx_, false, false, false);
        for (bool first : {true, false}) {
            const std::vector<float> specialized = mips(true, first), general = mips(false, first);
            EXPECT_EQ(specialized, general) << int(mode) << (first ? " before" : " after") << " the lighting";
            EXPECT_GT(std::accumulate(specialized.begin(), specialized.end(), 0.0), 0.0);
        }
    }
}

// The scattering's pass after the lighting takes the flames' light that the
// first pass of the same volume left in the first mip instead of colouring
// the flames again: its mip is the one of the pass that colours them, within
// the rounding of that light to half floats. The first pass's colour holds
// the flames' light (the control that there is one to carry).
TEST_F(Render, ScatteringMipTakesTheFlamesLightOfTheFirstPass) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    Shading_Context& sh = ctx_->shading_ctx;
    sim.simulation_mode = Simulation_Mode::Combustion;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(30, 60, 1)};
    sim.flames_contribution_to_scattering = 0.5f;
    sim.direct_contribution_to_scattering = 0.7f;
    rm.flames_coloring_source = int32_t(Flames_Coloring_Type::Color_Ramp);
    set4(rm.flames_Ramp_color, 1.0f, 0.5f, 0.2f, 1.0f);
    rm.flames_remap_scale = 0.01f;
    rm.flames_remap_ramp = 1;
    rm.flames_R_ramp = rm.flames_G_ramp = rm.flames_B_ramp = 1;
    rm.flames_masking_by_flames = 1;
    rm.translucency_min = 1000;  // the hotter half of the flames less opaque
    rm.translucency_scale = 0.02f;
    std::vector<float> v(N * N * N * 4, 0.0f);
    for (uint32_t i = 0; i < N * N * N; i++) {
        const uint32_t x = i % N, y = (i / N) % N, z = i / (N * N);
        if (x < 12 && y > 2)
            v[i * 4] = 0.05f * float(x), v[i * 4 + 1] = 60.0f * float(z), v[i * 4 + 3] = 0.1f * float(y);
    }
    upload_volume(v);
    do_mip0(*ctx_, true, false, false);
    const std::vector<float> first = read_3d(TN::Mip0);
    double flames = 0;
    for (size_t i = 0; i < first.size(); i += 4) flames += first[i] + first[i + 1] + first[i + 2];
    EXPECT_GT(flames, 1.0);
    do_lighting(*ctx_, false, false, false);
    // The first mip, and the marks and the density apart, which the pass
    // that takes the first one's light leaves as that one stored them.
    auto scattering = [&](bool after_first) {
        do_mip0(*ctx_, true, false, false);
        do_mip0(*ctx_, false, false, false, after_first);
        return std::array<std::vector<float>, 3>{read_3d(TN::Mip0), read_3d(TN::Mip0_Adv), read_3d(TN::Mip0_Ext)};
    };
    const std::array<std::vector<float>, 3> coloured = scattering(false), kept = scattering(true);
    ASSERT_EQ(coloured[0].size(), kept[0].size());
    size_t off = 0;
    for (size_t i = 0; i < kept[0].size(); i++)
        off += std::abs(kept[0][i] - coloured[0][i]) > 2e-3f * std::abs(coloured[0][i]) + 1e-6f;
    EXPECT_EQ(off, 0u);
    EXPECT_EQ(kept[1], coloured[1]) << "the marks";
    EXPECT_EQ(kept[2], coloured[2]) << "the density";
    EXPECT_GT(*std::max_element(kept[1].begin(), kept[1].end()), 0.0f);
}

// Where the light volume's blur is wide, its cells may be two voxels a side:
// the light the ray-march samples from them (at half the position, linearly
// filtered) is the light of cells of one voxel within what the blur leaves
// of the difference. The rule keeps cells of one voxel under a narrower
// blur, a grid of odd sides and a quality of coarser cells as they are.
TEST_F(Render, WideShadowBlurKeepsTheLightOfCellsTwiceAsLarge) {
    const int64_t even[3] = {16, 16, 32}, odd[3] = {16, 17, 32};
    struct Rule {
        int32_t multiplier;
        float scattering, voxel_size;
        const int64_t* sides;
        int32_t expected;
    };
    for (const Rule& r : {Rule{1, 6.0f, 1.0f, even, 2}, Rule{1, 5.9f, 1.0f, even, 1}, Rule{1, 0.6f, 0.1f, even, 2},
                          Rule{1, 0.4f, 0.1f, even, 1}, Rule{1, 0.0f, 1.0f, even, 1}, Rule{1, 8.0f, 1.0f, odd, 1},
                          Rule{2, 8.0f, 1.0f, even, 2}, Rule{4, 8.0f, 1.0f, even, 4}, Rule{1, 8.0f, 0.0f, even, 1}})
        EXPECT_EQ(lighting_multiplier_kept_by_blur(r.multiplier, r.scattering, r.voxel_size, r.sides), r.expected)
            << r.multiplier << " " << r.scattering << " " << r.voxel_size;

    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.shadowing_scattering = 8;  // a deviation of 4 voxels
    sh.lights_data = {directional(30, 60, 1)};
    smoke([](int x, int y, int z) { return x < 8 && z > 9 && y > 3 ? 3.0f : 0.0f; });  // a slab's corner
    auto light = [&](int32_t multiplier) {
        ctx_->sim_ctx.lighting_quality_multiplier = multiplier;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        return read_3d(TN::Shadow);
    };
    const std::vector<float> fine = light(1), coarse = light(2);
    auto at = [&](const std::vector<float>& v, int x, int y, int z) {
        x = std::clamp(x, 0, int(N) / 2 - 1), y = std::clamp(y, 0, int(N) / 2 - 1),
        z = std::clamp(z, 0, int(N) / 2 - 1);
        return v[((size_t(z) * N + y) * N + x) * 4];
    };
    float worst = 0, lo = 1, hi = 0;
    for (int z = 2; z < int(N) - 2; z++)
        for (int y = 2; y < int(N) - 2; y++)
            for (int x = 2; x < int(N) - 2; x++) {
                // The voxel's centre in the coarse cells' texels.
                const float c[3] = {(float(x) + 0.5f) * 0.5f - 0.5f, (float(y) + 0.5f) * 0.5f - 0.5f,
                                    (float(z) + 0.5f) * 0.5f - 0.5f};
                const int i[3] = {int(std::floor(c[0])), int(std::floor(c[1])), int(std::floor(c[2]))};
                const float f[3] = {c[0] - float(i[0]), c[1] - float(i[1]), c[2] - float(i[2])};
                float sampled = 0;
                for (int k = 0; k < 8; k++) {
                    const int dx = k & 1, dy = (k >> 1) & 1, dz = k >> 2;
                    sampled += (dx ? f[0] : 1 - f[0]) * (dy ? f[1] : 1 - f[1]) * (dz ? f[2] : 1 - f[2]) *
                               at(coarse, i[0] + dx, i[1] + dy, i[2] + dz);
                }
                const float exact = fine[((size_t(z) * N + y) * N + x) * 4];
                worst = std::max(worst, std::abs(sampled - exact));
                lo = std::min(lo, exact), hi = std::max(hi, exact);
            }
    EXPECT_LT(lo, 0.5f * hi) << "the slab shadows part of the volume";
    EXPECT_LE(worst, 0.05f * hi);
}

// Shadow softness widens a shadow with its distance from what casts it: the
// cells just outside a roof's shadow darken, those far from its edge stay
// lit and those deep under it stay dark; without softness the edge is sharp.
TEST_F(Render, ShadowSoftnessWidensTheShadowWithDistance) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(0, 90, 1)};   // from above
    smoke([](int x, int, int z) { return x < 8 && z >= 10 && z < 12 ? 4.0f : 0.0f; });   // a roof over x < 8
    auto run = [&](float softness) {
        sh.shadow_softness = softness;  // the softness in percent
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        return read_3d(TN::Shadow);
    };
    // Row y = 8 at two heights: 8 voxels below the roof and just under it.
    auto cell = [&](const std::vector<float>& v, int x, int z) { return v[((size_t(z) * N + 8) * N + x) * 4]; };
    const std::vector<float> sharp = run(0);
    EXPECT_LT(cell(sharp, 7, 2), 0.01f);
    EXPECT_NEAR(cell(sharp, 8, 2), 1.0f, 1e-3);
    EXPECT_NEAR(cell(sharp, 9, 2), 1.0f, 1e-3);
    const std::vector<float> soft = run(25);
    EXPECT_LT(cell(soft, 8, 2), 0.8f) << "the shadow reaches past the roof's edge";
    EXPECT_LT(cell(soft, 8, 2), cell(soft, 9, 2)) << "and fades away from it";
    EXPECT_NEAR(cell(soft, 14, 2), 1.0f, 1e-2) << "far from the edge";
    EXPECT_LT(cell(soft, 2, 2), 0.01f) << "deep under the roof";
    // Close under the roof the shadow is still sharp.
    EXPECT_GT(cell(soft, 8, 9), cell(soft, 8, 2) + 0.1f);
}

// A program specialized for its light marches a shadow ray in one loop per
// filter the widening cone reads (the volume, then the mips by pairs, then
// the coarsest alone), each from where the one before stopped; the general
// program takes every sample in one loop. Both leave the same light, bit
// for bit, through a cloud whose levels differ: a sample lost or counted
// twice where the filter changes, or read from the wrong level, shows.
TEST_F(Render, ShadowRaysMarchedFilterByFilterKeepTheGeneralProgramsLight) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    // A ball and a slab above it, with a grain the mips smooth out.
    smoke([](int x, int y, int z) {
        const float ball = std::hypot(x + 0.5f - 6, y + 0.5f - 9, z + 0.5f - 5) < 4 ? 0.3f : 0.0f;
        const float slab = z >= 11 && z < 13 && x > 3 ? 0.2f + 0.15f * float((x * 5 + y * 3 + z) % 4) : 0.0f;
        return ball + slab;
    });
    const Light_Data point = light_record(1, &Light_Data::point, Point_Light_Data{{2, 3, 15}, 3, 0, {1, 1, 1}});
    const Light_Data spot =
        light_record(4, &Light_Data::spot, Spot_Light_Data{{12, 8, 15}, 0, -90, 70, 1, 10, 2, 0, {1, 1, 1}});
    struct Case {
        const char* name;
        float softness;  // percent
        Light_Data light;
    };
    const Case cases[] = {
        {"sharp, from above", 0, directional(0, 90, 1)},
        {"soft, from above", 50, directional(0, 90, 1)},
        {"softer, at a slant", 200, directional(40, 35, 1)},
        {"softest, low from the side", 800, directional(250, 15, 1)},
        {"point light", 300, point},
        {"spot light", 120, spot},
    };
    const uint32_t B = (N + 3) / 4;
    for (bool skip_map : {true, false}) {
        resize(TN::Shadow_Skip, skip_map ? B : 1, skip_map ? B : 1, skip_map ? B : 1);
        for (const Case& c : cases) {
            sh.shadow_softness = c.softness;
            sh.lights_data = {c.light};
            auto light = [&](bool specialized) {
                set_program_specialization(specialized);
                do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
                set_program_specialization(true);
                return read_3d(TN::Shadow);
            };
            const std::vector<float> segments = light(true), general = light(false);
            ASSERT_EQ(segments.size(), general.size());
            int differing = 0;
            float lo = 1e30f, hi = 0.0f;
            for (size_t i = 0; i < general.size(); i += 4) {
                differing += segments[i] != general[i];
                lo = std::min(lo, general[i]);
                hi = std::max(hi, general[i]);
            }
            EXPECT_EQ(differing, 0) << c.name << (skip_map ? "" : ", no skip map");
            EXPECT_LT(lo, 0.6f * hi) << c.name << ": the cloud casts a shadow";
        }
    }
}

// The lights' shadow rays read the smoke from a single-channel copy of the
// volume's density made with each lighting: the copy holds the first channel
// of every voxel as it is (negative values and half-float rounding too), not
// the other channels, and follows the volume from one lighting to the next.
TEST_F(Render, ShadowRaysReadTheDensityCopiedFromTheVolumeWithEachLighting) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(30, 50, 1)};
    auto volume = [&](float scale) {
        std::vector<float> v(N * N * N * 4, 0.0f);
        for (uint32_t i = 0; i < N * N * N; i++) {
            v[i * 4] = scale * (0.1234f * float(i % 7) - 0.2f);
            v[i * 4 + 1] = 3.0f, v[i * 4 + 2] = 5.0f, v[i * 4 + 3] = 7.0f;
        }
        upload_volume(v);
    };
    for (float scale : {1.0f, 2.5f}) {
        volume(scale);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const std::vector<float> smoke = read_3d(TN::Advection, 1);
        ASSERT_NE(ctx_->shadow_density.texture, 0u);
        const std::vector<float> copy =
            sim_test::read_texture_floats(GL_TEXTURE_3D, ctx_->shadow_density.texture, GL_RED, size_t(N) * N * N);
        ASSERT_EQ(copy.size() * 4, smoke.size());
        int differing = 0;
        for (size_t i = 0; i < copy.size(); i++) differing += copy[i] != smoke[i * 4];
        EXPECT_EQ(differing, 0) << "scale " << scale;
    }
}

// With particles, meshes or drawn shapes taking light from the light volume,
// the cells the smoke does not read hold the complete light arriving there:
// under full powder a cell in the open, which the smoke's scattering term
// leaves dark, is lit; the smoke's own cells keep their light (the control),
// and without such readers the light volume is the smoke's alone.
TEST_F(Render, CompleteLightingLightsTheOpenForParticlesAndMeshes) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.powder_intensity = 100;
    sh.lights_data = {directional(90, 0, 1)};   // from +x
    smoke([](int x, int, int) { return x < 4 ? 1.0f : 0.0f; });
    auto light = [&](const std::vector<float>& v, int x) { return v[((size_t(8) * N + 8) * N + x) * 4]; };
    auto run = [&](bool shapes) {
        sim.uniforms_raymarch.show_shapes = shapes;
        EXPECT_EQ(complete_lighting(*ctx_), shapes);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        return read_3d(TN::Shadow);
    };
    const std::vector<float> smoke_only = run(false);
    const std::vector<float> complete = run(true);
    EXPECT_LT(light(smoke_only, 12), 0.01f) << "the powder term darkens light not yet in the smoke";
    EXPECT_NEAR(light(complete, 12), 1.0f, 1e-3) << "the complete light in the open";
    EXPECT_NEAR(light(complete, 15), 1.0f, 1e-3) << "the complete light in the open";
    for (int x : {0, 2, 3, 4, 5})
        EXPECT_NEAR(light(complete, x), light(smoke_only, x), 1e-4) << "the smoke's light at x " << x;
    EXPECT_GT(light(smoke_only, 2), 0.05f);
}

// Where the skip map's occupancy leaves a block unmarked, the complete
// lighting looks at the cell's own block of the occupancy alone instead of
// the 27 around it: the light volume is the one without the map, bit for
// bit, at every lighting quality, and both kinds of cells are in it.
TEST_F(Render, CompleteLightingFindsTheCellsTheVolumeReadsThroughTheSkipMap) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.powder_intensity = 100;
    sh.lights_data = {directional(60, 30, 1)};
    sim.uniforms_raymarch.show_shapes = true;
    ASSERT_TRUE(complete_lighting(*ctx_));
    // Two small clouds, one against a face, and a voxel alone; the voxel
    // alone, whose neighbours' blocks are all unmarked.
    auto lone = [](int x, int y, int z) { return x == 13 && y == 2 && z == 13 ? 2.0f : 0.0f; };
    auto clouds = [&](int x, int y, int z) {
        if (x < 3 && y >= 5 && y < 8 && z < 4) return 1.0f;
        if (x >= 9 && x < 11 && y >= 10 && y < 13 && z >= 8 && z < 11) return 0.5f;
        return lone(x, y, z);
    };
    const uint32_t B = (N + 3) / 4;
    for (int scene = 0; scene < 4; scene++) {
        const int32_t quality = 1 + scene % 2;
        sim.lighting_quality_multiplier = quality;
        if (scene < 2)
            smoke(clouds);
        else
            smoke(lone);
        auto light = [&](uint32_t blocks) {
            resize(TN::Shadow_Skip, blocks, blocks, blocks);
            do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
            return read_3d(TN::Shadow);
        };
        const std::vector<float> mapped = light(B), full = light(1);
        ASSERT_EQ(mapped.size(), full.size());
        int differing = 0, open = 0, in_smoke = 0;
        const uint32_t extent = N / uint32_t(quality);
        for (uint32_t z = 0; z < extent; z++)
            for (uint32_t y = 0; y < extent; y++)
                for (uint32_t x = 0; x < extent; x++) {
                    const size_t i = ((size_t(z) * N + y) * N + x) * 4;
                    differing += mapped[i] != full[i];
                    // The complete light in the open is the light itself.
                    (std::abs(full[i] - 1.0f) < 1e-3f ? open : in_smoke)++;
                }
        EXPECT_EQ(differing, 0) << "scene " << scene;
        EXPECT_GT(open, 0) << "scene " << scene;
        EXPECT_GT(in_smoke, 0) << "scene " << scene;
    }
}

// The blurred light goes back into the light volume's lighting cells alone
// while the texels beyond them are known to be zero: after a lighting of the
// same cells, after a pass that wrote the whole texture (the unlit fill) and
// after a lighting of other cells (another quality), the whole texture is
// the one that copying all of it gives, and zero beyond the cells.
TEST_F(Render, BlurredLightCopiedIntoTheCellsAloneKeepsTheWholeLightVolume) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.shadowing_scattering = 3;
    sh.lights_data = {directional(30, 60, 1)};
    auto light = [&](int32_t quality, bool unlit = false) {
        sim.lighting_quality_multiplier = quality;
        sim.unlit_mode = unlit;
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        sim.unlit_mode = false;
        return read_3d(TN::Shadow);
    };
    enum Before { Same_Cells, Unlit_Fill, Other_Quality };
    for (Before before : {Same_Cells, Unlit_Fill, Other_Quality}) {
        smoke([](int x, int y, int z) { return x < 6 && z > 9 && y > 3 ? 2.0f : 0.0f; });
        light(2);
        if (before == Unlit_Fill) light(2, true);
        if (before == Other_Quality) light(1);
        smoke([](int x, int y, int z) { return x > 8 && z < 7 && y < 12 ? 1.5f : 0.0f; });
        const std::vector<float> cells = light(2);
        ctx_->light_volume_zero_beyond = {};
        const std::vector<float> whole = light(2);
        ASSERT_EQ(cells.size(), whole.size());
        int differing = 0, beyond = 0;
        float lo = 1e30f, hi = 0;
        for (uint32_t z = 0; z < N; z++)
            for (uint32_t y = 0; y < N; y++)
                for (uint32_t x = 0; x < N; x++) {
                    const size_t i = ((size_t(z) * N + y) * N + x) * 4;
                    for (int c = 0; c < 4; c++) differing += cells[i + c] != whole[i + c];
                    if (x >= N / 2 || y >= N / 2 || z >= N / 2)
                        beyond += cells[i] != 0 || cells[i + 1] != 0 || cells[i + 2] != 0 || cells[i + 3] != 0;
                    else
                        lo = std::min(lo, cells[i]), hi = std::max(hi, cells[i]);
                }
        EXPECT_EQ(differing, 0) << "case " << before;
        EXPECT_EQ(beyond, 0) << "case " << before;
        EXPECT_LT(lo, 0.8f * hi) << "case " << before << ": the smoke shadows part of the cells";
    }
}

// The lights' passes over the listed work groups alone: the groups near
// what the march reads and around a particle, with the blur's taps round
// both. The light volume is lit first from another direction, so that a
// group left out holds other light; the march's image, the scattering mip
// and the light around the particle are then those of a lighting of every
// group, bit for bit, and the list leaves groups out.
TEST_F(Render, LightsPassesOverTheGroupsAnythingReadsKeepTheImage) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.powder_intensity = 100;
    // A puff of smoke in the first group's corner, a particle in the last group.
    smoke([](int x, int y, int z) { return x < 2 && y < 2 && z < 2 ? 2.0f : 0.0f; });
    sim.particles_data.has_particles = true;
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    const uint32_t zero = 0;
    gl::glClearNamedBufferData(gp.ssbo, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    const int particle[3] = {9, 12, 14};  // a cell past the edge of the first groups
    float slot[24] = {};
    for (int i = 0; i < 3; i++) slot[i] = float(particle[i]) + 0.5f;
    slot[7] = 1.0f;  // the lifetime: live
    gl::glNamedBufferSubData(gp.ssbo, 0, sizeof slot, slot);
    // A pool of fewer slots than the light volume's cells (with more, the
    // particles' pass would cost more than the list saves: no list).
    gp.pool_size = 1024;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set4(rm.color_thin_smoke, 1, 1, 1, 1);
    set4(rm.color_dense_smoke, 1, 1, 1, 1);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    // The list's passes and the lights' and the blur's passes over it as a
    // GPU runs them (their programs compiled under the checks): each read
    // after the barrier it needs, each binding within what GL guarantees.
    {
        sim.lighting_quality_multiplier = 1;
        sh.shadowing_scattering = 2;
        sh.lights_data = {directional(60, 30, 1)};
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        gl_checks::Checks checks{gl_checks::Options{}};
        ASSERT_TRUE(checks.install());
        do_lighting(*ctx_, false, false, false);
        checks.uninstall();
        EXPECT_EQ(checks.report(), "");
        EXPECT_GT(checks.dispatches(), 0u);
    }
    struct Case {
        int32_t quality;
        float scattering;
    };
    for (const Case& c : {Case{1, 0.0f}, Case{1, 2.0f}, Case{2, 3.0f}}) {
        sim.lighting_quality_multiplier = c.quality;
        sh.shadowing_scattering = c.scattering;
        struct Lit {
            std::vector<float> light, mip, image;
        };
        auto lit = [&](bool every_group) {
            if (every_group) ctx_->light_groups.texture = 0;
            sh.lights_data = {directional(60, 30, 1)};
            do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
            Lit out{read_3d(TN::Shadow), read_3d(TN::Mip0), {}};
            fill_image(TN::Render, 1, grey);
            march();
            out.image = read_2d(TN::Render, 0);
            return out;
        };
        ctx_->light_groups.texture = 0;
        sh.lights_data = {directional(200, -40, 3)};
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        fill_image(TN::Render, 1, grey);
        march();
        const std::vector<float> first = read_2d(TN::Render, 0);
        const Lit listed = lit(false);
        uint32_t count = 0;
        gl::glGetNamedBufferSubData(ctx_->light_groups.list, 0, sizeof count, &count);
        const Lit every = lit(true);
        const std::string name =
            "quality " + std::to_string(c.quality) + ", scattering " + std::to_string(c.scattering);
        EXPECT_FALSE(first == every.image) << name << ": the image shows the light";
        EXPECT_TRUE(listed.image == every.image) << name;
        EXPECT_TRUE(listed.mip == every.mip) << name;
        const int cells = int(N) / c.quality;
        int around = 0, differing = 0, left = 0;
        for (int z = 0; z < cells; z++)
            for (int y = 0; y < cells; y++)
                for (int x = 0; x < cells; x++) {
                    const size_t i = ((size_t(z) * N + y) * N + x) * 4;
                    const bool near = std::abs(x - particle[0] / c.quality) <= 1 &&
                                      std::abs(y - particle[1] / c.quality) <= 1 &&
                                      std::abs(z - particle[2] / c.quality) <= 1;
                    for (int ch = 0; ch < 4; ch++) {
                        const bool same = listed.light[i + ch] == every.light[i + ch];
                        if (near) around++, differing += !same;
                        left += !same;
                    }
                }
        EXPECT_GT(around, 0) << name;
        EXPECT_EQ(differing, 0) << name << ": the light around the particle";
        const int groups = (cells + 7) / 8;
        EXPECT_GE(count, 1u) << name;
        if (groups > 1) {
            // The middle groups read nothing: their cells keep the first light.
            EXPECT_LT(count, uint32_t(groups * groups * groups)) << name;
            EXPECT_GT(left, 0) << name;
        }
    }
}

// Who takes light from empty space: the particles, an uploaded mesh (a mesh
// still loading does not) and the shapes the shape pass draws.
TEST(CompleteLighting, ParticlesUploadedMeshesAndDrawnShapes) {
    struct Case {
        const char* name;
        bool particles, mesh, uploaded, shapes, expected;
    };
    const Case cases[] = {
        {"smoke alone", false, false, false, false, false},
        {"particles", true, false, false, false, true},
        {"an uploaded mesh", false, true, true, false, true},
        {"a mesh not uploaded yet", false, true, false, false, false},
        {"shapes drawn", false, false, false, true, true},
    };
    for (const Case& c : cases) {
        Context ctx;
        Model model;
        model.uploaded = c.uploaded;
        ctx.sim_ctx.particles_data.has_particles = c.particles;
        ctx.sim_ctx.models[2] = c.mesh ? &model : nullptr;
        ctx.sim_ctx.uniforms_raymarch.show_shapes = c.shapes;
        EXPECT_EQ(complete_lighting(ctx), c.expected) << c.name;
    }
}

// The options of a lighting pass, each against the plain pass (the
// control) under a roof of smoke over x < 8, lit from above by a red light:
// the second lighting of the shapes' shadow image lets only the shapes and
// particles occlude; a pure shadow is the transmittance alone, white; without
// the mips the shadow's edge stays sharp whatever the softness; the powder
// term darkens light that has not entered the smoke yet; the ambient
// light's occluded part takes its occlusion colour; and the alpha holds the
// smoke around the cell, the mips mixed by the masking frequencies.
TEST_F(Render, LightingPassOptions) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    sh.shadow_softness = 25;
    Light_Data red = directional(0, 90, 1);   // from above
    set3(red.directional.color, 1, 0.2f, 0.2f);
    sh.lights_data = {red};
    smoke([](int x, int, int z) { return x < 8 && z >= 10 && z < 12 ? 4.0f : 0.0f; });
    // Row y = 8: voxel x at height z, channel c.
    auto cell = [&](const std::vector<float>& v, int x, int z, int c = 0) {
        return v[((size_t(z) * N + 8) * N + x) * 4 + size_t(c)];
    };
    auto light = [&](bool occlusion_cache = false) {
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, occlusion_cache, false);
        return read_3d(TN::Shadow);
    };
    // The light pass again with one option changed on its program (its
    // bindings as the lighting left them).
    auto again_with = [&](const char* option) {
        light();
        do_lighting(*ctx_, false, false, false);
        set_uniform_bool(*ctx_, PT::Lighting_Simple, option, true);
        gl::glUseProgram(GLuint(program_handle(ctx_->programs[size_t(PT::Lighting_Simple)])));
        gl::glDispatchCompute(N / 8, N / 8, N / 8);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        std::vector<float> v = read_3d(TN::Shadow);
        set_uniform_bool(*ctx_, PT::Lighting_Simple, option, false);
        return v;
    };

    const std::vector<float> control = light();
    EXPECT_LT(cell(control, 4, 2), 0.01f) << "under the roof";
    EXPECT_NEAR(cell(control, 14, 2), 1.0f, 1e-2) << "in the open";
    EXPECT_NEAR(cell(control, 14, 2, 1), 0.2f, 1e-2) << "the light's colour";
    EXPECT_LT(cell(control, 8, 2), 0.8f) << "a soft edge";

    const std::vector<float> cache = light(true);
    EXPECT_NEAR(cell(cache, 4, 2), 1.0f, 1e-2) << "the smoke does not occlude";

    const std::vector<float> pure = again_with("pure_shadow");
    EXPECT_NEAR(cell(pure, 14, 2, 1), 1.0f, 1e-2) << "white";
    EXPECT_LT(cell(pure, 4, 2), 0.01f) << "still shadowed";

    const std::vector<float> sharp = again_with("no_raymarch_mips");
    EXPECT_NEAR(cell(sharp, 8, 2), 1.0f, 1e-2) << "no soft edge without the mips";
    EXPECT_LT(cell(sharp, 7, 2), 0.01f);

    sh.powder_intensity = 100;
    const std::vector<float> powder = light();
    sh.powder_intensity = 0;
    EXPECT_LT(cell(powder, 14, 2), 0.01f) << "light that crossed no smoke";
    EXPECT_LT(cell(powder, 4, 12), cell(control, 4, 12)) << "just under the roof's top";

    Light_Data ambient;
    ambient.tag = 3;
    ambient.ambient = Ambient_Light_Data{1, {1, 1, 1}, 100, {1, 0, 0}, 0};
    sh.lights_data = {ambient};
    const std::vector<float> tinted = light();
    EXPECT_GT(cell(tinted, 4, 10, 0) - cell(tinted, 4, 10, 1), 0.05f) << "red where occluded";
    ambient.ambient.occlusion_color[1] = ambient.ambient.occlusion_color[2] = 1;
    sh.lights_data = {ambient};
    const std::vector<float> grey = light();
    EXPECT_NEAR(cell(grey, 4, 10, 0), cell(grey, 4, 10, 1), 1e-3) << "the control: a white occlusion colour";

    sh.masking_low_freq = sh.masking_med_freq = 0;
    sh.masking_hi_freq = 100;
    const std::vector<float> fine = light();
    EXPECT_GT(cell(fine, 4, 10, 3), 0.1f) << "in the roof";
    EXPECT_NEAR(cell(fine, 14, 2, 3), 0.0f, 1e-3) << "far from it";
    sh.masking_hi_freq = 0;
    sh.masking_low_freq = 100;
    const std::vector<float> coarse = light();
    EXPECT_GT(cell(coarse, 14, 2, 3), 0.01f) << "the coarsest mip reaches far from the roof";
}

// Lit particles that cast shadows put their occlusion (the third plane of
// the particle grid) into the first render mip, where the light pass finds
// it beside the shapes': a wall of them at x = 10, 11 shadows a light from
// +x. The control: the same particles with "Cast shadows" off.
TEST_F(Render, LitParticlesThatCastShadowsOccludeTheLight) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    GPU_Particles_Context& gp = ctx_->gpu_particles_ctx;
    const size_t voxels = size_t(N) * N * N;
    if (gp.ssbo_accumulation) gl::glDeleteBuffers(1, &gp.ssbo_accumulation);
    gp.ssbo_accumulation = create_storage_buffer(int64_t(voxels * 12));
    for (int& n : gp.ssbo_accumulation_size) n = int(N);
    std::vector<uint32_t> grid(voxels * 3, 0);
    for (uint32_t z = 0; z < N; z++)
        for (uint32_t y = 0; y < N; y++)
            for (uint32_t x = 10; x < 12; x++) grid[2 * voxels + (z * N + y) * N + x] = 65536 * 4;
    gl::glNamedBufferSubData(gp.ssbo_accumulation, 0, GLsizeiptr(grid.size() * 4), grid.data());
    sim.capture_data.shapes_cast_shadows = true;
    sh.shapes_shadowing_intensity = 100;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(90, 0, 1)};   // from +x
    auto shadow_behind = [&](bool cast_shadows) {
        Particles_Emitter_Data e{};
        e.part_type = Particle_Type::Lit;
        e.part_inject_occlusion = cast_shadows;
        sim.particles_emitters_data = {e};
        ctx_->light_groups.texture = 0;  // every group lit: no smoke reads the light behind the wall
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        const std::vector<float> v = read_3d(TN::Shadow);
        return std::array<float, 2>{v[((size_t(8) * N + 8) * N + 4) * 4], v[((size_t(8) * N + 8) * N + 14) * 4]};
    };
    const std::array<float, 2> cast = shadow_behind(true);
    EXPECT_LT(cast[0], 0.1f) << "behind the particles";
    EXPECT_NEAR(cast[1], 1.0f, 1e-2) << "between them and the light";
    const std::array<float, 2> control = shadow_behind(false);
    EXPECT_NEAR(control[0], 1.0f, 1e-2);
    // The particles' shadows do not wait for the shapes': with shapes that
    // cast none, the particles still do.
    sim.capture_data.shapes_cast_shadows = false;
    EXPECT_LT(shadow_behind(true)[0], 0.1f) << "shapes cast no shadows";
    EXPECT_NEAR(shadow_behind(false)[0], 1.0f, 1e-2);
    sim.particles_emitters_data.clear();
}

// The scattered light that the mip blur spreads is absorbed by the smoke it
// passes through, colour by colour as the tinting lets it: a wall of smoke
// beside a light cell darkens the light behind it against the same scene
// without the wall, and leaves the light on the open side as it is; without
// occlusion the wall changes nothing.
TEST_F(Render, ScatteringBlurIsOccludedByTheSmokeBetween) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.scattering_radius = 3;
    sh.scattering_attenuation = 0;
    constexpr uint32_t M = N / 2;   // the first mip level
    auto mip0 = [&](bool wall) {
        std::vector<float> v(size_t(M) * M * M * 4, 0.0f);
        auto at = [&](int x, int y, int z) { return &v[((size_t(z) * M + y) * M + x) * 4]; };
        for (int c = 0; c < 3; c++) at(4, 4, 4)[c] = 1.0f;   // the light
        if (wall)
            for (int z = 0; z < int(M); z++)
                for (int y = 0; y < int(M); y++) at(5, y, z)[3] = 2.0f;   // smoke at x = 5
        return v;
    };
    const std::vector<float> none(size_t(M) * M * M * 4, 0.0f);
    auto bloom = [&](bool wall) {
        const std::vector<float> first = mip0(wall);
        for (TN level : {TN::Mip0, TN::Mip1, TN::Mip2, TN::Mip3}) {
            const Texture_Swap_Chain& l = chain(level);
            gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(l, 0)), 0, 0, 0, 0, l.w, l.h, l.d, GL_RGBA,
                                    GL_FLOAT, level == TN::Mip0 ? first.data() : none.data());
        }
        do_mip_bloom(*ctx_);
        return read_3d(TN::Mip0);
    };
    struct Case {
        const char* name;
        float occlusion;
        float tinting[3];
        bool red_blocked, green_blocked;
    };
    const Case cases[] = {
        {"no occlusion", 0, {0, 0, 0}, false, false},
        {"occluded", 1, {0, 0, 0}, true, true},
        {"tinted: green passes", 1, {0, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        sh.scattering_occlusion = c.occlusion;
        for (int i = 0; i < 3; i++) sh.scattering_tinting[i] = c.tinting[i];
        const std::vector<float> open = bloom(false), walled = bloom(true);
        auto cell = [&](const std::vector<float>& v, int x) { return &v[((size_t(4) * M + 4) * M + x) * 4]; };
        for (int ch = 0; ch < 2; ch++) {
            const float without = cell(open, 6)[ch], with = cell(walled, 6)[ch];
            ASSERT_GT(without, 1e-4f) << c.name;
            if (ch == 0 ? c.red_blocked : c.green_blocked) {
                EXPECT_LT(with, 0.1f * without) << c.name << ": channel " << ch << " behind the wall";
            } else {
                EXPECT_NEAR(with, without, 1e-3f * without) << c.name << ": channel " << ch << " behind the wall";
            }
            EXPECT_NEAR(cell(walled, 2)[ch], cell(open, 2)[ch], 1e-3f * cell(open, 2)[ch])
                << c.name << ": channel " << ch << " on the open side";
        }
        EXPECT_NEAR(cell(walled, 5)[3], 2.0f, 1e-3f) << "the density stays";
    }
}

// The scattering blur of mips large enough for the first level to take a
// dispatch of its own: a point of light in each level spreads as the
// product of the three axes' Gaussians of sigma radius / 2, each tap also
// falling off by the attenuation per cell, normalised by the weights' sum;
// and scattered smoke and light blur to the bit as the general program (all
// levels in one dispatch) blurs them. Weights off by a power of the
// attenuation, a level's groups counted in the wrong dispatch or a level
// left out show.
TEST_F(Render, ScatteringBlurSpreadsLightAsAGaussianWithTheLevelsApartOrTogether) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.scattering_radius = 3;
    sh.scattering_attenuation = 0.2f;  // a tap k cells away weighs 0.8^k more
    sh.scattering_occlusion = 0;
    resize(TN::Advection, 64, 64, 128);
    const TN levels[4] = {TN::Mip0, TN::Mip1, TN::Mip2, TN::Mip3};
    for (int k = 0; k < 4; k++) resize(levels[k], 32 >> k, 32 >> k, 64 >> k);
    auto upload = [&](auto value) {
        for (int k = 0; k < 4; k++) {
            const Texture_Swap_Chain& l = chain(levels[k]);
            std::vector<float> v(size_t(l.w) * l.h * l.d * 4);
            for (uint32_t z = 0; z < l.d; z++)
                for (uint32_t y = 0; y < l.h; y++)
                    for (uint32_t x = 0; x < l.w; x++)
                        for (int c = 0; c < 4; c++)
                            v[(((size_t(z) * l.h + y) * l.w + x) * 4) + c] = value(k, int(x), int(y), int(z), c);
            gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(l, 0)), 0, 0, 0, 0, l.w, l.h, l.d, GL_RGBA,
                                    GL_FLOAT, v.data());
        }
    };
    // The blur runs through slot 0 of each level, and the mixing into the first.
    auto blurred = [&](bool specialized, auto value) {
        upload(value);
        set_program_specialization(specialized);
        do_mip_bloom(*ctx_);
        set_program_specialization(true);
        std::vector<std::vector<float>> out;
        for (TN level : levels) out.push_back(read_3d(level, 1));
        return out;
    };
    // A point of light at (2, 2, 3) of each level (the coarse ones' faces
    // within the radius of it).
    const std::vector<std::vector<float>> points = blurred(
        true, [](int, int x, int y, int z, int c) { return c == 1 && x == 2 && y == 2 && z == 3 ? 1.0f : 0.0f; });
    auto w = [](int k) { return std::exp(-0.5f * float(k * k) / 2.25f) * std::pow(0.8f, float(std::abs(k))); };
    for (int k = 0; k < 4; k++) {
        const Texture_Swap_Chain& l = chain(levels[k]);
        SCOPED_TRACE(testing::Message() << "level " << k);
        auto sum_from = [&](int at, uint32_t size) {  // the weights of the taps inside the level
            float sum = 0;
            for (int o = -3; o <= 3; o++) sum += at + o >= 0 && at + o < int(size) ? w(o) : 0.0f;
            return sum;
        };
        for (int z = 0; z < 7; z++)
            for (int y = 0; y < 6; y++)
                for (int x = 0; x < 6; x++) {
                    if (x >= int(l.w) || y >= int(l.h) || z >= int(l.d)) continue;
                    const int dx = x - 2, dy = y - 2, dz = z - 3;
                    const bool reached = std::abs(dx) <= 3 && std::abs(dy) <= 3 && std::abs(dz) <= 3;
                    const float expected =
                        reached ? w(dx) / sum_from(x, l.w) * w(dy) / sum_from(y, l.h) * w(dz) / sum_from(z, l.d) : 0.0f;
                    const float got = points[k][((size_t(z) * l.h + y) * l.w + x) * 4 + 1];
                    EXPECT_NEAR(got, expected, 2e-3f * expected + 1e-6f) << x << " " << y << " " << z;
                }
    }
    // Smoke and light everywhere, occluding.
    sh.scattering_occlusion = 0.7f;
    auto scattered = [](int k, int x, int y, int z, int c) {
        uint32_t seed = uint32_t((((k * 64 + z) * 64 + y) * 64 + x) * 4 + c) * 2654435761u;
        seed ^= seed >> 15;
        return float(seed & 0xffffu) / 65536.0f * (c == 3 ? 0.5f : 1.0f);
    };
    const std::vector<std::vector<float>> apart = blurred(true, scattered), together = blurred(false, scattered);
    for (int k = 0; k < 4; k++) EXPECT_EQ(apart[k], together[k]) << "level " << k;
}

// The scattering chain's first mip gives the smoke's lit light in the
// smoke's own colour: the shading's colouring (a single colour, or the ramp
// from thin to dense along the temperature) in combustion, the carried
// colour in coloured smoke. White smoke leaves the light grey.
TEST_F(Render, FirstMipLightTakesTheSmokesColour) {
    Simulation_Context& sim = ctx_->sim_ctx;
    const float white[4] = {1, 1, 1, 1};
    fill_image(TN::Shadow, 0, white);
    sim.direct_contribution_to_scattering = 1;
    sim.flames_contribution_to_scattering = 1;
    sim.smoke_remap_by_temp = true;
    sim.smoke_remap_scale_temp = 0.001f;   // 1000 K is the ramp's dense end
    sim.smoke_remap_ramp = sim.smoke_R_ramp = sim.smoke_G_ramp = sim.smoke_B_ramp = 1;
    set4(sim.color_thin_smoke, 0, 0, 1, 1);
    struct Case {
        const char* name;
        Simulation_Mode mode;
        Smoke_Coloring_Type source;
        float dense[3];
        float temperature;    // the volume's second channel (red of the carried colour in coloured smoke)
        float carried[2];     // its third and fourth channels
        float expected[3];    // the block's light, for smoke 0.5 under white light
    };
    const Case cases[] = {
        {"white: grey", Simulation_Mode::Combustion, Smoke_Coloring_Type::Single_Color, {1, 1, 1}, 0, {0, 0},
         {0.5f, 0.5f, 0.5f}},
        {"red: red", Simulation_Mode::Combustion, Smoke_Coloring_Type::Single_Color, {1, 0, 0}, 0, {0, 0}, {0.5f, 0, 0}},
        {"ramp, hot: the dense colour", Simulation_Mode::Combustion, Smoke_Coloring_Type::Color_Ramp, {1, 0, 0}, 1000,
         {0, 0}, {0.5f, 0, 0}},
        {"ramp, cold: the thin colour", Simulation_Mode::Combustion, Smoke_Coloring_Type::Color_Ramp, {1, 0, 0}, 0,
         {0, 0}, {0, 0, 0.5f}},
        {"ramp half way", Simulation_Mode::Combustion, Smoke_Coloring_Type::Color_Ramp, {1, 0, 0}, 500, {0, 0},
         {0.25f, 0, 0.25f}},
        {"coloured smoke carries green", Simulation_Mode::Colored_Smoke, Smoke_Coloring_Type::Single_Color, {1, 0, 0}, 0,
         {1, 0}, {0, 0.5f, 0}},
    };
    for (const Case& c : cases) {
        sim.simulation_mode = c.mode;
        sim.smoke_coloring_source = int32_t(c.source);
        set4(sim.color_dense_smoke, c.dense[0], c.dense[1], c.dense[2], 1);
        std::vector<float> v(size_t(N) * N * N * 4);
        for (size_t i = 0; i < v.size(); i += 4) {
            v[i] = 0.5f;
            v[i + 1] = c.temperature;
            v[i + 2] = c.carried[0];
            v[i + 3] = c.carried[1];
        }
        upload_volume(v);
        do_mip0(*ctx_, false, false, false);
        const std::vector<float> mip = read_3d(TN::Mip0);
        for (size_t block : {size_t(0), ((size_t(3) * (N / 2) + 5) * (N / 2) + 2) * 4})
            for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(mip[block + ch], c.expected[ch], 2e-3) << c.name << ", channel " << ch;
    }
}

// Before lighting, the first mip holds the flames' own light, less where
// they are translucent: above the translucency level a flame absorbs, and so
// emits, less (the share clamp((T - translucency_min) x -translucency_scale, 0, 1)).
TEST_F(Render, FirstMipFlameLightFollowsTheTranslucency) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    rm.flames_coloring_source = int32_t(Flames_Coloring_Type::Color_Ramp);
    set4(rm.flames_Ramp_color, 1, 1, 1, 1);
    rm.flames_remap_offset = 1;   // the ramp's end at every temperature: white
    rm.flames_remap_ramp = rm.flames_R_ramp = rm.flames_G_ramp = rm.flames_B_ramp = 1;
    rm.flames_masking_by_flames = 1;
    struct Case {
        const char* name;
        float level, scale;   // translucency_min, translucency_scale
        float temperature;
        float light;          // the block's flame light for flames 0.5
    };
    const Case cases[] = {
        {"translucency off", 9600, 1.0f / 400, 4000, 0.5f},
        {"below the level: opaque", 3500, 1, 3000, 0.5f},
        {"above the level: translucent", 3500, 1, 4000, 0},
        {"half way through a wide transition", 3500, 1.0f / 400, 3300, 0.25f},
    };
    for (const Case& c : cases) {
        rm.translucency_min = c.level;
        rm.translucency_scale = c.scale;
        std::vector<float> v(size_t(N) * N * N * 4);
        for (size_t i = 0; i < v.size(); i += 4) {
            v[i + 1] = c.temperature;
            v[i + 3] = 0.5f;
        }
        upload_volume(v);
        do_mip0(*ctx_, true, false, false);
        const std::vector<float> mip = read_3d(TN::Mip0);
        for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(mip[ch], c.light, 2e-3) << c.name << ", channel " << ch;
    }
}

// Hybrid particles: the translucency pre-pass, the particles' own target,
// the two merges and the sky drawn after the first merge.
TEST_F(Viewport, HybridParticlesTakeTheirOwnTarget) {
    std::set<std::string> present;
    for (const base::Embedded_File& f : builtin_shader_sources()) present.insert(f.path);
    for (int i = 1; i < PROGRAM_TYPE_COUNT; i++) {
        const Program& p = program_table()[size_t(i)];
        bool complete = false;
        if (auto* c = std::get_if<Program_Compute>(&p)) complete = present.contains(c->filename_compute);
        if (auto* r = std::get_if<Program_Raster>(&p))
            complete = present.contains(r->filename_vertex) && present.contains(r->filename_fragment);
        if (complete && program_handle(ctx_->programs[size_t(i)]) == 0) ctx_->programs[size_t(i)] = p;
    }
    init_programs(*ctx_, false);
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.particles_data.has_particles = true;
    sim.particles_data.main_rendering_mode = Main_Rendering_Mode::Hybrid_Experimental;
    ctx_->gpu_particles_ctx.compact_particle_count = 1;
    ctx_->shading_ctx.has_ground = true;
    ctx_->shading_ctx.ground_data.ground_style = Ground_Style::Uniform_Color;
    resize_SOIT_textures(*ctx_, int(W), int(H));
    gl::glGenFramebuffers(1, &ctx_->framebuffer5);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx_->framebuffer5);
    const GLenum draw[5] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                            GL_COLOR_ATTACHMENT4};
    gl::glDrawBuffers(5, draw);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    sim.pvm_mat[0][0] = 1;   // a camera change
    Zone_Recorder rec;
    render_viewport(*ctx_);
    auto index = [&](const char* name) {
        return std::find(rec.zones.begin(), rec.zones.end(), name) - rec.zones.begin();
    };
    const auto end = ptrdiff_t(rec.zones.size());
    EXPECT_LT(index("Render: Raymarch Volume Lowres"), index("Render: Raymarch Volume"));
    // The ground over part of the rows: the sky and the ground go under the
    // particles' image, and one pass merges it with the volume's over them.
    const char* const merged = "Render: Merging particles with raytracer and background";
    EXPECT_LT(index("Render: Raymarch Volume"), index("Render: Viewport Raymarch Skybox"));
    EXPECT_LT(index("Render: Viewport Raymarch Skybox"), index("Render: Raymarch Ground Pass"));
    EXPECT_LT(index("Render: Raymarch Ground Pass"), index(merged));
    EXPECT_LT(index(merged), index("Render: Raymarch Postprocess"));
    EXPECT_EQ(index("Render: Merging particles with raytracer"), end);
    EXPECT_EQ(index("Render: Merging particles+raytracer with background"), end);
    EXPECT_LT(index("Render: Raymarch Postprocess"), end);
    EXPECT_EQ(ctx_->gpu_particles_ctx.soit_cooldown, 10);
    for (const std::string& z : rec.zones) EXPECT_FALSE(z.starts_with("GL error")) << z;

    // The next frame of the same view takes the kept sky from where it is
    // kept (a sky shaded by height, the ground over part of the rows): no
    // copy of it, and the same merged image as the frame that drew it.
    Shading_Context& sh = ctx_->shading_ctx;
    sh.skybox_data.background_style = Background_Style::Shade;
    set3(sh.skybox_data.background_secondary_color, 0.9f, 0.2f, 0.1f);
    sh.skybox_data.background_shade_min = 20;
    sh.skybox_data.background_shade_max = 80;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    const double pitch = 20 * 3.14159265358979 / 180;  // the ground in the lowest rows
    set3(rm.cam_f, 0, float(std::cos(pitch)), float(std::sin(pitch)));
    set3(rm.cam_r, 0.5f, 0, 0);
    set3(rm.cam_u, 0, float(-0.5 * std::sin(pitch)), float(0.5 * std::cos(pitch)));
    set3(rm.cam_pos, 0, 0, 40);
    rm.use_orthographic = false;
    const Row_Span rows = ground_row_span(*ctx_);
    ASSERT_LT(rows.first, rows.last);
    ASSERT_FALSE(rows.every_row(H));
    render_viewport(*ctx_);
    const std::vector<float> drawn_sky = read_2d(TN::Render_Particles, 1);
    const float stale[4] = {7, 7, 7, 7};  // what a pass that reads the slot instead of the kept sky shows
    fill_image(TN::Render_Particles, 1, stale);
    {
        Zone_Recorder kept;
        render_viewport(*ctx_);
        auto ran = [&](const char* name) {
            return std::find(kept.zones.begin(), kept.zones.end(), name) != kept.zones.end();
        };
        EXPECT_FALSE(ran("Render: Viewport Raymarch Skybox"));
        EXPECT_FALSE(ran("Render: Viewport Skybox Kept"));
        EXPECT_TRUE(ran("Render: Raymarch Ground Pass"));
        EXPECT_TRUE(ran(merged));
    }
    const std::vector<float> kept_sky = read_2d(TN::Render_Particles, 1);
    EXPECT_LE(max_difference(kept_sky, drawn_sky), 1e-6);
    size_t shades = 0;
    for (size_t i = 4; i < kept_sky.size(); i += 4) shades += kept_sky[i] != kept_sky[i - 4];
    EXPECT_GT(shades, 0u);

    // The image pass lets the particles dim the smoke behind them whatever
    // the Render node's setting, which its exports follow.
    const PT volume = viewport_volume_program(sim, true);
    for (bool occlude : {true, false}) {
        sim.capture_data.particles_occlude_volume = occlude;
        render_viewport(*ctx_);
        const GLuint handle = GLuint(program_handle(ctx_->programs[size_t(volume)]));
        GLint sent = -1;
        gl::glGetUniformiv(handle, gl::glGetUniformLocation(handle, "volume_and_particles"), &sent);
        EXPECT_EQ(sent, 1) << "setting " << occlude;
    }
    if (ctx_->framebuffer5) gl::glDeleteFramebuffers(1, &ctx_->framebuffer5);
}


TEST_F(Render, AcceleratorFillFollowsTheUpscaledVolume) {
    smoke([](int x, int y, int z) { return x == 3 && y == 4 && z == 5 ? 1.0f : 0.0f; });
    do_mip_fill_accelerator(*ctx_);
    std::vector<float> plain = read_3d(TN::Mip0_Adv);
    auto at = [](const std::vector<float>& v, uint32_t n, int x, int y, int z) {
        return v[((size_t(z) * n + y) * n + x) * 4];
    };
    EXPECT_EQ(at(plain, N / 2, 1, 2, 2), 1.0f);   // the block of voxel (3, 4, 5)
    int marked = 0;
    for (size_t i = 0; i < plain.size(); i += 4) marked += plain[i] == 1.0f;
    EXPECT_EQ(marked, 1);

    // Upscaling: the upscaled volume and its own accelerator; Mip0_Adv stays.
    ctx_->sim_ctx.upscaling = Upscaler_Setting::X2;
    resize(TN::Advection_Upscaled, 2 * N, 2 * N, 2 * N);
    resize(TN::Mip_Adv_Upscale, N, N, N);
    std::vector<float> up(size_t(8) * N * N * N * 4, 0.0f);
    up[((size_t(20) * 2 * N + 10) * 2 * N + 6) * 4] = 1.0f;   // voxel (6, 10, 20)
    Handle h = get_texture_chain_handle(chain(TN::Advection_Upscaled), 1);
    gl::glBindTexture(GL_TEXTURE_3D, GLuint(h));
    gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 2 * N, 2 * N, 2 * N, GL_RGBA, GL_FLOAT, up.data());
    gl::glBindTexture(GL_TEXTURE_3D, 0);
    clear_volume();
    do_mip_fill_accelerator(*ctx_);
    std::vector<float> upscaled = read_3d(TN::Mip_Adv_Upscale);
    EXPECT_EQ(at(upscaled, N, 3, 5, 10), 1.0f);
    EXPECT_EQ(read_3d(TN::Mip0_Adv), plain);
}


TEST_F(Viewport, BackgroundChoices) {
    struct Case {
        const char* name;
        bool masking;
        bool backplate;   // active, but its file has no frames
        bool sky;
        bool ground;
    };
    const Case cases[] = {
        {"sky and ground", false, false, true, true},
        {"masking shows neither", true, false, false, false},
        {"a backplate without frames is not shown", false, true, true, true},
    };
    ctx_->shading_ctx.has_ground = true;
    ctx_->shading_ctx.ground_data.ground_style = Ground_Style::Grid;
    ctx_->sim_ctx.vp_checkerboard_rendering = true;
    for (const Case& c : cases) {
        ctx_->sim_ctx.debug_data.show_masking = c.masking;
        ctx_->sim_ctx.backplate.active = c.backplate;
        ctx_->sim_ctx.backplate.filename = c.backplate ? "plate_0001.png" : "";
        Zone_Recorder rec;
        render_viewport(*ctx_);
        auto has = [&](const char* z) { return std::find(rec.zones.begin(), rec.zones.end(), z) != rec.zones.end(); };
        EXPECT_EQ(has("Render: Viewport Raymarch Skybox"), c.sky) << c.name;
        EXPECT_EQ(has("Render: Raymarch Ground Pass"), c.ground) << c.name;
        EXPECT_TRUE(has("Render: Raymarch Volume")) << c.name;
        EXPECT_TRUE(ctx_->sim_ctx.uniforms_raymarch.checkerboard_rendering) << c.name;
        EXPECT_EQ(ctx_->sim_ctx.uniforms_raymarch.render_layer, Render_Layer::Render_Combined);
    }
}

}  // namespace

namespace {

// Dispatches the program the last pass left current again after one of its
// uniforms is set to another value: the passes send some of their uniforms
// as constants, which the programs read all the same.
void redispatch_with(Context& ctx, PT program, const char* name, float value, uint32_t w, uint32_t h) {
    set_uniform_1f(ctx, program, name, value);
    use_program(ctx, program);
    dispatch_program(ctx, program, w, h, 1);
    gl::glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

}  // namespace

// The ground's light passes: the volume's shadow on the ground
// (show_volumetric), the ground pixels' alpha (sdf_alpha), the image kept
// where the ground is not (composite_background), and an ambient light's
// occlusion colour and sky colour as the lighting pass takes them. Each row
// sets one option against its control.
TEST_F(Render, GroundLightPassOptions) {
    Shading_Context& sh = ctx_->shading_ctx;
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    look_down_on_a_shadowed_ground(*ctx_);
    smoke([](int x, int, int z) { return x < 8 && z > 10 ? 1.0f : 0.0f; });   // over the left half
    do_mip0(*ctx_, true, false, false);
    do_mip1(*ctx_);
    const float sky[4] = {0, 0, 1, 1};
    // Slot 0 holds the sky; every pass of the ground writes slot 1 from it.
    auto ground = [&]() {
        fill_image(TN::Render, 0, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 1, false, 0);
        return read_2d(TN::Render, 1);
    };
    auto at = [](const std::vector<float>& image, int x, int y) { return &image[(size_t(y) * W + x) * 4]; };

    sh.lights_data = {directional(0, 90, 2)};   // straight down
    const std::vector<float> control = ground();
    EXPECT_LT(at(control, 4, 16)[0], 0.1f) << "under the slab";
    EXPECT_EQ(at(control, 28, 16)[3], 1.0f);
    redispatch_with(*ctx_, PT::Raytrace_Raymarch_Ground, "show_volumetric", 0.0f, W, H);
    EXPECT_NEAR(at(read_2d(TN::Render, 1), 4, 16)[0], 0.5f * 2.0f, 1e-3) << "no volume, no shadow";
    redispatch_with(*ctx_, PT::Raytrace_Raymarch_Ground, "show_volumetric", 1.0f, W, H);
    redispatch_with(*ctx_, PT::Raytrace_Raymarch_Ground, "sdf_alpha", 0.0f, W, H);
    const std::vector<float> no_alpha = read_2d(TN::Render, 1);
    EXPECT_EQ(at(no_alpha, 28, 16)[3], 0.0f);
    EXPECT_NEAR(at(no_alpha, 28, 16)[0], at(control, 28, 16)[0], 1e-6) << "the colour stays";

    // An ambient light under the slab: its occlusion colour where the smoke
    // hides the sky, and the sky's colour as far as it inherits it.
    uniform_sky(0, 0, 1);
    sh.skybox_data.has_sun = true;
    const float blue_sky[4] = {0.2f, 0.4f, 1.0f, 1};
    auto ambient_ground = [&](const float occlusion[3], float inherit) {
        Light_Data a;
        a.tag = 3;
        a.ambient = Ambient_Light_Data{1.0f, {1, 1, 1}, 100, {occlusion[0], occlusion[1], occlusion[2]}, inherit};
        sh.lights_data = {a};
        fill_image(TN::Render_Sky_Palette, 0, blue_sky);
        fill_image(TN::Render, 0, sky);
        do_raymarch_ground(*ctx_, chain(TN::Render), 0, 1, false, 0);
        return read_2d(TN::Render, 1);
    };
    const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    const std::vector<float> plain = ambient_ground(white, 0);
    EXPECT_NEAR(at(plain, 4, 16)[1], at(plain, 28, 16)[1], 1e-3) << "a white occlusion colour darkens nothing";
    const std::vector<float> occluded = ambient_ground(red, 0);
    EXPECT_LT(at(occluded, 4, 16)[1], 0.5f * at(plain, 4, 16)[1]) << "red where the slab hides the sky";
    EXPECT_NEAR(at(occluded, 4, 16)[0], at(plain, 4, 16)[0], 1e-3);
    EXPECT_NEAR(at(occluded, 28, 16)[1], at(plain, 28, 16)[1], 1e-3) << "open sky: no occlusion";
    const std::vector<float> inherited = ambient_ground(white, 100);
    // Added to what slot 0 holds there (the sky's blue, 1).
    EXPECT_NEAR(at(inherited, 28, 16)[0], 0.5f * 0.2f, 1e-3) << "the sky's colour";
    EXPECT_NEAR(at(inherited, 28, 16)[1], 0.5f * 0.4f, 1e-3);
    EXPECT_NEAR(at(inherited, 28, 16)[2], 1.0f + 0.5f * 1.0f, 1e-3);

    // Looking level, every ray misses the ground: the sky is kept, or with
    // composite_background 0 replaced by transparent black.
    sh.lights_data = {directional(0, 90, 2)};
    set3(rm.cam_f, 0, 1, 0);
    set3(rm.cam_u, 0, 0, 1);
    set3(rm.cam_pos, 0, -100, 0);
    EXPECT_EQ(at(ground(), 16, 16)[2], 1.0f);
    redispatch_with(*ctx_, PT::Raytrace_Raymarch_Ground, "composite_background", 0.0f, W, H);
    const std::vector<float> cleared_image = read_2d(TN::Render, 1);
    const float* cleared = at(cleared_image, 16, 16);
    EXPECT_EQ(cleared[2], 0.0f);
    EXPECT_EQ(cleared[3], 0.0f);
}

// The accelerator's cells follow the full image's pixel centres: moving the
// centres by four pixels (one cell) moves the cells' spans by one cell; with
// particles alone the volume is not drawn and no cell has a span.
TEST_F(Render, AcceleratorFollowsThePixelCentresAndTheDrawnVolume) {
    Simulation_Context& sim = ctx_->sim_ctx;
    smoke([](int x, int y, int z) { return std::hypot(x + 0.5f - 6, y + 0.5f - 9, z + 0.5f - 8) < 3 ? 0.7f : 0.0f; });
    do_mip0(*ctx_, true, false, false);
    do_mip_fill_accelerator(*ctx_);
    sim.uniforms_raymarch.raymarch_accelerator = true;
    do_preraymarch_volume(*ctx_);
    const std::vector<float> centred = read_2d(TN::Render_Accelerator, 0);
    const Texture_Swap_Chain& acc = chain(TN::Render_Accelerator);
    size_t spans = 0;
    for (size_t i = 0; i < centred.size(); i += 4) spans += centred[i + 1] > centred[i];
    EXPECT_GT(spans, 0u) << "the ball is seen";
    const float shifted_offset[2] = {4.5f, 0.5f};
    set_uniform_2f(*ctx_, PT::Raytrace_Pre_Raymarch, "camera_pixel_offset", shifted_offset);
    use_program(*ctx_, PT::Raytrace_Pre_Raymarch);
    dispatch_program(*ctx_, PT::Raytrace_Pre_Raymarch, acc.w, acc.h, 1);
    const std::vector<float> shifted = read_2d(TN::Render_Accelerator, 0);
    size_t compared = 0;
    for (uint32_t y = 0; y < acc.h; y++)
        for (uint32_t x = 0; x + 1 < acc.w; x++) {
            const float* a = &shifted[(size_t(y) * acc.w + x) * 4];
            const float* b = &centred[(size_t(y) * acc.w + x + 1) * 4];
            EXPECT_NEAR(a[0], b[0], 1e-3) << x << "," << y;
            EXPECT_NEAR(a[1], b[1], 1e-3) << x << "," << y;
            compared += b[1] > b[0];
        }
    EXPECT_GT(compared, 0u);

    sim.particles_data.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    do_preraymarch_volume(*ctx_);
    const std::vector<float> particles_only = read_2d(TN::Render_Accelerator, 0);
    for (size_t i = 0; i < particles_only.size(); i += 4) {
        ASSERT_EQ(particles_only[i], 0.0f) << i / 4;
        ASSERT_EQ(particles_only[i + 1], -1.0f) << i / 4;
    }
}

// The post-process reads the bloom where in its pixel the camera ray went:
// moving the pixel centres by eight pixels moves the bloom by eight pixels.
TEST_F(Render, PostprocessReadsTheBloomAtThePixelCentres) {
    Simulation_Context& sim = ctx_->sim_ctx;
    std::vector<float> spot(size_t(W) * H * 4, 0.0f);
    for (uint32_t y = 12; y < 20; y++)
        for (uint32_t x = 4; x < 12; x++) spot[(size_t(y) * W + x) * 4] = 6.0f;
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(chain(TN::Render), 0)));
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_FLOAT, spot.data());
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    sim.bloom_intensity = 1;
    sim.uniforms_postprocess.bloom_intensity = 1;
    do_bloom(*ctx_, chain(TN::Render), 0);
    const float size[2] = {float(W), float(H)};
    auto post = [&](float dx) {
        // The image itself is black: what the pass gives is the bloom alone.
        const float black[4] = {0, 0, 0, 1};
        fill_image(TN::Render, 0, black);
        const float offset[2] = {0.5f + dx, 0.5f};
        do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false);
        return read_2d(TN::Render_Final, 0);
    };
    const std::vector<float> centred = post(0), shifted = post(8);
    double differs = 0;
    for (uint32_t y = 0; y < H; y++)
        for (uint32_t x = 0; x + 8 < W; x++) {
            const size_t a = (size_t(y) * W + x) * 4, b = (size_t(y) * W + x + 8) * 4;
            EXPECT_NEAR(shifted[a], centred[b], 1e-4) << x << "," << y;
            differs += std::abs(shifted[a] - centred[a]);
        }
    EXPECT_GT(differs, 0.1) << "the bloom has a shape to move";
}

// The lights on a shape as the lighting pass takes them: an ambient light's
// sky colour and occlusion colour, a directional light's share of the sun's
// colour; and with particles alone the smoke, not drawn, shades no shape.
// Each row against its control.
TEST_F(Shapes, ShapeLightsTakeTheSkyTheSunAndTheirOcclusion) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.shadowing_intensity = 100;
    const float pos[3] = {8, 4, 8}, grey[3] = {0.5f, 0.5f, 0.5f}, none[3] = {0, 0, 0};
    sim_test::sphere_collider(sim, pos, 3, grey, none, true);
    uniform_sky(0, 0, 1);
    sh.skybox_data.has_sun = true;
    const float blue_sky[4] = {0.2f, 0.4f, 1.0f, 1};
    auto shape = [&](const std::vector<Light_Data>& lights) {
        sh.lights_data = lights;
        fill_image(TN::Render_Sky_Palette, 0, blue_sky);
        do_lighting_and_scattering(*ctx_, false, false, false, false, false, false, false);
        fill_image(TN::Render_Sky_Palette, 0, blue_sky);
        const std::vector<float> image = render_scene();
        const float* p = pixel(image, 20, 16);   // the +x side
        return std::array<float, 3>{p[0], p[1], p[2]};
    };
    auto ambient = [](const float occlusion[3], float inherit) {
        Light_Data a;
        a.tag = 3;
        a.ambient = Ambient_Light_Data{0.6f, {1, 1, 1}, 100, {occlusion[0], occlusion[1], occlusion[2]}, inherit};
        return a;
    };
    const float white[3] = {1, 1, 1}, red[3] = {1, 0, 0};
    smoke([](int x, int, int) { return x >= 13 ? 1.0f : 0.0f; });   // a wall beyond the +x side

    const std::array<float, 3> plain = shape({ambient(white, 0)});
    EXPECT_GT(plain[1], 0.1f);
    EXPECT_NEAR(plain[0], plain[2], 1e-3);
    const std::array<float, 3> occluded = shape({ambient(red, 0)});
    EXPECT_LT(occluded[1], 0.7f * plain[1]) << "the wall hides the sky from the +x side: red";
    const std::array<float, 3> inherited = shape({ambient(white, 100)});
    EXPECT_GT(inherited[2], 2.0f * inherited[0]) << "the sky's blue";

    // A directional light that is the sky's sun, from +x, with the wall gone.
    smoke([](int, int, int) { return 0.0f; });
    Light_Data sun = directional(90, 0, 1);
    sh.skybox_data.sun_light_data = sun.directional;
    const std::array<float, 3> own = shape({sun});
    EXPECT_NEAR(own[0], own[2], 1e-3);
    sun.directional.inherit_sun = 1;
    sh.skybox_data.sun_light_data = sun.directional;
    const std::array<float, 3> sunlit = shape({sun});
    EXPECT_GT(sunlit[2], 2.0f * sunlit[0]) << "the sun's colour from the sky";

    // The wall between the shape and its light: shaded while the volume is
    // drawn, not with particles alone.
    smoke([](int x, int, int) { return x >= 13 ? 1.0f : 0.0f; });
    sun.directional.inherit_sun = 0;
    sh.skybox_data.sun_light_data = sun.directional;
    const float behind_wall = shape({sun})[0];
    sim.particles_data.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    const float particles_only = shape({sun})[0];
    EXPECT_GT(particles_only, 2.0f * behind_wall + 0.05f);
}

// The anti-aliasing of the shapes' edges compares a pixel with neighbours
// `upscale` pixels away: at 1 a pixel two columns from an edge is not on it,
// at 2 it is and is blended.
TEST_F(Render, AntiAliasingReachesAcrossTheUpscale) {
    const Texture_Swap_Chain& final_image = chain(TN::Render_Final);
    std::vector<float> edge(size_t(final_image.w) * final_image.h * 4, 0.0f);
    for (uint32_t y = 0; y < final_image.h; y++)
        for (uint32_t x = 16; x < final_image.w; x++)
            for (int c = 0; c < 4; c++) edge[(size_t(y) * final_image.w + x) * 4 + c] = 1.0f;
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(final_image, 0)));
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(final_image.w), GLsizei(final_image.h), GL_RGBA, GL_FLOAT,
                        edge.data());
    gl::glBindTexture(GL_TEXTURE_2D, 0);
    do_raymarch_sdf_postprocess(*ctx_, final_image, 0, 1, false, true);
    auto red = [&](const std::vector<float>& image, uint32_t x) { return image[(size_t(8) * final_image.w + x) * 4]; };
    const std::vector<float> near = read_2d(TN::Render_Final, 1);
    EXPECT_EQ(red(near, 14), 0.0f) << "two columns off the edge";
    EXPECT_GT(red(near, 15), 0.0f) << "on the edge";
    redispatch_with(*ctx_, PT::Raytrace_Postprocess_FXAA, "upscale", 2.0f, final_image.w, final_image.h);
    const std::vector<float> wide = read_2d(TN::Render_Final, 1);
    EXPECT_GT(red(wide, 14), 0.0f) << "two columns off the edge, neighbours two apart";
    EXPECT_EQ(red(wide, 12), 0.0f);
}

// The anti-aliasing pixel by pixel against its rule: a pixel whose five-point
// luminance range reaches the threshold takes half of the mean of its two
// neighbours across the edge (the axis with the larger second difference),
// the others are copied; neighbours past the image's border are its edge
// pixels. Blocks of hard edges in both orientations, a faint ramp below the
// threshold and the border rows and columns.
TEST_F(Render, AntiAliasingBlendsEdgePixelsAcrossTheirEdgeAndCopiesTheRest) {
    const Texture_Swap_Chain& final_image = chain(TN::Render_Final);
    const int w = int(final_image.w), h = int(final_image.h);
    std::vector<float> image(size_t(w) * h * 4);
    uint32_t seed = 99;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float* p = &image[(size_t(y) * w + x) * 4];
            seed = seed * 1664525u + 1013904223u;
            const bool ramp = x >= w / 2 && y >= h / 2;
            const float v = ramp ? 0.5f + 0.001f * float(x) : ((x / 3 + y / 5) % 2 ? 0.9f : 0.1f);
            p[0] = v, p[1] = ramp ? v : 0.5f * v + float(seed >> 28) / 64.0f, p[2] = 1.0f - v;
            p[3] = float(seed >> 24) / 255.0f;
        }
    gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(final_image, 0)), 0, 0, 0, w, h, GL_RGBA, GL_FLOAT,
                            image.data());
    do_raymarch_sdf_postprocess(*ctx_, final_image, 0, 1, false, true);
    const std::vector<float> got = read_2d(TN::Render_Final, 1);
    auto at = [&](int x, int y) { return &image[(size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)) * 4]; };
    auto lum = [](const float* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; };
    int blended = 0, copied = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const float *m = at(x, y), *n = at(x, y + 1), *s = at(x, y - 1), *e = at(x + 1, y), *o = at(x - 1, y);
            const float lm = lum(m), ln = lum(n), ls = lum(s), le = lum(e), lw = lum(o);
            const float hi = std::max({lm, ln, ls, le, lw}), lo = std::min({lm, ln, ls, le, lw});
            const float threshold = std::max(0.0312f, 0.125f * hi);
            const float along_y = std::abs(ln + ls - 2 * lm), along_x = std::abs(le + lw - 2 * lm);
            const bool edge = !(hi - lo < threshold);
            (edge ? blended : copied)++;
            // Where a comparison is a tie to rounding, the pass may take either side.
            std::vector<std::array<float, 4>> allowed;
            for (bool blend : {edge, !edge})
                for (bool horizontal : {along_y >= along_x, along_y < along_x}) {
                    std::array<float, 4> v;
                    for (int c = 0; c < 4; c++) {
                        const float across = horizontal ? 0.5f * (n[c] + s[c]) : 0.5f * (e[c] + o[c]);
                        v[c] = blend ? m[c] + 0.5f * (across - m[c]) : m[c];
                    }
                    allowed.push_back(v);
                    if (std::abs(along_y - along_x) > 1e-5f) break;
                }
            if (std::abs(hi - lo - threshold) > 1e-5f) allowed.resize(allowed.size() > 2 ? 2 : 1);
            const float* g = &got[(size_t(y) * w + x) * 4];
            bool matches = false;
            for (const std::array<float, 4>& v : allowed) {
                bool all = true;
                for (int c = 0; c < 4; c++) all = all && std::abs(g[c] - v[c]) <= 1e-5f;
                matches = matches || all;
            }
            ASSERT_TRUE(matches) << x << "," << y << ": " << g[0] << " " << g[1] << " " << g[2] << " " << g[3]
                                 << ", by the rule " << allowed[0][0] << " " << allowed[0][1] << " " << allowed[0][2]
                                 << " " << allowed[0][3];
        }
    EXPECT_GT(blended, w * h / 8);
    EXPECT_GT(copied, w * h / 8);
}

// The viewport draws its sky once and keeps it while the camera and the sky
// settings stay: a frame after one that did not change them (the smoke
// moved) copies the kept sky, and its image is the one drawing the sky
// again gives. Each change to what the sky is drawn from draws it again,
// and the image then differs from the one before it.
TEST_F(Viewport, TheSkyIsDrawnOnceWhileTheCameraAndTheSkyStay) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    sh.has_ground = true;
    sh.ground_data.ground_style = Ground_Style::Grid;
    sh.skybox_data.background_style = Background_Style::Atmosphere;
    set3(sh.skybox_data.background_atm_color, 0.9f, 0.6f, 0.3f);
    sh.skybox_data.has_sun = true;
    sh.skybox_data.background_atm_MIE = 100;
    // A perspective camera looking a little down, over the horizon.
    rm.use_orthographic = false;
    set3(rm.cam_pos, 0, -60, 10);
    set3(rm.cam_f, 0, 0.98f, -0.2f);
    set3(rm.cam_u, 0, 0.2f, 0.98f);
    smoke([](int x, int, int z) { return x < 8 && z > 4 ? 0.5f : 0.0f; });
    auto frame = [&](bool* drew_sky) {
        Zone_Recorder rec;
        render_viewport(*ctx_);
        *drew_sky = std::count(rec.zones.begin(), rec.zones.end(), "Render: Viewport Raymarch Skybox") > 0;
        return read_2d(TN::Render_Final, 0);
    };
    auto redrawn = [&] {
        ctx_->viewport_sky.valid = false;
        bool drew = false;
        std::vector<float> image = frame(&drew);
        EXPECT_TRUE(drew);
        return image;
    };
    bool drew = false;
    std::vector<float> before = frame(&drew);
    ASSERT_TRUE(drew);
    smoke([](int x, int, int z) { return x > 8 && z > 6 ? 0.5f : 0.0f; });
    ctx_->volume_generation++;
    const std::vector<float> kept = frame(&drew);
    EXPECT_FALSE(drew) << "the camera and the sky stayed";
    EXPECT_NE(kept, before) << "the smoke moved";
    EXPECT_LE(max_difference(kept, redrawn()), 0.0f);
    before = kept;

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"the camera turns", [&] { set3(rm.cam_r, 0.995f, 0.1f, 0); }},
        {"the camera moves", [&] { set3(rm.cam_pos, 4, -60, 12); }},
        {"the sky's colour", [&] { set3(sh.skybox_data.background_color, 0.1f, 0.2f, 0.9f); }},
        {"the horizon's colour", [&] { set3(sh.skybox_data.background_atm_color, 0.2f, 0.9f, 0.3f); }},
        {"the sun", [&] { sh.skybox_data.sun_light_data.elevation = 3; }},
        {"the sky's style", [&] { sh.skybox_data.background_style = Background_Style::Uniform_Color; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.apply();
        const std::vector<float> image = frame(&drew);
        EXPECT_TRUE(drew);
        EXPECT_NE(image, before);
        EXPECT_LE(max_difference(image, redrawn()), 0.0f);
        frame(&drew);
        EXPECT_FALSE(drew) << "kept again";
        before = image;
    }
}

// A redraw of a scene that has not changed but for the camera keeps the
// light volume and the mips: no lighting pass runs, and the image is the one
// a lit render from the new camera gives. A change to what the lighting
// reads (a light, the shading, the fields, the lighting quality, the lit
// mode) lights again, and so does a camera move when the scattering's phase
// turns with the view.
TEST_F(Viewport, RedrawFromAMovedCameraKeepsTheLightingUntilWhatItReadsChanges) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    smoke([](int x, int y, int z) {
        const float dx = float(x) - 7.5f, dy = float(y) - 7.5f, dz = float(z) - 7.5f;
        return dx * dx + dy * dy + dz * dz < 25.0f ? 0.8f : 0.0f;
    });
    auto lit = [](const std::vector<std::string>& zones) {
        return std::count(zones.begin(), zones.end(), "Render: Lighting") > 0;
    };
    auto redraw_lights = [&] {
        Zone_Recorder rec;
        render_viewport(*ctx_);
        return lit(rec.zones);
    };
    auto move_camera = [&](float x) {
        set3(rm.cam_pos, x, -100, 3);
        std::memcpy(sim.cam_pos, rm.cam_pos, sizeof sim.cam_pos);
        sim.cam_fov += 1;
        // The particles keep the last frame's camera for their motion.
        ctx_->gpu_particles_ctx.prev_pvm_mat[0][0] += 1;
    };
    ASSERT_TRUE(redraw_lights());
    EXPECT_FALSE(redraw_lights());
    move_camera(2);
    {
        Zone_Recorder rec;
        render_viewport(*ctx_);
        EXPECT_FALSE(lit(rec.zones));
        EXPECT_EQ(std::count(rec.zones.begin(), rec.zones.end(), "Render: Mip0"), 0);
        EXPECT_EQ(std::count(rec.zones.begin(), rec.zones.end(), "Render: Raymarch Volume"), 1);
    }
    // The exposure works on the finished image.
    sim.uniforms_postprocess.exposure = 2;
    EXPECT_FALSE(redraw_lights());
    const std::vector<float> kept = read_2d(TN::Render_Final, 0);
    ctx_->viewport_lighting.valid = false;
    ASSERT_TRUE(redraw_lights());
    const std::vector<float> relit = read_2d(TN::Render_Final, 0);
    ASSERT_EQ(kept.size(), relit.size());
    float worst = 0;
    for (size_t i = 0; i < kept.size(); i++) worst = std::max(worst, std::abs(kept[i] - relit[i]));
    EXPECT_LE(worst, 1e-5f);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"a light's intensity", [&] { sh.lights_data[0].directional.intensity = 2; }},
        {"a second light", [&] { sh.lights_data.push_back(directional(90, 30, 1)); }},
        {"the shadowing", [&] { sh.shadowing_intensity += 10; }},
        {"the fields (a step)", [&] { ctx_->volume_generation++; }},
        {"the lighting quality", [&] { sim.lighting_quality_multiplier = 2; }},
        {"the lit mode", [&] { sim.unlit_mode = true; }},
        {"an export image in between", [&] { ctx_->viewport_lighting.valid = false; }},
        {"the camera, with a phase that turns with the view",
         [&] {
             sh.mopf_octaves = 2;
             sh.mopf_phase_excentricity = 0.5;
             EXPECT_TRUE(redraw_lights());
             move_camera(-2);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        EXPECT_FALSE(redraw_lights());
        change.apply();
        EXPECT_TRUE(redraw_lights());
        EXPECT_FALSE(redraw_lights());
    }
}
