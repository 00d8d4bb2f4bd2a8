// Stream page caches: reads and writes through the resident pages, the
// least-used page making room (the oldest among equals), dirty pages written
// back whole and the file cut back to the stream's size when it closes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kio_fixture.h"

using kio::File_Flag;
using kio_testing::Kio_Test;

namespace {

std::vector<uint32_t> resident_pages(kio::Stream* s) {
    std::vector<uint32_t> pages;
    for (const kio::Cache_Page& p : s->cache->resident) pages.push_back(p.page);
    return pages;
}

// A file of `size` bytes where byte i is 'a' + i % 26.
std::string letters(size_t size) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; i++) s[i] = char('a' + i % 26);
    return s;
}

TEST_F(Kio_Test, CachedReadsEvictTheLeastUsedPageTheOldestAmongEquals) {
    kio_testing::write_host_file(root + "/f", letters(5 * 16));
    struct Case {
        std::vector<uint32_t> reads;  // pages read in turn
        std::vector<uint32_t> left;   // resident afterwards, in load order
        uint64_t loads;               // pages read from the file
    } cases[] = {
        {{0, 0, 1, 2}, {0, 2}, 3},     // page 1 (used 0 times) against page 0 (once)
        {{0, 1, 2}, {1, 2}, 3},        // equal counts: the first loaded goes
        {{0, 1, 1, 0, 2}, {1, 2}, 3},  // 0 and 1 used once each
        {{0, 1, 1, 2, 0}, {1, 0}, 4},  // 0 went for 2, 2 for 0
        {{3, 3, 3, 4}, {3, 4}, 2},
    };
    for (const Case& c : cases) {
        kio::Stream_Result s = kio::open_path(&ctx, root + "/f", File_Flag::READ);
        ASSERT_TRUE(s.ok);
        ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 2}));
        EXPECT_TRUE(kio::stream_flags(s.stream) & File_Flag::CACHED);
        const uint64_t before = ctx.sys_mount->statistics.rd_bytes.load();
        for (uint32_t p : c.reads) {
            char b = 0;
            const kio::Count_Result r = kio::stream_read_at(s.stream, &b, 1, p * 16 + 3);
            ASSERT_TRUE(r.ok);
            EXPECT_EQ(b, char('a' + (p * 16 + 3) % 26));
        }
        EXPECT_EQ(resident_pages(s.stream), c.left) << c.reads.size();
        // A load reads a whole page; a resident page is not read again.
        EXPECT_EQ(ctx.sys_mount->statistics.rd_bytes.load() - before, 16 * c.loads) << c.reads.size();
        kio::stream_close(s.stream);
    }
}

TEST_F(Kio_Test, CachedReadsSpanPagesStopAtTheEndAndClearOk) {
    const std::string content = letters(40);
    kio_testing::write_host_file(root + "/f", content);
    kio::Stream_Result s = kio::open_path(&ctx, root + "/f", File_Flag::READ);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 4}));
    // The tail of page 0, the whole of page 1, the head of page 2.
    char b[30] = {};
    kio::Count_Result r = kio::stream_read_at(s.stream, b, 30, 5);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.count, 30u);
    EXPECT_EQ(std::string(b, 30), content.substr(5, 30));
    EXPECT_EQ(resident_pages(s.stream), (std::vector<uint32_t>{0, 1, 2}));
    // Five of the asked ten remain; then nothing, and ok stays off.
    r = kio::stream_read_at(s.stream, b, 10, 35);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.count, 5u);
    EXPECT_EQ(std::string(b, 5), content.substr(35, 5));
    EXPECT_TRUE(kio::stream_ok(s.stream));
    r = kio::stream_read_at(s.stream, b, 10, 40);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.count, 0u);
    EXPECT_FALSE(kio::stream_ok(s.stream));
    uint32_t v = 0;
    EXPECT_FALSE(kio::stream_read_value(s.stream, &v));
    EXPECT_EQ(kio::stream_size(s.stream).size, 40u);
    kio::stream_close(s.stream);
}

TEST_F(Kio_Test, DirtyPagesAreWrittenBackWholeAndTheFileEndsWhereTheStreamDoes) {
    kio::Stream_Result s = kio::open_path(&ctx, root + "/out", File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 1}));
    ASSERT_TRUE(kio::stream_write(s.stream, "0123456789", 10));
    EXPECT_EQ(kio_testing::read_host_file(root + "/out"), "");  // still in the cache
    // A write to page 1 evicts page 0: its whole 16 bytes reach the file.
    ASSERT_TRUE(kio::stream_write_at(s.stream, "XYZ", 3, 20).ok);
    EXPECT_EQ(kio_testing::read_host_file(root + "/out"), std::string("0123456789") + std::string(6, '\0'));
    EXPECT_EQ(kio::stream_size(s.stream).size, 23u);
    // Read back through the one slot: page 0 comes again from the file,
    // page 1 goes back there first.
    char b[23] = {};
    ASSERT_EQ(kio::stream_read_at(s.stream, b, 23, 0).count, 23u);
    EXPECT_EQ(std::string(b, 23), std::string("0123456789") + std::string(10, '\0') + "XYZ");
    EXPECT_TRUE(kio::stream_close(s.stream));
    EXPECT_EQ(kio_testing::read_host_file(root + "/out"), std::string("0123456789") + std::string(10, '\0') + "XYZ");
}

TEST_F(Kio_Test, PagesBeyondTheFileReadAsZerosAndTruncateCutsTheCache) {
    kio_testing::write_host_file(root + "/f", letters(20));
    kio::Stream_Result s = kio::open_path(&ctx, root + "/f", File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 4}));
    ASSERT_TRUE(kio::stream_write_at(s.stream, "!", 1, 50).ok);  // page 3, past the file
    // Page 1 holds the file's last four bytes, page 2 lies beyond the file.
    char b[32] = {};
    ASSERT_EQ(kio::stream_read_at(s.stream, b, 32, 16).count, 32u);
    EXPECT_EQ(std::string(b, 32), letters(20).substr(16) + std::string(28, '\0'));
    ASSERT_EQ(kio::stream_read_at(s.stream, b, 8, 48).count, 3u);
    EXPECT_EQ(std::string(b, 3), std::string(2, '\0') + "!");
    ASSERT_TRUE(kio::stream_truncate(s.stream, 18));
    EXPECT_EQ(kio::stream_size(s.stream).size, 18u);
    // Growing again shows zeros, not the bytes that were cut.
    ASSERT_TRUE(kio::stream_write_at(s.stream, "#", 1, 24).ok);
    ASSERT_EQ(kio::stream_read_at(s.stream, b, 7, 18).count, 7u);
    EXPECT_EQ(std::string(b, 7), std::string(6, '\0') + "#");
    EXPECT_TRUE(kio::stream_close(s.stream));
    EXPECT_EQ(kio_testing::read_host_file(root + "/f"), letters(18) + std::string(6, '\0') + "#");
}

TEST_F(Kio_Test, OnlyAWorkablePolicyGivesAStreamACache) {
    kio_testing::write_host_file(root + "/f", "abc");
    struct Case {
        kio::Cache_Policy policy;
        bool attached;
    } cases[] = {
        {{0, 0}, false},
        {{4096, 0}, false},
        {{0, 8}, false},
        {{1ull << 40, 4}, false},
        {{4096, 1ull << 40}, false},
        {{4096, 256}, true},
        {{2u << 20, 8}, true},
        {{1, 1}, true},
    };
    for (const Case& c : cases) {
        kio::Stream_Result s = kio::open_path(&ctx, root + "/f", File_Flag::READ);
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(kio::stream_attach_cache(s.stream, c.policy), c.attached) << c.policy.page_size;
        EXPECT_FALSE(kio::stream_attach_cache(s.stream, {4096, 4}) && c.attached);  // never twice
        char b[3] = {};
        ASSERT_EQ(kio::stream_read_at(s.stream, b, 3, 0).count, 3u);
        EXPECT_EQ(std::string(b, 3), "abc");
        kio::stream_close(s.stream);
    }
}

// A mount that takes no bytes: an eviction whose write-back writes nothing
// gives no page, and a close that cannot write the last pages says so.
uint64_t write_nothing(kio::Mount*, kio::File*, const void*, uint64_t, uint64_t) { return 0; }

TEST_F(Kio_Test, AWriteBackThatWritesNothingKeepsThePageAndFailsTheClose) {
    kio::Mount_Operations full = kio::mem_operations;
    full.write_at = &write_nothing;
    kio::Mount_Request request;
    ASSERT_TRUE(kio::mount(&ctx, "full", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, &full, request).ok);
    kio::Stream_Result s = kio::open_path(&ctx, "full://f", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 1}));
    ASSERT_TRUE(kio::stream_write_at(s.stream, "abc", 3, 0).ok);  // held in the cache
    const kio::Count_Result r = kio::stream_write_at(s.stream, "x", 1, 40);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(resident_pages(s.stream), std::vector<uint32_t>{0});  // the dirty page stays
    EXPECT_TRUE(s.stream->cache->resident[0].dirty);
    kio::stream_reset(s.stream);
    char b[3] = {};
    ASSERT_EQ(kio::stream_read_at(s.stream, b, 3, 0).count, 3u);
    EXPECT_EQ(std::string(b, 3), "abc");
    EXPECT_FALSE(kio::stream_close(s.stream));
}

// A mount with room for a few bytes: each write takes what still fits and
// then nothing, as a host write on a disk that fills up. The bytes up to the
// stream's end must all reach the file for the close to succeed; the rest of
// the page may be cut off.
uint64_t room = 0;
uint64_t write_what_fits(kio::Mount* m, kio::File* f, const void* data, uint64_t size, uint64_t offset) {
    const uint64_t n = std::min(size, room);
    room -= n;
    return n == 0 ? 0 : kio::mem_operations.write_at(m, f, data, n, offset);
}

TEST_F(Kio_Test, AWriteBackCutShortBeforeTheStreamsEndFailsTheCloseAndTheEviction) {
    kio::Mount_Operations small = kio::mem_operations;
    small.write_at = &write_what_fits;
    kio::Mount_Request request;
    ASSERT_TRUE(kio::mount(&ctx, "small", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, &small, request).ok);
    struct Case {
        uint64_t room;
        bool evicted, closed;
    } cases[] = {
        {100, true, true},  // the whole page
        {12, true, true},   // the ten bytes and a part of the zeros after them
        {10, true, true},   // exactly the ten bytes
        {9, false, false},  // the last byte is lost
        {0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        kio::Stream_Result s =
            kio::open_path(&ctx, "small://f", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
        ASSERT_TRUE(s.ok);
        ASSERT_TRUE(kio::stream_attach_cache(s.stream, {16, 1}));
        ASSERT_TRUE(kio::stream_write(s.stream, "0123456789", 10));
        room = c.room;
        // The write to page 1 evicts page 0 first.
        char x = 'x';
        EXPECT_EQ(kio::stream_write_at(s.stream, &x, 1, 20).ok, c.evicted);
        if (!c.evicted) {
            EXPECT_TRUE(s.stream->cache->resident[0].dirty);
            kio::stream_reset(s.stream);
        }
        room = c.evicted ? 100 : c.room;
        EXPECT_EQ(kio::stream_close(s.stream), c.closed);
        if (!c.closed) continue;
        kio::Stream_Result r = kio::open_path(&ctx, "small://f", File_Flag::READ);
        ASSERT_TRUE(r.ok);
        char b[32] = {};
        EXPECT_EQ(kio::stream_read_at(r.stream, b, 32, 0).count, 21u);
        EXPECT_EQ(std::string(b, 21), std::string("0123456789") + std::string(10, '\0') + "x");
        kio::stream_close(r.stream);
    }
}

}  // namespace
