// Key arrays as the graph model needs them until the curve package takes
// their place: keys are added in order, presets give their keys, and sampling
// maps the time through the loop mode and interpolates linearly (constant
// segments hold their left value). Bezier shapes and automatic tangents are
// the curve package's.
#include "graph/curve_standin.h"

#include <algorithm>
#include <cmath>
#include <memory_resource>
#include <new>

#include "base/allocator.h"

namespace graph::curve_standin {

using curve::Key;
using curve::Tangent_Mode;

Key* add_key_to_array(curve::Key_Array* keys, double position, double value, bool constant) {
    void* at = base::heap_allocator()->allocate(sizeof(Key), alignof(Key));
    Key* key = ::new (at) Key{};
    key->value = value;
    key->position = position;
    key->handle_type = curve::Tangent_Handle_Type::Auto_Clamped;
    key->tangents[0] = {Tangent_Mode::Bezier, -3.0, 0};
    key->tangents[1] = {Tangent_Mode::Bezier, 3.0, 0};
    if (constant) {
        key->tangents[0].mode = key->tangents[1].mode = Tangent_Mode::Constant;
    } else if (!keys->empty()) {
        Key* reference = keys->front();
        for (Key* k : *keys)
            if (k->position >= reference->position && k->position <= position) reference = k;
        key->tangents[0].mode = reference->tangents[1].mode;
        key->tangents[1].mode = reference->tangents[0].mode;
    }
    keys->push_back(key);
    std::sort(keys->begin(), keys->end(), [](const Key* a, const Key* b) { return a->position < b->position; });
    return key;
}

void clear_keys_array(curve::Key_Array* keys) {
    for (Key* k : *keys) {
        k->~Key();
        base::heap_allocator()->deallocate(k, sizeof(Key), alignof(Key));
    }
    keys->clear();
}

void delete_keys_array(curve::Key_Array* keys) { curve::Key_Array().swap(*keys); }

void apply_preset(curve::Key_Array* keys, curve::Curve_Preset preset) {
    clear_keys_array(keys);
    struct Point { double position, value; };
    using P = curve::Curve_Preset;
    std::vector<Point> points;
    bool linear = false;
    switch (preset) {
    case P::All_on: points = {{0, 1}, {1, 1}}; break;
    case P::All_off: points = {{0, 0}, {1, 0}}; break;
    case P::All_halfway: points = {{0, 0.5}, {1, 0.5}}; break;
    case P::Ramp_up: points = {{0, 0}, {1, 1}}; linear = true; break;
    case P::Ramp_up_smooth: points = {{0, 0}, {1, 1}}; break;
    case P::Ramp_down: points = {{0, 1}, {1, 0}}; linear = true; break;
    case P::Ramp_down_smooth: points = {{0, 1}, {1, 0}}; break;
    case P::Ramp_up_down: points = {{0, 0}, {0.5, 1}, {1, 0}}; linear = true; break;
    case P::Ramp_up_down_smooth: points = {{0, 0}, {0.5, 1}, {1, 0}}; break;
    case P::Ramp_down_up: points = {{0, 1}, {0.5, 0}, {1, 1}}; linear = true; break;
    case P::Ramp_down_up_smooth: points = {{0, 1}, {0.5, 0}, {1, 1}}; break;
    case P::Ramp_up_short_left: points = {{0, 0}, {0.25, 1}}; break;
    case P::Ramp_down_short_left: points = {{0, 1}, {0.25, 0}}; break;
    case P::Ramp_up_short_right: points = {{0.75, 0}, {1, 1}}; break;
    case P::Ramp_down_short_right: points = {{0.75, 1}, {1, 0}}; break;
    case P::Ramp_up_short_middle: points = {{0.375, 0}, {0.625, 1}}; break;
    case P::Ramp_down_short_middle: points = {{0.375, 1}, {0.625, 0}}; break;
    case P::Ramp_slow_rising: points = {{0, 0}, {1, 1}}; break;
    case P::Ramp_fast_rising: points = {{0, 0}, {1, 1}}; break;
    default: return;
    }
    for (const Point& p : points) {
        Key* k = add_key_to_array(keys, p.position, p.value, false);
        if (linear) k->tangents[0].mode = k->tangents[1].mode = Tangent_Mode::Linear;
    }
}

double sample_keys(const curve::Key_Array& keys, double time, curve::Key_Loop_Mode loop_mode, double snap) {
    if (keys.empty()) return 0;
    const Key* first = keys.front();
    const Key* last = keys.back();
    double span = last->position - first->position;
    if (span > 0 && loop_mode != curve::Key_Loop_Mode::None) {
        double t = time - first->position;
        if (loop_mode == curve::Key_Loop_Mode::Loop) {
            t = std::fmod(t, span);
            if (t < 0) t += span;
        } else {
            double period = 2 * span;
            t = std::fmod(t, period);
            if (t < 0) t += period;
            if (t > span) t = period - t;
        }
        time = first->position + t;
    }
    if (time <= first->position) return first->value;
    if (time >= last->position) return last->value;
    for (size_t i = 0; i + 1 < keys.size(); i++) {
        const Key* a = keys[i];
        const Key* b = keys[i + 1];
        if (b->position >= time - snap && b->position - time <= snap && b->position >= time) return b->value;
        if (time >= a->position && time < b->position) {
            if (a->tangents[1].mode == Tangent_Mode::Constant) return a->value;
            double x = (time - a->position) / (b->position - a->position);
            return (1 - x) * a->value + x * b->value;
        }
    }
    return last->value;
}

}  // namespace graph::curve_standin
