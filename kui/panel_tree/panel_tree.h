#pragma once
// The panel tree: a binary tree of splits whose leaves are the project
// panels, kept in 64 node slots. Each frame the tree is laid out into
// splitters and leaf rectangles; panels find their rectangle by name; a panel
// dragged by its header docks beside another. Layouts are stored as base64
// strings of the 321-byte layout record.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kui/layout.h"

namespace kui {
struct Context;
}

namespace kui_panel_tree {

using Handle = uint8_t;
using Id = uint32_t;

enum class Tag : uint8_t { Empty = 0, Horizontal_Split = 1, Vertical_Split = 2, Leaf = 3 };

// A 4-byte payload and its tag. Splits hold their first child (left or top)
// in byte 0, the second (right or bottom) in byte 1 and the first child's
// fraction as a little-endian half float in bytes 2-3; a leaf holds its panel
// id, little-endian.
struct Node {
    std::array<uint8_t, 4> payload{};
    Tag tag = Tag::Empty;
};
static_assert(sizeof(Node) == 5);

constexpr int slot_count = 64;
constexpr size_t layout_record_size = 1 + slot_count * sizeof(Node);
static_assert(layout_record_size == 321);

struct Panel_Tree {
    Handle root = 0;
    std::array<Node, slot_count> nodes{};
    Handle dragged = 0;
    Handle hovered = 0;
    std::unordered_map<Handle, kui::Rect> rects;
    std::unordered_map<Id, Handle> handles;
};

// The 32-bit FNV-1 hash of the panel's name.
Id panel_id(std::string_view name);

// IEEE half floats (round to nearest even).
uint16_t float_to_half(float value);
float half_to_float(uint16_t half);

// Node building.
Node make_leaf(Id id);
Node make_split(Tag kind, Handle first, Handle second, uint16_t split);
Handle first_child(const Node& n);
Handle second_child(const Node& n);
uint16_t split_of(const Node& n);
Id leaf_id(const Node& n);

// The first empty slot among 1..63, 0 when there is none.
Handle free_slot(const Panel_Tree& tree);
// Puts a new leaf beside leaf `target`: the old content moves to a free slot
// and the target becomes a split of the kind (fraction 0.5) with the moved
// content and `new_leaf` in that order, or the other way round with
// new_first. False (nothing changed) when no slot is free.
bool split_leaf(Panel_Tree& tree, Handle target, Handle new_leaf, Tag kind, bool new_first);

// Lays the subtree out in the next layout rectangle.
void process_node(kui::Context* ctx, Panel_Tree* tree, Handle handle);
// Queues the named panel's rectangle of this frame as the next layout cell
// and returns its handle; without a tree nothing is queued and 0 returned.
Handle queue_panel_rect(kui::Context* ctx, Panel_Tree* tree, std::string_view name);
// The first split below `from` (depth first, first child first) whose child
// is `child`; null when none is.
Node* find_parent(Panel_Tree* tree, Handle from, Handle child);

enum class Side : uint8_t { Top = 0, Bottom = 1, Left = 2, Right = 3 };
// The edge of the rectangle nearest to the point; ties go to the earlier of
// top, bottom, left, right.
Side drop_side(const kui::Rect& target, std::array<int32_t, 2> mouse);
// Docks the dragged leaf at the target's side; false (nothing changed) when
// the drop cannot be made.
bool dock(Panel_Tree& tree, Handle dragged, Handle target, Side side);
// The drag feedback and the drop, once a frame after the panels drew.
void drag_and_drop(kui::Context* ctx, Panel_Tree* tree);

// The layout record: the root byte, then the 64 slots.
std::array<uint8_t, layout_record_size> layout_record(const Panel_Tree& tree);
// The record's bytes (cut to 321, the rest zero) into the tree.
void set_layout_record(Panel_Tree& tree, std::span<const uint8_t> bytes);
// The stored layout string: base64 of the record without its trailing zeros.
std::string stored_layout_string(const Panel_Tree& tree);
// Whether the tree is one the layout pass can draw: handles 1..63, known
// tags, every slot reached once from the root, and the leaves exactly the
// given panel ids, each once.
bool tree_is_valid(const Panel_Tree& tree, std::span<const Id> panels);
// Decodes a stored layout string into the tree when it is valid base64 and
// yields a valid tree; false leaves the tree unchanged.
bool load_stored_layout(Panel_Tree& tree, std::string_view text, std::span<const Id> panels);

}  // namespace kui_panel_tree
