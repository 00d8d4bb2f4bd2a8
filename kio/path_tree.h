#pragma once
// The in-memory name space of the memory and zip mounts: every file and
// folder path as a node in 64 fixed hash chains (64-bit FNV-1 of the full
// path, move to front on lookup), with child lists kept newest first. Paths
// are compared byte for byte; the owning mount normalises them. Not safe for
// concurrent use: even a lookup reorders a chain.
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "base/allocator.h"

namespace kio {

struct Path_Node {
    std::pmr::string name;               // full mount-relative path; empty for the root
    Path_Node* next = nullptr;           // next node in the same chain
    Path_Node* first_child = nullptr;    // most recently added child
    Path_Node* next_sibling = nullptr;   // next older child of the same parent
    bool is_dir = false;
};

struct Path_Tree {
    Path_Node* root = nullptr;
    Path_Node** buckets = nullptr;
    int64_t bucket_count = 0;
    base::Allocator* allocator = nullptr;   // every node and name; taken from the context at init
};

constexpr int64_t PATH_TREE_BUCKETS = 64;

uint64_t path_tree_hash(std::string_view path);   // 64-bit FNV-1

void path_tree_init(Path_Tree& tree);
Path_Node* path_tree_find(Path_Tree& tree, std::string_view path);
Path_Node* path_tree_add(Path_Tree& tree, std::string_view path, bool is_dir);
bool path_tree_remove(Path_Tree& tree, std::string_view path);
void path_tree_fini(Path_Tree& tree);

}  // namespace kio
