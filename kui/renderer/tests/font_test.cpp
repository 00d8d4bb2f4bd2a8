// Fonts on the null back-end: loading and reuse, the GSUB reader, ligatures,
// shelf packing, glyph pixels, measuring, truncation and caret placement.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <string>
#include <vector>

#include "kui/renderer/font_internal.h"
#include "kui/renderer/renderer.h"
#include "log_capture.h"

using namespace kui_renderer;

namespace {

class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        Backend_Options options;
        options.backend = "null";
        ASSERT_TRUE(init(&renderer, options));
    }
    void TearDown() override { destroy_renderer(&renderer); }

    Font* load(std::string_view name, int size) {
        Font_Loaded loaded = internal_load_font(&renderer, Builtin_Font_Directory, name, size, builtin_font_file(name));
        EXPECT_TRUE(loaded.ok) << name;
        return loaded.font;
    }

    Renderer renderer;
};

// An independent FreeType face of a built-in file, for expected values.
struct Reference_Face {
    explicit Reference_Face(std::string_view name, int size) {
        FT_Init_FreeType(&library);
        auto bytes = builtin_font_file(name);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    }
    ~Reference_Face() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    float advance(char32_t c) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_DEFAULT);
        return float(face->glyph->metrics.horiAdvance) / 64.0f;
    }
    float kerning(char32_t a, char32_t b) {
        if (!FT_HAS_KERNING(face)) return 0;
        FT_Vector v{0, 0};
        FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_DEFAULT, &v);
        return float(v.x) / 64.0f;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// A FreeType library that cannot be started says why, in FreeType's words.
TEST(Font_Library, AFailedStartNamesFreetypesError) {
    const struct {
        int error;
        const char* line;
    } cases[] = {
        {FT_Err_Out_Of_Memory, "Could not initialize FreeType: out of memory"},
        {FT_Err_Missing_Module, "Could not initialize FreeType: missing module"},
        {FT_Err_Invalid_Argument, "Could not initialize FreeType: invalid argument"},
        {0x7ffe, "Could not initialize FreeType: error 32766"},
    };
    for (const auto& c : cases) EXPECT_EQ(freetype_init_failure(c.error), c.line);
}

TEST_F(Fonts, BuiltinFilesAreRobotoAndRobotoMono) {
    // Roboto is the Debian package's files, not the sizes of the upstream
    // releases; Roboto Mono Medium and Bold are the files kept in the tree.
    EXPECT_EQ(Font_Mono_File, "RobotoMono-Medium.ttf");
    EXPECT_EQ(Font_Mono_Bold_File, "RobotoMono-Bold.ttf");
    EXPECT_EQ(builtin_font_file(Font_Regular_File).size(), 306536u);
    EXPECT_EQ(builtin_font_file(Font_Bold_File).size(), 306940u);
    EXPECT_EQ(builtin_font_file(Font_Mono_File).size(), 87476u);
    EXPECT_EQ(builtin_font_file(Font_Mono_Bold_File).size(), 87696u);
    EXPECT_TRUE(builtin_font_file("DejaVuSansMono.ttf").empty());
    for (auto name : {Font_Regular_File, Font_Bold_File, Font_Mono_File, Font_Mono_Bold_File}) {
        SCOPED_TRACE(name);
        EXPECT_NE(load(name, 13), nullptr);
    }
}

TEST_F(Fonts, SameNameAndSizeIsReusedOtherSizeSharesTheFace) {
    Font* a = load(Font_Regular_File, 14);
    Font* b = load(Font_Regular_File, 14);
    Font* c = load(Font_Regular_File, 16);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->ft_face, c->ft_face);
    EXPECT_EQ(renderer.font_library.fonts.size(), 2u);
    EXPECT_EQ(renderer.font_library.loaded_font_faces.size(), 1u);
    EXPECT_EQ(renderer.font_library.loaded_font_faces.count("fonts/Roboto-Medium.ttf"), 1u);
    EXPECT_EQ(c->character_height, 16.0f);
    // The printable ASCII range is prepared at load.
    EXPECT_GE(a->glyphs.size(), 95u);
    for (char32_t r = 32; r <= 126; ++r) EXPECT_EQ(a->glyph_lookup_by_rune.count(r), 1u) << uint32_t(r);
}

// A copy of a font file with one table's tag renamed.
std::vector<uint8_t> with_table_renamed(std::span<const uint8_t> file, const char* from, const char* to) {
    std::vector<uint8_t> bytes(file.begin(), file.end());
    const int tables = bytes[4] << 8 | bytes[5];
    for (int i = 0; i < tables; ++i)
        if (std::memcmp(&bytes[size_t(12 + 16 * i)], from, 4) == 0) std::memcpy(&bytes[size_t(12 + 16 * i)], to, 4);
    return bytes;
}

// The offset of a table in a font file.
size_t table_offset(std::span<const uint8_t> bytes, const char* tag) {
    const int tables = bytes[4] << 8 | bytes[5];
    for (int i = 0; i < tables; ++i) {
        const uint8_t* record = &bytes[size_t(12 + 16 * i)];
        if (std::memcmp(record, tag, 4) == 0)
            return size_t(record[8]) << 24 | size_t(record[9]) << 16 | size_t(record[10]) << 8 | record[11];
    }
    return 0;
}

TEST_F(Fonts, FailedLoadLeavesNoFontBehindAndIsNotReusedAsSuccess) {
    const std::vector<uint8_t> no_gsub = with_table_renamed(builtin_font_file(Font_Regular_File), "GSUB", "XSUB");
    std::vector<uint8_t> version_1_1(no_gsub.begin(), no_gsub.end());
    {
        std::vector<uint8_t> original(builtin_font_file(Font_Regular_File).begin(),
                                      builtin_font_file(Font_Regular_File).end());
        version_1_1 = original;
        size_t gsub = table_offset(version_1_1, "GSUB");
        ASSERT_NE(gsub, 0u);
        version_1_1[gsub + 3] = 1;   // 00 01 00 01
    }
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    for (Case c : {Case{"nogsub.ttf", &no_gsub}, Case{"version11.ttf", &version_1_1}}) {
        SCOPED_TRACE(c.name);
        const size_t fonts_before = renderer.font_library.fonts.size();
        for (int attempt = 0; attempt < 2; ++attempt) {
            Font_Loaded loaded = internal_load_font(&renderer, "fonts", c.name, 14, *c.bytes);
            EXPECT_FALSE(loaded.ok);
            EXPECT_EQ(loaded.font, nullptr);
            EXPECT_EQ(renderer.font_library.fonts.size(), fonts_before);
        }
    }
}

TEST_F(Fonts, UnopenableFaceIsLoggedWithItsKey) {
    kui_renderer_test::Log_Capture log;
    const uint8_t garbage[64] = {1, 2, 3};
    Font_Loaded loaded = internal_load_font(&renderer, "fonts", "broken.ttf", 14, garbage);
    EXPECT_FALSE(loaded.ok);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "Could not load font face: fonts/broken.ttf");
    EXPECT_TRUE(renderer.font_library.loaded_font_faces.empty());
}

struct Feature_Facts {
    std::string_view file;
    std::vector<std::string> found;
};

std::vector<std::string> found_features(const Font* f) {
    std::vector<std::string> found;
    const std::pair<const char*, Font_Feature*> all[] = {
        {"smcp", f->feature_small_caps},           {"liga", f->feature_ligatures},
        {"dlig", f->feature_discretionary_ligatures}, {"swsh", f->feature_swashes},
        {"lnum", f->feature_lining_numbers},       {"case", f->feature_case_sensitive_forms},
        {"c2sc", f->feature_small_caps_from_caps}, {"sups", f->feature_superscript},
        {"subs", f->feature_subscript}};
    for (auto [tag, feature] : all) {
        if (!feature) continue;
        EXPECT_EQ(feature->tag, font_tag(*reinterpret_cast<const char(*)[5]>(tag)));
        EXPECT_TRUE(feature->expanded);
        found.push_back(tag);
    }
    return found;
}

TEST_F(Fonts, SubstitutionFeaturesOfTheBuiltinFonts) {
    // Roboto as the upstream fonts; Roboto Mono has small capitals only.
    const Feature_Facts facts[] = {
        {Font_Regular_File, {"smcp", "liga", "dlig", "lnum", "c2sc"}},
        {Font_Bold_File, {"smcp", "liga", "dlig", "lnum", "c2sc"}},
        {Font_Mono_File, {"smcp"}},
        {Font_Mono_Bold_File, {"smcp"}},
    };
    for (const Feature_Facts& f : facts) {
        SCOPED_TRACE(f.file);
        Font* font = load(f.file, 14);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->is_big_endian);
        EXPECT_EQ(found_features(font), f.found);
    }
    // Roboto lists "liga" three times; the first record is the one used.
    Font* roboto = load(Font_Regular_File, 14);
    const Font_Feature* first_liga = nullptr;
    for (const Font_Feature& feature : roboto->features)
        if (feature.tag == font_tag("liga") && !first_liga) first_liga = &feature;
    EXPECT_EQ(roboto->feature_ligatures, first_liga);
    EXPECT_EQ(roboto->features.size(), 26u);
}

TEST_F(Fonts, RobotoLigaturesApplyThroughTheLatinFont) {
    Font* latin = load(Font_Regular_File, 14);
    Font* font = load(Font_Mono_File, 14);
    font->latin_font = latin;
    // The ligature glyphs of the Debian file (its post table names no glyphs).
    constexpr uint16_t Roboto_FFL = 1834, Roboto_FL = 1832;

    // Roboto's first "liga" record holds the f-l ligatures; f-i is in its
    // other records, which are not used.
    convert_to_temp_glyphs(font, "ffl");
    ASSERT_EQ(font->temp_glyphs.size(), 1u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, Roboto_FFL);
    EXPECT_EQ(font->temp_glyphs[0]->rune, U'f');
    // The ligature does not take the place of the plain "f".
    EXPECT_EQ(find_or_create_glyph_from_rune(latin, 'f')->glyph_id, FT_Get_Char_Index(latin->ft_face, 'f'));

    convert_to_temp_glyphs(font, "flx");
    ASSERT_EQ(font->temp_glyphs.size(), 2u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, Roboto_FL);
    EXPECT_EQ(font->temp_glyphs[1]->rune, U'x');
    convert_to_temp_glyphs(font, "fi");
    EXPECT_EQ(font->temp_glyphs.size(), 2u);
    EXPECT_EQ(font->temp_glyphs_width_in_pixels,
              font->temp_glyphs[0]->horizontal_advance + font->temp_glyphs[1]->horizontal_advance);

    // Text that is not Latin throughout stays with the font itself.
    convert_to_temp_glyphs(font, "fl\u0416");
    ASSERT_EQ(font->temp_glyphs.size(), 3u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, FT_Get_Char_Index(font->ft_face, 'f'));

    // With Latin runs always routed, each run gets its ligatures.
    font->use_other_font_for_latin_always = true;
    convert_to_temp_glyphs(font, "fl \u0416 ffl");
    ASSERT_EQ(font->temp_glyphs.size(), 5u);   // fl, space, Zhe, space, ffl
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, Roboto_FL);
    EXPECT_EQ(font->temp_glyphs[4]->glyph_id, Roboto_FFL);
    font->latin_font = nullptr;
}

// A big-endian GSUB table made of features (tag, lookup indices) and
// ligature lookups (one subtable each).
struct Ligature {
    uint16_t glyph;
    std::vector<uint16_t> components;   // after the first
};
struct Lookup {
    uint16_t first_glyph;
    std::vector<Ligature> ligatures;
};

struct Writer {
    std::vector<uint8_t> bytes;
    size_t u16(uint16_t v) {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return bytes.size() - 2;
    }
    void patch(size_t at, size_t value) {
        bytes[at] = uint8_t(value >> 8);
        bytes[at + 1] = uint8_t(value);
    }
};

std::vector<uint8_t> make_gsub(const std::vector<std::pair<std::string, std::vector<uint16_t>>>& features,
                               const std::vector<Lookup>& lookups, uint16_t minor_version = 0) {
    Writer w;
    w.u16(1);
    w.u16(minor_version);
    w.u16(0);                        // script list: not read
    size_t feature_list_at = w.u16(0);
    size_t lookup_list_at = w.u16(0);
    const size_t feature_list = w.bytes.size();
    w.patch(feature_list_at, feature_list);
    w.u16(uint16_t(features.size()));
    std::vector<size_t> feature_offsets;
    for (const auto& [tag, indices] : features) {
        w.u16(uint16_t(uint8_t(tag[0]) << 8 | uint8_t(tag[1])));
        w.u16(uint16_t(uint8_t(tag[2]) << 8 | uint8_t(tag[3])));
        feature_offsets.push_back(w.u16(0));
    }
    for (size_t i = 0; i < features.size(); ++i) {
        w.patch(feature_offsets[i], w.bytes.size() - feature_list);
        w.u16(0);
        w.u16(uint16_t(features[i].second.size()));
        for (uint16_t index : features[i].second) w.u16(index);
    }
    const size_t lookup_list = w.bytes.size();
    w.patch(lookup_list_at, lookup_list);
    w.u16(uint16_t(lookups.size()));
    std::vector<size_t> lookup_offsets;
    for (size_t i = 0; i < lookups.size(); ++i) lookup_offsets.push_back(w.u16(0));
    for (size_t i = 0; i < lookups.size(); ++i) {
        const size_t lookup = w.bytes.size();
        w.patch(lookup_offsets[i], lookup - lookup_list);
        w.u16(4);   // ligature substitution
        w.u16(0);
        w.u16(1);
        size_t sub_at = w.u16(0);
        const size_t sub = w.bytes.size();
        w.patch(sub_at, sub - lookup);
        w.u16(1);
        size_t coverage_at = w.u16(0);
        w.u16(1);   // one ligature set
        size_t set_at = w.u16(0);
        w.patch(coverage_at, w.bytes.size() - sub);
        w.u16(1);
        w.u16(1);
        w.u16(lookups[i].first_glyph);
        const size_t set = w.bytes.size();
        w.patch(set_at, set - sub);
        w.u16(uint16_t(lookups[i].ligatures.size()));
        std::vector<size_t> ligature_offsets;
        for (size_t j = 0; j < lookups[i].ligatures.size(); ++j) ligature_offsets.push_back(w.u16(0));
        for (size_t j = 0; j < lookups[i].ligatures.size(); ++j) {
            w.patch(ligature_offsets[j], w.bytes.size() - set);
            const Ligature& l = lookups[i].ligatures[j];
            w.u16(l.glyph);
            w.u16(uint16_t(l.components.size() + 1));
            for (uint16_t c : l.components) w.u16(c);
        }
    }
    return w.bytes;
}

TEST_F(Fonts, SubstitutionHeaderVersionAndByteOrder) {
    Font* font = load(Font_Regular_File, 20);
    std::vector<uint8_t> table = make_gsub({{"liga", {0}}}, {{5, {{9, {6}}}}});
    EXPECT_TRUE(read_substitution_table(font, table));
    EXPECT_TRUE(font->is_big_endian);
    std::vector<uint8_t> newer = make_gsub({{"liga", {0}}}, {{5, {{9, {6}}}}}, 1);
    EXPECT_FALSE(read_substitution_table(font, newer));
    std::vector<uint8_t> nonsense = table;
    nonsense[0] = 7;
    EXPECT_FALSE(read_substitution_table(font, nonsense));
    // A feature list beyond the table's end fails instead of reading past it.
    std::vector<uint8_t> truncated(table.begin(), table.begin() + 12);
    EXPECT_FALSE(read_substitution_table(font, truncated));
}

TEST_F(Fonts, MalformedTablesAreReadWithinTheirBounds) {
    Font* font = load(Font_Regular_File, 20);
    FT_ULong length = 0;
    ASSERT_EQ(FT_Load_Sfnt_Table(font->ft_face, FT_MAKE_TAG('G', 'S', 'U', 'B'), 0, nullptr, &length), 0);
    std::vector<uint8_t> table(length);
    ASSERT_EQ(FT_Load_Sfnt_Table(font->ft_face, FT_MAKE_TAG('G', 'S', 'U', 'B'), 0, table.data(), &length), 0);
    // Cut short anywhere, or with bytes overwritten, the reader answers
    // without reading past the table (the address sanitizer build checks).
    int accepted = 0;
    for (size_t cut = 0; cut < table.size(); cut += table.size() / 97 + 1) {
        std::vector<uint8_t> part(table.begin(), table.begin() + std::ptrdiff_t(cut));
        accepted += read_substitution_table(font, part);
    }
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bent = table;
        for (int i = 0; i < 8; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const size_t at = 4 + (seed >> 8) % (bent.size() - 4);   // keep the version
            bent[at] = uint8_t(seed >> 24);
        }
        accepted += read_substitution_table(font, bent);
    }
    EXPECT_GT(accepted, 0);
    ASSERT_TRUE(read_substitution_table(font, table));
    EXPECT_NE(font->feature_ligatures, nullptr);
}

TEST_F(Fonts, FirstFeatureOfATagAndOnlyItsFirstLookup) {
    Font* font = load(Font_Regular_File, 20);
    std::vector<Lookup> lookups(10, Lookup{1, {{2, {3}}}});
    lookups[8] = {40, {{41, {42}}}};
    lookups[9] = {50, {{51, {52}}}};
    lookups[3] = {30, {{31, {32}}}};
    std::vector<uint8_t> table = make_gsub({{"liga", {8, 9}}, {"liga", {3}}, {"liga", {3}}}, lookups);
    ASSERT_TRUE(read_substitution_table(font, table));
    ASSERT_EQ(font->features.size(), 3u);
    Font_Feature* liga = font->feature_ligatures;
    ASSERT_EQ(liga, &font->features[0]);
    EXPECT_EQ(liga->lookup_lists, (std::pmr::vector<uint16_t>{8, 9}));
    ASSERT_EQ(liga->lookup_tables.size(), 2u);
    EXPECT_EQ(liga->lookup_tables[0].lookup_type, 4);
    ASSERT_EQ(liga->lookup_tables[0].subtables.size(), 1u);
    EXPECT_TRUE(liga->lookup_tables[1].subtables.empty());
    const auto& sets = std::get<Font_Sequence_Ligature_Sets>(liga->lookup_tables[0].subtables[0].variant);
    ASSERT_EQ(sets.sets.size(), 1u);
    EXPECT_EQ(sets.sets[0].glyph_id, 40);
    EXPECT_EQ(sets.sets[0].ligatures[0].glyph_id_to_substitute, 41);
    EXPECT_EQ(sets.sets[0].ligatures[0].components, (std::pmr::vector<uint16_t>{42}));
    EXPECT_FALSE(font->features[1].expanded);
    EXPECT_EQ(get_index_in_coverage_table(liga->lookup_tables[0].subtables[0].coverage_table, 40), 0);
    EXPECT_EQ(get_index_in_coverage_table(liga->lookup_tables[0].subtables[0].coverage_table, 41), -1);
    EXPECT_EQ(font->feature_small_caps, nullptr);
}

TEST_F(Fonts, CoverageTablesOfBothFormats) {
    Font* font = load(Font_Regular_File, 20);
    const uint8_t list[] = {0, 1, 0, 3, 0, 7, 0, 9, 0, 12};
    Font_Coverage_Table* first = read_coverage_table(font, list, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(get_index_in_coverage_table(first, 9), 1);
    EXPECT_EQ(get_index_in_coverage_table(first, 8), -1);
    const uint8_t ranges[] = {0, 2, 0, 2, 0, 10, 0, 20, 0, 0, 0, 30, 0, 31, 0, 11};
    Font_Coverage_Table* second = read_coverage_table(font, ranges, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(get_index_in_coverage_table(second, 10), 0);
    EXPECT_EQ(get_index_in_coverage_table(second, 20), 10);
    EXPECT_EQ(get_index_in_coverage_table(second, 31), 12);
    EXPECT_EQ(get_index_in_coverage_table(second, 25), -1);
    const uint8_t unknown[] = {0, 3, 0, 0};
    EXPECT_EQ(read_coverage_table(font, unknown, true), nullptr);
    const uint8_t empty[] = {0, 1, 0, 0};
    EXPECT_EQ(read_coverage_table(font, empty, true), nullptr);
    {
        kui_renderer_test::Log_Capture log;
        EXPECT_EQ(get_index_in_coverage_table(nullptr, 5), -1);
        EXPECT_EQ(log.errors, (std::vector<std::string>{"Unhandled table format"}));
    }
    for (Font_Coverage_Table* c : {first, second})
        std::pmr::polymorphic_allocator<Font_Coverage_Table>(renderer.font_library.font_allocator).delete_object(c);
}

TEST_F(Fonts, LigatureRunOfThreeGlyphsBecomesOne) {
    Font* latin = load(Font_Regular_File, 20);
    const uint16_t f = uint16_t(FT_Get_Char_Index(latin->ft_face, 'f'));
    const uint16_t i = uint16_t(FT_Get_Char_Index(latin->ft_face, 'i'));
    const uint16_t x = uint16_t(FT_Get_Char_Index(latin->ft_face, 'x'));
    // f with the ligatures (f, i) -> x-glyph and (f) -> i-glyph; the first that matches wins.
    ASSERT_TRUE(read_substitution_table(latin, make_gsub({{"liga", {0}}}, {{f, {{x, {f, i}}, {i, {f}}}}})));
    Font* font = load(Font_Mono_File, 20);
    font->latin_font = latin;
    convert_to_temp_glyphs(font, "ffi");
    ASSERT_EQ(font->temp_glyphs.size(), 1u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, x);
    convert_to_temp_glyphs(font, "fff");
    // p 0: f f matches (f) -> i; p 1 is the last f, which cannot start a ligature.
    ASSERT_EQ(font->temp_glyphs.size(), 2u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, i);
    EXPECT_EQ(font->temp_glyphs[1]->glyph_id, f);
    convert_to_temp_glyphs(font, "fx");
    ASSERT_EQ(font->temp_glyphs.size(), 2u);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, f);
    font->latin_font = nullptr;
}

TEST_F(Fonts, ShelfPackingReusesLinesWithinSeventyPercent) {
    Font_Atlas atlas;
    atlas.library = &renderer.font_library;
    Font_Line* first = find_line_in_atlas(&atlas, 10, 20);   // height 22
    EXPECT_EQ(first->y, 0);
    EXPECT_EQ(first->height, 22);
    EXPECT_EQ(atlas.line_cursor_y, 23);
    Font_Line* second = find_line_in_atlas(&atlas, 10, 37);   // height 40
    EXPECT_EQ(second->y, 23);
    EXPECT_EQ(second->height, 40);
    EXPECT_EQ(find_line_in_atlas(&atlas, 10, 20), first);    // 22 >= 20 >= 22 * 7 / 10
    EXPECT_EQ(find_line_in_atlas(&atlas, 10, 30), second);   // 40 >= 30 >= 28
    Font_Line* third = find_line_in_atlas(&atlas, 10, 12);    // 12 < 15: a new line of 13
    EXPECT_EQ(third->height, 13);
    EXPECT_EQ(third->y, 64);
    Font_Line* fourth = find_line_in_atlas(&atlas, 10, 50);
    EXPECT_EQ(fourth->y, 64 + 13 + 1);
    // A line without room for the width is skipped.
    first->x = int16_t(atlas.library->atlas_width - 5);
    EXPECT_NE(find_line_in_atlas(&atlas, 10, 20), first);
    // Fewer rows left than the glyph is high: full.
    atlas.line_cursor_y = int16_t(atlas.library->atlas_height - 10);
    EXPECT_EQ(find_line_in_atlas(&atlas, 10, 25), nullptr);
    third->x = first->x;
    Font_Line* last = find_line_in_atlas(&atlas, 10, 10);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->height, 10);   // capped by the rows left
    for (Font_Line* line : atlas.lines)
        std::pmr::polymorphic_allocator<Font_Line>(renderer.font_library.font_allocator).delete_object(line);
}

TEST_F(Fonts, FullAtlasesAreFollowedByNewOnes) {
    renderer.font_library.atlas_width = 64;
    renderer.font_library.atlas_height = 64;
    Font* font = load(Font_Regular_File, 24);
    const auto& atlases = renderer.font_library.atlases;
    ASSERT_GT(atlases.size(), 1u);
    for (const Font_Atlas* atlas : atlases) {
        EXPECT_EQ(atlas->bitmap.width, 64);
        EXPECT_NE(atlas->texture, nullptr);
    }
    for (const Glyph_Data* glyph : font->glyphs) {
        ASSERT_NE(glyph->atlas, nullptr) << uint32_t(glyph->rune);
        EXPECT_LE(glyph->x0 + glyph->width, 64);
        EXPECT_LE(glyph->y0 + glyph->height, 64);
    }
    // Later glyphs fill the room the earlier atlases still have first.
    const size_t before = atlases.size();
    find_or_create_glyph_from_rune(font, U'\u00B7');   // a small dot
    EXPECT_EQ(atlases.size(), before);
}

// The window's twelve style fonts (Roboto Medium and Bold at 11, 12, 14, 18
// and 24 pixels, Roboto Mono Medium and Bold at 12), at the default scale
// and twice it, go into one default atlas: all text samples one texture, and
// that texture stays at 16 MB at most.
TEST(Font_Atlas_Size, TheWindowsFontsFitOneDefaultAtlas) {
    struct Face {
        std::string_view file;
        int size;
    };
    const Face faces[] = {{Font_Regular_File, 12}, {Font_Bold_File, 12},    {Font_Regular_File, 14},
                          {Font_Bold_File, 14},    {Font_Regular_File, 11}, {Font_Bold_File, 11},
                          {Font_Regular_File, 18}, {Font_Bold_File, 18},    {Font_Regular_File, 24},
                          {Font_Bold_File, 24},    {Font_Mono_File, 12},    {Font_Mono_Bold_File, 12}};
    for (int scale : {1, 2}) {
        Renderer renderer;
        Backend_Options options;
        options.backend = "null";
        ASSERT_TRUE(init(&renderer, options));
        for (const Face& face : faces) {
            const Font_Loaded loaded = internal_load_font(&renderer, Builtin_Font_Directory, face.file,
                                                          face.size * scale, builtin_font_file(face.file));
            EXPECT_TRUE(loaded.ok) << face.file << " " << face.size * scale;
        }
        const auto& atlases = renderer.font_library.atlases;
        ASSERT_EQ(atlases.size(), 1u) << "scale " << scale;
        EXPECT_LE(int64_t(atlases[0]->bitmap.data.size()), int64_t(16) << 20);
        destroy_renderer(&renderer);
    }
}

// The atlas's height moves no glyph: the shelves are as wide whatever the
// height, and a power-of-two height scales the texture coordinates exactly,
// so each glyph samples the same texels as in an atlas 4096 rows high.
TEST(Font_Atlas_Size, GlyphsSampleTheSameTexelsWhateverTheAtlasHeight) {
    struct Texel_Box {
        float x0, y0, u0, v0, u1, v1;
        bool operator==(const Texel_Box&) const = default;
    };
    auto boxes = [](int64_t height) {
        Renderer renderer;
        Backend_Options options;
        options.backend = "null";
        EXPECT_TRUE(init(&renderer, options));
        renderer.font_library.atlas_height = height;
        std::vector<Texel_Box> out;
        for (const auto& [file, size] : {std::pair{Font_Regular_File, 12}, std::pair{Font_Bold_File, 24}}) {
            const Font_Loaded loaded =
                internal_load_font(&renderer, Builtin_Font_Directory, file, size, builtin_font_file(file));
            EXPECT_TRUE(loaded.ok);
            if (!loaded.ok) continue;
            for (const Glyph_Data* g : loaded.font->glyphs) {
                if (!g->atlas) continue;
                const float w = float(g->atlas->bitmap.width), h = float(g->atlas->bitmap.height);
                out.push_back({g->x0, g->y0, g->uv0[0] * w, g->uv0[1] * h, g->uv1[0] * w, g->uv1[1] * h});
            }
        }
        EXPECT_EQ(renderer.font_library.atlases.size(), 1u) << height;
        destroy_renderer(&renderer);
        return out;
    };
    const std::vector<Texel_Box> tallest = boxes(4096);
    ASSERT_GT(tallest.size(), 150u);
    for (int64_t height : {1024, 512}) {
        const std::vector<Texel_Box> other = boxes(height);
        ASSERT_EQ(other.size(), tallest.size()) << height;
        for (size_t i = 0; i < other.size(); ++i) EXPECT_TRUE(other[i] == tallest[i]) << height << " glyph " << i;
    }
}

TEST_F(Fonts, GlyphPixelsAreCopiedAsWhiteWithCoverageAlpha) {
    Font* font = load(Font_Regular_File, 12);
    const Glyph_Data* h = find_or_create_glyph_from_rune(font, 'H');
    const Glyph_Data* space = find_or_create_glyph_from_rune(font, ' ');
    ASSERT_NE(h->atlas, nullptr);
    EXPECT_EQ(space->width, 0);
    EXPECT_TRUE(h->atlas->dirty);

    Reference_Face reference(Font_Regular_File, 12);
    EXPECT_EQ(h->horizontal_advance, reference.advance('H'));
    FT_Load_Glyph(reference.face, FT_Get_Char_Index(reference.face, 'H'), FT_LOAD_RENDER | FT_LOAD_COLOR);
    const FT_Bitmap& bitmap = reference.face->glyph->bitmap;
    ASSERT_EQ(bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
    EXPECT_EQ(h->width, float(bitmap.width));
    EXPECT_EQ(h->height, float(bitmap.rows));
    const Image& image = h->atlas->bitmap;
    int lit = 0;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const uint8_t* rgba = &image.data[size_t(((int64_t(h->y0) + row) * image.width + int64_t(h->x0) + column) * 4)];
            EXPECT_EQ(rgba[0], 255);
            EXPECT_EQ(rgba[3], bitmap.buffer[row * unsigned(bitmap.pitch) + column]);
            lit += rgba[3] > 0;
        }
    EXPECT_GT(lit, 10);
    EXPECT_FLOAT_EQ(h->uv0[0], h->x0 / float(image.width));
    EXPECT_FLOAT_EQ(h->uv1[1], (h->y0 + h->height) / float(image.height));

    // Glyphs of one line sit one empty column apart ("H" and "I" are
    // prepared one after the other at load and are equally high).
    const Glyph_Data* i = find_or_create_glyph_from_rune(font, 'I');
    ASSERT_EQ(i->y0, h->y0);
    EXPECT_EQ(i->x0, h->x0 + float(bitmap.width) + 1);
    // The space, the first glyph of the font, opened a line of height 0 and
    // its empty bitmap still took a column of it.
    ASSERT_EQ(space->atlas, h->atlas);
    const Font_Line* first_line = h->atlas->lines[0];
    EXPECT_EQ(space->x0, 0);
    EXPECT_EQ(space->y0, 0);
    EXPECT_EQ(first_line->height, 0);
    EXPECT_EQ(first_line->x, 1);
}

TEST_F(Fonts, MeasureIsTheSumOfAdvancesAndKerning) {
    Reference_Face reference(Font_Regular_File, 12);
    Font* font = load(Font_Regular_File, 12);
    for (std::u32string text : {std::u32string(U"Hello"), std::u32string(U"AVAT"), std::u32string(U"To, y.")}) {
        std::string utf8;
        float expected = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            utf8.push_back(char(text[i]));
            expected += reference.advance(text[i]) + (i ? reference.kerning(text[i - 1], text[i]) : 0);
        }
        EXPECT_FLOAT_EQ(measure_text(font, utf8), expected) << utf8;
        EXPECT_GT(expected, 0);
    }
    EXPECT_EQ(measure_text(font, ""), 0);
}

TEST_F(Fonts, ConversionSkipsNulAndReplacesInvalidBytes) {
    Font* font = load(Font_Regular_File, 12);
    convert_to_temp_glyphs(font, std::string_view("a\0b", 3));
    ASSERT_EQ(font->temp_glyphs.size(), 2u);
    EXPECT_EQ(font->temp_glyphs[1]->rune, U'b');
    convert_to_temp_glyphs(font, "a\xFF" "b\xE2\x82");
    ASSERT_EQ(font->temp_glyphs.size(), 5u);
    EXPECT_EQ(font->temp_glyphs[1]->glyph_id, FT_Get_Char_Index(font->ft_face, 0xFFFD));
    EXPECT_EQ(font->temp_glyphs[3]->glyph_id, FT_Get_Char_Index(font->ft_face, 0xFFFD));
    EXPECT_FALSE(font->glyph_conversion_failed);
    convert_to_temp_glyphs(font, "\xF0\x9F\x98\x80");   // no emoji in Roboto
    EXPECT_TRUE(font->glyph_conversion_failed);
    EXPECT_EQ(font->temp_glyphs[0]->glyph_id, 0);
    EXPECT_EQ(decode_utf8("\xC0\x80", 0).rune, 0xFFFDu);   // overlong
    EXPECT_EQ(decode_utf8("\xE2\x82\xAC", 0).rune, 0x20ACu);
}

TEST_F(Fonts, TruncationKeepsWhatFitsBeforeTheDots) {
    Font* font = load(Font_Regular_File, 14);
    const std::string text = "Hello World";   // eleven characters
    const int full = int(measure_text(font, text));
    EXPECT_EQ(truncate_text_to_width(font, text, full).data(), text.data());
    const int dots = int(measure_text(font, "..."));
    const int three = int(measure_text(font, "Hel"));
    const int four = int(measure_text(font, "Hell"));
    ASSERT_LT(dots + three, dots + four);
    base::Arena arena;   // the shortened copies come from the caller's allocator
    EXPECT_EQ(truncate_text_to_width(font, text, dots + three, &arena), "Hel...");
    EXPECT_EQ(truncate_text_to_width(font, text, dots + four - 1, &arena), "Hel...");
    EXPECT_EQ(truncate_text_to_width(font, text, dots - 1, &arena), "...");
    EXPECT_EQ(truncate_text_to_width(font, "\xC3\xA9t\xC3\xA9 long text", dots + int(measure_text(font, "\xC3\xA9")), &arena),
              "\xC3\xA9...");
}

TEST_F(Fonts, CaretGoesToTheNearestGlyphBoundary) {
    Font* font = load(Font_Regular_File, 14);
    Reference_Face reference(Font_Regular_File, 14);
    const float first = reference.advance('A');
    const float both = first + reference.kerning('A', 'V') + reference.advance('V');
    EXPECT_EQ(byte_offset_at_x(font, "AV", first * 0.4f), 0);
    EXPECT_EQ(byte_offset_at_x(font, "AV", first * 0.6f), 1);
    EXPECT_EQ(byte_offset_at_x(font, "AV", first * 0.5f), 0);   // a tie goes to the first
    EXPECT_EQ(byte_offset_at_x(font, "AV", both - 0.5f), 2);
    EXPECT_EQ(byte_offset_at_x(font, "AV", both + 100), 2);
    EXPECT_EQ(byte_offset_at_x(font, "\xC3\xA9" "a", 1000), 3);
    EXPECT_EQ(byte_offset_at_x(font, "", 10), 0);
}

TEST_F(Fonts, TextDrawsOneTexturedRectPerVisibleGlyph) {
    Font* font = load(Font_Regular_File, 12);
    reset_draw_list(renderer.draw_list);
    const float width = add_text(&renderer, font, {10, 20}, "Hi you", {255, 255, 255, 255});
    EXPECT_FLOAT_EQ(width, measure_text(font, "Hi you"));
    EXPECT_EQ(renderer.draw_list->vertex_len, 6 * 5);   // the space draws nothing
    for (const Font_Atlas* atlas : renderer.font_library.atlases) EXPECT_FALSE(atlas->dirty);
}

}  // namespace
