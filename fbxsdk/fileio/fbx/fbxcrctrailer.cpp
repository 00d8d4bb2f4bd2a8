#include "fbxsdk/fileio/fbx/fbxcrctrailer.h"

#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

void FbxAppendCrcTrailer(std::vector<uint8_t>& bytes) {
    FbxMemoryFile file(bytes.data(), bytes.size());
    FbxCrcFileLayer layer;
    layer.AttachFile(&file);
    const uint32_t crc = ~layer.ComputeCrc();
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((uint8_t)(crc >> shift));
}

bool FbxCheckCrcTrailer(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 4) return false;
    FbxMemoryFile file(bytes, size);
    FbxCrcFileLayer layer;
    layer.AttachFile(&file);
    const bool valid = layer.IsValid();
    return valid;
}

}  // namespace fbxsdk
