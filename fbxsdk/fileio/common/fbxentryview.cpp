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
    entry_->SetEntryType(GetEntryType(), is_source_);
    return true;
}

bool FbxEntryView::IsValid() const {
    return entry_ && std::strcmp(entry_->GetEntryType(is_source_), GetEntryType()) == 0;
}

FbxSemanticEntryView::FbxSemanticEntryView(FbxBindingTableEntry* entry, bool is_source, bool create)
    : FbxEntryView(entry, is_source, false) {
    if (create && !IsValid()) Create();
}

void FbxEntryView::NameSide(const char* name) {
    if (!entry_) return;
    if (is_source_)
        entry_->SetSource(name);
    else
        entry_->SetDestination(name);
}

void FbxSemanticEntryView::SetSemantic(const char* name) { NameSide(name); }

FbxPropertyEntryView::FbxPropertyEntryView(FbxBindingTableEntry* entry, bool is_source, bool create)
    : FbxEntryView(entry, is_source, false) {
    if (create && !IsValid()) Create();
}

void FbxPropertyEntryView::SetProperty(const char* name) {
    if (IsValid()) NameSide(name);
}

}  // namespace fbxsdk
