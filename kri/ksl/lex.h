#pragma once
// Tokens and the lexer. Whitespace, line breaks and comments are tokens too:
// the preprocessor needs the line structure.
#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "kri/ksl/reporter.h"
#include "kri/ksl/source.h"

namespace ksl {

enum class Token_Kind : int64_t {
    LITERAL_TRUE,
    LITERAL_FALSE,
    WS_SPACE,
    WS_NEWLINE,
    COMMENT_BLOCK,
    COMMENT_LINE,
    IF,
    ELSE,
    FOR,
    WHILE,
    DO,
    SWITCH,
    CASE,
    DEFAULT,
    BREAK,
    CONTINUE,
    DISCARD,
    RETURN,
    IN,
    OUT,
    INOUT,
    UNIFORM,
    CONST,
    SHARED,
    WORKGROUP,
    FLAT,
    SMOOTH,
    NOPERSPECTIVE,
    READONLY,
    WRITEONLY,
    BUFFER,
    STRUCT,
    LAYOUT,
    RESTRICT,
    VOLATILE,
    IDENTIFIER,
    RESERVED,
    LITERAL_FLOAT,
    LITERAL_INT,
    LITERAL_STRING,
    LPAREN,
    RPAREN,
    LBRACE,
    RBRACE,
    LBRACKET,
    RBRACKET,
    DOT,
    COMMA,
    INC,
    DEC,
    PLUS,
    MINUS,
    MUL,
    DIV,
    REM,
    SHL,
    SHR,
    BITOR,
    BITXOR,
    BITAND,
    BITNOT,
    LOGOR,
    LOGXOR,
    LOGAND,
    LOGNOT,
    QUESTION,
    COLON,
    EQ,
    EQEQ,
    NE,
    GT,
    LT,
    GE,
    LE,
    CADD,
    CSUB,
    CMUL,
    CDIV,
    CREM,
    CSHL,
    CSHR,
    CBITOR,
    CBITXOR,
    CBITAND,
    SEMICOLON,
    HASH,
    PASTE,
    INVALID,
    EOF_,
};
inline constexpr int token_kind_count = 89;

// The text messages print for a kind ("<identifier>", "(", "if" ...).
const char* token_kind_display(Token_Kind kind);
inline bool token_is_trivia(Token_Kind kind) {
    return kind >= Token_Kind::WS_SPACE && kind <= Token_Kind::COMMENT_LINE;
}
// Literals true and false, trivia, keywords, identifiers: the kinds a macro
// name may have.
inline bool token_is_word(Token_Kind kind) { return kind <= Token_Kind::RESERVED; }

struct Hideset;

struct Token {
    Token_Kind kind = Token_Kind::EOF_;
    Token* next = nullptr;
    Token* expanded_from = nullptr;
    Position position;
    std::string_view text;
    bool line_start = false;
    bool space_before = false;
    Hideset* hideset = nullptr;
    const Source* source = nullptr;
};

// The whole text as one list ending with one EOF token; tokens come from the
// memory resource.
Token* tokenize(const Source* source, Reporter& reporter, std::pmr::memory_resource* memory);
Token* token_copy(const Token* token, std::pmr::memory_resource* memory);

}  // namespace ksl
