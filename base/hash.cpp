#include "base/hash.h"

namespace base {

uint32_t fnv1a_32(const void* data, size_t size, uint32_t h) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV32_PRIME;
    return h;
}

uint64_t fnv1a_64(const void* data, size_t size, uint64_t h) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV64_PRIME;
    return h;
}

uint32_t fnv1_32(const void* data, size_t size, uint32_t h) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h * FNV32_PRIME) ^ p[i];
    return h;
}

uint64_t fnv1_64(const void* data, size_t size, uint64_t h) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) h = (h * FNV64_PRIME) ^ p[i];
    return h;
}

}  // namespace base
