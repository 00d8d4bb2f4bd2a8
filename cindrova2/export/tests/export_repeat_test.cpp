// The same project exported twice by the application's command line writes
// the same images, volume frames and particle caches, byte for byte: the small
// project's particles (deposited into the volume, written to the caches) with
// the software rasteriser on every core, where the work groups of a dispatch
// run at once in an order that changes from run to run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cindrova2/export/tests/export_metadata.h"
#include "testing/run_environment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file under a folder by its path relative to it, with its bytes.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) {
            const std::string name = fs::relative(it->path(), folder).string();
            files[name] = export_test::without_metadata(name, read_bytes(it->path()));
        }
    return files;
}

// The application in a folder of its own (a link, or a copy where links are
// not to be had), which takes the files it writes beside its executable.
fs::path executable_in(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path path = folder / "cindrova2";
    std::error_code link_error;
    fs::create_hard_link(CINDROVA2_EXECUTABLE, path, link_error);
    if (link_error) fs::copy_file(CINDROVA2_EXECUTABLE, path);
    return path;
}

struct Export_Repeat : ::testing::Test {
    fs::path dir;
    fs::path exe;
    const double time_scale = cindrova_testing::test_time_scale();

    void SetUp() override {
        dir = fs::temp_directory_path() / ("export_repeat_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        exe = executable_in(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // `cindrova2 --nosplash --export-all out project` without a display, the
    // rasteriser on `threads` threads; answers the exit status (-1: not run
    // or killed after the time limit).
    int export_all(const fs::path& out, const char* project, unsigned threads) {
        std::vector<std::string> args = {exe.string(), "--nosplash", "--export-all", out.string(), project};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "LP_NUM_THREADS=", 15) != 0 &&
                std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0)
                env_text.push_back(*e);
        env_text.push_back("SDL_VIDEODRIVER=offscreen");
        env_text.push_back("LP_NUM_THREADS=" + std::to_string(threads));
        env_text.push_back("XDG_DATA_HOME=" + (dir / "data").string());
        std::vector<char*> envp;
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string log = out.string() + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(600 * time_scale)) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The images, the volume frames and the particle caches, metadata aside
// (without_metadata).
TEST_F(Export_Repeat, TwoExportsOfAParticleProjectWriteTheSameImagesVolumesAndCaches) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const fs::path first = dir / "first", second = dir / "second";
    ASSERT_EQ(export_all(first, CINDROVA2_SMALL_PROJECT_2X2, cores), 0) << read_bytes(first.string() + ".log");
    ASSERT_EQ(export_all(second, CINDROVA2_SMALL_PROJECT_2X2, cores), 0) << read_bytes(second.string() + ".log");
    const std::map<std::string, std::string> a = folder_contents(first), b = folder_contents(second);
    EXPECT_EQ(a.size(), b.size());
    size_t compared = 0, images = 0;
    for (const auto& [name, bytes] : a) {
        if (name.ends_with(".png"))
            images++;
        else if (name.ends_with(".vdb") || name.ends_with(".abc"))
            compared++;
        else
            continue;
        const auto other = b.find(name);
        if (other == b.end())
            ADD_FAILURE() << name << " is missing from the second export";
        else
            EXPECT_TRUE(bytes == other->second) << name << " differs";
    }
    EXPECT_EQ(compared, 8u);  // four frames of each
    EXPECT_GT(images, 0u);
}

}  // namespace
