// The motion text file beneath the text motion formats: its item readers
// (numbers, ranges with infinities, cut words, keywords), line numbers, and
// the messages it builds with the format name and the line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbxsdk/fileio/motion/fbxmotiontextfile.h"
#include "fbxsdk/tests/motion_test_helpers.h"

using namespace fbxsdk;

namespace {

struct OneLine {
    FbxMotionTextFile file{"TXT", " \t()\r\n", "#", false, true};
    explicit OneLine(const std::string& line) {
        EXPECT_TRUE(file.Open(MotionTempFile("line.txt", line + "\n").c_str(), "r"));
    }
};

TEST(MotionText, NumbersAreFiniteOrTheWholeLineIsAnInfinity) {
    const double inf = INFINITY;
    struct Case {
        const char* line;
        bool ok;
        double value;
        const char* rest;
    } cases[] = {
        {"2.5 7", true, 5.0, "7"},          {"-inf", true, -inf, ""},     {"INF", true, inf, ""},
        {"nan", false, 0, "nan"},           {"NaN 3", false, 0, "NaN 3"}, {"-inf 3", false, 0, "-inf 3"},
        {"infinity", false, 0, "infinity"}, {"1e999", false, 0, "1e999"}, {"x1", false, 0, "x1"},
    };
    for (const Case& c : cases) {
        OneLine f(c.line);
        double v = 0;
        EXPECT_EQ(f.file.ReadDouble(v, 2.0), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.line;
        }
        EXPECT_STREQ(f.file.Cursor(), c.rest) << c.line;
    }
}

TEST(MotionText, RangesTakeAnInfinityAtEitherEnd) {
    const double inf = INFINITY;
    struct Case {
        const char* line;
        bool ok;
        double min, max;
    } cases[] = {
        {"(-inf inf)", true, -inf, inf}, {"(-160 20)", true, -160, 20}, {"(inf 5)", true, inf, 5},
        {"(0 nan)", false, 0, 0},        {"(4)", false, 0, 0},
    };
    for (const Case& c : cases) {
        OneLine f(c.line);
        double lo = 0, hi = 0;
        EXPECT_EQ(f.file.ReadRange(lo, hi), c.ok) << c.line;
        if (!c.ok) {
            EXPECT_STREQ(f.file.Cursor(), c.line + 1) << c.line;
            continue;
        }
        EXPECT_EQ(lo, c.min) << c.line;
        EXPECT_EQ(hi, c.max) << c.line;
    }
}

TEST(MotionText, WordsAndKeywords) {
    const std::string sixty(60, 'w');
    OneLine cut(sixty + "x rest");
    char word[51];
    ASSERT_TRUE(cut.file.ReadWord(word, 50));
    EXPECT_EQ(std::string(word), sixty.substr(0, 50));
    EXPECT_EQ(std::string(cut.file.Cursor()), std::string(10, 'w') + "x rest");

    FbxMotionKeyword table[] = {{"tx", 0}, {"ty", 0}, {"tz", 0}, {"", 0}};
    OneLine keyword("TY bone");
    EXPECT_EQ(keyword.file.PeekKeyword(table), 1);
    EXPECT_STREQ(keyword.file.Cursor(), "TY bone");
    EXPECT_EQ(keyword.file.ReadKeyword(table), 1);
    EXPECT_STREQ(keyword.file.Cursor(), "bone");
    EXPECT_EQ(table[1].hits, 1);
    FbxMotionTextFile::ResetKeywordCounts(table);
    EXPECT_EQ(table[1].hits, 0);
    EXPECT_EQ(keyword.file.ReadKeyword(table), -1);
}

TEST(MotionText, LineNumbersAndMessages) {
    const std::string long_line(25000, 'a');
    FbxMotionTextFile file("TXT", " \t\r\n", "#", true, true);
    std::vector<std::string> warnings, errors;
    file.SetWarningCallback([&](const char* m) { warnings.emplace_back(m); });
    file.SetErrorCallback([&](const char* m) { errors.emplace_back(m); });
    ASSERT_TRUE(file.Open(MotionTempFile("lines.txt", "\n   \n  # note\nfirst\n" + long_line + "\n").c_str(), "r"));
    EXPECT_EQ(file.GetLineNumber(), 4);
    EXPECT_STREQ(file.Cursor(), "first");
    EXPECT_FALSE(file.Warning("odd value %d\n", 5));
    ASSERT_TRUE(file.NextLine());
    EXPECT_EQ(std::string(file.Cursor()), long_line);
    EXPECT_TRUE(file.Error("%s", long_line.c_str()));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "TXT read warning (line 4): odd value 5\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].size(), 1023u);
    EXPECT_EQ(errors[0].rfind("TXT read error (line 5): aaa", 0), 0u);
    EXPECT_FALSE(file.NextLine());
    EXPECT_TRUE(file.AtEnd());
    ASSERT_TRUE(file.Rewind());
    EXPECT_EQ(file.GetLineNumber(), 4);
    // Without reporting nothing reaches the callbacks.
    file.SetReportMessages(false);
    file.Warning("quiet");
    file.Error("quiet");
    EXPECT_EQ(warnings.size() + errors.size(), 2u);
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close());
}

}  // namespace
