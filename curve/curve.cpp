#include "curve/curve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "base/hash.h"
#include "base/reflect_define.h"
#include "kse/kse.h"

namespace curve {

BASE_REFLECT_ENUM(Tangent_Mode, Bezier, Smooth, Linear, Constant)
BASE_REFLECT_ENUM(Tangent_Handle_Type, Aligned, Free, Auto_Clamped, Auto_Vectored)
BASE_REFLECT_ENUM(Key_Loop_Mode, None, Loop, Ping_Pong)
BASE_REFLECT_ENUM(Curve_Interpolation, Constant, Linear, Cosine, Cubic)
BASE_REFLECT_ENUM(Curve_Preset, All_on, All_off, All_halfway, Ramp_up, Ramp_up_smooth, Ramp_down, Ramp_down_smooth,
                  Ramp_up_down, Ramp_up_down_smooth, Ramp_down_up, Ramp_down_up_smooth, Ramp_up_short_left,
                  Ramp_down_short_left, Ramp_up_short_right, Ramp_down_short_right, Ramp_up_short_middle,
                  Ramp_down_short_middle, Ramp_slow_rising, Ramp_fast_rising)

namespace {

base::Allocator* array_allocator(const Key_Array& keys) { return keys.get_allocator().resource(); }

Key* new_key(Key_Array& keys) {
    try {
        void* mem = array_allocator(keys)->allocate(sizeof(Key), alignof(Key));
        std::memset(mem, 0, sizeof(Key));
        return new (mem) Key{};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void free_key(Key_Array& keys, Key* key) {
    key->~Key();
    array_allocator(keys)->deallocate(key, sizeof(Key), alignof(Key));
}

// Appends a pointer; frees the key and answers false when the array cannot grow.
bool push_key(Key_Array& keys, Key* key) {
    try {
        keys.push_back(key);
        return true;
    } catch (const std::bad_alloc&) {
        free_key(keys, key);
        return false;
    }
}

bool acceptable(double s) { return s >= -1e-6 && s <= 1.000001; }

// The first acceptable root of a3·s³ + a2·s² + a1·s + a0 in the order the
// closed-form solution lists them; false when there is none.
bool solve_bezier_parameter(double a3, double a2, double a1, double a0, double* out) {
    auto take = [&](double s) {
        if (acceptable(s)) {
            *out = s;
            return true;
        }
        return false;
    };
    if (std::fabs(a3) >= 1e-6) {
        const double H = a2 / (3 * a3);
        const double q = (2 * H * H * H - H * a1 / a3 + a0 / a3) / 2;
        const double p = a1 / (3 * a3) - H * H;
        const double D = q * q + p * p * p;
        if (D >= 0) {
            // One real root (Cardano). When D is close to 0 a double root
            // may hide behind it, and that is tried next. The shortcut
            // 2·cbrt(−q) − H for the first root is not used: with the fixed
            // tolerance on D it is off by up to a tenth of the parameter
            // near an inflection (p ≈ 0), where cbrt(−2q) is the root.
            const double sd = std::sqrt(D);
            if (take(std::cbrt(sd - q) + std::cbrt(-q - sd) - H)) return true;
            return D <= 1e-6 && take(-std::cbrt(-q) - H);
        }
        // Three real roots. Rounding can push the cosine just past ±1.
        const double arg = std::clamp(-q / std::sqrt(-p * p * p), -1.0, 1.0);
        const double phi = std::acos(arg);
        const double r = std::sqrt(-p);
        const double c = std::cos(phi / 3);
        const double w = std::sqrt(std::max(0.0, 3 - 3 * c * c));
        return take(2 * r * c - H) || take(-r * (c + w) - H) || take(-r * (c - w) - H);
    }
    if (std::fabs(a2) >= 1e-6) {
        const double disc = a1 * a1 - 4 * a2 * a0;
        if (std::fabs(disc) <= 1e-6 && take(-a1 / (2 * a2))) return true;
        if (disc <= 0) return false;
        const double sd = std::sqrt(disc);
        return take((-a1 - sd) / (2 * a2)) || take((-a1 + sd) / (2 * a2));
    }
    if (std::fabs(a1) >= 1e-6) return take(-a0 / a1);
    if (std::fabs(a0) <= 1e-6) return take(0.0);
    return false;
}

double bezier_segment(const Key& A, const Key& B, double x) {
    const double d = B.position - A.position;
    if (std::fabs(d) < 0.001) return A.value;
    const double t = (1 - x) * A.position + x * B.position;
    if (t - A.position < 0.001) return A.value;
    if (B.position - t < 0.001) return B.value;

    const double p0x = A.position, p0y = A.value;
    double p1x = p0x + A.tangents[1].delta_time, p1y = p0y + A.tangents[1].delta_value;
    const double p3x = B.position, p3y = B.value;
    double p2x = p3x + B.tangents[0].delta_time, p2y = p3y + B.tangents[0].delta_value;

    const double eps = 0.001 * std::fabs(d);
    if (std::fabs(A.value - B.value) < eps && std::fabs(p1y - p2y) < eps && std::fabs(B.tangents[0].delta_value) < eps)
        return (1 - x) * A.value + x * B.value;

    // Each handle is limited to the segment length on its own.
    const double la = std::fabs(p1x - p0x), lb = std::fabs(p3x - p2x);
    if (la + lb != 0) {
        if (la > d) {
            p1x = p0x + (p1x - p0x) * d / la;
            p1y = p0y + (p1y - p0y) * d / la;
        }
        if (lb > d) {
            p2x = p3x + (p2x - p3x) * d / lb;
            p2y = p3y + (p2y - p3y) * d / lb;
        }
    }

    const double a3 = d + 3 * (p1x - p2x);
    const double a2 = 3 * (p0x - 2 * p1x + p2x);
    const double a1 = 3 * (p1x - p0x);
    const double a0 = p0x - t;
    double s = 0;
    if (!solve_bezier_parameter(a3, a2, a1, a0, &s)) return 0.0;
    const double s2 = s * s, s3 = s2 * s;
    return A.value + 3 * (p1y - A.value) * s + 3 * (A.value - 2 * p1y + p2y) * s2 +
           (3 * (p1y - p2y) + B.value - A.value) * s3;
}

// Floating remainder of u by |period|, in [0, |period|) for u >= 0.
double wrap(double u, double period) {
    const double P = std::fabs(period);
    const double au = std::fabs(u);
    double r = au - std::round(au / P) * P;
    if (r < 0) r += P;
    return u < 0 ? -r : r;
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_f64(uint8_t* p, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
double get_f64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

void encode_key(const Key& k, uint8_t* p) {
    std::memset(p, 0, RAW_KEY_SIZE);
    put_u32(p + 0, static_cast<uint32_t>(k.tangents[0].mode));
    put_f64(p + 8, k.tangents[0].delta_time);
    put_f64(p + 16, k.tangents[0].delta_value);
    put_u32(p + 24, static_cast<uint32_t>(k.tangents[1].mode));
    put_f64(p + 32, k.tangents[1].delta_time);
    put_f64(p + 40, k.tangents[1].delta_value);
    put_u32(p + 48, static_cast<uint32_t>(k.handle_type));
    put_f64(p + 56, k.value);
    put_f64(p + 64, k.position);
}

Key decode_key(const uint8_t* p) {
    Key k{};
    k.tangents[0].mode = static_cast<Tangent_Mode>(get_u32(p + 0));
    k.tangents[0].delta_time = get_f64(p + 8);
    k.tangents[0].delta_value = get_f64(p + 16);
    k.tangents[1].mode = static_cast<Tangent_Mode>(get_u32(p + 24));
    k.tangents[1].delta_time = get_f64(p + 32);
    k.tangents[1].delta_value = get_f64(p + 40);
    k.handle_type = static_cast<Tangent_Handle_Type>(get_u32(p + 48));
    k.value = get_f64(p + 56);
    k.position = get_f64(p + 64);
    return k;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key arrays

Key* add_key_to_array(Key_Array& keys, double position, double value, bool constant) {
    Key* k = new_key(keys);
    if (!k) return nullptr;
    k->value = value;
    k->position = position;
    k->handle_type = Tangent_Handle_Type::Auto_Clamped;
    k->tangents[0] = {Tangent_Mode::Bezier, -3.0, 0.0};
    k->tangents[1] = {Tangent_Mode::Bezier, 3.0, 0.0};
    if (constant) {
        k->tangents[0].mode = Tangent_Mode::Constant;
        k->tangents[1].mode = Tangent_Mode::Constant;
    } else if (!keys.empty()) {
        // The last key at or before the new position (the first key when
        // all lie after it); its modes are taken crosswise.
        const Key* ref = keys[0];
        for (const Key* e : keys)
            if (e->position >= ref->position && e->position <= position) ref = e;
        k->tangents[0].mode = ref->tangents[1].mode;
        k->tangents[1].mode = ref->tangents[0].mode;
    }
    if (!push_key(keys, k)) return nullptr;
    std::sort(keys.begin(), keys.end(), [](const Key* a, const Key* b) { return a->position < b->position; });
    update_auto_tangents(keys);
    return k;
}

bool remove_key_from_array(Key_Array& keys, Key* key) {
    auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return false;
    keys.erase(it);
    free_key(keys, key);
    return true;
}

void clear_keys_array(Key_Array& keys) {
    for (Key* k : keys) free_key(keys, k);
    keys.clear();
}

void delete_keys_array(Key_Array& keys) {
    Key_Array(keys.get_allocator()).swap(keys);
}

Key* append_key(Key_Array& keys, const Key& key) {
    Key* k = new_key(keys);
    if (!k) return nullptr;
    *k = key;
    return push_key(keys, k) ? k : nullptr;
}

// ---------------------------------------------------------------------------
// Presets

namespace {

struct Preset_Handle {
    bool set;
    double delta_time, delta_value;
};
struct Preset_Key {
    double position, value;
    bool free;
    Preset_Handle left, right;
};
struct Preset {
    bool linear;
    int count;
    Preset_Key keys[3];
};

constexpr Preset_Handle KEEP{false, 0, 0};
constexpr Preset_Handle H(double dt, double dv) { return {true, dt, dv}; }
constexpr Preset_Key AUTO(double p, double v) { return {p, v, false, KEEP, KEEP}; }
constexpr Preset_Key FREE(double p, double v, Preset_Handle l, Preset_Handle r) { return {p, v, true, l, r}; }

// Keys are added in order; a Free key gets its handles right after it is
// added, before later keys move the automatic handles of the others.
const Preset PRESETS[19] = {
    /* All_on */ {false, 2, {AUTO(0, 1), AUTO(1, 1)}},
    /* All_off */ {false, 2, {AUTO(0, 0), AUTO(1, 0)}},
    /* All_halfway */ {false, 2, {AUTO(0, 0.5), AUTO(1, 0.5)}},
    /* Ramp_up */ {true, 2, {FREE(0, 0, KEEP, H(0.25, 0)), FREE(1, 1, H(-0.25, 0), KEEP)}},
    /* Ramp_up_smooth */ {false, 2, {FREE(0, 0, KEEP, H(0.25, 0)), FREE(1, 1, H(-0.25, 0), KEEP)}},
    /* Ramp_down */ {true, 2, {FREE(0, 1, KEEP, H(0.25, 0)), FREE(1, 0, H(-0.25, 0), KEEP)}},
    /* Ramp_down_smooth */ {false, 2, {FREE(0, 1, KEEP, H(0.25, 0)), FREE(1, 0, H(-0.25, 0), KEEP)}},
    /* Ramp_up_down */
    {true, 3, {FREE(0, 0, KEEP, H(0.25, 0)), FREE(0.5, 1, H(-0.25, -0.5), H(0.25, 0)), FREE(1, 0, H(-0.25, 0), KEEP)}},
    /* Ramp_up_down_smooth */
    {false, 3, {FREE(0, 0, KEEP, H(0.25, 0)), FREE(0.5, 1, H(-0.25, 0), H(0.25, 0)), FREE(1, 0, H(-0.25, 0), KEEP)}},
    /* Ramp_down_up */
    {true, 3, {FREE(0, 1, KEEP, H(0.25, 0)), FREE(0.5, 0, H(-0.25, 0), H(0.25, 0)), FREE(1, 1, H(-0.25, 0), KEEP)}},
    /* Ramp_down_up_smooth */
    {false, 3, {FREE(0, 1, KEEP, H(0.25, 0)), FREE(0.5, 0, H(-0.25, 0), H(0.25, 0)), FREE(1, 1, H(-0.25, 0), KEEP)}},
    /* Ramp_up_short_left */ {false, 2, {AUTO(0, 0), AUTO(0.25, 1)}},
    /* Ramp_down_short_left */ {false, 2, {AUTO(0, 1), AUTO(0.25, 0)}},
    /* Ramp_up_short_right */ {false, 2, {AUTO(0.75, 0), AUTO(1, 1)}},
    /* Ramp_down_short_right */ {false, 2, {AUTO(0.75, 1), AUTO(1, 0)}},
    /* Ramp_up_short_middle */ {false, 2, {AUTO(0.375, 0), AUTO(0.625, 1)}},
    /* Ramp_down_short_middle */ {false, 2, {AUTO(0.375, 1), AUTO(0.625, 0)}},
    /* Ramp_slow_rising */ {false, 2, {FREE(0, 0, KEEP, H(0.5, 0)), FREE(1, 1, H(0, -0.5), KEEP)}},
    /* Ramp_fast_rising */ {false, 2, {FREE(0, 0, KEEP, H(0, 0.5)), FREE(1, 1, H(-0.5, 0), KEEP)}},
};

}  // namespace

void apply_preset(Key_Array& keys, Curve_Preset preset) {
    clear_keys_array(keys);
    const size_t index = static_cast<size_t>(preset);
    if (index >= sizeof PRESETS / sizeof PRESETS[0]) return;
    const Preset& p = PRESETS[index];
    for (int i = 0; i < p.count; ++i) {
        const Preset_Key& pk = p.keys[i];
        Key* k = add_key_to_array(keys, pk.position, pk.value, false);
        if (!k) return;
        if (p.linear) {
            k->tangents[0].mode = Tangent_Mode::Linear;
            k->tangents[1].mode = Tangent_Mode::Linear;
        }
        if (pk.free) k->handle_type = Tangent_Handle_Type::Free;
        if (pk.left.set) {
            k->tangents[0].delta_time = pk.left.delta_time;
            k->tangents[0].delta_value = pk.left.delta_value;
        }
        if (pk.right.set) {
            k->tangents[1].delta_time = pk.right.delta_time;
            k->tangents[1].delta_value = pk.right.delta_value;
        }
    }
}

// ---------------------------------------------------------------------------
// Evaluation

double interpolate_segment(std::span<Key* const> keys, size_t index, double x) {
    const Key& A = *keys[index];
    const Key& B = *keys[index + 1];
    switch (A.tangents[1].mode) {
    case Tangent_Mode::Linear:
        return (1 - x) * A.value + x * B.value;
    case Tangent_Mode::Smooth: {
        const double y0 = index > 0 ? keys[index - 1]->value : A.value;
        const double y1 = A.value;
        const double y2 = B.value;
        const double y3 = index + 2 < keys.size() ? keys[index + 2]->value : B.value;
        const double a = y3 - y2 - y0 + y1;
        return a * x * x * x + (y0 - y1 - a) * x * x + (y2 - y0) * x + y1;
    }
    case Tangent_Mode::Bezier:
        return bezier_segment(A, B, x);
    default:   // Constant, and any unknown mode
        return A.value;
    }
}

void update_auto_tangents(std::span<Key* const> keys) {
    const size_t n = keys.size();
    if (n < 2) return;
    for (size_t i = 0; i < n; ++i) {
        Key& k = *keys[i];
        if (k.handle_type != Tangent_Handle_Type::Auto_Clamped && k.handle_type != Tangent_Handle_Type::Auto_Vectored)
            continue;
        if (i == 0 || i == n - 1) {
            const double len = i == 0 ? keys[1]->position - k.position : k.position - keys[n - 2]->position;
            const double h = std::min(len * 0.5, 3.0);
            k.tangents[0].delta_time = -h;
            k.tangents[0].delta_value = 0;
            k.tangents[1].delta_time = h;
            k.tangents[1].delta_value = 0;
            continue;
        }
        const Key& P = *keys[i - 1];
        const Key& N = *keys[i + 1];
        const double span = std::max(std::fabs(N.position - P.position) * 0.5, 0.001);
        const double wl = std::sqrt(std::min(std::fabs(P.position - k.position) / span, 1.0));
        const double wr = std::sqrt(std::min(std::fabs(k.position - N.position) / span, 1.0));
        const double hl = std::min(span * 0.5 * wl, 3.0);
        const double hr = std::min(span * 0.5 * wr, 3.0);
        const double lv = (P.value - k.value) * 0.5 * wl;
        const double rv = (N.value - k.value) * 0.5 * wr;
        k.tangents[0].delta_time = -hl;
        k.tangents[1].delta_time = hr;
        if (k.handle_type == Tangent_Handle_Type::Auto_Vectored) {
            k.tangents[0].delta_value = lv;
            k.tangents[1].delta_value = rv;
            continue;
        }
        // A key on top of its neighbour has a zero-length handle; its slope
        // is the limit of the handle's slope as the length goes to zero,
        // (neighbour − key) / span, instead of 0/0.
        const double left_slope = hl > 0 ? lv / hl : (P.value - k.value) / span;
        const double right_slope = hr > 0 ? rv / hr : (N.value - k.value) / span;
        const double m = (right_slope - left_slope) * 0.5;
        k.tangents[0].delta_value = -hl * m;
        k.tangents[1].delta_value = hr * m;
    }
}

double sample_keys(std::span<Key* const> keys, double time, Key_Loop_Mode loop_mode, double snap) {
    const size_t n = keys.size();
    if (n == 0) return 0.0;
    const Key& F = *keys[0];
    const Key& L = *keys[n - 1];
    if (n == 1) return F.value;
    if (time < F.position) return F.value;
    switch (loop_mode) {
    case Key_Loop_Mode::Loop: {
        const double period = L.position - F.position;
        if (period == 0) return L.value;
        time = F.position + wrap(time - F.position, period);
        break;
    }
    case Key_Loop_Mode::Ping_Pong: {
        const double S = L.position - F.position;
        if (S == 0) return L.value;
        const double m = wrap(time - F.position, 2 * S);
        time = F.position + (S < m ? 2 * S - m : m);
        break;
    }
    default:
        if (time > L.position) return L.value;
        break;
    }
    for (size_t j = 0; j + 1 < n; ++j) {
        const Key& B = *keys[j + 1];
        if (B.position >= time) {
            if (time + snap >= B.position) return B.value;
            const Key& A = *keys[j];
            return interpolate_segment(keys, j, (time - A.position) / (B.position - A.position));
        }
    }
    return L.value;
}

// ---------------------------------------------------------------------------
// Tagged form

namespace {

// A mode or handle type outside the enumeration is written under the name
// whose behaviour it has: unknown modes evaluate as Constant, unknown handle
// types keep their handles like Free.
std::string_view mode_name(Tangent_Mode m) {
    std::string_view s = kse::enum_name(m);
    return s.empty() ? "Constant" : s;
}
std::string_view handle_type_name(Tangent_Handle_Type t) {
    std::string_view s = kse::enum_name(t);
    return s.empty() ? "Free" : s;
}

}  // namespace

void write_tangent(kse::Writer& w, const Tangent& t) {
    kse::begin_object(w);
    kse::write_string(w, "mode");
    kse::write_string(w, mode_name(t.mode));
    kse::write_string(w, "delta_time");
    kse::write_float(w, t.delta_time);
    kse::write_string(w, "delta_value");
    kse::write_float(w, t.delta_value);
    kse::end_container(w);
}

void write_curve_keys(kse::Writer& w, std::span<Key* const> keys) {
    kse::begin_array(w);
    for (const Key* k : keys) {
        kse::begin_object(w);
        kse::write_string(w, "value");
        kse::write_float(w, k->value);
        kse::write_string(w, "position");
        kse::write_float(w, k->position);
        kse::write_string(w, "handle_type");
        kse::write_string(w, handle_type_name(k->handle_type));
        kse::write_string(w, "tangent_left");
        write_tangent(w, k->tangents[0]);
        kse::write_string(w, "tangent_right");
        write_tangent(w, k->tangents[1]);
        kse::end_container(w);
    }
    kse::end_container(w);
}

bool read_tangent(kse::Reader& r, int64_t level, Tangent& t) {
    for (;;) {
        kse::skip_to_level(r, level);
        kse::Value name = kse::read_value(r);
        if (name.is_end()) return true;
        if (!name.is(kse::Value_Kind::String)) return false;
        kse::Value v = kse::read_value(r);
        if (v.is_end()) return true;
        std::string_view n = name.as_string();
        if (n == "mode") {
            if (!kse::enum_from_name(v, &t.mode)) return false;
        } else if (n == "delta_time") {
            if (!v.is(kse::Value_Kind::Float)) return false;
            t.delta_time = v.floats[0];
        } else if (n == "delta_value") {
            if (!v.is(kse::Value_Kind::Float)) return false;
            t.delta_value = v.floats[0];
        } else if (v.is_error()) {
            return false;
        }
    }
}

void load_curve_keys(kse::Reader& r, int64_t level, Key_Array& keys) {
    clear_keys_array(keys);
    for (;;) {
        kse::skip_to_level(r, level);
        kse::Value element = kse::read_value(r);
        if (element.is_end()) return;
        if (!element.is(kse::Value_Kind::Object)) return;
        const int64_t key_level = element.level;
        Key key{};
        key.handle_type = Tangent_Handle_Type::Aligned;
        for (;;) {
            kse::skip_to_level(r, key_level);
            kse::Value name = kse::read_value(r);
            if (name.is_end()) break;
            if (!name.is(kse::Value_Kind::String)) return;
            kse::Value v = kse::read_value(r);
            if (v.is_end()) break;
            std::string_view n = name.as_string();
            if (n == "value" || n == "position") {
                if (!v.is(kse::Value_Kind::Float)) return;
                (n == "value" ? key.value : key.position) = v.floats[0];
            } else if (n == "handle_type") {
                if (!kse::enum_from_name(v, &key.handle_type)) return;
            } else if (n == "tangent_left" || n == "tangent_right") {
                if (!v.is(kse::Value_Kind::Object)) return;
                if (!read_tangent(r, v.level, key.tangents[n == "tangent_left" ? 0 : 1])) return;
            } else if (v.is_error()) {
                return;
            }
        }
        if (!append_key(keys, key)) return;
    }
}

// ---------------------------------------------------------------------------
// Raw records and the older form

std::vector<uint8_t> serialize_keys_to_slice(std::span<Key* const> keys) {
    std::vector<uint8_t> out(keys.size() * RAW_KEY_SIZE);
    for (size_t i = 0; i < keys.size(); ++i) encode_key(*keys[i], out.data() + i * RAW_KEY_SIZE);
    return out;
}

void serialize_slice_to_keys(std::span<const uint8_t> bytes, Key_Array& keys) {
    clear_keys_array(keys);
    const size_t count = bytes.size() / RAW_KEY_SIZE;
    for (size_t i = 0; i < count; ++i)
        if (!append_key(keys, decode_key(bytes.data() + i * RAW_KEY_SIZE))) return;
}

void load_legacy_keys(std::span<const uint8_t> positions, std::span<const uint8_t> values, int64_t interpolation,
                      Key_Array& keys) {
    clear_keys_array(keys);
    const size_t count = std::min(positions.size() / 8, values.size() / 8);
    for (size_t i = 0; i < count; ++i) {
        Key* k = add_key_to_array(keys, get_f64(positions.data() + 8 * i), get_f64(values.data() + 8 * i), false);
        if (!k) return;
        if (interpolation >= 0 && interpolation <= 2) {
            const auto mode = static_cast<Tangent_Mode>(3 - interpolation);
            k->tangents[0].mode = mode;
            k->tangents[1].mode = mode;
        }
    }
}

std::string curvedata_entry_name(size_t curve_index) { return "curvedata_keys_ver_" + std::to_string(curve_index); }

void read_curvedata_metadata(const Metadata_Lookup& lookup, size_t curve_index, Key_Array& keys) {
    if (!lookup.find) return;
    const std::string i = std::to_string(curve_index);
    kse::Value v;
    // The version entry marks the raw-record form; its value is not compared
    // (and any kind counts, so that an odd entry never empties a curve).
    if (lookup.find(lookup.udata, "curvedata_keys_version", &v)) {
        if (lookup.find(lookup.udata, curvedata_entry_name(curve_index), &v) && v.is(kse::Value_Kind::Bytes))
            serialize_slice_to_keys(v.as_bytes(), keys);
        return;
    }
    std::span<const uint8_t> positions, values;
    if (lookup.find(lookup.udata, "curvedata_key_positions_" + i, &v) && v.is(kse::Value_Kind::Bytes))
        positions = v.as_bytes();
    if (lookup.find(lookup.udata, "curvedata_key_values_" + i, &v) && v.is(kse::Value_Kind::Bytes))
        values = v.as_bytes();
    int64_t interpolation = 0;
    if (lookup.find(lookup.udata, "curve_data_interpolation_" + i, &v) && v.is(kse::Value_Kind::Int))
        interpolation = v.ints[0];
    load_legacy_keys(positions, values, interpolation, keys);
}

// ---------------------------------------------------------------------------
// Samples

uint64_t keys_hash(std::span<Key* const> keys) {
    uint64_t h = base::FNV64_OFFSET;
    uint8_t record[RAW_KEY_SIZE];
    for (const Key* k : keys) {
        encode_key(*k, record);
        h = base::fnv1a_64(record, RAW_KEY_SIZE, h);
    }
    return h;
}

void sample_curve_values(std::span<Key* const> keys, float samples[CURVE_SAMPLE_COUNT]) {
    const size_t n = keys.size();
    for (size_t i = 0; i < CURVE_SAMPLE_COUNT; ++i) {
        const double t = double(i) / 255.0;
        double v = 0;
        if (n == 0) {
            v = 0;
        } else if (n == 1 || t <= keys[0]->position) {
            v = keys[0]->value;
        } else if (t >= keys[n - 1]->position) {
            v = keys[n - 1]->value;
        } else {
            v = keys[n - 1]->value;
            for (size_t j = 0; j + 1 < n; ++j) {
                const Key& A = *keys[j];
                const Key& B = *keys[j + 1];
                if (B.position >= t) {
                    v = interpolate_segment(keys, j, (t - A.position) / (B.position - A.position));
                    break;
                }
            }
        }
        samples[i] = static_cast<float>(v);
    }
}

bool update_curve_values(std::span<Key* const> keys, uint64_t* values_hash, float samples[CURVE_SAMPLE_COUNT]) {
    const uint64_t h = keys_hash(keys);
    if (h == *values_hash) return false;
    *values_hash = h;
    sample_curve_values(keys, samples);
    return true;
}

}  // namespace curve
