#include "fbxsdk/core/fbxpropertyhandle.h"

#include "fbxsdk/core/fbxobject_internal.h"

namespace fbxsdk {

bool FbxPropertyHandle::BeginCreateOrFindProperty() {
    if (!data_) return false;
    if (data_->lookup_passes++ > 0) return true;
    data_->child_lookup = std::make_unique<std::unordered_map<std::string, FbxPropertyData*>>();
    data_->child_lookup->reserve(data_->children.size());
    // The first child of a name is the one a find answers.
    for (const auto& child : data_->children) data_->child_lookup->emplace(child->name, child.get());
    return true;
}

void FbxPropertyHandle::EndCreateOrFindProperty() {
    if (!data_ || data_->lookup_passes == 0) return;
    if (--data_->lookup_passes == 0) data_->child_lookup.reset();
}

bool FbxPropertyHandle::CopyValue(const FbxPropertyHandle& source) {
    if (!data_ || !source.data_ || !data_->store || !source.data_->store) return false;
    if (data_->type.GetType() != source.data_->type.GetType()) return false;
    FbxPropertyCopyValue(data_, source.data_);
    return true;
}

}  // namespace fbxsdk
