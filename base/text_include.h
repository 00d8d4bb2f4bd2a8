#pragma once
// "#include" expansion for GLSL texts: each "#include \"name\"" line is
// replaced by the named text, expanded in turn; every name is taken once per
// expansion (a second include of it adds nothing), and an included text's
// "#version" line becomes an empty line, so one program's source can include
// another's. Where the texts come from is the caller's: a lookup answers the
// text of a name.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The text of an include name; false when there is none.
using Include_Lookup = std::function<bool(std::string_view name, std::string* text)>;

struct Include_Expansion {
    std::string text;                 // the expanded text (empty on failure)
    std::vector<std::string> names;   // the names taken, in the order they were first met
    std::string error;                // why it failed ("Malformed include", "Source x not found")
};

// Expands `text`. A name already in `result->names` is not taken again, so
// several texts of one program can share a result's names. False on a
// malformed include line or a name the lookup does not know.
bool expand_includes(std::string_view text, const Include_Lookup& lookup, Include_Expansion* result);

}  // namespace base
