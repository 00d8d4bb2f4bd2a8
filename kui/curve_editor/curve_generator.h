#pragma once
// The curve generator: a whole curve from two waveforms, jitter, dropped
// points, an offset and an attenuation, with a reproducible seed.
#include <cstdint>

#include "base/reflect.h"
#include "curve/curve.h"
#include "kui/kui.h"

namespace kui_curve_editor {

enum class Waveform : int64_t { None = 0, Sine = 1, Saw = 2, Pulse = 3 };
BASE_REFLECT_DECLARE(Waveform);

struct Curve_Generator_Settings {
    double seed = 0;
    double resolution = 32;
    Waveform waveform1 = Waveform::Sine;
    Waveform waveform2 = Waveform::Sine;
    double phase_1 = 0, phase_2 = 0;
    double frequency_1 = 1, frequency_2 = 1;
    double gain_1 = 100, gain_2 = 0;
    double jitter_x = 0, jitter_y = 0;
    double drop_chance = 0;
    double offset = 0;
    double attenuation = 100;
    curve::Key_Array keys;
    bool apply_immediately = false;
};

// The generator's random source: a 64-bit permuted congruential generator.
struct Pcg64 {
    uint64_t state = 0, increment = 1;
    explicit Pcg64(uint64_t seed);
    uint64_t next();
    double uniform();   // in [0, 1), 53 bits
};

// Rebuilds `keys` from the settings (never empty afterwards).
void recalculate(const Curve_Generator_Settings& settings, curve::Key_Array& keys);
// Replaces the edited curve's keys by copies of the generated ones.
void apply(const Curve_Generator_Settings& settings, curve::Key_Array& edited);

// The window "Curve Generator" while open; true while it is open (the
// editor then previews the generated keys). Edits `edited` on apply.
bool curve_generator_window(kui::Context* ctx, curve::Key_Array& edited,
                            Curve_Generator_Settings** settings_out);

}  // namespace kui_curve_editor
