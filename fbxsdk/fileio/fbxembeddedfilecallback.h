#pragma once
// What a caller can be told of the files an FBX file carries inside it
// (texture images, sounds, clips): the reader hands each one's bytes over
// before, or instead of, writing them into the media folder beside the file;
// the writer asks it for the bytes of each file it is about to embed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxEmbeddedFileCallback {
public:
    enum EState {
        eFailure = 0,    // the bytes are dropped; the names stay as read
        eWriteFile = 1,  // the reader writes them into the media folder as it would without a callback
        eHandled = 2,    // the callback took them; nothing is written and the names stay as read
    };
    virtual ~FbxEmbeddedFileCallback() = default;
    // The bytes of the file named `file_name` in the FBX file, carried for
    // an object of class `owner`. A name handed over once is not handed
    // over again in the same read.
    virtual EState OnEmbeddedFileRead(const FbxClassId& owner, const char* file_name, const void* data,
                                      size_t size) = 0;
    // Asked by a writer before it embeds the file named `file_name` for an
    // object of class `owner`: eHandled with the bytes put in `content`
    // embeds those; eWriteFile embeds what it would without a callback (the
    // bytes the object holds, else the file's); eFailure embeds nothing.
    virtual EState OnEmbeddedFileWrite(const FbxClassId& /*owner*/, const char* /*file_name*/,
                                       std::vector<uint8_t>& /*content*/) {
        return eWriteFile;
    }
};

}  // namespace fbxsdk
