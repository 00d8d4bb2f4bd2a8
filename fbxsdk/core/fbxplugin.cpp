#include "fbxsdk/core/fbxplugin.h"

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

bool FbxPlugInItem::Unload() {
    if (!active_) return false;
    const bool ok = UnloadItem();
    if (object_) {
        FbxObject* object = object_;
        object_ = nullptr;
        object->Destroy();
    }
    active_ = false;
    return ok;
}

void FbxPlugIn::AddItem(std::unique_ptr<FbxPlugInItem> item) {
    if (!item) return;
    if (!items_) items_ = std::make_unique<std::vector<std::unique_ptr<FbxPlugInItem>>>();
    items_->push_back(std::move(item));
}

FbxPlugInItem* FbxPlugIn::GetItem(int i) const {
    return i >= 0 && i < GetItemCount() ? (*items_)[(size_t)i].get() : nullptr;
}

void FbxManager::RegisterPlugIn(std::unique_ptr<FbxPlugIn> plugin) {
    if (plugin) plugins_.push_back(std::move(plugin));
}

FbxPlugIn* FbxManager::GetPlugIn(int i) const {
    return i >= 0 && i < GetPlugInCount() ? plugins_[(size_t)i].get() : nullptr;
}

FbxPlugIn* FbxManager::FindPlugIn(const char* name, const char* version) const {
    for (const auto& p : plugins_)
        if (p->GetDefinition().name == (name ? name : "") && p->GetDefinition().version == (version ? version : ""))
            return p.get();
    return nullptr;
}

void FbxManager::UnloadPlugIns() {
    for (auto& p : plugins_) p->Unload();
    plugins_.clear();
}

void FbxPlugIn::Unload() {
    if (!items_) return;
    for (auto& item : *items_) item->Unload();
    SpecificTerminate(definition_);
    unloaded_ = 1;
}

}  // namespace fbxsdk
