// The primitive writers: one record per primitive (one per segment for a
// poly-line, one per corner for the per-vertex kinds) and six vertex words.
#include <algorithm>
#include <cstring>

#include "kui/renderer/draw_list.h"
#include "kui/renderer/draw_list_internal.h"
#include "kui/renderer/renderer.h"

namespace kui_renderer {

namespace {

// The two triangles of a quad: top-left, top-right, bottom-left and
// bottom-left, top-right, bottom-right, so that they cover it whole.
constexpr uint32_t Quad_Corners[6] = {0, 1, 2, 2, 1, 3};
// The two triangles of four corners taken round the quad: first, second,
// third and third, fourth, first.
constexpr uint32_t Round_Corners[6] = {0, 1, 2, 2, 3, 0};

// Writes little-endian fields into one record.
struct Record {
    uint8_t* bytes;
    void f32(int offset, float value) const { std::memcpy(bytes + offset, &value, 4); }
    void u32(int offset, uint32_t value) const { std::memcpy(bytes + offset, &value, 4); }
    void i32(int offset, int32_t value) const { std::memcpy(bytes + offset, &value, 4); }
    void u8(int offset, uint8_t value) const { bytes[offset] = value; }
    void vec2(int offset, Vec2 v) const {
        f32(offset, v[0]);
        f32(offset + 4, v[1]);
    }
    void color(int offset, Color c) const { u32(offset, color_word(c)); }
};

Draw_Command& last_command(Draw_List* list) {
    if (list->commands.empty()) add_draw_command_on_change(list, 0);
    return list->commands.back();
}

// Steps of every quad writer: the texture's command, the room check for six
// words and the record, the words. Answers the record, or null when dropped.
uint8_t* begin_quad(Draw_List* list, Texture_Id texture, Prim_Kind kind) {
    add_draw_command_on_texture_change(list, texture);
    int64_t size = prim_record_size(kind);
    if (!has_room(list, 6, size)) return nullptr;
    last_command(list).vertex_count += 6;
    Vertex* words = list->vertex_buffer.data() + list->vertex_len;
    list->vertex_len += 6;
    int64_t offset = new_prim(list, size);
    for (int i = 0; i < 6; ++i) words[i] = make_vertex(uint32_t(offset), Quad_Corners[i], kind);
    return list->primitive_buffer.data() + offset;
}

// Four per-vertex records (corners 0 to 3) and six words pointing at them in
// the given corner order.
uint8_t* begin_vertex_quad(Draw_List* list, Texture_Id texture, Prim_Kind kind,
                           const uint32_t (&corners)[6] = Quad_Corners) {
    add_draw_command_on_texture_change(list, texture);
    int64_t size = prim_record_size(kind);
    if (!has_room(list, 6, 4 * size)) return nullptr;
    last_command(list).vertex_count += 6;
    Vertex* words = list->vertex_buffer.data() + list->vertex_len;
    list->vertex_len += 6;
    int64_t first = new_prim(list, 4 * size);
    for (int i = 0; i < 6; ++i) words[i] = make_vertex(uint32_t(first + corners[i] * size), corners[i], kind);
    return list->primitive_buffer.data() + first;
}

}  // namespace

bool add_rect(Renderer* renderer, Vec2 pos, Vec2 size, Color color) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Rect);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, pos);
    r.vec2(8, size);
    r.color(16, color);
    r.u32(20, current_clip(list));
    return true;
}

bool add_rect_textured(Renderer* renderer, Texture_Id texture, Vec2 pos, Vec2 size, Vec2 uv0, Vec2 uv1, Color color) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, texture, Prim_Kind::Rect_Textured);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, pos);
    r.vec2(8, size);
    r.vec2(16, uv0);
    r.vec2(24, uv1);
    r.color(32, color);
    r.u32(36, texture);
    r.u32(40, current_clip(list));
    return true;
}

bool add_rect_rounded(Renderer* renderer, Vec2 pos, Vec2 size, Color color, float rounding, Rounded_Corners corners) {
    if (corners == 0 || rounding <= 0) return add_rect(renderer, pos, size, color);
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Rect_Rounded);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, pos);
    r.vec2(8, size);
    r.color(16, color);
    r.u8(20, rounding_byte(rounding));
    r.u8(21, corners);
    r.u8(22, 0);
    r.u8(23, 0);
    r.u32(24, current_clip(list));
    return true;
}

bool add_rect_rounded_outline(Renderer* renderer, Vec2 pos, Vec2 size, Color color, float rounding, float thickness,
                              Rounded_Corners corners) {
    if (thickness <= 0) return true;
    if (rounding <= 0 || corners == 0) return add_rect(renderer, pos, size, color);
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Rect_Rounded_Outline);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, pos);
    r.vec2(8, size);
    r.color(16, color);
    r.f32(20, std::min(thickness, std::max(size[0], size[1])));
    r.u8(24, rounding_byte(rounding));
    r.u8(25, corners);
    r.u8(26, 0);
    r.u8(27, 0);
    r.u32(28, current_clip(list));
    return true;
}

bool add_circle(Renderer* renderer, Vec2 centre, float radius_a, float radius_b, Color color) {
    float outer = std::max(radius_a, radius_b);
    float inner = std::min(radius_a, radius_b);
    if (outer <= 0) return true;
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Circle);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, centre);
    r.f32(8, inner);
    r.f32(12, outer);
    r.color(16, color);
    r.u32(20, current_clip(list));
    return true;
}

bool add_line_aa(Renderer* renderer, Vec2 p0, Vec2 p1, float thickness, Color color) {
    float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
    if (thickness <= 0 || dx * dx + dy * dy < 0.25f) return true;
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Line_AA);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, p0);
    r.vec2(8, p1);
    r.f32(16, thickness);
    r.color(20, color);
    r.u32(24, current_clip(list));
    return true;
}

bool add_dashed_line(Renderer* renderer, Vec2 p0, Vec2 p1, float thickness, float dash_length, float gap_length,
                     Color color) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Dashed_Line);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, p0);
    r.vec2(8, p1);
    r.f32(16, thickness);
    r.f32(20, dash_length);
    r.f32(24, gap_length);
    r.color(28, color);
    r.u32(32, current_clip(list));
    return true;
}

bool add_poly_line_aa(Renderer* renderer, std::span<const Vec2> points, Color color, float thickness) {
    if (points.size() < 2) return true;
    Draw_List* list = renderer->draw_list;
    int64_t segments = int64_t(points.size()) - 1;
    constexpr int64_t size = prim_record_size(Prim_Kind::Poly_Line_AA);
    if (!has_room(list, 6 * segments, size * segments)) return false;
    uint32_t clip = current_clip(list);
    last_command(list).vertex_count += uint32_t(6 * segments);
    Vertex* words = list->vertex_buffer.data() + list->vertex_len;
    list->vertex_len += 6 * segments;
    for (int64_t k = 0; k < segments; ++k) {
        int64_t offset = new_prim(list, size);
        Record r{list->primitive_buffer.data() + offset};
        r.vec2(0, points[size_t(k)]);
        r.vec2(8, points[size_t(k) + 1]);
        r.f32(16, thickness);
        r.color(20, color);
        r.u32(24, clip);
        r.i32(28, k == 0 ? -1 : (k == segments - 1 ? 1 : 0));
        for (int i = 0; i < 6; ++i)
            words[6 * k + i] = make_vertex(uint32_t(offset), Quad_Corners[i], Prim_Kind::Poly_Line_AA);
    }
    return true;
}

namespace {

bool write_vertex_quad(Renderer* renderer, const std::array<Vec2, 4>& positions, const std::array<Color, 4>& colors,
                       const uint32_t (&corners)[6]) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_vertex_quad(list, 0, Prim_Kind::Vertex, corners);
    if (!bytes) return false;
    uint32_t clip = current_clip(list);
    for (int i = 0; i < 4; ++i) {
        Record r{bytes + i * prim_record_size(Prim_Kind::Vertex)};
        r.vec2(0, positions[size_t(i)]);
        r.color(8, colors[size_t(i)]);
        r.u32(12, clip);
    }
    return true;
}

}  // namespace

bool add_vertex_quad(Renderer* renderer, const std::array<Vec2, 4>& positions, const std::array<Color, 4>& colors) {
    return write_vertex_quad(renderer, positions, colors, Quad_Corners);
}

bool add_vertex_quad_round(Renderer* renderer, const std::array<Vec2, 4>& positions,
                           const std::array<Color, 4>& colors) {
    return write_vertex_quad(renderer, positions, colors, Round_Corners);
}

bool add_vertex_hsv_quad(Renderer* renderer, const std::array<Vec2, 4>& positions,
                         const std::array<std::array<float, 4>, 4>& hsva) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_vertex_quad(list, 0, Prim_Kind::Vertex_HSV);
    if (!bytes) return false;
    uint32_t clip = current_clip(list);
    for (int i = 0; i < 4; ++i) {
        Record r{bytes + i * prim_record_size(Prim_Kind::Vertex_HSV)};
        r.vec2(0, positions[size_t(i)]);
        for (int c = 0; c < 4; ++c) r.f32(8 + 4 * c, hsva[size_t(i)][size_t(c)]);
        r.u32(24, clip);
    }
    return true;
}

bool add_vertex_textured_quad(Renderer* renderer, Texture_Id texture, const std::array<Vec2, 4>& positions,
                              const std::array<Vec2, 4>& uvs, Color color) {
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_vertex_quad(list, texture, Prim_Kind::Vertex_Textured);
    if (!bytes) return false;
    uint32_t clip = current_clip(list);
    for (int i = 0; i < 4; ++i) {
        Record r{bytes + i * prim_record_size(Prim_Kind::Vertex_Textured)};
        r.vec2(0, positions[size_t(i)]);
        r.vec2(8, uvs[size_t(i)]);
        r.color(16, color);
        r.u32(20, texture);
        r.u32(24, clip);
    }
    return true;
}

bool add_color_ring(Renderer* renderer, Vec2 centre, float inner_radius, float outer_radius, float angle_offset) {
    if (outer_radius <= 0) return true;
    Draw_List* list = renderer->draw_list;
    uint8_t* bytes = begin_quad(list, 0, Prim_Kind::Color_Ring);
    if (!bytes) return false;
    Record r{bytes};
    r.vec2(0, centre);
    r.f32(8, inner_radius);
    r.f32(12, outer_radius);
    r.f32(16, angle_offset);
    r.u32(20, current_clip(list));
    return true;
}

}  // namespace kui_renderer
