// Instance links between objects: an object that is an instance of another
// (a reference clone, or an object a file names "ReferenceTo" another)
// answers it through GetReferenceTo; the referenced object keeps the list of
// its instances so that either end can forget the other when it goes.
#include <algorithm>

#include "fbxsdk/core/fbxemitter.h"
#include "fbxsdk/core/fbxobject.h"

namespace fbxsdk {

bool FbxObject::SetReferenceTo(FbxObject* object) {
    if (object == reference_to_) return true;
    // The chain of references from the new target must not come back here.
    for (const FbxObject* o = object; o; o = o->reference_to_)
        if (o == this) return false;
    if (reference_to_) {
        std::vector<FbxObject*>& list = reference_to_->referenced_by_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    reference_to_ = object;
    if (object) object->referenced_by_.push_back(this);
    return true;
}

void FbxObject::UnlinkReferences() {
    SetReferenceTo(nullptr);
    for (FbxObject* instance : referenced_by_) instance->reference_to_ = nullptr;
    referenced_by_.clear();
}

bool FbxEmitter::RemoveHandler(int id) {
    for (size_t i = 0; i < handlers_.size(); i++)
        if (handlers_[i].id == id) {
            handlers_.erase(handlers_.begin() + (long)i);
            return true;
        }
    return false;
}

void FbxEmitter::EmitOfType(int type, const void* event) const {
    // A handler may add or remove handlers: the list is taken as it was.
    const std::vector<Handler> handlers = handlers_;
    for (const Handler& h : handlers)
        if (h.type == type && h.call) h.call(event);
}

}  // namespace fbxsdk
