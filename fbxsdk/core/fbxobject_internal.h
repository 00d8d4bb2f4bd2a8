#pragma once
// The records behind property handles and class ids.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "fbxsdk/core/fbxobject.h"
#include "fbxsdk/core/fbxpropertypage.h"
#include "fbxsdk/utils/fbxnametable.h"

namespace fbxsdk {

struct FbxDataTypeInfo {
    std::string name;
    EFbxType type;
};

// The place of the element that matches in a list that holds it at most
// once, -1 when none does. The search goes from both ends at once: the
// objects taken out of a list first (the last made, or the first) are found
// at once, so that taking a scene apart from either end stays linear.
template <class List, class Match> int FbxFindFromBothEnds(const List& list, Match match) {
    for (size_t i = 0, j = list.size(); i < j; i++) {
        if (match(list[i])) return (int)i;
        if (--j > i && match(list[j])) return (int)j;
    }
    return -1;
}

// Guards the process-wide class records (FbxClassInfo) while they change.
std::mutex& FbxClassRegistryLock();

// What a class page knows of one of its properties, so that an object of
// the class takes the page's items only for the very property they were
// made for.
struct FbxPropertyInfo {
    std::string name;
    FbxDataType type;
    int parent_id = -1;
};

// An object's own page, instance of its class page, and the numbering of
// its properties (ids in creation order, never reused).
struct FbxObjectPropertyStore {
    FbxPropertyPage page;
    int next_id = 0;
    // While the object is made, its properties may take the class page's
    // items; the class it fills, when it is the first of its class.
    bool constructing = false;
    FbxClassInfo* filling = nullptr;
};

struct FbxPropertyData;

// The children of a property by name while create-or-find passes are open
// on it: the first child of each name, in one table of open addressing
// (no allocation per child, and a look-up makes no string).
class FbxChildLookup {
public:
    explicit FbxChildLookup(size_t expected);
    ~FbxChildLookup();
    FbxChildLookup(const FbxChildLookup&) = delete;
    FbxChildLookup& operator=(const FbxChildLookup&) = delete;
    FbxPropertyData* Find(std::string_view name) const;
    // The same with the name's hash, for a caller that adds the child it
    // did not find.
    static size_t Hash(std::string_view name);
    FbxPropertyData* Find(std::string_view name, size_t hash) const;
    // Lists the child unless one of its name is listed already.
    void Add(FbxPropertyData* child);
    void Add(FbxPropertyData* child, size_t hash);
    // Where `child` is listed, lists `next` instead (of the same name), or
    // nothing when next is null.
    void Replace(const FbxPropertyData* child, FbxPropertyData* next);

    struct Slot {
        size_t hash = 0;
        FbxPropertyData* child = nullptr;
    };
    // The create-or-find passes open on the property.
    int passes = 0;

private:
    size_t Home(size_t hash) const { return hash & (slots_.size() - 1); }
    void Place(size_t hash, FbxPropertyData* child);
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// What few properties have: a label, enumeration values, limits, and the
// lookup of the children while create-or-find passes are open.
struct FbxPropertyExtras {
    FbxPropertyExtras() = default;
    // A copy takes the values, never the lookup (which lists the children
    // of the property it was made for).
    FbxPropertyExtras(const FbxPropertyExtras& b) { *this = b; }
    FbxPropertyExtras& operator=(const FbxPropertyExtras& b) {
        label = b.label;
        enums = b.enums;
        has_min = b.has_min;
        has_max = b.has_max;
        min = b.min;
        max = b.max;
        return *this;
    }
    std::string label;
    // The enumeration values, shared between properties given the same list
    // (objects of one class); a property changes a shared list on a copy.
    std::shared_ptr<std::vector<std::string>> enums;
    const std::vector<std::string>& EnumList() const {
        static const std::vector<std::string> none;
        return enums ? *enums : none;
    }
    bool has_min = false, has_max = false;
    double min = 0, max = 0;
    std::unique_ptr<FbxChildLookup> child_lookup;
};

struct FbxPropertyData;

// A property's children in the order made. Most properties have none (an
// object's set-up makes dozens of leaves), so the list is a pointer and two
// counts rather than a vector's three pointers.
class FbxPropertyChildren {
public:
    using Item = std::unique_ptr<FbxPropertyData>;
    using iterator = Item*;
    using const_iterator = const Item*;
    FbxPropertyChildren() = default;
    ~FbxPropertyChildren();
    FbxPropertyChildren(const FbxPropertyChildren&) = delete;
    FbxPropertyChildren& operator=(const FbxPropertyChildren&) = delete;
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return items_; }
    iterator end() { return items_ + size_; }
    const_iterator begin() const { return items_; }
    const_iterator end() const { return items_ + size_; }
    Item& operator[](size_t i) { return items_[i]; }
    const Item& operator[](size_t i) const { return items_[i]; }
    Item& front() { return items_[0]; }
    const Item& front() const { return items_[0]; }
    Item& back() { return items_[size_ - 1]; }
    const Item& back() const { return items_[size_ - 1]; }
    void reserve(size_t n);
    void push_back(Item&& item);
    // Destroys the child there; the later ones move up. The place after it.
    iterator erase(iterator at);

private:
    Item* items_ = nullptr;
    uint32_t size_ = 0, capacity_ = 0;
};

// A property's name. A property of an object holds the name table's record
// (the table lasts while any manager does, and objects go with their
// manager): one pointer, no copy, and equal names are equal handles. A
// property of no object (the class trees, which outlive the managers) holds
// a copy of its own.
class FbxPropertyName {
public:
    FbxPropertyName() = default;
    ~FbxPropertyName() { Free(); }
    FbxPropertyName(const FbxPropertyName&) = delete;
    FbxPropertyName& operator=(const FbxPropertyName&) = delete;
    // Holds the interned record when one is given, a copy of the text otherwise.
    void Assign(std::string_view text, FbxNameTable::Handle interned) {
        Free();
        if (interned) {
            bits_ = reinterpret_cast<uintptr_t>(interned) | kInterned;
            return;
        }
        char* own = new char[text.size() + 1];
        if (!text.empty()) std::memcpy(own, text.data(), text.size());
        own[text.size()] = 0;
        bits_ = reinterpret_cast<uintptr_t>(own);
    }
    // The interned record; null for a name held as a copy.
    FbxNameTable::Handle Handle() const {
        return bits_ & kInterned ? reinterpret_cast<FbxNameTable::Handle>(bits_ & ~kInterned) : nullptr;
    }
    const char* c_str() const {
        if (bits_ & kInterned) return Handle()->first.c_str();
        return bits_ ? reinterpret_cast<const char*>(bits_) : "";
    }
    std::string_view View() const {
        if (bits_ & kInterned) return std::string_view(Handle()->first);
        return bits_ ? std::string_view(reinterpret_cast<const char*>(bits_)) : std::string_view();
    }
    operator std::string_view() const { return View(); }
    bool empty() const { return View().empty(); }
    friend bool operator==(const FbxPropertyName& a, const FbxPropertyName& b) {
        const FbxNameTable::Handle ha = a.Handle(), hb = b.Handle();
        return ha && hb ? ha == hb : a.View() == b.View();
    }
    friend bool operator==(const FbxPropertyName& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const FbxPropertyName& a, const std::string& b) { return a.View() == b; }
    friend bool operator==(const FbxPropertyName& a, const char* b) { return b && a.View() == b; }

private:
    // The mark is on the record's address, which the name table keeps
    // anyway: a copy's address stays a plain pointer, so that a leak checker
    // scanning memory sees the class trees' copies as held.
    static constexpr uintptr_t kInterned = 1;
    void Free() {
        if (bits_ && !(bits_ & kInterned)) delete[] reinterpret_cast<char*>(bits_);
        bits_ = 0;
    }
    // The copy's address, or the record's with the low bit set.
    uintptr_t bits_ = 0;
};

struct FbxPropertyData {
    explicit FbxPropertyData(FbxObject* owner_object) : owner(owner_object), point(this) {}
    FbxPropertyName name;
    FbxDataType type;
    // The value and the flags live in the owner's property page under id.
    FbxObjectPropertyStore* store = nullptr;
    int id = -1;
    int user_tag = 0;
    // The place among the parent's children.
    int place = 0;
    // What an explicit set or SetValueInheritType asked, for the properties
    // the class page does not know.
    int inherit_type = FbxPropertyFlags::eInherit;
    // Made by the first label, enumeration value or limit set.
    FbxOnDemand<FbxPropertyExtras> extras;
    const FbxPropertyExtras& Extras() const {
        static const FbxPropertyExtras none;
        return extras.Find() ? *extras.Find() : none;
    }
    FbxObject* owner;
    FbxPropertyData* parent = nullptr;
    FbxPropertyChildren children;
    FbxConnectionPoint point;
    // While create-or-find passes are open on this property (FbxPropertyHandle):
    // its children by name, the first of each name, and the passes open.
    FbxChildLookup* Lookup() const {
        const FbxPropertyExtras* e = extras.Find();
        return e ? e->child_lookup.get() : nullptr;
    }
};

inline FbxPropertyChildren::~FbxPropertyChildren() { delete[] items_; }
inline void FbxPropertyChildren::reserve(size_t n) {
    if (n <= capacity_) return;
    Item* grown = new Item[n];
    for (uint32_t i = 0; i < size_; i++) grown[i] = std::move(items_[i]);
    delete[] items_;
    items_ = grown;
    capacity_ = (uint32_t)n;
}
inline void FbxPropertyChildren::push_back(Item&& item) {
    if (size_ == capacity_) reserve(capacity_ ? (size_t)capacity_ * 2 : 4);
    items_[size_++] = std::move(item);
}
inline FbxPropertyChildren::iterator FbxPropertyChildren::erase(iterator at) {
    Item gone = std::move(*at);
    for (iterator i = at; i + 1 != end(); ++i) *i = std::move(*(i + 1));
    size_--;
    return at;
}

struct FbxClassInfo {
    std::string name;
    FbxClassInfo* parent = nullptr;
    FbxObjectAllocator allocator = nullptr;
    std::string fbx_type, fbx_sub_type, prefix;
    bool has_fbx_type = false, has_fbx_sub_type = false;
    // Objects of the class alive in every manager, of any thread.
    std::atomic<int> instance_count{0};
    // The class page: the property values and flags an object of the class
    // has when it is made. The first object made without a clone source
    // fills it (state 1 while it does, 2 once filled); the pages of the
    // objects made after are instances of it and hold only what differs.
    // A filled page is never written again, so every thread reads it
    // without a lock.
    std::atomic<int> page_state{0};
    const std::type_info* page_type = nullptr;
    FbxPropertyPage page;
    std::vector<std::unique_ptr<FbxPropertyInfo>> page_infos;
    // The class root property, made with the page: a tree of the class's
    // properties (no owning object) whose store is an instance of the page,
    // so that it reads the page's values and flags. What is written through
    // it stays in that store: the page itself is never written again.
    std::unique_ptr<FbxObjectPropertyStore> root_store;
    std::unique_ptr<FbxPropertyData> root_data;
    FbxProperty root_property;
};

// The value and the flags of a property through its page (the class's when
// the object holds none of its own).
const FbxValue& FbxPropertyValueOf(const FbxPropertyData* data);
uint32_t FbxPropertyFlagsOf(const FbxPropertyData* data);
// Makes the destination hold the source's value and inherit type.
void FbxPropertyCopyValue(FbxPropertyData* dst, const FbxPropertyData* src);
// Sets every flag bit of the property in its own page.
void FbxPropertySetAllFlags(FbxPropertyData* data, uint32_t flags);
// Makes the property's enumeration values those given, as clearing its list
// and adding each would.
void FbxPropertySetEnumValues(FbxProperty& property, std::initializer_list<const char*> values);
// Gives a new property its id and, unless it takes the class page's items,
// its own default value and flags.
void FbxPropertyAttach(FbxPropertyData* data, FbxObjectPropertyStore* store);

}  // namespace fbxsdk
