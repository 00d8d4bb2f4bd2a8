// The process-wide pools under every key store: the attribute records with
// the permanent default attribute, and the 1,024-byte key blocks with their
// one-block cache.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "fbxsdk/scene/animation/fbxblockpool.h"
#include "fbxsdk/scene/animation/kfcurve.h"

namespace fbxsdk {

namespace {

// The attribute records come from a plain, unlimited item pool of the
// record's size; the default attribute is the pool's first item.
struct AttrPool {
    FbxItemPool items{sizeof(KFCurveKeyAttr), 0, true, false};
    KFCurveKeyAttr* default_attr = nullptr;
    int handed_out = 0;
    AttrPool() {
        default_attr = new (items.Allocate()) KFCurveKeyAttr();
        default_attr->mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantAuto | KFCurveFlag::GenericTimeIndependent;
        default_attr->mWeight[0] = default_attr->mWeight[1] = KFCURVE_DEFAULT_WEIGHT;
        default_attr->mRefCount = 1;
    }
    ~AttrPool() { items.Release(default_attr); }
    AttrPool(const AttrPool&) = delete;
    AttrPool& operator=(const AttrPool&) = delete;
    // Records or keys still out (the default's permanent reference aside).
    bool InUse() const { return handed_out > 0 || std::atomic_ref<int32_t>(default_attr->mRefCount).load() > 1; }
};

// Read without the lock by the default-attribute look-up, which every key
// operation makes.
std::atomic<AttrPool*> g_attr_pool{nullptr};
KFCurveBlockPool* g_block_pool = nullptr;
int g_allocator_users = 0;
std::mutex g_allocator_lock;
// The pools' own lists and counts: curves on several threads take and give
// back attributes and blocks at once.
std::mutex g_pool_lock;

void CreatePools() {
    if (!g_attr_pool.load()) g_attr_pool.store(new AttrPool());
    if (!g_block_pool) g_block_pool = new KFCurveBlockPool(KFCURVE_BLOCK_SIZE, 1);
}

// Under g_pool_lock.
AttrPool& Attrs() {
    if (!g_attr_pool.load()) CreatePools();
    return *g_attr_pool.load();
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shut-down

void KFCurveAllocatorInit() {
    std::lock_guard<std::mutex> g(g_allocator_lock);
    g_allocator_users++;
    std::lock_guard<std::mutex> pools(g_pool_lock);
    CreatePools();
}

void KFCurveAllocatorRelease() {
    std::lock_guard<std::mutex> g(g_allocator_lock);
    if (g_allocator_users > 0) g_allocator_users--;
    if (g_allocator_users > 0) return;
    // Curves that outlive the last manager keep their attributes: the pool
    // that holds them stays until the next release finds it unused. Blocks
    // still out stay with their curves and go back to the heap.
    std::lock_guard<std::mutex> pools(g_pool_lock);
    if (AttrPool* p = g_attr_pool.load(); p && !p->InUse()) {
        g_attr_pool.store(nullptr);
        delete p;
    }
    delete g_block_pool;
    g_block_pool = nullptr;
}

KFCurveBlockPool* KFCurveGetBlockPool() { return g_block_pool; }

// ---------------------------------------------------------------------------
// Attributes

KFCurveKeyAttr* KFCurveAttrPool::Allocate() {
    std::lock_guard<std::mutex> g(g_pool_lock);
    AttrPool& p = Attrs();
    p.handed_out++;
    return new (p.items.Allocate()) KFCurveKeyAttr();
}

void KFCurveAttrPool::Free(KFCurveKeyAttr* attr) {
    std::lock_guard<std::mutex> g(g_pool_lock);
    AttrPool* p = g_attr_pool.load();
    if (!attr || !p || attr == p->default_attr) return;
    p->handed_out--;
    p->items.Release(attr);
}

int KFCurveAttrPool::GetHandedOut() {
    std::lock_guard<std::mutex> g(g_pool_lock);
    return Attrs().handed_out;
}
KFCurveKeyAttr* KFCurveAttrPool::Default() {
    if (AttrPool* p = g_attr_pool.load(std::memory_order_acquire)) return p->default_attr;
    std::lock_guard<std::mutex> g(g_pool_lock);
    return Attrs().default_attr;
}

// ---------------------------------------------------------------------------
// Key blocks

void KFCurveBlockPool::List::Append(Cell* cell) {
    cell->next = nullptr;
    if (tail)
        tail->next = cell;
    else
        head = cell;
    tail = cell;
    count++;
}

KFCurveBlockPool::Cell* KFCurveBlockPool::PopFront(List& list) {
    Cell* c = list.head;
    if (!c) return nullptr;
    list.head = c->next;
    if (!list.head) list.tail = nullptr;
    list.count--;
    c->next = nullptr;
    return c;
}

KFCurveBlockPool::KFCurveBlockPool(int block_size, int cache_capacity)
    : capacity_(cache_capacity), block_size_(block_size) {
    Prefill();
}

// Blocks still in use stay with their curves (they go back to the heap when
// freed); the cached ones and every cell go.
KFCurveBlockPool::~KFCurveBlockPool() { Clear(); }

void* KFCurveBlockPool::Allocate() {
    Cell* c = cached_ > 0 ? PopFront(free_) : nullptr;
    if (c) {
        cached_--;
    } else {
        c = new Cell;
        c->block = FbxCalloc(1, (size_t)block_size_);
    }
    void* block = c->block;
    in_use_.Append(c);
    return block;
}

void KFCurveBlockPool::Free(void* block) {
    if (!block) return;
    std::memset(block, 0, (size_t)block_size_);
    Cell* c = PopFront(in_use_);
    if (!c && cached_ < capacity_) c = new Cell;
    if (c && cached_ < capacity_) {
        c->block = block;
        free_.Append(c);
        cached_++;
        return;
    }
    FbxFree(block);
    delete c;
}

void KFCurveBlockPool::Prefill() {
    while (cached_ < capacity_) {
        auto* c = new Cell;
        c->block = FbxCalloc(1, (size_t)block_size_);
        free_.Append(c);
        cached_++;
    }
}

void KFCurveBlockPool::Clear() {
    while (Cell* c = PopFront(free_)) {
        FbxFree(c->block);
        delete c;
    }
    while (Cell* c = PopFront(in_use_)) delete c;
    cached_ = 0;
}

void* KFCurveBlockAlloc(int size) {
    if (size <= 0) return nullptr;
    {
        std::lock_guard<std::mutex> g(g_pool_lock);
        if (!g_block_pool) CreatePools();
        if (size == g_block_pool->GetBlockSize()) return g_block_pool->Allocate();
    }
    return FbxCalloc(1, (size_t)size);
}

void KFCurveBlockFree(void* block, int size) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> g(g_pool_lock);
        if (g_block_pool && size == g_block_pool->GetBlockSize()) {
            g_block_pool->Free(block);
            return;
        }
    }
    FbxFree(block);
}

int KFCurveBlockTableSize(int keys) {
    if (keys < 0 || keys > 2147482304) return 0;
    return 256 * ((keys + KFCURVE_TABLE_KEYS - 1) / KFCURVE_TABLE_KEYS);
}

const KFCurveKey& KFCurveEmptyKey() {
    static const KFCurveKey key;
    return key;
}

}  // namespace fbxsdk
