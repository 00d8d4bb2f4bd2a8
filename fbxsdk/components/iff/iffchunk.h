#pragma once
// The IFF chunk stream: tagged chunks and groups of chunks, in the 4-byte
// width (32-bit sizes, "FOR4"/"FORM" files) and the 8-byte width (64-bit
// sizes, "FOR8" files), read and written on an open chunk file with a stack
// of frames, one per group entered or begun. Results are 0 or an error code,
// which is also left in fileLibError.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/components/filelib/filelib.h"

namespace iff {

// The last error of the chunk and file operations of this thread (each
// thread has its own, as errno is).
extern thread_local int fileLibError;

enum ChunkError : int {
    kEndOfGroup = 1,
    kNegativeType = 3,
    kShortGroup = 5,
    kShortReadStream = 7,
    kNothingRead = 8,
    kShortReadFile = 9,
    kIncludeChunk = 10,
    kNotAGroupAtTop = 12,
    kDoesNotFit = 13,
    kPropertyOutsideList = 14,
    kNoEndMarker = 15,
    kBadSize = 16,
    kGroupEndMismatch = 19,
    kBackwardSeekOnStream = 20,
    kWholeChunkAtTop = 25,
    kUnpatchedSize = 27,
    kUnknownEnd = 28,
    kChunkCurrent = 29,
    kIsGroup = 31,
    kNotGroup = 32,
    kNoMemory = 33,
    kUnknownWidth = 34,
    kSystemError = 40,
};

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}
std::string TagText(uint32_t tag);

// Sizes below 0 are the special values of the header: kPending is written
// for a chunk whose size is patched when it ends, kOpenEnded on a stream that
// cannot seek back.
constexpr int64_t kSizeUnknown = -1;
constexpr int64_t kPending = -2;
constexpr int64_t kOpenEnded = -3;
constexpr int64_t kSpecial0 = -4;
constexpr int64_t kSpecial3 = -5;

// Blocks owned by a list: a 32-byte header (the list links, the capacity,
// the list) before the data handed out. A list frees what it still holds
// when it ends, so a handle's blocks go with the handle. A null list tracks
// nothing: the caller frees the block.
struct CfBlock;
struct CfBlockList {
    CfBlock* first = nullptr;
    CfBlockList() = default;
    CfBlockList(const CfBlockList&) = delete;
    CfBlockList& operator=(const CfBlockList&) = delete;
    ~CfBlockList();
    // The blocks held and the sum of their capacities.
    int Count() const;
    int64_t Bytes() const;
};
// n bytes in a new block of the list; null for n <= 0, or with error 33
// when they cannot be had.
void* CfBlockAlloc(int64_t n, CfBlockList* list);
// Unlinks and frees (null: nothing).
void CfBlockFree(void* data);
// The block when it holds n bytes; else a new block of n (the old one freed,
// its content not kept). Null with error 33.
void* CfBlockEnsure(void* data, int64_t n, CfBlockList* list);
// The block reallocated to n bytes, keeping its content (its list is kept;
// null data: a new block of the list). n = 0 frees it and answers null; a
// failure frees it too, with error 33.
void* CfBlockResize(void* data, int64_t n, CfBlockList* list);
// The block when it holds n bytes, else resized to n keeping its content.
void* CfBlockGrow(void* data, int64_t n, CfBlockList* list);
int64_t CfBlockCapacity(const void* data);

struct ChunkFrame {
    uint32_t tag = 0;         // current chunk, 0 for none
    int64_t size = 0;         // its size (or a special value)
    uint32_t type = 0;        // its group type
    uint32_t cls = 0;         // class bits of the tag
    int64_t consumed = 0;     // bytes of its data read or written
    int64_t data_start = 0;   // absolute offset of its data
    int64_t position = 0;     // absolute offset of this level
    int64_t end = INT64_MAX;  // for an entered group: where its contents end
    int align = 1;            // alignment mask of this level
    int chunk_align = 1;      // alignment mask of the current chunk
    int depth = 0;
    bool being_written = false;
};

class ChunkFile {
public:
    // Width 4 or 8. Mode "r", "r+", "w" or "w+" (binary; "r0" maps a
    // "mmap:" file); any other gives error 24. Besides file names:
    // "stdin", "stdout", "stderr" (never closed here), "fd:N" (descriptor
    // N), "mem:ADDRESS[,SIZE]" (a block of the caller's memory, decimal
    // numbers; without a size reads are not bounded), "mmap:FILE",
    // "pipe:program arguments" or "|program arguments" (its output when
    // reading, its input when writing; the words are its argument vector),
    // and "[user@]host:path", read or written by the driver program named
    // after the host in the "drivers" search path (a path when no driver is
    // found). A prefix holding '/' is part of a path, never a host.
    // "r+" on a stream copies it into a temporary file first; "w+" on a
    // stream spools into a temporary file so that sizes are patched, and the
    // stream gets the bytes at close.
    static ChunkFile* Open(const char* name, const char* mode, int width);
    // Open with `handle_size` bytes for the handle: those beyond the handle's
    // own record are the caller's (Extra(), zeroed), counted in the memory
    // use's overhead.
    static ChunkFile* OpenSized(const char* name, const char* mode, int width, int64_t handle_size);
    void* Extra() { return extra_.get(); }
    int64_t ExtraSize() const { return extra_size_; }
    // Mode "r" on a file already read by that name (null: the same name)
    // rewinds it and answers the same handle; anything else closes the handle
    // (null: none) and opens the name anew. Null when that open fails.
    static ChunkFile* Reopen(const char* name, const char* mode, ChunkFile* file, int width);
    ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;

    int Width() const { return width_; }
    bool Writing() const { return writing_; }
    bool Seekable() const { return seekable_; }
    FILE* Stream() const { return f_; }
    // Memory blocks of the caller and mapped files.
    bool MemoryBacked() const { return memory_ != nullptr; }
    bool Remote() const { return remote_; }
    // The name the handle was opened with.
    const std::string& Name() const { return name_; }
    // Removes the file when the handle closes; refused (false) on streams
    // and on memory blocks.
    bool SetRemoveOnClose(bool remove);
    int64_t FileSize() const;
    int Depth() const { return int(stack_.size()) - 1; }

    int GetChunk(uint32_t* tag, int64_t* size);
    int SkipChunk();
    int64_t ReadChunkData(void* buffer, int64_t n);
    int64_t WriteChunkData(const void* bytes, int64_t n);
    // The whole data of the next data chunk, in the handle's block (valid
    // until the next read) or in a new block the caller frees with free().
    void* ReadChunk(uint32_t* tag, int64_t* size);
    void* ReadChunkAlloc(uint32_t* tag, int64_t* size);
    int OpenGroup(uint32_t* tag, uint32_t* type);
    int CloseGroup();
    int SkipGroup();
    int BeginChunk(uint32_t tag, int64_t size);
    int EndChunk();
    int WriteChunk(uint32_t tag, int64_t size, const void* data);
    int WriteTypedChunk(uint32_t tag, int64_t size, const void* data, uint32_t value);
    int BeginGroup(uint32_t tag, uint32_t type);
    int EndGroup();
    // Reads at most n - 1 characters (of the current chunk, or of the file
    // when no chunk is current) up to a NUL or after a line feed or carriage
    // return; the text is NUL-terminated. Answers the characters, or -1 when
    // the buffer holds less than 2 or not even the first byte could be read
    // (a NUL first gives an empty text).
    int64_t ReadLine(char* buffer, int64_t n);
    // Text with its NUL inside a chunk, without it between chunks.
    int64_t WriteString(const char* text);
    // n bytes at the position in the handle's reusable block (a memory
    // block's own bytes), or null (error 16 past the end).
    void* ReadBlock(int64_t n);
    // n bytes of the current chunk without moving its count (a memory
    // block's own bytes), or null.
    void* ReadChunkBlock(int64_t n);
    // Gives bytes back to be read again: n, or 0 when that failed. The
    // chunk form also takes them back from the chunk's count (error 13
    // beyond it).
    int64_t Unread(const void* bytes, int64_t n);
    int64_t UnreadChunkData(const void* bytes, int64_t n);
    // A block of at least n + 8 bytes to fill (memory at the position for a
    // memory block), written by CommitWriteBuffer (0: the n reserved).
    void* GetWriteBuffer(int64_t n);
    int CommitWriteBuffer(int64_t n);
    // A whole chunk laid out in the write buffer: the data part to fill, and
    // its end with the final size (0: the declared one).
    void* BeginChunkInBuffer(uint32_t tag, int64_t size);
    int EndChunkInBuffer(int64_t size);
    // Memory blocks only: opens (delta > 0) or closes a gap at the position,
    // growing the chunks around it; the position, or null.
    void* ResizeAt(int64_t delta);
    // Bytes held in the handle's blocks; `overhead` gets 32 bytes a block
    // and, a handle, its record and extra bytes. A null handle sums every
    // open handle of the width.
    static int64_t GetMemoryUsage(const ChunkFile* file, int width, int64_t* overhead);
    // A stream moves only forward (kBackwardSeekOnStream otherwise), by
    // reading and dropping the bytes; the current chunk counts the distance
    // as consumed.
    int Seek(int64_t offset, int whence);
    int64_t Tell() const { return stack_.back().position; }
    // Writes out the write buffer and flushes the stream; 0 or error 40.
    int Flush();
    // Bytes the write buffer holds (files opened with "w" write through a
    // buffer of kWriteBufferSize bytes; 0 for other handles).
    int64_t WriteBufferCapacity() const { return wcap_; }
    int64_t WriteBufferFill() const { return wfill_; }
    static constexpr int64_t kWriteBufferSize = 0x500000 + 256;
    // Plain bytes at the position, outside the chunk layer: bytes read
    // (pushed-back bytes first) or written; errors are left in fileLibError.
    int64_t Read(void* buffer, int64_t n);
    int64_t Write(const void* bytes, int64_t n);
    // Finishes every chunk and group still open (when writing) and closes.
    int Close();
    // Closes leaving pending sizes in the file.
    int CloseUnfinished();

private:
    ChunkFile() = default;
    int Fail(int code);
    int HeaderLength() const { return width_ == 4 ? 8 : 16; }
    int Classify(ChunkFrame& top, uint32_t tag);
    bool ReadRaw(void* p, int64_t n, int64_t* got);
    bool WriteRaw(const void* p, int64_t n);
    bool WriteZeros(int64_t n);
    bool WriteHeader(uint32_t tag, int64_t size);
    bool PatchSize(int64_t size_field_at, int64_t size);
    // The write buffer is a window starting at the stream's position
    // `wbase_`: writes land in it, positioning inside its filled part only
    // moves the offset in it (so chunk sizes are patched there), and
    // anything else writes it out first.
    bool FlushWriteBuffer();
    bool SeekTo(int64_t at);
    ChunkFrame* Parent() { return stack_.size() > 1 ? &stack_[stack_.size() - 2] : nullptr; }
    void Push();
    void Pop();
    int64_t PaddedEnd(const ChunkFrame& fr) const;
    int ScanForEndMarker();
    // The size of a frame, group or shape chunk just read: the offset of the
    // next such tag in the following bytes (at most `room`).
    int RescanSize(ChunkFrame& top, int64_t room);
    bool NextWholeChunk(uint32_t* tag, int64_t* size);

    static ChunkFile* Fails(ChunkFile* cf, int code);
    static ChunkFile* OpenOn(ChunkFile* cf, const char* name, const char* mode, int width);
    // Close without releasing the handle.
    int CloseStream();
    bool MoveBy(int64_t n);
    int OpenKind(const std::string& name, const std::string& mode);
    int ReadAhead(bool descriptor);
    bool Compressed() const;
    int SpoolForUpdate();
    // Puts bytes in front of those read ahead; false when no block holds them.
    bool PushBack(const uint8_t* bytes, int64_t n);
    bool ReserveBlock(int64_t n);

    FILE* f_ = nullptr;
    int width_ = 4;
    bool writing_ = false;
    bool readable_ = false;  // opened for reading, or for update
    bool seekable_ = true;
    int64_t file_size_ = -1;  // at open, for reading
    filelib::Pipe pipe_;      // the child of a pipe, filter or driver
    filelib::Pipe upstream_;  // a pipe's child whose output a filter is fed
    bool standard_ = false;   // a standard stream: never closed here
    bool remote_ = false;     // reached through a driver program
    bool remove_on_close_ = false;
    FILE* saved_ = nullptr;  // the stream a "w+" spool stands for
    struct Memory;
    Memory* memory_ = nullptr;      // "mem:" and mapped files
    Memory* fed_memory_ = nullptr;  // one that a filter's feeder reads
    // The handle's blocks: the reusable read block, the staging block of
    // GetWriteBuffer and the bytes read ahead from a stream (served first).
    CfBlockList blocks_;
    uint8_t* block_ = nullptr;
    uint8_t* staging_ = nullptr;
    uint8_t* pushback_ = nullptr;
    int64_t pushback_count_ = 0;
    std::unique_ptr<uint8_t[]> extra_;
    int64_t extra_size_ = 0;
    std::vector<uint8_t> magic_;  // the first bytes, read at open
    std::string name_, path_;     // as opened; the plain file's path
    std::vector<ChunkFrame> stack_;
    int64_t reserved_ = 0;
    int64_t in_buffer_at_ = -1;  // where a chunk laid out in the buffer starts
    std::unique_ptr<uint8_t[]> wbuf_;
    int64_t wcap_ = 0, wfill_ = 0, woff_ = 0, wbase_ = 0;
};

// The file library's operations on a handle, one function each. Handles
// come from CfOpen/CfOpenSized/CfReopen (width 4 or 8) and go with
// CfClose/CfCloseUnfinished. Results as the ChunkFile members say, with
// these differences: CfClose answers 0, or -1 when anything failed (the
// error stays in fileLibError); CfReadLine answers the buffer, or null when
// nothing could be read; CfWriteString answers 0 or the error.
ChunkFile* CfOpen(const char* name, const char* mode, int width = 4);
ChunkFile* CfOpenSized(const char* name, const char* mode, int64_t handle_size, int width = 4);
ChunkFile* CfReopen(const char* name, const char* mode, ChunkFile* file, int width = 4);
int CfClose(ChunkFile* file);
int CfCloseUnfinished(ChunkFile* file);
int64_t CfRead(ChunkFile* file, void* buffer, int64_t n);
int64_t CfWrite(ChunkFile* file, const void* bytes, int64_t n);
int CfFlush(ChunkFile* file);
int CfSeek(ChunkFile* file, int64_t offset, int whence);
int64_t CfUnread(ChunkFile* file, const void* bytes, int64_t n);
void* CfReadBlock(ChunkFile* file, int64_t n);
char* CfReadLine(ChunkFile* file, char* buffer, int64_t capacity);
int CfWriteString(ChunkFile* file, const char* text);
int64_t CfGetMemoryUsage(const ChunkFile* file, int64_t* overhead, int width = 4);

int CfGetChunk(ChunkFile* file, uint32_t* tag, int64_t* size);
int CfSkipChunk(ChunkFile* file);
int64_t CfReadChunkData(ChunkFile* file, void* buffer, int64_t n);
int64_t CfUnreadChunkData(ChunkFile* file, const void* bytes, int64_t n);
void* CfReadChunkBlock(ChunkFile* file, int64_t n);
void* CfReadChunk(ChunkFile* file, uint32_t* tag, int64_t* size);
void* CfReadChunkAlloc(ChunkFile* file, uint32_t* tag, int64_t* size);
int CfOpenGroup(ChunkFile* file, uint32_t* tag, uint32_t* type);
int CfCloseGroup(ChunkFile* file);
int CfSkipGroup(ChunkFile* file);
int CfBeginChunk(ChunkFile* file, uint32_t tag, int64_t size);
int64_t CfWriteChunkData(ChunkFile* file, const void* bytes, int64_t n);
int CfEndChunk(ChunkFile* file);
int CfWriteChunk(ChunkFile* file, uint32_t tag, int64_t size, const void* data);
int CfWriteTypedChunk(ChunkFile* file, uint32_t tag, int64_t size, const void* data, uint32_t value);
int CfBeginGroup(ChunkFile* file, uint32_t tag, uint32_t type);
int CfEndGroup(ChunkFile* file);
void* CfGetWriteBuffer(ChunkFile* file, int64_t n);
int CfCommitWriteBuffer(ChunkFile* file, int64_t n);
void* CfBeginChunkInBuffer(ChunkFile* file, uint32_t tag, int64_t size);
int CfEndChunkInBuffer(ChunkFile* file, int64_t size);
void* CfResizeAt(ChunkFile* file, int64_t delta);

}  // namespace iff
