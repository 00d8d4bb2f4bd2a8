#pragma once
// The book of byte ranges of the model storage buffer: first-fit allocation,
// merging on free, and growth of the GPU buffer by doubling with the ranges
// in use copied over.
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "base/reflect.h"

namespace cindrova_simulator {

struct Simulation_Context;

struct Arena_Region {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t free = 0;   // b32
};

struct Arena {
    std::pmr::vector<Arena_Region> regions;
};

// Returns the offset of a range of exactly `size` bytes in sim.ssbo_model,
// re-creating the buffer larger (contents of the ranges in use kept) when the
// range ends at or past sim.ssbo_model_size.
uint64_t arena_alloc(Simulation_Context& sim, uint64_t size);
// Returns the range that starts at `offset`; unknown offsets change nothing.
void arena_free(Arena& arena, uint64_t offset);
void arena_push(Arena& arena, const Arena_Region& region);
void arena_fini(Arena& arena);


// Declared for the reflection layer in records_reflect.cpp.
BASE_REFLECT_DECLARE(Arena_Region);
BASE_REFLECT_DECLARE(Arena);

}  // namespace cindrova_simulator
