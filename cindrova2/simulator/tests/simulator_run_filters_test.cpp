#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_filters.h"
#include "cindrova2/simulator/uniforms.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using IF = Internal_Texture_Format;
using AM = Texture_Addressing_Mode;

namespace {

constexpr int N = 32;

using Image = std::vector<float>;   // RGBA, row y at index y × N

Image make_image(const std::function<std::array<float, 4>(int, int)>& f) {
    Image img(size_t(N * N * 4));
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            auto c = f(x, y);
            for (int k = 0; k < 4; k++) img[size_t((y * N + x) * 4 + k)] = c[size_t(k)];
        }
    return img;
}

float at(const Image& img, int x, int y, int k) { return img[size_t((y * N + x) * 4 + k)]; }

const PT filter_programs[] = {
    PT::Raytrace_Postprocess_Filter_Abstraction, PT::Raytrace_Postprocess_Filter_AKF,
    PT::Raytrace_Postprocess_Filter_FDoG,        PT::Raytrace_Postprocess_Filter_FXDoG,
    PT::Raytrace_Postprocess_Filter_GAU_H,       PT::Raytrace_Postprocess_Filter_GAU_V,
    PT::Raytrace_Postprocess_Filter_LIC,         PT::Raytrace_Postprocess_Filter_P_FDoG,
    PT::Raytrace_Postprocess_Filter_P_FXDoG,     PT::Raytrace_Postprocess_Filter_SST,
    PT::Raytrace_Postprocess_Filter_TFM,         PT::Raytrace_Postprocess_Filter_ChromaticAbberations,
    PT::Raytrace_Postprocess_Filter_EdgeDetect,  PT::Raytrace_Postprocess_Filter_Kuwahara,
    PT::Copy,
};

// A context with the filter programs, a two-slot image chain, a three-slot
// work chain and the sector-mask texture, all N × N.
class Filters : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_context();
        for (PT t : filter_programs) ctx_->programs[size_t(t)] = program_table()[size_t(t)];
        init_programs(*ctx_, false);
        image_ = make_texture_chain(TN::Render_Final, IF::RGBA32F, N, N, 0, true, AM::Clamp, false, 2);
        work_ = make_texture_chain(TN::Render_Extra, IF::RGBA32F, N, N, 0, true, AM::Clamp, false, 3);
        k0() = make_texture_chain(TN::K0_Texture, IF::RGBA32F, 32, 32, 0, true, AM::Clamp, false, 3);
        ctx_->sim_ctx.render_size[0] = N;
        ctx_->sim_ctx.render_size[1] = N;
        forget_sector_masks();
        Uniforms_Postprocess_Secondary& u = ctx_->sim_ctx.uniforms_postprocess_secondary;
        u.post_proc_extra_AKF_radius = 4;
        u.post_proc_extra_AKF_anisotropy = 0.5f;
        u.post_proc_extra_AKF_sharpness = 0.7f;
        u.post_proc_extra_GAU_sigma = 2;
        u.post_proc_extra_LIC_sigma = 3;
        u.post_proc_extra_FDOG_sigma_m = 3;
        u.post_proc_extra_FDOG_phi = 2;
        u.post_proc_extra_FXDOG_sigma_m = 3;
        u.post_proc_extra_FXDOG_contrast = 0.017f;
        u.post_proc_extra_FXDOG_luminosity = 0.3f;
        u.post_proc_extra_P_FDOG_sigma_e = 1;
        u.post_proc_extra_P_FDOG_sigma_r = 1.6f;
        u.post_proc_extra_P_FDOG_tau = 0.99f;
        u.post_proc_extra_P_FXDOG_sigma = 1.4f;
        u.post_proc_extra_P_FXDOG_k = 1.6f;
        u.post_proc_extra_P_FXDOG_p = 21.7f;
    }
    void TearDown() override {
        if (!ctx_) return;
        gl::glUseProgram(0);
        delete_texture_chain(image_);
        delete_texture_chain(work_);
        delete_texture_chain(k0());
        fini_programs(*ctx_);
        forget_sector_masks();
    }

    Texture_Swap_Chain& k0() { return ctx_->textures[size_t(TN::K0_Texture)]; }
    Uniforms_Postprocess_Secondary& u() { return ctx_->sim_ctx.uniforms_postprocess_secondary; }

    static void upload(const Texture_Swap_Chain& chain, int64_t slot, const Image& img) {
        gl::glTextureSubImage2D(GLuint(get_texture_chain_handle(chain, slot)), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT,
                                img.data());
    }
    static Image read(const Texture_Swap_Chain& chain, int64_t slot, int w = N, int h = N) {
        gl::glFinish();
        Image out(size_t(w * h * 4));
        gl::glGetTextureImage(GLuint(get_texture_chain_handle(chain, slot)), 0, GL_RGBA, GL_FLOAT,
                              GLsizei(out.size() * 4), out.data());
        return out;
    }
    // The style applied to `img` in image slot 1; answers slot 1 afterwards.
    Image stylise(Rendering_Style style, const Image& img) {
        u().rendering_style = int32_t(style);
        upload(image_, 1, img);
        do_raymarch_postprocess_extra(*ctx_, image_, work_);
        return read(image_, 1);
    }
    // One Gaussian pass straight on the work chain, slot 0 into slot 1.
    Image gaussian(PT program, const Image& img, float sigma, bool force_alpha_one) {
        upload(work_, 0, img);
        bind_texture_chain(*ctx_, work_, 0, 0);
        bind_image_chain(*ctx_, work_, 0, 1);
        set_uniform_1f(*ctx_, program, "sigma", sigma);
        set_uniform_bool(*ctx_, program, "force_alpha_one", force_alpha_one);
        dispatch_program(*ctx_, program, N, N, 1);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        return read(work_, 1);
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
    Texture_Swap_Chain image_, work_;
};

Image constant(float r, float g, float b, float a) {
    return make_image([=](int, int) { return std::array<float, 4>{r, g, b, a}; });
}
// Dark on the left, bright from column N/2.
Image step_edge() {
    return make_image([](int x, int) { return x < N / 2 ? std::array<float, 4>{0.1f, 0.1f, 0.1f, 1} : std::array<float, 4>{0.9f, 0.8f, 0.7f, 1}; });
}
// A smooth, direction-rich pattern.
Image texture_pattern() {
    return make_image([](int x, int y) {
        float v = 0.5f + 0.4f * std::sin(0.7f * x + 0.3f * y) * std::cos(0.4f * y);
        return std::array<float, 4>{v, 0.5f * v + 0.2f, 1.0f - v, 1};
    });
}

bool all_finite(const Image& img) {
    for (float v : img)
        if (!std::isfinite(v)) return false;
    return true;
}

float max_difference(const Image& a, const Image& b) {
    float d = 0;
    for (size_t i = 0; i < a.size(); i++) d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

}  // namespace

TEST(SectorMasks, SectorsCornersAndBlur) {
    const std::vector<float> m = sector_masks();
    ASSERT_EQ(m.size(), size_t(4 * 32 * 32));
    auto mask = [&](int x, int y, int k) { return m[size_t((y * 32 + x) * 4 + k)]; };
    // Sector 0 looks along +x; sector 1 a turn of 1/8 clockwise from it (y' < 0).
    EXPECT_EQ(mask(31, 16, 0), 1.0f);
    EXPECT_EQ(mask(31, 16, 1), 0.0f);
    EXPECT_EQ(mask(24, 8, 1), 1.0f);
    EXPECT_EQ(mask(16, 1, 2), 1.0f);   // straight along -y
    EXPECT_EQ(mask(8, 8, 3), 1.0f);
    // The corners lie at radius 16 or more: 0 in every sector.
    for (int k = 0; k < 4; k++)
        for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 31}, std::pair{31, 31}})
            EXPECT_EQ(mask(x, y, k), 0.0f) << x << "," << y << " sector " << k;
    // Each sector covers about an eighth of the disc, and no two overlap.
    for (int k = 0; k < 4; k++) {
        int count = 0;
        for (int i = 0; i < 32 * 32; i++) count += m[size_t(i * 4 + k)] > 0;
        EXPECT_NEAR(count, 3.14159 * 256 / 8, 12) << k;
    }
    for (int i = 0; i < 32 * 32; i++)
        EXPECT_LE(m[size_t(i * 4)] + m[size_t(i * 4 + 1)] + m[size_t(i * 4 + 2)] + m[size_t(i * 4 + 3)], 1.0f);

    EXPECT_EQ(sector_mask_sigma(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(sector_mask_sigma(0.0f), 7.75f);
}

TEST_F(Filters, EveryFilterProgramLinksWithItsTableSize) {
    for (PT t : filter_programs) {
        const auto& c = std::get<Program_Compute>(ctx_->programs[size_t(t)]);
        EXPECT_NE(c.handle, 0u) << program_type_name(t);
        const uint32_t* expected = sim_test::expected_local_size(t);
        for (int a = 0; a < 3; a++) EXPECT_EQ(c.local_size[a], expected[a]) << program_type_name(t);
    }
}

TEST_F(Filters, RealisticAndPixelizedLeaveTheImage) {
    const Image img = texture_pattern();
    upload(image_, 0, constant(0.25f, 0.25f, 0.25f, 1));
    for (Rendering_Style s : {Rendering_Style::Realistic, Rendering_Style::Pixelized}) {
        EXPECT_EQ(stylise(s, img), img);
        EXPECT_EQ(at(read(image_, 0), 3, 3, 0), 0.25f);
    }
    // Stored values outside the enumeration run no pass either.
    for (int32_t stored : {-1, 10, 300}) {
        u().rendering_style = stored;
        upload(image_, 1, img);
        do_raymarch_postprocess_extra(*ctx_, image_, work_);
        EXPECT_EQ(read(image_, 1), img) << stored;
    }
    EXPECT_FALSE(sector_mask_state().built);
}

TEST_F(Filters, GaussianKeepsConstantsAndImpulseSums) {
    for (PT p : {PT::Raytrace_Postprocess_Filter_GAU_H, PT::Raytrace_Postprocess_Filter_GAU_V}) {
        Image flat = gaussian(p, constant(0.3f, 0.6f, 0.9f, 0.5f), 3.0f, false);
        EXPECT_LT(max_difference(flat, constant(0.3f, 0.6f, 0.9f, 0.5f)), 1e-5) << program_type_name(p);

        Image impulse = constant(0, 0, 0, 0);
        impulse[size_t((16 * N + 16) * 4)] = 1.0f;
        Image blurred = gaussian(p, impulse, 2.0f, false);
        double sum = 0;
        for (int i = 0; i < N * N; i++) sum += blurred[size_t(i * 4)];
        EXPECT_NEAR(sum, 1.0, 1e-5);
        EXPECT_LT(at(blurred, 16, 16, 0), 0.25f);   // spread out...
        // ...along its own axis only.
        bool horizontal = p == PT::Raytrace_Postprocess_Filter_GAU_H;
        EXPECT_GT(at(blurred, horizontal ? 18 : 16, horizontal ? 16 : 18, 0), 0.05f);
        EXPECT_EQ(at(blurred, horizontal ? 16 : 18, horizontal ? 18 : 16, 0), 0.0f);

        // Sigma 0 copies; force_alpha_one sets alpha only.
        Image same = gaussian(p, impulse, 0.0f, true);
        EXPECT_EQ(at(same, 16, 16, 0), 1.0f);
        EXPECT_EQ(at(same, 3, 3, 3), 1.0f);
    }
}

TEST_F(Filters, EdgeDetectionFindsAStepAndNothingInAFlatImage) {
    u().edge_detect_color[0] = 1.0f;
    u().edge_detect_color[1] = 0.5f;
    u().edge_detect_color[2] = 0.0f;
    u().edge_detect_ramp = 4.0f;
    u().edge_detect_base = 0.0f;
    for (int style = 0; style < 4; style++) {
        SCOPED_TRACE(style);
        u().edge_detect_style = style;
        bool alpha = style == 1 || style == 3;
        Image flat = stylise(Rendering_Style::Edge_detect_filter, constant(0.5f, 0.5f, 0.5f, 1));
        EXPECT_LT(max_difference(flat, constant(0, 0, 0, 1)), 1e-5);

        Image edge = alpha ? make_image([](int x, int) { return std::array<float, 4>{0.5f, 0.5f, 0.5f, x < N / 2 ? 0.0f : 1.0f}; })
                           : step_edge();
        Image out = stylise(Rendering_Style::Edge_detect_filter, edge);
        EXPECT_GT(at(out, N / 2, 10, 0), 0.2f);
        EXPECT_NEAR(at(out, N / 2, 10, 1), 0.5f * at(out, N / 2, 10, 0), 1e-5);   // the edge colour
        EXPECT_LT(at(out, N / 2 - 3, 10, 0), 1e-5f);
        EXPECT_LT(at(out, N / 2 + 3, 10, 0), 1e-5f);
    }
    // The base keeps the image under the overlay.
    u().edge_detect_style = 0;
    u().edge_detect_base = 1.0f;
    Image flat = stylise(Rendering_Style::Edge_detect_filter, constant(0.5f, 0.25f, 0.125f, 1));
    EXPECT_LT(max_difference(flat, constant(0.5f, 0.25f, 0.125f, 1)), 1e-5);
}

TEST_F(Filters, ChromaticAberrationScalesRedOutAndBlueIn) {
    // One white dot 10 pixels right of the centre (pixel centres at x + 0.5).
    Image dot = make_image([](int x, int y) {
        bool on = x == N / 2 + 10 && y == N / 2;
        return std::array<float, 4>{on ? 1.0f : 0.0f, on ? 1.0f : 0.0f, on ? 1.0f : 0.0f, 1};
    });
    u().chromatic_abb_distort = 1.0f;   // D = 0.1
    u().chromatic_abb_iterations = 3;
    Image out = stylise(Rendering_Style::Chromatic_abberation, dot);
    auto centroid = [&](int k) {
        double sum = 0, moment = 0;
        for (int x = 0; x < N; x++) {
            sum += at(out, x, N / 2, k);
            moment += at(out, x, N / 2, k) * (x + 0.5 - N / 2);
        }
        return moment / sum;
    };
    EXPECT_NEAR(centroid(1), 10.5, 1e-3);               // green stays
    EXPECT_NEAR(centroid(0), 10.5 / 0.9, 0.15);         // red read at scale 0.9
    EXPECT_NEAR(centroid(2), 10.5 / 1.1, 0.15);         // blue at 1.1

    u().chromatic_abb_distort = 0.0f;
    u().chromatic_abb_iterations = 12;
    const Image pattern = texture_pattern();
    EXPECT_LT(max_difference(stylise(Rendering_Style::Chromatic_abberation, pattern), pattern), 1e-5);
}

TEST_F(Filters, KuwaharaKeepsAnEdgeSharpAndFlattensNoise) {
    u().kuwahara_intensity = 1.5f;
    u().post_proc_extra_AKF_radius = 3;
    const Image edge = step_edge();
    Image out = stylise(Rendering_Style::Kuwahara, edge);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) ASSERT_NEAR(at(out, x, y, 0), at(edge, x, y, 0), 1e-3) << x << "," << y;

    // Fine noise loses most of its variance.
    Image noise = make_image([](int x, int y) {
        float v = 0.5f + (((x * 7 + y * 13) % 5) - 2) * 0.02f;
        return std::array<float, 4>{v, v, v, 1};
    });
    auto variance = [](const Image& img) {
        double sum = 0, sum2 = 0;
        for (int i = 0; i < N * N; i++) sum += img[size_t(i * 4)], sum2 += double(img[size_t(i * 4)]) * img[size_t(i * 4)];
        sum /= N * N;
        return sum2 / (N * N) - sum * sum;
    };
    EXPECT_LT(variance(stylise(Rendering_Style::Kuwahara, noise)), 0.5 * variance(noise));
    // The radius is the anisotropic filter's radius setting.
    u().post_proc_extra_AKF_radius = 1;
    const Image small = stylise(Rendering_Style::Kuwahara, noise);
    u().post_proc_extra_AKF_radius = 5;
    EXPECT_GT(max_difference(small, stylise(Rendering_Style::Kuwahara, noise)), 1e-3f);
}

TEST_F(Filters, FlowStylesKeepFlatImagesAndDrawStrokesAtEdges) {
    const Rendering_Style flow[] = {Rendering_Style::Anisotropic_Kuwahara, Rendering_Style::Colored_thin_strokes,
                                    Rendering_Style::Thick_strokes, Rendering_Style::High_contrast_strokes,
                                    Rendering_Style::Colored_thick_strokes};
    const Image bright = constant(0.8f, 0.8f, 0.8f, 1);
    for (Rendering_Style s : flow) {
        SCOPED_TRACE(int(s));
        Image flat = stylise(s, bright);
        ASSERT_TRUE(all_finite(flat));
        bool strokes_only = s == Rendering_Style::Thick_strokes || s == Rendering_Style::High_contrast_strokes;
        // Colour styles keep a flat colour; stroke styles draw white paper.
        EXPECT_LT(max_difference(flat, strokes_only ? constant(1, 1, 1, 1) : bright), 1e-4);

        Image edge = stylise(s, step_edge());
        ASSERT_TRUE(all_finite(edge));
        if (strokes_only) {
            EXPECT_LT(at(edge, N / 2 - 1, 16, 0), 0.5f) << "a dark stroke along the edge";
            EXPECT_GT(at(edge, N / 2 + 6, 16, 0), 0.99f);
        } else {
            // The colours on either side stay apart.
            EXPECT_LT(at(edge, 4, 16, 0), 0.3f);
            EXPECT_GT(at(edge, N - 5, 16, 0), 0.7f);
        }
    }
    EXPECT_TRUE(sector_mask_state().built);
}

TEST_F(Filters, LineIntegralConvolutionSmearsAlongTheFlow) {
    // Horizontal stripes: the flow runs along x, so a bright dot on a stripe
    // spreads along its row and not across the rows.
    Image stripes = make_image([](int x, int y) {
        float v = y % 8 < 4 ? 0.2f : 0.8f;
        if (x == 16 && y == 13) v = 0.0f;
        return std::array<float, 4>{v, v, v, 1};
    });
    u().post_proc_extra_LIC_sigma = 4;
    Image out = stylise(Rendering_Style::Colored_thin_strokes, stripes);
    EXPECT_LT(at(out, 18, 13, 0), 0.78f);           // darkened along the row
    EXPECT_NEAR(at(out, 16, 11, 0), 0.2f, 1e-3);    // the stripe below is untouched
}

TEST_F(Filters, SharpnessReblursOnceAndReachesOnlyTheAnisotropicStyle) {
    const Image img = texture_pattern();
    u().post_proc_extra_AKF_sharpness = 0.9f;
    Image aniso_sharp = stylise(Rendering_Style::Anisotropic_Kuwahara, img);
    Image thick_sharp = stylise(Rendering_Style::Colored_thick_strokes, img);
    EXPECT_FLOAT_EQ(sector_mask_state().last_sharpness, 0.9f);
    Image blurred_masks = read(k0(), 2, 32, 32);

    u().post_proc_extra_AKF_sharpness = 0.1f;
    Image aniso_soft = stylise(Rendering_Style::Anisotropic_Kuwahara, img);
    Image thick_soft = stylise(Rendering_Style::Colored_thick_strokes, img);
    EXPECT_FLOAT_EQ(sector_mask_state().last_sharpness, 0.1f);
    EXPECT_GT(max_difference(read(k0(), 2, 32, 32), blurred_masks), 0.01f);
    EXPECT_GT(max_difference(aniso_sharp, aniso_soft), 1e-3f);
    EXPECT_EQ(thick_sharp, thick_soft);

    // A NaN sharpness counts as unchanged: no blur, the last value stays.
    u().post_proc_extra_AKF_sharpness = std::numeric_limits<float>::quiet_NaN();
    stylise(Rendering_Style::Anisotropic_Kuwahara, img);
    EXPECT_FLOAT_EQ(sector_mask_state().last_sharpness, 0.1f);
    // Sharpness 1 (sigma 0): slot 2 holds the masks themselves.
    u().post_proc_extra_AKF_sharpness = 1.0f;
    stylise(Rendering_Style::Anisotropic_Kuwahara, img);
    EXPECT_EQ(read(k0(), 2, 32, 32), sector_masks());
}

TEST_F(Filters, StrokeLuminosityMovesTheThreshold) {
    // A flat mid-dark image: with luminosity 0 (epsilon 150 on the 0 to 255
    // scale) it lies below the threshold and turns dark; with luminosity 1
    // (epsilon 0) it is paper white.
    const Image grey = constant(0.3f, 0.3f, 0.3f, 1);
    u().post_proc_extra_FXDOG_luminosity = 0.0f;
    Image dark = stylise(Rendering_Style::Thick_strokes, grey);
    EXPECT_NEAR(at(dark, 16, 16, 0), 1.0f + std::tanh(0.017f * (0.3f * 255.0f - 150.0f)), 1e-3);
    u().post_proc_extra_FXDOG_luminosity = 1.0f;
    Image light = stylise(Rendering_Style::Thick_strokes, grey);
    EXPECT_EQ(at(light, 16, 16, 0), 1.0f);
}
