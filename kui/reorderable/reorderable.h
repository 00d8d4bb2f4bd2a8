#pragma once
// Reorderable lists: one row of a vertical list is dragged to a new slot; the
// insertion line shows where it goes, and the element moves when the button
// is released. A pass: push the list's id, begin_reorderable, one
// reorderable_item per row in order (after drawing the row), then
// move_element, which ends the pass and pops the list's id.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "kui/kui.h"

namespace kui {

struct Reorderable_Context {
    int count = 0;       // rows registered in this pass
    int drop_slot = -1;  // insert before this row (count: after the last)
    int dragged = -1;    // the row being dragged, -1 for none
    Rect line;           // the insertion line
};

Reorderable_Context* get_reorderable_context(Context* ctx);
void begin_reorderable(Context* ctx, const Rect& list);
// All -1 means the last widget rect.
Reorderable_Context* reorderable_item(Context* ctx, const Rect& row);
// The target slot of a drag that ended this frame on a new place (*moved set,
// *from the dragged row); else *moved false and 0.
int end_reorderable(Context* ctx, bool* moved, int* from);

}  // namespace kui

namespace kui_reorderable {

// The element at from taken out and inserted at target (one less when it
// came from above); the length is kept.
template <class T>
void move_to_slot(std::vector<T>& array, int from, int target) {
    if (from < 0 || size_t(from) >= array.size()) return;
    T element = std::move(array[size_t(from)]);
    array.erase(array.begin() + from);
    if (from < target) target -= 1;
    target = std::clamp(target, 0, int(array.size()));
    array.insert(array.begin() + target, std::move(element));
}

template <class T>
void move_element(kui::Context* ctx, std::vector<T>& array) {
    bool moved = false;
    int from = 0;
    const int target = kui::end_reorderable(ctx, &moved, &from);
    if (moved) move_to_slot(array, from, target);
}

}  // namespace kui_reorderable
