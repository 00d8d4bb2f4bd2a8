// The render passes on llvmpipe: small volumes (16^3) and small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/simulator_run_postprocess.h"
#include "cindrova2/simulator/simulator_run_raymarch.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;

namespace {

// Every program the lighting, ray-march, post-processing and viewport passes run.
const PT render_programs[] = {
    PT::Mip_Reduction, PT::Mip_Reduction_Convert_2, PT::Mip_Reduction_Convert_4, PT::Mip_Reduction_Convert_8,
    PT::Mip_Reduction_Convert_16, PT::Mip_Fill_Accelerator, PT::Lighting_X_Blur, PT::Lighting_Y_Blur,
    PT::Lighting_Z_Blur, PT::Lighting_Simple, PT::Mip_Inject_Colliders_2, PT::Mip_Inject_Colliders_4,
    PT::Mip_Inject_Colliders_8, PT::Mip_Inject_Colliders_16, PT::Mip_X_Blur, PT::Mip_Y_Blur, PT::Mip_Z_Blur,
    PT::Mip_Mixing, PT::Raytrace_Raymarch_Combustion, PT::Raytrace_Raymarch_Colored_Smoke,
    PT::Raytrace_Raymarch_Combustion_SOIT, PT::Raytrace_Raymarch_Colored_Smoke_SOIT, PT::Raytrace_Raymarch_Skybox,
    PT::Raytrace_Raymarch_Ground, PT::Raytrace_Raymarch_LW_Combustion, PT::Raytrace_Raymarch_LW_Colored_Smoke,
    PT::Raytrace_Raymarch_LW_Combustion_SOIT, PT::Raytrace_Raymarch_LW_Colored_Smoke_SOIT,
    PT::Raytrace_Raymarch_Unlit_LW_Combustion, PT::Raytrace_Raymarch_Unlit_LW_Colored_Smoke,
    PT::Raytrace_Pre_Raymarch, PT::Raytrace_Postprocess, PT::Raytrace_Postprocess_FXAA, PT::Raytrace_Postprocess_Sec,
    PT::Bloom_Select_Color, PT::Bloom_H_Blur, PT::Bloom_V_Blur, PT::Copy,
    // The export images of the preview.
    PT::Render_Backcolor, PT::Compose_Shadow_RGB, PT::Unmultiply_Alpha, PT::Defringe, PT::Solidify,
    PT::Gamma_Compress, PT::Alpha_Only, PT::Assemble_Normal, PT::Assemble_SixPoints, PT::Expand_Borders,
    PT::Expand_Borders2, PT::Masking_2, PT::Masking_4, PT::Masking_8, PT::Masking_16,
};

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
        ctx_ = sim_test::make_render_context(render_programs, N, W, H);
        clear_volume();
    }
    void TearDown() override {
        if (!ctx_) return;
        sim_test::release_render_context(*ctx_);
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
    Light_Data directional(float azimuth, float elevation, float intensity) {
        Light_Data l;
        l.tag = 2;
        l.directional = Directional_Light_Data{azimuth, elevation, intensity, {1, 1, 1}, 0};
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
    sh.skybox_data.background_intensity = 100;   // percent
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


TEST_F(Render, PostprocessFormulas) {
    struct Case {
        int mode;
        float exposure;
        float gamma;
        float contrast;
        float expected(float c) const {
            c *= std::exp2(exposure);
            if (mode == 1) c = c / (1 + c);
            if (mode == 3) c = 1 - std::exp(-c);
            c = (c - 0.5f) * (1 + contrast) + 0.5f;
            c = std::max(c, 0.0f);
            return gamma > 0 ? std::pow(c, 1 / gamma) : c;
        }
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 2.2f, 0}, {3, -1, 2, 0}, {0, 0, 0, 0.5f}, {1, 2, 0, -0.25f}};
    const float in[4] = {1.0f, 0.5f, 0.25f, 0.75f};
    fill_image(TN::Render, 0, in);
    for (const Case& c : cases) {
        Uniforms_Postprocess& pp = ctx_->sim_ctx.uniforms_postprocess;
        pp.hdr_tonemapping_mode = c.mode;
        pp.exposure = c.exposure;
        pp.real_gamma = c.gamma;
        pp.contrast = c.contrast;
        const float size[2] = {float(W), float(H)};
        const float offset[2] = {0.5f, 0.5f};
        do_raymarch_postprocess(*ctx_, chain(TN::Render), 0, chain(TN::Render_Final), size, offset, false);
        std::vector<float> out = read_2d(TN::Render_Final, 0);
        // The colour channels stay grey-balanced only for equal inputs, so
        // saturation (0) leaves each channel on its own.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], c.expected(in[k]), 1e-4) << c.mode << " channel " << k;
        EXPECT_EQ(out[3], 0.75f);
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
        "Render: Viewport", "Render: Lighting", "Particles: Inject values color", "Render: Mip0",
        "Mip Accelerator Fill", "Render: Mip1", "Render: Mip2", "Render: Mip2 Shadow", "Render: Mip3",
        "Render: Lighting", "Render: Light 0", "Render: Scattering", "Render: Mip0 Scatter",
        "Render: Mip Inject Colliders", "Render: Mip1", "Render: Mip2", "Render: Mip3", "Render: Mip Bloom Blur",
        "Render: Mip Bloom Mixing", "Render: Viewport Pre Raymarch", "Render: Viewport Raymarch Skybox",
        "Render: Raymarch Ground Pass", "Render: Raymarch Ground", "Render: Raymarch Ground Light 0",
        "Render: Raymarch Volume", "Render: Bloom", "Render: Raymarch Postprocess",
        "Render: Raymarch SDF FXAA Postprocess", "Render: Raymarch Secondary Postprocess",
    };
    EXPECT_EQ(rec.zones, expected);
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
    EXPECT_EQ(rec.zones.back(), "Render: Viewport Raymarch Skybox");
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

TEST_F(Render, GroundIsLitAndShadowedByTheSmoke) {
    Simulation_Context& sim = ctx_->sim_ctx;
    Shading_Context& sh = ctx_->shading_ctx;
    sh.has_ground = true;
    sh.ground_data.ground_style = Ground_Style::Uniform_Color;
    set3(sh.ground_data.ground_primary, 0.5f, 0.5f, 0.5f);
    sh.ground_data.ground_shadow = 100;
    sh.shadowing_intensity = 100;
    sh.lights_data = {directional(0, 90, 2)};   // straight down
    // Looking down on the ground from above, through a smoke slab that
    // covers the left half of the box.
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set3(rm.cam_pos, 0, 0, 100);
    set3(rm.cam_f, 0, 0, -1);
    set3(rm.cam_r, 1, 0, 0);
    set3(rm.cam_u, 0, 1, 0);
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
        EXPECT_GT(*std::max_element(out.begin(), out.end()), 0.0f) << int(c.capture);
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
}


TEST(SoitPrepass, CooldownAfterACameraOrTimeChange) {
    auto ctx = sim_test::make_context();
    Simulation_Context& sim = ctx->sim_ctx;
    GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
    sim.viewport_SOIT_quality = SOIT_Quality::Low;
    sim.pvm_mat[0][0] = 1;   // differs from the stored previous camera
    Soit_Prepass first = soit_prepass_step(*ctx, true);
    EXPECT_TRUE(first.run);
    EXPECT_TRUE(first.lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);
    for (int frame = 1; frame <= 9; frame++) {
        Soit_Prepass p = soit_prepass_step(*ctx, true);
        EXPECT_TRUE(p.run && p.lowres) << frame;
    }
    Soit_Prepass tenth = soit_prepass_step(*ctx, true);
    EXPECT_FALSE(tenth.run);
    EXPECT_FALSE(tenth.lowres);
    EXPECT_EQ(gp.soit_cooldown, 0);
    sim.simulation_time = 0.5;   // a time change starts over
    EXPECT_TRUE(soit_prepass_step(*ctx, true).lowres);
    EXPECT_EQ(gp.soit_cooldown, 10);

    sim.viewport_SOIT_quality = SOIT_Quality::High;   // every frame, full resolution
    for (int frame = 0; frame < 12; frame++) {
        Soit_Prepass p = soit_prepass_step(*ctx, true);
        EXPECT_TRUE(p.run);
        EXPECT_FALSE(p.lowres);
    }
    // Without hybrid particles only the previous camera and time follow.
    sim.pvm_mat[1][1] = 2;
    sim.simulation_time = 1.5;
    gp.soit_cooldown = 3;
    EXPECT_FALSE(soit_prepass_step(*ctx, false).run);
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
    EXPECT_LT(index("Render: Raymarch Volume"), index("Render: Merging particles with raytracer"));
    EXPECT_LT(index("Render: Merging particles with raytracer"), index("Render: Viewport Raymarch Skybox"));
    EXPECT_LT(index("Render: Viewport Raymarch Skybox"), index("Render: Raymarch Ground Pass"));
    EXPECT_LT(index("Render: Raymarch Ground Pass"), index("Render: Merging particles+raytracer with background"));
    EXPECT_LT(index("Render: Merging particles+raytracer with background"), index("Render: Raymarch Postprocess"));
    EXPECT_LT(index("Render: Raymarch Postprocess"), end);
    EXPECT_EQ(ctx_->gpu_particles_ctx.soit_cooldown, 10);
    for (const std::string& z : rec.zones) EXPECT_FALSE(z.starts_with("GL error")) << z;
    if (ctx_->framebuffer5) gl::glDeleteFramebuffers(1, &ctx_->framebuffer5);
    if (ctx_->vao) gl::glDeleteVertexArrays(1, &ctx_->vao);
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
