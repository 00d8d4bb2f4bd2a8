#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "base/platform.h"

TEST(Platform, FoldersAreAbsoluteWithoutTrailingSlash) {
    for (const std::string& folder : {base::executable_folder(), base::working_directory(), base::temp_folder(),
                                      base::user_data_folder()}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.front(), '/') << folder;
        if (folder.size() > 1) {
            EXPECT_NE(folder.back(), '/') << folder;
        }
    }
}

TEST(Platform, UserDataFolderFollowsXdg) {
    const char* old = getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/tmp/xdg-test/", 1);
    EXPECT_EQ(base::user_data_folder(), "/tmp/xdg-test");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", getenv("HOME") ? getenv("HOME") : "/root", 1);
    EXPECT_EQ(base::user_data_folder(), std::string(getenv("HOME")) + "/.local/share");
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(Platform, RandomBytesDiffer) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 64; ++i) seen.insert(base::random_u64());
    EXPECT_EQ(seen.size(), 64u);
}

TEST(Platform, ClocksAdvanceAndCivilTime) {
    uint64_t a = base::monotonic_ns();
    uint64_t b = base::monotonic_ns();
    EXPECT_LE(a, b);
    EXPECT_GT(base::system_time_ns(), int64_t(1600000000) * 1000000000LL);
    struct Case { int64_t ns; base::Civil_Time t; };
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0}},
        {int64_t(951782400) * 1000000000LL, {2000, 2, 29, 0, 0, 0}},
        {int64_t(1798761599) * 1000000000LL + 999999999, {2026, 12, 31, 23, 59, 59}},
        {-1, {1969, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        base::Civil_Time t = base::utc_civil_time(c.ns);
        EXPECT_EQ(t.year, c.t.year);
        EXPECT_EQ(t.month, c.t.month);
        EXPECT_EQ(t.day, c.t.day);
        EXPECT_EQ(t.hour, c.t.hour);
        EXPECT_EQ(t.minute, c.t.minute);
        EXPECT_EQ(t.second, c.t.second);
    }
    struct Day { int64_t y, m, d, days; };
    const Day days[] = {{1970, 1, 1, 0},      {1969, 12, 31, -1},  {2000, 3, 1, 11017},
                        {2024, 2, 29, 19782}, {1980, 1, 1, 3652},  {2107, 12, 31, 50402},
                        {2024, 1, 32, 19754}};   // the 32nd of January is 1 February
    for (const Day& d : days) EXPECT_EQ(base::days_from_civil(d.y, d.m, d.d), d.days) << d.y << "-" << d.m << "-" << d.d;
}

TEST(Platform, StatusAndListing) {
    char pattern[] = "/tmp/cindrova-base-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    { std::ofstream(dir + "/a.txt") << "hello"; }
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);

    auto status = base::file_status(dir + "/a.txt");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, base::Entry_Kind::File);
    EXPECT_EQ(status->size, 5u);
    EXPECT_FALSE(base::file_status(dir + "/missing"));

    auto entries = base::list_directory(dir);
    ASSERT_TRUE(entries);
    std::set<std::pair<std::string, base::Entry_Kind>> got;
    for (auto& e : *entries) got.insert({e.name, e.status.kind});
    std::set<std::pair<std::string, base::Entry_Kind>> want = {{"a.txt", base::Entry_Kind::File},
                                                                 {"sub", base::Entry_Kind::Directory}};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(base::list_directory(dir + "/missing"));

    unlink((dir + "/a.txt").c_str());
    rmdir((dir + "/sub").c_str());
    rmdir(dir.c_str());
}
