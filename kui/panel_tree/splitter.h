#pragma once
// The splitter: divides the next layout rectangle in two, with a divider
// between the cells, and queues both cells (the first is taken first).
#include <string_view>

namespace kui {

struct Context;

// A value above 1 is a fixed length in units from the start (or from the end
// with from_end), not draggable. A value up to 1 is the first cell's
// fraction: the user drags it (clamped to 0.05..0.95) and a double-click
// restores `value`; it lives in *ref, or as the splitter's per-id state when
// ref is null. vertical: the cells lie one above the other.
void splitter(Context* ctx, std::string_view label, double value, bool from_end, double* ref, bool vertical);

}  // namespace kui
