#pragma once
// The draw list: one frame of the user interface as packed primitive records
// and 32-bit vertex words. A drawing call appends one record to the primitive
// buffer and six words to the vertex buffer; the back-end's vertex shader reads
// the record a word points at and expands it on the GPU. Commands group the
// words by layer (z-index) and texture; the end-of-frame sort orders them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "base/allocator.h"

namespace kui_renderer {

struct Renderer;

// A position or size in pixels (x, y), y growing downwards.
using Vec2 = std::array<float, 2>;

// Four bytes r, g, b, a; one little-endian word 0xAABBGGRR in records.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};
static_assert(sizeof(Color) == 4);

// The word of a colour as it is stored in records and style tables.
inline constexpr uint32_t color_word(Color c) {
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// The per-frame number by which a primitive names its texture: 0 plain white,
// 1 the error texture, 2 and up the textures referenced in the frame.
using Texture_Id = uint32_t;

// A vertex word: bits 0-5 the primitive kind, 6-7 the quad corner (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right), 8-31 the record's position in
// the primitive buffer in 4-byte units. A quad is six words with the corners
// 0, 1, 2 and 2, 1, 3.
using Vertex = uint32_t;

enum class Prim_Kind : uint8_t {
    Invalid = 0,
    Rect = 1,
    Rect_Textured = 2,
    Rect_Rounded = 3,
    Rect_Rounded_Outline = 4,
    Circle = 5,
    Vertex = 6,
    Vertex_Textured = 7,
    Vertex_HSV = 8,
    Color_Ring = 16,
    Dashed_Line = 17,
    Line_AA = 18,
    Poly_Line_AA = 19,
};

// Record sizes in bytes; a poly-line takes one Poly_Line_AA record per segment.
inline constexpr int64_t prim_record_size(Prim_Kind kind) {
    switch (kind) {
        case Prim_Kind::Rect: return 24;
        case Prim_Kind::Rect_Textured: return 44;
        case Prim_Kind::Rect_Rounded: return 28;
        case Prim_Kind::Rect_Rounded_Outline: return 32;
        case Prim_Kind::Circle: return 24;
        case Prim_Kind::Vertex: return 16;
        case Prim_Kind::Vertex_Textured: return 28;
        case Prim_Kind::Vertex_HSV: return 28;
        case Prim_Kind::Color_Ring: return 24;
        case Prim_Kind::Dashed_Line: return 36;
        case Prim_Kind::Line_AA: return 28;
        case Prim_Kind::Poly_Line_AA: return 32;
        case Prim_Kind::Invalid: return 0;
    }
    return 0;
}

inline constexpr Vertex make_vertex(uint32_t record_offset_bytes, uint32_t corner, Prim_Kind kind) {
    return (record_offset_bytes / 4) << 8 | (corner & 3u) << 6 | (uint32_t(kind) & 63u);
}

enum class Rounded_Corner : uint8_t { Top_Left = 0, Top_Right = 1, Bottom_Right = 2, Bottom_Left = 3 };

// A bit set of Rounded_Corner in one byte (bit n = corner n).
using Rounded_Corners = uint8_t;
inline constexpr Rounded_Corners corner_bit(Rounded_Corner c) { return Rounded_Corners(1u << uint8_t(c)); }
inline constexpr Rounded_Corners All_Corners = 15;

struct Clip_Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

// One clip-stack entry.
struct Clip_Rect_Info {
    Clip_Rect* rect = nullptr;   // the clip record inside the primitive buffer; null clips nothing
    uint32_t offset = 0;         // the clip reference primitives store (bit 31: rounded)
    uint8_t rounding = 0;
    Rounded_Corners corners = 0;
};

struct Draw_Command {
    int32_t z_index = 0;
    uint32_t vertex_offset = 0;
    uint32_t vertex_count = 0;
    Texture_Id texture = 0;
};

inline constexpr int64_t Vertex_Buffer_Capacity = 4194304;       // words (16 MiB)
inline constexpr int64_t Primitive_Buffer_Capacity = 4194304;    // bytes (4 MiB)
inline constexpr int64_t Primitive_Buffer_Reserved = 16;         // bytes 0-15 are never written
inline constexpr uint32_t Clip_Rounded_Bit = 0x80000000u;

struct Draw_List {
    base::Allocator* allocator = nullptr;
    std::span<Vertex> vertex_buffer;
    std::span<Vertex> sorted_vertex_buffer;
    int64_t vertex_len = 0;
    std::span<uint8_t> primitive_buffer;
    int64_t primitive_size = 0;
    std::pmr::vector<Draw_Command> commands;
    std::pmr::vector<Clip_Rect_Info> clip_rect_stack;
};

Draw_List* create_draw_list(base::Allocator* allocator);
void destroy_draw_list(Draw_List* list);

// The start of a frame: no words, records from byte 16, no commands and no
// clips, then one layer-0 command without texture.
void reset_draw_list(Draw_List* list);

void add_draw_command_on_change(Draw_List* list, int32_t z_index);
void add_draw_command_on_texture_change(Draw_List* list, Texture_Id texture);

// Reserves a record of size bytes and answers its byte offset, or -1 when the
// primitive buffer has no room for it (nothing is reserved then).
int64_t new_prim(Draw_List* list, int64_t size);

// The clip reference the next record stores.
uint32_t current_clip(const Draw_List* list);

// Primitive writers. Each answers false when the primitive was dropped because
// the vertex or the primitive buffer of the frame is full (both are checked
// before anything is written); a call that has nothing to draw answers true.
bool add_rect(Renderer* renderer, Vec2 pos, Vec2 size, Color color);
bool add_rect_textured(Renderer* renderer, Texture_Id texture, Vec2 pos, Vec2 size, Vec2 uv0, Vec2 uv1, Color color);
bool add_rect_rounded(Renderer* renderer, Vec2 pos, Vec2 size, Color color, float rounding, Rounded_Corners corners);
bool add_rect_rounded_outline(Renderer* renderer, Vec2 pos, Vec2 size, Color color, float rounding, float thickness,
                              Rounded_Corners corners);
bool add_circle(Renderer* renderer, Vec2 centre, float radius_a, float radius_b, Color color);
bool add_line_aa(Renderer* renderer, Vec2 p0, Vec2 p1, float thickness, Color color);
bool add_dashed_line(Renderer* renderer, Vec2 p0, Vec2 p1, float thickness, float dash_length, float gap_length,
                     Color color);
bool add_poly_line_aa(Renderer* renderer, std::span<const Vec2> points, Color color, float thickness);

// Per-vertex primitives: four records (corners top-left, top-right,
// bottom-left, bottom-right) and six words in the quad's corner order, one
// quad of any shape.
bool add_vertex_quad(Renderer* renderer, const std::array<Vec2, 4>& positions, const std::array<Color, 4>& colors);
// The same with the corners taken round the quad (top-left, top-right,
// bottom-right, bottom-left): the triangles meet on the diagonal from the
// first corner to the third, so the colours blend along it.
bool add_vertex_quad_round(Renderer* renderer, const std::array<Vec2, 4>& positions,
                           const std::array<Color, 4>& colors);
// The same with a colour given per corner as hue (turns 0-1), saturation,
// value and alpha; the fragment shader turns it into RGB.
bool add_vertex_hsv_quad(Renderer* renderer, const std::array<Vec2, 4>& positions,
                         const std::array<std::array<float, 4>, 4>& hsva);
bool add_vertex_textured_quad(Renderer* renderer, Texture_Id texture, const std::array<Vec2, 4>& positions,
                              const std::array<Vec2, 4>& uvs, Color color);
// The colour picker's hue ring between the two radii, hue 0 at angle_offset.
bool add_color_ring(Renderer* renderer, Vec2 centre, float inner_radius, float outer_radius, float angle_offset);

// Clips; the caller pops its entry from clip_rect_stack again.
void _internal_add_clip_rect(Renderer* renderer, Clip_Rect rect, bool intersect);
void _internal_add_clip_rect_rounded(Renderer* renderer, Clip_Rect rect, float rounding, Rounded_Corners corners,
                                     bool intersect);

// End of the frame: the commands sorted by layer, their words copied in that
// order into sorted_vertex_buffer, neighbours of one texture merged.
void sort_draw_commands(Draw_List* list);

}  // namespace kui_renderer
