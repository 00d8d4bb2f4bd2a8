#pragma once
// Texture swap chains: one texture, or a ring of up to seven textures of the
// same target, format and size, addressed by slot (slot 0 is the current one).
#include <cstdint>
#include <span>
#include <string_view>

#include "base/log.h"
#include "cindrova2/simulator/types.h"

namespace cindrova_simulator {

struct Context;

enum class Texture_Target : uint32_t { Texture_1D = 0, Texture_1D_Array = 1, Texture_2D = 2, Texture_2D_Array = 3, Texture_3D = 4 };

enum class Texture_Format : uint32_t { Invalid = 0, RI = 1, R = 2, RG = 3, RGB = 4, RGBA = 5 };

enum class Texture_Type : uint32_t {
    Unsigned_Byte = 0, Byte = 1, Unsigned_Short = 2, Unsigned_Int = 3, Int = 4, Short = 5, Half_Float = 6, Float = 7,
};

enum class Internal_Texture_Format : uint32_t {
    Invalid = 0,
    R8 = 1, RG8 = 2, RGB8 = 3, RGBA8 = 4,
    R8_SNORM = 5, RG8_SNORM = 6, RGB8_SNORM = 7, RGBA8_SNORM = 8,
    R16F = 9, RG16F = 10, RGB16F = 11, RGBA16F = 12,
    R16_SNORM = 13, RG16_SNORM = 14, RGB16_SNORM = 15, RGBA16_SNORM = 16,
    R32F = 17, RG32F = 18, RGB32F = 19, RGBA32F = 20,
    R8UI = 21, R16UI = 22, R32UI = 23,
};

enum class Texture_Addressing_Mode : uint32_t { Wrap = 0, Mirrored = 1, Clamp = 2, Border = 3 };

enum class Swap_Chain_Size : uint8_t {
    None = 0, Single = 1, Double = 2, Triple = 3, Quadruple = 4, Quintuple = 5, Sextuple = 6, Septuple = 7,
};

inline constexpr uint64_t SWAP_CHAIN_SLICE_TAG = 8;

struct Texture_Swap_Chain {
    Texture_Name name = Texture_Name::Invalid;
    Texture_Target target = Texture_Target::Texture_1D;
    Internal_Texture_Format internal = Internal_Texture_Format::Invalid;
    Texture_Format format = Texture_Format::Invalid;
    Texture_Type type = Texture_Type::Unsigned_Byte;
    union {
        uint32_t size[3] = {0, 0, 0};
        struct { uint32_t w, h, d; };
    };
    int64_t data_size = 0;
    Handle current_handle = 0;
    int64_t current_index = 0;
    // Tag 1 to 7: `array` holds that many handles; tag 8: `slice` (kept
    // elsewhere); tag 0: no storage.
    struct Handle_Storage {
        uint64_t tag = 0;
        union {
            Handle array[7] = {};
            struct { Handle* data; int64_t len; } slice;
        };
    } handle_storage_variant;
};

// GL meanings of the enumerations.
uint32_t gl_target(Texture_Target target);
uint32_t gl_internal_format(Internal_Texture_Format internal);
uint32_t gl_format(Texture_Format format);
uint32_t gl_type(Texture_Type type);
uint32_t gl_wrap_mode(Texture_Addressing_Mode mode);
// The format and type that belong to an internal format (Invalid / Unsigned_Byte outside 1..23).
Texture_Format internal_format_to_format(Internal_Texture_Format internal);
Texture_Type internal_format_to_type(Internal_Texture_Format internal);
// "RGBA16F" and so on; "Invalid" outside 1..23.
std::string_view internal_format_name(Internal_Texture_Format internal);
int format_to_components(Texture_Format format);
int type_to_size(Texture_Type type);

// Creation and addressing.
Texture_Swap_Chain make_texture_chain(Texture_Name name, Internal_Texture_Format internal, uint32_t w, uint32_t h,
                                      uint32_t d, bool linear, Texture_Addressing_Mode addressing, bool layered,
                                      int count);
std::span<Handle> get_texture_chain_storage(Texture_Swap_Chain& chain);
Handle get_texture_chain_handle(const Texture_Swap_Chain& chain, int64_t offset);
void rotate_texture_chain(Texture_Swap_Chain& chain);
void swap_texture_chain_handles(Texture_Swap_Chain& a, Texture_Swap_Chain& b, int64_t i);

// Binding (unit 0 to 31); a handle equal to the unit's cache entry is not
// bound, every bind records its handle there. Making or deleting a chain
// (anywhere) empties the caches before their next use, since GL gives a
// deleted texture's name to the next texture made.
void bind_texture(Context& ctx, Texture_Name name, int unit, int64_t offset);
void bind_texture_chain(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset);
// A texture that is no chain's (a pass's own map, a target of the viewport)
// on a unit, through the same cache, so that a chain bound there later is
// not taken for still bound.
void bind_texture_handle(Context& ctx, int unit, uint32_t texture);
void bind_image(Context& ctx, Texture_Name name, int unit, int64_t offset);
void bind_image_chain(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset);
// Binds slot `offset` of a chain read only on an image unit: the passes that
// read texels one by one load them through images, which the software
// rasteriser serves at about half the cost of a texel fetch.
void bind_image_for_reading(Context& ctx, Texture_Name name, int unit, int64_t offset);
void bind_image_chain_for_reading(Context& ctx, const Texture_Swap_Chain& chain, int unit, int64_t offset);
// Empties the bind caches: after the bindings changed behind them (code that
// binds textures itself) and at the end of a frame.
void forget_bound_textures(Context& ctx);

// Content.
void clear_texture_chain(const Texture_Swap_Chain& chain, int64_t offset);
void copy_texture_chain(Context& ctx, Texture_Name source, int64_t source_offset, Texture_Name destination,
                        int64_t destination_offset);
void upload_texture_chain(Context& ctx, const Texture_Swap_Chain& chain, int y_offset, int w, int h, int d,
                          const void* data);

// Size and lifetime.
bool texture_change_size(Context& ctx, Texture_Name name, uint32_t w, uint32_t h, uint32_t d,
                         const base::Source_Location& caller);
void resize_bloom_textures(Context& ctx);
void resize_SOIT_textures(Context& ctx, int w, int h);
void delete_texture_chain(Texture_Swap_Chain& chain);

}  // namespace cindrova_simulator
