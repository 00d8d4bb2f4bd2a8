#pragma once
// Fonts: one FreeType face per file, one Font per file and pixel size, glyphs
// rendered once and shelf-packed into shared RGBA atlases, text measurement,
// and the OpenType substitution records read from each file's GSUB table.
#include <array>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/allocator.h"
#include "kui/renderer/draw_list.h"
#include "kui/renderer/image.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace kui_renderer {

struct Renderer;
struct Font_Library;
struct Font_Atlas;

// ---- OpenType substitution records -------------------------------------

struct Font_Range {
    int32_t start = 0;
    int32_t end = 0;
    int32_t start_coverage_index = 0;
};

struct Font_Coverage_Format1 {
    std::pmr::vector<uint16_t> glyphs;   // coverage index = position
};

struct Font_Coverage_Format2 {
    std::pmr::vector<Font_Range> range_records;
};

struct Font_Coverage_Table {
    std::variant<Font_Coverage_Format1, Font_Coverage_Format2> format;
};

struct Font_Single_Subst_Format_1 {
    uint16_t delta_glyph_id = 0;
};

struct Font_Single_Subst_Format_2 {
    std::pmr::vector<uint16_t> glyphs;   // substitutes in coverage order
};

struct Font_Sequence_Table_Entry {
    std::pmr::vector<uint16_t> glyphs;
};

struct Font_Sequence_Table {
    std::pmr::vector<Font_Sequence_Table_Entry> entries;
};

struct Font_Ligature_Table {
    uint16_t glyph_id_to_substitute = 0;
    std::pmr::vector<uint16_t> components;   // the second and following component glyphs
};

struct Font_Ligature_Set {
    uint16_t glyph_id = 0;   // the first glyph
    std::pmr::vector<Font_Ligature_Table> ligatures;
};

struct Font_Sequence_Ligature_Sets {
    std::pmr::vector<Font_Ligature_Set> sets;
};

struct Font_Lookup_Subtable {
    Font_Coverage_Table* coverage_table = nullptr;
    std::variant<std::monostate, Font_Single_Subst_Format_1, Font_Single_Subst_Format_2, Font_Sequence_Table,
                 Font_Sequence_Ligature_Sets>
        variant;
};

struct Font_Lookup_Table {
    uint16_t lookup_type = 0;
    uint32_t lookup_flags = 0;   // kept, not applied
    std::pmr::vector<Font_Lookup_Subtable> subtables;
};

struct Font_Feature {
    uint32_t tag = 0;                          // "liga" is 0x6C696761
    std::pmr::vector<uint8_t> tables_data;     // from the Feature table to the end of GSUB
    bool expanded = false;
    std::pmr::vector<uint16_t> lookup_lists;
    std::pmr::vector<Font_Lookup_Table> lookup_tables;   // only the first is filled
};

inline constexpr uint32_t font_tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// ---- Glyphs, atlases, fonts ----------------------------------------------

struct Glyph_Data {
    char32_t rune = 0;          // the code point; 0 when reached by index only
    uint16_t glyph_id = 0;
    float x0 = 0, y0 = 0;       // top-left of the glyph's cell in its atlas
    float width = 0, height = 0;
    Vec2 uv0{}, uv1{};
    float horizontal_bearing = 0;
    float horizontal_advance = 0;
    float horizontal_ascent = 0;
    Font_Atlas* atlas = nullptr;
};

struct Font_Line {
    Font_Atlas* atlas = nullptr;
    int16_t x = 0;   // first free column
    int16_t y = 0;   // top row
    int32_t height = 0;
};

struct Font_Atlas {
    Font_Library* library = nullptr;
    Texture* texture = nullptr;   // "Font Atlas"
    Image bitmap;                 // RGBA
    int16_t line_cursor_y = 0;
    std::pmr::vector<Font_Line*> lines;
    bool dirty = false;
};

struct Font;

struct Font_Fallback_Ranges {
    std::span<const std::array<char32_t, 2>> ranges;   // inclusive
    Font* font = nullptr;
};

struct Font {
    Font_Library* library = nullptr;
    std::span<const uint8_t> file_memory;
    std::pmr::string path;
    std::pmr::string name;
    Font* latin_font = nullptr;
    std::pmr::unordered_map<char32_t, Glyph_Data*> glyph_lookup_by_rune;
    std::pmr::unordered_map<uint16_t, Glyph_Data*> glyph_lookup_by_id;
    std::pmr::vector<Glyph_Data*> glyphs;
    FT_FaceRec_* ft_face = nullptr;
    float character_height = 0;
    float default_line_spacing = 0;
    float y_offset_for_latin_characters = 0;
    bool is_big_endian = false;
    bool use_other_font_for_latin_always = false;
    bool glyph_conversion_failed = false;
    std::pmr::vector<Font_Fallback_Ranges> fallback_ranges;
    std::pmr::vector<Font_Feature> features;
    Font_Feature* feature_small_caps = nullptr;
    Font_Feature* feature_ligatures = nullptr;
    Font_Feature* feature_discretionary_ligatures = nullptr;
    Font_Feature* feature_swashes = nullptr;
    Font_Feature* feature_lining_numbers = nullptr;
    Font_Feature* feature_case_sensitive_forms = nullptr;
    Font_Feature* feature_small_caps_from_caps = nullptr;
    Font_Feature* feature_superscript = nullptr;
    Font_Feature* feature_subscript = nullptr;
    std::pmr::vector<Glyph_Data*> temp_glyphs;
    float temp_glyphs_width_in_pixels = 0;

    explicit Font(base::Allocator* allocator);
};

struct Font_Library {
    Renderer* renderer = nullptr;
    FT_LibraryRec_* ft_library = nullptr;
    bool initialized = false;
    base::Allocator* font_allocator = nullptr;
    std::pmr::unordered_map<std::pmr::string, FT_FaceRec_*> loaded_font_faces;
    int64_t atlas_width = 0;
    int64_t atlas_height = 0;
    std::pmr::vector<Font_Atlas*> atlases;
    std::pmr::vector<Font*> fonts;
};

// ---- Built-in font files ---------------------------------------------------

// The directory name of the built-in fonts.
inline constexpr std::string_view Builtin_Font_Directory = "fonts";
inline constexpr std::string_view Font_Regular_File = "Roboto-Medium.ttf";
inline constexpr std::string_view Font_Bold_File = "Roboto-Bold.ttf";
inline constexpr std::string_view Font_Mono_File = "RobotoMono-Medium.ttf";
inline constexpr std::string_view Font_Mono_Bold_File = "RobotoMono-Bold.ttf";

// The bytes of a built-in font file compiled into the executable; empty for
// an unknown name.
std::span<const uint8_t> builtin_font_file(std::string_view name);

// ---- Operations -----------------------------------------------------------

// Once per renderer: atlas size 4096 x 4096, FreeType started, the caller's
// allocator as the font allocator.
bool init_font_library(Renderer* renderer, base::Allocator* allocator = base::context_allocator());
void fini_font_library(Renderer* renderer);

struct Font_Loaded {
    Font* font = nullptr;
    bool ok = false;
};

// A font of the file at a pixel size. A font already loaded with this name and
// size is reused. A load that fails leaves no font behind (font is null).
// Empty file_bytes open the file "directory/name".
Font_Loaded internal_load_font(Renderer* renderer, std::string_view directory, std::string_view name,
                               int32_t pixel_size, std::span<const uint8_t> file_bytes);

Glyph_Data* find_or_create_glyph_from_rune(Font* font, char32_t rune);
Glyph_Data* find_or_create_glyph_from_index(Font* font, uint16_t glyph_index, char32_t rune);
// A shelf with room for a glyph of gw x gh pixels, or null when the atlas is full.
Font_Line* find_line_in_atlas(Font_Atlas* atlas, int32_t gw, int32_t gh);

void convert_to_temp_glyphs(Font* font, std::string_view text);
float measure_text(Font* font, std::string_view text);
// The text itself when it fits width, else a copy from the allocator cut at a
// code-point boundary and ending in "...".
std::string_view truncate_text_to_width(Font* font, std::string_view text, int32_t width,
                                        base::Allocator* allocator = base::context_allocator());
// The byte offset of the glyph boundary nearest to x (relative to the text start).
int64_t byte_offset_at_x(Font* font, std::string_view text, float x);

// Uploads the atlases that changed since their last upload.
void upload_dirty_atlases(Renderer* renderer);

// Draws text with its baseline starting at pos: one textured rectangle per
// glyph, kerning applied. Answers the pen advance in pixels.
float add_text(Renderer* renderer, Font* font, Vec2 pos, std::string_view text, Color color);

// ---- OpenType substitution ------------------------------------------------

// Reads the GSUB header and feature list into the font and expands the nine
// features; false for an unrecognised version or a malformed table.
bool read_substitution_table(Font* font, std::span<const uint8_t> gsub);
// The expanded feature of a tag, or null when the font lacks it.
Font_Feature* create_font_feature(Font* font, uint32_t tag, std::span<const uint8_t> lookup_list);
Font_Coverage_Table* read_coverage_table(Font* font, std::span<const uint8_t> table, bool is_big_endian);
int32_t get_index_in_coverage_table(const Font_Coverage_Table* coverage, uint16_t glyph);
// Applies the Latin font's ligatures to its temporary glyphs and takes them over.
void accumulate_glyphs_to_font(Font* font);

}  // namespace kui_renderer
