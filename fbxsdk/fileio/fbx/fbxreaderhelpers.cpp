#include "fbxsdk/fileio/fbx/fbxreaderhelpers.h"

#include <cstring>
#include <string>
#include <strings.h>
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

int ParseMappingMode(const char* text) {
    static const char* const names[] = {"ByVertice", "ByPolygonVertex", "ByPolygon", "ByEdge", "AllSame"};
    if (!text) return 0;
    for (int k = 0; k < 5; k++)
        if (std::strcmp(text, names[k]) == 0) return k + 1;
    return std::strcmp(text, "ByVertex") == 0 ? 1 : 0;
}

int ParseReferenceMode(const char* text) {
    if (!text) return 0;
    if (std::strcmp(text, "Index") == 0) return 1;
    return std::strcmp(text, "IndexToDirect") == 0 ? 2 : 0;
}

int ParsePatchType(const char* text) {
    static const char* const names[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline"};
    for (int k = 0; text && k < 4; k++)
        if (strcasecmp(text, names[k]) == 0) return k;
    return 4;
}

}  // namespace fbxsdk
