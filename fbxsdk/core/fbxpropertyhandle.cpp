#include "fbxsdk/core/fbxpropertyhandle.h"

#include "fbxsdk/core/fbxobject_internal.h"

namespace fbxsdk {

namespace {
size_t NameHash(std::string_view name) { return std::hash<std::string_view>()(name); }
}  // namespace

namespace {
// The slots of this thread's last lookup to end: passes open and close for
// every object read, and the next one takes them over.
thread_local std::vector<FbxChildLookup::Slot> spare_slots;
}  // namespace

FbxChildLookup::FbxChildLookup(size_t expected) {
    // At most half full.
    size_t n = 16;
    while (n < expected * 2) n *= 2;
    slots_.swap(spare_slots);
    slots_.assign(n, Slot());
}

FbxChildLookup::~FbxChildLookup() {
    if (slots_.capacity() > spare_slots.capacity()) slots_.swap(spare_slots);
}

FbxPropertyData* FbxChildLookup::Find(std::string_view name) const { return Find(name, NameHash(name)); }

FbxPropertyData* FbxChildLookup::Find(std::string_view name, size_t hash) const {
    for (size_t i = Home(hash);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& s = slots_[i];
        if (!s.child) return nullptr;
        if (s.hash == hash && s.child->name == name) return s.child;
    }
}

void FbxChildLookup::Place(size_t hash, FbxPropertyData* child) {
    size_t i = Home(hash);
    while (slots_[i].child) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {hash, child};
}

size_t FbxChildLookup::Hash(std::string_view name) { return NameHash(name); }

void FbxChildLookup::Add(FbxPropertyData* child) { Add(child, NameHash(child->name)); }

void FbxChildLookup::Add(FbxPropertyData* child, size_t hash) {
    if (Find(child->name, hash)) return;
    if ((count_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.child) Place(s.hash, s.child);
    }
    Place(hash, child);
    count_++;
}

void FbxChildLookup::Replace(const FbxPropertyData* child, FbxPropertyData* next) {
    const size_t mask = slots_.size() - 1;
    size_t i = Home(NameHash(child->name));
    while (slots_[i].child && slots_[i].child != child) i = (i + 1) & mask;
    if (!slots_[i].child) return;
    if (next) {
        slots_[i].child = next;
        return;
    }
    // Taken out: the entries after it in its run move back to where a
    // search from their home slot still meets them.
    slots_[i] = Slot();
    count_--;
    for (size_t j = (i + 1) & mask; slots_[j].child; j = (j + 1) & mask) {
        const size_t home = Home(slots_[j].hash);
        const bool reachable = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (reachable) continue;
        slots_[i] = slots_[j];
        slots_[j] = Slot();
        i = j;
    }
}

bool FbxPropertyHandle::BeginCreateOrFindProperty() {
    if (!data_) return false;
    if (FbxChildLookup* open = data_->Lookup()) {
        open->passes++;
        return true;
    }
    std::unique_ptr<FbxChildLookup>& made = data_->extras.Get().child_lookup;
    made = std::make_unique<FbxChildLookup>(data_->children.size());
    made->passes = 1;
    // The first child of a name is the one a find answers.
    for (const auto& child : data_->children) made->Add(child.get());
    return true;
}

void FbxPropertyHandle::EndCreateOrFindProperty() {
    FbxChildLookup* open = data_ ? data_->Lookup() : nullptr;
    if (open && --open->passes == 0) data_->extras.Find()->child_lookup.reset();
}

bool FbxPropertyHandle::CopyValue(const FbxPropertyHandle& source) {
    if (!data_ || !source.data_ || !data_->store || !source.data_->store) return false;
    if (data_->type.GetType() != source.data_->type.GetType()) return false;
    FbxPropertyCopyValue(data_, source.data_);
    return true;
}

}  // namespace fbxsdk
