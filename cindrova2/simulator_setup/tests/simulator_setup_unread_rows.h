#pragma once
// The tables of uniforms their program does not read, for the tests that
// watch what the set-up sends: a row's matching and the names a sent record
// field goes under.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "cindrova2/simulator/program_table_data.h"

namespace setup_test {

// A program (or a prefix of program names ending in "*", or "*" for every
// program) and a uniform name (or a prefix of names ending in "*"), with the
// reason it goes unread.
struct Unread_Row {
    const char* program;
    const char* name;
    const char* reason;
};

inline bool unread_row_matches(const Unread_Row& row, std::string_view program, std::string_view name) {
    auto matches = [](std::string_view pattern, std::string_view s) {
        return pattern == s || (pattern.ends_with('*') && s.starts_with(pattern.substr(0, pattern.size() - 1)));
    };
    const std::string_view p = row.program;
    return (p == "*" || matches(p, program)) && matches(row.name, name);
}

// The first row of the tables that lists the name for the program, or null.
inline const Unread_Row* find_unread_row(std::initializer_list<std::span<const Unread_Row>> tables,
                                         std::string_view program, std::string_view name) {
    for (std::span<const Unread_Row> rows : tables)
        for (const Unread_Row& r : rows)
            if (unread_row_matches(r, program, name)) return &r;
    return nullptr;
}

// A record field under its name without element indices ("emitter[0].flags"
// and "emitter[1].flags" are one field).
inline std::string without_indices(std::string_view name) {
    std::string out;
    int depth = 0;
    for (char c : name) {
        depth += c == '[';
        if (depth == 0) out += c;
        depth -= c == ']';
    }
    return out;
}

// Whether one of the program's sources is a rendering shader.
inline bool has_rendering_source(const cindrova_simulator::Program_Row& row) {
    auto rendering = [](const char* f) { return f && std::string_view(f).starts_with("shaders/Rendering/"); };
    return rendering(row.file0) || rendering(row.file1);
}

}  // namespace setup_test
