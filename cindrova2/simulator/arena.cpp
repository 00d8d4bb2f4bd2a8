#include "cindrova2/simulator/arena.h"

#include <algorithm>

#include "base/gl/gl.h"
#include "cindrova2/simulator/context.h"

namespace cindrova_simulator {

void arena_push(Arena& arena, const Arena_Region& region) { arena.regions.push_back(region); }

uint64_t arena_alloc(Simulation_Context& sim, uint64_t size) {
    Arena& arena = sim.model_arena;
    uint64_t result = 0;
    bool found = false;
    for (size_t i = 0; i < arena.regions.size(); i++) {
        Arena_Region& r = arena.regions[i];
        if (!r.free || r.size < size) continue;
        uint64_t rest = r.size - size;
        r.free = 0;
        r.size = size;
        result = r.offset;
        if (rest > 0) arena.regions.insert(arena.regions.begin() + long(i) + 1, Arena_Region{result + size, rest, 1});
        found = true;
        break;
    }
    if (!found) {
        result = arena.regions.empty() ? 0 : arena.regions.back().offset + arena.regions.back().size;
        arena_push(arena, Arena_Region{result, size, 0});
    }

    uint64_t end = result + size;
    uint64_t old_size = uint64_t(sim.ssbo_model_size);
    if (end < old_size) return result;

    // Grow by doubling; the ranges in use keep their offsets and bytes.
    uint64_t new_size = std::max<uint64_t>(old_size, 1);
    while (new_size < end) new_size *= 2;
    uint32_t buffer = create_storage_buffer(int64_t(new_size));
    for (const Arena_Region& r : arena.regions) {
        // The range just handed out may reach past the old buffer: only the
        // bytes the old buffer holds are copied (a copy past its end is an
        // error that would leave the whole range uncopied).
        if (r.free || r.size == 0 || r.offset >= old_size) continue;
        uint64_t bytes = std::min(r.size, old_size - r.offset);
        gl::glCopyNamedBufferSubData(sim.ssbo_model, buffer, GLintptr(r.offset), GLintptr(r.offset), GLsizeiptr(bytes));
    }
    gl::glDeleteBuffers(1, &sim.ssbo_model);
    sim.ssbo_model = buffer;
    sim.ssbo_model_size = int64_t(new_size);
    return result;
}

void arena_free(Arena& arena, uint64_t offset) {
    auto& regions = arena.regions;
    auto it = std::lower_bound(regions.begin(), regions.end(), offset,
                               [](const Arena_Region& r, uint64_t o) { return r.offset < o; });
    if (it == regions.end() || it->offset != offset) return;
    size_t i = size_t(it - regions.begin());
    regions[i].free = 1;
    while (i > 0 && regions[i].free && regions[i - 1].free) {
        regions[i - 1].size += regions[i].size;
        regions.erase(regions.begin() + long(i));
        i--;
    }
    if (i + 1 < regions.size() && regions[i].free && regions[i + 1].free) {
        regions[i + 1].size += regions[i].size;
        regions[i + 1].offset = regions[i].offset;
        regions.erase(regions.begin() + long(i));
    }
}

void arena_fini(Arena& arena) {
    arena.regions.clear();
    arena.regions.shrink_to_fit();
}

}  // namespace cindrova_simulator
