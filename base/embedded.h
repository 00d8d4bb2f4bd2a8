#pragma once
#include <cstddef>

namespace base {

// One file of the source tree compiled into the executable.
struct Embedded_File {
    const char* path;            // relative to the embedding root, forward slashes
    const unsigned char* data;   // size bytes followed by a NUL
    size_t size;
};

}  // namespace base
