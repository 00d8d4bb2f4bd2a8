// Heaps of GPU memory and their compaction: heaps below three quarters use
// are replaced every frame by fresh heaps that take their live ranges.
#include <map>
#include <memory_resource>
#include <vector>

#include "base/allocator.h"
#include "kri/kri.h"

namespace kri {

namespace {
constexpr uint64_t defragment_arena_size = 2147483648ull;

struct Replacement {
    Range_Arena* arena;
    Heap_Record* old_heap;
    Heap_Record* new_heap;
    uint64_t old_offset;
    uint64_t length;
    uint32_t zero;
    uint32_t word;
    Label label;
    uint64_t new_offset;
    uint64_t length_again;
};

struct Match {
    uint8_t kind = 0;
    std::vector<Heap_Record*> candidates;
    std::vector<Range_Arena*> arenas;
    std::vector<Replacement> replacements;
};
// A free range before a used one.
bool has_hole(const Range_Arena& arena) {
    bool free_seen = false;
    for (int64_t i = 0; i < arena.ranges.length; ++i) {
        if (arena.ranges[i].free)
            free_seen = true;
        else if (free_seen)
            return true;
    }
    return false;
}

}  // namespace

bool heap_init(Context& ctx, uint8_t kind, const Range_Arena& description, Heap_Record*& out) {
    out = nullptr;
    Pool& pool = ctx.pools[POOL_HEAP];
    auto* heap = static_cast<Heap_Record*>(pool_allocate(pool));
    if (!heap) return false;
    std::memset(static_cast<void*>(heap), 0, (size_t)heap_core_size);
    auto* arena = static_cast<Range_Arena*>(std::calloc(1, sizeof(Range_Arena)));
    if (!arena) {
        pool_free(pool, heap);
        return false;
    }
    *arena = description;
    heap->header.context = &ctx;
    heap->header.creation_frame = (uint32_t)ctx.timer.total_frames;
    heap->kind = kind;
    heap->size = description.size;
    heap->arena = arena;
    out = heap;
    return true;
}

void heap_fini(Heap_Record& heap) {
    if (heap.arena) {
        arena_fini(*heap.arena);
        std::free(heap.arena);
        heap.arena = nullptr;
    }
}

bool defragment_heaps(Context& ctx) {
    // The walk's bookkeeping lives for this frame only.
    std::pmr::memory_resource* scratch =
        ctx.frame_arena ? static_cast<std::pmr::memory_resource*>(ctx.frame_arena) : std::pmr::get_default_resource();
    std::pmr::map<uint8_t, Match> groups{scratch};
    Pool& heaps = ctx.pools[POOL_HEAP];
    bool ok = true;
    auto cleanup = [&] {
        for (auto& [kind, match] : groups)
            for (Range_Arena* arena : match.arenas)
                if (arena) {
                    arena_fini(*arena);
                    delete arena;
                }
    };
    // Candidates and where their ranges go.
    for (int64_t i = 0; i < heaps.capacity && ok; ++i) {
        if (!pool_taken(heaps, i)) continue;
        auto* heap = static_cast<Heap_Record*>(pool_slot(heaps, i));
        if (heap->header.destroyed.load() || heap == ctx.stream_heap || !heap->arena) continue;
        const uint64_t used = arena_used(*heap->arena);
        if (used * 100 / defragment_arena_size >= 75) continue;
        // A heap whose live ranges are already packed gains nothing by moving;
        // moving it anyway would copy every heap into a fresh one each frame.
        if (!has_hole(*heap->arena)) continue;
        Match& match = groups[heap->kind];
        match.kind = heap->kind;
        match.candidates.push_back(heap);
        for (int64_t r = 0; r < heap->arena->ranges.length; ++r) {
            const Range range = heap->arena->ranges[r];
            if (range.free) continue;
            Range_Arena* placed = nullptr;
            uint64_t offset = 0;
            for (Range_Arena* arena : match.arenas)
                if (arena_allocate(*arena, range.length, range.label, offset)) {
                    placed = arena;
                    break;
                }
            if (!placed) {
                auto* arena = new Range_Arena{};
                arena->size = defragment_arena_size;
                match.arenas.push_back(arena);
                if (!arena_allocate(*arena, range.length, range.label, offset)) {
                    ok = false;
                    break;
                }
                placed = arena;
            }
            match.replacements.push_back(Replacement{placed, heap, nullptr, range.offset, range.length, 0, range.word,
                                                     range.label, offset, range.length});
        }
    }
    if (!ok) {
        cleanup();
        return false;
    }
    // New heaps and the copies into them.
    std::pmr::vector<Heap_Record*> made{scratch};
    for (auto& [kind, match] : groups) {
        for (Range_Arena*& arena : match.arenas) {
            Heap_Record* heap = nullptr;
            if (!heap_init(ctx, kind, *arena, heap)) {
                ok = false;
                break;
            }
            // The heap owns its copy of the arena's ranges now.
            delete arena;
            for (Replacement& r : match.replacements)
                if (r.arena == arena) r.new_heap = heap;
            arena = nullptr;
            made.push_back(heap);
        }
        if (!ok) break;
        for (Replacement& r : match.replacements) {
            if (!command_buffer_blit_heaps(ctx.queue, *r.new_heap, r.new_offset, *r.old_heap, r.old_offset,
                                           (int64_t)r.length, r.label)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
    }
    if (!ok) {
        for (Heap_Record* heap : made) queue_destroy_heap(ctx.queue, *heap);
        cleanup();
        return false;
    }
    // Buffers follow their ranges; the old heaps go.
    Pool& buffers = ctx.pools[POOL_BUFFER];
    for (auto& [kind, match] : groups) {
        for (int64_t i = 0; i < buffers.capacity; ++i) {
            if (!pool_taken(buffers, i)) continue;
            auto* buffer = static_cast<Buffer_Record*>(pool_slot(buffers, i));
            for (const Replacement& r : match.replacements)
                if (buffer->heap == r.old_heap && buffer->offset == r.old_offset) {
                    buffer->heap = r.new_heap;
                    buffer->offset = r.new_offset;
                    break;
                }
        }
        for (Heap_Record* heap : match.candidates) {
            {
                Lock_Guard guard(heap->lock);
                heap->arena->ranges.clear();
            }
            queue_destroy_heap(ctx.queue, *heap);
        }
    }
    cleanup();
    return true;
}

}  // namespace kri
