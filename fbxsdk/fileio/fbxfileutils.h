#pragma once
// The line and token reading of plain files, and the folder test their
// opening uses.
#include <cstdint>
#include <cstdio>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

// A folder is at the path.
bool FbxPathIsFolder(const char* path);

// A line (ending after LF, CR LF or a lone CR, all kept) or, with the stop
// flag, a white-space separated token of a plain file, at most size - 1
// characters; null at the end of the file.
char* FbxReadFileString(FILE* file, char* buffer, size_t size, bool stop_at_white_space);

}  // namespace fbxsdk
