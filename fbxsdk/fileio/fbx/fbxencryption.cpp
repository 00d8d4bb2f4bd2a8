#include "fbxsdk/fileio/fbx/fbxencryption.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <random>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

namespace {

// Key derivation rounds: slow enough to make guessing costly.
const int kRounds = 100000;

uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

struct Sha256 {
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    uint8_t block[64] = {};
    size_t used = 0;
    uint64_t total = 0;

    void Compress(const uint8_t* p) {
        static const uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        for (int i = 0; i < 16; i++)
            w[i] = (uint32_t)p[i * 4] << 24 | (uint32_t)p[i * 4 + 1] << 16 | (uint32_t)p[i * 4 + 2] << 8 | p[i * 4 + 3];
        for (int i = 16; i < 64; i++) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; i++) {
            const uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
    }
    void Add(const uint8_t* p, size_t n) {
        total += n;
        while (n > 0) {
            const size_t take = std::min(n, sizeof block - used);
            std::memcpy(block + used, p, take);
            used += take;
            p += take;
            n -= take;
            if (used == sizeof block) {
                Compress(block);
                used = 0;
            }
        }
    }
    void Finish(uint8_t out[32]) {
        const uint64_t bits = total * 8;
        const uint8_t one = 0x80, zero = 0;
        Add(&one, 1);
        while (used != 56) Add(&zero, 1);
        uint8_t length[8];
        for (int i = 0; i < 8; i++) length[i] = (uint8_t)(bits >> (56 - 8 * i));
        Add(length, 8);
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 4; k++) out[i * 4 + k] = (uint8_t)(h[i] >> (24 - 8 * k));
    }
};

// HMAC-SHA-256 with the key's pads prepared once.
struct Hmac {
    Sha256 inner, outer;
    explicit Hmac(const std::string& key) {
        uint8_t k[64] = {};
        if (key.size() > 64)
            FbxSha256((const uint8_t*)key.data(), key.size(), k);
        else
            std::memcpy(k, key.data(), key.size());
        uint8_t ipad[64], opad[64];
        for (int i = 0; i < 64; i++) {
            ipad[i] = k[i] ^ 0x36;
            opad[i] = k[i] ^ 0x5c;
        }
        inner.Add(ipad, 64);
        outer.Add(opad, 64);
    }
    void Mac(const uint8_t* data, size_t n, uint8_t out[32]) const {
        Sha256 a = inner;
        a.Add(data, n);
        uint8_t digest[32];
        a.Finish(digest);
        Sha256 b = outer;
        b.Add(digest, 32);
        b.Finish(out);
    }
};

void DeriveKey(const std::string& password, const uint8_t salt[16], FbxFileProtection& out) {
    std::memcpy(out.salt, salt, 16);
    FbxPbkdf2Sha256(password, salt, 16, kRounds, out.key, 16);
    Twofish* t = FbxTwofishCreate(out.key);
    const uint8_t zero[16] = {};
    FbxTwofishEncrypt(t, zero, out.check);
    FbxTwofishDestroy(t);
}

template <class T> T Load(const uint8_t* p) {
    T v = 0;
    for (size_t i = 0; i < sizeof(T); i++) v |= (T)p[i] << (8 * i);
    return v;
}

// The layout of a binary FBX file's records: the version's header width,
// and the end of the first top-level record. False when it is none.
bool FirstRecord(const uint8_t* data, size_t size, bool& wide, uint64_t& end) {
    static const char magic[] = "Kaydara FBX Binary  ";
    if (size < 27 + 13 || std::memcmp(data, magic, 20) != 0) return false;
    const uint32_t version = Load<uint32_t>(data + 23);
    wide = version >= 7500;
    if (size < 27 + (wide ? 25u : 13u)) return false;
    end = wide ? Load<uint64_t>(data + 27) : Load<uint32_t>(data + 27);
    return end > 27 && end <= size;
}

}  // namespace

void FbxSha256(const uint8_t* data, size_t size, uint8_t out[32]) {
    Sha256 s;
    s.Add(data, size);
    s.Finish(out);
}

void FbxPbkdf2Sha256(const std::string& password, const uint8_t* salt, size_t salt_size, int rounds, uint8_t* out,
                     size_t out_size) {
    const Hmac mac(password);
    std::vector<uint8_t> first(salt, salt + salt_size);
    first.resize(salt_size + 4);
    for (uint32_t block = 1; out_size > 0; block++) {
        for (int k = 0; k < 4; k++) first[salt_size + k] = (uint8_t)(block >> (24 - 8 * k));
        uint8_t u[32], t[32];
        mac.Mac(first.data(), first.size(), u);
        std::memcpy(t, u, 32);
        for (int r = 1; r < rounds; r++) {
            mac.Mac(u, 32, u);
            for (int k = 0; k < 32; k++) t[k] ^= u[k];
        }
        const size_t take = std::min<size_t>(out_size, 32);
        std::memcpy(out, t, take);
        out += take;
        out_size -= take;
    }
}

bool FbxMakeFileProtection(const std::string& password, FbxFileProtection& out) {
    uint8_t salt[16];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read((char*)salt, sizeof salt)) return false;
    DeriveKey(password, salt, out);
    return true;
}

bool FbxOpenFileProtection(const std::string& password, const uint8_t salt[16], const uint8_t check[16],
                           FbxFileProtection& out) {
    DeriveKey(password, salt, out);
    // Compared in full whatever differs first.
    uint8_t diff = 0;
    for (int i = 0; i < 16; i++) diff |= out.check[i] ^ check[i];
    return diff == 0;
}

namespace {

// Protection 1: counter mode, the same operation both ways.
void CounterModeBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection, uint64_t end) {
    Twofish* t = FbxTwofishCreate(protection.key);
    // Counter blocks: the salt's first half, then the block number from 1.
    uint8_t counter[16], stream[16];
    std::memcpy(counter, protection.salt, 8);
    uint64_t block = 1;
    for (size_t at = (size_t)end; at < bytes.size(); at += 16, block++) {
        for (int k = 0; k < 8; k++) counter[8 + k] = (uint8_t)(block >> (56 - 8 * k));
        FbxTwofishEncrypt(t, counter, stream);
        for (size_t k = 0; k < 16 && at + k < bytes.size(); k++) bytes[at + k] ^= stream[k];
    }
    FbxTwofishDestroy(t);
}


// A file over a byte vector, read and written through the SDK's stream
// interface, so that the cipher file layer can sit on it.
class VectorStream : public FbxStream {
public:
    explicit VectorStream(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    EState GetState() override { return open_ ? eOpen : eClosed; }
    bool Open(void*) override { return open_ = true; }
    bool Close() override {
        open_ = false;
        return true;
    }
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override {
        if (bytes_.size() < position_ + size) bytes_.resize(position_ + size);
        std::memcpy(bytes_.data() + position_, data, size);
        position_ += size;
        return size;
    }
    size_t Read(void* data, size_t size) const override {
        const size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
        std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int origin) override {
        const int64_t base = origin == FbxFile::eCurrent ? (int64_t)position_
                             : origin == FbxFile::eEnd   ? (int64_t)bytes_.size()
                                                         : 0;
        position_ = (size_t)std::max<int64_t>(0, base + offset);
    }
    int64_t GetPosition() const override { return (int64_t)position_; }
    void SetPosition(int64_t position) override { Seek(position, FbxFile::eBegin); }
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    std::vector<uint8_t>& bytes_;
    mutable size_t position_ = 0;
    bool open_ = false;
};

// Protection 2: the body through the cipher file layer, whose header offset
// is the end of the header record.
bool BlockLayerBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection, uint64_t end, bool encrypt) {
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + (std::ptrdiff_t)end);
    std::vector<uint8_t> source;
    if (!encrypt) source = bytes;
    VectorStream stream(encrypt ? out : source);
    FbxFileLayer inner;
    if (!inner.Open(&stream, nullptr, encrypt ? "w+b" : "rb")) return false;
    inner.Seek((int64_t)end);
    FbxCipherFileLayer layer(protection.key, (int64_t)end, &inner, encrypt ? FbxFileLayer::eWrite : FbxFileLayer::eRead,
                             false);
    layer.Seek((int64_t)end);
    bool ok = true;
    if (encrypt) {
        const size_t n = bytes.size() - (size_t)end;
        ok = layer.Write(bytes.data() + end, n) == n;
    } else {
        uint8_t piece[4096];
        for (size_t n; (n = layer.Read(piece, sizeof piece)) > 0;) out.insert(out.end(), piece, piece + n);
    }
    layer.Close();
    inner.Close();
    if (ok) bytes = std::move(out);
    return ok;
}

bool CipherBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection, uint64_t header_end, bool encrypt) {
    bool wide = false;
    uint64_t end = 0;
    if (!FirstRecord(bytes.data(), bytes.size(), wide, end)) return false;
    if (header_end != 0 && header_end != end) return false;
    if (protection.type == 1) {
        CounterModeBody(bytes, protection, end);
        return true;
    }
    return protection.type == 2 && BlockLayerBody(bytes, protection, end, encrypt);
}

}  // namespace

bool FbxEncryptFileBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection, uint64_t header_end) {
    return CipherBody(bytes, protection, header_end, true);
}

bool FbxDecryptFileBody(std::vector<uint8_t>& bytes, const FbxFileProtection& protection) {
    return CipherBody(bytes, protection, 0, false);
}

bool FbxReadFileProtection(const uint8_t* data, size_t size, uint8_t salt[16], uint8_t check[16], int* kind) {
    bool wide = false;
    uint64_t end = 0;
    if (!FirstRecord(data, size, wide, end)) return false;
    const size_t head = wide ? 25 : 13;
    // The first record's own values, then its children.
    const uint64_t list = wide ? Load<uint64_t>(data + 27 + 16) : Load<uint32_t>(data + 27 + 8);
    if (list > end) return false;
    uint64_t p = 27 + head - 1 + 1 + data[27 + head - 1] + list;
    int type = 0;
    bool have_salt = false, have_check = false;
    while (p + head <= end) {
        const uint64_t child_end = wide ? Load<uint64_t>(data + p) : Load<uint32_t>(data + p);
        if (child_end == 0 || child_end <= p || child_end > end) break;
        const uint64_t values = wide ? Load<uint64_t>(data + p + 8) : Load<uint32_t>(data + p + 4);
        const uint8_t name_length = data[p + head - 1];
        const uint64_t value_at = p + head + name_length;
        if (value_at > child_end) break;
        const std::string name((const char*)data + p + head, name_length);
        if (values >= 1 && value_at + 5 <= child_end) {
            const uint8_t code = data[value_at];
            if (name == "EncryptionType" && code == 'I') type = (int)Load<uint32_t>(data + value_at + 1);
            if ((name == "EncryptionSalt" || name == "EncryptionCheck") && code == 'R' &&
                Load<uint32_t>(data + value_at + 1) == 16 && value_at + 5 + 16 <= child_end) {
                std::memcpy(name == "EncryptionSalt" ? salt : check, data + value_at + 5, 16);
                (name == "EncryptionSalt" ? have_salt : have_check) = true;
            }
        }
        p = child_end;
    }
    if (kind) *kind = type;
    return (type == 1 || type == 2) && have_salt && have_check;
}

int FbxUnprotectFile(const char* file, const void* data, size_t size, const std::string& password,
                     std::vector<uint8_t>& out, FbxStatus& status) {
    out.clear();
    std::vector<uint8_t> bytes;
    if (file) {
        // The header record alone says whether the file is encrypted.
        std::ifstream in(file, std::ios::binary);
        uint8_t head[27 + 25] = {};
        if (!in.read((char*)head, sizeof head)) return 0;
        uint8_t salt[16], check[16];
        uint64_t end = 0;
        for (int k = 0; k < 8; k++) end |= (uint64_t)head[27 + k] << (8 * k);
        const uint32_t version = head[23] | head[24] << 8 | head[25] << 16 | (uint32_t)head[26] << 24;
        if (version < 7500) end &= 0xFFFFFFFFu;
        if (end <= sizeof head || end > (64u << 20)) return 0;
        bytes.resize((size_t)end);
        in.seekg(0);
        if (!in.read((char*)bytes.data(), (std::streamsize)end) ||
            !FbxReadFileProtection(bytes.data(), bytes.size(), salt, check))
            return 0;
        in.seekg(0, std::ios::end);
        const std::streamoff total = in.tellg();
        bytes.resize((size_t)total);
        in.seekg(0);
        if (total <= 0 || !in.read((char*)bytes.data(), total)) {
            status.SetCode(FbxStatus::eFailure, "Unable to open file '%s'", file);
            return -1;
        }
    } else {
        uint8_t salt[16], check[16];
        if (!data || !FbxReadFileProtection((const uint8_t*)data, size, salt, check)) return 0;
        bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
    }
    // A damaged protected file is refused before anything is decrypted.
    if (!FbxCheckCrcTrailer(bytes.data(), bytes.size())) {
        status.SetCode(FbxStatus::eFailure, "CRC check failed");
        return -1;
    }
    bytes.resize(bytes.size() - 4);
    uint8_t salt[16], check[16];
    int type = 0;
    FbxReadFileProtection(bytes.data(), bytes.size(), salt, check, &type);
    FbxFileProtection protection;
    if (!FbxOpenFileProtection(password, salt, check, protection)) {
        status.SetCode(FbxStatus::ePasswordError, "Wrong password");
        return -1;
    }
    protection.type = type;
    if (!FbxDecryptFileBody(bytes, protection)) {
        status.SetCode(FbxStatus::eInvalidFile, "File is corrupted: '%s'", file ? file : "memory");
        return -1;
    }
    out = std::move(bytes);
    return 1;
}

}  // namespace fbxsdk
