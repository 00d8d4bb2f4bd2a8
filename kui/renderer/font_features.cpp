// The OpenType glyph substitution table (GSUB) of a font file, read with our
// own reader: the feature list, nine features expanded into substitution
// records, and ligature substitution on a string's glyphs. Every read is
// checked against the table's length; a malformed subtable is skipped.
#include <memory>

#include "base/log.h"
#include "kui/renderer/font.h"
#include "kui/renderer/font_internal.h"

namespace kui_renderer {

namespace {

// Gives an empty container the font allocator.
template <typename Container>
void use_allocator(Container& container, base::Allocator* allocator) {
    std::destroy_at(&container);
    std::construct_at(&container, allocator);
}

// A view of table bytes in the table's byte order. Reads past the end give 0
// and mark the view bad.
struct Table {
    std::span<const uint8_t> bytes;
    bool big_endian = true;
    bool* bad = nullptr;

    uint16_t u16(size_t at) const {
        if (at + 2 > bytes.size()) {
            *bad = true;
            return 0;
        }
        uint16_t a = bytes[at], b = bytes[at + 1];
        return big_endian ? uint16_t(a << 8 | b) : uint16_t(b << 8 | a);
    }
    uint32_t u32(size_t at) const {
        uint32_t high = u16(at), low = u16(at + 2);
        return big_endian ? (high << 16 | low) : (low << 16 | high);
    }
    Table at(size_t offset) const {
        if (offset > bytes.size()) {
            *bad = true;
            return {{}, big_endian, bad};
        }
        return {bytes.subspan(offset), big_endian, bad};
    }
    void u16_list(size_t from, size_t count, std::pmr::vector<uint16_t>* out) const {
        out->reserve(count);
        for (size_t i = 0; i < count && !*bad; ++i) out->push_back(u16(from + 2 * i));
    }
};

template <typename T, typename... Args>
T* new_record(base::Allocator* allocator, Args&&... args) {
    return std::pmr::polymorphic_allocator<T>(allocator).template new_object<T>(std::forward<Args>(args)...);
}

void free_coverage(base::Allocator* allocator, Font_Coverage_Table* coverage) {
    if (coverage) std::pmr::polymorphic_allocator<Font_Coverage_Table>(allocator).delete_object(coverage);
}

Font_Coverage_Table* read_coverage(base::Allocator* allocator, Table table) {
    bool bad = false;
    table.bad = &bad;
    const uint16_t format = table.u16(0);
    const uint16_t count = table.u16(2);
    if (bad) return nullptr;
    if (format == 1) {
        if (count == 0) return nullptr;
        Font_Coverage_Format1 list;
        use_allocator(list.glyphs, allocator);
        table.u16_list(4, count, &list.glyphs);
        if (bad) return nullptr;
        return new_record<Font_Coverage_Table>(allocator, Font_Coverage_Table{std::move(list)});
    }
    if (format == 2) {
        Font_Coverage_Format2 ranges;
        use_allocator(ranges.range_records, allocator);
        ranges.range_records.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            size_t at = 4 + 6 * i;
            ranges.range_records.push_back({table.u16(at), table.u16(at + 2), table.u16(at + 4)});
        }
        if (bad) return nullptr;
        return new_record<Font_Coverage_Table>(allocator, Font_Coverage_Table{std::move(ranges)});
    }
    return nullptr;
}

// One subtable of a lookup by its type; unsupported formats stay empty.
Font_Lookup_Subtable read_subtable(base::Allocator* allocator, uint16_t lookup_type, Table sub) {
    Font_Lookup_Subtable result;
    if (lookup_type != 1 && lookup_type != 2 && lookup_type != 4) return result;
    bool bad = false;
    sub.bad = &bad;
    // Offsets may be shared, so counts are not bounded by the bytes they
    // take; a subtable yields at most one record per byte of the table.
    size_t records = 0;
    auto over_budget = [&] {
        if (++records > sub.bytes.size()) bad = true;
        return bad;
    };
    const uint16_t format = sub.u16(0);
    Font_Coverage_Table* coverage = read_coverage(allocator, sub.at(sub.u16(2)));
    if (lookup_type == 1 && format == 1) {
        result.variant = Font_Single_Subst_Format_1{sub.u16(4)};
    } else if (lookup_type == 1 && format == 2) {
        Font_Single_Subst_Format_2 single;
        use_allocator(single.glyphs, allocator);
        sub.u16_list(6, sub.u16(4), &single.glyphs);
        result.variant = std::move(single);
    } else if (lookup_type == 2) {
        Font_Sequence_Table sequences;
        use_allocator(sequences.entries, allocator);
        const uint16_t count = sub.u16(4);
        sequences.entries.reserve(count);
        for (size_t i = 0; i < count && !over_budget(); ++i) {
            Table sequence = sub.at(sub.u16(6 + 2 * i));
            Font_Sequence_Table_Entry entry;
            use_allocator(entry.glyphs, allocator);
            sequence.u16_list(2, sequence.u16(0), &entry.glyphs);
            sequences.entries.push_back(std::move(entry));
        }
        result.variant = std::move(sequences);
    } else if (lookup_type == 4 && format == 1 && coverage &&
               std::holds_alternative<Font_Coverage_Format1>(coverage->format)) {
        const auto& first_glyphs = std::get<Font_Coverage_Format1>(coverage->format).glyphs;
        Font_Sequence_Ligature_Sets ligature_sets;
        use_allocator(ligature_sets.sets, allocator);
        const uint16_t set_count = sub.u16(4);
        ligature_sets.sets.reserve(set_count);
        for (size_t i = 0; i < set_count && !over_budget(); ++i) {
            Table set_table = sub.at(sub.u16(6 + 2 * i));
            Font_Ligature_Set set;
            set.glyph_id = i < first_glyphs.size() ? first_glyphs[i] : 0;
            use_allocator(set.ligatures, allocator);
            const uint16_t ligature_count = set_table.u16(0);
            set.ligatures.reserve(ligature_count);
            for (size_t j = 0; j < ligature_count && !over_budget(); ++j) {
                Table ligature_table = set_table.at(set_table.u16(2 + 2 * j));
                Font_Ligature_Table ligature;
                ligature.glyph_id_to_substitute = ligature_table.u16(0);
                const uint16_t components = ligature_table.u16(2);
                use_allocator(ligature.components, allocator);
                if (components > 0) ligature_table.u16_list(4, components - 1u, &ligature.components);
                set.ligatures.push_back(std::move(ligature));
            }
            ligature_sets.sets.push_back(std::move(set));
        }
        result.variant = std::move(ligature_sets);
    }
    if (bad || result.variant.index() == 0) {
        free_coverage(allocator, coverage);
        return {};
    }
    result.coverage_table = coverage;
    return result;
}

base::Allocator* font_allocator(Font* font) { return font->library->font_allocator; }

}  // namespace

Font_Coverage_Table* read_coverage_table(Font* font, std::span<const uint8_t> table, bool is_big_endian) {
    bool bad = false;
    return read_coverage(font_allocator(font), Table{table, is_big_endian, &bad});
}

int32_t get_index_in_coverage_table(const Font_Coverage_Table* coverage, uint16_t glyph) {
    if (!coverage) {
        log_error("Unhandled table format");
        return -1;
    }
    if (const auto* list = std::get_if<Font_Coverage_Format1>(&coverage->format)) {
        for (size_t i = 0; i < list->glyphs.size(); ++i)
            if (list->glyphs[i] == glyph) return int32_t(i);
        return -1;
    }
    const auto& ranges = std::get<Font_Coverage_Format2>(coverage->format);
    for (const Font_Range& range : ranges.range_records)
        if (range.start <= glyph && glyph <= range.end) return glyph - range.start + range.start_coverage_index;
    return -1;
}

Font_Feature* create_font_feature(Font* font, uint32_t tag, std::span<const uint8_t> lookup_list) {
    Font_Feature* feature = nullptr;
    for (Font_Feature& candidate : font->features) {
        if (candidate.tag == tag) {
            feature = &candidate;
            break;
        }
    }
    if (!feature) return nullptr;
    if (feature->expanded) return feature;
    feature->expanded = true;

    base::Allocator* allocator = font_allocator(font);
    bool bad = false;
    Table table{feature->tables_data, font->is_big_endian, &bad};
    use_allocator(feature->lookup_lists, allocator);
    table.u16_list(4, table.u16(2), &feature->lookup_lists);
    if (bad) feature->lookup_lists.clear();
    use_allocator(feature->lookup_tables, allocator);
    feature->lookup_tables.resize(feature->lookup_lists.size());
    for (Font_Lookup_Table& lookup : feature->lookup_tables) use_allocator(lookup.subtables, allocator);
    if (feature->lookup_lists.empty()) return feature;

    // Only the feature's first lookup is read.
    Table lookups{lookup_list, font->is_big_endian, &bad};
    Table lookup = lookups.at(lookups.u16(2 + 2 * size_t(feature->lookup_lists[0])));
    const uint16_t type = lookup.u16(0);
    const uint16_t flags = lookup.u16(2);
    const uint16_t subtable_count = lookup.u16(4);
    if (bad) return feature;
    Font_Lookup_Table& first = feature->lookup_tables[0];
    first.lookup_type = type;
    first.lookup_flags = flags;
    first.subtables.reserve(subtable_count);
    for (size_t i = 0; i < subtable_count; ++i) {
        const uint16_t offset = lookup.u16(6 + 2 * i);
        if (bad) break;
        first.subtables.push_back(read_subtable(allocator, type, lookup.at(offset)));
    }
    return feature;
}

bool read_substitution_table(Font* font, std::span<const uint8_t> gsub) {
    if (gsub.size() < 10) return false;
    const uint32_t version = uint32_t(gsub[0]) | uint32_t(gsub[1]) << 8 | uint32_t(gsub[2]) << 16 |
                             uint32_t(gsub[3]) << 24;
    if (version == 0x00000100)
        font->is_big_endian = true;
    else if (version == 0x00010000)
        font->is_big_endian = false;
    else
        return false;

    base::Allocator* allocator = font_allocator(font);
    bool bad = false;
    Table table{gsub, font->is_big_endian, &bad};
    const uint16_t feature_list_offset = table.u16(6);
    const uint16_t lookup_list_offset = table.u16(8);
    Table feature_list = table.at(feature_list_offset);
    const uint16_t count = feature_list.u16(0);
    if (bad) return false;

    for (Font_Feature** pointer : {&font->feature_small_caps, &font->feature_ligatures,
                                   &font->feature_discretionary_ligatures, &font->feature_swashes,
                                   &font->feature_lining_numbers, &font->feature_case_sensitive_forms,
                                   &font->feature_small_caps_from_caps, &font->feature_superscript,
                                   &font->feature_subscript})
        *pointer = nullptr;
    for (Font_Feature& feature : font->features) free_feature_records(allocator, &feature);
    font->features.clear();
    font->features.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t record = 2 + 6 * i;
        Font_Feature feature;
        feature.tag = feature_list.u32(record);
        Table feature_table = feature_list.at(feature_list.u16(record + 4));
        if (bad) return false;
        use_allocator(feature.tables_data, allocator);
        feature.tables_data.assign(feature_table.bytes.begin(), feature_table.bytes.end());
        use_allocator(feature.lookup_lists, allocator);
        use_allocator(feature.lookup_tables, allocator);
        font->features.push_back(std::move(feature));
    }

    Table lookup_list = table.at(lookup_list_offset);
    if (bad) return false;
    const std::span<const uint8_t> lookups = lookup_list.bytes;
    font->feature_small_caps = create_font_feature(font, font_tag("smcp"), lookups);
    font->feature_ligatures = create_font_feature(font, font_tag("liga"), lookups);
    font->feature_discretionary_ligatures = create_font_feature(font, font_tag("dlig"), lookups);
    font->feature_swashes = create_font_feature(font, font_tag("swsh"), lookups);
    font->feature_lining_numbers = create_font_feature(font, font_tag("lnum"), lookups);
    font->feature_case_sensitive_forms = create_font_feature(font, font_tag("case"), lookups);
    font->feature_small_caps_from_caps = create_font_feature(font, font_tag("c2sc"), lookups);
    font->feature_superscript = create_font_feature(font, font_tag("sups"), lookups);
    font->feature_subscript = create_font_feature(font, font_tag("subs"), lookups);
    return true;
}

void free_feature_records(base::Allocator* allocator, Font_Feature* feature) {
    for (Font_Lookup_Table& lookup : feature->lookup_tables)
        for (Font_Lookup_Subtable& subtable : lookup.subtables) {
            free_coverage(allocator, subtable.coverage_table);
            subtable.coverage_table = nullptr;
        }
    feature->lookup_tables.clear();
    feature->lookup_lists.clear();
    feature->tables_data.clear();
}

void accumulate_glyphs_to_font(Font* font) {
    Font* latin = font->latin_font;
    if (!latin) return;
    auto& glyphs = latin->temp_glyphs;
    if (const Font_Feature* ligatures = latin->feature_ligatures) {
        for (size_t p = 0; p + 1 < glyphs.size(); ++p) {
            if (!glyphs[p]) continue;
            bool replaced = false;
            for (const Font_Lookup_Table& lookup : ligatures->lookup_tables) {
                for (const Font_Lookup_Subtable& subtable : lookup.subtables) {
                    const auto* sets = std::get_if<Font_Sequence_Ligature_Sets>(&subtable.variant);
                    if (!subtable.coverage_table || !sets) continue;
                    const int32_t k = get_index_in_coverage_table(subtable.coverage_table, glyphs[p]->glyph_id);
                    if (k < 0 || size_t(k) >= sets->sets.size()) continue;
                    for (const Font_Ligature_Table& ligature : sets->sets[size_t(k)].ligatures) {
                        const size_t n = ligature.components.size();
                        if (glyphs.size() - (p + 1) < n) continue;
                        bool match = true;
                        for (size_t m = 0; m < n && match; ++m)
                            match = glyphs[p + 1 + m] && glyphs[p + 1 + m]->glyph_id == ligature.components[m];
                        if (!match) continue;
                        glyphs[p] = find_or_create_glyph_from_index(latin, ligature.glyph_id_to_substitute,
                                                                    glyphs[p]->rune);
                        glyphs.erase(glyphs.begin() + std::ptrdiff_t(p + 1), glyphs.begin() + std::ptrdiff_t(p + 1 + n));
                        replaced = true;
                        break;
                    }
                    if (replaced) break;
                }
                if (replaced) break;
            }
        }
    }
    font->temp_glyphs.assign(glyphs.begin(), glyphs.end());
}

}  // namespace kui_renderer
