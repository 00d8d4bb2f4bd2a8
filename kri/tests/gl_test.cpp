// The OpenGL back-end on a headless context: start-up and the device,
// textures, heaps and streams with their transfers, clears, blits and
// presentation, timers, programs with the binary cache, and debug output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "kio/kio.h"
#include "kri/backend_gl_internal.h"
#include "kri/kri.h"
#include "kri/tests/log_capture.h"
#include "testing/gl_checks/gl_checks.h"
#include "testing/headless_gl.h"

namespace {

using namespace kri;

// Register values as a draw carries them: each value at its kind's stride of
// (bits + 31) / 8 bytes.
struct Register_Value {
    Value_Kind kind;
    const void* data;
    size_t size;
};
std::vector<uint8_t> pack_registers(std::initializer_list<Register_Value> values) {
    std::vector<uint8_t> out;
    for (const Register_Value& v : values) {
        const size_t at = out.size(), stride = register_stride(v.kind);
        out.resize(at + stride);
        std::memcpy(out.data() + at, v.data, std::min(stride, v.size));
    }
    return out;
}
template <class T> std::vector<uint8_t> pack_register(Value_Kind kind, const T& value) {
    return pack_registers({{kind, &value, sizeof(T)}});
}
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

// Skips without a context; else starts the back-end as `started`, its context as `ctx`.
#define GL_START(started, ctx) \
    NEED_GL();                 \
    GL_Started started;        \
    ASSERT_TRUE(started.ok);   \
    Context& ctx = *started.ctx

template <typename Command> Command* record(Context& ctx, Command_Kind kind) {
    return static_cast<Command*>(command_buffer_append(ctx.queue, kind, sizeof(Command), KRI_CALLER));
}

// A heap of `size` bytes, or null.
Heap_Record* make_heap(Context& ctx, uint8_t kind, uint64_t size) {
    Range_Arena description;
    description.size = size;
    Heap_Record* heap = nullptr;
    return heap_init(ctx, kind, description, heap) ? heap : nullptr;
}

// A render target drawing into `t` alone.
Target_Record* make_target(Context& ctx, Texture_Record* t, Texture_Record* second = nullptr) {
    auto* target = static_cast<Target_Record*>(pool_allocate(ctx.pools[POOL_TARGET]));
    const Attachment attachments[2] = {Attachment{t}, Attachment{second}};
    target_init(*target, ctx, attachments, second ? 2 : 1);
    return target;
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
    // Mesa's software rasterizer has no GPU vendor or platform: that is said, but as no error.
    if (software_renderer(s.gl().renderer_text)) {
        EXPECT_TRUE(ctx.device.software);
        for (const auto& line : log.lines) EXPECT_NE(line.level, base::Log_Level::Error) << line.text;
        const std::pair<const char*, bool> missing[] = {
            {"Could not determine GPU vendor", ctx.device.vendor == Device_Vendor::UNKNOWN},
            {"Could not determine GPU platform", ctx.device.platform == Device_Platform::UNKNOWN}};
        for (const auto& [text, unknown] : missing) {
            int said = 0;
            for (const auto& line : log.lines) said += line.text == text && line.level == base::Log_Level::Info;
            EXPECT_EQ(said, unknown ? 1 : 0) << text;
        }
        EXPECT_EQ(ctx.device.vendor, Device_Vendor::UNKNOWN);
    }
    EXPECT_EQ(ctx.backend.debugger_name(ctx.backend_data, ctx), "NONE");
    // The stream heap is mapped for writing by the first submit of start-up.
    EXPECT_NE(ctx.stream_memory, nullptr);
    EXPECT_NE(gl_part(*ctx.stream_heap).buffer, 0u);
    EXPECT_TRUE(execute(ctx));
}

TEST(GL_Backend, TextureViewsFollowTheSizeClass) {
    GL_START(s, ctx);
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
    GL_START(s, ctx);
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
    GL_START(s, ctx);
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

// A level past the first comes back at its place in the staged mip chain,
// after the bytes of the levels before it, read whole or as a block.
TEST(GL_Backend, ALaterLevelReadsBackAtItsPlaceInTheMipChain) {
    GL_START(s, ctx);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::R_F32);
    t->levels[1] = Mip_Level{2 * 2 * 4, {2, 2, 1}};
    t->level_count = 2;
    t->total_size = t->levels[0].bytes + t->levels[1].bytes;
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t, KRI_CALLER));
    ASSERT_TRUE(execute(ctx));
    const float level1[4] = {1.5f, -2.0f, 3.25f, 8.0f};
    gl::glTextureSubImage2D(gl_part(*t).name, 1, 0, 0, 2, 2, GL_RED, GL_FLOAT, level1);
    const uint64_t chain = t->total_size;
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture;
    whole.texture.level = 1;
    Resource_Region block{};
    block.tag = Region_Tag::Texture_Sub;
    block.texture_sub = Texture_Subregion{1, {1, 0, 0}, {1, 2, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record *all = nullptr, *part = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, chain, &all));
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, block, chain, &part));
    for (int update = 0; update < 7 && all->promise->state.load() == 0; ++update) ASSERT_TRUE(execute(ctx));
    ASSERT_EQ(all->promise->state.load(), 1);
    ASSERT_EQ(part->promise->state.load(), 1);
    const auto at = [&](const Transfer_Record* transfer, int texel) {
        float v = 0;
        std::memcpy(&v, transfer->chunk->memory + transfer->offset + t->levels[0].bytes + texel * 4, 4);
        return v;
    };
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at(all, i), level1[i]) << i;
    EXPECT_EQ(at(part, 1), level1[1]);
    EXPECT_EQ(at(part, 3), level1[3]);
    queue_destroy_texture(ctx.queue, *t);
    ASSERT_TRUE(execute(ctx));
}

TEST(GL_Backend, StreamedBytesReachTheirBufferAndReadBack) {
    GL_START(s, ctx);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 16);
    ASSERT_NE(heap, nullptr);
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
    GL_START(s, ctx);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
    c->object = Resource{t, Resource_Tag::Texture};
    c->region.tag = Region_Tag::Texture;
    c->value.element = Clear_Element::UNORM8;
    c->value.components = 4;
    const uint8_t rgba[4] = {10, 20, 30, 255};
    std::memcpy(c->value.bytes, rgba, 4);
    Heap_Record* heap = make_heap(ctx, 1, 256);
    ASSERT_NE(heap, nullptr);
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

TEST(GL_Backend, TargetClearsKeepTheShadowStateTrue) {
    GL_START(s, ctx);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, t);
    ASSERT_TRUE(command_buffer_track_target(ctx.queue, *target));
    // A state that writes no channel, as a draw might leave it.
    Pipeline_State masked = default_pipeline_state();
    masked.attachments[0].mask = 0;
    masked.viewports[0][2] = masked.viewports[0][3] = 4;
    ASSERT_TRUE(execute(ctx));
    apply_pipeline_state(s.gl(), masked, 1);
    auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
    c->object = Resource{target, Resource_Tag::Target};
    c->region.tag = Region_Tag::Target;
    c->region.target.count = 1;
    c->region.target.buffers[0] = 0;
    c->target.clears = 4;  // the first listed buffer
    c->target.colors[0][0] = 1.0f;
    c->target.colors[0][3] = 1.0f;
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 64, &transfer));
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(staged(transfer)[0], 255);  // the clear wrote despite the masked state before it
    GLboolean mask[4] = {};
    gl::glGetBooleani_v(GL_COLOR_WRITEMASK, 0, mask);
    EXPECT_EQ(s.gl().pipeline.attachments[0].mask, 0xF);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

// Staging ranges are fenced after use and waited for before reuse: by the GPU,
// or by the CPU when the wait asks for a client wait. Fences of other ranges
// stay.
TEST(GL_Backend, BeltWaitsDropTheFencesOfTheirRangeOnly) {
    GL_START(s, ctx);
    const auto belt = [&](uint8_t wait, uint64_t offset, uint64_t length, uint64_t client_wait) {
        auto* b = record<Belt_Command>(ctx, Command_Kind::Belt);
        ASSERT_NE(b, nullptr);
        b->first = wait;
        b->ring_offset = offset;
        b->length = length;
        b->client_wait = client_wait;
    };
    belt(0, 0, 256, 1);
    belt(0, 1024, 256, 0);
    ASSERT_TRUE(execute(ctx));
    ASSERT_EQ(s.gl().staging_fences.size(), 2u);
    EXPECT_EQ(s.gl().staging_fences[0].flags, 1u);
    EXPECT_EQ(s.gl().staging_fences[1].flags, 0u);
    for (uint64_t client_wait : {1u, 0u}) {
        SCOPED_TRACE(client_wait);
        belt(0, 0, 256, 0);
        belt(1, 128, 64, client_wait);
        ASSERT_TRUE(execute(ctx));
        ASSERT_EQ(s.gl().staging_fences.size(), 1u);
        EXPECT_EQ(s.gl().staging_fences[0].start, 1024u);
        EXPECT_EQ(s.gl().failed.load(), 0);
    }
    belt(1, 1024, 1, 1);
    ASSERT_TRUE(execute(ctx));
    EXPECT_TRUE(s.gl().staging_fences.empty());
}

// A target clear fills the attachments its region lists, colour i going to
// the i-th listed attachment; the others keep what they hold.
TEST(GL_Backend, TargetClearsFillTheAttachmentsTheRegionLists) {
    GL_START(s, ctx);
    Texture_Record* first = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Texture_Record* second = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, first, second);
    ASSERT_TRUE(command_buffer_track_target(ctx.queue, *target));
    const auto clear = [&](std::vector<uint32_t> list, uint32_t clears, float red) {
        auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
        c->object = Resource{target, Resource_Tag::Target};
        c->region.tag = Region_Tag::Target;
        c->region.target.count = (uint32_t)list.size();
        for (size_t i = 0; i < list.size(); ++i) c->region.target.buffers[i] = list[i];
        c->target.clears = clears;
        for (int i = 0; i < 2; ++i) {
            c->target.colors[i][0] = red;
            c->target.colors[i][3] = 1.0f;
        }
    };
    const auto red_of = [&](Texture_Record* t) {
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        EXPECT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 64, &transfer));
        EXPECT_TRUE(execute(ctx));
        return transfer ? (int)staged(transfer)[0] : -1;
    };
    clear({0, 1}, 4 | 8, 0.0f);
    EXPECT_EQ(red_of(first), 0);
    // The list names attachment 1 alone: the clear's first colour fills it.
    clear({1}, 4, 1.0f);
    EXPECT_EQ(red_of(first), 0);
    EXPECT_EQ(red_of(second), 255);
    EXPECT_EQ(s.gl().pipeline.attachments[1].mask, 0xF);
}

TEST(GL_Backend, TargetBlitsCopyTheListedAttachmentsOnly) {
    GL_START(s, ctx);
    Texture_Record* a0 = texture_create(ctx, 2, 2, Texture_Format::RGBA_UNORM8);
    Texture_Record* a1 = texture_create(ctx, 2, 2, Texture_Format::RGBA_UNORM8);
    Texture_Record* b0 = texture_create(ctx, 2, 2, Texture_Format::RGBA_UNORM8);
    auto* source = static_cast<Target_Record*>(pool_allocate(ctx.pools[POOL_TARGET]));
    auto* destination = static_cast<Target_Record*>(pool_allocate(ctx.pools[POOL_TARGET]));
    const Attachment two[] = {{a0}, {a1}};
    const Attachment one[] = {{b0}};
    target_init(*source, ctx, two, 2);
    target_init(*destination, ctx, one, 1);
    ASSERT_TRUE(command_buffer_track_target(ctx.queue, *source));
    ASSERT_TRUE(command_buffer_track_target(ctx.queue, *destination));
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(upload_texture(ctx, *a1, green, 16));
    const uint8_t black[16] = {};
    ASSERT_TRUE(upload_texture(ctx, *b0, black, 16));
    struct Case {
        uint32_t attachments, source_buffer, destination_count;
        uint8_t green_after;
    };
    // COLOR1 with a destination list of one carries no colour; COLOR0 from source buffer 1 does.
    const Case cases[] = {{8, 1, 1, 0}, {4, 1, 1, 255}};
    for (const Case& c : cases) {
        auto* blit = record<Blit_Command>(ctx, Command_Kind::Blit);
        blit->source = Resource{source, Resource_Tag::Target};
        blit->destination = Resource{destination, Resource_Tag::Target};
        blit->attachments = c.attachments;
        blit->source_region.tag = blit->destination_region.tag = Region_Tag::Target;
        blit->source_region.target.count = 1;
        blit->source_region.target.buffers[0] = c.source_buffer;
        blit->destination_region.target.count = c.destination_count;
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {2, 2, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        ASSERT_TRUE(download(ctx, Resource{b0, Resource_Tag::Texture}, whole, 16, &transfer));
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(staged(transfer)[1], c.green_after) << c.attachments;
    }
}

int frames_ended = 0;
void count_frame_end() { ++frames_ended; }

// Every present ends the debugger's frame when a frame terminator was found.
TEST(GL_Backend, EachPresentCallsTheFrameTerminator) {
    GL_START(s, ctx);
    frames_ended = 0;
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(frames_ended, 0);
    s.gl().frame_terminator = count_frame_end;
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(frames_ended, frame);
    }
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
        Target_Record* target = make_target(ctx, t);
        target->header.used.store(1);
        auto* init = record<Initialize_Command>(ctx, Command_Kind::Initialize);
        init->object = Resource{target, Resource_Tag::Target};
        ctx.default_target->size[0] = 4;
        ctx.default_target->size[1] = 2;
        auto* blit = record<Blit_Command>(ctx, Command_Kind::Blit);
        blit->source = Resource{target, Resource_Tag::Target};
        blit->destination = Resource{ctx.default_target, Resource_Tag::Target};
        blit->attachments = 4;  // COLOR0
        blit->source_region.tag = blit->destination_region.tag = Region_Tag::Target;
        blit->source_region.target.count = blit->destination_region.target.count = 1;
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

// A timer made and recorded through the core: the pair issued in a frame is
// read back four updates later as one sample; one destroyed while its pair
// is pending gives none.
TEST(GL_Backend, TimersDeliverASampleFourUpdatesLater) {
    GL_START(s, ctx);
    Timer_Record* timer = timer_create(ctx);
    Timer_Record* dropped = timer_create(ctx);
    ASSERT_NE(timer, nullptr);
    ASSERT_NE(dropped, nullptr);
    for (Timer_Record* t : {timer, dropped}) ASSERT_TRUE(command_buffer_profile(ctx.queue, *t, true));
    Texture_Record* t = texture_create(ctx, 64, 64, Texture_Format::RGBA_F32);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    for (Timer_Record* t : {timer, dropped}) ASSERT_TRUE(command_buffer_profile(ctx.queue, *t, false));
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(s.gl().timers.size(), 2u);
    queue_destroy_timer(ctx.queue, *dropped);
    for (int update = 1; update <= 4; ++update) {
        EXPECT_EQ(timer->samples[0].length, 0) << update;
        ASSERT_TRUE(execute(ctx));
    }
    ASSERT_EQ(timer->samples[0].length, 1);
    EXPECT_EQ(timer->samples[1].length, 1);
    double milliseconds = -1;
    ASSERT_TRUE(timer_latest(*timer, milliseconds));
    EXPECT_GE(milliseconds, 0.0);
    EXPECT_LT(milliseconds, 60000.0);
    EXPECT_EQ(s.gl().timers.size(), 1u);
    queue_destroy_timer(ctx.queue, *timer);
    queue_destroy_texture(ctx.queue, *t);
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
    GL_START(s, ctx);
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
    Program_Record* refused = make_program(ctx, vertex_source, "void main() { color = vec4(1.0) }\n", &bad);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(wait_for(ctx, bad), 2);
    const std::vector<std::string> errors = log.at(base::Log_Level::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The program is named by its record's address.
    const std::string named = base::format("\nShader validation failed for: %p\n", (const void*)refused);
    EXPECT_EQ(errors[0].rfind(named, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("\n   1  \u2502 #version 460 core"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("\n   3  \u2502 void main() { color = vec4(1.0) }"), std::string::npos) << errors[0];
    queue_destroy_program(ctx.queue, *program);
    ASSERT_TRUE(execute(ctx));
}

// A stand-in for the shading-language compiler: it spells out one word of
// the stage text, or refuses stages that contain "REFUSE".
bool spell_out(void* calls, Shader_Kind, std::string_view, std::string_view text,
               const std::vector<std::pair<std::string, std::string>>&, std::string& glsl, std::string& errors) {
    ++*static_cast<int*>(calls);
    if (text.find("REFUSE") != std::string_view::npos) {
        errors = "stage refused";
        return false;
    }
    glsl = std::string(text);
    for (size_t at = glsl.find("HALF"); at != std::string::npos; at = glsl.find("HALF")) glsl.replace(at, 4, "0.5");
    return true;
}

TEST(GL_Programs, StagesGoThroughTheInstalledCompiler) {
    GL_START(s, ctx);
    int calls = 0;
    set_stage_compiler(spell_out, &calls);
    Promise_Record* translated = nullptr;
    make_program(ctx, vertex_source, "void main() { color = vec4(HALF); }\n", &translated);
    EXPECT_EQ(wait_for(ctx, translated), 1);
    EXPECT_EQ(calls, 2);
    Log_Capture log;
    Promise_Record* refused = nullptr;
    make_program(ctx, vertex_source, "void main() { REFUSE; }\n", &refused);
    EXPECT_EQ(wait_for(ctx, refused), 2);
    EXPECT_EQ(log.at(base::Log_Level::Error), std::vector<std::string>{"stage refused"});
    // It stays failed: the stage that compiled is not linked alone.
    for (int update = 0; update < 3; ++update) ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(refused->state.load(), 2);
    EXPECT_TRUE(s.gl().pending_programs.empty());
    set_stage_compiler(nullptr, nullptr);
}

// The compiler is built at start-up with the back-end's feature defines; one
// that cannot be built stops the start-up.
TEST(GL_Programs, StartUpBuildsTheCompilerAndStopsWhenItCannot) {
    NEED_GL();
    struct Seen {
        int calls = 0;
        bool refuse = false;
        bool subgroup_define = false;
    } seen;
    const auto init = [](void* user, const std::vector<std::pair<std::string, std::string>>& defines,
                         std::string& errors) {
        auto& s = *static_cast<Seen*>(user);
        ++s.calls;
        for (const auto& [name, value] : defines) s.subgroup_define |= name == "GLSL_SUBGROUP_BASIC";
        if (s.refuse) errors = "built-in modules refused";
        return !s.refuse;
    };
    set_stage_compiler(spell_out, &seen, init);
    {
        GL_Started started;
        EXPECT_TRUE(started.ok);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_TRUE(seen.subgroup_define);
    }
    seen.refuse = true;
    {
        Log_Capture log;
        GL_Started refused;
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(log.at(base::Log_Level::Error),
                  (std::vector<std::string>{"built-in modules refused", "Could not load OpenGL"}));
    }
    set_stage_compiler(nullptr, nullptr);
}

Program_Record* compute_program(Context& ctx, const char* source, const std::vector<Value_Kind>& registers,
                                Promise_Record** promise) {
    Shader stage{};
    const uint32_t size[3] = {4, 1, 1};
    shader_init(stage, Shader_Kind::COMPUTE, source, nullptr, nullptr, size);
    Program_Record* program = program_create(ctx, &stage, 1, "compute");
    shader_fini(stage);
    for (size_t i = 0; i < registers.size(); ++i) {
        Register_Record r{};
        r.kind = registers[i];
        program->registers.push(r);
        program->upload_mask[i / 64] |= uint64_t(1) << (i % 64);
    }
    Storage_Buffer_Record out{};
    out.name = static_cast<char*>(std::malloc(4));
    std::strcpy(out.name, "out");
    out.kind = (uint8_t)Storage_Buffer_Kind::FLOAT;
    out.length = -1;
    out.binding = 0;
    program->storage_buffers.push(out);
    *promise = promise_create(ctx);
    program_submit(ctx, *program, *promise);
    return program;
}

TEST(GL_Draws, DispatchWritesItsBufferWithTheRegistersItWasGiven) {
    GL_START(s, ctx);
    Promise_Record* built = nullptr;
    // out[i] = scale * i + offset.x, written by one pass, then doubled by a second that reads it.
    Program_Record* fill = compute_program(
        ctx, "void main() { uint i = gl_GlobalInvocationID.x; out(i) = u_reg0 * float(i) + u_reg1.x; }\n",
        {Value_Kind::FLOAT, Value_Kind::VEC2}, &built);
    Promise_Record* built_double = nullptr;
    Program_Record* twice = compute_program(
        ctx, "void main() { uint i = gl_GlobalInvocationID.x; out(i) = 2.0 * out(i); }\n", {}, &built_double);
    ASSERT_EQ(wait_for(ctx, built), 1);
    ASSERT_EQ(wait_for(ctx, built_double), 1);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* buffer = buffer_create(ctx, *heap, 64);
    Program_Binding binding{};
    binding.program = fill;
    binding.register_mask[0] = 3;
    binding.buffer_count = 1;
    binding.buffers[0] = Storage_Binding{buffer, 0, 64, 2, {}};
    // Register values: a float, then a vec2, each at its stride of (bits + 31) / 8
    // bytes: the vec2 starts 7 bytes after the float.
    uint8_t registers[18] = {};
    const float value0 = 0.5f, value1[2] = {10.0f, 0.0f};
    std::memcpy(registers, &value0, sizeof(value0));
    std::memcpy(registers + 7, value1, sizeof(value1));
    binding.register_bytes = register_stride(Value_Kind::FLOAT) + register_stride(Value_Kind::VEC2);
    EXPECT_EQ(binding.register_bytes, 18u);
    const uint32_t groups[3] = {4, 1, 1};
    ASSERT_NE(record_dispatch(ctx, binding, registers, groups), nullptr);
    Program_Binding second{};
    second.program = twice;
    second.buffer_count = 1;
    second.buffers[0] = Storage_Binding{buffer, 0, 64, 3, {}};
    ASSERT_NE(record_dispatch(ctx, second, nullptr, groups), nullptr);
    Resource_Region region{};
    region.tag = Region_Tag::Heap_Sub;
    region.heap_sub = Heap_Subregion{buffer->offset, 0, 64};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{heap, Resource_Tag::Heap}, region, 64, &transfer));
    ASSERT_TRUE(execute(ctx));
    ASSERT_EQ(transfer->promise->state.load(), 1);
    float back[16];
    std::memcpy(back, transfer->chunk->memory + transfer->offset, sizeof(back));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(back[i], 2.0f * (0.5f * (float)i + 10.0f)) << i;
    // The read-back issued the update barrier the second pass's write asked for; that
    // write is still pending for shader readers.
    EXPECT_EQ(gl_part(*heap).barriers[BARRIER_UPDATE].ranges.length, 0);
    ASSERT_EQ(gl_part(*heap).barriers[BARRIER_STORAGE].ranges.length, 1);
    EXPECT_EQ(gl_part(*heap).barriers[BARRIER_STORAGE].ranges[0].end -
                  gl_part(*heap).barriers[BARRIER_STORAGE].ranges[0].start,
              64u);
}

TEST(GL_Draws, IndirectDispatchReadsItsGroupCountsFromTheGpu) {
    GL_START(s, ctx);
    Promise_Record* built = nullptr;
    Program_Record* fill = compute_program(
        ctx, "void main() { uint i = gl_GlobalInvocationID.x; out(i) = float(i) + 1.0; }\n", {}, &built);
    ASSERT_EQ(wait_for(ctx, built), 1);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* out = buffer_create(ctx, *heap, 256);
    Buffer_Record* arguments = buffer_create(ctx, *heap, 256);
    // Two groups of four: eight values, the rest stays zero.
    Stream_Record* stream = stream_create(ctx, arguments);
    const uint32_t groups[4] = {2, 1, 1, 0};
    ASSERT_TRUE(stream_write(*stream, groups, sizeof(groups)));
    ASSERT_TRUE(stream_flush(*stream));
    auto* clear = record<Clear_Command>(ctx, Command_Kind::Clear);
    clear->object = Resource{heap, Resource_Tag::Heap};
    clear->region.tag = Region_Tag::Heap_Sub;
    clear->region.heap_sub = Heap_Subregion{out->offset, 0, 256};
    clear->value.element = Clear_Element::F32;
    clear->value.components = 1;
    Program_Binding binding{};
    binding.program = fill;
    binding.buffer_count = 1;
    binding.buffers[0] = Storage_Binding{out, 0, 64, 2, {}};
    ASSERT_NE(record_dispatch_indirect(ctx, binding, nullptr, *arguments, 0), nullptr);
    Resource_Region region{};
    region.tag = Region_Tag::Heap_Sub;
    region.heap_sub = Heap_Subregion{out->offset, 0, 64};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{heap, Resource_Tag::Heap}, region, 64, &transfer));
    ASSERT_TRUE(execute(ctx));
    float back[16];
    std::memcpy(back, transfer->chunk->memory + transfer->offset, sizeof(back));
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(back[i], i < 8 ? (float)i + 1.0f : 0.0f) << i;
    stream_destroy(stream);
}

// A program that fills its target with the colour in register 0 (a vec4),
// from a full-screen triangle made of the vertex index alone; with `both`,
// into the first two draw buffers.
Program_Record* fill_program(Context& ctx, Promise_Record** built, bool both = false) {
    Shader stages[2]{};
    Shader_Table outputs{};
    shader_table_put(outputs, "color", shader_inout(Shader_InOut_Kind::VEC4, 0));
    if (both) shader_table_put(outputs, "second", shader_inout(Shader_InOut_Kind::VEC4, 1));
    shader_init(stages[0], Shader_Kind::VERTEX,
                "void main() { vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1));"
                " gl_Position = vec4(p, 0.0, 1.0); }\n",
                nullptr, nullptr, nullptr);
    shader_init(stages[1], Shader_Kind::FRAGMENT,
                both ? "void main() { color = u_reg0; second = u_reg0; }\n" : "void main() { color = u_reg0; }\n",
                nullptr, &outputs, nullptr);
    Program_Record* program = program_create(ctx, stages, 2, "fill");
    shader_fini(stages[0]);
    shader_fini(stages[1]);
    shader_table_fini(outputs);
    Register_Record color{};
    color.kind = Value_Kind::VEC4;
    program->registers.push(color);
    program->upload_mask[0] = 1;
    *built = promise_create(ctx);
    program_submit(ctx, *program, *built);
    return program;
}

TEST(GL_Draws, DrawIntoATargetWithBlendingAndReadItBack) {
    GL_START(s, ctx);
    Promise_Record* built = nullptr;
    Program_Record* program = fill_program(ctx, &built);
    ASSERT_EQ(wait_for(ctx, built), 1);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_F32);
    Target_Record* target = make_target(ctx, t);
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 1;
    binding.register_bytes = register_stride(Value_Kind::VEC4);
    const float first[4] = {0.25f, 0.5f, 0.0f, 1.0f};
    Draw_Command* a = record_draw(ctx, binding, pack_register(Value_Kind::VEC4, first).data(), target, nullptr);
    ASSERT_NE(a, nullptr);
    a->count = 3;
    for (auto& v : a->state.viewports) v[0] = v[1] = v[2] = v[3] = 0;
    a->state.viewports[0][2] = a->state.viewports[0][3] = 4;
    // Added on top: one plus one.
    const float second[4] = {0.25f, 0.25f, 0.5f, 0.0f};
    Draw_Command* b = record_draw(ctx, binding, pack_register(Value_Kind::VEC4, second).data(), target, nullptr);
    ASSERT_NE(b, nullptr);
    b->count = 3;
    b->state = a->state;
    b->state.attachments[0].enabled = 1;
    b->state.attachments[0].source_color = b->state.attachments[0].destination_color = 1;
    b->state.attachments[0].source_alpha = b->state.attachments[0].destination_alpha = 1;
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 4 * 4 * 16, &transfer));
    ASSERT_TRUE(execute(ctx));
    float pixels[16][4];
    std::memcpy(pixels, transfer->chunk->memory + transfer->offset, sizeof(pixels));
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(pixels[i][0], 0.5f) << i;
        EXPECT_FLOAT_EQ(pixels[i][1], 0.75f) << i;
        EXPECT_FLOAT_EQ(pixels[i][2], 0.5f) << i;
        EXPECT_FLOAT_EQ(pixels[i][3], 1.0f) << i;
    }
    // The same state again sends nothing: the shadow copy answers.
    const Pipeline_State before = s.gl().pipeline;
    apply_pipeline_state(s.gl(), b->state, 1);
    EXPECT_EQ(std::memcmp(&before, &s.gl().pipeline, sizeof(before)), 0);
}

// On a context other code shares, the shadow state outlives a frame in which
// nothing else touched the context, and is forgotten after one in which
// other code left a binding or a switch changed: the draw after it still
// gets its own state (blending left on by other code would double it).
TEST(GL_Draws, OnASharedContextTheShadowSurvivesFramesNothingElseTouched) {
    NEED_GL();
    Options options;
    options.options["SHARED_CONTEXT"] = "1";
    GL_Started s(options);
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Promise_Record* built = nullptr;
    Program_Record* program = fill_program(ctx, &built);
    ASSERT_EQ(wait_for(ctx, built), 1);
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_F32);
    Target_Record* target = make_target(ctx, t);
    const float value[4] = {0.25f, 0.5f, 0.125f, 1.0f};
    auto frame = [&]() -> std::array<float, 4> {
        Program_Binding binding{};
        binding.program = program;
        binding.register_mask[0] = 1;
        binding.register_bytes = register_stride(Value_Kind::VEC4);
        Draw_Command* d = record_draw(ctx, binding, pack_register(Value_Kind::VEC4, value).data(), target, nullptr);
        if (!d) return {};
        d->count = 3;
        for (auto& v : d->state.viewports) v[0] = v[1] = v[2] = v[3] = 0;
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        if (!download(ctx, Resource{t, Resource_Tag::Texture}, whole, 4 * 4 * 16, &transfer) || !execute(ctx))
            return {};
        std::array<float, 4> pixel{};
        std::memcpy(pixel.data(), transfer->chunk->memory + transfer->offset, sizeof(pixel));
        return pixel;
    };
    const std::array<float, 4> expected{value[0], value[1], value[2], value[3]};
    ASSERT_EQ(frame(), expected);
    GLuint other_framebuffer = 0, other_vertex_array = 0;
    gl::glCreateFramebuffers(1, &other_framebuffer);
    gl::glCreateVertexArrays(1, &other_vertex_array);
    const struct {
        const char* what;
        std::function<void()> touch;
        bool forgets;
    } cases[] = {
        {"nothing", [] {}, false},
        {"nothing again", [] {}, false},
        {"blending on",
         [] {
             gl::glEnable(GL_BLEND);
             gl::glBlendFunc(GL_ONE, GL_ONE);
         },
         true},
        {"nothing after it", [] {}, false},
        {"a vertex array", [&] { gl::glBindVertexArray(other_vertex_array); }, true},
        {"a framebuffer", [&] { gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, other_framebuffer); }, true},
        {"the unpack alignment", [] { gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }, true},
        {"no program", [] { gl::glUseProgram(0); }, true},
    };
    for (const auto& c : cases) {
        c.touch();
        const uint64_t before = s.gl().shadow_forgets;
        EXPECT_EQ(frame(), expected) << c.what;
        EXPECT_EQ(s.gl().shadow_forgets - before, c.forgets ? 1u : 0u) << c.what;
    }
    gl::glDeleteFramebuffers(1, &other_framebuffer);
    gl::glDeleteVertexArrays(1, &other_vertex_array);
}

TEST(GL_Draws, IndexedDrawFromAVertexBufferSamplingATexture) {
    GL_START(s, ctx);
    Shader stages[2]{};
    Shader_Table inputs{}, outputs{};
    shader_table_put(inputs, "position", shader_inout(Shader_InOut_Kind::VEC2, 0));
    shader_table_put(outputs, "color", shader_inout(Shader_InOut_Kind::VEC4, 0));
    shader_init(stages[0], Shader_Kind::VERTEX, "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n", &inputs,
                nullptr, nullptr);
    shader_init(stages[1], Shader_Kind::FRAGMENT, "void main() { color = texture(u_reg0, vec2(0.5)); }\n", nullptr,
                &outputs, nullptr);
    Program_Record* program = program_create(ctx, stages, 2, "textured");
    shader_fini(stages[0]);
    shader_fini(stages[1]);
    shader_table_fini(inputs);
    shader_table_fini(outputs);
    Register_Record sampler{};
    sampler.kind = Value_Kind::SAMPLER2D;
    program->registers.push(sampler);
    program->upload_mask[0] = 1;
    Promise_Record* built = promise_create(ctx);
    program_submit(ctx, *program, built);
    ASSERT_EQ(wait_for(ctx, built), 1);
    // A unit square as two triangles of four corners.
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* corners = buffer_create(ctx, *heap, 256);
    Buffer_Record* indices = buffer_create(ctx, *heap, 256);
    Stream_Record* to_corners = stream_create(ctx, corners);
    Stream_Record* to_indices = stream_create(ctx, indices);
    const float positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_TRUE(stream_write(*to_corners, positions, sizeof(positions)) && stream_flush(*to_corners));
    ASSERT_TRUE(stream_write(*to_indices, order, sizeof(order)) && stream_flush(*to_indices));
    Texture_Record* texel = texture_create(ctx, 1, 1, Texture_Format::RGBA_UNORM8);
    const uint8_t rgba[4] = {255, 128, 0, 255};
    ASSERT_TRUE(upload_texture(ctx, *texel, rgba, 4));
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, t);
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 1;
    binding.register_bytes = register_stride(Value_Kind::SAMPLER2D);
    binding.texture_count = 1;
    binding.textures[0].texture = texel;
    binding.textures[0].sampler.wrap[0] = binding.textures[0].sampler.wrap[1] = 2;
    Vertex_Input input{};
    input.bindings[0].buffer = corners;
    input.bindings[0].stride = 8;
    input.bindings[0].attribute_count = 1;
    input.bindings[0].attributes[0].kind = 1;  // two floats
    const int32_t unit = 0;
    for (int draw = 0; draw < 2; ++draw) {
        Draw_Command* d =
            record_draw(ctx, binding, pack_register(Value_Kind::SAMPLER2D, unit).data(), target, indices, &input);
        ASSERT_NE(d, nullptr);
        d->count = 6;
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
    }
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 64, &transfer));
    ASSERT_TRUE(execute(ctx));
    const std::vector<uint8_t> back = staged(transfer);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&back[(size_t)i * 4], rgba, 4), 0) << i;
    // Both draws shared one vertex array and one sampler.
    EXPECT_EQ(s.gl().vertex_array_cache.index.size(), 1u);
    EXPECT_EQ(s.gl().sampler_cache.index.size(), 1u);
    stream_destroy(to_corners);
    stream_destroy(to_indices);
}

// An indirect draw draws what its arguments' buffer holds, not the record's
// own count: over a first fill, a draw of three vertices from the buffer
// covers the target, one of none from the buffer leaves the fill, whatever
// the record says; with an index buffer and without.
TEST(GL_Draws, IndirectDrawsTakeTheirCountsFromTheBuffer) {
    GL_START(s, ctx);
    Promise_Record* built = nullptr;
    Program_Record* program = fill_program(ctx, &built);
    ASSERT_EQ(wait_for(ctx, built), 1);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* indices = buffer_create(ctx, *heap, 256);
    Stream_Record* to_indices = stream_create(ctx, indices);
    const uint16_t order[3] = {0, 1, 2};
    ASSERT_TRUE(stream_write(*to_indices, order, sizeof(order)) && stream_flush(*to_indices));
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 1;
    binding.register_bytes = register_stride(Value_Kind::VEC4);
    const float under[4] = {0.25f, 0.5f, 0.0f, 1.0f}, over[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    const struct {
        bool indexed;
        uint32_t buffer_count, record_count;
        const float* expected;
    } cases[] = {{false, 3, 0, over}, {false, 0, 3, under}, {true, 3, 0, over}, {true, 0, 3, under}};
    for (const auto& c : cases) {
        Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_F32);
        Target_Record* target = make_target(ctx, t);
        Draw_Command* fill = record_draw(ctx, binding, pack_register(Value_Kind::VEC4, under).data(), target, nullptr);
        ASSERT_NE(fill, nullptr);
        fill->count = 3;
        fill->state.viewports[0][2] = fill->state.viewports[0][3] = 4;
        // glDrawArraysIndirect reads {count, instances, first, base instance},
        // glDrawElementsIndirect {count, instances, first index, base vertex, base instance}.
        Buffer_Record* arguments = buffer_create(ctx, *heap, 256);
        Stream_Record* to_arguments = stream_create(ctx, arguments);
        const uint32_t words[5] = {c.buffer_count, 1, 0, 0, 0};
        ASSERT_TRUE(stream_write(*to_arguments, words, sizeof(words)) && stream_flush(*to_arguments));
        Draw_Command* d = record_draw_indirect(ctx, binding, pack_register(Value_Kind::VEC4, over).data(), target,
                                               c.indexed ? indices : nullptr, *arguments, 0);
        ASSERT_NE(d, nullptr);
        d->count = c.record_count;
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 4 * 4 * 16, &transfer));
        ASSERT_TRUE(execute(ctx));
        float pixels[16][4];
        std::memcpy(pixels, transfer->chunk->memory + transfer->offset, sizeof(pixels));
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(pixels[i][k], c.expected[k])
                    << "indexed " << c.indexed << ", buffer count " << c.buffer_count << ", pixel " << i;
        stream_destroy(to_arguments);
    }
    stream_destroy(to_indices);
}

// A compute program storing img[i] = i + 1 + u_reg1 through image unit 0
// (an R_F32 image) over four invocations, built; null where it does not build.
Program_Record* image_store_program(Context& ctx) {
    Shader stage{};
    const uint32_t size[3] = {4, 1, 1};
    shader_init(stage, Shader_Kind::COMPUTE,
                "void main() { int i = int(gl_GlobalInvocationID.x);"
                " imageStore(u_reg0, ivec2(i, 0), vec4(float(i) + 1.0 + u_reg1, 0.0, 0.0, 0.0)); }\n",
                nullptr, nullptr, size);
    Program_Record* program = program_create(ctx, &stage, 1, "store");
    shader_fini(stage);
    Register_Record image{};
    image.kind = Value_Kind::IMAGE2D;
    image.has_format = 1;
    image.format = Texture_Format::R_F32;
    Register_Record offset{};
    offset.kind = Value_Kind::FLOAT;
    program->registers.push(image);
    program->registers.push(offset);
    program->upload_mask[0] = 3;
    Promise_Record* built = promise_create(ctx);
    program_submit(ctx, *program, built);
    return wait_for(ctx, built) == 1 ? program : nullptr;
}
// Its binding, storing into `t` (write-only), and its registers.
Program_Binding image_store_binding(Program_Record* program, Texture_Record* t) {
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 3;
    binding.register_bytes = register_stride(Value_Kind::IMAGE2D) + register_stride(Value_Kind::FLOAT);
    binding.image_count = 1;
    binding.images[0] = Image_Binding{t, 0, 2, 0, Texture_Format::R_F32};
    return binding;
}
struct Image_Store_Registers {
    int32_t unit;
    float offset;
};

TEST(GL_Draws, ImageUnitsRebindOnlyWhenWhatTheyHoldChanges) {
    GL_START(s, ctx);
    Program_Record* program = image_store_program(ctx);
    ASSERT_NE(program, nullptr);
    Texture_Record* t = texture_create(ctx, 4, 1, Texture_Format::R_F32);
    ASSERT_NE(t, nullptr);
    Program_Binding binding = image_store_binding(program, t);
    using Registers = Image_Store_Registers;
    const uint32_t groups[3] = {1, 1, 1};
    // Each step changes one thing of the binding (or nothing) and says whether
    // the unit must be bound again.
    struct Step {
        const char* what;
        uint8_t access;
        Texture_Format format;
        bool binds;
    };
    const Step steps[] = {
        {"the first use", 2, Texture_Format::R_F32, true},
        {"the same image, level, access and format", 2, Texture_Format::R_F32, false},
        {"read and write", 3, Texture_Format::R_F32, true},
        {"read and write again", 3, Texture_Format::R_F32, false},
        {"another format of the size class", 3, Texture_Format::RGBA_UNORM8, true},
        {"back to the texture's own format", 2, Texture_Format::R_F32, true},
    };
    float value = 0.0f;
    for (const Step& step : steps) {
        binding.images[0].access = step.access;
        binding.images[0].format = step.format;
        value += 10.0f;
        const Registers values{0, value};
        const std::vector<uint8_t> registers =
            pack_registers({{Value_Kind::IMAGE2D, &values.unit, 4}, {Value_Kind::FLOAT, &values.offset, 4}});
        const uint64_t before = s.gl().image_binds;
        ASSERT_NE(record_dispatch(ctx, binding, registers.data(), groups), nullptr);
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(s.gl().image_binds - before, step.binds ? 1u : 0u) << step.what;
    }
    // The stores happened through the cached binding: the last pass's values.
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 1, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    ASSERT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 16, &transfer));
    ASSERT_TRUE(execute(ctx));
    float back[4];
    std::memcpy(back, transfer->chunk->memory + transfer->offset, sizeof(back));
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back[i], (float)i + 1.0f + value) << i;
    // A destroyed texture leaves no unit that remembers its name: a new
    // texture that gets the name again is bound again.
    queue_destroy_texture(ctx.queue, *t);
    ASSERT_TRUE(execute(ctx));
    for (const Image_Unit& unit : s.gl().image_units) EXPECT_EQ(unit.name, 0u);
    Texture_Record* again = texture_create(ctx, 4, 1, Texture_Format::R_F32);
    binding.images[0] = Image_Binding{again, 0, 2, 0, Texture_Format::R_F32};
    const Registers values{0, 0.0f};
    const std::vector<uint8_t> registers =
        pack_registers({{Value_Kind::IMAGE2D, &values.unit, 4}, {Value_Kind::FLOAT, &values.offset, 4}});
    const uint64_t before = s.gl().image_binds;
    ASSERT_NE(record_dispatch(ctx, binding, registers.data(), groups), nullptr);
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(s.gl().image_binds - before, 1u);
    queue_destroy_texture(ctx.queue, *again);
    ASSERT_TRUE(execute(ctx));
}

// A texture a shader stored into through an image, then read back, copied
// into another, uploaded into and cleared: each transfer waits behind the
// texture-update barrier for the stores (the checks see every read and write
// of the texture and the bit it needs), and gets what the shader stored.
TEST(GL_Draws, TransfersOfATextureAShaderStoredWaitForItsStores) {
    GL_START(s, ctx);
    gl_checks::Options options;
    options.binds = false;
    gl_checks::Checks checks(options);
    ASSERT_TRUE(checks.install());
    Program_Record* program = image_store_program(ctx);
    ASSERT_NE(program, nullptr);
    Texture_Record* t = texture_create(ctx, 4, 1, Texture_Format::R_F32);
    Texture_Record* copy = texture_create(ctx, 4, 1, Texture_Format::R_F32);
    ASSERT_TRUE(t && copy);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *copy));
    const Program_Binding binding = image_store_binding(program, t);
    const uint32_t groups[3] = {1, 1, 1};
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 1, 1}, TextureCM_Face::POSITIVE_X};
    const auto store = [&](float value) {
        const Image_Store_Registers values{0, value};
        const std::vector<uint8_t> registers =
            pack_registers({{Value_Kind::IMAGE2D, &values.unit, 4}, {Value_Kind::FLOAT, &values.offset, 4}});
        ASSERT_NE(record_dispatch(ctx, binding, registers.data(), groups), nullptr);
    };
    const auto read = [&](Texture_Record* from) {
        Transfer_Record* transfer = nullptr;
        EXPECT_TRUE(download(ctx, Resource{from, Resource_Tag::Texture}, whole, 16, &transfer));
        EXPECT_TRUE(execute(ctx));
        std::array<float, 4> back{};
        if (transfer) std::memcpy(back.data(), transfer->chunk->memory + transfer->offset, sizeof back);
        return back;
    };
    // A read back.
    store(10.0f);
    EXPECT_EQ(read(t), (std::array<float, 4>{11, 12, 13, 14}));
    // A copy into another texture.
    store(20.0f);
    auto* blit = record<Blit_Command>(ctx, Command_Kind::Blit);
    blit->source = Resource{t, Resource_Tag::Texture};
    blit->destination = Resource{copy, Resource_Tag::Texture};
    blit->source_region = blit->destination_region = whole;
    EXPECT_EQ(read(copy), (std::array<float, 4>{21, 22, 23, 24}));
    // An upload over the stores.
    store(30.0f);
    const float uploaded[4] = {5, 6, 7, 8};
    ASSERT_TRUE(upload_texture(ctx, *t, uploaded, sizeof uploaded));
    EXPECT_EQ(read(t), (std::array<float, 4>{5, 6, 7, 8}));
    // A clear over them.
    store(40.0f);
    auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
    c->object = Resource{t, Resource_Tag::Texture};
    c->region.tag = Region_Tag::Texture;
    c->value.element = Clear_Element::F32;
    c->value.components = 1;
    const float cleared = 2.5f;
    std::memcpy(c->value.bytes, &cleared, 4);
    EXPECT_EQ(read(t), (std::array<float, 4>{2.5f, 2.5f, 2.5f, 2.5f}));
    EXPECT_GT(checks.dispatches(), 3u);
    checks.uninstall();
    EXPECT_EQ(checks.report(), "");
    queue_destroy_texture(ctx.queue, *t);
    queue_destroy_texture(ctx.queue, *copy);
    ASSERT_TRUE(execute(ctx));
}

TEST(GL_Draws, SrgbAttachmentsEncodeWhatADrawWritesThroughTheDrawBufferList) {
    GL_START(s, ctx);
    Promise_Record* built = nullptr;
    Program_Record* program = fill_program(ctx, &built, true);
    ASSERT_EQ(wait_for(ctx, built), 1);
    Texture_Record* linear = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Texture_Record* encoded = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, linear, encoded);
    ASSERT_TRUE(command_buffer_track_target(ctx.queue, *target));
    ASSERT_TRUE(execute(ctx));
    // Other OpenGL code on the context may have turned sRGB conversion off.
    gl::glDisable(GL_FRAMEBUFFER_SRGB);
    s.gl().framebuffer_srgb = false;
    auto clear_both = [&] {
        auto* c = record<Clear_Command>(ctx, Command_Kind::Clear);
        c->object = Resource{target, Resource_Tag::Target};
        c->region.tag = Region_Tag::Target;
        c->region.target.count = 2;
        c->region.target.buffers[0] = 0;
        c->region.target.buffers[1] = 1;
        c->target.clears = 4 | 8;
    };
    auto read = [&](Texture_Record* t) {
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {4, 4, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        EXPECT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 64, &transfer));
        return transfer;
    };
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 1;
    binding.register_bytes = register_stride(Value_Kind::VEC4);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    // Linear 0.5 encodes to 0.7354 in sRGB: 188 of 255; written as it is, 128.
    struct Case {
        const char* what;
        std::vector<uint8_t> list;
        uint8_t srgb_attachment;  // 0xFF: none
        int linear_value, encoded_value;
    };
    const Case cases[] = {
        {"attachment 1 alone, as sRGB", {1}, 1, 0, 188},
        {"both, neither as sRGB", {0, 1}, 0xFF, 128, 128},
        {"both, attachment 1 as sRGB", {0, 1}, 1, 128, 188},
        {"attachment 0 alone, as sRGB", {0}, 0, 188, 0},
    };
    for (const Case& c : cases) {
        clear_both();
        Draw_Command* d = record_draw(ctx, binding, pack_register(Value_Kind::VEC4, grey).data(), target, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->draw_buffer_count, 2u);  // the target's colour attachments unless told otherwise
        d->count = 3;
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
        d->draw_buffer_count = (uint8_t)c.list.size();
        std::memcpy(d->draw_buffers, c.list.data(), c.list.size());
        if (c.srgb_attachment != 0xFF) d->state.attachments[c.srgb_attachment].srgb = 1;
        Transfer_Record* from_linear = read(linear);
        Transfer_Record* from_encoded = read(encoded);
        ASSERT_TRUE(execute(ctx));
        const std::vector<uint8_t> a = staged(from_linear), b = staged(from_encoded);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(a[(size_t)i * 4], c.linear_value, 1) << c.what << " texel " << i;
            EXPECT_NEAR(b[(size_t)i * 4], c.encoded_value, 1) << c.what << " texel " << i;
            EXPECT_EQ(b[(size_t)i * 4 + 3], c.encoded_value ? 255 : 0) << c.what << " texel " << i;
        }
        EXPECT_TRUE(gl::glIsEnabled(GL_FRAMEBUFFER_SRGB) || c.srgb_attachment == 0xFF) << c.what;
    }
    // Four changes of what is attached through an sRGB view: 1 on, 1 off, 1 on,
    // then 1 off with 0 on (the clears attach the textures themselves again).
    EXPECT_GE(s.gl().srgb_reattachments, 4u);
    GLint name = 0;
    gl::glGetNamedFramebufferAttachmentParameteriv(gl_part(*target).framebuffer, GL_COLOR_ATTACHMENT0,
                                                   GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ((GLuint)name, gl_part(*linear).srgb_view);
}

// A program of a vertex and a fragment stage (or of a compute stage alone)
// with its registers (images of `image_format`) and storage buffers (bindings
// 0 and up); null unless the driver built it. The vertex stage may read "position" (two floats);
// the fragment stage writes "color" when `color` is set.
Program_Record* build_program(Context& ctx, const char* vertex, const char* fragment, const char* compute,
                              const std::vector<Value_Kind>& registers,
                              const std::vector<std::pair<const char*, Storage_Buffer_Kind>>& buffers, bool position,
                              bool color, Texture_Format image_format = Texture_Format::RGBA_UNORM8) {
    Shader stages[2]{};
    Shader_Table inputs{}, outputs{};
    shader_table_put(inputs, "position", shader_inout(Shader_InOut_Kind::VEC2, 0));
    shader_table_put(outputs, "color", shader_inout(Shader_InOut_Kind::VEC4, 0));
    int count = 1;
    if (compute) {
        const uint32_t size[3] = {4, 1, 1};
        shader_init(stages[0], Shader_Kind::COMPUTE, compute, nullptr, nullptr, size);
    } else {
        shader_init(stages[0], Shader_Kind::VERTEX, vertex, position ? &inputs : nullptr, nullptr, nullptr);
        shader_init(stages[1], Shader_Kind::FRAGMENT, fragment, nullptr, color ? &outputs : nullptr, nullptr);
        count = 2;
    }
    Program_Record* program = program_create(ctx, stages, count, "built");
    for (int i = 0; i < count; ++i) shader_fini(stages[i]);
    shader_table_fini(inputs);
    shader_table_fini(outputs);
    if (!program) return nullptr;
    for (size_t i = 0; i < registers.size(); ++i) {
        Register_Record r{};
        r.kind = registers[i];
        if (r.kind == Value_Kind::IMAGE2D) {
            r.has_format = 1;
            r.format = image_format;
        }
        program->registers.push(r);
        program->upload_mask[i / 64] |= uint64_t(1) << (i % 64);
    }
    for (size_t i = 0; i < buffers.size(); ++i) {
        Storage_Buffer_Record b{};
        b.name = static_cast<char*>(std::malloc(std::strlen(buffers[i].first) + 1));
        std::strcpy(b.name, buffers[i].first);
        b.kind = (uint8_t)buffers[i].second;
        b.length = -1;
        b.binding = (uint32_t)i;
        program->storage_buffers.push(b);
    }
    Promise_Record* built = promise_create(ctx);
    if (!program_submit(ctx, *program, built)) return nullptr;
    return wait_for(ctx, built) == 1 ? program : nullptr;
}

// The bytes of a heap buffer, read back.
std::vector<uint8_t> read_back(Context& ctx, Heap_Record* heap, Buffer_Record* buffer, uint64_t length) {
    Resource_Region region{};
    region.tag = Region_Tag::Heap_Sub;
    region.heap_sub = Heap_Subregion{buffer->offset, 0, (int64_t)length};
    Transfer_Record* transfer = nullptr;
    if (!download(ctx, Resource{heap, Resource_Tag::Heap}, region, length, &transfer) || !execute(ctx)) return {};
    return staged(transfer);
}

// The texels of level 0 of a 2D texture, read back.
std::vector<uint8_t> read_back(Context& ctx, Texture_Record* t, uint32_t width, uint32_t height, uint64_t texel) {
    Resource_Region whole{};
    whole.tag = Region_Tag::Texture_Sub;
    whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {width, height, 1}, TextureCM_Face::POSITIVE_X};
    Transfer_Record* transfer = nullptr;
    if (!download(ctx, Resource{t, Resource_Tag::Texture}, whole, width * height * texel, &transfer) || !execute(ctx))
        return {};
    return staged(transfer);
}

// A vertex or index buffer that a shader wrote is read by a draw only after
// the barrier of its kind; a buffer no shader wrote asks for none, and a
// barrier forgets only the writes of its own kind. A draw into a texture a
// shader wrote as an image first waits for that write too.
TEST(GL_Draws, ShaderWrittenVerticesIndicesAndAttachmentsGetTheirBarriers) {
    GL_START(s, ctx);
    // Three corners of a triangle that covers the target, and its indices.
    Program_Record* corners = build_program(
        ctx, nullptr, nullptr,
        "void main() { uint i = gl_GlobalInvocationID.x; float p[8] = float[8](-1.0, -1.0, 3.0, -1.0, -1.0, 3.0, "
        "0.0, 0.0); corner(i) = p[i]; if (i < 3u) index(i) = i; }\n",
        {}, {{"corner", Storage_Buffer_Kind::FLOAT}, {"index", Storage_Buffer_Kind::UINT}}, false, false);
    ASSERT_NE(corners, nullptr);
    Program_Record* store = build_program(
        ctx, nullptr, nullptr,
        "void main() { imageStore(u_reg0, ivec2(gl_GlobalInvocationID.xy), vec4(0.0, 1.0, 0.0, 1.0)); }\n",
        {Value_Kind::IMAGE2D}, {}, false, false);
    ASSERT_NE(store, nullptr);
    Program_Record* paint =
        build_program(ctx, "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n",
                      "void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }\n", nullptr, {}, {}, true, true);
    ASSERT_NE(paint, nullptr);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* written = buffer_create(ctx, *heap, 256);
    Buffer_Record* indices = buffer_create(ctx, *heap, 256);
    Buffer_Record* uploaded = buffer_create(ctx, *heap, 256);
    Stream_Record* to_uploaded = stream_create(ctx, uploaded);
    const float triangle[6] = {-1, -1, 3, -1, -1, 3};
    ASSERT_TRUE(stream_write(*to_uploaded, triangle, sizeof(triangle)) && stream_flush(*to_uploaded));
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, t);
    const GL_Heap& h = gl_part(*heap);

    Program_Binding fill{};
    fill.program = corners;
    fill.buffer_count = 2;
    fill.buffers[0] = Storage_Binding{written, 0, 256, 2, {}};
    fill.buffers[1] = Storage_Binding{indices, 0, 256, 2, {}};
    const uint32_t two_groups[3] = {2, 1, 1};
    ASSERT_NE(record_dispatch(ctx, fill, nullptr, two_groups), nullptr);
    ASSERT_TRUE(execute(ctx));

    Program_Binding draw_binding{};
    draw_binding.program = paint;
    auto draw_from = [&](Buffer_Record* vertices, Buffer_Record* index_buffer) {
        Vertex_Input input{};
        input.bindings[0].buffer = vertices;
        input.bindings[0].stride = 8;
        input.bindings[0].attribute_count = 1;
        input.bindings[0].attributes[0].kind = 1;
        Draw_Command* d = record_draw(ctx, draw_binding, nullptr, target, index_buffer, &input);
        if (!d) return false;
        d->count = 3;
        d->index_kind = 1;
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
        return execute(ctx);
    };
    // Vertices no shader wrote: no barrier.
    ASSERT_TRUE(draw_from(uploaded, nullptr));
    EXPECT_EQ(s.gl().last_command_barrier, 0u);
    // The shader-written corners: the vertex barrier alone; it forgets the
    // vertex writes of every heap and keeps the other kinds.
    ASSERT_TRUE(draw_from(written, nullptr));
    EXPECT_EQ(s.gl().last_command_barrier, (GLbitfield)GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    EXPECT_EQ(h.barriers[BARRIER_VERTEX].ranges.length, 0);
    EXPECT_EQ(h.barriers[BARRIER_ELEMENT].ranges.length, 1);
    EXPECT_EQ(h.barriers[BARRIER_STORAGE].ranges.length, 1);
    EXPECT_EQ(h.barriers[BARRIER_COMMAND].ranges.length, 1);
    EXPECT_EQ(h.barriers[BARRIER_UPDATE].ranges.length, 1);
    // The shader-written indices: the index barrier.
    ASSERT_TRUE(draw_from(uploaded, indices));
    EXPECT_EQ(s.gl().last_command_barrier, (GLbitfield)GL_ELEMENT_ARRAY_BARRIER_BIT);
    EXPECT_EQ(h.barriers[BARRIER_ELEMENT].ranges.length, 0);
    // Nothing written since: nothing to wait for.
    ASSERT_TRUE(draw_from(written, indices));
    EXPECT_EQ(s.gl().last_command_barrier, 0u);
    // Every draw covered the target.
    const uint8_t painted[4] = {255, 128, 64, 255};
    const std::vector<uint8_t> back = read_back(ctx, t, 4, 4, 4);
    ASSERT_EQ(back.size(), 64u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&back[(size_t)i * 4], painted, 4), 0) << i;

    // The attachment written as an image: the draw into it waits for the
    // write (and the texture stays marked until a texture barrier).
    Program_Binding image{};
    image.program = store;
    image.register_mask[0] = 1;
    image.register_bytes = register_stride(Value_Kind::IMAGE2D);
    image.image_count = 1;
    image.images[0] = Image_Binding{t, 0, 2, 0, Texture_Format::RGBA_UNORM8};
    const int32_t unit = 0;
    const uint32_t one_group[3] = {1, 4, 1};
    ASSERT_NE(record_dispatch(ctx, image, pack_register(Value_Kind::IMAGE2D, unit).data(), one_group), nullptr);
    ASSERT_TRUE(draw_from(uploaded, nullptr));
    EXPECT_EQ(s.gl().last_command_barrier, (GLbitfield)GL_FRAMEBUFFER_BARRIER_BIT);
    stream_destroy(to_uploaded);
}

// One buffer holding the arguments of a dispatch and of a draw: under Nsight
// it is bound to one indirect target at a time, the other letting it go;
// elsewhere both keep it.
TEST(GL_Draws, UnderNsightAnIndirectBufferIsBoundToOneIndirectTargetAtATime) {
    GL_START(s, ctx);
    Promise_Record* built_fill = nullptr;
    Program_Record* fill = compute_program(
        ctx, "void main() { uint i = gl_GlobalInvocationID.x; out(i) = float(i) + 1.0; }\n", {}, &built_fill);
    Promise_Record* built_paint = nullptr;
    Program_Record* paint = make_program(ctx, vertex_source, fragment_source, &built_paint);
    ASSERT_EQ(wait_for(ctx, built_fill), 1);
    ASSERT_EQ(wait_for(ctx, built_paint), 1);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* out = buffer_create(ctx, *heap, 256);
    Buffer_Record* arguments = buffer_create(ctx, *heap, 256);
    Stream_Record* stream = stream_create(ctx, arguments);
    // Groups at 0; vertex count, instance count, first vertex and first instance at 16.
    const uint32_t words[8] = {2, 1, 1, 0, 3, 1, 0, 0};
    ASSERT_TRUE(stream_write(*stream, words, sizeof(words)) && stream_flush(*stream));
    Texture_Record* t = texture_create(ctx, 4, 4, Texture_Format::RGBA_UNORM8);
    Target_Record* target = make_target(ctx, t);
    Program_Binding compute{};
    compute.program = fill;
    compute.buffer_count = 1;
    compute.buffers[0] = Storage_Binding{out, 0, 64, 2, {}};
    Program_Binding draw_binding{};
    draw_binding.program = paint;
    for (const GL_Debugger debugger : {GL_Debugger::NONE, GL_Debugger::NSIGHT}) {
        const bool nsight = debugger == GL_Debugger::NSIGHT;
        GL_Backend& gl = s.gl();
        gl.debugger = debugger;
        ASSERT_NE(record_dispatch_indirect(ctx, compute, nullptr, *arguments, 0), nullptr);
        ASSERT_TRUE(execute(ctx));
        const GLuint name = gl_part(*heap).buffer;
        ASSERT_NE(name, 0u);
        EXPECT_EQ(gl.dispatch_indirect_buffer, name);
        Draw_Command* d = record_draw_indirect(ctx, draw_binding, nullptr, target, nullptr, *arguments, 16);
        ASSERT_NE(d, nullptr);
        d->state.viewports[0][2] = d->state.viewports[0][3] = 4;
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(gl.draw_indirect_buffer, name);
        GLint dispatch_bound = -1, draw_bound = -1;
        gl::glGetIntegerv(GL_DISPATCH_INDIRECT_BUFFER_BINDING, &dispatch_bound);
        gl::glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &draw_bound);
        EXPECT_EQ(dispatch_bound, nsight ? 0 : (GLint)name) << debugger_name(debugger);
        EXPECT_EQ(draw_bound, (GLint)name) << debugger_name(debugger);
        EXPECT_EQ(gl.dispatch_indirect_buffer, nsight ? 0u : name) << debugger_name(debugger);
        gl.dispatch_indirect_buffer = gl.draw_indirect_buffer = 0;
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
        gl::glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
    }
    stream_destroy(stream);
}

// A draw without a target covers an area of the framebuffer without
// attachments: each of its fragments runs once, whatever size the draw
// before had.
TEST(GL_Draws, ADrawWithoutTargetCoversItsArea) {
    GL_START(s, ctx);
    Program_Record* count = build_program(
        ctx,
        "void main() { gl_Position = vec4(float(gl_VertexID & 1) * 4.0 - 1.0, float(gl_VertexID >> 1) * 4.0 - 1.0, "
        "0.0, 1.0); }\n",
        "void main() { atomicAdd(fragments(0), 1u); }\n", nullptr, {}, {{"fragments", Storage_Buffer_Kind::UINT}},
        false, false);
    ASSERT_NE(count, nullptr);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* counter = buffer_create(ctx, *heap, 256);
    Stream_Record* to_counter = stream_create(ctx, counter);
    const uint32_t zero[64] = {};
    ASSERT_TRUE(stream_write(*to_counter, zero, sizeof(zero)) && stream_flush(*to_counter));
    Program_Binding binding{};
    binding.program = count;
    binding.buffer_count = 1;
    binding.buffers[0] = Storage_Binding{counter, 0, 16, 3, {}};
    EXPECT_EQ(record_draw_to_area(ctx, binding, nullptr, 0, 4, nullptr), nullptr);
    const uint32_t areas[][2] = {{8, 4}, {3, 2}, {8, 4}};
    uint32_t expected = 0;
    for (const auto& area : areas) {
        Draw_Command* d = record_draw_to_area(ctx, binding, nullptr, area[0], area[1], nullptr);
        ASSERT_NE(d, nullptr);
        d->count = 3;
        // A viewport larger than the area: the area bounds what is drawn.
        d->state.viewports[0][2] = d->state.viewports[0][3] = 64;
        ASSERT_TRUE(execute(ctx));
        expected += area[0] * area[1];
        const std::vector<uint8_t> back = read_back(ctx, heap, counter, 4);
        ASSERT_EQ(back.size(), 4u);
        uint32_t fragments = 0;
        std::memcpy(&fragments, back.data(), 4);
        EXPECT_EQ(fragments, expected) << area[0] << " x " << area[1];
    }
    stream_destroy(to_counter);
}

// Sixteen texture units, bound through the unit shadow: all at once when
// several change, one alone when one does, nothing when none does.
TEST(GL_Draws, SixteenTextureUnitsBindTogetherOrOneAtATime) {
    GL_START(s, ctx);
    std::string sum = "void main() { out(gl_GlobalInvocationID.x) = 0.0";
    for (int i = 0; i < 16; ++i) sum += " + texelFetch(u_reg" + std::to_string(i) + ", ivec2(0), 0).x";
    sum += "; }\n";
    Program_Record* program =
        build_program(ctx, nullptr, nullptr, sum.c_str(), std::vector<Value_Kind>(16, Value_Kind::SAMPLER2D),
                      {{"out", Storage_Buffer_Kind::FLOAT}}, false, false);
    ASSERT_NE(program, nullptr);
    Texture_Record* textures[17];
    for (int i = 0; i < 17; ++i) {
        textures[i] = texture_create(ctx, 1, 1, Texture_Format::R_F32);
        ASSERT_NE(textures[i], nullptr);
        const float value = i < 16 ? (float)(1 << i) : 100000.0f;
        ASSERT_TRUE(upload_texture(ctx, *textures[i], &value, 4));
    }
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* out = buffer_create(ctx, *heap, 16);
    Program_Binding binding{};
    binding.program = program;
    binding.register_mask[0] = 0xFFFF;
    binding.register_bytes = 16 * register_stride(Value_Kind::SAMPLER2D);
    binding.texture_count = 16;
    std::vector<uint8_t> units;
    for (int i = 0; i < 16; ++i) {
        const std::vector<uint8_t> unit = pack_register(Value_Kind::SAMPLER2D, int32_t(i));
        units.insert(units.end(), unit.begin(), unit.end());
        binding.textures[i].texture = textures[i];
    }
    binding.buffer_count = 1;
    binding.buffers[0] = Storage_Binding{out, 0, 16, 2, {}};
    const struct {
        const char* what;
        int unit_3;  // the texture unit 3 samples
        uint64_t texture_multi, texture_single, sampler_multi, sampler_single;
        float sum;
    } steps[] = {
        {"the first use", 3, 1, 0, 1, 0, 65535.0f},
        {"the same textures", 3, 0, 0, 0, 0, 65535.0f},
        {"another texture on unit 3", 16, 0, 1, 0, 0, 65535.0f - 8.0f + 100000.0f},
    };
    const uint32_t groups[3] = {1, 1, 1};
    for (const auto& step : steps) {
        binding.textures[3].texture = textures[step.unit_3];
        GL_Backend& gl = s.gl();
        const uint64_t multi = gl.texture_multi_binds, single = gl.texture_unit_binds;
        const uint64_t sampler_multi = gl.sampler_multi_binds, sampler_single = gl.sampler_unit_binds;
        ASSERT_NE(record_dispatch(ctx, binding, units.data(), groups), nullptr);
        ASSERT_TRUE(execute(ctx));
        EXPECT_EQ(gl.texture_multi_binds - multi, step.texture_multi) << step.what;
        EXPECT_EQ(gl.texture_unit_binds - single, step.texture_single) << step.what;
        EXPECT_EQ(gl.sampler_multi_binds - sampler_multi, step.sampler_multi) << step.what;
        EXPECT_EQ(gl.sampler_unit_binds - sampler_single, step.sampler_single) << step.what;
        for (int i = 0; i < 16; ++i) EXPECT_NE(gl.texture_units[i], 0u) << step.what << " unit " << i;
        const std::vector<uint8_t> back = read_back(ctx, heap, out, 16);
        ASSERT_EQ(back.size(), 16u);
        float value = 0;
        std::memcpy(&value, back.data(), 4);
        EXPECT_EQ(value, step.sum) << step.what;
    }
}

// A sampler takes its description as it is: the largest level of detail
// given (0 included), the anisotropy at least 1, the border colour only
// when a wrap clamps to it.
TEST(GL_Draws, SamplersTakeTheirDescription) {
    GL_START(s, ctx);
    Program_Record* program = build_program(
        ctx, nullptr, nullptr, "void main() { out(gl_GlobalInvocationID.x) = texelFetch(u_reg0, ivec2(0), 0).x; }\n",
        {Value_Kind::SAMPLER2D}, {{"out", Storage_Buffer_Kind::FLOAT}}, false, false);
    ASSERT_NE(program, nullptr);
    Texture_Record* t = texture_create(ctx, 1, 1, Texture_Format::R_F32);
    Heap_Record* heap = make_heap(ctx, 1, 1 << 12);
    ASSERT_NE(heap, nullptr);
    Buffer_Record* out = buffer_create(ctx, *heap, 16);
    struct Case {
        const char* what;
        uint8_t wrap[3];
        float anisotropy, max_lod;
        float border[4];
        float want_anisotropy, want_max_lod;
        float want_border[4];
    };
    const Case cases[] = {
        {"clamped to the edge", {2, 2, 2}, 2, 0, {1, 0.5f, 0.25f, 1}, 2, 0, {0, 0, 0, 0}},
        {"clamped to the border on R", {2, 2, 3}, 0, 6.5f, {1, 0.5f, 0.25f, 1}, 1, 6.5f, {1, 0.5f, 0.25f, 1}},
        {"repeated, all levels", {0, 0, 0}, 1, 1000, {0, 1, 0, 1}, 1, 1000, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Program_Binding binding{};
        binding.program = program;
        binding.register_mask[0] = 1;
        binding.register_bytes = register_stride(Value_Kind::SAMPLER2D);
        binding.texture_count = 1;
        binding.textures[0].texture = t;
        Sampler_Description& d = binding.textures[0].sampler;
        std::memcpy(d.wrap, c.wrap, 3);
        d.max_anisotropy = c.anisotropy;
        d.max_lod = c.max_lod;
        std::memcpy(d.border, c.border, sizeof(d.border));
        binding.buffer_count = 1;
        binding.buffers[0] = Storage_Binding{out, 0, 16, 2, {}};
        const int32_t unit = 0;
        const uint32_t groups[3] = {1, 1, 1};
        ASSERT_NE(record_dispatch(ctx, binding, pack_register(Value_Kind::SAMPLER2D, unit).data(), groups), nullptr);
        ASSERT_TRUE(execute(ctx));
        const GLuint sampler = s.gl().sampler_units[0];
        ASSERT_NE(sampler, 0u) << c.what;
        GLfloat anisotropy = 0, max_lod = 0, border[4] = {-1, -1, -1, -1};
        gl::glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
        gl::glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_LOD, &max_lod);
        gl::glGetSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(anisotropy, c.want_anisotropy) << c.what;
        EXPECT_EQ(max_lod, c.want_max_lod) << c.what;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(border[i], c.want_border[i]) << c.what << " component " << i;
    }
    EXPECT_EQ(gl::glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(GL_Transfers, RecorderDeliversEachFrameTwoRecordsLaterAndTheRestAtTheEnd) {
    GL_START(s, ctx);
    Texture_Record* t = texture_create(ctx, 2, 2, Texture_Format::R_UNORM8);
    static std::vector<std::vector<uint8_t>> delivered;
    delivered.clear();
    Recorder_Record* recorder = recorder_create(
        ctx, Resource{t, Resource_Tag::Texture}, 0, 4,
        [](void*, const void* frame, uint64_t size) {
            delivered.emplace_back(static_cast<const uint8_t*>(frame), static_cast<const uint8_t*>(frame) + size);
        },
        nullptr);
    ASSERT_NE(recorder, nullptr);
    for (uint8_t frame = 1; frame <= 4; ++frame) {
        const uint8_t texels[4] = {frame, frame, frame, frame};
        ASSERT_TRUE(upload_texture(ctx, *t, texels, 4));
        ASSERT_TRUE(record_frame(ctx, *recorder));
        ASSERT_TRUE(execute(ctx));
        // A ring of three: the first frame arrives with the third record.
        EXPECT_EQ(delivered.size(), frame < 3 ? 0u : (size_t)frame - 2) << (int)frame;
    }
    queue_destroy_recorder(ctx.queue, *recorder);
    ASSERT_TRUE(execute(ctx));
    ASSERT_EQ(delivered.size(), 4u);
    for (uint8_t frame = 1; frame <= 4; ++frame)
        EXPECT_EQ(delivered[frame - 1], std::vector<uint8_t>(4, frame)) << (int)frame;
}

TEST(GL_Transfers, ReplayerFramesReachTheTextureTwoReplaysLater) {
    GL_START(s, ctx);
    Texture_Record* t = texture_create(ctx, 2, 2, Texture_Format::R_UNORM8);
    static uint8_t next = 0;
    next = 0;
    Replayer_Record* replayer = replayer_create(
        ctx, *t, 0, 4,
        [](void*, void* frame, uint64_t size, bool) {
            std::memset(frame, ++next * 10, (size_t)size);
            return true;
        },
        nullptr);
    ASSERT_NE(replayer, nullptr);
    auto texture_value = [&]() {
        Resource_Region whole{};
        whole.tag = Region_Tag::Texture_Sub;
        whole.texture_sub = Texture_Subregion{0, {0, 0, 0}, {2, 2, 1}, TextureCM_Face::POSITIVE_X};
        Transfer_Record* transfer = nullptr;
        EXPECT_TRUE(download(ctx, Resource{t, Resource_Tag::Texture}, whole, 4, &transfer));
        EXPECT_TRUE(execute(ctx));
        return staged(transfer)[0];
    };
    for (int replay = 1; replay <= 4; ++replay) {
        ASSERT_TRUE(replay_frame(ctx, *replayer));
        const uint8_t value = texture_value();
        // Filled at replay n, the frame reaches the texture at replay n + 2.
        if (replay >= 3) {
            EXPECT_EQ(value, (uint8_t)((replay - 2) * 10)) << replay;
        }
    }
    queue_destroy_replayer(ctx.queue, *replayer);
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
    bool loaded = false;
    for (const auto& line : log.lines) loaded |= line.text.rfind("Loaded cached program: ", 0) == 0;
    EXPECT_TRUE(loaded);
    const Start_Result changed = run_once(&files.ctx, "void main() { color = vec4(0.0, 0.5, 0.25, 1.0); }\n", "1");
    EXPECT_EQ(changed.state, 1);
    EXPECT_EQ(changed.compiles, 2u);
    EXPECT_EQ(changed.cached, 0u);
    // Binaries switched off: nothing is read.
    const Start_Result off = run_once(&files.ctx, fragment_source, "0");
    EXPECT_EQ(off.compiles, 2u);
    EXPECT_EQ(off.cached, 0u);
}

TEST(GL_Backend, ShutdownReportsNothing) {
    NEED_GL();
    GL_Started s;
    ASSERT_TRUE(s.ok);
    Promise_Record* promise = nullptr;
    make_program(*s.ctx, vertex_source, fragment_source, &promise);
    EXPECT_EQ(wait_for(*s.ctx, promise), 1);
    Log_Capture log;
    fini(*s.ctx);
    s.ok = false;
    for (const auto& line : log.lines) ADD_FAILURE() << line.text;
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
