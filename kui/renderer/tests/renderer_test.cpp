// The renderer context: back-end choice by name, the null back-end, images.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kui/renderer/renderer.h"
#include "log_capture.h"

using namespace kui_renderer;

namespace {

TEST(Backends, ChosenByExactName) {
    const std::pair<const char*, Backend_Kind> cases[] = {
        {"gl", Backend_Kind::GL},        {"GL", Backend_Kind::Unknown},      {"gl ", Backend_Kind::Unknown},
        {"opengl", Backend_Kind::Unknown}, {"null", Backend_Kind::Null},    {"nul", Backend_Kind::Unknown},
        {"nulls", Backend_Kind::Unknown}, {"kri-", Backend_Kind::KRI},      {"kri-gl", Backend_Kind::KRI},
        {"kri-null", Backend_Kind::KRI}, {"kri", Backend_Kind::Unknown},    {"", Backend_Kind::Unknown},
    };
    for (auto [name, kind] : cases) EXPECT_EQ(backend_kind_by_name(name), kind) << '"' << name << '"';
    EXPECT_EQ(find_backend("gl"), &backend_gl);
    EXPECT_EQ(find_backend("null"), &backend_null);
}

TEST(Backends, UnknownNameFailsWithItsMessage) {
    for (const char* name : {"opengl", "GL", "kri-gl"}) {
        kui_renderer_test::Log_Capture log;
        Renderer renderer;
        Backend_Options options;
        options.backend = name;
        EXPECT_FALSE(init(&renderer, options));
        ASSERT_EQ(log.errors.size(), 1u);
        if (std::string(name) == "kri-gl") {  // a render-interface name without the render interface's storage
            EXPECT_EQ(log.errors[0], "The renderer backend kri-gl needs storage for the render interface");
        } else {
            EXPECT_EQ(renderer.backend, nullptr);
            EXPECT_EQ(renderer.draw_list, nullptr);
            EXPECT_EQ(log.errors[0], "Unknown renderer backend: " + std::string(name));
        }
        destroy_renderer(&renderer);
    }
}

TEST(Backends, NullBackendSucceedsAtEverythingAndDrawsNothing) {
    Renderer renderer;
    int user = 0;
    Backend_Options options;
    options.backend = "null";
    options.user = &user;
    ASSERT_TRUE(init(&renderer, options));
    EXPECT_EQ(renderer.backend, &backend_null);
    EXPECT_NE(renderer.ctx, nullptr);
    EXPECT_EQ(renderer.options_user, &user);
    ASSERT_NE(renderer.draw_list, nullptr);
    EXPECT_TRUE(renderer.font_library.initialized);

    const Backend& b = *renderer.backend;
    Image image = create_image_blank(4, 4, Channel_Kind::RGBA);
    Texture_Created t1 = b.texture_create(renderer.ctx, image, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "a", CINDROVA_HERE);
    Texture_Created t2 = b.texture_create(renderer.ctx, image, Texture_Filter::NEAREST, Texture_Wrap::REPEAT, "b", CINDROVA_HERE);
    EXPECT_TRUE(t1.ok);
    EXPECT_EQ(t1.texture, t2.texture);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(b.begin(renderer.ctx, {0, 0, 0, 1}, {64, 64}, true));
        reset_draw_list(renderer.draw_list);
        Texture_Ref r = b.texture_reference(renderer.ctx, t1.texture);
        EXPECT_EQ(r.id, 0u);
        EXPECT_TRUE(r.ok);
        Texture_Ref l = b.texture_link(renderer.ctx, 1234);
        EXPECT_EQ(l.id, 0u);
        EXPECT_TRUE(l.ok);
        EXPECT_EQ(b.texture_handle(renderer.ctx, t1.texture), 0u);
        b.texture_update(renderer.ctx, t1.texture, image);
        add_rect(&renderer, {0, 0}, {10, 10}, {255, 0, 0, 255});
        sort_draw_commands(renderer.draw_list);
        EXPECT_TRUE(b.end(renderer.ctx, renderer.draw_list));
    }
    b.texture_destroy(renderer.ctx, t1.texture);
    destroy_image(&image);
    EXPECT_TRUE(image.data.empty());

    // Fonts work on the null back-end: atlases get the placeholder texture.
    Font_Loaded font = internal_load_font(&renderer, "fonts", Font_Regular_File, 12, builtin_font_file(Font_Regular_File));
    ASSERT_TRUE(font.ok);
    ASSERT_FALSE(renderer.font_library.atlases.empty());
    EXPECT_EQ(renderer.font_library.atlases[0]->texture, t1.texture);
    destroy_renderer(&renderer);
    EXPECT_EQ(renderer.draw_list, nullptr);
    EXPECT_EQ(renderer.backend, nullptr);
    EXPECT_FALSE(renderer.font_library.initialized);
    EXPECT_TRUE(renderer.font_library.fonts.empty());
}

TEST(Images, BlankImagesAreZeroedAtTheirPixelSize) {
    Image image = create_image_blank(3, 2, Channel_Kind::RGBA);
    ASSERT_EQ(image.data.size(), 24u);
    for (uint8_t b : image.data) EXPECT_EQ(b, 0);
    destroy_image(&image);
    const std::pair<Channel_Kind, int64_t> sizes[] = {{Channel_Kind::NONE, 0}, {Channel_Kind::R, 1},
                                                      {Channel_Kind::RG, 2},   {Channel_Kind::RGBA, 4},
                                                      {Channel_Kind::RF16, 2}, {Channel_Kind::RGF16, 4},
                                                      {Channel_Kind::RGBAF16, 8}};
    for (auto [kind, bytes] : sizes) EXPECT_EQ(bytes_per_pixel(kind), bytes);
    Image none = create_image_blank(3, 2, Channel_Kind::NONE);
    EXPECT_TRUE(none.data.empty());
}

}  // namespace
