#include "fbxsdk/core/fbxpropertypage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

namespace fbxsdk {

// ---------------------------------------------------------------------------
// Values

FbxPropertyValue* FbxPropertyValue::Create(int type, const void* data, int size) {
    std::unique_ptr<FbxPropertyValue> v(new FbxPropertyValue());
    v->type_ = type;
    v->Set(data, size);
    return v.release();
}

FbxPropertyValue* FbxPropertyValue::Create(const FbxValue& value) {
    std::unique_ptr<FbxPropertyValue> v(new FbxPropertyValue());
    v->type_ = value.type;
    v->value_ = value;
    return v.release();
}

FbxPropertyValue* FbxPropertyValue::Copy() const {
    std::unique_ptr<FbxPropertyValue> v(new FbxPropertyValue());
    v->type_ = type_;
    v->data_ = data_;
    v->value_ = value_;
    return v.release();
}

void FbxPropertyValue::Release() {
    if (--ref_count_ <= 0) delete this;
}

void FbxPropertyValue::Set(const void* data, int size) {
    data_.assign((size_t)(size > 0 ? size : 0), 0);
    if (data && size > 0) std::memcpy(data_.data(), data, (size_t)size);
}

// ---------------------------------------------------------------------------
// Pages

uint64_t FbxPropertyPage::NextStamp() {
    static std::atomic<uint64_t> stamps{0};
    return stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

FbxPropertyPage::~FbxPropertyPage() {
    for (auto& [id, e] : entries_)
        if (e.mValue) e.mValue->Release();
}

namespace {
// The list, the id and the place of this thread's last search by halving:
// a property's value, flags and inherit types are asked one after the
// other, and each asks the page again, mostly for an id the page does not
// hold. It is taken only when the place is still where the id is or would
// go in that list.
struct LastPosition {
    const void* entries = nullptr;
    int id = 0;
    size_t place = 0;
};
thread_local LastPosition last_position;

// Where the id's entry is or would go in the id order.
template <class Entries> auto Position(Entries& entries, int id) {
    // Ids mostly come in increasing order: the end first. A page holding
    // every id from 0 (a class page) has the id at its own index.
    if (entries.empty() || entries.back().first < id) return entries.end();
    if (id >= 0 && (size_t)id < entries.size() && entries[(size_t)id].first == id) return entries.begin() + id;
    LastPosition& last = last_position;
    if (last.entries == &entries && last.id == id && last.place < entries.size() && entries[last.place].first >= id &&
        (last.place == 0 || entries[last.place - 1].first < id))
        return entries.begin() + (std::ptrdiff_t)last.place;
    auto it =
        std::lower_bound(entries.begin(), entries.end(), id, [](const auto& e, int key) { return e.first < key; });
    last = {&entries, id, (size_t)(it - entries.begin())};
    return it;
}
}  // namespace

FbxPropertyPage::Entry& FbxPropertyPage::LocalEntry(int id) {
    auto it = Position(entries_, id);
    if (it == entries_.end() || it->first != id) {
        it = entries_.insert(it, {id, Entry()});
        stamp_ = NextStamp();
    }
    return it->second;
}

FbxPropertyPage::Entry* FbxPropertyPage::GetLocalEntry(int id) {
    auto it = Position(entries_, id);
    return it == entries_.end() || it->first != id ? nullptr : &it->second;
}

const FbxPropertyPage::Entry* FbxPropertyPage::GetLocalEntry(int id) const {
    auto it = Position(entries_, id);
    return it == entries_.end() || it->first != id ? nullptr : &it->second;
}

FbxPropertyPage::Entry* FbxPropertyPage::Add(int id, const FbxPropertyInfo* info, FbxPropertyValue* value) {
    Entry& e = LocalEntry(id);
    e.mInfo = info;
    if (value && value != e.mValue) {
        value->Retain();
        if (e.mValue) e.mValue->Release();
        e.mValue = value;
    }
    return &e;
}

void FbxPropertyPage::SetConnectionPoint(int id, FbxConnectionPoint* point) { LocalEntry(id).mConnectionPoint = point; }

void FbxPropertyPage::RemoveIfEmpty(int id) {
    auto it = Position(entries_, id);
    if (it != entries_.end() && it->first == id && it->second.IsEmpty()) {
        entries_.erase(it);
        stamp_ = NextStamp();
    }
}

FbxPropertyPage::Entry* FbxPropertyPage::FindEntry(int id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* p = this; p; p = p->parent_) {
        const Entry* e = p->GetLocalEntry(id);
        if (!e) continue;
        if (holder) *holder = const_cast<FbxPropertyPage*>(p);
        return const_cast<Entry*>(e);
    }
    if (holder) *holder = nullptr;
    return nullptr;
}

namespace {
// The first entry up the chain that holds the item; the search goes on
// above the page of an entry without it.
template <class Item, class Get> Item* LookUp(const FbxPropertyPage* page, int id, FbxPropertyPage** holder, Get get) {
    FbxPropertyPage* at = nullptr;
    FbxPropertyPage::Entry* e = page->FindEntry(id, &at);
    while (e) {
        if (Item* item = get(*e)) {
            if (holder) *holder = at;
            return item;
        }
        FbxPropertyPage* above = at->GetInstanceOf();
        e = above ? above->FindEntry(id, &at) : nullptr;
    }
    if (holder) *holder = nullptr;
    return nullptr;
}
}  // namespace

FbxConnectionPoint* FbxPropertyPage::GetConnectionPoint(int id, FbxPropertyPage** holder) const {
    return LookUp<FbxConnectionPoint>(this, id, holder, [](Entry& e) { return e.mConnectionPoint; });
}

FbxPropertyValue* FbxPropertyPage::GetValueItem(int id, FbxPropertyPage** holder) const {
    return LookUp<FbxPropertyValue>(this, id, holder, [](Entry& e) { return e.mValue; });
}

FbxPropertyFlagsRecord* FbxPropertyPage::GetFlagsItem(int id, FbxPropertyPage** holder) const {
    Entry* e = FindEntry(id, holder);
    return e ? &e->mFlags : nullptr;
}

FbxPropertyFlagsRecord* FbxPropertyPage::ChangeFlagsState(int id, int state) {
    FbxPropertyPage* holder = nullptr;
    Entry* found = FindEntry(id, &holder);
    if (state == 0) {
        if (!found) return nullptr;
        if (holder == this) return &found->mFlags;
        // An own entry with no bits of its own: every bit still comes from
        // the parent chain.
        Entry& e = LocalEntry(id);
        e.mFlags = FbxPropertyFlagsRecord();
        return &e.mFlags;
    }
    if (state == 1 && !(parent_ && parent_->FindEntry(id))) return nullptr;
    Entry* own = GetLocalEntry(id);
    if (!own) return nullptr;
    own->mFlags = FbxPropertyFlagsRecord();
    RemoveIfEmpty(id);
    return nullptr;
}

FbxPropertyValue* FbxPropertyPage::ChangeValueState(int id, int state) {
    FbxPropertyPage* holder = nullptr;
    FbxPropertyValue* found = GetValueItem(id, &holder);
    if (state == 0) {
        if (!found) return nullptr;
        if (holder == this) return found;
        Entry& e = LocalEntry(id);
        FbxPropertyValue* copy = found->Copy();
        copy->Retain();
        if (e.mValue) e.mValue->Release();
        e.mValue = copy;
        return copy;
    }
    if (state == 1 && !(parent_ && parent_->GetValueItem(id))) return nullptr;
    Entry* own = GetLocalEntry(id);
    if (!own || !own->mValue) return nullptr;
    own->mValue->Release();
    own->mValue = nullptr;
    RemoveIfEmpty(id);
    return nullptr;
}

}  // namespace fbxsdk
