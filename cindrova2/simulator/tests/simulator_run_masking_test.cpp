// The display volume's post-processes: motion blur along the flow,
// sharpening and dilation, each checked by what it does to a simple field
// (a slab, a blob, a voxel, a cube) against the same field with no
// post-process.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/textures.h"
#include "test_support.h"

using namespace cindrova_simulator;
using TN = Texture_Name;
using PT = Program_Type;

namespace {

constexpr uint32_t N = 16;

size_t at(uint32_t x, uint32_t y, uint32_t z, int lane = 0) { return ((size_t(z) * N + y) * N + x) * 4 + size_t(lane); }

// A field of N^3 voxels from f(x, y, z) -> (smoke, temperature, fuel, flames).
std::vector<float> field(const std::function<std::array<float, 4>(int, int, int)>& f) {
    std::vector<float> out(size_t(N) * N * N * 4);
    for (uint32_t z = 0; z < N; z++)
        for (uint32_t y = 0; y < N; y++)
            for (uint32_t x = 0; x < N; x++) {
                const std::array<float, 4> v = f(int(x), int(y), int(z));
                std::memcpy(&out[at(x, y, z)], v.data(), sizeof v);
            }
    return out;
}

class Masking_Post_Process : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        sources_.add_builtin().install();
        static const PT programs[] = {PT::Masking_2, PT::Masking_4, PT::Masking_8, PT::Masking_16};
        ctx_ = sim_test::make_render_context(programs, N, 8, 8);
        Simulation_Context& s = ctx_->sim_ctx;
        s.timestep = 60;   // steps per second
        s.masking_uniforms = Uniforms_Masking{};
        s.masking_uniforms.show_sim = 1;
        s.smoke_density_scale = s.fuel_density_scale = s.flames_density_scale = 100;
        s.uniforms_raymarch.element_fuel_level = 1;
        s.uniforms_raymarch.element_flames_level = 1;
    }
    void TearDown() override {
        if (ctx_) sim_test::release_render_context(*ctx_);
    }

    void upload(TN name, const std::vector<float>& rgba) {
        const Texture_Swap_Chain& c = ctx_->textures[size_t(name)];
        gl::glTextureSubImage3D(GLuint(get_texture_chain_handle(c, 0)), 0, 0, 0, 0, GLsizei(N), GLsizei(N), GLsizei(N),
                                GL_RGBA, GL_FLOAT, rgba.data());
    }
    // The display volume made from `volume` moving at `velocity` (voxels per
    // step, as the advection moves it).
    std::vector<float> mask(const std::vector<float>& volume, const std::array<float, 3>& velocity) {
        upload(TN::Advection, volume);
        // The advection moves 100 dt v voxels a step.
        const float per_step = 100.0f / ctx_->sim_ctx.timestep;
        upload(TN::Velocity, field([&](int, int, int) {
                   return std::array<float, 4>{velocity[0] / per_step, velocity[1] / per_step, velocity[2] / per_step, 0};
               }));
        do_mask(ctx_.get(), 0, 0, true);
        gl::glFinish();
        const Texture_Swap_Chain& c = ctx_->textures[size_t(TN::Advection)];
        return sim_test::read_texture_floats(GL_TEXTURE_3D, uint32_t(get_texture_chain_handle(c, 1)), GL_RGBA,
                                             size_t(N) * N * N * 4);
    }

    Uniforms_Masking& m() { return ctx_->sim_ctx.masking_uniforms; }
    void post_process(Volume_Post_Process_Type type) {
        ctx_->sim_ctx.volume_post_process = type;
        m().volume_post_process = int32_t(type);
    }

    sim_test::Source_Table sources_;
    std::unique_ptr<Context> ctx_;
};

// A one-voxel slab of smoke across z = 8 (temperature 1000 everywhere).
std::array<float, 4> slab(int, int, int z) { return {z == 8 ? 1.0f : 0.0f, 1000, 0, 0}; }

double column_sum(const std::vector<float>& v, uint32_t x, uint32_t y) {
    double s = 0;
    for (uint32_t z = 0; z < N; z++) s += v[at(x, y, z)];
    return s;
}

// Motion blur spreads the smoke along the flow only, by the style of each
// channel: a box keeps the amount along the line and lowers the peak, the
// maximum carries the peak along the whole blur length; a flow along the
// slab (which does not change along it), no style, or no post-process leave
// the slab as it is.
TEST_F(Masking_Post_Process, MotionBlurSpreadsAlongTheFlowOnly) {
    struct Case {
        const char* name;
        Volume_Post_Process_Type type;
        MotionBlur_Style style;
        std::array<float, 3> velocity;   // voxels per step
        float at_slab, one_off, two_off, three_off;   // smoke at z = 8, 7, 6, 5
    };
    const float box = 2.0f / 9.0f;   // nine taps over 4 voxels: two slab voxels' worth
    const Case cases[] = {
        {"no post-process (control)", Volume_Post_Process_Type::None, MotionBlur_Style::Box, {0, 0, 1}, 1, 0, 0, 0},
        {"box across the slab", Volume_Post_Process_Type::Motion_Blur, MotionBlur_Style::Box, {0, 0, 1}, box, box,
         1.5f / 9.0f, 0},
        {"box along the slab", Volume_Post_Process_Type::Motion_Blur, MotionBlur_Style::Box, {1, 0, 0}, 1, 0, 0, 0},
        {"maximum across the slab", Volume_Post_Process_Type::Motion_Blur, MotionBlur_Style::Maximum, {0, 0, 1}, 1, 1,
         1, 0},
        {"no style", Volume_Post_Process_Type::Motion_Blur, MotionBlur_Style::None, {0, 0, 1}, 1, 0, 0, 0},
        {"sharpening chosen instead", Volume_Post_Process_Type::Sharpen, MotionBlur_Style::Box, {0, 0, 1}, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        post_process(c.type);
        m().motionblur_intensity = 4;   // 400 %: four steps' way
        m().motionblur_min_intensity = 0;
        m().smoke_mb_style = int32_t(c.style);
        m().sharpen_smoke_intensity = 0;
        const std::vector<float> v = mask(field(slab), c.velocity);
        EXPECT_NEAR(v[at(8, 8, 8)], c.at_slab, 0.02) << c.name;
        EXPECT_NEAR(v[at(8, 8, 7)], c.one_off, 0.02) << c.name;
        EXPECT_NEAR(v[at(8, 8, 9)], c.one_off, 0.02) << c.name;
        EXPECT_NEAR(v[at(8, 8, 6)], c.two_off, 0.02) << c.name;
        EXPECT_NEAR(v[at(8, 8, 5)], c.three_off, 0.02) << c.name;
        if (c.style != MotionBlur_Style::Maximum) {
            EXPECT_NEAR(column_sum(v, 8, 8), 1.0, 0.02) << c.name;
        }
        // The temperature has no style of its own in the smoke's case.
        EXPECT_NEAR(v[at(8, 8, 8, 1)], 1000, 1) << c.name;
    }
}

// A Gaussian blob of smoke.
std::array<float, 4> blob(int x, int y, int z) {
    const float d2 = float((x - 8) * (x - 8) + (y - 8) * (y - 8) + (z - 8) * (z - 8));
    return {std::exp(-d2 / 4.0f), 1000, 0, 0};
}

double mean27(const std::vector<float>& v, uint32_t x, uint32_t y, uint32_t z) {
    double s = 0;
    for (int dz = -1; dz <= 1; dz++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) s += v[at(x + dx, y + dy, z + dz)];
    return s / 27;
}

// Unsharp masking: the peak rises by its difference from the mean around it
// times the amount (a negative amount blurs it to that mean), empty space
// stays empty; the alternative technique keeps the peak within what is
// around it. No post-process is the control.
TEST_F(Masking_Post_Process, SharpeningIsUnsharpMasking) {
    const std::vector<float> input = field(blob);
    const double peak = input[at(8, 8, 8)];
    const double around = mean27(input, 8, 8, 8);
    struct Case {
        const char* name;
        Volume_Post_Process_Type type;
        float amount;
        bool clamped;
        double expected_peak;
    };
    const Case cases[] = {
        {"no post-process (control)", Volume_Post_Process_Type::None, 1, false, peak},
        {"100 %", Volume_Post_Process_Type::Sharpen, 1, false, peak + (peak - around)},
        {"250 %", Volume_Post_Process_Type::Sharpen, 2.5f, false, peak + 2.5 * (peak - around)},
        {"-100 % blurs", Volume_Post_Process_Type::Sharpen, -1, false, around},
        {"kept within the neighbourhood", Volume_Post_Process_Type::Sharpen, 1, true, peak},
    };
    for (const Case& c : cases) {
        post_process(c.type);
        m().smoke_mb_style = 0;
        m().sharpen_smoke_intensity = c.amount;
        m().sharpen_temperature_intensity = c.amount;
        m().toggle_sharpening_technique = c.clamped;
        const std::vector<float> v = mask(input, {0, 0, 0});
        EXPECT_NEAR(v[at(8, 8, 8)], c.expected_peak, 0.01) << c.name;
        EXPECT_NEAR(v[at(1, 1, 1)], 0, 1e-4) << c.name;
        EXPECT_NEAR(v[at(8, 8, 8, 1)], 1000, 1) << c.name;   // a flat field is not changed by sharpening
    }
}

// Grey-scale dilation and erosion over a ball of the amount's radius: a
// single voxel grows into a ball of radius 1 at 100 % and 2 at 200 %, half
// way to the next radius at 150 %; a cube of 3^3 voxels erodes to its centre
// at -100 %; a channel with no amount keeps its field. No post-process is
// the control.
TEST_F(Masking_Post_Process, DilationGrowsAndErosionShrinksByTheRadius) {
    auto voxel = [](int x, int y, int z) {
        const float v = x == 8 && y == 8 && z == 8 ? 1.0f : 0.0f;
        return std::array<float, 4>{v, 1000 * v, 0, 0};
    };
    auto cube = [](int x, int y, int z) {
        const float v = std::abs(x - 8) <= 1 && std::abs(y - 8) <= 1 && std::abs(z - 8) <= 1 ? 1.0f : 0.0f;
        return std::array<float, 4>{v, 1000 * v, 0, 0};
    };
    struct Probe {
        uint32_t x, y, z;
        float smoke;
    };
    struct Case {
        const char* name;
        Volume_Post_Process_Type type;
        float amount;
        bool from_cube;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"no post-process (control)", Volume_Post_Process_Type::None, 1, false, {{8, 8, 8, 1}, {9, 8, 8, 0}}},
        {"100 %", Volume_Post_Process_Type::Dilate, 1, false, {{8, 8, 8, 1}, {9, 8, 8, 1}, {8, 7, 8, 1}, {9, 9, 8, 0}, {10, 8, 8, 0}}},
        {"200 %", Volume_Post_Process_Type::Dilate, 2, false, {{10, 8, 8, 1}, {9, 9, 8, 1}, {9, 9, 9, 1}, {10, 9, 8, 0}, {11, 8, 8, 0}}},
        {"150 %", Volume_Post_Process_Type::Dilate, 1.5f, false, {{9, 8, 8, 1}, {10, 8, 8, 0.5f}, {11, 8, 8, 0}}},
        {"cube, no post-process (control)", Volume_Post_Process_Type::None, -1, true, {{8, 8, 8, 1}, {9, 8, 8, 1}, {9, 9, 9, 1}}},
        {"cube, -100 %", Volume_Post_Process_Type::Dilate, -1, true, {{8, 8, 8, 1}, {9, 8, 8, 0}, {9, 9, 9, 0}, {10, 8, 8, 0}}},
    };
    for (const Case& c : cases) {
        post_process(c.type);
        m().smoke_mb_style = 0;
        m().dilate_smoke = c.amount;
        m().dilate_temperature = 0;
        m().dilate_softness = 0;
        const std::vector<float> input = field(c.from_cube ? std::function<std::array<float, 4>(int, int, int)>(cube)
                                                           : std::function<std::array<float, 4>(int, int, int)>(voxel));
        const std::vector<float> v = mask(input, {0, 0, 0});
        for (const Probe& p : c.probes) {
            EXPECT_NEAR(v[at(p.x, p.y, p.z)], p.smoke, 0.02) << c.name << " at " << p.x << ", " << p.y << ", " << p.z;
            // The temperature has no dilation amount: its field is kept.
            EXPECT_NEAR(v[at(p.x, p.y, p.z, 1)], input[at(p.x, p.y, p.z, 1)], 1) << c.name;
        }
    }
}

}  // namespace
