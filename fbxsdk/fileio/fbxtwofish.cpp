// The block cipher of protected files: Twofish with a 128-bit key, in the
// byte order the file format uses (blocks and the h function's words taken
// most significant byte first). The published order is kept beside it so
// the cipher can be checked against the published test vectors.
#include <cstdint>
#include <cstring>

#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

namespace {
const uint8_t kQ0T[4][16] = {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                             {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                             {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                             {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}};
const uint8_t kQ1T[4][16] = {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                             {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                             {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                             {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}};

inline uint8_t Ror4(uint8_t x) { return (uint8_t)(((x >> 1) | (x << 3)) & 15); }
uint8_t QPermute(const uint8_t t[4][16], uint8_t x) {
    uint8_t a = x >> 4, b = x & 15;
    uint8_t a1 = a ^ b, b1 = (uint8_t)(a ^ Ror4(b) ^ ((8 * a) & 15));
    uint8_t a2 = t[0][a1], b2 = t[1][b1];
    uint8_t a3 = a2 ^ b2, b3 = (uint8_t)(a2 ^ Ror4(b2) ^ ((8 * a2) & 15));
    uint8_t a4 = t[2][a3], b4 = t[3][b3];
    return (uint8_t)(16 * b4 + a4);
}

struct QTables {
    uint8_t q0[256], q1[256];
    QTables() {
        for (int i = 0; i < 256; i++) {
            q0[i] = QPermute(kQ0T, (uint8_t)i);
            q1[i] = QPermute(kQ1T, (uint8_t)i);
        }
    }
};
const QTables& Q() {
    static const QTables q;
    return q;
}

uint8_t GfMul(uint8_t a, uint8_t b, unsigned poly) {
    unsigned r = 0, x = a;
    for (int i = 0; i < 8; i++) {
        if (b & (1 << i)) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= poly;
    }
    return (uint8_t)r;
}

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t Rev(uint32_t x) { return __builtin_bswap32(x); }

const uint8_t kMds[4][4] = {{0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
const uint8_t kRs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                           {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                           {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                           {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// The published h for a two-word key list (L0 applied last).
uint32_t H(uint32_t x, uint32_t l0, uint32_t l1) {
    const QTables& q = Q();
    uint8_t y[4];
    for (int i = 0; i < 4; i++) y[i] = (uint8_t)(x >> (8 * i));
    auto b = [](uint32_t w, int i) { return (uint8_t)(w >> (8 * i)); };
    y[0] = q.q1[q.q0[q.q0[y[0]] ^ b(l1, 0)] ^ b(l0, 0)];
    y[1] = q.q0[q.q0[q.q1[y[1]] ^ b(l1, 1)] ^ b(l0, 1)];
    y[2] = q.q1[q.q1[q.q0[y[2]] ^ b(l1, 2)] ^ b(l0, 2)];
    y[3] = q.q0[q.q1[q.q1[y[3]] ^ b(l1, 3)] ^ b(l0, 3)];
    uint32_t z = 0;
    for (int r = 0; r < 4; r++) {
        uint8_t s = 0;
        for (int c = 0; c < 4; c++) s ^= GfMul(kMds[r][c], y[c], 0x169);
        z |= (uint32_t)s << (8 * r);
    }
    return z;
}
}  // namespace

struct Twofish {
    uint32_t k[40];
    uint32_t s0, s1;
    bool file_order;
    uint32_t Hx(uint32_t x, uint32_t l0, uint32_t l1) const {
        return file_order ? H(Rev(x), Rev(l0), Rev(l1)) : H(x, l0, l1);
    }
    uint32_t G(uint32_t x) const { return Hx(x, s1, s0); }
    void Schedule(const uint8_t key[16]) {
        uint32_t m[4];
        for (int i = 0; i < 4; i++) m[i] = key[4 * i] | key[4 * i + 1] << 8 | key[4 * i + 2] << 16 | (uint32_t)key[4 * i + 3] << 24;
        uint32_t s[2];
        for (int i = 0; i < 2; i++) {
            uint32_t w = 0;
            for (int r = 0; r < 4; r++) {
                uint8_t v = 0;
                for (int c = 0; c < 8; c++) v ^= GfMul(kRs[r][c], key[8 * i + c], 0x14D);
                w |= (uint32_t)v << (8 * r);
            }
            s[i] = w;
        }
        s0 = s[0];
        s1 = s[1];
        const uint32_t rho = 0x01010101;
        for (int i = 0; i < 20; i++) {
            const uint32_t a = Hx(2 * i * rho, m[0], m[2]);
            const uint32_t b = Rol(Hx((2 * i + 1) * rho, m[1], m[3]), 8);
            k[2 * i] = a + b;
            k[2 * i + 1] = Rol(a + 2 * b, 9);
        }
    }
    void Encrypt(const uint32_t in[4], uint32_t out[4]) const {
        uint32_t r[4];
        for (int i = 0; i < 4; i++) r[i] = in[i] ^ k[i];
        for (int round = 0; round < 16; round++) {
            const uint32_t t0 = G(r[0]), t1 = G(Rol(r[1], 8));
            const uint32_t f0 = t0 + t1 + k[2 * round + 8], f1 = t0 + 2 * t1 + k[2 * round + 9];
            const uint32_t n2 = Ror(r[2] ^ f0, 1), n3 = Rol(r[3], 1) ^ f1;
            r[2] = r[0];
            r[3] = r[1];
            r[0] = n2;
            r[1] = n3;
        }
        for (int i = 0; i < 4; i++) out[i] = r[(i + 2) % 4] ^ k[i + 4];
    }
    void Decrypt(const uint32_t in[4], uint32_t out[4]) const {
        uint32_t r[4];
        for (int i = 0; i < 4; i++) r[(i + 2) % 4] = in[i] ^ k[i + 4];
        for (int round = 15; round >= 0; round--) {
            // Undo one round: (r0, r1) were the new pair, (r2, r3) the old one.
            const uint32_t o0 = r[2], o1 = r[3];
            const uint32_t t0 = G(o0), t1 = G(Rol(o1, 8));
            const uint32_t f0 = t0 + t1 + k[2 * round + 8], f1 = t0 + 2 * t1 + k[2 * round + 9];
            const uint32_t p2 = Rol(r[0], 1) ^ f0, p3 = Ror(r[1] ^ f1, 1);
            r[0] = o0;
            r[1] = o1;
            r[2] = p2;
            r[3] = p3;
        }
        for (int i = 0; i < 4; i++) out[i] = r[i] ^ k[i];
    }
};

Twofish* FbxTwofishCreate(const uint8_t key[16], bool file_order) {
    Twofish* t = new Twofish();
    t->file_order = file_order;
    t->Schedule(key);
    return t;
}
void FbxTwofishDestroy(Twofish* t) { delete t; }

namespace {
void LoadWords(const uint8_t* in, uint32_t w[4], bool be) {
    for (int i = 0; i < 4; i++)
        w[i] = be ? (uint32_t)in[4 * i] << 24 | in[4 * i + 1] << 16 | in[4 * i + 2] << 8 | in[4 * i + 3]
                  : (uint32_t)in[4 * i + 3] << 24 | in[4 * i + 2] << 16 | in[4 * i + 1] << 8 | in[4 * i];
}
void StoreWords(const uint32_t w[4], uint8_t* out, bool be) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out[4 * i + j] = (uint8_t)(w[i] >> (be ? 24 - 8 * j : 8 * j));
}
}  // namespace

void FbxTwofishEncrypt(const Twofish* t, const uint8_t in[16], uint8_t out[16]) {
    uint32_t a[4], b[4];
    LoadWords(in, a, t->file_order);
    t->Encrypt(a, b);
    StoreWords(b, out, t->file_order);
}
void FbxTwofishDecrypt(const Twofish* t, const uint8_t in[16], uint8_t out[16]) {
    uint32_t a[4], b[4];
    LoadWords(in, a, t->file_order);
    t->Decrypt(a, b);
    StoreWords(b, out, t->file_order);
}

}  // namespace fbxsdk
