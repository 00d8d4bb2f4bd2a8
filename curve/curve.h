#pragma once
// Keyframed one-dimensional curves: ordered keys with two tangent handles
// each, evaluated by Bezier, smooth (four-point cubic), linear or constant
// segments. Used by automation lanes, the oscillator's custom waveform and
// the named curves of node kinds.
//
// A node's named curve (the graph's curve record) holds: an owned name, a
// Key_Array, the u64 hash of the keys when the samples were taken, 256 f32
// samples, a signed 64-bit row index given by the simulation set-up, an owned
// label and the Curve_Preset applied at creation. This package gives it
// apply_preset, update_curve_values, serialize_keys_to_slice and
// read_curvedata_metadata; the owner frees the keys with clear_keys_array
// and delete_keys_array.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include <string>
#include <string_view>

#include "base/allocator.h"
#include "base/reflect.h"

namespace kse {
struct Writer;
struct Reader;
struct Value;
}  // namespace kse

namespace curve {

enum class Tangent_Mode : uint32_t { Bezier = 0, Smooth = 1, Linear = 2, Constant = 3 };
enum class Tangent_Handle_Type : uint32_t { Aligned = 0, Free = 1, Auto_Clamped = 2, Auto_Vectored = 3 };
enum class Key_Loop_Mode : uint8_t { None = 0, Loop = 1, Ping_Pong = 2 };
// The interpolation of the older stored form of node curves.
enum class Curve_Interpolation : uint8_t { Constant = 0, Linear = 1, Cosine = 2, Cubic = 3 };

enum class Curve_Preset : uint8_t {
    All_on = 0,
    All_off = 1,
    All_halfway = 2,
    Ramp_up = 3,
    Ramp_up_smooth = 4,
    Ramp_down = 5,
    Ramp_down_smooth = 6,
    Ramp_up_down = 7,
    Ramp_up_down_smooth = 8,
    Ramp_down_up = 9,
    Ramp_down_up_smooth = 10,
    Ramp_up_short_left = 11,
    Ramp_down_short_left = 12,
    Ramp_up_short_right = 13,
    Ramp_down_short_right = 14,
    Ramp_up_short_middle = 15,
    Ramp_down_short_middle = 16,
    Ramp_slow_rising = 17,
    Ramp_fast_rising = 18,
};

// Stored by enumerator name in the tagged form.
BASE_REFLECT_DECLARE(Tangent_Mode);
BASE_REFLECT_DECLARE(Tangent_Handle_Type);
BASE_REFLECT_DECLARE(Key_Loop_Mode);
BASE_REFLECT_DECLARE(Curve_Interpolation);
BASE_REFLECT_DECLARE(Curve_Preset);

struct Tangent {
    Tangent_Mode mode;
    double delta_time;    // offset along the position axis
    double delta_value;   // offset along the value axis
};

struct Key {
    Tangent tangents[2];   // 0: left (incoming), 1: right (outgoing)
    Tangent_Handle_Type handle_type;
    double value;
    double position;
};

// A key array: pointers to keys that the array owns, each a separate
// allocation from the array's allocator, so that editors can keep keys by
// address. Evaluation expects ascending positions.
using Key_Array = std::pmr::vector<Key*>;

// Creates a key, inserts it in position order and updates the automatic
// tangents. Returns the new key (null when it cannot be allocated).
Key* add_key_to_array(Key_Array& keys, double position, double value, bool constant);
// Removes a key of the array by address and frees it; false when it is not there.
bool remove_key_from_array(Key_Array& keys, Key* key);
void clear_keys_array(Key_Array& keys);
void delete_keys_array(Key_Array& keys);
// Appends a copy of `key` without sorting (the loaders keep stored order).
Key* append_key(Key_Array& keys, const Key& key);

void apply_preset(Key_Array& keys, Curve_Preset preset);

// Value of the segment keys[index] .. keys[index + 1] at `fraction`.
double interpolate_segment(std::span<Key* const> keys, size_t index, double fraction);
void update_auto_tangents(std::span<Key* const> keys);
// The curve's value at `time`; the array must hold at least one key.
double sample_keys(std::span<Key* const> keys, double time, Key_Loop_Mode loop_mode, double snap);

// Tagged form (curve files, oscillator waveforms).
void write_curve_keys(kse::Writer& writer, std::span<Key* const> keys);
// `level` is the nesting level of the Array value the caller has just read.
void load_curve_keys(kse::Reader& reader, int64_t level, Key_Array& keys);
void write_tangent(kse::Writer& writer, const Tangent& tangent);
// Reads the fields of a tangent Object whose marker has just been read at `level`.
bool read_tangent(kse::Reader& reader, int64_t level, Tangent& tangent);

// Raw 72-byte records, little-endian, back to back.
constexpr size_t RAW_KEY_SIZE = 72;
std::vector<uint8_t> serialize_keys_to_slice(std::span<Key* const> keys);
// Replaces `keys` by one key per whole record; a trailing partial record is ignored.
void serialize_slice_to_keys(std::span<const uint8_t> bytes, Key_Array& keys);

// The older stored form: f64 arrays of positions and values (as raw bytes)
// and one interpolation for the whole curve. Replaces `keys`.
void load_legacy_keys(std::span<const uint8_t> positions, std::span<const uint8_t> values,
                      int64_t interpolation, Key_Array& keys);

// Node curves in project files. The node's metadata entries hold
// "curvedata_keys_version" (Int 1) and, per curve i, "curvedata_keys_ver_<i>"
// (Bytes: the raw records); older files hold "curvedata_key_positions_<i>",
// "curvedata_key_values_<i>" (Bytes of f64) and "curve_data_interpolation_<i>"
// (Int). The graph hands its entries over through a lookup.
struct Metadata_Lookup {
    void* udata = nullptr;
    // Finds the entry named `key`; its value as a tagged value (views into
    // the entry's storage).
    bool (*find)(void* udata, std::string_view key, kse::Value* out) = nullptr;
};
std::string curvedata_entry_name(size_t curve_index);   // "curvedata_keys_ver_<i>"
// Fills `keys` (holding the default preset) of curve `curve_index` from the
// entries: the raw records when present, else the older arrays; with the
// version entry but no records the keys stay.
void read_curvedata_metadata(const Metadata_Lookup& lookup, size_t curve_index, Key_Array& keys);

// Samples of a node curve for the GPU.
constexpr size_t CURVE_SAMPLE_COUNT = 256;
// FNV-1a 64 over the raw records of all keys.
uint64_t keys_hash(std::span<Key* const> keys);
// samples[i] = the curve at i/255 (segment rule, no snap).
void sample_curve_values(std::span<Key* const> keys, float samples[CURVE_SAMPLE_COUNT]);
// Re-samples when the keys' hash differs from *values_hash; true when it did.
bool update_curve_values(std::span<Key* const> keys, uint64_t* values_hash, float samples[CURVE_SAMPLE_COUNT]);

}  // namespace curve
