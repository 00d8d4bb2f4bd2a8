#pragma once
// A binary property value read in pieces, so that a writer can hand a
// large blob to the field layer as several raw values of one field.
#include <string>

namespace fbxsdk {

class FbxBlobChunkSource {
public:
    // Holds its own copy of the blob's bytes.
    explicit FbxBlobChunkSource(std::string bytes) : bytes_(std::move(bytes)) {}
    virtual ~FbxBlobChunkSource() = default;
    virtual int GetSize() const { return (int)bytes_.size(); }
    // The next piece of at most `maximum` bytes: false when none is left. A
    // null data pointer starts again from the first byte.
    virtual bool NextChunk(const void*& data, int& length, int maximum);

private:
    std::string bytes_;
    int position_ = 0;
};

}  // namespace fbxsdk
