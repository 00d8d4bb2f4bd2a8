#include "kui/panel_tree/panel_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/base64.h"
#include "kui/draw.h"
#include "kui/kui.h"
#include "kui/panel_tree/splitter.h"

namespace kui_panel_tree {

namespace {

constexpr uint16_t half_of_one_half = 0x3800;

bool is_split(const Node& n) { return n.tag == Tag::Horizontal_Split || n.tag == Tag::Vertical_Split; }

bool valid_handle(Handle h) { return h >= 1 && h < slot_count; }

}  // namespace

Id panel_id(std::string_view name) {
    uint32_t h = 0x811c9dc5u;
    for (char c : name) {
        h *= 16777619u;
        h ^= uint8_t(c);
    }
    return h;
}

uint16_t float_to_half(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = int32_t((bits >> 23) & 0xff);
    uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 0xff) return uint16_t(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    int32_t e = exponent - 127 + 15;
    if (e >= 0x1f) return uint16_t(sign | 0x7c00u);
    if (e <= 0) {
        if (e < -10) return uint16_t(sign);
        mantissa |= 0x800000u;
        const uint32_t shift = uint32_t(14 - e);
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (half & 1))) half++;
        return uint16_t(sign | half);
    }
    uint32_t half = (uint32_t(e) << 10) | (mantissa >> 13);
    const uint32_t rest = mantissa & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1))) half++;
    return uint16_t(sign | half);
}

float half_to_float(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1f;
    const uint32_t mantissa = h & 0x3ffu;
    float out;
    if (exponent == 0) {
        out = std::ldexp(float(mantissa), -24);
        if (sign) out = -out;
        return out;
    }
    uint32_t bits;
    if (exponent == 0x1f) bits = sign | 0x7f800000u | (mantissa << 13);
    else bits = sign | ((exponent - 15 + 127) << 23) | (mantissa << 13);
    std::memcpy(&out, &bits, 4);
    return out;
}

Node make_leaf(Id id) {
    Node n;
    n.payload = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    n.tag = Tag::Leaf;
    return n;
}

Node make_split(Tag kind, Handle first, Handle second, uint16_t split) {
    Node n;
    n.payload = {first, second, uint8_t(split), uint8_t(split >> 8)};
    n.tag = kind;
    return n;
}

Handle first_child(const Node& n) { return n.payload[0]; }
Handle second_child(const Node& n) { return n.payload[1]; }
uint16_t split_of(const Node& n) { return uint16_t(n.payload[2] | (n.payload[3] << 8)); }
Id leaf_id(const Node& n) {
    return Id(n.payload[0]) | (Id(n.payload[1]) << 8) | (Id(n.payload[2]) << 16) | (Id(n.payload[3]) << 24);
}

Handle free_slot(const Panel_Tree& tree) {
    for (int h = 1; h < slot_count; h++)
        if (tree.nodes[size_t(h)].tag == Tag::Empty) return Handle(h);
    return 0;
}

bool split_leaf(Panel_Tree& tree, Handle target, Handle new_leaf, Tag kind, bool new_first) {
    const Handle moved = free_slot(tree);
    if (moved == 0) return false;
    tree.nodes[moved] = tree.nodes[target];
    tree.nodes[target] = new_first ? make_split(kind, new_leaf, moved, half_of_one_half)
                                   : make_split(kind, moved, new_leaf, half_of_one_half);
    return true;
}

void process_node(kui::Context* ctx, Panel_Tree* tree, Handle handle) {
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(handle)));
    Node& n = tree->nodes[handle];
    if (n.tag == Tag::Leaf) {
        const kui::Rect r = kui::layout_next(ctx, true);
        tree->handles[leaf_id(n)] = handle;
        tree->rects[handle] = r;
        const kui::Rect* clip = kui::current_clip(ctx);
        if (kui::point_in_rect(ctx->io.mouse_pos, r) && kui::current_window(ctx) == ctx->hover_window &&
            (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)))
            tree->hovered = handle;
    } else if (is_split(n)) {
        double split = double(half_to_float(split_of(n)));
        kui::splitter(ctx, "", 0.5, false, &split, n.tag == Tag::Vertical_Split);
        const uint16_t stored = float_to_half(float(split));
        n.payload[2] = uint8_t(stored);
        n.payload[3] = uint8_t(stored >> 8);
        const Handle a = first_child(n), b = second_child(n);
        process_node(ctx, tree, a);
        process_node(ctx, tree, b);
    }
    kui::pop_id(ctx);
}

Handle queue_panel_rect(kui::Context* ctx, Panel_Tree* tree, std::string_view name) {
    if (!tree) return 0;
    const auto h = tree->handles.find(panel_id(name));
    const Handle handle = h == tree->handles.end() ? 0 : h->second;
    const auto r = tree->rects.find(handle);
    const kui::Rect rect = r == tree->rects.end() ? kui::Rect{} : r->second;
    kui::layout_push_rect(ctx, rect);
    return handle;
}

namespace {

Node* find_parent_bounded(Panel_Tree* tree, Handle from, Handle child, int depth) {
    if (!valid_handle(from) || depth > slot_count) return nullptr;
    Node& n = tree->nodes[from];
    if (!is_split(n)) return nullptr;
    if (first_child(n) == child || second_child(n) == child) return &n;
    if (Node* p = find_parent_bounded(tree, first_child(n), child, depth + 1)) return p;
    return find_parent_bounded(tree, second_child(n), child, depth + 1);
}

}  // namespace

Node* find_parent(Panel_Tree* tree, Handle from, Handle child) { return find_parent_bounded(tree, from, child, 0); }

Side drop_side(const kui::Rect& t, std::array<int32_t, 2> m) {
    const int32_t distances[4] = {std::abs(t.y - m[1]), std::abs(t.y + t.h - m[1]), std::abs(t.x - m[0]),
                                  std::abs(t.x + t.w - m[0])};
    int best = 0;
    for (int i = 1; i < 4; i++)
        if (distances[i] < distances[best]) best = i;
    return Side(best);
}

bool dock(Panel_Tree& tree, Handle dragged, Handle target, Side side) {
    if (!valid_handle(dragged) || !valid_handle(target) || dragged == target) return false;
    if (tree.nodes[dragged].tag != Tag::Leaf || tree.nodes[target].tag != Tag::Leaf) return false;
    Node* parent = find_parent(&tree, tree.root, dragged);
    if (!parent) return false;
    const Handle n = free_slot(tree);
    if (n == 0) return false;
    tree.nodes[n] = make_leaf(leaf_id(tree.nodes[dragged]));
    const bool vertical = side == Side::Top || side == Side::Bottom;
    const bool new_first = side == Side::Top || side == Side::Left;
    if (!split_leaf(tree, target, n, vertical ? Tag::Vertical_Split : Tag::Horizontal_Split, new_first)) {
        tree.nodes[n] = Node{};
        return false;
    }
    // The parent takes over the sibling's content; both former children empty.
    parent = find_parent(&tree, tree.root, dragged);
    const Handle sibling = first_child(*parent) == dragged ? second_child(*parent) : first_child(*parent);
    *parent = tree.nodes[sibling];
    tree.nodes[sibling] = Node{};
    tree.nodes[dragged] = Node{};
    return true;
}

void drag_and_drop(kui::Context* ctx, Panel_Tree* tree) {
    if (tree->dragged == 0) return;
    const kui::Style& st = ctx->style;
    const kui::Io& io = ctx->io;
    const Handle target = tree->hovered;
    if (io.mouse_down == kui::bit(kui::Mouse_Button::Left)) {
        if (const auto r = tree->rects.find(tree->dragged); r != tree->rects.end()) {
            kui_renderer::Color c = st.color(kui::Color_Id::Background4);
            c.a = uint8_t(double(c.a) * 0.6);
            kui::draw_rect(ctx, r->second, c);
        }
        const auto t = tree->rects.find(target);
        if (target != 0 && target != tree->dragged && t != tree->rects.end()) {
            const kui::Rect r = t->second;
            const Side side = drop_side(r, io.mouse_pos);
            kui::Rect half = r, edge = r;
            const int32_t d = st.size(kui::Size_Id::Divider);
            switch (side) {
                case Side::Top: half.h = r.h / 2; edge.h = d; break;
                case Side::Bottom: half.y = r.y + r.h / 2; half.h = r.h - r.h / 2; edge.y = r.y + r.h - d; edge.h = d; break;
                case Side::Left: half.w = r.w / 2; edge.w = d; break;
                case Side::Right: half.x = r.x + r.w / 2; half.w = r.w - r.w / 2; edge.x = r.x + r.w - d; edge.w = d; break;
            }
            kui_renderer::Color accent = st.color(kui::Color_Id::Accent);
            kui_renderer::Color faint = accent;
            faint.a = uint8_t(double(accent.a) * 0.2);
            kui::draw_rect(ctx, half, faint);
            kui::draw_rect(ctx, edge, accent);
        }
        return;
    }
    if (target != 0 && target != tree->dragged) {
        if (const auto t = tree->rects.find(target); t != tree->rects.end())
            dock(*tree, tree->dragged, target, drop_side(t->second, io.mouse_pos));
    }
    tree->dragged = 0;
}

std::array<uint8_t, layout_record_size> layout_record(const Panel_Tree& tree) {
    std::array<uint8_t, layout_record_size> out{};
    out[0] = tree.root;
    for (int i = 0; i < slot_count; i++) {
        const Node& n = tree.nodes[size_t(i)];
        std::memcpy(&out[1 + size_t(i) * 5], n.payload.data(), 4);
        out[1 + size_t(i) * 5 + 4] = uint8_t(n.tag);
    }
    return out;
}

void set_layout_record(Panel_Tree& tree, std::span<const uint8_t> bytes) {
    std::array<uint8_t, layout_record_size> record{};
    if (!bytes.empty()) std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), record.size()));
    tree.root = record[0];
    for (int i = 0; i < slot_count; i++) {
        Node& n = tree.nodes[size_t(i)];
        std::memcpy(n.payload.data(), &record[1 + size_t(i) * 5], 4);
        n.tag = Tag(record[1 + size_t(i) * 5 + 4]);
    }
}

std::string stored_layout_string(const Panel_Tree& tree) {
    const std::array<uint8_t, layout_record_size> record = layout_record(tree);
    size_t n = record.size();
    while (n > 0 && record[n - 1] == 0) n--;
    return base::base64_encode(record.data(), n);
}

bool tree_is_valid(const Panel_Tree& tree, std::span<const Id> panels) {
    for (const Node& n : tree.nodes)
        if (uint8_t(n.tag) > uint8_t(Tag::Leaf)) return false;
    if (tree.nodes[0].tag != Tag::Empty) return false;
    std::array<bool, slot_count> reached{};
    std::vector<Id> leaves;
    std::vector<Handle> stack{tree.root};
    while (!stack.empty()) {
        const Handle h = stack.back();
        stack.pop_back();
        if (!valid_handle(h) || reached[h]) return false;
        reached[h] = true;
        const Node& n = tree.nodes[h];
        if (n.tag == Tag::Empty) return false;
        if (n.tag == Tag::Leaf) {
            leaves.push_back(leaf_id(n));
        } else {
            stack.push_back(second_child(n));
            stack.push_back(first_child(n));
        }
    }
    if (leaves.size() != panels.size()) return false;
    for (Id id : panels)
        if (std::count(leaves.begin(), leaves.end(), id) != 1) return false;
    return true;
}

bool load_stored_layout(Panel_Tree& tree, std::string_view text, std::span<const Id> panels) {
    std::vector<uint8_t> bytes;
    if (!base::base64_decode(text, &bytes)) return false;
    Panel_Tree candidate;
    set_layout_record(candidate, bytes);
    if (!tree_is_valid(candidate, panels)) return false;
    tree.root = candidate.root;
    tree.nodes = candidate.nodes;
    return true;
}

}  // namespace kui_panel_tree
