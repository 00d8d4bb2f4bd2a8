#pragma once
// Object names a file format cannot hold: character encoding ("FBXASC" +
// three decimal digits per byte, "FBXCHR" + five hexadecimal digits per
// UTF-16 unit), name-clash and case suffixes, namespace prefixes.
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNode;

bool EncodeObjectName(FbxString& name, bool check_first, const FbxString& permitted, bool bytes);
bool EncodeObjectNameBytes(FbxString& name, bool check_first, const FbxString& permitted);
bool DecodeObjectName(FbxString& name);
bool AppendNameClashSuffix(FbxString& name, int counter);
bool RemoveNameClashSuffix(FbxString& name);
bool DecodeNameCaseSuffix(FbxString& name);
bool IsValidCaseMask(long mask, unsigned length);
FbxString StripNameSpacePrefix(const char* name);
// Whitespace in the names of a subtree: each offending name is appended to
// the report on a line of its own; true when there is none.
bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report);

// UTF-8 and UTF-16 (invalid sequences become U+FFFD).
std::u16string FbxUTF8ToUTF16(const std::string& text);
std::string FbxUTF16ToUTF8(const std::u16string& text);

}  // namespace fbxsdk
