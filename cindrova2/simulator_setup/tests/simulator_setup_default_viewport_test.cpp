// The built-in default project through the application's own path: set up,
// stepped and rendered by the render procedures the simulator's start-up
// installs. The viewport image is kept small as a golden picture; a
// differing image is written out as a PNG beside the test's working
// directory for inspection.
#include <gtest/gtest.h>

// The golden picture is a PNG: this test's own copies of the readers.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "simulator_setup_fixture.h"
#include "testing/headless_gl.h"


namespace {

constexpr int W = 96;
constexpr int H = 54;
// Frames stepped: at a quarter of the project's resolution the fire has
// grown and burns by then. The viewport renders the last RENDERED of them
// (enough for every pass that builds on the frame before: checkerboard
// halves, the translucency cool-down); the frames before only simulate, as
// with the viewport's render switched off, so that llvmpipe steps them
// within the time a test may take.
constexpr int FRAMES = 120;
constexpr int RENDERED = 4;

std::vector<uint8_t> to_rgb8(const std::vector<float>& rgba) {
    std::vector<uint8_t> out(size_t(W) * H * 3);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++) {
                // Rows upwards in the texture, downwards in the picture.
                float v = rgba[(size_t(H - 1 - y) * W + x) * 4 + c];
                out[(size_t(y) * W + x) * 3 + c] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            }
    return out;
}

TEST(Default_Project_Viewport, SteppedImageMatchesItsGoldenPicture) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    // A quarter of its resolution per axis, so that llvmpipe steps it in seconds.
    cindrova2::Project* project = setup_test::open_default_project(4, W, H);
    ASSERT_NE(project, nullptr);

    auto ctx = std::make_unique<cindrova_simulator::Context>();
    const cindrova_simulator::Render_Procedures saved = cindrova_simulator::render_procedures();
    cindrova_simulator::init_simulator(*ctx, nullptr);
    for (int frame = 0; frame < FRAMES; frame++) {
        const double time = frame / 60.0;
        using cindrova_simulator::Draw_Mode;
        const Draw_Mode mode = frame < FRAMES - RENDERED ? Draw_Mode::No_Render : Draw_Mode::Raytracer;
        cindrova2::do_simulation_setup(project, ctx.get(), mode, time);
        cindrova_simulator::do_simulation(ctx.get(), mode, time);
    }
    gl::glFinish();
    const cindrova_simulator::Texture_Swap_Chain& final_image =
        ctx->textures[size_t(cindrova_simulator::Texture_Name::Render_Final)];
    ASSERT_EQ(final_image.w, uint32_t(W));
    ASSERT_EQ(final_image.h, uint32_t(H));
    std::vector<float> rgba(size_t(W) * H * 4);
    gl::glGetTextureImage(GLuint(cindrova_simulator::get_texture_chain_handle(final_image, 0)), 0, GL_RGBA, GL_FLOAT,
                          GLsizei(rgba.size() * sizeof(float)), rgba.data());
    const std::vector<uint8_t> image = to_rgb8(rgba);

    // What the picture shows: flames (warm pixels, red over green over
    // blue, bright) rising over the emitter in the middle of the view, a lit
    // ground in the lower rows and a blue sky in the upper.
    int flames = 0, flames_in_middle = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t* p = &image[(size_t(y) * W + x) * 3];
            const int r = p[0], g = p[1], b = p[2];
            if (!(r > 120 && r > g + 10 && g > b + 5)) continue;
            flames++;
            flames_in_middle += x > W / 3 && x < 2 * W / 3;
        }
    EXPECT_GT(flames, 4) << "flame-coloured pixels";
    EXPECT_EQ(flames_in_middle, flames) << "flame-coloured pixels away from the emitter";
    auto row_mean = [&](int y, int c) {
        double s = 0;
        for (int x = 0; x < W; x++) s += image[(size_t(y) * W + x) * 3 + c];
        return s / W;
    };
    EXPECT_GT(row_mean(0, 2), 10.0) << "the sky at the top";
    EXPECT_GT(row_mean(0, 2), row_mean(0, 0) + 10.0) << "the sky is blue";
    EXPECT_GT(row_mean(H - 1, 0) + row_mean(H - 1, 1), 20.0) << "the lit ground at the bottom";

    const std::string golden = std::string(CINDROVA_TEST_DATA) + "/default_project_viewport.png";
    int gw = 0, gh = 0, gc = 0;
    uint8_t* expected = stbi_load(golden.c_str(), &gw, &gh, &gc, 3);
    double mean_difference = 1e9;
    if (expected && gw == W && gh == H) {
        double sum = 0;
        for (size_t i = 0; i < image.size(); i++) sum += std::abs(int(image[i]) - int(expected[i]));
        mean_difference = sum / double(image.size());
    }
    if (expected) stbi_image_free(expected);
    // llvmpipe is deterministic; the tolerance allows small changes of
    // arithmetic order and of the fire's shape (it covers a few dozen of the
    // picture's pixels), not a different picture.
    EXPECT_LT(mean_difference, 3.0) << "mean difference per channel from " << golden;
    if (mean_difference >= 3.0) {
        const std::string out = "default_project_viewport_actual.png";
        stbi_write_png(out.c_str(), W, H, 3, image.data(), W * 3);
        ADD_FAILURE() << "the image was written to " << out;
    }

    cindrova_simulator::render_procedures() = saved;
    cindrova_simulator::release_simulator(*ctx);
    cindrova2::delete_project(project);
    cindrova2::app().current = nullptr;
}

}  // namespace
