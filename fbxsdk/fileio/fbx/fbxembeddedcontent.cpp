#include "fbxsdk/fileio/fbx/fbxembeddedcontent.h"

#include <algorithm>
#include <cstdio>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"
#include "fbxsdk/fileio/fbxembeddedfilecallback.h"

namespace fbxsdk {

bool FbxWriteEmbeddedContent(FbxRecordWriting& out, const std::vector<uint8_t>& held, const char* file,
                             const char* field, FbxEmbeddedFileCallback* callback, const FbxClassId* owner,
                             std::set<std::string>* embedded) {
    const bool named = embedded && file && *file;
    if (named && embedded->count(file)) {
        out.Begin(field);
        out.End(false);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (callback) {
        const FbxEmbeddedFileCallback::EState state =
            callback->OnEmbeddedFileWrite(owner ? *owner : FbxClassId(), file ? file : "", bytes);
        if (state == FbxEmbeddedFileCallback::eFailure) return false;
        if (state == FbxEmbeddedFileCallback::eHandled && bytes.empty()) return false;
        if (state != FbxEmbeddedFileCallback::eHandled) bytes.clear();
    }
    if (bytes.empty()) bytes = held;
    if (bytes.empty() && file && *file)
        if (std::FILE* f = std::fopen(file, "rb")) {
            uint8_t buffer[65536];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
    if (bytes.empty()) return false;
    out.Begin(field);
    // Chunks keep every value below the record layer's limits.
    const size_t chunk = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += chunk)
        out.w->ValueR(bytes.data() + at, std::min(chunk, bytes.size() - at));
    out.End(false);
    if (named) embedded->insert(file);
    return true;
}

}  // namespace fbxsdk
