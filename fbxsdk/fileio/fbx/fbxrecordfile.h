#pragma once
// The output side the FBX writers share: records are written into memory
// through a binary record writer and, at the end, laid out as a binary file
// (with its footer) or as ASCII text (with the comment lines), then moved
// over the target path whole.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fbxsdk/fileio/fbxio.h"

namespace fbxsdk {

// The writers' section code: the field layer over the record writer in use
// (io), with the raw record writer at hand for values (w). Begin and End
// open a field's block on demand, so that a record's children may follow
// its values directly.
struct FbxRecordWriting {
    FbxIOBinaryWriter* w = nullptr;
    FbxIO io;

    void Attach(FbxIOBinaryWriter* writer, bool binary, FbxStatus* status) {
        w = writer;
        io.ProjectCreateOnWriter(writer, binary, status);
    }
    void Detach() {
        io.ProjectCloseWriter();
        w = nullptr;
    }
    // A field that still takes values gets its block once a child follows.
    void Nest() {
        if (io.FieldWriteTakesValues()) io.FieldWriteBlockBegin();
    }
    void Begin(const char* name) {
        Nest();
        io.FieldWriteBegin(name);
    }
    // As the caller says: a null record closes the children or not.
    void End(bool block) { io.FieldWriteEnd(block); }
    void FieldI(const char* name, int v) { Nest(), io.FieldWriteI(name, v); }
    void FieldL(const char* name, int64_t v) { Nest(), io.FieldWriteLL(name, v); }
    void FieldD(const char* name, double v) { Nest(), io.FieldWriteD(name, v); }
    void FieldS(const char* name, const char* v) { Nest(), io.FieldWriteC(name, v ? v : ""); }
    void FieldCh(const char* name, char v) { Nest(), io.FieldWriteCH(name, v); }
};

class FbxRecordFile {
public:
    // Opens the records of a file of this version (header written).
    explicit FbxRecordFile(int version);
    ~FbxRecordFile();
    FbxRecordFile(const FbxRecordFile&) = delete;
    FbxRecordFile& operator=(const FbxRecordFile&) = delete;

    FbxIOBinaryWriter& Writer() { return *writer_; }
    // Ends the top level and lays the records out; false with "out of disk
    // space" in the status when the records or the text conversion failed.
    bool Finish(bool binary, std::vector<uint8_t>& bytes, FbxStatus* status);

private:
    struct Target;
    std::unique_ptr<Target> target_;
    std::unique_ptr<FbxIOBinaryWriter> writer_;
    int version_;
};

// Where a writer's file goes: a path (the file replaced whole at the end)
// or memory (the bytes taken by the caller).
class FbxOutputTarget {
public:
    bool Create(const char* path, FbxStatus* status);
    void CreateInMemory();
    // The caller's stream, opened here with its data; the bytes go into it
    // when delivered and it is closed with the target. False with "Unable
    // to create file '<stream>'" when there is no stream or it will not open.
    bool CreateOnStream(FbxStream* stream, void* stream_data, FbxStatus* status);
    // False with "File not opened" when nothing was created.
    bool Close(FbxStatus* status);
    bool IsOpen() const { return open_; }
    // The file written (empty when written to memory).
    const std::string& GetPath() const { return path_; }
    // Hands the laid-out bytes to memory or to the file; ok false (a failed
    // write) leaves an existing file as it was.
    bool Deliver(std::vector<uint8_t>& bytes, bool ok, FbxStatus* status);
    std::vector<uint8_t> TakeMemory() { return std::move(memory_); }
    // The file goes out through a buffer of that many kibibytes (0: in one
    // write); the writers take it from "Export|AdvOptGrp|Cache|CacheSize".
    void SetCacheSize(int kib) { cache_kib_ = kib > 0 ? kib : 0; }
    int GetCacheSize() const { return cache_kib_; }
    // The writes the last file took.
    int GetWriteCount() const { return writes_; }

private:
    int cache_kib_ = 8;
    int writes_ = 0;
    bool open_ = false;
    bool to_memory_ = false;
    FbxStream* stream_ = nullptr;
    std::string path_;
    std::vector<uint8_t> memory_;
};

// Checks that a writer can create the file at the path (".fbx" added when
// the path names no such file); an existing file keeps its bytes.
bool FbxPrepareOutputPath(std::string& path, FbxStatus* status);
// Writes the bytes beside the path and moves them over it, so that a failed
// write leaves the file that was there.
// With a buffer size the bytes go out in writes of at most that many bytes;
// the count of writes is kept when asked for.
bool FbxReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, FbxStatus* status, size_t buffer = 0,
                    int* writes = nullptr);

}  // namespace fbxsdk
