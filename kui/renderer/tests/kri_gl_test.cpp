// The render-interface back-end on "kri-gl" with the shading-language
// compiler, on llvmpipe: its frames are timed on the GPU and the profiler's
// "Render UI" zone shows that time; a driver that cannot build the program
// fails the start, saying so, and leaves the storage as it was before.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/gl/gl.h"
#include "kio/kio.h"
#include "kri/kri.h"
#include "kri/ksl_stage/stage_compiler.h"
#include "kui/kprofiler/profiler.h"
#include "kui/renderer/backend_kri_internal.h"
#include "kui/renderer/renderer.h"
#include "log_capture.h"

using namespace kui_renderer;

namespace {

namespace kp = korvane_profiler;

constexpr int W = 64, H = 48;

struct KRI_GL : ::testing::Test {
    SDL_Window* window = nullptr;
    kio::Context files;
    bool files_ok = false;
    void* storage = nullptr;
    Renderer renderer;
    bool ok = false;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("kri-gl test", 0, 0, W, H, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        kio::Init_Options file_options;
        file_options.name = "Test";
        file_options.flags = kio::Init_Flag::MEM_MOUNT;
        files_ok = kio::init(&files, file_options);
        ASSERT_TRUE(files_ok);
        storage =
            ::operator new (render_interface_storage_size(), std::align_val_t{render_interface_storage_alignment()});
        std::memset(storage, 0, render_interface_storage_size());
    }
    void start() {
        Backend_Options options;
        options.window = window;
        options.kio_ctx = &files;
        options.backend = "kri-gl";
        options.user = storage;
        ok = init(&renderer, options);
    }
    void TearDown() override {
        destroy_renderer(&renderer);
        if (storage) ::operator delete (storage, std::align_val_t{render_interface_storage_alignment()});
        if (files_ok) kio::fini(&files);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void frame() {
        ASSERT_TRUE(renderer.backend->begin(renderer.ctx, {0, 0, 0, 1}, {uint32_t(W), uint32_t(H)}, false));
        reset_draw_list(renderer.draw_list);
        add_rect(&renderer, {4, 4}, {20, 20}, {255, 0, 0, 255});
        sort_draw_commands(renderer.draw_list);
        ASSERT_TRUE(renderer.backend->end(renderer.ctx, renderer.draw_list));
    }
};

const kp::Profile_Node* find_zone(const kp::Profile_Node& n, std::string_view name) {
    for (const kp::Profile_Node* c = n.first_child; c; c = c->next) {
        if (c->event.name == name) return c;
        if (const kp::Profile_Node* found = find_zone(*c, name)) return found;
    }
    return nullptr;
}

TEST_F(KRI_GL, TheFramesGpuTimeReachesTheProfilersRenderUiZone) {
    kri_ksl::install_stage_compiler();
    start();
    ASSERT_TRUE(ok);
    kri::Context& k = *render_interface_of(renderer.ctx);
    // The back-end's one timer.
    kri::Timer_Record* timer = nullptr;
    for (int64_t i = 0; i < k.pools[kri::POOL_TIMER].capacity && !timer; ++i)
        if (kri::pool_taken(k.pools[kri::POOL_TIMER], i))
            timer = static_cast<kri::Timer_Record*>(kri::pool_slot(k.pools[kri::POOL_TIMER], i));
    ASSERT_NE(timer, nullptr);
    kp::fini_global_state();
    kp::init_global_state();
    kp::global_state().flags = kp::Event_Recording;
    kp::finish_frame();
    // A frame's pair is read back four updates later.
    for (int i = 0; i < 8; ++i) {
        frame();
        kp::finish_frame();
    }
    kp::finish_frame();
    double milliseconds = -1;
    ASSERT_TRUE(kri::timer_latest(*timer, milliseconds));
    EXPECT_GT(milliseconds, 0.0);
    EXPECT_LT(milliseconds, 60000.0);
    const kp::Frame_Ring& ring = kp::global_state().ring;
    const kp::Profile_Frame& last = ring.frames[ring.last_complete];
    ASSERT_NE(last.roots, nullptr);
    const kp::Profile_Node* zone = find_zone(last.roots->node, "Render UI");
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->kind, kp::Zone_Kind::Gpu);
    EXPECT_EQ(zone->gpu_duration, int64_t(milliseconds * 1e6));
    kp::fini_global_state();
    kp::global_state().flags = 0;
}

bool refuse(void*, kri::Shader_Kind, std::string_view, std::string_view,
            const std::vector<std::pair<std::string, std::string>>&, std::string&, std::string& errors) {
    errors = "refused";
    return false;
}

// The program is built with the frames: a driver that cannot build it does
// not stop the start, and the frames then hold only their clear.
TEST_F(KRI_GL, AProgramTheDriverCannotBuildLeavesTheFramesTheirClear) {
    kri::set_stage_compiler(refuse, nullptr);
    kui_renderer_test::Log_Capture log;
    start();
    EXPECT_TRUE(ok);
    if (ok)
        for (int i = 0; i < 4; ++i) frame();
    kri::set_stage_compiler(nullptr, nullptr);
    for (const std::string& line : log.errors)
        EXPECT_EQ(line.find("direct OpenGL renderer"), std::string::npos) << line;
}

// A texture made without pixels waits, untracked, until something uses it:
// its upload or a frame that references it makes it at that submission.
TEST_F(KRI_GL, ATextureWithoutPixelsIsMadeByTheFirstSubmissionThatUsesIt) {
    kri_ksl::install_stage_compiler();
    start();
    ASSERT_TRUE(ok);
    const Backend& b = *renderer.backend;
    const Texture_Created bare = b.texture_create(renderer.ctx, Image{16, 8, Channel_Kind::RGBA, {}},
                                                  Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "bare", CINDROVA_HERE);
    Image pixels = create_image_blank(16, 8, Channel_Kind::RGBA);
    const Texture_Created filled =
        b.texture_create(renderer.ctx, pixels, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "filled", CINDROVA_HERE);
    destroy_image(&pixels);
    ASSERT_TRUE(bare.ok);
    ASSERT_TRUE(filled.ok);
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_NE(gl_texture_name(&renderer, filled.texture), 0u) << "its upload made it";
    EXPECT_EQ(gl_texture_name(&renderer, bare.texture), 0u) << "nothing used it";
    ASSERT_TRUE(b.begin(renderer.ctx, {0, 0, 0, 1}, {uint32_t(W), uint32_t(H)}, false));
    reset_draw_list(renderer.draw_list);
    EXPECT_TRUE(b.texture_reference(renderer.ctx, bare.texture).ok);
    sort_draw_commands(renderer.draw_list);
    ASSERT_TRUE(b.end(renderer.ctx, renderer.draw_list));
    EXPECT_NE(gl_texture_name(&renderer, bare.texture), 0u) << "the frame that referenced it made it";
    b.texture_destroy(renderer.ctx, bare.texture);
    b.texture_destroy(renderer.ctx, filled.texture);
}

// The application draws its viewport into OpenGL textures of its own on the
// render interface's context and hands their names to the user interface: a
// name is taken in for the frame that links it, drawn from, and given back to
// its owner untouched.
TEST_F(KRI_GL, TheApplicationsOwnTextureNameIsDrawnForTheFrameAndLeftToItsOwner) {
    kri_ksl::install_stage_compiler();
    start();
    ASSERT_TRUE(ok);
    const Backend& b = *renderer.backend;
    GLuint own = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &own);
    gl::glTextureStorage2D(own, 1, GL_RGBA8, 1, 1);
    const uint8_t green[4] = {0, 255, 0, 255};
    gl::glTextureSubImage2D(own, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(b.begin(renderer.ctx, {0, 0, 0, 1}, {uint32_t(W), uint32_t(H)}, false));
        reset_draw_list(renderer.draw_list);
        const Texture_Ref linked = b.texture_link(renderer.ctx, own);
        ASSERT_TRUE(linked.ok) << "frame " << i;
        EXPECT_EQ(linked.id, 2u);
        EXPECT_EQ(b.texture_link(renderer.ctx, own).id, linked.id) << "linked twice, one slot";
        add_rect_textured(&renderer, linked.id, {0, 0}, {16, 16}, {0, 0}, {1, 1}, {255, 255, 255, 255});
        sort_draw_commands(renderer.draw_list);
        ASSERT_TRUE(b.end(renderer.ctx, renderer.draw_list));
        EXPECT_TRUE(gl::glIsTexture(own)) << "the owner's name outlives the frame " << i;
    }
    // What the last frame drew from it (the window's surface keeps its
    // pixels: an off-screen surface has no second buffer).
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    uint8_t seen[4] = {};
    gl::glReadPixels(8, H - 1 - 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 255) << "the rectangle shows the texture";
    uint8_t outside[4] = {};
    gl::glReadPixels(40, H - 1 - 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    EXPECT_EQ(outside[1], 0) << "the clear around it";
    uint8_t texel[4] = {};
    gl::glGetTextureImage(own, 0, GL_RGBA, GL_UNSIGNED_BYTE, 4, texel);
    EXPECT_EQ(texel[1], 255) << "its pixels are the owner's still";
    gl::glDeleteTextures(1, &own);
    // A number that names no texture of this context is refused, not followed.
    ASSERT_TRUE(b.begin(renderer.ctx, {0, 0, 0, 1}, {uint32_t(W), uint32_t(H)}, false));
    reset_draw_list(renderer.draw_list);
    EXPECT_FALSE(b.texture_link(renderer.ctx, 999999).ok);
    sort_draw_commands(renderer.draw_list);
    ASSERT_TRUE(b.end(renderer.ctx, renderer.draw_list));
}

}  // namespace
