// The viewport's render state: its size rule, the composition of the
// simulator's final image into the viewport texture, and the frames that keep
// the overlay and the composed image because nothing they show changed.
#include "cindrova2/viewport/viewport_render.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "base/gl/gl.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/simulator/context.h"
#include "testing/headless_gl.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

// The textures of a chain a test made.
void delete_chain(cs::Texture_Swap_Chain& chain) {
    for (cs::Handle h : cs::get_texture_chain_storage(chain)) {
        const GLuint t = GLuint(h);
        gl::glDeleteTextures(1, &t);
    }
}

TEST(Viewport_Render, TextureSizeFollowsTheLargestDisplay) {
    using Modes = std::vector<std::array<int32_t, 2>>;
    EXPECT_EQ(cm::viewport_texture_size({}), (std::array<int32_t, 2>{1080, 1920}));
    EXPECT_EQ(cm::viewport_texture_size(Modes{{1280, 720}}), (std::array<int32_t, 2>{1920, 1080}));
    EXPECT_EQ(cm::viewport_texture_size(Modes{{1440, 2560}}), (std::array<int32_t, 2>{1440, 2560}));
    EXPECT_EQ(cm::viewport_texture_size(Modes{{2560, 1440}, {1080, 1920}}), (std::array<int32_t, 2>{2560, 1920}));
}

TEST(Viewport_Render, TheFinalImageIsComposedIntoTheViewportTexture) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    auto sim = std::make_unique<cs::Context>();
    cs::Texture_Swap_Chain& final = sim->textures[size_t(cs::Texture_Name::Render_Final)];
    final = cs::make_texture_chain(cs::Texture_Name::Render_Final, cs::Internal_Texture_Format::RGBA8, 8, 8, 0, true,
                                   cs::Texture_Addressing_Mode::Clamp, false, 1);
    const uint8_t texel[4] = {200, 100, 50, 128};
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), texel, texel + 4);
    gl::glTextureSubImage2D(final.current_handle, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    sim->sim_ctx.output_size[0] = 16;
    sim->sim_ctx.output_size[1] = 16;
    ASSERT_TRUE(cm::viewport_render_init(32, 32));
    const auto read = [&] {
        std::vector<uint8_t> out(32 * 32 * 4);
        gl::glGetTextureImage(cm::app().viewport.render_state->viewport_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              GLsizei(out.size()), out.data());
        return out;
    };
    cm::clear_overlay_accumulation();
    cm::render_viewport_textures(sim.get(), 0);
    std::vector<uint8_t> out = read();
    // Inside the output area: the colour through the gamma round trip, opaque.
    EXPECT_NEAR(out[0], 200, 2);
    EXPECT_NEAR(out[1], 100, 2);
    EXPECT_NEAR(out[2], 50, 2);
    EXPECT_EQ(out[3], 255);
    // Outside it: cleared.
    EXPECT_EQ(out[(20 * 32 + 20) * 4 + 3], 0);

    // A straight-alpha capture is multiplied by its alpha (in linear light).
    sim->sim_ctx.capture_data.capture_type = cs::Capture_Type::Smoke;
    sim->sim_ctx.capture_data.blend_mode = cs::Blend_Mode::Straight_Alpha;
    cm::render_viewport_textures(sim.get(), 1);
    out = read();
    const double expected = 255.0 * std::pow(std::pow(200 / 255.0, 2.2) * (128 / 255.0), 1 / 2.2);
    EXPECT_NEAR(out[0], expected, 3);
    cm::viewport_render_fini();
    delete_chain(final);
}

// The composition over a table of image and overlay texels: the image in
// linear light (times its alpha for a straight-alpha capture), the overlay's
// premultiplied colour over it, back to display gamma, opaque.
TEST(Viewport_Render, TheOverlayIsComposedOverTheImageInLinearLight) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    struct Case {
        std::array<uint8_t, 4> image, overlay;
    };
    const std::array<Case, 4> cases{{{{200, 100, 50, 128}, {0, 0, 0, 0}},
                                     {{200, 100, 50, 128}, {255, 255, 0, 255}},
                                     {{10, 250, 120, 255}, {64, 0, 32, 128}},
                                     {{0, 0, 0, 0}, {30, 60, 90, 100}}}};
    constexpr int32_t n = 4, size = 32;
    auto sim = std::make_unique<cs::Context>();
    cs::Texture_Swap_Chain& final = sim->textures[size_t(cs::Texture_Name::Render_Final)];
    final = cs::make_texture_chain(cs::Texture_Name::Render_Final, cs::Internal_Texture_Format::RGBA8, n, n, 0, true,
                                   cs::Texture_Addressing_Mode::Clamp, false, 1);
    ASSERT_TRUE(cm::viewport_render_init(size, size));
    const cm::Viewport_Render_State& v = *cm::app().viewport.render_state;
    // Column i of the output holds case i: the image n x n, the overlay in
    // the accumulation texture's first n x n texels.
    std::vector<uint8_t> image, over;
    for (int32_t y = 0; y < n; y++)
        for (const Case& c : cases) {
            image.insert(image.end(), c.image.begin(), c.image.end());
            over.insert(over.end(), c.overlay.begin(), c.overlay.end());
        }
    gl::glTextureSubImage2D(final.current_handle, 0, 0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    gl::glTextureSubImage2D(v.accumulation_texture, 0, 0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, over.data());
    sim->sim_ctx.output_size[0] = n;
    sim->sim_ctx.output_size[1] = n;
    for (const bool straight : {false, true}) {
        sim->sim_ctx.capture_data.capture_type = cs::Capture_Type::Smoke;
        sim->sim_ctx.capture_data.blend_mode =
            straight ? cs::Blend_Mode::Straight_Alpha : cs::Blend_Mode::Premultiplied_Alpha;
        cm::render_viewport_textures(sim.get(), 0);
        std::vector<uint8_t> out(size * size * 4);
        gl::glGetTextureImage(v.viewport_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
        for (size_t i = 0; i < cases.size(); i++) {
            const Case& c = cases[i];
            const double o_a = c.overlay[3] / 255.0;
            for (size_t k = 0; k < 3; k++) {
                double s = std::pow(c.image[k] / 255.0, 2.2);
                if (straight) s *= c.image[3] / 255.0;
                const double r = s * (1 - o_a) + c.overlay[k] / 255.0;
                const double expected = 255.0 * std::pow(std::min(r, 1.0), 1 / 2.2);
                EXPECT_NEAR(out[(size * 2 + i) * 4 + k], expected, 2)
                    << "case " << i << " channel " << k << (straight ? " straight" : "");
            }
            EXPECT_EQ(out[(size * 2 + i) * 4 + 3], 255);
        }
    }
    cm::viewport_render_fini();
    delete_chain(final);
}

// The debug volume viewer shows a slice of the texture through its colour
// mapping: the velocity's -1..1 as 0..1 per channel, a NaN in its colour.
TEST(Viewport_Render, TheVolumeViewerMapsTheSlicesValuesToColours) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    constexpr int32_t n = 4, size = 32;
    auto sim = std::make_unique<cs::Context>();
    cs::Texture_Swap_Chain& velocity = sim->textures[size_t(cs::Texture_Name::Velocity)];
    velocity = cs::make_texture_chain(cs::Texture_Name::Velocity, cs::Internal_Texture_Format::RGBA32F, n, n, n, true,
                                      cs::Texture_Addressing_Mode::Clamp, false, 1);
    std::vector<float> texels;
    for (int32_t z = 0; z < n; z++)
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                const float value[4] = {x / 2.0f - 1, y / 2.0f - 1, z / 2.0f - 1, 0};
                texels.insert(texels.end(), value, value + 4);
            }
    texels[((2 * n + 3) * n + 1) * 4 + 2] = std::nanf("");  // x 1, y 3, z 2
    gl::glTextureSubImage3D(velocity.current_handle, 0, 0, 0, 0, n, n, n, GL_RGBA, GL_FLOAT, texels.data());
    ASSERT_TRUE(cm::viewport_render_init(size, size));
    cm::Viewport_Render_State& v = *cm::app().viewport.render_state;
    v.viewer = cm::make_volume_viewer();
    v.viewer.texture = cs::Texture_Name::Velocity;
    v.viewer.width = v.viewer.height = n;
    v.viewer.slice_direction = 2;
    v.viewer.slice = 2.5 / n;
    // Then with clipped values shown: an alpha far out of range is not
    // shown and paints nothing; a red one is.
    for (const bool clipped : {false, true}) {
        SCOPED_TRACE(clipped ? "clipped shown" : "plain");
        if (clipped) {
            for (size_t i = 3; i < texels.size(); i += 4) texels[i] = 5;
            texels[((2 * n + 1) * n + 2) * 4] = 3;  // x 2, y 1, z 2
            gl::glTextureSubImage3D(velocity.current_handle, 0, 0, 0, 0, n, n, n, GL_RGBA, GL_FLOAT, texels.data());
            v.viewer.show_clipped = true;
        }
        cm::render_volume_viewer_textures(sim.get());
        std::vector<uint8_t> out(size * size * 4);
        gl::glGetTextureImage(v.viewport_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
        for (int32_t y = 0; y < n; y++)
            for (int32_t x = 0; x < n; x++) {
                // The middle of the output pixels that show texel (x, y).
                const uint8_t* p = &out[(size_t((y * 8 + 4) * size) + size_t(x * 8 + 4)) * 4];
                std::array<double, 3> expected = {255 * x / 4.0, 255 * y / 4.0, 255 * 2 / 4.0};
                if (x == 1 && y == 3) expected = {255, 0, 255};
                if (clipped && x == 2 && y == 1) expected = {255, 255, 0};
                for (size_t k = 0; k < 3; k++) EXPECT_NEAR(p[k], expected[k], 1) << x << " " << y << " channel " << k;
                EXPECT_EQ(p[3], 255);
            }
    }
    cm::viewport_render_fini();
    delete_chain(velocity);
}

TEST(Viewport_Render, TheOverlayIsTheAverageOfFourShiftedViews) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    constexpr int32_t n = 48;
    ASSERT_TRUE(cm::viewport_render_init(n, n));
    overlay::Context& ctx = overlay::context();
    renderer::overlay_init(&ctx, {n, n});
    // A camera 10 units up the z axis looking down it; a move gizmo at the
    // origin whose X and Y lines run across the view at angles.
    const double t = 1.0 / std::tan(30.0 * 3.14159265358979 / 180.0);
    base::DMat4 camera = base::mat4_identity<double>();  // rows: right, up, back
    camera[0] = 0.8, camera[4] = -0.6, camera[1] = 0.6, camera[5] = 0.8, camera[14] = -10;
    base::DMat4 projection{};
    projection[0] = projection[5] = t;
    projection[10] = -100.1 / 99.9;
    projection[11] = -1;
    projection[14] = -20.0 / 99.9;
    const base::DMat4 vp = base::mat4_mul(projection, camera);
    ctx.view_projection = vp;
    ctx.camera_position = {0, 0, 10};
    ctx.camera_forward = {0, 0, -1};
    ctx.camera_right = {0.8, -0.6, 0};
    ctx.camera_up = {0.6, 0.8, 0};
    ctx.fov = 60;
    ctx.manipulator_scale = 0.5;
    ctx.manip_mode = overlay::Manip_Mode::Move;
    overlay::resize_manips(&ctx.manips, 1);
    ctx.manips[0] = overlay::Manip{};

    cm::render_overlay_views(n, n, nullptr);
    const cm::Viewport_Render_State& v = *cm::app().viewport.render_state;
    const auto read = [&](uint32_t texture) {
        std::vector<uint8_t> out(n * n * 4);
        gl::glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(out.size()), out.data());
        return out;
    };
    const std::vector<uint8_t> accumulated = read(v.accumulation_texture);
    // The same four views one by one, averaged here.
    std::vector<double> average(accumulated.size());
    std::vector<std::vector<uint8_t>> views;
    const renderer::Overlay_Targets targets{v.framebuffer, v.viewport_texture, v.depth_texture};
    const renderer::View view{0, 0, n, n};
    for (uint32_t k = 0; k < 4; k++) {
        renderer::render_overlay(targets, &ctx, &view, nullptr, k);
        views.push_back(read(v.viewport_texture));
        for (size_t i = 0; i < average.size(); i++) average[i] += 0.25 * views.back()[i];
    }
    size_t partial = 0, drawn = 0;
    for (size_t i = 0; i < accumulated.size(); i++) {
        ASSERT_NEAR(accumulated[i], average[i], 2.5) << "byte " << i;
        if (i % 4 == 3 && accumulated[i] > 0) {
            ++drawn;
            // Covered by some of the views only: an anti-aliased edge.
            bool all = true, any = false;
            for (const auto& one : views) {
                all &= one[i] > 0;
                any |= one[i] > 0;
            }
            partial += any && !all;
        }
    }
    EXPECT_GT(drawn, 50u);
    EXPECT_GT(partial, 10u);
    EXPECT_NE(views[0], views[3]);

    ctx.manips.clear();
    renderer::overlay_fini(&ctx);
    cm::viewport_render_fini();
}

// A frame draws the overlay and composes the image again only when what they
// show changed: a marker cleared into each texture after a frame survives a
// frame that keeps it.
TEST(Viewport_Render, AFrameWhoseInputsDidNotChangeKeepsTheOverlayAndTheComposedImage) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    constexpr int32_t n = 32;
    auto sim = std::make_unique<cs::Context>();
    cs::Texture_Swap_Chain& final = sim->textures[size_t(cs::Texture_Name::Render_Final)];
    final = cs::make_texture_chain(cs::Texture_Name::Render_Final, cs::Internal_Texture_Format::RGBA8, n, n, 0, true,
                                   cs::Texture_Addressing_Mode::Clamp, false, 1);
    sim->sim_ctx.output_size[0] = n;
    sim->sim_ctx.output_size[1] = n;
    ASSERT_TRUE(cm::viewport_render_init(n, n));
    overlay::Context& ctx = overlay::context();
    renderer::overlay_init(&ctx, {n, n});
    ctx.view_projection = base::mat4_identity<double>();
    ctx.camera_forward = {0, 0, -1};
    ctx.fov = 60;
    ctx.manip_mode = overlay::Manip_Mode::Move;
    overlay::resize_manips(&ctx.manips, 1);
    ctx.manips[0] = overlay::Manip{};
    cm::Project project;
    cm::Viewport_Render_State& v = *cm::app().viewport.render_state;
    const uint8_t marker[4] = {1, 2, 3, 4};
    const auto mark = [&] {
        for (uint32_t t : {v.accumulation_texture, v.viewport_texture})
            gl::glClearTexImage(t, 0, GL_RGBA, GL_UNSIGNED_BYTE, marker);
    };
    const auto marked = [&](uint32_t texture) {
        uint8_t px[4] = {};
        gl::glGetTextureSubImage(texture, 0, n - 1, n - 1, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, px);
        return std::equal(px, px + 4, marker);
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
        bool overlay, composition;  // drawn again
    } changes[] = {
        {"nothing", [] {}, false, false},
        {"the scene was drawn", [] { cm::app().viewport.scene_drawn = true; }, false, true},
        {"the camera moved", [&] { ctx.camera_position[0] += 1; }, true, true},
        {"a gizmo is hovered", [&] { ctx.manips[0].hover_axis[1] = true; }, true, true},
        {"the view was resized", [&] { sim->sim_ctx.output_size[0] = n - 4; }, true, true},
        {"the gizmo mode changed", [&] { ctx.manip_mode = overlay::Manip_Mode::Rotate; }, true, true},
        {"the Render tab shows",
         [&] {
             project.viewport_tab = 1;
             cm::app().preview_widget_id = 1;  // its capture preview drew
         },
         false, true},
        {"the Debug tab showed in between",
         [&] {
             project.viewport_tab = 3;
             cm::render_viewport_frame(sim.get(), &project, nullptr);
             project.viewport_tab = 1;
         },
         false, true},
        {"the fields changed, no grid gizmo shows", [&] { sim->volume_generation += 1; }, false, false},
        {"the fields changed under a grid gizmo",
         [&] {
             overlay::resize_manips(&ctx.specific_manips, 1);
             ctx.specific_manips[0] = overlay::Manip{};
             ctx.specific_manips[0].kind = overlay::Manip_Kind::Simulation_Grid;
             cm::render_viewport_frame(sim.get(), &project, nullptr);
             mark();
             sim->volume_generation += 1;
         },
         true, true},
    };
    cm::app().viewport.scene_drawn = false;
    cm::render_viewport_frame(sim.get(), &project, nullptr);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        mark();
        c.apply();
        cm::render_viewport_frame(sim.get(), &project, nullptr);
        EXPECT_EQ(!marked(v.accumulation_texture), c.overlay);
        EXPECT_EQ(!marked(v.viewport_texture), c.composition);
        // The frame after it keeps both again.
        cm::app().viewport.scene_drawn = false;
        mark();
        cm::render_viewport_frame(sim.get(), &project, nullptr);
        EXPECT_TRUE(marked(v.accumulation_texture));
        EXPECT_TRUE(marked(v.viewport_texture));
    }
    cm::app().viewport.scene_drawn = true;
    cm::app().preview_widget_id = 0;
    ctx.manips.clear();
    ctx.specific_manips.clear();
    renderer::overlay_fini(&ctx);
    cm::viewport_render_fini();
    delete_chain(final);
}

// Both programs of the render state look for their files in the working
// directory: an edited accumulation program is taken by the next
// accumulation step, a broken edit keeps the last good one.
TEST(Viewport_Render, TheAccumulationProgramIsReloadedWhenItsFileChanges) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("viewport_render_reload_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    const auto write = [](const char* name, const std::string& text) {
        const bool existed = fs::exists(name);
        const auto old = existed ? fs::last_write_time(name) : fs::file_time_type{};
        std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
        if (existed && fs::last_write_time(name) == old) fs::last_write_time(name, old + std::chrono::seconds(1));
    };
    const auto constant = [](const char* colour) {
        return std::string("#version 450 core\nout vec4 c;\nuniform vec2 pixel_ratio;\nvoid main() { c = vec4(") +
               colour + ") + 0.0 * pixel_ratio.x; }\n";
    };
    write("overlay_accum_vs.glsl", "#version 450 core\nvoid main() { vec2 uv = 3.0 * vec2(gl_VertexID % 2, gl_VertexID / 2);"
                                   " gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0); }\n");
    write("overlay_accum_fs.glsl", constant("0.2, 0.4, 0.6, 0.8"));
    ASSERT_TRUE(cm::viewport_render_init(8, 8));
    const auto accumulated = [] {
        cm::accumulate_overlay_sample(8, 8, true);
        std::array<uint8_t, 4> px{};
        std::vector<uint8_t> out(8 * 8 * 4);
        gl::glGetTextureImage(cm::app().viewport.render_state->accumulation_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              GLsizei(out.size()), out.data());
        std::copy(out.begin(), out.begin() + 4, px.begin());
        return px;
    };
    struct Step {
        const char* what;
        std::string fragment;  // empty: the file is left as it is
        std::array<uint8_t, 4> drawn;
    } steps[] = {
        {"the files differ from the built-in texts: they are taken", "", {51, 102, 153, 204}},
        {"an edit is taken by the next step", constant("1.0, 0.0, 0.0, 1.0"), {255, 0, 0, 255}},
        {"a broken edit keeps the last good program", "#version 450 core\nvoid main() { nope }\n", {255, 0, 0, 255}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (!s.fragment.empty()) write("overlay_accum_fs.glsl", s.fragment);
        EXPECT_EQ(accumulated(), s.drawn);
    }
    cm::viewport_render_fini();
    fs::current_path(before);
    fs::remove_all(dir);
}

}  // namespace
