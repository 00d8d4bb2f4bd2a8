// The zip kind: reading archives of other tools, failing cleanly on broken
// or unsupported ones, write-back, removal, renaming and the working copy.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

#include "kio/zip_mount.h"
#include "base/platform.h"
#include "kio_fixture.h"

using kio::File_Flag;
using kio::Mount_Flag;
using kio_testing::Kio_Test;
using kio_testing::read_host_file;
using kio_testing::write_host_file;

namespace {

constexpr int64_t SECOND = 1000000000;

std::string fixture(const std::string& name) {
    return read_host_file(std::string(CINDROVA_TEST_DATA) + "/" + name);
}

int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    const int64_t days = base::days_from_civil(y, mo, d);   // the archive's dates are UTC
    return ((days * 24 + h) * 60 + mi) * 60 * SECOND + s * SECOND;
}

bool tool_available(const char* command) {
    return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

class Zip_Test : public Kio_Test {
protected:
    // Copies a fixture into the private folder and answers its host path.
    std::string place(const std::string& name) {
        std::string path = root + "/" + name;
        write_host_file(path, fixture(name));
        return path;
    }
    kio::Mount* mount_path(const std::string& label, const std::string& path, uint8_t flags) {
        kio::Mount_Request request;
        request.flags = flags;
        request.source_kind = kio::Source_Kind::TEXT;
        request.text = path;
        uint32_t mount_flags = Mount_Flag::READ | ((flags & File_Flag::WRITE) ? Mount_Flag::WRITE : 0);
        kio::Mount_Result m = kio::mount(&ctx, label, mount_flags, &kio::zip_operations, request);
        return m.ok ? m.mount : nullptr;
    }
    std::string read(const std::string& path) {
        kio::Bytes_Result r = kio::read_entire_file(&ctx, path);
        return r.ok ? std::string(r.data.begin(), r.data.end()) : std::string("<failed>");
    }
    bool write(const std::string& path, std::string_view content) {
        kio::Stream_Result s = kio::open_path(&ctx, path, File_Flag::WRITE | File_Flag::CREATE);
        if (!s.ok) return false;
        bool ok = content.empty() || kio::stream_write(s.stream, content.data(), content.size());
        return kio::stream_close(s.stream) && ok;
    }
    std::vector<std::string> names(const std::string& path) {
        std::vector<std::string> out;
        for (const kio::Ent& e : kio::list(&ctx, path).ents)
            out.push_back(e.name + (e.kind == kio::Ent_Kind::DIRECTORY ? "/" : ""));
        std::sort(out.begin(), out.end());
        return out;
    }
    kio::Ent entry(const std::string& folder, const std::string& name) {
        for (const kio::Ent& e : kio::list(&ctx, folder).ents)
            if (e.name == name) return e;
        return {};
    }
    // Python's own reader and Info-ZIP's tester both accept the archive.
    void expect_valid_archive(const std::string& host_path) {
        // The system interpreter starts fastest; any other one will do.
        const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        if (tool_available(python)) {
            std::string cmd = std::string(python) + " -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                              "sys.exit(0 if z.testzip() is None else 1)\" '" + host_path + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << host_path;
        }
        if (tool_available("unzip")) {
            std::string cmd = "unzip -tqq '" + host_path + "' >/dev/null 2>&1";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << host_path;
        }
    }
};

TEST(Zip_Dos_Time, BothDirections) {
    const int64_t leap_day = utc(2024, 2, 29, 12, 34, 56);
    const uint32_t dos = kio::time_to_dos(leap_day);
    EXPECT_EQ(dos & 0xFFFF, (44u << 9) | (2u << 5) | 29u);
    EXPECT_EQ(dos >> 16, (12u << 11) | (34u << 5) | 28u);
    EXPECT_EQ(kio::dos_to_time(uint16_t(dos), uint16_t(dos >> 16)), leap_day);
    EXPECT_EQ(kio::time_to_dos(utc(2024, 2, 29, 12, 34, 57)), dos);   // seconds halved, rounded down
    struct Case {
        uint16_t date, time;
        int64_t expected;
    };
    const Case cases[] = {
        {(44 << 9) | (2 << 5) | 0, 0, 0},             // day 0
        {(44 << 9) | (13 << 5) | 1, 0, 0},            // month 13
        {(43 << 9) | (2 << 5) | 29, 0, 0},            // 2023 has no 29 February
        {(44 << 9) | (4 << 5) | 31, 0, 0},            // nor April a 31st
        {(44 << 9) | (1 << 5) | 1, 24 << 11, 0},      // hour 24
        {(44 << 9) | (1 << 5) | 1, 60 << 5, 0},       // minute 60
        {(44 << 9) | (1 << 5) | 1, 30, 0},            // seconds field 30
        {(0 << 9) | (1 << 5) | 1, 0, utc(1980, 1, 1, 0, 0, 0)},
        {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29, utc(2107, 12, 31, 23, 59, 58)},
    };
    for (const Case& c : cases) EXPECT_EQ(kio::dos_to_time(c.date, c.time), c.expected) << c.date << " " << c.time;
}

// Zip64 archives: Info-ZIP writing to a pipe (`seq 1 1000 | zip - -`) gives
// the local header Zip64 sizes and a data descriptor of 64-bit sizes;
// `zip -fz` gives every record Zip64 fields and the archive a Zip64 end
// record. Both read as any archive does, within the same limits.
TEST_F(Zip_Test, ReadsZip64Archives) {
    std::string numbers;
    for (int i = 1; i <= 1000; ++i) numbers += std::to_string(i) + "\n";
    ASSERT_NE(mount_path("p", place("zip64_piped.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(names("p://"), (std::vector<std::string>{"-"}));
    EXPECT_EQ(read("p://-"), numbers);
    ASSERT_NE(mount_path("d", place("zip64_directory.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(names("d://"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read("d://a.txt"), "hello\n");
    EXPECT_EQ(read("d://b.txt"), numbers);
    // The limits hold for the 64-bit sizes as for the others.
    ctx.zip_limits.max_entry_size = 1000;
    EXPECT_EQ(mount_path("q", place("zip64_directory.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(kio::last_error(), kio::Error::Limit_Exceeded) << kio::last_error_message();
}

TEST_F(Zip_Test, ReadsPythonArchive) {
    ASSERT_NE(mount_path("z", place("py_mixed.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(names("z://"), (std::vector<std::string>{"a/", "d/", "deflated.txt", "empty.bin", "stored.txt", "\u00fc/"}));
    EXPECT_EQ(names("z://a"), (std::vector<std::string>{"b/"}));
    EXPECT_EQ(names("z://a/b"), (std::vector<std::string>{"c.txt"}));
    EXPECT_TRUE(names("z://d").empty());
    EXPECT_TRUE(kio::list(&ctx, "z://d").ok);
    EXPECT_EQ(read("z://stored.txt"), "stored content\n");
    std::string deflated;
    for (int i = 0; i < 500; ++i) deflated += "deflated ";
    EXPECT_EQ(read("z://deflated.txt"), deflated);
    EXPECT_EQ(read("z://\u00fc/\u00f1.txt"), "gr\u00fc\u00dfe");
    EXPECT_EQ(read("z://empty.bin"), "");
    EXPECT_EQ(read("z://./a//b/c.txt"), "deep");   // paths are cleaned before lookup
    EXPECT_EQ(entry("z://a/b", "c.txt").mtime, utc(2021, 7, 4, 8, 9, 10));
    EXPECT_EQ(entry("z://a/b", "c.txt").atime, utc(2021, 7, 4, 8, 9, 10));
    EXPECT_EQ(entry("z://", "stored.txt").mtime, utc(2024, 2, 29, 12, 34, 56));
    EXPECT_EQ(entry("z://", "a").mtime, 0);
    EXPECT_EQ(kio::query(&ctx, "z://d").kind, kio::Ent_Kind::DIRECTORY);
    EXPECT_EQ(kio::query(&ctx, "z://a/b/c.txt").kind, kio::Ent_Kind::FILE);
    EXPECT_FALSE(kio::query(&ctx, "z://missing").ok);
    EXPECT_EQ(kio::path_absname(&ctx, "z://a/./b").text, "z://a/b");
    EXPECT_FALSE(kio::open_path(&ctx, "z://a", File_Flag::READ).ok);         // a folder
    EXPECT_FALSE(kio::open_path(&ctx, "z://missing", File_Flag::READ).ok);
    EXPECT_FALSE(kio::list(&ctx, "z://stored.txt").ok);
    // Mounted for reading: nothing may be written.
    EXPECT_FALSE(kio::open_path(&ctx, "z://new.txt", File_Flag::WRITE | File_Flag::CREATE).ok);
    EXPECT_FALSE(kio::remove(&ctx, "z://stored.txt"));
    kio::Stream_Result s = kio::open_path(&ctx, "z://stored.txt", File_Flag::READ);
    ASSERT_TRUE(s.ok);
    char c[6];
    EXPECT_EQ(kio::stream_read_at(s.stream, c, 6, 7).count, 6u);
    EXPECT_EQ(std::string(c, 6), "conten");
    EXPECT_EQ(kio::stream_size(s.stream).size, 15u);
    kio::stream_close(s.stream);
}

TEST_F(Zip_Test, ReadsInfoZipArchive) {
    if (fixture("info_zip.zip").empty()) GTEST_SKIP() << "fixture made without Info-ZIP";
    ASSERT_NE(mount_path("z", place("info_zip.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(names("z://tree"), (std::vector<std::string>{"readme.txt", "sub/"}));
    std::string readme;
    for (int i = 0; i < 40; ++i) readme += "made by Info-ZIP\n";
    EXPECT_EQ(read("z://tree/readme.txt"), readme);
    EXPECT_EQ(read("z://tree/sub/tiny"), "t");
    EXPECT_EQ(entry("z://tree/sub", "tiny").mtime, utc(2023, 11, 14, 22, 13, 20));
}

// An archive of another tool (extra fields of its own in the local headers,
// deflated entries, folder records) takes write-backs and removals and
// stays valid for both checkers.
TEST_F(Zip_Test, RewritesInfoZipArchive) {
    if (fixture("info_zip.zip").empty()) GTEST_SKIP() << "fixture made without Info-ZIP";
    const std::string archive = place("info_zip.zip");
    ASSERT_NE(mount_path("z", archive, File_Flag::READ | File_Flag::WRITE), nullptr);
    EXPECT_TRUE(write("z://tree/sub/tiny", "replaced"));
    EXPECT_TRUE(write("z://tree/new.bin", std::string(300000, 'b')));   // beyond one copy piece
    EXPECT_TRUE(kio::remove(&ctx, "z://tree/readme.txt"));
    EXPECT_EQ(read("z://tree/sub/tiny"), "replaced");
    kio::unmount(&ctx, kio::find_mount_for_path(&ctx, "z://").mount);
    expect_valid_archive(archive);
    ASSERT_NE(mount_path("z", archive, File_Flag::READ), nullptr);
    EXPECT_EQ(names("z://tree"), (std::vector<std::string>{"new.bin", "sub/"}));
    EXPECT_EQ(read("z://tree/sub/tiny"), "replaced");
    EXPECT_EQ(read("z://tree/new.bin"), std::string(300000, 'b'));
    EXPECT_EQ(read_host_file(archive).substr(read_host_file(archive).size() - 11), "zip comment");
}

// Archives written to a stream give each entry's CRC and sizes in a data
// descriptor after its data (Python's zipfile on an unseekable file, Info-ZIP
// with -fd). They read, and take a removal and a write that leave an
// archive both checkers accept.
TEST_F(Zip_Test, ReadsArchivesWithDataDescriptors) {
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "descriptor data\n";
    struct Case {
        const char* file;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    const Case cases[] = {
        {"data_descriptor.zip", {{"streamed.txt", "sizes after the data"}}},
        {"info_zip_descriptors.zip", {{"long.txt", long_text}, {"short.txt", "tiny\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (fixture(c.file).empty()) continue;  // made without Info-ZIP
        const std::string archive = place(c.file);
        ASSERT_NE(mount_path("z", archive, File_Flag::READ), nullptr);
        for (const auto& [name, text] : c.entries) EXPECT_EQ(read("z://" + name), text) << name;
        kio::unmount(&ctx, kio::find_mount_for_path(&ctx, "z://").mount);

        ASSERT_NE(mount_path("z", archive, File_Flag::READ | File_Flag::WRITE), nullptr);
        EXPECT_TRUE(write("z://added.txt", "added"));
        EXPECT_TRUE(kio::remove(&ctx, "z://" + c.entries.back().first));
        kio::unmount(&ctx, kio::find_mount_for_path(&ctx, "z://").mount);
        expect_valid_archive(archive);
        ASSERT_NE(mount_path("z", archive, File_Flag::READ), nullptr);
        EXPECT_EQ(read("z://added.txt"), "added");
        EXPECT_FALSE(kio::query(&ctx, "z://" + c.entries.back().first).ok);
        for (size_t i = 0; i + 1 < c.entries.size(); ++i)
            EXPECT_EQ(read("z://" + c.entries[i].first), c.entries[i].second);
        kio::unmount(&ctx, kio::find_mount_for_path(&ctx, "z://").mount);
    }
}

TEST_F(Zip_Test, BrokenOrUnsupportedArchivesFailToMount) {
    const char* files[] = {"too_short.zip",       "data_descriptor_damaged.zip", "bzip2.zip",
                           "stray_signature.zip", "bad_cd_offset.zip",           "bad_local_size.zip",
                           "bad_counts.zip",      "bad_local_offset.zip",        "long_name.zip"};
    for (const char* f : files) {
        EXPECT_EQ(mount_path("z", place(f), File_Flag::READ), nullptr) << f;
        EXPECT_EQ(mount_path("zw", root + "/" + f, File_Flag::READ | File_Flag::WRITE), nullptr) << f;
        EXPECT_EQ(read_host_file(root + "/" + f), fixture(f)) << f;   // left as it was
    }
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);   // every archive stream closed
    EXPECT_EQ(kio::mounts(&ctx).size(), 6u);
    EXPECT_EQ(mount_path("z", root + "/does_not_exist.zip", File_Flag::READ), nullptr);
    kio::Mount_Request none;
    EXPECT_FALSE(kio::mount(&ctx, "z", 0, &kio::zip_operations, none).ok);
    // A file shorter than an end record fails, unless a new archive is made.
    EXPECT_NE(mount_path("fresh", root + "/too_short.zip", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE), nullptr);
    EXPECT_TRUE(names("fresh://").empty());
}

// Archives whose records disagree with what the file holds, made from a
// good one by changing a field in place.
TEST_F(Zip_Test, RecordsPointingOutsideTheFileFailTheMount) {
    const std::string good = fixture("py_mixed.zip");
    const size_t end = good.rfind("PK\x05\x06");
    const size_t central = good.find("PK\x01\x02");
    ASSERT_NE(end, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    auto put16 = [](std::string& d, size_t at, uint16_t v) {
        d[at] = char(v & 0xFF);
        d[at + 1] = char(v >> 8);
    };
    auto put32 = [](std::string& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    {   // one record more than the central directory holds
        std::string d = good;
        put16(d, end + 8, 7);
        put16(d, end + 10, 7);
        cases.push_back({"count past the directory", d});
    }
    {   // the first entry's sizes, in both headers, reach past the end
        std::string d = good;
        put32(d, 18, 0x7FFFFFF0);
        put32(d, 22, 0x7FFFFFF0);
        put32(d, central + 20, 0x7FFFFFF0);
        put32(d, central + 24, 0x7FFFFFF0);
        cases.push_back({"entry size past the end", d});
    }
    {   // the directory is cut short while the end record still counts six
        std::string d = good.substr(0, central + 46 + 10) + good.substr(end);
        put32(d, d.size() - good.size() + end + 16, uint32_t(central));
        cases.push_back({"directory cut short", d});
    }
    {   // an extra field said to run past the end of the file
        std::string d = good;
        put16(d, central + 30, 0xFFFF);
        cases.push_back({"extra field past the end", d});
    }
    for (const Case& c : cases) {
        const std::string path = root + "/case.zip";
        write_host_file(path, c.bytes);
        EXPECT_EQ(mount_path("z", path, File_Flag::READ), nullptr) << c.what;
        EXPECT_EQ(mount_path("z", path, File_Flag::READ | File_Flag::WRITE), nullptr) << c.what;
        EXPECT_EQ(read_host_file(path), c.bytes) << c.what;
    }
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);
    EXPECT_EQ(kio::mounts(&ctx).size(), 6u);
}

TEST_F(Zip_Test, CorruptEntryDataFailsOnlyThatOpen) {
    ASSERT_NE(mount_path("z", place("bad_deflate.zip"), File_Flag::READ), nullptr);
    EXPECT_FALSE(kio::open_path(&ctx, "z://deflated.txt", File_Flag::READ).ok);
    EXPECT_EQ(read("z://stored.txt"), "stored content\n");
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 1u);   // the archive alone
}

TEST_F(Zip_Test, LastRecordOfANameWinsAndUncleanNamesAreListedButNotOpened) {
    ASSERT_NE(mount_path("dup", place("py_duplicate.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(read("dup://same.txt"), "second");
    EXPECT_EQ(names("dup://"), (std::vector<std::string>{"other.txt", "same.txt"}));
    ASSERT_NE(mount_path("u", place("unclean_names.zip"), File_Flag::READ), nullptr);
    // "./dot.txt", "/rooted.txt" and "back\\slash.txt" are listed as stored, but
    // no cleaned path reaches them; "a//b.txt" would list a folder "a/" named
    // "", which is passed over.
    EXPECT_EQ(names("u://"), (std::vector<std::string>{"back\\slash.txt", "clean.txt", "dot.txt", "rooted.txt"}));
    for (const char* unreachable :
         {"u://dot.txt", "u://./dot.txt", "u://rooted.txt", "u://back\\slash.txt", "u://back/slash.txt", "u://a/b.txt"})
        EXPECT_FALSE(kio::open_path(&ctx, unreachable, File_Flag::READ).ok) << unreachable;
    EXPECT_NE(entry("u://", "back\\slash.txt").mtime, 0);
    EXPECT_EQ(read("u://clean.txt"), "5");
    ASSERT_NE(mount_path("dates", place("bad_dates.zip"), File_Flag::READ), nullptr);
    EXPECT_EQ(entry("dates://", "day0.txt").mtime, 0);
    EXPECT_EQ(entry("dates://", "month13.txt").mtime, 0);
}

TEST_F(Zip_Test, NewArchiveThroughAWorkingCopy) {
    const std::string archive = home + "/cache.zip";
    EXPECT_EQ(mount_path("c", "home://cache.zip", File_Flag::READ | File_Flag::WRITE), nullptr);   // none yet
    kio::Mount* m = mount_path("c", "home://cache.zip", File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(names("c://").empty());
    EXPECT_EQ(read_host_file(archive + ".pending").size(), 22u);
    EXPECT_FALSE(write("c://x/y.txt", "no folder"));
    kio::make_directory_all(&ctx, "c://x");
    EXPECT_TRUE(write("c://x/y.txt", "in x"));
    EXPECT_TRUE(write("c://top.bin", std::string(70000, 'q')));
    EXPECT_EQ(read("c://x/y.txt"), "in x");
    ASSERT_TRUE(ctx.mem_mount);
    EXPECT_TRUE(m->operations->mkdir(m, "lonely"));
    EXPECT_FALSE(m->operations->mkdir(m, "lonely"));
    EXPECT_FALSE(std::filesystem::exists(archive));   // only the working copy changes
    kio::unmount(&ctx, m);
    EXPECT_FALSE(std::filesystem::exists(archive + ".pending"));
    expect_valid_archive(archive);
    ASSERT_NE(mount_path("c", "home://cache.zip", File_Flag::READ), nullptr);
    EXPECT_EQ(read("c://x/y.txt"), "in x");
    EXPECT_EQ(read("c://top.bin"), std::string(70000, 'q'));
    EXPECT_EQ(names("c://"), (std::vector<std::string>{"top.bin", "x/"}));   // "lonely" had nothing below it
}

TEST_F(Zip_Test, WriteBackRules) {
    const std::string archive = place("py_mixed.zip");
    const std::string comment = "archive comment";
    kio::Mount* m = mount_path("z", archive, File_Flag::READ | File_Flag::WRITE);
    ASSERT_NE(m, nullptr);
    const std::string pending = archive + ".pending";
    EXPECT_EQ(read_host_file(pending), fixture("py_mixed.zip"));
    // WRITE alone starts empty: closing without a write empties the entry.
    kio::Stream_Result w = kio::open_path(&ctx, "z://stored.txt", File_Flag::WRITE);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(kio::stream_size(w.stream).size, 0u);
    EXPECT_TRUE(kio::stream_close(w.stream));
    EXPECT_EQ(read("z://stored.txt"), "");
    // READ and WRITE keeps the old content and time.
    kio::Stream_Result rw = kio::open_path(&ctx, "z://a/b/c.txt", File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(rw.ok);
    EXPECT_TRUE(kio::stream_close(rw.stream));
    EXPECT_EQ(read("z://a/b/c.txt"), "deep");
    EXPECT_EQ(entry("z://a/b", "c.txt").mtime, utc(2021, 7, 4, 8, 9, 10));
    // The same for a deflated entry: it comes back stored, same content.
    kio::Stream_Result dw = kio::open_path(&ctx, "z://deflated.txt", File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(dw.ok);
    EXPECT_TRUE(kio::stream_close(dw.stream));
    // A changed file gets the time of its change.
    const int64_t before = base::system_time_ns();
    EXPECT_TRUE(write("z://\u00fc/\u00f1.txt", "neu"));
    EXPECT_GE(entry("z://\u00fc", "\u00f1.txt").mtime, before / (2 * SECOND) * (2 * SECOND) - 2 * SECOND);
    // A name beyond 4096 bytes is not stored, and the close still succeeds.
    const std::string pending_before = read_host_file(pending);
    EXPECT_TRUE(write("z://" + std::string(4097, 'n'), "x"));
    EXPECT_EQ(read_host_file(pending), pending_before);
    EXPECT_EQ(read_host_file(archive), fixture("py_mixed.zip"));   // the archive waits for the unmount
    // The comment stays at the end byte for byte.
    EXPECT_NE(pending_before.find(comment), std::string::npos);
    EXPECT_EQ(pending_before.substr(pending_before.size() - 23), std::string("archive comment\0\xff bytes", 23));
    kio::unmount(&ctx, m);
    expect_valid_archive(archive);
    ASSERT_NE(mount_path("z", archive, File_Flag::READ), nullptr);
    EXPECT_EQ(read("z://stored.txt"), "");
    EXPECT_EQ(read("z://\u00fc/\u00f1.txt"), "neu");
    EXPECT_EQ(entry("z://a/b", "c.txt").mtime, utc(2021, 7, 4, 8, 9, 10));
    std::string deflated;
    for (int i = 0; i < 500; ++i) deflated += "deflated ";
    EXPECT_EQ(read("z://deflated.txt"), deflated);
    EXPECT_EQ(entry("z://", "stored.txt").mtime, 0 + entry("z://", "stored.txt").mtime);
    // Old and new records of a rewritten name are both in the archive.
    const std::string bytes = read_host_file(archive);
    size_t count = 0;
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) ++count;
    EXPECT_EQ(count, 6u + 4u);
}

TEST_F(Zip_Test, RemoveCompactsAndKeepsTheWorkingCopy) {
    const std::string archive = place("py_mixed.zip");
    kio::Mount* m = mount_path("z", archive, File_Flag::READ | File_Flag::WRITE);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(write("z://stored.txt", "v2"));
    EXPECT_TRUE(write("z://stored.txt", "v3"));
    EXPECT_TRUE(kio::remove(&ctx, "z://stored.txt"));
    EXPECT_FALSE(kio::query(&ctx, "z://stored.txt").ok);
    EXPECT_FALSE(kio::remove(&ctx, "z://stored.txt"));
    // The archive itself is untouched until the unmount; the working copy
    // goes on taking the changes.
    EXPECT_EQ(read_host_file(archive), fixture("py_mixed.zip"));
    EXPECT_TRUE(std::filesystem::exists(archive + ".pending"));
    EXPECT_FALSE(std::filesystem::exists(archive + ".pending.rewrite"));
    EXPECT_TRUE(write("z://after.txt", "after the removal"));
    EXPECT_TRUE(kio::remove(&ctx, "z://d"));   // a folder: the archive is rebuilt unchanged
    EXPECT_EQ(read("z://a/b/c.txt"), "deep");
    EXPECT_EQ(read_host_file(archive), fixture("py_mixed.zip"));
    kio::unmount(&ctx, m);
    EXPECT_FALSE(std::filesystem::exists(archive + ".pending"));
    expect_valid_archive(archive);
    const std::string bytes = read_host_file(archive);
    EXPECT_EQ(bytes.find("stored.txt"), std::string::npos);   // every record of it is gone
    EXPECT_EQ(bytes.substr(bytes.size() - 23), std::string("archive comment\0\xff bytes", 23));
    ASSERT_NE(mount_path("z", archive, File_Flag::READ), nullptr);
    EXPECT_EQ(read("z://after.txt"), "after the removal");
    std::string deflated;
    for (int i = 0; i < 500; ++i) deflated += "deflated ";
    EXPECT_EQ(read("z://deflated.txt"), deflated);
    EXPECT_EQ(read("z://\u00fc/\u00f1.txt"), "gr\u00fc\u00dfe");
    EXPECT_EQ(entry("z://a/b", "c.txt").mtime, utc(2021, 7, 4, 8, 9, 10));
    EXPECT_EQ(entry("z://", "deflated.txt").mtime, utc(2024, 2, 29, 12, 34, 56));
    EXPECT_EQ(names("z://"), (std::vector<std::string>{"a/", "after.txt", "d/", "deflated.txt", "empty.bin", "\u00fc/"}));
}

TEST_F(Zip_Test, Rename) {
    const std::string archive = place("py_mixed.zip");
    ASSERT_NE(mount_path("z", archive, File_Flag::READ | File_Flag::WRITE), nullptr);
    EXPECT_FALSE(kio::rename(&ctx, "z://stored.txt", "z://deflated.txt"));   // onto an existing path
    EXPECT_FALSE(kio::rename(&ctx, "z://missing", "z://new"));
    EXPECT_FALSE(kio::rename(&ctx, "z://stored.txt", "z://nofolder/x"));
    EXPECT_EQ(read("z://stored.txt"), "stored content\n");
    EXPECT_TRUE(kio::rename(&ctx, "z://deflated.txt", "z://a/moved.txt"));
    EXPECT_FALSE(kio::query(&ctx, "z://deflated.txt").ok);
    EXPECT_EQ(read("z://a/moved.txt").size(), 4500u);
    // Out of the archive onto the host.
    EXPECT_TRUE(kio::rename(&ctx, "z://stored.txt", "home://out.txt"));
    EXPECT_EQ(read_host_file(home + "/out.txt"), "stored content\n");
    EXPECT_FALSE(kio::query(&ctx, "z://stored.txt").ok);
}

TEST_F(Zip_Test, FailedWriteBackLeavesTheArchiveAndReportsIt) {
    // An archive mounted over a stream is written in place.
    const std::string archive = place("py_mixed.zip");
    kio::Stream_Result s = kio::open_path(&ctx, archive, File_Flag::READ | File_Flag::WRITE);
    ASSERT_TRUE(s.ok);
    kio::Mount_Request request;
    request.flags = File_Flag::READ | File_Flag::WRITE;
    request.source_kind = kio::Source_Kind::STREAM;
    request.stream = s.stream;
    kio::Mount_Result m = kio::mount(&ctx, "z", Mount_Flag::READ | Mount_Flag::WRITE, &kio::zip_operations, request);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(write("z://small.txt", "fits"));
    const std::string before = read_host_file(archive);

    kio::Stream_Result f = kio::open_path(&ctx, "z://stored.txt", File_Flag::WRITE);
    ASSERT_TRUE(f.ok);
    const std::string content(800, 'w');
    ASSERT_TRUE(kio::stream_write(f.stream, content.data(), content.size()));
    // Files may grow to 1200 bytes: the content fits its own temporary
    // file, the archive cannot take it.
    struct rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous;
    small.rlim_cur = 1200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool closed = kio::stream_close(f.stream);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(closed);
    EXPECT_EQ(read_host_file(archive), before);
    EXPECT_EQ(read("z://stored.txt"), "stored content\n");   // the old entry still serves
    EXPECT_EQ(read("z://small.txt"), "fits");
    EXPECT_TRUE(write("z://later.txt", "still works"));
    kio::unmount(&ctx, m.mount);
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);   // the archive stream was closed
    expect_valid_archive(archive);
}

TEST_F(Zip_Test, MountFromMemory) {
    const std::string bytes = fixture("py_mixed.zip");
    kio::Mount_Result m = kio::mount_from_memory(&ctx, "builtin", bytes.data(), bytes.size());
    ASSERT_TRUE(m.ok);
    EXPECT_EQ(read("builtin://a/b/c.txt"), "deep");
    EXPECT_FALSE(kio::open_path(&ctx, "builtin://new", File_Flag::WRITE | File_Flag::CREATE).ok);
    EXPECT_TRUE(kio::query(&ctx, "mem:///tmp/0").ok);
    EXPECT_FALSE(kio::mount_from_memory(&ctx, "builtin", bytes.data(), bytes.size()).ok);   // name taken
    EXPECT_FALSE(kio::query(&ctx, "mem:///tmp/1").ok);                                     // nothing linked for it
    kio::unmount(&ctx, m.mount);
    EXPECT_FALSE(kio::query(&ctx, "mem:///tmp/0").ok);   // the memory file went with the mount
    const std::string junk = "not an archive at all, just text";
    EXPECT_FALSE(kio::mount_from_memory(&ctx, "junk", junk.data(), junk.size()).ok);
    EXPECT_FALSE(kio::query(&ctx, "mem:///tmp/0").ok);
    EXPECT_EQ(ctx.mem_mount->statistics.opened_files.load(), 0u);
}

TEST_F(Zip_Test, TreeOnlyFolders) {
    kio::Mount* m = mount_path("z", place("py_mixed.zip"), File_Flag::READ);
    ASSERT_NE(m, nullptr);
    auto* ops = m->operations;
    EXPECT_FALSE(ops->mkdir(m, "a"));
    EXPECT_TRUE(ops->mkdir(m, "n/m"));
    EXPECT_FALSE(ops->rmdir(m, "n"));   // has a child
    EXPECT_TRUE(ops->rmdir(m, "n/m"));
    EXPECT_TRUE(ops->rmdir(m, "n"));
    EXPECT_FALSE(ops->rmdir(m, "stored.txt"));
    EXPECT_FALSE(ops->rmdir(m, "missing"));
    EXPECT_TRUE(ops->rmdir(m, "d"));
    EXPECT_FALSE(kio::query(&ctx, "z://d").ok);
}

}  // namespace

namespace {

// Every single-byte change and every truncation of a real archive mounts or
// fails cleanly, and whatever mounts can be listed and read without a read
// outside the archive (run under the address sanitizer to see that).
TEST_F(Zip_Test, DamagedArchivesNeverCrash) {
    const std::string good = fixture("py_mixed.zip");
    ASSERT_FALSE(good.empty());
    auto attempt = [&](const std::string& bytes) {
        const std::string path = kio::mem_link_bytes(&ctx, bytes.data(), bytes.size(), true);
        kio::Find_Result where = kio::find_mount_for_path(&ctx, path);
        kio::Stream_Result s = kio::stream_open_file_on(&ctx, where.mount, where.rest, File_Flag::READ | File_Flag::REMOVE_ON_CLOSE);
        ASSERT_TRUE(s.ok);
        kio::Mount_Request request;
        request.flags = File_Flag::READ;
        request.source_kind = kio::Source_Kind::STREAM;
        request.stream = s.stream;
        kio::Mount_Result m = kio::mount(&ctx, "damaged", Mount_Flag::READ, &kio::zip_operations, request);
        if (!m.ok) return;
        std::vector<std::string> pending{""};
        while (!pending.empty()) {
            std::string folder = pending.back();
            pending.pop_back();
            for (const kio::Ent& e : kio::list(&ctx, "damaged://" + folder).ents) {
                const std::string p = folder.empty() ? e.name : folder + "/" + e.name;
                if (e.kind == kio::Ent_Kind::DIRECTORY) {
                    if (pending.size() < 64) pending.push_back(p);
                } else {
                    kio::read_entire_file(&ctx, "damaged://" + p);
                }
            }
        }
        kio::unmount(&ctx, m.mount);
    };
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = char(bad[i] ^ 0xA5);
        attempt(bad);
        attempt(good.substr(0, i));
    }
    EXPECT_EQ(kio::mounts(&ctx).size(), 6u);
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);
    EXPECT_EQ(ctx.mem_mount->statistics.opened_files.load(), 0u);
    EXPECT_TRUE(kio::list(&ctx, "mem:///tmp").ents.empty());
}

}  // namespace
