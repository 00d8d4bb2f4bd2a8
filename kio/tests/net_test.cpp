// The network mount and its cache, against a server of the test's own on
// 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base/platform.h"

#include "http/tests/test_server.h"
#include "kio/net_mount.h"
#include "kio_fixture.h"
#include "kts/kts.h"

using http_testing::Seen_Request;
using http_testing::Test_Server;
using kio_testing::Log_Capture;

namespace {

class Net_Test : public ::testing::Test {
protected:
    void SetUp() override {
        root = kio_testing::make_temp_folder();
        ASSERT_FALSE(root.empty());
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        ASSERT_TRUE(kts::init(pool, 2));
        start();
    }
    void TearDown() override {
        stop();
        kts::fini(pool);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void start() {
        Log_Capture quiet;
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"cindrova", kio::Init_Flag::ALL, &pool}));
        ASSERT_NE(ctx.net_mount, nullptr);
        nm = static_cast<kio::Net_Mount*>(ctx.net_mount->instance);
        ASSERT_NE(nm->cache_mount, nullptr);
    }
    void stop() {
        Log_Capture quiet;
        kio::fini(&ctx);
    }

    // Opens, waits for ready (bounded), reads everything, closes.
    std::string fetch(const std::string& path, bool* ready_at_once = nullptr) {
        kio::Stream_Result s = kio::open_path(&ctx, path, kio::File_Flag::READ);
        EXPECT_TRUE(s.ok) << path;
        if (!s.ok) return "<no file>";
        if (ready_at_once) *ready_at_once = kio::stream_ready(s.stream);
        for (int i = 0; i < 5000 && !kio::stream_ready(s.stream); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kio::Bytes_Result all = kio::stream_read_all(s.stream);
        kio::stream_close(s.stream);
        if (!all.ok) return "<failed>";
        return std::string(all.data.begin(), all.data.end());
    }

    kio::Net_Cache_Entry* entry_of(const std::string& url) {
        auto it = nm->entries.find(kio::net_url_key(url));
        return it == nm->entries.end() ? nullptr : &it->second;
    }
    bool cached(const std::string& url) {
        return kio::query(&ctx, "net-cache://" + kio::net_key_name(kio::net_url_key(url))).ok;
    }

    std::string root;
    kts::Context pool;
    kio::Context ctx;
    kio::Net_Mount* nm = nullptr;
};

TEST(Net_Key, LanesAndName) {
    kio::Net_Key k = kio::net_url_key("abcde");
    const uint32_t s = 5381;
    EXPECT_EQ(k.lanes[0], (s * 33 + 'a') * 33 + 'e');
    EXPECT_EQ(k.lanes[1], s * 33 + 'b');
    EXPECT_EQ(k.lanes[2], s * 33 + 'c');
    EXPECT_EQ(k.lanes[3], s * 33 + 'd');
    EXPECT_EQ(kio::net_key_name(kio::Net_Key{{1, 0, 0, 0}}), "1");
    EXPECT_EQ(kio::net_key_name(kio::Net_Key{{0, 0, 0, 0}}), "0");
    EXPECT_EQ(kio::net_key_name(kio::Net_Key{{0xabc, 0, 0x10, 0}}), "10" "00000000" "00000abc");
    EXPECT_EQ(kio::net_key_name(kio::Net_Key{{1, 2, 3, 0xffffffffu}}), "ffffffff000000030000000200000001");
}

TEST(Net_Cache_Control, Directives) {
    struct Case {
        const char* age;
        const char* text;
        uint32_t lifetime;
        uint32_t flags;
    };
    const Case cases[] = {
        {"", "max-age=60", 61, 0},   // without Age the lifetime is one more than max-age
        {"10", "max-age=60", 50, 0},
        {"0", "max-age=60", 61, 0},    // an Age of 0 counts as none
        {"x", "max-age=60", 61, 0},
        {"", "public, max-age=5", 6, 0},
        {"", "no-store, no-cache,must-revalidate", 0, 7},
        {"", "Max-Age=60", 0, 0},       // names are compared exactly
        {"", "max-age =60", 0, 0},      // trailing white space of a name stays
        {"", "max-age=abc", 0, 0},
        {"", "", 0, 0},
        {"", "max-age=99999999999", 0xffffffffu, 0},
    };
    const int64_t before = base::system_time_ns() / 1000000000;
    for (const Case& c : cases) {
        kio::Net_Cache_Entry e = kio::net_parse_cache_control(c.age, c.text);
        EXPECT_EQ(e.lifetime, c.lifetime) << c.text << " / " << c.age;
        EXPECT_EQ(e.flags, c.flags) << c.text;
        EXPECT_GE(e.time, before);
        EXPECT_LE(e.time, before + 5);
    }
}

TEST(Net_Cache_Control, HttpDate) {
    EXPECT_EQ(kio::net_http_date(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(kio::net_http_date(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(kio::net_http_date(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
}

TEST_F(Net_Test, SchemesShareTheKeyOfTheRest) {
    kio::Find_Result a = kio::find_mount_for_path(&ctx, "http://example.invalid/x");
    kio::Find_Result b = kio::find_mount_for_path(&ctx, "https://example.invalid/x");
    ASSERT_TRUE(a.ok && b.ok);
    EXPECT_EQ(a.mount, ctx.net_mount);
    EXPECT_EQ(a.rest, b.rest);
    EXPECT_EQ(kio::net_url_key(a.rest), kio::net_url_key(b.rest));
}

TEST_F(Net_Test, FreshResponsesAreServedFromTheCache) {
    Test_Server server([](const Seen_Request&) {
        return http_testing::response(200, "alpha", {"Cache-Control: max-age=60"});
    });
    const std::string url = server.url("/a");
    EXPECT_EQ(fetch("net://" + url), "alpha");
    ASSERT_EQ(server.count(), 1u);
    ASSERT_NE(entry_of(url), nullptr);
    EXPECT_EQ(entry_of(url)->lifetime, 61u);
    EXPECT_TRUE(cached(url));

    bool at_once = false;
    EXPECT_EQ(fetch("net://" + url, &at_once), "alpha");
    EXPECT_TRUE(at_once);              // the cached copy needs no request
    EXPECT_EQ(server.count(), 1u);
}

TEST_F(Net_Test, TheCacheOutlivesARestart) {
    Test_Server server([](const Seen_Request&) {
        return http_testing::response(200, "kept", {"Cache-Control: max-age=600"});
    });
    const std::string url = server.url("/keep");
    EXPECT_EQ(fetch("net://" + url), "kept");
    stop();
    EXPECT_TRUE(std::filesystem::exists(root + "/Korvane/cindrova/net-cache.zip"));
    start();
    ASSERT_NE(entry_of(url), nullptr);
    EXPECT_EQ(entry_of(url)->lifetime, 601u);
    EXPECT_EQ(fetch("net://" + url), "kept");
    EXPECT_EQ(server.count(), 1u);

    // ".metadata": version, count, then 32 bytes per entry.
    kio::Bytes_Result meta = kio::read_entire_file(&ctx, "net-cache://.metadata");
    ASSERT_TRUE(meta.ok);
    ASSERT_EQ(meta.data.size(), 8u + 32u);
    uint32_t head[2];
    std::memcpy(head, meta.data.data(), 8);
    EXPECT_EQ(head[0], 1u);
    EXPECT_EQ(head[1], 1u);
    kio::Net_Key k;
    std::memcpy(k.lanes, meta.data.data() + 8, 16);
    EXPECT_EQ(k, kio::net_url_key(url));
}

// Every orderly shutdown writes ".metadata" again; the archive keeps one
// record of it (and of each cached file), however often the cache restarts.
TEST_F(Net_Test, TheCacheArchiveKeepsOneMetadataRecordAcrossRestarts) {
    Test_Server server(
        [](const Seen_Request&) { return http_testing::response(200, "kept", {"Cache-Control: max-age=600"}); });
    EXPECT_EQ(fetch("net://" + server.url("/keep")), "kept");
    const std::string archive = root + "/Korvane/cindrova/net-cache.zip";
    uintmax_t size_after_first = 0;
    for (int run = 0; run < 4; ++run) {
        stop();
        if (run == 0) size_after_first = std::filesystem::file_size(archive);
        start();
    }
    // The central directory's records, counted by their signature.
    const std::string bytes = kio_testing::read_host_file(archive);
    size_t metadata = 0, records = 0;
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        ++records;
        if (bytes.compare(at + 46, 9, ".metadata") == 0) ++metadata;
    }
    EXPECT_EQ(metadata, 1u);
    EXPECT_EQ(records, 2u);  // ".metadata" and the one cached file
    EXPECT_EQ(std::filesystem::file_size(archive), size_after_first);
    EXPECT_EQ(fetch("net://" + server.url("/keep")), "kept");
    EXPECT_EQ(server.count(), 1u);
}

// A cache archive that cannot be read is replaced by a new one, and the log
// says so: a user who finds the file changed knows why.
TEST_F(Net_Test, AnUnreadableCacheArchiveIsReplacedWithALogLine) {
    stop();
    const std::string archive = root + "/Korvane/cindrova/net-cache.zip";
    {
        std::FILE* f = std::fopen(archive.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("not a zip archive at all", f);
        std::fclose(f);
    }
    {
        Log_Capture log;
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"cindrova", kio::Init_Flag::ALL, &pool}));
        nm = static_cast<kio::Net_Mount*>(ctx.net_mount->instance);
        ASSERT_NE(nm->cache_mount, nullptr);
        bool said = false;
        for (const Log_Capture::Line& line : log.lines)
            said |= line.level == base::Log_Level::Warning &&
                    line.message.starts_with("The network cache home://net-cache.zip could not be read (") &&
                    line.message.ends_with("): a new one replaces it");
        EXPECT_TRUE(said);
    }
    // A new archive says nothing.
    stop();
    std::filesystem::remove(archive);
    Log_Capture log;
    ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"cindrova", kio::Init_Flag::ALL, &pool}));
    for (const Log_Capture::Line& line : log.lines) EXPECT_EQ(line.message.find("network cache"), std::string::npos);
}

// A cache archive that cannot be written (another user's, in a folder the
// user cannot write) is neither used nor replaced: network files are not
// cached, the log says so, and the archive is left as it was. Run by another
// user than the archive's owner (a child that gives up root when the test
// has it).
TEST(Net_Cache_Owner, AnArchiveThatCannotBeWrittenLeavesTheMountWithoutACache) {
    const std::string root = kio_testing::make_temp_folder();
    ASSERT_FALSE(root.empty());
    const char* held = std::getenv("XDG_DATA_HOME");
    const std::string previous = held ? held : "";
    struct Restore {
        const std::string& previous;
        bool had;
        ~Restore() {
            if (had)
                setenv("XDG_DATA_HOME", previous.c_str(), 1);
            else
                unsetenv("XDG_DATA_HOME");
        }
    } restore{previous, held != nullptr};
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    {
        kts::Context pool;
        ASSERT_TRUE(kts::init(pool, 2));
        kio::Context ctx;
        Log_Capture quiet;
        ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"cindrova", kio::Init_Flag::ALL, &pool}));
        kio::fini(&ctx);
        kts::fini(pool);
    }
    const std::string archive = root + "/Korvane/cindrova/net-cache.zip";
    ASSERT_TRUE(std::filesystem::exists(archive));
    const std::string before = kio_testing::read_host_file(archive);
    for (const std::string& folder : {root, root + "/Korvane", root + "/Korvane/cindrova"})
        ::chmod(folder.c_str(), 0755);
    ::chmod(archive.c_str(), 0444);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(201);
        kts::Context pool;
        if (!kts::init(pool, 2)) _exit(202);
        kio::Context ctx;
        Log_Capture log;
        if (!kio::init(&ctx, kio::Init_Options{"cindrova", kio::Init_Flag::ALL, &pool})) _exit(203);
        int said = 0;
        for (const Log_Capture::Line& line : log.lines) {
            if (line.message.find("network cache") == std::string::npos) continue;
            said = line.level == base::Log_Level::Warning &&
                           line.message.starts_with("The network cache home://net-cache.zip could not be opened (") &&
                           line.message.ends_with("): network files are not cached")
                       ? 1
                       : 2;
        }
        const bool cached = static_cast<kio::Net_Mount*>(ctx.net_mount->instance)->cache_mount != nullptr;
        kio::fini(&ctx);
        kts::fini(pool);
        _exit(cached ? 110 : said == 1 ? 0 : 100 + said);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string after = kio_testing::read_host_file(archive);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (WEXITSTATUS(status) == 201) GTEST_SKIP() << "another user cannot be taken here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: nothing said, 102: something else said, 110: the archive was mounted";
    EXPECT_EQ(after, before);
}

TEST_F(Net_Test, UnreadableMetadataLeavesTheMapEmpty) {
    const std::string bad_version = std::string("\x02\0\0\0\0\0\0\0", 8);
    const std::string truncated = std::string("\x01\0\0\0\x02\0\0\0", 8) + std::string(40, 'x');
    for (const std::string& content : {bad_version, truncated}) {
        nm->entries[kio::net_url_key("some/url")] = kio::Net_Cache_Entry{1, 2, 0};
        ASSERT_TRUE(kio::write_entire_file(&ctx, "net-cache://.metadata", content.data(), content.size()));
        kio::net_cache_read(nm);
        // Only a whole read replaces the map, which starts empty at init.
        EXPECT_EQ(nm->entries.size(), 1u);
    }
    ASSERT_TRUE(kio::remove(&ctx, "net-cache://.metadata"));
    kio::net_cache_read(nm);
    EXPECT_EQ(nm->entries.size(), 1u);
    // A whole file with no entries empties it.
    const std::string none = std::string("\x01\0\0\0\0\0\0\0", 8);
    ASSERT_TRUE(kio::write_entire_file(&ctx, "net-cache://.metadata", none.data(), none.size()));
    kio::net_cache_read(nm);
    EXPECT_TRUE(nm->entries.empty());
}

TEST_F(Net_Test, NoStoreIsNeverWritten) {
    Test_Server server([](const Seen_Request&) {
        return http_testing::response(200, "secret", {"Cache-Control: no-store, max-age=60"});
    });
    const std::string url = server.url("/s");
    EXPECT_EQ(fetch("net://" + url), "secret");
    EXPECT_FALSE(cached(url));
    EXPECT_EQ(entry_of(url), nullptr);
    EXPECT_EQ(fetch("net://" + url), "secret");
    EXPECT_EQ(server.count(), 2u);
}

TEST_F(Net_Test, NoCacheRevalidatesAndA304ServesTheCopy) {
    int answer = 200;
    Test_Server server([&](const Seen_Request& r) {
        if (r.headers.count("if-modified-since"))
            return http_testing::response(304, "", {"Cache-Control: no-cache, max-age=100"});
        return http_testing::response(answer, "body", {"Cache-Control: no-cache, max-age=30"});
    });
    const std::string url = server.url("/nc");
    EXPECT_EQ(fetch("net://" + url), "body");
    ASSERT_NE(entry_of(url), nullptr);
    entry_of(url)->time -= 10;   // received ten seconds ago
    const int64_t stored = entry_of(url)->time;

    EXPECT_EQ(fetch("net://" + url), "body");
    std::vector<Seen_Request> seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].headers.at("if-modified-since"), kio::net_http_date(stored));
    // The 304's own headers renew the entry.
    EXPECT_EQ(entry_of(url)->lifetime, 101u);
    EXPECT_GT(entry_of(url)->time, stored);
}

TEST_F(Net_Test, StaleMustRevalidateRefetchesOnAnyOtherAnswer) {
    int version = 0;
    Test_Server server([&](const Seen_Request& r) {
        if (r.headers.count("if-modified-since")) return http_testing::response(200, "ignored");
        ++version;
        return http_testing::response(200, "v" + std::to_string(version), {"Cache-Control: must-revalidate, max-age=5"});
    });
    const std::string url = server.url("/mr");
    EXPECT_EQ(fetch("net://" + url), "v1");
    entry_of(url)->time -= 1000;   // long expired
    EXPECT_EQ(fetch("net://" + url), "v2");
    std::vector<Seen_Request> seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[1].headers.count("if-modified-since"));
    EXPECT_FALSE(seen[2].headers.count("if-modified-since"));
}

TEST_F(Net_Test, StaleEntriesAndMissingCopiesFetchAgain) {
    int version = 0;
    Test_Server server([&](const Seen_Request&) {
        ++version;
        return http_testing::response(200, "v" + std::to_string(version), {"Cache-Control: max-age=60"});
    });
    const std::string url = server.url("/st");
    EXPECT_EQ(fetch("net://" + url), "v1");
    entry_of(url)->time -= 1000;
    EXPECT_EQ(fetch("net://" + url), "v2");   // expired copies are never used
    // A fresh entry whose file left the archive: an unconditional GET.
    ASSERT_TRUE(kio::remove(&ctx, "net-cache://" + kio::net_key_name(kio::net_url_key(url))));
    EXPECT_EQ(fetch("net://" + url), "v3");
    EXPECT_EQ(fetch("net://" + url), "v3");
    EXPECT_EQ(server.count(), 3u);
}

TEST_F(Net_Test, ErrorStatusesReadNothingAndCacheNothing) {
    Test_Server server([](const Seen_Request&) {
        return http_testing::response(404, "missing", {"Cache-Control: max-age=60"});
    });
    const std::string url = server.url("/404");
    kio::Stream_Result s = kio::open_path(&ctx, "net://" + url, kio::File_Flag::READ);
    ASSERT_TRUE(s.ok);
    EXPECT_FALSE(kio::stream_size(s.stream).ok);
    char c;
    EXPECT_FALSE(kio::stream_read_at(s.stream, &c, 1, 0).ok);
    kio::stream_close(s.stream);
    EXPECT_EQ(entry_of(url), nullptr);
    EXPECT_FALSE(cached(url));
}

// A network file larger than the context's bound is refused before it is
// held, with the cause; nothing of it is cached.
TEST_F(Net_Test, AFileLargerThanTheBoundIsRefused) {
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, std::string(4096, 'm')); });
    ctx.net_max_size = 1024;
    const std::string url = server.url("/big.obj");
    kio::clear_last_error();
    kio::Stream_Result s = kio::open_path(&ctx, "net://" + url, kio::File_Flag::READ);
    ASSERT_TRUE(s.ok);
    EXPECT_FALSE(kio::stream_size(s.stream).ok);
    EXPECT_EQ(kio::last_error_message(), "Network read failed: " + url + ": the answer is larger than 1024 bytes");
    kio::stream_close(s.stream);
    EXPECT_FALSE(cached(url));
}

TEST_F(Net_Test, ReadOnlyFiles) {
    EXPECT_FALSE(kio::open_path(&ctx, "https://example.invalid/x", kio::File_Flag::WRITE).ok);
    EXPECT_FALSE(kio::open_path(&ctx, "https://example.invalid/x", kio::File_Flag::READ | kio::File_Flag::CREATE).ok);
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, "ro"); });
    kio::Stream_Result s = kio::open_path(&ctx, "net://" + server.url("/ro"), kio::File_Flag::READ);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(kio::net_operations.write_at(ctx.net_mount, s.stream->file, "x", 1, 0), 0u);
    EXPECT_FALSE(kio::list(&ctx, "net://").ok);
    kio::stream_close(s.stream);
}

TEST_F(Net_Test, PathsWithoutASchemeSpeakHttps) {
    // The plain server sees a TLS handshake (first byte 0x16), not a request.
    Test_Server server([](const Seen_Request&) { return http_testing::response(200, "plain"); });
    EXPECT_EQ(fetch("http://" + server.host_path("/tls")), "<failed>");
    ASSERT_GE(server.count(), 1u);
    const std::string raw = server.requests()[0].raw;
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(uint8_t(raw[0]), 0x16);
}

}  // namespace
