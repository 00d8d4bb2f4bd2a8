// The staging heap: chunks of CPU memory that uploads are copied through.
#include <cmath>
#include <new>

#include "kri/kri.h"

namespace kri {

namespace {

Staging_Chunk* chunk_make(uint64_t size) {
    auto* chunk = static_cast<Staging_Chunk*>(std::calloc(1, sizeof(Staging_Chunk)));
    if (!chunk) return nullptr;
    chunk->memory = static_cast<uint8_t*>(::operator new ((size_t)size, std::align_val_t{16}, std::nothrow));
    if (!chunk->memory) {
        std::free(chunk);
        return nullptr;
    }
    chunk->memory_length = size;
    chunk->arena.size = size;
    return chunk;
}

void link_newest(Staging_Heap& heap, Staging_Chunk* chunk) {
    chunk->older = heap.newest;
    chunk->newer = nullptr;
    if (heap.newest) heap.newest->newer = chunk;
    heap.newest = chunk;
    if (!heap.oldest) heap.oldest = chunk;
}

}  // namespace

void staging_chunk_fini(Staging_Chunk* chunk) {
    if (!chunk) return;
    arena_fini(chunk->arena);
    ::operator delete (chunk->memory, std::align_val_t{16});
    std::free(chunk);
}

bool staging_heap_init(Staging_Heap& heap, uint64_t first_chunk_size) {
    heap.oldest = heap.newest = nullptr;
    heap.average = (double)first_chunk_size;
    heap.weight = 0.1;
    Staging_Chunk* chunk = chunk_make(first_chunk_size);
    if (!chunk) return false;
    link_newest(heap, chunk);
    heap.average = (1 - heap.weight) * heap.average + heap.weight * (double)first_chunk_size;
    return true;
}

bool staging_heap_allocate(Staging_Heap& heap, uint64_t length, Staging_Chunk*& chunk_out, uint64_t& offset_out) {
    const Label label = KRI_CALLER;
    Lock_Guard guard(heap.lock);
    for (Staging_Chunk* c = heap.oldest; c; c = c->newer) {
        uint64_t offset = 0;
        if (!arena_allocate(c->arena, length, label, offset)) continue;
        if (offset + length < c->memory_length) {
            chunk_out = c;
            offset_out = offset;
            return true;
        }
        arena_free(c->arena, offset);
    }
    uint64_t size = (uint64_t)std::ceil(heap.average);
    size = (size + 1048575) / 1048576 * 1048576;
    if (size == 0) size = 1048576;
    while (size < length) size = size * 3 / 2;
    Staging_Chunk* chunk = chunk_make(size);
    if (!chunk) return false;
    link_newest(heap, chunk);
    heap.average = (1 - heap.weight) * heap.average + heap.weight * (double)size;
    uint64_t offset = 0;
    if (!arena_allocate(chunk->arena, length, label, offset)) return false;
    chunk_out = chunk;
    offset_out = offset;
    return true;
}

void staging_heap_gc(Staging_Heap& heap, bool include_oldest) {
    Lock_Guard guard(heap.lock);
    for (Staging_Chunk* c = heap.newest; c;) {
        Staging_Chunk* older = c->older;
        if (c == heap.oldest && !include_oldest) break;
        if (arena_used(c->arena) == 0 && [&] {
                for (int64_t i = 0; i < c->arena.ranges.length; ++i)
                    if (!c->arena.ranges[i].free) return false;
                return true;
            }()) {
            if (c->older)
                c->older->newer = c->newer;
            else
                heap.oldest = c->newer;
            if (c->newer)
                c->newer->older = c->older;
            else
                heap.newest = c->older;
            staging_chunk_fini(c);
        }
        c = older;
    }
}

void staging_heap_fini(Staging_Heap& heap) {
    Lock_Guard guard(heap.lock);
    for (Staging_Chunk* c = heap.newest; c;) {
        Staging_Chunk* older = c->older;
        staging_chunk_fini(c);
        c = older;
    }
    heap.oldest = heap.newest = nullptr;
}

bool upload_texture(Context& ctx, Texture_Record& texture, const void* bytes, uint64_t length,
                    Promise_Record** promise_out, Label label) {
    if (promise_out) *promise_out = nullptr;
    Pool& transfers = ctx.pools[POOL_TRANSFER];
    auto* transfer = static_cast<Transfer_Record*>(pool_allocate(transfers));
    if (!transfer) return false;
    std::memset(static_cast<void*>(transfer), 0, sizeof(Transfer_Record));
    Staging_Chunk* chunk = nullptr;
    uint64_t offset = 0;
    if (!staging_heap_allocate(ctx.staging, length, chunk, offset)) {
        pool_free(transfers, transfer);
        return false;
    }
    transfer->context = &ctx;
    transfer->chunk = chunk;
    transfer->offset = offset;
    transfer->length = length;
    if (length) std::memcpy(chunk->memory + offset, bytes, (size_t)length);
    if (!command_buffer_track_resource(ctx.queue, texture, label)) return false;  // released by execute
    Pool& promises = ctx.pools[POOL_PROMISE];
    auto* promise = static_cast<Promise_Record*>(pool_allocate(promises));
    if (!promise) return false;
    std::memset(static_cast<void*>(promise), 0, sizeof(Promise_Record));
    auto* command = static_cast<Upload_Command*>(
        command_buffer_append(ctx.queue, Command_Kind::Upload, sizeof(Upload_Command), label));
    if (!command) {
        pool_free(promises, promise);
        return false;
    }
    command->transfer = transfer;
    command->destination = Resource{&texture, Resource_Tag::Texture};
    command->region.tag = Region_Tag::Texture;
    command->region.texture.level = 0;
    transfer->promise = promise;
    ++ctx.queue.counters[(int)Command_Kind::Upload];
    ctx.queue.uploaded_texture_bytes += length;
    if (promise_out) *promise_out = promise;
    return true;
}

}  // namespace kri

namespace kri {

bool download(Context& ctx, Resource source, const Resource_Region& region, uint64_t length, Transfer_Record** out,
              Label label) {
    *out = nullptr;
    Pool& transfers = ctx.pools[POOL_TRANSFER];
    Pool& promises = ctx.pools[POOL_PROMISE];
    auto* transfer = static_cast<Transfer_Record*>(pool_allocate(transfers));
    if (!transfer) return false;
    std::memset(static_cast<void*>(transfer), 0, sizeof(Transfer_Record));
    Staging_Chunk* chunk = nullptr;
    uint64_t offset = 0;
    Promise_Record* promise = promise_create(ctx);
    if (!promise || !staging_heap_allocate(ctx.staging, length, chunk, offset)) {
        if (promise) pool_free(promises, promise);
        pool_free(transfers, transfer);
        return false;
    }
    *transfer = Transfer_Record{promise, &ctx, chunk, offset, length};
    auto* command = static_cast<Download_Command*>(
        command_buffer_append(ctx.queue, Command_Kind::Download, sizeof(Download_Command), label));
    if (!command) {
        {
            Lock_Guard guard(ctx.staging.lock);
            arena_free(chunk->arena, offset);
        }
        pool_free(promises, promise);
        pool_free(transfers, transfer);
        return false;
    }
    command->transfer = transfer;
    command->source = source;
    command->region = region;
    ++ctx.queue.counters[(int)Command_Kind::Download];
    *out = transfer;
    return true;
}

}  // namespace kri
