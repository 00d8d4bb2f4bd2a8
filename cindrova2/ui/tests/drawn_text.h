#pragma once
// What a frame drew, found by its text in the toolkit's lookup list (the
// context records it while lookup.active is set).
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kui/kui.h"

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

}  // namespace ui_test
