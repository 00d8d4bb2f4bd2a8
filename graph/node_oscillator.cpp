// "Mod: Oscillator": periodic and random waveforms, or a drawn curve, per
// component.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/log.h"
#include "base/math.h"
#include "curve/curve.h"
#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"
#include "kse/kse.h"

namespace graph {

using namespace kinds_detail;

f64 modulator_frac(f64 x) { return x - std::trunc(x); }

f64 oscillator_rnd(i32 n) {
    u32 x = u32(n);
    u32 m = (x << 13) ^ x;
    u32 k = (m * (m * m * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return 1.0 - f64(k) / 1073741824.0;
}

namespace {

Node_Oscillator* oscillator(Node* node) { return node_data<Node_Oscillator>(node); }

f64 custom_waveform(Node_Oscillator* osc, f64 f) {
    curve::Key_Array& keys = osc->custom_waveform_keys;
    std::stable_sort(keys.begin(), keys.end(), [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
    if (keys.empty()) return -1;
    auto value = [&](size_t i) { return keys[i]->value; };
    auto position = [&](size_t i) { return keys[i]->position; };
    if (keys.size() == 1) return 2 * value(0) - 1;
    if (f <= position(0)) return 2 * value(0) - 1;
    if (f >= position(keys.size() - 1)) return 2 * value(keys.size() - 1) - 1;
    for (size_t k = 1; k < keys.size(); k++) {
        if (position(k) >= f) {
            f64 fraction = (f - position(k - 1)) / (position(k) - position(k - 1));
            return 2 * curve::interpolate_segment(keys, k - 1, fraction) - 1;
        }
    }
    return 2 * value(keys.size() - 1) - 1;
}

}  // namespace

f64 oscillator_waveform(Node_Oscillator* osc, i64 i, f64 t) {
    const f64 phase = osc->phase[size_t(i)];
    const f64 frequency = osc->frequency[size_t(i)];
    const f64 cycles = phase / 360 + frequency * t;
    const f64 f = modulator_frac(cycles);
    // Each cycle, and each phase setting, has its own random numbers.
    const i32 seed = i32(base::truncate_to_i64(phase * 10000 + std::trunc(cycles)));
    switch (osc->waveforms[size_t(i)]) {
    case Waveform::Sine: return std::sin(2 * std::numbers::pi * f);
    case Waveform::Saw: return 2 * f - 1;
    case Waveform::Pulse: return f < 0.5 ? -1.0 : 1.0;
    case Waveform::Noise: {
        // Smooth value noise at twice the frequency; the phase only moves the
        // random sequence.
        const f64 x = 2 * frequency * t;
        const f64 u = modulator_frac(x);
        const i32 t0 = i32(u32(base::truncate_to_i64(x)) + u32(base::truncate_to_i64(phase * 10000)));
        auto at = [&](u32 j) { return oscillator_rnd(i32(u32(t0) + j)); };
        const f64 q0 = at(0), q1 = at(1), q2 = at(2), q3 = at(3);
        const f64 P = (q3 - q2) - (q0 - q1);
        const f64 Q = (q0 - q1) - P;
        const f64 R = q2 - q0;
        return P * u * u * u + Q * u * u + R * u + q1;
    }
    case Waveform::Random_Saw: return f * (oscillator_rnd(seed) + 1) - 1;
    case Waveform::Random_Pulse: return f < 0.5 ? -1.0 : oscillator_rnd(seed);
    case Waveform::Random_Step: return oscillator_rnd(seed);
    case Waveform::Custom: return custom_waveform(osc, f);
    case Waveform::None:
    default: return 0;
    }
}

namespace {

Signal oscillator_output(Node* node, f64 t) {
    Node_Oscillator* osc = oscillator(node);
    Signal s;
    for (size_t i = 0; i < 3; i++) {
        f64 g = std::clamp(oscillator_waveform(osc, i64(i), t), -1.0, 1.0);
        s[i] = osc->attenuation / 100 * osc->amount[i] / 100 * g + osc->base[i] / 100;
    }
    return s;
}

void oscillator_init(Node* node) {
    defaults(node).init(node);
    Node_Oscillator* osc = oscillator(node);
    curve::add_key_to_array(osc->custom_waveform_keys, 0, 0, false);
    curve::add_key_to_array(osc->custom_waveform_keys, 1, 1, false);
}

void oscillator_delete(Node* node) {
    Node_Oscillator* osc = oscillator(node);
    curve::clear_keys_array(osc->custom_waveform_keys);
    curve::delete_keys_array(osc->custom_waveform_keys);
    defaults(node).delete_(node);
}

void oscillator_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Oscillator* osc = oscillator(node);
    if (tab == "Main" && std::find(osc->waveforms.begin(), osc->waveforms.end(), Waveform::Custom) != osc->waveforms.end())
        result->emplace_back("#custom_waveform");
    modulator_parameters(tab, result,
                         {"waveforms.0", "waveforms.1", "waveforms.2", "base", "frequency", "phase", "amount", "attenuation"});
}

// Older files store the drawn waveform as (x, y) points with x running
// backwards; each becomes a linear key at 1 - x.
void add_legacy_key(Node_Oscillator* osc, f64 x, f64 y) {
    curve::Key* key = curve::add_key_to_array(osc->custom_waveform_keys, 1 - x, y, false);
    if (!key) return;
    key->tangents[0].mode = curve::Tangent_Mode::Linear;
    key->tangents[1].mode = curve::Tangent_Mode::Linear;
}

void oscillator_write_data(Node* node, kse::Writer* writer) {
    Node_Oscillator* osc = oscillator(node);
    kse::write_string(*writer, "custom_waveform_keys");
    curve::write_curve_keys(*writer, osc->custom_waveform_keys);
}

void oscillator_read_data(Node* node, kse::Reader* reader, kse::Object* object) {
    Node_Oscillator* osc = oscillator(node);
    const i64 level = object ? object->level : reader->level;
    for (;;) {
        if (!kse::skip_to_level(*reader, level)) return;
        kse::Value name = kse::read_value(*reader);
        if (!name.is(kse::Value_Kind::String)) return;  // End, or a malformed object
        kse::Value value = kse::read_value(*reader);
        if (value.is_end() || value.is_error()) return;
        std::string_view n = name.as_string();
        if (n == "custom_waveform_keys") {
            if (!value.is(kse::Value_Kind::Array)) {
                log_warn("oscillator: \"custom_waveform_keys\" holds a %s, not an Array; skipped", kse::kind_name(value.kind));
                continue;
            }
            curve::load_curve_keys(*reader, value.level, osc->custom_waveform_keys);
        } else if (n == "custom_waveform") {
            if (!value.is(kse::Value_Kind::Array)) {
                log_warn("oscillator: \"custom_waveform\" holds a %s, not an Array; skipped", kse::kind_name(value.kind));
                continue;
            }
            curve::clear_keys_array(osc->custom_waveform_keys);
            for (;;) {
                if (!kse::skip_to_level(*reader, value.level)) return;
                kse::Value point = kse::read_value(*reader);
                if (point.is_end() || point.is_error()) break;
                if (point.is(kse::Value_Kind::Float2)) add_legacy_key(osc, point.floats[0], point.floats[1]);
            }
        }
    }
}

void oscillator_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Oscillator* osc = oscillator(node);
    kse::Writer writer = kse::make_writer(base::heap_allocator());
    curve::write_curve_keys(writer, osc->custom_waveform_keys);
    add_metadata_entry_for_slice(handler, "custom_waveform_keys", std::span<const u8>(writer.data.data(), writer.data.size()));
    kse::destroy_writer(writer);
}

const std::vector<u8>* entry_bytes(Metadata_Handler* handler, std::string_view key) {
    const Metadata_Entry* entry = find_metadata_entry(handler, key);
    return entry ? std::get_if<std::vector<u8>>(&entry->value) : nullptr;
}

std::vector<f64> as_f64s(const std::vector<u8>& bytes) {
    std::vector<f64> values(bytes.size() / sizeof(f64));
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(f64));
    return values;
}

void oscillator_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Oscillator* osc = oscillator(node);
    if (const std::vector<u8>* bytes = entry_bytes(handler, "custom_waveform_keys")) {
        kse::Reader reader = kse::make_reader(bytes->data(), bytes->size());
        kse::Value first = kse::read_value(reader);
        if (first.is(kse::Value_Kind::Array))
            curve::load_curve_keys(reader, first.level, osc->custom_waveform_keys);
        else
            log_warn("oscillator: metadata \"custom_waveform_keys\" does not begin with an Array; skipped");
        return;
    }
    const std::vector<u8>* positions = entry_bytes(handler, "custom_waveform_positions");
    const std::vector<u8>* values = entry_bytes(handler, "custom_waveform_values");
    if (!positions || !values) return;
    std::vector<f64> p = as_f64s(*positions), v = as_f64s(*values);
    if (p.size() != v.size()) return;
    curve::clear_keys_array(osc->custom_waveform_keys);
    for (size_t i = 0; i < p.size(); i++) add_legacy_key(osc, p[i], v[i]);
}

}  // namespace

Node_Info node_oscillator_info(Registry*) {
    using C = Parameter_Bounds_Clamp;
    using A = std::array<f64, 3>;
    Parameter_Info parameters[] = {
        param("waveforms.0", "Waveform X", "", 0, 0, 1, C::Soft, default_of(Waveform::Sine), "Waveform for the first oscillator"),
        param("waveforms.1", "Waveform Y", "", 0, 0, 1, C::Soft, default_of(Waveform::Sine), "Waveform for the second oscillator"),
        param("waveforms.2", "Waveform Z", "", 0, 0, 1, C::Soft, default_of(Waveform::Sine), "Waveform for the third oscillator"),
        param("base", "Base", "%", -100, 100, 1, C::Soft, default_of(A{0, 0, 0}), "Center value for the parameter"),
        param("frequency", "Frequency", "Hz", 0.001, 10, 2, C::Soft, default_of(A{1, 1, 1}), "Frequency of the oscillators"),
        param("phase", "Phase", "°", 0, 360, 1, C::Soft, default_of(A{0, 0, 0}), "Phase of the oscillators"),
        param("amount", "Amount", "%", -100, 100, 1, C::Soft, default_of(A{100, 100, 100}),
              "Oscillator modifier amount for the value"),
        param("attenuation", "Attenuation", "%", 0, 100, 1, C::Soft, default_of(100.0), "Amount multiplier for all oscillators"),
    };
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info = modulator_info(
        "Mod: Oscillator",
        "Uses an oscillator to generate a waveform signal which can be used to drive the values of exposed parameters on "
        "other nodes. Supports various wave forms such as sine and noise.",
        parameters, {}, outputs);
    Node_Vtable& v = info.base.vtable;
    v.init = &oscillator_init;
    v.delete_ = &oscillator_delete;
    v.get_parameters = &oscillator_get_parameters;
    v.read_data = &oscillator_read_data;
    v.write_data = &oscillator_write_data;
    v.modulator_output = &oscillator_output;
    v.read_metadata = &oscillator_read_metadata;
    v.write_metadata = &oscillator_write_metadata;
    return clone_node_info(info);
}

}  // namespace graph
