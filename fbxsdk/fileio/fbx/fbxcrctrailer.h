#pragma once
// Protected FBX files end in a 4-byte CRC-32 trailer over everything before
// it, so a damaged file is refused before any of it is decrypted or read.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fbxsdk {

// Appends the trailer to a protected file's bytes.
void FbxAppendCrcTrailer(std::vector<uint8_t>& bytes);
// True when the bytes end in the trailer of what precedes it.
bool FbxCheckCrcTrailer(const uint8_t* bytes, size_t size);

}  // namespace fbxsdk
