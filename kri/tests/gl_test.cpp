// The OpenGL back-end on a headless context: start-up and the device,
// textures, heaps and streams with their transfers, clears, blits and
// presentation, timers, programs with the binary cache, and debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "kio/kio.h"
#include "kri/backend_gl_internal.h"
#include "kri/kri.h"
#include "kri/tests/log_capture.h"
#include "testing/headless_gl.h"

namespace {

using namespace kri;
using kri_test::Log_Capture;

bool have_gl() {
    std::string why;
    return cindrova_testing::shared_gl(&why) != nullptr;
}

struct GL_Started {
    std::unique_ptr<Context> ctx = std::make_unique<Context>();
    bool ok = false;
    explicit GL_Started(Options options = Options{}) { ok = init(*ctx, "kri-gl", options); }
    ~GL_Started() {
        if (ok) fini(*ctx);
    }
    GL_Backend& gl() { return *static_cast<GL_Backend*>(ctx->backend_data); }
};

#define NEED_GL() \
    if (!have_gl()) GTEST_SKIP() << "no OpenGL context on this machine"

template <typename Command> Command* record(Context& ctx, Command_Kind kind) {
    return static_cast<Command*>(command_buffer_append(ctx.queue, kind, sizeof(Command), KRI_CALLER));
}

std::vector<uint8_t> staged(const Transfer_Record* transfer) {
    return std::vector<uint8_t>(transfer->chunk->memory + transfer->offset,
                                transfer->chunk->memory + transfer->offset + transfer->length);
}

TEST(GL_Backend, StartsOnTheCurrentContextAndDescribesTheDevice) {
    NEED_GL();
    Log_Capture log;
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    EXPECT_EQ(ctx.api.name, "OpenGL");
    EXPECT_GE(ctx.api.major * 10 + ctx.api.minor, 45);
    EXPECT_FALSE(ctx.device.model.empty());
    EXPECT_TRUE(ctx.device.has_driver) << s.gl().version_text;
    bool vendor_line = false, rendering_line = false;
    for (const auto& line : log.lines) {
        vendor_line |= line.text.rfind("VENDOR: ", 0) == 0;
        rendering_line |= line.text.rfind("Rendering using [OpenGL] [", 0) == 0;
    }
    EXPECT_TRUE(vendor_line);
    EXPECT_TRUE(rendering_line);
    EXPECT_EQ(ctx.backend.debugger_name(ctx.backend_data, ctx), "NONE");
    // The stream heap is mapped for writing by the first submit of start-up.
    EXPECT_NE(ctx.stream_memory, nullptr);
    EXPECT_NE(gl_part(*ctx.stream_heap).buffer, 0u);
    EXPECT_TRUE(execute(ctx));
}

TEST(GL_Backend, TextureViewsFollowTheSizeClass) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* color = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Texture_Record* rg16 = texture_create(ctx, 4, 4, Texture_Format::RG_UNORM16);
    Texture_Record* depth = texture_create(ctx, 4, 4, Texture_Format::D32F);
    for (Texture_Record* t : {color, rg16, depth}) ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(__builtin_popcount(gl_part(*color).view_mask), 6);
    EXPECT_NE(gl_part(*color).srgb_view, 0u);
    EXPECT_NE(texture_view(gl_part(*rg16), Texture_Format::R_F32), 0u);
    EXPECT_NE(texture_view(gl_part(*rg16), Texture_Format::RGBA_U8), 0u);
    EXPECT_EQ(texture_view(gl_part(*rg16), Texture_Format::R_UNORM16), 0u);
    EXPECT_EQ(gl_part(*depth).view_mask, 0);
    EXPECT_EQ(gl_part(*depth).srgb_view, 0u);
    GLint format = 0;
    gl::glGetTextureLevelParameteriv(texture_view(gl_part(*rg16), Texture_Format::R_F32), 0, GL_TEXTURE_INTERNAL_FORMAT,
                                     &format);
    EXPECT_EQ(format, GL_R32F);
    for (Texture_Record* t : {color, rg16, depth}) queue_destroy_texture(ctx.queue, *t);
    ASSERT_TRUE(execute(ctx));
}

TEST(GL_Backend, TextureUploadThenRegionReadBack) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* t = texture_create(ctx, 8, 4, Texture_Format::RGBA_UNORM8);
    std::vector<uint8_t> pixels(8 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i * 7 + 1);
    Promise_Record* uploaded = nullptr;
    ASSERT_TRUE(upload_texture(ctx, *t, pixels.data(), pixels.size(), &uploaded));
    // A 3 x 2 block at (2, 1), staged at its place in the whole level.
    Resource_Region region{};
    region.tag = Region_Tag::Texture_Sub;
    region.texture_sub = Texture_Subregion{0, {2, 1, 0}, {3, 2, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, region, pixels.size(), &transfer));
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(uploaded->state.load(), 1);
    ASSERT_EQ(transfer->promise->state.load(), 1);
    const std::vector<uint8_t> back = staged(transfer);
    for (uint32_t y = 1; y < 3; ++y)
        for (uint32_t x = 2; x < 5; ++x)
            for (int c = 0; c < 4; ++c) {
                const size_t at = (y * 8 + x) * 4 + (size_t)c;
                EXPECT_EQ(back[at], pixels[at]) << x << "," << y;
            }
    queue_destroy_texture(ctx.queue, *t);
    ASSERT_TRUE(execute(ctx));
}

TEST(GL_Backend, WholeLevelReadBackFinishesOnTheFifthUpdate) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::R_F32);
    std::vector<float> values(16);
    for (int i = 0; i < 16; ++i) values[(size_t)i] = (float)i * 0.5f - 2.0f;
    ASSERT_TRUE(upload_texture(ctx, *t, values.data(), values.size() * 4));
    Resource_Region level{};
    level.tag = Region_Tag::Texture;
    level.texture.level = 0;
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, level, values.size() * 4, &transfer));
    Promise_Record* promise = transfer->promise;
    ASSERT_TRUE(execute(ctx));  // its update ran before the download was executed
    for (int update = 1; update <= 5; ++update) {
        EXPECT_EQ(promise->state.load(), 0) << update;
        ASSERT_TRUE(execute(ctx));
    }
    ASSERT_EQ(promise->state.load(), 1);
    const std::vector<uint8_t> back = staged(transfer);
    EXPECT_EQ(std::memcmp(back.data(), values.data(), back.size()), 0);
}

TEST(GL_Backend, StreamedBytesReachTheirBufferAndReadBack) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Range_Arena description;
    description.size = 1 << 16;
    Heap_Record* heap = nullptr;
    ASSERT_TRUE(heap_init(ctx, 1, description, heap));
    Buffer_Record* buffer = buffer_create(ctx, *heap, 4096);
    Stream_Record* stream = stream_create(ctx, buffer);
    std::vector<uint8_t> first(300), second(40);
    for (size_t i = 0; i < first.size(); ++i) first[i] = (uint8_t)(255 - i);
    for (size_t i = 0; i < second.size(); ++i) second[i] = (uint8_t)(i + 3);
    ASSERT_TRUE(stream_write(*stream, first.data(), (int64_t)first.size()));
    ASSERT_TRUE(stream_flush(*stream));
    ASSERT_TRUE(stream_write(*stream, second.data(), (int64_t)second.size()));
    ASSERT_TRUE(stream_flush(*stream));  // lands 512 bytes on: flushes use whole 256-byte blocks
    ASSERT_TRUE(execute(ctx));
    Resource_Region region{};
    region.tag = Region_Tag::Heap_Sub;
    region.heap_sub = Heap_Subregion{buffer->offset, 0, 1024};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{buffer->heap, Resource_Tag::Heap}, region, 1024, &transfer));
    ASSERT_TRUE(execute(ctx));
    ASSERT_EQ(transfer->promise->state.load(), 1);
    const std::vector<uint8_t> back = staged(transfer);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), back.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), back.begin() + 512));
    stream_destroy(stream);
}

TEST(GL_Backend, ClearsFillTexturesAndHeaps) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
    c->object = Resource{t, Resource_Tag::Texture};
    c->region.tag = Region_Tag::Texture;
    c->value.element = Clear_Element::UNORM8;
    c->value.components = 4;
    const uint8_t rgba[4] = {10, 20, 30, 255};
    std::memcpy(c->value.bytes, rgba, 4);
    Range_Arena description;
    description.size = 256;
    Heap_Record* heap = nullptr;
    ASSERT_TRUE(heap_init(ctx, 1, description, heap));
    ASSERT_TRUE(command_buffer_track_heap(ctx.queue, *heap));
    auto* h = record<Clear_Command>(ctx, Command_Kind::Clear);
    h->object = Resource{heap, Resource_Tag::Heap};
    h->region.tag = Region_Tag::Heap_Sub;
    h->region.heap_sub = Heap_Subregion{64, 0, 64};
    h->value.element = Clear_Element::U32;
    h->value.components = 1;
    const uint32_t word = 0xA5A5F00Du;
    std::memcpy(h->value.bytes, &word, 4);
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* texels = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 64, &texels));
    Resource_Region bytes{};
    bytes.tag = Region_Tag::Heap_Sub;
    bytes.heap_sub = Heap_Subregion{64, 0, 64};
    Transfer_Record* words = nullptr;
    ASSERT_TRUE(download(ctx, Resource{heap, Resource_Tag::Heap}, bytes, 64, &words));
    ASSERT_TRUE(execute(ctx));
    const std::vector<uint8_t> tb = staged(texels), wb = staged(words);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&tb[i * 4], rgba, 4), 0) << i;
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&wb[i * 4], &word, 4), 0) << i;
}

TEST(GL_Backend, PresentFlipsTheSwapTargetIntoTheWindowAndClearsIt) {
    NEED_GL();
    // The "window" is a framebuffer of the test's own, bound when the back-end starts.
    GLuint window_texture = 0, window = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &window_texture);
    gl::glTextureStorage2D(window_texture, 1, GL_RGBA8, 4, 2);
    gl::glCreateFramebuffers(1, &window);
    gl::glNamedFramebufferTexture(window, GL_COLOR_ATTACHMENT0, window_texture, 0);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, window);
    {
        GL_Started s;
        ASSERT_TRUE(s.ok);
        Context& ctx = *s.ctx;
        auto* reconfigure = record<Reconfigure_Command>(ctx, Command_Kind::Reconfigure);
        reconfigure->width = 4;
        reconfigure->height = 2;
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(s.gl().swap_width, 4);
        // Row 0 red, row 1 blue, top-down.
        Texture_Record* t = texture_create(ctx, 4, 2, Texture_Format::RGBA_UNORM8);
        std::vector<uint8_t> pixels(4 * 2 * 4, 0);
        for (int x = 0; x < 4; ++x) {
            pixels[(size_t)x * 4 + 0] = 255;
            pixels[(size_t)(4 + x) * 4 + 2] = 255;
            pixels[(size_t)x * 4 + 3] = pixels[(size_t)(4 + x) * 4 + 3] = 255;
        }
        ASSERT_TRUE(upload_texture(ctx, *t, pixels.data(), pixels.size()));
        Target_Record* target = static_cast<Target_Record*>(pool_allocate(ctx.pools[POOL_TARGET]));
        const Attachment attachment{t};
        target_init(*target, ctx, &attachment, 1);
        target->header.used.store(1);
        auto* init = record<Initialize_Command>(ctx, Command_Kind::Initialize);
        init->object = Resource{target, Resource_Tag::Target};
        ctx.default_target->size[0] = 4;
        ctx.default_target->size[1] = 2;
        auto* blit = record<Blit_Command>(ctx, Command_Kind::Blit);
        blit->source = Resource{target, Resource_Tag::Target};
        blit->destination = Resource{ctx.default_target, Resource_Tag::Target};
        ASSERT_TRUE(execute(ctx));
        uint8_t window_pixels[2][4][4] = {};
        gl::glFinish();
        gl::glGetTextureImage(window_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(window_pixels), window_pixels);
        // GL rows run bottom-up: the top row of the window is GL row 1.
        EXPECT_EQ(window_pixels[1][0][0], 255);
        EXPECT_EQ(window_pixels[1][0][2], 0);
        EXPECT_EQ(window_pixels[0][0][2], 255);
        EXPECT_EQ(window_pixels[0][0][0], 0);
        uint8_t swap[2][4][4] = {};
        gl::glGetTextureImage(s.gl().swap_texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof(swap), swap);
        EXPECT_EQ(swap[0][0][0], 0);
        EXPECT_EQ(swap[0][0][3], 255);
        // The first five frames never waited; the ring is full now and keeps turning.
        for (int frame = 0; frame < 6; ++frame) ASSERT_TRUE(execute(ctx));
        for (GLsync fence : s.gl().frame_fences) EXPECT_NE(fence, nullptr);
    }
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl::glDeleteFramebuffers(1, &window);
    gl::glDeleteTextures(1, &window_texture);
}

TEST(GL_Backend, TimersDeliverASampleFourUpdatesLater) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    auto* timer = static_cast<Timer_Record*>(pool_allocate(ctx.pools[POOL_TIMER]));
    std::memset(static_cast<void*>(timer), 0, (size_t)timer_core_size);
    timer->header.context = &ctx;
    timer->header.used.store(1);
    record<Initialize_Command>(ctx, Command_Kind::Initialize)->object = Resource{timer, Resource_Tag::Timer};
    auto* begin = record<Profile_Command>(ctx, Command_Kind::Profile);
    begin->begin = 1;
    begin->timer = timer;
    Texture_Record* t = texture_create(ctx, 64, 64, Texture_Format::RGBA_F32);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    record<Profile_Command>(ctx, Command_Kind::Profile)->timer = timer;
    ASSERT_TRUE(execute(ctx));
    for (int update = 1; update <= 4; ++update) {
        EXPECT_EQ(timer->samples[0].length, 0) << update;
        ASSERT_TRUE(execute(ctx));
    }
    ASSERT_EQ(timer->samples[0].length, 1);
    double milliseconds = -1;
    std::memcpy(&milliseconds, &timer->samples[0][0].b, sizeof(double));
    EXPECT_GE(milliseconds, 0.0);
    EXPECT_LT(milliseconds, 60000.0);
    auto* destroy = record<Destroy_Command>(ctx, Command_Kind::Destroy);
    destroy->object = Resource{timer, Resource_Tag::Timer};
    ctx.queue.destroyed_timers.push(timer);
    ASSERT_TRUE(execute(ctx));
    EXPECT_TRUE(s.gl().timers.empty());
}

const char* const vertex_source =
    "void main() { gl_Position = vec4(float(gl_VertexID & 1), float(gl_VertexID >> 1), 0.0, 1.0); }\n";
const char* const fragment_source = "void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }\n";

Program_Record* make_program(Context& ctx, const char* vertex, const char* fragment, Promise_Record** promise) {
    Shader stages[2]{};
    Shader_Table outputs{};
    shader_table_put(outputs, "color", shader_inout(Shader_InOut_Kind::VEC4, 0));
    shader_init(stages[0], Shader_Kind::VERTEX, vertex, nullptr, nullptr, nullptr);
    shader_init(stages[1], Shader_Kind::FRAGMENT, fragment, nullptr, &outputs, nullptr);
    Program_Record* program = program_create(ctx, stages, 2, "test");
    shader_fini(stages[0]);
    shader_fini(stages[1]);
    shader_table_fini(outputs);
    *promise = promise_create(ctx);
    if (program && !program_submit(ctx, *program, *promise)) return nullptr;
    return program;
}

uint8_t wait_for(Context& ctx, Promise_Record* promise) {
    for (int update = 0; update < 100 && promise->state.load() == 0; ++update) execute(ctx);
    return promise->state.load();
}

TEST(GL_Programs, BuildFromStageTextsAndListFailuresWithNumberedLines) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Promise_Record* good = nullptr;
    Program_Record* program = make_program(ctx, vertex_source, fragment_source, &good);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(wait_for(ctx, good), 1);
    GLint linked = 0;
    gl::glGetProgramiv(gl_part(*program).program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    EXPECT_TRUE(s.gl().pending_programs.empty());
    Log_Capture log;
    Promise_Record* bad = nullptr;
    ASSERT_NE(make_program(ctx, vertex_source, "void main() { color = vec4(1.0) }\n", &bad), nullptr);
    EXPECT_EQ(wait_for(ctx, bad), 2);
    const std::vector<std::string> errors = log.at(base::Log_Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("\nShader validation failed for: test\n", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("\n   1  \u2502 #version 460 core"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\n   3  \u2502 void main() { color = vec4(1.0) }"), std::string::npos) << errors[0];
    queue_destroy_program(ctx.queue, *program);
    ASSERT_TRUE(execute(ctx));
}

// A home folder of the test's own, so that the cache archive is fresh.
struct Files {
    kio::Context ctx;
    std::string folder;
    bool ok = false;
    Files() {
        folder = std::filesystem::temp_directory_path() / ("kri-gl-cache-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        kio::Init_Options options;
        options.name = "Test";
        ok = kio::init(&ctx, options);
        std::filesystem::create_directories(folder + "/Korvane/Test");
    }
    ~Files() {
        if (ok) kio::fini(&ctx);
        std::filesystem::remove_all(folder);
    }
};

struct Start_Result {
    uint64_t compiles = 0, cached = 0;
    uint8_t state = 0;
};

Start_Result run_once(kio::Context* files, const char* fragment, const char* use_binaries) {
    Options options;
    options.files = files;
    options.options["USE_BINARY_PROGRAMS"] = use_binaries;
    GL_Started s(options);
    Start_Result run;
    if (!s.ok) return run;
    Promise_Record* promise = nullptr;
    make_program(*s.ctx, vertex_source, fragment, &promise);
    run.state = wait_for(*s.ctx, promise);
    run.compiles = s.gl().stage_compiles;
    run.cached = s.gl().cached_loads;
    return run;
}

TEST(GL_Programs, SecondStartReadsTheBinaryUnlessTheSourceChanged) {
    NEED_GL();
    Files files;
    ASSERT_TRUE(files.ok);
    {
        GL_Started probe;
        ASSERT_TRUE(probe.ok);
        GLint formats = 0;
        gl::glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
        if (formats == 0) GTEST_SKIP() << "the driver keeps no program binaries";
    }
    const Start_Result first = run_once(&files.ctx, fragment_source, "1");
    EXPECT_EQ(first.state, 1);
    EXPECT_EQ(first.compiles, 2u);
    EXPECT_EQ(first.cached, 0u);
    EXPECT_TRUE(std::filesystem::exists(files.folder + "/Korvane/Test/gl-cache.zip"));
    Log_Capture log;
    const Start_Result second = run_once(&files.ctx, fragment_source, "1");
    EXPECT_EQ(second.state, 1);
    EXPECT_EQ(second.compiles, 0u);
    EXPECT_EQ(second.cached, 1u);
    bool loaded = false, counted = false;
    for (const auto& line : log.lines) {
        loaded |= line.text.rfind("Loaded cached program: ", 0) == 0;
        counted |= line.text == "Compiled 0 shader stages, read 1 programs from the binary cache";
    }
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(counted);
    const Start_Result changed = run_once(&files.ctx, "void main() { color = vec4(0.0, 0.5, 0.25, 1.0); }\n", "1");
    EXPECT_EQ(changed.state, 1);
    EXPECT_EQ(changed.compiles, 2u);
    EXPECT_EQ(changed.cached, 0u);
    // Binaries switched off: nothing is read.
    const Start_Result off = run_once(&files.ctx, fragment_source, "0");
    EXPECT_EQ(off.compiles, 2u);
    EXPECT_EQ(off.cached, 0u);
}

TEST(GL_Debug, FirstErrorDumpsTheRecordedCommandsThenSilences) {
    NEED_GL();
    Options options;
    options.leading = 1;  // debug output
    Log_Capture log;      // the driver's messages go to the logger of start-up
    GL_Started s(options);
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    ASSERT_TRUE(s.gl().debug);
    ASSERT_TRUE(execute(ctx));
    Texture_Record* never_made = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    record<Generate_Mipmaps_Command>(ctx, Command_Kind::Generate_Mipmaps)->texture = never_made;
    log.lines.clear();
    EXPECT_FALSE(execute(ctx));
    const auto errors = log.at(base::Log_Level::Error);
    ASSERT_GE(errors.size(), 1u);
    const auto infos = log.at(base::Log_Level::Info);
    const auto header = std::find(infos.begin(), infos.end(), "Most recent commands leading up to error:");
    ASSERT_NE(header, infos.end());
    ASSERT_GE(infos.end() - header, 3);
    EXPECT_EQ(header[1].rfind("\tGENERATE MIPMAPS  from ", 0), 0u) << header[1];
    EXPECT_NE(header[1].find("gl_test.cpp"), std::string::npos) << header[1];
    EXPECT_EQ(header[2].rfind("\tINITIALIZE        from ", 0), 0u) << header[2];
    // Failed for good: later frames report it and the callback says nothing more.
    log.lines.clear();
    record<Generate_Mipmaps_Command>(ctx, Command_Kind::Generate_Mipmaps)->texture = never_made;
    EXPECT_FALSE(execute(ctx));
    EXPECT_TRUE(log.at(base::Log_Level::Error).empty());
    pool_free(ctx.pools[POOL_TEXTURE_2D], never_made);
}

}  // namespace
