#include "kio/path_tree.h"

#include <new>

#include "base/hash.h"

namespace kio {

namespace {

Path_Node* new_node(base::Allocator* allocator, std::string_view name, bool is_dir) {
    std::pmr::polymorphic_allocator<Path_Node> alloc(allocator);
    Path_Node* memory = nullptr;
    try {
        memory = alloc.allocate(1);
        // The name comes from the tree's allocator as well.
        return ::new (memory) Path_Node{std::pmr::string(name, allocator), nullptr, nullptr, nullptr, is_dir};
    } catch (const std::bad_alloc&) {
        if (memory) alloc.deallocate(memory, 1);
        return nullptr;
    }
}

void delete_node(base::Allocator* allocator, Path_Node* node) {
    std::pmr::polymorphic_allocator<Path_Node> alloc(allocator);
    alloc.delete_object(node);
}

std::string_view parent_text(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    std::string_view parent = path.substr(0, slash);
    if (parent == ".") return {};
    return parent;
}

}  // namespace

uint64_t path_tree_hash(std::string_view path) { return base::fnv1_64(path.data(), path.size()); }

void path_tree_init(Path_Tree& tree) {
    tree = Path_Tree{};
    tree.allocator = base::context_allocator();
    try {
        void* memory = tree.allocator->allocate(sizeof(Path_Node*) * PATH_TREE_BUCKETS, alignof(Path_Node*));
        tree.buckets = static_cast<Path_Node**>(memory);
        for (int64_t i = 0; i < PATH_TREE_BUCKETS; ++i) tree.buckets[i] = nullptr;
        tree.bucket_count = PATH_TREE_BUCKETS;
    } catch (const std::bad_alloc&) {
        tree.buckets = nullptr;
        tree.bucket_count = 0;
    }
    tree.root = new_node(tree.allocator, {}, true);
}

Path_Node* path_tree_find(Path_Tree& tree, std::string_view path) {
    if (path.empty() || path == ".") return tree.root;
    if (tree.bucket_count == 0) return nullptr;
    Path_Node** head = &tree.buckets[path_tree_hash(path) & uint64_t(tree.bucket_count - 1)];
    Path_Node* previous = nullptr;
    for (Path_Node* node = *head; node; previous = node, node = node->next) {
        if (node->name.size() == path.size() && std::string_view(node->name) == path) {
            if (previous) {
                previous->next = node->next;
                node->next = *head;
                *head = node;
            }
            return node;
        }
    }
    return nullptr;
}

Path_Node* path_tree_add(Path_Tree& tree, std::string_view path, bool is_dir) {
    if (Path_Node* existing = path_tree_find(tree, path)) return existing;
    if (tree.bucket_count == 0 || !tree.root) return nullptr;
    std::string_view parent_name = parent_text(path);
    Path_Node* parent = tree.root;
    if (!parent_name.empty()) {
        parent = path_tree_find(tree, parent_name);
        if (!parent) parent = path_tree_add(tree, parent_name, true);
        if (!parent) return nullptr;
    }
    Path_Node* node = new_node(tree.allocator, path, is_dir);
    if (!node) return nullptr;
    Path_Node** head = &tree.buckets[path_tree_hash(path) & uint64_t(tree.bucket_count - 1)];
    node->next = *head;
    node->next_sibling = parent->first_child;
    *head = node;
    parent->first_child = node;
    return node;
}

bool path_tree_remove(Path_Tree& tree, std::string_view path) {
    base::Scoped_Allocator same(tree.allocator ? tree.allocator : base::context_allocator());
    Path_Tree fresh;
    path_tree_init(fresh);
    if (fresh.bucket_count == 0 || !fresh.root) {
        path_tree_fini(fresh);
        return false;
    }
    for (int64_t i = 0; i < tree.bucket_count; ++i) {
        for (Path_Node* node = tree.buckets[i]; node; node = node->next) {
            if (std::string_view(node->name) == path) continue;
            if (!path_tree_add(fresh, node->name, node->is_dir)) {
                path_tree_fini(fresh);
                return false;
            }
        }
    }
    path_tree_fini(tree);
    tree = fresh;
    return true;
}

void path_tree_fini(Path_Tree& tree) {
    base::Allocator* allocator = tree.allocator ? tree.allocator : base::context_allocator();
    if (tree.root) delete_node(allocator, tree.root);
    for (int64_t i = 0; i < tree.bucket_count; ++i) {
        for (Path_Node* node = tree.buckets[i]; node;) {
            Path_Node* next = node->next;
            delete_node(allocator, node);
            node = next;
        }
    }
    if (tree.buckets) allocator->deallocate(tree.buckets, sizeof(Path_Node*) * PATH_TREE_BUCKETS, alignof(Path_Node*));
    tree = Path_Tree{};
}

}  // namespace kio
