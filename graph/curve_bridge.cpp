// The only graph source that sees the curve package's key record: the
// graph's own key arrays are plain vectors of the same 72-byte record.
#include "graph/curve_bridge.h"

#include <algorithm>

#include "base/allocator.h"
#include "curve/curve.h"
#include "kse/kse.h"

namespace graph::curve_bridge {

static_assert(sizeof(curve::Key) == curve::RAW_KEY_SIZE);

namespace {

// A curve-package array over the same keys, allocating from the heap.
curve::Key_Array borrow(const std::vector<curve::Key*>& keys) {
    curve::Key_Array array(base::heap_allocator());
    array.assign(keys.begin(), keys.end());
    return array;
}

void give_back(const curve::Key_Array& array, std::vector<curve::Key*>* keys) { keys->assign(array.begin(), array.end()); }

}  // namespace

curve::Key* add_key(std::vector<curve::Key*>* keys, double position, double value, bool constant) {
    curve::Key_Array array = borrow(*keys);
    curve::Key* key = curve::add_key_to_array(array, position, value, constant);
    give_back(array, keys);
    return key;
}

void clear_keys(std::vector<curve::Key*>* keys) {
    curve::Key_Array array = borrow(*keys);
    curve::clear_keys_array(array);
    keys->clear();
}

void make_key_linear(curve::Key* key) {
    key->tangents[0].mode = curve::Tangent_Mode::Linear;
    key->tangents[1].mode = curve::Tangent_Mode::Linear;
}

void sort_keys(std::vector<curve::Key*>* keys) {
    std::stable_sort(keys->begin(), keys->end(),
                     [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
}

double key_position(const curve::Key* key) { return key->position; }
double key_value(const curve::Key* key) { return key->value; }

double interpolate_segment(const std::vector<curve::Key*>& keys, size_t index, double fraction) {
    return curve::interpolate_segment(std::span<curve::Key* const>(keys.data(), keys.size()), index, fraction);
}

void write_curve_keys(kse::Writer* writer, const std::vector<curve::Key*>& keys) {
    curve::write_curve_keys(*writer, std::span<curve::Key* const>(keys.data(), keys.size()));
}

void load_curve_keys(kse::Reader* reader, int64_t level, std::vector<curve::Key*>* keys) {
    curve::Key_Array array = borrow(*keys);
    curve::load_curve_keys(*reader, level, array);
    give_back(array, keys);
}

}  // namespace graph::curve_bridge
