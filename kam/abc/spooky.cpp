// SpookyHash V2 (Bob Jenkins' public-domain 128-bit hash), the digest of
// Alembic samples and header blocks.
#include <cstring>

#include "kam/abc/ogawa_writer.h"

namespace alembic {

namespace {

constexpr uint64_t SC_CONST = 0xdeadbeefdeadbeefull;
constexpr size_t NUM_VARS = 12;
constexpr size_t BLOCK_SIZE = NUM_VARS * 8;
constexpr size_t BUF_SIZE = 2 * BLOCK_SIZE;

inline uint64_t rot(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

inline void short_mix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3) {
    h2 = rot(h2, 50); h2 += h3; h0 ^= h2;
    h3 = rot(h3, 52); h3 += h0; h1 ^= h3;
    h0 = rot(h0, 30); h0 += h1; h2 ^= h0;
    h1 = rot(h1, 41); h1 += h2; h3 ^= h1;
    h2 = rot(h2, 54); h2 += h3; h0 ^= h2;
    h3 = rot(h3, 48); h3 += h0; h1 ^= h3;
    h0 = rot(h0, 38); h0 += h1; h2 ^= h0;
    h1 = rot(h1, 37); h1 += h2; h3 ^= h1;
    h2 = rot(h2, 62); h2 += h3; h0 ^= h2;
    h3 = rot(h3, 34); h3 += h0; h1 ^= h3;
    h0 = rot(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = rot(h1, 36); h1 += h2; h3 ^= h1;
}

inline void short_end(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3) {
    h3 ^= h2; h2 = rot(h2, 15); h3 += h2;
    h0 ^= h3; h3 = rot(h3, 52); h0 += h3;
    h1 ^= h0; h0 = rot(h0, 26); h1 += h0;
    h2 ^= h1; h1 = rot(h1, 51); h2 += h1;
    h3 ^= h2; h2 = rot(h2, 28); h3 += h2;
    h0 ^= h3; h3 = rot(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = rot(h0, 47); h1 += h0;
    h2 ^= h1; h1 = rot(h1, 54); h2 += h1;
    h3 ^= h2; h2 = rot(h2, 32); h3 += h2;
    h0 ^= h3; h3 = rot(h3, 25); h0 += h3;
    h1 ^= h0; h0 = rot(h0, 63); h1 += h0;
}

void short_hash(const uint8_t* msg, size_t length, uint64_t* hash1, uint64_t* hash2) {
    uint64_t a = *hash1, b = *hash2, c = SC_CONST, d = SC_CONST;
    auto word = [&](size_t at) {
        uint64_t v;
        std::memcpy(&v, msg + at, 8);
        return v;
    };
    size_t remainder = length % 32;
    size_t p = 0;
    if (length > 15) {
        const size_t end = (length / 32) * 32;
        for (; p < end; p += 32) {
            c += word(p);
            d += word(p + 8);
            short_mix(a, b, c, d);
            a += word(p + 16);
            b += word(p + 24);
        }
        if (remainder >= 16) {
            c += word(p);
            d += word(p + 8);
            short_mix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }
    d += uint64_t(length) << 56;
    const uint8_t* u = msg + p;
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, u + at, 4);
        return uint64_t(v);
    };
    auto u64 = [&](size_t at) {
        uint64_t v;
        std::memcpy(&v, u + at, 8);
        return v;
    };
    switch (remainder) {
    case 15: d += uint64_t(u[14]) << 48; [[fallthrough]];
    case 14: d += uint64_t(u[13]) << 40; [[fallthrough]];
    case 13: d += uint64_t(u[12]) << 32; [[fallthrough]];
    case 12: d += u32(8); c += u64(0); break;
    case 11: d += uint64_t(u[10]) << 16; [[fallthrough]];
    case 10: d += uint64_t(u[9]) << 8; [[fallthrough]];
    case 9: d += uint64_t(u[8]); [[fallthrough]];
    case 8: c += u64(0); break;
    case 7: c += uint64_t(u[6]) << 48; [[fallthrough]];
    case 6: c += uint64_t(u[5]) << 40; [[fallthrough]];
    case 5: c += uint64_t(u[4]) << 32; [[fallthrough]];
    case 4: c += u32(0); break;
    case 3: c += uint64_t(u[2]) << 16; [[fallthrough]];
    case 2: c += uint64_t(u[1]) << 8; [[fallthrough]];
    case 1: c += uint64_t(u[0]); break;
    case 0: c += SC_CONST; d += SC_CONST;
    }
    short_end(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

inline void mix(const uint64_t* data, uint64_t* s) {
    s[0] += data[0];   s[2] ^= s[10];  s[11] ^= s[0];  s[0] = rot(s[0], 11);   s[11] += s[1];
    s[1] += data[1];   s[3] ^= s[11];  s[0] ^= s[1];   s[1] = rot(s[1], 32);   s[0] += s[2];
    s[2] += data[2];   s[4] ^= s[0];   s[1] ^= s[2];   s[2] = rot(s[2], 43);   s[1] += s[3];
    s[3] += data[3];   s[5] ^= s[1];   s[2] ^= s[3];   s[3] = rot(s[3], 31);   s[2] += s[4];
    s[4] += data[4];   s[6] ^= s[2];   s[3] ^= s[4];   s[4] = rot(s[4], 17);   s[3] += s[5];
    s[5] += data[5];   s[7] ^= s[3];   s[4] ^= s[5];   s[5] = rot(s[5], 28);   s[4] += s[6];
    s[6] += data[6];   s[8] ^= s[4];   s[5] ^= s[6];   s[6] = rot(s[6], 39);   s[5] += s[7];
    s[7] += data[7];   s[9] ^= s[5];   s[6] ^= s[7];   s[7] = rot(s[7], 57);   s[6] += s[8];
    s[8] += data[8];   s[10] ^= s[6];  s[7] ^= s[8];   s[8] = rot(s[8], 55);   s[7] += s[9];
    s[9] += data[9];   s[11] ^= s[7];  s[8] ^= s[9];   s[9] = rot(s[9], 54);   s[8] += s[10];
    s[10] += data[10]; s[0] ^= s[8];   s[9] ^= s[10];  s[10] = rot(s[10], 22); s[9] += s[11];
    s[11] += data[11]; s[1] ^= s[9];   s[10] ^= s[11]; s[11] = rot(s[11], 46); s[10] += s[0];
}

inline void end_partial(uint64_t* h) {
    h[11] += h[1];  h[2] ^= h[11];  h[1] = rot(h[1], 44);
    h[0] += h[2];   h[3] ^= h[0];   h[2] = rot(h[2], 15);
    h[1] += h[3];   h[4] ^= h[1];   h[3] = rot(h[3], 34);
    h[2] += h[4];   h[5] ^= h[2];   h[4] = rot(h[4], 21);
    h[3] += h[5];   h[6] ^= h[3];   h[5] = rot(h[5], 38);
    h[4] += h[6];   h[7] ^= h[4];   h[6] = rot(h[6], 33);
    h[5] += h[7];   h[8] ^= h[5];   h[7] = rot(h[7], 10);
    h[6] += h[8];   h[9] ^= h[6];   h[8] = rot(h[8], 13);
    h[7] += h[9];   h[10] ^= h[7];  h[9] = rot(h[9], 38);
    h[8] += h[10];  h[11] ^= h[8];  h[10] = rot(h[10], 53);
    h[9] += h[11];  h[0] ^= h[9];   h[11] = rot(h[11], 42);
    h[10] += h[0];  h[1] ^= h[10];  h[0] = rot(h[0], 54);
}

}  // namespace

void spooky_hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2) {
    const auto* msg = static_cast<const uint8_t*>(message);
    if (length < BUF_SIZE) {
        short_hash(msg, length, hash1, hash2);
        return;
    }
    uint64_t h[12];
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = SC_CONST;
    const size_t blocks = length / BLOCK_SIZE;
    uint64_t buf[NUM_VARS];
    for (size_t i = 0; i < blocks; ++i) {
        std::memcpy(buf, msg + i * BLOCK_SIZE, BLOCK_SIZE);
        mix(buf, h);
    }
    const size_t remainder = length - blocks * BLOCK_SIZE;
    std::memset(buf, 0, sizeof(buf));
    std::memcpy(buf, msg + blocks * BLOCK_SIZE, remainder);
    reinterpret_cast<uint8_t*>(buf)[BLOCK_SIZE - 1] = uint8_t(remainder);
    for (size_t i = 0; i < NUM_VARS; ++i) h[i] += buf[i];
    end_partial(h);
    end_partial(h);
    end_partial(h);
    *hash1 = h[0];
    *hash2 = h[1];
}

}  // namespace alembic
