#pragma once
// IFF chunk files as objects: awIffFile4 (4-byte width, "FOR4" files) and
// awIffFile8 (8-byte width, "FOR8" files) over one chunk file each, with a
// walk of the tree that reports groups and chunks to callbacks or a handler.
#include <cstdint>

#include "fbxsdk/components/iff/iffchunk.h"

using awIffTag = uint32_t;

inline awIffTag awIffMakeTag(char a, char b, char c, char d) { return iff::MakeTag(a, b, c, d); }

class awIffFile;

// Receives the groups and chunks of a walk; variant 1 to 4 picks which triple
// of operations is called, any other variant makes every call answer 0.
class awIffHandler {
public:
    explicit awIffHandler(int variant) : variant_(variant) {}
    virtual ~awIffHandler() = default;
    int Variant() const { return variant_; }
    virtual int CatList(int variant, awIffFile* file, const awIffTag* tag, const awIffTag* type);
    virtual int FormProp(int variant, awIffFile* file, const awIffTag* tag, const awIffTag* type);
    virtual int Chunk(int variant, awIffFile* file, const awIffTag* tag, uint32_t size);

private:
    int variant_;
};

class awIffFile {
public:
    using GroupCallback = int (*)(awIffFile*, const awIffTag* tag, const awIffTag* type);
    using ChunkCallback = int (*)(awIffFile*, const awIffTag* tag, uint32_t size);

    awIffFile() = default;
    virtual ~awIffFile();
    awIffFile(const awIffFile&) = delete;
    awIffFile& operator=(const awIffFile&) = delete;

    virtual bool Open(const char* name, const char* mode, int = 0, int = 0);
    virtual bool Reopen(const char* name, const char* mode);
    virtual bool IsOpen() const { return file_ != nullptr; }
    virtual bool HasError() const;
    virtual int Close();
    virtual int CloseUnfinished();
    virtual int Flush();
    virtual int Seek(int32_t offset, int whence);
    virtual int64_t Tell() const;
    virtual uint32_t GetFileSize() const;
    // Not on streams or memory blocks (false then).
    virtual bool SetRemoveOnClose(bool remove);
    virtual bool IsRaw() const { return false; }
    virtual int64_t Read(void* buffer, int64_t n);
    virtual int64_t ReadChunkData(void* buffer, int64_t n);
    virtual void* ReadBlock(int64_t n);
    virtual int64_t UnreadBytes(const void* bytes, int64_t n);
    virtual int64_t UnreadChunkData(const void* bytes, int64_t n);
    virtual int64_t Write(const void* bytes, int64_t n);
    virtual int64_t WriteChunkData(const void* bytes, int64_t n);
    virtual void* GetWriteBuffer(int64_t n);
    virtual int CommitWriteBuffer(int64_t n);
    virtual void* ResizeAt(int64_t delta);
    virtual int GetChunk(awIffTag* tag, uint32_t* size);
    virtual int SkipChunk();
    virtual void* ReadChunkBlock(int64_t n);
    virtual int BeginChunk(const awIffTag* tag);
    virtual int BeginChunk(const awIffTag* tag, uint32_t size);
    virtual int EndChunk();
    virtual void* ReadChunk(awIffTag* tag, uint32_t* size);
    virtual void* ReadChunkAlloc(awIffTag* tag, uint32_t* size);
    virtual int WriteChunk(const awIffTag* tag, uint32_t size, const void* data);
    virtual void* ReadTypedChunk(awIffTag* tag, uint32_t* size, uint32_t* type);
    virtual void* ReadTypedChunkAlloc(awIffTag* tag, uint32_t* size, uint32_t* type);
    virtual int WriteTypedChunk(const awIffTag* tag, uint32_t size, const void* data, uint32_t type);
    virtual void* BeginChunkInBuffer(const awIffTag* tag, uint32_t size);
    virtual int EndChunkInBuffer(uint32_t size);
    virtual int OpenGroup(awIffTag* tag, awIffTag* type);
    virtual int CloseGroup();
    virtual int BeginGroup(const awIffTag* tag, const awIffTag* type);
    virtual int EndGroup();
    virtual int SkipGroup();
    virtual int64_t ReadLine(char* buffer, int64_t n);
    virtual int64_t WriteString(const char* text, int64_t n);
    virtual int64_t WriteString(const char* text);
    // Bytes held in this file's blocks, or in those of every open file of
    // the width when this one is closed; `overhead` gets the bookkeeping.
    virtual int64_t GetMemoryUsage(int64_t* overhead) const;
    // The width's "CAT" tag for kind 1, "LIS" for kind 2, "FOR" for any other.
    virtual const awIffTag* GetGroupTag(int kind) const = 0;
    void SetUserValue(int value) { user_value_ = value; }
    int GetUserValue() const { return user_value_; }
    // Walks the current level: 1 at its end, or the code that stopped it.
    virtual int Parse();

    GroupCallback form_prop_callback = nullptr;
    GroupCallback cat_list_callback = nullptr;
    ChunkCallback chunk_callback = nullptr;
    awIffHandler* handler = nullptr;

protected:
    virtual int Width() const = 0;
    iff::ChunkFile* file_ = nullptr;

private:
    int user_value_ = 0;
};

class awIffFile4 : public awIffFile {
public:
    ~awIffFile4() override;
    const awIffTag* GetGroupTag(int kind) const override;

protected:
    int Width() const override { return 4; }
};

class awIffFile8 : public awIffFile {
public:
    ~awIffFile8() override;
    const awIffTag* GetGroupTag(int kind) const override;

protected:
    int Width() const override { return 8; }
};
