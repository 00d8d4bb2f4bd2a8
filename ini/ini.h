#pragma once
// A small INI reader and the helpers its writer needs. The reader takes
// sections ("[name]"), key lines ("key = value", also without the spaces),
// comments (";" first) and double-quoted values with C-style escapes.
// Section names and keys are lower-cased; values are kept as written.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kio { struct Context; }

namespace ini {

// The keys of a section, each once; `order` lists them as the file first
// gave them, so lists written in order read back in that order.
struct Section : std::unordered_map<std::string, std::string> {
    std::vector<std::string> order;
    void clear() {
        std::unordered_map<std::string, std::string>::clear();
        order.clear();
    }
};
// Keys that come before the first section header are kept in the section
// with the empty name.
using Sections = std::unordered_map<std::string, Section>;

Sections load_text(std::string_view text);
// Reads the whole file through the virtual file system and parses it;
// `ok` is false when the file could not be read (then the sections are empty).
struct Load_Result {
    Sections sections;
    bool ok = false;
};
Load_Result load_file(kio::Context* ctx, std::string_view path);
void delete_loaded(Sections& sections);

// The section of that (lower-case) name, or an empty one.
const Section& section(const Sections& sections, std::string_view name);

// Getters: the key is lower-cased before the lookup; a missing key, or a
// value that does not parse as a whole, gives the default.
std::string_view get_string(const Section& section, std::string_view key, std::string_view fallback);
int64_t get_int(const Section& section, std::string_view key, int64_t fallback);
double get_float(const Section& section, std::string_view key, double fallback);
bool get_bool(const Section& section, std::string_view key, bool fallback);

// The number parsers behind the getters. `consumed` tells how much of the
// text made the number; the value is what its leading part gave (0 when
// nothing parsed). The getters accept a value only when all of it parsed.
struct Int_Parse {
    int64_t value = 0;
    size_t consumed = 0;
    bool ok = false;   // at least one digit
};
Int_Parse parse_int(std::string_view text);
struct Float_Parse {
    double value = 0;
    size_t consumed = 0;
    bool ok = false;
};
Float_Parse parse_float(std::string_view text);

// Unicode lower case of UTF-8 text (bytes that are not UTF-8 stay as they are).
std::string to_lower(std::string_view text);
// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

// Writer helpers. A value as the file holds it: as it is, unless it is not
// empty and begins or ends with a space, then in double quotes with escapes.
std::string quote_value(std::string_view value);
// The shortest decimal text that reads back to the same double ("1", "0.4").
std::string format_float(double value);

}  // namespace ini
