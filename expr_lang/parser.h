#pragma once
// The state of one evaluation and the operations of the one-pass parser.
// Exposed for the package's own tests; other packages call evaluate().
#include <cstdint>
#include <string_view>

#include "expr_lang/expr_lang.h"

namespace expr_lang {

struct Parser {
    std::string_view src;
    size_t offset = 0;       // byte offset of ch
    size_t read_offset = 0;  // byte offset of the code point after ch
    int32_t ch = ' ';        // -1 at the end of the text
    uint16_t error_count = 0;       // saturates: a count that wrapped to 0 would read as success
    std::string_view first_error;   // in the temporary arena
    Token tok = Token::Illegal;     // the lookahead token
    std::string_view lit;           // and its text, a slice of src
    Lookup_Proc lookup = nullptr;
    void* lookup_data = nullptr;
    int depth = 0;  // operands under evaluation, bounded by max_nesting_depth
};

// Records a problem: the message is kept only for the first one.
void parser_error(Parser& p, const char* format, ...) __attribute__((format(printf, 2, 3)));

void advance_rune(Parser& p);
struct Scanned {
    Token tok;
    std::string_view lit;
};
// Returns the lookahead token and its text and reads the next one.
Scanned scan_token(Parser& p);
// Scans a number starting at ch (a digit, or "." when seen_point).
Token scan_number(Parser& p, bool seen_point);
// Scans an optional exponent after the digits of a number.
Token scan_exponent(Parser& p, Token tok);

Value eval_binary_expr(Parser& p, int min_precedence);
Value eval_unary_expr(Parser& p);

// The code point formatted as text (UTF-8), as the messages show it.
std::string_view rune_text(int32_t ch, char (&buffer)[8]);

}  // namespace expr_lang
