#pragma once
// The bytes of a media file stored inside the file being written.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fbxsdk {

class FbxClassId;
class FbxEmbeddedFileCallback;
struct FbxRecordWriting;

// A field (named "Content" unless given) holding the bytes a media object
// holds, else those of the file it names; nothing when there are none (no
// bytes held and no readable file). With a callback, the callback is asked
// first (told the owner's class) and may give the bytes or refuse the
// embedding. With the names embedded so far in the output file, each file
// is embedded once: a name met again gets the field without a value. True
// when the field was written.
bool FbxWriteEmbeddedContent(FbxRecordWriting& out, const std::vector<uint8_t>& held, const char* file,
                             const char* field = "Content", FbxEmbeddedFileCallback* callback = nullptr,
                             const FbxClassId* owner = nullptr, std::set<std::string>* embedded = nullptr);

}  // namespace fbxsdk
