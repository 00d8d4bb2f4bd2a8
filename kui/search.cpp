// Strict and fuzzy text matching.
#include "kui/search.h"

#include <algorithm>
#include <array>
#include <string>

namespace kui {

namespace {

char fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::pmr::string folded(std::string_view s, base::Allocator* allocator) {
    std::pmr::string out(s, allocator);
    for (char& c : out) c = fold(c);
    return out;
}

// The length of the Unicode white-space character at the front (forward) or
// back (!forward) of s, 0 when there is none.
size_t white_space_length(std::string_view s, bool forward) {
    if (s.empty()) return 0;
    const auto is_space = [](uint32_t cp) {
        return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
               (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
               cp == 0x3000;
    };
    // Find the character's first byte and decode it.
    size_t begin = 0;
    if (!forward) {
        begin = s.size() - 1;
        for (int n = 0; n < 3 && begin > 0 && (uint8_t(s[begin]) & 0xc0) == 0x80; n++) begin--;
    }
    const auto b0 = uint8_t(s[begin]);
    size_t len = 1;
    uint32_t cp = b0;
    if (b0 >= 0xc0 && b0 < 0xe0) len = 2, cp = b0 & 0x1f;
    else if (b0 >= 0xe0 && b0 < 0xf0) len = 3, cp = b0 & 0x0f;
    else if (b0 >= 0xf0) len = 4, cp = b0 & 0x07;
    else if (b0 >= 0x80) return 0;  // a stray continuation byte
    if (begin + len > s.size() || (!forward && begin + len != s.size())) return 0;
    for (size_t i = 1; i < len; i++) {
        const auto b = uint8_t(s[begin + i]);
        if ((b & 0xc0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3f);
    }
    return is_space(cp) ? len : 0;
}

bool blank(std::string_view s) {
    for (size_t n; (n = white_space_length(s, true)) > 0;) s.remove_prefix(n);
    for (size_t n; (n = white_space_length(s, false)) > 0;) s.remove_suffix(n);
    return s.empty();
}

// The words between single spaces, empty ones included.
std::pmr::vector<std::string_view> split_spaces(std::string_view s, base::Allocator* allocator) {
    std::pmr::vector<std::string_view> words(allocator);
    size_t from = 0;
    while (true) {
        const size_t at = s.find(' ', from);
        if (at == std::string_view::npos) {
            words.push_back(s.substr(from));
            return words;
        }
        words.push_back(s.substr(from, at - from));
        from = at + 1;
    }
}

bool by_start(const Match_Range& a, const Match_Range& b) { return a.start < b.start; }

}  // namespace

Search_Match_Result search_match(std::string_view label, std::string_view query, base::Allocator* allocator) {
    Search_Match_Result result{std::pmr::vector<Match_Range>(allocator), false};
    const std::pmr::string text = folded(label, allocator);
    std::pmr::string mapped(query, allocator);
    for (char& c : mapped) {
        const auto b = uint8_t(c);
        if (b >= 127 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) continue;
        c = (c >= 'A' && c <= 'Z') ? fold(c) : ' ';
    }
    std::pmr::vector<std::string_view> words = split_spaces(mapped, allocator);
    std::stable_sort(words.begin(), words.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string_view word : words) {
        if (word.empty()) break;
        if (text.find(word) == std::string::npos) {
            result.ranges.clear();
            result.ranges.shrink_to_fit();
            return result;
        }
        size_t pos = 0;
        for (size_t at; (at = text.find(word, pos)) != std::string::npos;) {
            const int64_t s = int64_t(at), e = int64_t(at + word.size());
            const auto overlap = std::find_if(result.ranges.begin(), result.ranges.end(),
                                              [&](const Match_Range& r) { return s < r.end && e > r.start; });
            if (overlap != result.ranges.end()) {
                pos = size_t(overlap->end);
            } else {
                result.ranges.push_back({s, e});
                pos = size_t(e);
            }
        }
    }
    std::sort(result.ranges.begin(), result.ranges.end(), by_start);
    result.matched = true;
    return result;
}

Check_Word_Result check_word(std::pmr::vector<Match_Range>& ranges, std::string_view label, std::string_view word,
                             int64_t start) {
    int score = 100 * int(word.size());
    if (start < 0 || size_t(start) > label.size() || word.empty()) return {0, false};
    if (const size_t at = label.find(word, size_t(start)); at != std::string_view::npos) {
        ranges.push_back({int64_t(at), int64_t(at + word.size())});
        return {score, true};
    }
    const size_t entry_len = ranges.size();
    size_t need = 0;
    int64_t run_start = -1;
    for (size_t i = size_t(start); i < label.size(); i++) {
        if (label[i] == word[need]) {
            if (run_start < 0) run_start = int64_t(i);
            if (++need == word.size()) {
                ranges.push_back({run_start, int64_t(i + 1)});
                return {score, true};
            }
        } else {
            if (run_start >= 0) ranges.push_back({run_start, int64_t(i)});
            run_start = -1;
            score -= 10;
        }
    }
    ranges.resize(entry_len);
    return {0, false};
}

Fuzzy_Match_Result fuzzy_match(std::string_view label, std::string_view pattern, base::Allocator* allocator) {
    Fuzzy_Match_Result result{std::pmr::vector<Match_Range>(allocator), false, 0};
    if (blank(pattern)) {
        result.matched = true;
        return result;
    }
    const std::pmr::string word_text = folded(pattern, allocator);
    const std::pmr::string text = folded(label, allocator);

    // A pattern byte the label lacks rules the label out before any scoring.
    std::array<bool, 256> present{};
    for (char c : text) present[uint8_t(c)] = true;
    for (char c : word_text)
        if (c != ' ' && !present[uint8_t(c)]) return result;

    int score = 0;
    int64_t start = 0;
    for (std::string_view word : split_spaces(word_text, allocator)) {
        if (word.empty()) continue;
        Check_Word_Result w = check_word(result.ranges, text, word, start);
        if (!w.ok) {
            w = check_word(result.ranges, text, word, 0);
            if (!w.ok) {
                result.ranges.clear();
                result.ranges.shrink_to_fit();
                return result;
            }
            score -= 50;
        }
        score += w.score;
        start = result.ranges.back().end;
    }

    std::sort(result.ranges.begin(), result.ranges.end(), by_start);
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = result.ranges.size(); i-- > 1;) {
            Match_Range& prev = result.ranges[i - 1];
            if (result.ranges[i].start <= prev.end) {
                prev.end = std::max(prev.end, result.ranges[i].end);
                result.ranges.erase(result.ranges.begin() + ptrdiff_t(i));
                merged = true;
                break;
            }
        }
    }
    result.score = score - int(label.size());
    result.matched = true;
    return result;
}

std::pmr::vector<Ranked_Item> rank_items(std::span<const Searchable_List_Item> items, std::string_view pattern,
                                         base::Allocator* allocator) {
    std::pmr::vector<Ranked_Item> ranked(allocator);
    for (size_t i = 0; i < items.size(); i++) {
        Fuzzy_Match_Result m = fuzzy_match(items[i].label, pattern, allocator);
        if (m.matched) ranked.push_back({int64_t(i), m.score, std::move(m.ranges)});
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked_Item& a, const Ranked_Item& b) { return a.score > b.score; });
    return ranked;
}

int64_t step_selection(int64_t selected, int64_t count, bool down, bool up) {
    if (count <= 0) return (down || up) ? 0 : selected;
    if (down) selected = selected + 1 >= count ? 0 : selected + 1;
    if (up) selected = selected - 1 < 0 ? count - 1 : selected - 1;
    return selected;
}

}  // namespace kui
