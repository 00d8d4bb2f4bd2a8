#pragma once
// The system's integer parser: an optional sign, then decimal digits or a base
// prefix (0b, 0o, 0d, 0z, 0x) and that base's digits, with "_" allowed between
// digits. It stops at the first character that is not a digit of the base.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

struct Int_Parse {
    int64_t value = 0;
    size_t consumed = 0;  // characters taken from the start of the text
    bool ok = false;      // at least one digit
};

Int_Parse parse_int(std::string_view text);

// The whole text is one integer (nothing before or after it).
bool parse_int_exact(std::string_view text, int64_t* value);

}  // namespace base
