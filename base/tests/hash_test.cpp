#include <gtest/gtest.h>

#include "base/hash.h"

TEST(Hash, KnownFnvValues) {
    // Reference values of the FNV test suite.
    struct Case { const char* text; uint32_t a32; uint64_t a64; uint32_t one32; uint64_t one64; };
    const Case cases[] = {
        {"", 0x811c9dc5u, 0xcbf29ce484222325ull, 0x811c9dc5u, 0xcbf29ce484222325ull},
        {"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull, 0x050c5d7eu, 0xaf63bd4c8601b7beull},
        {"foobar", 0xbf9cf968u, 0x85944171f73967e8ull, 0x31f0b262u, 0x340d8765a4dda9c2ull},
    };
    for (const Case& c : cases) {
        std::string_view s = c.text;
        EXPECT_EQ(base::fnv1a_32(s), c.a32) << c.text;
        EXPECT_EQ(base::fnv1a_64(s), c.a64) << c.text;
        EXPECT_EQ(base::fnv1_32(s.data(), s.size()), c.one32) << c.text;
        EXPECT_EQ(base::fnv1_64(s.data(), s.size()), c.one64) << c.text;
    }
}
