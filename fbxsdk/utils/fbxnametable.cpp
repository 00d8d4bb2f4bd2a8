#include "fbxsdk/utils/fbxnametable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace fbxsdk {

namespace {
// Managers may start and stop on different threads; the table itself is
// only touched under this lock.
std::mutex g_name_lock;
// Looked up by the caller's text as it is: no string is made for a name
// already held. The records stay where they are as the table grows, so
// their addresses serve as handles.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};
using Names = std::unordered_map<std::string, int, TextHash, std::equal_to<>>;
std::unique_ptr<Names> g_names;
// Counts the tables made and destroyed: a handle a thread kept is good
// while the count is the one it was kept under.
std::atomic<unsigned> g_table_generation{0};

// Each thread's last handles by the address of the text asked: the class
// property set-ups intern the same texts for every object they make. A
// handle is taken when its record holds the text asked.
struct Interned {
    const char* text = nullptr;
    unsigned generation = 0;
    FbxNameTable::Handle handle = nullptr;
};
thread_local Interned g_interned[128];
Interned& InternedSlot(const char* text) { return g_interned[(reinterpret_cast<uintptr_t>(text) >> 3) & 127]; }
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
    if (!g_names) {
        g_names = std::make_unique<Names>();
        g_table_generation.fetch_add(1, std::memory_order_acq_rel);
    }
}

void FbxNameTable::Destroy() {
    std::lock_guard<std::mutex> g(g_name_lock);
    g_names.reset();
    g_table_generation.fetch_add(1, std::memory_order_acq_rel);
}

bool FbxNameTable::Exists() {
    std::lock_guard<std::mutex> g(g_name_lock);
    return g_names != nullptr;
}

FbxNameTable::Handle FbxNameTable::Intern(const char* text) {
    if (!text) return nullptr;
    Interned& slot = InternedSlot(text);
    const unsigned generation = g_table_generation.load(std::memory_order_acquire);
    if (slot.text == text && slot.generation == generation && slot.handle->first == text) return slot.handle;
    std::lock_guard<std::mutex> g(g_name_lock);
    if (!g_names) return nullptr;
    const std::string_view key(text);
    auto it = g_names->find(key);
    if (it == g_names->end()) it = g_names->emplace(std::string(key), 1).first;
    slot = {text, generation, &*it};
    return &*it;
}

FbxNameTable::Handle FbxNameTable::Find(const char* text) {
    if (!text) return nullptr;
    std::lock_guard<std::mutex> g(g_name_lock);
    if (!g_names) return nullptr;
    auto it = g_names->find(std::string_view(text));
    return it == g_names->end() ? nullptr : &*it;
}

void FbxNameTable::ManagerCreated() {
    std::lock_guard<std::mutex> g(g_name_lock);
    if (g_managers++ == 0 && !g_names) {
        g_names = std::make_unique<Names>();
        g_table_generation.fetch_add(1, std::memory_order_acq_rel);
    }
}

void FbxNameTable::ManagerDestroyed() {
    std::lock_guard<std::mutex> g(g_name_lock);
    if (g_managers > 0 && --g_managers == 0) {
        g_names.reset();
        g_table_generation.fetch_add(1, std::memory_order_acq_rel);
    }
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
