#pragma once
// The SDK's base64: the standard alphabet with '=' padding, no line breaks.
#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// Characters written (no NUL added); 0 for nothing to encode, -1 when data
// is null with a count or the output cannot hold the result.
int FbxBase64EncodeBuffer(const void* data, int count, char* out, int capacity);
int FbxBase64Encode(const void* data, int count, FbxString& out);
// Bytes produced; 0 for an empty text, -1 for a length that is not a
// multiple of 4, a too small output or a character outside the alphabet
// before the first '='.
int FbxBase64Decode(const char* text, int count, void* out, int capacity);
int FbxBase64DecodeString(const char* text, void* out, int capacity);
void FbxBase64Alphabet(FbxString& out);

}  // namespace fbxsdk
