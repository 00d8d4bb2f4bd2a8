// Streams: per-frame bytes written through the stream ring into a buffer.
#include <algorithm>

#include "kri/kri.h"

namespace kri {

Stream_Record* stream_create(Context& ctx, Buffer_Record* destination) {
    auto* stream = static_cast<Stream_Record*>(pool_allocate(ctx.pools[POOL_STREAM]));
    if (!stream) return nullptr;
    std::memset(static_cast<void*>(stream), 0, sizeof(Stream_Record));
    stream->context = &ctx;
    stream->destination = destination;
    return stream;
}

bool stream_write(Stream_Record& stream, const void* bytes, int64_t length) {
    if (stream.pending_length + length > stream.pending_capacity) {
        int64_t capacity = stream.pending_capacity * 2 + 256;
        while (capacity < stream.pending_length + length) capacity *= 2;
        void* grown = std::realloc(stream.pending, (size_t)capacity);
        if (!grown) return false;
        stream.pending = static_cast<uint8_t*>(grown);
        stream.pending_capacity = capacity;
    }
    std::memcpy(stream.pending + stream.pending_length, bytes, (size_t)length);
    stream.pending_length += length;
    return true;
}

void stream_destroy(Stream_Record* stream) {
    if (!stream) return;
    Context& ctx = *stream->context;
    std::free(stream->pending);
    pool_free(ctx.pools[POOL_STREAM], stream);
}

bool stream_flush(Stream_Record& stream, Label label) {
    if (stream.pending_length == 0) return true;
    Context& ctx = *stream.context;
    Queue& queue = ctx.queue;
    if (queue.buffer.capacity - queue.buffer.length < (int64_t)sizeof(Belt_Command)) return false;
    if (!stream.destination || !ctx.stream_buffer || !ctx.ring_size) return false;
    const uint64_t aligned = ((uint64_t)stream.pending_length + 255) / 256 * 256;
    if (aligned > ctx.ring_size) return false;
    // Nothing is written past the destination buffer's end.
    if (stream.flushed + aligned > (uint64_t)stream.destination->size) return false;
    // A flush never runs past the ring's end: one that would starts again at
    // the ring's start instead of writing beyond the stream heap.
    uint64_t ring_offset = ctx.ring_cursor;
    if (ring_offset + aligned > ctx.ring_size) ring_offset = 0;
    ctx.ring_cursor = (ring_offset + aligned) % ctx.ring_size;
    auto* belt =
        static_cast<Belt_Command*>(command_buffer_append(queue, Command_Kind::Belt, sizeof(Belt_Command), label));
    belt->first = 1;
    belt->ring_offset = ring_offset;
    belt->length = aligned;
    ++queue.counters[(int)Command_Kind::Belt];
    queue.streamed_bytes += aligned;
    if (ctx.stream_memory)
        std::memcpy(ctx.stream_memory + ring_offset, stream.pending,
                    (size_t)std::min<uint64_t>(aligned, (uint64_t)stream.pending_length));
    const bool ok = command_buffer_blit_heaps(queue, *stream.destination->heap,
                                              stream.destination->offset + stream.flushed, *ctx.stream_buffer->heap,
                                              ctx.stream_buffer->offset + ring_offset, (int64_t)aligned, label);
    if (ok) {
        stream.pending_length = 0;
        stream.flushed += aligned;
    }
    static const Label closing = Label::make("kri/stream", 82, 8, "stream_flush");
    if (auto* end = static_cast<Belt_Command*>(
            command_buffer_append(queue, Command_Kind::Belt, sizeof(Belt_Command), closing))) {
        end->first = 0;
        end->ring_offset = ring_offset;
        end->length = aligned;
        ++queue.counters[(int)Command_Kind::Belt];
    }
    return ok;
}

}  // namespace kri
