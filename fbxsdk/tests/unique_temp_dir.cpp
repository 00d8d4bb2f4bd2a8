// Each test program writes its files into a folder of its own: the suite
// runs many programs at once, and the tests name their files plainly
// ("a.htr", "out.amc"), so a shared /tmp would let one program read a file
// another is writing. The folder goes when the program ends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Unique_Temp_Dir {
    std::string path;
    Unique_Temp_Dir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fbxsdk-test-XXXXXX";
        if (char* made = ::mkdtemp(pattern.data())) {
            path = made;
            ::setenv("TEST_TMPDIR", path.c_str(), 1);
        }
    }
    ~Unique_Temp_Dir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

const Unique_Temp_Dir unique_temp_dir;

}  // namespace
