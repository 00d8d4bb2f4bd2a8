#pragma once
// The preprocessor: directives, object-like, function-like and dynamic
// macros with hide-sets, and #if expressions. It works on the token list
// and gives back a list without whitespace, line breaks and comments.
#include <memory_resource>

#include "kri/ksl/lex.h"
#include "kri/ksl/reporter.h"

namespace ksl {

enum class Program_Kind { VERTEX, FRAGMENT, COMPUTE };

// Bounds that keep hostile input finite: expansion that would produce more
// tokens than this, or nest argument expansion deeper, is refused with an
// error and left unexpanded.
inline constexpr long preprocess_token_budget = 1 << 20;
inline constexpr int preprocess_nesting_limit = 128;

Token* preprocess(Token* first, Reporter& reporter, std::pmr::memory_resource* memory, Program_Kind kind);

// Integer value of a number spelling as #if reads it: optional sign, base
// prefixes 0b 0o 0d 0z 0x, underscores skipped, stopping at the first
// character that is no digit of the base.
int64_t preprocess_integer_value(std::string_view text);

}  // namespace ksl
