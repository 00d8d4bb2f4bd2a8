#pragma once
// The status bar: the items panels add while they draw (an input and what it
// does), drawn left to right with the program version at the right end; a
// double-click on the version copies it.
#include <string_view>
#include <vector>

namespace kui {
struct Context;
}

namespace kui_status_bar {

// Both texts live in the frame's temporary storage.
struct Item {
    std::string_view label;
    std::string_view text;
};

// Copies both texts into the frame's temporary storage and appends the item
// (only copies when there is no list).
void add_item(std::vector<Item>* items, std::string_view label, std::string_view text);

// Draws the items and the version into the next layout rectangle, then
// empties the list. Items that do not fit whole before the version are left
// out (the first that does not, and those after it).
void status_bar(kui::Context* ctx, std::vector<Item>* items, std::string_view version);

}  // namespace kui_status_bar
