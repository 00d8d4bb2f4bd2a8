// The host kinds ("sys", "path") and the device kind.
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/platform.h"
#include "kio_fixture.h"

using kio::File_Flag;
using kio_testing::Kio_Test;

namespace {

TEST_F(Kio_Test, HostOpenRows) {
    const std::string f = root + "/f.txt";
    EXPECT_FALSE(kio::open_path(&ctx, f, File_Flag::WRITE).ok);   // missing, no CREATE
    EXPECT_FALSE(kio::open_path(&ctx, f, File_Flag::READ).ok);
    kio_testing::write_host_file(f, "old content");
    kio::Stream_Result a = kio::open_path(&ctx, f, File_Flag::READ);
    kio::Stream_Result b = kio::open_path(&ctx, f, File_Flag::READ);
    EXPECT_TRUE(a.ok && b.ok);   // two readers together
    kio::Stream_Result w = kio::open_path(&ctx, f, File_Flag::WRITE | File_Flag::CREATE);
    ASSERT_TRUE(w.ok);           // replaces: the file is empty now
    EXPECT_EQ(kio::stream_size(w.stream).size, 0u);
    EXPECT_TRUE(kio::stream_write(w.stream, "new", 3));
    char buf[3];
    EXPECT_TRUE(kio::stream_read_at(a.stream, buf, 3, 0).ok);
    EXPECT_EQ(std::string(buf, 3), "new");
    EXPECT_TRUE(kio::stream_truncate(w.stream, 1));
    EXPECT_EQ(kio::stream_size(a.stream).size, 1u);
    EXPECT_TRUE(kio::stream_flush(w.stream));
    EXPECT_TRUE(kio::stream_ready(w.stream));
    kio::stream_close(a.stream);
    kio::stream_close(b.stream);
    kio::stream_close(w.stream);
    // A folder is not a file.
    EXPECT_FALSE(kio::open_path(&ctx, root, File_Flag::READ).ok);
    EXPECT_FALSE(kio::open_path(&ctx, "", File_Flag::READ).ok);
    EXPECT_EQ(ctx.sys_mount->statistics.opened_files.load(), 0u);
}

TEST_F(Kio_Test, HostListQueryMkdirRmdir) {
    std::filesystem::create_directories(root + "/d/sub");
    kio_testing::write_host_file(root + "/d/file.bin", "12");
    std::filesystem::create_symlink(root + "/d/file.bin", root + "/d/link");
    kio::List_Result l = kio::list(&ctx, root + "/d");
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.ents.size(), 3u);
    const int64_t now = base::system_time_ns();
    for (const kio::Ent& e : l.ents) {
        if (e.name == "sub") {
            EXPECT_EQ(e.kind, kio::Ent_Kind::DIRECTORY);
            EXPECT_EQ(e.mtime, 0);
            EXPECT_EQ(e.atime, 0);
        } else {
            EXPECT_TRUE(e.name == "file.bin" || e.name == "link") << e.name;
            EXPECT_EQ(e.kind, kio::Ent_Kind::FILE);
            EXPECT_GT(e.mtime, now - int64_t(3600) * 1000000000);
            EXPECT_GT(e.atime, 0);
        }
    }
    kio::ents_free(l.ents);
    EXPECT_TRUE(l.ents.empty());
    EXPECT_FALSE(kio::list(&ctx, "").ok);
    EXPECT_FALSE(kio::list(&ctx, root + "/d/file.bin").ok);
    EXPECT_FALSE(kio::list(&ctx, root + "/missing").ok);

    EXPECT_EQ(kio::query(&ctx, root + "/d").kind, kio::Ent_Kind::DIRECTORY);
    EXPECT_EQ(kio::query(&ctx, root + "/d/file.bin").kind, kio::Ent_Kind::FILE);
    EXPECT_TRUE(kio::query(&ctx, root + "/d/file.bin").ok);
    EXPECT_FALSE(kio::query(&ctx, root + "/d/link").ok);   // links answer as missing
    EXPECT_FALSE(kio::query(&ctx, root + "/nothing").ok);

    kio::Find_Result sys = kio::find_mount_for_path(&ctx, root);
    auto* ops = sys.mount->operations;
    EXPECT_TRUE(ops->mkdir(sys.mount, root + "/d"));   // exists: fine
    EXPECT_TRUE(ops->mkdir(sys.mount, root + "/e"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/e"));
    EXPECT_TRUE(ops->rmdir(sys.mount, root + "/e"));
    EXPECT_FALSE(ops->rmdir(sys.mount, root + "/d"));   // not empty
    EXPECT_FALSE(ops->remove(sys.mount, root + "/d/sub"));   // remove is for files
    EXPECT_TRUE(std::filesystem::is_directory(root + "/d/sub"));
}

TEST_F(Kio_Test, HostRenameReplacesAndRemoveUnlinks) {
    kio_testing::write_host_file(root + "/a", "A");
    kio_testing::write_host_file(root + "/b", "B");
    EXPECT_TRUE(kio::rename(&ctx, root + "/a", root + "/b"));
    EXPECT_EQ(kio_testing::read_host_file(root + "/b"), "A");
    EXPECT_FALSE(std::filesystem::exists(root + "/a"));
    EXPECT_FALSE(kio::rename(&ctx, root + "/a", root + "/c"));
    EXPECT_TRUE(kio::remove(&ctx, root + "/b"));
    EXPECT_FALSE(std::filesystem::exists(root + "/b"));
    EXPECT_FALSE(kio::remove(&ctx, root + "/b"));
}

TEST_F(Kio_Test, HostRemoveWorksOnAnotherFilesystem) {
    // /dev/shm is a tmpfs of its own on most hosts; removal must not depend
    // on the temporary folder sharing its file system.
    struct stat shm, tmp;
    if (stat("/dev/shm", &shm) != 0 || stat(base::temp_folder().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    const std::string f = "/dev/shm/kio_remove_test_" + std::to_string(getpid());
    kio_testing::write_host_file(f, "x");
    if (!std::filesystem::exists(f)) GTEST_SKIP() << "/dev/shm is not writable";
    EXPECT_TRUE(kio::remove(&ctx, f));
    EXPECT_FALSE(std::filesystem::exists(f));
}

TEST_F(Kio_Test, HostAbspath) {
    kio::Find_Result sys = kio::find_mount_for_path(&ctx, "/");
    auto abs = [&](const char* p) { return kio::mount_abspath(sys.mount, p).text; };
    const std::string cwd = base::working_directory();
    EXPECT_EQ(abs("/a/b/../c"), "/a/c");
    EXPECT_EQ(abs("/a//b/./"), "/a/b/");
    EXPECT_EQ(abs("/.."), "/");
    EXPECT_EQ(abs("x/y"), cwd + "/x/y");
    EXPECT_EQ(abs("."), cwd);
    EXPECT_EQ(abs(""), "");
    EXPECT_TRUE(kio::mount_abspath(sys.mount, "").ok);
}

TEST_F(Kio_Test, Devices) {
    uint8_t buf[16];
    kio::Stream_Result r = kio::open_path(&ctx, "dev://random", File_Flag::READ);
    ASSERT_TRUE(r.ok);
    std::memset(buf, 0, sizeof(buf));
    uint8_t second[16] = {};
    kio::Count_Result c = kio::stream_read_at(r.stream, buf, 16, 0);
    EXPECT_EQ(c.count, 16u);
    kio::stream_read_at(r.stream, second, 16, 0);
    EXPECT_NE(std::memcmp(buf, second, 16), 0);
    EXPECT_FALSE(kio::stream_size(r.stream).ok);
    kio::stream_close(r.stream);

    kio::Stream_Result n = kio::open_path(&ctx, "dev://null", File_Flag::READ);
    ASSERT_TRUE(n.ok);
    std::memset(buf, 0xFF, sizeof(buf));
    EXPECT_EQ(kio::stream_read_at(n.stream, buf, 16, 12345).count, 16u);
    for (uint8_t b : buf) EXPECT_EQ(b, 0);
    EXPECT_FALSE(kio::stream_write_at(n.stream, buf, 1, 0).ok);
    kio::stream_reset(n.stream);
    EXPECT_FALSE(kio::stream_flush(n.stream));
    kio::stream_close(n.stream);

    EXPECT_FALSE(kio::read_entire_file(&ctx, "dev://null").ok);   // endless: refused, not read forever
    EXPECT_FALSE(kio::open_path(&ctx, "dev://null", File_Flag::WRITE).ok);
    EXPECT_FALSE(kio::open_path(&ctx, "dev://zero", File_Flag::READ).ok);
    EXPECT_TRUE(kio::query(&ctx, "dev://null").ok);
    EXPECT_FALSE(kio::query(&ctx, "dev://zero").ok);
    EXPECT_FALSE(kio::remove(&ctx, "dev://null"));
    EXPECT_EQ(ctx.dev_mount->statistics.opened_files.load(), 0u);
}

}  // namespace

namespace {

// A failed write names what the system said, not what followed from it: a
// folder that could not be made is no "No such file", a full device is out
// of space.
TEST_F(Kio_Test, FailedWritesNameTheirCause) {
    struct Case {
        std::string path;
        std::string cause;  // how the message begins
    };
    const Case cases[] = {
        // A folder that could be made but was not: the file is missing its folder.
        {root + "/missing/f.vdb", "No such file: "},
        // The process's own folder under /proc takes no new folders.
        {"/proc/self/out/f.vdb", "Permission denied: "},
        {"/dev/full", "No space left on the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        kio::clear_last_error();
        EXPECT_FALSE(kio::write_entire_file(&ctx, c.path, "data", 4));
        EXPECT_EQ(kio::last_error_message().substr(0, c.cause.size()), c.cause) << kio::last_error_message();
    }
    // Making the folder says so too.
    kio::clear_last_error();
    EXPECT_FALSE(kio::make_directory_all(&ctx, "/proc/self/out/ExportVdb_0"));
    EXPECT_EQ(kio::last_error(), kio::Error::Permission_Denied) << kio::last_error_message();
    // A parent the system refuses (as root too: no folders are made in
    // /sys) is the cause of the folder's absence.
    kio::clear_last_error();
    EXPECT_FALSE(kio::make_directory_all(&ctx, "/sys/out/ExportVdb_0"));
    EXPECT_NE(kio::last_error(), kio::Error::Not_Found) << kio::last_error_message();
    EXPECT_TRUE(kio::make_directory_all(&ctx, root + "/made/deep"));
    EXPECT_TRUE(std::filesystem::is_directory(root + "/made/deep"));
}

// A file on a read-only file system is refused as that, not as a file the
// user may not write: a folder mounted read-only in a mount namespace of a
// child process (skipped where the system gives none).
TEST_F(Kio_Test, AWriteOnAReadOnlyFileSystemNamesIt) {
    const std::string folder = root + "/read-only";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", folder.c_str(), "tmpfs", 0, nullptr) != 0)
            ::_exit(2);
        const std::string file = folder + "/scene.cindr";
        if (!kio::write_entire_file(&ctx, file, "data", 4)) ::_exit(3);
        if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) ::_exit(2);
        kio::clear_last_error();
        const bool written = kio::write_entire_file(&ctx, file, "more", 4);
        const bool named = kio::last_error() == kio::Error::Read_Only &&
                           kio::last_error_message().starts_with("Read-only file system");
        ::_exit(!written && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
