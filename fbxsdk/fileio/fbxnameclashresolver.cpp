#include "fbxsdk/fileio/fbxnameclashresolver.h"

namespace fbxsdk {

void FbxNameClashResolver::Resolve(std::string& name) {
    auto [it, added] = counters_.emplace(name, 0);
    if (added) return;
    name += std::to_string(++it->second);
}

void FbxNameClashResolver::Resolve(FbxString& name) {
    std::string n = name.Buffer();
    Resolve(n);
    name = n.c_str();
}

}  // namespace fbxsdk
