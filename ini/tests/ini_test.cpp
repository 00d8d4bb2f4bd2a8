#include "ini/ini.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Ini, SectionsAndKeysAreFoundInLowerCaseAndTheLastValueWins) {
    const ini::Sections s = ini::load_text(
        "[General]\nVSYNC = True\nvsync = false\n; comment = 1\n\n[UI]\r\nx=1\ny =2\nno separator here\n");
    const ini::Section& g = ini::section(s, "general");
    EXPECT_EQ(ini::get_string(g, "vsync", "?"), "false");
    EXPECT_EQ(g.count("; comment"), 0u);
    const ini::Section& ui = ini::section(s, "ui");
    EXPECT_EQ(ini::get_int(ui, "X", 0), 1);
    EXPECT_EQ(ini::get_int(ui, "y", 0), 2);
    EXPECT_EQ(ui.size(), 2u);
}

TEST(Ini, ARepeatedSectionHeaderEmptiesTheSection) {
    const ini::Sections s = ini::load_text("[General]\na = 1\n[general]\nb = 2\n");
    const ini::Section& g = ini::section(s, "general");
    EXPECT_EQ(g.count("a"), 0u);
    EXPECT_EQ(ini::get_int(g, "b", 0), 2);
}

TEST(Ini, SeparatorRules) {
    // " =" wins over an earlier "=", unless a double quote comes before it.
    const ini::Sections s = ini::load_text("[s]\na=b = c\nk\"x=1 = 2\n\"q=r = t\n");
    const ini::Section& sec = ini::section(s, "s");
    EXPECT_EQ(ini::get_string(sec, "a=b", ""), "c");
    EXPECT_EQ(ini::get_string(sec, "k\"x", ""), "1 = 2");
    EXPECT_EQ(ini::get_string(sec, "\"q=r", ""), "t");
}

TEST(Ini, QuotedValuesRoundTrip) {
    for (std::string value : {std::string(" lead"), std::string("trail "), std::string(" a\\b \"c\" \t\n "),
                              std::string(" \x01\x7f \xc3\xa9 "), std::string(" bad\xff ")}) {
        const std::string written = ini::quote_value(value);
        EXPECT_EQ(written.front(), '"');
        const ini::Sections s = ini::load_text("[s]\nk = " + written + "\n");
        EXPECT_EQ(ini::get_string(ini::section(s, "s"), "k", "?"), value) << written;
    }
    EXPECT_EQ(ini::quote_value("C:\\plain path"), "C:\\plain path");
    EXPECT_EQ(ini::quote_value(" a\\b"), "\" a\\\\b\"");
}

TEST(Ini, BadQuotedValuesSkipTheLine) {
    const ini::Sections s = ini::load_text("[s]\na = \"x\"y\"\nb = \"\\q\"\nc = \"\"\nd = \"\\101\\x41\\u00e9\"\n");
    const ini::Section& sec = ini::section(s, "s");
    EXPECT_EQ(sec.count("a"), 0u);
    EXPECT_EQ(sec.count("b"), 0u);
    EXPECT_EQ(ini::get_string(sec, "c", "?"), "");
    EXPECT_EQ(ini::get_string(sec, "d", "?"), "AA\xc3\xa9");
}

TEST(Ini, Getters) {
    struct Int_Case {
        const char* text;
        int64_t expected;
    };
    for (const Int_Case& c : {Int_Case{"12abc", 1024}, Int_Case{"0x100", 256}, Int_Case{"-5", -5},
                              Int_Case{"+0b101", 5}, Int_Case{"1_000", 1000}, Int_Case{"0zb", 11}, Int_Case{"0x", 1024},
                              Int_Case{"0z1b", 23}, Int_Case{"", 1024}, Int_Case{"07", 7}}) {
        const ini::Sections s = ini::load_text(std::string("[s]\nk = ") + c.text + "\n");
        EXPECT_EQ(ini::get_int(ini::section(s, "s"), "k", 1024), c.expected) << c.text;
    }
    struct Bool_Case {
        const char* text;
        bool expected;
    };
    for (const Bool_Case& c : {Bool_Case{"yes", false}, Bool_Case{"True", true}, Bool_Case{"tRUE", false},
                               Bool_Case{"T", true}, Bool_Case{"1", true}}) {
        const ini::Sections s = ini::load_text(std::string("[s]\nk = ") + c.text + "\n");
        EXPECT_EQ(ini::get_bool(ini::section(s, "s"), "k", false), c.expected) << c.text;
    }
    const ini::Sections s = ini::load_text("[s]\na = 0.4\nb = -1e3\nc = INFINITY\nd = nan\ne = 0x1p4\nf = 1.5x\n");
    const ini::Section& sec = ini::section(s, "s");
    EXPECT_EQ(ini::get_float(sec, "a", 0), 0.4);
    EXPECT_EQ(ini::get_float(sec, "b", 0), -1000);
    EXPECT_TRUE(std::isinf(ini::get_float(sec, "c", 0)));
    EXPECT_TRUE(std::isnan(ini::get_float(sec, "d", 0)));
    EXPECT_EQ(ini::get_float(sec, "e", 0), 16);
    EXPECT_EQ(ini::get_float(sec, "f", 7), 7);
    EXPECT_EQ(ini::get_float(sec, "missing", 7), 7);
}

TEST(Ini, PartialParsesKeepTheLeadingValue) {
    EXPECT_EQ(ini::parse_int("1280px").value, 1280);
    EXPECT_EQ(ini::parse_int("abc").value, 0);
    EXPECT_EQ(ini::parse_float("0.5abc").value, 0.5);
}

TEST(Ini, FloatsAreWrittenShortest) {
    EXPECT_EQ(ini::format_float(1.0), "1");
    EXPECT_EQ(ini::format_float(0.4), "0.4");
    EXPECT_EQ(ini::format_float(-2.5), "-2.5");
    EXPECT_EQ(ini::parse_float(ini::format_float(0.1 + 0.2)).value, 0.1 + 0.2);
}

TEST(Ini, UnicodeCaseAndWhiteSpace) {
    EXPECT_EQ(ini::to_lower("\xc3\x89T\xc3\x89"), "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(ini::trim("\xc2\xa0 x y\t\xe3\x80\x80"), "x y");
    const ini::Sections s = ini::load_text("[\xc3\x89t\xc3\xa9]\n\xc2\xa0K\xc3\x89Y = 1\n");
    EXPECT_EQ(ini::get_int(ini::section(s, "\xc3\xa9t\xc3\xa9"), "k\xc3\xa9y", 0), 1);
}

}  // namespace
