// Titles, durations, relative moments and the next free file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "kui/strings.h"

namespace {

TEST(IdentifierToTitle, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"project-save-as", "Project Save As"}, {"noise_scale", "Noise Scale"}, {"__private", "Private"},
        {"a__b", "A  B"}, {"trail_", "Trail "}, {"HDR_export", "HDR Export"}, {"_-_", ""},
        {"", ""}, {"\xff" "x", "\xef\xbf\xbdx"}, {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
        {"camelCase", "CamelCase"},
    };
    for (const Case& c : cases) EXPECT_EQ(kui::identifier_to_title(c.in), c.out) << c.in;
}

// Whole characters are dropped from the end: the trailing bytes A0 of "à"
// and 85 of "Å" are not the spaces U+00A0 and U+0085.
TEST(TrimTrailingWhiteSpace, Table) {
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"voil\xC3\xA0", "voil\xC3\xA0"},
        {"\xC3\x85", "\xC3\x85"},
        {"voil\xC3\xA0 \t\n", "voil\xC3\xA0"},
        {"a\xC2\xA0\xC2\x85", "a"},
        {"a\xE3\x80\x80", "a"},
        {"a\xE2\x80\x8A ", "a"},
        {"a \xA0", "a \xA0"},
        {" \r\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kui::trim_trailing_white_space(c.in), c.out) << c.in;
}

TEST(ReplaceString, EqualKeepsStorageOtherwiseCopies) {
    std::string target = "a fairly long text that lives on the heap";
    const char* storage = target.data();
    kui::replace_string(&target, "a fairly long text that lives on the heap");
    EXPECT_EQ(target.data(), storage);
    kui::replace_string(&target, "other");
    EXPECT_EQ(target, "other");
    kui::replace_string(&target, "");
    EXPECT_TRUE(target.empty());
}

TEST(TimeRemaining, Table) {
    struct Case {
        int64_t seconds, parts;
        const char* out;
    } cases[] = {
        {0, 1, "0 seconds"}, {1, 1, "1 second"}, {60, 1, "1 minute"}, {-120, 1, "2 minutes"},
        {7199, 1, "1 hour"}, {3605, 2, "1 hour 5 seconds"}, {90061, 2, "1 day 1 hour"},
        {86400 + 7200 + 3, 2, "1 day 2 hours"}, {90061, 0, "1 day 1 hour 1 minute 1 second"},
        {INT64_MIN, 1, "106751991167300 days"},
    };
    for (const Case& c : cases) EXPECT_EQ(kui::time_remaining_to_string(c.seconds, c.parts), c.out) << c.seconds;
}

TEST(TimeDistance, Table) {
    constexpr int64_t s = 1000000000;
    EXPECT_EQ(kui::time_distance_to_string(s / 2), "just now");
    EXPECT_EQ(kui::time_distance_to_string(-s / 2), "just now");
    EXPECT_EQ(kui::time_distance_to_string(0), "just now");
    EXPECT_EQ(kui::time_distance_to_string(s), "1 second ago");
    EXPECT_EQ(kui::time_distance_to_string(-3 * 3600 * s), "3 hours from now");
    EXPECT_EQ(kui::time_distance_to_string(90 * s), "1 minute ago");
}

class IncrementFilename : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        // The process id: ctest runs each test of the suite as a process of
        // its own, started in the same millisecond (the same random seed) and,
        // under the address sanitizer, with the fixture at the same address.
        dir = std::filesystem::temp_directory_path() /
              ("kui_increment_" + std::to_string(::getpid()) + "_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::create_directories(dir / "v1.2");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string p(const std::string& name) const { return (dir / name).string(); }
    void touch(const std::string& name) const { std::ofstream(dir / name) << "x"; }
};

TEST_F(IncrementFilename, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a.cindr", "a_2.cindr"}, {"a_2.cindr", "a_3.cindr"}, {"take007.cindr", "take008.cindr"},
        {"take99.cindr", "take100.cindr"}, {"123.cindr", "124.cindr"}, {"noext", "noext_2"},
        {"noext41", "noext42"}, {"shot_009.cindr", "shot_010.cindr"},
        // A dot in a folder name is not the file name's extension.
        {"v1.2/scene", "v1.2/scene_2"}, {"v1.2/take3", "v1.2/take4"},
    };
    for (const Case& c : cases) EXPECT_EQ(kui::increment_filename(p(c.in)), p(c.out)) << c.in;
}

TEST_F(IncrementFilename, SkipsNamesThatExist) {
    touch("scene_2.cindr");
    touch("scene_3.cindr");
    std::filesystem::create_directory(dir / "scene_4.cindr");
    EXPECT_EQ(kui::increment_filename(p("scene.cindr")), p("scene_5.cindr"));
    touch("shot_010.cindr");
    EXPECT_EQ(kui::increment_filename(p("shot_009.cindr")), p("shot_011.cindr"));
}

TEST_F(IncrementFilename, DigitRunLongerThanAnInteger) {
    EXPECT_EQ(kui::increment_filename(p("n12345678901234567890.x")), p("n12345678901234567891.x"));
}

}  // namespace
