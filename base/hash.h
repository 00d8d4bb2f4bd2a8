#pragma once
// Non-cryptographic hashes with fixed, documented constants: their values are
// stored in files and compared across runs, so they never change.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

constexpr uint32_t FNV32_OFFSET = 0x811c9dc5u;
constexpr uint32_t FNV32_PRIME = 0x01000193u;
constexpr uint64_t FNV64_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV64_PRIME = 0x100000001b3ull;

// FNV-1a: xor, then multiply.
uint32_t fnv1a_32(const void* data, size_t size, uint32_t seed = FNV32_OFFSET);
uint64_t fnv1a_64(const void* data, size_t size, uint64_t seed = FNV64_OFFSET);
// FNV-1: multiply, then xor.
uint32_t fnv1_32(const void* data, size_t size, uint32_t seed = FNV32_OFFSET);
uint64_t fnv1_64(const void* data, size_t size, uint64_t seed = FNV64_OFFSET);

inline uint32_t fnv1a_32(std::string_view s) { return fnv1a_32(s.data(), s.size()); }
inline uint64_t fnv1a_64(std::string_view s) { return fnv1a_64(s.data(), s.size()); }

}  // namespace base
