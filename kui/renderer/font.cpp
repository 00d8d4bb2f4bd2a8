// The font library: FreeType faces shared per file, fonts per size, glyphs
// rendered on demand into shelf-packed RGBA atlases, and text measurement.
#include "kui/renderer/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "kui/renderer/font_internal.h"
#include "kui/renderer/renderer.h"

namespace kui_renderer {

namespace {

constexpr float from_26_6(FT_Pos value) { return float(value) / 64.0f; }

template <typename T, typename... Args>
T* new_record(base::Allocator* allocator, Args&&... args) {
    return std::pmr::polymorphic_allocator<T>(allocator).template new_object<T>(std::forward<Args>(args)...);
}

template <typename T>
void free_record(base::Allocator* allocator, T* record) {
    if (record) std::pmr::polymorphic_allocator<T>(allocator).delete_object(record);
}

void set_pixel_size(Font* font) { FT_Set_Pixel_Sizes(font->ft_face, 0, FT_UInt(font->character_height)); }

bool is_latin(char32_t c) { return c < 0x250 || (c >= 0x2000 && c <= 0x218F); }

// FreeType's texts of its errors, from its own list (the library is built
// without FT_Error_String's table).
struct Freetype_Error_Text {
    int error;
    const char* text;
};
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
constexpr Freetype_Error_Text FREETYPE_ERRORS[] =
#include FT_ERRORS_H
    ;

}  // namespace

std::string freetype_init_failure(int error) {
    const char* text = FT_Error_String(FT_Error(error));
    for (const Freetype_Error_Text& known : FREETYPE_ERRORS)
        if (!text && known.error == error) text = known.text;
    const std::string what = text ? std::string(text) : "error " + std::to_string(error);
    return "Could not initialize FreeType: " + what;
}

Font::Font(base::Allocator* allocator)
    : path(allocator),
      name(allocator),
      glyph_lookup_by_rune(allocator),
      glyph_lookup_by_id(allocator),
      glyphs(allocator),
      fallback_ranges(allocator),
      features(allocator),
      temp_glyphs(allocator) {}

// ---- UTF-8 ---------------------------------------------------------------

Decoded decode_utf8(std::string_view text, size_t at) {
    auto byte = [&](size_t i) { return uint8_t(text[i]); };
    uint8_t b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    int length = 0;
    char32_t c = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return {0xFFFD, 1};
    }
    if (at + size_t(length) > text.size()) return {0xFFFD, 1};
    for (int i = 1; i < length; ++i) {
        uint8_t b = byte(at + size_t(i));
        if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
        c = c << 6 | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0xFFFD, 1};
    return {c, length};
}

// ---- Library ---------------------------------------------------------------

bool init_font_library(Renderer* renderer, base::Allocator* allocator) {
    Font_Library* library = &renderer->font_library;
    std::destroy_at(library);
    std::construct_at(library);
    std::destroy_at(&library->loaded_font_faces);
    std::construct_at(&library->loaded_font_faces, allocator);
    std::destroy_at(&library->atlases);
    std::construct_at(&library->atlases, allocator);
    std::destroy_at(&library->fonts);
    std::construct_at(&library->fonts, allocator);
    library->renderer = renderer;
    // The window's glyphs take about 130 rows of the 4096 columns, and fit at
    // twice the scale too; a full atlas is followed by another. The whole atlas
    // is uploaded again when a glyph is added: 16 MB in RGBA, not 64. The
    // height stays a power of two, so texture coordinates scale exactly.
    library->atlas_width = 4096;
    library->atlas_height = 1024;
    if (const FT_Error error = FT_Init_FreeType(&library->ft_library); error != 0) {
        log_error("%s", freetype_init_failure(error).c_str());
        library->ft_library = nullptr;
        return false;
    }
    library->font_allocator = allocator;
    library->loaded_font_faces.reserve(32);
    library->fonts.reserve(4);
    library->atlases.reserve(16);
    library->initialized = true;
    return true;
}

namespace {

void font_fini(Font_Library* library, Font* font) {
    base::Allocator* allocator = library->font_allocator;
    for (Font_Feature& feature : font->features) free_feature_records(allocator, &feature);
    for (Glyph_Data* glyph : font->glyphs) free_record(allocator, glyph);
    free_record(allocator, font);
}

}  // namespace

void fini_font_library(Renderer* renderer) {
    Font_Library* library = &renderer->font_library;
    if (!library->initialized) return;
    base::Allocator* allocator = library->font_allocator;
    for (auto& [key, face] : library->loaded_font_faces) FT_Done_Face(face);
    library->loaded_font_faces.clear();
    for (Font* font : library->fonts) font_fini(library, font);
    library->fonts.clear();
    for (Font_Atlas* atlas : library->atlases) {
        for (Font_Line* line : atlas->lines) free_record(allocator, line);
        destroy_image(&atlas->bitmap, allocator);
        if (atlas->texture && renderer->backend && renderer->ctx)
            renderer->backend->texture_destroy(renderer->ctx, atlas->texture);
        free_record(allocator, atlas);
    }
    library->atlases.clear();
    if (library->ft_library) FT_Done_FreeType(library->ft_library);
    std::destroy_at(library);
    std::construct_at(library);
}

// ---- Loading -----------------------------------------------------------------

Font_Loaded internal_load_font(Renderer* renderer, std::string_view directory, std::string_view name,
                               int32_t pixel_size, std::span<const uint8_t> file_bytes) {
    Font_Library* library = &renderer->font_library;
    for (Font* font : library->fonts)
        if (font->name == name && int32_t(font->character_height) == pixel_size) return {font, true};
    if (!library->initialized) return {};

    base::Allocator* allocator = library->font_allocator;
    Font* font = new_record<Font>(allocator, allocator);
    font->glyph_lookup_by_rune.reserve(256);
    font->glyph_lookup_by_id.reserve(256);
    font->fallback_ranges.reserve(8);
    font->library = library;
    font->path = directory;
    font->name = name;
    font->file_memory = file_bytes;

    // A load that fails leaves nothing behind: a failed font kept in the list
    // would be handed out as a success by the next load of this name and size.
    auto fail = [&]() -> Font_Loaded {
        font_fini(library, font);
        return {};
    };

    std::pmr::string key(allocator);
    key.append(directory).append("/").append(name);
    FT_Face face = nullptr;
    if (auto found = library->loaded_font_faces.find(key); found != library->loaded_font_faces.end()) {
        face = found->second;
    } else {
        FT_Error error = file_bytes.empty()
                             ? FT_New_Face(library->ft_library, key.c_str(), 0, &face)
                             : FT_New_Memory_Face(library->ft_library, file_bytes.data(), FT_Long(file_bytes.size()),
                                                  0, &face);
        if (error != 0) {
            log_error("Could not load font face: %s", key.c_str());
            face = nullptr;
        } else {
            library->loaded_font_faces.emplace(key, face);
        }
    }
    if (!face) return fail();

    font->ft_face = face;
    font->character_height = float(pixel_size);
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    set_pixel_size(font);
    if (face->size) font->default_line_spacing = from_26_6(face->size->metrics.height);

    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) != 0 || length == 0) return fail();
    std::pmr::vector<uint8_t> table(length, allocator);
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, table.data(), &length) != 0) return fail();
    if (!read_substitution_table(font, table)) return fail();
    table = {};

    for (char32_t c = 32; c <= 126; ++c) find_or_create_glyph_from_rune(font, c);
    library->fonts.push_back(font);
    return {font, true};
}

// ---- Glyphs --------------------------------------------------------------------

Glyph_Data* find_or_create_glyph_from_rune(Font* font, char32_t rune) {
    if (rune > 0) {
        if (auto found = font->glyph_lookup_by_rune.find(rune); found != font->glyph_lookup_by_rune.end())
            return found->second;
    }
    set_pixel_size(font);
    if (FT_UInt index = FT_Get_Char_Index(font->ft_face, rune); index != 0)
        return find_or_create_glyph_from_index(font, uint16_t(index), rune);
    for (const Font_Fallback_Ranges& fallback : font->fallback_ranges) {
        if (!fallback.font || fallback.font == font) continue;
        for (const auto& range : fallback.ranges) {
            if (rune < range[0] || rune > range[1]) continue;
            set_pixel_size(fallback.font);
            if (FT_UInt index = FT_Get_Char_Index(fallback.font->ft_face, rune); index != 0)
                return find_or_create_glyph_from_index(fallback.font, uint16_t(index), rune);
        }
    }
    return find_or_create_glyph_from_index(font, 0, rune);
}

namespace {

Font_Atlas* create_atlas(Font_Library* library) {
    base::Allocator* allocator = library->font_allocator;
    Font_Atlas* atlas = new_record<Font_Atlas>(allocator);
    std::destroy_at(&atlas->lines);
    std::construct_at(&atlas->lines, allocator);
    atlas->library = library;
    atlas->bitmap = create_image_blank(int32_t(library->atlas_width), int32_t(library->atlas_height),
                                       Channel_Kind::RGBA, allocator);
    Renderer* renderer = library->renderer;
    if (renderer && renderer->backend && renderer->ctx) {
        Texture_Created created = renderer->backend->texture_create(
            renderer->ctx, atlas->bitmap, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, "Font Atlas", CINDROVA_HERE);
        atlas->texture = created.ok ? created.texture : nullptr;
    }
    library->atlases.push_back(atlas);
    return atlas;
}

Font_Line* get_font_line(Font_Library* library, int32_t width, int32_t rows) {
    for (Font_Atlas* atlas : library->atlases)
        if (Font_Line* line = find_line_in_atlas(atlas, width, rows)) return line;
    return find_line_in_atlas(create_atlas(library), width, rows);
}

void copy_bitmap(Font_Atlas* atlas, const FT_Bitmap& bitmap, int32_t x0, int32_t y0) {
    uint8_t* pixels = atlas->bitmap.data.data();
    const int64_t atlas_width = atlas->bitmap.width;
    const int pitch = std::abs(bitmap.pitch);
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const uint8_t* source = bitmap.buffer + size_t(row) * size_t(pitch);
        uint8_t* target = pixels + ((int64_t(y0) + row) * atlas_width + x0) * 4;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            uint8_t alpha = 0;
            switch (bitmap.pixel_mode) {
                case FT_PIXEL_MODE_GRAY: alpha = source[column]; break;
                case FT_PIXEL_MODE_MONO: alpha = (source[column / 8] >> (7 - column % 8)) & 1 ? 255 : 0; break;
                case FT_PIXEL_MODE_GRAY2: alpha = uint8_t(((source[column / 4] >> (6 - 2 * (column % 4))) & 3) * 85); break;
                case FT_PIXEL_MODE_GRAY4: alpha = uint8_t(((source[column / 2] >> (4 - 4 * (column % 2))) & 15) * 17); break;
                case FT_PIXEL_MODE_BGRA: {
                    const uint8_t* bgra = source + 4 * column;
                    uint8_t* rgba = target + 4 * column;
                    rgba[0] = bgra[2], rgba[1] = bgra[1], rgba[2] = bgra[0], rgba[3] = bgra[3];
                    continue;
                }
                default: alpha = 0; break;
            }
            uint8_t* rgba = target + 4 * column;
            rgba[0] = rgba[1] = rgba[2] = 255;
            rgba[3] = alpha;
        }
    }
}

}  // namespace

Glyph_Data* find_or_create_glyph_from_index(Font* font, uint16_t glyph_index, char32_t rune) {
    if (auto found = font->glyph_lookup_by_id.find(glyph_index); found != font->glyph_lookup_by_id.end())
        return found->second;
    FT_Face face = font->ft_face;
    if (rune == 0) {
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
            if (index == glyph_index) {
                rune = char32_t(c);
                break;
            }
        }
    }
    Font_Library* library = font->library;
    Glyph_Data* glyph = new_record<Glyph_Data>(library->font_allocator);
    glyph->rune = rune;
    glyph->glyph_id = glyph_index;

    set_pixel_size(font);
    if (FT_Load_Glyph(face, glyph_index, FT_LOAD_DEFAULT) == 0) {
        glyph->horizontal_advance = from_26_6(face->glyph->metrics.horiAdvance);
        glyph->horizontal_bearing = from_26_6(face->glyph->metrics.horiBearingX);
    }
    if (FT_Load_Glyph(face, glyph_index, FT_LOAD_RENDER | FT_LOAD_COLOR) == 0) {
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        glyph->width = from_26_6(metrics.width);
        glyph->height = from_26_6(metrics.height);
        glyph->horizontal_ascent = from_26_6(metrics.horiBearingY);
        // A glyph larger than a whole atlas is kept without pixels.
        if (int64_t(bitmap.width) <= library->atlas_width && int64_t(bitmap.rows) <= library->atlas_height) {
            if (Font_Line* line = get_font_line(library, int32_t(bitmap.width), int32_t(bitmap.rows))) {
                Font_Atlas* atlas = line->atlas;
                glyph->x0 = float(line->x);
                glyph->y0 = float(line->y);
                glyph->atlas = atlas;
                const float aw = float(atlas->bitmap.width), ah = float(atlas->bitmap.height);
                glyph->uv0 = {glyph->x0 / aw, glyph->y0 / ah};
                glyph->uv1 = {(glyph->x0 + glyph->width) / aw, (glyph->y0 + glyph->height) / ah};
                copy_bitmap(atlas, bitmap, line->x, line->y);
                line->x = int16_t(line->x + int32_t(bitmap.width) + 1);
                atlas->dirty = true;
            }
        }
    }
    // Only the glyph the character map gives for the code point stands for
    // it: a ligature made from "f" must not replace every later "f".
    if (glyph_index == 0 || FT_Get_Char_Index(face, rune) == glyph_index) font->glyph_lookup_by_rune[rune] = glyph;
    font->glyph_lookup_by_id[glyph_index] = glyph;
    font->glyphs.push_back(glyph);
    return glyph;
}

Font_Line* find_line_in_atlas(Font_Atlas* atlas, int32_t gw, int32_t gh) {
    const int64_t atlas_width = atlas->library->atlas_width;
    for (Font_Line* line : atlas->lines)
        if (line->height >= gh && gh >= line->height * 7 / 10 && atlas_width - line->x >= gw) return line;
    const int32_t rows_left = int32_t(atlas->library->atlas_height) - atlas->line_cursor_y;
    if (rows_left < gh) return nullptr;
    Font_Line* line = new_record<Font_Line>(atlas->library->font_allocator);
    line->atlas = atlas;
    line->x = 0;
    line->y = atlas->line_cursor_y;
    line->height = std::min(gh * 11 / 10, rows_left);
    atlas->lines.push_back(line);
    atlas->line_cursor_y = int16_t(atlas->line_cursor_y + line->height + 1);
    return line;
}

// ---- Conversion and measurement -----------------------------------------------

namespace {

void append_glyphs(Font* font, Font* from, std::string_view text, std::pmr::vector<Glyph_Data*>* out) {
    for (size_t at = 0; at < text.size();) {
        Decoded d = decode_utf8(text, at);
        at += size_t(d.length);
        if (d.rune == 0) continue;
        Glyph_Data* glyph = find_or_create_glyph_from_rune(from, d.rune);
        out->push_back(glyph);
        if (glyph->glyph_id == 0) font->glyph_conversion_failed = true;
    }
}

// Converts a Latin text with the Latin font, applies its ligatures and appends
// the result to the font's temporary glyphs.
void append_latin_run(Font* font, std::string_view text) {
    Font* latin = font->latin_font;
    latin->temp_glyphs.clear();
    latin->glyph_conversion_failed = false;
    append_glyphs(latin, latin, text, &latin->temp_glyphs);
    if (latin->glyph_conversion_failed) font->glyph_conversion_failed = true;
    std::pmr::vector<Glyph_Data*> before(font->temp_glyphs, &base::temp_arena());
    accumulate_glyphs_to_font(font);
    before.insert(before.end(), font->temp_glyphs.begin(), font->temp_glyphs.end());
    font->temp_glyphs.assign(before.begin(), before.end());
}

bool starts_latin_run(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'' || c == '"';
}

}  // namespace

void convert_to_temp_glyphs(Font* font, std::string_view text) {
    font->glyph_conversion_failed = false;
    font->temp_glyphs.clear();
    font->temp_glyphs_width_in_pixels = 0;
    font->temp_glyphs.reserve(text.size());
    if (font->latin_font) font->latin_font->temp_glyphs.reserve(text.size());

    if (!font->latin_font) {
        append_glyphs(font, font, text, &font->temp_glyphs);
    } else if (!font->use_other_font_for_latin_always) {
        bool all_latin = true;
        for (size_t at = 0; at < text.size();) {
            Decoded d = decode_utf8(text, at);
            at += size_t(d.length);
            if (!is_latin(d.rune)) all_latin = false;
        }
        if (all_latin)
            append_latin_run(font, text);
        else
            append_glyphs(font, font, text, &font->temp_glyphs);
    } else {
        size_t at = 0;
        while (at < text.size()) {
            Decoded d = decode_utf8(text, at);
            if (!starts_latin_run(d.rune)) {
                append_glyphs(font, font, text.substr(at, size_t(d.length)), &font->temp_glyphs);
                at += size_t(d.length);
                continue;
            }
            // The run goes on while the code points are Latin; a space ends it
            // unless Latin text follows.
            size_t end = at;
            while (end < text.size()) {
                Decoded c = decode_utf8(text, end);
                if (!is_latin(c.rune)) break;
                if (c.rune == ' ') {
                    size_t next = end + size_t(c.length);
                    if (next >= text.size() || !is_latin(decode_utf8(text, next).rune) ||
                        decode_utf8(text, next).rune == ' ')
                        break;
                }
                end += size_t(c.length);
            }
            append_latin_run(font, text.substr(at, end - at));
            at = end;
        }
    }
    for (Glyph_Data* glyph : font->temp_glyphs)
        if (glyph) font->temp_glyphs_width_in_pixels += glyph->horizontal_advance;
}

float kerning(Font* font, const Glyph_Data* previous, const Glyph_Data* glyph) {
    FT_Face face = font->ft_face;
    if (!previous || !FT_HAS_KERNING(face)) return 0;
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, previous->glyph_id, glyph->glyph_id, FT_KERNING_DEFAULT, &delta) != 0) return 0;
    return from_26_6(delta.x);
}

float measure_text(Font* font, std::string_view text) {
    convert_to_temp_glyphs(font, text);
    set_pixel_size(font);
    float width = 0;
    const Glyph_Data* previous = nullptr;
    for (const Glyph_Data* glyph : font->temp_glyphs) {
        if (!glyph) continue;
        width += glyph->horizontal_advance + kerning(font, previous, glyph);
        previous = glyph;
    }
    return width;
}

std::string_view truncate_text_to_width(Font* font, std::string_view text, int32_t width, base::Allocator* allocator) {
    if (width >= int32_t(measure_text(font, text))) return text;
    const int32_t dots = int32_t(measure_text(font, "..."));
    size_t keep = 0;
    for (size_t b = 0; b < text.size();) {
        if (dots + int32_t(measure_text(font, text.substr(0, b))) > width) break;
        keep = b;
        b += size_t(decode_utf8(text, b).length);
    }
    const size_t size = keep + 3;
    auto* bytes = static_cast<char*>(allocator->allocate(size, 1));
    std::memcpy(bytes, text.data(), keep);
    std::memcpy(bytes + keep, "...", 3);
    return {bytes, size};
}

int64_t byte_offset_at_x(Font* font, std::string_view text, float x) {
    convert_to_temp_glyphs(font, text);
    set_pixel_size(font);
    std::pmr::vector<float> positions(&base::temp_arena());
    positions.reserve(font->temp_glyphs.size() + 1);
    positions.push_back(0);
    float pen = 0;
    const Glyph_Data* previous = nullptr;
    for (const Glyph_Data* glyph : font->temp_glyphs) {
        if (!glyph) continue;
        pen += kerning(font, previous, glyph) + glyph->horizontal_advance;
        positions.push_back(pen);
        previous = glyph;
    }
    size_t nearest = 0;
    for (size_t i = 1; i < positions.size(); ++i)
        if (std::fabs(positions[i] - x) < std::fabs(positions[nearest] - x)) nearest = i;
    size_t at = 0;
    for (size_t n = 0; n < nearest && at < text.size(); ++n) at += size_t(decode_utf8(text, at).length);
    return int64_t(std::min(at, text.size()));
}

// ---- Drawing -------------------------------------------------------------------

void upload_dirty_atlases(Renderer* renderer) {
    for (Font_Atlas* atlas : renderer->font_library.atlases) {
        if (!atlas->dirty) continue;
        if (atlas->texture && renderer->backend && renderer->ctx)
            renderer->backend->texture_update(renderer->ctx, atlas->texture, atlas->bitmap);
        atlas->dirty = false;
    }
}

float add_text(Renderer* renderer, Font* font, Vec2 pos, std::string_view text, Color color) {
    convert_to_temp_glyphs(font, text);
    set_pixel_size(font);
    upload_dirty_atlases(renderer);
    float pen = pos[0];
    const Glyph_Data* previous = nullptr;
    for (const Glyph_Data* glyph : font->temp_glyphs) {
        if (!glyph) continue;
        pen += kerning(font, previous, glyph);
        previous = glyph;
        if (glyph->atlas && glyph->width > 0 && glyph->height > 0) {
            Texture_Ref ref = renderer->backend->texture_reference(renderer->ctx, glyph->atlas->texture);
            float y = pos[1] - glyph->horizontal_ascent;
            if (font->y_offset_for_latin_characters > 0 && is_latin(glyph->rune))
                y += font->y_offset_for_latin_characters;
            add_rect_textured(renderer, ref.id, {pen + glyph->horizontal_bearing, y}, {glyph->width, glyph->height},
                              glyph->uv0, glyph->uv1, color);
        }
        pen += glyph->horizontal_advance;
    }
    return pen - pos[0];
}

}  // namespace kui_renderer
