#include "fbxsdk/utils/fbxnametable.h"

#include <memory>
#include <mutex>

namespace fbxsdk {

namespace {
// Managers may start and stop on different threads; the table itself is
// only touched under this lock.
std::mutex g_name_lock;
std::unique_ptr<std::map<std::string, int>> g_names;
int g_managers = 0;

struct PairKey {
    std::string name, category;
    bool operator<(const PairKey& b) const {
        // Category first, then the name, both byte-wise.
        if (int c = category.compare(b.category)) return c < 0;
        return name.compare(b.name) < 0;
    }
};
std::mutex g_pair_lock;
std::map<PairKey, int>& Pairs() {
    static std::map<PairKey, int> pairs;
    return pairs;
}
int g_next_pair_id = 1;
}  // namespace

void FbxNameTable::Create() {
    std::lock_guard<std::mutex> g(g_name_lock);
    if (!g_names) g_names = std::make_unique<std::map<std::string, int>>();
}

void FbxNameTable::Destroy() {
    std::lock_guard<std::mutex> g(g_name_lock);
    g_names.reset();
}

bool FbxNameTable::Exists() {
    std::lock_guard<std::mutex> g(g_name_lock);
    return g_names != nullptr;
}

FbxNameTable::Handle FbxNameTable::Intern(const char* text) {
    if (!text) return nullptr;
    std::lock_guard<std::mutex> g(g_name_lock);
    if (!g_names) return nullptr;
    auto it = g_names->try_emplace(text, 1).first;
    return &*it;
}

FbxNameTable::Handle FbxNameTable::Find(const char* text) {
    if (!text) return nullptr;
    std::lock_guard<std::mutex> g(g_name_lock);
    if (!g_names) return nullptr;
    auto it = g_names->find(text);
    return it == g_names->end() ? nullptr : &*it;
}

void FbxNameTable::ManagerCreated() {
    std::lock_guard<std::mutex> g(g_name_lock);
    if (g_managers++ == 0 && !g_names) g_names = std::make_unique<std::map<std::string, int>>();
}

void FbxNameTable::ManagerDestroyed() {
    std::lock_guard<std::mutex> g(g_name_lock);
    if (g_managers > 0 && --g_managers == 0) g_names.reset();
}

int FbxNamePairRegistry::GetId(const char* name, const char* category) {
    std::lock_guard<std::mutex> g(g_pair_lock);
    auto [it, added] = Pairs().try_emplace(PairKey{name ? name : "", category ? category : ""}, g_next_pair_id);
    if (added) g_next_pair_id++;
    return it->second;
}

void FbxNamePairRegistry::Clear() {
    std::lock_guard<std::mutex> g(g_pair_lock);
    Pairs().clear();
}

}  // namespace fbxsdk
