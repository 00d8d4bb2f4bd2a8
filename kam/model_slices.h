#pragma once
// Moving built arrays and names into the model records' slices and strings,
// and giving them back.
#include <cstring>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "kam/model.h"

namespace kam {

// Moves the elements into a slice from the allocator; the vector is emptied.
template <typename T>
Slice<T> take(std::vector<T>& from, base::Allocator* allocator) {
    if (from.empty()) return {nullptr, 0};
    T* p = static_cast<T*>(allocator->allocate(from.size() * sizeof(T), alignof(T)));
    std::memcpy(p, from.data(), from.size() * sizeof(T));
    Slice<T> s{p, from.size()};
    std::vector<T>().swap(from);
    return s;
}

// A zero-terminated copy of the text.
inline String copy_string(std::string_view text, base::Allocator* allocator) {
    char* p = static_cast<char*>(allocator->allocate(text.size() + 1, 1));
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
    return {p, text.size()};
}

// Frees a slice or string made by take or copy_string and empties it.
template <typename T>
void release(Slice<T>& s, base::Allocator* allocator) {
    if (s.data) allocator->deallocate(s.data, s.count * sizeof(T), alignof(T));
    s = {nullptr, 0};
}

inline void release(String& s, base::Allocator* allocator) {
    if (s.data) allocator->deallocate(const_cast<char*>(s.data), s.length + 1, 1);
    s = {nullptr, 0};
}

}  // namespace kam
