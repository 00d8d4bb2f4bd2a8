#include "fbxsdk/fileio/fbx/fbxbinarysink.h"

#include <cstring>

#include "fbxsdk/utils/fbxpathutils.h"

namespace fbxsdk {

bool FbxBinaryMemorySink::Reserve(int64_t size) {
    if (size < 0) return false;
    blob_ = FbxBlob((size_t)size);
    offset_ = 0;
    return true;
}

bool FbxBinaryMemorySink::Write(const void* data, int64_t size) {
    if (size < 0 || offset_ + size > (int64_t)blob_.Size()) return false;
    if (size > 0) std::memcpy(static_cast<char*>(blob_.Modify()) + offset_, data, (size_t)size);
    offset_ += size;
    return true;
}

bool FbxBinaryFileSink::Reserve(int64_t size) {
    Close();
    if (size < 0 || path_.IsEmpty()) return false;
    const FbxString folder = FbxPathUtils::GetFolderName(path_.Buffer());
    if (!folder.IsEmpty() && !FbxPathUtils::Create(folder.Buffer())) return false;
    return file_.Open(path_.Buffer(), FbxFile::eCreateWriteOnly, true);
}

bool FbxBinaryFileSink::Write(const void* data, int64_t size) {
    return file_.IsOpen() && size >= 0 && file_.Write(data, (size_t)size) == (size_t)size;
}

bool FbxBinaryFileSink::Close() { return !file_.IsOpen() || file_.Close(); }

}  // namespace fbxsdk
