#pragma once
// Names as Collada documents hold them: a character Collada ids do not
// allow becomes "FBXASC" and its byte value in three decimal digits, and a
// name met before gets "_ncl1_" and its count appended; decoding undoes
// both (and reads "FBXCHR" with five hexadecimal digits as a code point).
#include <map>
#include <string>

namespace fbxsdk {

class FbxRenamingStrategyCollada {
public:
    // The escaped name, made unique among the names encoded so far.
    std::string EncodeName(const std::string& name);
    static std::string Escape(const std::string& name);
    static std::string DecodeName(const std::string& name);

private:
    std::map<std::string, int> used_;
};

}  // namespace fbxsdk
