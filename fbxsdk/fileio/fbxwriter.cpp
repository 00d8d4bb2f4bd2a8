#include "fbxsdk/fileio/fbxwriter.h"

#include <cstdlib>
#include <cstring>

#include "fbxsdk/fbxsdk.h"

namespace fbxsdk {

bool FbxIOSettings::GetBoolProp(const char* path, bool def) const {
    auto it = values_.find(path);
    return it == values_.end() ? def : it->second != "0" && !it->second.empty();
}

int FbxIOSettings::GetIntProp(const char* path, int def) const {
    auto it = values_.find(path);
    return it == values_.end() ? def : std::atoi(it->second.c_str());
}

std::string FbxIOSettings::GetStringProp(const char* path, const char* def) const {
    auto it = values_.find(path);
    return it == values_.end() ? std::string(def ? def : "") : it->second;
}

const std::vector<std::string>* FbxIOSettings::GetStringList(const char* path) const {
    auto it = lists_.find(path);
    return it == lists_.end() ? nullptr : &it->second;
}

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
