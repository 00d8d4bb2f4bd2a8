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

// One-value records through the record writer in use, for the writers'
// section code.
struct FbxRecordWriting {
    FbxIOBinaryWriter* w = nullptr;

    void Begin(const char* name) { w->BeginRecord(name); }
    void End(bool block) { w->EndRecord(block); }
    void FieldI(const char* name, int v) {
        Begin(name);
        w->ValueI(v);
        End(false);
    }
    void FieldL(const char* name, int64_t v) {
        Begin(name);
        w->ValueL(v);
        End(false);
    }
    void FieldD(const char* name, double v) {
        Begin(name);
        w->ValueD(v);
        End(false);
    }
    void FieldS(const char* name, const char* v) {
        Begin(name);
        w->ValueS(v ? v : "");
        End(false);
    }
    void FieldCh(const char* name, char v) {
        Begin(name);
        w->ValueC(v);
        End(false);
    }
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
    // False with "File not opened" when nothing was created.
    bool Close(FbxStatus* status);
    bool IsOpen() const { return open_; }
    // The file written (empty when written to memory).
    const std::string& GetPath() const { return path_; }
    // Hands the laid-out bytes to memory or to the file; ok false (a failed
    // write) leaves an existing file as it was.
    bool Deliver(std::vector<uint8_t>& bytes, bool ok, FbxStatus* status);
    std::vector<uint8_t> TakeMemory() { return std::move(memory_); }

private:
    bool open_ = false;
    bool to_memory_ = false;
    std::string path_;
    std::vector<uint8_t> memory_;
};

// Checks that a writer can create the file at the path (".fbx" added when
// the path names no such file); an existing file keeps its bytes.
bool FbxPrepareOutputPath(std::string& path, FbxStatus* status);
// Writes the bytes beside the path and moves them over it, so that a failed
// write leaves the file that was there.
bool FbxReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes, FbxStatus* status);

}  // namespace fbxsdk
