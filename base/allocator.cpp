#include "base/allocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace base {

Allocator* heap_allocator() { return std::pmr::new_delete_resource(); }

namespace {
thread_local Allocator* t_context_allocator = nullptr;
}

Allocator* context_allocator() { return t_context_allocator ? t_context_allocator : heap_allocator(); }

Allocator* set_context_allocator(Allocator* allocator) {
    Allocator* previous = context_allocator();
    t_context_allocator = allocator;
    return previous;
}

struct Arena::Block {
    Block* next;
    size_t size;      // usable bytes after the header
    size_t offset;    // bytes used
    unsigned char* data() { return reinterpret_cast<unsigned char*>(this + 1); }
};

Arena::Arena(size_t first_block) : first_block_(std::max<size_t>(first_block, 256)) {}

Arena::~Arena() {
    while (head_) {
        Block* next = head_->next;
        std::free(head_);
        head_ = next;
    }
}

void* Arena::do_allocate(size_t bytes, size_t alignment) {
    if (alignment == 0) alignment = alignof(std::max_align_t);
    if (head_) {
        uintptr_t base = reinterpret_cast<uintptr_t>(head_->data());
        uintptr_t at = (base + head_->offset + alignment - 1) & ~(uintptr_t(alignment) - 1);
        if (at + bytes <= base + head_->size) {
            head_->offset = at + bytes - base;
            used_ += bytes;
            return reinterpret_cast<void*>(at);
        }
    }
    size_t want = std::max(bytes + alignment, head_ ? head_->size * 2 : first_block_);
    void* raw = std::malloc(sizeof(Block) + want);
    if (!raw) throw std::bad_alloc();
    Block* block = static_cast<Block*>(raw);
    block->next = head_;
    block->size = want;
    block->offset = 0;
    head_ = block;
    return do_allocate(bytes, alignment);
}

void Arena::reset() {
    // Keep only the largest (newest) block so steady-state frames allocate nothing.
    if (head_) {
        Block* keep = head_;
        Block* rest = head_->next;
        while (rest) {
            Block* next = rest->next;
            std::free(rest);
            rest = next;
        }
        keep->next = nullptr;
        keep->offset = 0;
    }
    used_ = 0;
}

size_t Arena::used() const { return used_; }

size_t Arena::capacity() const {
    size_t total = 0;
    for (Block* b = head_; b; b = b->next) total += b->size;
    return total;
}

Arena& temp_arena() {
    thread_local Arena arena;
    return arena;
}

}  // namespace base
