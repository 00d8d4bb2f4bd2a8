// The draw list's exact output: vertex words, record bytes, writer rules,
// clips, the end-of-frame sort and the behaviour at full buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kui/renderer/draw_list.h"
#include "kui/renderer/renderer.h"

using namespace kui_renderer;

namespace {

class DrawList : public ::testing::Test {
protected:
    void SetUp() override {
        renderer.draw_list = create_draw_list(base::heap_allocator());
        reset_draw_list(renderer.draw_list);
    }
    void TearDown() override { destroy_draw_list(renderer.draw_list); }

    Draw_List& list() { return *renderer.draw_list; }
    uint32_t u32_at(int64_t byte) {
        uint32_t v;
        std::memcpy(&v, list().primitive_buffer.data() + byte, 4);
        return v;
    }
    int32_t i32_at(int64_t byte) { return int32_t(u32_at(byte)); }
    float f32_at(int64_t byte) {
        float v;
        std::memcpy(&v, list().primitive_buffer.data() + byte, 4);
        return v;
    }
    // The record a word points at, in bytes.
    static int64_t record_of(Vertex word) { return int64_t(word >> 8) * 4; }
    static Prim_Kind kind_of(Vertex word) { return Prim_Kind(word & 63); }
    static uint32_t corner_of(Vertex word) { return (word >> 6) & 3; }

    Renderer renderer;
};

constexpr Color Red{255, 0, 0, 255};
constexpr Color Some{10, 20, 30, 40};   // word 0x281E140A

TEST_F(DrawList, FirstRectRecordAndWordsAreExact) {
    ASSERT_TRUE(add_rect(&renderer, {1, 2}, {3, 4}, Some));
    ASSERT_EQ(list().vertex_len, 6);
    const Vertex expected[6] = {4u << 8 | 0u << 6 | 1, 4u << 8 | 1u << 6 | 1, 4u << 8 | 2u << 6 | 1,
                                4u << 8 | 2u << 6 | 1, 4u << 8 | 1u << 6 | 1, 4u << 8 | 3u << 6 | 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(list().vertex_buffer[size_t(i)], expected[i]) << i;
    EXPECT_EQ(list().primitive_size, 16 + 24);
    EXPECT_EQ(f32_at(16), 1.0f);
    EXPECT_EQ(f32_at(20), 2.0f);
    EXPECT_EQ(f32_at(24), 3.0f);
    EXPECT_EQ(f32_at(28), 4.0f);
    EXPECT_EQ(u32_at(32), 0x281E140Au);
    EXPECT_EQ(u32_at(36), 0u);
    // Bytes 0-15 stay untouched.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(list().primitive_buffer[size_t(i)], 0) << i;
}

// One field of an expected record: byte offset, and either a float or a word.
struct Field {
    int offset;
    bool is_float;
    double value;
};

struct Kind_Case {
    const char* name;
    std::function<bool(Renderer*)> write;
    Prim_Kind kind;
    int64_t record_size;
    std::vector<Field> fields;
};

TEST_F(DrawList, EveryKindWritesItsRecordLayout) {
    const float thickness = 3;
    std::vector<Kind_Case> cases = {
        {"rect", [](Renderer* r) { return add_rect(r, {5, 6}, {7, 8}, Some); }, Prim_Kind::Rect, 24,
         {{0, true, 5}, {4, true, 6}, {8, true, 7}, {12, true, 8}, {16, false, 0x281E140A}, {20, false, 0}}},
        {"rect textured",
         [](Renderer* r) { return add_rect_textured(r, 3, {1, 2}, {30, 40}, {0.25f, 0.5f}, {0.75f, 1}, Some); },
         Prim_Kind::Rect_Textured, 44,
         {{0, true, 1}, {4, true, 2}, {8, true, 30}, {12, true, 40}, {16, true, 0.25}, {20, true, 0.5},
          {24, true, 0.75}, {28, true, 1}, {32, false, 0x281E140A}, {36, false, 3}, {40, false, 0}}},
        {"rect rounded",
         [](Renderer* r) { return add_rect_rounded(r, {1, 2}, {20, 10}, Some, 0.5f, corner_bit(Rounded_Corner::Top_Right) | corner_bit(Rounded_Corner::Bottom_Left)); },
         Prim_Kind::Rect_Rounded, 28,
         {{0, true, 1}, {4, true, 2}, {8, true, 20}, {12, true, 10}, {16, false, 0x281E140A},
          {20, false, 127u | 0x0Au << 8}, {24, false, 0}}},
        {"rect rounded outline",
         [=](Renderer* r) { return add_rect_rounded_outline(r, {1, 2}, {20, 10}, Some, 1.0f, thickness, All_Corners); },
         Prim_Kind::Rect_Rounded_Outline, 32,
         {{0, true, 1}, {4, true, 2}, {8, true, 20}, {12, true, 10}, {16, false, 0x281E140A}, {20, true, 3},
          {24, false, 255u | 15u << 8}, {28, false, 0}}},
        {"circle", [](Renderer* r) { return add_circle(r, {50, 60}, 5, 2, Some); }, Prim_Kind::Circle, 24,
         {{0, true, 50}, {4, true, 60}, {8, true, 2}, {12, true, 5}, {16, false, 0x281E140A}, {20, false, 0}}},
        {"line", [](Renderer* r) { return add_line_aa(r, {1, 2}, {11, 12}, 2, Some); }, Prim_Kind::Line_AA, 28,
         {{0, true, 1}, {4, true, 2}, {8, true, 11}, {12, true, 12}, {16, true, 2}, {20, false, 0x281E140A},
          {24, false, 0}}},
        {"dashed line", [](Renderer* r) { return add_dashed_line(r, {1, 2}, {11, 2}, 2, 4, 3, Some); },
         Prim_Kind::Dashed_Line, 36,
         {{0, true, 1}, {4, true, 2}, {8, true, 11}, {12, true, 2}, {16, true, 2}, {20, true, 4}, {24, true, 3},
          {28, false, 0x281E140A}, {32, false, 0}}},
        {"colour ring", [](Renderer* r) { return add_color_ring(r, {40, 41}, 10, 20, 0.5f); }, Prim_Kind::Color_Ring,
         24, {{0, true, 40}, {4, true, 41}, {8, true, 10}, {12, true, 20}, {16, true, 0.5}, {20, false, 0}}},
    };
    for (const Kind_Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_draw_list(&list());
        ASSERT_TRUE(c.write(&renderer));
        ASSERT_EQ(list().vertex_len, 6);
        EXPECT_EQ(list().primitive_size, 16 + c.record_size);
        EXPECT_EQ(prim_record_size(c.kind), c.record_size);
        const uint32_t corners[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i) {
            Vertex w = list().vertex_buffer[size_t(i)];
            EXPECT_EQ(kind_of(w), c.kind);
            EXPECT_EQ(corner_of(w), corners[i]);
            EXPECT_EQ(record_of(w), 16);
        }
        for (const Field& f : c.fields) {
            if (f.is_float)
                EXPECT_FLOAT_EQ(f32_at(16 + f.offset), float(f.value)) << "offset " << f.offset;
            else
                EXPECT_EQ(u32_at(16 + f.offset), uint32_t(f.value)) << "offset " << f.offset;
        }
    }
}

TEST_F(DrawList, PerVertexKindsPointEachWordAtItsCornerRecord) {
    std::array<Vec2, 4> positions{Vec2{0, 0}, Vec2{10, 0}, Vec2{0, 10}, Vec2{10, 10}};
    std::array<Color, 4> colors{Color{1, 0, 0, 255}, Color{2, 0, 0, 255}, Color{3, 0, 0, 255}, Color{4, 0, 0, 255}};
    ASSERT_TRUE(add_vertex_quad(&renderer, positions, colors));
    EXPECT_EQ(list().primitive_size, 16 + 4 * 16);
    const int corners[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        Vertex w = list().vertex_buffer[size_t(i)];
        EXPECT_EQ(kind_of(w), Prim_Kind::Vertex);
        int64_t record = record_of(w);
        EXPECT_EQ(record, 16 + 16 * corners[i]);
        EXPECT_EQ(f32_at(record), positions[size_t(corners[i])][0]);
        EXPECT_EQ(f32_at(record + 4), positions[size_t(corners[i])][1]);
        EXPECT_EQ(u32_at(record + 8), color_word(colors[size_t(corners[i])]));
    }

    reset_draw_list(&list());
    std::array<Vec2, 4> uvs{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{1, 1}};
    ASSERT_TRUE(add_vertex_textured_quad(&renderer, 5, positions, uvs, Some));
    EXPECT_EQ(list().primitive_size, 16 + 4 * 28);
    EXPECT_EQ(list().commands.back().texture, 5u);
    const int64_t corner2 = record_of(list().vertex_buffer[2]);
    EXPECT_EQ(corner2, 16 + 2 * 28);
    EXPECT_EQ(kind_of(list().vertex_buffer[2]), Prim_Kind::Vertex_Textured);
    EXPECT_EQ(f32_at(corner2 + 4), 10.0f);
    EXPECT_EQ(f32_at(corner2 + 8), 0.0f);
    EXPECT_EQ(f32_at(corner2 + 12), 1.0f);
    EXPECT_EQ(u32_at(corner2 + 16), color_word(Some));
    EXPECT_EQ(u32_at(corner2 + 20), 5u);
    EXPECT_EQ(u32_at(corner2 + 24), 0u);

    reset_draw_list(&list());
    std::array<std::array<float, 4>, 4> hsva{};
    for (int i = 0; i < 4; ++i) hsva[size_t(i)] = {0.25f * float(i), 1, 0.5f, 1};
    ASSERT_TRUE(add_vertex_hsv_quad(&renderer, positions, hsva));
    EXPECT_EQ(list().primitive_size, 16 + 4 * 28);
    Vertex w = list().vertex_buffer[5];   // corner 3
    EXPECT_EQ(kind_of(w), Prim_Kind::Vertex_HSV);
    EXPECT_EQ(record_of(w), 16 + 3 * 28);
    EXPECT_FLOAT_EQ(f32_at(16 + 3 * 28 + 8), 0.75f);
    EXPECT_FLOAT_EQ(f32_at(16 + 3 * 28 + 16), 0.5f);
    EXPECT_EQ(u32_at(16 + 3 * 28 + 24), 0u);
}

TEST_F(DrawList, WriterRulesReplaceOrSkipPrimitives) {
    struct Case {
        const char* name;
        std::function<void(Renderer*)> write;
        int64_t words;
        Prim_Kind kind;        // of the record written, when words > 0
        int64_t record_size;
    };
    std::vector<Case> cases = {
        {"rounded with rounding 0", [](Renderer* r) { add_rect_rounded(r, {0, 0}, {9, 9}, Red, 0, All_Corners); }, 6,
         Prim_Kind::Rect, 24},
        {"rounded without corners", [](Renderer* r) { add_rect_rounded(r, {0, 0}, {9, 9}, Red, 1, 0); }, 6,
         Prim_Kind::Rect, 24},
        {"outline thickness 0",
         [](Renderer* r) { add_rect_rounded_outline(r, {0, 0}, {9, 9}, Red, 1, 0, All_Corners); }, 0,
         Prim_Kind::Invalid, 0},
        {"outline rounding 0 fills",
         [](Renderer* r) { add_rect_rounded_outline(r, {0, 0}, {9, 9}, Red, 0, 2, All_Corners); }, 6,
         Prim_Kind::Rect, 24},
        {"circle radii 0 and 0", [](Renderer* r) { add_circle(r, {5, 5}, 0, 0, Red); }, 0, Prim_Kind::Invalid, 0},
        {"line shorter than half a pixel", [](Renderer* r) { add_line_aa(r, {0, 0}, {0.4f, 0}, 1, Red); }, 0,
         Prim_Kind::Invalid, 0},
        {"line of half a pixel", [](Renderer* r) { add_line_aa(r, {0, 0}, {0.5f, 0}, 1, Red); }, 6, Prim_Kind::Line_AA,
         28},
        {"line thickness 0", [](Renderer* r) { add_line_aa(r, {0, 0}, {10, 0}, 0, Red); }, 0, Prim_Kind::Invalid, 0},
        {"poly-line of one point",
         [](Renderer* r) {
             Vec2 p[1] = {{1, 1}};
             add_poly_line_aa(r, p, Red, 1);
         },
         0, Prim_Kind::Invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_draw_list(&list());
        c.write(&renderer);
        EXPECT_EQ(list().vertex_len, c.words);
        EXPECT_EQ(list().primitive_size, 16 + c.record_size);
        if (c.words) {
            EXPECT_EQ(kind_of(list().vertex_buffer[0]), c.kind);
        }
    }

    reset_draw_list(&list());
    add_rect_rounded_outline(&renderer, {0, 0}, {20, 10}, Red, 1, 50, All_Corners);
    EXPECT_EQ(f32_at(16 + 20), 20.0f);
}

TEST_F(DrawList, PolyLinePlacesAndAdjacentSegments) {
    struct Case {
        int points;
        std::vector<int32_t> places;
    };
    const std::vector<Case> cases = {{2, {-1}}, {3, {-1, 1}}, {5, {-1, 0, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        reset_draw_list(&list());
        std::vector<Vec2> points;
        for (int i = 0; i < c.points; ++i) points.push_back({float(10 * i), float(i % 2)});
        ASSERT_TRUE(add_poly_line_aa(&renderer, points, Some, 2));
        size_t segments = c.places.size();
        ASSERT_EQ(list().vertex_len, int64_t(6 * segments));
        EXPECT_EQ(list().primitive_size, int64_t(16 + 32 * segments));
        EXPECT_EQ(list().commands.back().vertex_count, 6 * segments);
        for (size_t k = 0; k < segments; ++k) {
            int64_t record = 16 + 32 * int64_t(k);
            EXPECT_EQ(record_of(list().vertex_buffer[6 * k]), record);
            EXPECT_EQ(kind_of(list().vertex_buffer[6 * k + 4]), Prim_Kind::Poly_Line_AA);
            EXPECT_EQ(f32_at(record + 0), points[k][0]);
            EXPECT_EQ(f32_at(record + 8), points[k + 1][0]);
            EXPECT_EQ(f32_at(record + 12), points[k + 1][1]);
            EXPECT_EQ(f32_at(record + 16), 2.0f);
            EXPECT_EQ(u32_at(record + 20), color_word(Some));
            EXPECT_EQ(i32_at(record + 28), c.places[k]);
        }
    }
}

TEST_F(DrawList, CommandsFollowLayerAndTextureChanges) {
    add_rect(&renderer, {0, 0}, {1, 1}, Red);
    add_rect_textured(&renderer, 2, {0, 0}, {1, 1}, {0, 0}, {1, 1}, Red);
    add_rect_textured(&renderer, 2, {0, 0}, {1, 1}, {0, 0}, {1, 1}, Red);
    add_draw_command_on_change(&list(), 7);
    add_draw_command_on_change(&list(), 7);
    add_rect(&renderer, {0, 0}, {1, 1}, Red);
    ASSERT_EQ(list().commands.size(), 3u);
    EXPECT_EQ(list().commands[0].vertex_count, 6u);
    EXPECT_EQ(list().commands[1].texture, 2u);
    EXPECT_EQ(list().commands[1].vertex_count, 12u);
    EXPECT_EQ(list().commands[1].vertex_offset, 6u);
    // The layer command starts without texture, so the rect joins it.
    EXPECT_EQ(list().commands[2].z_index, 7);
    EXPECT_EQ(list().commands[2].texture, 0u);
    EXPECT_EQ(list().commands[2].vertex_offset, 18u);
    EXPECT_EQ(list().commands[2].vertex_count, 6u);
}

TEST_F(DrawList, EmptyFrameSortsToNoCommand) {
    sort_draw_commands(&list());
    EXPECT_TRUE(list().commands.empty());
    EXPECT_EQ(list().vertex_len, 0);
}

TEST_F(DrawList, SortOrdersLayersKeepsSubmissionOrderAndMergesTextures) {
    // Layers recorded as z 5, z 2, z 5; each rect carries its order in x.
    add_draw_command_on_change(&list(), 5);
    add_rect(&renderer, {1, 0}, {1, 1}, Red);
    add_draw_command_on_change(&list(), 2);
    add_rect(&renderer, {2, 0}, {1, 1}, Red);
    add_rect_textured(&renderer, 4, {3, 0}, {1, 1}, {0, 0}, {1, 1}, Red);
    add_draw_command_on_change(&list(), 5);
    add_rect(&renderer, {4, 0}, {1, 1}, Red);
    sort_draw_commands(&list());

    std::vector<float> order;
    for (int64_t i = 0; i < list().vertex_len; i += 6) order.push_back(f32_at(record_of(list().sorted_vertex_buffer[size_t(i)])));
    EXPECT_EQ(order, (std::vector<float>{2, 3, 1, 4}));
    int64_t total = 0;
    for (size_t i = 0; i < list().commands.size(); ++i) {
        const Draw_Command& c = list().commands[i];
        EXPECT_EQ(c.z_index, 0);
        EXPECT_EQ(c.vertex_offset, uint32_t(total));
        total += c.vertex_count;
        if (i > 0) {
            EXPECT_NE(c.texture, list().commands[i - 1].texture);
        }
    }
    EXPECT_EQ(total, list().vertex_len);
    // z 2 untextured, z 2 texture 4, then both z 5 runs merged into one.
    ASSERT_EQ(list().commands.size(), 3u);
    EXPECT_EQ(list().commands[2].vertex_count, 12u);
}

TEST_F(DrawList, SortIsStableForManyCommandsOfOneLayer) {
    // Alternating textures make one command per rect in two layers.
    for (int i = 0; i < 200; ++i) {
        add_draw_command_on_change(&list(), i % 2 ? 1 : -1);
        add_rect_textured(&renderer, Texture_Id(2 + i % 3), {float(i), 0}, {1, 1}, {0, 0}, {1, 1}, Red);
    }
    sort_draw_commands(&list());
    std::vector<float> xs;
    for (int64_t i = 0; i < list().vertex_len; i += 6) xs.push_back(f32_at(record_of(list().sorted_vertex_buffer[size_t(i)])));
    ASSERT_EQ(xs.size(), 200u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(xs[size_t(i)], float(2 * i));          // layer -1: the even ones in order
        EXPECT_EQ(xs[size_t(100 + i)], float(2 * i + 1)); // then layer 1
    }
}

TEST_F(DrawList, ClipsAreCutAndReferencedByLaterPrimitives) {
    _internal_add_clip_rect(&renderer, {10, 10, 100, 50}, false);
    ASSERT_EQ(list().clip_rect_stack.size(), 1u);
    const uint32_t outer = list().clip_rect_stack.back().offset;
    EXPECT_EQ(outer, 16u / 4);
    EXPECT_EQ(list().primitive_size, 32);

    _internal_add_clip_rect(&renderer, {50, 0, 100, 30}, true);
    const Clip_Rect* cut = list().clip_rect_stack.back().rect;
    EXPECT_EQ(cut->x, 50);
    EXPECT_EQ(cut->y, 10);
    EXPECT_EQ(cut->w, 60);
    EXPECT_EQ(cut->h, 20);
    const uint32_t inner = list().clip_rect_stack.back().offset;
    add_rect(&renderer, {0, 0}, {5, 5}, Red);
    int64_t rect = record_of(list().vertex_buffer[0]);
    list().clip_rect_stack.pop_back();
    EXPECT_EQ(u32_at(rect + 20), inner);   // the record keeps the clip it was drawn with
    add_rect(&renderer, {0, 0}, {5, 5}, Red);
    EXPECT_EQ(u32_at(record_of(list().vertex_buffer[6]) + 20), outer);

    // A disjoint child hides everything.
    _internal_add_clip_rect(&renderer, {500, 500, 10, 10}, true);
    EXPECT_LE(list().clip_rect_stack.back().rect->w, 0);
    list().clip_rect_stack.pop_back();
    // Without intersect the rectangle is kept as given.
    _internal_add_clip_rect(&renderer, {500, 500, 10, 10}, false);
    EXPECT_EQ(list().clip_rect_stack.back().rect->w, 10);
}

TEST_F(DrawList, RoundedClipRecordCarriesBitAndRounding) {
    _internal_add_clip_rect_rounded(&renderer, {0, 0, 40, 20}, 0.5f, All_Corners, false);
    const Clip_Rect_Info& info = list().clip_rect_stack.back();
    EXPECT_EQ(info.offset, (16u / 4) | Clip_Rounded_Bit);
    EXPECT_EQ(info.rounding, 127);
    EXPECT_EQ(list().primitive_size, 36);
    EXPECT_EQ(list().primitive_buffer[32], 127);
    EXPECT_EQ(list().primitive_buffer[33], 15);
    add_circle(&renderer, {5, 5}, 3, 0, Red);
    EXPECT_EQ(u32_at(36 + 20), info.offset);

    // No corners, or a rounding under 1/255, makes a plain clip.
    _internal_add_clip_rect_rounded(&renderer, {0, 0, 40, 20}, 0.001f, All_Corners, false);
    EXPECT_EQ(list().clip_rect_stack.back().offset & Clip_Rounded_Bit, 0u);
    _internal_add_clip_rect_rounded(&renderer, {0, 0, 40, 20}, 1, 0, false);
    EXPECT_EQ(list().clip_rect_stack.back().offset & Clip_Rounded_Bit, 0u);
    EXPECT_EQ(list().clip_rect_stack.back().rounding, 0);
}

TEST_F(DrawList, FullVertexBufferDropsThePrimitive) {
    list().vertex_len = Vertex_Buffer_Capacity - 5;
    const int64_t bytes = list().primitive_size;
    EXPECT_FALSE(add_rect(&renderer, {0, 0}, {1, 1}, Red));
    EXPECT_FALSE(add_rect_rounded(&renderer, {0, 0}, {9, 9}, Red, 1, All_Corners));
    Vec2 points[2] = {{0, 0}, {5, 5}};
    EXPECT_FALSE(add_poly_line_aa(&renderer, points, Red, 1));
    EXPECT_EQ(list().vertex_len, Vertex_Buffer_Capacity - 5);
    EXPECT_EQ(list().primitive_size, bytes);
    list().vertex_len = Vertex_Buffer_Capacity - 6;
    EXPECT_TRUE(add_rect(&renderer, {0, 0}, {1, 1}, Red));
    EXPECT_EQ(list().vertex_len, Vertex_Buffer_Capacity);
}

TEST_F(DrawList, FullPrimitiveBufferDropsThePrimitiveBeforeAnyWordIsWritten) {
    list().primitive_size = Primitive_Buffer_Capacity - 40;
    EXPECT_FALSE(add_rect_textured(&renderer, 2, {0, 0}, {1, 1}, {0, 0}, {1, 1}, Red));   // 44 bytes
    EXPECT_EQ(list().vertex_len, 0);
    uint32_t words_in_commands = 0;
    for (const Draw_Command& c : list().commands) words_in_commands += c.vertex_count;
    EXPECT_EQ(words_in_commands, 0u);
    EXPECT_EQ(list().primitive_size, Primitive_Buffer_Capacity - 40);

    // A poly-line whose segments do not all fit is dropped whole.
    Vec2 points[3] = {{0, 0}, {5, 5}, {9, 0}};   // 64 bytes
    EXPECT_FALSE(add_poly_line_aa(&renderer, points, Red, 1));
    EXPECT_EQ(list().vertex_len, 0);

    EXPECT_TRUE(add_line_aa(&renderer, {0, 0}, {5, 5}, 1, Red));   // 28 bytes fit
    EXPECT_EQ(list().vertex_len, 6);
    EXPECT_EQ(list().primitive_size, Primitive_Buffer_Capacity - 12);
    EXPECT_FALSE(add_rect(&renderer, {0, 0}, {1, 1}, Red));
    EXPECT_EQ(list().vertex_len, 6);
    // The empty commands left by drops are skipped by the sort.
    sort_draw_commands(&list());
    ASSERT_EQ(list().commands.size(), 1u);
    EXPECT_EQ(list().commands[0].vertex_count, 6u);

    // A clip that no longer fits repeats its parent instead of clipping nothing.
    reset_draw_list(&list());
    _internal_add_clip_rect(&renderer, {0, 0, 10, 10}, false);
    uint32_t parent = list().clip_rect_stack.back().offset;
    list().primitive_size = Primitive_Buffer_Capacity - 8;
    _internal_add_clip_rect(&renderer, {0, 0, 5, 5}, true);
    EXPECT_EQ(list().clip_rect_stack.size(), 2u);
    EXPECT_EQ(current_clip(&list()), parent);
}

}  // namespace
