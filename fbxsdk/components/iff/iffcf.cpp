#include "fbxsdk/components/iff/iffchunk.h"

#include <string>

namespace iff {

ChunkFile* CfOpen(const char* name, const char* mode, int width) { return ChunkFile::Open(name, mode, width); }

ChunkFile* CfOpenSized(const char* name, const char* mode, int64_t handle_size, int width) {
    return ChunkFile::OpenSized(name, mode, width, handle_size);
}

ChunkFile* CfReopen(const char* name, const char* mode, ChunkFile* file, int width) {
    return ChunkFile::Reopen(name, mode, file, width);
}

int CfClose(ChunkFile* file) {
    if (!file) return 0;
    return file->Close() != 0 ? -1 : 0;
}

int CfCloseUnfinished(ChunkFile* file) {
    if (!file) return 0;
    return file->CloseUnfinished() != 0 ? -1 : 0;
}

int64_t CfRead(ChunkFile* file, void* buffer, int64_t n) { return file ? file->Read(buffer, n) : 0; }
int64_t CfWrite(ChunkFile* file, const void* bytes, int64_t n) { return file ? file->Write(bytes, n) : 0; }
int CfFlush(ChunkFile* file) { return file ? file->Flush() : 0; }
int CfSeek(ChunkFile* file, int64_t offset, int whence) { return file ? file->Seek(offset, whence) : -1; }
int64_t CfUnread(ChunkFile* file, const void* bytes, int64_t n) { return file ? file->Unread(bytes, n) : 0; }
void* CfReadBlock(ChunkFile* file, int64_t n) { return file ? file->ReadBlock(n) : nullptr; }

char* CfReadLine(ChunkFile* file, char* buffer, int64_t capacity) {
    if (!file || !buffer || capacity < 2) return nullptr;
    return file->ReadLine(buffer, capacity) >= 0 ? buffer : nullptr;
}

int CfWriteString(ChunkFile* file, const char* text) {
    if (!file) return -1;
    const int64_t want = int64_t(text ? std::char_traits<char>::length(text) : 0);
    fileLibError = 0;
    // Inside a chunk the text goes with its NUL, one byte more.
    if (file->WriteString(text) < want) return fileLibError ? fileLibError : kSystemError;
    return 0;
}

int64_t CfGetMemoryUsage(const ChunkFile* file, int64_t* overhead, int width) {
    return ChunkFile::GetMemoryUsage(file, file ? file->Width() : width, overhead);
}

int CfGetChunk(ChunkFile* file, uint32_t* tag, int64_t* size) { return file ? file->GetChunk(tag, size) : -1; }
int CfSkipChunk(ChunkFile* file) { return file ? file->SkipChunk() : -1; }
int64_t CfReadChunkData(ChunkFile* file, void* buffer, int64_t n) { return file ? file->ReadChunkData(buffer, n) : 0; }
int64_t CfUnreadChunkData(ChunkFile* file, const void* bytes, int64_t n) {
    return file ? file->UnreadChunkData(bytes, n) : 0;
}
void* CfReadChunkBlock(ChunkFile* file, int64_t n) { return file ? file->ReadChunkBlock(n) : nullptr; }
void* CfReadChunk(ChunkFile* file, uint32_t* tag, int64_t* size) { return file ? file->ReadChunk(tag, size) : nullptr; }
void* CfReadChunkAlloc(ChunkFile* file, uint32_t* tag, int64_t* size) {
    return file ? file->ReadChunkAlloc(tag, size) : nullptr;
}
int CfOpenGroup(ChunkFile* file, uint32_t* tag, uint32_t* type) { return file ? file->OpenGroup(tag, type) : -1; }
int CfCloseGroup(ChunkFile* file) { return file ? file->CloseGroup() : -1; }
int CfSkipGroup(ChunkFile* file) { return file ? file->SkipGroup() : -1; }
int CfBeginChunk(ChunkFile* file, uint32_t tag, int64_t size) { return file ? file->BeginChunk(tag, size) : -1; }
int64_t CfWriteChunkData(ChunkFile* file, const void* bytes, int64_t n) {
    return file ? file->WriteChunkData(bytes, n) : 0;
}
int CfEndChunk(ChunkFile* file) { return file ? file->EndChunk() : -1; }
int CfWriteChunk(ChunkFile* file, uint32_t tag, int64_t size, const void* data) {
    return file ? file->WriteChunk(tag, size, data) : -1;
}
int CfWriteTypedChunk(ChunkFile* file, uint32_t tag, int64_t size, const void* data, uint32_t value) {
    return file ? file->WriteTypedChunk(tag, size, data, value) : -1;
}
int CfBeginGroup(ChunkFile* file, uint32_t tag, uint32_t type) { return file ? file->BeginGroup(tag, type) : -1; }
int CfEndGroup(ChunkFile* file) { return file ? file->EndGroup() : -1; }
void* CfGetWriteBuffer(ChunkFile* file, int64_t n) { return file ? file->GetWriteBuffer(n) : nullptr; }
int CfCommitWriteBuffer(ChunkFile* file, int64_t n) { return file ? file->CommitWriteBuffer(n) : -1; }
void* CfBeginChunkInBuffer(ChunkFile* file, uint32_t tag, int64_t size) {
    return file ? file->BeginChunkInBuffer(tag, size) : nullptr;
}
int CfEndChunkInBuffer(ChunkFile* file, int64_t size) { return file ? file->EndChunkInBuffer(size) : -1; }
void* CfResizeAt(ChunkFile* file, int64_t delta) { return file ? file->ResizeAt(delta) : nullptr; }

}  // namespace iff
