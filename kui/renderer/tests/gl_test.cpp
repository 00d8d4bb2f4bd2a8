// The OpenGL back-end on llvmpipe: fixture frames drawn through the real
// start-up (SDL window, "gl" back-end, embedded programs) and read back.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/gl/gl.h"
#include "kui/renderer/backend_gl_internal.h"
#include "kui/renderer/renderer.h"
#include "log_capture.h"

using namespace kui_renderer;

namespace {

constexpr int W = 64, H = 64;
constexpr Color White{255, 255, 255, 255};
constexpr Color Red{255, 0, 0, 255};
constexpr Color Green{0, 255, 0, 255};

struct Pixel {
    int r, g, b, a;
};

class GL_Backend : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("MESA_GL_VERSION_OVERRIDE", "4.6", 0);
        setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 0);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            why = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("kui renderer test", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window) {
            why = SDL_GetError();
            return;
        }
        renderer = new Renderer();
        Backend_Options options;
        options.window = window;
        options.backend = "gl";
        if (!init(renderer, options)) {
            why = "the gl back-end did not start";
            destroy_renderer(renderer);
            delete renderer;
            renderer = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (renderer) {
            destroy_renderer(renderer);
            delete renderer;
            renderer = nullptr;
        }
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
    }
    void SetUp() override { ASSERT_NE(renderer, nullptr) << why; }

    const Backend& backend() { return *renderer->backend; }
    void* ctx() { return renderer->ctx; }
    Draw_List* list() { return renderer->draw_list; }

    void begin(std::array<float, 4> clear = {0, 0, 0, 1}) {
        ASSERT_TRUE(backend().begin(ctx(), clear, {uint32_t(W), uint32_t(H)}, true));
        reset_draw_list(list());
    }
    // Ends the frame and reads it back, top row first.
    void end() {
        sort_draw_commands(list());
        ASSERT_TRUE(backend().end(ctx(), list()));
        pixels.assign(size_t(W * H * 4), 0);
        gl::glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    Pixel at(int x, int y) const {
        const uint8_t* p = &pixels[size_t(((H - 1 - y) * W + x) * 4)];
        return {p[0], p[1], p[2], p[3]};
    }
    int red(int x, int y) const { return at(x, y).r; }

    static inline SDL_Window* window = nullptr;
    static inline Renderer* renderer = nullptr;
    static inline std::string why;
    std::vector<uint8_t> pixels;
};

TEST_F(GL_Backend, EmptyFrameClearsAndDrawsNothing) {
    begin({0, 0, 1, 1});
    end();
    EXPECT_EQ(list()->vertex_len, 0);
    EXPECT_EQ(at(0, 0).b, 255);
    EXPECT_EQ(at(W - 1, H - 1).b, 255);
    EXPECT_EQ(at(W / 2, H / 2).r, 0);
}

TEST_F(GL_Backend, RectangleCoversItsInteriorWithExclusiveRightAndBottomEdges) {
    begin();
    add_rect(renderer, {10, 12}, {20, 8}, Red);
    end();
    for (int y = 12; y < 20; ++y)
        for (int x = 10; x < 30; ++x) ASSERT_EQ(red(x, y), 255) << x << "," << y;
    for (int y = 11; y <= 20; ++y) {
        EXPECT_EQ(red(9, y), 0) << y;
        EXPECT_EQ(red(30, y), 0) << y;
    }
    for (int x = 9; x <= 30; ++x) {
        EXPECT_EQ(red(x, 11), 0) << x;
        EXPECT_EQ(red(x, 20), 0) << x;
    }
}

TEST_F(GL_Backend, RoundedCornersAreTransparentAndUnsetCornersSquare) {
    begin();
    // 20 x 10 with rounding 255: corner radii 10 * 0.5 - 0.5 = 4.5.
    add_rect_rounded(renderer, {10, 10}, {20, 10}, White, 1.0f,
                     corner_bit(Rounded_Corner::Top_Left) | corner_bit(Rounded_Corner::Bottom_Right));
    end();
    EXPECT_EQ(red(10, 10), 0);          // top-left corner pixel: outside the rounding
    EXPECT_EQ(red(29, 19), 0);          // bottom-right likewise
    EXPECT_EQ(red(29, 10), 255);        // top-right stays square
    EXPECT_EQ(red(10, 19), 255);        // bottom-left stays square
    EXPECT_EQ(red(20, 10), 255);        // the middle of the top edge is covered
    EXPECT_EQ(red(20, 15), 255);
    // The pixel diagonally inside the corner: distance 3.5 * sqrt(2) - 4.5 = 0.45.
    EXPECT_NEAR(red(11, 11), 255 * (1 - 0.4497), 4);
    EXPECT_EQ(red(30, 15), 0);
}

TEST_F(GL_Backend, RingLeavesItsHoleAndOutside) {
    begin();
    add_circle(renderer, {32, 32}, 12, 6, White);
    end();
    EXPECT_EQ(red(32, 32), 0);     // centre: the hole
    EXPECT_EQ(red(35, 32), 0);     // 3.5 from the centre
    EXPECT_EQ(red(40, 32), 255);   // 8.5: on the ring
    EXPECT_EQ(red(32, 23), 255);
    EXPECT_EQ(red(46, 32), 0);     // 14.5: outside
    // A disc has no hole.
    begin();
    add_circle(renderer, {32, 32}, 12, 0, White);
    end();
    EXPECT_EQ(red(32, 32), 255);
}

TEST_F(GL_Backend, RoundedOutlineKeepsItsThicknessAndTheHueRingTurns) {
    begin();
    add_rect_rounded_outline(renderer, {10, 10}, {30, 20}, White, 0.5f, 3, All_Corners);
    end();
    for (int y = 10; y < 13; ++y) EXPECT_EQ(red(25, y), 255) << y;   // three rows of outline
    EXPECT_EQ(red(25, 13), 0);                                      // then the hole
    EXPECT_EQ(red(25, 20), 0);
    EXPECT_EQ(red(10, 20), 255);
    EXPECT_EQ(red(10, 10), 0);                                      // the rounded corner

    begin();
    add_color_ring(renderer, {32, 32}, 10, 20, 0);
    end();
    // Sampled in the middle of the ring, away from its anti-aliased edges.
    const Pixel right = at(47, 32), top = at(32, 14), centre = at(32, 32);
    EXPECT_GE(right.r, 250);   // hue 0 at angle 0: red
    EXPECT_LE(right.g, 12);
    EXPECT_LE(right.b, 12);
    EXPECT_NEAR(top.r, 128, 6);   // a quarter turn on: hue 1/4
    EXPECT_GE(top.g, 250);
    EXPECT_EQ(top.b, 0);
    EXPECT_EQ(centre.r + centre.g + centre.b, 0);   // inside the inner radius
}

TEST_F(GL_Backend, DashedLineAlternatesDashesAndGaps) {
    begin();
    add_dashed_line(renderer, {4, 20}, {60, 20}, 2, 4, 4, White);
    end();
    // Dash pattern from p0: pixel x has t = (x - 3) * 56.5 / (56 * 8) periods.
    for (int x = 4; x < 59; ++x) {
        const double t = (x - 3) * 56.5 / (56.0 * 8.0);
        const bool dash = t - std::floor(t) <= 0.5;
        if (std::fabs(t - std::floor(t) - 0.5) < 0.02) continue;   // too close to call
        EXPECT_EQ(red(x, 20), dash ? 255 : 0) << x;
    }
    EXPECT_EQ(red(30, 17), 0);
    EXPECT_EQ(red(30, 22), 0);
}

TEST_F(GL_Backend, HsvVertexColourTurnsHueIntoRgb) {
    begin();
    auto quad = [](float x) {
        return std::array<Vec2, 4>{Vec2{x, 10}, Vec2{x + 10, 10}, Vec2{x, 30}, Vec2{x + 10, 30}};
    };
    auto hsva = [](float hue, float saturation, float value) {
        std::array<std::array<float, 4>, 4> c;
        c.fill({hue, saturation, value, 1});
        return c;
    };
    add_vertex_hsv_quad(renderer, quad(0), hsva(0, 1, 1));
    add_vertex_hsv_quad(renderer, quad(10), hsva(1.0f / 3, 1, 1));
    add_vertex_hsv_quad(renderer, quad(20), hsva(2.0f / 3, 1, 1));
    add_vertex_hsv_quad(renderer, quad(30), hsva(0.5f, 0, 0.5f));
    add_vertex_hsv_quad(renderer, quad(40), hsva(1.0f / 6, 1, 1));
    end();
    const Pixel hue0 = at(5, 20), hue120 = at(15, 20), hue240 = at(25, 20), grey = at(35, 20), yellow = at(45, 20);
    EXPECT_EQ((std::array<int, 3>{hue0.r, hue0.g, hue0.b}), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ((std::array<int, 3>{hue120.r, hue120.g, hue120.b}), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ((std::array<int, 3>{hue240.r, hue240.g, hue240.b}), (std::array<int, 3>{0, 0, 255}));
    EXPECT_NEAR(grey.r, 128, 1);
    EXPECT_NEAR(grey.g, 128, 1);
    EXPECT_EQ(yellow.r, 255);
    EXPECT_EQ(yellow.g, 255);
    EXPECT_EQ(yellow.b, 0);
}

TEST_F(GL_Backend, LinesAreAntiAliasedAlongTheirSegment) {
    begin();
    add_line_aa(renderer, {10, 30}, {50, 30}, 2, White);
    Vec2 points[3] = {{10, 45}, {30, 45}, {30, 60}};
    add_draw_command_on_change(list(), 0);
    add_poly_line_aa(renderer, points, Green, 2);
    Vec2 single[2] = {{40, 10}, {60, 10}};
    add_poly_line_aa(renderer, single, Green, 2);
    // The record right after the poly-line belongs to something else: read
    // as the next segment its size (0, 10) would lie straight back along the
    // line and fold the single segment's end away.
    add_rect(renderer, {0, 62}, {0, 10}, Red);
    end();
    EXPECT_GE(red(30, 29), 200);
    EXPECT_GE(red(30, 30), 200);
    EXPECT_EQ(red(30, 33), 0);
    EXPECT_EQ(red(30, 26), 0);
    EXPECT_EQ(red(55, 30), 0);   // past the end
    // The poly-line: both segments and the joint are drawn.
    EXPECT_GE(at(20, 45).g, 200);
    EXPECT_GE(at(30, 52).g, 200);
    EXPECT_GE(at(29, 45).g, 200);
    EXPECT_EQ(at(20, 50).g, 0);
    // A single segment is drawn from end to end.
    for (int x = 41; x < 60; ++x) EXPECT_GE(at(x, 10).g, 200) << x;
    EXPECT_EQ(at(63, 10).g, 0);
    int stray = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 36; x < W; ++x) {
            const Pixel p = at(x, y);
            if (p.r == 0 && p.g > 0 && (y < 7 || y > 13)) ++stray;
        }
    EXPECT_EQ(stray, 0);
}

TEST_F(GL_Backend, ClipEdgesRightAndBottomExclusiveLeftAndTopInclusive) {
    begin();
    // Pixel centres lie exactly on the clip's edges.
    _internal_add_clip_rect(renderer, {10.5f, 20.5f, 10, 10}, false);
    add_rect(renderer, {0, 0}, {64, 64}, Red);
    list()->clip_rect_stack.pop_back();
    _internal_add_clip_rect_rounded(renderer, {40, 40, 20, 20}, 1.0f, All_Corners, false);
    add_rect(renderer, {0, 0}, {64, 64}, Green);
    end();
    EXPECT_EQ(red(10, 25), 255);   // centre 10.5 on the left edge: kept
    EXPECT_EQ(red(15, 20), 255);   // on the top edge: kept
    EXPECT_EQ(red(20, 25), 0);     // centre 20.5 on the right edge: clipped
    EXPECT_EQ(red(15, 30), 0);     // on the bottom edge: clipped
    EXPECT_EQ(red(9, 25), 0);
    EXPECT_EQ(at(50, 50).g, 255);  // inside the rounded clip
    EXPECT_EQ(at(40, 40).g, 0);    // its rounded corner
    EXPECT_NEAR(at(50, 40).g, 242, 3);   // rounding 1 on a square clip: a circle
}

TEST_F(GL_Backend, TexturesAreSampledBySlotAndSampleIndexOneIsRed) {
    Image image = create_image_blank(2, 2, Channel_Kind::RGBA);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::copy(texels, texels + 16, image.data.begin());
    Texture_Created texture = backend().texture_create(ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::CLAMP,
                                                       "test", CINDROVA_HERE);
    ASSERT_TRUE(texture.ok);
    begin();
    Texture_Ref ref = backend().texture_reference(ctx(), texture.texture);
    EXPECT_EQ(ref.id, 2u);
    EXPECT_EQ(backend().texture_reference(ctx(), texture.texture).id, 2u);
    add_rect_textured(renderer, ref.id, {0, 0}, {20, 20}, {0, 0}, {1, 1}, White);
    add_rect_textured(renderer, 1, {30, 0}, {10, 10}, {0, 0}, {1, 1}, White);   // the error texture
    add_rect_textured(renderer, 0, {30, 20}, {10, 10}, {0, 0}, {1, 1}, Green);  // plain
    add_rect_textured(renderer, 40, {45, 20}, {10, 10}, {0, 0}, {1, 1}, Green); // no such slot: transparent
    end();
    auto rgb = [&](int x, int y) {
        Pixel p = at(x, y);
        return std::array<int, 3>{p.r, p.g, p.b};
    };
    EXPECT_EQ(rgb(5, 5), (std::array<int, 3>{255, 0, 0}));      // first texel row is the top
    EXPECT_EQ(rgb(15, 5), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(rgb(5, 15), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(15, 15), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(35, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rgb(35, 25), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(rgb(50, 25), (std::array<int, 3>{0, 0, 0}));

    // A texture made from an image without pixels gets them from texture_update.
    Image blank{2, 2, Channel_Kind::RGBA, {}};
    Texture_Created later = backend().texture_create(ctx(), blank, Texture_Filter::NEAREST, Texture_Wrap::CLAMP, "later",
                                                     CINDROVA_HERE);
    ASSERT_TRUE(later.ok);
    backend().texture_update(ctx(), later.texture, image);
    begin();
    add_rect_textured(renderer, backend().texture_reference(ctx(), later.texture).id, {0, 0}, {20, 20}, {0, 0}, {1, 1},
                      White);
    end();
    EXPECT_EQ(rgb(15, 5), (std::array<int, 3>{0, 255, 0}));
    backend().texture_destroy(ctx(), later.texture);

    // texture_update replaces the pixels; a half-float image uploads too.
    image.data[0] = 0;
    image.data[2] = 255;
    backend().texture_update(ctx(), texture.texture, image);
    Image half = create_image_blank(1, 1, Channel_Kind::RGBAF16);
    const uint16_t one = 0x3C00, zero = 0;
    const uint16_t halfs[4] = {zero, one, one, one};
    std::memcpy(half.data.data(), halfs, 8);
    Texture_Created half_texture = backend().texture_create(ctx(), half, Texture_Filter::NEAREST, Texture_Wrap::REPEAT,
                                                            "half", CINDROVA_HERE);
    begin();
    Texture_Id a = backend().texture_reference(ctx(), texture.texture).id;
    Texture_Id b = backend().texture_reference(ctx(), half_texture.texture).id;
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 3u);
    add_rect_textured(renderer, a, {0, 0}, {20, 20}, {0, 0}, {1, 1}, White);
    add_rect_textured(renderer, b, {30, 30}, {10, 10}, {0, 0}, {1, 1}, White);
    end();
    EXPECT_EQ(rgb(5, 5), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(35, 35), (std::array<int, 3>{0, 255, 255}));
    backend().texture_destroy(ctx(), half_texture.texture);
    backend().texture_destroy(ctx(), texture.texture);
    destroy_image(&half);
    destroy_image(&image);
}

TEST_F(GL_Backend, SeventeenthTextureOfAFrameGetsIdZero) {
    std::vector<Texture*> textures;
    for (int i = 0; i < 17; ++i) {
        Image image = create_image_blank(1, 1, Channel_Kind::RGBA);
        image.data[0] = uint8_t(10 * i);
        image.data[3] = 255;
        textures.push_back(backend().texture_create(ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::CLAMP,
                                                    "slot", CINDROVA_HERE).texture);
        destroy_image(&image);
    }
    begin();
    for (int i = 0; i < 16; ++i) {
        Texture_Ref ref = backend().texture_reference(ctx(), textures[size_t(i)]);
        EXPECT_TRUE(ref.ok);
        EXPECT_EQ(ref.id, Texture_Id(i + 2));
        add_rect_textured(renderer, ref.id, {float(4 * i), 0}, {4, 4}, {0, 0}, {1, 1}, White);
    }
    Texture_Ref over = backend().texture_reference(ctx(), textures[16]);
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.id, 0u);
    add_rect_textured(renderer, over.id, {0, 10}, {4, 4}, {0, 0}, {1, 1}, Green);
    end();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(red(4 * i + 1, 1), 10 * i) << i;   // the sixteenth unit is sampled too
    EXPECT_EQ(at(1, 11).g, 255);   // id 0: the plain colour
    // A new frame hands out ids from 2 again.
    begin();
    EXPECT_EQ(backend().texture_reference(ctx(), textures[16]).id, 2u);
    end();
    for (Texture* t : textures) backend().texture_destroy(ctx(), t);
}

TEST_F(GL_Backend, LinkedTexturesLastOneFrameOwnedOnesSurvive) {
    Image image = create_image_blank(1, 1, Channel_Kind::RGBA);
    image.data[1] = 255;
    image.data[3] = 255;
    Texture_Created own = backend().texture_create(ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::CLAMP, "own",
                                                   CINDROVA_HERE);
    destroy_image(&image);
    GLuint foreign = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &foreign);
    gl::glTextureStorage2D(foreign, 1, GL_RGBA8, 1, 1);
    const uint8_t blue[4] = {0, 0, 255, 255};
    gl::glTextureSubImage2D(foreign, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, blue);

    for (int frame = 0; frame < 2; ++frame) {
        begin();
        Texture_Ref linked_own = backend().texture_link(ctx(), backend().texture_handle(ctx(), own.texture));
        Texture_Ref linked_foreign = backend().texture_link(ctx(), foreign);
        EXPECT_EQ(linked_own.id, 2u);
        EXPECT_EQ(linked_foreign.id, 3u);
        EXPECT_EQ(backend().texture_reference(ctx(), own.texture).id, 2u);   // the same slot
        add_rect_textured(renderer, linked_own.id, {0, 0}, {10, 10}, {0, 0}, {1, 1}, White);
        add_rect_textured(renderer, linked_foreign.id, {20, 0}, {10, 10}, {0, 0}, {1, 1}, White);
        end();
        EXPECT_EQ(at(5, 5).g, 255);
        EXPECT_EQ(at(25, 5).b, 255);
    }
    // The owned texture survived both frames' ends.
    begin();
    EXPECT_EQ(backend().texture_reference(ctx(), own.texture).id, 2u);
    add_rect_textured(renderer, 2, {0, 0}, {10, 10}, {0, 0}, {1, 1}, White);
    end();
    EXPECT_EQ(at(5, 5).g, 255);
    backend().texture_destroy(ctx(), own.texture);
    gl::glDeleteTextures(1, &foreign);
}

TEST_F(GL_Backend, AllSlotsInUseRefusesTexturesAndLinks) {
    std::vector<Texture*> textures;
    Image image = create_image_blank(1, 1, Channel_Kind::RGBA);
    for (;;) {
        Texture_Created t = backend().texture_create(ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::CLAMP, "fill",
                                                     CINDROVA_HERE);
        if (!t.ok) break;
        textures.push_back(t.texture);
        ASSERT_LE(textures.size(), 128u);
    }
    // The font atlas of the shared renderer may hold a slot.
    EXPECT_EQ(textures.size() + renderer->font_library.atlases.size(), 128u);
    begin();
    Texture_Ref link = backend().texture_link(ctx(), 999999);
    EXPECT_FALSE(link.ok);
    EXPECT_EQ(link.id, 0u);
    end();
    for (Texture* t : textures) backend().texture_destroy(ctx(), t);
    destroy_image(&image);
}

TEST_F(GL_Backend, HelloInRobotoMediumDrawsGlyphPixels) {
    Font_Loaded font = internal_load_font(renderer, Builtin_Font_Directory, Font_Regular_File, 12,
                                          builtin_font_file(Font_Regular_File));
    ASSERT_TRUE(font.ok);
    begin();
    const float width = add_text(renderer, font.font, {8, 30}, "Hello", White);
    end();
    EXPECT_FLOAT_EQ(width, measure_text(font.font, "Hello"));
    int lit = 0, outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool in_box = x >= 8 && x < 8 + int(std::ceil(width)) + 1 && y >= 30 - 12 && y < 30 + 3;
            const int v = red(x, y);
            if (in_box) lit += v > 128;
            else outside += v > 0;
        }
    EXPECT_GT(lit, 40);
    EXPECT_EQ(outside, 0);
    // The "H" stem: a column of full pixels at the left of the glyph's box.
    const Glyph_Data* h = find_or_create_glyph_from_rune(font.font, 'H');
    int stem = 0;
    for (int x = 8; x < 8 + 3; ++x) {
        int column = 0;
        for (int y = 30 - int(h->horizontal_ascent); y < 30; ++y) column += red(x, y) > 200;
        stem = std::max(stem, column);
    }
    EXPECT_EQ(stem, int(h->height));
}

TEST_F(GL_Backend, FullFrameDrawsItsLastPrimitive) {
    // As many rectangles as the record buffer holds: more words than a 4 MiB
    // index buffer would take.
    begin();
    int64_t drawn = 0;
    while (list()->primitive_size + 2 * 24 <= Primitive_Buffer_Capacity) {
        ASSERT_TRUE(add_rect(renderer, {0, 0}, {1, 1}, Red));
        ++drawn;
    }
    // The last rectangle that fits shows green at the far corner.
    ASSERT_TRUE(add_rect(renderer, {60, 60}, {4, 4}, Green));
    EXPECT_FALSE(add_rect(renderer, {0, 0}, {1, 1}, Red));
    EXPECT_GT(list()->vertex_len, 1048576 - 6);
    EXPECT_EQ(gl_index_buffer_words(), Vertex_Buffer_Capacity);
    end();
    EXPECT_EQ(at(62, 62).g, 255);
    EXPECT_EQ(at(0, 0).r, 255);
    EXPECT_GT(drawn, 170000);
}

// A frame of every kind of primitive, two textures taken in turns with plain
// ones, rounded and square clips and a second layer.
void draw_busy_frame(Renderer* r, Texture_Id a, Texture_Id b) {
    add_rect(r, {0, 0}, {64, 64}, Color{30, 30, 40, 255});
    add_rect_textured(r, a, {2, 2}, {12, 12}, {0, 0}, {1, 1}, White);
    add_rect_rounded(r, {16, 2}, {14, 12}, Color{200, 100, 50, 255}, 0.6f, All_Corners);
    add_rect_textured(r, b, {32, 2}, {12, 12}, {0, 0}, {1, 1}, Color{255, 255, 255, 180});
    add_rect_rounded_outline(r, {46, 2}, {16, 12}, Green, 0.5f, 2.0f, All_Corners);
    add_rect_textured(r, a, {2, 16}, {12, 12}, {1, 1}, {0, 0}, Color{200, 255, 200, 255});
    _internal_add_clip_rect_rounded(r, {16, 16, 30, 20}, 0.8f, All_Corners, true);
    add_rect(r, {14, 14}, {34, 24}, Color{90, 160, 220, 255});
    add_circle(r, {31, 26}, 3.0f, 8.0f, Red);
    add_vertex_textured_quad(r, b, {Vec2{16, 16}, Vec2{40, 18}, Vec2{18, 34}, Vec2{44, 36}},
                             {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}, Color{255, 255, 255, 120});
    r->draw_list->clip_rect_stack.pop_back();
    _internal_add_clip_rect(r, {0, 38, 64, 26}, true);
    add_vertex_hsv_quad(
        r, {Vec2{2, 40}, Vec2{22, 40}, Vec2{2, 50}, Vec2{22, 50}},
        {std::array<float, 4>{0.0f, 1, 1, 1}, {0.5f, 1, 1, 1}, {0.25f, 0.5f, 1, 1}, {0.75f, 1, 0.5f, 1}});
    add_color_ring(r, {36, 48}, 5.0f, 9.0f, 0.3f);
    add_dashed_line(r, {2, 54}, {60, 54}, 2.0f, 3.0f, 2.0f, White);
    add_line_aa(r, {2, 60}, {60, 41}, 1.5f, Color{255, 200, 0, 255});
    const Vec2 poly[] = {{48, 40}, {62, 46}, {50, 62}};
    add_poly_line_aa(r, poly, Color{0, 200, 255, 255}, 2.0f);
    add_vertex_quad(r, {Vec2{50, 20}, Vec2{62, 20}, Vec2{50, 34}, Vec2{62, 34}}, {Red, Green, White, Red});
    r->draw_list->clip_rect_stack.pop_back();
    add_draw_command_on_change(r->draw_list, 1);
    add_rect_textured(r, a, {40, 30}, {10, 10}, {0, 0}, {1, 1}, White);
    add_rect_rounded(r, {4, 30}, {10, 6}, Color{255, 0, 255, 200}, 1.0f, All_Corners);
}

TEST_F(GL_Backend, RunProgramsDrawTheFrameAsTheProgramOfEveryFeature) {
    Image image = create_image_blank(2, 2, Channel_Kind::RGBA);
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    std::copy(texels, texels + 16, image.data.begin());
    Texture_Created ta =
        backend().texture_create(ctx(), image, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "a", CINDROVA_HERE);
    Texture_Created tb =
        backend().texture_create(ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::REPEAT, "b", CINDROVA_HERE);
    ASSERT_TRUE(ta.ok && tb.ok);
    std::vector<uint8_t> frames[2];
    for (int one_program = 0; one_program < 2; ++one_program) {
        gl_set_one_program(one_program == 1);
        begin();
        const Texture_Id a = backend().texture_reference(ctx(), ta.texture).id;
        const Texture_Id b = backend().texture_reference(ctx(), tb.texture).id;
        draw_busy_frame(renderer, a, b);
        end();
        frames[one_program] = pixels;
    }
    gl_set_one_program(false);
    // The frame is busy, and the runs' programs changed no pixel of it.
    std::vector<uint32_t> colors(frames[0].size() / 4);
    std::memcpy(colors.data(), frames[0].data(), frames[0].size());
    std::sort(colors.begin(), colors.end());
    EXPECT_GT(std::unique(colors.begin(), colors.end()) - colors.begin(), 100);
    size_t differing = 0;
    for (size_t i = 0; i < frames[0].size(); ++i) differing += frames[0][i] != frames[1][i];
    EXPECT_EQ(differing, 0u);
    backend().texture_destroy(ctx(), ta.texture);
    backend().texture_destroy(ctx(), tb.texture);
    destroy_image(&image);
}

// Last in the suite: a failed context creation may leave no context current.
TEST_F(GL_Backend, WindowWithoutOpenGlCannotStartTheBackend) {
    SDL_Window* plain = SDL_CreateWindow("plain", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
    ASSERT_NE(plain, nullptr) << SDL_GetError();
    kui_renderer_test::Log_Capture log;
    Renderer other;
    Backend_Options options;
    options.window = plain;
    options.backend = "gl";
    EXPECT_FALSE(init(&other, options));
    EXPECT_EQ(other.ctx, nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0].rfind("Could not initialize OpenGL: ", 0), 0u) << log.errors[0];
    destroy_renderer(&other);
    SDL_DestroyWindow(plain);
}

TEST(GL_Counts, UploadAndDrawUseOneClampedCount) {
    Draw_List* list = create_draw_list(base::heap_allocator());
    list->vertex_len = 600;
    EXPECT_EQ(draw_word_count(list, 1000), 600);
    EXPECT_EQ(draw_word_count(list, 500), 500);
    list->vertex_len = Vertex_Buffer_Capacity + 10;
    EXPECT_EQ(draw_word_count(list, Vertex_Buffer_Capacity * 2), Vertex_Buffer_Capacity);
    list->vertex_len = -3;
    EXPECT_EQ(draw_word_count(list, 1000), 0);
    destroy_draw_list(list);
}

// The runs of a list: which words share a program and a texture.
struct Run_Case {
    const char* name;
    std::vector<int> prims;  // texture of each primitive (-1: a plain rectangle)
    int64_t referenced;
    std::vector<std::array<uint32_t, 3>> runs;  // primitives, texture, features
};

TEST(GL_Runs, ARunSamplesOneTextureOrNone) {
    const uint32_t T = Run_Texture;
    const Run_Case cases[] = {
        {"plain only", {-1, -1}, 0, {{2, 0, 0}}},
        {"text between rectangles", {-1, 2, 2, -1, 2}, 1, {{1, 0, 0}, {2, 2, T}, {1, 0, 0}, {1, 2, T}}},
        {"a second texture starts a run", {2, 3, 2}, 2, {{1, 2, T}, {1, 3, T}, {1, 2, T}}},
        {"white and the error texture sample nothing", {0, 1, -1, 2}, 1, {{3, 0, 0}, {1, 2, T}}},
        {"a texture the frame did not reference is not sampled", {3, -1, 2}, 1, {{2, 0, 0}, {1, 2, T}}},
    };
    for (const Run_Case& c : cases) {
        Renderer r;
        r.draw_list = create_draw_list(base::heap_allocator());
        reset_draw_list(r.draw_list);
        for (int texture : c.prims) {
            if (texture < 0)
                add_rect(&r, {0, 0}, {4, 4}, White);
            else
                add_rect_textured(&r, Texture_Id(texture), {0, 0}, {4, 4}, {0, 0}, {1, 1}, White);
        }
        sort_draw_commands(r.draw_list);
        const std::vector<Draw_Run> runs = draw_runs(r.draw_list, r.draw_list->vertex_len, c.referenced);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        uint32_t offset = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].word_offset, offset) << c.name << " run " << i;
            EXPECT_EQ(runs[i].word_count, c.runs[i][0] * 6) << c.name << " run " << i;
            EXPECT_EQ(runs[i].texture, c.runs[i][1]) << c.name << " run " << i;
            EXPECT_EQ(runs[i].features, c.runs[i][2]) << c.name << " run " << i;
            offset += runs[i].word_count;
        }
        destroy_draw_list(r.draw_list);
    }
}

TEST(GL_Runs, FeaturesAreTheKindsOfTheRunAndItsRoundedClips) {
    Renderer r;
    r.draw_list = create_draw_list(base::heap_allocator());
    reset_draw_list(r.draw_list);
    _internal_add_clip_rect(&r, {0, 0, 10, 10}, true);
    add_rect_rounded(&r, {0, 0}, {4, 4}, White, 0.5f, All_Corners);
    add_line_aa(&r, {0, 0}, {4, 4}, 1.0f, White);
    r.draw_list->clip_rect_stack.pop_back();
    add_rect_textured(&r, 2, {0, 0}, {4, 4}, {0, 0}, {1, 1}, White);
    add_rect_textured(&r, 3, {0, 0}, {4, 4}, {0, 0}, {1, 1}, White);
    _internal_add_clip_rect_rounded(&r, {0, 0, 10, 10}, 0.5f, All_Corners, true);
    add_vertex_hsv_quad(&r, {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}}, {});
    r.draw_list->clip_rect_stack.pop_back();
    add_dashed_line(&r, {0, 0}, {9, 0}, 1.0f, 2.0f, 1.0f, White);
    // A later layer is drawn after the others, whatever its place in the calls.
    add_draw_command_on_change(r.draw_list, 1);
    add_rect_textured(&r, 2, {0, 0}, {4, 4}, {0, 0}, {1, 1}, White);
    add_circle(&r, {5, 5}, 1.0f, 3.0f, White);
    add_draw_command_on_change(r.draw_list, 0);
    add_color_ring(&r, {5, 5}, 2.0f, 4.0f, 0.0f);
    add_rect_rounded_outline(&r, {0, 0}, {4, 4}, White, 0.5f, 1.0f, All_Corners);
    sort_draw_commands(r.draw_list);
    const std::vector<Draw_Run> runs = draw_runs(r.draw_list, r.draw_list->vertex_len, 2);
    const std::array<uint32_t, 2> expected[] = {
        {0, Run_Rect_Rounded | Run_Line_AA},
        {2, Run_Texture},
        {3, Run_Texture},
        {0, Run_Vertex_HSV | Run_Rounded_Clip | Run_Dashed_Line | Run_Color_Ring | Run_Rect_Rounded_Outline},
        {2, Run_Texture},
        {0, Run_Circle},
    };
    ASSERT_EQ(runs.size(), std::size(expected));
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].texture, expected[i][0]) << i;
        EXPECT_EQ(runs[i].features, expected[i][1]) << i;
    }
    EXPECT_EQ(runs.back().word_offset + runs.back().word_count, uint32_t(r.draw_list->vertex_len));
    // Only the words drawn count.
    const std::vector<Draw_Run> first = draw_runs(r.draw_list, 12, 2);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].word_count, 12u);
    EXPECT_EQ(first[0].features, Run_Rect_Rounded | Run_Line_AA);
    destroy_draw_list(r.draw_list);
}

}  // namespace
