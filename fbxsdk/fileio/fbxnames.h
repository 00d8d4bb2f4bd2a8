#pragma once
// Object names a file format cannot hold: character encoding ("FBXASC" +
// three decimal digits per byte, "FBXCHR" + five hexadecimal digits per
// UTF-16 unit), name-clash and case suffixes, namespace prefixes.
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNode;

// The name rewriting the renaming strategies are made of.
class FbxRenamingUtils {
public:
    // Every character outside the permitted set and the ASCII letters and
    // digits (a digit not as the first character when that is checked)
    // becomes "FBXASC" + three decimal digits per byte, or "FBXCHR" + five
    // hexadecimal digits per UTF-16 unit; true when anything was replaced.
    static bool EncodeNonAlphaNumeric(FbxString& name, bool check_first, const FbxString& permitted, bool bytes);
    static bool DecodeNonAlphaNumeric(FbxString& name);
    // "_ncl1_" and the count appended.
    static bool AppendDuplicateSuffix(FbxString& name, int counter);
    // The "_ncl1_" suffix (or a trailing "(n)") removed; true when one was.
    static bool DecodeDuplicateSuffix(FbxString& name);
    // The letter case an "_ncl2_" suffix records applied and the suffix
    // removed; false for a malformed mask.
    static bool DecodeCaseSuffix(FbxString& name);
};
bool IsValidCaseMask(long mask, unsigned length);
FbxString StripNameSpacePrefix(const char* name);
// Whitespace in the names of a subtree: each offending name is appended to
// the report on a line of its own; true when there is none.
bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report);

// UTF-8 and UTF-16 (invalid sequences become U+FFFD).
std::u16string FbxUTF8ToUTF16(const std::string& text);
std::string FbxUTF16ToUTF8(const std::u16string& text);

}  // namespace fbxsdk
