#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kri/ksl/tests/ksl_test_util.h"

namespace {

using ksl::Token_Kind;
using K = Token_Kind;

// Significant and trivia kinds of a text, in order, without the final EOF.
std::vector<Token_Kind> kinds(ksl_test::Stage& s) {
    std::vector<Token_Kind> out;
    for (const ksl::Token* t = s.tokens; t->kind != K::EOF_; t = t->next) out.push_back(t->kind);
    return out;
}

struct Kind_Case {
    std::string text;
    std::vector<Token_Kind> kinds;
};

TEST(KslLexer, TokenKinds) {
    const Kind_Case cases[] = {
        {"", {}},
        {"a.b", {K::IDENTIFIER, K::DOT, K::IDENTIFIER}},
        {"1.2.3", {K::LITERAL_FLOAT, K::LITERAL_FLOAT}},
        {"1E+5", {K::LITERAL_INT, K::PLUS, K::LITERAL_INT}},
        {"1e+5 1e5 1.5f 2u .5",
         {K::LITERAL_FLOAT, K::WS_SPACE, K::LITERAL_FLOAT, K::WS_SPACE, K::LITERAL_FLOAT, K::WS_SPACE, K::LITERAL_INT,
          K::WS_SPACE, K::LITERAL_FLOAT}},
        {"0X1F", {K::LITERAL_INT}},
        {"0xZZ", {K::LITERAL_INT}},
        {"x1$ 1x", {K::IDENTIFIER, K::WS_SPACE, K::LITERAL_INT}},
        {"<<=", {K::CSHL}},
        {"<<<", {K::SHL, K::LT}},
        {"a...b", {K::IDENTIFIER, K::HASH, K::IDENTIFIER}},
        {"\r", {K::INVALID}},
        {"\n", {K::WS_NEWLINE}},
        {"/*/", {K::COMMENT_BLOCK}},
        {"/**/x", {K::COMMENT_BLOCK, K::IDENTIFIER}},
        {"// c\nx", {K::COMMENT_LINE, K::WS_NEWLINE, K::IDENTIFIER}},
        {"\"ab\"c", {K::LITERAL_STRING, K::IDENTIFIER}},
        {"\"ab\nc", {K::LITERAL_STRING, K::WS_NEWLINE, K::IDENTIFIER}},
        {"caf\xC3\xA9 \xC3\xA9t\xC3\xA9", {K::IDENTIFIER, K::WS_SPACE, K::IDENTIFIER}},
        {"a\xC3\x97", {K::IDENTIFIER, K::INVALID, K::INVALID}},
        {"a\0b", {K::IDENTIFIER}},
        {"@", {K::INVALID}},
        {"^^ ## # ~ ! ? : == != >= <= += -= *= /= %= >>= |= ^= &= || &&",
         {K::LOGXOR, K::WS_SPACE, K::PASTE,    K::WS_SPACE, K::HASH,    K::WS_SPACE, K::BITNOT,  K::WS_SPACE,
          K::LOGNOT, K::WS_SPACE, K::QUESTION, K::WS_SPACE, K::COLON,   K::WS_SPACE, K::EQEQ,    K::WS_SPACE,
          K::NE,     K::WS_SPACE, K::GE,       K::WS_SPACE, K::LE,      K::WS_SPACE, K::CADD,    K::WS_SPACE,
          K::CSUB,   K::WS_SPACE, K::CMUL,     K::WS_SPACE, K::CDIV,    K::WS_SPACE, K::CREM,    K::WS_SPACE,
          K::CSHR,   K::WS_SPACE, K::CBITOR,   K::WS_SPACE, K::CBITXOR, K::WS_SPACE, K::CBITAND, K::WS_SPACE,
          K::LOGOR,  K::WS_SPACE, K::LOGAND}},
    };
    for (const Kind_Case& c : cases) {
        ksl_test::Stage s(c.text, true);
        EXPECT_EQ(kinds(s), c.kinds) << "text " << c.text;
    }
    // The NUL case needs its length given.
    ksl_test::Stage nul(std::string_view("a\0b", 3), true);
    EXPECT_EQ(kinds(nul), std::vector<Token_Kind>{K::IDENTIFIER});
    EXPECT_EQ(nul.tokens->next->position.offset, 1);
}

TEST(KslLexer, EveryKeywordAndDisplayText) {
    const char* words =
        "if else for while do switch case default break continue discard return in out inout uniform const "
        "shared workgroup flat smooth noperspective readonly writeonly buffer struct layout restrict volatile";
    ksl_test::Stage s(words, true);
    int expected = static_cast<int>(K::IF);
    for (const ksl::Token* t = s.tokens; t->kind != K::EOF_; t = t->next) {
        if (t->kind == K::WS_SPACE) continue;
        EXPECT_EQ(static_cast<int>(t->kind), expected) << t->text;
        EXPECT_EQ(std::string(ksl::token_kind_display(t->kind)), std::string(t->text));
        ++expected;
    }
    EXPECT_EQ(expected, static_cast<int>(K::IDENTIFIER));
    EXPECT_STREQ(ksl::token_kind_display(K::EOF_), "<eof>");
    EXPECT_STREQ(ksl::token_kind_display(K::IDENTIFIER), "<identifier>");
    EXPECT_STREQ(ksl::token_kind_display(K::PASTE), "##");
    EXPECT_EQ(static_cast<int>(K::EOF_), 88);
}

TEST(KslLexer, PositionsAndFlags) {
    ksl_test::Stage s("ab  cd\n  /* c */ e\n", true);
    const ksl::Token* ab = s.tokens;
    EXPECT_EQ(ab->position.offset, 0);
    EXPECT_EQ(ab->position.length, 2);
    EXPECT_TRUE(ab->line_start);
    const ksl::Token* cd = ab->next->next;
    EXPECT_EQ(cd->text, "cd");
    EXPECT_EQ(cd->position.offset, 4);
    EXPECT_TRUE(cd->space_before);
    EXPECT_FALSE(cd->line_start);
    const ksl::Token* comment = cd->next->next->next;
    ASSERT_EQ(comment->kind, K::COMMENT_BLOCK);
    EXPECT_TRUE(comment->line_start);
    const ksl::Token* e = comment->next->next;
    EXPECT_EQ(e->text, "e");
    EXPECT_FALSE(e->line_start);
    EXPECT_TRUE(e->space_before);
    const ksl::Token* end = e->next->next;
    EXPECT_EQ(end->kind, K::EOF_);
    EXPECT_EQ(end->position.offset, 19);
    EXPECT_TRUE(end->text.empty());
    EXPECT_EQ(end->next, nullptr);
}

struct Error_Case {
    std::string text;
    std::vector<std::string> messages;
};

TEST(KslLexer, ErrorsAtTheirPlace) {
    const Error_Case cases[] = {
        {"x\n  /* open", {"2:10: Unterminated block comment"}},
        {"/*/", {"1:4: Unterminated block comment"}},
        {"a \xC3\x97", {"1:4: Malformed UTF-8 sequence"}},
        {"\xE2\x82", {"1:1: Malformed UTF-8 sequence", "1:2: Malformed UTF-8 sequence"}},
        {"ab\xC3", {"1:3: Malformed UTF-8 sequence", "1:3: Malformed UTF-8 sequence"}},
        {"x \"open string", {}},
    };
    for (const Error_Case& c : cases) {
        ksl_test::Stage s(c.text, true);
        EXPECT_EQ(s.messages(), c.messages) << "text " << c.text;
    }
}

}  // namespace
