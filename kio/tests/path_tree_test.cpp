// The path tree: FNV-1 chains, implied parents, newest-first children and
// removal by rebuilding.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kio/path_tree.h"

namespace {

std::vector<std::string> children(kio::Path_Node* node) {
    std::vector<std::string> names;
    for (kio::Path_Node* c = node->first_child; c; c = c->next_sibling) names.emplace_back(c->name);
    return names;
}

std::set<std::string> all_paths(const kio::Path_Tree& t) {
    std::set<std::string> paths;
    for (int64_t i = 0; i < t.bucket_count; ++i)
        for (kio::Path_Node* n = t.buckets[i]; n; n = n->next) paths.emplace(n->name);
    return paths;
}

struct Tree : ::testing::Test {
    kio::Path_Tree t;
    void SetUp() override { kio::path_tree_init(t); }
    void TearDown() override { kio::path_tree_fini(t); }
};

TEST(Path_Tree_Hash, IsFnv1NotFnv1a) {
    EXPECT_EQ(kio::path_tree_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(kio::path_tree_hash("a"), 0xaf63bd4c8601b7beull);   // FNV-1a would give 0xaf63dc4c8601ec8c
    EXPECT_EQ(kio::path_tree_hash("foobar"), 0x340d8765a4dda9c2ull);
}

TEST_F(Tree, InitAndRoot) {
    EXPECT_EQ(t.bucket_count, 64);
    ASSERT_NE(t.root, nullptr);
    EXPECT_TRUE(t.root->is_dir);
    EXPECT_EQ(kio::path_tree_find(t, ""), t.root);
    EXPECT_EQ(kio::path_tree_find(t, "."), t.root);
    EXPECT_EQ(kio::path_tree_find(t, "a"), nullptr);
    EXPECT_TRUE(all_paths(t).empty());
}

TEST_F(Tree, AddMakesParentsAndKeepsChildrenNewestFirst) {
    kio::Path_Node* c = kio::path_tree_add(t, "a/b/c.txt", false);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->is_dir);
    EXPECT_EQ(children(t.root), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(kio::path_tree_find(t, "a")->is_dir);
    EXPECT_TRUE(kio::path_tree_find(t, "a/b")->is_dir);
    EXPECT_EQ(children(kio::path_tree_find(t, "a/b")), (std::vector<std::string>{"a/b/c.txt"}));
    // Again: same node, flag unchanged.
    EXPECT_EQ(kio::path_tree_add(t, "a/b/c.txt", true), c);
    EXPECT_FALSE(c->is_dir);
    kio::path_tree_add(t, "x", false);
    kio::path_tree_add(t, "y", false);
    EXPECT_EQ(children(t.root), (std::vector<std::string>{"y", "x", "a"}));
    // Exact bytes: case and trailing slashes make other paths.
    kio::path_tree_add(t, "Readme.txt", false);
    kio::path_tree_add(t, "readme.txt", false);
    kio::Path_Node* slash = kio::path_tree_add(t, "a/", false);
    EXPECT_NE(kio::path_tree_find(t, "Readme.txt"), kio::path_tree_find(t, "readme.txt"));
    EXPECT_NE(slash, kio::path_tree_find(t, "a"));
    EXPECT_EQ(children(kio::path_tree_find(t, "a")).front(), "a/");
    // "./x" and "/x" hang below the root; a file may hold children.
    kio::path_tree_add(t, "./z", false);
    kio::path_tree_add(t, "/tmp/0", false);
    EXPECT_EQ(children(t.root).front(), "/tmp");
    EXPECT_EQ(children(t.root)[1], "./z");
    kio::path_tree_add(t, "x/inner", false);
    EXPECT_FALSE(kio::path_tree_find(t, "x")->is_dir);
    EXPECT_EQ(children(kio::path_tree_find(t, "x")), (std::vector<std::string>{"x/inner"}));
}

TEST_F(Tree, FindMovesToTheFrontOfItsChain) {
    // Enough paths that chains hold several nodes.
    for (int i = 0; i < 300; ++i) kio::path_tree_add(t, "f" + std::to_string(i), false);
    const std::string target = "f7";
    kio::Path_Node* node = kio::path_tree_find(t, target);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(t.buckets[kio::path_tree_hash(target) & 63], node);
    for (int i = 0; i < 300; ++i) {
        const std::string p = "f" + std::to_string(i);
        kio::Path_Node* n = kio::path_tree_find(t, p);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(t.buckets[kio::path_tree_hash(p) & 63], n);
    }
    EXPECT_EQ(all_paths(t).size(), 300u);
}

TEST_F(Tree, RemoveRebuilds) {
    kio::path_tree_add(t, "a/b/c.txt", false);
    kio::path_tree_add(t, "a/d", false);
    kio::path_tree_add(t, "e", true);
    kio::path_tree_add(t, "f", false);
    const std::set<std::string> before = all_paths(t);

    EXPECT_TRUE(kio::path_tree_remove(t, "missing"));
    EXPECT_EQ(all_paths(t), before);

    EXPECT_TRUE(kio::path_tree_remove(t, "a/b"));   // still has a child: comes back as a folder
    ASSERT_NE(kio::path_tree_find(t, "a/b"), nullptr);
    EXPECT_TRUE(kio::path_tree_find(t, "a/b")->is_dir);

    EXPECT_TRUE(kio::path_tree_remove(t, "f"));
    EXPECT_EQ(kio::path_tree_find(t, "f"), nullptr);
    EXPECT_TRUE(kio::path_tree_find(t, "e")->is_dir);                // childless folder keeps its flag
    EXPECT_FALSE(kio::path_tree_find(t, "a/d")->is_dir);
    EXPECT_EQ(all_paths(t).size(), before.size() - 1);
    // Every node is still in its parent's list.
    EXPECT_EQ(children(kio::path_tree_find(t, "a")).size(), 2u);
    EXPECT_EQ(children(t.root).size(), 2u);
    // The root of an emptied tree stays.
    EXPECT_TRUE(kio::path_tree_remove(t, ""));
    EXPECT_NE(t.root, nullptr);
}

TEST_F(Tree, ThousandsOfPaths) {
    for (int i = 0; i < 5000; ++i) ASSERT_NE(kio::path_tree_add(t, "d" + std::to_string(i % 50) + "/f" + std::to_string(i), false), nullptr);
    EXPECT_EQ(t.bucket_count, 64);
    EXPECT_EQ(all_paths(t).size(), 5050u);
    EXPECT_EQ(children(t.root).size(), 50u);
    for (int i = 0; i < 5000; i += 97) EXPECT_NE(kio::path_tree_find(t, "d" + std::to_string(i % 50) + "/f" + std::to_string(i)), nullptr);
}

// Lets a fixed number of allocations through, then refuses.
struct Budget final : std::pmr::memory_resource {
    int left;
    explicit Budget(int n) : left(n) {}
    void* do_allocate(size_t bytes, size_t align) override {
        if (left-- <= 0) throw std::bad_alloc();
        return std::pmr::new_delete_resource()->allocate(bytes, align);
    }
    void do_deallocate(void* p, size_t bytes, size_t align) override {
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
};

TEST(Path_Tree_Memory, FailuresLeaveTheTreeUsable) {
    Budget budget(1000);
    base::Scoped_Allocator use(&budget);
    kio::Path_Tree t;
    kio::path_tree_init(t);
    kio::path_tree_add(t, "a", false);
    kio::path_tree_add(t, "b-with-a-name-longer-than-small-strings", false);
    budget.left = 0;
    EXPECT_EQ(kio::path_tree_add(t, "c", false), nullptr);
    EXPECT_EQ(kio::path_tree_find(t, "c"), nullptr);
    EXPECT_EQ(children(t.root).size(), 2u);
    EXPECT_FALSE(kio::path_tree_remove(t, "a"));   // the rebuild cannot allocate
    EXPECT_NE(kio::path_tree_find(t, "a"), nullptr);
    budget.left = 1000;
    EXPECT_TRUE(kio::path_tree_remove(t, "a"));
    EXPECT_EQ(kio::path_tree_find(t, "a"), nullptr);
    kio::path_tree_fini(t);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(t.bucket_count, 0);

    budget.left = 0;
    kio::path_tree_init(t);   // nothing could be made: the tree holds nothing
    EXPECT_EQ(t.bucket_count, 0);
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(kio::path_tree_add(t, "x", false), nullptr);
    EXPECT_EQ(kio::path_tree_find(t, "x"), nullptr);
    kio::path_tree_fini(t);
}

}  // namespace
