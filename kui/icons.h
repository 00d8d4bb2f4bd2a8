#pragma once
// Icons: small pictures known by name, built into the program as PNG files
// at two scales, packed once into one atlas texture and drawn tinted.
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kui/io.h"
#include "kui/kui.h"
#include "kui/renderer/image.h"

namespace kui {

enum class Icon_Scale : uint8_t { x100 = 0, x250 = 1 };

struct Icon {
    std::string_view id;
    std::string_view png_data;
    std::array<int32_t, 2> offset{};
    std::array<int32_t, 2> size{};
    std::array<double, 2> uv1{}, uv2{};
};

struct Icons {
    std::array<std::unordered_map<std::string, Icon, String_Hash, std::equal_to<>>, 2> texture_data;
    std::array<std::unordered_map<std::string, std::string_view, String_Hash, std::equal_to<>>, 2> png_data;
    std::unordered_map<std::string, std::string, String_Hash, std::equal_to<>> layer2;
    std::unordered_map<std::string, std::array<Color_Id, 3>, String_Hash, std::equal_to<>> colors;
};

constexpr kui_renderer::Color placeholder_tint{255, 40, 127, 255};

// The context's icon tables (created empty on first use).
Icons* icons_of(Context* ctx);
// Reads the built-in icon files and aliases; a malformed built-in set stops
// the program with its message.
void init_icons(Context* ctx);
void register_icon(Context* ctx, Icon_Scale scale, std::string_view name, std::array<Color_Id, 3> tint,
                   std::string_view png, std::string_view layer2);
// Decodes every icon and packs them into one RGBA bitmap (the Icons texture's
// pixels), storing each icon's place; the caller uploads and frees the image.
kui_renderer::Image bake_icons(Context* ctx);
Icon get_icon(Context* ctx, std::string_view name);

}  // namespace kui
