#pragma once
// What the font files share inside the renderer.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "kui/renderer/font.h"

namespace kui_renderer {

struct Decoded {
    char32_t rune;
    int length;   // bytes consumed
};

// One code point at byte at; an invalid or truncated sequence gives U+FFFD
// and one byte.
Decoded decode_utf8(std::string_view text, size_t at);

// The kerning of the pair in pixels (0 without a previous glyph or when the
// face has no kerning).
float kerning(Font* font, const Glyph_Data* previous, const Glyph_Data* glyph);

// The log line of a FreeType library that could not be started, with
// FreeType's own text of the error.
std::string freetype_init_failure(int error);

// Frees a feature's lookup tables, subtables and coverage records.
void free_feature_records(base::Allocator* allocator, Font_Feature* feature);

}  // namespace kui_renderer
