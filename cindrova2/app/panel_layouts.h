#pragma once
// The main window's panel layouts: the default tree, the three named preset
// layouts, the four stored slots and switching among them.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kui/panel_tree/panel_tree.h"

namespace cindrova2 {

constexpr size_t LAYOUT_SLOTS = 4;

// The ids of the four project panels, the leaves of every layout.
std::span<const kui_panel_tree::Id> project_panel_ids();

// Builds the default tree (viewport above timeline on the left half, graph
// above parameters on the right) into an emptied tree.
void default_panel_layout(kui_panel_tree::Panel_Tree& tree);

struct Preset_Layout {
    std::string_view name;
    std::string text;   // the stored layout string
};
// "Default", "Legacy" and "Flipped".
std::span<const Preset_Layout> preset_layouts();
// The name of the preset whose string equals the tree's, else "Custom".
std::string_view layout_preset_name(const kui_panel_tree::Panel_Tree& tree);

// Loads a stored layout string into the tree; a string that is empty, not
// base64 or not a tree of the four panels gives the default layout instead.
// True when the string was used.
bool load_layout_or_default(kui_panel_tree::Panel_Tree& tree, std::string_view text);

// Stores the tree in slot *index (clamped to 0..3 first) and loads slot n
// (an empty slot gives the default layout).
void switch_layout(kui_panel_tree::Panel_Tree& tree, std::array<std::string, LAYOUT_SLOTS>& slots, int64_t* index,
                   int64_t n);

}  // namespace cindrova2
