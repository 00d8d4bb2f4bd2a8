// The writer over the real virtual file system, in a private temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kio/kio.h"
#include "klf/klf.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int64_t midnight(const char* date) { return klf::filename_to_time(std::string(date) + ".log").time; }

struct Quiet_Log {
    base::Logger previous;
    Quiet_Log() {
        base::Logger l;
        l.procedure = [](void*, base::Log_Level, std::string_view, const base::Source_Location&) {};
        previous = base::set_context_logger(l);
    }
    ~Quiet_Log() { base::set_context_logger(previous); }
};

class Klf_Kio : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "klf_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        setenv("XDG_DATA_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The host folder behind home://, found through the file system itself.
    std::string home_folder() {
        kio::Text_Result abs = kio::path_absname(&kio_ctx, "home://logs");
        EXPECT_TRUE(abs.ok);
        return abs.text;
    }

    std::string root;
    kio::Context kio_ctx;
    static int64_t clock;
};

int64_t Klf_Kio::clock = 0;

TEST_F(Klf_Kio, WritesTheDayFileAndExpiresOldOnes) {
    Quiet_Log quiet;
    kio::Init_Options options;
    options.name = "Cindrova";
    ASSERT_TRUE(kio::init(&kio_ctx, options));
    const std::string logs = home_folder();
    std::filesystem::create_directories(logs + "/keep-me");
    write_file(logs + "/2024-01-05.log", "ancient\n");
    write_file(logs + "/2025-03-07.log", "[INFO : /app:1] earlier run\n");

    klf::Context ctx;
    clock = midnight("2025-03-07") + 3600ll * 1'000'000'000;
    ctx.hooks.now = [](void*) { return clock; };
    ctx.hooks.console = klf::Hooks::Console::None;
    ASSERT_TRUE(klf::init(ctx, &kio_ctx, nullptr));
    klf::write(&ctx, base::Log_Level::Warning, "x", base::Source_Location{"/home/dev/src/app", 12, "run"});
    klf::fini(ctx);

    const std::string text = read_file(logs + "/2025-03-07.log");
    EXPECT_EQ(text.rfind("[INFO : /app:1] earlier run\n", 0), 0u) << text;
    EXPECT_NE(text.find("[INFO : /klf.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find("] Removing expired log 2024-01-05.log\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n[WARN : /app:12] x\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(logs + "/2024-01-05.log"));
    EXPECT_TRUE(std::filesystem::is_directory(logs + "/keep-me"));
    kio::fini(&kio_ctx);
}

TEST_F(Klf_Kio, NoHomeMountMeansNoWriter) {
    Quiet_Log quiet;
    kio::Init_Options options;   // no application name: no home:// mount
    ASSERT_TRUE(kio::init(&kio_ctx, options));
    klf::Context ctx;
    ctx.hooks.console = klf::Hooks::Console::None;
    EXPECT_FALSE(klf::init(ctx, &kio_ctx, nullptr));
    EXPECT_EQ(ctx.thread, nullptr);
    kio::fini(&kio_ctx);
}

}  // namespace
