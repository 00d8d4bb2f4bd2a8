// The context: mounts, aliases, resolution, dirname and absolute paths.
#include <unistd.h>

#include "base/platform.h"
#include "kio/dialog.h"
#include "kio/process.h"
#include "kio_fixture.h"

using kio_testing::Kio_Test;
using kio_testing::Log_Capture;

namespace {

TEST(Kio_Init, MountsInOrderAndLogs) {
    std::string root = kio_testing::make_temp_folder();
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    kio::Context ctx;
    kio::Init_Options options{"cindrova", kio::Init_Flag::ALL, nullptr};
    Log_Capture capture;
    ASSERT_TRUE(kio::init(&ctx, options));
    std::vector<std::string> names;
    for (const kio::Mount_Info& m : kio::mounts(&ctx)) names.push_back(m.name);
    // The network mount brings its cache archive, mounted while it starts,
    // and the aliases "http" and "https".
    EXPECT_EQ(names, (std::vector<std::string>{"sys", "dev", "mem", "exe", "cwd", "home", "net-cache", "net"}));
    EXPECT_EQ(ctx.mount_aliases, (std::map<std::string, std::string, std::less<>>{{"http", "net"}, {"https", "net"}}));
    kio::Find_Result web = kio::find_mount_for_path(&ctx, "https://example.com/a?b=c");
    ASSERT_TRUE(web.ok);
    EXPECT_EQ(web.mount, ctx.net_mount);
    EXPECT_EQ(web.rest, "example.com/a?b=c");
    EXPECT_EQ(ctx.process_provider, &kio::host_process_provider);
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Mounted 'sys'"));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Mounted 'home'"));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Detected path EXE = " + base::executable_folder()));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Detected path CWD = " + base::working_directory()));
    EXPECT_TRUE(capture.has(base::Log_Level::Info, "Detected path HOME = " + root));
    ASSERT_FALSE(capture.lines.empty());
    const auto& last = capture.lines.back();
    EXPECT_EQ(last.level, base::Log_Level::Info);
    EXPECT_EQ(last.message.rfind("Initialized KIO in ", 0), 0u) << last.message;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/Korvane/cindrova"));
    EXPECT_EQ(ctx.platform_paths[int(kio::Platform_Path::HOME)], root);
    EXPECT_FALSE(ctx.environment.empty());
    kio::fini(&ctx);
    EXPECT_TRUE(ctx.mounts.empty());
    EXPECT_EQ(ctx.sys_mount, nullptr);
    std::filesystem::remove_all(root);
}

TEST(Kio_Init, EnvironmentKeepsValuesWhole) {
    setenv("KIO_TEST_SETTING", "a=b=c", 1);
    setenv("KIO_TEST_EMPTY", "", 1);
    kio::Context ctx;
    kio::read_environment(&ctx);
    EXPECT_EQ(ctx.environment.at("KIO_TEST_SETTING"), "a=b=c");
    EXPECT_EQ(ctx.environment.at("KIO_TEST_EMPTY"), "");
    unsetenv("KIO_TEST_SETTING");
    unsetenv("KIO_TEST_EMPTY");
}

TEST(Kio_Init, OnlyRequestedMounts) {
    kio::Context ctx;
    Log_Capture quiet;
    ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
    std::vector<std::string> names;
    for (const kio::Mount_Info& m : kio::mounts(&ctx)) names.push_back(m.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sys", "mem"}));
    EXPECT_EQ(ctx.home_mount, nullptr);
    kio::fini(&ctx);
}

TEST_F(Kio_Test, ResolutionTable) {
    struct Case {
        const char* path;
        const char* mount;   // nullptr: fails
        std::string rest;
    };
    const std::string exe = base::executable_folder();
    const Case cases[] = {
        {"C:\\Data\\a.txt", "sys", "C:/Data/a.txt"},
        {"/tmp/x/", "sys", "/tmp/x/"},              // host paths keep their trailing slash
        {"C:/x", "sys", "C:/x"},                    // one slash after the colon: a host path
        {"exe://config.ini", "sys", exe + "/config.ini"},
        {"exe:\\\\config.ini", "sys", exe + "/config.ini"},
        {"exe://", "sys", exe},
        {"home://logs/", "sys", home + "/logs"},
        {"mem://a/b/", "mem", "a/b"},
        {"mem:///", "mem", "/"},
        {"mem://", "mem", ""},
        {"mem:///x", "mem", "/x"},
        {"mem://a//b", "mem", "a/b"},               // empty elements go
        {"mem://a/./b/../c", "mem", "a/c"},         // "." and ".." stay below the root
        {"mem://../x", nullptr, ""},                // nothing above a mount's root
        {"mem:///a/../../x", nullptr, ""},
        {"exe://../../../x.cindr", nullptr, ""},
        {"exe://a/../../x", nullptr, ""},
        {"dev://null", "dev", "null"},
        {"nope://x", nullptr, ""},
        {"://x", nullptr, ""},
    };
    for (const Case& c : cases) {
        kio::Find_Result r = kio::find_mount_for_path(&ctx, c.path);
        if (!c.mount) {
            EXPECT_FALSE(r.ok) << c.path;
            EXPECT_EQ(r.mount, nullptr) << c.path;
            EXPECT_EQ(r.rest, "") << c.path;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.path;
        EXPECT_EQ(kio::mount_label(r.mount), c.mount) << c.path;
        EXPECT_EQ(r.rest, c.rest) << c.path;
    }
    // A path that would leave its mount says so.
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "exe://../x").ok);
    EXPECT_EQ(kio::last_error(), kio::Error::Outside_Mount);
    EXPECT_EQ(kio::last_error_message(), "Path leaves its mount: exe://../x");
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "nope://x").ok);
    EXPECT_EQ(kio::last_error_message(), "No such mount: nope");
}

TEST_F(Kio_Test, AliasesAndNameClashes) {
    kio::Mount_Request none;
    kio::Mount_Result extra = kio::mount(&ctx, "extra", kio::Mount_Flag::READ, &kio::mem_operations, none);
    ASSERT_TRUE(extra.ok);
    kio::register_mount_alias(&ctx, "http", "extra");
    kio::register_mount_alias(&ctx, "https", "extra");
    kio::register_mount_alias(&ctx, "again", "http");     // to an alias: nothing
    kio::register_mount_alias(&ctx, "ghost", "missing");  // to no mount: nothing
    kio::register_mount_alias(&ctx, "http", "mem");       // already an alias: nothing
    EXPECT_EQ(ctx.mount_aliases.size(), 2u);
    EXPECT_EQ(ctx.mount_aliases.at("http"), "extra");

    kio::Find_Result r = kio::find_mount_for_path(&ctx, "https://example.com/a?b=c");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.mount, extra.mount);
    EXPECT_EQ(r.rest, "example.com/a?b=c");
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "again://x").ok);

    EXPECT_FALSE(kio::mount(&ctx, "http", 0, &kio::mem_operations, none).ok);
    EXPECT_FALSE(kio::mount(&ctx, "mem", 0, &kio::mem_operations, none).ok);
    EXPECT_FALSE(kio::mount(&ctx, "x", 0, nullptr, none).ok);

    // The aliases vanish with their target.
    EXPECT_FALSE(kio::mount_from_memory(&ctx, "z", nullptr, 0).ok);   // no archive in nothing
    EXPECT_FALSE(kio::mount_from_memory(&ctx, "http", nullptr, 0).ok);
    kio::unmount(&ctx, extra.mount);
    EXPECT_TRUE(ctx.mount_aliases.empty());
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "http://x").ok);
}

TEST_F(Kio_Test, PathKindNeedsATextSourceOnTheHost) {
    kio::Mount_Request none;
    EXPECT_FALSE(kio::mount(&ctx, "p", 0, &kio::path_operations, none).ok);
    kio::Mount_Request mem_source;
    mem_source.source_kind = kio::Source_Kind::TEXT;
    mem_source.text = "mem://x";
    EXPECT_FALSE(kio::mount(&ctx, "p", 0, &kio::path_operations, mem_source).ok);
    kio::Mount_Request host;
    host.source_kind = kio::Source_Kind::TEXT;
    std::string folder = root + "/made/here";
    host.text = folder;
    kio::Mount_Result m = kio::mount(&ctx, "p", kio::Mount_Flag::READ | kio::Mount_Flag::WRITE, &kio::path_operations, host);
    ASSERT_TRUE(m.ok);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Not RECURSIVE: paths stay on the path mount; a trailing slash of a
    // rest is dropped.
    kio::Find_Result r = kio::find_mount_for_path(&ctx, "p://a/");
    EXPECT_EQ(r.mount, m.mount);
    EXPECT_EQ(r.rest, "a");
    kio::Stream_Result s = kio::stream_open_file_on(&ctx, m.mount, "f.txt/", kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    EXPECT_TRUE(kio::stream_write(s.stream, "hi", 2));
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 1u);   // counted on sys as well
    kio::stream_close(s.stream);
    EXPECT_EQ(kio_testing::read_host_file(folder + "/f.txt"), "hi");
    kio::List_Result listed = kio::list(&ctx, "p://");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.ents.size(), 1u);
    EXPECT_EQ(listed.ents[0].name, "f.txt");
    EXPECT_TRUE(kio::rename(&ctx, "p://f.txt", "p://g.txt"));
    EXPECT_EQ(kio::query(&ctx, "p://g.txt").kind, kio::Ent_Kind::FILE);
    EXPECT_TRUE(kio::remove(&ctx, "p://g.txt"));
    EXPECT_FALSE(kio::query(&ctx, "p://g.txt").ok);
    kio::Text_Result abs = kio::path_absname(&ctx, "p://sub/../x");
    ASSERT_TRUE(abs.ok);
    EXPECT_EQ(abs.text, "p://" + folder + "/x");
}

TEST(Kio_Clean, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "."}, {".", "."}, {"/", "/"}, {"a/b/", "a/b"}, {"a//b", "a/b"}, {"./a/./b/.", "a/b"},
        {"a/../b", "b"}, {"a/..", "."}, {"/..", "/"}, {"/../a", "/a"}, {"..", ".."}, {"../..", "../.."},
        {"a/../..", ".."}, {"../a/..", ".."}, {"//a//", "/a"}, {"a/b/../../../c", "../c"}, {"abc/", "abc"},
        {"...", "..."}, {"a/.b", "a/.b"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(kio::clean_path(in), out) << in;
}

TEST_F(Kio_Test, DirnameTable) {
    ASSERT_TRUE(kio::mount(&ctx, "alias_target", 0, &kio::mem_operations, {}).ok);
    kio::register_mount_alias(&ctx, "al", "alias_target");
    const std::pair<std::string, std::string> cases[] = {
        {"mem://c.txt", "mem://."},
        {"mem://a/b/c.txt", "mem://a/b"},
        {"mem:///x", "mem:///"},
        {"mem://a//b/./c", "mem://a/b"},
        {"al://a/b", "alias_target://a"},
        {"home://logs/2026-01-01.log", home + "/logs"},
        {"home://logs/", home},
        {"/usr/lib/x.so", "/usr/lib"},
        {"x.txt", "."},
        {"nope://a/b", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(kio::path_dirname(&ctx, in), out) << in;
}

TEST_F(Kio_Test, AbsnameOfMounts) {
    EXPECT_EQ(kio::path_absname(&ctx, "exe://a/../b.ini").text, base::executable_folder() + "/b.ini");
    EXPECT_EQ(kio::path_absname(&ctx, "rel/x").text, base::working_directory() + "/rel/x");
    EXPECT_EQ(kio::path_absname(&ctx, "dev://null").text, "dev://null");
    EXPECT_EQ(kio::path_absname(&ctx, "dev://a/../null").text, "dev://null");   // cleaned within the mount
    EXPECT_FALSE(kio::path_absname(&ctx, "mem://missing").ok);
    EXPECT_FALSE(kio::path_absname(&ctx, "nope://x").ok);
}

TEST_F(Kio_Test, MakeDirectoryAll) {
    kio::make_directory_all(&ctx, "home://a/b/c");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/a/b/c"));
    kio::make_directory_all(&ctx, "home://a/b/c");
    EXPECT_TRUE(std::filesystem::is_directory(home + "/a/b/c"));
    kio::make_directory_all(&ctx, "mem://x//y/z");
    EXPECT_EQ(kio::query(&ctx, "mem://x/y/z").kind, kio::Ent_Kind::DIRECTORY);
    kio::make_directory_all(&ctx, "nope://x");   // nothing to do, no crash
}

TEST_F(Kio_Test, UnmountWithOpenFilePrintsAndKeepsTheMount) {
    kio::Mount_Result m = kio::mount(&ctx, "scratch", kio::Mount_Flag::AUTO_UNMOUNT, &kio::mem_operations, {});
    ASSERT_TRUE(m.ok);
    kio::register_mount_alias(&ctx, "sc", "scratch");
    kio::Stream_Result s = kio::stream_open_file_on(&ctx, m.mount, "f", kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    testing::internal::CaptureStdout();
    kio::unmount(&ctx, m.mount);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not unmount 'scratch' as 1 files are still opened on it\n");
    EXPECT_TRUE(kio::find_mount_for_path(&ctx, "sc://f").ok);
    kio::stream_close(s.stream);   // the last file of an AUTO_UNMOUNT mount
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "scratch://f").ok);
    EXPECT_FALSE(kio::find_mount_for_path(&ctx, "sc://f").ok);
    EXPECT_TRUE(ctx.mount_aliases.empty());
}

TEST(Kio_Fini, MountWithOpenFileIsReportedOnceAndShutdownGoesOn) {
    kio::Context ctx;
    Log_Capture quiet;
    ASSERT_TRUE(kio::init(&ctx, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT | kio::Init_Flag::DEV_MOUNT, nullptr}));
    kio::Stream_Result s = kio::open_path(&ctx, "mem://kept", kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    testing::internal::CaptureStdout();
    kio::fini(&ctx);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not unmount 'mem' as 1 files are still opened on it\n");
    ASSERT_EQ(ctx.mounts.size(), 1u);   // only the busy one stays
    EXPECT_EQ(ctx.sys_mount, nullptr);
    EXPECT_TRUE(kio::stream_write(s.stream, "x", 1));   // the stream still works
    kio::stream_close(s.stream);
    kio::unmount(&ctx, ctx.mounts[0]);
    EXPECT_TRUE(ctx.mounts.empty());
}

TEST_F(Kio_Test, FailedResolutionFailsEveryPathOperation) {
    EXPECT_FALSE(kio::list(&ctx, "nope://").ok);
    EXPECT_FALSE(kio::remove(&ctx, "nope://a"));
    EXPECT_FALSE(kio::rename(&ctx, "nope://a", "mem://b"));
    EXPECT_FALSE(kio::query(&ctx, "nope://a").ok);
    EXPECT_FALSE(kio::open_path(&ctx, "nope://a", kio::File_Flag::READ).ok);
    EXPECT_FALSE(kio::read_entire_file(&ctx, "nope://a").ok);
    EXPECT_FALSE(kio::write_entire_file(&ctx, "nope://a", "x"));
    EXPECT_FALSE(kio::list(&ctx, "dev://").ok);
}

TEST(Kio_Dialogs, ProviderRegistry) {
    // A context of its own: kio::init registers the real providers.
    kio::Context ctx;
    static const kio::Dialog_Provider native{"native", nullptr, nullptr, nullptr, nullptr, nullptr};
    static const kio::Dialog_Provider null{"null", nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_TRUE(kio::register_dialog_unlocked(&ctx, &native, nullptr));
    ASSERT_TRUE(kio::register_dialog_unlocked(&ctx, &null, nullptr));
    kio::Dialog_Providers_Result r = kio::dialog_providers(&ctx);
    EXPECT_EQ(r.names, (std::vector<std::string_view>{"native"}));
    EXPECT_EQ(r.index, 0);
    kio::select_dialog_provider(&ctx, "null");
    EXPECT_EQ(kio::dialog_providers(&ctx).index, 1);
    kio::select_dialog_provider(&ctx, "other");
    EXPECT_EQ(kio::dialog_providers(&ctx).index, 1);
}

TEST_F(Kio_Test, CrossMountRenameMovesTheContent) {
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://src", "content"));
    EXPECT_TRUE(kio::rename(&ctx, "mem://src", "home://moved.txt"));
    EXPECT_EQ(kio_testing::read_host_file(home + "/moved.txt"), "content");
    EXPECT_FALSE(kio::query(&ctx, "mem://src").ok);
    // A destination that cannot be made leaves the source alone.
    ASSERT_TRUE(kio::write_entire_file(&ctx, "mem://src2", "keep"));
    EXPECT_FALSE(kio::rename(&ctx, "mem://src2", "home://no/such/folder/x"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kio::read_entire_file(&ctx, "mem://src2").data.data()), 4), "keep");
}

}  // namespace
