#include "fbxsdk/fileio/fbxbase64.h"

#include <cstring>
#include <vector>

namespace fbxsdk {

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    int v[256];
    DecodeTable() {
        for (int& x : v) x = -1;
        for (int i = 0; i < 64; i++) v[(unsigned char)kAlphabet[i]] = i;
    }
};
const DecodeTable& Table() {
    static const DecodeTable t;
    return t;
}
}  // namespace

int FbxBase64EncodeBuffer(const void* data, int count, char* out, int capacity) {
    if (!data && count == 0) return 0;
    if (!data) return -1;
    if (count < 1) return 0;
    if (!out || capacity < 4 || (long long)capacity < (4LL * count + 8) / 3) return -1;
    const unsigned char* b = (const unsigned char*)data;
    int o = 0;
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        out[o++] = kAlphabet[b[i] >> 2];
        out[o++] = kAlphabet[(b[i] & 3) << 4 | b[i + 1] >> 4];
        out[o++] = kAlphabet[(b[i + 1] & 15) << 2 | b[i + 2] >> 6];
        out[o++] = kAlphabet[b[i + 2] & 63];
    }
    const int rest = count - i;
    if (rest > 0) {
        const unsigned char b0 = b[i], b1 = rest > 1 ? b[i + 1] : 0;
        out[o++] = kAlphabet[b0 >> 2];
        out[o++] = kAlphabet[(b0 & 3) << 4 | b1 >> 4];
        out[o++] = rest > 1 ? kAlphabet[(b1 & 15) << 2] : '=';
        out[o++] = '=';
    }
    return o;
}

int FbxBase64Encode(const void* data, int count, FbxString& out) {
    const long long need = (4LL * (count > 0 ? count : 0) + 8) / 3;
    std::vector<char> buf((size_t)(need > 4 ? need : 4));
    const int n = FbxBase64EncodeBuffer(data, count, buf.data(), (int)buf.size());
    out = n > 0 ? FbxString(buf.data(), (size_t)n) : FbxString();
    return n;
}

int FbxBase64Decode(const char* text, int count, void* out, int capacity) {
    if (count <= 0) return 0;
    if (!text || count % 4 != 0 || (long long)capacity < (long long)count * 3 / 4 || !out) return -1;
    const DecodeTable& t = Table();
    unsigned char* o = (unsigned char*)out;
    int written = 0;
    unsigned acc = 0;
    int bits = 0;
    for (int i = 0; i < count; i++) {
        const unsigned char c = (unsigned char)text[i];
        if (c == '=') break;
        const int v = t.v[c];
        if (v < 0) return -1;
        acc = (acc << 6) | (unsigned)v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            o[written++] = (unsigned char)(acc >> bits);
            acc &= (1u << bits) - 1;
        }
    }
    return written;
}

int FbxBase64DecodeString(const char* text, void* out, int capacity) {
    return FbxBase64Decode(text, text ? (int)std::strlen(text) : 0, out, capacity);
}

void FbxBase64Alphabet(FbxString& out) { out = kAlphabet; }

}  // namespace fbxsdk
