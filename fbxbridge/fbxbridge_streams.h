#pragma once
// The bridge's files in memory as streams of the FBX SDK: the importer reads
// the caller's bytes through one, the exporter writes into another.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbxsdk/fbxsdk.h"
#include "fbxsdk/fileio/fbxfile.h"

namespace fbxbridge {

// Reads a block of bytes the caller keeps alive; writes nothing.
class Memory_Read_Stream : public fbxsdk::FbxStream {
public:
    Memory_Read_Stream(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    EState GetState() override { return open_ ? eOpen : eClosed; }
    bool Open(void*) override;
    bool Close() override;
    bool Flush() override { return true; }
    size_t Write(const void*, size_t) override { return 0; }
    size_t Read(void* data, size_t size) const override;
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int origin) override;
    int64_t GetPosition() const override { return int64_t(position_); }
    void SetPosition(int64_t position) override { Seek(position, 0); }
    int GetError() const override { return 0; }
    void ClearError() override {}

private:
    const uint8_t* data_;
    size_t size_;
    mutable size_t position_ = 0;
    bool open_ = false;
};

// Collects what is written, at the position written to.
class Memory_Write_Stream : public fbxsdk::FbxStream {
public:
    EState GetState() override { return open_ ? eOpen : eClosed; }
    bool Open(void*) override;
    bool Close() override;
    bool Flush() override { return true; }
    size_t Write(const void* data, size_t size) override;
    size_t Read(void*, size_t) const override { return 0; }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    void Seek(int64_t offset, int origin) override;
    int64_t GetPosition() const override { return int64_t(position_); }
    void SetPosition(int64_t position) override { Seek(position, 0); }
    int GetError() const override { return 0; }
    void ClearError() override {}
    std::vector<uint8_t>& Bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool open_ = false;
};

}  // namespace fbxbridge
