#pragma once
// Files and file layers: a plain file over the C runtime or a user stream,
// memory files, the plain layer, the CRC layer and the cipher layer.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxStream {
public:
    enum EState { eClosed, eOpen, eEmpty };
    virtual ~FbxStream() = default;
    virtual EState GetState() = 0;
    virtual bool Open(void* data) = 0;
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual size_t Write(const void* data, size_t size) = 0;
    virtual size_t Read(void* data, size_t size) const = 0;
    virtual char* ReadString(char* buffer, int size, bool stop_at_first_white_space = false);
    virtual int GetReaderID() const = 0;
    virtual int GetWriterID() const = 0;
    virtual void Seek(int64_t offset, int origin) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int GetError() const = 0;
    virtual void ClearError() = 0;
};

// File modes: 1 read only, 2 read-write, 3 create for writing, 4 create for
// read-write, 5 append.
class FbxFile {
public:
    enum EMode { eNone = 0, eReadOnly = 1, eReadWrite = 2, eCreateWriteOnly = 3, eCreateReadWrite = 4, eCreateAppend = 5 };
    enum ESeekPos { eBegin = 0, eCurrent = 1, eEnd = 2 };
    FbxFile() = default;
    virtual ~FbxFile();
    FbxFile(const FbxFile&) = delete;
    FbxFile& operator=(const FbxFile&) = delete;
    virtual bool Open(FbxStream* stream, void* stream_data);
    virtual bool Open(const char* path, int mode, bool binary = true);
    virtual bool Close();
    virtual void Seek(int64_t offset, int origin = eBegin);
    virtual int64_t Tell() const;
    virtual size_t Read(void* buffer, size_t size);
    virtual char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false);
    virtual size_t Write(const void* buffer, size_t size);
    virtual bool WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(int64_t size);
    virtual bool EndOfFile() const;
    virtual int64_t GetSize();
    virtual void GetMemoryFileInfo(void** data, size_t& size);
    bool IsOpen() const { return open_; }
    // Once opened on a stream, always a stream's file.
    bool IsStream() const { return is_stream_; }
    int GetFileMode() const { return mode_; }
    const char* GetFilePathName() const { return open_ ? path_.Buffer() : ""; }
    void ClearError();
    bool GetLastError();
    // The C file's or the stream's error while open, else 0.
    int GetError() const;
    // Formatted text (at most 16,383 characters) into an open plain file;
    // false for a closed or stream-backed file.
    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

protected:
    bool open_ = false;
    int mode_ = eNone;
    FbxString path_;

private:
    FILE* file_ = nullptr;
    FbxStream* stream_ = nullptr;
    bool is_stream_ = false;
    // The stdio buffer of a file opened for reading.
    std::unique_ptr<char[]> read_buffer_;
};

// A read-only file over a block of memory.
class FbxMemoryFile : public FbxFile {
public:
    FbxMemoryFile() = default;
    FbxMemoryFile(const void* data, size_t size) { Open(data, size); }
    bool Open(FbxStream*, void*) override { return false; }
    bool Open(const char*, int, bool = true) override { return false; }
    virtual bool Open(const void* data, size_t size);
    bool Close() override;
    void Seek(int64_t offset, int origin = eBegin) override;
    int64_t Tell() const override { return open_ ? pos_ : 0; }
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false) override;
    size_t Write(const void*, size_t) override { return 0; }
    bool WriteFormat(const char*, ...) override { return false; }
    bool Truncate(int64_t) override { return false; }
    bool EndOfFile() const override { return pos_ >= (int64_t)size_; }
    int64_t GetSize() override { return (int64_t)size_; }
    void GetMemoryFileInfo(void**, size_t&) override {}

protected:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int64_t pos_ = 0;
};

// A memory file that grows as it is written. Its block comes from the SDK
// allocator and is never freed by the file: whoever closes it takes the
// block (GetMemoryFileInfo) and frees it with FbxFree.
class FbxGrowingMemoryFile : public FbxMemoryFile {
public:
    FbxGrowingMemoryFile() = default;
    bool Open(const void* block, size_t size) override;
    bool Close() override;
    size_t Write(const void* data, size_t size) override;
    bool WriteFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void GetMemoryFileInfo(void** data, size_t& size) override;

private:
    void* block_ = nullptr;
    size_t capacity_ = 0;  // bytes allocated; size_ is the bytes written
};

// The plain top of a file stack and the base of the layers that change the
// bytes on their way.
class FbxFileLayer {
public:
    enum ELayerMode { eClosed = 0, eRead = 1, eWriteStream = 2, eWrite = 3 };
    FbxFileLayer(int64_t header_offset = 0, FbxFileLayer* inner = nullptr, int mode = eClosed, bool owns_inner = true);
    virtual ~FbxFileLayer();
    FbxFileLayer(const FbxFileLayer&) = delete;
    FbxFileLayer& operator=(const FbxFileLayer&) = delete;

    virtual bool Open(FbxStream* stream, void* stream_data, const char* mode);
    virtual bool Open(const char* path, int file_mode, bool binary = true, int buffer_kib = 0);
    virtual bool Close();
    virtual void Seek(int64_t offset, int origin = FbxFile::eBegin);
    virtual int64_t Tell();
    virtual size_t Read(void* buffer, size_t size);
    virtual char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false);
    virtual size_t Write(const void* buffer, size_t size);
    virtual bool WriteFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual bool Truncate(int64_t size);
    virtual bool EndOfFile();
    virtual int64_t GetSize();
    virtual void GetMemoryFileInfo(void** data, size_t& size);

    // Takes an open file as the bottom file (not owned).
    bool AttachFile(FbxFile* file);
    // The bottom files Open makes: buffered with a buffer of that many bytes,
    // or plain.
    virtual FbxFile* NewBufferedFile(int64_t buffer_bytes);
    virtual FbxFile* NewPlainFile();
    bool IsOpen() const;
    void ClearError();
    bool GetLastError();
    int GetLayerMode() const { return mode_; }
    int64_t GetHeaderOffset() const { return header_offset_; }
    FbxFileLayer* GetInner() const { return inner_; }
    FbxFile* GetInnermostFile() const;

protected:
    bool FormatAndWrite(const char* format, va_list args);
    int64_t header_offset_;
    FbxFileLayer* inner_;
    int mode_;
    FbxFile* file_ = nullptr;
    bool owns_inner_;
    bool owns_file_ = true;
};

// Checks (reading) or appends (closing in write mode) the 4-byte
// CRC-32/BZIP2 trailer of a file.
class FbxCrcFileLayer : public FbxFileLayer {
public:
    FbxCrcFileLayer(int64_t header_offset = 0, FbxFileLayer* inner = nullptr, int mode = eClosed, bool owns_inner = true);
    bool Close() override;
    uint32_t ComputeCrc();
    bool IsValid();

private:
    void BuildTable();
    uint32_t table_[256];
};

// Encrypts everything past its header offset in 16-byte Twofish blocks.
class FbxCipherFileLayer : public FbxFileLayer {
public:
    FbxCipherFileLayer(const uint8_t key[16], int64_t header_offset, FbxFileLayer* inner, int mode, bool owns_inner = true);
    ~FbxCipherFileLayer() override;
    bool Open(FbxStream* stream, void* stream_data, const char* mode) override {
        return FbxFileLayer::Open(stream, stream_data, mode);
    }
    bool Open(const char* path, int file_mode, bool binary = true, int buffer_kib = 0) override;
    bool Close() override;
    void Seek(int64_t offset, int origin = FbxFile::eBegin) override;
    int64_t Tell() override;
    size_t Read(void* buffer, size_t size) override;
    char* ReadString(char* buffer, size_t size, bool stop_at_first_white_space = false) override;
    size_t Write(const void* buffer, size_t size) override;
    bool WriteFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    bool Truncate(int64_t) override { return false; }
    bool EndOfFile() override { return false; }
    int64_t GetSize() override { return 0; }
    void GetMemoryFileInfo(void**, size_t&) override {}
    // Counts the inner layer's seeks (for tests of sequential access).
    int GetInnerSeekCount() const { return inner_seeks_; }

private:
    void UpdateLastBlock();
    bool LoadBlock(int64_t i);
    size_t StoreBlock(int64_t i);
    bool ReadFromBlock(int64_t block, int offset, uint8_t* out, int n);
    bool WriteToBlock(int64_t block, int offset, const uint8_t* in, int n);
    void InnerSeek(int64_t pos);
    uint8_t last_op_ = 0;
    int64_t position_;
    int64_t cached_ = -1, accessed_ = -1, last_block_ = -1;
    uint8_t plain_[16] = {}, cipher_[16] = {};
    struct Twofish* cipher_state_;
    int inner_seeks_ = 0;
};

// The cipher's block transforms, exposed for the tests.
struct Twofish;
// file_order false gives the published byte order (for its test vectors).
Twofish* FbxTwofishCreate(const uint8_t key[16], bool file_order = true);
void FbxTwofishDestroy(Twofish* t);
void FbxTwofishEncrypt(const Twofish* t, const uint8_t in[16], uint8_t out[16]);
void FbxTwofishDecrypt(const Twofish* t, const uint8_t in[16], uint8_t out[16]);

}  // namespace fbxsdk
