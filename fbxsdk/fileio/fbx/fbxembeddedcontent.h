#pragma once
// The bytes of a media file stored inside the file being written.
#include <cstdint>
#include <vector>

namespace fbxsdk {

class FbxClassId;
struct FbxRecordWriting;

// A field (named "Content" unless given) holding the bytes of a media file,
// as the field layer embeds them (FbxIO::FieldWriteEmbeddedFile: the
// embedded-file callback first, then the bytes the object holds, then the
// file or its alternative); nothing when there are none. A file embedded
// before in the output gets the field without a value. True when the field
// was written.
bool FbxWriteEmbeddedContent(FbxRecordWriting& out, const std::vector<uint8_t>& held, const char* file,
                             const char* alternative, const FbxClassId& owner, const char* field = "Content");

}  // namespace fbxsdk
