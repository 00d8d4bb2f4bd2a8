// The project meta cache over small files laid out like project headers:
// which files give which tags, one file read per update, and the cache
// keeping what it read until it is cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kio/kio.h"
#include "kui/home_screen/meta_cache/meta_cache.h"

namespace {

namespace mc = kui_home_screen_meta_cache;

// A header of 128 bytes with the magic and the tag text's place, then the text.
std::string project_bytes(std::string_view tags, std::string_view magic = "Cindrova", uint32_t length_override = 0) {
    std::string b(128, '\0');
    std::memcpy(b.data(), magic.data(), std::min<size_t>(magic.size(), 8));
    const uint32_t offset = 128, length = length_override ? length_override : uint32_t(tags.size());
    for (int i = 0; i < 4; ++i) {
        b[112 + i] = char((offset >> (8 * i)) & 0xFF);
        b[116 + i] = char((length >> (8 * i)) & 0xFF);
    }
    return b + std::string(tags);
}

struct Meta_Cache : ::testing::Test {
    kio::Context files;
    mc::Cache cache;
    std::filesystem::path dir;
    void SetUp() override {
        ASSERT_TRUE(kio::init(&files, kio::Init_Options{"", kio::Init_Flag::MEM_MOUNT, nullptr}));
        cache.file_system = &files;
        char pattern[] = "/tmp/meta_cache_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        mc::delete_cache(&cache);
        kio::fini(&files);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(Meta_Cache, TagsOfEachKindOfFile) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"tagged.cindr", project_bytes("fire smoke 24-gb"), {"fire", "smoke", "24-gb"}},
        {"double_space.cindr", project_bytes("fire  smoke"), {"fire", "", "smoke"}},
        {"one.cindr", project_bytes("magic"), {"magic"}},
        {"untagged.cindr", project_bytes(""), {}},
        {"foreign.cindr", project_bytes("fire", "Kindrova"), {}},
        {"short.cindr", project_bytes("fire").substr(0, 100), {}},
        // A length past the end of the file is a broken header: no tags, no huge read.
        {"broken.cindr", project_bytes("fire", "Cindrova", 0xFFFFFFF0u), {}},
    };
    for (const Case& c : cases) {
        const std::string path = write(c.name, c.bytes);
        mc::load_item(&cache, path);
        const mc::Item_Result r = mc::get_item(&cache, path);
        ASSERT_TRUE(r.read) << c.name;
        EXPECT_EQ(*r.tags, c.tags) << c.name;
    }
    mc::load_item(&cache, (dir / "missing.cindr").string());
    EXPECT_TRUE(mc::get_item(&cache, (dir / "missing.cindr").string()).tags->empty());
}

TEST_F(Meta_Cache, PathsAreQueuedOnFirstSightAndReadOnePerUpdate) {
    const std::string a = write("a.cindr", project_bytes("fire")), b = write("b.cindr", project_bytes("smoke"));
    EXPECT_FALSE(mc::get_item(&cache, a).read);
    EXPECT_FALSE(mc::get_item(&cache, b).read);
    EXPECT_FALSE(mc::get_item(&cache, a).read);  // asked again: still one entry
    EXPECT_EQ(cache.pending.size(), 2u);
    mc::update(&cache);
    EXPECT_EQ(cache.pending.size(), 1u);
    EXPECT_EQ(cache.items.size(), 1u);
    mc::update(&cache);
    mc::update(&cache);  // nothing left: harmless
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_EQ(*mc::get_item(&cache, a).tags, std::vector<std::string>{"fire"});
    EXPECT_EQ(*mc::get_item(&cache, b).tags, std::vector<std::string>{"smoke"});
}

TEST_F(Meta_Cache, ReadTagsStayUntilTheCacheIsCleared) {
    const std::string path = write("p.cindr", project_bytes("fire"));
    mc::get_item(&cache, path);
    mc::update(&cache);
    // The file changes; the cache answers what it read...
    write("p.cindr", project_bytes("smoke"));
    mc::get_item(&cache, path);
    EXPECT_TRUE(cache.pending.empty());
    EXPECT_EQ(*mc::get_item(&cache, path).tags, std::vector<std::string>{"fire"});
    // ...until it is cleared, as when the home screen was hidden.
    mc::clear_cache(&cache);
    EXPECT_FALSE(mc::get_item(&cache, path).read);
    mc::update(&cache);
    EXPECT_EQ(*mc::get_item(&cache, path).tags, std::vector<std::string>{"smoke"});
}

}  // namespace
