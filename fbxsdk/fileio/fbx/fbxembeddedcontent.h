#pragma once
// The bytes of a media file stored inside the file being written.
#include <cstdint>
#include <vector>

namespace fbxsdk {

struct FbxRecordWriting;

// A field (named "Content" unless given) holding the bytes a media object
// holds, else those of the file it names; nothing when there are none (no
// bytes held and no readable file). True when the field was written.
bool FbxWriteEmbeddedContent(FbxRecordWriting& out, const std::vector<uint8_t>& held, const char* file,
                             const char* field = "Content");

}  // namespace fbxsdk
