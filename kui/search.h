#pragma once
// Text matching for filters and pickers. The strict matcher asks every word
// of a query to occur in a label; the fuzzy matcher lets the words of a
// pattern match as scattered letters and scores the result for ranking. Both
// answer the matched byte ranges of the label, for highlighted drawing.
// Only the ASCII letters are case-folded; other bytes compare as they are.
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "kui/draw.h"

namespace kui {

// Byte offsets in the label: start, one past the last matched byte.
using Match_Range = Byte_Range;

struct Search_Match_Result {
    std::pmr::vector<Match_Range> ranges;
    bool matched = false;
};

struct Fuzzy_Match_Result {
    std::pmr::vector<Match_Range> ranges;
    bool matched = false;
    int score = 0;
};

struct Check_Word_Result {
    int score = 0;
    bool ok = false;
};

// Every word of the query must occur in the label. Separators (anything but
// letters, digits and bytes of 127 or more) split words; longer words claim
// their text first. An empty query matches with no ranges.
Search_Match_Result search_match(std::string_view label, std::string_view query, base::Allocator* allocator);

// Ranking match: score = word scores - 50 per word found only from the start
// of the label - the label's length. A blank pattern matches with score 0.
Fuzzy_Match_Result fuzzy_match(std::string_view label, std::string_view pattern, base::Allocator* allocator);

// One word of a fuzzy pattern against the folded label from start; appends
// its ranges, or leaves the array as it was when the word does not match.
Check_Word_Result check_word(std::pmr::vector<Match_Range>& ranges, std::string_view label, std::string_view word,
                             int64_t start);

// The records of the searchable lists.
struct Searchable_List_Item {
    std::string_view label;   // matched and shown
    std::string_view detail;  // shown dimmed at the right; empty for none
    void* data = nullptr;     // handed back with the chosen item
};

struct Checklist_Item {
    std::string_view label;
    bool checked = false;
};

// One item of a ranked list: its index in the caller's items, its score and
// its highlighted ranges.
struct Ranked_Item {
    int64_t index = 0;
    int score = 0;
    std::pmr::vector<Match_Range> ranges;
};

// Every item whose label fuzzy-matches the pattern, best score first (equal
// scores in no particular order).
std::pmr::vector<Ranked_Item> rank_items(std::span<const Searchable_List_Item> items, std::string_view pattern,
                                         base::Allocator* allocator);

// The selected position after Down (+1) and Up (-1) of this frame in a list
// of count matches: wraps at both ends, 0 when the list is empty.
int64_t step_selection(int64_t selected, int64_t count, bool down, bool up);

// The state of a list body, kept under the id of its label.
struct Searchable_List_State {
    std::string search_text;
    int64_t selected = 0;  // position in the ranked matches, not an item index
    bool scroll_to_selected = false;
};

// A centred modal window with a search box and a ranked list chosen by
// mouse or keyboard. True in the frame an item is chosen (written out; a
// zero item otherwise).
bool searchable_list_window(Context* ctx, std::string_view title, std::span<const Searchable_List_Item> items,
                            Searchable_List_Item* chosen);
bool searchable_list_window_body(Context* ctx, std::string_view label, std::span<const Searchable_List_Item> items,
                                 bool clear_on_open, std::string* search_text, Searchable_List_Item* chosen);
// A filtered list of checkboxes with "Select All" and "Select None", which
// change only the items the search shows.
void searchable_checklist(Context* ctx, std::span<Checklist_Item> items);

}  // namespace kui
