#pragma once
// Path and file helpers of the external-reference code. Paths use "/";
// a "\" read from a file counts as a separator too. A path is absolute when
// it starts with a separator or a drive letter ("C:/"), else relative.
#include <cstdint>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxPathUtils {
public:
    // Separators made "/", "." and ".." segments resolved lexically, runs
    // of separators and a trailing separator removed ("/" stays "/").
    static FbxString Clean(const char* path);
    // The folder, one "/" unless it ends with a separator, the path; an
    // absolute path is returned as it is. Not cleaned.
    static FbxString Bind(const char* folder, const char* path);
    // The path resolved against the folder: a path with a ':' (a drive or a
    // scheme), one that starts with two separators (a share) or, on this
    // system, with the root "/" is taken as it is; any other is appended to
    // the folder with one "/" between them (an empty folder gives "/" and
    // the path). Cleaned when asked. A null or empty path stays as it is.
    static FbxString JoinPath(const char* folder, const char* path, bool clean);
    static bool IsRelative(const char* path);
    static bool IsAbsolute(const char* path) { return !IsRelative(path); }
    // The part before the last separator ("" without one).
    static FbxString GetFolderName(const char* path);
    // The part after the last separator, with or without its extension.
    static FbxString GetFileName(const char* path, bool with_extension = true);
    // The text after the last "." of the file name ("" without one).
    static FbxString GetExtensionName(const char* path);
    // The extension of the file name replaced by the one given (with its
    // dot, e.g. ".fbm"), or appended when the name has none.
    static FbxString ChangeExtension(const char* path, const char* extension);
    // The path as seen from the folder (both cleaned first).
    static FbxString MakeRelative(const char* folder, const char* path);
    // A file's path relative to a folder it lies in, else the path itself.
    static FbxString GetRelativeFilePath(const char* folder, const char* file);
    // The absolute form, against the current folder.
    static FbxString GetFullPath(const char* path);
    // Any file-system entry at the path.
    static bool Exist(const char* path);
    // Creates the folder with its parents; true when it exists afterwards.
    static bool Create(const char* path);
    // Deletes a folder with everything in it; paths shorter than 2 or
    // longer than 1000 characters are refused.
    static bool Delete(const char* path);
};

class FbxFileUtils {
public:
    // Something (a file or a folder) is at the path.
    static bool Exist(const char* path);
    static bool Copy(const char* destination, const char* source);
    // The entry's size in bytes; 0 when there is none.
    static int64_t Size(const char* path);
    // Whole seconds since the epoch; 0 when unknown.
    static int64_t GetModificationTime(const char* path);
    static bool SetModificationTime(const char* path, int64_t seconds);
    // The same as 32-bit seconds, the names the file object's users know.
    static uint32_t Modified(const char* path) { return (uint32_t)GetModificationTime(path); }
    // The access and modification times of a file that can be opened for
    // reading and writing.
    static bool SetModified(const char* path, int32_t seconds);
    static bool Delete(const char* path);
};

// The current working folder, "/"-separated, without a trailing "/" (but
// "/" itself); "" when it cannot be read.
FbxString FbxGetCurrentWorkPath();

// The system's folder for temporary files, with a trailing "/".
FbxString FbxGetSystemTempPath();

}  // namespace fbxsdk
