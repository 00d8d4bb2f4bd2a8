// The decimal number parsers: values, the reported end, wrapping and the
// exponent bounds, on a table of texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fbxsdk/fileio/common/fbxnumberparse.h"

using namespace fbxsdk;

namespace {

TEST(NumberParse, Integers) {
    struct Case {
        const char* text;
        int value;
        bool ok;
        size_t end;
    } cases[] = {{"  -42abc", -42, true, 5}, {"1.5", 1, true, 1},         {"+", 0, false, 1},
                 {"", 0, false, 0},          {"4294967296", 0, true, 10}, {"2147483648", -2147483647 - 1, true, 10},
                 {"\t\n+7 ", 7, true, 4}};
    for (const Case& c : cases) {
        int v = 99;
        const char* end = nullptr;
        EXPECT_EQ(FbxParseInt(&v, c.text, &end), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ((size_t)(end - c.text), c.end) << c.text;
    }
    int v = 5;
    const char* end = "x";
    EXPECT_FALSE(FbxParseInt(&v, nullptr, &end));
    EXPECT_EQ(v, 5);
    EXPECT_STREQ(end, "x");
}

TEST(NumberParse, Doubles) {
    const double inf = INFINITY;
    struct Case {
        const char* text;
        double value;
        bool ok;
        size_t end;
    } cases[] = {
        {"1.5e3", 1500.0, true, 5},  {"3.14159", 3.1415900000000003, true, 7},
        {".5", 0.5, true, 2},        {"5.", 5.0, true, 2},
        {".", 0.0, false, 1},        {"e5", 0.0, false, 0},
        {"2e", 2.0, true, 2},        {"0x10", 0.0, true, 1},
        {"0.1", 0.1, true, 3},       {"123.456", 123.456, true, 7},
        {"1e1024", inf, true, 6},    {"1e1025", inf, false, 6},
        {"-1e-1022", inf, false, 8}, {"0.001e-1019", inf, false, 11},
        {"1e-1021", 0.0, true, 7},
    };
    for (const Case& c : cases) {
        double v = 99;
        const char* end = nullptr;
        EXPECT_EQ(FbxParseDouble(&v, c.text, &end), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ((size_t)(end - c.text), c.end) << c.text;
    }
    double z = 1;
    EXPECT_TRUE(FbxParseDouble(&z, "-0", nullptr));
    EXPECT_TRUE(std::signbit(z));
    // Runs of numbers by calling again from the reported end.
    const char* p = "1 2 3";
    double values[3];
    for (double& x : values) ASSERT_TRUE(FbxParseDouble(&x, p, &p));
    EXPECT_EQ(values[2], 3.0);
    double last = 7;
    EXPECT_FALSE(FbxParseDouble(&last, p, &p));
    EXPECT_EQ(*p, '\0');
}

}  // namespace
