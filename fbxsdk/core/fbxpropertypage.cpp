#include "fbxsdk/core/fbxpropertypage.h"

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

void FbxPropertyValue::Release() {
    if (--ref_count_ <= 0) delete this;
}

void FbxPropertyValue::Set(const void* data, int size) {
    data_.assign((size_t)(size > 0 ? size : 0), 0);
    if (data && size > 0) std::memcpy(data_.data(), data, (size_t)size);
}

// ---------------------------------------------------------------------------
// Pages

FbxPropertyPage::~FbxPropertyPage() {
    for (auto& [id, e] : entries_)
        if (e.mValue) e.mValue->Release();
}

FbxPropertyPage::Entry& FbxPropertyPage::LocalEntry(int id) { return entries_[id]; }

FbxPropertyPage::Entry* FbxPropertyPage::GetLocalEntry(int id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

const FbxPropertyPage::Entry* FbxPropertyPage::GetLocalEntry(int id) const {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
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
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second.IsEmpty()) entries_.erase(it);
}

FbxPropertyPage::Entry* FbxPropertyPage::FindEntry(int id, FbxPropertyPage** holder) const {
    for (const FbxPropertyPage* p = this; p; p = p->parent_) {
        auto it = p->entries_.find(id);
        if (it == p->entries_.end()) continue;
        if (holder) *holder = const_cast<FbxPropertyPage*>(p);
        return const_cast<Entry*>(&it->second);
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
