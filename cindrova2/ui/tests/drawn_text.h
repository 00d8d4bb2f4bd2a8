#pragma once
// What a frame drew, found by its text in the toolkit's lookup list (the
// context records it while lookup.active is set).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kui/kui.h"
#include "kui/renderer/draw_list.h"

namespace ui_test {

// The rectangle of a text drawn exactly so; x -1 when none.
inline kui::Rect drawn_text(const kui::Context* ctx, std::string_view s) {
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str == s) return it.rect;
    return {-1, -1, 0, 0};
}

// Whether a drawn line begins with the text (wrapped messages).
inline bool drawn_starting(const kui::Context* ctx, std::string_view s) {
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str.starts_with(s)) return true;
    return false;
}

// The text, or its start when it was shortened to fit ("Viewport Qual...").
inline kui::Rect drawn_text_start(const kui::Context* ctx, std::string_view s) {
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str.size() > 3 && it.str.ends_with("...") &&
            s.starts_with(std::string_view(it.str).substr(0, it.str.size() - 3)))
            return it.rect;
    return drawn_text(ctx, s);
}

// A label drawn in pieces (its matches highlighted) counts as one text:
// pieces that follow each other on a line are joined. The rectangle of the
// first piece of the last run that reads so; x -1 when none.
inline kui::Rect drawn_label_rect(const kui::Context* ctx, std::string_view s) {
    std::string run;
    kui::Rect first{-1, -1, 0, 0}, last{-100, -100, 0, 0}, found{-1, -1, 0, 0};
    // A run counts once it is complete: when the next piece starts another.
    const auto end_run = [&] {
        if (!run.empty() && run == s) found = first;
    };
    for (const kui::Lookup_Item& it : ctx->lookup.items) {
        if (it.type != kui::Lookup_Item_Type::Text) continue;
        if (!run.empty() && it.rect.y == last.y && std::abs(it.rect.x - (last.x + last.w)) <= 1) {
            run += it.str;
        } else {
            end_run();
            run = it.str;
            first = it.rect;
        }
        last = it.rect;
    }
    end_run();
    return found;
}
inline bool drawn_label(const kui::Context* ctx, std::string_view s) { return drawn_label_rect(ctx, s).x >= 0; }

// One primitive of the frame's draw list: its kind and the words of its
// record (a rectangle's position first; a textured one's colour at byte 32).
struct Drawn_Primitive {
    kui_renderer::Prim_Kind kind;
    const uint8_t* record;
    float f32(int offset) const {
        float v = 0;
        std::memcpy(&v, record + offset, 4);
        return v;
    }
    uint32_t u32(int offset) const {
        uint32_t v = 0;
        std::memcpy(&v, record + offset, 4);
        return v;
    }
};
inline std::vector<Drawn_Primitive> drawn_primitives(const kui::Context* ctx) {
    std::vector<Drawn_Primitive> out;
    const kui_renderer::Draw_List* l = ctx->renderer.draw_list;
    for (int64_t i = 0; i < l->vertex_len; i++) {
        const uint32_t word = l->vertex_buffer[size_t(i)];
        out.push_back({kui_renderer::Prim_Kind(word & 63), l->primitive_buffer.data() + int64_t(word >> 8) * 4});
    }
    return out;
}

}  // namespace ui_test
