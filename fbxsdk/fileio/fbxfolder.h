#pragma once
// Listing the entries of one folder ("." and ".." included, folders and
// files, in the order the system gives them), and the normalisation of
// paths: separators, ".", "..", drive and network roots.
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxDirectoryIterator {
public:
    FbxDirectoryIterator() = default;
    ~FbxDirectoryIterator() { Close(); }
    FbxDirectoryIterator(const FbxDirectoryIterator&) = delete;
    FbxDirectoryIterator& operator=(const FbxDirectoryIterator&) = delete;
    // An iterator on the heap with no search open; Destroy closes its search,
    // frees it and clears the pointer (null is ignored).
    static void Create(FbxDirectoryIterator** out);
    static void Destroy(FbxDirectoryIterator** iterator);

    // A folder, or a pattern whose last component holds '*' (a folder alone
    // stands for "folder/*.*"); false when it cannot be read. The first
    // entry is current after a successful open.
    bool Open(const char* folder_or_pattern);
    // The next entry; false at the end.
    bool Next();
    void Close();
    bool IsValid() const { return valid_; }

    void GetName(FbxString& name) const { name = name_.c_str(); }
    const char* GetName() const { return name_.c_str(); }
    // The text after the current entry's last '.', empty without one.
    const char* GetExtension();
    bool IsDirectory() const { return directory_; }
    // The pattern the last open searched.
    const std::string& GetPattern() const { return pattern_; }

private:
    bool ReadEntry();
    void* dir_ = nullptr;  // the system's folder stream
    std::string folder_, pattern_, mask_, name_, extension_;
    bool directory_ = false, valid_ = false;
};

// The number of runs of characters that are not separators.
int FbxCountPathTokens(const char* path, const char* separators = "\\/");
// The index-th such run (0-based); empty for an index out of range.
std::string FbxGetPathToken(int index, const char* path, const char* separators = "\\/");
// Removes "." components, resolves ".." against what precedes it (keeping
// the ".." a relative path cannot resolve), keeps a drive ("C:") or a
// network root ("\\"), and joins the rest with the separator given; empty
// for a rooted path that climbs above its root.
std::string FbxNormalisePath(const char* path, char separator = '\\');

// The same on UTF-16 paths, separators '\\' and '/'. Wide buffers carry their
// capacity (in characters) in front of the characters; free them with
// FreeWideBuffer (null is ignored).
char16_t* AllocWideBuffer(int capacity);
void FreeWideBuffer(char16_t* buffer);
int GetWideBufferCapacity(const char16_t* buffer);
bool IsPathSeparator(char16_t c, const char16_t* separators);
// The runs of characters that are not separators; 0 for null or empty.
int CountPathTokens(const char16_t* path, const char16_t* separators);
// The index-th run (0-based) into a buffer of kPathTokenCapacity units (a
// longer run is cut to fit); empty for an index out of range.
constexpr int kPathTokenCapacity = 260;
void GetPathToken(char16_t* out, int index, const char16_t* path, const char16_t* separators);
// The normalised path with backslashes, at most capacity - 1 characters and
// a terminating zero (nothing is written for a capacity below 1).
void NormaliseWidePath(char16_t* out, int capacity, const char16_t* path);

}  // namespace fbxsdk
