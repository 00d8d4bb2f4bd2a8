// The context on the back-ends without a device: start-up by name, the
// recorded command stream, deferred destruction, uploads and their
// promises, streams and heap compaction.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "kri/kri.h"
#include "kri/tests/log_capture.h"

namespace {

using namespace kri;
using kri_test::Log_Capture;

struct Started {
    std::unique_ptr<Context> ctx = std::make_unique<Context>();
    bool ok = false;
    explicit Started(const char* name) { ok = init(*ctx, name, Options{}); }
    ~Started() {
        if (ok) fini(*ctx);
    }
};

TEST(Context, BackEndsByName) {
    struct Case {
        const char* name;
        bool ok;
    };
    const Case cases[] = {{"kri-null", true}, {"kri-debug", true}, {"gl", false},       {"", false},
                          {"kri-nul", false}, {"KRI-NULL", false}, {"kri-null ", false}};
    for (const Case& c : cases) {
        Log_Capture log;
        Started s(c.name);
        EXPECT_EQ(s.ok, c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(log.has(base::Log_Level::Error, std::string("Unknown rendering backend: ") + c.name)) << c.name;
            EXPECT_EQ(s.ctx->backend_data, nullptr);
            EXPECT_EQ(s.ctx->queue.buffer.data, nullptr);
            EXPECT_EQ(s.ctx->staging.oldest, nullptr);
            EXPECT_EQ(s.ctx->packages.length, 0);
            continue;
        }
        // A device-less back-end describes nothing, which the log says.
        for (const char* line : {"Could not determine GPU vendor", "Could not determine GPU model",
                                 "Could not determine GPU platform", "Could not determine GPU driver"})
            EXPECT_TRUE(log.has(base::Log_Level::Error, line)) << line;
        EXPECT_TRUE(
            log.has(base::Log_Level::Info, "Rendering using [] [0.0] on [UNKNOWN] [UNKNOWN] [UNKNOWN] [] driver []"));
        EXPECT_EQ(s.ctx->pools[POOL_PROGRAM].capacity, 16384);
        EXPECT_STREQ(s.ctx->pools[POOL_TEXTURE_CM].name, "Cubemap texture");
        EXPECT_EQ(s.ctx->pools[POOL_TEXTURE_2D].stride, texture_core_size);
        EXPECT_TRUE(s.ctx->techniques && s.ctx->techniques->empty());
        EXPECT_EQ(s.ctx->packages.length, 0);  // the built-in packages have no archive
        ASSERT_NE(s.ctx->stream_buffer, nullptr);
        EXPECT_EQ(s.ctx->stream_buffer->size, (int64_t)stream_ring_size);
        EXPECT_EQ(s.ctx->stream_heap->header.used.load(), 1);
        EXPECT_TRUE(execute(*s.ctx));
    }
}

// The per-frame arena: made by init (and gone again when init fails),
// emptied by every execute, destroyed by fini.
TEST(Context, ThePerFrameArenaIsEmptiedByEveryExecute) {
    {
        Log_Capture log;
        Started failed("kri-nul");
        ASSERT_FALSE(failed.ok);
        EXPECT_EQ(failed.ctx->frame_arena, nullptr);
    }
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    ASSERT_NE(s.ctx->frame_arena, nullptr);
    {
        std::pmr::vector<int> scratch(1000, 7, s.ctx->frame_arena);
        EXPECT_GE(s.ctx->frame_arena->used(), 1000 * sizeof(int));
    }
    EXPECT_TRUE(execute(*s.ctx));
    EXPECT_EQ(s.ctx->frame_arena->used(), 0u);
    fini(*s.ctx);
    s.ok = false;
    EXPECT_EQ(s.ctx->frame_arena, nullptr);
}

// The debug back-end's record of one submit: "<label> <kind>" per command.
std::vector<std::string> kinds_logged(const Log_Capture& log) {
    std::vector<std::string> kinds;
    for (const std::string& line : log.at(base::Log_Level::Warning)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // The label is "file:line:column procedure"; the kind follows it.
        const size_t space = text.find(' ');
        const size_t second = text.find(' ', space + 1);
        kinds.push_back(second == std::string::npos ? "" : text.substr(second + 1));
    }
    return kinds;
}

TEST(Debug_Backend, RecordsTheCommandStreamInOrderWithItsLabels) {
    Started s("kri-debug");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* a = texture_create(ctx, 8, 8, Texture_Format::RGBA_UNORM8);
    Texture_Record* b = texture_create(ctx, 4, 4, Texture_Format::R_F32);
    ASSERT_TRUE(a && b);
    Range_Arena description;
    description.size = 1 << 20;
    Heap_Record* heap = nullptr;
    ASSERT_TRUE(heap_init(ctx, 3, description, heap));
    Buffer_Record* buffer = buffer_create(ctx, *heap, 4096);
    ASSERT_NE(buffer, nullptr);
    Stream_Record* stream = stream_create(ctx, buffer);
    ASSERT_NE(stream, nullptr);

    const std::vector<uint8_t> pixels(8 * 8 * 4, 0x7f);
    ASSERT_TRUE(upload_texture(ctx, *a, pixels.data(), pixels.size()));
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *a));  // already used: nothing recorded
    const char bytes[5] = "abcd";
    ASSERT_TRUE(stream_write(*stream, bytes, 5));
    ASSERT_TRUE(stream_flush(*stream));
    queue_destroy_texture(ctx.queue, *a);
    queue_destroy_texture(ctx.queue, *b);  // never used: no Destroy command

    Log_Capture log;
    ASSERT_TRUE(execute(ctx));
    const std::vector<std::string> expected = {
        "Initialize",  // a, by the upload
        "Upload",     "Belt",
        "Initialize",  // the buffer's heap, destination first
        "Blit",       "Belt",
        "Destroy",  // a; b was never used and has no Destroy
    };
    EXPECT_EQ(kinds_logged(log), expected);
    // Labels name the recording call: this file and test, except the
    // stream's closing belt, which names the flush itself.
    const std::vector<std::string> lines = log.at(base::Log_Level::Warning);
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_NE(lines[0].find("context_test.cpp:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" TestBody Initialize\n"), std::string::npos) << lines[0];
    EXPECT_NE(lines[5].find("kri/stream:82:8 stream_flush Belt\n"), std::string::npos) << lines[5];
    EXPECT_NE(lines[6].find("context_test.cpp:"), std::string::npos) << lines[6];
    // Both textures are gone after this execute; the slots are free again.
    EXPECT_FALSE(pool_taken(ctx.pools[POOL_TEXTURE_2D], 1));
    EXPECT_FALSE(pool_taken(ctx.pools[POOL_TEXTURE_2D], 2));
    // The heap is packed (one range from offset 0): it stays where it is.
    EXPECT_EQ(buffer->heap, heap);
    Log_Capture second;
    ASSERT_TRUE(execute(ctx));
    EXPECT_TRUE(kinds_logged(second).empty());
    stream_destroy(stream);
}

// A register's values take (bits + 31) / 8 bytes in a draw's register data,
// whole bytes rounded up past the last word.
TEST(Registers, StrideIsTheBitsPlus31InBytes) {
    const struct {
        Value_Kind kind;
        uint32_t stride;
    } cases[] = {{Value_Kind::FLOAT, 7}, {Value_Kind::UINT, 7},  {Value_Kind::SAMPLER2D, 7}, {Value_Kind::VEC2, 11},
                 {Value_Kind::VEC3, 15}, {Value_Kind::VEC4, 19}, {Value_Kind::MAT3X3, 39},   {Value_Kind::MAT4X4, 67}};
    for (const auto& c : cases) EXPECT_EQ(register_stride(c.kind), c.stride) << int(c.kind);
}

TEST(Queue, FirstUseIsRecordedOncePerObject) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    ASSERT_TRUE(execute(ctx));  // the frame of start-up's own commands
    Texture_Record* t = texture_create(ctx, 16, 16, Texture_Format::RGBA_F16);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    EXPECT_EQ(ctx.queue.buffer.length, (int64_t)sizeof(Initialize_Command));
    EXPECT_EQ(ctx.queue.counters[0], 1u);
    EXPECT_EQ(ctx.queue.resident[1], 16u * 16 * 8);
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(ctx.previous_statistics.counters[0], 1u);
    EXPECT_EQ(ctx.previous_statistics.resident[1], 16 * 16 * 8);
    EXPECT_EQ(t->header.used.load(), 1);
    ASSERT_TRUE(command_buffer_track_resource(ctx.queue, *t));
    EXPECT_EQ(ctx.queue.buffer.length, 0);
    // Its destruction is counted against the resident bytes.
    queue_destroy_texture(ctx.queue, *t);
    EXPECT_EQ(t->header.destroyed.load(), 1);
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(ctx.previous_statistics.resident[1], 0);
    EXPECT_EQ(ctx.previous_statistics.counters[1], 1u);
}

TEST(Queue, FullCommandBufferRecordsNothingPartial) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Texture_Record* t = texture_create(ctx, 2, 2, Texture_Format::RGBA_UNORM8);
    ctx.queue.buffer.length = ctx.queue.buffer.capacity - 95;
    EXPECT_FALSE(command_buffer_track_resource(ctx.queue, *t));
    EXPECT_EQ(ctx.queue.buffer.length, ctx.queue.buffer.capacity - 95);
    t->header.used.store(1);
    ctx.queue.buffer.length = ctx.queue.buffer.capacity - 79;
    queue_destroy_texture(ctx.queue, *t);
    EXPECT_EQ(t->header.destroyed.load(), 0);
    EXPECT_EQ(ctx.queue.destroyed_textures.length, 0);
    ctx.queue.buffer.length = 0;
}

TEST(Queue, BlitBetweenUnusedHeapsInitialisesDestinationFirst) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Range_Arena description;
    description.size = 4096;
    Heap_Record* source = nullptr;
    Heap_Record* destination = nullptr;
    ASSERT_TRUE(heap_init(ctx, 1, description, source));
    ASSERT_TRUE(heap_init(ctx, 1, description, destination));
    ASSERT_TRUE(command_buffer_blit_heaps(ctx.queue, *destination, 256, *source, 512, 1024));
    const uint8_t* at = ctx.queue.buffer.data;
    auto* first = reinterpret_cast<const Initialize_Command*>(at);
    auto* second = reinterpret_cast<const Initialize_Command*>(at + 96);
    auto* blit = reinterpret_cast<const Blit_Command*>(at + 192);
    EXPECT_EQ(first->header.kind, Command_Kind::Initialize);
    EXPECT_EQ(first->object.pointer, destination);
    EXPECT_EQ(second->object.pointer, source);
    EXPECT_EQ(second->object.tag, Resource_Tag::Heap);
    ASSERT_EQ(blit->header.kind, Command_Kind::Blit);
    EXPECT_EQ(blit->header.size, 208u);
    EXPECT_EQ(blit->source_region.heap_sub.offset, 512u);
    EXPECT_EQ(blit->destination_region.heap_sub.offset, 256u);
    EXPECT_EQ(blit->destination_region.heap_sub.length, 1024);
    EXPECT_EQ(ctx.queue.buffer.length, 96 + 96 + 208);
    EXPECT_EQ(ctx.queue.resident[6], 8192u);
}

TEST(Upload, PromiseKeepsStagingUntilTakenThenExecuteReturnsIt) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    int completed = 0;
    static int* completed_at = nullptr;
    completed_at = &completed;
    Texture_Record* t = texture_create(ctx, 64, 64, Texture_Format::RGBA_UNORM8);
    const std::vector<uint8_t> pixels(64 * 64 * 4, 1);
    Promise_Record* promise = nullptr;
    ASSERT_TRUE(upload_texture(ctx, *t, pixels.data(), pixels.size(), &promise));
    ASSERT_NE(promise, nullptr);
    promise->completion = [](uint64_t user) { *completed_at += (int)user; };
    promise->user = 5;
    Promise_Group group;
    ASSERT_TRUE(promise_group_add(group, promise));
    EXPECT_EQ(promise_group_update(group), 0);  // still pending
    Staging_Chunk* chunk = ctx.staging.oldest;
    EXPECT_EQ(arena_used(chunk->arena), pixels.size());
    ASSERT_TRUE(execute(ctx));  // the null back-end finishes it at once
    EXPECT_EQ(promise->state.load(), 1);
    ASSERT_TRUE(execute(ctx));  // finished, not taken: the staging range stays
    EXPECT_EQ(arena_used(chunk->arena), pixels.size());
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(promise_group_update(group), 1);
    EXPECT_EQ(promise->state.load(), 3);
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(arena_used(chunk->arena), 0u);
    EXPECT_EQ(completed, 5);
    EXPECT_FALSE(pool_taken(ctx.pools[POOL_PROMISE], 0));
    EXPECT_FALSE(pool_taken(ctx.pools[POOL_TRANSFER], 0));
    promise_group_fini(group);
}

TEST(Stream, FlushUsesWholeRingBlocksAndEachFrameStartsItsOwnSixth) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Range_Arena description;
    description.size = 1 << 20;
    Heap_Record* heap = nullptr;
    ASSERT_TRUE(heap_init(ctx, 2, description, heap));
    heap->header.used.store(1);
    Buffer_Record* buffer = buffer_create(ctx, *heap, 1 << 16);
    Stream_Record* stream = stream_create(ctx, buffer);
    const uint8_t one = 1;
    ASSERT_TRUE(stream_write(*stream, &one, 1));
    ASSERT_TRUE(stream_flush(*stream));
    EXPECT_EQ(ctx.ring_cursor, 256u);
    EXPECT_EQ(stream->flushed, 256u);
    EXPECT_EQ(stream->pending_length, 0);
    EXPECT_TRUE(stream_flush(*stream));  // nothing pending: nothing recorded
    EXPECT_EQ(ctx.queue.buffer.length, 96 + 208 + 96);
    EXPECT_EQ(ctx.queue.streamed_bytes, 256u);
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(ctx.ring_slot, 1);
    EXPECT_EQ(ctx.ring_cursor, 33554432u);
    // Near the ring's end a flush starts again at the ring's start instead of
    // running past it.
    ctx.ring_cursor = stream_ring_size - 256;
    std::vector<uint8_t> bytes(600, 2);
    ASSERT_TRUE(stream_write(*stream, bytes.data(), (int64_t)bytes.size()));
    ASSERT_TRUE(stream_flush(*stream));
    EXPECT_EQ(ctx.ring_cursor, 768u);
    auto* belt = reinterpret_cast<const Belt_Command*>(ctx.queue.buffer.data);
    ASSERT_EQ(belt->header.kind, Command_Kind::Belt);
    EXPECT_EQ(belt->ring_offset, 0u);
    EXPECT_EQ(belt->length, 768u);
    EXPECT_EQ(belt->first, 1);
    stream_destroy(stream);
}

TEST(Heaps, SparseHeapIsReplacedAndItsBuffersFollow) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Range_Arena description;
    description.size = 64ull << 20;
    Heap_Record* heap = nullptr;
    ASSERT_TRUE(heap_init(ctx, 3, description, heap));
    Buffer_Record* a = buffer_create(ctx, *heap, 4 << 20);
    Buffer_Record* gap = buffer_create(ctx, *heap, 1 << 20);
    Buffer_Record* b = buffer_create(ctx, *heap, 6 << 20);
    ASSERT_TRUE(a && gap && b);
    buffer_destroy(ctx, gap);
    // The stream heap is never a candidate.
    Heap_Record* stream_heap = ctx.stream_heap;
    ASSERT_TRUE(defragment_heaps(ctx));
    EXPECT_EQ(ctx.stream_buffer->heap, stream_heap);
    ASSERT_NE(a->heap, heap);
    EXPECT_EQ(a->heap, b->heap);
    EXPECT_EQ(a->offset, 0u);
    EXPECT_EQ(b->offset, 4u << 20);  // packed: the gap is gone
    EXPECT_EQ(heap->header.destroyed.load(), 1);
    EXPECT_EQ(heap->arena->ranges.length, 0);
    int blits = 0;
    for (int64_t at = 0; at < ctx.queue.buffer.length;) {
        auto* header = reinterpret_cast<const Command_Header*>(ctx.queue.buffer.data + at);
        if (header->kind == Command_Kind::Blit) {
            auto* blit = reinterpret_cast<const Blit_Command*>(header);
            EXPECT_EQ(blit->source.pointer, heap);
            EXPECT_EQ(blit->destination.pointer, a->heap);
            ++blits;
        }
        at += (int64_t)header->size;
    }
    EXPECT_EQ(blits, 2);
    // The next execute frees the old heap; the new one is packed and stays.
    Heap_Record* moved = a->heap;
    ASSERT_TRUE(execute(ctx));
    EXPECT_EQ(ctx.queue.destroyed_heaps.length, 0);
    EXPECT_EQ(ctx.queue.buffer.length, 0);
    EXPECT_EQ(a->heap, moved);
    EXPECT_EQ(moved->header.used.load(), 1);
}

TEST(Heaps, PackedAndFullHeapsStay) {
    Started s("kri-null");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Range_Arena description;
    description.size = 64ull << 20;
    Heap_Record* packed = nullptr;
    Heap_Record* empty = nullptr;
    ASSERT_TRUE(heap_init(ctx, 1, description, packed));
    ASSERT_TRUE(heap_init(ctx, 1, description, empty));
    Buffer_Record* a = buffer_create(ctx, *packed, 1 << 20);
    Buffer_Record* b = buffer_create(ctx, *packed, 1 << 20);
    buffer_destroy(ctx, b);  // free only at the end
    ASSERT_TRUE(defragment_heaps(ctx));
    EXPECT_EQ(a->heap, packed);
    EXPECT_EQ(packed->header.destroyed.load(), 0);
    EXPECT_EQ(empty->header.destroyed.load(), 0);
    EXPECT_EQ(ctx.queue.buffer.length, 0);
}

TEST(Programs, CreatedProgramsAreFreedAfterTheirDestroyIsSubmitted) {
    Started s("kri-debug");
    ASSERT_TRUE(s.ok);
    Context& ctx = *s.ctx;
    Shader stages[2]{};
    Shader_Table outputs{};
    ASSERT_TRUE(shader_table_put(outputs, "color", shader_inout(Shader_InOut_Kind::VEC4, 0)));
    ASSERT_TRUE(shader_init(stages[0], Shader_Kind::VERTEX, "void main() {}", nullptr, nullptr, nullptr));
    ASSERT_TRUE(shader_init(stages[1], Shader_Kind::FRAGMENT, "void main() {}", nullptr, &outputs, nullptr));
    Program_Record* program = program_create(ctx, stages, 2, "test");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->shaders[1].outputs.count, 1);
    Array<uint64_t> indices;
    EXPECT_EQ(allocate(Program_Instance{}, program->instances, indices), 0);
    EXPECT_EQ(allocate(Program_Instance{}, program->instances, indices), 1);
    queue_destroy_program(ctx.queue, *program);
    ASSERT_TRUE(execute(ctx));
    EXPECT_FALSE(pool_taken(ctx.pools[POOL_PROGRAM], 0));
    indices.release();
    shader_fini(stages[0]);
    shader_fini(stages[1]);
    shader_table_fini(outputs);
}

// A timer's samples: the value-ordered list stays sorted, samples five
// seconds older than the newest leave both lists, and the smoothed value
// follows each one by the smoothing weight.
TEST(Timers, SamplesStaySortedForFiveSecondsAndSmoothTheValue) {
    Started s("kri-debug");
    ASSERT_TRUE(s.ok);
    Timer_Record* timer = timer_create(*s.ctx);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(s.ctx->queue.counters[(int)Command_Kind::Initialize], 1);
    auto values = [](const Array<Timer_Sample>& list) {
        std::vector<double> out;
        for (int64_t i = 0; i < list.length; ++i) {
            double v = 0;
            std::memcpy(&v, &list[i].b, sizeof(v));
            out.push_back(v);
        }
        return out;
    };
    double latest = -1;
    EXPECT_FALSE(timer_latest(*timer, latest));
    const struct {
        double seconds, milliseconds;
        std::vector<double> arrival, sorted;
        double smoothed;
    } steps[] = {
        {10.0, 2.0, {2.0}, {2.0}, 0.2},
        {11.0, 1.0, {2.0, 1.0}, {1.0, 2.0}, 0.28},
        {12.0, 3.0, {2.0, 1.0, 3.0}, {1.0, 2.0, 3.0}, 0.552},
        {13.0, 2.0, {2.0, 1.0, 3.0, 2.0}, {1.0, 2.0, 2.0, 3.0}, 0.6968},
        // Five seconds after the first: it leaves.
        {15.0, 0.5, {1.0, 3.0, 2.0, 0.5}, {0.5, 1.0, 2.0, 3.0}, 0.67712},
        // Nine seconds: every sample up to 4 s ago leaves, the one at 13 s is 4 s old.
        {17.0, 4.0, {2.0, 0.5, 4.0}, {0.5, 2.0, 4.0}, 1.009408},
    };
    for (const auto& step : steps) {
        timer_add_sample(*timer, step.seconds, step.milliseconds);
        EXPECT_EQ(values(timer->samples[0]), step.arrival) << step.seconds;
        EXPECT_EQ(values(timer->samples[1]), step.sorted) << step.seconds;
        EXPECT_NEAR(timer->smoothed, step.smoothed, 1e-12) << step.seconds;
        ASSERT_TRUE(timer_latest(*timer, latest));
        EXPECT_EQ(latest, step.milliseconds);
    }
    // Begin and end are recorded for the back-end; the destroy follows them.
    ASSERT_TRUE(command_buffer_profile(s.ctx->queue, *timer, true));
    ASSERT_TRUE(command_buffer_profile(s.ctx->queue, *timer, false));
    EXPECT_EQ(s.ctx->queue.counters[(int)Command_Kind::Profile], 2);
    queue_destroy_timer(s.ctx->queue, *timer);
    EXPECT_EQ(s.ctx->queue.counters[(int)Command_Kind::Destroy], 1);
    ASSERT_TRUE(execute(*s.ctx));
    EXPECT_FALSE(pool_taken(s.ctx->pools[POOL_TIMER], 0));
}

}  // namespace
