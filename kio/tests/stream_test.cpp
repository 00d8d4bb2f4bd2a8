// Streams: opening rules, positioned and sequential transfers, the sticky ok
// flag, removal on close, whole-file helpers and fixed-size values.
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <thread>

#include "base/platform.h"
#include "kio_fixture.h"

using kio::File_Flag;
using kio_testing::Kio_Test;

namespace {

std::string text_of(const kio::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST_F(Kio_Test, InvalidFlagCombinationsFail) {
    const uint8_t bad[] = {0, File_Flag::APPEND, File_Flag::READ | File_Flag::APPEND, File_Flag::CREATE,
                           File_Flag::REMOVE_ON_CLOSE};
    for (uint8_t flags : bad) {
        EXPECT_FALSE(kio::open_path(&ctx, "mem://f", flags | File_Flag::CREATE).ok) << int(flags);
        EXPECT_FALSE(kio::open_path(&ctx, root + "/f", flags).ok) << int(flags);
    }
    EXPECT_EQ(ctx.sys_mount->statistics.total_files.load(), 0u);
    EXPECT_FALSE(kio::stream_open_file_on(&ctx, nullptr, "x", File_Flag::READ).ok);
}

TEST_F(Kio_Test, HostWritersAlsoReadExceptUnderProcAndSys) {
    kio::Stream_Result w = kio::open_path(&ctx, root + "/a.txt", File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(kio::stream_flags(w.stream), File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    EXPECT_EQ(kio::stream_path(w.stream), root + "/a.txt");
    kio::stream_close(w.stream);
    kio::Stream_Result p = kio::open_path(&ctx, "/proc/self/comm", File_Flag::WRITE);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(kio::stream_flags(p.stream), File_Flag::WRITE);
    kio::stream_close(p.stream);
    // Other mounts keep the flags they were given.
    kio::Stream_Result m = kio::open_path(&ctx, "mem://x", File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(kio::stream_flags(m.stream), File_Flag::WRITE | File_Flag::CREATE);
    kio::stream_close(m.stream);
}

TEST_F(Kio_Test, AppendStartsAtTheEnd) {
    kio_testing::write_host_file(home + "/log.txt", "abc");
    kio::Stream_Result s = kio::open_path(&ctx, "home://log.txt", File_Flag::READ | File_Flag::WRITE | File_Flag::APPEND);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(kio::stream_cursor(s.stream), 3u);
    EXPECT_TRUE(kio::stream_write(s.stream, "def", 3));
    EXPECT_EQ(kio::stream_cursor(s.stream), 6u);
    kio::stream_close(s.stream);
    EXPECT_EQ(kio_testing::read_host_file(home + "/log.txt"), "abcdef");
}

TEST_F(Kio_Test, ReadingAtTheEndClearsOkUntilReset) {
    for (const std::string& path : {std::string("mem://f"), root + "/f"}) {
        ASSERT_TRUE(kio::write_entire_file(&ctx, path, "12345"));
        kio::Stream_Result s = kio::open_path(&ctx, path, File_Flag::READ | File_Flag::WRITE);
        ASSERT_TRUE(s.ok) << path;
        char buf[8] = {};
        kio::Count_Result r = kio::stream_read_at(s.stream, buf, 8, 2);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.count, 3u);   // short is not a failure
        EXPECT_TRUE(kio::stream_ok(s.stream));
        r = kio::stream_read_at(s.stream, buf, 8, 5);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.count, 0u);
        EXPECT_FALSE(kio::stream_ok(s.stream));
        EXPECT_FALSE(kio::stream_write(s.stream, "x", 1));
        EXPECT_FALSE(kio::stream_read(s.stream, buf, 1));
        EXPECT_FALSE(kio::stream_flush(s.stream));
        EXPECT_FALSE(kio::stream_seek(s.stream, 0, kio::Seek_From::START));
        // Positioned reads do not look at ok.
        EXPECT_TRUE(kio::stream_read_at(s.stream, buf, 1, 0).ok);
        kio::stream_reset(s.stream);
        EXPECT_TRUE(kio::stream_ok(s.stream));
        EXPECT_TRUE(kio::stream_read(s.stream, buf, 5));
        EXPECT_EQ(std::string(buf, 5), "12345");
        EXPECT_EQ(kio::stream_cursor(s.stream), 5u);
        EXPECT_FALSE(kio::stream_read(s.stream, buf, 1));   // past the end: cursor stays
        EXPECT_EQ(kio::stream_cursor(s.stream), 5u);
        kio::stream_close(s.stream);
    }
}

TEST_F(Kio_Test, SeekFromTheCursorStaysInsideTheFile) {
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://f", "0123456789"));
    kio::Stream_Result s = kio::open_path(&ctx, "mem://f", File_Flag::READ);
    ASSERT_TRUE(s.ok);
    struct Step {
        int64_t offset;
        uint64_t cursor;
    };
    const Step steps[] = {{4, 4}, {7, 4}, {6, 10}, {1, 10}, {-11, 10}, {-10, 0}, {-1, 0}, {3, 3}};
    for (const Step& step : steps) {
        kio::stream_seek(s.stream, step.offset, kio::Seek_From::CURSOR);
        EXPECT_EQ(kio::stream_cursor(s.stream), step.cursor) << step.offset;
    }
    uint8_t v = 0;
    EXPECT_TRUE(kio::stream_read_value(s.stream, &v));
    EXPECT_EQ(v, '3');
    EXPECT_TRUE(kio::stream_seek(s.stream, 20, kio::Seek_From::START));   // from the start: any offset
    EXPECT_EQ(kio::stream_cursor(s.stream), 20u);
    kio::stream_close(s.stream);
}

TEST_F(Kio_Test, ReadAllWithoutOkReadsChunksFromTheStart) {
    std::string big(10000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://big", big));
    kio::Stream_Result s = kio::open_path(&ctx, "mem://big", File_Flag::READ);
    ASSERT_TRUE(s.ok);
    char c;
    kio::stream_read_at(s.stream, &c, 1, 99999);
    ASSERT_FALSE(kio::stream_ok(s.stream));
    kio::Bytes_Result all = kio::stream_read_all(s.stream);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(text_of(all.data), big);
    kio::stream_reset(s.stream);
    kio::stream_seek(s.stream, 5, kio::Seek_From::CURSOR);
    all = kio::stream_read_all(s.stream);
    EXPECT_TRUE(all.ok);
    EXPECT_EQ(text_of(all.data), big);
    EXPECT_EQ(kio::stream_cursor(s.stream), big.size());
    kio::stream_close(s.stream);
}

// Refuses every allocation.
struct No_Memory final : std::pmr::memory_resource {
    void* do_allocate(size_t, size_t) override { throw std::bad_alloc(); }
    void do_deallocate(void*, size_t, size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

TEST_F(Kio_Test, ReadEntireFileWithoutMemoryFails) {
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://f.bin", "data"));
    No_Memory none;
    kio::Bytes_Result r = kio::read_entire_file(&ctx, "home://f.bin", &none);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.data.empty());
    kio::Bytes_Result fine = kio::read_entire_file(&ctx, "home://f.bin");
    EXPECT_TRUE(fine.ok);
    EXPECT_EQ(text_of(fine.data), "data");
    // An empty file is read as an empty success.
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://empty", "", 0));
    kio::Bytes_Result empty = kio::read_entire_file(&ctx, "home://empty", &none);
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.data.empty());
    EXPECT_FALSE(kio::read_entire_file(&ctx, "home://missing").ok);
}

// A new file gets the mode the umask gives any program's new file.
TEST_F(Kio_Test, WriteEntireFileGivesANewFileTheUmaskMode) {
    const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {027, 0640}, {077, 0600}};
    for (const auto& [mask, expected] : cases) {
        const mode_t kept = ::umask(mask);
        const std::string name = "made_" + std::to_string(mask) + ".cindr";
        const bool written = kio::write_entire_file(&ctx, "home://" + name, "new");
        ::umask(kept);
        ASSERT_TRUE(written);
        struct stat st {};
        ASSERT_EQ(::stat((home + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, expected) << std::oct << mask;
    }
}

TEST_F(Kio_Test, WriteEntireFileReplacesALargerFile) {
    const std::string target = home + "/settings.ini";
    kio_testing::write_host_file(target, std::string(5000, 'o'));
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://settings.ini", "new"));
    EXPECT_EQ(kio_testing::read_host_file(target), "new");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(home)) entries += e.path().filename() == "settings.ini" ? 0 : 1;
    EXPECT_EQ(entries, 0u);   // no temporary file left beside it
    // Permissions of the old file survive the replacement.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                             std::filesystem::perms::group_read);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://settings.ini", "again"));
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    // A link is followed: the file it names is replaced, the link stays.
    std::filesystem::create_symlink(target, home + "/link.ini");
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://link.ini", "via link"));
    EXPECT_TRUE(std::filesystem::is_symlink(home + "/link.ini"));
    EXPECT_EQ(kio_testing::read_host_file(target), "via link");
    // A name at the folder's limit still gets a new file beside it.
    const std::string longest = std::string(255 - 4, 'l') + ".ini";
    kio_testing::write_host_file(home + "/" + longest, "old");
    ASSERT_TRUE(kio::write_entire_file(&ctx, "home://" + longest, "long name"));
    EXPECT_EQ(kio_testing::read_host_file(home + "/" + longest), "long name");
    entries = 0;
    for (auto& e : std::filesystem::directory_iterator(home)) entries += e.path().filename().string().find(".kio_") == 0;
    EXPECT_EQ(entries, 0u);
    // The memory kind writes in place, over a longer file too.
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://m", "long content"));
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://m", "short"));
    EXPECT_EQ(text_of(kio::read_entire_file(&ctx, "mem://m").data), "short");
}

TEST_F(Kio_Test, FailedWriteEntireFileKeepsTheOldFile) {
    const std::string target = home + "/project.cindr";
    const std::string old(100, 'k');
    kio_testing::write_host_file(target, old);
    // Writes past 512 bytes fail: the host refuses to grow any file further.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = kio::write_entire_file(&ctx, "home://project.cindr", std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(kio_testing::read_host_file(target), old);
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(home)) entries += e.path().filename() == "project.cindr" ? 0 : 1;
    EXPECT_EQ(entries, 0u);
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(kio::write_entire_file(&ctx, "home://no/such/x", "y"));
}

TEST_F(Kio_Test, WriteEntireFileToADeviceWritesInPlace) {
    EXPECT_TRUE(kio::write_entire_file(&ctx, "/dev/null", "discarded"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST_F(Kio_Test, RemoveOnCloseAndOnError) {
    // Temporary files vanish when closed.
    kio::Stream_Result t = kio::stream_temp(&ctx);
    ASSERT_TRUE(t.ok);
    const std::string name(kio::stream_path(t.stream));
    EXPECT_EQ(name.rfind(base::temp_folder() + "/kio_", 0), 0u) << name;
    EXPECT_EQ(kio::stream_flags(t.stream), 22);
    EXPECT_TRUE(kio::stream_write(t.stream, "tmp", 3));
    EXPECT_TRUE(std::filesystem::exists(name));
    kio::stream_close(t.stream);
    EXPECT_FALSE(std::filesystem::exists(name));

    // A write that fails (the file is open for reading only) removes it.
    const std::string victim = root + "/broken.bin";
    kio_testing::write_host_file(victim, "x");
    kio::Stream_Result r = kio::open_path(&ctx, victim, File_Flag::READ | File_Flag::REMOVE_ON_ERROR);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(kio::stream_write(r.stream, "y", 1));
    kio::stream_close(r.stream);
    EXPECT_FALSE(std::filesystem::exists(victim));

    // Writes that all succeed keep the file.
    kio::Stream_Result g = kio::open_path(&ctx, root + "/good.bin",
                                          File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(kio::stream_write(g.stream, "ok", 2));
    kio::stream_close(g.stream);
    EXPECT_EQ(kio_testing::read_host_file(root + "/good.bin"), "ok");
}

// A process that ends while files are being made removes them (an export's
// half-written frame); a file that was there before, one opened without
// REMOVE_ON_ERROR and one already closed are left.
TEST_F(Kio_Test, UnfinishedWritesOfNewFilesAreRemovedForAnEndingProcess) {
    const uint8_t making = File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR;
    kio_testing::write_host_file(root + "/old.vdb", "the user's");
    kio::Stream_Result fresh = kio::open_path(&ctx, root + "/frame_00001.vdb", making);
    kio::Stream_Result old = kio::open_path(&ctx, root + "/old.vdb", making);
    kio::Stream_Result plain = kio::open_path(&ctx, root + "/plain.txt", File_Flag::WRITE | File_Flag::CREATE);
    kio::Stream_Result home_file = kio::open_path(&ctx, "home://frame_00002.vdb", making);
    ASSERT_TRUE(kio::write_entire_file(&ctx, root + "/frame_00000.vdb", "done"));
    kio::Stream_Result closed = kio::open_path(&ctx, root + "/closed.vdb", making);
    ASSERT_TRUE(fresh.ok && old.ok && plain.ok && home_file.ok && closed.ok);
    EXPECT_TRUE(kio::stream_write(fresh.stream, "half", 4));
    EXPECT_TRUE(kio::stream_close(closed.stream));
    EXPECT_EQ(kio::remove_unfinished_writes(), 2);
    EXPECT_FALSE(std::filesystem::exists(root + "/frame_00001.vdb"));
    EXPECT_FALSE(std::filesystem::exists(home + "/frame_00002.vdb"));
    for (const char* kept : {"/old.vdb", "/plain.txt", "/frame_00000.vdb", "/closed.vdb"})
        EXPECT_TRUE(std::filesystem::exists(root + kept)) << kept;
    EXPECT_EQ(kio::remove_unfinished_writes(), 0);
    for (kio::Stream* s : {fresh.stream, old.stream, plain.stream, home_file.stream}) kio::stream_close(s);
}

TEST_F(Kio_Test, StatisticsCountTransfersAndFiles) {
    kio::Stream_Result s = kio::open_path(&ctx, "mem://stats", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    kio::stream_write(s.stream, "hello", 5);
    char buf[5];
    kio::stream_read_at(s.stream, buf, 5, 1);
    auto stats = [&]() {
        for (const kio::Mount_Info& m : kio::mounts(&ctx))
            if (m.name == "mem") return m.statistics;
        return kio::Mount_Statistics_Copy{};
    };
    EXPECT_EQ(stats().wr_bytes, 5u);
    EXPECT_EQ(stats().rd_bytes, 4u);
    EXPECT_EQ(stats().opened_files, 1u);
    kio::stream_close(s.stream);
    EXPECT_EQ(stats().opened_files, 0u);
    EXPECT_EQ(stats().total_files, 1u);
}

TEST_F(Kio_Test, FixedSizeValuesRoundTrip) {
    kio::Stream_Result s = kio::open_path(&ctx, "mem://values", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kio::stream_write_value(s.stream, uint8_t(0xAB)));
    ASSERT_TRUE(kio::stream_write_value(s.stream, uint16_t(0x1234)));
    ASSERT_TRUE(kio::stream_write_value(s.stream, int32_t(-7)));
    ASSERT_TRUE(kio::stream_write_value(s.stream, 1.5f));
    ASSERT_TRUE(kio::stream_write_value(s.stream, -2.25));
    ASSERT_TRUE(kio::stream_write_value(s.stream, int64_t(-1234567890123)));
    EXPECT_EQ(kio::stream_cursor(s.stream), 1u + 2 + 4 + 4 + 8 + 8);
    kio::Bytes_Result bytes = kio::stream_read_all(s.stream);
    ASSERT_TRUE(bytes.ok);
    EXPECT_EQ(bytes.data[1], 0x34);   // little-endian
    EXPECT_EQ(bytes.data[2], 0x12);
    ASSERT_TRUE(kio::stream_seek(s.stream, 0, kio::Seek_From::START));
    uint8_t a;
    uint16_t b;
    int32_t c;
    float d;
    double e;
    int64_t f;
    EXPECT_TRUE(kio::stream_read_value(s.stream, &a) && kio::stream_read_value(s.stream, &b) &&
                kio::stream_read_value(s.stream, &c) && kio::stream_read_value(s.stream, &d) &&
                kio::stream_read_value(s.stream, &e) && kio::stream_read_value(s.stream, &f));
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, -7);
    EXPECT_EQ(d, 1.5f);
    EXPECT_EQ(e, -2.25);
    EXPECT_EQ(f, -1234567890123);
    // Past the end: failure, value 0, cursor unchanged, ok cleared.
    uint32_t missing = 99;
    const uint64_t cursor = kio::stream_cursor(s.stream);
    EXPECT_FALSE(kio::stream_read_value(s.stream, &missing));
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(kio::stream_cursor(s.stream), cursor);
    EXPECT_FALSE(kio::stream_write_value(s.stream, uint8_t(1)));   // refused while not ok
    // A value cut short keeps the bytes that arrived.
    kio::stream_reset(s.stream);
    ASSERT_TRUE(kio::stream_seek(s.stream, 25, kio::Seek_From::START));
    uint64_t partial = 0;
    EXPECT_FALSE(kio::stream_read_value(s.stream, &partial));
    EXPECT_EQ(partial, 0xFFFFu);   // the top two bytes of the last value
    kio::stream_close(s.stream);
}

TEST_F(Kio_Test, CopyAndCrc32) {
    std::string data(300 * 1024 + 77, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 131) ^ (i >> 9));
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://src", data));
    kio::Stream_Result src = kio::open_path(&ctx, "mem://src", File_Flag::READ);
    kio::Stream_Result dst = kio::open_path(&ctx, "home://dst", File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(src.ok && dst.ok);
    EXPECT_TRUE(kio::stream_copy(dst.stream, src.stream, data.size()));
    EXPECT_EQ(kio::stream_cursor(src.stream), data.size());
    EXPECT_FALSE(kio::stream_copy(dst.stream, src.stream, 1));   // nothing left
    kio::stream_close(dst.stream);
    uint32_t crc = 0;
    kio::Stream_Result check = kio::open_path(&ctx, "mem://crc", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(kio::stream_write(check.stream, "123456789", 9));
    EXPECT_TRUE(kio::stream_crc32(check.stream, &crc));
    EXPECT_EQ(crc, 0xCBF43926u);   // the check value of CRC-32
    EXPECT_EQ(kio::stream_cursor(check.stream), 9u);
    kio::stream_close(check.stream);
    kio::stream_close(src.stream);
    EXPECT_EQ(kio_testing::read_host_file(home + "/dst"), data);
}

TEST_F(Kio_Test, ForeignLibraryAdapters) {
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://fbx", "abcdef"));
    kio::Stream_Result s = kio::open_path(&ctx, "mem://fbx", File_Flag::READ);
    ASSERT_TRUE(s.ok);
    kio::Stream_User user;
    kio_testing::Log_Capture capture;
    kio::stream_user_init(&user, s.stream);
    char buf[4];
    EXPECT_EQ(kio::stream_fbx_read(&user, buf, 4, 2), 4u);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_EQ(kio::stream_fbx_size(&user), 6u);
    EXPECT_EQ(kio::stream_exr_size(&user), 6);
    EXPECT_EQ(kio::stream_exr_write(nullptr, &user, "x", 1, 0), 0);   // read-only
    EXPECT_EQ(kio::stream_fbx_size(&user), 0u);                       // ok was cleared
    EXPECT_EQ(kio::stream_exr_size(&user), -1);
    kio::Fbx_Location where{"bridge.cpp", 12, "import"};
    kio::fbx_log(&user, 0, &where, "bad node");
    kio::fbx_log(&user, 1, &where, "odd node");
    kio::fbx_log(&user, 2, &where, "note");
    kio::fbx_log(&user, 3, &where, "ignored");
    ASSERT_EQ(capture.lines.size(), 3u);
    EXPECT_TRUE(capture.has(base::Log_Level::Error, "bad node"));
    EXPECT_TRUE(capture.has(base::Log_Level::Warning, "odd node"));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "note"));
    kio::stream_close(s.stream);
}

}  // namespace

namespace {

// Several threads reading, writing, listing and removing through one
// context at once: every result is what that thread wrote.
TEST_F(Kio_Test, ThreadsShareTheContext) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 100; ++i) {
                const std::string content = "thread " + std::to_string(t) + " round " + std::to_string(i);
                for (const std::string& path : {"mem://t" + std::to_string(t), "home://t" + std::to_string(t) + ".txt"}) {
                    if (!kio::write_entire_file(&ctx, path, content)) ++failures;
                    kio::Bytes_Result r = kio::read_entire_file(&ctx, path);
                    if (!r.ok || std::string(r.data.begin(), r.data.end()) != content) ++failures;
                }
                if (!kio::list(&ctx, "mem://").ok || !kio::list(&ctx, "home://").ok) ++failures;
                if (kio::find_mount_for_path(&ctx, "exe://x").mount != ctx.sys_mount) ++failures;
            }
            if (!kio::remove(&ctx, "home://t" + std::to_string(t) + ".txt")) ++failures;
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);
    EXPECT_EQ(ctx.mem_mount->statistics.opened_files.load(), 0u);
}

}  // namespace
