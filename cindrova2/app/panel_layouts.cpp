#include "cindrova2/app/panel_layouts.h"

#include <algorithm>

#include "base/log.h"

namespace cindrova2 {

namespace pt = kui_panel_tree;

namespace {

const std::array<pt::Id, 4> panel_ids = {pt::panel_id("viewport"), pt::panel_id("timeline"), pt::panel_id("graph"),
                                         pt::panel_id("parameters")};

// The tree of "Legacy": graph above parameters on the left and the viewport
// on the right, above a full-width timeline.
void legacy_layout(pt::Panel_Tree& t) {
    t = pt::Panel_Tree{};
    t.root = 1;
    t.nodes[1] = pt::make_split(pt::Tag::Vertical_Split, 8, 9, 0x397a);
    t.nodes[8] = pt::make_split(pt::Tag::Horizontal_Split, 3, 2, 0x387a);
    t.nodes[3] = pt::make_split(pt::Tag::Vertical_Split, 7, 6, 0x3800);
    t.nodes[2] = pt::make_leaf(pt::panel_id("viewport"));
    t.nodes[6] = pt::make_leaf(pt::panel_id("parameters"));
    t.nodes[7] = pt::make_leaf(pt::panel_id("graph"));
    t.nodes[9] = pt::make_leaf(pt::panel_id("timeline"));
}

// "Flipped": graph above parameters on the left half, viewport above
// timeline on the right; slots 1 to 9 keep unreachable nodes of "Legacy".
void flipped_layout(pt::Panel_Tree& t) {
    legacy_layout(t);
    t.root = 4;
    t.nodes[4] = pt::make_split(pt::Tag::Horizontal_Split, 10, 5, 0x3800);
    t.nodes[10] = pt::make_split(pt::Tag::Vertical_Split, 15, 16, 0x3800);
    t.nodes[5] = pt::make_split(pt::Tag::Vertical_Split, 14, 13, 0x3800);
    t.nodes[15] = pt::make_leaf(pt::panel_id("graph"));
    t.nodes[16] = pt::make_leaf(pt::panel_id("parameters"));
    t.nodes[14] = pt::make_leaf(pt::panel_id("viewport"));
    t.nodes[13] = pt::make_leaf(pt::panel_id("timeline"));
}

std::string preset_string(void (*build)(pt::Panel_Tree&)) {
    pt::Panel_Tree t;
    build(t);
    return pt::stored_layout_string(t);
}

}  // namespace

std::span<const pt::Id> project_panel_ids() { return panel_ids; }

void default_panel_layout(pt::Panel_Tree& t) {
    t.root = 0;
    t.nodes.fill(pt::Node{});
    const pt::Handle root = pt::free_slot(t);
    t.nodes[root] = pt::make_leaf(pt::panel_id("viewport"));
    t.root = root;
    const auto beside = [&t](pt::Handle target, std::string_view name, pt::Tag kind) {
        const pt::Handle leaf = pt::free_slot(t);
        t.nodes[leaf] = pt::make_leaf(pt::panel_id(name));
        pt::split_leaf(t, target, leaf, kind, false);
    };
    beside(root, "graph", pt::Tag::Horizontal_Split);
    const pt::Handle left = pt::first_child(t.nodes[root]), right = pt::second_child(t.nodes[root]);
    beside(left, "timeline", pt::Tag::Vertical_Split);
    beside(right, "parameters", pt::Tag::Vertical_Split);
}

std::span<const Preset_Layout> preset_layouts() {
    static const std::array<Preset_Layout, 3> presets = {
        Preset_Layout{"Default", preset_string([](pt::Panel_Tree& t) { default_panel_layout(t); })},
        Preset_Layout{"Legacy", preset_string(&legacy_layout)},
        Preset_Layout{"Flipped", preset_string(&flipped_layout)},
    };
    return presets;
}

std::string_view layout_preset_name(const pt::Panel_Tree& tree) {
    const std::string text = pt::stored_layout_string(tree);
    for (const Preset_Layout& p : preset_layouts())
        if (p.text == text) return p.name;
    return "Custom";
}

bool load_layout_or_default(pt::Panel_Tree& tree, std::string_view text) {
    if (!text.empty() && pt::load_stored_layout(tree, text, panel_ids)) return true;
    if (!text.empty()) log_warn("The stored panel layout is not valid; the default layout is used");
    default_panel_layout(tree);
    return false;
}

void switch_layout(pt::Panel_Tree& tree, std::array<std::string, LAYOUT_SLOTS>& slots, int64_t* index, int64_t n) {
    *index = std::clamp<int64_t>(*index, 0, int64_t(LAYOUT_SLOTS) - 1);
    slots[size_t(*index)] = pt::stored_layout_string(tree);
    *index = std::clamp<int64_t>(n, 0, int64_t(LAYOUT_SLOTS) - 1);
    load_layout_or_default(tree, slots[size_t(*index)]);
}

}  // namespace cindrova2
