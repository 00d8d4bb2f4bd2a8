#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.h"

TEST(Base64, Rfc4648Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, coded] : cases) {
        std::string p = plain;
        EXPECT_EQ(base::base64_encode(p.data(), p.size()), coded);
        std::vector<uint8_t> out;
        ASSERT_TRUE(base::base64_decode(coded, &out)) << coded;
        EXPECT_EQ(std::string(out.begin(), out.end()), p);
    }
    const uint8_t all[3] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(base::base64_encode(all, 3), "+/+/");
}

TEST(Base64, DecodeAcceptsAndRejects) {
    struct Case {
        const char* text;
        bool ok;
        const char* plain;
    };
    const Case cases[] = {
        {"Zm9v\n", true, "foo"},   {" Zm 9v YmFy\r\n", true, "foobar"}, {"Zg", true, "f"},
        {"Zm8", true, "fo"},       {"Zm9vY", false, ""},                 {"Zm9v!", false, ""},
        {"Zg==Zg==", false, ""},   {"Zg=", false, ""},                   {"Z===", false, ""},
        {"-_8=", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(base::base64_decode(c.text, &out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.plain) << c.text;
        }
    }
}
