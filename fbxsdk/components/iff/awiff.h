#pragma once
// IFF chunk files as objects: awIffFile4 (4-byte width, "FOR4" files) and
// awIffFile8 (8-byte width, "FOR8" files) over one chunk file each, with a
// walk of the tree that reports groups and chunks to callbacks or a handler.
#include <cstdint>
#include <vector>

#include "fbxsdk/components/iff/iffchunk.h"

using awIffTag = uint32_t;

inline awIffTag awIffMakeTag(char a, char b, char c, char d) { return iff::MakeTag(a, b, c, d); }

class awIffFile;

// A group kept in memory while it is written: its chunks and the groups in
// it are laid out here, with their sizes known when they end, and go to the
// file in one piece with the outermost group. Nothing is patched afterwards
// and a stream that cannot seek still gets real sizes.
struct awIffBuffer {
    // Bytes kept at most, headers included; past that what is kept goes to
    // the file as ordinary open groups and the rest is written directly.
    static constexpr size_t kLimit = 65536;
    struct Level {
        awIffTag tag = 0, type = 0;
        int align = 1;                 // alignment mask of the chunks inside
        std::vector<uint8_t> content;  // the chunks and groups that ended
    };
    std::vector<Level> levels;  // outermost first
    bool chunk_open = false;    // a data chunk of the innermost level
    awIffTag chunk_tag = 0;
    int64_t chunk_declared = -1;  // negative: ends where its data ends
    std::vector<uint8_t> chunk_data;
    size_t kept = 0;  // bytes held, headers included
};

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
    // The group buffer: with it on, top-level groups begun for writing are
    // kept in memory until they end (see awIffBuffer); Tell does not count
    // what is kept. Off when made.
    void SetGroupBuffer(bool on) { buffer_on_ = on; }
    bool GetGroupBuffer() const { return buffer_on_; }
    // The buffer's own steps: data of the open buffered chunk (the bytes
    // taken, 0 when they do not fit its declared size), the end of that
    // chunk, and the end of the innermost buffered group (the outermost goes
    // to the file). Results as the chunk operations give them.
    virtual int64_t BufferWrite(const void* bytes, int64_t n);
    virtual int BufferFlushChunk();
    virtual int BufferFlushGroup();

    GroupCallback form_prop_callback = nullptr;
    GroupCallback cat_list_callback = nullptr;
    ChunkCallback chunk_callback = nullptr;
    awIffHandler* handler = nullptr;

protected:
    virtual int Width() const = 0;
    iff::ChunkFile* file_ = nullptr;

private:
    bool Buffering() const { return !buffer_.levels.empty(); }
    // The chunk file, after the buffer has written out what it kept.
    iff::ChunkFile* Direct();
    int HeaderLength() const;
    // Whether an operation on a tag is one the buffer lays out itself.
    bool BufferTakesGroup(awIffTag tag, awIffTag type) const;
    bool BufferTakesChunk(awIffTag tag) const;
    int BufferBeginChunk(awIffTag tag, int64_t size);
    // Room for n more bytes, spilling what is kept when there is none.
    void BufferReserve(size_t n);
    // Writes what is kept as ordinary open groups (and the open chunk), so
    // that the operations that follow go straight to the file.
    int BufferSpill();
    void PutHeader(std::vector<uint8_t>& out, awIffTag tag, uint64_t size) const;
    int user_value_ = 0;
    bool buffer_on_ = false;
    awIffBuffer buffer_;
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
