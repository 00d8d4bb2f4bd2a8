#pragma once
// A reader of JSON text, strict or in the relaxed JSON5 dialect (comments,
// unquoted keys, single-quoted strings, trailing commas, hexadecimal numbers,
// Infinity and NaN). Documents from outside are read into a tree of values;
// text that is not a document gives an error with its line and column and
// never a partial tree.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base::json {

enum class Kind : uint8_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

struct Member;

struct Value {
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::vector<Member> object;  // members in document order

    // The member's value (the last one of that name); null when this is no
    // object or has no such member.
    const Value* find(std::string_view key) const;
    // The member's text when it is a string, else null.
    const std::string* find_string(std::string_view key) const;
};

// One member of an object: its name and value. (A pair of a type still being
// defined is no complete type, which some standard libraries refuse.)
struct Member {
    std::string first;
    Value second;
};

enum class Dialect : uint8_t { Json = 0, Json5 = 1 };

struct Parse_Result {
    Value value;
    bool ok = false;
    std::string error;  // "line:column: what", empty when ok
};

// Nesting deeper than this is refused, so that hostile input cannot exhaust
// the stack.
constexpr int max_depth = 256;

Parse_Result parse(std::string_view text, Dialect dialect);

}  // namespace base::json
