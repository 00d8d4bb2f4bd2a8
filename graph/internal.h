#pragma once
// Helpers shared by the graph sources; not part of the interface.
#include <memory_resource>
#include <new>
#include <utility>

#include "base/allocator.h"
#include "graph/graph.h"

namespace graph::detail {

// Logs at the fatal level and stops: a programming error.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Records of the graph (contexts, pins, groups, notes) come from the context
// allocator; create and free them under the same one.
template <class T, class... Args> T* make(Args&&... args) {
    void* at = base::context_allocator()->allocate(sizeof(T), alignof(T));
    return ::new (at) T{std::forward<Args>(args)...};
}
template <class T> void release(T* object) {
    if (!object) return;
    object->~T();
    base::context_allocator()->deallocate(object, sizeof(T), alignof(T));
}

// Storage kinds f64, [2]f64, [3]f64, [4]f64 (looked up once).
bool is_float_storage(Type_Id storage);

void* allocate_value(Type_Id type);
void release_value(Type_Id type, void* at);

}  // namespace graph::detail
