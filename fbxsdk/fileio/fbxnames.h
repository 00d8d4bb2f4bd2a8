#pragma once
// Object names a file format cannot hold: character encoding ("FBXASC" +
// three decimal digits per byte, "FBXCHR" + five hexadecimal digits per
// UTF-16 unit), name-clash and case suffixes, namespace prefixes.
#include <string>

#include "fbxsdk/core/fbxcore.h"

namespace fbxsdk {

class FbxNode;

// Every character outside the permitted set and the ASCII letters and
// digits (a digit not as the first character when that is checked) becomes
// "FBXASC" + three decimal digits per byte (bytes), or "FBXCHR" + five
// hexadecimal digits per UTF-16 unit; true when anything was replaced.
bool EncodeObjectName(FbxString& name, bool check_first, const FbxString& permitted, bool bytes);
bool EncodeObjectNameBytes(FbxString& name, bool check_first, const FbxString& permitted);
// The first of the two encoded forms the name holds decoded; true when it
// held one.
bool DecodeObjectName(FbxString& name);
// "_ncl1_" and the count appended.
bool AppendNameClashSuffix(FbxString& name, int counter);
// The "_ncl1_" suffix (or a trailing "(n)") removed, an "_ncl2_" suffix
// kept; true when one was.
bool RemoveNameClashSuffix(FbxString& name);
// The letter case an "_ncl2_" suffix records applied and the suffix
// removed; false for a malformed mask.
bool DecodeNameCaseSuffix(FbxString& name);

// The same operations as the renaming strategies name them.
class FbxRenamingUtils {
public:
    static bool EncodeNonAlphaNumeric(FbxString& name, bool check_first, const FbxString& permitted, bool bytes) {
        return EncodeObjectName(name, check_first, permitted, bytes);
    }
    static bool DecodeNonAlphaNumeric(FbxString& name) { return DecodeObjectName(name); }
    static bool AppendDuplicateSuffix(FbxString& name, int counter) { return AppendNameClashSuffix(name, counter); }
    static bool DecodeDuplicateSuffix(FbxString& name) { return RemoveNameClashSuffix(name); }
    static bool DecodeCaseSuffix(FbxString& name) { return DecodeNameCaseSuffix(name); }
};
bool IsValidCaseMask(long mask, unsigned length);
// The text after the first "::", else the whole name.
FbxString StripNameSpacePrefix(const char* name);
FbxString StripNameSpacePrefix(const FbxString& name);
// Whitespace in the names of a subtree: each offending name is appended to
// the report on a line of its own; true when there is none.
bool CheckNodeNamesForWhitespace(const FbxNode* node, FbxString& report);

// UTF-8 and UTF-16 (invalid sequences become U+FFFD).
std::u16string FbxUTF8ToUTF16(const std::string& text);
std::string FbxUTF16ToUTF8(const std::u16string& text);

}  // namespace fbxsdk
