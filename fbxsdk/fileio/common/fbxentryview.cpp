#include "fbxsdk/fileio/common/fbxentryview.h"

#include <cstring>

namespace fbxsdk {

FbxEntryView::FbxEntryView(FbxBindingTableEntry* entry, bool is_source, bool create)
    : is_source_(is_source), entry_(entry) {
    // Inside the constructor the base type is the one in effect.
    if (create) FbxEntryView::Create();
}

bool FbxEntryView::Create() {
    if (!entry_) return false;
    (is_source_ ? entry_->source_type : entry_->destination_type) = GetEntryType();
    return true;
}

bool FbxEntryView::IsValid() const {
    if (!entry_) return false;
    const FbxString& type = is_source_ ? entry_->source_type : entry_->destination_type;
    return std::strcmp(type.Buffer(), GetEntryType()) == 0;
}

FbxSemanticEntryView::FbxSemanticEntryView(FbxBindingTableEntry* entry, bool is_source, bool create)
    : FbxEntryView(entry, is_source, false) {
    if (create && !IsValid()) Create();
}

void FbxSemanticEntryView::SetSemantic(const char* name) {
    if (!entry_) return;
    (is_source_ ? entry_->source : entry_->destination) = name ? name : "";
}

}  // namespace fbxsdk
