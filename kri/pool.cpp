// Fixed-capacity slot pools: an occupancy bit per slot, found under the pool's lock.
#include <bit>
#include <new>

#include "kri/kri.h"

namespace kri {

void Srw_Lock::lock() {
    uint32_t expected = 0;
    while (!state.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        state.wait(1, std::memory_order_relaxed);
        expected = 0;
    }
}

void Srw_Lock::unlock() {
    state.store(0, std::memory_order_release);
    state.notify_one();
}

bool pool_init(Pool& pool, int64_t element_size, int64_t capacity, const char* name) {
    const int64_t stride = (element_size + 15) / 16 * 16;
    const int64_t words = (capacity + 63) / 64;
    auto* bits = static_cast<uint64_t*>(std::calloc((size_t)words, sizeof(uint64_t)));
    uint8_t* data = nullptr;
    if (stride != 0) {
        data = static_cast<uint8_t*>(::operator new ((size_t)(stride * capacity), std::align_val_t{16}, std::nothrow));
        if (data) std::memset(data, 0, (size_t)(stride * capacity));
    }
    if (!bits || (stride != 0 && !data)) {
        std::free(bits);
        if (data) ::operator delete (data, std::align_val_t{16});
        return false;
    }
    pool.data = data;
    pool.data_size = stride * capacity;
    pool.bits = bits;
    pool.bit_words = words;
    pool.stride = stride;
    pool.capacity = capacity;
    pool.name = name;
    return true;
}

void pool_fini(Pool& pool) {
    if (pool.data) ::operator delete (pool.data, std::align_val_t{16});
    std::free(pool.bits);
    pool.data = nullptr;
    pool.bits = nullptr;
    pool.data_size = pool.bit_words = pool.stride = pool.capacity = 0;
}

void* pool_allocate(Pool& pool) {
    Lock_Guard guard(pool.lock);
    for (int64_t w = 0; w < pool.bit_words; ++w) {
        if (pool.bits[w] == ~uint64_t(0)) continue;
        const int b = std::countr_one(pool.bits[w]);
        const int64_t offset = (64 * w + b) * pool.stride;
        if (offset >= pool.data_size) return nullptr;
        pool.bits[w] |= uint64_t(1) << b;
        return pool.data + offset;
    }
    return nullptr;
}

void pool_free(Pool& pool, void* slot) {
    if (!slot || pool.stride == 0) return;
    const int64_t index = (static_cast<uint8_t*>(slot) - pool.data) / pool.stride;
    if (index < 0 || index >= pool.capacity) return;
    Lock_Guard guard(pool.lock);
    pool.bits[index / 64] &= ~(uint64_t(1) << (index % 64));
}

bool pool_taken(Pool& pool, int64_t index) {
    Lock_Guard guard(pool.lock);
    return (pool.bits[index / 64] >> (index % 64)) & 1;
}

}  // namespace kri
