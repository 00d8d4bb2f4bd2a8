#include "fbxsdk/fileio/fbxwriter.h"

#include <cstdlib>
#include <cstring>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

FbxNode* FbxWriter::FindRootNode(FbxScene& scene) const {
    FbxNode* node = scene.GetRootNode();
    while (node && node->GetChildCount() == 1) {
        FbxNode* child = node->GetChild(0);
        if (child->GetChildCount() == 1) return child;
        node = child;
    }
    return nullptr;
}

std::vector<std::string> FbxWriter::CheckSpaceInNodeNameRecursive(FbxNode* node) const {
    std::vector<std::string> names;
    if (!node) return names;
    if (std::strpbrk(node->GetName(), " \t\r\n")) names.emplace_back(node->GetName());
    for (int i = 0; i < node->GetChildCount(); i++) {
        std::vector<std::string> more = CheckSpaceInNodeNameRecursive(node->GetChild(i));
        names.insert(names.end(), more.begin(), more.end());
    }
    return names;
}

}  // namespace fbxsdk
