#pragma once
// An opaque block of bytes held by a property, NUL bytes included.
#include <cstddef>
#include <cstring>
#include <vector>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxBlob {
public:
    FbxBlob() = default;
    FbxBlob(const void* data, size_t size) { Assign(data, size); }
    // That many zero bytes.
    explicit FbxBlob(size_t size) : bytes_(size) {}
    // The bytes of a string, its length and not its terminator.
    explicit FbxBlob(const FbxString& bytes) { Assign(bytes.Buffer(), bytes.GetLen()); }

    void Assign(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        bytes_.assign(p, p + (p ? size : 0));
    }
    void Clear() { bytes_.clear(); }
    size_t Size() const { return bytes_.size(); }
    bool IsEmpty() const { return bytes_.empty(); }
    // Null for an empty blob.
    const void* Access() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    void* Modify() { return bytes_.empty() ? nullptr : bytes_.data(); }
    // The bytes as a string of that length, as a property keeps them.
    FbxString ToString() const { return FbxString(bytes_.data(), bytes_.size()); }

    bool operator==(const FbxBlob& o) const { return bytes_ == o.bytes_; }
    bool operator!=(const FbxBlob& o) const { return !(*this == o); }

private:
    std::vector<char> bytes_;
};

}  // namespace fbxsdk
