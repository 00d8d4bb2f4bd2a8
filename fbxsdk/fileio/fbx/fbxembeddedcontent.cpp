#include "fbxsdk/fileio/fbx/fbxembeddedcontent.h"

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/fileio/fbx/fbxrecordfile.h"

namespace fbxsdk {

bool FbxWriteEmbeddedContent(FbxRecordWriting& out, const std::vector<uint8_t>& held, const char* file,
                             const char* alternative, const FbxClassId& owner, const char* field) {
    if (out.io.IsFileEmbedded(file)) {
        out.Begin(field);
        out.End(false);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (!out.io.GetEmbeddedFileContent(file, alternative, owner, &held, bytes)) return false;
    out.Begin(field);
    out.io.FieldWriteEmbeddedContent(file, bytes);
    out.End(false);
    return true;
}

}  // namespace fbxsdk
