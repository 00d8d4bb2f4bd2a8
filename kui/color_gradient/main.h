#pragma once
// The colour-gradient editor: a strip with one draggable handle per key,
// its menus, hex copy and paste of a key's colour, the colour picker, the
// desktop eyedropper and the preset grids; the shared texture cache every
// gradient preview is drawn from; and the gradient file menu (load, save,
// PNG export).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color_gradient/color_gradient.h"
#include "kui/colorpicker.h"
#include "kui/kui.h"

namespace kam {
struct Context;
}

namespace kui_color_gradient {

using color_gradient::Color_Gradient;

enum class Gradient_File_Action : uint8_t { None = 0, Load = 1, Save = 2, Save_Image = 3 };

// What the editor needs of the application: the user preset list (kept and
// saved by the preferences), the built-in presets, the colour picker's
// shared lists and the last folders of the gradient dialogs. Set once at
// start-up; files go through the UI context's file and asset contexts.
struct Gradient_Services {
    std::vector<Color_Gradient>* user_presets = nullptr;
    std::span<const Color_Gradient> factory_presets;
    kui::Color_Picker_Presets* picker = nullptr;
    // image: false for gradient files, true for gradient images. The setter
    // takes the chosen path and keeps its folder.
    std::string (*last_directory)(bool image) = nullptr;
    void (*set_last_directory)(bool image, std::string_view path) = nullptr;
};
Gradient_Services& gradient_services();

constexpr size_t MAX_USER_PRESETS = 400;

// Appends a copy of the gradient (its own keys) to the user presets.
void add_color_gradient_preset(const Color_Gradient& gradient);

// One frame of the editor on the gradient; consumes the layout's next
// rectangle. Answers the file action chosen this frame.
Gradient_File_Action color_gradient_with_presets(kui::Context* ctx, std::string_view label, Color_Gradient* gradient);

// The editor, then the file action it chose carried out through the file
// dialogs.
void gradient_file_menu(kui::Context* ctx, Color_Gradient* gradient);

// ---- The texture cache ----------------------------------------------------

constexpr int32_t CACHE_ROWS = 512;
constexpr int32_t CACHE_WIDTH = 512;

struct Gradient_Texture_Slot {
    uint64_t hash = 0;
    uint64_t last_used_frame = 0;
};
struct Gradient_Texture_Cache {
    kui_renderer::Texture* texture = nullptr;
    std::vector<uint8_t> pixels;  // CACHE_ROWS rows of CACHE_WIDTH RGBA8 pixels
    std::array<Gradient_Texture_Slot, CACHE_ROWS> slots{};
    int64_t uploads = 0;  // texture creations and updates so far
};
// The gradient sampled at x / (n - 1) for the n entries of `out`.
void sample_gradient_row(const Color_Gradient& gradient, std::span<color_gradient::Color> out);
// FNV-1 over the colour space and the raw bytes of the keys in array order.
uint64_t gradient_hash(const Color_Gradient& gradient);
// The row of the shared texture that holds the gradient (filled on a miss,
// replacing the least recently used row); the texture into `texture`.
int32_t get_gradient_texture(kui::Context* ctx, const Color_Gradient& gradient, kui_renderer::Texture** texture);
Gradient_Texture_Cache* gradient_texture_cache(kui::Context* ctx);
// A clickable cell showing the gradient; the gradient must outlive the
// frame (its address is its id).
kui::Interaction gradient_preview(kui::Context* ctx, const Color_Gradient* gradient);

// ---- Key operations of the menus, the clipboard and the eyedropper ----------

enum class Key_Order : uint8_t { Luminance, Hue, Saturation, Position, Shuffle };
// Reorders the keys and spreads them evenly from 0 to 1.
void sort_and_redistribute(Color_Gradient& gradient, Key_Order order);
// p -> 1 - p for every key, the array order kept.
void reverse_positions(Color_Gradient& gradient);
double hsv_hue(const color_gradient::Color& c);
double hsv_saturation(const color_gradient::Color& c);
// "#rrggbb" of a colour; and the RGB of "rrggbb" or "#rrggbb" text.
std::string format_hex_color(const color_gradient::Color& c);
std::optional<std::array<double, 3>> parse_hex_color(std::string_view text);
// Thirty-two desktop samples as keys, then runs of nearly equal colours
// thinned to their ends.
void keys_from_samples(Color_Gradient& gradient, std::span<const std::array<uint8_t, 3>> samples);

// ---- Files -----------------------------------------------------------------

// The 512 x 16 RGBA8 image of a gradient: every row the gradient sampled
// at x / 511.
std::vector<uint8_t> gradient_image_pixels(const Color_Gradient& gradient);
// Writes the image as PNG through the asset context, waiting for the write.
bool save_gradient_image(kam::Context* kam, const Color_Gradient& gradient, std::string_view path);

}  // namespace kui_color_gradient
