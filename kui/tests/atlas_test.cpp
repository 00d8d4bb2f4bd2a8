// The atlas's binary-split packing and the cell grid of pictures.
#include <gtest/gtest.h>

#include "kui/atlas/atlas_cn2.h"

namespace {

struct Cpu_Atlas {
    kui_atlas::Atlas a;
    explicit Cpu_Atlas(int32_t w = kui_atlas::atlas_size, int32_t h = kui_atlas::atlas_size) {
        a.allocator = base::heap_allocator();
        a.size = {w, h};
        a.root = {nullptr, nullptr, 0, 0, w, h};
    }
    ~Cpu_Atlas() { kui_atlas::reset(&a); }
};

bool same(const kui_atlas::Node* n, int32_t x, int32_t y, int32_t w, int32_t h) {
    return n && n->x == x && n->y == y && n->w == w && n->h == h;
}

TEST(AtlasPacking, FirstCellsAndTheirSplits) {
    Cpu_Atlas c;
    kui_atlas::Node* n = kui_atlas::node_allocate(&c.a, &c.a.root, {100, 50});
    ASSERT_EQ(n, &c.a.root);
    EXPECT_TRUE(same(n, 0, 0, 100, 50));
    EXPECT_TRUE(same(n->l, 100, 0, 8092, 50));
    EXPECT_TRUE(same(n->r, 0, 50, 8192, 8142));
    kui_atlas::Node* m = kui_atlas::node_allocate(&c.a, &c.a.root, {100, 50});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->x, 100);
    EXPECT_EQ(m->y, 0);
    // Wider than tall remainder: the left child is below the cell.
    kui_atlas::Node* tall = kui_atlas::node_allocate(&c.a, &c.a.root, {8000, 100});
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(tall->x, 0);
    EXPECT_EQ(tall->y, 50);
    EXPECT_TRUE(same(tall->l, 8000, 50, 192, 100));
    EXPECT_TRUE(same(tall->r, 0, 150, 8192, 8042));
}

TEST(AtlasPacking, Table) {
    struct Case {
        int32_t atlas_w, atlas_h;
        std::vector<std::array<int32_t, 2>> cells;
        std::vector<std::array<int32_t, 2>> expected;  // position, or {-1, -1} when nothing fits
    } cases[] = {
        {8192, 8192, {{8193, 1}}, {{-1, -1}}},
        {8192, 8192, {{1, 8193}}, {{-1, -1}}},
        {8192, 8192, {{8192, 8192}, {1, 1}}, {{0, 0}, {-1, -1}}},
        {100, 100, {{50, 50}, {50, 50}, {50, 50}, {50, 50}, {1, 1}}, {{0, 0}, {50, 0}, {0, 50}, {50, 50}, {-1, -1}}},
        {100, 40, {{30, 40}, {30, 20}, {30, 20}}, {{0, 0}, {30, 0}, {30, 20}}},
    };
    for (const Case& k : cases) {
        Cpu_Atlas c(k.atlas_w, k.atlas_h);
        for (size_t i = 0; i < k.cells.size(); i++) {
            kui_atlas::Node* n = kui_atlas::node_allocate(&c.a, &c.a.root, k.cells[i]);
            const std::array<int32_t, 2> got = n ? std::array<int32_t, 2>{n->x, n->y} : std::array<int32_t, 2>{-1, -1};
            EXPECT_EQ(got, k.expected[i]) << k.atlas_w << "x" << k.atlas_h << " cell " << i;
        }
    }
}

TEST(AtlasPacking, ExactFitLeavesEmptyChildrenAndResetEmpties) {
    Cpu_Atlas c(10, 10);
    kui_atlas::Node* n = kui_atlas::node_allocate(&c.a, &c.a.root, {10, 10});
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->l, nullptr);
    EXPECT_TRUE(n->l->w == 0 || n->l->h == 0);
    EXPECT_TRUE(n->r->w == 0 || n->r->h == 0);
    EXPECT_EQ(kui_atlas::node_allocate(&c.a, &c.a.root, {1, 1}), nullptr);
    kui_atlas::reset(&c.a);
    EXPECT_TRUE(same(&c.a.root, 0, 0, 10, 10));
    EXPECT_EQ(c.a.root.l, nullptr);
    EXPECT_EQ(c.a.root.r, nullptr);
    EXPECT_NE(kui_atlas::node_allocate(&c.a, &c.a.root, {10, 10}), nullptr);
}

TEST(AtlasCells, GridPositionsAndSourceRects) {
    struct Case {
        int32_t w, h, columns, rows, frames, cell;
        kui_atlas::Cell_Source src;
    } cases[] = {
        {512, 256, 4, 2, 8, 5, {128, 128, 256, 256}},
        {400, 200, 4, 2, 6, 5, {100, 100, 200, 200}},    // column 1, row 1
        {400, 200, 4, 2, 1, 5, {0, 0, 100, 100}},        // one frame: always the first cell
        {300, 100, 3, 1, 3, 2, {200, 0, 300, 100}},
        {100, 100, 3, 3, 9, 4, {33, 33, 66, 66}},        // truncated thirds
    };
    for (const Case& c : cases) {
        kui_atlas::Picture p;
        p.width = c.w;
        p.height = c.h;
        p.columns = c.columns;
        p.rows = c.rows;
        p.frame_count = c.frames;
        const kui_atlas::Cell_Source s = kui_atlas::cell_source(p, c.cell);
        EXPECT_EQ(s.x0, c.src.x0) << c.cell;
        EXPECT_EQ(s.y0, c.src.y0) << c.cell;
        EXPECT_EQ(s.x1, c.src.x1) << c.cell;
        EXPECT_EQ(s.y1, c.src.y1) << c.cell;
    }
}

}  // namespace
