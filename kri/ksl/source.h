#pragma once
// Shader texts as the compiler sees them: line endings unified and line
// continuations joined, with byte spans into that text.
#include <cstdint>
#include <memory_resource>
#include <string_view>

namespace ksl {

struct Position {
    int32_t offset = 0;
    int32_t length = 0;
};

struct Source {
    std::string_view name;
    std::string_view text;
    bool borrowed = false;
};

// Wraps a text. Unless borrowed, the name and the normalised text are copied
// into memory from the resource and live as long as it does.
Source source_read_string(std::string_view text, std::string_view name, bool borrowed,
                          std::pmr::memory_resource* memory);
// Owned copies come from a monotonic resource and go with it; nothing to do.
void source_free(Source& source);

struct Line_Column {
    int line = 1;
    int column = 1;
};
// Line and column (both from 1, columns in bytes) of a byte offset; offsets
// past the end of the text count as the end of the text.
Line_Column source_line_column(std::string_view text, int32_t offset);

}  // namespace ksl
