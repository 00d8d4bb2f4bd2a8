// What the file system answers for things that are not plain files, paths
// that try to leave their mount, and saves that were cut short.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "base/hash.h"
#include "base/platform.h"
#include "kio/tests/kio_fixture.h"

namespace {

using kio_testing::Kio_Test;
using kio_testing::read_host_file;
using kio_testing::write_host_file;

TEST_F(Kio_Test, OpeningWhatIsNotAFileSaysWhy) {
    const std::string dir = root + "/folder";
    std::filesystem::create_directories(dir);
    const std::string fifo = root + "/pipe.cindr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string loop_a = root + "/loop_a", loop_b = root + "/loop_b";
    std::filesystem::create_symlink(loop_b, loop_a);
    std::filesystem::create_symlink(loop_a, loop_b);
    const std::string sock = root + "/sock";
    const int sfd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sfd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock.c_str(), sizeof(addr.sun_path) - 1);
    ASSERT_EQ(::bind(sfd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

    struct Case {
        std::string path;
        kio::Error error;
        const char* words;
    };
    const Case cases[] = {
        {root + "/missing.cindr", kio::Error::Not_Found, "No such file"},
        {dir, kio::Error::Is_Folder, "Is a folder"},
        {fifo, kio::Error::Not_Regular_File, "Not a regular file"},   // must not block
        {sock, kio::Error::Not_Regular_File, "Not a regular file"},
        {"/dev/zero", kio::Error::Not_Regular_File, "Not a regular file"},
        {loop_a, kio::Error::Symlink_Loop, "Too many symbolic links"},
        {"exe://../../../x.cindr", kio::Error::Outside_Mount, "Path leaves its mount"},
    };
    for (const Case& c : cases) {
        kio::clear_last_error();
        kio::Bytes_Result r = kio::read_entire_file(&ctx, c.path);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(kio::last_error(), c.error) << c.path;
        EXPECT_EQ(kio::last_error_message().rfind(c.words, 0), 0u) << c.path << ": " << kio::last_error_message();
    }
    // Writing into a pipe nobody reads fails at once as well.
    kio::clear_last_error();
    EXPECT_FALSE(kio::write_entire_file(&ctx, fifo, "x"));
    EXPECT_EQ(kio::last_error(), kio::Error::Not_Regular_File);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    ::close(sfd);
}

TEST_F(Kio_Test, ErrnoValuesMapToWordsTheUserCanActOn) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "No such file"},          {EISDIR, "Is a folder"},       {EACCES, "Permission denied"},
        {EPERM, "Permission denied"},      {ELOOP, "Too many symbolic links"}, {ENOSPC, "No space left on the device"},
        {EROFS, "Read-only file system"},  {ENXIO, "Not a regular file"}, {ENAMETOOLONG, "Name too long"},
    };
    for (const auto& [number, words] : cases) {
        kio::set_last_error_from_errno(number, "p");
        EXPECT_EQ(kio::last_error_message(), std::string(words) + ": p") << number;
    }
    kio::clear_last_error();
    EXPECT_EQ(kio::last_error_message(), "Failed");
}

TEST_F(Kio_Test, PathsStayInsideTheirMount) {
    const std::string exe = base::executable_folder();
    const std::string outside = exe.substr(0, exe.rfind('/')) + "/escaped.cindr";
    std::filesystem::remove(outside);
    EXPECT_FALSE(kio::write_entire_file(&ctx, "exe://../escaped.cindr", "x"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(kio::write_entire_file(&ctx, "home://a/../../b", "x"));
    // Climbing back down inside the mount is fine.
    EXPECT_TRUE(kio::write_entire_file(&ctx, "home://a/../b.txt", "inside"));
    EXPECT_EQ(read_host_file(home + "/b.txt"), "inside");
    std::filesystem::create_directories(home + "/c");
    EXPECT_TRUE(kio::write_entire_file(&ctx, "home://c//./d.txt", "d"));
    EXPECT_EQ(read_host_file(home + "/c/d.txt"), "d");
}

// Symbolic links inside a mount are the user's own: they are followed
// wherever they lead, so a folder linked into the home folder from another
// disk opens, lists and takes new files; a ".." still does not climb out.
TEST_F(Kio_Test, SymbolicLinksInAMountAreFollowedWhereverTheyLead) {
    namespace fs = std::filesystem;
    const std::string outside_dir = root + "/other_disk";
    fs::create_directories(outside_dir);
    write_host_file(outside_dir + "/scene.cindr", "scene");
    fs::create_directories(home + "/sub");
    write_host_file(home + "/sub/inner.cindr", "inner");
    fs::create_symlink(outside_dir + "/scene.cindr", home + "/link.cindr");
    fs::create_symlink(outside_dir, home + "/projects");
    fs::create_symlink("sub", home + "/sub_link");
    for (const char* path : {"home://link.cindr", "home://projects/scene.cindr"}) {
        SCOPED_TRACE(path);
        const kio::Bytes_Result read = kio::read_entire_file(&ctx, path);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(std::string(read.data.begin(), read.data.end()), "scene");
    }
    // A query answers for what the path names: a link itself answers as
    // missing, a file reached through a linked folder as a file.
    EXPECT_FALSE(kio::query(&ctx, "home://link.cindr").ok);
    EXPECT_TRUE(kio::query(&ctx, "home://projects/scene.cindr").ok);
    const kio::List_Result listed = kio::list(&ctx, "home://projects");
    ASSERT_TRUE(listed.ok);
    ASSERT_EQ(listed.ents.size(), 1u);
    EXPECT_EQ(listed.ents[0].name, "scene.cindr");
    EXPECT_TRUE(kio::write_entire_file(&ctx, "home://projects/saved.cindr", "saved"));
    EXPECT_EQ(read_host_file(outside_dir + "/saved.cindr"), "saved");
    EXPECT_TRUE(kio::write_entire_file(&ctx, "home://sub_link/made.cindr", "made"));
    EXPECT_EQ(read_host_file(home + "/sub/made.cindr"), "made");
    kio::clear_last_error();
    EXPECT_FALSE(kio::read_entire_file(&ctx, "home://projects/../../outside.cindr").ok);
}

TEST_F(Kio_Test, ReadOnlyFilesAreNotReplaced) {
    const std::string path = root + "/locked.cindr";
    write_host_file(path, "keep me");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    kio::clear_last_error();
    EXPECT_FALSE(kio::write_entire_file(&ctx, path, "new content"));
    EXPECT_EQ(kio::last_error(), kio::Error::Permission_Denied);
    EXPECT_EQ(read_host_file(path), "keep me");
    for (const auto& e : std::filesystem::directory_iterator(root))
        EXPECT_NE(e.path().filename().string().rfind(".kio_", 0), 0u) << e.path();
}

// What an interrupted save left is older than the save that clears it.
void age(const std::string& path) {
    const auto hour_ago = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, hour_ago);
}

TEST_F(Kio_Test, ASaveClearsWhatAnInterruptedSaveOfTheSameFileLeft) {
    const std::string path = root + "/scene.cindr";
    write_host_file(path, "old");
    const std::string prefix =
        base::format(".kio_%016llx_", (unsigned long long)base::fnv1a_64(path.data(), path.size()));
    const std::string stale = root + "/" + prefix + "0badf00d.tmp";
    const std::string busy = root + "/" + prefix + "00c0ffee.tmp";
    const std::string other = root + "/.kio_0123456789abcdef_00000000.tmp";   // another file's
    write_host_file(stale, std::string(4096, 's'));
    write_host_file(busy, "in use");
    write_host_file(other, "other");
    for (const std::string& p : {stale, busy, other}) age(p);
    // One made a moment ago may belong to a write that is about to lock it.
    const std::string fresh = root + "/.kio_0123456789abcdef_0000fee1.tmp";
    write_host_file(fresh, "just made");
    // A save still running elsewhere holds its file locked.
    const int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_TRUE(kio::write_entire_file(&ctx, path, "new"));
    EXPECT_EQ(read_host_file(path), "new");
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(busy));
    // What an interrupted save of another file left in the folder goes too.
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_TRUE(std::filesystem::exists(fresh));
    ::close(held);
    // The next save takes the one that is no longer held.
    EXPECT_TRUE(kio::write_entire_file(&ctx, path, "newer"));
    EXPECT_FALSE(std::filesystem::exists(busy));
}

// Opening a project clears what cut-short saves left beside it, without a
// write; files that only look alike stay.
TEST_F(Kio_Test, StaleSaveFilesOfAFolderGoWhenAProjectInItIsOpened) {
    const std::string stale = root + "/.kio_fedcba9876543210_12345678.tmp";
    const std::string alike[] = {root + "/.kio_notes.tmp", root + "/.kio_fedcba9876543210_1234567g.tmp",
                                 root + "/kio_fedcba9876543210_12345678.tmp"};
    write_host_file(stale, "cut short");
    age(stale);
    for (const std::string& a : alike) {
        write_host_file(a, "mine");
        age(a);
    }
    std::filesystem::create_directories(root + "/sub");
    const std::string deeper = root + "/sub/.kio_fedcba9876543210_12345678.tmp";
    write_host_file(deeper, "another folder's");
    age(deeper);
    kio::remove_stale_save_files(&ctx, root + "/scene.cindr");
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const std::string& a : alike) EXPECT_TRUE(std::filesystem::exists(a)) << a;
    EXPECT_TRUE(std::filesystem::exists(deeper));
}

}  // namespace
