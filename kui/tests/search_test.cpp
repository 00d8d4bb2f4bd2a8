// The strict and fuzzy matchers: matches, scores and highlighted ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kui/search.h"

namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

Ranges plain(const std::pmr::vector<kui::Match_Range>& ranges) {
    Ranges out;
    for (const auto& r : ranges) out.emplace_back(r.start, r.end);
    return out;
}

TEST(SearchMatch, WordsOfTheQuery) {
    struct Case {
        const char* label;
        const char* query;
        bool matched;
        Ranges ranges;
    };
    const Case cases[] = {
        {"Color Ramp Editor", "", true, {}},
        {"Color Ramp Editor", "--", true, {}},
        {"Color Ramp Editor", "color ramp", true, {{0, 5}, {6, 10}}},
        {"Color Ramp Editor", "RAMP color", true, {{0, 5}, {6, 10}}},
        // The longer word claims its text; the shorter finds no free occurrence.
        {"Alpha", "a alpha", true, {{0, 5}}},
        {"Alpha", "xyz", false, {}},
        {"Alpha", "alpha xyz", false, {}},
        // Punctuation separates words, so the underscore does not have to occur.
        {"foo and bar", "foo_bar", true, {{0, 3}, {8, 11}}},
        {"foobar", "foo_bar", true, {{0, 3}, {3, 6}}},
        // Every free occurrence is recorded, left to right.
        {"noise noise", "noise", true, {{0, 5}, {6, 11}}},
        {"banana", "an", true, {{1, 3}, {3, 5}}},
        // Leading, trailing and repeated separators.
        {"Curl Noise", "  noise  ", true, {{5, 10}}},
        // Digits stay, bytes of multi-byte characters compare as they are.
        {"Layer 2", "2", true, {{6, 7}}},
        {"Größe", "GRÖ", false, {}},
        {"größe", "grö", true, {{0, 4}}},
        {"", "a", false, {}},
    };
    for (const Case& c : cases) {
        const auto r = kui::search_match(c.label, c.query, base::heap_allocator());
        EXPECT_EQ(r.matched, c.matched) << c.label << " / " << c.query;
        EXPECT_EQ(plain(r.ranges), c.ranges) << c.label << " / " << c.query;
    }
}

TEST(FuzzyMatch, ScoresAndRanges) {
    struct Case {
        const char* label;
        const char* pattern;
        bool matched;
        int score;
        Ranges ranges;
    };
    const Case cases[] = {
        {"Command Palette", "cp", true, 115, {{0, 1}, {8, 9}}},
        {"Command Palette", "palette", true, 685, {{8, 15}}},
        {"Command Palette", "PALETTE", true, 685, {{8, 15}}},
        // Blank patterns, Unicode white space included, match everything.
        {"Command Palette", "   ", true, 0, {}},
        {"Command Palette", "\xc2\xa0\t ", true, 0, {}},
        {"Command Palette", "", true, 0, {}},
        // A word found only from the start of the label costs 50.
        {"ab", "b a", true, 148, {{0, 2}}},
        // A pattern byte the label lacks.
        {"Command Palette", "cpz", false, 0, {}},
        // All bytes present, but not in order.
        {"ab", "ba", false, 0, {}},
        // Two words: the second continues after the first; touching ranges merge.
        {"Project Palette", "pro ject", true, 300 + 400 - 15, {{0, 7}}},
        // Mismatches before the first matching byte cost too.
        {"xxcxp", "cp", true, 200 - 20 - 10 - 5, {{2, 3}, {4, 5}}},
    };
    for (const Case& c : cases) {
        const auto r = kui::fuzzy_match(c.label, c.pattern, base::heap_allocator());
        EXPECT_EQ(r.matched, c.matched) << c.label << " / " << c.pattern;
        EXPECT_EQ(r.score, c.score) << c.label << " / " << c.pattern;
        EXPECT_EQ(plain(r.ranges), c.ranges) << c.label << " / " << c.pattern;
    }
}

// Ranges contained in an earlier one all merge into it, however they lie.
TEST(FuzzyMatch, ContainedRangesMergeIntoOne) {
    // 'abcdefghij' exact at 0; 'b' only from the start, at [1, 2); 'f' then at [5, 6).
    const auto r = kui::fuzzy_match("abcdefghij", "abcdefghij b f", base::heap_allocator());
    EXPECT_TRUE(r.matched);
    EXPECT_EQ(plain(r.ranges), (Ranges{{0, 10}}));
    EXPECT_EQ(r.score, 1000 + 100 - 50 + 100 - 10);
}

TEST(FuzzyMatch, BetterMatchesRankHigher) {
    const char* labels[] = {"Command Palette", "Copy Path", "Parameter Palette", "Close Project"};
    std::vector<std::pair<int, std::string>> ranked;
    for (const char* l : labels) {
        const auto r = kui::fuzzy_match(l, "cp", base::heap_allocator());
        if (r.matched) ranked.emplace_back(r.score, l);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // "Parameter Palette" has no 'c'.
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0], (std::pair<int, std::string>{200 - 10 - 9, "Copy Path"}));
    EXPECT_EQ(ranked[1], (std::pair<int, std::string>{200 - 50 - 13, "Close Project"}));
    EXPECT_EQ(ranked[2], (std::pair<int, std::string>{115, "Command Palette"}));
}

TEST(CheckWord, FailureLeavesTheRangesAsTheyWere) {
    std::pmr::vector<kui::Match_Range> ranges(base::heap_allocator());
    ranges.push_back({0, 1});
    const auto miss = kui::check_word(ranges, "abcab", "cx", 0);
    EXPECT_FALSE(miss.ok);
    EXPECT_EQ(miss.score, 0);
    EXPECT_EQ(plain(ranges), (Ranges{{0, 1}}));

    const auto runs = kui::check_word(ranges, "abcab", "acb", 0);
    EXPECT_TRUE(runs.ok);
    EXPECT_EQ(runs.score, 300 - 10 - 10);
    EXPECT_EQ(plain(ranges), (Ranges{{0, 1}, {0, 1}, {2, 3}, {4, 5}}));

    // From an offset past the only occurrence.
    EXPECT_FALSE(kui::check_word(ranges, "abcab", "c", 3).ok);
}

TEST(RankItems, BestFirstWithTheItemIndexAndRanges) {
    int data = 7;
    const kui::Searchable_List_Item items[] = {
        {"Command Palette", "", nullptr},
        {"Parameter Palette", "", nullptr},
        {"Copy Path", "Ctrl+Shift+C", &data},
        {"Close Project", "", nullptr},
    };
    const auto ranked = kui::rank_items(items, "cp", base::heap_allocator());
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].index, 2);
    EXPECT_EQ(ranked[0].score, 181);
    EXPECT_EQ(plain(ranked[0].ranges), (Ranges{{0, 1}, {2, 3}}));
    EXPECT_EQ(ranked[1].index, 3);
    EXPECT_EQ(ranked[2].index, 0);
    // A blank pattern keeps every item.
    EXPECT_EQ(kui::rank_items(items, " ", base::heap_allocator()).size(), 4u);
    EXPECT_TRUE(kui::rank_items({}, "cp", base::heap_allocator()).empty());
}

TEST(StepSelection, WrapsAtBothEndsAndBothKeysCancel) {
    struct Case {
        int64_t selected, count;
        bool down, up;
        int64_t want;
    };
    const Case cases[] = {
        {0, 3, true, false, 1},  {2, 3, true, false, 0}, {0, 3, false, true, 2}, {1, 3, false, true, 0},
        {2, 3, true, true, 2},   {0, 3, true, true, 0},  {1, 3, false, false, 1}, {0, 1, true, false, 0},
        {0, 0, true, false, 0},  {4, 0, false, true, 0}, {4, 0, false, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kui::step_selection(c.selected, c.count, c.down, c.up), c.want)
            << c.selected << " of " << c.count << " down " << c.down << " up " << c.up;
}

}  // namespace
