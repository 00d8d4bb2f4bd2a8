#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"

#include <string>
#include <vector>

namespace fbxsdk {

FbxString ReplaceFileReference(const FbxString& value, int index, const FbxString& path) {
    std::vector<std::string> entries;
    const std::string text = value.Buffer();
    for (size_t at = 0;;) {
        const size_t bar = text.find('|', at);
        entries.push_back(text.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    if (index < 0 || index >= (int)entries.size()) return value;
    entries[(size_t)index] = path.Buffer();
    std::string joined;
    for (size_t k = 0; k < entries.size(); k++) joined += (k ? "|" : "") + entries[k];
    return FbxString(joined.c_str());
}

}  // namespace fbxsdk
