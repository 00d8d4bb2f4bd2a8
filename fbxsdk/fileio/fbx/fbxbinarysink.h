#pragma once
// Where the binary data chunks of an FBX record (embedded files, blobs) are
// decoded to: memory or a file. Reserve is told the total first, then the
// chunks are written in order.
#include <cstdint>

#include "fbxsdk/core/fbxcore.h"
#include "fbxsdk/fileio/fbxfile.h"
#include "fbxsdk/scene/shading/fbxblob.h"

namespace fbxsdk {

class FbxBinarySink {
public:
    virtual ~FbxBinarySink() = default;
    virtual bool Reserve(int64_t size) = 0;
    virtual bool Write(const void* data, int64_t size) = 0;
};

// Bytes in memory: Reserve replaces the blob by one of exactly that many
// zero bytes (false for a negative size); a write past them is refused.
class FbxBinaryMemorySink : public FbxBinarySink {
public:
    bool Reserve(int64_t size) override;
    bool Write(const void* data, int64_t size) override;
    const FbxBlob& GetBlob() const { return blob_; }

private:
    FbxBlob blob_;
    int64_t offset_ = 0;
};

// A file at a path: Reserve makes its folder and creates the file (false
// when either fails); Write is true when every byte was written.
class FbxBinaryFileSink : public FbxBinarySink {
public:
    explicit FbxBinaryFileSink(const char* path) : path_(path ? path : "") {}
    ~FbxBinaryFileSink() override { Close(); }
    bool Reserve(int64_t size) override;
    bool Write(const void* data, int64_t size) override;
    // Ends the writing; false when the file could not be finished.
    bool Close();
    const char* GetPath() const { return path_.Buffer(); }

private:
    FbxString path_;
    FbxFile file_;
};

}  // namespace fbxsdk
