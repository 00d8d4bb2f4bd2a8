// The process-wide pools under every key store: the attribute records with
// the permanent default attribute, and the 1,024-byte key blocks with their
// one-block cache.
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
    bool InUse() const { return handed_out > 0 || default_attr->mRefCount > 1; }
};

AttrPool* g_attr_pool = nullptr;
KFCurveBlockPool* g_block_pool = nullptr;
int g_allocator_users = 0;
std::mutex g_allocator_lock;

void CreatePools() {
    if (!g_attr_pool) g_attr_pool = new AttrPool();
    if (!g_block_pool) g_block_pool = new KFCurveBlockPool(KFCURVE_BLOCK_SIZE, 1);
}

AttrPool& Attrs() {
    if (!g_attr_pool) CreatePools();
    return *g_attr_pool;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and shut-down

void KFCurveAllocatorInit() {
    std::lock_guard<std::mutex> g(g_allocator_lock);
    g_allocator_users++;
    CreatePools();
}

void KFCurveAllocatorRelease() {
    std::lock_guard<std::mutex> g(g_allocator_lock);
    if (g_allocator_users > 0) g_allocator_users--;
    if (g_allocator_users > 0) return;
    // Curves that outlive the last manager keep their attributes: the pool
    // that holds them stays until the next release finds it unused. Blocks
    // still out stay with their curves and go back to the heap.
    if (g_attr_pool && !g_attr_pool->InUse()) {
        delete g_attr_pool;
        g_attr_pool = nullptr;
    }
    delete g_block_pool;
    g_block_pool = nullptr;
}

KFCurveBlockPool* KFCurveGetBlockPool() { return g_block_pool; }

// ---------------------------------------------------------------------------
// Attributes

KFCurveKeyAttr* KFCurveAttrPool::Allocate() {
    AttrPool& p = Attrs();
    p.handed_out++;
    return new (p.items.Allocate()) KFCurveKeyAttr();
}

void KFCurveAttrPool::Free(KFCurveKeyAttr* attr) {
    if (!attr || !g_attr_pool || attr == g_attr_pool->default_attr) return;
    g_attr_pool->handed_out--;
    g_attr_pool->items.Release(attr);
}

int KFCurveAttrPool::GetHandedOut() { return Attrs().handed_out; }
KFCurveKeyAttr* KFCurveAttrPool::Default() { return Attrs().default_attr; }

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
    if (!g_block_pool) CreatePools();
    if (size == g_block_pool->GetBlockSize()) return g_block_pool->Allocate();
    return FbxCalloc(1, (size_t)size);
}

void KFCurveBlockFree(void* block, int size) {
    if (!block) return;
    if (g_block_pool && size == g_block_pool->GetBlockSize())
        g_block_pool->Free(block);
    else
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
