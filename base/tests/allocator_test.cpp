#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "base/allocator.h"

TEST(Arena, AlignsGrowsAndResets) {
    base::Arena arena(256);
    struct Case { size_t size, alignment; };
    const Case cases[] = {{1, 1}, {3, 8}, {17, 16}, {100, 64}, {1000, 8}, {5000, 256}};
    for (const Case& c : cases) {
        void* p = arena.allocate(c.size, c.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u) << c.size;
    }
    EXPECT_GE(arena.capacity(), 5000u);
    arena.reset();
    EXPECT_EQ(arena.used(), 0u);
    size_t kept = arena.capacity();
    EXPECT_NE(arena.allocate(64, 8), nullptr);
    EXPECT_EQ(arena.capacity(), kept) << "a reset arena reuses its block";
}

TEST(Arena, PmrContainersUseIt) {
    base::Arena arena;
    std::pmr::vector<int> values(&arena);
    for (int i = 0; i < 10000; ++i) values.push_back(i);
    EXPECT_EQ(values[9999], 9999);
    EXPECT_GT(arena.used(), 10000 * sizeof(int));
}

TEST(TempArena, IsPerThread) {
    base::Arena* main_arena = &base::temp_arena();
    base::Arena* other = nullptr;
    std::thread([&] { other = &base::temp_arena(); }).join();
    EXPECT_NE(main_arena, other);
}

TEST(ContextAllocator, ScopedOverrideRestores) {
    base::Arena arena;
    EXPECT_EQ(base::context_allocator(), base::heap_allocator());
    {
        base::Scoped_Allocator scope(&arena);
        EXPECT_EQ(base::context_allocator(), &arena);
    }
    EXPECT_EQ(base::context_allocator(), base::heap_allocator());
}
