// The JSON reader against documents of both dialects: what each accepts,
// what it refuses, and the values it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/json.h"

namespace {

using base::json::Dialect;
using base::json::Kind;
using base::json::parse;

struct Acceptance {
    const char* text;
    bool strict_ok;
    bool json5_ok;
};

TEST(Json, WhatEachDialectAccepts) {
    const Acceptance cases[] = {
        {"[]", true, true},
        {" {\"a\": [1, -2.5e3, true, false, null, \"x\"]} ", true, true},
        {"[1,]", false, true},
        {"{\"a\":1,}", false, true},
        {"{a: 1}", false, true},
        {"['single']", false, true},
        {"// note\n[1]", false, true},
        {"[1 /* two */, 2]", false, true},
        {"[0x1F]", false, true},
        {"[Infinity, -Infinity, NaN]", false, true},
        {"[.5, 5., +1]", false, true},
        {"[01]", false, false},
        {"", false, false},
        {"[", false, false},
        {"[1 2]", false, false},
        {"{\"a\" 1}", false, false},
        {"[1]]", false, false},
        {"\"unterminated", false, false},
        {"[\"tab\tinside\"]", false, false},
        {"[\"\\q\"]", false, true},
        {"[,]", false, false},
        {"[1,,2]", false, false},
        {"/* open", false, false},
        {"tru", false, false},
        {"\xEF\xBB\xBF[1]", true, true},
    };
    for (const Acceptance& c : cases) {
        EXPECT_EQ(parse(c.text, Dialect::Json).ok, c.strict_ok) << c.text;
        EXPECT_EQ(parse(c.text, Dialect::Json5).ok, c.json5_ok) << c.text;
    }
}

TEST(Json, ReadsValuesAndEscapes) {
    const auto r = parse(R"({"s": "a\"b\\c\/d\n\u00e9\ud83d\ude00", "n": -12.5e-1, "t": true, "z": null,
                            "list": [1, [2, {"deep": "yes"}]], "s": "last"})",
                         Dialect::Json);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.value.kind, Kind::Object);
    // Members keep document order; find answers the last one of a name.
    ASSERT_EQ(r.value.object.size(), 6u);
    EXPECT_EQ(r.value.object[0].second.string, "a\"b\\c/d\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(*r.value.find_string("s"), "last");
    EXPECT_DOUBLE_EQ(r.value.find("n")->number, -1.25);
    EXPECT_TRUE(r.value.find("t")->boolean);
    EXPECT_EQ(r.value.find("z")->kind, Kind::Null);
    EXPECT_EQ(*r.value.find("list")->array[1].array[1].find_string("deep"), "yes");
    EXPECT_EQ(r.value.find("missing"), nullptr);
    EXPECT_EQ(r.value.find_string("n"), nullptr);
}

TEST(Json, Json5Values) {
    const auto r = parse("{hex: 0x10, 'q': 'it\\'s', inf: -Infinity, half: .5, $id_2: +3,}", Dialect::Json5);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value.find("hex")->number, 16);
    EXPECT_EQ(*r.value.find_string("q"), "it's");
    EXPECT_TRUE(std::isinf(r.value.find("inf")->number) && r.value.find("inf")->number < 0);
    EXPECT_EQ(r.value.find("half")->number, 0.5);
    EXPECT_EQ(r.value.find("$id_2")->number, 3);
}

TEST(Json, ErrorsNameTheirPlaceAndLeaveNoTree) {
    const auto r = parse("[1,\n  2,\n  x]", Dialect::Json);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.rfind("3:3:", 0), 0u) << r.error;
    EXPECT_EQ(r.value.kind, Kind::Null);
    EXPECT_TRUE(r.value.array.empty());
}

TEST(Json, DeepNestingIsRefusedNotACrash) {
    const std::string deep(100000, '[');
    EXPECT_FALSE(parse(deep, Dialect::Json).ok);
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(parse(fine, Dialect::Json).ok);
}

}  // namespace
