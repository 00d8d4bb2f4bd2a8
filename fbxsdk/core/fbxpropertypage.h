#pragma once
// Property pages: the values, connection points and flags of properties by
// id, where a page can be an instance of another (typically its class's
// page) and inherits every item it does not hold itself.
#include <cstdint>
#include <utility>
#include <vector>

#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

class FbxConnectionPoint;

// What a page knows of a property besides its items (name, type); pages
// only carry the pointer.
struct FbxPropertyInfo;

// A reference-counted value: a type code and its bytes, or (for the
// properties of objects) a typed FbxValue.
class FbxPropertyValue {
public:
    static FbxPropertyValue* Create(int type, const void* data, int size);
    static FbxPropertyValue* Create(const FbxValue& value);
    // A new value of the same type and data.
    FbxPropertyValue* Copy() const;
    void Retain() { ref_count_++; }
    // Drops one reference; the value is deleted at zero.
    void Release();
    int GetRefCount() const { return ref_count_; }
    int GetType() const { return type_; }
    const void* GetData() const { return data_.data(); }
    int GetSize() const { return (int)data_.size(); }
    // Replaces the bytes (the type stays).
    void Set(const void* data, int size);
    FbxValue& Value() { return value_; }
    const FbxValue& Value() const { return value_; }

private:
    FbxPropertyValue() = default;
    int type_ = 0;
    int ref_count_ = 0;
    std::vector<uint8_t> data_;
    FbxValue value_;
};

// The flags a page holds for a property: the bits, and the mask of the bits
// this page sets (the others come from the page it is an instance of).
struct FbxPropertyFlagsRecord {
    uint32_t mFlags = 0;
    uint32_t mMask = 0;
};

class FbxPropertyPage {
public:
    struct Entry {
        const FbxPropertyInfo* mInfo = nullptr;
        FbxPropertyValue* mValue = nullptr;
        FbxConnectionPoint* mConnectionPoint = nullptr;
        FbxPropertyFlagsRecord mFlags;
        bool IsEmpty() const { return !mInfo && !mValue && !mConnectionPoint && mFlags.mMask == 0; }
    };

    // A page of its own, or an instance of a parent page (which must
    // outlive it).
    explicit FbxPropertyPage(FbxPropertyPage* instance_of = nullptr) : parent_(instance_of) {}
    ~FbxPropertyPage();
    FbxPropertyPage(const FbxPropertyPage&) = delete;
    FbxPropertyPage& operator=(const FbxPropertyPage&) = delete;

    FbxPropertyPage* GetInstanceOf() const { return parent_; }
    // Makes the page an instance of another (or of none); the items it
    // holds itself stay.
    void SetInstanceOf(FbxPropertyPage* instance_of) { parent_ = instance_of; }
    // Adds (or finds) this page's own entry for the id with the information
    // pointer; the page's value, when given, is retained.
    Entry* Add(int id, const FbxPropertyInfo* info, FbxPropertyValue* value = nullptr);
    void SetConnectionPoint(int id, FbxConnectionPoint* point);
    // This page's own entry, or null.
    Entry* GetLocalEntry(int id);
    const Entry* GetLocalEntry(int id) const;
    // Changes whenever the page gains or loses an entry, to a number no
    // page has had before: an entry pointer handed out, or the answer that
    // the page holds none for an id, stays true while the stamp does.
    uint64_t GetStamp() const { return stamp_; }

    // The first entry for the id in this page or up its parent chain, and
    // the page holding it.
    Entry* FindEntry(int id, FbxPropertyPage** holder = nullptr) const;
    // An item of the id: looked up through the chain (an entry without the
    // item passes the search on to the parent of the page that held it);
    // null and no holder when none has it.
    FbxConnectionPoint* GetConnectionPoint(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyValue* GetValueItem(int id, FbxPropertyPage** holder = nullptr) const;
    // The flags of the first entry for the id in the chain.
    FbxPropertyFlagsRecord* GetFlagsItem(int id, FbxPropertyPage** holder = nullptr) const;

    // State 0 makes the item local (its own flags record with no bits set
    // here yet; its own copy of the inherited value) and returns it; states
    // 1 and 2 give it back to the parent chain, removing an entry left
    // empty, state 1 only when the chain knows the id. Those return null.
    FbxPropertyFlagsRecord* ChangeFlagsState(int id, int state);
    FbxPropertyValue* ChangeValueState(int id, int state);

private:
    // The page's own entry for the id, made when missing.
    Entry& LocalEntry(int id);
    void RemoveIfEmpty(int id);
    FbxPropertyPage* parent_;
    // Sorted by id and searched by halving. An entry pointer handed out
    // stays valid until the page next gains or loses an entry.
    std::vector<std::pair<int, Entry>> entries_;
    static uint64_t NextStamp();
    uint64_t stamp_ = NextStamp();
};

}  // namespace fbxsdk
