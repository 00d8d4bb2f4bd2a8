#include "fbxsdk/fileio/fbx/fbxblobchunksource.h"

#include <algorithm>

namespace fbxsdk {

bool FbxBlobChunkSource::NextChunk(const void*& data, int& length, int maximum) {
    if (!data) position_ = 0;
    if (position_ >= GetSize()) return false;
    data = bytes_.data() + position_;
    length = std::max(0, std::min(GetSize() - position_, maximum));
    position_ += length;
    return length > 0;
}

}  // namespace fbxsdk
