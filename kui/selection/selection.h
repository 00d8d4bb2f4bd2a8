#pragma once
// Selection sets: which items of an editor are selected across frames, the
// click rules (plain, Ctrl, right press), the marquee rules, and the purge of
// items that stopped existing. Generic over the item key. The editor calls
// every frame: begin_items, then per visible item its interaction (with the
// item's id as the last id) and update_item, then kui::selection for the
// marquee, then purge_untouched_items.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "kui/kui.h"

namespace graph {
struct Node;
}

namespace kui {
// The marquee: starts on a left press on empty space (no active widget, no
// Shift or Alt), spans the press and the mouse while the left button alone
// is held, and fades out over 0.2 s after release.
void selection(Context* ctx, Rect* rect, bool* active);
}  // namespace kui

namespace kui_selection {

template <class K, class Hash = std::hash<K>>
struct Selection {
    std::unordered_map<K, bool, Hash> previous;  // the selection when a Ctrl marquee started
    std::unordered_map<K, bool, Hash> selected;
    std::unordered_map<K, bool, Hash> touched;   // reported since begin_items
    bool marquee_was_active = false;
    bool marquee_active = false;
    bool changed = false;  // a click changed the selection; the owner clears it
    kui::Rect marquee;
    kui::Modifiers press_modifiers = 0;  // held at the last left press
};

inline bool only_ctrl(const kui::Context* ctx) { return ctx->io.modifiers == kui::bit(kui::Modifier_Key::Ctrl); }

template <class K, class H>
void select(Selection<K, H>* s, const K& key) {
    s->selected[key] = true;
}

template <class K, class H>
bool is_selected(const Selection<K, H>* s, const K& key) {
    auto found = s->selected.find(key);
    return found != s->selected.end() && found->second;
}

template <class K, class H>
void begin_items(Selection<K, H>* s, kui::Context* ctx) {
    if (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left)) s->press_modifiers = ctx->io.modifiers;
    if (s->marquee_active) {
        if (!s->marquee_was_active) {
            s->previous.clear();
            if (only_ctrl(ctx))
                for (const auto& [k, v] : s->selected) s->previous[k] = v;
        }
        s->selected.clear();
    }
    s->marquee_was_active = s->marquee_active;
    s->touched.clear();
}

// Plain click: the item alone (a selected item keeps the whole selection, so
// a group can be dragged); Ctrl alone toggles it. Ctrl with another modifier
// counts as a plain click.
template <class K, class H>
void click_item(kui::Context* ctx, Selection<K, H>* s, const K& key) {
    if (is_selected(s, key)) {
        if (only_ctrl(ctx)) s->selected.erase(key);
    } else {
        if (!only_ctrl(ctx)) s->selected.clear();
        select(s, key);
    }
    s->changed = true;
}

// An all-zero rect means the last widget rect.
template <class K, class H>
void update_item(kui::Context* ctx, Selection<K, H>* s, const K& key, kui::Rect rect) {
    s->touched[key] = true;
    const kui::Mouse_Buttons lr = kui::bit(kui::Mouse_Button::Left) | kui::bit(kui::Mouse_Button::Right);
    if (ctx->active_id == ctx->last_id && (ctx->io.mouse_pressed & lr)) click_item(ctx, s, key);
    if (!s->marquee_active) return;
    if (rect == kui::Rect{}) rect = ctx->last_rect;
    const kui::Rect& m = s->marquee;
    bool inside = std::max(rect.x, m.x) < std::min(rect.x + rect.w, m.x + m.w) &&
                  std::max(rect.y, m.y) < std::min(rect.y + rect.h, m.y + m.h);
    auto prev = s->previous.find(key);
    if (prev != s->previous.end() && prev->second) inside = !inside;
    if (inside)
        select(s, key);
    else
        s->selected.erase(key);
}

template <class K, class H>
void purge_untouched_items(Selection<K, H>* s, kui::Context*) {
    std::vector<K> gone;
    for (const auto& [k, v] : s->selected)
        if (!s->touched.count(k)) gone.push_back(k);
    for (const K& k : gone) s->selected.erase(k);
}

template <class K, class H>
void delete_selection(Selection<K, H>* s) {
    s->selected = {};
    s->previous = {};
    s->touched = {};
}

// 8-byte keys: a curve key's address, a gradient key's index.
using Key_Selection = Selection<uint64_t>;

// Items of the node-graph editor: a tag from 1 to 3 and a value.
struct Item_Ref {
    uint8_t tag = 0;
    uint64_t value = 0;
    bool operator==(const Item_Ref&) const = default;
};
struct Item_Ref_Hash {
    size_t operator()(const Item_Ref& r) const { return std::hash<uint64_t>{}(r.value * 4 + r.tag); }
};
using Graph_Selection = Selection<Item_Ref, Item_Ref_Hash>;

// The per-key-type names the editors use.
inline bool get_item_state(const Key_Selection* s, uint64_t key) { return is_selected(s, key); }
inline void select_gradient_key(kui::Context* ctx, Key_Selection* s, uint64_t key) { click_item(ctx, s, key); }
inline void update_item_in_graph(kui::Context* ctx, Graph_Selection* s, const Item_Ref& key, kui::Rect rect) {
    update_item(ctx, s, key, rect);
}

// Selects every key (by address) of the parameter's automation lanes: all
// four lanes when lane is negative, else that lane.
void select_timeline_key(Key_Selection* s, const graph::Node* node, int64_t parameter, int lane);

}  // namespace kui_selection

namespace kui {
inline bool selection_contains(const kui_selection::Key_Selection* s, uint64_t key) {
    return kui_selection::is_selected(s, key);
}
}  // namespace kui
