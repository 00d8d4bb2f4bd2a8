#pragma once
// Layout widgets that divide space and group content: the splitter, the
// section header bar and the collapsible header.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kui/kui.h"
#include "kui/search.h"

namespace kui {

// Cuts the next area in two and queues both cells (the first is taken
// first). |x| <= 1 is a fraction the user can drag (5 % to 95 %, a double
// click restores x); otherwise x is a fixed size in pixels, from the end when
// from_end. The fraction in use is written to *value when given.
void splitter(Context* ctx, std::string_view label, double x, bool from_end, double* value, bool stacked);

struct Section_Button {
    std::string_view icon;
    std::string_view tooltip;  // empty for none
};

// A 24-pixel header bar with a drag grip, a title cell (left queued for the
// caller), an optional search box and icon buttons. Returns -1 when the grip
// was pressed, i when button i was clicked, else 0; *pressed is 1 when either
// happened. The section's id stays pushed: the caller pops it after the body.
int64_t begin_section(Context* ctx, std::string_view label, std::string* search_text,
                      std::span<const Section_Button> buttons, uint16_t* pressed);

// A tree-node row that opens an indented body. When it returns true a child
// layout is begun and the header's id is pushed: the caller pops both after
// the body. Flag words of 0x20000 and above lock the header closed.
bool collapsible_header(Context* ctx, std::string_view label, std::string_view icon, bool default_open,
                        std::span<const Match_Range> ranges, const Rect* rect_override, std::string_view popup,
                        Widget_Flags flags);

}  // namespace kui
