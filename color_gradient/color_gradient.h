#pragma once
// Colour gradients: RGBA keys at positions and the colour space in which
// neighbouring keys are blended. Colours are stored gamma-encoded, as shown
// on screen.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "base/reflect.h"

namespace kse {
struct Writer;
struct Reader;
}  // namespace kse

namespace color_gradient {

enum class Color_Space : uint8_t { sRGB = 0, RGB = 1, HSV = 2, Constant = 3, OKLab = 4 };

using Color = std::array<double, 4>;   // red, green, blue, alpha

struct Key {
    Color color;
    double position;
};

struct Color_Gradient {
    Color_Space color_space = Color_Space::sRGB;
    // In the order added or loaded; not necessarily sorted by position.
    std::pmr::vector<Key> keys{base::context_allocator()};
};

BASE_REFLECT_DECLARE(Color_Space);
BASE_REFLECT_DECLARE(Color_Gradient);

bool key_less_by_position(const Key& a, const Key& b);

// The colour at a position. Without sorted keys a sorted copy is made on the
// temporary arena on every call; table builders sort once and pass it.
Color sample_color(const Color_Gradient& gradient, double position);
Color sample_color(const Color_Gradient& gradient, double position, std::span<const Key> sorted_keys);
// Fills `out` with n samples from 0 to 1 (the step accumulated).
void sample_colors(const Color_Gradient& gradient, std::span<Color> out);
// A copy of the keys sorted by position, on the temporary arena.
std::pmr::vector<Key> get_keys_sorted(const Color_Gradient& gradient);

// The text form: base64 of the colour space, a zero byte, the key count
// (u16) and five binary16 numbers per key.
constexpr size_t MAX_TEXT_KEYS = 1024;
// Replaces the colour space and keys. False, with the gradient unchanged,
// when the text is not base64 or the block is shorter than its key count says.
bool from_string(Color_Gradient& gradient, std::string_view text);
// Writes at most MAX_TEXT_KEYS keys, in array order.
std::string to_string(const Color_Gradient& gradient);

void delete_color_gradient(Color_Gradient& gradient);

// Tagged form. `load_color_gradient` is called after the gradient's Object
// marker has been read at `level`; it replaces the keys.
void load_color_gradient(kse::Reader& reader, int64_t level, Color_Gradient& gradient);
void write_color_gradient(kse::Writer& writer, const Color_Gradient& gradient);

// Positions and colours in key order, for node metadata. The setters resize
// the key array (new keys all zero) and set one field of each key.
std::pmr::vector<double> get_positions(const Color_Gradient& gradient);
std::pmr::vector<Color> get_colors(const Color_Gradient& gradient);
void set_positions(Color_Gradient& gradient, std::span<const double> positions);
void set_colors(Color_Gradient& gradient, std::span<const Color> colors);

}  // namespace color_gradient
