#pragma once
// The allocator of the implicit context and the per-thread temporary arena.
#include <cstddef>
#include <memory_resource>

namespace base {

using Allocator = std::pmr::memory_resource;

// The heap; what every procedure uses unless its caller hands it another.
Allocator* heap_allocator();

// The allocator of the implicit context of this thread.
Allocator* context_allocator();
// Replaces this thread's context allocator; returns the previous one.
Allocator* set_context_allocator(Allocator* allocator);

// Sets the context allocator for the life of a scope.
class Scoped_Allocator {
public:
    explicit Scoped_Allocator(Allocator* allocator) : previous_(set_context_allocator(allocator)) {}
    ~Scoped_Allocator() { set_context_allocator(previous_); }
    Scoped_Allocator(const Scoped_Allocator&) = delete;
    Scoped_Allocator& operator=(const Scoped_Allocator&) = delete;
private:
    Allocator* previous_;
};

// A bump arena for short-lived data: allocations are freed all at once by
// reset(). Blocks grow geometrically and are kept across resets.
class Arena final : public std::pmr::memory_resource {
public:
    explicit Arena(size_t first_block = 64 * 1024);
    ~Arena() override;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void reset();                    // frees every allocation, keeps the first block
    size_t used() const;             // bytes handed out since the last reset
    size_t capacity() const;         // bytes held in blocks

private:
    struct Block;
    void* do_allocate(size_t bytes, size_t alignment) override;
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    Block* head_ = nullptr;
    size_t first_block_;
    size_t used_ = 0;
};

// The temporary arena of the calling thread.
Arena& temp_arena();

}  // namespace base
