#pragma once
// A file that reads and writes through a buffer of its own (8 KiB unless
// asked otherwise, at most 32 MiB): small transfers are served from the
// buffer, transfers of a buffer's length or more go straight to the file.
#include <cstdint>

#include "fbxsdk/fileio/fbxfile.h"

namespace fbxsdk {

class FbxBufferedFile : public FbxFile {
public:
    FbxBufferedFile() = default;
    ~FbxBufferedFile() override;
    // Modes 1 and 2 read (2 behaves as 1), 3 and 4 create for writing.
    bool Open(const char* path, int mode, bool binary = true) override;
    using FbxFile::Open;
    bool Close() override;
    void Seek(int64_t offset, int origin = eBegin) override;
    int64_t Tell() const override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false) override;
    size_t Write(const void* buffer, size_t size) override;
    bool Truncate(int64_t) override { return false; }
    bool EndOfFile() const override;
    int64_t GetSize() override { return 0; }

    void SetBufferSize(int64_t bytes) { buffer_size_ = bytes; }
    int64_t GetBufferSize() const { return buffer_size_; }

private:
    bool Writing() const { return mode_ == eCreateWriteOnly || mode_ == eCreateReadWrite; }
    bool Refill();
    void FlushBuffer();
    // The next byte without consuming it; false at the end or on an error.
    bool Peek(char& c, bool& error);

    int64_t buffer_size_ = 8192;
    char* buffer_ = nullptr;
    bool has_data_ = false;
    int64_t position_ = 0;
    int64_t used_ = 0;
    int64_t file_offset_ = 0;
};

// A new buffered file (the I/O framework asks for one by buffer size).
FbxFile* FbxFileBufferedFactory();

}  // namespace fbxsdk
