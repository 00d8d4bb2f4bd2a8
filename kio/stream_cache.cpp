// Stream page caches: a fixed number of page-sized slots in one block, found
// by a scan of the short resident list, freed slots by a bitmap scan, so no
// allocation happens while reading or writing. The page used least often
// since it was loaded makes room (the oldest among equals).
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "kio/kind.h"

namespace kio {

namespace {

// Beyond this the policy is a mistake, not a cache.
constexpr uint64_t MAX_STORE_BYTES = 1ull << 30;
constexpr uint64_t MAX_PAGES = 1ull << 20;

uint8_t* slot_bytes(Page_Cache* c, uint32_t slot) { return c->store.data() + uint64_t(slot) * c->page_size; }

void release_slot(Page_Cache* c, uint32_t slot) { c->used_slots[slot / 64] &= ~(uint64_t(1) << (slot % 64)); }

// The lowest free slot, marked used.
uint32_t take_slot(Page_Cache* c) {
    for (size_t w = 0; w < c->used_slots.size(); w++) {
        const uint64_t free_bits = ~c->used_slots[w];
        if (!free_bits) continue;
        const uint32_t bit = uint32_t(std::countr_zero(free_bits));
        c->used_slots[w] |= uint64_t(1) << bit;
        return uint32_t(w * 64 + bit);
    }
    return 0;  // not reached: a slot is taken only while fewer than capacity are resident
}

// Writes the page's whole slot at its place in the file, repeating short
// writes until one writes nothing. Answers how many bytes reached the file.
uint64_t write_slot(Page_Cache* c, const Cache_Page& p) {
    Stream* s = c->stream;
    Mount* m = s->mount;
    if (!m->operations->write_at) return 0;
    const uint8_t* bytes = slot_bytes(c, p.slot);
    const uint64_t at = uint64_t(p.page) * c->page_size;
    uint64_t done = 0;
    while (done < c->page_size) {
        const uint64_t n = m->operations->write_at(m, s->file, bytes + done, c->page_size - done, at + done);
        m->statistics.wr_bytes.fetch_add(n);
        if (n == 0) break;
        done += n;
    }
    return done;
}

// Writes a dirty page back and marks it clean. The bytes of the page below
// the stream's end must all reach the file (the rest of the slot is zeros
// the close cuts off): a write cut short, as on a full disk, keeps the page
// dirty and answers false.
bool write_back(Page_Cache* c, Cache_Page& p) {
    if (!p.dirty || !(c->stream->flags & File_Flag::WRITE)) return true;
    const uint64_t at = uint64_t(p.page) * c->page_size;
    const uint64_t needed = c->logical_size > at ? std::min(c->page_size, c->logical_size - at) : 1;
    const uint64_t done = write_slot(c, p);
    c->file_size = std::max(c->file_size, at + done);
    if (done < needed) return false;
    p.dirty = 0;
    return true;
}

void remove_at(Page_Cache* c, size_t i) {
    release_slot(c, c->resident[i].slot);
    c->resident.erase(c->resident.begin() + std::ptrdiff_t(i));
}

bool page_index_fits(const Page_Cache* c, uint64_t offset, uint64_t size) {
    return size == 0 || (offset + size - 1) / c->page_size <= UINT32_MAX;
}

// Walks the pages of [offset, offset + n) in order, handing each the bytes
// of its slot that lie inside the run; stops at a page that cannot be had.
// Answers how many bytes were handed on.
template <class Fn> uint64_t over_pages(Page_Cache* c, uint64_t offset, uint64_t n, Fn fn) {
    uint64_t done = 0;
    for (uint64_t p = offset / c->page_size; done < n; p++) {
        Cache_Page* page = cache_get_page(c, uint32_t(p));
        if (!page) break;
        const uint64_t start = offset + done - p * c->page_size;
        const uint64_t count = std::min(c->page_size - start, n - done);
        fn(*page, slot_bytes(c, page->slot) + start, count, done);
        done += count;
    }
    return done;
}

}  // namespace

bool stream_attach_cache(Stream* stream, const Cache_Policy& policy) {
    if (!stream || stream->cache || policy.page_size == 0 || policy.page_count == 0) return false;
    if (policy.page_count > MAX_PAGES || policy.page_size > MAX_STORE_BYTES / policy.page_count) return false;
    Mount* m = stream->mount;
    const Size_Result size = m && m->operations->stat ? m->operations->stat(m, stream->file) : Size_Result{};
    if (!size.ok) return false;
    auto c = std::make_unique<Page_Cache>();
    try {
        c->resident.reserve(policy.page_count);
        c->store.assign(policy.page_size * policy.page_count, 0);
        c->used_slots.assign((policy.page_count + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    c->stream = stream;
    c->page_size = policy.page_size;
    c->capacity = policy.page_count;
    c->file_size = size.size;
    c->logical_size = size.size;
    stream->cache = std::move(c);
    stream->flags |= File_Flag::CACHED;
    return true;
}

Cache_Page* cache_get_page(Page_Cache* c, uint32_t page) {
    for (Cache_Page& p : c->resident)
        if (p.page == page) {
            p.uses++;
            return &p;
        }
    if (c->resident.size() >= c->capacity) {
        size_t victim = 0;
        for (size_t i = 1; i < c->resident.size(); i++)
            if (c->resident[i].uses < c->resident[victim].uses) victim = i;
        if (!write_back(c, c->resident[victim])) return nullptr;
        remove_at(c, victim);
    }
    Cache_Page fresh{page, take_slot(c), 0, 0};
    uint8_t* bytes = slot_bytes(c, fresh.slot);
    std::memset(bytes, 0, c->page_size);
    c->resident.push_back(fresh);
    const uint64_t at = uint64_t(page) * c->page_size;
    Stream* s = c->stream;
    if ((s->flags & File_Flag::READ) && at < c->file_size) {
        Mount* m = s->mount;
        uint64_t done = 0;
        while (done < c->page_size && m->operations->read_at) {
            const uint64_t n = m->operations->read_at(m, s->file, bytes + done, c->page_size - done, at + done);
            m->statistics.rd_bytes.fetch_add(n);
            if (n == 0) break;
            done += n;
        }
        if (done == 0) {
            remove_at(c, c->resident.size() - 1);
            return nullptr;
        }
    }
    return &c->resident.back();
}

uint64_t cache_read(Page_Cache* c, void* data, uint64_t size, uint64_t offset) {
    if (offset >= c->logical_size) return 0;
    const uint64_t n = std::min(size, c->logical_size - offset);
    if (!page_index_fits(c, offset, n)) return 0;
    uint8_t* out = static_cast<uint8_t*>(data);
    const uint64_t copied = over_pages(c, offset, n, [&](Cache_Page&, uint8_t* bytes, uint64_t count, uint64_t done) {
        std::memcpy(out + done, bytes, count);
    });
    c->logical_size = std::max(c->logical_size, offset + copied);
    return copied;
}

uint64_t cache_write(Page_Cache* c, const void* data, uint64_t size, uint64_t offset) {
    if (!page_index_fits(c, offset, size)) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    const uint64_t copied =
        over_pages(c, offset, size, [&](Cache_Page& page, uint8_t* bytes, uint64_t count, uint64_t done) {
            std::memcpy(bytes, in + done, count);
            page.dirty = 1;
        });
    c->logical_size = std::max(c->logical_size, offset + copied);
    return copied;
}

bool cache_write_back(Page_Cache* c) {
    bool kept = true;
    for (Cache_Page& p : c->resident) kept &= write_back(c, p);
    return kept;
}

bool cache_fini(Stream* stream) {
    if (!stream || !stream->cache) return true;
    Page_Cache* c = stream->cache.get();
    bool kept = cache_write_back(c);
    if (stream->flags & File_Flag::WRITE) {
        Mount* m = stream->mount;
        // Whole pages were written; the file ends where the stream does.
        if (c->file_size > c->logical_size)
            kept &= m->operations->truncate && m->operations->truncate(m, stream->file, c->logical_size);
    }
    stream->cache.reset();
    stream->flags &= uint8_t(~File_Flag::CACHED);
    return kept;
}

}  // namespace kio
