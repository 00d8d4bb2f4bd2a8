#pragma once
// Sequential field reads and writes at a stream's cursor, shared by the VDB
// reader and writer. Every read is bounded by the stream's size, taken once
// when the reader is made, so no length from a file can ask for more bytes
// than the file holds.
#include <bit>
#include <cstdint>
#include <string_view>

#include "kio/kind.h"
#include "kio/kio.h"

namespace kam::vdb_io {

// Calls f(index) for every set bit of a mask of 64-bit words, ascending,
// taking the lowest set bit each time.
template <typename F>
void for_each_bit(const uint64_t* mask, uint32_t words, F&& f) {
    for (uint32_t w = 0; w < words; ++w) {
        uint64_t bits = mask[w];
        while (bits) {
            f(w * 64 + uint32_t(std::countr_zero(bits)));
            bits &= bits - 1;
        }
    }
}

struct Output {
    kio::Stream* stream = nullptr;
    bool write(const void* data, uint64_t size);
    bool zeros(uint64_t size);
    template <typename T>
    bool value(T v) {
        return write(&v, sizeof(v));
    }
    bool text(std::string_view s);
    uint64_t position() const { return stream->cursor; }
    // Moves to an absolute position inside 0..size.
    bool move_to(uint64_t position);
};

struct Input {
    kio::Stream* stream = nullptr;
    uint64_t size = 0;
    bool ok = false;
    explicit Input(kio::Stream* s);
    uint64_t position() const { return stream->cursor; }
    uint64_t left() const { return ok && stream->cursor <= size ? size - stream->cursor : 0; }
    bool read(void* data, uint64_t n);
    bool skip(uint64_t n);
    template <typename T>
    bool value(T* v) {
        return read(v, sizeof(*v));
    }
};

}  // namespace kam::vdb_io
