// The memory kind: growth, read-only links, one-shot buffers and the name
// space operations.
#include <algorithm>

#include "kio/mem_mount.h"
#include "kio_fixture.h"

using kio::File_Flag;
using kio_testing::Kio_Test;

namespace {

kio::Mem_File* mem_file(kio::Stream* s) { return reinterpret_cast<kio::Mem_File*>(s->file); }

TEST(Mem_Growth, CapacityRule) {
    kio::Mem_File f;
    std::vector<uint64_t> seen;
    for (uint64_t size = 1; size <= 60; ++size) {
        ASSERT_TRUE(kio::mem_fs_file_resize(&f, size));
        if (seen.empty() || seen.back() != f.capacity) seen.push_back(f.capacity);
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{1, 3, 6, 10, 16, 25, 39, 60}));
    std::pmr::new_delete_resource()->deallocate(f.data, f.capacity, 1);
    f.data = nullptr;
}

TEST_F(Kio_Test, MemWriteGrowsAndTruncateKeepsBytes) {
    kio::Stream_Result s = kio::open_path(&ctx, "mem://f", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(kio::stream_write_at(s.stream, "abcde", 5, 10).count, 5u);
    EXPECT_EQ(kio::stream_size(s.stream).size, 15u);
    EXPECT_EQ(mem_file(s.stream)->capacity, 16u);
    char buf[15];
    ASSERT_EQ(kio::stream_read_at(s.stream, buf, 15, 0).count, 15u);
    EXPECT_EQ(std::string(buf, 15), std::string(10, '\0') + "abcde");
    EXPECT_NE(mem_file(s.stream)->mtime, 0);
    EXPECT_NE(mem_file(s.stream)->atime, 0);
    EXPECT_TRUE(kio::stream_truncate(s.stream, 4));
    EXPECT_EQ(kio::stream_size(s.stream).size, 4u);
    EXPECT_TRUE(kio::stream_truncate(s.stream, 15));
    EXPECT_EQ(mem_file(s.stream)->capacity, 16u);
    ASSERT_EQ(kio::stream_read_at(s.stream, buf, 15, 0).count, 15u);
    EXPECT_EQ(std::string(buf + 10, 5), "abcde");   // the old bytes show again
    EXPECT_EQ(kio::stream_write_at(s.stream, "x", 0, 0).count, 0u);
    kio::stream_close(s.stream);
}

TEST_F(Kio_Test, MemOpenRules) {
    EXPECT_FALSE(kio::open_path(&ctx, "mem://missing", File_Flag::READ).ok);
    EXPECT_FALSE(kio::open_path(&ctx, "mem://a/b", File_Flag::WRITE | File_Flag::CREATE).ok);   // no folder a
    EXPECT_TRUE(ctx.mem_mount->operations->mkdir(ctx.mem_mount, "a"));
    kio::Stream_Result s = kio::open_path(&ctx, "mem://a/b", File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(kio::stream_write(s.stream, "keep", 4));
    EXPECT_FALSE(kio::open_path(&ctx, "mem://a/b", File_Flag::READ).ok);                        // open once
    EXPECT_FALSE(kio::open_path(&ctx, "mem://a/b", File_Flag::WRITE | File_Flag::CREATE).ok);   // not over an open file
    EXPECT_FALSE(kio::remove(&ctx, "mem://a/b"));
    kio::stream_close(s.stream);
    kio::Bytes_Result back = kio::read_entire_file(&ctx, "mem://a/b");
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(std::string(back.data.begin(), back.data.end()), "keep");
    // CREATE replaces a closed file.
    s = kio::open_path(&ctx, "mem://a/b", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(kio::stream_size(s.stream).size, 0u);
    kio::stream_close(s.stream);
    // A folder is not replaced by a file.
    EXPECT_FALSE(kio::open_path(&ctx, "mem://a", File_Flag::WRITE | File_Flag::CREATE).ok);
    EXPECT_EQ(kio::query(&ctx, "mem://a").kind, kio::Ent_Kind::DIRECTORY);
}

TEST_F(Kio_Test, MemLinkedBuffers) {
    static const char data[] = "linked bytes";
    const std::string p0 = kio::mem_link_bytes(&ctx, data, 12, false);
    const std::string p1 = kio::mem_link_bytes(&ctx, data, 12, true);
    const std::string p2 = kio::mem_link_bytes(&ctx, nullptr, 0, false);
    EXPECT_EQ(p0, "mem:///tmp/0");
    EXPECT_EQ(p1, "mem:///tmp/1");
    EXPECT_EQ(p2, "mem:///tmp/2");
    // Not copied: readable, never writable.
    EXPECT_FALSE(kio::open_path(&ctx, p0, File_Flag::READ | File_Flag::WRITE).ok);
    kio::Stream_Result r = kio::open_path(&ctx, p0, File_Flag::READ);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(kio::stream_write_at(r.stream, "X", 1, 0).ok);
    EXPECT_EQ(std::string(data), "linked bytes");
    kio::stream_close(r.stream);
    EXPECT_FALSE(kio::query(&ctx, p0).ok);   // one-shot: gone after its close
    // An empty link is owned and grows.
    kio::Stream_Result e = kio::open_path(&ctx, p2, File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(e.ok);
    EXPECT_TRUE(kio::stream_write(e.stream, "grown", 5));
    EXPECT_EQ(kio::stream_size(e.stream).size, 5u);
    // Slots are reused once free.
    kio::Stream_Result one = kio::open_path(&ctx, p1, File_Flag::READ);
    ASSERT_TRUE(one.ok);
    kio::stream_close(one.stream);
    EXPECT_EQ(kio::mem_link_bytes(&ctx, data, 1, true), "mem:///tmp/0");
    EXPECT_EQ(kio::mem_link_bytes(&ctx, data, 1, true), "mem:///tmp/1");
    for (int i = 3; i < 8; ++i) EXPECT_EQ(kio::mem_link_bytes(&ctx, data, 1, true), "mem:///tmp/" + std::to_string(i));
    EXPECT_EQ(kio::mem_link_bytes(&ctx, data, 1, true), "mem:///tmp/64");   // only 8 slots a word
    kio::stream_close(e.stream);
    // A copy of nothing is owned and empty, whatever pointer came with it.
    const std::string none = kio::mem_link_bytes(&ctx, data, 0, true);
    kio::Stream_Result z = kio::open_path(&ctx, none, File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(z.ok);
    EXPECT_EQ(kio::stream_size(z.stream).size, 0u);
    EXPECT_TRUE(kio::stream_write(z.stream, "ab", 2));
    kio::stream_close(z.stream);
    EXPECT_EQ(std::string(data), "linked bytes");
    // The root lists one folder "tmp" with zero times.
    kio::List_Result l = kio::list(&ctx, "mem://");
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.ents.size(), 1u);
    EXPECT_EQ(l.ents[0].name, "tmp");
    EXPECT_EQ(l.ents[0].kind, kio::Ent_Kind::DIRECTORY);
    EXPECT_EQ(l.ents[0].mtime, 0);
    EXPECT_EQ(kio::path_dirname(&ctx, "mem:///tmp/64"), "mem:///tmp");
}

TEST_F(Kio_Test, MemNameSpace) {
    kio::Mount* m = ctx.mem_mount;
    auto* ops = m->operations;
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://f", "x"));
    EXPECT_FALSE(ops->mkdir(m, "f"));    // a file is there
    EXPECT_TRUE(ops->mkdir(m, "d/e"));   // parents too
    EXPECT_TRUE(ops->mkdir(m, "d/./e/"));
    EXPECT_EQ(kio::query(&ctx, "mem://d").kind, kio::Ent_Kind::DIRECTORY);
    EXPECT_FALSE(ops->rmdir(m, "d"));    // not empty
    EXPECT_FALSE(ops->rmdir(m, "f"));    // a file
    EXPECT_FALSE(ops->rmdir(m, "nope"));
    EXPECT_TRUE(ops->rmdir(m, "d/e"));
    EXPECT_TRUE(ops->rmdir(m, "d"));
    EXPECT_FALSE(kio::query(&ctx, "mem://d").ok);

    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://g", "y"));
    EXPECT_FALSE(kio::rename(&ctx, "mem://f", "mem://g"));   // onto an existing name
    EXPECT_TRUE(kio::rename(&ctx, "mem://f", "mem://h"));
    EXPECT_FALSE(kio::open_path(&ctx, "mem://f", File_Flag::READ).ok);
    kio::Bytes_Result h = kio::read_entire_file(&ctx, "mem://h");
    EXPECT_EQ(std::string(h.data.begin(), h.data.end()), "x");
    EXPECT_FALSE(kio::rename(&ctx, "mem://missing", "mem://z"));

    kio::List_Result l = kio::list(&ctx, "mem://");
    ASSERT_TRUE(l.ok);
    std::vector<std::string> names;
    for (const kio::Ent& e : l.ents) names.push_back(e.name);
    // A rename rebuilds the tree, so the order is the rebuild's.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"g", "h"}));
    EXPECT_NE(l.ents[0].atime, 0);
    EXPECT_FALSE(kio::list(&ctx, "mem://h").ok);
    EXPECT_FALSE(kio::list(&ctx, "mem://nope").ok);

    EXPECT_EQ(kio::path_absname(&ctx, "mem://h").text, "mem://h");
    EXPECT_TRUE(kio::remove(&ctx, "mem://./h"));
    EXPECT_FALSE(kio::remove(&ctx, "mem://h"));
}

TEST_F(Kio_Test, MemRootedPathsLieInTheTopFolder) {
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem:///x", "rooted"));
    kio::Bytes_Result back = kio::read_entire_file(&ctx, "mem:///x");
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(std::string(back.data.begin(), back.data.end()), "rooted");
    EXPECT_EQ(kio::query(&ctx, "mem:///").kind, kio::Ent_Kind::DIRECTORY);
    EXPECT_EQ(kio::query(&ctx, "mem:///x").kind, kio::Ent_Kind::FILE);
    EXPECT_FALSE(kio::query(&ctx, "mem://x").ok);   // stored under its own name
    std::vector<std::string> top, rooted;
    for (const kio::Ent& e : kio::list(&ctx, "mem://").ents) top.push_back(e.name);
    for (const kio::Ent& e : kio::list(&ctx, "mem:///").ents) rooted.push_back(e.name);
    EXPECT_EQ(top, (std::vector<std::string>{"x"}));
    EXPECT_EQ(rooted, top);
    EXPECT_TRUE(ctx.mem_mount->operations->mkdir(ctx.mem_mount, "/"));
    EXPECT_FALSE(ctx.mem_mount->operations->rmdir(ctx.mem_mount, "/"));   // not empty
    EXPECT_TRUE(kio::remove(&ctx, "mem:///x"));
    EXPECT_TRUE(kio::list(&ctx, "mem:///").ents.empty());
}

TEST_F(Kio_Test, MemRemoveOnCloseOfAMemoryStream) {
    const std::string p = kio::mem_link_bytes(&ctx, "zz", 2, true);
    kio::Find_Result r = kio::find_mount_for_path(&ctx, p);
    kio::Stream_Result s = kio::stream_open_file_on(&ctx, r.mount, r.rest, File_Flag::READ | File_Flag::REMOVE_ON_CLOSE);
    ASSERT_TRUE(s.ok);
    kio::stream_close(s.stream);
    EXPECT_FALSE(kio::query(&ctx, p).ok);
}

}  // namespace
