// The component string: UTF-16 text from UTF-8 or the locale's encoding,
// its UTF-8 form, exact comparison and the editing operations.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "fbxsdk/components/aw/awstring.h"

namespace {

TEST(AwString, Utf8InAndOut) {
    struct Case {
        const char* what;
        const char* in;
        std::u16string units;
        const char* out;
    };
    const Case cases[] = {
        {"ascii", "cache.mc", u"cache.mc", "cache.mc"},
        {"two-byte", "caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},
        {"beyond 16 bits: a surrogate pair", "\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80z", u"a\uFFFDz", "a\xEF\xBF\xBDz"},
        {"cut-off sequence", "a\xE2\x82", u"a\uFFFD", "a\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD", "\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const awString s(c.in);
        EXPECT_EQ(s.GetText(), c.units) << c.what;
        EXPECT_STREQ(s.asUTF8(), c.out) << c.what;
    }
    EXPECT_TRUE(awString(static_cast<const char*>(nullptr)).IsEmpty());
    // Validity: only well-formed UTF-8 is; a byte-order mark is skipped.
    bool ok = false;
    EXPECT_EQ(awString("\xEF\xBB\xBF"
                       "A",
                       awString::kUTF8, &ok)
                  .GetText(),
              u"A");
    EXPECT_TRUE(ok);
    EXPECT_STREQ(awString("\xEF\xBB\xBF"
                          "A")
                     .asUTF8(),
                 "A");
    for (const Case& c : cases) {
        awString(c.in, awString::kUTF8, &ok);
        EXPECT_EQ(ok, c.units.find(u'\uFFFD') == std::u16string::npos) << c.what;
    }
    // A lone surrogate has no UTF-8 form of its own.
    EXPECT_STREQ(awString(char16_t(0xD800)).asUTF8(), "\xEF\xBF\xBD");
}

TEST(AwString, LocaleTextGoesThroughTheLocalesEncoding) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    // The C locale takes ASCII only: the UTF-8 bytes of é are not text
    // there, and become '?' each.
    bool ok = true;
    EXPECT_EQ(awString("caf\xC3\xA9", awString::kLocale, &ok).GetText(), u"caf??");
    EXPECT_FALSE(ok);
    EXPECT_EQ(awString("plain", awString::kLocale, &ok), awString("plain"));
    EXPECT_TRUE(ok);
    // The narrow form in the locale: é cannot be written there.
    const awString cafe("caf\xC3\xA9");
    EXPECT_STREQ(cafe.GetNarrow(awString::kLocale, &ok), "caf?");
    EXPECT_FALSE(ok);
    EXPECT_STREQ(cafe.GetNarrow(awString::kUTF8, &ok), "caf\xC3\xA9");
    EXPECT_TRUE(ok);
    if (std::setlocale(LC_CTYPE, "C.UTF-8")) {
        EXPECT_STREQ(cafe.GetNarrow(awString::kLocale, &ok), "caf\xC3\xA9");
        EXPECT_TRUE(ok);
        EXPECT_EQ(awString("caf\xC3\xA9", awString::kLocale, &ok).GetText(), u"caf\u00E9");
        EXPECT_TRUE(ok);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(AwString, ComparisonAndEditing) {
    EXPECT_NE(awString("Points"), awString("points"));  // exact, case-sensitive
    EXPECT_LT(awString("a"), awString("b"));
    awString s("dir/sub/file.mc");
    EXPECT_EQ(s.Find(u'/'), 3u);
    EXPECT_EQ(s.ReverseFind(u'/'), 7u);
    EXPECT_EQ(s.Find(awString("file")), 8u);
    EXPECT_EQ(s.Find(u'#'), awString::npos);
    EXPECT_EQ(s.Substring(8), awString("file.mc"));
    EXPECT_TRUE(s.Substring(99).IsEmpty());
    EXPECT_STREQ(s.asUTF8(), "dir/sub/file.mc");
    s.Replace(u'/', u'\\');  // the narrow form follows every change
    EXPECT_STREQ(s.asUTF8(), "dir\\sub\\file.mc");
    s.Erase(3, 4);
    EXPECT_STREQ(s.asUTF8(), "dir\\file.mc");
    s.Erase(99);
    s.Append(awString("x")).Append(u'!');
    EXPECT_STREQ(s.asUTF8(), "dir\\file.mcx!");
    awString copy;
    copy = s;
    EXPECT_EQ(copy, s);
}

TEST(AwString, FormatGrowsItsBuffer) {
    EXPECT_STREQ(awString::Format("%s%d", "Frame", -1).asUTF8(), "Frame-1");
    const std::string longer(600, 'w');
    EXPECT_EQ(awString::Format("%s.%d", longer.c_str(), 7).ToUTF8(), longer + ".7");
    EXPECT_TRUE(awString::Format("%s", "").IsEmpty());
}

// Wide formats take narrow arguments for %s and %c and wide ones for %S,
// %C and %ls; an output that reaches the buffer's last character is too long.
TEST(AwString, WideFormats) {
    wchar_t buffer[16];
    EXPECT_EQ(awSnwprintf(buffer, 16, L"%s|%S|%ls", "ab", L"cd", L"ef"), 8);
    EXPECT_STREQ(buffer, L"ab|cd|ef");
    EXPECT_EQ(awSnwprintf(buffer, 16, L"%c%C%%%d", 'x', (wint_t)L'y', 42), 5);
    EXPECT_STREQ(buffer, L"xy%42");
    EXPECT_EQ(awSnwprintf(buffer, 16, L"%-4s|%3d", "a", 7), 8);
    EXPECT_STREQ(buffer, L"a   |  7");
    EXPECT_EQ(awSnwprintf(buffer, 4, L"abc"), -1);
    EXPECT_EQ(awSnwprintf(buffer, 4, L"ab"), 2);
    EXPECT_EQ(awSnwprintf(buffer, 4, L"%s", "longer"), -1);

    EXPECT_EQ(awString::FormatW(L"%s %S %d", "Frame", L"\u00e9t\u00e9", 3).GetText(), u"Frame \u00e9t\u00e9 3");
    const std::wstring longer(1500, L'w');
    const awString grown = awString::FormatW(L"%S.%d", longer.c_str(), 7);
    EXPECT_EQ(grown.Length(), 1502u);
    EXPECT_EQ(grown.GetText().substr(1500), u".7");
    EXPECT_EQ(awString::FormatW(L"\U0001F600%d", 1).GetText(), u"\U0001F6001");
    // A narrow argument the locale cannot read gives nothing, at once.
    EXPECT_TRUE(awString::FormatW(L"%s", "\xc3").IsEmpty());
    EXPECT_TRUE(awString::FormatW(L"").IsEmpty());
}

}  // namespace
