#include "fbxsdk/utils/fbxlocalization.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fbxsdk {

namespace {
std::mutex g_stores_lock;
std::map<const FbxManager*, std::vector<FbxLocalizationStore*>>& Stores() {
    static std::map<const FbxManager*, std::vector<FbxLocalizationStore*>> stores;
    return stores;
}

}  // namespace

void FbxLocalizationStore::SetPrefix(const char* prefix) {
    if (!prefix || !*prefix) return;
    std::lock_guard<std::mutex> g(lock_);
    prefix_ = prefix;
}

void FbxLocalizationStore::SetFolder(const char* folder) {
    if (!folder || !*folder) return;
    std::lock_guard<std::mutex> g(lock_);
    folder_ = folder;
}

bool FbxLocalizationStore::ParseXliff(const char* text, size_t size, FbxLanguageDictionary& out) {
    return FbxParseXliffText(&out, text, size);
}

bool FbxLocalizationStore::Load() {
    std::lock_guard<std::mutex> g(lock_);
    loaded_ = true;
    empty_ = std::make_unique<FbxLanguageDictionary>("en");
    translator_ = empty_.get();
    catalog_.reset();
    language_.clear();
    if (prefix_.IsEmpty()) return false;
    catalog_ = std::make_unique<FbxLanguageCatalog>();
    catalog_->SetFolder(folder_.IsEmpty() ? "." : folder_.Buffer());
    catalog_->SetPrefix(prefix_.Buffer());
    catalog_->EnsureScanned();
    // Texts are translated from the English file: "<prefix>-en.xlf".
    if (const FbxLanguageDictionary* dictionary = catalog_->GetDefaultDictionary()) {
        translator_ = dictionary;
        language_ = dictionary->GetLanguageCode();
        return true;
    }
    return false;
}

const FbxLanguageDictionary* FbxLocalizationStore::GetTranslator() {
    bool loaded;
    {
        std::lock_guard<std::mutex> g(lock_);
        loaded = loaded_;
    }
    if (!loaded) Load();
    std::lock_guard<std::mutex> g(lock_);
    return translator_;
}

void FbxLocalizationStore::Register(FbxManager* manager, FbxLocalizationStore* store) {
    if (!manager || !store) return;
    std::lock_guard<std::mutex> g(g_stores_lock);
    Stores()[manager].push_back(store);
}

void FbxLocalizationStore::Unregister(FbxManager* manager, FbxLocalizationStore* store) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    auto it = Stores().find(manager);
    if (it == Stores().end()) return;
    auto& list = it->second;
    auto s = std::find(list.begin(), list.end(), store);
    if (s != list.end()) list.erase(s);
    if (list.empty()) Stores().erase(it);
}

int FbxLocalizationStore::GetRegisteredCount(const FbxManager* manager) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    auto it = Stores().find(manager);
    return it == Stores().end() ? 0 : (int)it->second.size();
}

void FbxLocalizationStore::ForgetManager(const FbxManager* manager) {
    std::lock_guard<std::mutex> g(g_stores_lock);
    Stores().erase(manager);
}

const char* FbxLocalizationStore::Localize(FbxManager* manager, const char* id, const char* fallback) {
    std::vector<FbxLocalizationStore*> list;
    {
        std::lock_guard<std::mutex> g(g_stores_lock);
        auto it = Stores().find(manager);
        if (it != Stores().end()) list = it->second;
    }
    if (id && *id)
        for (FbxLocalizationStore* store : list)
            if (const FbxLanguageDictionary* t = store->GetTranslator(); t && t->Contains(id)) return t->Lookup(id);
    return fallback ? fallback : id;
}

}  // namespace fbxsdk
