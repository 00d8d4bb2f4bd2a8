#include "kri/ksl/lex.h"

#include <cstring>

namespace ksl {

namespace {

constexpr const char* display_texts[token_kind_count] = {
    "true",
    "false",
    "space",
    "newline",
    "block comment",
    "line comment",
    "if",
    "else",
    "for",
    "while",
    "do",
    "switch",
    "case",
    "default",
    "break",
    "continue",
    "discard",
    "return",
    "in",
    "out",
    "inout",
    "uniform",
    "const",
    "shared",
    "workgroup",
    "flat",
    "smooth",
    "noperspective",
    "readonly",
    "writeonly",
    "buffer",
    "struct",
    "layout",
    "restrict",
    "volatile",
    "<identifier>",
    "<reserved>",
    "<literal-float>",
    "<literal-int>",
    "<literal-string>",
    "(",
    ")",
    "{",
    "}",
    "[",
    "]",
    ".",
    ",",
    "++",
    "--",
    "+",
    "-",
    "*",
    "/",
    "%",
    "<<",
    ">>",
    "|",
    "^",
    "&",
    "~",
    "||",
    "^^",
    "&&",
    "!",
    "?",
    ":",
    "=",
    "==",
    "!=",
    ">",
    "<",
    ">=",
    "<=",
    "+=",
    "-=",
    "*=",
    "/=",
    "%=",
    "<<=",
    ">>=",
    "|=",
    "^=",
    "&=",
    ";",
    "#",
    "##",
    "<invalid>",
    "<eof>",
};

struct Keyword {
    const char* spelling;
    Token_Kind kind;
};
constexpr Keyword keywords[] = {
    {"noperspective", Token_Kind::NOPERSPECTIVE},
    {"workgroup", Token_Kind::WORKGROUP},
    {"writeonly", Token_Kind::WRITEONLY},
    {"readonly", Token_Kind::READONLY},
    {"continue", Token_Kind::CONTINUE},
    {"restrict", Token_Kind::RESTRICT},
    {"volatile", Token_Kind::VOLATILE},
    {"discard", Token_Kind::DISCARD},
    {"uniform", Token_Kind::UNIFORM},
    {"default", Token_Kind::DEFAULT},
    {"return", Token_Kind::RETURN},
    {"layout", Token_Kind::LAYOUT},
    {"shared", Token_Kind::SHARED},
    {"smooth", Token_Kind::SMOOTH},
    {"buffer", Token_Kind::BUFFER},
    {"struct", Token_Kind::STRUCT},
    {"switch", Token_Kind::SWITCH},
    {"while", Token_Kind::WHILE},
    {"break", Token_Kind::BREAK},
    {"inout", Token_Kind::INOUT},
    {"const", Token_Kind::CONST},
    {"false", Token_Kind::LITERAL_FALSE},
    {"else", Token_Kind::ELSE},
    {"true", Token_Kind::LITERAL_TRUE},
    {"case", Token_Kind::CASE},
    {"flat", Token_Kind::FLAT},
    {"for", Token_Kind::FOR},
    {"out", Token_Kind::OUT},
    {"if", Token_Kind::IF},
    {"in", Token_Kind::IN},
    {"do", Token_Kind::DO},
};

constexpr Keyword punctuators[] = {
    {"...", Token_Kind::HASH},   {"<<=", Token_Kind::CSHL},  {">>=", Token_Kind::CSHR},    {"||", Token_Kind::LOGOR},
    {"&&", Token_Kind::LOGAND},  {"++", Token_Kind::INC},    {"--", Token_Kind::DEC},      {"==", Token_Kind::EQEQ},
    {"!=", Token_Kind::NE},      {">=", Token_Kind::GE},     {"<=", Token_Kind::LE},       {"+=", Token_Kind::CADD},
    {"-=", Token_Kind::CSUB},    {"*=", Token_Kind::CMUL},   {"/=", Token_Kind::CDIV},     {"%=", Token_Kind::CREM},
    {"<<", Token_Kind::SHL},     {">>", Token_Kind::SHR},    {"&=", Token_Kind::CBITAND},  {"|=", Token_Kind::CBITOR},
    {"^=", Token_Kind::CBITXOR}, {"^^", Token_Kind::LOGXOR}, {"##", Token_Kind::PASTE},    {"(", Token_Kind::LPAREN},
    {")", Token_Kind::RPAREN},   {"{", Token_Kind::LBRACE},  {"}", Token_Kind::RBRACE},    {"[", Token_Kind::LBRACKET},
    {"]", Token_Kind::RBRACKET}, {".", Token_Kind::DOT},     {",", Token_Kind::COMMA},     {"=", Token_Kind::EQ},
    {"+", Token_Kind::PLUS},     {"-", Token_Kind::MINUS},   {"*", Token_Kind::MUL},       {"/", Token_Kind::DIV},
    {"%", Token_Kind::REM},      {"|", Token_Kind::BITOR},   {"^", Token_Kind::BITXOR},    {"&", Token_Kind::BITAND},
    {"~", Token_Kind::BITNOT},   {"!", Token_Kind::LOGNOT},  {"?", Token_Kind::QUESTION},  {":", Token_Kind::COLON},
    {">", Token_Kind::GT},       {"<", Token_Kind::LT},      {";", Token_Kind::SEMICOLON}, {"#", Token_Kind::HASH},
};

struct Range {
    uint32_t lo, hi;
};
// Characters that may appear in identifiers (C11 Annex D.1).
constexpr Range allowed_ranges[] = {
    {0x00A8, 0x00A8},   {0x00AA, 0x00AA},   {0x00AD, 0x00AD},   {0x00AF, 0x00AF},   {0x00B2, 0x00B5},
    {0x00B7, 0x00BA},   {0x00BC, 0x00BE},   {0x00C0, 0x00D6},   {0x00D8, 0x00F6},   {0x00F8, 0x00FF},
    {0x0100, 0x167F},   {0x1681, 0x180D},   {0x180F, 0x1FFF},   {0x200B, 0x200D},   {0x202A, 0x202E},
    {0x203F, 0x2040},   {0x2054, 0x2054},   {0x2060, 0x206F},   {0x2070, 0x218F},   {0x2460, 0x24FF},
    {0x2776, 0x2793},   {0x2C00, 0x2DFF},   {0x2E80, 0x2FFF},   {0x3004, 0x3007},   {0x3021, 0x302F},
    {0x3031, 0x303F},   {0x3040, 0xD7FF},   {0xF900, 0xFD3D},   {0xFD40, 0xFDCF},   {0xFDF0, 0xFE44},
    {0xFE47, 0xFFFD},   {0x10000, 0x1FFFD}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}, {0x40000, 0x4FFFD},
    {0x50000, 0x5FFFD}, {0x60000, 0x6FFFD}, {0x70000, 0x7FFFD}, {0x80000, 0x8FFFD}, {0x90000, 0x9FFFD},
    {0xA0000, 0xAFFFD}, {0xB0000, 0xBFFFD}, {0xC0000, 0xCFFFD}, {0xD0000, 0xDFFFD}, {0xE0000, 0xEFFFD},
};
// Of those, the ones that may not begin one (C11 Annex D.2).
constexpr Range not_initial_ranges[] = {{0x0300, 0x036F}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}};

bool in_ranges(uint32_t c, const Range* ranges, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (c >= ranges[i].lo && c <= ranges[i].hi) return true;
    return false;
}

bool is_ascii_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool starts_identifier(uint32_t c) {
    if (c == '_' || c == '$' || is_ascii_letter(c)) return true;
    if (c < 0x80) return false;
    return in_ranges(c, allowed_ranges, std::size(allowed_ranges)) &&
           !in_ranges(c, not_initial_ranges, std::size(not_initial_ranges));
}

bool continues_identifier(uint32_t c) {
    if (starts_identifier(c) || is_digit(c) || c == '$') return true;
    return c >= 0x80 && in_ranges(c, not_initial_ranges, std::size(not_initial_ranges));
}

struct Lexer {
    const Source* source;
    Reporter* reporter;
    std::pmr::memory_resource* memory;
    bool line_start = true;
    bool space_before = false;
    Token* head = nullptr;
    Token* tail = nullptr;
};

// Decodes one character at offset i; a malformed sequence is reported and
// answers code point 0.
uint32_t decode(Lexer& lx, size_t i, int& width) {
    const std::string_view t = lx.source->text;
    const uint8_t b = static_cast<uint8_t>(t[i]);
    width = 1;
    if (b < 0x80) return b;
    int len;
    uint32_t cp;
    if (b < 0xC0) {
        len = 0;
        cp = 0;
    } else if (b < 0xE0) {
        len = 2;
        cp = b & 0x1F;
    } else if (b < 0xF0) {
        len = 3;
        cp = b & 0x0F;
    } else {
        len = 4;
        cp = b & 0x07;
    }
    bool ok = len != 0 && i + static_cast<size_t>(len) <= t.size();
    for (int k = 1; ok && k < len; ++k) {
        const uint8_t c = static_cast<uint8_t>(t[i + static_cast<size_t>(k)]);
        if (c < 0x80 || c > 0xBF) {
            ok = false;
        } else {
            cp = (cp << 6) | (c & 0x3F);
        }
    }
    if (!ok) {
        reporter_report_diagnostic(*lx.reporter, Diagnostic_Severity::ERROR, static_cast<int32_t>(i),
                                   "Malformed UTF-8 sequence");
        return 0;
    }
    width = len;
    return cp;
}

void token_new(Lexer& lx, Token_Kind kind, size_t offset, size_t length) {
    Token* t = static_cast<Token*>(lx.memory->allocate(sizeof(Token), alignof(Token)));
    new (t) Token();
    t->kind = kind;
    t->position = {static_cast<int32_t>(offset), static_cast<int32_t>(length)};
    t->text = kind == Token_Kind::EOF_ ? std::string_view{} : lx.source->text.substr(offset, length);
    t->line_start = lx.line_start;
    t->space_before = lx.space_before;
    t->source = lx.source;
    lx.line_start = false;
    lx.space_before = false;
    switch (kind) {
    case Token_Kind::WS_NEWLINE: lx.line_start = true; break;
    case Token_Kind::WS_SPACE:
        lx.line_start = t->line_start;
        lx.space_before = true;
        break;
    case Token_Kind::COMMENT_LINE:
    case Token_Kind::COMMENT_BLOCK: lx.space_before = true; break;
    default: break;
    }
    if (lx.tail) {
        lx.tail->next = t;
    } else {
        lx.head = t;
    }
    lx.tail = t;
}

}  // namespace

const char* token_kind_display(Token_Kind kind) {
    const auto i = static_cast<size_t>(kind);
    return i < static_cast<size_t>(token_kind_count) ? display_texts[i] : "<invalid>";
}

Token* token_copy(const Token* token, std::pmr::memory_resource* memory) {
    Token* t = static_cast<Token*>(memory->allocate(sizeof(Token), alignof(Token)));
    new (t) Token(*token);
    t->next = nullptr;
    return t;
}

Token* tokenize(const Source* source, Reporter& reporter, std::pmr::memory_resource* memory) {
    Lexer lx{source, &reporter, memory};
    const std::string_view t = source->text;
    const size_t n = t.size();
    size_t i = 0;
    while (i < n) {
        const char c = t[i];
        if (c == '\0') break;
        if (c == '/' && i + 1 < n && t[i + 1] == '/') {
            size_t e = i + 2;
            while (e < n && t[e] != '\n' && t[e] != '\0') ++e;
            token_new(lx, Token_Kind::COMMENT_LINE, i, e - i);
            i = e;
            continue;
        }
        if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            size_t e = i + 2;
            bool closed = false;
            while (e < n && t[e] != '\0') {
                if (t[e] == '*' && e + 1 < n && t[e + 1] == '/') {
                    e += 2;
                    closed = true;
                    break;
                }
                ++e;
            }
            if (!closed)
                reporter_report_diagnostic(reporter, Diagnostic_Severity::ERROR, static_cast<int32_t>(e),
                                           "Unterminated block comment");
            token_new(lx, Token_Kind::COMMENT_BLOCK, i, e - i);
            i = e;
            continue;
        }
        if (c == '\n') {
            token_new(lx, Token_Kind::WS_NEWLINE, i, 1);
            ++i;
            continue;
        }
        if (is_blank(c)) {
            size_t e = i + 1;
            while (e < n && is_blank(t[e])) ++e;
            token_new(lx, Token_Kind::WS_SPACE, i, e - i);
            i = e;
            continue;
        }
        if (c == '"') {
            size_t e = i + 1;
            while (e < n && t[e] != '"' && t[e] != '\n' && t[e] != '\0') ++e;
            if (e < n && t[e] == '"') ++e;
            token_new(lx, Token_Kind::LITERAL_STRING, i, e - i);
            i = e;
            continue;
        }
        if (is_digit(static_cast<uint8_t>(c)) || (c == '.' && i + 1 < n && is_digit(static_cast<uint8_t>(t[i + 1])))) {
            size_t e = i;
            bool is_float = false;
            if (c == '0' && i + 1 < n && t[i + 1] == 'x') {
                e = i + 2;
                while (e < n && (is_ascii_letter(static_cast<uint8_t>(t[e])) || is_digit(static_cast<uint8_t>(t[e])) ||
                                 t[e] == '_'))
                    ++e;
            } else {
                bool dot = false;
                if (c == '.') {
                    dot = true;
                    is_float = true;
                }
                e = i + 1;
                while (e < n) {
                    const uint8_t d = static_cast<uint8_t>(t[e]);
                    if (d == 'e' && e + 1 < n &&
                        (t[e + 1] == '+' || t[e + 1] == '-' || is_digit(static_cast<uint8_t>(t[e + 1])))) {
                        e += 2;
                        is_float = true;
                    } else if (is_digit(d) || is_ascii_letter(d) || d == '_') {
                        ++e;
                    } else if (d == '.' && !dot) {
                        dot = true;
                        is_float = true;
                        ++e;
                    } else {
                        break;
                    }
                }
            }
            token_new(lx, is_float ? Token_Kind::LITERAL_FLOAT : Token_Kind::LITERAL_INT, i, e - i);
            i = e;
            continue;
        }
        int width = 1;
        const uint32_t cp = decode(lx, i, width);
        if (starts_identifier(cp)) {
            size_t e = i + static_cast<size_t>(width);
            while (e < n) {
                int w = 1;
                const uint32_t d = decode(lx, e, w);
                if (!continues_identifier(d)) break;
                e += static_cast<size_t>(w);
            }
            const std::string_view spelling = t.substr(i, e - i);
            Token_Kind kind = Token_Kind::IDENTIFIER;
            for (const Keyword& k : keywords) {
                if (spelling == k.spelling) {
                    kind = k.kind;
                    break;
                }
            }
            token_new(lx, kind, i, e - i);
            i = e;
            continue;
        }
        bool matched = false;
        for (const Keyword& p : punctuators) {
            const size_t len = std::strlen(p.spelling);
            if (t.substr(i, len) == p.spelling) {
                token_new(lx, p.kind, i, len);
                i += len;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        token_new(lx, Token_Kind::INVALID, i, 1);
        ++i;
    }
    token_new(lx, Token_Kind::EOF_, i, 0);
    return lx.head;
}

}  // namespace ksl
