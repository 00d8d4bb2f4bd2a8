// The render-interface back-end on the render interface's device-less
// back-ends: "kri-null" runs the renderer without a context, "kri-debug"
// lists the commands a frame records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kio/kio.h"
#include "kri/kri.h"
#include "kui/renderer/backend_kri_internal.h"
#include "kui/renderer/renderer.h"
#include "log_capture.h"

using namespace kui_renderer;

namespace {

// A renderer on a render-interface back-end, with the file system that
// holds the built-in shader package.
struct Started {
    kio::Context files;
    void* storage = nullptr;
    Renderer renderer;
    bool ok = false;

    explicit Started(const char* name) {
        kio::Init_Options file_options;
        file_options.name = "Test";
        file_options.flags = kio::Init_Flag::MEM_MOUNT;
        if (!kio::init(&files, file_options)) return;
        storage =
            ::operator new (render_interface_storage_size(), std::align_val_t{render_interface_storage_alignment()});
        Backend_Options options;
        options.kio_ctx = &files;
        options.backend = name;
        options.user = storage;
        ok = init(&renderer, options);
    }
    ~Started() {
        destroy_renderer(&renderer);
        ::operator delete (storage, std::align_val_t{render_interface_storage_alignment()});
        kio::fini(&files);
    }
    const Backend& b() { return *renderer.backend; }
    void* ctx() { return renderer.ctx; }
    kri::Context& k() { return *render_interface_of(renderer.ctx); }
};

bool all_zero(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i]) return false;
    return true;
}

TEST(KriBackend, NullBackEndRunsFramesTexturesAndFonts) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.renderer.backend, &backend_kri);
    EXPECT_EQ(&s.k(), s.storage);
    EXPECT_EQ(s.k().backend_name, "kri-null");
    // Fonts load: their atlases are render-interface textures.
    Font_Loaded font =
        internal_load_font(&s.renderer, "fonts", Font_Regular_File, 12, builtin_font_file(Font_Regular_File));
    ASSERT_TRUE(font.ok);
    ASSERT_FALSE(s.renderer.font_library.atlases.empty());
    const uint64_t atlas = s.b().texture_handle(s.ctx(), s.renderer.font_library.atlases[0]->texture);
    EXPECT_NE(atlas, 0u);
    Image image = create_image_blank(4, 4, Channel_Kind::RGBA);
    Texture_Created t =
        s.b().texture_create(s.ctx(), image, Texture_Filter::NEAREST, Texture_Wrap::REPEAT, "t", CINDROVA_HERE);
    ASSERT_TRUE(t.ok);
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_TRUE(s.b().begin(s.ctx(), {0.1f, 0.2f, 0.3f, 1}, {320, 200}, true));
        reset_draw_list(s.renderer.draw_list);
        EXPECT_EQ(s.b().texture_reference(s.ctx(), t.texture).id, 2u);
        // A texture of this render interface links; one of another renderer does not.
        EXPECT_EQ(s.b().texture_link(s.ctx(), atlas).id, 3u);
        EXPECT_EQ(s.b().texture_link(s.ctx(), atlas).id, 3u);
        EXPECT_FALSE(s.b().texture_link(s.ctx(), 1234).ok);
        add_rect(&s.renderer, {0, 0}, {10, 10}, {255, 0, 0, 255});
        add_text(&s.renderer, font.font, {4, 20}, "Cindrova", {255, 255, 255, 255});
        upload_dirty_atlases(&s.renderer);
        sort_draw_commands(s.renderer.draw_list);
        EXPECT_TRUE(s.b().end(s.ctx(), s.renderer.draw_list)) << frame;
    }
    // The program was built on the first frame and draws from the second on.
    EXPECT_EQ(s.k().previous_statistics.counters[int(kri::Command_Kind::Draw)], 1u);
    s.b().texture_destroy(s.ctx(), t.texture);
    destroy_image(&image);
}

TEST(KriBackend, TexturesUpToTheSideLimitAndEightPerFrame) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    const struct {
        int32_t width, height;
        bool ok;
    } sizes[] = {{16384, 16384, true}, {16385, 1, false}, {1, 16385, false}, {1, 1, true}};
    for (const auto& size : sizes) {
        Image image{size.width, size.height, Channel_Kind::R, {}};
        Texture_Created t =
            s.b().texture_create(s.ctx(), image, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "", CINDROVA_HERE);
        EXPECT_EQ(t.ok, size.ok) << size.width << " x " << size.height;
        if (t.ok) s.b().texture_destroy(s.ctx(), t.texture);
    }
    std::vector<Texture*> textures;
    Image pixel = create_image_blank(1, 1, Channel_Kind::RGBA);
    for (int i = 0; i < 9; ++i) {
        Texture_Created t =
            s.b().texture_create(s.ctx(), pixel, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "", CINDROVA_HERE);
        ASSERT_TRUE(t.ok);
        textures.push_back(t.texture);
    }
    ASSERT_TRUE(s.b().begin(s.ctx(), {0, 0, 0, 1}, {16, 16}, false));
    for (int i = 0; i < 8; ++i) {
        const Texture_Ref r = s.b().texture_reference(s.ctx(), textures[size_t(i)]);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.id, Texture_Id(i + 2));
    }
    const Texture_Ref ninth = s.b().texture_reference(s.ctx(), textures[8]);
    EXPECT_FALSE(ninth.ok);
    EXPECT_EQ(ninth.id, 0u);
    EXPECT_EQ(s.b().texture_reference(s.ctx(), textures[3]).id, 5u);  // one already in the list keeps its id
    reset_draw_list(s.renderer.draw_list);
    sort_draw_commands(s.renderer.draw_list);
    EXPECT_TRUE(s.b().end(s.ctx(), s.renderer.draw_list));
    // The next frame starts an empty list.
    ASSERT_TRUE(s.b().begin(s.ctx(), {0, 0, 0, 1}, {16, 16}, false));
    EXPECT_EQ(s.b().texture_reference(s.ctx(), textures[8]).id, 2u);
    reset_draw_list(s.renderer.draw_list);
    sort_draw_commands(s.renderer.draw_list);
    EXPECT_TRUE(s.b().end(s.ctx(), s.renderer.draw_list));
    for (Texture* t : textures) s.b().texture_destroy(s.ctx(), t);
    destroy_image(&pixel);
}

TEST(KriBackend, FiniClearsTheRenderInterfaceStorage) {
    auto s = std::make_unique<Started>("kri-null");
    ASSERT_TRUE(s->ok);
    void* storage = s->storage;
    s->storage = nullptr;  // kept past the renderer
    destroy_renderer(&s->renderer);
    EXPECT_TRUE(all_zero(storage, render_interface_storage_size()));
    s.reset();
    ::operator delete (storage, std::align_val_t{render_interface_storage_alignment()});
}

TEST(KriBackend, StartFailsWithoutTheRenderInterfaceOrItsBackEnd) {
    for (const char* name : {"kri-vk", "kri-"}) {
        kui_renderer_test::Log_Capture log;
        Started s(name);
        EXPECT_FALSE(s.ok) << name;
        ASSERT_FALSE(log.errors.empty()) << name;
        EXPECT_EQ(log.errors.back(), "Unknown rendering backend: " + std::string(name));
        EXPECT_TRUE(all_zero(s.storage, render_interface_storage_size())) << name;
    }
}

// The kinds of the commands the debug back-end listed, in order.
std::vector<std::string> listed_commands(const std::vector<std::string>& lines) {
    std::vector<std::string> kinds;
    for (std::string line : lines) {
        while (!line.empty() && line.back() == '\n') line.pop_back();
        // "file:line:column procedure Kind Words"
        const size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        kinds.push_back(line.substr(line.find(' ', space + 1) + 1));
    }
    return kinds;
}

TEST(KriBackend, DebugBackEndListsTheCommandsOfUserInterfaceFrames) {
    kui_renderer_test::Log_Capture log;
    Started s("kri-debug");
    ASSERT_TRUE(s.ok);
    Image image = create_image_blank(8, 8, Channel_Kind::RGBA);
    Texture_Created t =
        s.b().texture_create(s.ctx(), image, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "t", CINDROVA_HERE);
    ASSERT_TRUE(t.ok);
    struct Frame {
        std::array<uint32_t, 2> size;
        bool vsync;
        std::vector<std::string> commands;
    };
    const Frame frames[] = {
        // The first frame: the region's heap, the texture and its upload,
        // the window's size, the clear, the stream and the program's build;
        // the program becomes usable with this frame's end, so the frame
        // itself has no draw.
        {{64, 48},
         true,
         {"Initialize", "Initialize", "Upload", "Reconfigure", "Initialize", "Initialize", "Clear", "Belt", "Blit",
          "Belt", "Initialize"}},
        // Built now: the one draw.
        {{64, 48}, true, {"Clear", "Belt", "Blit", "Belt", "Draw"}},
        // Another vsync alone reconfigures.
        {{64, 48}, false, {"Reconfigure", "Clear", "Belt", "Blit", "Belt", "Draw"}},
        {{80, 48}, false, {"Reconfigure", "Clear", "Belt", "Blit", "Belt", "Draw"}},
    };
    for (const Frame& frame : frames) {
        log.warnings.clear();
        ASSERT_TRUE(s.b().begin(s.ctx(), {0, 0, 0, 1}, frame.size, frame.vsync));
        reset_draw_list(s.renderer.draw_list);
        const Texture_Ref ref = s.b().texture_reference(s.ctx(), t.texture);
        add_rect(&s.renderer, {0, 0}, {10, 10}, {255, 0, 0, 255});
        add_rect_textured(&s.renderer, ref.id, {10, 10}, {8, 8}, {0, 0}, {1, 1}, {255, 255, 255, 255});
        sort_draw_commands(s.renderer.draw_list);
        ASSERT_TRUE(s.b().end(s.ctx(), s.renderer.draw_list));
        EXPECT_EQ(listed_commands(log.warnings), frame.commands) << frame.size[0] << " " << frame.vsync;
    }
    s.b().texture_destroy(s.ctx(), t.texture);
    destroy_image(&image);
}

}  // namespace
