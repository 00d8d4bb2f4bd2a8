// The panel tree: ids, half floats, laying out, docking, drag and drop, the
// stored layout record and the validation of stored layouts.
#include <gtest/gtest.h>

#include <vector>

#include "base/base64.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/tests/kui_fixture.h"

namespace {

namespace pt = kui_panel_tree;
using pt::Tag;

const pt::Id A = pt::panel_id("viewport"), B = pt::panel_id("graph"), C = pt::panel_id("timeline"),
             D = pt::panel_id("parameters");
const std::vector<pt::Id> four = {A, B, C, D};

// Root slot 1: a horizontal split over the leaves A (slot 2) and B (slot 3).
pt::Panel_Tree two_leaves() {
    pt::Panel_Tree t;
    t.root = 1;
    t.nodes[1] = pt::make_split(Tag::Horizontal_Split, 2, 3, 0x3800);
    t.nodes[2] = pt::make_leaf(A);
    t.nodes[3] = pt::make_leaf(B);
    return t;
}

TEST(PanelTree, PanelIdsAreFnv1OfTheNames) {
    EXPECT_EQ(pt::panel_id("viewport"), 0xfcfa69c7u);
    EXPECT_EQ(pt::panel_id("graph"), 0xfc3d2d7fu);
    EXPECT_EQ(pt::panel_id("timeline"), 0x8c509d6cu);
    EXPECT_EQ(pt::panel_id("parameters"), 0x460ee64du);
}

TEST(PanelTree, HalfFloats) {
    EXPECT_EQ(pt::float_to_half(0.5f), 0x3800);
    EXPECT_NEAR(pt::half_to_float(0x397a), 0.6846, 1e-4);
    EXPECT_NEAR(pt::half_to_float(0x387a), 0.5596, 1e-4);
    EXPECT_EQ(pt::float_to_half(0.05f), 0x2a66);
    for (uint16_t h : {uint16_t(0x2a66), uint16_t(0x3800), uint16_t(0x397a), uint16_t(0x3b99), uint16_t(0x0001)})
        EXPECT_EQ(pt::float_to_half(pt::half_to_float(h)), h);
}

TEST(PanelTree, DroppingOnTheOwnSiblingSwapsThemInPlace) {
    pt::Panel_Tree t = two_leaves();
    ASSERT_TRUE(pt::dock(t, 2, 3, pt::Side::Right));
    EXPECT_EQ(t.root, 1);
    EXPECT_EQ(t.nodes[1].tag, Tag::Horizontal_Split);
    const pt::Handle left = pt::first_child(t.nodes[1]), right = pt::second_child(t.nodes[1]);
    // The new leaf of A took slot 4, B's moved content slot 5.
    EXPECT_EQ(left, 5);
    EXPECT_EQ(right, 4);
    EXPECT_EQ(pt::leaf_id(t.nodes[left]), B);
    EXPECT_EQ(pt::leaf_id(t.nodes[right]), A);
    EXPECT_EQ(t.nodes[2].tag, Tag::Empty);
    EXPECT_EQ(t.nodes[3].tag, Tag::Empty);
    EXPECT_TRUE(pt::tree_is_valid(t, std::vector<pt::Id>{A, B}));
}

TEST(PanelTree, DockingOnEachSideSplitsTheTarget) {
    struct Case {
        pt::Side side;
        Tag kind;
        bool dragged_first;
    } cases[] = {{pt::Side::Top, Tag::Vertical_Split, true},
                 {pt::Side::Bottom, Tag::Vertical_Split, false},
                 {pt::Side::Left, Tag::Horizontal_Split, true},
                 {pt::Side::Right, Tag::Horizontal_Split, false}};
    for (const Case& c : cases) {
        // A | (B over C): drag C next to A.
        pt::Panel_Tree t;
        t.root = 1;
        t.nodes[1] = pt::make_split(Tag::Horizontal_Split, 2, 3, 0x3800);
        t.nodes[2] = pt::make_leaf(A);
        t.nodes[3] = pt::make_split(Tag::Vertical_Split, 4, 5, 0x3800);
        t.nodes[4] = pt::make_leaf(B);
        t.nodes[5] = pt::make_leaf(C);
        ASSERT_TRUE(pt::dock(t, 5, 2, c.side));
        const pt::Node& target = t.nodes[2];
        EXPECT_EQ(target.tag, c.kind);
        const pt::Handle moved = c.dragged_first ? pt::second_child(target) : pt::first_child(target);
        const pt::Handle fresh = c.dragged_first ? pt::first_child(target) : pt::second_child(target);
        EXPECT_EQ(pt::leaf_id(t.nodes[fresh]), C);
        EXPECT_EQ(pt::leaf_id(t.nodes[moved]), A);
        // B's parent took B over: slot 3 is B's leaf now.
        EXPECT_EQ(t.nodes[3].tag, Tag::Leaf);
        EXPECT_EQ(pt::leaf_id(t.nodes[3]), B);
        EXPECT_TRUE(pt::tree_is_valid(t, std::vector<pt::Id>{A, B, C}));
    }
}

TEST(PanelTree, DropSideTakesTheNearestEdgeAndTopWinsTies) {
    const kui::Rect r{100, 100, 200, 100};
    EXPECT_EQ(pt::drop_side(r, {110, 110}), pt::Side::Top);   // 10 from the top and from the left
    EXPECT_EQ(pt::drop_side(r, {200, 195}), pt::Side::Bottom);
    EXPECT_EQ(pt::drop_side(r, {105, 150}), pt::Side::Left);
    EXPECT_EQ(pt::drop_side(r, {295, 150}), pt::Side::Right);
    EXPECT_EQ(pt::drop_side(r, {300, 200}), pt::Side::Bottom);   // bottom before right
}

TEST(PanelTree, InvalidDropsChangeNothing) {
    pt::Panel_Tree t = two_leaves();
    const auto before = pt::layout_record(t);
    EXPECT_FALSE(pt::dock(t, 2, 2, pt::Side::Top));   // onto itself
    EXPECT_FALSE(pt::dock(t, 9, 3, pt::Side::Top));   // no leaf there
    EXPECT_FALSE(pt::dock(t, 1, 3, pt::Side::Top));   // a split
    pt::Panel_Tree lone;
    lone.root = 1;
    lone.nodes[1] = pt::make_leaf(A);
    lone.nodes[2] = pt::make_leaf(B);
    EXPECT_FALSE(pt::dock(lone, 2, 1, pt::Side::Top));   // a leaf without parent
    EXPECT_EQ(pt::layout_record(t), before);
    // With no free slot the drop is refused.
    pt::Panel_Tree full = two_leaves();
    for (int i = 4; i < pt::slot_count; i++) full.nodes[size_t(i)] = pt::make_leaf(C);
    EXPECT_FALSE(pt::dock(full, 2, 3, pt::Side::Right));
    EXPECT_EQ(full.nodes[1].tag, Tag::Horizontal_Split);
}

struct Frames : kui_test::Harness {
    pt::Panel_Tree tree = two_leaves();
    Frames() { ctx->io.window_size = {800, 600}; }
    void layout() {
        frame([&] {
            tree.hovered = 0;
            tree.rects.clear();
            tree.handles.clear();
            kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
            kui::layout_push_rect(ctx.get(), {0, 0, 800, 600});
            pt::process_node(ctx.get(), &tree, tree.root);
            pt::drag_and_drop(ctx.get(), &tree);
            kui::pop_layout(ctx.get());
        });
    }
};

TEST(PanelTree, LayoutGivesEveryLeafItsRectangleAndQueuesItByName) {
    Frames f;
    f.move(700, 300);
    f.layout();
    ASSERT_EQ(f.tree.rects.size(), 2u);
    const kui::Rect a = f.tree.rects[2], b = f.tree.rects[3];
    const int32_t d = f.ctx->style.size(kui::Size_Id::Divider);
    EXPECT_EQ(a, (kui::Rect{0, 0, (800 - d) / 2, 600}));
    EXPECT_EQ(b.x, a.w + d);
    EXPECT_EQ(b.x + b.w, 800);
    EXPECT_EQ(f.tree.hovered, 3);
    f.frame([&] {
        kui::push_layout(f.ctx.get(), {0, 0, 800, 600}, {0, 0});
        EXPECT_EQ(pt::queue_panel_rect(f.ctx.get(), &f.tree, "graph"), 3);
        EXPECT_EQ(kui::layout_next(f.ctx.get()), b);
        EXPECT_EQ(pt::queue_panel_rect(f.ctx.get(), &f.tree, "timeline"), 0);
        EXPECT_EQ(kui::layout_next(f.ctx.get()), kui::Rect{});
        EXPECT_EQ(pt::queue_panel_rect(f.ctx.get(), nullptr, "graph"), 0);
        kui::pop_layout(f.ctx.get());
    });
}

TEST(PanelTree, DraggedSplitIsClampedAndStoredAsAHalfFloat) {
    Frames f;
    f.layout();
    const int32_t x = f.tree.rects[3].x - 1;
    f.move(x, 300);
    f.layout();
    f.press(x, 300);
    f.layout();
    f.move(8, 300);   // 1 %
    f.layout();
    f.release(8, 300);
    f.layout();
    EXPECT_EQ(pt::split_of(f.tree.nodes[1]), pt::float_to_half(0.05f));
}

TEST(PanelTree, ReleasingOverTheDraggedPanelOrOutsideChangesNothingAndEndsTheDrag) {
    for (std::array<int, 2> at : {std::array<int, 2>{100, 300}, std::array<int, 2>{-50, -50}}) {
        Frames f;
        f.layout();
        const auto before = pt::layout_record(f.tree);
        f.tree.dragged = 2;
        f.press(100, 300);
        f.layout();
        f.move(at[0], at[1]);
        f.layout();
        EXPECT_EQ(f.tree.dragged, 2);
        f.release(at[0], at[1]);
        f.layout();
        EXPECT_EQ(f.tree.dragged, 0);
        EXPECT_EQ(pt::layout_record(f.tree), before);
    }
}

TEST(PanelTree, DraggingOntoAnotherPanelDocksAtTheNearestSide) {
    Frames f;
    f.layout();
    f.tree.dragged = 2;
    f.press(100, 300);
    f.layout();
    f.move(790, 300);   // the right edge of B
    f.layout();
    f.release(790, 300);
    f.layout();
    EXPECT_EQ(f.tree.dragged, 0);
    EXPECT_EQ(pt::leaf_id(f.tree.nodes[pt::first_child(f.tree.nodes[1])]), B);
    EXPECT_EQ(pt::leaf_id(f.tree.nodes[pt::second_child(f.tree.nodes[1])]), A);
}

TEST(PanelTree, StoredStringDropsTrailingZerosAndRoundTrips) {
    const pt::Panel_Tree t = two_leaves();
    const std::string s = pt::stored_layout_string(t);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(base::base64_decode(s, &bytes));
    EXPECT_EQ(bytes.size(), 1u + 4 * 5);   // the root, then slots 0 to 3 up to slot 3's tag
    pt::Panel_Tree back;
    ASSERT_TRUE(pt::load_stored_layout(back, s, std::vector<pt::Id>{A, B}));
    EXPECT_EQ(pt::layout_record(back), pt::layout_record(t));
    // A longer record is cut to 321 bytes.
    std::vector<uint8_t> longer(400, 0);
    const auto rec = pt::layout_record(t);
    std::copy(rec.begin(), rec.end(), longer.begin());
    longer[390] = 7;
    pt::Panel_Tree cut;
    pt::set_layout_record(cut, longer);
    EXPECT_EQ(pt::layout_record(cut), rec);
}

TEST(PanelTree, CorruptStoredLayoutsAreRefused) {
    const auto encode = [](const pt::Panel_Tree& t) {
        const auto r = pt::layout_record(t);
        return base::base64_encode(r.data(), r.size());
    };
    const auto four_leaves = [] {
        pt::Panel_Tree t;
        t.root = 1;
        t.nodes[1] = pt::make_split(Tag::Horizontal_Split, 2, 3, 0x3800);
        t.nodes[2] = pt::make_split(Tag::Vertical_Split, 4, 5, 0x3800);
        t.nodes[3] = pt::make_split(Tag::Vertical_Split, 6, 7, 0x3800);
        t.nodes[4] = pt::make_leaf(A);
        t.nodes[5] = pt::make_leaf(C);
        t.nodes[6] = pt::make_leaf(B);
        t.nodes[7] = pt::make_leaf(D);
        return t;
    };
    ASSERT_TRUE(pt::tree_is_valid(four_leaves(), four));
    struct Case {
        const char* what;
        std::string text;
    };
    std::vector<Case> cases;
    cases.push_back({"not base64", "@@@@"});
    cases.push_back({"empty", ""});
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[1] = pt::make_split(Tag::Horizontal_Split, 2, 200, 0x3800);
        cases.push_back({"handle past the slots", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.root = 64;
        cases.push_back({"root past the slots", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[1] = pt::make_split(Tag::Horizontal_Split, 1, 3, 0x3800);
        cases.push_back({"split naming itself", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[3] = pt::make_split(Tag::Vertical_Split, 6, 2, 0x3800);
        cases.push_back({"slot reached twice", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[7] = pt::make_leaf(A);
        cases.push_back({"panel twice", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[7] = pt::make_leaf(pt::panel_id("profiler"));
        cases.push_back({"unknown panel", encode(t)});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.nodes[7] = pt::Node{};
        cases.push_back({"empty slot in the tree", encode(t)});
    }
    {
        auto r = pt::layout_record(four_leaves());
        r[1 + 9 * 5 + 4] = 4;   // an unreachable slot with an unknown tag
        cases.push_back({"unknown tag", base::base64_encode(r.data(), r.size())});
    }
    {
        pt::Panel_Tree t = four_leaves();
        t.root = 0;
        cases.push_back({"no root", encode(t)});
    }
    for (const Case& c : cases) {
        pt::Panel_Tree t = two_leaves();
        const auto before = pt::layout_record(t);
        EXPECT_FALSE(pt::load_stored_layout(t, c.text, four)) << c.what;
        EXPECT_EQ(pt::layout_record(t), before) << c.what;
    }
}

}  // namespace
