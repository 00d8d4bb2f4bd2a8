// Range arenas: sorted, contiguous byte ranges over a size, taken first-fit.
#include "kri/kri.h"

namespace kri {

bool arena_push(Range_Arena& arena, const Range& range) { return arena.ranges.push(range); }

void arena_fini(Range_Arena& arena) { arena.ranges.release(); }

uint64_t arena_used(const Range_Arena& arena) {
    uint64_t used = 0;
    for (int64_t i = 0; i < arena.ranges.length; ++i)
        if (!arena.ranges[i].free) used += arena.ranges[i].length;
    return used;
}

bool arena_allocate(Range_Arena& arena, uint64_t length, const Label& label, uint64_t& offset) {
    offset = 0;
    Array<Range>& ranges = arena.ranges;
    for (int64_t i = 0; i < ranges.length; ++i) {
        Range& r = ranges[i];
        if (!r.free || r.length < length) continue;
        const uint64_t old_length = r.length;
        r.free = 0;
        r.length = length;
        const Label old_label = r.label;
        r.label = label;
        if (old_length > length) {
            const Range rest{r.offset + length, old_length - length, 1, 0, Label{}};
            if (!ranges.push(rest)) {
                Range& back = ranges[i];
                back.length = old_length;
                back.free = 1;
                back.label = old_label;
                return false;
            }
            std::memmove(&ranges[i + 2], &ranges[i + 1], (size_t)(ranges.length - i - 2) * sizeof(Range));
            ranges[i + 1] = rest;
        }
        offset = ranges[i].offset;
        return true;
    }
    uint64_t start = 0;
    if (ranges.length > 0) {
        Range& last = ranges[ranges.length - 1];
        if (last.free) {
            if (last.offset + length > arena.size) return false;
            last.length = length;
            last.free = 0;
            offset = last.offset;
            return true;
        }
        start = last.offset + last.length;
    }
    if (start + length > arena.size || start + length < start) return false;
    if (!ranges.push(Range{start, length, 0, 0, label})) return false;
    offset = start;
    return true;
}

void arena_free(Range_Arena& arena, uint64_t offset) {
    Array<Range>& ranges = arena.ranges;
    int64_t lo = 0, hi = ranges.length - 1, found = -1;
    while (lo <= hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (ranges[mid].offset == offset) {
            found = mid;
            break;
        }
        if (ranges[mid].offset < offset)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0) return;
    int64_t i = found;
    ranges[i].free = 1;
    while (i > 0 && ranges[i - 1].free && ranges[i].free) {
        ranges[i - 1].length += ranges[i].length;
        ranges.remove_ordered(i);
        --i;
    }
    if (i + 1 < ranges.length && ranges[i + 1].free) {
        ranges[i + 1].offset = ranges[i].offset;
        ranges[i + 1].length += ranges[i].length;
        ranges.remove_ordered(i);
    }
}

}  // namespace kri
