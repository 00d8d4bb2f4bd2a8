#include "fbxsdk/core/fbxplugin.h"

#include <algorithm>
#include <cstring>

namespace fbxsdk {

void FbxManager::RegisterPlugin(FbxPlugin* plugin) {
    if (plugin && std::find(plugins_.begin(), plugins_.end(), plugin) == plugins_.end()) plugins_.push_back(plugin);
}

void FbxManager::UnregisterPlugin(FbxPlugin* plugin) {
    plugins_.erase(std::remove(plugins_.begin(), plugins_.end(), plugin), plugins_.end());
}

FbxPlugin* FbxManager::FindPlugin(const char* name, const char* version) const {
    if (!name || !version) return nullptr;
    for (FbxPlugin* p : plugins_)
        if (std::strcmp(p->GetName(), name) == 0 && std::strcmp(p->GetVersion(), version) == 0) return p;
    return nullptr;
}

}  // namespace fbxsdk
