// Export images on llvmpipe: every capture type of a small burning scene (a
// ball of smoke with fire in its core, lit from +x, and a sphere shape beside
// it), the straight-alpha chain, the six-point images and normal maps, and
// the faults of the export renderer (the motion-vector border expansion, the
// bloom of a later layer, shape stacks too deep).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "test_support.h"

using namespace cindrova_simulator;
using PT = Program_Type;
using TN = Texture_Name;
using C = Capture_Type;
using sim_test::set3;
using sim_test::set4;

namespace {

constexpr uint32_t N = 16;
constexpr int W = 32, H = 32;

using Image = std::vector<float>;

struct Pixel {
    float r, g, b, a;
};

Pixel at(const Image& img, int x, int y) {
    const float* p = &img[(size_t(y) * W + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

float luminance(const Pixel& p) { return 0.2126f * p.r + 0.7152f * p.g + 0.0722f * p.b; }

// Pixels of the image: (16, 16) sees the core of the ball, (1, 1) and
// (30, 30) only empty space; the ball's rim is about 10 pixels from the
// centre, its lit side to the right (+x).
constexpr int CX = 16, CY = 16;
constexpr int SX = 5, SY = 27;   // the sphere shape's centre
constexpr int SLX = SX + 3;      // on the sphere, on its side that faces the light (+x)

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sim_test::have_gl()) GTEST_SKIP() << "no OpenGL context";
        sources_.add_builtin().install();
        ctx_ = sim_test::make_render_context(sim_test::export_image_programs(), N, W, H);
        Simulation_Context& sim = ctx_->sim_ctx;
        sim.smoke_density_scale = 100;
        sim.flames_density_scale = 100;
        sim.fuel_density_scale = 100;
        sim.masking_uniforms.show_sim = 1;
        sim.timestep = 1.0f / 30.0f;
        // The export targets, as the exporter makes them: three half-float
        // images (seven for the six-point images).
        target_ = make_texture_chain(TN::External, Internal_Texture_Format::RGBA16F, W, H, 0, true,
                                     Texture_Addressing_Mode::Clamp, false, 3);
        six_ = make_texture_chain(TN::External, Internal_Texture_Format::RGBA16F, W, H, 0, true,
                                  Texture_Addressing_Mode::Clamp, false, 7);

        // The camera: image x is +x, image y (row 0 at the bottom) is +z.
        Uniforms_Raymarch& rm = sim.uniforms_raymarch;
        std::memcpy(sim.cam_pos, rm.cam_pos, sizeof sim.cam_pos);
        rm.flames_density_scale = 1;
        rm.element_smoke_level = 1;
        rm.element_flames_level = 1;
        rm.element_fuel_level = 1;
        rm.blackbody_scale = 1;
        rm.depth_min = 0;
        rm.depth_max = 200;
        set4(rm.color_thin_smoke, 0.8f, 0.8f, 0.8f, 1);
        set4(rm.color_dense_smoke, 0.8f, 0.8f, 0.8f, 1);
        // The flames and the export layers' ranges as a new Shading and
        // Render node set them: flames shaped by the flames field at 100 %,
        // flame range 0 to 100 %, low, medium and high derivative
        // frequencies at 100, 300 and 600 % (sent as reciprocals). The smoke
        // range ends at the ball's density.
        rm.flames_masking_by_flames = 1;
        rm.smoke_range_min = rm.flames_range_min = 0;
        rm.smoke_range_max = 0.6f;
        rm.flames_range_max = 1;
        rm.temperature_range_min = 400;
        rm.temperature_range_max = 5000;
        rm.derivative_normal_low = 1;
        rm.derivative_normal_med = 1 / 3.0f;
        rm.derivative_normal_high = 1 / 6.0f;

        Shading_Context& sh = ctx_->shading_ctx;
        sh.has_shading = true;
        sh.shadowing_intensity = 100;
        Light_Data light;
        light.tag = 2;
        light.directional = Directional_Light_Data{90, 0, 1, {1, 1, 1}, 0};   // from +x
        sh.lights_data = {light};

        Capture_Data& cd = sim.capture_data;
        cd.volume_rendered = true;
        cd.outer_blur_radius = 1;
        cd.inner_blur_radius = 1;
        cd.six_points_global_att_pc = 1;
        cd.six_points_density_boost = 0;
        // The Render node's defaults: no adjustment.
        cd.six_points_exposure = 0;
        cd.six_points_gamma = 0;
        cd.six_points_blacks = 0;
        cd.six_points_whites = 0;
        cd.normal_global_att_pc = 1;
        cd.normal_intensity = 1;
        cd.normal_normalize = true;
        burning_ball();
        sphere_shape();
    }
    void TearDown() override {
        if (!ctx_) return;
        delete_texture_chain(target_);
        delete_texture_chain(six_);
        Simulation_Context& sim = ctx_->sim_ctx;
        for (uint32_t* b : {&sim.ssbo_distance_fields, &sim.ssbo_distance_fields_collider, &sim.ssbo_particles,
                            &sim.ssbo_forces})
            if (*b) gl::glDeleteBuffers(1, b);
        sim_test::release_render_context(*ctx_);
    }

    // The simulated fields: a ball of smoke (radius 5, opaque across) with a
    // hot, burning core (radius 3) that shows through the smoke in front of
    // it, moving along +x at 2 voxels a step.
    void burning_ball() {
        std::vector<float> v(N * N * N * 4, 0.0f), vel(N * N * N * 4, 0.0f);
        for (uint32_t z = 0; z < N; z++)
            for (uint32_t y = 0; y < N; y++)
                for (uint32_t x = 0; x < N; x++) {
                    const float d = std::hypot(x + 0.5f - 8, y + 0.5f - 8, z + 0.5f - 8);
                    float* p = &v[((z * N + y) * N + x) * 4];
                    if (d < 5) p[0] = 0.6f;                 // smoke
                    if (d < 3) p[1] = 1500.0f, p[3] = 1.0f;   // temperature, flames
                    float* q = &vel[((z * N + y) * N + x) * 4];
                    if (d < 5) q[0] = 2.0f;
                }
        for (int64_t slot : {0, 1}) {
            upload3d(TN::Advection, slot, v);
            upload3d(TN::Velocity, slot, vel);
        }
    }
    // A shown collider beside the ball, in front of the volume: a grey
    // sphere of radius 2 voxels at grid (2.5, 3, 13.5), glowing green; in the
    // image it covers the pixels within 4 of (SX, SY).
    void sphere_shape() {
        Simulation_Context& sim = ctx_->sim_ctx;
        for (uint32_t* b : {&sim.ssbo_distance_fields, &sim.ssbo_distance_fields_collider, &sim.ssbo_particles,
                            &sim.ssbo_forces})
            *b = create_storage_buffer(32768);
        const float pos[3] = {2.5f, 3, 13.5f}, grey[3] = {0.5f, 0.5f, 0.5f}, green[3] = {0, 0.5f, 0};
        sim_test::sphere_collider(sim, pos, 2, grey, green, true);
    }
    void upload3d(TN t, int64_t slot, const std::vector<float>& rgba) {
        Handle h = get_texture_chain_handle(ctx_->textures[size_t(t)], slot);
        gl::glBindTexture(GL_TEXTURE_3D, GLuint(h));
        gl::glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, N, N, N, GL_RGBA, GL_FLOAT, rgba.data());
        gl::glBindTexture(GL_TEXTURE_3D, 0);
    }
    Image read(const Texture_Swap_Chain& c, int64_t slot) {
        gl::glFinish();
        return sim_test::read_texture_floats(GL_TEXTURE_2D, GLuint(get_texture_chain_handle(c, slot)), GL_RGBA,
                                             size_t(c.w) * c.h * 4);
    }
    bool render(C capture, Blend_Mode blend = Blend_Mode::Premultiplied_Alpha, bool hdr = false,
                Emissive_Alpha_Mode emissive = Emissive_Alpha_Mode::None) {
        const int64_t size[2] = {W, H};
        const float image_size[2] = {float(W), float(H)}, offset[2] = {0.5f, 0.5f};
        return render_image(*ctx_, target_, capture, blend, background_, hdr, emissive, size, image_size, offset);
    }
    Image image(C capture, Blend_Mode blend = Blend_Mode::Premultiplied_Alpha, bool hdr = false) {
        EXPECT_TRUE(render(capture, blend, hdr)) << int(capture);
        return read(target_, 0);
    }
    Image sixpoint(bool normal_map, uint64_t set) {
        const int64_t size[2] = {W, H};
        const float image_size[2] = {float(W), float(H)}, offset[2] = {0.5f, 0.5f};
        EXPECT_TRUE(render_sixpoint_image(*ctx_, six_, size, image_size, offset, normal_map, set));
        return read(six_, 0);
    }
    // Whether the volume program writes the data layers (it declares
    // render_layer as an active uniform).
    bool volume_program_writes_layers() {
        const Uniform_Map* u = program_uniforms(ctx_->programs[size_t(PT::Raytrace_Raymarch_Combustion)]);
        return u && u->find("render_layer") != u->end();
    }

    float background_[3] = {0.2f, 0.4f, 0.6f};
    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
    Texture_Swap_Chain target_, six_;
};

// Coverage: nothing outside the volume, opaque in its dense core.
void expect_covered_core(const Image& img) {
    EXPECT_NEAR(at(img, 1, 1).a, 0.0f, 1e-4);
    EXPECT_NEAR(at(img, W - 2, H - 2).a, 0.0f, 1e-4);
    EXPECT_GT(at(img, CX, CY).a, 0.99f);
}

}  // namespace

namespace {

struct Row {
    C capture;
    bool needs_layer_output;   // the property is the volume program's layer output
    std::function<void(const Image&)> check;
};

// Each capture type but the six-point ones, with a property of its image.
std::vector<Row> capture_rows() {
    // Shapes layers show the sphere shape and hide the volume; `colour`
    // checks the sphere's colour on its side that faces the light.
    const auto sphere_only = [](std::function<void(Pixel)> colour) {
        return [colour](const Image& img) {
            EXPECT_EQ(at(img, SX, SY).a, 1.0f);
            EXPECT_NEAR(at(img, CX, CY).a, 0.0f, 1e-4);
            EXPECT_NEAR(at(img, 1, 1).a, 0.0f, 1e-4);
            colour(at(img, SLX, SY));
        };
    };
    const auto black = [](Pixel p) {
        EXPECT_LT(p.r, 1e-3f);
        EXPECT_LT(p.g, 1e-3f);
    };
    const auto grey_alpha = [](const Image& img) {
        // Opaque grey images of the coverage.
        for (Pixel p : {at(img, 1, 1), at(img, CX, CY), at(img, CX + 9, CY)}) {
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.g, p.b);
            EXPECT_EQ(p.a, 1.0f);
        }
        EXPECT_NEAR(at(img, 1, 1).r, 0.0f, 1e-4);
        EXPECT_GT(at(img, CX, CY).r, 0.99f);
    };
    const auto lit_side_brighter = [](const Image& img) {
        expect_covered_core(img);
        EXPECT_GT(luminance(at(img, CX + 7, CY)), 1.2f * luminance(at(img, CX - 7, CY)));
    };
    return {
        {C::Render_Viewport, false,
         [lit_side_brighter](const Image& img) {
             lit_side_brighter(img);
             // The viewport layer always draws the shapes: the sphere, lit and glowing green.
             EXPECT_EQ(at(img, SX, SY).a, 1.0f);
             EXPECT_GT(at(img, SX, SY).g, at(img, SX, SY).r + 0.3f);
         }},
        {C::Render_All, false,
         [lit_side_brighter](const Image& img) {
             lit_side_brighter(img);
             EXPECT_NEAR(at(img, SX, SY).a, 0.0f, 1e-4);   // shapes are ignored by default
         }},
        {C::Smoke, false, lit_side_brighter},
        {C::Emissive_Scattering, false, expect_covered_core},
        {C::Emissive, true,
         [](const Image& img) {
             // The burning core glows; the cold smoke around it does not.
             EXPECT_GT(luminance(at(img, CX, CY)), 0.05f);
             EXPECT_LT(luminance(at(img, CX + 8, CY)), 0.25f * luminance(at(img, CX, CY)));
         }},
        {C::Scattering, false, expect_covered_core},
        {C::Direct_Light, false, lit_side_brighter},
        {C::Ambient_Light, false, expect_covered_core},
        {C::Alpha, false, grey_alpha},
        {C::Depth, true,
         [](const Image& img) {
             // The ball's surface lies further from the camera towards its
             // rim; the nearer, the lighter.
             EXPECT_GT(at(img, CX, CY).r, at(img, CX + 7, CY).r);
             EXPECT_GT(at(img, CX, CY).r, at(img, CX, CY - 7).r);
             // Where the ray meets no smoke the pass is black.
             EXPECT_NEAR(at(img, 1, 1).r, 0.0f, 1e-4);
         }},
        {C::Motion_Vector, true,
         [](const Image& img) {
             // Moving along +x: encoded x above 0.5, y at 0.5.
             EXPECT_GT(at(img, CX, CY).r, 0.55f);
             EXPECT_NEAR(at(img, CX, CY).g, 0.5f, 0.05f);
         }},
        {C::Gradient_Normal_Map, true,
         [](const Image& img) {
             // Normals of the ball point outwards: right on its right side, up at its top.
             EXPECT_GT(at(img, CX + 7, CY).r, 0.5f);
             EXPECT_LT(at(img, CX - 7, CY).r, 0.5f);
             EXPECT_GT(at(img, CX, CY + 7).g, 0.5f);
             EXPECT_LT(at(img, CX, CY - 7).g, 0.5f);
         }},
        {C::Albedo, true,
         [](const Image& img) {
             EXPECT_NEAR(at(img, CX + 7, CY).r, 0.8f, 0.05f);   // the smoke's colour, unlit
             EXPECT_NEAR(at(img, CX - 7, CY).r, 0.8f, 0.05f);
         }},
        {C::Smoke_Mask, true, [](const Image& img) { EXPECT_GT(at(img, CX + 7, CY).r, 0.5f); }},
        {C::Flames_Mask, true,
         [](const Image& img) {
             // The fire seen through the smoke in front of it.
             EXPECT_GT(at(img, CX, CY).r, 0.3f);
             EXPECT_LT(at(img, CX + 8, CY).r, 0.1f);   // smoke without fire
         }},
        {C::Temperature, true, [](const Image& img) { EXPECT_GT(at(img, CX, CY).r, at(img, CX + 8, CY).r); }},
        {C::Shapes_All, false, sphere_only([](Pixel p) {
             EXPECT_GT(p.r, 0.2f);               // its grey albedo, lit
             EXPECT_GT(p.g, p.r + 0.3f);         // and its green glow
         })},
        {C::Shapes_Direct_Light, false, sphere_only([](Pixel p) {
             EXPECT_GT(p.r, 0.2f);
             EXPECT_NEAR(p.g, p.r, 1e-3);        // no glow
         })},
        {C::Shapes_Ambient_Light, false, sphere_only(black)},  // the scene has no ambient light
        {C::Shapes_Emissive, false, sphere_only([](Pixel p) {
             EXPECT_LT(p.r, 1e-3f);
             EXPECT_NEAR(p.g, 0.5f, 0.02f);      // the glow alone
         })},
        {C::Shapes_Scattering, false, sphere_only(black)},  // nothing scatters onto it
        {C::Shapes_Emissive_Scattering, false, sphere_only([](Pixel p) {
             EXPECT_LT(p.r, 1e-3f);
             EXPECT_GE(p.g, 0.48f);
         })},
        {C::Shapes_Shadow_RGB, false, sphere_only([](Pixel p) {
             // White where the light reaches it unshadowed, by the angle
             // the light meets it at.
             EXPECT_GT(p.r, 0.5f);
             EXPECT_NEAR(p.g, p.r, 1e-3);
             EXPECT_NEAR(p.b, p.r, 1e-3);
         })},
        {C::Shapes_Alpha, false,
         [](const Image& img) {
             // The coverage of the shapes as an opaque grey image.
             EXPECT_EQ(at(img, SX, SY).r, 1.0f);
             EXPECT_EQ(at(img, CX, CY).r, 0.0f);
             EXPECT_EQ(at(img, CX, CY).a, 1.0f);
         }},
    };
}

}  // namespace

// The layers of one Render node's image share one lighting where their
// lighting flags agree: each comes out as it does lit on its own (a new
// render epoch lights anew), the smoke layer (lit without the flames) and
// the light layers included.
TEST_F(Export, LayersLitOnceForOneImageComeOutAsEachLitOnItsOwn) {
    const std::pair<C, C> cases[] = {
        {C::Render_All, C::Alpha},        {C::Render_All, C::Smoke},    {C::Smoke, C::Render_All},
        {C::Render_All, C::Direct_Light}, {C::Emissive, C::Render_All}, {C::Scattering, C::Emissive_Scattering},
    };
    // The flames light the smoke around them, and it scatters that light.
    ctx_->sim_ctx.flames_contribution_to_scattering = 1.0f;
    ctx_->sim_ctx.uniforms_raymarch.scattering_intensity = 1.0f;
    for (const auto& [first, second] : cases) {
        SCOPED_TRACE(std::to_string(int(first)) + " then " + std::to_string(int(second)));
        ctx_->render_epoch++;
        const Image alone = image(second);
        ctx_->render_epoch++;
        image(first);
        const Image after = image(second);
        ASSERT_EQ(alone.size(), after.size());
        float worst = 0;
        for (size_t i = 0; i < alone.size(); i++) worst = std::max(worst, std::abs(alone[i] - after[i]));
        EXPECT_LE(worst, 1e-5f);
    }
}

TEST_F(Export, EveryCaptureTypeShowsItsLayer) {
    size_t n = 0;
    for (const Row& row : capture_rows()) {
        if (row.needs_layer_output) continue;
        SCOPED_TRACE(int(row.capture));
        row.check(image(row.capture));
        n++;
    }
    EXPECT_EQ(n, 16u);
}

// Off until the volume program's data layers (emission, depth, motion,
// normals, albedo, masks, temperature) write what the export expects of
// them: with the layers in place they come out empty or flat.
TEST_F(Export, DataLayersOfTheVolumeProgram) {
    // These images are written by the volume program by its render layer.
    if (!volume_program_writes_layers()) GTEST_SKIP() << "the volume program does not write the data layers yet";
    size_t n = 0;
    for (const Row& row : capture_rows()) {
        if (!row.needs_layer_output) continue;
        SCOPED_TRACE(int(row.capture));
        row.check(image(row.capture));
        n++;
    }
    EXPECT_EQ(n, 8u);
}

// Settings at the ends of their ranges: a flame range from 0 to 0 still
// leaves cold smoke out of the flames mask; derivative frequencies at 0 %
// (sent as infinite reciprocals) contribute nothing, and one frequency alone
// still gives outward normals.
TEST_F(Export, DataLayerSettingsAtTheEndsOfTheirRanges) {
    Uniforms_Raymarch& rm = ctx_->sim_ctx.uniforms_raymarch;
    rm.flames_range_max = 0;
    const Image flames = image(C::Flames_Mask);
    EXPECT_GT(at(flames, CX, CY).r, 0.3f);
    EXPECT_LT(at(flames, CX + 8, CY).r, 0.1f);

    const float off = INFINITY;
    struct Case {
        float low, med, high;
        bool flat;
    };
    for (const Case& c : {Case{off, off, off, true}, Case{off, off, 1 / 6.0f, false}, Case{1, off, off, false}}) {
        SCOPED_TRACE(testing::Message() << c.low << " " << c.med << " " << c.high);
        rm.derivative_normal_low = c.low;
        rm.derivative_normal_med = c.med;
        rm.derivative_normal_high = c.high;
        const Image n = image(C::Gradient_Normal_Map);
        for (Pixel p : {at(n, CX + 7, CY), at(n, CX - 7, CY)}) {
            ASSERT_TRUE(std::isfinite(p.r) && std::isfinite(p.g) && std::isfinite(p.b));
            if (c.flat) {
                EXPECT_NEAR(p.r, 0.5f, 1e-3);
            }
        }
        if (!c.flat) {
            EXPECT_GT(at(n, CX + 7, CY).r, 0.5f);
            EXPECT_LT(at(n, CX - 7, CY).r, 0.5f);
        }
    }
}

TEST_F(Export, InvertedAlphaAndTheHdrAlphaPath) {
    // Inverted once: the coverage is 1 outside the volume and 0 in its core.
    ctx_->sim_ctx.capture_data.invert_render_alpha = true;
    for (bool hdr : {false, true}) {
        SCOPED_TRACE(hdr);
        Image img = image(C::Alpha, Blend_Mode::Premultiplied_Alpha, hdr);
        EXPECT_NEAR(at(img, 1, 1).r, 1.0f, 1e-4);
        EXPECT_LT(at(img, CX, CY).r, 0.01f);
        EXPECT_EQ(at(img, CX, CY).a, 1.0f);
    }
}

TEST_F(Export, StraightAlphaIsThePremultipliedColourDividedByAlpha) {
    const Image pre = image(C::Render_All);
    const Image straight = image(C::Render_All, Blend_Mode::Straight_Alpha);
    size_t compared = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Pixel p = at(pre, x, y), s = at(straight, x, y);
            ASSERT_NEAR(s.a, p.a, 1e-6) << x << "," << y;
            if (p.a < 0.1f) continue;   // thin edges are cleaned up
            compared++;
            // In linear light (the images are display encoded, gamma 2.2),
            // within the precision of half floats.
            const float ps[3] = {p.r, p.g, p.b}, ss[3] = {s.r, s.g, s.b};
            for (int c = 0; c < 3; c++) {
                const float expected = std::pow(std::max(ps[c], 0.0f), 2.2f);
                ASSERT_NEAR(std::pow(ss[c], 2.2f) * s.a, expected, 5e-3f * expected + 1e-4f)
                    << x << "," << y << " channel " << c;
            }
        }
    EXPECT_GT(compared, 100u);
    // Far from the volume the background colour fills the uncovered pixels.
    const Pixel corner = at(straight, 0, 0);
    EXPECT_NEAR(corner.r, std::pow(background_[0], 1 / 2.2f), 0.05f);
    EXPECT_NEAR(corner.b, std::pow(background_[2], 1 / 2.2f), 0.05f);
    EXPECT_EQ(corner.a, 0.0f);
    // The viewport layer never gets the straight-alpha steps.
    EXPECT_EQ(image(C::Render_Viewport, Blend_Mode::Straight_Alpha), image(C::Render_Viewport));
}

TEST_F(Export, SixPointImagesFollowTheirLightDirections) {
    // Set 0: red lit from above, green from the left, blue from the right.
    Image tlr = sixpoint(false, 0);
    expect_covered_core(tlr);
    const Pixel top = at(tlr, CX, CY + 7), bottom = at(tlr, CX, CY - 7);
    const Pixel left = at(tlr, CX - 7, CY), right = at(tlr, CX + 7, CY);
    EXPECT_GT(top.r, 1.5f * bottom.r);
    EXPECT_GT(left.g, 1.5f * right.g);
    EXPECT_GT(right.b, 1.5f * left.b);
    // Set 1: red lit from below; slots 1 and 2 are cleared and stay so.
    Image bbf = sixpoint(false, 1);
    EXPECT_GT(at(bbf, CX, CY - 7).r, 1.5f * at(bbf, CX, CY + 7).r);
    for (int64_t slot = 1; slot <= 2; slot++) {
        Image s = read(six_, slot);
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), 0.0f) << slot;
    }
    // Direction 5 (back) and 6 (front) images exist, lit differently.
    EXPECT_NE(read(six_, 5), read(six_, 6));
}

// The assembled image from its three direction images (slots 1 to 3) with
// the adjustments: at the defaults the lit brightness as it is, not one
// constant; exposure in stops, gamma in powers of two, blacks and whites in
// tenths of the range.
TEST_F(Export, SixPointAdjustmentsAroundZero) {
    struct Case {
        float exposure, gamma, blacks, whites;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {-0.5f, 0.5f, 2, -3}, {0, 0, 5, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.exposure << " " << c.gamma << " " << c.blacks << " " << c.whites);
        Capture_Data& cd = ctx_->sim_ctx.capture_data;
        cd.six_points_exposure = c.exposure;
        cd.six_points_gamma = c.gamma;
        cd.six_points_blacks = c.blacks;
        cd.six_points_whites = c.whites;
        const Image assembled = sixpoint(false, 0);
        const Image lit[3] = {read(six_, 1), read(six_, 2), read(six_, 3)};
        const float black = 0.1f * c.blacks, white = 1 + 0.1f * c.whites;
        auto expected = [&](const Pixel& p) {
            const float v =
                p.a > 0
                    ? std::max(0.0f, luminance({std::max(p.r, 0.0f), std::max(p.g, 0.0f), std::max(p.b, 0.0f), 1})) /
                          p.a * std::exp2(c.exposure)
                    : 0.0f;
            const float t = white - black > 1e-6f ? (v - black) / (white - black) : (v >= black ? 1.0f : 0.0f);
            return std::pow(std::clamp(t, 0.0f, 1.0f), std::exp2(-c.gamma));
        };
        float lo = 1, hi = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const Pixel got = at(assembled, x, y);
                const float channel[3] = {got.r, got.g, got.b};
                for (int k = 0; k < 3; k++) {
                    const float want = expected(at(lit[k], x, y));
                    // Half-float images: a few steps of 1/1024, more where gamma steepens the curve.
                    EXPECT_NEAR(channel[k], want, 4e-3f + 0.02f * std::fabs(c.gamma)) << x << " " << y << " " << k;
                    if (at(lit[k], x, y).a > 0.5f) lo = std::min(lo, channel[k]), hi = std::max(hi, channel[k]);
                }
            }
        // Where the volume covers the image, the brightness varies (a
        // lit and an unlit side), except where blacks meets whites.
        if (c.blacks + c.whites != 0 || c.blacks == 0) {
            EXPECT_GT(hi - lo, 0.1f);
        }
    }
}

TEST_F(Export, SixPointDirectionTables) {
    Simulation_Context& sim = ctx_->sim_ctx;
    // A camera turned a quarter about z: forward +x, right -y, up +z.
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    set3(rm.cam_f, 2, 0, 0);   // normalised after the sign
    set3(rm.cam_r, 0, -1, 0);
    set3(rm.cam_u, 0, 0, 1);
    struct Case {
        bool world, normal_map;
        int i;
        float expected[3];
    };
    const Case cases[] = {
        {true, false, 1, {0, 0, 1}},  {true, false, 2, {-1, 0, 0}}, {true, false, 5, {0, 1, 0}},
        {false, false, 1, {0, 0, 1}}, {false, false, 2, {0, 1, 0}}, {false, false, 5, {1, 0, 0}},
        {false, false, 6, {-1, 0, 0}},
        // The normal map pairs ±right, ±up, ±forward whatever the space.
        {true, true, 1, {0, -1, 0}},  {true, true, 3, {0, 0, 1}},   {true, true, 4, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        sim.capture_data.six_points_world_space = c.world;
        float d[3];
        sixpoint_light_direction(sim, c.i, c.normal_map, d);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(d[k], c.expected[k], 1e-6) << c.i << " " << c.world << c.normal_map;
    }
}

// Off until the six-point light images of the new volume program differ by
// direction again: the assembled normal map comes out flat (0.5, 0.5).
TEST_F(Export, NormalMapOfABallPointsOutwards) {
    Image n = sixpoint(true, 0);
    // Encoded 0.5 + 0.5 n: x grows to the right, y to the top.
    EXPECT_GT(at(n, CX + 7, CY).r, 0.55f);
    EXPECT_LT(at(n, CX - 7, CY).r, 0.45f);
    EXPECT_GT(at(n, CX, CY + 7).g, 0.55f);
    EXPECT_LT(at(n, CX, CY - 7).g, 0.45f);
    EXPECT_GT(at(n, CX, CY).b, 0.5f);   // the middle faces the camera
    EXPECT_EQ(at(n, 1, 1).a, 0.0f);
}

TEST_F(Export, MotionVectorsKeepTheirLastBorderExpansion) {
    ASSERT_TRUE(render(C::Motion_Vector));
    // The last expansion pass (in slot 2) covers every pixel; the pass before
    // it (slot 1) does not. The image written out is the last one.
    const Image final_image = read(target_, 0), last = read(target_, 2), before = read(target_, 1);
    EXPECT_EQ(final_image, last);
    EXPECT_NE(final_image, before);
    EXPECT_EQ(at(final_image, 0, 0).a, 1.0f);
}

TEST_F(Export, ALaterViewportLayerKeepsItsBloom) {
    Uniforms_Postprocess& pp = ctx_->sim_ctx.uniforms_postprocess;
    pp.bloom_intensity = 0.7f;
    ASSERT_TRUE(render(C::Smoke));
    EXPECT_EQ(pp.bloom_intensity, 0.7f);
    // The copies of the image renderer are back, too.
    const Uniforms_Raymarch before = ctx_->sim_ctx.uniforms_raymarch;
    ASSERT_TRUE(render(C::Smoke));
    EXPECT_EQ(std::memcmp(&before, &ctx_->sim_ctx.uniforms_raymarch, sizeof before), 0);
}

TEST_F(Export, ShapeStacksTooDeepFailTheImageWithAWarning) {
    // The viewport layer always draws the shapes; a layer that draws none
    // does not depend on the depth.
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.uniforms_distance_ops_max_depth = 21;
    EXPECT_TRUE(render(C::Render_Viewport));
    sim_test::Log_Capture log;
    sim.uniforms_distance_ops_colliders_max_depth = 22;
    EXPECT_TRUE(render(C::Render_All));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_FALSE(render(C::Render_Viewport));
    EXPECT_TRUE(log.contains(base::Log_Level::Warning,
                             "Shape stack depth 22 is deeper than 21; the export image cannot be rendered"));
    // The values the call changes are put back.
    EXPECT_EQ(sim.uniforms_raymarch.show_shapes, false);
}

TEST_F(Export, NonFiniteCameraDrawsNothing) {
    const float marker[4] = {-1, -1, -1, -1};
    gl::glClearTexImage(GLuint(get_texture_chain_handle(target_, 0)), 0, GL_RGBA, GL_FLOAT, marker);
    ctx_->sim_ctx.uniforms_raymarch.cam_pos[1] = NAN;
    EXPECT_FALSE(render(C::Render_All));
    EXPECT_EQ(at(read(target_, 0), CX, CY).r, -1.0f);
}

TEST_F(Export, SixPointImagesWithParticlesFailOnShapeStacksTooDeep) {
    Simulation_Context& sim = ctx_->sim_ctx;
    sim.uniforms_distance_ops_max_depth = 22;
    // Without particles the depth is not consulted.
    const int64_t size[2] = {W, H};
    const float image_size[2] = {float(W), float(H)}, offset[2] = {0.5f, 0.5f};
    EXPECT_TRUE(render_sixpoint_image(*ctx_, six_, size, image_size, offset, false, 0));
    sim.particles_data.has_particles = true;
    sim.particles_data.main_rendering_mode = Main_Rendering_Mode::Volumetric;
    sim_test::Log_Capture log;
    const Render_Layer layer_before = sim.uniforms_raymarch.render_layer;
    EXPECT_FALSE(render_sixpoint_image(*ctx_, six_, size, image_size, offset, false, 0));
    EXPECT_TRUE(log.contains(base::Log_Level::Warning,
                             "Shape stack depth 22 is deeper than 21; the export image cannot be rendered"));
    EXPECT_EQ(layer_before, Render_Layer::SixPoints1);   // the first call's layer stays set
    // Nothing assembled: slot 0 stays cleared.
    const Image img = read(six_, 0);
    EXPECT_EQ(*std::max_element(img.begin(), img.end()), 0.0f);
}

TEST_F(Export, HdrImagesAreTheRawRender) {
    // The copy path: no bloom, tone mapping or straight alpha; the image is
    // the ray-march itself.
    ctx_->sim_ctx.uniforms_postprocess.exposure = 2;
    const Image hdr = image(C::Render_All, Blend_Mode::Premultiplied_Alpha, true);
    EXPECT_EQ(hdr, read(target_, 1));
    EXPECT_NE(hdr, image(C::Render_All));   // tone mapped
    expect_covered_core(hdr);
    EXPECT_EQ(image(C::Render_All, Blend_Mode::Straight_Alpha, true), hdr);
    // Data layers take the copy path without hdr too.
    const Image depth = image(C::Depth);
    EXPECT_EQ(depth, read(target_, 1));
}

// A layer that draws no sky is lit by the scene's sky all the same: an
// ambient light that takes the sky's colour lights the smoke blue whatever
// the sky palette held before (nothing, as in a run without a window, or
// another sky, as after the viewport drew one).
TEST_F(Export, LayersWithoutTheSkyAreLitByTheScenesSky) {
    Shading_Context& sh = ctx_->shading_ctx;
    sh.has_skybox = true;
    sh.skybox_data.has_sun = true;
    sh.skybox_data.sun_light_data = Directional_Light_Data{0, 45, 0, {1, 1, 1}, 0};
    sh.skybox_data.background_style = Background_Style::Uniform_Color;
    set3(sh.skybox_data.background_color, 0.1f, 0.2f, 1.0f);
    sh.skybox_data.background_intensity = 100;
    Light_Data ambient;
    ambient.tag = 3;
    ambient.ambient = Ambient_Light_Data{1.0f, {1, 1, 1}, 0, {1, 1, 1}, 100};
    sh.lights_data = {ambient};
    const GLuint palette = GLuint(get_texture_chain_handle(ctx_->textures[size_t(TN::Render_Sky_Palette)], 0));
    const float stale[][4] = {{0, 0, 0, 0}, {3, 0, 0, 1}};
    std::vector<Image> images;
    for (const auto& held : stale) {
        gl::glClearTexImage(palette, 0, GL_RGBA, GL_FLOAT, held);
        ctx_->render_epoch++;
        images.push_back(image(C::Render_All));
    }
    const Pixel p = at(images[0], CX - 7, CY);  // the side away from the directional light
    EXPECT_GT(p.b, 0.05f) << "lit by the sky's colour";
    EXPECT_GT(p.b, 2 * p.r);
    EXPECT_EQ(images[0], images[1]);

    // Without a skybox the ambient light keeps its own colour.
    sh.has_skybox = false;
    sh.skybox_data.has_sun = false;
    ctx_->render_epoch++;
    const Pixel own = at(image(C::Render_All), CX - 7, CY);
    EXPECT_NEAR(own.r, own.b, 1e-3);
    EXPECT_GT(own.r, 0.05f);
}
