#include "base/context_random.h"

#include <cstring>

#include "base/platform.h"

namespace base {
namespace {

// xoshiro256** with its state seeded once per thread from the system.
struct Default_State {
    uint64_t s[4] = {0, 0, 0, 0};
    bool seeded = false;
};

thread_local Default_State default_state;
thread_local Random_Generator current;

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t default_next() {
    Default_State& st = default_state;
    if (!st.seeded) {
        uint64_t seed = 0;
        if (!random_bytes(&seed, sizeof seed)) seed = monotonic_ns() ^ (uint64_t(current_thread_id()) << 32);
        for (uint64_t& word : st.s) word = splitmix64(seed);
        st.seeded = true;
    }
    uint64_t* s = st.s;
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotl(s[3], 45);
    return result;
}

void default_fill(void*, void* bytes, size_t size) {
    auto* out = static_cast<unsigned char*>(bytes);
    while (size > 0) {
        uint64_t v = default_next();
        size_t n = size < 8 ? size : 8;
        for (size_t i = 0; i < n; i++) out[i] = static_cast<unsigned char>(v >> (8 * i));
        out += n;
        size -= n;
    }
}

}  // namespace

Random_Generator context_random_generator() { return current; }

Random_Generator set_context_random_generator(const Random_Generator& generator) {
    Random_Generator previous = current;
    current = generator;
    return previous;
}

void context_random_bytes(void* bytes, size_t size) {
    if (current.procedure) current.procedure(current.data, bytes, size);
    else default_fill(nullptr, bytes, size);
}

uint64_t context_random_u64() {
    unsigned char b[8];
    context_random_bytes(b, sizeof b);
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = (v << 8) | b[i];
    return v;
}

}  // namespace base
