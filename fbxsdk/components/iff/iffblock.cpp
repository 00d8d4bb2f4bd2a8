// Blocks owned by a list, for the buffers of the chunk file handles.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fbxsdk/components/iff/iffchunk.h"

namespace iff {

struct CfBlock {
    CfBlock* next;
    CfBlock* prev;
    int64_t capacity;
    CfBlockList* list;
};
static_assert(sizeof(CfBlock) == 32, "a block's header is 32 bytes");

namespace {

// Beyond this no allocation is tried: the size with its header would not
// fit the address space.
constexpr int64_t kLargestBlock = INT64_C(1) << 48;

CfBlock* HeaderOf(const void* data) {
    return reinterpret_cast<CfBlock*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) - sizeof(CfBlock));
}
void* DataOf(CfBlock* b) { return reinterpret_cast<uint8_t*>(b) + sizeof(CfBlock); }

void Link(CfBlock* b, CfBlockList* list) {
    b->list = list;
    b->prev = nullptr;
    b->next = list ? list->first : nullptr;
    if (!list) return;
    if (list->first) list->first->prev = b;
    list->first = b;
}

void Unlink(CfBlock* b) {
    if (b->prev) b->prev->next = b->next;
    if (b->next) b->next->prev = b->prev;
    if (b->list && b->list->first == b) b->list->first = b->next;
    b->next = b->prev = nullptr;
    b->list = nullptr;
}

void* OutOfMemory() {
    fileLibError = kNoMemory;
    return nullptr;
}

}  // namespace

CfBlockList::~CfBlockList() {
    while (first) CfBlockFree(DataOf(first));
}

int CfBlockList::Count() const {
    int n = 0;
    for (const CfBlock* b = first; b; b = b->next) n++;
    return n;
}

int64_t CfBlockList::Bytes() const {
    int64_t n = 0;
    for (const CfBlock* b = first; b; b = b->next) n += b->capacity;
    return n;
}

void* CfBlockAlloc(int64_t n, CfBlockList* list) {
    if (n <= 0) return nullptr;
    if (n > kLargestBlock) return OutOfMemory();
    auto* b = static_cast<CfBlock*>(std::malloc(sizeof(CfBlock) + size_t(n)));
    if (!b) return OutOfMemory();
    b->capacity = n;
    Link(b, list);
    return DataOf(b);
}

void CfBlockFree(void* data) {
    if (!data) return;
    CfBlock* b = HeaderOf(data);
    Unlink(b);
    std::free(b);
}

int64_t CfBlockCapacity(const void* data) { return data ? HeaderOf(data)->capacity : 0; }

void* CfBlockEnsure(void* data, int64_t n, CfBlockList* list) {
    if (data && HeaderOf(data)->capacity >= n) return data;
    CfBlockFree(data);
    return CfBlockAlloc(n, list);
}

void* CfBlockResize(void* data, int64_t n, CfBlockList* list) {
    if (!data) return CfBlockAlloc(n, list);
    if (n <= 0) {
        CfBlockFree(data);
        return nullptr;
    }
    CfBlock* b = HeaderOf(data);
    if (n > kLargestBlock) {
        CfBlockFree(data);
        return OutOfMemory();
    }
    // The block leaves its list while it moves, and comes back at the front.
    CfBlockList* owner = b->list;
    Unlink(b);
    auto* moved = static_cast<CfBlock*>(std::realloc(b, sizeof(CfBlock) + size_t(n)));
    if (!moved) {
        std::free(b);
        return OutOfMemory();
    }
    moved->capacity = n;
    Link(moved, owner);
    return DataOf(moved);
}

void* CfBlockGrow(void* data, int64_t n, CfBlockList* list) {
    if (data && HeaderOf(data)->capacity >= n) return data;
    return CfBlockResize(data, n, list);
}

}  // namespace iff
