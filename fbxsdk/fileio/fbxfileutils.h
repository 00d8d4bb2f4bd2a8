#pragma once
// File-system queries and operations on UTF-8 paths: existence, size,
// modification time, copy and delete; folders and absolute paths; and the
// line and token reading of plain files.
#include <cstdint>
#include <cstdio>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxFileUtils {
public:
    // A file or folder is there.
    static bool Exist(const char* path);
    // Bytes of the entry, 0 when it cannot be examined.
    static int64_t Size(const char* path);
    // Modification time in seconds since 1970 (low 32 bits), 0 when the
    // entry cannot be examined.
    static uint32_t Modified(const char* path);
    // Sets both the access and the modification time of a file.
    static bool SetModified(const char* path, int32_t time);
    // Copies source to destination (note the order); an empty source gives
    // an empty destination.
    static bool Copy(const char* destination, const char* source);
    static bool Delete(const char* path);
};

class FbxPathUtils {
public:
    // A folder is there.
    static bool Exist(const char* path);
    // The absolute form of a path (relative ones against the working
    // folder, "." and ".." resolved).
    static FbxString GetFullPath(const char* path);
};

// A line (ending after LF, CR LF or a lone CR, all kept) or, with the stop
// flag, a white-space separated token of a plain file, at most size - 1
// characters; null at the end of the file.
char* FbxReadFileString(FILE* file, char* buffer, size_t size, bool stop_at_white_space);

}  // namespace fbxsdk
