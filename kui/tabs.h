#pragma once
// Tabs and one-of-N lists: the stacked one-of-N button list, the wrapping tab
// bar, the section tab strip with its rounded feet, and the image-channel
// pill. Each selects on the press; the selected index is kept per id.
#include <cstdint>
#include <span>
#include <string_view>

#include "kui/kui.h"

namespace kui {

struct Tab_Bar_Item {
    std::string_view icon;     // empty for none
    int64_t count = 0;         // shown as "(n)" when above 0
    std::string_view tooltip;  // empty for none
};

struct Segmented_Choice_Item {
    std::string_view label;
    std::string_view icon;
};

// Entries are numbered across the groups; a pressed entry sets *changed to 3.
int64_t segmented_choice(Context* ctx, std::string_view label,
                         std::span<const std::span<const Segmented_Choice_Item>> groups, uint16_t* changed);
// Tabs wrap into rows of equal width. A negative index takes the stored one;
// a pressed tab sets *changed to 2.
int64_t tab_bar(Context* ctx, std::string_view label, std::span<const std::string_view> labels,
                std::span<const Tab_Bar_Item> decorations, int64_t index, uint16_t* changed);
int64_t section_tab_group(Context* ctx, std::string_view label, std::span<const std::string_view> tabs, int64_t index,
                          uint16_t* changed);
// The pill of one image channel (0 to 3); an empty text shows the channel's name.
Interaction channel_selector(Context* ctx, int64_t channel, std::string_view text, bool mirrored);
// A concave foot joining a tab to the body below: corner 8 left of the tab,
// 7 right of it, in the c x c square.
void draw_tab_background(Context* ctx, const Rect& square, int corner, kui_renderer::Color fill,
                         kui_renderer::Color background);

// The geometry of a wrapping tab bar of width u: tabs per row, tab width,
// rows.
struct Tab_Bar_Geometry {
    int32_t per_row, tab_width, rows;
};
Tab_Bar_Geometry tab_bar_geometry(int32_t u, int32_t min_tab, int32_t max_tab, int32_t divider, int64_t count);

}  // namespace kui
