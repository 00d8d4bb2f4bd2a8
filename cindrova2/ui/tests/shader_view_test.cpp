// The shader view on a headless GL context: the picture covers the view's
// whole rectangle, while the checkerboard under it stays one pixel inside
// on the left and on the right.
#include <gtest/gtest.h>

#include <cstring>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/ui/params/shader_view.h"
#include "kui/layout.h"
#include "kui/tests/kui_fixture.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

// The clip rectangle a primitive's clip reference names.
kui_renderer::Clip_Rect clip_of(const kui::Context* ctx, uint32_t reference) {
    kui_renderer::Clip_Rect c;
    const uint8_t* bytes = ctx->renderer.draw_list->primitive_buffer.data();
    std::memcpy(&c, bytes + size_t(reference & ~kui_renderer::Clip_Rounded_Bit) * 4, sizeof(c));
    return c;
}

std::array<float, 4> rect_of(const kui_renderer::Clip_Rect& c) { return {c.x, c.y, c.w, c.h}; }

// A 256 x 64 view at (10, 20), style scale 1: the picture over R = (10, 20,
// 256, 64), clipped to R, its first row at the bottom; the light background
// fill clipped to R narrowed by a pixel left and right.
void check_view(cs::Context* sim) {
    kui_test::Harness h(kui::default_style(), true);
    h.frame([&] {
        kui::push_layout(h.ctx.get(), {10, 20, 400, 200}, {0, 0});
        cindrova2::shader_view_widget(h.ctx.get(), "view", 256, 64, cs::Program_Type::Noise_Viewer, sim, 0.0, {});
        kui::pop_layout(h.ctx.get());
    });
    int pictures = 0, backgrounds = 0;
    for (const kui_test::Prim& p : kui_test::drawn_prims(h.ctx.get())) {
        if (p.kind == kui_renderer::Prim_Kind::Rect_Textured) {
            pictures++;
            EXPECT_EQ((std::array{p.f32(0), p.f32(4), p.f32(8), p.f32(12)}), (std::array{10.0f, 20.0f, 256.0f, 64.0f}));
            EXPECT_EQ((std::array{p.f32(16), p.f32(20), p.f32(24), p.f32(28)}), (std::array{0.0f, 1.0f, 1.0f, 0.0f}));
            EXPECT_EQ(rect_of(clip_of(h.ctx.get(), p.u32(40))), (std::array{10.0f, 20.0f, 256.0f, 64.0f}));
        } else if (p.kind == kui_renderer::Prim_Kind::Rect &&
                   p.u32(16) == kui_renderer::color_word({204, 204, 204, 255})) {
            backgrounds++;
            EXPECT_EQ(rect_of(clip_of(h.ctx.get(), p.u32(20))), (std::array{11.0f, 20.0f, 254.0f, 64.0f}));
        }
    }
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(backgrounds, 1);
}

TEST(Shader_View, ThePictureFillsTheViewAndOnlyTheBackgroundIsNarrowed) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    cs::Context sim;
    // The curve texture the noise programs read, as the simulator makes it.
    cs::Texture_Swap_Chain& curves = sim.textures[size_t(cs::Texture_Name::Curve_Array_Texture)];
    curves = cs::make_texture_chain(cs::Texture_Name::Curve_Array_Texture, cs::Internal_Texture_Format::R32F, 256, 64,
                                    0, true, cs::Texture_Addressing_Mode::Clamp, true, 1);
    sim.programs[size_t(cs::Program_Type::Noise_Viewer)] = cs::program_table()[size_t(cs::Program_Type::Noise_Viewer)];
    cs::init_programs(sim, false);
    check_view(&sim);
    cs::fini_programs(sim);
    cs::delete_texture_chain(curves);
}

}  // namespace
